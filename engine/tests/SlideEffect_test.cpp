// Transitions made of a slide: the hook lays the transition slide out for the incoming slide's size,
// buffer pictures carry the drawer's buffers only while the slide is drawn, the phase and the
// background choices, the checker's cover test, and whole transitions drawn on llvmpipe.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "engine/ZylRootItem.h"
#include "engine/ZylSlideEffect.h"
#include "foundation/qxGuards.h"
#include "objects/qxZylImage.h"
#include "objects/qxZylText.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::KeyPoint;

// A push from right to left: the outgoing picture leaves to the left while the incoming one
// follows it in from the right over CustomEffTime. Further objects and keys come from the caller.
std::string PushSection(const std::string& keys = "", const std::string& more = "") {
  return "[Trans]\nCustomEffTime=1000\n" + keys + "object Container:Root\n" +
         "object Out:Image\nGUID=o\nReplaceWithEffectBuffer=1\n" +
         KeyPoint(0, "ScaleX=100\nScaleY=100\nPosition=0,0\n") +
         KeyPoint(1000, "ScaleX=100\nScaleY=100\nPosition=-200,0\n") + "end\n" +
         "object In:Image\nGUID=i\nReplaceWithEffectBuffer=2\n" +
         KeyPoint(0, "ScaleX=100\nScaleY=100\nPosition=200,0\n") +
         KeyPoint(1000, "ScaleX=100\nScaleY=100\nPosition=0,0\n") + "end\n" + more + "end\n";
}

// A red slide whose right half is green and a blue slide (5000 ms each) of a show designed at Design, with a
// transition section.
std::string Show(const std::string& section, TSize design = {1920, 1080}) {
  return "[Main]\nopt_scr_width=" + std::to_string(design.cx) +
         "\nopt_scr_height=" + std::to_string(design.cy) +
         "\n[Times]\nopt_slidescount=2\nopt_synchpos1=5000\nopt_synchpos2=10000\n" +
         "[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\n" +
         "object B:Box\nGUID=b\nSize=1920,1080\nColor1=0,255,0\n" +
         KeyPoint(0, "ScaleX=50\nScaleY=100\nPosition=50,0\n") + "end\nend\n" +
         "[Slide2]\nbstyle=1\nbcolor=16711680\nobject TheEffect:AnEffect\nref=dissolve\ntime=1000\nend\n" +
         "object Container:Root\nend\n" + section;
}

// A show's producer at a drawing area, its two slides and the transition section.
struct TEffectShow {
  explicit TEffectShow(const std::string& text, TSize area = {1920, 1080}, TSize design = {1920, 1080}) {
    (void)test::TTestHost();  // the test fonts for placeholders
    Ini = test::LoadIniText(Show(text, design));
    TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
    Source = New<TZylSource>(accessor.Get(), Ini.Get(), false);
    Producer = New<TSlideProducer>(Source.Get(), false, false, nullptr, nullptr, nullptr);
    Producer->SetSize(area, 100, 100, false);
    Outgoing = Producer->GetZylSlide(0, 0);
    Incoming = Producer->GetZylSlide(1, 0);
    Section = Ini->FindSection(u"Trans");
  }
  TRef<TRealSlideFilter> Filter() {
    TRef<TDrawFilter> f = ZylSlideEffect::GetSlideFilter(Incoming.Get(), Section);
    return TRef<TRealSlideFilter>(dynamic_cast<TRealSlideFilter*>(f.Get()));
  }
  TRef<TIniFile> Ini;
  TRef<TZylSource> Source;
  TRef<TSlideProducer> Producer;
  TRef<TZylSlide> Outgoing, Incoming;
  TIniList* Section = nullptr;
};

