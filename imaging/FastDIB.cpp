/*
 * Keeps bitmaps of 1 to 32 bits per pixel in one memory block, loads and saves them as BMP data
 * and offers them to other code as TDibBitmap objects. The sizing methods end in Relayout, which
 * derives masks, shifts, row width, block and row pointers together; loading, copying and the
 * bitmap allocators build on it, while Assign moves a finished layout from one DIB to another.
 * Scanlines holds the rows in memory order, so row 0 is the bottom row of a picture with positive
 * Height. While the unit runs, AllocBitmap points to AllocDIBBitmapHook.
 */
#include "imaging/FastDIB.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/qxUnits.h"
#include "imaging/PixelBudget.h"

namespace orv {

namespace {

// The allocator installed before this unit. The hook passes on the requests it does not handle,
// and the unit's end puts it back.
TAllocBitmapFunc PrevAllocBitmap = nullptr;

void StartFastDIB() {
  // Saved before the hook goes in, otherwise the hook would end up calling itself.
  PrevAllocBitmap = AllocBitmap;
  AllocBitmap = AllocDIBBitmapHook;
}

void EndFastDIB() {
  AllocBitmap = PrevAllocBitmap;
  PrevAllocBitmap = nullptr;
}

TUnitRegistration FastDIBUnit(uo_FastDIB, "FastDIB", StartFastDIB, EndFastDIB);

// The first three palette entries double as the red, green and blue bit masks. memcpy reads the
// four bytes as one number without breaking the aliasing rules.
uint32_t MaskAt(const TFColorA* colors, int32_t i) {
  uint32_t v;
  std::memcpy(&v, &colors[i], 4);
  return v;
}

void SetMaskAt(TFColorA* colors, int32_t i, uint32_t v) {
  std::memcpy(&colors[i], &v, 4);
}

bool HasBitFields(const TFastDIB* dib) {
  return dib->Info.Header.Compression == 3;
}

// How far an 8-bit channel is shifted right to fit size bits: 5 bits give 3, 8 or more give 0.
int32_t Shr8(int32_t size) {
  return size > 7 ? 0 : 8 - size;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Colour values

TFColor FRGB(uint8_t r, uint8_t g, uint8_t b) {
  return TFColor{b, g, r};
}

TFColorA FRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return TFColorA{b, g, r, a};
}

uint32_t ColorToInt(const TFColor& c) {
  return uint32_t(c.R) | uint32_t(c.G) << 8 | uint32_t(c.B) << 16;
}

TFColor IntToColor(uint32_t value) {
  return TFColor{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

uint32_t ColorToIntA(const TFColorA& c) {
  return uint32_t(c.A) | uint32_t(c.R) << 8 | uint32_t(c.G) << 16 | uint32_t(c.B) << 24;
}

TFColorA IntToColorA(uint32_t value) {
  return TFColorA{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value), uint8_t(value >> 24)};
}

// Stacks the channels from the lowest bit up: blue, green, red. 5-6-5 gives blue 0x001F, green
// 0x07E0 and red 0xF800. Shift counts are held to 31 and a width of 32 is treated apart, because
// shifting a 32-bit value by 32 or more is undefined.
void IntToMask(int32_t rBits, int32_t gBits, int32_t bBits, uint32_t& rMask, uint32_t& gMask,
               uint32_t& bMask) {
  auto ones = [](int32_t n) { return n >= 32 ? 0xFFFFFFFFu : n <= 0 ? 0u : (1u << n) - 1; };
  bMask = ones(bBits);
  gMask = ones(gBits) << std::min(bBits, 31);
  if (rBits + gBits + bBits == 32)
    rMask = ~(bMask | gMask);
  else
    rMask = ones(rBits) << std::min(bBits + gBits, 31);
}

void MaskToInt(uint32_t rMask, uint32_t gMask, uint32_t bMask, int32_t& rBits, int32_t& gBits,
               int32_t& bBits) {
  rBits = std::popcount(rMask);
  gBits = std::popcount(gMask);
  bBits = std::popcount(bMask);
}

// Spreads a channel of few bits over 0 to 255 by repeating its upper bits in the gap below, so
// that the full value reaches 255: for 5 bits, 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132.
// The factors 85 and 17 do the same for 2 and 4 bits.
uint8_t Scale8(uint32_t value, int32_t bits) {
  const uint32_t v = value;
  switch (bits) {
    case 1:
      return v ? 255 : 0;
    case 2:
      return uint8_t(v * 85);
    case 3:
      return uint8_t((v << 5) | (v << 2) | (v >> 1));
    case 4:
      return uint8_t(v * 17);
    case 5:
      return uint8_t((v << 3) | (v >> 2));
    case 6:
      return uint8_t((v << 2) | (v >> 4));
    case 7:
      return uint8_t((v << 1) | (v >> 6));
    default:
      return uint8_t(v);
  }
}

int32_t Get16Bpg() {
  return 0;
}

void FillMem(void* address, int32_t count, uint8_t value) {
  if (count > 0) std::memset(address, value, size_t(count));
}

// ---------------------------------------------------------------------------------------------
// TFastDIB

TFastDIB::TFastDIB() {
  Info.Header.Size = 40;
  Info.Header.Planes = 1;
  Colors = Info.Colors.data();
}

void TFastDIB::Dispose() {
  Scanlines.clear();
  Pixels8 = {};
  Pixels16 = {};
  Pixels24 = {};
  Pixels32 = {};
  FBlock.reset();
  Bits = nullptr;
  TRefObject::Dispose();
}

// Gives a zero-filled block, except when the DIB already has this layout: then block and pixels
// stay as they are.
void TFastDIB::SetSize(int32_t width, int32_t height, int32_t bpp) {
  SetInterface(nullptr, width, height, bpp, 0, 0, 0);
}

void TFastDIB::SetSizeForOverwrite(int32_t width, int32_t height, int32_t bpp) {
  Relayout(width, height, bpp, 0, 0, 0, false, false);
}

void TFastDIB::SetSizeEx(int32_t width, int32_t height, int32_t bpp, int32_t rBits, int32_t gBits,
                         int32_t bBits) {
  SetInterface(nullptr, width, height, bpp, rBits, gBits, bBits);
}

// Rebuilds the layout from a header. Relayout writes its own masks and compression, so the palette
// and the resolution fields are copied in afterwards. At 16 and 32 bits the first entries hold
// masks, which is why the palette is taken over only up to 8 bits.
void TFastDIB::SetSizeIndirect(const TBMInfo& info) {
  const TBMInfoHeader& h = info.Header;
  int32_t r = 0, g = 0, b = 0;
  if ((h.Bpp == 16 || h.Bpp == 32) && h.Compression == 3)
    MaskToInt(MaskAt(info.Colors.data(), 0), MaskAt(info.Colors.data(), 1), MaskAt(info.Colors.data(), 2), r,
              g, b);
  SetInterface(nullptr, h.Width, h.Height, h.Bpp, r, g, b);
  if (h.Bpp <= 8) Info.Colors = info.Colors;
  Info.Header.ClrUsed = h.ClrUsed;
  Info.Header.ClrImportant = h.ClrImportant;
  Info.Header.XPelsPerMeter = h.XPelsPerMeter;
  Info.Header.YPelsPerMeter = h.YPelsPerMeter;
}

void TFastDIB::SetInterface(const void* bits, int32_t width, int32_t height, int32_t bpp, int32_t rBits,
                            int32_t gBits, int32_t bBits) {
  Relayout(width, height, bpp, rBits, gBits, bBits, bits != nullptr, true);
}

void TFastDIB::Relayout(int32_t width, int32_t height, int32_t bpp, int32_t rBits, int32_t gBits,
                        int32_t bBits, bool forced, bool cleared) {
  // Sizes come from files: a negative width or an image above the budget is refused before the
  // header or the buffers change.
  const int64_t absHeight = height < 0 ? -int64_t(height) : height;
  if (width < 0 || !WithinPixelBudget(width, absHeight))
    throw EDIBSizeError("DIB size " + std::to_string(width) + " x " + std::to_string(height) +
                        " is above the pixel budget");
  // Unknown bit counts make rows of any width: the block is held to what the budget allows for
  // 32-bit pixels.
  if (absHeight * (((int64_t(std::clamp(bpp, 0, 65535)) * width + 31) & ~int64_t(31)) / 8) >
      MaxImagePixels * 4)
    throw EDIBSizeError("DIB of " + std::to_string(bpp) + " bits per pixel is above the pixel budget");
  TBMInfoHeader& h = Info.Header;
  // Any given bit count makes this a bit-field DIB; otherwise 16 bits default to 5-5-5 and 32 bits
  // to 8-8-8, with compression 0. The masks are written in both cases, since GetPixel reads them
  // for plain 16-bit pixels too.
  const bool sized = rBits || gBits || bBits;
  h.Compression = sized ? 3 : 0;
  if (!sized) {
    if (bpp == 16) rBits = gBits = bBits = 5;
    if (bpp == 32) rBits = gBits = bBits = 8;
  }
  if (bpp == 16 || bpp == 32) {
    uint32_t rm, gm, bm;
    IntToMask(rBits, gBits, bBits, rm, gm, bm);
    SetMaskAt(Colors, 0, rm);
    SetMaskAt(Colors, 1, gm);
    SetMaskAt(Colors, 2, bm);
  }
  // An unchanged layout keeps its block and contents unless a new one is forced. Comparing the
  // number of row pointers as well catches a header that no longer matches the rows, as after
  // Dispose.
  if (!forced && width == h.Width && height == h.Height && bpp == h.Bpp && rBits == RSize && gBits == GSize &&
      bBits == BSize && int64_t(Scanlines.size()) == absHeight)
    return;
  h.Width = width;
  h.Height = height;
  AbsHeight = int32_t(absHeight);
  h.Bpp = uint16_t(bpp);
  RSize = uint8_t(rBits);
  GSize = uint8_t(gBits);
  BSize = uint8_t(bBits);
  GShl = BSize;
  RShl = uint8_t(BSize + GSize);
  BShr = uint8_t(Shr8(BSize));
  GShr = uint8_t(Shr8(GSize));
  RShr = uint8_t(Shr8(RSize));
  const int64_t w = width;
  int64_t bw, used;
  // used is the number of bytes that hold pixels, bw the same rounded up to a multiple of 4. Five
  // pixels take 3 bytes in a row of 4 at 4 bits, and 15 in a row of 16 at 24 bits; Gap is the
  // difference, 1 in both.
  switch (bpp) {
    case 1:
      used = (w + 7) / 8;
      bw = (used + 3) & ~int64_t(3);
      break;
    case 4:
      used = (4 * w + 7) / 8;
      bw = (used + 3) & ~int64_t(3);
      break;
    case 8:
      used = w;
      bw = ((8 * w + 31) & ~int64_t(31)) / 8;
      break;
    case 16:
      used = 2 * w;
      bw = ((16 * w + 31) & ~int64_t(31)) / 8;
      break;
    case 24:
      used = 3 * w;
      bw = (3 * w + 3) & ~int64_t(3);
      break;
    case 32:
      used = 4 * w;
      bw = 4 * w;
      break;
    default:
      used = (int64_t(bpp) * w + 7) / 8;
      bw = ((int64_t(bpp) * w + 31) & ~int64_t(31)) / 8;
      break;
  }
  BWidth = int32_t(bw);
  Gap = int32_t(bw - used);
  h.SizeImage = uint32_t(absHeight * bw);
  // New pixel blocks are zero-filled: their bytes may reach the screen before anything is drawn. A
  // writer of every row skips that pass over the whole block; the row padding it never writes is
  // still cleared, so both give the same bytes.
  FBlock.reset();
  if (h.SizeImage == 0) {
    // Nothing to hold: Bits stays nil, as for a DIB never laid out.
  } else if (cleared) {
    FBlock = std::make_unique<uint8_t[]>(size_t(h.SizeImage));
  } else {
    FBlock = std::make_unique_for_overwrite<uint8_t[]>(size_t(h.SizeImage));
    if (Gap > 0)
      for (int64_t i = 0; i < absHeight; ++i) std::memset(FBlock.get() + i * bw + used, 0, size_t(Gap));
  }
  FreeBits = true;
  Bits = FBlock.get();
  Scanlines.resize(size_t(absHeight));
  for (int64_t i = 0; i < absHeight; ++i) Scanlines[size_t(i)] = Bits + i * bw;
  SetTypedRows();
  RecreateMacImage();
  if (OnChange) OnChange(this);
}

// The typed views are the row-pointer array seen as another pixel type, so they must be set again
// whenever Scanlines is resized or moved. Only the view for the current depth is filled; the
// others stay null.
void TFastDIB::SetTypedRows() {
  Pixels8 = {};
  Pixels16 = {};
  Pixels24 = {};
  Pixels32 = {};
  uint8_t* const* rows = Scanlines.data();
  switch (Info.Header.Bpp) {
    case 1:
    case 4:
    case 8:
      Pixels8 = PPixels8(rows);
      break;
    case 16:
      Pixels16 = PPixels16(rows);
      break;
    case 24:
      Pixels24 = PPixels24(rows);
      break;
    case 32:
      Pixels32 = PPixels32(rows);
      break;
    default:
      ORV_ASSERT_FAIL("Invalid BPP");
      break;
  }
}

void TFastDIB::SetSubset(int32_t x, int32_t y, int32_t w, int32_t h) {
  // Only clips; the clipped values are not used.
  x = std::clamp(x, 0, Info.Header.Width);
  y = std::clamp(y, 0, AbsHeight);
  w = std::clamp(w, 0, Info.Header.Width - x);
  h = std::clamp(h, 0, AbsHeight - y);
}

void TFastDIB::ResetTo24() {
  try {
    SetSize(0, 0, 24);
  } catch (...) {
    // A failed reset leaves the picture as it was; its callers have nothing to mend.
  }
}

// Accepts a BMP whose info header has 40 bytes, or 12 in the old form. For other header sizes info
// stays zero and the load ends at the bit-count check. Refused headers and exceptions put the
// reason in LastError and go through ResetTo24; pixel data that end early leave the rows read so
// far in place.
bool TFastDIB::LoadFromStream(TStream* stream, bool correctAlpha) {
  try {
    const int64_t start = stream->GetPosition();
    const int64_t left = stream->GetSize() - start;
    // 1078 is 14 bytes of file header, 40 of info header and 256 colours of 4 bytes. The buffer
    // starts zeroed, so fields beyond the end of a short stream read as 0.
    std::vector<uint8_t> head(1078, 0);
    const int32_t n = stream->ReadFully(head, 0, int32_t(std::clamp<int64_t>(left, 0, 1078)));
    TBitmapFileHeader fh{};
    std::memcpy(&fh, head.data(), sizeof(fh));
    uint32_t hsize = 0;
    std::memcpy(&hsize, head.data() + 14, 4);
    TBMInfo info{};
    if (hsize == 40) {
      std::memcpy(&info, head.data() + 14, size_t(std::clamp(n - 14, 0, 1064)));
    } else if (hsize == 12) {
      TBitmapCoreHeader core{};
      std::memcpy(&core, head.data() + 14, sizeof(core));
      info.Header.Size = 40;
      info.Header.Width = core.bcWidth;
      info.Header.Height = core.bcHeight;
      info.Header.Planes = 1;
      info.Header.Bpp = core.bcBitCount;
      if (core.bcBitCount <= 8) {
        const int32_t count = 1 << core.bcBitCount;
        for (int32_t i = 0; i < count && 26 + i * 3 + 3 <= n; ++i) {
          const uint8_t* p = head.data() + 26 + i * 3;
          info.Colors[size_t(i)] = TFColorA{p[0], p[1], p[2], 0};
        }
      }
    }
    const int64_t absHeight = info.Header.Height < 0 ? -int64_t(info.Header.Height) : info.Header.Height;
    const uint16_t bpp = info.Header.Bpp;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
      LastError = "unsupported bit count " + std::to_string(bpp);
      ResetTo24();
      return false;
    }
    if (info.Header.Width < 0 || !WithinPixelBudget(info.Header.Width, absHeight)) {
      LastError = "image size " + std::to_string(info.Header.Width) + " x " +
                  std::to_string(info.Header.Height) + " is above the pixel budget";
      ResetTo24();
      return false;
    }
    const uint32_t compression = info.Header.Compression;
    const bool rle = compression != 0 && compression != 3;
    TBMInfo layout = info;
    if (rle) layout.Header.Compression = 0;
    SetSizeIndirect(layout);
    // Relayout sets compression 3 only when it was given bit counts, which is not so for empty
    // masks or for depths other than 16 and 32; the file's own value is put back.
    Info.Header.Compression = compression == 3 ? 3 : Info.Header.Compression;
    stream->SetPosition(start + fh.bfOffBits);
    const int64_t afterOffset = std::max<int64_t>(left - fh.bfOffBits, 0);
    if (rle) {
      // The run data is what the file header says, never more than the stream holds.
      const int64_t count = std::clamp<int64_t>(int64_t(fh.bfSize) - fh.bfOffBits, 0, afterOffset);
      std::vector<uint8_t> runs(static_cast<size_t>(count));
      runs.resize(size_t(stream->ReadFully(runs, 0, int32_t(count))));
      if (compression == 1)
        DecodeRLE8(runs);
      else
        DecodeRLE4(runs);
    } else {
      const int64_t want = Info.Header.SizeImage;
      const int64_t pos = stream->GetPosition();
      const int32_t got = want > 0 ? stream->ReadFully(std::span<uint8_t>(Bits, size_t(want)), 0,
                                                       int32_t(std::min(want, afterOffset)))
                                   : 0;
      // Too few bytes: the failure is reported but the picture is not reset, so what arrived can
      // still be shown.
      if (got < want) {
        LastError = std::to_string(pos) + ", read size " + std::to_string(got) + " of " +
                    std::to_string(want) + ", cur pos = " + std::to_string(stream->GetPosition());
        return false;
      }
    }
    if (Info.Header.Bpp == 32 && correctAlpha) CorrectDIB32Alpha(this);
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    ResetTo24();
    return false;
  }
}

bool TFastDIB::LoadFromFile(const std::u16string& fileName, bool correctAlpha) {
  TRef<TStream> stream = ReadFile(fileName);
  if (!stream) {
    LastError = "cannot open the file";
    return false;
  }
  return LoadFromStream(stream.Get(), correctAlpha);
}

// Reads byte pairs. A count above 0 repeats the second byte: 03 07 sets three pixels to 7. After a
// 0 the second byte is a command: 0 starts the next row, 1 ends the picture, 2 moves ahead by the
// columns and rows in the next two bytes, and 3 or more announces that many single pixels, padded
// to an even number of bytes. Rows count from Scanlines[0].
void TFastDIB::DecodeRLE8(const std::vector<uint8_t>& data) {
  // Runs, literals and deltas that leave the image are cut at its edges.
  const int32_t w = Info.Header.Width;
  auto put = [&](int64_t x, int64_t y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < w && y < AbsHeight && Info.Header.Bpp == 8) Scanlines[size_t(y)][x] = v;
  };
  int64_t x = 0, y = 0;
  size_t i = 0;
  while (i + 1 < data.size() && y < AbsHeight) {
    const uint8_t n = data[i], v = data[i + 1];
    i += 2;
    if (n > 0) {
      for (int32_t k = 0; k < n; ++k) put(x++, y, v);
    } else if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      if (i + 1 >= data.size()) break;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {
      for (int32_t k = 0; k < v && i < data.size(); ++k) put(x++, y, data[i++]);
      if (v & 1) ++i;
    }
  }
}

// Follows the same commands as DecodeRLE8, but each byte holds two pixels, the left one in the
// upper half. The run 05 12 therefore writes 1, 2, 1, 2, 1.
void TFastDIB::DecodeRLE4(const std::vector<uint8_t>& data) {
  const int32_t w = Info.Header.Width;
  auto put = [&](int64_t x, int64_t y, uint8_t v) {
    if (x < 0 || y < 0 || x >= w || y >= AbsHeight || Info.Header.Bpp != 4) return;
    uint8_t& b = Scanlines[size_t(y)][x / 2];
    b = (x & 1) ? uint8_t((b & 0xF0) | (v & 0x0F)) : uint8_t((b & 0x0F) | (v << 4));
  };
  int64_t x = 0, y = 0;
  size_t i = 0;
  while (i + 1 < data.size() && y < AbsHeight) {
    const uint8_t n = data[i], v = data[i + 1];
    i += 2;
    if (n > 0) {
      for (int32_t k = 0; k < n; ++k) put(x++, y, (k & 1) ? v & 0x0F : v >> 4);
    } else if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      if (i + 1 >= data.size()) break;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {
      // Five pixels need (5 + 1) / 2 = 3 bytes, and the odd byte count is padded to 4.
      const size_t bytes = (size_t(v) + 1) / 2;
      for (int32_t k = 0; k < v && i + size_t(k) / 2 < data.size(); ++k) {
        const uint8_t b = data[i + size_t(k) / 2];
        put(x++, y, (k & 1) ? b & 0x0F : b >> 4);
      }
      i += bytes + (bytes & 1);
    }
  }
}

namespace {

int32_t ColorTableBytes(const TFastDIB* dib) {
  const TBMInfoHeader& h = dib->Info.Header;
  if (h.ClrUsed != 0) return int32_t(std::min<uint32_t>(h.ClrUsed, 256) * 4);
  if (h.Compression == 3) return 12;
  if (h.Bpp <= 8) return (1 << h.Bpp) * 4;
  return 0;
}

}  // namespace

void TFastDIB::SaveToStream(TStream* stream) {
  const int32_t a = ColorTableBytes(this);
  // 19778 is 0x4D42, which gives the letters BM in little-endian order. 54 is 14 bytes of file
  // header plus 40 of info header; the pixels start behind the colour table, at 1078 for a full
  // 8-bit palette.
  TBitmapFileHeader fh{19778, uint32_t(a) + Info.Header.SizeImage + 54, 0, 0, uint32_t(a + 54)};
  stream->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&fh), sizeof(fh)));
  stream->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&Info), size_t(40 + a)));
  if (Info.Header.SizeImage) stream->WriteBuffer(std::span<const uint8_t>(Bits, Info.Header.SizeImage));
}

