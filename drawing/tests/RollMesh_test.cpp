// The roll's mesh, recorded: the roller made for each mode and direction code, its radius and strip
// widths, the interval the roll travels, where sheet points land at its ends, the silhouette angle,
// and the filter's cells drawn front faces first, back faces (slide or colour) after.

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/RollTriangles3.h"
#include "drawing/qxDrawFilter3.h"
#include "drawing/tests/TransitionTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

constexpr double kPi = std::numbers::pi;
// This is the float nearest to the square root of one half, so a diagonal direction has unit
// length. The direction test compares with EXPECT_EQ, so even a last-bit difference in the
// roller's direction shows.
constexpr float kS = 0.70710677f;
constexpr int32_t W = 160, H = 100;
const TRect kRect{0, 0, W, H};

// Makes a filter over the whole rectangle. The roller is not asked for here: each test calls
// NeedRoller or GenPhase itself, so it can still change Pipe, Volume or the colour before that.
TRef<TRollEffect2> Roll(int32_t mode, int32_t code, int32_t radius = 20, bool depth = false) {
  auto f = New<TRollEffect2>(mode, code);
  f->Radius = radius;
  f->UseVolume = depth;
  f->Volume = 0.5f;
  f->Init(kRect, 1000, 0);
  f->TargetRect = kRect;
  return f;
}

// Collects what a roller emits, in order of arrival. It is bound to OnTriangle by address, so the
// log has to outlive the calls that generate the mesh.
struct TRollLog {
  struct TTri {
    TFloatPointV P[3];
    bool Back;
  };
  void Add(const TFloatPointV& a, const TFloatPointV& b, const TFloatPointV& c, bool back) {
    Tris.push_back(TTri{{a, b, c}, back});
  }
  // Has the same signature as Add, so it can take its place in OnTriangle and fail on the first
  // triangle that arrives.
  void Throw(const TFloatPointV&, const TFloatPointV&, const TFloatPointV&, bool) {
    throw std::runtime_error("mesh failure");
  }
  std::vector<TTri> Tris;
};

TEST(RollMesh, TheModeAndDirectionCodeChooseTheTravel) {
  struct TCase {
    int32_t Mode, Code;
    float DirX, DirY;
  } cases[] = {
      {14, 1, 1, 0},     {14, 7, 1, 0},     {14, 2, 0, 1},    {14, 8, 0, 1},
      {14, 3, -1, 0},    {14, 5, -1, 0},    {14, 4, 0, -1},   {14, 6, 0, -1},
      {15, 1, kS, kS},   {15, 7, kS, kS},   {15, 2, -kS, kS}, {15, 8, -kS, kS},
      {15, 3, -kS, -kS}, {15, 5, -kS, -kS}, {15, 4, kS, -kS}, {15, 6, kS, -kS},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Mode) + "/" + std::to_string(c.Code));
    auto f = Roll(c.Mode, c.Code);
    EXPECT_TRUE(f->ExpandEdges) << "the picture moves";
    // Codes 1 to 4 are the forward ones and 5 to 8 the reversed ones. The direction does not
    // change sign for a reversed code: 14/1 and 14/7 both travel along (1, 0), and only Reverse
    // tells them apart.
    EXPECT_EQ(f->Reverse, c.Code > 4);
    f->NeedRoller(kRect);
    ASSERT_TRUE(f->Roller);
    EXPECT_EQ(f->Roller->DirX, c.DirX);
    EXPECT_EQ(f->Roller->DirY, c.DirY);
    EXPECT_EQ(f->Roller->IsDiagonal(), c.Mode == 15);
    // The roll starts at the side (or corner) it leaves from.
    EXPECT_EQ(f->Roller->StartX, c.DirX < 0 ? W : 0);
    // An axis without travel counts as a positive one. For 14/3 the direction is (-1, 0), so X
    // runs from 160 to 0 while Y still runs from 0 to 100.
    EXPECT_EQ(f->Roller->StartY, c.DirY < 0 ? H : 0);
    EXPECT_EQ(f->Roller->EndX, c.DirX < 0 ? 0 : W);
    EXPECT_EQ(f->Roller->EndY, c.DirY < 0 ? 0 : H);
  }
}

