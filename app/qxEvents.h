#pragma once
// Event tables: an object that reports what happens to it owns a TEvents table, which maps event ids
// to listeners (TEventHandler). Raising an event calls, at once and on the calling thread, the
// EventProc of every listener registered for the id, newest registration first. A listener keeps a
// chain of all its registrations in every table, so that freeing either side detaches it from the
// other in time proportional to its own registrations.
//
// Tables and listeners belong to the main thread and take no locks. Work that crosses threads goes
// through the posted-event list of qxEventList instead.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

class TEvents;

// One registration of a listener: its table and the slot index in it. Indexes, not addresses, so a
// growing table moves nothing that is referred to.
struct TEventLink {
  TEvents* Events = nullptr;  // nil: no registration
  int32_t Index = 0;
};

using TEventProc = TMethod<void(TRefObject* sender, int32_t eventID, TRefObject* data)>;

class TEventHandler : public TRefObject {
 public:
  // Detaches the listener from every table it is registered in.
  void Dispose() override;
  virtual void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data);

  TEventLink FirstLink;  // the newest registration
};

// A listener that hands every event to a method pointer.
class TProxyHandler : public TEventHandler {
 public:
  explicit TProxyHandler(TEventProc proc) : Proc(proc) {}
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  TEventProc Proc;
};

class TEvents : public TRefObject {
 public:
  // The id a free slot carries; no event id matches it.
  static constexpr int32_t FREE_ID = -2147483647;

  // One registration slot.
  struct TEventItem {
    int32_t ID = FREE_ID;
    int32_t MapID = 0;
    TEventHandler* Handler = nullptr;  // no reference: a freed listener detaches itself
    int32_t NextItem = -1;             // next slot of the bucket, or the next free slot
    int32_t PrevItem = -1;             // -1: first slot of its bucket
    TEventLink NextLink;               // the listener's older registration
    TEventLink PrevLink;               // the listener's newer registration; nil: this is FirstLink
  };

  // The owner is not counted: it holds the table.
  TEvents(TRefObject* owner, int32_t bucketCount);
  // Unregisters every slot; the listeners live on.
  void Dispose() override;
  // Called after the registrations changed.
  virtual void DoChange() {}

  void Add(int32_t eventID, TEventHandler* handler);
  void AddEx(std::initializer_list<int32_t> ids, TEventHandler* handler);
  // The listener receives MapID as its event id when EventID is raised.
  void AddMap(int32_t eventID, int32_t mapID, TEventHandler* handler);
  // Removes the newest registration of the handler for the id; false when there is none.
  bool Remove(int32_t eventID, TEventHandler* handler);
  // Removes every registration of the handler in this table; whether one was removed.
  bool RemoveAll(TEventHandler* handler);
  bool IsEventAssigned(int32_t eventID);
  // The first slot at (or, with skipFirst, after) Index along its bucket chain that carries the id;
  // -1 when Index lies outside the slots or none follows.
  int32_t FindNextEvent(int32_t index, int32_t eventID, bool skipFirst) const;
  // Calls the listeners of the id with the owner as sender; whether any was registered.
  bool Perform(int32_t eventID, TRefObject* data);
  // As Perform with another sender for this one dispatch.
  bool PerformEx(TRefObject* sender, int32_t eventID, TRefObject* data);
  int32_t AllocItem();

  TRefObject* GetOwner() const { return Owner; }
  int32_t ItemsLength() const { return static_cast<int32_t>(Items.size()); }
  const TEventItem& Item(int32_t index) const { return Items[static_cast<size_t>(index)]; }

 private:
  friend class TEventHandler;
  bool InItems(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(Items.size()); }
  int32_t BucketOf(int32_t eventID) const { return eventID % BucketCount; }
  TEventItem& At(int32_t index) { return Items[static_cast<size_t>(index)]; }
  void Unregister(int32_t index, bool doChange);

  TRefObject* Owner;              // NOLINT(readability-identifier-naming): the design's name
  std::vector<TEventItem> Items;  // NOLINT(readability-identifier-naming): the design's name
  int32_t FreeItem = 0;           // NOLINT(readability-identifier-naming): the design's name
  std::vector<int32_t> Buckets;   // NOLINT(readability-identifier-naming): the design's name
  int32_t BucketCount;            // NOLINT(readability-identifier-naming): the design's name
  int32_t DispatchNext = 0;       // NOLINT(readability-identifier-naming): the design's name
  int32_t CachedID = 0;           // NOLINT(readability-identifier-naming): the design's name
  int32_t CachedFirst = 0;        // NOLINT(readability-identifier-naming): the design's name
};

}  // namespace orv
