/*
 * Checks the text form of shadow parameters, the geometry behind a shadow, and the generating,
 * sharing and drawing of shadows. The text form doubles as a file name: it goes through
 * StringToShadowParams into CreateShadow, and GetShadowImg and GetShadowBox send it to the show's
 * accessor. The UID field holds the part of that text before the file name and is cleared by
 * setters when a value changes. The ShadowGenerator fixture supplies a show whose pictures must be
 * put in under a name before they are asked for, and ShadowDrawing adds a GL drawer to it.
 * LoadCallback and MaxImagePixels are shared by the whole process, so tests that change them put
 * the old value back.
 */
#include "generators/ShadowGenerator2.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/tests/PicturesTestSupport.h"
#include "foundation/qxGuards.h"
#include "generators/tests/GeneratorTestUtils.h"
#include "generators/tests/ShadowTestSupport.h"
#include "imaging/PixelBudget.h"
#include "imaging/SysImage.h"
#include "imaging/wpLoadCallBack.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::ImageSize;
using test::MakeImage;
using test::TShadowShow;

// The UID stays empty here, so a test that needs a filled key must first call something that
// builds it, such as ShadowParamsToString. Is3D, Animated and BoxUID keep their defaults.
TShadowParams Example() {
  TShadowParams p;
  p.CropRect = TFloatRect{0, 0, 200.5f, 100};
  p.BorderOffs = TFloatPoint{10, 10};
  p.BorderAlpha = 255;
  p.Size = 8.25f;
  p.Spread = 0;
  p.Dir = d_Center;
  p.Alpha1 = 255;
  p.Alpha2 = 255;
  p.MipIndex = 0;
  p.Multi = false;
  p.FileName = u"a.png";
  return p;
}

// ---------------------------------------------------------------------------------------------
// The text form

TEST(ShadowParamsText, FieldsInOrderThenTheFileName) {
  TShadowParams p = Example();
  // Building the text also fills p.UID, so this call has to come before the check of the UID
  // below. The key is the same text without the last colon and the file name. The 8 after the
  // spread is d_Center.
  EXPECT_EQ(test::Utf8(ShadowParamsToString(p)),
            "Shadow: 0:0:200.5:100:10:10:255:8.25:0:8:255:255:0:0:a.png");
  EXPECT_EQ(test::Utf8(p.UID), "Shadow: 0:0:200.5:100:10:10:255:8.25:0:8:255:255:0:0");
  EXPECT_EQ(ShadowParamsKey(p), p.UID);
  p.CropRect.Left = -1.25f;
  p.Multi = true;
  p.MipIndex = -2;
  // Direct writes to the fields bypass the setters, which are what clear the key on a change, so
  // the key is dropped by hand before the text is built again.
  p.ResetUID();
  EXPECT_EQ(test::Utf8(ShadowParamsToString(p)),
            "Shadow: -1.25:0:200.5:100:10:10:255:8.25:0:8:255:255:-2:1:a.png");
}

TEST(ShadowParamsText, ReadingBackGivesEveryFieldToTwoDecimals) {
  TShadowParams p;
  p.CropRect = TFloatRect{1.5f, 2.25f, 333.333f, 99.999f};
  p.BorderOffs = TFloatPoint{0.5f, 7};
  p.BorderAlpha = 17;
  p.Size = 12.345f;
  p.Spread = 7;
  p.Dir = d_BottomLeft;
  p.Alpha1 = 3;
  p.Alpha2 = 250;
  p.MipIndex = 2;
  p.Multi = true;
  // A name with colons of its own comes back whole, because the name is the last field and takes
  // all the text that is left after the Multi field.
  p.FileName = u"dir:sub:x.png";
  TShadowParams q = StringToShadowParams(ShadowParamsToString(p));
  EXPECT_NEAR(q.CropRect.Left, 1.5, 0.005);
  EXPECT_NEAR(q.CropRect.Top, 2.25, 0.005);
  // Decimals are written with two places, so 333.333 comes back as 333.33, 99.999 rounds up to 100
  // and 12.345 becomes 12.35. A second round trip loses nothing more.
  EXPECT_NEAR(q.CropRect.Right, 333.33, 0.005);
  EXPECT_NEAR(q.CropRect.Bottom, 100, 0.005);
  EXPECT_NEAR(q.BorderOffs.X, 0.5, 0.005);
  EXPECT_NEAR(q.BorderOffs.Y, 7, 0.005);
  EXPECT_EQ(q.BorderAlpha, 17);
  EXPECT_NEAR(q.Size, 12.35, 0.006);
  EXPECT_EQ(q.Spread, 7);
  EXPECT_EQ(q.Dir, d_BottomLeft);
  EXPECT_EQ(q.Alpha1, 3);
  EXPECT_EQ(q.Alpha2, 250);
  EXPECT_EQ(q.MipIndex, 2);
  EXPECT_TRUE(q.Multi);
  EXPECT_EQ(test::Utf8(q.FileName), "dir:sub:x.png");
  // Reading doesn't take over the text as the key. The UID is left empty and gets built from the
  // values read when it is next needed.
  EXPECT_TRUE(q.UID.empty());
  // Written again, the text is the same.
  EXPECT_EQ(ShadowParamsToString(q), ShadowParamsToString(p));
}

TEST(ShadowParamsText, FieldsThatAreNoNumbersTakeTheirInvalidValues) {
  // The x stands in the border alpha's place and the y in the direction's, so each falls back to
  // its own substitute, 255 and d_Center, while the fields after them are still read in their
  // places.
  const TShadowParams p = StringToShadowParams(u"Shadow: 0:0:10:10:0:0:x:4:0:y:255:255:0:1:f");
  EXPECT_EQ(p.BorderAlpha, 255);
  EXPECT_EQ(p.Dir, d_Center);
  EXPECT_TRUE(p.Multi);
  EXPECT_EQ(test::Utf8(p.FileName), "f");
  // Multi is read as a number: 1 sets it, but the word "true" does not.
  EXPECT_FALSE(StringToShadowParams(u"Shadow: 0:0:10:10:0:0:255:4:0:8:255:255:0:true:f").Multi);

  struct TCase {
    const char16_t* Text;
    std::function<bool(const TShadowParams&)> Holds;
    const char* What;
  };
  // Each row pairs a text with a condition on what is read from it. In the last row "Xxxxxxx:" has
  // as many characters as "Shadow: ", so the fields start at the same position.
  const TCase cases[] = {
      {u"Shadow: inf:nan:1e39:-1e39:1e400:x",
       [](const TShadowParams& q) {
         // 1e39 is a finite double but lies beyond the largest float, about 3.4e38, and 1e400 is
         // beyond a double as well. Both read as 0, as do inf, nan and the plain x in the sixth
         // field.
         return q.CropRect.Left == 0 && q.CropRect.Top == 0 && q.CropRect.Right == 0 &&
                q.CropRect.Bottom == 0 && q.BorderOffs.X == 0 && q.BorderOffs.Y == 0;
       },
       "non-finite and out-of-range decimals read 0"},
      {u"Shadow: 0:0:1:1:0:0:300:3e38",
       [](const TShadowParams& q) { return q.BorderAlpha == 255 && q.Size == 3e38f; },
       "a byte beyond 255 is invalid, the largest single is kept"},
      {u"Shadow: 0:0:1:1:0:0:0:0:z:-1:256:-3:q",
       [](const TShadowParams& q) {
         // The fallback depends on the field: the alphas 256 and -3 become 0 here, whereas an
         // invalid border alpha becomes 255. A direction of -1 gives d_Center, and the spread and
         // the mip level give 0.
         return q.Spread == 0 && q.Dir == d_Center && q.Alpha1 == 0 && q.Alpha2 == 0 && q.MipIndex == 0;
       },
       "integers"},
      {u"Shadow: 0:0:1:1:0:0:0:0:12:12",
       [](const TShadowParams& q) { return q.Spread == 12 && int32_t(q.Dir) == 12; },
       "numbers outside the presets and directions are kept"},
      {u"Xxxxxxx:5:6", [](const TShadowParams& q) { return q.CropRect.Left == 5 && q.CropRect.Top == 6; },
       "the prefix is skipped unchecked"},
  };
  for (const TCase& c : cases) EXPECT_TRUE(c.Holds(StringToShadowParams(c.Text))) << c.What;
}

