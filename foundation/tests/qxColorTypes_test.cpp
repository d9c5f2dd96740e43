/*
 * Checks the colour and font helpers by exact results: byte layout, integer and text forms,
 * mixing, premultiplying, drawing, font comparison and copying, and rounding. Most tests run a
 * table of cases through one or two functions, with SCOPED_TRACE naming the failing row. Colours
 * appear in two integer orders, one with blue in the lowest byte and one with red there, and the
 * expected numbers depend on which is used. Tests of unsupported input capture standard output,
 * because a failed assertion prints a line there and the call still returns. Tests with random
 * colours set the seed first, so a run can be repeated.
 */
#include "foundation/qxColorTypes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/RtlRandom.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {

using test::Text;

// Lets gtest print colours in failure messages.
static void PrintTo(const TFColor& c, std::ostream* os) {
  *os << "RGB(" << int(c.R) << ", " << int(c.G) << ", " << int(c.B) << ")";
}
// Both overloads stand directly in orv because gtest finds them by argument-dependent lookup,
// which would not see them inside the unnamed namespace below. The casts to int make the channels
// print as numbers, since a uint8_t streams as a character.
static void PrintTo(const TFColorA& c, std::ostream* os) {
  *os << "RGBA(" << int(c.R) << ", " << int(c.G) << ", " << int(c.B) << ", " << int(c.A) << ")";
}

