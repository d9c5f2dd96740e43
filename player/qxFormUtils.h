#pragma once
// Small services for windows: a mouse monitor that tells when the mouse enters and leaves a
// window's client area, when the window is activated, and when the mouse has rested (frozen) for a
// while, which the player uses to hide the cursor; a bounds saver that restores a window's position,
// size and maximised state from two INI items and writes them back when the window goes; and the
// placement and formatting routines around them.
//
// Main thread only; the 20 ms checks arrive through the shared timer on the main thread.

#include <cstdint>
#include <string>

#include "app/qxEvents.h"
#include "app/qxTimer2.h"
#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"
#include "storage/qxIni.h"

namespace orv {

class TQxForm;

class TMouseMonitor : public TEventHandler {
 public:
  // Form must be given; the monitor listens to its events 0, 1, 2, 4, 6 and 21. With OwnsSelf it
  // frees itself when the window goes (the creator's reference becomes the window's).
  TMouseMonitor(TQxForm* form, bool ownsSelf);
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  void ReleaseForm();
  void SetOnMouseEnter(TNotifyEvent handler) { OnMouseEnter = handler; }
  // Stores the handler; when the mouse is inside now, the check runs (and starts the timer).
  void SetOnMouseLeave(TNotifyEvent handler);
  // The mouse in the visible window's client rectangle (left and top edges inside).
  bool IsMouseInFormClientArea();
  void DoMouseEnter();
  void DoMouseLeave();
  // The check: enter and leave, the 20 ms timer while inside (a quarter of a second once the pointer
  // has rested for a second), freezing after the interval.
  void CheckMouseVis();
  // Restarts the time and position; tells OnMouseFreezedChange when the state changes.
  void SetMouseFreezed(bool value);
  // A move of 5 pixels or more on either axis unfreezes (not with interval 0).
  void CheckMouseMove();
  // A negative interval is 0 (never frozen by time).
  void SetMouseFreezeInterval(int32_t interval);

  TQxForm* Form = nullptr;  // nil after release; the window is not held
  bool OwnsSelf;
  TTimerEvent* Timer = nullptr;
  bool MouseInside = false;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnCaptureRelease;
  int32_t FreezeInterval = 0;
  bool Freezed = false;
  TPoint LastMousePos{-2147483647, -2147483647};
  uint32_t LastMoveTime = 0;
  bool NoMouse = false;
  TNotifyEvent OnMouseFreezedChange;
  TNotifyEvent OnCheckCursor;
  TMethod<void(TRefObject* sender, bool active)> OnFormActiveChange;

 private:
  void OnTimer(TTimerEvent*) { CheckMouseVis(); }
  bool IsInFormClientArea(const TPoint& screenPos);
  // The reference a self-owning monitor keeps on itself until its window goes.
  TRef<TMouseMonitor> FSelf;
  // Where the last check found the pointer, how many checks in a row found it there, and the
  // timer's interval.
  TPoint FCheckPos{-2147483647, -2147483647};
  int32_t FRestChecks = 0;
  int32_t FTimerInterval = 0;
};

class TFormBoundsSaver : public TEventHandler {
 public:
  // Form and Ini must be given: the window gets "bounds" (Left, Top, Width, Height) when it holds
  // exactly four items, then is maximised when "maximized" reads true.
  TFormBoundsSaver(TQxForm* form, TIniList* ini, bool ownsSelf);
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  // Writes "bounds" (the last normal bounds) and "maximized", then forgets the window.
  void ReleaseForm();
  // The bounds while the window is neither minimised nor maximised.
  void UpdateSize();
  // The window's bounds when none were recorded yet.
  void SetUndefinedBounds(const TRect& r);

  TQxForm* Form = nullptr;
  TRef<TIniList> Ini;
  bool OwnsSelf;
  TRect NormalBounds = EMPTYRECT;

 private:
  TRef<TFormBoundsSaver> FSelf;
};

// A Width x Height rectangle centred in R; with Clip its intersection with R (EMPTYRECT when they do
// not meet).
TRect GetCentralPlacement(int32_t width, int32_t height, const TRect& r, bool clip);
// "Left,Top,Width,Height".
std::u16string BoundsToStr(const TRect& r);
// The mouse's screen position.
TPoint GetMouseScreenPos();

}  // namespace orv
