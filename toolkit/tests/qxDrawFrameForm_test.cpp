// The toolkit's window: event brackets, pulses, input routing and painting. Windows here sit on a
// controller without a native window and a recording drawer; the application is the real one, so
// timers and posted events behave as in the program. Time is the timers' test clock.

#include "toolkit/qxDrawFrameForm.h"

#include <gtest/gtest.h>

#include "app/tests/FakeDisplay.h"
#include "testsupport/TestSupport.h"
#include "toolkit/tests/ToolkitTestSupport.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv {
namespace {

using test::RecordingDrawer;
using test::TProbeHandler;
using test::TRecordingDrawer;
using test::TRecordingDrawerScope;
using test::TTestController;

class TTestFrameForm : public TDrawFrameForm {
 public:
  // The controller comes from the test allocator, which is what makes the cast in Test() valid.
  TTestFrameForm() : TDrawFrameForm(ddm_Hardware, &test::AllocTestController) {}
  TTestController* Test() const { return static_cast<TTestController*>(GetController()); }
  // One empty bracket: what is pending is done now.
  void Update() {
    // Leaving the outermost bracket is what runs the waiting pulse and repaint, so an empty
    // bracket is enough to flush them.
    EventEnter(1);
    EventLeave();
  }
};

// A handler that refreshes and asks for a pulse on every press.
class TBusyHandler : public TProbeHandler {
 public:
  // The base records the event first, so moves and releases are logged as well; just a press goes
  // on to create work. Refresh is called twice to show that both end in one repaint.
  void DoMouse(qxDrawFrameUtils::TMouseData* m) override {
    TProbeHandler::DoMouse(m);
    if (m->Action != mDown) return;
    Refresh();
    Refresh();
    PulseAnimate();
  }
  void DoPaint(TDrawSurface* surface) override {
    TProbeHandler::DoPaint(surface);
    // Tries both ways of invalidating, through the frame and through the handler, from inside the
    // paint pass.
    if (InvalidateInPaint) {
      fFrame->Invalidate();
      Refresh();
    }
  }
  bool InvalidateInPaint = false;
};

class DrawFrameFormTest : public test::TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    // A skip raised in the base SetUp does not stop this function, so it has to look for it before
    // making windows.
    if (IsSkipped()) return;
    Form = New<TTestFrameForm>();
    // The numbers in the tests follow from this layout. The window is at (100, 50) on the screen
    // and the frame at (20, 10) in the window, so the 60 x 30 control covers (20, 10) to (80, 40)
    // in the client area and starts at (120, 60) on the screen.
    Form->SetBounds(100, 50, 200, 100);
    Drawer = RecordingDrawer(Form.Get());
    FProbe = New<TBusyHandler>();
    FProbe->SetFrame(Form->AddFrame());
    FProbe->fFrame->SetOrigin(20, 10);
    FProbe->Region = TRect{0, 0, 60, 30};
    FProbe->HitRect = TRect{0, 0, 60, 30};
    FProbe->Color = FColorA(200, 0, 0, 255);
  }
  // Setting these to null a second time does no harm, so a test may drop the window itself, as two
  // of them do.
  void TearDown() override {
    FProbe = nullptr;
    Form = nullptr;
  }
  // Shows the window and settles it: one pass painted what the tree holds.
  void ShowSettled() {
    // Showing and flushing leaves nothing pending, so a test sees just the work it causes. Paint
    // records are cleared here; the Pulses and Mouse records of the probe are not.
    Form->Show();
    Form->Update();
    Drawer->Forget();
    FProbe->Paints = 0;
  }
  test::TTestClockScope FClock;
  TRecordingDrawerScope FDrawers;
  TRef<TTestFrameForm> Form;
  TRecordingDrawer* Drawer = nullptr;
  TRef<TBusyHandler> FProbe;
};

