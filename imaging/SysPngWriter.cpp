// The write side of the PNG codec: chunks saved with their CRCs, the image encoded with a filter
// chosen per row into IDAT chunks of bounded size, and the editing of an image object (chunks added
// and removed, transparency, alpha, copies, single pixels).

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "foundation/wpZLib.h"
#include "foundation/wpZLibPack.h"
#include "imaging/PixelBudget.h"
#include "imaging/SysPng.h"

namespace orv {

const char* const EPNGCannotChangeTransparentText =
    "Setting bit transparency color is not allowed for png images containing alpha value for each pixel "
    "(COLOR_RGBALPHA and COLOR_GRAYSCALEALPHA)";
const char* const EPngChunkExistsText =
    "The program tried to add a existent critical chunk to the current image which is not allowed.";
const char* const EPngInvalidImageText =
    "It's not allowed to add a new chunk because the current image is invalid.";
const char* const EPngChunksNotCompatibleText = "The chunks must be compatible to be assigned.";
const char* const EPngCannotWriteLayoutText =
    "This \"Portable Network Graphics\" image cannot be written: its header is missing, does not match its "
    "image data, or names a colour type and bit depth that have no encoding.";

namespace {

constexpr uint8_t PngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// RowStart and ColStart give the first pixel of a pass, the steps the distance to the next one. A
// row of 10 pixels gives the second pass just column 4, and the last pass takes whole odd rows.
struct TAdam7Pass {
  int32_t RowStart, ColStart, RowStep, ColStep;
};
constexpr TAdam7Pass Adam7Passes[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                       {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

// The left, upper and upper-left neighbours are a, b and c; the one nearest to a + b - c is the
// prediction. The order of the tests settles ties, left before upper before upper-left, and a
// decoder depends on the same order. With a = 10, b = 20, c = 12 the estimate is 18, the distances
// are 8, 2 and 6, and the result is 20.
uint8_t Paeth(int32_t a, int32_t b, int32_t c) {
  const int32_t p = a + b - c;
  const int32_t pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  if (pb <= pc) return uint8_t(b);
  return uint8_t(c);
}

// Most significant byte first, as PNG stores its integers, whatever the byte order of the machine.
void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// A chunk of Name and Data with its length and CRC.
void WriteChunk(TStream* stream, const char* name, const uint8_t* data, uint32_t size) {
  uint8_t head[8];
  PutBE32(head, size);
  std::memcpy(head + 4, name, 4);
  stream->WriteBuffer(head);
  if (size) stream->WriteBuffer(std::span<const uint8_t>(data, size));
  // The CRC covers the name and the data but not the length, hence the start at head + 4.
  // Update_Crc neither presets nor inverts the value, which lets the two calls chain; the preset
  // to all ones and the final inversion are done here.
  uint32_t crc = Update_Crc(0xFFFFFFFFu, head + 4, 4);
  crc = Update_Crc(crc, data, size) ^ 0xFFFFFFFFu;
  uint8_t c[4];
  PutBE32(c, crc);
  stream->WriteBuffer(c);
}

// The stream's own message is more specific but may be null, so the general text for the code
// stands in for it.
std::string ZMessage(const z_stream& z, int code) {
  if (z.msg) return z.msg;
  return zError(code);
}

// The colour type and depth pairs that the encoder can write. TPNGObject::SaveToStream checks this
// before the first byte goes out; it also keeps a depth of 0 away from the 8 / depth in
// ConvertRowToFile.
bool ValidLayout(uint8_t colorType, uint8_t depth) {
  switch (colorType) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

// The grey colour table of a grey image of BitDepth, as the reader makes it.
void FillGreyTable(TPNGObject* png, TChunkIHDR* h) {
  // Samples of 16-bit images are kept as their high byte, so their table has 256 entries like that
  // of 8 bits.
  const int32_t depth = std::min<int32_t>(h->IHDRData.BitDepth, 8);
  const int32_t n = 1 << depth;
  for (int32_t i = 0; i < n; ++i) {
    // Spreads the n grey levels evenly over 0..255 before the gamma step: at 2 bits the table
    // positions are 0, 85, 170 and 255.
    const uint8_t v = png->GammaTable[i * 255 / (n - 1)];
    h->BitmapInfo.Colors[size_t(i)] = TFColorA{v, v, v, 0};
  }
}

}  // namespace

// The deflate stream of the image data, cut into IDAT chunks of MaxSize bytes.
struct TIDATWriter {
  TIDATWriter(TStream* stream, int32_t level, int32_t maxSize) : Stream(stream), Block(size_t(maxSize)) {
    std::memset(&Z, 0, sizeof(Z));
    // If this fails the constructor throws and the destructor does not run, so deflateEnd is
    // called just for a stream that was set up.
    const int r = deflateInit_(&Z, level, ZLibInterfaceVersion, int(sizeof(z_stream)));
    if (r != Z_OK) throw EPNGZLIBError(std::string(EPNGZLIBErrorText) + ZMessage(Z, r));
    Z.next_out = Block.data();
    Z.avail_out = uInt(Block.size());
  }
  ~TIDATWriter() { deflateEnd(&Z); }
  // Z points into Block and zlib's state is tied to this z_stream, so a copy would share both and
  // end the stream twice.
  TIDATWriter(const TIDATWriter&) = delete;
  TIDATWriter& operator=(const TIDATWriter&) = delete;

  // Writes the first n bytes of Block as one IDAT chunk, then hands the whole block back to zlib
  // as output space.
  void Flush(size_t n) {
    WriteChunk(Stream, "IDAT", Block.data(), uint32_t(n));
    Z.next_out = Block.data();
    Z.avail_out = uInt(Block.size());
  }

  void IDATZlibWrite(const uint8_t* data, size_t n) {
    Z.next_in = const_cast<Bytef*>(data);
    Z.avail_in = uInt(n);
    // Runs until zlib has taken all the input; compressed bytes may stay inside zlib until later
    // calls. A full block is flushed at once, because deflate can make no progress without output
    // space. Z_BUF_ERROR reports just such a lack of progress and is not fatal.
    while (Z.avail_in > 0) {
      const int r = deflate(&Z, Z_NO_FLUSH);
      if (r < 0 && r != Z_BUF_ERROR) throw EPNGZLIBError(std::string(EPNGZLIBErrorText) + ZMessage(Z, r));
      if (Z.avail_out == 0) Flush(Block.size());
    }
  }

  // Drains what zlib still holds; to be called once, after the last row. With blocks of 65535
  // bytes, a stream of 70000 bytes ends up as chunks of 65535 and 4465.
  void FinishIDATZlib() {
    for (;;) {
      const int r = deflate(&Z, Z_FINISH);
      if (r < 0 && r != Z_BUF_ERROR) throw EPNGZLIBError(std::string(EPNGZLIBErrorText) + ZMessage(Z, r));
      if (Z.avail_out == 0) Flush(Block.size());
      if (r == Z_STREAM_END) break;
    }
    // When the stream ends exactly at the end of a block, the loop has already flushed it and
    // reset avail_out, so left is 0 and no empty chunk follows.
    const size_t left = Block.size() - Z.avail_out;
    if (left > 0) Flush(left);
  }

  z_stream Z;
  TStream* Stream;
  TBytes Block;
};

// Byte-wise CRC-32, low bit first, through a table built on the first call. The caller supplies
// the running value and does the preset and final inversion, so a checksum can be continued over
// several buffers. A length of 0 returns crc unchanged and does not touch buf.
uint32_t Update_Crc(uint32_t crc, const uint8_t* buf, size_t len) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  for (size_t i = 0; i < len; ++i) crc = table[(crc ^ buf[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Turns a zlib exception into a false result with its message in errorText and an empty output;
// other exceptions pass through to the caller.
bool DeflateZlibBuffer(const uint8_t* input, int32_t inputSize, int32_t level, TBytes& output,
                       int32_t& outputSize, std::string& errorText) {
  errorText.clear();
  try {
    ZCompressAtLevel(input, inputSize, output, outputSize, level);
    return true;
  } catch (const EZLibError& e) {
    errorText = e.Message();
    output.clear();
    outputSize = 0;
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Chunks

bool TChunk::SaveData(TStream* stream) {
  // DataSize can be ahead of the buffer; the zero fill keeps WriteChunk from reading past its end.
  if (Data.size() < DataSize) Data.resize(size_t(DataSize) + 1, 0);
  WriteChunk(stream, ChunkName.data(), Data.data(), DataSize);
  return true;
}

bool TChunkIHDR::SaveToStream(TStream* stream) {
  // Two 4-byte sizes and five single bytes make up the 13.
  ResizeData(13);
  PutBE32(Data.data(), IHDRData.Width);
  PutBE32(Data.data() + 4, IHDRData.Height);
  Data[8] = IHDRData.BitDepth;
  Data[9] = IHDRData.ColorType;
  Data[10] = IHDRData.CompressionMethod;
  Data[11] = IHDRData.FilterMethod;
  Data[12] = Owner->InterlaceMethod == imAdam7 ? 1 : 0;
  return SaveData(stream);
}

void TChunkIHDR::Assign(TChunk* source) {
  auto* src = dynamic_cast<TChunkIHDR*>(source);
  if (!src) throw EPngError(EPngChunksNotCompatibleText);
  IHDRData = src->IHDRData;
  // Buffers are laid out from the header fields just copied, so this has to come after them and
  // before the pixel copies.
  PrepareImageData();
  const size_t rows = size_t(BytesPerRow) * IHDRData.Height;
  // The pixels are copied as one block, which is right only when both images have the same stride
  // and height.
  if (ImageData && src->ImageData && src->BytesPerRow == BytesPerRow &&
      src->IHDRData.Height == IHDRData.Height)
    std::memcpy(ImageData, src->ImageData, rows);
  if (ImageAlpha && src->ImageAlpha)
    std::memcpy(ImageAlpha, src->ImageAlpha, size_t(IHDRData.Width) * IHDRData.Height);
  // Comes after PrepareImageData so that the source's colours are the ones that remain. Palette
  // images depend on it, since TChunkPLTE::Assign copies no colours.
  BitmapInfo.Colors = src->BitmapInfo.Colors;
}

void TChunkgAMA::Assign(TChunk* source) {
  auto* src = dynamic_cast<TChunkgAMA*>(source);
  if (!src) throw EPngError(EPngChunksNotCompatibleText);
  SetValue(src->GetValue());
}

// The colours live in the header's colour table with gamma already applied, so they go back
// through InverseGamma to give the file's values. Data is rebuilt on each save, three bytes per
// entry, and Count is held to 0..256 to stay inside the table.
bool TChunkPLTE::SaveToStream(TStream* stream) {
  const int32_t n = std::clamp(Count, 0, 256);
  ResizeData(uint32_t(n) * 3);
  TChunkIHDR* h = GetHeader();
  const uint8_t* inv = Owner->InverseGamma;
  for (int32_t i = 0; i < n; ++i) {
    const TFColorA& c = h->BitmapInfo.Colors[size_t(i)];
    Data[size_t(i) * 3] = inv[c.R];
    Data[size_t(i) * 3 + 1] = inv[c.G];
    Data[size_t(i) * 3 + 2] = inv[c.B];
  }
  return SaveData(stream);
}

void TChunkPLTE::Assign(TChunk* source) {
  auto* src = dynamic_cast<TChunkPLTE*>(source);
  if (!src) throw EPngError(EPngChunksNotCompatibleText);
  // The count is all this chunk owns; the colours belong to the header and travel with
  // TChunkIHDR::Assign.
  Count = src->Count;
}

// The colour has red in the low byte. Without a header, for other colour types, or for a palette
// with no fully transparent entry the result is 0, which is also the value of black.
uint32_t TChunktRNS::GetTransparentColor() const {
  TChunkIHDR* h = Owner && Owner->HeaderPresent() ? GetHeader() : nullptr;
  if (!h) return 0;
  switch (h->IHDRData.ColorType) {
    case 0:
      // Samples are stored as two bytes, high byte first, so index 1 is the low byte. The product
      // repeats it in all three colours: 0x80 becomes 0x808080.
      return uint32_t(PaletteValues[1]) * 0x010101u;
    case 2:
      return uint32_t(PaletteValues[1]) | uint32_t(PaletteValues[3]) << 8 | uint32_t(PaletteValues[5]) << 16;
    case 3:
      // The first entry with alpha 0 is the one that counts; partly transparent entries are passed
      // over.
      for (uint32_t i = 0; i < DataSize && i < 256; ++i)
        if (PaletteValues[i] == 0) {
          const TFColorA& c = h->BitmapInfo.Colors[i];
          return ColorRGB(c.R, c.G, c.B);
        }
      return 0;
    default:
      return 0;
  }
}

void TChunktRNS::SetTransparentColor(uint32_t color) {
  TChunkIHDR* h = GetHeader();
  // Clearing first matters to each case: it zeroes the high bytes of the 16-bit samples, and it
  // leaves the chosen palette entry at alpha 0.
  std::memset(PaletteValues, 0, sizeof(PaletteValues));
  BitTransparency = true;
  switch (h->IHDRData.ColorType) {
    case 0:
      ResizeData(2);
      PaletteValues[1] = GetRValue(color);
      break;
    case 2:
      ResizeData(6);
      PaletteValues[1] = GetRValue(color);
      PaletteValues[3] = GetGValue(color);
      PaletteValues[5] = GetBValue(color);
      break;
    case 3: {
      // The first matching colour wins. Without a match the index stays at 255 and the last entry
      // takes the part of the transparent one.
      int32_t index = 255;
      for (int32_t i = 0; i < 256; ++i) {
        const TFColorA& c = h->BitmapInfo.Colors[size_t(i)];
        if (c.B == GetBValue(color) && c.G == GetGValue(color) && c.R == GetRValue(color)) {
          index = i;
          break;
        }
      }
      // Entries before the index become opaque, the index itself keeps its 0, and the chunk ends
      // there because entries left out of tRNS count as opaque. Index 3 gives the four bytes 255,
      // 255, 255, 0.
      std::memset(PaletteValues, 255, size_t(index));
      ResizeData(uint32_t(index) + 1);
      break;
    }
    default:
      break;
  }
}

bool TChunktRNS::SaveToStream(TStream* stream) {
  // PaletteValues is what the setters edit, so it replaces the bytes in Data before saving. A
  // chunk longer than 256 bytes is written from Data as it stands.
  if (DataSize <= 256) {
    if (Data.size() < DataSize) Data.resize(size_t(DataSize) + 1);
    std::memcpy(Data.data(), PaletteValues, DataSize);
  }
  return SaveData(stream);
}

void TChunktRNS::Assign(TChunk* source) {
  auto* src = dynamic_cast<TChunktRNS*>(source);
  if (!src) throw EPngError(EPngChunksNotCompatibleText);
  std::memcpy(PaletteValues, src->PaletteValues, sizeof(PaletteValues));
  BitTransparency = src->BitTransparency;
  TChunk::Assign(source);
}

bool TChunktIME::SaveToStream(TStream* stream) {
  ResizeData(7);
  // The year takes two bytes, high one first: 2024 is written as 7 and 232.
  Data[0] = uint8_t(Year >> 8);
  Data[1] = uint8_t(Year);
  Data[2] = Month, Data[3] = Day, Data[4] = Hour, Data[5] = Minute, Data[6] = Second;
  return SaveData(stream);
}

void TChunktIME::Assign(TChunk* source) {
  TChunk::Assign(source);
  // Unlike the other Assign methods, a source of another class raises nothing here and leaves the
  // date fields alone.
  if (auto* src = dynamic_cast<TChunktIME*>(source)) {
    Year = src->Year, Month = src->Month, Day = src->Day;
    Hour = src->Hour, Minute = src->Minute, Second = src->Second;
  }
}

bool TChunktEXt::SaveToStream(TStream* stream) {
  // Keyword, a zero byte, then the text: "Title" with "Map" takes 5 + 1 + 3 = 9 bytes. A reader
  // ends the keyword at the first zero byte, so the keyword must not contain one.
  ResizeData(uint32_t(Keyword.size() + 1 + Text.size()));
  std::memcpy(Data.data(), Keyword.data(), Keyword.size());
  Data[Keyword.size()] = 0;
  std::memcpy(Data.data() + Keyword.size() + 1, Text.data(), Text.size());
  return SaveData(stream);
}

void TChunktEXt::Assign(TChunk* source) {
  auto* src = dynamic_cast<TChunktEXt*>(source);
  if (!src) throw EPngError(EPngChunksNotCompatibleText);
  Keyword = src->Keyword;
  Text = src->Text;
}

bool TChunkzTXt::SaveToStream(TStream* stream) {
  // This changes the object and not just the output: after a save an empty Text reads as one
  // space.
  if (Text.empty()) Text = " ";
  TBytes packed;
  int32_t packedSize = 0;
  std::string error;
  // Compression is finished before anything is written, so a failure returns false with the stream
  // still at a chunk boundary.
  if (!DeflateZlibBuffer(reinterpret_cast<const uint8_t*>(Text.data()), int32_t(Text.size()),
                         Owner->CompressionLevel, packed, packedSize, error))
    return false;
  ResizeData(uint32_t(Keyword.size() + 2 + size_t(packedSize)));
  std::memcpy(Data.data(), Keyword.data(), Keyword.size());
  Data[Keyword.size()] = 0;
  // The second zero is the compression method, which stands for deflate; the first one ends the
  // keyword.
  Data[Keyword.size() + 1] = 0;
  std::memcpy(Data.data() + Keyword.size() + 2, packed.data(), size_t(packedSize));
  return SaveData(stream);
}

// ---------------------------------------------------------------------------------------------
// Image data

namespace {

// Row Y of the image, pixels Start, Start + Step, ... (Count of them), in the file's sample layout.
void ConvertRowToFile(TPNGObject* png, TChunkIHDR* h, int32_t y, int32_t start, int32_t step, int32_t count,
                      int32_t rowBytes, uint8_t* dst) {
  const uint8_t t = h->IHDRData.ColorType, depth = h->IHDRData.BitDepth;
  const uint8_t* src = png->GetScanline(y);
  const uint8_t* alpha = png->GetAlphaScanline(y);
  // Undoes the decoder's gamma for the colour samples of types 2 and 6 only. Grey samples and
  // palette indices are kept as the file had them, with gamma applied through tables when a colour
  // is looked up.
  const uint8_t* inv = png->InverseGamma;
  const bool wide = depth == 16;
  // Bytes per sample in the file, and so the distance between neighbouring samples of a pixel in
  // dst.
  const int32_t c = wide ? 2 : 1;
  switch (t) {
    case 0:
    case 3:
      if (wide) {
        // The kept 8 bits become the high byte and the low byte is 0, so 0x80 is written as
        // 0x8000.
        for (int32_t k = 0; k < count; ++k) dst[k * 2] = src[start + k * step], dst[k * 2 + 1] = 0;
      } else if (step == 1 && start == 0) {
        // A whole row already has the file's packing and needs no regrouping.
        std::memcpy(dst, src, size_t(rowBytes));
      } else {
        // Samples are OR-ed in below, so bits left from the previous row would corrupt this one.
        // It also leaves the unused bits of the last byte at 0.
        std::memset(dst, 0, size_t(rowBytes));
        const int32_t perByte = 8 / depth;
        const uint8_t mask = uint8_t((1 << depth) - 1);
        for (int32_t k = 0; k < count; ++k) {
          const int32_t x = start + k * step;
          // Pixels are packed from the high bits down. At depth 2, pixel 5 is in byte 1 with a
          // shift of 8 - 2 * 2 = 4, that is bits 5 and 4; the next line places sample k by the
          // same rule.
          const uint8_t v = (src[x / perByte] >> (8 - depth * (x % perByte + 1))) & mask;
          dst[k / perByte] |= uint8_t(v << (8 - depth * (k % perByte + 1)));
        }
      }
      break;
    case 2:
    case 6: {
      const int32_t channels = t == 6 ? 4 : 3;
      for (int32_t k = 0; k < count; ++k) {
        const int32_t x = start + k * step;
        const uint8_t* s = src + x * 3;
        uint8_t* d = dst + k * channels * c;
        // Sets the low bytes of 16-bit samples to 0; the lines below fill just the high ones.
        std::memset(d, 0, size_t(channels * c));
        // Memory holds blue, green, red and the file wants red first. A 16-bit pixel with alpha
        // takes 8 bytes, its samples starting at 0, 2, 4 and 6.
        d[0] = inv[s[2]];
        d[c] = inv[s[1]];
        d[2 * c] = inv[s[0]];
        if (t == 6) d[3 * c] = alpha[x];
      }
      break;
    }
    case 4:
      for (int32_t k = 0; k < count; ++k) {
        const int32_t x = start + k * step;
        uint8_t* d = dst + k * 2 * c;
        std::memset(d, 0, size_t(2 * c));
        d[0] = src[x];
        d[c] = alpha[x];
      }
      break;
    default:
      break;
  }
}

// Positions 2 .. size - 1 equal to one of their two left neighbours.
int32_t Score(const TBytes& row, int32_t size) {
  int32_t score = 0;
  for (int32_t k = 2; k < size; ++k)
    score += row[size_t(k)] == row[size_t(k - 1)] || row[size_t(k)] == row[size_t(k - 2)];
  return score;
}

}  // namespace

// Buffer 5 holds the current raw row and buffer 0 the raw row above it; the other buffers receive
// the row as each enabled filter encodes it. The result is both the filter byte for the file and
// the index of the buffer to write.
uint8_t TChunkIDAT::FilterToEncode() {
  const TFilters filters = Owner->Filters & 0x1F;
  const uint8_t* cur = EncodingBuffers[5].data();
  const uint8_t* up = EncodingBuffers[0].data();
  const int32_t off = PixelOffset;
  for (int32_t f = pfSub; f <= pfPaeth; ++f) {
    if (!(filters & (1 << f))) continue;
    uint8_t* out = EncodingBuffers[f].data();
    for (int32_t i = 0; i < RowBytes; ++i) {
      // PixelOffset is the distance to the same byte of the pixel to the left. Bytes before the
      // start of the row count as 0, as the decoder assumes.
      const int32_t left = i >= off ? cur[i - off] : 0;
      const int32_t upLeft = i >= off ? up[i - off] : 0;
      switch (f) {
        case pfSub:
          out[i] = uint8_t(cur[i] - left);
          // Differences wrap modulo 256, which the decoder's addition undoes: 5 - 10 is stored as
          // 251.
          break;
        case pfUp:
          out[i] = uint8_t(cur[i] - up[i]);
          break;
        case pfAverage:
          out[i] = uint8_t(cur[i] - ((left + up[i]) >> 1));
          break;
        default:
          out[i] = uint8_t(cur[i] - Paeth(left, up[i], upLeft));
          break;
      }
    }
  }
  // Must follow the loop, which still needs the row above. From here on buffer 0 serves twice: as
  // the unfiltered output for pfNone and as the row above in the next call.
  std::memcpy(EncodingBuffers[0].data(), cur, size_t(RowBytes));
  if (filters == 0 || filters == (1 << pfNone)) return pfNone;
  uint8_t best = pfNone;
  int32_t bestScore = 0;
  for (int32_t f = pfNone; f <= pfPaeth; ++f) {
    if (!(filters & (1 << f))) continue;
    // A single enabled filter is taken without scoring.
    if (filters == (1 << f)) return uint8_t(f);
    const int32_t score = Score(EncodingBuffers[f], RowBytes);
    // Strictly greater, so a tie goes to the lower filter number. If no row scores above 0, pfNone
    // stays chosen, and its buffer was filled just above.
    if (score > bestScore) best = uint8_t(f), bestScore = score;
  }
  return best;
}

// Each row is preceded by its filter byte. FilterToEncode must run once per row and in row order,
// since it also moves the row on to become the next one's upper neighbour.
void TChunkIDAT::EncodeRow(TIDATWriter& writer) {
  const uint8_t f = FilterToEncode();
  writer.IDATZlibWrite(&f, 1);
  writer.IDATZlibWrite(EncodingBuffers[f].data(), size_t(RowBytes));
}

bool TChunkIDAT::SaveToStream(TStream* stream) {
  Header = Owner->GetHeader();
  ImageWidth = int32_t(Header->IHDRData.Width);
  ImageHeight = int32_t(Header->IHDRData.Height);
  Owner->GetPixelInfo(RowBytes, PixelOffset);
  // The interlaced branch changes RowBytes for each pass; the full value is put back at the end.
  const int32_t fullRow = RowBytes;
  const TFilters filters = Owner->Filters;
  // The raw rows 0 and 5 are needed whatever the settings, the filter buffers just for enabled
  // filters. The zero fill gives the first row an upper neighbour of zeros, as filtering requires.
  for (int32_t i = 0; i < 6; ++i)
    if (i == 0 || i == 5 || (i <= pfPaeth && (filters & (1 << i))))
      EncodingBuffers[i].assign(size_t(fullRow) + 1, 0);
  const int32_t blockSize = Owner->MaxIdatSize > 0 ? Owner->MaxIdatSize : 65535;
  {
    // The inner scope ends the zlib stream before the row buffers are freed, and an exception on
    // the way releases it too.
    TIDATWriter writer(stream, Owner->CompressionLevel, blockSize);
    if (Owner->InterlaceMethod == imNone) {
      for (int32_t y = 0; y < ImageHeight; ++y) {
        ConvertRowToFile(Owner, Header, y, 0, 1, ImageWidth, RowBytes, EncodingBuffers[5].data());
        EncodeRow(writer);
      }
    } else {
      const uint8_t t = Header->IHDRData.ColorType, d = Header->IHDRData.BitDepth;
      for (const TAdam7Pass& p : Adam7Passes) {
        // Pixels of a row that fall in this pass, rounded up: with width 10 the second pass gets
        // (10 - 4 + 7) / 8 = 1. A width not beyond ColStart gives 0.
        const int32_t count =
            ImageWidth > p.ColStart ? (ImageWidth - p.ColStart + p.ColStep - 1) / p.ColStep : 0;
        RowBytes = count > 0 ? BytesForPixels(count, t, d) : 0;
        // Each pass is filtered as an image of its own, so its first row must not see the last row
        // of the pass before.
        std::fill(EncodingBuffers[0].begin(), EncodingBuffers[0].end(), 0);
        // A pass without columns contributes nothing to the stream, not even filter bytes; one
        // without rows skips the loop below by itself.
        if (RowBytes == 0) continue;
        for (int32_t y = p.RowStart; y < ImageHeight; y += p.RowStep) {
          ConvertRowToFile(Owner, Header, y, p.ColStart, p.ColStep, count, RowBytes,
                           EncodingBuffers[5].data());
          EncodeRow(writer);
        }
      }
    }
    writer.FinishIDATZlib();
  }
  for (TBytes& b : EncodingBuffers) b = TBytes();
  RowBytes = fullRow;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Adding chunks

TChunk* TPNGList::Add(const TChunkClassInfo& cls) {
  const std::string& n = cls.Name;
  // The critical chunks are refused outright, gAMA and tRNS only when the image already has one.
  if (n == "IHDR" || n == "IDAT" || n == "PLTE" || n == "IEND" ||
      (n == "gAMA" && ItemFromClass<TChunkgAMA>()) || (n == "tRNS" && ItemFromClass<TChunktRNS>()))
    throw EPngError(EPngChunkExistsText);
  TChunkIHDR* ihdr = ItemFromClass<TChunkIHDR>();
  TChunkIEND* iend = ItemFromClass<TChunkIEND>();
  if (!ihdr || !iend) throw EPngError(EPngInvalidImageText);
  std::unique_ptr<TChunk> chunk = cls.Create(Owner);
  TChunk* c = chunk.get();
  // Chunk order matters in the file: gAMA goes straight after the header and so ahead of palette
  // and image data; tRNS follows the palette or, without one, comes before the image data. Other
  // chunks go just before IEND.
  int32_t position;
  if (n == "gAMA") {
    position = ihdr->GetIndex() + 1;
  } else if (n == "tRNS") {
    if (auto* plte = ItemFromClass<TChunkPLTE>())
      position = plte->GetIndex() + 1;
    else if (auto* idat = ItemFromClass<TChunkIDAT>())
      position = idat->GetIndex();
    else
      position = ihdr->GetIndex() + 1;
  } else {
    position = iend->GetIndex();
  }
  // From here the list holds the chunk, and the caller gets a plain pointer that it must not
  // delete.
  chunk.release();
  if (position >= Count())
    TPNGPointerList::Add(c);
  else
    Insert(c, position);
  return c;
}

// ---------------------------------------------------------------------------------------------
// TPNGObject: writing and editing

void TPNGObject::SaveToStream(TStream* stream) {
  // Everything that would make the encoder fail or read outside the image is refused up front, so
  // that a refused image leaves the stream untouched.
  for (int32_t i = 0; i < Chunks.Count(); ++i) {
    // The image data and the palette are written from the header's buffers.
    TChunk* c = Chunks.GetItem(i);
    if (!dynamic_cast<TChunkIDAT*>(c) && !dynamic_cast<TChunkPLTE*>(c)) continue;
    if (!HeaderPresent()) throw EPngError(EPngCannotWriteLayoutText);
    TChunkIHDR* h = GetHeader();
    const TIHDRData& d = h->IHDRData;
    const bool hasAlpha = d.ColorType == 4 || d.ColorType == 6;
    // The row conversion trusts the header fields for its sizes, so they must still describe the
    // buffers that were allocated, even if IHDRData was edited since. Pixels are held at 24 bits
    // for types 2 and 6 and at no more than 8 for the rest, so 16-bit grey is expected with Bpp 8.
    if (!ValidLayout(d.ColorType, d.BitDepth) || d.Width == 0 || d.Height == 0 || !h->ImageData ||
        uint32_t(h->BitmapInfo.Header.Width) != d.Width ||
        uint32_t(h->BitmapInfo.Header.Height) != d.Height ||
        h->BitmapInfo.Header.Bpp !=
            (d.ColorType == 2 || d.ColorType == 6 ? 24 : std::min<int>(d.BitDepth, 8)) ||
        (hasAlpha && !h->ImageAlpha))
      throw EPngError(EPngCannotWriteLayoutText);
  }
  stream->WriteBuffer(PngSignature);
  for (int32_t i = 0; i < Chunks.Count(); ++i) Chunks.GetItem(i)->SaveToStream(stream);
}

TChunktEXt* TPNGObject::AddText(const std::string& keyword, const std::string& text) {
  TChunktEXt* c = Chunks.Add<TChunktEXt>();
  c->Keyword = keyword;
  c->Text = text;
  return c;
}

// The text is kept plain here and compressed at each save, with the CompressionLevel in force
// then.
TChunkzTXt* TPNGObject::AddZtxt(const std::string& keyword, const std::string& text) {
  TChunkzTXt* c = Chunks.Add<TChunkzTXt>();
  c->Keyword = keyword;
  c->Text = text;
  return c;
}

void TPNGObject::RemoveTransparency() {
  if (TChunktRNS* t = Chunks.ItemFromClass<TChunktRNS>()) Chunks.RemoveChunk(t);
}

void TPNGObject::CreateAlpha() {
  if (!HeaderPresent()) return;
  TChunkIHDR* h = GetHeader();
  TIHDRData& d = h->IHDRData;
  switch (d.ColorType) {
    case 0:
      if (d.BitDepth < 8) {
        // Grey and alpha exists only at 8 and 16 bits: the samples are widened to 8 bits first.
        const int32_t w = int32_t(d.Width), hgt = int32_t(d.Height), depth = d.BitDepth;
        const int32_t perByte = 8 / depth, maxValue = (1 << depth) - 1;
        // The samples are taken out before PrepareImageData sets up the buffers anew for 8 bits.
        std::vector<uint8_t> grey(size_t(w) * size_t(hgt));
        for (int32_t y = 0; y < hgt; ++y) {
          const uint8_t* row = GetScanline(y);
          for (int32_t x = 0; x < w; ++x) {
            const int32_t v = (row[x / perByte] >> (8 - depth * (x % perByte + 1))) & maxValue;
            // Widens to the full range: at 2 bits the sample 2 becomes 2 * 255 / 3 = 170.
            grey[size_t(y) * size_t(w) + size_t(x)] = uint8_t(v * 255 / maxValue);
          }
        }
        d.BitDepth = 8;
        d.ColorType = 4;
        h->PrepareImageData();
        for (int32_t y = 0; y < hgt; ++y)
          std::memcpy(GetScanline(y), grey.data() + size_t(y) * size_t(w), size_t(w));
        // The old table had entries for the low depth only; with 8-bit samples the 256 grey levels
        // are needed.
        FillGreyTable(this, h);
      } else {
        d.ColorType = 4;
      }
      // Alpha starts fully opaque, so the picture looks the same until the caller changes it.
      h->AllocAlpha(255);
      break;
    case 2:
      d.ColorType = 6;
      h->AllocAlpha(255);
      break;
    case 3: {
      // Palette images carry alpha per colour and not per pixel, so they get a tRNS chunk with one
      // opaque value for each possible index, 16 of them at 4 bits. An existing chunk is reused
      // and its values are overwritten.
      TChunktRNS* t = Chunks.ItemFromClass<TChunktRNS>();
      if (!t) t = Chunks.Add<TChunktRNS>();
      std::memset(t->PaletteValues, 255, sizeof(t->PaletteValues));
      t->ResizeData(1u << d.BitDepth);
      t->BitTransparency = false;
      break;
    }
    default:
      break;
  }
}

// A result of 0 can mean either no transparency chunk or transparent black.
uint32_t TPNGObject::GetTransparentColor() const {
  TChunktRNS* t = Chunks.ItemFromClass<TChunktRNS>();
  return t ? t->GetTransparentColor() : 0;
}

void TPNGObject::SetTransparentColor(uint32_t color) {
  if (!HeaderPresent()) return;
  const uint8_t t = GetHeader()->IHDRData.ColorType;
  // These types have alpha for each pixel and take no tRNS chunk, so the request raises; a missing
  // header or an unknown colour type is ignored silently.
  if (t == 4 || t == 6) throw EPNGCannotChangeTransparent(EPNGCannotChangeTransparentText);
  if (t != 0 && t != 2 && t != 3) return;
  TChunktRNS* trns = Chunks.ItemFromClass<TChunktRNS>();
  if (!trns) trns = Chunks.Add<TChunktRNS>();
  trns->SetTransparentColor(color);
}

void TPNGObject::Assign(TPNGObject* source) {
  if (!source)
    ClearChunks();
  else
    AssignPNG(source);
}

void TPNGObject::AssignTo(TPNGObject* destination) {
  if (destination) destination->AssignPNG(this);
}

void TPNGObject::AssignPNG(TPNGObject* source) {
  // Assigning an object to itself has to stop here, since ClearChunks below would destroy the
  // chunks about to be copied.
  if (!source || source == this) return;
  InterlaceMethod = source->InterlaceMethod;
  SetMaxIdatSize(source->MaxIdatSize);
  CompressionLevel = source->CompressionLevel;
  Filters = source->Filters;
  ClearChunks();
  for (int32_t i = 0; i < source->Chunks.Count(); ++i) {
    TChunk* src = source->Chunks.GetItem(i);
    // The copy gets a chunk of the class registered for the name, made for this object as owner;
    // names without a class become plain TChunk objects.
    const TChunkClassInfo* cls = FindChunkClass(src->GetName());
    std::unique_ptr<TChunk> chunk = cls ? cls->Create(this) : std::make_unique<TChunk>(this);
    TChunk* c = chunk.get();
    Chunks.AddChunk(std::move(chunk));
    c->Assign(src);
  }
  // The copied pixels went through the source's gamma table when they were decoded; the copy keeps
  // its tables so that it writes the same file values as the source.
  std::memcpy(GammaTable, source->GammaTable, sizeof(GammaTable));
  std::memcpy(InverseGamma, source->InverseGamma, sizeof(InverseGamma));
}

void TPNGObject::AssignHandle(HBITMAP* bitmap, bool transparent, uint32_t transparentColor) {
  uint8_t info[10] = {};
  // A result of 10 means a bitmap section was described: width and height in 4 bytes each, then
  // the bit count in 2.
  if (GetObjectA(bitmap, sizeof(info), info) != 10) throw EPngError(EPngCannotWriteLayoutText);
  int32_t width, height;
  uint16_t bitCount;
  std::memcpy(&width, info, 4);
  std::memcpy(&height, info + 4, 4);
  std::memcpy(&bitCount, info + 8, 2);
  // A negative height only tells the row order; the size is its absolute value.
  height = height < 0 ? -height : height;
  // Only sections whose size and bit count make a valid PNG become one; nothing changes otherwise.
  if (width < 1 || height < 1 || width > 65535 || height > 65535) throw EPNGSizeExceeds(EPNGSizeExceedsText);
  if (bitCount != 1 && bitCount != 2 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    throw EPngError(EPngCannotWriteLayoutText);
  if (!WithinPixelBudget(uint32_t(width), uint32_t(height))) throw EPNGOutMemory(EPNGOutMemoryText);
  ClearChunks();
  // Up to 8 bits the image becomes a palette PNG of the same depth; 16, 24 and 32 bits all become
  // 8-bit colour without alpha.
  const bool palette = bitCount < 16;
  // Bypasses TPNGList::Add, which refuses critical chunks and demands that IHDR and IEND exist
  // already. The calls below must therefore come in file order themselves.
  auto append = [this](const TChunkClassInfo& cls) {
    std::unique_ptr<TChunk> c = cls.Create(this);
    TChunk* p = c.get();
    Chunks.AddChunk(std::move(c));
    return p;
  };
  auto* h = static_cast<TChunkIHDR*>(append(ChunkClassOf<TChunkIHDR>()));
  auto* plte = palette ? static_cast<TChunkPLTE*>(append(ChunkClassOf<TChunkPLTE>())) : nullptr;
  auto* trns = transparent ? static_cast<TChunktRNS*>(append(ChunkClassOf<TChunktRNS>())) : nullptr;
  append(ChunkClassOf<TChunkIDAT>());
  append(ChunkClassOf<TChunkIEND>());
  h->IHDRData = TIHDRData{
      uint32_t(width), uint32_t(height), uint8_t(palette ? bitCount : 8), uint8_t(palette ? 3 : 2), 0, 0, 0};
  // Needs the header fields set above and provides the ImageData that both branches below fill.
  h->PrepareImageData();
  if (bitmap->View) {
    TRef<HDC> dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc.Get(), bitmap, 0, height, h->ImageData, h->BitmapInfo, 0);
    DeleteDC(std::move(dc));
  } else if (palette) {
    // Sections of 1, 2 and 4 bits have no view; their rows already have the image's layout.
    const size_t n = std::min(bitmap->Bits.size(), size_t(h->BytesPerRow) * size_t(height));
    std::memcpy(h->ImageData, bitmap->Bits.data(), n);
  }
  if (plte) plte->Count = 1 << bitCount;
  // Depends on the colour type in the header, so it can't be done when the chunk is appended.
  if (trns) trns->SetTransparentColor(transparentColor);
}

uint32_t TPNGObject::GetPixels(int32_t x, int32_t y) {
  // Positions outside the image read as 0, which looks the same as black.
  if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return 0;
  TChunkIHDR* h = GetHeader();
  const uint8_t* row = GetScanline(y);
  const uint8_t t = h->IHDRData.ColorType;
  switch (t) {
    case 0:
    case 3: {
      const int32_t depth = std::min<int32_t>(h->IHDRData.BitDepth, 8);
      const int32_t perByte = 8 / depth;
      // Unpacks one sample, high bits first. At depth 4, x = 3 is in byte 1 with shift 0, the low
      // half; at depth 8 this is the byte itself.
      const int32_t v = (row[x / perByte] >> (8 - depth * (x % perByte + 1))) & ((1 << depth) - 1);
      if (t == 3) {
        const TFColorA& c = h->BitmapInfo.Colors[size_t(v)];
        return ColorRGB(GammaTable[c.R], GammaTable[c.G], GammaTable[c.B]);
      }
      // Spreads a low-depth sample over 0..255 by 255 / (2^depth - 1): at 4 bits, 15 * 17 = 255.
      const int32_t scale = depth == 1 ? 255 : depth == 2 ? 85 : depth == 4 ? 17 : 1;
      const uint8_t g = GammaTable[v * scale];
      return ColorRGB(g, g, g);
    }
    case 4: {
      const uint8_t g = GammaTable[row[x]];
      return ColorRGB(g, g, g);
    }
    case 2:
    case 6:
      // Colour pixels are stored blue first with gamma already applied, so they need no table
      // here.
      return ColorRGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    default:
      return 0;
  }
}

void TPNGObject::SetPixels(int32_t x, int32_t y, uint32_t color) {
  if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return;
  TChunkIHDR* h = GetHeader();
  uint8_t* row = GetScanline(y);
  switch (h->IHDRData.ColorType) {
    case 0:
    case 3:
    case 4: {
      // The sample written is the index of the nearest palette colour, not the colour itself. The
      // alpha of a type 4 pixel is not touched.
      const int32_t index = GetNearestPaletteIndex(GetPalette(), color);
      if (index < 0) return;
      const int32_t depth = h->IHDRData.ColorType == 4 ? 8 : std::min<int32_t>(h->IHDRData.BitDepth, 8);
      const int32_t perByte = 8 / depth;
      const int32_t shift = 8 - depth * (x % perByte + 1);
      const uint8_t mask = uint8_t(((1 << depth) - 1) << shift);
      uint8_t& b = row[x / perByte];
      // Replaces just this pixel's bits and keeps its neighbours in the byte. At depth 4, writing
      // index 9 at x = 2 uses shift 4 and mask 0xF0, turning 0x35 into 0x95.
      b = uint8_t((b & ~mask) | ((index << shift) & mask));
      break;
    }
    case 2:
    case 6:
      row[x * 3] = GetBValue(color);
      row[x * 3 + 1] = GetGValue(color);
      row[x * 3 + 2] = GetRValue(color);
      break;
    default:
      break;
  }
}

// Built on the first request for a grey or palette image and then reused while PaletteHandle is
// set. The object keeps the reference, so callers must not release the result. Colour types 2 and
// 6 get no palette built for them.
HPALETTE* TPNGObject::GetPalette() {
  if (!HeaderPresent()) return PaletteHandle.Get();
  TChunkIHDR* h = GetHeader();
  const uint8_t t = h->IHDRData.ColorType;
  if ((t == 0 || t == 3 || t == 4) && !PaletteHandle) {
    TLogPalette lp;
    lp.palVersion = 0x300;
    // The table is passed on whole, whatever the number of colours in use, so an index found in it
    // can lie beyond the palette chunk's Count.
    lp.palNumEntries = 256;
    lp.palPalEntry.resize(256);
    for (size_t i = 0; i < 256; ++i) {
      const TFColorA& c = h->BitmapInfo.Colors[i];
      lp.palPalEntry[i] = TPaletteEntry{c.R, c.G, c.B, 0};
    }
    PaletteHandle = CreatePalette(lp);
  }
  return PaletteHandle.Get();
}

}  // namespace orv
