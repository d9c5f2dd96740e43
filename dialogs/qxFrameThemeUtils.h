#pragma once
// The fade phase of themed controls: a value that runs from 0 to 1 (fading in) or back (fading
// out) over a given time on the application's millisecond clock, so that hover and focus looks
// blend instead of switching. A fade reversed half-way takes half its time back.
//
// Main thread only (the clock is the application's).

#include <cstdint>

namespace orv {

struct TAniState {
  bool Active = false;
  bool Target = false;  // fading towards 1 when true
  float Start = 0;      // millisecond tick
  float Speed = 0;      // phase per millisecond; negative when fading out
};

// The phase now, 0 .. 1; an ended fade becomes inactive and answers its target.
float GetAniPhase(TAniState& state);
// Fades towards Target over Duration milliseconds for a whole fade; whether anything changed.
bool SetAniTarget(TAniState& state, bool target, uint32_t duration);

}  // namespace orv
