#pragma once
// The message queue of a worker thread. It is an event list as well: a message is posted (queued,
// the queue owns the payload) or sent (queued, the sender waits until it was performed and keeps
// the payload) from any thread, and performed by whoever drains the queue: first by the queue's
// own handler, then, unless that handled it, by the callbacks registered for its id.
//
// A closed queue accepts nothing: a posted payload is freed at once and a sender returns at once.
// Closing releases every waiting sender.
//
// Posted messages are the common case (the engine's requests, a million in a burst when a show is
// scrubbed): they live as plain entries in the queue's own storage, which is allocated in chunks and
// reused, so a post costs no object of its own. Only a sent message has a TMessageItem, which the
// sender shares with the queue to wait on.

#include <atomic>
#include <cstdint>
#include <deque>

#include "app/qxEventList.h"
#include "foundation/SysObj.h"
#include "foundation/vuViziriv2.h"
#include "foundation/ziZevod.h"

namespace orv {

namespace qxThreadEventList {

// A sent message: the semaphore its sender waits on.
class TMessageItem : public TRefObject {
 public:
  TMessageItem(uint32_t id, TRef<TRefObject> data) : ID(id), Data(std::move(data)) {}
  void Dispose() override;
  // Releases the sender, if any. The queue's reference goes with the drainer's hold on the item.
  void MessageDone();

  TRef<TEventMPSemaphore> Semaphore;
  uint32_t ID;
  TRef<TRefObject> Data;
};

}  // namespace qxThreadEventList

enum TNotifyType : uint8_t {
  ntPostEvent = 0,
  ntSendEvent = 1,
};

class TThreadEventList;

using TThreadPerformEvent =
    TMethod<void(TThreadEventList* sender, uint32_t id, TRefObject* data, bool& handled)>;

class TThreadEventList : public TPostEventList {
 public:
  TThreadEventList();
  void Dispose() override;

  // OnPerform first (an exception it raises is swallowed); the registered callbacks of the id when
  // it did not set handled.
  void Perform(TRefObject* sender, uint32_t id, TRefObject* data) override;
  void Post(uint32_t id, TRef<TRefObject> data) override;
  // Blocks until the message was performed or the queue closed. Never send to a queue that only
  // the sending thread drains: it waits for ever.
  void Send(uint32_t id, TRefObject* data) override;
  // Called under the queue lock after every queued message.
  virtual void Notify(TNotifyType kind);

  // Performs every queued message on the calling thread, oldest first, also those queued meanwhile.
  void ProcessEvents();
  // Whether a message waits to be performed.
  bool HasQueued();
  bool GetClosed() const { return !FOpen.load(std::memory_order_acquire); }
  // Opens a closed queue again; Create does it.
  void OpenQueue();
  // Releases every waiting sender, frees every queued payload and refuses further messages.
  void CloseQueue();

  TThreadPerformEvent OnPerform;

 protected:
  // One queued message: a posted one owns Data; a sent one refers to its sender's item.
  struct TEntry {
    uint32_t ID;
    TRef<TRefObject> Data;
    TRef<qxThreadEventList::TMessageItem> Sent;
  };
  // Performs one entry and releases its sender.
  void PerformEntry(TEntry& entry);

  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  std::deque<TEntry> Queue;              // under QueueLock
  std::atomic<bool> FOpen{false};        // written under QueueLock; the drainer reads it between messages
  TRef<TSafeCriticalSection> QueueLock;  // NOLINT(readability-identifier-naming): the design's name
};

// A queue that signals Event on every queued message, for a drainer that sleeps between messages.
class TThreadEventListEx : public TThreadEventList {
 public:
  TThreadEventListEx();
  void Dispose() override;
  void Notify(TNotifyType kind) override;

  TRef<TEventMPSemaphore> Event;
};

}  // namespace orv
