#pragma once
// Byte fixtures for the text conversion tests.

#include <initializer_list>

#include "foundation/ziZevod.h"

namespace orv::test {

inline TBytes B(std::initializer_list<int> bytes) {
  TBytes out;
  for (int b : bytes) out.push_back(uint8_t(b));
  return out;
}

}  // namespace orv::test
