#include "generators/MaskGenerator.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "generators/tests/GeneratorTestUtils.h"
#include "imaging/PixelBudget.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::ImagePixel;
using test::ImageSize;
using test::Level0;
using test::MatchesFormula;
using test::MatchesReference;
using test::Utf8;

const TFColorA kFlat = FColorA(128, 128, 255, 255);
const TFColorA kBlack = FColorA(0, 0, 0, 255);
const TFColorA kWhite = FColorA(255, 255, 255, 255);

TMaskParams Mask(TMaskType type, int32_t w, int32_t h, float softness = 0, float amount = 0,
                 float phase = 0) {
  TMaskParams p;
  p.MaskType = type;
  p.Size = TSize{w, h};
  p.Softness = softness;
  p.Amount = amount;
  p.Phase = phase;
  return p;
}

TRef<TImage> Make(const TMaskParams& p) {
  TRef<TMaskGenerator> g = New<TMaskGenerator>();
  return g->CreateMask(p);
}

uint8_t GreyAt(TImage* image, int32_t x, int32_t y) {
  return ImagePixel(image, x, y).R;
}

// ---------------------------------------------------------------------------------------------
// Names

TEST(MaskNames, ParsedFieldByField) {
  const TMaskParams a = StringToMaskParams(u"PresetedMask:abc:300:1:50:0:0:0:0:0");
  EXPECT_EQ(a.Size, (TSize{512, 300}));
  EXPECT_EQ(a.MaskType, mt_Circle);
  EXPECT_EQ(a.Softness, 50.0f);

  // "400 " is no integer; the blank before 200 is skipped; 9 is no type.
  const TMaskParams b = StringToMaskParams(u"PresetedMask: 400 : 200:9");
  EXPECT_EQ(b.Size, (TSize{512, 200}));
  EXPECT_EQ(b.MaskType, mt_Rect);

  const TMaskParams c = StringToMaskParams(u"PresetedMask:64:32:5:x:2.5:-3.25:1e3:1:7:extra:fields");
  EXPECT_EQ(c.MaskType, mt_PlasmaWaves);
  EXPECT_EQ(c.Softness, 0.0f);
  EXPECT_EQ(c.Amount, 2.5f);
  EXPECT_EQ(c.Phase, -3.25f);
  EXPECT_EQ(c.TiltAngle, 1000.0f);
  EXPECT_TRUE(c.ZeroAtOrigin);
  EXPECT_EQ(c.Direction, 7);

  // Only exactly "1" is true; numbers beyond the single range read as 0.
  for (const char16_t* text : {u"PresetedMask:1:1:3:0:0:0:0:true:0", u"PresetedMask:1:1:3:0:0:0:0:1 :0"})
    EXPECT_FALSE(StringToMaskParams(text).ZeroAtOrigin) << Utf8(text);
  EXPECT_EQ(StringToMaskParams(u"PresetedMask:1:1:3:1e39:0:0:0:0:0").Softness, 0.0f);
}

TEST(MaskNames, FieldsTheTextDoesNotReachAreNotWritten) {
  TMaskParams p = Mask(mt_Wave, 7, 7, 1, 2, 3);
  p.Direction = 2;
  p.TiltAngle = 9;
  StringToMaskParams(u"PresetedMask:10:20", p);
  EXPECT_EQ(p.Size, (TSize{10, 20}));
  EXPECT_EQ(p.MaskType, mt_Wave);
  EXPECT_EQ(p.Softness, 1.0f);
  EXPECT_EQ(p.Direction, 2);
  StringToMaskParams(u"Preset", p);
  EXPECT_EQ(p.Size, (TSize{10, 20}));
  // The record form starts from the parse's own defaults.
  const TMaskParams empty = StringToMaskParams(u"PresetedMask:");
  EXPECT_EQ(empty.Size, (TSize{512, 512}));
  EXPECT_EQ(empty.MaskType, mt_Rect);
}

