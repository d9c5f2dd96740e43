#include "media/AudioKernels.h"

#include <algorithm>
#include <bit>

#include "foundation/KernelClones.h"

#define ORV_AUDIO_KERNEL ORV_KERNEL_CLONES("avx2", "default")

namespace orv {

namespace {

constexpr int64_t kUnity = 65536;

// Two 16-bit samples of a stereo frame, read over the sample buffer.
using TFrameWord [[gnu::may_alias]] = uint32_t;
// Where the left sample of a frame word lies.
constexpr int kLeftShift = std::endian::native == std::endian::little ? 0 : 16;

inline int16_t ScaleUnit(int16_t sample, int32_t gain) {
  // The product of a 16-bit sample and a gain up to unity fits 32 bits, and its quotient 16.
  return int16_t((int32_t(sample) * gain) / 65536);
}

inline int16_t ScaleAny(int16_t sample, int64_t gain) {
  return int16_t(std::clamp<int64_t>((int64_t(sample) * gain) / 65536, -32768, 32767));
}

}  // namespace

ORV_AUDIO_KERNEL
void ResampleFramesLinear(const int16_t* in, int16_t* out, const int32_t* table, int32_t inFrames,
                          int32_t outFrames, int32_t channels) {
  // The positions rise; only the last few can lie on or after the last input frame, so the frames
  // before them are interpolated without looking.
  int32_t inside = outFrames;
  while (inside > 0 && (table[inside - 1] >> 8) + 1 >= inFrames) --inside;
  if (channels == 2) {
    // A stereo frame read as one 32-bit word: the loads of a frame and of the next become gathers.
    const auto* frames = reinterpret_cast<const TFrameWord*>(in);
    for (int32_t i = 0; i < inside; ++i) {
      const int32_t base = table[i] >> 8;
      const int32_t frac = table[i] & 255;
      const uint32_t a = frames[base];
      const uint32_t b = frames[base + 1];
      const int32_t l0 = int16_t(a >> kLeftShift);
      const int32_t r0 = int16_t(a >> (16 - kLeftShift));
      const int32_t l1 = int16_t(b >> kLeftShift);
      const int32_t r1 = int16_t(b >> (16 - kLeftShift));
      out[2 * i] = int16_t(l0 + (frac * (l1 - l0)) / 256);
      out[2 * i + 1] = int16_t(r0 + (frac * (r1 - r0)) / 256);
    }
  } else {
    for (int32_t i = 0; i < inside; ++i) {
      const int64_t at = int64_t(table[i] >> 8) * channels;
      const int32_t frac = table[i] & 255;
      for (int32_t c = 0; c < channels; ++c) {
        const int32_t s0 = in[at + c];
        out[int64_t(i) * channels + c] = int16_t(s0 + (frac * (in[at + channels + c] - s0)) / 256);
      }
    }
  }
  for (int32_t i = inside; i < outFrames; ++i) {
    const int64_t at = int64_t(std::min(table[i] >> 8, inFrames - 1)) * channels;
    for (int32_t c = 0; c < channels; ++c) out[int64_t(i) * channels + c] = in[at + c];
  }
}

ORV_AUDIO_KERNEL
void ScaleSamplesUnit(int16_t* samples, int32_t count, int32_t gain) {
  for (int32_t i = 0; i < count; ++i) samples[i] = ScaleUnit(samples[i], gain);
}

ORV_AUDIO_KERNEL
void ScaleSamples(int16_t* samples, int32_t count, int64_t gain) {
  for (int32_t i = 0; i < count; ++i) samples[i] = ScaleAny(samples[i], gain);
}

ORV_AUDIO_KERNEL
void ScaleFramesRamp(int16_t* samples, int64_t frames, int32_t channels, int64_t g, int64_t d) {
  if (frames <= 0) return;
  const int64_t last = g + (frames - 1) * d;
  // Gains from 0 to unity on stereo frames: the gain with 14 fraction bits fits 32 bits, and over a
  // block of 16384 frames its rounding stays below half a step of the 16.16 gain.
  if (channels == 2 && std::min(g, last) >= 0 && std::max(g, last) + 32768 < ((kUnity + 1) << 16)) {
    int32_t g14 = int32_t(g >> 2);
    const int32_t d14 = int32_t(d >> 2);
    const int32_t n = int32_t(frames);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t gain = (g14 + 8192) >> 14;
      samples[2 * k] = ScaleUnit(samples[2 * k], gain);
      samples[2 * k + 1] = ScaleUnit(samples[2 * k + 1], gain);
      g14 += d14;
    }
    return;
  }
  for (int64_t k = 0; k < frames; ++k) {
    const int64_t gain = (g + k * d + 32768) >> 16;
    for (int32_t c = 0; c < channels; ++c)
      samples[k * channels + c] = ScaleAny(samples[k * channels + c], gain);
  }
}

ORV_AUDIO_KERNEL
void CopyToAccumulator(int32_t* acc, const int16_t* samples, int32_t count) {
  for (int32_t i = 0; i < count; ++i) acc[i] = samples[i];
}

ORV_AUDIO_KERNEL
void AddToAccumulator(int32_t* acc, const int16_t* samples, int32_t count) {
  for (int32_t i = 0; i < count; ++i) acc[i] += samples[i];
}

ORV_AUDIO_KERNEL
void SaturateAccumulator(int16_t* out, const int32_t* acc, int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = int16_t(std::clamp(acc[i], -32768, 32767));
}

}  // namespace orv
