#pragma once
// Windows bitmap data into direct bitmaps: whole BMP files (the BMP image loader and the pixel data
// of container images) and single icon images (icon groups of resource containers position the
// stream on the entry). Everything reads the stream from its current position on the caller's thread.
//
// Sizes from headers are multiplied in 64 bits and checked against the pixel budget before anything
// is allocated: a file asking for more is refused like any other unsupported file.

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/qxColorTypes.h"
#include "foundation/qxStream.h"
#include "imaging/qxBitmap.h"

namespace orv {

// The 40-byte info header of BMP files and icon images, little-endian, in file order.
struct TBitmapInfoHeader {
  uint32_t Size = 0;
  int32_t Width = 0;
  // Negative: rows stored top-down.
  int32_t Height = 0;
  uint16_t Planes = 0;
  uint16_t BitCount = 0;
  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 4 and 5 embedded JPEG or PNG.
  uint32_t Compression = 0;
  uint32_t SizeImage = 0;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;
  uint32_t ClrUsed = 0;
  uint32_t ClrImportant = 0;
};

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

// Reads the 40 header bytes and checks them. False, with nothing read, when fewer than 40 bytes
// remain; false after reading when the bit count is 0 (unless the compression is 4 or 5), the width
// is not positive, the height is 0, planes is not 1 or the compression is 6 or more.
bool LoadBitmapInfoHeader(TStream* stream, TBitmapInfoHeader& header);

// A complete BMP file as PF_BGR8 (palette and 24-bit images), PF_RGB555/PF_RGB565 (16-bit), PF_BGRA8
// (32-bit) or PF_BGRA16 (64-bit). FixAlpha makes a 32-bit image whose alpha bytes are all 0 opaque.
// Nil, with the position restored, for anything refused or damaged; a stream error while reading
// (a colour table cut short) restores the position and is raised to the caller.
TRef<TDirectBitmap> LoadBitmap(TStream* stream, bool fixAlpha);

// One icon image (info header, colour table or masks, colour rows, AND mask) as PF_BGRA8; failures
// as for LoadBitmap.
TRef<TDirectBitmap> LoadIcoBitmap(TStream* stream);

// Row unpackers: read the packed bytes of one row of Width pixels and spread them to one index byte
// a pixel, most significant bits first. False when fewer bytes than needed could be read. Buffer
// holds exactly Width indices afterwards.
bool UnpackRow1(TStream* stream, std::vector<uint8_t>& buffer, int32_t width);
bool UnpackRow4(TStream* stream, std::vector<uint8_t>& buffer, int32_t width);
bool UnpackRow8(TStream* stream, std::vector<uint8_t>& buffer, int32_t width);

// Palette lookups: the colour of each index (the table's blue, green and red), or its whole entry.
void LookupPalette(std::span<const uint8_t> indices, std::span<const TFColorA> palette, TFColor* dst);
void LookupPalette(std::span<const uint8_t> indices, std::span<const TFColorA> palette, TFColorA* dst);

}  // namespace orv
