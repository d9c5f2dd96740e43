/*
 * Checks the tree of descriptions built from a slide's blocks and its ties to those blocks. Load
 * turns each object block into a child and matches children by GUID when it runs again, so a
 * description keeps its identity while blocks move, vanish or appear. Setters write to the block,
 * and loaded members such as DeltaTime keep their value until the next load, which is why some
 * tests read both sides. The remaining cases cover lookups within and across trees, editor state,
 * and resolving names for expressions.
 */
#include "show/props/qxZylObjectProps.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Only the 5000 enters the visible interval tested below; 500 and 1000 would show up in the result
// if they were mixed in.
constexpr TZylSlideTimes Times{5000, 500, 1000};

TEST(ObjectDescriptions, KindsFromBlockTypes) {
  struct Case {
    const char* Block;
    TZylObjectType Type;
  };
  // Type names are matched regardless of case. An Image is animated or static depending on
  // AnimEnable, and an unheard-of type still gets a description, of kind pot_Unknown.
  const Case cases[] = {
      {"object V:viewport\nGUID=1\nend\n", pot_MaskRoot},
      {"object I:Image\nGUID=1\nAnimEnable=1\nend\n", pot_AniImage},
      {"object I:image\nGUID=1\nAnimEnable=0\nend\n", pot_StaticImage},
      {"object I:AniImage\nGUID=1\nend\n", pot_AniImage},
      {"object T:TEXT\nGUID=1\nend\n", pot_Text},
      {"object A:Audio\nGUID=1\nend\n", pot_Audio},
      {"object M:MaskContent\nGUID=1\nend\n", pot_MaskContent},
      {"object U:Unheard\nGUID=1\nend\n", pot_Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Block);
    test::TSlideFixture s = test::LoadSlide(std::string("[Slide]\n") + c.Block, Times);
    EXPECT_EQ(s.Obj(0)->ObjType, c.Type);
  }
  // Each name must lead back to its own index, which ties the order of the table to the enum.
  // Empty names are skipped, since an empty name gives pot_Unknown.
  for (int32_t t = 0; t < OBJECTTYPECOUNT; ++t) {
    if (OBJECTTYPE2NAME[t][0]) {
      EXPECT_EQ(ObjectName2Type(std::u16string_view(OBJECTTYPE2NAME[t])), t);
    }
  }
  EXPECT_EQ(ObjectName2Type(TByteString("")), pot_Unknown);
  EXPECT_EQ(ObjectName2Type(TByteString("maskstencil")), pot_MaskStencil);
}

// One number makes both the name and the GUID, so the order passed in is the GUID order of the
// blocks.
std::string Children(const std::vector<int>& order) {
  std::string text;
  for (int i : order) text += "object C" + std::to_string(i) + ":Box\nGUID=g" + std::to_string(i) + "\nend\n";
  return text;
}

TEST(ObjectDescriptions, ReloadReusesChildrenByGuid) {
  test::TSlideFixture s = test::LoadSlide("[Slide]\n" + Children({0, 1, 2, 3, 4, 5}), Times);
  ASSERT_EQ(s.Props->Items.Count, 6);
  std::vector<TZylObjectProps*> old;
  for (int32_t i = 0; i < 6; ++i) old.push_back(s.Obj(i));
  // Without this reference the child would be gone after the reload, and its count could not be
  // read below.
  TRef<TZylObjectProps> keep(old[4]);  // watch one that goes
  // Reordered, one gone, one new.
  TRef<TIniFile> second = test::LoadIniText("[Slide]\n" + Children({0, 1, 3, 2, 5, 9}));
  s.Props->Load(second->FindSection(u"Slide"), Times);
  ASSERT_EQ(s.Props->Items.Count, 6);
  EXPECT_EQ(s.Obj(0), old[0]);
  EXPECT_EQ(s.Obj(1), old[1]);
  EXPECT_EQ(s.Obj(2), old[3]);
  EXPECT_EQ(s.Obj(3), old[2]);
  EXPECT_EQ(s.Obj(4), old[5]);
  EXPECT_EQ(s.Obj(5)->GUID.ToString(), u"g9");
  // Index and Parent have to be right for moved children too, not just for new ones.
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(s.Obj(i)->Index, i);
    EXPECT_EQ(s.Obj(i)->Parent, s.Props.Get());
  }
  EXPECT_EQ(keep->RefCount(), 1);  // the tree let it go
  EXPECT_EQ(s.Props->FindItem(TByteString("g5")), old[5]);
  // Find returns a position in the new order, where g2 comes after g3.
  EXPECT_EQ(s.Props->Items.Find(TByteString("g2")), 3);
  // g0 is at position 0, so a search starting from 1 misses it.
  EXPECT_EQ(s.Props->Items.FindPartial(TByteString("g0"), 1), -1);
  // Fewer blocks in order: the tail goes.
  TRef<TIniFile> third = test::LoadIniText("[Slide]\n" + Children({0, 1}));
  s.Props->Load(third->FindSection(u"Slide"), Times);
  EXPECT_EQ(s.Props->Items.Count, 2);
  EXPECT_EQ(s.Obj(1), old[1]);
}

