/*
 * Computes the colour fields of the picker and shows them in three controls. One set of routines
 * maps a point and a fixed value to a colour, for a whole picture or for a single point. The
 * palette and the line keep a finished picture and rebuild it when a property or their size
 * changes; painting only draws it, first making a copy in display colours if colour management is
 * on. The bar lies over its parent control, follows its size and turns mouse positions into a
 * value from 0 to 1. Display transforms are shared by the controls and guarded by a mutex.
 */
#include "colours/qxFrameColorPalette.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "colours/qxColorUtils.h"
#include "foundation/SysObj.h"
#include "foundation/qxUnits.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxColorProfile.h"
#include "imaging/qxPixelFormat.h"
#include "toolkit/qxDrawSurface.h"

namespace orv {

using qxDrawFrameUtils::TMouseData;

namespace {

double Limit01(double v) {
  // A value that is not a number counts as 0.
  if (!(v > 0)) return 0;
  return v > 1 ? 1 : v;
}

// round(v x 255) (halves to even) limited to 0..255.
int32_t ByteOf(double v) {
  const double r = std::nearbyint(v * 255.0);
  // Tested before the cast, since casting a value that is not a number or is out of range to an
  // integer is undefined. The negated test catches the former too. An input of 0.5 gives 127.5 and
  // so 128.
  if (!(r > 0)) return 0;
  return r >= 255 ? 255 : static_cast<int32_t>(r);
}

// The hue rule of the line: like PaletteHue, but 1 and above is 0.
double LineHue(double v) {
  if (v < 0) return -1;
  if (v >= 1) return 0;
  return v * 360;
}

// TFColor lists blue first, so the order is turned here. The arguments must already lie in 0..255,
// because the casts would cut off higher bits.
TFColor RgbOf(int32_t r, int32_t g, int32_t b) {
  return TFColor{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
}

// The transform from sRGB to the display profile the colour fields were last drawn for. A palette is
// redrawn on every drag of the picker, and making a transform costs more than converting the picture,
// so it is made once per display profile.
std::mutex DisplayTransformLock;
// The profile is kept along with its transform as the key to it. Both may be touched only under
// the lock.
TRef<TColorProfile> DisplayTransformProfile;
TRef<TColorTransform> DisplayTransformKept;

// After this the next call of DisplayTransform finds no kept profile and asks for the transform
// again.
void EndColorPalette() {
  std::lock_guard<std::mutex> guard(DisplayTransformLock);
  DisplayTransformKept = nullptr;
  DisplayTransformProfile = nullptr;
}

TUnitRegistration ColorPaletteUnit(uo_qxFrameColorPalette, "qxFrameColorPalette", nullptr, EndColorPalette);

// Nil when the display needs no transform from sRGB. Callers may share the transform across threads.
TRef<TColorTransform> DisplayTransform() {
  TColorProfile* display = DefColorProfile();
  std::lock_guard<std::mutex> guard(DisplayTransformLock);
  // Without a display profile nothing can be matched, so the transform is requested on each call.
  // Otherwise a request is made only when the profile object differs from the kept one; a nil
  // transform is kept as well.
  if (!display || display != DisplayTransformProfile.Get()) {
    DisplayTransformKept = GetColorTransform(sRGB.Get(), display);
    DisplayTransformProfile = TRef<TColorProfile>(display);
  }
  return DisplayTransformKept;
}

}  // namespace

// The source stays as it is, so the controls can drop the copy and make another. The copy has no
// alpha channel, which suits the opaque palette and line pictures. Null means that there was no
// usable bitmap or no image factory, and the controls then draw the original.
TRef<TImage> AllocColorManagedCopy(TImage* image) {
  TBitmap* source = image ? image->GetOriginalBitmap() : nullptr;
  if (!source || source->Width < 1 || source->Height < 1 || !AllocImageFromBitmap) return nullptr;
  TRef<TSysDirectWrapper> copy = AllocDirectSysBitmap(source->Width, source->Height, PF_BGR8);
  copy->Assign(source);
  // Without a transform the plain copy is still returned, so the caller has something to keep and
  // does not repeat the copying at the next paint.
  if (TRef<TColorTransform> transform = DisplayTransform()) transform->ApplyProfile(copy.Get());
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(copy)), u"");
}

