// The styled scroll bar in real windows: thickness at two densities, the thumb's size and place,
// the parts under the pointer, arrow steps and their repeats on the window's pulses (the timers'
// test clock drives them), page repeats that stop under the thumb, drags clamped to the track,
// wheel events passing through and the arrows' dim and lit looks.

#include "toolkit/qxStyledScrollBar.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "toolkit/qxStdStyledControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Rgb;

// A control that takes wheel events.
class TWheelProbe : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  // Puts itself forward as the wheel's target before the base class handles the event, and does so
  // for no other action. The Wheel helper can then return the probe, provided that whatever lies
  // above it lets the event through.
  void DoMouse(qxDrawFrameUtils::TMouseData* m) override {
    if (m->Action == mWheel) m->Wheel.CheckTarget(this);
    TFrameControl::DoMouse(m);
  }
};

// Positions are fractions from 0 to 1. Pointer helpers and pictures use window coordinates, while
// HitTest, GetPartRect and the thumb's bounds are relative to the bar, which mostly starts at (10,
// 10).
class StyledScrollBarTest : public test::TControlWindowTest {
 protected:
  // The bounds are a request: the bar keeps the length but sets its own thickness.
  TStyledScrollBar* Horizontal(const TRect& bounds) {
    TRef<TFrameScrollBar> bar = AllocFrameHScrollBar(Root()->AddFrame(), u"h");
    bar->SetBoundsRect(bounds);
    return static_cast<TStyledScrollBar*>(bar.Get());
  }
  // Compares three channels within 2 of each other and ignores alpha. The right and bottom edges
  // are not searched.
  static bool HasColour(TSysBitmap* frame, const TRect& r, const TFColorA& c) {
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) {
        const TFColorA p = test::PixelAt(frame, x, y);
        if (std::abs(p.R - c.R) <= 2 && std::abs(p.G - c.G) <= 2 && std::abs(p.B - c.B) <= 2) return true;
      }
    return false;
  }
};

TEST_F(StyledScrollBarTest, TheBarIsAsThickAsTheSheetSaysAtTheDensity) {
  for (const double scale : {1.0, 1.5}) {
    Open(300, 200, true, scale);
    TStyledScrollBar* h = Horizontal(TRect{0, 0, 200, 50});
    // 16 x 1.5 = 24. The 50 asked for here and the 40 asked for by the vertical bar are both
    // overruled.
    EXPECT_EQ(h->GetHeight(), scale == 1.0 ? 16 : 24);
    EXPECT_EQ(h->GetWidth(), 200) << "the length stays as asked";
    TRef<TFrameScrollBar> v = AllocFrameVScrollBar(Root()->AddFrame(), u"v");
    v->SetBoundsRect(TRect{250, 0, 290, 180});
    EXPECT_EQ(v->GetWidth(), scale == 1.0 ? 16 : 24);
    EXPECT_EQ(v->GetHeight(), 180);
    FWindow = nullptr;
  }
}

TEST_F(StyledScrollBarTest, TheThumbShowsThePageAndThePosition) {
  Open(300, 100, false);
  TStyledScrollBar* bar = Horizontal(TRect{10, 10, 226, 26});
  bar->SetParams(0.5f, 0.25f, false);
  // The bar is 216 long, and two arrows of 16 leave a track of 184. A page of 0.25 makes the thumb
  // 46 long and leaves 138 to travel; half of that is 69, so the thumb runs from 16 + 69 = 85 to
  // 131.
  EXPECT_EQ(bar->Thumb->GetBounds(), (TRect{85, 0, 131, 16}));
  bar->SetParams(0.5f, 0, false);
  EXPECT_EQ(bar->Thumb->GetWidth(), 16) << "never shorter than the bar is thick";
  bar->SetParams(0.5f, 0.25f, false);
  struct TPart {
    int32_t X, Part;
  };
  // 1 and 2 are the arrows, 3 and 4 the page areas before and after the thumb. Over the thumb the
  // bar answers 0, as it does beyond its end at 216.
  const TPart parts[] = {{5, 1}, {210, 2}, {40, 3}, {90, 0}, {120, 0}, {150, 4}, {300, 0}};
  for (const TPart& p : parts) EXPECT_EQ(bar->HitTest(p.X, 8), p.Part) << p.X;
  // The page areas reach 8 under their neighbours: from 16 - 8 to 85 + 8 here, and from 131 - 8 to
  // 200 + 8 for part 4. HitTest, by contrast, already gives 0 at 90.
  EXPECT_EQ(bar->GetPartRect(3), (TRect{8, 0, 93, 16}));
  EXPECT_EQ(bar->GetPartRect(4), (TRect{123, 0, 208, 16}));
  EXPECT_EQ(bar->GetPartRect(5), bar->Thumb->GetBounds());
  // The bar's own rectangle grown by 32 at each end and by 128 on each side.
  EXPECT_EQ(bar->GetPartRect(6), (TRect{-32, -128, 248, 144}));
  EXPECT_EQ(bar->GetPartRect(7), (TRect{0, 0, 0, 0}));
  // A vertical bar the same way down.
  TRef<TFrameScrollBar> v = AllocFrameVScrollBar(Root()->AddFrame(), u"v");
  auto* vb = static_cast<TStyledScrollBar*>(v.Get());
  vb->SetBoundsRect(TRect{260, 0, 276, 100});
  vb->SetParams(1, 0.5f, false);
  // A length of 100 leaves a track of 68. The thumb takes half, 34, and at position 1 it starts at
  // 16 + 34 = 50.
  EXPECT_EQ(vb->Thumb->GetBounds(), (TRect{0, 50, 16, 84}));
  EXPECT_EQ(vb->HitTest(8, 95), 2);
  EXPECT_EQ(vb->HitTest(8, 30), 3);
}

