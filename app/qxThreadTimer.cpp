#include "app/qxThreadTimer.h"

#include <algorithm>
#include <chrono>

#include "foundation/zuVed.h"

namespace orv {

void TTimeMonitor::Run() {
  using TClock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  // A tick left unanswered for longer is given up by the owner and posted again; the thread looks
  // once more just after.
  constexpr milliseconds kGiveUp{TThreadTimer::TickGiveUpMs + 1};
  bool on = false;
  int32_t onInterval = 0;
  TClock::time_point due{}, tickAt{};
  uint32_t wait = INFINITE_TIMEOUT;
  do {
    Signal->Wait(wait);
    Lock();
    try {
      Signal->ResetEvent();
      const TClock::time_point now = TClock::now();
      if (!Enabled || !Callback) {
        on = false;
      } else if (!on || Interval != onInterval) {
        // Switched on or set to another interval: the first tick comes one interval from now.
        on = true;
        onInterval = Interval;
        TickOut = false;
        due = now + milliseconds(Interval);
      } else if (TickOut) {
        if (now - tickAt >= kGiveUp) {
          tickAt = now;
          Callback(this);
        }
      } else if (now >= due) {
        tickAt = now;
        Callback(this);
        // Periods that passed while a tick was out are dropped: the rhythm stays the interval's.
        while (due <= now) due += milliseconds(Interval);
      }
    } catch (...) {
      // A tick that cannot be posted is given up; the thread keeps its rhythm.
      LogCaughtException("TTimeMonitor.Run");
    }
    if (!on) {
      wait = INFINITE_TIMEOUT;
    } else {
      // While a tick is out the thread sleeps until the owner has performed it (and signals) or
      // gives it up: a main thread that is busy is not woken every interval for nothing.
      const TClock::time_point until = TickOut ? tickAt + kGiveUp : due;
      const auto left = std::chrono::ceil<milliseconds>(until - TClock::now()).count();
      wait = uint32_t(std::clamp<int64_t>(left, 0, 0x7FFFFFFF));
    }
    Unlock();
  } while (!GetAborted());
}

TThreadTimer::TThreadTimer(TPostEventList* list, uint32_t stopID, uint32_t tickID)
    : TCustomTimer(1000), List(list), StopID(stopID) {
  ORV_ASSERT(list != nullptr, "qxThreadTimer: no event list");
  if (!List) return;
  TickID = tickID == NO_ID ? List->RegiterEventID() : tickID;
  const auto callback = TEventCallback::Of<&TThreadTimer::EventCallback>(this);
  List->RegisterEvent(TickID, callback);
  if (StopID != NO_ID) List->RegisterEvent(StopID, callback);
}

void TThreadTimer::Dispose() {
  Clear();
  TCustomTimer::Dispose();
}

void TThreadTimer::UpdateTimer() {
  if (!List) return;
  const bool run = Enabled && Interval != 0;
  if (!run && !Monitor) return;
  TRef<TTimeMonitor> fresh;
  TTimeMonitor* monitor = Monitor.Get();
  if (!monitor) {
    fresh = New<TTimeMonitor>();
    fresh->Signal = New<TEventMPSemaphore>();
    fresh->Signal->ResetEvent();
    fresh->Callback = TNotifyEvent::Of<&TThreadTimer::DoThreadCallback>(this);
    monitor = fresh.Get();
  }
  monitor->Lock();
  if (run != monitor->Enabled || (run && static_cast<int32_t>(Interval) != monitor->Interval))
    monitor->Signal->SetEvent();
  monitor->Enabled = run;
  monitor->Interval = static_cast<int32_t>(Interval);
  monitor->Unlock();
  if (fresh) {
    Monitor = fresh;
    Monitor->StartActivity(TProcedure::Of<&TTimeMonitor::Run>(Monitor.Get()), false);
  }
}

void TThreadTimer::DoThreadCallback(TRefObject* sender) {
  const uint32_t now = AppTimeGetTime();
  auto* monitor = dynamic_cast<TTimeMonitor*>(sender);
  if (static_cast<int32_t>(now - LastTickTime) > int32_t(TickGiveUpMs)) TickPending = false;
  if (!TickPending && List) {
    TickPending = true;
    LastTickTime = now;
    List->Post(TickID, New<TThreadTimerTick>(this));
  }
  if (monitor) monitor->TickOut = TickPending;
}

void TThreadTimer::EventCallback(TRefObject* sender, uint32_t eventID, TRefObject* data) {
  if (!List || sender != List) return;
  // The timer's owner may free it from OnTimer.
  TRef<TThreadTimer> hold(this);
  if (eventID == TickID) {
    auto* tick = dynamic_cast<TThreadTimerTick*>(data);
    if (!tick || tick->Timer != this) return;
    PerformTimer();
    if (Monitor) {
      Monitor->Lock();
      TickPending = false;
      // The thread waits for this before it counts the next interval.
      if (Monitor->TickOut) {
        Monitor->TickOut = false;
        Monitor->Signal->SetEvent();
      }
      Monitor->Unlock();
    }
  } else if (StopID != NO_ID && eventID == StopID) {
    Clear();
  }
}

void TThreadTimer::Clear() {
  if (Monitor) {
    Monitor->Lock();
    Monitor->Abort();
    Monitor->Callback = nullptr;
    Monitor->Enabled = false;
    Monitor->Signal->SetEvent();
    Monitor->Unlock();
    Monitor->WaitCloseActivity();
    Monitor->Signal = nullptr;
    Monitor = nullptr;
  }
  if (List) {
    const auto callback = TEventCallback::Of<&TThreadTimer::EventCallback>(this);
    if (StopID != NO_ID) List->UnregisterEvent(StopID, callback);
    List->UnregisterEvent(TickID, callback);
    List->ReleaseEventID(TickID);
    List = nullptr;
  }
}

}  // namespace orv
