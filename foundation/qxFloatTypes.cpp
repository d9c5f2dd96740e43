/*
 * Single-precision geometry for flat and 3D points, vectors, rectangles and bases, together with a
 * sorter that orders points through an index array. The functions work on their arguments alone;
 * only the sorter keeps state. A basis has to go through InitBasis or _3DInitBasis first, because
 * the conversions into it multiply by the inverse determinant stored there. IsReversible is the
 * shared guard in front of divisions and reciprocal roots, and what fails it is mostly handed back
 * unchanged.
 */
#include "foundation/qxFloatTypes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace orv {
namespace {

// 1 / 3.4e38: the smallest magnitude whose reciprocal still fits a single.
constexpr long double REVERSIBLE_LIMIT = 2.9411764705882355e-39L;

// Sine and cosine in extended precision, rounded to single before use.
struct TSinCos {
  float Sin;
  float Cos;
};

TSinCos SinCos(double angle) {
  const long double a = angle;
  return TSinCos{static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a))};
}

// This is the determinant of the three vectors, 0 when they lie in one plane. The conversion into
// a 3D basis uses one such value per coordinate.
float Triple(const T3DVector& v, const T3DVector& a, const T3DVector& b) {
  // v · (a × b)
  return v.X * (a.Y * b.Z - a.Z * b.Y) + v.Y * (a.Z * b.X - a.X * b.Z) + v.Z * (a.X * b.Y - a.Y * b.X);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Builders and conversions

TFloatRect FloatBounds(float left, float top, float width, float height) {
  // Position and size become edges: (10, 20, 30, 40) gives left 10, top 20, right 40, bottom 60.
  return TFloatRect{left, top, left + width, top + height};
}

TFloatRect RectToFloatRect(const TRect& r) {
  // A float holds whole numbers exactly only up to 2^24, so a coordinate of 16777217 becomes
  // 16777216.
  return TFloatRect{static_cast<float>(r.Left), static_cast<float>(r.Top), static_cast<float>(r.Right),
                    static_cast<float>(r.Bottom)};
}

TFloatRect SizeToFloatRect(const TSize& s) {
  return TFloatRect{0, 0, static_cast<float>(s.cx), static_cast<float>(s.cy)};
}

TFloatSize SizeToFloatSize(const TSize& s) {
  return TFloatSize{static_cast<float>(s.cx), static_cast<float>(s.cy)};
}

TFloatPoint RectCenter(const TRect& r) {
  // Widened to double before adding: two edges of 2000000000 would overflow a 32-bit sum. Edges 0
  // and 5 give 2.5.
  return TFloatPoint{static_cast<float>((static_cast<double>(r.Left) + r.Right) * 0.5),
                     static_cast<float>((static_cast<double>(r.Top) + r.Bottom) * 0.5)};
}

TFlatVector GetFlatVector(const TFloatPoint& a, const TFloatPoint& b) {
  // Points from a to b: (1, 2) and (4, 6) give (3, 4).
  return TFlatVector{b.X - a.X, b.Y - a.Y};
}

// ---------------------------------------------------------------------------------------------
// Comparisons

bool IsEqualFloatPoints(const TFloatPoint& a, const TFloatPoint& b) {
  // Exact comparison, as in the other tests without an epsilon: 0 equals -0, and a NaN coordinate
  // makes even a point unequal to itself.
  return a.X == b.X && a.Y == b.Y;
}

bool IsEqual3DPoints(const T3DPoint& a, const T3DPoint& b) {
  return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

bool IsEqualFloatSizes(const TFloatSize& a, const TFloatSize& b) {
  return a.CX == b.CX && a.CY == b.CY;
}

bool IsEqualFloatRects(const TFloatRect& a, const TFloatRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

bool IsEqualFloatRectsEx(const TFloatRect& a, const TFloatRect& b, float epsilon) {
  // The comparison is strict, so with an epsilon of 0 even identical rectangles count as
  // different.
  return std::fabs(a.Left - b.Left) < epsilon && std::fabs(a.Top - b.Top) < epsilon &&
         std::fabs(a.Right - b.Right) < epsilon && std::fabs(a.Bottom - b.Bottom) < epsilon;
}

namespace {
bool SameVector(const TFlatVector& a, const TFlatVector& b) {
  return a.X == b.X && a.Y == b.Y;
}
bool SameVector(const T3DVector& a, const T3DVector& b) {
  return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}
}  // namespace

bool IsEqualBasises(const TBasis& a, const TBasis& b) {
  // InvDet is left out, since the init functions derive it from the axes.
  return IsEqualFloatPoints(a.Origin, b.Origin) && SameVector(a.AxisX, b.AxisX) &&
         SameVector(a.AxisY, b.AxisY);
}

bool IsEqual3DBasises(const T3DBasis& a, const T3DBasis& b) {
  return IsEqual3DPoints(a.Origin, b.Origin) && SameVector(a.AxisX, b.AxisX) &&
         SameVector(a.AxisY, b.AxisY) && SameVector(a.AxisZ, b.AxisZ);
}

bool IsEmptyTriangle(const T3DPoint& p1, const T3DPoint& p2, const T3DPoint& p3) {
  // Only corners that coincide count; three different points on one line are not reported.
  return IsEqual3DPoints(p1, p2) || IsEqual3DPoints(p2, p3) || IsEqual3DPoints(p1, p3);
}

// An infinity or NaN has no whole value: its fractional part is not 0.
bool IsWholeValue(double v) {
  // trunc returns an infinity unchanged, so without the isfinite test it would pass as whole.
  return std::isfinite(v) && std::trunc(v) == v;
}

bool IsWholePoint(const TFloatPoint& p) {
  return IsWholeValue(p.X) && IsWholeValue(p.Y);
}

bool IsReversible(long double v) {
  // Zero and NaN both fail, so one call covers either. The limit lies below the smallest normal
  // float: 1e-38 passes and 1e-39 does not.
  return v < -REVERSIBLE_LIMIT || v > REVERSIBLE_LIMIT;
}

// ---------------------------------------------------------------------------------------------
// Scalars

float FloatMin(float a, float b) {
  // A comparison with NaN is false, so b is returned when either value is NaN.
  return b > a ? a : b;
}

float FloatMax(float a, float b) {
  // With a NaN on either side the result is a, the opposite of FloatMin.
  return b >= a ? b : a;
}

// The lower bound is tested first, so with lo above hi a value below lo gives lo and any other
// number gives hi. NaN fails both tests and gives hi.
float MinMaxF(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v <= hi) return v;
  return hi;
}

// ---------------------------------------------------------------------------------------------
// Points and vectors

TFloatPoint FloatPointOffs(const TFloatPoint& p, float dx, float dy) {
  return TFloatPoint{p.X + dx, p.Y + dy};
}

T3DPoint _3DPointOffs(const T3DPoint& p, float dx, float dy, float dz) {
  return T3DPoint{p.X + dx, p.Y + dy, p.Z + dz};
}

TFloatPoint FloatPointMove(const TFloatPoint& p, const TFlatVector& v) {
  return TFloatPoint{p.X + v.X, p.Y + v.Y};
}

TFloatPoint FloatPointSum(const TFloatPoint& a, const TFloatPoint& b) {
  return TFloatPoint{a.X + b.X, a.Y + b.Y};
}

TFloatPoint FloatPointScale(const TFloatPoint& p, float k) {
  return TFloatPoint{p.X * k, p.Y * k};
}

TFlatVector VectorScale(const TFlatVector& v, float k) {
  return TFlatVector{v.X * k, v.Y * k};
}

T3DVector _3DVectorScale(const T3DVector& v, float k) {
  return T3DVector{v.X * k, v.Y * k, v.Z * k};
}

TFlatVector VectorScaleEx(const TFlatVector& v, float kx, float ky) {
  return TFlatVector{v.X * kx, v.Y * ky};
}

TFlatVector VectorSum(const TFlatVector& a, const TFlatVector& b) {
  return TFlatVector{a.X + b.X, a.Y + b.Y};
}

T3DVector _3DVectorSum(const T3DVector& a, const T3DVector& b) {
  return T3DVector{a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}

TFlatVector VectorSumEx(const TFlatVector& a, const TFlatVector& b, float ka, float kb) {
  // The factors also cover differences: ka 1 and kb -1 give a - b.
  return TFlatVector{a.X * ka + b.X * kb, a.Y * ka + b.Y * kb};
}

T3DVector _3DVectorSumEx(const T3DVector& a, const T3DVector& b, float ka, float kb) {
  return T3DVector{a.X * ka + b.X * kb, a.Y * ka + b.Y * kb, a.Z * ka + b.Z * kb};
}

TFloatPoint MiddlePoint(const TFloatPoint& a, const TFloatPoint& b) {
  return TFloatPoint{(a.X + b.X) * 0.5f, (a.Y + b.Y) * 0.5f};
}

T3DPoint MiddlePoint3D(const T3DPoint& a, const T3DPoint& b) {
  return T3DPoint{(a.X + b.X) * 0.5f, (a.Y + b.Y) * 0.5f, (a.Z + b.Z) * 0.5f};
}

float GetDistance(const TFloatPoint& a, const TFloatPoint& b) {
  return GetVectorLen(GetFlatVector(a, b));
}

float GetVectorLen(const TFlatVector& v) {
  return std::sqrt(v.X * v.X + v.Y * v.Y);
}

float DotProductFlat(const TFlatVector& a, const TFlatVector& b) {
  return a.X * b.X + a.Y * b.Y;
}

float DotProduct(const T3DVector& a, const T3DVector& b) {
  return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

T3DVector VectorProduct(const T3DVector& a, const T3DVector& b) {
  // The order of the arguments sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and
  // swapped it gives (0, 0, -1).
  return T3DVector{a.Y * b.Z - b.Y * a.Z, a.Z * b.X - b.Z * a.X, a.X * b.Y - b.X * a.Y};
}

TFlatVector GetPerpendicularLeft(const TFlatVector& v) {
  // Left is meant for a Y axis that points down, as in the rectangles here: (1, 0), heading right,
  // gives (0, -1), which is up.
  return TFlatVector{v.Y, -v.X};
}

TFlatVector GetPerpendicularRight(const TFlatVector& v) {
  return TFlatVector{-v.Y, v.X};
}

TFlatVector MinVector(const TFlatVector& a, const TFlatVector& b) {
  // Squared lengths give the same order as lengths and need no root. For equal lengths b is
  // returned.
  return DotProductFlat(a, a) < DotProductFlat(b, b) ? a : b;
}

float RevSqrt(float v) {
  // Shifting the bits halves the exponent and the subtraction negates it, which gives a first
  // guess of 1 / sqrt(v). This holds for positive normal values only; the normalizing functions
  // test the squared length beforehand.
  const uint32_t bits = 0x5F375A86u - (std::bit_cast<uint32_t>(v) >> 1);
  const float y = std::bit_cast<float>(bits);
  // One Newton step, which leaves an error of up to about 0.2 percent. For v = 4 a guess of 0.49
  // becomes about 0.4997, close to the exact 0.5.
  return y * (1.5f - 0.5f * v * y * y);
}

float RevSqrt2(float v) {
  const float y = RevSqrt(v);
  // A second Newton step brings the relative error down to a few millionths, so normalized vectors
  // have a length of nearly 1 and should not be compared with 1 exactly.
  return y * (1.5f - 0.5f * v * y * y);
}

TFlatVector NormalizeFlatVector(const TFlatVector& v) {
  const float sq = DotProductFlat(v, v);
  // A vector shorter than about 5.4e-20 has a square under the limit and comes back as it is, so a
  // caller can't count on unit length for a zero vector.
  return IsReversible(sq) ? VectorScale(v, RevSqrt2(sq)) : v;
}

T3DVector Normalize3DVector(const T3DVector& v) {
  const float sq = DotProduct(v, v);
  return IsReversible(sq) ? _3DVectorScale(v, RevSqrt2(sq)) : v;
}

TFlatVector NormalizeFlatVectorEx(const TFlatVector& v, float length) {
  const float sq = DotProductFlat(v, v);
  // (3, 4) with length 10: the square is 25, its reciprocal root about 0.2, the factor 2 and the
  // result about (6, 8). A vector too short to scale keeps its own length.
  return IsReversible(sq) ? VectorScale(v, RevSqrt2(sq) * length) : v;
}

TFlatVector NormalizeFlatVectorBy(const TFlatVector& v, float d) {
  // A divisor of 0 leaves the vector as it is instead of producing infinities.
  return IsReversible(d) ? VectorScale(v, 1.0f / d) : v;
}

TFlatVector NormalizeMaxCatet(const TFlatVector& v) {
  // Scales by the larger component, not by the length, so that component becomes 1 or -1: (3, -6)
  // gives (0.5, -1).
  const float m = FloatMax(std::fabs(v.X), std::fabs(v.Y));
  return IsReversible(m) ? VectorScale(v, 1.0f / m) : v;
}

T3DVector RotateVectorX(const T3DVector& v, double angle) {
  const TSinCos sc = SinCos(angle);
  // Angles are in radians. A positive quarter turn takes +Y to -Z.
  return T3DVector{v.X, v.Y * sc.Cos + v.Z * sc.Sin, v.Z * sc.Cos - v.Y * sc.Sin};
}

T3DVector RotateVectorY(const T3DVector& v, double angle) {
  const TSinCos sc = SinCos(angle);
  // A positive quarter turn takes +X to +Z.
  return T3DVector{v.X * sc.Cos - v.Z * sc.Sin, v.Y, v.Z * sc.Cos + v.X * sc.Sin};
}

T3DVector RotateVectorZ(const T3DVector& v, double angle) {
  const TSinCos sc = SinCos(angle);
  // A positive quarter turn takes +X to +Y.
  return T3DVector{v.X * sc.Cos - v.Y * sc.Sin, v.Y * sc.Cos + v.X * sc.Sin, v.Z};
}

// ---------------------------------------------------------------------------------------------
// Rectangles

float FloatRectWidth(const TFloatRect& r) {
  return r.Right - r.Left;
}

float FloatRectHeight(const TFloatRect& r) {
  return r.Bottom - r.Top;
}

bool IsFloatRectEmpty(const TFloatRect& r) {
  // A rectangle without width or height is empty, and so is one whose edges have crossed.
  return r.Right <= r.Left || r.Bottom <= r.Top;
}

bool PtInFloatRect(const TFloatRect& r, const TFloatPoint& p) {
  // Left and top belong to the rectangle, right and bottom don't, so a point on the edge shared by
  // two neighbours falls in just one of them.
  return r.Left <= p.X && p.X < r.Right && r.Top <= p.Y && p.Y < r.Bottom;
}

bool InflateFloatRect(TFloatRect& r, double dx, double dy) {
  // Computed in double and rounded once per edge. Negative amounts shrink, and the edges may
  // cross: 10 to 20 with dx -6 becomes 16 to 14, which IsFloatRectEmpty reports as empty.
  r.Left = static_cast<float>(r.Left - dx);
  r.Top = static_cast<float>(r.Top - dy);
  r.Right = static_cast<float>(r.Right + dx);
  r.Bottom = static_cast<float>(r.Bottom + dy);
  return true;
}

bool OffsetFloatRect(TFloatRect& r, double dx, double dy) {
  r.Left = static_cast<float>(r.Left + dx);
  r.Top = static_cast<float>(r.Top + dy);
  r.Right = static_cast<float>(r.Right + dx);
  r.Bottom = static_cast<float>(r.Bottom + dy);
  return true;
}

bool IntersectFloatRect(TFloatRect& result, const TFloatRect& a, const TFloatRect& b) {
  // Built aside first: result may be one of the inputs.
  TFloatRect r = a;
  if (b.Left > r.Left) r.Left = b.Left;
  if (b.Top > r.Top) r.Top = b.Top;
  if (b.Right < r.Right) r.Right = b.Right;
  if (b.Bottom < r.Bottom) r.Bottom = b.Bottom;
  // Rectangles that only touch have no intersection: 0 to 10 and 10 to 20 leave a width of 0. The
  // result is then the fixed empty rectangle and not the crossed edges.
  if (IsFloatRectEmpty(r)) {
    result = EMPTYFLOATRECT;
    return false;
  }
  result = r;
  return true;
}

bool IntersectFloatRects(TFloatRect& result, const TFloatRect& a, const TFloatRect& b) {
  return IntersectFloatRect(result, a, b);
}

// ---------------------------------------------------------------------------------------------
// Bases

bool InitBasis(TBasis& basis, const TFloatPoint& origin, const TFlatVector& axisX, const TFlatVector& axisY) {
  basis.Origin = origin;
  basis.AxisX = axisX;
  basis.AxisY = axisY;
  // The determinant is 0 when the axes are parallel or one of them is zero; such a basis has no
  // inverse.
  const float det = axisX.X * axisY.Y - axisY.X * axisX.Y;
  if (IsReversible(det)) {
    basis.InvDet = 1.0 / det;
    return true;
  }
  // With 0 here, VectorToNewBasis turns finite input into a zero vector instead of dividing by
  // zero. The false result is the only sign of it.
  basis.InvDet = 0;
  return false;
}

bool _3DInitBasis(T3DBasis& basis, const T3DPoint& origin, const T3DVector& axisX, const T3DVector& axisY,
                  const T3DVector& axisZ) {
  basis.Origin = origin;
  basis.AxisX = axisX;
  basis.AxisY = axisY;
  basis.AxisZ = axisZ;
  // Expanded along the X components of the three axes; unit axes in their usual order give 1.
  const float det = axisX.X * (axisY.Y * axisZ.Z - axisZ.Y * axisY.Z) -
                    axisY.X * (axisX.Y * axisZ.Z - axisZ.Y * axisX.Z) +
                    axisZ.X * (axisX.Y * axisY.Z - axisY.Y * axisX.Z);
  basis.InvDet = det;
  if (!IsReversible(det)) return false;
  basis.InvDet = 1.0 / det;
  return true;
}

TFlatVector VectorAtBasis(const TBasis& b, const TFlatVector& v) {
  // Takes coordinates within the basis to the outer system. The origin is left out because a
  // vector has no position.
  return TFlatVector{b.AxisX.X * v.X + b.AxisY.X * v.Y, b.AxisX.Y * v.X + b.AxisY.Y * v.Y};
}

TFloatPoint PointAtBasis(const TBasis& b, const TFloatPoint& p) {
  // With origin (10, 20), AxisX (2, 0) and AxisY (0, 3), the point (1, 1) lands at (12, 23).
  return TFloatPoint{b.Origin.X + b.AxisX.X * p.X + b.AxisY.X * p.Y,
                     b.Origin.Y + b.AxisX.Y * p.X + b.AxisY.Y * p.Y};
}

TFlatVector VectorToNewBasis(const TBasis& b, const TFlatVector& v) {
  // The inverse of VectorAtBasis by Cramer's rule. For the axes (2, 0) and (0, 3) the determinant
  // is 6, and the vector (2, 3) gives x = 6 and y = 6, which InvDet brings to (1, 1).
  const float x = v.X * b.AxisY.Y - v.Y * b.AxisY.X;
  const float y = v.Y * b.AxisX.X - v.X * b.AxisX.Y;
  return TFlatVector{static_cast<float>(x * b.InvDet), static_cast<float>(y * b.InvDet)};
}

TFloatPoint PointToNewBasis(const TBasis& b, const TFloatPoint& p) {
  // The origin has to be taken off before the axes are undone, the reverse of the order in
  // PointAtBasis.
  const TFlatVector v = VectorToNewBasis(b, GetFlatVector(b.Origin, p));
  return TFloatPoint{v.X, v.Y};
}

T3DVector _3DVectorToNewBasis(const T3DBasis& b, const T3DVector& v) {
  // Cramer's rule with each axis in turn replaced by v. The pairs run in cyclic order, Y Z, Z X, X
  // Y, which keeps the signs right without extra negations.
  return T3DVector{static_cast<float>(Triple(v, b.AxisY, b.AxisZ) * b.InvDet),
                   static_cast<float>(Triple(v, b.AxisZ, b.AxisX) * b.InvDet),
                   static_cast<float>(Triple(v, b.AxisX, b.AxisY) * b.InvDet)};
}

T3DPoint _3DPointToNewBasis(const T3DBasis& b, const T3DPoint& p) {
  const T3DVector v = _3DVectorToNewBasis(b, Get3DVector(b.Origin, p));
  return T3DPoint{v.X, v.Y, v.Z};
}

T3DPoint _3DPointToNewBasisEx(const T3DBasis& b, const T3DPoint& p, double k) {
  // (p.X, p.Y, p.Z / k) - Origin, scaled by k so that p.Z is never divided before the end.
  const double dx = (static_cast<double>(p.X) - b.Origin.X) * k;
  const double dy = (static_cast<double>(p.Y) - b.Origin.Y) * k;
  // p.Z already carries the factor k, so only the origin is multiplied here.
  const double dz = p.Z - b.Origin.Z * k;
  const auto coordinate = [&](const T3DVector& a, const T3DVector& c) {
    const double cx = static_cast<double>(a.Y) * c.Z - static_cast<double>(a.Z) * c.Y;
    const double cy = static_cast<double>(a.Z) * c.X - static_cast<double>(a.X) * c.Z;
    const double cz = static_cast<double>(a.X) * c.Y - static_cast<double>(a.Y) * c.X;
    // Dividing by k at the end undoes the scaling, so k must not be 0. With unit axes, origin 0, p
    // = (1, 2, 6) and k = 2, the differences are (2, 4, 6) and the result is (1, 2, 3).
    return static_cast<float>((dx * cx + dy * cy + dz * cz) * b.InvDet / k);
  };
  return T3DPoint{coordinate(b.AxisY, b.AxisZ), coordinate(b.AxisZ, b.AxisX), coordinate(b.AxisX, b.AxisY)};
}

// ---------------------------------------------------------------------------------------------
// TFloatPointSorterA

void TFloatPointSorterA::SetPoints(const TDynFloatPointArray& points) {
  FCount = static_cast<int32_t>(points.size());
  // The arrays grow but never shrink here, so after a smaller set they hold old entries beyond
  // FCount; the count, not their size, bounds the valid part.
  if (FPoints.size() < points.size()) FPoints.resize(points.size());
  if (FOrder.size() < points.size()) FOrder.resize(points.size());
  std::copy(points.begin(), points.end(), FPoints.begin());
  // A fresh point set starts unsorted: without this the order would hold stale or zero indices.
  for (int32_t k = 0; k < FCount; ++k) FOrder[k] = k;
}

int32_t TFloatPointSorterA::GetPoints(TDynFloatPointArray& points) const {
  // The caller sizes the array beforehand; it receives at most that many points, in the order they
  // were set and not in sorted order.
  const auto n = static_cast<int32_t>(std::min<size_t>(points.size(), FCount));
  std::copy_n(FPoints.begin(), n, points.begin());
  return n;
}

int32_t TFloatPointSorterA::GetCount() {
  return FCount;
}

int32_t TFloatPointSorterA::Compare(int32_t i, int32_t j) {
  const int32_t c = ComparePoints(FPoints[FOrder[i]], FPoints[FOrder[j]]);
  // Equal points are ordered by their original index, so different entries never compare as equal
  // and even an unstable sort gives a repeatable order.
  return c != 0 ? c : FOrder[i] - FOrder[j];
}

int32_t TFloatPointSorterA::Compare(const void* obj, int32_t j) {
  // obj must point to a TFloatPoint. There is no tie-break here, so 0 means that the point equals
  // the entry at sorted position j.
  return ComparePoints(*static_cast<const TFloatPoint*>(obj), FPoints[FOrder[j]]);
}

void TFloatPointSorterA::Exchange(int32_t i, int32_t j) {
  // Only the indices move; the points stay where SetPoints put them.
  std::swap(FOrder[i], FOrder[j]);
}

}  // namespace orv
