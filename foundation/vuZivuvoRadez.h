#pragma once
// The comparison, case mapping and code-page entry points through which the rest of the system
// reaches the platform's text services, and the plain 8-bit conversions.
//
// The plain conversion between 8-bit and UTF-16 text takes each byte as the code unit of the same
// value and writes each code unit up to 255 as the byte of the same value, any other as "?". Code
// that needs UTF-8 says so (EncodeString, DecodeString and the routines of qxUTF8).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/ziZevod.h"

namespace orv {

// The code page of UTF-8; the code-page routines below write and read UTF-8 whatever they are given.
constexpr int32_t CP_UTF8 = 65001;

// The platform's comparison: -1, 0 or 1. Canonically equivalent sequences (a precomposed letter and
// its decomposed form) compare equal; the case rule ignores the user's language.
int32_t CompareString(std::u16string_view s1, std::u16string_view s2, bool ignoreCase);
// The first count1 and count2 units.
int32_t CompareString(std::u16string_view s1, int32_t count1, std::u16string_view s2, int32_t count2,
                      bool ignoreCase);
// Two ranges with 1-based starts.
int32_t CompareString(std::u16string_view s1, int32_t start1, int32_t count1, std::u16string_view s2,
                      int32_t start2, int32_t count2, bool ignoreCase);

// The same for 8-bit strings, converted by the plain conversion first.
int32_t CompareStringA(std::string_view s1, std::string_view s2, bool ignoreCase);
int32_t CompareStringA(std::string_view s1, int32_t count1, std::string_view s2, int32_t count2,
                       bool ignoreCase);
int32_t CompareStringA(std::string_view s1, int32_t start1, int32_t count1, std::string_view s2,
                       int32_t start2, int32_t count2, bool ignoreCase);

// Case mapping of the whole string, of its first n units, or of a range; only the mapped units are
// in the result. The mapping is the language-neutral one of the system (no Turkish dotted I).
std::u16string WideUpperCase(std::u16string_view s);
std::u16string WideUpperCase(std::u16string_view s, int32_t n);
std::u16string WideUpperCase(std::u16string_view s, int32_t start, int32_t count);
std::u16string WideLowerCase(std::u16string_view s);
std::u16string WideLowerCase(std::u16string_view s, int32_t n);
std::u16string WideLowerCase(std::u16string_view s, int32_t start, int32_t count);

// The plain conversion.
std::string String2OEM(std::u16string_view s);
std::u16string OEM2String(std::string_view s);
std::string WideToSys(std::u16string_view s);
std::string WideToSysEx(std::u16string_view s, int32_t start, int32_t count);
std::u16string SysToWide(std::string_view s);
std::u16string SysToWideEx(std::string_view s, int32_t start, int32_t count);

// Strings are always UTF-16 here.
bool IsStringUnicode(std::u16string_view s);
bool IsStringUnicode(std::u16string_view s, int32_t start, int32_t count);

// The range as UTF-8 bytes, unit by unit; the code page is not consulted.
TBytes EncodeString(std::u16string_view s, int32_t start, int32_t count, int32_t codePage);
// The range (0-based start) decoded as UTF-8 up to the first byte that cannot lead a sequence or a
// sequence cut by the range's end; the rest is dropped. The code page is not consulted.
std::u16string DecodeString(std::span<const uint8_t> bytes, int32_t start, int32_t count, int32_t codePage);

}  // namespace orv
