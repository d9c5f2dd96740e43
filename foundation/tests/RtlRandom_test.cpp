/*
 * Checks how the generator steps its seed and bounds its draws; the seed outlives a call, so each
 * sequence that depends on it sets it first.
 */
#include "foundation/RtlRandom.h"

#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(ProcessRandom, StepsTheSeedLinearly) {
  SetRandSeed(0);
  EXPECT_EQ(Random(100), 0);  // seed 1: the high half of 1 · 100
  EXPECT_EQ(GetRandSeed(), 1u);
  Random(100);
  EXPECT_EQ(GetRandSeed(), 134775814u);
  SetRandSeed(0xFFFFFFFFu);
  Random(2);
  // The unsigned product wraps modulo 2^32, so the expected seed is 4160191484.
  EXPECT_EQ(GetRandSeed(), 0xFFFFFFFFu * 134775813u + 1u);
}

TEST(ProcessRandom, DrawsStayBelowRangeAndRepeatFromASeed) {
  for (int32_t range : {1, 2, 3, 255, 1000, 2147483647}) {
    SCOPED_TRACE(range);
    SetRandSeed(42);
    std::vector<int32_t> first;
    for (int i = 0; i < 500; ++i) {
      const int32_t v = Random(range);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, range);
      first.push_back(v);
    }
    SetRandSeed(42);
    for (int32_t v : first) ASSERT_EQ(Random(range), v);
  }
  // INT32_MIN is spelled as a difference because the literal 2147483648 does not fit an int.
  for (int32_t range : {0, -5, -2147483647 - 1}) EXPECT_EQ(Random(range), 0);
}

}  // namespace
}  // namespace orv
