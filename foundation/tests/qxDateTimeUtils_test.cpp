/*
 * Tests calendar and clock arithmetic: day numbers, week days, time values that carry, text forms,
 * comparison, and conversion to and from fractional days. Small helpers build the dates and leave
 * the member between month and day at 0. Computed moments are largely compared as text, so a
 * failure prints both sides in readable form. One test changes the global month names and has to
 * put them back, because date formatting elsewhere in the process reads the same table.
 */
#include "foundation/qxDateTimeUtils.h"

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestStrings.h"

namespace orv {
namespace {

using test::Utf8;

// For trace messages only: the ASCII text of a UTF-16 string.
TDateComponents Date(uint16_t y, uint16_t m, uint16_t d) {
  return TDateComponents{y, m, 0, d};
}

TDateTime At(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0,
             uint16_t ms = 0) {
  return TDateTime{y, mo, 0, d, h, mi, s, ms};
}

// The week day does not appear in this text, so two moments that differ in DayOfWeek alone look
// equal here; tests that care about it check the member itself.
std::u16string Text(const TDateTime& dt) {
  return DateToString(dt.Date(), u"YYYY-MM-DD") + u" " +
         TimeToString(dt.Time(), TF_HOURMINUTESECONDMILLISECOND);
}

// Day 1 is 1 January of year 1. A 400-year cycle has 146097 days, so 1 January 2001 is 5 * 146097
// + 1 = 730486.
TEST(DateTimeUtils, DayNumbers) {
  EXPECT_EQ(GetDayNum(1, 1, 1), 1);
  EXPECT_EQ(GetDayNum(1899, 12, 30), 693594);
  EXPECT_EQ(GetDayNum(1970, 1, 1), 719163);
  EXPECT_EQ(GetDayNum(2001, 1, 1), 730486);
  uint16_t y = 0, m = 0, d = 0;
  DayNum2Date(730486, y, m, d);
  EXPECT_EQ(y, 2001);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(GetDayOfWeek(Date(2001, 1, 1)), TDayOfWeek::Mon);
  EXPECT_EQ(GetDayOfWeek(Date(2026, 3, 5)), TDayOfWeek::Thu);
  EXPECT_EQ(GetDayOfWeek(Date(1, 1, 1)), TDayOfWeek::Mon);
}

TEST(DateTimeUtils, DayNumbersAgreeWithTheCivilCalendar) {
  // Every day of years 1 to 2800 (seven 400-year cycles), both ways.
  namespace chr = std::chrono;
  // sys_days counts from 1 January 1970 as 0, while that date has day number 719163 here.
  // Subtracting it aligns the two scales: n = 1 becomes -719162.
  const int32_t unixDay = 719163;
  for (int32_t n = 1; n <= GetDayNum(2800, 12, 31); ++n) {
    const chr::year_month_day ymd{chr::sys_days{chr::days{n - unixDay}}};
    uint16_t y = 0, m = 0, d = 0;
    DayNum2Date(n, y, m, d);
    // ASSERT rather than EXPECT: the loop runs about a million times, and one error in the
    // calendar would otherwise be reported for a great many days.
    ASSERT_EQ(y, int(ymd.year())) << n;
    ASSERT_EQ(m, unsigned(ymd.month())) << n;
    ASSERT_EQ(d, unsigned(ymd.day())) << n;
    ASSERT_EQ(GetDayNum(y, m, d), n);
    // c_encoding counts from Sunday = 0 to Saturday = 6, so this also fixes the numeric values of
    // TDayOfWeek, not just the order of its names.
    ASSERT_EQ(static_cast<unsigned>(GetDayOfWeek(Date(y, m, d))), chr::weekday(ymd).c_encoding()) << n;
  }
}

TEST(DateTimeUtils, LeapYears) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2026));
  // 29 February 2000 exists; 29 February 1900 is 1 March.
  uint16_t y = 0, m = 0, d = 0;
  DayNum2Date(GetDayNum(2000, 2, 29), y, m, d);
  // Month and day are packed into one number, so one check covers both: 29 February gives 2 * 100
  // + 29 = 229.
  EXPECT_EQ(m * 100 + d, 229);
  DayNum2Date(GetDayNum(1900, 2, 29), y, m, d);
  EXPECT_EQ(m * 100 + d, 301);
}

