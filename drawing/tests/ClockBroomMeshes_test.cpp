// The clock and broom meshes, recorded: the arrow's special angles, its soft bands and outer regions
// laid over the rectangle; the broom's fan of rays, its eight pivots and sweep intervals; both
// filters' mapping into the target and their dropped exceptions.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/ArrowGenerator.h"
#include "drawing/BroomGenerator.h"
#include "drawing/qxDrawFilter3.h"
#include "drawing/tests/TransitionTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

constexpr double kPi = std::numbers::pi;

// Keeps every triangle a generator hands out.
struct TTriangleLog {
  void Add(const TFloatPointV& a, const TFloatPointV& b, const TFloatPointV& c) { Tris.push_back({a, b, c}); }
  // The delegate carries this log's address, so the log has to stay alive for as long as a
  // generator is run with it.
  TOnTriangleV Method() { return TOnTriangleV::Of<&TTriangleLog::Add>(this); }
  void Throw(const TFloatPointV&, const TFloatPointV&, const TFloatPointV&) {
    throw std::runtime_error("mesh failure");
  }
  std::vector<std::vector<TFloatPointV>> Tris;
};

// The recorded triangles as tile points with alpha 255 - V.
std::vector<std::vector<TPointInfo>> AsAlpha(const std::vector<std::vector<TFloatPointV>>& tris) {
  // V runs against alpha: V 0 is fully shown and becomes alpha 255, V 255 is hidden and becomes
  // alpha 0.
  std::vector<std::vector<TPointInfo>> out;
  for (const auto& t : tris)
    out.push_back(
        {{t[0].X, t[0].Y, 255 - t[0].V}, {t[1].X, t[1].Y, 255 - t[1].V}, {t[2].X, t[2].Y, 255 - t[2].V}});
  return out;
}

// Distance from P to the ray from O in direction (dx, dy) (unit).
double RayDistance(double px, double py, double ox, double oy, double dx, double dy) {
  // How far along the ray the foot of P's perpendicular lies. At or behind the origin the ray's
  // nearest point is O itself, hence the plain distance there.
  const double t = (px - ox) * dx + (py - oy) * dy;
  if (t <= 0) return std::hypot(px - ox, py - oy);
  // The cross product is the perpendicular distance only because (dx, dy) has length 1. With O
  // (80, 50), direction (0, -1) and P (83, 40), t is 10 and the distance 3.
  return std::fabs((px - ox) * dy - (py - oy) * dx);
}

// The clockwise angle of P about O from the upward direction, 0..2 pi.
double ClockAngle(double px, double py, double ox, double oy) {
  // Y grows downwards, so it is negated, and X takes the place of the sine to measure from twelve
  // o'clock. A point right of O gives pi/2; one to the left gives -pi/2, which the next line turns
  // into 3 pi/2.
  double a = std::atan2(px - ox, -(py - oy));
  return a < 0 ? a + 2 * kPi : a;
}

// ---------------------------------------------------------------------------------------------
// The arrow

TEST(ClockMesh, TheRampEasesAcrossTheBand) {
  const TEaseRamp& ramp = TArrow::Ramp();
  EXPECT_EQ(ramp[0], 0);
  EXPECT_EQ(ramp[127], 126);
  EXPECT_EQ(ramp[128], 129);
  EXPECT_EQ(ramp[255], 255);
  for (size_t i = 1; i < 256; ++i) EXPECT_LE(ramp[i - 1], ramp[i]) << i;
  EXPECT_EQ(TBroom::Ramp(), ramp) << "the brooms ease the same way";
  // Positions beyond the table read its ends; an unknown one its start.
  EXPECT_EQ(RampLookup(ramp, -40), 0);
  // 1e30 fits no table index and NaN fails every ordered comparison, so both ends of the lookup
  // must hold without relying on the conversion to an integer.
  EXPECT_EQ(RampLookup(ramp, 1e30), 255);
  EXPECT_EQ(RampLookup(ramp, NAN), 0);
  EXPECT_EQ(RampLookup(ramp, 127.5), ramp[128]) << "ties round to even";
  // The other half of the tie rule: 126.5 goes down to 126, where 127.5 went up to 128. Rounding
  // halves upwards would pass the line above and read entry 127 here.
  EXPECT_EQ(RampLookup(ramp, 126.5), ramp[126]);
}

