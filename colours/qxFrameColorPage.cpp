/*
 * Turns mouse positions into a colour choice and colour values back into positions. A press or
 * drag on the palette reaches the ring, which limits and stores the point and raises event 1; the
 * arrows raise the same event when their value changes. The page's EventProc then redraws the part
 * that depends on the moved one and raises its own change. The setters run the other way: they
 * split a colour into one fixed component and two ring coordinates, and count updates so that the
 * events they cause are dropped. The getters compute from the current positions.
 */
#include "colours/qxFrameColorPage.h"

#include <algorithm>
#include <cmath>

#include "colours/qxColorUtils.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "resources/qxZylColorDlg_Source.h"
#include "toolkit/qxDrawSurface.h"

namespace orv {

using qxDrawFrameUtils::TMouseData;

// The result is null when the chosen resource is empty, so callers must be ready to work without a
// picture. A scale between two steps takes the lower one: 1.4 gives index 1, the 125 picture.
TRef<TImage> LoadColorDlgImage(TColorDlgImage kind, double scale) {
  static const TByteString* const sets[3][4] = {
      {&COLORBAR_ARROW100_PNG, &COLORBAR_ARROW125_PNG, &COLORBAR_ARROW150_PNG, &COLORBAR_ARROW200_PNG},
      {&COLORDLG_CIRCLE100_PNG, &COLORDLG_CIRCLE125_PNG, &COLORDLG_CIRCLE150_PNG, &COLORDLG_CIRCLE200_PNG},
      {&PIPETTE100_PNG, &PIPETTE125_PNG, &PIPETTE150_PNG, &PIPETTE200_PNG}};
  const int32_t i = scale >= 2 ? 3 : scale >= 1.5 ? 2 : scale >= 1.25 ? 1 : 0;
  const TByteString& data = *sets[kind][i];
  if (data.IsEmpty()) return nullptr;
  return LoadImageFromStrRes(data, u".png");
}

// ---------------------------------------------------------------------------------------------
// TFrameColorBoxCaret

TFrameColorBoxCaret::TFrameColorBoxCaret(TFrameControl* owner)
    : TFrameControl(owner->AddFrame()), FOwner(owner) {
  // Event 11 carries the mouse data. The ring has to listen to its owner because its own HitTest
  // refuses the mouse.
  owner->GetEvents()->Add(11, this);
  const double s = ColorScale(owner);
  FImage = LoadColorDlgImage(cdi_Circle, s);
  const int32_t side = static_cast<int32_t>(10 * s) + 1;
  SetSize(side, side);
}

void TFrameColorBoxCaret::Dispose() {
  FImage = nullptr;
  TFrameControl::Dispose();
}

// A left press that comes without a capture starts the drag and also moves the ring at once, since
// mDown goes on to SetPos. A release ends the drag and leaves the ring where the last move put it.
// Moves without a drag change nothing.
void TFrameColorBoxCaret::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  auto* mouse = dynamic_cast<TMouseData*>(data);
  if (eventID != 11 || !mouse || !FOwner || !FOwner->fFrame) return;
  switch (mouse->Action) {
    case mDown:
      FDragging = mouse->Button == 1 && !mouse->Captured;
      break;
    case mUp:
      FDragging = false;
      return;
    case mMove:
      break;
    default:
      return;
  }
  // The screen position is converted to the owner's coordinates rather than taken from the
  // sender's, so events from another control, such as the bevel around the palette, land on the
  // right point.
  if (FDragging) SetPos(FOwner->fFrame->AbsoluteToClient(mouse->ScreenPos));
}

void TFrameColorBoxCaret::SetPos(TPoint p) {
  const int32_t w = FOwner ? FOwner->GetWidth() : 0, h = FOwner ? FOwner->GetHeight() : 0;
  // The upper limit is the width itself, not the last column, so that a drag to the right edge
  // lets GetPosition return exactly 1. With no owner both limits are 0.
  p.X = std::clamp(p.X, 0, std::max(w, 0));
  p.Y = std::clamp(p.Y, 0, std::max(h, 0));
  // An unchanged position raises no event, so dragging along outside a corner does not make the
  // page recompute.
  if (p.X == FPos.X && p.Y == FPos.Y) return;
  // The old place is repainted with the new one.
  Refresh();
  FPos = p;
  Refresh();
  DoChange(this);
}