TEST(FramePulse, IntervalFollowsTheDisplayRate) {
  if (!test::StartWindows()) GTEST_SKIP() << "no video";
  TRecordingDrawerScope drawers;
  struct TCase {
    double Rate;
    uint32_t Interval;
  };
  // The interval is 1000 divided by the rate, cut to whole milliseconds and held between 1 and 16:
  // 75 Hz gives 13.3 and so 13, 2000 Hz gives 0.5 and is raised to 1, 30 Hz gives 33 and is
  // lowered to 16. A rate of 0 also gives 16.
  const TCase cases[] = {{120, 8}, {30, 16}, {2000, 1}, {0, 16}, {60, 16}, {75, 13}, {1000, 1}};
  for (const TCase& c : cases) {
    // The fake display has to be in place before the window is made, so both are set up anew for
    // each rate.
    test::TFakeDisplayScope display;
    display.Fake->Displays = {{1, {0, 0, 800, 600}, {800, 600}, 24, c.Rate}};
    TRef<TTestFrameForm> f = New<TTestFrameForm>();
    EXPECT_EQ(f->GetPulseInterval(), c.Interval) << c.Rate << " Hz";
  }
}

TEST(FramePulse, DensityZeroCountsAs96) {
  if (!test::StartWindows()) GTEST_SKIP() << "no video";
  TRecordingDrawerScope drawers;
  test::TFakeDisplayScope display;
  display.Fake->Displays = {{1, {0, 0, 800, 600}, {800, 600}, 24, 60}};
  display.Fake->HasWindow = true;
  // With a scale of 0 in both directions the device falls back to 96 pixels per inch.
  display.Fake->ScaleX = display.Fake->ScaleY = 0;
  TRef<TTestFrameForm> f = New<TTestFrameForm>();
  EXPECT_FLOAT_EQ(f->GetDevice()->fPPIX, 96);
  EXPECT_FLOAT_EQ(f->GetDevice()->fPPIY, 96);
}

TEST_F(DrawFrameFormTest, EarlyTicksAreDroppedAndTheTickWrapDoesNotStopPulses) {
  ShowSettled();
  ASSERT_EQ(Form->GetPulseInterval(), 16u);
  struct TCase {
    uint32_t Last;
    uint32_t Now;
    bool Pulse;
  };
  // A tick pulses when twice the elapsed time is more than the 16 ms interval: 9 ms gives 18 and
  // passes, 8 ms gives 16 and does not. Unsigned subtraction keeps this right over the wrap, as 3
  // - 0xFFFFFFFA is 9; comparing the two times directly would hold pulses back.
  const TCase cases[] = {
      {1000, 1007, false},                             // 14 ms of half intervals: not more than 16
      {1000, 1008, false},                             // exactly half: still early
      {1000, 1009, true},     {0xFFFFFFFAu, 3, true},  // the counter wrapped 9 ms after the last pulse
      {0xFFFFFFF8u, 1, true}, {0xFFFFFFFEu, 0xFFFFFFFFu, false},
  };
  for (const TCase& c : cases) {
    FProbe->Pulses = 0;
    // A request is good for one pulse, so each case has to ask again. The handler is then called
    // directly, with the last pulse and the clock set by hand.
    FProbe->PulseAnimate();
    Form->fLastPulse = c.Last;
    test::TTestClockScope::Now = c.Now;
    Form->OnPulseAniTimer(nullptr);
    EXPECT_EQ(FProbe->Pulses, c.Pulse ? 1 : 0) << c.Last << " -> " << c.Now;
    if (c.Pulse) {
      EXPECT_EQ(Form->fLastPulse, c.Now);
    }
    // A pending registration must not leak into the next case.
    if (!c.Pulse) Form->GetDevice()->PerformAnimate();
  }
}

