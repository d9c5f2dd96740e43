// The meshes of the transition filters, recorded by a controller whose tiles keep what they get: the
// phase of the filter base, the cross-fade, the shapes with their soft edge, the mosaic, slide and
// push, the overturn and the two slides.

#include <cmath>
#include <cstring>
#include <numbers>

#include <gtest/gtest.h>

#include "drawing/qxDrawFilter.h"
#include "drawing/qxDrawFilter2.h"
#include "drawing/tests/TransitionTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TRecController;
using test::TTileCall;

// The two sizes differ, so a mix-up of the axes shows in the results. Their halves, 60 and 40, and
// sums made from them stand as plain numbers in the reach tables below; a change of either size
// means working those out again.
constexpr int32_t W = 120, H = 80;
const TRect kRect{0, 0, W, H};

// A length of 1000 turns a phase from 0 to 1 into an offset of phase * 1000 throughout the tests.
// TargetRect gets the same rectangle as the filter, so mesh points come out in filter coordinates.
// Settings that Init reads, such as the mosaic's Appearance, have to be set before this call.
template <class F>
void Prepare(F* filter, float softWidth = 0, const TRect& rect = kRect) {
  filter->Init(rect, 1000, softWidth);
  filter->TargetRect = rect;
}

// EXPECT_FLOAT_EQ allows four units in the last place only, so this suits points that come from
// plain scaling or shifting. Results that pass through sines are compared with EXPECT_NEAR
// instead.
void ExpectPoint(const TPointInfo& p, float x, float y, float a) {
  EXPECT_FLOAT_EQ(p.X, x);
  EXPECT_FLOAT_EQ(p.Y, y);
  EXPECT_FLOAT_EQ(p.A, a);
}

// ---------------------------------------------------------------------------------------------
// Filter base and cross-fade

TEST(TransitionPhase, PhaseIsHeldWithinTheLengthAndAZeroLengthKeepsItAtZero) {
  auto f = New<TAlphaFilter>();
  f->Init(kRect, 0, 0);
  EXPECT_EQ(f->PhaseScale, 0.0);
  // With a scale of 0 there is no valid offset but 0, so even 1e9 has to be held there.
  for (const float phase : {-5.0f, 0.0f, 3.0f, 1e9f}) {
    f->SetPhaseOffs(phase);
    EXPECT_EQ(f->PhaseOffs, 0.0f) << phase;
  }
  // 1e-39 is a denormal float whose reciprocal, 1e39, lies beyond the float maximum of about
  // 3.4e38. It has to be treated like a length of zero.
  f->Init(kRect, 1e-39f, 0);
  EXPECT_EQ(f->PhaseScale, 0.0) << "a length too small to invert";
  f->Init(kRect, 400, 7);
  EXPECT_DOUBLE_EQ(f->PhaseScale, 1.0 / 400);
  EXPECT_EQ(f->SoftWidth, 7.0f);
  EXPECT_EQ(f->FilterRect, kRect);
  // Offsets are clamped to 0..400, both ends included. NaN compares false with everything, so a
  // plain pair of comparisons could let it through; it has to be stored as 0.
  struct TCase {
    float Phase, Stored;
  } cases[] = {{-5, 0}, {0, 0}, {123.5f, 123.5f}, {400, 400}, {405, 400}, {NAN, 0}};
  for (const TCase& c : cases) {
    f->SetPhaseOffs(c.Phase);
    EXPECT_EQ(f->PhaseOffs, c.Stored) << c.Phase;
  }
  // With a negative length the upper bound lies below the lower one, and the lower bound of 0 has
  // to win.
  f->Init(kRect, -10, 0);
  f->SetPhaseOffs(5);
  EXPECT_EQ(f->PhaseOffs, 0.0f) << "a negative length has no phase beyond 0";
  EXPECT_FALSE(f->Reverse);
  EXPECT_FALSE(f->ExpandEdges);
}

