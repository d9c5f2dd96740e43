#include "text/qxTextScanner2.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "foundation/veVuvaZedada.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"
#include "text/tests/TextTestUtils.h"

namespace orv {
namespace {

using namespace std::string_literals;
using test::kUTF8Bom;
using test::UTF16;

TRef<TStream> Bytes(std::string data) {
  return New<TStringStream>(std::move(data));
}

// Every line from the start of the text; a line that does not convert ends the list with "<error>".
std::vector<std::u16string> Lines(TTextScanner* scanner) {
  std::vector<std::u16string> lines;
  if (!scanner->Reset()) return lines;
  int64_t pos = 0;
  int32_t len = 0;
  while (GetTextLine(scanner, pos, len)) {
    std::u16string s;
    if (!scanner->GetText(pos, len, s)) {
      lines.push_back(u"<error>");
      break;
    }
    lines.push_back(s);
  }
  return lines;
}

TEST(TextScanner, FactoryPicksTheScannerByTheByteOrderMark) {
  EXPECT_EQ(ALLOCTEXTREADER, &DefaultAllocTextReader);
  struct TCase {
    std::string Data;
    const char* ClassName;
    int64_t BomSize;
    bool BigEndian;
  };
  const std::vector<TCase> cases = {
      {kUTF8Bom + "abc", "TUTF8Scanner", 3, false},
      {kUTF8Bom, "TUTF8Scanner", 3, false},
      {"\xFF\xFEz\0"s, "TUTF16Scanner", 2, false},
      {"\xFF\xFE", "TUTF16Scanner", 2, false},
      {"\xFE\xFF\0a"s, "TUTF16Scanner", 2, true},
      {"\xEF\xBB", "TAnsiScanner", 0, false},
      {"\xEF\xBBz", "TAnsiScanner", 0, false},
      {"\xFF", "TAnsiScanner", 0, false},
      {"abc", "TAnsiScanner", 0, false},
      {"", "TAnsiScanner", 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ClassName + std::string(" ") + std::to_string(c.Data.size()));
    TRef<TStream> stream = Bytes(c.Data);
    stream->SetPosition(stream->GetSize());  // the factory reads from the start whatever the position
    TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
    ASSERT_TRUE(scanner);
    EXPECT_EQ(scanner->ClassName(), c.ClassName);
    EXPECT_EQ(scanner->BomSize, c.BomSize);
    if (auto* utf16 = dynamic_cast<TUTF16Scanner*>(scanner.Get())) {
      EXPECT_EQ(utf16->BigEndian, c.BigEndian);
    }
  }
  EXPECT_FALSE(AllocTextReaderFormStream(nullptr, true));
}

TEST(TextScanner, ReadsEveryEncoding) {
  const std::u16string text = u"a\r\nb\u00E4\n\n\u20AC\U0001F600z";
  const std::vector<std::u16string> expected = {u"a", u"b\u00E4", u"", u"\u20AC\U0001F600z"};
  struct TCase {
    const char* Name;
    std::string Data;
    std::vector<std::u16string> Lines;
  };
  const std::vector<TCase> cases = {
      {"UTF-8", kUTF8Bom + "a\r\nb\xC3\xA4\n\n\xE2\x82\xAC\xF0\x9F\x98\x80z", expected},
      // The system writes a character above U+FFFF as its two surrogates of 3 bytes each.
      {"UTF-8 surrogates", kUTF8Bom + "a\r\nb\xC3\xA4\n\n\xE2\x82\xAC\xED\xA0\xBD\xED\xB8\x80z", expected},
      {"UTF-16 LE", UTF16(text, false), expected},
      {"UTF-16 BE", UTF16(text, true), expected},
      // 8-bit text: each byte is the code unit of the same value.
      {"8-bit", "a\r\nb\xE4\n\n\x80\xFFz", {u"a", u"b\u00E4", u"", u"\u0080\u00FFz"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TStream> stream = Bytes(c.Data);
    TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
    EXPECT_EQ(Lines(scanner.Get()), c.Lines);
    EXPECT_TRUE(scanner->Eof);
    EXPECT_FALSE(scanner->Error);
    // Read again after a reset, through a small window so that the text crosses window bounds.
    if (auto* buffered = dynamic_cast<TBufferedScanner*>(scanner.Get())) {
      buffered->SetBufferSize(1);
      EXPECT_EQ(buffered->BufferSize(), 256);
      EXPECT_EQ(Lines(scanner.Get()), c.Lines);
    }
  }
}

TEST(TextScanner, LineBreaks) {
  struct TCase {
    std::string Data;
    std::vector<std::u16string> Lines;
  };
  const std::vector<TCase> cases = {
      {"a\r\nb\n\nc", {u"a", u"b", u"", u"c"}},
      {"a\n", {u"a"}},  // no extra empty line after a final break
      {"a\r\n", {u"a"}},
      {"a\r", {u"a"}},
      {"a\n\rb", {u"a", u"b"}},       // LF CR is one break
      {"a\r\rb", {u"a", u"", u"b"}},  // CR CR are two
      {"a\n\nb", {u"a", u"", u"b"}},
      {"a\r\n\r\nb", {u"a", u"", u"b"}},
      {"\n", {u""}},
      {"\n\n", {u"", u""}},
      {"abc", {u"abc"}},
      {"", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Data));
    TRef<TStream> stream = Bytes(c.Data);
    TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
    EXPECT_EQ(Lines(scanner.Get()), c.Lines);
    // The same text in UTF-16 gives the same lines.
    std::u16string wide(c.Data.begin(), c.Data.end());
    for (bool bigEndian : {false, true}) {
      TRef<TStream> wideStream = Bytes(UTF16(wide, bigEndian));
      TRef<TTextScanner> wideScanner = AllocTextReaderFormStream(wideStream.Get(), false);
      EXPECT_EQ(Lines(wideScanner.Get()), c.Lines) << "big endian " << bigEndian;
    }
  }
}

TEST(TextScanner, LinePositionsAreStreamBytes) {
  TRef<TStream> stream = Bytes(kUTF8Bom + "ab\r\n\xC3\xA4x");
  TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
  ASSERT_TRUE(scanner->Reset());
  int64_t pos = -1;
  int32_t len = -1;
  ASSERT_TRUE(GetTextLine(scanner.Get(), pos, len));
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(len, 2);
  ASSERT_TRUE(GetTextLine(scanner.Get(), pos, len));
  EXPECT_EQ(pos, 7);
  EXPECT_EQ(len, 3);
  EXPECT_FALSE(GetTextLine(scanner.Get(), pos, len));
  EXPECT_FALSE(GetTextLine(nullptr, pos, len));
}

TEST(TextScanner, TextStartsBehindTheByteOrderMark) {
  TRef<TStream> stream = Bytes(kUTF8Bom + "hello");
  TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
  ASSERT_TRUE(scanner->Reset());
  EXPECT_EQ(scanner->GetSrcPos(), 3);
  EXPECT_EQ(scanner->GetCharA(), 'h');
  // No position before the text can be reached.
  EXPECT_FALSE(scanner->Move(-1));
  EXPECT_EQ(scanner->GetSrcPos(), 3);
  ASSERT_TRUE(scanner->Move(2));
  scanner->SetSrcPos(0);
  EXPECT_EQ(scanner->GetSrcPos(), 3);
  // Reset after reading returns to the first text byte and clears the end state.
  scanner->ScanTo(LF);
  EXPECT_TRUE(scanner->Eof);
  ASSERT_TRUE(scanner->Reset());
  EXPECT_FALSE(scanner->Eof);
  EXPECT_EQ(scanner->GetSrcPos(), 3);
  // Nothing but a mark: no text to reach.
  TRef<TStream> markOnly = Bytes(kUTF8Bom);
  TRef<TTextScanner> empty = AllocTextReaderFormStream(markOnly.Get(), false);
  EXPECT_FALSE(empty->Reset());
  EXPECT_EQ(empty->GetSrcPos(), 3);
  EXPECT_TRUE(empty->Eof);
}

TEST(TextScanner, GetCharA) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian);
    TRef<TStream> stream = Bytes(UTF16(u"A\u00E4\u4E2D", bigEndian));
    TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
    ASSERT_TRUE(scanner->Reset());
    EXPECT_EQ(scanner->GetCharA(), 'A');
    ASSERT_TRUE(scanner->Move(2));
    EXPECT_EQ(scanner->GetCharA(), '\xFF');
    ASSERT_TRUE(scanner->Move(2));
    EXPECT_EQ(scanner->GetCharA(), '\xFF');
    ASSERT_TRUE(scanner->Move(2));
    EXPECT_EQ(scanner->GetCharA(), '\0');
    EXPECT_TRUE(scanner->Eof);
  }
  // 8-bit and UTF-8 scanners give the byte itself.
  TRef<TStream> stream = Bytes("\xE4z");
  TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
  ASSERT_TRUE(scanner->Reset());
  EXPECT_EQ(scanner->GetCharA(), '\xE4');
  ASSERT_TRUE(scanner->Move(2));
  EXPECT_EQ(scanner->GetCharA(), '\0');
}

