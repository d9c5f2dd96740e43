/*
 * Checks the bitmap class TFastDIB from its memory layout up to reading and writing BMP data. Rows
 * lie in memory with the bottom row first and are padded to a multiple of 4 bytes, so many
 * expected values turn on whether a row is counted in memory or from the top. The layout tests
 * come first, then colour conversion and pixel access, views that show the same memory top row
 * first, whole-image tools, and files built byte by byte. Refused sizes throw from the layout
 * calls, while a failed load returns false and leaves a text in LastError.
 */
#include "imaging/FastDIB.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/PixelBudget.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A 16-bit image keeps its red, green and blue masks in the first three colour table entries.
// Copying the four bytes reads one as a number without breaking the aliasing rules.
uint32_t Mask(const TFastDIB* dib, int i) {
  uint32_t v;
  std::memcpy(&v, &dib->Colors[i], 4);
  return v;
}

TEST(FastDIBLayout, RowSizesGapsAndMasks) {
  struct Case {
    int32_t w, h, bpp, bwidth, gap;
  };
  // A row takes its bits rounded up to whole bytes, then to a multiple of 4; Gap is the
  // difference. Nine 1-bit pixels need 2 bytes, so BWidth is 4 and Gap 2; three 24-bit pixels need
  // 9, so 12 and 3.
  const Case cases[] = {{3, 2, 24, 12, 3}, {3, 2, 32, 12, 0}, {9, 1, 1, 4, 2},
                        {3, 1, 4, 4, 2},   {5, 3, 8, 8, 3},   {3, 2, 16, 8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    TRef<TFastDIB> dib = New<TFastDIB>();
    dib->SetSize(c.w, c.h, c.bpp);
    EXPECT_EQ(dib->BWidth, c.bwidth);
    EXPECT_EQ(dib->Gap, c.gap);
    EXPECT_EQ(int64_t(dib->Info.Header.SizeImage), c.h * c.bwidth);
    ASSERT_EQ(dib->Scanlines.size(), size_t(c.h));
    for (int32_t i = 0; i < c.h; ++i) EXPECT_EQ(dib->Scanlines[size_t(i)], dib->Bits + i * c.bwidth);
    // New blocks are zero-filled.
    for (uint32_t i = 0; i < dib->Info.Header.SizeImage; ++i) ASSERT_EQ(dib->Bits[i], 0);
  }
  TRef<TFastDIB> dib = New<TFastDIB>();
  // Plain SetSize lays 16-bit pixels out as 5-5-5: compression 0, with the masks filled in all the
  // same.
  dib->SetSize(10, 10, 16);
  EXPECT_EQ(int64_t(dib->Info.Header.Compression), 0);
  EXPECT_EQ(Mask(dib.Get(), 0), 0x7C00u);
  EXPECT_EQ(Mask(dib.Get(), 1), 0x03E0u);
  EXPECT_EQ(Mask(dib.Get(), 2), 0x001Fu);
  // The same size keeps the buffer; another one makes a new one.
  uint8_t* bits = dib->Bits;
  dib->SetSize(10, 10, 16);
  EXPECT_EQ(dib->Bits, bits);
  // Size and depth are unchanged here, yet the channel widths must still be taken over: green
  // gains a bit, and compression becomes 3, the BMP code for explicit masks.
  dib->SetSizeEx(10, 10, 16, 5, 6, 5);
  EXPECT_EQ(int64_t(dib->Info.Header.Compression), 3);
  EXPECT_EQ(Mask(dib.Get(), 0), 0xF800u);
  EXPECT_EQ(Mask(dib.Get(), 1), 0x07E0u);
  EXPECT_EQ(Mask(dib.Get(), 2), 0x001Fu);
  int changes = 0;
  // The callback is set after the earlier layouts, so the count covers the one call below.
  dib->OnChange = [&](TFastDIB*) { ++changes; };
  dib->SetSize(11, 10, 24);
  EXPECT_EQ(changes, 1);
}

// The layout for a writer of every row is SetSize's; only the row padding is cleared (the heap is
// dirtied with blocks of the same size first, so uncleared padding would show).
TEST(FastDIBLayout, OverwriteLayoutClearsOnlyThePadding) {
  struct Case {
    int32_t w, h, bpp;
  };
  // The rows cover paddings of 1, 3, 0 and 2 bytes: 1001 * 3 = 3003 is padded to 3004, while 64 *
  // 4 = 256 needs nothing.
  const Case cases[] = {{1001, 601, 24}, {3, 2, 24}, {5, 3, 8}, {333, 117, 8}, {64, 64, 32}, {3, 2, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.bpp));
    TRef<TFastDIB> cleared = New<TFastDIB>();
    cleared->SetSize(c.w, c.h, c.bpp);
    {
      // These blocks are freed at the closing brace, before the layout under test is made, so the
      // allocator may hand one of them out again with its 0xA5 bytes.
      std::vector<std::vector<uint8_t>> dirt(4, std::vector<uint8_t>(cleared->Info.Header.SizeImage, 0xA5));
      ASSERT_EQ(dirt[3][0], 0xA5);
    }
    TRef<TFastDIB> dib = New<TFastDIB>();
    int changes = 0;
    dib->OnChange = [&](TFastDIB*) { ++changes; };
    dib->SetSizeForOverwrite(c.w, c.h, c.bpp);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(dib->BWidth, cleared->BWidth);
    EXPECT_EQ(dib->Gap, cleared->Gap);
    EXPECT_EQ(dib->Info.Header.SizeImage, cleared->Info.Header.SizeImage);
    EXPECT_EQ(int64_t(dib->Info.Header.Bpp), c.bpp);
    ASSERT_EQ(dib->Scanlines.size(), size_t(c.h));
    for (int32_t y = 0; y < c.h; ++y) {
      EXPECT_EQ(dib->Scanlines[size_t(y)], dib->Bits + y * dib->BWidth);
      // Only the tail of the row is read, since the pixel bytes have no promised value until the
      // caller writes them. For a 3-pixel 24-bit row these are bytes 9 to 11.
      for (int32_t i = dib->BWidth - dib->Gap; i < dib->BWidth; ++i)
        ASSERT_EQ(dib->Scanlines[size_t(y)][i], 0);
    }
    // The same size again keeps the block and what was written into it.
    dib->Bits[0] = 7;
    uint8_t* bits = dib->Bits;
    dib->SetSizeForOverwrite(c.w, c.h, c.bpp);
    EXPECT_EQ(dib->Bits, bits);
    EXPECT_EQ(dib->Bits[0], 7);
  }
  // Above the budget it refuses like SetSize.
  TRef<TFastDIB> dib = New<TFastDIB>();
  // The bad size here is a negative width; it raises the same error type as in SetSize.
  EXPECT_THROW(dib->SetSizeForOverwrite(-1, 5, 24), EDIBSizeError);
}

