/*
 * Checks the string helpers that trim, scan, convert, split, hash, search and replace text, mostly
 * with tables of inputs and expected results. Each table loop sets a SCOPED_TRACE, so a failing
 * row is named by its input. Positions are 1-based throughout, which leaves 0 free for "not found"
 * in the search functions. Number parsers report bad text in one of three ways: an EConvertError,
 * the position of the error, or that position negated. ConvertMessage turns the exception into
 * text for the tests that compare messages. The last test repeats a selection in a child process,
 * because changing the locale affects the whole process.
 */
#include "foundation/qxStringUtils.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Utf8;

// The functions strip different sets. Trim removes blanks but keeps a tab, while TrimLeft and
// TrimRight also remove tabs and line breaks, though not the no-break space U+00A0. TrimLength
// drops only the trailing line break here: "ab \n" gives 3, so the blank still counts.
TEST(StringUtils, Trimming) {
  EXPECT_EQ(Trim(u"\tab  "), u"\tab");
  EXPECT_EQ(Trim(u"  a b  "), u"a b");
  EXPECT_EQ(Trim(u"    "), u"");
  EXPECT_EQ(TrimLeft(u"\t\n a "), u"a ");
  EXPECT_EQ(TrimRight(u" a \r\n\t"), u" a");
  EXPECT_EQ(TrimLeft(u"\u00A0a"), u"\u00A0a");
  EXPECT_EQ(TrimLength(u"ab \n"), 3);
  EXPECT_EQ(TrimLength(u"\r\n"), 0);
  EXPECT_EQ(TrimLength(u""), 0);
}

TEST(StringUtils, ScanningWithSets) {
  const TCharSet digits{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // Units 1 to 3 are two blanks and a tab, so the scan stops at 4, the "a". A start below 1 counts
  // as 1, and a scan that finds no stopping place returns the length plus 1, as "   " gives 4.
  EXPECT_EQ(ScanWhile(u"  \tab", SPACES, 1), 4);
  EXPECT_EQ(ScanWhile(u"   ", SPACES, 0), 4);
  EXPECT_EQ(ScanTo(u"ab 1", SPACES, -5), 3);
  EXPECT_EQ(ScanTo(u"abc", SPACES, 1), 4);
  // A unit above 255 whose low byte is a member is still no member: it stops ScanWhile and is
  // passed over by ScanTo.
  EXPECT_EQ(ScanWhile(u"12\u01303", digits, 1), 3);
  EXPECT_EQ(ScanTo(u"\u0131\u01302", digits, 1), 3);

  // While is the first position whose unit is outside the set, To the first whose unit is inside
  // it, both in scan direction. For "12ab34" from 1, While is 3 (the "a") and To is 1. Backward
  // over "1a", the scan begins at 2: "a" stops While at once, and To goes on to 1.
  struct TCase {
    const char16_t* S;
    int32_t Start, EndPos;
    bool Backward;
    int32_t While, To;
  };
  const TCase cases[] = {
      // forward
      {u"12ab34", 1, 6, false, 3, 1},
      {u"ab12", 1, 2, false, 1, 3},  // nothing in the range is a digit: min(EndPos, length) + 1
      {u"1234", 2, 99, false, 5, 2},
      {u"12", 5, 9, false, 3, 3},  // Start beyond the length
      // backward: from min(EndPos, length) down to Start
      {u"ab12", 1, 4, true, 2, 4},
      {u"12ab", 1, 4, true, 4, 2},
      {u"1234", 2, 3, true, 1, 3},  // every position belongs: Start - 1
      {u"abcd", 2, 4, true, 4, 1},  // none belongs: Start - 1
      {u"1a", 0, 2, true, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.S) + " " + std::to_string(c.Start) + ".." + std::to_string(c.EndPos) +
                 (c.Backward ? " backward" : " forward"));
    EXPECT_EQ(ScanWhileEx(c.S, digits, c.Start, c.EndPos, c.Backward), c.While);
    EXPECT_EQ(ScanToEx(c.S, digits, c.Start, c.EndPos, c.Backward), c.To);
  }
}

