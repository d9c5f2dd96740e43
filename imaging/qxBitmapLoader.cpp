#include "imaging/qxBitmapLoader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/qxGuards.h"
#include "imaging/PixelBudget.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

namespace {

constexpr int32_t FileHeaderSize = 14;
constexpr int32_t InfoHeaderSize = 40;
constexpr uint16_t BmpSignature = 0x4D42;  // "BM"
// Headers of this size and more (the V2 to V5 kinds) hold the red, green and blue masks themselves,
// right after the first 40 bytes; only 40-byte headers are followed by them.
constexpr uint32_t MasksInHeaderSize = 52;

using TPalette = std::array<TFColorA, 256>;

uint16_t Le16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Bytes left from the current position; -1 when the stream cannot tell its size.
int64_t Remaining(TStream* stream) {
  const int64_t size = stream->GetSize();
  if (size < 0) return -1;
  return std::max<int64_t>(0, size - stream->GetPosition());
}

// Reads up to Count bytes into Dst in pieces a 32-bit read count can hold; returns the bytes read.
int64_t ReadUpTo(TStream* stream, uint8_t* dst, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const int32_t piece = int32_t(std::min<int64_t>(count - done, 1 << 30));
    const int32_t got = stream->ReadFully(std::span<uint8_t>(dst + done, size_t(piece)), 0, piece);
    done += got;
    if (got < piece) break;
  }
  return done;
}

// Row length in the file: rows are padded to 4 bytes. 64 bits, so no width overflows it.
int64_t FileRowLength(int32_t bitCount, int32_t width) {
  return ((int64_t(bitCount) * width + 31) / 8) & ~int64_t(3);
}

// The format a BMP file of this header gives, or nil when the depth and compression are not read.
// Masks is set only for 16-bit bit fields, whose masks must then be read.
TPixelFormat* BmpFormat(const TBitmapInfoHeader& h, bool& masks) {
  masks = false;
  const uint32_t c = h.Compression;
  switch (h.BitCount) {
    case 1:
      return (c == BI_RGB || c == BI_BITFIELDS || c == 4 || c == 5) ? PF_BGR8 : nullptr;
    case 4:
    case 8:
      if (c == BI_RLE8) return h.BitCount == 8 ? PF_BGR8 : nullptr;
      if (c == BI_RLE4) return h.BitCount == 4 ? PF_BGR8 : nullptr;
      return PF_BGR8;
    case 16:
      if (c == BI_RGB) return PF_RGB555;
      if (c == BI_BITFIELDS) {
        masks = true;
        return PF_RGB555;  // decided by the green mask once it is read
      }
      return nullptr;
    case 24:
      return (c == BI_RGB || c == BI_BITFIELDS) ? PF_BGR8 : nullptr;
    case 32:
      return (c == BI_RGB || c == BI_BITFIELDS) ? PF_BGRA8 : nullptr;
    case 64:
      return (c == BI_RGB || c == BI_BITFIELDS) ? PF_BGRA16 : nullptr;
    default:
      return nullptr;
  }
}

// The icon column: palette images ignore the compression, 24-bit ones too, 64-bit ones are refused.
TPixelFormat* IcoFormat(const TBitmapInfoHeader& h, bool& masks) {
  masks = false;
  switch (h.BitCount) {
    case 1:
    case 4:
    case 8:
      return PF_BGRA8;
    case 24:
      return PF_BGR8;
    case 16:
    case 32:
      return BmpFormat(h, masks);
    default:
      return nullptr;
  }
}

// Reads the colour table (2^bit count entries, or the colours-used count when that is smaller and
// above 0) into Palette, the rest transparent. A short table raises the stream's read error.
void ReadPalette(TStream* stream, const TBitmapInfoHeader& h, TPalette& palette) {
  palette.fill(CLA_TRANSPARENT);
  const uint32_t tableSize = 1u << h.BitCount;
  const uint32_t count = (h.ClrUsed > 0 && h.ClrUsed <= tableSize) ? h.ClrUsed : tableSize;
  std::array<uint8_t, 256 * 4> raw;
  stream->ReadBuffer(std::span<uint8_t>(raw.data(), size_t(count) * 4));
  for (uint32_t i = 0; i < count; ++i)
    palette[i] = TFColorA{raw[i * 4], raw[i * 4 + 1], raw[i * 4 + 2], raw[i * 4 + 3]};
}

