#pragma once
// Natural ordering of names: runs of the digits 0 to 9 compare by their numeric value (file2 before
// file10), the text between them under Unicode case folding. Preset names are sorted with CmpNames.

#include <cstdint>
#include <string_view>

namespace orv {

// Compares the two names run by run. A run is a maximal stretch of the ASCII digits or a maximal stretch
// of other characters; a name that has run out contributes an empty run. Two digit runs of equal length
// compare unit by unit; of different lengths their values decide, then (equal values) the run with more
// leading zeros is the smaller. Other run pairs compare under case folding; when they are equal there and
// ignoreCase is 0, their code units decide (upper case first), else they are equal. Negative, 0 or
// positive. ignoreCase is only read.
int32_t CmpStrNum(std::u16string_view a, std::u16string_view b, const int32_t& ignoreCase);
// CmpStrNum with letter case deciding between names equal under folding.
int32_t CmpNames(std::u16string_view a, std::u16string_view b);

}  // namespace orv
