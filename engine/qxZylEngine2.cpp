#include "engine/qxZylEngine2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "app/wpScreen.h"
#include "drawing/DrawManager3D3.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxGuards.h"
#include "foundation/qxMonitors.h"
#include "foundation/qxUnits.h"
#include "foundation/vuViziriv2.h"
#include "foundation/zuVed.h"
#include "imaging/wpLoadCallBack.h"
#include "media/qxVideoFrameUtils.h"
#include "objects/qxZylSlide.h"

namespace orv {

bool IsCommandCover = false;
const double EngineMaxSingle = static_cast<double>(3.4E38f);

namespace {

constexpr int32_t LoaderWindow = 3;
constexpr int32_t NoRunAppIndex = 2147483646;
// How long the end waits for the loaders told to stop, after the kill thread's own wait: one that
// prepares an ordinary slide has ended long before.
constexpr uint32_t LoaderEndWaitMs = 5000;
constexpr uint32_t LoaderEndWaitStepMs = 10;

// True once the loader's activity has ended, looked at every few milliseconds until Deadline (a
// wait with a time-out sleeps it out whole).
bool WaitLoaderEnded(TZylSlideLoader* loader, uint32_t start, uint32_t deadline) {
  for (;;) {
    const uint32_t spent = TimeGetTime() - start;
    const uint32_t left = spent < deadline ? deadline - spent : 0;
    if (loader->WaitCloseActivityEx(std::min(left, LoaderEndWaitStepMs))) return true;
    if (left <= LoaderEndWaitStepMs) return false;
  }
}

int32_t RoundMs(double v) {
  return static_cast<int32_t>(RoundEven(static_cast<long double>(v)));
}

// T2 is the local time of the slide at the show time, T1 the same clamped to the slide's span; the
// clamp in single precision.
void LocalTimes(const TDrawContainer* c, double time, double& t1, double& t2) {
  t2 = time - c->Times.StartTime;
  const float span = static_cast<float>(c->Times.FullEndTime() - c->Times.StartTime);
  t1 = std::clamp(static_cast<float>(t2), 0.0f, std::max(span, 0.0f));
}

TZylObject* SlideHitTest(TZylSlide* slide, float x, float y, TFloatPoint& p, const TDialogHitFilter& filter) {
  return slide ? slide->HitTestEx(x, y, p, filter) : nullptr;
}

// The mouse hooks are filled here, not by the overlay: the overlay stays below the slide objects'
// mouse handling, which the engine reaches anyway.
void StartEngine() {
  DialogMouseProc = &TZylSlide::MouseProc;
  DialogHitTestProc = &SlideHitTest;
}

void EndEngine() {
  if (DialogMouseProc == &TZylSlide::MouseProc) DialogMouseProc = nullptr;
  if (DialogHitTestProc == &SlideHitTest) DialogHitTestProc = nullptr;
}

// After the slide-made transitions' unit, before the player's units.
const TUnitRegistration EngineUnit(uo_qxZylEngine2, "qxZylEngine2", &StartEngine, &EndEngine);

}  // namespace

void TOpenParams::Dispose() {
  Accessor.Reset();
  Ini.Reset();
  TRefObject::Dispose();
}

// ---------------------------------------------------------------------------------------------
// Creation and teardown

TZylEngine::TZylEngine(TPostEventList* postList, T3DScreen* screen, bool paused)
    : TCustomZylEngine(postList),
      Interpolator(New<TFrameInterpolator>()),
      DrawController(New<TZylDrawController>(screen)),
      RootItem(New<TRootItem>(true)),
      Slides(New<TSlidesCache>(nullptr)),
      DrawLock(New<TSafeCriticalSection>()) {
  Volume = 1.0f;
  if (screen) FrameFactory = New<TVideoFrameFactory3D>(screen, false);
  Paused = paused;
  KillThread = New<TKillThread>(1000);
  RepStop.RunAppIndex = NoRunAppIndex;
  RepStop.RunAppTime = EngineMaxSingle;
}

void TZylEngine::Dispose() {
  Stop();
  ClearSlides();
  if (KillThread) {
    KillThread->Abort();
    KillThread->WaitCloseActivity();
    KillThread.Reset();
  }
  EndRetiredLoaders();
  PendingOpen.Reset();
  Source.Reset();
  TCustomZylEngine::Dispose();
  FrameFactory.Reset();
  RootItem.Reset();
  DrawController.Reset();
  Interpolator.Reset();
  DrawLock.Reset();
  Slides.Reset();
}

void TZylEngine::Stop() {
  TCustomZylEngine::Stop();
  StopLoaderWait(true);
}

void TZylEngine::Initializer() {
  // The thread path raises the system timer resolution; Linux timers are fine-grained already.
}

void TZylEngine::Finalizer() {
  TCustomZylEngine::Finalizer();
}

void TZylEngine::MainLoop() {
  Sleep(1);
}

void TZylEngine::DoPerformEvent(TThreadEventList* sender, uint32_t id, TRefObject* data, bool& handled) {
  switch (id) {
    case zev_SnapshotRequest: {
      handled = true;
      if (TRef<TImage> image = GetSnapshot(Slides.Get())) DoCallback(zev_Snapshot, {}, image.Detach(), true);
      return;
    }
    case zev_CloseDialog:
      handled = true;
      if (Overlay) Overlay->DeleteDialog(-1);
      return;
    case zev_Help:
      handled = true;
      SendZylAction(TZylActionInfo{tpa_Help, 0, {}});
      return;
    default:
      TCustomZylEngine::DoPerformEvent(sender, id, data, handled);
  }
}

void TZylEngine::PostRequest(uint32_t id) {
  Queue->Post(id, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Opening

void TZylEngine::Open(TFileAccessor* accessor, TRef<TIniFile> ini, TShowSourceKind kind, double position) {
  ORV_ASSERT(ini != nullptr, "");
  if (!ini) return;
  // The source keeps its own reference on the tree; this call's goes when it returns.
  TRef<TZylSource> source = New<TZylSource>(accessor, ini.Get(), false);
  // A show locator's source plays nothing; the engine's always does (Plays from every caller).
  (void)kind;
  position = std::clamp(position, 0.0, std::max(source->ShowLength, 0.0));
  OpenInt(source.Get(), false, position);
}

void TZylEngine::OpenAsync(TFileAccessor* accessor, TIniFile* ini, int32_t position) {
  TRef<TOpenParams> request = New<TOpenParams>();
  request->OpenID = NextOpenID();
  request->Accessor = TRef<TFileAccessor>(accessor);
  request->Ini = TRef<TIniFile>(ini);
  request->Position = position;
  SetOpenParams(std::move(request));
}

void TZylEngine::SetPosition(int32_t position) {
  if (position < 0) return;
  TRef<TOpenParams> request = New<TOpenParams>();
  request->OpenID = NextOpenID();
  request->Position = position;
  SetOpenParams(std::move(request));
}

void TZylEngine::SetPaused(bool value) {
  if (PendingOpen)
    PendingOpen->Paused = value;
  else
    Paused = value;
}

void TZylEngine::StopLoaderWait(bool wasPaused) {
  if (!Loader) return;
  ClearSlides();
  // The overlay's dialog slides live on the loader's slide host: they go before the kill thread may
  // free it.
  Overlay.Reset();
  Loader->Abort();
  if (wasPaused && MusicPlayer) {
    MusicPlayer->SetEnabled(false);
    // Told to stop here; its thread's own reference keeps it until the body has ended.
    MusicPlayer->Abort();
    KillThread->Add(std::move(MusicPlayer));
  }
  ReleaseEndedLoaders();
  FRetiredLoaders.push_back(Loader);
  KillThread->AddWait(std::move(Loader));
}

void TZylEngine::ReleaseEndedLoaders() {
  // A loader whose thread has ended calls nothing any more: it is the kill thread's alone, which
  // frees it with its slides as before.
  std::erase_if(FRetiredLoaders, [this](TRef<TZylSlideLoader>& retired) {
    const TActivityState state = retired->GetState();
    if (state == as_Working || state == as_Starting) return false;
    KillThread->Add(std::move(retired));
    return true;
  });
}

void TZylEngine::EndRetiredLoaders() {
  // The kill thread waits for a stopping loader only so long; one still preparing a slide calls back
  // into this engine (its preload and frame factory) once that slide is made. Such a loader was told
  // to stop and ends after the slide at hand, and none of its steps waits for this thread.
  const uint32_t start = TimeGetTime();
  bool clipsAborted = false;
  for (TRef<TZylSlideLoader>& retired : FRetiredLoaders) {
    if (WaitLoaderEnded(retired.Get(), start, LoaderEndWaitMs)) {
      // Its slides hold clips of the frame factory: they go now, while it exists, not with the
      // loader's last reference on whichever thread that falls.
      retired->ReleaseWork();
      continue;
    }
    // Still inside a slide (a decoder may take minutes over one frame): the end goes on without it.
    // It calls into this engine no more once a call under way has returned, and a preload under way
    // waits only for clips of the frame factory, aborted here. The factory and everything else the
    // loader holds stay with it, never freed.
    retired->Abandon();
    if (!clipsAborted && FrameFactory) FrameFactory->AbortAll();
    clipsAborted = true;
    retired->WaitEngineCalls();
  }
  FRetiredLoaders.clear();
}

void TZylEngine::MakeMusicPlayer() {
  // The player keeps a reference of its own on the source.
  MusicPlayer = New<TZylMusicPlayer>(Source.Get(), false);
  // Without its thread the show would play in silence, its clock waiting on music that never comes.
  if (!MusicPlayer->Start()) throw EThreadError("no thread can be started for the show's music");
  MusicPlayer->SetEnabled(false);
}

void TZylEngine::OpenInt(TZylSource* source, bool reopen, double position) {
  EndSent = false;
  const bool wasPaused = Paused;
  if (Paused) SetActive(false);
  StopLoaderWait(wasPaused);
  Source = TRef<TZylSource>(source);
  if (!Source) return;

  if (!reopen) {
    const TRect draw = DrawController->GetDrawRect();
    int32_t width = draw.Right - draw.Left, height = draw.Bottom - draw.Top, mode;
    TIniFile* ini = Source->Ini.Get();
    if (ReadInteger(ini, u"Main", u"opt_scr_full", 1) == 1) {
      mode = 0;
      const TSize screen = Screen()->GetScreenSize();
      width = screen.cx;
      height = screen.cy;
    } else {
      width = ReadInteger(ini, u"Main", u"opt_scr_width", width);
      height = ReadInteger(ini, u"Main", u"opt_scr_height", height);
      const bool framed = ReadInteger(ini, u"Main", u"opt_scr_full", 1) == 0 &&
                          !(ini ? ini->ReadBool(u"Main", u"opt_withoutborder", true) : true);
      mode = framed ? 1 : 2;
    }
    DoCallback(zev_WindowMode, {width, height, mode}, nullptr, false);
    DrawController->Init();
  }

  // The loader owns the source from here; the engine's reference is only a look at it.
  Loader = New<TZylSlideLoader>(Source.Get(), false, DrawController.Get(), LoaderWindow, position,
                                FEffResCallback, TGetFactoryCallBack::Of<&TZylEngine::FactoryForSlides>(this),
                                TPreloadEvent::Of<&TZylEngine::OnPreload>(this),
                                TReceiveSlidesEvent::Of<&TZylEngine::OnReceiveSlides>(this));
  // Without their threads no slide is prepared and nothing that leaves is freed: the window would
  // stay black for ever.
  if (Loader->GetState() == as_NotStarted || KillThread->GetState() == as_NotStarted)
    throw EThreadError("no thread can be started for the show's slides");
  if (wasPaused) MakeMusicPlayer();
  Loader->Overdrive = IsCommandCover;

  TZylSlideHost* host = Loader->GetProducer() ? Loader->GetProducer()->GetHost() : nullptr;
  Overlay = LoadThirdSlide(Source->Accessor.Get(), Source->Ini.Get(), DrawController->GetDrawSize(),
                           TOnIsPlaying::Of<&TZylEngine::OnIsPlaying>(this), false,
                           RoundMs(Source->ShowLength), MusicPlayer ? MusicPlayer->GetVolume() : 0,
                           TOnValueChange::Of<&TZylEngine::OnNavBarPosChange>(this),
                           TOnValueChange::Of<&TZylEngine::OnSetVolume>(this),
                           TNotifyEvent::Of<&TZylEngine::OnNavBarPauseChange>(this), false, RootItem.Get(),
                           host ? host->ColorProfile.Get() : nullptr);

  if (wasPaused) ResetPosition(position);
}

void TZylEngine::ResetPosition(double position) {
  TimeBase = position;
  if (Loader && Loader->GetTiming()) {
    Loader->GetTiming()->Time = position;
    Loader->Wake();
  }
  LastReportedPos = NoReportedPos;
  RepStop.RunAppTime = -1.0;
  GetNextRunApp(position - 0.5, RepStop);
  GetNextBarrier(position, RepStop);
  StoppedAtBarrier = false;
}

void TZylEngine::SetOpenParams(TRef<TOpenParams> request) {
  if (!request) return;
  const bool pauseNow = PendingOpen ? PendingOpen->Paused : Paused;
  if (request->Ini || !PendingOpen) {
    PendingOpen = std::move(request);
  } else {
    PendingOpen->OpenID = request->OpenID;
    PendingOpen->Position = request->Position;
  }
  PendingOpen->Paused = pauseNow;
  ProcessAsyncOpen();
  DoRefresh(this);
}

void TZylEngine::ProcessAsyncOpen() {
  TRef<TOpenParams> request = std::move(PendingOpen);
  if (!request) return;
  if (request->Ini) {
    TRef<TFileAccessor> accessor = std::move(request->Accessor);
    TRef<TIniFile> ini = std::move(request->Ini);
    Open(accessor.Get(), std::move(ini), TShowSourceKind::Plays, request->Position);
  } else if (Source) {
    SetActive(false);
    ResetPosition(request->Position);
  }
  OpenID = request->OpenID;
  Paused = request->Paused;
}

// ---------------------------------------------------------------------------------------------
// States

void TZylEngine::SetActive(bool value) {
  if (Active == value) return;
  if (!value) {
    Interpolator->SetPaused(true);
    Active = false;
    if (MusicPlayer) MusicPlayer->SetEnabled(false);
    TimeBase = GetLoaderTime();
    SetPreloadMode(pm_Realtime);
    if (MusicPlayer && MusicPlayer->Source.Get() != Source.Get() && Source) {
      // A player of an older show: it goes here, on the main thread, once its thread has ended.
      MusicPlayer->Stop();
      MusicPlayer.Reset();
      MakeMusicPlayer();
    }
    return;
  }
  T3DDrawer* drawer = DrawController->GetDrawer();
  for (int32_t i = 0; i < Slides->Count(); ++i) {
    TDrawContainer* c = Slides->Item(i);
    if (!drawer || !c || !c->Slide) continue;
    double t1, t2;
    LocalTimes(c, TimeBase, t1, t2);
    c->Slide->Preload(drawer);
    c->Slide->PreloadEx(drawer, t1, t2);
  }
  if (MusicPlayer) {
    if (MusicPlayer->LastBarrier.load() != RepStop.Time) MusicPlayer->SetBarier(RepStop.Time);
    MusicPlayer->SetEnabled(true);
  }
  Active = true;
  TimeBase = GetActualTime();
  SetPreloadMode(pm_High);
  Interpolator->SetPaused(false);
}

double TZylEngine::GetLoaderTime() const {
  return Loader && Loader->GetTiming() ? Loader->GetTiming()->GetTime() : 0;
}

bool TZylEngine::ReadyPreload() {
  if (!Loader || !Loader->GetTiming()) return false;
  const double time = GetLoaderTime();
  for (int32_t i = 0; i < Slides->Count(); ++i) {
    TDrawContainer* c = Slides->Item(i);
    if (c && c->Slide && !c->Slide->IsPreloaded(time - c->Times.StartTime)) return false;
  }
  return true;
}

bool TZylEngine::ReadyPlay() {
  if (Active) return true;
  if (!Loader || Slides->Count() < Loader->GetCacheSize()) return false;
  const double time = GetLoaderTime();
  const TDrawContainer* first = Slides->Item(0);
  const TDrawContainer* last = Slides->Item(Slides->Count() - 1);
  if (time < first->Times.EffectEndTime() || time > last->Times.FullEndTime()) return false;
  return ReadyPreload();
}

bool TZylEngine::ReadyDraw() {
  return Loader && (Active || Slides->IsReadyForDraw(GetLoaderTime()));
}

bool TZylEngine::IsMusicReady() {
  if (!MusicPlayer) return false;
  if (!Active) {
    const double time = GetLoaderTime();
    if (MusicPlayer->GetCurTime() != time || MusicPlayer->LastBarrier.load() != RepStop.Time)
      MusicPlayer->SetTimeEx(time, RepStop.Time);
  }
  return MusicPlayer->Ready.load();
}

// ---------------------------------------------------------------------------------------------
// Frame steps

void TZylEngine::PerformDraw() {
  TLockGuardOf<TSafeCriticalSection> guard(DrawLock.Get());
  try {
    DoDraw(false);
  } catch (...) {
    // The next frame tries again.
    LogCaughtException("TZylEngine.PerformDraw");
  }
}

void TZylEngine::DirectUpdate(bool deviceRefresh) {
  if (FPrepared) {
    // The paint StepFrame asked for: the window is being painted, so the frame is drawn whatever the
    // slides report.
    FPrepared->Reached = true;
    if (FPrepared->Gathered) DrawItems(true);
    return;
  }
  if (deviceRefresh) DrawController->DeviceRefresh(this);
  PerformDraw();
}

void TZylEngine::InvisiblePlay() {
  TLockGuardOf<TSafeCriticalSection> guard(DrawLock.Get());
  try {
    DoDraw(true);
  } catch (...) {
    // As a drawn frame: the next step tries again.
    LogCaughtException("TZylEngine.InvisiblePlay");
  }
}

void TZylEngine::ClearSlides() {
  if (Slides) Slides->FreeItems();
}

bool TZylEngine::NeedCheck() {
  // Only an overlay that changes as time goes by needs the paused show's pulses: asked of every
  // overlay, a panel that never hides (or none at all, whose opacity stays at 100) kept them coming
  // for as long as the show stood.
  return Overlay && Overlay->ChangesWithTime();
}

bool TZylEngine::NeedDraw() {
  if (!Overlay) return false;
  Overlay->Timer(GetActualTime());
  return Overlay->GetModified();
}

bool TZylEngine::IsQuiet() {
  TLockGuardOf<TSafeCriticalSection> guard(DrawLock.Get());
  // The clock runs, or would run but for what a thread of its own brings (slides, sound): their
  // arrival is no event of the main thread.
  if (Active || !Overlay || !Overlay->GetPaused() || !ReadyPlay() || !IsMusicReady()) return false;
  // A paint asked for or owed, a request or an open waiting, a dialog or panel that fades, a hover
  // that changed a look: the next turn draws.
  if (!FirstDrawSent || FPaintOwed || PendingOpen || Queue->HasQueued() || DrawController->PaintPending())
    return false;
  return !Overlay->ChangesWithTime() && !RootItem->GetModified();
}

bool TZylEngine::IsDialogMode() {
  return Overlay && Overlay->GetLastDialog();
}

void TZylEngine::DoRefresh(TRefObject*) {
  if (Paused && OnRefresh) OnRefresh(this);
}

bool TZylEngine::StepClock(TDrawControllerState& state) {
  if (MusicPlayer && MusicPlayer->GetVolume() != Volume) MusicPlayer->SetVolume(Volume);
  if (Queue->GetClosed()) return false;
  Queue->ProcessEvents();
  if (PendingOpen) ProcessAsyncOpen();
  if (!FRetiredLoaders.empty()) ReleaseEndedLoaders();

  state = DrawController->GetState();
  bool run =
      !Paused && !StoppedAtBarrier && !(Overlay && Overlay->GetPaused()) && ReadyPlay() && IsMusicReady();
  if (!Source || (Source->PauseWhenInactive && !state.Contains(dcs_Active))) run = false;
  // A show held at its end does not start its clock again: started, it would stop at once in the
  // next step, turn after turn.
  if (CheckShowEnd()) run = false;
  if (!run) {
    if (Active) state.Include(dcs_NeedPaint);
    SetActive(false);
  }
  if (state.Contains(dcs_Reinited) && state.Contains(dcs_Inited)) {
    FirstDrawSent = false;
    run = false;
    SetActive(false);
  }
  if (run && !Active) SetActive(true);

  if (!GetAborted()) TimeStep();
  return true;
}

void TZylEngine::DoDraw(bool invisible) {
  TDrawControllerState state;
  if (!StepClock(state)) return;
  if (invisible) {
    if (Slides->Count() > 0 && ReadyDraw()) LastReadyTime = GetLoaderTime();
  } else {
    FPresentedGathered = GatherSlides();
    if (FPresentedGathered) DrawItems(state.Contains(dcs_NeedPaint) || state.Contains(dcs_Reinited));
    FPaintOwed = false;
  }
  ReportPosition();
}

bool TZylEngine::StepFrame(const TNotifyEvent& paintWindow) {
  TLockGuardOf<TSafeCriticalSection> guard(DrawLock.Get());
  TPreparedFrame frame;
  try {
    // What must reach the screen whatever the slides report, read before the step that clears it: a
    // paint asked for or a lost device, a request or a new position to take, a change whose paint did
    // not get through.
    const bool owed = FPaintOwed || DrawController->PaintPending() || Queue->HasQueued() || PendingOpen;
    TDrawControllerState state;
    if (!StepClock(state)) return false;
    frame.Gathered = GatherSlides();
    // A running clock alone changes nothing: the root item answers for what the time moved in the
    // slides, the transition and the overlay since the picture on the screen was drawn. Slides that
    // come or go as a whole change it too.
    const bool paint = owed || !FirstDrawSent || state.Contains(dcs_Reinited) ||
                       frame.Gathered != FPresentedGathered || (frame.Gathered && RootItem->GetModified());
    if (paint && paintWindow) {
      FPrepared = &frame;
      const auto done = MakeScopeGuard([this] { FPrepared = nullptr; });
      paintWindow(this);
    }
    if (frame.Reached) FPresentedGathered = frame.Gathered;
    FPaintOwed = paint && !frame.Reached;
    ReportPosition();
  } catch (...) {
    // As a frame that was not drawn: the loop waits out its turn and the next step tries again.
    LogCaughtException("TZylEngine.StepFrame");
  }
  return frame.Reached;
}

bool TZylEngine::GatherSlides() {
  if (Slides->Count() == 0) return false;
  const double position = GetLoaderTime();
  const bool ready = ReadyDraw();
  RootItem->ScreenState = FrameState();
  // Slides that are late keep the picture at the last time they were ready while the position goes
  // on; the offset is read only while the slides' times are set.
  RootItem->TimeOffset = ready ? 0 : LastReadyTime - position;
  const auto reset = MakeScopeGuard([this] { RootItem->TimeOffset = 0; });
  if (ready) LastReadyTime = position;
  return PutSlides(Slides.Get(), !Paused);
}

bool TZylEngine::PutSlides(TSlidesCache* slides, bool playing) {
  TDrawContainer* items[TSlidesCache::MaxItems];
  const int32_t count = std::min(slides->Count(), TSlidesCache::MaxItems);
  for (int32_t i = 0; i < count; ++i) items[i] = slides->Item(i);
  return RootItem->SetParams(items, count, Overlay.Get(), playing);
}

TScreenState TZylEngine::FrameState() {
  TScreenState s{};
  s.PixelRect = DrawController->GetDrawRect();
  const TSize size{s.PixelRect.Right - s.PixelRect.Left, s.PixelRect.Bottom - s.PixelRect.Top};
  TSlideProducer* producer = Loader ? Loader->GetProducer() : nullptr;
  const TRect show = producer ? producer->GetViewportEx(size) : TRect{0, 0, size.cx, size.cy};
  s.SceneRect = TFloatRect{float(show.Left), float(show.Top), float(show.Right), float(show.Bottom)};
  return s;
}

bool TZylEngine::DrawItems(bool force) {
  try {
    if (RootItem->GetModified() || force) {
      ProcessSlideMouse(Mouse);
      if (Source) {
        RootItem->HiderColor = Source->HiderColor;
        RootItem->Sharpen = Source->UnsharpAmount;
      }
      DrawController->Paint(RootItem.Get(), RootItem->ScreenState);
      if (!FirstDrawSent) {
        FirstDrawSent = true;
        DoCallback(zev_FirstDraw, {}, nullptr, false);
      }
    }
  } catch (...) {
    // The frame is not drawn; the next one tries again.
    LogCaughtException("TZylEngine.DrawItems");
    return false;
  }
  return true;
}

void TZylEngine::PreloadItemEx(TDrawContainer* container, TTiming* timing) {
  if (!timing || !container || !container->Slide) return;
  T3DDrawer* drawer = DrawController->GetDrawer();
  if (!drawer) return;
  double t1, t2;
  LocalTimes(container, timing->GetTime(), t1, t2);
  container->Slide->PreloadEx(drawer, t1, t2);
}

TVideoFrameFactory* TZylEngine::FactoryForSlides() {
  return FrameFactory.Get();
}

void TZylEngine::PreloadEx() {
  if (!Loader) return;
  for (int32_t i = 0; i < Slides->Count(); ++i) PreloadItemEx(Slides->Item(i), Loader->GetTiming());
}

// ---------------------------------------------------------------------------------------------
// Callbacks

void TZylEngine::OnReceiveSlides(TSlidesCache* snapshot) {
  if (!snapshot) return;
  ORV_ASSERT(snapshot->Loader == Loader.Get(), "Incorrect loader");
  // Slides of a loader given up would outlive their show on the screen.
  if (snapshot->Loader != Loader.Get()) return;
  const double time = GetLoaderTime();
  const bool covers = snapshot->IsReadyForDraw(time);
  if (!Paused || covers) {
    ClearSlides();
    Slides->Assign(snapshot, false);
    snapshot->Clear();
    if (Paused && covers) DoRefresh(this);
  }
}

void TZylEngine::OnPreload(TSlideCache* cache, TDrawContainer* container) {
  T3DDrawer* drawer = DrawController->GetDrawer();
  if (!drawer) {
    std::fputs("?", stdout);
    return;
  }
  if (!container || !container->Slide) return;
  container->Slide->Preload(drawer);
  // The clock of the loader that calls, read through its own cache: the engine's Loader is the main
  // thread's, and an open replaces it while an older loader may still be preparing a slide.
  TSlideProducer* producer = cache ? cache->GetProducer() : nullptr;
  PreloadItemEx(container, producer ? producer->CurrentTiming.Get() : nullptr);
}

bool TZylEngine::OnIsPlaying(TRefObject*) {
  return !Paused;
}

void TZylEngine::OnSetVolume(TRefObject*, double value) {
  if (MusicPlayer) MusicPlayer->SetVolume(float(value));
  Volume = float(value);
}

void TZylEngine::OnNavBarPosChange(TRefObject*, double position) {
  if (position == NavBarPos) return;
  NavBarPos = position;
  SetPosition(RoundMs(position));
}

void TZylEngine::OnNavBarPauseChange(TRefObject*) {
  SetPaused(!Paused);
}

// ---------------------------------------------------------------------------------------------
// The clock, barriers and run-application items

double TZylEngine::GetActualTime() {
  if (!Active || !MusicPlayer) return TimeBase;
  return Interpolator->Pulse(MusicPlayer->GetCurTime() - TimeBase);
}

void TZylEngine::GetNextBarrier(double time, TRepStopInfo& info) {
  double limit = EngineMaxSingle;
  int32_t last = 2147483646;
  if (Source && Source->RepMode != rm_Repeat) {
    limit = Source->ShowLength;
    last = Source->SlidesCount - 1;
  } else if (Source && Source->SlidesCount > 0 && !(Source->ShowLength > 0)) {
    // A repeating show without length lays every pass onto the first: the walk would meet the same
    // slides at the same times pass after pass, up to the largest index.
    last = Source->SlidesCount - 1;
  }
  if (EnabledRepStop && Source && Source->SlidesCount > 0) {
    const int32_t n = Source->SlidesCount;
    int32_t i = time == info.Time ? info.Index : Source->GetSlideIndex(time);
    int32_t budget = n;
    while (budget > 0 && i <= last) {
      TSlideTimes times;
      Source->GetSlideTimesWithRep(i, times);
      if (i >= 0 && times.EndTime > time) {
        double loop = 0;
        if (Source->IsSlideRepStop(i % n, loop)) {
          info.Found = true;
          info.Index = i;
          info.Time = times.EndTime;
          // A loop without length would step back for ever: such a slide pauses instead.
          info.Loop = loop > 0 ? loop : 0;
          return;
        }
        --budget;
      }
      if (i == last) break;
      ++i;
    }
  }
  info.Found = false;
  info.Index = last;
  info.Time = limit;
  info.Loop = 0;
}

void TZylEngine::GetNextRunApp(double time, TRepStopInfo& info) {
  if (EnabledRepStop && Source && Source->SlidesCount > 0) {
    const int32_t n = Source->SlidesCount;
    int32_t i = time == info.RunAppTime ? info.RunAppIndex + 1 : Source->GetSlideIndex(time);
    // The blank slide before the first is never an item and uses none of the candidates, so that the
    // last slide's item is found from the show's start too.
    if (i < 0) i = 0;
    for (int32_t k = 0; k < n && i < 2147483646; ++k, ++i) {
      std::u16string action;
      if (!Source->IsItemRunAction(i % n, action)) continue;
      TSlideTimes times;
      Source->GetSlideTimesWithRep(i, times);
      if (time < times.StartTime + 1.0) {
        info.RunAppIndex = i;
        info.RunAppTime = times.StartTime + 1.0;
        info.RunAppAction = std::move(action);
        return;
      }
    }
  }
  info.RunAppIndex = NoRunAppIndex;
  info.RunAppTime = EngineMaxSingle;
  info.RunAppAction.clear();
}

bool TZylEngine::CheckShowEnd() {
  if (!Loader || !Source || Source->RepMode == rm_Repeat) return false;
  // The music clock is held at the show length (the search limit of barriers), so the show time
  // reaches the length but never passes it: reaching it is the end.
  if (GetLoaderTime() < Source->ShowLength) return false;
  Loader->GetTiming()->Time = Source->ShowLength;
  if (!EndSent) {
    EndSent = true;
    const int32_t length = static_cast<int32_t>(Source->ShowLength);
    DoCallback(zev_Position, {int32_t(OpenID), length, length, 1}, nullptr, false);
  }
  return true;
}

void TZylEngine::TimeStep() {
  double t = GetActualTime();
  if (Overlay) Overlay->Timer(t);
  TTiming* timing = Loader ? Loader->GetTiming() : nullptr;
  if (Active && RepStop.Found && t >= RepStop.Time) {
    SetActive(false);
    double position;
    if (RepStop.Loop > 0) {
      // Back by whole loops until the position lies before the barrier again.
      position = t - RepStop.Loop * (std::floor((t - RepStop.Time) / RepStop.Loop) + 1);
      while (position >= RepStop.Time) position -= RepStop.Loop;
    } else {
      StoppedAtBarrier = true;
      position = RepStop.Time;
      GetNextBarrier(RepStop.Time, RepStop);
    }
    if (timing) timing->Time = position;
    if (Loader) Loader->Wake();
    TimeBase = position;
    if (MusicPlayer) {
      // A loop is a seek for the music; at a pause all of it waits with the picture.
      if (StoppedAtBarrier)
        MusicPlayer->PauseAtBarrier(position, RepStop.Time);
      else
        MusicPlayer->SetTimeEx(position, RepStop.Time);
    }
  } else if (timing) {
    timing->Time = t;
  }
  CheckShowEnd();
  if (Active && GetLoaderTime() >= RepStop.RunAppTime) {
    TZylActionInfo info{tpa_RunApp, 0, RepStop.RunAppAction};
    GetNextRunApp(RepStop.RunAppTime, RepStop);
    if (!info.Param.empty()) SendZylAction(info);
  }
}

void TZylEngine::ReportPosition() {
  if (!Loader) return;
  const double time = GetLoaderTime();
  if (LastReportedPos != NoReportedPos && std::fabs(time - LastReportedPos) <= 20) return;
  LastReportedPos = static_cast<int32_t>(time);
  const int32_t length = Source ? static_cast<int32_t>(Source->ShowLength) : 0;
  DoCallback(zev_Position, {int32_t(OpenID), LastReportedPos, length, 0}, nullptr, false);
}

// ---------------------------------------------------------------------------------------------
// Input, actions and snapshots

void TZylEngine::PerformMouse(const TZylActionInfo& mappedAction, const TMouseStore& event) {
  Mouse = event;
  const bool down = event.Action == mDown;
  if (down) NavBarPos = -1.0;
  if (!ProcessSlideMouse(Mouse) && mappedAction.Action != tpa_None) SendZylAction(mappedAction);
  Mouse.Button = 0;
  Mouse.Action = mMove;
  if (down) ProcessSlideMouse(Mouse);
}

bool TZylEngine::ProcessSlideMouse(const TMouseStore& event) {
  TZylActionInfo info;
  MouseOverObject = false;
  MouseOverName.clear();
  bool handled = false;
  if (Overlay) {
    TZylObject* obj = nullptr;
    Overlay->MouseProc(event.Shift, event.Pos.X, event.Pos.Y, event.Button, event.Action, info, obj, handled);
    if (handled && obj && !obj->Action.empty()) {
      MouseOverObject = true;
      MouseOverName = obj->ClassName();
    } else if (Overlay->GetNavPanelStatus() == nps_UnderMouse) {
      MouseOverName = "NavPanel";
    }
  }
  if (!handled && Slides && DialogMouseProc) {
    const double time = GetLoaderTime() == 0 ? 0.1 : GetLoaderTime();
    const TRect draw = DrawController->GetDrawRect();
    const TSize drawSize{draw.Right - draw.Left, draw.Bottom - draw.Top};
    for (int32_t i = Slides->Count() - 1; i >= 0 && !handled; --i) {
      TDrawContainer* c = Slides->Item(i);
      if (!c || !c->Slide) continue;
      if (!(time > c->Times.StartTime && time <= c->Times.FullEndTime())) continue;
      const float sw = c->SlideSize.CX, sh = c->SlideSize.CY;
      const TSize fit =
          T3DDrawer::FitSizeKeepAspect(TSize{int32_t(RoundEven(sw)), int32_t(RoundEven(sh))}, drawSize);
      if (fit.cx <= 0 || fit.cy <= 0) continue;
      const int32_t x =
          int32_t(RoundEven((float(event.Pos.X) - float(drawSize.cx - fit.cx) * 0.5f) / float(fit.cx) * sw));
      const int32_t y =
          int32_t(RoundEven((float(event.Pos.Y) - float(drawSize.cy - fit.cy) * 0.5f) / float(fit.cy) * sh));
      TZylObject* obj =
          DialogMouseProc(c->Slide.Get(), event.Shift, x, y, event.Button, event.Action, info, true);
      handled = info.Action != tpa_None;
      if (obj && !obj->Action.empty()) {
        MouseOverObject = true;
        MouseOverName = obj->ClassName();
      }
    }
  }
  return SendZylAction(info);
}

bool TZylEngine::SendZylAction(const TZylActionInfo& info) {
  if (info.Action == tpa_None) return false;
  if (Overlay && (info.Action == tpa_Prev || info.Action == tpa_Next || info.Action == tpa_GoToSlide ||
                  info.Action == tpa_RunPresentation))
    Overlay->CloseAllModalDialogs();
  TSlideProducer* producer = Loader ? Loader->GetProducer() : nullptr;
  switch (info.Action) {
    case tpa_Help:
      if (Overlay && producer) Overlay->AddDialog(producer->GetZylDialog(u"help"));
      return true;
    case tpa_OpenDialog:
      if (Overlay && producer) Overlay->AddDialog(producer->GetZylDialog(info.Param));
      return true;
    case tpa_CloseDialog:
      if (Overlay && Overlay->GetLastDialog()) {
        Overlay->DeleteDialog(-1);
        return true;
      }
      break;
    default:
      break;
  }
  TRefObject* param = info.Param.empty() ? nullptr : New<TStrValue>(info.Param).Detach();
  DoCallback(zev_Action, {int32_t(info.Action), info.Index}, param, true);
  return true;
}

TRef<TImage> TZylEngine::GetSnapshot(TSlidesCache* slides) {
  const bool hidden = Overlay ? Overlay->HideNavPanel : false;
  if (Overlay) Overlay->HideNavPanel = true;
  auto restore = MakeScopeGuard([&] {
    if (Overlay) Overlay->HideNavPanel = hidden;
  });
  // The frame's own state, with the slide's size centred in the rectangle.
  TScreenState s = FrameState();
  const TSize size{s.PixelRect.Right - s.PixelRect.Left, s.PixelRect.Bottom - s.PixelRect.Top};
  TSlideProducer* producer = Loader ? Loader->GetProducer() : nullptr;
  const float sw = producer ? float(producer->GetSlideWidth()) : 0,
              sh = producer ? float(producer->GetSlideHeight()) : 0;
  s.SceneSize = TFloatSize{sw, sh};
  s.Origin = TFloatPoint{float((size.cx - sw) * 0.5 + s.PixelRect.Left),
                         float((size.cy - sh) * 0.5 + s.PixelRect.Top)};
  RootItem->ScreenState = s;
  T3DDrawer* drawer = DrawController->GetDrawer();
  if (!drawer || !slides) return nullptr;
  TRef<TImage> image;
  try {
    if (!PutSlides(slides, false)) return nullptr;
    if (Source) {
      RootItem->HiderColor = Source->HiderColor;
      RootItem->Sharpen = Source->UnsharpAmount;
    }
    drawer->RenderMode = rm_Bitmap;
    auto back = MakeScopeGuard([&] { drawer->RenderMode = rm_Screen; });
    if (drawer->DrawItem(RootItem.Get(), s)) image = drawer->GetImage();
  } catch (...) {
    // No picture of the slide: the caller gets nil.
    LogCaughtException("TZylEngine.GetSnapshot");
    image.Reset();
  }
  return image;
}

}  // namespace orv
