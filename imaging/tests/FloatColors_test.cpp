/*
 * Checks the colour converters that work in floats and store bytes. Packing and unpacking come
 * first, since the other tests rely on their rounding and on the two byte ranges, full and video.
 * Then come the YUV converters of three standards, the sRGB and power curves, and last the calls
 * that convert a whole bitmap. A row operation unpacks each pixel, converts it and packs it back
 * in place, so expected values are exact or allow for byte rounding. Misuse is reported as an
 * assertion text on standard output, which the tests capture.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/SysBitmap.h"
#include "imaging/qxFloatColorUtils.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/TestSupport.h"

namespace orv::qxFloatColorUtils {
namespace {

// Turns a colour into an array in memory order, blue first, which the test macros can compare and
// print.
std::array<uint8_t, 3> Bytes(const TFColor& c) {
  return {c.B, c.G, c.R};
}
std::array<uint8_t, 4> Bytes(const TFColorA& c) {
  return {c.B, c.G, c.R, c.A};
}

TEST(FloatColor, PackingRoundsToEvenAndClamps) {
  struct TCase {
    float Value;
    uint8_t Full;
  };
  const TCase cases[] = {
      {0.5f, 128},      // 127.5: the even neighbour is above
      {2.5f / 255, 2},  // 2.5: the even neighbour is below
      {3.5f / 255, 4},
      {-0.1f, 0},
      {1.2f, 255},
      {0.0f, 0},
      {1.0f, 255},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 255},
  };
  // The value is tried in the first and the last channel, with 0 and 1 beside it, so clamping one
  // channel must not affect the others.
  for (const TCase& c : cases) {
    EXPECT_EQ((TFloatColor{{c.Value, 0.0f, 1.0f}}.ToFColor().B), c.Full) << c.Value;
    EXPECT_EQ((TFloatColor{{0.0f, 1.0f, c.Value}}.ToFColor().R), c.Full) << c.Value;
  }
  // Video range: 0 .. 1 onto 16 .. 235, -0.5 .. 0.5 onto 16 .. 240.
  EXPECT_EQ(Bytes(TFloatColor{{0.0f, -0.5f, 0.5f}}.ToFColorYUV()), (std::array<uint8_t, 3>{16, 16, 240}));
  EXPECT_EQ(Bytes(TFloatColor{{1.0f, 0.0f, 0.0f}}.ToFColorYUV()), (std::array<uint8_t, 3>{235, 128, 128}));
  // Luma gives 16 + 0.5 * 219 = 125.5, which goes to the even 126. Chroma gives 128 - 2 * 224 =
  // -320 and 128 + 2 * 224 = 576, which are clamped to the byte limits 0 and 255, not to 16 and
  // 240.
  EXPECT_EQ(Bytes(TFloatColor{{0.5f, -2.0f, 2.0f}}.ToFColorYUV()), (std::array<uint8_t, 3>{126, 0, 255}));

  EXPECT_FLOAT_EQ(FColorToFloatColor(TFColor{0, 51, 255})[1], 0.2f);
  EXPECT_FLOAT_EQ(FColorToFloatColor(TFColor{0, 51, 255})[2], 1.0f);
  // Unpacking reverses the same scales: (235 - 16) / 219 = 1 and (16 - 128) / 224 = -0.5.
  const TFloatColor yuv = FColorToFloatColorYUV(TFColor{235, 16, 240});
  EXPECT_FLOAT_EQ(yuv[0], 1.0f);
  EXPECT_FLOAT_EQ(yuv[1], -0.5f);
  EXPECT_FLOAT_EQ(yuv[2], 0.5f);
  // Every byte survives unpacking and packing in both ranges.
  for (int32_t v = 0; v < 256; ++v) {
    const TFColor c{uint8_t(v), uint8_t(255 - v), uint8_t(v)};
    EXPECT_EQ(Bytes(FColorToFloatColor(c).ToFColor()), Bytes(c));
    // Luma is tried just within its nominal range, 16 to 235, with neutral chroma.
    if (v >= 16 && v <= 235) {
      EXPECT_EQ(Bytes(FColorToFloatColorYUV(TFColor{uint8_t(v), 128, 128}).ToFColorYUV()),
                (std::array<uint8_t, 3>{uint8_t(v), 128, 128}));
    }
  }
}

TEST(YUVConverter, VideoRangeDecodeOfTheThreeStandards) {
  struct TCase {
    TYUVColorSpace Space;
    TFColor Yuv;  // Y, Cb, Cr in the places of blue, green, red
    TFColor Rgb;  // blue, green, red
  };
  // In the last case luma is 0 and both chroma values are -0.5. Red and blue come out negative and
  // are cut to 0, while green is 0.5 * (0.344 + 0.714) = 0.529, which is 135 of 255.
  const TCase cases[] = {
      {bt_601, {235, 128, 128}, {255, 255, 255}},
      {bt_601, {16, 128, 128}, {0, 0, 0}},
      {bt_601, {81, 90, 240}, {0, 0, 255}},   // red
      {bt_709, {63, 102, 240}, {0, 0, 255}},  // red
      {bt_709, {32, 240, 118}, {255, 0, 0}},  // blue
      {bt_2020, {235, 128, 128}, {255, 255, 255}},
      {bt_601, {16, 16, 16}, {0, 135, 0}},  // outside the RGB cube: clamped
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Space) << " " << int(c.Yuv.B) << "," << int(c.Yuv.G) << ","
                                    << int(c.Yuv.R));
    // The outer pixels are guards: start 1 and count 1 must change the middle one alone.
    TFColor row[3] = {{1, 2, 3}, c.Yuv, {4, 5, 6}};
    GetYUVConverter(c.Space)->FColorsDecode(row, 1, 1);
    EXPECT_NEAR(row[1].B, c.Rgb.B, 1);
    EXPECT_NEAR(row[1].G, c.Rgb.G, 1);
    EXPECT_NEAR(row[1].R, c.Rgb.R, 1);
    EXPECT_EQ(Bytes(row[0]), (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(Bytes(row[2]), (std::array<uint8_t, 3>{4, 5, 6}));
  }
}

TEST(YUVConverter, EncodeToVideoRangeAndBack) {
  struct TCase {
    TYUVColorSpace Space;
    TFColor Rgb;
    TFColor Yuv;
  };
  // For BT.601 red, Y is 16 + 0.299 * 219 = 81.5, stored as 81, Cb is 128 - 224 * 0.299 / 1.772 =
  // 90.2, and Cr reaches its upper limit of 240.
  const TCase cases[] = {
      {bt_601, {0, 0, 255}, {81, 90, 240}},
      {bt_709, {0, 0, 255}, {63, 102, 240}},
      {bt_601, {255, 255, 255}, {235, 128, 128}},
      {bt_2020, {0, 0, 0}, {16, 128, 128}},
  };
  for (const TCase& c : cases) {
    // The alpha of 42 takes no part in the conversion and must come back as it was.
    TFColorA px[1] = {{c.Rgb.B, c.Rgb.G, c.Rgb.R, 42}};
    GetYUVConverter(c.Space)->FColorsAEncode(px, 0, 1);
    EXPECT_EQ(Bytes(px[0]), (std::array<uint8_t, 4>{c.Yuv.B, c.Yuv.G, c.Yuv.R, 42}));
  }
  // Encoding and decoding come back within a step, alpha untouched, in every standard.
  for (TYUVColorSpace space : {bt_601, bt_709, bt_2020}) {
    std::vector<TFColorA> colors;
    for (int32_t i = 0; i < 64; ++i)
      colors.push_back(TFColorA{uint8_t(i * 4), uint8_t(255 - i * 3), uint8_t(i * 37 % 256), uint8_t(i)});
    // Both conversions work in place, so the starting colours have to be kept apart.
    const std::vector<TFColorA> before = colors;
    GetYUVConverter(space)->FColorsAEncode(colors, 0, int32_t(colors.size()));
    GetYUVConverter(space)->FColorsADecode(colors, 0, int32_t(colors.size()));
    for (size_t i = 0; i < colors.size(); ++i) {
      // Video luma has 219 steps against 255 in full range, so a round trip can't be exact; up to
      // 2 per channel is accepted.
      EXPECT_NEAR(colors[i].B, before[i].B, 2) << i;
      EXPECT_NEAR(colors[i].G, before[i].G, 2) << i;
      EXPECT_NEAR(colors[i].R, before[i].R, 2) << i;
      EXPECT_EQ(colors[i].A, before[i].A);
    }
  }
}

TEST(YUVConverter, RangesOfTheRowOperations) {
  TYUVPixelConverter* c = GetYUVConverter(bt_601);
  // Video-range black decodes to 0, 0, 0, so a pixel that was touched can't be mistaken for one
  // left alone.
  const TFColorA black{16, 128, 128, 9};
  struct TCase {
    int32_t Start, Count;
    std::array<bool, 4> Changed;
  };
  // The pixels changed are those from Start up to Start + Count that lie inside the row. Start -2
  // with Count 3 covers -2, -1 and 0, so just pixel 0 changes. A zero or negative count, or a
  // start at the end, does nothing.
  const TCase cases[] = {
      {0, 0, {false, false, false, false}}, {1, -3, {false, false, false, false}},
      {1, 2, {false, true, true, false}},   {2, 10, {false, false, true, true}},  // cut at the end
      {-2, 3, {true, false, false, false}}, {4, 1, {false, false, false, false}},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.Start << " " << tc.Count);
    TFColorA row[4] = {black, black, black, black};
    c->FColorsADecode(row, tc.Start, tc.Count);
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(Bytes(row[i]), tc.Changed[size_t(i)] ? (std::array<uint8_t, 4>{0, 0, 0, 9}) : Bytes(black))
          << i;
    TFColor row24[4] = {{16, 128, 128}, {16, 128, 128}, {16, 128, 128}, {16, 128, 128}};
    c->FColorsDecode(row24, tc.Start, tc.Count);
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(Bytes(row24[i]), tc.Changed[size_t(i)] ? (std::array<uint8_t, 3>{0, 0, 0})
                                                       : (std::array<uint8_t, 3>{16, 128, 128}))
          << i;
  }
}

TEST(YUVConverter, SharedConvertersAndTheirCoefficients) {
  struct TCase {
    TYUVColorSpace Space;
    float Kb, Kr;
  };
  const TCase cases[] = {{bt_601, 0.114f, 0.299f}, {bt_709, 0.0722f, 0.2126f}, {bt_2020, 0.0593f, 0.2627f}};
  for (const TCase& c : cases) {
    TYUVPixelConverter* conv = GetYUVConverter(c.Space);
    ASSERT_TRUE(conv);
    EXPECT_EQ(GetYUVConverter(c.Space), conv);
    EXPECT_FLOAT_EQ(conv->Kb, c.Kb);
    EXPECT_FLOAT_EQ(conv->Kr, c.Kr);
    // The three weights add up to 1, so two of them define a standard and the other factors
    // follow. For BT.601, Kg is 0.587, CbScale 1.772 and GFromCr 0.299 * 1.402 / 0.587 = 0.714.
    EXPECT_FLOAT_EQ(conv->Kg, 1 - c.Kb - c.Kr);
    EXPECT_FLOAT_EQ(conv->CbScale, 2 * (1 - c.Kb));
    EXPECT_FLOAT_EQ(conv->GFromCr, c.Kr * 2 * (1 - c.Kr) / (1 - c.Kb - c.Kr));
    EXPECT_FLOAT_EQ(conv->InvCrScale, 1 / (2 * (1 - c.Kr)));
    // Pack and unpack of a YUV converter are the video-range ones.
    EXPECT_EQ(Bytes(conv->PixelPack(TFloatColor{{1.0f, 0.0f, 0.0f}})),
              (std::array<uint8_t, 3>{235, 128, 128}));
    EXPECT_FLOAT_EQ(conv->PixelUnpack(TFColor{16, 128, 128})[0], 0.0f);
  }
  EXPECT_NE(GetYUVConverter(bt_601), GetYUVConverter(bt_709));

  test::TStdOutCapture capture;
  // The value 3 names no colour space: the call reports an assertion and returns null instead of
  // throwing.
  EXPECT_EQ(GetYUVConverter(TYUVColorSpace(3)), nullptr);
  EXPECT_TRUE(capture.Contains("Assertion"));
  capture.Clear();
  // Weights of 0.6 and 0.5 would leave -0.1 for green. The assertion is reported from the
  // constructor, and execution goes on after it.
  TRef<TYUVPixelConverter> bad = New<TYUVPixelConverter>(0.6f, 0.5f);
  EXPECT_TRUE(capture.Contains("Assertion"));
  // Cleared between the checks so that an earlier report can't satisfy the next one.
  capture.Clear();
  // A gamma of 0 has no inverse, and the converter needs 1 / gamma for encoding.
  TRef<TGammaConverter> badGamma = New<TGammaConverter>(0.0f);
  EXPECT_TRUE(capture.Contains("Assertion"));
}

TEST(GammaConverter, SrgbCurve) {
  TPixelConverter* curve = GetGammaConverter(true);
  ASSERT_TRUE(dynamic_cast<TGamma24Converter*>(curve));
  EXPECT_EQ(GetGammaConverter(true), curve);
  struct TCase {
    float Linear, Encoded;
  };
  // The pairs are used in both directions. 0.001 lies on the straight part, 0.001 * 12.92 =
  // 0.01292, and 0.0031308 is the point where the straight part meets the power curve.
  const TCase cases[] = {
      {0.0f, 0.0f},         {0.001f, 0.01292f}, {0.0031308f, 0.040449936f},
      {0.5f, 0.735356983f}, {1.0f, 1.0f},       {0.2140411f, 0.5f},
  };
  for (const TCase& c : cases) {
    EXPECT_NEAR(curve->Encode(TFloatColor{{c.Linear, c.Linear, c.Linear}})[1], c.Encoded, 1e-6f) << c.Linear;
    EXPECT_NEAR(curve->Decode(TFloatColor{{c.Encoded, 0.0f, 0.0f}})[0], c.Linear, 1e-6f) << c.Encoded;
  }
  // Encoding mirrors negative values; decoding keeps them on the straight part.
  const TFloatColor pos = curve->Encode(TFloatColor{{0.5f, 0.002f, 0.25f}});
  // For negative input the two directions are therefore not inverses: -0.5 encodes to about
  // -0.735, but -0.5 decodes to -0.5 / 12.92, about -0.039.
  const TFloatColor neg = curve->Encode(TFloatColor{{-0.5f, -0.002f, -0.25f}});
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(neg[i], -pos[i]);
  EXPECT_FLOAT_EQ(curve->Decode(TFloatColor{{-0.5f, 0.0f, 0.0f}})[0], -0.5f / 12.92f);
  // The curve passes NaN on; it becomes 0 only when the colour is packed into bytes.
  EXPECT_TRUE(std::isnan(curve->Encode(TFloatColor{{std::numeric_limits<float>::quiet_NaN(), 0, 0}})[0]));

  // The row operations of the gamma converters pack full range: 128 decodes to 55 and back.
  TFColorA px[2] = {{128, 255, 0, 7}, {55, 0, 255, 8}};
  // Each call handles one pixel of the pair, so the two directions stay apart. The channels of 0
  // and 255 are fixed points of the curve.
  curve->FColorsADecode(px, 0, 1);
  curve->FColorsAEncode(px, 1, 1);
  EXPECT_EQ(Bytes(px[0]), (std::array<uint8_t, 4>{55, 255, 0, 7}));
  EXPECT_EQ(Bytes(px[1]), (std::array<uint8_t, 4>{128, 0, 255, 8}));
}

TEST(GammaConverter, PowerLaw) {
  auto* gamma = dynamic_cast<TGammaConverter*>(GetGammaConverter(false));
  ASSERT_TRUE(gamma);
  EXPECT_FLOAT_EQ(gamma->Gamma, 2.2f);
  EXPECT_FLOAT_EQ(gamma->InvGamma, 1 / 2.2f);
  // Encoding raises to 1 / 2.2 and decoding to 2.2, so 0.5 becomes about 0.730 or 0.218. The ends
  // 0 and 1 must stay exact.
  const TFloatColor enc = gamma->Encode(TFloatColor{{0.5f, 0.0f, 1.0f}});
  EXPECT_NEAR(enc[0], 0.7297400f, 1e-6f);
  EXPECT_EQ(enc[1], 0.0f);
  EXPECT_EQ(enc[2], 1.0f);
  EXPECT_NEAR(gamma->Decode(TFloatColor{{0.5f, 0.0f, 1.0f}})[0], 0.2176376f, 1e-6f);
  // With gamma 1 the power changes nothing, so the result is compared exactly.
  TRef<TGammaConverter> own = New<TGammaConverter>(1.0f);
  EXPECT_EQ(own->Encode(TFloatColor{{0.3f, 0.6f, 0.9f}})[1], 0.6f);
}

TEST(FloatPixelConverter, WholeBitmapsOf32BitsOnly) {
  TYUVPixelConverter* c = GetYUVConverter(bt_709);
  TRef<TSysBitmap> bmp = AllocSysBitmap(3, 2, PF_BGRA8);
  // Alpha holds x + 10 * y, different for each pixel, so a lost or misplaced alpha would show.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) bmp->Pixels32[y][x] = TFColorA{0, 0, 255, uint8_t(x + 10 * y)};
  c->BMP32Encode(bmp.Get());
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x)
      EXPECT_EQ(Bytes(bmp->Pixels32[y][x]), (std::array<uint8_t, 4>{63, 102, 240, uint8_t(x + 10 * y)}));
  c->BMP32Decode(bmp.Get());
  EXPECT_NEAR(bmp->Pixels32[1][2].R, 255, 1);
  EXPECT_NEAR(bmp->Pixels32[1][2].G, 0, 1);
  EXPECT_EQ(bmp->Pixels32[1][2].A, 12);

  TRef<TSysBitmap> bmp24 = AllocSysBitmap(3, 2, PF_BGR8);
  // Neutral chroma and luma 16 would decode to 0, 0, 0, so unchanged pixels at the end prove that
  // the refused calls wrote nothing.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) bmp24->Pixels24[y][x] = TFColor{16, 128, 128};
  test::TStdOutCapture capture;
  c->BMP32Decode(bmp24.Get());
  EXPECT_TRUE(capture.Contains("Assertion"));
  capture.Clear();
  c->BMP32Encode(bmp24.Get());
  EXPECT_TRUE(capture.Contains("Assertion"));
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x)
      EXPECT_EQ(Bytes(bmp24->Pixels24[y][x]), (std::array<uint8_t, 3>{16, 128, 128}));
}

}  // namespace
}  // namespace orv::qxFloatColorUtils
