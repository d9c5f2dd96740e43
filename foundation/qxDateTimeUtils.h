#pragma once
// The calendar of the system: date-time records on a proleptic Gregorian day count (day 1 is
// 1 January of year 1), their arithmetic and comparison, day fractions counted from 30 December 1899,
// and the text of dates (by pattern) and times (by a set of components) with the month and day names.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "foundation/ziZevod.h"

namespace orv {

enum class TDayOfWeek : uint8_t { Sun, Mon, Tue, Wed, Thu, Fri, Sat };

enum TTimeFormatComponents : uint8_t { tfc_Hour, tfc_Minute, tfc_Second, tfc_Millisecond };
// A set of TTimeFormatComponents, one bit each in their order.
using TTimeFormat = uint8_t;

constexpr TTimeFormat TimeFormatOf(std::initializer_list<TTimeFormatComponents> components) {
  TTimeFormat set = 0;
  for (auto c : components) set = static_cast<TTimeFormat>(set | (1u << c));
  return set;
}

constexpr TTimeFormat TF_HOURMINUTE = TimeFormatOf({tfc_Hour, tfc_Minute});
constexpr TTimeFormat TF_HOURMINUTESECOND = TimeFormatOf({tfc_Hour, tfc_Minute, tfc_Second});
constexpr TTimeFormat TF_HOURMINUTESECONDMILLISECOND =
    TimeFormatOf({tfc_Hour, tfc_Minute, tfc_Second, tfc_Millisecond});

// Day number of 30 December 1899, the origin of day fractions.
constexpr int32_t VCL_DAYNUM_ORIGIN = 693594;
constexpr int64_t MSECS_PER_DAY = 86400000;

// Month and day names; English until the localisation installs the system's names.
extern std::array<std::u16string, 12> SHORTMONTH;
extern std::array<std::u16string, 12> LONGMONTH;
extern std::array<std::u16string, 7> SHORTDAYS;
extern std::array<std::u16string, 7> LONGDAYS;

// Milliseconds of the day.
int32_t TimeComonents2MS(const TTimeComponents& time);
// Values aligned to the end (the last is milliseconds, then seconds, minutes, hours; missing leading
// ones count as 0), each reduced to its range with the excess carried upwards. False, with time all
// zero, when the hours end outside 0 .. 65535.
bool SetTimeComponents(TTimeComponents& time, std::span<const int32_t> values);
bool SetTimeComponents(TTimeComponents& time, std::initializer_list<int32_t> values);
TTimeComponents TimeComponents(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond);

// Days since 30 December 1899 00:00, the time of day as the fraction.
double DateTime2VCLDateTime(const TDateTime& dt);
// The inverse; DayOfWeek is 0. The fraction is taken above the next lower whole day, so the encoding
// of DateTime2VCLDateTime round-trips for dates before 1899 too.
TDateTime VCLDateTime2DateTime(double value);

// Move the record by a signed number of milliseconds, carrying into days, months and years.
void IncrementDateTime(TDateTime& dt, int64_t milliseconds);
void DecrementDateTime(TDateTime& dt, int64_t milliseconds);

// Date by pattern: runs of D, M and Y (either case) for day, month and year, quoted text copied.
// An empty pattern means "DD.MM.YYYY".
std::u16string DateToString(const TDateComponents& date, const std::u16string& pattern);
std::u16string TimeToString(const TTimeComponents& time, TTimeFormat format);
std::u16string DateTimeToString(const TDateTime& dt, const std::u16string& datePattern, TTimeFormat format);

bool IsLeapYear(int32_t year);
int32_t GetDayNum(uint16_t year, uint16_t month, uint16_t day);
void DayNum2Date(int32_t dayNum, uint16_t& year, uint16_t& month, uint16_t& day);
int32_t DateToDayNum(const TDateComponents& date);
TDayOfWeek GetDayOfWeek(const TDateComponents& date);

// -1, 0 or 1 by year, month, day (and for CompareDateTime the time fields); DayOfWeek is ignored.
int32_t CompareDate(const TDateTime& a, const TDateTime& b);
int32_t CompareDateTime(const TDateTime& a, const TDateTime& b);

}  // namespace orv
