#pragma once
// Event lists: registries keyed by ids that the list hands out itself, whose callbacks run oldest
// registration first; and on top of them the queue of posted events, the one road by which work
// reaches the main thread. Any thread may Post an event (queue it and return) or Send it (queue it
// and wait until the main thread has performed it); the main thread performs queued events between
// native events. How the main thread is woken is the platform's part (PerformPost).

#include <cstdint>
#include <vector>

#include "app/qxEventUtils.h"
#include "foundation/SysObj.h"
#include "foundation/vuViziriv2.h"
#include "foundation/ziZevod.h"

namespace orv {

using TEventCallback = TMethod<void(TRefObject* sender, uint32_t eventID, TRefObject* data)>;

class TCustomEventList : public TRefObject {
 public:
  // Takes an id (the name is spelled so throughout the system).
  virtual uint32_t RegiterEventID() = 0;
  virtual void RegisterEvent(uint32_t id, TEventCallback callback) = 0;
  virtual void UnregisterEvent(uint32_t id, TEventCallback callback) = 0;
  virtual void Perform(TRefObject* sender, uint32_t id, TRefObject* data) = 0;

  // Takes an id and registers the callback for it.
  uint32_t RegisterNewEvent(TEventCallback callback);
};

// One registration.
class TEventListItem : public TRefObject {
 public:
  TRef<TEventListItem> Next;
  uint32_t ID = 0;
  TEventCallback Callback;
};

class TEventList : public TCustomEventList {
 public:
  static constexpr int32_t MAX_BUCKETS = 4096;

  TEventList(int32_t bucketCount, int32_t firstID);
  void Dispose() override;

  uint32_t RegiterEventID() override;
  void RegisterEvent(uint32_t id, TEventCallback callback) override;
  void UnregisterEvent(uint32_t id, TEventCallback callback) override;
  void Perform(TRefObject* sender, uint32_t id, TRefObject* data) override;
  virtual void RecPerform(TEventListItem* item, TRefObject* sender, uint32_t id, TRefObject* data);
  virtual TEventListItem* GetEventRoot(uint32_t id);
  virtual void SetEventRoot(uint32_t id, TRef<TEventListItem> item);
  virtual void Clear();
  virtual void ReleaseEventID(uint32_t id);

  void RegisterEvents(const std::vector<uint32_t>& ids, TEventCallback callback);
  void UnregisterEvents(const std::vector<uint32_t>& ids, TEventCallback callback);

  int32_t GetBucketCount() const { return BucketCount; }

 protected:
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  std::vector<TRef<TEventListItem>> Roots;  // bucket heads; as long as the highest bucket used
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TRef<TCriticalSection> Lock;          // guards Roots, the chains and the id pool
  int32_t BucketCount;                  // NOLINT(readability-identifier-naming): the design's name
  TRef<TInterlockedCounter> IDCounter;  // NOLINT(readability-identifier-naming): the design's name
  std::vector<uint32_t> IDPool;         // NOLINT(readability-identifier-naming): the design's name
  int32_t IDPoolCount = 0;              // NOLINT(readability-identifier-naming): the design's name

 private:
  uint32_t BucketOf(uint32_t id) const { return id % static_cast<uint32_t>(BucketCount); }
};

class TPostEventList : public TEventList {
 public:
  using TEventList::TEventList;
  // Queues the event and returns; the list takes over the reference to the data.
  virtual void Post(uint32_t id, TRef<TRefObject> data) = 0;
  // Performs the event on the main thread, waiting for it on any other; the caller keeps the data.
  virtual void Send(uint32_t id, TRefObject* data) = 0;
};

class TEventMPSemaphore;

// One queued event.
class TEventItem : public TRefObject {
 public:
  int32_t Serial = 0;
  uint32_t ID = 0;
  TRef<TRefObject> Data;
  TRef<TEventMPSemaphore> Signal;  // set for a Send from another thread
  TRef<TEventItem> Next;
};

// What is saved around one posted event.
struct TEventHandlerState {
  int32_t Depth = 0;
  int32_t CurrentID = 0;
  int32_t CurrentNotifier = -1;
};

class TPostEventListEx : public TPostEventList {
 public:
  TPostEventListEx(int32_t bucketCount, int32_t firstID);
  void Dispose() override;

  void Post(uint32_t id, TRef<TRefObject> data) override;
  void Send(uint32_t id, TRefObject* data) override;
  virtual bool IsMainThread();
  // Asks the platform to run the queued event Serial on the main thread soon; false when it cannot
  // (the application is ending).
  virtual bool PerformPost(int32_t serial) = 0;

  TEventItem* AddEvent(uint32_t id, TRef<TRefObject> data, bool atFront);
  // Takes the item with that serial out of the queue; nil when it is not queued.
  TRef<TEventItem> GetEvent(int32_t serial);
  // Performs the queued item on the main thread; false when it is not queued.
  bool PostCallbackNotify(int32_t serial);
  // Performs every queued item, also those queued meanwhile.
  void ProcessEvents();
  void EventEnter(TEventHandlerState& state, uint32_t id, TRefObject* data);
  void EventReturn(const TEventHandlerState& state);

  bool QueueEmpty();
  int32_t GetDepth() const { return Depth; }
  // The serial the next queued event gets.
  int32_t GetNextSerial();
  void SetNextSerial(int32_t serial);

  TNotifyItem* Notifiers = nullptr;  // the observers' chain (no references)

 protected:
  TEventItem* AddEventEx(uint32_t id, TRef<TRefObject> data, bool atFront, TEventMPSemaphore* signal);

  TRef<TCriticalSection> QueueLock;     // NOLINT(readability-identifier-naming): the design's name
  TRef<TSafeCriticalSection> SendLock;  // NOLINT(readability-identifier-naming): the design's name
  TRef<TEventMPSemaphore> SendSignal;   // NOLINT(readability-identifier-naming): the design's name
  int32_t NextSerial = 0;               // NOLINT(readability-identifier-naming): the design's name
  TRef<TEventItem> First;               // NOLINT(readability-identifier-naming): the design's name
  TEventItem* Last = nullptr;           // NOLINT(readability-identifier-naming): the design's name
  int32_t Depth = 0;                    // NOLINT(readability-identifier-naming): the design's name
  int32_t CurrentID = 0;                // NOLINT(readability-identifier-naming): the design's name
  int32_t CurrentNotifier = -1;         // NOLINT(readability-identifier-naming): the design's name
};

// An observer of the posted events of one list. It puts itself into the list's chain; the creator
// sets Callback.
class TEventNotifier : public TCallbackNotifyItem {
 public:
  explicit TEventNotifier(TPostEventListEx* list);
  void Dispose() override;

  TPostEventListEx* List;  // not counted: the list detaches its observers when it goes
};

}  // namespace orv