// Alpha is phase * 255 and the same at all six vertices. The second triangle starts at the
// opposite corner, and the two share the diagonal from (100, 6) to (5, 70), so the target is
// covered without a gap or overlap.
TEST(CrossFade, TwoTrianglesOverTheTargetWithTheAlphaOfThePhase) {
  auto f = New<TAlphaFilter>();
  const TRect target{5, 6, 100, 70};
  Prepare(f.Get(), 0, target);
  auto c = test::OneCell(W, H);
  struct TCase {
    double Phase;
    float Alpha;
    uint8_t Byte;
  } cases[] = {{0, 0, 0}, {0.5, 127.5f, 127}, {1, 255, 255}, {0.25, 63.75f, 63}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Phase);
    // The recorder keeps adding calls, so without this the second case would find four triangles.
    c->ResetCalls();
    f->SetPhaseOffs(float(k.Phase * 1000));
    f->GenPhase(c.Get());
    const auto tris = c->Triangles();
    ASSERT_EQ(tris.size(), 2u);
    ExpectPoint(tris[0][0], 5, 6, k.Alpha);
    ExpectPoint(tris[0][1], 100, 6, k.Alpha);
    ExpectPoint(tris[0][2], 5, 70, k.Alpha);
    ExpectPoint(tris[1][0], 100, 70, k.Alpha);
    ExpectPoint(tris[1][1], 5, 70, k.Alpha);
    ExpectPoint(tris[1][2], 100, 6, k.Alpha);
    // The conversion to a byte cuts rather than rounds: 127.5 becomes 127 and 63.75 becomes 63.
    EXPECT_EQ(TruncByte(tris[0][0].A), k.Byte) << "the vertex alpha the tile draws";
  }
  // Passes if the call simply returns without a controller to draw on.
  f->GenPhase(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Shapes

TEST(ShapeWipes, TheSoftEdgeRampHasItsFifteenValues) {
  // The fifteen points lie 255 / 14 = 18.214 apart. Up to the middle the value is x * x / 128, for
  // example 18.214 squared / 128 = 2.5919; beyond it the curve is turned round, 255 - (255 - x)
  // squared / 128, so position 145.71 gives 161.69.
  const double values[15] = {0,        2.5919,   10.3675, 23.3269,  41.47,    64.7969,  93.3075, 127.0019,
                             161.6924, 190.2031, 213.53,  231.6731, 244.6325, 252.4081, 255};
  for (size_t i = 0; i < 15; ++i) {
    EXPECT_NEAR(SoftRamp().Values[i], values[i], 1e-4) << i;
    EXPECT_FLOAT_EQ(SoftRamp().Positions[i], float(i) * 18.214285f);
  }
}

// A shape that records the bands Generate asks for.
class TBandLog : public TCommonFilter {
 public:
  // The centre is in the middle, and MaxOffs is a fixed number, since the reach of a real shape
  // plays no part in how Generate cuts up the ramp.
  TBandLog() : TCommonFilter(0.5f, 0.5f) {}
  void InitMaxOffs() override { MaxOffs = 1000; }
  // Nothing is drawn; the arguments are kept as one row of five floats, the index first. Index -1
  // stands for the solid core, 0 and up for the ramp's bands.
  void DrawPart(int32_t index, float r0, float r1, float a0, float a1) override {
    Bands.push_back({float(index), r0, r1, a0, a1});
  }
  std::vector<std::array<float, 5>> Bands;
};

// A ramp has 14 steps. Over 70 pixels each is 5 wide, giving 14 bands and the core, 15 in all.
// Over 14 pixels each is 1 wide, and three have to merge to get beyond 2: four bands of 3, a last
// one of 2 and the core make 6. A ramp of no width leaves the core alone, and one that ends before
// the centre leaves nothing.
TEST(ShapeWipes, TheRampIsDrawnInStepsThatMergeBelowTwoPixelsAndEndAtTheEdge) {
  auto f = New<TBandLog>();
  Prepare(f.Get());
  struct TCase {
    float R0, R1;
    size_t Bands;  // the core included
  } cases[] = {{100, 170, 15}, {100, 114, 6}, {100, 100, 1}, {-1, -0.5f, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.R1 - c.R0);
    f->Bands.clear();
    f->Generate(c.R0, c.R1);
    ASSERT_EQ(f->Bands.size(), c.Bands);
    if (c.Bands == 0) continue;
    EXPECT_EQ(f->Bands[0], (std::array<float, 5>{-1, 0, c.R0, 255, 255})) << "the core";
    // Radius and alpha at which the previous band ended, starting with the core's. The comparisons
    // in the loop are exact on purpose: a band has to reuse the very floats of its neighbour, or a
    // seam could appear between them.
    float d = c.R0, a = 255;
    for (size_t i = 1; i < f->Bands.size(); ++i) {
      const auto& b = f->Bands[i];
      EXPECT_EQ(b[0], float(i - 1));
      EXPECT_EQ(b[1], d) << "bands follow each other";
      EXPECT_EQ(b[3], a) << "and so do their alphas";
      // The last band is exempt from the minimum width, as it takes whatever is left up to the
      // edge.
      if (i + 1 < f->Bands.size()) {
        EXPECT_GT(b[2] - b[1], 2.0f);
      }
      d = b[2];
      a = b[4];
    }
    EXPECT_FLOAT_EQ(d, c.R1) << "the last step ends at the edge";
    if (c.R1 > c.R0) {
      EXPECT_FLOAT_EQ(a, 0) << "where nothing shows";
    }
  }
}

TEST(ShapeWipes, ABandStartingBeforeTheCentreIsCutThereAtItsRampValue) {
  auto f = New<TBandLog>();
  Prepare(f.Get());
  // The centre falls exactly in the middle of this 70 pixel ramp, so seven of its 14 steps lie
  // before it and are dropped. The first band left starts at radius 0 with an alpha of about
  // 127.0, not 255.
  f->Generate(-35, 35);
  ASSERT_FALSE(f->Bands.empty());
  EXPECT_EQ(f->Bands[0][0], 0.0f) << "no core";
  EXPECT_EQ(f->Bands[0][1], 0.0f);
  // Half way up the ramp: 255 - Ease(127.5).
  EXPECT_NEAR(f->Bands[0][3], 255 - (255 - 127.5 * 127.5 / 128), 1e-3);
}

// The recorded mesh of a shape at a phase as a coverage picture, against the shape's measure.
void ExpectShapeMesh(TCommonFilter* f, double phase, float tolerance) {
  // Compares what the mesh paints with an independent calculation per pixel: the shape's offset at
  // the pixel centre is put through the soft edge ramp. The phase is given as 0 to 1 and assumes a
  // filter set up by Prepare, with its length of 1000.
  auto c = test::OneCell(W, H);
  f->SetPhaseOffs(float(phase * 1000));
  f->GenPhase(c.Get());
  const std::vector<float> cover = test::Coverage(c->Triangles(), W, H);
  // The edge depends on the filter's current phase, so it may only be asked for after
  // SetPhaseOffs.
  const double edge = test::ShapeEdge(f);
  int bad = 0;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      // Within the alpha tolerance of the measure taken a tenth of a pixel either way (the polygons
      // that stand in for curves).
      const double m = test::ShapeOffset(f, x + 0.5, y + 0.5);
      // Starts as an empty range, with the low end above the high one, so that the first sample
      // sets both.
      float lo = 255, hi = 0;
      for (const double dm : {-0.1, 0.0, 0.1}) {
        const float e = test::RampAlpha(m + dm, edge, f->SoftWidth);
        lo = std::min(lo, e);
        hi = std::max(hi, e);
      }
      // Pixels that no triangle touches are reported as -1; for the comparison they count as fully
      // transparent.
      const float actual = std::max(cover[size_t(y) * W + x], 0.0f);
      // The counter stands behind the range test, so it counts each bad pixel, while only the
      // first three are printed. A broken shape would otherwise give up to 9600 messages.
      if ((actual < lo - tolerance || actual > hi + tolerance) && ++bad <= 3)
        ADD_FAILURE() << f->ClassName() << " at " << phase << ": pixel " << x << "," << y << " " << actual
                      << " instead of " << lo << ".." << hi;
    }
  EXPECT_EQ(bad, 0);
}

// Kinds 0 to 4 take the centre as fractions of the rectangle, where values outside 0..1 put it
// outside. Kinds 5 to 7 are diagonal bands given by mode and corner, which ignore cx and cy. A new
// kind also means raising the loop bounds of the tests that run to 8.
TRef<TCommonFilter> MakeShape(int kind, float cx, float cy) {
  switch (kind) {
    case 0:
      return New<TCircleFilter>(cx, cy, false);
    case 1:
      return New<THLines>(cx, cy);
    case 2:
      return New<TVLines>(cx, cy);
    case 3:
      return New<TRhombFilter>(cx, cy);
    case 4:
      return New<TSquareFilter>(cx, cy);
    case 5:
      return TDiagLines::CreateEx(10, 1);
    case 6:
      return TDiagLines::CreateEx(10, 4);
    default:
      return TDiagLines::CreateEx(8, 2);
  }
}

TEST(ShapeWipes, EveryShapesMeshFollowsItsMeasureWithTheSoftEdge) {
  for (int kind = 0; kind < 8; ++kind)
    for (const bool reverse : {false, true}) {
      TRef<TCommonFilter> f = MakeShape(kind, 0.4f, 0.55f);
      // Toggled rather than assigned, because CreateEx may already have set Reverse for a diagonal
      // shape; this way both directions get tested whatever the shape started with.
      f->Reverse = f->Reverse != reverse;
      Prepare(f.Get(), 30);
      for (const double phase : {0.0, 0.25, 0.5, 0.75, 1.0}) ExpectShapeMesh(f.Get(), phase, 3);
    }
}

