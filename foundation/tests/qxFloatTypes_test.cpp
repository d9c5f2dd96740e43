/*
 * Checks the floating-point geometry helpers: rectangles, points, vectors, rotations, basis
 * changes and a sorter for points. Most cases compare against results worked out by hand; where
 * rounding matters they allow a tolerance, elsewhere they demand exact equality. The basis tests
 * follow one cycle: set up a basis, carry a point out into world coordinates, bring it back, and
 * compare it with the start. The sorter tests depend on call order, since SetPoints resets the
 * index order, Sort rearranges the indices, and Find searches the sorted order.
 */
#include "foundation/qxFloatTypes.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// The tolerance is an absolute difference, not a relative one. Passing 0 demands the exact value,
// which the tests use for vectors that must come back unchanged.
void ExpectNear(const TFlatVector& v, float x, float y, float tol = 1e-6f) {
  EXPECT_NEAR(v.X, x, tol);
  EXPECT_NEAR(v.Y, y, tol);
}

void ExpectNear(const T3DVector& v, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(v.X, x, tol);
  EXPECT_NEAR(v.Y, y, tol);
  EXPECT_NEAR(v.Z, z, tol);
}

TEST(FloatGeometry, EmptyRectangleConstant) {
  // Left and Top lie far above Right and Bottom, so this rectangle is inside out and counts as
  // empty, just like the all-zero one.
  EXPECT_EQ(EMPTYFLOATRECT.Left, 3.4e38f);
  EXPECT_EQ(EMPTYFLOATRECT.Top, 3.4e38f);
  EXPECT_EQ(EMPTYFLOATRECT.Right, std::numeric_limits<float>::denorm_min());
  EXPECT_GT(EMPTYFLOATRECT.Bottom, 0.0f);
  EXPECT_TRUE(IsFloatRectEmpty(EMPTYFLOATRECT));
  EXPECT_TRUE(IsFloatRectEmpty(NULLFLOATRECT));
}

TEST(FloatGeometry, BuildersAndConversions) {
  // The arguments are a corner and a size: 1 + 3 = 4 and 2 + 4 = 6 give the right and bottom
  // edges.
  const TFloatRect b = FloatBounds(1, 2, 3, 4);
  EXPECT_TRUE(IsEqualFloatRects(b, FloatRect_(1, 2, 4, 6)));
  EXPECT_EQ(b.GetW(), 3.0f);
  EXPECT_EQ(b.GetH(), 4.0f);
  EXPECT_TRUE(IsEqualFloatPoints(b.TopLeft(), FloatPoint(1, 2)));
  EXPECT_TRUE(IsEqualFloatPoints(b.BottomRight(), FloatPoint(4, 6)));
  TFloatRect moved = b;
  // Setting this corner leaves the top left one alone, so the size changes with it.
  moved.SetBottomRight(FloatPoint(10, 20));
  EXPECT_TRUE(IsEqualFloatRects(moved, FloatRect_(1, 2, 10, 20)));

  EXPECT_TRUE(IsEqualFloatRects(RectToFloatRect(Rect(-1, 2, 3, 4)), FloatRect_(-1, 2, 3, 4)));
  EXPECT_TRUE(IsEqualFloatRects(SizeToFloatRect(Size(5, 6)), FloatRect_(0, 0, 5, 6)));
  EXPECT_TRUE(IsEqualFloatSizes(SizeToFloatSize(Size(5, 6)), FloatSize(5, 6)));
  // Summed in double: the int32 sum would overflow.
  const TFloatPoint c = RectCenter(Rect(2147483600, 1, 2147483647, 4));
  // Floats near 2^31 are 128 apart, so the exact centre cannot be stored and the comparison allows
  // for a few steps of rounding.
  EXPECT_FLOAT_EQ(c.X, 2147483623.5f);
  EXPECT_EQ(c.Y, 2.5f);
  const T3DPoint p = _3DPoint(FloatPoint(1, 2), 3);
  EXPECT_TRUE(IsEqual3DPoints(p, _3DPoint(1, 2, 3)));
  // Vectors run from the first point to the second: 4 - 1, 4 - 2 and 4 - 3.
  const T3DVector v = Get3DVector(p, _3DPoint(4, 4, 4));
  ExpectNear(v, 3, 2, 1);
  ExpectNear(GetFlatVector(FloatPoint(1, 1), FloatPoint(0, 3)), -1, 2);
}

