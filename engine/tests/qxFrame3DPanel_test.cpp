// The 3D panel on a real window (SDL's offscreen driver, OpenGL on llvmpipe, frames read back) and
// the play animator's loop, driven by a time function of the test's own on an application whose
// message pumping the test counts.

#include "engine/qxFrame3DPanel.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/AppTestSupport.h"
#include "app/tests/FakeDisplay.h"
#include "foundation/qxGuards.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"
#include "toolkit/qxDrawFormServices.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv {
namespace {

// The colour's members stand in the order blue, green, red, alpha, so the arguments go in
// reversed: Rgb(255, 0, 0) becomes {0, 0, 255, 255}. Alpha is full, and the exact pixel
// comparisons below include it.
TFColorA Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return TFColorA{b, g, r, 255};
}

// ---------------------------------------------------------------------------------------------
// The animator

// An application that counts its message pumps and can run something on each.
class TCountingApp : public test::TTestApp {
 public:
  // The hook runs after the count and before the base class delivers anything, so it already sees
  // its own pump counted.
  void ProcessMessages() override {
    ++Pumps;
    if (OnPump) OnPump();
    test::TTestApp::ProcessMessages();
  }
  int Pumps = 0;
  std::function<void()> OnPump;
};

// Window services that keep nothing but what the animator asks of them.
class TBareServices : public TFormServices {
 public:
  TBareServices() : TFormServices(ffs_Standard) {}
  std::u16string GetCaption() override { return {}; }
  void SetCaption(const std::u16string&) override {}
  bool GetFormFlag(TFrameFormFlag) override { return false; }
  void SetFormFlag(TFrameFormFlag, bool) override {}
  TRect GetBoundsRect() override { return NULLRECT; }
  void SetBoundsRect(const TRect&) override {}
  bool GetActive() override { return false; }
  bool ShowModalInt(TFormServices*) override { return false; }
  void Update() override {}
  bool ShowPopup(TFormServices*) override { return false; }
  void CloseForm(bool) override {}
  TRect GetNormalPos() override { return NULLRECT; }
  bool IsKeyPressed(uint16_t) override { return false; }
};

// The clock is a plain function without a data argument, so its reading has to be a global. It is
// in milliseconds, as the fake waits add theirs to it, and SetUp puts it back to 1000 so that no
// test starts from another's time.
double TestNow = 1000;
double TestClock() {
  return TestNow;
}

// Each test gets its own application, services and animator on a fake 60 Hz display. A test sets
// FOnTurn, unpauses the animator and calls Deliver; the loop then runs inside that one call until
// a turn ends it. The turns therefore have to pause the animator, take its services away or
// terminate the application, or Deliver does not come back.
class PlayAnimator : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display has to be in place before the animator is created, since the interval comes from
    // its rate: 60 Hz gives the 15 ms the tests assert first.
    FDisplay.Fake->Displays = {{1, {0, 0, 800, 600}, {800, 600}, 24, 60}};
    FreeScreen();
    // The application that other tests share is set aside while this fixture's own one is in use;
    // TearDown puts it back.
    FShared = std::exchange(App, nullptr);
    FApplication = New<TCountingApp>();
    FServices = New<TBareServices>();
    TestNow = 1000;
    Animator = New<TPlayAnimator>(FServices.Get(), &TestClock);
    Animator->OnTime = TAnimatorTimeProc::FromProc(
        [](void* data, double time, bool paused) {
          auto* self = static_cast<PlayAnimator*>(data);
          // The time is recorded before the hook runs, so the hook's turn number starts at 1, and
          // clearing Times starts the numbering again.
          self->Times.push_back(time);
          EXPECT_FALSE(paused);
          if (self->FOnTurn) self->FOnTurn(int(self->Times.size()));
          // Read after the hook, so a turn can decide in FOnTurn what it answers itself.
          return self->FPainted;
        },
        this);
  }
  void TearDown() override {
    // An animator disposed while running reports an assertion, so it is paused before its
    // reference is dropped. It is null already in the test that disposes it.
    if (Animator) Animator->SetPaused(true);
    Animator = nullptr;
    FServices = nullptr;
    FApplication = nullptr;
    App = FShared;
  }
  // Delivers what was posted, the start event with it.
  void Deliver() {
    test::TWatchdog dog(30, "the animator's loop");
    // The qualified call goes past TCountingApp's override, so this outer pump is not counted and
    // Pumps holds just those made by the animator's loop.
    FApplication->test::TTestApp::ProcessMessages();
  }

  test::TFakeDisplayScope FDisplay;
  // Only kept to be put back; the fixture takes no reference to it.
  TApplication* FShared = nullptr;
  TRef<TCountingApp> FApplication;
  TRef<TBareServices> FServices;
  TRef<TPlayAnimator> Animator;
  std::vector<double> Times;
  std::function<void(int)> FOnTurn;
  bool FPainted = true;  // what each turn answers
};