// Reads the three masks of a 16-bit bit-field image; only the green one decides. Nil for a green
// mask that is neither 5 nor 6 bits at its place.
TPixelFormat* ReadMasks16(TStream* stream) {
  stream->ReadDWord();  // red
  const uint32_t green = stream->ReadDWord();
  stream->ReadDWord();  // blue
  if (green == 0x03E0) return PF_RGB555;
  if (green == 0x07E0) return PF_RGB565;
  return nullptr;
}

bool UnpackRow(TStream* stream, std::vector<uint8_t>& buffer, int32_t width, int32_t bits) {
  if (width < 0) return false;
  const int64_t packed = (int64_t(width) * bits + 7) / 8;
  buffer.resize(size_t(packed));
  if (ReadUpTo(stream, buffer.data(), packed) < packed) {
    buffer.resize(size_t(width));
    return false;
  }
  if (bits == 8) return true;
  buffer.resize(size_t(std::max<int64_t>(packed, width)));
  // Spread from the end backwards so that every packed byte is read before it is overwritten.
  const int32_t perByte = 8 / bits;
  const uint8_t mask = uint8_t((1 << bits) - 1);
  for (int64_t x = int64_t(width) - 1; x >= 0; --x) {
    const uint8_t b = buffer[size_t(x / perByte)];
    const int32_t shift = 8 - bits * int32_t(x % perByte + 1);
    buffer[size_t(x)] = uint8_t((b >> shift) & mask);
  }
  buffer.resize(size_t(width));
  return true;
}

bool UnpackRowBits(TStream* stream, std::vector<uint8_t>& buffer, int32_t width, int32_t bits) {
  switch (bits) {
    case 1:
      return UnpackRow1(stream, buffer, width);
    case 4:
      return UnpackRow4(stream, buffer, width);
    default:
      return UnpackRow8(stream, buffer, width);
  }
}

// The bitmap row that file row R of an image of Rows rows becomes.
int32_t TargetRow(int32_t r, int32_t rows, bool bottomUp) {
  return bottomUp ? rows - 1 - r : r;
}

// Reads the uncompressed rows starting at Start. Palette images unpack and look up each row (false
// when a row cannot be unpacked); other depths copy the row's bytes, a short read leaving the rest.
bool ReadRows(TStream* stream, TDirectBitmap* bmp, const TBitmapInfoHeader& h, int64_t start,
              const TPalette& palette) {
  const int32_t rows = bmp->Height;
  const bool bottomUp = h.Height > 0;
  const int64_t rowLength = FileRowLength(h.BitCount, h.Width);
  const bool indexed = h.BitCount <= 8;
  const int64_t rowBytes = int64_t(bmp->Width) * bmp->PixelFormat->BytesPerPixel;
  std::vector<uint8_t> indices;
  for (int32_t r = 0; r < rows; ++r) {
    stream->SetPosition(start + int64_t(r) * rowLength);
    const int32_t y = TargetRow(r, rows, bottomUp);
    if (indexed) {
      if (!UnpackRowBits(stream, indices, h.Width, h.BitCount)) return false;
      if (bmp->PixelFormat == PF_BGRA8)
        LookupPalette(indices, palette, bmp->Rows32[size_t(y)].data());
      else
        LookupPalette(indices, palette, bmp->Rows24[size_t(y)].data());
    } else if (ReadUpTo(stream, bmp->RowAddress(y), rowBytes) < rowBytes) {
      // The data ended: every later row lies further on, so the rest stay as they were made, zero.
      break;
    }
  }
  return true;
}

// Reads the compressed data byte by byte through a buffer: the codes are a byte or two each.
class TByteReader {
 public:
  explicit TByteReader(TStream* stream) : FStream(stream) {}
  bool Next(uint8_t& b) {
    if (FPos == FLen) {
      FLen = FStream->Read(std::span<uint8_t>(FBuf), 0, int32_t(FBuf.size()));
      FPos = 0;
      if (FLen <= 0) {
        FLen = 0;
        return false;
      }
    }
    b = FBuf[size_t(FPos++)];
    return true;
  }

 private:
  TStream* FStream;
  std::array<uint8_t, 4096> FBuf{};
  int32_t FPos = 0;
  int32_t FLen = 0;
};

// Where run-length codes stopped: Reached is the first pixel (in file order) that no code reached,
// every pixel from it on keeps index 0; Cut tells data that ran out between two codes before the end
// code or the last row, so that the pixels from Reached on never arrived.
struct TRleEnd {
  int64_t Reached = 0;
  bool Cut = false;
};