TEST(FloatGeometry, ExactComparisonsAndNaN) {
  // NaN equals nothing, itself included, so a point holding one differs even from its own copy.
  // The two zeros do count as equal.
  EXPECT_FALSE(IsEqualFloatPoints(FloatPoint(NaN, 0), FloatPoint(NaN, 0)));
  EXPECT_TRUE(IsEqualFloatPoints(FloatPoint(0.0f, 1), FloatPoint(-0.0f, 1)));
  // Each edge is compared by itself: 0.05 is below the limit 0.1. In the next check the difference
  // equals the limit, which is already too much.
  EXPECT_TRUE(IsEqualFloatRectsEx(FloatRect_(0, 0, 1, 1), FloatRect_(0.05f, 0, 1, 1.05f), 0.1f));
  EXPECT_FALSE(IsEqualFloatRectsEx(FloatRect_(0, 0, 1, 1), FloatRect_(0.5f, 0, 1, 1), 0.5f));  // strict

  TBasis a{}, b{};
  InitBasis(a, FloatPoint(1, 1), UNITVECTORX, UNITVECTORY);
  b = a;
  b.InvDet = 42;
  EXPECT_TRUE(IsEqualBasises(a, b));  // InvDet is not compared
  b.AxisY.X = 0.5f;
  EXPECT_FALSE(IsEqualBasises(a, b));
  T3DBasis c{}, d{};
  _3DInitBasis(c, ZERROPOINT3D, UNIT3DVECTORX, UNIT3DVECTORY, UNIT3DVECTORZ);
  d = c;
  // As in the flat case, the derived InvDet is left out, so two bases are equal when origin and
  // axes are.
  d.InvDet = 0;
  EXPECT_TRUE(IsEqual3DBasises(c, d));
  d.AxisZ.Z = 2;
  EXPECT_FALSE(IsEqual3DBasises(c, d));

  const T3DPoint p = _3DPoint(1, 2, 3), q = _3DPoint(4, 5, 6), r = _3DPoint(7, 8, 9);
  // These points lie on one line, each (3, 3, 3) from the last, and still pass as not empty: the
  // check looks for coinciding corners, not for zero area.
  EXPECT_FALSE(IsEmptyTriangle(p, q, r));
  EXPECT_TRUE(IsEmptyTriangle(p, q, p));
  EXPECT_TRUE(IsEmptyTriangle(p, q, q));
  EXPECT_TRUE(IsEmptyTriangle(p, p, r));
}

TEST(FloatGeometry, WholeValuesAndReversibility) {
  struct TCase {
    double V;
    bool Whole;
  };
  // 1e20 is beyond the 64-bit integer range, so the answer must not depend on converting to an
  // integer. Infinity and NaN are not whole.
  for (const TCase& c : {TCase{3, true}, TCase{-2, true}, TCase{0.5, false}, TCase{-0.0, true},
                         TCase{1e20, true}, TCase{Inf, false}, TCase{NaN, false}}) {
    EXPECT_EQ(IsWholeValue(c.V), c.Whole) << c.V;
  }
  EXPECT_TRUE(IsWholePoint(FloatPoint(1, -7)));
  EXPECT_FALSE(IsWholePoint(FloatPoint(1, 7.25f)));

  EXPECT_FALSE(IsReversible(0));
  // The limit is about 1 / 3.4e38: a smaller divisor would have a reciprocal beyond 3.4e38, close
  // to the largest float. The limit itself is refused, and the sign plays no part.
  EXPECT_FALSE(IsReversible(2.9411764705882355e-39L));
  EXPECT_FALSE(IsReversible(-2.9411764705882355e-39L));
  EXPECT_TRUE(IsReversible(2.95e-39L));
  EXPECT_TRUE(IsReversible(-1e-30f));
  // NaN must be refused too, so that it is never used as a divisor.
  EXPECT_FALSE(IsReversible(NaN));
}

