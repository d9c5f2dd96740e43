/*
 * Copies the embedded style sheet into STYLES_TXT at unit start and empties it at unit end, so
 * readers must run between the two.
 */
#include "resources/qxControlStylesRes.h"

#include "foundation/qxUnits.h"
#include "resources/styles_txt.h"

namespace orv {

TByteString STYLES_TXT;

namespace {

void StartControlStylesRes() {
  const std::span<const uint8_t> bytes = embedded::styles_txt();
  STYLES_TXT = ByteString(TBytes(bytes.begin(), bytes.end()));
}

void EndControlStylesRes() {
  STYLES_TXT = TByteString();
}

TUnitRegistration ControlStylesResUnit(uo_qxControlStylesRes, "qxControlStylesRes", StartControlStylesRes,
                                       EndControlStylesRes);

}  // namespace

}  // namespace orv
