/*
 * Checks the animation of single glyphs: how a JSON style becomes key frames and parameter lists,
 * how a time becomes drawing parameters, and how styles are found by name. SetTime eases the time
 * into a phase from 0 to 1, and GetGlyphParams then places the parameters for that phase using the
 * glyph's position and size. A parameter name in the JSON joins an operation and a key frame
 * index, so op1 is opacity at the second frame. Names are looked up among the built-in styles or
 * in a preset store, which the last tests replace with a map behind a global hook.
 */
#include "text/qxTextTransformUtils.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// The glyph's centre is (20, 120) and its half size 10 by 20. The unequal halves show which side a
// pan is measured on, and the numbers in the tests below follow from these two constants.
constexpr TPoint GlyphPos{10, 100};
constexpr TFloatSize GlyphSize{20, 40};

TRef<TGlyphAnimator> FromText(const char* json) {
  TRef<TJSONItem> item = ParseJSONStr(json);
  EXPECT_TRUE(item) << json;
  return New<TGlyphAnimator>(item.Get());
}

// SetTime has to come first, because GetGlyphParams takes no time of its own and works from the
// phase set before.
TGlyphDrawParams ParamsAt(TGlyphAnimator* a, double t) {
  a->SetTime(t);
  TGlyphDrawParams p;
  p.Opacity = -5;  // every field is set by the animator
  a->GetGlyphParams(p, GlyphPos, GlyphSize);
  return p;
}

void ExpectRest(const TGlyphDrawParams& p, float opacity) {
  EXPECT_FLOAT_EQ(p.Opacity, opacity);
  EXPECT_FLOAT_EQ(p.Pos.X, 10);
  EXPECT_FLOAT_EQ(p.Pos.Y, 100);
  EXPECT_FLOAT_EQ(p.Pos.Z, 0);
  EXPECT_FLOAT_EQ(p.Center.X, 0);
  EXPECT_FLOAT_EQ(p.Center.Y, 0);
  EXPECT_FLOAT_EQ(p.AxisX.X, 1);
  EXPECT_FLOAT_EQ(p.AxisX.Y, 0);
  EXPECT_FLOAT_EQ(p.AxisY.Y, 1);
  EXPECT_FLOAT_EQ(p.Blur, 0);
}

// Animated parameters place the glyph's centre (pivot) at Pos; at rest Pos is the top-left corner.
void ExpectAnimatedAtRestPlace(const TGlyphDrawParams& p, float opacity) {
  EXPECT_NEAR(p.Opacity, opacity, 1e-5);
  EXPECT_NEAR(p.Pos.X, 20, 1e-4);
  EXPECT_NEAR(p.Pos.Y, 120, 1e-4);
  EXPECT_NEAR(p.Center.X, 10, 1e-4);
  EXPECT_NEAR(p.Center.Y, 20, 1e-4);
  EXPECT_NEAR(p.AxisX.X, 1, 1e-5);
  EXPECT_NEAR(p.AxisY.Y, 1, 1e-5);
}

TEST(GlyphAnimator, DefaultFadesInAndLeavesTheRestAlone) {
  TRef<TGlyphAnimator> a = New<TGlyphAnimator>(nullptr);
  EXPECT_EQ(a->ParamCount, 1);
  EXPECT_EQ(a->Smooth, sm_None);
  ExpectAnimatedAtRestPlace(ParamsAt(a.Get(), 0.25), 0.25f);
  ExpectAnimatedAtRestPlace(ParamsAt(a.Get(), 0.8), 0.8f);
}

// At or before 0 and at or after 1 the style is left out altogether: the glyph stands at its
// normal size and place, with opacity 0 or 1. Tests that want the start of a movement therefore
// use 1e-9 instead of 0.
TEST(GlyphAnimator, PhaseEndsGiveRestParameters) {
  int32_t index = -1;
  TRef<TGlyphAnimator> a = New<TGlyphAnimator>(GetGlyphAnimationEx(u"ZoomRotate", false, index).Get());
  for (double t : {-3.0, 0.0}) ExpectRest(ParamsAt(a.Get(), t), 0);
  for (double t : {1.0, 7.0}) ExpectRest(ParamsAt(a.Get(), t), 1);
}

