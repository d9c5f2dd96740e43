#pragma once
// Conversions between UTF-16 strings and UTF-8 bytes.
//
// UTF-16 is written to UTF-8 one 16-bit unit at a time: a character above U+FFFF, held as a
// surrogate pair, becomes two 3-byte sequences (one per surrogate). Every decoder here accepts that
// form and ordinary 4-byte sequences alike, so text written by the system and text from elsewhere
// read back the same. No byte order mark is written or skipped.
//
// UTF-16 and 8-bit string ranges take a 1-based Start, byte and unit arrays a 0-based Start, cut as
// CutStringRange and CutArrayRange cut them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/ziZevod.h"

namespace orv {

// 8-bit string that carries UTF-8 bytes.
using TUTF8String = std::string;

enum TUTF8ScanResult : uint8_t {
  usr_Empty,           // nothing to read
  usr_Ascii,           // only bytes below 80h
  usr_UTF8,            // valid, with multi-byte sequences
  usr_InvalidChar,     // a byte that cannot stand where it stands
  usr_NotEnoughtData,  // the last sequence runs past the end
};

// The UTF-8 byte order mark EF BB BF, written ahead of UTF-8 text files. Set by the unit's start,
// released by its end.
extern const std::string& UTF8Prefix;

// Number of UTF-8 bytes of the string (of the range).
int32_t UTF8Size(std::u16string_view s);
int32_t UTF8SizeEx(std::u16string_view s, int32_t start, int32_t count);
int32_t CharsUTF8Size(std::span<const char16_t> chars, int32_t start, int32_t count);

TUTF8String WideStringToUTF8(std::u16string_view s);
TUTF8String WideStringToUTF8Ex(std::u16string_view s, int32_t start, int32_t count);
TBytes StringToUTF8(std::u16string_view s, int32_t start, int32_t count);

// Encodes the range into bytes from pos, never at or beyond min(limit, bytes.size()); stops before
// a unit whose bytes do not fit, advances pos and returns the number of units consumed (0 when
// start <= 0 or pos < 0).
int32_t WideStringToUTF8B(std::u16string_view s, int32_t start, int32_t count, std::span<uint8_t> bytes,
                          int32_t& pos, int32_t limit);
// The same from a unit array with a 0-based start (0 when start < 0 or pos < 0).
int32_t CharsToUTF8B(std::span<const char16_t> chars, int32_t start, int32_t count, std::span<uint8_t> bytes,
                     int32_t& pos, int32_t limit);

// Standard UTF-8, for text that leaves the program (file names, font family names): the code point
// at s[i] with a surrogate pair joined, i moving past what was read; a lone surrogate comes back as
// its own unit, for the caller to decide on.
uint32_t ReadCodePoint(std::u16string_view s, size_t& i);
// Appends the standard UTF-8 form of one code point up to 10FFFFh: one to four bytes. A surrogate
// value gets the three-byte form of its unit.
void AppendCodePointUTF8(std::string& out, uint32_t c);

// Below 10000h: high = the code point, false. Otherwise the surrogate pair, true. A code point above
// 10FFFFh fails an assertion and gives the pair FFFD FFFD.
bool EncodeSurrogates(uint32_t code, char16_t& high, char16_t& low);

// Validates bytes[pos, end): pos ends behind the last whole character, count holds the number of
// UTF-16 units the valid part needs.
TUTF8ScanResult UTF8Scan(std::span<const uint8_t> bytes, int32_t& pos, int32_t& count, int32_t end);

// Decoding; invalid or cut bytes fail an assertion and give the empty string.
std::u16string UTF8ToWideString(std::string_view s);
std::u16string UTF8ToWideStringEx(std::string_view s, int32_t start, int32_t count);
std::u16string UTF8ToWideStringB(std::span<const uint8_t> bytes, int32_t start, int32_t count);
// The same without assertions: false and an empty s when the bytes are not valid UTF-8.
bool UTF8ToWideStringBErr(std::span<const uint8_t> bytes, int32_t start, int32_t count, std::u16string& s);

// Number of UTF-16 units the text needs.
int32_t UTF8Length(std::string_view s);
int32_t UTF8LengthEx(std::string_view s, int32_t start, int32_t count);
int32_t UTF8LengthB(std::span<const uint8_t> bytes, int32_t start, int32_t count);

// Length of the sequence a lead byte starts: 1, 2, 3 or 4; 0 (with an assertion) for any other byte.
int32_t UCharLen(uint8_t lead);
// The code point of the sequence at the 1-based pos; pos moves behind it.
uint32_t UCharOrd(std::string_view s, int32_t& pos);

// Decodes whole sequences from the start up to the first byte that cannot lead a sequence or a
// sequence cut by the end; continuation bytes are not checked (their low six bits count as they
// come). The code-page decoder DecodeString reads bytes this way.
std::u16string DecodeUTF8Lenient(const uint8_t* bytes, int32_t count);

// UTF-8 text normalised to the system's own form (surrogates as two 3-byte sequences).
std::string UTF8ToSys(std::string_view s);
std::string UTF8ToSysEx(std::string_view s, int32_t start, int32_t count);
// 8-bit text decoded as far as it is UTF-8 and written as UTF-8 again.
TUTF8String SysToUTF8(std::string_view s);
TUTF8String SysToUTF8Ex(std::string_view s, int32_t start, int32_t count);

// Case mapping of UTF-8 text; the result holds only the range.
TUTF8String UTF8UpperCase(std::string_view s);
TUTF8String UTF8UpperCaseEx(std::string_view s, int32_t start, int32_t count);
TUTF8String UTF8LowerCase(std::string_view s);
TUTF8String UTF8LowerCaseEx(std::string_view s, int32_t start, int32_t count);

}  // namespace orv