// The rectangle is in the ring frame's coordinates and may reach beyond the palette. A picture 11
// wide at X = 20 covers 15 to 26, because the half is cut to 5.
TRect TFrameColorBoxCaret::GetPaintRect() {
  if (!FImage) return TRect{0, 0, 0, 0};
  const int32_t w = FImage->Params.Size.cx, h = FImage->Params.Size.cy;
  const int32_t l = FPos.X - w / 2, t = FPos.Y - h / 2;
  return TRect{l, t, l + w, t + h};
}

// Moving the ring changes FPos and not the frame's own place, so the picture's rectangle has to be
// added to the repaint region here.
void TFrameColorBoxCaret::DoRefresh(TPaintRgn& rgn) {
  TFrameControl::DoRefresh(rgn);
  rgn.AddRect(GetPaintRect());
}

void TFrameColorBoxCaret::DoPaint(TDrawSurface* surface) {
  if (!surface || !FImage) return;
  const TRect r = GetPaintRect();
  surface->DrawImage(FImage.Get(), r, r.Left, r.Top);
}

// Returning 0 everywhere lets the press go through to the palette underneath, whose mouse event
// then moves the ring.
int32_t TFrameColorBoxCaret::HitTest(int32_t, int32_t) {
  return 0;
}

// ---------------------------------------------------------------------------------------------
// TFrameZYLColorBar

TFrameZYLColorBar::TFrameZYLColorBar(TDrawFrame* frame) : TFrameColorBar(frame) {
  SetOrientation(orVertical);
  FArrow = LoadColorDlgImage(cdi_BarArrow, ColorScale(this));
  // The side borders make room for an arrow and a gap of 3 on each side of the line. The half
  // arrow height above and below keeps the arrow whole when it points at either end.
  if (FArrow) SetBorders(TSize{FArrow->Params.Size.cx + 3, FArrow->Params.Size.cy / 2});
}

void TFrameZYLColorBar::Dispose() {
  FArrow = nullptr;
  TFrameColorBar::Dispose();
}

// The base class calls this from its paint and keeps the result. Without an arrow picture the
// plain black line of the base is used.
TRef<TImage> TFrameZYLColorBar::AllocCaret(TSize size) {
  TBitmap* arrow = FArrow ? FArrow->GetOriginalBitmap() : nullptr;
  if (!arrow) return TFrameColorBar::AllocCaret(size);
  if (size.cx < 1 || size.cy < 1 || !AllocImageFromBitmap) return nullptr;
  TRef<TSysDirectWrapper> bitmap = AllocDirectSysBitmap(size.cx, size.cy, PF_BGRA8);
  TDirectBitmap* b = bitmap->Bitmap.Get();
  for (TFColorALine& row : b->Rows32) std::fill(row.begin(), row.end(), CLA_TRANSPARENT);
  const int32_t aw = arrow->Width, ah = arrow->Height;
  // The arrow is centred vertically, or cropped evenly when it is too tall. A caret 40 high with
  // an arrow of 10 fills rows 15 to 24; an arrow of 50 starts at its own row 5 and fills all 40.
  const int32_t top = std::max((size.cy - ah) / 2, 0);
  const int32_t bottom = std::min(top + ah, size.cy);
  const int32_t srcTop = ah > size.cy ? (ah - size.cy) / 2 : 0;
  const int32_t cols = std::min(size.cx, aw);
  std::vector<TFColorA> line(static_cast<size_t>(aw));
  for (int32_t y = top; y < bottom; ++y) {
    arrow->GetPixels32(std::span<TFColorA>(line), 0, 0, srcTop + y - top, aw);
    std::copy_n(line.begin(), cols, b->Rows32[size_t(y)].begin());
  }
  // The right half mirrors the left, so a second arrow points back from the right edge.
  for (TFColorALine& row : b->Rows32)
    for (int32_t c = size.cx / 2; c < size.cx; ++c) row[size_t(c)] = row[size_t(size.cx - 1 - c)];
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
}

// ---------------------------------------------------------------------------------------------
// TFrameColorPage

