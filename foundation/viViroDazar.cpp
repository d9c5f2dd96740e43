/*
 * Reads the system's clocks, sleeps, and converts between calendar records and second counts.
 * Calendar conversions meet in SecondsToDateTime, which splits a count into date and time of day:
 * current times and Unix times reach it as shifted counts, zone changes through TimeOffs. No state
 * is kept here between calls.
 */
#include "foundation/viViroDazar.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <sched.h>

#include "foundation/SysTimeUtils.h"
#include "foundation/posix/posixRetry.h"
#include "foundation/qxDateTimeUtils.h"

namespace orv {

namespace {

// The current time, shifted by offsetSeconds, as a record.
TDateTime CurrentTime(int32_t offsetSeconds) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  TDateTime dt{};
  SecondsToDateTime(dt, int64_t(ts.tv_sec) - ABSTIME_UNIX_OFFSET + ABSTIME_SECONDS_ORIGIN + offsetSeconds);
  // Rounds to the nearest millisecond. The seconds are already fixed, so 999,600,000 ns, which
  // would round to 1000, stays at 999.
  dt.Millisecond = static_cast<uint16_t>(std::min<long>((ts.tv_nsec + 500000) / 1000000, 999));
  dt.DayOfWeek = static_cast<uint16_t>(GetDayOfWeek(dt.Date()));
  return dt;
}

}  // namespace

int64_t TimeGetTimeEx() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000) / 1000;
}

int32_t Sleep(uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return 0;
  }
  // 1500 ms becomes 1 s and 500,000,000 ns; the remainder keeps the nanoseconds below the full
  // second nanosleep requires.
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted sleep goes on for the time that remained.
  RetryOnInterrupt([&ts] { return nanosleep(&ts, &ts); });
  return 0;
}

uint32_t TimeBeginPeriod(uint32_t) {
  return 0;
}

uint32_t TimeEndPeriod(uint32_t) {
  return 0;
}

TDateTime GetGlobalTime() {
  return CurrentTime(0);
}

TDateTime GetLocalTime() {
  return CurrentTime(SecondsFromGMT());
}

void LocalTimeToGlobalTime(const TDateTime& local, TDateTime& global) {
  // Copying first carries over the milliseconds, which the shift leaves alone.
  global = local;
  TimeOffs(global, -SecondsFromGMT());
}

void GlobalTimeToLocalTime(const TDateTime& global, TDateTime& local) {
  local = global;
  TimeOffs(local, SecondsFromGMT());
}

int64_t DateTimeToSeconds(const TDateTime& dt) {
  // Widened before multiplying, since day 719163 times 86400 exceeds 32 bits.
  return int64_t(GetDayNum(dt.Year, dt.Month, dt.Day)) * 86400 + int64_t(dt.Hour) * 3600 +
         int64_t(dt.Minute) * 60 + dt.Second;
}

void SecondsToDateTime(TDateTime& dt, int64_t seconds) {
  // Division truncates toward zero: -1 gives day 0 and rest -1, corrected below to day -1,
  // 23:59:59.
  int64_t day = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {  // before day number 0: the rest stays a time of day
    rest += 86400;
    --day;
  }
  DayNum2Date(static_cast<int32_t>(day), dt.Year, dt.Month, dt.Day);
  dt.Hour = static_cast<uint16_t>(rest / 3600);
  dt.Minute = static_cast<uint16_t>(rest / 60 % 60);
  dt.Second = static_cast<uint16_t>(rest % 60);
}

void TimeOffs(TDateTime& dt, int32_t seconds) {
  // The old fields are fully read before being overwritten.
  SecondsToDateTime(dt, DateTimeToSeconds(dt) + seconds);
}

void UnixTimeToDateTime(int64_t unixSeconds, TDateTime& dt, bool local) {
  if (local) unixSeconds += SecondsFromGMT();
  SecondsToDateTime(dt, unixSeconds + UNIXTIME_SECONDS_ORIGIN);
}

}  // namespace orv
