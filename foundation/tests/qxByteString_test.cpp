#include "foundation/qxByteString.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/tests/ByteTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Text;

using BS = TByteString;

TEST(ByteString, IntegersFollowTheStrictDecimalForm) {
  struct TCase {
    std::string_view Text;
    int32_t Expected;     // -99 is the default
    bool Only32 = false;  // read by the 64-bit parser
  };
  const std::vector<TCase> cases = {
      {" 42", 42},
      {"+7", 7},
      {"\b-3", -3},
      {"0042", 42},
      {"-0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"000000000002147483647", 2147483647},
      {"2147483648", -99, true},
      {"-2147483649", -99, true},
      {"21474836470", -99, true},
      {"42 ", -99},
      {"4 2", -99},
      {"- 5", -99},
      {"-", -99},
      {"+-1", -99},
      {"", -99},
      {"   ", -99},
      {"\t1", -99},
      {"1.0", -99},
      {"0x10", -99},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text));
    EXPECT_EQ(BS(c.Text).ToIntDef(-99), c.Expected);
    if (!c.Only32) {
      EXPECT_EQ(BS(c.Text).ToInt64Def(-99), c.Expected);
    }
  }
  EXPECT_EQ(BS("x12y").ToIntDef(-1, 1, 2), 12);
  EXPECT_EQ(BS("12").ToIntDef(-1, -5, 1), 1);  // Start below 0 counts as 0
  EXPECT_EQ(BS("12").ToIntDef(-1, 2, 1), -1);  // empty range
  EXPECT_EQ(BS("x").ToInt(), 0);
  EXPECT_EQ(BS("9").ToInt(), 9);
}

TEST(ByteString, Int64ReadsItsWholeRangeButTheMostNegative) {
  EXPECT_EQ(BS("9223372036854775807").ToInt64Def(-1), INT64_MAX);
  EXPECT_EQ(BS("-9223372036854775807").ToInt64Def(-1), -INT64_MAX);
  EXPECT_EQ(BS("-9223372036854775808").ToInt64Def(-1), -1);
  EXPECT_EQ(BS("9223372036854775808").ToInt64Def(-1), -1);
  EXPECT_EQ(BS("99999999999999999999").ToInt64Def(-1), -1);
  EXPECT_EQ(BS(" +4294967296").ToInt64(), 4294967296);
}

