#pragma once
// Text loading for the readers of the system: ReadTextData turns the rest of a stream, in whichever of
// the encodings the system meets (UTF-8 with or without a byte order mark, UTF-16 little-endian with
// one), into UTF-8 bytes; every project and description file reaches the INI reader this way. TText is
// a UTF-8 byte text with a current position for scanning line by line and for simple edits; the
// multi-line editor reads plain text files through ReadText, NextLine and GetString.
//
// Byte positions are 0-based. A TTextRange is First .. Last - 1. Nothing here raises: a stream that
// cannot be read gives rtr_ReadError, out-of-range positions are clamped or read as 0.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "foundation/qxByteString.h"
#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"

namespace orv {

// How ReadTextData found the text.
enum TReadTextResult : uint8_t {
  rtr_ReadError = 0,        // nothing usable was read
  rtr_DefaultCodePage = 1,  // no byte order mark; read whole (and normalised unless the code page is 65001)
  rtr_UTF16Pref = 2,        // began with FF FE: read as UTF-16 little-endian
  rtr_UTF8Pref = 3,         // began with EF BB BF: read as UTF-8
};

struct TTextRange {
  int32_t First;
  int32_t Last;  // exclusive
};

inline TTextRange TextRange(int32_t first, int32_t last) {
  return TTextRange{first, last};
}
inline int32_t RangeLen(const TTextRange& range) {
  return range.Last - range.First;
}

// A UTF-8 byte text with a read position; a value whose byte array is shared between copies (and with
// the byte string or array it was set from) and copied before an edit changes it.
struct TText {
  TSharedBytes Data;
  int32_t Pos = 0;  // 0 <= Pos <= Len
  int32_t Len = 0;  // the bytes of Data that belong to the text

  // The byte at position; 0 outside 0 .. Len - 1.
  uint8_t GetChar(int32_t position) const;
  // A copy of the range's bytes, cut to the array.
  TByteString GetText(const TTextRange& range) const;
  // The range's bytes decoded as UTF-8.
  std::u16string GetString(const TTextRange& range) const;
  void Clear();
  // Pos := position clamped to 0 .. Len.
  void SetPos(int32_t position);
  // Shares the array; Len is the smaller of length and the array's length (0 for a length below 1).
  void Init(TSharedBytes bytes, int32_t position, int32_t length);
  void Init(TBytes bytes, int32_t position, int32_t length);
  // The range of s (0-based start) becomes the text, shared when it is the whole string; Pos 0.
  void SetByteString(const TByteString& s, int32_t start, int32_t count);
  // The UTF-8 form of the range of text (1-based start) becomes the text; Pos 0.
  void SetString(std::u16string_view text, int32_t start, int32_t count);
  // The next line from Pos without its line end (CR LF and LF CR count as one); Pos moves past the
  // line end. False, with an empty range at Pos, at the end of the text; a text that ends with a line
  // end has no empty last line.
  bool NextLine(TTextRange& range);
  // The byte column of Pos in its line and the 0-based line number; (0, -1) for an empty text.
  TPoint CarretPos() const;
  // Moves Pos over bytes in the set / to the first byte in the set; false (Pos = Len) when the text
  // ends first.
  bool ScanWhile(const TCodeSet& set);
  bool ScanTo(const TCodeSet& set);
  // Order of the range's text against text (by code point, or under case folding); an empty range
  // gives 0 against an empty text and -1 against any other.
  int32_t CmpString(const TTextRange& range, std::u16string_view text, bool foldCase) const;
  // Replaces the range's bytes; Pos and Len behind the range move with the change. The range is cut
  // to the array, and Pos stays within the text.
  void InDel(const TTextRange& range, const TByteString& bytes);
  void InDelString(const TTextRange& range, std::u16string_view text);

 private:
  std::span<const uint8_t> Bytes() const { return Data.Bytes(); }
};

inline const TText EmptyText{};
inline constexpr TTextRange EmptyRange{0, 0};
// The code page ReadText passes: the system's default.
inline constexpr uint32_t DefTextCodePage = 0;
// The largest rest of a stream that ReadTextData reads (one byte less than 128 MiB).
inline constexpr int64_t MaxTextDataSize = 134217727;

// Reads the rest of the stream from its position as UTF-8 into data. A byte order mark (EF BB BF or
// FF FE) is sought at the position and skipped; UTF-16 is converted. Text without a mark is taken as
// it is with code page 65001; with any other code page it is decoded as far as it reads as UTF-8 (the
// text ends before the first byte that cannot lead a sequence) and written again in the system's own
// form (a character above U+FFFF as its two surrogates). Never raises; on rtr_ReadError data holds
// what a short read after a UTF-8 mark delivered, else nothing.
TReadTextResult ReadTextData(TBytes& data, TStream* stream, uint32_t codePage);
// Where the text that ReadTextData would read from a plain memory or string stream (TMemoryStream,
// TStringStream) lies in the stream's memory as it is: the bytes after a UTF-8 byte order mark, or
// the whole rest when it needs no conversion. True with the bytes, and the stream's position moved to
// its end as reading would; the bytes stay the stream's, valid only while nothing changes it. False,
// with nothing moved, for any other stream or text: ReadTextData reads those.
bool TextInMemory(TStream* stream, uint32_t codePage, std::span<const uint8_t>& text);
// ReadTextData with DefTextCodePage into a whole text; false (and an empty text) on rtr_ReadError.
// With freeStream the call takes over the caller's reference and releases it afterwards, also after a
// failure.
bool ReadText(TText& text, TStream* stream, bool freeStream);
// ReadText of the file opened through the ReadFile hook; false and an empty text when it cannot be
// opened.
bool ReadTextFromFile(TText& text, const std::u16string& fileName);

}  // namespace orv