TEST(RollMesh, AModeOrCodeOutsideTheTableMakesNoRollerAndNoMesh) {
  // Mode 13 lies just below the two valid modes. Codes 0 and 9 are the nearest neighbours of the
  // valid range 1 to 8, and -3 covers a negative index.
  for (const auto& [mode, code] : {std::pair{13, 1}, std::pair{14, 0}, std::pair{15, 9}, std::pair{14, -3}}) {
    SCOPED_TRACE(std::to_string(mode) + "/" + std::to_string(code));
    // The capture starts before the filter is built and spans both GenPhase calls, so a report
    // from any of these steps is counted.
    test::TStdOutCapture out;
    auto f = Roll(mode, code);
    auto c = test::OneCell(W, H);
    f->SetPhaseOffs(500);
    f->GenPhase(c.Get());
    // The second call shows that the failure is remembered: a filter that retried and reported on
    // each phase would give a count of 2 below.
    f->GenPhase(c.Get());
    EXPECT_FALSE(f->Roller);
    EXPECT_TRUE(c->Log.empty()) << "no tile is begun";
    int32_t asserted = 0;
    for (const std::string& line : out.Lines())
      if (line.find("Assertion") != std::string::npos) ++asserted;
    EXPECT_EQ(asserted, 1) << "told once";
  }
}

TEST(RollMesh, TheRadiusIsAtLeastTwoAndSetsTheWoundStrips) {
  struct TCase {
    int32_t Radius, Used, Step;
  } cases[] = {{0, 2, 3},   {1, 2, 3},   {-40, 2, 3},   {20, 20, 3},    {50, 50, 5},
               {95, 95, 9}, {99, 99, 9}, {100, 100, 8}, {5000, 5000, 8}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Radius);
    auto f = Roll(14, 1, c.Radius);
    f->NeedRoller(kRect);
    // The clamp is written back to the filter's own Radius, so -40 becomes 2 there as well as in
    // the roller.
    EXPECT_EQ(f->Radius, c.Used);
    EXPECT_EQ(f->Roller->Radius, float(c.Used));
    // The step does not simply grow with the radius: 99 gives 9, while 100 drops to 8 and 5000
    // stays at 8.
    EXPECT_EQ(f->Roller->Step, c.Step);
    EXPECT_EQ(f->Roller->MaxLight, 255);
    EXPECT_EQ(f->Roller->MinLight, 50);
  }
  auto pipe = Roll(14, 1);
  pipe->Pipe = true;
  pipe->NeedRoller(kRect);
  EXPECT_FLOAT_EQ(pipe->Roller->RollAngle, float(2 * kPi));
  auto half = Roll(14, 1);
  half->NeedRoller(kRect);
  EXPECT_FLOAT_EQ(half->Roller->RollAngle, float(kPi));
  // NeedRoller leaves the pipe's angle at a full turn, about 6.283. The limit of about 4.712 is
  // checked only after GenPhase has drawn a phase, so the order of these calls matters.
  pipe->SetPhaseOffs(500);
  auto c = test::OneCell(W, H);
  pipe->GenPhase(c.Get());
  EXPECT_FLOAT_EQ(pipe->Roller->RollAngle, float(1.5 * kPi)) << "a full turn is limited to three quarters";
}