void TFastDIB::SaveToFile(const std::u16string& fileName) {
  TRef<TStream> stream = WriteFile(fileName, true);
  if (!stream) throw EStreamWriteError("cannot create the file");
  SaveToStream(stream.Get());
}

// The memory form of a DIB, without the file header: info header, palette or masks, pixels. Up to
// 8 bits the palette is written in full, whatever ClrUsed says, so at 8 bits the pixels begin at
// 40 + 1024 = 1064.
TBytes PackedDIB(TFastDIB* dib) {
  const TBMInfoHeader& h = dib->Info.Header;
  size_t b = 40;
  if (h.Bpp <= 8)
    b = 40 + (size_t(1) << h.Bpp) * 4;
  else if ((h.Bpp == 16 || h.Bpp == 32) && h.Compression == 3)
    b = 52;
  TBytes out(b + h.SizeImage);
  std::memcpy(out.data(), &dib->Info, b);
  if (h.SizeImage) std::memcpy(out.data() + b, dib->Bits, h.SizeImage);
  return out;
}

// Takes the pixels over instead of copying them and leaves the source as an empty DIB. The row
// pointers stay valid, because the block itself does not move.
void TFastDIB::Assign(TRef<TFastDIB> source) {
  if (!source || source.Get() == this) return;
  FBlock = std::move(source->FBlock);
  Bits = source->Bits;
  FreeBits = source->FreeBits;
  Scanlines = std::move(source->Scanlines);
  Info = source->Info;
  // Colors has to point into this object's own Info; taking the source's pointer would tie it to
  // the other DIB.
  Colors = Info.Colors.data();
  BWidth = source->BWidth;
  AbsHeight = source->AbsHeight;
  Gap = source->Gap;
  BSize = source->BSize, GSize = source->GSize, RSize = source->RSize;
  BShr = source->BShr, GShr = source->GShr, RShr = source->RShr;
  GShl = source->GShl, RShl = source->RShl;
  SetTypedRows();
  source->FBlock.reset();
  source->Bits = nullptr;
  source->Scanlines.clear();
  source->SetTypedRows();
  source->Info.Header.Width = source->Info.Header.Height = 0;
  source->AbsHeight = 0;
  source->Info.Header.SizeImage = 0;
  RecreateMacImage();
}

