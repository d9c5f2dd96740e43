#pragma once
// The playback engine of one show inside the show viewer. It owns the show source (through the slide
// loader, which frees it), the loader thread and its snapshot of prepared slides, the music player
// whose clock the show clock follows, the overlay above the slides, the root draw item, the draw
// controller of the viewer's 3D screen and the deferred-disposal thread.
//
// The frame step drains the engine's request queue, decides whether the clock runs, reads the show
// time, stops at pausing and looping slides, fires run-application slides, notices the end of a show
// that does not repeat, gathers the current slides with the overlay, draws them and reports the
// position. A turn of the animation loop runs it through StepFrame, which paints the window only
// when the picture changed; a paint the loop did not cause (the window exposed or resized) runs it
// whole from the viewer's 3D paint (DirectUpdate). The engine's own thread is never started: its
// queue is drained by the frame step on the main thread.
//
// Threads: everything runs on the main thread under DrawLock, except OnPreload, which the loader
// calls on its own thread for each new container.

#include <cstdint>
#include <string>
#include <vector>

#include "app/qxEventList.h"
#include "app/qxInputTypes.h"
#include "engine/ZylRootItem.h"
#include "engine/ZylThirdSlide3.h"
#include "engine/qxFrameInterpolation.h"
#include "engine/qxZylEngineTypes.h"
#include "engine/qxZylEngineUtils2.h"
#include "engine/qxZylMusicPlayer2.h"
#include "engine/qxZylSlideLoader2.h"
#include "engine/qxZylThreads.h"
#include "foundation/SysObj.h"
#include "imaging/qxImage.h"
#include "show/loading/ZylActionTypes.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylSource2.h"
#include "storage/qxIni.h"

namespace orv {

class TVideoFrameFactory3D;

// Set at start when the command line holds "cover": slides fill the area and are cropped.
extern bool IsCommandCover;

// One open or position request; a nil Ini makes it a position request.
class TOpenParams : public TRefObject {
 public:
  void Dispose() override;

  bool Paused = false;
  uint32_t OpenID = 0;
  TRef<TFileAccessor> Accessor;
  TRef<TIniFile> Ini;
  int32_t Position = 0;
};

// The next barrier (a slide that pauses or loops at its end) and the next run-application slide.
struct TRepStopInfo {
  bool Found = false;
  int32_t Index = 0;
  double Time = 0;
  double Loop = 0;
  int32_t RunAppIndex = 0;
  double RunAppTime = 0;
  std::u16string RunAppAction;
};

// One mouse event in viewer pixels.
struct TMouseStore {
  TShiftState Shift;
  TPoint Pos{0, 0};
  int32_t Button = 0;
  TMouseAction Action = mMove;
};

// The string parameter of an action event.
class TStrValue : public TRefObject {
 public:
  explicit TStrValue(std::u16string value = {}) : Value(std::move(value)) {}
  std::u16string Value;
};

namespace qxZylEngine2 {
// A holder of one mouse event; the engine keeps its last event in a TMouseStore instead.
class TMouseData : public TRefObject {
 public:
  TMouseStore Data;
};
}  // namespace qxZylEngine2

// The search limit of barriers and run-application items: 3.4E38 as a single, widened.
extern const double EngineMaxSingle;
// LastReportedPos before the first report.
constexpr int32_t NoReportedPos = -2147483647;

// The source a show is opened with: one that plays (the engine's, from every caller) or, for a show
// locator, one that plays nothing.
enum class TShowSourceKind : uint8_t { PlaysNothing, Plays };

class TZylEngine : public TCustomZylEngine {
 public:
  // On the application's posted events; Screen is the viewer's 3D screen (nil gives an engine that
  // never draws).
  TZylEngine(TPostEventList* postList, T3DScreen* screen, bool paused);
  void Dispose() override;
  void Stop() override;

  // Opening and position.
  // Asserts on a nil tree. The engine keeps Ini (a caller that keeps its own passes a copy of its
  // reference).
  void Open(TFileAccessor* accessor, TRef<TIniFile> ini, TShowSourceKind kind, double position);
  void OpenAsync(TFileAccessor* accessor, TIniFile* ini, int32_t position);
  // Negative positions are ignored.
  void SetPosition(int32_t position);
  void SetPaused(bool value);
  bool GetPaused() const { return Paused; }
  void SetActive(bool value);
  bool GetActive() const { return Active; }

  // Readiness.
  bool ReadyPreload();
  bool ReadyPlay();
  bool ReadyDraw();
  bool IsReadyForDraw() { return ReadyDraw(); }
  bool IsMusicReady();

