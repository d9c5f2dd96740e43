#include "engine/qxZylSlideLoader2.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "foundation/SysLock.h"
#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"
#include "storage/qxIni.h"

namespace orv {

namespace {

// The pause after a turn that changed the window of slides, and the longest sleep after one that
// found nothing to do (a seek wakes the loader at once; the show's own course needs a new slide at a
// slide's change only, and the window holds the slides ahead by then).
constexpr int32_t LoaderTurnMs = 10;
constexpr uint32_t LoaderIdleMs = 40;
constexpr int32_t MinViewSide = 10;
constexpr int32_t SlidesChangedEvent = 1;

// Abandoned loaders whose thread has not ended.
std::atomic<int32_t> AbandonedRunning{0};

}  // namespace

void TSlidesCache::Dispose() {
  // A long chain goes one by one, not by recursion through every Previous.
  TRef<TSlidesCache> older = std::move(Previous);
  while (older) older = std::move(older->Previous);
  FreeItems();
  TRefObject::Dispose();
}

void TSlidesCache::Append(TDrawContainer* const* items, int32_t n, int32_t length, bool addRef) {
  const int32_t take = std::max(0, std::min(n, length));
  ORV_ASSERT(FCount + take <= MaxItems, "");
  // Entries already held are released, not forgotten: nobody else took their references.
  FreeItems();
  for (int32_t i = 0; i < take && FCount < MaxItems; ++i)
    if (TDrawContainer* c = items[i]) Items[FCount++] = TRef<TDrawContainer>::Hold(c, !addRef);
}

void TSlidesCache::Assign(TSlidesCache* other, bool addRef) {
  Clear();
  if (!other) return;
  TDrawContainer* items[MaxItems] = {other->Item(0), other->Item(1), other->Item(2)};
  Append(items, other->Count(), MaxItems, addRef);
}

void TSlidesCache::Clear() {
  for (TRef<TDrawContainer>& item : Items) (void)item.Detach();
  FCount = 0;
}

void TSlidesCache::FreeItems() {
  for (int32_t i = MaxItems - 1; i >= 0; --i) Items[i].Reset();
  FCount = 0;
}

bool TSlidesCache::IsReadyForDraw(double time) const {
  int32_t covering = 0;
  for (int32_t i = 0; i < FCount; ++i) {
    const TSlideTimes& t = Items[i]->Times;
    if (t.EffectEndTime() <= time && time <= t.EndTime) return true;
    if (t.StartTime <= time && time <= t.FullEndTime()) ++covering;
  }
  return covering >= 2;
}

int32_t GetCount(const TSlidesCache* s) {
  return s ? s->Count() : 0;
}

TDrawContainer* GetItem(const TSlidesCache* s, int32_t index) {
  return s ? s->Item(index) : nullptr;
}

bool IsReadyForDraw(const TSlidesCache* s, double time) {
  return s && s->IsReadyForDraw(time);
}

TZylSlideLoader::TZylSlideLoader(TZylSource* source, bool ownsSource, TZylDrawController* drawController,
                                 int32_t cacheSize, double startTime, TGetEffResCallBack effResCallback,
                                 TGetFactoryCallBack factoryCallback, TPreloadEvent onPreload,
                                 TReceiveSlidesEvent onReceiveSlides)
    : TAppPostMonitor(true),
      OnReceiveSlides(onReceiveSlides),
      Source(TRef<TZylSource>::Hold(source, ownsSource)),
      DrawController(drawController),
      FFactoryCallback(factoryCallback),
      FPreloadCallback(onPreload) {
  ORV_ASSERT(source != nullptr, "");
  ORV_ASSERT(bool(onReceiveSlides), "");
  ORV_ASSERT(drawController != nullptr, "");
  ProjectIni = source ? source->Ini.Get() : nullptr;
  Timing = New<TTiming>(startTime);
  if (source) {
    TRef<TSlideProducer> producer =
        New<TSlideProducer>(source, false, false, nullptr, effResCallback,
                            TGetFactoryCallBack::Of<&TZylSlideLoader::DoGetFactory>(this));
    producer->CurrentTiming = Timing;
    Producer = producer.Get();
    SlideCache = New<TSlideCache>(producer.Get(), false, cacheSize);
    SlideCache->OnPreload = TPreloadEvent::Of<&TZylSlideLoader::DoPreload>(this);
    SlideCache->OnSlideSynch = TSlideSynchEvent::Of<&TZylSlideLoader::DoSlideSynch>(this);
    CacheSize = SlideCache->GetCacheSize();
    UpdateProducerSize();
  }
  // The thread starts in AfterConstruction, once the loader is whole.
}

void TZylSlideLoader::Dispose() {
  if (FAbandoned) {
    // Given up by its engine: what it made belongs to a screen and a frame factory that may be gone,
    // so it is left as it is, deliberately.
    (void)Pending.Detach();
    (void)SlideCache.Detach();
    (void)Source.Detach();
    (void)Timing.Detach();
    (void)FFactory.Detach();
    (void)DrawController.Detach();
    Producer = nullptr;
  }
  ReleaseWorkInt();
  TAppPostMonitor::Dispose();
}

void TZylSlideLoader::Abandon() {
  const TLockGuardOf lock(this);
  if (!FAbandoned && !FBodyEnded) ++AbandonedRunning;
  FAbandoned = true;
}

void TZylSlideLoader::WaitEngineCalls() {
  const TLockGuardOf lock(this);
  while (FEngineCalls > 0) Await();
}

bool TZylSlideLoader::GetAbandoned() {
  const TLockGuardOf lock(this);
  return FAbandoned;
}

int32_t TZylSlideLoader::RunningAbandoned() {
  return AbandonedRunning.load();
}

bool TZylSlideLoader::EnterEngine() {
  const TLockGuardOf lock(this);
  if (FAbandoned) return false;
  ++FEngineCalls;
  return true;
}

void TZylSlideLoader::LeaveEngine() {
  // Entering the monitor wakes Abandon's wait.
  Lock();
  --FEngineCalls;
  Unlock();
}

TVideoFrameFactory* TZylSlideLoader::DoGetFactory() {
  if (!FFactoryCallback || !EnterEngine()) return nullptr;
  const auto leave = MakeScopeGuard([this] { LeaveEngine(); });
  TVideoFrameFactory* factory = FFactoryCallback();
  // Held before the engine can let go of it: a clip opened in it after an abandonment is closed
  // into it whenever that happens.
  if (factory != FFactory.Get()) FFactory = TRef<TVideoFrameFactory>(factory);
  return factory;
}

void TZylSlideLoader::DoPreload(TSlideCache* cache, TDrawContainer* container) {
  if (!FPreloadCallback || !EnterEngine()) return;
  const auto leave = MakeScopeGuard([this] { LeaveEngine(); });
  FPreloadCallback(cache, container);
}

void TZylSlideLoader::ReleaseWork() {
  if (GetState() == as_Working || GetState() == as_Starting) return;
  TRef<TSlidesCache> pending;
  {
    const TLockGuardOf lock(this);
    pending = std::move(Pending);
  }
  pending.Reset();
  ReleaseWorkInt();
}

void TZylSlideLoader::ReleaseWorkInt() {
  Pending.Reset();
  Producer = nullptr;
  SlideCache.Reset();
  // After the slides: they close their clips into it.
  FFactory.Reset();
  Source.Reset();
  Timing.Reset();
  DrawController.Reset();
}

TRect TZylSlideLoader::GetDrawRect() {
  return DrawController ? DrawController->GetDrawRect() : TRect{0, 0, 0, 0};
}

TRect TZylSlideLoader::GetViewport() {
  return Producer ? Producer->GetViewportRect() : TRect{0, 0, 0, 0};
}

bool TZylSlideLoader::UseAcceleration() {
  TIniItem* item =
      Source && Source->MainSection ? Source->MainSection->FindIdent(u"opt_scr_acceleration") : nullptr;
  return ToBool(item, true);
}

void TZylSlideLoader::UpdateProducerSize() {
  if (!SlideCache || !Producer) return;
  const TRect r = GetDrawRect();
  const TSize size{std::max(r.Right - r.Left, MinViewSide), std::max(r.Bottom - r.Top, MinViewSide)};
  const TSize view = Producer->GetViewSize();
  const bool overdrive = Overdrive;
  if (size.cx == view.cx && size.cy == view.cy && Producer->GetOverdrive() == overdrive) return;
  Producer->SetSize(size, 100, 100, overdrive);
}

void TZylSlideLoader::ThreadProc() {
  const auto ended = MakeScopeGuard([this] {
    Lock();
    FBodyEnded = true;
    if (FAbandoned) --AbandonedRunning;
    Unlock();
  });
  while (!GetAborted()) {
    bool changed = false;
    try {
      UpdateProducerSize();
      if (GetAborted()) break;
      if (SlideCache) changed = SlideCache->UpdateOne(Timing->GetTime());
    } catch (...) {
      // The loader never stops on what one turn raised: a stopped loader would leave the show
      // standing on its last slide for ever.
      LogCaughtException("TZylSlideLoader.ThreadProc");
    }
    if (changed || !FWakeEvent) {
      Sleep(LoaderTurnMs);
    } else {
      FWakeEvent->Wait(LoaderIdleMs);
      FWakeEvent->ResetEvent();
    }
  }
}

void TZylSlideLoader::Wake() {
  if (FWakeEvent) FWakeEvent->SetEvent();
}

void TZylSlideLoader::Abort() {
  TAppPostMonitor::Abort();
  Wake();
}

void TZylSlideLoader::DoSlideSynch(TSlideCache*, TDrawContainer* const* items, int32_t count) {
  if (!OnReceiveSlides) return;
  TRef<TSlidesCache> snapshot = New<TSlidesCache>(this);
  snapshot->Append(items, count, TSlidesCache::MaxItems, true);
  bool first;
  {
    const TLockGuardOf lock(this);
    first = !Pending;
    snapshot->Previous = std::move(Pending);
    Pending = std::move(snapshot);
  }
  // One message covers the whole chain. It goes out after the lock: the main thread takes the lock
  // while the post office delivers.
  if (first && Box) Box->PostMessage(SlidesChangedEvent, nullptr);
}

void TZylSlideLoader::PostCallback(int32_t eventId, TRefObject*) {
  if (eventId != SlidesChangedEvent) {
    ORV_ASSERT_FAIL("TZylSlideLoader.PostCallback: Unknown EventID");
    return;
  }
  TRef<TSlidesCache> chain;
  {
    const TLockGuardOf lock(this);
    chain = std::move(Pending);
  }
  if (chain) PerformSlidesChanged(std::move(chain));
}

void TZylSlideLoader::PerformSlidesChanged(TRef<TSlidesCache> snapshot) {
  // Oldest first, without recursion through a long chain.
  std::vector<TRef<TSlidesCache>> order;
  while (snapshot) {
    TRef<TSlidesCache> older = std::move(snapshot->Previous);
    order.push_back(std::move(snapshot));
    snapshot = std::move(older);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    try {
      if (OnReceiveSlides) OnReceiveSlides(it->Get());
    } catch (...) {
      // The snapshot goes in any case; the next one is delivered.
      LogCaughtException("TZylSlideLoader.PerformSlidesChanged");
    }
    it->Reset();
  }
}

}  // namespace orv
