#pragma once
// The device objects through which the PNG codec keeps and exchanges its device-independent
// bitmaps, modelled on the device-context, bitmap and palette handles of the Windows graphics
// interface: a bitmap section is a zero-filled bottom-up block of rows with a TSysBitmap view for
// the bit counts that have a pixel format. Nothing outside the PNG codec uses them.

#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"
#include "imaging/FastDIB.h"
#include "imaging/SysBitmap.h"

namespace orv {

class HBITMAP;
class HPALETTE;

// What is selected into a device context; not owned.
class HDC : public TRefObject {
 public:
  HBITMAP* Bitmap = nullptr;
  HPALETTE* Palette = nullptr;
};

// The information header and the first colour entry of a bitmap section.
struct TBitmapSectionInfo {
  TBMInfoHeader Header;
  TFColorA Color0;
};

class HBITMAP : public TRefObject {
 public:
  void Dispose() override;

  TBitmapSectionInfo Info{};
  TRef<TSysBitmap> View;
  TBytes Bits;
};

struct TPaletteEntry {
  uint8_t peRed;
  uint8_t peGreen;
  uint8_t peBlue;
  uint8_t peFlags;
};

struct TLogPalette {
  uint16_t palVersion = 0;
  uint16_t palNumEntries = 0;
  std::vector<TPaletteEntry> palPalEntry;
};

class HPALETTE : public TRefObject {
 public:
  TLogPalette LogPalette;
};

// A header followed by a full colour table, the form every section is described by.
using TMaxBitmapInfo = TBMInfo;

// Row stride of a section: rows padded to 4 bytes.
int64_t DIBSectionStride(int32_t bitCount, int32_t width);

TRef<HDC> CreateCompatibleDC(HDC* dc);
// Clears both selections and releases the context (not what was selected).
void DeleteDC(TRef<HDC> dc);
// The previously selected object of the same kind; any other object, or a nil context, gives nil
// and changes nothing.
TRefObject* SelectObject(HDC* dc, TRefObject* obj);
// Releases a section's view and pixels first, then the caller's reference.
void DeleteObject(TRef<TRefObject> obj);
// A zero-filled bottom-up section of Info's size and bit count, selected into DC; Bits gets the
// address of its pixels. A size above the pixel budget is reported and gets no pixels.
TRef<HBITMAP> CreateDIBSection(HDC* dc, const TMaxBitmapInfo& info, uint32_t usage, uint8_t*& bits,
                               void* section, uint32_t offset);
// Copies NumScans rows of Bitmap's view from StartScan into the caller's bottom-up buffer Bits,
// laid out as Info says.
int32_t GetDIBits(HDC* dc, HBITMAP* bitmap, int32_t startScan, int32_t numScans, uint8_t* bits,
                  const TMaxBitmapInfo& info, uint32_t usage);
// 10 after writing width, height and bit count of a section into Buffer; 0 for other objects.
int32_t GetObjectA(TRefObject* obj, int32_t size, uint8_t* buffer);
bool BitBlt(HDC* destDC, int32_t x, int32_t y, int32_t width, int32_t height, HDC* srcDC, int32_t srcX,
            int32_t srcY, uint32_t rop);
TRef<HPALETTE> CreatePalette(const TLogPalette& logPalette);
// The nearest entry by the sum of squared differences; the first wins ties; -1 for an empty palette.
int32_t GetNearestPaletteIndex(HPALETTE* palette, uint32_t color);

// Colours as 32-bit values with red in the low byte, then green, then blue.
uint8_t GetRValue(uint32_t color);
uint8_t GetGValue(uint32_t color);
uint8_t GetBValue(uint32_t color);
uint32_t ColorRGB(uint8_t r, uint8_t g, uint8_t b);
int32_t Sqr(int32_t value);

}  // namespace orv
