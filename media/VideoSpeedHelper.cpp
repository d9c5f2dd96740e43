/*
 * Parses speed curves and converts between play time and source time in both directions. A curve
 * text becomes points, IntegrateSpeed then stores the source time reached at each, and the
 * conversions find the segment around a value and solve within it. The integrals must be renewed
 * after the points change, since both directions start from them. TSpeedHelper ties this to a
 * clip's "Speeds" and "Duration" entries.
 */
#include "media/VideoSpeedHelper.h"

#include <algorithm>
#include <cmath>

#include "foundation/qxByteStringLists.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/qxStringUtils.h"
#include "foundation/ziZevod.h"
#include "storage/qxIni.h"

namespace orv {

namespace {

bool NotZero(double v) {
  return IsReversible(v);
}

// The index of the first point whose key is at or above the value (count when none).
template <class TKey>
int32_t FirstAtOrAbove(const TSpeedInterval* items, int32_t count, TKey key) {
  // Scanning from the front gives a defined answer for points out of order too, and the earliest
  // one among equals.
  int32_t i = 0;
  while (i < count && !key(items[i])) ++i;
  return i;
}

// The point left of index i: the one before it, or the start of the curve at the first speed.
TSpeedInterval LeftPoint(const TSpeedInterval* items, int32_t i) {
  if (i > 0) return items[i - 1];
  // Needs at least one point, as the speed comes from items[0].
  return {0, 0, items[0].Speed};
}

}  // namespace

int32_t TSpeeds::AllocItem() {
  // Doubling an empty array would leave it empty, so the first size is set here.
  if (Items.empty()) Items.resize(8);
  if (Count >= int32_t(Items.size())) Items.resize(Items.size() * 2);
  // The entry may still hold a point of an earlier curve, because clearing only resets Count.
  Items[size_t(Count)] = {};
  return Count++;
}

bool TSpeeds::ParseStr(const std::u16string& text, char16_t separator) {
  // Reset before the pairing check, so a failed parse leaves a curve without points, which
  // converts times unchanged.
  Count = 0;
  const TCommaList list = StringToCommaList(text, uint8_t(separator));
  const int32_t n = list.GetCount();
  if (n % 2 != 0) return false;
  for (int32_t k = 0; k < n / 2; ++k) {
    // The reference is taken anew for each point because AllocItem may move the array.
    TSpeedInterval& p = Items[size_t(AllocItem())];
    p.Time = list.ToInt(2 * k, 0);
    p.Speed = list.ToFloat(2 * k + 1, 0);
    p.Integral = 0;
  }
  return true;
}

void TSpeeds::IntegrateSpeed() {
  // Entries past Count are integrated as well, but the conversions are given GetCount and do not
  // read them.
  IntegrateSpeed_(Items);
}

// The integrals are left out: they follow from the points and are computed again after parsing.
std::u16string TSpeeds::ToString(char16_t separator) const {
  std::u16string s;
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (i > 0) s += separator;
    s += IntToStr(Items[size_t(i)].Time) + separator + FloatToStr(Items[size_t(i)].Speed, 6);
  }
  return s;
}

void IntegrateSpeed_(TSpeedArray& items) {
  if (items.empty()) return;
  double time = 0, integral = 0, speed = items[0].Speed;
  for (TSpeedInterval& p : items) {
    // Points (0, speed 1) and (1000, speed 3) get the integrals 0 and (1 + 3) * 1000 / 2 = 2000.
    p.Integral = integral + (speed + p.Speed) * (p.Time - time) / 2;
    time = p.Time;
    integral = p.Integral;
    speed = p.Speed;
  }
}

double Time2SpeededTime_(double time, const TSpeedInterval* items, int32_t count) {
  if (count <= 0) return time;
  if (count == 1) return time * items[0].Speed;
  const int32_t i = FirstAtOrAbove(items, count, [time](const TSpeedInterval& p) { return p.Time >= time; });
  const TSpeedInterval left = LeftPoint(items, i);
  const double s0 = left.Speed;
  double s = s0;
  // Past the last point the speed stays s0. On the curve 0,1,1000,3 time 500 gives s = 2 and (1 +
  // 2) * 500 / 2 = 750; time 1500 gives 2000 + 3 * 500 = 3500.
  if (i < count && NotZero(items[i].Time - left.Time))
    s = s0 + (time - left.Time) * (items[i].Speed - s0) / (items[i].Time - left.Time);
  const double result = left.Integral + (s0 + s) * (time - left.Time) / 2;
  // Points out of order can make the value overflow; the frame index made from it must stay defined.
  return std::isfinite(result) ? result : double(left.Time);
}

