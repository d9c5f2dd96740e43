#pragma once
// Speed curves of clips: points of play time (ms since the clip started, as the show clock runs) and
// speed, and the conversions between play time and source time (the position in the clip), source
// time being the integral of the speed over play time, linear between points. The text form is
// "time1,speed1,time2,speed2,...".
//
// A curve is used by one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"

namespace orv {

class TIniList;

struct TSpeedInterval {
  int32_t Time = 0;     // play time of the point, ms
  double Integral = 0;  // source time reached at Time
  double Speed = 0;     // 1 is normal speed
};
using TSpeedArray = std::vector<TSpeedInterval>;

struct TSpeeds {
  TSpeedArray Items;  // 8 entries at first, doubled when full; Count of them in use
  int32_t Count = 0;

  void Clear() { Count = 0; }
  int32_t GetCount() const { return Items.empty() ? 0 : Count; }
  // Appends a point and returns its index.
  int32_t AllocItem();
  // The text form, in its own order; false (and no points) when the items do not pair up.
  bool ParseStr(const std::u16string& text, char16_t separator);
  void IntegrateSpeed();
  std::u16string ToString(char16_t separator) const;
};

// Play time to source time. Without points the identity; the speed stays constant after the last
// point and before the first.
double Time2SpeededTime_(double time, const TSpeedInterval* items, int32_t count);
// Source time to play time; always finite, also for speeds of 0 or below and times out of order.
double SpeededTime2Time_(double sourceTime, const TSpeedInterval* items, int32_t count);
// Fills Integral of every entry (trapezoids from play time 0 at the first point's speed).
void IntegrateSpeed_(TSpeedArray& items);
// The speed at a play time, linear between the points around it.
double GetSpeedAtTime(double time, const TSpeedInterval* items, int32_t count);
// The time lies strictly between two points whose speeds are both below 0.001 in size.
bool IsZeroSpeed(double time, const TSpeedInterval* items, int32_t count);

// The curve of a clip description's "Speeds" key; the list is the clip's and outlives the helper.
class TSpeedHelper : public TRefObject {
 public:
  explicit TSpeedHelper(TIniList* ini);

  double Time2ModTime(double time) const;
  double ModTime2Time(double sourceTime) const;
  std::u16string GetSpeedStr() const;
  // Writes "Speeds" and takes the new curve.
  void SetSpeedStr(const std::u16string& text);
  // "Duration" (source time) as play time, and back.
  double GetDur() const;
  void SetDur(double time);

  TIniList* Ini = nullptr;
  TSpeeds Speeds;
};

}  // namespace orv