TEST(ByteString, FloatsAreReadWithoutTheLocale) {
  struct TCase {
    std::string_view Text;
    double Expected;  // 99 is the default
  };
  const std::vector<TCase> cases = {
      {"3.25", 3.25},
      {"-2.5E-1", -0.25},
      {"1.5E+3", 1500},
      {"1.5e3", 1500},
      {"1.", 1},
      {".5", 0.5},
      {".", 0},
      {"e5", 0},
      {" 0.1", 0.1},
      {"123.456", 123.456},
      {"1e-5", 1e-5},
      {"1.7976931348623157e308", DBL_MAX},
      {"1e-400", 0},
      {"0e99999", 0},  // stays zero instead of 0 x infinity
      {"1e 5", 1e5},   // the exponent reads by the integer rules
      {"1e", 99},
      {"1E+", 99},
      {"1x", 99},
      {"1.2.3", 99},
      {"1,5", 99},
      {"-", 99},
      {"", 99},
      {"\t1", 99},
      {"1e2147483647", 99},
      {"1e2.0", 99},
      {"nan", 99},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text));
    EXPECT_EQ(BS(c.Text).ToFloatDef(99), c.Expected);
  }
  const double negZero = BS("-.").ToFloatDef(99);
  EXPECT_EQ(negZero, 0);
  EXPECT_TRUE(std::signbit(negZero));
  EXPECT_TRUE(std::signbit(BS("-0").ToFloat()));
  EXPECT_EQ(BS("1e400").ToFloat(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(BS("[2.5]").ToFloatDef(99, 1, 3), 2.5);
}

TEST(ByteString, FloatsWithVeryLongMantissasStayFinite) {
  const std::string big = "1" + std::string(5000, '0');
  EXPECT_DOUBLE_EQ(BS(big + "e-5000").ToFloat(), 1.0);
  EXPECT_EQ(BS(big).ToFloat(), std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(BS("0." + std::string(5000, '0') + "25e5001").ToFloat(), 2.5);
}

TEST(ByteString, BooleansAndHexadecimals) {
  struct TBoolCase {
    std::string_view Text;
    int32_t Start;
    bool Plain, WithTrueDefault;
  };
  const std::vector<TBoolCase> bools = {
      {"1", 0, true, true}, {"0", 0, false, false},  {"true", 0, false, true}, {"01", 0, false, true},
      {"", 0, false, true}, {"yes", 0, false, true}, {"x1", 1, true, true},    {"1", -1, false, true},
  };
  for (const TBoolCase& c : bools) {
    SCOPED_TRACE(std::string(c.Text));
    EXPECT_EQ(BS(c.Text).ToBool(c.Start), c.Plain);
    EXPECT_EQ(BS(c.Text).ToBoolDef(true, c.Start), c.WithTrueDefault);
  }
  EXPECT_FALSE(BS("yes").ToBoolDef(false));
  EXPECT_FALSE(BS("0").ToBoolDef(true));

  struct THexCase {
    std::string_view Text;
    int32_t Expected;  // -7 is the default
  };
  const std::vector<THexCase> hex = {
      {"ff", 255},
      {"FF", 255},
      {"7fffffff", 0x7FFFFFFF},
      {"FFFFFFFF", -1},
      {"100000000", 0},
      {"FG", -7},
      {"", 0},
      {" 1", -7},
      {"-1", -7},
      {"0x1", -7},
      {"DeadBeef", int32_t(0xDEADBEEF)},
  };
  for (const THexCase& c : hex) {
    SCOPED_TRACE(std::string(c.Text));
    EXPECT_EQ(BS(c.Text).HexToIntDef(-7), c.Expected);
  }
  EXPECT_EQ(BS("zz1Az").HexToInt(2, 2), 0x1A);
}

TEST(ByteString, CopiesShareTheWholeArrayUnlessForced) {
  const BS s("hello");
  const BS whole = s.Copy(0, 100);
  EXPECT_TRUE(IsEqualByteStringBytes(whole, s));
  const BS forced = s.Copy(-2, 5, true);
  EXPECT_FALSE(IsEqualByteStringBytes(forced, s));
  EXPECT_TRUE(forced.IsEqual(s));
  EXPECT_EQ(Text(s.Copy(1, 3)), "ell");
  EXPECT_TRUE(s.Copy(5, 1).IsEmpty());
  EXPECT_TRUE(s.Copy(2, 0).IsEmpty());
  EXPECT_TRUE(IsEqualByteStringBytes(BS(), EmptyStr));
  EXPECT_FALSE(IsEqualByteStringBytes(BS("a"), BS("a")));
  EXPECT_TRUE(BS("").IsEmpty());
}

TEST(ByteString, ByteArraysAreHandedOverNotCopied) {
  TBytes bytes = test::B({1, 2, 3});
  const uint8_t* buffer = bytes.data();
  const BS s = ByteString(std::move(bytes));
  EXPECT_EQ(GetBytes(s).data(), buffer);
  EXPECT_EQ(GetBytes(s).data(), s.Data.data());
  EXPECT_TRUE(GetBytes(EmptyStr).empty());
  EXPECT_TRUE(ByteString(TBytes()).IsEmpty());
}

// The bytes live in the block that counts their holders: every length must come back whole, on
// both sides of the size where blocks stop coming from the thread's kept pieces, and each block
// must go back the way it came (the address sanitizer checks the frees).
TEST(ByteString, NewStringsHoldTheirBytesAtEveryLength) {
  for (const int32_t len : {1, 2, 15, 16, 17, 200, 223, 224, 225, 240, 241, 1000, 70000}) {
    SCOPED_TRACE(len);
    std::string text(size_t(len), ' ');
    for (int32_t i = 0; i < len; ++i) text[size_t(i)] = char('a' + (i * 7 + len) % 26);
    const BS s(text);
    EXPECT_EQ(s.GetLen(), len);
    EXPECT_EQ(Text(s), text);
    const BS part = ByteStringCopy(s.Bytes(), 1, len);
    EXPECT_EQ(Text(part), text.substr(1));
    const BS doubled = ByteStringConcat(s, part);
    EXPECT_EQ(Text(doubled), text + text.substr(1));
    EXPECT_EQ(Text(StringToByteString(s.ToString())), text);
    EXPECT_EQ(Text(Data2ByteString(text.data(), len)), text);
  }
}

// Copies add a holder and share the block, moves hand it on, and the count falls back as holders
// go; the last one frees the block (a leak or a read after the free fails the address sanitizer).
TEST(ByteString, HoldersAreCountedAndTheLastFreesTheBlock) {
  BS s("shared");
  EXPECT_EQ(s.Data.HolderCount(), 1);
  EXPECT_EQ(EmptyStr.Data.HolderCount(), 0);
  {
    const BS copy = s;
    BS assigned;
    assigned = copy;
    EXPECT_EQ(s.Data.HolderCount(), 3);
    EXPECT_TRUE(IsEqualByteStringBytes(copy, s));
    EXPECT_TRUE(IsEqualByteStringBytes(assigned, s));
    EXPECT_EQ(assigned.Bytes().data(), s.Bytes().data());
    BS moved = std::move(assigned);
    EXPECT_EQ(s.Data.HolderCount(), 3);
    EXPECT_TRUE(assigned.IsEmpty());  // NOLINT: a moved-from string is empty
    EXPECT_TRUE(IsEqualByteStringBytes(moved, s));
  }
  EXPECT_EQ(s.Data.HolderCount(), 1);
  // Assigning a string to itself keeps it.
  const BS& self = s;
  s = self;
  EXPECT_EQ(Text(s), "shared");
  EXPECT_EQ(s.Data.HolderCount(), 1);
  // The only holder takes another block: the old one is freed, the new one read.
  const uint8_t* before = s.Bytes().data();
  s = BS("other bytes");
  EXPECT_NE(s.Bytes().data(), before);
  EXPECT_EQ(Text(s), "other bytes");
  // A copy outlives the string it came from.
  BS outliving;
  {
    const BS first = IntToByteString(-12345);
    outliving = first;
  }
  EXPECT_EQ(outliving.Data.HolderCount(), 1);
  EXPECT_EQ(Text(outliving), "-12345");
}

// A large buffer handed over stays where it is, and reads like any other string.
TEST(ByteString, HandedOverBuffersAreReadInPlace) {
  TBytes bytes(size_t(3) << 20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31 + (i >> 12));
  const TBytes expected = bytes;
  const uint8_t* buffer = bytes.data();
  BS s = ByteString(std::move(bytes));
  EXPECT_EQ(s.Bytes().data(), buffer);
  EXPECT_EQ(size_t(s.GetLen()), expected.size());
  EXPECT_TRUE(s.IsEqualBytes(expected));
  EXPECT_EQ(s.GetChar(s.GetLen() - 1), expected.back());
  const BS tail = s.Copy(s.GetLen() - 5, 5);
  EXPECT_TRUE(tail.IsEqualBytes(expected, int32_t(expected.size()) - 5, 5));
  EXPECT_TRUE(IsEqualByteStringBytes(s.Copy(0, s.GetLen()), s));
  BS copy = s;
  s = BS();
  EXPECT_EQ(copy.Bytes().data(), buffer);  // the copy keeps the buffer alive
  EXPECT_TRUE(copy.IsEqualBytes(expected));

  TByteStringBuilder b;
  b.SetCapacity(1 << 20);
  const uint8_t* built = b.Data.data();
  b.InsertBytes(-1, std::span<const uint8_t>(expected.data(), size_t(1) << 20));
  const BS closed = b.Close();
  EXPECT_EQ(closed.Bytes().data(), built);
  EXPECT_TRUE(closed.IsEqualBytes(expected, 0, 1 << 20));
}

// A reader fills the buffer of its last piece again only when no string holds that piece any more.
TEST(ByteString, HandedOverBufferComesBackOnlyFromItsSoleHolder) {
  TBytes buffer(100, 'w');
  const uint8_t* memory = buffer.data();
  TSharedBytes window = TSharedBytes::Adopt(std::move(buffer));
  TBytes back;
  {
    BS part;
    part.Data = window;
    EXPECT_FALSE(window.TakeBuffer(back));  // a string still reads it
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(Text(part), std::string(100, 'w'));
  }
  ASSERT_TRUE(window.TakeBuffer(back));
  EXPECT_FALSE(window);
  EXPECT_EQ(back.data(), memory);
  EXPECT_EQ(back.size(), 100u);
  // Bytes kept in the block itself are no buffer to give back.
  TSharedBytes inside = TSharedBytes::Copy(memory, 10);
  TBytes none;
  EXPECT_FALSE(inside.TakeBuffer(none));
  EXPECT_EQ(inside.size(), 10u);
  EXPECT_FALSE(TSharedBytes().TakeBuffer(none));
}

// One string copied and dropped on many threads at once: the count stays exact (the string is
// whole and singly held at the end), and strings made on one thread and dropped last on another
// are freed once. The thread sanitizer build checks the ordering of the last release.
TEST(ByteString, ThreadsShareStringsWithoutLosingCount) {
  constexpr int32_t kThreads = 8;
  constexpr int32_t kRounds = 20000;
  const BS shared("one string for every thread");
  const BS bigShared = ByteString(TBytes(1000, 'z'));
  std::vector<BS> handed(static_cast<size_t>(kThreads));
  for (int32_t t = 0; t < kThreads; ++t) handed[size_t(t)] = IntToByteString(t * 1000);
  std::atomic<int32_t> wrong{0};
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<BS> held;
      for (int32_t i = 0; i < kRounds; ++i) {
        held.push_back(i % 2 ? shared : bigShared);
        if (held.size() > 16) held.erase(held.begin(), held.begin() + 8);
        BS mine = IntToByteString(i);
        if (mine.ToInt() != i) ++wrong;
      }
      if (Text(shared) != "one string for every thread") ++wrong;
      // Made on the main thread, its last holder goes here.
      BS taken = std::move(handed[size_t(t)]);
      if (taken.ToInt() != t * 1000) ++wrong;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(shared.Data.HolderCount(), 1);
  EXPECT_EQ(bigShared.Data.HolderCount(), 1);
  for (const BS& h : handed) EXPECT_TRUE(h.IsEmpty());
}

TEST(ByteString, EqualityAndMoving) {
  const BS s("abc");
  EXPECT_TRUE(s.IsEqual(BS("xabcx"), 1, 3));
  EXPECT_FALSE(s.IsEqual(BS("xabcx"), 1, 2));
  EXPECT_TRUE(s.IsEqual(s));
  EXPECT_FALSE(s.IsEqual(s, 1));  // one array: equal only as a whole
  EXPECT_FALSE(s.IsEqual(s, 0, 2));
  EXPECT_TRUE(s.IsEqualBytes(test::B({'a', 'b', 'c', 'd'}), -1, 3));
  EXPECT_TRUE(EmptyStr.IsEqual(s, 3));
  EXPECT_TRUE(EmptyStr.IsEqual(EmptyStr, 0, -1));

  TBytes dest(4, '.');
  EXPECT_EQ(BS("wxyz").Move(1, 10, dest, 2), 2);  // stops at the end of the destination
  EXPECT_EQ(test::Text(dest), "..xy");
  EXPECT_EQ(BS("ab").Move(0, 2, dest, -3), 2);
  EXPECT_EQ(test::Text(dest), "abxy");
  EXPECT_EQ(BS("ab").Move(0, 2, dest, 4), 0);
  EXPECT_EQ(BS("ab").Move(2, 2, dest, 0), 0);
}

TEST(ByteString, ReadingBytesAndScanning) {
  const BS s("key = value");
  EXPECT_EQ(s.GetLen(), 11);
  EXPECT_EQ(s.GetSubLen(4, 100), 7);
  EXPECT_EQ(s.GetSubLen(-3, 2), 2);
  EXPECT_EQ(s.GetSubLen(20, 2), 0);
  EXPECT_EQ(s.GetChar(4), '=');
  EXPECT_EQ(s.GetChar(11), 0);
  const TCodeSet blanks{' ', '\t'};
  const TCodeSet stop{'=', ';'};
  EXPECT_EQ(s.ScanTo(0, stop), 4);
  EXPECT_EQ(s.ScanWhile(3, blanks), 4);
  EXPECT_EQ(s.ScanWhile(5, blanks), 6);
  EXPECT_EQ(s.ScanTo(5, stop), 11);
  EXPECT_EQ(s.ScanTo(40, stop), 11);
  EXPECT_EQ(EmptyStr.ScanWhile(0, blanks), 0);
  TCodeSet digits;
  digits.IncludeRange('0', '9');
  EXPECT_EQ(BS("123ab").ScanWhile(0, digits), 3);
  EXPECT_EQ(BS("\xC3\xA4x").ToString(), u"\x00E4x");
  EXPECT_EQ(BS("\xC3\xA4x").ToString(2, 1), u"x");
}

TEST(ByteString, MethodComparisonsAndHashesTakeTheirRanges) {
  const BS grin4(std::string_view("\xF0\x9F\x98\x80", 4));
  const BS grinSys(std::string_view("\xED\xA0\xBD\xED\xB8\x80", 6));
  const std::u16string grinW = u"\xD83D\xDE00";
  EXPECT_EQ(grin4.Compare(grinSys), 0);
  EXPECT_EQ(grin4.CompareString(grinW), 0);
  EXPECT_EQ(grinSys.CompareStringFoldCase(grinW), 0);
  EXPECT_EQ(grin4.GetUTF8Hash(), grinSys.GetUTF8Hash());
  EXPECT_EQ(grin4.GetUTF8Hash(), GetStringHash(grinW, 1, 2));

  EXPECT_EQ(BS("a").Compare(BS("ab")), -1);
  EXPECT_EQ(BS("b").Compare(BS("a")), 1);
  EXPECT_EQ(BS("bc").Compare(BS("abcd"), 1, 2), 0);
  EXPECT_EQ(BS("STRASSE").CompareFoldCase(BS("strasse")), 0);
  EXPECT_EQ(BS("\xC3\x84").CompareStringFoldCase(u"\x00E4"), 0);
  EXPECT_EQ(BS("Ab").CompareBytesFoldCase(test::B({'x', 'a', 'B'}), 1, 2), 0);
  EXPECT_EQ(BS("ab").CompareBytes(test::B({'a', 'b', 'c'}), 0, 2), 0);
  EXPECT_EQ(BS("[name]").CompareSubString(1, 4, u"name"), 0);
  EXPECT_EQ(BS("[name]").CompareSubStringFoldCase(1, 4, u"xNAMEx", 2, 4), 0);
  EXPECT_EQ(BS("[name]").CompareSubString(-1, 1, u"["), 0);
  EXPECT_EQ(BS("abc").CompareSubString(1, -1, u""), 0);  // a negative count is an empty range

  const BS key("[Main]");
  EXPECT_EQ(key.GetUTF8HashFoldCase(1, 4), BS("main").GetUTF8Hash());
  EXPECT_EQ(key.GetUTF8Hash(-1, 1), BS("[").GetUTF8Hash());
  EXPECT_EQ(key.GetUTF8Hash(2, -1), 0u);
  EXPECT_EQ(BS("item").GetUTF8HashFoldCase(0, INT32_MAX), BS("ITEM").GetUTF8HashFoldCase(0, 4));
}

TEST(ByteString, MakingByteStrings) {
  EXPECT_EQ(Text(IntToByteString(0)), "0");
  EXPECT_EQ(Text(IntToByteString(-2147483647 - 1)), "-2147483648");
  EXPECT_EQ(Text(Int64ToByteString(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(Text(StringToByteString(u"a\x00E4\xD83D\xDE00")), "a\xC3\xA4\xED\xA0\xBD\xED\xB8\x80");
  EXPECT_EQ(Text(StringToByteString(u"abcd", 2, 2)), "bc");
  EXPECT_TRUE(StringToByteString(u"abcd", 5, 2).IsEmpty());
  EXPECT_EQ(Text(ByteStringCopy(test::B({1, 2, 3}), 1, 9)), "\x02\x03");
  EXPECT_TRUE(ByteStringCopy(test::B({1, 2, 3}), 3, 9).IsEmpty());
  EXPECT_EQ(Text(Data2ByteString("xyz", 2)), "xy");
  EXPECT_EQ(Text(ByteStringConcat(BS("ab"), BS("cd"))), "abcd");
  const TByteString parts[] = {BS(), BS("x"), BS(), BS("yz")};
  EXPECT_EQ(Text(ByteStringConcatEx(parts)), "xyz");
  EXPECT_TRUE(IsEqualByteStringBytes(ByteStringConcat(BS(), BS()), EmptyStr));
  const TGUID g{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EXPECT_EQ(Text(GuidToByteString(g)), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
}

TEST(ByteString, FloatTextIsFixedPointWithTrailingZerosDropped) {
  struct TCase {
    double X;
    int32_t Decimals;
    std::string Text;
  };
  const std::vector<TCase> cases = {
      {1.5, 16, "1.5"},
      {2.0, 16, "2"},
      {100, 0, "100"},
      {-0.0001, 2, "-0"},
      {0.126, 2, "0.13"},
      {-1.25, 6, "-1.25"},
      {1e20, 2, "100000000000000000000"},
      {0.1, 16, "0.1"},
      {1e-7, 6, "0"},
      {1.0 / 3, 6, "0.333333"},
      {0.1, -1, "0.1"},
      {1e300, -1, "1e+300"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Text(FloatToByteString(c.X, c.Decimals)), c.Text);
  }
  const std::string maxText = Text(FloatToByteString(DBL_MAX, 16));  // a whole number: no point is left
  EXPECT_EQ(maxText.size(), 309u);
  EXPECT_EQ(maxText.substr(0, 17), "17976931348623157");
  // Decimals beyond what fits the stack buffer.
  const std::string longText = Text(FloatToByteString(DBL_MIN, 400));
  EXPECT_EQ(longText.substr(0, 4), "0.00");
  EXPECT_DOUBLE_EQ(BS(longText).ToFloat(), DBL_MIN);
}

TEST(ByteString, ListsOfNumbers) {
  const int32_t ints[] = {1, -2, 30};
  EXPECT_EQ(Text(IntListToByteString(ints, 0, 3, ',')), "1,-2,30");
  EXPECT_EQ(Text(IntListToByteString(ints, 1, 5, ',')), "-2,30");
  EXPECT_EQ(Text(IntListToByteString(ints, -1, 1, ',')), "1");
  EXPECT_TRUE(IntListToByteString(ints, 3, 1, ',').IsEmpty());
  const double floats[] = {0.5, 2, -1.26};
  EXPECT_EQ(Text(FloatListToByteString(floats, 6, 0, 3, ' ')), "0.5 2 -1.26");
  EXPECT_EQ(Text(FloatListToByteString(floats, 1, 2, 1, ';')), "-1.3");
}

TEST(ByteString, BuilderGrowsByDoublingAndHandsItsBufferOver) {
  TByteStringBuilder b;
  EXPECT_EQ(b.GetLen(), 0);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(b.AddByte(uint8_t('a' + i)), i);
  EXPECT_EQ(b.Data.size(), 32u);
  EXPECT_EQ(b.GetLen(), 17);
  const uint8_t* buffer = b.Data.data();
  const TByteString s = b.Close();
  EXPECT_EQ(s.GetLen(), 17);
  EXPECT_EQ(GetBytes(s).data(), buffer);
  EXPECT_EQ(Text(s), "abcdefghijklmnopq");
  EXPECT_TRUE(b.Data.empty());
  EXPECT_EQ(b.GetLen(), 0);
  EXPECT_TRUE(b.Close().IsEmpty());

  // The first request takes at least 16 bytes, or exactly what it asks for when more.
  b.InsertBytes(0, TBytes(20, 'x'));
  EXPECT_EQ(b.Data.size(), 20u);
  b.InsertBytes(0, TBytes(30, 'y'));  // 50 bytes: 20 doubles twice
  EXPECT_EQ(b.Data.size(), 80u);
  EXPECT_EQ(b.GetLen(), 50);
}

TEST(ByteString, BuilderInsertsAtPositionsAndDeletes) {
  TByteStringBuilder b;
  EXPECT_EQ(b.Insert(-1, BS("held")), 0);
  EXPECT_EQ(b.Insert(2, BS("xxLLxx"), 2, 2), 2);
  EXPECT_EQ(b.InsertString(99, u"\x00E4!", 2), 6);  // beyond Len: the end
  EXPECT_EQ(b.ToString(), u"heLLld!");
  EXPECT_EQ(b.InsertInt(0, -12), 0);
  EXPECT_EQ(b.InsertInt64(-5, INT64_MIN), 10);
  EXPECT_EQ(Text(b.ToByteString()), "-12heLLld!-9223372036854775808");
  EXPECT_EQ(b.Delete(3, 5), 5);
  EXPECT_EQ(b.Delete(b.GetLen() - 2, 10), 2);
  EXPECT_EQ(b.Delete(-1, 1), 0);
  EXPECT_EQ(b.Delete(b.GetLen(), 1), 0);
  EXPECT_EQ(b.Delete(0, 0), 0);
  EXPECT_EQ(Text(b.ToByteString()), "-12d!-92233720368547758");
  EXPECT_EQ(Text(b.ToByteString(3, 2)), "d!");
  EXPECT_EQ(b.ToString(-1, 3), u"-12");
  EXPECT_TRUE(b.ToByteString(99, 1).IsEmpty());

  b.Clear();
  EXPECT_EQ(b.InsertHex(0, 0xBEEF, 4), 0);
  EXPECT_EQ(b.InsertHex(-1, 0xABCDEF12, 2), 4);
  EXPECT_EQ(b.InsertHex(-1, 0x5, 10), 6);
  EXPECT_EQ(b.InsertHex(-1, 0xFF, 0), 16);
  EXPECT_EQ(b.InsertDataInt16LE(0, 0x12345678), 0);
  EXPECT_EQ(b.InsertDataInt32LE(2, -2), 2);
  EXPECT_EQ(Text(b.Close()), std::string("\x78\x56\xFE\xFF\xFF\xFF", 6) + "BEEF120000000005");

  const TGUID g{0xA, 0xB, 0xC, {0, 1, 2, 3, 4, 5, 6, 7}};
  EXPECT_EQ(b.InsertGuid(0, g), 0);
  EXPECT_EQ(b.InsertFloat(0, -0.0001, 2), 0);
  EXPECT_EQ(Text(b.Close()), "-0{0000000A-000B-000C-0001-020304050607}");
}

TEST(ByteString, BuilderGapsAndCapacity) {
  TByteStringBuilder b;
  EXPECT_EQ(b.Allocate(5, 0), 0);
  EXPECT_TRUE(b.Data.empty());
  EXPECT_EQ(b.Allocate(0, 3, '-'), 0);
  EXPECT_EQ(b.Allocate(1, 2, '+'), 1);
  EXPECT_EQ(b.Allocate(1, 0, '*'), 1);
  EXPECT_EQ(Text(b.ToByteString()), "-++--");
  const int32_t gap = b.Allocate(2, 2);  // bytes left as they were
  EXPECT_EQ(gap, 2);
  EXPECT_EQ(b.GetLen(), 7);
  EXPECT_EQ(Text(b.ToByteString(0, 2)), "-+");
  EXPECT_EQ(Text(b.ToByteString(4, 3)), "+--");

  b.SetCapacity(16);
  EXPECT_EQ(b.GetLen(), 0);
  EXPECT_EQ(b.Data, TBytes(16, 0));
  b.InsertBytes(0, test::B({7, 7, 7}));
  b.SetCapacity(16);
  EXPECT_EQ(b.Data, TBytes(16, 0));
  b.SetCapacity(0);
  EXPECT_TRUE(b.Data.empty());
  // Without a buffer the builder is empty whatever its length says.
  b.Len = 5;
  EXPECT_EQ(b.GetLen(), 0);
  EXPECT_TRUE(b.Close().IsEmpty());
}

// Equal runs of every length up to past the word-wise ones, and runs that differ in one byte
// anywhere; the bytes around the runs are never looked at.
TEST(ByteString, SameBytesComparesEveryByteOfTheRun) {
  for (size_t len = 0; len <= 40; ++len) {
    // Different bytes stand before and after each run.
    std::vector<uint8_t> a(len + 2, 'a'), b(len + 2, 'b');
    for (size_t i = 1; i <= len; ++i) a[i] = b[i] = uint8_t('0' + i % 37);
    EXPECT_TRUE(SameBytes(a.data() + 1, b.data() + 1, len)) << len;
    for (size_t at = 1; at <= len; ++at) {
      std::vector<uint8_t> c = b;
      c[at] ^= 0x80;
      EXPECT_FALSE(SameBytes(a.data() + 1, c.data() + 1, len)) << len << " " << at;
    }
  }
}

// Readers share equal short pieces of their text; every piece still holds exactly its own bytes.
TEST(ByteStringShare, EqualPiecesShareTheirBytes) {
  const BS text("opacity=1;opacity=1;Opacity=1;" + std::string(41, 'x') + ";" + std::string(41, 'x'));
  TByteStringShare share(text.GetLen());
  const BS first = share.Get(text, 0, 7);
  const BS second = share.Get(text, 10, 7);
  EXPECT_EQ(Text(first), "opacity");
  EXPECT_EQ(first.Data, second.Data);  // one array for both
  EXPECT_EQ(Text(share.Get(text, 20, 7)), "Opacity");
  const BS longer = share.Get(text, 30, 41);
  EXPECT_EQ(Text(longer), std::string(41, 'x'));
  EXPECT_NE(longer.Data, share.Get(text, 72, 41).Data);  // long pieces are plain copies
  EXPECT_TRUE(share.Get(text, 3, 0).IsEmpty());
  EXPECT_TRUE(share.Get(text, 3, -2).IsEmpty());

  // Thousands of different pieces through a small table: each comes back as its own bytes.
  std::string many;
  for (int32_t i = 0; i < 5000; ++i) many += "k" + std::to_string(i) + ";";
  const BS manyText(many);
  TByteStringShare small(64);
  size_t pos = 0;
  for (int32_t round = 0; round < 2; ++round, pos = 0) {
    for (int32_t i = 0; i < 5000; ++i) {
      const std::string want = "k" + std::to_string(i);
      ASSERT_EQ(Text(small.Get(manyText, int32_t(pos), int32_t(want.size()))), want);
      pos += want.size() + 1;
    }
  }

  // Pieces of every shareable length that differ in one byte only, anywhere in them, and end where
  // the text ends: each keeps its own bytes, and one asked for twice in a row is shared.
  for (int32_t len = 1; len <= 40; ++len) {
    for (int32_t at = 0; at < len; ++at) {
      std::string a(size_t(len), 'q'), b = a;
      b[size_t(at)] = 'r';
      const BS pair(a + b);
      TByteStringShare share2(pair.GetLen());
      const BS first = share2.Get(pair, 0, len);
      const BS last = share2.Get(pair, len, len);
      ASSERT_EQ(Text(first), a) << len << " " << at;
      ASSERT_EQ(Text(last), b) << len << " " << at;
      const BS again = share2.Get(pair, 0, len);
      EXPECT_EQ(share2.Get(pair, 0, len).Data, again.Data);
    }
  }

  // A short piece is found again wherever its twin stands: at the start of the text, before its end
  // or at its very end, in texts shorter and longer than eight bytes.
  for (int32_t len = 1; len <= 8; ++len) {
    for (int32_t gap = 0; gap <= 10; ++gap) {
      const std::string piece = std::string("namevalue").substr(0, size_t(len));
      for (int32_t tail = 0; tail <= 9; tail += 9) {
        const BS twins(piece + std::string(size_t(gap), ',') + piece + std::string(size_t(tail), ';'));
        TByteStringShare share3(twins.GetLen());
        const BS first = share3.Get(twins, 0, len);
        const BS second = share3.Get(twins, len + gap, len);
        ASSERT_EQ(Text(second), piece);
        EXPECT_EQ(first.Data, second.Data) << len << " " << gap << " " << tail;
      }
    }
  }
}

}  // namespace
}  // namespace orv
