/*
 * Checks the locale helpers: text lookup by id with and without a translation hook, byte sizes,
 * float text, the parts of a language name, and dates. The settings are globals that the helpers
 * consult when called, so the tests assign them directly and the fixture puts them back in
 * TearDown. Table-driven tests add a SCOPED_TRACE per row, so a failure names the case that caused
 * it.
 */
#include "foundation/qxLocal.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxDateTimeUtils.h"

namespace orv {
namespace {

// Restores the unit's settings after a test that changes them.
class LocalSettings : public testing::Test {
 protected:
  void TearDown() override {
    TRANSLATE = nullptr;
    DECIMALSEPARATOR = FSeparator;
    FULLLANGUAGENAME = FLanguage;
    // The tests store detached references in the two converter globals, so these must be released
    // here; setting them to null also brings back the built-in date form for the next test.
    FreeAndNil(LONGDATEFORMAT);
    FreeAndNil(SHORTDATEFORMAT);
  }

 private:
  // The initialisers run when the fixture is built, before the test body, so they hold the values
  // in force ahead of any change.
  char16_t FSeparator = DECIMALSEPARATOR;
  std::u16string FLanguage = FULLLANGUAGENAME;
};

// A translation table of one language: texts it knows, the default for the others.
struct TGermanTable {
  std::vector<std::u16string> Calls;

  void Translate(std::u16string& result, const std::u16string& prefix, const std::u16string& ident,
                 const std::u16string& def) {
    // Recorded before the lookup and joined with "|", so the test can compare the exact arguments,
    // including the placeholder default passed when an id has no default text.
    Calls.push_back(prefix + u"|" + ident + u"|" + def);
    if (prefix == u"BTN" && ident == u"CLOSE")
      result = u"Schlie\u00DFen";
    else if (prefix == u"Common" && ident == u"Size_KB")
      result = u"KByte";
    else
      result = def;
  }
};

TEST_F(LocalSettings, TextIdsWithoutHook) {
  struct TCase {
    const char16_t* Text;
    const char16_t* Expected;
  };
  const std::vector<TCase> cases = {
      {u"BTN:CLOSE:Close", u"Close"},
      {u"BTN:CLOSE", u"?CLOSE@BTN"},
      {u"Close", u"Close"},
      {u"A:B:C:D", u"A:B:C:D"},  // a default holding a colon is shown unchanged
      {u"", u""},
      {u"BTN::Close", u"Close"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.Text)));
    EXPECT_EQ(LangID(c.Text), c.Expected);
  }
  EXPECT_EQ(Lang(u"BTN", u"OK", u"OK"), u"OK");
  EXPECT_EQ(Lng(u"BTN", u"OK"), u"?OK@BTN");
}

TEST_F(LocalSettings, TextIdsThroughHook) {
  TGermanTable table;
  // The hook points at a table local to this test; TearDown clears it, so nothing may translate
  // after the body has ended.
  TRANSLATE = TTranslateProc::Of<&TGermanTable::Translate>(&table);
  EXPECT_EQ(LangID(u"BTN:CLOSE:Close"), u"Schlie\u00DFen");
  EXPECT_EQ(LangID(u"BTN:CLOSE"), u"Schlie\u00DFen");
  EXPECT_EQ(LangID(u"BTN:OPEN:Open"), u"Open");
  EXPECT_EQ(LangID(u"BTN:OPEN"), u"?OPEN@BTN");  // untranslated and no default: visible marker
  EXPECT_EQ(table.Calls, (std::vector<std::u16string>{u"BTN|CLOSE|Close", u"BTN|CLOSE|-notranslation-",
                                                      u"BTN|OPEN|Open", u"BTN|OPEN|-notranslation-"}));
  // Unit names pass through the hook too: 1536 / 1024 = 1.5, and Common|Size_KB becomes "KByte".
  // It comes after the check of Calls because it adds a call.
  EXPECT_EQ(ByteSizeToString(1536), u"1.5 KByte");
}

