/*
 * Writes bitmaps as uncompressed BMP data and, separately, packs bytes with a run-length code.
 * WriteBmpToStream saves a whole bitmap: it checks format and size, writes both headers, then
 * sends the rows bottom first through the WritePixels functions, which share one range check and
 * padding step. TBitmapSaveHelper serves callers that produce rows themselves: Open writes the
 * headers, each write call adds one complete row, and Close ends the picture once the announced
 * number of rows is out. EncodeTiffRLE uses none of this and works only on byte arrays.
 */
#include "imaging/qxBitmapSaver.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/qxFileReplace.h"
#include "foundation/roDeroVidod.h"
#include "foundation/veVuvaZedada.h"
#include "imaging/SysBitmap.h"

namespace orv {

namespace {

constexpr int32_t kFileHeaderSize = 14;
constexpr int32_t kInfoHeaderSize = 40;
// Pixels start at byte 54, directly after the two headers, with no colour table or masks between
// them.
constexpr int32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize;

// Stores the low byte first by shifting, so the header fields do not depend on the byte order of
// the host.
void PutWord(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void PutDWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The four reserved bytes at offset 6 keep the zeros of the initializer.
void WriteFileHeader(TStream* stream, uint32_t fileSize) {
  uint8_t h[kFileHeaderSize] = {};
  PutWord(h, 0x4D42);
  PutDWord(h + 2, fileSize);
  PutDWord(h + 10, kPixelOffset);
  stream->WriteBuffer(h);
}

// The sign of the height survives the cast: positive means the bottom row comes first, negative
// the top row. Fields not set here stay 0, among them the compression (BI_RGB) and the number of
// colours used.
void WriteInfoHeader(TStream* stream, int32_t width, int32_t height, int32_t bitCount, uint32_t imageSize,
                     int32_t xPels, int32_t yPels) {
  uint8_t h[kInfoHeaderSize] = {};
  PutDWord(h, kInfoHeaderSize);
  PutDWord(h + 4, uint32_t(width));
  PutDWord(h + 8, uint32_t(height));
  PutWord(h + 12, 1);
  PutWord(h + 14, uint16_t(bitCount));
  PutDWord(h + 20, imageSize);
  PutDWord(h + 24, uint32_t(xPels));
  PutDWord(h + 28, uint32_t(yPels));
  stream->WriteBuffer(h);
}

// The bytes of Count elements of Size bytes from element Start, plus the zero padding when asked.
void WriteRowBytes(std::span<const uint8_t> bytes, int32_t elementSize, int32_t start, int32_t count,
                   TStream* stream, bool pad) {
  const size_t elements = bytes.size() / size_t(elementSize);
  // Negative values must be ruled out before the casts, which would turn them into huge counts.
  // The sum is made in size_t because two large int32_t values could overflow.
  if (start < 0 || count < 0 || size_t(start) + size_t(count) > elements) {
    ORV_ASSERT_FAIL("pixel range beyond the row");
    return;
  }
  const size_t n = size_t(count) * size_t(elementSize);
  if (n > 0) stream->WriteBuffer(bytes.subspan(size_t(start) * size_t(elementSize), n));
  // Padding is worked out from the bytes of this call alone, so ask for it when the call writes a
  // whole row. Three 24-bit pixels are 9 bytes and get 3 zeros; elements of 4 or 8 bytes always
  // end on a 4-byte boundary.
  if (pad && elementSize < 4 && n % 4 != 0) {
    const uint8_t zeros[4] = {};
    stream->WriteBuffer(std::span<const uint8_t>(zeros, 4 - n % 4));
  }
}

}  // namespace

void WritePixels8(std::span<const uint8_t> pixels, int32_t start, int32_t count, TStream* stream, bool pad) {
  WriteRowBytes(pixels, 1, start, count, stream, pad);
}

void WritePixels16(std::span<const uint16_t> pixels, int32_t start, int32_t count, TStream* stream,
                   bool pad) {
  // Little-endian host: the words are in file order in memory.
  WriteRowBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 2),
                2, start, count, stream, pad);
}