TEST(ClockMesh, NothingAtTheStartAndTwoTrianglesOverTheRectangleAtTheEnd) {
  TTriangleLog log;
  // TBD is given as top, height, left, width: 10, 60, 20, 100 spans x 20 to 120 and y 10 to 70,
  // the corners expected below.
  auto arrow = New<TArrow>(TBD{10, 60, 20, 100}, 70, 40, 8);
  arrow->OnTriangle = log.Method();
  for (const float angle : {0.0f, 9e-7f, -9e-7f}) {
    arrow->Generator(angle);
    EXPECT_TRUE(log.Tris.empty()) << angle;
  }
  // Short of the whole turn by less than a millionth, which counts as the whole turn: no bands are
  // cut, and the rectangle comes out as two plain triangles.
  arrow->Generator(float(2 * kPi - 5e-7));
  ASSERT_EQ(log.Tris.size(), 2u);
  const float l = 20, t = 10, r = 120, b = 70;
  const TFloatPointV expected[2][3] = {{{l, t, 0}, {l, b, 0}, {r, t, 0}}, {{r, t, 0}, {l, b, 0}, {r, b, 0}}};
  for (size_t i = 0; i < 2; ++i)
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(log.Tris[i][k].X, expected[i][k].X);
      EXPECT_EQ(log.Tris[i][k].Y, expected[i][k].Y);
      EXPECT_EQ(log.Tris[i][k].V, 0) << "fully shown";
    }
}

TEST(ClockMesh, EveryOtherAngleCutsTheBandsIntoEightHundredEightyTrianglesAndTheOuterRegions) {
  // The list mixes ordinary angles with the quarter and half turn, where the hand runs parallel to
  // an edge and an intersection worked out from its slope could become infinite.
  for (const double angle : {0.2, 1.0, kPi / 2, 2.5, kPi, 3.5, 4.7, 6.0}) {
    SCOPED_TRACE(angle);
    TTriangleLog log;
    auto arrow = New<TArrow>(TBD{0, 90, 0, 160}, 80, 45, 12);
    arrow->OnTriangle = log.Method();
    arrow->Generator(float(angle));
    // The bands account for 880 triangles, so these bounds leave two to eight for the outer
    // regions, depending on where the hand meets the rectangle.
    EXPECT_GE(log.Tris.size(), 882u);
    EXPECT_LE(log.Tris.size(), 888u);
    for (const auto& t : log.Tris)
      for (const TFloatPointV& p : t) {
        ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << "a finite mesh";
        ASSERT_GE(p.V, 0);
        ASSERT_LE(p.V, 255);
      }
  }
}

TEST(ClockMesh, AHandAtTheHalfTurnIsDrawnJustShortOfIt) {
  auto arrow = New<TArrow>(TBD{0, 90, 0, 160}, 80, 45, 12);
  TTriangleLog log;
  arrow->OnTriangle = log.Method();
  arrow->Generator(float(kPi + 5e-7));
  // The angle asked for lies just past pi; the generator moves it to about 1.2e-6 below pi, so
  // that the edge positions checked next stay finite.
  EXPECT_EQ(arrow->Angle, 3.1415915f);
  EXPECT_TRUE(std::isfinite(arrow->EdgeX1) && std::isfinite(arrow->EdgeX2));
  EXPECT_EQ(New<TArrow>(TBD{0, 90, 0, 160}, 80, 45, 0)->Soft, 0.001f) << "a zero soft width";
}

TEST(ClockMesh, TheFixedBandIsCutIntoTenStripsOfTheRampsValues) {
  // With the hand well away from twelve o'clock the top edge crosses only the fixed band.
  auto arrow = New<TArrow>(TBD{0, 100, 0, 200}, 100, 50, 20);
  TTriangleLog log;
  arrow->OnTriangle = log.Method();
  arrow->Generator(2.0f);
  // Values from left to right across the band: 255 (hidden) on the side the hand reaches last, 0
  // (shown) on the side it sweeps first. The middle one, 129, is ramp[128], the entry that
  // position 127.5 reads.
  const float expected[11] = {255, 251, 235, 209, 174, 129, 81, 45, 20, 5, 0};
  for (int32_t i = 0; i <= 10; ++i) {
    // The band is 20 wide about the centre at x = 100, so it runs from 90 to 110 and its ten
    // strips are 2 wide: border 5 lies at x = 100.
    const float x = 90 + 2.0f * i;
    // Without this flag a border that no vertex touches would pass unnoticed, since the value is
    // compared only where a vertex is found.
    bool found = false;
    for (const auto& t : log.Tris)
      for (const TFloatPointV& p : t)
        if (p.Y == 0 && std::fabs(p.X - x) < 1e-3f) {
          EXPECT_EQ(p.V, expected[i]) << "strip border " << i;
          found = true;
        }
    EXPECT_TRUE(found) << "the band's border " << i << " reaches the top edge";
  }
}