// Hue and saturation belong to both HSB and HSL, so they survive a change between these two;
// brightness and lightness do not.
bool IsColorParamOfFormat(TColorFormat format, TFixedColorParam param) {
  switch (format) {
    case cf_RGB:
      return param == fcp_Red || param == fcp_Green || param == fcp_Blue;
    case cf_HSB:
      return param == fcp_Hue || param == fcp_Saturation || param == fcp_Brightness;
    case cf_HSL:
      return param == fcp_Hue || param == fcp_Saturation || param == fcp_Lightness;
  }
  return false;
}

// Negative input gives -1, the mark for no hue. The top end stays 360 here, while the line's rule
// turns it to 0; 0.5 gives 180 in both.
double PaletteHue(double v) {
  if (v < 0) return -1;
  if (v >= 1) return 360;
  return v * 360;
}

// Only the horizontal factor is used, for heights too. Without a control or its styles the scale
// is 1.
double ColorScale(TFrameControl* control) {
  TControlStyles* styles = control ? control->GetControlStyles() : nullptr;
  return styles ? styles->ScaleX : 1.0;
}

// ---------------------------------------------------------------------------------------------
// Routines

TRef<TImage> AllocPaletteImage(TSize size, TColorFormat format, TFixedColorParam fixed, double fixedValue) {
  if (size.cx < 1 || size.cy < 1 || !AllocImageFromBitmap) return nullptr;
  TRef<TSysDirectWrapper> bitmap = AllocDirectSysBitmap(size.cx, size.cy, PF_BGRA8);
  // The fixed component is the same for the whole picture, so it is brought into its range once
  // here: a byte for RGB, degrees for the hue, 0 to 1 for the rest.
  double v = fixedValue;
  int32_t fixedByte = 0;
  switch (fixed) {
    case fcp_Red:
    case fcp_Green:
    case fcp_Blue:
      fixedByte = ByteOf(v);
      break;
    case fcp_Hue:
      v = PaletteHue(v);
      break;
    case fcp_Saturation:
    case fcp_Brightness:
    case fcp_Lightness:
      v = Limit01(v);
      break;
    default:
      ORV_ASSERT_FAIL(" >> AllocPaletteImage:  << ");
      break;
  }
  const bool valid = IsColorParamOfFormat(format, fixed);
  const bool hsb = format == cf_HSB;
  if (hsb && fixed == fcp_Hue) {
    // The picker's square: saturation across, brightness down, one hue.
    std::vector<double> saturations(size_t(size.cx));
    // The same coordinates as in the general loop below, computed once because each row uses the
    // same saturations.
    for (int32_t col = 0; col < size.cx; ++col) saturations[size_t(col)] = double(col) / size.cx;
    for (int32_t r = 0; r < size.cy; ++r)
      HSBRowOfHue(v, 1.0 - double(r) / size.cy, saturations.data(), size.cx,
                  bitmap->Bitmap->Rows32[size_t(r)].data());
    return AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
  }
  // Declared outside the loops so that a component without a case leaves a defined colour, black.
  TFColor c = RgbOf(0, 0, 0);
  for (int32_t r = 0; r < size.cy; ++r) {
    // Rows run downwards while the value runs upwards. With 4 rows y is 1, 0.75, 0.5 and 0.25, so
    // the bottom row does not reach 0; likewise x ends at 0.75 with 4 columns.
    const double y = 1.0 - double(r) / size.cy;
    TFColorA* row = bitmap->Bitmap->Rows32[size_t(r)].data();
    for (int32_t col = 0; col < size.cx; ++col) {
      const double x = double(col) / size.cx;
      if (!valid) ORV_ASSERT_FAIL(" >> AllocPaletteImage: A Fixed Parameter is Incorrect << ");
      switch (fixed) {
        case fcp_Red:
          c = RgbOf(fixedByte, ByteOf(x), ByteOf(y));
          break;
        case fcp_Green:
          c = RgbOf(ByteOf(x), fixedByte, ByteOf(y));
          break;
        case fcp_Blue:
          c = RgbOf(ByteOf(x), ByteOf(y), fixedByte);
          break;
        case fcp_Hue:
          hsb ? HSB2RGB(v, x, y, c) : HSL2RGB(v, x, y, c);
          break;
        case fcp_Saturation:
          // Since x stays below 1, the product stays below 360 and needs no hue rule.
          hsb ? HSB2RGB(x * 360, v, y, c) : HSL2RGB(x * 360, v, y, c);
          break;
        case fcp_Brightness:
          HSB2RGB(x * 360, y, v, c);
          break;
        case fcp_Lightness:
          HSL2RGB(x * 360, y, v, c);
          break;
        default:
          break;  // the pixel keeps the colour computed last
      }
      row[col] = TFColorA{c.B, c.G, c.R, 255};
    }
  }
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
}