TEST(FastDIBLayout, SizesAboveTheBudgetAreRefused) {
  TRef<TFastDIB> dib = New<TFastDIB>();
  dib->SetSize(4, 4, 24);
  // The image would take 65536 * 65536 * 4 = 2^34 bytes. That is 0 modulo 2^32, so a size worked
  // out in 32 bits would look harmless.
  EXPECT_THROW(dib->SetSize(65536, 65536, 32), EDIBSizeError);
  EXPECT_THROW(dib->SetSize(-1, 4, 32), EDIBSizeError);
  // A bit count from a file's header cannot make the rows huge either.
  EXPECT_THROW(dib->SetSize(1282, 768, 65535), EDIBSizeError);
  // A refused size must leave the previous 4 x 4 layout in place, so the check has to come before
  // any field is changed.
  EXPECT_EQ(int64_t(dib->Info.Header.Width), 4);
  EXPECT_EQ(dib->BWidth, 12);
}

TEST(FastDIBColors, ScaleAndConversions) {
  struct Case {
    uint32_t v;
    int32_t bits;
    uint8_t out;
  };
  // An n-bit value is stretched so that its maximum becomes 255, with rounding: 4 in 3 bits is 4 *
  // 255 / 7 = 145.7, giving 146.
  for (const Case& c : {Case{31, 5, 255}, Case{1, 2, 85}, Case{1, 1, 255}, Case{5, 4, 85}, Case{4, 3, 146},
                        Case{63, 6, 255}, Case{200, 8, 200}})
    EXPECT_EQ(Scale8(c.v, c.bits), c.out) << c.v << "/" << c.bits;
  EXPECT_EQ(ColorToInt(FRGB(1, 2, 3)), 0x030201u);
  EXPECT_EQ(IntToColor(0x030201u), FRGB(1, 2, 3));
  // The two alpha conversions use different byte orders and are not inverses. ColorToIntA puts the
  // fourth argument in the lowest byte, while IntToColorA reads it from the highest.
  EXPECT_EQ(ColorToIntA(FRGBA(1, 2, 3, 4)), 0x03020104u);
  EXPECT_EQ(IntToColorA(0x04030201u), FRGBA(1, 2, 3, 4));
  int32_t r, g, b;
  // The widths are the numbers of set bits in the masks: 0x07E0 has six.
  MaskToInt(0xF800, 0x07E0, 0x1F, r, g, b);
  EXPECT_EQ((std::vector<int32_t>{r, g, b}), (std::vector<int32_t>{5, 6, 5}));
  const TFColorA table[3] = {{0, 0, 0, 0}, {10, 10, 10, 0}, {10, 10, 10, 0}};
  // Entries 1 and 2 are equally near, and the lower index is returned. With 0 as the second
  // argument the answer stays 0, although entry 1 is nearer.
  EXPECT_EQ(ClosestColor(table, 2, TFColor{9, 12, 10}), 1);
  EXPECT_EQ(ClosestColor(table, 0, TFColor{9, 12, 10}), 0);
}

