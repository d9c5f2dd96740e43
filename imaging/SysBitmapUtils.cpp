/*
 * Changes and combines bitmap pixels on the CPU: scaling, blurring, turning, converting,
 * compositing, tiling, and repairing masks and colours. Many public functions just fix a pixel
 * size and call a shared helper, which checks the format and then walks the rows through ScanLines
 * or the typed row arrays. Compositing clips a TBlit first and then runs one small operation per
 * pixel pair, while the brush and texture fills work out where a tile grid starts and hand each
 * tile to such a draw. Many of the longer loops ask DoProgress before a row; a false answer ends
 * the work early and leaves the rows done so far as they are.
 */
#include "imaging/SysBitmapUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/Zyl_HSL_RGBUnit.h"
#include "imaging/SysPixelFormat.h"
#include "imaging/qxImage.h"
#include "imaging/wpLoadCallBack.h"

namespace orv {

namespace {

// Gives 0 for a null bitmap or one without a format, so comparing the result with a wanted size
// also rejects those two cases.
int32_t Bpp(const TSysBitmap* bmp) {
  return bmp && bmp->PixelFormat ? bmp->PixelFormat->BytesPerPixel : 0;
}

int32_t Bits(const TSysBitmap* bmp) {
  return bmp && bmp->PixelFormat ? bmp->PixelFormat->BitsPerPixel : 0;
}

// Both pointers are dereferenced, so callers test them for null first.
bool SameSize(const TSysBitmap* a, const TSysBitmap* b) {
  return a->Width == b->Width && a->Height == b->Height;
}

// Does no bounds check: x and y must already be inside the bitmap, and bpp must match its format.
// The row start comes from ScanLines, so nothing here assumes that rows follow each other in
// memory.
uint8_t* Pixel(TSysBitmap* bmp, int32_t x, int32_t y, int32_t bpp) {
  return bmp->ScanLines[size_t(y)] + size_t(x) * size_t(bpp);
}

void SwapPixels(uint8_t* a, uint8_t* b, int32_t bpp) {
  for (int32_t i = 0; i < bpp; ++i) std::swap(a[i], b[i]);
}

void NearestResize(TSysBitmap* src, TSysBitmap* dst, int32_t bpp) {
  // An empty side has nothing to fill and would divide by zero.
  if (!src || !dst || dst->Width < 1 || dst->Height < 1 || src->Width < 1 || src->Height < 1) return;
  // Steps are 16.16 fixed point. A source 3 wide and a target 6 wide give 32768, half a pixel, so
  // the columns read are 0, 0, 1, 1, 2, 2. Truncating the step keeps the last index below the
  // source size.
  const int32_t sx = int32_t((int64_t(src->Width) * 65536) / dst->Width);
  const int32_t sy = int32_t((int64_t(src->Height) * 65536) / dst->Height);
  const float step = 1.0f / float(dst->Height);
  float progress = 0;
  int32_t accY = 0;
  for (int32_t y = 0; y < dst->Height; ++y, accY += sy, progress += step) {
    // Progress is asked of the source. A stop leaves the remaining target rows unwritten, and
    // unlike the other resizing helper this one sends no closing 1.0.
    if (!src->DoProgress(progress)) return;
    const uint8_t* srow = src->ScanLines[size_t(accY >> 16)];
    uint8_t* drow = dst->ScanLines[size_t(y)];
    int32_t accX = 0;
    for (int32_t x = 0; x < dst->Width; ++x, accX += sx)
      std::memcpy(drow + size_t(x) * size_t(bpp), srow + size_t(accX >> 16) * size_t(bpp), size_t(bpp));
  }
}

// The filter at source (2x, 2y), coordinates clamped to the source.
void MipPixel(TSysBitmap* src, TSysBitmap* dst, int32_t x, int32_t y, int32_t bpp) {
  // The weights add up to 16, so the shift by 4 below is the exact divisor and the sum of nine
  // bytes of 255 comes back as 255.
  static constexpr int32_t Weights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  int32_t sum[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t dy = -1; dy <= 1; ++dy) {
    // Clamping repeats the edge pixel. At x = 0 the columns read are 0, 0, 1, so column 0 carries
    // three quarters of the weight.
    const int32_t sy = std::clamp(2 * y + dy, 0, src->Height - 1);
    for (int32_t dx = -1; dx <= 1; ++dx) {
      const int32_t sx = std::clamp(2 * x + dx, 0, src->Width - 1);
      const uint8_t* p = Pixel(src, sx, sy, bpp);
      for (int32_t c = 0; c < bpp; ++c) sum[c] += Weights[dy + 1][dx + 1] * p[c];
    }
  }
  uint8_t* d = Pixel(dst, x, y, bpp);
  for (int32_t c = 0; c < bpp; ++c) d[c] = uint8_t(sum[c] >> 4);
}

void MakeMipLevel(TSysBitmap* src, TSysBitmap* dst, int32_t bpp) {
  ORV_ASSERT(Bpp(src) == bpp && Bpp(dst) == bpp, "");
  if (Bpp(src) != bpp || Bpp(dst) != bpp || src->Width < 1 || src->Height < 1) return;
  // cw and ch bound the part of the target that has a full 2 x 2 source block behind it. A source
  // 5 wide with a target 3 wide gives cw = 2; target column 2 then reads source columns 3, 4 and 4
  // through the clamp.
  const int32_t cw = std::min(src->Width / 2, dst->Width);
  const int32_t ch = std::min(src->Height / 2, dst->Height);
  // Counts the calls to next(): ch - 1 inner rows, one for the top and left edges, ch for the
  // right part and dst->Height - ch for the bottom, which is dst->Height + ch when ch is at least
  // 1.
  const float step = 1.0f / float(dst->Height + ch);
  float progress = 0;
  auto next = [&]() {
    const bool go = src->DoProgress(progress);
    progress += step;
    return go;
  };
  // Starts at 1 because row 0 and column 0 are filled afterwards. The order of the parts does not
  // affect the pixels, since each is computed from src alone; src and dst must therefore be
  // different bitmaps.
  for (int32_t y = 1; y < ch; ++y) {
    if (!next()) return;
    for (int32_t x = 1; x < cw; ++x) MipPixel(src, dst, x, y, bpp);
  }
  // A source one row high has ch = 0; target row 0 then belongs to the bottom loop further down.
  if (ch > 0)
    for (int32_t x = 0; x < cw; ++x) MipPixel(src, dst, x, 0, bpp);
  if (!next()) return;
  for (int32_t y = 1; y < ch; ++y) MipPixel(src, dst, 0, y, bpp);
  for (int32_t y = 0; y < ch; ++y) {
    if (!next()) return;
    for (int32_t x = cw; x < dst->Width; ++x) MipPixel(src, dst, x, y, bpp);
  }
  // Rows beyond half the source height, such as those of a target rounded up from an odd size,
  // depend on the clamp in MipPixel.
  for (int32_t y = ch; y < dst->Height; ++y) {
    if (!next()) return;
    for (int32_t x = 0; x < dst->Width; ++x) MipPixel(src, dst, x, y, bpp);
  }
  src->DoProgress(1.0f);
}

void SimpleBlur(TSysBitmap* bmp, const TRect& rect, int32_t bits) {
  ORV_ASSERT(Bits(bmp) == bits, "");
  if (Bits(bmp) != bits) return;
  const int32_t bpp = bits / 8;
  const int32_t l = std::max(rect.Left, 0), t = std::max(rect.Top, 0);
  const int32_t r = std::min(rect.Right, bmp->Width), b = std::min(rect.Bottom, bmp->Height);
  // Nothing to blur still counts as finished, so the caller sees progress reach 1.
  if (l >= r || t >= b) {
    bmp->DoProgress(1.0f);
    return;
  }
  // Two passes over b - t rows each share the range from 0 to 1.
  const float step = 1.0f / float(2 * (b - t));
  float progress = 0;
  for (int32_t y = t; y < b; ++y, progress += step) {
    if (!bmp->DoProgress(progress)) return;
    // Works in place because the right neighbour has not been changed yet: 100, 200, 50 becomes
    // 150, 125, 50. The last column has no neighbour inside the rectangle and keeps its value.
    for (int32_t x = l; x < r - 1; ++x) {
      uint8_t* p = Pixel(bmp, x, y, bpp);
      for (int32_t c = 0; c < bpp; ++c) p[c] = uint8_t((p[c] + p[c + bpp]) >> 1);
    }
  }
  // Makes up for the bottom row, which the vertical pass leaves out.
  progress += step;
  // Going downward keeps the row below at its horizontal result until it is used; running upward
  // would smear one row through the whole rectangle.
  for (int32_t y = t; y < b - 1; ++y, progress += step) {
    if (!bmp->DoProgress(progress)) return;
    uint8_t* row = Pixel(bmp, l, y, bpp);
    const uint8_t* below = Pixel(bmp, l, y + 1, bpp);
    for (int32_t i = 0; i < (r - l) * bpp; ++i) row[i] = uint8_t((row[i] + below[i]) >> 1);
  }
  bmp->DoProgress(1.0f);
}

void RevertY(TSysBitmap* bmp, int32_t bits) {
  ORV_ASSERT(Bits(bmp) == bits, "");
  if (Bits(bmp) != bits) return;
  // Covers the pixels of a row and no padding after them.
  const size_t rowBytes = size_t(bmp->Width) * size_t(bits / 8);
  // Row contents are exchanged, not the row pointers. Half the height is enough, and with an odd
  // height the middle row stays where it is.
  for (int32_t y = 0; y < bmp->Height / 2; ++y)
    std::swap_ranges(bmp->ScanLines[size_t(y)], bmp->ScanLines[size_t(y)] + rowBytes,
                     bmp->ScanLines[size_t(bmp->Height - 1 - y)]);
}

void RotateHalfTurn(TSysBitmap* bmp, int32_t bits) {
  ORV_ASSERT(Bits(bmp) == bits, "");
  if (Bits(bmp) != bits) return;
  const int32_t bpp = bits / 8;
  const int32_t w = bmp->Width;
  // One loop step handles two rows, hence 2 / height.
  const float step = bmp->Height > 0 ? 2.0f / float(bmp->Height) : 1.0f;
  float progress = 0;
  int32_t j = 0, i = bmp->Height - 1;
  bool stopped = false;
  for (; j < i; ++j, --i, progress += step) {
    if (!bmp->DoProgress(progress)) {
      stopped = true;
      break;
    }
    // Exchanges a pixel with its point reflection, so the upper and the lower row of the pair are
    // finished together.
    for (int32_t k = 0; k < w; ++k) SwapPixels(Pixel(bmp, k, j, bpp), Pixel(bmp, w - 1 - k, i, bpp), bpp);
  }
  // An odd height leaves one middle row, which is mirrored within itself. With height 5 the pairs
  // are 0/4 and 1/3, then j and i meet at 2; with an even height they pass each other and this is
  // skipped.
  if (!stopped && j == i)
    for (int32_t k = 0; k <= (w - 1) / 2; ++k)
      SwapPixels(Pixel(bmp, k, j, bpp), Pixel(bmp, w - 1 - k, j, bpp), bpp);
  // Also sent after a stop, unlike in the blur, which returns without it.
  bmp->DoProgress(1.0f);
}

void Rotate90(TSysBitmap* src, TSysBitmap* dst, int32_t bits, bool clockwise) {
  // Bits gives 0 for a null bitmap, so the sizes are read after both pointers have passed. The
  // target must have width and height exchanged.
  const bool ok =
      Bits(src) == bits && Bits(dst) == bits && src->Width == dst->Height && src->Height == dst->Width;
  ORV_ASSERT(ok, "");
  if (!ok) return;
  const int32_t bpp = bits / 8;
  const float step = src->Height > 0 ? 1.0f / float(src->Height) : 1.0f;
  float progress = 0;
  for (int32_t i = 0; i < src->Height; ++i, progress += step) {
    if (!src->DoProgress(progress)) break;
    for (int32_t x = 0; x < src->Width; ++x) {
      // Source pixel (x, i) goes to (height - 1 - i, x) clockwise and to (i, width - 1 - x) the
      // other way. In a source 3 wide and 2 high, pixel (0, 0) lands on (1, 0) or on (0, 2).
      uint8_t* d =
          clockwise ? Pixel(dst, src->Height - 1 - i, x, bpp) : Pixel(dst, i, src->Width - 1 - x, bpp);
      std::memcpy(d, Pixel(src, x, i, bpp), size_t(bpp));
    }
  }
  src->DoProgress(1.0f);
}

}  // namespace

void Bmp24_NearestResize(TSysBitmap* src, TSysBitmap* dst) {
  NearestResize(src, dst, 3);
}

void Bmp32_NearestResize(TSysBitmap* src, TSysBitmap* dst) {
  NearestResize(src, dst, 4);
}

void Bmp8_MakeMipLevel(TSysBitmap* src, TSysBitmap* dst) {
  MakeMipLevel(src, dst, 1);
}

void Bmp24_MakeMipLevel(TSysBitmap* src, TSysBitmap* dst) {
  MakeMipLevel(src, dst, 3);
}

void Bmp32_MakeMipLevel(TSysBitmap* src, TSysBitmap* dst) {
  MakeMipLevel(src, dst, 4);
}

void Bmp32_SimpleBlur(TSysBitmap* bmp, const TRect& rect) {
  SimpleBlur(bmp, rect, 32);
}

void Bmp24_SimpleBlur(TSysBitmap* bmp, const TRect& rect) {
  SimpleBlur(bmp, rect, 24);
}

void Bmp24_HorSimpleBlur(TSysBitmap* bmp, int32_t amount) {
  ORV_ASSERT(Bpp(bmp) == 3, "");
  if (Bpp(bmp) != 3) return;
  for (int32_t y = 0; y < bmp->Height; ++y)
    for (int32_t x = 0; x < bmp->Width - 1; ++x) {
      uint8_t* p = Pixel(bmp, x, y, 3);
      // Moves each byte toward its unchanged right neighbour by amount / 256: 100 beside 200 with
      // amount 64 becomes 125. Keep amount within 0 to 256, as the result is cut to a byte without
      // a clamp.
      for (int32_t c = 0; c < 3; ++c) p[c] = uint8_t(p[c] + amount * (p[c + 3] - p[c]) / 256);
    }
}

void Bmp24RevertY(TSysBitmap* bmp) {
  RevertY(bmp, 24);
}

void Bmp32RevertY(TSysBitmap* bmp) {
  RevertY(bmp, 32);
}

void Bmp32_Rotate180(TSysBitmap* bmp) {
  RotateHalfTurn(bmp, 32);
}

void Bmp24_Rotate180(TSysBitmap* bmp) {
  RotateHalfTurn(bmp, 24);
}

void Bmp24_Rotate90CW(TSysBitmap* src, TSysBitmap* dst) {
  Rotate90(src, dst, 24, true);
}

void Bmp32_Rotate90CW(TSysBitmap* src, TSysBitmap* dst) {
  Rotate90(src, dst, 32, true);
}

void Bmp24_Rotate90CCW(TSysBitmap* src, TSysBitmap* dst) {
  Rotate90(src, dst, 24, false);
}

void Bmp32_Rotate90CCW(TSysBitmap* src, TSysBitmap* dst) {
  Rotate90(src, dst, 32, false);
}

void BGR8_To_BGRA8(TSysBitmap* src, TSysBitmap* dst) {
  const bool ok =
      src && dst && src->PixelFormat == PF_BGR8 && dst->PixelFormat == PF_BGRA8 && SameSize(src, dst);
  ORV_ASSERT(ok, "");
  if (!ok) return;
  for (int32_t y = 0; y < src->Height; ++y)
    for (int32_t x = 0; x < src->Width; ++x) {
      const TFColor c = src->Pixels24[y][x];
      dst->Pixels32[y][x] = TFColorA{c.B, c.G, c.R, 255};
    }
}

void Bmp565_To_Bmp24(TSysBitmap* src, TSysBitmap* dst) {
  // Tests the bit count rather than the format, so the caller has to make sure that the 16 bits
  // are split 5-6-5.
  const bool ok = src && dst && Bits(src) == 16 && Bits(dst) == 24 && SameSize(src, dst);
  ORV_ASSERT(ok, "");
  if (!ok) return;
  for (int32_t y = 0; y < src->Height; ++y)
    for (int32_t x = 0; x < src->Width; ++x) {
      const uint8_t* p = Pixel(src, x, y, 2);
      // Built byte by byte, low byte first, so the result does not depend on the byte order of the
      // machine.
      const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
      // The fields are shifted up without filling the low bits, so full white becomes 248, 252,
      // 248 rather than 255 in each channel.
      dst->Pixels24[y][x] =
          TFColor{uint8_t((v & 31) << 3), uint8_t(((v >> 5) & 63) << 2), uint8_t((v >> 11) << 3)};
    }
}

void BmpY8_ToR5G6B5(TSysBitmap* src, TSysBitmap* dst, std::span<const uint16_t> palette) {
  // At least 256 entries are required so that every possible source byte has one; entries past
  // that are ignored.
  const bool ok = src && dst && src->PixelFormat == PF_ALPHA8 && dst->PixelFormat == PF_RGB565 &&
                  SameSize(src, dst) && palette.size() >= 256;
  ORV_ASSERT(ok, "");
  if (!ok) return;
  uint16_t table[256];
  std::copy_n(palette.begin(), 256, table);
  const float step = src->Height > 0 ? 1.0f / float(src->Height) : 1.0f;
  float progress = 0;
  for (int32_t y = 0; y < src->Height; ++y, progress += step) {
    if (!src->DoProgress(progress)) return;
    for (int32_t x = 0; x < src->Width; ++x) {
      const uint16_t v = table[src->Pixels8[y][x]];
      uint8_t* d = Pixel(dst, x, y, 2);
      // Stores the low byte first, the same order that Bmp565_To_Bmp24 reads.
      d[0] = uint8_t(v);
      d[1] = uint8_t(v >> 8);
    }
  }
  src->DoProgress(1.0f);
}

// ---------------------------------------------------------------------------------------------
// Compositing, brushes and textures

namespace {

// The part of a W x H copy from (SrcX, SrcY) of Src to (X, Y) of Dst that both bitmaps hold.
struct TBlit {
  // ClipBlit adjusts these fields in place, so a blit must pass through it before its numbers are
  // used to address pixels.
  int32_t X, Y, W, H, SrcX, SrcY;
};

// Dereferences both bitmaps; callers have ruled out null through their Bpp checks. False means
// that there is nothing to draw.
bool ClipBlit(TSysBitmap* dst, TSysBitmap* src, TBlit& b) {
  return GetCommonRect(b.X, b.Y, b.W, b.H, b.SrcX, b.SrcY, TSize{dst->Width, dst->Height},
                       TSize{src->Width, src->Height});
}

// The size comes from the target rectangle, and srcPt is the source pixel that belongs at its top
// left corner.
TBlit BlitOf(const TRect& dstRect, const TPoint& srcPt) {
  return TBlit{dstRect.Left, dstRect.Top, dstRect.Right - dstRect.Left, dstRect.Bottom - dstRect.Top,
               srcPt.X,      srcPt.Y};
}

// Runs Op(d, s) over every clipped pixel pair; DstBpp and SrcBpp are the byte strides.
template <class TOp>
void ForEachPixel(TSysBitmap* dst, TSysBitmap* src, const TBlit& b, int32_t dstBpp, int32_t srcBpp, TOp op) {
  // Relies on b being clipped already, because Pixel does not check its coordinates.
  for (int32_t k = 0; k < b.H; ++k) {
    uint8_t* d = Pixel(dst, b.X, b.Y + k, dstBpp);
    const uint8_t* s = Pixel(src, b.SrcX, b.SrcY + k, srcBpp);
    for (int32_t i = 0; i < b.W; ++i, d += dstBpp, s += srcBpp) op(d, s);
  }
}

// A clipped blit from a 4-byte source onto a destination of DstBpp bytes, after the internal check.
template <class TOp>
void CheckedBlit(TSysBitmap* dst, TSysBitmap* src, const TRect& dstRect, const TPoint& srcPt, int32_t dstBpp,
                 TOp op) {
  // Also covers null bitmaps, whose Bpp is 0, so the clipping below can dereference both.
  ORV_ASSERT(Bpp(dst) == dstBpp && Bpp(src) == 4, "");
  if (Bpp(dst) != dstBpp || Bpp(src) != 4) return;
  TBlit b = BlitOf(dstRect, srcPt);
  if (ClipBlit(dst, src, b)) ForEachPixel(dst, src, b, dstBpp, 4, op);
}

uint8_t Byte(int32_t v) {
  return uint8_t(std::clamp(v, 0, 255));
}

// d + floor(a * (s - d) / 256); the arithmetic shift rounds toward minus infinity.
uint8_t MoveFloor(int32_t d, int32_t s, int32_t a) {
  // With d = 10, s = 9, a = 1 this gives 9, where MoveTrunc gives 10. At a = 255 a move from 0 to
  // 255 ends at 254, so callers that need an exact opaque copy handle 255 separately.
  return uint8_t(d + ((a * (s - d)) >> 8));
}

// d + (s - d) * a / 256 truncated toward zero.
uint8_t MoveTrunc(int32_t d, int32_t s, int32_t a) {
  return uint8_t(d + (s - d) * a / 256);
}

void DrawBGRA8OnBGRA8(uint8_t* d, const uint8_t* s) {
  const int32_t a = s[3], da = d[3];
  if (a == 0) return;
  // An opaque source hides the target, and an empty target contributes nothing, so both take the
  // source with its alpha. This also keeps r below from being 0.
  if (a == 255 || da == 0) {
    std::memcpy(d, s, 4);
    return;
  }
  // An opaque target stays opaque, so its alpha byte is left alone and a plain mix is enough.
  if (da == 255) {
    for (int32_t c = 0; c < 3; ++c) d[c] = MoveFloor(d[c], s[c], a);
    return;
  }
  // The combined coverage: a = 128 over da = 128 gives 256 - 64 = 192.
  const int32_t r = a + da - ((a * da) >> 8);
  // A 16.16 reciprocal that replaces three divisions by one; for r = 192 it is 341.
  const int32_t f = 65536 / r;
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t t = d[c] * da;
    // Weighs the source by a and the target by what is left of da, then divides by r. With both
    // colours 200 and both alphas 128: t = 25600, the sum is 38400, times 341 and shifted gives
    // 199. The product can pass 32 bits, hence int64_t.
    d[c] = Byte(int32_t((int64_t((s[c] - (t >> 8)) * a + t) * f) >> 16));
  }
  // r reaches 256 when both alphas are 254, which would wrap to 0 without the cap.
  d[3] = uint8_t(r >= 256 ? 255 : r);
}

// One precomputed result for a pair of alphas, found at target alpha * 256 + source alpha.
struct TBlendEntry {
  uint8_t ResultAlpha;
  // The share of the target colour that still shows through, on a 0 to 255 scale; the source
  // colour is weighted by its own alpha.
  uint8_t DstWeight;
  // 2^20 divided by ResultAlpha, so a multiplication and a shift by 20 take the place of a
  // division.
  uint32_t Multiplier;
};

// Built once, on first use. The initialisation of a function-local static is serialised by the
// language, so two threads making their first call at once both wait for one finished table.
const std::vector<TBlendEntry>& BlendTable() {
  static const std::vector<TBlendEntry> table = [] {
    std::vector<TBlendEntry> t(65536);
    for (int32_t i = 0; i < 256; ++i)
      for (int32_t j = 0; j < 256; ++j) {
        TBlendEntry& e = t[size_t(i * 256 + j)];
        // For i = j = 128 the alpha is 255 - 63 = 192, the target weight 63 and the multiplier
        // 5461; two colours of 200 then blend to 198.
        const int32_t resultAlpha = 255 - (255 - i) * (255 - j) / 255;
        e.ResultAlpha = uint8_t(resultAlpha);
        e.DstWeight = uint8_t((255 - j) * i / 255);
        if (resultAlpha == 0) continue;  // i = j = 0: the blit copies instead of reading this
        // Rounded half to even (the default rounding mode); 4112 would turn opaque white into 254.
        e.Multiplier = uint32_t(std::lrint(1048576.0 / double(resultAlpha)));
        if (e.Multiplier == 4112) e.Multiplier = 4113;
      }
    return t;
  }();
  return table;
}

}  // namespace

