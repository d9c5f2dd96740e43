/*
 * Checks curves of up to four control points, from the scalar polynomials up to the walk that
 * flattens a curve into short pieces, and a smoother that eases from one value to another. The
 * point count decides the kind of curve: two make a line, three a quadratic and four a cubic. The
 * drawing helper halves a curve until its flatness test accepts each piece, then hands out the end
 * of that piece; the nearest-point search looks at the same kind of vertices. A helper has to be
 * initialised before it is given its curve, since initialising clears the curve.
 */
#include "foundation/qxSplines.h"

#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

// Takes at most four points; a fifth would be refused and fail the expectation here.
T2DSplineParams Curve(std::initializer_list<TFloatPoint> points) {
  T2DSplineParams c;
  for (const TFloatPoint& p : points) EXPECT_TRUE(c.AddPoint(p));
  return c;
}

// Compares each axis on its own; a tolerance of 0 asks for exact equality.
void ExpectNear(const TFloatPoint& p, const TFloatPoint& q, float tol) {
  EXPECT_NEAR(p.X, q.X, tol);
  EXPECT_NEAR(p.Y, q.Y, tol);
}

TEST(Splines, PolynomialsAgreeWithTheirOptimisedForms) {
  // Worked out, 3 * 0.5 * 0.25 * 1 + 0.125 * 1 = 0.5 for the cubic, and 2 * 0.5 * 0.5 * 1 = 0.5
  // for the quadratic.
  EXPECT_DOUBLE_EQ(CubicSplineOpt(0, 0, 1, 1, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(SquareSplineOpt(0, 1, 0, 0.5), 0.5);
  struct TCase {
    float A, B, C, D;
  };
  // These values are exact as floats, so the tight tolerance below measures the formulas and not
  // the rounding of the inputs.
  for (const TCase& c : {TCase{0, 0, 1, 1}, TCase{-3, 7, 2.5f, 10}, TCase{1, 1, 1, 1}}) {
    for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
      SCOPED_TRACE(testing::Message() << c.A << " " << c.B << " " << c.C << " " << c.D << " t=" << t);
      const double s = 1 - t;
      const double bernsteinCubic =
          s * s * s * c.A + 3 * s * s * t * c.B + 3 * s * t * t * c.C + t * t * t * c.D;
      const double bernsteinSquare = s * s * c.A + 2 * s * t * c.B + t * t * c.C;
      EXPECT_NEAR(CubicSplineOpt(c.A, c.B, c.C, c.D, t), bernsteinCubic, 1e-12);
      EXPECT_NEAR(static_cast<double>(CubicSpline(c.A, c.B, c.C, c.D, t)), bernsteinCubic, 1e-12);
      EXPECT_NEAR(SquareSplineOpt(c.A, c.B, c.C, t), bernsteinSquare, 1e-12);
      EXPECT_NEAR(static_cast<double>(SquareSpline(c.A, c.B, c.C, t)), bernsteinSquare, 1e-12);
    }
  }
}

TEST(Splines, SubdivisionAtTheMiddle) {
  float a = 0, b = 0, c = 1, d = 1;
  // Repeated halving of 0, 0, 1, 1 gives 0, 0.5, 1, then 0.25, 0.75, then 0.5. The left part takes
  // the first value of each row. All of them are exact in binary, so plain equality works.
  CalcCubicSplinLeft(a, b, c, d, 0.5);
  EXPECT_EQ((std::vector<float>{a, b, c, d}), (std::vector<float>{0, 0, 0.25f, 0.5f}));
  // The split overwrites its arguments, so the original values have to be set again before taking
  // the right part.
  a = 0, b = 0, c = 1, d = 1;
  CalcCubicSplinRight(a, b, c, d, 0.5);
  EXPECT_EQ((std::vector<float>{a, b, c, d}), (std::vector<float>{0.5f, 0.75f, 1, 1}));
}

TEST(Splines, SubdivisionPartsFollowTheCurve) {
  const float a = -2, b = 5, c = 0.5f, d = 3;
  for (double t : {0.3, 0.75}) {
    float l[4] = {a, b, c, d}, r[4] = {a, b, c, d};
    CalcCubicSplinLeft(l[0], l[1], l[2], l[3], t);
    CalcCubicSplinRight(r[0], r[1], r[2], r[3], t);
    // A part has its own parameter from 0 to 1. With t = 0.3, u = 0.6 on the left part is 0.18 on
    // the whole curve, and on the right part it is 0.3 + 0.6 * 0.7 = 0.72.
    for (double u : {0.0, 0.25, 0.6, 1.0}) {
      SCOPED_TRACE(testing::Message() << "t=" << t << " u=" << u);
      EXPECT_NEAR(CubicSplineOpt(l[0], l[1], l[2], l[3], u), CubicSplineOpt(a, b, c, d, u * t), 1e-5);
      EXPECT_NEAR(CubicSplineOpt(r[0], r[1], r[2], r[3], u), CubicSplineOpt(a, b, c, d, t + u * (1 - t)),
                  1e-5);
    }
  }
}

TEST(Splines, ControlPointsFromPointsOnTheCurve) {
  double c1 = 0, c2 = 0;
  // The ends are 1 and 6; 4 and -2 are the values the curve must pass at one third and two thirds.
  // The two control values come back in c1 and c2.
  ConvertCubicPoints(c1, c2, 1, 4, -2, 6);
  EXPECT_NEAR(CubicSpline(1, c1, c2, 6, 1.0L / 3), 4, 1e-12);
  EXPECT_NEAR(CubicSpline(1, c1, c2, 6, 2.0L / 3), -2, 1e-12);

  for (double t : {0.3, 0.5, 0.8}) {
    // Solves for the middle control value that takes the curve through 7 at t. For t = 0.5 that is
    // 0.5 + 0.5q - 0.25 = 7, so q = 13.5.
    const double q = ConvertSquarePoints(2, 7, -1, t);
    EXPECT_NEAR(SquareSpline(2, q, -1, t), 7, 1e-9) << t;
  }
  // No quadratic curve exists through a point at the ends: the nearer end comes back.
  struct TCase {
    double T, Result;
  };
  // The weight of the middle value is 2t(1 - t), which vanishes at both ends, so solving for it
  // would divide by almost zero. Within 1e-8 of an end the result is exactly that end's value.
  for (const TCase& c : {TCase{0, 2}, TCase{1, -1}, TCase{1e-8, 2}, TCase{1 - 1e-8, -1}}) {
    EXPECT_EQ(ConvertSquarePoints(2, 7, -1, c.T), c.Result) << c.T;
  }
}

TEST(SplineParams, AddAndEvaluate) {
  T2DSplineParams c;
  // With no points the result is the zero point, and with one point it is that point for any t.
  EXPECT_TRUE(IsEqualFloatPoints(c.GetPoint(0.5), ZERROPOINT));
  EXPECT_TRUE(IsEqualFloatRects(c.GetAroundRect(), NULLFLOATRECT));
  EXPECT_TRUE(c.Add(1, 2));
  EXPECT_TRUE(IsEqualFloatPoints(c.GetPoint(0.7), FloatPoint(1, 2)));
  EXPECT_TRUE(c.Add(3, 6));
  ExpectNear(c.GetPoint(0.25), FloatPoint(1.5f, 3), 0);
  EXPECT_TRUE(c.Add(5, 2));
  // The middle of the quadratic weighs its points 1/4, 1/2, 1/4: x = 0.25 + 1.5 + 1.25 = 3 and y =
  // 0.5 + 3 + 0.5 = 4.
  ExpectNear(c.GetPoint(0.5), FloatPoint(3, 4), 1e-6f);
  EXPECT_TRUE(c.Add(7, 0));
  ExpectNear(c.GetPoint(1), FloatPoint(7, 0), 1e-6f);
  // Full: the fifth point is refused and the four stay.
  EXPECT_FALSE(c.Add(100, 100));
  EXPECT_EQ(c.Count, 4);
  EXPECT_TRUE(IsEqualFloatPoints(c.Points[3], FloatPoint(7, 0)));
  // The box encloses the control points, not the curve itself: its limit of 6 comes from the point
  // (3, 6), which the curve does not reach.
  EXPECT_TRUE(IsEqualFloatRects(c.GetAroundRect(), FloatRect_(1, 0, 7, 6)));
  c.Clear();
  EXPECT_EQ(c.Count, 0);
  // A count the record cannot hold is no curve.
  c.Count = 7;
  EXPECT_TRUE(IsEqualFloatPoints(c.GetPoint(0.5), ZERROPOINT));
  EXPECT_FALSE(c.Add(1, 1));
  c.Count = -1;
  EXPECT_FALSE(c.Add(1, 1));
}

TEST(SplineParams, LevelUpKeepsTheShape) {
  const T2DSplineParams line = Curve({FloatPoint(1, 1), FloatPoint(5, -3)});
  T2DSplineParams c = line;
  // Adds a control point without changing the curve. For this line the new middle point is (3,
  // -1), halfway between the ends.
  ASSERT_TRUE(c.LevelUp());
  EXPECT_EQ(c.Count, 3);
  const T2DSplineParams quad = c;
  ASSERT_TRUE(c.LevelUp());
  EXPECT_EQ(c.Count, 4);
  for (double t : {0.0, 0.1, 0.5, 0.77, 1.0}) {
    SCOPED_TRACE(t);
    ExpectNear(quad.GetPoint(t), line.GetPoint(t), 1e-5f);
    ExpectNear(c.GetPoint(t), line.GetPoint(t), 1e-5f);
  }
  EXPECT_FALSE(c.LevelUp());
  EXPECT_EQ(c.Count, 4);

  const T2DSplineParams bent = Curve({FloatPoint(0, 0), FloatPoint(4, 8), FloatPoint(8, 0)});
  c = bent;
  // The new inner points lie two thirds of the way from each end to the old middle one, here at
  // about (2.67, 5.33) and (5.33, 5.33).
  ASSERT_TRUE(c.LevelUp());
  for (double t : {0.2, 0.5, 0.9}) ExpectNear(c.GetPoint(t), bent.GetPoint(t), 1e-5f);

  T2DSplineParams single = Curve({FloatPoint(1, 1)});
  // One point has no direction to extend, so it is refused and the count stays.
  EXPECT_FALSE(single.LevelUp());
  EXPECT_EQ(single.Count, 1);
}

TEST(SplineParams, CubicParts) {
  const T2DSplineParams c = Curve({FloatPoint(0, 0), FloatPoint(1, 4), FloatPoint(5, 4), FloatPoint(6, 0)});
  const T2DSplineParams left = c.GetCubicLeftPart(0.4);
  const T2DSplineParams right = c.GetCubicRightPart(0.4);
  // The range is cut out at both ends, so u = 0.3 on it is 0.2 + 0.5 * 0.3 = 0.35 on the whole
  // curve.
  const T2DSplineParams range = c.GetCubicRangePart(0.2, 0.7);
  for (double u : {0.0, 0.3, 1.0}) {
    SCOPED_TRACE(u);
    ExpectNear(left.GetPoint(u), c.GetPoint(0.4 * u), 1e-5f);
    ExpectNear(right.GetPoint(u), c.GetPoint(0.4 + 0.6 * u), 1e-5f);
    ExpectNear(range.GetPoint(u), c.GetPoint(0.2 + 0.5 * u), 1e-5f);
  }
  // A reversed range is not cut or turned round; the whole curve comes back, as for 0 to 1.
  const T2DSplineParams reversed = c.GetCubicRangePart(0.7, 0.2);
  const T2DSplineParams whole = c.GetCubicRangePart(0, 1);
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(IsEqualFloatPoints(reversed.Points[k], c.Points[k]));
    EXPECT_TRUE(IsEqualFloatPoints(whole.Points[k], c.Points[k]));
  }
  // Only the left cut, and only the right cut.
  for (double u : {0.25, 0.8}) {
    ExpectNear(c.GetCubicRangePart(0, 0.5).GetPoint(u), c.GetPoint(0.5 * u), 1e-5f);
    ExpectNear(c.GetCubicRangePart(0.5, 1).GetPoint(u), c.GetPoint(0.5 + 0.5 * u), 1e-5f);
  }
}