// The colour of one point by the same choice of axes as AllocPaletteImage, without making a
// picture. All three inputs are limited first, so a point outside the square gets the colour of
// the nearest edge.
TFColor GetPaletteRGB(double x, double y, TColorFormat format, TFixedColorParam fixed, double fixedValue) {
  x = Limit01(x);
  y = Limit01(y);
  fixedValue = Limit01(fixedValue);
  TFColor c = RgbOf(0, 0, 0);
  // RGB is settled apart because its components go through bytes; the other formats compute with
  // fractions and degrees.
  if (format == cf_RGB) {
    switch (fixed) {
      case fcp_Red:
        return RgbOf(ByteOf(fixedValue), ByteOf(x), ByteOf(y));
      case fcp_Green:
        return RgbOf(ByteOf(x), ByteOf(fixedValue), ByteOf(y));
      case fcp_Blue:
        return RgbOf(ByteOf(x), ByteOf(y), ByteOf(fixedValue));
      default:
        ORV_ASSERT_FAIL(" >> GetPaletteColor: A Fixed Parameter is Incorrect << ");
        return c;
    }
  }
  const bool hsb = format == cf_HSB;
  switch (fixed) {
    case fcp_Hue:
      hsb ? HSB2RGB(PaletteHue(fixedValue), x, y, c) : HSL2RGB(PaletteHue(fixedValue), x, y, c);
      break;
    case fcp_Saturation:
      hsb ? HSB2RGB(PaletteHue(x), fixedValue, y, c) : HSL2RGB(PaletteHue(x), fixedValue, y, c);
      break;
    case fcp_Brightness:
      if (!hsb) ORV_ASSERT_FAIL(" >> GetPaletteColor: A Fixed Parameter is Incorrect << ");
      HSB2RGB(PaletteHue(x), y, fixedValue, c);
      break;
    case fcp_Lightness:
      if (format != cf_HSL) ORV_ASSERT_FAIL(" >> GetPaletteColor: A Fixed Parameter is Incorrect << ");
      HSL2RGB(PaletteHue(x), y, fixedValue, c);
      break;
    default:
      ORV_ASSERT_FAIL(" >> GetPaletteColor: A Fixed Parameter is Incorrect << ");
      break;
  }
  return c;
}

