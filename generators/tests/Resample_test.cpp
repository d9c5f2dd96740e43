#include "generators/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generators/tests/GeneratorTestUtils.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using Resample::Stretch;

using test::TProgressProbe;

TRef<TSysBitmap> Gray(int32_t w, int32_t h, const std::function<uint8_t(int32_t, int32_t)>& value) {
  return test::MakeMask(w, h, value);
}

uint8_t At(TSysBitmap* b, int32_t x, int32_t y) {
  return test::MaskAt(b, x, y);
}

TEST(ResampleKernels, ValuesAtTheirKnownPoints) {
  struct TCase {
    const char* Name;
    Resample::TFilterProc Filter;
    float X;
    float Expected;
  };
  const TCase cases[] = {
      {"B-Spline 0", Resample::SplineFilter, 0, 0.6666667f},
      {"B-Spline 1", Resample::SplineFilter, 1, 0.16666667f},
      {"B-Spline -1", Resample::SplineFilter, -1, 0.16666667f},
      {"B-Spline 2", Resample::SplineFilter, 2, 0},
      {"Mitchell 0", Resample::MitchellFilter, 0, 0.8888889f},
      {"Mitchell 2", Resample::MitchellFilter, 2, 0},
      {"Lanczos3 0", Resample::Lanczos3Filter, 0, 1},
      {"Lanczos3 1", Resample::Lanczos3Filter, 1, 0},
      {"Lanczos3 3", Resample::Lanczos3Filter, 3, 0},
      {"Box 0.5", Resample::BoxFilter, 0.5f, 1},
      {"Box -0.5", Resample::BoxFilter, -0.5f, 0},
      {"Triangle 0.25", Resample::TriangleFilter, 0.25f, 0.75f},
      {"Hermite 0.5", Resample::HermiteFilter, 0.5f, 0.5f},
      {"Hermite 1", Resample::HermiteFilter, 1, 0},
      {"Bell 0.5", Resample::BellFilter, 0.5f, 0.5f},
      {"Bell 0", Resample::BellFilter, 0, 0.75f},
  };
  for (const TCase& c : cases) EXPECT_NEAR(c.Filter(c.X), c.Expected, 1e-6) << c.Name;
  // Lanczos3 has its negative lobe between 1 and 2.
  EXPECT_LT(Resample::Lanczos3Filter(1.5f), 0);
}

TEST(ResampleKernels, TheTableNamesEachKernelWithItsSupport) {
  const std::vector<std::pair<std::string, float>> expected = {
      {"Box", 0.5f},   {"Triangle", 1}, {"Hermite", 1}, {"Bell", 1.5f},
      {"B-Spline", 2}, {"Lanczos3", 3}, {"Mitchell", 2}};
  ASSERT_EQ(Resample::ResampleFilters.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(test::Utf8(std::u16string(Resample::ResampleFilters[i].Name)), expected[i].first);
    EXPECT_EQ(Resample::ResampleFilters[i].Width, expected[i].second);
    // The filter beyond its support is zero.
    EXPECT_EQ(Resample::ResampleFilters[i].Filter(expected[i].second + 0.01f), 0) << expected[i].first;
  }
}

TEST(ResampleStretch, ScaleOneWithTheBoxCopiesThePicture) {
  TRef<TSysBitmap> src = Gray(16, 16, [](int32_t x, int32_t y) { return uint8_t(y * 16 + x); });
  TRef<TSysBitmap> dst = Gray(16, 16, [](int32_t, int32_t) { return 0; });
  Stretch(src.Get(), dst.Get(), Resample::BoxFilter, nullptr, {}, 0.5f, 1, nullptr);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(At(dst.Get(), x, y), At(src.Get(), x, y)) << x << "," << y;
}

