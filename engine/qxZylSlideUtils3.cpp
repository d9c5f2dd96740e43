/*
 * Turns a loaded show into drawable slides and keeps a small window of them in step with the show
 * time. The producer works out the slide size from view, scale and aspect ratio, maps running
 * indexes onto repeated passes of the show, and builds slides, effect slides and dialogs at that
 * size. The cache asks it which indexes a time needs, has missing containers built and preloaded,
 * and announces the new window through OnSlideSynch. CurrentTiming must be set before a container
 * is requested, and SetSize must run before slides are built, because their dimensions come from
 * it. A process-wide semaphore with one slot is made on first request and aborted when the unit
 * ends.
 */
#include "engine/qxZylSlideUtils3.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "drawing/DrawManager3D3.h"
#include "engine/LogOff.h"
#include "foundation/SysLock.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/qxGuards.h"
#include "foundation/qxLog.h"
#include "foundation/qxUnits.h"
#include "foundation/ziZevod.h"
#include "foundation/zuVed.h"
#include "objects/qxZylObjects.h"
#include "show/loading/qxZylSlideRandom.h"
#include "storage/qxIni.h"

namespace orv {

namespace {

// Stands in for the ratio when the view height is below 1 and no division is possible.
constexpr double DefaultAspect = 1.333333333;
constexpr int32_t MinLoadWidth = 32;
// From this MinorVersion on, the design size decides the aspect ratio; a show without the key
// counts as current.
constexpr int32_t CurrentMinorVersion = 13;
// The start of an index of a show without slides: after any show time.
constexpr double NeverStart = 2147483647;
constexpr int32_t DefaultCustomEffTime = 2000;
// Rebuilds after a size change: one pass per this many milliseconds, a pause after each slide.
constexpr int32_t ResizeRebuildInterval = 100;
constexpr int32_t ResizeRebuildPause = 50;

// The repeat numbers of effect slides, one per slide made in the process.
std::atomic<int32_t> EffectSlideCounter{0};

// Guards the pointer only; the semaphore's counters are under its own monitor.
std::mutex LoadSemaphoreLock;
TLoadSemaphore* LoadSemaphore = nullptr;  // the process-wide one; made on first request

// The pointer is taken out under the lock, but Abort runs outside it. Aborting before the release
// makes threads still waiting in TryEnter return false instead of waiting for a slot.
void EndSlideUtils() {
  TLoadSemaphore* semaphore = nullptr;
  {
    std::lock_guard<std::mutex> lock(LoadSemaphoreLock);
    semaphore = std::exchange(LoadSemaphore, nullptr);
  }
  if (semaphore) semaphore->Abort();
  Free(semaphore);
}

const TUnitRegistration SlideUtilsUnit(uo_qxZylSlideUtils3, "qxZylSlideUtils3", nullptr, &EndSlideUtils);

bool SameTextFolded(std::u16string_view a, std::u16string_view b) {
  return FoldCase(a, 1, int32_t(a.size())) == FoldCase(b, 1, int32_t(b.size()));
}

TIniItem* MainItem(TZylSource* source, std::u16string_view key) {
  return source && source->MainSection ? source->MainSection->FindIdent(key) : nullptr;
}

// Whole milliseconds, halves to even: the time line compares nothing finer.
double WholeMs(double t) {
  return std::nearbyint(t);
}

// The size wanted for an area of W x H at the aspect ratio: fitted inside, or covering in overdrive.
TFloatSize WantedSize(double w, double h, double aspect, bool overdrive) {
  // Starts from a box of the full height and scales it by z. For an area of 1280 x 720 at aspect
  // 1.6 the box is 1152 x 720: fitted, z is min(1.111, 1) = 1 and it stays; in overdrive m is
  // min(0.9, 1), z is 1.111 and the result is 1280 x 800. An empty area gives z = 0 and so a size
  // of 0 x 0.
  double ww = h * aspect, wh = h;
  double z;
  if (overdrive) {
    const double m = (w > 0 && h > 0) ? std::min(ww / w, wh / h) : 0;
    z = m > 0 ? 1 / m : 0;
  } else {
    z = (ww > 0 && wh > 0) ? std::min(w / ww, h / wh) : 0;
  }
  if (std::abs(z - 1) > 1e-5) {
    ww *= z;
    wh *= z;
  }
  return TFloatSize{float(ww), float(wh)};
}

// Only the left and top edges are rounded; right and bottom are derived from them, so the
// rectangle is exactly w x h wherever the centre falls.
TRect Centred(double centerX, double centerY, int32_t w, int32_t h) {
  const int32_t left = RoundToInt32(centerX - w * 0.5);
  const int32_t top = RoundToInt32(centerY - h * 0.5);
  return TRect{left, top, left + w, top + h};
}

// A and B intersected; false when they do not overlap.
bool Intersect(const TRect& a, const TRect& b, TRect& r) {
  r = TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
  // Rectangles that merely touch count as not overlapping, and r is then all zeros rather than
  // inverted.
  if (r.Right <= r.Left || r.Bottom <= r.Top) {
    r = TRect{0, 0, 0, 0};
    return false;
  }
  return true;
}

}  // namespace

// At least one slot: with none, TryEnter would wait until the semaphore is aborted.
TLoadSemaphore::TLoadSemaphore(int32_t count) : FreeCount(std::max(count, 1)) {}

bool TLoadSemaphore::TryEnter() {
  const TLockGuardOf lock(this);
  while (!GetAborted() && FreeCount == 0) Await();
  // Checked again after the wait, because the loop also ends on an abort. An aborted semaphore
  // hands out nothing, even with a slot free, and the caller must then not call Leave.
  if (GetAborted()) return false;
  --FreeCount;
  ++TakenCount;
  return true;
}

// Pairs with a TryEnter that returned true; the counters are not checked here.
void TLoadSemaphore::Leave() {
  const TLockGuardOf lock(this);
  ++FreeCount;
  --TakenCount;
}

int32_t TLoadSemaphore::GetFreeCount() {
  const TLockGuardOf lock(this);
  return FreeCount;
}

int32_t TLoadSemaphore::GetTakenCount() {
  const TLockGuardOf lock(this);
  return TakenCount;
}

TRef<TLoadSemaphore> GetLoadSemaphore() {
  std::lock_guard<std::mutex> lock(LoadSemaphoreLock);
  // Detach leaves one reference with the static pointer, which EndSlideUtils gives up; the caller
  // gets a reference of its own.
  if (!LoadSemaphore) LoadSemaphore = New<TLoadSemaphore>(1).Detach();
  return TRef<TLoadSemaphore>(LoadSemaphore);
}

TSlideProducer::TSlideProducer(TZylSource* source, bool ownsSource, bool fitFixedSize, TZylSlideHost* host,
                               TGetEffResCallBack effResCallback, TGetFactoryCallBack factoryCallback)
    : Source(TRef<TZylSource>::Hold(source, ownsSource)), FitFixedSize(fitFixedSize) {
  ORV_ASSERT(source != nullptr, "");
  const std::u16string buttonsPath = GetValue(MainItem(source, u"PathToButtons"));
  // A host passed in is used as it is, and the two callbacks go unused. Otherwise a host is made
  // that asks this producer for the slide size and for ini sections.
  if (host) {
    Host = TRef<TZylSlideHost>(host);
  } else {
    TZylSlideHostCallbacks cb;
    cb.OnSlideSize = TSlideSizeCallBack::Of<&TSlideProducer::OnGetSize>(this);
    cb.OnGetFactory = factoryCallback;
    cb.OnGetEffRes = effResCallback;
    cb.OnGetProjSection = TGetProjSectionCallback::Of<&TSlideProducer::OnGetProjSect>(this);
    Host = New<TZylSlideHost>(source ? source->Accessor.Get() : nullptr, false, buttonsPath, cb);
  }
  // A design size of 0 or below would divide by zero in every aspect computation.
  TSize virt{ToInt(MainItem(source, u"opt_scr_width"), DefaultVirtSize.cx),
             ToInt(MainItem(source, u"opt_scr_height"), DefaultVirtSize.cy)};
  // One bad dimension replaces both, so the default ratio is kept whole instead of being mixed
  // with a value from the show.
  if (virt.cx <= 0 || virt.cy <= 0) virt = DefaultVirtSize;
  VirtSize = virt;
  FullFixedSize = ToBool(MainItem(source, u"opt_scr_fullfixedsize"), false);
  // These settings are written to a passed-in host as well, replacing what it held.
  Host->SlidesCount = SlideCount();
  Host->VirtualSize = virt;
  Host->VideoSwitch1 = true;
  Host->VideoSwitch2 = true;
  Host->VideoFlag = FitFixedSize;
}

// The host goes before the source, whose accessor a host made here was given.
void TSlideProducer::Dispose() {
  CurrentTiming.Reset();
  Host.Reset();
  Source.Reset();
  TRefObject::Dispose();
}

int32_t TSlideProducer::SlideCount() const {
  if (!Source) return 0;
  // The source's count is capped when it is read; its table has that many entries.
  return std::min<int32_t>(Source->SlidesCount, int32_t(Source->Slides.size()));
}

// Scales are percentages. Ratio, scale and overdrive are stored before SetViewSize, because
// UpdateSlideSize reads them there.
void TSlideProducer::SetSize(const TSize& size, float scaleX, float scaleY, bool overdrive) {
  ScaleX = scaleX;
  ScaleY = scaleY;
  const TSize virt = VirtSize;
  double aspect;
  if (ToInt(MainItem(Source.Get(), u"MinorVersion"), CurrentMinorVersion) >= CurrentMinorVersion) {
    aspect = size.cy < 1 ? DefaultAspect : double(virt.cx) / virt.cy;
  } else {
    const double def = size.cy < 1 ? DefaultAspect : double(size.cx) / size.cy;
    aspect = ToFloat(MainItem(Source.Get(), u"opt_scr_ratio"), def);
    // A ratio that is zero, negative, not a number or infinite falls back to the view's own; the
    // negated comparison is what catches a NaN.
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = def;
  }
  AspectRatio = aspect;
  Overdrive = overdrive;
  SetViewSize(size);
}

void TSlideProducer::SetViewSize(const TSize& size) {
  ViewSize = size;
  ViewCenterX = size.cx * 0.5f;
  ViewCenterY = size.cy * 0.5f;
  UpdateSlideSize();
}

// Derives SlideWidth and SlideHeight in view pixels. With FullFixedSize the design size is fitted
// by the drawer's helpers, and scale, ratio and overdrive play no part. Otherwise the view is
// converted to unscaled units, WantedSize is applied there, and the result is scaled back; at 50
// percent a 640 pixel wide view counts as 1280.
void TSlideProducer::UpdateSlideSize() {
  const TSize view = ViewSize;
  int32_t w, h;
  if (FullFixedSize) {
    const TSize s = FitFixedSize ? T3DDrawer::FitSizeKeepAspect(VirtSize, view)
                                 : T3DDrawer::MinSizeKeepAspect(VirtSize, view);
    w = s.cx;
    h = s.cy;
  } else {
    const double sx = ScaleX, sy = ScaleY;
    const double ah = sy > 0 ? view.cy / sy * 100 : 0;
    const double aw = sx > 0 ? view.cx / sx * 100 : 0;
    const TFloatSize wanted = WantedSize(aw, ah, AspectRatio, Overdrive);
    w = RoundToInt32(wanted.CX * sx / 100);
    h = RoundToInt32(wanted.CY * sy / 100);
  }
  // An odd side grows to the next even number only while it is below the view's: 1151 becomes 1152
  // in a view of 1280, but 1279 stays in a view of 1279.
  if ((w & 1) && w < view.cx) ++w;
  if ((h & 1) && h < view.cy) ++h;
  SlideWidth = w;
  SlideHeight = h;
}

// The slide size and AspectRatio are not recomputed here; they keep their values until the size is
// set again.
void TSlideProducer::SetVirtSize(const TSize& size) {
  const TSize virt = (size.cx <= 0 || size.cy <= 0) ? DefaultVirtSize : size;
  VirtSize = virt;
  if (Host) Host->VirtualSize = virt;
}

// Returns the part of the centred slide that lies inside the view. An overdriven 1280 x 800 slide
// in a 1280 x 720 view spans -40 to 760 vertically and is cut to 0 to 720.
TRect TSlideProducer::GetViewportRect() const {
  const TSize view = ViewSize;
  const TRect r = Centred(ViewCenterX, ViewCenterY, SlideWidth, SlideHeight);
  TRect clipped;
  Intersect(r, TRect{0, 0, view.cx, view.cy}, clipped);
  return clipped;
}

// Answers for a size other than the current view without changing any state. The ratio comes from
// the design size, not from AspectRatio, and FullFixedSize is not considered.
TRect TSlideProducer::GetViewportEx(const TSize& size) const {
  const TSize virt = VirtSize;
  const double aspect = size.cy <= 0 ? DefaultAspect : double(virt.cx) / virt.cy;
  const double sx = ScaleX, sy = ScaleY;
  const bool overdrive = Overdrive;
  const TFloatSize wanted =
      WantedSize(sx > 0 ? size.cx / sx * 100 : 0, sy > 0 ? size.cy / sy * 100 : 0, aspect, overdrive);
  int32_t w = RoundToInt32(wanted.CX * sx / 100);
  int32_t h = RoundToInt32(wanted.CY * sy / 100);
  if ((w & 1) && w < size.cx) ++w;
  if ((h & 1) && h < size.cy) ++h;
  const TRect r = Centred(size.cx * 0.5, size.cy * 0.5, w, h);
  TRect clipped;
  if (!Intersect(r, TRect{0, 0, size.cx, size.cy}, clipped)) return clipped;
  // Unlike GetViewportRect, overdrive returns the whole slide, including the parts outside the
  // area.
  return overdrive ? r : clipped;
}

// Gives the size slides are built at, that is, the slide size with the scale taken out. False
// means the width came out below MinLoadWidth and a substitute is returned: at 100 percent, 16 x
// 12 becomes 32 x 24. GetZylSlide builds with the substitute, while UpdateOne takes false as a
// reason not to rebuild.
bool TSlideProducer::GetLoadSlideSize(TSize& size) const {
  const int32_t sw = SlideWidth, sh = SlideHeight;
  const float sx = ScaleX, sy = ScaleY;
  size = TSize{sx > 0 ? RoundToInt32(sw / double(sx) * 100) : 0,
               sy > 0 ? RoundToInt32(sh / double(sy) * 100) : 0};
  if (size.cx >= MinLoadWidth) return true;
  if (sw <= 0 || sh <= 0)
    size = TSize{MinLoadWidth, 18};
  else
    size = TSize{MinLoadWidth, int32_t(int64_t(sh) * MinLoadWidth / sw)};
  return false;
}

TSlideTimes TSlideProducer::GetTimesWithOffs(int32_t index) const {
  const int32_t n = SlideCount();
  TSlideTimes t;
  // Index -1 is the blank slide that ends at time 0; it goes out over the first slide's
  // transition, hence the duration taken from slide 0.
  if (index == -1) {
    t.StartTime = BlankSlideStart;
    t.EndTime = 0;
    t.NextEffectDuration = n > 0 ? Source->Slides[0].Times.EffectDuration : 0;
    return t;
  }
  if (index < -1) {
    t.StartTime = FarPastStart;
    t.EndTime = BlankSlideStart;
    return t;
  }
  if (n == 0) {
    // A show without slides has nothing after the blank slide.
    t.StartTime = NeverStart;
    t.EndTime = NeverStart;
    return t;
  }
  // Indexes run on through repeated passes. With 5 slides, index 12 is slide 2 in pass 2, so its
  // times move by twice ShowLength.
  const int32_t k = index / n;
  t = Source->Slides[size_t(index % n)].Times;
  const double shift = k * Source->ShowLength;
  if (shift > 0) {
    t.StartTime += shift;
    t.EndTime += shift;
  }
  return t;
}

double TSlideProducer::FullEndOf(int32_t index) const {
  return WholeMs(GetTimesWithOffs(index).FullEndTime());
}

// Searches from the index left by the previous call, so ordinary playback takes few steps and a
// far seek walks all slides between. Both loops compare strictly: at a time equal to a slide's
// full end, playback coming from before stays on that slide, and a search coming from after does
// not step back to it.
void TSlideProducer::GetVisibleInterval(double time, int32_t& first, int32_t& last) {
  const int32_t n = SlideCount();
  const double now = WholeMs(time);
  if (n == 0) {
    CurIndex = -1;
  } else {
    // A show without length repeats onto itself: its slides beyond the first pass never end later.
    const int32_t maxIndex = Source->ShowLength > 0 ? std::numeric_limits<int32_t>::max() - 1 : n - 1;
    while (CurIndex > -1 && FullEndOf(CurIndex - 1) > now) --CurIndex;
    while (CurIndex < maxIndex && FullEndOf(CurIndex) < now) ++CurIndex;
  }
  first = last = CurIndex;
  if (n == 0 || (Source->ShowLength <= 0 && CurIndex + 1 >= n)) return;
  const TSlideTimes next = GetTimesWithOffs(CurIndex + 1);
  // The next slide counts as visible once it has started while the current one has not fully
  // ended, which is the case during a transition.
  if (WholeMs(next.StartTime) <= now && WholeMs(next.FullEndTime()) >= now) last = CurIndex + 1;
}

void TDrawContainer::Dispose() {
  // Filter is a plain pointer to an object the slide holds, so it is cleared before the slide is
  // released.
  Filter = nullptr;
  Slide.Reset();
  Host.Reset();
  Timing.Reset();
  TRefObject::Dispose();
}

void TDrawContainer::SetItemTime(double time, bool flag) {
  // The slide keeps the times of the first pass, while Times is already shifted. With RepOffset
  // 60000 and StartTime 62000, time 62500 gives the slide 2500 and the filter a phase of 500.
  if (Slide) Slide->SetTime(time - RepOffset, flag, true);
  if (Filter) Filter->Phase = time - Times.StartTime;
}

void TDrawContainer::SetStartTime() {
  SetItemTime(Times.StartTime, false);
}

// Sets the percentages that bring a slide from its build size to its size on screen: built 1280
// wide and shown 640 wide gives 50. A side of 0 is skipped to avoid dividing by it.
void TSlideProducer::SetSlideScale(TZylSlide* slide) const {
  const TFloatSize size = slide->Size;
  if (size.CX > 0) slide->Props->SetKF(4, float(SlideWidth * 100.0 / size.CX));
  if (size.CY > 0) slide->Props->SetKF(5, float(SlideHeight * 100.0 / size.CY));
}

TRef<TZylSlide> TSlideProducer::GetZylSlide(int32_t index, int32_t repNumber) {
  if (!Source || !Host) return nullptr;
  TSize load{0, 0};
  GetLoadSlideSize(load);
  const int32_t n = SlideCount();
  // Any negative index gives the blank slide with the times of index -1; its parameters come from
  // the first slide's section when there is one.
  if (index < 0) {
    TRef<TZylSlide> slide = New<TZylSlide>(Host.Get(), 0, this);
    slide->SetSize(TFloatSize{float(load.cx), float(load.cy)});
    SetSlideScale(slide.Get());
    const TSlideTimes t = GetTimesWithOffs(-1);
    slide->StartTime = t.StartTime;
    slide->NextEffectBegin = t.EndTime;
    slide->InLength = t.EffectDuration;
    slide->OutLength = t.NextEffectDuration;
    if (n > 0)
      if (TIniSection* section = GetSlideSection(Source->Ini.Get(), 0))
        slide->LoadFoneParamsNew(Source->MainSection, section);
    return slide;
  }
  ORV_ASSERT(n > 0, "No Slides in Presentation");
  if (n <= 0) return nullptr;
  index %= n;
  TIniSection* section = GetSlideSection(Source->Ini.Get(), index);
  if (!section) return nullptr;
  TRef<TZylSlide> slide = New<TZylSlide>(Host.Get(), repNumber, this);
  try {
    slide->SlideIndex = index;
    slide->SetSize(TFloatSize{float(load.cx), float(load.cy)});
    const TSlideTimes& t = Source->Slides[size_t(index)].Times;
    slide->LoadNew(Source->MainSection, section, Source->TimesSection, false, index, t.EffectDuration,
                   t.NextEffectDuration, false);
    SetSlideScale(slide.Get());
    TRef<TZylFilter> filter = New<TZylFilter>();
    double time = 0;
    float smooth = 0;
    filter->Effect = Source->GetEffParams(index, time, smooth);
    filter->Time = time;
    filter->Smooth = smooth;
    slide->Filter = filter;
  } catch (...) {
    // A slide that fails to load is built again by a later pass.
    LogCaughtException("TSlideProducer.GetZylSlide");
    return nullptr;
  }
  return slide;
}

// The container keeps the running index, while the slide is built from the wrapped one. With 5
// slides, index 12 gives repNumber 2, slideIndex 2 and a RepOffset of twice ShowLength, matching
// the shift in Times.
TRef<TDrawContainer> TSlideProducer::GetDrawContainer(int32_t index) {
  ORV_ASSERT(CurrentTiming, "TSlideProducer.CurrentTiming not Assigned");
  TRef<TDrawContainer> c = New<TDrawContainer>();
  c->Index = index;
  c->Timing = CurrentTiming;
  c->Times = GetTimesWithOffs(index);
  if (LogOff::Log) LogOff::Log->Str(u"....................................... " + IntToStr(index));
  const int32_t n = SlideCount();
  int32_t slideIndex = index, repNumber = 0;
  if (n > 0 && index >= n) {
    repNumber = index / n;
    c->RepOffset = repNumber * Source->ShowLength;
    slideIndex = index - repNumber * n;
  }
  // A show without slides builds only the blank slide before the first. A slide that cannot be built
  // leaves a container without a slide, which still takes its place in the window.
  if (n > 0 || index < 0) {
    try {
      c->Slide = GetZylSlide(slideIndex, repNumber);
    } catch (...) {
      LogCaughtException("TSlideProducer.GetDrawContainer");
    }
  }
  if (c->Slide) {
    c->Host = Host;
    c->SlideSize = c->Slide->Size;
    c->Filter = c->Slide->Filter.Get();
  }
  return c;
}

// Shared by effect slides and dialogs, which are loaded from a section of their own: index -1 and
// no transition times. The size is not raised to MinLoadWidth.
void TSlideProducer::LoadEffectLike(TZylSlide* slide, TIniList* section) {
  const float sx = ScaleX, sy = ScaleY;
  slide->SetSize(TFloatSize{sx > 0 ? float(SlideWidth / double(sx) * 100) : 0.0f,
                            sy > 0 ? float(SlideHeight / double(sy) * 100) : 0.0f});
  slide->LoadNew(Source->MainSection, section, Source->TimesSection, false, -1, 0, 0, true);
  SetSlideScale(slide);
}

TRef<TZylSlide> TSlideProducer::GetEffectSlide(TIniList* section) {
  if (!section || !Source || !Host) return nullptr;
  // The shared counter gives each effect slide a different repeat number, also across producers
  // and threads.
  TRef<TZylSlide> slide = New<TZylSlide>(Host.Get(), EffectSlideCounter.fetch_add(1), this);
  slide->StartTime = 0;
  slide->NextEffectBegin = ToInt(section->FindIdent(u"CustomEffTime"), DefaultCustomEffTime);
  LoadEffectLike(slide.Get(), section);
  return slide;
}

TRef<TZylDialog> TSlideProducer::GetZylDialog(const std::u16string& name) {
  if (!Source || !Source->Ini || !Host) return nullptr;
  TIniSection* section = nullptr;
  if (name == u"help") {
    // Takes the first numbered dialog section marked as help. The numbering must have no gaps,
    // because the first missing section ends the search.
    for (int32_t k = 1;; ++k) {
      TIniSection* s = Source->Ini->FindSection(u"dialog_" + IntToStr(k) + u"_");
      if (!s) break;
      if (ToBool(s->FindIdent(u"help"), false)) {
        section = s;
        break;
      }
    }
  } else {
    std::u16string sectionName = name;
    const int32_t count =
        std::min(ToInt(MainItem(Source.Get(), u"opt_customdialogscount"), 0), MaxCustomDialogs);
    // A custom name is matched without regard to case and leads to a numbered section: if
    // custom_dialog3 holds "Menu", the name "menu" opens dialog_3_. Without a match the name
    // itself completes the section name.
    for (int32_t k = 1; k <= count; ++k)
      if (SameTextFolded(GetValue(MainItem(Source.Get(), u"custom_dialog" + IntToStr(k))), name)) {
        sectionName = IntToStr(k) + u"_";
        break;
      }
    section = Source->Ini->FindSection(u"dialog_" + sectionName);
  }
  if (!section) return nullptr;
  TRef<TZylDialog> dialog = New<TZylDialog>(Host.Get(), 0, this);
  dialog->DialogPause = ToBool(section->FindIdent(u"DialogPause"), true);
  dialog->StartTime = 0;
  dialog->NextEffectBegin = 0;
  dialog->InLength = 0;
  dialog->OutLength = 0;
  dialog->DialogName = name;
  dialog->DialogOpacity = 0;
  LoadEffectLike(dialog.Get(), section);
  dialog->SetTime(0, false, true);
  return dialog;
}

// Reports the visible part of the slide, so in overdrive it is smaller than SlideWidth x
// SlideHeight.
TSize TSlideProducer::OnGetSize() {
  const TRect r = GetViewportRect();
  return TSize{r.Right - r.Left, r.Bottom - r.Top};
}

TIniList* TSlideProducer::OnGetProjSect(const std::u16string& name) {
  return Source && Source->Ini ? Source->Ini->FindSection(name) : nullptr;
}

TSlideCache::TSlideCache(TSlideProducer* producer, bool ownsProducer, int32_t cacheSize)
    : Producer(TRef<TSlideProducer>::Hold(producer, ownsProducer)), CacheSize(cacheSize) {
  ORV_ASSERT(producer != nullptr && cacheSize >= 1 && cacheSize <= MaxItems, "");
  CacheSize = std::clamp(cacheSize, 1, MaxItems);
  // No rebuild has happened: the first one may come at once.
  LastResizeTick = TimeGetTime() - uint32_t(ResizeRebuildInterval);
  Clear();
}

void TSlideCache::Dispose() {
  Clear();
  Producer.Reset();
  TRefObject::Dispose();
}

// Releases the containers without announcing it; receivers learn of a change only through
// DoSlideSynch.
void TSlideCache::Clear() {
  for (TRef<TDrawContainer>& item : Items) item.Reset();
  FirstIndex = FirstIndexCleared;
  Count = 0;
}

TDrawContainer* TSlideCache::GetItem(int32_t index) const {
  return index >= 0 && index < Count ? Items[index].Get() : nullptr;
}

// Takes over the caller's reference and moves later entries up, from the end so that none is
// overwritten. The caller picks the position that keeps Items ascending by Index.
void TSlideCache::InsertItem(int32_t position, TRef<TDrawContainer> container) {
  ORV_ASSERT(Count < MaxItems && position >= 0 && position <= Count, "");
  if (Count >= MaxItems || position < 0 || position > Count) return;
  for (int32_t i = Count; i > position; --i) Items[i] = std::move(Items[i - 1]);
  Items[position] = std::move(container);
  ++Count;
}

// Hands the reference back, so that the caller can announce the smaller window before the
// container is released.
TRef<TDrawContainer> TSlideCache::RemoveItem(int32_t position) {
  ORV_ASSERT(position >= 0 && position < Count, "");
  if (position < 0 || position >= Count) return nullptr;
  TRef<TDrawContainer> removed = std::move(Items[position]);
  for (int32_t i = position; i + 1 < Count; ++i) Items[i] = std::move(Items[i + 1]);
  --Count;
  Items[Count].Reset();
  return removed;
}

void TSlideCache::DoPreload(TDrawContainer* container) {
  if (!OnPreload) return;
  try {
    OnPreload(this, container);
  } catch (...) {
    // A slide whose media fail while they are read ahead is still delivered: it draws what it has,
    // and the show goes on at its times instead of building the slide again and again.
    LogCaughtException("TSlideCache.DoPreload");
  }
}

void TSlideCache::DoSlideSynch() {
  if (!OnSlideSynch) return;
  // The pointers are lent for the call only, and a receiver that keeps them must take its own
  // references. Exactly three entries are listed, so this line has to follow any change of
  // MaxItems.
  TDrawContainer* items[MaxItems] = {Items[0].Get(), Items[1].Get(), Items[2].Get()};
  OnSlideSynch(this, items, Count);
}

// Last index of the window: with CacheSize 3 and first 4 it is 6.
int32_t TSlideCache::LastOf(int32_t first) const {
  // A show without slides has only the blank slide before the first.
  if (Producer->GetSource() && Producer->GetSource()->SlidesCount <= 0) return std::min(first, -1);
  return first + CacheSize - 1;
}

bool TSlideCache::Holds(int32_t index) const {
  for (int32_t i = 0; i < Count; ++i)
    if (Items[i]->Index == index) return true;
  return false;
}

// Does one step of work: drops what is stale, then builds at most one missing slide, and looks at
// the size only when none is missing. Building one at a time lets the caller pass a fresh time
// between slides. True means a slide was added or rebuilt; a removal alone returns false.
bool TSlideCache::UpdateOne(double time) {
  int32_t first = 0, visibleLast = 0;
  Producer->GetVisibleInterval(time, first, visibleLast);
  const int32_t last = LastOf(first);
  // Drop what left the window, but never the last container: the engine keeps drawing something.
  for (int32_t i = 0; Count > 1 && i < Count;) {
    // After a far seek from 4..6 to 40..42, slides 4 and 5 go and 6 stays until 40 has been added;
    // the next call then drops it.
    if (Items[i]->Index < first || Items[i]->Index > last) {
      TRef<TDrawContainer> removed = RemoveItem(i);
      DoSlideSynch();
      // Released only after the receiver has been told of the window without it.
      removed.Reset();
    } else {
      ++i;
    }
  }
  for (int32_t index = first; index <= last; ++index) {
    if (Holds(index)) continue;
    TRef<TDrawContainer> c = Producer->GetDrawContainer(index);
    // Preloading comes before the insertion, so a container is announced only after its preload
    // has run.
    DoPreload(c.Get());
    int32_t position = 0;
    while (position < Count && Items[position]->Index < index) ++position;
    InsertItem(position, std::move(c));
    DoSlideSynch();
    return true;
  }
  TSize load{0, 0};
  // Limits rebuilding while the view is being resized: no pass starts within ResizeRebuildInterval
  // of the last replacement, and none at a size below the minimum.
  if (TickDiff(TimeGetTime(), LastResizeTick) < ResizeRebuildInterval || !Producer->GetLoadSlideSize(load))
    return false;
  bool replaced = false;
  for (int32_t i = 0; i < Count; ++i) {
    const TFloatSize size = Items[i]->SlideSize;
    if (RoundToInt32(size.CX) == load.cx && RoundToInt32(size.CY) == load.cy) continue;
    TRef<TDrawContainer> c = Producer->GetDrawContainer(Items[i]->Index);
    DoPreload(c.Get());
    // The new container takes the same place with the same index, so the order holds; the old one
    // is released only after the announcement.
    TRef<TDrawContainer> old = std::exchange(Items[i], std::move(c));
    DoSlideSynch();
    old.Reset();
    LastResizeTick = TimeGetTime();
    replaced = true;
    Sleep(ResizeRebuildPause);
  }
  return replaced;
}

// Brings the whole window up to date in one call, where UpdateOne goes slide by slide. Receivers
// get at most two announcements, one after all removals and one after all additions.
bool TSlideCache::Update(double time) {
  int32_t first = 0, last = 0;
  Producer->GetVisibleInterval(time, first, last);
  int32_t length = std::max(last - first + 1, CacheSize);
  if (LastOf(first) < first + length - 1) length = LastOf(first) - first + 1;
  if (first == FirstIndex && length == Count) return false;
  // Collected here so that the removed containers outlive the announcement. No last container is
  // kept back, so the window announced after a far seek can be empty.
  std::vector<TRef<TDrawContainer>> removed;
  for (int32_t i = 0; i < Count;) {
    if (Items[i]->Index < first || Items[i]->Index > first + length - 1)
      removed.push_back(RemoveItem(i));
    else
      ++i;
  }
  if (!removed.empty()) DoSlideSynch();
  removed.clear();
  bool added = false;
  // Missing indexes before the old first come in front in ascending order, those beyond it behind.
  for (int32_t index = first; index <= first + length - 1 && Count < MaxItems; ++index) {
    if (Holds(index)) continue;
    TRef<TDrawContainer> c = Producer->GetDrawContainer(index);
    DoPreload(c.Get());
    int32_t position = 0;
    while (position < Count && Items[position]->Index < index) ++position;
    InsertItem(position, std::move(c));
    added = true;
  }
  if (added) DoSlideSynch();
  FirstIndex = first;
  return true;
}

}  // namespace orv