// The waits of the animator under test, each of which moves the test's clock on.
std::vector<uint32_t> Waits;
// Moving the clock by the length of the wait lets the loop see the time pass without the test
// really sleeping.
void TestWait(uint32_t ms) {
  Waits.push_back(ms);
  TestNow += ms;
}

TEST(PlayAnimatorPace, IntervalFollowsTheDisplayRate) {
  struct TCase {
    double Rate;
    int32_t Interval;
  };
  // The expected values fit the whole milliseconds of one frame less one, held between 1 and 15.
  // At 75 Hz, 1000 / 75 gives 13, so 12; at 144 Hz it gives 6, so 5; at 1000 Hz the result would
  // be 0 and becomes 1. An unknown rate of 0 and a slow one of 30 both get the 15 of 60 Hz.
  const TCase cases[] = {{60, 15}, {0, 15}, {30, 15}, {75, 12}, {120, 7}, {144, 5}, {1000, 1}, {2000, 1}};
  for (const TCase& c : cases) {
    test::TFakeDisplayScope display;
    display.Fake->Displays = {{1, {0, 0, 800, 600}, {800, 600}, 24, c.Rate}};
    TRef<TPlayAnimator> a = New<TPlayAnimator>(nullptr, &TestClock);
    EXPECT_EQ(a->Interval, c.Interval) << c.Rate << " Hz";
  }
  EXPECT_EQ(TPlayAnimator::IntervalForRate(-5), 1) << "compared as unsigned";
}

// The stall limit here is max(45, 50) = 50 ms. Turn 1 takes 60, so its time is left out and turn 2
// is again at 0. The next two turns of 10 lead to 10 and 20, and turn 4's 20 ms stay under the
// limit and count in full, which puts turn 5 at 40.
TEST_F(PlayAnimator, AStalledTurnKeepsThePlayTime) {
  ASSERT_EQ(Animator->Interval, 15);
  FOnTurn = [&](int turn) {
    switch (turn) {
      case 1:
        TestNow += 60;  // a stall: at least max(3 x 15, 50)
        break;
      case 2:
      case 3:
        TestNow += 10;
        break;
      default:
        TestNow += 20;  // late, but not a stall: the play time follows
        // On turn 4 this passes false and the loop runs on; turn 5 passes true and ends it.
        Animator->SetPaused(turn >= 5);
        break;
    }
  };
  Animator->SetPaused(false);
  EXPECT_TRUE(Animator->Posted);
  EXPECT_TRUE(Times.empty()) << "nothing runs before the start event";
  Deliver();
  EXPECT_EQ(Times, (std::vector<double>{0, 0, 10, 20, 40}));
  EXPECT_EQ(FApplication->Pumps, 5) << "one pump per turn";
  EXPECT_FALSE(Animator->Posted);
  EXPECT_TRUE(Animator->GetPaused());
}

