#include "imaging/SysPngUtils.h"

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

// One pixel of a colour table, bytes blue, green, red, alpha as the bitmap holds them.
using TPixelEntry = uint8_t[4];

// Count samples of Depth bits (1, 2, 4), most significant bits first, as one byte each. A shift
// register: the marker bit below the loaded byte tells when the next one is due.
void UnpackRow(const uint8_t* src, int32_t count, int32_t depth, uint8_t* out) {
  const uint32_t mask = (1u << depth) - 1;
  uint32_t reg = 0;
  for (int32_t k = 0; k < count; ++k) {
    if ((reg & 0xFF) == 0) reg = (uint32_t(*src++) << depth) | (1u << (depth - 1));
    out[k] = uint8_t((reg >> 8) & mask);
    reg = (reg << depth) & 0xFFFF;
  }
}

// Indices of one row through the image's colour table.
template <int Bpp>
void RowFromTable(uint8_t* dst, const uint8_t* index, int32_t count, const TPixelEntry* table) {
  for (int32_t x = 0; x < count; ++x) std::memcpy(dst + x * Bpp, table[index[x]], Bpp);
}

// Grey and alpha planes side by side.
template <int Bpp>
void RowFromGreyAlpha(uint8_t* dst, const uint8_t* grey, const uint8_t* alpha, int32_t count) {
  for (int32_t x = 0; x < count; ++x) {
    uint8_t* p = dst + x * Bpp;
    p[0] = p[1] = p[2] = grey[x];
    if constexpr (Bpp == 4) p[3] = alpha[x];
  }
}

// Blue-green-red rows with an alpha plane, or opaque without one.
void RowFromBgr32(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int32_t count) {
  if (alpha) {
    for (int32_t x = 0; x < count; ++x) {
      dst[x * 4] = src[x * 3];
      dst[x * 4 + 1] = src[x * 3 + 1];
      dst[x * 4 + 2] = src[x * 3 + 2];
      dst[x * 4 + 3] = alpha[x];
    }
  } else {
    for (int32_t x = 0; x < count; ++x) {
      dst[x * 4] = src[x * 3];
      dst[x * 4 + 1] = src[x * 3 + 1];
      dst[x * 4 + 2] = src[x * 3 + 2];
      dst[x * 4 + 3] = 255;
    }
  }
}

// Every row of an image of one-byte samples (or packed ones, unpacked first) through Table.
// Bad[j] marks an index the table has no colour for: meeting one ends the copy with false.
bool RowsFromTable(TPNGObject* png, TSysBitmap* bitmap, int32_t depth, const TPixelEntry* table,
                   const bool* bad) {
  const int32_t w = bitmap->Width, height = bitmap->Height;
  TBytes unpacked(depth < 8 ? size_t(w) : 0);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* index = png->GetScanline(y);
    if (depth < 8) {
      UnpackRow(index, w, depth, unpacked.data());
      index = unpacked.data();
    }
    if (bad) {
      bool any = false;
      for (int32_t x = 0; x < w; ++x) any |= bad[index[x]];
      if (any) return false;
    }
    if (bitmap->PixelFormat->BitsPerPixel == 32)
      RowFromTable<4>(bitmap->ScanLines[size_t(y)], index, w, table);
    else
      RowFromTable<3>(bitmap->ScanLines[size_t(y)], index, w, table);
  }
  return true;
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
    // A question: a damaged header has no pixel format.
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
    // Colour tables are made once per image: a pixel costs one lookup, not a palette query.
    TPixelEntry table[256];
    switch (t) {
      case 0: {
        // Grey takes no gamma and no transparency: low depths are spread over 0..255.
        const int32_t d = depth >= 8 ? 8 : depth;
        for (int32_t j = 0; j < 256; ++j) {
          const uint8_t g = d < 8 ? uint8_t((j & ((1 << d) - 1)) * 255 / ((1 << d) - 1)) : uint8_t(j);
          table[j][0] = table[j][1] = table[j][2] = g;
          table[j][3] = 255;
        }
        return RowsFromTable(png, bitmap, d, table, nullptr);
      }
      case 4:
        for (int32_t y = 0; y < height; ++y) {
          const uint8_t* alpha = png->GetAlphaScanline(y);
          if (!alpha) continue;
          if (is32)
            RowFromGreyAlpha<4>(bitmap->ScanLines[size_t(y)], png->GetScanline(y), alpha, w);
          else
            RowFromGreyAlpha<3>(bitmap->ScanLines[size_t(y)], png->GetScanline(y), alpha, w);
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
          uint8_t* dst = bitmap->ScanLines[size_t(y)];
          if (is32)
            RowFromBgr32(dst, src, png->GetAlphaScanline(y), w);
          else
            std::memcpy(dst, src, size_t(w) * 3);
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
        bool bad[256];
        for (int32_t j = 0; j < 256; ++j) {
          bad[j] = j >= plte->Count;
          if (j == transparent) {
            std::memset(table[j], 0, 4);
          } else if (!bad[j]) {
            const TFColorA e = plte->GetPaletteItem(j);
            table[j][0] = g[e.B];
            table[j][1] = g[e.G];
            table[j][2] = g[e.R];
            table[j][3] = useAlpha ? trns->PaletteValues[j] : 255;
          }
        }
        // An index beyond the palette has no colour: the copy fails as a palette query would.
        const bool mayBeBad = plte->Count < (1 << d);
        return RowsFromTable(png, bitmap, d, table, mayBeBad ? bad : nullptr);
      }
      default:
        return false;
    }
  } catch (...) {
    // Damaged data: the copy failed, as the result says.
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