TEST_F(LocalSettings, ByteSizes) {
  struct TCase {
    int64_t Size;
    const char16_t* Expected;
  };
  // Worked figures: 1126 / 1024 = 1.0996 gives 1.10, shown as 1.1; 51302 / 1024 = 50.0996 gives
  // 50.1. 100.5 comes out as 100 but 1023.999 as 1024, so this is neither truncation nor rounding
  // halves up. GB is the largest unit, hence 5120 GB.
  const std::vector<TCase> cases = {
      {0, u"0 byte"},
      {1023, u"1023 byte"},
      {-5, u"-5 byte"},
      {1024, u"1 KB"},
      {1536, u"1.5 KB"},
      {10240, u"10 KB"},
      {1126, u"1.1 KB"},          // two decimals below 10, trailing zero dropped
      {102400 + 512, u"100 KB"},  // no decimals from 100 on
      {51200 + 102, u"50.1 KB"},  // one decimal below 100
      {1048575, u"1024 KB"},      // just below 1 MB: rounded, still KB
      {1048576, u"1 MB"},
      {int64_t(1) << 30, u"1 GB"},
      {int64_t(5) << 40, u"5120 GB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size);
    EXPECT_EQ(ByteSizeToString(c.Size), c.Expected);
  }
  DECIMALSEPARATOR = u',';
  EXPECT_EQ(ByteSizeToString(1536), u"1,5 KB");
}

TEST_F(LocalSettings, FloatText) {
  EXPECT_EQ(FloatToStrEx(3.14159, 2, u','), u"3,14");
  EXPECT_EQ(FloatToStrEx(3.14159, 2, 0), u"3.14");
  EXPECT_EQ(FloatToStrEx(2.0, 2, u','), u"2");
  EXPECT_EQ(FloatToStrEx(-0.5, 3, u','), u"-0,5");
  // A separator argument of 0 means the global one; an explicit character wins over it.
  DECIMALSEPARATOR = u',';
  EXPECT_EQ(FloatToStrEx(3.14159, 2, 0), u"3,14");
  EXPECT_EQ(FloatToStrEx(3.14159, 2, u'.'), u"3.14");

  struct TCase {
    const char16_t* Text;
    bool Ok;
    double Value;
  };
  // Comma and point are both accepted although the global is a comma here. A second separator or
  // trailing text makes the whole parse fail.
  const std::vector<TCase> cases = {
      {u"3,5", true, 3.5}, {u"3.5", true, 3.5}, {u"-0,25", true, -0.25}, {u"1,2,3", false, 0},
      {u"", false, 0},     {u"abc", false, 0},  {u"2e3", true, 2000},    {u"3.5x", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.Text)));
    // Starts as NaN so that the last check catches a parser that leaves the output untouched on
    // bad text.
    double value = NAN;
    EXPECT_EQ(StrToFloatEx(c.Text, value), c.Ok);
    if (c.Ok) {
      EXPECT_DOUBLE_EQ(value, c.Value);
    }
    EXPECT_FALSE(std::isnan(value));  // written in any case
  }
}

TEST_F(LocalSettings, LanguageNameParts) {
  struct TCase {
    const char16_t* Full;
    const char16_t* Name;
    const char16_t* Sub;
  };
  // White space before the bracket, here a tab, is dropped from the name, and the closing bracket
  // may be absent.
  const std::vector<TCase> cases = {
      {u"English", u"English", u""},
      {u"Deutsch (Deutschland)", u"Deutsch", u"Deutschland"},
      {u"Portugu\u00EAs\t(Brasil", u"Portugu\u00EAs", u"Brasil"},
      {u"(Schweiz)", u"", u"Schweiz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.Full)));
    FULLLANGUAGENAME = c.Full;
    EXPECT_EQ(LanguageName(), c.Name);
    EXPECT_EQ(SubLanguage(), c.Sub);
  }
}

// A platform converter: formats through its own rule and shows which pattern it was given.
class TTaggedDateConverter : public TDateConverter {
 public:
  using TDateConverter::TDateConverter;
  std::u16string DateToStrInt(const TDateComponents& date, const std::u16string& pattern) override {
    return pattern + u":" + DateToString(date, u"YYYY-MM-DD");
  }
};

TEST_F(LocalSettings, LocalDates) {
  // The day is the fourth field, 7; the 0 in third place does not show in the printed forms.
  const TDateComponents date{2024, 3, 0, 7};
  EXPECT_EQ(DateToStringLocal(date, true), u"07.03.2024");  // before the platform's converters
  EXPECT_EQ(DateToStringLocal(date, false), u"07.03.2024");
  EXPECT_EQ(DateToStr(nullptr, date), u"07.03.2024");

  // Detach hands the reference to the global. With two different converters set, the results show
  // that true picks the long one and false the short one.
  LONGDATEFORMAT = New<TTaggedDateConverter>(u"Long").Detach();
  SHORTDATEFORMAT = New<TDateConverter>(u"MM/DD/YY").Detach();
  EXPECT_EQ(DateToStringLocal(date, true), u"Long:2024-03-07");
  EXPECT_EQ(DateToStringLocal(date, false), u"03/07/24");
}

}  // namespace
}  // namespace orv