// A turn that painted goes on at once (its present set the pace); one that did not waits out the
// rest of the interval, on the animator's clock.
TEST_F(PlayAnimator, ATurnThatDidNotPaintWaitsOutTheRestOfTheInterval) {
  ASSERT_EQ(Animator->Interval, 15);
  Waits.clear();
  Animator->WaitFunc = &TestWait;
  FOnTurn = [&](int turn) {
    TestNow += 4;
    // Odd turns answer that they painted nothing, even ones that they painted.
    FPainted = turn % 2 == 0;
    Animator->SetPaused(turn >= 4);
  };
  Animator->SetPaused(false);
  Deliver();
  // Turns 1 and 3 use 4 of the 15 ms and wait out the other 11; turns 2 and 4 painted and add no
  // wait. The times follow from that: 0, then 4 + 11 = 15, then 19 straight after the painted
  // turn, then 19 + 4 + 11 = 34.
  EXPECT_EQ(Waits, (std::vector<uint32_t>{11, 11}));
  EXPECT_EQ(Times, (std::vector<double>{0, 15, 19, 34}));
  EXPECT_EQ(FApplication->Pumps, 4);
}

// A turn that painted nothing and finds the picture quiet (nothing can change before an event)
// waits for the next event instead of the rest of the interval; a question that raises counts as not
// quiet.
std::vector<uint32_t> QuietWaits;
// The clock moves by a fixed 100 ms whatever limit was asked for, as if an event had cut the wait
// short; the limit itself is recorded for the test to check.
void TestQuietWait(uint32_t ms) {
  QuietWaits.push_back(ms);
  TestNow += 100;  // an event came after a while
}

TEST_F(PlayAnimator, AQuietTurnWaitsForTheNextEvent) {
  ASSERT_EQ(Animator->Interval, 15);
  Waits.clear();
  QuietWaits.clear();
  Animator->WaitFunc = &TestWait;
  Animator->QuietWaitFunc = &TestQuietWait;
  FPainted = false;
  int turn = 0;
  FOnTurn = [&](int n) {
    // The quiet question gets no turn number of its own, so the hook leaves it here for the
    // callback to read.
    turn = n;
    TestNow += 4;
    Animator->SetPaused(n >= 5);
  };
  Animator->OnQuiet = TAnimatorQuietProc::FromProc(
      [](void* data) {
        const int n = *static_cast<int*>(data);
        if (n == 4) throw std::runtime_error("no answer");
        return n == 2 || n == 3;
      },
      &turn);
  Animator->SetPaused(false);
  Deliver();
  // Turns 2 and 3 are quiet and wait for an event. Turn 1 answers no and turn 4 raises, so both
  // wait the remaining 15 - 4 = 11 ms. Turn 5 pauses the animator, and the loop ends without
  // another wait.
  EXPECT_EQ(QuietWaits, (std::vector<uint32_t>{TPlayAnimator::QuietWaitMs, TPlayAnimator::QuietWaitMs}));
  EXPECT_EQ(Waits, (std::vector<uint32_t>{11, 11}));
  EXPECT_EQ(FApplication->Pumps, 5);
}

TEST_F(PlayAnimator, TheLoopEndsWhenTheServicesGoOrTheApplicationEnds) {
  FOnTurn = [&](int turn) {
    TestNow += 5;
    // The fixture's reference is dropped in the middle of a turn. That turn still finishes, and
    // the loop ends after it although nobody paused the animator.
    if (turn == 3) FServices = nullptr;
  };
  Animator->SetPaused(false);
  Deliver();
  EXPECT_EQ(Times.size(), 3u);
  EXPECT_TRUE(Animator->FormGone);
  EXPECT_EQ(Animator->FormServices, nullptr);
  EXPECT_FALSE(Animator->Posted);

  Times.clear();
  FOnTurn = [&](int turn) {
    TestNow += 5;
    if (turn == 2) FApplication->Terminate();
  };
  // The second half runs the same animator without services, so the mark left by the first is
  // cleared by hand. No turn paused it either, so it is paused first to make the unpausing a
  // change.
  Animator->FormGone = false;
  Animator->SetPaused(true);
  Animator->SetPaused(false);
  // A terminated application takes no more posts: the start event is delivered by hand.
  Animator->OnEvent(nullptr, Animator->AppEventID, nullptr);
  EXPECT_EQ(Times.size(), 2u);
  Animator->SetPaused(true);
}