void TFastDIB::MakeCopy(TFastDIB* source, bool copyBits) {
  SetSizeIndirect(source->Info);
  if (copyBits && Info.Header.SizeImage) std::memcpy(Bits, source->Bits, Info.Header.SizeImage);
}

TRef<TFastDIB> TFastDIB::Duplicate() {
  TRef<TFastDIB> d = New<TFastDIB>();
  d->MakeCopy(this, true);
  return d;
}

// y is the row in memory and x the pixel; neither is checked, so both must lie inside the picture.
// The leftmost pixel is in the highest bits: at 1 bit, x = 10 is bit 5 of byte 1. Depths above 8
// give 0.
uint8_t TFastDIB::GetPixelB(int32_t y, int32_t x) const {
  const uint8_t* row = Scanlines[size_t(y)];
  switch (Info.Header.Bpp) {
    case 1:
      return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
      return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    case 8:
      return row[x];
    default:
      return 0;
  }
}

void TFastDIB::SetPixelB(int32_t y, int32_t x, uint8_t c) {
  uint8_t* row = Scanlines[size_t(y)];
  switch (Info.Header.Bpp) {
    case 1: {
      const uint8_t bit = uint8_t(1 << (7 - x % 8));
      row[x / 8] = (c & 1) ? row[x / 8] | bit : row[x / 8] & ~bit;
      break;
    }
    case 4:
      row[x / 2] =
          (x & 1) ? uint8_t((row[x / 2] & 0xF0) | (c & 0x0F)) : uint8_t((row[x / 2] & 0x0F) | (c << 4));
      break;
    case 8:
      row[x] = c;
      break;
    default:
      break;
  }
}