void WritePixels24(std::span<const TFColor> pixels, int32_t start, int32_t count, TStream* stream, bool pad) {
  // The cast below views the pixels as plain bytes, which matches the file only if the type has no
  // padding.
  static_assert(sizeof(TFColor) == 3);
  WriteRowBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 3),
                3, start, count, stream, pad);
}

void WritePixels32(std::span<const TFColorA> pixels, int32_t start, int32_t count, TStream* stream,
                   bool pad) {
  static_assert(sizeof(TFColorA) == 4);
  WriteRowBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4),
                4, start, count, stream, pad);
}

void WritePixels64(std::span<const TFColor16> pixels, int32_t start, int32_t count, TStream* stream,
                   bool pad) {
  static_assert(sizeof(TFColor16) == 8);
  WriteRowBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 8),
                8, start, count, stream, pad);
}

// Every refusal happens before the first byte is written, so a false result leaves the stream
// untouched.
bool WriteBmpToStream(TBitmap* bitmap, TStream* stream) {
  if (bitmap == nullptr || stream == nullptr || bitmap->PixelFormat == nullptr) return false;
  const int32_t bits = bitmap->PixelFormat->BitsPerPixel;
  if (bits != 16 && bits != 24 && bits != 32 && bits != 64) return false;
  const int32_t width = bitmap->Width, height = bitmap->Height;
  if (width < 1 || height < 1) return false;
  const int32_t bpp = bits / 8;
  const uint64_t rowLength = (uint64_t(width) * uint64_t(bpp) + 3) / 4 * 4;
  const uint64_t imageSize = rowLength * uint64_t(height);
  // The file header holds the size in 32 bits, headers included.
  if (imageSize + kPixelOffset > std::numeric_limits<uint32_t>::max()) return false;

  WriteFileHeader(stream, uint32_t(imageSize + kPixelOffset));
  WriteInfoHeader(stream, width, height, bits, uint32_t(imageSize), 0, 0);

  // The rows as stored: straight from a direct bitmap's arrays or a system bitmap's row pointers, else
  // through the bitmap's own pixel copies into a scratch row.
  auto* direct = bitmap->ClassType() != nullptr && InheritsFrom(bitmap->ClassType(), ClassOf<TDirectBitmap>())
                     ? static_cast<TDirectBitmap*>(bitmap)
                     : nullptr;
  auto* sys = bitmap->ClassType() != nullptr && InheritsFrom(bitmap->ClassType(), ClassOf<TSysBitmap>())
                  ? static_cast<TSysBitmap*>(bitmap)
                  : nullptr;
  const size_t rowBytes = size_t(width) * size_t(bpp);
  // Made of 64-bit elements so that the buffer is aligned for the widest pixel type it is cast to;
  // the size is rounded up, 9 bytes taking two elements.
  std::vector<uint64_t> scratch((rowBytes + 7) / 8);
  // The header carries a positive height, so the last row has to go out first.
  for (int32_t y = height - 1; y >= 0; --y) {
    const uint8_t* row = nullptr;
    if (direct != nullptr) row = direct->RowAddress(y);
    if (sys != nullptr && size_t(y) < sys->ScanLines.size()) row = sys->ScanLines[size_t(y)];
    // Reached for other bitmap classes, and also for a system bitmap whose row pointer is absent
    // or null.
    if (row == nullptr) {
      auto* p = reinterpret_cast<uint8_t*>(scratch.data());
      switch (bpp) {
        case 2:
          bitmap->GetPixels16(std::span<uint16_t>(reinterpret_cast<uint16_t*>(p), size_t(width)), 0, 0, y,
                              width);
          break;
        case 3:
          bitmap->GetPixels24(std::span<TFColor>(reinterpret_cast<TFColor*>(p), size_t(width)), 0, 0, y,
                              width);
          break;
        case 4:
          bitmap->GetPixels32(std::span<TFColorA>(reinterpret_cast<TFColorA*>(p), size_t(width)), 0, 0, y,
                              width);
          break;
        default:
          bitmap->GetPixels64(std::span<TFColor16>(reinterpret_cast<TFColor16*>(p), size_t(width)), 0, 0, y,
                              width);
          break;
      }
      row = p;
    }
    switch (bpp) {
      case 2:
        WritePixels16(std::span<const uint16_t>(reinterpret_cast<const uint16_t*>(row), size_t(width)), 0,
                      width, stream, true);
        break;
      case 3:
        WritePixels24(std::span<const TFColor>(reinterpret_cast<const TFColor*>(row), size_t(width)), 0,
                      width, stream, true);
        break;
      case 4:
        WritePixels32(std::span<const TFColorA>(reinterpret_cast<const TFColorA*>(row), size_t(width)), 0,
                      width, stream, true);
        break;
      default:
        WritePixels64(std::span<const TFColor16>(reinterpret_cast<const TFColor16*>(row), size_t(width)), 0,
                      width, stream, true);
        break;
    }
  }
  return true;
}