namespace {

TEST(ColorTypes, MemoryLayoutIsBlueGreenRedAlpha) {
  const TFColor c = FColor(1, 2, 3);
  uint8_t bytes[3];
  std::memcpy(bytes, &c, 3);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(c[0], 3);

  // Two neighbouring colours must take six bytes with no padding, so that an array of them can
  // serve as a row of 24-bit pixels.
  TFColor row[2] = {CL_RED, CL_BLUE};
  uint8_t rowBytes[6];
  std::memcpy(rowBytes, row, 6);
  EXPECT_EQ(rowBytes[2], 255);  // red of the first pixel
  EXPECT_EQ(rowBytes[3], 255);  // blue of the second

  // Value() puts alpha in the top byte, then red, green and blue: (0x11, 0x22, 0x33, 0x44) gives
  // 0x44112233. SetValue is the inverse, so 0x01020304 sets alpha 1, red 2, green 3 and blue 4.
  TFColorA a = FColorA(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(a.Value(), 0x44112233u);
  uint32_t raw;
  std::memcpy(&raw, &a, 4);
  EXPECT_EQ(raw, a.Value());  // the value is the memory image
  EXPECT_EQ(a.Color(), FColor(0x11, 0x22, 0x33));
  a.SetValue(0x01020304);
  EXPECT_EQ(a, FColorA(2, 3, 4, 1));
  a[3] = 9;
  EXPECT_EQ(a.A, 9);

  // The 16-bit form packs its first member into the lowest word and alpha into the highest. The
  // value is a signed 64-bit number, so an alpha of 0x8000 or more makes it negative.
  TFColor16 w{1, 2, 3, 0x8000};
  EXPECT_EQ(w.Value(), int64_t(0x8000000300020001ull));
  EXPECT_LT(w.Value(), 0);
  w.SetValue(0x0004000300020001);
  EXPECT_EQ(w.A, 4);
  EXPECT_EQ(w[2], 3);
}

// The integer form is the reverse of Value(): red is the lowest byte, so (1, 2, 3) becomes
// 0x030201. Alpha is dropped on the way out, and on the way in the top byte is ignored: 0x7F030201
// with alpha 9 gives alpha 9, not 0x7F.
TEST(ColorTypes, IntegerFormKeepsRedLowest) {
  EXPECT_EQ(FColorToInt(FColor(1, 2, 3)), 0x030201);
  EXPECT_EQ(FColorToInt(CL_RED), 255);
  EXPECT_EQ(FColorToInt(CL_BLUE), 16711680);
  EXPECT_EQ(FColorAToInt(FColorA(1, 2, 3, 200)), 0x030201);
  EXPECT_EQ(IntToFColor(int32_t(0xFF030201)), FColor(1, 2, 3));
  EXPECT_EQ(IntToFColorA(0x7F030201, 9), FColorA(1, 2, 3, 9));
  EXPECT_EQ(FColorAToFColor(CLA_NAVY), CL_NAVY);
  EXPECT_EQ(FColorToFColorA(CL_YELLOW, 255), CLA_YELLOW);
  EXPECT_EQ(Transparent(CLA_WHITE), FColorA(255, 255, 255, 0));
}

// Only the upper side is limited: 256 becomes 255. A negative alpha keeps its low byte instead, so
// -1 gives 255 and -56 gives 256 - 56 = 200.
TEST(ColorTypes, ChangeAlphaCutsAtOpaque) {
  const struct {
    int32_t Alpha;
    uint8_t Expected;
  } cases[] = {{0, 0}, {128, 128}, {254, 254}, {255, 255}, {256, 255}, {100000, 255}, {-1, 255}, {-56, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Alpha);
    const TFColorA r = ChangeAlpha(FColorA(1, 2, 3, 77), c.Alpha);
    EXPECT_EQ(r, FColorA(1, 2, 3, c.Expected));
  }
}

// ToHex writes two upper-case digits per channel without "#", and puts alpha in front. This
// differs from the comma-separated texts below, where alpha comes last.
TEST(ColorTypes, HexTextIsRedFirstAndAlphaFirst) {
  EXPECT_EQ(FColor(0x12, 0xAB, 0x05).ToHex(), u"12AB05");
  EXPECT_EQ(CL_BLACK.ToHex(), u"000000");
  EXPECT_EQ(FColorA(0x12, 0xAB, 0x05, 0x80).ToHex(), u"8012AB05");
  EXPECT_EQ(CLA_TRANSPARENT.ToHex(), u"00000000");
}

TEST(ColorTypes, ReadingColorTexts) {
  // This default equals no other expected colour in the table, so a rejected text can be told from
  // one that was read as black or transparent.
  const TFColorA def = FColorA(9, 9, 9, 9);
  // The number of items picks the reading. One or two items are a whole colour and an optional
  // alpha; three or four are separate channels; five, or an empty text, give the default. A
  // decimal colour has red lowest, so 16711680 (0xFF0000) is blue, while "#FF0000" is red. An
  // alpha of 300 becomes 255 after a whole colour but 300 - 256 = 44 as a fourth channel.
  // Unreadable items do not lead to the default.
  const struct {
    const char* Text;
    TFColorA Expected;
  } cases[] = {
      {"255,0,0", CLA_RED},
      {"#FF0000", CLA_RED},
      {"#ff0000", CLA_RED},
      {"#FF0000,128", FColorA(255, 0, 0, 128)},
      {"#FF0000,#80", FColorA(255, 0, 0, 128)},
      {"255", CLA_RED},
      {"16711680", CLA_BLUE},
      {"16711680,300", CLA_BLUE},               // alpha above 255 is opaque
      {"255,-56", FColorA(255, 0, 0, 200)},     // a negative alpha keeps its low byte
      {"#1FF00FF00", FColorA(0, 255, 0, 255)},  // bits above 24 ignored
      {"300,0,0", FColorA(44, 0, 0, 255)},
      {"1,2,3", FColorA(1, 2, 3, 255)},
      {"1,2,3,4", FColorA(1, 2, 3, 4)},
      {"1,2,3,300", FColorA(1, 2, 3, 44)},
      {" 10, 20, 30", FColorA(10, 20, 30, 255)},
      {"1,,3", FColorA(1, 0, 3, 255)},    // an empty item reads as 0
      {"1,2,3,", FColorA(1, 2, 3, 255)},  // an empty alpha reads as opaque
      {"red", CLA_BLACK},                 // no colour names: opaque black
      {"#XYZ", CLA_BLACK},
      {"#", CLA_BLACK},
      {",128", FColorA(0, 0, 0, 128)},
      {"255,", CLA_RED},
      {"1,2,3,4,5", def},
      {",,,,", def},
      {"", def},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ByteStrToFColorA(TByteString(c.Text), def), c.Expected);
  }
  // Without a second argument the fallback is the fully transparent colour.
  EXPECT_EQ(ByteStrToFColorA(TByteString("1,2,3,4,5")), CLA_TRANSPARENT);
  EXPECT_EQ(ByteStrToFColorA(EmptyStr), CLA_TRANSPARENT);
  EXPECT_EQ(StringToFColorA(u"#00FF00,10"), FColorA(0, 255, 0, 10));
  EXPECT_EQ(StringToFColorA(u""), CLA_TRANSPARENT);
}

TEST(ColorTypes, WritingColorTexts) {
  const TFColorA half = FColorA(255, 0, 0, 128);
  // The alpha part is decimal even after a hex colour, and is left out when it is 255. Nothing is
  // lost by that, because a missing alpha is read back as opaque.
  const struct {
    TFColorA Color;
    TStringColorFormat Format;
    bool WithAlpha;
    const char* Expected;
  } cases[] = {
      {half, cfByteList, true, "255,0,0,128"}, {half, cfHex, true, "#FF0000,128"},
      {half, cfInt, true, "255,128"},          {half, cfByteList, false, "255,0,0"},
      {CLA_RED, cfByteList, true, "255,0,0"},  // opaque: never an alpha part
      {CLA_RED, cfHex, true, "#FF0000"},       {FColorA(1, 0xAB, 0x0C, 0), cfHex, true, "#01AB0C,0"},
      {CLA_BLUE, cfInt, false, "16711680"},    {CLA_TRANSPARENT, cfInt, true, "0,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(Text(FColorAToByteStr(c.Color, c.Format, c.WithAlpha)), c.Expected);
  }
}

TEST(ColorTypes, WritingWithUnknownFormatAssertsAndWritesOnlyAlpha) {
  test::TStdOutCapture out;
  // The value 7 matches none of the formats, so the colour part stays empty, but the alpha part is
  // still appended.
  EXPECT_EQ(Text(FColorAToByteStr(FColorA(1, 2, 3, 4), TStringColorFormat(7), true)), ",4");
  EXPECT_TRUE(out.Contains("Assertion: "));
  EXPECT_TRUE(out.Contains("qxColorTypes.cpp line:"));
}

TEST(ColorTypes, EveryWrittenTextReadsBack) {
  // The fixed colours cover alpha 0, 254 and 255, the values around the point where the alpha part
  // is dropped. Random colours alone could miss them.
  std::vector<TFColorA> colors = {CLA_TRANSPARENT, CLA_WHITE, CLA_BLACK, FColorA(1, 2, 3, 254),
                                  FColorA(255, 255, 255, 0)};
  SetRandSeed(12345);
  for (int i = 0; i < 200; ++i)
    colors.push_back(
        FColorA(uint8_t(Random(256)), uint8_t(Random(256)), uint8_t(Random(256)), uint8_t(Random(256))));
  for (const TFColorA& c : colors) {
    for (TStringColorFormat format : {cfInt, cfHex, cfByteList}) {
      const TByteString text = FColorAToByteStr(c, format, true);
      SCOPED_TRACE(Text(text));
      // The odd default would show up here if a written text were rejected by the reader.
      EXPECT_EQ(ByteStrToFColorA(text, FColorA(9, 9, 9, 9)), c);
      // Without the alpha part the colour reads back opaque.
      EXPECT_EQ(ByteStrToFColorA(FColorAToByteStr(c, format, false)), ChangeAlpha(c, 255));
    }
  }
}

TEST(ColorTypes, MixingAveragesAndWeighs) {
  // Halves are cut off, not rounded: (3 + 4) / 2 gives 3 and (0 + 255) / 2 gives 127.
  EXPECT_EQ(MixFColors(FColor(0, 3, 255), FColor(255, 4, 255)), FColor(127, 3, 255));
  EXPECT_EQ(MixFColorsA(FColorA(0, 0, 0, 0), FColorA(2, 4, 6, 255)), FColorA(1, 2, 3, 127));

  // The result is A + (B - A) * Weight / 256, with the quotient cut toward zero. From 20 to 10 at
  // weight 64 the step is -2.5, cut to -2, which gives 18. Weights outside 0 to 256 are not
  // limited: 0 to 255 at 512 gives 510, whose low byte is 254.
  const struct {
    uint8_t A, B;
    int32_t Weight;
    uint8_t Expected;
  } cases[] = {
      {0, 255, 128, 127},   {0, 255, 256, 255}, {0, 255, 0, 0},     {255, 0, 128, 128},  // -127.5 toward zero
      {10, 20, 64, 12},     {20, 10, 64, 18},   {0, 255, 512, 254},  // beyond 256: low byte
      {200, 100, -256, 44},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.A) << " " << int(c.B) << " w" << c.Weight);
    EXPECT_EQ(MixFColorsEx(FColor(c.A, 0, 0), FColor(c.B, 0, 0), c.Weight).R, c.Expected);
    EXPECT_EQ(MixFColorsEx(FColor(0, 0, c.A), FColor(0, 0, c.B), c.Weight).B, c.Expected);
    EXPECT_EQ(MixFColorsExA(FColorA(0, 0, 0, c.A), FColorA(0, 0, 0, c.B), c.Weight).A, c.Expected);
  }
  // Each channel is averaged by itself. Halving the whole number would let the odd 0x0B spill into
  // the channel below and give 0x050586.
  EXPECT_EQ(MixIntColors(0x000000, 0x0A0B0C), 0x050506);
  EXPECT_EQ(MixIntColorsEx(0, 255, 128), 127);
  EXPECT_EQ(MixIntColorsEx(0, 0xFF0000, 256), 0xFF0000);
}

