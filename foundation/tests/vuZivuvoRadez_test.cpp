/*
 * Pins exact results for text comparison, case mapping, and conversion between UTF-16, single
 * bytes and UTF-8. Tables are used where one rule has many edge cases. Positions in the UTF-16 and
 * single-byte ranges count from 1, while DecodeString takes a byte offset from 0. The locale test
 * runs the same calls in two child processes and compares what they print, so the locale of the
 * test process stays as it was.
 */
#include "foundation/vuZivuvoRadez.h"

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/SysObj.h"
#include "foundation/qxUTF8.h"
#include "foundation/tests/ByteTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::B;

TEST(SystemText, CompareString) {
  struct TCase {
    std::u16string A, B;
    bool IgnoreCase;
    int32_t Result;
  };
  // The last row fixes the order as that of code units, not code points: U+1F600 begins with the
  // unit D83D, which is below FFFD, so it sorts first although its code point is higher.
  const std::vector<TCase> cases = {
      {u"a", u"B", true, -1},
      {u"a", u"A", true, 0},
      {u"a", u"B", false, 1},  // without ignore case, code units order: "B" comes first
      {u"a", u"A", false, 1},
      {u"abc", u"abd", false, -1},
      {u"", u"", false, 0},
      {u"", u"a", true, -1},
      {u"\x00E9", u"e\x0301", false, 0},  // canonically equivalent
      {u"\x00C9", u"e\x0301", true, 0},
      {u"Stra\x00DF"
       u"e",
       u"STRASSE", true, 0},  // full case folding
      {u"\x0130", u"i\x0307", true, 0},
      {u"I", u"\x0131", true, -1},  // no Turkish rule: I folds to i, not to dotless i
      {u"\xD83D\xDE00", u"\xFFFD", false, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideStringToUTF8(c.A) + " / " + WideStringToUTF8(c.B));
    EXPECT_EQ(CompareString(c.A, c.B, c.IgnoreCase), c.Result);
    // Swapping the operands must flip the sign, so each row covers both directions.
    EXPECT_EQ(CompareString(c.B, c.A, c.IgnoreCase), -c.Result);
  }
}

TEST(SystemText, CompareStringRanges) {
  EXPECT_EQ(CompareString(u"abcX", 3, u"ABCY", 3, true), 0);
  EXPECT_EQ(CompareString(u"abcX", 4, u"ABCY", 4, true), -1);
  EXPECT_EQ(CompareString(u"xxABC", 3, 3, u"abc", 1, 3, true), 0);
  // Start 3 with count 30 leaves "ABC", and start 0 with count 3 still reads "abc" from the
  // beginning.
  EXPECT_EQ(CompareString(u"xxABC", 3, 30, u"abc", 0, 3, true), 0);  // ranges are cut to the strings
  EXPECT_EQ(CompareString(u"ab", 5, 2, u"", 1, 0, false), 0);
  EXPECT_EQ(CompareStringA("abc", "ABC", true), 0);
  EXPECT_EQ(CompareStringA("\xE9", "\xC9", true), 0);  // bytes are taken as the code units U+00E9, U+00C9
  EXPECT_EQ(CompareStringA("abX", 2, "ABY", 2, true), 0);
  EXPECT_EQ(CompareStringA("zab", 2, 2, "AB", 1, 2, true), 0);
}

TEST(SystemText, CaseMapping) {
  EXPECT_EQ(WideUpperCase(u"abcdef", 3), u"ABC");
  EXPECT_EQ(WideUpperCase(u"abcdef", 2, 3), u"BCD");
  EXPECT_EQ(WideUpperCase(u"abc", 0), u"");
  EXPECT_EQ(WideUpperCase(u"abc", 99), u"ABC");
  // The result can be longer than the input: three code units become four, since U+00DF turns into
  // two letters.
  EXPECT_EQ(WideUpperCase(u"i\x00E9\x00DF"), u"I\x00C9SS");
  EXPECT_EQ(WideUpperCase(u"\xD801\xDC28"), u"\xD801\xDC00");  // beyond the BMP too
  EXPECT_EQ(WideLowerCase(u"ABCDEF", 3), u"abc");
  EXPECT_EQ(WideLowerCase(u"ABCDEF", 4, 9), u"def");
  EXPECT_EQ(WideLowerCase(u"I\x0130"), u"ii\x0307");
  EXPECT_EQ(WideLowerCase(u""), u"");
}

