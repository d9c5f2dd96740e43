/*
 * Checks how text is taken from streams and files into UTF-8 bytes, and how the text object then
 * walks, compares and edits those bytes. The reading tests feed the same bytes through plain
 * memory streams, which can be used where they lie, and through a fake or derived stream, which
 * has to be read. Expected results come from tables of cases, from a full decode and encode, or
 * from a second read of the same bytes. The tests of the text object build on this by loading it
 * from byte strings, UTF-16 strings, streams and a file. No state is shared between tests; within
 * a test, buffers and text objects are often reused on purpose, so the order of the steps matters
 * there.
 */
#include "storage/qxText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxUTF8.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/vuZivuvoRadez.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Text;

// The position is set after the write, so the default of 0 makes a reader start at the first byte
// written. Another value starts it partway through the bytes, which the cases with a start offset
// depend on.
TRef<TMemoryStream> MemStream(std::string_view bytes, int64_t position = 0) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(ByteSpan(bytes));
  stream->SetPosition(position);
  return stream;
}

// A stream that claims a size it may not have: it delivers Content and then nothing, or raises on the
// first read.
class TFakeStream : public TStream {
 public:
  using TStream::Read;
  using TStream::Write;
  // The size is taken on its own and never compared with the content, so a test can claim 10 bytes
  // and deliver 4. Giving the content's own length makes an honest stream.
  TFakeStream(std::string content, int64_t size, bool raise)
      : FContent(std::move(content)), FSize(size), FRaise(raise) {}
  int64_t GetPosition() override { return FPosition; }
  void SetPosition(int64_t p) override { FPosition = p; }
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t s) override { FSize = s; }
  // With content "abcd" and a claimed size of 10, a first read of 10 bytes returns min(10, 4) = 4,
  // and the next returns 0 because nothing is left. A reader that trusts the size must take that 0
  // as an early end and not loop for the missing 6.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
    if (FRaise) throw EStreamReadError();
    const int64_t left = int64_t(FContent.size()) - FPosition;
    const int32_t n = int32_t(std::max<int64_t>(0, std::min<int64_t>(count, left)));
    std::copy_n(FContent.begin() + FPosition, n, buffer.begin() + offset);
    FPosition += n;
    return n;
  }
  int32_t Write(std::span<const uint8_t>, int32_t, int32_t) override { return 0; }

 private:
  std::string FContent;
  // Only a claim: changing it through SetSize neither cuts nor extends the content.
  int64_t FSize;
  bool FRaise;
  int64_t FPosition = 0;
};

// ---------------------------------------------------------------------------------------------
// ReadTextData

struct TReadCase {
  const char* Name;
  std::string Bytes;
  // Stream position before the read; bytes in front of it must play no part, not even a mark.
  int64_t Start;
  uint32_t CodePage;
  TReadTextResult Result;
  // Expected output bytes. Text that was UTF-16 is written here in UTF-8 form, with each half of a
  // surrogate pair as its own three bytes.
  std::string Want;
};