TEST(DateTimeUtils, OutOfRangeMonthsStayInsideTheTable) {
  // Month 13 counts the whole year, month 0 none: no read beyond the month table.
  EXPECT_EQ(GetDayNum(2026, 13, 1), GetDayNum(2027, 1, 1));
  EXPECT_EQ(GetDayNum(2026, 0, 1), GetDayNum(2026, 1, 1));
  // Both month names come out empty for month 13, which leaves just the blank between them. Below,
  // month 0 likewise has no name but is still written as the number 0.
  EXPECT_EQ(DateToString(Date(2026, 13, 1), u"MMM MMMM"), u" ");
  EXPECT_EQ(DateToString(Date(2026, 0, 1), u"MMM|M"), u"|0");
}

TEST(DateTimeUtils, TimeComponents) {
  // 1500 ms carry one second, and 90 minutes carry one hour, giving 1:30:01.500. In milliseconds
  // that is 5400000 + 1500 = 5401500.
  const TTimeComponents t = TimeComponents(0, 90, 0, 1500);
  EXPECT_EQ(t.Hour, 1);
  EXPECT_EQ(t.Minute, 30);
  EXPECT_EQ(t.Second, 1);
  EXPECT_EQ(t.Millisecond, 500);
  EXPECT_EQ(TimeComonents2MS(t), 5401500);

  // Values are aligned to the right: the last one is milliseconds, the one before it seconds, and
  // so on.
  struct TCase {
    std::vector<int32_t> Values;
    bool Ok;
    TTimeComponents Expected;
  };
  const TCase cases[] = {
      {{5, 30}, true, {0, 0, 5, 30}},  // missing leading values are 0
      {{}, true, {0, 0, 0, 0}},
      {{7, 59, 59, 1000}, true, {8, 0, 0, 0}},  // carry through every field
      {{65535, 59, 59, 999}, true, {65535, 59, 59, 999}},
      {{65535, 60, 0, 0}, false, {0, 0, 0, 0}},  // hours overflow
      {{0, 0, 0, -1}, false, {0, 0, 0, 0}},      // borrows below zero hours
      {{1, 0, 0, -1}, true, {0, 59, 59, 999}},   // a negative value borrows from above
      {{9, 1, 2, 3, 4}, true, {1, 2, 3, 4}},     // only the last four count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Values.size());
    // Starts from non-zero fields, so the test notices if a missing value or a failed call leaves
    // an old field behind instead of 0.
    TTimeComponents time{1, 1, 1, 1};
    EXPECT_EQ(SetTimeComponents(time, c.Values), c.Ok);
    EXPECT_EQ(TimeComonents2MS(time), TimeComonents2MS(c.Expected));
    // The hour is also compared by itself: 65535 hours are about 236 thousand million
    // milliseconds, more than 32 bits hold.
    EXPECT_EQ(time.Hour, c.Expected.Hour);
  }
}

