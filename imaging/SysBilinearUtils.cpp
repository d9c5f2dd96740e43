/*
 * Scales bitmaps by describing both sides as tables of row addresses and running one loop over the
 * destination rows. The depth-specific entry points hand a fixed table of column routines to
 * BilinearResizeKind, which picks one by comparing widths and passes it to BilinearResizeCustom.
 * That loop keeps its blend buffer and column map in a TBilinearParams, so a caller that holds on
 * to one can reuse both for further resizes. Views borrow pixel memory, so the bitmap or buffer
 * behind a view has to outlive the resize.
 */
#include "imaging/SysBilinearUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "imaging/SysBitmapAlphaUtils.h"

namespace orv {

namespace {

// Per byte: s0 + floor(Frac * (s1 - s0) / 256); the arithmetic shift is that floor.
template <int SrcBpp, int DstBpp, int Bytes>
void XResizeT(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW) {
  // The right neighbour is read even when Frac is 0, so src needs at least two pixels, or one
  // pixel followed by readable padding.
  for (int32_t i = 0; i < dstW; ++i, dst += DstBpp) {
    const uint8_t* s = src + size_t(maps[i].Index) * SrcBpp;
    const int32_t f = maps[i].Frac;
    // Frac 256 gives exactly the right neighbour, since 256 * (s1 - s0) >> 8 is s1 - s0. Falling
    // values round down too: from 20 to 10 with Frac 1, -10 >> 8 is -1 and the result is 19.
    for (int b = 0; b < Bytes; ++b) dst[b] = uint8_t(s[b] + ((f * (int32_t(s[SrcBpp + b]) - s[b])) >> 8));
  }
}

// Serves equal widths, where column i comes from pixel i and the map is ignored. Matching layouts
// go as one block; otherwise pixels are copied singly and the destination bytes beyond Bytes keep
// their values. Source and destination must not overlap, because memcpy does the work.
template <int SrcBpp, int DstBpp, int Bytes>
void XCopyT(uint8_t* dst, const uint8_t* src, const TMap*, int32_t dstW) {
  if constexpr (SrcBpp == DstBpp && Bytes == DstBpp) {
    std::memcpy(dst, src, size_t(dstW) * DstBpp);
  } else {
    for (int32_t i = 0; i < dstW; ++i, dst += DstBpp, src += SrcBpp) std::memcpy(dst, src, Bytes);
  }
}

// Serves a source one pixel wide: src stays put while dst advances, so that pixel repeats across
// the row.
template <int SrcBpp, int DstBpp, int Bytes>
void XFillT(uint8_t* dst, const uint8_t* src, const TMap*, int32_t dstW) {
  for (int32_t i = 0; i < dstW; ++i, dst += DstBpp) std::memcpy(dst, src, Bytes);
}

// Describes one conversion: the accepted depths, a routine for each relation of the widths, and
// the depth and routines of the intermediate row used for one-row sources. TempResize goes from
// source layout to TempBits; TempCopy goes from TempBits to the destination, so it must not
// convert a second time.
struct TResizeKind {
  int32_t MinDstBits, MaxDstBits, MinSrcBits, MaxSrcBits;
  TXResizeProc Resize, Copy, Fill;
  int32_t TempBits;
  TXResizeProc TempResize, TempCopy;
};

bool InRange(int32_t v, int32_t lo, int32_t hi) {
  return v >= lo && v <= hi;
}

void BilinearResizeKind(const TBitmapParams& dst, const TBitmapParams& src, const TResizeKind& kind) {
  if (!InRange(dst.BitsPerPixel, kind.MinDstBits, kind.MaxDstBits) ||
      !InRange(src.BitsPerPixel, kind.MinSrcBits, kind.MaxSrcBits)) {
    // Resizing other pixel sizes would read and write outside the rows.
    ORV_ASSERT_FAIL("");
    return;
  }
  TBilinearParams params;
  if (src.Height == 1) {
    // One source row: resize it once into a row of the destination's width, then spread that row.
    TByteDynArray tempBuffer;
    // tempBuffer owns the pixels that temp points into, so it has to live until the second resize
    // is done.
    const TBitmapParams temp = AllocMemBitmap(dst.Width, 1, kind.TempBits, tempBuffer);
    // TempResize also copes with a single source pixel, because BilinearResizeCustom feeds it from
    // a buffer with room for a second one.
    params.Proc = kind.TempResize;
    BilinearResizeCustom(params, temp, src);
    TBilinearParams spread;
    spread.Proc = kind.TempCopy;
    BilinearResizeCustom(spread, dst, temp);
    return;
  }
  // Equal widths are tested first, so one pixel to one pixel is a copy. Resize is left with
  // sources at least two pixels wide.
  if (dst.Width == src.Width)
    params.Proc = kind.Copy;
  else if (src.Width == 1)
    params.Proc = kind.Fill;
  else
    params.Proc = kind.Resize;
  BilinearResizeCustom(params, dst, src);
}

// Works out, for each destination column, the left source pixel and the weight of its right
// neighbour. From 5 pixels to 9 the scale is 4 / 8 = 0.5, so column 3 lies at 1.5 and becomes
// Index 1, Frac 128.
void BuildMaps(TBilinearParams& params, int32_t srcW, int32_t dstW) {
  if (params.Maps.size() < size_t(dstW)) params.Maps.resize(size_t(dstW));
  const double scale = dstW >= 2 ? double(srcW - 1) / double(dstW - 1) : 0.0;
  // The largest index that still has a right neighbour; a one-pixel row has none and uses 0.
  const uint32_t lastIndex = srcW > 1 ? uint32_t(srcW - 2) : 0;
  for (int32_t i = 0; i < dstW; ++i) {
    const double pos = double(i) * scale;
    const double whole = std::trunc(pos);
    TMap& m = params.Maps[size_t(i)];
    m.Index = uint32_t(whole);
    // A fraction just below 1 rounds to 256, which is why Frac needs more than a byte. In the 5 to
    // 9 case column 8 lies at 4.0, beyond lastIndex 3, and becomes {3, 256}: pixel 4 unmixed.
    m.Frac = uint16_t(std::nearbyint((pos - whole) * 256.0));
    // Past the next-to-last pixel the pair would read beyond the row: take the last pixel whole.
    if (srcW > 1 && (i == dstW - 1 || m.Index > lastIndex)) m = TMap{lastIndex, 256};
  }
  // BilinearResizeCustom compares these widths to decide whether the map can be reused.
  params.SrcWidth = srcW;
  params.DstWidth = dstW;
}

// The last cast is unchecked, so callers must first have passed the bitmap through
// IsResizableClass.
TBitmapParams ViewOf(TBitmap* bmp) {
  if (InheritsFrom(bmp->ClassType(), TSysBitmap::StaticClass()))
    return SysBitmap2BitmapParams(static_cast<TSysBitmap*>(bmp));
  return DirectBitmap2BitmapParams(static_cast<TDirectBitmap*>(bmp));
}

bool IsResizableClass(TBitmap* bmp) {
  return InheritsFrom(bmp->ClassType(), TSysBitmap::StaticClass()) ||
         InheritsFrom(bmp->ClassType(), TDirectBitmap::StaticClass());
}

// Empty and reversed rectangles both come back as zeros, so callers get a zero width and height
// and never a negative size. In an 8 x 40 bitmap {-5, 2, 10, 50} becomes {0, 2, 8, 40}.
TRect ClipToSize(const TRect& rect, int32_t w, int32_t h) {
  TRect r{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, w), std::min(rect.Bottom, h)};
  if (r.Left >= r.Right || r.Top >= r.Bottom) return TRect{0, 0, 0, 0};
  return r;
}

}  // namespace

