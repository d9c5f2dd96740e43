/*
 * Stands in for a handful of GDI calls with plain memory, so that bitmaps, palettes and device
 * contexts are ordinary reference-counted objects. CreateDIBSection allocates the pixel bytes and,
 * for 8, 24 and 32 bits, lays a view over them; the view owns no pixels, its rows point into the
 * bitmap's Bits. A device context only remembers what SelectObject put into it, and BitBlt and
 * GetDIBits copy from view to view. The view must therefore go before the bytes do, and a bitmap
 * without one takes no part in copying.
 */
#include "imaging/SysPngTypes.h"

#include <cstring>
#include <limits>

#include "imaging/PixelBudget.h"

namespace orv {

namespace {

// Depths of 1, 2 and 4 bits have no byte-addressable format here, so their sections get bytes but
// no view.
TPixelFormat* SectionFormat(int32_t bitCount) {
  switch (bitCount) {
    case 8:
      return PF_ALPHA8;
    case 24:
      return PF_BGR8;
    case 32:
      return PF_BGRA8;
    default:
      return nullptr;
  }
}

// Rows of a bottom-up block: view row y is block row Height - 1 - y.
TScanLines BottomUp(uint8_t* bits, int32_t height, int64_t stride) {
  TScanLines rows(static_cast<size_t>(height));
  // With height 3 and stride 16 the rows start at offsets 32, 16 and 0, which is why callers pass
  // the view a negative stride.
  for (int32_t y = 0; y < height; ++y) rows[size_t(y)] = bits + int64_t(height - 1 - y) * stride;
  return rows;
}

}  // namespace

void HBITMAP::Dispose() {
  // The view goes first because its row pointers lead into Bits.
  View = nullptr;
  Bits = {};
  TRefObject::Dispose();
}

// Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, rounded up to 128,
// giving 16 bytes. The 64-bit product keeps wide rows from overflowing.
int64_t DIBSectionStride(int32_t bitCount, int32_t width) {
  return ((int64_t(bitCount) * width + 31) & ~int64_t(31)) / 8;
}

TRef<HDC> CreateCompatibleDC(HDC*) {
  return New<HDC>();
}

void DeleteDC(TRef<HDC> dc) {
  if (!dc) return;
  dc->Bitmap = nullptr;
  dc->Palette = nullptr;
}

TRefObject* SelectObject(HDC* dc, TRefObject* obj) {
  if (!dc) return nullptr;
  if (auto* bmp = dynamic_cast<HBITMAP*>(obj)) return std::exchange(dc->Bitmap, bmp);
  if (auto* pal = dynamic_cast<HPALETTE*>(obj)) return std::exchange(dc->Palette, pal);
  return nullptr;
}

// Frees only a bitmap's pixels; the object and its Info live on for other holders, and the address
// CreateDIBSection handed out becomes invalid.
void DeleteObject(TRef<TRefObject> obj) {
  if (auto* bmp = dynamic_cast<HBITMAP*>(obj.Get())) {
    bmp->View = nullptr;
    bmp->Bits = {};
  }
}

TRef<HBITMAP> CreateDIBSection(HDC* dc, const TMaxBitmapInfo& info, uint32_t usage, uint8_t*& bits, void*,
                               uint32_t) {
  ORV_ASSERT(usage == 0, "");
  TRef<HBITMAP> bmp = New<HBITMAP>();
  bmp->Info.Header = info.Header;
  bmp->Info.Color0 = info.Colors[0];
  const int32_t bitCount = info.Header.Bpp;
  const int32_t w = info.Header.Width;
  const int32_t h = info.Header.Height < 0 ? 0 : info.Header.Height;
  bits = nullptr;
  const bool known =
      bitCount == 1 || bitCount == 2 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32;
  ORV_ASSERT(known, "");
  if (!WithinPixelBudget(w, h)) {
    ORV_ASSERT_FAIL("");
  } else {
    const int64_t stride = DIBSectionStride(bitCount, w);
    bmp->Bits.assign(size_t(stride * h), 0);
    // The caller's pointer and the view share these bytes, so pixels written through one show in
    // the other; Bits must not be resized while either is in use.
    bits = bmp->Bits.data();
    if (TPixelFormat* format = known ? SectionFormat(bitCount) : nullptr)
      bmp->View = New<TSysBitmap>(TSize{w, h}, format, BottomUp(bits, h, stride), int32_t(-stride));
  }
  SelectObject(dc, bmp.Get());
  return bmp;
}

// Here startScan counts from the view's first row, and the rows land bottom-up in bits. The result
// is numScans even when nothing was copied.
int32_t GetDIBits(HDC*, HBITMAP* bitmap, int32_t startScan, int32_t numScans, uint8_t* bits,
                  const TMaxBitmapInfo& info, uint32_t) {
  TPixelFormat* format = SectionFormat(info.Header.Bpp);
  if (!format) {
    ORV_ASSERT_FAIL("");
    format = PF_BGRA8;
  }
  if (!bitmap || !bitmap->View || !bits || numScans < 1) return numScans;
  const int32_t w = info.Header.Width;
  const int64_t stride = DIBSectionStride(format->BitsPerPixel, w);
  TRef<TSysBitmap> wrapper =
      New<TSysBitmap>(TSize{w, numScans}, format, BottomUp(bits, numScans, stride), int32_t(-stride));
  wrapper->AssignPixels(TRect{0, 0, w, numScans}, bitmap->View.Get(), TPoint{0, startScan}, 0);
  return numScans;
}

// Writes width, height and depth at offsets 0, 4 and 8; the buffer needs 10 bytes whatever size
// says.
int32_t GetObjectA(TRefObject* obj, int32_t size, uint8_t* buffer) {
  auto* bmp = dynamic_cast<HBITMAP*>(obj);
  if (!bmp) return 0;
  ORV_ASSERT(size >= 10, "");
  if (!buffer) return 0;
  std::memcpy(buffer, &bmp->Info.Header.Width, 4);
  std::memcpy(buffer + 4, &bmp->Info.Header.Height, 4);
  std::memcpy(buffer + 8, &bmp->Info.Header.Bpp, 2);
  return 10;
}

bool BitBlt(HDC* destDC, int32_t x, int32_t y, int32_t width, int32_t height, HDC* srcDC, int32_t srcX,
            int32_t srcY, uint32_t) {
  if (destDC && srcDC && destDC->Bitmap && srcDC->Bitmap && destDC->Bitmap->View && srcDC->Bitmap->View)
    destDC->Bitmap->View->AssignPixels(TRect{x, y, x + width, y + height}, srcDC->Bitmap->View.Get(),
                                       TPoint{srcX, srcY}, 0);
  return true;
}

TRef<HPALETTE> CreatePalette(const TLogPalette& logPalette) {
  TRef<HPALETTE> pal = New<HPALETTE>();
  pal->LogPalette.palVersion = logPalette.palVersion;
  pal->LogPalette.palNumEntries = logPalette.palNumEntries;
  // The smaller of the declared and the actual count wins, so 256 declared with 16 present gives
  // 16.
  const size_t n = std::min<size_t>(logPalette.palNumEntries, logPalette.palPalEntry.size());
  pal->LogPalette.palPalEntry.assign(logPalette.palPalEntry.begin(),
                                     logPalette.palPalEntry.begin() + long(n));
  pal->LogPalette.palNumEntries = uint16_t(n);
  return pal;
}

int32_t GetNearestPaletteIndex(HPALETTE* palette, uint32_t color) {
  if (!palette) return -1;
  int32_t best = -1;
  int64_t bestDist = std::numeric_limits<int64_t>::max();
  const auto& entries = palette->LogPalette.palPalEntry;
  for (size_t i = 0; i < entries.size(); ++i) {
    const int64_t d = Sqr(entries[i].peRed - GetRValue(color)) + Sqr(entries[i].peGreen - GetGValue(color)) +
                      Sqr(entries[i].peBlue - GetBValue(color));
    // Strictly less keeps the lowest index on a tie; an empty palette leaves -1.
    if (d < bestDist) {
      bestDist = d;
      best = int32_t(i);
    }
  }
  return best;
}

uint8_t GetRValue(uint32_t color) {
  return uint8_t(color);
}

uint8_t GetGValue(uint32_t color) {
  return uint8_t(color >> 8);
}

uint8_t GetBValue(uint32_t color) {
  return uint8_t(color >> 16);
}

// Red sits in the low byte: 1, 2, 3 gives 0x030201.
uint32_t ColorRGB(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

int32_t Sqr(int32_t value) {
  return value * value;
}

}  // namespace orv
