// Speed of GIF decoding: the frame reader against giflib's DGifSlurp on the same 640 x 480, 50-frame
// animation, which giflib writes here first. giflib is the reference only, never linked into the
// player. The reader does more per frame than DGifSlurp (it maps every index through the palette
// into a BGRA bitmap), so equal throughput means the LZW decoding itself is faster.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include "bench/BenchGif.h"
#include "foundation/qxStream.h"
#include "imaging/qxFPReadGIF.h"

namespace orv {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 50;

const std::string& Animation() {
  static const std::string file = bench::WriteBenchAnimation(kWidth, kHeight, kFrames);
  return file;
}

void BM_GifReader(benchmark::State& state) {
  const std::string& file = Animation();
  for (auto _ : state) {
    TRef<TStringStream> s = New<TStringStream>(file);
    TRef<TFPReaderGif> reader = New<TFPReaderGif>();
    TRef<TDirectBitmap> frame;
    reader->InternalRead(s.Get(), frame);
    int frames = 0;
    while (frame) {
      ++frames;
      benchmark::DoNotOptimize(frame->Rows32[0][0]);
      reader->InternalReadNext(s.Get(), frame);
    }
    if (frames != kFrames) state.SkipWithError("the reader lost frames");
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight * kFrames);
  state.SetLabel("pixels");
}
BENCHMARK(BM_GifReader)->Unit(benchmark::kMillisecond);

void BM_GiflibSlurp(benchmark::State& state) {
  const std::string& file = Animation();
  for (auto _ : state) {
    bench::TGifMemoryInput in{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&in, bench::ReadGifFromMemory, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != kFrames) state.SkipWithError("giflib failed");
    if (gif) DGifCloseFile(gif, &error);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight * kFrames);
  state.SetLabel("pixels");
}
BENCHMARK(BM_GiflibSlurp)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