TEST(ShapeWipes, NothingShowsAtTheStartAndAllAtTheEndReversedTheOtherWayRound) {
  for (int kind = 0; kind < 8; ++kind)
    for (const bool reverse : {false, true}) {
      TRef<TCommonFilter> f = MakeShape(kind, 0.3f, 0.7f);
      f->Reverse = reverse;
      Prepare(f.Get(), 20);
      SCOPED_TRACE(std::string(f->ClassName()) + (reverse ? " reversed" : ""));
      auto c = test::OneCell(W, H);
      f->SetPhaseOffs(0);
      f->GenPhase(c.Get());
      // At phase 0 a forward shape must hand over no triangle at all, not merely transparent ones.
      // A reversed shape starts with the full picture and so must draw.
      EXPECT_EQ(c->Triangles().empty(), !reverse);
      for (const double phase : {0.0, 1.0}) {
        c->ResetCalls();
        f->SetPhaseOffs(float(phase * 1000));
        f->GenPhase(c.Get());
        // The whole picture is due at the end when running forward and at the start when reversed.
        const bool whole = (phase == 1.0) != reverse;
        const std::vector<float> cover = test::Coverage(c->Triangles(), W, H);
        int shown = 0;
        // Counts pixels at full alpha, with half a level of slack for the interpolation across
        // triangles.
        for (float a : cover) shown += a >= 254.5f;
        EXPECT_EQ(shown, whole ? W * H : 0) << phase;
      }
    }
}

// Without a ramp there are no bands, so every vertex has to carry 255. The mesh is then compared
// with the measure at a tighter tolerance of 1, against 3 for the soft edges.
TEST(ShapeWipes, ASoftWidthOfZeroDrawsOnlyTheCore) {
  TRef<TCommonFilter> f = New<TCircleFilter>(0.5f, 0.5f, false);
  Prepare(f.Get(), 0);
  auto c = test::OneCell(W, H);
  f->SetPhaseOffs(500);
  f->GenPhase(c.Get());
  const auto tris = c->Triangles();
  ASSERT_FALSE(tris.empty());
  for (const auto& t : tris)
    for (const TPointInfo& p : t) EXPECT_EQ(p.A, 255.0f);
  ExpectShapeMesh(f.Get(), 0.5, 1);
}

// Collects the triangles a shape hands to its OnTriangle.
struct TTriangleLog {
  std::vector<std::vector<TPointInfo>> Tris;
  // The span only refers to points owned by the caller, so they are copied to remain readable
  // after the call.
  void Add(std::span<const TPointInfo> p) { Tris.emplace_back(p.begin(), p.end()); }
};

TEST(ShapeWipes, ACentreFarOutsideGivesADefinedMeshOrNone) {
  // The factors are fractions of the rectangle: 1e38 times the width of 120 already overflows a
  // float, and -1e30 overflows once it is squared. Infinity and NaN go in directly.
  for (const float far : {1e6f, -1e30f, 1e38f, INFINITY, NAN})
    for (int kind = 0; kind < 5; ++kind) {
      TRef<TCommonFilter> f = MakeShape(kind, far, 0.5f);
      SCOPED_TRACE(std::string(f->ClassName()) + " " + std::to_string(far));
      Prepare(f.Get(), 10);
      auto c = test::OneCell(W, H);
      // Failed assertions are printed to standard output, so the output is captured to prove that
      // none fired. It is set up before the first GenPhase.
      test::TStdOutCapture out;
      for (const double phase : {0.0, 0.5, 1.0}) {
        f->SetPhaseOffs(float(phase * 1000));
        f->GenPhase(c.Get());
      }
      EXPECT_FALSE(out.Contains("Assertion")) << out.Text();
      // The calls are not reset between the phases, so this goes over the triangles of all three.
      for (const auto& t : c->Triangles())
        for (const TPointInfo& p : t) {
          EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.A));
          EXPECT_TRUE(p.X >= 0 && p.X <= W && p.Y >= 0 && p.Y <= H) << "cut to the grid";
        }
    }
}

// The centre (-0.5, 0.5) lies at x = -60, 60 pixels from the left edge. The centre (1.5, 2) lies
// at (180, 160), and its nearest point is the corner (120, 80), at a distance of hypot(60, 80) =
// 100. A centre inside has a distance of 0.
TEST(ShapeWipes, TheCircleIsARingOf128SegmentsOr256WithItsCentreOutside) {
  struct TCase {
    float Cx, Cy;
    int32_t Segments;
    float Near;
  } cases[] = {{0.5f, 0.5f, 128, 0}, {-0.5f, 0.5f, 256, 60}, {1.5f, 2, 256, std::hypot(60.0f, 80.0f)}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Cx);
    auto f = New<TCircleFilter>(k.Cx, k.Cy, false);
    Prepare(f.Get(), 10);
    EXPECT_EQ(f->Segments, k.Segments);
    EXPECT_NEAR(f->Near, k.Near, 1e-3);
    // The farthest point of a rectangle is one of its corners, so trying all four is enough. For
    // the centred circle that is hypot(60, 40) = 72.1, which makes MaxOffs 82.1 with the soft
    // width.
    double far = 0;
    for (const float x : {0.0f, float(W)})
      for (const float y : {0.0f, float(H)})
        far = std::max(far, std::hypot(double(x) - f->Center.X, double(y) - f->Center.Y));
    EXPECT_NEAR(f->Far, far, 1e-3);
    EXPECT_NEAR(f->MaxOffs, far - k.Near + 10, 1e-3);
    TTriangleLog log;
    // Catches the triangles straight from the shape, without a controller. The log is bound by its
    // address and has to be alive for every DrawPart that follows.
    f->OnTriangle = TMethod<void(std::span<const TPointInfo>)>::Of<&TTriangleLog::Add>(&log);
    // Inner and outer radius get different alphas, so the check below can tell from a point's
    // alpha on which of the two circles it must lie.
    f->DrawPart(0, 5, 9, 200, 100);
    ASSERT_EQ(log.Tris.size(), size_t(k.Segments)) << "a ring of one triangle per segment";
    for (const auto& t : log.Tris)
      for (const TPointInfo& p : t) {
        const double rho = std::hypot(p.X - f->Center.X, p.Y - f->Center.Y);
        EXPECT_NEAR(rho, p.A == 200 ? 5 + k.Near : 9 + k.Near, 1e-3) << "radii start at the distance";
      }
    // The ring closes exactly on its first points.
    EXPECT_FLOAT_EQ(log.Tris.back()[2].X, log.Tris.front()[1].X);
    log.Tris.clear();
    // With the centre inside, the core needs one triangle for every two segments, 64 of 128. With
    // the centre outside it is a ring that starts at radius Near and takes the full 256.
    f->DrawPart(-1, 0, 9, 255, 255);
    EXPECT_EQ(log.Tris.size(), size_t(k.Near > 0 ? k.Segments : k.Segments / 2))
        << "the core is a fan when the centre is inside";
  }
}