TEST(ReadTextData, EncodingsAndMarks) {
  // With code page 0, F0 9F 98 80 passes through UTF-16 as D83D DE00 and comes out as ED A0 BD ED
  // B8 80; with 65001 the four bytes stay. In the odd-byte case, 7 bytes less the 2 of the mark
  // leave 5, so two whole units give "AB" and the last byte is dropped. Strings holding zero bytes
  // need an explicit length, or they would end at the first zero. Some literals are split because
  // a hex escape would swallow a following letter such as c or A as another digit.
  const TReadCase cases[] = {
      {"empty", "", 0, 0, rtr_DefaultCodePage, ""},
      {"one byte", "a", 0, 0, rtr_DefaultCodePage, "a"},
      {"plain", "k=v\r\n", 0, 0, rtr_DefaultCodePage, "k=v\r\n"},
      {"utf-8 mark", "\xEF\xBB\xBFk=\xC3\xA9", 0, 0, rtr_UTF8Pref, "k=\xC3\xA9"},
      {"utf-8 mark only", "\xEF\xBB\xBF", 0, 0, rtr_UTF8Pref, ""},
      {"utf-8 mark keeps bad bytes", "\xEF\xBB\xBF\xFFq", 0, 0, rtr_UTF8Pref, "\xFFq"},
      {"utf-16 mark only", "\xFF\xFE", 0, 0, rtr_UTF16Pref, ""},
      {"utf-16, odd byte ignored",
       std::string("\xFF\xFE"
                   "A\0B\0C",
                   7),
       0, 0, rtr_UTF16Pref, "AB"},
      {"utf-16 non-ASCII", std::string("\xFF\xFE\xE9\0\x3D\xD8\x00\xDE", 8), 0, 0, rtr_UTF16Pref,
       "\xC3\xA9\xED\xA0\xBD\xED\xB8\x80"},
      {"big-endian mark is text", std::string("\xFE\xFF\0A", 4), 0, 0, rtr_DefaultCodePage, ""},
      {"big-endian mark with 65001", std::string("\xFE\xFF\0A", 4), 0, 65001, rtr_DefaultCodePage,
       std::string("\xFE\xFF\0A", 4)},
      {"65001 keeps bytes", "a\xF0\x9F\x98\x80\x80z", 0, 65001, rtr_DefaultCodePage,
       "a\xF0\x9F\x98\x80\x80z"},
      {"4-byte sequence", "a\xF0\x9F\x98\x80z", 0, 0, rtr_DefaultCodePage, "a\xED\xA0\xBD\xED\xB8\x80z"},
      {"ends at a bad lead",
       "ab\x80"
       "cd",
       0, 0, rtr_DefaultCodePage, "ab"},
      {"ends at a cut sequence", "ab\xE2\x82", 0, 0, rtr_DefaultCodePage, "ab"},
      {"overlong", "a\xC0\x80z", 0, 0, rtr_DefaultCodePage, std::string("a\0z", 3)},
      {"valid multi-byte", "\xC3\xA9\xE2\x82\xAC\xED\x9F\xBF", 0, 0, rtr_DefaultCodePage,
       "\xC3\xA9\xE2\x82\xAC\xED\x9F\xBF"},
      {"read from the position", "xyz\xEF\xBB\xBFq", 3, 0, rtr_UTF8Pref, "q"},
      {"mark before the position is not seen", "\xEF\xBB\xBFqr", 1, 0, rtr_DefaultCodePage, ""},
      {"position at the end", "abc", 3, 0, rtr_DefaultCodePage, ""},
  };
  for (const TReadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The plain memory streams hand over their bytes as they lie; any other stream is read.
    TRef<TStringStream> stringStream = New<TStringStream>(c.Bytes);
    stringStream->SetPosition(c.Start);
    TRef<TFakeStream> otherStream = New<TFakeStream>(c.Bytes, int64_t(c.Bytes.size()), false);
    otherStream->SetPosition(c.Start);
    TRef<TStream> streams[] = {MemStream(c.Bytes, c.Start), stringStream, otherStream};
    for (const TRef<TStream>& stream : streams) {
      SCOPED_TRACE(stream->ClassName());
      // Starts with stale bytes, so a reader that appended to the buffer, or left it alone for
      // empty text, would fail.
      TBytes data{1, 2, 3};
      EXPECT_EQ(ReadTextData(data, stream.Get(), c.CodePage), c.Result);
      EXPECT_EQ(Text(data), c.Want);
      // On success the stream must stand at its end, even where the text was ended early by a bad
      // sequence. The position after a UTF-16 mark is not checked.
      if (c.Result != rtr_ReadError && c.Result != rtr_UTF16Pref) {
        EXPECT_EQ(stream->GetPosition(), int64_t(c.Bytes.size()));
      }
    }
  }
}