  // Frame steps.
  void PerformDraw();
  // From the viewer's 3D paint: within StepFrame's paint, draws the frame that step prepared;
  // otherwise the whole frame step, which paints in any case (with DeviceRefresh the draw controller
  // hears of a paint the animation did not cause).
  void DirectUpdate(bool deviceRefresh);
  // A turn of the animation loop: the frame step once (requests, clock, the slides at the show time).
  // Only when the picture changes (the root item answers for what the time moved in its slides, the
  // transition and the overlay; slides came or went), or must reach the screen anyway (the first
  // frame, a request or a new position taken, a lost device, a change whose paint did not reach the
  // screen), is PaintWindow called, which paints the window at once; its 3D paint draws the frame
  // prepared here. A running clock alone paints nothing. Nothing of the step is kept for a later
  // call.
  // True when that frame was drawn; false when the picture on the screen stays as it is.
  bool StepFrame(const TNotifyEvent& paintWindow);
  // The whole frame step without drawing.
  void InvisiblePlay();
  void ClearSlides();
  // Whether the overlay changes as time goes by (a panel that hides itself, a dialog that fades), for
  // which a paused viewer keeps asking for pulses.
  bool NeedCheck();
  // One step of the overlay's fades; whether it changed.
  bool NeedDraw();
  // After a step that drew nothing: whether nothing on the screen can change before an event comes.
  // So far only a show held by a dialog whose fade is over, with nothing owed or asked for.
  bool IsQuiet();
  bool IsDialogMode();
  TVideoFrameFactory3D* GetFactory() const { return FrameFactory.Get(); }
  void DoRefresh(TRefObject* sender);
  void PreloadEx();

  // Clock.
  double GetActualTime();
  void GetNextBarrier(double time, TRepStopInfo& info);
  void GetNextRunApp(double time, TRepStopInfo& info);
  // True when a show that does not repeat passed its end (the position is held at the length).
  bool CheckShowEnd();
  // The show position (the loader's time), 0 without a loader.
  double GetLoaderTime() const;

  // Input, actions, snapshots.
  void PerformMouse(const TZylActionInfo& mappedAction, const TMouseStore& event);
  bool ProcessSlideMouse(const TMouseStore& event);
  bool SendZylAction(const TZylActionInfo& info);
  bool IsMouseOver() const { return !MouseOverName.empty(); }
  TRef<TImage> GetSnapshot(TSlidesCache* slides);

  // Posts a request on the engine's queue, performed in the next frame step (any thread).
  void PostRequest(uint32_t id);

  TZylSource* GetSource() const { return Source.Get(); }
  TZylSlideLoader* GetLoader() const { return Loader.Get(); }
  TZylMusicPlayer* GetMusicPlayer() const { return MusicPlayer.Get(); }
  TThirdSlide* GetOverlay() const { return Overlay.Get(); }
  TZylDrawController* GetDrawController() const { return DrawController.Get(); }
  TRootItem* GetRootItem() const { return RootItem.Get(); }
  TSlidesCache* GetSlides() const { return Slides.Get(); }
  const TRepStopInfo& GetRepStop() const { return RepStop; }
  bool GetStoppedAtBarrier() const { return StoppedAtBarrier; }
  // The show goes on from the barrier it stopped at (main thread, between frame steps).
  void ClearStoppedAtBarrier() { StoppedAtBarrier = false; }
  uint32_t GetOpenID() const { return OpenID; }
  int32_t GetLastReportedPos() const { return LastReportedPos; }
  const std::string& GetMouseOverName() const { return MouseOverName; }
  bool GetMouseOverObject() const { return MouseOverObject; }

  bool EnabledRepStop = false;
  TNotifyEvent OnRefresh;

 protected:
  void Initializer() override;
  void Finalizer() override;
  void MainLoop() override;
  void DoPerformEvent(TThreadEventList* sender, uint32_t id, TRefObject* data, bool& handled) override;

  void OpenInt(TZylSource* source, bool reopen, double position);
  void StopLoaderWait(bool wasPaused);
  // Waits until every loader this engine started has ended and lets go of their slides here, so
  // that none of them calls into the engine or closes a clip of its frame factory after they went.
  // A loader that has not ended after 5 s is abandoned (it calls into the engine no more and keeps
  // for good what it holds) and the end goes on without it.
  void EndRetiredLoaders();
  // Gives the retired loaders whose thread has ended to the kill thread.
  void ReleaseEndedLoaders();
  void SetOpenParams(TRef<TOpenParams> request);
  void ProcessAsyncOpen();
  // Time, barriers and run-application items after an open or position request at Position.
  void ResetPosition(double position);
  // The frame step up to the drawing: requests, whether the clock runs, the show time. False when
  // the engine's queue is closed (the engine stops).
  bool StepClock(TDrawControllerState& state);
  // The whole frame step; Invisible leaves the picture out.
  void DoDraw(bool invisible);
  void TimeStep();
  void ReportPosition();
  // The slides at the show time and the overlay into the root item, once per frame step (while
  // slides are late, at the last time they were ready). False when no slide covers the time.
  bool GatherSlides();
  // The slides (at most the cache's limit) and the overlay into the root item, for a frame on the
  // screen or a snapshot; false when none covers the time.
  bool PutSlides(TSlidesCache* slides, bool playing);
  // Draws the gathered frame when it changed or Force is set. False when drawing failed.
  bool DrawItems(bool force);
  TScreenState FrameState();
  void MakeMusicPlayer();
  // The slide's timed preparation at the time of Timing, the clock of the loader that made it.
  void PreloadItemEx(TDrawContainer* container, TTiming* timing);
  TVideoFrameFactory* FactoryForSlides();