// Gives the colour at a point together with its hue, saturation and brightness, whatever the
// format. The three values are first put in the format's own order. In RGB with blue fixed at 0,
// the point (1, 0.2) gives the bytes 255, 51 and 0.
bool GetPaletteColorEx(TColorFormat format, TFixedColorParam fixed, TFColor& color, double& h, double& s,
                       double& b, double x, double y, double fixedValue) {
  // Nothing has been written yet at this point, so the caller's initial values remain as the
  // result.
  if (!IsColorParamOfFormat(format, fixed)) return false;
  double v1 = 0, v2 = 0, v3 = 0;
  switch (fixed) {
    case fcp_Red:
      v1 = ByteOf(fixedValue), v2 = ByteOf(x), v3 = ByteOf(y);
      break;
    case fcp_Green:
      v1 = ByteOf(x), v2 = ByteOf(fixedValue), v3 = ByteOf(y);
      break;
    case fcp_Blue:
      v1 = ByteOf(x), v2 = ByteOf(y), v3 = ByteOf(fixedValue);
      break;
    case fcp_Hue:
      v1 = PaletteHue(fixedValue), v2 = Limit01(x), v3 = Limit01(y);
      break;
    case fcp_Saturation:
      v1 = PaletteHue(x), v2 = Limit01(fixedValue), v3 = Limit01(y);
      break;
    default:  // brightness, lightness
      v1 = PaletteHue(x), v2 = Limit01(y), v3 = Limit01(fixedValue);
      break;
  }
  switch (format) {
    case cf_RGB:
      color = RgbOf(int32_t(v1), int32_t(v2), int32_t(v3));
      RGB2HSB(color, h, s, b);
      break;
    case cf_HSB:
      // The values are handed back directly instead of being derived from the colour. A hue chosen
      // at saturation 0 would be lost on the way through RGB.
      h = v1, s = v2, b = v3;
      HSB2RGB(v1, v2, v3, color);
      break;
    case cf_HSL:
      HSL2RGB(v1, v2, v3, color);
      // The lightness values are not returned: HSL input comes back as HSB too, by way of the
      // rounded colour.
      RGB2HSB(color, h, s, b);
      break;
  }
  return true;
}

// Fills the bitmap with four blocks. It is left untouched when it is smaller than 2 by 2 or lacks
// the 32-bit rows written to here.
void FillCheckerBitmap(TDirectBitmap* bitmap) {
  if (!bitmap || bitmap->Width < 2 || bitmap->Height < 2 || bitmap->Rows32.size() < size_t(bitmap->Height))
    return;
  const int32_t hw = bitmap->Width / 2, hh = bitmap->Height / 2;
  const TFColorA grey{160, 160, 160, 255};
  for (int32_t y = 0; y < bitmap->Height; ++y) {
    TFColorALine& row = bitmap->Rows32[size_t(y)];
    // White where both tests agree, at the top left and the bottom right. In a 16 by 16 bitmap (3,
    // 3) is white and (10, 3) grey. With an odd size the right and lower blocks are one pixel
    // larger.
    for (int32_t x = 0; x < bitmap->Width; ++x) row[size_t(x)] = ((x < hw) == (y < hh)) ? CLA_WHITE : grey;
  }
}

// ---------------------------------------------------------------------------------------------
// TFrameColorPalette

void TFrameColorPalette::Dispose() {
  FCMImage = nullptr;
  FImage = nullptr;
  TFrameControl::Dispose();
}

void TFrameColorPalette::DoPaint(TDrawSurface* surface) {
  if (!surface || !FImage) return;
  // The converted copy is made at the first paint that needs it, so a picture replaced before it
  // is ever shown costs no conversion. If no copy can be made, the original is drawn.
  if (FUseColorManagement && !FCMImage) FCMImage = AllocColorManagedCopy(FImage.Get());
  TImage* shown = FUseColorManagement && FCMImage ? FCMImage.Get() : FImage.Get();
  surface->DrawImage(shown, TRect{0, 0, shown->Params.Size.cx, shown->Params.Size.cy}, 0, 0);
}

int32_t TFrameColorPalette::GetRequiredWidth() {
  return 128;
}

int32_t TFrameColorPalette::GetRequiredHeight(int32_t width) {
  return width >= 128 ? width : 128;
}

void TFrameColorPalette::DoAdjustSize(int32_t& width, int32_t& height) {
  TFrameControl::DoAdjustSize(width, height);
  width = std::max(width, GetRequiredWidth());
  // The width is settled first because the least height depends on it: a palette 200 wide must be
  // at least 200 high.
  height = std::max(height, GetRequiredHeight(width));
}

void TFrameColorPalette::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  // Rebuilding is costly, so a call that leaves the size as it was keeps the picture.
  if (!FImage || FImage->Params.Size.cx != fWidth || FImage->Params.Size.cy != fHeight) UpdatePalette();
}

int32_t TFrameColorPalette::HitTest(int32_t x, int32_t y) {
  // A margin of 5 scaled units around the palette counts as a hit, which makes the edge values
  // easier to reach; the ring limits such points to the palette.
  const int32_t d = ColorScaled(this, 5);
  return x >= -d && y >= -d && x < fWidth + d && y < fHeight + d ? 1 : 0;
}

