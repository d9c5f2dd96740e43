// Form utilities on a window without a native one (a plain controller), the mouse from the fake
// display and the timers' clock from the test.

#include <gtest/gtest.h>

#include "app/AppPorting.h"
#include "app/tests/FakeDisplay.h"
#include "app/tests/FormTestSupport.h"
#include "player/qxFormUtils.h"
#include "player/qxScreenSaverUtils.h"
#include "render3d/tests/GraphicsStart.h"
#include "storage/qxIni.h"

namespace orv {
namespace {

// Milliseconds as the monitors read them through AppTickProc. Only the tests advance it, so an
// interval can be checked to the exact tick, and SetUp resets it so that no test inherits
// another's time.
uint32_t TestNow = 1000;

class FormUtils : public testing::Test {
 protected:
  void SetUp() override {
    // The 20 ms checks tick through the application's posted events.
    if (!test::StartGraphics()) GTEST_SKIP() << "no application";
    TestNow = 1000;
    AppTickProc = [] { return TestNow; };
    FDisplay.Fake->Displays = {{1, {0, 0, 1024, 768}, {1024, 768}, 24, 60}};
    FDisplay.Fake->HasRecordedMouse = true;
    FreeScreen();
    Form = New<test::TJournalForm>();
    // Left, top, width and height: the window covers x from 100 up to 300 and y from 100 up to
    // 250, which the mouse positions in the tests rely on.
    Form->SetBounds(100, 100, 200, 150);
    Form->SetVisible(true);
  }
  void TearDown() override {
    // The window goes while the test clock is still installed. This also runs after a skipped
    // SetUp, when Form is still null.
    Form = nullptr;
    AppTickProc = nullptr;
  }
  // Only places the pointer; the tests call MouseEvent afterwards to make a monitor look at it.
  void MouseAt(int32_t x, int32_t y) {
    FDisplay.Fake->MouseX = x;
    FDisplay.Fake->MouseY = y;
  }
  // The window's mouse event, as the window raises it.
  void MouseEvent() { Form->GetEvents()->Perform(21, nullptr); }

