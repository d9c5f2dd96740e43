#pragma once
// The player's locale services over ICU and the system version from uname: fills SYSINFO and the
// system version numbers of PlayerPorting.h at its unit start.
//
// The user's language is the first entry of LANGUAGE unless LC_ALL or LC_MESSAGES is "C" or
// "POSIX", else LC_ALL, LC_MESSAGES, then LANG, with any ".encoding" and "@modifier" removed; "C",
// "POSIX" and no setting at all mean "en_US". Names, separators and dates come from ICU's data for
// that language; the process locale is never consulted.

#include <string>

#include "foundation/qxLocal.h"
#include "player/PlayerPorting.h"

namespace orv {

// Formats dates in one of the system's four styles through ICU.
class TIcuDateConverter : public TDateConverter {
 public:
  using TDateConverter::TDateConverter;
  // Format "Short", "Medium", "Long", "Full"; anything else is the medium style.
  std::u16string DateToStrInt(const TDateComponents& date, const std::u16string& format) override;
};

// The language id the environment names (the rule above).
std::u16string GetUserLanguageID();

}  // namespace orv