TEST(FastDIBPixels, EveryBitCountRoundTrips) {
  for (int32_t bpp : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bpp);
    TRef<TFastDIB> dib = New<TFastDIB>();
    dib->SetSize(13, 3, bpp);
    if (bpp <= 8) {
      dib->Colors[0] = {0, 0, 0, 0};
      dib->Colors[1] = {255, 255, 255, 0};
      dib->SetPixelB(2, 9, 1);
      EXPECT_EQ(dib->GetPixelB(2, 9), 1);
      // At 1 bit per pixel, pixels 8, 9 and 10 share a byte, and at 4 bits 8 and 9 do. A write
      // that disturbed its neighbours would show here.
      EXPECT_EQ(dib->GetPixelB(2, 8), 0);
      EXPECT_EQ(dib->GetPixelB(2, 10), 0);
      EXPECT_EQ(dib->GetPixel(2, 9), (TFColor{255, 255, 255}));
    } else {
      // Channels of 0 and 255 survive the 5 bits of a 16-bit pixel exactly; most values between
      // them would come back changed.
      dib->SetPixel(1, 12, FRGB(255, 0, 255));
      EXPECT_EQ(dib->GetPixel(1, 12), FRGB(255, 0, 255));
      EXPECT_EQ(dib->GetPixel(1, 11), FRGB(0, 0, 0));
    }
  }
}

