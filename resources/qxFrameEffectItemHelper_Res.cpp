/*
 * Supplies the PNG bytes of three shapes in four scales and of four single-size pictures through
 * 16 global strings. The start function copies them from embedded arrays, the end function empties
 * them, and the registration object gives both to the unit system. Code that uses the globals must
 * run between these two calls, because outside them the strings are empty.
 */
#include "resources/qxFrameEffectItemHelper_Res.h"

#include "foundation/qxUnits.h"
#include "resources/BtnOpen_png.h"
#include "resources/Circle100_png.h"
#include "resources/Circle125_png.h"
#include "resources/Circle150_png.h"
#include "resources/Circle200_png.h"
#include "resources/Diamond100_png.h"
#include "resources/Diamond125_png.h"
#include "resources/Diamond150_png.h"
#include "resources/Diamond200_png.h"
#include "resources/SpeedBtnHot_png.h"
#include "resources/SpeedBtnPressed_png.h"
#include "resources/SpeedBtnReg_png.h"
#include "resources/Square100_png.h"
#include "resources/Square125_png.h"
#include "resources/Square150_png.h"
#include "resources/Square200_png.h"

namespace orv {

TByteString CCIRCLE_100_PNG;
TByteString CCIRCLE_125_PNG;
TByteString CCIRCLE_150_PNG;
TByteString CCIRCLE_200_PNG;
TByteString CDIAMOND_100_PNG;
TByteString CDIAMOND_125_PNG;
TByteString CDIAMOND_150_PNG;
TByteString CDIAMOND_200_PNG;
TByteString CSQUARE_100_PNG;
TByteString CSQUARE_125_PNG;
TByteString CSQUARE_150_PNG;
TByteString CSQUARE_200_PNG;
// From here on the names carry no scale, as each picture comes in one size; a caller that needs
// another size has to stretch it.
TByteString CBTNOPEN_PNG;
TByteString CSPEEDBTN_HOT_PNG;
TByteString CSPEEDBTN_PRESSED_PNG;
TByteString CSPEEDBTN_REG_PNG;

namespace {

// Copies by range, so the length comes from the span and not from a terminating zero.
TByteString FromSpan(std::span<const uint8_t> bytes) {
  return ByteString(TBytes(bytes.begin(), bytes.end()));
}

// Must run before the first use of a picture; an unfilled string gives no error here, only empty
// data for a decoder.
void StartFrameEffectItemHelperRes() {
  CCIRCLE_100_PNG = FromSpan(embedded::Circle100_png());
  CCIRCLE_125_PNG = FromSpan(embedded::Circle125_png());
  CCIRCLE_150_PNG = FromSpan(embedded::Circle150_png());
  CCIRCLE_200_PNG = FromSpan(embedded::Circle200_png());
  CDIAMOND_100_PNG = FromSpan(embedded::Diamond100_png());
  CDIAMOND_125_PNG = FromSpan(embedded::Diamond125_png());
  CDIAMOND_150_PNG = FromSpan(embedded::Diamond150_png());
  CDIAMOND_200_PNG = FromSpan(embedded::Diamond200_png());
  CSQUARE_100_PNG = FromSpan(embedded::Square100_png());
  CSQUARE_125_PNG = FromSpan(embedded::Square125_png());
  CSQUARE_150_PNG = FromSpan(embedded::Square150_png());
  CSQUARE_200_PNG = FromSpan(embedded::Square200_png());
  CBTNOPEN_PNG = FromSpan(embedded::BtnOpen_png());
  CSPEEDBTN_HOT_PNG = FromSpan(embedded::SpeedBtnHot_png());
  CSPEEDBTN_PRESSED_PNG = FromSpan(embedded::SpeedBtnPressed_png());
  CSPEEDBTN_REG_PNG = FromSpan(embedded::SpeedBtnReg_png());
}

// Takes the same 16 names as the start function; keep both lists equal when a picture is added.
void EndFrameEffectItemHelperRes() {
  CCIRCLE_100_PNG = TByteString();
  CCIRCLE_125_PNG = TByteString();
  CCIRCLE_150_PNG = TByteString();
  CCIRCLE_200_PNG = TByteString();
  CDIAMOND_100_PNG = TByteString();
  CDIAMOND_125_PNG = TByteString();
  CDIAMOND_150_PNG = TByteString();
  CDIAMOND_200_PNG = TByteString();
  CSQUARE_100_PNG = TByteString();
  CSQUARE_125_PNG = TByteString();
  CSQUARE_150_PNG = TByteString();
  CSQUARE_200_PNG = TByteString();
  CBTNOPEN_PNG = TByteString();
  CSPEEDBTN_HOT_PNG = TByteString();
  CSPEEDBTN_PRESSED_PNG = TByteString();
  CSPEEDBTN_REG_PNG = TByteString();
}

TUnitRegistration FrameEffectItemHelperResUnit(uo_qxFrameEffectItemHelper_Res, "qxFrameEffectItemHelper_Res",
                                               StartFrameEffectItemHelperRes, EndFrameEffectItemHelperRes);

}  // namespace

}  // namespace orv
