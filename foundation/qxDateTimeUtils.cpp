/*
 * Converts between calendar dates, a running day number and milliseconds, and writes dates and
 * times as text. GetDayNum and DayNum2Date are the two directions of the calendar and work only
 * with whole days. Conversions and shifts of a full record join the day number and the time of day
 * into one millisecond count, then split it again in SetFromMs. DateToString walks its pattern
 * once, reading the month and day name tables at the time of the call, so replacing a table entry
 * changes later output.
 */
#include "foundation/qxDateTimeUtils.h"

#include <algorithm>
#include <cmath>

namespace orv {

// Indexed by month minus 1, as is LONGMONTH.
std::array<std::u16string, 12> SHORTMONTH = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                             u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
std::array<std::u16string, 12> LONGMONTH = {u"January",   u"February", u"March",    u"April",
                                            u"May",       u"June",     u"July",     u"August",
                                            u"September", u"October",  u"November", u"December"};
// Sunday comes first in both day tables, because the value of TDayOfWeek is the index.
std::array<std::u16string, 7> SHORTDAYS = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
std::array<std::u16string, 7> LONGDAYS = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                          u"Thursday", u"Friday", u"Saturday"};

namespace {

// Row 0 serves common years and row 1 leap years; the column is the month minus 1.
constexpr uint8_t MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                      {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Division rounding toward minus infinity, so that times before the origin split into a day and a
// non-negative rest.
int64_t FloorDiv(int64_t a, int64_t b) {
  // C++ division truncates toward zero, so 1 is taken off when there is a remainder and the signs
  // differ: -1 / 86400000 truncates to 0 and becomes -1.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
// For a positive b the result lies in 0 .. b - 1: -1 modulo 86400000 gives 86399999, the last
// millisecond of the day before.
int64_t FloorMod(int64_t a, int64_t b) {
  return a - FloorDiv(a, b) * b;
}

int64_t MsOfDay(const TDateTime& dt) {
  return ((int64_t(dt.Hour) * 3600 + dt.Minute * 60 + dt.Second) * 1000) + dt.Millisecond;
}

// Sets the date and time fields from milliseconds counted from the start of day number 0; DayOfWeek
// is left alone.
void SetFromMs(TDateTime& dt, int64_t ms) {
  // Rounding down keeps rest in 0 .. 86399999 for negative counts too, which the unsigned time
  // fields below need.
  int64_t day = FloorDiv(ms, MSECS_PER_DAY);
  int64_t rest = ms - day * MSECS_PER_DAY;
  DayNum2Date(static_cast<int32_t>(day), dt.Year, dt.Month, dt.Day);
  dt.Hour = static_cast<uint16_t>(rest / 3600000);
  dt.Minute = static_cast<uint16_t>(rest / 60000 % 60);
  dt.Second = static_cast<uint16_t>(rest / 1000 % 60);
  dt.Millisecond = static_cast<uint16_t>(rest % 1000);
}

// -1, 0 or 1 by the first of the fields that differs.
int32_t CompareFields(const TDateTime& a, const TDateTime& b,
                      std::initializer_list<uint16_t TDateTime::*> fields) {
  // The order of the list is the order of significance, so callers name the year first.
  for (auto field : fields)
    if (a.*field != b.*field) return a.*field < b.*field ? -1 : 1;
  return 0;
}

// n in decimal; with a width, zero-padded to it and cut to its last digits.
std::u16string Digits(int64_t n, int32_t width) {
  std::u16string s;
  const bool negative = n < 0;
  // Negating in unsigned arithmetic stays defined for the smallest 64-bit value too.
  uint64_t v = negative ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  // Testing at the end lets 0 produce one digit instead of an empty text.
  do {
    s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10));
    v /= 10;
  } while (v);
  if (negative) s.insert(s.begin(), u'-');
  if (width > 0) {
    if (static_cast<int32_t>(s.size()) < width)
      s.insert(0, width - s.size(), u'0');
    else
      s.erase(0, s.size() - width);
  }
  return s;
}

// The genitive form that Russian month names take after a day number; other names stay unchanged.
std::u16string MonthGenitive(std::u16string name) {
  // back() and name[0] need at least one character; NameAt gives an empty name for a bad month.
  if (name.empty()) return name;
  char16_t& last = name.back();
  if (last == u'\u0439' || last == u'\u044C')
    last = u'\u044F';
  else if (last == u'\u0442')
    name += u'\u0430';
  // Within a date the month is written small. The capitals U+0410 to U+042F lie exactly 32 below
  // their small letters; names in other scripts miss this range.
  if (name[0] >= u'\u0410' && name[0] <= u'\u042F') name[0] = static_cast<char16_t>(name[0] + 32);
  return name;
}

// Callers pass the month minus 1, so month 0 arrives as -1 and gives an empty text.
template <size_t N>
std::u16string NameAt(const std::array<std::u16string, N>& table, int32_t index) {
  // A record with an out-of-range month gives no name instead of a read past the table.
  return index >= 0 && index < static_cast<int32_t>(N) ? table[index] : std::u16string();
}

char16_t UpperAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

}  // namespace