TEST_F(DrawFrameFormTest, AnOutermostEventThatChangedTheTreeEndsWithOnePulseAndOneRepaint) {
  ShowSettled();
  // The point (30, 20) is (10, 10) inside the control. Mouse opens a bracket of its own, and as no
  // other is open, its end delivers the pulse and the repaint before the call returns.
  Form->Mouse(TShiftState{ssLeft}, 30, 20, 1, mDown);
  EXPECT_EQ(FProbe->Pulses, 1) << "the press asked for a pulse";
  EXPECT_EQ(FProbe->Paints, 1) << "two refreshes, one repaint";
  ASSERT_EQ(Drawer->Presents.size(), 1u);
  EXPECT_EQ(Drawer->Presents[0], (TRect{20, 10, 80, 40}));
  EXPECT_EQ(Form->fEventLevel, 0);

  // Inside an open bracket the work waits for the outermost one.
  Drawer->Forget();
  FProbe->Paints = FProbe->Pulses = 0;
  Form->EventEnter(1);
  // The button is still down from the first press, so it is released before it is pressed again.
  // Both calls nest inside the open bracket and bring the level back to 1, not to 0.
  Form->Mouse(TShiftState{}, 30, 20, 1, mUp);
  Form->Mouse(TShiftState{ssLeft}, 30, 20, 1, mDown);
  EXPECT_EQ(FProbe->Paints, 0);
  EXPECT_EQ(FProbe->Pulses, 0);
  Form->EventLeave();
  EXPECT_EQ(FProbe->Paints, 1);
  EXPECT_EQ(FProbe->Pulses, 1);
  EXPECT_EQ(Drawer->Presents.size(), 1u);

  // A hidden window animates but does not paint.
  Form->Hide();
  FProbe->Paints = FProbe->Pulses = 0;
  Form->Mouse(TShiftState{}, 30, 20, 1, mUp);
  Form->Mouse(TShiftState{ssLeft}, 30, 20, 1, mDown);
  EXPECT_EQ(FProbe->Pulses, 1);
  EXPECT_EQ(FProbe->Paints, 0);
}

TEST_F(DrawFrameFormTest, PaintingFillsTheBackgroundUnderTheTree) {
  Form->SetBkColor(FColorA(1, 2, 3, 255));
  ShowSettled();
  // Just the control is refreshed, so the update area is its rectangle. The background fill comes
  // first, or it would cover what the tree painted.
  FProbe->Refresh();
  Form->Update();
  ASSERT_EQ(Drawer->Fills.size(), 2u);
  EXPECT_EQ(Drawer->Fills[0].first, (TRect{20, 10, 80, 40})) << "the background, cut to the update area";
  EXPECT_EQ(Drawer->Fills[0].second, FColorA(1, 2, 3, 255));
  EXPECT_EQ(Drawer->Fills[1].first, (TRect{20, 10, 80, 40})) << "the control's own fill, in window pixels";
}

TEST_F(DrawFrameFormTest, InvalidationsRaisedWhilePaintingAreIgnored) {
  ShowSettled();
  // If these calls counted, a paint would ask for the next one and the window would never settle.
  // Both the drawer's update area and the device's fInvalid flag must stay clear.
  FProbe->InvalidateInPaint = true;
  FProbe->Refresh();
  Form->Update();
  EXPECT_EQ(FProbe->Paints, 1);
  EXPECT_TRUE(IsRectEmpty(Drawer->UpdateRect));
  EXPECT_FALSE(Form->GetDevice()->fInvalid);
  Form->Update();
  EXPECT_EQ(FProbe->Paints, 1) << "nothing was left to paint";
}

TEST_F(DrawFrameFormTest, ReleaseOutsideAfterADragReachesTheCapturedFrame) {
  ShowSettled();
  Form->Mouse(TShiftState{ssLeft}, 30, 20, 1, mDown);
  EXPECT_TRUE(Form->fCaptured);
  // The client area is 200 wide, so x = 350 lies outside and arrives just because the press
  // captured the mouse. In the frame's coordinates it is 350 - 20 = 330.
  Form->Mouse(TShiftState{ssLeft}, 350, 20, 0, mMove);  // outside the window
  Form->Mouse(TShiftState{}, 350, 20, 1, mUp);
  ASSERT_EQ(FProbe->Mouse.size(), 3u);
  EXPECT_EQ(FProbe->Mouse[1].Action, mMove);
  EXPECT_EQ(FProbe->Mouse[1].Pos, (TPoint{330, 10})) << "in the frame's own coordinates";
  EXPECT_EQ(FProbe->Mouse[2].Action, mUp);
  EXPECT_EQ(FProbe->Mouse[2].Button, 1);
  EXPECT_FALSE(Form->fCaptured);
  EXPECT_EQ(FProbe->Leaves, 1) << "the release moved the hover away";
  // With no capture, events outside the window reach nothing.
  Form->Mouse(TShiftState{}, 360, 20, 0, mMove);
  EXPECT_EQ(FProbe->Mouse.size(), 3u);
}

