/*
 * Converts points, rectangles, font styles and colours between the program's types and the Core
 * Graphics and QuickDraw forms. Coordinates are carried over axis by axis with no vertical flip,
 * so a caller whose origin is at the bottom has to turn y round itself.
 */
#include "app/macTypeUtils.h"

#include <cmath>

namespace orv {

namespace {

int32_t N(double v) {
  // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. The result must fit in 32 bits,
  // because the cast is undefined beyond that.
  return static_cast<int32_t>(std::nearbyint(v));
}

}  // namespace

TByteString FourCharToStr(int32_t code) {
  char s[4];
  for (int i = 0; i < 4; ++i) {
    // Unsigned bytes keep values from 128 up from counting as below 32: 0x41420043 gives "AB_C".
    const uint8_t b = static_cast<uint8_t>(static_cast<uint32_t>(code) >> (24 - 8 * i));
    s[i] = b < 32 ? '_' : static_cast<char>(b);
  }
  return TByteString(std::string_view(s, 4));
}

void MoveRect(TRect& r, int32_t dx, int32_t dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
}

TPoint CGPointToPoint(const CGPoint& p, float dx, float dy) {
  // The offset is added before rounding: 1.25 with dx 0.25 gives 2, not 1.
  return TPoint{N(p.x + dx), N(p.y + dy)};
}

TPoint MacToPoint(const MacPoint& p) {
  return TPoint{p.h, p.v};
}

CGRect GetCGRect(float x, float y, float w, float h) {
  return CGRect{{x, y}, {w, h}};
}

void CGRectToRect(const CGRect& r, TRect& t) {
  // The edges are rounded, not the size: x 0.5 with width 1 gives Left 0 and Right 2.
  t = TRect{N(r.origin.x), N(r.origin.y), N(r.origin.x + r.size.width), N(r.origin.y + r.size.height)};
}

CGRect RectToCGRect(const TRect& r) {
  return CGRect{{double(r.Left), double(r.Top)}, {double(r.Right - r.Left), double(r.Bottom - r.Top)}};
}

void RectToCGRect(const TRect& r, CGRect& c) {
  c = RectToCGRect(r);
}

TRect MacRectToRect(const MacRect& r) {
  return TRect{r.left, r.top, r.right, r.bottom};
}

void MacRectToRect(const MacRect& r, TRect& t) {
  t = MacRectToRect(r);
}

MacRect GetMacRect(uint16_t left, uint16_t top, uint16_t width, uint16_t height) {
  // MacRect starts with top, TRect with Left. The sums are formed in int and then cut to 16 bits,
  // so left 30000 with width 10000 stores right as -25536.
  return MacRect{static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(top + height),
                 static_cast<int16_t>(left + width)};
}

MacRect RectToMacRect(const TRect& r) {
  return MacRect{static_cast<int16_t>(r.Top), static_cast<int16_t>(r.Left), static_cast<int16_t>(r.Bottom),
                 static_cast<int16_t>(r.Right)};
}

void RectToMacRect(const TRect& r, MacRect& m) {
  m = RectToMacRect(r);
}

TFontStyleSet QDToQxFontStyle(int8_t style) {
  TFontStyleSet s;
  if (style & 1) s.Include(fs_Bold);
  if (style & 2) s.Include(fs_Italic);
  if (style & 4) s.Include(fs_Underline);
  return s;
}

void ColorToMacColor(const TFColor& c, RGBColor& m) {
  m.red = c.R;
  m.green = c.G;
  m.blue = c.B;
}

void ColorToMacColor(const TFColorA& c, RGBColor& m) {
  m.red = c.R;
  m.green = c.G;
  m.blue = c.B;
}

}  // namespace orv
