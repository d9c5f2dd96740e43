#pragma once
// The slide loader of an opened show: a worker thread that keeps the window of prepared slides in
// step with the show clock, sized to the draw controller's drawing rectangle, and hands every new
// state of the window to the main thread as a snapshot of reference-counted containers. Snapshots
// made while the main thread is busy are chained, and one posted message delivers the whole chain,
// oldest first.
//
// Threads: ThreadProc, the cache, the producer, OnPreload and DoSlideSynch run on the loader's
// thread; PostCallback, PerformSlidesChanged, OnReceiveSlides and Abandon on the main thread. The
// monitor lock guards Pending and the loader's calls into the engine (EngineCalls, Abandoned). The
// show time is written by the main thread into Timing, an atomic value.

#include <atomic>
#include <cstdint>

#include "app/qxAppPostman.h"
#include "engine/qxZylEngineUtils2.h"
#include "engine/qxZylSlideUtils3.h"
#include "foundation/SysObj.h"
#include "foundation/vuViziriv2.h"
#include "media/qxVideoFrameExtractor.h"
#include "objects/qxZylSlideHost.h"
#include "show/loading/qxZylSource2.h"
#include "show/loading/qxZylTimings2.h"

namespace orv {

class TZylSlideLoader;

// One state of the loader's window: up to three containers, each held by one reference.
class TSlidesCache : public TRefObject {
 public:
  static constexpr int32_t MaxItems = 3;

  explicit TSlidesCache(TZylSlideLoader* loader) : Loader(loader) {}
  void Dispose() override;

  // Stores the first min(N, length) entries in place of the current ones (which are released); with
  // addRef each stored entry gets a reference of the snapshot's own, without it the
  // snapshot takes over a reference the caller gave up. More than three asserts.
  void Append(TDrawContainer* const* items, int32_t n, int32_t length, bool addRef);
  void Assign(TSlidesCache* other, bool addRef);
  // Forgets the items without releasing them: their references went elsewhere.
  void Clear();
  // Releases every item, last first.
  void FreeItems();
  // Ready when a slide is shown without a transition at Time, or two held slides cover it.
  bool IsReadyForDraw(double time) const;
  int32_t Count() const { return FCount; }
  TDrawContainer* Item(int32_t index) const {
    return index >= 0 && index < FCount ? Items[index].Get() : nullptr;
  }

  TZylSlideLoader* Loader;  // the maker, compared only
  TRef<TSlidesCache> Previous;

 private:
  int32_t FCount = 0;
  TRef<TDrawContainer> Items[MaxItems];  // NOLINT(readability-identifier-naming): the design's name
};

// 0 for a nil snapshot.
int32_t GetCount(const TSlidesCache* s);
// Nil for a nil snapshot or an index outside its items.
TDrawContainer* GetItem(const TSlidesCache* s, int32_t index);
// False for a nil snapshot.
bool IsReadyForDraw(const TSlidesCache* s, double time);

using TReceiveSlidesEvent = TMethod<void(TSlidesCache* slides)>;

class TZylSlideLoader : public TAppPostMonitor {
 public:
  // The thread starts once the loader is whole.
  TZylSlideLoader(TZylSource* source, bool ownsSource, TZylDrawController* drawController, int32_t cacheSize,
                  double startTime, TGetEffResCallBack effResCallback, TGetFactoryCallBack factoryCallback,
                  TPreloadEvent onPreload, TReceiveSlidesEvent onReceiveSlides);
  void Dispose() override;
  // Once the activity has ended: lets go of the slides, the pending snapshots, the source, the
  // frame factory and the draw controller on the calling thread. Before that it does nothing.
  void ReleaseWork();
  // For a loader told to stop that its engine no longer waits for (still inside a slide: a decoder
  // may take minutes over one frame). From then on the loader asks the engine for nothing (no frame
  // factory, no preload), and when it ends it frees nothing it made: the screen and the engine its
  // slides were made for may be gone by then. Main thread.
  void Abandon();
  bool GetAbandoned();
  // Returns once no call of the loader into the engine is under way (after Abandon, none starts).
  void WaitEngineCalls();

  void PostCallback(int32_t eventId, TRefObject* data) override;
  void ThreadProc() override;
  // Tells the activity to stop and wakes it.
  void Abort() override;
  // A loader that found nothing to do sleeps a while: this wakes it for a new time (a seek).
  void Wake();

  // Brings the producer to the drawing rectangle's size (at least 10 x 10) and the overdrive flag.
  void UpdateProducerSize();
  TRect GetDrawRect();
  TRect GetViewport();
  // [Main] "opt_scr_acceleration", true by default.
  bool UseAcceleration();
  void DoSlideSynch(TSlideCache* cache, TDrawContainer* const* items, int32_t count);
  // Delivers a chain of snapshots oldest first and frees each.
  void PerformSlidesChanged(TRef<TSlidesCache> snapshot);

  int32_t GetCacheSize() const { return CacheSize; }
  TTiming* GetTiming() const { return Timing.Get(); }
  TSlideProducer* GetProducer() const { return Producer; }
  TSlideCache* GetSlideCache() const { return SlideCache.Get(); }

  // Set by the engine right after creation ("cover" on the command line).
  std::atomic<bool> Overdrive{false};
  TReceiveSlidesEvent OnReceiveSlides;

  // How many abandoned loaders have not ended yet. Any thread.
  static int32_t RunningAbandoned();

 protected:
  void ReleaseWorkInt();
  // The engine's callbacks as the producer and the cache reach them: only while not abandoned.
  TVideoFrameFactory* DoGetFactory();
  void DoPreload(TSlideCache* cache, TDrawContainer* container);
  // Counts a call into the engine; false once abandoned.
  bool EnterEngine();
  void LeaveEngine();

  TRef<TZylSource> Source;                  // NOLINT(readability-identifier-naming): the design's name
  TRef<TZylDrawController> DrawController;  // NOLINT(readability-identifier-naming): the design's name
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TIniFile* ProjectIni = nullptr;  // the source's
  TRef<TSlideCache> SlideCache;    // NOLINT(readability-identifier-naming): the design's name
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TSlideProducer* Producer = nullptr;  // the cache's
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TRef<TSlidesCache> Pending;            // under the monitor lock
  int32_t CacheSize = 0;                 // NOLINT(readability-identifier-naming): the design's name
  TRef<TTiming> Timing;                  // NOLINT(readability-identifier-naming): the design's name
  TGetFactoryCallBack FFactoryCallback;  // the engine's
  TPreloadEvent FPreloadCallback;        // the engine's
  // The frame factory the engine handed out last: clips of the slides are closed into it, so it
  // lives as long as they do.
  TRef<TVideoFrameFactory> FFactory;
  int32_t FEngineCalls = 0;  // under the monitor lock
  bool FAbandoned = false;   // under the monitor lock
  bool FBodyEnded = false;   // under the monitor lock
  TRef<TEventMPSemaphore> FWakeEvent = New<TEventMPSemaphore>();
};

}  // namespace orv