// A text larger than the pieces a stream is read in, whole and cut short; and a class derived from a
// memory stream, which is read through its own Read.
TEST(ReadTextData, LargeTextsFromAnyStream) {
  class TCountingMemoryStream : public TMemoryStream {
   public:
    using TStream::Read;
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
      ++Reads;
      return TMemoryStream::Read(buffer, offset, count);
    }
    // Must be above zero after the read: if the class were mistaken for a plain memory stream, its
    // bytes could be taken directly and its Read override never called.
    int32_t Reads = 0;
  };
  std::string text;
  // Numbered lines make a piece that is lost, repeated or out of order show up in the comparison.
  for (int32_t i = 0; text.size() < 700 * 1000; ++i) text += "key" + std::to_string(i) + "=caf\xC3\xA9\r\n";
  for (const char* mark : {"", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(std::string("mark ") + (*mark ? "yes" : "no"));
    const std::string bytes = mark + text;
    TBytes data;
    TRef<TFakeStream> whole = New<TFakeStream>(bytes, int64_t(bytes.size()), false);
    // Success has different results with and without a mark, so only the error value is ruled out.
    EXPECT_NE(ReadTextData(data, whole.Get(), 0), rtr_ReadError);
    EXPECT_EQ(Text(data), text);

    // Claims the full length but ends after 300,000 bytes, so the failure comes after a good deal
    // of data has arrived.
    TRef<TFakeStream> cut = New<TFakeStream>(bytes.substr(0, 300 * 1000), int64_t(bytes.size()), false);
    EXPECT_EQ(ReadTextData(data, cut.Get(), 0), rtr_ReadError);
    // After a mark, what arrived is kept.
    EXPECT_EQ(Text(data), *mark ? text.substr(0, 300 * 1000 - 3) : std::string());

    TRef<TCountingMemoryStream> derived = New<TCountingMemoryStream>();
    derived->WriteBuffer(ByteSpan(bytes));
    derived->SetPosition(0);
    EXPECT_NE(ReadTextData(data, derived.Get(), 0), rtr_ReadError);
    EXPECT_EQ(Text(data), text);
    EXPECT_GT(derived->Reads, 0);
  }
}

// A plain memory stream's text is found where it lies exactly when reading it would give its bytes as
// they are; then they are the bytes ReadTextData gives, and the position moves as reading moves it.
TEST(TextInMemory, OnlyTextThatNeedsNoConversion) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    int64_t Start;
    uint32_t CodePage;
    bool Found;
  };
  // The same 4-byte sequence appears three times: after a UTF-8 mark and with 65001 it is kept and
  // so found, while with code page 0 and no mark it would be converted and so is not. Two bytes of
  // a mark count as a cut sequence, not as a mark.
  const TCase cases[] = {
      {"empty", "", 0, 0, true},
      {"plain", "k=v\r\n", 0, 0, true},
      {"from the position", "xyzk=v", 3, 0, true},
      {"position at the end", "abc", 3, 0, true},
      {"utf-8 mark", "\xEF\xBB\xBFk=\xF0\x9F\x98\x80", 0, 0, true},
      {"utf-8 mark only", "\xEF\xBB\xBF", 0, 0, true},
      {"two bytes of a mark", "\xEF\xBB", 0, 0, false},
      {"utf-16 mark",
       std::string("\xFF\xFE"
                   "A\0",
                   4),
       0, 0, false},
      {"converted: a 4-byte sequence", "a\xF0\x9F\x98\x80z", 0, 0, false},
      {"kept with 65001", "a\xF0\x9F\x98\x80z", 0, 65001, true},
      {"valid multi-byte", std::string(40, 'a') + "\xC3\xA9\xE2\x82\xAC", 0, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TStringStream> stringStream = New<TStringStream>(c.Bytes);
    stringStream->SetPosition(c.Start);
    TRef<TStream> streams[] = {MemStream(c.Bytes, c.Start), stringStream};
    for (const TRef<TStream>& stream : streams) {
      std::span<const uint8_t> text;
      ASSERT_EQ(TextInMemory(stream.Get(), c.CodePage, text), c.Found);
      if (!c.Found) {
        // A refusal must not move the stream, so that a caller can still read the text from the
        // same place.
        EXPECT_EQ(stream->GetPosition(), c.Start);
        continue;
      }
      EXPECT_EQ(stream->GetPosition(), int64_t(c.Bytes.size()));
      // A second stream is needed because the successful lookup has already moved the first one to
      // its end.
      TRef<TMemoryStream> again = MemStream(c.Bytes, c.Start);
      TBytes read;
      ASSERT_NE(ReadTextData(read, again.Get(), c.CodePage), rtr_ReadError);
      EXPECT_EQ(Text(TBytes(text.begin(), text.end())), Text(read));
    }
  }
  // Streams of other classes, and none.
  TRef<TFakeStream> other = New<TFakeStream>("k=v", 3, false);
  // Adds nothing to its base, yet must be refused: what counts is the exact class, since a derived
  // one may deliver its bytes through its own Read. An empty plain memory stream is accepted in
  // the table above, so being empty is not the reason.
  class TDerived : public TMemoryStream {};
  TRef<TDerived> derived = New<TDerived>();
  std::span<const uint8_t> text;
  EXPECT_FALSE(TextInMemory(other.Get(), 0, text));
  EXPECT_FALSE(TextInMemory(derived.Get(), 0, text));
  EXPECT_FALSE(TextInMemory(nullptr, 0, text));
}