TEST(MaskNames, WrittenAndReadBack) {
  TMaskParams wave = Mask(mt_Wave, 512, 512, 0, 4, 0);
  wave.TiltAngle = 45;
  wave.Direction = 1;
  EXPECT_EQ(Utf8(MaskParamsToString(wave)), "PresetedMask:512:512:3:0:4:0:45:0:1");
  TMaskParams back = StringToMaskParams(MaskParamsToString(wave));
  EXPECT_TRUE(IsEqualMaskParams(back, wave));

  TMaskParams all = Mask(mt_CircleWaves, 33, 44, 12.5f, -0.75f, 2.25f);
  all.ZeroAtOrigin = true;
  all.TiltAngle = -30.5f;
  all.Direction = 3;
  back = StringToMaskParams(MaskParamsToString(all));
  EXPECT_EQ(back.MaskType, all.MaskType);
  EXPECT_EQ(back.Size, all.Size);
  EXPECT_EQ(back.Softness, all.Softness);
  EXPECT_EQ(back.Amount, all.Amount);
  EXPECT_EQ(back.Phase, all.Phase);
  EXPECT_EQ(back.TiltAngle, all.TiltAngle);
  EXPECT_EQ(back.ZeroAtOrigin, all.ZeroAtOrigin);
  EXPECT_EQ(back.Direction, all.Direction);
  // A type outside the six is written as 0.
  EXPECT_EQ(Utf8(MaskParamsToString(Mask(TMaskType(9), 1, 2))), "PresetedMask:1:2:0:0:0:0:0:0:0");
}

TEST(MaskNames, EqualityLooksAtWhatTheTypeUses) {
  struct TCase {
    TMaskType Type;
    void (*Change)(TMaskParams&);
    bool Equal;
  };
  const TCase cases[] = {
      {mt_Circle, [](TMaskParams& p) { p.Amount = 77; }, true},
      {mt_Circle, [](TMaskParams& p) { p.Softness = 77; }, false},
      {mt_Wave, [](TMaskParams& p) { p.TiltAngle = 1; }, false},
      {mt_Wave, [](TMaskParams& p) { p.Softness = 1; }, true},
      {mt_Wave, [](TMaskParams& p) { p.ZeroAtOrigin = true; }, false},
      {mt_Wave, [](TMaskParams& p) { p.Direction = 2; }, false},
      {mt_CircleWaves, [](TMaskParams& p) { p.TiltAngle = 1; }, true},
      {mt_CircleWaves, [](TMaskParams& p) { p.Phase = 1; }, false},
      {mt_Rect, [](TMaskParams& p) { p.Phase = 1; }, true},
      {mt_Rect, [](TMaskParams& p) { p.Amount = 1; }, false},
      {mt_NormalLense, [](TMaskParams& p) { p.Amount = 1; }, true},
      {mt_PlasmaWaves, [](TMaskParams& p) { p.Phase = 1; }, false},
      {mt_PlasmaWaves, [](TMaskParams& p) { p.Size.cy = 5; }, false},
      {mt_PlasmaWaves, [](TMaskParams& p) { p.MaskType = mt_Rect; }, false},
  };
  for (const TCase& c : cases) {
    const TMaskParams a = Mask(c.Type, 8, 8, 10, 20, 30);
    TMaskParams b = a;
    c.Change(b);
    EXPECT_EQ(IsEqualMaskParams(a, b), c.Equal) << Utf8(MaskType2Name(c.Type));
  }
}

TEST(MaskNames, TypeNames) {
  const char* names[] = {"Rect", "Circle", "Lens", "Wave", "CircleWaves", "PlasmaWaves"};
  for (int32_t t = 0; t < 6; ++t) EXPECT_EQ(Utf8(MaskType2Name(TMaskType(t))), names[t]);
  EXPECT_EQ(Utf8(MaskType2Name(TMaskType(6))), "Unknown");
}

// ---------------------------------------------------------------------------------------------
// Pictures

TEST(MaskPicture, RoundedRectangleWithAOnePixelEdge) {
  // r = trunc(30 x 50 / 100) = 15, F = 1.
  TRef<TImage> image = Make(Mask(mt_Rect, 100, 60, 0, 50));
  ASSERT_EQ(ImageSize(image.Get()), (TSize{100, 60}));
  EXPECT_EQ(test::MadeFormat(image.Get()), PF_BGR8);
  EXPECT_EQ(image->Params.FileName, u"PresetedMask:100:60:0:0:50:0:0:0:0");
  struct TPoint3 {
    int32_t X, Y, Grey;
  };
  const TPoint3 points[] = {{50, 0, 0},    {50, 1, 255}, {50, 59, 0},   {50, 58, 255}, {0, 30, 0},
                            {1, 30, 255},  {99, 30, 0},  {98, 30, 255}, {0, 0, 0},     {4, 4, 0},
                            {50, 30, 255}, {95, 55, 0},  {15, 1, 255},  {84, 58, 255}};
  for (const TPoint3& p : points) EXPECT_EQ(GreyAt(image.Get(), p.X, p.Y), p.Grey) << p.X << "," << p.Y;
  // (5, 5) lies 14.14 from the corner's centre (15, 15): inside the one-pixel feather.
  EXPECT_GT(GreyAt(image.Get(), 5, 5), 200);
  EXPECT_LT(GreyAt(image.Get(), 5, 5), 255);
  // Symmetric both ways, and grey.
  EXPECT_TRUE(MatchesFormula(
      Level0(image.Get()),
      [&image](int32_t x, int32_t y) {
        const uint8_t v = GreyAt(image.Get(), 99 - x, 59 - y);
        return FColorA(v, v, v, 255);
      },
      "rect-symmetry"));
  EXPECT_TRUE(MatchesReference(Level0(image.Get()), "mask_rect.png"));

  TRef<TImage> square = Make(Mask(mt_Rect, 40, 30, 80, 0));
  EXPECT_TRUE(MatchesFormula(
      Level0(square.Get()), [](int32_t, int32_t) { return kWhite; }, "rect-amount-0"));
}