TEST(ResampleStretch, ATwoPixelSourceEnlargedEightTimesUsesMirroredSamples) {
  // a b / c d. At destination (0, 0) the B-spline weighs the source at -1, 0, 1 by 1/6, 2/3, 1/6;
  // -1 mirrors to 1, so each pass gives 2/3 of the first sample and 1/3 of the second:
  // rows (2/3 0 + 1/3 90, 2/3 180 + 1/3 255) = (30, 205), then 2/3 30 + 1/3 205 = 88.3.
  TRef<TSysBitmap> src =
      Gray(2, 2, [](int32_t x, int32_t y) { return uint8_t(x == 0 ? (y ? 180 : 0) : (y ? 255 : 90)); });
  TRef<TSysBitmap> dst = Gray(16, 16, [](int32_t, int32_t) { return 0; });
  Stretch(src.Get(), dst.Get(), Resample::SplineFilter, nullptr, {}, 2, 8, nullptr);
  EXPECT_NEAR(At(dst.Get(), 0, 0), 88, 1);

  // A symmetric source gives a symmetric result, and a flat one stays flat to its far edges, where
  // the contributors lie up to two pixels beyond the picture.
  TRef<TSysBitmap> sym =
      Gray(2, 2, [](int32_t x, int32_t y) { return uint8_t(x == y ? (x ? 60 : 0) : 200); });
  Stretch(sym.Get(), dst.Get(), Resample::SplineFilter, nullptr, {}, 2, 8, nullptr);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < y; ++x) EXPECT_EQ(At(dst.Get(), x, y), At(dst.Get(), y, x)) << x << "," << y;
  TRef<TSysBitmap> flat = Gray(2, 2, [](int32_t, int32_t) { return 100; });
  Stretch(flat.Get(), dst.Get(), Resample::SplineFilter, nullptr, {}, 2, 8, nullptr);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(At(dst.Get(), x, y), 100) << x << "," << y;
}

TEST(ResampleStretch, ReducingAveragesAndKeepsFlatAreasFlat) {
  // Stripes of 0 and 200, two pixels wide, reduced to a quarter: a mid grey.
  TRef<TSysBitmap> src = Gray(64, 64, [](int32_t x, int32_t) { return uint8_t((x / 2) % 2 ? 200 : 0); });
  TRef<TSysBitmap> dst = Gray(16, 16, [](int32_t, int32_t) { return 0; });
  Stretch(src.Get(), dst.Get(), Resample::SplineFilter, nullptr, {}, 2, 0.25f, nullptr);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 2; x < 14; ++x) EXPECT_NEAR(At(dst.Get(), x, y), 100, 3) << x << "," << y;
}

// The weights of destination position I along a line of Length source pixels, worked out directly:
// (source pixel, weight) with the positions beyond the line mirrored into it.
std::vector<std::pair<int32_t, double>> DirectWeights(Resample::TFilterProc filter, float width, float scale,
                                                      int32_t i, int32_t length) {
  const bool enlarging = scale >= 1;
  const double support = enlarging ? width : width / scale;
  const double center = double(i) / scale;
  std::vector<std::pair<int32_t, double>> weights;
  for (int64_t j = int64_t(std::floor(center - support)); j <= int64_t(std::ceil(center + support)); ++j) {
    const double w = enlarging ? filter(float(center - double(j)))
                               : double(filter(float((center - double(j)) * scale))) * scale;
    int64_t m = j < 0 ? -j : j;
    if (m >= length) m = 2 * int64_t(length) - m - 1;
    weights.emplace_back(int32_t(std::clamp<int64_t>(m, 0, length - 1)), w);
  }
  return weights;
}