// The angle of the sheet point P about the roll line at Position, in the roll's own measure.
double PhiOf(const TRoller3& r, float position, double x, double y) {
  // For straight travel the angle is the distance ahead of the roll line, counted along the
  // travel, divided by the radius. With DirX 1, position 30, radius 20 and x 50 it is 20 / 20 = 1
  // radian. Points the roll has already passed give a negative angle.
  if (!r.IsDiagonal()) {
    const bool horizontal = r.DirY == 0;
    return ((horizontal ? x : y) - position) * (horizontal ? r.DirX : r.DirY) / r.Radius;
  }
  // On a diagonal, Position is an X coordinate on the 45 degree line through the end corner. Half
  // the summed X and Y distance to that corner is the X part of the point's projection on this
  // line. For the end (160, 100) and the point (0, 0) that is 260 / 2 = 130, so along is 30.
  const double sx = r.DirX > 0 ? 1 : -1;
  const double along = r.EndX - sx * (std::fabs(x - r.EndX) + std::fabs(y - r.EndY)) / 2;
  // Dividing by DirX turns the X difference into a length along the travel and also settles the
  // sign for leftward travel. With position 20, radius 10 and along 30 the result is 10 / 0.7071 /
  // 10, about 1.414 radians.
  return (along - position) / r.DirX / r.Radius;
}

TEST(RollMesh, AtTheStartTheWholeSheetIsWoundAndAtTheEndItLiesFlatInPlace) {
  for (const int32_t mode : {14, 15})
    for (int32_t code = 1; code <= 8; ++code)
      for (const bool depth : {false, true}) {
        SCOPED_TRACE(std::to_string(mode) + "/" + std::to_string(code) + (depth ? " depth" : ""));
        auto f = Roll(mode, code, 15, depth);
        f->NeedRoller(kRect);
        TRoller3& r = *f->Roller;
        // The wound end is where the roll starts: the end of the interval for the reversed codes.
        const float start = code > 4 ? f->EndPos : f->StartPos, end = code > 4 ? f->StartPos : f->EndPos;
        // The starting value is larger than any angle met here. The grid step of 5 divides both
        // 160 and 100, so the corners are sampled, and the nearest point of the sheet is among
        // them.
        double least = 1e9;
        for (int32_t y = 0; y <= H; y += 5)
          for (int32_t x = 0; x <= W; x += 5) least = std::min(least, PhiOf(r, start, x, y));
        // With radius 15 the roll line starts 15 units before the sheet, or about 23.6 units in
        // depth. One radius is just enough when flat, because a cylinder reaches at most its
        // radius beyond the line it rests on.
        EXPECT_NEAR(least, depth ? kPi / 2 : 1.0, 1e-4) << "at the start edge";
        // Nothing of the sheet lies on the slide at the start (in depth: before the perspective).
        r.Position = start;
        // GenPhase is not called here, so the test applies the three-quarter limit to the angle
        // itself before mapping points.
        r.RollAngle = float(std::min(double(r.RollAngle), 1.5 * kPi));
        for (int32_t y = 0; y <= H; y += 10)
          for (int32_t x = 0; x <= W; x += 10) {
            const T3DPoint m = r.Mapping(TFloatPoint{float(x), float(y)});
            const double along = r.IsDiagonal()
                                     ? ((m.X - r.StartX) * r.DirX + (m.Y - r.StartY) * r.DirY)
                                     : (r.DirY == 0 ? (m.X - r.StartX) * r.DirX : (m.Y - r.StartY) * r.DirY);
            // The value is the mapped point's distance from the start edge or corner along the
            // travel. Zero or less means the point is still outside the slide, and the margin
            // takes up float rounding.
            EXPECT_LE(along, 1e-3) << x << "," << y;
          }
        r.Position = end;
        for (int32_t y = 0; y <= H; y += 10)
          for (int32_t x = 0; x <= W; x += 10) {
            const T3DPoint m = r.Mapping(TFloatPoint{float(x), float(y)});
            EXPECT_FLOAT_EQ(m.X, float(x));
            EXPECT_FLOAT_EQ(m.Y, float(y));
            EXPECT_EQ(m.Z, 0);
          }
      }
}

