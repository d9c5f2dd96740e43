/*
 * Runs the shadow producer on small made-up pictures and checks its output pixel by pixel. The
 * producer builds a blurred mask from the source's alpha, then paints a larger picture in one
 * colour whose alpha follows that mask. The tests read the mask back from the producer to compute
 * the expected pixels, then cover missing input, an oversized blur and a cancel during painting.
 */
#include "generators/vuRezaruDozuvedu2.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "generators/tests/GeneratorTestUtils.h"
#include "generators/tests/ShadowTestSupport.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::ImagePixel;
using test::ImageSize;
using test::MakeImage;

// An opaque disc of radius 12 on a transparent 32 x 32 picture.
TRef<TImage> Disc(const std::u16string& name = u"disc") {
  return MakeImage(
      32, 32,
      [](int32_t x, int32_t y) {
        // The comparison is strict, so column 4, where dx is -12, is already clear, and the middle
        // row is opaque from 5 to 27.
        const int32_t dx = x - 16, dy = y - 16;
        return dx * dx + dy * dy < 144 ? TFColorA{0, 0, 200, 255} : CLA_TRANSPARENT;
      },
      name);
}

TEST(ShadowProducer, WhiteTakesTheMaskAsAlpha) {
  TRef<TShadowProducer> p = New<TShadowProducer>(nullptr);
  p->Color = CLA_WHITE;
  p->Size = 4;
  TRef<TImage> source = Disc(u"Shadow: of the disc");
  TRef<TImage> shadow = p->GenerateShadow(source.Get());
  ASSERT_TRUE(shadow);
  EXPECT_EQ(shadow->Params.FileName, u"Shadow: of the disc");
  // Larger by the margin ceil(5 x 2.5) = 13 on each side.
  EXPECT_EQ(ImageSize(shadow.Get()), (TSize{58, 58}));
  // The mask belongs to the producer and is borrowed here, so p must stay alive while the formula
  // reads it.
  TSysBitmap* mask = p->DropShadow->Mask.Get();
  ASSERT_TRUE(mask);
  EXPECT_TRUE(test::MatchesFormula(
      test::Level0(shadow.Get()),
      [mask](int32_t x, int32_t y) {
        const uint8_t m = mask->ScanLines[size_t(y)][x];
        return TFColorA{255, 255, 255, m};
      },
      "white-shadow"));
  test::SaveShadowView(shadow.Get(), "ShadowProducer.disc");
  // Soft: full in the middle, clear in the corners, every level in between along a radius.
  EXPECT_GE(ImagePixel(shadow.Get(), 29, 29).A, 250);
  EXPECT_EQ(ImagePixel(shadow.Get(), 0, 0).A, 0);
  int32_t levels = 0;
  // This walks from the centre to the right edge. A hard edge would give hardly any values between
  // 20 and 235, so five or more show a real blur.
  for (int32_t x = 29; x < 58; ++x)
    levels += ImagePixel(shadow.Get(), x, 29).A > 20 && ImagePixel(shadow.Get(), x, 29).A < 235;
  EXPECT_GE(levels, 5);
}

TEST(ShadowProducer, TheColoursAlphaScalesTheMask) {
  TRef<TShadowProducer> p = New<TShadowProducer>(nullptr);
  p->Color = TFColorA{10, 20, 30, 128};
  p->Size = 4;
  TRef<TImage> source = Disc();
  TRef<TImage> shadow = p->GenerateShadow(source.Get());
  ASSERT_TRUE(shadow);
  TSysBitmap* mask = p->DropShadow->Mask.Get();
  EXPECT_TRUE(test::MatchesFormula(
      test::Level0(shadow.Get()),
      [mask](int32_t x, int32_t y) {
        const uint8_t m = mask->ScanLines[size_t(y)][x];
        // The division drops the fraction: a mask value of 100 gives 12800 / 255 = 50, and a full
        // 255 gives 128.
        return TFColorA{10, 20, 30, uint8_t(128 * m / 255)};
      },
      "coloured-shadow"));
}

TEST(ShadowProducer, ATransparentSourceIsClearWithTheLinearSpreadAndFullWhenInverted) {
  TRef<TImage> clear = MakeImage(16, 16, [](int32_t, int32_t) { return CLA_TRANSPARENT; });
  for (const int32_t spread : {0, 2}) {
    TRef<TShadowProducer> p = New<TShadowProducer>(nullptr);
    p->Color = TFColorA{0, 0, 255, 255};
    p->Size = 2;
    p->GetSpread().SetSpreadIndex(spread);
    TRef<TImage> shadow = p->GenerateShadow(clear.Get());
    ASSERT_TRUE(shadow);
    // The mask of a clear source is 0 throughout. Index 2 turns that into full alpha, while the
    // colour channels stay the same either way.
    const TFColorA expected = spread == 0 ? TFColorA{0, 0, 255, 0} : TFColorA{0, 0, 255, 255};
    EXPECT_TRUE(test::MatchesFormula(
        test::Level0(shadow.Get()), [expected](int32_t, int32_t) { return expected; },
        "transparent-" + std::to_string(spread)));
  }
}

TEST(ShadowProducer, NoPictureGivesNoShadow) {
  TRef<TShadowProducer> p = New<TShadowProducer>(nullptr);
  test::TStdOutCapture out;
  EXPECT_FALSE(p->GenerateShadow(nullptr));
  EXPECT_TRUE(out.Contains("Assertion: TShadowProducer.GenerateShadow - Bitmap not Assigned")) << out.Text();
  // A blur too large for any canvas makes no mask, and so no shadow.
  p->Size = 1e8;
  TRef<TImage> source = Disc();
  EXPECT_FALSE(p->GenerateShadow(source.Get()));
}

TEST(ShadowProducer, ACancelWhilePaintingStillAnswersThePicture) {
  test::TProgressProbe probe;
  TRef<TShadowProducer> counting = New<TShadowProducer>(probe.Callback());
  counting->Size = 0;
  counting->Color = CLA_WHITE;
  TRef<TImage> source = Disc();
  ASSERT_TRUE(counting->GenerateShadow(source.Get()));
  // The painting reports once per row as the last step, with the producer as Sender.
  EXPECT_EQ(probe.Sender, counting.Get());
  const int32_t total = probe.Calls;

  test::TProgressProbe cancel{0, total - 37 + 1};  // the first row of the painting (38 rows)
  TRef<TShadowProducer> p = New<TShadowProducer>(cancel.Callback());
  // Source and size must match the counting run, or total would no longer point at the painting
  // rows.
  p->Size = 0;
  p->Color = CLA_WHITE;
  TRef<TImage> partial = p->GenerateShadow(source.Get());
  ASSERT_TRUE(partial);
  // The picture has its full size, 32 + 2 x 3, even though painting stopped.
  EXPECT_EQ(ImageSize(partial.Get()), (TSize{38, 38}));
  EXPECT_EQ(ImagePixel(partial.Get(), 19, 0).A, 0);
  // This is the disc's centre, 16 + 3, where a finished shadow would be visible.
  EXPECT_EQ(ImagePixel(partial.Get(), 19, 19).A, 0);  // not painted
}

}  // namespace
}  // namespace orv
