/*
 * Produces resized copies of images along two routes that both borrow a bitmap of one mip level
 * from the image's store and wrap a newly made bitmap in a new image. ScaleImage works out a size
 * and passes it to ResizeImage, which leaves the sampling to the shared bilinear engine.
 * ResizeImageBilinear and GetPreviewImage end in ResizeImageBilinearEx, which walks the
 * destination row by row through SampleRow. Scope guards return the borrowed bitmap, and with
 * Replace they also give up the caller's reference.
 */
#include "editorkit/qxImageResize.h"

#include <cmath>
#include <vector>

#include "editorkit/wpFloatTypes.h"
#include "foundation/qxGuards.h"
#include "imaging/SysBilinearUtils.h"
#include "imaging/SysBitmap.h"

namespace orv {

namespace {

// Gives up a reference the caller handed over unless it is the one answered.
void ReleaseReplaced(TImage* image, bool replace, const TImage* result) {
  if (replace && image != result) Free(image);
}

// Index I clamped into Count, with the next one (the last one repeats itself).
struct TSpan {
  int32_t I0;
  int32_t I1;
};

// Count must be at least 1. With Count 4, index 1 gives {1, 2}, index 3 gives {3, 3} and index -1
// gives {0, 0}, so both neighbours can be read without a further check.
TSpan ClampSpan(int32_t i, int32_t count) {
  if (i < 0) return TSpan{0, 0};
  if (i >= count) return TSpan{count - 1, count - 1};
  return TSpan{i, i + 1 < count ? i + 1 : count - 1};
}

// Whether the fixed-point coordinate rounds to an index inside Count; negative ones never do.
bool InsideFixed(TFixed v, int32_t count) {
  // Half a pixel past the last index is where a point falls out: with Count 4, 3.49 rounds to 3
  // and passes, 3.5 rounds to 4 and fails. The sum is made in 64 bits because adding the half
  // could overflow near the top of the range.
  const int64_t index = (int64_t(v) + 32768) >> 16;
  return index >= 0 && index < count;
}

// One destination row of pixels of N bytes sampled at the fixed-point points (Xs[j], Y). A pixel
// whose point lies outside the source stays as it was made.
template <class TPixel, int N>
void SampleRow(std::vector<TPixel>& dst, const std::vector<std::vector<TPixel>>& src, int32_t srcW,
               int32_t srcH, const std::vector<TFixed>& xs, TFixed y) {
  if (!InsideFixed(y, srcH)) return;
  const TSpan ys = ClampSpan(y >> 16, srcH);
  const uint32_t fy = uint32_t(y) & 65535u;
  const auto* row0 = reinterpret_cast<const uint8_t*>(src[size_t(ys.I0)].data());
  const auto* row1 = reinterpret_cast<const uint8_t*>(src[size_t(ys.I1)].data());
  auto* out = reinterpret_cast<uint8_t*>(dst.data());
  for (size_t j = 0; j < xs.size(); ++j) {
    const TFixed x = xs[j];
    if (!InsideFixed(x, srcW)) continue;
    const TSpan xspan = ClampSpan(x >> 16, srcW);
    const uint32_t fx = uint32_t(x) & 65535u;
    // The four weights add up to 65536 by construction, so a flat area keeps its value after the
    // shift by 16. With fx = fy = 32768, v is 16384 and so is each weight. Even 65535 * 65535 fits
    // in 32 unsigned bits.
    const uint32_t v = (fx * fy) >> 16;
    const uint32_t w00 = 65536u - fx - fy + v;
    const uint32_t w01 = fx - v;
    const uint32_t w10 = fy - v;
    const uint32_t w11 = v;
    const uint8_t* p00 = row0 + size_t(xspan.I0) * N;
    const uint8_t* p01 = row0 + size_t(xspan.I1) * N;
    const uint8_t* p10 = row1 + size_t(xspan.I0) * N;
    const uint8_t* p11 = row1 + size_t(xspan.I1) * N;
    uint8_t* d = out + j * N;
    for (int c = 0; c < N; ++c)
      d[c] = uint8_t((w00 * p00[c] + w01 * p01[c] + w10 * p10[c] + w11 * p11[c]) >> 16);
  }
}

// The factor that takes destination index 0 .. Dst - 1 onto source index 0 .. Src - 1; with one
// destination pixel only index 0 is ever scaled.
float StepFactor(int32_t src, int32_t dst) {
  // From 4 source pixels to 7 the factor is 3 / 6 = 0.5, so destination index 6 lands on source
  // index 3, the last one.
  return dst >= 2 ? float(src - 1) / float(dst - 1) : 2147483647.0f;
}

// A PF_BGRA8 copy of a PF_BGR8 bitmap, opaque.
TRef<TDirectBitmap> WithAlpha(TDirectBitmap* src) {
  TRef<TDirectBitmap> d = New<TDirectBitmap>(src->Width, src->Height, PF_BGRA8);
  for (int32_t y = 0; y < src->Height; ++y) {
    const TFColorLine& in = src->Rows24[size_t(y)];
    TFColorALine& out = d->Rows32[size_t(y)];
    for (int32_t x = 0; x < src->Width; ++x)
      out[size_t(x)] = TFColorA{in[size_t(x)].B, in[size_t(x)].G, in[size_t(x)].R, 255};
  }
  return d;
}

// The alpha of the outermost pixels becomes 0.
void ClearBorder(TDirectBitmap* d) {
  // Needs a bitmap with Rows32 filled and at least one pixel. An image at most 2 pixels wide or
  // high becomes transparent throughout.
  const int32_t w = d->Width, h = d->Height;
  for (int32_t y = 0; y < h; ++y) {
    TFColorALine& row = d->Rows32[size_t(y)];
    if (y == 0 || y == h - 1) {
      for (TFColorA& p : row) p.A = 0;
    } else {
      row[0].A = 0;
      row[size_t(w - 1)].A = 0;
    }
  }
}

}  // namespace

TRef<TImage> ScaleImage(TImage* image, float scale, bool replace) {
  if (replace && std::fabs(scale) <= 0.0001f) return TRef<TImage>::Adopt(image);
  if (!image) return nullptr;
  const float w = float(image->Params.Size.cx) * scale;
  const float h = float(image->Params.Size.cy) * scale;
  return ResizeImage(image, int32_t(std::nearbyint(w)), int32_t(std::nearbyint(h)), replace);
}

TRef<TImage> ResizeImage(TImage* image, int32_t w, int32_t h, bool replace) {
  if (!image) return nullptr;
  // Returns before the guard below is armed: the reference handed over travels back out as the
  // result.
  if (replace && image->Params.Size.cx == w && image->Params.Size.cy == h) return TRef<TImage>::Adopt(image);
  // Declared ahead of the guard that returns the bitmap and therefore run after it: the store gets
  // its bitmap back before the image that holds the store may go.
  auto release = MakeScopeGuard([image, replace] { ReleaseReplaced(image, replace, nullptr); });
  if (w < 1 || h < 1 || !image->Store) return nullptr;
  TPixelFormat* format = image->Params.PixelFormat;
  const int32_t level = GetMipLevelIndex(image->Params.Size, w, h);
  TBitmap* src = image->Store->GetBitmap(level, format, TSysBitmap::StaticClass());
  if (!src) return nullptr;
  auto back = MakeScopeGuard([&] { image->Store->ReleaseBitmap(level, src); });
  TRef<TDirectBitmap> dst = New<TDirectBitmap>(w, h, src->PixelFormat);
  if (!BilinearResizeAuto(dst.Get(), src)) return nullptr;
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(dst)), u"");
}