bool WriteBmpToFile(TBitmap* bitmap, const std::u16string& fileName) {
  // The file there stays whole until the new one is complete: a refused bitmap or a failed write
  // leaves it as it was.
  TFileReplacement replacement;
  TFileStream* stream = replacement.Begin(fileName, am_Write);
  // The order matters: Commit is reached only after the whole bitmap has been written.
  return stream && WriteBmpToStream(bitmap, stream) && replacement.Commit();
}

// ---------------------------------------------------------------------------------------------

void TBitmapSaveHelper::Open(TStream* stream, TSize size, int32_t bitCount, bool writeFileHeader) {
  ORV_ASSERT(Stream == nullptr, "a stream is already open");
  ORV_ASSERT(stream != nullptr, "no stream given");
  // The conditions are tested again so that the call is refused even where an assertion lets
  // execution go on.
  if (Stream != nullptr || stream == nullptr) return;
  if (size.cx < 1 || size.cy == 0 || bitCount < 1 || bitCount > 64) {
    ORV_ASSERT_FAIL("bitmap size or bit count out of range");
    return;
  }
  const int64_t rowSize = (int64_t(size.cx) * bitCount + 31) / 32 * 4;
  const int64_t imageSize = rowSize * (size.cy < 0 ? -int64_t(size.cy) : int64_t(size.cy));
  if (imageSize + kPixelOffset > std::numeric_limits<uint32_t>::max()) {
    ORV_ASSERT_FAIL("bitmap too large for a BMP file");
    return;
  }
  Size = size;
  RowSize = int32_t(rowSize);
  // The zeros also serve as row padding: an 8-bit row 5 pixels wide has a RowSize of 8, leaving 3
  // bytes after the pixels.
  RowBuffer.assign(size_t(RowSize), 0);
  if (writeFileHeader) WriteFileHeader(stream, uint32_t(imageSize + kPixelOffset));
  // The image size may be 0 for uncompressed data. The resolution fields go out here, so they must
  // be set before Open.
  WriteInfoHeader(stream, size.cx, size.cy, bitCount, 0, XPelsPerMeter, YPelsPerMeter);
  RowsWritten = 0;
  // Set last: if writing a header raises an error, the helper still counts as closed and accepts
  // no rows.
  Stream = stream;
}

bool TBitmapSaveHelper::CanWriteRow() {
  const int64_t rows = Size.cy < 0 ? -int64_t(Size.cy) : int64_t(Size.cy);
  ORV_ASSERT(Stream != nullptr, "no stream open");
  ORV_ASSERT(RowsWritten < rows, "all rows are written");
  return Stream != nullptr && RowsWritten < rows;
}

// Copies the items to the front of RowBuffer and writes the whole buffer, so each call puts out
// exactly RowSize bytes, padding included.
template <class T>
void TBitmapSaveHelper::WriteElements(std::span<const T> items, int32_t elementSize) {
  if (!CanWriteRow()) return;
  // RowSize / elementSize keeps the copy inside the buffer when the elements are wider than the
  // bit count given to Open: a 16-bit row of 3 pixels has 8 bytes and takes only two 4-byte
  // elements.
  const size_t n = std::min({size_t(Size.cx), size_t(RowSize / elementSize), items.size()});
  for (size_t i = 0; i < n; ++i)
    std::memcpy(RowBuffer.data() + i * size_t(elementSize), &items[i], size_t(elementSize));
  Stream->WriteBuffer(RowBuffer);
  ++RowsWritten;
}

