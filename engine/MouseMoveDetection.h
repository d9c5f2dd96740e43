#pragma once
// Whether the mouse moved noticeably and how long it has rested: the screen-saver and exit-on-move
// modes of the input mapping end the show on a move, the overlay hides its navigation panel while the
// mouse rests. Times are the application's 32-bit millisecond tick (AppTimeGetTime, which tests
// replace), compared as unsigned differences so that a wrapping tick does no harm. Main thread.

#include <cstdint>

#include "foundation/SysObj.h"

namespace orv {

class TMouseMoveDetector : public TRefObject {
 public:
  // The application's millisecond tick.
  virtual uint32_t GetTime();
  // The first call records the position and answers false; later ones answer true, and record the
  // position and the time, when the mouse moved by more than 5 pixels (the sum of both axes).
  bool MoveDetect(int32_t x, int32_t y);
  // Hidden: the mouse counts as long resting at once; otherwise the rest starts again at the next
  // IsHidden.
  void Reset(bool hidden);
  // The mouse has rested longer than RestInterval.
  bool IsHidden();

  int32_t MoveCount = 0;
  bool Restart = false;
  int32_t LastX = 0;
  int32_t LastY = 0;
  uint32_t LastMoveTime = 0;
  // Set by the owner; 0 at creation.
  uint32_t RestInterval = 0;
};

}  // namespace orv