bool BilinearResizeAuto(TBitmap* dst, TBitmap* src) {
  // Formats are compared as pointers, so both bitmaps must share the same format object, not
  // merely the same depth.
  if (!dst || !src || !dst->PixelFormat || dst->PixelFormat != src->PixelFormat) return false;
  if (!IsResizableClass(dst) || !IsResizableClass(src)) return false;
  switch (src->PixelFormat->BitsPerPixel) {
    case 8:
      BilinearResize8(ViewOf(dst), ViewOf(src));
      return true;
    case 24:
      BilinearResize24(ViewOf(dst), ViewOf(src));
      return true;
    case 32:
      BilinearResize32(ViewOf(dst), ViewOf(src));
      return true;
    default:
      return false;
  }
}

TBitmapParams SysBitmap2BitmapParams(TSysBitmap* bmp) {
  if (!bmp) return TBitmapParams{};
  return SysBitmap2BitmapParamsEx(bmp, TRect{0, 0, bmp->Width, bmp->Height});
}

TBitmapParams SysBitmap2BitmapParamsEx(TSysBitmap* bmp, const TRect& rect) {
  TBitmapParams p;
  if (!bmp || !bmp->PixelFormat) return p;
  const TRect r = ClipToSize(rect, bmp->Width, bmp->Height);
  p.Width = r.Right - r.Left;
  p.Height = r.Bottom - r.Top;
  p.BitsPerPixel = bmp->PixelFormat->BitsPerPixel;
  // A narrower or shorter rectangle can use the table as well, since its rows begin at the same
  // addresses and Width and Height set the limits. The view then borrows ScanLines and is good
  // only while the bitmap keeps that table.
  if (r.Left == 0 && r.Top == 0) {
    p.Rows = bmp->ScanLines.data();
    return p;
  }
  const size_t offset = size_t(bmp->PixelFormat->BytesPerPixel) * size_t(r.Left);
  auto rows = std::make_shared<TScanLines>(size_t(p.Height));
  for (int32_t i = 0; i < p.Height; ++i) (*rows)[size_t(i)] = bmp->ScanLines[size_t(r.Top + i)] + offset;
  // Taken before the move, which leaves rows null; the table itself stays where it is. OwnedRows
  // keeps the addresses alive, not the pixels.
  p.Rows = rows->data();
  p.OwnedRows = std::move(rows);
  return p;
}