TEST(GlyphAnimator, EasingModes) {
  // For a time of 0.25, accel squares it to 0.0625, deaccel gives 1 - 0.75 * 0.75 = 0.4375, and
  // smooth gives 2 * 0.0625 = 0.125. Smooth at 0.75 mirrors its first half: 1 - 0.125 = 0.875.
  // Times outside 0 to 1 are clamped in Phase, while Time keeps the value it was given.
  struct Case {
    TSmoothMode Mode;
    double T, Phase;
  } cases[] = {
      {sm_None, 0.25, 0.25},    {sm_Accel, 0.25, 0.0625}, {sm_Deaccel, 0.25, 0.4375},
      {sm_Smooth, 0.25, 0.125}, {sm_Smooth, 0.75, 0.875}, {sm_Deaccel, 1.5, 1},
      {sm_Accel, -1, 0},
  };
  TRef<TGlyphAnimator> a = New<TGlyphAnimator>(nullptr);
  for (const Case& c : cases) {
    // SetSmooth returns the animator it was given, so calls can be chained; null goes in and comes
    // out.
    EXPECT_EQ(TGlyphAnimator::SetSmooth(a.Get(), c.Mode), a.Get());
    a->SetTime(c.T);
    EXPECT_DOUBLE_EQ(a->Phase, c.Phase) << int(c.Mode) << " at " << c.T;
    EXPECT_DOUBLE_EQ(a->Time, c.T);
  }
  EXPECT_EQ(TGlyphAnimator::SetSmooth(nullptr, sm_Accel), nullptr);
}

TEST(GlyphAnimator, SlideUpStartsOneHeightBelowAndMirroredAbove) {
  int32_t index = -1;
  TRef<TJSONItem> style = GetGlyphAnimationEx(u"SlideUp", false, index);
  ASSERT_TRUE(style);
  EXPECT_EQ(index, 4);
  TRef<TGlyphAnimator> a = New<TGlyphAnimator>(style.Get());
  EXPECT_EQ(a->Smooth, sm_Deaccel);
  // Half a glyph is 20 px high: pan y of 200 % is 40 px, one glyph height.
  TGlyphDrawParams p = ParamsAt(a.Get(), 1e-9);
  // The sum is the top edge, half the height to reach the centre, and the pan: 100 + 20 + 40 =
  // 160. Mirroring turns the sign of the pan only, which gives 120 - 40 = 80.
  EXPECT_NEAR(p.Pos.Y, 100 + 20 + 40, 1e-3);
  EXPECT_NEAR(p.Pos.X, 20, 1e-4);
  EXPECT_NEAR(p.Opacity, 0, 1e-6);
  // At 0.5 the eased phase is 0.75: a quarter of the way left, three quarters of the opacity.
  p = ParamsAt(a.Get(), 0.5);
  EXPECT_NEAR(p.Pos.Y, 120 + 10, 1e-4);
  EXPECT_NEAR(p.Opacity, 0.75, 1e-6);
  a->Mirror = true;
  EXPECT_NEAR(ParamsAt(a.Get(), 1e-9).Pos.Y, 120 - 40, 1e-3);
  EXPECT_NEAR(ParamsAt(a.Get(), 0.5).Pos.Y, 120 - 10, 1e-4);
}

TEST(GlyphAnimator, SlideLeftMeasuresOnTheHeightByItsAspect) {
  TRef<TGlyphAnimator> a = New<TGlyphAnimator>(GetGlyphAnimation(u"SlideLeft").Get());
  // An aspect of 1 makes the horizontal unit 40 / 1 / 2 = 20 px, so 200 % is 40 px. With the
  // aspect unset the unit is half the width, and the same pan would be 20 px.
  EXPECT_FLOAT_EQ(a->GlyphAspect, 1.0f);
  // Horizontal offsets use height / aspect / 2 = 20 px per 100 %, not the 10 px half width.
  EXPECT_NEAR(ParamsAt(a.Get(), 1e-9).Pos.X, 10 + 10 + 40, 1e-3);
}