void BGRA8_To_BGR8_AlphaDraw(TSysBitmap* dst, TSysBitmap* src, const TRect& dstRect, const TPoint& srcPt) {
  CheckedBlit(dst, src, dstRect, srcPt, 3, [](uint8_t* d, const uint8_t* s) {
    // Alpha 0 leaves the target as it is. Alpha 255 has no shortcut here: white drawn on black
    // gives 254.
    for (int32_t c = 0; c < 3; ++c) d[c] = MoveTrunc(d[c], s[c], s[3]);
  });
}

void BGRA8_To_BGR8_PremulAlphaDraw(TSysBitmap* dst, TSysBitmap* src, const TRect& dstRect,
                                   const TPoint& srcPt) {
  CheckedBlit(dst, src, dstRect, srcPt, 3, [](uint8_t* d, const uint8_t* s) {
    const int32_t a = s[3];
    // More than a shortcut: running the formula with alpha 0 would darken the target, turning 200
    // into 199, and would add any colour left in the source bytes.
    if (a == 0) return;
    if (a == 255) {
      std::memcpy(d, s, 3);
      return;
    }
    // A colour byte above its alpha is no premultiplied colour; it saturates instead of wrapping.
    for (int32_t c = 0; c < 3; ++c) d[c] = Byte(d[c] * (255 - a) / 256 + s[c]);
  });
}

