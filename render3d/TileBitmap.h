#pragma once
// A read-only view that lays a source bitmap out as a grid of tiles, each surrounded by a one-pixel
// gutter repeating the tile's edge pixels. A texture cut from such a view can be sampled with
// bilinear filtering right up to a tile's edge without pulling in the neighbouring tile, and the
// gutter's zero alpha (for formats that carry alpha) fades the edge instead of smearing it.

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/SysObj.h"
#include "imaging/SysBitmap.h"

namespace orv {

class TTileBitmap : public TBitmap {
 public:
  static TBitmapClass StaticClass();
  TBitmapClass ClassType() const override { return StaticClass(); }

  // A view of (source width + 2 * TilesX) x (source height + 2 * TilesY) pixels. A nil source,
  // fewer than one tile in a direction, or tiles narrower than one source pixel are reported and
  // give an empty view. The view holds the source it is given; OwnsSource, the design's flag, adds
  // nothing to that.
  TTileBitmap(TRef<TSysBitmap> source, int32_t tilesX, int32_t tilesY, bool ownsSource);
  void Dispose() override;

  // The source pixel of view pixel (X, Y) is (X - DX, Y - DY); true when Y is a gutter row.
  bool GetInternalOffset(int32_t x, int32_t y, int32_t& dx, int32_t& dy) const;

  int32_t GetPixels(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels8(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels16(std::span<uint16_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels24(std::span<TFColor> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels32(std::span<TFColorA> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels64(std::span<TFColor16> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;

  // Held for the view's whole life, so the view never reads freed rows; released by Dispose.
  TRef<TSysBitmap> Source;
  TSize TileSize{0, 0};
  // One per view column: 1 for a gutter column, else 0.
  std::vector<uint8_t> BorderCols;

 private:
  // The shared walk of the typed GetPixels forms; ClearAlpha zeroes the alpha of gutter pixels.
  template <class T>
  void CopyPixels(const char* op, std::span<T> buf, int32_t offset, int32_t x, int32_t y, int32_t count,
                  void (*clearAlpha)(T&));
  bool IsGutterRow(int32_t y) const;
};

}  // namespace orv
