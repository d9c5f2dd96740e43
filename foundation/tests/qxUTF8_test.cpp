/*
 * Checks conversion between UTF-16 strings and UTF-8 bytes, along with scanning, counting, reading
 * of single codes and case mapping. Two encodings are in play: the string encoders write each
 * 16-bit unit by itself, so a surrogate pair takes six bytes, while AppendCodePointUTF8 writes the
 * standard four-byte form; the decoders accept both. String ranges start at 1, byte-array and span
 * ranges at 0, which explains the differing start arguments. Much malformed input is reported as
 * an assertion line on standard output, so tests that provoke it open a TStdOutCapture before the
 * call and read its lines afterwards.
 */
#include "foundation/qxUTF8.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/tests/ByteTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::B;

using test::Text;

const std::u16string kGrin = u"\xD83D\xDE00";                     // U+1F600 as a surrogate pair
// 0xD83D splits into 4, 6 and 6 bits as 0xD, 0x20 and 0x3D, giving ED A0 BD; 0xDE00 gives ED B8 80
// in the same way.
const TBytes kGrinSys = B({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80});  // one 3-byte sequence per surrogate
// 0x1F600 splits into 3, 6, 6 and 6 bits as 0, 0x1F, 0x18 and 0, giving F0 9F 98 80.
const TBytes kGrin4 = B({0xF0, 0x9F, 0x98, 0x80});

// Encoding yields only the six-byte form, so four-byte input does not survive a round trip byte
// for byte, although both forms decode to the same two units.
TEST(UTF8Conversion, SurrogatesAreWrittenOneUnitAtATimeAndReadInBothForms) {
  EXPECT_EQ(WideStringToUTF8(kGrin), Text(kGrinSys));
  EXPECT_EQ(UTF8Size(kGrin), 6);
  EXPECT_EQ(UTF8ToWideString(Text(kGrinSys)), kGrin);
  EXPECT_EQ(UTF8ToWideString(Text(kGrin4)), kGrin);
  EXPECT_EQ(UTF8ToWideStringB(kGrin4, 0, 4), kGrin);
}

TEST(UTF8Conversion, EncodesEachUnitByItsSize) {
  struct TCase {
    std::u16string Text;
    TBytes Bytes;
  };
  // The rows sit on the edges where the length changes: 0x7F is the last one-byte unit, 0x80 the
  // first of two bytes, 0x7FF the last of two and 0x800 the first of three.
  const std::vector<TCase> cases = {
      {u"", {}},
      {std::u16string(1, u'\0'), B({0x00})},
      {u"A", B({0x41})},
      {u"\x007F\x0080", B({0x7F, 0xC2, 0x80})},
      {u"\x07FF\x0800", B({0xDF, 0xBF, 0xE0, 0xA0, 0x80})},
      {u"\x00E9\x20AC\xFFFF", B({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xEF, 0xBF, 0xBF})},
      {u"\xDC00", B({0xED, 0xB0, 0x80})},  // a lone surrogate is written like any unit
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Text(c.Bytes));
    EXPECT_EQ(WideStringToUTF8(c.Text), Text(c.Bytes));
    // For the empty row, start 1 already lies past the end and must give an empty array.
    EXPECT_EQ(StringToUTF8(c.Text, 1, int32_t(c.Text.size())), c.Bytes);
    EXPECT_EQ(UTF8Size(c.Text), int32_t(c.Bytes.size()));
    // The span form counts its start from 0, so 0 here names the same unit as 1 in the call above.
    EXPECT_EQ(
        CharsUTF8Size(std::span<const char16_t>(c.Text.data(), c.Text.size()), 0, int32_t(c.Text.size())),
        int32_t(c.Bytes.size()));
    EXPECT_EQ(UTF8ToWideString(Text(c.Bytes)), c.Text);
  }
}

