/*
 * Computes PJW string hashes and implements a chained hash table whose buckets, entries and free
 * slots share one array, linked by indices instead of pointers. A look-up hashes the key, enters
 * its bucket through Head and follows Next. Setting a value updates the slot found, or takes a new
 * one from the free list, the unused tail or a doubled table. Removal unlinks the slot and pushes
 * it on the free list. UTF-16 keys are converted first and then take the same path.
 */
#include "foundation/qxHashUtils.h"

#include <algorithm>

#include "foundation/SysObj.h"
#include "foundation/qxBitUtils.h"
#include "foundation/qxByteStringUtils.h"
#include "foundation/qxUTF8.h"
#include "foundation/ziZevod.h"

namespace orv {

const uint32_t PRIMESNEAR2POWER[32] = {
    1,        2,        3,        7,         13,        31,        61,         127,
    251,      509,      1021,     2039,      4093,      8191,      16381,      32749,
    65521,    131071,   262139,   524287,    1048573,   2097143,   4194301,    8388593,
    16777213, 33554393, 67108859, 134217689, 268435399, 536870909, 1073741789, 2147483647};

namespace {

// The slot holding key, or -1.
int32_t FindSlot(const TIntHashList& list, std::string_view key, uint32_t hash) {
  if (list.Size < 1) return -1;
  // Head is stored plus one, so an empty bucket's 0 becomes -1 here and the loop ends without a
  // special test.
  int32_t i = list.Items[HashBucket(hash, static_cast<uint32_t>(list.Size))].Head - 1;
  while (i >= 0) {
    const TIntHashItem& item = list.Items[static_cast<size_t>(i)];
    // The hash test spares a string comparison when the hashes differ; the key still decides,
    // because different keys can share a hash.
    if (item.Hash == hash && item.Key == key) return i;
    i = item.Next;
  }
  return -1;
}

// Relinks every used slot into the chains of a table of newSize buckets. Runs only while no slot is
// free, so every used slot holds a key.
void Rehash(TIntHashList& list, int32_t newSize) {
  ORV_ASSERT(newSize > 0 && (newSize & (newSize - 1)) == 0, "");
  // The old heads describe chains of the smaller table and must go before relinking. Slots keep
  // their positions, so only Head and Next are rebuilt.
  for (auto& item : list.Items) item.Head = 0;
  TIntHashItem unused;
  unused.Hash = 1;
  list.Items.resize(static_cast<size_t>(newSize), unused);
  list.Size = newSize;
  for (int32_t j = 0; j < list.Used; ++j) {
    TIntHashItem& item = list.Items[static_cast<size_t>(j)];
    TIntHashItem& bucket = list.Items[HashBucket(item.Hash, static_cast<uint32_t>(newSize))];
    item.Next = bucket.Head - 1;
    bucket.Head = j + 1;
  }
}

// Adds a key without looking for a duplicate, so the caller must have searched first. The table
// doubles only when no free slot and no unused tail is left: the first key makes 16 slots, and a
// 17th key with no removals makes 32.
void Insert(TIntHashList& list, std::string_view key, uint32_t hash, int32_t value) {
  int32_t slot;
  if (list.FreeHead == 0) {
    if (list.Used >= list.Size) {
      Rehash(list, list.Size == 0 ? 16 : list.Size * 2);
      if (list.Used >= list.Size) {
        ORV_ASSERT_FAIL("");
        return;
      }
    }
    slot = list.Used++;
  } else {
    slot = list.FreeHead - 1;
    // Next ends with -1 but FreeHead with 0, hence the plus one: taking the last free slot turns
    // -1 into 0.
    list.FreeHead = list.Items[static_cast<size_t>(slot)].Next + 1;
  }
  // These references are taken after any Rehash, since resizing the array could leave earlier ones
  // dangling. Both may name the same record, which works because Head serves the bucket and Next
  // the entry.
  TIntHashItem& bucket = list.Items[HashBucket(hash, static_cast<uint32_t>(list.Size))];
  TIntHashItem& item = list.Items[static_cast<size_t>(slot)];
  item.Key.assign(key);
  item.Hash = hash;
  item.Value = value;
  item.Next = bucket.Head - 1;
  bucket.Head = slot + 1;  // new keys go to the front of their chain
}

bool IsFree(const TIntHashItem& item) {
  // Both tests are needed: the one-byte key 0x01 also hashes to 1, and the empty key is a usable
  // key with hash 0.
  return item.Hash == 1 && item.Key.empty();
}

bool RemoveSlot(TIntHashList& list, int32_t i) {
  if (i < 0 || i >= list.Used || IsFree(list.Items[static_cast<size_t>(i)])) return false;
  TIntHashItem& item = list.Items[static_cast<size_t>(i)];
  TIntHashItem& bucket = list.Items[HashBucket(item.Hash, static_cast<uint32_t>(list.Size))];
  // Find the link that points at slot i: the bucket's head or a predecessor's next.
  int32_t prev = -1;
  int32_t j = bucket.Head - 1;
  while (j >= 0 && j != i) {
    prev = j;
    j = list.Items[static_cast<size_t>(j)].Next;
  }
  if (j != i) {
    ORV_ASSERT_FAIL("");
    return false;
  }
  if (prev < 0)
    bucket.Head = item.Next + 1;
  else
    list.Items[static_cast<size_t>(prev)].Next = item.Next;
  std::string().swap(item.Key);
  // Head is left alone, because it belongs to the bucket numbered like this slot and may start a
  // chain of other keys.
  item.Hash = 1;
  item.Next = list.FreeHead - 1;
  list.FreeHead = i + 1;
  return true;
}

}  // namespace

uint32_t HashPJWAnsi(std::string_view s) {
  uint32_t h = 0;
  for (char c : s) h = PJWStep(h, static_cast<uint8_t>(c));
  return h;
}

uint32_t HashPJWShort(std::string_view s) {
  return HashPJWAnsi(s.substr(0, std::min<size_t>(s.size(), 255)));
}

uint32_t HashPJW(std::u16string_view s) {
  uint32_t h = 0;
  for (char16_t u : s) {
    if (u < 0x80) {
      h = PJWStep(h, static_cast<uint8_t>(u));
    } else if (u < 0x800) {
      // For example 0xE9 feeds 0xC3 and then 0xA9, so from 0 the hash becomes 195 and then 195 *
      // 16 + 169 = 3289.
      h = PJWStep(h, static_cast<uint8_t>(0xC0 | (u >> 6)));
      h = PJWStep(h, static_cast<uint8_t>(0x80 | (u & 0x3F)));
    } else {
      h = PJWStep(h, static_cast<uint8_t>(0xE0 | (u >> 12)));
      h = PJWStep(h, static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F)));
      h = PJWStep(h, static_cast<uint8_t>(0x80 | (u & 0x3F)));
    }
  }
  return h;
}