TBitmapParams DirectBitmap2BitmapParams(TDirectBitmap* bmp) {
  if (!bmp) return TBitmapParams{};
  return DirectBitmap2BitmapParamsEx(bmp, TRect{0, 0, bmp->Width, bmp->Height});
}

TBitmapParams DirectBitmap2BitmapParamsEx(TDirectBitmap* bmp, const TRect& rect) {
  TBitmapParams p;
  if (!bmp || !bmp->PixelFormat) return p;
  const TRect r = ClipToSize(rect, bmp->Width, bmp->Height);
  p.Width = r.Right - r.Left;
  p.Height = r.Bottom - r.Top;
  p.BitsPerPixel = bmp->PixelFormat->BitsPerPixel;
  // Each row lies in the array of the format's pixel size (RowAddress picks it).
  const size_t offset = size_t(bmp->PixelFormat->BytesPerPixel) * size_t(r.Left);
  // A table is built even for the whole bitmap, because the rows are obtained one address at a
  // time.
  auto rows = std::make_shared<TScanLines>(size_t(p.Height));
  for (int32_t i = 0; i < p.Height; ++i) (*rows)[size_t(i)] = bmp->RowAddress(r.Top + i) + offset;
  p.Rows = rows->data();
  p.OwnedRows = std::move(rows);
  return p;
}

TBitmapParams AllocMemBitmap(int32_t w, int32_t h, int32_t bitsPerPixel, TByteDynArray& buffer) {
  TBitmapParams p;
  p.Width = std::max(w, 0);
  p.Height = std::max(h, 0);
  // At least one bit keeps BytesPerPixel() at 1 or more; 17 to 24 bits give 3 bytes, 25 to 32 give
  // 4.
  p.BitsPerPixel = std::max(bitsPerPixel, 1);
  const size_t rowBytes = size_t(p.Width) * size_t(p.BytesPerPixel());
  // Refilling may move the storage, so earlier views over this buffer become invalid, as this one
  // does if the caller resizes it later.
  buffer.assign(rowBytes * size_t(p.Height), 0);
  auto rows = std::make_shared<TScanLines>(size_t(p.Height));
  for (int32_t i = 0; i < p.Height; ++i) (*rows)[size_t(i)] = buffer.data() + rowBytes * size_t(i);
  p.Rows = rows->data();
  p.OwnedRows = std::move(rows);
  return p;
}

void BilinearResize8(const TBitmapParams& dst, const TBitmapParams& src) {
  static constexpr TResizeKind kind{1,         8, 1, 8, XResizeBytes, XCopyBytes, XFillBytes, 8, XResizeBytes,
                                    XCopyBytes};
  BilinearResizeKind(dst, src, kind);
}

void BilinearResize24(const TBitmapParams& dst, const TBitmapParams& src) {
  static constexpr TResizeKind kind{
      17, 24, 17, 24, XResizeFColors, XCopyFColors, XFillFColors, 24, XResizeFColors, XCopyFColors};
  BilinearResizeKind(dst, src, kind);
}

void BilinearResize32(const TBitmapParams& dst, const TBitmapParams& src) {
  static constexpr TResizeKind kind{
      25, 32, 25, 32, XResizeFColorsA, XCopyFColorsA, XFillFColorsA, 32, XResizeFColorsA, XCopyFColorsA};
  BilinearResizeKind(dst, src, kind);
}

void BilinearResize24To32(const TBitmapParams& dst, const TBitmapParams& src) {
  // The intermediate row already has four bytes a pixel, hence the plain four-byte copy at the
  // end.
  static constexpr TResizeKind kind{
      25, 32, 17, 24, XResize24To32, XCopy24To32, XFill24To32, 32, XResize24To32, XCopyFColorsA};
  BilinearResizeKind(dst, src, kind);
}

