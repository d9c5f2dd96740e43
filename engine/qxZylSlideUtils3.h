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

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"
#include "show/loading/qxZylSource2.h"
#include "show/loading/qxZylTimings2.h"
#include "show/loading/qxZylTypes2.h"
#include "show/objects/qxZylSlideHost.h"

namespace orv {

// The times of the sentinels before the first slide.
inline constexpr double BlankSlideStart = -1073741823;
inline constexpr double FarPastStart = -2147483647;
// The design size a show without a usable one is taken to have.
inline constexpr TSize DefaultVirtSize{1920, 1080};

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
  // The host's size callback: the viewport's width and height.
  TSize OnGetSize();
  TIniList* OnGetProjSect(const std::u16string& name);

  TRef<TTiming> CurrentTiming;

 protected:
  // The slide count the time line uses: the source's, 0 for a show without slides.
  int32_t SlideCount() const;
  double FullEndOf(int32_t index) const;

  TRef<TZylSource> Source;
  TRef<TZylSlideHost> Host;
  std::atomic<TSize> ViewSize{TSize{0, 0}};
  std::atomic<float> ScaleX{100};
  std::atomic<float> ScaleY{100};
  std::atomic<double> AspectRatio{1.333333333};
  std::atomic<bool> Overdrive{false};
  std::atomic<float> ViewCenterX{0};
  std::atomic<float> ViewCenterY{0};
  std::atomic<int32_t> SlideWidth{0};
  std::atomic<int32_t> SlideHeight{0};
  std::atomic<TSize> VirtSize{DefaultVirtSize};
  bool FullFixedSize = false;
  bool FitFixedSize = false;
  int32_t CurIndex = 0;
};

}  // namespace orv
