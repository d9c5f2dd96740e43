/*
 * Implements the bitmap base class, the array-backed TDirectBitmap and the clipping and allocation
 * helpers around them. New bitmaps are requested through the AllocBitmap hook, which is set while
 * the unit is started; ConvertBitmap passes its source along, and the default hook fills the new
 * bitmap with Assign. Assign leads to AssignPixels, which clips with GetCommonRect and then either
 * copies rows of the same format or sends them through a pixel converter. The pixel size of the
 * format decides which of the four row arrays holds the data, and the methods that touch pixels
 * choose by that same rule.
 */
#include "imaging/qxBitmap.h"

#include <algorithm>
#include <cstring>

#include "foundation/qxUnits.h"

namespace orv {

TAllocBitmapFunc AllocBitmap = nullptr;

namespace {

void StartBitmap() {
  AllocBitmap = AllocDirectBitmapDefault;
}

void EndBitmap() {
  AllocBitmap = nullptr;
}

TUnitRegistration BitmapUnit(uo_qxBitmap, "qxBitmap", StartBitmap, EndBitmap);

// The checks shared by GetPixels8 to GetPixels64; true when the copy may go ahead.
bool CheckTypedCopy(TDirectBitmap* bmp, const char* op, int32_t bytes, size_t bufLen, int32_t offset,
                    int32_t x, int32_t y, int32_t count) {
  // Offset and bufLen count elements of the typed buffer, not bytes. The sums are made in 64 bits,
  // so a large count cannot wrap around and pass. Unlike GetPixels, a run that crosses the right
  // edge is refused, not shortened. A count of zero or less that passes these tests ends in false
  // without an assertion.
  if (!bmp->PixelFormat || bmp->PixelFormat->BytesPerPixel != bytes) {
    ORV_ASSERT_FAIL(bmp->ClassName() + "." + op + " - Invalid Pixel Format");
    return false;
  }
  if (x < 0 || y < 0 || int64_t(x) + count > bmp->Width || y >= bmp->Height) {
    ORV_ASSERT_FAIL(bmp->ClassName() + "." + op + " out of Bitmap.Size");
    return false;
  }
  if (offset < 0 || int64_t(offset) + count > int64_t(bufLen)) {
    ORV_ASSERT_FAIL(bmp->ClassName() + "." + op + " - Out of Pixel Buffer Bounds");
    return false;
  }
  return count > 0;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue. Red 255, green 128, blue 0 gives 31 << 11
// plus 32 << 5, which is 0xFC00.
uint16_t Pack565(const TFColorA& c) {
  return uint16_t(((c.R >> 3) << 11) | ((c.G >> 2) << 5) | (c.B >> 3));
}

// Keeps the top 5 bits of each channel and leaves the highest bit zero. Red 255, green 128, blue 0
// gives 31 << 10 plus 16 << 5, which is 0x7E00.
uint16_t Pack555(const TFColorA& c) {
  return uint16_t(((c.R >> 3) << 10) | ((c.G >> 3) << 5) | (c.B >> 3));
}

}  // namespace

bool InheritsFrom(TBitmapClass cls, TBitmapClass ancestor) {
  if (!ancestor) return false;
  // Classes are compared by address, which works because each StaticClass returns the same static
  // object on every call.
  for (TBitmapClass c = cls; c; c = c->Parent)
    if (c == ancestor) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// TBitmap

TBitmapClass TBitmap::StaticClass() {
  static const TBitmapClassInfo info{"TBitmap", nullptr};
  return &info;
}

bool TBitmap::DoProgress(float progress) {
  return OnProgress ? OnProgress(progress) : true;
}

// The count is not looked at here; GetPixels shortens it itself. A bitmap whose constructor
// refused its arguments has size 0 and fails the first test, so GetPixels does not reach its nil
// format.
bool TBitmap::GetPixelsArgsValid(int32_t offset, int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= Width || y >= Height) {
    ORV_ASSERT_FAIL(ClassName() + ".GetPixels (X,Y) out of Bitmap.Size");
    return false;
  }
  if (offset < 0) {
    ORV_ASSERT_FAIL(ClassName() + ".GetPixels - Offset out of Bounds");
    return false;
  }
  return true;
}

TRef<TBitmap> TBitmap::Duplicate() {
  // Passing ClassType makes the hook produce this class or a descendant, and the nil callback lets
  // ConvertBitmap hand on this bitmap's own. The answer is nil if the hook cannot make the class.
  return ConvertBitmap(this, PixelFormat, ClassType(), nullptr);
}

TRef<TBitmap> AllocDirectBitmapDefault(int32_t w, int32_t h, TPixelFormat* format, TBitmapClass cls,
                                       TBitmap* src, const TOnBitmapProgress& onProgress) {
  // The test runs from TDirectBitmap up to the requested class: a request for TBitmap or
  // TDirectBitmap is served, one for a class derived from TDirectBitmap gets nil.
  if (!InheritsFrom(TDirectBitmap::StaticClass(), cls)) return nullptr;
  TRef<TDirectBitmap> bmp = New<TDirectBitmap>(w, h, format);
  bmp->OnProgress = onProgress;
  if (src) bmp->Assign(src);
  return bmp;
}

TRef<TBitmap> AllocDefBitmap(int32_t w, int32_t h, TPixelFormat* format) {
  if (!AllocBitmap) {
    ORV_ASSERT_FAIL("AllocBitmap function not Registered");
    return nullptr;
  }
  return AllocBitmap(w, h, format, nullptr, nullptr, nullptr);
}

TRef<TBitmap> ConvertBitmap(TBitmap* bitmap, TPixelFormat* format, TBitmapClass cls,
                            const TOnBitmapProgress& onProgress) {
  if (!bitmap) {
    ORV_ASSERT_FAIL("ConvertBitmap - Bitmap not Assigned");
    return nullptr;
  }
  if (!AllocBitmap) {
    ORV_ASSERT_FAIL("AllocBitmap function not Registered");
    return nullptr;
  }
  return AllocBitmap(bitmap->Width, bitmap->Height, format ? format : bitmap->PixelFormat, cls, bitmap,
                     onProgress ? onProgress : bitmap->OnProgress);
}

bool CheckBitmapFormat(const TBitmap* bitmap, const TPixelFormat* format, TBitmapClass cls) {
  if (!bitmap) return false;
  // A nil format or class places no demand. Formats are compared by address, so an equal
  // description in another object does not match.
  return (!format || format == bitmap->PixelFormat) && (!cls || InheritsFrom(bitmap->ClassType(), cls));
}

// The values may already be partly changed when the answer is false, so callers must not use them
// then.
bool GetCommonRect(int32_t& x1, int32_t& y1, int32_t& w, int32_t& h, int32_t& x2, int32_t& y2, TSize size1,
                   TSize size2) {
  // Clips one side: a negative origin moves the other side's origin by the same amount.
  auto clip = [&w, &h](int32_t& xa, int32_t& ya, int32_t& xb, int32_t& yb, TSize size) {
    // The 64-bit sums keep a far-off origin plus a large size from overflowing.
    if (xa >= size.cx || ya >= size.cy || int64_t(xa) + w <= 0 || int64_t(ya) + h <= 0) return false;
    const int64_t right = int64_t(xa) + w;
    const int64_t bottom = int64_t(ya) + h;
    if (xa < 0) {
      // Subtracting a negative origin moves the other corner forward. With x1 = -10, w = 50, x2 =
      // 5 and a destination 100 wide, x2 becomes 15, x1 becomes 0 and w becomes 40.
      xb -= xa;
      xa = 0;
    }
    if (ya < 0) {
      yb -= ya;
      ya = 0;
    }
    w = int32_t(std::min<int64_t>(size.cx, right) - xa);
    h = int32_t(std::min<int64_t>(size.cy, bottom) - ya);
    return true;
  };
  if (!clip(x1, y1, x2, y2, size1)) return false;
  // Continuing that example with a source 30 wide, w shrinks to 15. No second pass over the
  // destination is needed: where this call moves x1 forward, it shortens w by at least as much, so
  // the right edge does not grow.
  if (!clip(x2, y2, x1, y1, size2)) return false;
  // Rejects reversed rectangles too, whose negative width or height can get past the tests in
  // clip.
  return w > 0 && h > 0;
}

// ---------------------------------------------------------------------------------------------
// TDirectBitmap

TBitmapClass TDirectBitmap::StaticClass() {
  static const TBitmapClassInfo info{"TDirectBitmap", TBitmap::StaticClass()};
  return &info;
}

TDirectBitmap::TDirectBitmap(int32_t w, int32_t h, TPixelFormat* format) {
  ORV_ASSERT(w >= 1, "TDirectBitmap.Create - Width<1");
  ORV_ASSERT(h >= 1, "TDirectBitmap.Create - Height<1");
  ORV_ASSERT(format, "TDirectBitmap.Create - PixelFormat not Assigned");
  // Leaves Width and Height at 0 and the format nil, so the methods that check these find no
  // pixels.
  if (w < 1 || h < 1 || !format) return;
  Width = w;
  Height = h;
  PixelFormat = format;
  const size_t n = size_t(w);
  switch (format->BytesPerPixel) {
    case 1:
      Rows8.assign(size_t(h), std::vector<uint8_t>(n));
      break;
    case 2:
      Rows16.assign(size_t(h), std::vector<uint16_t>(n));
      break;
    case 3:
      Rows24.assign(size_t(h), TFColorLine(n, TFColor{0, 0, 0}));
      break;
    case 4:
      Rows32.assign(size_t(h), TFColorALine(n, TFColorA{0, 0, 0, 0}));
      break;
    case 8:
      // An 8-byte pixel is stored as four 16-bit numbers, so pixel x starts at element 4 * x of
      // its row.
      Rows16.assign(size_t(h), std::vector<uint16_t>(4 * n));
      break;
    default:
      // Other pixel sizes are kept as plain bytes: 10 pixels of 16 bytes make a row of 160.
      Rows8.assign(size_t(h), std::vector<uint8_t>(n * size_t(format->BytesPerPixel)));
      break;
  }
}

uint8_t* TDirectBitmap::RowAddress(int32_t y) {
  // The size check also covers a bitmap whose constructor gave up, since its height is 0 and its
  // row arrays are empty.
  if (y < 0 || y >= Height || !PixelFormat) return nullptr;
  switch (PixelFormat->BytesPerPixel) {
    case 2:
    case 8:
      return reinterpret_cast<uint8_t*>(Rows16[size_t(y)].data());
    case 3:
      return reinterpret_cast<uint8_t*>(Rows24[size_t(y)].data());
    case 4:
      return reinterpret_cast<uint8_t*>(Rows32[size_t(y)].data());
    default:
      return Rows8[size_t(y)].data();
  }
}

int32_t TDirectBitmap::GetPixels(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y,
                                 int32_t count) {
  if (!GetPixelsArgsValid(offset, x, y)) return 0;
  // The run is cut at the right edge: with Width 100, x = 90 and a count of 20, 10 pixels are
  // copied, and with 3 bytes per pixel the answer is 30.
  const int32_t n = std::min(count, Width - x);
  if (n < 1) return 0;
  const int32_t bpp = PixelFormat->BytesPerPixel;
  const int64_t bytes = int64_t(n) * bpp;
  // The space is checked against the shortened run, and a buffer that is too small gets nothing,
  // not a part.
  if (int64_t(buf.size()) - offset < bytes) {
    ORV_ASSERT_FAIL(ClassName() + ".GetPixels - Not Enought Pixel Buffer Space");
    return 0;
  }
  std::memcpy(buf.data() + offset, RowAddress(y) + size_t(x) * size_t(bpp), size_t(bytes));
  return int32_t(bytes);
}

void TDirectBitmap::GetPixels8(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  if (CheckTypedCopy(this, "GetPixels8", 1, buf.size(), offset, x, y, count))
    std::memcpy(buf.data() + offset, Rows8[size_t(y)].data() + x, size_t(count));
}

void TDirectBitmap::GetPixels16(std::span<uint16_t> buf, int32_t offset, int32_t x, int32_t y,
                                int32_t count) {
  if (CheckTypedCopy(this, "GetPixels16", 2, buf.size(), offset, x, y, count))
    std::memcpy(buf.data() + offset, Rows16[size_t(y)].data() + x, size_t(count) * 2);
}

void TDirectBitmap::GetPixels24(std::span<TFColor> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  if (CheckTypedCopy(this, "GetPixels24", 3, buf.size(), offset, x, y, count))
    std::memcpy(buf.data() + offset, Rows24[size_t(y)].data() + x, size_t(count) * 3);
}

void TDirectBitmap::GetPixels32(std::span<TFColorA> buf, int32_t offset, int32_t x, int32_t y,
                                int32_t count) {
  if (CheckTypedCopy(this, "GetPixels32", 4, buf.size(), offset, x, y, count))
    std::memcpy(buf.data() + offset, Rows32[size_t(y)].data() + x, size_t(count) * 4);
}

void TDirectBitmap::GetPixels64(std::span<TFColor16> buf, int32_t offset, int32_t x, int32_t y,
                                int32_t count) {
  // The row holds 16-bit elements, so the column is multiplied by 4, while the buffer offset
  // already counts whole pixels.
  if (CheckTypedCopy(this, "GetPixels64", 8, buf.size(), offset, x, y, count))
    std::memcpy(buf.data() + offset, Rows16[size_t(y)].data() + size_t(x) * 4, size_t(count) * 8);
}

void TDirectBitmap::AssignPixels(const TRect& rect, TBitmap* source, const TPoint& pt) {
  if (!source || !PixelFormat || !source->PixelFormat) return;
  int32_t x1 = rect.Left, y1 = rect.Top;
  int32_t w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  int32_t x2 = pt.X, y2 = pt.Y;
  if (!GetCommonRect(x1, y1, w, h, x2, y2, TSize{Width, Height}, TSize{source->Width, source->Height}))
    return;
  const int32_t bpp = PixelFormat->BytesPerPixel;
  // With the same format object the rows are copied straight into place by the typed getters.
  // Sizes without such a getter take the converter path even when the formats match.
  if (source->PixelFormat == PixelFormat && (bpp == 1 || bpp == 2 || bpp == 3 || bpp == 4 || bpp == 8)) {
    for (int32_t r = 0; r < h; ++r) {
      // The row number in this bitmap; the source row is y2 + r, so both advance together from the
      // clipped corners.
      const size_t y = size_t(y1 + r);
      switch (bpp) {
        case 1:
          source->GetPixels8(Rows8[y], x1, x2, y2 + r, w);
          break;
        case 2:
          source->GetPixels16(Rows16[y], x1, x2, y2 + r, w);
          break;
        case 3:
          source->GetPixels24(Rows24[y], x1, x2, y2 + r, w);
          break;
        case 4:
          source->GetPixels32(Rows32[y], x1, x2, y2 + r, w);
          break;
        default:
          // The row is stored as 16-bit numbers but passed as Width pixels of 8 bytes, so that x1
          // counts pixels here as in the other cases.
          source->GetPixels64(
              std::span<TFColor16>(reinterpret_cast<TFColor16*>(Rows16[y].data()), size_t(Width)), x1, x2,
              y2 + r, w);
          break;
      }
    }
    return;
  }
  TPixelConverter* conv = GetConverter ? GetConverter(PixelFormat, source->PixelFormat) : nullptr;
  // Without a converter for this pair the pixels stay as they were and nothing is reported.
  if (!conv) return;
  // Holds one clipped row in the source's own layout and is filled again for each row.
  std::vector<uint8_t> buffer(size_t(w) * size_t(source->PixelFormat->BytesPerPixel));
  for (int32_t r = 0; r < h; ++r) {
    const size_t y = size_t(y1 + r);
    source->GetPixels(buffer, 0, x2, y2 + r, w);
    switch (bpp) {
      case 2:
        conv->ConvertToWords(Rows16[y], buffer, x1, 0, w);
        break;
      case 3:
        conv->ConvertToFColor(Rows24[y], buffer, x1, 0, w);
        break;
      case 4:
        conv->ConvertToFColorA(Rows32[y], buffer, x1, 0, w);
        break;
      case 8:
        conv->ConvertToFColor16(
            std::span<TFColor16>(reinterpret_cast<TFColor16*>(Rows16[y].data()), size_t(Width)), buffer, x1,
            0, w);
        break;
      default:
        // Rows8 counts bytes, so the column is multiplied by the pixel size; the typed cases above
        // give their offset in pixels.
        conv->Convert(Rows8[y], buffer, x1 * bpp, 0, w);
        break;
    }
  }
}

void TDirectBitmap::Assign(TBitmap* source) {
  // The whole of this bitmap is the target; a smaller source fills only its own size from the top
  // left, and the rest keeps its pixels.
  AssignPixels(Rect(0, 0, Width, Height), source, TPoint{0, 0});
}

void TDirectBitmap::FillAlpha(const TRect& rect, int32_t alpha) {
  if (!PixelFormat || PixelFormat != PF_BGRA8) return;
  // Clipping to the bitmap makes a rectangle that is reversed or lies wholly outside give empty
  // loops.
  const int32_t l = std::max(rect.Left, 0), t = std::max(rect.Top, 0);
  const int32_t r = std::min(rect.Right, Width), b = std::min(rect.Bottom, Height);
  for (int32_t y = t; y < b; ++y)
    for (int32_t x = l; x < r; ++x) Rows32[size_t(y)][size_t(x)].A = uint8_t(alpha);
}

void TDirectBitmap::FillRect(const TRect& rect, const TFColorA& color) {
  if (!PixelFormat) return;
  const int32_t l = std::max(rect.Left, 0), t = std::max(rect.Top, 0);
  const int32_t r = std::min(rect.Right, Width), b = std::min(rect.Bottom, Height);
  // Has to come before the fills: std::fill with a start behind its end would run out of the row.
  if (l >= r || t >= b) return;
  for (int32_t y = t; y < b; ++y) {
    const size_t row = size_t(y);
    switch (PixelFormat->BytesPerPixel) {
      case 1:
        // One-byte pixels get the plain average of the channels: 255, 128 and 0 add up to 383 and
        // give 127.
        std::fill(Rows8[row].begin() + l, Rows8[row].begin() + r, uint8_t((color.R + color.G + color.B) / 3));
        break;
      case 2:
        // Two-byte formats other than PF_RGB565 are packed as 5-5-5.
        std::fill(Rows16[row].begin() + l, Rows16[row].begin() + r,
                  PixelFormat == PF_RGB565 ? Pack565(color) : Pack555(color));
        break;
      case 3:
        std::fill(Rows24[row].begin() + l, Rows24[row].begin() + r, color.Color());
        break;
      case 4:
        std::fill(Rows32[row].begin() + l, Rows32[row].begin() + r, color);
        break;
      default:
        // Other pixel sizes, the 8-byte ones included, are left unfilled.
        return;
    }
  }
}

}  // namespace orv
