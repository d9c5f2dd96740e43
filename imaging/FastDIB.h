#pragma once
// A device-independent bitmap in one contiguous block: the pixel data of a BMP file with its
// information header, colour table and per-row pointers (TFastDIB), and TDibBitmap, the TSysBitmap
// view of such a block. Rows are BWidth bytes (padded to 4), memory row 0 first; the view shows the
// block bottom-up, memory row Height - 1 as its row 0, as BMP files store it. The unit joins the
// AllocBitmap chain so that requests for TDibBitmap, TSysBitmap or TBitmap get a TDibBitmap.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxStream.h"
#include "imaging/SysBitmap.h"

namespace orv {

#pragma pack(push, 1)
struct TBitmapFileHeader {
  uint16_t bfType;  // "BM" = 19778
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;
};

struct TBitmapCoreHeader {
  uint32_t bcSize;
  uint16_t bcWidth;
  uint16_t bcHeight;
  uint16_t bcPlanes;
  uint16_t bcBitCount;
};

struct TRGBTriple {
  uint8_t rgbtBlue;
  uint8_t rgbtGreen;
  uint8_t rgbtRed;
};

struct TRGBQuad {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};

struct TBitmapCoreInfo {
  TBitmapCoreHeader bmciHeader;
  TRGBTriple bmciColors[256];
};

struct TBMInfoHeader {
  uint32_t Size;
  int32_t Width;
  int32_t Height;
  uint16_t Planes;
  uint16_t Bpp;
  uint32_t Compression;
  uint32_t SizeImage;
  int32_t XPelsPerMeter;
  int32_t YPelsPerMeter;
  uint32_t ClrUsed;
  uint32_t ClrImportant;
};

using TFColorTable = std::array<TFColorA, 256>;

struct TBMInfo {
  TBMInfoHeader Header;
  TFColorTable Colors;
};
#pragma pack(pop)

static_assert(sizeof(TBitmapFileHeader) == 14 && sizeof(TBitmapCoreHeader) == 12 &&
              sizeof(TBMInfoHeader) == 40);
static_assert(sizeof(TBMInfo) == 40 + 1024);

using TLines = std::vector<uint8_t*>;

class TFastDIB;
using TDIBChangeEvent = std::function<void(TFastDIB* dib)>;

class TFastDIB : public TRefObject {
 public:
  TFastDIB();
  void Dispose() override;

  // Relayouts: new Bits (zero-filled) unless the size, bit count and channel sizes are unchanged.
  // A negative width, or a size above the pixel budget, raises EDIBSizeError before anything changes.
  void SetSize(int32_t width, int32_t height, int32_t bpp);
  void SetSizeEx(int32_t width, int32_t height, int32_t bpp, int32_t rBits, int32_t gBits, int32_t bBits);
  void SetSizeIndirect(const TBMInfo& info);
  // SetSize for a writer that fills every pixel of every row itself (a decoder): a new block is not
  // cleared first, only the padding at the end of each row is. The writer clears whatever it leaves
  // unwritten.
  void SetSizeForOverwrite(int32_t width, int32_t height, int32_t bpp);
  // Bits only forces a relayout; the DIB always allocates its own block.
  void SetInterface(const void* bits, int32_t width, int32_t height, int32_t bpp, int32_t rBits,
                    int32_t gBits, int32_t bBits);
  // Where a wrapper of Bits made by the platform would be remade; Linux has none.
  virtual void RecreateMacImage() {}

  // BMP files. LoadFromStream never raises.
  bool LoadFromStream(TStream* stream, bool correctAlpha);
  bool LoadFromFile(const std::u16string& fileName, bool correctAlpha);
  void SaveToStream(TStream* stream);
  void SaveToFile(const std::u16string& fileName);

  // Takes over Source's buffers and releases the caller's reference to it.
  void Assign(TRef<TFastDIB> source);
  void MakeCopy(TFastDIB* source, bool copyBits);
  TRef<TFastDIB> Duplicate();

  // Y is the memory row.
  TFColor GetPixel(int32_t y, int32_t x) const;
  void SetPixel(int32_t y, int32_t x, const TFColor& c);
  uint8_t GetPixelB(int32_t y, int32_t x) const;
  void SetPixelB(int32_t y, int32_t x, uint8_t c);
  // Y and SourceY count from the top of each image.
  void CopyRect(TFastDIB* source, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy);

  void FillColors(int32_t start, int32_t end, const std::vector<TFColor>& colors);
  void ShiftColors(int32_t start, int32_t end, int32_t amount);

