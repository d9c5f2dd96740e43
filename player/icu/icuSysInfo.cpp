/*
 * Answers the player's questions about languages, separators and dates with ICU, and reads the
 * kernel's version. The unit registration at the end ties it in: the unit start reads the version
 * and then puts a service object in SYSINFO, and the unit end drops it. Whatever depends on the
 * user's language asks the environment anew through UserLocale, so no locale is kept between
 * calls. A date converter made here goes back through SYSINFO for its text.
 */
#include "player/icu/icuSysInfo.h"

#include <cstdlib>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include "foundation/SysTimeUtils.h"
#include "foundation/posix/posixSystem.h"
#include "foundation/qxDateTimeUtils.h"
#include "foundation/qxUnits.h"

namespace orv {

namespace {

// An unset variable and an empty one look the same to the callers, which go on to the next source
// in both cases.
std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool IsPlainCLocale(const std::string& name) {
  return name == "C" || name == "POSIX";
}

// LANGUAGE="de:fr" gives "de", even when LANG is "C", because LANG is not part of the test that
// skips LANGUAGE; with LC_ALL="C" the list is skipped and the result is "en_US".
std::string UserLanguageIdUtf8() {
  const std::string lcAll = EnvValue("LC_ALL");
  const std::string lcMessages = EnvValue("LC_MESSAGES");
  std::string id;
  if (!IsPlainCLocale(lcAll) && !IsPlainCLocale(lcMessages)) {
    const std::string language = EnvValue("LANGUAGE");
    // Without a colon find gives npos and substr takes the whole text; a list that starts with a
    // colon gives an empty id and falls through to the locale variables.
    id = language.substr(0, language.find(':'));
  }
  if (id.empty()) id = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : EnvValue("LANG");
  // The cut comes before the test for the plain locale, so "C.UTF-8" becomes "C" and then "en_US".
  id = id.substr(0, id.find_first_of(".@"));
  if (id.empty() || IsPlainCLocale(id)) id = "en_US";
  return id;
}

icu::Locale UserLocale() {
  return icu::Locale(UserLanguageIdUtf8().c_str());
}

// The length is passed on because the buffer of a UnicodeString need not end with a zero.
std::u16string ToWide(const icu::UnicodeString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

std::u16string Utf8ToWide(const char* s) {
  return ToWide(icu::UnicodeString::fromUTF8(s ? s : ""));
}

std::string WideToUtf8(const std::u16string& s) {
  std::string out;
  icu::UnicodeString(s.data(), static_cast<int32_t>(s.size())).toUTF8String(out);
  return out;
}

icu::DateFormat::EStyle StyleOf(TSysDateStyle style) {
  switch (style) {
    case sds_Short:
      return icu::DateFormat::kShort;
    case sds_Long:
      return icu::DateFormat::kLong;
    case sds_Full:
      return icu::DateFormat::kFull;
    case sds_Medium:
      break;
  }
  return icu::DateFormat::kMedium;
}

class TIcuSysInfo : public TSysInfo {
 public:
  // The qualifier matters: the bare name would find this method and call itself without end.
  std::u16string GetUserLanguageID() override { return orv::GetUserLanguageID(); }

  std::u16string GetLocaleScreenName(const std::u16string& id, const std::u16string& inLocale) override {
    if (id.empty()) return {};
    icu::UnicodeString name;
    icu::Locale(WideToUtf8(id).c_str()).getDisplayName(icu::Locale(WideToUtf8(inLocale).c_str()), name);
    return ToWide(name);
  }

  std::vector<std::u16string> GetLocaleInfoList(TLocaleInfoType kind) override {
    std::vector<std::u16string> list;
    switch (kind) {
      case lit_IdList: {
        int32_t count = 0;
        const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
        for (int32_t i = 0; i < count; ++i) list.push_back(Utf8ToWide(locales[i].getName()));
        break;
      }
      case lit_Language:
      case lit_Country: {
        const char* const* codes =
            kind == lit_Language ? icu::Locale::getISOLanguages() : icu::Locale::getISOCountries();
        for (; codes && *codes; ++codes) list.push_back(Utf8ToWide(*codes));
        break;
      }
    }
    return list;
  }

  std::u16string GetLocalizedSeparator(TLocalizedSeparator kind) override {
    if (kind != lst_DecimalSep) return {};
    UErrorCode err = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(UserLocale(), err);
    if (U_FAILURE(err)) return {};
    return ToWide(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
  }

  std::u16string GetLocalizedDate(const TDateComponents& date, TSysDateStyle style) override {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(StyleOf(style), UserLocale()));
    if (!format) return {};
    // Local noon of the day, in a zone of the local offset: no zone shift moves the text to another
    // day.
    const int32_t offsetMs = SecondsFromGMT() * 1000;
    // The format takes ownership of the zone, so it must not be deleted here.
    format->adoptTimeZone(new icu::SimpleTimeZone(offsetMs, icu::UnicodeString(u"local")));
    const double days = static_cast<double>(DateToDayNum(date) - 730486);
    // UDate counts milliseconds in UTC, so the local offset is taken off: two hours east, noon is
    // 12 * 3600000 - 7200000 = 36000000 ms into the UTC day, which the zone above shows as 12:00
    // again.
    const UDate at = (days * 86400.0 + static_cast<double>(ABSTIME_UNIX_OFFSET)) * 1000.0 + 12 * 3600000.0 -
                     static_cast<double>(offsetMs);
    icu::UnicodeString text;
    format->format(at, text);
    return ToWide(text);
  }

  std::vector<std::u16string> GetLocalizedDateComponents(bool months, bool shortNames) override {
    UErrorCode err = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(UserLocale(), err);
    std::vector<std::u16string> list;
    if (U_FAILURE(err)) return list;
    const auto width = shortNames ? icu::DateFormatSymbols::ABBREVIATED : icu::DateFormatSymbols::WIDE;
    int32_t count = 0;
    if (months) {
      const icu::UnicodeString* names = symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, width);
      for (int32_t i = 0; i < count; ++i) list.push_back(ToWide(names[i]));
    } else {
      // ICU's weekday list is indexed by UCAL_SUNDAY (1) .. UCAL_SATURDAY (7); entry 0 is empty.
      const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, width);
      for (int32_t i = UCAL_SUNDAY; i < count; ++i) list.push_back(ToWide(names[i]));
    }
    return list;
  }

