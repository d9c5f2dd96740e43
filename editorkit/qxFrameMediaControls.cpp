/*
 * Implements an image button, a slider and a stepped track bar, all drawn from bitmaps that are
 * scaled to the style sheet's factor. The button cuts its faces and icons out of one strip and
 * turns mouse events into a pressed state and a click. The slider keeps a position from 0 to 1,
 * moves its thumb to the pointer and reports through DoChange, with Tracking telling whether a
 * drag is still going on. The track bar contains such a slider, listens to its event 1, rounds the
 * position to the nearest stop and pushes the slider back onto that stop.
 */
#include "editorkit/qxFrameMediaControls.h"

#include <algorithm>
#include <cmath>

#include "editorkit/qxCommFrameIcons.h"
#include "editorkit/qxDrawSurfaceUtils.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "imaging/qxNinePatchUtils.h"
#include "resources/qxFrameMediaControlsRes.h"
#include "toolkit/qxControlStyles.h"
#include "toolkit/qxDrawSurface.h"

namespace orv {

using qxDrawFrameUtils::TMouseData;

namespace {

constexpr uint16_t kLeftKey = 37, kRightKey = 39;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(double v) {
  return static_cast<int32_t>(std::nearbyint(v));
}

// Gives nil for a missing image, for one without a bitmap and for a conversion that does not yield
// a TDirectBitmap, so callers must check the result.
TRef<TDirectBitmap> Bgra(TImage* image) {
  if (!image || !image->GetOriginalBitmap()) return nullptr;
  TRef<TBitmap> b = ConvertBitmap(image->GetOriginalBitmap(), PF_BGRA8, ClassOf<TDirectBitmap>());
  return TRef<TDirectBitmap>(dynamic_cast<TDirectBitmap*>(b.Get()));
}

TRef<TImage> ImageOf(TRef<TDirectBitmap> bitmap) {
  if (!bitmap || !AllocImageFromBitmap) return nullptr;
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
}

// Each of Count cells of the source redrawn at W x H as a nine-patch with three-pixel insets.
TRef<TImage> StretchCells(TImage* source, int32_t count, int32_t w, int32_t h) {
  TRef<TDirectBitmap> src = Bgra(source);
  if (!src || count < 1 || w < 1 || h < 1) return nullptr;
  // Whole-number division drops leftover columns at the right end: a source 100 wide with 6 cells
  // has cells of 16, and the last 4 columns go unused.
  const int32_t cell = src->Width / count;
  TRef<TDirectBitmap> dst = New<TDirectBitmap>(w * count, h, PF_BGRA8);
  dst->FillRect(TRect{0, 0, w * count, h}, CLA_TRANSPARENT);
  for (int32_t i = 0; i < count; ++i) {
    T9Patch patch;
    Init9PatchEx(patch, src.Get(), TRect{i * cell, 0, (i + 1) * cell, src->Height}, 3, 3, 3, 3);
    Draw9PatchBitmap(dst.Get(), TRect{i * w, 0, (i + 1) * w, h}, patch);
    Free9Patch(patch);
  }
  return ImageOf(std::move(dst));
}

TStylesStore* StoreOf(TFrameControl* c) {
  TControlStyles* styles = c->GetControlStyles();
  return styles ? styles->Store : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFrameMediaButton

void TFrameMediaButton::Dispose() {
  Image = nullptr;
  FDimmed = nullptr;
  TFrameControl::Dispose();
}

int32_t TFrameMediaButton::CellWidth() const {
  return Image ? Image->Params.Size.cx / std::max(CellCount, 1) : 0;
}

void TFrameMediaButton::SetImage(TImage* image, bool takeOver, int32_t count) {
  // With takeOver the caller's reference passes to the button; otherwise the button adds one of
  // its own.
  TRef<TImage> held = takeOver ? TRef<TImage>::Adopt(image) : TRef<TImage>(image);
  if (held) {
    if (TStylesStore* store = StoreOf(this)) held = AdaptImage(store, std::move(held));
  }
  Image = std::move(held);
  CellCount = std::max(count, 1);
  FDimmed = nullptr;
  FDimmedIndex = -1;
  // The cell size may have changed: let DoAdjustSize see it.
  const int32_t w = fWidth, h = fHeight;
  fWidth = -1;
  SetSize(w, h);
  Refresh();
}

// With an image the requested size is ignored, and the button is as large as one cell of the
// strip.
void TFrameMediaButton::DoAdjustSize(int32_t& width, int32_t& height) {
  TFrameControl::DoAdjustSize(width, height);
  if (!Image) return;
  width = CellWidth();
  height = Image->Params.Size.cy;
}

void TFrameMediaButton::SetBtnIndex(int32_t index) {
  if (BtnIndex == index) return;
  BtnIndex = index;
  Refresh();
}

void TFrameMediaButton::SetFlat(bool flat) {
  if (Flat == flat) return;
  Flat = flat;
  Refresh();
}

void TFrameMediaButton::SetPressed(bool value) {
  if (Pressed == value) return;
  // The pressed face reaches one pixel further: repaint the larger of the two areas.
  if (Pressed) Refresh();
  Pressed = value;
  Refresh();
}

void TFrameMediaButton::DoEnableChange() {
  TFrameControl::DoEnableChange();
  if (!GetEnabled()) Pressed = false;
  Refresh();
}

// A left press captures the mouse and lowers the button. Dragging off the button raises it,
// dragging back lowers it again, and the release clicks if the button is still lowered and the
// pointer is over it.
void TFrameMediaButton::DoMouse(TMouseData* mouse) {
  TFrameControl::DoMouse(mouse);
  if (!GetEnabled()) return;
  switch (mouse->Action) {
    case mDown:
      // A press that arrives while another button already holds the capture is ignored.
      if (mouse->Button == 1 && !mouse->Captured) SetPressed(true);
      break;
    case mUp:
      if (mouse->Captured && mouse->Button == mouse->CaptureButton && Pressed) {
        // A release off the button (with no move reported before it) is no click.
        const bool over = HitTest(mouse->Pos.X, mouse->Pos.Y) != 0;
        SetPressed(false);
        if (over) DoClick();
      }
      break;
    case mMove: {
      const bool over = HitTest(mouse->Pos.X, mouse->Pos.Y) != 0;
      if (mouse->Captured) {
        if (mouse->CaptureButton == 1) {
          Hot = over;
          SetPressed(over);
        }
      } else if (Hot != over) {
        Hot = over;
        // Hot changes the picture of a flat button alone, since DoPaint draws the face of any
        // other button in either case.
        if (Flat) Refresh();
      }
      break;
    }
    default:
      break;
  }
}

void TFrameMediaButton::DoMouseLeave() {
  TFrameControl::DoMouseLeave();
  if (!Hot) return;
  Hot = false;
  if (Flat) Refresh();
}

void TFrameMediaButton::DoRefresh(TPaintRgn& rgn) {
  if (Pressed)
    rgn.AddRect(0, 0, fWidth + 1, fHeight + 1);
  else
    TFrameControl::DoRefresh(rgn);
}

void TFrameMediaButton::DoPaint(TDrawSurface* surface) {
  if (!Image || !surface) return;
  const int32_t w = CellWidth(), h = Image->Params.Size.cy;
  if (w < 1) return;
  // Cell 0 of the strip is the normal face and cell 1 the pressed one, so the icons start at cell
  // 2 and BtnIndex 0 means that cell. In a strip of 6 cells the indexes 0 to 3 reach cells 2 to 5,
  // and larger ones are held at cell 5.
  const int32_t i = std::clamp(BtnIndex + 2, 0, CellCount - 1);
  const TRect button{0, 0, fWidth, fHeight};
  if (GetEnabled() && Pressed) {
    surface->DrawImage(Image.Get(), button, -w, 0);
    TRect cell{1, 1, 1 + w, 1 + h};
    IntersectRect(cell, cell, button);
    // The icon moves one pixel right and down with the pressed face. For cells 22 wide and i = 2
    // the strip starts at 1 - 44 = -43, which brings cell 2 to x 1, and the rectangle cuts off its
    // neighbours.
    surface->DrawImage(Image.Get(), cell, 1 - i * w, 1);
    return;
  }
  if (!Flat || Hot) surface->DrawImage(Image.Get(), button, 0, 0);
  TRect cell{0, 0, w, h};
  IntersectRect(cell, cell, button);
  if (GetEnabled()) {
    surface->DrawImage(Image.Get(), cell, -i * w, 0);
    return;
  }
  // The half-transparent copy of the icon is kept for the cell it was made from, and is built anew
  // when another cell is asked for or SetImage has cleared it.
  if (!FDimmed || FDimmedIndex != i) {
    FDimmed = nullptr;
    if (TRef<TDirectBitmap> src = Bgra(Image.Get())) {
      TRef<TDirectBitmap> copy = New<TDirectBitmap>(w, h, PF_BGRA8);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          TFColorA p = src->Rows32[size_t(y)][size_t(i * w + x)];
          p.A = uint8_t(p.A / 2);
          copy->Rows32[size_t(y)][size_t(x)] = p;
        }
      FDimmed = ImageOf(std::move(copy));
      FDimmedIndex = i;
    }
  }
  if (FDimmed) surface->DrawImage(FDimmed.Get(), cell, 0, 0);
}

TRef<TFrameMediaButton> AllocFrameMediaButton(TDrawFrame* parent, int32_t kind) {
  TRef<TFrameMediaButton> button = New<TFrameMediaButton>(parent);
  TRef<TImage> strip = LoadImageFromStrRes(kind == 1 ? MEDIABUTTONS3_BMP : MEDIABUTTONS_BMP, u".bmp");
  if (!strip) return button;
  // Kind 1 derives the number of cells from a fixed cell width of 22; the other strip is taken to
  // have 6.
  const int32_t count = kind == 1 ? strip->Params.Size.cx / 22 : 6;
  const TControlStyles* styles = button->GetControlStyles();
  const double s = styles ? styles->ScaleX : 1.0;
  // Unscaled strips skip the redraw. When stretching fails, the strip is used at its own size.
  if (std::fabs(s - 1) > 0.0001 && count > 0) {
    const int32_t cw = strip->Params.Size.cx / count, ch = strip->Params.Size.cy;
    if (TRef<TImage> scaled = StretchCells(strip.Get(), count, RoundEven(cw * s), RoundEven(ch * s)))
      strip = std::move(scaled);
  }
  button->SetImage(strip.Detach(), true, count);
  return button;
}

// ---------------------------------------------------------------------------------------------
// TFrameMediaTracker

void TFrameMediaTracker::Dispose() {
  Image = nullptr;
  TrackImage = nullptr;
  TFrameControl::Dispose();
}

int32_t TFrameMediaTracker::ThumbWidth() const {
  return Image ? Image->Params.Size.cx : 0;
}
int32_t TFrameMediaTracker::ThumbHeight() const {
  return Image ? Image->Params.Size.cy : 0;
}

void TFrameMediaTracker::SetImage(TImage* image, bool takeOver) {
  Image = takeOver ? TRef<TImage>::Adopt(image) : TRef<TImage>(image);
  // Setting the same size again runs DoAdjustSize, which enlarges the slider if the new thumb does
  // not fit.
  SetSize(fWidth, fHeight);
  Refresh();
}

// The result counts sub-pixel steps, not pixels. With width 110, a thumb of 10, 4 steps and Pos
// 0.5 it is 4 * 100 * 0.5 = 200, which stands for 50 pixels.
int32_t TFrameMediaTracker::GetOffs() {
  return RoundEven(double(std::max(SubPixelSteps, 1)) * (fWidth - ThumbWidth()) * Pos);
}

TRect TFrameMediaTracker::GetInvImageRect(int32_t offs) {
  if (!fFrame || !Image || !GetEnabled()) return EMPTYRECT;
  const int32_t tw = ThumbWidth(), th = ThumbHeight();
  if (SubPixelSteps < 2) return TRect{offs, 0, offs + tw, th};
  // A thumb between two pixels touches one column more: offset 201 at 4 steps is x 50.25, so a
  // thumb 10 wide needs the columns from 50 up to 61.
  const double x = double(offs) / SubPixelSteps;
  return TRect{int32_t(std::trunc(x)), 0, int32_t(std::ceil(tw + x)), th};
}

void TFrameMediaTracker::SetSubPixelSteps(int32_t n) {
  SubPixelSteps = std::max(n, 0);
  Refresh();
}

bool TFrameMediaTracker::SetPos(float pos, bool notify) {
  // With notify the move is first reported as part of a drag, with Tracking on, and then once more
  // with Tracking off as the final value, even when the thumb did not move. During a real drag
  // notify makes no difference, so that the drag is not ended early.
  if (notify && !Tracking) {
    Tracking = true;
    const bool moved = SetPos(pos, false);
    Tracking = false;
    DoChange(nullptr);
    return moved;
  }
  // A NaN would pass through the clamp and then be stored, because comparisons with it are false.
  if (std::isnan(pos)) return false;
  pos = std::clamp(pos, 0.0f, 1.0f);
  if (std::fabs(pos - Pos) < 0.0000001f) return false;
  const int32_t before = GetOffs();
  Pos = pos;
  // The finer position is kept, but a change too small to shift the thumb causes neither repaint
  // nor report. True therefore means that DoChange has been called, which DoMouse relies on.
  if (GetOffs() == before) return false;
  Refresh();
  DoChange(nullptr);
  return true;
}

// The inverse of Pos2X, measured at the middle of the thumb: with width 110 and a thumb of 10, x
// 55 gives 50 / 100 = 0.5. The result is not clamped, so an x beyond the thumb's range falls
// outside 0 to 1. A thumb as wide as the slider gives 0 and avoids dividing by zero.
float TFrameMediaTracker::X2Pos(float x) {
  const int32_t tw = ThumbWidth();
  if (tw >= fWidth) return 0;
  return (x - tw / 2.0f) / float(fWidth - tw);
}

float TFrameMediaTracker::Pos2X(float pos) {
  const int32_t tw = ThumbWidth();
  return tw / 2.0f + float(fWidth - tw) * pos;
}

int32_t TFrameMediaTracker::GetRequiredWidth() {
  return ThumbWidth();
}

int32_t TFrameMediaTracker::GetRequiredHeight(int32_t) {
  return std::max(IScaleY(6), ThumbHeight());
}

void TFrameMediaTracker::DoAdjustSize(int32_t& width, int32_t& height) {
  TFrameControl::DoAdjustSize(width, height);
  width = std::max(width, ThumbWidth());
  height = std::max(height, ThumbHeight());
}

void TFrameMediaTracker::DoEnableChange() {
  TFrameControl::DoEnableChange();
  if (!GetEnabled() && Tracking) {
    // A drag cut off by disabling still gets its closing report, with Tracking already off.
    Tracking = false;
    DoChange(nullptr);
  }
  Refresh();
}

// The middle of the thumb goes under the pointer. Pointers beyond the ends are clamped by SetPos,
// and a slider with no room to move stays at 0.
bool TFrameMediaTracker::MoveToPointer(int32_t x) {
  const int32_t room = fWidth - ThumbWidth();
  return SetPos(room < 1 ? 0.0f : (float(x) - ThumbWidth() * 0.5f) / float(room), false);
}

void TFrameMediaTracker::DoMouse(TMouseData* mouse) {
  TFrameControl::DoMouse(mouse);
  if (!Image) return;
  switch (mouse->Action) {
    case mDown:
      if (mouse->Button == 1 && GetEnabled() && !mouse->Captured) {
        Tracking = true;
        // A press always reports, moved or not.
        if (!MoveToPointer(mouse->Pos.X)) DoChange(nullptr);
      }
      break;
    case mMove:
      if (mouse->Captured && mouse->CaptureButton == 1 && Tracking) MoveToPointer(mouse->Pos.X);
      break;
    case mUp:
      if (mouse->Captured && mouse->Button == 1 && mouse->CaptureButton == 1 && Tracking) {
        // Tracking is cleared before the last move, so that the one report of the release is seen
        // as the end of the drag.
        Tracking = false;
        if (!MoveToPointer(mouse->Pos.X)) DoChange(nullptr);
      }
      break;
    default:
      break;
  }
}

void TFrameMediaTracker::DoRefresh(TPaintRgn& rgn) {
  TFrameControl::DoRefresh(rgn);
  const TRect thumb = GetInvImageRect(GetOffs());
  if (!IsRectEmpty(thumb)) rgn.AddRect(thumb);
}

void TFrameMediaTracker::DoPaint(TDrawSurface* surface) {
  if (!surface) return;
  const int32_t t = IScaleY(6), tw = ThumbWidth();
  // The track is centred vertically: a height of 20 and a thickness of 6 give rows 7 to 13.
  TRect track{1, (fHeight - t) / 2, fWidth - 1, (t + fHeight) / 2};
  if (InsetTrack && Image) {
    track.Left = tw / 2 - 1;
    track.Right = fWidth - (tw - tw / 2 - 2) - 1;
  }
  if (HideTrack) {
    InflateRect(track, -1, -1);
  } else {
    const int32_t w = RectWidth(track), h = RectHeight(track);
    // The rounded track picture is kept and rebuilt when its width or height changes; the colour
    // is read at that moment.
    if (!TrackImage || TrackImage->Params.Size.cx != w || TrackImage->Params.Size.cy != h) {
      TFColorA color = CLA_TRANSPARENT;
      if (TStylesStore* store = StoreOf(this))
        color = store->GetColor(u"ScrollDef", store->GetRangeColor(0.3f));
      TrackImage = GetRoundedRect(w, h, h * 0.25f, color);
    }
    if (TrackImage) surface->DrawImage(TrackImage.Get(), track, track.Left, track.Top);
  }
  if (!GetEnabled() || !Image) return;
  const int32_t offs = GetOffs();
  const TRect clip = GetInvImageRect(offs);
  if (SubPixelSteps > 1) {
    // Drawing through a transform allows a fractional shift, so the thumb can glide between whole
    // pixels; the clip was widened for that in GetInvImageRect.
    TDrawTransform transform;
    transform.Reset();
    transform.Shift(float(offs) / float(SubPixelSteps), 0);
    surface->DrawImageEx(Image.Get(), clip, transform);
  } else {
    surface->DrawImage(Image.Get(), clip, offs, 0);
  }
}

TRef<TFrameMediaTracker> AllocFrameMediaTracker(TDrawFrame* parent, float xScale, float yScale) {
  TRef<TFrameMediaTracker> tracker = New<TFrameMediaTracker>(parent);
  TControlStyles* styles = tracker->GetControlStyles();
  // The scale in percent selects the thumb made for the nearest step at or below it, with 100 as
  // the lowest. A scale of 140 takes the 125 picture.
  const int32_t p = RoundEven(100 * (styles ? styles->ScaleX : 1.0));
  const TByteString* data = &MEDIATRACK_BMP;
  int32_t base = 100;
  if (p >= 150) {
    data = &MEDIATRACK150_BMP;
    base = 150;
  } else if (p >= 125) {
    data = &MEDIATRACK125_BMP;
    base = 125;
  }
  TRef<TImage> thumb = LoadImageFromStrRes(*data, u".bmp");
  if (!thumb) return tracker;
  // The chosen picture already stands for base percent, so the stretch is p / base. A thumb 20
  // wide at 140 becomes 20 * 140 / 125 = 22, cut to whole pixels. A scale below 100 alone leaves
  // the picture as it is.
  if (p > base || xScale != 1 || yScale != 1) {
    const TSize size = thumb->Params.Size;
    const int32_t w = RoundEven(double(size.cx) * p * xScale) / base;
    const int32_t h = RoundEven(double(size.cy) * p * yScale) / base;
    if (TRef<TImage> scaled = StretchCells(thumb.Get(), 1, w, h)) thumb = std::move(scaled);
  }
  if (styles)
    if (TRef<TImage> tinted = ImageOf(GetColorizedBitmap(thumb.Get(), styles->SelFone.Color())))
      thumb = std::move(tinted);
  tracker->SetImage(thumb.Detach(), true);
  return tracker;
}

// ---------------------------------------------------------------------------------------------
// TFrameTrackBar

TFrameTrackBar::TFrameTrackBar(TDrawFrame* frame, int32_t count)
    : TFrameControl(frame), Count(std::max(count, 2)) {}

void TFrameTrackBar::AfterConstruction() {
  TFrameControl::AfterConstruction();
  NormImage = LoadImageFromStrRes(TRACKBAR_NORM_BMP, u".bmp");
  HotImage = LoadImageFromStrRes(TRACKBAR_HOT_BMP, u".bmp");
  TRef<TFrameMediaTracker> tracker = New<TFrameMediaTracker>(AddFrame());
  // This is a plain pointer to a child of the bar; event 0 from the tracker clears it, and the
  // methods check it before use.
  Tracker = tracker.Get();
  Tracker->SetImage(NormImage.Get(), false);
  Tracker->SetOrigin(2, 2);
  Tracker->GetEvents()->AddEx({0, 1}, this);
  // The extra 4 in width are margins of 2 on each side. The extra 8 in height leave room under the
  // tracker for ticks 4 pixels high, with 2 free pixels below them.
  SetSize(Tracker->GetWidth() + 4, Tracker->GetHeight() + 8);
  SetTabStop(true);
}

void TFrameTrackBar::Dispose() {
  Tracker = nullptr;
  NormImage = nullptr;
  HotImage = nullptr;
  TFrameControl::Dispose();
}

void TFrameTrackBar::DoAdjustSize(int32_t& width, int32_t& height) {
  TFrameControl::DoAdjustSize(width, height);
  if (Tracker) height = Tracker->GetHeight() + 8;
}

void TFrameTrackBar::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  if (Tracker) Tracker->SetSize(fWidth - 4, Tracker->GetHeight());
}

void TFrameTrackBar::DoFocusChange() {
  TFrameControl::DoFocusChange();
  // Both pictures stay owned by the bar, so the focus can switch between them as often as needed.
  if (Tracker) Tracker->SetImage(fFocused ? HotImage.Get() : NormImage.Get(), false);
  Refresh();
}

void TFrameTrackBar::DoKeyboard(TKeyboardData* key) {
  TFrameControl::DoKeyboard(key);
  if (!key || key->Handled || key->Action != kDown || !Tracker) return;
  // One key press moves by one stop: with 5 stops the step is 1 / 4 = 0.25.
  const float step = 1.0f / float(Count - 1);
  if (key->Key == kLeftKey) {
    Tracker->SetPosProp(Tracker->Pos - step);
    key->Handled = true;
  } else if (key->Key == kRightKey) {
    Tracker->SetPosProp(Tracker->Pos + step);
    key->Handled = true;
  }
}

void TFrameTrackBar::Snap() {
  if (Tracker) Tracker->SetPosProp(float(Index) / float(Count - 1));
}

void TFrameTrackBar::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (!Tracker || sender != Tracker) return;
  if (eventID == 0) {
    Tracker = nullptr;
    return;
  }
  if (eventID != 1) return;
  // With 5 stops a position of 0.6 gives 2.4, so Index becomes 2 and Snap puts the thumb at 0.5.
  const int32_t index = RoundEven(double(Count - 1) * Tracker->Pos);
  if (index != Index) {
    // Index is stored before DoChange so that listeners read the new value.
    Index = index;
    DoChange(nullptr);
  }
  // Snapping runs even when Index stayed the same, to pull the thumb back from between two stops.
  // It can bring event 1 here again, but that pass finds the same index and asks for the position
  // already set, which ends the round.
  Snap();
}