TEST(ResampleStretch, EveryKernelAndScaleGivesTheDirectWeightedSums) {
  // A noisy picture through both passes, against the same sums in double precision taken in the same
  // order (rows first when enlarging, columns first when reducing), each pass held to 0..255: every
  // pixel within one level. Enlarging with the cubic kernels weighs four pixels or fewer; Lanczos3
  // and the reductions weigh more.
  struct TCase {
    const char* Name;
    Resample::TFilterProc Filter;
    float Width;
    float Scale;
    int32_t W, H;
  };
  const TCase cases[] = {
      {"B-Spline x10", Resample::SplineFilter, 2, 10, 23, 7},
      {"B-Spline x2.5", Resample::SplineFilter, 2, 2.5f, 37, 19},
      {"Mitchell x3", Resample::MitchellFilter, 2, 3, 29, 11},
      {"Hermite x4", Resample::HermiteFilter, 1, 4, 13, 9},
      {"Triangle x1.5", Resample::TriangleFilter, 1, 1.5f, 41, 6},
      {"Box x1", Resample::BoxFilter, 0.5f, 1, 30, 5},
      {"Lanczos3 x2", Resample::Lanczos3Filter, 3, 2, 21, 14},
      {"B-Spline x0.1", Resample::SplineFilter, 2, 0.1f, 230, 90},
      {"Mitchell x0.37", Resample::MitchellFilter, 2, 0.37f, 75, 49},
      {"Lanczos3 x0.5", Resample::Lanczos3Filter, 3, 0.5f, 66, 40},
  };
  for (const TCase& c : cases) {
    uint32_t seed = 2463534242u;
    TRef<TSysBitmap> src = Gray(c.W, c.H, [&seed](int32_t x, int32_t y) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      return uint8_t((x + y) % 5 == 0 ? 255 * ((x / 3) % 2) : seed >> 24);
    });
    const int32_t dw = std::max(1, int32_t(float(c.W) * c.Scale)),
                  dh = std::max(1, int32_t(float(c.H) * c.Scale));
    TRef<TSysBitmap> dst = Gray(dw, dh, [](int32_t, int32_t) { return 0; });
    Stretch(src.Get(), dst.Get(), c.Filter, nullptr, {}, c.Width, c.Scale, nullptr);
    const auto held = [](double v) { return std::clamp(v, 0.0, 255.0); };
    int32_t worst = 0;
    for (int32_t y = 0; y < dh; ++y) {
      const auto wy = DirectWeights(c.Filter, c.Width, c.Scale, y, c.H);
      for (int32_t x = 0; x < dw; ++x) {
        const auto wx = DirectWeights(c.Filter, c.Width, c.Scale, x, c.W);
        double sum = 0;
        if (c.Scale >= 1) {
          for (const auto& [row, w] : wy) {
            double line = 0;
            for (const auto& [col, v] : wx) line += v * At(src.Get(), col, row);
            sum += w * held(line);
          }
        } else {
          for (const auto& [col, w] : wx) {
            double column = 0;
            for (const auto& [row, v] : wy) column += v * At(src.Get(), col, row);
            sum += w * held(column);
          }
        }
        const int32_t expected = int32_t(std::lround(held(sum)));
        worst = std::max(worst, std::abs(int32_t(At(dst.Get(), x, y)) - expected));
      }
    }
    EXPECT_LE(worst, 1) << c.Name;
  }
}

TEST(ResampleStretch, AWideKernelOnANarrowLineStaysInsideTheLine) {
  // Reduced to one column, the kernel's run is far longer than the source row: the padding positions
  // of the last vector read the mirrored line as the real ones do (no read past its copy), and a
  // flat picture stays flat.
  TRef<TSysBitmap> src = Gray(21, 74, [](int32_t, int32_t) { return 200; });
  TRef<TSysBitmap> dst = Gray(1, 3, [](int32_t, int32_t) { return 0; });
  Stretch(src.Get(), dst.Get(), Resample::Lanczos3Filter, nullptr, {}, 3, 0.0625f, nullptr);
  for (int32_t y = 0; y < 3; ++y) EXPECT_NEAR(At(dst.Get(), 0, y), 200, 2) << y;
}

TEST(ResampleStretch, TheTableIsIndexedByTheTwelveBitResult) {
  // A hard edge across the rows, enlarged with Lanczos3, overshoots on both sides in the second pass:
  // the clamped sums 0 and 65535 read the first and the last entry; the flat bright side (the first
  // pass keeps 255 as 65525) reads the one before the last.
  std::vector<uint8_t> lut(4096, 100);
  lut[0] = 0;
  lut[4094] = 150;
  lut[4095] = 255;
  TRef<TSysBitmap> src = Gray(4, 12, [](int32_t, int32_t y) { return uint8_t(y < 6 ? 0 : 255); });
  TRef<TSysBitmap> dst = Gray(16, 48, [](int32_t, int32_t) { return 7; });
  Stretch(src.Get(), dst.Get(), Resample::Lanczos3Filter, nullptr, lut, 3, 4, nullptr);
  std::string column;
  for (int32_t y = 0; y < 48; ++y) column += std::to_string(At(dst.Get(), 8, y)) + " ";
  EXPECT_EQ(At(dst.Get(), 8, 4), 0) << column;     // dark side
  EXPECT_EQ(At(dst.Get(), 8, 40), 150) << column;  // bright side
  int32_t seen255 = 0;
  for (int32_t y = 0; y < 48; ++y) {
    const uint8_t v = At(dst.Get(), 8, y);
    seen255 += v == 255;
    EXPECT_TRUE(v == 0 || v == 100 || v == 150 || v == 255) << y << ": " << column;
  }
  EXPECT_GT(seen255, 0) << column;

  // Without the table the 16-bit sum is divided by 257: a flat 255 stays 255, 1 stays 1.
  for (const uint8_t v : {1, 128, 255}) {
    TRef<TSysBitmap> f = Gray(4, 4, [v](int32_t, int32_t) { return v; });
    TRef<TSysBitmap> out = Gray(8, 8, [](int32_t, int32_t) { return 0; });
    Stretch(f.Get(), out.Get(), Resample::SplineFilter, nullptr, {}, 2, 2, nullptr);
    EXPECT_EQ(At(out.Get(), 3, 3), v);
  }
}

