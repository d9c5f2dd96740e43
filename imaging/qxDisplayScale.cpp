/*
 * Asks the hook anew on each call and derives scale and pixels per inch from its answer, caching
 * neither.
 */
#include "imaging/qxDisplayScale.h"

#include <cmath>

namespace orv {

TFirstWindowScaleFunc FirstWindowScaleHook = nullptr;

double GetFirstWindowScaleY() {
  const double s = FirstWindowScaleHook ? FirstWindowScaleHook() : 0.0;
  // Infinity passes s > 0, but lround in GetScreenPPI could not convert it.
  return (s > 0 && std::isfinite(s)) ? s : 1.0;
}

TSize GetScreenPPI() {
  if (!FirstWindowScaleHook) return DEFAULTPPI;
  // A scale of 1.25 gives 120.
  const auto ppi = static_cast<int32_t>(std::lround(96.0 * GetFirstWindowScaleY()));
  return TSize{ppi, ppi};
}

}  // namespace orv
