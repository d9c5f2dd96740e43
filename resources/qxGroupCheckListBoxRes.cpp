/*
 * Gives the three states of a delete cross as global BMP strings, filled at unit start and emptied
 * at unit end by the functions registered below.
 */
#include "resources/qxGroupCheckListBoxRes.h"

#include "foundation/qxUnits.h"
#include "resources/DelHot_bmp.h"
#include "resources/DelNormal_bmp.h"
#include "resources/DelPressed_bmp.h"

namespace orv {

TByteString DEL_NORMAL;
TByteString DEL_HOT;
// The shift of two pixels makes this picture 11 + 2 = 13 pixels wide and high, so drawing all
// three states from the same top left corner produces the pressed movement.
TByteString DEL_PRESSED;

namespace {

TByteString FromSpan(std::span<const uint8_t> bytes) {
  return ByteString(TBytes(bytes.begin(), bytes.end()));
}

void StartGroupCheckListBoxRes() {
  DEL_NORMAL = FromSpan(embedded::DelNormal_bmp());
  DEL_HOT = FromSpan(embedded::DelHot_bmp());
  DEL_PRESSED = FromSpan(embedded::DelPressed_bmp());
}

void EndGroupCheckListBoxRes() {
  DEL_NORMAL = TByteString();
  DEL_HOT = TByteString();
  DEL_PRESSED = TByteString();
}

TUnitRegistration GroupCheckListBoxResUnit(uo_qxGroupCheckListBoxRes, "qxGroupCheckListBoxRes",
                                           StartGroupCheckListBoxRes, EndGroupCheckListBoxRes);

}  // namespace

}  // namespace orv
