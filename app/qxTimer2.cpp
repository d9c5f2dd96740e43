/*
 * Runs the program's periodic callbacks off a single platform timer. CreateTimerEvent makes
 * MultiTimer at need and returns a registration; the platform timer is set for the nearest due
 * time and fires TimerProc, which brings each registration up to the clock, calls it once if a
 * period has ended, and sets the timer again. TTimerHelper wraps create and release for an owner.
 * Nothing here takes a lock, so registering, releasing and ticking belong on one thread, and
 * AllocTimer must be filled before the first registration.
 */
#include "app/qxTimer2.h"

#include "foundation/SysLock.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"

namespace orv {

std::atomic<TAppTickProc> AppTickProc{nullptr};
TAllocTimerProc AllocTimer = nullptr;

namespace {

const TPortingHook AllocTimerFilled("AllocTimer", [] { return AllocTimer != nullptr; });

}  // namespace
TMultiTimer* MultiTimer = nullptr;

uint32_t AppTimeGetTime() {
  // Read once: a test may take its clock away between a check and a call.
  const TAppTickProc tick = AppTickProc;
  return tick ? tick() : TimeGetTime();
}

namespace {

void FinalizeQxTimer2() {
  FreeAndNil(MultiTimer);
}

TUnitRegistration QxTimer2Unit(uo_qxTimer2, "qxTimer2", nullptr, FinalizeQxTimer2);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCustomTimer

void TCustomTimer::Dispose() {
  if (Enabled) SetEnabled(false);
  TRefObject::Dispose();
}

void TCustomTimer::SetEnabled(bool value) {
  if (value == Enabled) return;
  Enabled = value;
  UpdateTimer();
}

void TCustomTimer::SetInterval(uint32_t value) {
  if (value == Interval) return;
  Interval = value;
  UpdateTimer();
}

void TCustomTimer::SetOnTimer(TNotifyEvent value) {
  if (!value && !OnTimer) return;
  OnTimer = value;
  UpdateTimer();
}

void TCustomTimer::PerformTimer() {
  // Enabled is tested here as well, so a tick delivered after the timer was switched off calls
  // nobody.
  if (Enabled && OnTimer) OnTimer(this);
}

// ---------------------------------------------------------------------------------------------
// TMultiTimer

TMultiTimer::TMultiTimer() : Events(New<TList>()) {
  ORV_ASSERT(AllocTimer != nullptr, "qxTimer2: no platform timer (AllocTimer)");
  if (AllocTimer) Timer = AllocTimer();
  if (Timer) Timer->SetOnTimer(TNotifyEvent::Of<&TMultiTimer::TimerProc>(this));
}

void TMultiTimer::Dispose() {
  ORV_ASSERT(!Events || Events->Count() == 0, "qxTimer2: MultiTimer freed with registrations");
  if (Events) Events->FreeItems();
  Events = nullptr;
  Timer = nullptr;
  TRefObject::Dispose();
}

TTimerEvent* TMultiTimer::CreateEvent(TTimerProc proc, int32_t interval, int32_t tag) {
  if (interval < 1 || !proc) return nullptr;
  const uint32_t now = AppTimeGetTime();
  TRef<TMultiTimerEvent> event = New<TMultiTimerEvent>();
  event->Interval = interval;
  event->Tag = tag;
  event->Proc = proc;
  event->StartTime = now;
  event->NextDue = now + static_cast<uint32_t>(interval);
  // The caller's own hold, given back through ReleaseEvent. The pointer returned below is
  // borrowed: the list has the reference, and the last unlock frees it.
  event->LockCount = 1;
  TMultiTimerEvent* raw = event.Get();
  Events->Add(event.Detach());
  if (!Timer) return raw;
  // The signed difference keeps the order right when the millisecond clock wraps. With
  // ProgrammedDue 5000, a registration due at 5400 gives -400 and the running timer is left alone,
  // as TimerProc will plan for it; one due at 4700 gives 300 and the timer is brought forward.
  if (Timer->GetEnabled() && static_cast<int32_t>(ProgrammedDue - raw->NextDue) <= 0) return raw;
  Timer->SetInterval(static_cast<uint32_t>(interval));
  ProgrammedDue = raw->NextDue;
  Timer->SetEnabled(true);
  return raw;
}

void TMultiTimer::LockEvent(TTimerEvent* event) {
  ORV_ASSERT(event != nullptr, "qxTimer2: LockEvent without event");
  if (auto* e = dynamic_cast<TMultiTimerEvent*>(event)) ++e->LockCount;
}

void TMultiTimer::UnlockEvent(TTimerEvent*& event) {
  ORV_ASSERT(event != nullptr, "qxTimer2: UnlockEvent without event");
  auto* e = dynamic_cast<TMultiTimerEvent*>(event);
  if (!e) return;
  if (--e->LockCount > 0) return;
  Events->Remove(e);
  if (Events->Count() == 0 && Timer) Timer->SetEnabled(false);
  // Cleared only when the last hold goes, which is how TimerProc learns that a callback gave up
  // its registration.
  event = nullptr;
  Free(e);
}

void TMultiTimer::ReleaseEvent(TTimerEvent*& event) {
  if (event) UnlockEvent(event);
  event = nullptr;
}

void TMultiTimer::TimerProc(TRefObject*) {
  int32_t minWait = 2147483647;
  const uint32_t now = AppTimeGetTime();
  int32_t i = 0;
  while (i < Events->Count()) {
    auto* event = static_cast<TMultiTimerEvent*>(Events->GetItems(i));
    TTimerEvent* held = event;
    // A callback may release its own registration: that takes LockCount from 2 to 1, and the
    // object lives until the unlock below takes it to 0.
    LockEvent(held);
    // A callback that raises still gives the registration up.
    auto unlock = MakeScopeGuard([this, &held] { UnlockEvent(held); });
    int32_t wait = static_cast<int32_t>(event->NextDue - now);
    if (wait <= 0) {
      int32_t n = 0;
      // Steps by whole periods instead of restarting from now, which keeps the phase. With
      // Interval 100, NextDue 1000 and now 1250, wait goes -250, -150, -50, 50: n is 3, NextDue
      // 1300 and Skipped 2, with one call for the three periods.
      while (wait <= 0) {
        event->NextDue += static_cast<uint32_t>(event->Interval);
        wait += event->Interval;
        ++n;
      }
      event->Skipped = n - 1;
      event->Count += n;
      event->Callback();
    }
    // The time to the next due period, so the platform timer is never set into the past.
    if (wait < minWait) minWait = wait;
    unlock.Run();
    if (held) {
      // Looked up afresh because the callback may have released entries ahead of this one,
      // shifting it down; i + 1 would then pass over a neighbour.
      const int32_t at = Events->IndexOf(held);
      i = at >= 0 ? at + 1 : i;
    }
    // A freed registration's successor has moved into its place.
  }
  // The platform timer is set for the nearest due period, later ones included: left at the shortest
  // wait it ever had (a tick that came a millisecond before a period ended), it would wake the
  // program every millisecond for as long as anything is registered.
  if (Timer && Events->Count() > 0 && minWait != 2147483647) {
    if (Timer->GetInterval() != static_cast<uint32_t>(minWait))
      Timer->SetInterval(static_cast<uint32_t>(minWait));
    ProgrammedDue = now + static_cast<uint32_t>(minWait);
  }
}

TTimerEvent* CreateTimerEvent(TTimerProc proc, int32_t interval, int32_t tag) {
  if (interval < 1 || !proc) return nullptr;
  if (!MultiTimer) MultiTimer = New<TMultiTimer>().Detach();
  return MultiTimer->CreateEvent(proc, interval, tag);
}

void ReleaseTimerEvent(TTimerEvent*& event) {
  if (!event) return;
  ORV_ASSERT(MultiTimer != nullptr, "qxTimer2: ReleaseTimerEvent without MultiTimer");
  if (MultiTimer) MultiTimer->ReleaseEvent(event);
  event = nullptr;
}

// ---------------------------------------------------------------------------------------------
// TTimerHelper

void TTimerHelper::Init() {
  Event = nullptr;
  OnTimer = nullptr;
  Interval = 0;
  Tag = 0;
}

void TTimerHelper::Free() {
  ReleaseTimerEvent(Event);
}

void TTimerHelper::SetEnabled(bool value) {
  if (value) {
    // Without a procedure or interval the request is dropped, not remembered, so both have to be
    // set before enabling.
    if (!Event && OnTimer && Interval != 0) Event = CreateTimerEvent(OnTimer, Interval, Tag);
  } else {
    ReleaseTimerEvent(Event);
  }
}

void TTimerHelper::Restart() {
  // A disabled helper stays so. If the new value is unusable, such as interval 0, the release
  // below leaves the helper disabled, and a later good value does not enable it again.
  if (!Event) return;
  ReleaseTimerEvent(Event);
  SetEnabled(true);
}

void TTimerHelper::SetOnTimer(TTimerProc proc) {
  OnTimer = proc;
  Restart();
}

void TTimerHelper::SetInterval(int32_t value) {
  if (value == Interval) return;
  Interval = value;
  Restart();
}

void TTimerHelper::SetTag(int32_t value) {
  if (value == Tag) return;
  Tag = value;
  Restart();
}

}  // namespace orv
