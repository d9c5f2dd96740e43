#pragma once
// The ICC profile embedded in a JPEG file: the data of its first APP2 segment that carries one.

#include <cstdint>

#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"

namespace orv {

// Larger streams are not searched.
inline constexpr int64_t MaxAllowedJpegSize = 104857600;

// The profile bytes, empty when there are none. Never raises for bad data: it logs what it finds
// wrong and returns. Moves the stream position; the caller restores it.
TBytes ExtractIcc(TStream* stream);

}  // namespace orv