  // Operations of the Windows original that have no meaning here.
  void LoadFromClipboard() {}
  void SaveToClipboard() {}
  void UpdateColors() {}
  void DrawRect() {}
  void Clear(const TFColor&) {}
  void SetSubset(int32_t x, int32_t y, int32_t w, int32_t h);

  TDIBChangeEvent OnChange;
  int32_t BWidth = 0;
  int32_t AbsHeight = 0;
  int32_t Gap = 0;
  uint8_t* Bits = nullptr;
  TFColorA* Colors = nullptr;
  TBMInfo Info{};
  uint8_t BSize = 0, GSize = 0, RSize = 0;
  uint8_t BShr = 0, GShr = 0, RShr = 0;
  uint8_t GShl = 0, RShl = 0;
  TLines Scanlines;
  PPixels8 Pixels8;
  PPixels16 Pixels16;
  PPixels24 Pixels24;
  PPixels32 Pixels32;
  std::string LastError;
  bool FreeBits = true;

 private:
  void ResetTo24();
  void DecodeRLE8(const std::vector<uint8_t>& data);
  void DecodeRLE4(const std::vector<uint8_t>& data);
  void SetTypedRows();
  void Relayout(int32_t width, int32_t height, int32_t bpp, int32_t rBits, int32_t gBits, int32_t bBits,
                bool forced, bool cleared);

  // The owned pixel block (Bits points into it when FreeBits is set).
  std::unique_ptr<uint8_t[]> FBlock;
};

ORV_DECLARE_EXCEPTION(EDIBSizeError, TCommonException);

// Creates the DIB when Dib is nil and lays it out unless width, height and bit count match.
void NeedDIB(TRef<TFastDIB>& dib, int32_t width, int32_t height, int32_t bpp);

class TDibBitmap : public TSysBitmap {
 public:
  static TBitmapClass StaticClass();
  TBitmapClass ClassType() const override { return StaticClass(); }

  // The view holds Dib (TRef::Hold): with OwnsDib it takes over the caller's reference, without it
  // adds one of its own; either way Dib lives as long as the view.
  TDibBitmap(TFastDIB* dib, bool ownsDib, TPixelFormat* format);
  void Dispose() override;
  void AssignPixels(const TRect& rect, TBitmap* source, const TPoint& pt, int32_t premultiply) override;

  TRef<TFastDIB> DIB;
};

// The view's format for a bit count: 8 PF_GRAY8, 15 PF_RGB555, 16 PF_RGB565, 24 PF_BGR8, 32 PF_BGRA8.
TPixelFormat* DIBPixelFormat(int32_t bpp);
// A view of Dib in the format of its bit count; OwnsDib as for the view's constructor.
TRef<TDibBitmap> GetDIBBitmap(TFastDIB* dib, bool ownsDib);
// A 16-bit DIB is laid out 5-6-5 so that it matches its PF_RGB565 view.
TRef<TDibBitmap> AllocDIBBitmap(int32_t width, int32_t height, int32_t bpp);
TRef<TDibBitmap> AllocDIBBitmap(int32_t width, int32_t height, TPixelFormat* format);
// Header, colour table or masks, then the pixels.
TBytes PackedDIB(TFastDIB* dib);

void Clear(TFastDIB* dib, const TFColor& c);
void ClearB(TFastDIB* dib, uint32_t value);
int32_t ClosestColor(const TFColorA* table, int32_t lastIndex, const TFColor& c);
int32_t CountColors(TFastDIB* dib);
void SetAlphaChannel(TFastDIB* dest, TFastDIB* source);
void MultiplyAlpha(TFastDIB* dib);
void SwapChannels(TFastDIB* dib);
void CorrectDIB32Alpha(TFastDIB* dib);
void FillMem(void* address, int32_t count, uint8_t value);

TFColor FRGB(uint8_t r, uint8_t g, uint8_t b);
TFColorA FRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
uint32_t ColorToInt(const TFColor& c);
TFColor IntToColor(uint32_t value);
uint32_t ColorToIntA(const TFColorA& c);
TFColorA IntToColorA(uint32_t value);
void IntToMask(int32_t rBits, int32_t gBits, int32_t bBits, uint32_t& rMask, uint32_t& gMask,
               uint32_t& bMask);
void MaskToInt(uint32_t rMask, uint32_t gMask, uint32_t bMask, int32_t& rBits, int32_t& gBits,
               int32_t& bBits);
uint8_t Scale8(uint32_t value, int32_t bits);
int32_t Get16Bpg();

// The hook this unit installs.
TRef<TBitmap> AllocDIBBitmapHook(int32_t w, int32_t h, TPixelFormat* format, TBitmapClass cls, TBitmap* src,
                                 const TOnBitmapProgress& onProgress);

}  // namespace orv