double SpeededTime2Time_(double sourceTime, const TSpeedInterval* items, int32_t count) {
  if (count <= 0) return sourceTime;
  if (count == 1) return NotZero(items[0].Speed) ? sourceTime / items[0].Speed : sourceTime;
  // The search goes by Integral, so IntegrateSpeed must have run. Where the clip stands still,
  // several play times share one source time and the earliest is returned.
  const int32_t i = FirstAtOrAbove(
      items, count, [sourceTime](const TSpeedInterval& p) { return p.Integral >= sourceTime; });
  const TSpeedInterval left = LeftPoint(items, i);
  const double s0 = left.Speed;
  const double dm = sourceTime - left.Integral;
  double s = s0;
  // Solves the trapezoid for the speed at the target: s * s = s0 * s0 + 2 * ds * dm / dt. On the
  // curve 0,1,1000,3 source time 750 gives s = 2, and then 2 * 750 / (1 + 2) = 500.
  if (i < count && NotZero(items[i].Time - left.Time)) {
    const double dt = items[i].Time - left.Time;
    const double ds = items[i].Speed - s0;
    // Speeds below 0 or times out of order can leave nothing to take the root of: the speed is 0 there.
    s = std::sqrt(std::max(0.0, 2 * ds * dm / dt + s0 * s0));
  }
  // The distance divided by the mean speed is the time spent; with no speed at either end the
  // result stays at the left point.
  const double result = NotZero(s0 + s) ? left.Time + 2 * dm / (s0 + s) : double(left.Time);
  return std::isfinite(result) ? result : double(left.Time);
}

double GetSpeedAtTime(double time, const TSpeedInterval* items, int32_t count) {
  if (count <= 0) return 1;
  if (time <= items[0].Time) return items[0].Speed;
  for (int32_t i = 1; i < count; ++i) {
    // Where two points share a time the earlier one's speed holds at that time, and the later
    // one's applies just after it.
    if (time <= items[i].Time) {
      const TSpeedInterval& a = items[i - 1];
      const TSpeedInterval& b = items[i];
      if (!NotZero(b.Time - a.Time)) return b.Speed;
      return a.Speed + (time - a.Time) * (b.Speed - a.Speed) / (b.Time - a.Time);
    }
  }
  return items[count - 1].Speed;
}

bool IsZeroSpeed(double time, const TSpeedInterval* items, int32_t count) {
  if (count < 2) return false;
  // Both ends must be near 0: a ramp from 0 to 1 does not count, nor does a time exactly on a
  // point.
  for (int32_t i = 1; i < count; ++i)
    if (time > items[i - 1].Time && time < items[i].Time)
      return std::abs(items[i - 1].Speed) < 0.001 && std::abs(items[i].Speed) < 0.001;
  return false;
}

// ---------------------------------------------------------------------------------------------
// TSpeedHelper

TSpeedHelper::TSpeedHelper(TIniList* ini) : Ini(ini) {
  if (Speeds.ParseStr(GetSpeedStr(), u',')) Speeds.IntegrateSpeed();
}

double TSpeedHelper::Time2ModTime(double time) const {
  // With no points the array pointer may be null; the count of 0 returns before it is read.
  return Time2SpeededTime_(time, Speeds.Items.data(), Speeds.GetCount());
}

double TSpeedHelper::ModTime2Time(double sourceTime) const {
  return SpeededTime2Time_(sourceTime, Speeds.Items.data(), Speeds.GetCount());
}

std::u16string TSpeedHelper::GetSpeedStr() const {
  return Ini ? Ini->GetString(u"Speeds", u"") : std::u16string();
}

void TSpeedHelper::SetSpeedStr(const std::u16string& text) {
  if (Ini) Ini->SetString(u"Speeds", text);
  // The curve changes even without a list to write to.
  if (Speeds.ParseStr(text, u',')) Speeds.IntegrateSpeed();
}

double TSpeedHelper::GetDur() const {
  const int32_t d = Ini ? StrToIntDef(Ini->GetString(u"Duration", u"0"), 0) : 0;
  return ModTime2Time(d);
}

// The stored value depends on the current curve, so a later change of speeds alters the play time
// GetDur returns.
void TSpeedHelper::SetDur(double time) {
  const double d = Time2ModTime(time);
  // Rounded, then clamped, because casting a double outside the int32_t range is undefined.
  if (Ini)
    Ini->SetString(u"Duration",
                   IntToStr(int32_t(std::clamp(std::nearbyint(d), -2147483648.0, 2147483647.0))));
}

}  // namespace orv