TEST(StringUtils, CharactersAndDelimiters) {
  EXPECT_EQ(WStrScan(u"a/b/c", u'/'), 2);
  EXPECT_EQ(WStrRScan(u"a/b/c", u'/'), 4);
  EXPECT_EQ(WStrScan(u"abc", u'/'), 0);
  EXPECT_EQ(WStrRScan(u"", u'/'), 0);

  // The index counts from 1, so 2 is the backslash. Indexes 0 and 4 lie outside the three units
  // and must give false rather than read past the text.
  EXPECT_TRUE(IsDelimiter(u"/\\", u"a\\b", 2));
  EXPECT_FALSE(IsDelimiter(u"/\\", u"a\\b", 1));
  EXPECT_FALSE(IsDelimiter(u"/\\", u"a\\b", 0));
  EXPECT_FALSE(IsDelimiter(u"/\\", u"a\\b", 4));

  // Whichever delimiter stands last wins, regardless of its place in the set: in "dir/name.ext"
  // the dot at 9 beats the slash at 4. The narrow overload counts bytes the same way.
  EXPECT_EQ(LastDelimiter(u"/.", u"dir/name.ext"), 9);
  EXPECT_EQ(LastDelimiter(u"/.", u"name"), 0);
  EXPECT_EQ(LastDelimiter(std::string_view("/."), std::string_view("a.b/c")), 4);
  EXPECT_EQ(LastDelimiter(std::string_view("/"), std::string_view("abc")), 0);
}