// Text without a mark and not in the system's own form is converted; all other text must come back
// exactly as the full conversion would give it.
TEST(ReadTextData, UnconvertedTextEqualsTheConversion) {
  // The second sample holds the edges of the two- and three-byte forms, U+0080, U+07FF, U+0800 and
  // U+FFFF, and a lone surrogate. Then come overlong forms, bad continuations and a five-byte
  // lead. In the longer samples the run of letters sets the offset: after 31 of them, C3 falls on
  // offset 31 and A9 on 32.
  const std::string samples[] = {
      "plain ascii text that is long enough for the word loop",
      "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xED\xA0\x80",
      "\xC1\xBF",
      "\xE0\x9F\xBF",
      "\xC3(",
      "\xE2\x28\xA1",
      "\xF8\x88\x80\x80\x80",
      "12345678\xC3\xA9"
      "abcdefgh\xF0\x90\x80\x80",
      // Past the long ASCII steps: a sequence at the end of a step, across one, after one.
      std::string(31, 'a') + "\xC3\xA9" + std::string(40, 'b'),
      std::string(32, 'a') + "\xE2\x82\xAC" + std::string(40, 'b') + "\xC3\xA9",
      std::string(30, 'a') + "\xE0\x9F\xBF" + std::string(40, 'b'),
      std::string(64, 'a') + "\xC3",
      std::string(70, 'a') + "\x80" + std::string(40, 'b'),
  };
  for (const std::string& s : samples) {
    SCOPED_TRACE(s);
    TRef<TMemoryStream> stream = MemStream(s);
    TBytes data;
    ASSERT_EQ(ReadTextData(data, stream.Get(), 0), rtr_DefaultCodePage);
    const TBytes raw(s.begin(), s.end());
    const std::u16string decoded = DecodeString(raw, 0, int32_t(raw.size()), 0);
    // The expected bytes are computed by the full route, to UTF-16 and back, so a shortcut in the
    // reader that treats a malformed sequence differently shows up here.
    EXPECT_EQ(data, StringToUTF8(decoded, 1, int32_t(decoded.size())));
  }
}

