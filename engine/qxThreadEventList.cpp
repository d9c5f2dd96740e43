#include "engine/qxThreadEventList.h"

#include <utility>

#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"

namespace orv {

namespace qxThreadEventList {

void TMessageItem::Dispose() {
  Semaphore.Reset();
  Data.Reset();
  TRefObject::Dispose();
}

void TMessageItem::MessageDone() {
  if (Semaphore) Semaphore->SetEvent();
}

}  // namespace qxThreadEventList

using qxThreadEventList::TMessageItem;

namespace {
constexpr int32_t QueueBuckets = 1024;
constexpr int32_t FirstEventID = 1;
}  // namespace

TThreadEventList::TThreadEventList()
    : TPostEventList(QueueBuckets, FirstEventID), QueueLock(New<TSafeCriticalSection>()) {
  OpenQueue();
}

void TThreadEventList::Dispose() {
  if (QueueLock) CloseQueue();
  QueueLock.Reset();
  TPostEventList::Dispose();
}

void TThreadEventList::OpenQueue() {
  TSafeLockGuard lock(QueueLock.Get());
  FOpen = true;
}

void TThreadEventList::CloseQueue() {
  std::deque<TEntry> dropped;
  {
    TSafeLockGuard lock(QueueLock.Get());
    if (!FOpen) return;
    FOpen = false;
    for (const TEntry& entry : Queue)
      if (entry.Sent) entry.Sent->MessageDone();
    dropped.swap(Queue);
  }
  // The payloads go outside the lock: their teardown may post to this queue again.
}

void TThreadEventList::Notify(TNotifyType) {}

void TThreadEventList::Post(uint32_t id, TRef<TRefObject> data) {
  TSafeLockGuard lock(QueueLock.Get());
  if (!FOpen) {
    lock.Unlock();
    return;  // the payload goes with the reference, outside the lock
  }
  Queue.push_back(TEntry{id, std::move(data), nullptr});
  Notify(ntPostEvent);
}

void TThreadEventList::Send(uint32_t id, TRefObject* data) {
  if (GetClosed()) return;
  TRef<TMessageItem> item = New<TMessageItem>(id, TRef<TRefObject>(data));
  item->Semaphore = New<TEventMPSemaphore>();
  bool queued = false;
  {
    TSafeLockGuard lock(QueueLock.Get());
    if (FOpen) {
      Queue.push_back(TEntry{id, nullptr, item});
      Notify(ntSendEvent);
      queued = true;
    }
  }
  if (queued) item->Semaphore->Wait(INFINITE_TIMEOUT);
  // The sender keeps its payload: whatever the queue did, the item no longer frees it.
  item->Data.Reset();
}

void TThreadEventList::PerformEntry(TEntry& entry) {
  TRefObject* data = entry.Sent ? entry.Sent->Data.Get() : entry.Data.Get();
  // The sender is released whatever the handlers do; a raising message is dropped.
  const auto done = MakeScopeGuard([&entry] {
    if (entry.Sent) entry.Sent->MessageDone();
  });
  try {
    Perform(this, entry.ID, data);
  } catch (...) {
    // The queue goes on with the next message.
    LogCaughtException("TThreadEventList.PerformEntry");
  }
}

bool TThreadEventList::HasQueued() {
  TSafeLockGuard lock(QueueLock.Get());
  return FOpen && !Queue.empty();
}

void TThreadEventList::ProcessEvents() {
  // The queue is taken in batches, one lock for all the messages queued so far; messages queued
  // meanwhile make the next batch of the same call. An empty queue costs no batch: a deque
  // allocates as it is made, and the engine drains its queue in every frame.
  {
    TSafeLockGuard lock(QueueLock.Get());
    if (!FOpen || Queue.empty()) return;
  }
  std::deque<TEntry> batch;
  for (;;) {
    {
      TSafeLockGuard lock(QueueLock.Get());
      if (!FOpen || Queue.empty()) return;
      batch.swap(Queue);
    }
    for (TEntry& entry : batch) {
      if (!GetClosed()) {
        PerformEntry(entry);
      } else if (entry.Sent) {
        // Closed meanwhile: what is left goes as CloseQueue lets it go.
        entry.Sent->MessageDone();
      }
      entry.Data.Reset();
      entry.Sent.Reset();
    }
    batch.clear();
  }
}

void TThreadEventList::Perform(TRefObject* sender, uint32_t id, TRefObject* data) {
  bool handled = false;
  if (OnPerform) {
    try {
      OnPerform(this, id, data, handled);
    } catch (...) {
      // The list's own handlers get the message instead.
      LogCaughtException("TThreadEventList.Perform");
      handled = false;
    }
  }
  if (!handled) TPostEventList::Perform(sender, id, data);
}

TThreadEventListEx::TThreadEventListEx() : Event(New<TEventMPSemaphore>()) {}

void TThreadEventListEx::Dispose() {
  TThreadEventList::Dispose();
  Event.Reset();
}

void TThreadEventListEx::Notify(TNotifyType) {
  if (Event) Event->SetEvent();
}

}  // namespace orv
