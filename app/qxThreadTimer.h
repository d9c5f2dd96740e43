#pragma once
// A timer whose ticks come from a thread of its own and reach the main thread as posted events of an
// event list (normally App). At most one tick is in flight: ticks that fall due while one is pending
// are dropped, so a busy main thread never finds a backlog; a tick left unanswered for more than a
// second is given up and a new one posted.

#include <cstdint>

#include "app/qxEventList.h"
#include "app/qxTimer2.h"
#include "foundation/qxMonitors.h"

namespace orv {

// The tick thread. Its lock guards its own fields and the owner's tick state.
class TTimeMonitor : public TActiveMonitor {
 public:
  void Run();  // the activity

  TRef<TEventMPSemaphore> Signal;
  TNotifyEvent Callback;  // the owning timer's DoThreadCallback
  bool Enabled = false;
  int32_t Interval = 0;
  // A tick was posted and not yet performed: the thread waits for it instead of waking each interval.
  bool TickOut = false;
};

class TThreadTimer;

// The data of a posted tick. It names its timer without holding it: a timer that goes unregisters
// its callback, so a tick still queued for it reaches nobody.
class TThreadTimerTick : public TRefObject {
 public:
  explicit TThreadTimerTick(TThreadTimer* timer) : Timer(timer) {}
  TThreadTimer* Timer;
};

class TThreadTimer : public TCustomTimer {
 public:
  static constexpr uint32_t NO_ID = 0xFFFFFFFFu;
  // A tick unanswered for longer than this (ms) is given up and posted again.
  static constexpr uint32_t TickGiveUpMs = 1000;

  // Ticks go to the list as TickID (NO_ID: a fresh id); StopID (unless NO_ID) stops the timer.
  TThreadTimer(TPostEventList* list, uint32_t stopID, uint32_t tickID);
  void Dispose() override;
  void UpdateTimer() override;

  // Stops the thread and detaches from the list; the timer posts nothing from then on.
  void Clear();
  void EventCallback(TRefObject* sender, uint32_t eventID, TRefObject* data);
  // The thread half of a tick, run under the monitor's lock.
  void DoThreadCallback(TRefObject* sender);

  uint32_t GetTickID() const { return TickID; }
  TPostEventList* GetList() const { return List; }
  bool GetTickPending() const { return TickPending; }

 protected:
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TRef<TTimeMonitor> Monitor;  // made on the first enabling
  // Not counted: the list outlives its timers. Timers of App stop on its end event 0, which App
  // performs at the latest when it goes; counting it would keep App alive through its own timer.
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TPostEventList* List;       // nil after Clear
  uint32_t TickID = NO_ID;    // NOLINT(readability-identifier-naming): the design's name
  uint32_t StopID = NO_ID;    // NOLINT(readability-identifier-naming): the design's name
  bool TickPending = false;   // NOLINT(readability-identifier-naming): the design's name
  uint32_t LastTickTime = 0;  // NOLINT(readability-identifier-naming): the design's name
};

}  // namespace orv
