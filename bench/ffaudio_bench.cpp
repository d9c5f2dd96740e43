// Sound through FFmpeg.
//   BM_FlacSourceAndConverter / BM_FlacOwnLoop (a 60-s 44100 Hz stereo FLAC file of a sweep, made at
//     start by the ffmpeg program in the temporary folder): decoding and converting the whole file
//     to 48000 Hz 16-bit stereo through TFFMpegAudioSource and TFFMpegAudioConverter, against
//     FFmpeg's own send-packet / receive-frame loop with swr_convert on the same file (goal: within
//     1.2x; BM_FlacRatio gives the ratio from alternating passes).

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchFFmpeg.h"
#include "foundation/qxUTF8.h"
#include "foundation/veVuvaZedada.h"
#include "media/ff/FFMpegAudioSource.h"
#include "media/ff/FFMpegDll2.h"

namespace orv {
namespace {

constexpr int32_t kSeconds = 60;
constexpr int32_t kOutRate = 48000;
constexpr int64_t kOutBytes = int64_t(kSeconds) * kOutRate * 4;

const std::string& Flac() {
  static const std::string path = bench::MakeWithFFmpeg(
      "orv-bench-60s.flac",
      "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*(200+30*t)*t)|0.5*sin(2*PI*(300+20*t)*t):s=44100:d=" +
          std::to_string(kSeconds) + "\" -c:a flac");
  return path;
}

// One pass through the player's source and converter; the bytes written.
int64_t DecodeWithSource(std::vector<uint8_t>& buffer) {
  TRef<TStream> file(veVuvaZedada::ReadFile(UTF8ToWideString(Flac())).Get());
  if (!file) return 0;
  TRef<TAudioSource> source = OpenFFMpegAudioSource(file.Get(), u"sound.flac", false, 0);
  if (!source) return 0;
  TAudioFormat target = DEFAUDIOFORMAT;
  target.SampleRate = kOutRate;
  TRef<TAudioSource> converted = CreateFFMpegAudioConverter(source.Get(), target);
  if (!converted) return 0;
  int64_t total = 0;
  while (total < kOutBytes) {
    const int32_t n =
        converted->ReadData(buffer.data(), int32_t(std::min<int64_t>(buffer.size(), kOutBytes - total)));
    if (n <= 0) break;
    benchmark::DoNotOptimize(buffer[0]);
    total += n;
  }
  return total;
}

// One pass through FFmpeg's own loop; the bytes converted.
int64_t DecodeWithOwnLoop(std::vector<uint8_t>& buffer) {
  AVFormatContext* fc = nullptr;
  if (ffapi::avformat_open_input(&fc, Flac().c_str(), nullptr, nullptr) < 0) return 0;
  ffapi::avformat_find_stream_info(fc, nullptr);
  AVStream* st = fc->streams[0];
  const AVCodec* codec = ffapi::avcodec_find_decoder(st->codecpar->codec_id);
  AVCodecContext* ctx = ffapi::avcodec_alloc_context3(codec);
  ffapi::avcodec_parameters_to_context(ctx, st->codecpar);
  ffapi::avcodec_open2(ctx, codec, nullptr);
  AVChannelLayout out;
  ffapi::av_channel_layout_default(&out, 2);
  SwrContext* swr = nullptr;
  ffapi::swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, kOutRate, &ctx->ch_layout, ctx->sample_fmt,
                             ctx->sample_rate, 0, nullptr);
  ffapi::swr_init(swr);
  int64_t total = 0;
  const int32_t capacity = int32_t(buffer.size() / 4);
  bench::DecodeAllPackets(fc, ctx, [&](AVFrame* frame) {
    uint8_t* outPlanes[1] = {buffer.data()};
    const int n = ffapi::swr_convert(swr, outPlanes, capacity,
                                     const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (n > 0) total += int64_t(n) * 4;
    benchmark::DoNotOptimize(buffer[0]);
  });
  ffapi::swr_free(&swr);
  return total;
}

bool Ready(benchmark::State& state) {
  if (Flac().empty() || !FFmpegInit({})) {
    state.SkipWithError("no FFmpeg or no FLAC file");
    return false;
  }
  return true;
}

// Converted lengths may differ by the resampler's delay; anything shorter than 59 s is a failure.
constexpr int64_t kEnoughBytes = int64_t(kSeconds - 1) * kOutRate * 4;

void BM_FlacSourceAndConverter(benchmark::State& state) {
  if (!Ready(state)) return;
  std::vector<uint8_t> buffer(16384);
  for (auto _ : state)
    if (DecodeWithSource(buffer) < kEnoughBytes) state.SkipWithError("sound missing");
}
BENCHMARK(BM_FlacSourceAndConverter)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FlacOwnLoop(benchmark::State& state) {
  if (!Ready(state)) return;
  std::vector<uint8_t> buffer(1 << 20);
  for (auto _ : state)
    if (DecodeWithOwnLoop(buffer) < kEnoughBytes) state.SkipWithError("sound missing");
}
BENCHMARK(BM_FlacOwnLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The goal as a ratio of the fastest pass of each side, the passes alternating, so that a busy
// machine slows both sides alike.
void BM_FlacRatio(benchmark::State& state) {
  if (!Ready(state)) return;
  std::vector<uint8_t> small(16384), large(1 << 20);
  double best[2] = {1e30, 1e30};
  auto timed = [&](int side, auto pass) {
    const auto t0 = std::chrono::steady_clock::now();
    if (pass() < kEnoughBytes) state.SkipWithError("sound missing");
    best[side] =
        std::min(best[side], std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  };
  for (auto _ : state)
    for (int32_t r = 0; r < 5; ++r) {
      timed(0, [&] { return DecodeWithSource(small); });
      timed(1, [&] { return DecodeWithOwnLoop(large); });
    }
  state.counters["source_ms"] = best[0] * 1000;
  state.counters["loop_ms"] = best[1] * 1000;
  state.counters["ratio"] = best[0] / best[1];
}
BENCHMARK(BM_FlacRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace orv
