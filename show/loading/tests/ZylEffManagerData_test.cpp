/*
 * Runs the ini-backed effect data against small projects that Project parses from text. The tests
 * mostly build a tree, wrap it in a data object, ask a question and compare the answer with the
 * tree's own nodes, often by pointer, because the data object hands out those nodes themselves.
 * Side effects matter as much as answers: some queries add a missing section, while others have to
 * leave the tree as it was. Saving and a nil project are covered last.
 */
#include "show/loading/ZylEffManagerData.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "show/loading/qxZylTypes2.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Project;

TEST(EffectManagerData, FrameSizeFromProjectOrCreator) {
  TRef<TIniFile> plain = Project("[Slide1]\n");
  TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(plain.Get());
  // Nothing in this project stores opt_scr_width or opt_scr_height, so the size falls back to 1920
  // by 1080.
  EXPECT_EQ(data->Width(), 1920);
  EXPECT_EQ(data->Height(), 1080);
  // Asking adds the empty [Main] section to a tree that lacks it.
  EXPECT_NE(plain->FindSection(u"Main"), nullptr);

  TRef<TIniFile> sized = Project("[Main]\nopt_scr_width=800\nopt_scr_height=600\n");
  EXPECT_EQ(New<TIniEffectManagerData>(sized.Get())->Width(), 800);
  EXPECT_EQ(New<TIniEffectManagerData>(sized.Get())->Height(), 600);
  // A size passed to the constructor wins over the stored one: the tree says 800 by 600, yet the
  // answers are 320 and 240, while Ini still points at the same tree.
  TRef<TEffManagerData_Size> given = New<TEffManagerData_Size>(sized.Get(), TSize{320, 240});
  EXPECT_EQ(given->Width(), 320);
  EXPECT_EQ(given->Height(), 240);
  EXPECT_EQ(given->Ini, sized.Get());
}

TEST(EffectManagerData, SlideSourcesAreFoundNeverAdded) {
  TRef<TIniFile> ini = Project("[Main]\n[Slide2]\na=1\n[Times]\nopt_slidescount=2\n");
  TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
  // Counted before the lookups, so that the same count afterwards proves that none of them added a
  // section.
  const int32_t sections = ini->Sections()->GetCount();
  EXPECT_EQ(data->GetSlideSource(0, 0, true), nullptr);
  EXPECT_EQ(ini->FindSection(u"Slide1"), nullptr);
  // Slide indexes start at 0 and section names at 1, so index 1 reads [Slide2].
  EXPECT_EQ(data->GetSlideSource(0, 1, false), ini->FindSection(u"Slide2"));
  // The section number is the index plus one, which int32_t cannot hold for INT32_MAX; the lookup
  // has to answer nullptr instead of wrapping.
  EXPECT_EQ(data->GetSlideSource(0, INT32_MAX, true), nullptr);
  EXPECT_EQ(ini->Sections()->GetCount(), sections);
  EXPECT_EQ(data->GetSlidesCount(0), 2);
  EXPECT_EQ(data->GetTracksCount(), 1);
}

// The effects see the slides the show plays: a damaged count is taken into the show's cap, so the
// last slide's outgoing transition is the one the show source gives it.
TEST(EffectManagerData, SlideCountIsTheShowsCappedCount) {
  struct TCase {
    const char* Count;
    int32_t Slides;
  };
  // Negative counts become 0, counts within the range stay as stored, and larger ones become
  // MaxSlidesCount.
  const TCase cases[] = {
      {"-5", 0}, {"0", 0}, {"3", 3}, {"1000000000", MaxSlidesCount}, {"2147483647", MaxSlidesCount}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Count);
    TRef<TIniFile> ini =
        Project(std::string("[Main]\nopt_repeat=1\n[Times]\nopt_slidescount=") + c.Count + "\n");
    TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
    EXPECT_EQ(data->GetSlidesCount(0), c.Slides);
    // With 3 slides, index 1 still has a next effect and index 2, the last, has none; opt_repeat=1
    // keeps the last from wrapping round. A count of 0 has no last slide to ask about.
    if (c.Slides > 0) {
      EXPECT_TRUE(data->HasNextEffect(0, c.Slides - 2));
      EXPECT_FALSE(data->HasNextEffect(0, c.Slides - 1));
    }
  }
}

TEST(EffectManagerData, SectionsById) {
  TRef<TIniFile> ini = Project("[effect_a]\nx=1\n");
  TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
  EXPECT_EQ(data->GetSourceByID(u"effect_a", false), ini->FindSection(u"effect_a"));
  EXPECT_EQ(data->GetSourceByID(u"effect_b", false), nullptr);
  TIniList* made = data->GetSourceByID(u"effect_b", true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made, ini->FindSection(u"effect_b"));
  // Asking again with true returns the section made above, so the flag means "create if absent"
  // and makes no duplicate.
  EXPECT_EQ(data->GetSourceByID(u"effect_b", true), made);
  // An empty id names no section (it would be the root's own items).
  EXPECT_EQ(data->GetSourceByID(u"", true), nullptr);
}

TEST(EffectManagerData, EffectsContainerIsMadeOnce) {
  TRef<TIniFile> ini = Project("");
  TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
  TIniList* container = data->GetEffectsSource();
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container, ini->FindSection(u"Main")->FindObject(u"TheEffect"));
  EXPECT_TRUE(container->IsEqual(u"AnEffect", true));
  EXPECT_EQ(container->GetString(u"time", u""), u"2000");
  // The 2000 is written only when the container is made. A changed value shows that the second
  // call does not put the default back.
  container->SetString(u"time", u"700");
  EXPECT_EQ(data->GetEffectsSource(), container);
  EXPECT_EQ(container->GetString(u"time", u""), u"700");

  // An existing container is used as it is, without a time of its own.
  TRef<TIniFile> stored = Project("[Main]\nobject TheEffect:AnEffect\n  object e1:Fade\n  end\nend\n");
  // The data object is a temporary that is gone after this statement; the node stays usable
  // because it belongs to the tree that "stored" holds.
  TIniList* found = New<TIniEffectManagerData>(stored.Get())->GetEffectsSource();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->FindIdent(u"time"), nullptr);
  EXPECT_NE(found->FindObject(u"e1"), nullptr);
}

