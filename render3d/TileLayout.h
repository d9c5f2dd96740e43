#pragma once
// The geometry and pixel work behind texture tiles, kept apart from the device objects so that it
// runs and is checked on its own: which of the fixed tile sizes covers an image part best, how an
// image is cut into overlapping tiles with a one-pixel margin, and how a tile's pixels are filled
// from the image with its edge pixels repeated into the margin.

#include <cstdint>
#include <functional>

#include "foundation/ziZevod.h"
#include "imaging/SysBitmap.h"

namespace orv {

// The tile sizes in order of preference on a tie.
constexpr int32_t TILESIZECOUNT = 9;
extern const TSize TILESIZES[TILESIZECOUNT];

// The index into TILESIZES of the tile that covers most of W x H, with the least waste among
// those; -1 when no tile covers anything (W or H below 1).
int32_t BestTileSizeIndex(int32_t w, int32_t h);

// Answers the used size of a tile for a request of W x H pixels (image plus margin) whose pixel
// (0, 0) sits at SourceOffset of the image, or a size below 3 x 3 to stop covering.
using TTileAllocFunc = std::function<TSize(int32_t w, int32_t h, TPoint sourceOffset)>;

// Covers the image rectangle (X, Y, W, H) strip by strip: each tile carries (used - 2) pixels of
// the image in each direction plus a one-pixel margin, so neighbouring tiles overlap by two.
// A tile too small to carry one image pixel stops the covering rather than looping on it.
void CoverWithTiles(int32_t x, int32_t y, int32_t w, int32_t h, const TTileAllocFunc& alloc);

// Fills Tile (4 bytes per pixel) from the rectangle of UsedSize at SourceOffset in View, then
// repeats the copied part's edge pixels outward over the whole tile. Sender is handed to the load
// callback. False when the callback or the tile's progress callback stopped the work, or when the
// tile has another pixel size (reported).
bool FillTileFromView(TSysBitmap* tile, TBitmap* view, TPoint sourceOffset, TSize usedSize, void* sender);

}  // namespace orv