TEST(FloatGeometry, ScalarMinMax) {
  EXPECT_EQ(MinMaxF(5, 10, 0), 10.0f);  // crossed bounds: the lower bound is tested first
  EXPECT_EQ(MinMaxF(-1, 0, 10), 0.0f);
  EXPECT_EQ(MinMaxF(11, 0, 10), 10.0f);
  EXPECT_EQ(MinMaxF(10, 0, 10), 10.0f);
  EXPECT_EQ(FloatMin(1, 2), 1.0f);
  EXPECT_EQ(FloatMax(1, 2), 2.0f);
  // Equal values: both give the second argument, which shows in the sign of zero.
  EXPECT_TRUE(std::signbit(FloatMin(0.0f, -0.0f)));
  EXPECT_FALSE(std::signbit(FloatMin(-0.0f, 0.0f)));
  EXPECT_TRUE(std::signbit(FloatMax(0.0f, -0.0f)));
  EXPECT_FALSE(std::signbit(FloatMax(-0.0f, 0.0f)));
}

TEST(FloatGeometry, PointAndVectorArithmetic) {
  // Each vector has its own factor: 2 * (1, 2) - (3, 4) = (-1, 0).
  ExpectNear(VectorSumEx(FlatVector(1, 2), FlatVector(3, 4), 2, -1), -1, 0);
  ExpectNear(_3DVectorSumEx(UNIT3DVECTORX, UNIT3DVECTORY, UNIT3DVECTORZ, 1, 2, 3), 1, 2, 3);
  // Here the factors 2 and 3 give (2, 2, 2) + (0, 0, 3) = (2, 2, 5).
  ExpectNear(_3DVectorSumEx(_3DVector(1, 1, 1), UNIT3DVECTORZ, 2, 3), 2, 2, 5);
  ExpectNear(VectorScaleEx(FlatVector(2, 3), 0.5f, -1), 1, -3);
  const TFloatPoint m = MiddlePoint(FloatPoint(0, 2), FloatPoint(4, 6));
  EXPECT_TRUE(IsEqualFloatPoints(m, FloatPoint(2, 4)));
  EXPECT_TRUE(IsEqual3DPoints(MiddlePoint3D(_3DPoint(0, 0, 0), _3DPoint(2, 4, 6)), _3DPoint(1, 2, 3)));
  EXPECT_EQ(GetDistance(FloatPoint(1, 1), FloatPoint(4, 5)), 5.0f);
  // The squares 4 + 9 + 36 make 49, so the root is exact and needs no tolerance.
  EXPECT_EQ(Get3DDistance(_3DPoint(0, 0, 0), _3DPoint(2, 3, 6)), 7.0f);
  EXPECT_EQ(DotProductFlat(FlatVector(1, 2), FlatVector(3, 4)), 11.0f);
  ExpectNear(VectorProduct(UNIT3DVECTORX, UNIT3DVECTORY), 0, 0, 1);
  // 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3; swapping the arguments would flip the signs.
  ExpectNear(VectorProduct(_3DVector(1, 2, 3), _3DVector(4, 5, 6)), -3, 6, -3);
  // Left turns (x, y) into (y, -x) and right into (-y, x). That matches the names when Y points
  // down, as on a screen.
  ExpectNear(GetPerpendicularLeft(FlatVector(1, 2)), 2, -1);
  ExpectNear(GetPerpendicularRight(FlatVector(1, 2)), -2, 1);
  // The lengths decide, 3 against 2, not the single coordinates.
  ExpectNear(MinVector(FlatVector(3, 0), FlatVector(0, 2)), 0, 2);
  ExpectNear(MinVector(FlatVector(1, 0), FlatVector(0, 2)), 1, 0);
  ExpectNear(MinVector(FlatVector(1, 0), FlatVector(0, -1)), 0, -1);  // equally long: the second
}

TEST(FloatGeometry, ReciprocalSquareRootApproximation) {
  for (float v : {0.25f, 1.0f, 2.0f, 25.0f, 1e6f}) {
    const double exact = 1.0 / std::sqrt(static_cast<double>(v));
    // The allowance grows with the result: for 25 the exact value is 0.2, so the first form may be
    // off by 0.0004 and the second by 0.000002.
    EXPECT_NEAR(RevSqrt(v), exact, exact * 2e-3) << v;
    EXPECT_NEAR(RevSqrt2(v), exact, exact * 1e-5) << v;
    // The second step only ever improves the estimate.
    EXPECT_LE(std::fabs(RevSqrt2(v) - exact), std::fabs(RevSqrt(v) - exact) + 1e-9) << v;
  }
}

