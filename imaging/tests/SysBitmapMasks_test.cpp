/*
 * Checks the routines that recolour 32-bit bitmaps, repair their alpha, turn colours on black into
 * masks, and shift hue, saturation and lightness. Pixels32 builds a small bitmap from a list of
 * pixels, the routine changes it in place or writes a second bitmap, and single pixels are
 * compared with hand-computed values. Progress goes through the bitmap's OnProgress, recorded by
 * TProgressLog, while AdjustColors32 uses the global LoadCallback, which a test must put back
 * after replacing it. Both kinds of callback can stop the work between rows.
 */
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Zyl_HSL_RGBUnit.h"
#include "imaging/SysBitmapUtils.h"
#include "imaging/wpLoadCallBack.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

TRef<TSysBitmap> Pixels32(int32_t w, int32_t h, std::vector<TFColorA> px) {
  TRef<TSysBitmap> bmp = AllocDirectSysBitmap(w, h, PF_BGRA8);
  // px is repeated when it is shorter than the bitmap, so one entry gives a uniform image. It must
  // not be empty, as the index is taken modulo its size.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) bmp->Pixels32[y][x] = px[size_t(y * w + x) % px.size()];
  return bmp;
}

TFColorA Bgra(int32_t b, int32_t g, int32_t r, int32_t a) {
  return TFColorA{uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a)};
}

// Records every progress fraction; answers false from call StopAt on (never when negative).
struct TProgressLog {
  std::vector<float> Calls;
  int32_t StopAt = -1;
  // The callback keeps a pointer to this log, so the log must stay alive and in place while bmp
  // may still report progress.
  void Attach(TSysBitmap* bmp) {
    bmp->OnProgress = [this](float f) {
      Calls.push_back(f);
      // The call is counted before the test, so with StopAt 2 the first two calls answer true and
      // the third false.
      return StopAt < 0 || int32_t(Calls.size()) <= StopAt;
    };
  }
};

TEST(ColorEffects, PerPixelRules) {
  struct Case {
    const char* name;
    void (*effect)(TSysBitmap*);
    TFColorA in;
    TFColorA out;
  };
  // In the mask cases the new alpha equals the greatest colour channel: 0, 128, 255 and 101. The
  // grey weights are parts of 1024: 306 * 255 / 1024 = 76 for red and 601 * 255 / 1024 = 149 for
  // green. The mean is (10 + 20 + 60) / 3 = 30, and a quarter of alpha 255 is 63.
  const Case cases[] = {
      {"mask black", RestoreAlphaChannelByRGB, Bgra(0, 0, 0, 255), Bgra(255, 255, 255, 0)},
      {"mask grey 128", RestoreAlphaChannelByRGB, Bgra(128, 128, 128, 7), Bgra(255, 255, 255, 128)},
      {"mask pure red", RestoreAlphaChannelByRGB, Bgra(0, 0, 255, 0), Bgra(0, 0, 255, 255)},
      // d1 = 1, d2 = 0, |R - B| = 1: g = 254 * 254 * 255 = 16451580; blue 101 + 154 g / 255^3 = 253,
      // green and red 100 + 155 g / 255^3 = 253 (truncated).
      {"mask near grey moves toward white", RestoreAlphaChannelByRGB, Bgra(101, 100, 100, 0),
       Bgra(253, 253, 253, 101)},
      {"grey keeps white", Bmp32_Grayscale, Bgra(255, 255, 255, 40), Bgra(255, 255, 255, 40)},
      {"grey weights", Bmp32_Grayscale, Bgra(0, 0, 255, 9), Bgra(76, 76, 76, 9)},
      {"grey green", Bmp32_Grayscale, Bgra(0, 255, 0, 9), Bgra(149, 149, 149, 9)},
      {"desaturate mean", DesaturateAlphaBmp, Bgra(10, 20, 60, 200), Bgra(30, 30, 30, 200)},
      {"disabled quarter alpha", SetDisabledAlphaBmp, Bgra(10, 20, 60, 255), Bgra(30, 30, 30, 63)},
      {"white mask colour", EmulateIgnoreColorMaskBug, Bgra(1, 2, 3, 4), Bgra(255, 255, 255, 4)},
  };
  for (const Case& c : cases) {
    TRef<TSysBitmap> bmp = Pixels32(2, 2, {c.in});
    c.effect(bmp.Get());
    EXPECT_EQ(bmp->Pixels32[1][1], c.out) << c.name;
  }
}

