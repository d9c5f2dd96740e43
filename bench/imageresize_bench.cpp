// Speed of the editor's image resizing: the fixed-point bilinear resize of a 12-megapixel 32-bit
// picture to 800 x 600 against libswscale's bilinear scaler on the same pixels, and a 200 x 200
// preview of the same picture (which starts from a mip level) against that full-size resize.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "bench/BenchSwscale.h"
#include "editorkit/qxImageResize.h"
#include "imaging/qxBitmap.h"

namespace orv {
namespace {

constexpr int32_t SrcW = 4000;
constexpr int32_t SrcH = 3000;
constexpr int32_t DstW = 800;
constexpr int32_t DstH = 600;

// A new image of packed rows of SrcW pixels.
TRef<TImage> ImageOf(const std::vector<uint8_t>& packed) {
  TRef<TDirectBitmap> b = New<TDirectBitmap>(SrcW, SrcH, PF_BGRA8);
  for (int32_t y = 0; y < SrcH; ++y)
    std::memcpy(b->Rows32[size_t(y)].data(), packed.data() + size_t(y) * SrcW * 4, size_t(SrcW) * 4);
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(b)), u"");
}

// The picture as packed rows, with detail in both directions so that no scaler meets flat rows, and
// as an image holding the same pixels.
struct TSource {
  std::vector<uint8_t> Packed;
  TRef<TImage> Image;

  TSource() : Packed(size_t(SrcW) * SrcH * 4) {
    for (size_t i = 0; i < Packed.size(); ++i) Packed[i] = uint8_t((i * 2654435761u) >> 13);
    Image = ImageOf(Packed);
  }
};

void BM_ResizeImageBilinearVsSwscale(benchmark::State& state) {
  TSource source;
  std::vector<uint8_t> dst(size_t(DstW) * DstH * 4);
  TSwsBilinear sws(SrcW, SrcH, DstW, DstH);
  if (!sws.Ok() || !source.Image) {
    state.SkipWithError("no reference scaler or no image");
    return;
  }
  RunInterleaved(
      state,
      [&] {
        TRef<TImage> r = ResizeImageBilinear(source.Image.Get(), DstW, DstH, false);
        benchmark::DoNotOptimize(r.Get());
      },
      [&] {
        sws.Run(source.Packed.data(), dst.data());
        benchmark::DoNotOptimize(dst.data());
      });
}
BENCHMARK(BM_ResizeImageBilinearVsSwscale)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PreviewVsFullResize(benchmark::State& state) {
  TSource source;
  if (!source.Image) {
    state.SkipWithError("no image");
    return;
  }
  // The store keeps the mip levels it made; a preview of an image seen before starts from them.
  benchmark::DoNotOptimize(GetPreviewImage(source.Image.Get(), 200, 200, false, false).Get());
  RunInterleaved(
      state,
      [&] {
        TRef<TImage> r = GetPreviewImage(source.Image.Get(), 200, 200, false, false);
        benchmark::DoNotOptimize(r.Get());
      },
      [&] {
        TRef<TImage> r = ResizeImageBilinear(source.Image.Get(), DstW, DstH, false);
        benchmark::DoNotOptimize(r.Get());
      });
}
BENCHMARK(BM_PreviewVsFullResize)->Unit(benchmark::kMillisecond)->Iterations(20);

// The first preview of an image pays for halving it down to the level it starts from.
void BM_PreviewOfAFreshImage(benchmark::State& state) {
  TSource source;
  for (auto _ : state) {
    state.PauseTiming();
    TRef<TImage> fresh = ImageOf(source.Packed);
    state.ResumeTiming();
    TRef<TImage> r = GetPreviewImage(fresh.Get(), 200, 200, false, false);
    benchmark::DoNotOptimize(r.Get());
  }
}
BENCHMARK(BM_PreviewOfAFreshImage)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace orv
