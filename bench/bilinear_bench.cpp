// Speed of the bilinear resizer: a 24-megapixel 32-bit picture made ready for a 1920 x 1080
// screen, against libswscale's bilinear scaler on the same pixels.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchSwscale.h"
#include "imaging/SysBilinearUtils.h"

namespace orv {
namespace {

constexpr int32_t SrcW = 6000;
constexpr int32_t SrcH = 4000;
constexpr int32_t DstW = 1920;
constexpr int32_t DstH = 1080;

// A picture with detail in both directions, so neither scaler meets flat rows.
void FillSource(TByteDynArray& buf) {
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t((i * 2654435761u) >> 13);
}

void BM_BilinearResize32(benchmark::State& state) {
  TByteDynArray srcBuf, dstBuf;
  const TBitmapParams src = AllocMemBitmap(SrcW, SrcH, 32, srcBuf);
  const TBitmapParams dst = AllocMemBitmap(DstW, DstH, 32, dstBuf);
  FillSource(srcBuf);
  for (auto _ : state) {
    BilinearResize32(dst, src);
    benchmark::DoNotOptimize(dstBuf.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(DstW) * DstH);
}
BENCHMARK(BM_BilinearResize32)->Unit(benchmark::kMillisecond);

void BM_SwscaleBilinear(benchmark::State& state) {
  TByteDynArray srcBuf(size_t(SrcW) * SrcH * 4), dstBuf(size_t(DstW) * DstH * 4);
  FillSource(srcBuf);
  TSwsBilinear sws(SrcW, SrcH, DstW, DstH);
  if (!sws.Ok()) {
    state.SkipWithError("sws_getContext failed");
    return;
  }
  for (auto _ : state) {
    sws.Run(srcBuf.data(), dstBuf.data());
    benchmark::DoNotOptimize(dstBuf.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(DstW) * DstH);
}
BENCHMARK(BM_SwscaleBilinear)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
