/*
 * Checks the default border settings, their comparison, and the rectangle and border width that
 * GetFoolproofRect computes from such settings. Each case starts from DEF_BORDERPARAMS and changes
 * a few fields through With, so whatever a case leaves out keeps its default. One table compares
 * hand-computed rectangles, and a grid of extreme values then checks only that the result stays
 * inside the picture and has an area.
 */
#include "generators/BorderGenerator.h"

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace orv {
namespace {

// Changes a copy, so the shared defaults stay untouched and every case is independent of the
// others.
TBorderParams With(const std::function<void(TBorderParams&)>& change) {
  TBorderParams p = DEF_BORDERPARAMS;
  change(p);
  return p;
}

TEST(BorderParams, DefaultsAndEquality) {
  const TBorderParams& d = DEF_BORDERPARAMS;
  EXPECT_FALSE(d.EnableBorder || d.EnableCrop || d.EnableAspect);
  EXPECT_TRUE(d.Text.empty());
  EXPECT_EQ(d.BorderWidth, 1.5f);
  EXPECT_EQ(d.BorderColor, FColorA(255, 255, 255, 255));
  EXPECT_EQ(d.CropLeft + d.CropTop + d.CropRight + d.CropBottom, 0.0f);
  EXPECT_EQ(d.Aspect, 0.0f);
  EXPECT_EQ(d.SizePercent, 100.0f);
  EXPECT_EQ(d.Offset.X, 0.0f);
  EXPECT_EQ(d.Offset.Y, 0.0f);

  // Text takes no part in the comparison: settings that differ only there still count as equal.
  EXPECT_TRUE(IsEqualBorderParams(d, With([](TBorderParams& p) { p.Text = u"anything"; })));
  // Each entry changes exactly one field, so a field left out of the comparison fails under its
  // own index. The width step from 1.5 to 1.5001 also rules out a coarse tolerance.
  const std::function<void(TBorderParams&)> changes[] = {
      [](TBorderParams& p) { p.EnableBorder = true; }, [](TBorderParams& p) { p.EnableCrop = true; },
      [](TBorderParams& p) { p.EnableAspect = true; }, [](TBorderParams& p) { p.BorderWidth = 1.5001f; },
      [](TBorderParams& p) { p.BorderColor.R = 254; }, [](TBorderParams& p) { p.CropLeft = 1; },
      [](TBorderParams& p) { p.CropTop = 1; },         [](TBorderParams& p) { p.CropRight = 1; },
      [](TBorderParams& p) { p.CropBottom = 1; },      [](TBorderParams& p) { p.Aspect = 1; },
      [](TBorderParams& p) { p.SizePercent = 99; },    [](TBorderParams& p) { p.Offset.X = 1; },
      [](TBorderParams& p) { p.Offset.Y = -1; },
  };
  for (size_t i = 0; i < std::size(changes); ++i)
    EXPECT_FALSE(IsEqualBorderParams(d, With(changes[i]))) << "change " << i;
  // Two fully transparent colours of different RGB are told apart.
  const TBorderParams clearRed = With([](TBorderParams& p) { p.BorderColor = FColorA(255, 0, 0, 0); });
  const TBorderParams clearBlue = With([](TBorderParams& p) { p.BorderColor = FColorA(0, 0, 255, 0); });
  EXPECT_FALSE(IsEqualBorderParams(clearRed, clearBlue));
}

// The table fills this struct by position, so the order of the fields must match the order of
// values in each row.
struct TRectCase {
  const char* Name;
  TBorderParams Params;
  TSize Size;
  // Divides the width of the fitted rectangle.
  float Scale;
  // Edges in pixels, with right and bottom exclusive: the whole HD picture is 0, 0, 1920, 1080.
  TFloatRect Expected;
  // In pixels, whereas the width in Params is a percentage.
  float BorderWidth;
};

TEST(SafeInnerRect, FitSizeOffsetCropAndBorder) {
  const TSize hd{1920, 1080};
  const TRectCase cases[] = {
      {"nothing enabled", DEF_BORDERPARAMS, hd, 1, {0, 0, 1920, 1080}, 0},
      {"aspect 1",
       With([](TBorderParams& p) {
         // A square as high as the picture is 1080 wide, and centring it leaves (1920 - 1080) / 2
         // = 420 on the left.
         p.EnableAspect = true;
         p.Aspect = 1;
       }),
       hd,
       1,
       {420, 0, 1500, 1080},
       0},
      {"aspect 1, half size, offset right",
       With([](TBorderParams& p) {
         p.EnableAspect = true;
         p.Aspect = 1;
         // The square shrinks to 540, leaving 1380 free columns. Offset 100 uses them all, so left
         // is 1380, while offset 0 keeps top centred at 270.
         p.SizePercent = 50;
         p.Offset = {100, 0};
       }),
       hd,
       1,
       {1380, 270, 1920, 810},
       0},
      {"offsets beyond 100 % count as 100 %",
       With([](TBorderParams& p) {
         p.EnableAspect = true;
         p.Aspect = 1;
         p.SizePercent = 50;
         p.Offset = {-500, 300};
       }),
       hd,
       1,
       {0, 540, 540, 1080},
       0},
      {"tall aspect uses the full width",
       With([](TBorderParams& p) {
         p.EnableAspect = true;
         // Aspect is width over height: 1920 / 4 = 480 rows, centred from 300 to 780.
         p.Aspect = 4;
       }),
       hd,
       1,
       {0, 300, 1920, 780},
       0},
      {"own aspect and a size beyond 100 %",
       With([](TBorderParams& p) {
         p.EnableAspect = true;
         // Aspect stays 0, which stands for the picture's own ratio, and the size is limited to
         // 100 %.
         p.SizePercent = 250;
       }),
       hd,
       1,
       {0, 0, 1920, 1080},
       0},
      {"crop 50 % left and right keeps one pixel at the crop point",
       With([](TBorderParams& p) {
         p.EnableCrop = true;
         p.CropLeft = 50;
         p.CropRight = 50;
       }),
       hd,
       1,
       {960, 0, 961, 1080},
       0},
      {"crop to the right edge keeps the last pixel",
       With([](TBorderParams& p) {
         p.EnableCrop = true;
         p.CropLeft = 100;
       }),
       hd,
       1,
       {1919, 0, 1920, 1080},
       0},
      {"crops beyond 100 % give the whole picture",
       With([](TBorderParams& p) {
         p.EnableCrop = true;
         // Together the two crops remove 120 % of the height, so nothing would be left.
         p.CropTop = 60;
         p.CropBottom = 60;
       }),
       hd,
       1,
       {0, 0, 1920, 1080},
       0},
      {"crop of the fitted rectangle",
       With([](TBorderParams& p) {
         p.EnableAspect = true;
         p.Aspect = 1;
         p.EnableCrop = true;
         // Crop percentages refer to the fitted 1080 square, not the picture: left is 420 + 108 =
         // 528 and bottom is 1080 - 270 = 810.
         p.CropLeft = 10;
         p.CropBottom = 25;
       }),
       hd,
       1,
       {528, 0, 1500, 810},
       0},
      {"border of 1.5 % on a fitted height of 1080",
       With([](TBorderParams& p) { p.EnableBorder = true; }),
       hd,
       1,
       {0, 0, 1920, 1080},
       16.2f},
      {"scale 0 counts as 1",
       With([](TBorderParams& p) {
         p.EnableAspect = true;
         p.Aspect = 1;
       }),
       hd,
       0,
       {420, 0, 1500, 1080},
       0},
      {"scale 2",
       With([](TBorderParams& p) {
         p.EnableAspect = true;
         p.Aspect = 1;
       }),
       TSize{100, 100},
       2,
       {25, 0, 75, 100},
       0},
      {"an empty picture is the whole picture", DEF_BORDERPARAMS, TSize{0, 0}, 1, {0, 0, 0, 0}, 0},
      {"no number at all",
       With([](TBorderParams& p) {
         p.EnableAspect = true;
         p.EnableCrop = true;
         // NaN fails every ordered comparison, so a range check alone need not catch it.
         p.Aspect = NAN;
         p.CropLeft = INFINITY;
       }),
       hd,
       1,
       {0, 0, 1920, 1080},
       0},
  };
  for (const TRectCase& c : cases) {
    // Starts at a value no case expects, so a border width that is never written fails even where
    // 0 is expected.
    float bw = -1;
    const TFloatRect r = GetFoolproofRect(c.Params, c.Size, c.Scale, bw);
    EXPECT_NEAR(r.Left, c.Expected.Left, 0.01) << c.Name;
    EXPECT_NEAR(r.Top, c.Expected.Top, 0.01) << c.Name;
    EXPECT_NEAR(r.Right, c.Expected.Right, 0.01) << c.Name;
    EXPECT_NEAR(r.Bottom, c.Expected.Bottom, 0.01) << c.Name;
    EXPECT_NEAR(bw, c.BorderWidth, 0.001) << c.Name;
  }
}

TEST(SafeInnerRect, AlwaysInsideThePicture) {
  // Any settings give a rectangle with some area inside the picture, or the whole picture.
  const float values[] = {-1000, -100, -0.5f, 0, 0.0005f, 0.7f, 33.3f, 99.9995f, 100, 150, 1e30f};
  for (float a : values)
    for (float b : values) {
      TBorderParams p = DEF_BORDERPARAMS;
      // With everything enabled, fitting, size, offset and crop act on each other's results.
      p.EnableAspect = p.EnableCrop = p.EnableBorder = true;
      p.Aspect = a;
      p.SizePercent = b;
      p.Offset = {a, b};
      p.CropLeft = a;
      // Opposite sides get different values, so their sums fall below, near and above 100 %.
      p.CropRight = b;
      p.CropTop = b;
      p.CropBottom = a;
      float bw = 0;
      const TFloatRect r = GetFoolproofRect(p, TSize{640, 480}, 1, bw);
      EXPECT_GE(r.Left, 0) << a << " " << b;
      EXPECT_GE(r.Top, 0) << a << " " << b;
      EXPECT_LE(r.Right, 640) << a << " " << b;
      EXPECT_LE(r.Bottom, 480) << a << " " << b;
      EXPECT_GT(r.Right - r.Left, 0) << a << " " << b;
      EXPECT_GT(r.Bottom - r.Top, 0) << a << " " << b;
    }
}

}  // namespace
}  // namespace orv
