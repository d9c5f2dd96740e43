/*
 * Checks the modifiers, expressions that change a field's value or a group's time fraction. A test
 * parses a block from INI text, MakeMod sets the flags and binds the block, which compiles the
 * expression, and Exec or ExecInt then runs the commands on an input value. Names in an expression
 * are resolved through a callback into TFakeProps, whose getters point straight at its arrays, so
 * the fake must outlive its modifiers. Other cases cover destination names, lists of modifiers by
 * index, byte ranges and the parameters a block describes.
 */
#include "show/props/qxZylObjectMods.h"

#include <string>

#include <gtest/gtest.h>

#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A stand-in for a description: group fractions and field values the getters read.
struct TFakeProps {
  // Index 1 is the group Pos, so Pos.T reads 0.25 and the other groups read 0.
  double K[GROUPCOUNT] = {0, 0.25, 0, 0, 0, 0, 0, 0};
  float Values[ANIFIELDCOUNT] = {};

  // Looks up only the part of name given by start and length, ignoring case. Time requests match
  // group names, the others match field names. A null result tells the compiler that the name is
  // unknown, which leaves the modifier NotReady.
  TRef<TCalcFunc> OnGetParam(const TByteString& name, int32_t start, int32_t length, bool isTime) {
    if (isTime) {
      for (int32_t g = 0; g < GROUPCOUNT; ++g)
        if (name.CompareSubStringFoldCase(start, length, GROUPNAMES[g]) == 0)
          return TRef<TCalcFunc>(New<TTimeGetter>(&K[g]));
      return nullptr;
    }
    for (int32_t i = 0; i < ANIFIELDCOUNT; ++i)
      if (name.CompareSubStringFoldCase(start, length, ANIFIELDS[i].CalcName) == 0)
        return TRef<TCalcFunc>(New<TFieldGetter>(&Values[i]));
    return nullptr;
  }
};

// OnGetParam has to be set before UpdateSrc, because compiling the expression asks it for every
// outside name.
TRef<TZylObjectMod> MakeMod(TIniList* block, TFakeProps& props) {
  TModDst dst;
  // gtest's ASSERT macros need a function returning void, so this helper uses EXPECT.
  EXPECT_TRUE(ParseDst(GetData(FindIdent(block, u"dst")), dst));
  TRef<TZylObjectMod> mod = New<TZylObjectMod>();
  mod->IsTime = dst.IsTime;
  // A negative Field means that the destination names a whole group. Opacity is then a value
  // modifier, Pos.T a group modifier that still applies to a value, the time fraction, and "Pos."
  // a group modifier that applies to no value.
  mod->IsGroupMod = dst.Field < 0;
  mod->AppliesToValue = !mod->IsGroupMod || dst.IsTime;
  mod->DstGroup = dst.Group;
  mod->OnGetParam = TOnGetParam::Of<&TFakeProps::OnGetParam>(&props);
  EXPECT_TRUE(UpdateSrc(mod.Get(), block));
  return mod;
}

// The part before the dot names the group and the part after it the field, in any case. A trailing
// dot or ".T" addresses the whole group with Field -1, and T also sets IsTime. A bare name works
// for Angle, which is field 6, but not for Scale.
TEST(ObjectModifiers, DestinationsNameGroupsAndFields) {
  struct Case {
    const char* Dst;
    bool Ok;
    int32_t Group, Field;
    bool Time;
  };
  const Case cases[] = {
      {"Opacity", true, 0, 0, false},  {"Pos.", true, 1, -1, false},   {"Pos.T", true, 1, -1, true},
      {"pos.t", true, 1, -1, true},    {"Pos.X", true, 1, 1, false},   {"POS.y", true, 1, 2, false},
      {"Angle", true, 3, 6, false},    {"Angle.Y", true, 3, 8, false}, {"Blur", true, 5, 11, false},
      {"Frame.S", true, 7, 14, false}, {"Color.", true, 6, -1, false}, {"Pos.Zoom", false, -1, -1, false},
      {"Foo.X", false, -1, -1, false}, {"", false, -1, -1, false},     {"Pos.Tx", false, -1, -1, false},
      {"Scale", false, -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Dst);
    TModDst d;
    EXPECT_EQ(ParseDst(TByteString(c.Dst), d), c.Ok);
    // After a failure only the return value matters, and the -1 entries in the table go unchecked.
    if (!c.Ok) continue;
    EXPECT_EQ(d.Group, c.Group);
    EXPECT_EQ(d.Field, c.Field);
    EXPECT_EQ(d.IsTime, c.Time);
  }
}

