#pragma once
// The ten spread presets of shadows, kept as the blobs tone curves read (TCurvesData::LoadPresetData):
// a 32-bit little-endian name length, the name, then the curve's points in the point form (16-bit
// big-endian count, start, inner points, end). Index i of SpreadPreset is preset i.

#include <cstdint>
#include <span>

namespace orv::qxShadowSpreadsRes {

extern const std::span<const uint8_t> Linear;       // 0 "Linear"
extern const std::span<const uint8_t> Cone;         // 1 "Cone"
extern const std::span<const uint8_t> ConeInv;      // 2 "Cone - Inverted"
extern const std::span<const uint8_t> CoveDeep;     // 3 "Cove - Deep"
extern const std::span<const uint8_t> CoveShallow;  // 4 "Cove - Shallow"
extern const std::span<const uint8_t> Gaussian;     // 5 "Gaussian"
extern const std::span<const uint8_t> HalfRound;    // 6 "Half Round"
extern const std::span<const uint8_t> Ring;         // 7 "Ring"
extern const std::span<const uint8_t> RingDouble;   // 8 "Ring - Double"
extern const std::span<const uint8_t> Tooth;        // 9 "Tooth"

constexpr int32_t SpreadPresetCount = 10;

// The blob of preset Index; empty outside 0..9.
std::span<const uint8_t> SpreadPreset(int32_t index);

}  // namespace orv::qxShadowSpreadsRes
