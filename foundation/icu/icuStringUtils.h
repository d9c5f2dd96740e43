#pragma once
// The platform's string services over ICU: comparison under canonical equivalence, language-neutral
// case mapping, file-system names, and strict UTF-8 for native interfaces.
//
// File-system names are strict UTF-8 in both directions, with one 4-byte sequence for a character
// above U+FFFF (unlike the two 3-byte sequences the rest of the system writes). Linux allows names
// that are not valid UTF-8, so each byte that is not part of a valid sequence is read as the code
// unit DC80h + (byte - 80h), and StringToPosix writes such a unit back as that byte: every name
// survives the round trip.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv {

// -1, 0 or 1 in the order of UTF-16 units; canonically equivalent sequences compare equal;
// ignoreCase compares under full case folding, the same in every language.
int32_t IcuCompareString(std::u16string_view s1, std::u16string_view s2, bool ignoreCase);

// Upper or lower case of the range (1-based start) with the rules of no particular language; the
// result may be longer than the range (U+00DF upper-cases to "SS"). Empty when the mapping fails.
std::u16string IcuUpperCase(std::u16string_view s, int32_t start, int32_t count);
std::u16string IcuLowerCase(std::u16string_view s, int32_t start, int32_t count);

// A file-system name as a UTF-16 string: the bytes of the range (0-based start) up to the first zero
// byte.
std::u16string PosixToString(std::span<const uint8_t> bytes, int32_t start, int32_t count);
std::u16string PosixToString(std::span<const char> chars, int32_t start, int32_t count);
// The same for the whole string; an empty string gives an empty result.
std::u16string PosixToString(std::string_view s);

// The file-system name of s, ending in its zero byte, which is part of the string (an empty s gives
// a string of one zero byte). A lone surrogate other than DC80h-DCFFh is written as its 3-byte form.
std::string StringToPosix(std::u16string_view s);

// Strict UTF-8 for native interfaces: a lone surrogate ends the conversion (the text before it is
// the result).
std::string IcuWideToUTF8(std::u16string_view s);
std::string IcuWideToUTF8(std::u16string_view s, int32_t start, int32_t count);
// Strict UTF-8 text up to its first zero byte as UTF-16; empty when the bytes are not well-formed
// UTF-8.
std::u16string IcuUTF8ToWide(std::string_view s);
std::u16string IcuUTF8ToWide(std::string_view s, int32_t start, int32_t count);

}  // namespace orv
