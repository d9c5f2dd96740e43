/*
 * Checks the foundation helpers against literal expected values, from range cutting and number
 * text to rectangles, byte packing and bound methods. Topics with many edge cases keep them in a
 * local table that one loop walks. Several helpers answer twice, through the return value and
 * through a reference argument they rewrite, so such tests give the call a local variable and
 * check both. Most text results come back as UTF-16 and pass through Utf8 before they are
 * compared. No test hands data to another.
 */
#include "foundation/ziZevod.h"

#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "foundation/qxByteString.h"
#include "testsupport/TestStrings.h"

namespace orv {
namespace {

using test::Utf8;

// Every ranged operation cuts its range this way: a 0-based start for arrays, a 1-based one for
// strings; a start before the first element counts as the first, the count is cut to what remains,
// and an empty range starts where an insertion would go.
TEST(RangeCutter, ArrayAndStringRanges) {
  struct TCase {
    size_t Len;
    int32_t Start;  // 0-based; the string form gets Start + 1
    int32_t Count;
    // First and Cut are the expected start and count. Both forms must give the same pair, since
    // the string form takes a 1-based start but also returns a 0-based one.
    int32_t First;
    int32_t Cut;
  };
  // Moving a start up to the first element does not shorten the count: -3 with count 4 gives 0 and
  // 4, not 0 and 1.
  const TCase cases[] = {
      {10, 0, 10, 0, 10},
      {10, 2, 3, 2, 3},
      {10, 8, 5, 8, 2},   // the count is cut to what remains
      {10, -3, 4, 0, 4},  // a start before the first counts as the first
      {10, INT32_MIN + 1, INT32_MAX, 0, 10},
      {10, 10, 1, 10, 0},        // at the end: empty, where an insertion goes
      {10, 25, 1, 10, 0},        // beyond the end
      {10, 4, 0, 4, 0},          // no count
      {10, 4, -7, 4, 0},         // a negative count
      {10, 1, INT32_MAX, 1, 9},  // no overflow with the largest count
      {0, 0, 5, 0, 0},
      {size_t(3) << 32, 5, 7, 5, 7},  // a length beyond 32 bits
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Len << " " << c.Start << " " << c.Count);
    int32_t count = c.Count;
    EXPECT_EQ(CutArrayRange(c.Len, c.Start, count), c.First);
    EXPECT_EQ(count, c.Cut);
    // The call above has already cut count in place, so the string form needs the table's value
    // again.
    count = c.Count;
    const int32_t stringStart = c.Start < 0 ? c.Start : c.Start + 1;
    EXPECT_EQ(CutStringRange(c.Len, stringStart, count), c.First);
    EXPECT_EQ(count, c.Cut);
  }
  // Start 0 of a string counts as its first position, as a negative one does.
  int32_t count = 3;
  EXPECT_EQ(CutStringRange(5, 0, count), 0);
  EXPECT_EQ(count, 3);
}

// The byte classes of the text parsers; the two kinds of blank are told apart.
TEST(CharClasses, Bytes) {
  struct TCase {
    uint8_t B;
    bool Digit;
    // The digit's value from 0 to 15, or -1 for no hex digit. '0' gives 0, so a caller has to test
    // for a negative result, not for zero.
    int32_t Hex;
    bool LineEnd;
    bool SpaceOrTab;
    bool SpaceOrBackspace;
    bool ControlOrSpace;
    // Like ControlOrSpace but without the line ends: 13 and 10 are true there and false here, so
    // skipping blanks stops at the end of a line.
    bool BlankInLine;
  };
  // Several rows sit just outside a class: '/' precedes '0', 'g' follows 'f' and 33 follows the
  // space. 0xB0 is '0' with the top bit set, so a test that masks to seven bits would fail.
  const TCase cases[] = {
      {'0', true, 0, false, false, false, false, false},
      {'9', true, 9, false, false, false, false, false},
      {'a', false, 10, false, false, false, false, false},
      {'F', false, 15, false, false, false, false, false},
      {'g', false, -1, false, false, false, false, false},
      {'/', false, -1, false, false, false, false, false},
      {13, false, -1, true, false, false, true, false},
      {10, false, -1, true, false, false, true, false},
      {' ', false, -1, false, true, true, true, true},
      {'\t', false, -1, false, true, false, true, true},
      {8, false, -1, false, false, true, true, true},
      {0, false, -1, false, false, false, true, true},
      {33, false, -1, false, false, false, false, false},
      {0xB0, false, -1, false, false, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.B));
    EXPECT_EQ(IsDigit(c.B), c.Digit);
    EXPECT_EQ(HexValue(c.B), c.Hex);
    EXPECT_EQ(IsLineEnd(c.B), c.LineEnd);
    EXPECT_EQ(IsSpaceOrTab(c.B), c.SpaceOrTab);
    EXPECT_EQ(IsSpaceOrBackspace(c.B), c.SpaceOrBackspace);
    EXPECT_EQ(IsControlOrSpace(c.B), c.ControlOrSpace);
    EXPECT_EQ(IsBlankInLine(c.B), c.BlankInLine);
  }
}