TFColor TFastDIB::GetPixel(int32_t y, int32_t x) const {
  const int32_t bpp = Info.Header.Bpp;
  if (bpp <= 8 && bpp > 0) {
    const TFColorA& c = Colors[GetPixelB(y, x)];
    return TFColor{c.B, c.G, c.R};
  }
  // 16-bit pixels go through the masks in any case, 32-bit ones only with compression 3. In 5-6-5
  // the value 0xF800 gives 0xF800 >> 11 = 31 for red, which Scale8 turns into 255.
  if (bpp == 16 || (bpp == 32 && HasBitFields(this))) {
    const uint32_t v = bpp == 16 ? uint32_t(Pixels16[y][x])
                                 : MaskAt(reinterpret_cast<const TFColorA*>(Scanlines[size_t(y)]), x);
    const uint32_t bm = MaskAt(Colors, 2), gm = MaskAt(Colors, 1), rm = MaskAt(Colors, 0);
    return TFColor{Scale8((v & bm), BSize), Scale8((v & gm) >> GShl, GSize), Scale8((v & rm) >> RShl, RSize)};
  }
  if (bpp == 24) return Pixels24[y][x];
  if (bpp == 32) {
    const TFColorA& c = Pixels32[y][x];
    return TFColor{c.B, c.G, c.R};
  }
  return TFColor{0, 0, 0};
}

