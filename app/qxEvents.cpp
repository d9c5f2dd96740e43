/*
 * Keeps registrations in a growing vector of slots, each linked into two lists: the bucket of its
 * event id, by index, and its listener's chain, which runs across tables. AddMap puts a slot at
 * the front of both, and every removal ends in Unregister, which takes it out of both. Perform
 * finds the first slot through IsEventAssigned, which caches it, then walks the bucket. Bucket
 * heads, CachedFirst and DispatchNext hold a slot index plus one, so 0 means none, while NextItem
 * and PrevItem hold plain indexes.
 */
#include "app/qxEvents.h"

#include <algorithm>

#include "foundation/qxGuards.h"

namespace orv {

// Unregister moves FirstLink on to the next older registration, so the loop ends when the chain is
// empty.
void TEventHandler::Dispose() {
  while (FirstLink.Events) FirstLink.Events->Unregister(FirstLink.Index, true);
  TRefObject::Dispose();
}

void TEventHandler::EventProc(TRefObject*, int32_t, TRefObject*) {}

void TProxyHandler::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  if (Proc) Proc(sender, eventID, data);
}

TEvents::TEvents(TRefObject* owner, int32_t bucketCount)
    : Owner(owner), BucketCount(std::max(bucketCount, 1)) {
  Buckets.assign(static_cast<size_t>(BucketCount), 0);
}

void TEvents::Dispose() {
  for (int32_t b = 0; b < BucketCount; ++b) {
    while (Buckets[static_cast<size_t>(b)] != 0) Unregister(Buckets[static_cast<size_t>(b)] - 1, false);
  }
  TRefObject::Dispose();
}

// The free list ends in an index equal to the vector's length, which InItems rejects. The first
// call makes slots 0 to 3 with links 1, 2, 3, 4; with none freed, the fifth registration finds
// FreeItem at 4, grows the vector to 8 and goes on at slot 4.
int32_t TEvents::AllocItem() {
  if (!InItems(FreeItem)) {
    const int32_t oldLen = ItemsLength();
    const int32_t newLen = oldLen == 0 ? 4 : oldLen * 2;
    Items.resize(static_cast<size_t>(newLen));
    for (int32_t i = oldLen; i < newLen; ++i) {
      At(i) = TEventItem{};
      At(i).NextItem = i + 1;
    }
    FreeItem = oldLen;
  }
  const int32_t s = FreeItem;
  FreeItem = At(s).NextItem;
  return s;
}

void TEvents::Add(int32_t eventID, TEventHandler* handler) {
  AddMap(eventID, eventID, handler);
}

void TEvents::AddEx(std::initializer_list<int32_t> ids, TEventHandler* handler) {
  for (const int32_t id : ids) AddMap(id, id, handler);
}

void TEvents::AddMap(int32_t eventID, int32_t mapID, TEventHandler* handler) {
  if (!handler) {
    ORV_ASSERT_FAIL("qxEvents: AddMap without a handler");
    return;
  }
  if (eventID < 0) {
    // Negative ids have no bucket; the table reserves none of them.
    ORV_ASSERT_FAIL("qxEvents: negative event id");
    return;
  }
  // Taken before any slot is referenced, since growth moves the vector's storage.
  const int32_t s = AllocItem();
  // The new slot becomes the first of its id, so a cached first slot would be out of date.
  if (eventID == CachedID) CachedFirst = 0;
  const int32_t bucket = BucketOf(eventID);
  int32_t& head = Buckets[static_cast<size_t>(bucket)];
  TEventItem& item = At(s);
  item.ID = eventID;
  item.Handler = handler;
  item.PrevItem = -1;
  item.NextItem = head - 1;
  if (head != 0) At(head - 1).PrevItem = s;
  head = s + 1;
  item.PrevLink = TEventLink{};
  item.NextLink = handler->FirstLink;
  if (handler->FirstLink.Events)
    handler->FirstLink.Events->At(handler->FirstLink.Index).PrevLink = TEventLink{this, s};
  handler->FirstLink = TEventLink{this, s};
  item.MapID = mapID;
  DoChange();
}

bool TEvents::IsEventAssigned(int32_t eventID) {
  if (eventID == CachedID && CachedFirst >= 1 && CachedFirst <= ItemsLength()) return true;
  CachedID = eventID;
  CachedFirst = 0;
  // A negative remainder would index before the first bucket.
  if (eventID < 0) return false;
  for (int32_t i = Buckets[static_cast<size_t>(BucketOf(eventID))] - 1; InItems(i); i = At(i).NextItem) {
    if (At(i).ID == eventID) {
      CachedFirst = i + 1;
      break;
    }
  }
  return CachedFirst != 0;
}