// MaxOffs is the distance from the centre to the farther edge plus the soft width of 8. A centre
// at 0.25 lies at x = 30, so the farther edge is 90 away; at -0.5 it lies at x = -60 and the far
// edge is 180 away.
TEST(ShapeWipes, BandsReachThePartOfTheRectangleFarthestFromTheCentre) {
  struct TCase {
    float Cx;
    float MaxOffs;
  } cases[] = {{0.5f, 60 + 8}, {0, 120 + 8}, {1, 120 + 8}, {0.25f, 90 + 8}, {-0.5f, 180 + 8}};
  for (const TCase& c : cases) {
    auto h = New<THLines>(c.Cx, 0.5f);
    Prepare(h.Get(), 8);
    EXPECT_FLOAT_EQ(h->MaxOffs, c.MaxOffs) << c.Cx;
    auto v = New<TVLines>(0.5f, c.Cx);
    Prepare(v.Get(), 8);
    // TVLines measures along the height, so the reach is scaled by H / W, but the soft width is
    // not and is taken out first: 60 becomes 40, plus 8 gives 48.
    EXPECT_FLOAT_EQ(v->MaxOffs, (c.MaxOffs - 8) * H / W + 8) << c.Cx;
  }
}

TEST(ShapeWipes, DiagonalBandsStartAtTheirCorner) {
  struct TCase {
    int32_t Mode, Corner;
    TStartPos Start;
    bool Flip, Reverse;
    TPoint FirstShown;  // a pixel shown early
    TPoint LastShown;   // a pixel still hidden then
  } cases[] = {
      {10, 1, sp_Left, false, false, {0, 0}, {W - 1, H - 1}},
      {10, 2, sp_Right, false, false, {W - 1, H - 1}, {0, 0}},
      {10, 3, sp_Left, true, false, {0, H - 1}, {W - 1, 0}},
      {10, 4, sp_Right, true, false, {W - 1, 0}, {0, H - 1}},
      // From the middle diagonal; the reversed ones shrink towards it.
      {8, 1, sp_Center, false, true, {W / 2, H / 2}, {0, 0}},
      {8, 2, sp_Center, false, false, {W / 2, H / 2}, {W - 1, H - 1}},
      {8, 3, sp_Center, true, true, {W / 2, H / 2}, {W - 1, 0}},
      {8, 4, sp_Center, true, false, {W / 2, H / 2}, {0, H - 1}},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(std::to_string(k.Mode) + "/" + std::to_string(k.Corner));
    TRef<TDiagLines> d = TDiagLines::CreateEx(k.Mode, k.Corner);
    EXPECT_EQ(d->StartPos, k.Start);
    EXPECT_EQ(d->Flip, k.Flip);
    EXPECT_EQ(d->Reverse, k.Reverse);
    Prepare(d.Get(), 10);
    auto c = test::OneCell(W, H);
    // A reversed shape at 850 shows as much as a forward one at 150, so one pair of pixels and
    // limits serves both kinds.
    d->SetPhaseOffs(k.Reverse ? 850 : 150);
    d->GenPhase(c.Get());
    const std::vector<float> cover = test::Coverage(c->Triangles(), W, H);
    EXPECT_GT(cover[size_t(k.FirstShown.Y) * W + k.FirstShown.X], 200.0f);
    EXPECT_LT(cover[size_t(k.LastShown.Y) * W + k.LastShown.X], 1.0f);
  }
  // A mode that is not in the table gets the same settings as mode 10 with corner 1, whatever the
  // corner.
  TRef<TDiagLines> other = TDiagLines::CreateEx(3, 2);
  EXPECT_EQ(other->StartPos, sp_Left);
  EXPECT_FALSE(other->Flip);
  EXPECT_FALSE(other->Reverse);
}

// The rhomb adds the distances along x and y; the square takes the larger one after stretching y
// by W / H = 1.5. Shift is the offset at which the shape first touches the rectangle, and MaxOffs
// counts from there. For the centre above, at (60, -20), the rhomb touches at 20 and its farthest
// corner is at 60 + 100 = 160, so MaxOffs is 160 - 20 + 10 = 150.
TEST(ShapeWipes, RhombAndSquareReachesForACentreInsideAboveBesideAndBeyondACorner) {
  // The rectangle is 120 x 80; the soft width 10.
  struct TCase {
    float Cx, Cy;
    float RhombShift, RhombMax;
    float SquareShift, SquareMax;
  } cases[] = {
      {0.25f, 0.5f, 0, 90 + 40 + 10, 0, std::max(40 * 1.5f, 90.0f) + 10},            // inside
      {0.5f, -0.25f, 20, 60 + 80 + 10, 20 * 1.5f, 120 + 10},                         // above
      {1.5f, 0.25f, 60, 60 + 120 + 10, 60, 120 + 10},                                // beside
      {-0.25f, 1.5f, 30 + 40, 120 + 80 + 10, std::min(40 * 1.5f, 30.0f), 120 + 10},  // beyond a corner
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Cx) + "," + std::to_string(c.Cy));
    auto r = New<TRhombFilter>(c.Cx, c.Cy);
    Prepare(r.Get(), 10);
    EXPECT_FLOAT_EQ(r->Shift, c.RhombShift);
    EXPECT_FLOAT_EQ(r->MaxOffs, c.RhombMax);
    auto s = New<TSquareFilter>(c.Cx, c.Cy);
    Prepare(s.Get(), 10);
    EXPECT_FLOAT_EQ(s->Shift, c.SquareShift);
    EXPECT_FLOAT_EQ(s->MaxOffs, c.SquareMax);
    EXPECT_DOUBLE_EQ(s->Aspect, 80.0 / 120) << "H / W once found";
  }
}

// The target is twice the filter rectangle in both directions. The centre (50, 25) goes to the
// target's centre (110, 70), and a point 10 to its right lands 20 to the right, at 130. Alphas
// pass through unchanged. Prepare is not used here because it would make both rectangles equal.
TEST(ShapeWipes, TrianglesAreMappedFromTheFilterRectangleToTheTargetAboutTheCentre) {
  auto f = New<THLines>(0.5f, 0.5f);
  f->Init(TRect{0, 0, 100, 50}, 1000, 0);
  f->TargetRect = TRect{10, 20, 210, 120};
  TTriangleLog log;
  f->OnTriangle = TMethod<void(std::span<const TPointInfo>)>::Of<&TTriangleLog::Add>(&log);
  const TPointInfo tri[3] = {{50, 25, 1}, {60, 25, 2}, {50, 0, 3}};
  f->FOnTriangle(tri);
  ASSERT_EQ(log.Tris.size(), 1u);
  ExpectPoint(log.Tris[0][0], 110, 70, 1);
  ExpectPoint(log.Tris[0][1], 130, 70, 2);
  ExpectPoint(log.Tris[0][2], 110, 20, 3);
}

// ---------------------------------------------------------------------------------------------
// Mosaic