TEST(MaskPicture, SoftEdgesRiseTowardsTheInside) {
  // r = 30, F = 30 x 100 / 100 + 1 = 31: the straight edges feather over the band of the corners.
  TRef<TImage> image = Make(Mask(mt_Rect, 120, 60, 100, 100));
  int32_t last = -1;
  for (int32_t x = 0; x < 30; ++x) {
    const int32_t v = GreyAt(image.Get(), x, 30);
    EXPECT_GE(v, last) << x;
    last = v;
  }
  EXPECT_EQ(GreyAt(image.Get(), 0, 30), 0);
  EXPECT_GT(GreyAt(image.Get(), 29, 30), 100);
}

TEST(MaskPicture, EllipseTouchesAllFourSides) {
  TRef<TImage> image = Make(Mask(mt_Circle, 200, 100));
  // d = sqrt(1 + 99.5^2) = 99.505 > 99.5 at the ends of the middle rows.
  for (int32_t x : {0, 199})
    for (int32_t y : {49, 50}) EXPECT_EQ(GreyAt(image.Get(), x, y), 0) << x << "," << y;
  EXPECT_EQ(GreyAt(image.Get(), 1, 49), 255);
  EXPECT_EQ(GreyAt(image.Get(), 100, 50), 255);
  EXPECT_EQ(GreyAt(image.Get(), 100, 0), 255);
  EXPECT_EQ(GreyAt(image.Get(), 10, 10), 0);

  // A feather of half the half side: white in the middle, grey across the edge.
  TRef<TImage> soft = Make(Mask(mt_Circle, 96, 64, 50));
  EXPECT_EQ(GreyAt(soft.Get(), 48, 32), 255);
  EXPECT_GT(GreyAt(soft.Get(), 48 + 40, 32), 0);
  EXPECT_LT(GreyAt(soft.Get(), 48 + 40, 32), 255);
  EXPECT_TRUE(MatchesReference(Level0(soft.Get()), "mask_circle.png"));
}

TEST(MaskPicture, GreyMasksHoldOneValueInEveryChannel) {
  for (const TMaskParams& p :
       {Mask(mt_Rect, 50, 40, 60, 70), Mask(mt_Circle, 50, 40, 30), Mask(mt_PlasmaWaves, 50, 40, 40, 5, 3)}) {
    TRef<TImage> image = Make(p);
    EXPECT_TRUE(MatchesFormula(
        Level0(image.Get()),
        [&image](int32_t x, int32_t y) {
          const uint8_t v = GreyAt(image.Get(), x, y);
          return FColorA(v, v, v, 255);
        },
        "grey-" + Utf8(MaskType2Name(p.MaskType))));
  }
}

TEST(MaskPicture, StraightWavesRunInTheirDirection) {
  // Direction 1 and Amount 2: two periods from top to bottom, rows of one value.
  TMaskParams p = Mask(mt_Wave, 64, 80, 0, 2, 10);
  p.Direction = 1;
  p.TiltAngle = 30;
  TRef<TImage> image = Make(p);
  EXPECT_TRUE(MatchesFormula(
      Level0(image.Get()), [&image](int32_t, int32_t y) { return ImagePixel(image.Get(), 0, y % 40); },
      "wave-two-periods"));
  int32_t distinct = 0;
  for (int32_t y = 1; y < 40; ++y)
    if (!(ImagePixel(image.Get(), 0, y) == ImagePixel(image.Get(), 0, y - 1))) ++distinct;
  EXPECT_GT(distinct, 20);
  EXPECT_TRUE(MatchesReference(Level0(image.Get()), "mask_wave.png"));

  // Direction 0: columns of one value. Without tilt the normals lean along x only.
  TMaskParams across = Mask(mt_Wave, 48, 20, 0, 3, 0);
  TRef<TImage> x = Make(across);
  EXPECT_TRUE(MatchesFormula(
      Level0(x.Get()),
      [&x](int32_t px, int32_t) {
        TFColorA c = ImagePixel(x.Get(), px, 0);
        return c.G == 128 ? c : FColorA(0, 0, 0, 0);
      },
      "wave-across"));
  // The wave's value at the origin is taken off: the first pixel is flat whatever the phase.
  for (float phase : {0.0f, 13.0f, 60.0f}) {
    TMaskParams zero = p;
    zero.Phase = phase;
    zero.ZeroAtOrigin = true;
    EXPECT_EQ(ImagePixel(Make(zero).Get(), 0, 0), kFlat) << phase;
  }
}

