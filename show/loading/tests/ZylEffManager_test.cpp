/*
 * Checks an effect manager against small shows written as ini text. A test parses the text with
 * Project, wraps the file in a data object, gives that to the manager, and compares the manager's
 * answers with the objects found directly in the file. Both views share one tree, so a default
 * written by a query shows up in the file. Where a test adds a stored effect or changes a slide's
 * ref directly, it calls ClearCache before asking again. Slides are named by a track and a
 * zero-based index, so index 0 stands for [Slide1].
 */
#include "show/loading/ZylEffManager.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "show/loading/qxZylTypes2.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Project;

// The caller keeps its own reference to the file, which lets a test look into the tree behind the
// manager's back.
TRef<TZYLEffectManager> Manager(TIniFile* ini) {
  return New<TZYLEffectManager>(New<TIniEffectManagerData>(ini));
}

// A show of three slides with two stored effects; slide 2 has no choice of its own yet.
const char* const TwoEffects =
    "[Main]\n"
    "object TheEffect:AnEffect\n"
    "  time=1500\n"
    "  object fade1:Fade\n"
    "    key=k1\n"
    "    k1=11\n"
    "  end\n"
    "  object wipe1:Wipe\n"
    "    checked=0\n"
    "  end\n"
    "end\n"
    "[Times]\nopt_slidescount=3\n"
    "[Slide1]\nobject TheEffect:AnEffect\n  ref=fade1\nend\n"
    "[Slide2]\n"
    "[Slide3]\nobject TheEffect:AnEffect\n  ref=quick\nend\n";

std::u16string Id(TEffectProp* prop) {
  return GetEffID(prop);
}

// The show starts without a [Main] section, so the container, its type and its time all have to
// come from the manager. The screen size is absent as well and is answered with 1920 by 1080.
TEST(EffectManager, ContainerIsMadeOnFirstQuery) {
  TRef<TIniFile> ini = Project("[Slide1]\n");
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  EXPECT_EQ(manager->GetTime(), 2000);
  TIniObject* container = FindObject(ini->FindSection(u"Main"), u"TheEffect");
  ASSERT_NE(container, nullptr);
  EXPECT_TRUE(container->IsEqual(u"AnEffect", true));
  EXPECT_EQ(container->GetString(u"time", u""), u"2000");
  EXPECT_EQ(manager->GetEffectTime(), u"2000");
  EXPECT_EQ(manager->GetWidth(), 1920);
  EXPECT_EQ(manager->GetHeight(), 1080);
}