TEST(ColorTypes, Inverting) {
  EXPECT_EQ(InvertFColor(FColor(0, 100, 255)), FColor(255, 155, 0));
  // Inverting takes each colour channel from 255 and leaves alpha alone.
  EXPECT_EQ(InvertFColorA(FColorA(0, 100, 255, 7)), FColorA(255, 155, 0, 7));
}

TEST(ColorTypes, Premultiplying) {
  // Both ways cut the fraction, so the divisor shows: 255 * 128 is 128 when divided by 255 but 127
  // when divided by 256. Opaque colours must come back unchanged from both, although 255 * 255 /
  // 256 would give 254.
  const struct {
    TFColorA Color;
    TFColorA ByPremulColor;  // divides by 255
    TFColorA ByPremul;       // divides by 256
  } cases[] = {
      {FColorA(200, 0, 0, 128), FColorA(100, 0, 0, 128), FColorA(100, 0, 0, 128)},
      {FColorA(255, 255, 1, 128), FColorA(128, 128, 0, 128), FColorA(127, 127, 0, 128)},
      {FColorA(255, 10, 20, 0), CLA_TRANSPARENT, CLA_TRANSPARENT},
      {FColorA(255, 10, 20, 255), FColorA(255, 10, 20, 255), FColorA(255, 10, 20, 255)},
      {FColorA(255, 255, 255, 1), FColorA(1, 1, 1, 1), FColorA(0, 0, 0, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Color));
    EXPECT_EQ(PremulColor(c.Color), c.ByPremulColor);
    EXPECT_EQ(c.Color.Premul(), c.ByPremul);
  }
}