TEST_F(DrawFrameFormTest, ACaptureTheDesktopDroppedEndsWithAReleaseAtTheNextCheck) {
  ShowSettled();
  Form->Mouse(TShiftState{ssLeft}, 30, 20, 1, mDown);
  // This is the controller's answer on whether the desktop holds the capture. It is separate from
  // the window's own fCaptured, and the check timer compares the two.
  Form->Test()->Captured = true;
  ASSERT_TRUE(Form->fMouseTimer.GetEnabled());
  // The pointer now rests at (500, 400) on the screen, far outside; the desktop still holds the
  // capture: nothing happens.
  FDisplay.Fake->HasRecordedMouse = true;
  FDisplay.Fake->MouseX = 500;
  FDisplay.Fake->MouseY = 400;
  Form->OnCheckMouseTimer(nullptr);
  EXPECT_EQ(FProbe->Mouse.size(), 1u);
  EXPECT_TRUE(Form->fMouseTimer.GetEnabled());
  // The desktop drops it without a release.
  Form->Test()->Captured = false;
  Form->OnCheckMouseTimer(nullptr);
  ASSERT_EQ(FProbe->Mouse.size(), 2u);
  // The release is made up by the window: it carries the button of the press, an empty shift state
  // and the pointer's present place.
  EXPECT_EQ(FProbe->Mouse[1].Action, mUp);
  EXPECT_EQ(FProbe->Mouse[1].Button, 1);
  EXPECT_EQ(FProbe->Mouse[1].Shift, TShiftState{});
  // Screen to window to frame: 500 - 100 - 20 = 380 and 400 - 50 - 10 = 340.
  EXPECT_EQ(FProbe->Mouse[1].Pos, (TPoint{500 - 100 - 20, 400 - 50 - 10}));
  EXPECT_FALSE(Form->fCaptured);
  EXPECT_FALSE(Form->fMouseTimer.GetEnabled()) << "the pointer is outside and nothing is held";
  EXPECT_EQ(FProbe->Leaves, 1);
}

TEST_F(DrawFrameFormTest, LeavingWithoutAButtonGivesMouseLeaveAndStopsTheCheck) {
  ShowSettled();
  Form->Mouse(TShiftState{}, 30, 20, 0, mMove);
  ASSERT_EQ(FProbe->Mouse.size(), 1u);
  EXPECT_TRUE(Form->fMouseTimer.GetEnabled());
  FDisplay.Fake->HasRecordedMouse = true;
  // The timer reads the pointer in screen coordinates, so the window's position (100, 50) is taken
  // off: 130 - 100 = 30 and 70 - 50 = 20.
  FDisplay.Fake->MouseX = 130;  // still inside: (30, 20) of the client area
  FDisplay.Fake->MouseY = 70;
  Form->OnCheckMouseTimer(nullptr);
  EXPECT_EQ(FProbe->Leaves, 0);
  EXPECT_TRUE(Form->fMouseTimer.GetEnabled());
  // Left of the window's edge at x = 100. With no button held there is no capture to end, so the
  // check gives the leave at once and then has nothing more to watch.
  FDisplay.Fake->MouseX = 90;  // left of the window
  Form->OnCheckMouseTimer(nullptr);
  EXPECT_EQ(FProbe->Leaves, 1);
  EXPECT_FALSE(Form->fMouseTimer.GetEnabled());
  EXPECT_EQ(FProbe->Mouse.size(), 1u) << "the leave is no mouse event";
}