TEST(TextScanner, ScanToAndScanWhileMatchOnlyAscii) {
  TAsciiChars blanksAndUmlaut{' ', '\t', 0xE4};
  TAsciiChars umlaut{0xE4};
  // UTF-8 "ä" is C3 A4 and 8-bit "ä" is E4: neither stops a scan, even with E4 in the set.
  TRef<TStream> stream = Bytes(" \t \xE4\xC3\xA4x  y");
  TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
  ASSERT_TRUE(scanner->Reset());
  EXPECT_TRUE(scanner->ScanWhile(blanksAndUmlaut));
  EXPECT_EQ(scanner->GetSrcPos(), 3);
  EXPECT_FALSE(scanner->ScanTo(umlaut));
  EXPECT_EQ(scanner->GetSrcPos(), 10);
  ASSERT_TRUE(scanner->Reset());
  EXPECT_TRUE(scanner->ScanTo(TAsciiChars{'y'}));
  EXPECT_EQ(scanner->GetSrcPos(), 9);
  ASSERT_TRUE(scanner->Move(1));
  EXPECT_FALSE(scanner->ScanWhile(blanksAndUmlaut));  // the end, not another character

  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian);
    // U+0920 and U+2009 have a byte that is ASCII blank or tab; units match as a whole.
    TRef<TStream> wide = Bytes(UTF16(u"  \u0920\u2009x", bigEndian));
    TRef<TTextScanner> s = AllocTextReaderFormStream(wide.Get(), false);
    ASSERT_TRUE(s->Reset());
    EXPECT_TRUE(s->ScanWhile(blanksAndUmlaut));
    EXPECT_EQ(s->GetSrcPos(), 2 + 4);
    EXPECT_TRUE(s->ScanTo(TAsciiChars{'x'}));
    EXPECT_EQ(s->GetSrcPos(), 2 + 8);
    EXPECT_FALSE(s->ScanTo(TAsciiChars{' '}));
    EXPECT_EQ(s->GetSrcPos(), 2 + 10);
  }
}

