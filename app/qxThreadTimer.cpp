#include "app/qxThreadTimer.h"

#include "foundation/zuVed.h"

namespace orv {

void TTimeMonitor::Run() {
  bool wasOn = false;
  uint32_t wait = INFINITE_TIMEOUT;
  do {
    Signal->Wait(wait);
    Lock();
    try {
      Signal->ResetEvent();
      if (wasOn && Enabled && wait == static_cast<uint32_t>(Interval) && Callback) Callback(this);
    } catch (...) {
      // A tick that cannot be posted is given up; the thread keeps its rhythm.
      LogCaughtException("TTimeMonitor.Run");
    }
    wasOn = Enabled;
    wait = Enabled ? static_cast<uint32_t>(Interval) : INFINITE_TIMEOUT;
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

void TThreadTimer::DoThreadCallback(TRefObject*) {
  const uint32_t now = AppTimeGetTime();
  if (static_cast<int32_t>(now - LastTickTime) > 1000) TickPending = false;
  if (TickPending || !List) return;
  TickPending = true;
  LastTickTime = now;
  List->Post(TickID, New<TThreadTimerTick>(this));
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
