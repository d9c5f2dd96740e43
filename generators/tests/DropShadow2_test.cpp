#include "generators/DropShadow2.h"

#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "generators/tests/GeneratorTestUtils.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

TRef<TSysBitmap> Alpha8(int32_t w, int32_t h, const std::function<uint8_t(int32_t, int32_t)>& value) {
  return test::MakeMask(w, h, value);
}

uint8_t At(TSysBitmap* b, int32_t x, int32_t y) {
  return test::MaskAt(b, x, y);
}

// The mask as a grey picture, to be looked at beside the test output.
void SaveMask(TSysBitmap* mask, const std::string& name) {
  TRef<TSysBitmap> grey = test::MakePicture(mask->Width, mask->Height, [mask](int32_t x, int32_t y) {
    const uint8_t v = At(mask, x, y);
    return TFColorA{v, v, v, 255};
  });
  test::WritePngFile(grey.Get(), test::TestOutputDir() + "/DropShadow." + name + ".png");
}

TRef<TDropShadow> Shadow(double size, int32_t spread = 0) {
  TRef<TDropShadow> d = New<TDropShadow>(nullptr);
  d->SetSize(size);
  d->Spread.SetSpreadIndex(spread);
  return d;
}

TEST(DropShadow, TheMaskIsLargerByTwoAndAHalfRadiiOnEachSide) {
  TRef<TSysBitmap> square = Alpha8(10, 10, [](int32_t, int32_t) { return 255; });
  TRef<TDropShadow> d = New<TDropShadow>(nullptr);
  EXPECT_EQ(d->GetSize(), 2);
  EXPECT_EQ(d->Radius, 3);
  d->Draw(square.Get());
  ASSERT_TRUE(d->Mask);
  EXPECT_EQ(d->Mask->Width, 26);  // margin ceil(3 x 2.5) = 8
  EXPECT_EQ(d->Mask->Height, 26);
  EXPECT_EQ(d->Mask->PixelFormat, PF_ALPHA8);
  ASSERT_TRUE(d->Small);
  EXPECT_EQ(d->Small->Width, 10);  // round(26 / 3) + 1

  // Size 0 is radius 1: margin 3, and the reduced mask is one pixel larger than the padded one.
  d->SetSize(0);
  d->Draw(square.Get());
  EXPECT_EQ(d->Mask->Width, 16);
  EXPECT_EQ(d->Small->Width, 17);
  EXPECT_EQ(d->Small->Height, 17);
  // A radius that is not above 0 counts as 1.
  d->SetSize(-5);
  d->Draw(square.Get());
  EXPECT_EQ(d->Mask->Width, 16);
}

TEST(DropShadow, TheBlurIsSoftSymmetricAndGrowsWithTheSize) {
  TRef<TSysBitmap> square = Alpha8(40, 40, [](int32_t, int32_t) { return 255; });
  int32_t previousRamp = 0;
  for (const double size : {2.0, 6.0, 12.0}) {
    TRef<TDropShadow> d = Shadow(size);
    d->Draw(square.Get());
    TSysBitmap* m = d->Mask.Get();
    ASSERT_TRUE(m);
    SaveMask(m, "square" + std::to_string(int(size)));
    const int32_t b = (m->Width - 40) / 2, mid = m->Height / 2;
    // The inside stays (nearly) opaque while the blur is smaller than the shape.
    if (size < 10) {
      EXPECT_GE(At(m, mid, mid), 250) << size;
    }
    EXPECT_EQ(At(m, 0, 0), 0) << size;            // the corner of the margin is clear
    EXPECT_NEAR(At(m, b, mid), 128, 30) << size;  // the shape's edge is about half
    // Symmetric left to right and top to bottom (within the few levels that the reduced grid, laid
    // from the top-left corner, leaves), falling off without steps.
    int32_t ramp = 0;
    for (int32_t x = 0; x < m->Width; ++x) {
      EXPECT_NEAR(At(m, x, mid), At(m, m->Width - 1 - x, mid), 4) << size << " x " << x;
      EXPECT_NEAR(At(m, mid, x), At(m, x, mid), 1) << size << " x " << x;
      if (x > 0 && x <= mid) {
        EXPECT_GE(At(m, x, mid) + 1, At(m, x - 1, mid)) << size << " x " << x;
      }
      const uint8_t v = At(m, x, mid);
      ramp += v > 10 && v < 245;
    }
    EXPECT_GT(ramp, previousRamp) << size;
    previousRamp = ramp;
  }
}

