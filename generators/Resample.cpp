#include "generators/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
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
  int32_t Pixel;   // the source pixel, mirrored into the picture
  int32_t Source;  // the position before mirroring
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
        if (weight != 0) list.push_back(TContributor{Mirror(j, srcLength), int32_t(j), weight});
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

// Vectors of floats as the compiler's own vector type: plain SSE code by default, and a clone for
// AVX2 with fused multiply-adds chosen at run time where the processor has them.
using TVec = float __attribute__((vector_size(32)));
using TIntVec = int32_t __attribute__((vector_size(32)));
using TBytes8 = uint8_t __attribute__((vector_size(8)));
using TBytes16 = uint8_t __attribute__((vector_size(16)));
using TBytes32 = uint8_t __attribute__((vector_size(32)));
constexpr int32_t VecLanes = 8;
// Rows are mixed four vectors of columns at a time.
constexpr int32_t ColumnStep = 4 * VecLanes;
// Added and taken away again, 1.5 x 2^23 rounds a float 0 <= v < 2^22 to a whole number, halves to
// the even one (the default rounding of the sum), and leaves that number in the low bits.
constexpr float RoundingBias = 12582912.0f;

// Vectors are read with memcpy (an unaligned load); no function takes or returns a vector, so that
// both clones agree on how they are passed.
#define ORV_LOAD_VEC(v, p) \
  TVec v;                  \
  std::memcpy(&v, (p), sizeof v)

inline int32_t RoundEven(float v) {
  return int32_t((v + RoundingBias) - RoundingBias);
}

// What a pass leaves of a sum: the 16-bit intermediate of a first pass (0..255 scaled into 16 bits,
// held as whole-number floats), or the byte of the second pass, straight or through the table.
// Eight sums as they leave a first pass.
#define ORV_TO_WORK(x)                  \
  x = x < 0.0f ? TVec{} : x;            \
  x = x > 255.0f ? TVec{} + 255.0f : x; \
  x = (x * ToWork + RoundingBias) - RoundingBias

// Eight sums of a second pass written as bytes at Out.
#define ORV_TO_BYTES(x, out, lut)                                                                       \
  do {                                                                                                  \
    x = x < 0.0f ? TVec{} : x;                                                                          \
    x = x > 65535.0f ? TVec{} + 65535.0f : x;                                                           \
    if ((lut).empty()) {                                                                                \
      const TIntVec b = __builtin_convertvector((x * FromWork + RoundingBias) - RoundingBias, TIntVec); \
      const TBytes8 packed = __builtin_convertvector(b, TBytes8);                                       \
      std::memcpy((out), &packed, sizeof packed);                                                       \
    } else {                                                                                            \
      const TIntVec index =                                                                             \
          __builtin_convertvector((x * 4095.0f / 65535.0f + RoundingBias) - RoundingBias, TIntVec);     \
      for (int32_t q = 0; q < VecLanes; ++q) (out)[q] = (lut)[size_t(index[q])];                        \
    }                                                                                                   \
  } while (0)

// Sixteen sums of a second pass written as bytes at Out: without a table the rounded bytes stand in
// the low byte of each float's bits and are picked straight from there.
#define ORV_TO_BYTES16(x0, x1, out, lut)                                                                     \
  do {                                                                                                       \
    if ((lut).empty()) {                                                                                     \
      TVec y0 = x0 < 0.0f ? TVec{} : x0;                                                                     \
      TVec y1 = x1 < 0.0f ? TVec{} : x1;                                                                     \
      y0 = (y0 > 65535.0f ? TVec{} + 65535.0f : y0) * FromWork + RoundingBias;                               \
      y1 = (y1 > 65535.0f ? TVec{} + 65535.0f : y1) * FromWork + RoundingBias;                               \
      TBytes32 bits0, bits1;                                                                                 \
      std::memcpy(&bits0, &y0, sizeof y0);                                                                   \
      std::memcpy(&bits1, &y1, sizeof y1);                                                                   \
      const TBytes16 packed = __builtin_shufflevector(bits0, bits1, 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, \
                                                      44, 48, 52, 56, 60);                                   \
      std::memcpy((out), &packed, sizeof packed);                                                            \
    } else {                                                                                                 \
      ORV_TO_BYTES(x0, (out), lut);                                                                          \
      ORV_TO_BYTES(x1, (out) + VecLanes, lut);                                                               \
    }                                                                                                        \
  } while (0)