// Decodes RLE8 (Bits 8) or RLE4 (Bits 4) data into Buffer, the first rows of a picture of Rows rows
// of Width index bytes in file order; an empty Buffer only walks the codes. False for a run or
// literal that would end past the picture (or past a Buffer given), or data ending inside one.
bool DecodeRle(TStream* stream, std::span<uint8_t> buffer, int32_t width, int32_t rows, int32_t bits,
               TRleEnd& end) {
  TByteReader in(stream);
  const int64_t total = int64_t(width) * rows;
  const int64_t room = buffer.empty() ? total : int64_t(buffer.size());
  int64_t x = 0;
  int64_t y = 0;
  uint8_t n = 0;
  end = TRleEnd{total, false};
  while (y < rows) {
    const int64_t pos = y * width + x;
    // The data may end between two codes: the pixels not reached keep index 0.
    if (!in.Next(n)) {
      end = TRleEnd{std::min(pos, total), true};
      return true;
    }
    if (n > 0) {
      uint8_t value = 0;
      if (!in.Next(value)) return false;
      if (pos + n > total || pos + n > room) return false;
      if (!buffer.empty())
        for (int32_t i = 0; i < n; ++i)
          buffer[size_t(pos + i)] = bits == 8 ? value : uint8_t((i & 1) ? value & 0x0F : value >> 4);
      x += n;
      continue;
    }
    uint8_t e = 0;
    if (!in.Next(e)) return false;
    if (e == 0) {
      ++y;
      x = 0;
    } else if (e == 1) {
      end.Reached = std::min(pos, total);
      return true;
    } else if (e == 2) {
      uint8_t dx = 0;
      uint8_t dy = 0;
      if (!in.Next(dx) || !in.Next(dy)) return false;
      x += dx;
      y += dy;
    } else {
      if (pos + e > total || pos + e > room) return false;
      const int32_t bytes = bits == 8 ? (e + 1) / 2 * 2 : (e + 3) / 4 * 2;
      uint8_t b = 0;
      for (int32_t i = 0; i < bytes; ++i) {
        if (!in.Next(b)) return false;
        if (buffer.empty()) continue;
        if (bits == 8) {
          if (i < e) buffer[size_t(pos + i)] = b;
        } else {
          if (2 * i < e) buffer[size_t(pos + 2 * i)] = uint8_t(b >> 4);
          if (2 * i + 1 < e) buffer[size_t(pos + 2 * i + 1)] = uint8_t(b & 0x0F);
        }
      }
      x += e;
    }
  }
  return true;
}

bool AllAlphaZero(const TDirectBitmap* bmp) {
  for (const TFColorALine& row : bmp->Rows32)
    for (const TFColorA& c : row)
      if (c.A != 0) return false;
  return true;
}

void MakeOpaque(TDirectBitmap* bmp) {
  for (TFColorALine& row : bmp->Rows32)
    for (TFColorA& c : row) c.A = 255;
}