TEST(GlyphAnimator, ZoomInStartsAtZeroOrMirroredAtTwoHundredPercent) {
  for (bool mirror : {false, true}) {
    int32_t index = -1;
    TRef<TGlyphAnimator> a = New<TGlyphAnimator>(GetGlyphAnimationEx(u"ZoomIn", mirror, index).Get());
    EXPECT_EQ(index, 1);
    const TGlyphDrawParams p = ParamsAt(a.Get(), 1e-9);
    // Mirroring reflects the zoom about the rest size, so a start of 0 becomes 2. At half time
    // that leaves 1 - 0.25 = 0.75, or 1 + 0.25 = 1.25 when mirrored.
    const float start = mirror ? 2.0f : 0.0f;
    EXPECT_NEAR(p.AxisX.X, start, 1e-5) << mirror;
    EXPECT_NEAR(p.AxisY.Y, start, 1e-5) << mirror;
    // Half way in time is three quarters eased: a quarter of the way from the rest size.
    EXPECT_NEAR(ParamsAt(a.Get(), 0.5).AxisX.X, 1 + (start - 1) * 0.25, 1e-5);
  }
}

TEST(GlyphAnimator, RotationsTurnBothAxesInTheirOrderAndMirror) {
  // X and Y are the directions in which the glyph's own axes must point after the turn. The rot
  // components are the in-plane angle first, then the turns about the y and the x axis, so z:90
  // turns about x. Mirroring reverses the angle.
  struct Case {
    const char* Json;
    bool Mirror;
    T3DVector X, Y;
  } cases[] = {
      // In-plane by 90 degrees: x goes to y.
      {"{kf:[0.9],par:{rot0:{x:90}}}", false, {0, 1, 0}, {-1, 0, 0}},
      {"{kf:[0.9],par:{rot0:{x:90}}}", true, {0, -1, 0}, {1, 0, 0}},
      // About the y axis: x goes to z.
      {"{kf:[0.9],par:{rot0:{y:90}}}", false, {0, 0, 1}, {0, 1, 0}},
      // About the x axis: y goes to -z.
      {"{kf:[0.9],par:{rot0:{z:90}}}", false, {1, 0, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    TRef<TGlyphAnimator> a = FromText(c.Json);
    a->Mirror = c.Mirror;
    // Time 0.5 lies before the key frame at 0.9, so the full 90 degrees apply without any blending
    // towards rest.
    const TGlyphDrawParams p = ParamsAt(a.Get(), 0.5);
    EXPECT_NEAR(p.AxisX.X, c.X.X, 1e-5) << c.Json << c.Mirror;
    EXPECT_NEAR(p.AxisX.Y, c.X.Y, 1e-5) << c.Json << c.Mirror;
    EXPECT_NEAR(p.AxisX.Z, c.X.Z, 1e-5) << c.Json << c.Mirror;
    EXPECT_NEAR(p.AxisY.X, c.Y.X, 1e-5) << c.Json << c.Mirror;
    EXPECT_NEAR(p.AxisY.Y, c.Y.Y, 1e-5) << c.Json << c.Mirror;
    EXPECT_NEAR(p.AxisY.Z, c.Y.Z, 1e-5) << c.Json << c.Mirror;
    // No opacity parameter: the list keeps its rest value.
    EXPECT_FLOAT_EQ(p.Opacity, 1);
  }
}

TEST(GlyphAnimator, OneParameterHoldsToItsKeyThenBlendsToRest) {
  // Up to the key at 0.5 the value holds; from there it falls in a straight line to rest at 1. At
  // 0.75 half is left, 2 px and blur 4. At 0.99 it is 0.01 / 0.5 = 2 %, so 0.08 px and blur 0.16.
  TRef<TGlyphAnimator> a = FromText("{kf:[0.5],par:{pan0:{x:40},blr0:{x:8}}}");
  EXPECT_EQ(a->ParamCount, 2);
  // kx = 10 px per 100 %: 40 % is 4 px.
  const struct {
    double T;
    float Shift, Blur;
  } cases[] = {{0.1, 4, 8}, {0.5, 4, 8}, {0.75, 2, 4}, {0.99, 0.08f, 0.16f}};
  for (const auto& c : cases) {
    const TGlyphDrawParams p = ParamsAt(a.Get(), c.T);
    EXPECT_NEAR(p.Pos.X, 20 + c.Shift, 1e-4) << c.T;
    EXPECT_NEAR(p.Blur, c.Blur, 1e-4) << c.T;
    EXPECT_NEAR(p.Opacity, 1, 1e-6) << c.T;
  }
}

TEST(GlyphAnimator, SegmentsBetweenKeyFrames) {
  // Two frames at 0.5 make a jump from 80 to 20. At 0.25 the value is halfway from 0 to 80, 40 %.
  // At 0.6 a fifth of the way from 20 to 60 is done, 28 %, and at 0.9 four fifths, 52 %.
  TRef<TGlyphAnimator> a = FromText("{kf:[0,0.5,0.5,1],par:{op0:{x:0},op1:{x:80},op2:{x:20},op3:{x:60}}}");
  const struct {
    double T;
    float Opacity;
  } cases[] = {{0.25, 0.4f}, {0.6, 0.28f}, {0.9, 0.52f}};
  for (const auto& c : cases) EXPECT_NEAR(ParamsAt(a.Get(), c.T).Opacity, c.Opacity, 1e-5) << c.T;
}

TEST(GlyphAnimator, ReadJSONSkipsUnknownAndMiscasedNames) {
  TRef<TGlyphAnimator> a = FromText(
      "{sm:3,glasp:0.5,kf:[0,0.5],par:{zzz3:{x:1},Pan0:{x:2},pan:{x:3,y:4,z:5},op1:{x:50,y:7},sz0:9}}");
  EXPECT_EQ(a->Smooth, sm_Smooth);
  EXPECT_FLOAT_EQ(a->GlyphAspect, 0.5f);
  EXPECT_EQ(a->KeyFrames.Count, 2);
  // The pan without a number and op1 are what remains. zzz3 is no operation, Pan0 has the wrong
  // case, and sz0 holds a number where an object is needed, so there is no zoom list either.
  EXPECT_EQ(a->ParamCount, 2);
  TGlyphParam* pan = a->Lists[go_Pan]->GetItem(0);
  ASSERT_TRUE(pan);
  EXPECT_EQ(pan->KeyIndex, 0);
  EXPECT_FLOAT_EQ(pan->Value.X, 3);
  EXPECT_FLOAT_EQ(pan->Value.Y, 4);
  EXPECT_FLOAT_EQ(pan->Value.Z, 5);
  TGlyphParam* op = a->Lists[go_Opacity]->GetItem(0);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->KeyIndex, 1);
  EXPECT_DOUBLE_EQ(op->GetTime(), 0.5);
  EXPECT_FLOAT_EQ(op->Value.X, 50);
  EXPECT_FLOAT_EQ(op->Value.Y, 0);  // opacity has one component
  EXPECT_FALSE(a->Lists[go_Zoom]);
}

TEST(GlyphAnimator, ReadJSONIgnoresMistypedParts) {
  // "kf" that is no array and "par" that is no object are left out; nothing read gives the fade.
  TRef<TGlyphAnimator> a = FromText("{sm:77,kf:{a:1},par:[1,2]}");
  // 77 is no easing mode and reads as sm_None.
  EXPECT_EQ(a->Smooth, sm_None);
  EXPECT_EQ(a->ParamCount, 1);
  ASSERT_TRUE(a->Lists[go_Opacity]);
  EXPECT_DOUBLE_EQ(a->Lists[go_Opacity]->GetItem(0)->GetTime(), 0);
  // A key index beyond every frame and beyond 32 bits reads as time 1.
  a = FromText("{kf:[0],par:{op99999999999999:{x:5}}}");
  EXPECT_DOUBLE_EQ(a->Lists[go_Opacity]->GetItem(0)->GetTime(), 1.0);
  EXPECT_FALSE(a->ReadJSONStr(TByteString("")));
  EXPECT_FALSE(a->ReadJSONStr(TByteString("not json {")));
  EXPECT_TRUE(a->ReadJSONStr(TByteString("{par:{blr2:{x:1}}}")));
  // Still one parameter: reading again replaces the earlier opacity parameter rather than adding
  // to it.
  EXPECT_EQ(a->ParamCount, 1);
  // A member with an empty object is a parameter with every component 0.
  a = FromText("{kf:[0.5],par:{pan0:{}}}");
  EXPECT_EQ(a->ParamCount, 1);
  ASSERT_TRUE(a->Lists[go_Pan]);
  // The default fade is added when no parameter was read; the pan, though all zero, counts as one.
  EXPECT_FALSE(a->Lists[go_Opacity]);
}

TEST(GlyphAnimator, JSONWritesOnlyWhatIsSetAndReadsBack) {
  TRef<TGlyphAnimator> a = FromText("{kf:[0],par:{sz0:{x:150}}}");
  // y and z are left out when they are 0 and read back as 0. x is written even when it is 0, as
  // pan1 below shows.
  EXPECT_EQ(TGlyphAnimator::GetJSONString(a.Get()), "{kf:[0],par:{sz0:{x:150}}}");
  TRef<TGlyphAnimator> back = New<TGlyphAnimator>(TGlyphAnimator::GetJSON(a.Get()).Get());
  const T3DPoint v = back->Lists[go_Zoom]->GetItem(0)->Value;
  EXPECT_FLOAT_EQ(v.X, 150);
  EXPECT_FLOAT_EQ(v.Y, 0);
  EXPECT_FLOAT_EQ(v.Z, 0);

  // Members in operation order and by time within one; 5 decimals; "sm" and "glasp" when set.
  TRef<TGlyphAnimator> b =
      FromText("{sm:1,glasp:0.333333,kf:[0.25,0,0.123456],par:{op1:{x:1},pan0:{x:2,y:0,z:3},pan1:{y:-1.5}}}");
  // pan1 comes before pan0 because its frame is at 0 and that of pan0 at 0.25. The frames
  // themselves keep their order in kf, since the numbers in the names are indexes into it.
  EXPECT_EQ(TGlyphAnimator::GetJSONString(b.Get()),
            "{sm:1,glasp:0.33333,kf:[0.25,0,0.12346],par:{pan1:{x:0,y:-1.5},pan0:{x:2,z:3},op1:{x:1}}}");
  EXPECT_EQ(TGlyphAnimator::GetJSONString(nullptr), "");
  EXPECT_FALSE(TGlyphAnimator::GetJSON(nullptr));
}

TEST(GlyphAnimator, ClearKeepsSmoothMirrorAndAspect) {
  TRef<TGlyphAnimator> a = FromText("{sm:2,glasp:2,kf:[0],par:{pan0:{x:1}}}");
  a->Mirror = true;
  a->Clear();
  EXPECT_EQ(a->ParamCount, 0);
  EXPECT_EQ(a->KeyFrames.Count, 0);
  EXPECT_FALSE(a->Lists[go_Pan]);
  EXPECT_EQ(a->Smooth, sm_Deaccel);
  EXPECT_TRUE(a->Mirror);
  EXPECT_FLOAT_EQ(a->GlyphAspect, 2);
  // Without any list the phase alone gives the opacity.
  a->SetTime(0.5);
  // Deaccel turns 0.5 into 0.75. Values holds percentages, so this is 75, where the drawing
  // parameters would say 0.75.
  EXPECT_FLOAT_EQ(a->Values[go_Opacity].X, 75);
}

TEST(GlyphParams, ListsKeepTimeOrderAndMoveBetweenLists) {
  TRef<TGlyphAnimator> a = FromText("{kf:[0.5,0.2,0.5,0.9],par:{}}");
  // par is empty: the default opacity parameter uses a new key frame 0 at index 4.
  ASSERT_EQ(a->KeyFrames.Count, 5);
  EXPECT_EQ(a->Lists[go_Opacity]->GetItem(0)->KeyIndex, 4);
  // The parameters are added out of time order on purpose. Their times are 0.5, 0.9, 0.2 and 0.5,
  // and the list must sort them to 0.2, 0.5, 0.5, 0.9, with equal times in the order they were
  // added.
  TGlyphParam* p0 = a->AddParam(go_Pan, 0);
  TGlyphParam* p3 = a->AddParam(go_Pan, 3);
  TGlyphParam* p1 = a->AddParam(go_Pan, 1);
  TGlyphParam* p2 = a->AddParam(go_Pan, 2);  // same time as p0: after it
  TGlyphParamList* list = a->Lists[go_Pan].Get();
  ASSERT_EQ(list->Count, 4);
  const TGlyphParam* order[] = {p1, p0, p2, p3};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list->GetItem(i), order[i]) << i;
    EXPECT_EQ(list->GetItem(i)->Index, i);
    EXPECT_EQ(list->GetItem(i)->List, list);
  }
  {
    // The capture takes in the assertion text, and the block ends it again. A failed assertion
    // here prints and carries on, so AddParam still returns null.
    test::TStdOutCapture out;
    EXPECT_EQ(a->AddParam(go_Unknown, 0), nullptr);
    EXPECT_TRUE(out.Contains("Assertion"));
  }

  // Inserting into another list takes the parameter out of its own.
  TRef<TGlyphParamList> other = New<TGlyphParamList>(go_Blur);
  other->Insert(p0);
  EXPECT_EQ(list->Count, 3);
  EXPECT_EQ(list->GetItem(1), p2);
  EXPECT_EQ(list->GetItem(1)->Index, 1);
  EXPECT_EQ(p0->List, other.Get());
  EXPECT_EQ(other->OpInfo->Op, go_Blur);

  // Delete hands the parameter over in a TRef, which keeps it alive after it has left the list.
  // The parameters behind it move up and get new indexes.
  TRef<TGlyphParam> taken = list->Delete(0);
  EXPECT_EQ(taken.Get(), p1);
  EXPECT_EQ(taken->List, nullptr);
  EXPECT_EQ(list->GetItem(0)->Index, 0);
  EXPECT_FALSE(list->Delete(5));
  EXPECT_FALSE(list->Delete(-1));
  EXPECT_EQ(TGlyphParam::SetValue(nullptr, 1, 2, 3), nullptr);
}