TEST(ShadowParamsText, AShortTextSetsOnlyTheFieldsItHas) {
  TShadowParams p = Example();
  p.UID = u"old";
  // Three fields overwrite Left, Top and Right only; what the text doesn't reach keeps its value
  // from Example. The old key is cleared even so, since it no longer describes the values.
  StringToShadowParams(u"Shadow: 1:2:3", p);
  EXPECT_EQ(p.CropRect.Left, 1);
  EXPECT_EQ(p.CropRect.Top, 2);
  EXPECT_EQ(p.CropRect.Right, 3);
  EXPECT_EQ(p.CropRect.Bottom, 100);
  EXPECT_EQ(p.Size, 8.25f);
  EXPECT_EQ(test::Utf8(p.FileName), "a.png");
  EXPECT_TRUE(p.UID.empty());

  // Texts without a field, the last of them shorter than the prefix itself, change no value but
  // still clear the key.
  for (const char16_t* text : {u"Shadow: ", u"", u"Shadow"}) {
    TShadowParams q = Example();
    q.UID = u"old";
    StringToShadowParams(text, q);
    EXPECT_TRUE(q.UID.empty());
    q.UID = u"";
    TShadowParams e = Example();
    EXPECT_EQ(ShadowParamsToString(q), ShadowParamsToString(e));
  }
}

TEST(ShadowParamsText, EqualityIgnoresTheFileNameIs3DAndBoxKeyButNotAnimation) {
  TShadowParams a = Example(), b = Example();
  b.FileName = u"other.png";
  b.Is3D = true;
  b.BoxUID = u"whatever";
  // Comparing builds the missing keys as a side effect, which the check of a.UID relies on.
  // Animated is no part of the text, so equality has to look at more than the key.
  EXPECT_TRUE(IsEqualShadowParams(a, b));
  EXPECT_FALSE(a.UID.empty());
  b.Animated = true;
  EXPECT_FALSE(IsEqualShadowParams(a, b));
  TShadowParams c = Example();
  c.SetSize(9);
  EXPECT_FALSE(IsEqualShadowParams(a, c));
}

TEST(ShadowParamsText, SettersKeepTheKeyForTheSameValueAndClearItOnAChange) {
  using TSetter = std::function<void(TShadowParams&, bool change)>;
  // Called with false, each entry sets the value that Example already has; called with true, it
  // sets a different one. The two must be kept in step with Example, or the unchanged case would
  // count as a change.
  const std::vector<std::pair<const char*, TSetter>> setters = {
      {"CropRect",
       [](TShadowParams& p, bool c) {
         p.SetCropRect(TFloatRect{0, 0, c ? 201.f : 200.5f, 100});
       }},
      {"Size", [](TShadowParams& p, bool c) { p.SetSize(c ? 8.5f : 8.25f); }},
      {"BorderAlpha", [](TShadowParams& p, bool c) { p.SetBorderAlpha(c ? 1 : 255); }},
      {"BorderOffs",
       [](TShadowParams& p, bool c) {
         p.SetBorderOffs(TFloatPoint{10, c ? 11.f : 10.f});
       }},
      {"Spread", [](TShadowParams& p, bool c) { p.SetSpread(c ? 3 : 0); }},
      {"Alpha1", [](TShadowParams& p, bool c) { p.SetAlpha1(c ? 0 : 255); }},
      {"Alpha2", [](TShadowParams& p, bool c) { p.SetAlpha2(c ? 0 : 255); }},
      {"Dir", [](TShadowParams& p, bool c) { p.SetDir(c ? d_Left : d_Center); }},
      {"MipIndex", [](TShadowParams& p, bool c) { p.SetMipIndex(c ? 1 : 0); }},
      {"Multi", [](TShadowParams& p, bool c) { p.SetMulti(c); }},
  };
  for (const auto& [name, set] : setters) {
    TShadowParams p = Example();
    // Besides saving the text, this fills the UID. Without it the key would be empty from the
    // start, and the check after setting the same value would fail.
    const std::u16string before = ShadowParamsToString(p);
    set(p, false);
    EXPECT_FALSE(p.UID.empty()) << name;
    set(p, true);
    EXPECT_TRUE(p.UID.empty()) << name;
    EXPECT_NE(ShadowParamsToString(p), before) << name;
    EXPECT_FALSE(p.UID.empty()) << name;
  }
}

TEST(ShadowParamsText, AShadowCopiesEverythingButTheNameAndTheKeys) {
  TRef<TShadow> s = New<TShadow>();
  s->Params.FileName = u"own.png";
  s->Params.BoxUID = u"own box";
  TShadowParams p = Example();
  p.Is3D = true;
  p.Animated = true;
  p.BoxUID = u"other box";
  // Called only to fill p.UID, so that the empty key after CopyParams shows that the key was left
  // behind and not that there was none to copy.
  ShadowParamsToString(p);
  s->CopyParams(p);
  EXPECT_EQ(test::Utf8(s->Params.FileName), "own.png");
  EXPECT_EQ(test::Utf8(s->Params.BoxUID), "own box");
  EXPECT_TRUE(s->Params.UID.empty());
  EXPECT_EQ(s->Params.Size, 8.25f);
  EXPECT_EQ(s->Params.CropRect.Right, 200.5f);
  EXPECT_TRUE(s->Params.Is3D);
  EXPECT_TRUE(s->Params.Animated);
  // Rebuilt from the copied values, the key equals the source's although the file names differ,
  // because the name is not part of it.
  EXPECT_EQ(ShadowParamsKey(s->Params), p.UID);
}

