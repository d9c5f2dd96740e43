#pragma once
// The platform's string services over ICU: comparison under canonical equivalence, language-neutral
// case mapping, and strict UTF-8 for native interfaces. File-system names are encoded in
// foundation/posix/posixFileNames.h.

#include <cstdint>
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

// Strict UTF-8 for native interfaces: a lone surrogate ends the conversion (the text before it is
// the result).
std::string IcuWideToUTF8(std::u16string_view s);
std::string IcuWideToUTF8(std::u16string_view s, int32_t start, int32_t count);
// Strict UTF-8 text up to its first zero byte as UTF-16; empty when the bytes are not well-formed
// UTF-8.
std::u16string IcuUTF8ToWide(std::string_view s);
std::u16string IcuUTF8ToWide(std::string_view s, int32_t start, int32_t count);

}  // namespace orv
