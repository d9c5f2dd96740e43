#include "imaging/SysBitmapUtils.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orv {

namespace {

int32_t Bpp(const TSysBitmap* bmp) {
  return bmp && bmp->PixelFormat ? bmp->PixelFormat->BytesPerPixel : 0;
}

int32_t Bits(const TSysBitmap* bmp) {
  return bmp && bmp->PixelFormat ? bmp->PixelFormat->BitsPerPixel : 0;
}

bool SameSize(const TSysBitmap* a, const TSysBitmap* b) {
  return a->Width == b->Width && a->Height == b->Height;
}

uint8_t* Pixel(TSysBitmap* bmp, int32_t x, int32_t y, int32_t bpp) {
  return bmp->ScanLines[size_t(y)] + size_t(x) * size_t(bpp);
}

void SwapPixels(uint8_t* a, uint8_t* b, int32_t bpp) {
  for (int32_t i = 0; i < bpp; ++i) std::swap(a[i], b[i]);
}

void NearestResize(TSysBitmap* src, TSysBitmap* dst, int32_t bpp) {
  // An empty side has nothing to fill and would divide by zero.
  if (!src || !dst || dst->Width < 1 || dst->Height < 1 || src->Width < 1 || src->Height < 1) return;
  const int32_t sx = int32_t((int64_t(src->Width) * 65536) / dst->Width);
  const int32_t sy = int32_t((int64_t(src->Height) * 65536) / dst->Height);
  const float step = 1.0f / float(dst->Height);
  float progress = 0;
  int32_t accY = 0;
  for (int32_t y = 0; y < dst->Height; ++y, accY += sy, progress += step) {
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
  static constexpr int32_t Weights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  int32_t sum[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t dy = -1; dy <= 1; ++dy) {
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
  const int32_t cw = std::min(src->Width / 2, dst->Width);
  const int32_t ch = std::min(src->Height / 2, dst->Height);
  const float step = 1.0f / float(dst->Height + ch);
  float progress = 0;
  auto next = [&]() {
    const bool go = src->DoProgress(progress);
    progress += step;
    return go;
  };
  for (int32_t y = 1; y < ch; ++y) {
    if (!next()) return;
    for (int32_t x = 1; x < cw; ++x) MipPixel(src, dst, x, y, bpp);
  }
  if (ch > 0)
    for (int32_t x = 0; x < cw; ++x) MipPixel(src, dst, x, 0, bpp);
  if (!next()) return;
  for (int32_t y = 1; y < ch; ++y) MipPixel(src, dst, 0, y, bpp);
  for (int32_t y = 0; y < ch; ++y) {
    if (!next()) return;
    for (int32_t x = cw; x < dst->Width; ++x) MipPixel(src, dst, x, y, bpp);
  }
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
  if (l >= r || t >= b) {
    bmp->DoProgress(1.0f);
    return;
  }
  const float step = 1.0f / float(2 * (b - t));
  float progress = 0;
  for (int32_t y = t; y < b; ++y, progress += step) {
    if (!bmp->DoProgress(progress)) return;
    for (int32_t x = l; x < r - 1; ++x) {
      uint8_t* p = Pixel(bmp, x, y, bpp);
      for (int32_t c = 0; c < bpp; ++c) p[c] = uint8_t((p[c] + p[c + bpp]) >> 1);
    }
  }
  progress += step;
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
  const size_t rowBytes = size_t(bmp->Width) * size_t(bits / 8);
  for (int32_t y = 0; y < bmp->Height / 2; ++y)
    std::swap_ranges(bmp->ScanLines[size_t(y)], bmp->ScanLines[size_t(y)] + rowBytes,
                     bmp->ScanLines[size_t(bmp->Height - 1 - y)]);
}

void Rotate180(TSysBitmap* bmp, int32_t bits) {
  ORV_ASSERT(Bits(bmp) == bits, "");
  if (Bits(bmp) != bits) return;
  const int32_t bpp = bits / 8;
  const int32_t w = bmp->Width;
  const float step = bmp->Height > 0 ? 2.0f / float(bmp->Height) : 1.0f;
  float progress = 0;
  int32_t j = 0, i = bmp->Height - 1;
  bool stopped = false;
  for (; j < i; ++j, --i, progress += step) {
    if (!bmp->DoProgress(progress)) {
      stopped = true;
      break;
    }
    for (int32_t k = 0; k < w; ++k) SwapPixels(Pixel(bmp, k, j, bpp), Pixel(bmp, w - 1 - k, i, bpp), bpp);
  }
  if (!stopped && j == i)
    for (int32_t k = 0; k <= (w - 1) / 2; ++k)
      SwapPixels(Pixel(bmp, k, j, bpp), Pixel(bmp, w - 1 - k, j, bpp), bpp);
  bmp->DoProgress(1.0f);
}

void Rotate90(TSysBitmap* src, TSysBitmap* dst, int32_t bits, bool clockwise) {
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
  Rotate180(bmp, 32);
}

void Bmp24_Rotate180(TSysBitmap* bmp) {
  Rotate180(bmp, 24);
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
  const bool ok = src && dst && Bits(src) == 16 && Bits(dst) == 24 && SameSize(src, dst);
  ORV_ASSERT(ok, "");
  if (!ok) return;
  for (int32_t y = 0; y < src->Height; ++y)
    for (int32_t x = 0; x < src->Width; ++x) {
      const uint8_t* p = Pixel(src, x, y, 2);
      const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
      dst->Pixels24[y][x] =
          TFColor{uint8_t((v & 31) << 3), uint8_t(((v >> 5) & 63) << 2), uint8_t((v >> 11) << 3)};
    }
}

void BmpY8_ToR5G6B5(TSysBitmap* src, TSysBitmap* dst, std::span<const uint16_t> palette) {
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
      d[0] = uint8_t(v);
      d[1] = uint8_t(v >> 8);
    }
  }
  src->DoProgress(1.0f);
}

}  // namespace orv
