/*
 * Carries nine tab strip pictures, four BMP and five PNG, as global strings that are filled at
 * unit start and emptied at unit end. The registration object passes on both functions; outside
 * that period the strings are empty.
 */
#include "resources/qxTabPanelRes.h"

#include "foundation/qxUnits.h"
#include "resources/SelectedTab1_png.h"
#include "resources/SelectedTab2_png.h"
#include "resources/SelectedTab3_png.h"
#include "resources/TabBkgnd1_png.h"
#include "resources/TabBkgnd2_png.h"
#include "resources/TabPage_bmp.h"
#include "resources/TabPress1_bmp.h"
#include "resources/TabPress2_bmp.h"
#include "resources/TabUnpress_bmp.h"

namespace orv {

TByteString PAGE_BMP;
TByteString PRESS1_BMP;
TByteString PRESS2_BMP;
TByteString UNPRESS_BMP;
TByteString SELECTEDTAB1_PNG;
TByteString SELECTEDTAB2_PNG;
TByteString SELECTEDTAB3_PNG;
TByteString TABBKGND1_PNG;
TByteString TABBKGND2_PNG;

namespace {

TByteString FromSpan(std::span<const uint8_t> bytes) {
  return ByteString(TBytes(bytes.begin(), bytes.end()));
}

// The embedded names of the BMP files begin with Tab, but their globals do not: TabPage_bmp goes
// to PAGE_BMP.
void StartTabPanelRes() {
  PAGE_BMP = FromSpan(embedded::TabPage_bmp());
  PRESS1_BMP = FromSpan(embedded::TabPress1_bmp());
  PRESS2_BMP = FromSpan(embedded::TabPress2_bmp());
  UNPRESS_BMP = FromSpan(embedded::TabUnpress_bmp());
  SELECTEDTAB1_PNG = FromSpan(embedded::SelectedTab1_png());
  SELECTEDTAB2_PNG = FromSpan(embedded::SelectedTab2_png());
  SELECTEDTAB3_PNG = FromSpan(embedded::SelectedTab3_png());
  TABBKGND1_PNG = FromSpan(embedded::TabBkgnd1_png());
  TABBKGND2_PNG = FromSpan(embedded::TabBkgnd2_png());
}

void EndTabPanelRes() {
  // The list holds addresses, so the assignment reaches the globals; a list of strings would empty
  // only copies. A new picture must be added here as well as in StartTabPanelRes.
  for (TByteString* s : {&PAGE_BMP, &PRESS1_BMP, &PRESS2_BMP, &UNPRESS_BMP, &SELECTEDTAB1_PNG,
                         &SELECTEDTAB2_PNG, &SELECTEDTAB3_PNG, &TABBKGND1_PNG, &TABBKGND2_PNG})
    *s = TByteString();
}

TUnitRegistration TabPanelResUnit(uo_qxTabPanelRes, "qxTabPanelRes", StartTabPanelRes, EndTabPanelRes);

}  // namespace

}  // namespace orv
