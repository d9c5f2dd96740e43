/*
 * Bounds the slide count read from a show and gives the transition records their bodies; each
 * Dispose drops its references before the base class finishes.
 */
#include "show/loading/qxZylTypes2.h"

#include <algorithm>

namespace orv {

int32_t ReadSlidesCount(TIniList* times, bool* capped) {
  const int32_t count = ToInt(times ? times->FindIdent(u"opt_slidescount") : nullptr, 0);
  // Judged before the clamp: 100001 reports true, 100000 false.
  if (capped) *capped = count > MaxSlidesCount;
  return std::clamp(count, 0, MaxSlidesCount);
}

TZylEffect::TZylEffect(int32_t kind) : Kind(kind) {}

void TZylEffect::Dispose() {
  Section = nullptr;
  TRefObject::Dispose();
}

void TZylEffect::SetSmooth(double value) {
  Smooth = value < 0.1 ? 0.001 : value;
}

void TZylFilter::Dispose() {
  Effect = nullptr;
  DrawFilter = nullptr;
  TRefObject::Dispose();
}

}  // namespace orv
