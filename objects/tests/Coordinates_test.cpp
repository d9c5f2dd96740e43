#include <atomic>
#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "imaging/wpLoadCallBack.h"
#include "objects/qxZylBox.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::KeyPoint;
using test::LoadSlideText;
using test::SlideText;

// A slide of Size with one box of BoxSize and extra keys, set to time 0.
struct TPlaced {
  TPlaced(TFloatSize size, const std::string& boxKeys) {
    Slide = LoadSlideText(H.Host.Get(), SlideText("object B:Box\nGUID=b\n" + boxKeys + "end\n"), size);
    Slide->SetTime(0, false, true);
    Box = Slide->GetItem(0);
  }
  // Sets one animated value of the box and updates it.
  void Set(int32_t field, float v) {
    Box->Props->Values[field] = v;
    Box->UpdateCoord(false);
  }
  test::TTestHost H;
  TRef<TZylSlide> Slide;
  TZylObject* Box = nullptr;
};

TEST(ObjectPlacement, FitModesScaleIntoTheParent) {
  const struct {
    const char* Keys;
    double K;
    bool Valid;
  } cases[] = {{"Size=400,300\n", 2, true},
               {"Size=400,300\nFitMode=Cover\n", double(800.0f / 300.0f), true},
               {"Size=0,300\n", 0, false},
               {"Size=400,0\nFitMode=Cover\n", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Keys);
    TPlaced p({800, 800}, c.Keys);
    EXPECT_NEAR(p.Box->ScaleK[0], c.K, 1e-4);
    EXPECT_NEAR(p.Box->ScaleK[1], c.K, 1e-4);
    EXPECT_EQ(p.Box->BasisValid, c.Valid);
  }
  EXPECT_EQ(GetFitInZoomF({800, 800}, {0, 10}), 0);
  EXPECT_NEAR(GetFitInZoom(TSize{800, 600}, TSize{400, 400}), 1.5, 1e-9);
  EXPECT_EQ(GetFitInZoom(TSize{800, 600}, TSize{0, 400}), 0);
}

TEST(ObjectPlacement, PositionsInPercentAndAbsolute) {
  for (const bool percent : {true, false}) {
    SCOPED_TRACE(percent);
    TPlaced p({800, 800}, std::string("Size=400,300\nPosMode=") + (percent ? "Percent" : "Absolute") + "\n");
    const T3DPoint at0 = p.Box->Basis.Origin;
    EXPECT_FLOAT_EQ(at0.X, 400);
    EXPECT_FLOAT_EQ(at0.Y, 400);
    p.Set(af_PosX, 100);
    EXPECT_FLOAT_EQ(p.Box->Basis.Origin.X, percent ? 800 : 500);
    EXPECT_FLOAT_EQ(p.Box->Basis.Origin.Y, 400);
    p.Set(af_PosZ, 50);
    EXPECT_FLOAT_EQ(p.Box->Basis.Origin.Z, 200);
  }
}

TEST(ObjectPlacement, CentreAndAngle) {
  TPlaced p({800, 800}, "Size=400,300\n");
  EXPECT_FLOAT_EQ(p.Box->OriginShift.X, -200);
  EXPECT_FLOAT_EQ(p.Box->OriginShift.Y, -150);
  p.Box->Props->Values[af_CenterX] = 100;
  p.Set(af_CenterY, 100);
  EXPECT_FLOAT_EQ(p.Box->OriginShift.X, -400);
  EXPECT_FLOAT_EQ(p.Box->OriginShift.Y, -300);
  p.Set(af_Angle, 90);
  const double kx = p.Box->ScaleK[0];
  EXPECT_NEAR(p.Box->Basis.AxisX.X, 0, 1e-6);
  EXPECT_NEAR(p.Box->Basis.AxisX.Y, kx, 1e-6);
  EXPECT_NEAR(p.Box->Basis.AxisX.Z, 0, 1e-6);
  // Slide space: the X axis turned to point down.
  EXPECT_NEAR(p.Box->Basis.AxisY.X, -kx, 1e-6);
}