TEST(ColorEffects, SepiaReferenceTones) {
  // Grey input of luma Y keeps Y (306 + 601 + 117 = 1024).
  const struct {
    int32_t y;
    TFColorA out;
  } tones[] = {{0, Bgra(29, 36, 45, 77)},
               {101, Bgra(94, 119, 149, 77)},
               {102, Bgra(97, 123, 151, 77)},
               {128, Bgra(125, 146, 169, 77)},
               {255, Bgra(255, 255, 255, 77)}};
  for (const auto& t : tones) {
    TRef<TSysBitmap> bmp = Pixels32(1, 1, {Bgra(t.y, t.y, t.y, 77)});
    Bmp32_Sepia(bmp.Get());
    EXPECT_EQ(bmp->Pixels32[0][0], t.out) << "Y " << t.y;
  }
}

TEST(ColorEffects, ProgressStopsBetweenRowsAndWrongFormatsAreRefused) {
  TRef<TSysBitmap> bmp = Pixels32(2, 4, {Bgra(0, 0, 255, 255)});
  TProgressLog log;
  log.Attach(bmp.Get());
  Bmp32_Grayscale(bmp.Get());
  // Four rows report y / 4 before each row, then 1 at the end. These fractions are exact in a
  // float, so comparing for equality works.
  EXPECT_EQ(log.Calls, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1.0f}));
  TRef<TSysBitmap> stopped = Pixels32(2, 4, {Bgra(0, 0, 255, 255)});
  TProgressLog stopLog;
  // The third call, made ahead of row 2, is the one refused, so rows 0 and 1 are already toned and
  // row 2 still has its red.
  stopLog.StopAt = 2;
  stopLog.Attach(stopped.Get());
  Bmp32_Sepia(stopped.Get());
  EXPECT_EQ(stopLog.Calls.size(), 3u);  // no final call after a stop
  EXPECT_NE(stopped->Pixels32[1][0], Bgra(0, 0, 255, 255));
  EXPECT_EQ(stopped->Pixels32[2][0], Bgra(0, 0, 255, 255));

  TRef<TSysBitmap> rgb = AllocDirectSysBitmap(2, 2, PF_BGR8);
  rgb->Pixels24[0][0] = TFColor{1, 2, 3};
  test::TStdOutCapture out;
  Bmp32_Grayscale(rgb.Get());
  RestoreAlphaChannelByRGB(rgb.Get());
  Bmp32_FillAlpha(rgb.Get(), TRect{0, 0, 2, 2}, 9);
  EXPECT_TRUE(out.Contains("Assertion:  at SysBitmapUtils.cpp")) << out.Text();
  EXPECT_EQ(rgb->Pixels24[0][0], (TFColor{1, 2, 3}));
  // The two button looks accept nil and other pixel sizes silently.
  out.Clear();
  DesaturateAlphaBmp(nullptr);
  SetDisabledAlphaBmp(rgb.Get());
  EXPECT_EQ(rgb->Pixels24[0][0], (TFColor{1, 2, 3}));
  EXPECT_FALSE(out.Contains("Assertion"));
}