TEST(ObjectModifiers, ExpressionsReadValueConstantsAndOtherValues) {
  TFakeProps props;
  // Field 1 is Pos.X, so VALUE+Pos.X with input 1 gives 41.
  props.Values[1] = 40;
  struct Case {
    const char* Block;
    double Input;
    double Expected;
    bool Ready;
  };
  // A key of the block such as Speed acts as a constant: 3 * 2 = 6. A bare T is the fraction of
  // the destination's own group, so T*2 gives 0.5 whatever the input. An expression that does not
  // compile turns the input 5 into 0 instead of passing it on.
  const Case cases[] = {
      {"dst=Opacity\nfn=value*0.5", 80, 40, true},
      {"dst=Opacity\nSpeed=2\nfn=value*Speed", 3, 6, true},
      {"dst=Opacity\nfn=VALUE+Pos.X", 1, 41, true},
      {"dst=Pos.T\nfn=T*2", 0, 0.5, true},
      {"dst=Opacity\nfn=Pos.T+Scale.t", 0, 0.25, true},
      {"dst=Pos.T\nfn=QSplineGraph(value,0.42,0,0.58,1)", 0.5, 0.5, true},
      {"dst=Opacity\nfn=value*Unknown", 5, 0, false},
      {"dst=Opacity\nfn=", 5, 0, false},
      {"dst=Opacity\nfn=value,value", 5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Block);
    TRef<TIniFile> root = test::LoadIniText(std::string("[S]\nobject M:Mod\n") + c.Block + "\nend\n");
    TRef<TZylObjectMod> mod = MakeMod(root->FindSection(u"S")->Objects()->GetItem(0), props);
    EXPECT_EQ(mod->NotReady, !c.Ready);
    double v = c.Input;
    Exec(mod.Get(), v);
    EXPECT_NEAR(v, c.Expected, 1e-3);
  }
  // Fields evaluated later still hold their previous value: the getter reads the live vector.
  TRef<TIniFile> root = test::LoadIniText("[S]\nobject M:Mod\ndst=Opacity\nfn=Frame.X\nend\n");
  TRef<TZylObjectMod> mod = MakeMod(root->FindSection(u"S")->Objects()->GetItem(0), props);
  props.Values[15] = 7;
  EXPECT_EQ(mod->ExecInt(0), 7);
  props.Values[15] = 9;
  EXPECT_EQ(mod->ExecInt(0), 9);
}

TEST(ObjectModifiers, OverlongExpressionsAndSmoothGroupsCompileNothing) {
  TFakeProps props;
  // Starting from 5 characters and adding two each time, the loop ends at 257, just over 256.
  std::string fn = "value";
  while (fn.size() <= 256) fn += "+0";
  TRef<TIniFile> root = test::LoadIniText("[S]\nobject M:Mod\ndst=Opacity\nfn=" + fn +
                                          "\nend\nobject N:Mod\ndst=Pos.\nfn=smooth\nSmooth=50\nend\n");
  TRef<TZylObjectMod> longMod = MakeMod(root->FindSection(u"S")->Objects()->GetItem(0), props);
  EXPECT_TRUE(longMod->NotReady);
  EXPECT_EQ(longMod->Cmds.Count, 0);
  TRef<TZylObjectMod> smooth = MakeMod(root->FindSection(u"S")->Objects()->GetItem(1), props);
  // "smooth" has no commands to run, yet it is valid, so an empty command list alone does not mean
  // failure.
  EXPECT_FALSE(smooth->NotReady);
  EXPECT_EQ(smooth->Cmds.Count, 0);
  EXPECT_TRUE(smooth->IsGroupMod);
  EXPECT_FALSE(smooth->AppliesToValue);
  // A group modifier leaves values alone: Exec only runs value modifiers.
  double v = 5;
  Exec(smooth.Get(), v);
  EXPECT_EQ(v, 5);
}

TEST(ObjectModifiers, ListsChainByIndex) {
  TFakeProps props;
  TRef<TIniFile> root = test::LoadIniText(
      "[S]\nobject A:Mod\ndst=Opacity\nfn=value+1\nend\nobject B:Mod\ndst=Opacity\nfn=value*10\nend\n");
  TModList list;
  EXPECT_FALSE(IsModAssigned(list, 0));
  for (int32_t i = 0; i < 2; ++i)
    ModListAdd(list, 0, MakeMod(root->FindSection(u"S")->Objects()->GetItem(i), props));
  // Ranges exclude their upper end, so index 9 gives Hi 10. The storage grows further than that,
  // to 16 slots.
  ModListAdd(list, 9, MakeMod(root->FindSection(u"S")->Objects()->GetItem(0), props));
  EXPECT_EQ(list.Range.Lo, 0);
  EXPECT_EQ(list.Range.Hi, 10);
  EXPECT_EQ(list.Items.size(), 16u);
  EXPECT_TRUE(IsModAssigned(list, 9));
  EXPECT_FALSE(IsModAssigned(list, 5));
  // Reading past the storage gives null and does not assert.
  EXPECT_FALSE(ModListGet(list, 100));
  // The first-added runs first: (2 + 1) * 10.
  double v = 2;
  Exec(ModListGet(list, 0), v);
  EXPECT_EQ(v, 30);
  test::TStdOutCapture out;
  // Index 255 is refused with an assertion message, and the range checked below still ends at 10.
  ModListAdd(list, 255, New<TZylObjectMod>());
  EXPECT_TRUE(out.Contains("Assertion"));
  TByteRange r = EMPTYRANGE;
  ExpandRangeByList(r, list);
  EXPECT_EQ(r.Hi, 10);
  ModListClear(list);
  EXPECT_TRUE(list.Items.empty());
  EXPECT_GE(list.Range.Lo, list.Range.Hi);
}