// Pixels clear of both soft bands show the slide exactly where the hand has swept.
TEST(ClockMesh, TheSweptSectorIsShownAndTheRestHiddenOutsideTheSoftBands) {
  constexpr int32_t w = 160, h = 100;
  const double cx = 80, cy = 50, soft = 10;
  for (const double angle : {0.3, 1.0, kPi / 2, 2.2, 3.0, kPi, 3.6, 4.5, 5.5, 6.1}) {
    SCOPED_TRACE(angle);
    auto arrow = New<TArrow>(TBD{0, float(h), 0, float(w)}, float(cx), float(cy), float(soft));
    TTriangleLog log;
    arrow->OnTriangle = log.Method();
    arrow->Generator(float(angle));
    const std::vector<float> cover = test::Coverage(AsAlpha(log.Tris), w, h);
    // Read back from the arrow, not taken from the loop, because the generator may move the hand,
    // as it does near the half turn.
    const double a = arrow->Angle;
    // Inside this loop soft counts half-covered pixels and hides the band width of the same name,
    // which was last needed to make the arrow.
    int32_t checked = 0, soft = 0, wrong = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        // Negative coverage counts as 0, so such a pixel is judged as hidden.
        const float c = std::max(cover[size_t(y) * w + x], 0.0f);
        const double d1 = RayDistance(px, py, cx, cy, 0, -1);
        // The hand's direction for clock angle a is (sin a, -cos a): pi/2 gives (1, 0), pointing
        // right. The fixed edge above it is the same formula at angle 0.
        const double d2 = RayDistance(px, py, cx, cy, std::sin(a), -std::cos(a));
        // 5 is half the soft width of 10; the extra 1.5 keeps out pixels that a band's border
        // merely runs through. Pixels this near an edge only have to prove that some are half
        // covered.
        if (std::min(d1, d2) <= 5 + 1.5) {
          if (c > 20 && c < 235) ++soft;
          continue;
        }
        ++checked;
        const float expected = ClockAngle(px, py, cx, cy) < a ? 255 : 0;
        if (std::fabs(c - expected) > 1) ++wrong;
      }
    // More than 8000 of the 16000 pixels must have been judged, so the excluded bands cannot
    // quietly empty the test.
    EXPECT_GT(checked, w * h / 2);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(soft, 0) << "the edges are soft";
  }
}

TEST(ClockFilter, ThePivotIsTruncatedAndTheHandSweepsOnceOverTheTransition) {
  auto f = New<TClockEffect>(0.5f, 0.5f, false);
  const TRect r{0, 0, 101, 51};
  f->Init(r, 1000, 6);
  f->TargetRect = r;
  auto c = test::OneCell(101, 51);
  // A quarter of the 1000 long transition is a quarter turn, pi/2. The centre follows from halves
  // cut off: 101 * 0.5 = 50.5 becomes 50, and 51 * 0.5 = 25.5 becomes 25.
  f->SetPhaseOffs(250);
  f->GenPhase(c.Get());
  ASSERT_TRUE(f->Arrow);
  EXPECT_EQ(f->Arrow->CenterX, 50.0f);
  EXPECT_EQ(f->Arrow->CenterY, 25.0f);
  EXPECT_EQ(f->Arrow->Soft, 6.0f);
  EXPECT_FLOAT_EQ(f->Arrow->Angle, float(kPi / 2));
  EXPECT_EQ(f->CurTile, nullptr) << "the tile is held only while the mesh is made";
  // The arrow is kept: a later soft width does not change it.
  f->SoftWidth = 30;
  f->SetPhaseOffs(1000);
  // The cell keeps recording across calls, so it is emptied before each frame whose triangles or
  // log are checked.
  c->ResetCalls();
  f->GenPhase(c.Get());
  EXPECT_EQ(f->Arrow->Soft, 6.0f);
  const auto tris = c->Triangles();
  ASSERT_EQ(tris.size(), 2u) << "the whole turn: the rectangle in two triangles";
  for (const auto& t : tris)
    for (const TPointInfo& p : t) EXPECT_EQ(p.A, 255) << "shown";
  f->SetPhaseOffs(0);
  c->ResetCalls();
  f->GenPhase(c.Get());
  EXPECT_TRUE(c->Triangles().empty());
  EXPECT_EQ(c->Log, (std::vector<std::string>{"begin 0,0", "end 0,0"}))
      << "the tile is still begun and ended";
  // A null cell must simply be tolerated; returning without a crash is the whole check.
  f->GenPhase(nullptr);
}

