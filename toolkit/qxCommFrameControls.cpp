/*
 * Draws a captioned colour or brush rectangle and an affinely placed picture as frame controls.
 * Setters store a value, bring derived state up to date and call Refresh, which lets DoRefresh
 * name the area and DoPaint later fill it from the same fields. In the panel the derived state is
 * the text element and its position, rebuilt from caption, font, colour and size. In the image
 * control it is the transform's offset, computed from centre and offset basis, and a dimmed copy
 * of the picture built on demand. Dispose drops the held references before the base class is
 * disposed.
 */
#include "toolkit/qxCommFrameControls.h"

#include <algorithm>
#include <cmath>

#include "imaging/qxBitmap.h"

namespace orv {

namespace {

using qxDrawFrameUtils::TMouseData;

bool IsVisibleColor(const TFColorA& c) {
  return c.A != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFramePanel

TFramePanel::TFramePanel(TDrawFrame* frame) : TFrameControl(frame) {}

void TFramePanel::Dispose() {
  Brush = nullptr;
  Text = nullptr;
  TFrameControl::Dispose();
}

// The area is refreshed before the change when the old colour was visible, because DoRefresh no
// longer reports the rectangle once the alpha is 0. A colour that turns visible is refreshed after
// the change for the same reason.
void TFramePanel::SetColor(const TFColorA& color) {
  if (Brush || IsEqualColorsA(color, Color, false)) return;
  const bool wasVisible = IsVisibleColor(Color);
  if (wasVisible) Refresh();
  Color = color;
  if (!wasVisible && IsVisibleColor(color)) {
    // The children's text backgrounds follow the panel's colour.
    if (!HasOwnFont) PerformControlFontChange();
    Refresh();
  }
}

void TFramePanel::SetBrush(TImage* image, bool owned) {
  if (Brush) {
    // Has to run while the old brush is still set: with a null image and a transparent colour the
    // later call reports no rectangle, and the old tiles would stay on screen.
    Refresh();
    Brush = nullptr;
  }
  Brush = TRef<TImage>::Hold(image, owned);
  Refresh();
}

void TFramePanel::SetCaption(const std::u16string& text) {
  if (text == Caption) return;
  Caption = text;
  RecreateText();
}

void TFramePanel::SetCaptionHAlign(THAlign align) {
  if (align == CaptionHAlign) return;
  CaptionHAlign = align;
  if (!Text) return;
  RealignText();
  Refresh();
}

void TFramePanel::SetFont(const TFontParams& font) {
  // The flag is tested too, so a first font equal to the default field still makes the panel stop
  // following the inherited one.
  if (HasOwnFont && IsEqualFonts(font, Font)) return;
  Font = font;
  HasOwnFont = true;
  RecreateText();
  PerformControlFontChange();
}

void TFramePanel::SetClip(bool value) {
  if (value == Clip) return;
  Clip = value;
  if (!fFrame) return;
  // The rectangle is set before clipping is switched on, so the frame does not clip to an earlier
  // one. While clipping is off, size changes do not update it.
  if (value) fFrame->SetClipRect(TRect{0, 0, fWidth, fHeight});
  fFrame->SetClipped(value);
}

void TFramePanel::RecreateText() {
  bool refreshed = false;
  if (Text) {
    // DoRefresh measures the present text element, so the old caption's area must be reported
    // before the element is released.
    Refresh();
    refreshed = true;
    Text = nullptr;
  }
  if (!fFrame || Caption.empty()) return;
  TFontParams font = GetControlFont();
  // An opaque text background is blended with the panel's colour by that colour's alpha, so that a
  // panel with its own font does not show a foreign box behind its letters.
  if (!font.Colors.Transparent) font.Colors.Back = MixFColorsEx(font.Colors.Back, Color.Color(), Color.A);
  Text = fFrame->AllocText(Caption, 1, int32_t(Caption.size()), font, rdoNone);
  RealignText();
  if (!refreshed) Refresh();
}

void TFramePanel::RealignText() {
  if (!Text) return;
  const int32_t w = Text->GetTextSize().Advance;
  switch (CaptionHAlign) {
    case ha_Left:
      TextX = 0;
      break;
    case ha_Right:
      TextX = std::max(0, fWidth - w);
      break;
    case ha_Center:
    default:
      TextX = std::max(0, (fWidth - w) / 2);
      break;
  }
  const TFontSize f = Text->GetFontSize();
  TextY = (fHeight - f.Height) / 2;
  fBaseline = TextY + f.Ascent;
}

TFontParams TFramePanel::GetControlFont() {
  // A font set on the panel is returned untouched, so neither the disabled ink nor the panel's
  // colour is applied to it here.
  if (HasOwnFont) return Font;
  TFontParams font = DisabledTextFont(this, TFrameControl::GetControlFont());
  if (IsVisibleColor(Color) && !font.Colors.Transparent) font.Colors.Back = Color.Color();
  return font;
}

void TFramePanel::DoEnableChange() {
  if (!HasOwnFont) {
    PerformControlFontChange();
    if (Text) {
      // Only the colours are replaced; the element and its position are kept, since being disabled
      // changes just the ink.
      Text->Font.Colors = GetControlFont().Colors;
      Refresh();
    }
  }
  TFrameControl::DoEnableChange();
}

void TFramePanel::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  // The frame was given the size as numbers, so the clip rectangle must be handed over again after
  // each resize. The caption is rebuilt below because its position depends on the size as well.
  if (Clip && fFrame) fFrame->SetClipRect(TRect{0, 0, fWidth, fHeight});
  if (!Caption.empty()) RecreateText();
}

int32_t TFramePanel::GetRequiredWidth() {
  return Text ? Text->GetTextWidth() : fWidth;
}

int32_t TFramePanel::GetRequiredHeight(int32_t) {
  return Text ? Text->GetFontSize().Height : fHeight;
}

void TFramePanel::DoRefresh(TPaintRgn& rgn) {
  if (Brush || IsVisibleColor(Color)) rgn.AddRect(0, 0, fWidth, fHeight);
  if (Text) rgn.AddRect(Text->GetInvalidateRect(TPoint{TextX, TextY}));
}

void TFramePanel::DoPaint(TDrawSurface* surface) {
  const TRect all{0, 0, fWidth, fHeight};
  if (Brush)
    surface->FillBrush(all, Brush.Get(), TPoint{0, 0});
  else if (IsVisibleColor(Color))
    surface->FillRect(all, Color);
  if (Text) {
    const TPoint at{TextX, TextY};
    surface->TextElementOut(Text.Get(), at, Text->GetInvalidateRect(at));
  }
}

void TFramePanel::DoMouse(TMouseData* mouse) {
  // The base handler still runs after the click, so the press is also handled as an ordinary mouse
  // event.
  if (MouseMode == cmm_Click && mouse->Action == mDown && mouse->Button == 1 && !mouse->Captured) DoClick();
  TFrameControl::DoMouse(mouse);
}

int32_t TFramePanel::HitTest(int32_t x, int32_t y) {
  return MouseMode == cmm_Transparent ? 0 : TFrameControl::HitTest(x, y);
}

// ---------------------------------------------------------------------------------------------
// TFrameImage

TFrameImage::TFrameImage(TDrawFrame* frame) : TFrameControl(frame) {
  Transform.Reset();
}

void TFrameImage::Dispose() {
  Transform.Free();
  DisabledImage = nullptr;
  Image = nullptr;
  TFrameControl::Dispose();
}

void TFrameImage::SetImage(TImage* image, bool owned, TImageSetMode mode) {
  // The reference is taken before the pictures are compared. When the same picture is given again
  // as owned, the caller's reference is released with this local instead of being leaked.
  TRef<TImage> next = TRef<TImage>::Hold(image, owned);
  if (image != Image.Get()) {
    // The dimmed copy belongs to the old picture; GetDisImage would go on returning it if it were
    // kept.
    DisabledImage = nullptr;
    Image = std::move(next);
    if (!GetEnabled()) GetDisImage();
  }
  if (mode == ism_ResetTransformAndAutoSize || mode == ism_ResetTransformOnly) ResetTransformation();
  if (mode == ism_ResetTransformAndAutoSize) SetSizeProp(ImageSize());
  Refresh();
}

// Turns "Center lands on Offset" into the place of the picture's own corner. With Offset (50, 40)
// and Center (16, 16) a pure shift gives (34, 24); with axes scaled by 2 the corner moves to (18,
// 8). Must run after every change of centre, offset or axes.
void TFrameImage::GetRealOrigin() {
  if (Transform.Mode != tm_Shift) {
    if (!BasisValid) {
      Transform.Offset = TFloatPoint{0, 0};
      return;
    }
    Transform.Offset = PointAtBasis(Offset, TFloatPoint{-Center.X, -Center.Y});
    Transformed = true;
    return;
  }
  Transform.Offset = TFloatPoint{Offset.Origin.X - Center.X, Offset.Origin.Y - Center.Y};
  Transformed = Transform.Offset.X != 0 || Transform.Offset.Y != 0;
}

void TFrameImage::SetTransformation(const TFloatPoint& offset, const TFloatPoint& center,
                                    const TFlatVector& axisX, const TFlatVector& axisY) {
  Center = center;
  Transform.SetVectors(axisX, axisY);
  // The mode follows from the axes just set. A pure shift needs only the origin, so BasisValid is
  // false there without meaning an error; tests for a drawable picture therefore accept either
  // tm_Shift or a valid basis.
  if (Transform.Mode != tm_Shift) {
    BasisValid = InitBasis(Offset, offset, axisX, axisY);
  } else {
    Offset.Origin = offset;
    BasisValid = false;
  }
  GetRealOrigin();
  Refresh();
}

void TFrameImage::SetCenter(const TFloatPoint& p) {
  Center = p;
  GetRealOrigin();
  Refresh();
}

void TFrameImage::SetOffset(const TFloatPoint& p) {
  if (!BasisValid) {
    Offset.Origin = p;
  } else {
    // The axes are copied first because InitBasis rewrites the basis they are read from. They
    // already formed a valid basis, so failure here is a broken invariant.
    const TFlatVector ax = Offset.AxisX, ay = Offset.AxisY;
    if (!InitBasis(Offset, p, ax, ay)) ORV_ASSERT_FAIL("");
  }
  GetRealOrigin();
  Refresh();
}

void TFrameImage::ScaleImage(float scale, float cx, float cy) {
  const TSize s = ImageSize();
  // For a control of 100 by 100, a picture of 50 by 50, scale 2 and anchor 0.5, the centre (25,
  // 25) lands on (50, 50) and the picture fills the control exactly.
  const TFloatPoint center = Image ? TFloatPoint{float(s.cx) * cx, float(s.cy) * cy} : TFloatPoint{0, 0};
  SetTransformation(TFloatPoint{float(fWidth) * cx, float(fHeight) * cy}, center, TFlatVector{scale, 0},
                    TFlatVector{0, scale});
}

void TFrameImage::ScaleByDPI(bool force) {
  if (!Image) {
    SetSize(0, 0);
    return;
  }
  TControlStyles* styles = GetControlStyles();
  const double s = styles ? styles->ScaleX : 1.0;
  if (!force && std::fabs(s - 1) < 0.0001) return;
  const TSize size = ImageSize();
  // Rounded up so that the scaled picture is not cut: 33 pixels at 1.25 give 41.25, hence 42. The
  // size must be set before ScaleImage, which takes its anchor from the control's width and
  // height.
  SetSize(int32_t(std::ceil(size.cx * s)), int32_t(std::ceil(size.cy * s)));
  ScaleImage(float(s), 0.5f, 0.5f);
}

void TFrameImage::ResetTransformation() {
  Transformed = false;
  BasisValid = false;
  Center = TFloatPoint{0, 0};
  Offset.Origin = TFloatPoint{0, 0};
  Transform.Offset = TFloatPoint{0, 0};
  Transform.ResetVectors();
  Refresh();
}

void TFrameImage::SetOpacity(float value) {
  if (value == Transform.Opacity) return;
  Transform.Opacity = value;
  Refresh();
}

void TFrameImage::SetNearest(bool value) {
  if (value == Transform.Nearest) return;
  Transform.Nearest = value;
  Refresh();
}

void TFrameImage::SetBkColor(const TFColorA& color) {
  if (IsEqualColorsA(color, BkColor, false)) return;
  BkColor = color;
  Refresh();
}

void TFrameImage::SetDisableMode(TDisableImageMode mode) {
  if (mode == DisableMode) return;
  DisableMode = mode;
  Refresh();
}

// The inverse of the placement: with Offset.X 50 and Center.X 16, control x 60 is picture x 26.
// Without a usable basis the answer is (0, 0), which is also a real picture point, so callers
// cannot tell the two apart by the result.
TFloatPoint TFrameImage::ClientToImagePos(int32_t x, int32_t y) const {
  if (Transform.Mode == tm_Shift)
    return TFloatPoint{float(x) - Offset.Origin.X + Center.X, float(y) - Offset.Origin.Y + Center.Y};
  if (!BasisValid) return TFloatPoint{0, 0};
  const TFloatPoint p = PointToNewBasis(Offset, TFloatPoint{float(x), float(y)});
  return TFloatPoint{p.X + Center.X, p.Y + Center.Y};
}

bool TFrameImage::CanImageDraw() const {
  return fFrame && Image && (Transform.Mode == tm_Shift || BasisValid) && Transform.Opacity > 0;
}

TRect TFrameImage::GetAroundBox() const {
  if (!Image || (Transform.Mode != tm_Shift && !BasisValid)) return TRect{0, 0, 0, 0};
  const TSize s = ImageSize();
  if (Transformed) return Transform.GetAroundBox(s.cx, s.cy);
  return TRect{0, 0, s.cx, s.cy};
}

// Built at first need and kept until SetImage brings another picture. Null when there is no
// picture, no original bitmap, no allocator or no direct bitmap; nothing is stored then, so the
// next call tries again.
TImage* TFrameImage::GetDisImage() {
  if (DisabledImage || !Image) return DisabledImage.Get();
  TBitmap* original = Image->GetOriginalBitmap();
  if (!original || !AllocImageFromBitmap) return nullptr;
  TRef<TBitmap> copy = ConvertBitmap(original, PF_BGRA8, ClassOf<TDirectBitmap>());
  auto* pixels = dynamic_cast<TDirectBitmap*>(copy.Get());
  if (!pixels) return nullptr;
  // Only alpha changes: 255 becomes 127 and 1 becomes 0.
  for (int32_t y = 0; y < pixels->Height; ++y)
    for (TFColorA& p : pixels->Rows32[size_t(y)]) p.A = uint8_t(p.A >> 1);
  DisabledImage = AllocImageFromBitmap(std::move(copy), u"");
  return DisabledImage.Get();
}

void TFrameImage::DoRefresh(TPaintRgn& rgn) {
  rgn.Clear();
  if (IsVisibleColor(BkColor)) rgn.AddRect(0, 0, fWidth, fHeight);
  if (Transform.Opacity > 0) rgn.AddRect(GetAroundBox());
}

void TFrameImage::DoPaint(TDrawSurface* surface) {
  if (IsVisibleColor(BkColor)) surface->FillRect(TRect{0, 0, fWidth, fHeight}, BkColor);
  if (!Image || !(Transform.Mode == tm_Shift || BasisValid) || !(Transform.Opacity > 0)) return;
  // A disabled picture whose dimmed copy cannot be made is not drawn at all; the background above
  // is already painted by then.
  TImage* image = GetEnabled() || DisableMode == dim_None ? Image.Get() : GetDisImage();
  if (!image) return;
  const TSize s = ImageSize();
  // The plain draw knows neither offset nor opacity, so it serves only an unshifted, unscaled and
  // fully opaque picture.
  if (Transform.Mode == tm_Shift && !Transformed && Transform.Opacity >= 1)
    surface->DrawImage(image, TRect{0, 0, s.cx, s.cy}, 0, 0);
  else
    surface->DrawImageEx(image, Transform.GetAroundBox(s.cx, s.cy), Transform);
}

void TFrameImage::DoEnableChange() {
  TFrameControl::DoEnableChange();
  if (DisableMode != dim_None) Refresh();
}

int32_t TFrameImage::HitTest(int32_t x, int32_t y) {
  if (HitAlpha < 1) return TFrameControl::HitTest(x, y);
  if (HitAlpha > 255) return 0;
  // The background is judged by its own alpha, without the picture's opacity, and counts only
  // inside the control's rectangle.
  if (BkColor.A != 0 && BkColor.A >= HitAlpha && TFrameControl::HitTest(x, y)) return 1;
  if (!Image) return 0;
  int32_t ix = x, iy = y;
  if (BasisValid || Transformed) {
    const TFloatPoint p = ClientToImagePos(x, y);
    ix = int32_t(RoundEven(p.X));
    iy = int32_t(RoundEven(p.Y));
  }
  const TSize s = ImageSize();
  int32_t a = 0;
  if (ix >= 0 && iy >= 0 && ix < s.cx && iy < s.cy) {
    // Read from the normal picture, never the dimmed copy, so disabling the control does not
    // change where it can be hit. Pixels in a format other than PF_BGRA8 count as fully opaque.
    TDirectBitmap* pixels = GetDirectBitmap(Image.Get());
    if (!pixels)
      a = 0;
    else if (pixels->PixelFormat != PF_BGRA8)
      a = 255;
    else if (iy < pixels->Height && ix < pixels->Width)
      a = pixels->Rows32[size_t(iy)][size_t(ix)].A;
  }
  // With HitAlpha 128 a pixel of alpha 200 is missed at opacity 0.5 (100) and hit at 0.75 (150).
  return RoundEven(double(a) * double(Transform.Opacity)) >= HitAlpha ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------

TFontParams DisabledTextFont(TFrameControl* control, TFontParams font) {
  // Without a control or its styles the font comes back unchanged.
  if (control && !control->GetEnabled())
    if (TControlStyles* styles = control->GetControlStyles()) font.Colors.Text = styles->Shadow3D.Color();
  return font;
}

TRef<TFramePanel> AllocFramePanel(TDrawFrame* frame, const std::u16string& name) {
  TRef<TFramePanel> panel = New<TFramePanel>(frame);
  panel->SetName(name);
  return panel;
}

TRef<TFrameImage> AllocFrameImage(TDrawFrame* frame, const std::u16string& name) {
  TRef<TFrameImage> image = New<TFrameImage>(frame);
  image->SetName(name);
  return image;
}

}  // namespace orv