TEST(KeyFrames, ItemsOutsideTheCountGiveTheEnds) {
  TKeyFrames kf;
  for (double t : {0.0, 0.4, 0.8}) kf.Add(t);
  EXPECT_DOUBLE_EQ(kf.GetItem(1), 0.4);
  // Below the first item the time is 0 and past the last one it is 1, so a parameter with a bad
  // key index still has a valid time.
  EXPECT_DOUBLE_EQ(kf.GetItem(3), 1.0);
  EXPECT_DOUBLE_EQ(kf.GetItem(5), 1.0);
  EXPECT_DOUBLE_EQ(kf.GetItem(-1), 0.0);
  // Items is storage that doubles, 4 slots for three entries and 8 for five, so its size is not
  // the number of key frames.
  EXPECT_EQ(kf.Items.size(), 4u);
  for (int i = 0; i < 2; ++i) kf.Add(1);
  EXPECT_EQ(kf.Items.size(), 8u);
  kf.Clear();
  EXPECT_EQ(kf.Add(0.5), 0);
}

TEST(GlyphOperations, TableAndIdentity) {
  const struct {
    TGlyphOperation Op;
    const char16_t* Id;
    int32_t Dim;
    const char16_t* Caps;
    int32_t Min, Max;
  } cases[] = {
      {go_Pan, u"pan", 3, u"XYZ", -2147483647, 2147483647},
      {go_Zoom, u"sz", 2, u"XY", -2147483647, 2147483647},
      {go_Rotate, u"rot", 3, u"CYX", -2147483647, 2147483647},
      {go_Center, u"ctr", 2, u"XY", -2147483647, 2147483647},
      {go_Opacity, u"op", 1, u"A", 0, 100},
      {go_Blur, u"blr", 1, u"R", 0, 100},
  };
  for (const auto& c : cases) {
    TGlyphOpInfo* info = GetGlyphOpInfo(c.Op);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Id, c.Id);
    EXPECT_EQ(info->Op, c.Op);
    EXPECT_EQ(info->Dim, c.Dim);
    EXPECT_EQ(info->RangeMin, c.Min);
    EXPECT_EQ(info->RangeMax, c.Max);
    // Captions past Caps fall back to "XYZ", then to nothing.
    const std::u16string caps = c.Caps;
    // Opacity, for example, has the single caption "A", so the next two are "Y" and "Z".
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(info->GetCaption(i),
                i < int32_t(caps.size()) ? caps.substr(size_t(i), 1) : std::u16string(1, u"XYZ"[i]));
    EXPECT_EQ(info->GetCaption(3), u"");
    EXPECT_EQ(Index2Op(Op2Index(c.Op)), c.Op);
  }
  EXPECT_EQ(GetGlyphOpInfo(go_Unknown), nullptr);
  EXPECT_EQ(Index2Op(7), go_Unknown);
  EXPECT_EQ(Index2Op(-1), go_Unknown);
  test::TStdOutCapture out;
  EXPECT_EQ(GetGlyphOpInfo(TGlyphOperation(9)), nullptr);
  EXPECT_TRUE(out.Contains("Assertion"));
}

