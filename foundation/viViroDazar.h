#pragma once
// The clocks of the system: the millisecond tick that timers, animation and time-outs read, sleeping,
// the current date and time in UTC and local time, and conversions between calendar records, second
// counts (day number × 86400 plus the seconds of the day) and Unix times.

#include <cstdint>

#include "foundation/SysLock.h"
#include "foundation/ziZevod.h"

namespace orv {

// Second count of 1 January 1970 00:00 (day number 719163).
constexpr int64_t UNIXTIME_SECONDS_ORIGIN = 62135683200;
// Second count of 1 January 2001 00:00 (day number 730486).
constexpr int64_t ABSTIME_SECONDS_ORIGIN = 63113990400;

// Milliseconds of the monotonic clock. Its low 32 bits are TimeGetTime (SysLock), which wraps after
// 2^32 ms; differences of that tick are taken modulo 2^32.
int64_t TimeGetTimeEx();

// 0 gives up the processor once; otherwise sleeps that long. Returns 0. (The signed Sleep of SysLock
// serves the same purpose for callers with a signed count.)
int32_t Sleep(uint32_t milliseconds);
uint32_t TimeBeginPeriod(uint32_t period);
uint32_t TimeEndPeriod(uint32_t period);

// The current date and time; DayOfWeek is filled too.
TDateTime GetGlobalTime();
TDateTime GetLocalTime();
void LocalTimeToGlobalTime(const TDateTime& local, TDateTime& global);
void GlobalTimeToLocalTime(const TDateTime& global, TDateTime& local);

// Second count of the record; milliseconds are dropped.
int64_t DateTimeToSeconds(const TDateTime& dt);
// Sets the date and the hour, minute and second; Millisecond and DayOfWeek keep their values.
void SecondsToDateTime(TDateTime& dt, int64_t seconds);
// Moves the record by whole seconds, rolling over days, months and years.
void TimeOffs(TDateTime& dt, int32_t seconds);
// With local set, the current zone offset is added first.
void UnixTimeToDateTime(int64_t unixSeconds, TDateTime& dt, bool local);

}  // namespace orv
