/*
 * Checks functions that count and reverse bits, and a bit set with searches. The functions are
 * compared with slow loops over each byte value in each byte position, and with fixed values at
 * the edges. The set's searches are compared with a table of cases and with a scan bit by bit. A
 * search without a match returns no negative marker: FindFirstBit gives the end of the searched
 * range and FindLastBit gives the count.
 */
#include "foundation/qxBitUtils.h"

#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Reference counts by plain loops, to check the tables over their whole range.
int32_t SlowBitCount(uint32_t d) {
  int32_t n = 0;
  for (; d; d >>= 1) n += d & 1;
  return n;
}

// The mask becomes 0 after 32 shifts, which ends the loop for d = 0 with the result 32.
int32_t SlowLeadZeros(uint32_t d) {
  int32_t n = 0;
  for (uint32_t mask = 0x80000000u; mask && !(d & mask); mask >>= 1) ++n;
  return n;
}

// Mirror of the loop above: the mask climbs from bit 0 and drops out after bit 31, so 0 gives 32
// here too.
int32_t SlowTrailZeros(uint32_t d) {
  int32_t n = 0;
  for (uint32_t mask = 1; mask && !(d & mask); mask <<= 1) ++n;
  return n;
}

uint32_t SlowFlip32(uint32_t d) {
  uint32_t r = 0;
  // Bit i moves to bit 31 - i, so the value 1 becomes 0x80000000.
  for (int i = 0; i < 32; ++i) r |= ((d >> i) & 1u) << (31 - i);
  return r;
}

TEST(BitUtils, ValuesAtTheEdgesOfEachWidth) {
  EXPECT_EQ(FlipBits8(1), 128);
  EXPECT_EQ(FlipBits16(1), 32768);
  EXPECT_EQ(FlipBits32(1), 2147483648u);
  EXPECT_EQ(NonZerroBitsCount(0xFFFFFFFFu), 32);
  EXPECT_EQ(ZerroBitsCount(0xFFFFFFFFu), 0);
  // Parity is 1 for an odd number of set bits: 7 has three, 3 has two.
  EXPECT_EQ(Parity8(7), 1);
  EXPECT_EQ(Parity16(3), 0);
  EXPECT_EQ(LeadZerroBitsCount(1), 31);
  EXPECT_EQ(LeadZerroBitsCount(0), 32);
  EXPECT_EQ(LeadZerroBitsCount(0x80000000u), 0);
  EXPECT_EQ(FinalZerroBitsCount(0x100), 8);
  EXPECT_EQ(FinalZerroBitsCount(0), 32);
}

TEST(BitUtils, TablesAgreeWithBitLoops) {
  // Every byte value in every byte position, plus a spread of mixed values.
  for (uint32_t b = 0; b < 256; ++b) {
    for (int shift = 0; shift < 32; shift += 8) {
      for (uint32_t fill : {0u, 1u, 0x80000000u}) {
        // The fill sets a bit at one end of the word, so that the outermost set bit can lie
        // outside the byte under test. At shift 0 it is left out, which tests the plain byte
        // values, 0 included.
        const uint32_t d = (b << shift) | (shift ? fill : 0u);
        SCOPED_TRACE(d);
        ASSERT_EQ(NonZerroBitsCount(d), SlowBitCount(d));
        ASSERT_EQ(Parity32(d), SlowBitCount(d) & 1);
        ASSERT_EQ(LeadZerroBitsCount(d), SlowLeadZeros(d));
        ASSERT_EQ(FinalZerroBitsCount(d), SlowTrailZeros(d));
        ASSERT_EQ(FlipBits32(d), SlowFlip32(d));
      }
    }
    ASSERT_EQ(Parity8(static_cast<uint8_t>(b)), SlowBitCount(b) & 1);
    // Shifting by 7 spreads the byte over both halves of the 16 bits and loses none: 255 << 7 is
    // 32640.
    ASSERT_EQ(Parity16(static_cast<uint16_t>(b << 7)), SlowBitCount(b) & 1);
  }
}

TEST(BitUtils, MinPowerOf2) {
  struct TCase {
    int64_t N;
    int64_t Expected;
  };
  // The table ends at 1 << 30, the largest power of two an int32_t holds, so both widths can share
  // it.
  const TCase cases[] = {{5, 8},
                         {8, 8},
                         {1, 1},
                         {0, 0},
                         {3, 4},
                         {1000, 1024},
                         {1 << 29, 1 << 29},
                         {(1 << 29) + 1, 1 << 30},
                         {1 << 30, 1 << 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.N);
    EXPECT_EQ(MinPowerOf2(static_cast<int32_t>(c.N)), c.Expected);
    EXPECT_EQ(MinPowerOf2Int64(c.N), c.Expected);
  }
  EXPECT_EQ(MinPowerOf2Int64((int64_t(1) << 40) + 1), int64_t(1) << 41);
  EXPECT_EQ(MinPowerOf2Int64(int64_t(1) << 62), int64_t(1) << 62);
  // The low half decides here: rounding up the high half alone would give 0x100000000.
  EXPECT_EQ(MinPowerOf2Int64(0x100000001LL), 0x200000000LL);
}

// Sets the bits from and to as well as those between them.
TRef<TBitSet> BitsSet(int32_t count, int32_t from, int32_t to) {
  auto set = New<TBitSet>(count);
  for (int32_t i = from; i <= to; ++i) set->SetBit(i, true);
  return set;
}