void BGRA8_To_BGR8_AlphaDrawAlpha(TSysBitmap* dst, TSysBitmap* src, const TRect& dstRect, const TPoint& srcPt,
                                  int32_t alpha) {
  // From 256 upward the opacity is full, so the plain draw is used.
  if (alpha > 255) {
    BGRA8_To_BGR8_AlphaDraw(dst, src, dstRect, srcPt);
    return;
  }
  // A negative opacity would push the colours away from the source and out of range.
  const int32_t opacity = std::max(alpha, 0);
  CheckedBlit(dst, src, dstRect, srcPt, 3, [opacity](uint8_t* d, const uint8_t* s) {
    // Scales the pixel's alpha by the opacity: 200 with 128 gives 100. An opacity of 255 still
    // lowers alpha 255 to 254.
    const int32_t k = s[3] * opacity / 256;
    for (int32_t c = 0; c < 3; ++c) d[c] = MoveTrunc(d[c], s[c], k);
  });
}

void BGRA8_To_BGRA8_AlphaDraw(TSysBitmap* dst, TSysBitmap* src, const TRect& dstRect, const TPoint& srcPt) {
  CheckedBlit(dst, src, dstRect, srcPt, 4, DrawBGRA8OnBGRA8);
}

bool AlphaBmpTo32Bmp(TSysBitmap* dst, int32_t x, int32_t y, int32_t w, int32_t h, TSysBitmap* src,
                     int32_t srcX, int32_t srcY) {
  // Other pixel sizes would be read past their rows.
  if (Bpp(dst) != 4 || Bpp(src) != 4) return false;
  TBlit b{x, y, w, h, srcX, srcY};
  // False tells the caller that nothing was drawn, here because the areas do not meet.
  if (!ClipBlit(dst, src, b)) return false;
  // Fetched once before the loop, so the static's first-use check is not repeated for each pixel.
  const TBlendEntry* table = BlendTable().data();
  ForEachPixel(dst, src, b, 4, 4, [table](uint8_t* d, const uint8_t* s) {
    const uint32_t a = s[3];
    if (a == 0) return;
    // Must come before the table lookup: together with the test above it keeps pairs with a zero
    // alpha away from the table.
    if (a == 255 || d[3] == 0) {
      std::memcpy(d, s, 4);
      return;
    }
    const TBlendEntry& e = table[size_t(d[3]) * 256 + a];
    for (int32_t c = 0; c < 3; ++c)
      d[c] = uint8_t(std::min<uint64_t>((uint64_t(d[c] * e.DstWeight + s[c] * a) * e.Multiplier) >> 20, 255));
    // The target alpha selected the entry, so it is replaced after the colours are done.
    d[3] = e.ResultAlpha;
  });
  return true;
}

