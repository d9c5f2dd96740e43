/*
 * Copies one embedded PNG into a global string at unit start and empties it at unit end.
 */
#include "resources/qxMusIcoRes.h"

#include "foundation/qxUnits.h"
#include "resources/MusIco_png.h"

namespace orv {

TByteString MUSICO_PNG;

namespace {

void StartMusIcoRes() {
  // The span is only a view; the next line makes the copy that outlasts this function.
  const std::span<const uint8_t> bytes = embedded::MusIco_png();
  MUSICO_PNG = ByteString(TBytes(bytes.begin(), bytes.end()));
}

void EndMusIcoRes() {
  MUSICO_PNG = TByteString();
}

TUnitRegistration MusIcoResUnit(uo_qxMusIcoRes, "qxMusIcoRes", StartMusIcoRes, EndMusIcoRes);

}  // namespace

}  // namespace orv
