// Keys and mouse clicks turned into show actions by a show's mapping keys, and the mouse's moves
// and rests, on a tick the tests set.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppPorting.h"
#include "engine/MouseMoveDetection.h"
#include "engine/qxZylInputMapping.h"
#include "show/loading/qxZylTypes2.h"

namespace orv {
namespace {

// Read by the application's timer thread.
std::atomic<uint32_t> TestNow{0};
uint32_t TestTick() {
  return TestNow;
}

// The application tick replaced by the test's own for the life of the object.
class TTestTick {
 public:
  explicit TTestTick(uint32_t start) {
    TestNow = start;
    FSaved = AppTickProc;
    AppTickProc = TestTick;
  }
  ~TTestTick() { AppTickProc = FSaved; }
  TTestTick(const TTestTick&) = delete;
  TTestTick& operator=(const TTestTick&) = delete;

 private:
  TAppTickProc FSaved;
};

TRef<TIniFile> Show(const std::vector<std::pair<std::u16string, std::u16string>>& mainKeys,
                    int32_t slides = 0) {
  TRef<TIniFile> ini = New<TIniFile>();
  ini->WriteString(u"Main", u"opt_scr_width", u"1920");
  for (const auto& [key, value] : mainKeys) ini->WriteString(u"Main", key, value);
  if (slides) ini->WriteInteger(u"Times", u"opt_slidescount", slides);
  return ini;
}

struct TKeyCase {
  uint16_t Key;
  TShiftState Shift;
  TKeyAction Action;
  TZylAction Expected;  // tpa_None: no binding
  int32_t Index = 0;
};

void CheckKeys(TInputMappingClass* map, const std::vector<TKeyCase>& cases) {
  for (const TKeyCase& c : cases) {
    TKeyMap* km = map->ProcessKey(c.Shift, c.Key, c.Action);
    if (c.Expected == tpa_None) {
      EXPECT_EQ(km, nullptr) << "key " << c.Key << " shift " << int(c.Shift.Bits()) << " action "
                             << int(c.Action);
      continue;
    }
    ASSERT_NE(km, nullptr) << "key " << c.Key << " shift " << int(c.Shift.Bits());
    EXPECT_EQ(km->Action.Action, c.Expected) << "key " << c.Key;
    EXPECT_EQ(km->Action.Index, c.Index) << "key " << c.Key;
  }
}

TEST(InputMapping, DefaultKeys) {
  TRef<TInputMappingClass> map = New<TInputMappingClass>(Show({}, 12).Get());
  const TShiftState none{};
  CheckKeys(map.Get(), {
                           {27, none, kDown, tpa_Exit},
                           {32, none, kDown, tpa_Pause},
                           {19, none, kDown, tpa_Pause},
                           {179, none, kDown, tpa_Pause},
                           {80, {ssCtrl}, kDown, tpa_Pause},
                           {80, {ssCtrl, ssShift}, kDown, tpa_None},
                           {80, none, kDown, tpa_None},
                           {80, {ssCmd}, kDown, tpa_None},
                           // Super is not compared: with Ctrl it pauses.
                           {80, {ssCmd, ssCtrl}, kDown, tpa_Pause},
                           // Held mouse buttons are not compared either.
                           {32, {ssLeft}, kDown, tpa_Pause},
                           {32, {ssAlt}, kDown, tpa_None},
                           {178, none, kDown, tpa_Stop},
                           {37, none, kDown, tpa_Prev},
                           {33, none, kDown, tpa_Prev},
                           {166, none, kDown, tpa_Prev},
                           {177, none, kDown, tpa_Prev},
                           {38, none, kDown, tpa_Prev},
                           {39, none, kDown, tpa_Next},
                           {34, none, kDown, tpa_Next},
                           {167, none, kDown, tpa_Next},
                           {176, none, kDown, tpa_Next},
                           {40, none, kDown, tpa_Next},
                           {36, none, kDown, tpa_GoToSlide, 0},
                           {35, none, kDown, tpa_GoToSlide, 12},
                           {112, none, kDown, tpa_Help},
                           // Releases and key presses of mapped keys map to nothing.
                           {27, none, kUp, tpa_None},
                           {32, none, kPress, tpa_None},
                           {65, none, kDown, tpa_None},
                           // Codes above 255 map to nothing, also where their low byte is mapped.
                           {256 + 27, none, kDown, tpa_None},
                           {0xFFFF, none, kDown, tpa_None},
                       });
}

// End goes to the slide after the last one the show plays: a damaged count is taken into the same
// cap as the show's slide table, so the key lands where the show ends.
TEST(InputMapping, EndTakesTheShowsCappedSlideCount) {
  struct TCase {
    int32_t Count;
    int32_t Index;
  };
  const TShiftState none{};
  for (const TCase c : {TCase{-5, 0}, TCase{0, 0}, TCase{3, 3}, TCase{1000000000, MaxSlidesCount},
                        TCase{2147483647, MaxSlidesCount}}) {
    SCOPED_TRACE(c.Count);
    TRef<TInputMappingClass> map = New<TInputMappingClass>(Show({}, c.Count).Get());
    CheckKeys(map.Get(), {{35, none, kDown, tpa_GoToSlide, c.Index}});
  }
}

TEST(InputMapping, OptionsThatTakeKeysAway) {
  const TShiftState none{};
  TRef<TInputMappingClass> locked = New<TInputMappingClass>(Show({{u"opt_lockf1", u"1"}}).Get());
  CheckKeys(locked.Get(), {{112, none, kDown, tpa_None}, {27, none, kDown, tpa_Exit}});

  TRef<TInputMappingClass> noControl =
      New<TInputMappingClass>(Show({{u"opt_synchpermitcontrol", u"0"}}).Get());
  EXPECT_FALSE(noControl->SynchPermitControl);
  std::vector<TKeyCase> cases{{27, none, kDown, tpa_Exit}, {112, none, kDown, tpa_Help}};
  for (const uint16_t key : {32, 19, 179, 178, 37, 33, 166, 177, 38, 39, 34, 167, 176, 40, 36, 35})
    cases.push_back({key, none, kDown, tpa_None});
  cases.push_back({80, {ssCtrl}, kDown, tpa_None});
  CheckKeys(noControl.Get(), cases);
}

TEST(InputMapping, ScreenSaverExitsOnEveryKeyAndHeldButton) {
  TRef<TInputMappingClass> map = New<TInputMappingClass>(Show({{u"opt_ssaver", u"1"}}).Get());
  CheckKeys(map.Get(), {
                           {65, {}, kDown, tpa_Exit},
                           {65, {}, kUp, tpa_Exit},
                           {32, {ssShift}, kPress, tpa_Exit},
                           {1000, {}, kDown, tpa_Exit},
                       });
  TZylActionInfo info;
  map->ProcessMouse(info, TShiftState{ssLeft}, 10, 10, 1, mDown);
  EXPECT_EQ(info.Action, tpa_Exit);
  // Without a button or modifier the first event only records the position.
  map->ProcessMouse(info, TShiftState{}, 10, 10, 0, mMove);
  EXPECT_EQ(info.Action, tpa_None);
  map->ProcessMouse(info, TShiftState{}, 20, 10, 0, mMove);
  EXPECT_EQ(info.Action, tpa_Exit);
}

TEST(InputMapping, MouseButtonTexts) {
  struct TCase {
    std::u16string Left, Right, Dbl;
    TShiftState Shift;
    int32_t Button;
    TMouseAction Action;
    TZylAction Expected;
    int32_t Index;
  };
  const TCase cases[] = {
      {u"Next slide", u"", u"", {}, 1, mUp, tpa_Next, 0},
      {u"Next slide", u"", u"", {}, 1, mDown, tpa_None, 0},
      {u"next slide", u"", u"", {}, 1, mUp, tpa_None, 0},
      {u"Exit", u"", u"", {}, 1, mUp, tpa_Exit, 0},
      {u"Prev. slide", u"", u"", {}, 1, mUp, tpa_Prev, 0},
      {u"", u"Help", u"", {}, 4, mUp, tpa_Help, 0},
      {u"", u"Pause", u"", {}, 4, mUp, tpa_Pause, 0},
      {u"", u"Pause", u"", {}, 5, mUp, tpa_None, 0},
      {u"", u"", u"Go to first", {}, 1, mDblClick, tpa_GoToSlide, 0},
      {u"", u"", u"Go to first", {}, 4, mDblClick, tpa_None, 0},
      {u"Help", u"", u"", {}, 1, mMove, tpa_None, 0},
  };
  for (const TCase& c : cases) {
    TRef<TInputMappingClass> map = New<TInputMappingClass>(
        Show({{u"opt_leftmouse", c.Left}, {u"opt_rightmouse", c.Right}, {u"opt_dblclick", c.Dbl}}).Get());
    TZylActionInfo info = ActionInfo(tpa_Print, 9, u"x");
    map->ProcessMouse(info, c.Shift, 0, 0, c.Button, c.Action);
    EXPECT_EQ(info.Action, c.Expected) << int(c.Button) << " " << int(c.Action);
    EXPECT_EQ(info.Index, c.Index);
  }
}

TEST(InputMapping, ExitOnMove) {
  TRef<TInputMappingClass> map =
      New<TInputMappingClass>(Show({{u"opt_exitonmove", u"1"}, {u"opt_leftmouse", u"Next slide"}}).Get());
  ASSERT_TRUE(map->MoveDetector);
  TZylActionInfo info;
  // The first event records; the click itself is mapped as usual.
  map->ProcessMouse(info, {}, 100, 100, 1, mUp);
  EXPECT_EQ(info.Action, tpa_Next);
  map->ProcessMouse(info, {}, 103, 102, 0, mMove);
  EXPECT_EQ(info.Action, tpa_None);
  map->ProcessMouse(info, {}, 103, 103, 0, mMove);
  EXPECT_EQ(info.Action, tpa_Exit);

  TRef<TInputMappingClass> plain = New<TInputMappingClass>(Show({}).Get());
  EXPECT_FALSE(plain->MoveDetector);
}

TEST(MouseMoveDetection, MovesAboveFivePixels) {
  TTestTick tick(1000);
  TRef<TMouseMoveDetector> d = New<TMouseMoveDetector>();
  EXPECT_FALSE(d->MoveDetect(50, 50));
  EXPECT_EQ(d->MoveCount, 1);
  TestNow = 1100;
  EXPECT_FALSE(d->MoveDetect(53, 52));  // 5 pixels: nothing recorded
  EXPECT_EQ(d->MoveCount, 1);
  EXPECT_EQ(d->LastX, 50);
  EXPECT_TRUE(d->MoveDetect(47, 47));  // 6 pixels from (50, 50)
  EXPECT_EQ(d->MoveCount, 2);
  EXPECT_EQ(d->LastMoveTime, 1100u);
  EXPECT_EQ(d->LastX, 47);
  // Far-apart coordinates do not overflow the distance.
  EXPECT_TRUE(d->MoveDetect(INT32_MIN, INT32_MAX));
}

TEST(MouseMoveDetection, RestAfterReset) {
  TTestTick tick(5000);
  TRef<TMouseMoveDetector> d = New<TMouseMoveDetector>();
  d->RestInterval = 3000;
  d->Reset(true);
  EXPECT_TRUE(d->IsHidden());
  d->Reset(false);
  EXPECT_FALSE(d->IsHidden());  // the rest starts now
  TestNow = 8000;
  EXPECT_FALSE(d->IsHidden());  // exactly the interval
  TestNow = 8001;
  EXPECT_TRUE(d->IsHidden());
  // A move starts the rest again.
  d->MoveDetect(0, 0);
  d->MoveDetect(100, 0);
  EXPECT_FALSE(d->IsHidden());

  // Across the wrap of the tick.
  TestNow = 0xFFFFFF00u;
  d->Reset(false);
  EXPECT_FALSE(d->IsHidden());
  TestNow = 0x00000F00u;
  EXPECT_TRUE(d->IsHidden());
  TestNow = 1;
  d->Reset(true);
  EXPECT_TRUE(d->IsHidden());
}

}  // namespace
}  // namespace orv
