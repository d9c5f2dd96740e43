// libswscale's bilinear scaler on packed 32-bit BGRA pixels: the reference the bilinear resizers are
// measured against.
#pragma once

#include <cstdint>

extern "C" {
#include <libswscale/swscale.h>
}

namespace orv {

class TSwsBilinear {
 public:
  TSwsBilinear(int srcW, int srcH, int dstW, int dstH)
      : FSrcW(srcW),
        FSrcH(srcH),
        FDstW(dstW),
        FCtx(sws_getContext(srcW, srcH, AV_PIX_FMT_BGRA, dstW, dstH, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                            nullptr, nullptr)) {}
  ~TSwsBilinear() { sws_freeContext(FCtx); }
  TSwsBilinear(const TSwsBilinear&) = delete;
  TSwsBilinear& operator=(const TSwsBilinear&) = delete;

  bool Ok() const { return FCtx != nullptr; }
  // Scales rows of SrcW pixels one after the other into rows of DstW pixels.
  void Run(const uint8_t* src, uint8_t* dst) {
    const uint8_t* srcSlice[1] = {src};
    const int srcStride[1] = {FSrcW * 4};
    uint8_t* dstSlice[1] = {dst};
    const int dstStride[1] = {FDstW * 4};
    sws_scale(FCtx, srcSlice, srcStride, 0, FSrcH, dstSlice, dstStride);
  }

 private:
  int FSrcW, FSrcH, FDstW;
  SwsContext* FCtx;
};

}  // namespace orv
