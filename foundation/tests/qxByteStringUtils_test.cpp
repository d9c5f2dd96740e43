#include "foundation/qxByteStringUtils.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/tests/ByteTestUtils.h"
#include "testsupport/TestStrings.h"

namespace orv {
namespace {

std::span<const uint8_t> U8(std::string_view s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

int32_t End(std::string_view s) {
  return int32_t(s.size());
}

uint32_t Hash(std::string_view s) {
  return GetUTF8Hash(U8(s), 0, End(s));
}
uint32_t HashFold(std::string_view s) {
  return GetUTF8HashFoldCase(U8(s), 0, End(s));
}
uint32_t WHash(std::u16string_view s) {
  return GetStringHash(s, 1, int32_t(s.size()));
}
uint32_t WHashFold(std::u16string_view s) {
  return GetStringHashFoldCase(s, 1, int32_t(s.size()));
}
int32_t Cmp(std::string_view a, std::string_view b) {
  return CompareUTF8Bytes(U8(a), U8(b), 0, End(a), 0, End(b));
}
int32_t CmpFold(std::string_view a, std::string_view b) {
  return CompareUTF8BytesFoldCase(U8(a), U8(b), 0, End(a), 0, End(b));
}
int32_t CmpW(std::string_view a, std::u16string_view s) {
  return CompareUTF8BytesWithString(U8(a), 0, End(a), s, 1, int32_t(s.size()));
}
int32_t CmpWFold(std::string_view a, std::u16string_view s) {
  return CompareUTF8BytesWithStringFoldCase(U8(a), 0, End(a), s, 1, int32_t(s.size()));
}

// U+1F600 in the three forms the system meets it in.
const std::string_view kGrin4("\xF0\x9F\x98\x80", 4);
const std::string_view kGrinSys("\xED\xA0\xBD\xED\xB8\x80", 6);
const std::u16string kGrinW = u"\xD83D\xDE00";

TEST(ByteStringKeys, HashesHaveTheirFixedValues) {
  struct TCase {
    std::string_view Text;
    uint32_t Plain, Fold;
  };
  const std::vector<TCase> cases = {
      {"abc", 0x17B650ADu, 0x17B650ADu},
      {"ABC", 0x17CE604Cu, 0x17B650ADu},
      {"a", 0xFFF3E061u, 0xFFF3E061u},
      {"", 0u, 0u},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text));
    EXPECT_EQ(Hash(c.Text), c.Plain);
    EXPECT_EQ(HashFold(c.Text), c.Fold);
    EXPECT_EQ(GetHash(U8(c.Text), 0, End(c.Text)), c.Plain);  // ASCII: one step per byte either way
    const std::u16string w(c.Text.begin(), c.Text.end());
    EXPECT_EQ(WHash(w), c.Plain);
    EXPECT_EQ(WHashFold(w), c.Fold);
  }
}

TEST(ByteStringKeys, BothFormsOfASupplementaryCharacterAreOneCharacter) {
  EXPECT_EQ(Hash(kGrin4), Hash(kGrinSys));
  EXPECT_EQ(Hash(kGrin4), WHash(kGrinW));
  EXPECT_EQ(HashFold(kGrin4), HashFold(kGrinSys));
  EXPECT_EQ(HashFold(kGrin4), WHashFold(kGrinW));
  EXPECT_EQ(Cmp(kGrin4, kGrinSys), 0);
  EXPECT_EQ(CmpFold(kGrinSys, kGrin4), 0);
  EXPECT_EQ(CmpW(kGrin4, kGrinW), 0);
  EXPECT_EQ(CmpW(kGrinSys, kGrinW), 0);
  // As a code point it sorts after every BMP character, also after U+FFFF.
  EXPECT_EQ(Cmp(kGrin4, "\xEF\xBF\xBF"), 0x1F600 - 0xFFFF);
  EXPECT_EQ(CmpW("\xEF\xBF\xBF", kGrinW), 0xFFFF - 0x1F600);
}

TEST(ByteStringKeys, FoldingMatchesAcrossFormsAndBeyondTheBasicPlane) {
  // U+10400 folds to U+10428 (Deseret); U+00C4 to U+00E4; the Kelvin sign to "k".
  const std::string_view deseretCap4("\xF0\x90\x90\x80", 4);
  const std::string_view deseretSmallSys("\xED\xA0\x81\xED\xB0\xA8", 6);
  EXPECT_EQ(CmpFold(deseretCap4, deseretSmallSys), 0);
  EXPECT_NE(Cmp(deseretCap4, deseretSmallSys), 0);
  EXPECT_EQ(HashFold(deseretCap4), HashFold(deseretSmallSys));
  EXPECT_EQ(HashFold(deseretCap4), WHashFold(u"\xD801\xDC28"));
  EXPECT_EQ(CmpWFold(deseretCap4, u"\xD801\xDC28"), 0);
  EXPECT_EQ(CmpWFold("\xC3\x84", u"\x00E4"), 0);
  EXPECT_EQ(CmpWFold("\xC3\xA4", u"\x00C4"), 0);
  EXPECT_EQ(CmpW("\xC3\x84", u"\x00E4"), 0xC4 - 0xE4);
  EXPECT_EQ(CmpFold("\xE2\x84\xAA", "K"), 0);
  EXPECT_EQ(HashFold("Main"), HashFold("main"));
  EXPECT_EQ(HashFold("\xC3\x84rger"), WHashFold(u"\x00E4RGER"));
  EXPECT_EQ(CmpFold("STRASSE", "strasse"), 0);
  EXPECT_EQ(CmpWFold("STRASSE", u"strasse"), 0);
}

TEST(ByteStringKeys, ComparisonIsByCodePointWithThePrefixFirst) {
  struct TCase {
    std::string_view A, B;
    int32_t Plain;
  };
  const std::vector<TCase> cases = {
      {"a", "ab", -1},
      {"ab", "a", 1},
      {"b", "a", 1},
      {"abc", "abc", 0},
      {"", "", 0},
      {"A", "a", 'A' - 'a'},
      {"\xC3\xA9", "e", 0xE9 - 'e'},                // the difference of the code points, not of the bytes
      {"\xE2\x82\xAC", "\xC3\xA9", 0x20AC - 0xE9},  // € against é
      {std::string_view("\xC0\x80", 2), std::string_view("\0", 1), 0},  // an overlong form is its value
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.A) + " / " + std::string(c.B));
    EXPECT_EQ(Cmp(c.A, c.B), c.Plain);
  }
  EXPECT_EQ(CmpW("a", u"ab"), -1);
  EXPECT_EQ(CmpW("ab", u"a"), 1);
  EXPECT_EQ(CmpW("\xC3\xA9", u"e"), 0xE9 - 'e');
  EXPECT_EQ(CmpW("", u""), 0);
}

