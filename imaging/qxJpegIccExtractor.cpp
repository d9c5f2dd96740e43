/*
 * Walks the marker segments of a JPEG stream from its start and returns the bytes of the first
 * APP2 segment that holds an ICC profile. Each round reads one marker and, where the marker has
 * one, its length, then either takes the profile or seeks past the segment. Bad data ends the walk
 * with an empty result.
 */
#include "imaging/qxJpegIccExtractor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/zuVed.h"

namespace orv {

namespace {

bool ReadOne(TStream* stream, uint8_t& b) {
  uint8_t buf[1];
  if (stream->Read(buf, 0, 1) != 1) return false;
  b = buf[0];
  return true;
}

void LogAt(const char16_t* text, int64_t offset) {
  Log()->Str(std::u16string(text) + Int64ToStr(offset));
}

bool HasLength(uint8_t m) {
  return (m >= 0xC0 && m <= 0xCF) || (m >= 0xE0 && m <= 0xEF) || (m >= 0xDA && m <= 0xDD) || m == 0xFE;
}

}  // namespace

TBytes ExtractIcc(TStream* stream) {
  TBytes result;
  if (stream->GetSize() > MaxAllowedJpegSize) return result;
  stream->SetPosition(0);
  bool first = true;
  for (;;) {
    uint8_t b = 0;
    const int64_t at = stream->GetPosition();
    if (!ReadOne(stream, b)) {
      Log()->Str(u"Jpeg Marker expected");
      break;
    }
    if (b != 0xFF) {
      LogAt(u"Error: marker expected at ", at);
      break;
    }
    uint8_t marker = 0;
    int64_t markerAt = stream->GetPosition();
    // A failed read becomes marker 0, which has no length and ends the walk below.
    if (!ReadOne(stream, marker)) marker = 0;
    while (marker == 0xFF) {
      LogAt(u"Error: duplicate $FF encountered at ", markerAt);
      markerAt = stream->GetPosition();
      if (!ReadOne(stream, marker)) marker = 0;
    }
    if (first && marker != 0xD8) break;
    first = false;
    int32_t length = 0;
    if (HasLength(marker)) {
      uint8_t w[2];
      // The stored length counts its own two bytes, so they come off: 0x0C58 is 3160, which leaves
      // 3158 bytes of payload and, after the 14-byte prefix, 3144 of profile.
      length = stream->ReadFully(w, 0, 2) == 2 ? ((int32_t(w[0]) << 8) | w[1]) - 2 : 0;
    }
    if (marker == 0xE2) {
      // Cameras put other APP2 segments (multi-picture, FlashPix) before the profile: only one that
      // names itself "ICC_PROFILE" and is long enough for its 14-byte prefix is taken.
      static constexpr char id[] = "ICC_PROFILE";
      uint8_t prefix[14];
      const int64_t segStart = stream->GetPosition();
      // Twelve bytes are compared, the eleven letters and their closing zero; the last two bytes
      // of the prefix are not examined.
      if (length >= 16 && stream->ReadFully(prefix, 0, 14) == 14 && std::memcmp(prefix, id, 12) == 0) {
        result.resize(size_t(length - 14));
        result.resize(size_t(stream->ReadFully(result, 0, length - 14)));
        break;
      }
      // The prefix read may have moved the position, so the skip counts from the segment's start.
      stream->SetPosition(segStart + std::max(length, 0));
      continue;
    }
    stream->SetPosition(stream->GetPosition() + std::max(length, 0));
    // Coded picture data follows 0xDA, where marker segments can no longer be walked by length.
    if (marker == 0xDA || marker == 0) break;
  }
  return result;
}

}  // namespace orv
