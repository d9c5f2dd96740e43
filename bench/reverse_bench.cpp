// Clips played backwards.
//   BM_ReverseShow / BM_ForwardShow (a 640 x 360 H.264 clip of 100 frames, made at start by the
//     ffmpeg program in the temporary folder): frames 99 down to 0 through TReverseSource, each into
//     three CPU planes, against frames 0 to 99 through the inner frame source alone (goal: within
//     1.3x; BM_ReverseRatio gives the ratio from alternating passes). The argument is the clip's
//     key-frame interval: 250 (the encoder's default: one key frame in the clip, so every block of
//     20 frames is decoded from the clip's start: 100 + 80 + 60 + 40 + 20 = 300 frames decoded for
//     100 shown, which alone is 3x) and 20 (a key frame at every block's start: 100 frames decoded,
//     and a few more that the decoder reads ahead past each block's end before the seek back).
//     Pin it to one core (taskset -c N): the passes then share nothing with other loads' timing.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchFFmpeg.h"
#include "foundation/qxUTF8.h"
#include "foundation/veVuvaZedada.h"
#include "imaging/qxPixelFormat.h"
#include "media/ReverseVideoSource.h"
#include "media/ff/FFMpegVideoSource2.h"

namespace orv {
namespace {

constexpr int32_t W = 640;
constexpr int32_t H = 360;
constexpr int32_t kFrames = 100;

std::string Clip(int32_t gop) {
  static std::string paths[2];
  std::string& path = paths[gop == 20 ? 1 : 0];
  if (path.empty())
    path = bench::MakeWithFFmpeg("orv-bench-reverse-g" + std::to_string(gop) + ".mp4",
                                 "-f lavfi -i testsrc2=size=640x360:rate=25 -frames:v " +
                                     std::to_string(kFrames) + " -c:v libx264 -preset veryfast -g " +
                                     std::to_string(gop) + " -pix_fmt yuv420p");
  return path;
}

class TCpuYUV : public bench::TCpuYUV {
 public:
  TCpuYUV() : bench::TCpuYUV(W, H) {}
};

TRef<TFrameSource> OpenInner(int32_t gop) {
  TRef<TStream> file(veVuvaZedada::ReadFile(UTF8ToWideString(Clip(gop))).Get());
  if (!file) return nullptr;
  return New<TVideoSource2>(file.Get(), false, u"clip.mp4", qxVideoSource::DEFVIDEOEXTPARAMS);
}

// Frames shown, from a freshly opened source each pass (the reverse store starts empty).
int32_t ShowForward(TCpuYUV* image, int32_t gop) {
  TRef<TFrameSource> source = OpenInner(gop);
  int32_t n = 0;
  for (int32_t i = 0; source && i < kFrames; ++i)
    if (source->DecodeFrame(i) && source->GetFrameYUV(image)) ++n;
  return n;
}

int32_t ShowBackward(TCpuYUV* image, int32_t gop) {
  TRef<TFrameSource> inner = OpenInner(gop);
  if (!inner) return 0;
  TRef<TReverseSource> source = New<TReverseSource>(inner);
  int32_t n = 0;
  for (int32_t i = kFrames - 1; i >= 0; --i)
    if (source->DecodeFrame(i) && source->GetFrameYUV(image)) ++n;
  return n;
}

bool Ready(benchmark::State& state) {
  if (Clip(int32_t(state.range(0))).empty() || !FFmpegInit({})) {
    state.SkipWithError("no FFmpeg or no clip");
    return false;
  }
  return true;
}

void BM_ReverseShow(benchmark::State& state) {
  if (!Ready(state)) return;
  auto image = New<TCpuYUV>();
  for (auto _ : state)
    if (ShowBackward(image.Get(), int32_t(state.range(0))) != kFrames) state.SkipWithError("frames missing");
}
BENCHMARK(BM_ReverseShow)->Arg(250)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ForwardShow(benchmark::State& state) {
  if (!Ready(state)) return;
  auto image = New<TCpuYUV>();
  for (auto _ : state)
    if (ShowForward(image.Get(), int32_t(state.range(0))) != kFrames) state.SkipWithError("frames missing");
}
BENCHMARK(BM_ForwardShow)->Arg(250)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The goal as a ratio of the fastest pass of each side, the passes alternating.
void BM_ReverseRatio(benchmark::State& state) {
  if (!Ready(state)) return;
  auto image = New<TCpuYUV>();
  double best[2] = {1e30, 1e30};
  auto timed = [&](int side, auto pass) {
    const auto t0 = std::chrono::steady_clock::now();
    if (pass() != kFrames) state.SkipWithError("frames missing");
    best[side] =
        std::min(best[side], std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  };
  for (auto _ : state)
    for (int32_t r = 0; r < 9; ++r) {
      timed(0, [&] { return ShowBackward(image.Get(), int32_t(state.range(0))); });
      timed(1, [&] { return ShowForward(image.Get(), int32_t(state.range(0))); });
    }
  state.counters["reverse_ms"] = best[0] * 1000;
  state.counters["forward_ms"] = best[1] * 1000;
  state.counters["ratio"] = best[0] / best[1];
  // What the decoder has to do: each block of 20 frames ending at frame c is decoded from the last key
  // frame at or before its first frame, against one decode of every frame forward.
  const int32_t gop = int32_t(state.range(0));
  int32_t decoded = 0;
  for (int32_t c = kFrames - 1; c >= 0; c -= 20) {
    const int32_t first = std::max(0, c - 19);
    decoded += c - first / gop * gop + 1;
  }
  state.counters["decode_ratio"] = double(decoded) / kFrames;
  state.counters["ratio_per_decode"] = best[0] / best[1] / (double(decoded) / kFrames);
}
BENCHMARK(BM_ReverseRatio)->Arg(250)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace orv