TEST(FastDIBView, BottomUpRowsAndAllocation) {
  TRef<TFastDIB> dib = New<TFastDIB>();
  dib->SetSize(3, 2, 24);
  TRef<TDibBitmap> view = GetDIBBitmap(dib.Get(), false);
  EXPECT_EQ(view->ScanLines[0], dib->Scanlines[1]);
  // The view starts at the last memory row and steps backwards, hence the negative pitch.
  EXPECT_EQ(view->RowPitch, -12);
  EXPECT_EQ(view->PixelFormat, PF_BGR8);
  for (TBitmapClass cls : {ClassOf<TDibBitmap>(), ClassOf<TSysBitmap>(), ClassOf<TBitmap>()}) {
    TRef<TBitmap> bmp = AllocBitmap(4, 3, PF_BGRA8, cls, nullptr, nullptr);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->ClassType(), ClassOf<TDibBitmap>()) << cls->Name;
  }
  TRef<TSysBitmap> sys = AllocSysBitmap(4, 3, PF_BGRA8);
  auto* dibView = dynamic_cast<TDibBitmap*>(sys.Get());
  ASSERT_NE(dibView, nullptr);
  EXPECT_EQ(dibView->DIB->RefCount(), 1);  // the view's own: nobody else holds the DIB
  EXPECT_EQ(int64_t(dibView->DIB->Info.Header.Bpp), 32);
  // An owning view keeps its DIB alive after the creator lets go (the view above holds one more
  // reference while it lives).
  TFastDIB* raw = dib.Get();
  // Detach gives the creator's reference to the view and leaves dib empty, which is why the raw
  // pointer is saved first.
  TRef<TDibBitmap> owning = GetDIBBitmap(dib.Detach(), true);
  EXPECT_EQ(owning->DIB.Get(), raw);
  view = nullptr;
  EXPECT_EQ(raw->RefCount(), 1);
}

TEST(FastDIBView, SixteenBitViewAgreesWithTheDIB) {
  TRef<TDibBitmap> bmp = AllocDIBBitmap(4, 4, 16);
  EXPECT_EQ(bmp->PixelFormat, PF_RGB565);
  TRef<TDirectBitmap> src = New<TDirectBitmap>(1, 1, PF_BGRA8);
  src->Rows32[0][0] = TFColorA{255, 0, 255, 255};
  // The rectangle covers one pixel, column 2 of view row 1. With 4 rows that is memory row 4 - 1 -
  // 1 = 2.
  bmp->AssignPixels(Rect(2, 1, 3, 2), src.Get(), Point(0, 0), 0);
  // View row 1 is memory row 2.
  EXPECT_EQ(bmp->DIB->GetPixel(2, 2), FRGB(255, 0, 255));
  EXPECT_EQ(bmp->DIB->GetPixel(1, 2), FRGB(0, 0, 0));
}

TEST(FastDIBTools, ClearAlphaAndChannels) {
  TRef<TFastDIB> dib = New<TFastDIB>();
  dib->SetSize(3, 2, 32);
  // The lowest byte of the value goes to blue, the first field, and the highest to alpha.
  ClearB(dib.Get(), 0x04030201u);
  EXPECT_EQ(dib->Pixels32[1][2], (TFColorA{1, 2, 3, 4}));
  ClearB(dib.Get(), 0x00030201u);
  // With alpha zero throughout, the image is made opaque. Once some pixel has an alpha, as below,
  // the call leaves the 7 alone.
  CorrectDIB32Alpha(dib.Get());
  EXPECT_EQ(dib->Pixels32[0][0].A, 255);
  dib->Pixels32[1][1].A = 7;
  CorrectDIB32Alpha(dib.Get());
  EXPECT_EQ(dib->Pixels32[1][1].A, 7);
  EXPECT_EQ(dib->Pixels32[0][0].A, 255);
  dib->Pixels32[0][0] = TFColorA{200, 100, 0, 128};
  dib->Pixels32[0][1] = TFColorA{200, 100, 50, 0};
  // Each colour is scaled by alpha / 255: 200 * 128 / 255 is about 100. Alpha 0 wipes the colour
  // entirely.
  MultiplyAlpha(dib.Get());
  EXPECT_EQ(dib->Pixels32[0][0], (TFColorA{100, 50, 0, 128}));
  EXPECT_EQ(dib->Pixels32[0][1], (TFColorA{0, 0, 0, 0}));
  SwapChannels(dib.Get());
  EXPECT_EQ(dib->Pixels32[0][0], (TFColorA{0, 50, 100, 128}));
  TRef<TFastDIB> d24 = New<TFastDIB>();
  d24->SetSize(5, 3, 24);
  Clear(d24.Get(), FRGB(9, 8, 7));
  EXPECT_EQ(d24->Pixels24[2][4], FRGB(9, 8, 7));
  EXPECT_EQ(d24->Bits[15], 0);  // padding byte of row 0 untouched
  EXPECT_EQ(CountColors(d24.Get()), 1);
  d24->SetPixel(0, 0, FRGB(1, 1, 1));
  EXPECT_EQ(CountColors(d24.Get()), 2);
  dib->SetSize(4, 1, 8);
  for (int i = 0; i < 8; ++i) dib->Colors[i] = TFColorA{uint8_t(i), 0, 0, 0};
  // Rotates entries 2 to 5 by one place; the end index 6 is not included. The last one wraps
  // round, so 2, 3, 4, 5 becomes 5, 2, 3, 4.
  dib->ShiftColors(2, 6, 1);
  EXPECT_EQ(dib->Colors[2].B, 5);
  EXPECT_EQ(dib->Colors[3].B, 2);
  EXPECT_EQ(dib->Colors[6].B, 6);
}

