/*
 * Packs ten fixed point lists into byte blobs at compile time and hands them out by name or by
 * number. Each point table goes with its display name through MakeSpread into a constexpr array, a
 * public span views that array, and SpreadPreset returns one of the spans. The bytes live in
 * static storage, so callers get views they need not free.
 */
#include "generators/qxShadowSpreadsRes.h"

#include <array>
#include <cstddef>

namespace orv::qxShadowSpreadsRes {

namespace {

// One byte per coordinate keeps both in 0..255, which is why MakeSpread can write the high half of
// each 16-bit value as zero.
struct TSpreadPoint {
  uint8_t X, Y;
};

// The blob of one preset, laid out at compile time from its name and points (ends included).
template <size_t N, size_t Count>
constexpr std::array<uint8_t, 4 + (N - 1) + 2 + 4 * Count> MakeSpread(const char (&name)[N],
                                                                      const TSpreadPoint (&points)[Count]) {
  // The "Linear" blob, for instance, takes 4 + 6 + 2 + 4 x 2 = 20 bytes; the literal's terminating
  // zero is counted in N but not stored.
  std::array<uint8_t, 4 + (N - 1) + 2 + 4 * Count> out{};
  size_t i = 0;
  // Only the low length byte is filled, so a name has to stay within 255 characters.
  out[i++] = uint8_t(N - 1);
  out[i++] = 0;
  out[i++] = 0;
  out[i++] = 0;
  for (size_t c = 0; c + 1 < N; ++c) out[i++] = uint8_t(name[c]);
  out[i++] = 0;
  out[i++] = uint8_t(Count);
  for (const TSpreadPoint& p : points) {
    // X goes first: the point {128, 255} is stored as 0, 128, 0, 255.
    out[i++] = 0;
    out[i++] = p.X;
    out[i++] = 0;
    out[i++] = p.Y;
  }
  return out;
}

// Points run in rising X in each table, and a table need not span the full range: kCoveShallow
// stops at X = 128.
constexpr TSpreadPoint kLinear[] = {{0, 0}, {255, 255}};
constexpr TSpreadPoint kCone[] = {{0, 0}, {128, 255}, {255, 0}};
constexpr TSpreadPoint kConeInv[] = {{0, 255}, {128, 0}, {255, 255}};
constexpr TSpreadPoint kCoveDeep[] = {{1, 63}, {148, 110}, {192, 255}};
constexpr TSpreadPoint kCoveShallow[] = {{0, 127}, {83, 174}, {128, 255}};
constexpr TSpreadPoint kGaussian[] = {{0, 0}, {63, 11}, {113, 63}, {146, 194}, {191, 241}, {255, 255}};
constexpr TSpreadPoint kHalfRound[] = {{0, 0}, {27, 84}, {81, 178}, {173, 236}, {255, 255}};
constexpr TSpreadPoint kRing[] = {{0, 0}, {86, 255}, {172, 0}, {255, 255}};
constexpr TSpreadPoint kRingDouble[] = {{0, 0}, {48, 255}, {105, 0}, {158, 253}, {214, 1}, {255, 255}};
constexpr TSpreadPoint kTooth[] = {{0, 0}, {64, 127}, {128, 1}, {193, 127}, {255, 0}};

constexpr auto kLinearData = MakeSpread("Linear", kLinear);
constexpr auto kConeData = MakeSpread("Cone", kCone);
constexpr auto kConeInvData = MakeSpread("Cone - Inverted", kConeInv);
constexpr auto kCoveDeepData = MakeSpread("Cove - Deep", kCoveDeep);
constexpr auto kCoveShallowData = MakeSpread("Cove - Shallow", kCoveShallow);
constexpr auto kGaussianData = MakeSpread("Gaussian", kGaussian);
constexpr auto kHalfRoundData = MakeSpread("Half Round", kHalfRound);
constexpr auto kRingData = MakeSpread("Ring", kRing);
constexpr auto kRingDoubleData = MakeSpread("Ring - Double", kRingDouble);
constexpr auto kToothData = MakeSpread("Tooth", kTooth);

}  // namespace

const std::span<const uint8_t> Linear{kLinearData};
const std::span<const uint8_t> Cone{kConeData};
const std::span<const uint8_t> ConeInv{kConeInvData};
const std::span<const uint8_t> CoveDeep{kCoveDeepData};
const std::span<const uint8_t> CoveShallow{kCoveShallowData};
const std::span<const uint8_t> Gaussian{kGaussianData};
const std::span<const uint8_t> HalfRound{kHalfRoundData};
const std::span<const uint8_t> Ring{kRingData};
const std::span<const uint8_t> RingDouble{kRingDoubleData};
const std::span<const uint8_t> Tooth{kToothData};

// Case numbers follow the preset order of the header; a new preset needs a case here and a higher
// SpreadPresetCount there.
std::span<const uint8_t> SpreadPreset(int32_t index) {
  switch (index) {
    case 0:
      return Linear;
    case 1:
      return Cone;
    case 2:
      return ConeInv;
    case 3:
      return CoveDeep;
    case 4:
      return CoveShallow;
    case 5:
      return Gaussian;
    case 6:
      return HalfRound;
    case 7:
      return Ring;
    case 8:
      return RingDouble;
    case 9:
      return Tooth;
    default:
      return {};
  }
}

}  // namespace orv::qxShadowSpreadsRes