// A slide's choice is written on demand: asking for index 1 puts an object with ref=default into
// the empty [Slide2].
TEST(EffectManager, SlideWithoutChoiceGetsDefault) {
  TRef<TIniFile> ini = Project(TwoEffects);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  // This call has to precede the lookup below, because TwoEffects gives [Slide2] no object.
  TEffectProp* choice = manager->GetSlideEffect(0, 1);
  ASSERT_NE(choice, nullptr);
  TIniObject* node = FindObject(ini->FindSection(u"Slide2"), u"TheEffect");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(choice->Node.Get(), node);
  EXPECT_EQ(node->GetString(u"ref", u""), u"default");
  EXPECT_EQ(Id(choice), u"default");
  // Cached: the same prop, and no second object.
  EXPECT_EQ(manager->GetSlideEffect(0, 1), choice);
  EXPECT_EQ(Id(manager->GetSlideEffect(0, 0)), u"fade1");
  // Outside the slides, the tracks, or without a section: nil.
  EXPECT_EQ(manager->GetSlideEffect(0, 3), nullptr);
  EXPECT_EQ(manager->GetSlideEffect(0, -1), nullptr);
  EXPECT_EQ(manager->GetSlideEffect(1, 0), nullptr);
  // Raising the count to 5 lets index 4 pass the range check, so the nil now comes from the absent
  // [Slide5]. The next check shows that the query does not create the section either.
  ini->WriteInteger(u"Times", u"opt_slidescount", 5);
  EXPECT_EQ(manager->GetSlideEffect(0, 4), nullptr);
  EXPECT_EQ(ini->FindSection(u"Slide5"), nullptr);

  // A far slide of a huge show costs one entry, not a table as long as the show. A damaged count is
  // taken as the most slides a show may have: a section beyond the last of those is no slide.
  TRef<TIniFile> huge = Project("[Times]\nopt_slidescount=2000000000\n[Slide100000]\n[Slide1999999999]\n");
  TRef<TZYLEffectManager> far = Manager(huge.Get());
  // The last permitted index is MaxSlidesCount - 1, and its section is numbered one higher. That
  // is [Slide100000], the first of the two sections in the text.
  TEffectProp* last = far->GetSlideEffect(0, MaxSlidesCount - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(Id(last), u"default");
  // Index 1999999998 lies below the stored count and [Slide1999999999] exists, so nothing but the
  // cap on the slide count can refuse it.
  EXPECT_EQ(far->GetSlideEffect(0, 1999999998), nullptr);
  // Track 0 holds one entry after both queries: the accepted slide was cached by its index, and
  // the refused one left nothing behind.
  EXPECT_EQ(far->SlideEffectCache.at(0).size(), 1u);
}

// Effects are numbered with the stored ones first and the built-in ones after them. Two stored
// plus three built-in give 5, so the indexes run from 0 to 4 and the first built-in effect is at
// 2.
TEST(EffectManager, VirtualEffectsFollowTheStoredOnes) {
  TRef<TIniFile> ini = Project(TwoEffects);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  EXPECT_EQ(manager->GetCount(), 5);
  EXPECT_EQ(manager->GetCountEx(false), 2);
  const std::u16string expected[] = {u"fade1", u"wipe1", u"default", u"defowntime", u"quick"};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Id(manager->GetEffect(i)), expected[i]) << i;
  EXPECT_EQ(manager->GetEffect(5), nullptr);
  EXPECT_EQ(manager->GetEffect(-1), nullptr);
  EXPECT_FALSE(manager->IsVirtualEffect(1));
  EXPECT_TRUE(manager->IsVirtualEffect(2));
  // An index that is not a stored effect's counts as virtual, even -1, for which GetEffect answers
  // nil. A true result therefore does not prove that there is an effect at that index.
  EXPECT_TRUE(manager->IsVirtualEffect(-1));

  TEffectProp* quick = manager->GetEffect(4);
  EXPECT_EQ(quick->GetPropValue(u"caption"), u"quick");
  EXPECT_EQ(quick->GetPropValue(u"group"), u"GroupBasic");
  EXPECT_EQ(manager->GetEffect(2)->GetPropValue(u"group"), u"GroupFromProjectOptions");
  EXPECT_EQ(manager->GetEffect(2)->GetPropValue(u"islocal"), u"1");
  // The node of a built-in effect hangs in no tree, so it does not become part of the show's text.
  EXPECT_EQ(quick->Node->Owner(), nullptr);

  // A stored child named after a built-in effect hides it.
  TIniObject::Create(manager->EffectsIni(), u"defowntime", u"Fade");
  // The child was added to the file directly, so the manager must drop its cached list to see it.
  // The total stays 5, now as three stored and two built-in: defowntime takes index 2, default
  // moves from 2 to 3, and quick stays at 4.
  manager->ClearCache();
  EXPECT_EQ(manager->GetCount(), 5);
  TEffectProp* stored = manager->GetEffect(2);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Node->Owner(), manager->EffectsIni());
  EXPECT_EQ(Id(manager->GetEffect(3)), u"default");
  EXPECT_EQ(Id(manager->GetEffect(4)), u"quick");
  EXPECT_EQ(manager->GetEffect(5), nullptr);
}