TEST_F(PlayAnimator, UnpausingUnderAModalWindowPausesAgainAtOnce) {
  FServices->ModalLock = 1;
  int pauseChanges = 0;
  Animator->OnPauseChange =
      TNotifyEvent::FromProc([](void* data, TRefObject*) { ++*static_cast<int*>(data); }, &pauseChanges);
  Animator->SetPaused(false);
  Deliver();
  EXPECT_TRUE(Animator->GetPaused());
  EXPECT_FALSE(Animator->Posted);
  EXPECT_TRUE(Times.empty());
  // One change for the unpausing and one for the pause that follows it; no turn runs in between.
  EXPECT_EQ(pauseChanges, 2);
  EXPECT_EQ(FApplication->Pumps, 0);
}

// A new time becomes the base from the clock's reading at the call. Turn 2 runs at 5, moves the
// clock on and then sets 5000, so turn 3 is at exactly 5000 and turn 4, 5 ms later, at 5005.
TEST_F(PlayAnimator, SettingTheTimeRebasesARunningLoop) {
  int changes = 0;
  Animator->OnTimeChange =
      TNotifyEvent::FromProc([](void* data, TRefObject*) { ++*static_cast<int*>(data); }, &changes);
  Animator->SetTime(-4);
  EXPECT_EQ(changes, 0) << "negative is 0, which it already is";
  Animator->SetTime(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(changes, 0);
  FOnTurn = [&](int turn) {
    TestNow += 5;
    if (turn == 2) Animator->SetTime(5000);
    if (turn == 4) Animator->SetPaused(true);
  };
  Animator->SetPaused(false);
  Deliver();
  // The loop kept running and carried on from the new time at its next turn.
  EXPECT_EQ(Times, (std::vector<double>{0, 5, 5000, 5005}));
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(Animator->Posted);
  EXPECT_EQ(FApplication->Pumps, 4);
}

// In timer mode the callback is called by hand here, and the turn gets the clock's own reading,
// 1234, not the 234 ms since the start at 1000.
TEST_F(PlayAnimator, TimerModeRepaintsFromTheTimer) {
  Animator->TimerMode = true;
  Animator->SetPaused(false);
  EXPECT_TRUE(Animator->Timer.GetEnabled());
  EXPECT_TRUE(Animator->Posted);
  TestNow = 1234;
  Animator->DoTimerCallback(nullptr);
  EXPECT_EQ(Times, (std::vector<double>{1234}));
  Animator->SetPaused(true);
  Animator->DoTimerCallback(nullptr);
  EXPECT_FALSE(Animator->Timer.GetEnabled());
  EXPECT_FALSE(Animator->Posted);
}

TEST_F(PlayAnimator, DisposingARunningAnimatorIsReported) {
  Animator->SetPaused(false);
  // The capture starts after the unpausing, so the text it finds comes from the disposal.
  test::TStdOutCapture out;
  Animator = nullptr;
  EXPECT_TRUE(out.Contains("Assertion: ")) << out.Text();
  FApplication->test::TTestApp::ProcessMessages();  // the queued start event reaches nobody
}

// ---------------------------------------------------------------------------------------------
// The panel

class PanelCounter : public TEventHandler {
 public:
  void EventProc(TRefObject*, int32_t id, TRefObject*) override { Seen.push_back(id); }
  std::vector<int32_t> Seen;
};

class TMovingPanel : public TFrame3DPanel {
 public:
  using TFrame3DPanel::TFrame3DPanel;
  // Counts the notices only; the base method is not called.
  void DoGlobalMove() override { ++Moves; }
  int Moves = 0;
};

class Frame3DPanelTest : public test::TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    // A skip in the base class's SetUp returns from that method alone, so this one has to stop by
    // itself before it touches a window.
    if (IsSkipped()) return;
    FServices = TestWindow(ffs_Standard, TRect{40, 30, 200, 130});
    // The client area is fixed at 160 by 100, so that the pixel positions in the tests hold in the
    // frame read back.
    FServices->GetForm()->SetClientSize(TSize{160, 100});
    FServices->GetForm()->SetBkColor(Rgb(255, 255, 255));
  }
  void TearDown() override { FServices = nullptr; }
  TRef<TSysBitmap> Frame() {
    // Pending paints have to be drawn before the read-back, or the frame would show the state
    // before the test's last change.
    FServices->Update();
    return test::ReadBackFrame(test::Drawer3D(FServices->GetForm()));
  }
  TRef<TDrawFormServices> FServices;
};

