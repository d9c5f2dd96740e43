/*
 * Exercises the routines that clone, clear, stamp, synchronize, repair and copy the effects of a
 * show. The tests write small INI texts, parse them into a TIniFile, wrap that in a
 * TZYLEffectManager, call a routine and read the outcome back from the same INI tree. Effect
 * definitions sit inside TheEffect in [Main], a slide's own choice sits in TheEffect of its slide
 * section, and a custom effect names its content section in a slide_ entry. The fixture restores
 * the path modifiers and clears the virtual file system after a test, because both outlive it.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxDateTimeUtils.h"
#include "foundation/qxStream.h"
#include "foundation/viViroDazar.h"
#include "show/loading/ZylEffManager.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylTypes2.h"
#include "storage/qxVirtFileResSys.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Project;

using test::Utf8;
using test::Wide;

// Callers keep their own TRef to the file, so they can inspect the tree that the manager has
// changed.
TRef<TZYLEffectManager> Manager(TIniFile* ini) {
  return New<TZYLEffectManager>(New<TIniEffectManagerData>(ini));
}

// A null list or an absent entry gives "<missing>". This tells an absent entry from an empty one,
// and lets a test pass a failed FindSection straight in and get a readable mismatch instead of a
// crash.
std::u16string Value(TIniList* list, std::u16string_view ident) {
  TIniItem* item = list ? list->FindIdent(ident) : nullptr;
  return item ? item->GetValue() : u"<missing>";
}

// Searches the tree afresh by name, so an effect is found under its current name only: after
// WriteSlideEffect has assigned F1 to F9, the node is reached as F1.
TIniList* EffectNode(TIniFile* ini, std::u16string_view name) {
  return FindObject(FindObject(ini->FindSection(u"Main"), u"TheEffect"), name);
}

// Slide sections count from 1, while GetSlideEffect and DoSynchSlideEffect count from 0:
// SlideChoice(ini, 1) is the node that slide index 0 works on.
TIniList* SlideChoice(TIniFile* ini, int32_t n) {
  return FindObject(ini->FindSection(u"Slide" + Wide(std::to_string(n))), u"TheEffect");
}

// A show effects container holding the given effect objects.
std::string Effects(const std::string& objects) {
  // The objects must end in a line break, because the closing "end" follows them directly.
  return "[Main]\nobject TheEffect:AnEffect\n  time=1000\n" + objects + "end\n";
}

// A custom effect with one section "effect_<section>".
std::string CustomEffect(const std::string& name, const std::string& section, const std::string& extra) {
  // The extra text goes in just before "end" and must be made of whole lines. No
  // [effect_<section>] is written here, so a test that needs content appends that section itself.
  return "  object " + name + ":custom\n    key=checked\n    slide_1=" + section + "\n" + extra + "  end\n";
}

// Saves the path modifiers before a test and puts them back afterwards, so that InitVirtFileSystem
// on a temporary folder has no effect on later tests.
class EffectLibrary : public ::testing::Test {
 protected:
  void SetUp() override { ReadPathModifiersList(FSaved); }
  // GoogleTest calls this even when a failed ASSERT has left the test body early, so the global
  // state is restored on that path too.
  void TearDown() override {
    SetPathModifiersList(FSaved);
    ClearVirtFileSystem();
  }
  test::TTempDir FDir;
  TPathModifiersList FSaved;
};

TEST_F(EffectLibrary, LibraryFilesLieInTheEffectsFolder) {
  // The temporary folder is the only entry of the '|' separated list, so both library file names
  // have to resolve below it.
  InitVirtFileSystem(StringToCommaList(Wide(FDir.Path()), '|'), 0);
  EXPECT_EQ(GetEffectFileName(), Wide(FDir.File("Transitions/effectstore.ini")));
  EXPECT_EQ(GetUserEffectFileName(), Wide(FDir.File("Transitions/effectuser.ini")));
}

// The number goes before the extension, and the first free one is taken: a.png and a_1.png exist,
// so a.png becomes a_2.png. An existing b_1.png does not matter while b.png itself is free, and a
// name without an extension gets the number at its end.
TEST_F(EffectLibrary, ResourceFileNamesAvoidExistingFiles) {
  test::MakeFile(FDir.File("a.png"));
  test::MakeFile(FDir.File("a_1.png"));
  test::MakeFile(FDir.File("noext"));
  test::MakeFile(FDir.File("b_1.png"));
  struct Case {
    std::u16string Name;
    std::string Expected;
  };
  const Case cases[] = {
      {u"a.png", "a_2.png"},
      {u"b.png", "b.png"},
      {u"noext", "noext_1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GenerateResourceFileName(Wide(FDir.Path()), c.Name), Wide(FDir.File(c.Expected)));
    // A folder given with a trailing slash must lead to the same path, without a doubled
    // separator.
    EXPECT_EQ(GenerateResourceFileName(Wide(FDir.Path() + "/"), c.Name), Wide(FDir.File(c.Expected)));
  }
}

TEST_F(EffectLibrary, CloneTakesItemsSectionsAndFiles) {
  const std::string store = FDir.File("store");
  InitVirtFileSystem(StringToCommaList(Wide(FDir.Path()), '|'), 0);
  // The folder is spelt e1 although the effect is E1, so the picture can only be copied if the
  // effect's folder is found under that spelling.
  std::filesystem::create_directories(store + "/e1");
  test::MakeFile(store + "/e1/pic.png", "PNG");
  TRef<TIniFile> ini = Project(Effects(CustomEffect("E1", "S1", "    caption=Old\n    userprops=0\n")) +
                               "[effect_S1]\nCoverMode=1\nX=1\nobject o:Image\nend\n");
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  // Must come before the cloning, since the effect's files are looked for below this folder.
  manager->SetStoreFolder(Wide(store));
  TEffectProp* source = manager->FindEffect(u"E1");
  ASSERT_NE(source, nullptr);

  // The comma in the caption must not split it: the clone has to store the whole text as one
  // value.
  TEffectProp* clone = CloneEffect(manager.Get(), source, u"Copy, two");
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(clone, source);
  EXPECT_EQ(manager->FindEffect(GetEffID(clone)), clone);
  EXPECT_EQ(clone->GetPropValue(u"caption"), u"Copy, two");
  EXPECT_EQ(clone->GetPropValue(u"userprops"), u"0");
  EXPECT_EQ(GetEffType(clone).ToString(), u"custom");
  // A clone that still pointed at S1 would share its content with the source, and an edit of one
  // would change the other. The clone therefore names a new section, whose copy holds the plain
  // entries as well as the nested object.
  const std::u16string section = Value(clone->Node.Get(), u"slide_1");
  EXPECT_NE(section, u"S1");
  TIniSection* copy = ini->FindSection(u"effect_" + section);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Value(copy, u"X"), u"1");
  EXPECT_NE(copy->FindObject(u"o"), nullptr);
  // The source keeps its own section and caption.
  EXPECT_EQ(Value(source->Node.Get(), u"slide_1"), u"S1");
  EXPECT_EQ(Value(source->Node.Get(), u"caption"), u"Old");
  EXPECT_TRUE(IsResourceExists(manager->GetEffectFolder(GetEffID(clone)) + u"pic.png"));

  // A slide choice clones the effect it refers to; an effect without a section of its own gets
  // the new-section layout.
  TRef<TIniFile> other =
      Project(Effects(CustomEffect("E2", "NONE", "")) +
              "[Times]\nopt_slidescount=1\n[Slide1]\nobject TheEffect:AnEffect\n  ref=E2\nend\n");
  TRef<TZYLEffectManager> second = Manager(other.Get());
  // With a null manager the clone goes into the show that the source belongs to, which is why its
  // section is then looked up in that same file. The result is a library effect, not another slide
  // choice.
  TEffectProp* fromSlide = CloneEffect(nullptr, second->GetSlideEffect(0, 0), u"C");
  ASSERT_NE(fromSlide, nullptr);
  EXPECT_FALSE(fromSlide->IsSlideEffect());
  TIniSection* fresh = other->FindSection(u"effect_" + Value(fromSlide->Node.Get(), u"slide_1"));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(Value(fresh, u"CoverMode"), u"1");
  EXPECT_NE(fresh->FindObjectEx(u"Container", u"Root"), nullptr);

  // Read-only manager or nothing to clone: nil, and the show is untouched.
  const int32_t count = second->GetCountEx(false);
  second->ReadOnly = true;
  EXPECT_EQ(CloneEffect(second.Get(), second->FindEffect(u"E2"), u"C"), nullptr);
  EXPECT_EQ(second->GetCountEx(false), count);
  EXPECT_EQ(CloneEffect(manager.Get(), nullptr, u"C"), nullptr);
}

TEST_F(EffectLibrary, ClearEffectKeepsTheNamedEntries) {
  TRef<TIniFile> ini =
      Project(Effects("  object E1:Fade\n    Caption=Mine\n    group=G\n    ; note\n    k1=11\n    object "
                      "inner:Image\n    end\n"
                      "    TIME=5\n  end\n"));
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* effect = manager->FindEffect(u"e1");
  const std::vector<std::u16string> keep = {u"caption", u"time"};
  // The four entries removed are group, the comment line, k1 and the nested object, which counts
  // as one. Caption and TIME stay because the names to keep are compared without regard to letter
  // case, and they retain their spelling and order.
  EXPECT_EQ(ClearEffect(effect, keep), 4);
  TIniList* node = EffectNode(ini.Get(), u"E1");
  ASSERT_EQ(node->Count(), 2);
  EXPECT_EQ(node->GetItem(0)->GetName(), u"Caption");
  EXPECT_EQ(node->GetItem(1)->GetName(), u"TIME");
  EXPECT_EQ(ClearEffect(effect, keep), 0);
  EXPECT_EQ(ClearEffect(nullptr, keep), 0);
  manager->ReadOnly = true;
  // An empty list would keep nothing, so the unchanged count of two shows that the read-only state
  // alone stops the removal.
  EXPECT_EQ(ClearEffect(effect, {}), 0);
  EXPECT_EQ(node->Count(), 2);
}

TEST_F(EffectLibrary, CaseInsensitiveHashList) {
  TRef<THashListIgnoreCase> list = New<THashListIgnoreCase>(251);
  // Called for its side effect: a key that is not there yet is added, and IsKeyExists can then
  // find it.
  list->GetKeyItem(u"Caption");
  list->GetKeyItem(u"ÄRGER");
  EXPECT_TRUE(list->IsKeyExists(u"CAPTION"));
  EXPECT_TRUE(list->IsKeyExists(u"caption"));
  // Folding must reach beyond ASCII, otherwise Ä and ä would be different keys.
  EXPECT_TRUE(list->IsKeyExists(u"ärger"));
  EXPECT_FALSE(list->IsKeyExists(u"captio"));
  // Spellings that count as equal must also hash alike, or a lookup would search the wrong bucket
  // and miss the key.
  EXPECT_EQ(list->GetHash(u"CaPtIoN"), list->GetHash(u"caption"));
  // PJW over the folded units: "ab" gives ('a' << 4) + 'b'.
  EXPECT_EQ(list->GetHash(u"AB"), (uint32_t(u'a') << 4) + u'b');
  EXPECT_EQ(list->GetHash(u""), 0u);
}

TEST_F(EffectLibrary, NewRevisionStampsTheStoredEffect) {
  TRef<TIniFile> ini = Project(Effects("  object E1:Fade\n    revision=1\n  end\n  object E2:Wipe\n  end\n") +
                               "[Times]\nopt_slidescount=1\n[Slide1]\nobject TheEffect:AnEffect\n  ref=E2\n"
                               "  islocal=1\nend\n");
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  // Reading the clock before and after the call brackets the stamp without relying on how fast the
  // test runs. The slack of 1e-6 days, about 0.09 seconds, allows for rounding when the stamp is
  // stored as a value.
  const double before = DateTime2VCLDateTime(GetGlobalTime());
  TIniItem* stamp = NewEffectRevision(manager->FindEffect(u"E1"));
  const double after = DateTime2VCLDateTime(GetGlobalTime());
  ASSERT_NE(stamp, nullptr);
  // The existing entry is updated and the returned pointer is that very item in the tree, not a
  // copy. E2 below has no revision yet, so there the entry is created.
  EXPECT_EQ(stamp, EffectNode(ini.Get(), u"E1")->FindIdent(u"revision"));
  EXPECT_GE(stamp->ToFloat(0), before - 1e-6);
  EXPECT_LE(stamp->ToFloat(0), after + 1e-6);
  EXPECT_GT(stamp->ToFloat(0), 40000);  // days: after the year 2009

  // A local slide copy stamps the effect it stands for.
  TIniItem* viaSlide = NewEffectRevision(manager->GetSlideEffect(0, 0));
  ASSERT_NE(viaSlide, nullptr);
  EXPECT_EQ(viaSlide, EffectNode(ini.Get(), u"E2")->FindIdent(u"revision"));
  EXPECT_EQ(SlideChoice(ini.Get(), 1)->FindIdent(u"revision"), nullptr);

  EXPECT_EQ(NewEffectRevision(nullptr), nullptr);
  manager->ReadOnly = true;
  EXPECT_EQ(NewEffectRevision(manager->FindEffect(u"E1")), nullptr);
}

// The effect with the higher revision overwrites the other one. Both sides start with checked=1
// and differ in caption, so the captions afterwards show which way the items went.
TEST_F(EffectLibrary, SyncByRevision) {
  struct Case {
    const char* Name;
    std::string RevA, RevB;
    // 2 when B received A's effect, 1 when A received B's, and 0 when nothing was carried over.
    int32_t Result;
    std::u16string CaptionA, CaptionB;
    // The directions differ here: B gets checked=0 when it receives an effect, while A keeps 1
    // when it does.
    std::u16string CheckedA, CheckedB;
  };
  const Case cases[] = {
      {"equal", "5", "5", 0, u"A", u"B", u"1", u"1"},
      {"a newer", "7", "5", 2, u"A", u"A", u"1", u"0"},
      {"b newer", "5", "7", 1, u"B", u"B", u"1", u"1"},
      {"b missing stamp", "0.5", "", 2, u"A", u"A", u"1", u"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto effect = [](const std::string& caption, const std::string& rev) {
      // An empty revision leaves the whole line out, so the last case tests an absent stamp. It
      // ranks below 0.5, and A wins.
      return CustomEffect(
          "E1", "S1",
          "    caption=" + caption + "\n    checked=1\n" + (rev.empty() ? "" : "    revision=" + rev + "\n"));
    };
    TRef<TIniFile> a = Project(Effects(effect("A", c.RevA)));
    TRef<TIniFile> b = Project(Effects(effect("B", c.RevB)));
    TRef<TZYLEffectManager> ma = Manager(a.Get());
    TRef<TZYLEffectManager> mb = Manager(b.Get());
    EXPECT_EQ(SyncEffects(ma.Get(), mb.Get()), c.Result);
    EXPECT_EQ(Value(EffectNode(a.Get(), u"E1"), u"caption"), c.CaptionA);
    EXPECT_EQ(Value(EffectNode(b.Get(), u"E1"), u"caption"), c.CaptionB);
    EXPECT_EQ(Value(EffectNode(a.Get(), u"E1"), u"checked"), c.CheckedA);
    EXPECT_EQ(Value(EffectNode(b.Get(), u"E1"), u"checked"), c.CheckedB);
  }
  EXPECT_EQ(SyncEffects(nullptr, nullptr), 0);
}

TEST_F(EffectLibrary, SyncCompletesMissingSections) {
  // Equal stamps: no items move, but sections are completed. A's section has content and B lacks
  // it; B's two-entry section counts as empty, so A gets the new-section layout, not its copy.
  TRef<TIniFile> a = Project(Effects(CustomEffect("E1", "S1", "    caption=A\n    revision=3\n") +
                                     CustomEffect("E2", "S2", "    revision=3\n") +
                                     CustomEffect("E3", "S3", "    revision=3\n")) +
                             "[effect_S1]\nX=1\nY=2\n");
  // The three sections test different sizes and directions: two entries in A's S1 are enough to be
  // copied to B, B's S2 with two entries is not copied, and B's S3 with three is.
  TRef<TIniFile> b = Project(Effects(CustomEffect("E1", "S1", "    caption=B\n    revision=3\n") +
                                     CustomEffect("E2", "S2", "    revision=3\n") +
                                     CustomEffect("E3", "S3", "    revision=3\n")) +
                             "[effect_S2]\nP=1\nQ=2\n[effect_S3]\nP=1\nQ=2\nR=3\n");
  TRef<TZYLEffectManager> ma = Manager(a.Get());
  TRef<TZYLEffectManager> mb = Manager(b.Get());
  EXPECT_EQ(SyncEffects(ma.Get(), mb.Get()), 0);
  EXPECT_EQ(Value(EffectNode(a.Get(), u"E1"), u"caption"), u"A");
  EXPECT_EQ(Value(EffectNode(b.Get(), u"E1"), u"caption"), u"B");
  // Copied where one side has content.
  EXPECT_EQ(Value(b->FindSection(u"effect_S1"), u"X"), u"1");
  EXPECT_EQ(Value(a->FindSection(u"effect_S3"), u"R"), u"3");
  // Made afresh where the other side has none: the layout of a new section.
  TIniSection* made = a->FindSection(u"effect_S2");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Value(made, u"P"), u"<missing>");
  EXPECT_EQ(Value(made, u"CoverMode"), u"1");
  EXPECT_EQ(Value(b->FindSection(u"effect_S2"), u"P"), u"1");

  // A read-only side is neither changed nor reported.
  TRef<TIniFile> c = Project(Effects(CustomEffect("E1", "S1", "    caption=C\n    revision=1\n")));
  TRef<TZYLEffectManager> mc = Manager(c.Get());
  mc->ReadOnly = true;
  // C has revision 1 against 3 in A and lacks the section as well, so without ReadOnly both its
  // items and its sections would change.
  EXPECT_EQ(SyncEffects(ma.Get(), mc.Get()), 0);
  EXPECT_EQ(Value(EffectNode(c.Get(), u"E1"), u"caption"), u"C");
  EXPECT_EQ(c->FindSection(u"effect_S1"), nullptr);
}

// The section is reachable only through the slide_ entry that names it, so synchronizing and
// cloning have to start from the entries present instead of counting through the variants.
TEST_F(EffectLibrary, ManyVariantsVisitOnlyTheSectionsThatExist) {
  // Ten option keys of ten variants each: more variant combinations than can be walked one by one,
  // and one section that exists (the second variant of the last key).
  std::string keys = "    sectionfield=";
  std::string bits;
  std::string code;
  for (int k = 0; k < 10; ++k) {
    const std::string name = "k" + std::to_string(k);
    keys += (k ? "," : "") + name;
    bits += "    " + name + "=1111111111\n";
    // The code has one group of ten digits per key, joined by underscores, with a 1 at the chosen
    // variant. Nine keys choose their first variant and the last key its second.
    code += (k ? "_" : "") + std::string(k == 9 ? "0100000000" : "1000000000");
  }
  const std::string effect =
      CustomEffect("E1", "S0", keys + "\n" + bits + "    slide_" + code + "=S1\n    revision=1\n");
  TRef<TIniFile> a = Project(Effects(effect) + "[effect_S1]\nX=1\nY=2\n");
  TRef<TIniFile> b = Project(Effects(effect));
  TRef<TZYLEffectManager> ma = Manager(a.Get());
  TRef<TZYLEffectManager> mb = Manager(b.Get());
  // Ten keys with ten variants give 10^10 combinations, more than an int32_t can hold, so the
  // count stops at INT32_MAX and does not wrap.
  ASSERT_EQ(ma->FindEffect(u"E1")->GetSectionsCount(), INT32_MAX);
  EXPECT_EQ(SyncEffects(ma.Get(), mb.Get()), 0);
  EXPECT_EQ(Value(b->FindSection(u"effect_S1"), u"X"), u"1");

  TEffectProp* clone = CloneEffect(ma.Get(), ma->FindEffect(u"E1"), u"C");
  ASSERT_NE(clone, nullptr);
  // The clone keeps the long slide_ name, which encodes the variant, and only the section it
  // points to is new.
  const std::u16string id = Value(clone->Node.Get(), u"slide_" + Wide(code));
  EXPECT_NE(id, u"S1");
  EXPECT_EQ(Value(a->FindSection(u"effect_" + id), u"Y"), u"2");
}

// Slide 1 holds an old copy of the custom effect E1 with its own time and edge softness; slide 2
// a current copy; slide 3 an old copy of a standard effect.
const std::string SlideCopies =
    Effects(CustomEffect("E1", "S1", "    caption=New\n    revision=10\n    smoothline=0\n    extra=1\n") +
            "  object F1:Fade\n    revision=10\n    caption=Fade\n  end\n") +
    "[Times]\nopt_slidescount=3\n"
    "[Slide1]\nobject TheEffect:AnEffect\n  ref=E1\n  revision=4\n  caption=Old\n  time=700\n"
    "  smoothline=3\n  checked=0\nend\n"
    "[Slide2]\nobject TheEffect:AnEffect\n  ref=E1\n  revision=10\n  time=900\nend\n"
    "[Slide3]\nobject TheEffect:AnEffect\n  ref=F1\n  revision=2\n  time=100\nend\n";

TEST_F(EffectLibrary, SlideTakesTheNewerEffectAndKeepsItsOwnChoices) {
  TRef<TIniFile> ini = Project(SlideCopies);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* effect = manager->FindEffect(u"E1");
  // The slide has revision 4 and the effect 10, so the slide is updated. Revision, caption and
  // extra come from the effect, while the slide's time of 700 and smoothline of 3 survive,
  // although the effect itself has smoothline=0.
  DoSynchSlideEffect(0, 0, manager.Get(), effect);
  TIniList* node = SlideChoice(ini.Get(), 1);
  ASSERT_NE(node, nullptr);
  // Taking over E1's entries must not take over its name and type: a slide's choice is looked up
  // as TheEffect, and ref alone says which effect it stands for.
  EXPECT_EQ(node->GetName(), u"TheEffect");
  EXPECT_EQ(node->GetData().ToString(), u"AnEffect");
  EXPECT_EQ(Value(node, u"ref"), u"E1");
  EXPECT_EQ(Value(node, u"revision"), u"10");
  EXPECT_EQ(Value(node, u"caption"), u"New");
  EXPECT_EQ(Value(node, u"extra"), u"1");
  EXPECT_EQ(Value(node, u"time"), u"700");
  EXPECT_EQ(Value(node, u"smoothline"), u"3");
  // The variant choice: its one section stays allowed.
  EXPECT_EQ(Value(node, u"checked"), u"1");
  EXPECT_EQ(manager->GetSlideEffect(0, 0)->GetTime(), 700);

  // Now current: another call changes nothing.
  node->SetString(u"time", u"800");
  DoSynchSlideEffect(0, 0, manager.Get(), effect);
  EXPECT_EQ(Value(node, u"time"), u"800");
  // A slide whose copy refers to another effect, a missing slide, a nil effect: nothing.
  DoSynchSlideEffect(0, 2, manager.Get(), effect);
  // Slide index 2 is section Slide3, whose copy refers to F1, so passing E1 must not turn it into
  // a copy of E1.
  EXPECT_EQ(Value(SlideChoice(ini.Get(), 3), u"ref"), u"F1");
  DoSynchSlideEffect(0, 7, manager.Get(), effect);
  DoSynchSlideEffect(0, 0, manager.Get(), nullptr);
  DoSynchSlideEffect(0, 0, nullptr, effect);
}

TEST_F(EffectLibrary, RepairUpdatesOnlyOutdatedCustomCopies) {
  TRef<TIniFile> ini = Project(SlideCopies);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  // The result is 0 although slide 1 is updated by this call, so it must not be read as the number
  // of repaired slides.
  EXPECT_EQ(RepairLocalEffects(manager.Get()), 0);
  EXPECT_EQ(Value(SlideChoice(ini.Get(), 1), u"revision"), u"10");
  EXPECT_EQ(Value(SlideChoice(ini.Get(), 1), u"time"), u"700");
  // Slide 2 already has revision 10, and an equal stamp means no update. Its missing caption stays
  // missing, which shows that no items were copied.
  EXPECT_EQ(Value(SlideChoice(ini.Get(), 2), u"caption"), u"<missing>");
  EXPECT_EQ(Value(SlideChoice(ini.Get(), 2), u"time"), u"900");
  // A standard effect's copy is left alone.
  EXPECT_EQ(Value(SlideChoice(ini.Get(), 3), u"revision"), u"2");
  EXPECT_EQ(Value(SlideChoice(ini.Get(), 3), u"caption"), u"<missing>");
  EXPECT_EQ(RepairLocalEffects(nullptr), 0);
  EXPECT_EQ(RemoveUnusedEffects_(manager.Get()), 0);

  // A slide count far beyond the slides present: the slides there are still repaired, quickly, up
  // to the last slide a show can have; a section beyond that is no slide of the show.
  std::string text = SlideCopies;
  // 17 is the length of "opt_slidescount=3", the part being replaced.
  text.replace(text.find("opt_slidescount=3"), 17, "opt_slidescount=2147483647");
  text += "[Slide100000]\nobject TheEffect:AnEffect\n  ref=E1\n  revision=1\nend\n";
  text += "[Slide2000000000]\nobject TheEffect:AnEffect\n  ref=E1\n  revision=1\nend\n";
  TRef<TIniFile> huge = Project(text);
  TRef<TZYLEffectManager> hugeManager = Manager(huge.Get());
  EXPECT_EQ(RepairLocalEffects(hugeManager.Get()), 0);
  EXPECT_EQ(Value(SlideChoice(huge.Get(), 1), u"revision"), u"10");
  // This finds a node only while MaxSlidesCount equals the 100000 written into the text above; if
  // the constant changes, that section name must change with it.
  EXPECT_EQ(Value(SlideChoice(huge.Get(), MaxSlidesCount), u"revision"), u"10");
  EXPECT_EQ(Value(SlideChoice(huge.Get(), 2000000000), u"revision"), u"1");
  EXPECT_EQ(Value(SlideChoice(huge.Get(), 3), u"revision"), u"2");
}

TEST_F(EffectLibrary, WriteSlideEffect) {
  TRef<TIniFile> from = Project(
      Effects("  object F1:Fade\n    caption=Src\n    group=GroupSrc\n    k1=5\n  end\n" +
              CustomEffect("C1", "S1",
                           "    sectionfield=dir\n    dir=10\n    userprops=2\n    prop1=a:1;id:speed\n"
                           "    prop2=id:\n    speed=42\n    slide_1_0=S1\n")));
  TRef<TIniFile> to = Project(
      Effects("  object F9:Fade\n    caption=Mine, with commas\n    group=Group, one\n    k1=1\n  end\n"
              "  object C9:custom\n    caption=Dst\n    dir=01\n    speed=1\n  end\n"));
  TRef<TZYLEffectManager> source = Manager(from.Get());
  TRef<TZYLEffectManager> target = Manager(to.Get());

  // Assigning a standard effect replaces the node's entries and also its name, so F9 is found as
  // F1 from here on. Group and caption are kept from the destination, and their commas must
  // survive being carried across.
  ASSERT_TRUE(WriteSlideEffect(source->FindEffect(u"F1"), target->FindEffect(u"F9")));
  // Assigned: the effect now is F1, with the destination's group and caption.
  TIniList* fade = EffectNode(to.Get(), u"F1");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(Value(fade, u"k1"), u"5");
  EXPECT_EQ(Value(fade, u"caption"), u"Mine, with commas");
  EXPECT_EQ(Value(fade, u"group"), u"Group, one");

  // A custom effect gives the values of its section keys and user properties only.
  ASSERT_TRUE(WriteSlideEffect(source->FindEffect(u"C1"), target->FindEffect(u"C9")));
  TIniList* custom = EffectNode(to.Get(), u"C9");
  EXPECT_EQ(Value(custom, u"dir"), u"10");
  EXPECT_EQ(Value(custom, u"speed"), u"42");
  EXPECT_EQ(Value(custom, u"caption"), u"Dst");
  EXPECT_EQ(Value(custom, u"userprops"), u"<missing>");

  EXPECT_FALSE(WriteSlideEffect(nullptr, target->FindEffect(u"C9")));
  EXPECT_FALSE(WriteSlideEffect(source->FindEffect(u"C1"), nullptr));
  // The destination's manager is the one that matters here, since the source is only read.
  target->ReadOnly = true;
  EXPECT_FALSE(WriteSlideEffect(source->FindEffect(u"C1"), target->FindEffect(u"C9")));
}

TEST_F(EffectLibrary, CopyEffectsIntoAnotherManager) {
  TRef<TIniFile> from =
      Project(Effects("  object F1:Fade\n    k1=5\n  end\n" + CustomEffect("C1", "S1", "") + "") +
              "[effect_S1]\nX=1\n");
  TRef<TIniFile> to = Project(Effects("  object f1:Fade\n    k1=1\n    old=1\n  end\n"));
  TRef<TZYLEffectManager> source = Manager(from.Get());
  TRef<TZYLEffectManager> target = Manager(to.Get());
  // F1 replaces f1 because names match in any letter case. It is a replacement and not a merge: k1
  // becomes 5 and the entry "old" is gone. A custom effect brings its content section along. The
  // result is 0 even though effects were copied.
  EXPECT_EQ(CopyEffects(source.Get(), target.Get(), true), 0);
  TIniList* fade = EffectNode(to.Get(), u"F1");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(Value(fade, u"k1"), u"5");
  EXPECT_EQ(Value(fade, u"old"), u"<missing>");
  TIniList* custom = EffectNode(to.Get(), u"C1");
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->GetData().ToString(), u"custom");
  EXPECT_EQ(Value(to->FindSection(u"effect_S1"), u"X"), u"1");
  EXPECT_EQ(CopyEffects(nullptr, target.Get(), true), 0);
}

TEST_F(EffectLibrary, SmallRoutines) {
  TRef<TIniFile> ini = Project(
      Effects("  object E1:custom\n    a=1\n    B=2\n    userprops=3\n    prop1=id:Speed;min:0\n"
              "    prop3=min:1;ID:dir\n    prop4=id:far\n    object sub:Image\n      object deep:Image\n"
              "        z=9\n      end\n    end\n  end\n"));
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* effect = manager->FindEffect(u"E1");

  // Collects copies of the named entries in a new section. The absent key is skipped without an
  // empty entry, so three names give two items, and B keeps the spelling it has in the effect.
  TRef<TIniSection> keys = KeysToSection(effect, StringToCommaList(u"a,b,missing", ','));
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->Count(), 2);
  EXPECT_EQ(Value(keys.Get(), u"a"), u"1");
  EXPECT_EQ(keys->FindIdent(u"b")->GetName(), u"B");
  EXPECT_FALSE(KeysToSection(nullptr, StringToCommaList(u"a", ',')));

  TRef<TIniFile> values = Project("[v]\na=7\n; comment\nnew=8\n");
  // Overwrites the entry that exists and adds the one that does not: a goes from 1 to 7, and new
  // appears with 8.
  SectionToEffect(effect, values->FindSection(u"v"));
  EXPECT_EQ(effect->GetPropValue(u"a"), u"7");
  EXPECT_EQ(effect->GetPropValue(u"new"), u"8");

  struct PathCase {
    std::u16string Path;
    // Null means that the path must find nothing.
    const char16_t* Value;
  };
  TIniList* node = effect->Node.Get();
  // Dots separate the levels: the leading parts name nested objects and the last part names an
  // entry, in any letter case. "sub.z" fails because z lies one level deeper, in deep, and an
  // empty part anywhere finds nothing.
  const PathCase paths[] = {
      {u"a", u"7"},         {u"sub.deep.z", u"9"}, {u"SUB.Deep.Z", u"9"},   {u"sub.z", nullptr},
      {u"sub..z", nullptr}, {u"", nullptr},        {u"sub.deep.", nullptr}, {u"none.z", nullptr},
  };
  for (const PathCase& c : paths) {
    SCOPED_TRACE(Utf8(c.Path));
    TIniItem* found = FindItemByPath(node, c.Path);
    if (c.Value)
      EXPECT_EQ(GetValue(found), c.Value);
    else
      EXPECT_EQ(found, nullptr);
  }
  EXPECT_EQ(FindItemByPath(nullptr, u"a"), nullptr);

  // A property is found by the id inside its ';' separated description, wherever the id stands in
  // it and in any letter case. The numbering may have gaps: prop2 is absent, yet prop3 is still
  // found because it lies within userprops=3.
  EXPECT_EQ(FindUserProp(effect, TByteString("SPEED")), node->FindIdent(u"prop1"));
  EXPECT_EQ(FindUserProp(effect, TByteString("dir")), node->FindIdent(u"prop3"));
  // prop4 lies beyond "userprops".
  EXPECT_EQ(FindUserProp(effect, TByteString("far")), nullptr);
  EXPECT_EQ(FindUserProp(nullptr, TByteString("dir")), nullptr);
  // A huge count is no reason to try every number.
  node->SetString(u"userprops", u"2147483647");
  EXPECT_EQ(FindUserProp(effect, TByteString("far")), node->FindIdent(u"prop4"));

  TRef<TIniFile> pair = Project("[s]\nx=1\ny=2\n; text\nobject o:Image\nend\n[t]\nY=5\n");
  // Only plain entries whose names are absent from the target are copied. Y already counts as y
  // and keeps its 5, while the comment and the nested object stay behind, so x is the single
  // addition.
  AddMissingItems(pair->FindSection(u"s"), pair->FindSection(u"t"));
  TIniSection* t = pair->FindSection(u"t");
  EXPECT_EQ(Value(t, u"x"), u"1");
  EXPECT_EQ(Value(t, u"y"), u"5");
  EXPECT_EQ(t->FindObject(u"o"), nullptr);
  EXPECT_EQ(t->Count(), 2);
  AddMissingItems(nullptr, t);
  AddMissingItems(t, nullptr);

  // These are compared and not called. The check holds only as long as nothing in the test program
  // has assigned them before.
  EXPECT_EQ(GetUserEffManager, nullptr);
  EXPECT_EQ(GetUserEffManagerEx, nullptr);
}

}  // namespace
}  // namespace orv