TEST(FloatGeometry, Normalisation) {
  const TFlatVector n = NormalizeFlatVector(FlatVector(3, 4));
  EXPECT_NEAR(GetVectorLen(n), 1.0f, 1e-5f);
  ExpectNear(n, 0.6f, 0.8f, 1e-5f);
  // The second argument is the wanted length: (3, 4) has length 5, so it is doubled to (6, 8).
  ExpectNear(NormalizeFlatVectorEx(FlatVector(3, 4), 10), 6, 8, 1e-4f);
  EXPECT_NEAR(Get3DVectorLen(Normalize3DVector(_3DVector(2, 3, 6))), 1.0f, 1e-5f);
  // This form divides by the given number, whatever the vector's own length is: 3 / 2 and 4 / 2.
  ExpectNear(NormalizeFlatVectorBy(FlatVector(3, 4), 2), 1.5f, 2);
  // The divisor is the larger coordinate without its sign, here 4, so signs survive and the larger
  // coordinate becomes 1 or -1. Dividing by 4 or 8 is exact in binary, hence the zero tolerance.
  ExpectNear(NormalizeMaxCatet(FlatVector(-4, 2)), -1, 0.5f, 0);
  ExpectNear(NormalizeMaxCatet(FlatVector(1, -8)), 0.125f, -1, 0);

  // Vectors whose divisor is not reversible come back unchanged.
  struct TCase {
    float X, Y;
  };
  // The squared length is what gets too small: 1e-20 squared is 1e-40, below the limit of about
  // 2.94e-39, although 1e-20 itself is well above it.
  for (const TCase& c : {TCase{0, 0}, TCase{1e-20f, 0}, TCase{0, -1e-25f}}) {
    SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
    const TFlatVector v = FlatVector(c.X, c.Y);
    ExpectNear(NormalizeFlatVector(v), c.X, c.Y, 0);
    ExpectNear(NormalizeFlatVectorEx(v, 5), c.X, c.Y, 0);
    ExpectNear(Normalize3DVector(_3DVector(v, 0)), c.X, c.Y, 0, 0);
  }
  // No square is taken here, so the coordinates themselves have to be below the limit to reach the
  // unchanged case.
  ExpectNear(NormalizeMaxCatet(FlatVector(1e-39f, -1e-39f)), 1e-39f, -1e-39f, 0);
  ExpectNear(NormalizeFlatVectorBy(FlatVector(3, 4), 0), 3, 4, 0);
  ExpectNear(NormalizeFlatVectorBy(FlatVector(3, 4), 1e-39f), 3, 4, 0);
}

TEST(FloatGeometry, Rotations) {
  const double q = std::numbers::pi / 2;
  // A positive quarter turn about Z takes X to Y, as the right-hand rule has it. About X and Y the
  // turn runs the other way: Y goes to -Z and Z to -X. Code that combines these rotations relies
  // on these signs.
  ExpectNear(RotateVectorZ(UNIT3DVECTORX, q), 0, 1, 0);
  ExpectNear(RotateVectorX(UNIT3DVECTORY, q), 0, 0, -1);
  ExpectNear(RotateVectorY(UNIT3DVECTORZ, q), -1, 0, 0);
  ExpectNear(RotateVectorY(UNIT3DVECTORX, q), 0, 0, 1);
  // Lengths survive any angle.
  const T3DVector v = _3DVector(1, 2, 3);
  // The angles include a negative one and one beyond half a turn.
  for (double a : {0.3, -1.7, 4.0}) {
    EXPECT_NEAR(Get3DVectorLen(RotateVectorX(v, a)), Get3DVectorLen(v), 1e-5);
    EXPECT_NEAR(Get3DVectorLen(RotateVectorY(v, a)), Get3DVectorLen(v), 1e-5);
    EXPECT_NEAR(Get3DVectorLen(RotateVectorZ(v, a)), Get3DVectorLen(v), 1e-5);
  }
}