TEST_F(Frame3DPanelTest, ThePanelsPaintMapsTheScreenOntoItsRectangle) {
  TRef<TGroupControl> box = New<TGroupControl>(FServices->Root->AddFrame());
  box->SetBoundsRect(TRect{20, 10, 140, 90});
  TRef<TFrame3DPanel> panel = New<TFrame3DPanel>(box.Get(), false, true, false);
  panel->SetBoundsRect(TRect{10, 15, 110, 75});  // window pixels (30, 25) to (130, 85)
  EXPECT_EQ(panel->FormServices, FServices.Get());
  EXPECT_EQ(panel->GetScreen(), test::Drawer3D(FServices->GetForm())->Screen.Get());
  struct TSeen {
    TScreenState State;
    TRect Rect;
    TRect Clip;
  };
  std::vector<TSeen> seen;
  panel->OnPaint3D = TPaint3DProc::FromProc(
      [](void* data, T3DScreen* screen, const TRect& rect, const TRect& clip) {
        TSeen s{};
        // The panel's mapping stands only during its paint, so the state is copied here and
        // checked once the frame is done.
        screen->StoreState(s.State);
        s.Rect = rect;
        s.Clip = clip;
        static_cast<std::vector<TSeen>*>(data)->push_back(s);
        const TFColorA red = TFColorA{0, 0, 255, 255};
        const float w = float(rect.Right - rect.Left), h = float(rect.Bottom - rect.Top);
        // The corners are in the panel's own coordinates, from 0 to its width and height. That
        // they land at (30, 25) in the window is the work of the mapping under test.
        screen->Draw2Triangles(T3DPoint{0, 0, 0}, T3DPoint{w, 0, 0}, T3DPoint{0, h, 0}, T3DPoint{w, h, 0},
                               red, red, red, red);
      },
      &seen);
  FServices->Show();
  TRef<TSysBitmap> frame = Frame();
  ASSERT_EQ(seen.size(), 1u);
  const TSeen& s = seen[0];
  EXPECT_EQ(s.Rect, (TRect{30, 25, 130, 85}));
  EXPECT_EQ(s.Clip, (TRect{30, 25, 130, 85}));
  EXPECT_EQ(s.State.PixelRect, (TRect{30, 25, 130, 85}));
  EXPECT_FLOAT_EQ(s.State.SceneRect.Right, 100);
  EXPECT_FLOAT_EQ(s.State.SceneRect.Bottom, 60);
  EXPECT_FLOAT_EQ(s.State.SceneSize.CX, 100);
  EXPECT_FLOAT_EQ(s.State.SceneSize.CY, 60);
  EXPECT_FLOAT_EQ(s.State.Origin.X, 0);
  // The shift is the panel's offset in the window measured in halves of its own size: 2 x 30 / 100
  // = 0.6 across and 2 x 25 / 60, about 0.83, down.
  EXPECT_DOUBLE_EQ(s.State.ShiftX, 2.0 * 30 / 100);
  EXPECT_DOUBLE_EQ(s.State.ShiftY, 2.0 * 25 / 60);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(test::WritePngFile(frame.Get(), test::TestOutputDir() + "/panel_mapping.png"));
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [](int32_t x, int32_t y) {
        // Right and bottom edges are exclusive: column 129 is still red, column 130 is white.
        return x >= 30 && x < 130 && y >= 25 && y < 85 ? Rgb(255, 0, 0) : Rgb(255, 255, 255);
      },
      "panel_mapping", test::TPictureCompare{1, 0, true}));
  // The drawer's mapping is back: its clip stands as it was.
  TDev3DDrawer* d = test::Drawer3D(FServices->GetForm());
  EXPECT_EQ(d->Screen->PixelRect, d->ClipRect);

  // A repaint of part of the window clips the panel's paint to it.
  seen.clear();
  // The clip expected below is the overlap of this area with the panel: (30, 25) to (130, 85) cut
  // at 50 and 40. The panel's full rectangle is still passed, so the mapping does not depend on
  // the size of the repaint.
  FServices->GetForm()->GetSurface()->AddUpdateRect(TRect{0, 0, 50, 40});
  FServices->GetForm()->GetDevice()->fInvalid = true;
  Frame();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Rect, (TRect{30, 25, 130, 85}));
  EXPECT_EQ(seen[0].Clip, (TRect{30, 25, 50, 40}));
}