inline uint8_t FinalByte(float sum, std::span<const uint8_t> lut) {
  sum = std::clamp(sum, 0.0f, 65535.0f);
  return lut.empty() ? uint8_t(RoundEven(sum * FromWork)) : lut[size_t(RoundEven(sum * 4095.0f / 65535.0f))];
}

// The weights of one destination position as a run over the source positions before mirroring,
// from First on, zeros where a position has none, padded to the common length of all runs. Lines are
// read against a copy extended by its mirror images on both sides.
struct TTaps {
  int32_t First = 0;
  std::vector<float> Weights;
};

struct TTapTable {
  std::vector<TTaps> Taps;  // padded to whole vectors with runs of zeros
  size_t Length = 0;        // of every run
  int32_t Before = 0;       // source positions a line needs before 0 ...
  int32_t After = 0;        // ... and past its end
};

TTapTable MakeTaps(const std::vector<TContributorList>& lists, int32_t srcLength) {
  TTapTable table;
  for (const TContributorList& list : lists)
    if (!list.empty())
      table.Length = std::max(table.Length, size_t(list.back().Source - list.front().Source + 1));
  table.Length = (table.Length + VecLanes - 1) / VecLanes * VecLanes;
  table.Taps.resize((lists.size() + VecLanes - 1) / VecLanes * VecLanes);
  for (size_t i = 0; i < table.Taps.size(); ++i) {
    TTaps& taps = table.Taps[i];
    taps.Weights.assign(table.Length, 0.0f);
    if (i < lists.size() && !lists[i].empty()) {
      taps.First = lists[i].front().Source;
      for (const TContributor& c : lists[i]) taps.Weights[size_t(c.Source - taps.First)] = c.Weight;
    }
    // The runs of the padding (and of positions without weights) read the line from 0 on as well.
    table.Before = std::max(table.Before, -taps.First);
    table.After = std::max(table.After, taps.First + int32_t(table.Length) - srcLength);
  }
  return table;
}

// Filtering along a line (a row of bytes or of the intermediate): Line (Before + Width + After
// floats) receives the line with its mirror images on both sides, and each destination position the
// weighted sum of its run. Eight positions go together, their partial sums added across the lanes
// at once. A first pass writes the intermediate into Work, a second one bytes into Out.
template <class TIn, bool Final>
[[gnu::always_inline]] inline void FilterLine(const TIn* in, int32_t width, float* line,
                                              const TTapTable& table, float* work, uint8_t* out,
                                              std::span<const uint8_t> lut) {
  float* origin = line + table.Before;
  for (int32_t x = 0; x < width; ++x) origin[x] = float(in[x]);
  for (int32_t j = -table.Before; j < 0; ++j) origin[j] = float(in[Mirror(j, width)]);
  for (int32_t j = width; j < width + table.After; ++j) origin[j] = float(in[Mirror(j, width)]);
  const int32_t count = int32_t(table.Taps.size());
  for (int32_t i = 0; i < count; i += VecLanes) {
    const float* values[VecLanes];
    const float* weights[VecLanes];
    for (int32_t q = 0; q < VecLanes; ++q) {
      const TTaps& t = table.Taps[size_t(i + q)];
      values[q] = origin + t.First;
      weights[q] = t.Weights.data();
    }
    TVec part[VecLanes] = {};
    for (size_t k = 0; k < table.Length; k += VecLanes)
      for (int32_t q = 0; q < VecLanes; ++q) {
        ORV_LOAD_VEC(v, values[q] + k);
        ORV_LOAD_VEC(w, weights[q] + k);
        part[q] += v * w;
      }
    // Lane q of the result: the sum of the lanes of part[q], in three steps of pairwise adds.
    TVec half[4], quarter[2];
    for (int32_t q = 0; q < 4; ++q)
      half[q] = __builtin_shufflevector(part[2 * q], part[2 * q + 1], 0, 8, 2, 10, 4, 12, 6, 14) +
                __builtin_shufflevector(part[2 * q], part[2 * q + 1], 1, 9, 3, 11, 5, 13, 7, 15);
    for (int32_t q = 0; q < 2; ++q)
      quarter[q] = __builtin_shufflevector(half[2 * q], half[2 * q + 1], 0, 1, 8, 9, 4, 5, 12, 13) +
                   __builtin_shufflevector(half[2 * q], half[2 * q + 1], 2, 3, 10, 11, 6, 7, 14, 15);
    TVec sums = __builtin_shufflevector(quarter[0], quarter[1], 0, 1, 2, 3, 8, 9, 10, 11) +
                __builtin_shufflevector(quarter[0], quarter[1], 4, 5, 6, 7, 12, 13, 14, 15);
    if constexpr (Final) {
      ORV_TO_BYTES(sums, out + i, lut);
    } else {
      ORV_TO_WORK(sums);
      std::memcpy(work + i, &sums, sizeof sums);
    }
  }
}

