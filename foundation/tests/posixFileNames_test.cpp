/*
 * Checks the two-way conversion between file name bytes and UTF-16 text. PosixToString stops at a
 * zero byte or at the end of its range, whichever comes first, and StringToPosix appends a zero
 * byte. A byte that is not part of valid UTF-8 becomes one lone surrogate and turns back into the
 * same byte, so such names can still be opened after a round trip.
 */
#include "foundation/posix/posixFileNames.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxUTF8.h"

namespace orv {
namespace {

TBytes B(std::string_view s) {
  return TBytes(s.begin(), s.end());
}

TEST(FileNameEncoding, PosixToStringReadsUpToTheZeroByte) {
  const TBytes tmp = B("/tmp");  // no zero byte after it
  EXPECT_EQ(PosixToString(tmp, 0, 4), u"/tmp");
  EXPECT_EQ(PosixToString(tmp, 1, 2), u"tm");
  // The explicit length 5 keeps the zero byte and the text after it in the input.
  EXPECT_EQ(PosixToString(B(std::string("ab\0cd", 5)), 0, 5), u"ab");
  EXPECT_EQ(PosixToString(std::string_view("/tmp")), u"/tmp");
  EXPECT_EQ(PosixToString(std::string_view("")), u"");
  EXPECT_EQ(PosixToString(std::string("x\0", 2)), u"x");
  const char chars[] = {'/', 'h', 'o', 'm', 'e'};
  EXPECT_EQ(PosixToString(std::span<const char>(chars), 1, 4), u"home");
}

TEST(FileNameEncoding, StringToPosixEndsWithItsZeroByte) {
  EXPECT_EQ(StringToPosix(u""), std::string(1, '\0'));
  EXPECT_EQ(StringToPosix(u"/tmp"), std::string("/tmp\0", 5));
}

// Names are strict UTF-8: a character above U+FFFF is one 4-byte sequence.
TEST(FileNameEncoding, NamesAreStrictUTF8) {
  const std::u16string name = u"/tmp/\x00E9\xD83D\xDE00";
  // 5 bytes for /tmp/, 2 for U+00E9, 4 for the surrogate pair and the final zero make 12.
  const std::string bytes("/tmp/\xC3\xA9\xF0\x9F\x98\x80\0", 12);
  EXPECT_EQ(StringToPosix(name), bytes);
  EXPECT_EQ(PosixToString(bytes), name);
}

TEST(FileNameEncoding, BytesThatAreNotUTF8SurviveTheRoundTrip) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::u16string Text;
  };
  // Each bad byte b maps to 0xDC00 + b, so E9 gives U+DCE9, and a cut sequence of two bytes gives
  // two units.
  const std::vector<TCase> cases = {
      {"latin-1 byte", "caf\xE9", u"caf\xDCE9"},
      {"stray continuation", "a\x80z", u"a\xDC80z"},
      {"cut sequence", "a\xE2\x82", u"a\xDCE2\xDC82"},
      {"surrogate in 3-byte form", "\xED\xA0\xBD", u"\xDCED\xDCA0\xDCBD"},
      {"overlong", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"byte FF between characters", "\xC3\xA9\xFF\xC3\xA9", u"\x00E9\xDCFF\x00E9"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::u16string text = PosixToString(c.Bytes);
    EXPECT_EQ(text, c.Text);
    EXPECT_EQ(StringToPosix(text), c.Bytes + '\0');
  }
  // Other lone surrogates have no strict form; they keep the 3-byte form of their unit.
  EXPECT_EQ(StringToPosix(u"a\xD83D"), std::string("a\xED\xA0\xBD\0", 5));
}

}  // namespace
}  // namespace orv