TEST(AlphaRepair, FillAndCorrect) {
  TRef<TSysBitmap> bmp = Pixels32(3, 3, {Bgra(5, 6, 7, 0)});
  TProgressLog log;
  log.Attach(bmp.Get());
  // The rectangle is cut to columns 1 and 2 of rows 0 and 1, and the progress fractions count
  // those two rows, not the bitmap's three.
  Bmp32_FillAlpha(bmp.Get(), TRect{1, -5, 10, 2}, 200);  // only the inside part
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(bmp->Pixels32[y][x], Bgra(5, 6, 7, x >= 1 && y < 2 ? 200 : 0));
  EXPECT_EQ(log.Calls, (std::vector<float>{0, 0.5f}));  // per row of the rectangle, no final call

  TRef<TSysBitmap> blank = Pixels32(3, 2, {Bgra(5, 6, 7, 0)});
  Bmp32_CorrectAlpha(blank.Get());
  EXPECT_EQ(blank->Pixels32[1][2], Bgra(5, 6, 7, 255));
  TRef<TSysBitmap> one = Pixels32(3, 2, {Bgra(5, 6, 7, 0)});
  // A single pixel with alpha above 0 means the bitmap really uses alpha, so nothing may be
  // filled. It sits last, so the scan has to reach the end.
  one->Pixels32[1][2].A = 1;
  Bmp32_CorrectAlpha(one.Get());
  EXPECT_EQ(one->Pixels32[0][0], Bgra(5, 6, 7, 0));
  EXPECT_EQ(one->Pixels32[1][2], Bgra(5, 6, 7, 1));
  // Only the rectangle is looked at and filled; a rectangle reaching outside is clipped.
  Bmp32_CorrectAlphaRect(one.Get(), TRect{-1, -1, 2, 1});
  // Cut to columns 0 and 1 of row 0, the rectangle does not include the alpha 1 in row 1, so its
  // two pixels count as blank and become opaque.
  EXPECT_EQ(one->Pixels32[0][1], Bgra(5, 6, 7, 255));
  EXPECT_EQ(one->Pixels32[0][2], Bgra(5, 6, 7, 0));
  EXPECT_EQ(one->Pixels32[1][0], Bgra(5, 6, 7, 0));
}

TEST(AlphaRepair, OpaqueBitmaps) {
  EXPECT_FALSE(IsOpaqueBitmap(nullptr));
  // A format without an alpha channel counts as opaque whatever its pixels hold, whereas nil does
  // not.
  EXPECT_TRUE(IsOpaqueBitmap(AllocDirectSysBitmap(2, 2, PF_BGR8).Get()));
  TRef<TSysBitmap> bmp = Pixels32(2, 2, {Bgra(0, 0, 0, 255)});
  EXPECT_TRUE(IsOpaqueBitmap(bmp.Get()));
  bmp->Pixels32[1][1].A = 254;
  EXPECT_FALSE(IsOpaqueBitmap(bmp.Get()));
  TRef<TSysBitmap> wide = AllocDirectSysBitmap(2, 1, PF_BGRA16);
  for (TFColor16& p : std::span<TFColor16>(wide->GetPPixels64()[0], 2)) p = TFColor16{0, 0, 0, 65535};
  EXPECT_TRUE(IsOpaqueBitmap(wide.Get()));
  wide->GetPPixels64()[0][1].A = 1000;
  EXPECT_FALSE(IsOpaqueBitmap(wide.Get()));
}