TEST(UTF8Conversion, RangesAreCutToTheString) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape before it.
  const std::u16string text =
      u"a\x00E9\x20AC"
      u"b";  // 1 + 2 + 3 + 1 bytes
  // Units 2 and 3 are the e acute and the euro sign, 2 + 3 bytes.
  EXPECT_EQ(UTF8SizeEx(text, 2, 2), 5);
  EXPECT_EQ(UTF8SizeEx(text, 0, 1), 1);    // start below 1 counts as 1
  EXPECT_EQ(UTF8SizeEx(text, 3, 100), 4);  // count cut to what remains
  EXPECT_EQ(UTF8SizeEx(text, 5, 1), 0);
  EXPECT_EQ(UTF8SizeEx(text, 2, -1), 0);
  EXPECT_EQ(WideStringToUTF8Ex(text, 2, 1), "\xC3\xA9");
  EXPECT_EQ(WideStringToUTF8Ex(text, 9, 1), "");
  EXPECT_EQ(StringToUTF8(text, 4, 10), B({0x62}));
  EXPECT_TRUE(StringToUTF8(text, 1, 0).empty());
  // Start 1 of the span is the e acute, so this is the same range as start 2 of the string.
  EXPECT_EQ(CharsUTF8Size(std::span<const char16_t>(text.data(), text.size()), 1, 2), 5);
}

// The result is the number of units written, and pos moves by the bytes they took. A unit is
// written whole or not at all, so a caller can continue with the next unit in a fresh buffer.
TEST(UTF8Conversion, BufferEncoderStopsBeforeAUnitThatDoesNotFit) {
  const std::u16string text = u"a\x00E9\x20AC";
  // The 0xEE filler shows which bytes the encoder left untouched.
  TBytes buf(5, 0xEE);
  int32_t pos = 0;
  // The limit of 100 lies beyond the five-byte array, so the array's own end applies. The letter
  // and the e acute take 1 + 2 bytes and leave pos at 3.
  EXPECT_EQ(WideStringToUTF8B(text, 1, 3, buf, pos, 100), 2);  // the euro sign needs 3, only 2 remain
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(buf, B({0x61, 0xC3, 0xA9, 0xEE, 0xEE}));

  pos = 1;
  // The limit is an end position, not a byte count: from 1, the two-byte unit fills 1 and 2 and
  // reaches 3.
  EXPECT_EQ(WideStringToUTF8B(text, 2, 2, buf, pos, 3), 1);  // the limit counts, not the array's end
  EXPECT_EQ(pos, 3);

  pos = 0;
  EXPECT_EQ(WideStringToUTF8B(text, 0, 3, buf, pos, 5), 0);  // start 0 is refused here
  pos = -1;
  EXPECT_EQ(WideStringToUTF8B(text, 1, 3, buf, pos, 5), 0);
  EXPECT_EQ(pos, -1);

  const std::u16string units = u"xy\x0800";
  TBytes out(8, 0);
  pos = 2;
  // Start 1 skips the x, and the count of 5 is cut to the two units left. They take 1 + 3 bytes,
  // so pos goes from 2 to 6.
  EXPECT_EQ(CharsToUTF8B(std::span<const char16_t>(units.data(), units.size()), 1, 5, out, pos, 8), 2);
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(out, B({0, 0, 0x79, 0xE0, 0xA0, 0x80, 0, 0}));
  pos = 0;
  // A negative start writes nothing; it is not raised to 0.
  EXPECT_EQ(CharsToUTF8B(std::span<const char16_t>(units.data(), units.size()), -1, 1, out, pos, 8), 0);
}

// The result tells whether a second unit is needed; when it is false, hi alone holds the
// character.
TEST(UTF8Conversion, EncodeSurrogates) {
  char16_t hi = 0, lo = 0;
  EXPECT_FALSE(EncodeSurrogates(0x41, hi, lo));
  EXPECT_EQ(hi, u'A');
  // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
  // ten, 0x200, to 0xDC00.
  EXPECT_TRUE(EncodeSurrogates(0x1F600, hi, lo));
  EXPECT_EQ(hi, 0xD83D);
  EXPECT_EQ(lo, 0xDE00);
  EXPECT_TRUE(EncodeSurrogates(0x10FFFF, hi, lo));
  EXPECT_EQ(hi, 0xDBFF);
  EXPECT_EQ(lo, 0xDFFF);
  test::TStdOutCapture out;
  EncodeSurrogates(0x110000, hi, lo);
  EXPECT_TRUE(out.Contains("Assertion: Invalud Unicode Range at qxUTF8.cpp line:")) << out.Text();
}

