/*
 * Keeps one screen-saver object for the whole program, made on the first request, replaceable
 * through the setter and dropped when the unit ends.
 */
#include "player/qxScreenSaverUtils.h"

#include "foundation/qxUnits.h"

namespace orv {

namespace {

TRef<TScreenSaverUtils> Kept;

TUnitRegistration ScreenSaverUtilsUnit(uo_qxScreenSaverUtils, "qxScreenSaverUtils", nullptr,
                                       [] { SetScreenSaverUtils(nullptr); });

}  // namespace

TScreenSaverUtils* ScreenSaver() {
  if (!Kept) Kept = New<TScreenSaverUtils>();
  return Kept.Get();
}

void SetScreenSaverUtils(TRef<TScreenSaverUtils> utils) {
  Kept = std::move(utils);
}

}  // namespace orv
