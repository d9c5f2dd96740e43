/*
 * Checks what an object's fields and group fractions become at a given time. Tests assemble slide
 * text from KeyPoint and Object, load it, call SetTime and read Values and Groups. For each group
 * SetTime finds the key frames around the time and the fraction K between them, lets time
 * modifiers bend K, interpolates the fields and finally runs the value modifiers. The expected
 * numbers follow that order, so a modifier on a field sees fractions that are already bent.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "foundation/qxSplines.h"
#include "show/props/qxZylObjectProps.h"
#include "show/props/tests/PropsTestUtils.h"

namespace orv {
namespace {

// The slide is 5000 long, and the fractions after the last key frame are measured against that
// end.
constexpr TZylSlideTimes Times{5000, 0, 0};

// keys goes directly before "end", so it must be empty or finish with a line break. The same holds
// for the body given to Object.
std::string KeyPoint(int time, const std::string& keys) {
  return "object K:KeyPoint\nTime=" + std::to_string(time) + "\n" + keys + "end\n";
}

test::TSlideFixture Object(const std::string& body, TZylSlideTimes times = Times) {
  return test::LoadSlide("[Slide]\nobject A:Image\nGUID=a\n" + body + "end\n", times);
}

TEST(AnimatedValues, LinearBetweenKeyFramesAndClampedOutside) {
  test::TSlideFixture s = Object(KeyPoint(0, "Opacity=0\n") + KeyPoint(1000, "Opacity=100\n"));
  // A plain pointer into the tree held by s, valid only while s is alive.
  TZylObjectProps* a = s.Obj(0);
  struct Case {
    double Time;
    float Opacity;
  };
  // Out of order on purpose: the bracket search walks both ways.
  const Case cases[] = {{250, 25}, {-50, 0}, {999, 99.9f}, {6000, 100},
                        {500, 50}, {0, 0},   {1000, 100},  {2500, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Time);
    a->SetTime(c.Time, false);
    EXPECT_NEAR(a->Values[0], c.Opacity, 1e-3);
    EXPECT_EQ(a->LastTime, c.Time);
    EXPECT_EQ(a->Values[4], 100);  // no key frame sets Scale: its default
  }
  // After the last key frame K runs on to the slide's end.
  a->SetTime(3000, false);
  // (3000 - 1000) / (5000 - 1000) = 0.5.
  EXPECT_NEAR(a->Groups[0].K, 0.5, 1e-9);
}

// grps is a bit mask of the groups a key frame sets. With 2 the middle frame sets only Pos, so
// Opacity runs straight from 0 to 1000 and is 25 at 250 and 75 at 750. Position peaks at 500 and
// is therefore the same at both times.
TEST(AnimatedValues, KeyFramesWithoutTheGroupAreSkipped) {
  test::TSlideFixture s =
      Object(KeyPoint(0, "Opacity=0\nPosition=0,0\n") + KeyPoint(500, "grps=2\nPosition=100,10\n") +
             KeyPoint(1000, "Opacity=100\nPosition=0,0\n"));
  TZylObjectProps* a = s.Obj(0);
  // Going back to 250 checks that a result does not depend on the time evaluated before it.
  for (double t : {250.0, 750.0, 250.0}) {
    SCOPED_TRACE(t);
    a->SetTime(t, false);
    EXPECT_NEAR(a->Values[0], t / 10, 1e-3);
    EXPECT_NEAR(a->Values[1], 50, 1e-3);
    EXPECT_NEAR(a->Values[2], 5, 1e-3);
  }
}

TEST(AnimatedValues, FramingOffsetFollowsTheZoom) {
  struct Case {
    const char* Zoom1;
    double Time;
    float Expected;
  };
  // With equal zooms the offset is linear: 25 halfway and 12.5 at a quarter. With the zoom going
  // from 100 to 200 it has already reached 50 halfway, while the key frames themselves still give
  // their own values.
  const Case cases[] = {
      {"200", 500, 50}, {"200", 0, 0}, {"200", 1000, 50}, {"100", 500, 25}, {"100", 250, 12.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Zoom1) + "@" + std::to_string(c.Time));
    test::TSlideFixture s = Object(KeyPoint(0, "Zoom=100\nOffsX=0\n") +
                                   KeyPoint(1000, std::string("Zoom=") + c.Zoom1 + "\nOffsX=50\n"));
    s.Obj(0)->SetTime(c.Time, false);
    EXPECT_NEAR(s.Obj(0)->Values[15], c.Expected, 1e-3);
  }
}

TEST(AnimatedValues, SmoothingBendsPositionsOnlyWhenSet) {
  const std::string frames = KeyPoint(0, "Position=0,0\n") + KeyPoint(1000, "Position=100,0\n") +
                             KeyPoint(2000, "Position=100,100\n") + KeyPoint(3000, "Position=0,100\n");
  test::TSlideFixture linear = Object(frames);
  linear.Obj(0)->SetTime(1500, false);
  EXPECT_NEAR(linear.Obj(0)->Values[1], 100, 1e-3);
  EXPECT_NEAR(linear.Obj(0)->Values[2], 50, 1e-3);
  linear.Obj(0)->SetTime(1250, false);
  EXPECT_NEAR(linear.Obj(0)->Values[2], 25, 1e-3);
  // A smooth group modifier on the second key frame: a spline through its neighbours.
  const std::string smooth =
      KeyPoint(0, "Position=0,0\n") +
      KeyPoint(1000, "Position=100,0\nobject S:Mod\ndst=Pos.\nfn=smooth\nSmooth=50\nend\n") +
      KeyPoint(2000, "Position=100,100\n") + KeyPoint(3000, "Position=0,100\n");
  test::TSlideFixture bent = Object(smooth);
  TZylObjectProps* a = bent.Obj(0);
  // Smooth=50 in the text is a percentage and is stored as 0.5. The modifier compiles no commands
  // and acts only through this field.
  EXPECT_FLOAT_EQ(a->KeyFrames.Items[1]->Smooth, 0.5f);
  EXPECT_EQ(a->KeyFrames.Items[1]->GetMod(0)->Cmds.Count, 0);
  a->SetTime(1500, false);
  // Prev = 1, Next = 2: c1 = a0 + 0.5 (a1 - ap) / 6, c2 = a1 (Smooth 0 at the next one).
  const float c1x = 100 + 0.5f * (100 - 0) / 6;
  // c1x is 108.33 while both key frames have x = 100, so anything above 100 comes from the
  // smoothing.
  EXPECT_NEAR(a->Values[1], CubicSplineOpt(100, c1x, 100, 100, 0.5), 1e-3);
  EXPECT_GT(a->Values[1], 100);
}

TEST(AnimatedValues, DefaultsWithoutKeyFramesAndASingleKeyFrame) {
  test::TSlideFixture none = Object("");
  none.Obj(0)->SetTime(1234, false);
  for (int32_t i = 0; i < ANIFIELDCOUNT; ++i) {
    // Opacity, both scales and the frame's scale rest at 100, all other fields at 0.
    const float expected = (i == 0 || i == 4 || i == 5 || i == 14) ? 100.0f : 0.0f;
    EXPECT_EQ(none.Obj(0)->Values[i], expected) << i;
  }
  // ScaleX=7 is in the block, but grps=1 covers only group 0, so it must not show. One key frame
  // gives the same values before, at and after its time.
  test::TSlideFixture single = Object(KeyPoint(1000, "grps=1\nOpacity=40\nScaleX=7\n"));
  for (double t : {0.0, 1000.0, 4000.0}) {
    single.Obj(0)->SetTime(t, false);
    EXPECT_EQ(single.Obj(0)->Values[0], 40);
    EXPECT_EQ(single.Obj(0)->Values[4], 100);  // group 2 is not set
  }
}

TEST(AnimatedValues, SingleKeyFrameRunsItsModifiersToTheSlideEnd) {
  test::TSlideFixture s = Object(KeyPoint(1000,
                                          "object T:Mod\ndst=Pos.T\nfn=value+1\nend\n"
                                          "object O:Mod\ndst=Opacity\nfn=Pos.T*10\nend\n"));
  TZylObjectProps* a = s.Obj(0);
  a->SetTime(3000, false);
  // K was 0.5 when the time modifier ran.
  EXPECT_NEAR(a->Groups[1].K, 1.5, 1e-9);
  EXPECT_NEAR(a->Values[0], 15, 1e-4);
  a->SetTime(500, false);  // before the key frame: the values of the key frame
  EXPECT_EQ(a->Values[0], 100);
}

TEST(AnimatedValues, ModifiersBendTimesAndValues) {
  test::TSlideFixture s =
      Object(KeyPoint(0,
                      "Opacity=0\nPosition=0,0\nobject H:Mod\ndst=Opacity\nfn=value*0.5\nend\n"
                      "object E:Mod\ndst=Pos.T\nfn=QSplineGraph(value,0.42,0,0.58,1)\nend\n"
                      "object U:Mod\ndst=Scale.X\nfn=value*Unknown\nend\n") +
             KeyPoint(1000, "Opacity=100\nPosition=100,0\n"));
  TZylObjectProps* a = s.Obj(0);
  a->SetTime(500, false);
  // The interpolated 50 is halved by the modifier of the key frame the interval starts from.
  EXPECT_NEAR(a->Values[0], 25, 1e-3);
  EXPECT_NEAR(a->Groups[1].K, 0.5, 1e-3);
  // The wider tolerance allows for the small error of the spline, multiplied by the distance of
  // 100.
  EXPECT_NEAR(a->Values[1], 50, 0.1);
  EXPECT_EQ(a->Values[4], 0);  // the unknown name compiles to nothing
  a->SetTime(200, false);
  EXPECT_LT(a->Groups[1].K, 0.2);  // eased in
  a->SetTime(1500, false);         // the second key frame carries no modifier
  EXPECT_EQ(a->Values[0], 100);
  EXPECT_EQ(a->Values[4], 100);
  // The ranges still cover the modifiers of the first key frame, although none runs at 1500. Value
  // modifiers sit on fields 0 and 4, and the upper end is one past the last.
  EXPECT_EQ(a->GroupModRange.Lo, 1);
  EXPECT_EQ(a->ValueModRange.Lo, 0);
  EXPECT_EQ(a->ValueModRange.Hi, 5);
}

TEST(AnimatedValues, RecursiveAndRebuiltAfterEdits) {
  test::TSlideFixture s =
      test::LoadSlide("[Slide]\nobject A:Frame\nGUID=a\n" + KeyPoint(0, "Opacity=0\n") +
                          KeyPoint(1000, "Opacity=100\n") + "object B:Box\nGUID=b\n" +
                          KeyPoint(0, "Opacity=100\n") + KeyPoint(1000, "Opacity=0\n") + "end\nend\n",
                      Times);
  // The flag true carries the evaluation into the children, so b is up to date without a call of
  // its own.
  s.Props->SetTime(250, true);
  TZylObjectProps* a = s.Obj(0);
  TZylObjectProps* b = a->Items.GetItem(0);
  EXPECT_NEAR(a->Values[0], 25, 1e-3);
  EXPECT_NEAR(b->Values[0], 75, 1e-3);
  // An edit counts a revision; the next evaluation rebuilds the brackets.
  a->KeyFrames.Items[1]->SetTime(500);
  // With the second key frame moved to 500, 250 lies halfway and gives 50. Lowering its opacity to
  // 60 then gives 30.
  a->SetTime(250, false);
  EXPECT_NEAR(a->Values[0], 50, 1e-3);
  a->KeyFrames.Items[1]->SetValue(0, 60);
  a->SetTime(250, false);
  EXPECT_NEAR(a->Values[0], 30, 1e-3);
}

}  // namespace
}  // namespace orv
