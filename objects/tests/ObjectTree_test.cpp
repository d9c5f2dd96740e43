/*
 * Loads small slide descriptions and checks the live object tree made from them: time windows,
 * hiding, drawing, the factory, reloading, settings, key frames and colour grades. Most tests take
 * the same path: the text becomes a slide on a test host, SetTime moves it, UpdateCoord works out
 * places, and a recording drawer draws it. Where drawing is counted, a probe hook must stand
 * before the slide is loaded, because objects get their class while loading. Change flags are
 * judged only after ResetModifiedFlags has given a known starting point.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "objects/qxZylBox.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::KeyPoint;
using test::LoadSlideText;
using test::SlideText;
using test::TProbeHook;
using test::TProbeObject;

// Gives null for an object that is no probe. Under a TProbeHook the Text objects of these tests
// are made as probes, which is why the callers use the result directly.
TProbeObject* Probe(TZylObject* o) {
  return dynamic_cast<TProbeObject*>(o);
}

// Draws the slide once through a recording drawer.
void DrawOnce(TZylSlide* slide) {
  // The drawer lasts for this one call, so what was drawn is read afterwards from the probes' own
  // counters.
  test::TFakeDrawer f(1920, 1080);
  f.Drawer->DrawItem(slide, f.Full());
}

// DeltaTime1 counts from the slide's start, 0 + 1000 = 1000, and DeltaTime2 back from its end,
// 10000 - 8000 = 2000. Being 0.000009 past the end still counts as inside, 0.00002 outside does
// not, and a time that is no number hides the object.
TEST(ObjectTimes, VisibleWindowIncludesItsEndsWithinTolerance) {
  test::TTestHost h;
  // Slide 0 .. 10000 ms; the deltas put the window at [1000, 2000].
  TRef<TZylSlide> s =
      LoadSlideText(h.Host.Get(), SlideText("object B:Box\nGUID=b\nSize=10,10\nDeltaTime1=1000\n"
                                            "DeltaTime2=8000\nend\n"));
  TZylObject* b = s->GetItem(0);
  ASSERT_NE(b, nullptr);
  const struct {
    double T;
    bool Visible;
  } cases[] = {{1000, true},       {2000, true},        {2000.000009, true},
               {999.99998, false}, {2000.00002, false}, {std::numeric_limits<double>::quiet_NaN(), false},
               {1500, true}};
  // The cases share one object, and the last one, 1500, leaves it visible. The check after the
  // loop needs that: going on to 1600 is then no change of visibility, while 5000 is one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.T);
    s->SetTime(c.T, false, true);
    EXPECT_EQ(b->Visible, c.Visible);
  }
  // A change of visibility raises the coordinates flag, which a reset clears.
  s->ResetModifiedFlags(true);
  s->SetTime(1600, false, true);
  EXPECT_FALSE(b->ModifiedFlag2);
  s->SetTime(5000, false, true);
  EXPECT_TRUE(b->ModifiedFlag2);
}

// What the time moves in an object counts as a change until the object is drawn again, whichever
// animated value it is: the blur's direction and bokeh change no place, size or opacity. A value
// that holds still, even one whose key holds no number, is no change.
TEST(ObjectChanges, AnimatedValuesThatMovedSinceTheDrawingAreAChange) {
  test::TTestHost h;
  const struct {
    const char* Keys;
    bool Moves;
  } cases[] = {{"BlurDir=0\n|BlurDir=90\n", true},
               {"Bokeh=0\n|Bokeh=80\n", true},
               {"Opacity=40\n|Opacity=60\n", true},
               {"BlurDir=30\n|BlurDir=30\n", false},
               {"Opacity=nan\n|Opacity=nan\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Keys);
    const std::string keys = c.Keys;
    // The bar splits a case into the keys of two key points, the first at 0 and the second at
    // 4000.
    const size_t bar = keys.find('|');
    TRef<TZylSlide> s =
        LoadSlideText(h.Host.Get(), SlideText("object B:Box\nGUID=b\nSize=10,10\nBlur=1\n" +
                                              KeyPoint(0, keys.substr(0, bar)) +
                                              KeyPoint(4000, keys.substr(bar + 1)) + "end\n"));
    TZylObject* b = s->GetItem(0);
    s->SetTime(1000, false, true);
    // Stands for the drawing at 1000 ms; the step to 2000 ms is then the only thing that can count
    // as a change. In the "nan" case a plain comparison would always see a difference, since NaN
    // is not equal to itself.
    s->ResetModifiedFlags(true);
    EXPECT_FALSE(b->GetModified());
    s->SetTime(2000, false, true);
    EXPECT_EQ(b->GetModified(), c.Moves);
    // The slide must report the same as the object below it, so a change can be noticed from the
    // root.
    EXPECT_EQ(s->GetModified(), c.Moves);
    s->ResetModifiedFlags(true);
    EXPECT_FALSE(b->GetModified());
  }
}

// HideMode works as two bits: 1 hides the back, 2 hides the front and 3 hides both. Turned by 180
// degrees the object shows its back, so mode 1 is drawn at 0 only and mode 2 at 180 only.
TEST(ObjectVisibility, HideModeFollowsTheSideFacingTheCamera) {
  test::TTestHost h;
  TProbeHook hook;
  const struct {
    int Mode;
    float AngleY;
    bool Drawn;
  } cases[] = {{0, 0, true},  {0, 180, true}, {1, 0, true},  {1, 180, false},
               {2, 0, false}, {2, 180, true}, {3, 0, false}, {3, 180, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Mode) + " at " + std::to_string(c.AngleY));
    TRef<TZylSlide> s = LoadSlideText(
        h.Host.Get(), SlideText("object T:Text\nGUID=t\nHideMode=" + std::to_string(c.Mode) + "\nend\n"));
    s->SetTime(100, false, true);
    TZylObject* t = s->GetItem(0);
    // Angle and size are set by hand after SetTime and before UpdateCoord, which works out from
    // them which side faces the camera.
    t->Props->Values[af_AngleY] = c.AngleY;
    t->SetSize(TFloatSize{100, 100});
    s->UpdateCoord(true);
    DrawOnce(s.Get());
    EXPECT_EQ(Probe(t)->Draws, c.Drawn ? 1 : 0);
  }
}

// The parent hides its back and is turned by 180 degrees, so it is not drawn in either run. Only
// with ChildInvis does the hiding pass down, and then to the grandchild too, not just to the
// direct child.
TEST(ObjectVisibility, ChildInvisHidesTheWholeSubtree) {
  test::TTestHost h;
  TProbeHook hook;
  for (const bool childInvis : {false, true}) {
    SCOPED_TRACE(childInvis);
    TRef<TZylSlide> s = LoadSlideText(
        h.Host.Get(),
        SlideText("object P:Text\nGUID=p\nHideMode=1\nChildInvis=" + std::string(childInvis ? "1" : "0") +
                  "\nobject C:Text\nGUID=c\nobject G:Text\nGUID=g\nend\nend\nend\n"));
    s->SetTime(100, false, true);
    TZylObject* p = s->GetItem(0);
    TZylObject* c = p->GetItem(0);
    TZylObject* g = c->GetItem(0);
    // The three get a size of their own, so a missing drawing cannot come from an empty object.
    for (TZylObject* o : {p, c, g}) o->SetSize(TFloatSize{100, 100});
    p->Props->Values[af_AngleY] = 180;
    s->UpdateCoord(true);
    DrawOnce(s.Get());
    EXPECT_EQ(Probe(p)->Draws, 0);
    EXPECT_EQ(c->Hidden, childInvis);
    EXPECT_EQ(g->Hidden, childInvis);
    // The children themselves face the camera the other way round too, but they hide no side.
    EXPECT_EQ(Probe(c)->Draws, childInvis ? 0 : 1);
    EXPECT_EQ(Probe(g)->Draws, childInvis ? 0 : 1);
  }
}

// With NestedOpacity the parent's opacity applies to the whole group, so 0 leaves nothing of it to
// draw. Without it the opacity is the parent's own affair and the child is drawn as usual.
TEST(ObjectDrawing, NestedOpacityZeroSkipsTheSubtree) {
  test::TTestHost h;
  TProbeHook hook;
  for (const bool nested : {true, false}) {
    SCOPED_TRACE(nested);
    TRef<TZylSlide> s = LoadSlideText(
        h.Host.Get(), SlideText("object P:Text\nGUID=p\nNestedOpacity=" + std::string(nested ? "1" : "0") +
                                "\n" + KeyPoint(0, "Opacity=0\n") + "object C:Text\nGUID=c\nend\nend\n"));
    s->SetTime(100, false, true);
    TZylObject* p = s->GetItem(0);
    TZylObject* c = p->GetItem(0);
    for (TZylObject* o : {p, c}) o->SetSize(TFloatSize{100, 100});
    s->UpdateCoord(true);
    // The rest has meaning only if the key point really brought the opacity to 0, so the test
    // stops here otherwise.
    ASSERT_EQ(p->GetOpacity(), 0);
    test::TFakeDrawer f(1920, 1080);
    f.Drawer->DrawItem(s.Get(), f.Full());
    EXPECT_EQ(Probe(c)->Draws, nested ? 0 : 1);
    // Only the nested case says anything about the parent itself; without nesting its own count is
    // left open.
    if (nested) {
      EXPECT_EQ(Probe(p)->Draws, 0);
    }
  }
}

// An exception from one object's drawing must not end the pass. A raises, yet its child B and its
// sibling C are each drawn once, and the exception does not come out of DrawOnce.
TEST(ObjectDrawing, AKindThatRaisesLeavesChildrenAndSiblingsDrawn) {
  test::TTestHost h;
  TProbeHook hook;
  TRef<TZylSlide> s =
      LoadSlideText(h.Host.Get(), SlideText("object A:Text\nGUID=a\nobject B:Text\nGUID=b\nend\nend\n"
                                            "object C:Text\nGUID=c\nend\n"));
  s->SetTime(100, false, true);
  TZylObject* a = s->GetItem(0);
  Probe(a)->Raise = true;
  DrawOnce(s.Get());
  // The probe counts the call before it raises, so 1 shows that A was reached.
  EXPECT_EQ(Probe(a)->Draws, 1);
  EXPECT_EQ(Probe(a->GetItem(0))->Draws, 1);
  EXPECT_EQ(Probe(s->GetItem(1))->Draws, 1);
}

TEST(ObjectFactory, TypesPickTheirClassesThroughTheChain) {
  test::TTestHost h;
  TProbeHook hook;
  // The counter is static and outlives a single hook, so it is set to zero before the load that is
  // to be counted.
  TProbeHook::Asked = 0;
  TRef<TZylSlide> s =
      LoadSlideText(h.Host.Get(), SlideText("object F:Frame\nGUID=f\nend\nobject B:Box\nGUID=b\nend\n"
                                            "object S:Splitter\nGUID=s\nobject SC:Text\nGUID=sc\nend\nend\n"
                                            "object U:Bogus\nGUID=u\nobject UC:Text\nGUID=uc\nend\nend\n"
                                            "object T:Text\nGUID=t\nend\n"));
  // Frame, box, splitter (and its child), the unknown one and the text: six requests; the unknown
  // one's child is never asked for.
  EXPECT_EQ(TProbeHook::Asked, 6);
  ASSERT_EQ(s->GetCount(), 4);
  // Frame, box and splitter share one class; the Splitter field tells the splitter from the plain
  // box.
  for (int32_t i = 0; i < 3; ++i) EXPECT_NE(dynamic_cast<TZylBox*>(s->GetItem(i)), nullptr) << i;
  auto* splitter = dynamic_cast<TZylBox*>(s->GetItem(2));
  EXPECT_TRUE(splitter->Splitter);
  EXPECT_FALSE(dynamic_cast<TZylBox*>(s->GetItem(1))->Splitter);
  EXPECT_NE(Probe(s->GetItem(3)), nullptr);
  // The two lists are numbered differently. The unknown object keeps its description but has no
  // live object, so index 3 is the unknown one among the descriptions and the text among the live
  // objects.
  TZylObjectProps* unknown = s->Props->Items.GetItem(3);
  EXPECT_EQ(unknown->ObjType, pot_Unknown);
  EXPECT_FALSE(unknown->LiveObject);
  // The child's own type is known, but with no live parent it gets no live object either.
  EXPECT_FALSE(unknown->Items.GetItem(0)->LiveObject);
  // A splitter is never drawn, its children are.
  s->SetTime(100, false, true);
  DrawOnce(s.Get());
  EXPECT_EQ(Probe(splitter->GetItem(0))->Draws, 1);
  // Codes no hook knows make nothing.
  EXPECT_FALSE(DefaultObjFunc(TZylObjectType(1000), s.Get(), nullptr));
  EXPECT_FALSE(DefaultObjFunc(pot_Unknown, s.Get(), nullptr));
}

// A reload compares descriptions and not just positions. A is described as before and keeps its
// live object, so pointers to it stay good; B is gone from the new text, and C takes its place
// with an object of its own.
TEST(ObjectTree, ReloadKeepsTheLiveObjectsOfUnchangedDescriptions) {
  test::TTestHost h;
  TRef<TIniFile> ini;
  TRef<TZylSlide> s =
      LoadSlideText(h.Host.Get(), SlideText("object A:Box\nGUID=a\nend\nobject B:Box\nGUID=b\nend\n"),
                    {1920, 1080}, 0, 0, 0, u"Slide1", &ini);
  TZylObject* a = s->GetItem(0);
  TZylObject* b = s->GetItem(1);
  // B's description (and with it B) is kept past the reload: a freed B would leave its memory to
  // the object made next, C, and the two addresses could not be told apart.
  TRef<TZylObjectProps> bProps(b->Props);
  TRef<TIniFile> changed =
      test::LoadIniText(SlideText("object A:Box\nGUID=a\nend\nobject C:Box\nGUID=c\nend\n"));
  // The new sections go into the existing slide, which is what gives the unchanged objects the
  // chance to survive.
  s->LoadNew(changed->FindSection(u"Main"), changed->FindSection(u"Slide1"), changed->FindSection(u"Times"),
             false, 0, 0, 0, false);
  ASSERT_EQ(s->GetCount(), 2);
  EXPECT_EQ(s->GetItem(0), a);
  EXPECT_NE(s->GetItem(1), b);
  // The test's own reference keeps B's description alive, but it must no longer be in the slide's
  // list.
  EXPECT_EQ(s->Props->Items.IndexOf(bProps.Get()), -1);
  EXPECT_EQ(s->GetItem(1)->GetGUID(), u"c");
  EXPECT_EQ(s->GetItem(1)->Parent, s.Get());
  // Description and live object must still point at each other after the reload.
  EXPECT_EQ(a->Props->LiveObject.Get(), a);
}

TEST(ObjectTree, TreeOperations) {
  test::TTestHost h;
  TRef<TZylSlide> s = LoadSlideText(
      h.Host.Get(),
      SlideText("object A:Box\nGUID=a\nobject M:ViewPort\nGUID=m\nend\nend\nobject B:Box\nGUID=b\n"
                "object C:Box\nGUID=c\nend\nend\n"));
  TZylObject* a = s->GetItem(0);
  TZylObject* b = s->GetItem(1);
  TZylObject* c = b->GetItem(0);
  // The search goes below the first level: C is a child of B and not of the slide.
  EXPECT_EQ(s->FindObjByID(StringToByteString(u"c")), c);
  EXPECT_EQ(s->FindObjByID(StringToByteString(u"x")), nullptr);
  EXPECT_EQ(c->GetIndex(), 0);
  EXPECT_EQ(b->GetIndex(), 1);
  // The slide has no parent to be counted in, hence -1. An index past the end gives null.
  EXPECT_EQ(s->GetIndex(), -1);
  EXPECT_EQ(s->GetItem(7), nullptr);
  EXPECT_EQ(c->GetSlide(), s.Get());
  EXPECT_EQ(c->GetHost(), h.Host.Get());
  // The viewport kind joins the factory at its unit start; the box beside it has no mask container.
  ASSERT_EQ(a->GetCount(), 1);
  // The search for a mask container starts with the object itself, so a viewport answers with
  // itself.
  EXPECT_EQ(a->GetItem(0)->GetNearestMaskContainer(), a->GetItem(0));
  EXPECT_EQ(c->GetNearestMaskContainer(), nullptr);
  // A moves from place 0 to place 1, which brings B to the front.
  s->MoveItem(0, 1);
  EXPECT_EQ(s->GetItem(0), b);
  // Freeing a child takes it out of its parent.
  TRef<TRefObject> held = std::move(c->Props->LiveObject);
  held.Reset();
  EXPECT_EQ(b->GetCount(), 0);
}

TEST(ObjectTree, ATreeWithoutASlideAssertsAndAnswersNil) {
  TRef<TZylObjectProps> props = New<TZylObjectProps>();
  // No parent is given, so the way up to a slide ends at once.
  TRef<TZylObject> lone = New<TZylBox>(nullptr, props.Get());
  // A failed assertion is reported on standard output and the program goes on, so the test catches
  // the text and then looks at the returned null.
  test::TStdOutCapture out;
  EXPECT_EQ(lone->GetSlide(), nullptr);
  EXPECT_NE(out.Text().find("Assertion"), std::string::npos);
  // A description with a live object already cannot take a second one.
  test::TStdOutCapture out2;
  // The first box is still alive and registered in this description, which is the condition for
  // the message.
  TRef<TZylObject> second = New<TZylBox>(nullptr, props.Get());
  EXPECT_NE(out2.Text().find("already has a live object"), std::string::npos);
}

// Five hundred boxes, one inside the other, so loading, updating and drawing must all cope with
// that depth. A limit or a lost level on the way would show in the count or in the innermost size.
TEST(ObjectTree, DeepNestingLoadsUpdatesAndDraws) {
  test::TTestHost h;
  std::string nested;
  const int depth = 500;
  for (int i = 0; i < depth; ++i)
    nested += "object N" + std::to_string(i) + ":Box\nGUID=n" + std::to_string(i) + "\nSize=100,100\n" +
              (i == 0 ? KeyPoint(0, "") : "");
  // The closing lines come only after the last object has been opened; that is what nests the
  // boxes instead of placing them side by side.
  for (int i = 0; i < depth; ++i) nested += "end\n";
  TRef<TZylSlide> s = LoadSlideText(h.Host.Get(), SlideText(nested));
  TZylObject* o = s.Get();
  int count = 0;
  while (o->GetCount() > 0) {
    o = o->GetItem(0);
    ++count;
  }
  EXPECT_EQ(count, depth);
  s->SetTime(100, false, true);
  DrawOnce(s.Get());
  // Each box fits its parent: the innermost one is as large as the outermost.
  EXPECT_NEAR(o->VisSize.CX, s->GetItem(0)->VisSize.CX, 0.01);
  // Needed beside the check above, because two sizes of zero would agree as well.
  EXPECT_GT(o->VisSize.CX, 0);
}

// A has nothing but its GUID and shows the defaults; B sets its keys to other values, so a key
// that is not read cannot pass unnoticed.
TEST(ObjectSettings, DescriptionKeysAndDefaults) {
  test::TTestHost h;
  TRef<TZylSlide> s = LoadSlideText(
      h.Host.Get(),
      SlideText("object A:Box\nGUID=a\nend\nobject B:Box\nGUID=b\nFitMode=cover\nPosMode=Absolute\n"
                "TranspForClick=1\nTreeNode=0\nNestedOpacity=1\nNestedColorisation=1\nBlurMode=3\n"
                "ShadowEnable=1\nShadowSize=20\nShadowColor=255,0,0\nShadowOpacity=40\n"
                "ShadowDistance=3\nShadowAngle=90\nShadowSpreadIndex=2\n3DShadow=1\nHideMode=3\n"
                "ChildInvis=1\nAction=next\nend\n"));
  TZylObject* a = s->GetItem(0);
  EXPECT_EQ(a->FitMode, fm_PlaceInto);
  EXPECT_EQ(a->PosMode, pm_Percent);
  EXPECT_FALSE(a->ShadowEnable);
  EXPECT_EQ(a->ShadowParams.Size, 16);
  EXPECT_EQ(a->ShadowOpacity, 59);
  EXPECT_EQ(a->ShadowDistance, 1.5f);
  EXPECT_EQ(a->ShadowAngle, 45);
  EXPECT_TRUE(a->TreeNode);
  // The name is the part between "object" and the colon; the GUID "a" is kept apart from it.
  EXPECT_TRUE(a->Name.IsEqual(StringToByteString(u"A")));
  TZylObject* b = s->GetItem(1);
  EXPECT_EQ(b->FitMode, fm_Cover);
  EXPECT_EQ(b->PosMode, pm_Absolute);
  EXPECT_TRUE(b->TranspForClick);
  EXPECT_FALSE(b->TreeNode);
  EXPECT_TRUE(b->NestedOpacity);
  EXPECT_TRUE(b->NestedColorisation);
  EXPECT_EQ(b->GetBlurType(), 3);
  EXPECT_TRUE(b->ShadowEnable);
  EXPECT_EQ(b->ShadowParams.Size, 20);
  EXPECT_EQ(b->ShadowColor.R, 255);
  EXPECT_EQ(b->ShadowProfileColor.R, 255);  // no host profile: as read
  EXPECT_EQ(b->ShadowOpacity, 40);
  EXPECT_EQ(b->ShadowDistance, 3);
  EXPECT_EQ(b->ShadowAngle, 90);
  EXPECT_EQ(b->ShadowParams.Spread, 2);
  EXPECT_TRUE(b->Shadow3D);
  // HideMode=3 is split into two switches, one for each side.
  EXPECT_TRUE(b->HideFront);
  EXPECT_TRUE(b->HideBack);
  EXPECT_TRUE(b->ChildInvisible);
  EXPECT_EQ(b->Action, u"next");
  // Shadow and nesting make the opacity a group's.
  EXPECT_TRUE(b->IsOpacityInheritable());
  // A has neither a shadow nor nesting, so its opacity stays its own.
  EXPECT_FALSE(a->IsOpacityInheritable());
}

// A new wrapper starts stale, SetType builds the table and clears the mark, and SetFilter sets it
// again only when the filter object or its revision is another. An unchanged filter therefore
// costs no new table.
TEST(ColorGradeWrappers, RebuildOnlyWhenTheFilterChanges) {
  test::TFakeDrawer f(64, 64);
  TRef<TIniFile> ini = test::LoadIniText("[S]\nobject Invert:Filter\nend\n");
  TRef<TObjectFilter> filter = GetObjectFilter(ini->FindSection(u"S")->Objects()->GetItem(0));
  ASSERT_TRUE(filter);
  TRef<TColorGradeWrapper> w = New<TColorGradeWrapper>(filter.Get());
  EXPECT_TRUE(w->Stale);
  w->SetType(f.Screen.Get(), ft_Linear, nullptr);
  EXPECT_FALSE(w->Stale);
  ASSERT_TRUE(w->Texture);
  TCustomColorGradeTexture* linear = w->Texture.Get();
  // Kept to be compared after the second SetType: the same device texture shows that nothing was
  // built anew.
  T3DTexture* device = linear->GetTexture();
  // The same filter again: nothing to rebuild.
  w->SetFilter(filter.Get());
  EXPECT_FALSE(w->Stale);
  w->SetType(f.Screen.Get(), ft_Linear, nullptr);
  EXPECT_EQ(linear->GetTexture(), device);
  // One setting changes the revision: the transform is applied again.
  filter->PreformChange();
  w->SetFilter(filter.Get());
  EXPECT_TRUE(w->Stale);
  w->SetType(f.Screen.Get(), ft_Linear, nullptr);
  EXPECT_FALSE(w->Stale);
  // A new revision refills the table inside the same texture object; only another kind of table
  // replaces the object.
  EXPECT_EQ(w->Texture.Get(), linear);
  // A cube after a linear table is a new texture.
  w->SetType(f.Screen.Get(), ft_Cube, nullptr);
  EXPECT_NE(w->Texture.Get(), linear);
  EXPECT_EQ(w->Texture->TexType, ctt_Volume);
  // Another filter object is held instead.
  w->SetFilter(nullptr);
  // A null filter counts as a change too: the old one is let go and the table is stale.
  EXPECT_FALSE(w->FilterRef);
  EXPECT_TRUE(w->Stale);
}

TEST(ImageWrappers, ReleaseTheirImage) {
  TRef<TImage> image = AllocImageFromBitmap(AllocSysBitmap(4, 4, PF_BGRA8), u"x");
  TImage* raw = image.Get();
  // An extra reference of the test's own, so the counter can still be read once the wrapper is
  // gone. Moving the picture into the wrapper adds none, hence 2 inside the block and 1 after it.
  _AddRef(raw);
  {
    TRef<TImageWrapper> w = New<TImageWrapper>(std::move(image));
    EXPECT_EQ(raw->RefCount(), 2);
  }
  EXPECT_EQ(raw->RefCount(), 1);
  Free(raw);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Invert can be done with a linear table, HSL needs a cube, and no filter needs neither. Two key
// points give two tables, one from each; 500 ms between 0 and 2000 is a quarter of the way, so the
// mix is 500 / 2000 = 0.25.
TEST(ObjectColorGrade, KeyFrameFiltersBecomeGradeTables) {
  test::TTestHost h;
  test::TFakeDrawer f(64, 64);
  const struct {
    std::string Filters;
    TColorGradeType Type;
  } cases[] = {{"", cgt_None},
               {"object Invert:Filter\nid=i\nend\n", cgt_Linear},
               {"object HSL:Filter\nid=h\nHue=10\nend\n", cgt_Cube}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filters);
    TRef<TZylSlide> s = test::LoadSlideText(
        h.Host.Get(), test::SlideText("object B:Box\nGUID=b\nSize=10,10\n" + test::KeyPoint(0, c.Filters) +
                                      test::KeyPoint(2000, c.Filters) + "end\n"));
    s->SetTime(500, false, true);
    TZylObject* b = s->GetItem(0);
    const TColorGradeParams g = b->GetColorGrade(f.Drawer.Get());
    EXPECT_EQ(g.Type, c.Type);
    if (c.Type != cgt_None) {
      EXPECT_NE(g.LutA, nullptr);
      EXPECT_NE(g.LutB, nullptr);
      EXPECT_NEAR(g.Mix, 0.25, 1e-6);
      EXPECT_EQ(b->ColorGradeWrappers->Count(), 2);
    }
    // The filter in force is remembered at a reset; the phase moving between two filters counts.
    b->ResetModifiedFlags(false);
    EXPECT_FALSE(b->ModifiedDueToColor());
    s->SetTime(600, false, true);
    // The two filters are alike, yet going from 500 to 600 moves the mix from 0.25 to 0.3, and
    // that alone counts as a change. With no filter there is no phase to move.
    EXPECT_EQ(b->ModifiedDueToColor(), c.Type != cgt_None);
  }
}

TEST(ObjectKeyFrames, ValuesAndEditionParams) {
  test::TTestHost h;
  TRef<TZylSlide> s = test::LoadSlideText(
      h.Host.Get(),
      test::SlideText("object B:Box\nGUID=b\n" + test::KeyPoint(1000, "Opacity=40\n") + "end\n"));
  TZylObject* b = s->GetItem(0);
  TZylKeyFrame* kf = b->Props->KeyFrames.GetItem(0);
  EXPECT_EQ(GetKFValue(kf, af_Opacity), 40);
  // Without a key frame the value's default is given, which for the scale is 100 percent and not
  // 0.
  EXPECT_EQ(GetKFValue(nullptr, af_ScaleX), 100);
  bool x = false, y = false, z = false;
  GetEditionParams(b->Props->KeyFrames, 1000, x, y, z);
  EXPECT_TRUE(x && y && z);
  // Only a time on the key frame itself counts: half a millisecond beside it the three answers are
  // false.
  GetEditionParams(b->Props->KeyFrames, 1000.5, x, y, z);
  EXPECT_FALSE(x || y || z);
  // Visibility deltas are written back into the description from a window.
  b->SetVisTimes(1500, 9000);
  EXPECT_EQ(ToFloat(b->Props->FindIdent(u"DeltaTime1"), 0), 1500);
  EXPECT_EQ(ToFloat(b->Props->FindIdent(u"DeltaTime2"), 0), 1000);
  // Changes of settings or key frames anywhere below count as modified properties.
  s->ResetModifiedFlags(true);
  EXPECT_FALSE(s->PropertiesModified());
  b->SetShadowEnable(true);
  EXPECT_TRUE(s->PropertiesModified());
  b->Props->Src->GetIdent(u"ShadowEnable")->SetValue(u"0");
  // The key was changed in the description behind the object's back; rereading brings the field
  // from true to the new 0.
  b->RereadParams(true);
  EXPECT_FALSE(b->ShadowEnable);
}

}  // namespace
}  // namespace orv