// A pointer that rests over the window is looked at four times a second once it has rested for
// twenty looks; a move brings the short interval back, and so does the desktop's word that the
// pointer left, so that the leave still comes within the short interval.
TEST_F(DrawFrameFormTest, ARestingPointerIsLookedAtLessOftenAndItsLeaveComesInTime) {
  ShowSettled();
  Form->Mouse(TShiftState{}, 30, 20, 0, mMove);
  ASSERT_TRUE(Form->fMouseTimer.GetEnabled());
  EXPECT_EQ(Form->fMouseTimer.Interval, TDrawFrameForm::kMouseCheckMs);
  FDisplay.Fake->HasRecordedMouse = true;
  FDisplay.Fake->MouseX = 130;  // (30, 20) of the client area
  FDisplay.Fake->MouseY = 70;
  auto rest = [&] {
    // Calls the handler directly, so no time has to pass. The loop includes its upper bound and so
    // makes one look more than kMouseRestTicks.
    for (int32_t i = 0; i <= TDrawFrameForm::kMouseRestTicks; ++i) Form->OnCheckMouseTimer(nullptr);
  };
  rest();
  EXPECT_EQ(Form->fMouseTimer.Interval, TDrawFrameForm::kRestingMouseCheckMs);
  Form->Mouse(TShiftState{}, 31, 20, 0, mMove);
  EXPECT_EQ(Form->fMouseTimer.Interval, TDrawFrameForm::kMouseCheckMs) << "a move over the window";
  rest();
  ASSERT_EQ(Form->fMouseTimer.Interval, TDrawFrameForm::kRestingMouseCheckMs);
  EXPECT_EQ(FProbe->Leaves, 0);
  // The pointer jumps out of the window at once: the desktop's leave comes as a move outside.
  FDisplay.Fake->MouseX = 450;
  Form->Mouse(TShiftState{}, 350, 20, 0, mMove);
  EXPECT_EQ(Form->fMouseTimer.Interval, TDrawFrameForm::kMouseCheckMs) << "the leave";
  // The move outside brings back the short interval and leaves the timer running; after this look
  // the leave has been counted and the timer is off.
  Form->OnCheckMouseTimer(nullptr);
  EXPECT_EQ(FProbe->Leaves, 1);
  EXPECT_FALSE(Form->fMouseTimer.GetEnabled());
}

TEST_F(DrawFrameFormTest, ModifierKeysReplayTheLastMouseEvent) {
  ShowSettled();
  std::vector<uint16_t> keys;
  // A hook is a plain function with a data pointer, so the lambda captures nothing and finds the
  // list through data.
  auto hook = [](void* data, TKeyboardData* key) {
    static_cast<std::vector<uint16_t>*>(data)->push_back(key->Key);
  };
  Form->KeyHook = TFormKeyHook::FromProc(hook, &keys);
  Form->Mouse(TShiftState{}, 30, 20, 0, mMove);
  uint16_t key = 16;
  // The replay repeats the last move at its old place, (30, 20) less the frame origin, with the
  // new shift state, so a control learns of the modifier without a pointer move.
  Form->KeyPress(TShiftState{ssShift}, key, kDown);
  ASSERT_EQ(FProbe->Mouse.size(), 2u);
  EXPECT_EQ(FProbe->Mouse[1].Action, mMove);
  EXPECT_TRUE(FProbe->Mouse[1].Shift.Contains(ssShift));
  EXPECT_EQ(FProbe->Mouse[1].Pos, (TPoint{10, 10}));
  // KeyPress takes the key by reference and may set it to 0, so it is assigned again before each
  // call.
  key = 16;
  Form->KeyPress(TShiftState{ssShift}, key, kDown);  // already down: nothing changes
  EXPECT_EQ(FProbe->Mouse.size(), 2u);
  key = 16;
  Form->KeyPress(TShiftState{}, key, kUp);
  ASSERT_EQ(FProbe->Mouse.size(), 3u);
  EXPECT_FALSE(FProbe->Mouse[2].Shift.Contains(ssShift));
  key = 65;
  Form->KeyPress(TShiftState{}, key, kDown);
  EXPECT_EQ(FProbe->Mouse.size(), 3u) << "other keys replay nothing";
  // The hook also gets the repeated press that replayed nothing.
  EXPECT_EQ(keys, (std::vector<uint16_t>{16, 16, 16, 65}));
}

TEST_F(DrawFrameFormTest, AHandledKeyGoesBackConsumed) {
  // Claims key 13 alone; a claimed key comes back to the caller as 0, while 27 passes through
  // unchanged.
  auto hook = [](void*, TKeyboardData* key) { key->Handled = key->Key == 13; };
  uint16_t key = 13;
  Form->KeyPress(TShiftState{}, key, kDown);
  EXPECT_EQ(key, 13) << "without a hook keys are not taken";
  Form->KeyHook = TFormKeyHook::FromProc(hook, nullptr);
  Form->KeyPress(TShiftState{}, key, kDown);
  EXPECT_EQ(key, 0);
  key = 27;
  Form->KeyPress(TShiftState{}, key, kDown);
  EXPECT_EQ(key, 27);
  // Raised by hand here; a modal child raises the same lock on its owner. The hook is still set,
  // so the key staying 13 shows that the lock is looked at first.
  ++Form->fInputLock;
  key = 13;
  Form->KeyPress(TShiftState{}, key, kDown);
  EXPECT_EQ(key, 13) << "locked input is ignored";
  --Form->fInputLock;
}

