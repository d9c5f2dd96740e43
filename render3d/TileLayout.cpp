#include "render3d/TileLayout.h"

#include <algorithm>
#include <cstring>

#include "foundation/RowCopy.h"
#include "imaging/wpLoadCallBack.h"

namespace orv {

const TSize TILESIZES[TILESIZECOUNT] = {{512, 512}, {512, 256}, {256, 512}, {256, 256}, {256, 128},
                                        {128, 256}, {256, 64},  {64, 256},  {64, 64}};

int32_t BestTileSizeIndex(int32_t w, int32_t h) {
  int64_t bestUsed = 0;
  int64_t bestWaste = 0;
  int32_t best = -1;
  for (int32_t i = 0; i < TILESIZECOUNT; ++i) {
    const int64_t used = int64_t(std::clamp(w, 0, TILESIZES[i].cx)) * std::clamp(h, 0, TILESIZES[i].cy);
    const int64_t waste = int64_t(TILESIZES[i].cx) * TILESIZES[i].cy - used;
    if (used > bestUsed || (used == bestUsed && best >= 0 && waste < bestWaste)) {
      bestUsed = used;
      bestWaste = waste;
      best = i;
    }
  }
  return bestUsed > 0 ? best : -1;
}

void CoverWithTiles(int32_t x, int32_t y, int32_t w, int32_t h, const TTileAllocFunc& alloc) {
  // The strips run down; the rest of each strip to the right is covered as a shorter image.
  while (h > 0 && w > 0) {
    const TSize used = alloc(w + 2, h + 2, TPoint{x - 1, y - 1});
    if (used.cx < 3 || used.cy < 3) return;
    const int32_t tw = used.cx - 2, th = std::min(used.cy - 2, h);
    if (tw < w) CoverWithTiles(x + tw, y, w - tw, th, alloc);
    h -= th;
    y += th;
  }
}

bool FillTileFromView(TSysBitmap* tile, TBitmap* view, TPoint sourceOffset, TSize usedSize, void* sender) {
  if (!tile || !tile->PixelFormat || tile->PixelFormat->BytesPerPixel != 4) {
    ORV_ASSERT_FAIL("");
    return false;
  }
  if (!LOADCALLBACK(sender)) return false;
  if (!view) return true;
  const TRect used{0, 0, std::min(usedSize.cx, tile->Width), std::min(usedSize.cy, tile->Height)};
  // The part of the tile the view reaches.
  const TRect r{std::max(used.Left, -sourceOffset.X), std::max(used.Top, -sourceOffset.Y),
                std::min(used.Right, view->Width - sourceOffset.X),
                std::min(used.Bottom, view->Height - sourceOffset.Y)};
  // A view of the tile's own format is copied row by row below, each row's sides repeated while the
  // row is still in the cache; other views go through the converting copy first.
  auto* sys = dynamic_cast<TSysBitmap*>(view);
  const bool direct = sys && sys->PixelFormat == tile->PixelFormat;
  if (!direct) {
    tile->AssignPixels(used, view, sourceOffset, PremultiplyNone);
    if (!LOADCALLBACK(sender)) return false;
  }
  if (r.Left >= r.Right || r.Top >= r.Bottom) return true;
  const int32_t w = tile->Width, h = tile->Height;
  const float step = 1.0f / float(h);
  // The rows of R get their sides first, so the rows above and below copy finished rows.
  int32_t done = 0;
  for (int32_t y = r.Top; y < r.Bottom; ++y, ++done) {
    if (!tile->DoProgress(float(done) * step)) return false;
    TFColorA* row = tile->Pixels32[y];
    // The sides repeat the row's end pixels, read where they are not just being written: a load
    // right behind the copy's wide stores would wait for them.
    TFColorA first, last;
    if (direct) {
      const auto* src = reinterpret_cast<const TFColorA*>(sys->ScanLines[size_t(y + sourceOffset.Y)]) +
                        (r.Left + sourceOffset.X);
      const int32_t count = r.Right - r.Left;
      if (y + 2 < r.Bottom) {
        // The share of the view row two below starts in another page, where the memory's own
        // read-ahead does not follow: its lines are asked for while this row is copied.
        const uint8_t* ahead = sys->ScanLines[size_t(y + 2 + sourceOffset.Y)] +
                               size_t(r.Left + sourceOffset.X) * sizeof(TFColorA);
        for (size_t i = 0; i < size_t(count) * sizeof(TFColorA); i += 64) __builtin_prefetch(ahead + i);
      }
      CopyRowBytes(row + r.Left, src, size_t(count) * sizeof(TFColorA));
      first = src[0];
      last = src[count - 1];
    } else {
      first = row[r.Left];
      last = row[r.Right - 1];
    }
    std::fill_n(row, r.Left, first);
    std::fill_n(row + r.Right, w - r.Right, last);
  }
  if (direct && !LOADCALLBACK(sender)) return false;
  for (int32_t y = 0; y < h; ++y) {
    if (y >= r.Top && y < r.Bottom) continue;
    if (!tile->DoProgress(float(done++) * step)) return false;
    CopyRowBytes(tile->Pixels32[y], tile->Pixels32[y < r.Top ? r.Top : r.Bottom - 1],
                 size_t(w) * sizeof(TFColorA));
  }
  return true;
}

}  // namespace orv