// A range includes Lo and excludes Hi, so 5 lies outside {1, 5}. EMPTYRANGE changes nothing in a
// union, whichever side it is on. Joining {3, 5} and {1, 2} gives one span that also takes in the
// gap.
TEST(ObjectModifiers, RangesAndDots) {
  TByteRange r = EMPTYRANGE;
  UnionRange(r, TByteRange{3, 5});
  EXPECT_EQ(r.Lo, 3);
  UnionRange(r, TByteRange{1, 2});
  EXPECT_EQ(r.Lo, 1);
  EXPECT_EQ(r.Hi, 5);
  UnionRange(r, EMPTYRANGE);
  EXPECT_EQ(r.Hi, 5);
  EXPECT_TRUE(InByteRange(4, r));
  EXPECT_FALSE(InByteRange(5, r));
  const TByteString s("a.b.c");
  // DotPos finds the last dot within the given part: 3 in "a.b.c", but 1 when only "a.b" is
  // searched. Without a dot it returns the end of the part, and a start beyond the string gives
  // the string's length.
  EXPECT_EQ(DotPos(s, 0, 5), 3);
  EXPECT_EQ(DotPos(s, 0, 3), 1);
  EXPECT_EQ(DotPos(TByteString("abc"), 0, 3), 3);
  EXPECT_EQ(DotPos(s, 9, 0), 5);
}

TEST(ObjectModifiers, ParametersCaptionsAndPresets) {
  TFakeProps props;
  TRef<TIniFile> root = test::LoadIniText(
      "[S]\nobject M:Mod\ndst=Pos.T\nfn=value*Speed\nSpeed=2\nPreset=Easing#Slow\npcount=3\n"
      "pinfo=name:Speed;id:Speed;type:float;range:0,10,1\npinfo=name:Bad;id:x;type:Nope\n"
      "pinfo=name:Label;id:Label;type:String\nend\n");
  TIniList* block = root->FindSection(u"S")->Objects()->GetItem(0);
  TRef<TZylObjectMod> mod = MakeMod(block, props);
  // Three parameters are announced, but the one with the unknown type is dropped and the rest
  // close up, so index 1 is Label.
  ASSERT_EQ(mod->GetParamsCount(), 2);
  const TFilterParamInfoArray infos = mod->GetParamsInfo();
  EXPECT_EQ(infos[0].Name.ToString(), u"Speed");
  EXPECT_EQ(infos[0].Typ, fpt_Float);
  EXPECT_EQ(infos[0].Max, 10);
  // The third number of range is the default, after the minimum and maximum.
  EXPECT_EQ(infos[0].Def, 1);
  EXPECT_EQ(infos[1].Typ, fpt_String);
  // Only the part of Preset after the # appears in the caption.
  EXPECT_EQ(mod->GetCaption(), u"M: Slow");
  EXPECT_EQ(mod->GetParam(0), u"2");
  // The first call changes the value and removes Preset, hence 2. The second finds 3 already
  // there, so the revision is counted just once.
  EXPECT_EQ(mod->SetParam(0, u"3"), 2);
  EXPECT_FALSE(block->FindIdent(u"Preset"));
  EXPECT_EQ(mod->SetParam(0, u"3"), 0);
  EXPECT_EQ(mod->Rev, 1);
  // The new revision recompiles with the new constant.
  EXPECT_TRUE(UpdateSrc(mod.Get(), block));
  EXPECT_EQ(mod->ExecInt(1), 3);
  // A field modifier names its field.
  TRef<TIniFile> root2 = test::LoadIniText("[S]\nobject Q:Mod\ndst=Pos.X\nfn=value\nend\n");
  TRef<TZylObjectMod> field = MakeMod(root2->FindSection(u"S")->Objects()->GetItem(0), props);
  EXPECT_EQ(field->GetCaption(), u"X: Q");
  EXPECT_EQ(field->GetGroup(), u"Pos");
  EXPECT_TRUE(field->GetDstFunc());
}

}  // namespace
}  // namespace orv
