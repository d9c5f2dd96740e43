#include "app/qxMouseCursor.h"

namespace orv {

namespace {

int32_t NoCursorByName(const std::u16string&) {
  return 0;
}

int32_t NoCustomCursor(TImage*, TPoint) {
  return 0;
}

}  // namespace

TLoadCursorProc LoadCursor = &NoCursorByName;
TCreateCursorProc CreateCursor = &NoCustomCursor;

}  // namespace orv