// Standard UTF-8 for text that leaves the program: pairs become one four-byte sequence, and a lone
// surrogate is handed to the caller as its unit.
TEST(UTF8Conversion, CodePointsOfStandardUTF8) {
  const struct {
    std::u16string Text;
    std::vector<uint32_t> CodePoints;
    std::string Bytes;
  } cases[] = {
      {u"A\u00e9", {0x41, 0xE9}, "A\xC3\xA9"},
      {u"\u20ac", {0x20AC}, "\xE2\x82\xAC"},
      {u"\U0001F600!", {0x1F600, 0x21}, "\xF0\x9F\x98\x80!"},
      {std::u16string(1, char16_t(0xD83D)) + u"x", {0xD83D, 0x78}, "\xED\xA0\xBDx"},
      {std::u16string(1, char16_t(0xDE00)), {0xDE00}, "\xED\xB8\x80"},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> read;
    std::string bytes;
    // The loop has no step of its own because ReadCodePoint advances i, by two units for a pair
    // and by one otherwise.
    for (size_t i = 0; i < c.Text.size();) {
      read.push_back(ReadCodePoint(c.Text, i));
      AppendCodePointUTF8(bytes, read.back());
    }
    EXPECT_EQ(read, c.CodePoints) << test::Utf8(c.Text);
    EXPECT_EQ(bytes, c.Bytes) << test::Utf8(c.Text);
  }
}

// Count is in UTF-16 units, so a four-byte sequence adds 2. On a failure, pos and count stop
// before the offending sequence, so the bytes ahead of it can still be used.
TEST(UTF8Conversion, Scan) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    int32_t Pos, End;
    TUTF8ScanResult Result;
    int32_t Count, EndPos;
  };
  // Sequences are judged by the form of their bytes and not by their value, which is why the
  // overlong and out-of-range rows pass as usr_UTF8. A sequence that crosses End is short of data
  // even if the array holds the rest of it.
  const std::vector<TCase> cases = {
      {"ascii", B({'a', 'b', 'c'}), 0, 3, usr_Ascii, 3, 3},
      {"two-byte", B({0xC3, 0xA9}), 0, 2, usr_UTF8, 1, 2},
      {"four-byte", kGrin4, 0, 4, usr_UTF8, 2, 4},
      {"surrogates in 3-byte form", kGrinSys, 0, 6, usr_UTF8, 2, 6},
      {"overlong", B({0xC0, 0x80}), 0, 2, usr_UTF8, 1, 2},
      {"value above the Unicode range", B({0xF7, 0xBF, 0xBF, 0xBF}), 0, 4, usr_UTF8, 2, 4},
      {"cut sequence", B({0xC3}), 0, 1, usr_NotEnoughtData, 0, 0},
      {"cut after ascii", B({'a', 0xE2, 0x82}), 0, 3, usr_NotEnoughtData, 1, 1},
      {"continuation in lead position", B({0x80}), 0, 1, usr_InvalidChar, 0, 0},
      {"lead byte F8", B({'a', 0xF8, 0x80}), 0, 3, usr_InvalidChar, 1, 1},
      {"bad continuation", B({'a', 0xC3, 0x28}), 0, 3, usr_InvalidChar, 1, 1},
      {"empty", B({}), 0, 0, usr_Empty, 0, 0},
      {"empty range", B({'a'}), 1, 1, usr_Empty, 0, 1},
      {"negative start", B({'a', 'b'}), -4, 2, usr_Ascii, 2, 2},
      {"end cut to the array", B({'a', 0xC3, 0xA9}), 1, 99, usr_UTF8, 1, 3},
      {"end inside a sequence", B({0xC3, 0xA9}), 0, 1, usr_NotEnoughtData, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The odd starting count reveals a scan that returns without setting it, as the rows expecting
    // 0 require.
    int32_t pos = c.Pos, count = -7;
    EXPECT_EQ(UTF8Scan(c.Bytes, pos, count, c.End), c.Result);
    EXPECT_EQ(count, c.Count);
    EXPECT_EQ(pos, c.EndPos);
  }
}

