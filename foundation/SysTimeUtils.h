#pragma once
// The system's view of time zones: the current offset of local time from UTC and the absolute time
// (seconds since 1 January 2001 UTC) of a calendar record.

#include <cstdint>

#include "foundation/ziZevod.h"

namespace orv {

// Seconds since 1 January 1970 UTC at 1 January 2001 UTC, the origin of absolute time.
constexpr int64_t ABSTIME_UNIX_OFFSET = 978307200;

// The offset of the local time zone from UTC in seconds, with the daylight saving in force now; the
// process's TZ is read again at each call.
int32_t SecondsFromGMT();
// Absolute time of the record read as UTC; milliseconds are dropped.
double GlobalDateTimeToAbs(const TDateTime& dt);
// Absolute time of the record read in the local time zone (with the daylight saving of that date);
// milliseconds are dropped.
double LocalDateTimeToAbs(const TDateTime& dt);

}  // namespace orv