// Filtering across lines: one destination line, the weighted sum of the source lines of its
// contributors (Rows[k] is line k, Width values read, whole vectors of columns at a time), each
// column summing in the contributors' order. Columns past the last whole block of four vectors are
// summed one by one.
template <class TIn, bool Final>
[[gnu::always_inline]] inline void MixLines(const TIn* const* rows, int32_t width,
                                            const TContributorList& list, float* work, uint8_t* out,
                                            std::span<const uint8_t> lut) {
  int32_t j = 0;
  for (; j + ColumnStep <= width; j += ColumnStep) {
    TVec s0{}, s1{}, s2{}, s3{};
    for (const TContributor& c : list) {
      const TIn* values = rows[c.Pixel] + j;
      const TVec w = TVec{} + c.Weight;
      const float* floats;
      alignas(32) float widened[ColumnStep];
      if constexpr (std::is_same_v<TIn, uint8_t>) {
        // A plain loop, which the compiler turns into whole-vector widening.
        for (int32_t t = 0; t < ColumnStep; ++t) widened[t] = float(values[t]);
        floats = widened;
      } else {
        floats = values;
      }
      ORV_LOAD_VEC(v0, floats);
      ORV_LOAD_VEC(v1, floats + VecLanes);
      ORV_LOAD_VEC(v2, floats + 2 * VecLanes);
      ORV_LOAD_VEC(v3, floats + 3 * VecLanes);
      s0 += v0 * w;
      s1 += v1 * w;
      s2 += v2 * w;
      s3 += v3 * w;
    }
    TVec sums[4] = {s0, s1, s2, s3};
    if constexpr (Final) {
      if (lut.empty()) {
        // The rounded bytes stand in the low byte of each float's bits: picked straight from there.
        TBytes32 bits[4];
        for (int32_t v = 0; v < 4; ++v) {
          TVec x = sums[v] < 0.0f ? TVec{} : sums[v];
          x = x > 65535.0f ? TVec{} + 65535.0f : x;
          x = x * FromWork + RoundingBias;
          std::memcpy(&bits[v], &x, sizeof x);
        }
        const TBytes16 low = __builtin_shufflevector(bits[0], bits[1], 0, 4, 8, 12, 16, 20, 24, 28, 32, 36,
                                                     40, 44, 48, 52, 56, 60);
        const TBytes16 high = __builtin_shufflevector(bits[2], bits[3], 0, 4, 8, 12, 16, 20, 24, 28, 32, 36,
                                                      40, 44, 48, 52, 56, 60);
        std::memcpy(out + j, &low, sizeof low);
        std::memcpy(out + j + sizeof low, &high, sizeof high);
      } else {
        for (int32_t v = 0; v < 4; ++v) ORV_TO_BYTES(sums[v], out + j + v * VecLanes, lut);
      }
    } else {
      for (int32_t v = 0; v < 4; ++v) {
        ORV_TO_WORK(sums[v]);
        std::memcpy(work + j + v * VecLanes, &sums[v], sizeof sums[v]);
      }
    }
  }
  for (; j < width; ++j) {
    float sum = 0;
    for (const TContributor& c : list) sum += float(rows[c.Pixel][j]) * c.Weight;
    if constexpr (Final) {
      out[j] = FinalByte(sum, lut);
    } else {
      work[j] = float(RoundEven(std::clamp(sum, 0.0f, 255.0f) * ToWork));
    }
  }
}