uint32_t HashPJWEx(std::u16string_view s, uint32_t n) {
  if (n == 0) throw EDivByZero("Division by zero");
  return HashPJW(s) % n;
}

int32_t GetPrimeHashSize(int32_t n) {
  if (n < 1) return 0;
  // For n = 100 the highest set bit is 6, which gives 61, so the result can be smaller than n.
  return static_cast<int32_t>(PRIMESNEAR2POWER[31 - LeadZerroBitsCount(static_cast<uint32_t>(n))]);
}

void IntHashList_Init(TIntHashList& list) {
  // Swapping with a temporary gives the array's memory back, which clear() need not do.
  TDynHashItemArray().swap(list.Items);
  list.Size = 0;
  list.Used = 0;
  list.FreeHead = 0;
}

void IntHashList_Free(TIntHashList& list) {
  IntHashList_Init(list);
}

// A stored value equal to defaultValue looks the same as a missing key; IntHashList_IsAssigned
// tells them apart.
int32_t IntHashList_GetValue(const TIntHashList& list, std::string_view key, int32_t defaultValue) {
  const int32_t i = FindSlot(list, key, HashPJWAnsi(key));
  return i >= 0 ? list.Items[static_cast<size_t>(i)].Value : defaultValue;
}

void IntHashList_SetValue(TIntHashList& list, std::string_view key, int32_t value) {
  IntHashList_ReplaceValue(list, key, value, 0);
}

int32_t IntHashList_ReplaceValue(TIntHashList& list, std::string_view key, int32_t value,
                                 int32_t defaultValue) {
  // The hash is computed once and serves both the search and the insertion.
  const uint32_t hash = HashPJWAnsi(key);
  const int32_t i = FindSlot(list, key, hash);
  if (i >= 0) {
    TIntHashItem& item = list.Items[static_cast<size_t>(i)];
    const int32_t old = item.Value;
    item.Value = value;
    return old;
  }
  Insert(list, key, hash, value);
  return defaultValue;
}

bool IntHashList_IsAssigned(const TIntHashList& list, std::string_view key) {
  return FindSlot(list, key, HashPJWAnsi(key)) >= 0;
}

bool IntHashList_Remove(TIntHashList& list, std::string_view key) {
  const int32_t i = FindSlot(list, key, HashPJWAnsi(key));
  if (i < 0) return false;
  const bool removed = RemoveSlot(list, i);
  ORV_ASSERT(removed, "");
  return removed;
}

void IntHashList_SetValueW(TIntHashList& list, std::u16string_view key, int32_t value) {
  IntHashList_SetValue(list, WideStringToUTF8(key), value);
}

int32_t IntHashList_GetValueW(const TIntHashList& list, std::u16string_view key, int32_t defaultValue) {
  return IntHashList_GetValue(list, WideStringToUTF8(key), defaultValue);
}

}  // namespace orv
