#include "render3d/TileBitmap.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A W x H BGRA source whose pixel (x, y) has blue x, green y, red 100 + x + W * y and alpha 200.
TRef<TSysDirectWrapper> MakeSource(int32_t w, int32_t h, TPixelFormat* format = PF_BGRA8) {
  TRef<TSysDirectWrapper> src = AllocDirectSysBitmap(w, h, format);
  const int32_t bpp = format->BytesPerPixel;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t k = 0; k < bpp; ++k) {
        const uint8_t v = k == 0 ? uint8_t(x) : k == 1 ? uint8_t(y) : k == 2 ? uint8_t(100 + x + w * y) : 200;
        src->ScanLines[size_t(y)][size_t(x * bpp + k)] = v;
      }
  return src;
}

TFColorA SourcePixel(int32_t w, int32_t x, int32_t y, uint8_t alpha) {
  return TFColorA{uint8_t(x), uint8_t(y), uint8_t(100 + x + w * y), alpha};
}

TEST(TileBitmap, LayoutOfFourByTwoInTwoTiles) {
  TRef<TTileBitmap> view = New<TTileBitmap>(MakeSource(4, 2), 2, 1, true);
  EXPECT_EQ(view->Width, 8);
  EXPECT_EQ(view->Height, 4);
  EXPECT_EQ(view->PixelFormat, PF_BGRA8);
  EXPECT_EQ(view->TileSize, (TSize{2, 2}));
  EXPECT_EQ(view->BorderCols, (std::vector<uint8_t>{1, 0, 0, 1, 1, 0, 0, 1}));
  // Every view row reads the source row its cell position names: 0, 0, 1, 1.
  const int32_t sourceRow[4] = {0, 0, 1, 1};
  const int32_t sourceCol[8] = {0, 0, 1, 1, 2, 2, 3, 3};
  for (int32_t y = 0; y < 4; ++y) {
    SCOPED_TRACE(y);
    std::vector<TFColorA> row(8);
    view->GetPixels32(row, 0, 0, y, 8);
    const bool gutterRow = y == 0 || y == 3;
    for (int32_t x = 0; x < 8; ++x) {
      const bool transparent = gutterRow || view->BorderCols[size_t(x)];
      EXPECT_EQ(row[size_t(x)], SourcePixel(4, sourceCol[x], sourceRow[y], transparent ? 0 : 200)) << x;
    }
  }
}

TEST(TileBitmap, InternalOffsetAndReadsFromMidRow) {
  TRef<TTileBitmap> view = New<TTileBitmap>(MakeSource(6, 6), 2, 3, false);
  ASSERT_EQ(view->TileSize, (TSize{3, 2}));
  // Cells are 5 columns and 4 rows wide.
  struct TCase {
    int32_t X, Y, DX, DY;
    bool GutterRow;
  } cases[] = {
      {0, 0, 0, 0, true}, {1, 1, 1, 1, false}, {4, 2, 2, 1, false},
      {5, 3, 2, 2, true}, {9, 4, 4, 2, true},  {7, 11, 3, 6, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    int32_t dx = -1, dy = -1;
    EXPECT_EQ(view->GetInternalOffset(c.X, c.Y, dx, dy), c.GutterRow);
    EXPECT_EQ(dx, c.DX);
    EXPECT_EQ(dy, c.DY);
  }
  // A read that starts on a right gutter and crosses into the next cell: view columns 4..7 of row
  // 6 (cell 1, second inner row = source row 3) give source columns 2, 3, 3, 4.
  std::vector<TFColorA> px(6, TFColorA{9, 9, 9, 9});
  view->GetPixels32(px, 1, 4, 6, 4);
  EXPECT_EQ(px[0], (TFColorA{9, 9, 9, 9}));
  EXPECT_EQ(px[1], SourcePixel(6, 2, 3, 0));
  EXPECT_EQ(px[2], SourcePixel(6, 3, 3, 0));
  EXPECT_EQ(px[3], SourcePixel(6, 3, 3, 200));
  EXPECT_EQ(px[4], SourcePixel(6, 4, 3, 200));
  EXPECT_EQ(px[5], (TFColorA{9, 9, 9, 9}));
}

TEST(TileBitmap, ByteFormsPerPixelSize) {
  // Formats without alpha (or whose alpha the view does not know) are copied unchanged; the byte
  // form agrees with the typed forms.
  struct TCase {
    TPixelFormat* Format;
  } cases[] = {{PF_GRAY8}, {PF_GRAY16}, {PF_BGR8}, {PF_BGRA8}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Format->BytesPerPixel);
    const int32_t bpp = c.Format->BytesPerPixel;
    TRef<TTileBitmap> view = New<TTileBitmap>(MakeSource(4, 2, c.Format), 2, 1, true);
    std::vector<uint8_t> bytes(size_t(8 * bpp) + 2, 0xEE);
    EXPECT_EQ(view->GetPixels(bytes, 2, 0, 1, 8), 8 * bpp);
    EXPECT_EQ(bytes[0], 0xEE);
    const int32_t sourceCol[8] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (int32_t x = 0; x < 8; ++x) {
      SCOPED_TRACE(x);
      const bool gutter = view->BorderCols[size_t(x)] != 0;
      EXPECT_EQ(bytes[size_t(2 + x * bpp)], uint8_t(sourceCol[x]));
      if (bpp >= 2) {
        EXPECT_EQ(bytes[size_t(2 + x * bpp + 1)], 0);
      }
      if (bpp >= 3) {
        EXPECT_EQ(bytes[size_t(2 + x * bpp + 2)], uint8_t(100 + sourceCol[x]));
      }
      if (bpp == 4) {
        EXPECT_EQ(bytes[size_t(2 + x * bpp + 3)], gutter ? 0 : 200);
      }
    }
  }
}