TEST_F(DrawFrameFormTest, WheelGoesToTheControlUnderTheLastPosition) {
  ShowSettled();
  // Makes the probe accept the wheel, so that it is named in wheel.target.
  FProbe->ClaimWheel = true;
  Form->Mouse(TShiftState{ssLeft}, 30, 20, 0, mMove);
  TWheelParams wheel = WheelParams(-120, 0, nullptr);
  // The position (999, 999) is outside the window and is not used: the event goes to (30, 20), the
  // place of the last mouse event. Its shift state joins ssCtrl from this call with the ssLeft
  // remembered from the move.
  Form->WheelEx(TShiftState{ssCtrl}, 999, 999, wheel);
  ASSERT_EQ(FProbe->Mouse.size(), 2u);
  EXPECT_EQ(FProbe->Mouse[1].Action, mWheel);
  EXPECT_TRUE(FProbe->Mouse[1].Shift.Contains(ssCtrl));
  EXPECT_TRUE(FProbe->Mouse[1].Shift.Contains(ssLeft)) << "the buttons of the last event stay";
  EXPECT_EQ(wheel.target, FProbe.Get());
  Form->fDisabled = true;
  Form->WheelEx(TShiftState{}, 30, 20, wheel);
  Form->Mouse(TShiftState{}, 30, 20, 0, mMove);
  EXPECT_EQ(FProbe->Mouse.size(), 2u) << "a disabled window takes no mouse";
}

TEST_F(DrawFrameFormTest, UnexpectedNotifierPhasesAndUnmatchedLeavesAreReported) {
  test::TStdOutCapture out;
  Form->OnEventNotify(static_cast<TEventPhase>(7), 0, nullptr);
  EXPECT_TRUE(out.Contains("Assertion: Unknown Notifier event")) << out.Text();
  out.Clear();
  // A leave with no matching enter is reported and the level stays at 0. At -1, the next enter
  // would bring it to 0 and the nesting would be wrong from then on.
  Form->EventLeave();
  EXPECT_TRUE(out.Contains("Assertion: ")) << out.Text();
  EXPECT_EQ(Form->fEventLevel, 0);
  // The notifier's two phases do the same as EventEnter and EventLeave, which is how brackets
  // reach the window from outside.
  Form->OnEventNotify(event_EventEnter, 0, nullptr);
  EXPECT_EQ(Form->fEventLevel, 1);
  Form->OnEventNotify(event_EventLeave, 0, nullptr);
  EXPECT_EQ(Form->fEventLevel, 0);
}

TEST_F(DrawFrameFormTest, PostedEventsRunInsideABracketOfEveryWindow) {
  int32_t seen = -1;
  // The starting value -1 cannot be a real level, so the loop below can tell that the call has not
  // run yet. The test opens no bracket, so the 1 it sees comes from the posted event.
  test::Later([&] { seen = Form->fEventLevel; });
  test::TWatchdog dog(30, "the posted call");
  while (seen < 0) App->ProcessMessages();
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(Form->fEventLevel, 0);
}

TEST_F(DrawFrameFormTest, AModalChildLocksTheOwnerAndItsBracketsResume) {
  ShowSettled();
  // The two open brackets are set aside for the modal run and given back after it: the level is 1
  // inside the posted call and 2 again once ShowModal returns.
  Form->EventEnter(1);
  Form->EventEnter(1);
  TRef<TTestFrameForm> child = New<TTestFrameForm>();
  child->SetBounds(150, 80, 100, 60);
  bool ran = false;
  // Posted before ShowModal, which does not return until the child is hidden; the Hide at the end
  // of this call is what ends the run.
  test::Later([&] {
    ran = true;
    EXPECT_EQ(Form->fInputLock, 1);
    EXPECT_EQ(Form->fEventLevel, 1) << "only the bracket of this posted event";
    EXPECT_FALSE(Form->Mouse(TShiftState{ssLeft}, 30, 20, 1, mDown));
    EXPECT_TRUE(FProbe->Mouse.empty()) << "a click in the owner does nothing";
    child->Hide();
  });
  {
    test::TWatchdog dog(30, "the modal run");
    child->ShowModal(Form.Get());
  }
  EXPECT_TRUE(ran);
  EXPECT_EQ(Form->fInputLock, 0);
  EXPECT_EQ(Form->fEventLevel, 2);
  Form->EventLeave();
  Form->EventLeave();
  Form->Mouse(TShiftState{ssLeft}, 30, 20, 1, mDown);
  EXPECT_EQ(FProbe->Mouse.size(), 1u) << "input flows again";
}

