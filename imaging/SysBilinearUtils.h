#pragma once
// Bilinear resizing of 8-, 24- and 32-bit pixels through a neutral view of rows, so that system
// bitmaps, direct bitmaps and plain memory share one engine. A resize mixes two source rows into a
// buffer (the vertical step, through MixBytesAlpha) and resamples the buffer into the destination
// row through a precomputed column map (the horizontal step). Bytes are mixed one by one, so any
// layout of the pixel size is resized alike, alpha bytes included. Corners are aligned: the first
// and last source pixels land on the first and last destination pixels.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ziZevod.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxBitmap.h"

namespace orv {

using TByteDynArray = std::vector<uint8_t>;

// A view of pixel rows. Rows points at a row table with at least Height entries: the bitmap's own
// (shared) or one built for the view and kept alive by OwnedRows, so copies of the view stay valid.
struct TBitmapParams {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 0;
  uint8_t* const* Rows = nullptr;
  std::shared_ptr<const TScanLines> OwnedRows;

  int32_t BytesPerPixel() const { return (BitsPerPixel - 1) / 8 + 1; }
};

// One destination column: source pixel Index and the weight (0 to 256) of pixel Index + 1. Index
// is 32 bits, so rows of any width are addressed.
struct TMap {
  uint32_t Index = 0;
  uint16_t Frac = 0;
};

// The horizontal step: writes DstW pixels of Dst from the source row Src through Maps.
using TXResizeProc = void (*)(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW);

// Working state of one resize.
struct TBilinearParams {
  TXResizeProc Proc = nullptr;
  TByteDynArray Buffer;  // one vertically mixed source row; only grows
  std::vector<TMap> Maps;
  int32_t SrcWidth = 0;
  int32_t DstWidth = 0;
};

// True when the pixels were resized: both are TSysBitmap or TDirectBitmap of one format of 8, 24
// or 32 bits; otherwise false and nothing changed.
bool BilinearResizeAuto(TBitmap* dst, TBitmap* src);

// The bitmap's own row table, shared.
TBitmapParams SysBitmap2BitmapParams(TSysBitmap* bmp);
// Rect clipped to the bitmap (empty: a 0 x 0 view); the own table when it starts at (0, 0).
TBitmapParams SysBitmap2BitmapParamsEx(TSysBitmap* bmp, const TRect& rect);
TBitmapParams DirectBitmap2BitmapParams(TDirectBitmap* bmp);
TBitmapParams DirectBitmap2BitmapParamsEx(TDirectBitmap* bmp, const TRect& rect);
// A view of W x H packed rows over Buffer, which gets that many zero bytes.
TBitmapParams AllocMemBitmap(int32_t w, int32_t h, int32_t bitsPerPixel, TByteDynArray& buffer);

void BilinearResize8(const TBitmapParams& dst, const TBitmapParams& src);
void BilinearResize24(const TBitmapParams& dst, const TBitmapParams& src);
void BilinearResize32(const TBitmapParams& dst, const TBitmapParams& src);
// Writes the three colour bytes of each 4-byte destination pixel and leaves the fourth; a one-row
// source sets the fourth bytes to 0.
void BilinearResize24To32(const TBitmapParams& dst, const TBitmapParams& src);
// Resizes with Params.Proc as the horizontal step; builds the map when it does not fit the widths.
void BilinearResizeCustom(TBilinearParams& params, const TBitmapParams& dst, const TBitmapParams& src);

void XResizeBytes(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW);
void XCopyBytes(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW);
void XFillBytes(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW);
void XResizeFColors(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW);
void XCopyFColors(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW);
void XFillFColors(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW);
void XResizeFColorsA(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW);
void XCopyFColorsA(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW);
void XFillFColorsA(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW);
void XResize24To32(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW);
void XCopy24To32(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW);
void XFill24To32(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW);

}  // namespace orv
