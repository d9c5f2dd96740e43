/*
 * Checks how a TEffectProp answers and writes for three kinds of effect: one stored in the show's
 * container, one chosen by a slide, and a virtual one such as "default". Most tests parse kShow,
 * put a manager over it, get a prop through FindEffect or GetSlideEffect, and compare its answers
 * with the raw nodes reached by the helpers. Manager, props and helpers work on one shared tree,
 * so an edit made through a prop shows up in the nodes at once. The bitset tests come first
 * because checked states are built from those strings.
 */
#include "show/loading/ZylEffManagerProps.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "show/loading/ZylEffManager.h"
#include "show/loading/ZylEffManagerData.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Project;

// The tests declare the project before the manager, so the manager is destroyed first and the tree
// outlives it.
TRef<TZYLEffectManager> Manager(TIniFile* ini) {
  return New<TZYLEffectManager>(TRef<TEffectManagerData>(New<TIniEffectManagerData>(ini)));
}

// Reads the item from this one list, without the inheritance that GetPropValue applies, so a test
// can tell where a value is really stored. A nil list and an absent item both give "<missing>",
// which keeps them apart from an empty value.
std::u16string Value(TIniList* list, std::u16string_view ident) {
  TIniItem* item = list != nullptr ? list->FindIdent(ident) : nullptr;
  return item != nullptr ? item->GetValue() : u"<missing>";
}

// Needs a project with a [Main] section, since the result of FindSection is used unchecked.
TIniList* Container(TIniFile* ini) {
  return ini->FindSection(u"Main")->FindObject(u"TheEffect");
}

// Takes the slide index from 0, so n = 3 reads the choice in [Slide4]. That section has to exist.
TIniList* SlideChoice(TIniFile* ini, int32_t n) {
  return ini->FindSectionNum(u"Slide", n + 1)->FindObject(u"TheEffect");
}

TEST(EffectBitsets, StateOfOneBitset) {
  // All ones is checked, all zeros or an empty string is unchecked, and a mixture is neutral.
  // Other characters do not count as zeros: "1x1" is still checked.
  struct {
    std::u16string_view bits;
    TCheckBoxState state;
  } cases[] = {
      {u"1111", cbs_Checked}, {u"0000", cbs_Unchecked}, {u"1101", cbs_Neutral}, {u"0100", cbs_Neutral},
      {u"", cbs_Unchecked},   {u"1", cbs_Checked},      {u"0", cbs_Unchecked},  {u"1x1", cbs_Checked},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BitsetState(c.bits), c.state) << std::string(c.bits.begin(), c.bits.end());
}