// Two destination lines of an enlargement whose contributors are the same source lines (with their
// own weights): each block of a source line is read once for both.
[[gnu::always_inline]] inline void MixWorkPair(const float* const* rows, int32_t width,
                                               const TContributorList& a, const TContributorList& b,
                                               uint8_t* outA, uint8_t* outB, std::span<const uint8_t> lut) {
  constexpr int32_t Step = 2 * VecLanes;
  int32_t j = 0;
  for (; j + Step <= width; j += Step) {
    TVec a0{}, a1{}, b0{}, b1{};
    for (size_t t = 0; t < a.size(); ++t) {
      const float* values = rows[a[t].Pixel] + j;
      ORV_LOAD_VEC(v0, values);
      ORV_LOAD_VEC(v1, values + VecLanes);
      const TVec wa = TVec{} + a[t].Weight;
      const TVec wb = TVec{} + b[t].Weight;
      a0 += v0 * wa;
      a1 += v1 * wa;
      b0 += v0 * wb;
      b1 += v1 * wb;
    }
    ORV_TO_BYTES16(a0, a1, outA + j, lut);
    ORV_TO_BYTES16(b0, b1, outB + j, lut);
  }
  for (; j < width; ++j) {
    float sumA = 0, sumB = 0;
    for (size_t t = 0; t < a.size(); ++t) {
      sumA += rows[a[t].Pixel][j] * a[t].Weight;
      sumB += rows[a[t].Pixel][j] * b[t].Weight;
    }
    outA[j] = FinalByte(sumA, lut);
    outB[j] = FinalByte(sumB, lut);
  }
}

// The same source lines in the same order.
bool SameLines(const TContributorList& a, const TContributorList& b) {
  if (a.size() != b.size()) return false;
  for (size_t t = 0; t < a.size(); ++t)
    if (a[t].Pixel != b[t].Pixel) return false;
  return true;
}

// The passes the resampler uses, each compiled for AVX2 with FMA as well.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void FilterBytesLine(const uint8_t* in,
                                                                                 int32_t width, float* line,
                                                                                 const TTapTable& table,
                                                                                 float* work) {
  FilterLine<uint8_t, false>(in, width, line, table, work, nullptr, {});
}

__attribute__((target_clones("arch=x86-64-v3", "default"))) void FilterWorkLine(
    const float* in, int32_t width, float* line, const TTapTable& table, uint8_t* out,
    std::span<const uint8_t> lut) {
  FilterLine<float, true>(in, width, line, table, nullptr, out, lut);
}

__attribute__((target_clones("arch=x86-64-v3", "default"))) void MixByteLines(const uint8_t* const* rows,
                                                                              int32_t width,
                                                                              const TContributorList& list,
                                                                              float* work) {
  MixLines<uint8_t, false>(rows, width, list, work, nullptr, {});
}

__attribute__((target_clones("arch=x86-64-v3", "default"))) void MixWorkPairLines(
    const float* const* rows, int32_t width, const TContributorList& a, const TContributorList& b,
    uint8_t* outA, uint8_t* outB, std::span<const uint8_t> lut) {
  MixWorkPair(rows, width, a, b, outA, outB, lut);
}

