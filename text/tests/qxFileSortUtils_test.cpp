#include "text/qxFileSortUtils.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

int Sign(int32_t v) {
  return v < 0 ? -1 : v > 0 ? 1 : 0;
}

struct TOrderCase {
  const char16_t* a;
  const char16_t* b;
  int32_t ignoreCase;
  int sign;
};

TEST(NaturalNameOrder, OrdersRunsAsPeopleExpect) {
  const TOrderCase cases[] = {
      {u"file2", u"file10", 0, -1},
      {u"file9", u"file10", 0, -1},
      {u"file10", u"file9", 0, 1},
      {u"a01", u"a1", 0, -1},  // same value, more leading zeros first
      {u"a001", u"a01", 0, -1},
      {u"a0", u"a00", 0, 1},    // runs of zeros alone: the longer run is the smaller
      {u"a12", u"a13", 0, -1},  // same length: unit by unit
      {u"x", u"x1", 0, -1},
      {u"", u"a", 0, -1},
      {u"", u"", 0, 0},
      {u"abc", u"ABC", 1, 0},
      {u"abc", u"ABC", 7, 0},
      {u"Abc2", u"abc1", 0, -1},  // letter case of the first run decides before the numbers
      {u"Abc2", u"abc1", 1, 1},   // ignoring case, the numbers decide
      {u"img5.jpg", u"IMG05.JPG", 1, 1},
      {u"b", u"a10", 0, 1},
      {u"a", u"1", 0, 1},                       // a digit run against a text run compares as text
      {u"\u00C4ra2", u"\u00E4ra10", 1, -1},     // folding beyond ASCII
      {u"123456789012345678901", u"99", 0, 1},  // numbers longer than any integer type
  };
  for (const auto& c : cases) {
    const std::u16string a(c.a), b(c.b);
    EXPECT_EQ(Sign(CmpStrNum(a, b, c.ignoreCase)), c.sign) << std::string(a.begin(), a.end());
    EXPECT_EQ(Sign(CmpStrNum(b, a, c.ignoreCase)), -c.sign) << std::string(a.begin(), a.end());
  }
}

TEST(NaturalNameOrder, CaseDifferenceGivesFirstUnitDifference) {
  EXPECT_EQ(CmpStrNum(u"abc", u"ABC", 0), int32_t(u'a') - int32_t(u'A'));
  EXPECT_EQ(CmpNames(u"ABC", u"abc"), int32_t(u'A') - int32_t(u'a'));
  EXPECT_EQ(CmpNames(u"abc", u"abc"), 0);
}

TEST(NaturalNameOrder, SortsAList) {
  // Letter case decides at the first run, before any number is reached.
  std::vector<std::u16string> names = {u"file10", u"File2", u"file1", u"file02", u"file", u"a"};
  std::sort(names.begin(), names.end(),
            [](const std::u16string& a, const std::u16string& b) { return CmpNames(a, b) < 0; });
  const std::vector<std::u16string> expected = {u"a", u"File2", u"file", u"file1", u"file02", u"file10"};
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace orv