// Lookup by name ignores case and covers stored and built-in effects alike. The results are
// compared as pointers, which shows that a name and an index lead to the same prop.
TEST(EffectManager, FindEffect) {
  TRef<TIniFile> ini = Project(TwoEffects);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* byDefault = manager->FindEffect(u"DEFAULT");
  ASSERT_NE(byDefault, nullptr);
  EXPECT_EQ(byDefault, manager->GetEffect(2));
  EXPECT_EQ(Id(byDefault), u"default");
  EXPECT_EQ(manager->FindEffect(u"FADE1"), manager->GetEffect(0));
  EXPECT_EQ(manager->IndexOfEffect(u"Wipe1"), 1);
  EXPECT_EQ(manager->IndexOfEffect(u"none"), -1);
  EXPECT_EQ(manager->IndexOfEffect(manager->GetEffect(1)), 1);
  EXPECT_EQ(manager->FindEffect(u"none"), nullptr);
  EXPECT_EQ(manager->GetVirtualEffect(TByteString("Quick")), manager->FindEffect(u"quick"));
  // GetVirtualEffect searches the built-in effects alone, so the name of a stored one gives nil.
  EXPECT_EQ(manager->GetVirtualEffect(TByteString("fade1")), nullptr);

  // The switch works at once, without ClearCache, although the built-in effects were already
  // handed out above. Names, the count and the indexes all stop at the two stored effects.
  manager->WithVirtualEffects = false;
  EXPECT_EQ(manager->FindEffect(u"DEFAULT"), nullptr);
  EXPECT_EQ(manager->GetCount(), 2);
  EXPECT_EQ(manager->GetEffect(2), nullptr);
  EXPECT_NE(manager->FindEffect(u"fade1"), nullptr);
}

// Slide index -1 stands for the whole show, whose time is 1500 here. An index past the three
// slides answers 0 instead of falling back to the show's time.
TEST(EffectManager, TimesOfShowAndSlides) {
  TRef<TIniFile> ini = Project(TwoEffects);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  EXPECT_EQ(manager->GetEffectTimeEx(0, -1), 1500);
  EXPECT_EQ(manager->GetEffectTimeEx(0, 3), 0);
  EXPECT_EQ(manager->GetEffectTimeEx(0, 2), 0);  // "quick"
  // "default" answers the show-wide time only while some effect is in the random pool.
  EXPECT_TRUE(manager->HasRandomEffects());
  EXPECT_EQ(manager->GetEffectTimeEx(0, 1), 1500);
  manager->SetEffectTime(u"900");
  EXPECT_EQ(manager->GetTime(), 900);
  EXPECT_EQ(manager->GetEffectTime(), u"900");
  // Writing with index -1 changes the same value that SetEffectTime writes as text, so both
  // getters stay in step.
  manager->SetEffectTimeEx(0, -1, 1200);
  EXPECT_EQ(manager->GetEffectTime(), u"1200");
}

// A slide on the default effect changes its ref with its time. A time equal to the show's 1500 is
// kept as ref=default with no time of its own, and a different one turns the ref into defowntime
// and is stored beside it.
TEST(EffectManager, SlideTimeSwitchesBetweenDefaultAndOwnTime) {
  TRef<TIniFile> ini = Project(TwoEffects);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TIniObject* node = FindObject(ini->FindSection(u"Slide2"), u"TheEffect");
  // Confirms the starting point: the slide has no object yet, so the first time set must also
  // create the choice.
  ASSERT_EQ(node, nullptr);
  manager->SetEffectTimeEx(0, 1, 1500);
  node = FindObject(ini->FindSection(u"Slide2"), u"TheEffect");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetString(u"ref", u""), u"default");
  EXPECT_EQ(node->FindIdent(u"time"), nullptr);
  EXPECT_EQ(node->FindIdent(u"stdidx"), nullptr);

  // 700 differs from the show's 1500, so the slide gets ref=defowntime, stdidx=1 and time=700. The
  // object is changed in place, which is why the node pointer taken earlier can still be read.
  manager->SetEffectTimeEx(0, 1, 700);
  EXPECT_EQ(node->GetString(u"ref", u""), u"defowntime");
  EXPECT_EQ(node->GetString(u"stdidx", u""), u"1");
  EXPECT_EQ(node->GetString(u"time", u""), u"700");
  EXPECT_EQ(manager->GetEffectTimeEx(0, 1), 700);
  manager->SetEffectTimeEx(0, 1, 800);
  EXPECT_EQ(node->GetString(u"time", u""), u"800");

  // Returning to the show's time must also remove the stored one. A leftover time=800 would
  // contradict ref=default.
  manager->SetEffectTimeEx(0, 1, 1500);
  EXPECT_EQ(node->GetString(u"ref", u""), u"default");
  EXPECT_EQ(node->FindIdent(u"time"), nullptr);

  // "quick" keeps no time; a stored effect's slide gets its own.
  manager->SetEffectTimeEx(0, 2, 300);
  EXPECT_EQ(FindObject(ini->FindSection(u"Slide3"), u"TheEffect")->FindIdent(u"time"), nullptr);
  manager->SetEffectTimeEx(0, 0, 300);
  EXPECT_EQ(FindObject(ini->FindSection(u"Slide1"), u"TheEffect")->GetString(u"time", u""), u"300");
  EXPECT_EQ(manager->GetEffectTimeEx(0, 0), 300);
}