int32_t TEvents::FindNextEvent(int32_t index, int32_t eventID, bool skipFirst) const {
  if (!InItems(index)) return -1;
  // A bucket mixes ids: with 16 buckets, 7 and 23 share bucket 7, so each slot's id is compared.
  int32_t i = skipFirst ? Item(index).NextItem : index;
  for (; InItems(i); i = Item(i).NextItem) {
    if (Item(i).ID == eventID) return i;
  }
  return -1;
}

bool TEvents::Perform(int32_t eventID, TRefObject* data) {
  if (!Owner) ORV_ASSERT_FAIL("qxEvents: Perform of a table without owner");
  if (!IsEventAssigned(eventID)) return false;
  // DispatchNext is shared by nested dispatches of the table, so the outer position is kept here.
  const int32_t saved = DispatchNext - 1;
  const int32_t savedID = InItems(saved) ? At(saved).ID : FREE_ID;
  // A listener may free the table's owner and with it the table: the dispatch keeps it alive.
  TRef<TEvents> self;
  if (RefCount() > 0) self = TRef<TEvents>(this);
  // An outer dispatch of the same table goes on where it was, however this one ends.
  const auto restore =
      MakeScopeGuard([&] { DispatchNext = (InItems(saved) && At(saved).ID == savedID) ? saved + 1 : 0; });
  int32_t cur = CachedFirst - 1;
  do {
    // The successor is stored before the call, so the listener may unregister itself or the next
    // one; Unregister moves DispatchNext on. The slot is not read after the call, as a
    // registration made there can move the storage.
    DispatchNext = FindNextEvent(cur, eventID, true) + 1;
    const TEventItem& item = At(cur);
    if (item.ID == eventID) item.Handler->EventProc(Owner, item.MapID, data);
    cur = DispatchNext - 1;
  } while (InItems(cur));
  return true;
}

bool TEvents::PerformEx(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TRefObject* const owner = Owner;
  // A nested Perform and GetOwner see this sender too while the dispatch runs.
  Owner = sender;
  const auto restore = MakeScopeGuard([this, owner] { Owner = owner; });
  return Perform(eventID, data);
}

void TEvents::Unregister(int32_t c, bool doChange) {
  TEventItem& item = At(c);
  if (CachedFirst == c + 1) CachedFirst = 0;
  // Must come before the unlinking: NextItem still leads along the bucket here, and further down
  // it becomes a link of the free list.
  if (DispatchNext == c + 1) DispatchNext = FindNextEvent(c, item.ID, true) + 1;
  // The bucket chain.
  if (item.PrevItem < 0) {
    int32_t& head = Buckets[static_cast<size_t>(BucketOf(item.ID))];
    ORV_ASSERT(head == c + 1, "qxEvents: broken bucket chain");
    head = item.NextItem + 1;
  } else {
    At(item.PrevItem).NextItem = item.NextItem;
  }
  if (InItems(item.NextItem)) At(item.NextItem).PrevItem = item.PrevItem;
  // The listener chain.
  TEventHandler* handler = item.Handler;
  if (item.PrevLink.Events) {
    item.PrevLink.Events->At(item.PrevLink.Index).NextLink = item.NextLink;
  } else if (handler) {
    ORV_ASSERT(handler->FirstLink.Events == this, "qxEvents: broken listener chain (table)");
    ORV_ASSERT(handler->FirstLink.Index == c, "qxEvents: broken listener chain (index)");
    handler->FirstLink = item.NextLink;
  }
  if (item.NextLink.Events) item.NextLink.Events->At(item.NextLink.Index).PrevLink = item.PrevLink;
  item.ID = FREE_ID;
  item.Handler = nullptr;
  item.PrevItem = -1;
  item.NextLink = TEventLink{};
  item.PrevLink = TEventLink{};
  item.NextItem = FreeItem;
  FreeItem = c;
  if (doChange) DoChange();
}

bool TEvents::Remove(int32_t eventID, TEventHandler* handler) {
  if (!IsEventAssigned(eventID)) return false;
  for (int32_t i = CachedFirst - 1; i >= 0; i = FindNextEvent(i, eventID, true)) {
    if (At(i).Handler == handler) {
      Unregister(i, true);
      return true;
    }
  }
  return false;
}

bool TEvents::RemoveAll(TEventHandler* handler) {
  if (!handler) return false;
  bool removed = false;
  TEventLink link = handler->FirstLink;
  while (link.Events) {
    // Read first, because Unregister clears the slot's links. DoChange waits until the walk is
    // over, so an override cannot alter the chain under it.
    const TEventLink next = link.Events->At(link.Index).NextLink;
    if (link.Events == this) {
      Unregister(link.Index, false);
      removed = true;
    }
    link = next;
  }
  if (removed) DoChange();
  return removed;
}

}  // namespace orv
