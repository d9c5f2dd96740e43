#include "generators/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/SysObj.h"

namespace orv::Resample {

namespace {

constexpr float Pi = 3.1415927f;
// From the 0..255 first pass into the 16-bit intermediate, and back into bytes.
constexpr float ToWork = 256.96078f;
constexpr float FromWork = 0.0038910506f;
// Weight lists longer than this come only from scales no picture is made with.
constexpr float MaxSupport = float(1 << 20);

float Sinc(float v) {
  if (v == 0) return 1;
  const long double a = static_cast<long double>(v) * Pi;
  return float(std::sin(a) / a);
}

struct TContributor {
  int32_t Pixel;
  float Weight;
};
using TContributorList = std::vector<TContributor>;

// J reflected at the edges of a line of Length pixels, and held inside it however far out it lay.
int32_t Mirror(int64_t j, int32_t length) {
  if (j < 0) j = -j;
  if (j >= length) j = 2 * int64_t(length) - j - 1;
  return int32_t(std::clamp<int64_t>(j, 0, length - 1));
}

class TStretcher {
 public:
  TStretcher(TFilterProc filter, float width, float scale, TRefObject* sender,
             const TProgressCallBack& progress)
      : FFilter(filter), FWidth(width), FScale(scale), FSender(sender), FProgress(progress) {}

  // True when the caller may go on.
  bool Step() {
    if (!FProgress) return true;
    bool cancel = false;
    FProgress(FSender, cancel);
    return !cancel;
  }

  // The weights of every destination position along one direction; false when cancelled.
  bool Contributors(std::vector<TContributorList>& lists, int32_t dstLength, int32_t srcLength) {
    lists.assign(size_t(dstLength), {});
    const bool enlarging = FScale >= 1;
    const float support = enlarging ? FWidth : FWidth / FScale;
    for (int32_t i = 0; i < dstLength; ++i) {
      const float center = float(i) / FScale;
      const int64_t left = int64_t(std::floor(center - support));
      const int64_t right = int64_t(std::ceil(center + support));
      TContributorList& list = lists[size_t(i)];
      list.reserve(size_t(2 * support + 1));
      for (int64_t j = left; j <= right; ++j) {
        const float weight =
            enlarging ? FFilter(center - float(j)) : FFilter((center - float(j)) * FScale) * FScale;
        if (weight != 0) list.push_back(TContributor{Mirror(j, srcLength), weight});
      }
      if (!Step()) return false;
    }
    return true;
  }

 private:
  TFilterProc FFilter;
  float FWidth;
  float FScale;
  TRefObject* FSender;
  const TProgressCallBack& FProgress;
};

bool IsByteBitmap(TSysBitmap* b) {
  return b && b->PixelFormat && b->PixelSize() == 1;
}

}  // namespace

float BoxFilter(float value) {
  return value > -0.5f && value <= 0.5f ? 1.0f : 0.0f;
}

float TriangleFilter(float value) {
  const float t = std::fabs(value);
  return t < 1 ? 1 - t : 0;
}

float HermiteFilter(float value) {
  const float t = std::fabs(value);
  return t < 1 ? (2 * t - 3) * t * t + 1 : 0;
}

float BellFilter(float value) {
  const float t = std::fabs(value);
  if (t < 0.5f) return 0.75f - t * t;
  if (t < 1.5f) {
    const float u = t - 1.5f;
    return 0.5f * u * u;
  }
  return 0;
}

float SplineFilter(float value) {
  const float t = std::fabs(value);
  if (t < 1) return 0.5f * t * t * t - t * t + 0.6666667f;
  if (t < 2) {
    const float u = 2 - t;
    return u * u * u * 0.16666667f;
  }
  return 0;
}

float Lanczos3Filter(float value) {
  const float t = std::fabs(value);
  return t < 3 ? Sinc(t) * Sinc(t / 3) : 0;
}

float MitchellFilter(float value) {
  const float t = std::fabs(value);
  const float t2 = t * t;
  if (t < 1) return (7 * t * t2 - 12 * t2 + 5.3333335f) / 6;
  if (t < 2) return (-2.3333333f * t * t2 + 12 * t2 - 20 * t + 10.666667f) / 6;
  return 0;
}

const std::array<TResampleFilter, 7> ResampleFilters{{{u"Box", BoxFilter, 0.5f},
                                                      {u"Triangle", TriangleFilter, 1},
                                                      {u"Hermite", HermiteFilter, 1},
                                                      {u"Bell", BellFilter, 1.5f},
                                                      {u"B-Spline", SplineFilter, 2},
                                                      {u"Lanczos3", Lanczos3Filter, 3},
                                                      {u"Mitchell", MitchellFilter, 2}}};

void Stretch(TSysBitmap* src, TSysBitmap* dst, TFilterProc filter, TRefObject* sender,
             std::span<const uint8_t> lut, float width, float scale, const TProgressCallBack& progress) {
  if (!src || src->Width < 2 || src->Height < 2) {
    ORV_ASSERT_FAIL("Source bitmap too small");
    return;
  }
  if (!IsByteBitmap(src) || !IsByteBitmap(dst)) {
    ORV_ASSERT_FAIL("Stretch - Bitmaps must have one byte per pixel");
    return;
  }
  if (!lut.empty() && lut.size() != 4096) {
    ORV_ASSERT_FAIL("Stretch - Invalid LUT");
    return;
  }
  const float support = scale >= 1 ? width : width / scale;
  if (!filter || !(scale > 0) || !std::isfinite(scale) || !(width >= 0) || !(support <= MaxSupport)) {
    ORV_ASSERT_FAIL("Stretch - Invalid Filter Params");
    return;
  }
  const int32_t srcW = src->Width, srcH = src->Height, dstW = dst->Width, dstH = dst->Height;
  if (dstW < 1 || dstH < 1) return;
  TStretcher stretcher(filter, width, scale, sender, progress);

  std::vector<TContributorList> lists;
  if (!stretcher.Contributors(lists, dstW, srcW)) return;
  // The intermediate picture, one destination column after the other, 16 bits per value.
  std::vector<uint16_t> work(size_t(dstW) * size_t(srcH));
  for (int32_t k = 0; k < srcH; ++k) {
    const uint8_t* row = src->ScanLines[size_t(k)];
    for (int32_t i = 0; i < dstW; ++i) {
      float sum = 0;
      for (const TContributor& c : lists[size_t(i)]) sum += float(row[c.Pixel]) * c.Weight;
      work[size_t(i) * size_t(srcH) + size_t(k)] =
          uint16_t(std::nearbyint(std::clamp(sum, 0.0f, 255.0f) * ToWork));
    }
    if (!stretcher.Step()) return;
  }

  if (!stretcher.Contributors(lists, dstH, srcH)) return;
  for (int32_t j = 0; j < dstW; ++j) {
    const uint16_t* column = &work[size_t(j) * size_t(srcH)];
    for (int32_t i = 0; i < dstH; ++i) {
      float sum = 0;
      for (const TContributor& c : lists[size_t(i)]) sum += float(column[c.Pixel]) * c.Weight;
      sum = std::clamp(sum, 0.0f, 65535.0f);
      dst->ScanLines[size_t(i)][j] = lut.empty() ? uint8_t(std::nearbyint(sum * FromWork))
                                                 : lut[size_t(std::nearbyint(sum * 4095.0f / 65535.0f))];
    }
    if (!stretcher.Step()) return;
  }
}

}  // namespace orv::Resample