TRef<TImage> ResizeImageBilinear(TImage* image, int32_t w, int32_t h, bool clearEdges) {
  return ResizeImageBilinearEx(image, 0, w, h, clearEdges);
}

TRef<TImage> ResizeImageBilinearEx(TImage* image, int32_t level, int32_t w, int32_t h, bool clearEdges) {
  if (!image || !image->Store || w < 1 || h < 1) return nullptr;
  // An image without a pixel format is treated as opaque.
  const bool alpha = image->Params.PixelFormat && image->Params.PixelFormat->HasAlpha;
  TPixelFormat* format = alpha ? PF_BGRA8 : PF_BGR8;
  auto* src =
      dynamic_cast<TDirectBitmap*>(image->Store->GetBitmap(level, format, TDirectBitmap::StaticClass()));
  if (!src || src->Width < 1 || src->Height < 1) return nullptr;
  TRef<TDirectBitmap> dst;
  {
    // The inner block ends the loan as soon as sampling is done; the border work below touches the
    // copy alone.
    auto back = MakeScopeGuard([&] { image->Store->ReleaseBitmap(level, src); });
    dst = New<TDirectBitmap>(w, h, format);
    const float sx = StepFactor(src->Width, w);
    const float sy = StepFactor(src->Height, h);
    std::vector<TFixed> xs(static_cast<size_t>(w));
    // The columns are the same for all rows, so their source coordinates are computed once.
    for (int32_t j = 0; j < w; ++j) xs[size_t(j)] = FloatToFixed(float(j) * sx);
    for (int32_t i = 0; i < h; ++i) {
      const TFixed y = FloatToFixed(float(i) * sy);
      if (alpha)
        SampleRow<TFColorA, 4>(dst->Rows32[size_t(i)], src->Rows32, src->Width, src->Height, xs, y);
      else
        SampleRow<TFColor, 3>(dst->Rows24[size_t(i)], src->Rows24, src->Width, src->Height, xs, y);
    }
  }
  if (clearEdges) {
    // A PF_BGR8 result has no alpha to clear, so it is widened first.
    if (!alpha) dst = WithAlpha(dst.Get());
    ClearBorder(dst.Get());
  }
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(dst)), image->Params.FileName);
}

TRef<TImage> GetPreviewImage(TImage* image, int32_t maxW, int32_t maxH, bool noEnlarge, bool clearEdges) {
  ORV_ASSERT(maxW >= 1 && maxH >= 1, "GetPreviewImage - Invalid Size");
  // Halving a side of 1 leaves it 1: a box of 0 has no level and no size to aim at.
  if (!image || maxW < 1 || maxH < 1) return nullptr;
  const int32_t w = image->Params.Size.cx, h = image->Params.Size.cy;
  if (w < 1 || h < 1) return nullptr;
  const int32_t level = GetMipLevelIndex(image->Params.Size, maxW, maxH);
  const double sx = double(maxW) / w, sy = double(maxH) / h;
  int32_t tw, th;
  // The axis with the smaller factor fills the box. An image of 200 x 100 in a box of 50 x 50 has
  // factors 0.25 and 0.5, which gives 50 x 25.
  if (sy > sx) {
    tw = maxW;
    th = std::min(maxH, int32_t(std::nearbyint(h * sx)));
  } else {
    tw = std::min(maxW, int32_t(std::nearbyint(w * sy)));
    th = maxH;
  }
  // A 40 x 30 image in a box of 100 x 100 would be fitted to 100 x 75; as 30 is below 75 it stays
  // 40 x 30.
  if (h < th || (noEnlarge && w < tw)) {
    tw = w;
    th = h;
  }
  return ResizeImageBilinearEx(image, level, tw, th, clearEdges);
}

}  // namespace orv
