#include "player/qxZylDialogUtils.h"

#include "show/loading/qxZylLoader2.h"

namespace orv::qxZylDialogUtils {

bool ZylProtection(TFormServices* /*formServices*/, TZylShowLocator* locator) {
  TIniFile* ini = locator ? locator->Project() : nullptr;
  if (!ini) return false;
  return !ini->ReadBool(u"Main", u"opt_usepass", false);
}

void ZylPrintDialog(TFormServices* /*formServices*/, TImage* /*image*/, int32_t /*slideIndex*/) {}

}  // namespace orv::qxZylDialogUtils
