#include "app/qxMouseCursor.h"

#include "foundation/qxUnits.h"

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

namespace {

// The default makes no cursor, so that the portable units run without a desktop; a program has one.
const TPortingHook CreateCursorFilled("CreateCursor", [] { return CreateCursor != &NoCustomCursor; });

}  // namespace

}  // namespace orv