// A manager without a data object reports the problem once built, and after that answers with
// empty values.
TEST(EffectManager, NilDataAssertsAndAnswersEmpty) {
  // The capture has to exist before the manager, since the message is printed while the manager is
  // being constructed.
  test::TStdOutCapture capture;
  TRef<TZYLEffectManager> manager = New<TZYLEffectManager>(TRef<TEffectManagerData>());
  EXPECT_TRUE(capture.Contains("There is no IniFile for EffectRuller"));
  EXPECT_EQ(manager->EffectsIni(), nullptr);
  // The three built-in effects need no file, so they are still counted.
  EXPECT_EQ(manager->GetCount(), 3);
  // The time is 0 here, not the 2000 that a show without a time gets: there is no container to
  // hold a default.
  EXPECT_EQ(manager->GetTime(), 0);
  EXPECT_EQ(manager->GetEffectTimeEx(0, 0), 0);
  EXPECT_EQ(manager->GetSlideEffect(0, 0), nullptr);
  EXPECT_EQ(manager->AllocEffect(), nullptr);
  EXPECT_FALSE(manager->IsEffectUsed(u"fade1"));
  // Nothing can be read back after this call; the check is that it returns although there is
  // nowhere to write.
  manager->SetEffectTimeEx(0, -1, 5);
  EXPECT_EQ(manager->GetStoreFolder(), u"");
}

// A folder path is the store folder, a slash, the effect's name and a closing slash. While no
// store folder is set, the result is the relative "e1/", without a leading slash that would make
// it a path from the root.
TEST(EffectManager, EffectFolders) {
  TRef<TIniFile> ini = Project("");
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  EXPECT_EQ(TZYLEffectManager::GetEffectSubFolder(u""), u"");
  EXPECT_EQ(manager->GetEffectFolder(u"e1"), u"e1/");
  manager->SetStoreFolder(u"/lib/effects");
  EXPECT_EQ(manager->Data->StoreFolder, u"/lib/effects");
  EXPECT_EQ(manager->GetEffectFolder(u"e1"), u"/lib/effects/e1/");
  // An empty name adds no second slash, so the result is the store folder itself.
  EXPECT_EQ(manager->GetEffectFolder(u""), u"/lib/effects/");
}

// Follows new effects through creation, deletion and a read-only manager. The stored list grows
// from two to four and then loses its first entry, so cached props must move along with their
// objects.
TEST(EffectManager, AllocAndDeleteCustomEffects) {
  TRef<TIniFile> ini = Project(TwoEffects);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* fade = manager->GetEffect(0);
  TEffectProp* made = manager->AllocEffect();
  ASSERT_NE(made, nullptr);
  const std::u16string id = made->Node->GetName();
  // The name is a GUID in braces: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
  EXPECT_EQ(id.size(), 38u);
  EXPECT_EQ(id.front(), u'{');
  EXPECT_TRUE(made->Node->IsEqual(u"custom", true));
  EXPECT_EQ(made->Node->GetString(u"caption", u""), u"TransitionEffectName");
  EXPECT_EQ(made->Node->GetString(u"group", u""), u"GroupCustom");
  // The first section reference carries the effect's own id, so the sections of two new effects do
  // not collide.
  EXPECT_EQ(made->Node->GetString(u"slide_1", u""), id);
  EXPECT_EQ(made->Node->GetString(u"key", u""), u"checked");
  // A new effect goes behind the two stored ones and ahead of the built-in ones, which puts it at
  // index 2.
  EXPECT_EQ(manager->GetEffect(2), made);
  EXPECT_EQ(manager->GetCountEx(false), 3);
  EXPECT_NE(manager->AllocEffect(), made);  // a new GUID each time
  EXPECT_EQ(manager->GetCountEx(false), 4);

  // The list is now fade1, wipe1 and the two new effects. Removing index 0 moves wipe1 from 1 to 0
  // and the first new effect from 2 to 1.
  ASSERT_TRUE(manager->DeleteEffect(fade));
  EXPECT_EQ(manager->IndexOfEffect(u"fade1"), -1);
  EXPECT_EQ(manager->GetEffect(1), made);  // the cache moved down with the objects
  EXPECT_EQ(Id(manager->GetEffect(0)), u"wipe1");
  // Built-in effects and nil are refused with false, as neither is a stored object that could be
  // removed.
  EXPECT_FALSE(manager->DeleteEffect(manager->FindEffect(u"quick")));
  EXPECT_FALSE(manager->DeleteEffect(nullptr));

  // In read-only mode the calls with a result report the refusal as nil or false, while the
  // setters return silently. The checks below therefore read the old values back: 1500 for the
  // show and no time on [Slide1].
  manager->ReadOnly = true;
  EXPECT_EQ(manager->AllocEffect(), nullptr);
  EXPECT_FALSE(manager->DeleteEffect(made));
  manager->SetEffectTime(u"1");
  manager->SetEffectTimeEx(0, 0, 5);
  EXPECT_EQ(manager->GetTime(), 1500);
  EXPECT_EQ(FindObject(ini->FindSection(u"Slide1"), u"TheEffect")->FindIdent(u"time"), nullptr);
}