TEST(TileBitmap, SixtyFourBitAlphaAndCountClamp) {
  TRef<TSysDirectWrapper> src = AllocDirectSysBitmap(2, 2, PF_BGRA16);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x)
      reinterpret_cast<TFColor16*>(src->ScanLines[size_t(y)])[x] =
          TFColor16{uint16_t(1000 + x), uint16_t(2000 + y), 3000, 60000};
  TRef<TTileBitmap> view = New<TTileBitmap>(src, 1, 1, false);
  ASSERT_EQ(view->Width, 4);
  std::vector<TFColor16> px(10, TFColor16{7, 7, 7, 7});
  // Count past the row's end stops at the end.
  view->GetPixels64(px, 0, 0, 1, 10);
  EXPECT_EQ(px[0], (TFColor16{1000, 2000, 3000, 0}));
  EXPECT_EQ(px[1], (TFColor16{1000, 2000, 3000, 60000}));
  EXPECT_EQ(px[2], (TFColor16{1001, 2000, 3000, 60000}));
  EXPECT_EQ(px[3], (TFColor16{1001, 2000, 3000, 0}));
  EXPECT_EQ(px[4], (TFColor16{7, 7, 7, 7}));
  // The byte form has no 8-byte path: it reports and claims nothing.
  test::TStdOutCapture out;
  std::vector<uint8_t> bytes(64, 0xEE);
  EXPECT_EQ(view->GetPixels(bytes, 0, 0, 0, 4), 0);
  EXPECT_TRUE(out.Contains("Assertion"));
  EXPECT_EQ(bytes[0], 0xEE);
}

TEST(TileBitmap, ByteFormClampsAndReportsBadArguments) {
  TRef<TTileBitmap> view = New<TTileBitmap>(MakeSource(4, 2), 2, 1, true);
  std::vector<uint8_t> bytes(64, 0xEE);
  // From column 6 only two pixels remain in the row.
  EXPECT_EQ(view->GetPixels(bytes, 0, 6, 1, 100), 8);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[8], 0xEE);
  struct TCase {
    int32_t BufSize, Offset, X, Y, Count;
    const char* Message;
  } cases[] = {
      {64, 0, 8, 0, 1, "Assertion: TTileBitmap.GetPixels (X,Y) out of Bitmap.Size"},
      {64, 0, -1, 0, 1, "Assertion: TTileBitmap.GetPixels (X,Y) out of Bitmap.Size"},
      {64, 0, 0, 4, 1, "Assertion: TTileBitmap.GetPixels (X,Y) out of Bitmap.Size"},
      {64, -1, 0, 0, 1, "Assertion: TTileBitmap.GetPixels - Offset out of Bounds"},
      {10, 4, 0, 0, 2, "Assertion: TTileBitmap.GetPixels - Not Enought Pixel Buffer Space"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    test::TStdOutCapture out;
    std::vector<uint8_t> buf(size_t(c.BufSize), 0xEE);
    EXPECT_EQ(view->GetPixels(buf, c.Offset, c.X, c.Y, c.Count), 0);
    EXPECT_TRUE(out.Contains(c.Message)) << out.Text();
    EXPECT_EQ(buf, std::vector<uint8_t>(size_t(c.BufSize), 0xEE));
  }
  // Nothing to copy is no error.
  test::TStdOutCapture out;
  EXPECT_EQ(view->GetPixels(bytes, 0, 0, 0, 0), 0);
  EXPECT_TRUE(out.Text().empty());
}