// ---------------------------------------------------------------------------------------------
// Geometry

TEST(ShadowGeometry, AngleAndDistanceMoveByAPercentOfTheSizeMeasure) {
  const T3DPoint p{10, 20, 5};
  const T3DVector a{3, 0, 7}, b{0, 12, -9};  // GeometricMean: sqrt(3 x 12) = 6, Z ignored
  EXPECT_DOUBLE_EQ(GeometricMean(a, b), 6);
  // The move is GeometricMean x scale x percent / 100, here 6 x 2 x 1 = 12 to the right, so X goes
  // from 10 to 22. At 90 degrees and 50 percent it is 6 along Y, which makes 26.
  const T3DPoint right = ApplyAngleAndDistance(false, p, a, b, 0, 100, 2);
  EXPECT_NEAR(right.X, 22, 1e-4);
  EXPECT_NEAR(right.Y, 20, 1e-4);
  EXPECT_EQ(right.Z, 5);
  const T3DPoint down = ApplyAngleAndDistance(false, p, a, b, 90, 50, 2);
  EXPECT_NEAR(down.X, 10, 1e-4);
  EXPECT_NEAR(down.Y, 26, 1e-4);
  // An axis standing out of the plane has no length in it.
  EXPECT_EQ(GeometricMean(T3DVector{3, 4, 0}, T3DVector{0, 0, 25}), 0);
  // With Is3D the move follows the object's own axes.
  const T3DVector ax{3, 4, 0}, ay{-8, 6, 0};  // lengths 5 and 10
  // The unit axes are (0.6, 0.8) and (-0.8, 0.6), and the distance is sqrt(5 x 10) = 7.07. At
  // angle 0 the point moves along the first axis to about (14.24, 25.66), at 90 degrees along the
  // second.
  const T3DPoint along = ApplyAngleAndDistance(true, p, ax, ay, 0, 100, 1);
  const double len = std::sqrt(50.0);
  EXPECT_NEAR(along.X, 10 + 0.6 * len, 1e-3);
  EXPECT_NEAR(along.Y, 20 + 0.8 * len, 1e-3);
  const T3DPoint across = ApplyAngleAndDistance(true, p, ax, ay, 90, 100, 1);
  EXPECT_NEAR(across.X, 10 - 0.8 * len, 1e-3);
  EXPECT_NEAR(across.Y, 20 + 0.6 * len, 1e-3);
}