TFrameColorPage::TFrameColorPage(TDrawFrame* frame, TColorFormat format, TFixedColorParam fixed)
    : TFrameControl(frame) {
  FLineBevel = AllocFrameBevel(AddFrame(), CallSides).Get();
  FPaletteBevel = AllocFrameBevel(AddFrame(), CallSides).Get();

  FLine = New<TFrameColorLineEx>(AddFrame()).Get();
  FLine->SetOrientation(orVertical);
  // The format goes first, here and for the palette: the setters of the component ignore one that
  // does not belong to the current format, and a change of format may replace the component.
  FLine->SetFormat(format);
  FLine->SetChangedColor(fixed);

  FPalette = New<TFrameColorPalette>(AddFrame()).Get();
  FPalette->SetSize(1, 1);
  FPalette->SetFormat(format);
  FPalette->SetFixedColor(fixed);
  FPalette->SetFixedValue(format == cf_HSL && fixed == fcp_Lightness ? 0.5 : 0);

  FCaret = New<TFrameColorBoxCaret>(FPalette).Get();
  // Event 1 is the change event. The page listens to the ring and the arrows, but not to the
  // palette or the line, which it changes itself.
  FCaret->GetEvents()->Add(1, this);

  FBar = New<TFrameZYLColorBar>(FLine->AddFrame()).Get();
  FBar->SetOrientation(orVertical);
  BeginUpdate();
  FBar->SetValue(FPalette->GetFixedValue());
  EndUpdate();
  FBar->GetEvents()->Add(1, this);

  // Presses on the palette's border move the ring as well.
  FPaletteBevel->HitTransparent = false;
  FPaletteBevel->GetEvents()->Add(11, FCaret);
}

// At scale 1 this is 196 plus the line's width. GetRequiredHeight turns that into 172, and
// DoAfterSetSize then gives the palette's bevel a side of 152.
int32_t TFrameColorPage::GetRequiredWidth() {
  const double s = ColorScale(this);
  const int32_t sp = int32_t(10 * s), b = int32_t(2 * s), lw = int32_t(CMINCOLORLINESIZE.cx * s);
  return int32_t(128 * s) + lw + 4 * b + 6 * sp;
}

int32_t TFrameColorPage::GetRequiredHeight(int32_t width) {
  const double s = ColorScale(this);
  const int32_t sp = int32_t(10 * s), b = int32_t(2 * s), lw = int32_t(CMINCOLORLINESIZE.cx * s);
  return width - lw - 2 * sp - 2 * b;
}

void TFrameColorPage::DoAdjustSize(int32_t& width, int32_t& height) {
  TFrameControl::DoAdjustSize(width, height);
  const int32_t rw = GetRequiredWidth();
  width = std::max(width, rw);
  // The height is taken from the least width, not from the actual one, so a wide page may stay
  // low; DoAfterSetSize then limits the square by the height.
  height = std::max(height, GetRequiredHeight(rw));
}

void TFrameColorPage::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  if (fFrame) fFrame->SetClip(TRect{0, 0, fWidth, fHeight}, true);
  const double s = ColorScale(this);
  const int32_t sp = int32_t(10 * s), b = int32_t(2 * s), lw = int32_t(CMINCOLORLINESIZE.cx * s);
  // The palette stays square: its bevel's side is the smaller of what the width leaves beside the
  // line and what the height allows. The palette and the line lie inside their bevels by the bevel
  // width b.
  const int32_t d = std::min(GetRequiredHeight(fWidth) - 2 * sp, fHeight - 2 * sp);
  FPaletteBevel->SetBoundsRect(TRect{sp, sp, sp + d, sp + d});
  if (FPaletteBevel->fFrame) FPaletteBevel->fFrame->SetClip(TRect{0, 0, d, d}, true);
  FPalette->SetBoundsRect(TRect{sp + b, sp + b, sp + d - b, sp + d - b});
  const int32_t lx = sp + d + (3 * sp) / 2;
  FLineBevel->SetBoundsRect(TRect{lx, sp, lx + lw + 2 * b, sp + d});
  FLine->SetBoundsRect(TRect{lx + b, sp + b, lx + b + lw, sp + d - b});
}

// Y is turned over because the palette has 1 at the top. In a palette 148 wide and high, (1, 1)
// goes to column 147 and row 0. Values outside 0..1, such as the -1 of a missing hue, are held at
// the edge by SetPos.
void TFrameColorPage::MoveRing(double x, double y) {
  const int32_t w = FPalette->GetWidth(), h = FPalette->GetHeight();
  FCaret->SetPos(TPoint{int32_t(std::nearbyint((w - 1) * x)), int32_t(std::nearbyint((h - 1) * (1 - y)))});
}

