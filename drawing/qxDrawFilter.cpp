/*
 * Turns the phase of a slide transition into triangles in a controller's tiles. Init fixes the
 * rectangle and the phase scale, SetPhaseOffs then moves the position, and GenPhase emits the mesh
 * for it. In the shape filters GenPhase turns the phase into an offset, Generate cuts that into a
 * full core and soft bands, DrawPart shapes each band, and FOnTriangle maps the triangles to
 * TargetRect and hands them to the tile. The fade and the mosaic add their triangles over
 * TargetRect directly, while slide and push shift the controller's own cells and read neither
 * rectangle.
 */
#include "drawing/qxDrawFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/qxRandom.h"

namespace orv {

namespace {

// The ramp's ease: a parabola up to the middle, mirrored beyond it.
double Ease(double x) {
  // Ease(64) is 32 and Ease(191) is 223. The halves do not quite meet: just below 127.5 the result
  // is about 127, at 127.5 about 128, so the side a position falls on matters.
  return x < 127.5 ? x * x / 128 : 255 - (255 - x) * (255 - x) / 128;
}

TSoftRamp MakeSoftRamp() {
  TSoftRamp ramp{};
  for (int32_t i = 0; i < 15; ++i) {
    // The position is a single, as the table has always held it: 7 steps give 127.49999, not 127.5.
    ramp.Positions[size_t(i)] = float(i) * 18.214285f;
    ramp.Values[size_t(i)] = float(Ease(ramp.Positions[size_t(i)]));
  }
  return ramp;
}

// The two triangles of the rectangle (L, T)-(R, B) with one alpha: (L, T), (R, T), (L, B) and
// (R, B), (L, B), (R, T).
void AddRectTriangles(TEffTile* tile, float l, float t, float r, float b, float a) {
  // Both triangles run the same way round and share the diagonal from (R, T) to (L, B), so they
  // neither overlap nor leave a gap.
  const TPointInfo first[3] = {{l, t, a}, {r, t, a}, {l, b, a}};
  const TPointInfo second[3] = {{r, b, a}, {l, b, a}, {r, t, a}};
  tile->AddTransTriangle(first);
  tile->AddTransTriangle(second);
}

// The gaps between a point and a rectangle along each axis (0 within its extent).
float GapBefore(float v, float lo, float hi) {
  return v < lo ? lo - v : v > hi ? v - hi : 0;
}

// The picture shifted by a whole viewport at phase 0 and in place at the end, cell by cell of the
// controller's grid: the slide and the push alike.
void GenShiftedPhase(const TDrawFilter& filter, int32_t direction, TEffController* controller) {
  if (!controller) return;
  const TRect v = controller->GetViewport();
  const double w = double(v.Right) - v.Left, h = double(v.Bottom) - v.Top;
  // With a PhaseScale of 0 this stays 0, which leaves the picture a whole viewport away.
  const double p = filter.PhaseOffs * filter.PhaseScale;
  double dx = 0, dy = 0;
  if (direction == 1 || direction == 2) dx = w * p;
  if (direction == 3 || direction == 4) dy = h * p;
  // In a viewport 800 wide at p = 0.25, dx is 200 before the switch; direction 1 makes it -600
  // (coming from the left) and direction 2 makes it +600 (from the right). Any other direction
  // value leaves the picture in place.
  switch (direction) {
    case 1:
      dx -= w;
      break;
    case 2:
      dx = w - dx;
      break;
    case 3:
      dy -= h;
      break;
    case 4:
      dy = h - dy;
      break;
    default:
      break;
  }
  // One shift serves every cell, so cells that adjoin in the source still adjoin after the move.
  const float fx = float(dx), fy = float(dy);
  for (int32_t row = 0; row < controller->RowsCount; ++row)
    for (int32_t col = 0; col < controller->ColsCount; ++col) {
      TEffTile* tile = controller->GetTile(col, row);
      if (!tile) continue;
      TRect cell;
      if (!IntersectRect(cell, tile->Rect, v)) continue;
      const float x0 = float(cell.Left), y0 = float(cell.Top), x1 = float(cell.Right),
                  y1 = float(cell.Bottom);
      tile->BeginDraw(true, false);
      // Source and destination corners are paired by index, so both arrays must keep the same
      // order.
      const TPointInfo src1[3] = {{x0, y0, 255}, {x1, y0, 255}, {x0, y1, 255}};
      const TPointInfo dst1[3] = {{x0 + fx, y0 + fy, 255}, {x1 + fx, y0 + fy, 255}, {x0 + fx, y1 + fy, 255}};
      const TPointInfo src2[3] = {{x1, y1, 255}, {x0, y1, 255}, {x1, y0, 255}};
      const TPointInfo dst2[3] = {{x1 + fx, y1 + fy, 255}, {x0 + fx, y1 + fy, 255}, {x1 + fx, y0 + fy, 255}};
      tile->AddMapTriangle(src1, dst1);
      tile->AddMapTriangle(src2, dst2);
      tile->EndDraw();
    }
}

}  // namespace

const TSoftRamp& SoftRamp() {
  static const TSoftRamp ramp = MakeSoftRamp();
  return ramp;
}

// ---------------------------------------------------------------------------------------------
// TDrawFilter

void TDrawFilter::Init(const TRect& rect, float phaseLength, float softWidth) {
  FilterRect = rect;
  SoftWidth = softWidth;
  PhaseLength = phaseLength;
  // A scale of 0 keeps p at 0 for the whole transition instead of letting it become infinite.
  PhaseScale = IsReversible(phaseLength) ? 1.0 / phaseLength : 0.0;
  PhaseOffs = 0;
}

void TDrawFilter::SetPhaseOffs(float phase) {
  // Tested upper bound first: a length of 0 or below (or an unknown phase) keeps the phase at 0.
  if (std::isnan(phase)) phase = 0;
  // With a length of -5, a phase of 3 becomes -5 here and 0 on the next line; the opposite order
  // would leave -5.
  if (phase > PhaseLength) phase = PhaseLength;
  if (!(phase >= 0)) phase = 0;
  PhaseOffs = phase;
}

// ---------------------------------------------------------------------------------------------
// TAlphaFilter

void TAlphaFilter::GenPhase(TEffController* controller) {
  if (!controller) return;
  // A phase of 100 in a length of 400 gives alpha 63.75. The clamp also catches a product that
  // rounding lifts slightly above 255.
  const float a = float(std::clamp(255.0 * PhaseOffs * PhaseScale, 0.0, 255.0));
  TEffTile* tile = controller->GetMultiTile();
  tile->BeginDraw(true, false);
  AddRectTriangles(tile, float(TargetRect.Left), float(TargetRect.Top), float(TargetRect.Right),
                   float(TargetRect.Bottom), a);
  tile->EndDraw();
}

// ---------------------------------------------------------------------------------------------
// TCommonFilter

void TCommonFilter::Init(const TRect& rect, float phaseLength, float softWidth) {
  // The order matters: Center is derived from the rectangle, and the InitMaxOffs overrides read
  // Center, FilterRect and SoftWidth.
  TDrawFilter::Init(rect, phaseLength, softWidth);
  Center = TFloatPoint{float(rect.Left + (double(rect.Right) - rect.Left) * CenterX),
                       float(rect.Top + (double(rect.Bottom) - rect.Top) * CenterY)};
  InitMaxOffs();
}

void TCommonFilter::InitMaxOffs() {
  const double w = double(FilterRect.Right) - FilterRect.Left, h = double(FilterRect.Bottom) - FilterRect.Top;
  double far = 0;
  for (const double cx : {0.0, w})
    for (const double cy : {0.0, h}) far = std::max(far, std::hypot(cx - Center.X, cy - Center.Y));
  // The soft band lies behind the leading edge, so adding SoftWidth puts the band's inner edge at
  // the farthest corner distance when p reaches 1.
  MaxOffs = float(far + SoftWidth);
}

void TCommonFilter::GenPhase(TEffController* controller) {
  if (!controller) return;
  // A rectangle without area has no shape to grow (and no scale to map it by); a centre beyond the
  // range of a single has no shape at all.
  if (FilterRect.Right == FilterRect.Left || FilterRect.Bottom == FilterRect.Top) return;
  if (!std::isfinite(Center.X) || !std::isfinite(Center.Y) || !std::isfinite(MaxOffs)) return;
  TEffTile* tile = controller->GetMultiTile();
  // Bound anew for each phase and before Generate, since FOnTriangle drops its triangles while
  // OnTriangle is empty.
  OnTriangle = decltype(OnTriangle)::Of<&TEffTile::AddTransTriangle>(tile);
  // With MaxOffs 420, SoftWidth 20 and p = 0.5, r is 210 and the soft band runs from 190 to 210.
  // Reversed, r starts at MaxOffs and shrinks to 0, where Generate draws nothing.
  float r = float(double(MaxOffs) * PhaseOffs * PhaseScale);
  if (Reverse) r = MaxOffs - r;
  tile->BeginDraw(true, false);
  Generate(r - SoftWidth, r);
  tile->EndDraw();
}

void TCommonFilter::Generate(float r0, float r1) {
  if (!(r1 > 0)) return;
  if (r0 > 0) DrawPart(-1, 0, r0, 255, 255);
  const TSoftRamp& ramp = SoftRamp();
  float d, c;
  if (r0 >= 0) {
    d = r0;
    c = 0;
  } else {
    // The band starts before offset 0: it is cut there, at the ramp value of that place.
    d = 0;
    // For a band from -5 to 15, offset 0 lies at ramp position 63.75, whose eased value is 31.75,
    // so the alpha at the centre is 223.25. c and f hold ramp values; the alpha is 255 minus them.
    c = float(Ease(-double(r0) * 255 / (double(r1) - r0)));
  }
  // Counts only the bands really drawn. TCircleFilter relies on successive bands having successive
  // indices, with the core at -1 just before band 0.
  int32_t n = 0;
  for (int32_t i = 1; i < 15; ++i) {
    const float e = float(ramp.Positions[size_t(i)] * (double(r1) - r0) / 255 + r0);
    const float f = ramp.Values[size_t(i)];
    // With a soft width of 20 a ramp step is about 1.43 pixels, so steps merge in pairs into seven
    // bands of about 2.86 pixels. Steps that end at or before offset 0 are skipped, as the cut
    // above has already set the start.
    if (e > 0 && d < MaxOffs && (i == 14 || e - d > 2)) {
      // A band of no width (a soft width of 0) shows nothing: the edge is the core's.
      if (e > d) DrawPart(n++, d, e, 255 - c, 255 - f);
      // The next band starts where this one ended and with the same ramp value, so alpha runs on
      // without a jump.
      d = e;
      c = f;
    }
  }
}

void TCommonFilter::FOnTriangle(std::span<const TPointInfo> points) {
  const double w = double(FilterRect.Right) - FilterRect.Left, h = double(FilterRect.Bottom) - FilterRect.Top;
  // The extents are divisors below, so a rectangle without area is refused here as well as in
  // GenPhase.
  if (w == 0 || h == 0 || points.size() < 3) return;
  const double tw = double(TargetRect.Right) - TargetRect.Left,
               th = double(TargetRect.Bottom) - TargetRect.Top;
  // The centre keeps its fractions in the target. With a filter width of 400 centred at 200 and a
  // target from 100 to 900, X = 300 maps to 800 * 100 / 400 + 500 = 700. Alpha passes through
  // unchanged.
  const double cx = TargetRect.Left + tw * CenterX, cy = TargetRect.Top + th * CenterY;
  TPointInfo mapped[3];
  for (size_t k = 0; k < 3; ++k)
    mapped[k] = TPointInfo{float(tw * (points[k].X - Center.X) / w + cx),
                           float(th * (points[k].Y - Center.Y) / h + cy), points[k].A};
  if (OnTriangle) OnTriangle(mapped);
}

void TCommonFilter::DrRect(float x0, float y0, float x1, float y1, float a00, float a10, float a11,
                           float a01) {
  const TPointInfo first[3] = {{x0, y0, a00}, {x1, y0, a10}, {x0, y1, a01}};
  const TPointInfo second[3] = {{x1, y0, a10}, {x1, y1, a11}, {x0, y1, a01}};
  FOnTriangle(first);
  FOnTriangle(second);
}

void TCommonFilter::DrRectEx(const TPointInfo& p0, const TPointInfo& p1, const TPointInfo& p2,
                             const TPointInfo& p3) {
  // The corners must be given in order round the quad, because the triangles share the diagonal
  // P1-P3; a crossed order would make them overlap.
  const TPointInfo first[3] = {p0, p1, p3};
  const TPointInfo second[3] = {p1, p2, p3};
  FOnTriangle(first);
  FOnTriangle(second);
}

// ---------------------------------------------------------------------------------------------
// TCircleFilter

void TCircleFilter::InitMaxOffs() {
  const float l = float(FilterRect.Left), t = float(FilterRect.Top), r = float(FilterRect.Right),
              b = float(FilterRect.Bottom);
  double far = 0;
  for (const float x : {l, r})
    for (const float y : {t, b}) far = std::max(far, std::hypot(double(x) - Center.X, double(y) - Center.Y));
  Far = float(far);
  Near = float(std::hypot(double(GapBefore(Center.X, l, r)), double(GapBefore(Center.Y, t, b))));
  // Offsets count from the first contact with the rectangle, so no phase is spent on empty space.
  // For a 400 x 300 rectangle at the origin and a centre at (-100, 150), Near is 100, Far about
  // 522 and MaxOffs about 422 plus the soft width.
  MaxOffs = Far - Near + SoftWidth;
  // Seen from outside, the visible arcs are short: finer segments keep them round.
  if (Near > 0) Segments = 256;
}

void TCircleFilter::DrawPart(int32_t index, float r0, float r1, float a0, float a1) {
  const double rho0 = double(r0) + Near, rho1 = double(r1) + Near;
  const int32_t n = Segments;
  const double delta = 2 * std::numbers::pi / n;
  // Inner and outer points take alternate angles, and the parity swaps with each band. An even
  // band has its outer points on the odd angles, just where the next band has its inner ones, so
  // neighbours share vertices and no cracks open. The core's index -1 counts as odd, which fits
  // band 0.
  const bool even = index % 2 == 0;
  // Angle indices, taken modulo the segments: the last step closes the ring on the first angles.
  int32_t in = even ? 0 : 1, out = even ? 1 : 0;
  auto at = [&](double rho, int32_t j, float a) {
    // Segments must be even: the indices advance by 2, and only then does the wrap keep their
    // parity and land on the starting angles.
    const double theta = (j % n) * delta;
    return TPointInfo{float(Center.X + rho * std::cos(theta)), float(Center.Y + rho * std::sin(theta)), a};
  };
  bool advanceInner = even;
  // The ring is a strip in which each triangle advances one circle by two angle steps, in turn.
  // The turn changes in the loop header, so it also changes when a step is skipped; a fan
  // therefore takes half of the segments, 64 triangles for 128.
  for (int32_t step = 0; step < n; ++step, advanceInner = !advanceInner) {
    // With no inner circle the inner point stays at the centre: the core becomes a fan.
    if (advanceInner && rho0 <= 0) continue;
    const TPointInfo tri[3] = {at(rho0, in, a0), at(rho1, out, a1),
                               advanceInner ? at(rho0, in + 2, a0) : at(rho1, out + 2, a1)};
    FOnTriangle(tri);
    if (advanceInner)
      in += 2;
    else
      out += 2;
  }
}

// ---------------------------------------------------------------------------------------------
// THLines, TVLines

void THLines::InitMaxOffs() {
  // The farther vertical side decides: with the centre at 100 in a rectangle from 0 to 400 this is
  // 300 plus the soft width.
  MaxOffs =
      std::max(std::fabs(Center.X - float(FilterRect.Left)), std::fabs(Center.X - float(FilterRect.Right))) +
      SoftWidth;
}

void THLines::DrawPart(int32_t, float r0, float r1, float a0, float a1) {
  const float t = float(FilterRect.Top), b = float(FilterRect.Bottom), cx = Center.X;
  // The two quads mirror each other about the centre, so their alphas are swapped and a0 always
  // lies on the inner side. For the core r0 is 0 and the halves meet at the centre.
  DrRect(cx - r1, t, cx - r0, b, a1, a0, a0, a1);
  DrRect(cx + r0, t, cx + r1, b, a0, a1, a1, a0);
}

void TVLines::InitMaxOffs() {
  MaxOffs =
      std::max(std::fabs(Center.Y - float(FilterRect.Top)), std::fabs(Center.Y - float(FilterRect.Bottom))) +
      SoftWidth;
}

void TVLines::DrawPart(int32_t, float r0, float r1, float a0, float a1) {
  const float l = float(FilterRect.Left), r = float(FilterRect.Right), cy = Center.Y;
  // The quad above the centre has its outer alpha on top, the one below has it at the bottom.
  DrRect(l, cy - r1, r, cy - r0, a1, a1, a0, a0);
  DrRect(l, cy + r0, r, cy + r1, a0, a0, a1, a1);
}

// ---------------------------------------------------------------------------------------------
// TDiagLines

TRef<TDiagLines> TDiagLines::CreateEx(int32_t mode, int32_t corner) {
  if (mode == 8) {
    TRef<TDiagLines> d = New<TDiagLines>(sp_Center, corner > 2);
    d->Reverse = corner == 1 || corner == 3;
    return d;
  }
  // Flip mirrors the line top to bottom, so corner 3 is corner 1 mirrored and corner 4 is corner 2
  // mirrored.
  if (mode == 10) return New<TDiagLines>(corner == 1 || corner == 3 ? sp_Left : sp_Right, corner > 2);
  return New<TDiagLines>(sp_Left, false);
}

void TDiagLines::InitMaxOffs() {
  const int32_t w = FilterRect.Right - FilterRect.Left, h = FilterRect.Bottom - FilterRect.Top;
  int32_t start = 0;
  if (StartPos == sp_Center) start = (w + h) / 2;
  if (StartPos == sp_Right) start = w + h;
  Start = float(start);
  // Start and End are where the line meets the top and the bottom, measured from the left side;
  // their difference of h makes the 45 degrees. For 400 x 300, sp_Left gives 0 and -300, touching
  // the top left corner, and needs 700 pixels to reach the opposite one. sp_Center gives 350 and
  // 50 and needs 350 each way.
  End = float(start - h);
  MaxOffs = StartPos == sp_Center ? Start + SoftWidth : float(w + h) + SoftWidth;
  // Comes last, because End is derived from the unflipped Start.
  if (Flip) std::swap(Start, End);
}

void TDiagLines::DrawPart(int32_t, float r0, float r1, float a0, float a1) {
  const float l = float(FilterRect.Left), t = float(FilterRect.Top), b = float(FilterRect.Bottom);
  // Offsets are horizontal distances, so the soft edge measured across the line is narrower than
  // SoftWidth. sp_Center passes both tests and grows to both sides.
  if (StartPos != sp_Right)
    DrRectEx(TPointInfo{l + Start + r0, t, a0}, TPointInfo{l + Start + r1, t, a1},
             TPointInfo{l + End + r1, b, a1}, TPointInfo{l + End + r0, b, a0});
  if (StartPos != sp_Left)
    DrRectEx(TPointInfo{l + Start - r1, t, a1}, TPointInfo{l + Start - r0, t, a0},
             TPointInfo{l + End - r0, b, a0}, TPointInfo{l + End - r1, b, a1});
}

// ---------------------------------------------------------------------------------------------
// TRhombFilter

void TRhombFilter::InitMaxOffs() {
  const float l = float(FilterRect.Left), t = float(FilterRect.Top), r = float(FilterRect.Right),
              b = float(FilterRect.Bottom);
  const float cx = Center.X, cy = Center.Y, w = r - l, h = b - t;
  const float hgap = GapBefore(cx, l, r), vgap = GapBefore(cy, t, b);
  const float spanX = std::max(cx - l, r - cx), spanY = std::max(cy - t, b - cy);
  // The farthest corner's |dx| + |dy| less the nearest point's gives the range, and Shift holds
  // the nearest one. For a 400 x 300 rectangle at the origin and a centre at (100, -50), Shift is
  // 50 and the range 300 + 300 = 600, plus the soft width.
  if (hgap == 0 && vgap == 0) {
    Shift = 0;
    MaxOffs = spanX + spanY + SoftWidth;
  } else if (hgap == 0) {
    Shift = vgap;
    MaxOffs = spanX + h + SoftWidth;
  } else if (vgap == 0) {
    Shift = hgap;
    MaxOffs = spanY + w + SoftWidth;
  } else {
    Shift = hgap + vgap;
    MaxOffs = w + h + SoftWidth;
  }
}

void TRhombFilter::DrawPart(int32_t, float r0, float r1, float a0, float a1) {
  const float p0 = r0 + Shift, p1 = r1 + Shift, cx = Center.X, cy = Center.Y;
  // One quad for each side of the rhomb, from the upper left one clockwise. Where p0 is 0 the
  // inner corners fall together at the centre and the quads become triangles.
  DrRectEx({cx - p1, cy, a1}, {cx, cy - p1, a1}, {cx, cy - p0, a0}, {cx - p0, cy, a0});
  DrRectEx({cx, cy - p1, a1}, {cx + p1, cy, a1}, {cx + p0, cy, a0}, {cx, cy - p0, a0});
  DrRectEx({cx, cy + p0, a0}, {cx + p0, cy, a0}, {cx + p1, cy, a1}, {cx, cy + p1, a1});
  DrRectEx({cx - p0, cy, a0}, {cx, cy + p0, a0}, {cx, cy + p1, a1}, {cx - p1, cy, a1});
}

// ---------------------------------------------------------------------------------------------
// TSquareFilter

void TSquareFilter::InitMaxOffs() {
  const float l = float(FilterRect.Left), t = float(FilterRect.Top), r = float(FilterRect.Right),
              b = float(FilterRect.Bottom);
  const float cx = Center.X, cy = Center.Y, w = r - l, h = b - t;
  const float hgap = GapBefore(cx, l, r), vgap = GapBefore(cy, t, b);
  // Offsets are horizontal half widths, so vertical distances are first scaled by W / H. For 400 x
  // 300 with the centre in the middle, 150 becomes 200 and equals the horizontal span.
  Aspect = double(w) / h;
  MaxOffs = w + SoftWidth;
  if (hgap == 0 && vgap == 0) {
    Shift = 0;
    MaxOffs =
        float(std::max(std::max(cy - t, b - cy) * Aspect, double(std::max(cx - l, r - cx))) + SoftWidth);
  } else if (hgap == 0) {
    Shift = float(vgap * Aspect);
  } else if (vgap == 0) {
    Shift = hgap;
  } else {
    Shift = float(std::min(vgap * Aspect, double(hgap)));
  }
  // DrawPart needs the opposite conversion, from half width to half height: at 400 x 300 an offset
  // of 100 gives a height of 75. This must follow the uses of W / H above.
  Aspect = double(h) / w;
}

void TSquareFilter::DrawPart(int32_t, float r0, float r1, float a0, float a1) {
  const float p0 = r0 + Shift, p1 = r1 + Shift, cx = Center.X, cy = Center.Y;
  const float h0 = float(p0 * Aspect), h1 = float(p1 * Aspect);
  // Four trapezoids, top, bottom, left and right, meet along the lines between inner and outer
  // corners, so the alpha ramp turns the corners without a seam.
  DrRectEx({cx - p1, cy - h1, a1}, {cx + p1, cy - h1, a1}, {cx + p0, cy - h0, a0}, {cx - p0, cy - h0, a0});
  DrRectEx({cx - p0, cy + h0, a0}, {cx + p0, cy + h0, a0}, {cx + p1, cy + h1, a1}, {cx - p1, cy + h1, a1});
  DrRectEx({cx - p1, cy - h1, a1}, {cx - p0, cy - h0, a0}, {cx - p0, cy + h0, a0}, {cx - p1, cy + h1, a1});
  DrRectEx({cx + p1, cy + h1, a1}, {cx + p0, cy + h0, a0}, {cx + p0, cy - h0, a0}, {cx + p1, cy - h1, a1});
}

// ---------------------------------------------------------------------------------------------
// TRandomFilter

TRandomFilter::TRandomFilter(int32_t cols, int32_t rows, uint32_t seed)
    : Cols(std::max(cols, 0)), Rows(std::max(rows, 0)), Seed(seed), FCols(Cols), FRows(Rows) {}

void TRandomFilter::Init(const TRect& rect, float phaseLength, float softWidth) {
  TDrawFilter::Init(rect, phaseLength, softWidth);
  // A show may ask for any number of cells; a cell narrower than a pixel shows nothing more.
  Cols = std::min(FCols, std::max(rect.Right - rect.Left, 0));
  // Both limits start from the constructor's counts rather than from the last Init, so a later,
  // larger rectangle gets its fuller grid back.
  Rows = std::min(FRows, std::max(rect.Bottom - rect.Top, 0));
  Cells.assign(size_t(Cols), std::vector<int32_t>(size_t(Rows), 0));
  // Seeding right before the loop makes the pattern repeat for the same seed and grid; changing
  // the loop order would give the cells other values.
  Randomize32(Seed);
  // Appearance is built into the cells here and read again by GenPhase, so it must be set before
  // Init and left alone afterwards. At 0 every cell starts at level 0 and the grid fades in as
  // one.
  const float spread = float(TruncToInt(double(Appearance) * 100));
  for (int32_t row = 0; row < Rows; ++row)
    for (int32_t col = 0; col < Cols; ++col)
      Cells[size_t(col)][size_t(row)] = TruncToInt(RandomFloat() * spread);
}

void TRandomFilter::GenPhase(TEffController* controller) {
  if (!controller) return;
  // The level climbs from -256 to Appearance x 100. With Appearance 1.5 and p = 0.5 it is -53, so
  // a cell of start level 0 has alpha 202 and one of 40 has 162.
  const int32_t level = TruncToInt((double(Appearance) * 100 + 256) * PhaseOffs * PhaseScale - 256);
  TEffTile* tile = controller->GetMultiTile();
  tile->BeginDraw(true, false);
  DrawPhase(tile, level);
  tile->EndDraw();
}

void TRandomFilter::DrawPhase(TEffTile* tile, int32_t level) {
  // The constructor already sets Cols while Cells stays empty until Init, so the size check makes
  // an early call draw nothing.
  if (!tile || Cols <= 0 || Rows <= 0 || int32_t(Cells.size()) < Cols) return;
  const float l = float(TargetRect.Left), t = float(TargetRect.Top);
  const float cw = float(TargetRect.Right - TargetRect.Left) / float(Cols);
  const float ch = float(double(TargetRect.Bottom - TargetRect.Top) / Rows);
  for (int32_t i = 0; i < Rows; ++i)
    for (int32_t j = 0; j < Cols; ++j) {
      const std::vector<int32_t>& column = Cells[size_t(j)];
      if (int32_t(column.size()) <= i) continue;
      const int64_t k = int64_t(column[size_t(i)]) - level;
      if (k >= 255) continue;  // not begun yet
      const float a = k < 0 ? 255.0f : float(255 - k);
      // Edges are computed from the cell index, not summed up, so a cell's right edge is exactly
      // its neighbour's left edge.
      const float x0 = l + float(j) * cw, y0 = t + float(i) * ch;
      const float x1 = l + float(j + 1) * cw, y1 = t + float(i + 1) * ch;
      const TPointInfo first[3] = {{x0, y0, a}, {x1, y0, a}, {x0, y1, a}};
      const TPointInfo second[3] = {{x1, y0, a}, {x1, y1, a}, {x0, y1, a}};
      tile->AddTransTriangle(first);
      tile->AddTransTriangle(second);
    }
}

// ---------------------------------------------------------------------------------------------
// TSlideFilter, TPushFilter

TSlideFilter::TSlideFilter(int32_t direction) : Direction(direction) {
  ExpandEdges = true;
}

void TSlideFilter::GenPhase(TEffController* controller) {
  GenShiftedPhase(*this, Direction, controller);
}

TPushFilter::TPushFilter(int32_t direction) : Direction(direction) {
  ExpandEdges = true;
}

void TPushFilter::GenPhase(TEffController* controller) {
  GenShiftedPhase(*this, Direction, controller);
}

void TPushFilter::RevDirOffs() {
  // Makes the outgoing picture adjoin the incoming one. With length 400, phase 100, direction 1
  // and a viewport 800 wide, the incoming picture stands at -600; reversed, phase 300 in direction
  // 2 puts the other at +200, exactly where the first one ends.
  PhaseOffs = PhaseLength - PhaseOffs;
  switch (Direction) {
    case 1:
      Direction = 2;
      break;
    case 2:
      Direction = 1;
      break;
    case 3:
      Direction = 4;
      break;
    case 4:
      Direction = 3;
      break;
    default:
      break;
  }
}

}  // namespace orv