// Keeps the rule that the fixed component belongs to the format. Hue stays hue from HSB to HSL,
// while brightness becomes lightness. The fixed value itself is not converted.
void TFrameColorPalette::SetFormat(TColorFormat value) {
  if (value == FFormat) return;
  FFormat = value;
  switch (value) {
    case cf_RGB:
      // Relies on red, green and blue coming first in the enumeration, with blue as the last of
      // them.
      if (FFixed > fcp_Blue) FFixed = fcp_Blue;
      break;
    case cf_HSB:
      if (!IsColorParamOfFormat(cf_HSB, FFixed)) FFixed = fcp_Brightness;
      break;
    case cf_HSL:
      if (!IsColorParamOfFormat(cf_HSL, FFixed)) FFixed = fcp_Lightness;
      break;
  }
  UpdatePalette();
  DoChange(nullptr);
}

// A component foreign to the format is ignored without notice, so a caller changing both has to
// set the format first.
void TFrameColorPalette::SetFixedColor(TFixedColorParam value) {
  if (value == FFixed || !IsColorParamOfFormat(FFormat, value)) return;
  FFixed = value;
  UpdatePalette();
  DoChange(nullptr);
}

// The comparison is exact, so even a tiny difference redraws the whole picture. The value is
// stored unlimited; AllocPaletteImage limits it when drawing.
void TFrameColorPalette::SetFixedValue(double value) {
  if (value == FFixedValue) return;
  FFixedValue = value;
  UpdatePalette();
  DoChange(this);
}

void TFrameColorPalette::SetUseColorManagement(bool value) {
  if (value == FUseColorManagement) return;
  FUseColorManagement = value;
  FCMImage = nullptr;
  Refresh();
}

void TFrameColorPalette::UpdatePalette() {
  if (fWidth < 1 && fHeight < 1) return;
  FImage = AllocPaletteImage(TSize{fWidth, fHeight}, FFormat, FFixed, FFixedValue);
  // The converted copy belongs to the previous picture and must go with it, or DoPaint would keep
  // showing the old colours.
  FCMImage = nullptr;
  Refresh();
}

// ---------------------------------------------------------------------------------------------
// TFrameColorLineEx

void TFrameColorLineEx::Dispose() {
  FCMImage = nullptr;
  FImage = nullptr;
  TFrameControl::Dispose();
}

void TFrameColorLineEx::DoPaint(TDrawSurface* surface) {
  if (!surface || !FImage) return;
  if (FUseColorManagement && !FCMImage) FCMImage = AllocColorManagedCopy(FImage.Get());
  TImage* shown = FUseColorManagement && FCMImage ? FCMImage.Get() : FImage.Get();
  surface->DrawImage(shown, TRect{0, 0, fWidth, fHeight}, 0, 0);
}

int32_t TFrameColorLineEx::GetRequiredWidth() {
  return ColorScaled(this, FOrientation == orHorizontal ? 128 : CMINCOLORLINESIZE.cx);
}

int32_t TFrameColorLineEx::GetRequiredHeight(int32_t) {
  return ColorScaled(this, FOrientation == orHorizontal ? CMINCOLORLINESIZE.cy : 128);
}

void TFrameColorLineEx::DoAdjustSize(int32_t& width, int32_t& height) {
  TFrameControl::DoAdjustSize(width, height);
  width = std::max(width, GetRequiredWidth());
  height = std::max(height, GetRequiredHeight(width));
}

void TFrameColorLineEx::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  if (!FImage || FImage->Params.Size.cx != fWidth || FImage->Params.Size.cy != fHeight) UpdateImage();
}

// The old picture is dropped first, so a line without an area has none and DoPaint draws nothing.
void TFrameColorLineEx::UpdateImage() {
  FImage = nullptr;
  if (fWidth < 1 || fHeight < 1 || !AllocImageFromBitmap) return;
  TRef<TDirectBitmap> bitmap = FOrientation == orVertical ? AllocVBitmap() : AllocHBitmap();
  FImage = AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
  FCMImage = nullptr;
  Refresh();
}

