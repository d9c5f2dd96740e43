#pragma once
// File-system names: the bytes the system gives and takes for a path, as UTF-16 text and back.
//
// Names are strict UTF-8 in both directions, with one 4-byte sequence for a character above U+FFFF
// (unlike the two 3-byte sequences the rest of the system writes). Linux allows names that are not
// valid UTF-8, so each byte that is not part of a valid sequence is read as the code unit
// DC80h + (byte - 80h), and StringToPosix writes such a unit back as that byte: every name survives
// the round trip.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv {

// A file-system name as a UTF-16 string: the bytes of the range (0-based start) up to the first zero
// byte.
std::u16string PosixToString(std::span<const uint8_t> bytes, int32_t start, int32_t count);
std::u16string PosixToString(std::span<const char> chars, int32_t start, int32_t count);
// The same for the whole string; an empty string gives an empty result.
std::u16string PosixToString(std::string_view s);

// The file-system name of s, ending in its zero byte, which is part of the string (an empty s gives
// a string of one zero byte). A lone surrogate other than DC80h-DCFFh is written as its 3-byte form.
std::string StringToPosix(std::u16string_view s);

}  // namespace orv