bool AlphaBmpTo24Bmp_LT(TSysBitmap* dst, int32_t x, int32_t y, int32_t w, int32_t h, TSysBitmap* src,
                        int32_t srcX, int32_t srcY) {
  if (Bpp(dst) != 3 || Bpp(src) != 4) return false;
  TBlit b{x, y, w, h, srcX, srcY};
  if (!ClipBlit(dst, src, b)) return false;
  ForEachPixel(dst, src, b, 3, 4, [](uint8_t* d, const uint8_t* s) {
    const int32_t a = s[3];
    if (a == 0) return;
    // MoveFloor would miss the source colour by one at alpha 255, so opaque pixels are copied.
    if (a == 255) {
      std::memcpy(d, s, 3);
      return;
    }
    for (int32_t c = 0; c < 3; ++c) d[c] = MoveFloor(d[c], s[c], a);
  });
  return true;
}

namespace {

// The first tile's offset from Rect's edge, in (-Size, 0], for D = Origin - Rect's edge: the tiles
// then start at Origin plus a whole number of tiles, so the grid stays anchored at Origin whatever
// part of it Rect shows (the frame bands of DrawBrushedRect line up).
int32_t TilePhase(int64_t d, int32_t size) {
  // For size 8, d = 5 becomes -3 and d = -19 becomes -3 as well. A positive multiple such as 8
  // first becomes -8 and then 0, so no whole tile is spent outside the rectangle.
  if (d > 0) d -= size * (d / size + 1);
  if (d < 0) d = -((-d) % size);
  return int32_t(d);
}

}  // namespace

