/*
 * Draws the clock, broom and roll transitions by letting a mesh generator emit triangles for the
 * current phase. The generator is built on the first frame from the filter's settings, kept until
 * Dispose, and calls back into its filter for each triangle. Clock and broom carry the triangles
 * from FilterRect to TargetRect and add them to the controller's multi-tile while CurTile is set.
 * The roll first sorts them into front and back separators by tile cell, then draws the cells
 * through the roller's mapping into depth, front before back.
 */
#include "drawing/qxDrawFilter3.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"

namespace orv {

namespace {

// V of an extent S about C carried to the extent S2 about C2; a rectangle without extent only moves.
double MapAbout(double v, double c, double s, double s2, double c2) {
  // A point keeps its relative distance from the centre: v = 150 about 100 in an extent of 200,
  // carried to an extent of 100 about 50, gives 100 * 50 / 200 + 50 = 75.
  return s != 0 ? s2 * (v - c) / s + c2 : v - c + c2;
}

// Converting before subtracting keeps rectangles with far apart coordinates from overflowing
// int32_t.
double Width(const TRect& r) {
  return double(r.Right) - r.Left;
}

double Height(const TRect& r) {
  return double(r.Bottom) - r.Top;
}

// TBD is filled in the order top, height, left, width, not in that of TRect.
TBD BoundsOf(const TRect& r) {
  return TBD{float(r.Top), float(Height(r)), float(r.Left), float(Width(r))};
}

// Runs a mesh generator; what it raises is logged and dropped, so that the tiles begun are still ended.
template <class TBody>
void Discarding(TBody body) {
  // GenPhase and DrawCell call EndDraw straight after this, so an exception let through here would
  // leave a tile begun.
  try {
    body();
  } catch (...) {
    LogCaughtException("qxDrawFilter3.MeshGenerator");
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TClockEffect

void TClockEffect::Dispose() {
  Arrow.Reset();
  TDrawFilter::Dispose();
}

void TClockEffect::NeedArrow() {
  // The arrow is built once; a later change of FilterRect, the centre or SoftWidth does not reach
  // it until Dispose drops it and the next frame builds another.
  if (Arrow) return;
  const TRect& r = FilterRect;
  const int32_t cx = TruncToInt(Width(r) * CenterX + r.Left), cy = TruncToInt(Height(r) * CenterY + r.Top);
  Arrow = New<TArrow>(BoundsOf(r), float(cx), float(cy), SoftWidth);
  Arrow->OnTriangle = TOnTriangleV::Of<&TClockEffect::AddTransTriangle>(this);
}

void TClockEffect::GenPhase(TEffController* controller) {
  if (!controller) return;
  NeedArrow();
  // A whole phase is one full revolution: 0.25 gives a quarter turn.
  const float angle = float(2 * std::numbers::pi_v<long double> * PhaseOffs * PhaseScale);
  CurTile = controller->GetMultiTile();
  // The guard clears CurTile on every way out, exceptions from the tile's own calls included, and
  // AddTransTriangle ignores triangles while it is null.
  const auto clear = MakeScopeGuard([this] { CurTile = nullptr; });
  CurTile->BeginDraw(true, false);
  Discarding([&] { Arrow->Generator(angle); });
  CurTile->EndDraw();
}

// Mapping about the centre at the same fraction of both rectangles amounts to stretching
// FilterRect onto TargetRect; a FilterRect without width or height moves the points along that
// axis without scaling.
void TClockEffect::AddTransTriangle(const TFloatPointV& p1, const TFloatPointV& p2, const TFloatPointV& p3) {
  if (!CurTile) return;
  const TRect &f = FilterRect, &t = TargetRect;
  const double w = Width(f), h = Height(f), w2 = Width(t), h2 = Height(t);
  const double cx = w * CenterX + f.Left, cy = h * CenterY + f.Top;
  const double cx2 = w2 * CenterX + t.Left, cy2 = h2 * CenterY + t.Top;
  // Mirrored, the points are reflected about the vertical centre line, which turns the triangle
  // over: the order changes with it.
  const TFloatPointV* in[3] = {&p1, &p3, &p2};
  if (Mirror) {
    in[1] = &p2;
    in[2] = &p3;
  }
  TPointInfo out[3];
  for (size_t k = 0; k < 3; ++k) {
    // Left + Right - X reflects a point: in a rectangle from 0 to 200, 50 becomes 150.
    const double x = Mirror ? double(f.Left) + f.Right - in[k]->X : double(in[k]->X);
    out[k] = TPointInfo{float(MapAbout(x, cx, w, w2, cx2)), float(MapAbout(in[k]->Y, cy, h, h2, cy2)),
                        255 - in[k]->V};
  }
  CurTile->AddTransTriangle(out);
}

// ---------------------------------------------------------------------------------------------
// TBroomEffect

TBroomEffect::TBroomEffect(int32_t direction, float distance) : Distance(distance), Direction(direction) {
  // Codes 9 to 16 are the eight directions run backwards: 11 becomes direction 3 with Reverse set.
  // Anything still outside 1 to 8 is caught in NeedBroom.
  if (Direction > 8) {
    Reverse = true;
    Direction -= 8;
  }
}

void TBroomEffect::Dispose() {
  Broom.Reset();
  TDrawFilter::Dispose();
}

void TBroomEffect::NeedBroom() {
  // The failure flag keeps a bad direction from raising the assertion on every frame; GenPhase
  // then returns before it touches a tile.
  if (Broom || FBroomFailed) return;
  const TBD b = BoundsOf(FilterRect);
  const float d = Distance, s = SoftWidth;
  switch (Direction) {
    case 1:
      Broom = New<TBroomUp>(b, d, s);
      break;
    case 2:
      Broom = New<TBroomRight>(b, d, s);
      break;
    case 3:
      Broom = New<TBroomDown>(b, d, s);
      break;
    case 4:
      Broom = New<TBroomLeft>(b, d, s);
      break;
    case 5:
      Broom = New<TBroomUpRight>(b, d, s);
      break;
    case 6:
      Broom = New<TBroomDownRight>(b, d, s);
      break;
    case 7:
      Broom = New<TBroomDownLeft>(b, d, s);
      break;
    case 8:
      Broom = New<TBroomUpLeft>(b, d, s);
      break;
    default:
      // Asked once: a filter without a broom draws no mesh.
      ORV_ASSERT_FAIL("");
      FBroomFailed = true;
      return;
  }
  // The callback must be in place before Generator runs, as it is the way the mesh gets back to
  // this filter.
  Broom->OnTriangle = TOnTriangleV::Of<&TBroomEffect::AddTransTriangle>(this);
  float startPos = 0, endPos = 0;
  Broom->GetPositionInterval(startPos, endPos);
  StartPos = startPos;
  // The start and the length are stored, so GenPhase needs one multiplication: a start of 10 and a
  // range of 200 at phase 0.25 give position 60, or 160 when reversed.
  PosRange = endPos - startPos;
}

void TBroomEffect::GenPhase(TEffController* controller) {
  if (!controller) return;
  NeedBroom();
  if (!Broom) return;
  double p = PhaseOffs * PhaseScale;
  if (Reverse) p = 1 - p;
  const float position = float(StartPos + PosRange * p);
  CurTile = controller->GetMultiTile();
  const auto clear = MakeScopeGuard([this] { CurTile = nullptr; });
  CurTile->BeginDraw(true, false);
  Discarding([&] { Broom->Generator(position); });
  CurTile->EndDraw();
}

void TBroomEffect::AddTransTriangle(const TFloatPointV& p1, const TFloatPointV& p2, const TFloatPointV& p3) {
  if (!CurTile || !Broom) return;
  const TRect &f = FilterRect, &t = TargetRect;
  const double w = Width(f), h = Height(f), w2 = Width(t), h2 = Height(t);
  // The pivot and the point at its fractions of TargetRect.
  const double cx = Broom->CenterX, cy = Broom->CenterY;
  // With 0 as the target centre, MapAbout yields the pivot's distance from the left or top edge,
  // scaled. A pivot at 50 of 200 goes to 100 of 400, and the target's edge is then added.
  const double cx2 = t.Left + MapAbout(cx, f.Left, w, w2, 0), cy2 = t.Top + MapAbout(cy, f.Top, h, h2, 0);
  const TFloatPointV* in[3] = {&p1, &p3, &p2};
  TPointInfo out[3];
  for (size_t k = 0; k < 3; ++k)
    out[k] = TPointInfo{float(MapAbout(in[k]->X, cx, w, w2, cx2)), float(MapAbout(in[k]->Y, cy, h, h2, cy2)),
                        255 - in[k]->V};
  CurTile->AddTransTriangle(out);
}

// ---------------------------------------------------------------------------------------------
// TRollEffect2

namespace {

// The roller's kind for a mode and direction code; 0 outside the table.
int32_t RollKind(int32_t mode, int32_t direction) {
  // Index 0 is a filler, since directions count from 1. In both tables directions 5 to 8 reuse the
  // kinds of 3, 4, 1 and 2; what sets them apart is Reverse, which plays the movement backwards.
  static constexpr int32_t kAxis[9] = {0, 1, 4, 2, 3, 2, 3, 1, 4};
  static constexpr int32_t kDiag[9] = {0, 5, 7, 8, 6, 8, 6, 5, 7};
  if (direction < 1 || direction > 8) return 0;
  if (mode == 14) return kAxis[direction];
  if (mode == 15) return kDiag[direction];
  return 0;
}

}  // namespace

TRollEffect2::TRollEffect2(int32_t mode, int32_t direction) : Mode(mode), Direction(direction) {
  ExpandEdges = true;
  Reverse = direction > 4;
}

void TRollEffect2::Dispose() {
  Roller.Reset();
  BackSeparator.Reset();
  FrontSeparator.Reset();
  TDrawFilter::Dispose();
}

void TRollEffect2::NeedRoller(const TRect& viewport) {
  // Like the other generators, the roller keeps the viewport and settings of the frame that built
  // it until Dispose.
  if (Roller || FRollerFailed) return;
  const int32_t kind = RollKind(Mode, Direction);
  if (kind == 0) {
    // Asked once: a filter without a roller draws no mesh.
    ORV_ASSERT_FAIL("");
    FRollerFailed = true;
    return;
  }
  Roller = New<TRoller3>(float(viewport.Left), float(viewport.Top), float(viewport.Right),
                         float(viewport.Bottom), kind, UseVolume, Volume);
  Reverse = Direction > 4;
  Roller->OnTriangle = TOnRollTriangle::Of<&TRollEffect2::AddTrans>(this);
  Roller->RollAngle = float(Pipe ? 2 * std::numbers::pi : std::numbers::pi);
  // The raised value is written back to the field, so the step below is worked out from the same
  // radius the roller gets.
  if (Radius < 2) Radius = 2;
  Roller->SetRadius(float(Radius));
  Roller->MaxLight = 255;
  Roller->MinLight = 50;
  // Radius 20 gives max(2, 3) = 3, 50 gives 5 and 99 gives 9, while 100 and above use 8.
  Roller->Step = Radius >= 100 ? 8 : std::max(Radius / 10, 3);
  Roller->GetPositionInterval(StartPos, EndPos);
  // GenPhase interpolates from StartPos to EndPos, so exchanging them is all a reversed roll
  // needs: over 0 to 300, phase 0.25 gives 225 instead of 75.
  if (Reverse) std::swap(StartPos, EndPos);
}

void TRollEffect2::InitBlocks(TEffController* controller) {
  // FrontSeparator also marks the grid as ready: both separators and the tile lists are set
  // together at the end, and later frames return here.
  if (FrontSeparator || !controller || controller->ColsCount < 1 || controller->RowsCount < 1) return;
  const TRect v = controller->GetViewport();
  // The visible part of each tile column and row; neighbouring tiles share their border.
  std::vector<float> xs, ys;
  std::vector<int32_t> cols, rows;
  for (int32_t c = 0; c < controller->ColsCount; ++c) {
    TEffTile* tile = controller->GetTile(c, 0);
    TRect cut;
    // Skipped columns make separator columns differ from controller columns, so cols records which
    // tile each one stands for. A viewport from 0 to 500 over tiles 256 wide gives the borders 0,
    // 256, 500 and the columns 0 and 1.
    if (!tile || !IntersectRect(cut, tile->Rect, v)) continue;
    if (xs.empty()) xs.push_back(float(cut.Left));
    xs.push_back(float(cut.Right));
    cols.push_back(c);
  }
  for (int32_t r = 0; r < controller->RowsCount; ++r) {
    TEffTile* tile = controller->GetTile(0, r);
    TRect cut;
    if (!tile || !IntersectRect(cut, tile->Rect, v)) continue;
    if (ys.empty()) ys.push_back(float(cut.Top));
    ys.push_back(float(cut.Bottom));
    rows.push_back(r);
  }
  // Nothing of the grid is visible yet: the next frame looks again.
  if (xs.size() < 2 || ys.size() < 2) return;
  // Two borders enclose one cell, so the lists are one shorter than xs and ys, and DrawCell can
  // index them by cell.
  ColumnTiles = std::move(cols);
  RowTiles = std::move(rows);
  FrontSeparator = New<T2DSeparator>(xs, ys);
  BackSeparator = New<T2DSeparator>(xs, ys);
}

void TRollEffect2::GenPhase(TEffController* controller) {
  if (!controller) return;
  InitBlocks(controller);
  NeedRoller(controller->GetViewport());
  Controller = controller;
  // Controller is stored before this point because DrawCell, reached through the callbacks, has no
  // other way to the tiles.
  if (!Roller || !FrontSeparator) return;
  const float position = float(StartPos + (double(EndPos) - StartPos) * PhaseOffs * PhaseScale);
  // The separators live on between frames; without clearing, the triangles of earlier positions
  // would be drawn again.
  FrontSeparator->Clear();
  BackSeparator->Clear();
  Discarding([&] { Roller->Generator(position); });
  // The back faces lie over the front ones.
  Roller->EnumBlocks(TOnBlock::Of<&TRollEffect2::EnumBlocks>(this), FrontSeparator->ColsCount,
                     FrontSeparator->RowsCount);
  Roller->EnumBlocks(TOnBlock::Of<&TRollEffect2::EnumBlocks2>(this), BackSeparator->ColsCount,
                     BackSeparator->RowsCount);
}

void TRollEffect2::AddTrans(const TFloatPointV& p1, const TFloatPointV& p2, const TFloatPointV& p3,
                            bool back) {
  const TPointInfo a{p1.X, p1.Y, p1.V}, b{p2.X, p2.Y, p2.V}, c{p3.X, p3.Y, p3.V};
  if (back) {
    if (!BackSeparator) return;
    // The second and third points change places for back faces, which reverses the triangle's
    // winding.
    const TPointInfo pts[3] = {a, c, b};
    BackSeparator->Separate(pts, 0, 2);
  } else {
    if (!FrontSeparator) return;
    const TPointInfo pts[3] = {a, b, c};
    FrontSeparator->Separate(pts, 0, 2);
  }
}

void TRollEffect2::EnumBlocks(int32_t col, int32_t row) {
  DrawCell(FrontSeparator.Get(), col, row, false);
}

void TRollEffect2::EnumBlocks2(int32_t col, int32_t row) {
  DrawCell(BackSeparator.Get(), col, row, true);
}

void TRollEffect2::DrawCell(T2DSeparator* separator, int32_t col, int32_t row, bool back) {
  // The roller picks the cells it reports, so both indices are checked before they are used in the
  // tile lists.
  if (!separator || !Controller || col < 0 || row < 0 || size_t(col) >= ColumnTiles.size() ||
      size_t(row) >= RowTiles.size())
    return;
  TEffTile* tile = Controller->GetTile(ColumnTiles[size_t(col)], RowTiles[size_t(row)]);
  if (!tile) return;
  // Back faces are filled with a shaded plain colour when UseColor is set; otherwise they are
  // drawn as mapped triangles like the front.
  const bool colored = back && UseColor;
  tile->BeginDraw(!colored, !colored);
  const TCell& cell = separator->GetCell(col, row);
  Discarding([&] {
    FanCell(cell, [&](const TPointInfo(&tri)[3]) {
      if (colored)
        DrawTriangle2(tile, tri);
      else
        DrawTriangle1(tile, tri);
    });
  });
  tile->EndDraw();
}

void TRollEffect2::DrawTriangle1(TEffTile* tile, const TPointInfo (&points)[3]) {
  if (!Roller || !tile) return;
  T3DPointInfo dst[3];
  for (size_t k = 0; k < 3; ++k) {
    // The flat points go along as the source, so the picture stays attached to the sheet while the
    // roller's mapping bends it.
    const T3DPoint m = Roller->Mapping(TFloatPoint{points[k].X, points[k].Y});
    dst[k] = T3DPointInfo{m.X, m.Y, m.Z, 0};
  }
  tile->AddMapTriangle3D(points, dst);
}

void TRollEffect2::DrawTriangle2(TEffTile* tile, const TPointInfo (&points)[3]) {
  if (!Roller || !tile) return;
  T3DPointInfo dst[3];
  TFColorA colors[3];
  for (size_t k = 0; k < 3; ++k) {
    const T3DPoint m = Roller->Mapping(TFloatPoint{points[k].X, points[k].Y});
    dst[k] = T3DPointInfo{m.X, m.Y, m.Z, 0};
    const double level = std::nearbyint(double(points[k].A));
    // The shade is limited to 0 to 255 before the integer conversion; a NaN fails the comparison
    // and counts as 0.
    const int32_t v = level >= 0 ? int32_t(std::min(level, 255.0)) : 0;
    // The shift divides by 256, so a channel of 200 at level 128 becomes 100, and 255 at level 255
    // becomes 254. The products are computed as int and each result fits in a byte.
    colors[k] =
        TFColorA{uint8_t(Color.B * v >> 8), uint8_t(Color.G * v >> 8), uint8_t(Color.R * v >> 8), 255};
  }
  tile->AddColorTriangle3D(dst, colors);
}

}  // namespace orv