TRef<TDirectBitmap> TFrameColorLineEx::AllocHBitmap() {
  if (fWidth < 1 || fHeight < 1) return nullptr;
  TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(fWidth, fHeight, PF_BGRA8);
  TFColorALine& first = bitmap->Rows32[0];
  for (int32_t x = 0; x < fWidth; ++x) {
    TFColor c;
    GetRGB(x, 0, c);
    first[size_t(x)] = TFColorA{c.B, c.G, c.R, 255};
  }
  // The colour depends on x alone, so one computed row serves for all.
  for (int32_t y = 1; y < fHeight; ++y) bitmap->Rows32[size_t(y)] = first;
  return bitmap;
}

TRef<TDirectBitmap> TFrameColorLineEx::AllocVBitmap() {
  if (fWidth < 1 || fHeight < 1) return nullptr;
  TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(fWidth, fHeight, PF_BGRA8);
  // The colour depends on y alone: one computation per row, then the row is filled.
  for (int32_t y = 0; y < fHeight; ++y) {
    TFColor c;
    GetRGB(0, y, c);
    std::fill(bitmap->Rows32[size_t(y)].begin(), bitmap->Rows32[size_t(y)].end(),
              TFColorA{c.B, c.G, c.R, 255});
  }
  return bitmap;
}

void TFrameColorLineEx::GetValues(int32_t x, int32_t y, double& v1, double& v2, double& v3) {
  double p;
  if (FOrientation == orVertical)
    p = fHeight > 0 ? 1.0 - double(y) / fHeight : 0;
  else
    p = fWidth > 0 ? double(x) / fWidth : 0;
  switch (FChanged) {
    case fcp_Red:
      v1 = ByteOf(p), v2 = ByteOf(FFixedColor1), v3 = ByteOf(FFixedColor2);
      break;
    case fcp_Green:
      v1 = ByteOf(FFixedColor1), v2 = ByteOf(p), v3 = ByteOf(FFixedColor2);
      break;
    case fcp_Blue:
      v1 = ByteOf(FFixedColor1), v2 = ByteOf(FFixedColor2), v3 = ByteOf(p);
      break;
    case fcp_Hue:
      // At the top of a vertical line the position is exactly 1, which LineHue turns to 0, so the
      // strip begins with the same hue it runs down to.
      v1 = LineHue(p), v2 = Limit01(FFixedColor1), v3 = Limit01(FFixedColor2);
      break;
    case fcp_Saturation:
      v1 = LineHue(FFixedColor1), v2 = Limit01(p), v3 = Limit01(FFixedColor2);
      break;
    case fcp_Brightness:
    case fcp_Lightness:
      v1 = LineHue(FFixedColor1), v2 = Limit01(FFixedColor2), v3 = Limit01(p);
      break;
    default:
      v1 = v2 = v3 = 0;
      break;
  }
}

// The result tells whether the line's format was RGB already, not whether the call succeeded.
bool TFrameColorLineEx::GetRGB(int32_t x, int32_t y, TFColor& color) {
  double v1, v2, v3;
  GetValues(x, y, v1, v2, v3);
  switch (FFormat) {
    case cf_RGB:
      color = RgbOf(int32_t(std::nearbyint(v1)), int32_t(std::nearbyint(v2)), int32_t(std::nearbyint(v3)));
      break;
    case cf_HSB:
      HSB2RGB(v1, v2, v3, color);
      break;
    case cf_HSL:
      HSL2RGB(v1, v2, v3, color);
      break;
  }
  if (!IsColorParamOfFormat(FFormat, FChanged))
    ORV_ASSERT_FAIL(" >> TFrameColorLineEx.GetRGB: ChangedColor has Incorrect Value << ");
  return FFormat == cf_RGB;
}

// In HSL the values come straight from the position. In the other formats they are derived from
// the RGB bytes, so they carry their rounding, and the result is false.
bool TFrameColorLineEx::GetHSL(int32_t x, int32_t y, double& h, double& s, double& l) {
  if (FFormat == cf_HSL) {
    GetValues(x, y, h, s, l);
    if (!IsColorParamOfFormat(FFormat, FChanged))
      ORV_ASSERT_FAIL(" >> TFrameColorLineEx.GetRGB: ChangedColor has Incorrect Value << ");
    return true;
  }
  TFColor c;
  GetRGB(x, y, c);
  RGB2HSL(c, h, s, l);
  return false;
}

