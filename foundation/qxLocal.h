#pragma once
// The one door through which user-visible texts and the user's form of numbers, sizes and dates pass.
// The unit holds no translations: the player's localisation installs TRANSLATE, and the platform's
// locale unit fills the decimal separator, the language name and the date converters. Until they do,
// every text is its default, numbers use "." and dates read day.month.year. The process locale is
// never consulted: the user's form comes only through these settings.
//
// A text is named by a prefix, an ident and its default; stored, the three are joined by colons
// ("Common:Size_KB:KB"), a "text id". A text that has no translation shows as "?<ident>@<prefix>"
// when asked for without a default (Lng), so that a missing text is visible on screen.
//
// The settings are written at start-up, before other threads run, and read-only afterwards.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

// Sets result to the text of the current language for (prefix, ident), or to def when it has none.
using TTranslateProc = TMethod<void(std::u16string& result, const std::u16string& prefix,
                                    const std::u16string& ident, const std::u16string& def)>;

// Formats dates by a pattern; a platform subclass formats through the system instead.
class TDateConverter : public TRefObject {
 public:
  explicit TDateConverter(const std::u16string& pattern) : Pattern(pattern) {}

  // DateToString of the calendar unit (runs of D, M, Y; the empty pattern is "DD.MM.YYYY").
  virtual std::u16string DateToStrInt(const TDateComponents& date, const std::u16string& pattern);
  std::u16string DateToStr(const TDateComponents& date) { return DateToStrInt(date, Pattern); }

  std::u16string Pattern;
};

// Nil-safe: a nil converter formats with the empty pattern, day.month.year.
std::u16string DateToStr(TDateConverter* converter, const TDateComponents& date);

extern TTranslateProc TRANSLATE;         // nil
extern char16_t DECIMALSEPARATOR;        // "."
extern std::u16string FULLLANGUAGENAME;  // "English"; "name" or "name (region)"
extern TDateConverter* SHORTDATEFORMAT;  // nil; owned by the unit
extern TDateConverter* LONGDATEFORMAT;   // nil; owned by the unit
extern std::u16string IDSIZE_BYTES;      // "Common:Size_Byte:byte"
extern std::u16string IDSIZE_KB;         // "Common:Size_KB:KB"
extern std::u16string IDSIZE_MB;         // "Common:Size_MB:MB"
extern std::u16string IDSIZE_GB;         // "Common:Size_GB:GB"

// The hook's text for (prefix, ident, def); def without a hook.
std::u16string Lang(const std::u16string& prefix, const std::u16string& ident, const std::u16string& def);
// As Lang without a default; an untranslated text gives "?<ident>@<prefix>".
std::u16string Lng(const std::u16string& prefix, const std::u16string& ident);
// A text id: three parts go to Lang, two to Lng; any other text (a plain text, or one whose default
// holds a colon) comes back unchanged.
std::u16string LangID(const std::u16string& text);

// FULLLANGUAGENAME before its "(" (blanks before the "(" dropped): "Deutsch (Deutschland)" gives
// "Deutsch"; and the part inside the parentheses, "Deutschland" (empty without one).
std::u16string LanguageName();
std::u16string SubLanguage();

// The date in the user's long or short form.
std::u16string DateToStringLocal(const TDateComponents& date, bool longForm);

// Fixed notation with at most decimals decimals, trailing zeros and a trailing "." removed, with
// separator (0: DECIMALSEPARATOR) in place of the ".".
std::u16string FloatToStrEx(double value, int32_t decimals, char16_t separator);
// Reads a decimal number written with "." or ","; false when the whole text is not one. Value is
// written in any case (0 on failure).
bool StrToFloatEx(const std::u16string& text, double& value);
// "1023 byte", "1.5 KB", "10 KB", "1 MB", "1 GB": the size in the largest unit it reaches, with two
// decimals below 10, one below 100, none above, in the user's number form and language.
std::u16string ByteSizeToString(int64_t size);

}  // namespace orv
