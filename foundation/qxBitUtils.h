#pragma once
// Table-driven bit operations on 8-, 16- and 32-bit unsigned values (reversal, set-bit counts,
// parity, leading and trailing zero counts), rounding a size up to a power of two for textures, and
// TBitSet, a growable array of bits. The three 256-entry tables are built once at the unit's start;
// nothing here may be called before the unit starts.

#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"

namespace orv {

uint8_t FlipBits8(uint8_t b);
uint16_t FlipBits16(uint16_t w);
uint32_t FlipBits32(uint32_t d);

int32_t NonZerroBitsCount(uint32_t d);
int32_t ZerroBitsCount(uint32_t d);

// 1 for an odd number of set bits, else 0.
int32_t Parity8(uint8_t b);
int32_t Parity16(uint16_t w);
int32_t Parity32(uint32_t d);

// 32 for 0.
int32_t LeadZerroBitsCount(uint32_t d);
int32_t FinalZerroBitsCount(uint32_t d);

// The smallest power of two not below n (0 gives 0); for 0 <= n <= 2^30.
int32_t MinPowerOf2(int32_t n);
// The same for 0 <= n <= 2^62.
int64_t MinPowerOf2Int64(int64_t n);

// A growable array of bits. Bit i is bit (i mod 8) of byte i div 8, least significant first; bits at
// or beyond the count are always 0.
class TBitSet : public TRefObject {
 public:
  explicit TBitSet(int32_t count = 0);

  int32_t Count() const { return FCount; }
  void Clear();
  void SetCount(int32_t n);
  // False for an index outside 0 .. Count - 1.
  bool GetBit(int32_t i) const;
  // Does nothing for an index outside 0 .. Count - 1.
  void SetBit(int32_t i, bool value);
  // The first index in [start, start + n) (cut to the count) whose bit equals value, or the end of
  // that range when there is none. A negative start moves to 0 and shrinks n by as much.
  int32_t FindFirstBit(bool value, int32_t start, int32_t n) const;
  // The last index whose bit equals value, or Count when there is none.
  int32_t FindLastBit(bool value) const;

  // The bytes that hold the bits; may be longer than the count needs after the count was lowered.
  const std::vector<uint8_t>& Bits() const { return FBits; }

 private:
  int32_t FCount = 0;
  std::vector<uint8_t> FBits;
};

}  // namespace orv
