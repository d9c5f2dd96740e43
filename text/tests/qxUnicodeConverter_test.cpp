#include "text/qxUnicodeConverter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

TEST(UTF8Decoder, ExtractSurrogates) {
  struct TCase {
    uint32_t Code;
    char16_t Hi, Lo;
  };
  const std::vector<TCase> cases = {
      {0x10000, 0xD800, 0xDC00},
      {0x1F600, 0xD83D, 0xDE00},
      {0x10FFFF, 0xDBFF, 0xDFFF},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    char16_t hi = 0, lo = 0;
    ExtractSurrogates(c.Code, hi, lo);
    EXPECT_EQ(hi, c.Hi);
    EXPECT_EQ(lo, c.Lo);
  }
  for (uint32_t bad : {0xFFFFu, 0x110000u}) {
    SCOPED_TRACE(bad);
    test::TStdOutCapture out;
    char16_t hi = 0, lo = 0;
    ExtractSurrogates(bad, hi, lo);
    EXPECT_EQ(hi, 0xFFFD);
    EXPECT_EQ(lo, 0xFFFD);
    ASSERT_EQ(out.Lines().size(), 1u);
    EXPECT_EQ(out.Lines()[0].rfind(
                  "Assertion: Illegal char range for surrogates at qxUnicodeConverter.cpp line:", 0),
              0u)
        << out.Text();
  }
}

// One range of bytes through both operations: what the walk counts and where it stops, and what the
// decoding gives and where it stops.
struct TDecodeCase {
  std::vector<uint8_t> Bytes;
  int32_t Pos, End;
  bool Counted;
  int32_t CountedPos, Count;
  bool Decoded;
  std::u16string Text;
  int32_t DecodedPos;
};

TEST(UTF8Decoder, MalformedAndWellFormedInput) {
  const std::vector<TDecodeCase> cases = {
      // Well formed.
      {{'a', 'b', 'c'}, 0, 3, true, 3, 3, true, u"abc", 3},
      {{0xC3, 0xA4}, 0, 2, true, 2, 1, true, u"\u00E4", 2},
      {{0xE2, 0x82, 0xAC}, 0, 3, true, 3, 1, true, u"\u20AC", 3},
      {{0xF0, 0x9F, 0x98, 0x80}, 0, 4, true, 4, 2, true, u"\U0001F600", 4},
      // The system's own form of a character above U+FFFF: its surrogates, each as 3 bytes.
      {{0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}, 0, 6, true, 6, 2, true, u"\U0001F600", 6},
      // Overlong forms are taken as they come; the 4-byte one makes one unit where two were counted.
      {{0xC0, 0x80, 'x'}, 0, 3, true, 3, 2, true, std::u16string(u"\0x", 2), 3},
      {{0xF0, 0x80, 0x80, 0x80}, 0, 4, true, 4, 2, true, std::u16string(1, u'\0'), 4},
      // A range that ends inside a sequence: counted and decoded up to the sequence before it.
      {{0xE2, 0x82}, 0, 2, true, 0, 0, true, u"", 0},
      {{'a', 0xE2, 0x82, 0xAC}, 0, 3, true, 1, 1, true, u"a", 1},
      {{0xF0, 0x9F, 0x98}, 0, 3, true, 0, 0, true, u"", 0},
      // Bytes that cannot lead a sequence.
      {{0x80}, 0, 1, false, 0, 0, false, u"", 0},
      {{'a', 0xBF, 'b'}, 0, 3, false, 1, 1, false, u"a", 1},
      {{'a', 0xF8, 0x80, 0x80, 0x80, 0x80}, 0, 6, false, 1, 1, false, u"a", 1},
      {{0xFF}, 0, 1, false, 0, 0, false, u"", 0},
      // A byte that is no continuation byte inside a sequence ends the decoding at that sequence.
      {{0xC3, 'A'}, 0, 2, true, 2, 1, false, u"", 0},
      {{'x', 0xE2, 0x82, 'y', 'z'}, 0, 5, true, 5, 3, false, u"x", 1},
      // Values no surrogate pair can carry.
      {{'q', 0xF4, 0x90, 0x80, 0x80}, 0, 5, true, 5, 3, false, u"q", 1},
      {{0xF7, 0xBF, 0xBF, 0xBF}, 0, 4, true, 4, 2, false, u"", 0},
      // The range: a start inside the bytes, an end beyond them, a start below 0.
      {{'a', 'b', 0xC3, 0xA4}, 2, 4, true, 4, 1, true, u"\u00E4", 4},
      {{'a', 'b'}, 1, 100, true, 2, 1, true, u"b", 2},
      {{'a', 'b'}, -5, 1, true, 1, 1, true, u"a", 1},
      {{'a', 'b'}, 2, 2, true, 2, 0, true, u"", 2},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const TDecodeCase& c = cases[i];
    SCOPED_TRACE(i);
    int32_t pos = c.Pos, count = -1;
    EXPECT_EQ(GetUTF8Length(c.Bytes, pos, c.End, count), c.Counted);
    EXPECT_EQ(pos, c.CountedPos);
    EXPECT_EQ(count, c.Count);

    pos = c.Pos;
    std::u16string s = u"old";
    EXPECT_EQ(UTF8Bytes2WideString(c.Bytes, pos, c.End, s), c.Decoded);
    EXPECT_EQ(s, c.Text);
    EXPECT_EQ(pos, c.DecodedPos);
  }
}

}  // namespace
}  // namespace orv