TEST(MaskPicture, CircularWavesAreFlatOutsideTheirRadiusAndAtTheCentre) {
  TRef<TImage> image = Make(Mask(mt_CircleWaves, 64, 48, 0, 3, 0));
  // m = min(32, 24) = 24 around (32, 24).
  int32_t inner = 0;
  EXPECT_TRUE(MatchesFormula(
      Level0(image.Get()),
      [&](int32_t x, int32_t y) {
        const double d = std::hypot(32.0 - x, 24.0 - y);
        if (d > 24 || d == 0) return kFlat;
        const TFColorA c = ImagePixel(image.Get(), x, y);
        if (!(c == kFlat)) ++inner;
        return c;
      },
      "circle-waves"));
  EXPECT_GT(inner, 1000);
  EXPECT_EQ(ImagePixel(image.Get(), 32, 24), kFlat);
  EXPECT_TRUE(MatchesReference(Level0(image.Get()), "mask_circlewaves.png"));
}

TEST(MaskPicture, LensIsSmoothedInsideItsBorder) {
  const TMaskParams p = Mask(mt_NormalLense, 40, 30, 50);
  // A cancel on the last row leaves the picture unsmoothed.
  TRef<TMaskGenerator> g = New<TMaskGenerator>();
  int32_t rows = 0;
  g->OnProgress = TProgressCallBack::FromProc(
      [](void* data, TRefObject*, bool& cancel) { cancel = ++*static_cast<int32_t*>(data) == 30; }, &rows);
  TRef<TImage> raw = g->CreateMask(p);
  TRef<TImage> smooth = Make(p);
  EXPECT_TRUE(MatchesFormula(
      Level0(smooth.Get()),
      [&raw](int32_t x, int32_t y) {
        if (x == 0 || y == 0 || x == 39 || y == 29) return ImagePixel(raw.Get(), x, y);
        static const int32_t w[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
        int32_t sum[3] = {0, 0, 0};
        for (int32_t j = -1; j <= 1; ++j)
          for (int32_t i = -1; i <= 1; ++i) {
            const TFColorA c = ImagePixel(raw.Get(), x + i, y + j);
            for (int32_t b = 0; b < 3; ++b) sum[b] += c[b] * w[j + 1][i + 1];
          }
        return TFColorA{uint8_t(sum[0] / 16), uint8_t(sum[1] / 16), uint8_t(sum[2] / 16), 255};
      },
      "lens-smoothing"));
  // The normals lean towards the centre: red above 128 left of it, below 128 right of it.
  EXPECT_GT(ImagePixel(raw.Get(), 10, 15).R, 128);
  EXPECT_LT(ImagePixel(raw.Get(), 30, 15).R, 128);
  EXPECT_EQ(ImagePixel(raw.Get(), 0, 0), kFlat);
  EXPECT_TRUE(MatchesReference(Level0(smooth.Get()), "mask_lens.png"));
}

TEST(MaskPicture, PlasmaFollowsItsSeed) {
  TRef<TImage> a = Make(Mask(mt_PlasmaWaves, 80, 60, 40, 4, 1.5f));
  TRef<TImage> b = Make(Mask(mt_PlasmaWaves, 80, 60, 40, 4, 1.5f));
  TRef<TImage> c = Make(Mask(mt_PlasmaWaves, 80, 60, 40, 4, 2.5f));
  EXPECT_TRUE(test::SamePixels(a.Get(), b.Get()));
  EXPECT_FALSE(MatchesFormula(
      Level0(c.Get()), [&a](int32_t x, int32_t y) { return ImagePixel(a.Get(), x, y); },
      "plasma-other-seed"));
  // A negative seed gives a picture of the same kind.
  TRef<TImage> negative = Make(Mask(mt_PlasmaWaves, 80, 60, 40, 4, -1234.56f));
  int32_t lo = 255, hi = 0;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      lo = std::min<int32_t>(lo, GreyAt(negative.Get(), x, y));
      hi = std::max<int32_t>(hi, GreyAt(negative.Get(), x, y));
    }
  EXPECT_LT(lo, 90);
  EXPECT_GT(hi, 170);
  EXPECT_TRUE(MatchesReference(Level0(a.Get()), "mask_plasma.png"));
}