TEST(ColorMasks, ColourOnBlackBecomesAlpha) {
  // A grey mask turns white with its brightness as alpha; a black pixel keeps alpha 1.
  TRef<TSysBitmap> grey = AllocDirectSysBitmap(2, 2, PF_BGR8);
  // Channels that differ by 2, as in the second and fourth pixel, still count as grey. The
  // greatest channel becomes the alpha, so the second pixel gets 102.
  const TFColor greys[4] = {{0, 0, 0}, {100, 101, 102}, {200, 200, 200}, {255, 254, 253}};
  for (int32_t i = 0; i < 4; ++i) grey->Pixels24[i / 2][i % 2] = greys[i];
  TRef<TSysBitmap> out = AllocDirectSysBitmap(2, 2, PF_BGRA8);
  TProgressLog log;
  log.Attach(grey.Get());
  BGR8Mask_To_BGRA8Mask(grey.Get(), out.Get());
  EXPECT_EQ(out->Pixels32[0][0], Bgra(255, 255, 255, 1));
  EXPECT_EQ(out->Pixels32[0][1], Bgra(255, 255, 255, 102));
  EXPECT_EQ(out->Pixels32[1][1], Bgra(255, 255, 255, 255));
  EXPECT_EQ(log.Calls, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1.0f}));
  // One coloured pixel: every colour goes to full strength instead.
  grey->Pixels24[1][0] = TFColor{0, 50, 100};
  BGR8Mask_To_BGRA8Mask(grey.Get(), out.Get());
  // The decision is made for the whole mask: the near-grey pixel is now scaled as a colour too, by
  // 255 / 102, instead of turning white.
  EXPECT_EQ(out->Pixels32[1][0], Bgra(0, 50 * 255 / 100, 255, 100));
  EXPECT_EQ(out->Pixels32[0][1], Bgra(100 * 255 / 102, 101 * 255 / 102, 255, 102));

  struct Case {
    const char* name;
    std::vector<TFColorA> px;
    bool need;
    bool isGray;
  };
  // Correction is wanted only where the alpha is 0 throughout or 255 throughout, as it then
  // carries no mask. isGray is judged from the colours alone and is filled in even when the answer
  // is false.
  const Case cases[] = {
      {"all alpha 0, grey", {Bgra(10, 10, 11, 0), Bgra(0, 0, 0, 0)}, true, true},
      {"all alpha 255, coloured", {Bgra(10, 10, 11, 255), Bgra(0, 90, 0, 255)}, true, false},
      {"one half-transparent pixel", {Bgra(10, 10, 10, 0), Bgra(0, 0, 0, 128)}, false, true},
      {"a two-level mask", {Bgra(10, 10, 10, 0), Bgra(0, 0, 0, 255)}, false, true},
  };
  for (const Case& c : cases) {
    TRef<TSysBitmap> bmp = Pixels32(2, 2, c.px);
    bool isGray = false;
    EXPECT_EQ(NeedCorrectBGRA8Mask(bmp.Get(), isGray), c.need) << c.name;
    EXPECT_EQ(isGray, c.isGray) << c.name;
  }
  TRef<TSysBitmap> colour = Pixels32(1, 2, {Bgra(0, 0, 0, 0), Bgra(20, 40, 80, 0)});
  CorrectBGRA8Mask(colour.Get(), false);
  EXPECT_EQ(colour->Pixels32[0][0], Bgra(0, 0, 0, 1));
  EXPECT_EQ(colour->Pixels32[1][0], Bgra(20 * 255 / 80, 40 * 255 / 80, 255, 80));
  // Works on the result of the call above: the pixel is now (63, 127, 255) in blue, green, red, so
  // its greatest channel gives alpha 255, not 80.
  CorrectBGRA8Mask(colour.Get(), true);
  EXPECT_EQ(colour->Pixels32[1][0], Bgra(255, 255, 255, 255));
}

TEST(ColorMasks, OneColourMaskDetection) {
  struct Case {
    const char* name;
    std::vector<TFColorA> px;
    bool need;
  };
  // Pixels with alpha 0 are left out, so their (9, 9, 9) does not count as a second colour. In the
  // last case a difference of 1 in red is enough for false.
  const Case cases[] = {
      {"no visible pixel", {Bgra(1, 2, 3, 0), Bgra(9, 9, 9, 0)}, true},
      {"one colour, other alphas", {Bgra(1, 2, 3, 10), Bgra(9, 9, 9, 0), Bgra(1, 2, 3, 255)}, true},
      {"two colours", {Bgra(1, 2, 3, 10), Bgra(1, 2, 4, 10)}, false},
  };
  for (const Case& c : cases) {
    TRef<TSysBitmap> bmp = Pixels32(3, 2, c.px);
    EXPECT_EQ(NeedEmulateIgnoreColorMaskBug(bmp.Get()), c.need) << c.name;
  }
}

// Answers true once, then false.
bool StopAfterFirstRow(void* sender) {
  // sender is whatever AdjustColors32 received as its third argument. It must point to an int32_t
  // counter, so a null sender must not meet this callback.
  auto* calls = static_cast<int32_t*>(sender);
  return ++*calls < 2;
}

TFColorA WithHue(TFColorA c, int32_t shift) {
  // The conversions work in place: h, s and l go in as red, green and blue, and after the way back
  // hold them again. That is why the result is built from l, s, h in blue, green, red order.
  int32_t h = c.R, s = c.G, l = c.B;
  RGBToHSLInt(h, s, l);
  h = ((h + shift) % 256 + 256) % 256;
  HSLToRGBInt(h, s, l);
  return Bgra(l, s, h, c.A);
}