TEST(ByteStringKeys, MalformedBytesSortFirstAndAreLeftOutOfHashes) {
  EXPECT_EQ(Hash("a\x80"
                 "b"),
            Hash("ab"));
  EXPECT_EQ(HashFold("A\x80"
                     "B"),
            HashFold("ab"));
  // An invalid character counts as -1, below every character, even U+0000.
  EXPECT_EQ(Cmp("a\x80", std::string_view("a\0", 2)), -1);
  EXPECT_EQ(Cmp("a\x80", "ab"), -1 - 'b');
  // A byte that cannot start a character is taken with the continuation bytes behind it.
  EXPECT_EQ(Cmp("\xFE\x80\x80"
                "a",
                "\xFF"
                "a"),
            0);
  EXPECT_EQ(Cmp("\x80\xBF"
                "a",
                "\xFF"
                "a"),
            0);
  // A sequence broken by a byte that continues nothing: reading goes on at that byte.
  EXPECT_EQ(Cmp("\xE2"
                "ABC",
                "\xFF"
                "ABC"),
            0);
  EXPECT_EQ(Hash("\xE2"
                 "ABC"),
            Hash("ABC"));
  // A sequence cut by the end of the range is one invalid character.
  EXPECT_EQ(Cmp("a\xE2\x82", "a\xFF"), 0);
  EXPECT_EQ(Hash("a\xE2\x82"), Hash("a"));
  EXPECT_EQ(CompareUTF8Bytes(U8("\xE2\x82\xAC"), U8("\xFF"), 0, 2, 0, 1), 0);
  // Beyond U+10FFFF: invalid, even when well formed (5- and 6-byte forms are read too).
  EXPECT_EQ(Cmp("\xF4\x90\x80\x80", "\xFF"), 0);
  EXPECT_EQ(Cmp("\xF8\x88\x80\x80\x80"
                "x",
                "\xFF"
                "x"),
            0);
  EXPECT_EQ(Hash("\xFC\x84\x80\x80\x80\x80"
                 "x"),
            Hash("x"));
  // A 5-byte overlong form of a small value reads as that value.
  EXPECT_EQ(Cmp("\xF8\x80\x80\x81\x81", "A"), 0);
}