// The generator's steps as the show's seed rule defines them.
std::vector<std::vector<int32_t>> ExpectedCells(uint32_t seed, int32_t cols, int32_t rows, float appearance) {
  // Cells are stored by column and then row, yet the loops below draw the numbers row by row. Both
  // orders matter: swapping the loops gives the same numbers in other cells.
  std::vector<std::vector<int32_t>> cells(size_t(cols), std::vector<int32_t>(size_t(rows), 0));
  uint32_t state = seed;
  // Cut to a whole number first: an appearance of 7.5 gives a spread of 750 and start levels from
  // 0 to 749.
  const float spread = float(int32_t(appearance * 100));
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      // Relies on unsigned arithmetic wrapping at 32 bits; a wider type would give another
      // sequence.
      state = state * 1664525u + 1013904223u;
      // Keeps the low 23 bits as the mantissa and adds the exponent of 1.0, which makes a float
      // from 1 up to but not including 2. Taking 1 away below leaves a fraction under 1, so the
      // spread itself is never reached.
      const uint32_t bits = (state & 0x007FFFFFu) | 0x3F800000u;
      float f;
      std::memcpy(&f, &bits, 4);
      cells[size_t(c)][size_t(r)] = int32_t(std::trunc((f - 1) * spread));
    }
  return cells;
}

TEST(Mosaic, OneSeedGivesOnePatternOfStartLevels) {
  auto f = New<TRandomFilter>(6, 4, 12345u);
  f->Appearance = 7.5f;
  Prepare(f.Get());
  EXPECT_EQ(f->Cells, ExpectedCells(12345u, 6, 4, 7.5f));
  const auto first = f->Cells;
  // The generator has to start again from the stored seed at each Init instead of running on from
  // where it stopped.
  f->Init(kRect, 1000, 0);
  EXPECT_EQ(f->Cells, first) << "a new Init rebuilds the same pattern";
  auto other = New<TRandomFilter>(6, 4, 54321u);
  other->Appearance = 7.5f;
  Prepare(other.Get());
  EXPECT_NE(other->Cells, first);
}

// The alpha of every cell at a phase, from the recorded mesh (-1: not drawn), column by column.
std::vector<float> CellAlphas(TRandomFilter* f, double phase) {
  auto c = test::OneCell(W, H);
  f->SetPhaseOffs(float(phase * 1000));
  f->GenPhase(c.Get());
  const std::vector<float> cover = test::Coverage(c->Triangles(), W, H);
  std::vector<float> alphas;
  for (int32_t j = 0; j < f->Cols; ++j)
    for (int32_t i = 0; i < f->Rows; ++i) {
      // Samples the pixel at the cell's centre, away from the edges shared with its neighbours.
      // With 6 columns on 120 pixels a cell is 20 wide, and column 0 is read at x = 10. The order,
      // columns outside and rows inside, is the one the callers walk through.
      const int32_t x = int32_t((j + 0.5) * W / f->Cols), y = int32_t((i + 0.5) * H / f->Rows);
      alphas.push_back(cover[size_t(y) * W + x]);
    }
  return alphas;
}

TEST(Mosaic, CellsFadeInOverTwoHundredFiftyFiveLevelsFromTheirOwnStart) {
  auto f = New<TRandomFilter>(6, 4, 99u);
  f->Appearance = 10;
  Prepare(f.Get());
  for (const double phase : {0.0, 0.3, 0.5, 0.8, 1.0}) {
    SCOPED_TRACE(phase);
    // The level climbs from -256 to 1000 over the phase. At 0.5 it is 1256 * 0.5 - 256 = 372.
    const int32_t level = int32_t(std::trunc((10 * 100.0 + 256) * phase - 256));
    const std::vector<float> alphas = CellAlphas(f.Get(), phase);
    size_t n = 0;
    for (int32_t j = 0; j < 6; ++j)
      for (int32_t i = 0; i < 4; ++i, ++n) {
        // How far the level still is below the cell's start. At level 372 a cell starting at 400
        // has k = 28 and alpha 227, one starting at 700 has k = 328 and is not drawn, and one
        // starting at 300 is already opaque.
        const int32_t k = f->Cells[size_t(j)][size_t(i)] - level;
        const float expected = k >= 255 ? -1.0f : k < 0 ? 255.0f : float(255 - k);
        EXPECT_NEAR(alphas[n], expected, 1e-3) << j << "," << i;
        if (phase == 0) {
          EXPECT_EQ(alphas[n], -1.0f) << "nothing at the start";
        }
        if (phase == 1) {
          EXPECT_EQ(alphas[n], 255.0f) << "every cell at the end";
        }
      }
  }
}

// Appearance is left as constructed, which has to act as 0: all cells then start at level 0. At
// phase 0.6 the level is 153.6 - 256, cut to -102, and each cell shows alpha 153.
TEST(Mosaic, AppearanceZeroFadesAllCellsTogether) {
  auto f = New<TRandomFilter>(5, 3, 7u);
  Prepare(f.Get());
  for (const double phase : {0.2, 0.6, 0.9}) {
    const std::vector<float> alphas = CellAlphas(f.Get(), phase);
    const int32_t level = int32_t(std::trunc(256 * phase - 256));
    const float expected = -level >= 255 ? -1.0f : float(255 + level);
    for (float a : alphas) EXPECT_NEAR(a, expected, 1e-3) << phase;
  }
}

// Negative counts become 0 and huge ones are cut to one cell per pixel, which keeps the table at
// 120 x 80 cells instead of trying to allocate billions. At the end of the phase each cell is
// drawn with two triangles, 19200 for the largest grid; an empty grid draws none.
TEST(Mosaic, EmptyNegativeAndHugeGridsStayBounded) {
  struct TCase {
    int32_t Cols, Rows;
    int32_t UsedCols, UsedRows;
  } cases[] = {{0, 5, 0, 5}, {5, 0, 5, 0}, {-3, 4, 0, 4}, {1000000000, 2000000000, W, H}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Cols);
    auto f = New<TRandomFilter>(c.Cols, c.Rows, 1u);
    f->Appearance = 1;
    Prepare(f.Get());
    EXPECT_EQ(f->Cols, c.UsedCols);
    EXPECT_EQ(f->Rows, c.UsedRows);
    EXPECT_EQ(f->Cells.size(), size_t(c.UsedCols));
    auto ctl = test::OneCell(W, H);
    f->SetPhaseOffs(1000);
    f->GenPhase(ctl.Get());
    EXPECT_EQ(ctl->Triangles().size(), size_t(2) * c.UsedCols * c.UsedRows);
  }
}

// ---------------------------------------------------------------------------------------------
// Slide and push