TEST(StringUtils, Brackets) {
  struct TCase {
    std::u16string S;
    std::u16string Added, Removed;
  };
  // AddBracket leaves text alone only if it already has the bracket at both ends. The last row has
  // just the opening one, so it gets a full new pair, and RemoveBracket leaves it unchanged for
  // the same reason.
  const TCase cases[] = {
      {u"a", u"\"a\"", u"a"},       {u"\"a\"", u"\"a\"", u"a"},
      {u"\"", u"\"\"\"", u"\""},  // one unit: never taken as a pair of brackets
      {u"\"\"", u"\"\"", u""},      {u"", u"\"\"", u""},
      {u"\"a", u"\"\"a\"", u"\"a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.S));
    EXPECT_EQ(AddBracket(c.S, u'"'), c.Added);
    EXPECT_EQ(RemoveBracket(c.S, u'"'), c.Removed);
  }
  // The byte versions widen each byte to the unit of the same value, so byte E9 becomes U+00E9.
  // The bracket itself may also be a byte above 127, which must not be sign-extended when it is
  // compared.
  EXPECT_EQ(AddBracketA("\xE9t\xE9", '\''), u"'\u00E9t\u00E9'");
  EXPECT_EQ(RemoveBracketA("\xA7x\xA7", '\xA7'), u"x");
}

TEST(StringUtils, FormatMsg) {
  struct TCase {
    std::u16string Fmt;
    std::vector<std::u16string> Args;
    std::u16string Expected;
  };
  // All digits after the percent sign form one number, so "%10" asks for argument ten and not for
  // argument one followed by a zero. A number with no argument inserts nothing, and the very long
  // one must not wrap round to a valid index.
  const TCase cases[] = {
      {u"%1 of %2", {u"3", u"7"}, u"3 of 7"},
      {u"%1 of %2", {u"3"}, u"3 of "},
      {u"100%%", {}, u"100%"},
      {u"%2%1", {u"a", u"b"}, u"ba"},
      {u"%1", {u"%2"}, u"%2"},  // inserted text is not scanned again
      {u"%a!", {u"x"}, u"a!"},  // "%" before a non-digit disappears, the next unit stays
      {u"%0x", {u"y"}, u"x"},   // the unit after a placeholder without argument is passed over
      {u"%10", {u"a"}, u""},
      {u"%99999999999999999999999 end", {u"a"}, u" end"},
      {u"%", {}, u""},
      {u"no marks", {u"a"}, u"no marks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Fmt));
    EXPECT_EQ(FormatMsg(c.Fmt, c.Args), c.Expected);
  }
  EXPECT_EQ(FormatMsgA("%1 \xB0%2", {"\xE9", "C"}), u"\u00E9 \u00B0C");
}

// Runs the body and returns the text of its EConvertError. The fixed text for a normal return
// matches no expected message, so a missing exception fails the comparison. Exceptions of other
// types pass through to the test framework.
std::string ConvertMessage(const std::function<void()>& body) {
  try {
    body();
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return "(no exception)";
}

TEST(StringUtils, IntegerConversion) {
  struct TCase {
    std::u16string S;
    int64_t Expected;
  };
  // Prefixes choose the base: "$", "x" and "0x" hexadecimal, "&" octal (&17 is 8 + 7 = 15), "%"
  // binary (%101 is 5). Hexadecimal digits may fill all 32 bits and are then read as a signed
  // pattern, so $FFFFFFFF is -1. Negating $80000000 gives the same minimum value again.
  const TCase good[] = {
      {u"12", 12},
      {u"$FF", 255},
      {u" \t-0x10", -16},
      {u"&17", 15},
      {u"%101", 5},
      {u"+7", 7},
      {u"xff", 255},
      {u"0X1f", 31},
      {u"0", 0},
      {u"-2147483648", -2147483648LL},
      {u"2147483647", 2147483647},
      {u"$FFFFFFFF", -1},
      {u"$80000000", -2147483648LL},
      {u"-$80000000", -2147483648LL},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(Utf8(c.S));
    EXPECT_EQ(StrToInt(c.S), c.Expected);
    EXPECT_EQ(StrToIntDef(c.S, 99), c.Expected);
  }
  // Leading blanks are accepted but trailing ones are not. A sign or prefix needs at least one
  // digit of its base after it, decimal values must fit the signed range, and $100000000 needs a
  // 33rd bit. The last entry is a digit outside ASCII, which doesn't count as one.
  const std::u16string bad[] = {u"12a", u"",           u" ",   u"2147483648", u"-2147483649", u"-",
                                u"$",   u"0x",         u"12 ", u"$G",         u"&8",          u"%2",
                                u"1 2", u"$100000000", u"--1", u"\u0661"};
  for (const auto& s : bad) {
    SCOPED_TRACE(Utf8(s));
    // Both functions must agree on what is bad: one throws, the other returns the default. The 99
    // appears in neither table as a value, so a default returned for good text would show up too.
    EXPECT_THROW(StrToInt(s), EConvertError);
    EXPECT_EQ(StrToIntDef(s, 99), 99);
  }

  // The 64-bit version follows the same rules at its own limits. Sixteen hexadecimal F digits fill
  // 64 bits and give -1, while $10000000000000000 has seventeen digits and needs a 65th bit.
  EXPECT_EQ(StrToInt64(u"9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(StrToInt64(u"-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(StrToInt64(u"$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64(u"4294967296"), 4294967296LL);
  EXPECT_THROW(StrToInt64(u"9223372036854775808"), EConvertError);
  EXPECT_THROW(StrToInt64(u"$10000000000000000"), EConvertError);

  EXPECT_EQ(StrToIntA("$ff"), 255);
  EXPECT_EQ(StrToInt64A("-5"), -5);
  EXPECT_EQ(StrToIntDefA("z", -1), -1);
  EXPECT_EQ(StrToIntDef(u"", 7), 7);
}

TEST(StringUtils, ConversionErrorQuotesTheText) {
  // Failed floating-point conversions use the same wording as integer ones, including the word
  // "integer", so the message alone doesn't tell which function raised it.
  EXPECT_EQ(ConvertMessage([] { StrToInt(u"12a"); }), "\"12a\" is not a valid integer value");
  EXPECT_EQ(ConvertMessage([] { StrToFloat(u"x"); }), "\"x\" is not a valid integer value");
  EXPECT_EQ(ConvertMessage([] { StrToInt64(u""); }), "\"\" is not a valid integer value");
  // 8 bits: a unit up to 255 keeps its value, any other becomes a question mark.
  EXPECT_EQ(ConvertMessage([] { StrToInt(u"1\u00E9\u4E00"); }), "\"1\xE9?\" is not a valid integer value");
  EXPECT_EQ(ConvertMessage([] { StrToIntA("\xE9"); }), "\"\xE9\" is not a valid integer value");
  // A percent sign in the bad text is not taken for a placeholder.
  EXPECT_EQ(ConvertMessage([] { StrToFloatA("%1"); }), "\"%1\" is not a valid integer value");
  // The error belongs to the system's own exception family.
  EXPECT_THROW(StrToInt(u"?"), TCommonException);
}

TEST(StringUtils, FloatConversion) {
  struct TCase {
    std::u16string S;
    double Expected;
  };
  // Digits may be missing on one side of the point, and leading blanks and a plus sign are
  // allowed. A value too small for a double, 1e-400, becomes 0 without an error, unlike one that
  // is too large.
  const TCase good[] = {
      {u"1.5", 1.5}, {u"-2e3", -2000}, {u".5", 0.5},
      {u"5.", 5},    {u" \t+3", 3},    {u"1E-2", 0.01},
      {u"0.1", 0.1}, {u"1e-400", 0},   {u"-0", -0.0},
      {u"12", 12},   {u"2.5e+1", 25},  {u"1.7976931348623157e308", std::numeric_limits<double>::max()},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(Utf8(c.S));
    EXPECT_EQ(StrToFloat(c.S), c.Expected);
    double v = -1;
    EXPECT_EQ(WideVal(c.S, v), 0);
    EXPECT_EQ(v, c.Expected);
  }
  struct TBad {
    std::u16string S;
    int32_t ErrorPos;
  };
  // ErrorPos is the first unit that can't continue the number. Text that ends too early reports
  // one past its end: "1e" gives 3 and "1e+" gives 4. So does the overflow of "1e400", with 6
  // after five units. Hexadecimal, "inf" and "nan" are refused at the first unit.
  const TBad bad[] = {{u"x", 1},   {u"", 1},      {u"1,5", 2}, {u"1.5x", 4}, {u"1e", 3},
                      {u"1e+", 4}, {u"-", 2},     {u".", 2},   {u"1.5 ", 4}, {u"1e400", 6},
                      {u"$10", 1}, {u"1.2.3", 4}, {u"inf", 1}, {u"nan", 1}};
  for (const auto& c : bad) {
    SCOPED_TRACE(Utf8(c.S));
    EXPECT_THROW(StrToFloat(c.S), EConvertError);
    double v = -1;
    EXPECT_EQ(WideVal(c.S, v), c.ErrorPos);
    // On failure the double is overwritten with 0, so callers can't keep a preset default in it.
    // The 32-bit integer overload behaves differently, as the next test shows.
    EXPECT_EQ(v, 0);
  }
  EXPECT_EQ(StrToFloatA("0.25"), 0.25);
}

TEST(StringUtils, WideValIntegers) {
  struct TCase {
    std::u16string S;
    int32_t Result;
    int32_t Value;  // the value after the call, which starts at 77
  };
  // This overload is stricter than StrToInt: a plus sign, a leading blank or a "$" already fails
  // at 1. Trailing line breaks are ignored, but a trailing blank is an error. Empty text, also
  // after dropping line breaks, sets the value to 0 although it returns 1; the other failures
  // leave 77 untouched.
  const TCase cases[] = {
      {u"-12", 0, -12},
      {u"12 ", 3, 77},
      {u"+5", 1, 77},
      {u"2147483648", 11, 77},
      {u"", 1, 0},
      {u"\r\n", 1, 0},
      {u"12\r\n", 0, 12},
      {u"-", 1, 77},
      {u"-x", 1, 77},
      {u"-2147483648", 0, -2147483648},
      {u"2147483647", 0, 2147483647},
      {u"1a2", 2, 77},
      {u" 1", 1, 77},
      {u"$1", 1, 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.S));
    int32_t v = 77;
    EXPECT_EQ(WideVal(c.S, v), c.Result);
    EXPECT_EQ(v, c.Value);
  }

  // The variable is carried from call to call on purpose, so each check also shows what the
  // previous content was replaced with.
  int64_t v64 = 5;
  EXPECT_EQ(WideVal(u"12x", v64), 3);
  EXPECT_EQ(v64, 12);  // the digits read are stored even on failure
  EXPECT_EQ(WideVal(u"2147483648", v64), 0);
  EXPECT_EQ(v64, 2147483648LL);
  EXPECT_EQ(WideVal(u"-9223372036854775808", v64), 0);
  EXPECT_EQ(v64, std::numeric_limits<int64_t>::min());
  // Reading stops at the digit that would leave the 64-bit range.
  EXPECT_EQ(WideVal(u"9223372036854775808", v64), 19);
  EXPECT_EQ(v64, 922337203685477580LL);
  EXPECT_EQ(WideVal(u"", v64), 1);
  EXPECT_EQ(v64, 0);
}

TEST(StringUtils, CommaArrays) {
  // Blanks and tabs around an item are dropped, and a trailing comma adds no item. An empty item
  // before a comma is still an error, which is why "1,,2" and a lone "," throw below.
  EXPECT_EQ(StrToIntArray(u"1, 2 ,3"), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(StrToIntArray(u"1,2,"), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(StrToIntArray(u"\t$10\t"), (std::vector<int32_t>{16}));
  EXPECT_TRUE(StrToIntArray(u"").empty());
  // Items are converted as integers and cut to their low eight bits: 256 becomes 0 and -1 becomes
  // 255.
  EXPECT_EQ(StrToByteArray(u"256, 255,-1"), (TBytes{0, 255, 255}));
  EXPECT_EQ(StrToFloatArray(u"1.5, -2"), (std::vector<float>{1.5f, -2.0f}));
  // 1e39 is a valid double but beyond the largest float, about 3.4e38, so narrowing yields an
  // infinity with the sign kept instead of an error.
  const std::vector<float> huge = StrToFloatArray(u"1e39,-1e39");
  ASSERT_EQ(huge.size(), 2u);
  EXPECT_TRUE(std::isinf(huge[0]) && huge[0] > 0);
  EXPECT_TRUE(std::isinf(huge[1]) && huge[1] < 0);

  EXPECT_EQ(ConvertMessage([] { StrToIntArray(u"1,,2"); }), "\"\" is not a valid integer value");
  EXPECT_EQ(ConvertMessage([] { StrToByteArray(u"1, x"); }), "\"x\" is not a valid integer value");
  EXPECT_EQ(ConvertMessage([] { StrToFloatArray(u"1.5,1,5x"); }), "\"5x\" is not a valid integer value");
  EXPECT_THROW(StrToIntArray(u","), EConvertError);
}

TEST(StringUtils, ParseCommaInts) {
  struct TCase {
    std::u16string S;
    int32_t Result;
    std::vector<int32_t> Values;  // the first entries of a 4-entry array
  };
  // The result is the item count, or the negated position of the offending unit. A minus sign is
  // refused, so "1,-2" gives -3, and an empty item stores 0. In the last row the second number
  // starts at 12 and its tenth digit, at 21, leaves the 32-bit range. Items read before the error
  // stay stored.
  const TCase cases[] = {
      {u"1, 2,3", 3, {1, 2, 3}},
      {u"1,-2", -3, {1}},
      {u"1,,2", 3, {1, 0, 2}},
      {u"1 ,2", -2, {}},
      {u"7,a", -3, {7}},
      {u"", 0, {}},
      {u"5,", 1, {5}},
      {u"5, ", 2, {5, 0}},
      {u"1,2,3,4,5,6", 6, {1, 2, 3, 4}},              // items beyond the array are counted, not stored
      {u"2147483647,3000000000", -21, {2147483647}},  // the digit that leaves the range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.S));
    int32_t values[4] = {-9, -9, -9, -9};
    EXPECT_EQ(ParseCommaInts(c.S, values), c.Result);
    for (size_t k = 0; k < c.Values.size(); ++k) EXPECT_EQ(values[k], c.Values[k]) << k;
  }
}

TEST(StringUtils, ParseCommaDoubles) {
  struct TCase {
    std::u16string S;
    int32_t Result;
    std::vector<double> Values;
  };
  // An empty item takes the default passed as last argument, here 9. In " 1, 2x" the units are
  // blank, 1, comma, blank, 2, x, so the error is at 6. Unlike ParseCommaInts, negative numbers
  // are accepted.
  const TCase cases[] = {
      {u"1.5,,2", 3, {1.5, 9, 2}},
      {u" 1, 2x", -6, {1}},  // the position of the x
      {u"1.5x,2", -4, {}},
      {u"1.5 ,2", -4, {}},  // a blank after the number is no part of it
      {u"1,", 1, {1}},
      {u"1, ", 2, {1, 9}},  // a blank tail is one more item
      {u",", 1, {9}},
      {u"-1e2,\t.5", 2, {-100, 0.5}},
      {u"1,2,3,4,5", 5, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.S));
    double values[3] = {-1, -1, -1};
    EXPECT_EQ(ParseCommaDoubles(c.S, values, 9), c.Result);
    for (size_t k = 0; k < c.Values.size(); ++k) EXPECT_EQ(values[k], c.Values[k]) << k;
  }
}

TEST(StringUtils, GetCommaList) {
  struct TCase {
    std::u16string S;
    std::vector<std::u16string> Items;
  };
  // Only the blanks before an item are removed; those after it stay. A trailing comma does open
  // another, empty item here, and empty text counts as one empty item, unlike in the number
  // parsers.
  const TCase cases[] = {
      {u"", {u""}},
      {u"a,", {u"a", u""}},
      {u" a , \tb", {u"a ", u"b"}},
      {u"a,,b", {u"a", u"", u"b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.S));
    std::u16string items[4];
    // A wrong count must end the test here, before the loop uses it to index the four-entry array.
    ASSERT_EQ(GetCommaList(c.S, items), static_cast<int32_t>(c.Items.size()));
    for (size_t k = 0; k < c.Items.size(); ++k) EXPECT_EQ(items[k], c.Items[k]) << k;
  }
  std::u16string one[1];
  // The return value is the full item count even when the array is smaller, so a caller must
  // compare it with the array size before reading.
  EXPECT_EQ(GetCommaList(u"x,y,z", one), 3);
  EXPECT_EQ(one[0], u"x");
}

TEST(StringUtils, Hash) {
  EXPECT_EQ(GetHash(u""), 0u);
  EXPECT_EQ(GetHash(u"printf"), 0x077905A6u);  // the ELF hash's published value
  // Only the low byte of each unit enters the hash: U+0141 gives 41 hex, "A", and U+0163 gives 63
  // hex, "c". Different texts can therefore collide by design, and equal hashes don't prove equal
  // text.
  EXPECT_EQ(GetHash(u"\u0141b\u0163"), GetHash(u"Abc"));
  // The ELF hash clears its top four bits after each step, so results stay below 2 to the power of
  // 28.
  EXPECT_LT(GetHash(u"a rather long identifier to fill the top bits"), 0x10000000u);
}

TEST(StringUtils, Str2Guid) {
  TGUID g{};
  ASSERT_TRUE(Str2Guid(u"{0a1b2c3d-4e5f-6789-abcd-ef0123456789}", g));
  EXPECT_EQ(g.D1, 0x0A1B2C3Du);
  EXPECT_EQ(g.D2, 0x4E5F);
  EXPECT_EQ(g.D3, 0x6789);
  const uint8_t d4[8] = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(g.D4[k], d4[k]) << k;

  // Formatting and parsing must be exact inverses. A fresh GUID is used so the check doesn't
  // depend on one chosen value.
  TGUID made = CreateGUID();
  TGUID back{};
  ASSERT_TRUE(Str2Guid(GUID2Str(made), back));
  EXPECT_TRUE(back == made);

  const std::u16string bad[] = {
      u"0a1b2c3d-4e5f-6789-abcd-ef0123456789",    // no braces
      u"(0a1b2c3d-4e5f-6789-abcd-ef0123456789)",  // other brackets
      u"{0a1b2c3d-4e5f-6789+abcd-ef0123456789}",  // a dash missing
      u"{0a1b2c3d-4e5f-6789-abcd-ef012345678g}",  // not hexadecimal
      u"{0a1b2c3d-4e5f-6789-abcd-ef01234567}",    // too short
      u"{0a1b2c3d-4e5f-6789-abcd-ef012345678\u0669}",
  };
  for (const auto& s : bad) {
    SCOPED_TRACE(Utf8(s));
    EXPECT_FALSE(Str2Guid(s, g));
  }
}

TEST(StringUtils, BoundedSearch) {
  struct TCase {
    std::u16string Sub, S;
    int32_t Lo, Hi;
    int32_t Forward, Backward;
  };
  // An occurrence must lie wholly inside Lo..Hi. "xabab" holds "ab" at 2 and 4; the range 3..4
  // finds neither, because the second one ends at 5. Bounds outside the text are clamped, and an
  // empty pattern is never found. For "bc", 98 + 99 equals the 97 + 100 of "ad", so equal sums
  // still need a comparison of the units.
  const TCase cases[] = {
      {u"ab", u"xabab", 3, 5, 4, 4},   {u"ab", u"xabab", 3, 4, 0, 0},
      {u"ab", u"xabab", 1, 5, 2, 4},   {u"ab", u"xabab", 1, 4, 2, 2},
      {u"ab", u"xabab", -3, 99, 2, 4}, {u"", u"xabab", 1, 5, 0, 0},
      {u"b", u"xabab", 1, 5, 3, 5},    {u"b", u"xabab", 4, 4, 0, 0},
      {u"bc", u"adbc", 1, 4, 3, 3},  // "ad" has the pattern's sum but is no match
      {u"abcabc", u"abc", 1, 3, 0, 0}, {u"aa", u"aaaa", 2, 4, 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Sub) + " in " + Utf8(c.S) + " " + std::to_string(c.Lo) + ".." + std::to_string(c.Hi));
    EXPECT_EQ(PosEx(c.Sub, c.S, c.Lo, c.Hi), c.Forward);
    EXPECT_EQ(BackwardPos(c.Sub, c.S, c.Lo, c.Hi), c.Backward);
  }
}

TEST(StringUtils, StringReplace) {
  struct TCase {
    std::u16string S, Old, New;
    bool IgnoreCase;
    std::u16string Expected;
  };
  // Text outside the matches keeps its own case even when case is ignored, as "Dir/Name" becomes
  // "D/Name". An empty search text replaces nothing, which also avoids a match at every position.
  const TCase cases[] = {
      {u"aXbxc", u"x", u"-", false, u"aXb-c"},
      {u"aXbxc", u"x", u"-", true, u"a-b-c"},
      {u"abab", u"ab", u"xyz", false, u"xyzxyz"},
      {u"a--b--", u"--", u"", false, u"ab"},
      {u"aaa", u"aa", u"b", false, u"ba"},  // overlapping occurrences: the left one wins
      {u"abc", u"", u"x", false, u"abc"},
      {u"ab", u"abc", u"x", false, u"ab"},
      {u"\u00C4B\u00E4", u"\u00E4", u"-", true, u"-B-"},
      {u"K\u212A", u"k", u"1", true, u"11"},  // the Kelvin sign folds to k
      {u"Dir/Name", u"dir", u"D", true, u"D/Name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.S) + " " + Utf8(c.Old));
    EXPECT_EQ(StringReplace(c.S, c.Old, c.New, c.IgnoreCase), c.Expected);
  }
}

// Number text reads the same whatever the process locale says about decimal separators.
TEST(StringUtils, ConversionsIgnoreTheProcessLocale) {
  // The child reports through its standard output, since a failed expectation inside it wouldn't
  // reach this process. Names of failed checks are collected, so one run shows them all.
  const test::TChildResult r = test::RunInChild([] {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8") &&
        !std::setlocale(LC_ALL, "de_DE")) {
      std::fputs("no-locale\n", stdout);
      return;
    }
    std::string failures;
    auto check = [&](bool ok, const char* what) {
      if (!ok) failures += std::string(what) + "\n";
    };
    // Without a decimal comma in force the other checks would pass without proving anything, so
    // this precondition is checked as well.
    check(std::string(std::localeconv()->decimal_point) == ",", "the locale has a decimal comma");
    check(StrToFloat(u"1.5") == 1.5, "StrToFloat 1.5");
    check(ConvertMessage([] { StrToFloat(u"1,5"); }) == "\"1,5\" is not a valid integer value",
          "StrToFloat 1,5 fails");
    check(StrToInt(u"$FF") == 255, "StrToInt $FF");
    check(ConvertMessage([] { StrToInt(u"12a"); }) == "\"12a\" is not a valid integer value", "12a");
    int32_t v = 5;
    check(WideVal(u"2147483648", v) == 11 && v == 5, "WideVal out of range");
    double d = 0;
    check(WideVal(u"2.25e1", d) == 0 && d == 22.5, "WideVal double");
    double values[3] = {};
    check(
        ParseCommaDoubles(u"1.5,,2", values, 9) == 3 && values[0] == 1.5 && values[1] == 9 && values[2] == 2,
        "ParseCommaDoubles");
    int32_t ints[2] = {};
    check(ParseCommaInts(u"1,-2", ints) == -3, "ParseCommaInts");
    check(StrToFloatArray(u"0.5, 2") == std::vector<float>{0.5f, 2.0f}, "StrToFloatArray");
    check(FormatMsg(u"%1 of %2", {u"3"}) == u"3 of " && FormatMsg(u"100%%", {}) == u"100%", "FormatMsg");
    check(PosEx(u"ab", u"xabab", 3, 5) == 4 && BackwardPos(u"ab", u"xabab", 1, 4) == 2, "search");
    std::fputs(failures.empty() ? "all-same\n" : failures.c_str(), stdout);
  });
  // A crash in the child is caught first; only then does its output decide between skipping and
  // comparing.
  ASSERT_EQ(r.ExitCode, 0);
  if (r.Output == "no-locale\n") GTEST_SKIP() << "no German locale on this machine";
  EXPECT_EQ(r.Output, "all-same\n");
}

}  // namespace
}  // namespace orv