TEST(GlyphStyles, BuiltInTable) {
  const struct {
    const char16_t* Name;
    TSmoothMode Smooth;
    TGlyphOperation Op1, Op2;
    T3DPoint V1, V2;
    float Aspect;
  } cases[] = {
      {u"Fade", sm_None, go_Unknown, go_Unknown, {}, {}, 0},
      {u"ZoomIn", sm_Deaccel, go_Zoom, go_Unknown, {0, 0, 0}, {}, 0},
      {u"ZoomOut", sm_Deaccel, go_Zoom, go_Unknown, {200, 200, 0}, {}, 0},
      {u"ZoomRotate", sm_Deaccel, go_Zoom, go_Rotate, {0, 0, 0}, {-360, 0, 0}, 0},
      {u"SlideUp", sm_Deaccel, go_Pan, go_Unknown, {0, 200, 0}, {}, 0},
      {u"SlideDown", sm_Deaccel, go_Pan, go_Unknown, {0, -200, 0}, {}, 0},
      {u"SlideLeft", sm_Deaccel, go_Pan, go_Unknown, {200, 0, 0}, {}, 1},
      {u"SlideRight", sm_Deaccel, go_Pan, go_Unknown, {-200, 0, 0}, {}, 1},
      {u"RotateX", sm_Deaccel, go_Rotate, go_Unknown, {0, 0, 90}, {}, 0},
      {u"RotateY", sm_Deaccel, go_Rotate, go_Unknown, {0, 90, 0}, {}, 0},
  };
  int32_t expectedIndex = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(test::Utf8(c.Name));
    int32_t index = -5;
    TRef<TGlyphAnimator> a = New<TGlyphAnimator>(GetGlyphAnimationEx(c.Name, false, index).Get());
    // The cases must stand in the order of BUILDINGLYPHSTYLES, because the expected index just
    // counts up.
    EXPECT_EQ(index, expectedIndex++);
    EXPECT_EQ(BUILDINGLYPHSTYLES[size_t(index)], c.Name);
    EXPECT_EQ(a->Smooth, c.Smooth);
    EXPECT_FLOAT_EQ(a->GlyphAspect, c.Aspect);
    // Every style also fades in from key frame 0.
    ASSERT_TRUE(a->Lists[go_Opacity]);
    EXPECT_FLOAT_EQ(a->Lists[go_Opacity]->GetItem(0)->Value.X, 0);
    EXPECT_DOUBLE_EQ(a->Lists[go_Opacity]->GetItem(0)->GetTime(), 0);
    // One is the fade that each style has; a comparison adds 1 for each further operation, so
    // ZoomRotate has 3.
    EXPECT_EQ(a->ParamCount, 1 + (c.Op1 != go_Unknown) + (c.Op2 != go_Unknown));
    for (auto [op, v] : {std::pair{c.Op1, c.V1}, std::pair{c.Op2, c.V2}}) {
      if (op == go_Unknown) continue;
      ASSERT_TRUE(a->Lists[op]);
      const TGlyphParam* p = a->Lists[op]->GetItem(0);
      EXPECT_DOUBLE_EQ(p->GetTime(), 0);
      EXPECT_FLOAT_EQ(p->Value.X, v.X);
      EXPECT_FLOAT_EQ(p->Value.Y, v.Y);
      EXPECT_FLOAT_EQ(p->Value.Z, v.Z);
    }
  }
  EXPECT_EQ(GetGlyphAnimationStr(u"ZoomOut"), "{sm:2,kf:[0],par:{sz0:{x:200,y:200},op0:{x:0}}}");
}