TEST(EffectManagerData, IndexOfSlide) {
  struct TCase {
    std::u16string_view Name;
    bool Result;
    int32_t Slide;
  };
  // The name must start with "Slide" in any letter case, and the number after it is reduced by
  // one. A bare "Slide" still counts as a match and gives -1 (0 - 1), while a name that does not
  // match gives false and slide 0.
  const TCase cases[] = {
      {u"Slide12", true, 11}, {u"SLIDE12", true, 11}, {u"slide1", true, 0}, {u"Slide", true, -1},
      {u"Main", false, 0},    {u"Slid", false, 0},    {u"", false, 0},      {u"xSlide3", false, 0},
  };
  TRef<TIniFile> ini = Project("");
  TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
  for (const TCase& c : cases) {
    // No case expects 7, so the checks below prove that both outputs are written even when the
    // answer is false.
    int32_t track = 7, slide = 7;
    EXPECT_EQ(data->IndexOfSlide(c.Name, track, slide), c.Result)
        << std::string(c.Name.begin(), c.Name.end());
    EXPECT_EQ(track, 0);
    EXPECT_EQ(slide, c.Slide) << std::string(c.Name.begin(), c.Name.end());
  }
}

TEST(EffectManagerData, HasNextEffect) {
  struct TCase {
    const char* Repeat;  // nil: no "opt_repeat" item
    int32_t Slide;
    bool Result;
  };
  // With five slides, index 4 is the last. Only a stored "0" lets the show wrap round, so that
  // even index 40 has a next effect; an absent item, "1", "2" and "x" all end the show there.
  // INT32_MAX guards the comparison against overflow, since adding one to it could wrap to a
  // negative number below the count.
  const TCase cases[] = {
      {nullptr, 3, true}, {nullptr, 4, false}, {"0", 4, true},  {"1", 4, false},
      {"2", 4, false},    {"x", 4, false},     {"0", 40, true}, {nullptr, INT32_MAX, false},
  };
  for (const TCase& c : cases) {
    std::string text = "[Times]\nopt_slidescount=5\n[Main]\n";
    if (c.Repeat) text += std::string("opt_repeat=") + c.Repeat + "\n";
    TRef<TIniFile> ini = Project(text);
    EXPECT_EQ(New<TIniEffectManagerData>(ini.Get())->HasNextEffect(0, c.Slide), c.Result)
        << (c.Repeat ? c.Repeat : "none") << " slide " << c.Slide;
  }
  // Without [Times] there are no slides, and asking adds the section.
  TRef<TIniFile> bare = Project("");
  EXPECT_FALSE(New<TIniEffectManagerData>(bare.Get())->HasNextEffect(0, 0));
  EXPECT_NE(bare->FindSection(u"Times"), nullptr);
}

TEST(EffectManagerData, StoreFolderAndNotifications) {
  TRef<TIniFile> ini = Project("");
  TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
  EXPECT_EQ(data->GetStoreFolder(), u"");
  data->SetStoreFolder(u"/effects");
  EXPECT_EQ(data->GetStoreFolder(), u"/effects");
  EXPECT_EQ(data->StoreFolder, u"/effects");
  // On an empty tree these three calls must add no section, not even one for the id "effect_x".
  data->UpdateSlide(0, 0);
  data->UpdateEffectList();
  data->UpdateEffectSource(u"effect_x");
  EXPECT_EQ(ini->Sections()->GetCount(), 0);
}

TEST(EffectManagerData, SaveWritesTheTree) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orv_effdata_save";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "show.zyl";
  TRef<TIniFile> ini = Project("[Main]\nopt_scr_width=640\n");
  TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
  ASSERT_TRUE(data->SaveToFile(file.u16string()));
  // Loading into a fresh tree makes sure that the 640 comes from the disk; the default of 0 would
  // show a lost item.
  TRef<TIniFile> back = New<TIniFile>();
  ASSERT_TRUE(back->LoadFromFile(file.u16string()));
  EXPECT_EQ(back->ReadInteger(u"Main", u"opt_scr_width", 0), 640);
  // The "missing" folder is not created beforehand, and saving reports false rather than making
  // it.
  EXPECT_FALSE(data->SaveToFile((dir / "missing" / "show.zyl").u16string()));
  std::filesystem::remove_all(dir);
}

TEST(EffectManagerData, NilProjectAssertsAndAnswersEmpty) {
  // The capture has to start before the data object is built, because the assertion text is
  // printed during construction.
  test::TStdOutCapture capture;
  TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(nullptr);
  EXPECT_TRUE(capture.Contains("Assertion"));
  EXPECT_EQ(data->GetSlidesCount(0), 0);
  EXPECT_EQ(data->GetSlideSource(0, 0, true), nullptr);
  EXPECT_EQ(data->GetEffectsSource(), nullptr);
  // The create flag has no effect without a tree to add to, so the answer is nullptr here too.
  EXPECT_EQ(data->GetSourceByID(u"x", true), nullptr);
  EXPECT_FALSE(data->HasNextEffect(0, 0));
  EXPECT_EQ(data->Width(), 1920);
  EXPECT_EQ(data->Height(), 1080);
  EXPECT_FALSE(data->SaveToFile(u"/nonexistent-dir/show.zyl"));
}

}  // namespace
}  // namespace orv
