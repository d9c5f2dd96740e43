/*
 * Keeps a running sum of the latest steps so that each pulse costs the same. Pulse records its
 * input even while passing it through, so the first step entering the ring is measured from the
 * pulse before.
 */
#include "engine/qxFrameInterpolation.h"

namespace orv {

namespace {
constexpr double MeanFactor = 0.03125;  // one 32nd: the ring's mean step
constexpr double PullFactor = 1.0 / 6.0;
}  // namespace

TFrameInterpolator::TFrameInterpolator() {
  Reset();
}

void TFrameInterpolator::Reset() {
  Skip = PassThroughPulses;
  Count = 0;
  RingIndex = 0;
  Sum = 0;
}

void TFrameInterpolator::SetPaused(bool paused) {
  if (paused) {
    Paused = true;
    Resume = false;
  } else if (Paused) {
    Resume = true;
  }
}

double TFrameInterpolator::Pulse(double x) {
  if (Paused || Skip > 0) {
    if (!Paused) --Skip;
    Output = x;
  } else {
    ++Count;
    if (Count > RingSize) Sum -= Deltas[static_cast<size_t>(RingIndex)];
    const double d = x - LastInput;
    Sum += d;
    Deltas[static_cast<size_t>(RingIndex)] = d;
    RingIndex = (RingIndex + 1) % RingSize;
    if (Count > RingSize) {
      // Steady steps of 16 sum to 512, which gives 16 again; an output still 6 behind then gains
      // 1.
      Output += Sum * MeanFactor;
      Output += (x - Output) * PullFactor;
    } else {
      Output = x;
    }
  }
  LastInput = x;
  if (Resume) {
    Resume = false;
    Paused = false;
  }
  return Output;
}

bool TFrameInterpolator::IsWorking() const {
  return Skip == 0 && Count > RingSize;
}

}  // namespace orv