TEST(FloatGeometry, RectanglesAreHalfOpen) {
  const TFloatRect r = FloatRect_(0, 0, 10, 10);
  struct TCase {
    float X, Y;
    bool Inside;
  };
  // Left and top edges belong to the rectangle, right and bottom ones do not, so a point on the
  // shared edge of two neighbours lies in just one of them. NaN fails the comparisons and is
  // outside.
  for (const TCase& c : {TCase{0, 0, true}, TCase{9.999f, 9.999f, true}, TCase{10, 5, false},
                         TCase{5, 10, false}, TCase{-0.001f, 5, false}, TCase{NaN, 5, false}}) {
    EXPECT_EQ(PtInFloatRect(r, FloatPoint(c.X, c.Y)), c.Inside) << c.X << "," << c.Y;
  }
  // One side of zero length is enough to be empty, whatever the other measures.
  EXPECT_TRUE(IsFloatRectEmpty(FloatRect_(0, 0, 0, 10)));
  EXPECT_FALSE(IsFloatRectEmpty(r));
  EXPECT_EQ(FloatRectWidth(FloatRect_(1, 2, 4, 8)), 3.0f);
  EXPECT_EQ(FloatRectHeight(FloatRect_(1, 2, 4, 8)), 6.0f);
}

TEST(FloatGeometry, InflateOffsetAndIntersect) {
  TFloatRect r = FloatRect_(0, 0, 10, 10);
  // Both opposite edges move outwards, so the width grows by twice the amount, from 10 to 12, and
  // the height from 10 to 14.
  EXPECT_TRUE(InflateFloatRect(r, 1, 2));
  EXPECT_TRUE(IsEqualFloatRects(r, FloatRect_(-1, -2, 11, 12)));
  EXPECT_TRUE(OffsetFloatRect(r, 0.5, -1));
  EXPECT_TRUE(IsEqualFloatRects(r, FloatRect_(-0.5f, -3, 11.5f, 11)));

  struct TCase {
    TFloatRect A, B;
    bool Meets;
    TFloatRect Result;
  };
  // Rectangles that merely share an edge, such as the pair meeting at X = 10, do not intersect, in
  // line with the half-open rule.
  const std::vector<TCase> cases = {
      {FloatRect_(0, 0, 10, 10), FloatRect_(5, -5, 15, 5), true, FloatRect_(5, 0, 10, 5)},
      {FloatRect_(0, 0, 10, 10), FloatRect_(2, 2, 3, 3), true, FloatRect_(2, 2, 3, 3)},
      {FloatRect_(0, 0, 10, 10), FloatRect_(10, 0, 20, 10), false, EMPTYFLOATRECT},
      {FloatRect_(0, 0, 10, 10), FloatRect_(0, 20, 10, 30), false, EMPTYFLOATRECT},
  };
  for (const TCase& c : cases) {
    // The result starts with unrelated values, so a call that left it untouched on a miss would be
    // noticed; a miss must write the empty rectangle.
    TFloatRect result = FloatRect_(7, 7, 7, 7);
    EXPECT_EQ(IntersectFloatRect(result, c.A, c.B), c.Meets);
    EXPECT_TRUE(IsEqualFloatRects(result, c.Result));
    // The operands are swapped here, since the order must not affect the outcome.
    EXPECT_EQ(IntersectFloatRects(result, c.B, c.A), c.Meets);
    EXPECT_TRUE(IsEqualFloatRects(result, c.Result));
  }
  // The result may be one of the inputs.
  TFloatRect a = FloatRect_(0, 0, 10, 10);
  // The edges must be worked out so that writing one to the result does not spoil an input still
  // needed.
  EXPECT_TRUE(IntersectFloatRect(a, a, FloatRect_(5, 5, 20, 20)));
  EXPECT_TRUE(IsEqualFloatRects(a, FloatRect_(5, 5, 10, 10)));
}

TEST(FloatBasis, TwoDimensionalRoundTrip) {
  TBasis b{};
  ASSERT_TRUE(InitBasis(b, FloatPoint(10, -5), FlatVector(2, 1), FlatVector(-1, 3)));
  // The determinant is 2 * 3 - 1 * (-1) = 7, and its reciprocal is what gets stored.
  EXPECT_DOUBLE_EQ(b.InvDet, 1.0 / 7);
  const TFloatPoint p = FloatPoint(1.5f, -2);
  const TFloatPoint world = PointAtBasis(b, p);
  // A point is the origin plus each coordinate times its axis: X is 10 + 1.5 * 2 + (-2) * (-1) =
  // 15, and Y is -5 + 1.5 * 1 + (-2) * 3 = -9.5.
  EXPECT_NEAR(world.X, 10 + 3 + 2, 1e-5);
  EXPECT_NEAR(world.Y, -5 + 1.5 - 6, 1e-5);
  const TFloatPoint back = PointToNewBasis(b, world);
  EXPECT_NEAR(back.X, p.X, 1e-5);
  EXPECT_NEAR(back.Y, p.Y, 1e-5);
  const TFlatVector v = VectorToNewBasis(b, VectorAtBasis(b, FlatVector(-4, 0.25f)));
  ExpectNear(v, -4, 0.25f, 1e-5f);
}