// A preset store made of a map from (kind, id) to name and data.
struct TFakePresets {
  static inline std::map<std::pair<std::u16string, std::u16string>, std::pair<std::u16string, std::u16string>>
      Items;
  static inline std::vector<std::pair<std::u16string, TPresetDataType>> Asked;
  static inline TPresetStore* SeenStore = nullptr;

  // Records each request before looking it up, so misses are seen as well. An unknown entry gives
  // an empty string, the same as an entry stored without a name.
  static std::u16string Get(TPresetStore* store, std::u16string_view kind, std::u16string_view id,
                            TPresetDataType type) {
    SeenStore = store;
    Asked.emplace_back(std::u16string(kind), type);
    auto it = Items.find({std::u16string(kind), std::u16string(id)});
    if (it == Items.end()) return {};
    return type == pdt_Name ? it->second.first : it->second.second;
  }
};

class GlyphStylePresets : public ::testing::Test {
 protected:
  void SetUp() override {
    FSaved = PresetStoreGetString;
    FSavedStore = PRESETS;
    PresetStoreGetString = TFakePresets::Get;
    // The fake only keeps this address and never reads through it, so a plain int will do. Code
    // that dereferenced PRESETS under this fixture would break.
    PRESETS = reinterpret_cast<TPresetStore*>(&FStoreStandIn);
    // Both containers are static and outlive a test, so entries from an earlier one have to be
    // removed.
    TFakePresets::Items.clear();
    TFakePresets::Asked.clear();
  }
  void TearDown() override {
    PresetStoreGetString = FSaved;
    PRESETS = FSavedStore;
  }

