#pragma once
// Text scanners: reading a text file of unknown encoding through a stream without loading it whole.
// A factory looks at the byte-order mark and makes a scanner for 8-bit, UTF-8 or UTF-16 (little- or
// big-endian) text. A scanner keeps a window of the stream in a buffer; positions are byte offsets in
// the stream, and text is cut out by byte range and converted to a string only when asked for. On top
// stand the line reader and the conversion of a byte position into line and column.
//
// 8-bit text is taken in the system's plain 8-bit conversion: each byte becomes the UTF-16 code unit
// of the same value, as everywhere else in the system where 8-bit text meets UTF-16 text.
//
// Reading past the end is reported by Eof and false results, never by an exception; conversion
// failures set Error and ErrorText. Errors of the stream itself (a failing file read) pass through.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"

namespace orv {

// A set of 8-bit characters; scanners only ever match members below 128, so the bytes of multi-byte
// sequences and units beyond ASCII never stop a scan.
using TAsciiChars = TCodeSet;

// The line-break characters LF and CR.
inline constexpr TAsciiChars LF{10, 13};

class TTextScanner : public TRefObject {
 public:
  // With ownsStream the scanner takes over the caller's reference to the stream; otherwise it adds a
  // reference of its own. Either is given up when the scanner goes. Text starts at bomSize.
  TTextScanner(TStream* stream, bool ownsStream, int64_t bomSize);
  void Dispose() override;

  // The byte position in the stream.
  virtual int64_t GetSrcPos() = 0;
  virtual void SetSrcPos(int64_t pos) = 0;
  // Clears the error state and stands at the start of the text (behind the byte-order mark); false
  // when nothing can be read there.
  virtual bool Reset() = 0;
  // Moves to the first character below 128 that is in the set (true), or to the end (false).
  virtual bool ScanTo(const TAsciiChars& set) = 0;
  // Moves over characters below 128 that are in the set; true when it stopped on another character,
  // false at the end.
  virtual bool ScanWhile(const TAsciiChars& set) = 0;
  // The text of the byte range as UTF-16; false when it cannot be converted.
  virtual bool GetText(int64_t pos, int32_t count, std::u16string& s) = 0;
  // The text of the byte range as UTF-8 bytes: here GetText's string converted.
  virtual bool GetTextU(int64_t pos, int32_t count, TByteString& s);
  // The character at the position: the byte itself for a byte scanner; for wider characters the unit
  // when below 128, else #255; #0 at the end.
  virtual char GetCharA() = 0;
  // Moves the position by n bytes; false, with the position unchanged, when the new position cannot
  // be reached (beyond the end, or before the text).
  virtual bool Move(int32_t n);
  // Bytes of one character unit: how far a line break moves the position.
  virtual int32_t CharSize() const = 0;

  // The text from pos up to the current position; empty when pos is not before it or the conversion
  // fails.
  std::u16string GetTextFrom(int64_t pos);

  TRef<TStream> Stream;
  int64_t BomSize = 0;  // bytes of the byte-order mark; the text starts here
  bool Eof = false;     // the last fill of the window read nothing (EOF is the C library's macro)
  bool Error = false;
  std::u16string ErrorText;

 protected:
  // Sets Error and makes ErrorText the class name followed by text.
  void SetConversionError(std::string_view text);
};

// A scanner over a window of the stream held in a buffer.
class TBufferedScanner : public TTextScanner {
 public:
  TBufferedScanner(TStream* stream, bool ownsStream, int64_t bomSize);

  int64_t GetSrcPos() override;
  // Inside the window only the buffer position moves; elsewhere the window is filled at pos.
  void SetSrcPos(int64_t pos) override;
  bool Reset() override;
  // From the window when the range lies inside it, else read from the stream; the range is cut to the
  // stream's end.
  bool GetText(int64_t pos, int32_t count, std::u16string& s) override;

  // Converts bytes[offset, offset + count) to UTF-16 in the scanner's encoding.
  virtual bool Bytes2WideString(std::span<const uint8_t> bytes, int32_t offset, int32_t count,
                                std::u16string& s) = 0;

  // A window of max(n, 256) bytes from now on (32768 until set). A change keeps the position and
  // empties the window, which is filled again on next use.
  void SetBufferSize(int32_t n);
  int32_t BufferSize() const { return FBufferSize; }

  int64_t BufStart = 0;  // stream position of the window
  TBytes Buffer;
  int32_t BufLen = 0;  // valid bytes of the window
  int32_t BufPos = 0;  // read position in the window