TEST(ObjectPlacement, CornersAroundTheBox) {
  TPlaced p({800, 800}, "Size=800,800\n");
  T3DPoint c[4];
  p.Box->GetAroundBox3D(c, 4, 0);
  const float want[4][2] = {{0, 0}, {800, 0}, {800, 800}, {0, 800}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(c[i].X, want[i][0]) << i;
    EXPECT_FLOAT_EQ(c[i].Y, want[i][1]) << i;
  }
  p.Box->GetAroundBox3D(c, 4, 5);
  EXPECT_FLOAT_EQ(c[0].X, -5);
  EXPECT_FLOAT_EQ(c[0].Y, -5);
  EXPECT_FLOAT_EQ(c[1].X, 805);
  EXPECT_FLOAT_EQ(c[1].Y, -5);
  EXPECT_FLOAT_EQ(c[2].X, 805);
  EXPECT_FLOAT_EQ(c[2].Y, 805);
  EXPECT_FLOAT_EQ(c[3].X, -5);
  EXPECT_FLOAT_EQ(c[3].Y, 805);
  // The flat corners of a box at depth 0 are its 3D corners.
  TFloatPoint f[4];
  p.Box->GetAroundBoxFlat(f, 4, 0);
  EXPECT_FLOAT_EQ(f[2].X, 800);
  EXPECT_FLOAT_EQ(f[2].Y, 800);
  // A box turned about all three axes and moved in depth: each corner is the point at the basis the
  // foundation gives, to the bit.
  TPlaced t({800, 600},
            "Size=300,200\n" + KeyPoint(0, "Angle=33\nAngleX=20\nAngleY=-50\nZPos=-40\nPosition=7,-3\n"));
  t.Box->GetAroundBox3D(c, 4, 0);
  const T3DBasis& b = t.Box->Basis;
  const TFloatPoint s = t.Box->OriginShift;
  const float x[4] = {s.X, s.X + 300, s.X + 300, s.X}, y[4] = {s.Y, s.Y, s.Y + 200, s.Y + 200};
  for (int i = 0; i < 4; ++i) {
    const T3DPoint want = _3DPointAtBasis(b, T3DPoint{x[i], y[i], 0});
    EXPECT_TRUE(c[i].X == want.X && c[i].Y == want.Y && c[i].Z == want.Z) << i;
  }
  EXPECT_NE(c[0].Z, c[2].Z);
  test::TStdOutCapture out;
  p.Box->GetAroundBox3D(c, 3, 0);
  EXPECT_TRUE(out.Contains("Assertion"));
}

TEST(ObjectPlacement, UnsupportedModesAssertAndTheUpdateGoesOn) {
  TPlaced p({800, 800}, "Size=400,300\n");
  p.Box->FitMode = fm_None;
  {
    test::TStdOutCapture out;
    p.Box->UpdateCoord(false);
    EXPECT_TRUE(out.Contains("Assertion"));
  }
  // fm_None acts as cover.
  EXPECT_NEAR(p.Box->ScaleK[0], 800.0 / 300.0, 1e-4);
  p.Box->FitMode = fm_PlaceInto;
  p.Box->CenterMode = pm_Absolute;
  test::TStdOutCapture out;
  p.Box->UpdateCoord(false);
  EXPECT_TRUE(out.Contains("Assertion"));
  EXPECT_FLOAT_EQ(p.Box->OriginShift.X, -200);
}

TEST(ObjectPlacement, InverseHelpers) {
  TPlaced p({800, 800}, "Size=400,300\n");
  // (600, 400, 100) is 200 units right of the slide's centre and 100 deep: 50 % and 25 %.
  const T3DPoint pos = p.Box->_3DPointToPos(T3DPoint{600, 400, 100});
  EXPECT_NEAR(pos.X, 50, 1e-4);
  EXPECT_NEAR(pos.Y, 0, 1e-4);
  EXPECT_NEAR(pos.Z, 25, 1e-4);
  EXPECT_NEAR(p.Box->MouseMoveToZPos(T3DPoint{400, 400, 0}, 200), 50, 1e-4);
  p.Box->PosMode = pm_Absolute;
  EXPECT_NEAR(p.Box->_3DPointToPos(T3DPoint{600, 400, 100}).X, 200, 1e-4);
  EXPECT_EQ(p.Box->MouseMoveToZPos(T3DPoint{400, 400, 0}, 200), 0);
}

// Counts the progress questions of the visual-size pass; stops after the first when told.
std::atomic<int> ProgressCalls{0};
std::atomic<bool> StopAtOnce{false};
bool CountingCallback(void*) {
  ++ProgressCalls;
  return !StopAtOnce;
}

struct TCallbackScope {
  TCallbackScope(bool stop) : Saved(LoadCallback.load()) {
    ProgressCalls = 0;
    StopAtOnce = stop;
    LoadCallback = &CountingCallback;
  }
  ~TCallbackScope() { LoadCallback = Saved; }
  TPreloadCallBack Saved;
};

std::string ScaledBox(const std::string& extra) {
  return "object B:Box\nGUID=b\nSize=960,540\n" + KeyPoint(0, "ScaleX=25\nScaleY=25\n" + extra) +
         KeyPoint(2000, "ScaleX=50\nScaleY=50\n" + extra) + "end\n";
}