// Collects what the flattening walk hands out.
struct TCollector {
  std::vector<TFloatPoint> Points;
  std::vector<double> Times;
  void Add(const TFloatPoint& p) { Points.push_back(p); }
  void AddTime(const TFloatPoint& p, double t) {
    Points.push_back(p);
    Times.push_back(t);
  }
};

// The helper is returned by value but its callbacks keep the address of out, so the collector must
// outlive it and must not move.
T2DSplineDrawHelper Helper(const T2DSplineParams& curve, TCollector& out) {
  T2DSplineDrawHelper h;
  // Has to come before the curve is set, because it resets the point count to 0.
  h.InitDef(2.0f);
  h.Params = curve;
  h.OnAddPoint = TAddPointProc::Of<&TCollector::Add>(&out);
  h.OnAddPointTime = TAddPointTimeProc::Of<&TCollector::AddTime>(&out);
  return h;
}

TEST(SplineDraw, InitDefResetsTheCurve) {
  T2DSplineDrawHelper h;
  h.Params = Curve({FloatPoint(0, 0), FloatPoint(1, 1)});
  h.InitDef(3.5f);
  EXPECT_EQ(h.Params.Count, 0);
  EXPECT_EQ(h.Barrier, 3.5f);
  EXPECT_EQ(h.BarrierFunc, &DefaultBarrierFunc);
}