TRef<TDirectBitmap> LoadBitmapFrom(TStream* stream, bool fixAlpha, int64_t p) {
  if (Remaining(stream) >= 0 && Remaining(stream) < FileHeaderSize) return nullptr;
  uint8_t fh[FileHeaderSize];
  stream->ReadBuffer(fh);
  if (Le16(fh) != BmpSignature) return nullptr;
  const uint32_t fileSize = Le32(fh + 2);
  const uint32_t pixelOffset = Le32(fh + 10);
  const int64_t size = stream->GetSize();
  if (size >= 0 && size - p < int64_t(fileSize)) return nullptr;
  TBitmapInfoHeader h;
  if (!LoadBitmapInfoHeader(stream, h) || h.Size < uint32_t(InfoHeaderSize)) return nullptr;
  bool masks = false;
  TPixelFormat* format = BmpFormat(h, masks);
  if (!format) return nullptr;
  const int64_t rows = h.Height < 0 ? -int64_t(h.Height) : int64_t(h.Height);
  // The bitmap's pixels, and the index buffer of run-length data.
  const bool rle = h.Compression == BI_RLE8 || h.Compression == BI_RLE4;
  if (!WithinImageBudget(h.Width, rows, format->BytesPerPixel + (rle ? 1 : 0))) return nullptr;

  stream->SetPosition(p + FileHeaderSize + int64_t(h.Size));
  TPalette palette;
  if (h.BitCount <= 8) ReadPalette(stream, h, palette);
  if (masks) {
    if (h.Size >= MasksInHeaderSize) stream->SetPosition(p + FileHeaderSize + InfoHeaderSize);
    if (!(format = ReadMasks16(stream))) return nullptr;
  }

  const int64_t start = p + int64_t(pixelOffset);
  // A picture costs what its data holds: before the picture is made, the data is measured against
  // it. Data that ends early leaves the rest to the fill (zero, or colour 0 of run-length data)
  // while WithinDataBudget allows, and gives no picture beyond.
  const int64_t pixels = int64_t(h.Width) * rows;
  if (rle) {
    const int32_t bits = h.Compression == BI_RLE8 ? 8 : 4;
    TRleEnd end;
    stream->SetPosition(start);
    if (!DecodeRle(stream, {}, h.Width, int32_t(rows), bits, end)) return nullptr;
    if (end.Cut && !WithinDataBudget(pixels * format->BytesPerPixel, end.Reached * format->BytesPerPixel))
      return nullptr;
    // Only the rows the codes reached are decoded and looked up; every row after them is colour 0.
    const int32_t reachedRows = int32_t((end.Reached + h.Width - 1) / h.Width);
    std::vector<uint8_t> buffer(std::max<size_t>(size_t(h.Width) * size_t(reachedRows), 1), 0);
    stream->SetPosition(start);
    if (!DecodeRle(stream, buffer, h.Width, int32_t(rows), bits, end)) return nullptr;
    TRef<TDirectBitmap> bmp = New<TDirectBitmap>(h.Width, int32_t(rows), format);
    const TFColor fill{palette[0].B, palette[0].G, palette[0].R};
    for (int32_t r = 0; r < int32_t(rows); ++r) {
      TFColorLine& row = bmp->Rows24[size_t(TargetRow(r, int32_t(rows), h.Height > 0))];
      if (r < reachedRows)
        LookupPalette(std::span<const uint8_t>(buffer.data() + size_t(r) * size_t(h.Width), size_t(h.Width)),
                      palette, row.data());
      else
        std::fill(row.begin(), row.end(), fill);
    }
    return bmp;
  }
  if (size >= 0) {
    const int64_t rowLength = FileRowLength(h.BitCount, h.Width);
    const int64_t held = std::max<int64_t>(size - start, 0);
    if (h.BitCount <= 8) {
      // A palette row the data cuts short fails the whole load: such data is refused at once.
      if (held < (rows - 1) * rowLength + (int64_t(h.Width) * h.BitCount + 7) / 8) return nullptr;
    } else if (!WithinDataBudget(rows * rowLength, held)) {
      return nullptr;
    }
  }
  TRef<TDirectBitmap> bmp = New<TDirectBitmap>(h.Width, int32_t(rows), format);
  if (!ReadRows(stream, bmp.Get(), h, start, palette)) return nullptr;
  if (fixAlpha && format == PF_BGRA8 && AllAlphaZero(bmp.Get())) MakeOpaque(bmp.Get());
  return bmp;
}

TRef<TDirectBitmap> LoadIcoBitmapFrom(TStream* stream, int64_t p) {
  TBitmapInfoHeader h;
  if (!LoadBitmapInfoHeader(stream, h) || h.Size < uint32_t(InfoHeaderSize)) return nullptr;
  bool masks = false;
  TPixelFormat* format = IcoFormat(h, masks);
  if (!format) return nullptr;
  // The stored height counts the colour rows and the mask rows.
  const int64_t rows = (h.Height < 0 ? -int64_t(h.Height) : int64_t(h.Height)) / 2;
  // Rows are read in their own format and converted to 32 bits.
  if (rows < 1 || !WithinImageBudget(h.Width, rows, format->BytesPerPixel + 4)) return nullptr;

  stream->SetPosition(p + int64_t(h.Size));
  TPalette palette;
  if (h.BitCount <= 8) ReadPalette(stream, h, palette);
  if (masks) {
    if (h.Size >= MasksInHeaderSize) stream->SetPosition(p + InfoHeaderSize);
    if (!(format = ReadMasks16(stream))) return nullptr;
    if (h.Size >= MasksInHeaderSize) stream->SetPosition(p + int64_t(h.Size));
  }
  const int64_t start = stream->GetPosition();

  TRef<TDirectBitmap> bmp = New<TDirectBitmap>(h.Width, int32_t(rows), format);
  if (!ReadRows(stream, bmp.Get(), h, start, palette)) return nullptr;
  if (format != PF_BGRA8) {
    TRef<TBitmap> converted = ConvertBitmap(bmp.Get(), PF_BGRA8, TDirectBitmap::StaticClass());
    auto* direct = dynamic_cast<TDirectBitmap*>(converted.Get());
    if (!direct) return nullptr;
    bmp = TRef<TDirectBitmap>(direct);
  }
  if (h.BitCount < 32 || AllAlphaZero(bmp.Get())) {
    // The AND mask: one bit a pixel, set for transparent. Rows it does not cover keep their alpha.
    const bool bottomUp = h.Height > 0;
    const int64_t maskLength = (int64_t(h.Width) + 31) / 32 * 4;
    const int64_t maskStart = start + rows * FileRowLength(h.BitCount, h.Width);
    std::vector<uint8_t> maskRow(static_cast<size_t>(maskLength));
    stream->SetPosition(maskStart);
    for (int32_t r = 0; r < int32_t(rows); ++r) {
      if (ReadUpTo(stream, maskRow.data(), maskLength) < maskLength) break;
      TFColorALine& line = bmp->Rows32[size_t(TargetRow(r, int32_t(rows), bottomUp))];
      for (int32_t x = 0; x < h.Width; ++x)
        line[size_t(x)].A = (maskRow[size_t(x >> 3)] & (0x80 >> (x & 7))) ? 0 : 255;
    }
  }
  return bmp;
}

}  // namespace