TEST(ColorTypes, DepremultiplyingRoundsHalvesToEven) {
  // Each channel becomes c * 255 / alpha, with ties going to the even neighbour: 25.5 gives 26 but
  // 76.5 gives 76. Alpha 0 returns the colour as it is, which avoids a division by zero. For 3
  // over alpha 2 the quotient 382.5 rounds to 382, and 382 - 256 = 126 is kept.
  const struct {
    TFColorA Color;
    TFColorA Expected;
  } cases[] = {
      {FColorA(100, 0, 0, 128), FColorA(199, 0, 0, 128)},  // 199.2
      {FColorA(1, 3, 5, 10), FColorA(26, 76, 128, 10)},    // 25.5, 76.5, 127.5
      {FColorA(64, 64, 64, 64), FColorA(255, 255, 255, 64)},
      {FColorA(3, 0, 0, 2), FColorA(126, 0, 0, 2)},  // channel above alpha: 382 keeps its low byte
      {FColorA(5, 6, 7, 0), FColorA(5, 6, 7, 0)},
      {FColorA(5, 6, 7, 255), FColorA(5, 6, 7, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Color));
    EXPECT_EQ(c.Color.Depremul(), c.Expected);
  }
}

TEST(ColorTypes, DrawingColorsOverColors) {
  using TDraw = void (*)(TFColorA&, const TFColorA&);
  // The order matters: the case lists pick functions by index, and the trace text below takes the
  // first entry as the premultiplied one.
  const TDraw both[] = {DrawPremulFColorA, DrawFColorAToFColorA};
  // In the general case the 64 is 128 * 128 / 256, the overlap of the two alphas. The source then
  // weighs 128 / 192, two thirds, so red rises from 0 to 169 and blue falls from 255 to 85, both
  // rounded down.
  const struct {
    std::vector<TDraw> Draws;
    TFColorA Dest, Src, Expected;
  } cases[] = {
      // A transparent source changes nothing; an opaque one, or any over nothing, replaces.
      {{both[0], both[1]}, FColorA(10, 20, 30, 40), FColorA(200, 200, 200, 0), FColorA(10, 20, 30, 40)},
      {{both[0], both[1]}, FColorA(10, 20, 30, 40), FColorA(1, 2, 3, 255), FColorA(1, 2, 3, 255)},
      {{both[0], both[1]}, FColorA(10, 20, 30, 0), FColorA(1, 2, 3, 4), FColorA(1, 2, 3, 4)},
      // Premultiplied, inv = 127: (200·127) shr 8 + 100 = 199, (255·127) shr 8 + 128 = 254.
      {{DrawPremulFColorA}, FColorA(200, 0, 0, 255), FColorA(100, 0, 0, 128), FColorA(199, 0, 0, 254)},
      // Straight alpha over an opaque destination: d + floor(a·(s − d) / 256), rounding down both ways.
      {{DrawFColorAToFColorA},
       FColorA(200, 0, 100, 255),
       FColorA(100, 255, 99, 128),
       FColorA(150, 127, 99, 255)},
      {{DrawFColorAToFColorA},
       FColorA(100, 100, 100, 255),
       FColorA(99, 101, 100, 1),
       FColorA(99, 100, 100, 255)},
      // General case: a = 128 + 128 − 64 = 192, f = 341.
      {{DrawFColorAToFColorA}, FColorA(0, 0, 255, 128), FColorA(255, 0, 0, 128), FColorA(169, 0, 85, 192)},
      // a = 254 + 254 − 252 = 256: the alpha stops at 255.
      {{DrawFColorAToFColorA},
       FColorA(0, 0, 0, 254),
       FColorA(255, 255, 255, 254),
       FColorA(253, 253, 253, 255)},
  };
  for (const auto& c : cases) {
    for (TDraw draw : c.Draws) {
      SCOPED_TRACE(testing::PrintToString(c.Src) + " over " + testing::PrintToString(c.Dest) +
                   (draw == both[0] ? " premultiplied" : " straight"));
      // Drawing writes into its first argument, so each function gets a fresh copy of the
      // destination.
      TFColorA d = c.Dest;
      draw(d, c.Src);
      EXPECT_EQ(d, c.Expected);
    }
  }
}

