#pragma once
// TEMPORARY STAND-IN - delete this file once foundation/qxUTF8.h is on this branch.
//
// The hash utilities take UTF-16 keys through WideStringToUTF8, whose unit is not merged yet. This
// header holds that one conversion with the same name and result (each UTF-16 unit encoded alone, a
// surrogate as three bytes), header-only so that nothing of it is left in the link.
// foundation/qxHashUtils.cpp includes it only while foundation/qxUTF8.h does not exist.

#include <string>
#include <string_view>

namespace orv {

using TUTF8String = std::string;

inline TUTF8String WideStringToUTF8(std::u16string_view s) {
  TUTF8String out;
  out.reserve(s.size());
  for (char16_t u : s) {
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

}  // namespace orv