TEST(RollMesh, TheReversedCodesTravelTheOtherWayWithStartAndEndSwapped) {
  for (const int32_t mode : {14, 15})
    for (const auto& [code, reversed] :
         {std::pair{3, 5}, std::pair{4, 6}, std::pair{1, 7}, std::pair{2, 8}}) {
      SCOPED_TRACE(std::to_string(mode) + "/" + std::to_string(code));
      auto a = Roll(mode, code), b = Roll(mode, reversed);
      a->NeedRoller(kRect);
      b->NeedRoller(kRect);
      EXPECT_EQ(a->Roller->DirX, b->Roller->DirX);
      EXPECT_EQ(a->Roller->DirY, b->Roller->DirY);
      EXPECT_EQ(b->StartPos, a->EndPos);
      EXPECT_EQ(b->EndPos, a->StartPos);
    }
}

// The quadratic below has real roots only if c * c - (2a - b) * b is not negative. For (1, 1, 0)
// it is -1 and for (10, 5, 2) it is 4 - 75 = -71, so both fall back to a quarter turn. For (10,
// 30, 5) it is 25 + 300 = 325.
TEST(RollMesh, TheSilhouetteIsAQuarterTurnWithoutRootsElseTheSmallerRootsAngle) {
  EXPECT_DOUBLE_EQ(SilhouetteAngle(1, 1, 0), kPi / 2) << "no real root";
  EXPECT_DOUBLE_EQ(SilhouetteAngle(10, 5, 2), kPi / 2);
  // (2a - b) r^2 + 2c r + b = 0 for a = 10, b = 30, c = 5: roots -1.3028 and 2.3028.
  const double r1 = (std::sqrt(325.0) - 5) / -10, r2 = (-5 - std::sqrt(325.0)) / -10;
  // The negative root gives an angle of about 4.451 and the positive one about 2.322, so the
  // smaller angle here comes from the larger root.
  const double expected = std::min(kPi - 2 * std::atan(1 / r1), kPi - 2 * std::atan(1 / r2));
  EXPECT_NEAR(SilhouetteAngle(10, 30, 5), expected, 1e-12);
  EXPECT_NEAR(expected, 2.3222, 1e-4);
  // Undefined roots (a depth of 0 puts the viewer at infinity) count as a quarter turn.
  EXPECT_DOUBLE_EQ(SilhouetteAngle(10, INFINITY, 3), kPi / 2);
  // NaN is unequal to every number, itself included, so this check fails if the NaN argument
  // passes through to the result.
  EXPECT_DOUBLE_EQ(SilhouetteAngle(NAN, 1, 1), kPi / 2);
}

