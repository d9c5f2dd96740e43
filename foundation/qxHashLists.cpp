/*
 * A hash table from strings to key items, chained per bucket, with a cache of the last key looked
 * up. Lookups, insertions and deletions by key all go through SetCurrentKey, which leaves the
 * bucket and the key item, or nil for a miss, in the cache. A key item takes itself out of its
 * chain when it goes and reports this to the table, so that the cache does not keep a pointer to
 * it. Enumeration runs from the last bucket to the first, and through each chain in order of
 * insertion.
 */
#include "foundation/qxHashLists.h"

#include "foundation/qxHashUtils.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// TKeyItem

TKeyItem::TKeyItem(THashItem* bucket, const std::u16string& key) : FKey(key) {
  // Linked at the end of construction, so a key item is in its chain only once it exists; the
  // destructor takes it out again should a derived constructor fail.
  if (!bucket) {
    ORV_ASSERT_FAIL("");
    return;
  }
  FBucket = bucket;
  FPrev = bucket->FLast;
  FNext = nullptr;
  if (bucket->FLast)
    bucket->FLast->FNext = this;
  else
    bucket->FFirst = this;
  bucket->FLast = this;
}

TKeyItem::~TKeyItem() {
  Unlink();
}

// Unlinks before the inherited teardown runs; the destructor's second call then finds FBucket nil
// and returns.
void TKeyItem::BeforeDestruction() {
  Unlink();
  TList::BeforeDestruction();
}

void TKeyItem::Unlink() {
  // A key item released again after it left its bucket (another holder's reference) has nothing
  // to unlink; touching the bucket then would cut the chain of the remaining keys.
  THashItem* bucket = FBucket;
  if (!bucket) return;
  FBucket = nullptr;
  // Without a predecessor the item must be the chain's head, so the bucket's own pointer moves
  // instead. Taking B out of A-B-C sets A's FNext to C here and C's FPrev to A below.
  if (FPrev)
    FPrev->FNext = FNext;
  else if (bucket->FFirst == this)
    bucket->FFirst = FNext;
  else
    ORV_ASSERT_FAIL("");
  if (FNext)
    FNext->FPrev = FPrev;
  else if (bucket->FLast == this)
    bucket->FLast = FPrev;
  else
    ORV_ASSERT_FAIL("");
  FPrev = nullptr;
  FNext = nullptr;
  if (bucket->FOwner) bucket->FOwner->RemoveKeyItem(this);
}