TEST(ClockFilter, TheMirroredSweepIsTheUnmirroredOneReflected) {
  constexpr int32_t w = 120, h = 80;
  const TRect r{0, 0, w, h};
  for (const double phase : {0.15, 0.4, 0.7}) {
    SCOPED_TRACE(phase);
    std::vector<float> covers[2];
    for (int32_t m = 0; m < 2; ++m) {
      auto f = New<TClockEffect>(0.5f, 0.5f, m == 1);
      f->Init(r, 1000, 8);
      f->TargetRect = r;
      f->SetPhaseOffs(float(phase * 1000));
      auto c = test::OneCell(w, h);
      f->GenPhase(c.Get());
      covers[m] = test::Coverage(c->Triangles(), w, h);
    }
    int32_t differ = 0;
    // Column x of the mirrored picture is held against column w - 1 - x of the plain one, so 0
    // pairs with 119. A difference of 1 is allowed for rounding.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (std::fabs(covers[1][size_t(y) * w + x] - covers[0][size_t(y) * w + (w - 1 - x)]) > 1) ++differ;
    EXPECT_EQ(differ, 0);
    // And the sweep does run the other way: just right of twelve o'clock is swept first unmirrored.
    const size_t justRight = size_t(4) * w + w / 2 + 10;
    // The pixel at column 70, row 4 lies about 16 degrees clockwise of twelve. At phase 0.15 the
    // plain hand is already at 54 degrees; at 0.7 the mirrored one has come 252 degrees the other
    // way and stands at 108, still short of it.
    EXPECT_GT(covers[0][justRight], 250);
    EXPECT_LT(covers[1][justRight], 5);
  }
}

TEST(ClockFilter, TrianglesAreMappedFromTheFilterRectangleToTheTarget) {
  auto f = New<TClockEffect>(0.5f, 0.5f, false);
  f->Init(TRect{0, 0, 100, 50}, 1000, 4);
  f->TargetRect = TRect{10, 20, 210, 120};
  f->SetPhaseOffs(1000);
  auto c = test::OneCell(300, 200);
  f->GenPhase(c.Get());
  const auto tris = c->Triangles();
  ASSERT_EQ(tris.size(), 2u);
  // The target is twice the filter's size and starts at (10, 20), so (0, 0) lands on (10, 20),
  // (100, 0) on (210, 20) and (0, 50) on (10, 120).
  EXPECT_EQ(tris[0][0].X, 10);
  EXPECT_EQ(tris[0][0].Y, 20);
  // Handed on in the order P1, P3, P2: (L, T), (R, T), (L, B).
  EXPECT_EQ(tris[0][1].X, 210);
  EXPECT_EQ(tris[0][1].Y, 20);
  EXPECT_EQ(tris[0][2].X, 10);
  EXPECT_EQ(tris[0][2].Y, 120);
}

