/*
 * Serves pixels of a bitmap that is never stored, by mapping each view position back to a source
 * pixel. The typed readers all run through CopyPixels, which asks GetInternalOffset for the first
 * pixel's position and then walks along the row with the help of BorderCols. Each passes a
 * function that clears alpha in its pixel type, or does nothing where there is none. GetPixels
 * chooses a typed reader by pixel size and writes the result out as bytes.
 */
#include "render3d/TileBitmap.h"

#include <algorithm>

namespace orv {

namespace {

// Cell-relative offset along one axis: a gutter at position 0 repeats the tile's first pixel, one
// at position TileSize + 1 its last.
int32_t AxisOffset(int32_t v, int32_t tile, bool& gutter) {
  // Each cell is the tile plus two gutter pixels, so every gutter passed adds one to the offset.
  // With tiles of 4, view positions 0 and 1 both give source 0, positions 4 and 5 both give 3, and
  // position 6, the next cell's first gutter, has offset 2 and gives 4.
  const int32_t cell = v / (tile + 2);
  const int32_t pos = v % (tile + 2);
  gutter = pos == 0 || pos == tile + 1;
  if (pos == 0) return 2 * cell;
  if (pos == tile + 1) return 2 * cell + 2;
  return 2 * cell + 1;
}

// These formats have no separate alpha to clear, but CopyPixels calls its function for every
// gutter pixel, so they supply one that does nothing.
void KeepAlpha8(uint8_t&) {}
void KeepAlpha16(uint16_t&) {}
void KeepAlpha24(TFColor&) {}
void ClearAlpha32(TFColorA& c) {
  c.A = 0;
}
void ClearAlpha64(TFColor16& c) {
  c.A = 0;
}

}  // namespace

TBitmapClass TTileBitmap::StaticClass() {
  static const TBitmapClassInfo info{"TTileBitmap", TBitmap::StaticClass()};
  return &info;
}

TTileBitmap::TTileBitmap(TRef<TSysBitmap> source, int32_t tilesX, int32_t tilesY, bool /*ownsSource*/) {
  if (!source) {
    ORV_ASSERT_FAIL(ClassName() + ".Create - Source not Assigned");
  } else if (tilesX < 1 || tilesY < 1 || source->Width < tilesX || source->Height < tilesY) {
    // A tile must hold at least one source pixel, or a gutter would repeat a pixel outside it.
    ORV_ASSERT_FAIL(ClassName() + ".Create - Invalid Tile Count");
  } else {
    // A source 8 pixels wide cut into 2 tiles gives tiles of 4 and a view 12 wide, with BorderCols
    // set at columns 0, 5, 6 and 11.
    TileSize = TSize{source->Width / tilesX, source->Height / tilesY};
    Width = source->Width + 2 * tilesX;
    Height = source->Height + 2 * tilesY;
    BorderCols.resize(size_t(Width));
    for (int32_t x = 0; x < Width; ++x) {
      const int32_t pos = x % (TileSize.cx + 2);
      BorderCols[size_t(x)] = pos == 0 || pos == TileSize.cx + 1 ? 1 : 0;
    }
  }
  // The format must be read before the next line moves the source reference away.
  PixelFormat = source ? source->PixelFormat : nullptr;
  Source = std::move(source);
}

void TTileBitmap::Dispose() {
  // The view holds its source either way (a borrowed one must not vanish under it); an owned
  // source goes with it, a borrowed one lives on with its other holders.
  Source = nullptr;
  BorderCols.clear();
  TBitmap::Dispose();
}

bool TTileBitmap::IsGutterRow(int32_t y) const {
  const int32_t pos = y % (TileSize.cy + 2);
  return pos == 0 || pos == TileSize.cy + 1;
}

bool TTileBitmap::GetInternalOffset(int32_t x, int32_t y, int32_t& dx, int32_t& dy) const {
  bool gutterCol = false, gutterRow = false;
  // The column's gutter flag is dropped here because callers can look it up in BorderCols; only
  // the row's flag is returned.
  dx = AxisOffset(x, TileSize.cx, gutterCol);
  dy = AxisOffset(y, TileSize.cy, gutterRow);
  return gutterRow;
}

template <class T>
void TTileBitmap::CopyPixels(const char* op, std::span<T> buf, int32_t offset, int32_t x, int32_t y,
                             int32_t count, void (*clearAlpha)(T&)) {
  // The sum is formed in 64 bits so that it cannot overflow. The buffer must hold the full count
  // asked for, even if the row ends sooner.
  if (offset < 0 || int64_t(offset) + count > int64_t(buf.size())) {
    ORV_ASSERT_FAIL("");
    return;
  }
  // The source row is read as an array of T below, so the pixel size has to match exactly.
  if (!Source || !PixelFormat || PixelFormat->BytesPerPixel != int32_t(sizeof(T))) {
    ORV_ASSERT_FAIL(ClassName() + "." + op + " - Invalid Pixel Format");
    return;
  }
  // Outside the view nothing is read; a count past the row's end stops at the end.
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  count = std::min(count, Width - x);
  int32_t dx = 0, dy = 0;
  const bool gutterRow = GetInternalOffset(x, y, dx, dy);
  // For a gutter row, the offset leads to the tile's nearest edge row.
  const T* row = reinterpret_cast<const T*>(Source->ScanLines[size_t(y - dy)]);
  int32_t col = x - dx;
  for (int32_t i = 0; i < count; ++i) {
    T& dst = buf[size_t(offset + i)];
    dst = row[col];
    const bool gutterCol = BorderCols[size_t(x + i)] != 0;
    if (gutterRow || gutterCol) clearAlpha(dst);
    // The source column stays put when stepping between a gutter and its tile, and advances when
    // both view columns are of the same kind. With tiles of 4, columns 0 to 7 read source 0, 0, 1,
    // 2, 3, 3, 4, 4. Two adjacent gutters belong to different tiles, hence the step from 3 to 4.
    // The test on i keeps the lookup inside BorderCols.
    if (i + 1 < count && gutterCol == (BorderCols[size_t(x + i + 1)] != 0)) ++col;
  }
}

void TTileBitmap::GetPixels8(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  CopyPixels<uint8_t>("GetPixels8", buf, offset, x, y, count, KeepAlpha8);
}

void TTileBitmap::GetPixels16(std::span<uint16_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  CopyPixels<uint16_t>("GetPixels16", buf, offset, x, y, count, KeepAlpha16);
}

void TTileBitmap::GetPixels24(std::span<TFColor> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  CopyPixels<TFColor>("GetPixels24", buf, offset, x, y, count, KeepAlpha24);
}

void TTileBitmap::GetPixels32(std::span<TFColorA> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  CopyPixels<TFColorA>("GetPixels32", buf, offset, x, y, count, ClearAlpha32);
}

void TTileBitmap::GetPixels64(std::span<TFColor16> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  CopyPixels<TFColor16>("GetPixels64", buf, offset, x, y, count, ClearAlpha64);
}

// Returns the number of bytes for the pixels served, or 0 when the request is refused. The count
// is cut to the row's end before the space check, so the buffer only needs room for pixels that
// exist.
int32_t TTileBitmap::GetPixels(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) {
  if (!GetPixelsArgsValid(offset, x, y)) return 0;
  count = std::min(count, Width - x);
  if (count < 1) return 0;
  const int32_t bpp = PixelFormat ? PixelFormat->BytesPerPixel : 0;
  const int64_t bytes = int64_t(count) * bpp;
  if (int64_t(buf.size()) - offset < bytes) {
    ORV_ASSERT_FAIL(ClassName() + ".GetPixels - Not Enought Pixel Buffer Space");
    return 0;
  }
  uint8_t* out = buf.data() + offset;
  switch (bpp) {
    case 1:
      GetPixels8(buf, offset, x, y, count);
      break;
    case 2: {
      // The typed reader fills a separate array of words, so the byte buffer needs no particular
      // alignment. The bytes are then written low first: 0x1234 becomes 0x34, 0x12.
      std::vector<uint16_t> words(size_t(count), 0);
      GetPixels16(words, 0, x, y, count);
      for (int32_t i = 0; i < count; ++i) {
        out[2 * i] = uint8_t(words[size_t(i)] & 0xFF);
        out[2 * i + 1] = uint8_t(words[size_t(i)] >> 8);
      }
      break;
    }
    case 3: {
      std::vector<TFColor> colors(size_t(count), TFColor{0, 0, 0});
      GetPixels24(colors, 0, x, y, count);
      for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < 3; ++k) out[3 * i + k] = colors[size_t(i)][k];
      break;
    }
    case 4: {
      std::vector<TFColorA> colors(size_t(count), TFColorA{0, 0, 0, 0});
      GetPixels32(colors, 0, x, y, count);
      for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < 4; ++k) out[4 * i + k] = colors[size_t(i)][k];
      break;
    }
    default:
      // No byte form for this pixel size: nothing copied, and nothing claimed to be.
      ORV_ASSERT_FAIL("");
      // A missing pixel format, taken as size 0, ends here too, as do 8-byte pixels, which
      // GetPixels64 serves instead.
      return 0;
  }
  return int32_t(bytes);
}

}  // namespace orv