TEST(EffectBitsets, RewriteForAState) {
  // Neutral keeps the first 1 and clears the rest ("0110" becomes "0100"), or sets the first digit
  // if there is none ("0000" becomes "1000"). The length is kept, except that an empty string
  // grows to one digit. A neutral rewrite of "" therefore gives "1", which BitsetState reads as
  // checked.
  struct {
    std::u16string_view bits;
    TCheckBoxState state;
    std::u16string_view result;
  } cases[] = {
      {u"0110", cbs_Neutral, u"0100"},   {u"0000", cbs_Neutral, u"1000"}, {u"", cbs_Neutral, u"1"},
      {u"1011", cbs_Neutral, u"1000"},   {u"0101", cbs_Checked, u"1111"}, {u"", cbs_Checked, u"1"},
      {u"1101", cbs_Unchecked, u"0000"}, {u"", cbs_Unchecked, u"0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SetBitsetState(c.bits, c.state), c.result) << std::string(c.bits.begin(), c.bits.end());
}

// The values are chosen to differ between levels: Wipe has its own time of 500 against the
// container's 2000, and [Slide4] overrides speed and time. Wipe takes its state from two keys,
// while Fade has a plain "checked" item. "Dissolve" names no object in the container, and "WIPE"
// differs from "Wipe" in letter case.
const char* const kShow =
    "[Main]\n"
    "object TheEffect:AnEffect\n"
    "  time=2000\n"
    "  object Wipe:Wipes\n"
    "    time=500\n"
    "    stdidx=7\n"
    "    caption=Wipe caption\n"
    "    speed=3\n"
    "    key=dir,edge\n"
    "    dir=1111\n"
    "    edge=0000\n"
    "  end\n"
    "  object Fade:Fades\n"
    "    checked=0\n"
    "  end\n"
    "end\n"
    "[Times]\n"
    "opt_slidescount=4\n"
    "[Slide1]\n"
    "object TheEffect:AnEffect\n"
    "  ref=Dissolve\n"
    "end\n"
    "[Slide2]\n"
    "object TheEffect:AnEffect\n"
    "  ref=default\n"
    "end\n"
    "[Slide3]\n"
    "object TheEffect:AnEffect\n"
    "  ref=defowntime\n"
    "end\n"
    "[Slide4]\n"
    "object TheEffect:AnEffect\n"
    "  ref=WIPE\n"
    "  speed=9\n"
    "  time=750\n"
    "end\n";

TEST(EffectProps, SlideReferringToAFamilyName) {
  TRef<TIniFile> ini = Project(kShow);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* slide = manager->GetSlideEffect(0, 0);
  ASSERT_NE(slide, nullptr);
  EXPECT_TRUE(slide->IsSlideEffect());
  // The id is lower-cased, whereas the type keeps the spelling of the slide's "ref".
  EXPECT_EQ(GetEffID(slide), u"dissolve");
  EXPECT_EQ(GetEffType(slide).ToString(), u"Dissolve");
  EXPECT_EQ(GetStdEffectNum(slide), 2);
  // No such show effect: the container's items are inherited.
  EXPECT_EQ(slide->GetPropValue(u"time"), u"2000");
  EXPECT_EQ(slide->GetPropValue(u"caption"), u"");
  // Not an effect's own time: a slide never inherits one.
  EXPECT_EQ(slide->GetTime(), 0);
}

TEST(EffectProps, SlideOverridesAndInherits) {
  TRef<TIniFile> ini = Project(kShow);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* slide = manager->GetSlideEffect(0, 3);
  ASSERT_NE(slide, nullptr);
  // "WIPE" finds the show effect "Wipe" regardless of letter case, and that effect supplies the
  // type and the stdidx.
  EXPECT_EQ(GetEffID(slide), u"wipe");
  EXPECT_EQ(GetEffType(slide).ToString(), u"Wipes");
  EXPECT_EQ(GetStdEffectNum(slide), 7);
  // The slide's own item comes first, so speed is 9 and not Wipe's 3; stdidx and caption, which
  // the slide lacks, come from Wipe.
  EXPECT_EQ(slide->GetPropValue(u"speed"), u"9");
  EXPECT_EQ(slide->GetPropValue(u"stdidx"), u"7");
  EXPECT_EQ(slide->GetPropValue(u"Caption"), u"Wipe caption");
  EXPECT_EQ(slide->GetTime(), 750);
  // The slide's own copy of the bitsets decides its state; it has none yet.
  EXPECT_EQ(slide->GetKeyList().GetCount(), 2);
  EXPECT_EQ(slide->GetChecked(), cbs_Unchecked);
  // The key names dir and edge are inherited, but the slide has no values for them, so each starts
  // empty and becomes "1". The result goes to the slide's choice only, and Wipe keeps its 1111.
  slide->SetChecked(cbs_Neutral);
  EXPECT_EQ(Value(SlideChoice(ini.Get(), 3), u"dir"), u"1");
  EXPECT_EQ(Value(SlideChoice(ini.Get(), 3), u"edge"), u"1");
  EXPECT_EQ(Value(Container(ini.Get())->FindObject(u"Wipe"), u"dir"), u"1111");

  // Caption and group are written through to the referenced effect as well.
  EXPECT_TRUE(slide->SetPropValue(u"caption", u"New"));
  EXPECT_EQ(Value(Container(ini.Get())->FindObject(u"Wipe"), u"caption"), u"New");
  EXPECT_EQ(Value(SlideChoice(ini.Get(), 3), u"caption"), u"New");
}

TEST(EffectProps, ShowEffectTimeIsTheContainers) {
  TRef<TIniFile> ini = Project(kShow);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* wipe = manager->FindEffect(u"wipe");
  ASSERT_NE(wipe, nullptr);
  EXPECT_FALSE(wipe->IsSlideEffect());
  EXPECT_EQ(GetEffID(wipe), u"wipe");
  EXPECT_EQ(GetEffType(wipe).ToString(), u"Wipes");
  // Wipe's stored time of 500 is passed over: a show effect reports the time of its container.
  EXPECT_EQ(wipe->GetTime(), 2000);
  EXPECT_EQ(wipe->GetPropValue(u"time"), u"2000");
  EXPECT_EQ(wipe->FindPropIdent(u"TIME", false), Container(ini.Get())->FindIdent(u"time"));
  EXPECT_EQ(GetStdEffectNum(wipe), 7);
  EXPECT_EQ(GetStdEffectNum(manager->FindEffect(u"fade")), -1);
  // A nil prop gives 3, which differs from the -1 of an effect without a stdidx.
  EXPECT_EQ(GetStdEffectNum(nullptr), 3);

  // Writing "time" goes to the container.
  EXPECT_TRUE(wipe->SetPropValue(u"time", u"1500"));
  EXPECT_EQ(Value(Container(ini.Get()), u"time"), u"1500");
  EXPECT_EQ(Value(Container(ini.Get())->FindObject(u"Wipe"), u"time"), u"500");
}

TEST(EffectProps, VirtualEffects) {
  TRef<TIniFile> ini = Project(kShow);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  struct {
    std::u16string_view id;
    // kShow holds no objects with these ids, yet FindEffect returns a prop for each. Their number
    // is -1, although a slide that refers to "default" or "defowntime" gives 0 or 1.
    int32_t stdNum;
  } cases[] = {{u"default", -1}, {u"defowntime", -1}, {u"quick", -1}};
  for (const auto& c : cases) {
    TEffectProp* effect = manager->FindEffect(c.id);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(GetEffID(effect), c.id);
    EXPECT_EQ(GetStdEffectNum(effect), c.stdNum);
    EXPECT_TRUE(GetIsLocal(effect));
    EXPECT_EQ(effect->GetChecked(), cbs_Unchecked);
    // No owner: the time falls back to the manager's show-wide time.
    EXPECT_EQ(effect->GetTime(), 2000);
  }
  // As a property, "time" is answered only for "defowntime"; "quick" gives an empty string even
  // though its GetTime is 2000.
  EXPECT_EQ(manager->FindEffect(u"defowntime")->GetPropValue(u"time"), u"2000");
  EXPECT_EQ(manager->FindEffect(u"quick")->GetPropValue(u"time"), u"");
  // There is no container to hold a virtual effect's time: nothing is written, and it says so.
  EXPECT_FALSE(manager->FindEffect(u"quick")->SetPropValue(u"time", u"5"));
}

TEST(EffectProps, DefaultSlideTimeFollowsTheRandomPool) {
  TRef<TIniFile> ini = Project(kShow);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* slide = manager->GetSlideEffect(0, 1);
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(GetStdEffectNum(slide), 0);
  // Neither show effect is in use yet: Fade has checked=0, and Wipe's edge=0000 makes it
  // unchecked. With an empty pool the slide's time is 0.
  EXPECT_EQ(slide->GetTime(), 0);
  manager->FindEffect(u"fade")->SetChecked(cbs_Checked);
  EXPECT_EQ(Value(Container(ini.Get())->FindObject(u"Fade"), u"checked"), u"1");
  EXPECT_EQ(slide->GetTime(), 2000);
}

TEST(EffectProps, OwnTimeSlideTakesTheShowTimeOnce) {
  TRef<TIniFile> ini = Project(kShow);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* slide = manager->GetSlideEffect(0, 2);
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(GetStdEffectNum(slide), 1);
  // Without random effects nothing is added.
  EXPECT_EQ(slide->GetTime(), 0);
  EXPECT_EQ(Value(SlideChoice(ini.Get(), 2), u"time"), u"<missing>");
  manager->FindEffect(u"fade")->SetChecked(cbs_Checked);
  // The first call with a random effect available stores the show's 2000 in the slide's choice, so
  // GetTime can change the tree. From then on the slide keeps that value, even when the container
  // moves to 3000.
  EXPECT_EQ(slide->GetTime(), 2000);
  EXPECT_EQ(Value(SlideChoice(ini.Get(), 2), u"time"), u"2000");
  Container(ini.Get())->FindIdent(u"time")->SetValue(u"3000");
  EXPECT_EQ(slide->GetTime(), 2000);
}

TEST(EffectProps, CheckedStateOverSeveralKeys) {
  // The lowest state among the keys wins: one unchecked key makes the effect unchecked, otherwise
  // one neutral key makes it neutral. Each key is judged over its own length, so "11" counts as
  // fully checked beside "1111".
  struct {
    const char* dir;
    const char* edge;
    TCheckBoxState state;
  } cases[] = {{"1111", "0000", cbs_Unchecked},
               {"1111", "1101", cbs_Neutral},
               {"1111", "11", cbs_Checked},
               {"0100", "1111", cbs_Neutral}};
  for (const auto& c : cases) {
    std::string text = kShow;
    // The counts 8 and 9 are the lengths of the texts searched for. They must change together with
    // kShow; if a text is not found, replace throws out_of_range.
    text.replace(text.find("dir=1111"), 8, std::string("dir=") + c.dir);
    text.replace(text.find("edge=0000"), 9, std::string("edge=") + c.edge);
    TRef<TIniFile> ini = Project(text);
    TRef<TZYLEffectManager> manager = Manager(ini.Get());
    EXPECT_EQ(manager->FindEffect(u"wipe")->GetChecked(), c.state) << c.dir << " " << c.edge;
  }
}

TEST(EffectProps, SetCheckedRewritesEveryKey) {
  TRef<TIniFile> ini = Project(kShow);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* wipe = manager->FindEffect(u"wipe");
  TIniList* node = Container(ini.Get())->FindObject(u"Wipe");
  wipe->SetChecked(cbs_Neutral);
  // Each key is rewritten on its own: 1111 loses all but its first 1, and 0000 gains one, so both
  // end as 1000.
  EXPECT_EQ(Value(node, u"dir"), u"1000");
  EXPECT_EQ(Value(node, u"edge"), u"1000");
  EXPECT_EQ(wipe->GetChecked(), cbs_Neutral);
  wipe->SetChecked(cbs_Checked);
  EXPECT_EQ(Value(node, u"dir"), u"1111");
  EXPECT_EQ(Value(node, u"edge"), u"1111");
  wipe->Uncheck();
  EXPECT_EQ(Value(node, u"dir"), u"0000");
  EXPECT_FALSE(wipe->IsUsed());

  // A read-only manager edits nothing.
  manager->ReadOnly = true;
  wipe->SetChecked(cbs_Checked);
  EXPECT_EQ(Value(node, u"dir"), u"0000");
  EXPECT_FALSE(wipe->SetPropValue(u"speed", u"1"));
  EXPECT_EQ(Value(node, u"speed"), u"3");
  wipe->SetEffectData(u"Other", u"Type");
  EXPECT_EQ(node->GetName(), u"Wipe");
}

TEST(EffectProps, RenameAndCopy) {
  TRef<TIniFile> ini = Project(kShow);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* fade = manager->FindEffect(u"fade");
  TEffectProp* wipe = manager->FindEffect(u"wipe");
  // Fetched before Assign, which renames the node; a later search for "Fade" would not find it.
  TIniList* fadeNode = Container(ini.Get())->FindObject(u"Fade");
  fade->Assign(wipe, false);
  EXPECT_EQ(fadeNode->GetName(), u"wipe");
  EXPECT_EQ(fadeNode->GetData().ToString(), u"Wipes");
  EXPECT_EQ(Value(fadeNode, u"speed"), u"3");
  // Fade's own "checked" item is gone, so Assign replaces the old items rather than merging the
  // new ones in. The new name is the lower-cased id, "wipe".
  EXPECT_EQ(Value(fadeNode, u"checked"), u"<missing>");
  EXPECT_EQ(fade->KeyList.GetCount(), 2);

  TEffectProp* slide = manager->GetSlideEffect(0, 3);
  slide->Clear();
  // Clear removes every item, "ref" included, but leaves the empty choice object in the section
  // under its name.
  EXPECT_EQ(SlideChoice(ini.Get(), 3)->Count(), 0);
  EXPECT_EQ(SlideChoice(ini.Get(), 3)->GetName(), u"TheEffect");
}

TEST(EffectProps, RenameThroughASlide) {
  TRef<TIniFile> ini = Project(kShow);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  // Renaming through a slide renames the effect it refers to; the slide keeps its choice object.
  TEffectProp* slide = manager->GetSlideEffect(0, 3);
  slide->SetEffectData(u"Swipe", u"Wipes");
  EXPECT_NE(Container(ini.Get())->FindObject(u"Swipe"), nullptr);
  // The reference has to follow the rename from "WIPE" to "Swipe". Otherwise the slide would refer
  // to no show effect, and its type would be the text of "ref", as with "Dissolve", rather than
  // "Wipes".
  EXPECT_EQ(Value(SlideChoice(ini.Get(), 3), u"ref"), u"Swipe");
  EXPECT_EQ(SlideChoice(ini.Get(), 3)->GetData().ToString(), u"AnEffect");
  EXPECT_EQ(GetEffType(slide).ToString(), u"Wipes");
}

TEST(EffectProps, NilPropAnswersEmpty) {
  // These functions accept a nil prop and answer with an empty or zero value instead of reading
  // through it.
  EXPECT_EQ(GetEffID(nullptr), u"");
  EXPECT_TRUE(GetEffType(nullptr).IsEmpty());
  EXPECT_FALSE(GetIsLocal(nullptr));
  EXPECT_EQ(GetRevision(nullptr), 0);
  EXPECT_EQ(PathToResource(nullptr), u"");
}

}  // namespace
}  // namespace orv