TEST(ClockFilter, AFailingMeshIsDroppedAndTheTileStillEnded) {
  auto f = New<TClockEffect>(0.5f, 0.5f, false);
  const TRect r{0, 0, 80, 60};
  f->Init(r, 1000, 4);
  f->TargetRect = r;
  auto c = test::OneCell(80, 60);
  f->SetPhaseOffs(400);
  // This first frame makes the arrow. Only then is there a handler to replace, and since the arrow
  // is kept, the throwing one is still in place for the next frame.
  f->GenPhase(c.Get());
  TTriangleLog thrower;
  f->Arrow->OnTriangle = TOnTriangleV::Of<&TTriangleLog::Throw>(&thrower);
  c->ResetCalls();
  EXPECT_NO_THROW(f->GenPhase(c.Get()));
  EXPECT_EQ(c->Log, (std::vector<std::string>{"begin 0,0", "end 0,0"}));
  EXPECT_EQ(f->CurTile, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The broom

TRef<TBroom> MakeBroom(int32_t direction, const TBD& b, float d, float soft) {
  // Directions 1 to 4 put the pivot beyond a side and 5 to 8 beyond a corner; the class name tells
  // on which side of the rectangle the pivot lies.
  switch (direction) {
    case 1:
      return New<TBroomUp>(b, d, soft);
    case 2:
      return New<TBroomRight>(b, d, soft);
    case 3:
      return New<TBroomDown>(b, d, soft);
    case 4:
      return New<TBroomLeft>(b, d, soft);
    case 5:
      return New<TBroomUpRight>(b, d, soft);
    case 6:
      return New<TBroomDownRight>(b, d, soft);
    case 7:
      return New<TBroomDownLeft>(b, d, soft);
    // Direction 8 ends here, and so would any number outside the table; the callers pass only 1 to
    // 8.
    default:
      return New<TBroomUpLeft>(b, d, soft);
  }
}

// The rays from the pivot that meet the rectangle (slightly shrunk) cover exactly the angles between
// the first and the last corner seen from the pivot; those are computed here from the geometry.
void CornerAngles(const TBroom& b, bool wrap, double& first, double& last) {
  const double l = b.Bounds.Left, t = b.Bounds.Top, r = l + b.Bounds.Width, bottom = t + b.Bounds.Height;
  first = 1e9;
  last = -1e9;
  for (const double x : {l, r})
    for (const double y : {t, bottom}) {
      double a = ClockAngle(x, y, b.CenterX, b.CenterY);
      // Seen from below, the rectangle straddles the upward direction, where the angle jumps from
      // 2 pi to 0. Lifting the right half by a turn keeps the corners in sweep order: from (400,
      // 700), the lower corners of an 800 by 600 rectangle lie at about 284 and 76 degrees, and 76
      // becomes 436.
      if (wrap && a < kPi) a += 2 * kPi;
      first = std::min(first, a);
      last = std::max(last, a);
    }
}

TEST(BroomMesh, EachDirectionPlacesItsPivotAndSweepsFromTheFirstToTheLastRayOnTheRectangle) {
  const TBD b{0, 600, 0, 800};
  const double d = 100, soft = 40;
  struct TCase {
    int32_t Direction;
    double Cx, Cy, SoftDistance;
  } cases[] = {{1, 400, -100, 400},
               {2, 900, 300, 500},
               {3, 400, 700, 400},
               {4, -100, 300, 500},
               {5, 900, -100, std::hypot(500.0, 400.0)},
               {6, 900, 700, std::hypot(500.0, 400.0)},
               {7, -100, 700, std::hypot(500.0, 400.0)},
               {8, -100, -100, std::hypot(500.0, 400.0)}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Direction);
    TRef<TBroom> broom = MakeBroom(c.Direction, b, float(d), float(soft));
    EXPECT_EQ(broom->CenterX, float(c.Cx));
    EXPECT_EQ(broom->CenterY, float(c.Cy));
    EXPECT_EQ(broom->Wrap, c.Direction == 3) << "only the broom from below passes the upward direction";
    // SoftDistance is the way from the pivot to the rectangle's centre, and the soft angle is what
    // a band 40 wide takes up at that distance: for direction 1, 2 atan(20 / 400), about 0.1.
    const double a = 2 * std::atan((soft / 2) / c.SoftDistance);
    EXPECT_NEAR(broom->SoftAngle, a, 1e-6);
    double first, last;
    CornerAngles(*broom, broom->Wrap, first, last);
    float startPos, endPos;
    broom->GetPositionInterval(startPos, endPos);
    EXPECT_NEAR(startPos, first - a, 1e-5) << "the whole soft band just before the first ray";
    EXPECT_NEAR(endPos, last, 1e-5);
    EXPECT_NEAR(broom->GetCenterX(), c.Cx / 800, 1e-6);
    EXPECT_NEAR(broom->GetCenterY(), c.Cy / 600, 1e-6);
  }
}

TEST(BroomMesh, APivotOnTheEdgeSweepsTheSidesOrTheCornersOwnAngles) {
  const TBD b{0, 60, 0, 80};
  // Written out by hand because a pivot on a corner has no direction to that corner. On a side the
  // broom sees a half turn, on a corner a quarter; direction 3 ends at 5 pi/2 because it passes
  // the upward direction.
  struct TCase {
    int32_t Direction;
    double Start, End;
  } cases[] = {{1, kPi / 2, 3 * kPi / 2},
               {2, kPi, 2 * kPi},
               {3, 3 * kPi / 2, 5 * kPi / 2},
               {4, 0, kPi},
               {5, kPi, 3 * kPi / 2},
               {6, 3 * kPi / 2, 2 * kPi},
               {7, 0, kPi / 2},
               {8, kPi / 2, kPi}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Direction);
    TRef<TBroom> broom = MakeBroom(c.Direction, b, 0, 0);
    float startPos, endPos;
    broom->GetPositionInterval(startPos, endPos);
    EXPECT_NEAR(startPos, c.Start, 1e-6);
    EXPECT_NEAR(endPos, c.End, 1e-6);
    EXPECT_EQ(broom->SoftAngle, 0);
  }
  // A rectangle without extent and a pivot on it: still a defined interval.
  TRef<TBroom> flat = MakeBroom(1, TBD{5, 0, 5, 0}, 0, 10);
  float s, e;
  // The pivot coincides with the rectangle's centre, so the quotient for the soft angle is 5 / 0;
  // the interval must still come out finite.
  flat->GetPositionInterval(s, e);
  EXPECT_TRUE(std::isfinite(s) && std::isfinite(e));
  EXPECT_EQ(flat->GetCenterX(), 0) << "no width to divide by";
}