TEST(ObjectDescriptions, MissingGuidIsMadeAndWritten) {
  // The message is printed during loading, so the capture must exist before LoadSlide.
  test::TStdOutCapture out;
  test::TSlideFixture s = test::LoadSlide("[Slide]\nobject A:Box\nGUID=\nend\nobject B:Box\nend\n", Times);
  EXPECT_TRUE(out.Contains("ZylObject GUID not Assigned"));
  ASSERT_EQ(s.Props->Items.Count, 2);
  for (int32_t i = 0; i < 2; ++i) {
    // A has an empty GUID and B has no such key. Both get a new one, which is also stored in the
    // block, so that the next load can match them.
    EXPECT_EQ(s.Obj(i)->GUID.GetLen(), 38);
    EXPECT_TRUE(s.Obj(i)->GUID.IsEqual(GetData(s.Obj(i)->FindIdent(u"GUID"))));
  }
  EXPECT_FALSE(s.Obj(0)->GUID.IsEqual(s.Obj(1)->GUID));
}

TEST(ObjectDescriptions, VisibilityDeltas) {
  test::TSlideFixture s =
      test::LoadSlide("[Slide]\nobject A:Box\nGUID=a\nDeltaTime1=100\nDeltaTime2=250.5\nend\n", Times);
  TZylObjectProps* a = s.Obj(0);
  EXPECT_EQ(a->GetVisDelta(0), 100);
  int32_t from = 0, to = 0;
  EXPECT_TRUE(a->GetVisInterval(from, to));
  EXPECT_EQ(from, 100);
  // The first delta counts from the start of the slide and the second back from its end. The
  // interval is in whole numbers, so 250.5 counts as 250.
  EXPECT_EQ(to, 5000 - 250);
  // A change this small is ignored and the text stays as it was, while a change of 0.001 is
  // written.
  a->SetVisDelta(0, 100.00005);
  EXPECT_EQ(GetValue(a->FindIdent(u"DeltaTime1")), u"100");
  a->SetVisDelta(0, 100.001);
  EXPECT_DOUBLE_EQ(ToFloat(a->FindIdent(u"DeltaTime1"), 0), 100.001);
  EXPECT_EQ(a->DeltaTime[0], 100);  // the loaded value stays until the next load
  // Here only the second flag is set, and the loaded 250.5 is written as 250.
  a->WriteTimes(false, true);
  EXPECT_EQ(GetValue(a->FindIdent(u"DeltaTime2")), u"250");
}

// Both trees come from the same text, so matching objects share their GUIDs but not their
// addresses. c sits three levels down, so the search has to follow its parents, and the root of
// one tree maps to the root of the other.
TEST(ObjectDescriptions, ReflectedPropsAcrossTrees) {
  const std::string text =
      "[Slide]\nobject A:Frame\nGUID=a\nobject B:Box\nGUID=b\nobject C:Text\nGUID=c\nend\nend\nend\nobject "
      "D:Box\nGUID=d\nend\n";
  test::TSlideFixture one = test::LoadSlide(text, Times);
  test::TSlideFixture two = test::LoadSlide(text, Times);
  TZylObjectProps* c = one.Obj(0)->Items.GetItem(0)->Items.GetItem(0);
  ASSERT_TRUE(c);
  TZylObjectProps* other = FindReflectedProp(two.Props.Get(), c);
  ASSERT_TRUE(other);
  EXPECT_NE(other, c);
  EXPECT_EQ(other->GUID.ToString(), u"c");
  EXPECT_EQ(other->Parent->GUID.ToString(), u"b");
  EXPECT_EQ(FindReflectedProp(two.Props.Get(), one.Props.Get()), two.Props.Get());
  EXPECT_FALSE(FindReflectedProp(nullptr, c));
  EXPECT_EQ(two.Props->FindItem(TByteString("c")), other);
  EXPECT_FALSE(two.Props->FindItem(TByteString("zz")));
}

