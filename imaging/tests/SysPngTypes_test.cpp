/*
 * Exercises device contexts, bitmap sections and palettes by calling the functions directly and
 * checking the structures they leave behind. The first test creates a section on a device, reads
 * its size back through GetObjectA and copies its pixels out with GetDIBits. The second selects
 * palettes into a device and looks up the entry nearest to a colour. TRef holds the objects, while
 * selection and comparison go through the raw pointers from Get().
 */
#include "imaging/SysPngTypes.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

TMaxBitmapInfo SectionInfo(int32_t w, int32_t h, uint16_t bpp) {
  TMaxBitmapInfo info{};
  info.Header = TBMInfoHeader{40, w, h, 1, bpp, 0, 0, 0, 0, 0, 0};
  return info;
}

TEST(PngDevice, SectionsAreZeroedBottomUpBlocks) {
  TRef<HDC> dc = CreateCompatibleDC(nullptr);
  uint8_t* bits = nullptr;
  TRef<HBITMAP> bmp = CreateDIBSection(dc.Get(), SectionInfo(3, 2, 24), 0, bits, nullptr, 0);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->Bits.size(), 24u);  // rows of 12 bytes
  EXPECT_EQ(bits, bmp->Bits.data());
  for (uint8_t b : bmp->Bits) ASSERT_EQ(b, 0);
  ASSERT_TRUE(bmp->View);
  EXPECT_EQ(bmp->View->PixelFormat, PF_BGR8);
  // With two rows stored bottom-up, the top row starts after the 12 bytes of the bottom one.
  EXPECT_EQ(bmp->View->ScanLines[0], bits + 12);
  EXPECT_EQ(dc->Bitmap, bmp.Get());
  uint8_t obj[10];
  // The 10 bytes hold a 4-byte width, a 4-byte height and a 2-byte bit count.
  EXPECT_EQ(GetObjectA(bmp.Get(), 10, obj), 10);
  int32_t w, h;
  uint16_t bpp;
  std::memcpy(&w, obj, 4);
  std::memcpy(&h, obj + 4, 4);
  std::memcpy(&bpp, obj + 8, 2);
  EXPECT_EQ((std::vector<int32_t>{w, h, bpp}), (std::vector<int32_t>{3, 2, 24}));
  EXPECT_EQ(GetObjectA(dc.Get(), 10, obj), 0);
  // Packed bit counts have no view.
  TRef<HBITMAP> packed = CreateDIBSection(nullptr, SectionInfo(9, 2, 2), 0, bits, nullptr, 0);
  EXPECT_FALSE(packed->View);
  // 9 pixels of 2 bits are 18 bits, padded to a 4-byte row; two rows make 8.
  EXPECT_EQ(packed->Bits.size(), 8u);
  // Copies out of a section land bottom-up in the caller's buffer.
  bmp->View->Pixels24[0][1] = TFColor{1, 2, 3};
  std::vector<uint8_t> out(24, 0xEE);
  EXPECT_EQ(GetDIBits(dc.Get(), bmp.Get(), 0, 2, out.data(), SectionInfo(3, 2, 24), 0), 2);
  EXPECT_EQ(out[12 + 3], 1);
  EXPECT_EQ(out[12 + 5], 3);
  EXPECT_EQ(out[0], 0);
  // A size above the pixel budget is reported and gets no pixels.
  test::TStdOutCapture capture;
  TRef<HBITMAP> huge = CreateDIBSection(nullptr, SectionInfo(65535, 65535, 32), 0, bits, nullptr, 0);
  EXPECT_EQ(bits, nullptr);
  EXPECT_FALSE(huge->View);
  EXPECT_TRUE(capture.Contains("Assertion:"));
  DeleteObject(std::move(bmp));
  DeleteDC(std::move(dc));
}

TEST(PngDevice, SelectionAndPalettes) {
  TRef<HDC> dc = CreateCompatibleDC(nullptr);
  TLogPalette lp;
  lp.palVersion = 0x300;
  lp.palNumEntries = 3;
  lp.palPalEntry = {{10, 10, 10, 0}, {10, 10, 10, 0}, {200, 0, 0, 0}};
  TRef<HPALETTE> pal = CreatePalette(lp);
  EXPECT_EQ(SelectObject(dc.Get(), pal.Get()), nullptr);
  TRef<HPALETTE> other = CreatePalette(TLogPalette{});
  EXPECT_EQ(SelectObject(dc.Get(), other.Get()), pal.Get());
  TRef<HDC> notSelectable = CreateCompatibleDC(nullptr);
  // Selecting a device returns null and must leave the earlier palette in place.
  EXPECT_EQ(SelectObject(dc.Get(), notSelectable.Get()), nullptr);
  EXPECT_EQ(dc->Palette, other.Get());
  EXPECT_EQ(dc->Bitmap, nullptr);
  EXPECT_EQ(SelectObject(nullptr, pal.Get()), nullptr);
  // Entries 0 and 1 are equal, so the tie must go to the lower index.
  EXPECT_EQ(GetNearestPaletteIndex(pal.Get(), ColorRGB(11, 9, 10)), 0);
  EXPECT_EQ(GetNearestPaletteIndex(pal.Get(), ColorRGB(150, 20, 0)), 2);
  EXPECT_EQ(GetNearestPaletteIndex(other.Get(), ColorRGB(1, 2, 3)), -1);
}

}  // namespace
}  // namespace orv