void TFastDIB::SetPixel(int32_t y, int32_t x, const TFColor& c) {
  const int32_t bpp = Info.Header.Bpp;
  if (bpp <= 8 && bpp > 0) {
    SetPixelB(y, x, uint8_t(ClosestColor(Colors, (1 << bpp) - 1, c)));
  } else if (bpp == 16 || (bpp == 32 && HasBitFields(this))) {
    // In 5-6-5, red 255, green 128 and blue 0 give 31 << 11 | 32 << 5 = 0xFC00.
    const uint32_t v =
        (uint32_t(c.R >> RShr) << RShl) | (uint32_t(c.G >> GShr) << GShl) | uint32_t(c.B >> BShr);
    if (bpp == 16)
      Pixels16[y][x] = uint16_t(v);
    else
      std::memcpy(Scanlines[size_t(y)] + size_t(x) * 4, &v, 4);
  } else if (bpp == 24) {
    Pixels24[y][x] = c;
  } else if (bpp == 32) {
    TFColorA& p = Pixels32[y][x];
    p.B = c.B;
    p.G = c.G;
    p.R = c.R;
  }
}

void TFastDIB::CopyRect(TFastDIB* source, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                        int32_t sy) {
  if (!source) return;
  int32_t x1 = x, y1 = y, x2 = sx, y2 = sy;
  if (!GetCommonRect(x1, y1, w, h, x2, y2, TSize{Info.Header.Width, AbsHeight},
                     TSize{source->Info.Header.Width, source->AbsHeight}))
    return;
  const int32_t bpp = Info.Header.Bpp;
  for (int32_t r = 0; r < h; ++r) {
    // y counts from the top, while a positive Height stores the bottom row first: in a picture of
    // 10 rows, y = 0 is row 9 in memory.
    const int32_t dr = Info.Header.Height > 0 ? AbsHeight - 1 - (y1 + r) : y1 + r;
    const int32_t sr = source->Info.Header.Height > 0 ? source->AbsHeight - 1 - (y2 + r) : y2 + r;
    // Equal depths copy raw pixels, so palette indices keep their number and take on the target's
    // colours. Below 8 bits pixels share bytes, and differing depths need conversion; both go
    // pixel by pixel.
    if (bpp == source->Info.Header.Bpp && bpp >= 8) {
      const size_t px = size_t(bpp / 8);
      std::memmove(Scanlines[size_t(dr)] + size_t(x1) * px, source->Scanlines[size_t(sr)] + size_t(x2) * px,
                   size_t(w) * px);
    } else {
      for (int32_t c = 0; c < w; ++c) SetPixel(dr, x1 + c, source->GetPixel(sr, x2 + c));
    }
  }
}

