#pragma once
// PJW string hashes, the primes nearest below the powers of two that size hash tables, and
// TIntHashList, a compact table from UTF-8 keys to 32-bit integers kept in one array of records with
// integer links and a free list (timing marks, folder snapshots, GUID stores, video parameters).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Entry i is the largest prime not above 2^i; entry 0 is 1.
extern const uint32_t PRIMESNEAR2POWER[32];

// One step of the PJW hash; every result stays below 0x10000000.
constexpr uint32_t PJWStep(uint32_t h, uint8_t c) {
  h = (h << 4) + c;
  const uint32_t g = h & 0xF0000000u;
  if (g != 0) h = (h ^ (g >> 24)) & 0x0FFFFFFFu;
  return h;
}

// PJW hash of the bytes of an 8-bit string; the empty string hashes to 0.
uint32_t HashPJWAnsi(std::string_view s);
// The same over a short string: at most its first 255 bytes.
uint32_t HashPJWShort(std::string_view s);
// PJW hash of the UTF-8 form of a UTF-16 string, each code unit encoded alone (a surrogate as three
// bytes), without building the UTF-8 text.
uint32_t HashPJW(std::u16string_view s);
// HashPJW(s) mod n; n = 0 raises EDivByZero.
uint32_t HashPJWEx(std::u16string_view s, uint32_t n);
// 0 when n < 1; else the prime at the index of n's highest set bit.
int32_t GetPrimeHashSize(int32_t n);

// One slot of a TIntHashList; the slot array doubles as the bucket array.
struct TIntHashItem {
  std::string Key;    // UTF-8 text
  uint32_t Hash = 0;  // HashPJWAnsi of the key; 1 (with an empty key) marks a free slot
  int32_t Value = 0;
  int32_t Next = -1;  // next slot in the same chain or in the free list; -1 ends it
  int32_t Head = 0;   // one plus the first slot of the bucket numbered like this slot; 0 when empty
};

using TDynHashItemArray = std::vector<TIntHashItem>;

// A value that its owner initialises with IntHashList_Init and releases with IntHashList_Free; a
// zeroed record reads as empty. It grows by doubling from 16 slots and never shrinks.
struct TIntHashList {
  TDynHashItemArray Items;
  int32_t Size = 0;      // bucket count, a power of two, the array's length; 0 before the first key
  int32_t Used = 0;      // slots handed out so far (the high-water mark)
  int32_t FreeHead = 0;  // one plus the first free slot; 0 when none
};

void IntHashList_Init(TIntHashList& list);
void IntHashList_Free(TIntHashList& list);
int32_t IntHashList_GetValue(const TIntHashList& list, std::string_view key, int32_t defaultValue);
void IntHashList_SetValue(TIntHashList& list, std::string_view key, int32_t value);
// As SetValue; the old value, or defaultValue when the key was added.
int32_t IntHashList_ReplaceValue(TIntHashList& list, std::string_view key, int32_t value,
                                 int32_t defaultValue);
bool IntHashList_IsAssigned(const TIntHashList& list, std::string_view key);
bool IntHashList_Remove(TIntHashList& list, std::string_view key);
// UTF-16 keys, converted to UTF-8 first.
void IntHashList_SetValueW(TIntHashList& list, std::u16string_view key, int32_t value);
int32_t IntHashList_GetValueW(const TIntHashList& list, std::u16string_view key, int32_t defaultValue);

}  // namespace orv