// The first object of the tree (depth first) whose description has this GUID.
TZylObject* ByGuid(TZylObject* obj, const std::u16string& guid) {
  if (!obj) return nullptr;
  if (obj->Props && GetValue(obj->Props->FindIdent(u"GUID")) == guid) return obj;
  for (int32_t i = 0; i < obj->GetCount(); ++i)
    if (TZylObject* found = ByGuid(obj->GetItem(i), guid)) return found;
  return nullptr;
}

TEST(SlideTransitionHook, InstalledAtUnitStart) {
  EXPECT_EQ(GetSlideFilter, &ZylSlideEffect::GetSlideFilter);
}

TEST(SlideTransitionHook, LaidOutForTheIncomingSlidesSize) {
  struct TCase {
    std::string Keys;
    float Scale;
    TSize Virt, Slide;
  } cases[] = {
      // No design size of its own: a 1920 x 1080 design.
      {"", 100, {1920, 1080}, {1920, 1080}},
      // The incoming slide shown at half size: the transition is laid out at half size too.
      {"", 50, {1920, 1080}, {960, 540}},
      {"opt_scr_width=1000\nopt_scr_height=1000\n", 100, {1000, 1000}, {1080, 1080}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Keys + std::to_string(c.Scale));
    // A show designed at 1280 x 720 whose own host keeps its design size throughout.
    TEffectShow s(PushSection(c.Keys), {1920, 1080}, {1280, 720});
    ASSERT_TRUE(s.Incoming);
    const TSize hostDesign = s.Producer->GetHost()->VirtualSize;
    s.Incoming->Props->Values[af_ScaleX] = c.Scale;
    s.Incoming->Props->Values[af_ScaleY] = c.Scale;
    TRef<TRealSlideFilter> f = s.Filter();
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->Producer);
    EXPECT_EQ(f->Producer->GetVirtSize().cx, c.Virt.cx);
    EXPECT_EQ(f->Producer->GetVirtSize().cy, c.Virt.cy);
    EXPECT_EQ(f->Producer->GetSlideWidth(), c.Slide.cx);
    EXPECT_EQ(f->Producer->GetSlideHeight(), c.Slide.cy);
    TZylSlide* t = f->GetSlide();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsSlideEffect);
    EXPECT_EQ(t->Owner, f->Producer.Get());
    EXPECT_EQ(t->NextEffectBegin, 1000);
    EXPECT_EQ(s.Producer->GetHost()->VirtualSize.cx, hostDesign.cx);
    EXPECT_EQ(s.Producer->GetHost()->VirtualSize.cy, hostDesign.cy);
  }
}

TEST(SlideTransitionHook, CrossFadeWithoutASectionOrAProducersSlide) {
  TEffectShow s(PushSection());
  TRef<TDrawFilter> none = ZylSlideEffect::GetSlideFilter(s.Incoming.Get(), nullptr);
  EXPECT_NE(dynamic_cast<TAlphaFilter*>(none.Get()), nullptr);
  // A slide of no producer: a failed internal check, then the cross-fade.
  TRef<TZylSlide> loose = New<TZylSlide>(s.Producer->GetHost(), 0, nullptr);
  TRef<TDrawFilter> fade = ZylSlideEffect::GetSlideFilter(loose.Get(), s.Section);
  EXPECT_NE(dynamic_cast<TAlphaFilter*>(fade.Get()), nullptr);
  // Through the drawer's factory, a library transition reaches the hook.
  TRef<TZylEffect> effect = New<TZylEffect>(KindLibrary);
  effect->Flags = {true};
  effect->Section = TRef<TIniList>(s.Section);
  TRef<TDrawFilter> made = GetFilter(TRect{0, 0, 1920, 1080}, effect.Get(), 1000, 0, s.Incoming.Get());
  EXPECT_NE(dynamic_cast<TRealSlideFilter*>(made.Get()), nullptr);
}

