#include "toolkit/qxStdTabControl.h"

namespace orv {

TAllocTabControlFunc ALLOCTABCONTROL = nullptr;

int32_t TFramePage::HitTest(int32_t /*x*/, int32_t /*y*/) {
  return 0;
}

}  // namespace orv
