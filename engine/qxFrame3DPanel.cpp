/*
 * Paints a panel through the 3D screen of its window and runs the animation loop of a show.
 * Painting goes from DoPaint to the virtual DoPaint3D and on to the OnPaint3D hook, with the
 * screen's state saved before and restored after. The animator starts when SetPaused(false) posts
 * an event, or enables the timer in timer mode; OnEvent then stays inside Loop until a pause.
 * Paused asks for the end and Posted tells that a start is still under way, so pausing and
 * resuming within a turn continues the same loop.
 */
#include "engine/qxFrame3DPanel.h"

#include <algorithm>
#include <cmath>

#include "app/qxApplication.h"
#include "app/qxEventUtils.h"
#include "app/wpScreen.h"
#include "foundation/SysLock.h"
#include "foundation/qxGuards.h"
#include "foundation/viViroDazar.h"
#include "foundation/zuVed.h"
#include "toolkit/qxDev3DDrawer.h"
#include "toolkit/qxDrawForm.h"
#include "toolkit/qxDrawFormServices.h"

namespace orv {

namespace {

constexpr int32_t kGlobalMoveEvent = 10;

// The walk starts at the control itself and ends at the root, so a null sender matches nothing.
bool IsSelfOrAncestor(TFrameControl* control, TRefObject* sender) {
  for (TFrameControl* c = control; c; c = c->fParent)
    if (c == sender) return true;
  return false;
}

// A null surface, another kind of surface and another kind of drawer all give null, so callers
// need only one test.
TDev3DDrawer* DrawerOf(TDrawSurface* surface) {
  auto* dev = dynamic_cast<TDevDrawSurface*>(surface);
  return dev ? dynamic_cast<TDev3DDrawer*>(dev->Drawer.Get()) : nullptr;
}

void Rect3D(T3DScreen* screen, float l, float t, float r, float b, float z, const TFColorA& c) {
  screen->Draw2Triangles(T3DPoint{l, t, z}, T3DPoint{r, t, z}, T3DPoint{l, b, z}, T3DPoint{r, b, z}, c, c, c,
                         c);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFrame3DPanel

T3DScreen* TFrame3DPanel::GetScreen() {
  auto* services = dynamic_cast<TDrawFormServices*>(FormServices);
  TServiceForm* form = services ? services->GetForm() : nullptr;
  TDev3DDrawer* drawer = form ? DrawerOf(form->GetSurface()) : nullptr;
  return drawer ? drawer->Screen.Get() : nullptr;
}

void TFrame3DPanel::DoPaint(TDrawSurface* surface) {
  TDev3DDrawer* drawer = DrawerOf(surface);
  if (!drawer || !drawer->Screen) return;
  // This reference keeps the screen alive through the paint hook, because its state is restored
  // afterwards.
  TRef<T3DScreen> screen = drawer->Screen;
  // The panel in window client pixels: its origin as the root control sees it.
  const TPoint origin = AbsoluteToClient(GetRootControl(this), ClientToAbsolute(0, 0));
  const TRect rect{origin.X, origin.Y, origin.X + GetWidth(), origin.Y + GetHeight()};
  TRect clip;
  // The unchecked cast comes only after DrawerOf has recognised the surface. A panel wholly
  // outside the clip returns before the screen's state is touched.
  if (!IntersectRect(clip, rect, static_cast<TDrawSurfaceEx*>(surface)->Clip)) return;
  TScreenState stored{};
  screen->StoreState(stored);
  try {
    DoPaint3D(screen.Get(), rect, clip);
  } catch (...) {
    // A failing 3D paint must not stop the window's pass.
    LogCaughtException("TFrame3DPanel.DoPaint");
  }
  // Reached after a caught exception too, so a failed hook cannot leave its mapping to whatever is
  // drawn next.
  screen->SetScreenState(stored);
}

void TFrame3DPanel::DoPaint3D(T3DScreen* screen, const TRect& rect, const TRect& clip) {
  const float w = float(rect.Right - rect.Left), h = float(rect.Bottom - rect.Top);
  // Width and height are divisors here, so an empty panel keeps the old mapping. For a rectangle
  // from (100, 50) to (500, 250) the last two values are 200 / 400 = 0.5 and 100 / 200 = 0.5. The
  // hook below runs in either case, even with a null screen.
  if (screen && w > 0 && h > 0)
    screen->SetScreenState(TScreenState{rect, TFloatRect{0, 0, w, h}, TFloatSize{w, h}, TFloatPoint{0, 0},
                                        2.0 * rect.Left / w, 2.0 * rect.Top / h});
  if (OnPaint3D) OnPaint3D(screen, rect, clip);
}

void TFrame3DPanel::DoMouse(qxDrawFrameUtils::TMouseData* mouse) {
  TFormComponent::DoMouse(mouse);
  if (!mouse->Captured && mouse->Action == mDown && mouse->Button == 1) Click();
}

void TFrame3DPanel::SetTrackGlobalMove(bool value) {
  // Repeating the current value must do nothing, or the panel would be added to the same event
  // lists twice.
  if (value == TrackGlobalMove) return;
  TrackGlobalMove = value;
  for (TFrameControl* c = this; c; c = c->fParent) {
    if (value)
      c->GetEvents()->Add(kGlobalMoveEvent, this);
    else
      c->GetEvents()->Remove(kGlobalMoveEvent, this);
  }
}

void TFrame3DPanel::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  if (eventID == kGlobalMoveEvent && IsSelfOrAncestor(this, sender)) DoGlobalMove();
  TFormComponent::EventProc(sender, eventID, data);
}

// ---------------------------------------------------------------------------------------------
// TTest3DPanel

void TTest3DPanel::DoPaint3D(T3DScreen* screen, const TRect& rect, const TRect& clip) {
  // The base call comes first because it sets the mapping that makes the coordinates below panel
  // pixels.
  TFrame3DPanel::DoPaint3D(screen, rect, clip);
  if (!screen) return;
  const float w = float(rect.Right - rect.Left), h = float(rect.Bottom - rect.Top);
  // Reaches 10 units past each edge: on a 400 by 200 panel it spans -10 to 410 and -10 to 210.
  Rect3D(screen, -10, -10, w + 10, h + 10, 0, CLA_NAVY);
  Rect3D(screen, 1, 1, w - 1, h - 1, 0, CLA_YELLOW);
  Rect3D(screen, 2, 2, w - 2, h - 2, 0, CLA_GREEN);
  Rect3D(screen, 2, 2, w - 2, h - 2, 200, FColorA(255, 0, 0, 255));
  Rect3D(screen, 2, 2, w - 2, h - 2, 500, FColorA(0, 0, 255, 255));
  Rect3D(screen, 2, 2, w - 2, h - 2, 10000, RandomFColorA(255));
}

// ---------------------------------------------------------------------------------------------
// TPlayAnimator

double DefTimeFunc() {
  return double(TimeGetTimeEx());
}

void DefWaitFunc(uint32_t ms) {
  Sleep(ms);
}

void DefQuietWaitFunc(uint32_t ms) {
  if (App)
    App->WaitMessage(ms);
  else
    Sleep(ms);
}

// Integer division: 144 Hz gives 1000 / 144 = 6, less 1 is 5 ms. At 1000 Hz the result would be 0
// and is raised to 1; a negative rate turns into a huge unsigned one and also ends at 1.
int32_t TPlayAnimator::IntervalForRate(int32_t rate) {
  const uint32_t r = uint32_t(rate);
  if (r <= 60) return 15;
  return std::max(int32_t(1000 / r) - 1, 1);
}

TPlayAnimator::TPlayAnimator(TFormServices* formServices, TAnimatorTimeFunc timeFunc)
    : FormServices(formServices), TimeFunc(timeFunc ? timeFunc : &DefTimeFunc) {
  if (FormServices && FormServices->Events) FormServices->Events->Add(0, this);
  if (App) AppEventID = App->RegisterNewEvent(TEventCallback::Of<&TPlayAnimator::OnEvent>(this));
  Interval = IntervalForRate(Screen()->GetVRate());
  Paused = true;
  Timer.Init();
  Timer.SetInterval(Interval);
  Timer.SetOnTimer(TTimerProc::Of<&TPlayAnimator::DoTimerCallback>(this));
  TimerMode = DEFTIMERMODE;
}

void TPlayAnimator::Dispose() {
  FormServices = nullptr;
  // Pausing alone is not enough: Posted falls only when OnEvent returns, so the loop must have
  // left the stack.
  ORV_ASSERT(!Posted && Paused, "TPlayAnimator disposed while running");
  Timer.Free();
  // A start event still queued must find nobody.
  if (App && AppEventID) App->UnregisterEvent(AppEventID, TEventCallback::Of<&TPlayAnimator::OnEvent>(this));
  AppEventID = 0;
  TEventHandler::Dispose();
}

void TPlayAnimator::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  if (eventID == 0 && FormServices && sender == FormServices) {
    FormServices = nullptr;
    // Loop looks at this flag after pumping messages and ends there, without another frame.
    FormGone = true;
  }
  TEventHandler::EventProc(sender, eventID, data);
}

void TPlayAnimator::SetPaused(bool value) {
  if (value == Paused) return;
  Paused = value;
  // While Posted is set, a loop or an enabled timer still exists and will see the cleared Paused
  // by itself. Posting again would start a second loop nested in the first.
  if (!value && !Posted) {
    if (TimerMode) {
      Timer.SetEnabled(true);
      Posted = true;
    } else if (App && AppEventID) {
      App->Post(AppEventID, New<TSilentData>());
      Posted = true;
    }
  }
  if (OnPauseChange) OnPauseChange(this);
}

void TPlayAnimator::SetTime(double t) {
  if (!(t >= 0)) t = 0;  // negative and not-a-number
  if (t == Time) return;
  const bool running = !Paused;
  // Paused around the change so that the new time is never mixed with the old offset;
  // OnPauseChange therefore fires twice for a running animator.
  if (running) SetPaused(true);
  Time = t;
  // Makes the next turn keep Time as set here instead of computing it from the clock.
  Resync = true;
  if (running) SetPaused(false);
  if (OnTimeChange) OnTimeChange(this);
}

bool TPlayAnimator::Refresh() {
  if (!OnTime) return false;
  try {
    return OnTime(Time, Paused);
  } catch (...) {
    // One failed frame does not stop the show.
    LogCaughtException("TPlayAnimator.Refresh");
  }
  return false;
}

void TPlayAnimator::OnEvent(TRefObject*, uint32_t eventID, TRefObject*) {
  if (eventID != AppEventID) {
    ORV_ASSERT_FAIL("TPlayAnimator: a foreign event");
    return;
  }
  ORV_ASSERT(Posted, "TPlayAnimator: a start event that was not posted");
  // Handlers run inside the loop may drop the last outside reference. The guard below is destroyed
  // before this one, so Posted is still written to a live object.
  TRef<TPlayAnimator> hold(this);
  auto done = MakeScopeGuard([this] { Posted = false; });
  if (FormServices && FormServices->IsModalLock())
    SetPaused(true);
  else
    Loop();
}

void TPlayAnimator::Loop() {
  Resync = true;
  double offset = 0;
  if (Paused) return;
  do {
    const double start = TimeFunc();
    if (Resync) {
      // With Time 500 and the clock at 10000 the offset is -9500, so a turn starting at 10016
      // shows 516.
      offset = Time - start;
      Resync = false;
    } else {
      Time = start + offset;
    }
    const bool painted = Refresh();
    if (App) App->ProcessMessages();
    // Tested right after the pump, since a pause or the end of the services arrives through the
    // messages handled there.
    if (FormGone || Paused) return;
    // Compared as unsigned: a clock that went back counts as a long stall.
    const uint32_t spent = uint32_t(int64_t(std::nearbyint(TimeFunc() - start)));
    if (spent < uint32_t(Interval)) {
      // A turn that painted was paced by the present; one that did not would come round again at
      // once, with nothing new to show.
      if (painted) {
        Sleep(0);
      } else if (IsQuiet()) {
        // Nothing changes with time: the next turn comes with the next event.
        if (QuietWaitFunc) QuietWaitFunc(QuietWaitMs);
      } else if (WaitFunc) {
        WaitFunc(uint32_t(Interval) - spent);
      }
    } else if (!Resync && spent >= uint32_t(std::max(3 * Interval, 50))) {
      // With an interval of 15 the limit is 50 ms: turns of 15 to 49 ms go on without waiting and
      // time runs through them. If the turn at 516 takes 200 ms, the next one shows 516 again and
      // counts on from there.
      Resync = true;
    }
  } while (App && !App->GetTerminated());
}

bool TPlayAnimator::IsQuiet() {
  if (!OnQuiet) return false;
  try {
    return OnQuiet();
  } catch (...) {
    // As a turn that did not know: the next one comes after the interval.
    LogCaughtException("TPlayAnimator.IsQuiet");
  }
  return false;
}

void TPlayAnimator::DoTimerCallback(TTimerEvent*) {
  if (Paused) {
    // SetPaused leaves the timer running, so it is stopped here at the first tick after a pause.
    // Clearing Posted lets the next resume enable it again.
    Timer.SetEnabled(false);
    Posted = false;
    return;
  }
  const double t = TimeFunc();
  if (Resync)
    Resync = false;
  else
    Time = t;
  // The timer keeps the pace: a turn that did not paint waits for the next tick anyway.
  (void)Refresh();
}

}  // namespace orv