TEST(SlideTransitionPhase, SetsTheSlideToItsShareOfTheLength) {
  TEffectShow s(PushSection());
  TRef<TRealSlideFilter> f = s.Filter();
  ASSERT_TRUE(f);
  f->SetPhase(0.5f);
  EXPECT_FLOAT_EQ(f->Phase, 0.5f);
  EXPECT_DOUBLE_EQ(f->GetSlide()->LastTime, 500);
  // The outgoing picture is half way out to the left: its centre at -W / 2.
  TZylObject* out = ByGuid(f->GetSlide(), u"o");
  ASSERT_NE(out, nullptr);
  EXPECT_NEAR(out->Basis.Origin.X, 0, 0.5);
}

TEST(SlideTransitionBackground, ChoiceOfBackground) {
  const TFColor own{0, 0, 0}, red{0, 0, 255}, blue{255, 0, 0};
  struct TCase {
    int32_t Choice;
    TFColor Color;
    float Alpha;
    bool Additional;
  } cases[] = {{0, own, 0, false},    {1, red, 0, true},  {2, blue, 0, true},
               {3, red, 0.25f, true}, {4, own, 0, false}, {-1, own, 0, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Choice);
    TEffectShow s(PushSection("CustomEffBg=" + std::to_string(c.Choice) + "\n"));
    TRef<TRealSlideFilter> f = s.Filter();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->CustomEffBg, c.Choice);
    f->SetPhase(0.25f);
    f->SetBGParams(s.Outgoing.Get(), s.Incoming.Get());
    TZylSlide* t = f->GetSlide();
    EXPECT_TRUE(t->Background.Color1.IsEqual(c.Color));
    EXPECT_FLOAT_EQ(t->Background2Alpha, c.Alpha);
    if (c.Choice == 3) {
      EXPECT_TRUE(t->Background2.Color1.IsEqual(blue));
    }
  }
}

// The project-section callback of the checker's host: no project sections.
struct TNoSections {
  TIniList* Section(const std::u16string&) { return nullptr; }
  TGetProjSectionCallback Callback() { return TGetProjSectionCallback::Of<&TNoSections::Section>(this); }
} Sections;

TEST(SlideTransitionChecker, BufferPicturesMustCoverTheFrame) {
  struct TCase {
    std::string OutPos;
    bool Covers;
  } cases[] = {{"0,0", true}, {"1,0", true}, {"2,0", false}, {"0,-2", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.OutPos);
    TRef<TIniFile> ini = test::LoadIniText(
        "[Main]\n[Times]\n[Trans]\nobject Container:Root\n"
        "object Out:Image\nGUID=o\nReplaceWithEffectBuffer=1\nPosMode=Absolute\n" +
        KeyPoint(0, "ScaleX=100\nScaleY=100\nPosition=" + c.OutPos + "\n") + "end\n" +
        "object In:Image\nGUID=i\nReplaceWithEffectBuffer=2\n" +
        KeyPoint(0, "ScaleX=100\nScaleY=100\nPosition=200,0\n") +
        KeyPoint(800, "ScaleX=100\nScaleY=100\nPosition=0,0\n") + "end\nobject V:Video\nGUID=v\nend\nend\n");
    TRef<TSlideEffectChecker> checker =
        New<TSlideEffectChecker>(u"", Sections.Callback(), TFloatSize{640, 360});
    bool noClip = false, coords = false;
    EXPECT_TRUE(checker->CheckSlide(ini->FindSection(u"Main"), ini->FindSection(u"Trans"),
                                    ini->FindSection(u"Times"), 800, noClip, coords));
    EXPECT_TRUE(noClip);
    EXPECT_EQ(coords, c.Covers);
  }
  // Without a buffer-2 picture the description is no transition; a clip is reported.
  TRef<TIniFile> ini = test::LoadIniText(
      "[Main]\n[Times]\n[Trans]\nobject Container:Root\n"
      "object Out:Image\nReplaceWithEffectBuffer=1\nend\n"
      "object K:KeyPoint\nobject In:Image\nReplaceWithEffectBuffer=2\nend\nend\n"
      "object G:Group\nobject V:Video\nClipGUID=abc\nend\nend\nend\n");
  TRef<TSlideEffectChecker> checker =
      New<TSlideEffectChecker>(u"", Sections.Callback(), TFloatSize{640, 360});
  bool noClip = true, coords = true;
  EXPECT_FALSE(checker->CheckSlide(ini->FindSection(u"Main"), ini->FindSection(u"Trans"),
                                   ini->FindSection(u"Times"), 800, noClip, coords));
  EXPECT_FALSE(noClip);
}