TEST(RollMesh, FlatPaperIsCutInWideStripsTheRollInNarrowOnesAndItsBackIsMarked) {
  for (const bool depth : {false, true}) {
    SCOPED_TRACE(depth ? "depth" : "flat");
    // The roller is built without the filter, so the sheet, the angle, the step and the position
    // are chosen freely here.
    auto r = New<TRoller3>(0.0f, 0.0f, 400.0f, 100.0f, 1, depth, 0.5f);
    r->SetRadius(30);
    r->RollAngle = float(kPi);
    r->Step = 3;
    TRollLog log;
    r->OnTriangle = TOnRollTriangle::Of<&TRollLog::Add>(&log);
    const float position = 150;
    r->Generator(position);
    ASSERT_FALSE(log.Tris.empty());
    ASSERT_EQ(log.Tris.size() % 2, 0u) << "two triangles per strip";
    // The half turn winds 30 * pi, about 94.2 units of paper, so the roll covers the sheet from
    // 150 to about 244.2.
    const double sEnd = position + 30 * kPi;
    double covered = 0;
    bool sawBack = false;
    for (size_t i = 0; i < log.Tris.size(); i += 2) {
      // Strip from P1 to Q1 (the forward order: P1, Q1, P2).
      const TRollLog::TTri& t = log.Tris[i];
      const double from = t.P[0].X, to = t.P[1].X, width = to - from;
      EXPECT_EQ(log.Tris[i + 1].Back, t.Back);
      covered += width;
      // A strip is expected to be wide if 50 units still fit before the roll, as for those
      // starting at 0, 50 and 100, or if it starts after the roll. The last strip may be narrower,
      // because it has to stop at 400.
      if (from + 50 <= position || from > sEnd) {
        EXPECT_TRUE(std::fabs(width - 50) < 1e-3 || to == 400) << from;
      } else {
        EXPECT_LE(width, 3 + 1e-3) << from;
      }
      if (!depth) {
        // Without perspective the paper turns its back at a quarter turn, at 150 + 47.1 = 197.1.
        // In depth the turning edge depends on the viewer's distance, so the exact place is
        // checked only when flat.
        EXPECT_EQ(t.Back, from >= position + 30 * kPi / 2 - 1e-3) << from;
      }
      sawBack = sawBack || t.Back;
      // The brightness falls from the flat paper to the roll's turning edge.
      EXPECT_GE(t.P[0].V, 50);
      EXPECT_LE(t.P[0].V, 255);
    }
    // The widths are taken from one triangle of each pair, so a missing or repeated strip would
    // change the sum.
    EXPECT_NEAR(covered, 400, 1e-3) << "the strips span the sheet";
    EXPECT_TRUE(sawBack);
  }
}

TEST(RollMesh, DiagonalStripsStopAtTheSheetsCornersAndRunAcrossTheTravel) {
  auto r = New<TRoller3>(0.0f, 0.0f, 200.0f, 100.0f, 5, false, 0);
  r->SetRadius(10);
  r->RollAngle = float(kPi);
  r->Step = 3;
  TRollLog log;
  r->OnTriangle = TOnRollTriangle::Of<&TRollLog::Add>(&log);
  float s, e;
  r->GetPositionInterval(s, e);
  // The middle of the interval is used, halfway through the travel.
  r->Generator((s + e) / 2);
  ASSERT_FALSE(log.Tris.empty());
  for (const TRollLog::TTri& t : log.Tris)
    for (const TFloatPointV& p : t.P) {
      EXPECT_GE(p.X, -1e-3);
      EXPECT_LE(p.X, 200 + 1e-3);
      EXPECT_GE(p.Y, -1e-3);
      EXPECT_LE(p.Y, 100 + 1e-3);
    }
  // Every strip line runs at 45 degrees across the travel: x + y is the same at both ends (the
  // triangles of this direction come as P1, P2, Q1).
  for (size_t i = 0; i < log.Tris.size(); i += 2) {
    const TFloatPointV &p1 = log.Tris[i].P[0], &p2 = log.Tris[i].P[1];
    EXPECT_NEAR(p1.X + p1.Y, p2.X + p2.Y, 1e-2);
  }
  // The area of the strips is the sheet's.
  double area = 0;
  // Half the cross product of two edges is a triangle's area, and fabs makes the winding order
  // irrelevant. The points were shown above to lie on the sheet, so a total of 20000 speaks
  // against both gaps and overlaps.
  for (const TRollLog::TTri& t : log.Tris)
    area += std::fabs((t.P[1].X - t.P[0].X) * (t.P[2].Y - t.P[0].Y) -
                      (t.P[2].X - t.P[0].X) * (t.P[1].Y - t.P[0].Y)) /
            2;
  EXPECT_NEAR(area, 200 * 100, 1);
}