// A component that does not fit is replaced by red or by hue, unlike in the palette, which takes
// the last component of the format. Here too the test for RGB relies on the order of the
// enumeration.
void TFrameColorLineEx::SetFormat(TColorFormat value) {
  if (value == FFormat) return;
  FFormat = value;
  if (value == cf_RGB) {
    if (FChanged > fcp_Blue) FChanged = fcp_Red;
  } else if (!IsColorParamOfFormat(value, FChanged)) {
    FChanged = fcp_Hue;
  }
  UpdateImage();
  DoChange(nullptr);
}

void TFrameColorLineEx::SetChangedColor(TFixedColorParam value) {
  if (value == FChanged || !IsColorParamOfFormat(FFormat, value)) return;
  FChanged = value;
  UpdateImage();
  DoChange(nullptr);
}

// There is no test for an equal value: each call redraws the line and raises the change. The value
// is stored as given and limited in GetValues, so a hue of -1 stays recognisable.
void TFrameColorLineEx::SetFixedColor1(double value) {
  FFixedColor1 = value;
  UpdateImage();
  DoChange(nullptr);
}

void TFrameColorLineEx::SetFixedColor2(double value) {
  FFixedColor2 = value;
  UpdateImage();
  DoChange(nullptr);
}

void TFrameColorLineEx::SetOrientation(TOrientation value) {
  if (value == FOrientation) return;
  FOrientation = value;
  UpdateImage();
  DoChange(nullptr);
}

void TFrameColorLineEx::SetUseColorManagement(bool value) {
  if (value == FUseColorManagement) return;
  FUseColorManagement = value;
  FCMImage = nullptr;
  Refresh();
}

// ---------------------------------------------------------------------------------------------
// TFrameColorBar

TFrameColorBar::TFrameColorBar(TDrawFrame* frame) : TFrameControl(frame) {
  if (fParent) {
    SetSize(fParent->GetWidth(), fParent->GetHeight());
    // Event 8 tells of a new size of the parent; EventProc answers it by fitting the bar again.
    fParent->GetEvents()->Add(8, this);
  }
  SetBorders(TSize{0, 0});
}

void TFrameColorBar::Dispose() {
  FCaret = nullptr;
  TFrameControl::Dispose();
}

void TFrameColorBar::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (eventID == 8 && sender == fParent && fParent) DoChangeSize(fParent);
}

// Borders let the bar reach beyond its parent on all sides. With a parent of 20 by 150 and borders
// of 12 and 4 the bar starts at (-12, -4) and measures 44 by 158. Negative borders count as 0.
void TFrameColorBar::SetBorders(TSize value) {
  value.cx = std::max(value.cx, 0);
  value.cy = std::max(value.cy, 0);
  if (value.cx == FBorders.cx && value.cy == FBorders.cy) return;
  FBorders = value;
  SetOrigin(-value.cx, -value.cy);
  if (fParent) DoChangeSize(fParent);
  Refresh();
}

void TFrameColorBar::DoChangeSize(TFrameControl* sender) {
  if (!sender) return;
  SetSize(sender->GetWidth() + 2 * FBorders.cx, sender->GetHeight() + 2 * FBorders.cy);
  Refresh();
}

void TFrameColorBar::SetOrientation(TOrientation value) {
  if (value == FOrientation) return;
  FOrientation = value;
  FCaret = nullptr;
  Refresh();
}

// The value is neither limited nor compared with the old one, so each call raises the change, even
// from code. An owner that sets it itself has to tell such changes from the user's.
void TFrameColorBar::SetValue(double value) {
  FValue = value;
  DoChange(nullptr);
  Refresh();
}

// The caret is a square as wide as the bar is across, borders included, so it can hold marks on
// both sides of the parent.
TSize TFrameColorBar::GetCaretSize() {
  const int32_t side = FOrientation == orHorizontal ? fHeight : fWidth;
  return TSize{side, side};
}

