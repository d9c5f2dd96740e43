/*
 * Fills the global ICC profile strings from data compiled into the program when the unit starts,
 * and empties them when it ends. Code that reads a profile outside that span finds an empty
 * string.
 */
#include "resources/qxColorProfilesRes.h"

#include "foundation/qxUnits.h"
#include "resources/AdobeRGB1998_icc.h"
#include "resources/FunkyRGB_icc.h"
#include "resources/Rec2020_Rec1886_icc.h"
#include "resources/Rec2020_g24_icc.h"
#include "resources/Rec2020_icc.h"
#include "resources/sRGB_icc.h"

namespace orv {

TByteString SRGB_ICM;
TByteString ADOBERGB1998_ICC;
TByteString REC2020_V4_ICC;
TByteString REC2020_G24_V4_ICC;
TByteString FUNKY_ICC;
TByteString REC2020_REC1886_ICC;

namespace {

// Copies the bytes by length, so zero bytes inside a profile do not cut it short.
TByteString FromEmbedded(std::span<const uint8_t> bytes) {
  return ByteString(TBytes(bytes.begin(), bytes.end()));
}

void StartColorProfilesRes() {
  SRGB_ICM = FromEmbedded(embedded::sRGB_icc());
  ADOBERGB1998_ICC = FromEmbedded(embedded::AdobeRGB1998_icc());
  REC2020_V4_ICC = FromEmbedded(embedded::Rec2020_icc());
  REC2020_G24_V4_ICC = FromEmbedded(embedded::Rec2020_g24_icc());
  FUNKY_ICC = FromEmbedded(embedded::FunkyRGB_icc());
  REC2020_REC1886_ICC = FromEmbedded(embedded::Rec2020_Rec1886_icc());
}

// Must name the same strings as the start procedure; one left out would keep its bytes after the
// unit's end.
void EndColorProfilesRes() {
  SRGB_ICM = TByteString();
  ADOBERGB1998_ICC = TByteString();
  REC2020_V4_ICC = TByteString();
  REC2020_G24_V4_ICC = TByteString();
  FUNKY_ICC = TByteString();
  REC2020_REC1886_ICC = TByteString();
}

TUnitRegistration ColorProfilesResUnit(uo_qxColorProfilesRes, "qxColorProfilesRes", StartColorProfilesRes,
                                       EndColorProfilesRes);

}  // namespace

}  // namespace orv
