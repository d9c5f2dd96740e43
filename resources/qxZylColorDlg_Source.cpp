/*
 * Offers three colour dialog pictures in four scales, 12 global PNG strings in all. The start
 * function copies the embedded arrays into them and the end function empties them again; the
 * registration object at the bottom hands both to the unit system. A picture can be read only
 * between these calls.
 */
#include "resources/qxZylColorDlg_Source.h"

#include "foundation/qxUnits.h"
#include "resources/ColorBarArrow100_png.h"
#include "resources/ColorBarArrow125_png.h"
#include "resources/ColorBarArrow150_png.h"
#include "resources/ColorBarArrow200_png.h"
#include "resources/ColorDlgCircle100_png.h"
#include "resources/ColorDlgCircle125_png.h"
#include "resources/ColorDlgCircle150_png.h"
#include "resources/ColorDlgCircle200_png.h"
#include "resources/Pipette100_png.h"
#include "resources/Pipette125_png.h"
#include "resources/Pipette150_png.h"
#include "resources/Pipette200_png.h"

namespace orv {

// The scale follows the name directly, without an underscore, in all three groups.
TByteString COLORBAR_ARROW100_PNG;
TByteString COLORBAR_ARROW125_PNG;
TByteString COLORBAR_ARROW150_PNG;
TByteString COLORBAR_ARROW200_PNG;
TByteString COLORDLG_CIRCLE100_PNG;
TByteString COLORDLG_CIRCLE125_PNG;
TByteString COLORDLG_CIRCLE150_PNG;
TByteString COLORDLG_CIRCLE200_PNG;
TByteString PIPETTE100_PNG;
TByteString PIPETTE125_PNG;
TByteString PIPETTE150_PNG;
TByteString PIPETTE200_PNG;

namespace {

// Builds the string from a copied range, so the embedded array itself is never changed through a
// global.
TByteString FromSpan(std::span<const uint8_t> bytes) {
  return ByteString(TBytes(bytes.begin(), bytes.end()));
}

// Each group goes from 100 to 200; a swapped pair would still compile and would show only as a
// picture of the wrong size.
void StartZylColorDlgSource() {
  COLORBAR_ARROW100_PNG = FromSpan(embedded::ColorBarArrow100_png());
  COLORBAR_ARROW125_PNG = FromSpan(embedded::ColorBarArrow125_png());
  COLORBAR_ARROW150_PNG = FromSpan(embedded::ColorBarArrow150_png());
  COLORBAR_ARROW200_PNG = FromSpan(embedded::ColorBarArrow200_png());
  COLORDLG_CIRCLE100_PNG = FromSpan(embedded::ColorDlgCircle100_png());
  COLORDLG_CIRCLE125_PNG = FromSpan(embedded::ColorDlgCircle125_png());
  COLORDLG_CIRCLE150_PNG = FromSpan(embedded::ColorDlgCircle150_png());
  COLORDLG_CIRCLE200_PNG = FromSpan(embedded::ColorDlgCircle200_png());
  PIPETTE100_PNG = FromSpan(embedded::Pipette100_png());
  PIPETTE125_PNG = FromSpan(embedded::Pipette125_png());
  PIPETTE150_PNG = FromSpan(embedded::Pipette150_png());
  PIPETTE200_PNG = FromSpan(embedded::Pipette200_png());
}

// Replaces the content but keeps the variables, so the start function can fill them again later.
void EndZylColorDlgSource() {
  COLORBAR_ARROW100_PNG = TByteString();
  COLORBAR_ARROW125_PNG = TByteString();
  COLORBAR_ARROW150_PNG = TByteString();
  COLORBAR_ARROW200_PNG = TByteString();
  COLORDLG_CIRCLE100_PNG = TByteString();
  COLORDLG_CIRCLE125_PNG = TByteString();
  COLORDLG_CIRCLE150_PNG = TByteString();
  COLORDLG_CIRCLE200_PNG = TByteString();
  PIPETTE100_PNG = TByteString();
  PIPETTE125_PNG = TByteString();
  PIPETTE150_PNG = TByteString();
  PIPETTE200_PNG = TByteString();
}

// Last in the file, so that the strings are constructed before it and destroyed after it.
TUnitRegistration ZylColorDlgSourceUnit(uo_qxZylColorDlg_Source, "qxZylColorDlg_Source",
                                        StartZylColorDlgSource, EndZylColorDlgSource);

}  // namespace

}  // namespace orv