TEST(VisualSize, LargestSizeOverTheKeyFrameTimes) {
  test::TTestHost h;
  const struct {
    const char* Z;
    double Factor;
  } cases[] = {{"", 1}, {"ZPos=-200\n", 2}, {"ZPos=-400\n", 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Z);
    TCallbackScope scope(false);
    TRef<TZylSlide> s = LoadSlideText(h.Host.Get(), SlideText(ScaledBox(c.Z)));
    s->SetTime(500, false, true);
    TZylObject* b = s->GetItem(0);
    EXPECT_EQ(ProgressCalls, 2);  // one per distinct key-frame time
    EXPECT_NEAR(b->VisSize.CX, 960 * c.Factor, 0.01);
    EXPECT_NEAR(b->VisSize.CY, 540 * c.Factor, 0.01);
    // The slide is back at its time.
    EXPECT_EQ(s->Props->LastTime, 500);
    EXPECT_EQ(b->Props->LastTime, 500);
    EXPECT_EQ(s->KeyFrameTimes.size(), 2u);
  }
}

// Whatever time the slide stands at when its sizes are measured (a key-frame time at the start, in the
// middle or at the end of the list, or between key frames), the pass leaves every object exactly as a
// plain update at that time places it, and measures the same sizes.
TEST(VisualSize, ThePassLeavesTheTreeAsAnUpdateAtItsTimePlacesIt) {
  test::TTestHost h;
  // The first box's key frames come first, so the times are collected out of order: 0, 2000, 1000, 3000.
  const std::string boxes =
      "object A:Box\nGUID=a\nSize=400,300\n" + KeyPoint(0, "Position=0,0\nAngle=0\nScaleX=25\nScaleY=25\n") +
      KeyPoint(2000, "Position=40,10\nAngle=90\nScaleX=50\nScaleY=40\nZPos=-100\n") + "end\n" +
      "object B:Box\nGUID=b\nSize=200,100\n" + KeyPoint(1000, "Position=20,20\nAngle=30\n") +
      KeyPoint(3000, "Position=-20,5\nAngle=-45\nScaleX=70\n") + "end\n";
  TFloatSize sizes[2] = {};
  for (const double time : {0.0, 1000.0, 3000.0, 700.0, 2500.0}) {
    SCOPED_TRACE(time);
    TCallbackScope scope(false);
    TRef<TZylSlide> s = LoadSlideText(h.Host.Get(), SlideText(boxes));
    s->SetTime(time, false, true);  // measures the sizes first
    EXPECT_EQ(ProgressCalls, 4);
    ASSERT_TRUE(s->VisSizeValid);
    T3DBasis measured[2];
    for (int32_t i = 0; i < 2; ++i) {
      TZylObject* o = s->GetItem(i);
      EXPECT_EQ(o->Props->LastTime, time);
      measured[i] = o->Basis;
      if (time == 0) sizes[i] = o->VisSize;
      EXPECT_EQ(o->VisSize.CX, sizes[i].CX);
      EXPECT_EQ(o->VisSize.CY, sizes[i].CY);
    }
    // A plain update at the same time.
    s->InternalSetTime(time, false, true);
    s->UpdateCoord(true);
    for (int32_t i = 0; i < 2; ++i) {
      const T3DBasis& b = s->GetItem(i)->Basis;
      const T3DBasis& m = measured[i];
      EXPECT_TRUE(b.Origin.X == m.Origin.X && b.Origin.Y == m.Origin.Y && b.Origin.Z == m.Origin.Z) << i;
      for (const auto& [x, y] : {std::pair{b.AxisX, m.AxisX}, {b.AxisY, m.AxisY}, {b.AxisZ, m.AxisZ}})
        EXPECT_TRUE(x.X == y.X && x.Y == y.Y && x.Z == y.Z) << i;
    }
  }
  EXPECT_GT(sizes[0].CX, 0);
  EXPECT_GT(sizes[1].CX, 0);
}

TEST(VisualSize, AStopAnswerEndsThePassAtOnce) {
  test::TTestHost h;
  TCallbackScope scope(true);
  TRef<TZylSlide> s = LoadSlideText(h.Host.Get(), SlideText(ScaledBox("")));
  s->SetTime(700, false, true);
  EXPECT_EQ(ProgressCalls, 1);
  EXPECT_EQ(s->GetItem(0)->VisSize.CX, 0);
  EXPECT_EQ(s->Props->LastTime, 700);
  EXPECT_NEAR(s->GetItem(0)->Props->Values[af_ScaleX], 25 + 25 * 0.35, 1e-3);
}

TEST(VisualSize, StaleSizesAreMeasuredAgain) {
  test::TTestHost h;
  TRef<TZylSlide> s = LoadSlideText(h.Host.Get(), SlideText(ScaledBox("")));
  s->SetTime(0, false, true);
  TZylObject* b = s->GetItem(0);
  EXPECT_NEAR(b->VisSize.CX, 960, 0.01);
  // A slide shown at half size measures half as large.
  s->VisSizeUpdate(TFloatSize{960, 540});
  EXPECT_NEAR(s->VisSize.CX, 960, 0.01);
  b->SetSizeChanged();
  EXPECT_FALSE(s->VisSizeValid);
  s->UpdateCoord(true);
  EXPECT_TRUE(s->VisSizeValid);
}

}  // namespace
}  // namespace orv