TEST(TileBitmap, TypedFormsRefuseUnsafeReads) {
  TRef<TTileBitmap> view = New<TTileBitmap>(MakeSource(4, 2), 2, 1, true);
  test::TStdOutCapture out;
  // Offset + Count past the buffer: reported, nothing written.
  std::vector<TFColorA> small(3, TFColorA{9, 9, 9, 9});
  view->GetPixels32(small, 1, 0, 1, 3);
  EXPECT_TRUE(out.Contains("Assertion"));
  EXPECT_EQ(small, std::vector<TFColorA>(3, TFColorA{9, 9, 9, 9}));
  // A pixel type that does not match the view's format.
  out.Clear();
  std::vector<TFColor> rgb(8);
  view->GetPixels24(rgb, 0, 0, 1, 8);
  EXPECT_TRUE(out.Contains("Assertion: TTileBitmap.GetPixels24 - Invalid Pixel Format"));
  // Outside the view nothing is read.
  view->GetPixels32(small, 0, 0, 9, 1);
  EXPECT_EQ(small[0], (TFColorA{9, 9, 9, 9}));
}

TEST(TileBitmap, BadSourcesGiveEmptyViews) {
  struct TCase {
    int32_t W, H, TilesX, TilesY;
    const char* Message;
  } cases[] = {
      {0, 0, 1, 1, "Assertion: TTileBitmap.Create - Source not Assigned"},
      {4, 2, 0, 1, "Assertion: TTileBitmap.Create - Invalid Tile Count"},
      {4, 2, 1, -1, "Assertion: TTileBitmap.Create - Invalid Tile Count"},
      {4, 2, 5, 1, "Assertion: TTileBitmap.Create - Invalid Tile Count"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    test::TStdOutCapture out;
    TRef<TSysBitmap> src;
    if (c.W > 0) src = MakeSource(c.W, c.H);
    TRef<TTileBitmap> view = New<TTileBitmap>(src, c.TilesX, c.TilesY, true);
    EXPECT_TRUE(out.Contains(c.Message)) << out.Text();
    EXPECT_EQ(view->Width, 0);
    EXPECT_EQ(view->Height, 0);
    std::vector<uint8_t> bytes(16, 0xEE);
    out.Clear();
    EXPECT_EQ(view->GetPixels(bytes, 0, 0, 0, 1), 0);
    EXPECT_TRUE(out.Contains("out of Bitmap.Size"));
  }
}

TEST(TileBitmap, UnevenSourceKeepsReadsInside) {
  // 5 x 3 in 2 x 2 tiles: tiles of 2 x 1, the leftover column and row form a partial last cell.
  TRef<TTileBitmap> view = New<TTileBitmap>(MakeSource(5, 3), 2, 2, true);
  ASSERT_EQ(view->Width, 9);
  ASSERT_EQ(view->Height, 7);
  for (int32_t y = 0; y < view->Height; ++y) {
    std::vector<TFColorA> row(9);
    view->GetPixels32(row, 0, 0, y, 9);
    for (int32_t x = 0; x < 9; ++x) {
      EXPECT_LT(row[size_t(x)].B, 5) << x << "," << y;
      EXPECT_LT(row[size_t(x)].G, 3) << x << "," << y;
    }
  }
}

TEST(TileBitmap, HoldsItsSource) {
  TRef<TSysDirectWrapper> src = MakeSource(2, 2);
  TSysDirectWrapper* raw = src.Get();
  {
    TRef<TTileBitmap> view = New<TTileBitmap>(src, 1, 1, false);
    src = nullptr;
    std::vector<TFColorA> px(1);
    view->GetPixels32(px, 0, 1, 1, 1);
    EXPECT_EQ(px[0], SourcePixel(2, 0, 0, 200));
    EXPECT_EQ(raw->RefCount(), 1);
  }
}

}  // namespace
}  // namespace orv