TEST(DropShadow, TheConeSpreadIsBrightAtTheEdgeAndDarkInsideAndFarOut) {
  TRef<TSysBitmap> square = Alpha8(40, 40, [](int32_t, int32_t) { return 255; });
  TRef<TDropShadow> d = Shadow(6, 1);
  d->Draw(square.Get());
  TSysBitmap* m = d->Mask.Get();
  ASSERT_TRUE(m);
  SaveMask(m, "cone");
  const int32_t b = (m->Width - 40) / 2, mid = m->Height / 2;
  EXPECT_LE(At(m, mid, mid), 5);
  EXPECT_LE(At(m, 0, mid), 5);
  EXPECT_GE(At(m, b, mid), 220);
  int32_t brightest = 0;
  for (int32_t x = 0; x <= mid; ++x)
    if (At(m, x, mid) > At(m, brightest, mid)) brightest = x;
  EXPECT_NEAR(brightest, b, 2);
}

TEST(DropShadow, TheLinearPresetLeavesTheTableOutTheOthersGoThroughIt) {
  TRef<TSysBitmap> square = Alpha8(20, 20, [](int32_t x, int32_t) { return uint8_t(x * 12); });
  TRef<TDropShadow> plain = Shadow(3, 0);
  plain->Draw(square.Get());
  // With preset 0 the curve's table is not read at all.
  TRef<TDropShadow> skipped = Shadow(3, 0);
  skipped->Spread.Data.fill(255);
  skipped->Draw(square.Get());
  ASSERT_TRUE(plain->Mask && skipped->Mask);
  for (int32_t y = 0; y < plain->Mask->Height; ++y)
    for (int32_t x = 0; x < plain->Mask->Width; ++x)
      ASSERT_EQ(At(skipped->Mask.Get(), x, y), At(plain->Mask.Get(), x, y));
  // Preset 2 inverts: the clear margin becomes full.
  TRef<TDropShadow> inverted = Shadow(3, 2);
  inverted->Draw(square.Get());
  EXPECT_EQ(At(inverted->Mask.Get(), 0, 0), 255);
  EXPECT_EQ(At(plain->Mask.Get(), 0, 0), 0);
}

TEST(DropShadow, TheSpreadTableReadsTheCurveAtSixteenthSteps) {
  for (int32_t preset = 0; preset < 10; ++preset) {
    TCurvesData c;
    c.SetSpreadIndex(preset);
    TSpreadTable t{};
    BuildSpreadTable(c, t);
    EXPECT_EQ(t[0], c.Data[0]) << preset;
    EXPECT_EQ(t[4095], c.Data[255]) << preset;
    for (int32_t x = 0; x < 255; ++x) {
      // Between two table entries the values stay between theirs.
      const int32_t i = (x * 4095 + 127) / 255 + 8;
      const int32_t lo = std::min(c.Data[size_t(x)], c.Data[size_t(x + 1)]);
      const int32_t hi = std::max(c.Data[size_t(x)], c.Data[size_t(x + 1)]);
      EXPECT_GE(t[size_t(i)] + 1, lo) << preset << " at " << x;
      EXPECT_LE(t[size_t(i)], hi + 1) << preset << " at " << x;
    }
  }
  TCurvesData identity;
  TSpreadTable t{};
  BuildSpreadTable(identity, t);
  EXPECT_EQ(t[2048], 128);
}

