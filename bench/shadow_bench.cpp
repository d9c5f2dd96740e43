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

// The reference: libswscale's bicubic scaler takes the grey mask to a tenth and back.
class TSwscaleRoundTrip {
 public:
  TSwscaleRoundTrip()
      : FDown(sws_getContext(Side, Side, AV_PIX_FMT_GRAY8, Small, Small, AV_PIX_FMT_GRAY8, SWS_BICUBIC,
                             nullptr, nullptr, nullptr)),
        FUp(sws_getContext(Small, Small, AV_PIX_FMT_GRAY8, Side, Side, AV_PIX_FMT_GRAY8, SWS_BICUBIC, nullptr,
                           nullptr, nullptr)) {
    for (int32_t y = 0; y < Side; ++y)
      for (int32_t x = 0; x < Side; ++x) FMask[size_t(y) * Side + size_t(x)] = MaskValue(x, y);
  }
  ~TSwscaleRoundTrip() {
    sws_freeContext(FDown);
    sws_freeContext(FUp);
  }
  TSwscaleRoundTrip(const TSwscaleRoundTrip&) = delete;
  TSwscaleRoundTrip& operator=(const TSwscaleRoundTrip&) = delete;

  bool Ok() const { return FDown && FUp; }
  void Run() {
    const uint8_t* mask[1] = {FMask.data()};
    const int sideStride[1] = {Side};
    uint8_t* reduced[1] = {FReduced.data()};
    const uint8_t* reducedIn[1] = {FReduced.data()};
    const int smallStride[1] = {Small};
    uint8_t* back[1] = {FBack.data()};
    sws_scale(FDown, mask, sideStride, 0, Side, reduced, smallStride);
    sws_scale(FUp, reducedIn, smallStride, 0, Small, back, sideStride);
    benchmark::DoNotOptimize(FBack.data());
  }

 private:
  std::vector<uint8_t> FMask = std::vector<uint8_t>(size_t(Side) * Side);
  std::vector<uint8_t> FReduced = std::vector<uint8_t>(size_t(Small) * Small);
  std::vector<uint8_t> FBack = std::vector<uint8_t>(size_t(Side) * Side);
  SwsContext* FDown;
  SwsContext* FUp;
};

void BM_SwscaleBicubicRoundTrip(benchmark::State& state) {
  TSwscaleRoundTrip reference;
  if (!reference.Ok()) {
    state.SkipWithError("sws_getContext failed");
    return;
  }
  for (auto _ : state) reference.Run();
  state.SetItemsProcessed(state.iterations() * int64_t(Side) * Side);
}
BENCHMARK(BM_SwscaleBicubicRoundTrip)->Unit(benchmark::kMillisecond);

void BM_ShadowAgainstSwscale(benchmark::State& state) {
  TRef<TSysBitmap> mask = AllocSysBitmap(Side, Side, PF_ALPHA8);
  TRef<TSysBitmap> reduced = AllocSysBitmap(Small, Small, PF_ALPHA8);
  TRef<TSysBitmap> back = AllocSysBitmap(Side, Side, PF_ALPHA8);
  for (int32_t y = 0; y < Side; ++y)
    for (int32_t x = 0; x < Side; ++x) mask->ScanLines[size_t(y)][x] = MaskValue(x, y);
  TSwscaleRoundTrip reference;
  if (!reference.Ok()) {
    state.SkipWithError("sws_getContext failed");
    return;
  }
  RunInterleaved(
      state,
      [&] {
        Resample::Stretch(mask.Get(), reduced.Get(), Resample::SplineFilter, nullptr, {}, 2, 0.1f, nullptr);
        Resample::Stretch(reduced.Get(), back.Get(), Resample::SplineFilter, nullptr, {}, 2, 10, nullptr);
        benchmark::DoNotOptimize(back->ScanLines[0]);
      },
      [&] { reference.Run(); });
}
BENCHMARK(BM_ShadowAgainstSwscale)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
