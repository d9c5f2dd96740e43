#pragma once
// Drawing a control through the window's 3D screen at the display's pace.
//
// TFrame3DPanel is a form component that, when the window paints, maps the window's 3D screen onto
// its own rectangle (scene units are the panel's pixels, (0, 0) its top-left corner) and calls its
// 3D paint hook; the show viewer derives from it. TPlayAnimator is the animation loop of a playing
// show: it runs inside one posted application event, asks for one frame each turn, pumps the
// application's messages between turns (input, timers and paints run nested inside it), and keeps
// a play time that does not jump over a stalled turn. A turn that painted is paced by the 3D
// screen's paced presents; a turn that did not (nothing on the picture changed) waits out the rest
// of the animator's interval.
//
// Main thread only.

#include <cstdint>

#include "app/qxEvents.h"
#include "app/qxTimer2.h"
#include "foundation/SysObj.h"
#include "render3d/Dev3DApp2.h"
#include "toolkit/qxFormServices.h"

namespace orv {

using TPaint3DProc = TMethod<void(T3DScreen* screen, const TRect& rect, const TRect& clip)>;

class TFrame3DPanel : public TFormComponent {
 public:
  using TFormComponent::TFormComponent;

  // Event 10 of the panel or of an ancestor, while tracked, is a move on the screen.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  // Only on a window drawn through the 3D layer: the screen is mapped to the panel, DoPaint3D runs
  // (an exception of it is dropped), and the screen's mapping is put back.
  void DoPaint(TDrawSurface* surface) override;
  // A press of the left button without a capture is a click.
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  // The screen's mapping becomes Rect with scene units of pixels; then OnPaint3D.
  virtual void DoPaint3D(T3DScreen* screen, const TRect& rect, const TRect& clip);
  virtual void DoGlobalMove() {}
  void OnCreate() override {}
  void Click() { DoClick(); }

  // The 3D screen of the window's drawer, or nil when the window draws otherwise.
  T3DScreen* GetScreen();
  // Listens to moves (event 10) of the panel and of every control above it.
  void SetTrackGlobalMove(bool value);

  bool TrackGlobalMove = false;
  TPaint3DProc OnPaint3D;
};

// A panel that shows how the screen is mapped onto it: six plain rectangles around and inside it, at
// growing depths. The player never makes one.
class TTest3DPanel : public TFrame3DPanel {
 public:
  using TFrame3DPanel::TFrame3DPanel;
  void DoPaint3D(T3DScreen* screen, const TRect& rect, const TRect& clip) override;
};

// Milliseconds as a double; the default is the system's 64-bit millisecond clock.
using TAnimatorTimeFunc = double (*)();
double DefTimeFunc();
// Drive repaints from a timer instead of the loop.
constexpr bool DEFTIMERMODE = false;

// A turn of the loop; whether it painted.
using TAnimatorTimeProc = TMethod<bool(double time, bool paused)>;
// Waits the milliseconds given; the default sleeps.
using TAnimatorWaitFunc = void (*)(uint32_t ms);
void DefWaitFunc(uint32_t ms);
// Waits until an event of the application is queued, the milliseconds given at most.
void DefQuietWaitFunc(uint32_t ms);
// Whether nothing on the screen can change before an event comes (input, a window's paint, a message
// of another thread).
using TAnimatorQuietProc = TMethod<bool()>;

class TPlayAnimator : public TEventHandler {
 public:
  // Listens to the services going (their event 0); paused.
  TPlayAnimator(TFormServices* formServices, TAnimatorTimeFunc timeFunc);
  // The owner pauses it first and lets its loop end: anything else is reported.
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  // Un-pausing posts the start event (or starts the timer in timer mode).
  void SetPaused(bool value);
  bool GetPaused() const { return Paused; }
  // Jumps the play time (negative or not a number: 0); a running animator picks up from there.
  void SetTime(double t);
  double GetTime() const { return Time; }
  // OnTime with the play time; whether it painted (an exception of it is dropped, as a turn that did
  // not paint).
  bool Refresh();
  // The posted start event: the loop, unless a modal window is up (then the animator pauses).
  void OnEvent(TRefObject* sender, uint32_t eventID, TRefObject* data);
  void DoTimerCallback(TTimerEvent* event);

  // 15 ms up to 60 Hz (0 for an unknown rate), else 1000 div rate - 1, at least 1.
  static int32_t IntervalForRate(int32_t rate);

  TFormServices* FormServices;  // nil once they went
  bool FormGone = false;
  TAnimatorTimeFunc TimeFunc;
  TAnimatorWaitFunc WaitFunc = &DefWaitFunc;
  TAnimatorWaitFunc QuietWaitFunc = &DefQuietWaitFunc;
  uint32_t AppEventID = 0;
  double Time = 0;
  bool Paused = true;
  bool Posted = false;
  bool Resync = false;
  int32_t Interval = 15;
  bool TimerMode = DEFTIMERMODE;
  TTimerHelper Timer;
  TAnimatorTimeProc OnTime;
  // Asked after a turn that painted nothing. True: the loop waits for the next event (QuietWaitMs
  // at most) instead of turning every interval; an event is followed by a turn as before.
  TAnimatorQuietProc OnQuiet;
  static constexpr uint32_t QuietWaitMs = 250;
  TNotifyEvent OnTimeChange;
  TNotifyEvent OnPauseChange;

 private:
  void Loop();
  // OnQuiet's answer; false without it or when it raised.
  bool IsQuiet();
};

}  // namespace orv