TEST(ShadowGeometry, TheMipFactorHalvesLargeShapes) {
  struct TCase {
    float W, H;
    int32_t N;
    float W2, H2;
  };
  // Sizes are halved until the area is at most 700000: 3000 x 3000 goes through 2250000 to 562500
  // in two steps, and 836 x 836 = 698896 stays as it is. The length of a side counts too: 30000 x
  // 10 has just 300000 pixels but is halved twice, as 15000 is still too long while 10000 is
  // accepted.
  const TCase cases[] = {
      {2000, 1000, 1, 1000, 500}, {3000, 3000, 2, 750, 750},  {20000, 100, 1, 10000, 50},
      {836, 836, 0, 836, 836},    {30000, 10, 2, 7500, 2.5f}, {0, 0, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    float w = c.W, h = c.H;
    // Starting at -1 shows that the count is written even when nothing is halved; a start at 0
    // would hide a missing assignment in the rows that expect 0.
    int32_t n = -1;
    const double k = GetShadowMipFactor(w, h, n);
    EXPECT_EQ(n, c.N) << c.W << " x " << c.H;
    EXPECT_EQ(k, std::ldexp(1.0, c.N));
    EXPECT_EQ(w, c.W2);
    EXPECT_EQ(h, c.H2);
  }
  // Sizes that are not finite give no shape (and no endless halving).
  for (const float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    float w = bad, h = 10;
    int32_t n = -1;
    EXPECT_EQ(GetShadowMipFactor(w, h, n), 1);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
  // The product of these two sides overflows a float to infinity, yet the halving has to come to
  // an end with an area within the limit.
  float w = 3e38f, h = 3e38f;
  int32_t n = 0;
  GetShadowMipFactor(w, h, n);
  EXPECT_LE(w * h, 700000);
}

TEST(ShadowGeometry, BoxesAreNormalisedToAboutFortyThousandPixels) {
  TShadowParams p;
  p.CropRect = TFloatRect{0, 0, 300, 100};
  p.UID = u"old";
  // The factor is sqrt(40000 / (300 x 100)) = 1.1547, which gives 346.4 and 115.5, cut to 346 and
  // 115. Equal aspects therefore end on the same box, and the old key is cleared as the rectangle
  // has changed.
  NormalizeBoxShadowParams(p);
  EXPECT_EQ(p.CropRect.Right, 346);
  EXPECT_EQ(p.CropRect.Bottom, 115);
  EXPECT_TRUE(p.UID.empty());
  TShadowParams m;
  m.CropRect = TFloatRect{0, 0, 80, 80};
  m.BorderOffs = TFloatPoint{10, 10};  // 100 x 100 in all: times 2
  NormalizeBoxShadowParams(m);
  EXPECT_EQ(m.CropRect.Right, 160);
  EXPECT_EQ(m.BorderOffs.X, 20);

  // The crop of a box has to start at 0, 0. A Left of 5 is reported as a failed assertion.
  test::TStdOutCapture out;
  TShadowParams shifted;
  shifted.CropRect = TFloatRect{5, 0, 100, 100};
  NormalizeBoxShadowParams(shifted);
  EXPECT_TRUE(out.Contains("Assertion:")) << out.Text();
  // A box without area keeps its numbers.
  TShadowParams empty;
  // With an area of 0 there is no factor to scale by, so the parameters must pass through
  // unscaled.
  NormalizeBoxShadowParams(empty);
  EXPECT_EQ(empty.CropRect.Right, 0);
}

uint8_t AlphaAt(TSysBitmap* b, int32_t x, int32_t y) {
  return b->Pixels32[y][x].A;
}

TEST(ShadowGeometry, BoxGradientsRunFromAlpha1AtTheirSideOrCorner) {
  TRef<TSysBitmap> canvas = AllocSysBitmap(4, 3, PF_BGRA8);
  TShadowParams p;
  p.Alpha1 = 0;
  p.Alpha2 = 255;
  p.Dir = d_Left;
  // The step is 255 / 4 per column, counted from the left: 63.75, 127.5 and 191.25 are cut to 63,
  // 127 and 191. The last column stays short of Alpha2 because the divisor is the width and not
  // the width less one.
  FillShadowGradient(canvas.Get(), p, nullptr);
  EXPECT_EQ(AlphaAt(canvas.Get(), 0, 1), 0);
  EXPECT_EQ(AlphaAt(canvas.Get(), 1, 1), 63);
  EXPECT_EQ(AlphaAt(canvas.Get(), 2, 1), 127);
  EXPECT_EQ(AlphaAt(canvas.Get(), 3, 1), 191);
  EXPECT_EQ(canvas->Pixels32[1][3], (TFColorA{0, 0, 0, 191}));

  // The far corner of the 4 x 3 canvas is 3 + 2 = 5 steps from the start, so its alpha is 5 x 255
  // / 7 = 182. For top and bottom it is two rows of three, 2 x 255 / 3 = 170.
  struct TCase {
    TBoxDirection Dir;
    TPoint Alpha1At;  // where the gradient starts
    TPoint FarAt;     // the far end
    uint8_t Far;
  };
  // 4 x 3: corners divide by W + H = 7, sides by W or H.
  const TCase cases[] = {
      {d_TopLeft, {0, 0}, {3, 2}, 5 * 255 / 7},
      {d_TopRight, {3, 0}, {0, 2}, 5 * 255 / 7},
      {d_BottomRight, {3, 2}, {0, 0}, 5 * 255 / 7},
      {d_BottomLeft, {0, 2}, {3, 0}, 5 * 255 / 7},
      {d_Bottom, {1, 2}, {1, 0}, 2 * 255 / 3},
      {d_Top, {1, 0}, {1, 2}, 2 * 255 / 3},
      {d_Right, {3, 1}, {0, 1}, 191},
  };
  for (const TCase& c : cases) {
    p.Dir = c.Dir;
    FillShadowGradient(canvas.Get(), p, nullptr);
    EXPECT_EQ(AlphaAt(canvas.Get(), c.Alpha1At.X, c.Alpha1At.Y), 0) << int(c.Dir);
    EXPECT_EQ(AlphaAt(canvas.Get(), c.FarAt.X, c.FarAt.Y), c.Far) << int(c.Dir);
  }
  // Falling gradients truncate toward zero too; the centre is uniform; other directions touch
  // nothing.
  p.Alpha1 = 255;
  p.Alpha2 = 0;
  p.Dir = d_Left;
  FillShadowGradient(canvas.Get(), p, nullptr);
  // The difference is cut, not the final alpha: -63.75 becomes -63 and gives 192, where cutting
  // 191.25 would give 191.
  EXPECT_EQ(AlphaAt(canvas.Get(), 1, 0), 255 - 63);
  p.Dir = d_Center;
  FillShadowGradient(canvas.Get(), p, nullptr);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(AlphaAt(canvas.Get(), x, y), 255);
  // A direction outside the known ones leaves the canvas alone, so the 255 from the d_Center fill
  // is still there. Alpha1 is set to 7 first so that a write would show.
  p.Dir = TBoxDirection(12);
  p.Alpha1 = 7;
  FillShadowGradient(canvas.Get(), p, nullptr);
  EXPECT_EQ(AlphaAt(canvas.Get(), 2, 2), 255);
}

// Lets Rows rows through, then asks to stop.
std::atomic<int32_t> RowsLeft{0};
// The count is lowered before the comparison. Starting from 2, the first call returns true and the
// second false, and false is the request to stop.
bool StopAfterRows(void*) {
  return --RowsLeft > 0;
}

TEST(ShadowGeometry, TheGradientFillsFromTheBottomUntilTheLoadCallbackStopsIt) {
  const TPreloadCallBack previous = LoadCallback.load();
  RowsLeft = 2;
  LoadCallback = StopAfterRows;
  TRef<TSysBitmap> canvas = AllocSysBitmap(3, 5, PF_BGRA8);
  // An alpha of 9 marks the rows that the gradient never reaches. The callback is asked after a
  // row is filled, so with two calls rows 4 and 3 are done and row 2 still has the mark.
  canvas->FillRect(TRect{0, 0, 3, 5}, TFColorA{1, 1, 1, 9});
  TShadowParams p;
  p.Alpha1 = 100;
  p.Alpha2 = 100;
  p.Dir = d_Top;
  FillShadowGradient(canvas.Get(), p, nullptr);
  LoadCallback = previous;
  EXPECT_EQ(AlphaAt(canvas.Get(), 1, 4), 100);
  EXPECT_EQ(AlphaAt(canvas.Get(), 1, 3), 100);
  EXPECT_EQ(AlphaAt(canvas.Get(), 1, 2), 9);
  EXPECT_EQ(AlphaAt(canvas.Get(), 1, 0), 9);
}

// ---------------------------------------------------------------------------------------------
// The generator through the show's file accessor

class ShadowGenerator : public ::testing::Test {
 protected:
  void SetUp() override { test::UseTestFonts(); }

  // An opaque rectangle of W x H on a transparent picture with the given margin around it.
  static TRef<TImage> Shape(int32_t w, int32_t h, int32_t margin, const std::u16string& name) {
    // The lambda copies its captures, so it doesn't depend on the parameters of this function. The
    // name passed along should match the one used in Show.Put, under which the accessor finds the
    // picture.
    return MakeImage(
        w + 2 * margin, h + 2 * margin,
        [=](int32_t x, int32_t y) {
          const bool in = x >= margin && y >= margin && x < margin + w && y < margin + h;
          return in ? TFColorA{50, 60, 70, 255} : CLA_TRANSPARENT;
        },
        name);
  }

  // The border alpha, the border offsets, the spread and the direction are left at their defaults
  // of 0, so any margin a test adds is clear unless it sets BorderAlpha.
  TShadowParams Request(const std::u16string& file, float w, float h, float size) {
    TShadowParams p;
    p.CropRect = TFloatRect{0, 0, w, h};
    p.FileName = file;
    p.Size = size;
    p.Alpha1 = 255;
    p.Alpha2 = 255;
    return p;
  }

  TShadowShow Show;
};

TEST_F(ShadowGenerator, LargeShapesAreHalvedAndBlurredByTheSameFactor) {
  struct TCase {
    int32_t W, H;
    double K;
  };
  const TCase cases[] = {{2000, 1000, 2}, {3000, 3000, 4}, {20000, 100, 2}, {400, 300, 1}};
  for (const TCase& c : cases) {
    const std::u16string name = u"shape" + IntToStr(c.W) + u".png";
    Show.Put(name, Shape(c.W, c.H, 0, name));
    TRef<TShadowGenerator> g = New<TShadowGenerator>(nullptr);
    TRef<TImage> shadow = g->CreateShadow(Request(name, float(c.W), float(c.H), 8), Show.Accessor.Get());
    ASSERT_TRUE(shadow) << c.W;
    // The blur shrinks with the shape, so it covers the same share of it. For 2000 x 1000 the size
    // becomes 4, the margin ceil(5 x 2.5) = 13, and the shadow 1026 x 526 pixels.
    EXPECT_DOUBLE_EQ(g->Producer->Size, 8 / c.K);
    const int32_t margin = int32_t(std::ceil((8 / c.K + 1) * 2.5));
    EXPECT_EQ(ImageSize(shadow.Get()),
              (TSize{int32_t(c.W / c.K) + 2 * margin, int32_t(c.H / c.K) + 2 * margin}))
        << c.W;
    // The shape itself is opaque in the middle, and the shadow white.
    const TFColorA mid =
        test::ImagePixel(shadow.Get(), ImageSize(shadow.Get()).cx / 2, ImageSize(shadow.Get()).cy / 2);
    EXPECT_EQ(mid, CLA_WHITE) << c.W;
    EXPECT_EQ(test::Utf8(shadow->Params.FileName).rfind("Shadow: 0:0:", 0), 0u);
  }
}

TEST_F(ShadowGenerator, MarginsAndCropsShapeTheCanvas) {
  // A 40 x 20 shape inside a 60 x 40 picture; the crop takes the shape, the margin lies around it
  // with the border alpha.
  Show.Put(u"framed.png", Shape(40, 20, 10, u"framed.png"));
  // The crop replaces the zero rectangle passed to Request and is given as edges, so 10 to 50 by
  // 10 to 30 is 40 x 20. The offsets of 6 on each side make that 52 x 32.
  TShadowParams p = Request(u"framed.png", 0, 0, 0);
  p.CropRect = TFloatRect{10, 10, 50, 30};
  p.BorderOffs = TFloatPoint{6, 6};
  p.BorderAlpha = 0;
  TRef<TShadowGenerator> g = New<TShadowGenerator>(nullptr);
  TRef<TImage> shadow = g->CreateShadow(p, Show.Accessor.Get());
  ASSERT_TRUE(shadow);
  // Canvas 52 x 32, margin 3 of the blur at size 0.
  ASSERT_EQ(ImageSize(shadow.Get()), (TSize{58, 38}));
  test::SaveShadowView(shadow.Get(), "ShadowGenerator.framed");
  EXPECT_EQ(test::ImagePixel(shadow.Get(), 29, 19).A, 255);
  // The blur margin takes columns 0 to 2 and the border columns 3 to 8, so column 5 lies in the
  // border and the shape begins at column 9. The same pixel is looked at again below with an
  // opaque border.
  EXPECT_EQ(test::ImagePixel(shadow.Get(), 5, 19).A, 0);  // in the clear margin
  EXPECT_EQ(test::ImagePixel(shadow.Get(), 29, 4).A, 0);
  // An opaque margin casts its shadow too.
  p.BorderAlpha = 255;
  TRef<TImage> bordered = g->CreateShadow(p, Show.Accessor.Get());
  ASSERT_TRUE(bordered);
  EXPECT_GE(test::ImagePixel(bordered.Get(), 5, 19).A, 250);
}

TEST_F(ShadowGenerator, BoxesAreSolidOrGradientShapes) {
  TRef<TShadowGenerator> g = New<TShadowGenerator>(nullptr);
  TShadowParams solid = Request(ShadowNoFile, 100, 60, 0);
  solid.BorderOffs = TFloatPoint{10, 10};
  // A box is built from the parameters alone, so no accessor is needed. Its size is 100 + 2 x 10 +
  // 2 x 3 = 126 by 60 + 20 + 6 = 86.
  TRef<TImage> box = g->CreateShadow(solid, nullptr);
  ASSERT_TRUE(box);
  ASSERT_EQ(ImageSize(box.Get()), (TSize{126, 86}));
  EXPECT_EQ(test::ImagePixel(box.Get(), 63, 43).A, 255);
  EXPECT_EQ(test::ImagePixel(box.Get(), 6, 43).A, 0);  // the margin is clear at border alpha 0

  TShadowParams gradient = solid;
  gradient.Alpha1 = 0;
  gradient.Dir = d_Left;
  TRef<TImage> faded = g->CreateShadow(gradient, nullptr);
  ASSERT_TRUE(faded);
  // The gradient covers the margin as well: from clear on the left to nearly full on the right.
  EXPECT_LT(test::ImagePixel(faded.Get(), 10, 43).A, 30);
  // The canvas is 120 wide and starts at column 3, so column 115 is step 112 and has an alpha near
  // 112 x 255 / 120 = 238. Column 10 is step 7, with about 15.
  EXPECT_GT(test::ImagePixel(faded.Get(), 115, 43).A, 200);
  EXPECT_LT(test::ImagePixel(faded.Get(), 40, 43).A, test::ImagePixel(faded.Get(), 80, 43).A);
}

TEST_F(ShadowGenerator, RequestsThatCannotCastAShadowGiveNone) {
  Show.Put(u"small.png", Shape(20, 20, 0, u"small.png"));
  // Each request is well formed as text and fails later for its own reason. The result is then an
  // empty reference, so callers have to check it before use.
  const std::u16string names[] = {
      u"Shadow: 0:0:20:20:0:0:255:4:0:8:255:255:6:0:small.png",    // level 6 of a 20 x 20 picture
      u"Shadow: 0:0:20:20:0:0:255:4:0:8:255:255:-1:0:small.png",   // a negative level
      u"Shadow: 0:0:20:20:0:0:255:4:0:8:255:255:0:0:nothing.png",  // no such picture
      u"Shadow: 30:30:50:50:0:0:255:4:0:8:255:255:0:0:small.png",  // a crop beside the picture
      u"Shadow: 20:0:0:20:0:0:255:4:0:8:255:255:0:0:small.png",    // a negative width
      u"Shadow: 0:0:0:0:0:0:255:4:0:8:255:255:0:0:N\\A",           // a box without area
      u"Shadow: 0:0:3e38:3e38:3e38:0:255:4:0:8:255:255:0:0:N\\A",  // beyond any size
  };
  TRef<TShadowGenerator> g = New<TShadowGenerator>(nullptr);
  for (const std::u16string& name : names) {
    test::TStdOutCapture out;
    EXPECT_FALSE(g->CreateShadow(StringToShadowParams(name), Show.Accessor.Get())) << test::Utf8(name);
  }
  // Level 5 of 20 x 20 is its last (1 x 1): still a shape.
  EXPECT_TRUE(g->CreateShadow(StringToShadowParams(u"Shadow: 0:0:1:1:0:0:255:0:0:8:255:255:5:0:small.png"),
                              Show.Accessor.Get()));
  // Huge but finite boxes are halved down to a canvas of their own, negative sizes and margins count
  // as none, and a blur too large for any canvas gives no shadow.
  TRef<TImage> huge =
      g->CreateShadow(StringToShadowParams(u"Shadow: 0:0:1e30:1e30:0:0:0:4:0:8:255:255:0:0:N\\A"), nullptr);
  ASSERT_TRUE(huge);
  // The halving stops with a square of at most 836 a side. The blur has shrunk to almost nothing
  // by then and adds its least margin of 3, so the width stays below 900.
  EXPECT_LE(ImageSize(huge.Get()).cx, 900);
  TRef<TImage> negative =
      g->CreateShadow(StringToShadowParams(u"Shadow: 0:0:10:10:-5:-5:0:-4:0:8:255:255:0:0:N\\A"), nullptr);
  ASSERT_TRUE(negative);
  // The offsets of -5 and the size of -4 count as 0, which leaves the 10 x 10 box and the margin
  // of 3 around it.
  EXPECT_EQ(ImageSize(negative.Get()), (TSize{16, 16}));
  test::TStdOutCapture out;
  EXPECT_FALSE(
      g->CreateShadow(StringToShadowParams(u"Shadow: 0:0:10:10:0:0:0:1e9:0:8:255:255:0:0:N\\A"), nullptr));
  EXPECT_TRUE(out.Contains("Mask too large")) << out.Text();
}

// Found by the shadow-name fuzzer with a small picture budget: a canvas and a reduced mask above the
// budget were allocated and raised.
TEST_F(ShadowGenerator, CanvasesAndMasksStayWithinThePictureBudget) {
  const int64_t previous = MaxImagePixels;
  MaxImagePixels = 1 << 16;
  // The guard restores the global budget on every way out of the test, so a failing check can't
  // leave the small budget to the tests that follow.
  const auto restore = MakeScopeGuard([previous] { MaxImagePixels = previous; });
  // The first name reads as a 24 x 16 crop with offsets 2 and 2552. That is a canvas of 28 x 5120
  // = 143360 pixels, under the 700000 of the normal halving but over this budget of 65536.
  const std::u16string names[] = {u"Shadow: :0:024:16:2:2552::4:1ic.png",
                                  u"Shadow: 02:0:10:300:100:0:0:0$:8:000:100:0:0:0:6:0"};
  TRef<TShadowGenerator> g = New<TShadowGenerator>(nullptr);
  for (const std::u16string& name : names) {
    const TShadowParams p = StringToShadowParams(name);
    // The picture is stored under whatever name the parser made of the text, so the accessor finds
    // one even if that name is odd or empty.
    Show.Put(p.FileName, MakeImage(
                             24, 16, [](int32_t, int32_t) { return CLA_WHITE; }, p.FileName));
    test::TStdOutCapture out;
    TRef<TImage> shadow;
    EXPECT_NO_THROW(shadow = g->CreateShadow(p, Show.Accessor.Get())) << test::Utf8(name);
    // Giving no shadow is an accepted answer to a tight budget. What must not happen is an
    // exception or a picture above the limit.
    if (shadow) {
      EXPECT_LE(int64_t(ImageSize(shadow.Get()).cx) * ImageSize(shadow.Get()).cy, MaxImagePixels);
    }
  }
}

TEST_F(ShadowGenerator, ObjectsAskTheAccessorAndShareEqualShadows) {
  Show.Put(u"alpha.png", Shape(80, 60, 0, u"alpha.png"));
  TRef<TImage> picture = Show.Accessor->GetImage(u"alpha.png");
  TShadowParams p = Request(u"", 80, 60, 20);
  // The last argument turns the relative size into pixels: 20 x 0.5 = 10 is what the accessor is
  // asked for, while the returned shadow keeps 20 in its parameters so that later comparisons use
  // the caller's value.
  TRef<TShadow> one = GetShadowImg(picture.Get(), u"alpha.png", p, Show.Accessor.Get(), 0.5f);
  ASSERT_TRUE(one->Image);
  EXPECT_EQ(test::Utf8(one->Params.FileName), "alpha.png");
  EXPECT_EQ(one->Params.Size, 20);  // the relative size is kept
  EXPECT_FALSE(one->IsBox);
  // The request carried the size in pixels.
  const std::vector<std::u16string> asked = Show.Requests();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(test::Utf8(asked.back()), "Shadow: 0:0:80:60:0:0:0:10:0:0:255:255:0:0:alpha.png");

  TShadowParams again = Request(u"", 80, 60, 20);
  TRef<TShadow> two = GetShadowImg(picture.Get(), u"alpha.png", again, Show.Accessor.Get(), 0.5f);
  // An equal request gives the same pixel store, and the unchanged number of requests shows that
  // the accessor wasn't asked a second time.
  EXPECT_EQ(two->Image->Store.Get(), one->Image->Store.Get());
  EXPECT_EQ(Show.Requests().size(), asked.size());
  EXPECT_TRUE(one->IsEqualParams(again));
  again.SetSize(21);
  EXPECT_FALSE(one->IsEqualParams(again));
}

TEST_F(ShadowGenerator, OpaqueAndAnimatedPicturesCastTheirRectangle) {
  TRef<TSysBitmap> rgb = AllocSysBitmap(30, 20, PF_BGR8);
  rgb->FillRect(TRect{0, 0, 30, 20}, TFColorA{1, 2, 3, 255});
  TRef<TImage> opaque = AllocImageFromBitmap(TRef<TBitmap>(rgb), u"opaque.jpg");
  TRef<TImage> alpha = Shape(30, 20, 0, u"alpha.png");
  Show.Put(u"alpha.png", alpha);
  struct TCase {
    TImage* Image;
    const char16_t* Name;
    bool Animated;
    const char* File;
  };
  // Only a still picture that has a name and an alpha channel casts its own outline, as in the
  // last row. If one of these is lacking, or there is no picture, the shadow is that of the plain
  // box.
  const TCase cases[] = {{opaque.Get(), u"opaque.jpg", false, "N\\A"},
                         {alpha.Get(), u"alpha.png", true, "N\\A"},
                         {alpha.Get(), u"", false, "N\\A"},
                         {nullptr, u"x.png", false, "N\\A"},
                         {alpha.Get(), u"alpha.png", false, "alpha.png"}};
  for (const TCase& c : cases) {
    TShadowParams p = Request(u"", 30, 20, 4);
    p.Animated = c.Animated;
    TRef<TShadow> s = GetShadowImg(c.Image, c.Name, p, Show.Accessor.Get(), 1);
    EXPECT_EQ(test::Utf8(s->Params.FileName), c.File);
    EXPECT_TRUE(s->Image) << c.File;
    EXPECT_TRUE(s->Glyphs.empty());
  }
}

TEST_F(ShadowGenerator, BoxShadowsAskForTheNormalisedBox) {
  TShadowParams p = Request(u"", 300, 100, 8);
  p.Alpha1 = 40;
  p.Dir = d_Top;
  TRef<TShadow> s = GetShadowBox(p, Show.Accessor.Get());
  ASSERT_TRUE(s->Image);
  EXPECT_TRUE(s->IsBox);
  EXPECT_EQ(s->Params.CropRect.Right, 346);
  EXPECT_EQ(s->Params.CropRect.Bottom, 115);
  EXPECT_EQ(s->Params.Size, 8);
  EXPECT_EQ(test::Utf8(s->Params.FileName), "N\\A");
  // The pixel size: sqrt(346 x 115) x 8 / 400 = 3.99.
  EXPECT_EQ(test::Utf8(Show.Requests().back()), "Shadow: 0:0:346:115:0:0:0:3.99:0:5:40:255:0:0:N\\A");
  // Any box of the same aspect and style is answered by it; another aspect is not.
  TShadowParams twice = Request(u"", 600, 200, 8);
  twice.Alpha1 = 40;
  twice.Dir = d_Top;
  // 600 x 200 is scaled by 0.577 to the same 346 x 115 box. The comparison keeps the key of that
  // normalised box in BoxUID, apart from the UID, which must go on describing the caller's own
  // rectangle.
  EXPECT_TRUE(s->IsEqualParams(twice));
  EXPECT_TRUE(twice.UID.empty() || twice.UID == ShadowParamsKey(twice));
  EXPECT_FALSE(twice.BoxUID.empty());
  // Turning the box on its side gives 115 x 346, which has the same area but another aspect, so
  // the shadow can't be shared.
  TShadowParams other = Request(u"", 100, 300, 8);
  other.Alpha1 = 40;
  other.Dir = d_Top;
  EXPECT_FALSE(s->IsEqualParams(other));
  TRef<TShadow> same = GetShadowBox(twice, Show.Accessor.Get());
  EXPECT_EQ(same->Image->Store.Get(), s->Image->Store.Get());
}

TEST_F(ShadowGenerator, AGlyphListShadowCarriesOneShadowPerGlyph) {
  const std::u16string ident = test::TextIdent(u"DejaVu Sans", {u"A B"}, 1, true);
  TRef<TImage> text = Show.Accessor->GetImage(ident);
  ASSERT_TRUE(text);
  // The glyph pictures are the tiles of the text's store, so the check needs the concrete store
  // type. "A B" has two tiles, as the space has none, and Multi asks for one shadow for each.
  auto* store = dynamic_cast<TTextBitmapStore*>(text->Store.Get());
  ASSERT_TRUE(store);
  TShadowParams p = Request(u"", 8, 8, 10);
  p.Multi = true;
  TRef<TShadow> s = GetShadowImg(text.Get(), ident, p, Show.Accessor.Get(), 1);
  ASSERT_TRUE(s->Image);
  EXPECT_EQ(ImageSize(s->Image.Get()), (TSize{16, 16}));
  ASSERT_EQ(store->Tiles.size(), 2u);
  ASSERT_EQ(s->Glyphs.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(s->Glyphs[i]->Image) << i;
    const TSize tile = ImageSize(store->Tiles[i].Get());
    // With a size of 10 the margin is 11 x 2.5 = 27.5, rounded up to 28, so each shadow is 56
    // pixels wider and higher than its glyph.
    const int32_t margin = int32_t(std::ceil(11 * 2.5));
    EXPECT_EQ(ImageSize(s->Glyphs[i]->Image.Get()), (TSize{tile.cx + 2 * margin, tile.cy + 2 * margin}));
    EXPECT_EQ(s->Glyphs[i]->Params.Size, 10);
  }
  // The letter's shape, blurred: the glyph's ink makes alpha, the margin around it fades to clear.
  TImage* a = s->Glyphs[0]->Image.Get();
  test::SaveShadowView(a, "ShadowGenerator.glyphA");
  EXPECT_EQ(test::ImagePixel(a, 0, 0).A, 0);
  EXPECT_GT(test::AlphaCentroid(test::Level0(a)).Mass, 1000);
}

// ---------------------------------------------------------------------------------------------
// Drawing on the GL path

class ShadowDrawing : public ShadowGenerator {
 protected:
  // The base fixture goes first, as it sets up the fonts. A skip here keeps the test body from
  // running, but TearDown still runs, and resetting F is valid even when it is empty.
  void SetUp() override {
    ShadowGenerator::SetUp();
    F = std::make_unique<test::TGLDrawer>(W, H);
    if (!F->Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  }
  void TearDown() override { F.reset(); }

  // The shadow of an opaque W x H picture at a relative size, with the object's size measure.
  TRef<TShadow> SquareShadow(int32_t w, int32_t h, float size, const std::u16string& name) {
    Show.Put(name, Shape(w, h, 0, name));
    TRef<TImage> picture = Show.Accessor->GetImage(name);
    TShadowParams p = Request(u"", float(w), float(h), size);
    // The pixel size is the relative size x sqrt(w x h) / 400, so 10 on a 100 x 100 picture is a
    // blur of 2.5 pixels. DistanceScale takes the same measure without the 400, because the axes
    // passed to DrawShadow span one picture pixel and not the whole picture.
    TRef<TShadow> s =
        GetShadowImg(picture.Get(), name, p, Show.Accessor.Get(), std::sqrt(float(w) * h) / 400);
    s->DistanceScale = std::sqrt(float(w) * h);
    return s;
  }

  static constexpr int32_t W = 200, H = 200;
  std::unique_ptr<test::TGLDrawer> F;
};

TEST_F(ShadowDrawing, ASquaresShadowIsSoftBlackAndOffsetAlongTheAngle) {
  TRef<TShadow> s = SquareShadow(100, 100, 10, u"square.png");
  ASSERT_TRUE(s->Image);
  // The object: 100 x 100 at (50, 50), one picture pixel per screen pixel.
  TRef<TSysBitmap> frame = test::DrawOffscreen(*F, [&](T3DDrawer* d) {
    s->DrawShadow(d, DEF_SHADOWCOLOR, T3DPoint{50, 50, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0},
                  T3DVector{0, 1, 0}, 10, 45, 100);
  });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "square");
  // Centre + GeometricMean x DistanceScale x 0.1 x (cos 45, sin 45): 100 + 7.07.
  const test::TCentroid c = test::AlphaCentroid(frame.Get());
  EXPECT_NEAR(c.X, 107.07, 1);
  EXPECT_NEAR(c.Y, 107.07, 1);
  // The pixel at the centroid is reused for the frames below. They are drawn at the same place
  // with the same angle and distance, so their values can be compared directly.
  const int32_t cy = int32_t(c.Y), cx = int32_t(c.X);
  EXPECT_GE(test::RawAt(frame.Get(), cx, cy).A, 250);
  // Black: the premultiplied colour stays 0 wherever alpha is.
  EXPECT_EQ(test::RawAt(frame.Get(), cx, cy).R, 0);
  EXPECT_EQ(test::RawAt(frame.Get(), cx, cy).G, 0);
  // Soft and symmetric about the centre: a ramp of several pixels on both sides.
  int32_t ramp = 0;
  for (int32_t x = 0; x < W; ++x) {
    const int32_t a = test::RawAt(frame.Get(), x, cy).A;
    ramp += a > 10 && a < 245;
    // The centroid counts pixel centres at x + 0.5, hence the - 1: with a centre of 107, column
    // 100 is mirrored to 113. Partners outside the frame are skipped.
    const int32_t mirror = int32_t(std::lround(2 * c.X - x - 1));
    if (mirror >= 0 && mirror < W) {
      EXPECT_NEAR(a, test::RawAt(frame.Get(), mirror, cy).A, 12) << x;
    }
  }
  EXPECT_GE(ramp, 6);
  EXPECT_EQ(test::RawAt(frame.Get(), 2, 2).A, 0);

  // Opacity scales the shadow; none draws nothing.
  TRef<TSysBitmap> half = test::DrawOffscreen(*F, [&](T3DDrawer* d) {
    // The colour's components are in the order blue, green, red, so this one is red. At an opacity
    // of 50 the alpha is about 127, and the premultiplied red is the same.
    s->DrawShadow(d, TFColor{0, 0, 255}, T3DPoint{50, 50, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0},
                  T3DVector{0, 1, 0}, 10, 45, 50);
  });
  EXPECT_NEAR(test::RawAt(half.Get(), cx, cy).A, 127, 2);
  EXPECT_NEAR(test::RawAt(half.Get(), cx, cy).R, 127, 2);  // red, premultiplied
  TRef<TSysBitmap> none = test::DrawOffscreen(*F, [&](T3DDrawer* d) {
    s->DrawShadow(d, DEF_SHADOWCOLOR, T3DPoint{50, 50, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0},
                  T3DVector{0, 1, 0}, 10, 45, 0);
  });
  EXPECT_EQ(test::AlphaCentroid(none.Get()).Mass, 0);
}

TEST_F(ShadowDrawing, AHalvedShadowLandsWhereTheFullSizeOneDoes) {
  // The same shape at two resolutions drawn the same size on screen: 1000 x 800 (halved once) at a
  // tenth, 500 x 400 at a fifth.
  TRef<TShadow> big = SquareShadow(1000, 800, 12, u"big.png");
  TRef<TShadow> small = SquareShadow(500, 400, 12, u"small.png");
  ASSERT_TRUE(big->Image && small->Image);
  const auto draw = [&](TShadow* s, float unit) {
    return test::DrawOffscreen(*F, [&](T3DDrawer* d) {
      s->DrawShadow(d, DEF_SHADOWCOLOR, T3DPoint{50, 60, 0}, TFloatPoint{0, 0}, T3DVector{unit, 0, 0},
                    T3DVector{0, unit, 0}, 8, 30, 100);
    });
  };
  TRef<TSysBitmap> a = draw(big.Get(), 0.1f);
  TRef<TSysBitmap> b = draw(small.Get(), 0.2f);
  ASSERT_TRUE(a && b);
  test::SaveFrame(a.Get(), "halved");
  test::SaveFrame(b.Get(), "full");
  const test::TCentroid ca = test::AlphaCentroid(a.Get()), cb = test::AlphaCentroid(b.Get());
  EXPECT_NEAR(ca.X, cb.X, 1);
  EXPECT_NEAR(ca.Y, cb.Y, 1);
  EXPECT_NEAR(ca.Mass, cb.Mass, cb.Mass * 0.03);
  // Where the offset puts it: the shape's centre (100, 100) moved by 8 % of sqrt(100 x 80) at 30 deg.
  const double len = std::sqrt(1000.0 * 800) * 0.1 * 8 * 0.01;
  EXPECT_NEAR(cb.X, 100 + len * std::cos(std::numbers::pi / 6), 1);
  EXPECT_NEAR(cb.Y, 100 + len * std::sin(std::numbers::pi / 6), 1);
}

TEST_F(ShadowDrawing, ABoxShadowSpansTheBoxsWholeAxes) {
  TShadowParams p = Request(u"", 120, 40, 6);
  TRef<TShadow> s = GetShadowBox(p, Show.Accessor.Get());
  ASSERT_TRUE(s->Image);
  s->DistanceScale = std::sqrt(120.0f * 40);
  TRef<TSysBitmap> frame = test::DrawOffscreen(*F, [&](T3DDrawer* d) {
    // For a box the axes are its full sides, not the steps of one pixel. From (40, 80) with sides
    // 120 and 40 the centre is (100, 100), and at distance 0 the shadow stays there.
    s->DrawShadow(d, DEF_SHADOWCOLOR, T3DPoint{40, 80, 0}, TFloatPoint{0, 0}, T3DVector{120, 0, 0},
                  T3DVector{0, 40, 0}, 0, 0, 100);
  });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "box");
  const test::TCentroid c = test::AlphaCentroid(frame.Get());
  EXPECT_NEAR(c.X, 100, 1);
  EXPECT_NEAR(c.Y, 100, 1);
  EXPECT_GE(test::RawAt(frame.Get(), 100, 100).A, 250);
  // This point is 20 pixels above the top edge at 80, and the next one 20 pixels left of the edge
  // at 40, both well outside the blur.
  EXPECT_LT(test::RawAt(frame.Get(), 100, 60).A, 20);
  EXPECT_LT(test::RawAt(frame.Get(), 20, 100).A, 20);
}

TEST_F(ShadowDrawing, GlyphShadowsAndPreload) {
  TRef<TShadow> s = SquareShadow(40, 30, 8, u"glyph.png");
  ASSERT_TRUE(s->Image);
  const TSize image = ImageSize(s->Image.Get());
  TGlyphAndShadow g = s->GetGlyphShadow(TSize{40, 30});
  EXPECT_EQ(g.Image, s->Image.Get());
  // The offset is half of what the shadow has over the glyph. The blur here is 8 x sqrt(1200) /
  // 400 = 0.69 pixels, so the margin is 5, the image 50 x 40 and the offset 5 each way.
  EXPECT_FLOAT_EQ(g.Offset.X, (image.cx - 40) * 0.5f);
  EXPECT_FLOAT_EQ(g.Offset.Y, (image.cy - 30) * 0.5f);
  EXPECT_EQ(g.Scale, 1);
  // A glyph of level 1, and a large glyph halved once.
  s->Params.MipIndex = 1;
  g = s->GetGlyphShadow(TSize{40, 30});
  // Offset and scale are given in pixels of the full-size glyph, so level 1 doubles both and the
  // offset becomes 10.
  EXPECT_FLOAT_EQ(g.Offset.X, (image.cx - 40) * 0.5f * 2);
  EXPECT_EQ(g.Scale, 2);
  // Back at level 0, the scale of 2 below can only come from the glyph's size, as 1000 x 800 is
  // over the limit and is halved to 500 x 400 before the offset is taken and doubled.
  s->Params.MipIndex = 0;
  g = s->GetGlyphShadow(TSize{1000, 800});
  EXPECT_FLOAT_EQ(g.Offset.X, 2 * ((image.cx - 500) * 0.5f));
  EXPECT_EQ(g.Scale, 2);

  s->Preload(F->Drawer.Get());
  // After Preload the shadow's tiles must already have a texture with no upload pending, so the
  // first drawing doesn't have to wait for it.
  TMultiTexture6* mt = F->Drawer->TextureSource->GetTexture(s->Image.Get(), TTextureParams{});
  ASSERT_TRUE(mt);
  for (int32_t i = 0; i < mt->GetCount(); ++i) {
    auto* tile = static_cast<TTextureTile*>(mt->GetTile(i));
    EXPECT_TRUE(tile->Texture) << i;
    EXPECT_FALSE(tile->NeedsUpload) << i;
  }
}

}  // namespace
}  // namespace orv