TEST(BitSet, FindFirstAndLast) {
  auto set = BitsSet(1000, 100, 200);
  struct TCase {
    bool Value;
    int32_t Start;
    int32_t N;
    int32_t Expected;
  };
  // The range runs from Start to Start + N, cut at the count of 1000. A miss returns the end of
  // that range, so a caller has to compare the result with the end, not with -1.
  const TCase cases[] = {
      {false, 100, 2147483647, 201},  // the count cuts the huge range; no overflow
      {true, 0, 1000, 100},
      {true, 101, 1000, 101},
      {true, 0, 50, 50},      // none in range: the end
      {true, -20, 130, 100},  // negative start moves to 0, range shrinks to 110
      {true, -20, 110, 90},   // ... and here ends before the first set bit
      {false, 0, 1000, 0},
      {true, 201, 799, 1000},  // none left: the count
      {true, 1000, 5, 1000},   // start at the end: the start
      {true, 1200, 5, 1200},   // start beyond the end: the start
      {true, 5, -3, 5},        // negative length: the start
      {false, 104, 8, 112},    // range inside the run: its end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Value << " " << c.Start << " " << c.N);
    EXPECT_EQ(set->FindFirstBit(c.Value, c.Start, c.N), c.Expected);
  }
  EXPECT_EQ(set->FindLastBit(true), 200);
  EXPECT_EQ(set->FindLastBit(false), 999);

  auto full = BitsSet(64, 0, 63);
  EXPECT_EQ(full->FindFirstBit(false, 0, 64), 64);
  // No bit is clear, so the result is the count, one past the last valid index.
  EXPECT_EQ(full->FindLastBit(false), 64);
  EXPECT_EQ(full->FindLastBit(true), 63);
  auto empty = New<TBitSet>(0);
  EXPECT_EQ(empty->FindLastBit(true), 0);
  EXPECT_EQ(empty->FindFirstBit(true, 0, 10), 0);
}

TEST(BitSet, FindFirstMatchesBitByBitScan) {
  // A pattern with uniform bytes, isolated bits and a partial last byte. The scan's internal check
  // must stay silent throughout.
  test::TStdOutCapture capture;
  // 203 bits are 25 whole bytes and 3 bits. Bits 40 to 47 fill one byte and 64 to 95 fill four,
  // while 202 is the last valid bit.
  auto set = New<TBitSet>(203);
  for (int32_t i : {3, 8, 9, 40, 41, 42, 43, 44, 45, 46, 47, 100, 161, 202}) set->SetBit(i, true);
  for (int32_t i = 64; i < 96; ++i) set->SetBit(i, true);
  for (bool value : {false, true}) {
    for (int32_t start = 0; start <= 203; ++start) {
      for (int32_t n : {0, 1, 7, 8, 9, 33, 300}) {
        // Begins as the end of the range, the answer for a miss, and is lowered to the first
        // match.
        int32_t expected = start + std::min(n, 203 - start);
        for (int32_t i = start; i < expected; ++i)
          if (set->GetBit(i) == value) {
            expected = i;
            break;
          }
        ASSERT_EQ(set->FindFirstBit(value, start, n), expected) << value << " " << start << " " << n;
      }
    }
    int32_t last = 203;
    for (int32_t i = 202; i >= 0; --i)
      if (set->GetBit(i) == value) {
        last = i;
        break;
      }
    EXPECT_EQ(set->FindLastBit(value), last);
  }
  EXPECT_EQ(capture.Text(), "");
}

TEST(BitSet, CountChangesClearTheDroppedBits) {
  auto set = New<TBitSet>(100);
  set->SetBit(60, true);
  set->SetBit(49, true);
  // Bit 49 is the last one kept and shares its byte with dropped bits, so the cut has to fall
  // inside a byte. Bit 60 must be cleared now, or growing back to 100 would bring it to life
  // again.
  set->SetCount(50);
  EXPECT_EQ(set->Count(), 50);
  EXPECT_FALSE(set->GetBit(60));
  EXPECT_EQ(set->Bits().size(), 13u);  // the bytes stay
  set->SetCount(100);
  EXPECT_FALSE(set->GetBit(60));
  EXPECT_TRUE(set->GetBit(49));
  EXPECT_EQ(set->FindFirstBit(true, 50, 50), 100);

  set->SetCount(200);
  EXPECT_EQ(set->Bits().size(), 25u);
  // Unlike the cut to 50, a count of 0 also gives up the bytes.
  set->SetCount(0);
  EXPECT_EQ(set->Count(), 0);
  EXPECT_TRUE(set->Bits().empty());
  set->SetCount(-4);
  EXPECT_EQ(set->Count(), 0);
}

TEST(BitSet, OutOfRangeIndexesAreIgnored) {
  auto set = New<TBitSet>(10);
  set->SetBit(-1, true);
  // 10 bits take 2 bytes, so bit 10 lies in existing storage; the limit is the count, not the byte
  // size.
  set->SetBit(10, true);
  EXPECT_EQ(set->FindFirstBit(true, 0, 10), 10);
  EXPECT_FALSE(set->GetBit(-1));
  EXPECT_FALSE(set->GetBit(10));
  EXPECT_FALSE(set->GetBit(-2147483647 - 1));
  set->SetBit(9, true);
  EXPECT_TRUE(set->GetBit(9));
  set->SetBit(9, false);
  EXPECT_FALSE(set->GetBit(9));
}

}  // namespace
}  // namespace orv