TEST(TextScanner, GetTextFailures) {
  // A range that ends inside the 3 bytes of the euro sign.
  TRef<TStream> stream = Bytes(kUTF8Bom + "x\xE2\x82\xAC\n\x80y\nz");
  TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
  ASSERT_TRUE(scanner->Reset());
  std::u16string s;
  EXPECT_TRUE(scanner->GetText(3, 4, s));
  EXPECT_EQ(s, u"x\u20AC");
  EXPECT_FALSE(scanner->GetText(3, 3, s));
  EXPECT_TRUE(scanner->Error);
  EXPECT_EQ(scanner->ErrorText, u"TUTF8Scanner.GetText: Not Enought Data for Text Conversion");
  // An error stops the line reader until the next reset.
  int64_t pos = 0;
  int32_t len = 0;
  EXPECT_FALSE(GetTextLine(scanner.Get(), pos, len));
  ASSERT_TRUE(scanner->Reset());
  EXPECT_FALSE(scanner->Error);
  EXPECT_TRUE(GetTextLine(scanner.Get(), pos, len));
  // A byte that cannot lead a sequence.
  EXPECT_FALSE(scanner->GetText(8, 2, s));
  EXPECT_EQ(scanner->ErrorText, u"TUTF8Scanner.GetText: Invalid Input Data Char");
  // A lead byte without its continuation bytes.
  TRef<TStream> broken = Bytes(kUTF8Bom + "\xC3Z");
  TRef<TTextScanner> b = AllocTextReaderFormStream(broken.Get(), false);
  ASSERT_TRUE(b->Reset());
  EXPECT_FALSE(b->GetText(3, 2, s));
  EXPECT_EQ(b->ErrorText, u"TUTF8Scanner.GetText: Invalid Input Data Char");
  EXPECT_EQ(Lines(b.Get()), std::vector<std::u16string>{u"<error>"});

  // UTF-16 text is cut in whole units only.
  TRef<TStream> wide = Bytes(UTF16(u"ab", false));
  TRef<TTextScanner> w = AllocTextReaderFormStream(wide.Get(), false);
  ASSERT_TRUE(w->Reset());
  EXPECT_FALSE(w->GetText(2, 3, s));
  EXPECT_TRUE(w->Error);
  EXPECT_EQ(w->ErrorText, u"TUTF16Scanner.GetText: Invalid Text Conversion Len");
  // Surrogates pass as they are, paired or not.
  TRef<TStream> lone = Bytes(UTF16(u"\xD800x\U0001F600", false));
  TRef<TTextScanner> l = AllocTextReaderFormStream(lone.Get(), false);
  ASSERT_TRUE(l->Reset());
  EXPECT_TRUE(l->GetText(2, 8, s));
  EXPECT_EQ(s, u"\xD800x\U0001F600");
}