// Fills the palette entries from start to end, both included, with a gradient through the given
// colours. Entries 0 to 4 with two colours give a step of 65536 / 4 = 16384; entry 2 has position
// 32768, halfway, so a channel going from 0 to 200 becomes 100.
void TFastDIB::FillColors(int32_t start, int32_t end, const std::vector<TFColor>& colors) {
  start = std::clamp(start, 0, 255);
  end = std::clamp(end, 0, 255);
  if (colors.empty() || end < start) return;
  if (colors.size() == 1 || end == start) {
    for (int32_t i = start; i <= end; ++i) Colors[i] = TFColorA{colors[0].B, colors[0].G, colors[0].R, 0};
    return;
  }
  // Positions along the colour list in 16.16 fixed point.
  const int64_t step = (int64_t(colors.size() - 1) << 16) / (end - start);
  for (int32_t i = start; i <= end; ++i) {
    const int64_t pos = int64_t(i - start) * step;
    // Held to the last pair, since the final position may be exactly the last colour, which has no
    // successor.
    const size_t k = std::min(size_t(pos >> 16), colors.size() - 2);
    const int64_t f = pos - (int64_t(k) << 16);
    auto mix = [&](uint8_t a, uint8_t b) { return uint8_t(a + ((int64_t(b) - a) * f >> 16)); };
    Colors[i] = TFColorA{mix(colors[k].B, colors[k + 1].B), mix(colors[k].G, colors[k + 1].G),
                         mix(colors[k].R, colors[k + 1].R), 0};
  }
}

// Moves the last amount entries of the range to its front: a b c d shifted by 1 becomes d a b c.
// Here end is not included, unlike in FillColors. An amount as large as the range or larger does
// nothing.
void TFastDIB::ShiftColors(int32_t start, int32_t end, int32_t amount) {
  start = std::clamp(start, 0, 256);
  end = std::clamp(end, 0, 256);
  if (amount <= 0 || amount >= end - start) return;
  std::rotate(Colors + start, Colors + end - amount, Colors + end);
}

// ---------------------------------------------------------------------------------------------
// Whole images

int32_t ClosestColor(const TFColorA* table, int32_t lastIndex, const TFColor& c) {
  // The largest possible difference is 3 x 255 = 765, so the first entry always beats the start
  // value. The strict comparison gives equal distances to the lower index.
  int32_t best = 0, bestDiff = 765 + 1;
  for (int32_t i = 0; i <= lastIndex && i < 256; ++i) {
    const int32_t d = std::abs(table[i].B - c.B) + std::abs(table[i].G - c.G) + std::abs(table[i].R - c.R);
    if (d < bestDiff) {
      bestDiff = d;
      best = i;
    }
  }
  return best;
}