TEST(HslAdjust, HueWrapsAndAlphaStays) {
  const std::vector<TFColorA> colours = {Bgra(0, 0, 255, 255), Bgra(30, 200, 90, 17), Bgra(250, 10, 128, 0),
                                         Bgra(77, 77, 77, 128)};
  // Degrees map to a circle of 256 steps: 360 is a whole turn and gives 0, 180 gives 128. -128
  // wraps to the same hue as 128.
  for (const auto& [hue, shift] : {std::pair{360, 0}, std::pair{180, 128}, std::pair{-180, -128}}) {
    TRef<TSysBitmap> bmp = Pixels32(4, 1, colours);
    AdjustColors32(bmp.Get(), TRect{0, 0, 4, 1}, nullptr, hue, 0, 0);
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(bmp->Pixels32[0][x], WithHue(colours[size_t(x)], shift)) << hue;
  }
  // Pure red has H 0, S 255, L 128; its way back is (255, 1, 1), whatever whole turn is added.
  TRef<TSysBitmap> red = Pixels32(1, 1, {Bgra(0, 0, 255, 99)});
  AdjustColors32(red.Get(), TRect{0, 0, 1, 1}, nullptr, 360, 0, 0);
  EXPECT_EQ(red->Pixels32[0][0], Bgra(1, 1, 255, 99));
  // Lightness +100 % clamps L at 255: white. Saturation -100 %: grey.
  TRef<TSysBitmap> light = Pixels32(2, 1, {Bgra(30, 200, 90, 17)});
  AdjustColors32(light.Get(), TRect{0, 0, 1, 1}, nullptr, 0, 0, 100);
  AdjustColors32(light.Get(), TRect{1, 0, 2, 1}, nullptr, 0, -100, 0);
  EXPECT_EQ(light->Pixels32[0][0], Bgra(255, 255, 255, 17));
  const TFColorA grey = light->Pixels32[0][1];
  EXPECT_TRUE(grey.B == grey.G && grey.G == grey.R && grey.A == 17);
}

TEST(HslAdjust, NothingOutsideTheBitmapOrFormatAndCallbackStops) {
  TRef<TSysBitmap> bmp = Pixels32(3, 3, {Bgra(30, 200, 90, 17)});
  AdjustColors32(bmp.Get(), TRect{3, 0, 9, 9}, nullptr, 90, 10, 10);
  AdjustColors32(bmp.Get(), TRect{0, -4, 3, 0}, nullptr, 90, 10, 10);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(bmp->Pixels32[y][x], Bgra(30, 200, 90, 17));
  // The pixel size fits, but premultiplied colours are refused, so the pixel must come back
  // unchanged.
  TRef<TSysBitmap> premul = AllocDirectSysBitmap(1, 1, PF_PREMULBGRA8);
  premul->Pixels32[0][0] = Bgra(30, 200, 90, 255);
  AdjustColors32(premul.Get(), TRect{0, 0, 1, 1}, nullptr, 90, 0, 0);
  EXPECT_EQ(premul->Pixels32[0][0], Bgra(30, 200, 90, 255));

  const TPreloadCallBack saved = LoadCallback.load();
  // LoadCallback is shared by the whole program. Other tests here pass a null sender, which
  // StopAfterFirstRow would write through, so the saved value must be restored right after the
  // call.
  LoadCallback = &StopAfterFirstRow;
  int32_t calls = 0;
  AdjustColors32(bmp.Get(), TRect{-1, -1, 9, 9}, &calls, 180, 0, 0);
  LoadCallback = saved;
  EXPECT_EQ(calls, 2);  // after row 0 and row 1; the second answer stops the work
  for (int32_t x = 0; x < 3; ++x) {
    EXPECT_EQ(bmp->Pixels32[0][x], WithHue(Bgra(30, 200, 90, 17), 128));
    EXPECT_EQ(bmp->Pixels32[1][x], WithHue(Bgra(30, 200, 90, 17), 128));
    EXPECT_EQ(bmp->Pixels32[2][x], Bgra(30, 200, 90, 17));
  }
}

}  // namespace
}  // namespace orv
