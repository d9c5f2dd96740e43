/*
 * Checks the pacing of background loading, and also animation parameters and the tiles tag. The
 * pacing tests replace the clock and the sleep function with fakes, set a mode, move the time by
 * hand and look at the answer of LOADCALLBACK and the pauses recorded. Mode, callback and last
 * tick are global, so the fixture puts back realtime mode and the real functions after each test.
 */
#include "imaging/wpLoadCallBack.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxByteString.h"
#include "imaging/ImageAnimation.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysImage.h"
#include "imaging/qxImageTags.h"

namespace orv {
namespace {

// A clock the test moves by hand and a record of the pauses asked for.
uint32_t FakeNow = 0;
// Global because the hooks are plain function pointers, which cannot carry a test object along.
std::vector<int32_t> Sleeps;
uint32_t FakeTick() {
  return FakeNow;
}
void FakeSleep(int32_t ms) {
  Sleeps.push_back(ms);
}

class PreloadModes : public ::testing::Test {
 protected:
  void SetUp() override {
    FSavedTick = PreloadTimeGetTime;
    FSavedSleep = PreloadSleep;
    PreloadTimeGetTime = &FakeTick;
    PreloadSleep = &FakeSleep;
    FakeNow = 1000;
    Sleeps.clear();
  }
  void TearDown() override {
    // Goes first, while the fake clock is still in place, since a change of mode reads the clock.
    // The next test then starts from realtime.
    SetPreloadMode(pm_Realtime);
    PreloadTimeGetTime = FSavedTick;
    PreloadSleep = FSavedSleep;
  }
  TPreloadTickFunc FSavedTick = nullptr;
  TPreloadSleepFunc FSavedSleep = nullptr;
};

TEST_F(PreloadModes, HighAndNormalPauseOnlyAfterMoreThanFiveMilliseconds) {
  struct Case {
    TPreloadMode Mode;
    int32_t Pause;
  };
  for (const Case c : {Case{pm_High, 1}, Case{pm_Normal, 0}}) {
    // Setting the mode already in force does nothing, so each case starts from realtime to make
    // sure that the next change really sets LastTick to 5000.
    SetPreloadMode(pm_Realtime);
    FakeNow = 5000;
    Sleeps.clear();
    SetPreloadMode(c.Mode);
    EXPECT_EQ(LastTick.load(), 5000u);
    FakeNow = 5005;  // exactly 5 ms: no pause yet
    EXPECT_TRUE(LOADCALLBACK(nullptr));
    EXPECT_TRUE(Sleeps.empty());
    FakeNow = 5006;
    EXPECT_TRUE(LOADCALLBACK(nullptr));
    ASSERT_EQ(Sleeps.size(), 1u);
    EXPECT_EQ(Sleeps[0], c.Pause);
    EXPECT_EQ(LastTick.load(), 5006u);
    FakeNow = 5010;  // the pause moved the mark: 4 ms since
    EXPECT_TRUE(LOADCALLBACK(nullptr));
    EXPECT_EQ(Sleeps.size(), 1u);
  }
}

TEST_F(PreloadModes, TickWrapAroundCountsAsElapsedTime) {
  // Two ticks before the 32-bit counter wraps. Unsigned subtraction gives 2 - 0xFFFFFFFE = 4,
  // where a plain comparison would take 2 for an earlier time.
  FakeNow = 0xFFFFFFFEu;
  SetPreloadMode(pm_High);
  FakeNow = 2;  // 4 ms later across the wrap
  LOADCALLBACK(nullptr);
  EXPECT_TRUE(Sleeps.empty());
  FakeNow = 5;  // 7 ms later
  LOADCALLBACK(nullptr);
  EXPECT_EQ(Sleeps.size(), 1u);
}

TEST_F(PreloadModes, AbortStopsAndRealtimeRunsWithoutPause) {
  SetPreloadMode(pm_Abort);
  EXPECT_EQ(CurrentMode.load(), pm_Abort);
  EXPECT_FALSE(LOADCALLBACK(nullptr));
  SetPreloadMode(pm_Realtime);
  // Far more than 5 ms, so the normal or high mode would pause here.
  FakeNow += 100;
  EXPECT_TRUE(LOADCALLBACK(nullptr));
  EXPECT_TRUE(Sleeps.empty());
}

TEST_F(PreloadModes, SettingTheModeInForceKeepsLastTick) {
  SetPreloadMode(pm_High);
  const uint32_t mark = LastTick.load();
  // Time has to move on, or a wrongly renewed mark would look the same as a kept one.
  FakeNow += 50;
  SetPreloadMode(pm_High);
  EXPECT_EQ(LastTick.load(), mark);
  SetPreloadMode(pm_Normal);
  EXPECT_EQ(LastTick.load(), FakeNow);
}

TEST(ImageAnimation, StringToDelaysFillsEveryFrame) {
  struct Case {
    const char* Text;
    int32_t Count;
    std::vector<int32_t> Delays;
  };
  // Frames beyond the list repeat its last delay, surplus delays are dropped, an empty text gives
  // 100 for each frame, and an entry that is no number counts as 0.
  const Case cases[] = {
      {"40,80", 4, {40, 80, 80, 80}}, {"", 3, {100, 100, 100}}, {"40,80", 0, {}},
      {"10,20,30", 2, {10, 20}},      {"x,25", 3, {0, 25, 25}},
  };
  for (const Case& c : cases) {
    TImageAnimationParams p;
    p.Count = c.Count;
    StringToDelays(TByteString(c.Text), p);
    EXPECT_EQ(p.Delays, c.Delays) << c.Text << " / " << c.Count;
  }
}

TEST(ImageAnimation, EqualityLooksAtEveryFieldAndNaNDiffers) {
  TImageAnimationParams a;
  a.Count = 2;
  a.Delays = {10, 20};
  TImageAnimationParams b = a;
  EXPECT_TRUE(IsEqualAnimParams(a, b));
  b.Delays[1] = 21;
  EXPECT_FALSE(IsEqualAnimParams(a, b));
  b = a;
  b.RepCount = 3;
  EXPECT_FALSE(IsEqualAnimParams(a, b));
  b = a;
  // NaN is unequal even to itself, so two parameter sets that both hold it never compare equal.
  b.Offset = a.Offset = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(IsEqualAnimParams(a, b));
  EXPECT_TRUE(IsEqualAnimParams(DEF_ANIMPARAMS, TImageAnimationParams{}));
}

TEST(ImageAnimation, CalcRectGivesTheCellInPixels) {
  // The arguments are width, height, columns, rows, then the cell's column and row from 0. Column
  // 2 of three in 300 pixels runs from 200 to 300.
  const TFloatRect r = CalcRect(300, 100, 3, 1, 2, 0);
  EXPECT_EQ(r.Left, 200.0f);
  EXPECT_EQ(r.Top, 0.0f);
  EXPECT_EQ(r.Right, 300.0f);
  EXPECT_EQ(r.Bottom, 100.0f);
  // 100 pixels do not divide evenly by three, and the edges keep their fractions instead of being
  // rounded.
  const TFloatRect third = CalcRect(100, 10, 3, 2, 1, 1);
  EXPECT_FLOAT_EQ(third.Left, 100.0f / 3);
  EXPECT_FLOAT_EQ(third.Right, 200.0f / 3);
  EXPECT_EQ(third.Top, 5.0f);
}

TEST(ImageTags, TilesTagJoinsTheStoreAndIsFoundThroughTheImage) {
  TRef<TSysDirectWrapper> bmp = AllocDirectSysBitmap(4, 4, PF_BGRA8);
  TRef<TImage> image = AllocImageWrapper(TRef<TBitmap>(bmp.Get()), u"a.gif");
  ASSERT_TRUE(image);
  EXPECT_EQ(FindTilesTag(image.Get()), nullptr);
  EXPECT_EQ(FindTilesTag(nullptr), nullptr);
  // The returned reference ends with this statement; the raw pointer stays good because the store
  // holds the tag.
  TTilesTag* tag = TTilesTag::Create(image->Store.Get()).Get();
  EXPECT_EQ(FindTilesTag(image.Get()), tag);
  EXPECT_EQ(tag->Count, 0);
  EXPECT_EQ(TTilesTag::Create(nullptr)->Count, 0);
}

}  // namespace
}  // namespace orv
