#pragma once
// What the player's back end provides. Portable units of player/ reach the user's language, the
// locale's names and formats and the system version only through these; the back end (icu/, over ICU
// and uname) fills them at its unit start:
//   icu/icuSysInfo   SYSINFO, SystemPlatform, SystemMajorVersion, SystemMinorVersion,
//                    SystemBugFixVersion
// The class a back end derives from: TSysInfo (below). A hook that no back end filled is named on
// standard error after the unit starts (and fails every test run). Each entry: its contract, then the
// threads that may call it.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxLocal.h"
#include "foundation/ziZevod.h"

namespace orv {

enum TLocaleInfoType : int32_t { lit_IdList, lit_Language, lit_Country };
enum TLocalizedSeparator : int32_t { lst_DecimalSep };
// The system's four date styles.
enum TSysDateStyle : int32_t { sds_Short, sds_Medium, sds_Long, sds_Full };

// The user's language and locale as the system knows them. The user's locale is the one of the
// user's first preferred language, re-read at every call (so tests may change the environment).
class TSysInfo : public TRefObject {
 public:
  // The first of the user's preferred languages, a language id with or without a region part
  // ("de", "fr_CA"); never empty ("en_US" when the user names none).
  virtual std::u16string GetUserLanguageID() = 0;
  // The display name of the locale id in the locale inLocale ("French (Canada)"); empty for an
  // empty id.
  virtual std::u16string GetLocaleScreenName(const std::u16string& id, const std::u16string& inLocale) = 0;
  // lit_IdList: the available locale ids; lit_Language: the ISO language codes; lit_Country: the ISO
  // country codes; any other kind: empty.
  virtual std::vector<std::u16string> GetLocaleInfoList(TLocaleInfoType kind) = 0;
  // The separator of the user's locale; empty when the system has none.
  virtual std::u16string GetLocalizedSeparator(TLocalizedSeparator kind) = 0;
  // The date in the system's date style of the user's locale, without time.
  virtual std::u16string GetLocalizedDate(const TDateComponents& date, TSysDateStyle style) = 0;
  // Month names (months) or weekday names, long or short, of the user's locale; weekdays begin with
  // Sunday.
  virtual std::vector<std::u16string> GetLocalizedDateComponents(bool months, bool shortNames) = 0;
  // The Windows locale code of a locale id; -1 for an empty or unknown id.
  virtual int32_t LocaleIDToWindowsCode(const std::u16string& id) = 0;
  // A date converter that formats through the system: "Short", "Medium", "Long", "Full" give the
  // four styles, any other name the medium one.
  virtual TRef<TDateConverter> AllocDateConverter(const std::u16string& format) = 0;
};

// The system's locale services; nil until a back end installs them. Main thread.
extern TRef<TSysInfo> SYSINFO;

// The system version, stored at start for whoever wants it (the player reads none of it): the kernel
// release "major.minor.bugfix" as its three numbers and as major * 10000 + minor * 100 + bugfix.
extern int32_t SystemPlatform;
extern int32_t SystemMajorVersion;
extern int32_t SystemMinorVersion;
extern int32_t SystemBugFixVersion;

}  // namespace orv
