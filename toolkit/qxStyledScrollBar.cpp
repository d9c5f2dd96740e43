/*
 * Turns presses, held parts and thumb drags into a scroll position, and the position back into a
 * thumb rectangle. DoMouse records the held part in PressedPart and ProcessHitChange makes the
 * step; while the part stays held, DoAnimate calls ProcessHitChange again on later pulses. Realign
 * computes the thumb's place from Pos and PageSize, and DoThumbMove does the reverse for a drag.
 * Both hold Lock while they work, so neither answers a change the other is making. GetPartRect
 * supplies the geometry shared by hit testing, painting and the test that ends a repeat.
 */
#include "toolkit/qxStyledScrollBar.h"

#include <algorithm>

#include "app/qxTimer2.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"

namespace orv {

int32_t DEFSCROLLSIZE = 16;
int32_t MAXDISTANCEWIDE = 128;
int32_t MAXDISTANCEFAR = 32;

namespace {

using qxDrawFrameUtils::TMouseData;

// The first repeat waits this long after the press, on top of the repeat interval.
constexpr uint32_t kFirstRepeatDelay = 400;
constexpr int32_t kRepeatInterval = 50;

TRef<TFrameScrollBar> AllocStyledScrollBar(TDrawFrame* frame, TSide side, const std::u16string& name) {
  TRef<TStyledScrollBar> bar = New<TStyledScrollBar>(frame, side);
  bar->SetName(name);
  return bar;
}

void StartStyledScrollBar() {
  ALLOCFRAMESCROLLBAR = AllocStyledScrollBar;
}

TUnitRegistration StyledScrollBarUnit(uo_qxStyledScrollBar, "qxStyledScrollBar", StartStyledScrollBar,
                                      nullptr);

int32_t RoundSingle(float v) {
  return int32_t(RoundEven(v));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TScrollStyle

void TScrollStyle::Dispose() {
  for (auto& row : Icons)
    for (TRef<TImage>& icon : row) icon = nullptr;
  TCustomStyle::Dispose();
}

void TScrollStyle::Init() {
  // The scaled thickness is rounded to whole pixels once, here, and the layout then works in
  // integers: 16 at scale 1.25 gives 20.
  ScrollSize = int32_t(RoundEven(double(DEFSCROLLSIZE) * double(Scale)));
}

TImage* TScrollStyle::GetIcon(int32_t index, TIconState state) {
  // Wraps any index into 0 to 3, negative ones included: -1 becomes 3 and 4 becomes 0.
  index = ((index % 4) + 4) % 4;
  if (state > is_Disabled) return nullptr;
  TRef<TImage>& icon = Icons[size_t(index)][size_t(state)];
  // Without a Store nothing can be loaded and the result is null, so callers must test it. A load
  // that gave null is tried again at the next call.
  if (icon || !Store) return icon.Get();
  // An odd bar takes an odd arrow and an even one an even arrow, so the arrow centres exactly.
  int32_t d = int32_t(RoundEven(ScrollSize * 0.5));
  // At thickness 18 the half is 9, odd against even, so the arrow becomes 10; at 16 the half is 8
  // and stays.
  if ((d & 1) != (ScrollSize & 1)) ++d;
  TFColorA color;
  switch (state) {
    case is_Hot:
      color = Store->GetColor(u"selcolor", CLA_GRAY);
      break;
    case is_Disabled:
      color = Store->GetRangeColor(0.5f);
      break;
    case is_Normal:
    default:
      color = Store->GetRangeColor(1.0f);
      break;
  }
  // The angle is counted from the right arrow: index 2 gives 0 and leaves the picture unturned,
  // index 0 gives -180 and index 3 gives 90.
  icon = Store->LoadIcon(u"Arrow", d, d, color, index * 90 - 180);
  return icon.Get();
}

// ---------------------------------------------------------------------------------------------
// TStyledScrollBar: making and placing

TStyledScrollBar::TStyledScrollBar(TDrawFrame* frame, TSide side) : TFrameScrollBar(frame, side) {
  Style = GetCustomStyle<TScrollStyle>(this, u"scroll");
  {
    // The thumb leaves the wheel to what lies under the bar, as the bar does.
    --DEFACCEPTWHEEL;
    auto restore = MakeScopeGuard([] { ++DEFACCEPTWHEEL; });
    Thumb = New<TStyledThumb>(AddFrame(), Style.Get());
  }
  Thumb->OnMove = TThumbMoveProc::Of<&TStyledScrollBar::DoThumbMove>(this);
}

void TStyledScrollBar::Dispose() {
  ArrowView1 = nullptr;
  ArrowView2 = nullptr;
  TFrameScrollBar::Dispose();
  Thumb = nullptr;
}

void TStyledScrollBar::DoAdjustSize(int32_t& width, int32_t& height) {
  // The base adjusts first and the style's thickness is written over its result, so the size
  // across the bar cannot be changed by a caller.
  TFrameScrollBar::DoAdjustSize(width, height);
  if (GetOrientation() == orHorizontal)
    height = Style->ScrollSize;
  else
    width = Style->ScrollSize;
}

void TStyledScrollBar::DoAfterSetSize() {
  Realign();
  TFrameScrollBar::DoAfterSetSize();
}

void TStyledScrollBar::UpdateState() {
  Realign();
}

// PageSize is the thumb's share of the track between the arrows, and Pos its share of the travel
// left over. For a width of 200, thickness 16 and PageSize 0.25 the thumb is 168 * 0.25 = 42 long;
// at Pos 0.5 it starts at 16 + 126 * 0.5 = 79. The thumb is never shorter than the bar is thick.
void TStyledScrollBar::Realign() {
  if (Lock >= 1 || !Thumb) return;
  ++Lock;
  auto unlock = MakeScopeGuard([this] { --Lock; });
  const int32_t s = Style->ScrollSize;
  if (GetOrientation() == orHorizontal) {
    const int32_t l = std::max(s, RoundSingle(float(fWidth - 2 * s) * PageSize));
    const int32_t x = s + RoundSingle(float(fWidth - l - 2 * s) * Pos);
    Thumb->SetBoundsRect(TRect{x, 0, x + l, fHeight});
  } else {
    const int32_t l = std::max(s, RoundSingle(float(fHeight - 2 * s) * PageSize));
    const int32_t y = s + RoundSingle(float(fHeight - l - 2 * s) * Pos);
    Thumb->SetBoundsRect(TRect{0, y, fWidth, y + l});
  }
}

// Inverts Realign's sum: with a width of 200, thickness 16 and a thumb of 42, x = 79 gives (79 -
// 16) / 126 = 0.5. The coordinates are references, so the clamped values go back to the mover. A
// track without free travel gives position 0 instead of a division by zero.
void TStyledScrollBar::DoThumbMove(int32_t& x, int32_t& y) {
  const int32_t s = Style->ScrollSize;
  float pos = 0;
  if (GetOrientation() == orHorizontal) {
    y = 0;
    x = x < s ? s : std::min(x, fWidth - Thumb->GetWidth() - s);
    const int32_t track = fWidth - Thumb->GetWidth() - 2 * s;
    pos = track > 0 ? float(x - s) / float(track) : 0;
  } else {
    x = 0;
    y = y < s ? s : std::min(y, fHeight - Thumb->GetHeight() - s);
    const int32_t track = fHeight - Thumb->GetHeight() - 2 * s;
    pos = track > 0 ? float(y - s) / float(track) : 0;
  }
  // Under Lock the coordinates are still clamped, but the position is not written, so placing the
  // thumb in Realign cannot feed back into Pos.
  if (Lock != 0) return;
  // The thumb stays where the pointer put it: the new position does not snap it.
  ++Lock;
  auto unlock = MakeScopeGuard([this] { --Lock; });
  SetParams(pos, PageSize, true);
}

TRect TStyledScrollBar::GetPartRect(int32_t part) {
  // The page areas reach half a thickness under the arrow and under the thumb. With thickness 16,
  // width 200 and the thumb at 79 to 121, part 3 spans 8 to 87 and part 4 spans 113 to 192. Users
  // of these rectangles must therefore settle the overlap themselves.
  const int32_t s = Style->ScrollSize, h = s / 2, w = fWidth, hh = fHeight;
  const TRect t = Thumb ? Thumb->GetBounds() : TRect{0, 0, 0, 0};
  const bool horizontal = GetOrientation() == orHorizontal;
  switch (part) {
    case 1:
      return TRect{0, 0, s, s};
    case 2:
      return horizontal ? TRect{w - s, 0, w, s} : TRect{0, hh - s, s, hh};
    case 3:
      return horizontal ? TRect{s - h, 0, t.Left + h, s} : TRect{0, s - h, s, t.Top + h};
    case 4:
      return horizontal ? TRect{t.Right - h, 0, w - s + h, s} : TRect{0, t.Bottom - h, s, hh - s + h};
    case 5:
      return t;
    case 6:
      return horizontal ? TRect{-IScaleX(MAXDISTANCEFAR), -IScaleY(MAXDISTANCEWIDE),
                                w + IScaleX(MAXDISTANCEFAR), hh + IScaleY(MAXDISTANCEWIDE)}
                        : TRect{-IScaleX(MAXDISTANCEWIDE), -IScaleY(MAXDISTANCEFAR),
                                w + IScaleX(MAXDISTANCEWIDE), hh + IScaleY(MAXDISTANCEFAR)};
    default:
      return TRect{0, 0, 0, 0};
  }
}

int32_t TStyledScrollBar::HitTest(int32_t x, int32_t y) {
  if (!TFrameScrollBar::HitTest(x, y)) return 0;
  if (Thumb) {
    const TPoint o = Thumb->GetOrigin();
    // The thumb is asked first, in its own coordinates, because the page areas run under its ends.
    // The loop below then tries the arrows before the page areas, so x = 12 on a bar 16 thick is
    // part 1 although part 3 covers it too.
    if (Thumb->ProcessHitTest(x - o.X, y - o.Y)) return 0;
  }
  for (int32_t part = 1; part <= 4; ++part)
    if (PtInRect(GetPartRect(part), TPoint{x, y})) return part;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Holding parts

void TStyledScrollBar::StartAnimate() {
  // A pulse is requested just for the first hold, and not from inside DoAnimate, which asks for
  // the next pulse itself once its step is done.
  if (AnimateCount == 0 && InAnimate == 0) PulseAnimate();
  ++AnimateCount;
}

void TStyledScrollBar::StopAnimate() {
  if (AnimateCount > 0) --AnimateCount;
}

void TStyledScrollBar::SetHot(bool value) {
  if (value == Hot) return;
  Hot = value;
  Refresh();
}

void TStyledScrollBar::DoMouse(TMouseData* mouse) {
  TFrameScrollBar::DoMouse(mouse);
  int32_t part = PressedPart;
  if (!GetEnabled()) {
    part = 0;
  } else {
    switch (mouse->Action) {
      case mMove:
        SetHot(mouse->HitCode == 1 || mouse->HitCode == 2);
        if (mouse->Captured && mouse->CaptureButton == 1) {
          MousePoint = mouse->Pos;
          // Off the pressed part the repeat pauses; back on it, it goes on.
          part = mouse->HitCode == mouse->CaptureHit ? mouse->HitCode : 0;
        }
        break;
      case mDown:
        if (mouse->Button == 1 && !mouse->Captured) {
          MousePoint = mouse->Pos;
          part = mouse->HitCode;
          // The time is set ahead of the press: pressed at 1000 it reads 1400, and DoAnimate waits
          // for more than 50 beyond that, so the first repeat comes on a pulse after 1450.
          RepeatTime = AppTimeGetTime() + kFirstRepeatDelay;
        }
        break;
      case mUp:
        if (mouse->Button == 1) part = 0;
        break;
      default:
        break;
    }
  }
  // Everything below runs on a change of part only, so moving within the held part makes no extra
  // steps. A change to a part steps at once, and PressedPart must be set before ProcessHitChange
  // reads it.
  if (part == PressedPart) return;
  if (PressedPart != 0) {
    StopAnimate();
    Refresh();
  }
  PressedPart = part;
  if (part != 0) {
    StartAnimate();
    Refresh();
  }
  ProcessHitChange();
}

void TStyledScrollBar::ProcessHitChange() {
  switch (PressedPart) {
    case 1:
      SetParams(Pos - SmallChange, PageSize, true);
      break;
    case 2:
      SetParams(Pos + SmallChange, PageSize, true);
      break;
    case 3:
    case 4:
      Refresh();
      SetParams(PressedPart == 3 ? Pos - LargeChange : Pos + LargeChange, PageSize, true);
      Refresh();
      break;
    default:
      return;
  }
  // PressedPart is read again because SetParams may run handlers; if the part was released
  // meanwhile, there is no hold left to end.
  if (PressedPart == 0) return;
  // Tested apart from the part's rectangle, since a page area overlaps the thumb: paging stops as
  // soon as the thumb arrives under the pointer.
  const bool onThumb = Thumb && PtInRect(Thumb->GetBounds(), MousePoint);
  if (!PtInRect(GetPartRect(PressedPart), MousePoint) || onThumb) {
    StopAnimate();
    Refresh();
    PressedPart = 0;
  }
}

void TStyledScrollBar::DoAnimate() {
  if (AnimateCount != 0) {
    ++InAnimate;
    {
      auto leave = MakeScopeGuard([this] { --InAnimate; });
      const uint32_t now = AppTimeGetTime();
      // The tick's difference read as signed: the time of the first repeat lies ahead of the press.
      if (PressedPart != 0 && int32_t(now - RepeatTime) > kRepeatInterval) {
        RepeatTime = now;
        ProcessHitChange();
      }
    }
    if (AnimateCount > 0) PulseAnimate();
  }
  TFrameScrollBar::DoAnimate();
}

void TStyledScrollBar::DoMouseLeave() {
  SetHot(false);
  TFrameScrollBar::DoMouseLeave();
}

void TStyledScrollBar::DoEnableChange() {
  Refresh();
  TFrameScrollBar::DoEnableChange();
}

// ---------------------------------------------------------------------------------------------
// Painting

TImage* TStyledScrollBar::GetArrowBtn(bool second, TPoint& offset) {
  const bool horizontal = GetOrientation() == orHorizontal;
  const int32_t index = horizontal ? (second ? 2 : 0) : (second ? 3 : 1);
  const TIconState state = GetEnabled() && Hot ? is_Normal : is_Disabled;
  const int32_t n = int32_t(RoundEven(Style->Scale));
  // Unit steps in the order of the arrow index, left, up, right, down, multiplied by the rounded
  // scale to push the arrow toward its end of the bar.
  static constexpr TPoint kToward[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  offset = TPoint{kToward[index].X * n, kToward[index].Y * n};
  return Style->GetIcon(index, state);
}

void TStyledScrollBar::UpdateArrowView(TRef<TStageView>& view, const TRect& part) {
  const int32_t w = part.Right - part.Left, h = part.Bottom - part.Top;
  if (view && view->Size.cx == w && view->Size.cy == h && FArrowViewsEnabled == GetEnabled()) return;
  view = Style->GetView(u"disabled", w, h);
}

void TStyledScrollBar::DoPaint(TDrawSurface* surface) {
  TControlStyles* styles = GetControlStyles();
  const TFColorA fill = styles ? styles->DefFone : CLA_TRANSPARENT;
  // The page areas are filled before the arrows, as they reach under them and would otherwise
  // cover half of each.
  surface->FillRect(GetPartRect(3), fill);
  surface->FillRect(GetPartRect(4), fill);
  const bool enabled = GetEnabled();
  for (int32_t i = 0; i < 2; ++i) {
    const TRect part = GetPartRect(i + 1);
    TRef<TStageView>& view = i == 0 ? ArrowView1 : ArrowView2;
    UpdateArrowView(view, part);
    if (view) view->DrawTo(surface, part.Left, part.Top, part);
    TPoint nudge{0, 0};
    TImage* arrow = GetArrowBtn(i == 1, nudge);
    if (!arrow) continue;
    const TSize size = arrow->Params.Size;
    const int32_t pressed = PressedPart == i + 1 ? 1 : 0;
    // Centres the arrow in its square; a held arrow moves one pixel right and down. A picture of 8
    // in a square of 16 starts at 4 before the shift and the nudge.
    const int32_t x = part.Left + (part.Right - part.Left - size.cx) / 2 + pressed + nudge.X;
    const int32_t y = part.Top + (part.Bottom - part.Top - size.cy) / 2 + pressed + nudge.Y;
    surface->DrawImage(arrow, part, x, y);
  }
  // Written after the loop, because UpdateArrowView compares against it for both arrows; set
  // earlier, the second arrow would keep its old view.
  FArrowViewsEnabled = enabled;
  PaintedPart = PressedPart;
  PaintedHot = Hot;
  PaintedEnabled = enabled;
}

}  // namespace orv
