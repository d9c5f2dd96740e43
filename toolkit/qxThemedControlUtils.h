#pragma once
// Pixel-exact drawing helpers for controls that draw their parts into bitmaps themselves: one-pixel
// frames, nested frames around a fill, small pixel arrows, a bevelled button face, the classic
// raised and sunken frames in the 3D colours of the control styles, and anti-aliased triangle
// arrows kept in a small cache.
//
// Rectangles are half-open (Right and Bottom outside); every fill replaces the pixels and is
// clipped to the bitmap. Main thread only.

#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "toolkit/qxFrameControlStyles.h"

namespace orv {

// Top row and left column in TopLeft, then bottom row and right column in BottomRight: the top-left
// corner keeps TopLeft, the other three corners take BottomRight.
void StrokeFrame(TDirectBitmap* b, const TRect& r, const TFColorA& topLeft, const TFColorA& bottomRight);
void StrokeRect(TDirectBitmap* b, const TRect& r, const TFColorA& color);
// Count frames, each one pixel inside the one before; nothing for Count <= 0.
void StrokeFrame(TDirectBitmap* b, const TRect& r, const TFColorA& topLeft, const TFColorA& bottomRight,
                 int32_t count);
// Count nested frames, then what they enclose filled with Fill.
void FillFrame(TDirectBitmap* b, const TRect& r, const TFColorA& topLeft, const TFColorA& bottomRight,
               const TFColorA& fill, int32_t count);
// A triangle Size div 2 pixels wide and Size rows high at (X, Y), pointing right (flat side at X)
// or left.
void DrawHorzArrow(TDirectBitmap* b, int32_t x, int32_t y, int32_t size, const TFColorA& color, bool right);
// A triangle Size pixels wide and Size div 2 + 1 rows high at (X, Y), pointing down (widest row on
// top) or up.
void DrawVertArrow(TDirectBitmap* b, int32_t x, int32_t y, int32_t size, const TFColorA& color, bool down);
// A two-pixel bevel over the whole bitmap around a face: light colours on the top and left, dark
// colours on the bottom and right.
void DrawArrowButton(TDirectBitmap* b, const TFColorA& outerLight, const TFColorA& innerLight,
                     const TFColorA& outerDark, const TFColorA& innerDark, const TFColorA& face);
// The classic raised frame around Face.
void DrawWin9xRisenFrame(TColorStyles* cs, TDirectBitmap* b, const TRect& r, const TFColorA& face);
// The classic push button, raised or pressed in.
void DrawWin9xButton(TColorStyles* cs, TDirectBitmap* b, const TRect& r, bool pressed);
// The classic sunken frame around Face.
void DrawWin9xSunkenFrame(TColorStyles* cs, TDirectBitmap* b, const TRect& r, const TFColorA& face);

// An anti-aliased triangle arrow of W x H in Color, on a transparent ground: Kind mod 4 is up,
// down, left, right; kinds 4 .. 7 draw the same shapes in cache entries of their own, so a caller
// can keep two sizes or colours per direction. Each kind's last picture is kept and given again for
// the same size and colour. The answer is the caller's own handle. A Kind outside 0 .. 7 is
// reported and answers nil.
TRef<TImage> GetScrollArrow(int32_t w, int32_t h, const TFColorA& color, int32_t kind);

}  // namespace orv