TEST(BroomMesh, TheFanSpansEveryRayTenAtATimeAndRayByRayAroundTheSoftBand) {
  TRef<TBroom> broom = New<TBroomLeft>(TBD{0, 300, 0, 400}, 50, 60);
  TTriangleLog log;
  broom->OnTriangle = log.Method();
  const float position = 1.2f;
  broom->Generator(position);
  // The fan has 1000 steps to the turn. Width plus height plus pivot distance makes each ray 750
  // long, enough to pass the farthest corner, which is about 474 from the pivot.
  const double delta = 2 * kPi / 1000, r = 400 + 300 + 50;
  const double pivotX = broom->CenterX, pivotY = broom->CenterY;
  double covered = 0, previous = 0;
  int32_t fine = 0;
  for (const auto& t : log.Tris) {
    EXPECT_EQ(t[0].X, broom->CenterX);
    EXPECT_EQ(t[0].Y, broom->CenterY);
    EXPECT_FLOAT_EQ(t[0].V, (t[1].V + t[2].V) / 2) << "the pivot takes the mean of both rays";
    // Within a triangle the third point is the earlier ray and the second the later one, so the
    // sweep runs from t[2] to t[1].
    const double from = ClockAngle(t[2].X, t[2].Y, pivotX, pivotY),
                 to = ClockAngle(t[1].X, t[1].Y, pivotX, pivotY);
    EXPECT_NEAR(std::hypot(t[1].X - pivotX, t[1].Y - pivotY), r, 0.01);
    double span = to - from;
    // A triangle ending on the upward direction has its end angle wrapped to about 0; adding a
    // turn restores the true span.
    if (span < 0) span += 2 * kPi;
    const int32_t rays = int32_t(std::lround(span / delta));
    EXPECT_NEAR(from, previous, 1e-4) << "each triangle starts where the last ended";
    previous = to;
    covered += span;
    if (rays == 1) {
      ++fine;
      EXPECT_GE(from, position - 10 * delta - 1e-6);
      EXPECT_LE(from, position + broom->SoftAngle + 1e-6);
    } else {
      EXPECT_EQ(rays, 10);
    }
  }
  EXPECT_NEAR(covered, 2 * kPi, 1e-3) << "1001 rays: the whole turn";
  // The fine zone starts up to ten rays before the band (where the walk of ten reaches it).
  EXPECT_GE(fine, int32_t(std::floor(broom->SoftAngle / delta)));
  // The band covers about 38 steps here, so between 38 and 50 fine triangles are accepted. The
  // other steps go ten to a triangle: 40 fine ones would leave 96, or 136 in all.
  EXPECT_LE(fine, int32_t(std::ceil(broom->SoftAngle / delta)) + 11);
  EXPECT_EQ(int32_t(log.Tris.size()), fine + (1000 - fine) / 10 + ((1000 - fine) % 10 ? 1 : 0));
}