TEST_F(Frame3DPanelTest, TheTestPanelShowsItsRectangles) {
  TRef<TTest3DPanel> panel = New<TTest3DPanel>(FServices->Root, false, false, false);
  panel->SetBoundsRect(TRect{30, 20, 130, 80});
  FServices->Show();
  TRef<TSysBitmap> frame = Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(test::WritePngFile(frame.Get(), test::TestOutputDir() + "/test_panel.png"));
  EXPECT_EQ(test::PixelAt(frame.Get(), 30, 20), Rgb(0, 0, 128)) << "the navy rectangle, cut to the panel";
  EXPECT_EQ(test::PixelAt(frame.Get(), 31, 50), Rgb(255, 255, 0)) << "the yellow inset by one";
  EXPECT_EQ(test::PixelAt(frame.Get(), 29, 50), Rgb(255, 255, 255)) << "nothing outside the panel";
  EXPECT_EQ(test::PixelAt(frame.Get(), 32, 50), Rgb(0, 255, 0)) << "the green at depth 0";
  // The middle of the panel, which spans 30 to 130 and 20 to 80. Only opacity and a colour other
  // than the green are required, not an exact value.
  const TFColorA centre = test::PixelAt(frame.Get(), 80, 50);
  EXPECT_EQ(centre.A, 255);
  EXPECT_NE(centre, Rgb(0, 255, 0)) << "the deeper rectangles lie over the centre";
}

TEST_F(Frame3DPanelTest, ALeftPressWithoutCaptureIsAClick) {
  TRef<TFrame3DPanel> panel = New<TFrame3DPanel>(FServices->Root, true, false, false);
  EXPECT_EQ(panel->GetBounds(), (TRect{0, 0, 160, 100})) << "aligned to its host";
  TRef<PanelCounter> log = New<PanelCounter>();
  // The handler is registered for event 13 alone, so Seen shows how often that one was raised.
  panel->GetEvents()->Add(13, log.Get());
  TServiceForm* f = FServices->GetForm();
  f->Mouse(TShiftState{ssLeft}, 10, 10, 1, mDown);
  // Two pixels of movement between press and release still leave it a click. The right button's
  // press and release afterwards add no second event.
  f->Mouse(TShiftState{ssLeft}, 12, 10, 0, mMove);
  f->Mouse(TShiftState{}, 12, 10, 1, mUp);
  f->Mouse(TShiftState{ssRight}, 10, 10, 4, mDown);
  f->Mouse(TShiftState{}, 10, 10, 4, mUp);
  EXPECT_EQ(log->Seen, (std::vector<int32_t>{13}));
}

TEST_F(Frame3DPanelTest, TrackedPanelsHearTheirAncestorsMove) {
  TRef<TGroupControl> box = New<TGroupControl>(FServices->Root->AddFrame());
  box->SetBoundsRect(TRect{10, 10, 100, 80});
  TRef<TMovingPanel> panel = New<TMovingPanel>(box.Get(), false, false, false);
  panel->SetBoundsRect(TRect{0, 0, 50, 40});
  box->SetOrigin(12, 10);
  // Without tracking, the move of the box goes unheard. With it on, the box's move and the panel's
  // own each count once, which makes 2, and the last move after switching it off adds nothing.
  EXPECT_EQ(panel->Moves, 0);
  panel->SetTrackGlobalMove(true);
  box->SetOrigin(14, 10);
  panel->SetOrigin(2, 2);
  EXPECT_EQ(panel->Moves, 2);
  panel->SetTrackGlobalMove(false);
  box->SetOrigin(20, 10);
  EXPECT_EQ(panel->Moves, 2);
  // A panel directly on the root gets the same screen as one nested in a box, since both are in
  // one window.
  EXPECT_EQ(New<TFrame3DPanel>(FServices->Root, false, false, false)->GetScreen(), panel->GetScreen());
}

}  // namespace
}  // namespace orv