// Each case picks the fixed component and leaves the other two, in the format's order, as ring
// coordinates and line constants. With green fixed, (0.2, 0.6, 0.8) puts the ring at (0.2, 0.8)
// and the arrows at 0.4.
void TFrameColorPage::SetValues(double a, double b, double c) {
  BeginUpdate();
  double fixed = 0, f1 = 0, f2 = 0, rx = 0, ry = 0;
  switch (GetFixedColor()) {
    case fcp_Red:
      fixed = a, f1 = rx = b, f2 = ry = c;
      break;
    case fcp_Green:
      fixed = b, f1 = rx = a, f2 = ry = c;
      break;
    case fcp_Blue:
      fixed = c, f1 = rx = a, f2 = ry = b;
      break;
    case fcp_Hue:
      // The hue line gets the constants 1 and 1 instead of the ring's values, which is why
      // EventProc need not touch it when the ring moves.
      fixed = a, f1 = 1, f2 = 1, rx = b, ry = c;
      break;
    case fcp_Saturation:
      // The line shows the saturation of the ring's hue and value.
      fixed = b, f1 = rx = a, f2 = ry = c;
      break;
    default:  // brightness, lightness
      fixed = c, f1 = rx = a, f2 = ry = b;
      break;
  }
  FPalette->SetFixedValue(fixed);
  FLine->SetFixedColor1(f1);
  FLine->SetFixedColor2(f2);
  FBar->SetValue(1 - fixed);
  MoveRing(rx, ry);
  EndUpdate();
}

// A page in another format converts the colour and passes it to that format's setter. The updates
// nest, so the counter stays above 0 until the outermost EndUpdate.
bool TFrameColorPage::SetRGB(const TFColor& color) {
  BeginUpdate();
  double h, s, v;
  switch (GetColorFormat()) {
    case cf_RGB:
      SetValues(color.R / 255.0, color.G / 255.0, color.B / 255.0);
      break;
    case cf_HSB:
      RGB2HSB(color, h, s, v);
      SetHSB(h, s, v);
      break;
    case cf_HSL:
      RGB2HSL(color, h, s, v);
      SetHSL(h, s, v);
      break;
  }
  EndUpdate();
  return GetColorFormat() == cf_RGB;
}

bool TFrameColorPage::SetHSB(double h, double s, double b) {
  BeginUpdate();
  TFColor c;
  switch (GetColorFormat()) {
    case cf_HSB:
      SetValues(h < 0 ? 0 : h / 360, s, b);
      break;
    case cf_RGB:
      HSB2RGB(h, s, b, c);
      SetRGB(c);
      break;
    case cf_HSL: {
      double h2, s2, l2;
      HSB2RGB(h, s, b, c);
      RGB2HSL(c, h2, s2, l2);
      // The caller's hue is passed on instead of h2, because the trip through whole RGB bytes
      // would lose it for a grey. The hue means the same in both formats.
      SetHSL(h, s2, l2);
      break;
    }
  }
  EndUpdate();
  return GetColorFormat() == cf_HSB;
}

bool TFrameColorPage::SetHSL(double h, double s, double l) {
  BeginUpdate();
  TFColor c;
  switch (GetColorFormat()) {
    case cf_HSL:
      SetValues(h < 0 ? 0 : h / 360, s, l);
      break;
    case cf_RGB:
      HSL2RGB(h, s, l, c);
      SetRGB(c);
      break;
    case cf_HSB: {
      double h2, s2, b2;
      HSL2RGB(h, s, l, c);
      RGB2HSB(c, h2, s2, b2);
      SetHSB(h, s2, b2);
      break;
    }
  }
  EndUpdate();
  return GetColorFormat() == cf_HSL;
}