TEST(UTF8Conversion, InvalidTextFailsAnAssertionAndDecodesToNothing) {
  // 0xC3 announces one continuation byte, but 0x28 lacks the leading bits 10.
  const TBytes bad = B({0xC3, 0x28});
  {
    test::TStdOutCapture out;
    EXPECT_EQ(UTF8ToWideString(Text(bad)), u"");
    // This must stop the test on failure, because the next line indexes the first report.
    ASSERT_EQ(out.Lines().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.Lines()[0].rfind("Assertion: Invalid UTF8 Char at qxUTF8.cpp line:", 0), 0u) << out.Text();
  }
  {
    test::TStdOutCapture out;
    EXPECT_EQ(UTF8ToWideStringB(B({'a', 0xE2, 0x82}), 0, 3), u"");
    EXPECT_TRUE(out.Contains("Assertion: Not Enought UTF8 Data at qxUTF8.cpp")) << out.Text();
  }
  {
    // The Err form signals failure through its result alone and prints nothing. It also overwrites
    // the target on failure, which the preset text shows, while an empty range counts as success.
    test::TStdOutCapture out;
    std::u16string s = u"old";
    EXPECT_FALSE(UTF8ToWideStringBErr(bad, 0, 2, s));
    EXPECT_EQ(s, u"");
    EXPECT_FALSE(UTF8ToWideStringBErr(B({0xE2, 0x82}), 0, 2, s));
    EXPECT_TRUE(UTF8ToWideStringBErr(B({'x', 0xC3, 0xA9, 'y'}), 1, 2, s));
    EXPECT_EQ(s, u"\x00E9");
    EXPECT_TRUE(UTF8ToWideStringBErr(B({'x'}), 1, 5, s));
    EXPECT_EQ(s, u"");
    EXPECT_TRUE(out.Lines().empty()) << out.Text();
  }
}

TEST(UTF8Conversion, DecodingEdgeForms) {
  // The two bytes carry only zero bits, so they decode to one zero unit and not to an empty
  // string.
  EXPECT_EQ(UTF8ToWideString(Text(B({0xC0, 0x80}))), std::u16string(1, u'\0'));  // overlong zero
  // Only the given range is decoded; the range of an 8-bit string starts at 1.
  EXPECT_EQ(UTF8ToWideStringEx("h\xC3\xA9llo", 2, 3), u"\x00E9l");
  // A start below 1 is raised to 1 without shortening the count, so two characters still come
  // back.
  EXPECT_EQ(UTF8ToWideStringEx("abc", 0, 2), u"ab");
  EXPECT_EQ(UTF8ToWideStringEx("abc", 3, 9), u"c");
  EXPECT_EQ(UTF8ToWideStringB(B({'a', 'b', 'c'}), -2, 2), u"ab");
  // A 4-byte form beyond U+10FFFF keeps its two units, as replacement characters.
  test::TStdOutCapture out;
  // 0xF5 carries the bits 5, and 5 shifted left by 18 is 0x140000, above the Unicode limit.
  EXPECT_EQ(UTF8ToWideString(Text(B({'a', 0xF5, 0x80, 0x80, 0x80}))), u"a\xFFFD\xFFFD");
  EXPECT_TRUE(out.Lines().empty());
}

TEST(UTF8Conversion, LengthCountsUnitsFromLeadBytes) {
  EXPECT_EQ(UTF8Length("a\xC3\xA9\xE2\x82\xAC"), 3);
  EXPECT_EQ(UTF8Length(Text(kGrin4)), 2);
  EXPECT_EQ(UTF8Length(Text(kGrinSys)), 2);
  // Start and count are in bytes: the three bytes from position 2 hold two characters.
  EXPECT_EQ(UTF8LengthEx("xa\xC3\xA9", 2, 3), 2);
  EXPECT_EQ(UTF8LengthB(kGrin4, 0, 4), 2);
  EXPECT_EQ(UTF8LengthB(B({'a', 'b'}), 1, 7), 1);
  test::TStdOutCapture out;
  EXPECT_EQ(UTF8Length("a\x80"
                       "b"),
            2);                           // the stray byte is reported and skipped
  EXPECT_EQ(UTF8Length("a\xE2\x82"), 1);  // the cut sequence is reported and not counted
  EXPECT_EQ(out.Lines().size(), 2u);
  EXPECT_TRUE(out.Contains("Assertion: Invalid UTF8 Char")) << out.Text();
}

TEST(UTF8Conversion, UCharLen) {
  struct TCase {
    uint8_t Lead;
    int32_t Len;
  };
  // The rows are the first and last byte of each lead range, then bytes that cannot lead a
  // sequence; those give length 0 and one report each.
  const std::vector<TCase> cases = {{0x00, 1}, {0x7F, 1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
                                    {0xF0, 4}, {0xF7, 4}, {0x80, 0}, {0xBF, 0}, {0xF8, 0}, {0xFF, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Lead));
    test::TStdOutCapture out;
    EXPECT_EQ(UCharLen(c.Lead), c.Len);
    EXPECT_EQ(out.Lines().size(), c.Len == 0 ? 1u : 0u);
  }
}