// value is a raw pixel in the DIB's own format, not a colour; Clear does that conversion. It is
// repeated to fill 32 bits: 0xA at 4 bits becomes 0xAAAAAAAA, 0x7C00 at 16 bits becomes
// 0x7C007C00.
void ClearB(TFastDIB* dib, uint32_t value) {
  const int32_t bpp = dib->Info.Header.Bpp;
  if (!dib->Bits || dib->Info.Header.SizeImage == 0) return;
  uint32_t pattern;
  if (bpp == 1) {
    pattern = (value & 1) ? 0xFFFFFFFFu : 0;
  } else if (bpp <= 4) {
    const uint32_t b = (value & 0x0F) | (value & 0x0F) << 4;
    pattern = b * 0x01010101u;
  } else if (bpp <= 8) {
    pattern = (value & 0xFF) * 0x01010101u;
  } else if (bpp == 16) {
    pattern = (value & 0xFFFF) * 0x00010001u;
  } else if (bpp == 24) {
    // Three bytes do not divide a 4-byte pattern evenly, so the first row is written pixel by
    // pixel and then copied to the others.
    uint8_t* row = dib->Scanlines[0];
    for (int32_t x = 0; x < dib->Info.Header.Width; ++x) {
      row[x * 3] = uint8_t(value);
      row[x * 3 + 1] = uint8_t(value >> 8);
      row[x * 3 + 2] = uint8_t(value >> 16);
    }
    for (int32_t y = 1; y < dib->AbsHeight; ++y)
      std::memcpy(dib->Scanlines[size_t(y)], row, size_t(dib->BWidth));
    return;
  } else {
    pattern = value;
  }
  const size_t n = dib->Info.Header.SizeImage;
  // Rows take a multiple of 4 bytes, so each one starts at the beginning of the pattern and
  // nothing is left over; the padding is overwritten too.
  for (size_t i = 0; i + 4 <= n; i += 4) std::memcpy(dib->Bits + i, &pattern, 4);
}

void Clear(TFastDIB* dib, const TFColor& c) {
  const int32_t bpp = dib->Info.Header.Bpp;
  if (bpp <= 8) {
    ClearB(dib, uint32_t(ClosestColor(dib->Colors, (1 << bpp) - 1, c)));
  } else if (bpp == 16 || (bpp == 32 && HasBitFields(dib))) {
    ClearB(dib, (uint32_t(c.R >> dib->RShr) << dib->RShl) | (uint32_t(c.G >> dib->GShr) << dib->GShl) |
                    uint32_t(c.B >> dib->BShr));
  } else {
    // The fourth byte is 0, so a 32-bit picture ends up with alpha 0.
    ClearB(dib, uint32_t(c.B) | uint32_t(c.G) << 8 | uint32_t(c.R) << 16);
  }
}

int32_t CountColors(TFastDIB* dib) {
  const TBMInfoHeader& h = dib->Info.Header;
  const int32_t w = h.Width;
  switch (h.Bpp) {
    case 1: {
      bool all0 = true, all1 = true;
      for (int32_t y = 0; y < dib->AbsHeight; ++y)
        for (int32_t i = 0; i < (w + 7) / 8; ++i) {
          all0 = all0 && dib->Scanlines[size_t(y)][i] == 0;
          all1 = all1 && dib->Scanlines[size_t(y)][i] == 255;
        }
      return (all0 || all1) ? 1 : 2;
    }
    case 4:
    case 8: {
      const int32_t limit = 1 << h.Bpp;
      std::vector<bool> seen(size_t(limit), false);
      int32_t n = 0;
      for (int32_t y = 0; y < dib->AbsHeight && n < limit; ++y)
        for (int32_t x = 0; x < w && n < limit; ++x) {
          const uint8_t v = dib->GetPixelB(y, x);
          if (!seen[v]) seen[v] = true, ++n;
        }
      return n;
    }
    case 16: {
      std::vector<bool> seen(65536, false);
      int32_t n = 0;
      for (int32_t y = 0; y < dib->AbsHeight; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const uint16_t v = dib->Pixels16[y][x];
          if (!seen[v]) seen[v] = true, ++n;
        }
      return n;
    }
    case 24:
    case 32: {
      std::vector<bool> seen(size_t(1) << 24, false);
      int32_t n = 0;
      const int32_t px = h.Bpp / 8;
      for (int32_t y = 0; y < dib->AbsHeight; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* p = dib->Scanlines[size_t(y)] + size_t(x) * size_t(px);
          const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
          if (!seen[v]) seen[v] = true, ++n;
        }
      return n;
    }
    default:
      return 0;
  }
}

// Rows are paired by their place in memory, so both pictures need the same row order. Where the
// sizes differ, only the shared part is changed.
void SetAlphaChannel(TFastDIB* dest, TFastDIB* source) {
  if (dest->Info.Header.Bpp != 32 || source->Info.Header.Bpp != 8) return;
  const int32_t w = std::min(dest->Info.Header.Width, source->Info.Header.Width);
  const int32_t h = std::min(dest->AbsHeight, source->AbsHeight);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) dest->Pixels32[y][x].A = source->Pixels8[y][x];
}

void MultiplyAlpha(TFastDIB* dib) {
  if (dib->Info.Header.Bpp != 32) return;
  for (int32_t y = 0; y < dib->AbsHeight; ++y)
    for (int32_t x = 0; x < dib->Info.Header.Width; ++x) {
      TFColorA& p = dib->Pixels32[y][x];
      // Left out because the division by 256 would darken opaque pixels: 255 x 255 / 256 is 254.
      // At alpha 128, 200 becomes 100.
      if (p.A == 255) continue;
      if (p.A == 0) {
        p.B = p.G = p.R = 0;
      } else {
        p.B = uint8_t(p.B * p.A / 256);
        p.G = uint8_t(p.G * p.A / 256);
        p.R = uint8_t(p.R * p.A / 256);
      }
    }
}

void SwapChannels(TFastDIB* dib) {
  const int32_t bpp = dib->Info.Header.Bpp;
  if (bpp != 24 && bpp != 32) return;
  const size_t px = size_t(bpp / 8);
  for (int32_t y = 0; y < dib->AbsHeight; ++y)
    for (int32_t x = 0; x < dib->Info.Header.Width; ++x) {
      uint8_t* p = dib->Scanlines[size_t(y)] + size_t(x) * px;
      std::swap(p[0], p[2]);
    }
}

