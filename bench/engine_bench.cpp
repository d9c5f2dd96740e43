// Speed of the engine's preparation line: posting and draining a million messages through a worker
// queue against a mutex-guarded deque of the same messages, and finding the visible slides of every
// frame (16 ms steps) through a 1,000-slide show by walking from the last answer against searching
// from the blank slide each frame; laying out a music object of 500 items against parsing that
// object's text.
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/MusicConverterUnit.h"
#include "engine/qxThreadEventList.h"
#include "engine/qxZylSlideUtils3.h"
#include "foundation/qxStream.h"
#include "storage/qxIni.h"

namespace orv {
namespace {

constexpr int MessageCount = 1000000;
constexpr int SlideCount = 1000;
constexpr double FrameStep = 16;

class TPayload : public TRefObject {
 public:
  explicit TPayload(int v) : Value(v) {}
  int Value;
};

void BM_WorkerQueue(benchmark::State& state) {
  TRef<TThreadEventList> queue = New<TThreadEventList>();
  int64_t sum = 0;
  queue->OnPerform = TThreadPerformEvent::FromProc(
      [](void* data, TThreadEventList*, uint32_t, TRefObject* payload, bool& handled) {
        *static_cast<int64_t*>(data) += static_cast<TPayload*>(payload)->Value;
        handled = true;
      },
      &sum);
  for (auto _ : state) {
    for (int i = 0; i < MessageCount; ++i) queue->Post(1, New<TPayload>(i));
    queue->ProcessEvents();
  }
  benchmark::DoNotOptimize(sum);
}
// Both queues run after a warm-up: the first million objects of a process grow its heap, which
// would be charged to whichever benchmark runs first.
BENCHMARK(BM_WorkerQueue)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

// The same messages through the plainest thread-safe queue.
void BM_MutexDeque(benchmark::State& state) {
  std::mutex lock;
  std::deque<TRef<TPayload>> queue;
  int64_t sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < MessageCount; ++i) {
      TRef<TPayload> p = New<TPayload>(i);
      std::lock_guard<std::mutex> guard(lock);
      queue.push_back(std::move(p));
    }
    for (;;) {
      TRef<TPayload> p;
      {
        std::lock_guard<std::mutex> guard(lock);
        if (queue.empty()) break;
        p = std::move(queue.front());
        queue.pop_front();
      }
      sum += p->Value;
    }
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_MutexDeque)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

struct TShow {
  TShow() {
    std::string text = "[Main]\n[Times]\nopt_slidescount=" + std::to_string(SlideCount) + "\n";
    for (int i = 1; i <= SlideCount; ++i)
      text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(5000 * i) + "\n";
    for (int i = 1; i <= SlideCount; ++i)
      text +=
          "[Slide" + std::to_string(i) + "]\nobject TheEffect:AnEffect\n  ref=dissolve\n  time=1000\nend\n";
    Ini = New<TIniFile>();
    TRef<TMemoryStream> stream = New<TMemoryStream>();
    stream->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    stream->SetPosition(0);
    Ini->LoadFromStream(stream.Get());
    TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
    Source = New<TZylSource>(accessor.Get(), Ini.Get(), false);
  }
  TRef<TIniFile> Ini;
  TRef<TZylSource> Source;
};

void BM_VisibleIntervalWalk(benchmark::State& state) {
  TShow show;
  TRef<TSlideProducer> producer =
      New<TSlideProducer>(show.Source.Get(), false, false, nullptr, nullptr, nullptr);
  int64_t frames = 0;
  for (auto _ : state) {
    int32_t first = 0, last = 0;
    for (double t = 0; t < show.Source->ShowLength; t += FrameStep, ++frames) {
      producer->GetVisibleInterval(t, first, last);
      benchmark::DoNotOptimize(last);
    }
  }
  state.counters["frames"] = double(frames);
}
BENCHMARK(BM_VisibleIntervalWalk)->Unit(benchmark::kMillisecond);

// The same answers found from the blank slide in every frame.
void BM_VisibleIntervalFromStart(benchmark::State& state) {
  TShow show;
  TRef<TSlideProducer> producer =
      New<TSlideProducer>(show.Source.Get(), false, false, nullptr, nullptr, nullptr);
  int64_t frames = 0;
  for (auto _ : state) {
    for (double t = 0; t < show.Source->ShowLength; t += FrameStep, ++frames) {
      int32_t first = -1;
      while (producer->GetTimesWithOffs(first).FullEndTime() < t) ++first;
      int32_t last = first;
      const TSlideTimes next = producer->GetTimesWithOffs(first + 1);
      if (next.StartTime <= t && next.FullEndTime() >= t) last = first + 1;
      benchmark::DoNotOptimize(last);
    }
  }
  state.counters["frames"] = double(frames);
}
BENCHMARK(BM_VisibleIntervalFromStart)->Unit(benchmark::kMillisecond);

// A music object of 500 items in two tracks, crossfades, pauses, fades and volumes among them.
std::string MusicText() {
  std::string text = "[Main]\nobject Music:Music\n";
  for (int track = 0; track < 2; ++track) {
    text += "object T" + std::to_string(track) + ":TMusicTrack\n";
    for (int i = 0; i < 250; ++i) {
      text += "object I" + std::to_string(i) + ":TMusicItem\nFileName=music/track" + std::to_string(i) +
              ".mp3\nStartTime=" + std::to_string(i * 10) + "\nDuration=" + std::to_string(30000 + i) +
              "\nCrossMode=" + std::to_string(i % 2) +
              "\nCross=1500\nPause=500\nFadeIn=300\nFadeOut=400\n"
              "Volume=" +
              std::to_string(50 + i % 50) + "\nGUID={" + std::to_string(i) + "}\nend\n";
    }
    text += "end\n";
  }
  return text + "object O:TMusicOptions\nIsRepeat=1\nend\nend\n";
}

TRef<TIniFile> ParseText(const std::string& text) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  stream->SetPosition(0);
  TRef<TIniFile> ini = New<TIniFile>();
  ini->LoadFromStream(stream.Get());
  return ini;
}

void BM_MusicLayout500(benchmark::State& state) {
  TRef<TIniFile> ini = ParseText(MusicText());
  TIniList* music = FindObject(ini->FindSection(u"Main"), u"Music");
  TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(nullptr, nullptr);
  for (auto _ : state) {
    reader->SetOptions(music, nullptr, true, nullptr);
    benchmark::DoNotOptimize(reader->TrackLength);
  }
}
BENCHMARK(BM_MusicLayout500)->Unit(benchmark::kMillisecond);

// The same object's text parsed into a tree.
void BM_MusicObjectParse500(benchmark::State& state) {
  const std::string text = MusicText();
  for (auto _ : state) {
    TRef<TIniFile> ini = ParseText(text);
    benchmark::DoNotOptimize(ini.Get());
  }
}
BENCHMARK(BM_MusicObjectParse500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
