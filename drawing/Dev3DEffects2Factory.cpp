// The transition factory: a slide's transition description (kind, flags, integers and reals as the
// effect reader fills them) becomes the filter that draws it. Where several flags choose the variant,
// they are tested in a fixed order and the first one set decides; a description of a kind whose
// tested flags are all clear makes no filter (the slide then changes without a transition).

#include <cmath>
#include <initializer_list>

#include "drawing/Dev3DEffects2.h"
#include "drawing/qxDrawFilter.h"
#include "drawing/qxDrawFilter2.h"
#include "drawing/qxDrawFilter3.h"
#include "foundation/qxColorTypes.h"
#include "show/loading/qxZylTypes2.h"

namespace orv {

TGetSlideFilterFunc GetSlideFilter = nullptr;

namespace {

// A description may be shorter than its kind reads: what is missing is off, or the reader's default.
bool Flag(const TZylEffect& e, size_t i) {
  return i < e.Flags.size() && e.Flags[i];
}

int32_t Int(const TZylEffect& e, size_t i, int32_t def) {
  return i < e.IntParams.size() ? e.IntParams[i] : def;
}

float Real(const TZylEffect& e, size_t i, float def) {
  return i < e.FloatParams.size() && std::isfinite(e.FloatParams[i]) ? e.FloatParams[i] : def;
}

// The position in Flags of the first one set; -1 when none is.
int32_t FirstSet(const TZylEffect& e, std::initializer_list<size_t> flags) {
  int32_t k = 0;
  for (const size_t f : flags) {
    if (Flag(e, f)) return k;
    ++k;
  }
  return -1;
}

template <class T>
TRef<TDrawFilter> Reversed(TRef<T> filter, bool reverse) {
  filter->Reverse = reverse;
  return filter;
}

// The four directions of kinds 7, 8, 10 and 11, by flags 0..3; 0 when none is set.
int32_t FourWay(const TZylEffect& e) {
  static constexpr int32_t kDirs[4] = {2, 4, 1, 3};
  const int32_t k = FirstSet(e, {0, 1, 2, 3});
  return k < 0 ? 0 : kDirs[k];
}

TRef<TDrawFilter> Hourhand(const TZylEffect& e, const TPoint& size) {
  if (Flag(e, 6)) return New<TClockEffect>(0.5f, 0.5f, Flag(e, 1));
  // The outer cells of the direction grid, row by row, name the side or corner the pivot lies by.
  static constexpr int32_t kDirs[8] = {8, 1, 5, 4, 2, 7, 3, 6};
  const int32_t k = FirstSet(e, {2, 3, 4, 5, 7, 8, 9, 10});
  if (k < 0) return nullptr;
  const float distance = float(double(size.X + size.Y) * 0.5 * Real(e, 0, 0));
  return New<TBroomEffect>(kDirs[k] + (Flag(e, 1) ? 8 : 0), distance);
}

TRef<TDrawFilter> Shapes(const TZylEffect& e) {
  const float cx = float(Int(e, 0, 50) * 0.01), cy = float(Int(e, 1, 50) * 0.01);
  switch (FirstSet(e, {2, 3, 4})) {
    case 0:
      return New<TCircleFilter>(cx, cy, Flag(e, 0));
    case 1:
      return Reversed(New<TRhombFilter>(cx, cy), Flag(e, 0));
    case 2:
      return Reversed(New<TSquareFilter>(cx, cy), Flag(e, 0));
    default:
      return nullptr;
  }
}

TRef<TDrawFilter> Gates(const TZylEffect& e) {
  switch (FirstSet(e, {0, 1, 2, 3, 4, 5, 6, 7})) {
    case 0:
      return Reversed(New<THLines>(0.5f, 0.5f), true);
    case 1:
      return Reversed(New<TVLines>(0.5f, 0.5f), true);
    case 2:
      return TDiagLines::CreateEx(8, 1);
    case 3:
      return TDiagLines::CreateEx(8, 3);
    case 4:
      return Reversed(New<THLines>(0.5f, 0.5f), false);
    case 5:
      return Reversed(New<TVLines>(0.5f, 0.5f), false);
    case 6:
      return TDiagLines::CreateEx(8, 2);
    case 7:
      return TDiagLines::CreateEx(8, 4);
    default:
      return nullptr;
  }
}

TRef<TDrawFilter> Page(const TZylEffect& e) {
  switch (FirstSet(e, {0, 1, 2, 3, 4, 5, 6, 7})) {
    case 0:
      return TDiagLines::CreateEx(10, 2);
    case 1:
      return New<TVLines>(0.0f, 1.0f);
    case 2:
      return TDiagLines::CreateEx(10, 3);
    case 3:
      return New<THLines>(1.0f, 0.0f);
    case 4:
      return New<THLines>(0.0f, 0.0f);
    case 5:
      return TDiagLines::CreateEx(10, 4);
    case 6:
      return New<TVLines>(0.0f, 0.0f);
    case 7:
      return TDiagLines::CreateEx(10, 1);
    default:
      return nullptr;
  }
}

TRef<TDrawFilter> Mosaic(const TZylEffect& e) {
  TRef<TRandomFilter> f = New<TRandomFilter>(Int(e, 0, 1), Int(e, 1, 1), uint32_t(Int(e, 3, 0)));
  const int32_t appearance = Int(e, 2, 0);
  f->Appearance = appearance < 100 ? float(appearance) : 1000.0f;
  return f;
}

TRef<TDrawFilter> Curling(const TZylEffect& e, const TPoint& size) {
  const int32_t mode = Flag(e, 2) || Flag(e, 4) || Flag(e, 7) || Flag(e, 9) ? 15 : 14;
  static constexpr int32_t kCodes[8] = {3, 4, 4, 3, 1, 2, 2, 1};
  const int32_t k = FirstSet(e, {2, 3, 4, 5, 6, 7, 8, 9});
  const int32_t direction = (Flag(e, 1) ? 4 : 0) + (k < 0 ? 1 : kCodes[k]);
  TRef<TRollEffect2> f = New<TRollEffect2>(mode, direction);
  f->Pipe = Int(e, 0, 1) == 1;
  f->Radius = TruncToInt(double(size.X) * Real(e, 0, 0));
  f->UseColor = Flag(e, 10);
  f->Color = IntToFColor(Int(e, 1, 0));
  f->UseVolume = Flag(e, 11);
  f->Volume = Real(e, 1, 0.125f);
  return f;
}

// The filter of the description, not yet initialised; Size is the rectangle's width and height.
TRef<TDrawFilter> CreateFilterForEffect(const TPoint& size, const TZylEffect& e, TRefObject* owner) {
  switch (e.Kind) {
    case KindHourhand:
      return Hourhand(e, size);
    case KindShapes:
      return Shapes(e);
    case KindGates:
      return Gates(e);
    case KindPage:
      return Page(e);
    case KindMosaic:
      return Mosaic(e);
    case KindPush:
      if (const int32_t d = FourWay(e)) return New<TPushFilter>(d);
      return nullptr;
    case KindSlide:
      if (const int32_t d = FourWay(e)) return New<TSlideFilter>(d);
      return nullptr;
    case KindCurling:
      return Curling(e, size);
    case KindFlip:
      if (const int32_t d = FourWay(e))
        return New<TOverturnEffect>(d, Real(e, 0, 0.5f), Flag(e, 4), Flag(e, 5));
      return nullptr;
    case KindSwap:
      if (const int32_t d = FourWay(e))
        return New<TTwoSlidesEffect>(d, Real(e, 0, 4), Real(e, 1, 1), Real(e, 2, 60));
      return nullptr;
    case KindLibrary:
      // Without the playback engine's hook a library transition is a cross-fade.
      if (GetSlideFilter) return GetSlideFilter(owner, e.Section.Get());
      return New<TAlphaFilter>();
    default:
      // The dissolve, and every kind the factory does not know.
      return New<TAlphaFilter>();
  }
}

}  // namespace

TRef<TDrawFilter> GetFilter(const TRect& rect, TZylEffect* effect, double time, double smooth,
                            TRefObject* owner) {
  if (!effect) return nullptr;
  const TPoint size{rect.Right - rect.Left, rect.Bottom - rect.Top};
  TRef<TDrawFilter> filter = CreateFilterForEffect(size, *effect, owner);
  if (!filter) return nullptr;
  const double soft = double(size.X) * smooth;
  filter->Init(rect, float(time), std::isfinite(soft) ? float(soft) : 0.0f);
  return filter;
}

}  // namespace orv
