/*
 * Answers bit questions by looking bytes up in three tables: a wider value is split into bytes and
 * their answers are combined. InitBitUtils fills the tables at the unit's start; before that they
 * hold zeros and look-ups give wrong results without any error. TBitSet uses no table. It keeps
 * its bits in a byte vector and relies on stored bits at or beyond FCount being zero, so that
 * growing need not clear them.
 */
#include "foundation/qxBitUtils.h"

#include <algorithm>

#include "foundation/qxUnits.h"

namespace orv {

namespace {

uint8_t FlipTable[256];
uint8_t BitCountTable[256];
// 0..255: leading zero bits of the byte; 256..511: trailing zero bits of (index - 256).
uint8_t ZeroCountTable[512];

void InitBitUtils() {
  static const uint8_t nibbleFlip[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  // The low nibble's mirror becomes the high nibble and the other way round: 12h gives 40h | 08h =
  // 48h.
  for (uint32_t b = 0; b < 256; ++b)
    FlipTable[b] = static_cast<uint8_t>((nibbleFlip[b & 15] << 4) | nibbleFlip[b >> 4]);

  for (uint32_t b = 0; b < 256; ++b) {
    // Sums neighbouring bits, then pairs, then nibbles, in place: FFh becomes AAh, 44h and 08h.
    // For a byte the folds after that add nothing.
    uint32_t v = b - ((b >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    v += v >> 8;
    v += v >> 16;
    BitCountTable[b] = static_cast<uint8_t>(v & 0x3F);
  }

  // Needs FlipTable complete. Bytes with n leading zeros run from 128 >> n to (256 >> n) - 1: n =
  // 3 gives 16..31, n = 8 only 0. Mirroring swaps leading and trailing zeros: 16 has three
  // leading, its mirror 8 three trailing.
  for (int32_t n = 8; n >= 0; --n) {
    for (uint32_t i = 128u >> n; i <= (256u >> n) - 1; ++i) {
      ZeroCountTable[i] = static_cast<uint8_t>(n);
      ZeroCountTable[256 + FlipTable[i]] = static_cast<uint8_t>(n);
    }
  }
}

TUnitRegistration BitUtilsUnit(uo_qxBitUtils, "qxBitUtils", InitBitUtils, nullptr);

}  // namespace

uint8_t FlipBits8(uint8_t b) {
  return FlipTable[b];
}

uint16_t FlipBits16(uint16_t w) {
  return static_cast<uint16_t>((FlipTable[w & 0xFF] << 8) | FlipTable[w >> 8]);
}

uint32_t FlipBits32(uint32_t d) {
  return (static_cast<uint32_t>(FlipBits16(static_cast<uint16_t>(d))) << 16) |
         FlipBits16(static_cast<uint16_t>(d >> 16));
}

int32_t NonZerroBitsCount(uint32_t d) {
  return BitCountTable[d & 0xFF] + BitCountTable[(d >> 8) & 0xFF] + BitCountTable[(d >> 16) & 0xFF] +
         BitCountTable[d >> 24];
}

int32_t ZerroBitsCount(uint32_t d) {
  return 32 - NonZerroBitsCount(d);
}

int32_t Parity8(uint8_t b) {
  return BitCountTable[b] & 1;
}

int32_t Parity16(uint16_t w) {
  return (BitCountTable[w & 0xFF] + BitCountTable[w >> 8]) & 1;
}

int32_t Parity32(uint32_t d) {
  return NonZerroBitsCount(d) & 1;
}

// The highest non-zero byte decides: 00012345h has 01h in bits 16..23, so 7 + 8 = 15.
int32_t LeadZerroBitsCount(uint32_t d) {
  if (d >> 24) return ZeroCountTable[d >> 24];
  if (d >> 16) return ZeroCountTable[d >> 16] + 8;
  if (d >> 8) return ZeroCountTable[d >> 8] + 16;
  if (d) return ZeroCountTable[d] + 24;
  return 32;
}

int32_t FinalZerroBitsCount(uint32_t d) {
  // Without this the loop below would never end.
  if (d == 0) return 32;
  int32_t count = 0;
  while ((d & 0xFF) == 0) {
    count += 8;
    d >>= 8;
  }
  return count + ZeroCountTable[256 + (d & 0xFF)];
}

// h is the highest set bit of v: 5 gives h = 4 and so 8, while 8 is its own h and stays. 64 bits
// keep 2 * h from wrapping before the cast.
int32_t MinPowerOf2(int32_t n) {
  const uint32_t v = static_cast<uint32_t>(n);
  if (v == 0) return 0;
  const uint64_t h = uint64_t(1) << (31 - LeadZerroBitsCount(v));
  return static_cast<int32_t>(v <= h ? h : 2 * h);
}

int64_t MinPowerOf2Int64(int64_t n) {
  const uint64_t v = static_cast<uint64_t>(n);
  if (v == 0) return 0;
  const uint32_t high = static_cast<uint32_t>(v >> 32);
  const int32_t top =
      high ? 63 - LeadZerroBitsCount(high) : 31 - LeadZerroBitsCount(static_cast<uint32_t>(v));
  const uint64_t h = uint64_t(1) << top;
  return static_cast<int64_t>(v <= h ? h : 2 * h);
}

// ---------------------------------------------------------------------------------------------
// TBitSet

TBitSet::TBitSet(int32_t count) {
  if (count > 0) SetCount(count);
}

void TBitSet::Clear() {
  FCount = 0;
  std::vector<uint8_t>().swap(FBits);
}

void TBitSet::SetCount(int32_t n) {
  if (n == FCount) return;
  if (n < 1) {
    Clear();
    return;
  }
  if (n < FCount) {
    // Bits beyond the count must read 0 when the count grows again.
    int32_t i = n;
    for (; i < FCount && (i & 7) != 0; ++i) FBits[i >> 3] &= static_cast<uint8_t>(~(1u << (i & 7)));
    // From 20 down to 10, bits 10..15 went one by one above and byte 2 is cleared whole here.
    if (i < FCount) std::fill(FBits.begin() + (i >> 3), FBits.begin() + ((FCount - 1) >> 3) + 1, 0);
  } else {
    const size_t bytes = static_cast<size_t>((n - 1) / 8 + 1);
    if (FBits.size() < bytes) FBits.resize(bytes, 0);
  }
  FCount = n;
}

bool TBitSet::GetBit(int32_t i) const {
  // As unsigned a negative index is huge, so one comparison refuses both ends.
  if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(FCount)) return false;
  return (FBits[i >> 3] >> (i & 7)) & 1;
}

void TBitSet::SetBit(int32_t i, bool value) {
  if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(FCount)) return;
  const uint8_t mask = static_cast<uint8_t>(1u << (i & 7));
  if (value)
    FBits[i >> 3] |= mask;
  else
    FBits[i >> 3] &= static_cast<uint8_t>(~mask);
}

int32_t TBitSet::FindFirstBit(bool value, int32_t start, int32_t n) const {
  // 64-bit arithmetic: start + n may pass the 32-bit range.
  int64_t first = start;
  int64_t count = n;
  if (first < 0) {
    count += first;
    first = 0;
  }
  const int64_t end = first + std::min<int64_t>(count, FCount - first);
  if (end <= first) return static_cast<int32_t>(first);

  int64_t i = first;
  for (; i < end && (i & 7) != 0; ++i)
    if (GetBit(static_cast<int32_t>(i)) == value) return static_cast<int32_t>(i);

  const uint8_t uniform = value ? 0x00 : 0xFF;
  while (end - i >= 8 && FBits[i >> 3] == uniform) i += 8;

  // What remains ends within one byte: it holds a match or fewer than eight bits are left.
  const int64_t byteEnd = (i | 7) + 1;
  for (; i < end; ++i) {
    if (GetBit(static_cast<int32_t>(i)) == value) return static_cast<int32_t>(i);
    ORV_ASSERT(i + 1 < byteEnd || i + 1 >= end, "");
  }
  return static_cast<int32_t>(end);
}

int32_t TBitSet::FindLastBit(bool value) const {
  const uint8_t uniform = value ? 0x00 : 0xFF;
  int32_t i = FCount - 1;
  while (i >= 0) {
    // Only from bit 7 can a whole byte be skipped; a partly used top byte is searched bit by bit.
    if ((i & 7) == 7 && FBits[i >> 3] == uniform) {
      i -= 8;
      continue;
    }
    if (GetBit(i) == value) return i;
    --i;
  }
  return FCount;
}

}  // namespace orv