int32_t TimeComonents2MS(const TTimeComponents& time) {
  // Summed in 64 bits, since 65535 hours exceed 32 bits; the returned value holds the full sum for
  // up to 595 hours.
  const int64_t ms = (int64_t(time.Hour) * 3600 + time.Minute * 60 + time.Second) * 1000 + time.Millisecond;
  return static_cast<int32_t>(ms);
}

bool SetTimeComponents(TTimeComponents& time, std::span<const int32_t> values) {
  static constexpr int64_t ranges[3] = {1000, 60, 60};  // milliseconds, seconds, minutes
  int64_t parts[4] = {0, 0, 0, 0};                      // milliseconds first
  const size_t n = std::min<size_t>(values.size(), 4);
  // Filled from the back, so the last value is always milliseconds; with more than four values the
  // leading ones are ignored.
  for (size_t i = 0; i < n; ++i) parts[i] = values[values.size() - 1 - i];
  int64_t carry = 0;
  for (int i = 0; i < 3; ++i) {
    // {1, 75, 30, 1500} runs as 1500 ms to 500 carry 1, 31 seconds, 75 minutes to 15 carry 1,
    // giving 2:15:31.500. Negative values borrow: {1, 0, 0, -1} becomes 0:59:59.999.
    const int64_t v = parts[i] + carry;
    carry = FloorDiv(v, ranges[i]);
    parts[i] = FloorMod(v, ranges[i]);
  }
  parts[3] += carry;
  if (parts[3] < 0 || parts[3] > 65535) {
    time = TTimeComponents{0, 0, 0, 0};
    return false;
  }
  time = TTimeComponents{static_cast<uint16_t>(parts[3]), static_cast<uint16_t>(parts[2]),
                         static_cast<uint16_t>(parts[1]), static_cast<uint16_t>(parts[0])};
  return true;
}

bool SetTimeComponents(TTimeComponents& time, std::initializer_list<int32_t> values) {
  return SetTimeComponents(time, std::span<const int32_t>(values.begin(), values.size()));
}

TTimeComponents TimeComponents(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond) {
  TTimeComponents time{};
  // The result is not passed on: hours that the carry pushes above 65535 come back as all zeros.
  SetTimeComponents(time, {hour, minute, second, millisecond});
  return time;
}

double DateTime2VCLDateTime(const TDateTime& dt) {
  return double(GetDayNum(dt.Year, dt.Month, dt.Day) - VCL_DAYNUM_ORIGIN) +
         double(MsOfDay(dt)) / double(MSECS_PER_DAY);
}

