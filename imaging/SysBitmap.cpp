/*
 * Implements bitmaps that reach their pixels through a table of row addresses. SetParams installs
 * size, format and table together and refreshes the typed views; the derived classes build a table
 * over someone else's memory and hold a reference to its owner. Copies are clipped first and then
 * share one row loop that converts, premultiplies and reports progress. While the unit is started,
 * its hook sits in AllocBitmap and passes on requests it can't serve to the hook it replaced.
 */
#include "imaging/SysBitmap.h"

#include <algorithm>
#include <cstring>

#include "foundation/qxUnits.h"
#include "imaging/SysPixelFormat.h"

namespace orv {

namespace {

// The hook found at start, possibly null; AllocSysBitmapHook falls back on it.
TAllocBitmapFunc PrevAllocBitmap = nullptr;

// The old hook must be saved before the new one is set; the other way round the fallback would
// call itself without end.
void StartSysBitmap() {
  PrevAllocBitmap = AllocBitmap;
  AllocBitmap = AllocSysBitmapHook;
}

// Puts back what was there at start, so a hook installed on top of this one has to be removed
// first.
void EndSysBitmap() {
  AllocBitmap = PrevAllocBitmap;
  PrevAllocBitmap = nullptr;
}

TUnitRegistration SysBitmapUnit(uo_SysBitmap, "SysBitmap", StartSysBitmap, EndSysBitmap);

// Premultiplies the first three bytes of Count 4-byte pixels by their fourth.
void PremultiplyPixels(uint8_t* p, int32_t count, int32_t mode) {
  for (int32_t i = 0; i < count; ++i, p += 4) {
    const uint32_t a = p[3];
    // Skipping opaque pixels matters in the fast mode, where 255 * 255 >> 8 would darken 255 to
    // 254. The modes also differ below that: 255 at alpha 128 gives 128 exactly and 127 fast.
    if (a == 255) continue;
    for (int32_t c = 0; c < 3; ++c)
      p[c] = uint8_t(mode == PremultiplyExact ? p[c] * a / 255 : (p[c] * a) >> 8);
  }
}

// The mode that applies to a destination format; an invalid mode is reported and copies plainly.
int32_t CheckPremultiply(int32_t mode, const TPixelFormat* dst) {
  if (mode != PremultiplyNone && mode != PremultiplyExact && mode != PremultiplyFast) {
    ORV_ASSERT_FAIL("Invalid APremultiply parameter Value");
    return PremultiplyNone;
  }
  // PremultiplyPixels walks four-byte pixels with alpha in the last byte, so other formats,
  // eight-byte ones with alpha included, are copied without premultiplying.
  if (!dst || !dst->HasAlpha || dst->BytesPerPixel != 4) return PremultiplyNone;
  return mode;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSysBitmap

TBitmapClass TSysBitmap::StaticClass() {
  // One static object per class: its address identifies the class, and the parent pointer links it
  // towards TBitmap.
  static const TBitmapClassInfo info{"TSysBitmap", TBitmap::StaticClass()};
  return &info;
}

// The assertions look at scanLines before it is moved away. They only report; SetParams is what
// brings bad sizes into range.
TSysBitmap::TSysBitmap(TSize size, TPixelFormat* format, TScanLines scanLines, int32_t rowPitch) {
  ORV_ASSERT(size.cx >= 0, "TSysBitmap.Create - Size.cx<0");
  ORV_ASSERT(int64_t(scanLines.size()) == size.cy, "TSysBitmap.Create - Invalid ScanLines Length");
  SetParams(size, format, std::move(scanLines), rowPitch);
}

void TSysBitmap::SetParams(TSize size, TPixelFormat* format, TScanLines scanLines, int32_t rowPitch) {
  // A table shorter than the height would be read past its end: the height follows the table.
  Width = std::max(size.cx, 0);
  // Must come before the move, which empties scanLines. A height of 10 with 6 row addresses
  // becomes 6.
  Height = std::min<int32_t>(std::max(size.cy, 0), int32_t(scanLines.size()));
  ScanLines = std::move(scanLines);
  PixelFormat = format;
  RowPitch = rowPitch;
  // Comes last because the views point into ScanLines and depend on PixelFormat. Code that
  // replaces either one directly has to call InitPPixels again.
  InitPPixels();
}

void TSysBitmap::InitPPixels() {
  uint8_t* const* rows = ScanLines.data();
  // The byte view is set for any format; the others stay null unless the pixel size fits, so they
  // can be tested before use.
  Pixels8 = PPixels8(rows);
  Pixels16 = PPixels16();
  Pixels24 = PPixels24();
  Pixels32 = PPixels32();
  if (ScanLines.empty() || !PixelFormat) return;
  switch (PixelFormat->BytesPerPixel) {
    case 2:
    // Eight-byte pixels are also reachable as 16-bit words, four to a pixel, so pixel x starts at
    // word 4 * x.
    case 8:
      Pixels16 = PPixels16(rows);
      break;
    case 3:
      Pixels24 = PPixels24(rows);
      break;
    case 4:
      Pixels32 = PPixels32(rows);
      break;
    default:
      break;
  }
}

// Built on request without looking at the format, so the caller must know that pixels take eight
// bytes.
PPixels64 TSysBitmap::GetPPixels64() const {
  return PPixels64(ScanLines.data());
}

int32_t TSysBitmap::PixelSize() const {
  return PixelFormat ? PixelFormat->BytesPerPixel : 0;
}

// Copies at most count pixels of row y into buf from byte offset on and returns the number of
// bytes written, not pixels. The run is cut at the end of the row and at the last whole pixel buf
// can hold.
int32_t TSysBitmap::GetPixels(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  // Callers keep X and Y inside; outside the rows nothing is read rather than foreign memory.
  if (x < 0 || y < 0 || x >= Width || y >= Height || offset < 0 || !PixelFormat) return 0;
  const int32_t bpp = PixelFormat->BytesPerPixel;
  // With 10 bytes, offset 1 and 3 bytes a pixel, 9 / 3 = 3 pixels fit. An offset beyond the end
  // gives zero or less and ends in the return of 0 below.
  const int64_t fit = (int64_t(buf.size()) - offset) / bpp;
  const int32_t n = int32_t(std::min<int64_t>({int64_t(count), fit, int64_t(Width - x)}));
  if (n < 1) return 0;
  std::memmove(buf.data() + offset, ScanLines[size_t(y)] + size_t(x) * size_t(bpp), size_t(n) * size_t(bpp));
  return n * bpp;
}

// Guards the typed readers. A wrong pixel size is a caller's mistake and is reported; a start
// outside the bitmap just yields false.
bool TSysBitmap::CheckPixels(const char* op, int32_t bytes, int32_t x, int32_t y) {
  if (!PixelFormat || PixelFormat->BytesPerPixel != bytes) {
    ORV_ASSERT_FAIL(ClassName() + "." + op + " - Invalid Pixel Format");
    return false;
  }
  return x >= 0 && y >= 0 && x < Width && y < Height;
}

void TSysBitmap::GetPixels8(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  if (CheckPixels("GetPixels8", 1, x, y)) GetPixels(buf, offset, x, y, count);
}

// The typed forms view buf as bytes, so the offset, counted in elements, is scaled by the element
// size: offset 4 is byte 8 here and byte 12 in GetPixels24. The byte count from GetPixels is
// dropped.
void TSysBitmap::GetPixels16(std::span<uint16_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  if (CheckPixels("GetPixels16", 2, x, y))
    GetPixels(std::span<uint8_t>(reinterpret_cast<uint8_t*>(buf.data()), buf.size_bytes()), offset * 2, x, y,
              count);
}

void TSysBitmap::GetPixels24(std::span<TFColor> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  if (CheckPixels("GetPixels24", 3, x, y))
    GetPixels(std::span<uint8_t>(reinterpret_cast<uint8_t*>(buf.data()), buf.size_bytes()), offset * 3, x, y,
              count);
}

void TSysBitmap::GetPixels32(std::span<TFColorA> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  if (CheckPixels("GetPixels32", 4, x, y))
    GetPixels(std::span<uint8_t>(reinterpret_cast<uint8_t*>(buf.data()), buf.size_bytes()), offset * 4, x, y,
              count);
}

void TSysBitmap::GetPixels64(std::span<TFColor16> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  if (CheckPixels("GetPixels64", 8, x, y))
    GetPixels(std::span<uint8_t>(reinterpret_cast<uint8_t*>(buf.data()), buf.size_bytes()), offset * 8, x, y,
              count);
}

// Row loop shared by both copy paths. getRow receives the row number, the destination address and
// the converter, which is null when both formats are the same object. Coordinates must already be
// clipped and h must be positive, as it is divided by.
template <class TGetRow>
void TSysBitmap::CopyRows(TPixelFormat* srcFormat, int32_t x1, int32_t y1, int32_t w, int32_t h,
                          int32_t premultiply, TGetRow getRow) {
  const int32_t bpp = PixelFormat->BytesPerPixel;
  TConvertOperator* conv = srcFormat == PixelFormat ? nullptr : GetConvertOperator(PixelFormat, srcFormat);
  // Without a converter nothing is written and no progress is reported.
  if (srcFormat != PixelFormat && !conv) return;
  const float step = 1.0f / float(h);
  float progress = 0;
  for (int32_t r = 0; r < h; ++r, progress += step) {
    // Asked before each row: with four rows the values are 0, 0.25, 0.5 and 0.75. A stop keeps the
    // rows already copied, and the final 1.0 is still sent.
    if (!DoProgress(progress)) break;
    uint8_t* dst = ScanLines[size_t(y1 + r)] + size_t(x1) * size_t(bpp);
    getRow(r, dst, conv);
    // Done in place after conversion, because only then do the bytes have the destination's
    // layout.
    if (premultiply != PremultiplyNone) PremultiplyPixels(dst, w, premultiply);
  }
  DoProgress(1.0f);
}

void TSysBitmap::AssignPixels(const TRect& rect, TBitmap* source, const TPoint& pt, int32_t premultiply) {
  int32_t mode = CheckPremultiply(premultiply, PixelFormat);
  if (!source || !PixelFormat || !source->PixelFormat) return;
  int32_t x1 = rect.Left, y1 = rect.Top;
  int32_t w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  int32_t x2 = pt.X, y2 = pt.Y;
  // The copy loops do no bounds checks of their own and rely on the values left here lying within
  // both bitmaps.
  if (!GetCommonRect(x1, y1, w, h, x2, y2, TSize{Width, Height}, TSize{source->Width, source->Height}))
    return;
  // A system bitmap exposes its row addresses and is read in place; other sources have to deliver
  // rows through GetPixels.
  if (auto* sys = dynamic_cast<TSysBitmap*>(source)) {
    // The mode was checked above; an invalid one is not reported twice.
    AssignPixelsSys(sys, x1, y1, w, h, x2, y2, mode);
    return;
  }
  const int32_t bpp = PixelFormat->BytesPerPixel;
  // Holds one source row in the source's format and is refilled for each row that needs
  // conversion.
  std::vector<uint8_t> buffer(size_t(w) * size_t(source->PixelFormat->BytesPerPixel));
  CopyRows(source->PixelFormat, x1, y1, w, h, mode, [&](int32_t r, uint8_t* dst, TConvertOperator* conv) {
    // With equal formats the source writes straight into the destination row.
    if (!conv) {
      source->GetPixels(std::span<uint8_t>(dst, size_t(w) * size_t(bpp)), 0, x2, y2 + r, w);
    } else {
      source->GetPixels(buffer, 0, x2, y2 + r, w);
      conv->CopyPixels(dst, buffer.data(), w);
    }
  });
}

// Expects coordinates already clipped to both bitmaps; apart from w and h being positive, nothing
// about them is checked. Checking the mode again is harmless after AssignPixels, since a mode that
// passed once comes back unchanged.
void TSysBitmap::AssignPixelsSys(TSysBitmap* source, int32_t x1, int32_t y1, int32_t w, int32_t h, int32_t x2,
                                 int32_t y2, int32_t premultiply) {
  const int32_t mode = CheckPremultiply(premultiply, PixelFormat);
  if (!source || !PixelFormat || !source->PixelFormat || w <= 0 || h <= 0) return;
  const int32_t bpp = PixelFormat->BytesPerPixel;
  const int32_t srcBpp = source->PixelFormat->BytesPerPixel;
  CopyRows(source->PixelFormat, x1, y1, w, h, mode, [&](int32_t r, uint8_t* dst, TConvertOperator* conv) {
    const uint8_t* src = source->ScanLines[size_t(y2 + r)] + size_t(x2) * size_t(srcBpp);
    // memmove allows the two spans of a row to overlap, as when both bitmaps view the same memory.
    if (!conv)
      std::memmove(dst, src, size_t(w) * size_t(bpp));
    else
      conv->CopyPixels(dst, src, w);
  });
}

// Copies without scaling: a smaller source covers just its own area at the top left, and the rest
// stays as it was.
void TSysBitmap::Assign(TBitmap* source) {
  AssignPixels(Rect(0, 0, Width, Height), source, TPoint{0, 0}, PremultiplyNone);
}

bool TSysBitmap::FillRect(const TRect& rect, const TFColorA& color) {
  const int32_t l = std::max(rect.Left, 0), t = std::max(rect.Top, 0);
  const int32_t r = std::min(rect.Right, Width), b = std::min(rect.Bottom, Height);
  if (l >= r || t >= b || !PixelFormat) return false;
  // The colour is converted once, as a single BGRA pixel, and the rows are then filled by copying
  // bytes. It isn't premultiplied.
  TConvertOperator* conv = GetConvertOperator(PixelFormat, PF_BGRA8);
  if (!conv) return false;
  const int32_t bpp = PixelFormat->BytesPerPixel;
  constexpr int32_t PatternSize = 3072;
  uint8_t pattern[PatternSize];
  if (bpp > PatternSize) return false;
  conv->CopyPixels(pattern, reinterpret_cast<const uint8_t*>(&color), 1);
  // Doubles the filled part while another copy still fits, up to the rectangle's width.
  const int64_t rowBytes = int64_t(r - l) * bpp;
  int32_t filled = bpp;
  // Ten 4-byte pixels grow the pattern 4, 8, 16, 32, 40. For 2000 3-byte pixels it stops at 3072
  // bytes, and the 6000-byte row takes 3072 and then 2928.
  while (filled < rowBytes && filled + bpp <= PatternSize) {
    const int32_t add = int32_t(
        std::min<int64_t>({int64_t(filled), rowBytes - filled, int64_t((PatternSize - filled) / bpp * bpp)}));
    std::memcpy(pattern + filled, pattern, size_t(add));
    filled += add;
  }
  for (int32_t y = t; y < b; ++y) {
    uint8_t* dst = ScanLines[size_t(y)] + size_t(l) * size_t(bpp);
    // filled is a whole number of pixels, so each further copy starts on a pixel boundary and the
    // colour bytes stay in step.
    for (int64_t done = 0; done < rowBytes;) {
      const int64_t n = std::min<int64_t>(filled, rowBytes - done);
      std::memcpy(dst + done, pattern, size_t(n));
      done += n;
    }
  }
  // The callback's answer comes after the rows are written, so false does not prove that the
  // bitmap is unchanged.
  return DoProgress(1.0f);
}

// ---------------------------------------------------------------------------------------------
// Views

TBitmapClass TRefBitmap::StaticClass() {
  static const TBitmapClassInfo info{"TRefBitmap", TSysBitmap::StaticClass()};
  return &info;
}

// The rows are bare pointers, so refObject should be the object whose release would free them.
TRefBitmap::TRefBitmap(TSize size, TPixelFormat* format, TScanLines scanLines, int32_t rowPitch,
                       TRef<TRefObject> refObject)
    : TSysBitmap(size, format, std::move(scanLines), rowPitch), RefObject(std::move(refObject)) {}

// Lets go of the owner, after which the row addresses may point at freed memory; pixels must not
// be touched from here on.
void TRefBitmap::Dispose() {
  RefObject = nullptr;
  TSysBitmap::Dispose();
}

TBitmapClass TCropBitmap::StaticClass() {
  static const TBitmapClassInfo info{"TCropBitmap", TRefBitmap::StaticClass()};
  return &info;
}

// Builds a table of addresses into the source's own pixels, so writes through the crop change the
// source. A null source or a rectangle that misses it is reported and leaves a 0 x 0 bitmap.
TCropBitmap::TCropBitmap(const TRect& rect, TRef<TSysBitmap> source) {
  TRect r{0, 0, 0, 0};
  if (source) {
    r.Left = std::max(rect.Left, 0);
    r.Top = std::max(rect.Top, 0);
    r.Right = std::min(rect.Right, source->Width);
    r.Bottom = std::min(rect.Bottom, source->Height);
  }
  TScanLines rows;
  if (r.Left >= r.Right || r.Top >= r.Bottom) {
    ORV_ASSERT_FAIL(ClassName() + ".Create - Bitmap is Empty");
    r = TRect{0, 0, 0, 0};
  } else {
    const size_t bpp = size_t(source->PixelSize());
    for (int32_t i = r.Top; i < r.Bottom; ++i)
      rows.push_back(source->ScanLines[size_t(i)] + size_t(r.Left) * bpp);
  }
  // Cropping shifts the row starts equally, so the distance between rows stays the source's.
  SetParams(TSize{r.Right - r.Left, r.Bottom - r.Top}, source ? source->PixelFormat : nullptr,
            std::move(rows), source ? source->RowPitch : 0);
  // Moved last, since the lines above still read source. The crop holds the bitmap it was cut
  // from, which in turn keeps its own owner alive.
  RefObject = std::move(source);
}

TBitmapClass TSysDirectWrapper::StaticClass() {
  static const TBitmapClassInfo info{"TSysDirectWrapper", TSysBitmap::StaticClass()};
  return &info;
}

// Collects the row addresses once, so the wrapper relies on the direct bitmap keeping its pixel
// memory in place.
TSysDirectWrapper::TSysDirectWrapper(TRef<TDirectBitmap> bitmap) {
  TScanLines rows;
  if (!bitmap) {
    ORV_ASSERT_FAIL(ClassName() + ".Create - Bitmap not Assigned");
  } else if (bitmap->Width < 1 || bitmap->Height < 1) {
    ORV_ASSERT_FAIL(ClassName() + ".Create - Bitmap is Empty");
  } else {
    for (int32_t y = 0; y < bitmap->Height; ++y) rows.push_back(bitmap->RowAddress(y));
  }
  // Without rows the size is forced to 0 x 0, so a missing or empty bitmap can't leave dimensions
  // with no memory behind them. The pitch passed below is 0, which promises no fixed distance
  // between rows.
  const TSize size = rows.empty() ? TSize{0, 0} : TSize{bitmap->Width, bitmap->Height};
  SetParams(size, bitmap ? bitmap->PixelFormat : nullptr, std::move(rows), 0);
  Bitmap = std::move(bitmap);
}

void TSysDirectWrapper::Dispose() {
  Bitmap = nullptr;
  TSysBitmap::Dispose();
}

// ---------------------------------------------------------------------------------------------
// Allocation

TRef<TSysDirectWrapper> AllocDirectSysBitmap(int32_t w, int32_t h, TPixelFormat* format) {
  // The wrapper keeps the reference to the new direct bitmap, so the pixels live as long as the
  // wrapper holds it.
  return New<TSysDirectWrapper>(New<TDirectBitmap>(w, h, format));
}

TRef<TSysDirectWrapper> AllocDirectSysBitmapSize(TSize size, TPixelFormat* format) {
  return AllocDirectSysBitmap(size.cx, size.cy, format);
}

TRef<TSysBitmap> AllocSysBitmap(int32_t w, int32_t h, TPixelFormat* format) {
  if (!AllocBitmap) {
    ORV_ASSERT_FAIL("AllocBitmap function not Registered");
    return nullptr;
  }
  // Naming TSysBitmap lets this unit's own hook answer, because its wrapper descends from that
  // class; a hook installed on top may answer first.
  TRef<TBitmap> bmp = AllocBitmap(w, h, format, TSysBitmap::StaticClass(), nullptr, nullptr);
  // The result takes its own reference while bmp still holds one, so the object survives the
  // change of type.
  if (auto* sys = dynamic_cast<TSysBitmap*>(bmp.Get())) return TRef<TSysBitmap>(sys);
  // A null result passes quietly as a failed allocation; an object of another class is reported.
  ORV_ASSERT(!bmp, "AllocSysBitmap - Invalid Bitmap Class");
  return nullptr;
}

TRef<TSysBitmap> AllocSysBitmap(TSize size, TPixelFormat* format) {
  return AllocSysBitmap(size.cx, size.cy, format);
}

TRef<TBitmap> AllocSysBitmapHook(int32_t w, int32_t h, TPixelFormat* format, TBitmapClass cls, TBitmap* src,
                                 const TOnBitmapProgress& onProgress) {
  // Asking for TSysBitmap is served here, as the wrapper inherits from it. TRefBitmap is not among
  // its ancestors and goes to the earlier hook, or yields null when there is none.
  if (cls && !InheritsFrom(TSysDirectWrapper::StaticClass(), cls))
    return PrevAllocBitmap ? PrevAllocBitmap(w, h, format, cls, src, onProgress) : nullptr;
  TRef<TSysDirectWrapper> bmp = AllocDirectSysBitmap(w, h, format);
  // Set before Assign, so that copying src already reports to the callback.
  bmp->OnProgress = onProgress;
  if (src) bmp->Assign(src);
  return bmp;
}

}  // namespace orv
