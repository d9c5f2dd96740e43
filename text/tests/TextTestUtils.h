#pragma once
// Helpers shared by the tests of the text units.

#include <string>
#include <string_view>

namespace orv::test {

inline const std::string kUTF8Bom = "\xEF\xBB\xBF";

// The text in UTF-16 of the byte order, after its byte-order mark.
inline std::string UTF16(std::u16string_view text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

}  // namespace orv::test