TDateTime VCLDateTime2DateTime(double value) {
  // Keeps the conversions below defined for values no calendar holds (NaN, huge numbers).
  if (!std::isfinite(value)) value = 0;
  // A billion days plus the origin still fits the 32-bit day number, and its milliseconds fit 64
  // bits.
  value = std::clamp(value, -1e9, 1e9);
  // -0.25 splits into day -1 and fraction 0.75, that is 29 December 1899, 18:00.
  double whole = std::floor(value);
  int64_t ms = std::llround((value - whole) * double(MSECS_PER_DAY));
  TDateTime dt{};
  // A fraction that rounds up to a whole day is midnight of the next day, not hour 24.
  SetFromMs(dt, (static_cast<int64_t>(whole) + VCL_DAYNUM_ORIGIN) * MSECS_PER_DAY + ms);
  dt.DayOfWeek = 0;
  return dt;
}

void IncrementDateTime(TDateTime& dt, int64_t milliseconds) {
  // One count for date and time lets a shift of any size cross days, months and years without
  // separate carries.
  const int64_t ms = int64_t(GetDayNum(dt.Year, dt.Month, dt.Day)) * MSECS_PER_DAY + MsOfDay(dt);
  SetFromMs(dt, ms + milliseconds);
}

void DecrementDateTime(TDateTime& dt, int64_t milliseconds) {
  IncrementDateTime(dt, 0 - milliseconds);
}