void FillBrush(TSysBitmap* dst, const TRect& rect, TImage* brush, const TPoint& origin, bool noAlpha) {
  if (!dst || !dst->PixelFormat || !brush || !brush->Store) return;
  TPixelFormat* brushFormat = brush->Params.PixelFormat;
  // Copying replaces the target pixels and blending mixes them. A brush without a known format, or
  // without an alpha channel, has nothing to blend with and is copied.
  const bool copy = noAlpha || !brushFormat || !brushFormat->HasAlpha;
  // A copy takes the tile in the target's own format. Blending asks for a PF_BGRA8 tile of the
  // TSysBitmap class, which the static_cast further down depends on.
  TBitmap* tile = copy ? brush->Store->GetBitmap(0, dst->PixelFormat, nullptr)
                       : brush->Store->GetBitmap(0, PF_BGRA8, TSysBitmap::StaticClass());
  if (!tile || tile->Width < 1 || tile->Height < 1) return;
  const int32_t w = tile->Width, h = tile->Height;
  const int32_t dx = TilePhase(int64_t(origin.X) - rect.Left, w),
                dy = TilePhase(int64_t(origin.Y) - rect.Top, h);
  // Each call passes the whole rectangle and moves the source point instead, leaving it to the
  // draw to cut out one tile. With rect.Left = 0, w = 8 and dx = -3 the points are 3, -5, -13 and
  // so on. The 64-bit counters cannot overflow when a rectangle ends near the 32-bit limit.
  auto eachTile = [&](auto draw) {
    for (int64_t y = int64_t(rect.Top) + dy; y < rect.Bottom; y += h)
      for (int64_t x = int64_t(rect.Left) + dx; x < rect.Right; x += w)
        draw(TPoint{int32_t(rect.Left - x), int32_t(rect.Top - y)});
  };
  if (copy) {
    eachTile([&](const TPoint& pt) { dst->AssignPixels(rect, tile, pt, PremultiplyNone); });
    return;
  }
  auto* source = static_cast<TSysBitmap*>(tile);
  // The blending routines handle BGRA8 and BGR8 targets here; the target's alpha decides which of
  // the two is used.
  TPixelFormat* working = dst->PixelFormat->HasAlpha ? PF_BGRA8 : PF_BGR8;
  TRef<TSysBitmap> temp;
  TSysBitmap* target = dst;
  // Another format is converted as a whole bitmap, blended in the copy and converted back at the
  // end, so even a small rectangle costs two full conversions. If the copy cannot be allocated,
  // the target stays unchanged.
  if (dst->PixelFormat != working) {
    temp = AllocSysBitmap(dst->Width, dst->Height, working);
    if (!temp) return;
    temp->Assign(dst);
    target = temp.Get();
  }
  if (working == PF_BGRA8)
    eachTile([&](const TPoint& pt) { BGRA8_To_BGRA8_AlphaDraw(target, source, rect, pt); });
  else
    eachTile([&](const TPoint& pt) { BGRA8_To_BGR8_AlphaDraw(target, source, rect, pt); });
  if (temp) dst->Assign(temp.Get());
}