TEST_F(StyledScrollBarTest, AHeldArrowRepeatsOnThePulsesUntilTheEnd) {
  Open(300, 100, true);
  TStyledScrollBar* bar = Horizontal(TRect{10, 10, 226, 26});
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(bar, {1});
  // One click, one small step.
  PulseAt(1000);
  Click(220, 18);
  EXPECT_FLOAT_EQ(bar->Pos, 0.01f);
  EXPECT_EQ(log->Count(1), 1);
  EXPECT_EQ(bar->PressedPart, 0);

  bar->SetParams(0, 0.2f, false);
  bar->SetSmallChange(0.25f);
  // Sets the clock without sending a pulse, so that the press is timed at 2000 and the waits below
  // count from there.
  test::TTestClockScope::Now = 2000;
  Press(220, 18);
  EXPECT_FLOAT_EQ(bar->Pos, 0.25f) << "the first step comes with the press";
  EXPECT_EQ(bar->PressedPart, 2);
  struct TPulse {
    uint32_t At;
    float Pos;
  };
  // The first repeat only after more than 450 ms, then at the first pulse more than 50 ms on.
  const TPulse pulses[] = {{2100, 0.25f}, {2449, 0.25f}, {2450, 0.25f}, {2451, 0.5f}, {2480, 0.5f},
                           {2501, 0.5f},  {2502, 0.75f}, {2600, 1.0f},  {2700, 1.0f}};
  for (const TPulse& p : pulses) {
    PulseAt(p.At);
    EXPECT_FLOAT_EQ(bar->Pos, p.Pos) << p.At;
  }
  EXPECT_EQ(bar->PressedPart, 2) << "held until the release";
  Release(220, 18);
  EXPECT_EQ(bar->PressedPart, 0);
  // The release also ends the bar's part in the window's pulses.
  EXPECT_EQ(bar->AnimateCount, 0);
  // Leaving the arrow pauses the repeat; coming back goes on.
  bar->SetParams(0, 0.2f, false);
  test::TTestClockScope::Now = 3000;
  Press(220, 18);
  Drag(150, 18);
  // Off the arrow no part counts as pressed, so the pulse at 3600 does not step, although it is
  // 600 ms after the press.
  EXPECT_EQ(bar->PressedPart, 0);
  PulseAt(3600);
  EXPECT_FLOAT_EQ(bar->Pos, 0.25f);
  Drag(220, 18);
  EXPECT_FLOAT_EQ(bar->Pos, 0.75f)
      << "a step as it comes back, and the repeat long due at the pulse after it";
  Release(220, 18);
}

TEST_F(StyledScrollBarTest, HoldingThePageAreaPagesUntilTheThumbIsUnderThePointer) {
  Open(300, 100, false);
  TStyledScrollBar* bar = Horizontal(TRect{10, 10, 226, 26});
  bar->SetParams(0, 0.25f, false);
  test::TTestClockScope::Now = 5000;
  Press(190, 18);  // x 180 in the bar
  EXPECT_FLOAT_EQ(bar->Pos, 0.1f);
  // The first pulse comes 451 ms after the press and the others 51 ms apart, so each is late
  // enough for one step. There are far more pulses than the eight steps needed, so it is the thumb
  // that has to stop the paging.
  for (uint32_t t = 5451; t < 7000; t += 51) PulseAt(t);
  EXPECT_NEAR(bar->Pos, 0.9f, 1e-5);
  EXPECT_EQ(bar->PressedPart, 0) << "stopped with the button still down";
  // At 0.8 the thumb ends near 172, short of the pointer at 180. At 0.9 it covers about 140 to
  // 186, so the paging stops there.
  EXPECT_TRUE(PtInRect(bar->Thumb->GetBounds(), TPoint{180, 8}));
  PulseAt(7100);
  EXPECT_NEAR(bar->Pos, 0.9f, 1e-5);
  Release(190, 18);
  // The page area before the thumb pages back.
  Press(60, 18);
  EXPECT_NEAR(bar->Pos, 0.8f, 1e-5);
  Release(60, 18);
}