TEST(ObjectDescriptions, EditorStateAndTextTransform) {
  test::TSlideFixture s = test::LoadSlide(
      "[Slide]\nobject "
      "A:Text\nGUID=a\nTextTransform=1\nTextParams=wave\nTextBaseTime=40\nEnableAspect=1\nAspect=2\n"
      "object K1:KeyPoint\nTime=300\nend\nobject K2:KeyPoint\nTime=1200.5\nend\nend\n",
      Times);
  TZylObjectProps* a = s.Obj(0);
  double base = 0;
  EXPECT_EQ(a->GetTextTransformParams(base).ToString(), u"wave");
  EXPECT_EQ(base, 40);
  double start = 0, length = 0;
  // The range runs from the first key frame to the last: 1200.5 counts as 1200, which leaves a
  // length of 900.
  a->GetTextTransformRange(start, length);
  EXPECT_EQ(start, 300);
  EXPECT_EQ(length, 900);
  int32_t first = 0, last = 0;
  EXPECT_TRUE(a->GetMinMax(first, last));
  EXPECT_EQ(first, 300);
  EXPECT_EQ(last, 1200);
  EXPECT_TRUE(a->SetTextTransformParams(TByteString("x"), false, 12.6));
  EXPECT_FALSE(IsTextTransform(a));
  // The base time is rounded when written, so 12.6 becomes 13.
  EXPECT_EQ(GetValue(a->FindIdent(u"TextBaseTime")), u"13");
  // Tree-node state and selection.
  EXPECT_TRUE(a->SetNodeState(TreeNodeState(tns_Selected), true));
  EXPECT_TRUE(a->GetSel());
  EXPECT_EQ(GetValue(a->FindIdent(u"TreeNode")), u"3");
  a->SetSelFrames(u"0,1");
  std::u16string frames;
  EXPECT_TRUE(a->GetSelFrames(frames));
  // Clearing the selection removes the TreeNode key and the selected frames along with it.
  a->SetSel(false);
  EXPECT_FALSE(a->FindIdent(u"TreeNode"));
  EXPECT_FALSE(a->GetSelFrames(frames));
  // Framing scales follow the aspect lock.
  a->SetFramingSize(TFloatSize{400, 100});
  EXPECT_FLOAT_EQ(a->FramingScaleX, 0.02f);
  EXPECT_FLOAT_EQ(a->FramingScaleY, 0.01f);
  // The second size component stays 100, yet the Y scale doubles as the first drops from 400 to
  // 100: with the aspect locked, neither scale depends on one side alone.
  a->SetFramingSize(TFloatSize{100, 100});
  EXPECT_FLOAT_EQ(a->FramingScaleY, 0.02f);
}

TEST(ObjectDescriptions, ChildrenAddedByTheEditor) {
  test::TSlideFixture s = test::LoadSlide("[Slide]\nobject A:Box\nGUID=a\nend\n", Times);
  // The insertion also creates a block at the same position in the section, and the old first
  // child moves on to index 1.
  TRef<TZylObjectProps> b = s.Props->InsertItem(0, u"B", u"Text");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->ObjType, pot_Text);
  EXPECT_EQ(s.Obj(0), b.Get());
  EXPECT_EQ(s.Obj(1)->Index, 1);
  EXPECT_EQ(s.Section()->Objects()->GetItem(0)->GetName(), u"B");
  TRef<TZylObjectProps> c = s.Props->AddItem(u"C", u"Video");
  EXPECT_EQ(c->Index, 2);
  // A position past the end gives null and adds nothing, so the count below is still 3.
  EXPECT_FALSE(s.Props->InsertItem(9, u"D", u"Box"));
  // The blocks load back into the same tree shape.
  test::TSlideFixture again;
  // A fresh tree is loaded from the edited section itself, which shows that the editor's changes,
  // including the new GUID, reached the blocks.
  again.Props = New<TZylObjectProps>();
  again.Props->Load(s.Section(), Times);
  EXPECT_EQ(again.Props->Items.Count, 3);
  EXPECT_TRUE(again.Obj(0)->GUID.IsEqual(b->GUID));
}

// With IsTime set the name must be a bare group, and the result is that group's fraction.
// Otherwise it must name a field, so Pos.X finds nothing as a time.
TEST(ObjectDescriptions, ParameterResolverNamesGroupsAndFields) {
  test::TSlideFixture s = test::LoadSlide("[Slide]\nobject A:Box\nGUID=a\nend\n", Times);
  TZylObjectProps* a = s.Obj(0);
  // Field 15 is Frame.X.
  a->SetKF(15, 42);
  a->Groups[1].K = 0.75;
  struct Case {
    const char* Name;
    bool IsTime;
    bool Found;
    double Value;
  };
  const Case cases[] = {{"Frame.X", false, true, 42},  {"frame.x", false, true, 42},
                        {"Opacity", false, true, 100}, {"Pos", true, true, 0.75},
                        {"Pos.Zoom", false, false, 0}, {"Nope.X", false, false, 0},
                        {"Pos.X", true, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TByteString name(c.Name);
    TRef<TCalcFunc> f = a->OnGetParam(name, 0, name.GetLen(), c.IsTime);
    // An assertion, because f is used below whenever the table says it was found.
    ASSERT_EQ(bool(f), c.Found);
    if (!f) continue;
    // The value behind a getter changes over time, so it must not be folded into a constant.
    EXPECT_FALSE(f->Optimizable);
    EXPECT_EQ(f->ParamCount, 0);
    TCalcStack stack;
    f->Exec(stack);
    EXPECT_EQ(stack.Top, c.Value);
  }
}

}  // namespace
}  // namespace orv