TEST(SplineDraw, DefaultFlatnessTest) {
  const TFloatPoint a = FloatPoint(0, 0), b = FloatPoint(1.5f, 1);
  // The arguments are the curve's middle point, the two chord ends and the limit. A piece is flat
  // when the chord is below the limit on both axes and the middle point is less than half a unit
  // from the chord's middle, here (0.75, 0.5). So 0.99 passes with 0.49 off, and 1.0 fails.
  EXPECT_TRUE(DefaultBarrierFunc(FloatPoint(0.75f, 0.5f), a, b, 2));
  EXPECT_TRUE(DefaultBarrierFunc(FloatPoint(0.75f, 0.99f), a, b, 2));
  EXPECT_FALSE(DefaultBarrierFunc(FloatPoint(0.75f, 1.0f), a, b, 2));     // half a unit off the chord
  EXPECT_FALSE(DefaultBarrierFunc(FloatPoint(0.75f, 0.5f), a, b, 1.5f));  // chord not below the limit
  // The point lies on the chord, but a width of 2 is not below the limit of 2.
  EXPECT_FALSE(DefaultBarrierFunc(FloatPoint(1, 0), a, FloatPoint(2, 0), 2));
}

TEST(SplineDraw, ShortLineGivesItsEndPointOnce) {
  TCollector out;
  Helper(Curve({FloatPoint(0, 0), FloatPoint(1, 1)}), out).Draw();
  // The start of the curve is not handed out; a caller that draws lines has to begin there itself.
  ASSERT_EQ(out.Points.size(), 1u);
  EXPECT_TRUE(IsEqualFloatPoints(out.Points[0], FloatPoint(1, 1)));
}

