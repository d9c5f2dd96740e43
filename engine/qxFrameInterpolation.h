#pragma once
// Smooths the show clock. The raw time follows the audio clock, which moves in uneven steps; the
// smoothed time advances by the mean of the last 32 raw steps and is pulled a sixth of the way
// towards the raw time on every pulse. While paused, and for the first pulses after creation, the
// raw time passes through.

#include <array>
#include <cstdint>

#include "foundation/SysObj.h"

namespace orv {

class TFrameInterpolator : public TRefObject {
 public:
  static constexpr int32_t RingSize = 32;
  static constexpr int32_t PassThroughPulses = 16;

  TFrameInterpolator();

  // Pass-through pulses back to 16, the ring emptied; the output, the last input, the ring contents
  // and the pause flags stay.
  void Reset();
  // Pausing takes effect at once; resuming after the next pulse, which still passes through.
  void SetPaused(bool paused);
  // One frame: the raw time in, the smoothed time out.
  double Pulse(double x);
  // Past the pass-through pulses and with a full ring.
  bool IsWorking() const;

 private:
  double Output = 0;                      // NOLINT(readability-identifier-naming): the design's name
  int32_t Skip = 0;                       // NOLINT(readability-identifier-naming): the design's name
  double LastInput = 0;                   // NOLINT(readability-identifier-naming): the design's name
  std::array<double, RingSize> Deltas{};  // NOLINT(readability-identifier-naming): the design's name
  int32_t Count = 0;                      // NOLINT(readability-identifier-naming): the design's name
  int32_t RingIndex = 0;                  // NOLINT(readability-identifier-naming): the design's name
  double Sum = 0;                         // NOLINT(readability-identifier-naming): the design's name
  bool Paused = false;                    // NOLINT(readability-identifier-naming): the design's name
  bool Resume = false;                    // NOLINT(readability-identifier-naming): the design's name
};

}  // namespace orv
