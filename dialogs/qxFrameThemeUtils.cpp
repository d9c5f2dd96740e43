/*
 * Works out a fade's phase on demand from a start tick and a speed, and sets both anew when the
 * target turns, so the phase runs on without a jump.
 */
#include "dialogs/qxFrameThemeUtils.h"

#include <cmath>

#include "app/qxTimer2.h"

namespace orv {

float GetAniPhase(TAniState& state) {
  if (state.Active) {
    const float x = (float(AppTimeGetTime()) - state.Start) * state.Speed;
    if ((state.Speed > 0 && x < 1) || (state.Speed < 0 && x > 0)) return x;
    state.Active = false;
  }
  return state.Target ? 1.0f : 0.0f;
}

bool SetAniTarget(TAniState& state, bool target, uint32_t duration) {
  const bool changed = state.Active || target != state.Target;
  if (changed && duration > 0) {
    const float f = GetAniPhase(state);
    const float left = std::round(float(duration) * (target ? 1 - f : f));
    if (left < 1) {
      state.Active = false;
    } else {
      const float sign = target ? 1.0f : -1.0f;
      // Back-dates the start so the phase goes on from f: with duration 200, f 0.25 and target
      // true it lies 50 ms ago.
      state.Start = float(AppTimeGetTime()) - float(duration) * sign * f;
      state.Speed = sign / float(duration);
      state.Active = true;
    }
  } else {
    state.Active = false;
  }
  state.Target = target;
  return changed;
}

}  // namespace orv
