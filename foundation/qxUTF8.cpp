/*
 * Converts between UTF-16 and UTF-8 for strings, byte arrays and ranges of either. Encoding
 * measures the output first and then fills a buffer of that size, or fills a caller's buffer up to
 * a limit. Strict decoding lets UTF8Scan check the bytes and count the units before an unchecked
 * writer runs, while the lenient decoder finds its own stopping point and uses the same writer.
 * Ranges are cut to the text before a pointer is formed from them. The one piece of shared state
 * is the byte order mark, which has content only between the unit's start and its end.
 */
#include "foundation/qxUTF8.h"

#include "foundation/SysObj.h"
#include "foundation/qxUnits.h"
#include "foundation/vuZivuvoRadez.h"

namespace orv {

namespace {

std::string Prefix;  // empty until the unit starts

void InitUTF8() {
  // The explicit length makes the result three bytes whatever the literal's terminator.
  Prefix.assign("\xEF\xBB\xBF", 3);
}
void FinalizeUTF8() {
  // Swapping with an empty string gives the buffer back at once; clear() could keep the capacity.
  std::string().swap(Prefix);
}

TUnitRegistration UTF8Unit(uo_qxUTF8, "qxUTF8", InitUTF8, FinalizeUTF8);

inline int32_t UnitSize(char16_t u) {
  // Surrogates are above 7FFh, so each half counts three bytes and a pair six. EncodeUnits
  // branches on this same size, which keeps measuring and writing in step.
  return u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
}

int32_t UnitsSize(const char16_t* p, int32_t n) {
  int32_t size = 0;
  for (int32_t i = 0; i < n; ++i) size += UnitSize(p[i]);
  return size;
}

// Writes the units one by one into bytes[pos, limit); stops before a unit that does not fit.
// Returns the number of units written.
int32_t EncodeUnits(const char16_t* p, int32_t n, uint8_t* bytes, int32_t& pos, int32_t limit) {
  int32_t i = 0;
  for (; i < n; ++i) {
    const char16_t u = p[i];
    const int32_t size = UnitSize(u);
    // Checked before the first byte is written, so a unit is never left half encoded. With two
    // bytes of room, 20ACh (three bytes) stops the loop and pos stays where the next call can
    // resume.
    if (limit - pos < size) break;
    switch (size) {
      case 1:
        bytes[pos] = uint8_t(u);
        break;
      case 2:
        bytes[pos] = uint8_t(0xC0 | (u >> 6));
        bytes[pos + 1] = uint8_t(0x80 | (u & 0x3F));
        break;
      default:
        bytes[pos] = uint8_t(0xE0 | (u >> 12));
        bytes[pos + 1] = uint8_t(0x80 | ((u >> 6) & 0x3F));
        bytes[pos + 2] = uint8_t(0x80 | (u & 0x3F));
        break;
    }
    pos += size;
  }
  return i;
}

// Writes units into a byte buffer sized for them beforehand.
template <class TOut>
TOut EncodeSized(const char16_t* p, int32_t n) {
  // The measured size serves both as the allocation and as the write limit, so the encoder
  // consumes all n units and ends exactly at size. A difference between the two would show up in
  // the assertion below.
  const int32_t size = UnitsSize(p, n);
  TOut out(size_t(size), 0);
  int32_t pos = 0;
  EncodeUnits(p, n, reinterpret_cast<uint8_t*>(out.data()), pos, size);
  ORV_ASSERT(pos == size, "");
  return out;
}

template <class TChars>
int32_t EncodeRange(const TChars& chars, int32_t start, int32_t count, std::span<uint8_t> bytes, int32_t& pos,
                    int32_t limit) {
  // A negative pos would index before the buffer. Each early return leaves pos as it was and
  // reports no units consumed.
  if (pos < 0) return 0;
  const int32_t first = CutArrayRange(chars.size(), start, count);
  if (count == 0) return 0;
  // Compared in 64 bits because the span's size may not fit in int32_t; limit is only ever lowered
  // here, so the narrowing applies to a size smaller than limit.
  if (int64_t(limit) > int64_t(bytes.size())) limit = int32_t(bytes.size());
  if (pos >= limit) return 0;
  return EncodeUnits(chars.data() + first, count, bytes.data(), pos, limit);
}

// Length of the sequence a lead byte starts, 0 for a byte that cannot lead.
inline int32_t LeadLength(uint8_t b) {
  // Continuation bytes 80h-BFh and the bytes F8h-FFh fall through to 0. Callers that advance by
  // the result must handle 0 themselves, or they would stay on the same byte.
  if (b < 0x80) return 1;
  if (b >= 0xC0 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF7) return 4;
  return 0;
}

// Appends a decoded value: a unit, or a surrogate pair above FFFFh. Values beyond the Unicode range
// (4-byte forms with F5h-F7h leads) keep their two units as two replacement characters.
inline void PutValue(char16_t*& out, uint32_t value) {
  if (value <= 0xFFFF) {
    *out++ = char16_t(value);
  } else if (value <= 0x10FFFF) {
    *out++ = char16_t(0xD800 | ((value - 0x10000) >> 10));
    *out++ = char16_t(0xDC00 | (value & 0x3FF));
  } else {
    *out++ = 0xFFFD;
    *out++ = 0xFFFD;
  }
}

// The value of the len-byte sequence at p: the lead's bits, then the low 6 bits of each following
// byte as they come.
inline uint32_t SequenceValue(const uint8_t* p, int32_t len) {
  // The mask drops the length marker of the lead: 1Fh, 0Fh and 07h for two, three and four bytes.
  // For E2 82 AC the lead gives 2, then 82h gives 82h, then ACh gives 20ACh.
  uint32_t value = len == 1 ? p[0] : p[0] & (0xFFu >> (len + 1));
  for (int32_t k = 1; k < len; ++k) value = (value << 6) | (p[k] & 0x3F);
  return value;
}

// Writes the values of the whole sequences of p[0, end) from dst on.
void PutSequences(const uint8_t* p, int32_t end, char16_t* dst) {
  // Needs p[0, end) to consist of whole sequences with valid leads: a zero length would never
  // advance, and a cut one would read past the end. Both callers establish this first. dst needs
  // two units for a 4-byte sequence and one for any other, which is the most PutValue writes for
  // each.
  for (int32_t i = 0; i < end;) {
    const int32_t len = LeadLength(p[i]);
    PutValue(dst, SequenceValue(p + i, len));
    i += len;
  }
}

// Decodes n bytes; false (and an empty result) when they are not valid UTF-8, with an assertion
// when report is set.
bool DecodeBytes(const uint8_t* p, int32_t n, std::u16string& out, bool report) {
  // Cleared before anything can fail, so a false result leaves no earlier text in out.
  out.clear();
  if (n <= 0) return true;
  int32_t pos = 0;
  int32_t count = 0;
  switch (UTF8Scan(std::span<const uint8_t>(p, size_t(n)), pos, count, n)) {
    case usr_Empty:
      return true;
    case usr_Ascii:
      // Bytes below 80h equal their UTF-16 units, so they are widened one by one without decoding.
      out.assign(p, p + n);
      return true;
    case usr_UTF8: {
      // The scan has accepted all n bytes and counted their units, which meets what PutSequences
      // needs.
      out.resize(size_t(count));
      PutSequences(p, n, out.data());
      return true;
    }
    case usr_InvalidChar:
      if (report) ORV_ASSERT_FAIL("Invalid UTF8 Char");
      return false;
    case usr_NotEnoughtData:
      if (report) ORV_ASSERT_FAIL("Not Enought UTF8 Data");
      return false;
  }
  return false;
}

// Units the bytes need, from the lead bytes alone.
int32_t CountUnits(const uint8_t* p, int32_t n) {
  int32_t units = 0;
  for (int32_t i = 0; i < n;) {
    // Following bytes are skipped without a check, so 41 E2 82 AC counts two units, and would do
    // so with other bytes after E2.
    const int32_t len = LeadLength(p[i]);
    if (len == 0) {
      // Counting goes on with the next byte, so a damaged text still ends.
      ORV_ASSERT_FAIL("Invalid UTF8 Char");
      ++i;
      continue;
    }
    if (n - i < len) {
      ORV_ASSERT_FAIL("Invalid UTF8 Char");
      break;
    }
    // A 4-byte lead counts as a surrogate pair. Surrogates stored as two 3-byte sequences also add
    // up to two units, so both forms of a character give the same length.
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

inline const uint8_t* Bytes(std::string_view s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

inline char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// ASCII bytes are mapped in place; from the first other byte on, the rest goes through the UTF-16
// case mapping.
TUTF8String MapCase(std::string_view s, int32_t start, int32_t count, bool upper) {
  // Turns the 1-based start into a 0-based offset and trims count, so that substr stays within s.
  const int32_t first = CutStringRange(s.size(), start, count);
  const std::string_view range = s.substr(size_t(first), size_t(count));
  TUTF8String out;
  out.reserve(range.size());
  size_t i = 0;
  for (; i < range.size() && uint8_t(range[i]) < 0x80; ++i)
    out += upper ? AsciiUpper(range[i]) : AsciiLower(range[i]);
  if (i < range.size()) {
    // i is a 0-based offset within range, hence the + 1 for the 1-based start. ASCII letters
    // behind the first multi-byte character are mapped here too. If the rest is not valid UTF-8 it
    // decodes to an empty string, and the result is just the mapped ASCII part.
    const std::u16string rest = UTF8ToWideStringEx(range, int32_t(i) + 1, int32_t(range.size() - i));
    out += WideStringToUTF8(upper ? WideUpperCase(rest) : WideLowerCase(rest));
  }
  return out;
}

}  // namespace

// A read-only view of Prefix itself, not a copy, so it follows the unit's start and end.
const std::string& UTF8Prefix = Prefix;

int32_t UTF8Size(std::u16string_view s) {
  return UnitsSize(s.data(), int32_t(s.size()));
}

int32_t UTF8SizeEx(std::u16string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  return UnitsSize(s.data() + first, count);
}

int32_t CharsUTF8Size(std::span<const char16_t> chars, int32_t start, int32_t count) {
  const int32_t first = CutArrayRange(chars.size(), start, count);
  return UnitsSize(chars.data() + first, count);
}

TUTF8String WideStringToUTF8(std::u16string_view s) {
  return EncodeSized<TUTF8String>(s.data(), int32_t(s.size()));
}

TUTF8String WideStringToUTF8Ex(std::u16string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  return EncodeSized<TUTF8String>(s.data() + first, count);
}

TBytes StringToUTF8(std::u16string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  return EncodeSized<TBytes>(s.data() + first, count);
}

int32_t WideStringToUTF8B(std::u16string_view s, int32_t start, int32_t count, std::span<uint8_t> bytes,
                          int32_t& pos, int32_t limit) {
  // Tested before the subtraction that makes start 0-based for EncodeRange. Unlike the functions
  // that cut the range, this one encodes nothing for a start below 1.
  if (start <= 0) return 0;
  return EncodeRange(s, start - 1, count, bytes, pos, limit);
}

int32_t CharsToUTF8B(std::span<const char16_t> chars, int32_t start, int32_t count, std::span<uint8_t> bytes,
                     int32_t& pos, int32_t limit) {
  if (start < 0) return 0;
  return EncodeRange(chars, start, count, bytes, pos, limit);
}

uint32_t ReadCodePoint(std::u16string_view s, size_t& i) {
  // i must be below s.size() on entry. A high surrogate is joined only if a low one follows: D83D
  // DE00 gives 10000h + F400h + 200h = 1F600h, and i moves by two.
  const uint32_t c = s[i++];
  if (c >= 0xD800 && c <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
    return 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
  return c;
}

void AppendCodePointUTF8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    // The 4-byte form that EncodeUnits does not produce: 1F600h becomes F0 9F 98 80 here, against
    // six bytes when its surrogates are encoded singly.
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

bool EncodeSurrogates(uint32_t code, char16_t& high, char16_t& low) {
  if (code < 0x10000) {
    // low is left untouched on this path, so a caller may use it only after a true result.
    high = char16_t(code);
    return false;
  }
  if (code > 0x10FFFF) {
    ORV_ASSERT_FAIL("Invalud Unicode Range");
    high = low = 0xFFFD;
    return true;
  }
  high = char16_t(0xD800 | ((code - 0x10000) >> 10));
  // No subtraction of 10000h is needed, since its low ten bits are zero. 1F600h gives D83D and
  // DE00.
  low = char16_t(0xDC00 | (code & 0x3FF));
  return true;
}

TUTF8ScanResult UTF8Scan(std::span<const uint8_t> bytes, int32_t& pos, int32_t& count, int32_t end) {
  if (pos < 0) pos = 0;
  if (int64_t(end) > int64_t(bytes.size())) end = int32_t(bytes.size());
  // Only multi-byte sequences raise count without raising ascii, so comparing the two at the end
  // tells the kinds of text apart.
  count = 0;
  int32_t ascii = 0;
  while (pos < end) {
    const uint8_t b = bytes[size_t(pos)];
    if (b < 0x80) {
      ++count;
      ++ascii;
      ++pos;
      continue;
    }
    const int32_t len = LeadLength(b);
    if (len == 0) return usr_InvalidChar;
    // Comes before the continuation check, which keeps the reads below end; a sequence cut by the
    // end is therefore reported as such even if its present bytes are wrong. On either failure pos
    // still points at the lead byte and count covers only what precedes it.
    if (end - pos < len) return usr_NotEnoughtData;
    for (int32_t k = 1; k < len; ++k)
      if ((bytes[size_t(pos + k)] & 0xC0) != 0x80) return usr_InvalidChar;
    count += len == 4 ? 2 : 1;
    pos += len;
  }
  if (count != ascii) return usr_UTF8;
  return count > 0 ? usr_Ascii : usr_Empty;
}

std::u16string UTF8ToWideString(std::string_view s) {
  std::u16string out;
  DecodeBytes(Bytes(s), int32_t(s.size()), out, true);
  return out;
}

std::u16string UTF8ToWideStringEx(std::string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  std::u16string out;
  DecodeBytes(Bytes(s) + first, count, out, true);
  return out;
}

std::u16string UTF8ToWideStringB(std::span<const uint8_t> bytes, int32_t start, int32_t count) {
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  std::u16string out;
  DecodeBytes(bytes.data() + first, count, out, true);
  return out;
}

bool UTF8ToWideStringBErr(std::span<const uint8_t> bytes, int32_t start, int32_t count, std::u16string& s) {
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  return DecodeBytes(bytes.data() + first, count, s, false);
}

int32_t UTF8Length(std::string_view s) {
  return CountUnits(Bytes(s), int32_t(s.size()));
}

int32_t UTF8LengthEx(std::string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  return CountUnits(Bytes(s) + first, count);
}

int32_t UTF8LengthB(std::span<const uint8_t> bytes, int32_t start, int32_t count) {
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  return CountUnits(bytes.data() + first, count);
}

int32_t UCharLen(uint8_t lead) {
  const int32_t len = LeadLength(lead);
  ORV_ASSERT(len != 0, "");
  return len;
}

uint32_t UCharOrd(std::string_view s, int32_t& pos) {
  if (pos < 1) pos = 1;
  const int64_t size = int64_t(s.size());
  // Past the end the result is 0 and pos does not move; a NUL character in the text also gives 0
  // but advances pos.
  if (pos > size) return 0;
  const uint8_t lead = uint8_t(s[size_t(pos - 1)]);
  // Moved before the lead is examined, so a loop over the string makes progress on an invalid byte
  // too, which is returned as its own value.
  ++pos;
  const int32_t len = LeadLength(lead);
  if (len == 0) {
    ORV_ASSERT_FAIL("");
    return lead;
  }
  if (len == 1) return lead;
  uint32_t value = lead & (0xFFu >> (len + 1));
  // A sequence cut by the end of the string gives the bits of the bytes it has.
  ORV_ASSERT(size - (pos - 1) >= len - 1, "");
  for (int32_t k = 1; k < len && pos <= size; ++k) {
    const uint8_t b = uint8_t(s[size_t(pos - 1)]);
    ++pos;
    // The bad byte is consumed but adds no bits, so the value is built from the remaining bytes
    // alone.
    if ((b & 0xC0) != 0x80) {
      ORV_ASSERT_FAIL("Invalid UTF8 Char");
      continue;
    }
    value = (value << 6) | (b & 0x3F);
  }
  return value;
}

std::string UTF8ToSys(std::string_view s) {
  return UTF8ToSysEx(s, 1, int32_t(s.size()));
}

std::string UTF8ToSysEx(std::string_view s, int32_t start, int32_t count) {
  // Passing through UTF-16 splits each 4-byte sequence into a surrogate pair. Invalid input is
  // already empty at this point and gives an empty result.
  const std::u16string wide = UTF8ToWideStringEx(s, start, count);
  const TBytes bytes = EncodeString(wide, 1, int32_t(wide.size()), CP_UTF8);
  return std::string(bytes.begin(), bytes.end());
}

TUTF8String SysToUTF8(std::string_view s) {
  return SysToUTF8Ex(s, 1, int32_t(s.size()));
}

TUTF8String SysToUTF8Ex(std::string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  // The span covers just the cut range, so decoding starts at 0 within it.
  const std::span<const uint8_t> bytes(Bytes(s) + first, size_t(count));
  return WideStringToUTF8(DecodeString(bytes, 0, count, CP_UTF8));
}

TUTF8String UTF8UpperCase(std::string_view s) {
  return MapCase(s, 1, int32_t(s.size()), true);
}
TUTF8String UTF8UpperCaseEx(std::string_view s, int32_t start, int32_t count) {
  return MapCase(s, start, count, true);
}
TUTF8String UTF8LowerCase(std::string_view s) {
  return MapCase(s, 1, int32_t(s.size()), false);
}
TUTF8String UTF8LowerCaseEx(std::string_view s, int32_t start, int32_t count) {
  return MapCase(s, start, count, false);
}

std::u16string DecodeUTF8Lenient(const uint8_t* p, int32_t n) {
  int32_t units = 0;
  int32_t end = 0;
  while (end < n) {
    // This pass fixes both the size of the result and the end that PutSequences may safely reach.
    // Only leads and lengths are tested, so C3 29 decodes to E9h just as C3 A9 does.
    const int32_t len = LeadLength(p[end]);
    if (len == 0 || n - end < len) break;
    units += len == 4 ? 2 : 1;
    end += len;
  }
  std::u16string out(size_t(units), u'\0');
  PutSequences(p, end, out.data());
  return out;
}

}  // namespace orv