// The two slides of a show playing on one clock, the incoming one with the section's transition of
// 1000 ms at 5000 ms, drawn into a W x H frame.
struct TDrawnTransition {
  static constexpr int32_t W = 160, H = 90;
  explicit TDrawnTransition(const std::string& section) : Show(section, {W, H}) {
    Show.Producer->CurrentTiming = Clock;
    Containers = {Show.Producer->GetDrawContainer(0), Show.Producer->GetDrawContainer(1)};
    Show.Outgoing = Containers[0]->Slide;
    Show.Incoming = Containers[1]->Slide;
    // The show's dissolve into the second slide becomes the section's slide-made transition.
    TRef<TZylEffect> effect = New<TZylEffect>(KindLibrary);
    effect->Flags = {true};
    effect->Section = TRef<TIniList>(Show.Section);
    if (Show.Incoming && Show.Incoming->Filter) Show.Incoming->Filter->Effect = effect;
  }
  // The frame at Phase of the transition; nil when it could not be drawn.
  TRef<TSysBitmap> At(double phase) {
    if (!Show.Incoming || !Show.Incoming->Filter) return nullptr;
    EXPECT_EQ(Show.Incoming->Filter->Time, 1000);
    Clock->Time = Containers[1]->Times.StartTime + 1000 * phase;
    std::vector<TDrawContainer*> w;
    for (const TRef<TDrawContainer>& c : Containers) w.push_back(c.Get());
    Root->ScreenState = TScreenState{TRect{0, 0, W, H}, TFloatRect{0, 0, W, H}, {W, H}, {0, 0}, 0, 0};
    Root->SetParams(w.data(), int32_t(w.size()), nullptr, true);
    // The loader preloads the incoming slide, which makes its transition and preloads it.
    Show.Incoming->Preload(G.Drawer.Get());
    if (!G.Drawer->DrawItem(Root.Get(), Root->ScreenState)) return nullptr;
    return G.Frame();
  }
  TRealSlideFilter* Filter() {
    return Show.Incoming->Filter ? dynamic_cast<TRealSlideFilter*>(Show.Incoming->Filter->DrawFilter.Get())
                                 : nullptr;
  }

  test::TGLDrawer G{W, H};
  TEffectShow Show;
  TRef<TTiming> Clock = New<TTiming>(0);
  std::vector<TRef<TDrawContainer>> Containers;
  TRef<TRootItem> Root = New<TRootItem>(false);
};

TEST(SlideTransitionPicture, PushMovesBothPictures) {
  TDrawnTransition d(PushSection());
  if (!d.G.Ready()) GTEST_SKIP() << "no OpenGL context";
  const TFColorA red{0, 0, 255, 255}, lime{0, 255, 0, 255}, blue{255, 0, 0, 255};
  for (const double phase : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    SCOPED_TRACE(phase);
    TRef<TSysBitmap> frame = d.At(phase);
    ASSERT_TRUE(frame);
    const std::string name = "phase" + std::to_string(int(phase * 100));
    test::SaveFrame(frame.Get(), name);
    // The outgoing (red and green) picture has moved Phase x W to the left, the incoming (blue) one
    // follows it.
    const double w = TDrawnTransition::W, green = w * (0.5 - phase), edge = w * (1 - phase);
    EXPECT_TRUE(test::MatchesFormula(
        frame.Get(), [&](int32_t x, int32_t) { return x + 0.5 < green  ? red
                                                      : x + 0.5 < edge ? lime
                                                                       : blue; },
        name, test::TPictureCompare{3, 4 * TDrawnTransition::H, true}));
  }
  // The pictures carry the buffers only while the transition slide is drawn.
  TRealSlideFilter* f = d.Filter();
  ASSERT_NE(f, nullptr);
  auto* out = static_cast<TZylImage*>(ByGuid(f->GetSlide(), u"o"));
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->Image);
  int32_t index = -1;
  EXPECT_FALSE(out->Image->Tags && out->Image->Tags->FindFirstClass(&IsInstanceOf<TCustomTexture>, index));
}