// Liang-Barsky: the segment P0-P1 meets the rectangle.
bool SegmentMeets(double x0, double y0, double x1, double y1, double l, double t, double r, double b) {
  // The part of the segment, as fractions of its length, that is still inside after each border. A
  // negative p enters across a border and raises lo, a positive one leaves and lowers hi; once lo
  // passes hi nothing is left.
  double lo = 0, hi = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - l, r - x0, y0 - t, b - y0};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this border, so no crossing exists to divide for: it is either
    // outside altogether or not limited by it.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    // From (-50, 75) to (250, 75) against a 200 by 150 rectangle, the left border gives 50 / 300,
    // about 0.17, and the right one 250 / 300, about 0.83, so the segment meets it.
    const double k = q[i] / p[i];
    if (p[i] < 0)
      lo = std::max(lo, k);
    else
      hi = std::min(hi, k);
    if (lo > hi) return false;
  }
  return true;
}

TEST(BroomFilter, EveryRayOnTheRectangleIsHiddenAtTheStartAndShownAtTheEnd) {
  const TRect rect{0, 0, 200, 150};
  for (int32_t direction = 1; direction <= 8; ++direction)
    for (const float offset : {0.0f, 0.3f, 100.0f}) {
      SCOPED_TRACE(std::to_string(direction) + " offset " + std::to_string(offset));
      // Half the sum of the sides is 175, so the pivot distances are 0, 52.5 and 17500.
      auto f = New<TBroomEffect>(direction, (200 + 150) * 0.5f * offset);
      f->Init(rect, 1000, 20);
      f->TargetRect = rect;
      auto c = test::OneCell(200, 150);
      for (const double phase : {0.0, 1.0}) {
        f->SetPhaseOffs(float(phase * 1000));
        TTriangleLog log;
        f->GenPhase(c.Get());  // makes the broom
        // The log takes the filter's place only for one extra run at the same position. The
        // filter's own handler is put back afterwards, because the broom is kept and the next
        // phase draws through it.
        f->Broom->OnTriangle = log.Method();
        f->Broom->Generator(f->StartPos + f->PosRange * float(phase));
        f->Broom->OnTriangle = TOnTriangleV::Of<&TBroomEffect::AddTransTriangle>(f.Get());
        int32_t meeting = 0;
        // Point 0 is the pivot, whose value is only a mean, so just the two ray ends are judged.
        // The rectangle is shrunk by 0.01 to leave out rays that merely run along an edge.
        for (const auto& t : log.Tris)
          for (size_t k = 1; k < 3; ++k)
            if (SegmentMeets(t[0].X, t[0].Y, t[k].X, t[k].Y, 0.01, 0.01, 199.99, 149.99)) {
              ++meeting;
              EXPECT_EQ(t[k].V, phase == 0 ? 255 : 0);
            }
        if (offset < 100) {
          EXPECT_GT(meeting, 0);
          continue;
        }
        // A pivot a hundred sides away sees the whole rectangle between two neighbouring rays: the
        // fan's resolution decides, but the mesh stays defined.
        for (const auto& t : log.Tris)
          for (const TFloatPointV& p : t)
            ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && p.V >= 0 && p.V <= 255);
      }
    }
}

