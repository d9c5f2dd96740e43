/*
 * Checks the small records a loaded slide is built from, and the reader of the slide count.
 * Reference-counted objects are dropped in a set order to see what still holds them. Counts come
 * from project text parsed into a [Times] section.
 */
#include "show/loading/qxZylTypes2.h"

#include <gtest/gtest.h>

#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

TEST(SlideRecords, SmoothAndTimes) {
  struct Case {
    double In;
    double Stored;
  };
  TRef<TZylEffect> effect = New<TZylEffect>(12);
  EXPECT_EQ(effect->Smooth, 0.001);
  EXPECT_EQ(effect->Kind, 12);
  for (const Case c :
       {Case{0, 0.001}, Case{0.05, 0.001}, Case{0.1, 0.1}, Case{0.35, 0.35}, Case{-1, 0.001}}) {
    // One effect takes the values in turn, so a store must replace the last one: -1 after 0.35
    // brings back 0.001.
    effect->SetSmooth(c.In);
    EXPECT_EQ(effect->Smooth, c.Stored) << c.In;
  }
  // 5000 + 2000 gives the full end of 7000, and 0 + 1000 the effect's end.
  const TSlideTimes t{0, 5000, 1000, 2000};
  EXPECT_EQ(t.FullEndTime(), 7000);
  EXPECT_EQ(t.EffectEndTime(), 1000);
  double start = 250;
  IncTime(start, 1000);
  EXPECT_EQ(start, 1250);

  // A filter releases what it holds, and holds nothing by default.
  TRef<TIniList> section = New<TIniSection>();
  effect->Section = section;
  TRef<TZylFilter> filter = New<TZylFilter>();
  filter->Effect = effect;
  // From here the filter alone holds the effect and, through it, the section; dropping the filter
  // must leave the section with one reference.
  effect = nullptr;
  filter = nullptr;
  EXPECT_EQ(section->RefCount(), 1);
  TRef<TZylFilter> empty = New<TZylFilter>();
  EXPECT_FALSE(empty->Effect);
}

TEST(SlideCount, DamagedCountsAreTakenIntoTheCap) {
  struct TCase {
    const char* Times;  // the [Times] section's items; nil: no section
    int32_t Count;
    bool Capped;
  };
  const TCase cases[] = {
      {nullptr, 0, false},
      {"", 0, false},
      {"opt_slidescount=x\n", 0, false},
      {"opt_slidescount=-5\n", 0, false},
      {"opt_slidescount=0\n", 0, false},
      {"opt_slidescount=3\n", 3, false},
      {"opt_slidescount=100000\n", MaxSlidesCount, false},
      {"opt_slidescount=100001\n", MaxSlidesCount, true},
      {"opt_slidescount=1000000000\n", MaxSlidesCount, true},
      {"opt_slidescount=2147483647\n", MaxSlidesCount, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Times ? c.Times : "no [Times]");
    TRef<TIniFile> ini =
        test::Project(c.Times ? std::string("[Times]\n") + c.Times : std::string("[Main]\n"));
    // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
    // fails.
    bool capped = !c.Capped;
    EXPECT_EQ(ReadSlidesCount(ini->FindSection(u"Times"), &capped), c.Count);
    EXPECT_EQ(capped, c.Capped);
    EXPECT_EQ(ReadSlidesCount(ini->FindSection(u"Times")), c.Count);
  }
}

}  // namespace
}  // namespace orv
