/*
 * Keeps four button sheets and six preset pictures as global PNG byte strings, filled from
 * embedded arrays when the unit starts and emptied when it ends. The registration object at the
 * bottom connects the two functions to the unit system, and users read the globals in between.
 */
#include "resources/qxEffectResource.h"

#include "foundation/qxUnits.h"
#include "resources/BtnRes100_png.h"
#include "resources/BtnRes125_png.h"
#include "resources/BtnRes150_png.h"
#include "resources/BtnRes200_png.h"
#include "resources/Preset4V1_png.h"
#include "resources/Preset4V2_png.h"
#include "resources/Preset8V1_png.h"
#include "resources/Preset8V2_png.h"
#include "resources/Preset8V3_png.h"
#include "resources/PresetBtnCustom_png.h"

namespace orv {

// A sheet has 8 + 8 + 2 + 6 = 24 cells in 8 columns and 3 rows. The cell edge is the sheet width
// divided by 8, which equals its height divided by 3: 160 / 8 = 60 / 3 = 20, then 25, 30 and 40
// for the larger sheets.
TByteString BTNRES100_PNG;
TByteString BTNRES125_PNG;
TByteString BTNRES150_PNG;
TByteString BTNRES200_PNG;
// The preset pictures exist at one scale only, so a larger display has no sharper picture to
// choose here.
TByteString PRESET4V1_100_PNG;
TByteString PRESET4V2_100_PNG;
TByteString PRESET8V1_100_PNG;
TByteString PRESET8V2_100_PNG;
TByteString PRESET8V3_100_PNG;
TByteString PRESETBTNCUSTOM_100_PNG;

namespace {

TByteString FromSpan(std::span<const uint8_t> bytes) {
  return ByteString(TBytes(bytes.begin(), bytes.end()));
}

void StartEffectResource() {
  BTNRES100_PNG = FromSpan(embedded::BtnRes100_png());
  BTNRES125_PNG = FromSpan(embedded::BtnRes125_png());
  BTNRES150_PNG = FromSpan(embedded::BtnRes150_png());
  BTNRES200_PNG = FromSpan(embedded::BtnRes200_png());
  // The embedded names of the presets have no scale, while the globals carry 100.
  PRESET4V1_100_PNG = FromSpan(embedded::Preset4V1_png());
  PRESET4V2_100_PNG = FromSpan(embedded::Preset4V2_png());
  PRESET8V1_100_PNG = FromSpan(embedded::Preset8V1_png());
  PRESET8V2_100_PNG = FromSpan(embedded::Preset8V2_png());
  PRESET8V3_100_PNG = FromSpan(embedded::Preset8V3_png());
  PRESETBTNCUSTOM_100_PNG = FromSpan(embedded::PresetBtnCustom_png());
}

void EndEffectResource() {
  BTNRES100_PNG = TByteString();
  BTNRES125_PNG = TByteString();
  BTNRES150_PNG = TByteString();
  BTNRES200_PNG = TByteString();
  PRESET4V1_100_PNG = TByteString();
  PRESET4V2_100_PNG = TByteString();
  PRESET8V1_100_PNG = TByteString();
  PRESET8V2_100_PNG = TByteString();
  PRESET8V3_100_PNG = TByteString();
  PRESETBTNCUSTOM_100_PNG = TByteString();
}

TUnitRegistration EffectResourceUnit(uo_qxEffectResource, "qxEffectResource", StartEffectResource,
                                     EndEffectResource);

}  // namespace

}  // namespace orv
