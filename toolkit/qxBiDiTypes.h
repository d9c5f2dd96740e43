#pragma once
// The vocabulary of bidirectional text: the character classes of the bidirectional algorithm, one
// run of characters of one class with its embedding level, and the callbacks that receive runs. The
// direction a text element is laid out in (TRunDirectionOverride: none, an embedding or an override,
// left to right or right to left) belongs to the text elements and is used here as they define it.

#include <cstdint>
#include <string>

#include "foundation/ziZevod.h"
#include "text/qxTextElement.h"

namespace orv {

// The classes keep their byte values: runs store them, and the resolution tables index by them.
enum class TBiDiType : uint8_t {
  ON = 0,  // other neutral
  L = 1,
  R = 2,
  AN = 3,   // Arabic number
  EN = 4,   // European number
  AL = 5,   // Arabic letter
  NSM = 6,  // non-spacing mark
  CS = 7,   // common number separator
  ES = 8,   // European number separator
  ET = 9,   // European number terminator
  BN = 10,  // boundary neutral: what an explicit code becomes once resolved
  S = 11,   // segment separator
  WS = 12,  // white space
  B = 13,   // paragraph separator
  RLO = 14,
  RLE = 15,
  LRO = 16,
  LRE = 17,
  PDF = 18,
};

struct TRun {
  uint16_t Level = 0;  // the embedding level
  TBiDiType BiDiType = TBiDiType::ON;
  TBiDiType OrgType = TBiDiType::ON;  // the class the run had when it was made
};

struct TRunEx {
  TRun Run;
  int32_t Start = 0;  // the run's first character, 1-based
  int32_t Count = 0;
};

// Once per run: its first character (1-based; a byte offset for UTF-8 text) and length.
using TOnRun = TMethod<void(int32_t start, int32_t count, const TRun& run)>;
using TOnRunEx = TMethod<void(const std::u16string& s, const TRunEx& run)>;

}  // namespace orv