TEST(SplineDraw, LongLineIsHalvedUntilPiecesAreShort) {
  TCollector out;
  Helper(Curve({FloatPoint(0, 0), FloatPoint(100, 0)}), out).Draw();
  // 100 / 2^6 is the first length below 2.
  ASSERT_EQ(out.Points.size(), 64u);
  for (size_t k = 0; k < out.Points.size(); ++k) EXPECT_NEAR(out.Points[k].X, 100.0 * (k + 1) / 64, 1e-4);
  EXPECT_TRUE(IsEqualFloatPoints(out.Points.back(), FloatPoint(100, 0)));
}

TEST(SplineDraw, CurvesAreFlattenedWithinTheLimits) {
  const std::vector<T2DSplineParams> curves = {
      Curve({FloatPoint(0, 0), FloatPoint(50, 120), FloatPoint(100, 0)}),
      Curve({FloatPoint(0, 0), FloatPoint(0, 80), FloatPoint(90, -80), FloatPoint(90, 0)}),
  };
  for (const T2DSplineParams& curve : curves) {
    SCOPED_TRACE(curve.Count);
    TCollector out;
    Helper(curve, out).Draw();
    ASSERT_GT(out.Points.size(), 8u);
    // The walk leaves out the start, so the first distance is measured from the curve's own first
    // point.
    TFloatPoint prev = curve.Points[0];
    for (const TFloatPoint& p : out.Points) {
      EXPECT_LT(std::fabs(p.X - prev.X), 2.0f);
      EXPECT_LT(std::fabs(p.Y - prev.Y), 2.0f);
      prev = p;
    }
    EXPECT_TRUE(IsEqualFloatPoints(out.Points.back(), curve.Points[curve.Count - 1]));
  }
}