TEST(ColorTypes, ComparingWithTransparentEquality) {
  EXPECT_TRUE(IsEqualColors(FColor(1, 2, 3), FColor(1, 2, 3)));
  EXPECT_FALSE(IsEqualColors(FColor(1, 2, 3), FColor(1, 2, 4)));
  // The last argument matters only when both alphas are 0: then the hidden colour channels are
  // ignored. One alpha of 1 is enough to make them count again.
  EXPECT_FALSE(IsEqualColorsA(FColorA(1, 2, 3, 0), FColorA(4, 5, 6, 0), false));
  EXPECT_TRUE(IsEqualColorsA(FColorA(1, 2, 3, 0), FColorA(4, 5, 6, 0), true));
  EXPECT_FALSE(IsEqualColorsA(FColorA(1, 2, 3, 1), FColorA(4, 5, 6, 0), true));
  EXPECT_FALSE(IsEqualColorsA(FColorA(1, 2, 3, 4), FColorA(1, 2, 3, 5), false));
  EXPECT_TRUE(IsEqualColorsA(FColorA(1, 2, 3, 4), FColorA(1, 2, 3, 4), false));

  const TFColor16 a{1, 2, 3, 0}, b{7, 8, 9, 0};
  EXPECT_FALSE(a.IsEqual(b, false));
  EXPECT_TRUE(a.IsEqual(b, true));
  EXPECT_TRUE(a.IsEqual(TFColor16{1, 2, 3, 0}, false));
  EXPECT_FALSE(a.IsEqual(TFColor16{1, 2, 3, 1}, true));
}

TEST(ColorTypes, ScreenDepths) {
  using namespace qxColorTypes;
  const struct {
    TPixelFormat Format;
    int32_t Bits;
  } table[] = {{pf_8, 8}, {pf_24, 24}, {pf_32, 32}, {pf_15, 15}, {pf_16, 16}};
  // The capture starts before the supported formats are tried, so that the check after the loop
  // can prove they print no assertion.
  test::TStdOutCapture out;
  for (const auto& t : table) {
    EXPECT_EQ(PixelFormat2BPP(t.Format), t.Bits);
    EXPECT_EQ(BPP2PixelFormat(t.Bits), t.Format);
  }
  EXPECT_TRUE(out.Lines().empty());

  EXPECT_EQ(PixelFormat2BPP(TPixelFormat(5)), -1);
  EXPECT_TRUE(out.Contains("Assertion: Unsupported pixel format at "));
  // Clearing removes the earlier assertion, so the six lines counted below belong to the six bit
  // counts. An unsupported count falls back to pf_24, while an unsupported format gives -1.
  out.Clear();
  for (int32_t bits : {0, 1, 4, 12, 48, -24}) {
    EXPECT_EQ(BPP2PixelFormat(bits), pf_24);
  }
  EXPECT_EQ(out.Lines().size(), 6u);
  EXPECT_TRUE(out.Contains("Assertion: Unsupported pixel format at "));
}

