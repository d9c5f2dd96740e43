// The carried picture of audio files decodes through the program's own PNG decoder, and its
// embedded profile is recognised as the shared sRGB.
#include <gtest/gtest.h>

#include "imaging/SysPng.h"
#include "imaging/SysPngUtils.h"
#include "imaging/qxColorProfile.h"
#include "imaging/qxPixelFormat.h"
#include "imaging/tests/PngTestUtils.h"
#include "resources/qxMusIcoRes.h"

namespace orv {
namespace {

TEST(MusicIcon, DecodesToAPaperSheetWithABlueNote) {
  TPNGObject png;
  TRef<TMemoryStream> s = test::StreamOfBytes(GetBytes(MUSICO_PNG));
  png.LoadFromStream(s.Get());
  ASSERT_EQ(png.GetWidth(), 256);
  ASSERT_EQ(png.GetHeight(), 256);
  ASSERT_EQ(GetDstPixelFormat(&png, false), PF_BGRA8);
  TRef<TSysBitmap> bmp = AllocSysBitmap(256, 256, PF_BGRA8);
  ASSERT_TRUE(CopyPngToSysBitmap(&png, bmp.Get()));
  // Points of the drawing (x, y from the top left) and what they show.
  struct TCase {
    int32_t X, Y;
    TFColorA Want;
    const char* What;
  };
  const TCase cases[] = {
      {5, 5, {0, 0, 0, 0}, "outside the sheet"},           {250, 128, {0, 0, 0, 0}, "right of the sheet"},
      {230, 20, {0, 0, 0, 0}, "cut off by the fold"},      {70, 60, {255, 255, 255, 255}, "paper"},
      {190, 230, {255, 255, 255, 255}, "paper low right"}, {175, 50, {222, 222, 222, 255}, "folded corner"},
      {112, 186, {215, 90, 30, 255}, "note head"},         {132, 120, {215, 90, 30, 255}, "stem"},
  };
  for (const TCase& c : cases) {
    const TFColorA p = bmp->Pixels32[c.Y][c.X];
    EXPECT_EQ(p.A, c.Want.A) << c.What;
    if (c.Want.A) {
      EXPECT_EQ(p.Color(), c.Want.Color()) << c.What;
    }
  }
}

TEST(MusicIcon, CarriesTheSharedSRGBProfile) {
  TRef<TMemoryStream> s = test::StreamOfBytes(GetBytes(MUSICO_PNG));
  TBytes icc = GetPngIcc(s.Get());
  ASSERT_FALSE(icc.empty());
  TRef<TColorProfile> p = ColorProfileData2ColorProfile(std::move(icc), u"x.png");
  EXPECT_EQ(p.Get(), sRGB.Get());
}

}  // namespace
}  // namespace orv