// An effect counts as used when it is in the random pool or when a slide's ref names it. wipe1
// starts out as neither, so changing one slide's ref is enough to turn the answer both ways.
TEST(EffectManager, IsEffectUsed) {
  TRef<TIniFile> ini = Project(TwoEffects);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  EXPECT_TRUE(manager->IsEffectUsed(u"fade1"));   // in the random pool
  EXPECT_FALSE(manager->IsEffectUsed(u"wipe1"));  // unchecked and chosen by no slide
  EXPECT_FALSE(manager->IsEffectUsed(u"nothing"));
  // The ref is written in capitals to show that it is matched to the effect's name without regard
  // to case.
  FindObject(ini->FindSection(u"Slide3"), u"TheEffect")->SetString(u"ref", u"WIPE1");
  manager->ClearCache();
  EXPECT_TRUE(manager->IsEffectUsed(u"wipe1"));

  // A damaged slide count makes the walk visit the slides that exist, not every number up to it.
  ini->WriteInteger(u"Times", u"opt_slidescount", INT32_MAX);
  manager->ClearCache();
  EXPECT_TRUE(manager->IsEffectUsed(u"wipe1"));
  // A false answer can be given only once no slide is left to look at, so this is the case that
  // exercises the whole walk under the damaged count.
  FindObject(ini->FindSection(u"Slide3"), u"TheEffect")->SetString(u"ref", u"fade1");
  manager->ClearCache();
  EXPECT_FALSE(manager->IsEffectUsed(u"wipe1"));
}

// Choosing an effect that belongs to another show copies it into this one first, and then points
// the slide at the copy by name.
TEST(EffectManager, SetSlideEffectBringsTheEffectIntoTheShow) {
  TRef<TIniFile> other = Project(
      "[Main]\nobject TheEffect:AnEffect\n  time=400\n  object spin:Spin\n    key=k\n    k=000\n    "
      "revision=2\n"
      "  end\nend\n[Times]\nopt_slidescount=1\n[Slide1]\n");
  TRef<TZYLEffectManager> source = Manager(other.Get());
  TRef<TIniFile> ini = Project(TwoEffects);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  // The prop passed in belongs to the other show's manager. Keeping it would tie the slide to a
  // foreign tree, so the checks below look for spin in this show.
  manager->SetSlideEffect(0, 0, source->FindEffect(u"spin"), false);
  TEffectProp* copied = manager->FindEffect(u"spin");
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->Node->IsEqual(u"Spin", true));
  EXPECT_EQ(copied->Node->GetString(u"k", u""), u"000");
  TIniObject* choice = FindObject(ini->FindSection(u"Slide1"), u"TheEffect");
  EXPECT_EQ(choice->GetString(u"ref", u""), u"spin");
  // A show effect's time is its show's time.
  EXPECT_EQ(choice->GetString(u"time", u""), u"400");
  // The slide keeps exactly one variant of the option.
  EXPECT_EQ(choice->GetString(u"k", u""), u"100");
  // One of the three option digits is set, so the state is neither fully checked nor unchecked.
  // The effect itself has k=000, and the slide was given the first variant in its place.
  EXPECT_EQ(manager->GetSlideEffect(0, 0)->GetChecked(), cbs_Neutral);

  // A slide given its own choice again keeps its own values.
  choice->SetString(u"time", u"250");
  choice->SetString(u"speed", u"3");
  // Source and target are the same object here. Clearing the target before reading the source
  // would lose the ref, the time and the speed, and taking the show's time would replace 250 with
  // 1500.
  manager->SetSlideEffect(0, 0, manager->GetSlideEffect(0, 0), false);
  EXPECT_EQ(choice->GetString(u"ref", u""), u"spin");
  EXPECT_EQ(choice->GetString(u"time", u""), u"250");
  EXPECT_EQ(choice->GetString(u"speed", u""), u"3");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Both shows hold an effect named spin. The incoming revision 2 beats the stored 1, so its speed