TEST(RollMesh, CellsAreVisitedFromTheSideTheRollStartsOn) {
  struct TCase {
    int32_t Kind;
    std::vector<std::string> Order;
  } cases[] = {{1, {"0,0", "0,1", "1,0", "1,1"}},
               {2, {"1,0", "1,1", "0,0", "0,1"}},
               {3, {"0,1", "0,0", "1,1", "1,0"}},
               {8, {"1,1", "1,0", "0,1", "0,0"}}};
  // Orders are written as column,row. Columns form the outer loop in each case: kind 2 turns the
  // columns round, kind 3 the rows, and kind 8 both.
  for (const TCase& c : cases) {
    auto r = New<TRoller3>(0.0f, 0.0f, 10.0f, 10.0f, c.Kind, false, 0);
    struct TVisits {
      void Visit(int32_t col, int32_t row) {
        Order.push_back(std::to_string(col) + "," + std::to_string(row));
      }
      std::vector<std::string> Order;
    } visits;
    r->EnumBlocks(TOnBlock::Of<&TVisits::Visit>(&visits), 2, 2);
    EXPECT_EQ(visits.Order, c.Order) << c.Kind;
  }
}

// A 2 x 2 grid of recording tiles over the rectangle.
TRef<test::TRecController> Grid() {
  TRef<test::TRecController> c = New<test::TRecController>();
  // Two columns and two rows need three edges each: 0, 80, 160 across and 0, 50, 100 down.
  const float xs[3] = {0, W / 2, W}, ys[3] = {0, H / 2, H};
  c->Init(xs, ys);
  c->Viewport = kRect;
  return c;
}

TEST(RollFilter, FrontFacesAreDrawnFirstThenBackFacesEachTileBegunAndEndedOncePerFace) {
  auto f = Roll(14, 3, 20);
  auto c = Grid();
  f->SetPhaseOffs(500);
  f->GenPhase(c.Get());
  // Kind 2 travels right to left: columns from the right.
  const std::vector<std::string> face = {"begin 1,0", "end 1,0", "begin 1,1", "end 1,1",
                                         "begin 0,0", "end 0,0", "begin 0,1", "end 0,1"};
  // The whole list is expected twice, so the second pass has to keep the order of the first and
  // may not start until that is finished.
  std::vector<std::string> expected = face;
  expected.insert(expected.end(), face.begin(), face.end());
  EXPECT_EQ(c->Log, expected);
  // Front faces draw the slide tinted by the brightness; back faces here the slide too.
  int32_t mapped = 0;
  for (int32_t col = 0; col < 2; ++col)
    for (int32_t row = 0; row < 2; ++row)
      for (const test::TTileCall& call : c->Tile(col, row)->Calls) {
        if (call.Kind == "begin") {
          EXPECT_TRUE(call.UseTexture);
          EXPECT_TRUE(call.ColorAlpha);
        }
        if (call.Kind == "map3d") {
          ++mapped;
          for (const TPointInfo& p : call.Points) {
            // The A field carries the brightness from the mesh, so it has to stay within the
            // roller's MinLight of 50 and MaxLight of 255.
            EXPECT_GE(p.A, 50 - 1e-3);
            EXPECT_LE(p.A, 255 + 1e-3);
          }
        }
        EXPECT_NE(call.Kind, "color3d");
      }
  // Without this check the loop above would pass even if no triangle were drawn.
  EXPECT_GT(mapped, 0);
  // The separators are made once, for the grid seen then.
  ASSERT_TRUE(f->FrontSeparator);
  EXPECT_EQ(f->FrontSeparator->ColsCount, 2);
  EXPECT_EQ(f->FrontSeparator->RowsCount, 2);
  EXPECT_EQ(f->ColumnTiles, (std::vector<int32_t>{0, 1}));
}

