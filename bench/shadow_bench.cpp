// Speed of the shadows' blur: a 2000 x 2000 alpha mask reduced to a tenth and enlarged back with the
// cubic B-spline, against libswscale's bicubic scaler doing the same two scalings of a grey picture.
// The shadow blur is to cost at most twice the reference; BM_ShadowAgainstSwscale gives that ratio
// from one run, the two sides alternating.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
extern "C" {
#include <libswscale/swscale.h>
}

#include "bench/BenchRatio.h"
#include "generators/Resample.h"
#include "imaging/qxPixelFormat.h"

namespace orv {
namespace {

constexpr int32_t Side = 2000;
constexpr int32_t Small = Side / 10;

// A soft-edged disc with noise, the kind of mask a shadow blurs.
uint8_t MaskValue(int32_t x, int32_t y) {
  const int32_t dx = x - Side / 2, dy = y - Side / 2;
  const uint8_t base = dx * dx + dy * dy < 700 * 700 ? 230 : 10;
  return uint8_t(base + ((uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u)) >> 29));
}

void BM_ShadowResampleRoundTrip(benchmark::State& state) {
  TRef<TSysBitmap> mask = AllocSysBitmap(Side, Side, PF_ALPHA8);
  TRef<TSysBitmap> reduced = AllocSysBitmap(Small, Small, PF_ALPHA8);
  TRef<TSysBitmap> back = AllocSysBitmap(Side, Side, PF_ALPHA8);
  for (int32_t y = 0; y < Side; ++y)
    for (int32_t x = 0; x < Side; ++x) mask->ScanLines[size_t(y)][x] = MaskValue(x, y);
  for (auto _ : state) {
    Resample::Stretch(mask.Get(), reduced.Get(), Resample::SplineFilter, nullptr, {}, 2, 0.1f, nullptr);
    Resample::Stretch(reduced.Get(), back.Get(), Resample::SplineFilter, nullptr, {}, 2, 10, nullptr);
    benchmark::DoNotOptimize(back->ScanLines[0]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(Side) * Side);
}
BENCHMARK(BM_ShadowResampleRoundTrip)->Unit(benchmark::kMillisecond);

void BM_SwscaleBicubicRoundTrip(benchmark::State& state) {
  std::vector<uint8_t> mask(size_t(Side) * Side), reduced(size_t(Small) * Small), back(size_t(Side) * Side);
  for (int32_t y = 0; y < Side; ++y)
    for (int32_t x = 0; x < Side; ++x) mask[size_t(y) * Side + size_t(x)] = MaskValue(x, y);
  SwsContext* down = sws_getContext(Side, Side, AV_PIX_FMT_GRAY8, Small, Small, AV_PIX_FMT_GRAY8, SWS_BICUBIC,
                                    nullptr, nullptr, nullptr);
  SwsContext* up = sws_getContext(Small, Small, AV_PIX_FMT_GRAY8, Side, Side, AV_PIX_FMT_GRAY8, SWS_BICUBIC,
                                  nullptr, nullptr, nullptr);
  if (!down || !up) {
    sws_freeContext(down);
    sws_freeContext(up);
    state.SkipWithError("sws_getContext failed");
    return;
  }
  const uint8_t* maskSlice[1] = {mask.data()};
  const int maskStride[1] = {Side};
  uint8_t* reducedSlice[1] = {reduced.data()};
  const uint8_t* reducedIn[1] = {reduced.data()};
  const int reducedStride[1] = {Small};
  uint8_t* backSlice[1] = {back.data()};
  const int backStride[1] = {Side};
  for (auto _ : state) {
    sws_scale(down, maskSlice, maskStride, 0, Side, reducedSlice, reducedStride);
    sws_scale(up, reducedIn, reducedStride, 0, Small, backSlice, backStride);
    benchmark::DoNotOptimize(back.data());
  }
  sws_freeContext(down);
  sws_freeContext(up);
  state.SetItemsProcessed(state.iterations() * int64_t(Side) * Side);
}
BENCHMARK(BM_SwscaleBicubicRoundTrip)->Unit(benchmark::kMillisecond);

void BM_ShadowAgainstSwscale(benchmark::State& state) {
  TRef<TSysBitmap> mask = AllocSysBitmap(Side, Side, PF_ALPHA8);
  TRef<TSysBitmap> reduced = AllocSysBitmap(Small, Small, PF_ALPHA8);
  TRef<TSysBitmap> back = AllocSysBitmap(Side, Side, PF_ALPHA8);
  std::vector<uint8_t> grey(size_t(Side) * Side), greyReduced(size_t(Small) * Small),
      greyBack(size_t(Side) * Side);
  for (int32_t y = 0; y < Side; ++y)
    for (int32_t x = 0; x < Side; ++x) {
      mask->ScanLines[size_t(y)][x] = MaskValue(x, y);
      grey[size_t(y) * Side + size_t(x)] = MaskValue(x, y);
    }
  SwsContext* down = sws_getContext(Side, Side, AV_PIX_FMT_GRAY8, Small, Small, AV_PIX_FMT_GRAY8, SWS_BICUBIC,
                                    nullptr, nullptr, nullptr);
  SwsContext* up = sws_getContext(Small, Small, AV_PIX_FMT_GRAY8, Side, Side, AV_PIX_FMT_GRAY8, SWS_BICUBIC,
                                  nullptr, nullptr, nullptr);
  if (!down || !up) {
    sws_freeContext(down);
    sws_freeContext(up);
    state.SkipWithError("sws_getContext failed");
    return;
  }
  const uint8_t* greySlice[1] = {grey.data()};
  const int sideStride[1] = {Side};
  uint8_t* reducedSlice[1] = {greyReduced.data()};
  const uint8_t* reducedIn[1] = {greyReduced.data()};
  const int smallStride[1] = {Small};
  uint8_t* backSlice[1] = {greyBack.data()};
  RunInterleaved(
      state,
      [&] {
        Resample::Stretch(mask.Get(), reduced.Get(), Resample::SplineFilter, nullptr, {}, 2, 0.1f, nullptr);
        Resample::Stretch(reduced.Get(), back.Get(), Resample::SplineFilter, nullptr, {}, 2, 10, nullptr);
        benchmark::DoNotOptimize(back->ScanLines[0]);
      },
      [&] {
        sws_scale(down, greySlice, sideStride, 0, Side, reducedSlice, smallStride);
        sws_scale(up, reducedIn, smallStride, 0, Small, backSlice, sideStride);
        benchmark::DoNotOptimize(greyBack.data());
      });
  sws_freeContext(down);
  sws_freeContext(up);
}
BENCHMARK(BM_ShadowAgainstSwscale)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