// of 9 replaces 1, but the options k=010 chosen in this show survive the incoming 111.
TEST(EffectManager, NewerRevisionKeepsTheShowsOptionChoice) {
  TRef<TIniFile> other = Project(
      "[Main]\nobject TheEffect:AnEffect\n  object spin:Spin\n    key=k\n    k=111\n    revision=2\n    "
      "speed=9\n"
      "  end\nend\n");
  TRef<TIniFile> ini = Project(
      "[Main]\nobject TheEffect:AnEffect\n  time=100\n  object spin:Spin\n    key=k\n    k=010\n    "
      "revision=1\n"
      "    speed=1\n  end\nend\n[Times]\nopt_slidescount=1\n[Slide1]\n");
  TRef<TZYLEffectManager> source = Manager(other.Get());
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  manager->SetSlideEffect(0, 0, source->FindEffect(u"spin"), false);
  TEffectProp* spin = manager->FindEffect(u"spin");
  ASSERT_NE(spin, nullptr);
  // The newer effect updates the stored one under the same name instead of adding a second spin.
  EXPECT_EQ(manager->GetCountEx(false), 1);
  EXPECT_EQ(spin->Node->GetString(u"revision", u""), u"2");
  EXPECT_EQ(spin->Node->GetString(u"speed", u""), u"9");
  EXPECT_EQ(spin->Node->GetString(u"k", u""), u"010");

  // The same revision again copies nothing into the show's effect.
  spin->Node->SetString(u"speed", u"5");
  manager->SetSlideEffect(0, 0, source->FindEffect(u"spin"), false);
  // Both sides are now at revision 2, so the local speed of 5 stays; another copy would have
  // brought back 9.
  EXPECT_EQ(spin->Node->GetString(u"speed", u""), u"5");
}