TEST(ResampleStretch, ProgressReportsTheSenderAndACancelStopsAtOnce) {
  TRef<TSysBitmap> src = Gray(8, 8, [](int32_t x, int32_t y) { return uint8_t(x * 30 + y); });
  TRef<TRefObject> sender = New<TRefObject>();
  {
    TProgressProbe probe{0, 1};
    TRef<TSysBitmap> dst = Gray(16, 16, [](int32_t, int32_t) { return 77; });
    Stretch(src.Get(), dst.Get(), Resample::SplineFilter, sender.Get(), {}, 2, 2, probe.Callback());
    EXPECT_EQ(probe.Calls, 1);
    EXPECT_EQ(probe.Sender, sender.Get());
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(At(dst.Get(), x, y), 77);
  }
  // Reports: 16 column lists, 8 source rows, 16 row lists, then one per destination row. A cancel
  // at the second destination row leaves the first row written and the rest as it was.
  TProgressProbe full;
  TRef<TSysBitmap> all = Gray(16, 16, [](int32_t, int32_t) { return 77; });
  Stretch(src.Get(), all.Get(), Resample::SplineFilter, nullptr, {}, 2, 2, full.Callback());
  EXPECT_EQ(full.Calls, 16 + 8 + 16 + 16);
  TProgressProbe late{0, 16 + 8 + 16 + 1};
  TRef<TSysBitmap> part = Gray(16, 16, [](int32_t, int32_t) { return 77; });
  Stretch(src.Get(), part.Get(), Resample::SplineFilter, nullptr, {}, 2, 2, late.Callback());
  for (int32_t x = 0; x < 16; ++x) {
    EXPECT_EQ(At(part.Get(), x, 0), At(all.Get(), x, 0));
    EXPECT_EQ(At(part.Get(), x, 1), 77);
  }
}

TEST(ResampleStretch, BadArgumentsAreReportedAndWriteNothing) {
  struct TCase {
    const char* Name;
    TRef<TSysBitmap> Src;
    TRef<TSysBitmap> Dst;
    std::vector<uint8_t> Lut;
    float Scale;
    const char* Message;
  };
  const auto dst = [] { return Gray(8, 8, [](int32_t, int32_t) { return 77; }); };
  const auto src = [](int32_t w, int32_t h) { return Gray(w, h, [](int32_t, int32_t) { return 200; }); };
  TCase cases[] = {
      {"one column", src(1, 8), dst(), {}, 2, "Source bitmap too small"},
      {"one row", src(8, 1), dst(), {}, 2, "Source bitmap too small"},
      {"32-bit source", AllocSysBitmap(8, 8, PF_BGRA8), dst(), {}, 2, "Assertion"},
      {"short table", src(4, 4), dst(), std::vector<uint8_t>(100), 2, "Assertion"},
      {"zero scale", src(4, 4), dst(), {}, 0, "Assertion"},
      {"tiny scale", src(4, 4), dst(), {}, 1e-30f, "Assertion"},
  };
  for (TCase& c : cases) {
    test::TStdOutCapture out;
    Stretch(c.Src.Get(), c.Dst.Get(), Resample::SplineFilter, nullptr, c.Lut, 2, c.Scale, nullptr);
    EXPECT_TRUE(out.Contains(c.Message)) << c.Name << ": " << out.Text();
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(At(c.Dst.Get(), x, y), 77) << c.Name;
  }
  test::TStdOutCapture out;
  TRef<TSysBitmap> wide = Gray(8, 8, [](int32_t, int32_t) { return 1; });
  Stretch(src(4, 4).Get(), wide.Get(), Resample::SplineFilter, nullptr, {}, 2, 2, nullptr);
  EXPECT_EQ(out.Text(), "");
}

}  // namespace
}  // namespace orv