void BilinearResizeCustom(TBilinearParams& params, const TBitmapParams& dst, const TBitmapParams& src) {
  // Empty sizes are a quiet no-op, while missing rows or a missing routine are reported.
  if (dst.Width < 1 || dst.Height < 1 || src.Width < 1 || src.Height < 1) return;
  if (!params.Proc || !dst.Rows || !src.Rows) {
    ORV_ASSERT_FAIL("");
    return;
  }
  const size_t rowBytes = size_t(src.BytesPerPixel()) * size_t(src.Width);
  // Half the int32 range leaves room for the doubling below and for the int32 length passed to
  // MixBytesAlpha.
  if (rowBytes > size_t(std::numeric_limits<int32_t>::max() / 2)) {
    ORV_ASSERT_FAIL("");
    return;
  }
  // The resize step reads one pixel past a one-pixel row; it must stay inside the buffer.
  const size_t needed = src.Width == 1 ? 2 * rowBytes : rowBytes;
  if (params.Buffer.size() < needed) params.Buffer.resize(needed);
  if (params.Maps.empty() || params.SrcWidth != src.Width || params.DstWidth != dst.Width)
    BuildMaps(params, src.Width, dst.Width);

  // From 3 rows to 5 the scale is 2 / 4 = 0.5: row 1 lies at 0.5 and blends rows 0 and 1 with f =
  // 128, while row 2 lies at 1.0 and uses row 1 as it is.
  const double vscale = dst.Height >= 2 ? double(src.Height - 1) / double(dst.Height - 1) : 0.0;
  uint8_t* buffer = params.Buffer.data();
  const TMap* maps = params.Maps.data();
  for (int32_t y = 0; y < dst.Height; ++y) {
    // The buffer still holds the single source row from y = 0, so nothing has to be mixed again.
    if (y > 0 && src.Height == 1) {
      params.Proc(dst.Rows[y], buffer, maps, dst.Width);
      continue;
    }
    const double pos = double(y) * vscale;
    const double whole = std::trunc(pos);
    const int32_t sy = std::min(int32_t(whole), src.Height - 1);
    const int32_t f = int32_t(std::nearbyint((pos - whole) * 256.0));
    // Besides real blends, two cases must go through the buffer: a one-row source, whose later
    // rows reuse it, and a one-pixel width, whose resize step reads the padding pixel.
    if (f > 0 || src.Height == 1 || src.Width == 1) {
      // The last row is paired with itself, so no row beyond the table is read.
      const int32_t sy2 = sy < src.Height - 1 ? sy + 1 : sy;
      MixBytesAlpha(buffer, src.Rows[sy2], src.Rows[sy], int32_t(rowBytes), f);
      params.Proc(dst.Rows[y], buffer, maps, dst.Width);
    } else {
      params.Proc(dst.Rows[y], src.Rows[sy], maps, dst.Width);
    }
  }
}

// The wrappers from here on give template instances the plain signature TXResizeProc needs. Their
// numbers are the source step, the destination step and the bytes handled per pixel.
void XResizeBytes(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW) {
  XResizeT<1, 1, 1>(dst, src, maps, dstW);
}
void XCopyBytes(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW) {
  XCopyT<1, 1, 1>(dst, src, maps, dstW);
}
void XFillBytes(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW) {
  XFillT<1, 1, 1>(dst, src, maps, dstW);
}
void XResizeFColors(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW) {
  XResizeT<3, 3, 3>(dst, src, maps, dstW);
}
void XCopyFColors(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW) {
  XCopyT<3, 3, 3>(dst, src, maps, dstW);
}
void XFillFColors(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW) {
  XFillT<3, 3, 3>(dst, src, maps, dstW);
}
void XResizeFColorsA(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW) {
  XResizeT<4, 4, 4>(dst, src, maps, dstW);
}
void XCopyFColorsA(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW) {
  XCopyT<4, 4, 4>(dst, src, maps, dstW);
}
void XFillFColorsA(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW) {
  XFillT<4, 4, 4>(dst, src, maps, dstW);
}
// Steps four bytes but writes three, so the fourth destination byte survives.
void XResize24To32(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW) {
  XResizeT<3, 4, 3>(dst, src, maps, dstW);
}
void XCopy24To32(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW) {
  XCopyT<3, 4, 3>(dst, src, maps, dstW);
}
void XFill24To32(uint8_t* dst, const uint8_t* src, const TMap* maps, int32_t dstW) {
  XFillT<3, 4, 3>(dst, src, maps, dstW);
}

}  // namespace orv
