#pragma once
// The display scale seen by the drawing code: the vertical backing scale of the first window and
// the screen's pixels per inch derived from it. The window layer fills the hook with its first
// window's scale (drawable size over window size); without a window the scale is 1.0 and the
// pixels per inch are DEFAULTPPI. Font sizes and icon sizes read the same value.

#include <cstdint>

#include "foundation/ziZevod.h"

namespace orv {

constexpr TSize DEFAULTPPI{96, 96};

// The first window's vertical backing scale; a nil hook, or an answer that is not above 0, means
// no window.
using TFirstWindowScaleFunc = double (*)();
extern TFirstWindowScaleFunc FirstWindowScaleHook;

double GetFirstWindowScaleY();
// 96 x the scale, rounded, in both directions.
TSize GetScreenPPI();

}  // namespace orv
