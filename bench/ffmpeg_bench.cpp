// Video decoding through FFmpeg.
//   BM_VideoSource2Decode / BM_FFmpegOwnLoop (1920 x 1080 H.264, 120 frames, made at start by the
//     ffmpeg program in the temporary folder): every frame through TVideoSource2.DecodeFrame and
//     GetFrameYUV into three CPU planes, against FFmpeg's own send-packet / receive-frame loop on the
//     same file with the same thread count and threading (goal: the source within 1.15x the loop;
//     BM_DecodeRatio gives the ratios from alternating passes and the time of the copies into the
//     planes).
//   BM_PictureToPlanes / BM_PictureMemcpy: one 1080p AV_PIX_FMT_YUV420P picture into 8-bit planes
//     through AVPictureToImagePlanes, against memcpy of the same bytes (goal: within 1.5x).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchFFmpeg.h"
#include "foundation/qxUTF8.h"
#include "foundation/veVuvaZedada.h"
#include "imaging/qxPixelFormat.h"
#include "media/ff/FFMpegVideoSource2.h"

namespace orv {
namespace {

constexpr int32_t W = 1920;
constexpr int32_t H = 1080;
constexpr int32_t kFrames = 120;

// The clip, made once: a moving gradient so that every frame costs real decoding.
const std::string& Clip() {
  static const std::string path = bench::MakeWithFFmpeg(
      "orv-bench-1080p.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v " +
                                 std::to_string(kFrames) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p");
  return path;
}

class TCpuYUV : public bench::TCpuYUV {
 public:
  TCpuYUV() : bench::TCpuYUV(W, H) {}
};

// One pass over the clip through the frame source; false when a frame is missing. CopySeconds
// gets the time spent in GetFrameYUV, the copy of each picture into the planes.
bool DecodeWithSource(TCpuYUV* image, int32_t* threads = nullptr, double* copySeconds = nullptr) {
  qxVideoSource::TVideoExtParams options = qxVideoSource::DEFVIDEOEXTPARAMS;
  options.UseThreads = true;
  TRef<TStream> file(veVuvaZedada::ReadFile(UTF8ToWideString(Clip())).Get());
  if (!file) return false;
  auto source = New<TVideoSource2>(file.Get(), false, u"clip.mp4", options);
  if (threads) *threads = source->Video ? source->Video->ThreadCount : 1;
  int32_t n = 0;
  std::chrono::steady_clock::duration copying{};
  for (int32_t i = 0; i < kFrames; ++i) {
    if (!source->DecodeFrame(i)) continue;
    const auto t0 = std::chrono::steady_clock::now();
    const bool copied = source->GetFrameYUV(image);
    copying += std::chrono::steady_clock::now() - t0;
    if (copied) ++n;
  }
  if (copySeconds) *copySeconds = std::chrono::duration<double>(copying).count();
  return n == kFrames;
}

// The decoder's thread count as the frame source chooses it, so that the reference loop runs with
// the same count whichever benchmark runs first.
int32_t SourceThreads() {
  static const int32_t threads = [] {
    int32_t t = 1;
    auto image = New<TCpuYUV>();
    DecodeWithSource(image.Get(), &t);
    return t;
  }();
  return threads;
}

// One pass over the clip through FFmpeg's own loop, with the frame source's threading.
bool DecodeWithOwnLoop() {
  AVFormatContext* fc = nullptr;
  if (ffapi::avformat_open_input(&fc, Clip().c_str(), nullptr, nullptr) < 0) return false;
  ffapi::avformat_find_stream_info(fc, nullptr);
  AVStream* st = fc->streams[0];
  const AVCodec* codec = ffapi::avcodec_find_decoder(st->codecpar->codec_id);
  AVCodecContext* ctx = ffapi::avcodec_alloc_context3(codec);
  ffapi::avcodec_parameters_to_context(ctx, st->codecpar);
  ctx->thread_count = SourceThreads();
  if (ctx->thread_count > 1) ctx->thread_type = FF_THREAD_SLICE;
  ffapi::avcodec_open2(ctx, codec, nullptr);
  int32_t n = 0;
  bench::DecodeAllPackets(fc, ctx, [&n](AVFrame* frame) {
    benchmark::DoNotOptimize(frame->data[0][0]);
    ++n;
  });
  return n == kFrames;
}

bool Ready(benchmark::State& state) {
  if (Clip().empty() || !FFmpegInit({})) {
    state.SkipWithError("no FFmpeg or no clip");
    return false;
  }
  return true;
}

void BM_VideoSource2Decode(benchmark::State& state) {
  if (!Ready(state)) return;
  auto image = New<TCpuYUV>();
  for (auto _ : state)
    if (!DecodeWithSource(image.Get())) state.SkipWithError("frames missing");
  state.counters["threads"] = SourceThreads();
}
BENCHMARK(BM_VideoSource2Decode)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_FFmpegOwnLoop(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state)
    if (!DecodeWithOwnLoop()) state.SkipWithError("frames missing");
  state.counters["threads"] = SourceThreads();
}
BENCHMARK(BM_FFmpegOwnLoop)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The goal as ratios: the two passes alternate, and the fastest pass of each side counts, so that a
// shared, busy machine slows both sides alike rather than whichever ran at the wrong moment.
void BM_DecodeRatio(benchmark::State& state) {
  if (!Ready(state)) return;
  auto image = New<TCpuYUV>();
  constexpr int32_t kRounds = 7;
  double wall[2] = {1e30, 1e30}, cpu[2] = {1e30, 1e30}, copy = 1e30;
  auto timed = [&](int side, auto pass) {
    const auto w0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    if (!pass()) state.SkipWithError("frames missing");
    cpu[side] = std::min(cpu[side], double(std::clock() - c0) / CLOCKS_PER_SEC);
    wall[side] =
        std::min(wall[side], std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
  };
  for (auto _ : state) {
    for (int32_t r = 0; r < kRounds; ++r) {
      timed(0, [&] {
        double c = 0;
        const bool ok = DecodeWithSource(image.Get(), nullptr, &c);
        copy = std::min(copy, c);
        return ok;
      });
      timed(1, [] { return DecodeWithOwnLoop(); });
    }
  }
  state.counters["source_ms"] = wall[0] * 1000;
  state.counters["loop_ms"] = wall[1] * 1000;
  state.counters["copy_ms"] = copy * 1000;
  state.counters["wall_ratio"] = wall[0] / wall[1];
  state.counters["cpu_ratio"] = cpu[0] / cpu[1];
  state.counters["threads"] = SourceThreads();
}
BENCHMARK(BM_DecodeRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

struct TPicture {
  std::vector<uint8_t> Y = std::vector<uint8_t>(size_t(W) * H, 100);
  std::vector<uint8_t> U = std::vector<uint8_t>(size_t(W / 2) * (H / 2), 120);
  std::vector<uint8_t> V = std::vector<uint8_t>(size_t(W / 2) * (H / 2), 140);
  TAVPicture Picture() {
    TAVPicture p;
    p.Data[0] = Y.data(), p.Data[1] = U.data(), p.Data[2] = V.data();
    p.LineSize[0] = W, p.LineSize[1] = W / 2, p.LineSize[2] = W / 2;
    p.Width = W, p.Height = H;
    return p;
  }
};

void BM_PictureToPlanes(benchmark::State& state) {
  TPicture pic;
  TImagePlanes planes;
  planes.InitYUV422(W, H);
  TRef<TFFVideoFormatConvertor> convertor;
  const TAVPicture p = pic.Picture();
  for (auto _ : state) {
    AVPictureToImagePlanes(planes, p, AV_PIX_FMT_YUV420P, convertor);
    benchmark::DoNotOptimize(planes.Planes[0]->ScanLines[0][0]);
  }
}
BENCHMARK(BM_PictureToPlanes);

void BM_PictureMemcpy(benchmark::State& state) {
  TPicture pic;
  std::vector<uint8_t> y(pic.Y.size()), u(pic.U.size()), v(pic.V.size());
  for (auto _ : state) {
    std::memcpy(y.data(), pic.Y.data(), y.size());
    std::memcpy(u.data(), pic.U.data(), u.size());
    std::memcpy(v.data(), pic.V.data(), v.size());
    benchmark::DoNotOptimize(y[0]);
  }
}
BENCHMARK(BM_PictureMemcpy);

}  // namespace
}  // namespace orv