// An 8-bit code page that has no character for the byte 0x81.
class TGappedCodePageScanner : public TAnsiScanner {
 public:
  using TAnsiScanner::TAnsiScanner;

 protected:
  bool DecodeCodePage(std::span<const uint8_t> bytes, std::u16string& s) override {
    for (uint8_t b : bytes)
      if (b == 0x81) return false;
    return TAnsiScanner::DecodeCodePage(bytes, s);
  }
};

TEST(TextScanner, EightBitTextDropsTrailingBytesTheCodePageRefuses) {
  TRef<TStream> stream = Bytes("ab\x81z");
  TRef<TGappedCodePageScanner> scanner = New<TGappedCodePageScanner>(stream.Get(), false, 0);
  ASSERT_TRUE(scanner->Reset());
  std::u16string s;
  EXPECT_TRUE(scanner->GetText(0, 2, s));
  EXPECT_EQ(s, u"ab");
  EXPECT_FALSE(scanner->GetText(0, 4, s));
  EXPECT_EQ(s, u"ab");
  EXPECT_FALSE(scanner->GetText(2, 2, s));
  EXPECT_EQ(s, u"");
}

TEST(TextScanner, GetTextOutsideTheWindow) {
  // Lines of growing length with a 2-byte character, through a window of 256 bytes.
  std::string data = kUTF8Bom;
  std::vector<std::u16string> expected;
  for (int32_t i = 0; i < 300; ++i) {
    std::string line(static_cast<size_t>(i % 37), 'a' + static_cast<char>(i % 26));
    data += line + "\xC3\xA4\r\n";
    expected.push_back(std::u16string(line.begin(), line.end()) + u"\u00E4");
  }
  TRef<TStream> stream = Bytes(data);
  TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
  static_cast<TBufferedScanner*>(scanner.Get())->SetBufferSize(256);
  const std::vector<std::u16string> lines = Lines(scanner.Get());
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << i;

  // Ranges far from the window, short and longer than the scratch buffer, and past the end.
  ASSERT_TRUE(scanner->Reset());
  std::u16string s;
  const int64_t size = static_cast<int64_t>(data.size());
  EXPECT_TRUE(scanner->GetText(size - 4, 2, s));
  EXPECT_EQ(s, u"\u00E4");
  EXPECT_TRUE(scanner->GetText(3, static_cast<int32_t>(size - 3), s));
  std::u16string all;
  for (const std::u16string& line : expected) all += line + u"\r\n";
  EXPECT_EQ(s, all);
  EXPECT_TRUE(scanner->GetText(size - 4, 100, s));  // cut to the end of the stream
  EXPECT_EQ(s, u"\u00E4\r\n");
  EXPECT_TRUE(scanner->GetText(size + 10, 5, s));
  EXPECT_EQ(s, u"");
  EXPECT_EQ(scanner->GetSrcPos(), 3);  // reading elsewhere leaves the position
}

TEST(TextScanner, GetTextU) {
  TRef<TStream> stream = Bytes(kUTF8Bom + "a\xC3\xA4\xFFz");
  TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
  ASSERT_TRUE(scanner->Reset());
  TByteString s;
  // The UTF-8 scanner hands out the raw bytes, whether they are valid or not.
  EXPECT_TRUE(scanner->GetTextU(3, 5, s));
  EXPECT_TRUE(s.IsEqualBytes(ByteSpan(std::string_view("a\xC3\xA4\xFFz"))));
  EXPECT_TRUE(scanner->GetTextU(6, 100, s));
  EXPECT_TRUE(s.IsEqualBytes(ByteSpan(std::string_view("\xFFz"))));
  EXPECT_FALSE(scanner->Error);

  // Other scanners convert the text to UTF-8.
  TRef<TStream> wide = Bytes(UTF16(u"x\u00E4\U0001F600", true));
  TRef<TTextScanner> w = AllocTextReaderFormStream(wide.Get(), false);
  ASSERT_TRUE(w->Reset());
  EXPECT_TRUE(w->GetTextU(2, 8, s));
  EXPECT_TRUE(s.IsEqualBytes(ByteSpan(std::string_view("x\xC3\xA4\xED\xA0\xBD\xED\xB8\x80"))));
  EXPECT_FALSE(w->GetTextU(2, 3, s));
  EXPECT_TRUE(s.IsEmpty());
  TRef<TStream> ansi = Bytes("\xE4");
  TRef<TTextScanner> a = AllocTextReaderFormStream(ansi.Get(), false);
  EXPECT_TRUE(a->GetTextU(0, 1, s));
  EXPECT_TRUE(s.IsEqualBytes(ByteSpan(std::string_view("\xC3\xA4"))));
}