TEST(SlideTransitionPicture, BuffersGoToPlainPicturesOnly) {
  // Besides the two buffer pictures: a text and a picture asking for a third buffer.
  TDrawnTransition d(PushSection("", "object T:Text\nGUID=t\nText=\"T\"\nReplaceWithEffectBuffer=1\n" +
                                         KeyPoint(0, "ScaleX=20\n") +
                                         "end\nobject X:Image\nGUID=x\nReplaceWithEffectBuffer=3\n" +
                                         KeyPoint(0, "ScaleX=20\n") + "end\n"));
  if (!d.G.Ready()) GTEST_SKIP() << "no OpenGL context";
  ASSERT_TRUE(d.At(0.5));
  TRealSlideFilter* f = d.Filter();
  ASSERT_NE(f, nullptr);
  TZylSlide* t = f->GetSlide();
  auto* out = static_cast<TZylImage*>(ByGuid(t, u"o"));
  auto* in = static_cast<TZylImage*>(ByGuid(t, u"i"));
  auto* text = dynamic_cast<TZylText*>(ByGuid(t, u"t"));
  auto* third = static_cast<TZylImage*>(ByGuid(t, u"x"));
  ASSERT_TRUE(out && in && text && third);
  EXPECT_EQ(in->GetPictureName(), u"SlideEffectBuffer:2, 1920, 1080");

  d.G.Drawer->CreateBuffersIfNeeded();
  TCustomD3DEffecter* e = d.G.Drawer->Effecter.Get();
  ASSERT_NE(e, nullptr);
  e->InitCells(true);
  const auto cells = MakeScopeGuard([e] { e->ClearCells(); });
  ASSERT_TRUE(e->GetBuffer(0) && e->GetBuffer(1));
  const auto tagged = [](TZylImage* obj) -> TCustomTexture* {
    int32_t index = -1;
    if (!obj->Image || !obj->Image->Tags ||
        !obj->Image->Tags->FindFirstClass(&IsInstanceOf<TCustomTexture>, index))
      return nullptr;
    return static_cast<TCustomTexture*>(obj->Image->Tags->GetItems(index));
  };
  f->PushBuffersIntoImageTags(e);
  EXPECT_EQ(tagged(out), e->GetBuffer(0));
  EXPECT_EQ(tagged(in), e->GetBuffer(1));
  EXPECT_EQ(tagged(text), nullptr);
  EXPECT_EQ(tagged(third), nullptr);
  f->RemoveBuffersFromImageTags();
  EXPECT_EQ(tagged(out), nullptr);
  EXPECT_EQ(tagged(in), nullptr);
}

TEST(SlideTransitionPicture, IncomingBackgroundFadesInOverTheOutgoing) {
  // No pictures: only the background the transition slide takes shows.
  TDrawnTransition d("[Trans]\nCustomEffTime=1000\nCustomEffBg=3\nobject Container:Root\nend\n");
  if (!d.G.Ready()) GTEST_SKIP() << "no OpenGL context";
  TRef<TSysBitmap> frame = d.At(0.25);
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "bg3");
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [](int32_t, int32_t) {
        return TFColorA{64, 0, 191, 255};
      },
      "bg3", test::TPictureCompare{2, 0, true}));
}

}  // namespace
}  // namespace orv