// UTF-16 units are classed by their whole value: a unit whose low byte is a digit or line end is
// neither.
TEST(CharClasses, WideUnits) {
  // Cut to a byte, U+0130 would read as '0', U+010A as a line feed and U+2009 as a tab. U+0661 and
  // U+FF10 are digits in Unicode, yet only ASCII digits count here.
  for (const char16_t c : {u'\u0130', u'\u0661', u'\uFF10', u'\u010A', u'\u0141', u'\u2009'}) {
    SCOPED_TRACE(int(c));
    EXPECT_FALSE(IsDigit(c));
    EXPECT_EQ(HexValue(c), -1);
    EXPECT_FALSE(IsLineEnd(c));
    EXPECT_FALSE(IsSpaceOrTab(c));
  }
  EXPECT_EQ(HexValue(u'7'), 7);
  EXPECT_EQ(HexValue(u'c'), 12);
  EXPECT_TRUE(IsLineEnd(u'\r'));
  EXPECT_TRUE(IsSpaceOrTab(u'\t'));
}

// Digits is a minimum width, filled with zeros on the left: 255 gives FF for 1 and 00FF for 4.
// Zero or a negative width adds nothing, and a negative number prints as its 64-bit two's
// complement.
TEST(NumberText, IntToHex) {
  struct TCase {
    int64_t N;
    int32_t Digits;
    const char* Expected;
  };
  const TCase cases[] = {
      {255, 1, "FF"},       {0, 0, "0"},  {-1, 4, "FFFFFFFFFFFFFFFF"},        {255, 4, "00FF"},
      {0x1234, -3, "1234"}, {10, 1, "A"}, {INT64_MIN, 0, "8000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(IntToHex(c.N, c.Digits)), c.Expected) << c.N;
}

TEST(NumberText, IntToStrAndPadding) {
  EXPECT_EQ(Utf8(IntToStr(-2147483647 - 1)), "-2147483648");
  EXPECT_EQ(Utf8(Int64ToStr(INT64_MIN)), "-9223372036854775808");
  // The fill goes before the whole text, sign included: "-5" has two characters, so two zeros land
  // in front of the minus.
  EXPECT_EQ(Utf8(IntToStrLen(-5, 4, u'0')), "00-5");
  EXPECT_EQ(Utf8(IntToStrLen(7, 3, u'0')), "007");
  EXPECT_EQ(Utf8(IntToStrLen(12345, 3, u' ')), "12345");  // longer results are not cut
}

TEST(NumberText, FloatToStr) {
  struct TCase {
    double X;
    int32_t Digits;
    const char* Expected;
  };
  // Digits is an upper limit, and trailing zeros go, with the point if nothing follows it. 0.125
  // is an exact tie in binary and goes to the even digit, 0.12. A small negative number rounded to
  // zero keeps its sign.
  const TCase cases[] = {
      {2.0, 3, "2"},        {1.5, 3, "1.5"},
      {100, 0, "100"},      {2.6, 0, "3"},
      {-0.0001, 2, "-0"},   {0.125, 2, "0.12"},
      {10.0, 2, "10"},      {1234.5678, 2, "1234.57"},
      {-3.25, 16, "-3.25"}, {1e21, 1, "1000000000000000000000"},
      {0.1, 16, "0.1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8(FloatToStr(c.X, c.Digits)), c.Expected) << c.X << " " << c.Digits;
}

// Only zeros after a decimal point may go. "100" has no point, and cutting the last zero of
// "1.50E+10" would change its exponent.
TEST(NumberText, TrimKeepsExponentForms) {
  EXPECT_EQ(Utf8(TrimFloatZeros(u"1.50E+10")), "1.50E+10");
  EXPECT_EQ(Utf8(TrimFloatZeros(u"100")), "100");
  EXPECT_EQ(Utf8(TrimFloatZeros(u"1.500")), "1.5");
  EXPECT_EQ(Utf8(TrimFloatZeros(u"3.000")), "3");
}

TEST(NumberText, GetStrPartWalksParts) {
  struct TCase {
    const char16_t* Text;
    std::vector<std::string> Parts;
  };
  // A separator at the end still yields an empty last part, so "a," has two parts, while an empty
  // text has none.
  const TCase cases[] = {
      {u"a,,b", {"a", "", "b"}},
      {u"a,", {"a", ""}},
      {u"", {}},
      {u",x", {"", "x"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> parts;
    // GetStrPart keeps its place in pos between calls, so pos starts at 0 for each text and is
    // left alone inside the loop.
    int32_t pos = 0;
    std::u16string part;
    while (GetStrPart(c.Text, pos, part, u',')) parts.push_back(Utf8(part));
    EXPECT_EQ(parts, c.Parts) << Utf8(c.Text);
  }
}

TEST(NumberText, Words2WideString) {
  const char16_t words[] = u"hello";
  EXPECT_EQ(Utf8(Words2WideString(words, 1, 3)), "ell");
  EXPECT_EQ(Utf8(Words2WideString(words, 1, 0)), "");
}

TEST(Arithmetic, MulDivTruncatesTowardZero) {
  // 21 / 2 is 10.5 and gives 10; -21 / 2 gives -10, where rounding down would give -11.
  EXPECT_EQ(MulDiv(7, 3, 2), 10);
  EXPECT_EQ(MulDiv(-7, 3, 2), -10);
  EXPECT_EQ(MulDiv(2000000000, 3, 4), 1500000000);  // the product does not overflow
  EXPECT_THROW(MulDiv(1, 2, 0), EDivByZero);
}

TEST(Arithmetic, CeilMinMaxLess) {
  EXPECT_EQ(Ceil(-1.5f), -1);
  EXPECT_EQ(Ceil(1.5f), 2);
  EXPECT_EQ(Ceil(3.0f), 3);
  EXPECT_EQ(MinMax(5, 10, 0), 10);  // Lo wins when Lo > Hi
  EXPECT_EQ(MinMax(-1, 0, 9), 0);
  EXPECT_EQ(MinMax(11, 0, 9), 9);
  // The comparison is unsigned: read as signed, 0xFFFFFFFF would be -1 and both answers would
  // flip.
  EXPECT_TRUE(Less(1, 0xFFFFFFFFu));
  EXPECT_FALSE(Less(0xFFFFFFFFu, 1));
}

TEST(Arithmetic, NeedGrow) {
  struct TCase {
    int32_t Count, Capacity, ItemSize;
    bool Grows;
    int32_t NewCapacity;
  };
  // Growth is due once Count reaches Capacity, and larger items start with fewer places. One call
  // must get past Count: from 3 with Count 100 it gives 192, which is 3 doubled six times, as 96
  // would still be too small.
  const TCase cases[] = {
      {0, 0, 4, true, 16}, {16, 16, 4, true, 32}, {5, 16, 4, false, 16},
      {0, 0, 12, true, 8}, {0, 0, 32, true, 4},   {100, 3, 4, true, 192},
  };
  for (const auto& c : cases) {
    int32_t capacity = c.Capacity;
    EXPECT_EQ(NeedGrow(c.Count, capacity, c.ItemSize), c.Grows);
    EXPECT_EQ(capacity, c.NewCapacity) << c.Count << "/" << c.Capacity << "/" << c.ItemSize;
  }
  int32_t capacity = 0;
  EXPECT_TRUE(NeedGrowInt(0, capacity));
  EXPECT_EQ(capacity, 16);
  // Doubling this capacity gives 0xA0000000, which is negative as a signed 32-bit number.
  capacity = 0x50000000;
  EXPECT_TRUE(NeedGrow(0x60000000, capacity, 4));
  EXPECT_GT(capacity, 0x60000000);  // no overflow into negative capacities
}

TEST(Guids, TextAndCreation) {
  EXPECT_EQ(Utf8(GUID2Str(TGUID{})), "{00000000-0000-0000-0000-000000000000}");
  // The first three fields print as whole numbers, the last eight bytes in array order with a
  // hyphen after the second.
  const TGUID g{0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
  EXPECT_EQ(Utf8(GUID2Str(g)), "{0123ABCD-4567-89EF-FEDC-BA9876543210}");
  EXPECT_TRUE(GuidToByteString(g).IsEqual(TByteString("{0123ABCD-4567-89EF-FEDC-BA9876543210}")));
  const TGUID a = CreateGUID();
  const TGUID b = CreateGUID();
  EXPECT_FALSE(IsEqualGUIDs(a, b));
  EXPECT_TRUE(IsEqualGUIDs(a, a));
  // 32 hex digits, four hyphens and two braces.
  EXPECT_EQ(GUID2Str(a).size(), 38u);
}

TEST(Rects, IntersectionAndUnion) {
  TRect r;
  // Right and bottom edges lie outside a rectangle, so two that merely touch at x = 10 do not
  // intersect. The result is still written, as the empty rectangle.
  EXPECT_FALSE(IntersectRect(r, Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)));
  EXPECT_EQ(r, EMPTYRECT);
  EXPECT_TRUE(IntersectRect(r, Rect(0, 0, 10, 10), Rect(5, -5, 20, 5)));
  EXPECT_EQ(r, Rect(5, 0, 10, 5));
  EXPECT_FALSE(IsIntersectRect(Rect(0, 0, 1, 1), Rect(1, 1, 2, 2)));

  // An empty operand adds nothing, so the union is exactly the other rectangle.
  EXPECT_TRUE(UnionRect(r, EMPTYRECT, Rect(1, 2, 3, 4)));
  EXPECT_EQ(r, Rect(1, 2, 3, 4));
  EXPECT_TRUE(UnionRect(r, Rect(0, 0, 1, 1), Rect(5, 5, 6, 7)));
  EXPECT_EQ(r, Rect(0, 0, 6, 7));
  EXPECT_FALSE(UnionRect(r, NULLRECT, EMPTYRECT));
  EXPECT_EQ(r, EMPTYRECT);
}

TEST(Rects, PointsAndShapes) {
  EXPECT_FALSE(PtInRect(Rect(0, 0, 10, 10), Point(10, 5)));
  EXPECT_TRUE(PtInRect(Rect(0, 0, 10, 10), 0, 9));
  EXPECT_TRUE(RectInRect(Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)));
  EXPECT_FALSE(RectInRect(Rect(0, 0, 10, 10), Rect(0, 0, 11, 10)));
  // A right edge left of the left edge also makes a rectangle empty, whatever its coordinates.
  EXPECT_TRUE(IsEqualRects(Rect(5, 5, 1, 1), NULLRECT));  // both empty
  EXPECT_FALSE(IsEqualRects(Rect(0, 0, 1, 1), Rect(0, 0, 1, 2)));
  // The centre is rounded down: the x edges add up to -1, whose half, -0.5, becomes -1, and y 1.5
  // becomes 1. The width of this rectangle does not fit in 32 bits.
  EXPECT_EQ(CenterPoint(Rect(-2147483647 - 1, 0, 2147483647, 3)), Point(-1, 1));
  // The last two arguments are width and height, so the right edge is 1 + 3 and the bottom 2 + 4.
  EXPECT_EQ(Bounds(1, 2, 3, 4), Rect(1, 2, 4, 6));
  TRect r = Rect(1, 1, 2, 2);
  // Each amount applies on both sides, so the width grows by 2 and the height by 4.
  InflateRect(r, 1, 2);
  EXPECT_EQ(r, Rect(0, -1, 3, 4));
  OffsetRect(r, 10, 20);
  EXPECT_EQ(r, Rect(10, 19, 13, 24));
  EXPECT_EQ(RectSize(r), Size(3, 5));
  EXPECT_EQ(MinSize(Size(1, 9), Size(5, 2)), Size(1, 2));
}

TEST(BytePacking, LittleAndBigEndian) {
  // Read as one big-endian number, the first four bytes are the high half: 1 * 2^32 + 2 =
  // 4294967298.
  const uint8_t be[] = {0, 0, 0, 1, 0, 0, 0, 2};
  EXPECT_EQ(BytesToInt64BE(be, 0), 4294967298LL);
  EXPECT_EQ(BytesToCardinalBE(be, 4), 2u);
  uint8_t buf[16] = {};
  CardinalToBytes(0x11223344u, buf, 1);
  EXPECT_EQ(buf[1], 0x44);
  EXPECT_EQ(buf[4], 0x11);
  EXPECT_EQ(BytesToCardinal(buf, 1), 0x11223344u);
  // Offsets need no alignment: the eight bytes go to indexes 3 to 10.
  DoubleToBytes(-2.5, buf, 3);
  EXPECT_EQ(BytesToDouble(buf, 3), -2.5);
  SingleToBytes(1.25f, buf, 0);
  EXPECT_EQ(BytesToSingle(buf, 0), 1.25f);
  Int64ToBytes(-2, buf, 8);
  EXPECT_EQ(BytesToInt64(buf, 8), -2);
}

TEST(Ranges, Operations) {
  TRange r = MakeRange(5, 3);
  EXPECT_EQ(Utf8(r.ToString()), "5:7");
  EXPECT_EQ(Utf8(MakeRange(5, 0).ToString()), "Empty");
  // Intersect narrows r itself and returns the new count: 5 to 7 cut with 6 to 15 leaves 6 and 7.
  EXPECT_EQ(r.Intersect(MakeRange(6, 10)), 2);
  EXPECT_EQ(r.First, 6);
  EXPECT_EQ(r.Count, 2);
  // Ranges that do not meet may give zero or a negative number, so callers should test for a
  // result above zero.
  EXPECT_LE(MakeRange(0, 2).Intersect(MakeRange(5, 2)), 0);

  // Empty ranges are equal whatever their First, and a negative count is as empty as zero.
  EXPECT_TRUE(MakeRange(3, 0).IsEqual(MakeRange(9, -1)));
  EXPECT_FALSE(MakeRange(3, 0).IsEqual(MakeRange(9, 1)));
  TRange a = MakeRange(1, 1);
  // Assign tells whether the range changed, so an equal value gives false.
  EXPECT_FALSE(a.Assign(MakeRange(1, 1)));
  EXPECT_TRUE(a.Assign(MakeRange(1, 2)));

  TRange p{};
  // After Clear the first point sets both ends, giving 10:10 and not a range stretched from 0.
  // Later points only widen it, so 11 leaves 7:12 as it is.
  p.Clear();
  p.AddPoint(10);
  EXPECT_EQ(Utf8(p.ToString()), "10:10");
  p.AddPoint(7);
  p.AddPoint(12);
  p.AddPoint(11);
  EXPECT_EQ(Utf8(p.ToString()), "7:12");
  EXPECT_TRUE(p.IsInRange(12));
  EXPECT_FALSE(p.IsInRange(13));
  EXPECT_FALSE(MakeRange(2147483647, 5).IsInRange(-2147483647 - 1));  // the sum is taken in 64 bits
}

TEST(Methods, EqualWhenCodeAndObjectAgree) {
  // Two objects and two methods let the object and the code of a bound method differ separately;
  // either difference must make the comparison fail.
  struct TTarget {
    int Hits = 0;
    void Hit() { ++Hits; }
    void Other() {}
  } t1, t2;
  auto m1 = TProcedure::Of<&TTarget::Hit>(&t1);
  // Built separately from m1, so equality has to come from the contents and not from being the
  // same variable.
  auto m2 = TProcedure::Of<&TTarget::Hit>(&t1);
  m1();
  EXPECT_EQ(t1.Hits, 1);
  EXPECT_TRUE(IsEqualObjectProc(m1, m2));
  EXPECT_FALSE(IsEqualObjectProc(m1, TProcedure::Of<&TTarget::Hit>(&t2)));
  EXPECT_FALSE(IsEqualObjectProc(m1, TProcedure::Of<&TTarget::Other>(&t1)));
}

TEST(Unit, StateAndCodePage) {
  EXPECT_EQ(ZIZEVOD_STATE, 1);
  // 65001 is the Windows code page number of UTF-8.
  EXPECT_EQ(DefaultSystemCodePage, 65001);
  EXPECT_NE(GetSystemCodePage(), 0);
  EXPECT_GT(FillLowMem(64), 0);
}

}  // namespace
}  // namespace orv