bool LoadBitmapInfoHeader(TStream* stream, TBitmapInfoHeader& header) {
  const int64_t remaining = Remaining(stream);
  if (remaining >= 0 && remaining < InfoHeaderSize) return false;
  uint8_t b[InfoHeaderSize];
  stream->ReadBuffer(b);
  header.Size = Le32(b);
  header.Width = int32_t(Le32(b + 4));
  header.Height = int32_t(Le32(b + 8));
  header.Planes = Le16(b + 12);
  header.BitCount = Le16(b + 14);
  header.Compression = Le32(b + 16);
  header.SizeImage = Le32(b + 20);
  header.XPelsPerMeter = int32_t(Le32(b + 24));
  header.YPelsPerMeter = int32_t(Le32(b + 28));
  header.ClrUsed = Le32(b + 32);
  header.ClrImportant = Le32(b + 36);
  return (header.BitCount != 0 || header.Compression == 4 || header.Compression == 5) && header.Width > 0 &&
         header.Height != 0 && header.Planes == 1 && header.Compression < 6;
}

TRef<TDirectBitmap> LoadBitmap(TStream* stream, bool fixAlpha) {
  const int64_t p = stream->GetPosition();
  // A stream that holds no bitmap is left where it was.
  auto rewind = MakeScopeGuard([stream, p] { stream->SetPosition(p); });
  TRef<TDirectBitmap> bmp = LoadBitmapFrom(stream, fixAlpha, p);
  if (bmp) rewind.Dismiss();
  return bmp;
}

TRef<TDirectBitmap> LoadIcoBitmap(TStream* stream) {
  const int64_t p = stream->GetPosition();
  auto rewind = MakeScopeGuard([stream, p] { stream->SetPosition(p); });
  TRef<TDirectBitmap> bmp = LoadIcoBitmapFrom(stream, p);
  if (bmp) rewind.Dismiss();
  return bmp;
}

bool UnpackRow1(TStream* stream, std::vector<uint8_t>& buffer, int32_t width) {
  return UnpackRow(stream, buffer, width, 1);
}

bool UnpackRow4(TStream* stream, std::vector<uint8_t>& buffer, int32_t width) {
  return UnpackRow(stream, buffer, width, 4);
}

bool UnpackRow8(TStream* stream, std::vector<uint8_t>& buffer, int32_t width) {
  return UnpackRow(stream, buffer, width, 8);
}

void LookupPalette(std::span<const uint8_t> indices, std::span<const TFColorA> palette, TFColor* dst) {
  for (size_t i = 0; i < indices.size(); ++i) {
    const TFColorA c = indices[i] < palette.size() ? palette[indices[i]] : CLA_TRANSPARENT;
    dst[i] = TFColor{c.B, c.G, c.R};
  }
}

void LookupPalette(std::span<const uint8_t> indices, std::span<const TFColorA> palette, TFColorA* dst) {
  for (size_t i = 0; i < indices.size(); ++i)
    dst[i] = indices[i] < palette.size() ? palette[indices[i]] : CLA_TRANSPARENT;
}

}  // namespace orv