__attribute__((target_clones("arch=x86-64-v3", "default"))) void MixWorkLines(const float* const* rows,
                                                                              int32_t width,
                                                                              const TContributorList& list,
                                                                              uint8_t* out,
                                                                              std::span<const uint8_t> lut) {
  MixLines<float, true>(rows, width, list, nullptr, out, lut);
}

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

  // The two passes are separable: each value is the sum over its contributors in one direction of
  // the 16-bit intermediate, which is the sum over its contributors in the other. Enlarging filters
  // the rows first; reducing mixes the rows first, so that the wide weight runs of the reduction work
  // on whole rows at a time, and the other pass on the reduced lines.
  std::vector<TContributorList> lists;
  std::vector<uint8_t> line(size_t(dstW) + VecLanes);
  if (scale >= 1) {
    if (!stretcher.Contributors(lists, dstW, srcW)) return;
    // The intermediate: each source row across the destination columns, rows padded to whole
    // vectors (the values are whole numbers, held as floats for the second pass).
    const size_t stride = (size_t(dstW) + VecLanes - 1) / VecLanes * VecLanes;
    std::vector<float> work(stride * size_t(srcH), 0.0f);
    {
      const TTapTable table = MakeTaps(lists, srcW);
      std::vector<float> buffer(size_t(table.Before) + size_t(srcW) + size_t(table.After), 0.0f);
      for (int32_t k = 0; k < srcH; ++k) {
        FilterBytesLine(src->ScanLines[size_t(k)], srcW, buffer.data(), table, &work[size_t(k) * stride]);
        if (!stretcher.Step()) return;
      }
    }
    if (!stretcher.Contributors(lists, dstH, srcH)) return;
    std::vector<const float*> rows(static_cast<size_t>(srcH));
    for (int32_t k = 0; k < srcH; ++k) rows[size_t(k)] = &work[size_t(k) * stride];
    std::vector<uint8_t> next(line.size());
    for (int32_t i = 0; i < dstH; ++i) {
      if (i + 1 < dstH && SameLines(lists[size_t(i)], lists[size_t(i + 1)])) {
        // Neighbouring rows of an enlargement mostly mix the same source rows.
        MixWorkPairLines(rows.data(), dstW, lists[size_t(i)], lists[size_t(i + 1)], line.data(), next.data(),
                         lut);
        std::memcpy(dst->ScanLines[size_t(i)], line.data(), size_t(dstW));
        if (!stretcher.Step()) return;
        ++i;
        std::memcpy(dst->ScanLines[size_t(i)], next.data(), size_t(dstW));
      } else {
        MixWorkLines(rows.data(), dstW, lists[size_t(i)], line.data(), lut);
        std::memcpy(dst->ScanLines[size_t(i)], line.data(), size_t(dstW));
      }
      if (!stretcher.Step()) return;
    }
    return;
  }
  if (!stretcher.Contributors(lists, dstH, srcH)) return;
  // The intermediate: each destination row across the source columns.
  const size_t stride = size_t(srcW);
  std::vector<float> work(stride * size_t(dstH), 0.0f);
  for (int32_t i = 0; i < dstH; ++i) {
    MixByteLines(src->ScanLines.data(), srcW, lists[size_t(i)], &work[size_t(i) * stride]);
    if (!stretcher.Step()) return;
  }
  if (!stretcher.Contributors(lists, dstW, srcW)) return;
  const TTapTable table = MakeTaps(lists, srcW);
  std::vector<float> buffer(size_t(table.Before) + size_t(srcW) + size_t(table.After), 0.0f);
  for (int32_t i = 0; i < dstH; ++i) {
    FilterWorkLine(&work[size_t(i) * stride], srcW, buffer.data(), table, line.data(), lut);
    std::memcpy(dst->ScanLines[size_t(i)], line.data(), size_t(dstW));
    if (!stretcher.Step()) return;
  }
}

}  // namespace orv::Resample
