/*
 * Checks conversion between UTF-16 and UTF-8, and comparison and case mapping of string ranges.
 * Start positions count from 1. Malformed input ends differently by direction: towards UTF-8 the
 * text before the lone surrogate is kept, towards UTF-16 the whole result is empty.
 */
#include "foundation/icu/icuStringUtils.h"

#include <string>

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(NativeStrings, NativeUTF8) {
  EXPECT_EQ(IcuWideToUTF8(u"a\x00E9\xD83D\xDE00"), "a\xC3\xA9\xF0\x9F\x98\x80");
  // The literal is split because \x would take the c as another hex digit.
  EXPECT_EQ(IcuWideToUTF8(u"ab\xD800"
                          u"c"),
            "ab");  // stops at the lone surrogate
  EXPECT_EQ(IcuWideToUTF8(u"\xDC00xyz"), "");
  EXPECT_EQ(IcuWideToUTF8(u"abcd", 2, 2), "bc");
  EXPECT_EQ(IcuWideToUTF8(u""), "");
  EXPECT_EQ(IcuUTF8ToWide("a\xC3\xA9\xF0\x9F\x98\x80"), u"a\x00E9\xD83D\xDE00");
  EXPECT_EQ(IcuUTF8ToWide("\xED\xA0\xBD\xED\xB8\x80"), u"");  // surrogates in 3-byte form are refused
  EXPECT_EQ(IcuUTF8ToWide("ab\xC3("), u"");
  EXPECT_EQ(IcuUTF8ToWide(std::string("ab\0cd", 5)), u"ab");
  EXPECT_EQ(IcuUTF8ToWide("xabcx", 2, 3), u"abc");
  EXPECT_EQ(IcuUTF8ToWide(""), u"");
}

TEST(NativeStrings, CompareAndCaseOfRanges) {
  EXPECT_EQ(IcuCompareString(u"abc", u"abd", false), -1);
  EXPECT_EQ(IcuCompareString(u"ABC", u"abc", true), 0);
  EXPECT_EQ(IcuUpperCase(u"abcd", 2, 2), u"BC");
  // A start of -3 moves to 1 and the length stays 1.
  EXPECT_EQ(IcuLowerCase(u"ABCD", -3, 1), u"a");
  EXPECT_EQ(IcuUpperCase(u"abcd", 9, 2), u"");
}

}  // namespace
}  // namespace orv
