/*
 * Measures movement from the last accepted position, so slow drift adds up until it reaches 6
 * pixels, and rest as the time since that move.
 */
#include "engine/MouseMoveDetection.h"

#include <cstdlib>

#include "app/qxTimer2.h"

namespace orv {

uint32_t TMouseMoveDetector::GetTime() {
  return AppTimeGetTime();
}

bool TMouseMoveDetector::MoveDetect(int32_t x, int32_t y) {
  if (MoveCount == 0) {
    LastX = x;
    LastY = y;
    ++MoveCount;
    return false;
  }
  // In 64 bits: window coordinates may lie anywhere in the 32-bit range.
  const int64_t d = std::llabs(int64_t(x) - LastX) + std::llabs(int64_t(y) - LastY);
  if (d < 6) return false;
  LastX = x;
  LastY = y;
  LastMoveTime = GetTime();
  if (MoveCount < INT32_MAX) ++MoveCount;
  return true;
}

void TMouseMoveDetector::Reset(bool hidden) {
  Restart = !hidden;
  // Dates the last move just beyond the interval, so IsHidden answers true at once; unsigned
  // wrap-around keeps this right near tick 0.
  if (hidden) LastMoveTime = GetTime() - RestInterval - 1;
}

bool TMouseMoveDetector::IsHidden() {
  const uint32_t now = GetTime();
  if (Restart) {
    Restart = false;
    LastMoveTime = now;
  }
  return uint32_t(now - LastMoveTime) > RestInterval;
}

}  // namespace orv
