#pragma once
// The sample loops the sound layer spends its time in: linear resampling of 16-bit frames, gains in
// 16.16 fixed point (constant and ramped) and the 32-bit mix accumulator. They are plain loops that
// the compiler vectorises; on x86-64 each is built a second time for AVX2 and the better one is
// picked when the program loads.

#include <cstdint>

namespace orv {

// Output frame i of a block takes input position table[i] in 1/256 frames: base = p >> 8 and the
// fraction p & 255 between frame base and base + 1 (truncated toward zero); frames on a whole
// position, and the last input frame, are copied.
void ResampleFramesLinear(const int16_t* in, int16_t* out, const int32_t* table, int32_t inFrames,
                          int32_t outFrames, int32_t channels);
// samples[i] := (samples[i] * gain) div 65536, toward zero, for a gain of 0 to 65536.
void ScaleSamplesUnit(int16_t* samples, int32_t count, int32_t gain);
// The same for any gain, saturated to the 16-bit range.
void ScaleSamples(int16_t* samples, int32_t count, int64_t gain);
// Frames of channels samples, frame k scaled with the 16.16 gain (g + k * d + 32768) >> 16 (g and d
// carry 16 more fraction bits).
void ScaleFramesRamp(int16_t* samples, int64_t frames, int32_t channels, int64_t g, int64_t d);
// acc[i] := samples[i]; acc[i] += samples[i]; out[i] := acc[i] saturated to 16 bits.
void CopyToAccumulator(int32_t* acc, const int16_t* samples, int32_t count);
void AddToAccumulator(int32_t* acc, const int16_t* samples, int32_t count);
void SaturateAccumulator(int16_t* out, const int32_t* acc, int32_t count);

}  // namespace orv