 private:
  TPresetGetStringFunc FSaved = nullptr;
  TPresetStore* FSavedStore = nullptr;
  int FStoreStandIn = 0;
};

TEST_F(GlyphStylePresets, PresetsAreReadWithDeaccelUnlessTheySayOtherwise) {
  TFakePresets::Items[{u"TextGlyphStyle", u"Drop"}] = {u"Drop", u"{kf:[0],par:{pan0:{y:-100}}}"};
  TFakePresets::Items[{u"TextGlyphStyle", u"Quick"}] = {u"Quick", u"{sm:1,kf:[0],par:{op0:{x:10}}}"};
  int32_t index = 3;
  TRef<TGlyphAnimator> a = New<TGlyphAnimator>(GetGlyphAnimationEx(u"Drop", false, index).Get());
  EXPECT_EQ(index, -1);
  EXPECT_EQ(TFakePresets::SeenStore, PRESETS);
  // The name is asked for first and the data second. The size is asserted because the next lines
  // index the list.
  ASSERT_EQ(TFakePresets::Asked.size(), 2u);
  EXPECT_EQ(TFakePresets::Asked[0], std::pair(std::u16string(u"TextGlyphStyle"), pdt_Name));
  EXPECT_EQ(TFakePresets::Asked[1], std::pair(std::u16string(u"TextGlyphStyle"), pdt_Data));
  EXPECT_EQ(a->Smooth, sm_Deaccel);
  EXPECT_FLOAT_EQ(a->Lists[go_Pan]->GetItem(0)->Value.Y, -100);
  EXPECT_EQ(GetGlyphAnimationStr(u"Quick"), "{sm:1,kf:[0],par:{op0:{x:10}}}");
}

