/*
 * Computes where pictures land and splits rectangle fills into calls on the abstract surface. A
 * transform keeps its basis vectors and a Mode derived from them, and the bounding box relies on
 * that Mode to choose its arithmetic. Fractional rectangles go through two TBlockColors, one per
 * axis: Init finds pixels and coverage, InitColors then prepares the horizontal colours, and
 * DrawHor emits one band of rows at a time. The rounding helpers at the top saturate, so extreme
 * coordinates end at the 32-bit limits.
 */
#include "toolkit/qxDrawSurface.h"

#include <cmath>

#include "imaging/qxImage.h"

namespace orv {

namespace {

constexpr float kVectorEpsilon = 1e-6f;

// Whole-pixel edges of float coordinates, kept inside the 32-bit range so that a wild transform
// cannot overflow the conversion.
int32_t ClampToInt(double v) {
  // The negated test also catches NaN, which fails every comparison and becomes 0 here.
  if (!(v > -2147483648.0)) return v != v ? 0 : -2147483647 - 1;
  if (v >= 2147483647.0) return 2147483647;
  return static_cast<int32_t>(v);
}

int32_t FloorInt(double v) {
  return ClampToInt(std::floor(v));
}

int32_t CeilInt(double v) {
  return ClampToInt(std::ceil(v));
}

// Floor taken the way the fill's edge arithmetic does it: valid for edges above -1000000, where
// every screen coordinate lies.
int32_t EdgeFloor(float v) {
  // The bias makes the value positive, where truncation equals floor: -2.3 becomes 999997.7, then
  // 999997, then -3.
  return ClampToInt(std::trunc(double(v) + 1000000.0)) - 1000000;
}

int32_t Cover256(double fraction) {
  return static_cast<int32_t>(RoundEven(fraction * 256.0));
}

// Floor division, so that a rectangle starting above or left of the brush origin is still covered
// from its first row and column.
int32_t FloorDiv(int32_t a, int32_t b) {
  int32_t q = a / b;
  // C++ division rounds toward zero, so an inexact quotient of mixed signs is one too high: -5 /
  // 16 gives 0 and is corrected to -1.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDrawTransform

void TDrawTransform::Reset() {
  Opacity = 1.0f;
  Nearest = false;
  Offset = TFloatPoint{0, 0};
  ResetVectors();
  Extra = nullptr;
}

void TDrawTransform::Free() {
  Extra = nullptr;
}

void TDrawTransform::Shift(float dx, float dy) {
  Offset.X += dx;
  Offset.Y += dy;
}

// GetAroundBox ignores both vectors in tm_Shift and the cross terms in tm_Scale, so vectors
// written without updating Mode would give a wrong box.
void TDrawTransform::SetVectors(const TFlatVector& vx, const TFlatVector& vy) {
  VX = vx;
  VY = vy;
  if (std::fabs(VX.Y) >= kVectorEpsilon || std::fabs(VY.X) >= kVectorEpsilon)
    Mode = tm_Affine;
  else if (std::fabs(VX.X - 1.0f) >= kVectorEpsilon || std::fabs(VY.Y - 1.0f) >= kVectorEpsilon)
    Mode = tm_Scale;
  else
    Mode = tm_Shift;
}

void TDrawTransform::ResetVectors() {
  VX = TFlatVector{1, 0};
  VY = TFlatVector{0, 1};
  Mode = tm_Shift;
}

// Uses the full vectors whatever Mode says. With Offset (10, 20), VX (0, 1) and VY (-1, 0), the
// point (3, 4) lands on (6, 23).
TFloatPoint TDrawTransform::Pos2Point(float x, float y) const {
  return TFloatPoint{Offset.X + x * VX.X + y * VY.X, Offset.Y + x * VX.Y + y * VY.Y};
}

TRect TDrawTransform::GetAroundBox(int32_t w, int32_t h) const {
  switch (Mode) {
    case tm_Shift:
      return TRect{FloorInt(Offset.X), FloorInt(Offset.Y), CeilInt(double(w) + Offset.X),
                   CeilInt(double(h) + Offset.Y)};
    case tm_Scale: {
      TRect r{};
      auto axis = [](double s, double size, double offset, int32_t& lo, int32_t& hi) {
        if (s > 0) {
          lo = FloorInt(offset);
          hi = CeilInt(size * s + offset);
        } else {
          // A negative scale mirrors the picture, so its far edge becomes the low one: size 10,
          // scale -2 and offset 30 cover 10 to 30.
          lo = FloorInt(size * s + offset);
          hi = CeilInt(offset);
        }
      };
      axis(VX.X, w, Offset.X, r.Left, r.Right);
      axis(VY.Y, h, Offset.Y, r.Top, r.Bottom);
      return r;
    }
    case tm_Affine:
    default: {
      // The box starts from the picture's (0, 0) corner and grows to take in the other three.
      TRect r{FloorInt(Offset.X), FloorInt(Offset.Y), CeilInt(Offset.X), CeilInt(Offset.Y)};
      const double corners[3][2] = {
          {Offset.X + double(w) * VX.X, Offset.Y + double(w) * VX.Y},
          {Offset.X + double(h) * VY.X, Offset.Y + double(h) * VY.Y},
          {Offset.X + double(w) * VX.X + double(h) * VY.X, Offset.Y + double(w) * VX.Y + double(h) * VY.Y}};
      for (const auto& c : corners) {
        r.Left = std::min(r.Left, FloorInt(c[0]));
        r.Top = std::min(r.Top, FloorInt(c[1]));
        r.Right = std::max(r.Right, CeilInt(c[0]));
        r.Bottom = std::max(r.Bottom, CeilInt(c[1]));
      }
      return r;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TDrawSurface

bool TDrawSurface::IsRectVisible(const TRect&) {
  return true;
}

void TDrawSurface::FillBrush(const TRect& r, TImage* image, const TPoint& origin) {
  if (!image) return;
  const int32_t w = image->Params.Size.cx, h = image->Params.Size.cy;
  if (w <= 0 || h <= 0 || IsRectEmpty(r)) return;
  // Start at the last tile corner at or before the rectangle's edge: origin 5, width 16 and left
  // edge 0 give -11. The 64-bit counters keep the final step past the far edge from overflowing.
  const int64_t top = int64_t(origin.Y) + int64_t(h) * FloorDiv(r.Top - origin.Y, h);
  const int64_t left = int64_t(origin.X) + int64_t(w) * FloorDiv(r.Left - origin.X, w);
  for (int64_t y = top; y < r.Bottom; y += h)
    for (int64_t x = left; x < r.Right; x += w) DrawImage(image, r, int32_t(x), int32_t(y));
}

void TDrawSurface::FillFloatRect(const TFloatRect& r, const TFColorA& color) {
  TBlockColors hor, ver;
  if (!hor.Init(r.Left, r.Right) || !ver.Init(r.Top, r.Bottom)) return;
  if (!hor.InitColors(color)) return;
  // Both edges share one row, so their coverages combine as in InitColors; DrawHor drops a result
  // of zero or less.
  if (ver.Last - ver.First == 1) {
    hor.DrawHor(this, ver.First, ver.Last, ver.EndCover + ver.StartCover - 256);
    return;
  }
  int32_t row = ver.First;
  if (ver.StartCover < 256) {
    hor.DrawHor(this, row, row + 1, ver.StartCover);
    ++row;
  }
  // The last row is partly covered only when the bottom edge is fractional.
  const bool fractionalBottom = double(r.Bottom) - std::floor(double(r.Bottom)) > 0;
  // Rows 1.5 to 4.25 become row 1 at 128, rows 2 and 3 at 256, and row 4 at 64. An empty middle
  // band is ignored by DrawHor.
  const int32_t midEnd = fractionalBottom ? ver.Last - 1 : ver.Last;
  hor.DrawHor(this, row, midEnd, 256);
  if (fractionalBottom) hor.DrawHor(this, ver.Last - 1, ver.Last, ver.EndCover);
}

// ---------------------------------------------------------------------------------------------
// TBlockColors

TFColorA CoverColor(const TFColorA& color, int32_t cover) {
  if (cover > 255) return color;
  TFColorA c = color;
  // Negative coverage counts as 0, which keeps the alpha within a byte.
  c.A = static_cast<uint8_t>(int32_t(color.A) * std::max(cover, 0) / 256);
  return c;
}

// From 2.25 to 5.5 the span is First 2, Last 6, with StartCover 192 and EndCover 128.
bool TBlockColors::Init(float a, float b) {
  First = EdgeFloor(a);
  const int32_t floorB = EdgeFloor(b);
  const double fracB = double(b) - double(floorB);
  Last = fracB > 0 ? floorB + 1 : floorB;
  if (First >= Last) return false;
  StartCover = 256 - Cover256(double(a) - First);
  EndCover = Cover256(fracB);
  // A whole high edge leaves no fraction, and its last pixel is then fully covered.
  if (EndCover == 0) EndCover = 256;
  return true;
}

bool TBlockColors::InitColors(const TFColorA& color) {
  if (Last - First == 1) {
    // Subtract what the low edge leaves uncovered: 2.25 to 2.75 gives 192 - (256 - 192) = 128,
    // half a pixel. A zero-length span inside a pixel comes to 0 and is rejected.
    const int32_t cover = EndCover - (256 - StartCover);
    if (cover <= 0) return false;
    MidColor = CoverColor(color, cover);
    StartColor = MidColor;
    EndColor = MidColor;
    return true;
  }
  MidColor = color;
  StartColor = CoverColor(color, StartCover);
  EndColor = CoverColor(color, EndCover);
  return true;
}

// Needs Init and InitColors first. The fills never overlap, so a translucent colour is not blended
// twice. Corner pixels are scaled by both axes: alpha 255 at 192 across and 128 down becomes 191,
// then 95.
void TBlockColors::DrawHor(TDrawSurface* surface, int32_t top, int32_t bottom, int32_t vcover) const {
  if (top >= bottom || vcover <= 0) return;
  if (Last - First == 1) {
    surface->FillRect(TRect{First, top, Last, bottom}, CoverColor(MidColor, vcover));
    return;
  }
  int32_t x = First;
  if (StartCover < 256) {
    surface->FillRect(TRect{First, top, First + 1, bottom}, CoverColor(StartColor, vcover));
    ++x;
  }
  // With a full last pixel the middle run extends to Last and no separate end column is needed.
  if (EndCover >= 256) {
    if (x < Last) surface->FillRect(TRect{x, top, Last, bottom}, CoverColor(MidColor, vcover));
    return;
  }
  if (x < Last - 1) surface->FillRect(TRect{x, top, Last - 1, bottom}, CoverColor(MidColor, vcover));
  surface->FillRect(TRect{Last - 1, top, Last, bottom}, CoverColor(EndColor, vcover));
}

}  // namespace orv
