#pragma once
// Two small hashed containers keyed by UTF-8 byte strings, kept as plain values inside their owners:
// TIdList, an ordered list of ids with a hash built lazily at look-up (the keys of a JSON container),
// and TObjMap, a map from ids to objects (style sheets, icon caches, action sets).
//
// Both hash with the case-folded byte-string hash whether a look-up ignores case or not; only the
// final comparison differs. Of equal keys the one added last is found first. Neither container
// counts references: TObjMap::FreeItems is the only operation that releases the objects.
//
// No locks. Even a look-up changes an id list (it extends the hash), so an owner that shares one
// between threads guards every access, reads included.

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"

namespace orv {

// Positions are 0-based.
struct TIdList {
  int32_t Count = 0;
  // Its length is the capacity: 0, then 8, then doubled. Slots from Count on are empty.
  TByteStringArray Ids;
  // Empty, or 2n entries for a capacity of n: entries 0 .. n - 1 link each id to the next one of its
  // chain (1 + position, 0 at the end); entries n .. 2n - 1 are the bucket heads (1 + position of
  // the chain's first id, 0 for an empty bucket).
  std::vector<int32_t> Hash;
  // The ids before this position are in the hash; later ones join it at the next look-up.
  int32_t HashedCount = 0;

  void Clear();
  int32_t GetCount() const { return Ids.empty() ? 0 : Count; }
  // Appends an empty slot and gives its position; growing the capacity discards the hash. In line
  // while there is room: every key of a read tree passes here.
  int32_t AllocItem() { return size_t(Count) < Ids.size() ? Count++ : GrowAndAllocItem(); }
  // Appends the id, also when an equal one exists.
  int32_t Add(TByteString id) {
    const int32_t pos = AllocItem();
    Ids[size_t(pos)] = std::move(id);
    return pos;
  }
  // A position inside the list moves the later ids up; the position Count appends. False elsewhere.
  bool Insert(int32_t pos, const TByteString& id);
  // False outside the list.
  bool Replace(int32_t pos, const TByteString& id);
  // Nothing outside the list; the freed last slot is emptied.
  void Delete(int32_t pos);
  // Discards the hash when the position is already in it.
  void ResetHash(int32_t pos);
  // Brings the hash up to date and gives the bucket count (0 while there is no capacity).
  int32_t NeedHash();
  // The position of the id added last that equals id (under case folding when ignoreCase), or -1.
  // With add, a missing id is appended and its position given. An empty id is never found or added.
  int32_t Find(const TByteString& id, bool ignoreCase, bool add);

 private:
  void DropHash();
  // AllocItem once the slots are full: doubles them first.
  int32_t GrowAndAllocItem();
};

struct TObjMapItem {
  TByteString Key;
  TRefObject* Value = nullptr;  // not owned
  int32_t Next = 0;             // 1-based position of the next entry of the same bucket, 0 at the end
  int32_t Head = 0;             // entry 0: the count; entry b + 1: the head of bucket b
};

// Entry positions are 1-based; 0 means none. Items is empty or holds the header (entry 0) and one
// entry per bucket (32 buckets, then doubled); entries 1 .. count are in the order they were added.
struct TObjMap {
  std::vector<TObjMapItem> Items;

  // Forgets every entry; the objects are not released.
  void Clear();
  // Releases the object of every entry, then forgets them.
  void FreeItems();
  int32_t GetCount() const { return Items.empty() ? 0 : Items[0].Head; }
  // Makes room for one more entry and gives its position.
  int32_t AllocItem();
  // Adds an entry, also when an equal key exists.
  void Add(const TByteString& key, TRefObject* obj);
  // The entry added last under key, 0 when none.
  int32_t IndexOf(const TByteString& key, bool ignoreCase) const;
  TRefObject* Get(const TByteString& key, bool ignoreCase) const;
  // Replaces the object of an existing entry and gives the old one back; else adds and gives nil.
  TRefObject* Put(const TByteString& key, TRefObject* obj, bool ignoreCase);
  // Get for a UTF-16 key (equal code points, or equal under case folding).
  TRefObject* Find(std::u16string_view key, bool ignoreCase) const;

 private:
  // Pushes entry pos at the head of its bucket.
  void Link(int32_t pos, uint32_t hash);
};

}  // namespace orv