// Does the work of SetValues straight from a colour, reading it in the page's own format. With
// blue fixed, (255, 51, 0) gives the ring (1, 0.2), the fixed value 0 and the arrows at 1.
void TFrameColorPage::SetColor(const TFColorA& color) {
  BeginUpdate();
  const TFColor c = color.Color();
  const TFixedColorParam fixed = GetFixedColor();
  double fv = 0, rx = 0, ry = 0, f1 = 0, f2 = 0;
  if (fixed == fcp_Red || fixed == fcp_Green || fixed == fcp_Blue) {
    const double r = c.R / 255.0, g = c.G / 255.0, b = c.B / 255.0;
    fv = fixed == fcp_Red ? r : fixed == fcp_Green ? g : b;
    rx = fixed == fcp_Red ? g : r;
    ry = fixed == fcp_Blue ? g : b;
    f1 = rx, f2 = ry;
  } else {
    double h, s, v;
    if (GetColorFormat() == cf_HSB)
      RGB2HSB(c, h, s, v);
    else
      RGB2HSL(c, h, s, v);
    if (fixed == fcp_Hue) {
      // Greys have no hue: they show on the red palette.
      fv = h < 0 ? 0 : h / 360;
      rx = s, ry = v, f1 = 1, f2 = 1;
    } else {
      // Here a grey keeps -1 as its hue: the ring goes to the left edge and the line receives the
      // -1 as its first constant.
      const double hf = h < 0 ? -1 : h / 360;
      if (fixed == fcp_Saturation)
        fv = s, rx = hf, ry = v, f1 = hf, f2 = v;
      else
        fv = v, rx = hf, ry = s, f1 = hf, f2 = s;
    }
  }
  FPalette->SetFixedValue(fv);
  FLine->SetFixedColor1(f1);
  FLine->SetFixedColor2(f2);
  FBar->SetValue(1 - fv);
  MoveRing(rx, ry);
  EndUpdate();
}

void TFrameColorPage::GetPosition(double& x, double& y, double& fixed, bool hueException) {
  const int32_t w = FPalette->GetWidth(), h = FPalette->GetHeight();
  const TPoint p = FCaret->GetPos();
  x = w > 0 ? double(p.X) / w : 0;
  y = h > 0 ? 1 - double(p.Y) / h : 0;
  const double v = FBar->GetValue();
  // With the exception, the arrows at the very top stand for hue 0 instead of 1, which PaletteHue
  // would turn into 360. EventProc applies the same rule to the palette.
  fixed = hueException && GetFixedColor() == fcp_Hue && v == 0 ? 0 : 1 - v;
}

TFColorA TFrameColorPage::GetRGB() {
  double x, y, f, h, s, b;
  GetPosition(x, y, f, true);
  TFColor c{0, 0, 0};
  GetPaletteColorEx(GetColorFormat(), GetFixedColor(), c, h, s, b, x, y, f);
  return TFColorA{c.B, c.G, c.R, 255};
}

void TFrameColorPage::GetHSB(double& h, double& s, double& b) {
  double x, y, f;
  GetPosition(x, y, f, false);
  TFColor c;
  // Set beforehand because GetPaletteColorEx leaves its outputs alone when it returns false.
  h = -1, s = 0, b = 0;
  GetPaletteColorEx(GetColorFormat(), GetFixedColor(), c, h, s, b, x, y, f);
}

bool TFrameColorPage::GetHSL(double& h, double& s, double& b) {
  double x, y, f;
  // Unlike GetHSB this asks for the hue exception, so with the arrows at the top the hue is 0 and
  // not 360.
  GetPosition(x, y, f, true);
  TFColor c;
  h = -1, s = 0, b = 0;
  GetPaletteColorEx(GetColorFormat(), GetFixedColor(), c, h, s, b, x, y, f);
  return true;
}

void TFrameColorPage::SetUseColorManagement(bool value) {
  if (value == FUseColorManagement) return;
  FUseColorManagement = value;
  FPalette->SetUseColorManagement(value);
  FLine->SetUseColorManagement(value);
}

void TFrameColorPage::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  // Changes made between BeginUpdate and EndUpdate stop here, after the base class has seen them.
  if (eventID != 1 || IsUpdating()) return;
  if (sender == FBar) {
    const double v = FBar->GetValue();
    BeginUpdate();
    FPalette->SetFixedValue(GetFixedColor() == fcp_Hue && v <= 0 ? 0 : 1 - v);
    EndUpdate();
    DoChange(nullptr);
  } else if (sender == FCaret) {
    // The hue line has fixed constants and needs no redraw for the ring.
    if (GetFixedColor() != fcp_Hue) {
      // Every other line shows its component at the ring's two.
      const int32_t w = FPalette->GetWidth(), h = FPalette->GetHeight();
      const TPoint p = FCaret->GetPos();
      BeginUpdate();
      FLine->SetFixedColor1(w > 0 ? double(p.X) / w : 0);
      FLine->SetFixedColor2(h > 0 ? 1 - double(p.Y) / h : 0);
      EndUpdate();
    }
    DoChange(nullptr);
  }
}

}  // namespace orv
