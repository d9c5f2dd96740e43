/*
 * Checks the button generator from its text forms to its finished pixels. Descriptions go in as
 * JSON or comma text, and the fields, override flags and margins that come out are compared with
 * exact values. The picture tests draw descriptions at one fixed size and compare the pixels with
 * formulas, small tolerances or a stored reference. A state other than the normal one is resolved
 * through its flags, so some tests look at the raw description and others at the resolved one.
 */
#include "generators/qxBtnWizzard.h"

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "generators/tests/GeneratorTestUtils.h"
#include "imaging/qxBitmapSaver.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestStrings.h"

namespace orv {
namespace {

using test::ImagePixel;
using test::ImageSize;
using test::Level0;
using test::MatchesFormula;
using test::MatchesReference;
using test::SameColor;
using test::Utf8;

const TFColorA kRed = FColorA(255, 0, 0, 255);
const TFColorA kGreen = FColorA(0, 200, 0, 255);
const TFColorA kBlue = FColorA(0, 0, 255, 255);
const TFColorA kYellow = FColorA(250, 240, 10, 255);

// The one description of the editor's default look, as each state of DEF_BTNPRESET holds it.
const char16_t* const kPresetState =
    u"{\"FillColor\":{\"FillType\":2,\"Color1\":\"FF0000FF\",\"Color2\":\"FF000067\",\"Color3\":\"FFA1A1FF\"}"
    u","
    u"\"Border\":{\"Radius\":0.2,\"Width\":0.1,\"Color\":\"FF01BAFF\"}}";

// The default colours all differ, so a swapped colour shows up in a comparison. The third colour
// is the middle stop of a three-colour gradient, not its end: red, blue, green runs red, green,
// blue.
TButtonDescription Look(double radius, double width, TBTNFillColorType fill, TFColorA c1 = kRed,
                        TFColorA c2 = kBlue, TFColorA c3 = kGreen, TFColorA border = kYellow) {
  TButtonDescription d;
  d.Radius = radius;
  d.Width = width;
  d.FillType = fill;
  d.Color1 = c1;
  d.Color2 = c2;
  d.Color3 = c3;
  d.BorderColor = border;
  return d;
}

TFColorA AtAlpha0(TFColorA c) {
  c.A = 0;
  return c;
}

// ---------------------------------------------------------------------------------------------
// Descriptions and their text forms

TEST(GeneratedButtonLook, NewGeneratorDefaultsAndMargins) {
  TRef<TButtonGenerator> g = New<TButtonGenerator>();
  for (const TButtonDescription& d : g->Descriptions) {
    EXPECT_EQ(d.Radius, 0.1);
    EXPECT_EQ(d.Width, 0.05);
    EXPECT_EQ(d.BorderColor, CLA_GRAY);
    EXPECT_EQ(d.Color1, CLA_GRAY);
    EXPECT_EQ(d.FillType, fctSingle);
    for (bool e : d.Enables) EXPECT_FALSE(e);
  }
  // r = 400 x 0.1 x 0.5 = 20 and bw = 400 x 0.05 x 0.25 = 5 give margins of 25.
  EXPECT_EQ(g->GetMargins(bsNone), (TRect{25, 25, 1175, 375}));
  EXPECT_EQ(TButtonDescription::Size(), (TSize{1200, 400}));

  // Halves round to even: 400 x 0.0125 x 0.5 = 2.5 -> 2; 400 x 0.0175 x 0.5 = 3.5 -> 4.
  g->Descriptions[bsHot].Radius = 0.0125;
  // A zero width leaves the radius alone to make the margin, so the rounding shows. The hovered
  // state's flags are still clear here, yet GetMargins must use that state's own radius: the
  // normal state's 0.1 alone would give 20, not 2.
  g->Descriptions[bsHot].Width = 0;
  g->Descriptions[bsPressed].Radius = 0.0175;
  g->Descriptions[bsPressed].Width = 0;
  EXPECT_EQ(g->GetMargins(bsHot), (TRect{2, 2, 1198, 398}));
  EXPECT_EQ(g->GetMargins(bsPressed), (TRect{4, 4, 1196, 396}));
}

TEST(GeneratedButtonLook, ColourTexts) {
  // The text runs alpha, blue, green, red, while the braces of TFColorA take blue, green, red,
  // alpha. Here 80 is the alpha and FF the blue.
  const TFColorA half = HexTextToColor(u"80FF0000");
  EXPECT_EQ(half, (TFColorA{0xFF, 0, 0, 0x80}));  // half-transparent blue
  EXPECT_EQ(ColorToHexText(kRed), u"FF0000FF");
  EXPECT_EQ(ColorToHexText(FColorA(0x12, 0x34, 0x56, 0x78)), u"78563412");
  EXPECT_EQ(HexTextToColor(u"ff01baff"), HexTextToColor(u"FF01BAFF"));
  // Pairs that are missing or no hexadecimal number read as 0.
  EXPECT_EQ(HexTextToColor(u"FFzz"), (TFColorA{0, 0, 0, 0xFF}));
  EXPECT_EQ(HexTextToColor(u""), CLA_TRANSPARENT);
}

TEST(GeneratedButtonLook, DefaultPresetWritesExactlyAndReadsBack) {
  TRef<TButtonGenerator> g = New<TButtonGenerator>();
  g->SetID(u"p");
  g->SetData(DEF_BTNPRESET);
  const std::u16string state = kPresetState;
  // The comparison is by text, so the order of the members, the number format and the absence of
  // spaces are all fixed by it.
  const std::u16string expected =
      u"{\"Name\":\"p\",\"None\":" + state + u",\"Hot\":" + state + u",\"Pressed\":" + state + u"}";
  EXPECT_EQ(Utf8(g->GetData()), Utf8(expected));

  TRef<TButtonGenerator> back = New<TButtonGenerator>();
  back->SetData(g->GetData());
  EXPECT_EQ(back->Name, u"p");
  for (int32_t s = 0; s < 3; ++s) EXPECT_EQ(back->Descriptions[s], g->Descriptions[s]) << s;
  EXPECT_EQ(back->Descriptions[bsNone].Radius, 0.2);
  EXPECT_EQ(back->Descriptions[bsNone].FillType, fctY3Gradient);
  EXPECT_EQ(back->Descriptions[bsNone].BorderColor, FColorA(0xFF, 0xBA, 0x01, 0xFF));
}

TEST(GeneratedButtonLook, HoverEqualToNormalFollowsTheNormalState) {
  TRef<TButtonGenerator> g = New<TButtonGenerator>();
  g->SetData(DEF_BTNPRESET);
  for (bool e : g->Descriptions[bsHot].Enables) EXPECT_FALSE(e);
  // A later change of the normal description changes the hovered look too.
  g->Descriptions[bsNone].Color1 = kGreen;
  g->Descriptions[bsNone].Radius = 0.3;
  // BtnDataEx takes a field whose flag is clear from the normal description. The hovered
  // description itself still holds the preset's red and 0.2.
  EXPECT_EQ(g->BtnDataEx(bsHot).Color1, kGreen);
  EXPECT_EQ(g->BtnDataEx(bsHot).Radius, 0.3);
  TRef<TImage> normal = g->GetButton(bsNone);
  TRef<TImage> hot = g->GetButton(bsHot);
  EXPECT_TRUE(test::SamePixels(hot.Get(), normal.Get()));
}

TEST(GeneratedButtonLook, MissingStatesReadEmptyWithTheirFlagsSet) {
  TRef<TButtonGenerator> g = New<TButtonGenerator>();
  g->SetData(u"{\"Name\":\"n\",\"None\":" + std::u16string(kPresetState) + u"}");
  EXPECT_EQ(g->Name, u"n");
  for (TBTNState s : {bsHot, bsPressed}) {
    // States absent from the text are read as zero radius and width, not as the 0.1 and 0.05 of a
    // new generator. That differs from the normal state, so the flags are set and BtnDataEx
    // returns the state's own fields.
    const TButtonDescription d = g->BtnDataEx(s);
    EXPECT_EQ(d.Radius, 0);
    EXPECT_EQ(d.Width, 0);
    EXPECT_EQ(d.BorderColor, CLA_TRANSPARENT);
    EXPECT_EQ(d.FillType, fctSingle);
    EXPECT_EQ(d.Color1, CLA_GRAY);
    EXPECT_EQ(d.Color3, CLA_GRAY);
    for (bool e : g->Descriptions[s].Enables) EXPECT_TRUE(e);
  }

  // Only the fields that differ are overridden; the fill is one choice.
  TRef<TButtonGenerator> h = New<TButtonGenerator>();
  h->SetData(
      u"{\"None\":{\"Border\":{\"Radius\":0.2,\"Width\":0.1,\"Color\":\"FF000000\"}},"
      u"\"Hot\":{\"Border\":{\"Radius\":0.2,\"Width\":0.3,\"Color\":\"FF000000\"},"
      u"\"FillColor\":{\"Color3\":\"FF00FF00\"}}}");
  const auto& e = h->Descriptions[bsHot].Enables;
  EXPECT_FALSE(e[bdf_Radius]);
  EXPECT_TRUE(e[bdf_Width]);
  EXPECT_FALSE(e[bdf_BorderColor]);
  // The normal state has no FillColor, so its fill type and first two colours read the same as the
  // hovered ones. The different Color3 is enough to set the flags of the whole fill.
  for (TBtnDescField f : {bdf_FillType, bdf_Color1, bdf_Color2, bdf_Color3}) EXPECT_TRUE(e[f]);
  EXPECT_EQ(h->BtnDataEx(bsHot).Width, 0.3);
  EXPECT_EQ(h->BtnDataEx(bsHot).Color3, FColorA(0, 0xFF, 0, 0xFF));
}

TEST(GeneratedButtonLook, JsonReadsAddMissingMembersAndBadTextChangesNothing) {
  TRef<TJSONItem> json = ParseJSONStr("{\"Name\":\"x\"}");
  TRef<TButtonGenerator> g = New<TButtonGenerator>();
  g->SetJSON(json.Get());
  // SetJSON writes into the tree it is given: absent states and their two objects are added empty,
  // and the caller's item keeps them.
  EXPECT_EQ(JSONItemToCompactStr(json.Get()),
            "{Name:\"x\",None:{FillColor:{},Border:{}},Hot:{FillColor:{},Border:{}},Pressed:{FillColor:{},"
            "Border:{}}}");
  EXPECT_EQ(g->Descriptions[bsNone].Radius, 0);

  TRef<TButtonGenerator> k = New<TButtonGenerator>();
  for (const char16_t* bad : {u"", u"{", u"[1,2]", u"42"}) {
    k->SetData(bad);
    EXPECT_EQ(k->Descriptions[bsNone], DEF_BTNDESCRIPTION) << Utf8(bad);
  }
  // Numbers that are no finite value, and fill types outside the five, read as none.
  k->SetData(u"{\"None\":{\"FillColor\":{\"FillType\":9},\"Border\":{\"Radius\":1e999,\"Width\":-1e999}}}");
  // Type 9 falls back to the single fill. 1e999 overflows a double, and the 0 expected for radius
  // and width shows that they were replaced and not left at 0.1 and 0.05.
  EXPECT_EQ(k->Descriptions[bsNone].FillType, fctSingle);
  EXPECT_EQ(k->Descriptions[bsNone].Radius, 0);
  EXPECT_EQ(k->Descriptions[bsNone].Width, 0);
}

TEST(GeneratedButtonLook, CommaForm) {
  // 0.25 and 0.125 are exact in binary, so the round trip can be compared without a tolerance. The
  // three colours form one comma item, joined by bars, which makes five items in all.
  TButtonDescription d = Look(0.25, 0.125, fctHGradient, kRed, kBlue, kGreen, kYellow);
  EXPECT_EQ(d.GetData(), u"0.25,0.125," + ColorToHexText(kYellow) + u",3,FF0000FF|FFFF0000|FF00C800");
  TButtonDescription back;
  EXPECT_TRUE(back.SetData(d.GetData()));
  EXPECT_EQ(back, d);

  struct TCase {
    const char16_t* Text;
    bool Result;
    double Radius, Width;
    TFColorA Border;
    TBTNFillColorType Fill;
  };
  // A radius or width of 0.5 appears in no case's text, so a 0.5 found afterwards means that
  // SetData stopped before storing that field.
  const TButtonDescription start = Look(0.5, 0.5, fctYGradient);
  const TCase cases[] = {
      // Stops at the fill type: radius, width and border colour already taken.
      {u"0.2,0.1,FF000000,7,FF0000FF|FF0000FF|FF0000FF", false, 0.2, 0.1, FColorA(0, 0, 0, 255),
       fctYGradient},
      // Not five items: nothing changes.
      {u"0.2,0.1", false, 0.5, 0.5, kYellow, fctYGradient},
      {u"0.2,0.1,FF000000,1,A|B|C,x", false, 0.5, 0.5, kYellow, fctYGradient},
      // A negative or unreadable radius is stored, then stops.
      {u"-1,0.1,FF000000,1,FF0000FF|FF0000FF|FF0000FF", false, -1, 0.5, kYellow, fctYGradient},
      {u"x,0.1,FF000000,1,FF0000FF|FF0000FF|FF0000FF", false, -1, 0.5, kYellow, fctYGradient},
      {u"0.3,0.2,FF0000FF,4,FF0000FF|FF0000FF|FF0000FF", true, 0.3, 0.2, kRed, fctH3Gradient},
  };
  // Each case works on a fresh copy, because SetData can fail after changing some fields and would
  // carry them into the next case.
  for (const TCase& c : cases) {
    TButtonDescription x = start;
    EXPECT_EQ(x.SetData(c.Text), c.Result) << Utf8(c.Text);
    EXPECT_EQ(x.Radius, c.Radius) << Utf8(c.Text);
    EXPECT_EQ(x.Width, c.Width) << Utf8(c.Text);
    EXPECT_EQ(x.BorderColor, c.Border) << Utf8(c.Text);
    EXPECT_EQ(x.FillType, c.Fill) << Utf8(c.Text);
  }
}

TEST(GeneratedButtonLook, PresetNameAndStateImages) {
  TRef<TJSONItem> named = ParseJSONStr("{\"Name\":\"Shiny\"}");
  EXPECT_EQ(GetPresetName(named.Get()), u"Shiny");
  TRef<TJSONItem> unnamed = ParseJSONStr("{\"Name\":3}");
  EXPECT_EQ(GetPresetName(unnamed.Get()), u"");
  EXPECT_EQ(GetPresetName(nullptr), u"");

  // The hovered picture of a JSON text is the hovered look, not the normal one.
  TRef<TJSONItem> json = ParseJSONStr(
      "{\"None\":{\"FillColor\":{\"Color1\":\"FF0000FF\"},\"Border\":{}},"
      "\"Hot\":{\"FillColor\":{\"Color1\":\"FFFF0000\"},\"Border\":{}}}");
  TRef<TImage> hot = GenerateButtonImage(json.Get(), bsHot);
  TRef<TImage> normal = GenerateButtonImage(json.Get(), bsNone);
  EXPECT_EQ(ImagePixel(hot.Get(), 600, 200), kBlue);
  EXPECT_EQ(ImagePixel(normal.Get(), 600, 200), kRed);
}

// ---------------------------------------------------------------------------------------------
// Pictures

TEST(GeneratedButtonPicture, EveryPictureHasTheSameSize) {
  // The values go well past the useful range, with a negative radius and with 1e200, which no
  // integer pixel count can hold. None of them may change the picture's size or make it null.
  for (const TButtonDescription& d :
       {Look(0, 0, fctSingle), Look(0.1, 0.05, fctYGradient), Look(1, 1, fctH3Gradient),
        Look(-0.5, 3, fctHGradient), Look(1e200, 1e200, fctY3Gradient)}) {
    TRef<TImage> image = TButtonGenerator::GenerateButtonBitmap(d);
    ASSERT_TRUE(image);
    EXPECT_EQ(ImageSize(image.Get()), (TSize{1202, 402}));
    EXPECT_EQ(image->Params.FileName, u"");
  }
}

TEST(GeneratedButtonPicture, SquareButtonWithoutBorderFillsTheButton) {
  // The border colour stays at Look's yellow although no border is drawn. It still matters: the
  // spare columns 1200 and 1201 and rows 400 and 401 show it at alpha 0.
  const TButtonDescription d = Look(0, 0, fctSingle, kRed);
  TRef<TImage> image = TButtonGenerator::GenerateButtonBitmap(d);
  EXPECT_TRUE(MatchesFormula(
      Level0(image.Get()),
      [](int32_t x, int32_t y) { return x < 1200 && y < 400 ? kRed : AtAlpha0(kYellow); },
      "square-no-border"));
}

TEST(GeneratedButtonPicture, SquareButtonHasAFilledFrameAndNoStroke) {
  // bw = 400 x 0.1 x 0.25 = 10: the frame is a band of half-width 10 around the button's outline, so
  // it also covers the spare pixels; inside it the fill starts at 10.
  const TButtonDescription d = Look(0, 0.1, fctSingle, kRed);
  // On the left the band covers columns 0 to 9. On the right it runs from 1190 towards 1210, past
  // the last column 1201, so the spare pixels come out opaque yellow.
  TRef<TImage> image = TButtonGenerator::GenerateButtonBitmap(d);
  EXPECT_TRUE(MatchesFormula(
      Level0(image.Get()),
      [](int32_t x, int32_t y) { return x >= 10 && x < 1190 && y >= 10 && y < 390 ? kRed : kYellow; },
      "square-frame"));
}

TEST(GeneratedButtonPicture, GradientsRunDownAndAcross) {
  // Over 400 rows a channel going from 255 to 0 moves about 0.64 a row, so the end rows may lie
  // slightly off the pure colours; hence the tolerance of 2. Nothing may vary along a row, so that
  // check uses 0.
  TRef<TImage> down = TButtonGenerator::GenerateButtonBitmap(Look(0, 0, fctYGradient, kRed, kBlue));
  EXPECT_TRUE(SameColor(ImagePixel(down.Get(), 600, 0), kRed, 2));
  EXPECT_TRUE(SameColor(ImagePixel(down.Get(), 600, 399), kBlue, 2));
  EXPECT_TRUE(SameColor(ImagePixel(down.Get(), 0, 200), ImagePixel(down.Get(), 1199, 200), 0));

  TRef<TImage> across3 =
      TButtonGenerator::GenerateButtonBitmap(Look(0, 0, fctH3Gradient, kRed, kBlue, kGreen));
  EXPECT_TRUE(SameColor(ImagePixel(across3.Get(), 0, 200), kRed, 2));
  EXPECT_TRUE(SameColor(ImagePixel(across3.Get(), 600, 200), kGreen, 2));
  EXPECT_TRUE(SameColor(ImagePixel(across3.Get(), 1199, 200), kBlue, 2));
  EXPECT_TRUE(SameColor(ImagePixel(across3.Get(), 600, 0), ImagePixel(across3.Get(), 600, 399), 0));

  TRef<TImage> down3 = TButtonGenerator::GenerateButtonBitmap(Look(0, 0, fctY3Gradient, kRed, kBlue, kGreen));
  EXPECT_TRUE(SameColor(ImagePixel(down3.Get(), 300, 200), kGreen, 2));
}

TEST(GeneratedButtonPicture, RoundedButtonLooksAsDrawnBefore) {
  TRef<TButtonGenerator> g = New<TButtonGenerator>();
  g->SetData(DEF_BTNPRESET);
  TRef<TImage> image = g->GetButton(bsNone);
  // Outside the rounded shape the picture is the border colour at alpha 0.
  const TFColorA border = FColorA(0xFF, 0xBA, 0x01, 0xFF);
  // The corner radius is 400 x 0.2 x 0.5 = 40, so the first pixel lies outside the curve. The last
  // one is in the spare strip.
  EXPECT_EQ(ImagePixel(image.Get(), 0, 0), AtAlpha0(border));
  EXPECT_EQ(ImagePixel(image.Get(), 1201, 401), AtAlpha0(border));
  // The border is stroked inside the button's edge: bw = 10 pixels.
  EXPECT_EQ(ImagePixel(image.Get(), 600, 3), border);
  EXPECT_EQ(ImagePixel(image.Get(), 3, 200), border);
  EXPECT_TRUE(MatchesReference(Level0(image.Get()), "button_preset.png", {2, 0}));
}

TEST(GeneratedButtonPicture, CenteredIcon) {
  // The icon, a 16 x 16 BMP, lives among the string resources under its name.
  static TByteString iconBytes;
  // Red and green encode column and row, up to 15 x 16 = 240, so a shifted or flipped icon cannot
  // match.
  TRef<TSysBitmap> icon = test::MakePicture(
      16, 16, [](int32_t x, int32_t y) { return FColorA(uint8_t(x * 16), uint8_t(y * 16), 77, 255); });
  TRef<TMemoryStream> bmp = New<TMemoryStream>();
  ASSERT_TRUE(WriteBmpToStream(icon.Get(), bmp.Get()));
  iconBytes = ByteStringCopy(bmp->Bytes(), 0, int32_t(bmp->GetSize()));
  // The hook is global, so the old one is kept and put back at the end. Use EXPECT alone in
  // between: a failing ASSERT would return early and leave this test's hook in place.
  const TStrResFunc previous = FindStrRes;
  // The lambda captures nothing and can reach the bytes because they are static.
  FindStrRes = [](const std::u16string& name) { return name == u"star" ? iconBytes : TByteString(); };

  // t = (30 - 16 + 1) div 2 = 7, left = t div 2 = 3.
  TRef<TImage> image = CreateCenteredIconImage(40, 30, u"star");
  EXPECT_TRUE(MatchesFormula(
      Level0(image.Get()),
      [](int32_t x, int32_t y) {
        const bool in = x >= 3 && x < 19 && y >= 7 && y < 23;
        return in ? FColorA(uint8_t((x - 3) * 16), uint8_t((y - 7) * 16), 77, 255) : CLA_TRANSPARENT;
      },
      "centered-icon"));
  // An icon that is not found still gives a picture, wholly transparent. A zero width or a height
  // of 100000 gives null instead.
  TRef<TImage> none = CreateCenteredIconImage(40, 30, u"missing");
  EXPECT_TRUE(MatchesFormula(
      Level0(none.Get()), [](int32_t, int32_t) { return CLA_TRANSPARENT; }, "no-icon"));
  EXPECT_EQ(none->Params.FileName, u"");
  EXPECT_FALSE(CreateCenteredIconImage(0, 30, u"star"));
  EXPECT_FALSE(CreateCenteredIconImage(40, 100000, u"star"));
  FindStrRes = previous;
}

}  // namespace
}  // namespace orv
