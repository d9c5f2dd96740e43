#include "generators/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "foundation/KernelClones.h"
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

// The weights of every destination position along one direction, all lists in one block: list I
// runs from Entries[Starts[I]] to Entries[Starts[I + 1]].
struct TContributorLists {
  std::vector<TContributor> Entries;
  std::vector<size_t> Starts{0};
  size_t Count() const { return Starts.size() - 1; }
  std::span<const TContributor> operator[](size_t i) const {
    return {Entries.data() + Starts[i], Entries.data() + Starts[i + 1]};
  }
};
using TContributorList = std::span<const TContributor>;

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
  bool Contributors(TContributorLists& lists, int32_t dstLength, int32_t srcLength) {
    lists.Entries.clear();
    lists.Starts.assign(1, 0);
    lists.Starts.reserve(size_t(dstLength) + 1);
    const bool enlarging = FScale >= 1;
    const float support = enlarging ? FWidth : FWidth / FScale;
    for (int32_t i = 0; i < dstLength; ++i) {
      const float center = float(i) / FScale;
      const int64_t left = int64_t(std::floor(center - support));
      const int64_t right = int64_t(std::ceil(center + support));
      for (int64_t j = left; j <= right; ++j) {
        const float weight =
            enlarging ? FFilter(center - float(j)) : FFilter((center - float(j)) * FScale) * FScale;
        if (weight != 0) lists.Entries.push_back(TContributor{Mirror(j, srcLength), int32_t(j), weight});
      }
      lists.Starts.push_back(lists.Entries.size());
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
using TVec4 = float __attribute__((vector_size(16)));
using TIntVec = int32_t __attribute__((vector_size(32)));
using TBytes8 = uint8_t __attribute__((vector_size(8)));
using TBytes16 = uint8_t __attribute__((vector_size(16)));
using TBytes32 = uint8_t __attribute__((vector_size(32)));
constexpr int32_t VecLanes = 8;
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

// The weights of each destination position as a run over the source positions before mirroring,
// from its First on, zeros where a position has none, padded to the common length of all runs.
// Lines are read against a copy extended by its mirror images on both sides.
struct TTapTable {
  std::vector<int32_t> First;  // of every position, padded to whole vectors with runs of zeros
  std::vector<float> Weights;  // the runs one after the other
  size_t Length = 0;           // of every run: ShortRun, or whole vectors
  int32_t Before = 0;          // source positions a line needs before 0 ...
  int32_t After = 0;           // ... and past its end
};

// Enlarging with the cubic kernels gives every position at most four weights: such runs take half
// vectors rather than whole ones padded with zeros.
constexpr size_t ShortRun = 4;

TTapTable MakeTaps(const TContributorLists& lists, int32_t srcLength) {
  TTapTable table;
  const size_t count = lists.Count();
  for (size_t i = 0; i < count; ++i)
    if (!lists[i].empty())
      table.Length = std::max(table.Length, size_t(lists[i].back().Source - lists[i].front().Source + 1));
  table.Length = table.Length <= ShortRun ? ShortRun : (table.Length + VecLanes - 1) / VecLanes * VecLanes;
  const size_t padded = (count + VecLanes - 1) / VecLanes * VecLanes;
  table.First.assign(padded, 0);
  table.Weights.assign(padded * table.Length, 0.0f);
  for (size_t i = 0; i < count; ++i) {
    const TContributorList list = lists[i];
    if (list.empty()) continue;
    const int32_t first = list.front().Source;
    float* weights = &table.Weights[i * table.Length];
    for (const TContributor& c : list) weights[size_t(c.Source - first)] = c.Weight;
    table.First[i] = first;
  }
  // The runs of the padding (and of positions without weights) read the line from 0 on as well.
  for (const int32_t first : table.First) {
    table.Before = std::max(table.Before, -first);
    table.After = std::max(table.After, first + int32_t(table.Length) - srcLength);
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
  const int32_t count = int32_t(table.First.size());
  const bool shortRuns = table.Length == ShortRun;
  for (int32_t i = 0; i < count; i += VecLanes) {
    const float* values[VecLanes];
    const float* weights[VecLanes];
    for (int32_t q = 0; q < VecLanes; ++q) {
      values[q] = origin + table.First[size_t(i + q)];
      weights[q] = &table.Weights[size_t(i + q) * table.Length];
    }
    TVec sums;
    if (shortRuns) {
      // The same pairwise sums as below, where the upper four lanes would add only zeros.
      TVec4 part[VecLanes];
      for (int32_t q = 0; q < VecLanes; ++q) {
        TVec4 v, w;
        std::memcpy(&v, values[q], sizeof v);
        std::memcpy(&w, weights[q], sizeof w);
        part[q] = TVec4{} + v * w;
      }
      TVec4 half[4], quarter[2];
      for (int32_t q = 0; q < 4; ++q)
        half[q] = __builtin_shufflevector(part[2 * q], part[2 * q + 1], 0, 4, 2, 6) +
                  __builtin_shufflevector(part[2 * q], part[2 * q + 1], 1, 5, 3, 7);
      for (int32_t q = 0; q < 2; ++q)
        quarter[q] = __builtin_shufflevector(half[2 * q], half[2 * q + 1], 0, 1, 4, 5) +
                     __builtin_shufflevector(half[2 * q], half[2 * q + 1], 2, 3, 6, 7);
      sums = __builtin_shufflevector(quarter[0], quarter[1], 0, 1, 2, 3, 4, 5, 6, 7);
    } else {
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
      sums = __builtin_shufflevector(quarter[0], quarter[1], 0, 1, 2, 3, 8, 9, 10, 11) +
             __builtin_shufflevector(quarter[0], quarter[1], 4, 5, 6, 7, 12, 13, 14, 15);
    }
    if constexpr (Final) {
      ORV_TO_BYTES(sums, out + i, lut);
    } else {
      ORV_TO_WORK(sums);
      std::memcpy(work + i, &sums, sizeof sums);
    }
  }
}

// Mixing across lines: Group destination lines that weigh the same Count source lines (Taps[t] is
// the t-th, read from column J on), line R with Weights[R * Count + T]. Each column sums its
// contributors in their order. C vectors of columns go together so that enough independent sums are
// in flight to cover the latency of the multiply-adds, and every block of a source line is loaded
// (and widened from bytes) once for all the lines of the group.
template <class TIn, int32_t G, int32_t C, bool Final>
[[gnu::always_inline]] inline void MixBlock(const TIn* const* taps, const float* weights, int32_t count,
                                            int32_t j, float* work, uint8_t* const* out,
                                            std::span<const uint8_t> lut) {
  TVec sums[G][C] = {};
  for (int32_t t = 0; t < count; ++t) {
    const TIn* values = taps[t] + j;
    const float* floats;
    alignas(32) float widened[C * VecLanes];
    if constexpr (std::is_same_v<TIn, uint8_t>) {
      // A plain loop, which the compiler turns into whole-vector widening.
      for (int32_t k = 0; k < C * VecLanes; ++k) widened[k] = float(values[k]);
      floats = widened;
    } else {
      floats = values;
    }
    TVec v[C];
#pragma GCC unroll 8
    for (int32_t c = 0; c < C; ++c) std::memcpy(&v[c], floats + c * VecLanes, sizeof v[c]);
#pragma GCC unroll 4
    for (int32_t r = 0; r < G; ++r) {
      // Weights are never zero, so the plain broadcast is the sum 0 + weight.
      const float weight = weights[r * count + t];
      const TVec w = {weight, weight, weight, weight, weight, weight, weight, weight};
#pragma GCC unroll 8
      for (int32_t c = 0; c < C; ++c) sums[r][c] += v[c] * w;
    }
  }
#pragma GCC unroll 4
  for (int32_t r = 0; r < G; ++r)
#pragma GCC unroll 8
    for (int32_t c = 0; c < C; c += 2) {
      if constexpr (Final) {
        ORV_TO_BYTES16(sums[r][c], sums[r][c + 1], out[r] + j + c * VecLanes, lut);
      } else {
        ORV_TO_WORK(sums[r][c]);
        ORV_TO_WORK(sums[r][c + 1]);
        std::memcpy(work + j + c * VecLanes, &sums[r][c], sizeof sums[r][c]);
        std::memcpy(work + j + (c + 1) * VecLanes, &sums[r][c + 1], sizeof sums[r][c + 1]);
      }
    }
}

// A whole line of Width columns for every line of the group: blocks of C vectors, then single
// vectors, then the columns left one by one.
template <class TIn, int32_t G, int32_t C, bool Final>
[[gnu::always_inline]] inline void MixColumns(const TIn* const* taps, const float* weights, int32_t count,
                                              int32_t width, float* work, uint8_t* const* out,
                                              std::span<const uint8_t> lut, int32_t from = 0) {
  int32_t j = from;
  for (; j + C * VecLanes <= width; j += C * VecLanes)
    MixBlock<TIn, G, C, Final>(taps, weights, count, j, work, out, lut);
  if constexpr (C > 2)
    for (; j + 2 * VecLanes <= width; j += 2 * VecLanes)
      MixBlock<TIn, G, 2, Final>(taps, weights, count, j, work, out, lut);
  for (; j < width; ++j)
    for (int32_t r = 0; r < G; ++r) {
      float sum = 0;
      for (int32_t t = 0; t < count; ++t) sum += float(taps[t][j]) * weights[r * count + t];
      if constexpr (Final) {
        out[r][j] = FinalByte(sum, lut);
      } else {
        work[j] = float(RoundEven(std::clamp(sum, 0.0f, 255.0f) * ToWork));
      }
    }
}

// The floats a ring of widened source rows may take in any case.
constexpr size_t MaxRing = size_t(1) << 22;

// The rows of a reduction's first pass mixed together, a strip of columns at a time.
constexpr int32_t Band = 8;

// The most destination lines mixed together.
constexpr int32_t MaxGroup = 4;

// The same source lines in the same order.
bool SameLines(TContributorList a, TContributorList b) {
  if (a.size() != b.size()) return false;
  for (size_t t = 0; t < a.size(); ++t)
    if (a[t].Pixel != b[t].Pixel) return false;
  return true;
}

// The passes the resampler uses, each compiled for AVX2 with FMA as well.
ORV_KERNEL_CLONES("arch=x86-64-v3", "default")
void FilterBytesLine(const uint8_t* in, int32_t width, float* line, const TTapTable& table, float* work) {
  FilterLine<uint8_t, false>(in, width, line, table, work, nullptr, {});
}

ORV_KERNEL_CLONES("arch=x86-64-v3", "default")
void FilterWorkLine(const float* in, int32_t width, float* line, const TTapTable& table, uint8_t* out,
                    std::span<const uint8_t> lut) {
  FilterLine<float, true>(in, width, line, table, nullptr, out, lut);
}

// Lines rows of the intermediate (Stride floats apart in Work) from source rows of bytes: row r
// mixes the source rows Pixels[t] for Starts[r] <= t < Starts[r + 1] with Weights[t]. With a Ring
// (Slots rows of Width floats, Held[s] the source row slot s holds or -1) each source row is widened
// to floats once, into slot row % Slots, and the rows are mixed a strip of columns at a time, so
// that the source rows they share are read from the cache; without one the bytes are widened as
// they are mixed. Taps receives the rows read.
ORV_KERNEL_CLONES("arch=x86-64-v3", "default")
void MixByteLines(const uint8_t* const* rows, const int32_t* pixels, const size_t* starts,
                  const float* weights, int32_t lines, int32_t width, float* ring, int32_t* held,
                  int32_t slots, const void** taps, float* work, size_t stride) {
  const size_t total = starts[lines];
  if (!ring) {
    for (size_t t = 0; t < total; ++t) taps[t] = rows[pixels[t]];
    for (int32_t r = 0; r < lines; ++r)
      MixColumns<uint8_t, 1, 8, false>(reinterpret_cast<const uint8_t* const*>(taps + starts[r]),
                                       weights + starts[r], int32_t(starts[r + 1] - starts[r]), width,
                                       work + size_t(r) * stride, nullptr, {});
    return;
  }
  for (size_t t = 0; t < total; ++t) {
    const int32_t p = pixels[t];
    const int32_t slot = p % slots;
    float* line = ring + size_t(slot) * size_t(width);
    if (held[slot] != p) {
      const uint8_t* bytes = rows[p];
      for (int32_t x = 0; x < width; ++x) line[x] = float(bytes[x]);
      held[slot] = p;
    }
    taps[t] = line;
  }
  const auto* floats = reinterpret_cast<const float* const*>(taps);
  constexpr int32_t Strip = 8 * VecLanes;
  int32_t j = 0;
  for (; j + Strip <= width; j += Strip)
    for (int32_t r = 0; r < lines; ++r)
      MixBlock<float, 1, 8, false>(floats + starts[r], weights + starts[r],
                                   int32_t(starts[r + 1] - starts[r]), j, work + size_t(r) * stride, nullptr,
                                   {});
  for (int32_t r = 0; r < lines; ++r)
    MixColumns<float, 1, 8, false>(floats + starts[r], weights + starts[r],
                                   int32_t(starts[r + 1] - starts[r]), width, work + size_t(r) * stride,
                                   nullptr, {}, j);
}

// Group (1 to MaxGroup) destination lines from lines of the intermediate.
ORV_KERNEL_CLONES("arch=x86-64-v3", "default")
void MixWorkLines(const float* const* taps, const float* weights, int32_t count, int32_t group, int32_t width,
                  uint8_t* const* out, std::span<const uint8_t> lut) {
  switch (group) {
    case 1:
      MixColumns<float, 1, 8, true>(taps, weights, count, width, nullptr, out, lut);
      break;
    case 2:
      MixColumns<float, 2, 4, true>(taps, weights, count, width, nullptr, out, lut);
      break;
    case 3:
      MixColumns<float, 3, 2, true>(taps, weights, count, width, nullptr, out, lut);
      break;
    default:
      MixColumns<float, 4, 2, true>(taps, weights, count, width, nullptr, out, lut);
      break;
  }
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
  TContributorLists lists;
  std::vector<uint8_t> line(size_t(dstW) + VecLanes);
  // The taps and weights of the lines being mixed.
  std::vector<const float*> workTaps;
  std::vector<float> weights;
  if (scale >= 1) {
    if (!stretcher.Contributors(lists, dstW, srcW)) return;
    // The intermediate: each source row across the destination columns, rows padded to whole
    // vectors (the values are whole numbers, held as floats for the second pass). Every value is
    // written before it is read.
    const size_t stride = (size_t(dstW) + VecLanes - 1) / VecLanes * VecLanes;
    const std::unique_ptr<float[]> work = std::make_unique_for_overwrite<float[]>(stride * size_t(srcH));
    {
      const TTapTable table = MakeTaps(lists, srcW);
      std::vector<float> buffer(size_t(table.Before) + size_t(srcW) + size_t(table.After), 0.0f);
      for (int32_t k = 0; k < srcH; ++k) {
        FilterBytesLine(src->ScanLines[size_t(k)], srcW, buffer.data(), table, &work[size_t(k) * stride]);
        if (!stretcher.Step()) return;
      }
    }
    if (!stretcher.Contributors(lists, dstH, srcH)) return;
    // Neighbouring rows of an enlargement mostly mix the same source rows: such runs go together.
    std::vector<uint8_t> lines(size_t(MaxGroup) * line.size());
    uint8_t* out[MaxGroup];
    for (int32_t r = 0; r < MaxGroup; ++r) out[r] = &lines[size_t(r) * line.size()];
    for (int32_t i = 0; i < dstH;) {
      const TContributorList first = lists[size_t(i)];
      int32_t group = 1;
      while (group < MaxGroup && i + group < dstH && SameLines(first, lists[size_t(i + group)])) ++group;
      workTaps.clear();
      for (const TContributor& c : first) workTaps.push_back(&work[size_t(c.Pixel) * stride]);
      weights.clear();
      for (int32_t r = 0; r < group; ++r)
        for (const TContributor& c : lists[size_t(i + r)]) weights.push_back(c.Weight);
      if (!progress) {
        // Nothing can cancel: the rows go straight into the destination.
        uint8_t* rows[MaxGroup];
        for (int32_t r = 0; r < group; ++r) rows[r] = dst->ScanLines[size_t(i + r)];
        MixWorkLines(workTaps.data(), weights.data(), int32_t(first.size()), group, dstW, rows, lut);
        i += group;
        continue;
      }
      MixWorkLines(workTaps.data(), weights.data(), int32_t(first.size()), group, dstW, out, lut);
      for (int32_t r = 0; r < group; ++r, ++i) {
        std::memcpy(dst->ScanLines[size_t(i)], out[r], size_t(dstW));
        if (!stretcher.Step()) return;
      }
    }
    return;
  }
  if (!stretcher.Contributors(lists, dstH, srcH)) return;
  // The intermediate: each destination row across the source columns, every value written before
  // it is read.
  const size_t stride = size_t(srcW);
  const std::unique_ptr<float[]> work = std::make_unique_for_overwrite<float[]>(stride * size_t(dstH));
  // Each source row serves several destination rows: it is widened once into a ring of rows long
  // enough for every band of rows mixed together, unless that ring would outgrow the intermediate
  // many times over.
  int32_t slots = 0;
  for (int32_t i = 0; i < dstH; i += Band) {
    int32_t low = srcH, high = -1;
    for (int32_t r = i; r < std::min(dstH, i + Band); ++r)
      for (const TContributor& c : lists[size_t(r)]) {
        low = std::min(low, c.Pixel);
        high = std::max(high, c.Pixel);
      }
    slots = std::max(slots, high - low + 1);
  }
  std::unique_ptr<float[]> ring;
  std::vector<int32_t> held;
  if (slots > 0 && size_t(slots) * stride <= std::max(MaxRing, 4 * stride * size_t(dstH))) {
    ring = std::make_unique_for_overwrite<float[]>(size_t(slots) * stride);  // held says what is there
    held.assign(size_t(slots), -1);
  }
  std::vector<int32_t> pixels;
  std::vector<size_t> starts;
  std::vector<const void*> taps;
  for (int32_t i = 0; i < dstH; i += Band) {
    const int32_t lines = std::min(Band, dstH - i);
    pixels.clear();
    weights.clear();
    starts.assign(1, 0);
    for (int32_t r = i; r < i + lines; ++r) {
      for (const TContributor& c : lists[size_t(r)]) {
        pixels.push_back(c.Pixel);
        weights.push_back(c.Weight);
      }
      starts.push_back(pixels.size());
    }
    taps.resize(pixels.size());
    MixByteLines(src->ScanLines.data(), pixels.data(), starts.data(), weights.data(), lines, srcW, ring.get(),
                 held.data(), slots, taps.data(), &work[size_t(i) * stride], stride);
    // The band's reports, one a row.
    for (int32_t r = 0; r < lines; ++r)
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