TEST(SplineDraw, DrawToAppendsWhatDrawHandsOut) {
  const std::vector<T2DSplineParams> curves = {
      Curve({FloatPoint(0, 0), FloatPoint(100, 0)}),
      Curve({FloatPoint(0.3f, 0.7f), FloatPoint(50.1f, 120.9f), FloatPoint(100.5f, 0.25f)}),
      Curve({FloatPoint(0, 0), FloatPoint(0, 80), FloatPoint(90, -80), FloatPoint(90, 0)}),
      Curve({FloatPoint(3, 3)}),
  };
  for (const T2DSplineParams& curve : curves) {
    SCOPED_TRACE(curve.Count);
    TCollector out;
    Helper(curve, out).Draw();
    // Appended behind what the buffer already holds, the same points bit for bit.
    std::vector<TFloatPoint> points = {FloatPoint(-1, -1)};
    T2DSplineDrawHelper h;
    // No callbacks are set here: DrawTo writes straight into the buffer and does not need them.
    h.InitDef(2);
    h.Params = curve;
    h.DrawTo(points);
    ASSERT_EQ(points.size(), out.Points.size() + 1);
    for (size_t k = 0; k < out.Points.size(); ++k) {
      // Exact equality is intended, so a change to the arithmetic of one walk has to be made in
      // the other too.
      EXPECT_EQ(points[k + 1].X, out.Points[k].X);
      EXPECT_EQ(points[k + 1].Y, out.Points[k].Y);
    }
  }
}

TEST(SplineDraw, NothingForFewerThanTwoPointsOrWithoutCallback) {
  for (const T2DSplineParams& c : {Curve({}), Curve({FloatPoint(3, 3)})}) {
    TCollector out;
    const T2DSplineDrawHelper h = Helper(c, out);
    h.Draw();
    h.DrawTime(0, 1);
    EXPECT_TRUE(out.Points.empty());
  }
  T2DSplineDrawHelper h;
  h.InitDef(2);
  h.Params = Curve({FloatPoint(0, 0), FloatPoint(100, 0)});
  h.Draw();  // no callback set: nothing to call
  h.DrawTime(0, 1);
}

// Flat once a piece spans at most a quarter of the unit line.
bool FlatAtQuarter(const TFloatPoint&, const TFloatPoint& p1, const TFloatPoint& p2, float) {
  // Looks at x alone, which is enough for a line running to the right. Two halvings give exactly
  // 0.25, and since that is accepted there are four pieces; a strict comparison would give eight.
  return p2.X - p1.X <= 0.25f;
}

