#include "foundation/SysTimeUtils.h"

#include <ctime>

namespace orv {

namespace {

std::tm RecordToTm(const TDateTime& dt) {
  std::tm t{};
  t.tm_year = int(dt.Year) - 1900;
  t.tm_mon = int(dt.Month) - 1;
  t.tm_mday = dt.Day;
  t.tm_hour = dt.Hour;
  t.tm_min = dt.Minute;
  t.tm_sec = dt.Second;
  return t;
}

}  // namespace

int32_t SecondsFromGMT() {
  // localtime_r alone keeps whatever zone was read first; tzset picks up a changed TZ.
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

double GlobalDateTimeToAbs(const TDateTime& dt) {
  std::tm t = RecordToTm(dt);
  return static_cast<double>(static_cast<int64_t>(timegm(&t)) - ABSTIME_UNIX_OFFSET);
}

double LocalDateTimeToAbs(const TDateTime& dt) {
  tzset();
  std::tm t = RecordToTm(dt);
  t.tm_isdst = -1;  // the zone's own rule for that date decides
  return static_cast<double>(static_cast<int64_t>(std::mktime(&t)) - ABSTIME_UNIX_OFFSET);
}

}  // namespace orv
