// Speed of the sound layer: the linear resampler taking a minute of 16-bit stereo from 44100 to
// 48000 Hz against libswresample's default conversion of the same samples, and the composite mixer
// mixing three overlapping minute-long items with ramp envelopes against reading the same three
// sources alone.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include <benchmark/benchmark.h>
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "foundation/qxStream.h"
#include "foundation/qxStreamUtils.h"
#include "media/qxAudioSource.h"
#include "media/qxCompositeAudioSource.h"

namespace orv {
namespace {

// Times two pairs of audio paths over the same cached test tones. The resamplers read the samples
// directly, through TMinuteSource or straight from the vector, while the mixer and its reference
// open WAV images of them held in memory by TItems. All four benchmarks report one input minute,
// 2,646,000 frames, as the items of an iteration, so the rates within a pair can be compared
// directly. Sources borrow their samples or files, so the cache and TItems must outlive them.
constexpr int32_t kFrames = 60 * 44100;

// A minute of two detuned tones, so neither resampler meets silence or a constant.
const std::vector<int16_t>& Minute(double frequency) {
  static std::map<double, std::vector<int16_t>> cache;
  // Adding to a std::map does not move its other entries, so references returned for earlier
  // frequencies stay valid.
  std::vector<int16_t>& s = cache[frequency];
  if (s.empty()) {
    s.resize(size_t(kFrames) * 2);
    for (int32_t i = 0; i < kFrames; ++i) {
      s[2 * size_t(i)] = int16_t(12000 * std::sin(i * frequency * 2 * 3.14159265358979 / 44100));
      // Left samples sit at even places and right ones at odd places. The right tone is 1% higher,
      // 444.4 Hz beside 440.
      s[2 * size_t(i) + 1] = int16_t(12000 * std::sin(i * (frequency * 1.01) * 2 * 3.14159265358979 / 44100));
    }
  }
  return s;
}

TBytes Wav(const std::vector<int16_t>& samples) {
  const uint32_t data = uint32_t(samples.size() * 2);
  TBytes b(44 + size_t(data));
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  std::memcpy(b.data(), "RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 44 + data - 8.
  put(4, 36 + data, 4);
  std::memcpy(b.data() + 8, "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, 2, 2);
  put(24, 44100, 4);
  // Bytes per second: 44100 frames of 4 bytes, two channels of 16 bits.
  put(28, 176400, 4);
  put(32, 4, 2);
  put(34, 16, 2);
  std::memcpy(b.data() + 36, "data", 4);
  put(40, data, 4);
  std::memcpy(b.data() + 44, samples.data(), data);
  return b;
}

// The minute as a source straight over its samples.
class TMinuteSource : public TBlockAudioSource {
 public:
  explicit TMinuteSource(const std::vector<int16_t>& samples)
      : TBlockAudioSource(DEFAUDIOFORMAT, 60000, 0), FSamples(samples) {}
  int32_t NextBlock(uint8_t*& block) override {
    // FPosition counts bytes, so halving it gives the index of a 16-bit sample. It is only read
    // here, not advanced.
    const int64_t at = FPosition / 2;
    const int64_t left = int64_t(FSamples.size()) - at;
    if (left <= 0) return 0;
    // Points into the shared samples without copying, so whoever receives the block must not write
    // to it.
    block = reinterpret_cast<uint8_t*>(const_cast<int16_t*>(FSamples.data() + at));
    // At most one second per block, 88200 samples or 176400 bytes; the last block is whatever is
    // left.
    return int32_t(std::min<int64_t>(left, 44100 * 2) * 2);
  }

 private:
  const std::vector<int16_t>& FSamples;
};

void BM_LinearResampler_44100To48000(benchmark::State& state) {
  const std::vector<int16_t>& input = Minute(440);
  std::vector<uint8_t> out(65536);
  int64_t produced = 0;
  for (auto _ : state) {
    // A new resampler over a new source in each pass, so every pass converts the whole minute from
    // the start.
    TRef<TAudioResampler> resampler = New<TAudioResampler>(New<TMinuteSource>(input), 48000);
    while (true) {
      const int32_t n = resampler->GetData(out.data(), int32_t(out.size()));
      if (n <= 0) break;
      produced += n;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
  // produced is in bytes, 4 to a frame. A minute at 48000 Hz is 2,880,000 frames, the figure to
  // hold this counter against.
  state.counters["out_frames"] = double(produced / 4) / double(state.iterations());
}
BENCHMARK(BM_LinearResampler_44100To48000)->Unit(benchmark::kMillisecond);

void BM_Swresample_44100To48000(benchmark::State& state) {
  const std::vector<int16_t>& input = Minute(440);
  AVChannelLayout stereo;
  av_channel_layout_default(&stereo, 2);
  // Blocks of the same size as the linear resampler reads.
  constexpr int32_t kBlock = 1029;
  // Room for 4096 frames, well above what a block yields: 1029 * 48000 / 44100 = 1120.
  std::vector<int16_t> out(size_t(4096) * 2);
  int64_t produced = 0;
  for (auto _ : state) {
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 48000, &stereo, AV_SAMPLE_FMT_S16, 44100, 0,
                            nullptr) < 0 ||
        swr_init(swr) < 0) {
      state.SkipWithError("swr_init failed");
      // Frees the context whichever of the two calls failed; swr_free accepts a null one.
      swr_free(&swr);
      return;
    }
    for (int32_t at = 0; at < kFrames; at += kBlock) {
      // The minute is not a multiple of the block, so the last block has 441 frames.
      const int32_t n = std::min(kBlock, kFrames - at);
      const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(input.data() + 2 * size_t(at))};
      uint8_t* o[1] = {reinterpret_cast<uint8_t*>(out.data())};
      produced += swr_convert(swr, o, 4096, in, n);
    }
    uint8_t* o[1] = {reinterpret_cast<uint8_t*>(out.data())};
    // Null input drains the frames the filter still holds back; without it the end of the minute
    // would be missing from the count.
    produced += swr_convert(swr, o, 4096, nullptr, 0);
    benchmark::DoNotOptimize(out.data());
    swr_free(&swr);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
  state.counters["out_frames"] = double(produced) / double(state.iterations());
}
BENCHMARK(BM_Swresample_44100To48000)->Unit(benchmark::kMillisecond);

// Three WAV files in memory, opened by name as windows over them: no open copies a file, so both
// measurements read the same bytes the same way.
class TItems {
 public:
  TItems() {
    Add(u"a", Minute(220));
    Add(u"b", Minute(330));
    Add(u"c", Minute(440));
  }
  TRef<TAudioSource> Open(const std::u16string& name, double start) {
    // The name must be one added by the constructor, since indexing the map with another would
    // insert an empty entry.
    TMemoryStream* file = Files[name].Get();
    TRef<TStream> window = New<TPartialStream>(file, 0, file->GetSize(), false);
    return LoadAudio(window.Detach(), name, true, start);
  }
  void Add(const std::u16string& name, const std::vector<int16_t>& samples) {
    TRef<TMemoryStream> file = New<TMemoryStream>();
    file->WriteBuffer(Wav(samples));
    Files[name] = file;
  }
  std::map<std::u16string, TRef<TMemoryStream>> Files;
};

void BM_CompositeMix3Ramps(benchmark::State& state) {
  TItems items;
  std::vector<uint8_t> out(65536);
  for (auto _ : state) {
    TRef<TCompositeAudioSource> mix = New<TCompositeAudioSource>(44100, 60000, 0);
    // The mixer calls back into items to open its sources. Declared outside the loop, items
    // outlives each mix.
    mix->OnGetAudio = TOnGetAusioSource::Of<&TItems::Open>(&items);
    // All three sound through the whole minute, each with its own rise and fall.
    for (const char16_t* name : {u"a", u"b", u"c"}) {
      TSourceItem* item = mix->AddItem(name, 0, 0, 60000);
      item->AddVolumes(TDynFloatPointArray{{0, 0.0f}, {30000, 1.0f}, {60000, 0.2f}}, 100);
    }
    // Stops by byte count, 10,584,000 for the minute, and not at a return of 0, so GetData has to
    // keep delivering until then.
    for (int64_t read = 0; read < int64_t(kFrames) * 4;)
      read += mix->GetData(out.data(), int32_t(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
}
BENCHMARK(BM_CompositeMix3Ramps)->Unit(benchmark::kMillisecond);

void BM_ReadThreeSources(benchmark::State& state) {
  TItems items;
  std::vector<uint8_t> out(65536);
  for (auto _ : state) {
    for (const char16_t* name : {u"a", u"b", u"c"}) {
      TRef<TAudioSource> source = items.Open(name, 0);
      while (source->GetData(out.data(), int32_t(out.size())) > 0) {
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Counts one minute although three are read, to match the mixer, which turns the same three into
  // one.
  state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
}
BENCHMARK(BM_ReadThreeSources)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