void DrawBrushedRect(TSysBitmap* dst, const TRect& rect, TImage* brush, const TRect& clipRect) {
  // Top, left, right and bottom edges, each one pixel thick; Right and Bottom are exclusive, so
  // the last column is Right - 1.
  const TRect bands[4] = {{rect.Left, rect.Top, rect.Right, rect.Top + 1},
                          {rect.Left, rect.Top, rect.Left + 1, rect.Bottom},
                          {rect.Right - 1, rect.Top + 1, rect.Right, rect.Bottom},
                          {rect.Left + 1, rect.Bottom - 1, rect.Right - 1, rect.Bottom}};
  // The four bands share this origin, so the brush pattern runs on around the corners instead of
  // restarting in each band.
  const TPoint origin{rect.Left, rect.Top};
  for (const TRect& band : bands) {
    TRect r;
    if (IntersectRect(r, band, clipRect)) FillBrush(dst, r, brush, origin, false);
  }
}

namespace {

// Offset O of the tile grid brought into [0, Size].
int32_t TextureOffset(int32_t o, int32_t size) {
  // For size 8: 3 stays 3, 19 becomes 3, and both -3 and -19 become 5. A multiple of the size may
  // come out as 0 or as 8, and the caller copes with either.
  if (o >= 0 && o <= size) return o;
  if (o > size) return o % size;
  if (o >= -size) return o + size;
  return size + o % size;
}

}  // namespace

void FillByTexture32WithClipRect(TSysBitmap* dst, TSysBitmap* tex, const TRect& dstRect, const TRect& texRect,
                                 const TRect& clipRect) {
  ORV_ASSERT(Bpp(dst) == 4 && Bpp(tex) == 4, "");
  if (Bpp(dst) != 4 || Bpp(tex) != 4) return;
  TRect r;
  if (!IntersectRect(r, dstRect, clipRect)) return;
  // The tile is the texRect part of the texture, not the whole bitmap. An empty one is refused
  // because the loops advance by its size.
  const int32_t tw = texRect.Right - texRect.Left, th = texRect.Bottom - texRect.Top;
  if (tw < 1 || th < 1) return;
  // Starts at or before the visible area while keeping the grid tied to dstRect. With dstRect.Left
  // = 0, r.Left = 10 and tw = 8 the offset is 6, so x0 = 8, a multiple of the tile width.
  const int64_t x0 = int64_t(r.Left) + TextureOffset(dstRect.Left - r.Left, tw) - tw;
  const int64_t y0 = int64_t(r.Top) + TextureOffset(dstRect.Top - r.Top, th) - th;
  for (int64_t y = y0; y < r.Bottom; y += th)
    for (int64_t x = x0; x < r.Right; x += tw) {
      const TRect c{int32_t(std::max<int64_t>(x, r.Left)), int32_t(std::max<int64_t>(y, r.Top)),
                    int32_t(std::min<int64_t>(x + tw, r.Right)),
                    int32_t(std::min<int64_t>(y + th, r.Bottom))};
      // When TextureOffset gives 0, the first tile ends exactly where the visible area begins and
      // has nothing to show.
      if (c.Left >= c.Right || c.Top >= c.Bottom) continue;
      // The source point moves by as much as the clipping cut off at the tile's left and top.
      dst->AssignPixels(c, tex, TPoint{int32_t(texRect.Left + c.Left - x), int32_t(texRect.Top + c.Top - y)},
                        PremultiplyNone);
    }
}

// ---------------------------------------------------------------------------------------------
// Masks, alpha fixes and colour effects

namespace {

// Reports a wrong size through ORV_ASSERT and returns the answer as well, so callers can leave if
// execution goes on. Null counts as wrong.
bool Is32(TSysBitmap* bmp) {
  ORV_ASSERT(Bpp(bmp) == 4, "");
  return Bpp(bmp) == 4;
}

bool IsBGRA8(TSysBitmap* bmp) {
  ORV_ASSERT(bmp && bmp->PixelFormat == PF_BGRA8, "");
  return bmp && bmp->PixelFormat == PF_BGRA8;
}

// Channels may differ by at most 2 from each other, so 100, 102, 101 is still grey and 100, 103,
// 101 is not.
bool NearGrey(const TFColorA& p) {
  return std::abs(p.R - p.G) < 3 && std::abs(p.R - p.B) < 3 && std::abs(p.G - p.B) < 3;
}

// Rect clipped to the bitmap; false when nothing is left.
bool ClipToBitmap(TSysBitmap* bmp, const TRect& rect, TRect& r) {
  return IntersectRect(r, rect, TRect{0, 0, bmp->Width, bmp->Height});
}

// Op(pixel) over every pixel, row by row, asking Progress before each row with fractions 0, step,
// 2 step, ...; false when the callback stopped the run.
template <class TOp>
bool EachPixel32(TSysBitmap* bmp, const TRect& r, TSysBitmap* progressOf, float step, float& progress,
                 TOp op) {
  // r must already be clipped to bmp. progress is a reference, so the caller can see how far the
  // run came.
  for (int32_t y = r.Top; y < r.Bottom; ++y, progress += step) {
    if (!progressOf->DoProgress(progress)) return false;
    TFColorA* row = bmp->Pixels32[y];
    for (int32_t x = r.Left; x < r.Right; ++x) op(row[x]);
  }
  return true;
}

// The whole bitmap with progress step 1 / height and the final call after a completed run.
template <class TOp>
void EachPixelWithFinal(TSysBitmap* bmp, TOp op) {
  float progress = 0;
  // Avoids dividing by a zero height below and still reports an empty bitmap as finished.
  if (bmp->Height < 1) {
    bmp->DoProgress(1.0f);
    return;
  }
  if (EachPixel32(bmp, TRect{0, 0, bmp->Width, bmp->Height}, bmp, 1.0f / float(bmp->Height), progress, op))
    bmp->DoProgress(1.0f);
}

// The colour mask rule shared by the 24-bit and the 32-bit mask: the brightest channel is the alpha.
void MaskPixel(TFColorA& out, uint8_t b, uint8_t g, uint8_t r, bool isGray) {
  // The floor of 1 prevents a division by zero, and it also means that a black pixel gets alpha 1,
  // not 0. The channels arrive by value, so out may be the very pixel they were read from.
  const int32_t m = std::max({int32_t(b), int32_t(g), int32_t(r), 1});
  out.A = uint8_t(m);
  if (isGray) {
    out.SetColor(CL_WHITE);
  } else {
    // Stretches the colour so that its brightest channel becomes 255: blue 50, green 100, red 200
    // gives alpha 200 and 63, 127, 255.
    out.B = uint8_t(b * 255 / m);
    out.G = uint8_t(g * 255 / m);
    out.R = uint8_t(r * 255 / m);
  }
}

void Desaturate(TSysBitmap* bmp, bool disabled) {
  if (Bpp(bmp) != 4) return;
  for (int32_t y = 0; y < bmp->Height; ++y) {
    TFColorA* row = bmp->Pixels32[y];
    for (int32_t x = 0; x < bmp->Width; ++x) {
      TFColorA& p = row[x];
      // A plain average of the three channels, unlike the weighted brightness in Bmp32_Grayscale,
      // so the two give different greys for the same colour.
      const uint8_t v = uint8_t((p.R + p.G + p.B) / 3);
      p.B = p.G = p.R = v;
      // Leaves a quarter of the alpha: 255 becomes 63.
      if (disabled) p.A = uint8_t(p.A >> 2);
    }
  }
}

}  // namespace

