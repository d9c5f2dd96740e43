#pragma once
// The slide producer of an opened show: the size slides are drawn at in a drawing area, where the
// show's picture lies in it, the times of slide indexes on the show time line (index n >= 0 is
// slide n mod N in repeat n div N, shifted by that many show lengths; index -1 is the blank slide
// before the first; lower indexes lie wholly before it), and which indexes are visible at a time.
//
// Threads: the producer is driven by the slide loader thread; the engine reads GetViewportEx and
// builds dialogs on the main thread, so the sizes and flags it reads are atomic.

#include <atomic>
#include <cstdint>

#include "engine/qxZylDialogs.h"
#include "foundation/SysObj.h"
#include "foundation/qxMonitors.h"
#include "foundation/ziZevod.h"
#include "objects/qxZylSlide.h"
#include "objects/qxZylSlideHost.h"
#include "show/loading/qxZylSource2.h"
#include "show/loading/qxZylTimings2.h"
#include "show/loading/qxZylTypes2.h"

namespace orv {

// The times of the sentinels before the first slide.
inline constexpr double BlankSlideStart = -1073741823;
inline constexpr double FarPastStart = -2147483647;
// The most custom dialog names that are compared: a damaged count must not stall the main thread.
inline constexpr int32_t MaxCustomDialogs = 4096;
// The design size a show without a usable one is taken to have.
inline constexpr TSize DefaultVirtSize{1920, 1080};

// One prepared slide on the show time line, shared by reference count between the loader's window
// and the snapshots handed to the engine.
class TDrawContainer : public TRefObject {
 public:
  void Dispose() override;
  // The slide's time (its repeat offset taken off) and the transition's phase.
  void SetItemTime(double time, bool flag);
  void SetStartTime();

  TFloatSize SlideSize{0, 0};  // zero when no slide could be built
  TRef<TTiming> Timing;
  TRef<TZylSlide> Slide;
  // The slide's host lives while the slide does, even when the container outlives its producer.
  TRef<TZylSlideHost> Host;
  TSlideTimes Times;
  double RepOffset = 0;
  TZylFilter* Filter = nullptr;  // the slide's; nil without a slide
  int32_t Index = 0;
};

class TSlideProducer : public TRefObject {
 public:
  // Without a host the producer makes its own on the source's file accessor, with the two callbacks
  // passed through.
  TSlideProducer(TZylSource* source, bool ownsSource, bool fitFixedSize, TZylSlideHost* host,
                 TGetEffResCallBack effResCallback, TGetFactoryCallBack factoryCallback);
  void Dispose() override;

  // The drawing area, the percentage of it used for slides and fit (false) or fill-and-crop (true).
  void SetSize(const TSize& size, float scaleX, float scaleY, bool overdrive);
  void SetViewSize(const TSize& size);
  void UpdateSlideSize();
  void SetVirtSize(const TSize& size);
  bool GetOverdrive() const { return Overdrive; }

  // The slide rectangle inside the drawing area, clipped to it.
  TRect GetViewportRect() const;
  // The show's rectangle inside any area: clipped in fit mode, whole (reaching beyond) in overdrive;
  // (0, 0, 0, 0) when it misses the area.
  TRect GetViewportEx(const TSize& size) const;
  // The size slides are built at; false (and a 32-pixel-wide stand-in) while it is too small.
  bool GetLoadSlideSize(TSize& size) const;
  // The times of an index with its repeat offset.
  TSlideTimes GetTimesWithOffs(int32_t index) const;
  // The indexes visible at Time: one, or two during a transition. Walks from the last answer.
  void GetVisibleInterval(double time, int32_t& first, int32_t& last);

  TSize GetViewSize() const { return ViewSize; }
  int32_t GetSlideWidth() const { return SlideWidth; }
  int32_t GetSlideHeight() const { return SlideHeight; }
  TSize GetVirtSize() const { return VirtSize; }
  TZylSlideHost* GetHost() const { return Host.Get(); }
  TZylSource* GetSource() const { return Source.Get(); }
  // A new slide for an index of the first pass (below 0: the blank slide with slide 0's
  // background); nil when the show has no section for it or loading it failed.
  TRef<TZylSlide> GetZylSlide(int32_t index, int32_t repNumber);
  // A new container for an index with repeats; without a slide when none could be built.
  TRef<TDrawContainer> GetDrawContainer(int32_t index);

  // A slide made of a transition's section, drawn at the slide size for the transition's length
  // ("CustomEffTime", 2000 ms by default); nil for a nil section.
  TRef<TZylSlide> GetEffectSlide(TIniList* section);
  // The dialog slide "help" (the first "dialog_<n>_" section marked "help") or a custom dialog
  // by its name ([Main] "custom_dialog<k>", or "<k>_" itself); nil when there is no such section.
  TRef<TZylDialog> GetZylDialog(const std::u16string& name);

  // The host's size callback: the viewport's width and height.
  TSize OnGetSize();
  TIniList* OnGetProjSect(const std::u16string& name);

  TRef<TTiming> CurrentTiming;

