#pragma once
// The string conversions the tests of every folder share, written apart from the converters under
// test so that a test of a converter never checks it against itself, and the gtest printer of byte
// strings, so that a failed comparison shows their text.

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "foundation/qxByteString.h"
#include "foundation/qxUTF8.h"
#include "foundation/ziZevod.h"

namespace orv {

// gtest prints a byte string as the quoted text of its bytes (escaped where not printable, and once
// more as text when it is UTF-8), the same way it prints a std::string.
inline void PrintTo(const TByteString& s, std::ostream* os) {
  const std::span<const uint8_t> bytes = s.Bytes();
  *os << ::testing::PrintToString(std::string(bytes.begin(), bytes.end()));
}

namespace test {

// UTF-8 of a UTF-16 text: a surrogate pair gives one 4-byte sequence, a lone surrogate the 3-byte
// form of its unit. For readable traces and for comparing results with plain string literals.
inline std::string Utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) AppendCodePointUTF8(out, ReadCodePoint(s, i));
  return out;
}

// UTF-16 of a UTF-8 text; a byte that does not start a complete sequence gives U+FFFD.
inline std::u16string Wide(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    const size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    bool whole = length > 0 && i + length <= s.size();
    for (size_t k = 1; whole && k < length; ++k) whole = (uint8_t(s[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    uint32_t c = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (uint8_t(s[i + k]) & 0x3F);
    i += length;
    if (c >= 0x10000) {
      out += char16_t(0xD7C0 + (c >> 10));
      out += char16_t(0xDC00 | (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

// The bytes of a byte string or a byte array as a std::string, to compare with string literals.
inline std::string Text(const TByteString& s) {
  const std::span<const uint8_t> bytes = s.Bytes();
  return std::string(bytes.begin(), bytes.end());
}
inline std::string Text(std::span<const uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace test
}  // namespace orv