void Bmp32_FillAlpha(TSysBitmap* bmp, const TRect& rect, uint8_t alpha) {
  if (!Is32(bmp)) return;
  TRect r;
  if (!ClipToBitmap(bmp, rect, r)) return;
  float progress = 0;
  // The step follows the clipped height, so progress covers the rectangle rather than the bitmap.
  EachPixel32(bmp, r, bmp, 1.0f / float(r.Bottom - r.Top), progress, [alpha](TFColorA& p) { p.A = alpha; });
}

void Bmp32_CorrectAlphaRect(TSysBitmap* bmp, const TRect& rect) {
  if (!Is32(bmp) || bmp->Width < 1 || bmp->Height < 1) return;
  // The rectangle is clipped: a caller's slip must not read outside the rows.
  TRect r;
  if (!ClipToBitmap(bmp, rect, r)) return;
  const float step = 1.0f / float(bmp->Height);
  float progress = 0;
  for (int32_t y = r.Top; y < r.Bottom; ++y, progress += step) {
    // A stop during the scan returns before anything is written.
    if (!bmp->DoProgress(progress)) return;
    const TFColorA* row = bmp->Pixels32[y];
    for (int32_t x = r.Left; x < r.Right; ++x)
      if (row[x].A != 0) return;
  }
  // Reached when each pixel in the clipped rectangle has alpha 0. Such a rectangle would be
  // invisible, so it is made opaque; a single other alpha value leaves it untouched.
  Bmp32_FillAlpha(bmp, r, 255);
}

void Bmp32_CorrectAlpha(TSysBitmap* bmp) {
  if (!Is32(bmp)) return;
  Bmp32_CorrectAlphaRect(bmp, TRect{0, 0, bmp->Width, bmp->Height});
}

void BGR8Mask_To_BGRA8Mask(TSysBitmap* src, TSysBitmap* dst) {
  const bool ok =
      src && dst && src->PixelFormat == PF_BGR8 && dst->PixelFormat == PF_BGRA8 && SameSize(src, dst);
  ORV_ASSERT(ok, "");
  if (!ok) return;
  if (dst->Height < 1) {
    src->DoProgress(1.0f);
    return;
  }
  // Half a step per row, because the rows are walked twice.
  const float step = 0.5f / float(dst->Height);
  float progress = 0;
  bool isGray = true;
  for (int32_t y = 0; y < src->Height; ++y, progress += step) {
    if (!src->DoProgress(progress)) return;
    const TFColor* row = src->Pixels24[y];
    // The first coloured pixel ends the pixel tests, while the outer loop goes on to keep the
    // progress even.
    for (int32_t x = 0; x < src->Width && isGray; ++x)
      isGray = std::abs(row[x].R - row[x].G) < 3 && std::abs(row[x].R - row[x].B) < 3 &&
               std::abs(row[x].G - row[x].B) < 3;
  }
  // Needs its own pass: whether pixels become white or keep a colour depends on the whole picture,
  // which is known after the first one.
  for (int32_t y = 0; y < src->Height; ++y, progress += step) {
    if (!src->DoProgress(progress)) return;
    const TFColor* in = src->Pixels24[y];
    TFColorA* out = dst->Pixels32[y];
    for (int32_t x = 0; x < src->Width; ++x) MaskPixel(out[x], in[x].B, in[x].G, in[x].R, isGray);
  }
  src->DoProgress(1.0f);
}

bool NeedCorrectBGRA8Mask(TSysBitmap* bmp, bool& isGray) {
  // Set before the format check. An early return leaves it covering just the pixels scanned so
  // far.
  isGray = true;
  if (!IsBGRA8(bmp)) return false;
  const float step = bmp->Height > 0 ? 1.0f / float(bmp->Height) : 0;
  float progress = 0;
  bool seenClear = false, seenOpaque = false;
  for (int32_t y = 0; y < bmp->Height; ++y, progress += step) {
    if (!bmp->DoProgress(progress)) return false;
    const TFColorA* row = bmp->Pixels32[y];
    for (int32_t x = 0; x < bmp->Width; ++x) {
      const uint8_t a = row[x].A;
      // A partly transparent pixel shows that the alpha channel is in real use, so the mask needs
      // no correction.
      if (a != 0 && a != 255) return false;
      (a == 0 ? seenClear : seenOpaque) = true;
      if (isGray && !NearGrey(row[x])) isGray = false;
    }
  }
  // Alpha 0 beside alpha 255 is a real two-level mask, which says something.
  return !(seenClear && seenOpaque);
}

void CorrectBGRA8Mask(TSysBitmap* bmp, bool isGray) {
  if (!IsBGRA8(bmp)) return;
  // The old alpha is overwritten with the brightest channel, so a second run on a coloured result
  // would make its pixels opaque.
  EachPixelWithFinal(bmp, [isGray](TFColorA& p) { MaskPixel(p, p.B, p.G, p.R, isGray); });
}

bool IsOpaqueBitmap(TSysBitmap* bmp) {
  if (!bmp || !bmp->PixelFormat) return false;
  // A format without an alpha channel cannot hold a transparent pixel.
  if (!bmp->PixelFormat->HasAlpha) return true;
  TPixelFormat* f = bmp->PixelFormat;
  // The colour order differs between these formats, but the loop reads just the alpha byte, so one
  // row type serves them.
  if (f == PF_BGRA8 || f == PF_PREMULBGRA8 || f == PF_RGBA8 || f == PF_PREMULRGBA8) {  // alpha in byte 3
    for (int32_t y = 0; y < bmp->Height; ++y) {
      const TFColorA* row = bmp->Pixels32[y];
      for (int32_t x = 0; x < bmp->Width; ++x)
        if (row[x].A != 255) return false;
    }
    return true;
  }
  // Any other layout with alpha is read through a conversion to 32 bits, row by row.
  TConvertOperator* conv = GetConvertOperator(PF_BGRA8, bmp->PixelFormat);
  // Without a converter the alpha cannot be read, and the answer falls back to not opaque.
  if (!conv) return false;
  // One row buffer is reused for the whole bitmap; max keeps a negative width from turning into a
  // huge size.
  std::vector<TFColorA> row(size_t(std::max(bmp->Width, 0)));
  for (int32_t y = 0; y < bmp->Height; ++y) {
    conv->CopyPixels(reinterpret_cast<uint8_t*>(row.data()), bmp->ScanLines[size_t(y)], bmp->Width);
    for (const TFColorA& p : row)
      if (p.A != 255) return false;
  }
  return true;
}