// The offset of the destination from the source in every map triangle recorded.
std::vector<TFloatPoint> MapShifts(TRecController* c) {
  // Gives three shifts per triangle. The alpha is checked along the way, since a moved picture has
  // to stay opaque.
  std::vector<TFloatPoint> shifts;
  for (const TTileCall& call : c->AllCalls())
    if (call.Kind == "map")
      for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(call.Points[k].A, 255.0f);
        shifts.push_back(TFloatPoint{call.Dst[k].X - call.Points[k].X, call.Dst[k].Y - call.Points[k].Y});
      }
  return shifts;
}

template <class F>
void ExpectShiftedPicture() {
  // The offsets at phase 0 are one full size: direction 1 enters from the left, 2 from the right,
  // 3 from the top and 4 from the bottom. What remains shrinks with 1 - phase, so direction 1
  // stands at -90 at phase 0.25.
  struct TCase {
    int32_t Direction;
    float Dx0, Dy0;  // at phase 0
  } cases[] = {{1, -W, 0}, {2, W, 0}, {3, 0, -H}, {4, 0, H}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Direction);
    auto f = New<F>(c.Direction);
    EXPECT_TRUE(f->ExpandEdges);
    Prepare(f.Get());
    for (const double phase : {0.0, 0.25, 1.0}) {
      auto ctl = test::OneCell(W, H);
      f->SetPhaseOffs(float(phase * 1000));
      f->GenPhase(ctl.Get());
      const std::vector<TTileCall>& calls = ctl->Tile(0, 0)->Calls;
      // One begin, two textured triangles and one end.
      ASSERT_EQ(calls.size(), 4u);
      EXPECT_TRUE(calls[0].UseTexture);
      EXPECT_FALSE(calls[0].ColorAlpha);
      // The source points cover the full picture at each phase; only the destination moves.
      ExpectPoint(calls[1].Points[0], 0, 0, 255);
      ExpectPoint(calls[1].Points[1], W, 0, 255);
      ExpectPoint(calls[1].Points[2], 0, H, 255);
      ExpectPoint(calls[2].Points[0], W, H, 255);
      for (const TFloatPoint& s : MapShifts(ctl.Get())) {
        EXPECT_FLOAT_EQ(s.X, float(c.Dx0 * (1 - phase))) << phase;
        EXPECT_FLOAT_EQ(s.Y, float(c.Dy0 * (1 - phase))) << phase;
      }
    }
  }
}

TEST(SlideAndPush, ThePictureEntersAFullViewportAwayAndEndsInPlace) {
  ExpectShiftedPicture<TSlideFilter>();
  ExpectShiftedPicture<TPushFilter>();
}

TEST(SlideAndPush, OnlyTheVisiblePartOfEachCellIsMapped) {
  auto f = New<TSlideFilter>(2);
  Prepare(f.Get());
  auto ctl = test::OneCell(W, H);
  // The viewport is larger than the cell on the right but cuts it at the left and top, so mapping
  // starts at (10, 20). The travel is based on the viewport's width of 190, not on the cell's 120,
  // hence 95 at half phase.
  ctl->Viewport = TRect{10, 20, 200, 60};
  f->SetPhaseOffs(500);
  f->GenPhase(ctl.Get());
  const std::vector<TTileCall>& calls = ctl->Tile(0, 0)->Calls;
  ASSERT_EQ(calls.size(), 4u);
  ExpectPoint(calls[1].Points[0], 10, 20, 255);
  ExpectPoint(calls[1].Dst[0], 10 + 95, 20, 255);  // half the viewport's width
  ctl->ResetCalls();
  ctl->Viewport = TRect{200, 200, 300, 300};
  f->GenPhase(ctl.Get());
  // Not even a begin or end may be recorded for such a cell.
  EXPECT_TRUE(ctl->Tile(0, 0)->Calls.empty()) << "a cell outside the viewport is skipped";
}

TEST(SlideAndPush, ReversingThePushTwiceRestoresIt) {
  // Directions swap in pairs while the phase is mirrored within the length, 300 to 1000 - 300 =
  // 700. An unknown direction such as 7 stays as it is, so calling twice restores that one too.
  struct TCase {
    int32_t Direction, Reversed;
  } cases[] = {{1, 2}, {2, 1}, {3, 4}, {4, 3}, {7, 7}};
  for (const TCase& c : cases) {
    auto f = New<TPushFilter>(c.Direction);
    Prepare(f.Get());
    f->SetPhaseOffs(300);
    f->RevDirOffs();
    EXPECT_EQ(f->Direction, c.Reversed);
    EXPECT_EQ(f->PhaseOffs, 700.0f);
    f->RevDirOffs();
    EXPECT_EQ(f->Direction, c.Direction);
    EXPECT_EQ(f->PhaseOffs, 300.0f);
  }
}

// ---------------------------------------------------------------------------------------------
// Overturn and two slides

TEST(Overturn, TheEaseCurveIsSlowAtBothEnds) {
  // The first half is 2 * F * F, so 0.25 gives 0.125; the second half is the same curve turned
  // round, 1 - 2 * (1 - F) squared, so 0.75 gives 0.875.
  struct TCase {
    double F, E;
  } cases[] = {{0, 0}, {0.25, 0.125}, {0.5, 0.5}, {0.75, 0.875}, {1, 1}};
  for (const TCase& c : cases) EXPECT_DOUBLE_EQ(EaseInOut(c.F), c.E) << c.F;
}

// Every map3d call of a recorded frame.
std::vector<TTileCall> Maps3D(TRecController* c) {
  // The calls are copied, so the result stays usable after the controller's calls have been reset.
  std::vector<TTileCall> maps;
  for (const TTileCall& call : c->AllCalls())
    if (call.Kind == "map3d") maps.push_back(call);
  return maps;
}

TEST(Overturn, TheCardFacesTheViewerAtTheStartAndIsEdgeOnHalfWay) {
  auto f = New<TOverturnEffect>(2, 0.5f, false, false);
  EXPECT_TRUE(f->ExpandEdges);
  Prepare(f.Get());
  struct TCase {
    double Phase;
    float Light;
  } cases[] = {{0, 255}, {0.5, 100}, {0.25, 210}, {1, 255}};
  for (const TCase& c : cases) {
    auto ctl = test::OneCell(W, H);
    f->SetPhaseOffs(float(c.Phase * 1000));
    f->GenPhase(ctl.Get());
    const auto maps = Maps3D(ctl.Get());
    ASSERT_EQ(maps.size(), 2u);
    // The light travels in the alpha of the vertices and is the same at every corner, lowest when
    // the card is edge-on.
    for (const TTileCall& m : maps)
      for (const TPointInfo& p : m.Points) EXPECT_NEAR(p.A, c.Light, 1e-3) << c.Phase;
  }
  // At phase 0 the slide lies on the card rectangle, flat.
  auto ctl = test::OneCell(W, H);
  f->SetPhaseOffs(0);
  f->GenPhase(ctl.Get());
  for (const TTileCall& m : Maps3D(ctl.Get()))
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(m.Dst3D[k].X, m.Points[k].X, 1e-3);
      EXPECT_NEAR(m.Dst3D[k].Y, m.Points[k].Y, 1e-3);
      EXPECT_NEAR(m.Dst3D[k].Z, 0, 1e-3);
    }
}