void TBitmapSaveHelper::WriteFColorsA(std::span<const TFColorA> colors) {
  WriteElements(colors, 4);
}

void TBitmapSaveHelper::WriteFColors(std::span<const TFColor> colors) {
  WriteElements(colors, 3);
}

void TBitmapSaveHelper::WriteWords(std::span<const uint16_t> words) {
  WriteElements(words, 2);
}

void TBitmapSaveHelper::WriteBytes(std::span<const uint8_t> bytes) {
  if (!CanWriteRow()) return;
  const size_t n = std::min({size_t(Size.cx), size_t(RowSize), bytes.size()});
  if (n > 0) Stream->WriteBuffer(bytes.first(n));
  // The bytes go out directly without passing through RowBuffer, which supplies only the rest of
  // the row. That rest is zero as long as no WriteElements call has filled the buffer since Open.
  if (n < size_t(RowSize)) Stream->WriteBuffer(std::span<const uint8_t>(RowBuffer).subspan(n));
  ++RowsWritten;
}

void TBitmapSaveHelper::Close() {
  const int64_t rows = Size.cy < 0 ? -int64_t(Size.cy) : int64_t(Size.cy);
  ORV_ASSERT(RowsWritten == rows, "not every row was written");
  // Clearing Stream lets the helper be opened again; Open resets the size, buffer and row count.
  Stream = nullptr;
}

// ---------------------------------------------------------------------------------------------

int32_t EncodeTiffRLE(std::span<const uint8_t> src, int32_t start, int32_t count, TBytes& dst,
                      int32_t dstPos) {
  // A negative start drops the elements before the array: start -2 with count 5 becomes start 0
  // with count 3.
  if (start < 0) {
    count += start;
    start = 0;
  }
  if (count <= 0 || size_t(start) >= src.size() || dstPos < 0) return 0;
  count = int32_t(std::min<size_t>(size_t(count), src.size() - size_t(start)));
  // No input byte ever takes more than two output bytes.
  const size_t need = size_t(dstPos) + 2 * size_t(count);
  // The array only grows and is not cut to the encoded length, so callers must rely on the
  // returned count.
  if (dst.size() < need) dst.resize(need);
  size_t out = size_t(dstPos);
  const int32_t e = start + count;
  int32_t a = start;
  // A control byte of 0 to 127 precedes that many plus one literal bytes; 128 to 255 means the
  // next byte repeats (control - 125) times, 3 to 130. For example 7 7 7 7 7 1 2 becomes 130 7,
  // then 1 1 2, and 5 is returned.
  while (a < e) {
    if (e - a >= 3 && src[a] == src[a + 1] && src[a] == src[a + 2]) {
      int32_t runEnd = a + 3;
      while (runEnd < e && src[runEnd] == src[a]) ++runEnd;
      int32_t len = runEnd - a;
      // A run of 132 gives one piece of 130 (control 255) and leaves two bytes, too few for
      // another run.
      while (len >= 3) {
        const int32_t piece = std::min(len, 130);
        dst[out++] = uint8_t(125 + piece);
        dst[out++] = src[a];
        a += piece;
        len -= piece;
      }
      // A tail of one or two equal bytes goes into the literal that follows.
      if (len == 0) continue;
    }
    // Steps past a leading pair. Otherwise the search below would stop at once on that pair, the
    // literal would be empty and the outer loop would never advance.
    int32_t end = a + 1 < e && src[a + 1] == src[a] ? a + 1 : a;
    // Fewer than three bytes from here cannot hold a run, so everything left joins this literal.
    if (e - end < 3) {
      end = e;
    } else {
      while (end + 1 < e && src[end] != src[end + 1]) ++end;
      // The search stops at the first byte of an equal pair, which the next pass examines as a
      // possible run; without a pair the literal takes the last byte too.
      if (end + 1 >= e) end = e;
    }
    while (a < end) {
      const int32_t piece = std::min(end - a, 128);
      dst[out++] = uint8_t(piece - 1);
      std::memcpy(dst.data() + out, src.data() + a, size_t(piece));
      out += size_t(piece);
      a += piece;
    }
  }
  // Counts only the bytes written from dstPos on, not the position reached.
  return int32_t(out - size_t(dstPos));
}

}  // namespace orv