TEST(FloatBasis, FailedSetUp) {
  TBasis b{};
  // A value other than zero is put in first to show that a failed call clears it.
  b.InvDet = 5;
  EXPECT_FALSE(InitBasis(b, ZERROPOINT, FlatVector(1, 2), FlatVector(2, 4)));  // parallel axes
  EXPECT_EQ(b.InvDet, 0.0);
  // These axes are perpendicular, but the determinant of 1e-40 is below the reversible limit, so
  // the basis is refused all the same.
  EXPECT_FALSE(InitBasis(b, ZERROPOINT, FlatVector(1e-20f, 0), FlatVector(0, 1e-20f)));  // det too small
  EXPECT_EQ(b.InvDet, 0.0);

  T3DBasis c{};
  // One axis of zero length makes the determinant 0.
  EXPECT_FALSE(_3DInitBasis(c, ZERROPOINT3D, UNIT3DVECTORX, NULL3DVECTOR, UNIT3DVECTORZ));
  EXPECT_EQ(c.InvDet, 0.0);
  // Unlike the 2D case, the determinant itself stays behind.
  EXPECT_FALSE(_3DInitBasis(c, ZERROPOINT3D, _3DVector(1e-15f, 0, 0), _3DVector(0, 1e-15f, 0),
                            _3DVector(0, 0, 1e-15f)));
  // The product is repeated in float and in the same order, because 1e-45 is at the very bottom of
  // the float range and rounds noticeably. A stored value other than zero is therefore no sign of
  // success; callers have to go by the returned flag.
  EXPECT_EQ(c.InvDet, static_cast<double>(1e-15f * (1e-15f * 1e-15f)));
}

TEST(FloatBasis, ThreeDimensionalRoundTrip) {
  T3DBasis b{};
  ASSERT_TRUE(
      _3DInitBasis(b, _3DPoint(1, 2, 3), _3DVector(2, 0, 1), _3DVector(0, 1, 1), _3DVector(1, 1, -1)));
  // det of the columns (2,0,1), (0,1,1), (1,1,-1)
  EXPECT_DOUBLE_EQ(b.InvDet, 1.0 / -5);
  const T3DPoint p = _3DPoint(0.5f, -1, 2);
  const T3DPoint world = _3DPointAtBasis(b, p);
  // The sums list the origin first, then the share of each axis: X is 1 + 0.5 * 2 + (-1) * 0 + 2 *
  // 1 = 4. The three results are 4, 3 and 0.5.
  EXPECT_NEAR(world.X, 1 + 1 + 0 + 2, 1e-5);
  EXPECT_NEAR(world.Y, 2 + 0 - 1 + 2, 1e-5);
  EXPECT_NEAR(world.Z, 3 + 0.5 - 1 - 2, 1e-5);
  const T3DPoint back = _3DPointToNewBasis(b, world);
  EXPECT_NEAR(back.X, p.X, 1e-5);
  EXPECT_NEAR(back.Y, p.Y, 1e-5);
  EXPECT_NEAR(back.Z, p.Z, 1e-5);
  ExpectNear(_3DVectorToNewBasis(b, _3DVectorAtBasis(b, _3DVector(3, -2, 1))), 3, -2, 1, 1e-5f);

  // The Ex form reads Z as carrying the scale k.
  for (double k : {1.0, 2.0, -0.5}) {
    SCOPED_TRACE(k);
    const T3DPoint scaled = _3DPoint(world.X, world.Y, static_cast<float>(world.Z * k));
    // The scale is divided out of Z before the change of basis: with k = 2 the Z of 0.5 is passed
    // in as 1 and must still lead back to the same point.
    const T3DPoint ex = _3DPointToNewBasisEx(b, scaled, k);
    EXPECT_NEAR(ex.X, p.X, 1e-5);
    EXPECT_NEAR(ex.Y, p.Y, 1e-5);
    EXPECT_NEAR(ex.Z, p.Z, 1e-5);
  }
}