  int32_t LocaleIDToWindowsCode(const std::u16string& id) override {
    if (id.empty()) return -1;
    const uint32_t code = uloc_getLCID(WideToUtf8(id).c_str());
    // ICU answers 0 for a locale it has no code for; callers get -1, as for an empty id.
    return code == 0 ? -1 : static_cast<int32_t>(code);
  }

  TRef<TDateConverter> AllocDateConverter(const std::u16string& format) override {
    return New<TIcuDateConverter>(format);
  }
};

// "6.1.0-13-amd64": 6, 1 and 0; missing parts stay 0.
void ReadSystemVersion() {
  const std::string release = KernelRelease();
  if (release.empty()) return;
  int32_t parts[3] = {0, 0, 0};
  const char* p = release.c_str();
  // A part takes digits only while it is below 100000, so it stays at 999999 or less; further
  // digits are skipped. The first part without a digit, or without a dot after it, ends the
  // reading.
  for (int32_t& part : parts) {
    if (*p < '0' || *p > '9') break;
    while (*p >= '0' && *p <= '9' && part < 100000) part = part * 10 + (*p++ - '0');
    while (*p >= '0' && *p <= '9') ++p;
    if (*p != '.') break;
    ++p;
  }
  SystemMajorVersion = parts[0];
  SystemMinorVersion = parts[1];
  SystemBugFixVersion = parts[2];
  // Version 6.1.13 gives 6 * 10000 + 1 * 100 + 13 = 60113.
  SystemPlatform = parts[0] * 10000 + parts[1] * 100 + parts[2];
}

void StartIcuSysInfo() {
  ReadSystemVersion();
  SYSINFO = New<TIcuSysInfo>();
}

void EndIcuSysInfo() {
  SYSINFO = nullptr;
}

TUnitRegistration IcuSysInfoUnit(uo_icuSysInfo, "icuSysInfo", StartIcuSysInfo, EndIcuSysInfo);

}  // namespace

std::u16string GetUserLanguageID() {
  return Utf8ToWide(UserLanguageIdUtf8().c_str());
}

// The names are matched with their letter case, so "short" gives the medium style. While SYSINFO
// is empty, the base class formats the date with an empty format instead.
std::u16string TIcuDateConverter::DateToStrInt(const TDateComponents& date, const std::u16string& format) {
  TSysDateStyle style = sds_Medium;
  if (format == u"Short")
    style = sds_Short;
  else if (format == u"Long")
    style = sds_Long;
  else if (format == u"Full")
    style = sds_Full;
  return SYSINFO.Get() ? SYSINFO->GetLocalizedDate(date, style)
                       : TDateConverter::DateToStrInt(date, std::u16string());
}

}  // namespace orv
