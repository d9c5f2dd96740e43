/*
 * Plays a wrapped frame source along a speed curve: a seek turns play time into source time before
 * it reaches Inner, and the frame times Inner reports are turned back into play time. SetIni must
 * come before Seek and Decode, which return false while there is no curve; decoding by index and
 * fetching pixels need Inner alone.
 */
#include "media/SpeedVideoSource.h"

namespace orv {

TSpeedVideoSource::TSpeedVideoSource(TRef<TFrameSource> inner) : Inner(std::move(inner)) {
  ORV_ASSERT(Inner != nullptr, "SpeedVideoSource: no inner source");
  if (Inner) Params = Inner->Params;
}

void TSpeedVideoSource::Dispose() {
  Curve = nullptr;
  Inner = nullptr;
  TFrameSource::Dispose();
}

void TSpeedVideoSource::SetIni(TIniList* ini) {
  Curve = New<TSpeedHelper>(ini);
}

void TSpeedVideoSource::ToPlayTime(TFrameInfo& info) const {
  info.StartTime = Curve->ModTime2Time(info.StartTime);
  info.EndTime = Curve->ModTime2Time(info.EndTime);
}

bool TSpeedVideoSource::Seek(double time, TFrameInfo& info) {
  if (!Inner || !Curve) return false;
  const bool ok = Inner->Seek(Curve->Time2ModTime(time), info);
  ToPlayTime(info);
  return ok;
}

bool TSpeedVideoSource::Decode(TFrameInfo& info) {
  if (!Inner || !Curve) return false;
  const bool ok = Inner->Decode(info);
  ToPlayTime(info);
  return ok;
}

// Under a ramp the share differs from the one in play time: with points (0, speed 1) and (1000,
// speed 3), time 500 in a frame from 0 to 1000 gives 750 / 2000 = 0.375. A time past the end gives
// 0, the end itself 1.
double TSpeedVideoSource::GetFrameTimeLerp(double startTime, double endTime, double time) {
  ORV_ASSERT(Curve != nullptr, "SpeedVideoSource: no curve");
  if (!Curve) return 0;
  const double a = Curve->Time2ModTime(startTime);
  const double b = Curve->Time2ModTime(endTime);
  const double c = Curve->Time2ModTime(time);
  if (b - a <= 0) return 0;
  if (c - a <= 0 || c - a > b - a) return 0;
  return (c - a) / (b - a);
}

bool TSpeedVideoSource::DecodeFrame(int32_t index) {
  if (!Inner) return false;
  TFrameInfo scratch;
  return Inner->DecodeFrameEx(index, scratch);
}

bool TSpeedVideoSource::GetFrameYUV(TYUVImage* image) {
  return Inner && Inner->GetFrameYUV(image);
}

bool TSpeedVideoSource::GetFrameRGB(TSysBitmap* bitmap) {
  return Inner && Inner->GetFrameRGB(bitmap);
}

}  // namespace orv
