/*
 * Checks the colour grading tables: bitmaps 32 pixels wide and 1024 high that hold one colour for
 * each step of blue, green and red. The first tests fill identity tables directly and show that
 * subtracting and adding the identity undo each other byte for byte. The later ones ask for tables
 * that are kept between calls, so they compare which object comes back as well as its pixels. The
 * video table tests also depend on the global DisableColorManagement, which they set through a
 * scope object before the first request.
 */
#include "imaging/ColorGradeGenerator.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/lcms/qxIccUtils.h"
#include "imaging/qxPixelFormat.h"

namespace orv {
namespace {

// Blue, green, red and (for 32-bit tables) alpha of one pixel.
std::vector<uint8_t> Pixel(TSysBitmap* bmp, int32_t row, int32_t col) {
  // The length follows the bitmap's format, so tables of different depth give vectors of different
  // length, which never compare equal.
  const int32_t n = bmp->PixelFormat->BytesPerPixel;
  const uint8_t* p = bmp->ScanLines[size_t(row)] + n * col;
  return std::vector<uint8_t>(p, p + n);
}

// The row is 32 * blue + green and the column is red, so the tables share one shape and just the
// format varies.
TRef<TSysBitmap> Table(TPixelFormat* format) {
  return AllocSysBitmap(EDGE, EDGE * EDGE, format);
}

TEST(ColorGradeIdentity, ValuesAndTableCorners) {
  // v(i) = 8i + floor(i / 4) for the 32 entries, ending exactly at 255.
  const std::array<std::pair<int32_t, int32_t>, 6> values{
      {{0, 0}, {1, 8}, {3, 24}, {4, 33}, {30, 247}, {31, 255}}};
  for (const auto& [i, v] : values) EXPECT_EQ(IdentityValue(i), v) << "entry " << i;

  TRef<TSysBitmap> vol32 = Table(PF_BGRA8);
  GetIdentityVol32(vol32.Get());
  EXPECT_EQ(Pixel(vol32.Get(), 0, 0), (std::vector<uint8_t>{0, 0, 0, 255}));
  // Row 1023 is 31 * 32 + 31, so blue, green and red all stand at entry 31.
  EXPECT_EQ(Pixel(vol32.Get(), 1023, 31), (std::vector<uint8_t>{255, 255, 255, 255}));
  // Column 4 moves red alone: 8 * 4 + 4 / 4 = 33.
  EXPECT_EQ(Pixel(vol32.Get(), 0, 4), (std::vector<uint8_t>{0, 0, 33, 255}));
  // Row 5 * 32 + 7: blue from the row's block, green from its place in the block, red from the pixel.
  EXPECT_EQ(Pixel(vol32.Get(), 5 * 32 + 7, 9), (std::vector<uint8_t>{41, 57, 74, 255}));

  TRef<TSysBitmap> vol24 = Table(PF_BGR8);
  GetIdentityVolVideo24(vol24.Get());
  for (int32_t row : {0, 37, 500, 1023})
    for (int32_t col : {0, 13, 31}) {
      std::vector<uint8_t> wide = Pixel(vol32.Get(), row, col);
      // With alpha dropped, the 32-bit pixel must equal the 24-bit one, so both fillers have to
      // agree on the layout.
      wide.pop_back();
      EXPECT_EQ(Pixel(vol24.Get(), row, col), wide) << row << "," << col;
    }
}

TEST(ColorGradeIdentity, DifferenceTablesRoundTripExactly) {
  TRef<TSysBitmap> table = Table(PF_BGR8);
  // A table of arbitrary bytes, many of which wrap around when the identity is added.
  uint32_t seed = 12345;
  for (int32_t y = 0; y < table->Height; ++y)
    for (int32_t x = 0; x < 3 * EDGE; ++x) {
      // The fixed seed gives the same bytes on each run, and unsigned arithmetic wraps without
      // undefined behaviour. The byte is taken from bits 16 to 23, since the low bits of such a
      // generator repeat quickly.
      seed = seed * 1103515245u + 12345u;
      table->ScanLines[size_t(y)][x] = uint8_t(seed >> 16);
    }
  TRef<TSysBitmap> copy = Table(PF_BGR8);
  // The copy has to be taken before the subtraction, which changes the table in place.
  copy->Assign(table.Get());
  SubstractIdentity(table.Get());
  // The last pixel's identity value is 255 and bytes wrap modulo 256: a red of 10 becomes 10 - 255
  // + 256 = 11.
  EXPECT_EQ(Pixel(table.Get(), 1023, 31)[2], uint8_t(Pixel(copy.Get(), 1023, 31)[2] - 255));
  AddIdentity(table.Get());
  for (int32_t y = 0; y < table->Height; ++y)
    for (int32_t x = 0; x < EDGE; ++x) ASSERT_EQ(Pixel(table.Get(), y, x), Pixel(copy.Get(), y, x));

  // The identity less itself is all zero; zero plus the identity is the identity.
  TRef<TSysBitmap> identity = Table(PF_BGR8);
  GetIdentityVol24(identity.Get());
  TRef<TSysBitmap> zero = Table(PF_BGR8);
  zero->Assign(identity.Get());
  SubstractIdentity(zero.Get());
  for (int32_t y = 0; y < zero->Height; ++y)
    for (int32_t x = 0; x < EDGE; ++x) ASSERT_EQ(Pixel(zero.Get(), y, x), (std::vector<uint8_t>{0, 0, 0}));
  AddIdentity(zero.Get());
  for (int32_t y = 0; y < zero->Height; ++y)
    for (int32_t x = 0; x < EDGE; ++x) ASSERT_EQ(Pixel(zero.Get(), y, x), Pixel(identity.Get(), y, x));
}

TEST(ColorGradeIdentity, WrongTablesAreRefused) {
  struct TCase {
    int32_t W, H;
    TPixelFormat* Format;
  };
  // The first three cases break one condition each: the format, the width, the height. The last
  // has the right format but is far too small.
  const TCase bad[] = {{EDGE, EDGE * EDGE, PF_BGRA8},
                       {EDGE - 1, EDGE * EDGE, PF_BGR8},
                       {EDGE, EDGE * EDGE - 1, PF_BGR8},
                       {1, 1, PF_BGR8}};
  for (const TCase& c : bad) {
    TRef<TSysBitmap> bmp = AllocSysBitmap(c.W, c.H, c.Format);
    EXPECT_THROW(AddIdentity(bmp.Get()), EColorGradeError);
    EXPECT_THROW(SubstractIdentity(bmp.Get()), EColorGradeError);
    EXPECT_THROW(GetIdentityVol24(bmp.Get()), EColorGradeError);
  }
  EXPECT_THROW(AddIdentity(nullptr), EColorGradeError);
  // The temporary table lives until the end of the full expression, so the raw pointer stays valid
  // during the call.
  EXPECT_THROW(GetIdentityVol32(Table(PF_BGR8).Get()), EColorGradeError);
  // The assertion is reported and the table check still refuses the bitmap.
  EXPECT_THROW(GetIdentityVolVideo24(Table(PF_BGRA8).Get()), EColorGradeError);
}

TEST(ColorGradeIdentity, SharedImageTableIsMadeOnce) {
  TSysBitmap* shared = GetIdentityImgProfile();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(GetIdentityImgProfile(), shared);
  EXPECT_EQ(shared->PixelFormat, PF_BGRA8);
  TRef<TSysBitmap> expected = Table(PF_BGRA8);
  GetIdentityVol32(expected.Get());
  // A step of 31 visits 34 rows from 0 to 1023. Since 31 and 32 share no factor, these rows still
  // meet all 32 blue and all 32 green entries.
  for (int32_t y = 0; y < EDGE * EDGE; y += 31)
    for (int32_t x = 0; x < EDGE; ++x) ASSERT_EQ(Pixel(shared, y, x), Pixel(expected.Get(), y, x));
}

// Colour management switched for one test and put back after it.
struct TColorManagementScope {
  explicit TColorManagementScope(bool disabled) : Saved(DisableColorManagement) {
    DisableColorManagement = disabled;
  }
  // A failed ASSERT returns from the test early; the destructor still runs then, so the setting
  // can't leak into the next test.
  ~TColorManagementScope() { DisableColorManagement = Saved; }
  bool Saved;
};

// Samples columns 0, 13 and 31 of each row: both ends of the red range and one value between them.
bool SameTable(TSysBitmap* a, TSysBitmap* b) {
  for (int32_t y = 0; y < EDGE * EDGE; ++y)
    if (Pixel(a, y, 0) != Pixel(b, y, 0) || Pixel(a, y, EDGE - 1) != Pixel(b, y, EDGE - 1) ||
        Pixel(a, y, 13) != Pixel(b, y, 13))
      return false;
  return true;
}

TEST(ColorGradeVideoTables, WithoutColourManagementBt709IsThePlainIdentity) {
  TColorManagementScope cm(true);
  for (bool forImage : {false, true}) {
    TRef<TSysBitmap> t = GetIdentityVideoProfile(forImage, nullptr, vcs_BT709);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->PixelFormat, PF_BGRA8);
    EXPECT_EQ(Pixel(t.Get(), 0, 0), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(t.Get(), 1023, 31), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(t.Get(), 0, 4), (std::vector<uint8_t>{0, 0, 33, 255}));
    TRef<TSysBitmap> identity = Table(PF_BGRA8);
    GetIdentityVol32(identity.Get());
    EXPECT_TRUE(SameTable(t.Get(), identity.Get()));
    // The destination is no part of the answer without colour management.
    EXPECT_EQ(GetIdentityVideoProfile(forImage, AdobeRGB.Get(), vcs_BT709), t);
  }
}

TEST(ColorGradeVideoTables, Bt2020VideoIsConvertedIntoSrgbEvenWithoutColourManagement) {
  TColorManagementScope cm(true);
  TRef<TSysBitmap> t = GetIdentityVideoProfile(false, nullptr, vcs_BT2020);
  ASSERT_TRUE(t);
  TRef<TSysBitmap> expected = Table(PF_BGRA8);
  GetIdentityVol32(expected.Get());
  TRef<TColorTransform> transform = GetColorTransform(BT2020_G24.Get(), sRGB.Get());
  ASSERT_TRUE(transform);
  // The expected table takes the same path by hand: the identity first, then the BT.2020 to sRGB
  // transform applied to it in place.
  transform->ApplyProfile(expected.Get());
  EXPECT_TRUE(SameTable(t.Get(), expected.Get()));
  // The comparison with the identity below means something only if conversion is really available,
  // so the test stops here when it isn't.
  ASSERT_TRUE(IsIccActive()) << "liblcms2-2 is needed (scripts/packages.txt)";
  TRef<TSysBitmap> identity = Table(PF_BGRA8);
  GetIdentityVol32(identity.Get());
  EXPECT_FALSE(SameTable(t.Get(), identity.Get())) << "converted, not the identity";
  EXPECT_EQ(GetIdentityVideoProfile(false, nullptr, vcs_BT2020), t) << "the same table again";
  // Images take sRGB as their source: their BT.2020 slot is another table.
  EXPECT_NE(GetIdentityVideoProfile(true, nullptr, vcs_BT2020), t);
}

TEST(ColorGradeVideoTables, AnotherProfileReplacesTheSlotAndItsHoldersKeepTheOldTable) {
  TColorManagementScope cm(false);
  TRef<TSysBitmap> first = GetIdentityVideoProfile(true, sRGB.Get(), vcs_BT709);
  ASSERT_TRUE(first);
  EXPECT_EQ(GetIdentityVideoProfile(true, sRGB.Get(), vcs_BT709), first);
  // The contents are saved before the slot is replaced. Comparing the held table with itself later
  // would prove nothing.
  TRef<TSysBitmap> copy = Table(PF_BGRA8);
  copy->Assign(first.Get());
  TRef<TSysBitmap> second = GetIdentityVideoProfile(true, AdobeRGB.Get(), vcs_BT709);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first) << "another destination, another table";
  EXPECT_EQ(GetIdentityVideoProfile(true, AdobeRGB.Get(), vcs_BT709), second);
  GetIdentityVideoProfile(true, sRGB.Get(), vcs_BT709);  // replaced once more
  // This would fail if a replacement were written into the old bitmap instead of a new one.
  EXPECT_TRUE(SameTable(first.Get(), copy.Get())) << "the holder's table is intact";
  EXPECT_FALSE(SameTable(second.Get(), copy.Get())) << "converted into Adobe RGB";
}

}  // namespace
}  // namespace orv
