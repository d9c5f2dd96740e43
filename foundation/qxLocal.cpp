/*
 * Turns text ids, numbers, byte sizes and dates into the form the user sees, driven by global
 * settings that start with usable defaults. Text lookups meet in Lang, which asks the TRANSLATE
 * hook or falls back on the default; Lng and LangID build on it. ByteSizeToString joins both
 * halves, taking the number from FloatToStrEx and the unit from LangID. The globals carry no lock.
 */
#include "foundation/qxLocal.h"

#include "foundation/qxByteStringLists.h"
#include "foundation/qxDateTimeUtils.h"
#include "foundation/qxStringUtils.h"
#include "foundation/qxUnits.h"

namespace orv {

TTranslateProc TRANSLATE;
char16_t DECIMALSEPARATOR = u'.';
std::u16string FULLLANGUAGENAME = u"English";
TDateConverter* SHORTDATEFORMAT = nullptr;
TDateConverter* LONGDATEFORMAT = nullptr;
std::u16string IDSIZE_BYTES = u"Common:Size_Byte:byte";
std::u16string IDSIZE_KB = u"Common:Size_KB:KB";
std::u16string IDSIZE_MB = u"Common:Size_MB:MB";
std::u16string IDSIZE_GB = u"Common:Size_GB:GB";

namespace {

constexpr char16_t kNoTranslation[] = u"-notranslation-";

// The unit owns the converters, so whoever installs one must not free it. Both pointers end as
// nil, which DateToStr accepts.
void FinalizeLocal() {
  FreeAndNil(SHORTDATEFORMAT);
  FreeAndNil(LONGDATEFORMAT);
  FULLLANGUAGENAME = std::u16string();
  IDSIZE_BYTES = std::u16string();
  IDSIZE_KB = std::u16string();
  IDSIZE_MB = std::u16string();
  IDSIZE_GB = std::u16string();
}

TUnitRegistration LocalUnit(uo_qxLocal, "qxLocal", nullptr, FinalizeLocal);

}  // namespace

std::u16string TDateConverter::DateToStrInt(const TDateComponents& date, const std::u16string& pattern) {
  return DateToString(date, pattern);
}

std::u16string DateToStr(TDateConverter* converter, const TDateComponents& date) {
  return converter ? converter->DateToStr(date) : DateToString(date, std::u16string());
}

std::u16string Lang(const std::u16string& prefix, const std::u16string& ident, const std::u16string& def) {
  if (!TRANSLATE) return def;
  std::u16string result;
  TRANSLATE(result, prefix, ident, def);
  return result;
}

std::u16string Lng(const std::u16string& prefix, const std::u16string& ident) {
  // The marker is passed as the default, so getting it back means nothing was translated. Without
  // a hook that is every call: ident "Size_KB" with prefix "Common" gives "?Size_KB@Common".
  std::u16string result = Lang(prefix, ident, kNoTranslation);
  if (result == kNoTranslation) result = u"?" + ident + u"@" + prefix;
  return result;
}

std::u16string LangID(const std::u16string& text) {
  const TCommaList parts = StringToCommaList(text, ':');
  switch (parts.GetCount()) {
    case 3:
      return Lang(parts.GetItem(0), parts.GetItem(1), parts.GetItem(2));
    case 2:
      return Lng(parts.GetItem(0), parts.GetItem(1));
    default:
      return text;
  }
}

std::u16string LanguageName() {
  const size_t bracket = FULLLANGUAGENAME.find(u'(');
  if (bracket == std::u16string::npos) return FULLLANGUAGENAME;
  // Steps back over blanks and control characters. In "Deutsch (Deutschland)" the bracket is at 8
  // and end stops at 7.
  size_t end = bracket;
  while (end > 0 && FULLLANGUAGENAME[end - 1] <= u' ') --end;
  return FULLLANGUAGENAME.substr(0, end);
}

std::u16string SubLanguage() {
  const size_t bracket = FULLLANGUAGENAME.find(u'(');
  if (bracket == std::u16string::npos) return std::u16string();
  std::u16string sub = FULLLANGUAGENAME.substr(bracket + 1);
  if (!sub.empty() && sub.back() == u')') sub.pop_back();
  return sub;
}

std::u16string DateToStringLocal(const TDateComponents& date, bool longForm) {
  return DateToStr(longForm ? LONGDATEFORMAT : SHORTDATEFORMAT, date);
}

std::u16string FloatToStrEx(double value, int32_t decimals, char16_t separator) {
  std::u16string text = FloatToStr(value, decimals);
  if (separator == 0) separator = DECIMALSEPARATOR;
  if (separator != u'.') {
    const size_t dot = text.find(u'.');
    if (dot != std::u16string::npos) text[dot] = separator;
  }
  return text;
}

bool StrToFloatEx(const std::u16string& text, double& value) {
  std::u16string s = text;
  // A comma is taken as a decimal mark, not as a thousands mark, whatever DECIMALSEPARATOR says:
  // "1,234" reads as 1.234.
  for (char16_t& c : s)
    if (c == u',') c = u'.';
  value = 0;
  return WideVal(s, value) == 0;
}

std::u16string ByteSizeToString(int64_t size) {
  const std::u16string* unit;
  float value;
  // Each limit belongs to the larger unit, so 1024 is already 1 KB. Negative sizes stay in bytes.
  if (size < 1024) {
    unit = &IDSIZE_BYTES;
    value = static_cast<float>(size);
  } else if (size < (int64_t(1) << 20)) {
    unit = &IDSIZE_KB;
    value = static_cast<float>(static_cast<double>(size) / 1024.0);
  } else if (size < (int64_t(1) << 30)) {
    unit = &IDSIZE_MB;
    value = static_cast<float>(static_cast<double>(size) / double(1 << 20));
  } else {
    unit = &IDSIZE_GB;
    value = static_cast<float>(static_cast<double>(size) / double(1 << 30));
  }
  // Chosen from the scaled value: 1536 bytes become 1.5, get two decimals and show as "1.5 KB"
  // once the trailing zero is gone.
  const int32_t decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
  return FloatToStrEx(value, decimals, DECIMALSEPARATOR) + u" " + LangID(*unit);
}

}  // namespace orv