 protected:
  // The slide count the time line uses: the source's, 0 for a show without slides.
  int32_t SlideCount() const;
  double FullEndOf(int32_t index) const;
  // A slide of the given kind at the slide size at 100 %, loaded from a section like a transition.
  void LoadEffectLike(TZylSlide* slide, TIniList* section);
  // Scale.X and Scale.Y that draw a slide built at its load size at the slide size.
  void SetSlideScale(TZylSlide* slide) const;

  TRef<TZylSource> Source;                       // NOLINT(readability-identifier-naming): the design's name
  TRef<TZylSlideHost> Host;                      // NOLINT(readability-identifier-naming): the design's name
  std::atomic<TSize> ViewSize{TSize{0, 0}};      // NOLINT(readability-identifier-naming): the design's name
  std::atomic<float> ScaleX{100};                // NOLINT(readability-identifier-naming): the design's name
  std::atomic<float> ScaleY{100};                // NOLINT(readability-identifier-naming): the design's name
  std::atomic<double> AspectRatio{1.333333333};  // NOLINT(readability-identifier-naming): the design's name
  std::atomic<bool> Overdrive{false};            // NOLINT(readability-identifier-naming): the design's name
  std::atomic<float> ViewCenterX{0};             // NOLINT(readability-identifier-naming): the design's name
  std::atomic<float> ViewCenterY{0};             // NOLINT(readability-identifier-naming): the design's name
  std::atomic<int32_t> SlideWidth{0};            // NOLINT(readability-identifier-naming): the design's name
  std::atomic<int32_t> SlideHeight{0};           // NOLINT(readability-identifier-naming): the design's name
  std::atomic<TSize> VirtSize{DefaultVirtSize};  // NOLINT(readability-identifier-naming): the design's name
  bool FullFixedSize = false;                    // NOLINT(readability-identifier-naming): the design's name
  bool FitFixedSize = false;                     // NOLINT(readability-identifier-naming): the design's name
  int32_t CurIndex = 0;                          // NOLINT(readability-identifier-naming): the design's name
};

// A counting semaphore that lets a limited number of loaders build slides at the same time.
class TLoadSemaphore : public TActiveMonitor {
 public:
  explicit TLoadSemaphore(int32_t count);
  // Waits for a free unit and takes it; false once the semaphore is aborted.
  bool TryEnter();
  // Gives a unit back.
  void Leave();

  int32_t GetFreeCount();
  int32_t GetTakenCount();

 protected:
  int32_t FreeCount;       // NOLINT(readability-identifier-naming): the design's name
  int32_t TakenCount = 0;  // NOLINT(readability-identifier-naming): the design's name
};

// The process-wide semaphore of one unit, made on first request; one more reference for the caller.
TRef<TLoadSemaphore> GetLoadSemaphore();

class TSlideCache;

using TPreloadEvent = TMethod<void(TSlideCache* sender, TDrawContainer* container)>;
// The window after a change: three slots, the first Count of them set, by index ascending.
using TSlideSynchEvent = TMethod<void(TSlideCache* sender, TDrawContainer* const* items, int32_t count)>;

// The loader's window of one to three prepared containers around the show time. Every change is
// announced through OnSlideSynch; the loader thread drives it one step at a time.
class TSlideCache : public TRefObject {
 public:
  static constexpr int32_t MaxItems = 3;

  TSlideCache(TSlideProducer* producer, bool ownsProducer, int32_t cacheSize);
  void Dispose() override;

  void Clear();
  void InsertItem(int32_t position, TRef<TDrawContainer> container);
  // Takes the container out and hands its reference to the caller.
  TRef<TDrawContainer> RemoveItem(int32_t position);
  // The preload callback; what it raises is logged and goes no further.
  void DoPreload(TDrawContainer* container);
  void DoSlideSynch();
  // One step: drops what left the window, builds the lowest missing index, or rebuilds containers
  // made at another size. True when the window changed.
  bool UpdateOne(double time);
  // The whole window at once.
  bool Update(double time);

  int32_t GetCount() const { return Count; }
  TDrawContainer* GetItem(int32_t index) const;
  int32_t GetCacheSize() const { return CacheSize; }
  TSlideProducer* GetProducer() const { return Producer.Get(); }

  TPreloadEvent OnPreload;
  TSlideSynchEvent OnSlideSynch;

 protected:
  // The last index the window may hold for a first index.
  int32_t LastOf(int32_t first) const;
  bool Holds(int32_t index) const;

  TRef<TSlideProducer> Producer;           // NOLINT(readability-identifier-naming): the design's name
  int32_t FirstIndex = FirstIndexCleared;  // NOLINT(readability-identifier-naming): the design's name
  int32_t Count = 0;                       // NOLINT(readability-identifier-naming): the design's name
  TRef<TDrawContainer> Items[MaxItems];    // NOLINT(readability-identifier-naming): the design's name
  int32_t CacheSize;                       // NOLINT(readability-identifier-naming): the design's name
  uint32_t LastResizeTick = 0;             // NOLINT(readability-identifier-naming): the design's name

 private:
  static constexpr int32_t FirstIndexCleared = -2147483647;
};

}  // namespace orv
