#pragma once
// Small shared pieces of the sound layer: the default wave-format record (44100 Hz, 16-bit stereo PCM
// in the field layout of the standard WAVEFORMATEX structure), the kinds of media a sound may be,
// the media-information record, and four-character codes as the RIFF file format writes them.

#include <cstdint>
#include <string_view>

namespace orv {

// The field layout of the WAVEFORMATEX structure.
struct TWaveFormatEx {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};

// PCM, 2 channels, 44100 samples per second, 176400 bytes per second, 4-byte frames, 16 bits.
extern const TWaveFormatEx DEFWAVEFORMAT;

enum TMediaType : uint8_t {
  mtUnknown = 0,
  mtPCM,
  mtADPCM,
  mtPCMFloat,
  mtMP3,
  mtWMA,
  mtOGG,
  mtAPE,
  mtAAC,
  mtComposite,
  mtFFMpeg,
};

// What a sound is: its kind, its length in milliseconds and its wave format.
struct TMediaInfo {
  TMediaType MediaType;
  double Duration;
  TWaveFormatEx Format;
};

// The codes of the first four characters of s (0 for a missing one) as c1 + c2 * 2^8 + c3 * 2^16 +
// c4 * 2^24, modulo 2^32; with upperCase a lower-case ASCII letter counts as its upper-case form.
uint32_t StringToFourCC(std::u16string_view s, bool upperCase);
// The self-check of StringToFourCC: "RIFF" and "riff" in either case mode against the RIFF tag.
bool CheckStringToFourCC();

}  // namespace orv
