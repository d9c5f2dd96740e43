#pragma once
// The largest image a decoder makes from sizes it reads out of a file. Headers are a few bytes, and
// their sizes multiply: without a limit a tiny file asks for gigabytes. Decoders compare width times
// height, in 64 bits, with this setting before they allocate anything.

#include <cstdint>

namespace orv {

// Pixels (width × height) a decoded image may have; 2^28 unless changed.
extern int64_t MaxImagePixels;

// True when a W × H image stays within MaxImagePixels (negative sizes never do).
bool WithinPixelBudget(int64_t w, int64_t h);

}  // namespace orv