TEST(FastDIBTools, CopyRectCountsRowsFromTheTop) {
  TRef<TFastDIB> src = New<TFastDIB>();
  src->SetSize(4, 4, 24);
  src->SetPixel(3, 1, FRGB(1, 2, 3));  // memory row 3 is the top row
  TRef<TFastDIB> dst = New<TFastDIB>();
  dst->SetSize(4, 4, 24);
  // Asks for 10 x 10 pixels, but from column 2 and row 1 of the target just 2 x 3 fit, and the
  // rest is cut. Source column 1 of the top row lands in target column 2, row 1 from the top,
  // which is memory row 2.
  dst->CopyRect(src.Get(), 2, 1, 10, 10, 1, 0);
  EXPECT_EQ(dst->GetPixel(2, 2), FRGB(1, 2, 3));
  TRef<TFastDIB> d32 = New<TFastDIB>();
  d32->SetSize(4, 4, 32);
  // The depths differ, so the copy also has to convert the pixels from 24 to 32 bits.
  d32->CopyRect(src.Get(), 0, 0, 4, 4, 0, 0);
  EXPECT_EQ(d32->GetPixel(3, 1), FRGB(1, 2, 3));
}

// A BMP file: 40-byte header, optional table, the given pixel bytes.
std::vector<uint8_t> MakeBmp(int32_t w, int32_t h, uint16_t bpp, uint32_t compression,
                             const std::vector<uint8_t>& table, const std::vector<uint8_t>& pixels,
                             uint32_t declaredSize = 0) {
  // Both headers, 14 + 40 bytes, get their room first and are filled in last, because the file
  // header holds the total size. A declaredSize other than 0 replaces the real one.
  std::vector<uint8_t> out(54);
  TBitmapFileHeader fh{19778, 0, 0, 0, uint32_t(54 + table.size())};
  TBMInfoHeader ih{40, w, h, 1, bpp, compression, 0, 0, 0, 0, 0};
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  fh.bfSize = declaredSize ? declaredSize : uint32_t(out.size());
  std::memcpy(out.data(), &fh, 14);
  std::memcpy(out.data() + 14, &ih, 40);
  return out;
}

bool LoadBmp(TFastDIB* dib, const std::vector<uint8_t>& bytes) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  s->WriteBuffer(bytes);
  // Writing leaves the position at the end, so loading without this would find no data.
  s->SetPosition(0);
  return dib->LoadFromStream(s.Get(), false);
}

