#pragma once
// THashList: a chained hash table from UTF-16 keys to key items, each key item a TList of the objects
// stored under its key. Hashing, key comparison and key-item creation are virtual, so stores with
// their own key rules (command-line options, XML entities, case-insensitive keys) derive from it.
//
// A one-entry cache (the key, bucket and key item of the last look-up) makes testing a key and then
// fetching it cost one hash; the cache compares keys exactly, even where CompareKeyValues does not.
// Look-ups change the cache, so a list shared between threads needs its owner's lock for every call,
// reads included.
//
// Ownership: the list holds one reference to each bucket, each bucket one reference to each of its key
// items. A key item's release unlinks it from its bucket at once, even when another holder keeps it
// alive. The objects under a key are not counted: DeleteKeyEx and Clear release them on request.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxLists.h"
#include "foundation/ziZevod.h"

namespace orv {

class THashList;
class THashItem;

// One key: the objects stored under it, in its bucket's chain in insertion order.
class TKeyItem : public TList {
 public:
  // Links itself at the end of the bucket's chain.
  TKeyItem(THashItem* bucket, const std::u16string& key);

  // Runs at every release: unlinks the key item from its bucket and empties the owner's cache when
  // it holds this key item.
  void BeforeDestruction() override;

  // The list of the bucket; nil once the key item left its bucket.
  THashList* GetOwner() const;
  THashItem* Bucket() const { return FBucket; }
  const std::u16string& Key() const { return FKey; }
  TKeyItem* PrevKeyItem() const { return FPrev; }
  TKeyItem* NextKeyItem() const { return FNext; }
  // A spare number a store may keep with the key (0 when made).
  int32_t Tag() const { return FTag; }
  void SetTag(int32_t tag) { FTag = tag; }

 protected:
  ~TKeyItem() override;

 private:
  void Unlink();

  THashItem* FBucket = nullptr;  // nil while not linked
  TKeyItem* FPrev = nullptr;
  TKeyItem* FNext = nullptr;
  std::u16string FKey;
  int32_t FTag = 0;
};

// One bucket: the two ends of a doubly linked chain of key items.
class THashItem : public TRefObject {
 public:
  explicit THashItem(THashList* owner);
  void Dispose() override;
  // Frees every key item, releasing its objects first when freeItems is set.
  void Clear(bool freeItems);

  THashList* Owner() const { return FOwner; }
  TKeyItem* FirstKeyItem() const { return FFirst; }
  TKeyItem* LastKeyItem() const { return FLast; }

 private:
  friend class TKeyItem;
  THashList* FOwner;
  TKeyItem* FFirst = nullptr;
  TKeyItem* FLast = nullptr;
};

using TEnumItemsCallBack = TMethod<void(THashList* Sender, TKeyItem* AKeyItem, bool& Cancel)>;

class THashList : public TRefObject {
 public:
  // Size buckets, or one when size <= 0; buckets appear on first use.
  explicit THashList(int32_t size);
  void Dispose() override;

  // PJW hash over the low 8 bits of each code unit.
  virtual uint32_t GetHash(const std::u16string& key);
  // The bucket at hash mod the bucket count, created when missing.
  virtual THashItem* GetHashItem(uint32_t hash);
  virtual TKeyItem* AllocKeyItem(THashItem* bucket, const std::u16string& key);
  // Told of every key item that leaves its bucket; empties the cache when it holds that key item.
  virtual void RemoveKeyItem(TKeyItem* keyItem);
  // Identical code unit by code unit.
  virtual bool CompareKeyValues(const std::u16string& key1, const std::u16string& key2);
  virtual bool IsKeyExists(const std::u16string& key);
  // The key item of key, created when absent.
  virtual TKeyItem* GetKeyItem(const std::u16string& key);
  // As GetKeyItem; isNew tells whether it was created.
  virtual TKeyItem* GetKeyItemEx(const std::u16string& key, bool& isNew);
  // Without creating: keyItem is the key item or nil; true when found.
  virtual bool GetExistingKeyItem(const std::u16string& key, TKeyItem*& keyItem);

  // The look-up behind every keyed operation; fills the cache.
  void SetCurrentKey(const std::u16string& key);
  // Frees the key item of key (the objects under it stay alive); true when it existed.
  bool DeleteKey(const std::u16string& key);
  // As DeleteKey; with freeItems the objects under the key are released first.
  bool DeleteKeyEx(const std::u16string& key, bool freeItems);
  // Frees every key item; the buckets stay.
  void Clear(bool freeItems);
  // Calls callback for the key items, buckets from the last to the first, in each from the first key
  // item to the last; the callback may free the key item it is given. Returns the number of calls;
  // Cancel ends the walk after that call.
  int32_t EnumItems(const TEnumItemsCallBack& callback);
  // Appends every key item to list in EnumItems order.
  void GetItems(TList* list);
  void GetListCallback(THashList* sender, TKeyItem* keyItem, bool& cancel);

  int32_t BucketCount() const { return static_cast<int32_t>(FBuckets.size()); }
  // The bucket at index, nil while no key has hashed to it.
  THashItem* Buckets(int32_t index) const;
  TKeyItem* CurrentKeyItem() const { return FCurrentKeyItem; }

 protected:
  std::vector<THashItem*> FBuckets;
  std::u16string FCurrentKey;
  THashItem* FCurrentBucket = nullptr;
  TKeyItem* FCurrentKeyItem = nullptr;
  TList* FCollectList = nullptr;  // set only while GetItems runs
};

}  // namespace orv
