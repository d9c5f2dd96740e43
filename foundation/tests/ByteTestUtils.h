#pragma once
// Byte fixtures for the text conversion tests.

#include <initializer_list>
#include <string>

#include "foundation/ziZevod.h"

namespace orv::test {

inline TBytes B(std::initializer_list<int> bytes) {
  TBytes out;
  for (int b : bytes) out.push_back(uint8_t(b));
  return out;
}

inline std::string S(const TBytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace orv::test
