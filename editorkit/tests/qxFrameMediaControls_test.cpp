// The media controls in real windows and on a bitmap surface: button faces from their strips (both
// kinds, scaled), pressed and disabled faces pixel by pixel, clicks; the tracker's thumb per scale,
// positions, presses and drags; the track bar's keys, snapping and ticks.

#include "editorkit/qxFrameMediaControls.h"

#include <cmath>

#include <gtest/gtest.h>

#include "imaging/qxImage.h"
#include "resources/qxFrameMediaControlsRes.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

// Each test opens a test window at a chosen scale, puts one control under its root frame, and
// checks it through getters, logged events and painted pixels. Input goes in as window points, so
// a control's own origin has to be added to any position inside it. Expected button pictures are
// rebuilt from the strip resource and compared with DoPaint on a bitmap surface; the tracker and
// the bar are sampled in a whole painted window. The tracker's arithmetic rests on its travel,
// which is its width less its thumb's width, and the track bar's steps and ticks build on the same
// rule.
constexpr uint16_t vkLeft = 37, vkRight = 39;

class MediaControlsTest : public test::TControlWindowTest {
 protected:
  void TearDown() override {
    // The controls are released before the base class tears down the window they were added to.
    Button = nullptr;
    FTracker = nullptr;
    FBar = nullptr;
    TControlWindowTest::TearDown();
  }
  TRef<TFrameMediaButton> Button;
  TRef<TFrameMediaTracker> FTracker;
  TRef<TFrameTrackBar> FBar;
};

TEST_F(MediaControlsTest, ButtonCellsFromBothStripsAndScales) {
  struct Case {
    double scale;
    int32_t kind;
    int32_t w, h, icons;
  };
  // Sizes are the unscaled cell times the scale, halves going to the even number: 19 * 1.5 = 28.5
  // gives 28, 17 * 1.5 = 25.5 gives 26, and 22 * 1.25 = 27.5 gives 28.
  const Case cases[] = {
      {1.0, 0, 19, 17, 4}, {1.0, 1, 22, 20, 12}, {1.5, 0, 28, 26, 4}, {1.25, 1, 28, 25, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Open(200, 100, false, c.scale);
    if (IsSkipped()) return;
    Button = AllocFrameMediaButton(Root()->AddFrame(), c.kind);
    EXPECT_EQ(Button->GetWidth(), c.w);
    EXPECT_EQ(Button->GetHeight(), c.h);
    EXPECT_EQ(Button->GetBtnCount(), c.icons);
    // Asked for another size, the button keeps its cell's.
    Button->SetSize(50, 50);
    EXPECT_EQ(Button->GetWidth(), c.w);
    Button = nullptr;
  }
}

// What the surface shows: Over composited on Under.
TFColorA Over(TFColorA under, const TFColorA& over) {
  // The bottom colour is a by-value copy, so it can be blended in place and returned. Nested calls
  // therefore stack layers from the inside out: face first, icon last.
  DrawFColorAToFColorA(under, over);
  return under;
}

TEST_F(MediaControlsTest, FacesNormalPressedAndDisabled) {
  Open(200, 100, false);
  if (IsSkipped()) return;
  Button = AllocFrameMediaButton(Root()->AddFrame(), 0);
  Button->SetBtnIndex(1);  // play: cell 3
  TRef<TImage> strip = LoadImageFromStrRes(MEDIABUTTONS_BMP, u".bmp");
  ASSERT_NE(strip, nullptr);
  TBitmap* s = strip->GetOriginalBitmap();
  // Cells are 19 pixels wide and lie side by side, so cell 3 starts at strip column 57.
  // Coordinates outside the cell read as transparent; without that, an icon moved right by one
  // would pick up a column of its left neighbour.
  auto cell = [&](int32_t c, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= 19 || y >= 17) return CLA_TRANSPARENT;
    return test::PixelAt(s, c * 19 + x, y);
  };
  // Every state gets a fresh surface, so no pixels carry over. It is two pixels wider and higher
  // than the 19 by 17 button, which makes paint outside the button show up in the comparison.
  auto paint = [&] {
    test::TBitmapSurface surface(21, 19);
    Button->DoPaint(&surface);
    return surface.Bitmap;
  };
  TRef<TDirectBitmap> normal = paint();
  EXPECT_TRUE(test::MatchesFormula(
      normal.Get(),
      [&](int32_t x, int32_t y) { return Over(Over(CLA_TRANSPARENT, cell(0, x, y)), cell(3, x, y)); },
      "media_normal", test::TPictureCompare{1, 0, false}));

  Button->SetEnabled(false);
  TRef<TDirectBitmap> disabled = paint();
  EXPECT_TRUE(test::MatchesFormula(
      disabled.Get(),
      [&](int32_t x, int32_t y) {
        TFColorA icon = cell(3, x, y);
        // Only the icon is faded, the face keeps its full alpha. The division drops the remainder:
        // 255 becomes 127.
        icon.A = uint8_t(icon.A / 2);
        return Over(Over(CLA_TRANSPARENT, cell(0, x, y)), icon);
      },
      "media_disabled", test::TPictureCompare{1, 0, false}));
  Button->SetEnabled(true);

  // Pressed: the pressed face, the icon one pixel right and down, within the button.
  Button->Pressed = true;
  TRef<TDirectBitmap> pressed = paint();
  EXPECT_TRUE(test::MatchesFormula(
      pressed.Get(),
      [&](int32_t x, int32_t y) {
        // Needed because the icon is read one pixel back: at x 19 it would read column 18, a valid
        // icon column, and the expected picture would reach beyond the button.
        if (x >= 19 || y >= 17) return CLA_TRANSPARENT;
        return Over(Over(CLA_TRANSPARENT, cell(1, x, y)), cell(3, x - 1, y - 1));
      },
      "media_pressed", test::TPictureCompare{1, 0, false}));
  Button->Pressed = false;

  // Flat: no face until the pointer is over it.
  Button->SetFlat(true);
  TRef<TDirectBitmap> flat = paint();
  EXPECT_TRUE(test::MatchesFormula(
      flat.Get(), [&](int32_t x, int32_t y) { return Over(CLA_TRANSPARENT, cell(3, x, y)); }, "media_flat",
      test::TPictureCompare{1, 0, false}));
}

