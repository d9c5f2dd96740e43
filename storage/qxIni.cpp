/*
 * Keeps a tree of named items in memory, in which lists hold ordered items and a root holds
 * sections, and finds items by case-folded name or by path. Insert and DeleteItem are the centre:
 * they keep an item's owner and index, the name hash, the end of the idents and, through
 * OwnerChange, the side lists of objects and sections in step. A list's hash is built by the first
 * look-up that needs it and kept up to date or dropped by later changes. Look-ups may share a tree
 * between threads, but changes take no lock. Copying and releasing work without recursion, so deep
 * trees do not use up the stack.
 */
#include "storage/qxIni.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "foundation/qxByteStringUtils.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"

namespace orv {

namespace {

constexpr int32_t kFirstItemCapacity = 16;
constexpr int32_t kFirstObjectCapacity = 8;
// Bucket counts start here and double until they are at least the number of named items, so 40
// names get 64 buckets.
constexpr int32_t kMinBuckets = 16;
// Room for the decimal text of any 32-bit number ("-2147483648").
constexpr int32_t kNumTextSize = 12;

// Taken while a list's hash is built, so that readers sharing a tree build each hash once. Made at the
// unit start; before it (one thread) the builds need no lock.
TRef<TCriticalSection> HashBuildLock;

void StartIni() {
  HashBuildLock = New<TCriticalSection>();
}

void EndIni() {
  HashBuildLock = nullptr;
}

TUnitRegistration IniUnit(uo_qxIni, "qxIni", StartIni, EndIni);

// Items whose release is pending on this thread, the next one last. Releasing an item can release
// its own items in turn; instead of descending through the tree on the stack, the outermost release
// collects them here and frees them one after another. A list's items are taken next, first to
// last, before the list's later siblings: the tree is released in the order it was made (a list,
// then its items), which is the order its objects lie in memory, so the release walks that memory
// once from front to back.
using TItemSlots = std::vector<TIniItem*, TObjectArrayAllocator<TIniItem*>>;
// Points at a local vector of the outermost ReleaseItems on this thread, and is null while none
// runs.
thread_local TItemSlots* PendingReleases = nullptr;

}  // namespace

// With A, B, C to release, pending is C, B, A and A is taken from the back. If A holds a1 and a2,
// the nested call appends them reversed, giving C, B, a2, a1, so the order of release is A, a1,
// a2, B, C.
void TIniList::ReleaseItems(TItemSlots&& items) {
  if (PendingReleases) {
    PendingReleases->insert(PendingReleases->end(), items.rbegin(), items.rend());
    return;
  }
  TItemSlots pending = std::move(items);
  std::reverse(pending.begin(), pending.end());
  PendingReleases = &pending;
  struct TReset {
    TItemSlots& Pending;
    ~TReset() {
      PendingReleases = nullptr;
      // Left only when a release raised: the items it did not reach are not released, and they are
      // no longer in a list either.
      for (TIniItem* item : Pending) item->Detach();
    }
  } reset{pending};
  while (!pending.empty()) {
    // The item is taken off before it is freed, since the release may append to pending and move
    // its storage. Detach comes first because Dispose calls Remove, which would go back to the
    // former list through an owner still set.
    TIniItem* item = pending.back();
    pending.pop_back();
    item->Detach();
    Free(item);
  }
}

namespace {

// Item arrays keep their capacity as their length; they grow from the first capacity by doubling.
template <class TSlots>
void GrowSlots(TSlots& items, int32_t count, size_t firstCapacity) {
  // Called with the count before the new entry, so a full array of 16 with count 16 grows to 32.
  // New slots are null.
  if (count >= int32_t(items.size())) items.resize(items.empty() ? firstCapacity : items.size() * 2, nullptr);
  ORV_ASSERT(count < int32_t(items.size()), "");
}

// Puts entry at position of the first count slots (the last of them is free), moving the entries
// from position on one place up; every entry moved or placed learns its new position in its field pos.
template <class TSlots, class T>
void PlaceAt(TSlots& items, int32_t count, int32_t position, T* entry, int32_t T::*pos) {
  // Runs from the end down so that no entry is overwritten before it has moved. With A, B, C and
  // one free slot (count 4) and position 1, C goes to 3, B to 2 and the new entry to 1.
  for (int32_t i = count - 1; i > position; --i) {
    T* moved = items[size_t(i - 1)];
    items[size_t(i)] = moved;
    moved->*pos = i;
  }
  items[size_t(position)] = entry;
  entry->*pos = position;
}

// Takes the entry at position out of the first count slots, moving the later ones one place down and
// clearing the freed last slot.
template <class TSlots, class T>
T* TakeAt(TSlots& items, int32_t count, int32_t position, int32_t T::*pos) {
  // Count still includes the entry taken out. That entry's own position field is left as it was;
  // the caller resets it where needed.
  T* entry = items[size_t(position)];
  for (int32_t i = position + 1; i < count; ++i) {
    T* moved = items[size_t(i)];
    items[size_t(i - 1)] = moved;
    moved->*pos = i - 1;
  }
  items[size_t(count - 1)] = nullptr;
  return entry;
}

bool IsExactItem(const TIniItem* item) {
  // The typeid test also leaves out classes derived from TIniItem that set no class flag of their
  // own.
  return item->IsInstance(ic_Item) && !item->IsInstance(ic_List) && typeid(*item) == typeid(TIniItem);
}

// Decimal text of a number for the numbered look-ups; returns its length.
int32_t NumText(int32_t number, uint8_t (&text)[kNumTextSize]) {
  const int32_t n = Num2TextBytes(number, text, 0, kNumTextSize);
  ORV_ASSERT(n > 0, "");
  return n > 0 ? n : 0;
}

// "Item" and 12 give "Item12", the joined form FindNumWith looks for.
TByteString JoinNumName(std::u16string_view name, int32_t number) {
  uint8_t digits[kNumTextSize];
  const int32_t n = NumText(number, digits);
  TByteStringBuilder b;
  b.InsertString(-1, name);
  b.InsertBytes(-1, std::span<const uint8_t>(digits, size_t(n)));
  return b.Close();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TIniItem

TIniItem::TIniItem() = default;

TIniItem::TIniItem(TByteString id, TByteString data) : Data(std::move(data)), FId(std::move(id)) {}

// Touches no hash chain. An item that is in a list must go through SetId, or its list would later
// look for it in the wrong chain.
void TIniItem::AssignId(TByteString id) {
  FId = std::move(id);
  FIdHashed = false;
}

// The hash given must be the one IdHash would compute for this id, because look-ups compare it
// directly.
void TIniItem::AssignId(TByteString id, uint32_t hash) {
  FId = std::move(id);
  FIdHash = hash;
  FIdHashed = true;
}

// Computed from the UTF-8 id, yet compared with hashes taken from UTF-16 names, so both hash
// functions must agree on equal names.
uint32_t TIniItem::IdHash() {
  if (!FIdHashed) {
    FIdHash = FId.GetUTF8HashFoldCase();
    FIdHashed = true;
  }
  return FIdHash;
}

void TIniItem::Dispose() {
  Remove();
  TTextWriter::Dispose();
}

bool TIniItem::IsParentOf(const TIniItem* /*item*/) const {
  return false;
}

// Insert calls this when the item is already placed and DeleteItem while it is still in the list,
// so an override finds FOwner and FIndex valid both times.
void TIniItem::OwnerChange(bool /*inserted*/) {}

TRef<TIniItem> TIniItem::Dup() {
  return New<TIniItem>(FId, Data);
}

bool TIniItem::IsIdent() const {
  return !FId.IsEmpty();
}

std::u16string TIniItem::GetValue() const {
  return Data.ToString();
}

void TIniItem::SetValue(std::u16string_view value) {
  Data = StringToByteString(value);
}

std::u16string TIniItem::GetName() const {
  return FId.ToString();
}

void TIniItem::SetName(std::u16string_view name) {
  SetId(StringToByteString(name));
}

// A new name can mean another hash chain, and a name that becomes empty or non-empty changes the
// count of hashed items and the end of the idents. The item is therefore taken out under its old
// id and inserted again at the same position; a change of case alone skips this.
void TIniItem::SetId(const TByteString& newId) {
  if (FId.IsEmpty() && newId.IsEmpty()) return;
  if (!FId.IsEmpty() && FId.CompareFoldCase(newId) == 0) {
    // Names equal under case folding hash alike: the item stays in its chain and keeps its hash.
    FId = newId;
    return;
  }
  TIniList* owner = FOwner;
  if (!owner) {
    AssignId(newId);
    return;
  }
  const int32_t position = FIndex;
  // Held while out of the list, so that the item outlives even a refused re-insert.
  const TRef<TIniItem> taken = TRef<TIniItem>::Adopt(owner->DeleteItem(position));
  ORV_ASSERT(taken.Get() == this, "TIniItem.Index mismatch");
  AssignId(newId);
  // Insert gets a second reference for the list, while taken gives up its own on return.
  const bool placed = owner->Insert(position, taken);
  ORV_ASSERT(placed, "");
}

TCommaList TIniItem::GetCommaList(uint8_t separator) const {
  return CommaList(Data, separator);
}

bool TIniItem::IsEqual(std::u16string_view text, bool exact) const {
  return exact ? Data.CompareString(text) == 0 : Data.CompareStringFoldCase(text) == 0;
}

// The first match wins when names holds equal entries.
int32_t TIniItem::Select(std::span<const std::u16string_view> names, bool foldCase, int32_t def) const {
  for (size_t i = 0; i < names.size(); ++i)
    if (IsEqual(names[i], !foldCase)) return int32_t(i);
  return def;
}

int32_t TIniItem::ToInt(int32_t def) const {
  return Data.ToIntDef(def);
}

int64_t TIniItem::ToInt64(int64_t def) const {
  return Data.ToInt64Def(def);
}

double TIniItem::ToFloat(double def) const {
  return Data.ToFloatDef(def);
}

bool TIniItem::ToBool(bool def) const {
  return Data.ToBoolDef(def);
}

void TIniItem::SetInt(int32_t value) {
  Data = IntToByteString(value);
}

void TIniItem::SetInt64(int64_t value) {
  Data = Int64ToByteString(value);
}

void TIniItem::SetFloat(double value) {
  TByteStringBuilder b;
  b.InsertFloat(0, value, 16);
  Data = b.Close();
}

void TIniItem::SetBool(bool value) {
  Data = TByteString(value ? "1" : "0");
}

// Nothing is released here: the reference the list held is left to the caller.
bool TIniItem::Remove() {
  if (!FOwner) return false;
  TIniItem* taken = FOwner->DeleteItem(FIndex);
  ORV_ASSERT(taken == this, "TIniItem.Index mismatch");
  return true;
}

// ---------------------------------------------------------------------------------------------
// TIniList

TIniList::TIniList() {
  FClass |= ic_List;
}

// The items go first; TIniItem::Dispose then takes the list itself out of its owner.
void TIniList::Dispose() {
  Clear();
  TIniItem::Dispose();
}

// Climbs from item through its owners, so the cost is item's depth and not the size of this list.
// The early exits cover an empty list and this list's own owner. A list is not its own parent.
bool TIniList::IsParentOf(const TIniItem* item) const {
  if (FCount == 0 || !item || item == FOwner) return false;
  for (const TIniItem* p = item->FOwner; p; p = p->FOwner)
    if (p == this) return true;
  return false;
}

TRef<TIniItem> TIniList::Dup() {
  return DupList();
}

TRef<TIniList> TIniList::DupList() {
  TRef<TIniList> copy = Alloc();
  copy->FId = FId;
  copy->FIdHash = FIdHash;
  copy->FIdHashed = FIdHashed;
  copy->Data = Data;
  copy->AssignIniList(this);
  // Appending has already set FIdentEnd behind the last ident, but the source's value may reach
  // further, for instance after its last ident was deleted. Taking it over makes AddIdent insert
  // at the same place in the copy; min covers blocks the copy refused.
  copy->FIdentEnd = std::min(FIdentEnd, copy->FCount);
  return copy;
}

TRef<TIniList> TIniList::Alloc() {
  return New<TIniList>();
}

void TIniList::Clear() {
  // The object list goes as a whole, because the items are released below without DeleteItem and
  // so without OwnerChange.
  FObjects.Reset();
  TItemSlots items;
  // The items are moved out and every counter is reset before the first release, so code that runs
  // during a release finds an empty list.
  items.swap(FItems);
  // Cuts off the unused capacity, whose slots are null.
  items.resize(size_t(FCount));
  // A list in its own teardown (no reference left) is gone before its items' turn comes, and nothing
  // can reach them through it; a live list cleared while an outer release runs gives its items up
  // at once, as a Clear outside any release does.
  if (PendingReleases && RefCount() != 0)
    for (TIniItem* item : items) item->Detach();
  FCount = 0;
  DropHash();
  FHashedCount = 0;
  FIdentEnd = 0;
  ReleaseItems(std::move(items));
}

TIniItem* TIniList::GetItem(int32_t index) const {
  return index >= 0 && index < FCount ? FItems[size_t(index)] : nullptr;
}

// The count grows before the slot is filled, so the caller must fill it at once.
int32_t TIniList::AllocItem() {
  GrowSlots(FItems, FCount, kFirstItemCapacity);
  return FCount++;
}

int32_t TIniList::Add(TRef<TIniItem> item) {
  const TIniItem* placed = item.Get();
  // The pointer outlives the move, since on success the list holds the reference; on failure it is
  // not followed.
  return Insert(FCount, std::move(item)) ? placed->FIndex : -1;
}

// Places item before the entry now at position, with FCount meaning the end, and takes it out of a
// former list first. Null, a position out of range, the list itself and any list that contains
// this one are refused, the last two because the tree would become a cycle. A refused item stays
// where it was.
bool TIniList::Insert(int32_t position, TRef<TIniItem> given) {
  TIniItem* item = given.Get();
  if (!item || position < 0 || position > FCount || item == this || item->IsParentOf(this)) return false;
  // A section belongs directly into a root; anywhere else it would stand outside every section list.
  if (item->IsInstance(ic_Section) && !IsInstance(ic_File)) return false;

  if (TIniList* owner = item->FOwner) {
    if (owner == this) {
      // Position counts the slots before the move. In A, B, C, moving A to 0 or 1 changes nothing;
      // moving it to 3 becomes 2 once A is out, which is the end.
      if (position == item->FIndex || position == item->FIndex + 1) return true;
      if (position > item->FIndex) --position;
    }
    TIniItem* taken = owner->DeleteItem(item->FIndex);
    ORV_ASSERT(taken == item, "TIniItem.Index mismatch");
    Free(taken);  // the former list's reference; the one passed in takes its place
  }

  AllocItem();
  PlaceAt(FItems, FCount, position, given.Detach(), &TIniItem::FIndex);
  // The owner and the index must be set before HashPlaced and OwnerChange, which both rely on
  // them.
  item->FOwner = this;
  item->FHashNext = nullptr;
  if (!item->FId.IsEmpty()) HashPlaced(item, position);

  item->OwnerChange(true);

  // FIdentEnd lies behind the last ident. With idents at 0 and 1 and a nameless item at 2 it is 2;
  // a nameless item inserted at 0 makes it 3, whereas one appended at the end leaves it alone.
  if (position < FIdentEnd)
    ++FIdentEnd;
  else if (item->IsIdent())
    FIdentEnd = position + 1;
  return true;
}

// Without a built hash just the count of named items grows. With 16 buckets the 16th name still
// enters its chain; the 17th drops the hash, and the next look-up builds 32 buckets.
void TIniList::HashPlaced(TIniItem* item, int32_t position) {
  const int32_t buckets = FBucketCount.load(std::memory_order_relaxed);
  if (buckets > 0) {
    if (FHashedCount < buckets) {
      // The chain runs from the highest position down: the item goes after every entry that now
      // stands behind it.
      TIniItem** link = &FBuckets[HashBucket(item->IdHash(), uint32_t(buckets))];
      while (*link && (*link)->FIndex > position) link = &(*link)->FHashNext;
      item->FHashNext = *link;
      *link = item;
    } else {
      DropHash();  // full: the next look-up builds a larger one
    }
  }
  ++FHashedCount;
}

// Leaves out the checks of Insert and the OwnerChange call, so it suits just new items without an
// owner that need no entry among the objects or sections.
void TIniList::AppendNew(TRef<TIniItem> given) {
  TIniItem* item = given.Get();
  const int32_t position = AllocItem();
  FItems[size_t(position)] = given.Detach();
  item->FIndex = position;
  item->FOwner = this;
  if (!item->FId.IsEmpty()) HashPlaced(item, position);
  // As Insert at Count: FIdentEnd <= Count, so an ident is the last one now.
  if (item->IsIdent()) FIdentEnd = position + 1;
}

// Returns the item with the reference the list held, so the caller must release or adopt it. Null
// for a position out of range.
TIniItem* TIniList::DeleteItem(int32_t position) {
  if (position < 0 || position >= FCount) return nullptr;
  TIniItem* item = FItems[size_t(position)];
  // Comes first because the overrides need FOwner, which is cleared below.
  item->OwnerChange(false);

  if (!item->FId.IsEmpty()) {
    if (const int32_t buckets = FBucketCount.load(std::memory_order_relaxed)) {
      // The chain is found through the item's current hash, so the id must not have changed since
      // the item was placed.
      TIniItem** link = &FBuckets[HashBucket(item->IdHash(), uint32_t(buckets))];
      while (*link && *link != item) link = &(*link)->FHashNext;
      ORV_ASSERT(*link == item, "");
      if (*link == item) *link = item->FHashNext;
    }
    --FHashedCount;
  }

  // FCount-- passes the old count, which TakeAt expects, and lowers the field.
  TakeAt(FItems, FCount--, position, &TIniItem::FIndex);

  item->FOwner = nullptr;
  item->FIndex = 0;
  item->FHashNext = nullptr;
  if (position < FIdentEnd) --FIdentEnd;
  return item;
}

TRef<TIniItem> TIniList::Delete(int32_t position) {
  return TRef<TIniItem>::Adopt(DeleteItem(position));
}

// Returns the bucket count, building the hash when there is none, or 0 when the list has no named
// item. The acquire load pairs with the release store at the end: a reader that sees a count also
// sees the finished buckets.
int32_t TIniList::NeedHash() {
  if (const int32_t published = FBucketCount.load(std::memory_order_acquire)) return published;
  if (FHashedCount == 0) return 0;
  // Several readers may ask at once: one builds while the others wait, then they find it published.
  TLockGuard guard(HashBuildLock.Get());
  if (const int32_t published = FBucketCount.load(std::memory_order_relaxed)) return published;
  int32_t buckets = kMinBuckets;
  while (buckets < FHashedCount) buckets *= 2;
  FBuckets.assign(size_t(buckets), nullptr);
  for (int32_t i = 0; i < FCount; ++i) {
    TIniItem* item = FItems[size_t(i)];
    if (item->FId.IsEmpty()) continue;
    TIniItem*& head = FBuckets[HashBucket(item->IdHash(), uint32_t(buckets))];
    // Each item goes to the head of its chain while positions rise, which gives the order from the
    // highest position down that HashPlaced keeps.
    item->FHashNext = head;
    head = item;
  }
  FBucketCount.store(buckets, std::memory_order_release);
  return buckets;
}

void TIniList::DropHash() {
  // The items keep their old FHashNext; NeedHash sets it anew for every named item before a chain
  // is walked again.
  FBucketCount.store(0, std::memory_order_relaxed);
  FBuckets.clear();
}

// Cached hashes are compared first, so match sees few other names. Of several matches the one at
// the highest position is returned, as chains run from there down. The count test keeps the bucket
// access away from an empty FBuckets.
template <class TMatch>
TIniItem* TIniList::FindInChain(uint32_t hash, const TMatch& match) {
  if (FHashedCount < 1) return nullptr;
  const int32_t buckets = NeedHash();
  for (TIniItem* item = FBuckets[HashBucket(hash, uint32_t(buckets))]; item; item = item->FHashNext)
    if (item->FIdHash == hash && match(item)) return item;
  return nullptr;
}

TIniItem* TIniList::Find(std::u16string_view name, TIniClass cls) {
  // Nameless items are in no chain, so an empty name could not be found.
  if (name.empty()) return nullptr;
  return FindInChain(GetStringHashFoldCase(name, 1, int32_t(name.size())), [&](const TIniItem* item) {
    return item->IsInstance(cls) && item->FId.CompareStringFoldCase(name) == 0;
  });
}

TIniItem* TIniList::FindEx(std::u16string_view s, int32_t start, int32_t count, TIniClass cls) {
  if (count < 1) return nullptr;
  const int32_t first = CutStringRange(s.size(), start, count);
  // The count is tested again because the clipped range may be empty.
  return count > 0 ? Find(s.substr(size_t(first), size_t(count)), cls) : nullptr;
}

// Looks for name followed by the digits of number without building that text. The hash of name is
// continued over the digits; in "Item12" the last two bytes must then be "12" and the first four
// equal "Item" under case folding. The joined text alone counts, so "Item1" with 2 finds the same
// item.
template <class TTest>
TIniItem* TIniList::FindNumWith(std::u16string_view name, int32_t number, const TTest& test) {
  if (FHashedCount < 1) return nullptr;
  uint8_t digits[kNumTextSize];
  const int32_t n = NumText(number, digits);
  const std::span<const uint8_t> digitSpan(digits, size_t(n));
  const uint32_t hash = AddHash(GetStringHashFoldCase(name, 1, int32_t(name.size())), digitSpan, 0, n);
  return FindInChain(hash, [&](const TIniItem* item) {
    if (!test(item)) return false;
    const std::span<const uint8_t> id = item->FId.Bytes();
    const int32_t len = int32_t(id.size());
    if (len < n || !std::equal(digitSpan.begin(), digitSpan.end(), id.end() - n)) return false;
    return CompareUTF8BytesWithStringFoldCase(id, 0, len - n, name, 1, int32_t(name.size())) == 0;
  });
}

TIniItem* TIniList::FindNum(std::u16string_view name, int32_t number, TIniClass cls) {
  return FindNumWith(name, number, [cls](const TIniItem* item) { return item->IsInstance(cls); });
}

TIniItem* TIniList::FindIdent(std::u16string_view name) {
  if (name.empty()) return nullptr;
  return FindInChain(GetStringHashFoldCase(name, 1, int32_t(name.size())), [&](const TIniItem* item) {
    return item->IsIdent() && item->FId.CompareStringFoldCase(name) == 0;
  });
}

TIniItem* TIniList::FindBytes(std::span<const uint8_t> bytes, int32_t first, int32_t count, TIniClass cls,
                              bool identOnly) {
  if (count <= 0) return nullptr;
  return FindHashedBytes(GetUTF8HashFoldCase(bytes, first, first + count), bytes, first, count, cls,
                         identOnly);
}

// The hash must be the case-folded one of exactly these bytes, as FindBytes computes it. With
// identOnly set, cls is ignored.
TIniItem* TIniList::FindHashedBytes(uint32_t hash, std::span<const uint8_t> bytes, int32_t first,
                                    int32_t count, TIniClass cls, bool identOnly) {
  if (count <= 0) return nullptr;
  return FindInChain(hash, [&](const TIniItem* item) {
    return (identOnly ? item->IsIdent() : item->IsInstance(cls)) &&
           item->FId.CompareBytesFoldCase(bytes, first, count) == 0;
  });
}

TIniItem* TIniList::FindIdentEx(const TByteString& s, int32_t start, int32_t count) {
  const int32_t first = CutArrayRange(size_t(s.GetLen()), start, count);
  return FindBytes(s.Bytes(), first, count, ic_Item, true);
}

TIniItem* TIniList::FindIdentNum(std::u16string_view name, int32_t number) {
  return FindNumWith(name, number, [](const TIniItem* item) { return item->IsIdent(); });
}

// Passes over lists and objects of that name, so GetIdent adds a plain item beside an object of
// the same name.
TIniItem* TIniList::FindExactItem(std::u16string_view name) {
  return FindInChain(GetStringHashFoldCase(name, 1, int32_t(name.size())), [&](const TIniItem* item) {
    return IsExactItem(item) && item->FId.CompareStringFoldCase(name) == 0;
  });
}

// The new item goes behind the last ident and ahead of nameless items at the end: with idents at 0
// and 1 and an empty item at 2 it lands at 2 and the empty one moves to 3.
TIniItem* TIniList::AddIdent(TByteString id) {
  ORV_ASSERT(FIdentEnd <= FCount, "");
  TRef<TIniItem> item = New<TIniItem>(std::move(id), TByteString());
  TIniItem* placed = item.Get();
  if (!Insert(std::min(FIdentEnd, FCount), std::move(item))) return nullptr;
  return placed;  // the list holds it now
}

TIniItem* TIniList::GetIdent(std::u16string_view name) {
  if (name.empty()) return nullptr;
  if (TIniItem* item = FindExactItem(name)) return item;
  return AddIdent(StringToByteString(name));
}

TIniItem* TIniList::GetIdentNum(std::u16string_view name, int32_t number) {
  if (TIniItem* item = FindNumWith(name, number, IsExactItem)) return item;
  return AddIdent(JoinNumName(name, number));
}

TIniItem* TIniList::GetIdentEx(const TByteString& s, int32_t start, int32_t count) {
  if (TIniItem* item = FindIdentEx(s, start, count)) return item;
  // The range is clipped again because FindIdentEx worked on its own copies of start and count.
  const int32_t first = CutArrayRange(size_t(s.GetLen()), start, count);
  if (count <= 0) return nullptr;
  return AddIdent(s.Copy(first, count));
}

std::u16string TIniList::GetString(std::u16string_view name, std::u16string_view def) {
  const TIniItem* item = FindIdent(name);
  return item ? item->GetValue() : std::u16string(def);
}

bool TIniList::GetBool(std::u16string_view name, bool def) {
  // The qualifier is needed: the member ToBool would hide the free function that takes an item.
  return orv::ToBool(FindIdent(name), def);
}

void TIniList::SetString(std::u16string_view name, std::u16string_view value) {
  orv::SetValue(GetIdent(name), value);
}

TIniObject* TIniList::FindObject(std::u16string_view name) {
  return Find<TIniObject>(name);
}

// Objects may share a name, so the type held in Data is part of the match and the search goes on
// past those of another type.
TIniObject* TIniList::FindObjectEx(std::u16string_view name, std::u16string_view type) {
  if (name.empty()) return nullptr;
  return static_cast<TIniObject*>(
      FindInChain(GetStringHashFoldCase(name, 1, int32_t(name.size())), [&](const TIniItem* item) {
        return item->IsInstance(ic_Object) && item->FId.CompareStringFoldCase(name) == 0 &&
               item->Data.CompareStringFoldCase(type) == 0;
      }));
}

// Goes through the objects in list order, so the first one of the type wins, unlike the look-ups
// by name.
TIniObject* TIniList::FindObjectByType(std::u16string_view type) {
  const int32_t count = orv::GetCount(FObjects.Get());
  for (int32_t i = 0; i < count; ++i) {
    TIniList* object = FObjects->GetItem(i);
    ORV_ASSERT(object, "");
    if (object && object->Data.CompareStringFoldCase(type) == 0) return static_cast<TIniObject*>(object);
  }
  return nullptr;
}

TIniObject* TIniList::FindFirstObject() const {
  TIniList* object = orv::GetItem(FObjects.Get(), 0);
  ORV_ASSERT(object || orv::GetCount(FObjects.Get()) == 0, "");
  return static_cast<TIniObject*>(object);
}

TIniObject* TIniList::FindNextObject(const TIniObject* child) const {
  ORV_ASSERT(child && child->FOwner == this, "");
  // FObjectIndex has a meaning just within the child's own owner, so a child of another list
  // yields null.
  if (!child || child->FOwner != this) return nullptr;
  return static_cast<TIniObject*>(orv::GetItem(FObjects.Get(), child->FObjectIndex + 1));
}

TIniItem* TIniList::ParsePath(std::u16string_view path) {
  // Missing parts of the path are created, so this look-up can change the tree.
  return ParseIniPath(this, path, u':', true);
}

// Appends deep copies of the source's items to those already here. Each frame on the stack is one
// list being copied and the index of its next item, so nesting costs heap memory and no recursion.
void TIniList::AssignIniList(TIniList* source) {
  if (!source) return;
  // Copying a list into itself or into one of its own blocks would copy what it appends: copy a
  // snapshot instead.
  if (source == this || source->IsParentOf(this)) {
    TRef<TIniList> snapshot = source->DupList();
    AssignIniList(snapshot.Get());
    return;
  }
  struct TFrame {
    TIniList* Source;
    TIniList* Dest;
    int32_t Next;
  };
  std::vector<TFrame> stack{{source, this, 0}};
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (frame.Next >= frame.Source->FCount) {
      // The outermost target is left out because it may have held items before the copy; DupList
      // sets the value for its own copy.
      if (stack.size() > 1) frame.Dest->FIdentEnd = std::min(frame.Source->FIdentEnd, frame.Dest->FCount);
      stack.pop_back();
      continue;
    }
    TIniItem* item = frame.Source->FItems[size_t(frame.Next++)];
    // Taken out of the frame because push_back below may move the stack's storage, after which
    // frame must not be used.
    TIniList* dest = frame.Dest;
    if (item->IsInstance(ic_List)) {
      TIniList* block = static_cast<TIniList*>(item);
      TRef<TIniList> copy = block->Alloc();
      copy->FId = block->FId;
      copy->FIdHash = block->FIdHash;
      copy->FIdHashed = block->FIdHashed;
      copy->Data = block->Data;
      TIniList* placed = copy.Get();
      // The block is added while still empty and filled afterwards, so it has its owner from the
      // start and the cycle check in Insert ends at once.
      if (dest->Add(std::move(copy)) < 0) continue;  // a section outside a root: nowhere to put it
      stack.push_back({block, placed, 0});
    } else {
      dest->Add(item->Dup());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TIniSection, TIniObject

TIniSection::TIniSection(bool withEmptyItem) {
  FClass |= ic_Section;
  // The empty item is no ident, so FIdentEnd stays 0 and idents added by AddIdent go ahead of it.
  if (withEmptyItem) Add(New<TIniItem>());
}

void TIniSection::OwnerChange(bool inserted) {
  TIniList* owner = FOwner;
  ORV_ASSERT(owner && owner->IsInstance(ic_File), "");
  if (!owner || !owner->IsInstance(ic_File)) return;
  TSectionList* sections = static_cast<TIniFile*>(owner)->Sections();
  if (inserted) {
    sections->Insert(this);
  } else {
    // FObjectIndex serves as the position among the sections here, so a section is found without a
    // search.
    TIniList* taken = sections->Delete(FObjectIndex);
    ORV_ASSERT(taken == this, "TIniSection.SectionIndex mismatch");
  }
}

TRef<TIniList> TIniSection::Alloc() {
  // Made without the empty item, because the copy brings over the source's own items.
  return New<TIniSection>(false);
}

TIniObject::TIniObject() {
  FClass |= ic_Object;
}

TIniObject::TIniObject(std::u16string_view name, std::u16string_view type) : TIniObject() {
  AssignId(StringToByteString(name));
  Data = StringToByteString(type);
}

// Places the object behind the owner's last object, or behind the idents when there is none: with
// idents at 0 and 1 the first object goes to 2 and the next to 3. Without an owner the object
// stays free and the returned reference is the only one.
TRef<TIniObject> TIniObject::Create(TIniList* owner, std::u16string_view name, std::u16string_view type) {
  TRef<TIniObject> object = New<TIniObject>(name, type);
  if (owner) {
    const TIniList* last = orv::GetItem(owner->Objects(), orv::GetCount(owner->Objects()) - 1);
    const int32_t position = last ? last->FIndex + 1 : owner->FIdentEnd;
    owner->Insert(position, object);  // placed, the tree keeps a reference of its own
  }
  return object;
}

void TIniObject::OwnerChange(bool inserted) {
  TIniList* owner = FOwner;
  if (!owner) return;
  if (inserted) {
    // The side list is made with the first object, so lists without objects carry none.
    if (!owner->FObjects) owner->FObjects = New<TObjectList>();
    owner->FObjects->Insert(this);
  } else {
    TIniList* taken = orv::Delete(owner->FObjects.Get(), FObjectIndex);
    ORV_ASSERT(taken == this, "TIniObject.ObjectIndex mismatch");
  }
}

TRef<TIniList> TIniObject::Alloc() {
  return New<TIniObject>();
}

// ---------------------------------------------------------------------------------------------
// TObjectList

TIniList* TObjectList::GetItem(int32_t index) const {
  return index >= 0 && index < FCount ? FItems[size_t(index)] : nullptr;
}

TIniSection* TSectionList::GetItem(int32_t index) const {
  return static_cast<TIniSection*>(TObjectList::GetItem(index));
}

int32_t TObjectList::AllocItem() {
  GrowSlots(FItems, FCount, kFirstObjectCapacity);
  return FCount++;
}

// Needs the Index fields of the new entry and of the others to be up to date, which holds because
// TIniList::Insert renumbers its items before it calls OwnerChange. With entries at 2, 5 and 9 and
// a new one at 6, lo ends at 2, between 5 and 9.
int32_t TObjectList::Insert(TIniList* list) {
  const int32_t index = list->FIndex;
  // After every entry whose Index is not greater; entries are in ascending Index. A reader appends
  // its blocks in order, so the end is tried first.
  int32_t lo = 0;
  int32_t hi = FCount;
  if (hi > 0 && FItems[size_t(hi - 1)]->FIndex <= index) lo = hi;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (FItems[size_t(mid)]->FIndex <= index)
      lo = mid + 1;
    else
      hi = mid;
  }
  AllocItem();
  PlaceAt(FItems, FCount, lo, list, &TIniList::FObjectIndex);
  return lo;
}

// The list holds plain pointers, so the one returned carries no reference.
TIniList* TObjectList::Delete(int32_t position) {
  if (position < 0 || position >= FCount) return nullptr;
  return TakeAt(FItems, FCount--, position, &TIniList::FObjectIndex);
}

void TObjectList::Clear() {
  FItems.clear();
  FCount = 0;
}

// ---------------------------------------------------------------------------------------------
// TIniFile

TIniFile::TIniFile() : FSections(New<TSectionList>()) {
  FClass |= ic_File;
}

void TIniFile::Dispose() {
  // The base goes first because its Clear call reaches TIniFile::Clear, which still uses
  // FSections.
  TIniSection::Dispose();
  FSections.Reset();
}

TRef<TIniList> TIniFile::Alloc() {
  return New<TIniFile>();
}

void TIniFile::Clear() {
  // Emptied first, as it points at sections that the base call releases.
  if (FSections) FSections->Clear();
  TIniSection::Clear();
}

// An empty name stands for the root itself, which holds the items outside every section.
TIniSection* TIniFile::FindSection(std::u16string_view name) {
  return name.empty() ? this : Find<TIniSection>(name);
}

TIniSection* TIniFile::GetSection(std::u16string_view name) {
  if (TIniSection* section = FindSection(name)) return section;
  TRef<TIniSection> section = New<TIniSection>(true);
  // The id is set before Add, so that the section enters the hash as it is placed.
  section->AssignId(StringToByteString(name));
  TIniSection* placed = section.Get();
  if (Add(std::move(section)) < 0) return nullptr;
  return placed;
}

TIniSection* TIniFile::FindSectionNum(std::u16string_view name, int32_t number) {
  return static_cast<TIniSection*>(FindNum(name, number, ic_Section));
}

TIniSection* TIniFile::GetSectionNum(std::u16string_view name, int32_t number) {
  if (TIniSection* section = FindSectionNum(name, number)) return section;
  TRef<TIniSection> section = New<TIniSection>(true);
  section->AssignId(JoinNumName(name, number));
  TIniSection* placed = section.Get();
  if (Add(std::move(section)) < 0) return nullptr;
  return placed;
}

std::u16string TIniFile::ReadString(std::u16string_view section, std::u16string_view ident,
                                    std::u16string_view def) {
  return orv::GetString(FindSection(section), ident, def);
}

int32_t TIniFile::ReadInteger(std::u16string_view section, std::u16string_view ident, int32_t def) {
  // The reading methods go through FindSection and FindIdent and so never create a section or an
  // item.
  return orv::ToInt(orv::FindIdent(FindSection(section), ident), def);
}

double TIniFile::ReadFloat(std::u16string_view section, std::u16string_view ident, double def) {
  return orv::ToFloat(orv::FindIdent(FindSection(section), ident), def);
}

bool TIniFile::ReadBool(std::u16string_view section, std::u16string_view ident, bool def) {
  return orv::ToBool(orv::FindIdent(FindSection(section), ident), def);
}

TCommaList TIniFile::ReadCommaList(std::u16string_view section, std::u16string_view ident,
                                   uint8_t separator) {
  return orv::GetCommaList(orv::FindIdent(FindSection(section), ident), separator);
}

TIniItem* TIniFile::IdentToWrite(std::u16string_view section, std::u16string_view ident) {
  // The empty ident is tested first, so that a write without a name does not leave a new section
  // behind.
  return ident.empty() ? nullptr : orv::GetIdent(GetSection(section), ident);
}

void TIniFile::WriteString(std::u16string_view section, std::u16string_view ident,
                           std::u16string_view value) {
  orv::SetValue(IdentToWrite(section, ident), value);
}

void TIniFile::WriteInteger(std::u16string_view section, std::u16string_view ident, int32_t value) {
  orv::SetInt(IdentToWrite(section, ident), value);
}

void TIniFile::WriteFloat(std::u16string_view section, std::u16string_view ident, double value) {
  orv::SetFloat(IdentToWrite(section, ident), value);
}

void TIniFile::WriteBool(std::u16string_view section, std::u16string_view ident, bool value) {
  orv::SetBool(IdentToWrite(section, ident), value);
}

// ---------------------------------------------------------------------------------------------
// Paths

TIniItem* ParseIniPath(TIniList* list, std::u16string_view path, char16_t separator, bool create) {
  // With a root, "Main:Box:Left" goes to the section Main, the object Box in it and any item Left
  // there. An empty path or one that ends in the separator returns the list reached so far.
  TIniList* current = list;
  size_t p = 0;
  while (current && p < path.size()) {
    const size_t end = path.find(separator, p);
    if (end == std::u16string_view::npos) {
      const std::u16string_view segment = path.substr(p);
      TIniItem* found = current->Find(segment, ic_Item);
      // The last part is created as a plain item, whereas the parts before it become sections or
      // objects.
      if (!found && create) found = current->GetIdent(segment);
      return found;
    }
    const std::u16string_view segment = path.substr(p, end - p);
    TIniList* next = nullptr;
    // Sections are looked up just in a root that has no owner; any other list is searched for
    // objects.
    if (current->IsInstance(ic_File) && !current->Owner()) {
      TIniFile* root = static_cast<TIniFile*>(current);
      next = segment.empty() ? nullptr : root->Find<TIniSection>(segment);
      // For an empty part GetSection returns the root, so ":x" names x in the root itself when
      // create is set and finds nothing when it is not.
      if (!next && create) next = root->GetSection(segment);
    } else {
      // An empty part below the root takes the first object of any name.
      next = segment.empty() ? current->FindFirstObject() : current->Find<TIniObject>(segment);
      if (!next) {
        if (!create) return nullptr;
        // The reference returned ends with this statement; the pointer stays valid because current
        // holds the new object by then.
        next = TIniObject::Create(current, segment, u"").Get();
      }
    }
    current = next;
    p = end + 1;
  }
  return current;
}

}  // namespace orv
