#pragma once
// The clip of the video benchmarks: 100 frames at 25 a second of the given size, every frame a gray
// ramp written straight into the planes of the frame picture (nothing to decode).

#include <cstdint>

#include "media/qxVideoSource.h"

namespace orv::bench {

class TBenchSource : public TFrameSource {
 public:
  TBenchSource(int32_t width, int32_t height) {
    Params.Size = TSize{width, height};
    Params.FrameRate = 25;
    Params.FrameCount = 100;
  }
  bool DecodeFrame(int32_t) override { return true; }
  bool GetFrameYUV(TYUVImage* image) override {
    for (TFrameComponent c : {fc_y, fc_u, fc_v}) {
      TRef<TSysBitmap> b = image->LockTexture(c);
      if (!b) continue;
      for (int32_t y = 0; y < b->Height; ++y)
        for (int32_t x = 0; x < b->Width; ++x) b->ScanLines[size_t(y)][x] = uint8_t(16 + (x + y) % 220);
      image->UnlockTexture(c, std::move(b));
    }
    return true;
  }
  bool GetFrameRGB(TSysBitmap*) override { return true; }
};

}  // namespace orv::bench