TEST(ReadTextData, Failures) {
  TBytes data;
  EXPECT_EQ(ReadTextData(data, nullptr, 0), rtr_ReadError);

  struct TCase {
    const char* Name;
    std::string Content;
    int64_t Size;
    bool Raise;
    // What must be left in the buffer after the error. Only text after a UTF-8 mark survives:
    // there 5 of the claimed 10 bytes arrive, and the 2 behind the mark are kept.
    std::string Kept;
  };
  const TCase cases[] = {
      {"128 MiB left", "", 134217728, false, ""},
      {"size unknown", "", -1, false, ""},
      {"short read", "abcd", 10, false, ""},
      {"short read after a UTF-16 mark",
       "\xFF\xFE"
       "a",
       10, false, ""},
      {"short read after a UTF-8 mark keeps what arrived",
       "\xEF\xBB\xBF"
       "ab",
       10, false, "ab"},
      {"stream raises", "", 10, true, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TFakeStream> stream = New<TFakeStream>(c.Content, c.Size, c.Raise);
    // A leftover byte shows that a failed read clears the old contents. In the last case it also
    // follows that the stream's exception is turned into a result, as one that escaped would fail
    // the test.
    data = {1};
    EXPECT_EQ(ReadTextData(data, stream.Get(), 0), rtr_ReadError);
    EXPECT_EQ(Text(data), c.Kept);
  }
}

// ---------------------------------------------------------------------------------------------
// TText

TEST(Text, NextLine) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Lines;
  };
  // Two different break characters in a row form one break, in either order, while two equal ones
  // form two. So "a\r\n\rb" splits after "a" at \r\n, and the remaining \r closes an empty line
  // before "b". A break at the very end does not open another line.
  const TCase cases[] = {
      {"a\r\n\rb", {"a", "", "b"}}, {"a\n", {"a"}}, {"a\n\rb", {"a", "b"}}, {"\n\n", {"", ""}},
      {"\r\r\n", {"", ""}},         {"", {}},       {"last", {"last"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TText text;
    text.SetByteString(TByteString(c.Text), 0, INT32_MAX);
    std::vector<std::string> lines;
    TTextRange range;
    while (text.NextLine(range)) lines.push_back(Text(text.GetText(range)));
    EXPECT_EQ(lines, c.Lines);
    // Once there are no more lines, the range must be empty and lie at the end of the text, not
    // still hold the last line.
    EXPECT_EQ(range.First, text.Len);
    EXPECT_EQ(RangeLen(range), 0);
  }
}

TEST(Text, CarretPos) {
  TText text;
  EXPECT_EQ(text.CarretPos(), (TPoint{0, -1}));
  text.SetByteString(TByteString("abc\r\nde\nf"), 0, INT32_MAX);
  struct TCase {
    int32_t Pos;
    TPoint Want;
  };
  const TCase cases[] = {{0, {0, 0}}, {3, {3, 0}}, {5, {0, 1}}, {7, {2, 1}}, {9, {1, 2}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Pos);
    text.SetPos(c.Pos);
    EXPECT_EQ(text.CarretPos(), c.Want);
  }
}

TEST(Text, PositionsAndRanges) {
  const TSharedBytes bytes = TSharedBytes::Adopt(TBytes{'a', 'b', 'c', 'd'});
  TText text;
  // The length is limited by the bytes and the position by the length: position 9 with length 3
  // ends up at 3, and further down a length of 100 over four bytes becomes 4.
  text.Init(bytes, 9, 3);
  EXPECT_EQ(text.Data, bytes);
  EXPECT_EQ(text.Len, 3);
  EXPECT_EQ(text.Pos, 3);
  text.Init(bytes, -1, 0);
  EXPECT_EQ(text.Len, 0);
  EXPECT_EQ(text.Pos, 0);
  text.Init(bytes, 1, 100);
  EXPECT_EQ(text.Len, 4);
  EXPECT_EQ(text.GetChar(3), 'd');
  EXPECT_EQ(text.GetChar(4), 0);
  EXPECT_EQ(text.GetChar(-1), 0);
  // Ranges exclude their end and are clipped to the text, so 2 to 99 gives the last two bytes. A
  // reversed range reads as empty.
  EXPECT_EQ(Text(text.GetText(TextRange(2, 99))), "cd");
  EXPECT_EQ(Text(text.GetText(TextRange(3, 1))), "");

  const TByteString whole("x=\xC3\xA9!");
  text.SetByteString(whole, 0, 99);
  EXPECT_EQ(text.Data, whole.Data);  // shared
  // Taking only a part needs bytes of its own. Start and count are in bytes here, so 2 and 2 cover
  // exactly the two bytes of the accented letter.
  text.SetByteString(whole, 2, 2);
  EXPECT_NE(text.Data, whole.Data);
  EXPECT_EQ(text.GetString(TextRange(0, text.Len)), u"\u00E9");
  // For a UTF-16 string the start counts from 1 and the count is in characters: 2 and 2 pick the
  // accented letter and "3", which take 2 + 1 = 3 bytes once stored.
  text.SetString(u"1\u00E9345", 2, 2);
  EXPECT_EQ(text.Len, 3);
  EXPECT_EQ(text.GetString(TextRange(0, 3)), u"\u00E93");

  text.SetByteString(TByteString("  ab;c"), 0, INT32_MAX);
  EXPECT_TRUE(text.ScanWhile(TCodeSet{' '}));
  EXPECT_EQ(text.Pos, 2);
  EXPECT_TRUE(text.ScanTo(TCodeSet{';'}));
  EXPECT_EQ(text.Pos, 4);
  // Both scans return true only if they stop at a character before the end; otherwise the position
  // is left at the end and the result is false.
  EXPECT_FALSE(text.ScanTo(TCodeSet{'!'}));
  EXPECT_EQ(text.Pos, text.Len);
  text.SetPos(0);
  EXPECT_FALSE(text.ScanWhile(TCodeSet{' ', 'a', 'b', ';', 'c'}));
}

TEST(Text, CmpString) {
  TText text;
  text.SetByteString(TByteString("Gr\xC3\xBC\xC3\x9F"
                                 "e"),
                     0, INT32_MAX);
  EXPECT_EQ(text.CmpString(EmptyRange, u"", false), 0);
  EXPECT_EQ(text.CmpString(EmptyRange, u"x", true), -1);
  EXPECT_EQ(text.CmpString(TextRange(0, text.Len), u"Gr\u00FC\u00DFe", false), 0);
  EXPECT_NE(text.CmpString(TextRange(0, text.Len), u"GR\u00DC\u00DFE", false), 0);
  // Ignoring case has to work beyond ASCII: the range holds UTF-8 bytes, and its two-byte u with
  // umlaut must match the capital one in the UTF-16 argument.
  EXPECT_EQ(text.CmpString(TextRange(0, text.Len), u"GR\u00DC\u00DFE", true), 0);
  EXPECT_LT(text.CmpString(TextRange(0, 2), u"Gs", false), 0);
}

TEST(Text, InDelCopiesSharedBytes) {
  const TByteString source("hello world");
  TText text;
  text.SetByteString(source, 0, INT32_MAX);
  text.SetPos(8);
  // Now the source string, the text and this copy have the same contents; the edit below may
  // change only the text it is called on.
  TText copy = text;
  text.InDel(TextRange(0, 5), TByteString("goodbye"));
  EXPECT_EQ(Text(text.GetText(TextRange(0, 99))), "goodbye world");
  // The position stays with the character it stood before: 5 bytes in front of it become 7, so 8
  // moves to 10, and the length goes from 11 to 13.
  EXPECT_EQ(text.Pos, 10);
  EXPECT_EQ(text.Len, 13);
  EXPECT_EQ(Text(source), "hello world");
  EXPECT_EQ(Text(copy.GetText(TextRange(0, 99))), "hello world");

  text.InDelString(TextRange(7, 13), u"");
  EXPECT_EQ(Text(text.GetText(TextRange(0, 99))), "goodbye");
  EXPECT_EQ(text.Len, 7);
  EXPECT_EQ(text.Pos, 7);  // it stood inside the removed range
  // A range wholly past the end is clipped to the end, so the replacement is appended.
  text.InDelString(TextRange(50, 60), u"!");
  EXPECT_EQ(Text(text.GetText(TextRange(0, 99))), "goodbye!");
  EXPECT_EQ(text.Len, 8);
  text.SetPos(2);
  // An empty range removes nothing and inserts at its start. The position, 2, lies before offset 4
  // and so does not move.
  text.InDel(TextRange(4, 4), TByteString("--"));
  EXPECT_EQ(Text(text.GetText(TextRange(0, 99))), "good--bye!");
  EXPECT_EQ(text.Pos, 2);
}

TEST(Text, ReadText) {
  TText text;
  TRef<TMemoryStream> stream =
      MemStream(std::string("\xFF\xFE"
                            "a\0\n\0b\0",
                            8));
  ASSERT_TRUE(ReadText(text, stream.Get(), false));
  TTextRange range;
  ASSERT_TRUE(text.NextLine(range));
  EXPECT_EQ(text.GetString(range), u"a");
  ASSERT_TRUE(text.NextLine(range));
  EXPECT_EQ(text.GetString(range), u"b");

  // With the flag the reader releases the stream's reference.
  TRef<TFakeStream> failing = New<TFakeStream>("", -1, false);
  // Adds the reference that ReadText will give up. Without it, the release would use up the one
  // held by the smart pointer, which drops its own at the end of the test.
  _AddRef(failing.Get());
  const int32_t before = failing->RefCount();
  EXPECT_FALSE(ReadText(text, failing.Get(), true));
  // The reference is released even though the read fails, so a caller that passes true must not
  // release it again.
  EXPECT_EQ(failing->RefCount(), before - 1);
  // The text still held the lines from the successful read above, so this shows that a failure
  // empties it.
  EXPECT_EQ(text.Len, 0);
  EXPECT_EQ(text.Data, nullptr);
}

TEST(Text, ReadTextFromFile) {
  test::TTempDir dir;
  const std::u16string name = UTF8ToWideString(dir.File("t.txt"));
  TText text;
  // The file does not exist yet: a missing file is reported by the result, not by an exception,
  // and leaves the text empty.
  EXPECT_FALSE(ReadTextFromFile(text, name));
  EXPECT_EQ(text.Len, 0);
  const std::string content = "\xEF\xBB\xBFline one\r\nline two";
  ASSERT_TRUE(WriteBytesToFile(name, ByteSpan(content)));
  ASSERT_TRUE(ReadTextFromFile(text, name));
  // The mark is gone from the text, while the line break is kept as it stood in the file.
  EXPECT_EQ(Text(text.GetText(TextRange(0, text.Len))), "line one\r\nline two");
}

}  // namespace
}  // namespace orv