TEST_F(GlyphStylePresets, MissingOrBrokenStylesGiveNil) {
  TFakePresets::Items[{u"TextGlyphStyle", u"Broken"}] = {u"Broken", u"{{{"};
  // The data is readable but the name is missing, and the name decides whether a preset exists.
  // The entry after it is complete but filed under another kind. In the loop, "fade" differs from
  // the built-in "Fade" in case alone.
  TFakePresets::Items[{u"TextGlyphStyle", u"Nameless"}] = {u"", u"{kf:[0]}"};
  TFakePresets::Items[{u"OtherKind", u"Elsewhere"}] = {u"Elsewhere", u"{kf:[0]}"};
  for (const char16_t* name : {u"NoSuchStyle", u"Broken", u"Nameless", u"Elsewhere", u"", u"fade"}) {
    // Starting from 7 shows that a failed lookup sets the index to -1 itself.
    int32_t index = 7;
    EXPECT_FALSE(GetGlyphAnimationEx(name, true, index)) << test::Utf8(name);
    EXPECT_EQ(index, -1);
  }
  EXPECT_EQ(GetGlyphAnimationStr(u"NoSuchStyle"), "");
  // Without the hook nothing is found and nothing crashes.
  PresetStoreGetString = nullptr;
  EXPECT_FALSE(GetGlyphAnimation(u"Drop"));
}

}  // namespace
}  // namespace orv