// Fields are padded to two digits and milliseconds to three. A separator stands just between
// fields that are present, with a dot before the milliseconds. Hours above 99 are written in full,
// not cut to two digits.
TEST(DateTimeUtils, TimeToString) {
  const TTimeComponents t{9, 5, 3, 42};
  struct TCase {
    TTimeFormat Format;
    const char16_t* Expected;
  };
  const TCase cases[] = {
      {TF_HOURMINUTESECONDMILLISECOND, u"09:05:03.042"},
      {TF_HOURMINUTESECOND, u"09:05:03"},
      {TF_HOURMINUTE, u"09:05"},
      {TimeFormatOf({tfc_Millisecond}), u"042"},
      {TimeFormatOf({tfc_Minute, tfc_Second}), u"05:03"},
      {TimeFormatOf({tfc_Second, tfc_Millisecond}), u"03.042"},
      {0, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeToString(t, c.Format), c.Expected) << int(c.Format);
  EXPECT_EQ(TimeToString(TTimeComponents{123, 0, 0, 0}, TF_HOURMINUTE), u"123:00");
}

struct TPatternCase {
  TDateComponents Date;
  const char16_t* Pattern;
  const char16_t* Expected;
};

template <size_t N>
void CheckPatterns(const TPatternCase (&cases)[N]) {
  for (const auto& c : cases) EXPECT_EQ(DateToString(c.Date, c.Pattern), c.Expected) << Utf8(c.Pattern);
}

// The length of a run of letters picks the form: one or two give the number, three the short name,
// four the long name, and longer runs the number padded to that length, so DDDDD gives 00005. For
// years, YY gives two digits and the other lengths the full year. The dates carry 0 as week day,
// yet Thursday is expected, so the name has to come from the date itself.
TEST(DateTimeUtils, DateToString) {
  const TPatternCase cases[] = {
      {Date(2026, 3, 5), u"", u"05.03.2026"},
      {Date(2026, 3, 5), u"DD.MM.YYYY", u"05.03.2026"},
      {Date(2026, 3, 5), u"D MMMM YYYY", u"5 March 2026"},
      {Date(2026, 3, 5), u"DDD, D MMM YY", u"Thu, 5 Mar 26"},
      {Date(2026, 3, 5), u"D.M.YY", u"5.3.26"},
      {Date(2026, 12, 15), u"D.M.YY", u"15.12.26"},
      {Date(2026, 3, 5), u"dddd d mmmm yyyy", u"Thursday 5 March 2026"},  // letters in either case
      {Date(2026, 3, 5), u"dD/Mm/yY", u"05/03/26"},
      {Date(2026, 3, 5), u"MMMM D", u"March 5"},
      {Date(2026, 3, 5), u"DDDDD MMMMMM", u"00005 000003"},
      {Date(2005, 3, 5), u"YY Y YYY YYYYY", u"05 2005 2005 2005"},
      {Date(2026, 3, 5), u"'Day' D \"of\" MMMM", u"Day 5 of March"},  // quoted words lose the quotes
      {Date(2026, 3, 5), u"D'D'", u"5D"},
      {Date(2026, 3, 5), u"''D''", u"'5'"},  // two quotes give one
      {Date(2026, 3, 5), u"'it''s' D", u"it's 5"},
      {Date(2026, 3, 5), u"\"'\" D", u"' 5"},
      {Date(2026, 3, 5), u"D 'MMMM YY", u"5 MMMM YY"},  // unclosed: the rest is copied
      {Date(2026, 3, 5), u"D.x-M", u"5.x-3"},
  };
  CheckPatterns(cases);
}

TEST(DateTimeUtils, LongMonthAfterTheStartTakesTheGenitive) {
  // Copies the whole table, because LONGMONTH is global. CheckPatterns uses EXPECT, so a mismatch
  // does not leave the test before the table is restored.
  const auto saved = LONGMONTH;
  LONGMONTH[0] = u"Январь";
  LONGMONTH[2] = u"Март";
  LONGMONTH[4] = u"Май";
  const TPatternCase cases[] = {
      {Date(2026, 1, 5), u"D MMMM YYYY", u"5 января 2026"},
      {Date(2026, 3, 5), u"D MMMM YYYY", u"5 марта 2026"},
      {Date(2026, 5, 5), u"D MMMM", u"5 мая"},
      {Date(2026, 3, 5), u"MMMM YYYY", u"Март 2026"},  // at the very start: nominative
      {Date(2026, 4, 5), u"D MMMM", u"5 April"},       // names without those letters stay
  };
  CheckPatterns(cases);
  LONGMONTH = saved;
}

TEST(DateTimeUtils, DateTimeToString) {
  TDateTime dt = At(2026, 3, 5, 9, 5, 3, 42);
  EXPECT_EQ(DateTimeToString(dt, u"", TF_HOURMINUTE), u"05.03.2026 09:05");
}

TEST(DateTimeUtils, IncrementCarriesIntoYears) {
  TDateTime dt = At(2026, 12, 31, 23, 59, 59, 900);
  // 31 December 2026 is a Thursday, which is 4. The moment then moves to a Friday and the member
  // still says 4, so code that needs the week day after an increment has to compute it again.
  dt.DayOfWeek = 4;
  IncrementDateTime(dt, 200);
  EXPECT_EQ(Text(dt), u"2027-01-01 00:00:00.100");
  EXPECT_EQ(dt.DayOfWeek, 4);  // kept
  DecrementDateTime(dt, 200);
  EXPECT_EQ(Text(dt), u"2026-12-31 23:59:59.900");

  dt = At(2024, 2, 28, 12);
  IncrementDateTime(dt, int64_t(86400000) * 2);
  EXPECT_EQ(Text(dt), u"2024-03-01 12:00:00.000");
  // The cast comes first, so the whole product is computed in 64 bits. 365000 days fall 242 days
  // short of a thousand calendar years, because of the leap days between, hence 3 July 3023 and
  // not 1 March 3024.
  IncrementDateTime(dt, int64_t(86400000) * 365 * 1000);  // far beyond 32 bits of milliseconds
  EXPECT_EQ(Text(dt), u"3023-07-03 12:00:00.000");
}

TEST(DateTimeUtils, Comparisons) {
  TDateTime a = At(2026, 3, 5, 9, 5, 3, 42);
  TDateTime b = a;
  // The week day takes no part in the comparison.
  b.DayOfWeek = 6;
  EXPECT_EQ(CompareDateTime(a, b), 0);
  struct TCase {
    TDateTime Other;
    int32_t Date;
    int32_t DateTime;
  };
  // The cases make a higher field disagree with a lower one: 9:05:02.999 is earlier than
  // 9:05:03.042 although its milliseconds are larger, and 31 December 2025 is earlier than 5 March
  // 2026.
  const TCase cases[] = {
      {At(2026, 3, 5, 9, 5, 3, 43), 0, -1}, {At(2026, 3, 5, 9, 5, 2, 999), 0, 1},
      {At(2026, 3, 5, 10, 0, 0, 0), 0, -1}, {At(2026, 3, 4, 23, 59, 59, 999), 1, 1},
      {At(2025, 12, 31, 0, 0, 0, 0), 1, 1}, {At(2026, 4, 1, 0, 0, 0, 0), -1, -1},
      {At(2026, 3, 5, 9, 6, 0, 0), 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(Text(c.Other)));
    EXPECT_EQ(CompareDate(a, c.Other), c.Date);
    EXPECT_EQ(CompareDateTime(a, c.Other), c.DateTime);
    // Swapping the arguments has to flip the sign.
    EXPECT_EQ(CompareDateTime(c.Other, a), -c.DateTime);
  }
}

TEST(DateTimeUtils, DayFractions) {
  // Day 0 is 30 December 1899 at midnight and the fraction is the part of the day: 2.25 is two
  // days and six hours later, 1 January 1900 at 6:00.
  EXPECT_DOUBLE_EQ(DateTime2VCLDateTime(At(1899, 12, 30, 12)), 0.5);
  EXPECT_DOUBLE_EQ(DateTime2VCLDateTime(At(1900, 1, 1, 6)), 2.25);
  EXPECT_EQ(Text(VCLDateTime2DateTime(2.25)), u"1900-01-01 06:00:00.000");
  // 1 January 1900 was a Monday, which would be 1, so the conversion leaves the week day unset.
  EXPECT_EQ(VCLDateTime2DateTime(2.25).DayOfWeek, 0);

  // Round trips at millisecond precision, before and after the origin.
  for (const TDateTime& dt : {At(2026, 3, 5, 9, 5, 3, 42), At(1899, 12, 30), At(1850, 6, 1, 23, 59, 59, 999),
                              At(1, 1, 1, 0, 0, 0, 1), At(9999, 12, 31, 23, 59, 59, 999)})
    EXPECT_EQ(Text(VCLDateTime2DateTime(DateTime2VCLDateTime(dt))), Text(dt));

  // A fraction that rounds to a whole day is midnight of the next day, not hour 24.
  EXPECT_EQ(Text(VCLDateTime2DateTime(1.9999999999)), u"1900-01-01 00:00:00.000");
  // Values no calendar holds give a record, not undefined conversions.
  EXPECT_EQ(Text(VCLDateTime2DateTime(std::numeric_limits<double>::quiet_NaN())), u"1899-12-30 00:00:00.000");
  // The results are not looked at; the calls just have to return for values far outside the range
  // of any integer type.
  VCLDateTime2DateTime(1e300);
  VCLDateTime2DateTime(-1e300);
}

}  // namespace
}  // namespace orv