void RestoreAlphaChannelByRGB(TSysBitmap* bmp) {
  if (!IsBGRA8(bmp)) return;
  EachPixelWithFinal(bmp, [](TFColorA& p) {
    p.A = std::max({p.B, p.G, p.R});
    const uint32_t d1 = uint32_t(std::abs(p.B - p.G)), d2 = uint32_t(std::abs(p.G - p.R));
    // An exact grey carries no colour, so its brightness lives on in the alpha and the pixel turns
    // white.
    if (d1 + d2 == 0) {
      p.SetColor(CL_WHITE);
      return;
    }
    // A measure of greyness from 0 to 255 * 255 * 255 = 16581375. Pure red gives 0 and keeps its
    // colour.
    const uint32_t g = (255u - uint32_t(std::abs(p.R - p.B))) * (255u - d1) * (255u - d2);
    // Moves each channel toward white by that measure: blue 100, green 100, red 101 gives g =
    // 16451580 and blue 253. The largest product, 255 * 16581375, fits uint32_t but not int32_t.
    for (int32_t c = 0; c < 3; ++c) p[c] = uint8_t(p[c] + (255u - p[c]) * g / 16581375u);
  });
}

bool NeedEmulateIgnoreColorMaskBug(TSysBitmap* bmp) {
  if (!IsBGRA8(bmp)) return false;
  const float step = bmp->Height > 0 ? 1.0f / float(bmp->Height) : 0;
  float progress = 0;
  // previous starts as black, so this flag keeps the first visible pixel from being compared with
  // it.
  bool seen = false;
  TFColor previous{0, 0, 0};
  for (int32_t y = 0; y < bmp->Height; ++y, progress += step) {
    if (!bmp->DoProgress(progress)) return false;
    const TFColorA* row = bmp->Pixels32[y];
    for (int32_t x = 0; x < bmp->Width; ++x) {
      // Invisible pixels do not count, whatever their colour. A bitmap without a visible pixel
      // therefore answers true.
      if (row[x].A == 0) continue;
      if (seen && !IsEqualColors(row[x].Color(), previous)) return false;
      previous = row[x].Color();
      seen = true;
    }
  }
  return true;
}

void EmulateIgnoreColorMaskBug(TSysBitmap* bmp) {
  if (!IsBGRA8(bmp)) return;
  EachPixelWithFinal(bmp, [](TFColorA& p) { p.SetColor(CL_WHITE); });
}

void Bmp32_Grayscale(TSysBitmap* bmp) {
  if (!IsBGRA8(bmp)) return;
  EachPixelWithFinal(bmp, [](TFColorA& p) {
    // The weights add up to 1024, so the shift by 10 maps white to exactly 255.
    const uint8_t y = uint8_t((306 * p.R + 601 * p.G + 117 * p.B) >> 10);
    p.B = p.G = p.R = y;
  });
}

void Bmp32_Sepia(TSysBitmap* bmp) {
  if (!IsBGRA8(bmp)) return;
  EachPixelWithFinal(bmp, [](TFColorA& p) {
    const int32_t y = (306 * p.R + 601 * p.G + 117 * p.B) >> 10;
    int32_t g, b, r;
    // Two straight segments per channel that nearly meet at 102: y = 101 gives red, green, blue
    // 149, 119, 94 and y = 102 gives 151, 123, 97. Black becomes 45, 36, 29 and white stays 255,
    // so the values fit a byte without clamping.
    if (y < 102) {
      g = ((106 * y) >> 7) + 36;
      b = g - 7 - ((24 * y) >> 7);
      r = g + 9 + ((27 * y) >> 7);
    } else {
      g = ((110 * y) >> 7) + 36;
      b = g - 43 + ((22 * y) >> 7);
      r = g + 47 - ((24 * y) >> 7);
    }
    p.B = uint8_t(b);
    p.G = uint8_t(g);
    p.R = uint8_t(r);
  });
}

void DesaturateAlphaBmp(TSysBitmap* bmp) {
  Desaturate(bmp, false);
}

void SetDisabledAlphaBmp(TSysBitmap* bmp) {
  Desaturate(bmp, true);
}

void AdjustColors32(TSysBitmap* bmp, const TRect& rect, void* sender, int32_t hue, int32_t saturation,
                    int32_t lightness) {
  // With no shift at all it returns at once, which spares the pixels the rounding of a trip
  // through HSL.
  if ((hue == 0 && saturation == 0 && lightness == 0) || !bmp || bmp->PixelFormat != PF_BGRA8) return;
  // Brings degrees and percentages to 256 steps: hue 90 becomes 64 and saturation 50 becomes 128.
  // The 64-bit product keeps large inputs from overflowing.
  const int32_t dH = int32_t(int64_t(hue) * 256 / 360);
  const int32_t dS = int32_t(int64_t(saturation) * 256 / 100);
  const int32_t dL = int32_t(int64_t(lightness) * 256 / 100);
  TRect r;
  if (!ClipToBitmap(bmp, rect, r)) return;
  for (int32_t y = r.Top; y < r.Bottom; ++y) {
    TFColorA* row = bmp->Pixels32[y];
    for (int32_t x = r.Left; x < r.Right; ++x) {
      TFColorA& p = row[x];
      // The three variables enter the conversion as red, green and blue and come back as hue,
      // saturation and lightness.
      int32_t h = p.R, s = p.G, l = p.B;
      RGBToHSLInt(h, s, l);
      // A shift of many turns wraps like one: the hue circle here has 256 steps.
      h = (h + dH % 256 + 512) % 256;
      // Saturation and lightness stop at their ends instead of wrapping like the hue; the sum is
      // 64-bit so that a large shift cannot overflow before the clamp.
      s = std::clamp(int64_t(s) + dS, int64_t(0), int64_t(255));
      l = std::clamp(int64_t(l) + dL, int64_t(0), int64_t(255));
      HSLToRGBInt(h, s, l);
      // After HSLToRGBInt the same variables hold red, green and blue again. The pixel's alpha is
      // not touched.
      p.R = uint8_t(h);
      p.G = uint8_t(s);
      p.B = uint8_t(l);
    }
    // Asked after each finished row; a stop leaves the rows above adjusted and those below as they
    // were.
    if (!LOADCALLBACK(sender)) return;
  }
}

}  // namespace orv
