#include "foundation/viViroDazar.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "foundation/SysTimeUtils.h"
#include "foundation/qxDateTimeUtils.h"

namespace orv {
namespace {

// Sets the process's time zone for one test and restores the previous one.
class TZoneGuard {
 public:
  explicit TZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) FSaved = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TZoneGuard() {
    if (FSaved)
      setenv("TZ", FSaved->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> FSaved;
};

// A fixed zone 5:30 east of UTC, without daylight saving.
constexpr const char* EAST_0530 = "ORV-05:30";
constexpr int32_t EAST_0530_SECONDS = 5 * 3600 + 30 * 60;
// Central European time with its summer time rule.
constexpr const char* CET_RULES = "CET-1CEST,M3.5.0,M10.5.0/3";

TDateTime At(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0,
             uint16_t ms = 0) {
  return TDateTime{y, mo, 0, d, h, mi, s, ms};
}

std::string Text(const TDateTime& dt) {
  std::u16string s =
      DateToString(dt.Date(), u"YYYY-MM-DD") + u" " + TimeToString(dt.Time(), TF_HOURMINUTESECONDMILLISECOND);
  return std::string(s.begin(), s.end());
}

int64_t TotalMs(const TDateTime& dt) {
  return DateTimeToSeconds(dt) * 1000 + dt.Millisecond;
}

TEST(SystemTime, TickIsTheLow32BitsOfTheLongTick) {
  const int64_t before = TimeGetTimeEx();
  const uint32_t tick = TimeGetTime();
  const int64_t after = TimeGetTimeEx();
  ASSERT_LE(before, after);
  // Modulo 2^32 the short tick lies between the two long readings.
  EXPECT_LE(uint32_t(tick - uint32_t(before)), uint32_t(after - before));
}

TEST(SystemTime, SleepZeroAndPeriodsReturnZero) {
  EXPECT_EQ(Sleep(0u), 0);
  EXPECT_EQ(TimeBeginPeriod(1), 0u);
  EXPECT_EQ(TimeEndPeriod(1), 0u);
}

TEST(SystemTime, SecondCounts) {
  EXPECT_EQ(DateTimeToSeconds(At(1970, 1, 1)), UNIXTIME_SECONDS_ORIGIN);
  EXPECT_EQ(DateTimeToSeconds(At(2001, 1, 1)), ABSTIME_SECONDS_ORIGIN);
  EXPECT_EQ(DateTimeToSeconds(At(2001, 1, 1, 0, 0, 1, 999)), ABSTIME_SECONDS_ORIGIN + 1);

  TDateTime dt = At(1, 1, 1, 0, 0, 0, 321);
  dt.DayOfWeek = 5;
  SecondsToDateTime(dt, DateTimeToSeconds(At(2026, 3, 5, 9, 5, 3)));
  EXPECT_EQ(Text(dt), "2026-03-05 09:05:03.321");  // milliseconds kept
  EXPECT_EQ(dt.DayOfWeek, 5);                      // and the weekday too

  dt = At(2026, 12, 31, 23, 59, 30, 7);
  TimeOffs(dt, 45);
  EXPECT_EQ(Text(dt), "2027-01-01 00:00:15.007");
  TimeOffs(dt, -45);
  EXPECT_EQ(Text(dt), "2026-12-31 23:59:30.007");
  TimeOffs(dt, -2147483647 - 1);
  TimeOffs(dt, 2147483647);
  TimeOffs(dt, 1);
  EXPECT_EQ(Text(dt), "2026-12-31 23:59:30.007");
}

TEST(SystemTime, UnixTimes) {
  TDateTime dt = At(2000, 5, 5, 5, 5, 5, 555);
  UnixTimeToDateTime(0, dt, false);
  EXPECT_EQ(Text(dt), "1970-01-01 00:00:00.555");
  UnixTimeToDateTime(1772701503, dt, false);
  EXPECT_EQ(Text(dt), "2026-03-05 09:05:03.555");
  UnixTimeToDateTime(-1, dt, false);
  EXPECT_EQ(Text(dt), "1969-12-31 23:59:59.555");

  TZoneGuard zone(EAST_0530);
  UnixTimeToDateTime(0, dt, true);
  EXPECT_EQ(Text(dt), "1970-01-01 05:30:00.555");
}

TEST(SystemTime, ZoneOffsetFollowsTZ) {
  {
    TZoneGuard zone(EAST_0530);
    EXPECT_EQ(SecondsFromGMT(), EAST_0530_SECONDS);
  }
  {
    TZoneGuard zone("UTC0");
    EXPECT_EQ(SecondsFromGMT(), 0);
  }
  TZoneGuard zone("ORV+03");  // west of UTC
  EXPECT_EQ(SecondsFromGMT(), -3 * 3600);
}

TEST(SystemTime, LocalMinusGlobalIsTheZoneOffset) {
  TZoneGuard zone(EAST_0530);
  const TDateTime global1 = GetGlobalTime();
  const TDateTime local = GetLocalTime();
  const TDateTime global2 = GetGlobalTime();
  // The readings are taken one after the other: the local one, moved back by the offset, lies between
  // the two global ones.
  const int64_t shifted = TotalMs(local) - int64_t(EAST_0530_SECONDS) * 1000;
  EXPECT_LE(TotalMs(global1), shifted);
  EXPECT_LE(shifted, TotalMs(global2));
  EXPECT_LE(local.Millisecond, 999);
  EXPECT_EQ(local.DayOfWeek, static_cast<uint16_t>(GetDayOfWeek(local.Date())));

  // And the current time agrees with the C library's clock.
  const std::time_t now = std::time(nullptr);
  const TDateTime g = GetGlobalTime();
  EXPECT_LE(std::abs(DateTimeToSeconds(g) - (int64_t(now) + UNIXTIME_SECONDS_ORIGIN)), 1);
}

TEST(SystemTime, LocalAndGlobalConversions) {
  TZoneGuard zone(EAST_0530);
  TDateTime global{};
  LocalTimeToGlobalTime(At(2026, 1, 1, 3, 0, 0, 250), global);
  EXPECT_EQ(Text(global), "2025-12-31 21:30:00.250");
  TDateTime local{};
  GlobalTimeToLocalTime(global, local);
  EXPECT_EQ(Text(local), "2026-01-01 03:00:00.250");
}

TEST(SystemTime, AbsoluteTimes) {
  EXPECT_EQ(GlobalDateTimeToAbs(At(2001, 1, 1)), 0.0);
  EXPECT_EQ(GlobalDateTimeToAbs(At(2001, 1, 1, 0, 0, 1, 999)), 1.0);  // milliseconds dropped
  EXPECT_EQ(GlobalDateTimeToAbs(At(1970, 1, 1)), -978307200.0);
  EXPECT_EQ(GlobalDateTimeToAbs(At(2026, 3, 5, 9, 5, 3)),
            double(DateTimeToSeconds(At(2026, 3, 5, 9, 5, 3)) - ABSTIME_SECONDS_ORIGIN));
  {
    TZoneGuard zone(EAST_0530);
    EXPECT_EQ(LocalDateTimeToAbs(At(2001, 1, 1, 5, 30)), 0.0);
  }
  // The local reading uses the rule of the record's own date: summer time in July, winter time in
  // January, whatever is in force today.
  TZoneGuard zone(CET_RULES);
  EXPECT_EQ(LocalDateTimeToAbs(At(2026, 7, 1, 12)), GlobalDateTimeToAbs(At(2026, 7, 1, 10)));
  EXPECT_EQ(LocalDateTimeToAbs(At(2026, 1, 15, 12)), GlobalDateTimeToAbs(At(2026, 1, 15, 11)));
}

}  // namespace
}  // namespace orv