 protected:
  // Fills the window at max(pos, BomSize); true when something was read. Eof tells whether nothing was.
  bool ReadBuffer(int64_t pos);
  // Reads count bytes at pos (not below 0) into buffer, as many as the stream gives. When the stream
  // cannot stand at pos (beyond its end) nothing is read and the result is the negative distance from
  // pos back to the end.
  int64_t GetData(int64_t pos, std::span<uint8_t> buffer, int32_t count);
  // True when at least need bytes are left in the window, filling it at the current position when
  // fewer are. A fill that brings fewer than need bytes is the end of the text: Eof is set.
  bool EnsureWindow(int32_t need);

 private:
  int32_t FBufferSize = 32768;
};

// 8-bit text.
class TAnsiScanner : public TBufferedScanner {
 public:
  using TBufferedScanner::TBufferedScanner;

  bool ScanTo(const TAsciiChars& set) override;
  bool ScanWhile(const TAsciiChars& set) override;
  // The byte at the position (#0 at the end).
  char GetCharA() override;
  int32_t CharSize() const override { return 1; }
  // When the code page refuses the bytes, the last byte is dropped and the rest tried again, down to
  // no bytes; false when bytes had to be dropped (s holds what converted).
  bool Bytes2WideString(std::span<const uint8_t> bytes, int32_t offset, int32_t count,
                        std::u16string& s) override;

 protected:
  // The code page's conversion: the plain 8-bit conversion, which takes every byte.
  virtual bool DecodeCodePage(std::span<const uint8_t> bytes, std::u16string& s);
};

// UTF-8 text. Scanning steps over the bytes of multi-byte sequences, which are all 128 and above.
class TUTF8Scanner : public TAnsiScanner {
 public:
  using TAnsiScanner::TAnsiScanner;

  // The raw bytes of the range from the stream (the range cut to the stream's end); false unless all
  // of them were read.
  bool GetTextU(int64_t pos, int32_t count, TByteString& s) override;
  // A range with a broken sequence, or one that ends inside a sequence, fails: Error is set and
  // ErrorText names the class and the fault.
  bool Bytes2WideString(std::span<const uint8_t> bytes, int32_t offset, int32_t count,
                        std::u16string& s) override;
};

// UTF-16 text in either byte order; scanning works on 16-bit units.
class TUTF16Scanner : public TBufferedScanner {
 public:
  TUTF16Scanner(TStream* stream, bool ownsStream, int64_t bomSize, bool bigEndian = false);

  bool ScanTo(const TAsciiChars& set) override;
  bool ScanWhile(const TAsciiChars& set) override;
  char GetCharA() override;
  int32_t CharSize() const override { return 2; }
  // Every 2 bytes make one unit (surrogates pass unchanged); an odd count fails with Error set.
  bool Bytes2WideString(std::span<const uint8_t> bytes, int32_t offset, int32_t count,
                        std::u16string& s) override;

  bool BigEndian = false;

 private:
  // The unit at the window position; there must be two bytes left.
  char16_t Unit() const;
};

// Makes a scanner for a stream; nil when it cannot (for a nil stream). The scanner is not yet filled:
// Reset it before reading.
using TAllocTextReader = TRef<TTextScanner> (*)(TStream* stream, bool ownsStream);
// The factory every caller goes through; the unit's start sets it to DefaultAllocTextReader. A unit that
// replaces it keeps the previous value, hands it what it does not serve and puts it back at its end.
extern TAllocTextReader ALLOCTEXTREADER;

// Reads up to 3 bytes at position 0: EF BB BF gives a UTF-8 scanner behind the mark, FF FE a
// little-endian and FE FF a big-endian UTF-16 scanner behind the mark, anything else an 8-bit scanner
// from position 0. Nil for a nil stream.
TRef<TTextScanner> DefaultAllocTextReader(TStream* stream, bool ownsStream);

// Calls ALLOCTEXTREADER (nil before the unit starts). The factory is handed the stream borrowed: an
// owned stream's reference stays with this call and is given up when it returns, so the scanner's
// own reference is then the only one, and a stream that finds no scanner (or meets an error) is freed.
TRef<TTextScanner> AllocTextReaderFormStream(TStream* stream, bool ownsStream);

// The next line: false once the scanner has reached the end or met an error; otherwise linePos and
// lineLen give the line without its break and the scanner moves behind the break (CR LF and LF CR are
// one break, CR CR and LF LF two). A last line without a break is returned too.
bool GetTextLine(TTextScanner* scanner, int64_t& linePos, int32_t& lineLen);

// The line (Y, 0-based) and the column in bytes from its start (X) of a byte position: the first line
// that ends at or after pos. A position inside a line break, or behind every line, counts in the line
// before it (X then lies beyond that line's text); one before the text is (0, 0). (0, 0) also when the
// scanner cannot be reset. With keepPos the scanner's position is put back afterwards.
TPoint TextPosition2CarretPos(TTextScanner* scanner, int64_t pos, bool keepPos);

}  // namespace orv