TEST(SplineDraw, CustomTestAndTimes) {
  TCollector out;
  T2DSplineDrawHelper h = Helper(Curve({FloatPoint(0, 0), FloatPoint(1, 0)}), out);
  h.BarrierFunc = FlatAtQuarter;
  h.Draw();
  ASSERT_EQ(out.Points.size(), 4u);
  EXPECT_FLOAT_EQ(out.Points[0].X, 0.25f);

  TCollector timed;
  // A new helper replaces the old one, which brings back the default flatness test and sends the
  // points to the second collector.
  h = Helper(Curve({FloatPoint(0, 0), FloatPoint(40, 40), FloatPoint(80, 0)}), timed);
  h.DrawTime(0.25, 0.75);
  ASSERT_FALSE(timed.Times.empty());
  EXPECT_DOUBLE_EQ(timed.Times.back(), 0.75);
  // The strict comparison in the loop also shows that the start time 0.25 is not handed out.
  double prev = 0.25;
  for (size_t k = 0; k < timed.Times.size(); ++k) {
    EXPECT_GT(timed.Times[k], prev);
    prev = timed.Times[k];
    // The times belong to the whole curve, not to the part drawn, so each can be put straight back
    // into GetPoint.
    ExpectNear(timed.Points[k], h.Params.GetPoint(timed.Times[k]), 1e-4f);
  }
}

TEST(SplineDraw, NearestPosition) {
  TCollector unused;
  const T2DSplineDrawHelper h =
      Helper(Curve({FloatPoint(0, 0), FloatPoint(0, 100), FloatPoint(100, 100), FloatPoint(100, 0)}), unused);
  const TFloatPoint onCurve = h.Params.GetPoint(0.3);
  // The result packs two numbers into a point: X is the curve parameter and Y the distance. The
  // parameter is that of a vertex of the flattened curve, hence the loose tolerance.
  const TFloatPoint hit = h.GetNearestPos(onCurve.X, onCurve.Y);
  EXPECT_NEAR(hit.X, 0.3, 0.02);
  EXPECT_LT(hit.Y, 2.0f);

  // The start is nearest, at a distance of sqrt(100 + 100). The search has to consider it
  // separately, because the walk does not hand it out.
  const TFloatPoint before = h.GetNearestPos(-10, -10);
  EXPECT_EQ(before.X, 0.0f);
  EXPECT_FLOAT_EQ(before.Y, std::sqrt(200.0f));

  // An empty or reversed range gives the point at t0 alone.
  const TFloatPoint fixed = h.GetNearestPosEx(100, 0, 0.5, 0.5);
  EXPECT_EQ(fixed.X, 0.5f);
  EXPECT_NEAR(fixed.Y, GetDistance(h.Params.GetPoint(0.5), FloatPoint(100, 0)), 1e-4);
  EXPECT_EQ(h.GetNearestPosEx(100, 0, 0.8, 0.2).X, 0.8f);
  // A single point is never walked.
  TCollector unused2;
  const T2DSplineDrawHelper dot = Helper(Curve({FloatPoint(3, 4)}), unused2);
  const TFloatPoint d = dot.GetNearestPos(0, 0);
  // The parameter stays 0, and the distance to (3, 4) is 5.
  EXPECT_EQ(d.X, 0.0f);
  EXPECT_EQ(d.Y, 5.0f);
}

TEST(SplineDraw, NearestPositionPrefersTheEarlierOfEquallyNearVertices) {
  TCollector unused;
  T2DSplineDrawHelper h = Helper(Curve({FloatPoint(0, 0), FloatPoint(4, 0)}), unused);
  h.Barrier = 10;  // the whole line is one piece: vertices at t = 0 and t = 1 only
  // The point lies on the line, yet the distance is 2, because vertices are compared and not the
  // pieces between them. Both ends are 2 away and the first one is kept.
  const TFloatPoint r = h.GetNearestPos(2, 0);
  EXPECT_EQ(r.X, 0.0f);
  EXPECT_EQ(r.Y, 2.0f);
  // Now the end is nearer, 1.5 against 2.5.
  EXPECT_EQ(h.GetNearestPos(2.5f, 0).X, 1.0f);
}