TEST(BroomFilter, TheBroomFromBelowSweepsThroughTheUpwardDirectionWithoutASeam) {
  TRef<TBroom> broom = New<TBroomDown>(TBD{0, 100, 0, 300}, 20, 30);
  TTriangleLog log;
  broom->OnTriangle = log.Method();
  float s, e;
  broom->GetPositionInterval(s, e);
  broom->Generator((s + e) / 2);
  // Walking the rays in sweep order (from the left, over the top, to the right) the value never falls.
  std::vector<std::pair<double, float>> rays;
  for (const auto& t : log.Tris)
    for (size_t k = 1; k < 3; ++k) {
      double a = ClockAngle(t[k].X, t[k].Y, broom->CenterX, broom->CenterY);
      // As for the corners, the right half is lifted by a turn, so the angles run from pi to 3 pi
      // and the jump falls on the downward direction, away from the rectangle.
      if (a < kPi) a += 2 * kPi;
      rays.emplace_back(a, t[k].V);
    }
  // Neighbouring triangles share a ray, so most rays occur twice; sorting by angle brings the
  // copies together and puts the rays in sweep order.
  std::sort(rays.begin(), rays.end());
  for (size_t i = 1; i < rays.size(); ++i) EXPECT_LE(rays[i - 1].second, rays[i].second) << rays[i].first;
  EXPECT_EQ(rays.front().second, 0);
  EXPECT_EQ(rays.back().second, 255);
}

TEST(BroomFilter, ADirectionAboveEightRunsTheSweepBackwards) {
  auto plain = New<TBroomEffect>(3, 10);
  auto reversed = New<TBroomEffect>(11, 10);
  EXPECT_FALSE(plain->Reverse);
  EXPECT_TRUE(reversed->Reverse);
  // Directions above 8 are the first eight run backwards: 11 - 8 = 3. Reversed at 700 of 1000, the
  // sweep stands where the plain one stands at 300, so both pictures must agree.
  EXPECT_EQ(reversed->Direction, 3);
  const TRect rect{0, 0, 100, 80};
  std::vector<float> covers[2];
  int32_t i = 0;
  for (TBroomEffect* f : {plain.Get(), reversed.Get()}) {
    f->Init(rect, 1000, 10);
    f->TargetRect = rect;
    f->SetPhaseOffs(i == 0 ? 300 : 700);
    auto c = test::OneCell(100, 80);
    f->GenPhase(c.Get());
    covers[i++] = test::Coverage(c->Triangles(), 100, 80);
  }
  for (size_t k = 0; k < covers[0].size(); ++k) ASSERT_NEAR(covers[0][k], covers[1][k], 0.5) << k;
}

TEST(BroomFilter, ADirectionOutsideTheTableMakesNoBroomAndNoMesh) {
  // The capture has to exist before the first frame, or the assertion line counted below would be
  // missed.
  test::TStdOutCapture out;
  auto f = New<TBroomEffect>(0, 10);
  f->Init(TRect{0, 0, 50, 50}, 1000, 5);
  f->SetPhaseOffs(500);
  auto c = test::OneCell(50, 50);
  f->GenPhase(c.Get());
  f->GenPhase(c.Get());
  EXPECT_FALSE(f->Broom);
  // Without a broom the tile is not even begun, unlike a mesh that fails midway, which still
  // leaves a begin and an end.
  EXPECT_TRUE(c->Log.empty());
  int32_t asserted = 0;
  for (const std::string& line : out.Lines())
    if (line.find("Assertion") != std::string::npos) ++asserted;
  EXPECT_EQ(asserted, 1) << "told once";
}

TEST(BroomFilter, TrianglesAreMappedAboutThePivotAndAFailingFanIsDropped) {
  auto f = New<TBroomEffect>(4, 0);
  f->Init(TRect{0, 0, 100, 50}, 1000, 0);
  f->TargetRect = TRect{0, 0, 200, 100};
  f->SetPhaseOffs(1000);
  auto c = test::OneCell(200, 100);
  f->GenPhase(c.Get());
  const std::vector<float> cover = test::Coverage(c->Triangles(), 200, 100);
  // At the end of the sweep the whole target must be shown. Every seventh pixel each way is
  // sampled, which also reaches the half beyond the filter's own 100 by 50 rectangle.
  for (int32_t y = 0; y < 100; y += 7)
    for (int32_t x = 0; x < 200; x += 7) EXPECT_GT(cover[size_t(y) * 200 + x], 254) << x << "," << y;
  TTriangleLog thrower;
  f->Broom->OnTriangle = TOnTriangleV::Of<&TTriangleLog::Throw>(&thrower);
  c->ResetCalls();
  EXPECT_NO_THROW(f->GenPhase(c.Get()));
  EXPECT_EQ(c->Log, (std::vector<std::string>{"begin 0,0", "end 0,0"}));
  EXPECT_EQ(f->CurTile, nullptr);
}

}  // namespace
}  // namespace orv
