#include "imaging/SysPngUtils.h"

#include <algorithm>

namespace orv {

namespace {

// Unpacks Count samples of Depth bits, most significant bits first, through Fn(k, sample).
template <class F>
void UnpackRow(const uint8_t* src, int32_t count, int32_t depth, F fn) {
  if (depth >= 8) {
    for (int32_t k = 0; k < count; ++k) fn(k, src[k]);
    return;
  }
  // A shift register: the marker bit below the loaded byte tells when the next one is due.
  uint32_t reg = 0;
  for (int32_t k = 0; k < count; ++k) {
    if ((reg & 0xFF) == 0) reg = (uint32_t(*src++) << depth) | (1u << (depth - 1));
    fn(k, uint8_t((reg >> 8) & ((1u << depth) - 1)));
    reg = (reg << depth) & 0xFFFF;
  }
}

void PutPixel(uint8_t* row, int32_t x, int32_t bpp, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  uint8_t* p = row + x * bpp;
  p[0] = b;
  p[1] = g;
  p[2] = r;
  if (bpp == 4) p[3] = a;
}

}  // namespace

TPixelFormat* GetDstPixelFormat(TPNGObject* png, bool want32) {
  try {
    if (!png) return nullptr;
    const uint8_t t = png->GetHeader()->IHDRData.ColorType;
    const TPNGTransparencyMode mode = png->GetTransparencyMode();
    if (t == 3) return PF_BGRA8;
    if ((t == 4 || t == 6) && mode == ptmPartial) return PF_BGRA8;
    return want32 ? PF_BGRA8 : PF_BGR8;
  } catch (...) {
    return nullptr;
  }
}

bool CopyPngToSysBitmap(TPNGObject* png, TSysBitmap* bitmap) {
  if (!png || !bitmap || !bitmap->PixelFormat) return false;
  if (bitmap->Width != png->GetWidth() || bitmap->Height != png->GetHeight()) return false;
  const bool is32 = bitmap->PixelFormat->BitsPerPixel == 32;
  TPixelFormat* want = GetDstPixelFormat(png, is32);
  if (!want || want != bitmap->PixelFormat) return false;
  try {
    TChunkIHDR* h = png->GetHeader();
    const uint8_t t = h->IHDRData.ColorType;
    const int32_t depth = h->IHDRData.BitDepth;
    const int32_t w = bitmap->Width, height = bitmap->Height;
    const int32_t bpp = is32 ? 4 : 3;
    switch (t) {
      case 0: {
        // Grey takes no gamma and no transparency: low depths are spread over 0..255.
        const int32_t d = depth >= 8 ? 8 : depth;
        uint8_t table[256];
        for (int32_t j = 0; j < 256; ++j) table[j] = d < 8 ? uint8_t(j * 255 / ((1 << d) - 1)) : uint8_t(j);
        for (int32_t y = 0; y < height; ++y) {
          uint8_t* dst = bitmap->ScanLines[size_t(y)];
          UnpackRow(png->GetScanline(y), w, d, [&](int32_t x, uint8_t v) {
            const uint8_t g = d < 8 ? table[v & ((1 << d) - 1)] : v;
            PutPixel(dst, x, bpp, g, g, g, 255);
          });
        }
        return true;
      }
      case 4:
        for (int32_t y = 0; y < height; ++y) {
          const uint8_t* alpha = png->GetAlphaScanline(y);
          if (!alpha) continue;
          const uint8_t* src = png->GetScanline(y);
          uint8_t* dst = bitmap->ScanLines[size_t(y)];
          for (int32_t x = 0; x < w; ++x) PutPixel(dst, x, bpp, src[x], src[x], src[x], alpha[x]);
        }
        return true;
      case 6:
      case 2: {
        if (t == 2 && png->GetTransparencyMode() == ptmBit) {
          ORV_ASSERT_FAIL("Unsupported PNG Image format ");
          return false;
        }
        for (int32_t y = 0; y < height; ++y) {
          const uint8_t* src = png->GetScanline(y);
          const uint8_t* alpha = png->GetAlphaScanline(y);
          uint8_t* dst = bitmap->ScanLines[size_t(y)];
          for (int32_t x = 0; x < w; ++x)
            PutPixel(dst, x, bpp, src[x * 3], src[x * 3 + 1], src[x * 3 + 2], alpha ? alpha[x] : 255);
        }
        return true;
      }
      case 3: {
        TChunkPLTE* plte = png->Chunks.ItemFromClass<TChunkPLTE>();
        if (!plte) return false;
        TChunktRNS* trns = png->Chunks.ItemFromClass<TChunktRNS>();
        int32_t transparent = -1;
        if (trns)
          for (int32_t j = 0; j < plte->Count && j < 256; ++j)
            if (trns->PaletteValues[j] == 0) transparent = j;
        const bool useAlpha = trns && png->GetTransparencyMode() == ptmPartial;
        ORV_ASSERT(depth <= 8, "");
        const int32_t d = std::min(depth, 8);
        const uint8_t* g = png->GammaTable;
        for (int32_t y = 0; y < height; ++y) {
          uint8_t* dst = bitmap->ScanLines[size_t(y)];
          UnpackRow(png->GetScanline(y), w, d, [&](int32_t x, uint8_t index) {
            if (index == transparent) {
              PutPixel(dst, x, bpp, 0, 0, 0, 0);
              return;
            }
            const TFColorA e = plte->GetPaletteItem(index);
            PutPixel(dst, x, bpp, g[e.B], g[e.G], g[e.R], useAlpha ? trns->PaletteValues[index] : 255);
          });
        }
        return true;
      }
      default:
        return false;
    }
  } catch (...) {
    return false;
  }
}

void SetSysBitmapAlpha(TSysBitmap* bitmap, const TRect& rect, uint8_t alpha) {
  if (!bitmap || !bitmap->PixelFormat || bitmap->PixelFormat->BytesPerPixel != 4) {
    ORV_ASSERT_FAIL("");
    return;
  }
  const int32_t left = std::max(rect.Left, 0), right = std::min(rect.Right, bitmap->Width);
  const int32_t top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, bitmap->Height);
  for (int32_t r = top; r < bottom; ++r) {
    TFColorA* row = bitmap->Pixels32[bitmap->Height - 1 - r];
    for (int32_t x = left; x < right; ++x) row[x].A = alpha;
  }
}

}  // namespace orv
