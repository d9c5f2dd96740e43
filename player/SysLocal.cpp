#include "player/SysLocal.h"

#include <vector>

#include "foundation/qxDateTimeUtils.h"
#include "foundation/qxLocal.h"
#include "foundation/qxUnits.h"
#include "player/PlayerPorting.h"

namespace orv {

namespace {

// The names in the system's order (weekdays from Sunday, as the foundation's tables are indexed);
// a list of another length leaves the table alone.
template <size_t N>
void FillNames(std::array<std::u16string, N>& table, const std::vector<std::u16string>& names) {
  if (names.size() != N) return;
  for (size_t i = 0; i < N; ++i) table[i] = names[i];
}

template <size_t N>
std::u16string NameAt(const std::array<std::u16string, N>& table, int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(N) ? table[static_cast<size_t>(index)] : std::u16string();
}

void ReplaceConverter(TDateConverter*& slot, const std::u16string& format) {
  FreeAndNil(slot);
  slot = SYSINFO->AllocDateConverter(format).Detach();
}

TUnitRegistration SysLocalUnit(uo_SysLocal, "SysLocal", InitSysLocal, nullptr);

}  // namespace

std::u16string GetLanguageName(int32_t) {
  if (!SYSINFO.Get()) return u"English";
  return SYSINFO->GetLocaleScreenName(SYSINFO->GetUserLanguageID(), u"en_US");
}

void InitSysLocal() {
  if (!SYSINFO.Get()) return;
  FULLLANGUAGENAME = GetLanguageName();
  DECIMALSEPARATOR = u'.';
  const std::u16string separator = SYSINFO->GetLocalizedSeparator(lst_DecimalSep);
  if (!separator.empty()) DECIMALSEPARATOR = separator[0];
  ReplaceConverter(LONGDATEFORMAT, u"Long");
  ReplaceConverter(SHORTDATEFORMAT, u"Short");
  FillNames(LONGDAYS, SYSINFO->GetLocalizedDateComponents(false, false));
  FillNames(SHORTDAYS, SYSINFO->GetLocalizedDateComponents(false, true));
  FillNames(LONGMONTH, SYSINFO->GetLocalizedDateComponents(true, false));
  FillNames(SHORTMONTH, SYSINFO->GetLocalizedDateComponents(true, true));
}

std::u16string LongDays(int32_t index) {
  return index >= 1 && index <= 7 ? NameAt(LONGDAYS, index % 7) : std::u16string();
}

std::u16string ShortDays(int32_t index) {
  return index >= 1 && index <= 7 ? NameAt(SHORTDAYS, index % 7) : std::u16string();
}

std::u16string LongMonth(int32_t index) {
  return NameAt(LONGMONTH, index - 1);
}

std::u16string ShortMonth(int32_t index) {
  return NameAt(SHORTMONTH, index - 1);
}

}  // namespace orv