TEST(ByteStringKeys, SurrogateSequencesJoinOnlyAsAPair) {
  const std::string_view high("\xED\xA0\xBD", 3);
  const std::string_view low("\xED\xB8\x80", 3);
  // A high surrogate with no low one behind it stands alone, like in UTF-16.
  EXPECT_EQ(CmpW(std::string(high) + "a",
                 u"\xD83D"
                 u"a"),
            0);
  EXPECT_EQ(Hash(std::string(high) + "a"), WHash(u"\xD83D"
                                                 u"a"));
  EXPECT_EQ(Hash(high), WHash(u"\xD83D"));
  EXPECT_EQ(Hash(low), WHash(u"\xDE00"));
  EXPECT_EQ(CmpW(low, u"\xDE00"), 0);
  // Two high surrogates do not join.
  EXPECT_EQ(CmpW(std::string(high) + std::string(high), u"\xD83D\xD83D"), 0);
  // A UTF-16 pair cut by the range is a lone high surrogate.
  EXPECT_EQ(CompareUTF8BytesWithString(U8(high), 0, 3, kGrinW, 1, 1), 0);
}

TEST(ByteStringKeys, RangesAreCut) {
  const std::string_view text = "xxabcyy";
  EXPECT_EQ(CompareUTF8Bytes(U8(text), U8("abc"), 2, 5, 0, 3), 0);
  EXPECT_EQ(CompareUTF8Bytes(U8(text), U8("xx"), -5, 2, 0, 99), 0);
  EXPECT_EQ(CompareUTF8Bytes(U8(text), U8("x"), 5, 3, 0, 0), 0);  // inverted: empty
  EXPECT_EQ(CompareUTF8BytesWithString(U8(text), 2, 5, u"--abc--", 3, 3), 0);
  EXPECT_EQ(CompareUTF8BytesWithString(U8(text), 5, 99, u"yy", 0, 99), 0);
  EXPECT_EQ(GetUTF8Hash(U8(text), 2, 5), Hash("abc"));
  EXPECT_EQ(GetStringHash(u"--abc--", 3, 3), Hash("abc"));
  EXPECT_EQ(GetHash(U8(text), -1, 100), GetHash(U8(text), 0, End(text)));
}

TEST(ByteStringKeys, HashesContinueOverDecimalText) {
  EXPECT_EQ(AddHash(HashFold("item"), U8("12"), 0, 2), HashFold("item12"));
  EXPECT_EQ(AddHash(HashFold("ITEM"), U8("12"), 0, 2), WHashFold(u"Item12"));
  uint8_t digits[12];
  const int32_t n = Num2TextBytes(-305, digits, 0, 12);
  EXPECT_EQ(AddHash(Hash("key"), digits, 0, n), Hash("key-305"));
  EXPECT_EQ(GetNumHash(12), Hash("12"));
  EXPECT_EQ(GetNumHash(-2147483647 - 1), Hash("-2147483648"));
}

TEST(ByteStringKeys, NumberTextIsWrittenOnlyWhenItFits) {
  TBytes three = test::B({'.', '.', '.'});
  EXPECT_EQ(Num2TextBytes(-123, three, 0, 3), -4);
  EXPECT_EQ(test::Text(three), "...");
  EXPECT_EQ(Num2TextBytes(123, three, 0, 3), 3);
  EXPECT_EQ(test::Text(three), "123");
  TBytes six(6, '.');
  EXPECT_EQ(Num2TextBytes(42, six, 4, 99), 2);  // End is cut to the array
  EXPECT_EQ(test::Text(six), "....42");
  EXPECT_EQ(Num2TextBytes(7, six, 2, 2), -1);
  EXPECT_EQ(Num2TextBytes(0, six, -3, 1), 1);  // Start below 0 counts as 0
  EXPECT_EQ(test::Text(six), "0...42");
  TBytes wide(11, 0);
  EXPECT_EQ(Num2TextBytes(-2147483647 - 1, wide, 0, 11), 11);
  EXPECT_EQ(test::Text(wide), "-2147483648");
}

}  // namespace
}  // namespace orv