TEST(MaskPicture, CancelLeavesTheRestAsAllocated) {
  TRef<TMaskGenerator> g = New<TMaskGenerator>();
  struct TState {
    int32_t Rows = 0;
    TRefObject* Sender = nullptr;
  } state;
  g->OnProgress = TProgressCallBack::FromProc(
      [](void* data, TRefObject* sender, bool& cancel) {
        auto* s = static_cast<TState*>(data);
        s->Sender = sender;
        cancel = ++s->Rows == 6;
      },
      &state);
  const TMaskParams p = Mask(mt_Circle, 30, 20);
  TRef<TImage> image = g->CreateMask(p);
  EXPECT_EQ(state.Rows, 6);
  EXPECT_EQ(state.Sender, g.Get());
  EXPECT_EQ(image->Params.FileName, MaskParamsToString(p));
  TRef<TImage> whole = Make(p);
  EXPECT_TRUE(MatchesFormula(
      Level0(image.Get()),
      [&whole](int32_t x, int32_t y) {
        return y < 6 ? ImagePixel(whole.Get(), x, y) : FColorA(0, 0, 0, 255);
      },
      "mask-cancel"));
}

TEST(MaskPicture, UnknownTypeIsReportedAndTheImageStillMade) {
  test::TStdOutCapture out;
  TRef<TImage> image = Make(Mask(TMaskType(7), 10, 8, 1, 2, 3));
  EXPECT_TRUE(out.Contains("Assertion: "));
  ASSERT_TRUE(image);
  EXPECT_TRUE(MatchesFormula(
      Level0(image.Get()), [](int32_t, int32_t) { return kBlack; }, "unknown-type"));
  EXPECT_EQ(image->Params.FileName, u"PresetedMask:10:8:0:1:2:3:0:0:0");
}

TEST(MaskPicture, FillRoutinesWriteOnlyMaskBitmaps) {
  TRef<TMaskGenerator> g = New<TMaskGenerator>();
  TRef<TSysBitmap> wide = AllocSysBitmap(8, 8, PF_BGRA8);
  test::TStdOutCapture out;
  EXPECT_FALSE(g->GetWave(wide.Get(), Mask(mt_Wave, 8, 8, 0, 1)));
  EXPECT_FALSE(g->GetPlasmaWaves(nullptr, Mask(mt_PlasmaWaves, 8, 8)));
  EXPECT_TRUE(out.Contains("Assertion: "));
  EXPECT_EQ(wide->Pixels32[3][3], CLA_TRANSPARENT);
  TRef<TSysBitmap> mask = AllocSysBitmap(8, 8, PF_BGR8);
  EXPECT_TRUE(g->GetCircleWaves(mask.Get(), Mask(mt_CircleWaves, 8, 8, 0, 1)));
  EXPECT_EQ(mask->Pixels24[0][0], (TFColor{255, 128, 128}));
}

TEST(MaskPicture, SizesOutsideTheLimitsGiveNoPicture) {
  for (TSize s : {TSize{0, 10}, TSize{10, 0}, TSize{-5, 10}, TSize{16385, 1}, TSize{1, 2147483647}})
    EXPECT_FALSE(Make(Mask(mt_Rect, s.cx, s.cy))) << s.cx << " x " << s.cy;
  const int64_t saved = MaxImagePixels;
  MaxImagePixels = 1000;
  EXPECT_FALSE(Make(Mask(mt_Circle, 100, 11)));
  EXPECT_TRUE(Make(Mask(mt_Circle, 100, 10)));
  MaxImagePixels = saved;
  // Far out numbers still give a picture.
  for (TMaskType t : {mt_Rect, mt_Circle, mt_NormalLense, mt_Wave, mt_CircleWaves, mt_PlasmaWaves}) {
    TMaskParams p = Mask(t, 9, 7, -3e38f, 3e38f, -3e38f);
    p.TiltAngle = 3e38f;
    p.Direction = -2147483647;
    EXPECT_EQ(ImageSize(Make(p).Get()), (TSize{9, 7})) << int32_t(t);
    p.Softness = NAN;
    p.Amount = INFINITY;
    EXPECT_EQ(ImageSize(Make(p).Get()), (TSize{9, 7})) << int32_t(t);
  }
}

}  // namespace
}  // namespace orv