TEST(ColorTypes, FontStylesAsBits) {
  EXPECT_EQ(FontStyles2Int({}), 0);
  EXPECT_EQ(FontStyles2Int({fs_Bold}), 1);
  // Bold, italic, underline and strike-out are worth 1, 2, 4 and 8, so italic with strike-out is
  // 10. Reading back uses just these four bits: 0x1F5 ends in 0101, which is bold and underline.
  EXPECT_EQ(FontStyles2Int({fs_Italic, fs_StrikeOut}), 10);
  EXPECT_EQ(FontStyles2Int({fs_Bold, fs_Italic, fs_Underline, fs_StrikeOut}), 15);
  EXPECT_EQ(FontStyleIntValue2FontStyles(4), TFontStyleSet({fs_Underline}));
  EXPECT_EQ(FontStyleIntValue2FontStyles(0x1F5), TFontStyleSet({fs_Bold, fs_Underline}));
  EXPECT_EQ(FontStyleIntValue2FontStyles(-1),
            TFontStyleSet({fs_Bold, fs_Italic, fs_Underline, fs_StrikeOut}));
}

TEST(ColorTypes, TransparentFontColorsGetContrastingBackground) {
  const TFontColors c = FontColorsTransparent(FColor(200, 10, 128));
  EXPECT_EQ(c.Text, FColor(200, 10, 128));
  // Each background channel goes to the far end from the text channel: 200 and 128 give 0, and 10
  // gives 255. The middle value 128 counts as bright.
  EXPECT_EQ(c.Back, FColor(0, 255, 0));
  EXPECT_TRUE(c.Transparent);
  EXPECT_EQ(FontColorsTransparent(CL_BLACK).Back, CL_WHITE);
}

TEST(ColorTypes, ComparingFontColorsIgnoresBackgroundOnlyWhenFirstIsTransparent) {
  const TFontColors opaque = FontColors(CL_RED, CL_WHITE, false);
  EXPECT_TRUE(IsEqualFontColors(opaque, FontColors(CL_RED, CL_WHITE, false)));
  EXPECT_FALSE(IsEqualFontColors(opaque, FontColors(CL_RED, CL_BLACK, false)));
  EXPECT_FALSE(IsEqualFontColors(opaque, FontColors(CL_BLUE, CL_WHITE, false)));
  // The Transparent flags must match as well, even when text and background are the same.
  EXPECT_FALSE(IsEqualFontColors(opaque, FontColors(CL_RED, CL_WHITE, true)));
  EXPECT_TRUE(IsEqualFontColors(FontColors(CL_RED, CL_WHITE, true), FontColors(CL_RED, CL_BLACK, true)));
}

TEST(ColorTypes, FontParamComparisons) {
  // Name, size and style are the metric part, and Colors is the colour part. IsEqualFonts needs
  // both to match, so each change below is expected to fail only the comparison that covers it.
  const TFontParams base = FontParams(u"Arial", 12, {fs_Bold}, CL_BLACK, CL_WHITE, false);
  TFontParams other = base;
  EXPECT_TRUE(IsEqualFonts(base, other));
  other.Name = u"arial";
  EXPECT_FALSE(IsEqualFontMetricParams(base, other));  // names compare exactly
  other = base;
  other.Colors.Back = CL_GRAY;
  EXPECT_TRUE(IsEqualFontMetricParams(base, other));
  EXPECT_FALSE(IsEqualFontColorParams(base, other));
  EXPECT_FALSE(IsEqualFonts(base, other));
  other = base;
  other.Style = {fs_Italic};
  EXPECT_FALSE(IsEqualFontMetricParams(base, other));
  TFontParams nan = base;
  nan.Size = std::numeric_limits<float>::quiet_NaN();
  // NaN differs even from itself, so a font with such a size is not equal to its own copy.
  EXPECT_FALSE(IsEqualFontMetricParams(nan, nan));
}

