/*
 * Holds the grid a transition mesh is drawn on and splits triangles that span several cells. Init
 * stores the border lines and an empty grid; GetTile then makes a cell's tile when it is first
 * asked for. The multi-tile only collects: BeginDraw empties its separator, AddTransTriangle cuts
 * into it, and EndDraw passes the pieces to the cells' tiles.
 */
#include "drawing/qxTriController.h"

#include <cmath>

namespace orv {

int32_t TruncToInt(double v) {
  // NaN would fail both range tests below and reach the cast.
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  if (t <= -2147483648.0) return INT32_MIN;
  if (t >= 2147483647.0) return INT32_MAX;
  return int32_t(t);
}

uint8_t TruncByte(double v) {
  if (!std::isfinite(v)) return 0;
  // fmod keeps the sign of its dividend, so a negative rest is lifted by 256: 300.7 gives 44, -1.5
  // gives 255.
  double m = std::fmod(std::trunc(v), 256.0);
  if (m < 0) m += 256.0;
  return uint8_t(m);
}

// ---------------------------------------------------------------------------------------------
// TEffController

void TEffController::Dispose() {
  Clear();
  TRefObject::Dispose();
}

void TEffController::Init(std::span<const float> xLines, std::span<const float> yLines) {
  // The multi-tile took its rectangle and separator lines from the old borders, so it must go with
  // them.
  Clear();
  XLines.assign(xLines.begin(), xLines.end());
  YLines.assign(yLines.begin(), yLines.end());
  ColsCount = std::max(int32_t(XLines.size()) - 1, 0);
  RowsCount = std::max(int32_t(YLines.size()) - 1, 0);
  Tiles.assign(size_t(ColsCount), std::vector<TRef<TEffTile>>(size_t(RowsCount)));
}

TEffTile* TEffController::GetTile(int32_t col, int32_t row) {
  const bool inside = col >= 0 && col < ColsCount && row >= 0 && row < RowsCount;
  ORV_ASSERT(inside, "");
  if (!inside) return nullptr;
  TRef<TEffTile>& tile = Tiles[size_t(col)][size_t(row)];
  if (!tile)
    tile = AllocTile(TRect{TruncToInt(XLines[size_t(col)]), TruncToInt(YLines[size_t(row)]),
                           TruncToInt(XLines[size_t(col) + 1]), TruncToInt(YLines[size_t(row) + 1])},
                     TPoint{col, row});
  return tile.Get();
}

TRect TEffController::GetBounds() const {
  if (ColsCount == 0 || RowsCount == 0) return EMPTYRECT;
  return TRect{TruncToInt(XLines[0]), TruncToInt(YLines[0]), TruncToInt(XLines[size_t(ColsCount)]),
               TruncToInt(YLines[size_t(RowsCount)])};
}

TEffTile* TEffController::GetMultiTile() {
  if (!MultiTile) MultiTile = New<TMultiTile>(this);
  return MultiTile.Get();
}

// Borders and counts stay, so GetBounds still answers afterwards.
void TEffController::Clear() {
  Tiles.clear();
  MultiTile.Reset();
}

// ---------------------------------------------------------------------------------------------
// TMultiTile

TMultiTile::TMultiTile(TEffController* controller)
    : TEffTile(controller, controller ? controller->GetBounds() : EMPTYRECT, TPoint{0, 0}) {
  // The base initialiser has already run by now, hence its own nil check.
  ORV_ASSERT(controller != nullptr, "");
  if (controller) Separator = New<T2DSeparator>(controller->XLines, controller->YLines);
}

void TMultiTile::Dispose() {
  Separator.Reset();
  TEffTile::Dispose();
}

void TMultiTile::BeginDraw(bool, bool) {
  if (Separator) Separator->Clear();
}

void TMultiTile::AddTransTriangle(std::span<const TPointInfo> points) {
  if (Separator && points.size() >= 3) Separator->Separate(points, 0, 2);
}

void TMultiTile::AddColorTriangle(std::span<const TPointInfo>, std::span<const TFColorA>) {
  ORV_ASSERT_FAIL("Not Supported Yet");
}

void TMultiTile::AddMapTriangle(std::span<const TPointInfo>, std::span<const TPointInfo>) {
  ORV_ASSERT_FAIL("Not Supported Yet");
}

void TMultiTile::AddColorTriangle3D(std::span<const T3DPointInfo>, std::span<const TFColorA>) {
  ORV_ASSERT_FAIL("Not Supported Yet");
}

void TMultiTile::AddMapTriangle3D(std::span<const TPointInfo>, std::span<const T3DPointInfo>) {
  ORV_ASSERT_FAIL("Not Supported Yet");
}

void TMultiTile::EndDraw() {
  if (!Controller || !Separator) return;
  for (int32_t r = 0; r < Controller->RowsCount; ++r)
    for (int32_t c = 0; c < Controller->ColsCount; ++c) {
      TEffTile* tile = Controller->GetTile(c, r);
      if (!tile) continue;
      // The reference holds through the loop because nothing is cut into the separator until it
      // ends.
      const TCell& cell = Separator->GetCell(c, r);
      tile->BeginDraw(true, false);
      FanCell(cell, [tile](const TPointInfo(&tri)[3]) { tile->AddTransTriangle(tri); });
      tile->EndDraw();
    }
  Separator->Clear();
}

}  // namespace orv