// For an effect that is not custom, the option state is the text of its option keys, stored under
// the same names. StoreBitset empties the section first, so nothing from an earlier use can leak
// into a later restore.
TEST(EffectManager, OptionStateOfAPlainEffect) {
  TRef<TIniFile> ini = Project(TwoEffects);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* fade = manager->FindEffect(u"fade1");
  TRef<TIniSection> scratch = New<TIniSection>();
  scratch->SetString(u"old", u"x");
  StoreBitset(fade, scratch.Get());
  EXPECT_EQ(scratch->FindIdent(u"old"), nullptr);
  EXPECT_EQ(scratch->GetString(u"k1", u""), u"11");
  fade->Node->SetString(u"k1", u"00");
  RestoreBitset(fade, scratch.Get());
  EXPECT_EQ(fade->Node->GetString(u"k1", u""), u"11");
  // A key the section lacks is restored empty.
  scratch->Clear();
  RestoreBitset(fade, scratch.Get());
  // The fallback "none" tells the two cases apart: an absent key would return it, so the empty
  // result means that the key is there with no text.
  EXPECT_EQ(fade->Node->GetString(u"k1", u"none"), u"");
  // Nil on either side has to be ignored. These two calls have no result to compare, so returning
  // is the whole check.
  StoreBitset(nullptr, scratch.Get());
  RestoreBitset(fade, nullptr);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// With a single key that selects sections, the state is stored by section id and not by digit
// position. sel=101 allows the first and third sections, so sa and sc are written and sb is left
// out.
TEST(EffectManager, OptionStateOfACustomEffect) {
  // One option key that also selects the section: one section per character of its bitset.
  TRef<TIniFile> ini = Project(
      "[Main]\nobject TheEffect:AnEffect\n  object c1:custom\n    key=sel\n    sectionfield=sel\n    "
      "sel=101\n"
      "    slide_100=sa\n    slide_010=sb\n    slide_001=sc\n  end\n  object c2:custom\n    key=a,b\n    "
      "a=11\n"
      "    b=11\n  end\nend\n");
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* custom = manager->FindEffect(u"c1");
  ASSERT_EQ(custom->GetSectionsCount(), 3);
  TRef<TIniSection> scratch = New<TIniSection>();
  StoreBitset(custom, scratch.Get());
  EXPECT_EQ(scratch->GetString(u"sa", u""), u"1");
  EXPECT_EQ(scratch->FindIdent(u"sb"), nullptr);
  EXPECT_EQ(scratch->GetString(u"sc", u""), u"1");

  // Sections are matched by their ids, so a reordered effect keeps the same sections allowed.
  custom->Node->SetString(u"slide_100", u"sc");
  custom->Node->SetString(u"slide_010", u"sa");
  custom->Node->SetString(u"slide_001", u"sb");
  // Clearing the bits first makes sure the expected value comes from the restore. The order is now
  // sc, sa, sb and the stored ids are sa and sc, which gives 110.
  custom->Node->SetString(u"sel", u"000");
  RestoreBitset(custom, scratch.Get());
  EXPECT_EQ(custom->Node->GetString(u"sel", u""), u"110");

  // With two or more keys the option state cannot be mapped back: the effect is unchecked.
  TEffectProp* twoKeys = manager->FindEffect(u"c2");
  // Both keys start as 11, so the unchecked state seen afterwards must come from this call.
  RestoreBitset(twoKeys, scratch.Get());
  EXPECT_EQ(twoKeys->GetChecked(), cbs_Unchecked);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Records what the manager tells its data object.
class TNotedData : public TIniEffectManagerData {
 public:
  using TIniEffectManagerData::TIniEffectManagerData;
  // Once set, the flag stays set until a test clears it, so it is reset before the part that
  // expects silence.
  bool ListChanged = false;
  void UpdateEffectList() override { ListChanged = true; }
};

// Reading an existing choice must not report a change, and writing the show's time must. In
// read-only mode neither setter may write or notify.
TEST(EffectManager, ChangesReachTheDataObject) {
  TRef<TIniFile> ini = Project(TwoEffects);
  TRef<TNotedData> data = New<TNotedData>(ini.Get());
  // The plain pointer is taken before the reference is moved into the manager, which from then on
  // keeps the object alive.
  TNotedData* noted = data.Get();
  TRef<TZYLEffectManager> manager = New<TZYLEffectManager>(TRef<TEffectManagerData>(std::move(data)));
  manager->GetSlideEffect(0, 0);
  EXPECT_FALSE(noted->ListChanged);
  manager->SetEffectTimeEx(0, -1, 640);
  EXPECT_TRUE(noted->ListChanged);
  EXPECT_EQ(manager->GetEffectTime(), u"640");

  noted->ListChanged = false;
  manager->ReadOnly = true;
  manager->SetEffectTime(u"1");
  manager->SetSlideEffect(0, 1, manager->FindEffect(u"fade1"), false);
  EXPECT_FALSE(noted->ListChanged);
  EXPECT_EQ(manager->GetEffectTime(), u"640");
  // Looked up before GetSlideEffect is asked, because in a writable show that query creates the
  // object itself. Only in this order does nil prove that SetSlideEffect wrote nothing.
  EXPECT_EQ(FindObject(ini->FindSection(u"Slide2"), u"TheEffect"), nullptr);
  EXPECT_EQ(Id(manager->GetSlideEffect(0, 1)), u"default");
}

}  // namespace
}  // namespace orv
