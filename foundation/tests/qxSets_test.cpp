/*
 * Checks a set type that keeps one bit per enumeration member, with the member's ordinal as the
 * bit number. Compile-time checks fix its storage size, and the tests fix the operators and the
 * behaviour at the edges of the enumeration.
 */
#include "foundation/qxSets.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

enum TColour : uint8_t { co_Red, co_Green, co_Blue, co_Alpha };
using TColours = TSet<TColour, 4>;
enum class TWide : int { First = 0, Mid = 31, Last = 63 };
using TWideSet = TSet<TWide, 64>;

// Storage comes in whole integer sizes: 4 members take one byte, 9 take two, 32 take four and 64
// take eight.
static_assert(sizeof(TColours) == 1);
static_assert(sizeof(TSet<TColour, 9>) == 2);
static_assert(sizeof(TSet<TColour, 32>) == 4);
static_assert(sizeof(TWideSet) == 8);

TEST(Set, PascalSetOperations) {
  const TColours rg{co_Red, co_Green};
  const TColours gb{co_Green, co_Blue};
  EXPECT_EQ(rg + gb, (TColours{co_Red, co_Green, co_Blue}));
  EXPECT_EQ(rg - gb, TColours{co_Red});
  EXPECT_EQ(rg * gb, TColours{co_Green});
  EXPECT_TRUE(TColours{co_Green} <= rg);
  EXPECT_FALSE(gb <= rg);
  EXPECT_TRUE(rg >= TColours{});
  EXPECT_EQ(rg + co_Alpha, (TColours{co_Red, co_Green, co_Alpha}));
  EXPECT_EQ(rg - co_Red, TColours{co_Green});
  TColours s;
  EXPECT_TRUE(s.IsEmpty());
  s += co_Blue;
  s += rg;
  // Blue has ordinal 2 and gives 4; red and green add 1 and 2, so the bits are 7.
  EXPECT_EQ(s.Bits(), 0b0111);
  s -= co_Green;
  EXPECT_TRUE(s.Contains(co_Blue));
  EXPECT_FALSE(s.Contains(co_Green));
  EXPECT_EQ(TColours::All().Bits(), 0x0F);
}

TEST(Set, BitsBeyondTheEnumerationAreDropped) {
  EXPECT_EQ(TColours::FromBits(0xFF).Bits(), 0x0F);
  TColours s;
  s.Include(TColour(7));  // no such member
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(s.Contains(TColour(200)));
}

TEST(Set, SixtyFourMembers) {
  TWideSet s{TWide::First, TWide::Last};
  EXPECT_TRUE(s.Contains(TWide::Last));
  EXPECT_FALSE(s.Contains(TWide::Mid));
  EXPECT_EQ(s.Bits(), (uint64_t(1) << 63) | 1u);
  EXPECT_EQ(TWideSet::All().Bits(), ~uint64_t(0));
  // An ordinal below zero must read as absent, not wrap round to some existing bit.
  EXPECT_FALSE(s.Contains(TWide(-1)));
}

}  // namespace
}  // namespace orv
