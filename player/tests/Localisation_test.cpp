/*
 * Checks that language, names, separators and date texts follow the locale variables of the
 * environment, and what the system's locale services answer. The UserLocale tests first hand an
 * environment to Use and then read shared state such as FULLLANGUAGENAME and TTrans::Current, so
 * expectations hold only after that call. The last test skips that step and passes its locale
 * names to SYSINFO itself.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxDateTimeUtils.h"
#include "foundation/qxLocal.h"
#include "player/PlayerPorting.h"
#include "player/SysLocal.h"
#include "player/qxZylViewerLocal.h"
#include "player/tests/UserLocaleTest.h"
#include "storage/qxIni.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestStrings.h"

namespace orv {
namespace {

using test::TEnvOverride;

class UserLocale : public test::TUserLocaleTest {};

struct TLanguageCase {
  std::vector<std::pair<std::string, std::optional<std::string>>> Env;
  // The country shows only when the deciding variable names one: "de" gives German, "fr_CA.UTF-8"
  // gives French (Canada). Codeset and modifier leave no trace.
  std::u16string FullName;
  std::u16string About;
  // Goes with the chosen language: the ko:de case expects a point although LANG is de_DE.
  char16_t Separator;
};

TEST_F(UserLocale, LanguageAndSeparatorFollowTheEnvironment) {
  const TLanguageCase cases[] = {
      {{{"LANGUAGE", "de"}}, u"German", u"\u00DCber Orvandel Player", u','},
      {{{"LANG", "fr_CA.UTF-8"}}, u"French (Canada)", u"\u00C0 propos de Orvandel Player", u','},
      {{{"LANG", "ja_JP.UTF-8"}}, u"Japanese (Japan)", u"About Orvandel Player", u'.'},
      {{{"LANG", "nl_NL.UTF-8"}}, u"Dutch (Netherlands)", u"Over Orvandel Player", u','},
      {{{"LANG", "C"}}, u"English (United States)", u"About Orvandel Player", u'.'},
      {{}, u"English (United States)", u"About Orvandel Player", u'.'},
      // LANGUAGE names a list; only its first entry counts.
      {{{"LANGUAGE", "ko:de"}, {"LANG", "de_DE.UTF-8"}}, u"Korean", u"Orvandel Player \uC815\uBCF4", u'.'},
      // A "C" message locale switches LANGUAGE off and comes before LANG; LC_ALL comes before both.
      {{{"LANGUAGE", "de"}, {"LC_MESSAGES", "C"}, {"LANG", "it_IT.UTF-8"}},
       u"English (United States)",
       u"About Orvandel Player",
       u'.'},
      {{{"LC_MESSAGES", "it_IT.UTF-8"}, {"LANG", "de_DE"}},
       u"Italian (Italy)",
       u"Informazioni su Orvandel Player",
       u','},
      {{{"LC_ALL", "ru_RU.UTF-8@euro"}, {"LANG", "de_DE"}},
       u"Russian (Russia)",
       u"\u041E Orvandel Player",
       u','},
      {{{"LC_ALL", "POSIX"}, {"LANGUAGE", "de"}}, u"English (United States)", u"About Orvandel Player", u'.'},
  };
  for (const TLanguageCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.FullName));
    // Has to replace the previous case's variables: a LANGUAGE=de left over would turn the Italian
    // case German.
    Use(c.Env);
    EXPECT_EQ(FULLLANGUAGENAME, c.FullName);
    // The default "x" matches no expected caption, so a failed lookup shows.
    EXPECT_EQ(Lang(u"MNU", u"About", u"x"), c.About);
    EXPECT_EQ(DECIMALSEPARATOR, c.Separator);
  }
}

TEST_F(UserLocale, GermanNamesAndDates) {
  Use({{"LANGUAGE", "de"}});
  EXPECT_EQ(LongDays(1), u"Montag");
  EXPECT_EQ(LongDays(7), u"Sonntag");
  EXPECT_EQ(LongMonth(1), u"Januar");
  EXPECT_EQ(LongMonth(12), u"Dezember");
  // Days and months count from 1, with Monday first; numbers outside the range, here 0 and 13,
  // give an empty text.
  EXPECT_EQ(LongDays(0), u"");
  EXPECT_EQ(LongMonth(13), u"");
  EXPECT_EQ(Lang(u"MNU", u"Quit", u"x"), u"Orvandel Player beenden");
  // The foundation's own date texts now use the German names.
  EXPECT_EQ(DateToString(TDateComponents{2001, 1, 0, 1}, u"DDDD, D. MMMM YYYY"), u"Montag, 1. Januar 2001");
}

TEST_F(UserLocale, DateStylesOfTheLocale) {
  Use({{"LANG", "de_DE.UTF-8"}});
  // The day of the month is the fourth value; the third stays 0, yet the full style must still
  // find Monday.
  const TDateComponents date{2001, 1, 0, 1};
  EXPECT_EQ(DateToStringLocal(date, true), u"1. Januar 2001");
  EXPECT_EQ(DateToStringLocal(date, false), u"01.01.01");
  const TRef<TDateConverter> medium = SYSINFO->AllocDateConverter(u"Medium");
  const TRef<TDateConverter> other = SYSINFO->AllocDateConverter(u"whatever");
  const TRef<TDateConverter> full = SYSINFO->AllocDateConverter(u"Full");
  EXPECT_EQ(medium->DateToStr(date), u"01.01.2001");
  // An unknown style name gets the medium style.
  EXPECT_EQ(other->DateToStr(date), medium->DateToStr(date));
  EXPECT_EQ(full->DateToStr(date), u"Montag, 1. Januar 2001");
}

TEST_F(UserLocale, DateStaysOnItsDayInEveryZone) {
  // These zones lie 14 hours ahead of UTC and 12 behind it (the sign in Etc names is reversed), so
  // a date converted through a moment in time could slip to a neighbouring day.
  for (const char* zone : {"Pacific/Kiritimati", "Etc/GMT+12", "UTC"}) {
    SCOPED_TRACE(zone);
    TEnvOverride tz;
    tz.Set("TZ", zone);
    Use({{"LANG", "en_US.UTF-8"}});
    EXPECT_EQ(DateToStringLocal(TDateComponents{2024, 2, 0, 29}, true), u"February 29, 2024");
  }
}

TEST_F(UserLocale, LookUpFallsBackToEnglishThenToTheDefault) {
  Use({{"LANGUAGE", "de"}});
  EXPECT_EQ(Lang(u"MNU", u"Foo", u"d"), u"Foo");  // a menu caption shows its ident
  EXPECT_EQ(Lang(u"MSG", u"Foo", u"d"), u"d");
  // One text carries section, ident and default, parted by colons; the default "Ok" differs from
  // the expected "OK", so the two can be told apart.
  EXPECT_EQ(LangID(u"BTN:OK:Ok"), u"OK");  // idents compare without regard to case
  EXPECT_EQ(LangID(u"BTN:VISIT_SITE:x"), u"Webseite besuchen");
  // A key the German section lacks comes from [English].
  TIniItem* item = FindIdent(TTrans::Current, u"BTN:CLOSE");
  ASSERT_NE(item, nullptr);
  // German does have this key, so the gap is made by removing its entry; item must not be used
  // afterwards.
  Free(item);
  EXPECT_EQ(Lang(u"BTN", u"CLOSE", u"d"), u"Close");
  // An empty section looks up the key alone.
  EXPECT_EQ(Lang(u"", u"MNU:Quit", u"d"), u"Orvandel Player beenden");
}

TEST_F(UserLocale, UnknownLanguageGetsEnglish) {
  Use({{"LANG", "sw_KE.UTF-8"}});
  // No table is loaded for Swahili, so Current may be null while lookups still answer in English.
  EXPECT_EQ(TTrans::Current, nullptr);
  EXPECT_EQ(LangID(u"MSG:About:x"), u"Orvandel Player application plays shows created in Orvandel Studio.");
}

TEST(SystemLocaleServices, NamesListsAndCodes) {
  ASSERT_NE(SYSINFO.Get(), nullptr);
  EXPECT_EQ(SYSINFO->GetLocaleScreenName(u"", u"en_US"), u"");
  // The second argument picks the language the name is written in.
  EXPECT_EQ(SYSINFO->GetLocaleScreenName(u"de_AT", u"de"), u"Deutsch (\u00D6sterreich)");
  EXPECT_EQ(SYSINFO->LocaleIDToWindowsCode(u""), -1);
  EXPECT_EQ(SYSINFO->LocaleIDToWindowsCode(u"en_US"), 0x0409);
  // Tests membership only, since the lists' length and order depend on the system's locale data.
  const auto contains = [](const std::vector<std::u16string>& list, const std::u16string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  };
  EXPECT_TRUE(contains(SYSINFO->GetLocaleInfoList(lit_Language), u"de"));
  EXPECT_TRUE(contains(SYSINFO->GetLocaleInfoList(lit_Country), u"CH"));
  EXPECT_TRUE(contains(SYSINFO->GetLocaleInfoList(lit_IdList), u"fr_CA"));
  // 7 stands for a kind outside the known ones, which yields an empty list.
  EXPECT_TRUE(SYSINFO->GetLocaleInfoList(static_cast<TLocaleInfoType>(7)).empty());
  EXPECT_GT(SystemMajorVersion, 0);
  // Two decimal digits each for minor and bug-fix: 5.15.3 would give 51503.
  EXPECT_EQ(SystemPlatform, SystemMajorVersion * 10000 + SystemMinorVersion * 100 + SystemBugFixVersion);
}

}  // namespace
}  // namespace orv
