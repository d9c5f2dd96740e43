// Speed of the engine's preparation line: posting and draining a million messages through a worker
// queue against a mutex-guarded deque of the same messages, and finding the visible slides of every
// frame (16 ms steps) through a 1,000-slide show by walking from the last answer against searching
// from the blank slide each frame; laying out a music object of 500 items against parsing that
// object's text. Then the frame step of a paused show on an offscreen device: the step that paints
// (and waits for the GPU) against the same step without painting, with the heap allocations of each
// steady-state step counted by the replaced global allocator.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <span>
#include <string>

#include <benchmark/benchmark.h>

#include "app/qxApplication.h"
#include "engine/MusicConverterUnit.h"
#include "engine/qxThreadEventList.h"
#include "engine/qxZylEngine2.h"
#include "engine/qxZylSlideUtils3.h"
#include "foundation/qxStream.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "render3d/Dev3DApp2.h"
#include "storage/qxIni.h"

// Every heap allocation of the process is counted.
namespace {
std::atomic<int64_t> Allocations{0};
}  // namespace

// Kept out of line: inlined, the compiler would pair the free with the callers' new expressions.
[[gnu::noinline]] void* operator new(std::size_t size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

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

// ---------------------------------------------------------------------------------------------
// The frame step

constexpr int32_t FrameW = 640, FrameH = 360;

TRef<TIniFile> IniOf(const std::string& text) {
  TRef<TIniFile> ini = New<TIniFile>();
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  stream->SetPosition(0);
  ini->LoadFromStream(stream.Get());
  return ini;
}

// A paused engine on an offscreen device with three coloured slides, the first on screen.
struct TPausedShow {
  TPausedShow() {
    if (!App && CreateQxApplication) CreateQxApplication();
    if (!App || !D3D()) return;
    Device = D3D()->AllocOffscreenDevice(FrameW, FrameH);
    if (!Device) return;
    Screen = New<T3DScreen>();
    Screen->AssignDevice(Device.Get());
    Engine = New<TZylEngine>(App, Screen.Get(), true);
    Engine->GetDrawController()->SetDrawRect(TRect{0, 0, FrameW, FrameH});
    std::string text = "[Main]\nopt_scr_full=0\n[Times]\nopt_slidescount=3\n";
    for (int i = 1; i <= 3; ++i)
      text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(5000 * i) + "\n";
    const char* colours[] = {"255", "16711680", "65280"};
    for (int i = 1; i <= 3; ++i)
      text += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=" + colours[i - 1] +
              "\nobject Container:Root\nend\n";
    TRef<TIniFile> ini = IniOf(text);
    TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
    Engine->Open(accessor.Get(), ini, TShowSourceKind::Plays, 2500);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(Engine->ReadyDraw() && Engine->GetSlides()->Count() > 0) &&
           std::chrono::steady_clock::now() < deadline) {
      App->ProcessMessages();
      Engine->DirectUpdate(false);
    }
    Ready = Engine->ReadyDraw();
    if (T3DDrawer* d = Engine->GetDrawController()->GetDrawer()) d->RenderMode = rm_Bitmap;
  }
  ~TPausedShow() {
    Engine.Reset();
    if (App)
      for (int i = 0; i < 100 && !App->QueueEmpty(); ++i) App->ProcessMessages();
    Screen.Reset();
    Device.Reset();
  }
  TRef<TRendererDevice> Device;
  TRef<T3DScreen> Screen;
  TRef<TZylEngine> Engine;
  TRef<TSysBitmap> Pixel = AllocSysBitmap(1, 1, PF_BGRA8);
  bool Ready = false;
};

// The frame step that paints the frame, its GPU work waited for by a one-pixel read-back.
void BM_FrameStepPaint(benchmark::State& state) {
  TPausedShow show;
  if (!show.Ready) {
    state.SkipWithError("no OpenGL device or no slides");
    return;
  }
  T3DDrawer* drawer = show.Engine->GetDrawController()->GetDrawer();
  for (int i = 0; i < 10; ++i) show.Engine->PerformDraw();
  int64_t allocations = 0, frames = 0;
  for (auto _ : state) {
    // The read-back's own allocations are the benchmark's, not the frame step's.
    const int64_t before = Allocations.load();
    show.Engine->PerformDraw();
    allocations += Allocations.load() - before;
    drawer->GetBuffer(show.Pixel.Get());
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocations) / double(frames ? frames : 1);
}
// One run of fixed length: the show opens once per run, and its threads end with it.
BENCHMARK(BM_FrameStepPaint)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The same frame step of the same paused show without painting.
void BM_FrameStepNoPaint(benchmark::State& state) {
  TPausedShow show;
  if (!show.Ready) {
    state.SkipWithError("no OpenGL device or no slides");
    return;
  }
  for (int i = 0; i < 10; ++i) show.Engine->InvisiblePlay();
  const int64_t before = Allocations.load();
  int64_t frames = 0;
  for (auto _ : state) {
    show.Engine->InvisiblePlay();
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(Allocations.load() - before) / double(frames ? frames : 1);
}
BENCHMARK(BM_FrameStepNoPaint)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace
}  // namespace orv