TEST(Overturn, EveryTileIsFirstFilledBlack) {
  auto f = New<TOverturnEffect>(3, 0.5f, true, true);
  // Built with direction 3, the effect holds 7: one of the two flags moves the direction on by 4,
  // while Smooth is kept separately.
  EXPECT_EQ(f->Direction, 7);
  EXPECT_TRUE(f->Smooth);
  const TRect r{0, 0, 120, 80};
  Prepare(f.Get(), 0, r);
  auto ctl = New<TRecController>();
  const float xs[] = {0, 60, 120};
  const float ys[] = {0, 40, 80};
  ctl->Init(xs, ys);
  f->SetPhaseOffs(200);
  f->GenPhase(ctl.Get());
  // Four tiles, each with a begin and an end in two passes, make 16 entries. Finding a begin at
  // each even place among the first eight shows that a tile is ended before the next one begins.
  ASSERT_EQ(ctl->Log.size(), 16u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ctl->Log[2 * i].substr(0, 5), "begin");
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t row = 0; row < 2; ++row) {
      const std::vector<TTileCall>& calls = ctl->Tile(c, row)->Calls;
      // Per tile: begin, two black triangles, end, then begin, two card triangles, end. The fill
      // has no texture, while the card needs ColorAlpha for its light. Black has to come first or
      // it would cover the card.
      ASSERT_EQ(calls.size(), 8u);
      EXPECT_FALSE(calls[0].UseTexture);
      EXPECT_FALSE(calls[0].ColorAlpha);
      EXPECT_EQ(calls[1].Kind, "color");
      EXPECT_EQ(calls[2].Kind, "color");
      for (const TFColorA& col : calls[1].Colors) EXPECT_EQ(col, CLA_BLACK);
      EXPECT_EQ(calls[3].Kind, "end");
      EXPECT_TRUE(calls[4].UseTexture);
      EXPECT_TRUE(calls[4].ColorAlpha);
      EXPECT_EQ(calls[5].Kind, "map3d");
    }
}

TEST(Overturn, TheCardTurnsBehindTheScreenUnlessCentredAndItsBackIsNotMirrored) {
  auto f = New<TOverturnEffect>(2, 0.5f, false, false);
  const TRect r{0, 0, 120, 80};
  std::array<T3DPointInfo, 4> c{};
  f->MapHor2(r, 0, c, false);
  // Corner order of MapHor2 at angle 0: top right, bottom right, top left, bottom left.
  const float flat[4][3] = {{120, 0, 0}, {120, 80, 0}, {0, 0, 0}, {0, 80, 0}};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(c[k].X, flat[k][0], 1e-4);
    EXPECT_NEAR(c[k].Y, flat[k][1], 1e-4);
    EXPECT_NEAR(c[k].Z, flat[k][2], 1e-4);
  }
  f->MapVert2(r, 0, c, false);
  EXPECT_NEAR(c[0].Y, 80, 1e-4) << "about the horizontal line: corner 0 at the bottom left";
  EXPECT_NEAR(c[1].Y, 0, 1e-4);
  // Angles of both signs, short of and beyond a quarter turn (about 1.57), so that front and back
  // of the card are both tested.
  for (const float angle : {-2.5f, -1.0f, 0.4f, 1.2f, 2.0f, 3.0f}) {
    SCOPED_TRACE(angle);
    for (const bool vertical : {false, true}) {
      if (vertical)
        f->MapVert2(r, angle, c, false);
      else
        f->MapHor2(r, angle, c, false);
      for (const T3DPointInfo& p : c) EXPECT_GE(p.Z, 0.0f);
      if (vertical)
        f->MapVert2(r, angle, c, true);
      else
        f->MapHor2(r, angle, c, true);
      EXPECT_LT(std::min({c[0].Z, c[1].Z, c[2].Z, c[3].Z}), 0.0f) << "centred: one half comes forward";
    }
    // Corner 0 (the slide's right edge) stays right of corner 2 before and after a quarter turn.
    f->MapHor2(r, angle, c, false);
    // Beyond a quarter turn a plain rotation would swap the left and right corners and show the
    // back mirrored. The corner order has to hold at every angle; for MapVert2 the same rule
    // applies to corner 0 staying below corner 1.
    EXPECT_GT(c[0].X, c[2].X);
    f->MapVert2(r, angle, c, false);
    EXPECT_GT(c[0].Y, c[1].Y);
  }
  // Points between the corners follow the card.
  f->MapHor2(r, 1.0f, c, false);
  std::array<T3DPointInfo, 4> placed{};
  // Each point is placed by its position within the rectangle. (60, 40) is the middle, so its X
  // and Z are the means of corners 0 and 2, while points on the right and left edge take over the
  // X of their corner.
  TOverturnEffect::MapHorTile(
      r, c, {TPointInfo{60, 40, 0}, TPointInfo{120, 0, 0}, TPointInfo{0, 80, 0}, TPointInfo{30, 20, 0}},
      placed);
  EXPECT_NEAR(placed[0].X, (c[0].X + c[2].X) / 2, 1e-3);
  EXPECT_NEAR(placed[0].Z, (c[0].Z + c[2].Z) / 2, 1e-3);
  EXPECT_NEAR(placed[1].X, c[0].X, 1e-3);
  EXPECT_NEAR(placed[2].X, c[2].X, 1e-3);
  EXPECT_NEAR(placed[2].Y, 80, 1e-3);
}

TEST(Overturn, ADirectionOutsideTheTableDrawsNothing) {
  for (const int32_t direction : {0, 9}) {
    auto f = New<TOverturnEffect>(direction, 0.5f, false, false);
    Prepare(f.Get());
    auto ctl = test::OneCell(W, H);
    test::TStdOutCapture out;
    f->GenPhase(ctl.Get());
    // The direction is rejected before anything is recorded, so even the black fill is left out.
    EXPECT_TRUE(out.Contains("Assertion: "));
    EXPECT_TRUE(ctl->Log.empty());
  }
}

// A frame consists of two GenPhase calls, one per card, and the effect tells them apart by its own
// counter. The odd call adds the fill's begin, two triangles and end to the four calls of the
// card. Painting it on the even call would wipe out the first card.
TEST(TwoSlides, TheBackgroundIsPaintedOnTheFirstCallOfAFrameOnly) {
  auto f = New<TTwoSlidesEffect>(3, 4, 1, 60);
  EXPECT_TRUE(f->ExpandEdges);
  EXPECT_FLOAT_EQ(f->Tilt, float(std::numbers::pi / 3));
  Prepare(f.Get());
  auto ctl = test::OneCell(W, H);
  f->SetPhaseOffs(100);
  for (int call = 1; call <= 4; ++call) {
    ctl->ResetCalls();
    f->GenPhase(ctl.Get());
    const std::vector<TTileCall>& calls = ctl->Tile(0, 0)->Calls;
    const bool fill = call % 2 == 1;
    ASSERT_EQ(calls.size(), fill ? 8u : 4u) << call;
    EXPECT_EQ(calls[1].Kind, fill ? "color" : "map3d");
  }
  EXPECT_EQ(f->CallCounter, 4);
}

