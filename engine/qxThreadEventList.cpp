#include "engine/qxThreadEventList.h"

#include <utility>

#include "foundation/qxGuards.h"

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

bool TThreadEventList::GetClosed() {
  TSafeLockGuard lock(QueueLock.Get());
  return !Open;
}

void TThreadEventList::OpenQueue() {
  TSafeLockGuard lock(QueueLock.Get());
  Open = true;
}

void TThreadEventList::CloseQueue() {
  std::deque<TRef<TMessageItem>> dropped;
  {
    TSafeLockGuard lock(QueueLock.Get());
    if (!Open) return;
    Open = false;
    for (const TRef<TMessageItem>& item : Queue)
      if (item->Semaphore) item->Semaphore->SetEvent();
    dropped.swap(Queue);
  }
  // The payloads go outside the lock: their teardown may post to this queue again.
}

void TThreadEventList::Notify(TNotifyType) {}

void TThreadEventList::Post(uint32_t id, TRef<TRefObject> data) {
  if (GetClosed()) return;  // data goes with the reference
  TRef<TMessageItem> item = New<TMessageItem>(id, std::move(data));
  TSafeLockGuard lock(QueueLock.Get());
  if (!Open) {
    lock.Unlock();
    return;  // item and payload go
  }
  Queue.push_back(std::move(item));
  Notify(ntPostEvent);
}

void TThreadEventList::Send(uint32_t id, TRefObject* data) {
  if (GetClosed()) return;
  TRef<TMessageItem> item = New<TMessageItem>(id, TRef<TRefObject>(data));
  item->Semaphore = New<TEventMPSemaphore>();
  TRef<TEventMPSemaphore> semaphore = item->Semaphore;
  {
    TSafeLockGuard lock(QueueLock.Get());
    if (Open) {
      Queue.push_back(item);
      Notify(ntSendEvent);
    } else {
      semaphore.Reset();
    }
  }
  if (semaphore) semaphore->Wait(INFINITE_TIMEOUT);
  // The sender keeps its payload: whatever the queue did, the item no longer frees it.
  item->Data.Reset();
}

void TThreadEventList::ProcessEvents() {
  for (;;) {
    TRef<TMessageItem> item;
    {
      TSafeLockGuard lock(QueueLock.Get());
      if (!Open || Queue.empty()) return;
      item = std::move(Queue.front());
      Queue.pop_front();
    }
    // The sender is released whatever the handlers do; a raising message is dropped.
    const auto done = MakeScopeGuard([&item] { item->MessageDone(); });
    try {
      Perform(this, item->ID, item->Data.Get());
    } catch (...) {
      // The queue goes on with the next message.
    }
  }
}

void TThreadEventList::Perform(TRefObject* sender, uint32_t id, TRefObject* data) {
  bool handled = false;
  if (OnPerform) {
    try {
      OnPerform(this, id, data, handled);
    } catch (...) {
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