TRect TFrameColorBar::GetCaretBounds() {
  const TSize size = GetCaretSize();
  const int32_t pw = fParent ? fParent->GetWidth() : 0, ph = fParent ? fParent->GetHeight() : 0;
  TRect r;
  if (FOrientation == orHorizontal) {
    r.Left = static_cast<int32_t>(std::trunc(pw * FValue)) - size.cx / 2 + FBorders.cx;
    r.Top = 0;
  } else {
    r.Left = 0;
    // Centres the caret on the value, measured along the parent and shifted by the border. With a
    // parent 150 high, a border of 4 and a caret of 44, the value 0.5 gives 75 - 22 + 4 = 57.
    r.Top = static_cast<int32_t>(std::trunc(ph * FValue)) - size.cy / 2 + FBorders.cy;
  }
  r.Right = r.Left + size.cx;
  r.Bottom = r.Top + size.cy;
  return r;
}

// A black line on a transparent ground. In a vertical bar its row, size.cy / 2, is the one
// GetCaretBounds places on the value.
TRef<TImage> TFrameColorBar::AllocCaret(TSize size) {
  if (size.cx < 1 || size.cy < 1 || !AllocImageFromBitmap) return nullptr;
  TRef<TSysDirectWrapper> bitmap = AllocDirectSysBitmap(size.cx, size.cy, PF_BGRA8);
  for (int32_t y = 0; y < size.cy; ++y) {
    TFColorALine& row = bitmap->Bitmap->Rows32[size_t(y)];
    std::fill(row.begin(), row.end(), y == size.cy / 2 ? CLA_BLACK : CLA_TRANSPARENT);
  }
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
}

void TFrameColorBar::DoPaint(TDrawSurface* surface) {
  if (!surface) return;
  // Made at paint time and kept until the size or the orientation changes. By then a derived class
  // is fully constructed, so its own AllocCaret is the one called.
  if (!FCaret) FCaret = AllocCaret(GetCaretSize());
  if (!FCaret) return;
  const TRect r = GetCaretBounds();
  surface->DrawImage(FCaret.Get(), r, r.Left, r.Top);
}

void TFrameColorBar::DoMouse(TMouseData* mouse) {
  TFrameControl::DoMouse(mouse);
  if (!fParent) return;
  const bool press = mouse->Action == mDown && mouse->Button == 1;
  // Reacts to the left press and, while that button holds the capture, to what follows, even
  // outside the bar.
  if (!press && !(mouse->Captured && mouse->CaptureButton == 1)) return;
  if (FOrientation == orVertical) {
    const int32_t ph = fParent->GetHeight();
    // The reverse of GetCaretBounds: the border is taken off, then the point is limited to the
    // parent, so dragging past an end gives exactly 0 or 1. With a border of 4 and a parent 150
    // high, 79 gives 0.5.
    const int32_t y = std::clamp(mouse->Pos.Y - FBorders.cy, 0, std::max(ph, 0));
    SetValue(ph > 0 ? double(y) / ph : 0);
  } else {
    const int32_t pw = fParent->GetWidth();
    const int32_t x = std::clamp(mouse->Pos.X - FBorders.cx, 0, std::max(pw, 0));
    SetValue(pw > 0 ? double(x) / pw : 0);
  }
}

void TFrameColorBar::DoAdjustSize(int32_t& width, int32_t& height) {
  TFrameControl::DoAdjustSize(width, height);
  width = std::max(width, 1);
  height = std::max(height, 1);
}

void TFrameColorBar::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  // The caret's size depends on the bar's, so the next paint must make a new one.
  FCaret = nullptr;
}

TRef<TFrameColorBar> AllocFrameHColorBar(TDrawFrame* frame, const std::u16string& name) {
  TRef<TFrameColorBar> bar = New<TFrameColorBar>(frame);
  bar->SetName(name);
  bar->SetOrientation(orHorizontal);
  return bar;
}

TRef<TFrameColorBar> AllocFrameVColorBar(TDrawFrame* frame, const std::u16string& name) {
  TRef<TFrameColorBar> bar = New<TFrameColorBar>(frame);
  bar->SetName(name);
  bar->SetOrientation(orVertical);
  return bar;
}

}  // namespace orv