TEST(DropShadow, OneAndFourBytePixelsAreReadOtherSizesGiveAnEmptyMask) {
  TRef<TSysBitmap> a8 = Alpha8(12, 12, [](int32_t, int32_t) { return 255; });
  TRef<TSysBitmap> bgra = test::MakePicture(12, 12, [](int32_t, int32_t) { return TFColorA{9, 9, 9, 255}; });
  TRef<TDropShadow> one = Shadow(2), four = Shadow(2);
  one->Draw(a8.Get());
  four->Draw(bgra.Get());
  for (int32_t y = 0; y < 28; ++y)
    for (int32_t x = 0; x < 28; ++x) ASSERT_EQ(At(one->Mask.Get(), x, y), At(four->Mask.Get(), x, y));
  EXPECT_GT(At(four->Mask.Get(), 14, 14), 240);

  TRef<TSysBitmap> bgr = AllocSysBitmap(12, 12, PF_BGR8);
  bgr->FillRect(TRect{0, 0, 12, 12}, CLA_WHITE);
  TRef<TDropShadow> three = Shadow(2);
  test::TStdOutCapture out;
  three->Draw(bgr.Get());
  EXPECT_TRUE(out.Contains("Assertion: TDropShadow.Draw - Unsupported Pixel Format")) << out.Text();
  ASSERT_TRUE(three->Mask);
  EXPECT_EQ(three->Mask->Width, 16);  // the padded size of an empty source
  for (int32_t y = 0; y < three->Mask->Height; ++y)
    for (int32_t x = 0; x < three->Mask->Width; ++x) ASSERT_EQ(At(three->Mask.Get(), x, y), 0);
}

TEST(DropShadow, AMaskBeyondTheCanvasLimitsIsNotMade) {
  TRef<TSysBitmap> a8 = Alpha8(4, 4, [](int32_t, int32_t) { return 255; });
  TRef<TDropShadow> d = Shadow(1e7);
  test::TStdOutCapture out;
  d->Draw(a8.Get());
  EXPECT_TRUE(out.Contains("Mask too large")) << out.Text();
  EXPECT_FALSE(d->Mask);
  EXPECT_FALSE(d->Small);
}

TEST(DropShadow, ACancelLeavesAClearMaskOfItsSize) {
  TRef<TSysBitmap> square = Alpha8(10, 10, [](int32_t, int32_t) { return 255; });
  test::TProgressProbe cancel{0, 1};
  TRef<TDropShadow> d = New<TDropShadow>(cancel.Callback());
  d->SetSize(0);
  d->Draw(square.Get());
  ASSERT_TRUE(d->Mask);
  for (int32_t y = 0; y < d->Mask->Height; ++y)
    for (int32_t x = 0; x < d->Mask->Width; ++x) ASSERT_EQ(At(d->Mask.Get(), x, y), 0);
}

TEST(DropShadowWrapper, DefaultsAndCopies) {
  TRef<TDropShadowWrapper> a = New<TDropShadowWrapper>(nullptr);
  a->SetDefault();
  EXPECT_EQ(a->Color, (TFColorA{0, 0, 0, 191}));
  EXPECT_EQ(a->Angle, 45);
  EXPECT_EQ(a->Distance, 5);
  EXPECT_EQ(a->DropShadow->GetSize(), 2);
  EXPECT_TRUE(a->DropShadow->Spread.IsNilData());

  TRef<TDropShadowWrapper> b = New<TDropShadowWrapper>(nullptr);
  b->Color = TFColorA{1, 2, 3, 4};
  b->Angle = 10;
  b->Distance = 20;
  b->DropShadow->SetSize(7);
  b->DropShadow->Spread.SetSpreadIndex(9);
  a->Assign(b.Get());
  EXPECT_EQ(a->Color, (TFColorA{1, 2, 3, 4}));
  EXPECT_EQ(a->Angle, 10);
  EXPECT_EQ(a->Distance, 20);
  EXPECT_EQ(a->DropShadow->GetSize(), 7);
  EXPECT_EQ(a->DropShadow->Spread.SpreadIndex, 9);
  EXPECT_EQ(a->DropShadow->Spread.Data, b->DropShadow->Spread.Data);

  a->Assign(nullptr);
  EXPECT_EQ(a->Color, (TFColorA{0, 0, 0, 191}));
  EXPECT_EQ(a->Angle, 45);
  EXPECT_EQ(a->DropShadow->GetSize(), 2);
  EXPECT_EQ(a->DropShadow->Spread.SpreadIndex, 0);
  EXPECT_TRUE(a->DropShadow->Spread.IsNilData());
}

}  // namespace
}  // namespace orv