TEST_F(DrawFrameFormTest, AWindowFreedInsideABracketGivesItsLocksBackLater) {
  // The window goes away while two brackets are still open, so no EventLeave will ever come for
  // them. The locks they hold are given back later, from the message loop.
  Form->EventEnter(1);
  Form->EventEnter(2);
  FProbe = nullptr;
  // With the probe's reference gone too, nothing in the fixture keeps the window alive.
  Form = nullptr;
  EXPECT_FALSE(test::GarbageIsReleased()) << "code of the event that freed it may still run";
  test::TWatchdog dog(30, "the release of the locks");
  while (!test::GarbageIsReleased()) App->ProcessMessages();
}

TEST_F(DrawFrameFormTest, ResizingRelaysOutAndRepaintsTheWholeArea) {
  ShowSettled();
  TSize told{};
  Form->ResizeHook = TFormResizeHook::FromProc(
      [](void* data, int32_t w, int32_t h) {
        *static_cast<TSize*>(data) = TSize{w, h};
      },
      &told);
  // The position stays the same and the size changes, so this is a pure resize. SetBounds repaints
  // by itself: no Update is needed before the presents are read.
  Form->SetBounds(100, 50, 300, 120);
  EXPECT_EQ(told, (TSize{300, 120}));
  ASSERT_FALSE(Drawer->Presents.empty());
  EXPECT_EQ(Drawer->Presents.back(), (TRect{0, 0, 300, 120}));
  int moves = 0;
  // Set after the resize, so it counts just the next SetBounds, which changes the position and
  // keeps the size.
  Form->MoveHook = TFormMoveHook::FromProc([](void* data) { ++*static_cast<int*>(data); }, &moves);
  Form->SetBounds(10, 10, 300, 120);
  EXPECT_EQ(moves, 1);
}

TEST_F(DrawFrameFormTest, ExtraDrawCallbacksMayGrowTheArea) {
  ShowSettled();
  std::vector<int> order;
  struct TCtx {
    std::vector<int>* Order;
    int Id;
    bool Grow;
  };
  TCtx a{&order, 1, false}, b{&order, 2, true};
  // The return value tells whether the rectangle was changed. The second callback moves the right
  // edge from 80 to 150 and leaves the other sides alone.
  auto fn = [](void* data, TRect& r) {
    auto* c = static_cast<TCtx*>(data);
    c->Order->push_back(c->Id);
    if (c->Grow) r.Right = 150;
    return c->Grow;
  };
  TRef<TExtraDrawCallback> first = New<TExtraDrawCallback>(Form.Get());
  first->Func = TExtraDrawFunc::FromProc(fn, &a);
  // A new callback goes to the head of the window's list, so this one is reached first; yet it
  // runs last, because the rest of the list is called before it.
  TRef<TExtraDrawCallback> second = New<TExtraDrawCallback>(Form.Get());
  second->Func = TExtraDrawFunc::FromProc(fn, &b);
  FProbe->Refresh();
  Form->Update();
  EXPECT_EQ(order, (std::vector<int>{1, 2})) << "the rest of the list first";
  ASSERT_FALSE(Drawer->Fills.empty());
  EXPECT_EQ(Drawer->Fills[0].first, (TRect{20, 10, 150, 40}));
  // Releasing a callback takes it out of the list, and the head goes back to the first one.
  second = nullptr;
  EXPECT_EQ(Form->fExtraDraw, first.Get());
  // The window goes while first is still held. A callback left with its old Form would later try
  // to unlink itself from a window that no longer exists.
  Form = nullptr;
  FProbe = nullptr;
  EXPECT_EQ(first->Form, nullptr) << "a window that goes detaches its callbacks";
  EXPECT_EQ(first->Next, nullptr);
}

}  // namespace
}  // namespace orv
