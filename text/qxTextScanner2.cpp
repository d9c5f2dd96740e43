/*
 * Scans a stream for ASCII characters through a sliding byte window and turns byte ranges into
 * strings on request. The factory picks a scanner from the leading bytes; its window is empty
 * until a scan, GetCharA or Reset fills it through ReadBuffer and GetData. BufStart + BufPos is
 * the position seen from outside, and a refill rebases both. GetText reads ranges outside the
 * window separately and leaves that position alone. GetTextLine and TextPosition2CarretPos are
 * built on ScanTo, GetCharA and Move, and stop on the Eof and Error flags kept in the scanner.
 */
#include "text/qxTextScanner2.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/vuZivuvoRadez.h"
#include "text/qxUnicodeConverter.h"

namespace orv {

TAllocTextReader ALLOCTEXTREADER = nullptr;

namespace {

// A window has to hold at least the largest EnsureWindow request, 2 bytes for UTF-16; a smaller
// one could not be filled far enough and the text would seem to end.
constexpr int32_t kMinBufferSize = 256;
// Ranges read past the window go through a scratch buffer of at least this size.
constexpr int32_t kScratchSize = 1025;

// The factory found at unit start, put back at unit end.
TAllocTextReader PreviousAllocTextReader = nullptr;

void InitTextScanner() {
  PreviousAllocTextReader = ALLOCTEXTREADER;
  ALLOCTEXTREADER = DefaultAllocTextReader;
}
void FinalizeTextScanner() {
  ALLOCTEXTREADER = PreviousAllocTextReader;
}

TUnitRegistration TextScannerUnit(uo_qxTextScanner2, "qxTextScanner2", InitTextScanner, FinalizeTextScanner);

// The range test comes before the cast to 8 bits: unit 0x010A would otherwise be cut to 0x0A and
// match as a line feed.
bool IsAsciiIn(uint32_t c, const TAsciiChars& set) {
  return c < 128 && set.Contains(static_cast<uint8_t>(c));
}

char16_t UnitAt(const uint8_t* b, bool bigEndian) {
  return bigEndian ? static_cast<char16_t>((b[0] << 8) | b[1]) : static_cast<char16_t>(b[0] | (b[1] << 8));
}

// The range [pos, pos + count) cut to the end of the stream (when the stream can tell it).
int32_t CutToStream(TStream* stream, int64_t pos, int32_t count) {
  const int64_t size = stream->GetSize();
  // A negative size means the stream cannot tell its length, so count passes uncut and the read
  // itself finds the end.
  if (size < 0) return count;
  if (pos >= size) return 0;
  // With size 100, pos 90 and count 25 this gives 10. The minimum is taken in 64 bits and is at
  // most count, so the cast loses nothing.
  return static_cast<int32_t>(std::min<int64_t>(count, size - pos));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TTextScanner

TTextScanner::TTextScanner(TStream* stream, bool ownsStream, int64_t bomSize)
    : Stream(TRef<TStream>::Hold(stream, ownsStream)), BomSize(bomSize < 0 ? 0 : bomSize) {
  ORV_ASSERT(stream != nullptr, "TTextScanner: no stream");
  // A scanner without a stream reads an empty text instead of failing on every call.
  if (!Stream) Stream = New<TMemoryStream>();
}

void TTextScanner::Dispose() {
  Stream = nullptr;
  TRefObject::Dispose();
}

// Goes through UTF-16; when GetText fails, whatever part it did convert is discarded and s is
// empty.
bool TTextScanner::GetTextU(int64_t pos, int32_t count, TByteString& s) {
  std::u16string text;
  if (!GetText(pos, count, text)) {
    s = TByteString();
    return false;
  }
  s = TByteString(WideStringToUTF8(text));
  return true;
}

bool TTextScanner::Move(int32_t n) {
  const int64_t old = GetSrcPos();
  const int64_t target = old + n;
  SetSrcPos(target);
  // SetSrcPos may stop short of the target, so the position is read back and compared. With a
  // 3-byte mark, moving by -1 from position 3 aims at 2 but lands on 3 again, and the move is
  // refused. Standing exactly at the end counts as reached.
  if (GetSrcPos() == target) return true;
  SetSrcPos(old);
  return false;
}

std::u16string TTextScanner::GetTextFrom(int64_t pos) {
  const int64_t current = GetSrcPos();
  // The distance has to fit the 32-bit count of GetText; a longer range gives an empty string.
  if (pos >= current || current - pos > std::numeric_limits<int32_t>::max()) return {};
  std::u16string s;
  if (!GetText(pos, static_cast<int32_t>(current - pos), s)) return {};
  return s;
}

// The class name is joined directly to text, which is why callers pass it with a leading dot.
// Error stays set until Reset, which leaves ErrorText as it was.
void TTextScanner::SetConversionError(std::string_view text) {
  Error = true;
  ErrorText = SysToWide(ClassName() + std::string(text));
}

// ---------------------------------------------------------------------------------------------
// TBufferedScanner

TBufferedScanner::TBufferedScanner(TStream* stream, bool ownsStream, int64_t bomSize)
    : TTextScanner(stream, ownsStream, bomSize), BufStart(BomSize) {}

int64_t TBufferedScanner::GetSrcPos() {
  return BufStart + BufPos;
}

void TBufferedScanner::SetSrcPos(int64_t pos) {
  // The upper bound is inclusive: standing right behind the last byte needs no read, and the next
  // EnsureWindow refills from there. It also lets a scanner with an empty window keep its position
  // without touching the stream.
  if (pos >= BufStart && pos <= BufStart + BufLen) {
    BufPos = static_cast<int32_t>(pos - BufStart);
  } else {
    ReadBuffer(pos);
  }
}

bool TBufferedScanner::Reset() {
  Error = false;
  return ReadBuffer(BomSize);
}

int64_t TBufferedScanner::GetData(int64_t pos, std::span<uint8_t> buffer, int32_t count) {
  count = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(std::max(count, 0)), buffer.size()));
  Stream->SetPosition(pos);
  // Read back because a stream may stop short of the requested position.
  int64_t reached = Stream->GetPosition();
  // Some streams can stand beyond their end; there is no text there either, so every stream answers
  // alike and a move past the end is refused the same way.
  const int64_t size = Stream->GetSize();
  if (size >= 0 && reached > size) reached = size;
  if (reached < pos) return reached - pos;
  return Stream->ReadFully(buffer, 0, count);
}

bool TBufferedScanner::ReadBuffer(int64_t pos) {
  BufPos = 0;
  BufStart = std::max(pos, BomSize);
  // Allocated on first use; SetBufferSize empties the vector so that the new size takes effect
  // here.
  if (Buffer.empty()) Buffer.resize(static_cast<size_t>(FBufferSize));
  const int32_t size = static_cast<int32_t>(Buffer.size());
  int64_t n = GetData(BufStart, Buffer, size);
  if (n < 0) {
    // A negative n leads back to the end of the stream: for 100 bytes and pos 130 GetData returns
    // -30, BufStart becomes 100, and the second call reads 0 bytes, which sets Eof.
    BufStart = std::max<int64_t>(BufStart + n, 0);
    n = GetData(BufStart, Buffer, size);
    if (n < 0) n = 0;
  }
  BufLen = static_cast<int32_t>(n);
  Eof = BufLen == 0;
  return !Eof;
}

bool TBufferedScanner::EnsureWindow(int32_t need) {
  if (BufLen - BufPos >= need) return true;
  // The window restarts at the current position, not behind its last byte, so unread bytes are
  // read again. A UTF-16 unit with one byte left in the old window is thereby whole in the new
  // one.
  ReadBuffer(GetSrcPos());
  if (BufLen >= need) return true;
  // ReadBuffer sets Eof only when it reads nothing; a single leftover byte of UTF-16 text has to
  // be marked as the end here.
  Eof = true;
  return false;
}

bool TBufferedScanner::GetText(int64_t pos, int32_t count, std::u16string& s) {
  s.clear();
  if (pos < 0) pos = 0;
  if (count <= 0) return true;
  if (pos >= BufStart && pos + count <= BufStart + BufLen)
    return Bytes2WideString(Buffer, static_cast<int32_t>(pos - BufStart), count, s);
  // Cut before the allocation, so a huge count on a short stream of known size does not reserve a
  // huge buffer.
  count = CutToStream(Stream.Get(), pos, count);
  if (count == 0) return true;
  TBytes scratch(static_cast<size_t>(std::max(count, kScratchSize)));
  // This moves the stream but not the window; GetData sets the stream position before each read,
  // so the next refill is unaffected.
  const int64_t n = GetData(pos, scratch, count);
  return Bytes2WideString(scratch, 0, static_cast<int32_t>(std::max<int64_t>(n, 0)), s);
}

void TBufferedScanner::SetBufferSize(int32_t n) {
  const int32_t size = std::max(n, kMinBufferSize);
  if (size == FBufferSize) return;
  // Taken before the window fields change, since GetSrcPos is computed from them.
  const int64_t pos = GetSrcPos();
  FBufferSize = size;
  // Swapping with an empty vector gives the memory back, which clear() would not promise.
  TBytes().swap(Buffer);
  BufStart = pos;
  BufPos = 0;
  BufLen = 0;
}

// ---------------------------------------------------------------------------------------------
// TAnsiScanner

bool TAnsiScanner::ScanTo(const TAsciiChars& set) {
  // The inner loop runs BufPos up to BufLen, and EnsureWindow then refills from the byte behind.
  // On a match BufPos stays on the matching byte, so the caller still has to step over it.
  while (EnsureWindow(1)) {
    for (; BufPos < BufLen; ++BufPos)
      if (IsAsciiIn(Buffer[static_cast<size_t>(BufPos)], set)) return true;
  }
  return false;
}

bool TAnsiScanner::ScanWhile(const TAsciiChars& set) {
  while (EnsureWindow(1)) {
    for (; BufPos < BufLen; ++BufPos)
      if (!IsAsciiIn(Buffer[static_cast<size_t>(BufPos)], set)) return true;
  }
  return false;
}

// A zero byte in the text gives the same result as the end; Eof tells them apart.
char TAnsiScanner::GetCharA() {
  if (!EnsureWindow(1)) return '\0';
  return static_cast<char>(Buffer[static_cast<size_t>(BufPos)]);
}

bool TAnsiScanner::Bytes2WideString(std::span<const uint8_t> bytes, int32_t offset, int32_t count,
                                    std::u16string& s) {
  const int32_t first = CutArrayRange(bytes.size(), offset, count);
  int32_t n = count;
  while (n > 0 && !DecodeCodePage(bytes.subspan(static_cast<size_t>(first), static_cast<size_t>(n)), s)) --n;
  // Clears what a refused attempt, or an earlier use of s when count is 0, may have left behind.
  if (n == 0) s.clear();
  return n == count;
}

bool TAnsiScanner::DecodeCodePage(std::span<const uint8_t> bytes, std::u16string& s) {
  s = SysToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return true;
}

// ---------------------------------------------------------------------------------------------
// TUTF8Scanner

bool TUTF8Scanner::GetTextU(int64_t pos, int32_t count, TByteString& s) {
  s = TByteString();
  if (pos < 0) pos = 0;
  if (count <= 0) return true;
  count = CutToStream(Stream.Get(), pos, count);
  if (count == 0) return true;
  TBytes raw(static_cast<size_t>(count));
  // A short read or a negative distance both differ from count and fail, leaving s empty. The
  // bytes are passed on without being decoded.
  if (GetData(pos, raw, count) != count) return false;
  s = ByteString(std::move(raw));
  return true;
}

bool TUTF8Scanner::Bytes2WideString(std::span<const uint8_t> bytes, int32_t offset, int32_t count,
                                    std::u16string& s) {
  const int32_t first = CutArrayRange(bytes.size(), offset, count);
  const int32_t end = first + count;
  int32_t pos = first;
  const bool whole = UTF8Bytes2WideString(bytes, pos, end, s);
  // A true result with pos short of end means the range stops inside a sequence, for example E2 82
  // without its closing AC.
  if (whole && pos == end) return true;
  SetConversionError(whole ? ".GetText: Not Enought Data for Text Conversion"
                           : ".GetText: Invalid Input Data Char");
  return false;
}

// ---------------------------------------------------------------------------------------------
// TUTF16Scanner

TUTF16Scanner::TUTF16Scanner(TStream* stream, bool ownsStream, int64_t bomSize, bool bigEndian)
    : TBufferedScanner(stream, ownsStream, bomSize), BigEndian(bigEndian) {}

char16_t TUTF16Scanner::Unit() const {
  return UnitAt(Buffer.data() + BufPos, BigEndian);
}

bool TUTF16Scanner::ScanTo(const TAsciiChars& set) {
  // The step of 2 stays within the window because EnsureWindow(2) has just succeeded. Units are
  // counted from the current position, so that has to lie on a unit boundary.
  for (; EnsureWindow(2); BufPos += 2)
    if (IsAsciiIn(Unit(), set)) return true;
  return false;
}

bool TUTF16Scanner::ScanWhile(const TAsciiChars& set) {
  for (; EnsureWindow(2); BufPos += 2)
    if (!IsAsciiIn(Unit(), set)) return true;
  return false;
}

char TUTF16Scanner::GetCharA() {
  if (!EnsureWindow(2)) return '\0';
  const char16_t u = Unit();
  return u < 128 ? static_cast<char>(u) : '\xFF';
}

bool TUTF16Scanner::Bytes2WideString(std::span<const uint8_t> bytes, int32_t offset, int32_t count,
                                     std::u16string& s) {
  s.clear();
  const int32_t first = CutArrayRange(bytes.size(), offset, count);
  if (count & 1) {
    SetConversionError(".GetText: Invalid Text Conversion Len");
    return false;
  }
  s.resize(static_cast<size_t>(count / 2));
  const uint8_t* b = bytes.data() + first;
  for (size_t i = 0; i < s.size(); ++i, b += 2) s[i] = UnitAt(b, BigEndian);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Factory, lines and positions

TRef<TTextScanner> DefaultAllocTextReader(TStream* stream, bool ownsStream) {
  // Held here, so that an owned stream is released when reading the mark raises; the scanner adds
  // its own reference.
  const TRef<TStream> held = TRef<TStream>::Hold(stream, ownsStream);
  if (!stream) return nullptr;
  uint8_t mark[3] = {0, 0, 0};
  stream->SetPosition(0);
  // The count n is checked along with the bytes, so a 2-byte stream FF FE is UTF-16 with no text
  // behind the mark.
  const int32_t n = stream->ReadFully(mark, 0, 3);
  if (n == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
    return New<TUTF8Scanner>(stream, false, 3);
  if (n >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) return New<TUTF16Scanner>(stream, false, 2, false);
  if (n >= 2 && mark[0] == 0xFE && mark[1] == 0xFF) return New<TUTF16Scanner>(stream, false, 2, true);
  return New<TAnsiScanner>(stream, false, 0);
}

TRef<TTextScanner> AllocTextReaderFormStream(TStream* stream, bool ownsStream) {
  // Released after the return value is built, so an owned stream already has the scanner's
  // reference when this one goes.
  const TRef<TStream> held = TRef<TStream>::Hold(stream, ownsStream);
  if (!ALLOCTEXTREADER) return nullptr;
  return ALLOCTEXTREADER(stream, false);
}

bool GetTextLine(TTextScanner* scanner, int64_t& linePos, int32_t& lineLen) {
  if (!scanner || scanner->Eof || scanner->Error) return false;
  // Look at the next character first: a text that ends right behind a line break reports its end
  // here instead of yielding an empty last line.
  scanner->GetCharA();
  if (scanner->Eof) return false;
  linePos = scanner->GetSrcPos();
  const bool broken = scanner->ScanTo(LF);
  // A length in bytes, not characters: "ab" in UTF-16 gives 4.
  lineLen = static_cast<int32_t>(scanner->GetSrcPos() - linePos);
  if (broken) {
    const char c = scanner->GetCharA();
    scanner->Move(scanner->CharSize());
    const char next = scanner->GetCharA();
    // For CR LF, c is CR and next is LF, so both are skipped. For LF LF the second is left in
    // place and the next call returns an empty line. At the end next is #0, which is no break.
    if (next != c && IsAsciiIn(static_cast<uint8_t>(next), LF)) scanner->Move(scanner->CharSize());
  }
  return true;
}

TPoint TextPosition2CarretPos(TTextScanner* scanner, int64_t pos, bool keepPos) {
  TPoint result{0, 0};
  if (!scanner) return result;
  const int64_t saved = scanner->GetSrcPos();
  if (scanner->Reset()) {
    int64_t linePos = 0;
    int32_t lineLen = 0;
    for (int32_t line = 0; GetTextLine(scanner, linePos, lineLen); ++line) {
      // A position inside the break of the line before belongs to that line, not to a negative column
      // of this one; one before the text (inside the byte-order mark) is the first column.
      if (line > 0 && linePos > pos) break;
      result = TPoint{static_cast<int32_t>(std::max<int64_t>(pos - linePos, 0)), line};
      if (linePos + lineLen >= pos) break;
    }
  }
  // Puts back the position alone; an Error cleared by Reset stays cleared.
  if (keepPos) scanner->SetSrcPos(saved);
  return result;
}

}  // namespace orv
