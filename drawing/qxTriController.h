#pragma once
// Where transition meshes go. A transition filter describes each frame as triangles in pixels of the
// drawing target; a controller divides the transition rectangle into a grid of cells and owns one
// tile per cell, and a tile takes triangles of several sorts between BeginDraw and EndDraw
// (transparent ones through which the buffered picture shows with the vertex alphas, flat-coloured
// ones, and mapped ones that draw the picture at other points, flat or in depth). The multi-tile
// spans the whole grid: it cuts every triangle at the grid lines and hands the pieces to the tiles of
// the cells. The drawing tiles are the 3D effecter's (Dev3DEffects2); tests record what arrives.
//
// Main (drawing) thread only, inside the frame step.

#include <cstdint>
#include <span>
#include <vector>

#include "drawing/qxTriangler2.h"
#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"

namespace orv {

class TEffTile;
class TMultiTile;

// V truncated toward zero, held within the 32-bit range (NaN gives 0): mesh coordinates come from
// description values, and a cast of an out-of-range float is no defined number.
int32_t TruncToInt(double v);
// The low eight bits of V truncated toward zero: the alpha or grey level of a mesh vertex.
uint8_t TruncByte(double v);

class TEffController : public TRefObject {
 public:
  // Clears, then the inherited teardown.
  void Dispose() override;

  // Frees every tile and the multi-tile, stores the borders (ColsCount = high index of XLines,
  // RowsCount = high index of YLines, each at least 0) and makes an empty grid of tiles.
  void Init(std::span<const float> xLines, std::span<const float> yLines);
  // The tile of the cell, made through AllocTile on first request and kept; nil (and an assertion)
  // outside the grid.
  TEffTile* GetTile(int32_t col, int32_t row);
  // EMPTYRECT without cells, else the outer borders truncated.
  TRect GetBounds() const;
  // The tile spanning the whole grid, made on first request.
  TEffTile* GetMultiTile();
  // Frees every tile and the multi-tile.
  void Clear();

  // A new tile for the cell Rect at grid position Pos.
  virtual TRef<TEffTile> AllocTile(const TRect& rect, const TPoint& pos) = 0;
  // The visible part of the drawing target.
  virtual TRect GetViewport() = 0;

  TRef<TMultiTile> MultiTile;
  std::vector<float> XLines;
  std::vector<float> YLines;
  int32_t ColsCount = 0;
  int32_t RowsCount = 0;
  std::vector<std::vector<TRef<TEffTile>>> Tiles;  // [column][row]
};

// One cell of a controller's grid. A tile is idle or drawing (between BeginDraw and EndDraw).
class TEffTile : public TRefObject {
 public:
  TEffTile(TEffController* controller, const TRect& rect, const TPoint& pos)
      : Controller(controller), Rect(rect), Pos(pos) {}

  // UseTexture: the triangles sample the transition buffer; ColorAlpha: the vertex colours and alphas
  // modulate it.
  virtual void BeginDraw(bool useTexture, bool colorAlpha) = 0;
  // Three points; the picture shows through with the vertex alphas.
  virtual void AddTransTriangle(std::span<const TPointInfo> points) = 0;
  // A flat-coloured triangle without texture.
  virtual void AddColorTriangle(std::span<const TPointInfo> points, std::span<const TFColorA> colors) = 0;
  // The picture at the Src points drawn at the Dst points, tinted by the Src grey levels.
  virtual void AddMapTriangle(std::span<const TPointInfo> src, std::span<const TPointInfo> dst) = 0;
  virtual void AddColorTriangle3D(std::span<const T3DPointInfo> points, std::span<const TFColorA> colors) = 0;
  virtual void AddMapTriangle3D(std::span<const TPointInfo> src, std::span<const T3DPointInfo> dst) = 0;
  virtual void EndDraw() = 0;

  TEffController* Controller = nullptr;  // not owned
  TRect Rect;
  TPoint Pos;
};

// The tile over the whole grid: transparent triangles are cut at the grid lines and drawn by the
// tiles of the cells they reach, as triangle fans, at EndDraw.
class TMultiTile : public TEffTile {
 public:
  // The controller must not be nil (an assertion); the rectangle is its bounds, the separator is
  // built on its borders.
  explicit TMultiTile(TEffController* controller);
  void Dispose() override;

  // Clears the separator; both arguments are ignored (the cells' tiles are begun at EndDraw).
  void BeginDraw(bool useTexture, bool colorAlpha) override;
  void AddTransTriangle(std::span<const TPointInfo> points) override;
  // The other sorts are not supported: "Not Supported Yet", and nothing is added.
  void AddColorTriangle(std::span<const TPointInfo> points, std::span<const TFColorA> colors) override;
  void AddMapTriangle(std::span<const TPointInfo> src, std::span<const TPointInfo> dst) override;
  void AddColorTriangle3D(std::span<const T3DPointInfo> points, std::span<const TFColorA> colors) override;
  void AddMapTriangle3D(std::span<const TPointInfo> src, std::span<const T3DPointInfo> dst) override;
  // Every cell, row by row, begun, given its pieces as fans (first, previous, current) and ended,
  // empty cells included; then the separator is cleared.
  void EndDraw() override;

  TRef<T2DSeparator> Separator;  // nil without a controller
};

}  // namespace orv
