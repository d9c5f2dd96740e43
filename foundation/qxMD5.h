#pragma once
// The MD5 message digest (RFC 1321): an incremental context that takes bytes in pieces of any size,
// and a one-call form. The system uses it to stretch counters into random numbers and to fingerprint
// data, never to protect anything.

#include <array>
#include <cstdint>
#include <span>

namespace orv {

struct TMD5Context {
  uint32_t State[4];   // the chaining values
  uint32_t Count[2];   // bits added so far, low half first
  uint8_t Buffer[64];  // the bytes of the block being filled
};

using TMD5Hash = std::array<uint8_t, 16>;

// Clears the context and sets the starting chaining values.
void MD5Init(TMD5Context& ctx);
// Adds Count bytes of Bytes from Offset (a range cut to the array: an Offset below 0 counts as 0, a
// Count to what remains). The digest depends only on the bytes added, however they are split.
void MD5Add(TMD5Context& ctx, std::span<const uint8_t> bytes, int32_t offset, int32_t count);
// Pads, appends the bit length, and gives the digest; the context is cleared.
TMD5Hash MD5Finish(TMD5Context& ctx);
// Init, Add and Finish in one call.
TMD5Hash MD5HashBytes(std::span<const uint8_t> bytes, int32_t offset, int32_t count);

}  // namespace orv
