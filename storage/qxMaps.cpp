/*
 * Keeps ids in order and objects by key, and finds both through chained hash buckets. TIdList
 * appends without hashing; the next Find calls NeedHash, which links just the ids not yet in the
 * table, while an edit among the hashed positions discards the table. TObjMap links an entry as
 * soon as Add has stored it, and its bucket heads share one array with its entries. In both, an
 * item enters at the head of its chain.
 */
#include "storage/qxMaps.h"

#include <new>
#include <utility>

#include "foundation/qxByteStringUtils.h"

namespace orv {

namespace {

// Capacities double; past this the next doubling would leave the 32-bit positions.
constexpr size_t kMaxCapacity = size_t(1) << 29;

bool SameKey(const TByteString& a, const TByteString& b, bool ignoreCase) {
  return ignoreCase ? a.CompareFoldCase(b) == 0 : a.IsEqual(b);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TIdList

void TIdList::Clear() {
  Count = 0;
  // Swapping with a fresh array gives the memory back; clear() would keep it.
  TByteStringArray().swap(Ids);
  DropHash();
}

void TIdList::DropHash() {
  std::vector<int32_t>().swap(Hash);
  HashedCount = 0;
}

int32_t TIdList::GrowAndAllocItem() {
  if (Ids.size() >= kMaxCapacity) throw std::bad_alloc();
  Ids.resize(Ids.empty() ? 8 : Ids.size() * 2);
  // The bucket heads start at index n, the capacity, so a table built for 8 slots (heads at 8 ..
  // 15) would be misread once there are 16.
  DropHash();
  return Count++;
}

bool TIdList::Insert(int32_t pos, const TByteString& id) {
  if (pos == Count) {
    Add(id);
    return true;
  }
  if (pos < 0 || pos > Count) return false;
  DropHash();
  AllocItem();
  // Runs from the end down so that no id is overwritten before it has moved: with three ids and
  // pos 1, slot 2 goes to 3, slot 1 to 2, and slot 1 takes the new id.
  for (int32_t i = Count - 1; i > pos; --i) Ids[size_t(i)] = std::move(Ids[size_t(i - 1)]);
  Ids[size_t(pos)] = id;
  return true;
}

bool TIdList::Replace(int32_t pos, const TByteString& id) {
  if (pos < 0 || pos >= Count) return false;
  ResetHash(pos);
  Ids[size_t(pos)] = id;
  return true;
}

void TIdList::Delete(int32_t pos) {
  if (pos < 0 || pos >= Count) return;
  ResetHash(pos);
  for (int32_t i = pos; i < Count - 1; ++i) Ids[size_t(i)] = std::move(Ids[size_t(i + 1)]);
  --Count;
  Ids[size_t(Count)] = TByteString();
}

void TIdList::ResetHash(int32_t pos) {
  // Ids from HashedCount on are in no chain yet, so changing or moving them leaves the table
  // valid.
  if (!Hash.empty() && pos < HashedCount) DropHash();
}

int32_t TIdList::NeedHash() {
  const int32_t n = int32_t(Ids.size());
  if (n == 0) return 0;
  if (Hash.size() < size_t(2 * n)) {
    Hash.assign(size_t(2 * n), 0);
    HashedCount = 0;
  }
  for (int32_t i = HashedCount; i < Count; ++i) {
    const TByteString& id = Ids[size_t(i)];
    // An empty slot is passed over yet counts as hashed, so a slot taken with AllocItem must get
    // its id before the next look-up, or it stays out of the chains until the table is rebuilt.
    if (id.IsEmpty()) continue;
    // With 8 slots and ids 0 and 3 both in bucket 2, Hash[10] becomes 1, then Hash[3] becomes 1
    // and Hash[10] becomes 4, so a walk meets position 3 before position 0.
    int32_t& head = Hash[size_t(n) + HashBucket(id.GetUTF8HashFoldCase(), uint32_t(n))];
    Hash[size_t(i)] = head;
    head = i + 1;
  }
  HashedCount = Count;
  return n;
}

int32_t TIdList::Find(const TByteString& id, bool ignoreCase, bool add) {
  if (id.IsEmpty()) return -1;
  if (Ids.empty()) return add ? Add(id) : -1;
  const int32_t n = NeedHash();
  const uint32_t hash = id.GetUTF8HashFoldCase();
  const size_t bucket = size_t(n) + HashBucket(hash, uint32_t(n));
  for (int32_t link = Hash[bucket]; link != 0; link = Hash[size_t(link - 1)]) {
    const int32_t i = link - 1;
    if (i >= Count) {
      ORV_ASSERT_FAIL("");
      break;
    }
    if (SameKey(Ids[size_t(i)], id, ignoreCase)) return i;
  }
  if (!add) return -1;
  const int32_t pos = AllocItem();
  Ids[size_t(pos)] = id;
  // AllocItem may have doubled the slots and dropped the table, which makes bucket stale as well;
  // the id then waits for the next NeedHash. Otherwise it is linked here at once.
  if (!Hash.empty() && pos == HashedCount) {
    Hash[size_t(pos)] = Hash[bucket];
    Hash[bucket] = pos + 1;
    ++HashedCount;
  }
  return pos;
}

// ---------------------------------------------------------------------------------------------
// TObjMap

void TObjMap::Clear() {
  std::vector<TObjMapItem>().swap(Items);
}

void TObjMap::FreeItems() {
  // The map is empty before the first object goes, so a teardown that looks into it finds nothing.
  std::vector<TObjMapItem> items;
  items.swap(Items);
  const int32_t count = items.empty() ? 0 : items[0].Head;
  for (int32_t i = 1; i <= count; ++i) Free(items[size_t(i)].Value);
}

void TObjMap::Link(int32_t pos, uint32_t hash) {
  const size_t buckets = Items.size() - 1;
  TObjMapItem& head = Items[HashBucket(hash, uint32_t(buckets)) + 1];
  Items[size_t(pos)].Next = head.Head;
  head.Head = pos;
}

int32_t TObjMap::AllocItem() {
  if (Items.empty()) {
    Items.resize(33);
    Items[0].Head = 1;
    return 1;
  }
  const int32_t count = Items[0].Head;
  const size_t length = Items.size();
  if (size_t(count) >= length - 1) {
    if (length >= kMaxCapacity) throw std::bad_alloc();
    // From 33 entries to 65, that is 32 buckets to 64. The new array is allocated before any key
    // is moved, so a failed allocation leaves the map as it was.
    std::vector<TObjMapItem> grown(2 * length - 1);
    grown[0].Head = count;
    for (int32_t i = 1; i <= count; ++i) {
      grown[size_t(i)].Key = std::move(Items[size_t(i)].Key);
      grown[size_t(i)].Value = Items[size_t(i)].Value;
    }
    Items.swap(grown);
    // The bucket of a key depends on the bucket count, so every chain is rebuilt; going upwards
    // keeps later entries ahead of earlier ones.
    for (int32_t i = 1; i <= count; ++i) Link(i, Items[size_t(i)].Key.GetUTF8HashFoldCase());
  }
  return ++Items[0].Head;
}

void TObjMap::Add(const TByteString& key, TRefObject* obj) {
  const int32_t pos = AllocItem();
  // The reference is taken after AllocItem, which may replace the array.
  TObjMapItem& item = Items[size_t(pos)];
  item.Key = key;
  item.Value = obj;
  Link(pos, key.GetUTF8HashFoldCase());
}

int32_t TObjMap::IndexOf(const TByteString& key, bool ignoreCase) const {
  if (Items.empty()) return 0;
  const size_t buckets = Items.size() - 1;
  const uint32_t hash = key.GetUTF8HashFoldCase();
  for (int32_t i = Items[HashBucket(hash, uint32_t(buckets)) + 1].Head; i != 0; i = Items[size_t(i)].Next)
    if (SameKey(Items[size_t(i)].Key, key, ignoreCase)) return i;
  return 0;
}

TRefObject* TObjMap::Get(const TByteString& key, bool ignoreCase) const {
  const int32_t pos = IndexOf(key, ignoreCase);
  return pos ? Items[size_t(pos)].Value : nullptr;
}

TRefObject* TObjMap::Put(const TByteString& key, TRefObject* obj, bool ignoreCase) {
  const int32_t pos = IndexOf(key, ignoreCase);
  if (pos == 0) {
    Add(key, obj);
    return nullptr;
  }
  // Only the object changes: putting "ABC" over "abc" with ignoreCase leaves the key spelled
  // "abc".
  return std::exchange(Items[size_t(pos)].Value, obj);
}

TRefObject* TObjMap::Find(std::u16string_view key, bool ignoreCase) const {
  if (Items.empty()) return nullptr;
  const size_t buckets = Items.size() - 1;
  // This hash must equal GetUTF8HashFoldCase of the same text, or the walk would start in the
  // wrong bucket.
  const uint32_t hash = GetStringHashFoldCase(key, 1, int32_t(key.size()));
  for (int32_t i = Items[HashBucket(hash, uint32_t(buckets)) + 1].Head; i != 0; i = Items[size_t(i)].Next) {
    const TByteString& k = Items[size_t(i)].Key;
    if ((ignoreCase ? k.CompareStringFoldCase(key) : k.CompareString(key)) == 0)
      return Items[size_t(i)].Value;
  }
  return nullptr;
}

}  // namespace orv