TEST_F(MediaControlsTest, ButtonClicksOnlyWhenReleasedOnIt) {
  Open(200, 100, false);
  if (IsSkipped()) return;
  Button = AllocFrameMediaButton(Root()->AddFrame(), 0);
  // The button now covers x 20 to 38 and y 20 to 36 of the window, so 25,25 and 26,26 are on it
  // and 150,80 is not.
  Button->SetOrigin(20, 20);
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(Button.Get(), {13});
  Hover(25, 25);
  Press(25, 25);
  EXPECT_TRUE(Button->Pressed);
  // Leaving the button only lifts it; the press itself goes on, so coming back pushes it down
  // again and the release there counts as one click.
  Drag(150, 80);
  EXPECT_FALSE(Button->Pressed);
  Drag(26, 26);
  EXPECT_TRUE(Button->Pressed);
  Release(26, 26);
  EXPECT_FALSE(Button->Pressed);
  EXPECT_EQ(log->Count(13), 1);
  Press(25, 25);
  // Released outside, so the count stays at the one click from before.
  Release(150, 80);
  EXPECT_EQ(log->Count(13), 1);
  PaintAndKeep("media_button.png");
}

TEST_F(MediaControlsTest, TrackerThumbPerScale) {
  struct Case {
    double scale;
    float xs, ys;
    int32_t w, h;
  };
  // The height follows the scale (16 * 1.2 = 19.2 gives 19), but the width grows more slowly: 18,
  // not 20, at scale 2.0. The factor xs widens the thumb alone, 10 to 20, and leaves the height at
  // 16.
  const Case cases[] = {{1.0, 1, 1, 10, 16}, {1.2, 1, 1, 12, 19}, {1.25, 1, 1, 12, 20},
                        {1.5, 1, 1, 14, 24}, {1.0, 2, 1, 20, 16}, {2.0, 1, 1, 18, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Open(200, 100, false, c.scale);
    if (IsSkipped()) return;
    FTracker = AllocFrameMediaTracker(Root()->AddFrame(), c.xs, c.ys);
    ASSERT_NE(FTracker->Image, nullptr);
    EXPECT_EQ(FTracker->ThumbWidth(), c.w);
    EXPECT_EQ(FTracker->ThumbHeight(), c.h);
    EXPECT_EQ(FTracker->GetRequiredWidth(), c.w);
    FTracker = nullptr;
  }
}

TEST_F(MediaControlsTest, TrackerPositions) {
  Open(200, 100, false);
  if (IsSkipped()) return;
  FTracker = AllocFrameMediaTracker(Root()->AddFrame(), 1, 1);
  // The tracker is 100 wide with a thumb of 10, which leaves a travel of 90. Position 0.5 thus
  // puts the thumb's left edge at 45 and its centre at 50, the point X2Pos and Pos2X work with.
  FTracker->SetBoundsRect(TRect{10, 10, 110, 30});
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(FTracker.Get(), {1});
  EXPECT_TRUE(FTracker->SetPos(0.5f, false));
  // Setting the same position again returns false and, without Notify, raises nothing, so the
  // count below is still 1.
  EXPECT_FALSE(FTracker->SetPos(0.5f, false));
  EXPECT_EQ(log->Count(1), 1);
  EXPECT_EQ(FTracker->GetOffs(), 45);
  EXPECT_TRUE(FTracker->SetPos(1.7f, false));
  EXPECT_EQ(FTracker->Pos, 1.0f);
  EXPECT_TRUE(FTracker->SetPos(-3, false));
  EXPECT_EQ(FTracker->Pos, 0.0f);
  // With Notify the change is raised once, moved or not.
  log->Clear();
  EXPECT_FALSE(FTracker->SetPos(0, true));
  EXPECT_EQ(log->Count(1), 1);
  EXPECT_FALSE(FTracker->Tracking);
  EXPECT_FLOAT_EQ(FTracker->X2Pos(50), 0.5f);
  EXPECT_FLOAT_EQ(FTracker->Pos2X(0.5f), 50);
  // A negative step count is taken as 0, which means whole pixels.
  FTracker->SetSubPixelSteps(-4);
  EXPECT_EQ(FTracker->SubPixelSteps, 0);
  FTracker->SetSubPixelSteps(4);
  FTracker->SetPosProp(0.5f);
  // Offsets now count quarter pixels: 45 * 4 = 180.
  EXPECT_EQ(FTracker->GetOffs(), 180);
  // Offset 181 is 45.25 pixels, so the 10 wide thumb touches columns 45 to 55 and the rectangle is
  // 11 wide.
  EXPECT_TRUE(IsEqualRects(FTracker->GetInvImageRect(181), (TRect{45, 0, 56, 16})));

  // A press at x 50 (the tracker's) gives 0.5; a press that does not move still reports.
  FTracker->SetSubPixelSteps(0);
  FTracker->SetPosProp(0);
  log->Clear();
  Hover(60, 18);
  Press(60, 18);
  EXPECT_FLOAT_EQ(FTracker->Pos, 0.5f);
  EXPECT_TRUE(FTracker->Tracking);
  // Window x 105 is 95 in the tracker, and (95 - 5) / 90 is exactly the end of the range.
  Drag(105, 18);
  EXPECT_FLOAT_EQ(FTracker->Pos, 1.0f);
  Release(105, 18);
  EXPECT_FALSE(FTracker->Tracking);
  EXPECT_EQ(log->Count(1), 3);  // press, drag, unmoved release
  FTracker->SetPosProp(0.25f);
  TRef<TSysBitmap> frame = PaintAndKeep("media_tracker.png");
  ASSERT_NE(frame, nullptr);
  // The thumb in the selection colour stands at 10 + 22; the track runs across.
  const TFColorA thumb = test::PixelAt(frame.Get(), 10 + 22 + 5, 18);
  EXPECT_NE(thumb.Color(), (TFColor{255, 0, 255}));
  const TFColorA track = test::PixelAt(frame.Get(), 10 + 80, 20);
  EXPECT_NE(track.Color(), (TFColor{255, 0, 255}));
  // One row below the tracker's top, beside the track, the background shows through. This is the
  // colour the two samples above must differ from.
  EXPECT_EQ(test::PixelAt(frame.Get(), 10 + 80, 11).Color(), (TFColor{255, 0, 255}));

  // Disabling ends a drag with a change.
  Press(60, 18);
  // Cleared after the press, so the one event counted below comes from disabling alone.
  log->Clear();
  FTracker->SetEnabled(false);
  EXPECT_FALSE(FTracker->Tracking);
  EXPECT_EQ(log->Count(1), 1);
  Release(60, 18);
}

TEST_F(MediaControlsTest, TrackBarStepsSnapsAndTicks) {
  Open(200, 100, false);
  if (IsSkipped()) return;
  FBar = AllocFrameTrackBar(Root()->AddFrame(), u"bar");
  FBar->SetOrigin(10, 10);
  FBar->SetSize(124, 10);
  ASSERT_NE(FBar->Tracker, nullptr);
  // The height of 10 asked for is not kept; the bar sets its own, 19 for the tracker and 8 below
  // it for the ticks.
  EXPECT_EQ(FBar->GetHeight(), 19 + 8);
  // The tracker is inset by 2 on each side, 124 - 4, hence the 10 + 2 in the window positions
  // further down.
  EXPECT_EQ(FBar->Tracker->GetWidth(), 120);
  EXPECT_EQ(FBar->Count, 5);
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(FBar.Get(), {1});
  FBar->SetFocus();
  EXPECT_EQ(FBar->Tracker->Image, FBar->HotImage);
  // Five stops make four steps, so one key press moves by 1 / 4.
  EXPECT_TRUE(Key(vkRight, kDown));
  EXPECT_FLOAT_EQ(FBar->Tracker->Pos, 0.25f);
  EXPECT_TRUE(Key(vkRight, kDown));
  EXPECT_FLOAT_EQ(FBar->Tracker->Pos, 0.5f);
  EXPECT_EQ(FBar->Index, 2);
  EXPECT_EQ(log->Count(1), 2);
  EXPECT_TRUE(Key(vkLeft, kDown));
  EXPECT_EQ(FBar->Index, 1);

  // A drag to 0.6 snaps to 0.5.
  const int32_t x = 10 + 2 + int32_t(FBar->Tracker->Pos2X(0.6f));
  Hover(10 + 2 + int32_t(FBar->Tracker->Pos2X(0.25f)), 20);
  Press(10 + 2 + int32_t(FBar->Tracker->Pos2X(0.25f)), 20);
  Drag(x, 20);
  Release(x, 20);
  EXPECT_EQ(FBar->Index, 2);
  EXPECT_FLOAT_EQ(FBar->Tracker->Pos, 0.5f);

  // Fewer than two stops are not accepted, so 1 becomes 2. Index 2 no longer exists then and falls
  // to the last one, 1, at the far end.
  FBar->SetCount(1);
  EXPECT_EQ(FBar->Count, 2);
  EXPECT_EQ(FBar->Index, 1);
  EXPECT_FLOAT_EQ(FBar->Tracker->Pos, 1.0f);
  FBar->SetCount(5);

  TRef<TSysBitmap> frame = PaintAndKeep("track_bar.png");
  ASSERT_NE(frame, nullptr);
  // Ticks at the thumb's centre for every step, below the tracker.
  const TFColor shadow = Styles()->Shadow3D.Color();
  for (int32_t i = 0; i < 5; ++i) {
    // The thumb is 11 wide here, so its travel is 120 - 11 = 109 and its centre lies 5 in. For i =
    // 2, 54.5 rounds to 54 and the tick is expected at x 71.
    const int32_t tx = 10 + 2 + 5 + int32_t(std::nearbyint(109.0 * i / 4));  // halves to even
    EXPECT_EQ(test::PixelAt(frame.Get(), tx, 10 + 19 + 3).Color(), shadow) << i;
  }
}

}  // namespace
}  // namespace orv
