/*
 * Keeps callbacks in hashed chains by event id and adds a queue that carries events from other
 * threads to the main thread. Post and Send queue an item and hand its serial to PerformPost;
 * PostCallbackNotify later takes the item out by that serial, tells the observers, runs the
 * callbacks through Perform and wakes a waiting sender. ProcessEvents does the same for whatever
 * is queued, without waiting for the platform. Lock guards the registrations, QueueLock the queue,
 * and SendLock admits one waiting sender at a time. Callbacks run with neither Lock nor QueueLock
 * held by the performing code, so they may register, unregister or post.
 */
#include "app/qxEventList.h"

#include <algorithm>

#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"

namespace orv {

uint32_t TCustomEventList::RegisterNewEvent(TEventCallback callback) {
  const uint32_t id = RegiterEventID();
  // The id is returned only after the callback is in place, so an event the caller then raises
  // finds it.
  RegisterEvent(id, callback);
  return id;
}

// ---------------------------------------------------------------------------------------------
// TEventList

TEventList::TEventList(int32_t bucketCount, int32_t firstID)
    : Lock(New<TCriticalSection>()),
      BucketCount(std::clamp(bucketCount, 1, MAX_BUCKETS)),
      IDCounter(New<TInterlockedCounter>(firstID)) {}

void TEventList::Dispose() {
  // Clear takes Lock, so it has to run before Lock is given up.
  if (Lock) Clear();
  Lock = nullptr;
  IDCounter = nullptr;
  TCustomEventList::Dispose();
}

uint32_t TEventList::RegiterEventID() {
  if (IDPoolCount > 0) {
    TLockGuard guard(Lock.Get());
    // Tested again under the lock, since another thread may have taken the last pooled id in the
    // meantime.
    if (IDPoolCount > 0) {
      --IDPoolCount;
      const uint32_t id = IDPool[static_cast<size_t>(IDPoolCount)];
      IDPool.pop_back();
      return id;
    }
  }
  return static_cast<uint32_t>(IDCounter->Increment() - 1);
}

// The id released last is handed out first. Its callbacks must be unregistered beforehand, or they
// would also run for the id's next owner, and an id released twice would be given to two owners.
void TEventList::ReleaseEventID(uint32_t id) {
  TLockGuard guard(Lock.Get());
  IDPool.push_back(id);
  IDPoolCount = static_cast<int32_t>(IDPool.size());
}

// The chain returned can hold other ids too: with 16 buckets, ids 3 and 19 both land in bucket 3,
// so callers compare each item's ID. The constructor keeps BucketCount at 1 or more, which the
// modulo relies on.
TEventListItem* TEventList::GetEventRoot(uint32_t id) {
  const uint32_t bucket = BucketOf(id);
  return bucket < Roots.size() ? Roots[bucket].Get() : nullptr;
}

void TEventList::SetEventRoot(uint32_t id, TRef<TEventListItem> item) {
  const uint32_t bucket = BucketOf(id);
  if (Roots.size() <= bucket) Roots.resize(bucket + 1);
  Roots[bucket] = std::move(item);
}

void TEventList::RegisterEvent(uint32_t id, TEventCallback callback) {
  TLockGuard guard(Lock.Get());
  TRef<TEventListItem> item = New<TEventListItem>();
  item->ID = id;
  item->Callback = callback;
  // The old head gets its new reference here, before SetEventRoot overwrites the slot that held
  // it. New items go to the front, so a chain runs from newest to oldest; registering the same
  // callback twice makes two items.
  if (TEventListItem* root = GetEventRoot(id)) item->Next = TRef<TEventListItem>(root);
  SetEventRoot(id, std::move(item));
}

// Removes one registration, the newest that matches; a callback registered twice needs two calls.
// Nothing happens when none matches.
void TEventList::UnregisterEvent(uint32_t id, TEventCallback callback) {
  TLockGuard guard(Lock.Get());
  const uint32_t bucket = BucketOf(id);
  if (bucket >= Roots.size()) return;
  TEventListItem* prev = nullptr;
  for (TEventListItem* item = Roots[bucket].Get(); item; prev = item, item = item->Next.Get()) {
    if (item->ID != id || !(item->Callback == callback)) continue;
    TRef<TEventListItem> hold(item);  // the list's own reference goes when hold does
    if (prev) {
      prev->Next = std::move(item->Next);
    } else if (item->Next) {
      Roots[bucket] = std::move(item->Next);
    } else if (bucket + 1 == Roots.size()) {
      Roots.pop_back();
    } else {
      // A slot in the middle must stay, empty, because a slot's index is its bucket number.
      Roots[bucket] = nullptr;
    }
    return;
  }
}

void TEventList::RegisterEvents(const std::vector<uint32_t>& ids, TEventCallback callback) {
  const std::vector<uint32_t> copy = ids;
  for (const uint32_t id : copy) RegisterEvent(id, callback);
}

void TEventList::UnregisterEvents(const std::vector<uint32_t>& ids, TEventCallback callback) {
  const std::vector<uint32_t> copy = ids;
  for (const uint32_t id : copy) UnregisterEvent(id, callback);
}

void TEventList::Perform(TRefObject* sender, uint32_t id, TRefObject* data) {
  // Entered by hand rather than with a lock guard because RecPerform does the leaving; the scope
  // guard covers only a throw from the virtual GetEventRoot. An override of RecPerform must leave
  // the lock exactly once.
  Lock->Enter();
  auto leave = MakeScopeGuard([this] { Lock->Leave(); });
  TEventListItem* root = GetEventRoot(id);
  // From here RecPerform leaves the lock, once it holds every matching item.
  leave.Dismiss();
  RecPerform(root, sender, id, data);
}

void TEventList::RecPerform(TEventListItem* item, TRefObject* sender, uint32_t id, TRefObject* data) {
  while (item && item->ID != id) item = item->Next.Get();
  if (!item) {
    // Every matching item is held: the lock is free before the first callback runs.
    Lock->Leave();
    return;
  }
  TRef<TEventListItem> hold(item);
  // Recursing before calling turns the newest-first chain round: with A registered before B the
  // chain is B, A; B is held, then A, the end of the chain frees the lock, and A runs before B.
  // The stack grows by one level per matching item, and a callback that throws keeps the newer
  // ones from running.
  RecPerform(item->Next.Get(), sender, id, data);
  // Above 1: the list still holds it, so it was not unregistered meanwhile.
  if (hold->RefCount() > 1 && hold->Callback) hold->Callback(sender, id, data);
}

void TEventList::Clear() {
  std::vector<TRef<TEventListItem>> roots;
  {
    TLockGuard guard(Lock.Get());
    // Only the swap is locked; the items are released afterwards, so whatever their release
    // triggers does not run under Lock.
    roots.swap(Roots);
  }
  // Long chains are taken apart one item at a time rather than by nested releases.
  for (auto& root : roots) {
    TRef<TEventListItem> item = std::move(root);
    while (item) {
      TRef<TEventListItem> next = std::move(item->Next);
      item = std::move(next);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TPostEventListEx

TPostEventListEx::TPostEventListEx(int32_t bucketCount, int32_t firstID)
    : TPostEventList(bucketCount, firstID),
      QueueLock(New<TCriticalSection>()),
      SendLock(New<TSafeCriticalSection>()),
      SendSignal(New<TEventMPSemaphore>()) {}

void TPostEventListEx::Dispose() {
  if (SendLock) {
    TSafeLockGuard guard(SendLock.Get());
    SendSignal = nullptr;
  }
  // The queue is drained before the list goes; anything left would leak its data, so it goes here.
  if (QueueLock) {
    TRef<TEventItem> item;
    {
      TLockGuard guard(QueueLock.Get());
      // The queue is emptied in one step under the lock, and the items and their data are released
      // outside it.
      item = std::move(First);
      Last = nullptr;
    }
    while (item) {
      TRef<TEventItem> next = std::move(item->Next);
      if (item->Signal) {
        item->Data = nullptr;  // only the queue's added reference; the sender keeps its own
        item->Signal->SetEvent();
      }
      item = std::move(next);
    }
  }
  QueueLock = nullptr;
  SendLock = nullptr;
  while (Notifiers) {
    TNotifyItem* head = Notifiers;
    const bool found = head->Remove(Notifiers);
    ORV_ASSERT(found, "qxEventList: observer missing from its chain");
    // With List cleared, the observer's own Dispose no longer tries to leave a chain that has
    // gone.
    if (auto* notifier = dynamic_cast<TEventNotifier*>(head)) notifier->List = nullptr;
    // If the head could not be removed it would still be there on the next turn, and the loop
    // would not end.
    if (!found) break;
  }
  TPostEventList::Dispose();
}

bool TPostEventListEx::IsMainThread() {
  // The orv:: prefix selects the free function; without it this method would call itself.
  return orv::IsMainThread();
}

TEventItem* TPostEventListEx::AddEvent(uint32_t id, TRef<TRefObject> data, bool atFront) {
  return AddEventEx(id, std::move(data), atFront, nullptr);
}

// A nil signal marks an event nobody waits for. The queue owns the item, and the pointer returned
// carries no reference.
TEventItem* TPostEventListEx::AddEventEx(uint32_t id, TRef<TRefObject> data, bool atFront,
                                         TEventMPSemaphore* signal) {
  TRef<TEventItem> item = New<TEventItem>();
  item->ID = id;
  item->Data = std::move(data);
  item->Signal = TRef<TEventMPSemaphore>(signal);
  TLockGuard guard(QueueLock.Get());
  item->Serial = NextSerial;
  // Goes from 0x7FFFFFFF back to 0, since overflowing a signed integer is undefined.
  NextSerial = NextSerial == 0x7FFFFFFF ? 0 : NextSerial + 1;
  TEventItem* raw = item.Get();
  if (!First) {
    First = std::move(item);
    Last = raw;
  } else if (atFront) {
    item->Next = std::move(First);
    First = std::move(item);
  } else {
    Last->Next = std::move(item);
    Last = raw;
  }
  return raw;
}

// The lookup is by serial because the wanted item need not be first: after a Post with serial 7
// and a Send with serial 8 the queue reads 8, 7. Unlinking under the lock lets only one caller
// obtain the item; a later one gets nil.
TRef<TEventItem> TPostEventListEx::GetEvent(int32_t serial) {
  TLockGuard guard(QueueLock.Get());
  TEventItem* prev = nullptr;
  for (TEventItem* item = First.Get(); item; prev = item, item = item->Next.Get()) {
    if (item->Serial != serial) continue;
    TRef<TEventItem> taken(item);
    if (prev) {
      prev->Next = std::move(item->Next);
      // Last holds no reference, so it has to move off the item before that can be freed.
      if (Last == item) Last = prev;
    } else {
      First = std::move(item->Next);
      if (!First) Last = nullptr;
    }
    return taken;
  }
  return nullptr;
}

bool TPostEventListEx::QueueEmpty() {
  TLockGuard guard(QueueLock.Get());
  return !First;
}

int32_t TPostEventListEx::GetNextSerial() {
  TLockGuard guard(QueueLock.Get());
  return NextSerial;
}

// The serial must not be one that is still queued, since GetEvent takes the first match.
void TPostEventListEx::SetNextSerial(int32_t serial) {
  TLockGuard guard(QueueLock.Get());
  NextSerial = serial;
}

void TPostEventListEx::Post(uint32_t id, TRef<TRefObject> data) {
  const int32_t serial = AddEvent(id, std::move(data), false)->Serial;
  if (!PerformPost(serial)) GetEvent(serial).Reset();  // dropped with its data
}

void TPostEventListEx::Send(uint32_t id, TRefObject* data) {
  // The main thread would wait for itself, so it performs the event directly. Observers are not
  // told then, and a callback's exception reaches the caller, whereas a queued event's is caught
  // and logged.
  if (IsMainThread()) {
    Perform(this, id, data);
    return;
  }
  // Senders share one SendSignal, so the lock is kept until the wait is over; otherwise one sender
  // could wake on another's event.
  TSafeLockGuard guard(SendLock.Get());
  SendSignal->ResetEvent();
  // The item carries its signal from the moment it is queued, so a drain can never perform it
  // without waking this thread.
  const int32_t serial = AddEventEx(id, TRef<TRefObject>(data), true, SendSignal.Get())->Serial;
  if (PerformPost(serial)) {
    SendSignal->Wait(INFINITE_TIMEOUT);
  } else {
    // Taking the item back means nobody will perform it, and Send returns without the event having
    // run.
    TRef<TEventItem> item = GetEvent(serial);
    if (!item) {
      SendSignal->Wait(INFINITE_TIMEOUT);  // a drain took it already: it is being performed
    }
  }
}

// The outer event's values are saved because a callback may drain the queue and start another
// event inside its own. If the observer chain answers false or throws, -1 is remembered and
// EventReturn sends no leave; the event itself is still performed.
void TPostEventListEx::EventEnter(TEventHandlerState& state, uint32_t id, TRefObject* data) {
  state.Depth = Depth;
  state.CurrentID = CurrentID;
  state.CurrentNotifier = CurrentNotifier;
  int32_t remembered = -1;
  if (Notifiers) {
    remembered = Notifiers->Ordinal;
    try {
      if (!PerformNotifyChain(Notifiers, event_EventEnter, static_cast<int32_t>(id), data)) remembered = -1;
    } catch (...) {
      LogCaughtException("TPostEventListEx.EventEnter");
      remembered = -1;
    }
  }
  CurrentNotifier = remembered;
  CurrentID = static_cast<int32_t>(id);
  ++Depth;
}

void TPostEventListEx::EventReturn(const TEventHandlerState& state) {
  ORV_ASSERT(Depth >= 1, "qxEventList: EventReturn without EventEnter");
  if (CurrentNotifier >= 0) {
    // Starts at the ordinal remembered on entry: with 4 remembered and a chain of 5, 4, 2, the
    // observer 5 is passed over, as it was not the head when the event began.
    TNotifyItem* item = Notifiers;
    while (item && item->Ordinal > CurrentNotifier) item = item->Next;
    if (item) {
      try {
        item->RecPerform(event_EventLeave, CurrentID, nullptr);
      } catch (...) {
        // Observers cannot stop the queue.
        LogCaughtException("TPostEventListEx.EventReturn");
      }
    }
  }
  Depth = state.Depth;
  CurrentID = state.CurrentID;
  CurrentNotifier = state.CurrentNotifier;
}

bool TPostEventListEx::PostCallbackNotify(int32_t serial) {
  TRef<TEventItem> item = GetEvent(serial);
  // Not an error: a drain may have performed the item before the platform's call for it arrived.
  if (!item) return false;
  TEventHandlerState state;
  EventEnter(state, item->ID, item->Data.Get());
  try {
    Perform(this, item->ID, item->Data.Get());
  } catch (...) {
    // A posted event's failure stays inside it; the queue goes on.
    LogCaughtException("TPostEventListEx.PostCallbackNotify");
  }
  EventReturn(state);
  // Waking the sender comes last, after the observers' leave and the release of the data, because
  // the sender goes on with its own reference as soon as the signal is set.
  if (item->Signal) {
    item->Data = nullptr;  // only the queue's added reference; the sender keeps its own
    TRef<TEventMPSemaphore> signal = std::move(item->Signal);
    signal->SetEvent();
  }
  return true;
}

void TPostEventListEx::ProcessEvents() {
  for (;;) {
    int32_t serial;
    {
      TLockGuard guard(QueueLock.Get());
      if (!First) return;
      // Only the serial is read under the lock; holding it longer would keep other threads from
      // posting while the callbacks run. A callback that posts a new event each time keeps this
      // loop going.
      serial = First->Serial;
    }
    const bool performed = PostCallbackNotify(serial);
    ORV_ASSERT(performed, "qxEventList: drained item not found");
  }
}

// ---------------------------------------------------------------------------------------------
// TEventNotifier

TEventNotifier::TEventNotifier(TPostEventListEx* list) : List(list) {
  if (List) AddTo(List->Notifiers);
}

void TEventNotifier::Dispose() {
  // List is nil when the list went first or none was given; there is no chain to leave then.
  if (List) {
    if (!Remove(List->Notifiers)) ORV_ASSERT_FAIL("AppPostman: Notifier not found");
  }
  Callback = nullptr;
  List = nullptr;
  TCallbackNotifyItem::Dispose();
}

}  // namespace orv
