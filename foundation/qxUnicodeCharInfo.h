#pragma once
// Character information for the Basic Multilingual Plane (Unicode 3.0): case mappings, a coarse
// character class, two-element canonical decompositions, compositions and combining classes, one
// entry per code point. The unit's start builds the table from the compact constants of
// qxUnicodeInfoConst; afterwards it is only read, by direct index, from any thread.

#include <array>
#include <cstdint>
#include <vector>

namespace orv {

struct TCharMap {
  char16_t Base;
  char16_t Composite;
};
using TMapInfo = std::vector<TCharMap>;

// Values of TWideCharInfo::CharClass.
enum : uint8_t {
  cc_NotListed = 0,
  cc_Letter = 1,       // general category L...
  cc_Mark = 2,         // M...
  cc_Number = 3,       // N...
  cc_Separator = 4,    // Z...
  cc_Other = 5,        // C...: controls, format, surrogates, private use
  cc_Punctuation = 6,  // P...
  cc_Symbol = 7,       // S...
};

struct TWideCharInfo {
  // Simple case mappings; the code point itself when it has none, when it is not listed, and for
  // every composing mark.
  char16_t UpperCase = 0;
  char16_t LowerCase = 0;
  uint8_t CharClass = 0;
  bool IsComposingMark = false;  // the second element of at least one two-element decomposition
  bool IsUpper = false;          // general category Lu
  bool IsTitle = false;          // general category Lt
  // A letter with UpperCase != LowerCase, not title case, whose mappings go both ways.
  bool IsCasePair = false;
  bool IsDefined = false;      // CharClass != 0
  uint8_t CombiningClass = 0;  // of a mark; enclosing marks hold 255
  // The canonical decomposition when it has exactly two code points (base, mark), else empty.
  std::vector<char16_t> Decomposition;
  // For the case partners of a title-case letter: that letter.
  std::vector<char16_t> TitleCase;
  // For a composing mark: every (base, composite) whose composite decomposes into base + this mark,
  // in order of the composite.
  TMapInfo Compositions;
};

using TWideCharTableInfo = std::array<TWideCharInfo, 65536>;

extern TWideCharTableInfo WideCharsInfo;

// The code point with its marks removed: while the entry has a decomposition, its first unit.
char16_t GetBaseWideChar(char16_t c);

}  // namespace orv