TEST(TextScanner, MoveBeyondTheEndKeepsThePosition) {
  test::TTempDir dir;
  test::MakeFile(dir.File("text"), "0123456789ab");
  // A memory stream stops at its end; a file stream can stand beyond it. Both refuse alike.
  TRef<TStream> memory = Bytes("0123456789ab");
  TRef<TStream> file = New<TFileStream>(test::U(dir.File("text")), am_Read, dm_DenyNone, om_OpenExisting);
  for (TStream* stream : {memory.Get(), file.Get()}) {
    SCOPED_TRACE(stream->ClassName());
    TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream, false);
    ASSERT_TRUE(scanner->Reset());
    ASSERT_TRUE(scanner->Move(10));
    EXPECT_FALSE(scanner->Move(10));
    EXPECT_EQ(scanner->GetSrcPos(), 10);
    EXPECT_FALSE(scanner->Eof);
    EXPECT_EQ(scanner->GetCharA(), 'a');
    // The same with the target outside the window.
    static_cast<TBufferedScanner*>(scanner.Get())->SetBufferSize(256);
    EXPECT_FALSE(scanner->Move(3));
    EXPECT_EQ(scanner->GetSrcPos(), 10);
    EXPECT_EQ(scanner->GetCharA(), 'a');
    // Exactly to the end is a position.
    EXPECT_TRUE(scanner->Move(2));
    EXPECT_EQ(scanner->GetSrcPos(), 12);
    EXPECT_EQ(scanner->GetCharA(), '\0');
    EXPECT_TRUE(scanner->Move(-12));
    EXPECT_EQ(scanner->GetCharA(), '0');
  }
}

TEST(TextScanner, TextPosition2CarretPos) {
  struct TCase {
    int64_t Pos;
    TPoint Caret;
  };
  // Lines a | b | (empty) | c at the bytes 0, 3, 5 and 6.
  const std::vector<TCase> cases = {
      {0, {0, 0}}, {1, {1, 0}}, {2, {2, 0}},  // inside the break CR LF of the first line
      {3, {0, 1}}, {4, {1, 1}}, {5, {0, 2}}, {6, {0, 3}}, {7, {1, 3}}, {20, {14, 3}},
  };
  TRef<TStream> stream = Bytes("a\r\nb\n\nc");
  TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
  ASSERT_TRUE(scanner->Reset());
  ASSERT_TRUE(scanner->Move(4));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Pos);
    EXPECT_EQ(TextPosition2CarretPos(scanner.Get(), c.Pos, true), c.Caret);
    EXPECT_EQ(scanner->GetSrcPos(), 4);
  }
  // Without keeping the position the scanner stays behind the line that was found.
  EXPECT_EQ(TextPosition2CarretPos(scanner.Get(), 1, false), (TPoint{1, 0}));
  EXPECT_EQ(scanner->GetSrcPos(), 3);

  // Positions count from the start of the stream, the byte-order mark included.
  TRef<TStream> marked = Bytes(kUTF8Bom + "ab\ncd");
  TRef<TTextScanner> m = AllocTextReaderFormStream(marked.Get(), false);
  EXPECT_EQ(TextPosition2CarretPos(m.Get(), 7, true), (TPoint{1, 1}));
  EXPECT_EQ(TextPosition2CarretPos(m.Get(), 4, true), (TPoint{1, 0}));
  EXPECT_EQ(TextPosition2CarretPos(m.Get(), 1, true), (TPoint{0, 0}));

  TRef<TStream> empty = Bytes("");
  TRef<TTextScanner> e = AllocTextReaderFormStream(empty.Get(), false);
  EXPECT_EQ(TextPosition2CarretPos(e.Get(), 5, true), (TPoint{0, 0}));
  EXPECT_EQ(TextPosition2CarretPos(nullptr, 5, true), (TPoint{0, 0}));
}