TEST(FastDIBFiles, SaveAndLoadRoundTrip) {
  TRef<TFastDIB> dib = New<TFastDIB>();
  dib->SetSize(3, 2, 24);
  dib->SetPixel(0, 2, FRGB(10, 20, 30));
  TRef<TMemoryStream> s = New<TMemoryStream>();
  dib->SaveToStream(s.Get());
  // Two rows of 12 bytes follow the 54 header bytes. The packed form further down leaves out the
  // 14-byte file header.
  EXPECT_EQ(s->GetSize(), 54 + 24);
  s->SetPosition(0);
  TRef<TFastDIB> back = New<TFastDIB>();
  ASSERT_TRUE(back->LoadFromStream(s.Get(), false)) << back->LastError;
  EXPECT_EQ(back->GetPixel(0, 2), FRGB(10, 20, 30));
  EXPECT_EQ(PackedDIB(dib.Get()).size(), 40u + 24u);
}

TEST(FastDIBFiles, ShortAndOversizedImagesAreRefused) {
  TRef<TFastDIB> dib = New<TFastDIB>();
  // Two padded rows need 24 bytes and 20 are given. The message names the start of the pixels, 54,
  // and the position where reading stopped, 54 + 20 = 74.
  const std::vector<uint8_t> bytes = MakeBmp(3, 2, 24, 0, {}, std::vector<uint8_t>(20, 7));
  EXPECT_FALSE(LoadBmp(dib.Get(), bytes));
  EXPECT_EQ(dib->LastError, "54, read size 20 of 24, cur pos = 74");
  for (const std::vector<uint8_t>& refused :
       {MakeBmp(100000, 100000, 32, 0, {}, {}), MakeBmp(1282, 768, 6144, 256, {}, {}),
        MakeBmp(9, 9, 2, 0, {}, {})}) {
    EXPECT_FALSE(LoadBmp(dib.Get(), refused));
    EXPECT_FALSE(dib->LastError.empty());
  }
  // After a refused load the image is empty; no size from the bad header remains.
  EXPECT_EQ(int64_t(dib->Info.Header.SizeImage), 0);
}

TEST(FastDIBFiles, RunLengthDataIsCutAtTheEdges) {
  // The checks compare stored indexes, not colours, so a table of zeros is enough.
  std::vector<uint8_t> table(16 * 4, 0);
  struct Case {
    uint16_t bpp;
    uint32_t compression;
    std::vector<uint8_t> data;
    std::vector<uint8_t> row0, row1;
  };
  // In the second case a run writes 9, 9, then a delta of one right and one up moves from column 2
  // of row 0 to column 3 of row 1. Skipped pixels stay 0. In the third, the nibbles A, B, C start
  // at column 1, giving 0x0A, 0xBC.
  const Case cases[] = {
      // A run of 200 over a 4-pixel row, a delta far outside, a literal of 5 past the edge.
      {8, 1, {200, 3, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 2, 0, 2, 250, 250, 0, 1}, {3, 3, 3, 3}, {1, 2, 3, 4}},
      {8, 1, {2, 9, 0, 2, 1, 1, 1, 8, 0, 1}, {9, 9, 0, 0}, {0, 0, 0, 8}},
      // RLE4: a run alternates nibbles; a literal starting on an odd column lands in low nibbles.
      {4, 2, {5, 0x12, 0, 0, 1, 0, 0, 3, 0xAB, 0xC0, 0, 1}, {0x12, 0x12}, {0x0A, 0xBC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    TRef<TFastDIB> dib = New<TFastDIB>();
    ASSERT_TRUE(LoadBmp(dib.Get(), MakeBmp(4, 2, c.bpp, c.compression, table, c.data))) << dib->LastError;
    const size_t n = c.row0.size();
    EXPECT_EQ(std::vector<uint8_t>(dib->Scanlines[0], dib->Scanlines[0] + n), c.row0);
    EXPECT_EQ(std::vector<uint8_t>(dib->Scanlines[1], dib->Scanlines[1] + n), c.row1);
  }
}

}  // namespace
}  // namespace orv