  // Callbacks.
  void OnReceiveSlides(TSlidesCache* snapshot);
  void OnPreload(TSlideCache* cache, TDrawContainer* container);
  bool OnIsPlaying(TRefObject* sender);
  void OnSetVolume(TRefObject* sender, double value);
  void OnNavBarPosChange(TRefObject* sender, double position);
  void OnNavBarPauseChange(TRefObject* sender);

  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TRef<TZylSource> Source;                  // the loader owns it; this is the engine's look at it
  bool Paused = true;                       // NOLINT(readability-identifier-naming): the design's name
  TRef<TFrameInterpolator> Interpolator;    // NOLINT(readability-identifier-naming): the design's name
  uint32_t OpenID = 0;                      // NOLINT(readability-identifier-naming): the design's name
  TRef<TOpenParams> PendingOpen;            // NOLINT(readability-identifier-naming): the design's name
  TRef<TZylDrawController> DrawController;  // NOLINT(readability-identifier-naming): the design's name
  TRef<TRootItem> RootItem;                 // NOLINT(readability-identifier-naming): the design's name
  bool Active = false;                      // NOLINT(readability-identifier-naming): the design's name
  double TimeBase = 0;                      // NOLINT(readability-identifier-naming): the design's name
  TRef<TZylMusicPlayer> MusicPlayer;        // NOLINT(readability-identifier-naming): the design's name
  TRef<TThirdSlide> Overlay;                // NOLINT(readability-identifier-naming): the design's name
  TRef<TZylSlideLoader> Loader;             // NOLINT(readability-identifier-naming): the design's name
  TRef<TKillThread> KillThread;             // NOLINT(readability-identifier-naming): the design's name
  // Loaders handed to the kill thread that may still be running: a second reference of the engine's
  // own, given to the kill thread as soon as their thread has ended.
  std::vector<TRef<TZylSlideLoader>> FRetiredLoaders;
  TRef<TSlidesCache> Slides;                // NOLINT(readability-identifier-naming): the design's name
  bool FirstDrawSent = false;               // NOLINT(readability-identifier-naming): the design's name
  int32_t LastReportedPos = NoReportedPos;  // NOLINT(readability-identifier-naming): the design's name
  TMouseStore Mouse;                        // NOLINT(readability-identifier-naming): the design's name
  TRepStopInfo RepStop;                     // NOLINT(readability-identifier-naming): the design's name
  bool StoppedAtBarrier = false;            // NOLINT(readability-identifier-naming): the design's name
  bool EndSent = false;                     // NOLINT(readability-identifier-naming): the design's name
  float Volume = 1.0f;                      // NOLINT(readability-identifier-naming): the design's name
  TRef<TSafeCriticalSection> DrawLock;      // NOLINT(readability-identifier-naming): the design's name
  double LastReadyTime = 0;                 // NOLINT(readability-identifier-naming): the design's name
  // The frame StepFrame prepared, while the paint it asked for runs (nil at any other time): whether
  // slides were gathered, and whether the paint reached the 3D paint.
  struct TPreparedFrame {
    bool Gathered = false;
    bool Reached = false;
  };
  TPreparedFrame* FPrepared = nullptr;
  // A change was found but its paint did not reach the screen (a hidden window): a later step paints.
  bool FPaintOwed = false;
  // Whether the picture on the screen shows slides (a frame step gathered some for it).
  bool FPresentedGathered = false;
  double NavBarPos = 0;                     // NOLINT(readability-identifier-naming): the design's name
  TRef<TVideoFrameFactory3D> FrameFactory;  // NOLINT(readability-identifier-naming): the design's name
  bool MouseOverObject = false;             // NOLINT(readability-identifier-naming): the design's name
  std::string MouseOverName;                // NOLINT(readability-identifier-naming): the design's name
  TGetEffResCallBack FEffResCallback;       // nothing sets it
};

}  // namespace orv
