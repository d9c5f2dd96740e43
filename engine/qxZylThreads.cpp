#include "engine/qxZylThreads.h"

#include <algorithm>
#include <string>
#include <utility>

#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"

namespace orv {

TZylThread::TZylThread() : TThread(u"") {
  TRef<TThreadEventListEx> queue = New<TThreadEventListEx>();
  FMessageEvent = queue->Event;
  Queue = std::move(queue);
  Queue->OnPerform = TThreadPerformEvent::Of<&TZylThread::PerformEvent>(this);
}

void TZylThread::Dispose() {
  TThread::Dispose();
  if (Queue) Queue->OnPerform = nullptr;
  Queue.Reset();
}

void TZylThread::Abort() {
  if (Queue) Queue->CloseQueue();
  TThread::Abort();
  // A body waiting for a message looks at the abort flag now.
  FMessageEvent->SetEvent();
}

void TZylThread::WaitForMessage(uint32_t ms) {
  if (GetAborted() || !Queue || Queue->HasQueued()) return;
  // A message queued from here on sets the event, so the wait ends at once. The event is cleared
  // after the wait: what set it meanwhile is in the queue, and the next turn drains it first.
  FMessageEvent->Wait(ms);
  FMessageEvent->ResetEvent();
}

void TZylThread::DoPerformEvent(TThreadEventList*, uint32_t, TRefObject*, bool&) {}

void TZylThread::Finalizer() {
  Started = false;
}

bool TZylThread::Start() {
  Started = Execute();
  return Started;
}

void TZylThread::Stop() {
  Abort();
  WaitThreadExit();
}

void TZylThread::ThreadProc() {
  // A worker that ends by an exception would otherwise leave its queue open, and the next Send to
  // it would block its sender for ever.
  const auto closeQueue = MakeScopeGuard([this] {
    if (Queue) Queue->CloseQueue();
  });
  Initializer();
  while (!GetAborted()) MainLoop();
  try {
    Finalizer();
  } catch (...) {
    // The thread ends normally all the same.
    LogCaughtException("TZylThread.Finalizer");
  }
}

TZylThread2::TZylThread2() : TAppPostMonitor(false) {}

bool TZylThread2::Start() {
  if (!Started) Started = StartThread();
  return Started;
}

void TZylThread2::Stop() {
  Abort();
  WaitCloseActivity();
}

void TZylThread2::ThreadProc() {
  Initializer();
  while (!GetAborted()) MainLoop();
  try {
    Finalizer();
  } catch (...) {
    // The activity ends normally all the same.
    LogCaughtException("TZylThread2.Finalizer");
  }
}

void TKillItemList::Add(TRef<TRefObject> obj, bool wait) {
  if (static_cast<size_t>(Count) == FItems.size()) FItems.resize(FItems.empty() ? 8 : FItems.size() * 2);
  FItems[static_cast<size_t>(Count)] = TKillItem{std::move(obj), wait};
  ++Count;
}

bool TKillItemList::TakeFirst(TKillItem& item) {
  if (Count == 0) return false;
  item = std::move(FItems[0]);
  Delete(0);
  return true;
}

void TKillItemList::Delete(int32_t index) {
  for (int32_t i = index; i + 1 < Count; ++i)
    FItems[static_cast<size_t>(i)] = std::move(FItems[static_cast<size_t>(i) + 1]);
  --Count;
  FItems[static_cast<size_t>(Count)] = TKillItem{};
}

TKillThread::TKillThread(uint32_t waitTimeout) : WaitTimeout(waitTimeout) {}

void TKillThread::AfterConstruction() {
  TActiveMonitor::AfterConstruction();
  StartActivity(TProcedure::Of<&TKillThread::Thread>(this), false);
}

void TKillThread::Dispose() {
  if (WaitList.GetCount() > 0)
    WriteStdOutLine("????????????? Kill Thread Free " + std::to_string(WaitList.GetCount()));
  // Still-working monitors keep their own thread's reference; ours goes with the list.
  TKillItem item;
  while (WaitList.TakeFirst(item)) item.Obj.Reset();
  while (KillList.TakeFirst(item)) item.Obj.Reset();
  TActiveMonitor::Dispose();
}

void TKillThread::Add(TRef<TRefObject> obj) {
  const TLockGuardOf lock(this);
  KillList.Add(std::move(obj), false);
}

void TKillThread::AddWait(TRef<TRefObject> monitor) {
  const TLockGuardOf lock(this);
  KillList.Add(std::move(monitor), true);
  ++PendingWaits;
}

int32_t TKillThread::GetPendingWaits() {
  const TLockGuardOf lock(this);
  return PendingWaits;
}

void TKillThread::SweepWaitList() {
  const int32_t before = WaitList.GetCount();
  for (int32_t i = WaitList.GetCount() - 1; i >= 0; --i) {
    auto* monitor = dynamic_cast<TActiveMonitor*>(WaitList[i].Obj.Get());
    if (!monitor || monitor->GetState() == as_Working) continue;
    TRef<TRefObject> obj = std::move(WaitList[i].Obj);
    WaitList.Delete(i);
    try {
      obj.Reset();
    } catch (...) {
      // A stopped worker that fails its teardown is gone all the same.
      LogCaughtException("TKillThread.SweepWaitList");
    }
  }
  if (WaitList.GetCount() != before) WriteStdOutLine("WaitList.Count " + std::to_string(WaitList.GetCount()));
}

bool TKillThread::WaitStopped(TActiveMonitor* monitor) {
  // A timed wait on the monitor sleeps out its whole time: the wait goes in short steps instead, so
  // that a worker that stops at once is freed at once, and the end of this thread is not held up.
  constexpr uint32_t kStepMs = 10;
  const uint32_t start = TimeGetTime();
  for (;;) {
    const uint32_t spent = TimeGetTime() - start;
    const uint32_t left = spent < WaitTimeout ? WaitTimeout - spent : 0;
    if (monitor->WaitCloseActivityEx(std::min(left, kStepMs))) return true;
    if (left <= kStepMs || GetAborted()) return false;
  }
}

void TKillThread::Thread() {
  for (;;) {
    TKillItem item;
    bool taken = false;
    {
      const TLockGuardOf lock(this);
      while (!GetAborted() && KillList.GetCount() == 0) Await();
      taken = KillList.TakeFirst(item);
      if (taken && item.Wait) --PendingWaits;
    }
    SweepWaitList();
    if (!taken) {
      if (GetAborted()) return;
      continue;
    }
    if (item.Wait) {
      auto* monitor = dynamic_cast<TActiveMonitor*>(item.Obj.Get());
      if (monitor && !WaitStopped(monitor)) {
        WaitList.Add(std::move(item.Obj), true);
        WriteStdOutLine("WaitList.Count " + std::to_string(WaitList.GetCount()));
        continue;
      }
      try {
        item.Obj.Reset();
      } catch (...) {
        // The thread goes on with the next entry.
        LogCaughtException("TKillThread.Thread");
      }
      continue;
    }
    try {
      FreeEntry(item.Obj);
    } catch (...) {
      // Said on standard output, as every teardown failure of the killer thread is.
      WriteStdOutLine("Kill Item Exception at qxZylThreads.TKillThread.Thread");
    }
  }
}

void TKillThread::FreeEntry(TRef<TRefObject>& obj) {
  // A running thread's body holds a reference of its own: released at once, the object would be
  // torn down by its body whenever that ends, after this thread and the engine's end that waits for
  // it are gone. Its body's end is awaited instead, and the teardown (the music player's: its loader,
  // its items, its audio player) runs here.
  if (auto* thread = dynamic_cast<TThread*>(obj.Get())) {
    thread->Abort();
    thread->WaitThreadExit(ThreadEndWaitMs);
  }
  obj.Reset();
}

}  // namespace orv