TEST(ColorTypes, AssignFontParamsCopiesChosenMembersThatDiffer) {
  const TFontParams source = FontParams(u"Helvetica", 14.5f, {fs_Italic}, CL_RED, CL_NAVY, false);
  const TFontParams start = FontParams(u"Arial", 12, {fs_Bold}, CL_BLACK, CL_WHITE, true);

  TFontParams d = start;
  // The result tells whether a member was copied, so an empty choice returns false and leaves the
  // destination as it was.
  EXPECT_FALSE(AssignFontParams(d, source, {}));
  EXPECT_TRUE(IsEqualFonts(d, start));

  EXPECT_TRUE(AssignFontParams(d, source, {fp_Name, fp_Style}));
  EXPECT_EQ(d.Name, u"Helvetica");
  EXPECT_EQ(d.Style, TFontStyleSet({fs_Italic}));
  EXPECT_EQ(d.Size, 12);
  EXPECT_TRUE(IsEqualFontColors(d.Colors, start.Colors));
  EXPECT_FALSE(AssignFontParams(d, source, {fp_Name, fp_Style}));  // nothing differs any more

  // fp_Color covers the whole group: text, background and the Transparent flag are taken over
  // together.
  EXPECT_TRUE(AssignFontParams(d, source, {fp_Color}));
  EXPECT_EQ(d.Colors.Text, CL_RED);
  EXPECT_EQ(d.Colors.Back, CL_NAVY);
  EXPECT_FALSE(d.Colors.Transparent);

  EXPECT_TRUE(AssignFontParams(d, source, {fp_Name, fp_Size, fp_Style, fp_Color}));
  EXPECT_TRUE(IsEqualFonts(d, source));
  EXPECT_FALSE(AssignFontParams(d, source, {fp_Name, fp_Size, fp_Style, fp_Color}));

  // A NaN size never compares equal, so it is copied every time.
  TFontParams nan = source;
  nan.Size = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(AssignFontParams(d, nan, {fp_Size}));
  EXPECT_TRUE(std::isnan(d.Size));
  EXPECT_TRUE(AssignFontParams(d, nan, {fp_Size}));

  // Colours that compare equal are not copied: a transparent destination keeps its own background.
  TFontParams t = start;
  TFontParams s = start;
  s.Colors.Back = CL_GREEN;
  EXPECT_FALSE(AssignFontParams(t, s, {fp_Color}));
  EXPECT_EQ(t.Colors.Back, CL_WHITE);
}

TEST(ColorTypes, RandomColorsDrawBlueGreenRedBelow255) {
  SetRandSeed(777);
  // Separate declarators are evaluated from left to right, which fixes the draw order as blue,
  // green, red. Written as arguments of one call, the draws could happen in another order.
  const int32_t b = Random(255), g = Random(255), r = Random(255);
  SetRandSeed(777);
  EXPECT_EQ(RandomFColor(), FColor(uint8_t(r), uint8_t(g), uint8_t(b)));
  SetRandSeed(777);
  EXPECT_EQ(RandomFColorA(33), FColorA(uint8_t(r), uint8_t(g), uint8_t(b), 33));

  // With 60000 draws from 0 to 254, missing the top value is practically impossible, so the check
  // shows both that 254 occurs and that 255 does not.
  int highest = 0;
  for (int i = 0; i < 20000; ++i) {
    const TFColor c = RandomFColor();
    for (int k = 0; k < 3; ++k) highest = std::max(highest, int(c[k]));
  }
  EXPECT_EQ(highest, 254);
}

TEST(ColorTypes, RoundEvenIgnoresRoundingModeAndLimits) {
  // Ties go to the even neighbour, so 0.5 gives 0 while 1.5 and 2.5 both give 2. Values beyond the
  // int64_t range, such as 1e30, stop at its nearest end, and NaN gives 0.
  const struct {
    long double X;
    int64_t Expected;
  } cases[] = {{0.5L, 0},     {1.5L, 2},     {2.5L, 2},   {-0.5L, 0},         {-1.5L, -2},
               {127.5L, 128}, {0.49999L, 0}, {-2.6L, -3}, {1e30L, INT64_MAX}, {-1e30L, INT64_MIN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(double(c.X));
    EXPECT_EQ(RoundEven(c.X), c.Expected);
  }
  EXPECT_EQ(RoundEven(std::numeric_limits<long double>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace orv
