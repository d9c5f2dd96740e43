#pragma once
// Conversions between the program's rectangles, points, colours and font styles and the forms of
// Apple's Core Graphics (doubles, bottom-left origin) and QuickDraw (16-bit, top-left). Data that
// comes from Mac documents and tools meets the program here. N(x) is the nearest integer, halves to
// even.

#include <cstdint>

#include "foundation/qxByteString.h"
#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"

namespace orv {

struct CGPoint {
  double x;
  double y;
};
struct CGSize {
  double width;
  double height;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
// QuickDraw.
struct MacPoint {
  int16_t v;
  int16_t h;
};
struct MacRect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};
struct RGBColor {
  uint16_t red;
  uint16_t green;
  uint16_t blue;
};

// The four bytes most significant first; bytes below 32 become "_".
TByteString FourCharToStr(int32_t code);
void MoveRect(TRect& r, int32_t dx, int32_t dy);
// IsEqualRects is the foundation one.
TPoint CGPointToPoint(const CGPoint& p, float dx, float dy);
TPoint MacToPoint(const MacPoint& p);
CGRect GetCGRect(float x, float y, float w, float h);
void CGRectToRect(const CGRect& r, TRect& t);
CGRect RectToCGRect(const TRect& r);
void RectToCGRect(const TRect& r, CGRect& c);
TRect MacRectToRect(const MacRect& r);
void MacRectToRect(const MacRect& r, TRect& t);
MacRect GetMacRect(uint16_t left, uint16_t top, uint16_t width, uint16_t height);
// Each coordinate cut to 16 bits.
MacRect RectToMacRect(const TRect& r);
void RectToMacRect(const TRect& r, MacRect& m);
// Bits 1 bold, 2 italic, 4 underline.
TFontStyleSet QDToQxFontStyle(int8_t style);
// The 0-255 components as stored (not widened to 16 bits); alpha is dropped.
void ColorToMacColor(const TFColor& c, RGBColor& m);
void ColorToMacColor(const TFColorA& c, RGBColor& m);

}  // namespace orv
