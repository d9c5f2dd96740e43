#pragma once
// Timers on the main thread. TCustomTimer is the abstract platform timer; TMultiTimer multiplexes
// any number of registrations (TTimerEvent, each with its own interval and tag) over one platform
// timer made by the AllocTimer hook, and TTimerHelper is the record through which an object holds
// one registration. Late periods are coalesced: one call per tick, with Skipped telling how many
// periods passed without a call, and the schedule stays anchored to its start.

#include <cstdint>

#include "app/AppPorting.h"
#include "foundation/SysObj.h"
#include "foundation/qxLists.h"
#include "foundation/ziZevod.h"

namespace orv {

// AppTickProc (app/AppPorting.h) when set, else TimeGetTime.
uint32_t AppTimeGetTime();

class TCustomTimer : public TRefObject {
 public:
  explicit TCustomTimer(uint32_t interval) : Interval(interval) {}
  // Disables an enabled timer first.
  void Dispose() override;
  virtual void SetEnabled(bool value);
  virtual void SetInterval(uint32_t value);
  virtual void SetOnTimer(TNotifyEvent value);
  virtual void UpdateTimer() {}
  // Calls OnTimer when the timer is enabled and has one.
  void PerformTimer();

  bool GetEnabled() const { return Enabled; }
  uint32_t GetInterval() const { return Interval; }

 protected:
  uint32_t Interval;     // NOLINT(readability-identifier-naming): the design's name
  bool Enabled = false;  // NOLINT(readability-identifier-naming): the design's name
  TNotifyEvent OnTimer;  // NOLINT(readability-identifier-naming): the design's name
};

class TTimerEvent;
using TTimerProc = TMethod<void(TTimerEvent* event)>;

// One registration as its callback sees it.
class TTimerEvent : public TRefObject {
 public:
  int32_t Interval = 0;
  int32_t Tag = 0;
  TTimerProc Proc;
  int32_t Count = 0;    // periods elapsed so far
  int32_t Skipped = 0;  // periods that passed without a call before the latest call
};

class TMultiTimerEvent : public TTimerEvent {
 public:
  void Callback() { Proc(this); }

  int32_t LockCount = 0;  // holders
  uint32_t StartTime = 0;
  uint32_t NextDue = 0;  // when the next period ends
};

class TMultiTimer : public TRefObject {
 public:
  TMultiTimer();
  // The registrations must all be released.
  void Dispose() override;

  // A registration held once by the caller; nil for an interval below 1 or without a procedure.
  TTimerEvent* CreateEvent(TTimerProc proc, int32_t interval, int32_t tag);
  void ReleaseEvent(TTimerEvent*& event);
  void LockEvent(TTimerEvent* event);
  // One holder less; the last one removes and frees the registration and clears Event.
  void UnlockEvent(TTimerEvent*& event);
  // Each tick of the platform timer.
  void TimerProc(TRefObject* sender);

  TCustomTimer* GetTimer() const { return Timer.Get(); }
  int32_t EventCount() const { return Events ? Events->Count() : 0; }

 protected:
  TRef<TCustomTimer> Timer;  // NOLINT(readability-identifier-naming): the design's name
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TRef<TList> Events;                    // owns one reference to each registration
  uint32_t ProgrammedDue = 0xFFFFFFFFu;  // NOLINT(readability-identifier-naming): the design's name
};

// The shared multiplexer: made on first use, freed by the unit's end.
extern TMultiTimer* MultiTimer;

// Registers with MultiTimer (made on first use); nil for an interval below 1 or without a procedure.
TTimerEvent* CreateTimerEvent(TTimerProc proc, int32_t interval, int32_t tag);
// Releases the registration when there is one and clears Event.
void ReleaseTimerEvent(TTimerEvent*& event);

// One registration in the shared timer, held by an object. Restarting (a new procedure, interval or
// tag while enabled) makes a new registration whose phase starts again now.
struct TTimerHelper {
  TTimerEvent* Event = nullptr;  // nil while disabled
  TTimerProc OnTimer;
  int32_t Interval = 0;
  int32_t Tag = 0;

  void Init();
  void Free();
  bool GetEnabled() const { return Event != nullptr; }
  void SetEnabled(bool value);
  void SetOnTimer(TTimerProc proc);
  void SetInterval(int32_t value);
  void SetTag(int32_t value);

 private:
  void Restart();
};

}  // namespace orv