// The card points of the second map3d call of a frame's call (the card, not its reflection).
std::vector<TTileCall> CardMaps(TTwoSlidesEffect* f, TRecController* ctl) {
  // Clears the recorder but not the effect's call counter, so two calls in a row give the two
  // cards of one frame. The order in which a test calls this decides which card it gets.
  ctl->ResetCalls();
  f->GenPhase(ctl);
  return Maps3D(ctl);
}

TEST(TwoSlides, AtTheStartTheOutgoingCardLiesFlatInFrontOfTheRecededIncomingOne) {
  auto f = New<TTwoSlidesEffect>(1, 4, 1, 60);
  Prepare(f.Get());
  auto ctl = test::OneCell(W, H);
  f->SetPhaseOffs(0);
  // Below half: the incoming card first, then the outgoing one.
  const auto incoming = CardMaps(f.Get(), ctl.Get());
  const auto outgoing = CardMaps(f.Get(), ctl.Get());
  ASSERT_EQ(incoming.size(), 4u) << "card and reflection";
  ASSERT_EQ(outgoing.size(), 4u);
  const double s = std::sin(std::numbers::pi / 3);
  // Maps 0 and 1 are the card itself; 2 and 3 are its reflection.
  for (size_t i = 0; i < 2; ++i)
    for (size_t k = 0; k < 3; ++k) {
      const TPointInfo& p = outgoing[i].Points[k];
      EXPECT_NEAR(outgoing[i].Dst3D[k].X, p.X, 1e-3);
      EXPECT_NEAR(outgoing[i].Dst3D[k].Y, p.Y, 1e-3);
      EXPECT_NEAR(outgoing[i].Dst3D[k].Z, 0, 1e-3);
      const TPointInfo& q = incoming[i].Points[k];
      EXPECT_NEAR(incoming[i].Dst3D[k].X, q.X, 1e-3) << "no sideways travel";
      // Receded by the card height x 4 and swung about its leading edge (offset -W: P.X x sin(tilt)).
      EXPECT_NEAR(incoming[i].Dst3D[k].Z, H * 4 + q.X * s, 1e-2);
    }
}

TEST(TwoSlides, HalfWayBothCardsHaveTravelledTheirFullDistance) {
  struct TCase {
    int32_t Direction;
    float Dx, Dy;  // of the outgoing card
  } cases[] = {{1, W, 0}, {2, -W, 0}, {3, 0, H}, {4, 0, -H}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Direction);
    // Without receding and tilt only the sideways travel is left, here set to half the card: at
    // half phase the outgoing card is 60 pixels off in direction 1 and the incoming one 60 pixels
    // the other way.
    auto f = New<TTwoSlidesEffect>(c.Direction, 0, 0.5f, 0);
    Prepare(f.Get());
    auto ctl = test::OneCell(W, H);
    f->SetPhaseOffs(500);
    // From half on: the outgoing card first, then the incoming one.
    const auto outgoing = CardMaps(f.Get(), ctl.Get());
    const auto incoming = CardMaps(f.Get(), ctl.Get());
    ASSERT_EQ(outgoing.size(), c.Direction <= 2 ? 4u : 2u) << "a reflection only for directions 1 and 2";
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(outgoing[0].Dst3D[k].X - outgoing[0].Points[k].X, c.Dx * 0.5f, 1e-3);
      EXPECT_NEAR(outgoing[0].Dst3D[k].Y - outgoing[0].Points[k].Y, c.Dy * 0.5f, 1e-3);
      EXPECT_NEAR(incoming[0].Dst3D[k].X - incoming[0].Points[k].X, -c.Dx * 0.5f, 1e-3);
      EXPECT_NEAR(incoming[0].Dst3D[k].Y - incoming[0].Points[k].Y, -c.Dy * 0.5f, 1e-3);
    }
  }
}

TEST(TwoSlides, TheReflectionFadesFromHalfBrightnessAtTheBottomToNothingAThirdDown) {
  auto f = New<TTwoSlidesEffect>(2, 4, 1, 60);
  Prepare(f.Get());
  auto ctl = test::OneCell(W, H);
  f->SetPhaseOffs(0);
  f->GenPhase(ctl.Get());
  const auto maps = Maps3D(ctl.Get());
  ASSERT_EQ(maps.size(), 4u);
  for (size_t i = 2; i < 4; ++i)
    for (size_t k = 0; k < 3; ++k) {
      const TPointInfo& p = maps[i].Points[k];
      // The reflection uses the slide from a third of its height, 26.4, down to the bottom edge at
      // 80. Alpha is 192 * 1 - 64 = 128 at the bottom and 192 * 0.33 - 64 = -0.64 at the other
      // end, which TruncByte turns into 0.
      EXPECT_GE(p.Y, 0.33f * H - 1e-3f);
      EXPECT_NEAR(p.A, 192 * p.Y / H - 64, 1e-3);
      EXPECT_EQ(TruncByte(p.A), p.Y == H ? 128 : 0) << p.Y;
    }
  // Placed points are mirrored about the bottom edge.
  for (size_t k = 0; k < 3; ++k) EXPECT_GE(maps[2].Dst3D[k].Y, float(H) - 1e-3f);
}

TEST(TwoSlides, ADirectionOutsideTheTableDrawsNothing) {
  auto f = New<TTwoSlidesEffect>(5, 4, 1, 60);
  Prepare(f.Get());
  auto ctl = test::OneCell(W, H);
  test::TStdOutCapture out;
  f->GenPhase(ctl.Get());
  EXPECT_TRUE(out.Contains("Assertion: "));
  EXPECT_TRUE(ctl->Log.empty());
  std::array<T3DPointInfo, 4> placed{};
  // Drops the message of GenPhase, so that the next check can only be met by one from Maping2.
  out.Clear();
  f->Maping2(0.5f, {TPointInfo{1, 2, 0}, TPointInfo{3, 4, 0}, TPointInfo{5, 6, 0}, TPointInfo{7, 8, 0}},
             placed, TSize{10, 20});
  EXPECT_TRUE(out.Contains("Assertion: "));
  // Here the points are still placed in spite of the unknown direction: the first goes from (1, 2)
  // to (11, 22), moved by the full size given.
  EXPECT_NEAR(placed[0].X, 1 + 10 * 1.0, 1e-3) << "the offset as given";
  EXPECT_NEAR(placed[0].Y, 2 + 20 * 1.0, 1e-3);
}

}  // namespace
}  // namespace orv
