// The screen service over a desktop of the test's making.

#include "app/wpScreen.h"

#include <gtest/gtest.h>

#include "app/tests/FakeDisplay.h"
#include "imaging/qxDisplayScale.h"
#include "imaging/qxImage.h"
#include "imaging/qxPixelFormat.h"

namespace orv {
namespace {

using test::TFakeDisplayScope;

// One display of 1440 by 900 points and a window scale of 2 make the expected lengths the point
// values doubled, such as 1440 to 2880. Depth and refresh rate are not scaled.
TEST(Screen, ScaledMainDisplay) {
  TFakeDisplayScope scope;
  scope.Fake->Displays = {{7, {0, 0, 1440, 900}, {1440, 900}, 24, 59.94}};
  scope.Fake->HasWindow = true;
  scope.Fake->ScaleX = 2;
  scope.Fake->ScaleY = 2;
  TScreen* s = Screen();
  EXPECT_EQ(s->GetPPI(), (TSize{192, 192}));
  EXPECT_EQ(s->GetScreenSize(), (TSize{2880, 1800}));
  EXPECT_EQ(s->GetWorkArea(), (TRect{0, 0, 2880, 1800}));
  // The spare width is 2880 - 1001 = 1879, and half of it truncates to 939. The right edge is then
  // 939 + 1001 = 1940, so the odd pixel falls to the right margin and the window keeps its width.
  EXPECT_EQ(s->GetCenteredWindowPlacement(1001, 500), (TRect{939, 650, 1940, 1150}));
  EXPECT_EQ(s->GetScreenBPP(), 24);
  // The 59.94 Hz of the fake display is rounded to a whole number, not truncated to 59.
  EXPECT_EQ(s->GetVRate(), 60);
  EXPECT_DOUBLE_EQ(s->RetinaScale(), 2.0);
  // Fonts and icons below the window layer see the same scale.
  EXPECT_DOUBLE_EQ(GetFirstWindowScaleY(), 2.0);
  EXPECT_EQ(GetScreenPPI(), (TSize{192, 192}));
  ASSERT_EQ(s->GetMonitorsCount(), 1);
  EXPECT_EQ(s->GetMonitor(0)->GetBoundsRect(), (TRect{0, 0, 2880, 1800}));
  EXPECT_EQ(s->GetMonitor(0)->GetWorkAreaRect(), (TRect{0, 0, 2880, 1800})) << "no panel: the whole display";
  // A panel of 25 points along the top leaves the rest to the windows, in pixels like the bounds.
  scope.Fake->Displays[0].Usable = TDisplayRect{0, 25, 1440, 875};
  // No UpdateInfo comes between the change and this call: a monitor keeps just its id and asks the
  // provider for its rectangles anew. The top edge of 25 points becomes 50 pixels, and the bottom
  // is (25 + 875) * 2 = 1800.
  EXPECT_EQ(s->GetMonitor(0)->GetWorkAreaRect(), (TRect{0, 50, 2880, 1800}));
  EXPECT_EQ(s->GetMonitor(0)->GetBoundsRect(), (TRect{0, 0, 2880, 1800}));
  EXPECT_TRUE(s->GetMonitor(0)->GetPrimary());
  // An index past either end gives null instead of failing.
  EXPECT_EQ(s->GetMonitor(1), nullptr);
  EXPECT_EQ(s->GetMonitor(-1), nullptr);
}

TEST(Screen, WithoutAWindowEverythingStaysInPoints) {
  TFakeDisplayScope scope;
  scope.Fake->Displays = {{3, {0.5, 0, 1023.5, 767.5}, {1024, 768}, 30, 0}};
  TScreen* s = Screen();
  EXPECT_DOUBLE_EQ(s->RetinaScale(), 1.0);
  EXPECT_EQ(s->GetPPI(), (TSize{96, 96}));
  // The hook in wpScreen.cpp answers 0.0 when there is no window, yet the drawing side must still
  // see a scale of 1.
  EXPECT_DOUBLE_EQ(GetFirstWindowScaleY(), 1.0);
  // Halves go to even: 0.5 -> 0, 1024 -> 1024, 767.5 -> 768.
  EXPECT_EQ(s->GetMonitor(0)->GetBoundsRect(), (TRect{0, 0, 1024, 768}));
  EXPECT_EQ(s->GetVRate(), 0);
  EXPECT_EQ(s->GetScreenBPP(), 30);
}

// Two displays of 100 by 100 lie side by side and meet at x = 100, so a rectangle across that line
// overlaps both.
TEST(Screen, SuperiorMonitorAndDesktopRect) {
  TFakeDisplayScope scope;
  scope.Fake->Displays = {{1, {0, 0, 100, 100}, {100, 100}, 24, 60},
                          {2, {100, 0, 100, 100}, {100, 100}, 24, 60}};
  TScreen* s = Screen();
  struct Case {
    TRect R;
    int32_t Index;
  } cases[] = {
      {{90, 0, 130, 10}, 1},                               // 100 and 300 pixels of area
      {{90, 0, 110, 10}, 0},                               // equal areas: the first
      {{300, 300, 400, 400}, -1}, {{50, 50, 50, 60}, -1},  // empty
      {{150, 50, 160, 60}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s->FindSuperiorMonitorIndex(c.R), c.Index);
    // The index search answers -1 for an empty rectangle, while the pointer search falls back to
    // the first monitor.
    EXPECT_EQ(s->FindSuperiorMonitor(c.R), s->GetMonitor(c.Index < 0 ? 0 : c.Index));
  }
  EXPECT_EQ(s->GetDesktopWindowRect(), (TRect{0, 0, 200, 100}));
  EXPECT_FALSE(s->GetMonitor(1)->GetPrimary());

  scope.Fake->Displays.clear();
  // The list of monitors is a snapshot, so emptying the provider's displays shows up here after
  // UpdateInfo has run.
  s->UpdateInfo();
  EXPECT_EQ(s->GetMonitorsCount(), 0);
  // With no monitors left there is no first one to fall back to, hence null.
  EXPECT_EQ(s->FindSuperiorMonitor(TRect{0, 0, 10, 10}), nullptr);
  EXPECT_EQ(s->GetDesktopWindowRect(), (TRect{0, 0, 0, 0}));
}

TEST(Screen, MousePosition) {
  TFakeDisplayScope scope;
  scope.Fake->Displays = {{1, {0, 0, 800, 600}, {800, 600}, 24, 60}};
  scope.Fake->MouseX = 10.5;
  scope.Fake->MouseY = 20;
  EXPECT_EQ(Screen()->GetMousePos(), (TPoint{0, 0}));  // no native event and no current one
  scope.Fake->HasCurrentEvent = true;
  // At density 96 the point value passes unscaled, and 10.5 rounds to the even 10.
  EXPECT_EQ(Screen()->GetMousePos(), (TPoint{10, 20}));
  scope.Fake->HasRecordedMouse = true;
  scope.Fake->HasWindow = true;
  scope.Fake->ScaleX = scope.Fake->ScaleY = 2;
  // Scaling comes before rounding: 10.5 * 192 / 96 is exactly 21, whereas rounding first would
  // give 20.
  EXPECT_EQ(Screen()->GetMousePos(), (TPoint{21, 40}));
}

TEST(Screen, BlockPowerSaveStartsOneActivity) {
  TFakeDisplayScope scope;
  TScreen* s = Screen();
  s->SetBlockPowerSave(true);
  s->SetBlockPowerSave(true);
  // The second request finds the flag already set and returns, so a single token exists and a
  // single end must match it.
  EXPECT_EQ(scope.Fake->Begun, 1);
  EXPECT_EQ(scope.Fake->LastReason, "Preventing Sleep");
  EXPECT_EQ(scope.Fake->Ended, 0);
  s->SetBlockPowerSave(false);
  s->SetBlockPowerSave(false);
  EXPECT_EQ(scope.Fake->Ended, 1);
  EXPECT_FALSE(s->GetBlockPowerSave());
}

TEST(Screen, ScreenShotIsOneColourOfAtLeastTwoPixels) {
  TFakeDisplayScope scope;
  EXPECT_FALSE(GetScreenShot(TRect{0, 0, 10, 10}));  // no window
  scope.Fake->HasWindow = true;
  scope.Fake->ScaleX = scope.Fake->ScaleY = 2;
  // The rectangle is in pixels and has no width. Its height of 10 pixels is 5 points at scale 2,
  // and the width is raised to the minimum of 2.
  TRef<TImage> img = GetScreenShot(TRect{40, 60, 40, 70});
  ASSERT_TRUE(img);
  EXPECT_EQ(img->Params.FileName, u"CocoaScreenShot");
  TBitmap* b = img->GetOriginalBitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width, 2);
  EXPECT_EQ(b->Height, 5);
  EXPECT_EQ(b->PixelFormat, PF_BGR8);
  ASSERT_EQ(scope.Fake->Samples.size(), 1u);
  // The sample is taken in points, so the corner at pixel (40, 60) is asked for as (20, 30).
  EXPECT_DOUBLE_EQ(scope.Fake->Samples[0].X, 20);
  EXPECT_DOUBLE_EQ(scope.Fake->Samples[0].Y, 30);
  std::vector<TFColor> row(2);
  for (int32_t y = 0; y < b->Height; ++y) {
    b->GetPixels24(row, 0, 0, y, 2);
    for (const TFColor& c : row) EXPECT_EQ(FColorToInt(c), FColorToInt(FColor(10, 20, 30)));
  }
}

}  // namespace
}  // namespace orv
