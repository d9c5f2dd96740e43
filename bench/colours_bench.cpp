// Speed of the colour picker's palette: a 256 x 256 HSB palette picture made against a plain loop
// that converts every pixel of a bitmap of that size with HSB2RGB, and the same picture seen through
// an AdobeRGB display profile against the same loop.
#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "colours/qxColorUtils.h"
#include "colours/qxFrameColorPalette.h"
#include "foundation/qxUnits.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxColorProfile.h"
#include "imaging/qxPixelFormat.h"

namespace orv {
namespace {

constexpr int32_t N = 256;

// The reference: every pixel converted straight into the rows of a bitmap of the same size.
void PlainLoop(TDirectBitmap* b) {
  for (int32_t r = 0; r < N; ++r) {
    TFColorA* row = b->Rows32[size_t(r)].data();
    const double y = 1.0 - double(r) / N;
    for (int32_t c = 0; c < N; ++c) {
      TFColor col;
      HSB2RGB(120, double(c) / N, y, col);
      row[c] = TFColorA{col.B, col.G, col.R, 255};
    }
  }
  benchmark::DoNotOptimize(b->Rows32[0][0]);
}

void BM_HsbPalette(benchmark::State& state) {
  TRef<TDirectBitmap> b = New<TDirectBitmap>(N, N, PF_BGRA8);
  RunInterleaved(
      state,
      [] {
        TRef<TImage> image = AllocPaletteImage(TSize{N, N}, cf_HSB, fcp_Hue, 1 / 3.0);
        benchmark::DoNotOptimize(image.Get());
      },
      [&] { PlainLoop(b.Get()); });
}
BENCHMARK(BM_HsbPalette)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_HsbPaletteThroughDisplayProfile(benchmark::State& state) {
  TRef<TDirectBitmap> b = New<TDirectBitmap>(N, N, PF_BGRA8);
  SetDefColorProfile(AdobeRGB.Get());
  RunInterleaved(
      state,
      [] {
        TRef<TImage> image = AllocPaletteImage(TSize{N, N}, cf_HSB, fcp_Hue, 1 / 3.0);
        TRef<TImage> shown = AllocColorManagedCopy(image.Get());
        benchmark::DoNotOptimize(shown.Get());
      },
      [&] { PlainLoop(b.Get()); });
  SetDefColorProfile(nullptr);
}
BENCHMARK(BM_HsbPaletteThroughDisplayProfile)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
}  // namespace orv
