#pragma once
// The user's locale data for the foundation: the language name, the decimal separator, the long and
// short date converters and the day and month names, all taken from the system's locale services
// (SYSINFO) at unit start.

#include <cstdint>
#include <string>

namespace orv {

// The English display name of the user's first preferred language, with the region in brackets
// when the language id names one ("French (Canada)"). The argument is not used.
std::u16string GetLanguageName(int32_t ignored = 0);

// Fills FULLLANGUAGENAME, DECIMALSEPARATOR, LONGDATEFORMAT, SHORTDATEFORMAT and the day and month
// tables from the user's locale; the unit start runs it, and a caller that changed the environment
// may run it again. Without system services everything keeps its English default.
void InitSysLocal();

// The day names numbered 1 to 7 from Monday (7 is Sunday), and the month names 1 to 12; empty out
// of range.
std::u16string LongDays(int32_t index);
std::u16string ShortDays(int32_t index);
std::u16string LongMonth(int32_t index);
std::u16string ShortMonth(int32_t index);

}  // namespace orv