THashList* TKeyItem::GetOwner() const {
  return FBucket ? FBucket->Owner() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// THashItem

THashItem::THashItem(THashList* owner) : FOwner(owner) {}

void THashItem::Dispose() {
  Clear(false);
  TRefObject::Dispose();
}

void THashItem::Clear(bool freeItems) {
  // Each release unlinks the head, which moves FFirst on to the next key item, so the loop needs
  // no pointer of its own.
  while (TKeyItem* keyItem = FFirst) {
    if (freeItems) keyItem->FreeItems();
    Free(keyItem);
    if (FFirst == keyItem) {  // the release did not unlink it: stop rather than loop for ever
      ORV_ASSERT_FAIL("");
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// THashList

THashList::THashList(int32_t size) : FBuckets(static_cast<size_t>(size > 0 ? size : 1), nullptr) {}

void THashList::Dispose() {
  for (size_t i = FBuckets.size(); i-- > 0;) FreeAndNil(FBuckets[i]);
  TRefObject::Dispose();
}

// Only the low byte of each UTF-16 unit counts: U+0141 and U+0041 both feed 0x41. Such keys share
// a bucket and are told apart by CompareKeyValues.
uint32_t THashList::GetHash(const std::u16string& key) {
  uint32_t h = 0;
  for (char16_t u : key) h = PJWStep(h, static_cast<uint8_t>(u));
  return h;
}

// The constructor makes at least one bucket slot, so the remainder is defined; with 10 slots, hash
// 23 gives slot 3. Even a lookup that finds nothing creates the bucket.
THashItem* THashList::GetHashItem(uint32_t hash) {
  THashItem*& bucket = FBuckets[hash % FBuckets.size()];
  if (!bucket) bucket = New<THashItem>(this).Detach();
  return bucket;
}

TKeyItem* THashList::AllocKeyItem(THashItem* bucket, const std::u16string& key) {
  return New<TKeyItem>(bucket, key).Detach();
}

void THashList::RemoveKeyItem(TKeyItem* keyItem) {
  if (keyItem && keyItem == FCurrentKeyItem) {
    FCurrentKey.clear();
    FCurrentBucket = nullptr;
    FCurrentKeyItem = nullptr;
  }
}

bool THashList::CompareKeyValues(const std::u16string& key1, const std::u16string& key2) {
  return key1 == key2;
}

void THashList::SetCurrentKey(const std::u16string& key) {
  // A cached miss counts as a hit too. The bucket test matters after RemoveKeyItem: the cached key
  // is then empty, and an empty key would otherwise match it without a search.
  if (FCurrentBucket && key == FCurrentKey) return;
  FCurrentKey = key;
  FCurrentKeyItem = nullptr;
  FCurrentBucket = GetHashItem(GetHash(key));
  if (!FCurrentBucket) return;
  for (TKeyItem* item = FCurrentBucket->FirstKeyItem(); item; item = item->NextKeyItem()) {
    if (CompareKeyValues(item->Key(), key)) {
      FCurrentKeyItem = item;
      return;
    }
  }
}

bool THashList::IsKeyExists(const std::u16string& key) {
  SetCurrentKey(key);
  return FCurrentKeyItem != nullptr;
}

TKeyItem* THashList::GetKeyItem(const std::u16string& key) {
  bool isNew = false;
  return GetKeyItemEx(key, isNew);
}

TKeyItem* THashList::GetKeyItemEx(const std::u16string& key, bool& isNew) {
  SetCurrentKey(key);
  isNew = false;
  if (!FCurrentKeyItem && FCurrentBucket) {
    TKeyItem* item = AllocKeyItem(FCurrentBucket, key);
    // The key item's creation may have run code that emptied the cache; it describes this key again.
    FCurrentKey = key;
    FCurrentBucket = item ? item->Bucket() : nullptr;
    FCurrentKeyItem = item;
    isNew = item != nullptr;
  }
  return FCurrentKeyItem;
}

bool THashList::GetExistingKeyItem(const std::u16string& key, TKeyItem*& keyItem) {
  SetCurrentKey(key);
  keyItem = FCurrentKeyItem;
  return keyItem != nullptr;
}

bool THashList::DeleteKey(const std::u16string& key) {
  return DeleteKeyEx(key, false);
}

bool THashList::DeleteKeyEx(const std::u16string& key, bool freeItems) {
  SetCurrentKey(key);
  // Kept in a local, since unlinking the item resets FCurrentKeyItem through RemoveKeyItem.
  TKeyItem* item = FCurrentKeyItem;
  if (!item) return false;
  if (freeItems) item->FreeItems();
  Free(item);
  return true;
}

void THashList::Clear(bool freeItems) {
  for (size_t i = FBuckets.size(); i-- > 0;)
    if (FBuckets[i]) FBuckets[i]->Clear(freeItems);
}

// Returns the number of callbacks made, including the one that cancels: cancelling on the third
// gives 3. A callback may free its own item but not the next one in the chain, whose pointer is
// already held.
int32_t THashList::EnumItems(const TEnumItemsCallBack& callback) {
  if (!callback) return 0;
  int32_t calls = 0;
  bool cancel = false;
  for (size_t i = FBuckets.size(); i-- > 0;) {
    if (!FBuckets[i]) continue;
    TKeyItem* item = FBuckets[i]->FirstKeyItem();
    while (item) {
      TKeyItem* next = item->NextKeyItem();  // the callback may free item
      callback(this, item, cancel);
      ++calls;
      if (cancel) return calls;
      item = next;
    }
  }
  return calls;
}

void THashList::GetItems(TList* list) {
  if (!list) {
    ORV_ASSERT_FAIL("");
    return;
  }
  // Restored afterwards, so a nested call does not redirect the collection of an outer one.
  TList* saved = FCollectList;
  FCollectList = list;
  EnumItems(TEnumItemsCallBack::Of<&THashList::GetListCallback>(this));
  FCollectList = saved;
}

void THashList::GetListCallback(THashList*, TKeyItem* keyItem, bool&) {
  if (FCollectList) FCollectList->Add(keyItem);
}

// Nil stands both for an index out of range and for a slot whose bucket has not been created yet.
THashItem* THashList::Buckets(int32_t index) const {
  return index >= 0 && index < BucketCount() ? FBuckets[static_cast<size_t>(index)] : nullptr;
}

}  // namespace orv
