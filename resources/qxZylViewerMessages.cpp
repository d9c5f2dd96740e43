/*
 * Copies the embedded message table into MESSAGES_TXT when its unit starts and swaps in an empty
 * string when the unit ends, so readers must do their work between the two.
 */
#include "resources/qxZylViewerMessages.h"

#include "foundation/qxUnits.h"
#include "resources/messages_txt.h"

namespace orv {

TByteString MESSAGES_TXT;

namespace {

void StartZylViewerMessages() {
  const std::span<const uint8_t> bytes = embedded::messages_txt();
  MESSAGES_TXT = ByteString(TBytes(bytes.begin(), bytes.end()));
}

void EndZylViewerMessages() {
  MESSAGES_TXT = TByteString();
}

TUnitRegistration ZylViewerMessagesUnit(uo_qxZylViewerMessages, "qxZylViewerMessages", StartZylViewerMessages,
                                        EndZylViewerMessages);

}  // namespace

}  // namespace orv