// The case rules do not follow the user's language: a process under a Turkish locale maps and
// compares exactly like one under the C locale.
TEST(SystemText, ResultsDoNotDependOnTheLocale) {
  auto probe = [](const char* locale) {
    return test::RunInChild([locale] {
      setenv("LC_ALL", locale, 1);
      setenv("LANG", locale, 1);
      setenv("LC_CTYPE", locale, 1);
      // An empty name makes setlocale read the environment, so the variables have to be set before
      // this call.
      std::setlocale(LC_ALL, "");
      std::string line = WideStringToUTF8(WideUpperCase(u"i\x0131 title"));
      line += "|" + WideStringToUTF8(WideLowerCase(u"I\x0130"));
      line += "|" + std::to_string(CompareString(u"i", u"I", true));
      line += "|" + std::to_string(CompareString(u"\x0131", u"I", true));
      line += "|" + UTF8UpperCase("istanbul");
      line += "|" + UTF8LowerCase("\xC4\xB0STANBUL");
      WriteStdOutLine(line);
    });
  };
  const test::TChildResult c = probe("C");
  const test::TChildResult tr = probe("tr_TR.UTF-8");
  ASSERT_EQ(c.ExitCode, 0);
  ASSERT_EQ(tr.ExitCode, 0);
  EXPECT_EQ(c.Output, tr.Output);
  // Equal output would also result if both children were wrong in the same way, so the text itself
  // is pinned too.
  EXPECT_NE(c.Output.find("II TITLE|ii\xCC\x87|0|1|ISTANBUL|i\xCC\x87stanbul"), std::string::npos)
      << c.Output;
}

TEST(SystemText, PlainConversions) {
  // Units up to U+00FF become the byte of the same value; U+20AC lies above that and becomes a
  // question mark.
  EXPECT_EQ(WideToSys(u"a\x00E9\x20AC"), "a\xE9?");
  EXPECT_EQ(String2OEM(u"\x00FF\x0100"), "\xFF?");
  EXPECT_EQ(WideToSysEx(u"abcd", 2, 2), "bc");
  EXPECT_EQ(WideToSysEx(u"abcd", 0, 1), "a");
  EXPECT_EQ(SysToWide("a\xE9"), u"a\x00E9");
  EXPECT_EQ(OEM2String("\xFF"), u"\x00FF");
  EXPECT_EQ(SysToWideEx("abcd", 3, 9), u"cd");
  EXPECT_TRUE(IsStringUnicode(u"abc"));
  EXPECT_TRUE(IsStringUnicode(u"", 1, 0));
}

TEST(SystemText, EncodeStringWritesUTF8WhateverTheCodePage) {
  const std::u16string text = u"a\xD83D\xDE00";
  // Each surrogate is encoded alone in three bytes, D83D as ED A0 BD and DE00 as ED B8 80, so the
  // pair takes six bytes and not the four of standard UTF-8.
  EXPECT_EQ(EncodeString(text, 1, 3, 1252), B({0x61, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}));
  EXPECT_EQ(EncodeString(text, 2, 1, CP_UTF8), B({0xED, 0xA0, 0xBD}));
  EXPECT_TRUE(EncodeString(text, 4, 1, CP_UTF8).empty());
}

TEST(SystemText, DecodeStringStopsSilentlyAtTheFirstBadSequence) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    int32_t Start, Count;
    std::u16string Text;
  };
  // A two-byte lead is combined with whatever byte follows: C3 41 contributes the low bits 3 and
  // 1, and 3 * 64 + 1 gives U+00C1. A start of -5 acts as 0 without shortening the count, so one
  // byte is still read.
  const std::vector<TCase> cases = {
      {"cut sequence dropped", B({0x61, 0x62, 0xC3}), 0, 3, u"ab"},
      {"stray byte ends it", B({0x61, 0x80, 0x62}), 0, 3, u"a"},
      {"lead F8 ends it", B({0x61, 0xF8, 0x62}), 0, 3, u"a"},
      {"continuation bytes not examined", B({0x61, 0xC3, 0x41}), 0, 3, u"a\x00C1"},
      {"four-byte form", B({0xF0, 0x9F, 0x98, 0x80}), 0, 4, u"\xD83D\xDE00"},
      {"surrogates in 3-byte form", B({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}), 0, 6, u"\xD83D\xDE00"},
      {"range", B({0x61, 0xC3, 0xA9, 0x62}), 1, 2, u"\x00E9"},
      {"range end cuts a sequence", B({0x61, 0xC3, 0xA9}), 0, 2, u"a"},
      {"negative start", B({0x61, 0x62}), -5, 1, u"a"},
      {"empty range", B({0x61}), 1, 3, u""},
  };
  test::TStdOutCapture out;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DecodeString(c.Bytes, c.Start, c.Count, 1251), c.Text);
  }
  EXPECT_TRUE(out.Lines().empty()) << out.Text();
}

}  // namespace
}  // namespace orv
