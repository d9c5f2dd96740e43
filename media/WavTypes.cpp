/*
 * Defines the default wave format and packs characters into RIFF-style codes, first character in
 * the lowest byte.
 */
#include "media/WavTypes.h"

namespace orv {

// The derived fields must agree: 2 * 16 / 8 = 4 bytes per frame, 44100 * 4 = 176400 per second.
const TWaveFormatEx DEFWAVEFORMAT{1, 2, 44100, 176400, 4, 16, 0};

uint32_t StringToFourCC(std::u16string_view s, bool upperCase) {
  uint32_t result = 0;
  for (size_t i = 0; i < 4; ++i) {
    uint32_t code = i < s.size() ? s[i] : 0;
    if (upperCase && code >= u'a' && code <= u'z') code -= u'a' - u'A';
    result += code << (8 * i);
  }
  return result;
}

bool CheckStringToFourCC() {
  constexpr uint32_t kRiff = 0x46464952;
  return StringToFourCC(u"RIFF", false) == kRiff && StringToFourCC(u"riff", false) != kRiff &&
         StringToFourCC(u"riff", true) == kRiff;
}

}  // namespace orv