TEST_F(StyledScrollBarTest, TheThumbIsDraggedWithinTheTrack) {
  Open(300, 100, true);
  TStyledScrollBar* bar = Horizontal(TRect{10, 10, 226, 26});
  bar->SetParams(0.5f, 0.25f, false);
  // The bar's origin of 10, the thumb's start of 85 and 20 into the thumb.
  const TPoint grab{10 + 85 + 20, 18};
  Hover(grab.X, grab.Y);
  Press(grab.X, grab.Y);
  Drag(grab.X + 30, grab.Y + 20);
  // 85 + 30 = 115; the 20 downwards has no effect on a horizontal bar. The position is the way
  // from the track's start at 16 divided by the 138 of travel.
  EXPECT_EQ(bar->Thumb->GetOrigin(), (TPoint{115, 0}));
  EXPECT_NEAR(bar->Pos, (115 - 16) / 138.0, 1e-5);
  Drag(grab.X + 500, grab.Y);
  // The track ends at 200 and the thumb is 46 long, so its start can go no further than 154.
  EXPECT_EQ(bar->Thumb->GetOrigin(), (TPoint{154, 0})) << "held at the track's end";
  EXPECT_FLOAT_EQ(bar->Pos, 1.0f);
  Drag(grab.X - 500, grab.Y);
  EXPECT_EQ(bar->Thumb->GetOrigin(), (TPoint{16, 0}));
  EXPECT_FLOAT_EQ(bar->Pos, 0.0f);
  Release(grab.X - 500, grab.Y);
  EXPECT_EQ(bar->Thumb->GetOrigin(), (TPoint{16, 0}));

  // A bar shorter than its two arrows has no track: the position stays 0.
  TStyledScrollBar* tiny = Horizontal(TRect{10, 50, 40, 66});
  Hover(30, 58);
  Press(30, 58);
  Drag(60, 58);
  EXPECT_FLOAT_EQ(tiny->Pos, 0.0f);
  Release(60, 58);
}

TEST_F(StyledScrollBarTest, WheelEventsReachTheControlUnderTheBar) {
  Open(300, 100, true);
  // Created before the bar and as large as the window, so it lies beneath both the bar and its
  // thumb.
  TRef<TWheelProbe> probe = New<TWheelProbe>(Root()->AddFrame());
  probe->SetBoundsRect(TRect{0, 0, 300, 100});
  TStyledScrollBar* bar = Horizontal(TRect{10, 10, 226, 26});
  bar->SetParams(0.5f, 0.25f, false);
  EXPECT_FALSE(bar->Thumb->fAcceptWheel);
  EXPECT_EQ(Wheel(20, 18), probe.Get()) << "over the arrow";
  EXPECT_EQ(Wheel(10 + 100, 18), probe.Get()) << "over the thumb";
  // The global default is still 1 after the bar and its thumb were made, so controls created later
  // accept the wheel as before.
  EXPECT_EQ(DEFACCEPTWHEEL, 1);
}

TEST_F(StyledScrollBarTest, ArrowsStayDimUntilThePointerIsOverOne) {
  for (const bool dark : {false, true}) {
    Open(240, 40, dark);
    TStylesStore* store = Styles()->Store;
    TStyledScrollBar* bar = Horizontal(TRect{10, 10, 226, 26});
    bar->SetParams(0.3f, 0.25f, false);
    // The bar's two ends in window coordinates, each 16 square.
    const TRect first{10, 10, 26, 26}, second{210, 10, 226, 26};
    TRef<TSysBitmap> frame = PaintAndKeep(dark ? "scrollbar_dim_dark.png" : "scrollbar_dim_light.png");
    ASSERT_NE(frame, nullptr);
    for (const TRect& r : {first, second}) {
      EXPECT_TRUE(HasColour(frame.Get(), r, store->GetRangeColor(0.5f)));
      EXPECT_FALSE(HasColour(frame.Get(), r, store->GetRangeColor(1)));
    }
    Hover(15, 18);
    EXPECT_TRUE(bar->Hot);
    frame = PaintAndKeep(dark ? "scrollbar_lit_dark.png" : "scrollbar_lit_light.png");
    // The pointer is over the first arrow only, yet both have to light up.
    for (const TRect& r : {first, second}) EXPECT_TRUE(HasColour(frame.Get(), r, store->GetRangeColor(1)));
    EXPECT_TRUE(test::MatchesReference(frame.Get(),
                                       dark ? "scrollbar_lit_dark.png" : "scrollbar_lit_light.png",
                                       test::TPictureCompare{2, 0, true}));
    // Below the bar, which ends at 26.
    Hover(100, 35);
    EXPECT_FALSE(bar->Hot);
    // Disabled, the arrows stay dim under the pointer and nothing is held.
    bar->SetEnabled(false);
    Hover(15, 18);
    Click(15, 18);
    // The click was on the first arrow, which would have stepped the position back from 0.3 had
    // the bar been enabled.
    EXPECT_FLOAT_EQ(bar->Pos, 0.3f);
    frame = Paint();
    EXPECT_FALSE(HasColour(frame.Get(), first, store->GetRangeColor(1)));
    FWindow = nullptr;
  }
}

}  // namespace
}  // namespace orv