TEST(UTF8Conversion, UCharOrdWalksSequences) {
  const std::string text = std::string("a\xC3\xA9\xE2\x82\xAC") + Text(kGrin4) + Text(kGrinSys);
  std::vector<uint32_t> codes;
  // UCharOrd reads at a 1-based position and moves it past the sequence, so the walk over these 16
  // bytes ends at 17.
  int32_t pos = 1;
  while (pos <= int32_t(text.size())) codes.push_back(UCharOrd(text, pos));
  // The 3-byte surrogate forms give the surrogates themselves.
  EXPECT_EQ(codes, (std::vector<uint32_t>{0x61, 0xE9, 0x20AC, 0x1F600, 0xD83D, 0xDE00}));
  EXPECT_EQ(pos, int32_t(text.size()) + 1);
}

TEST(UTF8Conversion, UCharOrdOnDamagedBytes) {
  test::TStdOutCapture out;
  int32_t pos = 1;
  EXPECT_EQ(UCharOrd("\x80"
                     "a",
                     pos),
            0x80u);  // a stray byte is its own value
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(out.Lines().size(), 1u);

  out.Clear();
  const std::string cut = "x\xE2\x82";  // cut by the end of the string: nothing beyond it is read
  pos = 2;
  // 0xE2 contributes 2 and 0x82 contributes 2, so the value is 0x82, built from the bytes that
  // were there without a shift for the lost one.
  EXPECT_EQ(UCharOrd(cut, pos), (0x2u << 6) | 0x02u);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(out.Lines().size(), 1u);

  out.Clear();
  pos = 1;
  EXPECT_EQ(UCharOrd("\xC3(", pos), 0x03u);  // the bad continuation byte adds no bits
  // The bad byte is consumed along with its lead, so a walk over the string resumes after both.
  EXPECT_EQ(pos, 3);
  EXPECT_TRUE(out.Contains("Assertion: Invalid UTF8 Char")) << out.Text();
}

TEST(UTF8Conversion, SysFormsConvertThroughTheCodePageRoutines) {
  // The four bytes are decoded to two units, which are then encoded one at a time into six bytes.
  EXPECT_EQ(UTF8ToSys(Text(kGrin4)), Text(kGrinSys));
  EXPECT_EQ(UTF8ToSysEx("x\xC3\xA9y", 2, 2), "\xC3\xA9");
  EXPECT_EQ(SysToUTF8("ab\xC3"), "ab");  // the cut sequence is dropped without a report
  EXPECT_EQ(SysToUTF8(Text(kGrin4)), Text(kGrinSys));
  EXPECT_EQ(SysToUTF8Ex("abc", 2, 1), "b");
}

TEST(UTF8Conversion, CaseMapping) {
  struct TCase {
    std::string Text;
    int32_t Start, Count;
    std::string Upper, Lower;
  };
  // The result can be longer in characters than its source, so callers cannot rely on positions in
  // the original. A count beyond the end is cut.
  const std::vector<TCase> cases = {
      {"abc\xC3\xA9", 1, 99, "ABC\xC3\x89", "abc\xC3\xA9"},
      {"ABC\xC3\x89", 1, 99, "ABC\xC3\x89", "abc\xC3\xA9"},
      {"xaBcx", 2, 3, "ABC", "abc"},  // only the range is in the result
      {"stra\xC3\x9F"
       "e",
       1, 99, "STRASSE",
       "stra\xC3\x9F"
       "e"},  // full mapping: sharp s becomes SS
      {"", 1, 5, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(UTF8UpperCaseEx(c.Text, c.Start, c.Count), c.Upper);
    EXPECT_EQ(UTF8LowerCaseEx(c.Text, c.Start, c.Count), c.Lower);
  }
  EXPECT_EQ(UTF8UpperCase("abc\xC3\xA9"), "ABC\xC3\x89");
  EXPECT_EQ(UTF8LowerCase("Q\xC3\x89"), "q\xC3\xA9");
}

TEST(UTF8Conversion, Prefix) {
  // This is U+FEFF encoded in three bytes, the usual UTF-8 signature at the start of a text.
  EXPECT_EQ(UTF8Prefix, "\xEF\xBB\xBF");
}

}  // namespace
}  // namespace orv