TEST(Smoother, ThreePhaseProfile) {
  const TRef<TSmoother> s = New<TSmoother>();
  // The arguments are three phase lengths, then the start and end value. The speed rises, stays
  // level and falls. The whole way is speed * (1/2 + 2 + 1/2) = 6, so the level speed is 2. The
  // first phase covers 1, the second 4 and the third 1, which gives the values 1, 5 and 6 at the
  // phase ends.
  s->SetIntervals(1, 2, 1, 0, 6);
  struct TCase {
    float X, Value;
  };
  // Outside the profile the value stays at the nearer end. Inside the first phase it grows with
  // the square: at 0.5 it is 2 * 0.25 / 2 = 0.25.
  for (const TCase& c : {TCase{-1, 0}, TCase{0, 0}, TCase{0.5f, 0.25f}, TCase{1, 1}, TCase{2, 3}, TCase{3, 5},
                         TCase{3.5f, 5.75f}, TCase{4, 6}, TCase{100, 6}}) {
    EXPECT_FLOAT_EQ(s->GetValueFloat(c.X), c.Value) << c.X;
  }
  EXPECT_EQ(s->GetValue(0), 0.0f);
  EXPECT_EQ(s->GetValue(-3), 0.0f);
  EXPECT_FLOAT_EQ(s->GetValue(3), 5.0f);
  EXPECT_FLOAT_EQ(s->GetValue(9), 6.0f);
}

TEST(Smoother, ProfilesAreContinuousAndMonotonic) {
  struct TCase {
    float L1, L2, L3, A, B;
  };
  // Phases of length zero and a falling profile are included, since each phase length is a
  // possible divisor.
  for (const TCase& c : {TCase{1, 2, 1, 0, 6}, TCase{0.5f, 0, 2, 10, -4}, TCase{0, 3, 0, 1, 7},
                         TCase{2, 1, 0, 0, 1}, TCase{0, 0, 3, 0, 9}}) {
    SCOPED_TRACE(testing::Message() << c.L1 << " " << c.L2 << " " << c.L3 << " " << c.A << " " << c.B);
    const TRef<TSmoother> s = New<TSmoother>();
    s->SetIntervals(c.L1, c.L2, c.L3, c.A, c.B);
    const float total = c.L1 + c.L2 + c.L3;
    // Turns a falling profile into a rising one for the check, so one comparison serves both
    // directions.
    const float dir = c.B > c.A ? 1.0f : -1.0f;
    float prev = s->GetValueFloat(0);
    EXPECT_EQ(prev, c.A);
    for (int k = 1; k <= 400; ++k) {
      const float x = total * k / 400;
      const float v = s->GetValueFloat(x);
      EXPECT_GE((v - prev) * dir, -1e-5f) << x;
      // Without a level phase the top speed is twice the average, so one of the 400 steps covers
      // at most 1/200 of the way. The limit of 1/50 leaves room for that but catches a jump.
      EXPECT_LT(std::fabs(v - prev), std::fabs(c.B - c.A) / 50) << x;  // no jump at the phase ends
      prev = v;
    }
    EXPECT_NEAR(prev, c.B, 1e-5f);
  }
}

TEST(Smoother, EmptyProfileSteps) {
  const TRef<TSmoother> s = New<TSmoother>();
  // With no length at all the value is still the start at 0 and becomes the end just after it.
  s->SetIntervals(0, 0, 0, 2, 5);
  EXPECT_EQ(s->GetValueFloat(0), 2.0f);
  EXPECT_EQ(s->GetValueFloat(0.001f), 5.0f);
  // The inverse of a zero length is kept as 0, which avoids an infinite factor in later
  // calculations.
  EXPECT_EQ(s->InvLen1, 0.0f);
  EXPECT_EQ(s->InvLen3, 0.0f);
}

}  // namespace
}  // namespace orv
