/*
 * Holds the hook pointers, null until a back end fills them, and pairs three with a named
 * filled-or-not test; the optional GetSystemICC has no such test.
 */
#include "imaging/ImagingPorting.h"

#include "foundation/qxUnits.h"

namespace orv {

TIsHeifDataFunc IsHeifDataHook = nullptr;
TDecodeHeifFunc DecodeHeifHook = nullptr;
TGetColorTransformFunc ColorTransformFunc = nullptr;
TGetSystemICCFunc GetSystemICC = nullptr;

namespace {

const TPortingHook IsHeifDataFilled("IsHeifDataHook", [] { return IsHeifDataHook != nullptr; });
const TPortingHook DecodeHeifFilled("DecodeHeifHook", [] { return DecodeHeifHook != nullptr; });
const TPortingHook ColorTransformFilled("ColorTransformFunc", [] { return ColorTransformFunc != nullptr; });

}  // namespace

}  // namespace orv