void TFrameTrackBar::SetCount(int32_t n) {
  // At least two stops are needed because Step, Snap and DoPaint divide by Count - 1.
  n = std::max(n, 2);
  if (n == Count) return;
  Count = n;
  // Going from 5 stops to 3 lowers an Index of 4 to 2, and Snap then places the thumb at the right
  // end. Index is already adjusted when the tracker reports, so no change of Index is announced.
  Index = std::min(Index, n - 1);
  Snap();
  Refresh();
}

void TFrameTrackBar::DoPaint(TDrawSurface* surface) {
  if (!surface || !Tracker) return;
  const TRect all{0, 0, fWidth, fHeight};
  TControlStyles* styles = GetControlStyles();
  if (fFocused && styles) DrawFrameBrush(surface, all, all, styles->FocusBrush());
  const TFColorA ink = styles ? styles->Shadow3D : TFColorA{0x80, 0x80, 0x80, 0xFF};
  const int32_t tw = Tracker->ThumbWidth(), left = Tracker->GetOrigin().X;
  for (int32_t i = 0; i < Count; ++i) {
    // Ticks mark where the middle of the thumb rests at each stop. With the tracker at x 2, 110
    // wide, a thumb of 10 and 5 stops, they stand at x 7, 32, 57, 82 and 107.
    const int32_t x = left + tw / 2 + RoundEven(double(Tracker->GetWidth() - tw) * i / (Count - 1));
    surface->FillRect(TRect{x, Tracker->GetHeight() + 2, x + 1, fHeight - 2}, ink);
  }
}

TRef<TFrameTrackBar> AllocFrameTrackBar(TDrawFrame* parent, const std::u16string& name) {
  TRef<TFrameTrackBar> bar = New<TFrameTrackBar>(parent, 5);
  bar->SetName(name);
  return bar;
}

}  // namespace orv