TEST(TextScanner, GetTextFrom) {
  TRef<TStream> stream = Bytes(UTF16(u"key = value\u00E4;", false));
  TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
  ASSERT_TRUE(scanner->Reset());
  ASSERT_TRUE(scanner->ScanTo(TAsciiChars{';'}));
  EXPECT_EQ(scanner->GetTextFrom(2 + 12), u"value\u00E4");
  EXPECT_EQ(scanner->GetTextFrom(scanner->GetSrcPos()), u"");
  EXPECT_EQ(scanner->GetTextFrom(scanner->GetSrcPos() + 2), u"");
  EXPECT_EQ(scanner->GetTextFrom(3), u"");  // half a unit does not convert
}

TEST(TextScanner, OddTrailingByteOfUTF16TextEndsTheText) {
  TRef<TStream> stream = Bytes(UTF16(u"ab\ncd", false) + "x");
  TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
  EXPECT_EQ(Lines(scanner.Get()), (std::vector<std::u16string>{u"ab", u"cd"}));
  EXPECT_EQ(scanner->GetSrcPos(), 12);
  EXPECT_TRUE(scanner->Eof);
}

TEST(TextScanner, BufferSizeChangeKeepsThePosition) {
  std::string data(1000, 'x');
  data[700] = '\n';
  TRef<TStream> stream = Bytes(data);
  TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
  auto* buffered = static_cast<TBufferedScanner*>(scanner.Get());
  EXPECT_EQ(buffered->BufferSize(), 32768);
  ASSERT_TRUE(scanner->Reset());
  EXPECT_EQ(buffered->BufLen, 1000);
  ASSERT_TRUE(scanner->Move(600));
  buffered->SetBufferSize(300);
  EXPECT_EQ(scanner->GetSrcPos(), 600);
  EXPECT_EQ(buffered->BufLen, 0);
  EXPECT_TRUE(scanner->ScanTo(LF));
  EXPECT_EQ(scanner->GetSrcPos(), 700);
  EXPECT_EQ(buffered->BufStart, 600);
  EXPECT_EQ(buffered->BufLen, 300);
  EXPECT_EQ(buffered->Buffer.size(), 300u);
}

TEST(TextScanner, OwnedStreamLivesAsLongAsTheScanner) {
  TRef<TStream> stream = Bytes("abc");
  {
    // Borrowed: the scanner's own reference goes with it; the stream stays usable.
    TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream.Get(), false);
    EXPECT_EQ(stream->RefCount(), 2);
  }
  EXPECT_EQ(stream->RefCount(), 1);
  stream->SetPosition(1);
  EXPECT_EQ(stream->ReadByte(), 'b');

  TRef<TTextScanner> scanner = AllocTextReaderFormStream(TRef<TStream>(stream).Detach(), true);
  EXPECT_EQ(stream->RefCount(), 2);
  TStream* raw = stream.Get();
  stream.Reset();
  EXPECT_EQ(raw->RefCount(), 1);  // the scanner holds the only reference
  ASSERT_TRUE(scanner->Reset());
  EXPECT_EQ(scanner->Stream.Get(), raw);
  EXPECT_EQ(Lines(scanner.Get()), std::vector<std::u16string>{u"abc"});
}

TRef<TTextScanner> RefuseEverything(TStream*, bool) {
  return nullptr;
}

TRef<TTextScanner> FailOnEverything(TStream*, bool) {
  throw EStreamReadError();
}

TEST(TextScanner, ReplacedFactory) {
  const TAllocTextReader saved = ALLOCTEXTREADER;
  ALLOCTEXTREADER = RefuseEverything;
  TRef<TStream> stream = Bytes("abc");
  // No scanner: the reference handed over is released, not kept and not freed twice.
  EXPECT_FALSE(AllocTextReaderFormStream(TRef<TStream>(stream).Detach(), true));
  EXPECT_EQ(stream->RefCount(), 1);
  ALLOCTEXTREADER = FailOnEverything;
  EXPECT_THROW(AllocTextReaderFormStream(TRef<TStream>(stream).Detach(), true), EStreamReadError);
  EXPECT_EQ(stream->RefCount(), 1);
  ALLOCTEXTREADER = nullptr;
  EXPECT_FALSE(AllocTextReaderFormStream(stream.Get(), false));
  ALLOCTEXTREADER = saved;
  EXPECT_TRUE(AllocTextReaderFormStream(stream.Get(), false));
}

}  // namespace
}  // namespace orv