std::u16string DateToString(const TDateComponents& date, const std::u16string& pattern) {
  const std::u16string& p = pattern.empty() ? std::u16string(u"DD.MM.YYYY") : pattern;
  std::u16string out;
  size_t i = 0;
  while (i < p.size()) {
    const char16_t c = p[i];
    if (c == u'"' || c == u'\'') {
      ++i;
      // Inside and outside quoted text, a doubled quote stands for the quote itself.
      if (i < p.size() && p[i] == c) {
        out += c;
        ++i;
        continue;
      }
      // A quoted text without a closing quote runs to the end of the pattern.
      while (i < p.size()) {
        if (p[i] == c) {
          if (i + 1 < p.size() && p[i + 1] == c) {
            out += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += p[i++];
      }
      continue;
    }
    const char16_t letter = UpperAscii(c);
    if (letter != u'D' && letter != u'M' && letter != u'Y') {
      out += c;
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < p.size() && UpperAscii(p[i]) == letter) ++i;
    const int32_t len = static_cast<int32_t>(i - start);
    if (letter == u'Y') {
      // Exactly two letters give the last two digits, 2005 as "05"; every other run length gives
      // the full year without padding.
      out += len == 2 ? Digits(date.Year % 100, 2) : Digits(date.Year, 0);
      continue;
    }
    const int32_t value = letter == u'D' ? date.Day : date.Month;
    switch (len) {
      case 1:
        out += Digits(value, 0);
        break;
      case 3:
        out += letter == u'D' ? NameAt(SHORTDAYS, static_cast<int32_t>(GetDayOfWeek(date)))
                              : NameAt(SHORTMONTH, value - 1);
        break;
      case 4:
        if (letter == u'D')
          out += NameAt(LONGDAYS, static_cast<int32_t>(GetDayOfWeek(date)));
        else
          out += start == 0 ? NameAt(LONGMONTH, value - 1) : MonthGenitive(NameAt(LONGMONTH, value - 1));
        break;
      default:  // 2, or 5 and more: fixed width
        // Day 7 gives "07" for two letters and "00007" for five.
        out += Digits(value, len);
        break;
    }
  }
  return out;
}

std::u16string TimeToString(const TTimeComponents& time, TTimeFormat format) {
  std::u16string s;
  // Each component's enumeration value is its bit position in the format.
  auto has = [format](TTimeFormatComponents c) { return (format >> c) & 1; };
  if (has(tfc_Hour)) s += IntToStrLen(time.Hour, 2, u'0');
  if (has(tfc_Minute)) {
    // A separator is written only after earlier output, so a format without hours does not start
    // with a colon.
    if (!s.empty()) s += u':';
    s += IntToStrLen(time.Minute, 2, u'0');
  }
  if (has(tfc_Second)) {
    if (!s.empty()) s += u':';
    s += IntToStrLen(time.Second, 2, u'0');
  }
  if (has(tfc_Millisecond)) {
    if (!s.empty()) s += u'.';
    s += IntToStrLen(time.Millisecond, 3, u'0');
  }
  return s;
}

std::u16string DateTimeToString(const TDateTime& dt, const std::u16string& datePattern, TTimeFormat format) {
  return DateToString(dt.Date(), datePattern) + u' ' + TimeToString(dt.Time(), format);
}

bool IsLeapYear(int32_t year) {
  // 2000 is a leap year, 1900 is not.
  return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

int32_t GetDayNum(uint16_t year, uint16_t month, uint16_t day) {
  const int32_t y = year;
  // Counts 365 days for each earlier year plus the leap days among them. For 30 December 1899:
  // 693135 + 474 - 18 + 4 - 365 = 693230, then 334 days to the end of November and 30 make 693594,
  // the value of VCL_DAYNUM_ORIGIN.
  int32_t days = y * 365 + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 - 365;
  const auto& lengths = MonthDays[IsLeapYear(y) ? 1 : 0];
  // The bound of 12 keeps an out-of-range month inside the table. The day is added unchecked, so
  // day 0 means the day before the first.
  for (int32_t m = 1; m < month && m <= 12; ++m) days += lengths[m - 1];
  return days + day;
}

void DayNum2Date(int32_t dayNum, uint16_t& year, uint16_t& month, uint16_t& day) {
  // Takes off whole cycles of 400, 100, 4 and 1 years, of 146097, 36524, 1461 and 365 days. Only
  // the first division must round down, as the rest is then non-negative.
  int64_t n = int64_t(dayNum) - 1;  // days since 1 January of year 1
  const int64_t cycles400 = FloorDiv(n, 146097);
  n -= cycles400 * 146097;
  // The last day of a 400-year cycle would otherwise count as a fifth century. For 31 December
  // 2000 the rest is 146096, exactly 4 · 36524; the limit of 3 here and for the single years below
  // keeps it in 2000.
  const int64_t cycles100 = std::min<int64_t>(n / 36524, 3);
  n -= cycles100 * 36524;
  const int64_t cycles4 = n / 1461;
  n -= cycles4 * 1461;
  const int64_t years = std::min<int64_t>(n / 365, 3);
  n -= years * 365;
  const int64_t y = cycles400 * 400 + cycles100 * 100 + cycles4 * 4 + years + 1;
  const auto& lengths = MonthDays[IsLeapYear(static_cast<int32_t>(y)) ? 1 : 0];
  int32_t m = 0;
  while (n >= lengths[m]) n -= lengths[m++];
  year = static_cast<uint16_t>(y);
  month = static_cast<uint16_t>(m + 1);
  day = static_cast<uint16_t>(n + 1);
}

int32_t DateToDayNum(const TDateComponents& date) {
  return GetDayNum(date.Year, date.Month, date.Day);
}

TDayOfWeek GetDayOfWeek(const TDateComponents& date) {
  // Day 1 was a Monday, so the remainder by 7 matches TDayOfWeek with Sunday as 0. Day 693594
  // leaves 6, a Saturday.
  return static_cast<TDayOfWeek>(FloorMod(DateToDayNum(date), 7));
}

int32_t CompareDate(const TDateTime& a, const TDateTime& b) {
  return CompareFields(a, b, {&TDateTime::Year, &TDateTime::Month, &TDateTime::Day});
}

int32_t CompareDateTime(const TDateTime& a, const TDateTime& b) {
  return CompareFields(a, b,
                       {&TDateTime::Year, &TDateTime::Month, &TDateTime::Day, &TDateTime::Hour,
                        &TDateTime::Minute, &TDateTime::Second, &TDateTime::Millisecond});
}

}  // namespace orv