TEST(RollFilter, AColouredBackIsShadedByTheBrightness) {
  auto f = Roll(14, 1, 20);
  f->UseColor = true;
  f->Color = IntToFColor(0xFFFFFF);
  f->NeedRoller(kRect);
  auto c = test::OneCell(W, H);
  TEffTile* tile = c->GetTile(0, 0);
  // The third number of each point is its brightness: 50, 255 and 0.
  const TPointInfo tri[3] = {{10, 10, 50}, {20, 10, 255}, {10, 20, 0}};
  f->DrawTriangle2(tile, tri);
  const test::TTileCall& call = c->Tile(0, 0)->Calls.back();
  ASSERT_EQ(call.Kind, "color3d");
  ASSERT_EQ(call.Colors.size(), 3u);
  // The expected values fit channel * brightness / 256 with the fraction cut off: 255 * 50 / 256 =
  // 49.8 gives 49, and full brightness gives 254, not 255.
  EXPECT_EQ(call.Colors[0], (TFColorA{49, 49, 49, 255}));
  EXPECT_EQ(call.Colors[1], (TFColorA{254, 254, 254, 255}));
  EXPECT_EQ(call.Colors[2], (TFColorA{0, 0, 0, 255}));
  // A colour's own channels are shaded each.
  f->Color = IntToFColor(0x0080FF);  // red 255, green 128, blue 0
  f->DrawTriangle2(tile, tri);
  // The channels are listed as blue, green, red, alpha. Green is 128 * 50 / 256 = 25 and red is
  // 49, while alpha stays 255.
  EXPECT_EQ(c->Tile(0, 0)->Calls.back().Colors[0], (TFColorA{0, 25, 49, 255}));

  // Through GenPhase the back faces go untextured and coloured.
  c->ResetCalls();
  f->SetPhaseOffs(500);
  f->GenPhase(c.Get());
  const std::vector<test::TTileCall>& calls = c->Tile(0, 0)->Calls;
  bool inBack = false;
  int32_t colored = 0;
  int32_t begins = 0;
  for (const test::TTileCall& call : calls) {
    if (call.Kind == "begin") {
      // With a single cell there is one begin for each face, so the second begin opens the back
      // faces.
      inBack = ++begins == 2;
      EXPECT_EQ(call.UseTexture, !inBack);
      EXPECT_EQ(call.ColorAlpha, !inBack);
    }
    if (call.Kind == "color3d") {
      EXPECT_TRUE(inBack);
      ++colored;
    }
  }
  EXPECT_EQ(begins, 2);
  EXPECT_GT(colored, 0);
}

TEST(RollFilter, ExtremeDescriptionsGiveADefinedMeshAndAFailingOneIsDropped) {
  // Radius 0 is raised to 2. INT32_MAX has no exact float and rounds up to 2147483648, so the roll
  // is vastly larger than the sheet.
  for (const int32_t radius : {0, 1000000000, INT32_MAX})
    for (const float volume : {0.0f, 0.125f})
      for (const int32_t mode : {14, 15}) {
        SCOPED_TRACE(std::to_string(radius) + " " + std::to_string(volume) + " " + std::to_string(mode));
        auto f = Roll(mode, 2, radius, true);
        f->Volume = volume;
        auto c = test::OneCell(W, H);
        for (const float phase : {0.0f, 500.0f, 999.0f}) {
          f->SetPhaseOffs(phase);
          f->GenPhase(c.Get());
        }
        for (const test::TTileCall& call : c->Tile(0, 0)->Calls)
          for (const T3DPointInfo& p : call.Dst3D)
            ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
      }
  auto f = Roll(14, 1);
  auto c = test::OneCell(W, H);
  f->SetPhaseOffs(500);
  f->GenPhase(c.Get());
  TRollLog thrower;
  // The callback can be replaced only after a first GenPhase has made the roller. The next
  // GenPhase then meets the failure in the middle of a tile.
  f->Roller->OnTriangle = TOnRollTriangle::Of<&TRollLog::Throw>(&thrower);
  c->ResetCalls();
  EXPECT_NO_THROW(f->GenPhase(c.Get()));
  // Both faces still begin and end their tile, so an exception from the mesh neither leaves a tile
  // open nor stops the second pass.
  EXPECT_EQ(c->Log, (std::vector<std::string>{"begin 0,0", "end 0,0", "begin 0,0", "end 0,0"}));
}

}  // namespace
}  // namespace orv
