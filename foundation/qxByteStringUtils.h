#pragma once
// Code-point order and hashes of UTF-8 bytes, plain and under Unicode case folding, also against
// UTF-16 strings. Every keyed look-up of the system (INI trees, id lists, maps, interning) hashes
// and compares its keys here, once from UTF-8 bytes read from a file and once from a UTF-16 string,
// and relies on both giving the same value for the same text. A character above U+FFFF may stand as
// one 4-byte sequence or as two 3-byte surrogate sequences; both read as the same code point.
//
// Byte ranges are (Start, End) with End exclusive: a Start below 0 counts as 0, End is cut to the
// array. UTF-16 ranges take a 1-based Start and a Count, cut to the string. Nothing here allocates
// or raises; malformed UTF-8 sorts first (as -1) and is left out of hashes.

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace orv {

// One step of the byte hash.
constexpr uint32_t HashStep(uint32_t hash, uint32_t b) {
  const uint32_t x = hash + b;
  return x - std::rotl(x, 13);
}

// The bucket of a hash in a table of buckets entries (a power of two), for every hash table of the
// system. The byte and name hashes mix their low bits poorly for names that differ only in their
// last characters ("slide1", "slide2", ...), so the bits are stirred before they pick the bucket.
constexpr uint32_t HashBucket(uint32_t hash, uint32_t buckets) {
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  return hash & (buckets - 1);
}

// Writes the decimal text of Value into bytes from Start (below 0 counts as 0) and returns the number
// of bytes written. When the text would reach beyond End (cut to the array), nothing is written and
// the negated number is returned.
int32_t Num2TextBytes(int32_t value, std::span<uint8_t> bytes, int32_t start, int32_t end);

// Code-point order of two ranges: the difference of the first two code points that differ; when
// one range is a proper prefix of the other, -1 or 1; 0 when equal.
int32_t CompareUTF8Bytes(std::span<const uint8_t> a, std::span<const uint8_t> b, int32_t startA, int32_t endA,
                         int32_t startB, int32_t endB);
int32_t CompareUTF8BytesFoldCase(std::span<const uint8_t> a, std::span<const uint8_t> b, int32_t startA,
                                 int32_t endA, int32_t startB, int32_t endB);
// The same with a UTF-16 range on the right.
int32_t CompareUTF8BytesWithString(std::span<const uint8_t> a, int32_t startA, int32_t endA,
                                   std::u16string_view s, int32_t sStart, int32_t sCount);
int32_t CompareUTF8BytesWithStringFoldCase(std::span<const uint8_t> a, int32_t startA, int32_t endA,
                                           std::u16string_view s, int32_t sStart, int32_t sCount);

// Hash continued over the bytes of the range, one step per byte.
uint32_t AddHash(uint32_t hash, std::span<const uint8_t> bytes, int32_t start, int32_t end);
uint32_t GetHash(std::span<const uint8_t> bytes, int32_t start, int32_t end);
// The byte hash of the decimal text of N.
uint32_t GetNumHash(int32_t n);
// Code-point hashes: the same value for the same text from UTF-8 (either form of the characters
// above U+FFFF) and from UTF-16.
uint32_t GetUTF8Hash(std::span<const uint8_t> bytes, int32_t start, int32_t end);
uint32_t GetUTF8HashFoldCase(std::span<const uint8_t> bytes, int32_t start, int32_t end);
uint32_t GetStringHash(std::u16string_view s, int32_t start, int32_t count);
uint32_t GetStringHashFoldCase(std::u16string_view s, int32_t start, int32_t count);

}  // namespace orv
