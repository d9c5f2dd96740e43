#pragma once
// Bitmaps saved as uncompressed Windows bitmap files, whole (WriteBmpToStream, WriteBmpToFile) or row
// by row as a producer delivers them (TBitmapSaveHelper), and the byte run-length coding of TIFF strips
// (EncodeTiffRLE). Everything runs on the caller's thread; stream write errors raise the stream's own
// exceptions.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"
#include "imaging/qxBitmap.h"

namespace orv {

// Writes the 54-byte headers and the rows, bottom row first, each padded with zeros to a multiple of 4
// bytes; pixels go out exactly as the bitmap stores them (a PF_RGB565 bitmap is written with
// compression 0 like a 16-bit 5-5-5 one). False, with nothing written, for a nil bitmap or stream, a
// format that is not 16, 24, 32 or 64 bits a pixel, an empty bitmap, or a file that would not fit the
// 32-bit size fields.
bool WriteBmpToStream(TBitmap* bitmap, TStream* stream);
// WriteBmpToStream into a new or emptied file; false when the file cannot be created.
bool WriteBmpToFile(TBitmap* bitmap, const std::u16string& fileName);

// Write Count pixels from element Start of a row. With Pad, the 1-, 2- and 3-byte forms follow the
// bytes with zeros up to a multiple of 4 (32- and 64-bit rows are always aligned). A range beyond the
// row is reported and nothing is written.
void WritePixels8(std::span<const uint8_t> pixels, int32_t start, int32_t count, TStream* stream, bool pad);
void WritePixels16(std::span<const uint16_t> pixels, int32_t start, int32_t count, TStream* stream, bool pad);
void WritePixels24(std::span<const TFColor> pixels, int32_t start, int32_t count, TStream* stream, bool pad);
void WritePixels32(std::span<const TFColorA> pixels, int32_t start, int32_t count, TStream* stream, bool pad);
void WritePixels64(std::span<const TFColor16> pixels, int32_t start, int32_t count, TStream* stream,
                   bool pad);

// Writes a BMP row by row: Open writes the headers, each Write call one row in file order (bottom row
// first for a positive height), Close checks that every row came. Calls out of order are reported as
// assertions and change nothing. The stream stays the caller's.
class TBitmapSaveHelper : public TRefObject {
 public:
  // A non-positive width, a height of 0 or a bit count outside 1..64 are reported and open nothing.
  void Open(TStream* stream, TSize size, int32_t bitCount, bool writeFileHeader);
  // The first min(width, RowSize / element size) elements as 4, 3 or 2 little-endian bytes; the rest
  // of the row keeps what the row buffer held.
  void WriteFColorsA(std::span<const TFColorA> colors);
  void WriteFColors(std::span<const TFColor> colors);
  void WriteWords(std::span<const uint16_t> words);
  // min(width, RowSize) bytes straight from the array (fewer when the array is shorter), the rest of
  // the row from the row buffer.
  void WriteBytes(std::span<const uint8_t> bytes);
  // Gives the stream back; reported when not exactly |height| rows were written.
  void Close();

  TStream* Stream = nullptr;
  TSize Size{0, 0};
  int32_t RowSize = 0;
  int32_t RowsWritten = 0;
  TBytes RowBuffer;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;

 private:
  bool CanWriteRow();
  template <class T>
  void WriteElements(std::span<const T> items, int32_t elementSize);
};

// Byte run-length coding of TIFF strips: a code C of 0..127 is followed by C + 1 literal bytes, a code
// of 128..255 by one byte repeated C - 125 times. Encodes Count bytes of Src from Start (clipped to
// Src) into Dst from DstPos, growing Dst when it is too short; the number of bytes put into Dst.
int32_t EncodeTiffRLE(std::span<const uint8_t> src, int32_t start, int32_t count, TBytes& dst,
                      int32_t dstPos);

}  // namespace orv