  // Declared before Form, so the fake display outlives the window.
  test::TFakeDisplayScope FDisplay;
  TRef<test::TJournalForm> Form;
};

struct TCounter {
  int Calls = 0;
  void Count(TRefObject*) { ++Calls; }
};

TEST_F(FormUtils, FrozenMouseWakesOnFivePixelsAndFreezesAgain) {
  MouseAt(150, 150);
  TRef<TMouseMonitor> m = New<TMouseMonitor>(Form.Get(), false);
  TCounter changes;
  m->OnMouseFreezedChange = TNotifyEvent::Of<&TCounter::Count>(&changes);
  m->SetMouseFreezeInterval(1000);
  m->SetMouseFreezed(true);
  EXPECT_EQ(changes.Calls, 1);
  // Each move is at most 4 pixels per axis from (150, 150), where the mouse froze. From (150, 154)
  // to (146, 146) is 8 pixels down the y axis, yet it stays frozen, so the distance counts from
  // the freezing point and not from the last event. The diagonal, about 5.7 pixels long, shows
  // that the axes are judged separately.
  for (const TPoint move : {TPoint{154, 150}, TPoint{150, 154}, TPoint{146, 146}}) {
    MouseAt(move.X, move.Y);
    MouseEvent();
    EXPECT_TRUE(m->Freezed);
  }
  MouseAt(155, 150);
  MouseEvent();
  EXPECT_FALSE(m->Freezed);
  EXPECT_EQ(changes.Calls, 2);
  // Small moves do not restart the time; after more than the interval the check freezes it again.
  TestNow += 1000;
  // Exactly 1000 ms after waking is not yet more than the interval; the next tick, 1001 ms,
  // freezes it.
  MouseAt(157, 150);
  MouseEvent();
  EXPECT_FALSE(m->Freezed);
  TestNow += 1;
  MouseEvent();
  EXPECT_TRUE(m->Freezed);
  EXPECT_EQ(changes.Calls, 3);
  // Five pixels down wake it too.
  MouseAt(157, 155);
  MouseEvent();
  EXPECT_FALSE(m->Freezed);
}

TEST_F(FormUtils, IntervalZeroNeverChangesTheStateByItself) {
  MouseAt(150, 150);
  TRef<TMouseMonitor> frozen = New<TMouseMonitor>(Form.Get(), false);
  frozen->SetMouseFreezed(true);
  TRef<TMouseMonitor> awake = New<TMouseMonitor>(Form.Get(), false);
  for (int i = 0; i < 5; ++i) {
    // Steps of 40 pixels would wake a monitor with an interval, and 5000 ms would freeze one;
    // neither monitor here was given an interval.
    MouseAt(150 + 40 * i, 150);
    TestNow += 5000;
    MouseEvent();
  }
  EXPECT_TRUE(frozen->Freezed);
  EXPECT_FALSE(awake->Freezed);
  // With "-nomouse" mouse events are not looked at.
  awake->NoMouse = true;
  awake->SetMouseFreezeInterval(10);
  // Ten times the interval with the mouse at rest, so only NoMouse keeps the monitor awake.
  TestNow += 100;
  MouseEvent();
  EXPECT_FALSE(awake->Freezed);
}

TEST_F(FormUtils, EnterAndLeaveWithTheTimerOnlyInside) {
  TRef<TMouseMonitor> m = New<TMouseMonitor>(Form.Get(), false);
  TCounter enters, leaves;
  m->SetOnMouseEnter(TNotifyEvent::Of<&TCounter::Count>(&enters));
  m->SetOnMouseLeave(TNotifyEvent::Of<&TCounter::Count>(&leaves));
  struct TCase {
    TPoint Mouse;
    bool Inside;
  } cases[] = {{{100, 100}, true},  {{299, 249}, true}, {{300, 200}, false},
               {{200, 250}, false}, {{99, 120}, false}, {{150, 120}, true}};
  // The left and top edges belong to the window, the right and bottom ones do not: (299, 249) is
  // inside, x = 300 or y = 250 is outside. The order matters for the counts below: in, in, out,
  // out, out, in gives two enters and one leave, since staying on one side raises nothing.
  for (const TCase& c : cases) {
    MouseAt(c.Mouse.X, c.Mouse.Y);
    EXPECT_EQ(m->IsMouseInFormClientArea(), c.Inside) << c.Mouse.X << "," << c.Mouse.Y;
    MouseEvent();
    EXPECT_EQ(m->MouseInside, c.Inside);
    EXPECT_EQ(m->Timer != nullptr, c.Inside);
  }
  EXPECT_EQ(enters.Calls, 2);
  EXPECT_EQ(leaves.Calls, 1);
  // The mouse still rests at (150, 120), within the bounds, so it is the hiding that ends its stay
  // and drops the timer.
  Form->SetVisible(false);
  Form->GetEvents()->Perform(6, nullptr);
  EXPECT_FALSE(m->MouseInside);
  EXPECT_EQ(m->Timer, nullptr);
}

TEST_F(FormUtils, DestroyedWindowReleasesItsMonitors) {
  TRef<TMouseMonitor> kept = New<TMouseMonitor>(Form.Get(), false);
  New<TMouseMonitor>(Form.Get(), true);  // lives on its own until the window goes
  // The test's own reference keeps the monitor alive past the window, so its cleared Form can be
  // read.
  Form = nullptr;
  EXPECT_EQ(kept->Form, nullptr);
}

TEST_F(FormUtils, BoundsSaverRestoresAndWritesBack) {
  TRef<TIniFile> ini = New<TIniFile>();
  TIniSection* items = ini->GetSection(u"Window");
  items->SetString(u"bounds", u"1,2,3");
  {
    // Three numbers are not a complete bounds text, so the window keeps its place. The scope ends
    // this saver before another is attached to the same window and section.
    TRef<TFormBoundsSaver> ignored = New<TFormBoundsSaver>(Form.Get(), items, false);
    EXPECT_EQ(Form->GetBoundsRect(), (TRect{100, 100, 300, 250}));
  }
  items->SetString(u"bounds", u"10,20,300,200");
  items->SetString(u"maximized", u"1");
  TRef<TFormBoundsSaver> saver = New<TFormBoundsSaver>(Form.Get(), items, false);
  EXPECT_TRUE(Form->GetFormState().Contains(wfMaximized));
  // The text holds left, top, width and height: 10 + 300 = 310 and 20 + 200 = 220. NormalBounds
  // keeps them while the window is maximized.
  EXPECT_EQ(saver->NormalBounds, (TRect{10, 20, 310, 220}));
  Form->SetFormState(TQxFormState{});
  Form->SetBounds(30, 40, 400, 300);
  Form->GetEvents()->Perform(8, nullptr);
  // The saver is still referenced here, so the values are written without waiting for its own
  // destruction.
  Form = nullptr;
  EXPECT_EQ(items->GetString(u"bounds", u""), u"30,40,400,300");
  EXPECT_EQ(items->GetString(u"maximized", u""), u"0");
}

TEST(Placement, CentralPlacementAndBoundsText) {
  // Centring may go outside the area: (100 - 300) / 2 = -100 and (100 - 200) / 2 = -50. With true
  // the result is cut to the area.
  EXPECT_EQ(GetCentralPlacement(300, 200, TRect{0, 0, 100, 100}, false), (TRect{-100, -50, 200, 150}));
  EXPECT_EQ(GetCentralPlacement(300, 200, TRect{0, 0, 100, 100}, true), (TRect{0, 0, 100, 100}));
  // An odd remainder rounds down: (101 - 50) / 2 gives 25, and the size stays 50.
  EXPECT_EQ(GetCentralPlacement(50, 50, TRect{0, 0, 101, 101}, false), (TRect{25, 25, 75, 75}));
  // An empty size gives the empty rectangle, not a point in the middle.
  EXPECT_EQ(GetCentralPlacement(0, 0, TRect{0, 0, 100, 100}, true), EMPTYRECT);
  EXPECT_EQ(BoundsToStr(TRect{10, 20, 110, 220}), u"10,20,100,200");
  EXPECT_FALSE(ScreenSaver()->Start());
  EXPECT_FALSE(ScreenSaver()->IsStarted());
  EXPECT_EQ(ScreenSaver(), ScreenSaver());
}

}  // namespace
}  // namespace orv