// Orders points by X only, so that points with equal X show how ties are broken.
class TByXSorter : public TFloatPointSorterA {
 public:
  int32_t ComparePoints(const TFloatPoint& a, const TFloatPoint& b) override {
    return a.X < b.X ? -1 : (a.X > b.X ? 1 : 0);
  }
};

std::vector<int32_t> SortedOrder(const TFloatPointSorterA& s) {
  // The length comes from the points array, which does not shrink, so this helper suits a sorter
  // filled once; after a shorter second SetPoints it would include leftover entries.
  return std::vector<int32_t>(s.Order().begin(), s.Order().begin() + s.Points().size());
}

TEST(FloatPointSorter, SortsIndicesAndKeepsEqualPointsInOrder) {
  const TRef<TByXSorter> s = New<TByXSorter>();
  const TDynFloatPointArray points = {FloatPoint(3, 0),  FloatPoint(1, 10), FloatPoint(2, 0),
                                      FloatPoint(1, 20), FloatPoint(0, 0),  FloatPoint(1, 30),
                                      FloatPoint(2, 5)};
  s->SetPoints(points);
  EXPECT_EQ(s->GetCount(), 7);
  s->Sort();
  // The numbers are places in the input: 4 has X = 0, then 1, 3 and 5 share X = 1 in their
  // original order, 2 and 6 share X = 2, and 0 has X = 3.
  EXPECT_EQ(SortedOrder(*s), (std::vector<int32_t>{4, 1, 3, 5, 2, 6, 0}));
  // The points themselves stay where they were.
  TDynFloatPointArray out(7);
  EXPECT_EQ(s->GetPoints(out), 7);
  for (size_t k = 0; k < points.size(); ++k) EXPECT_TRUE(IsEqualFloatPoints(out[k], points[k]));

  // Searching by an outside point: X = 1.5 belongs after the three points with X = 1.
  const TFloatPoint key = FloatPoint(1.5f, 0);
  int32_t index = -1;
  EXPECT_FALSE(s->Find(&key, index));
  // On a miss, index is the place where the key would be inserted: places 0 to 3 hold X = 0, 1, 1,
  // 1, so 1.5 belongs at 4.
  EXPECT_EQ(index, 4);
  const TFloatPoint hit = FloatPoint(3, 99);
  EXPECT_TRUE(s->Find(&hit, index));
  // The hit ignores Y, because the comparison does. Index is the place in the sorted order, 6, not
  // the point's place in the input, which is 0.
  EXPECT_EQ(index, 6);
}

TEST(FloatPointSorter, NewPointsRestartTheOrder) {
  const TRef<TByXSorter> s = New<TByXSorter>();
  s->SetPoints({FloatPoint(5, 0), FloatPoint(4, 0), FloatPoint(3, 0), FloatPoint(2, 0)});
  s->Sort();
  s->SetPoints({FloatPoint(9, 0), FloatPoint(8, 0)});
  EXPECT_EQ(s->GetCount(), 2);
  EXPECT_EQ(s->Points().size(), 4u);  // the arrays are not shrunk
  // The earlier sort had turned the order into 3, 2, 1, 0; setting new points must put 0 and 1
  // back, or the order would refer to points beyond the new count.
  EXPECT_EQ(s->Order()[0], 0);
  EXPECT_EQ(s->Order()[1], 1);
  s->Sort();
  EXPECT_EQ(s->Order()[0], 1);

  // At most the stored count, and at most what the destination holds.
  TDynFloatPointArray big(5, FloatPoint(-1, -1));
  // Two points are written, and the rest of the larger destination keeps its old content.
  EXPECT_EQ(s->GetPoints(big), 2);
  EXPECT_TRUE(IsEqualFloatPoints(big[1], FloatPoint(8, 0)));
  EXPECT_TRUE(IsEqualFloatPoints(big[2], FloatPoint(-1, -1)));
  TDynFloatPointArray one(1);
  EXPECT_EQ(s->GetPoints(one), 1);
  // Points come out in the order they were set: 9 is first, although sorting ranked 8 before it.
  EXPECT_TRUE(IsEqualFloatPoints(one[0], FloatPoint(9, 0)));
  TDynFloatPointArray none;
  EXPECT_EQ(s->GetPoints(none), 0);
}

}  // namespace
}  // namespace orv
