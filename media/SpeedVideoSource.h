#pragma once
// A frame source played along a speed curve: the wrapped source is positioned in source time while
// the frame extractor sees frame times in play time. The parameters are the wrapped source's, not
// scaled for speed. One thread at a time, as every frame source.

#include "media/VideoSpeedHelper.h"
#include "media/qxVideoSource.h"

namespace orv {

class TSpeedVideoSource : public TFrameSource {
 public:
  explicit TSpeedVideoSource(TRef<TFrameSource> inner);
  void Dispose() override;

  // A new curve from the clip description's "Speeds" (the list outlives the source's use of it).
  void SetIni(TIniList* ini);

  bool Seek(double time, TFrameInfo& info) override;
  bool Decode(TFrameInfo& info) override;
  // Where Time lies in the frame, measured in source time.
  double GetFrameTimeLerp(double startTime, double endTime, double time) override;
  bool DecodeFrame(int32_t index) override;
  bool GetFrameYUV(TYUVImage* image) override;
  bool GetFrameRGB(TSysBitmap* bitmap) override;

  TRef<TSpeedHelper> Curve;
  TRef<TFrameSource> Inner;

 private:
  void ToPlayTime(TFrameInfo& info) const;
};

}  // namespace orv