// Alpha 0 in every pixel is taken to mean that the picture carries no alpha, and the whole of it
// is made opaque. A single other value leaves everything untouched.
void CorrectDIB32Alpha(TFastDIB* dib) {
  ORV_ASSERT(dib->Info.Header.Bpp == 32, "");
  if (dib->Info.Header.Bpp != 32) return;
  const int32_t w = dib->Info.Header.Width;
  for (int32_t y = 0; y < dib->AbsHeight; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (dib->Pixels32[y][x].A != 0) return;
  for (int32_t y = 0; y < dib->AbsHeight; ++y)
    for (int32_t x = 0; x < w; ++x) dib->Pixels32[y][x].A = 255;
}

// Reuses a DIB of the same size and depth with its old pixels still in it; callers that need an
// empty picture must clear it.
void NeedDIB(TRef<TFastDIB>& dib, int32_t width, int32_t height, int32_t bpp) {
  if (!dib) dib = New<TFastDIB>();
  const TBMInfoHeader& h = dib->Info.Header;
  if (h.Width != width || h.Height != height || h.Bpp != bpp) dib->SetSize(width, height, bpp);
}

// ---------------------------------------------------------------------------------------------
// TDibBitmap

namespace {

// The bitmap's row 0 is the last row in memory, so the order is reversed. This is why the
// constructor below passes a negative pitch: each row lies BWidth bytes before the previous one.
TScanLines BottomUpRows(TFastDIB* dib) {
  TScanLines rows(size_t(dib->AbsHeight));
  for (int32_t i = 0; i < dib->AbsHeight; ++i)
    rows[size_t(i)] = dib->Scanlines[size_t(dib->AbsHeight - 1 - i)];
  if (rows.size() > 1) ORV_ASSERT(rows[0] - rows[1] == dib->BWidth, "invalid pitch");
  return rows;
}

}  // namespace

TBitmapClass TDibBitmap::StaticClass() {
  static const TBitmapClassInfo info{"TDibBitmap", TSysBitmap::StaticClass()};
  return &info;
}

// No pixels are copied: the bitmap works on the DIB's own rows, so the DIB must not be given
// another layout while the bitmap lives.
TDibBitmap::TDibBitmap(TFastDIB* dib, bool ownsDib, TPixelFormat* format)
    : TSysBitmap(TSize{dib->Info.Header.Width, dib->AbsHeight}, format, BottomUpRows(dib), -dib->BWidth),
      DIB(TRef<TFastDIB>::Hold(dib, ownsDib)) {}

void TDibBitmap::Dispose() {
  DIB = nullptr;
  TSysBitmap::Dispose();
}

void TDibBitmap::AssignPixels(const TRect& rect, TBitmap* source, const TPoint& pt, int32_t premultiply) {
  TSysBitmap::AssignPixels(rect, source, pt, premultiply);
  if (DIB) DIB->RecreateMacImage();
}

TPixelFormat* DIBPixelFormat(int32_t bpp) {
  switch (bpp) {
    case 8:
      return PF_GRAY8;
    case 15:
      return PF_RGB555;
    case 16:
      return PF_RGB565;
    case 24:
      return PF_BGR8;
    case 32:
      return PF_BGRA8;
    default:
      ORV_ASSERT_FAIL("");
      return nullptr;
  }
}

TRef<TDibBitmap> GetDIBBitmap(TFastDIB* dib, bool ownsDib) {
  TPixelFormat* format = DIBPixelFormat(dib->Info.Header.Bpp);
  // A 16-bit DIB shows its own layout: 5-5-5 unless green has six bits.
  if (dib->Info.Header.Bpp == 16 && dib->GSize != 6) format = PF_RGB555;
  return New<TDibBitmap>(dib, ownsDib, format);
}

TRef<TDibBitmap> AllocDIBBitmap(int32_t width, int32_t height, int32_t bpp) {
  TRef<TFastDIB> dib = New<TFastDIB>();
  // SetSize alone would give 5-5-5 at 16 bits, but DIBPixelFormat answers PF_RGB565 for that
  // depth, so the six green bits are asked for explicitly.
  if (bpp == 16)
    dib->SetSizeEx(width, height, 16, 5, 6, 5);
  else
    dib->SetSize(width, height, bpp);
  return New<TDibBitmap>(dib.Detach(), true, DIBPixelFormat(bpp));
}

TRef<TDibBitmap> AllocDIBBitmap(int32_t width, int32_t height, TPixelFormat* format) {
  TRef<TFastDIB> dib = New<TFastDIB>();
  const int32_t bpp = format ? format->BitsPerPixel : 0;
  if (format == PF_RGB565)
    dib->SetSizeEx(width, height, 16, 5, 6, 5);
  else
    dib->SetSize(width, height, bpp);
  return New<TDibBitmap>(dib.Detach(), true, format);
}

TRef<TBitmap> AllocDIBBitmapHook(int32_t w, int32_t h, TPixelFormat* format, TBitmapClass cls, TBitmap* src,
                                 const TOnBitmapProgress& onProgress) {
  // Formats whose pixels a DIB row cannot hold (not 8, 16, 24 or 32 bits) go down the chain.
  const int32_t bpp = format ? format->BitsPerPixel : 0;
  const bool fits = bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
  if (fits && InheritsFrom(TDibBitmap::StaticClass(), cls)) {
    TRef<TDibBitmap> bmp = AllocDIBBitmap(w, h, format);
    bmp->OnProgress = onProgress;
    if (src) bmp->Assign(src);
    return bmp;
  }
  return PrevAllocBitmap ? PrevAllocBitmap(w, h, format, cls, src, onProgress) : nullptr;
}

}  // namespace orv
