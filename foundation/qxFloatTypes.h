#pragma once
// Single-precision geometry for drawing, layout, transitions, key-frame paths and hit tests: 2D and
// 3D points, vectors, sizes, rectangles and coordinate bases with their inverse, as plain values and
// pure functions. Arithmetic is single precision except where a routine notes otherwise; every
// normalisation and basis set-up tests its divisor with IsReversible rather than against 0, so that
// a reciprocal never overflows a single.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/qxSort.h"
#include "foundation/ziZevod.h"

namespace orv {

struct TFloatPoint {
  float X;
  float Y;
};

struct TFloatSize {
  float CX;
  float CY;
};

struct TFlatVector {
  float X;
  float Y;
};

struct T3DPoint {
  float X;
  float Y;
  float Z;
};

struct T3DVector {
  float X;
  float Y;
  float Z;
};

// Contains a point when Left <= X < Right and Top <= Y < Bottom.
struct TFloatRect {
  float Left;
  float Top;
  float Right;
  float Bottom;

  float GetW() const { return Right - Left; }
  float GetH() const { return Bottom - Top; }
  TFloatPoint TopLeft() const { return TFloatPoint{Left, Top}; }
  TFloatPoint BottomRight() const { return TFloatPoint{Right, Bottom}; }
  void SetTopLeft(const TFloatPoint& p) {
    Left = p.X;
    Top = p.Y;
  }
  void SetBottomRight(const TFloatPoint& p) {
    Right = p.X;
    Bottom = p.Y;
  }
};

// A 2D frame; InvDet is 1 / det(AxisX, AxisY) once InitBasis succeeded, 0 when it failed.
struct TBasis {
  TFloatPoint Origin;
  TFlatVector AxisX;
  TFlatVector AxisY;
  double InvDet;
};

// A 3D frame; InvDet is 1 / det(AxisX, AxisY, AxisZ) once _3DInitBasis succeeded. After a failed
// set-up it holds the determinant itself, which is no usable reciprocal either.
struct T3DBasis {
  T3DPoint Origin;
  T3DVector AxisX;
  T3DVector AxisY;
  T3DVector AxisZ;
  double InvDet;
};

using TDynFloatPointArray = std::vector<TFloatPoint>;

constexpr TFlatVector UNITVECTORX{1, 0};
constexpr TFlatVector UNITVECTORY{0, 1};
constexpr TFloatPoint ZERROPOINT{0, 0};
constexpr TFlatVector NULLVECTOR{0, 0};
constexpr TFloatSize NULLFLOATSIZE{0, 0};
constexpr T3DVector UNIT3DVECTORX{1, 0, 0};
constexpr T3DVector UNIT3DVECTORY{0, 1, 0};
constexpr T3DVector UNIT3DVECTORZ{0, 0, 1};
constexpr T3DVector NULL3DVECTOR{0, 0, 0};
constexpr T3DPoint ZERROPOINT3D{0, 0, 0};
constexpr TFloatRect NULLFLOATRECT{0, 0, 0, 0};
// Inverted, so that it is empty and any union with it starts from the other rectangle.
constexpr TFloatRect EMPTYFLOATRECT{3.4e38f, 3.4e38f, std::numeric_limits<float>::denorm_min(),
                                    std::numeric_limits<float>::denorm_min()};

// ---------------------------------------------------------------------------------------------
// Builders and conversions

constexpr TFloatPoint FloatPoint(float x, float y) {
  return TFloatPoint{x, y};
}
constexpr TFloatSize FloatSize(float cx, float cy) {
  return TFloatSize{cx, cy};
}
constexpr TFlatVector FlatVector(float dx, float dy) {
  return TFlatVector{dx, dy};
}
constexpr T3DPoint _3DPoint(float x, float y, float z) {
  return T3DPoint{x, y, z};
}
constexpr T3DPoint _3DPoint(const TFloatPoint& p, float z) {
  return T3DPoint{p.X, p.Y, z};
}
constexpr T3DVector _3DVector(float dx, float dy, float dz) {
  return T3DVector{dx, dy, dz};
}
constexpr T3DVector _3DVector(const TFlatVector& v, float dz) {
  return T3DVector{v.X, v.Y, dz};
}
constexpr TFloatRect FloatRect_(float left, float top, float right, float bottom) {
  return TFloatRect{left, top, right, bottom};
}
TFloatRect FloatBounds(float left, float top, float width, float height);
TFloatRect RectToFloatRect(const TRect& r);
TFloatRect SizeToFloatRect(const TSize& s);
TFloatSize SizeToFloatSize(const TSize& s);
// Computed in double, so that the sum of two large coordinates neither overflows nor rounds early.
TFloatPoint RectCenter(const TRect& r);
TFlatVector GetFlatVector(const TFloatPoint& a, const TFloatPoint& b);
inline T3DVector Get3DVector(const T3DPoint& a, const T3DPoint& b) {
  return T3DVector{b.X - a.X, b.Y - a.Y, b.Z - a.Z};
}

// ---------------------------------------------------------------------------------------------
// Comparisons: exact, so a NaN never equals anything.

bool IsEqualFloatPoints(const TFloatPoint& a, const TFloatPoint& b);
bool IsEqual3DPoints(const T3DPoint& a, const T3DPoint& b);
bool IsEqualFloatSizes(const TFloatSize& a, const TFloatSize& b);
bool IsEqualFloatRects(const TFloatRect& a, const TFloatRect& b);
bool IsEqualFloatRectsEx(const TFloatRect& a, const TFloatRect& b, float epsilon);
// Origin and axes only; InvDet follows from the axes.
bool IsEqualBasises(const TBasis& a, const TBasis& b);
bool IsEqual3DBasises(const T3DBasis& a, const T3DBasis& b);
// True when two of the three corners coincide.
bool IsEmptyTriangle(const T3DPoint& p1, const T3DPoint& p2, const T3DPoint& p3);
bool IsWholeValue(double v);
bool IsWholePoint(const TFloatPoint& p);
// True when 1 / v fits a single: |v| > 1 / 3.4e38.
bool IsReversible(long double v);

// ---------------------------------------------------------------------------------------------
// Scalars. With equal arguments FloatMin and FloatMax both give the second; MinMaxF tests the
// lower bound first, so crossed bounds give the upper one.

float FloatMin(float a, float b);
float FloatMax(float a, float b);
float MinMaxF(float v, float lo, float hi);

// ---------------------------------------------------------------------------------------------
// Points and vectors

TFloatPoint FloatPointOffs(const TFloatPoint& p, float dx, float dy);
T3DPoint _3DPointOffs(const T3DPoint& p, float dx, float dy, float dz);
TFloatPoint FloatPointMove(const TFloatPoint& p, const TFlatVector& v);
inline T3DPoint _3DPointMove(const T3DPoint& p, const T3DVector& v) {
  return T3DPoint{p.X + v.X, p.Y + v.Y, p.Z + v.Z};
}
TFloatPoint FloatPointSum(const TFloatPoint& a, const TFloatPoint& b);
TFloatPoint FloatPointScale(const TFloatPoint& p, float k);
TFlatVector VectorScale(const TFlatVector& v, float k);
T3DVector _3DVectorScale(const T3DVector& v, float k);
TFlatVector VectorScaleEx(const TFlatVector& v, float kx, float ky);
TFlatVector VectorSum(const TFlatVector& a, const TFlatVector& b);
T3DVector _3DVectorSum(const T3DVector& a, const T3DVector& b);
TFlatVector VectorSumEx(const TFlatVector& a, const TFlatVector& b, float ka, float kb);
T3DVector _3DVectorSumEx(const T3DVector& a, const T3DVector& b, float ka, float kb);
inline T3DVector _3DVectorSumEx(const T3DVector& a, const T3DVector& b, const T3DVector& c, float ka,
                                float kb, float kc) {
  return T3DVector{a.X * ka + b.X * kb + c.X * kc, a.Y * ka + b.Y * kb + c.Y * kc,
                   a.Z * ka + b.Z * kb + c.Z * kc};
}
TFloatPoint MiddlePoint(const TFloatPoint& a, const TFloatPoint& b);
T3DPoint MiddlePoint3D(const T3DPoint& a, const T3DPoint& b);
float GetDistance(const TFloatPoint& a, const TFloatPoint& b);
float GetVectorLen(const TFlatVector& v);
inline float Get3DVectorLen(const T3DVector& v) {
  return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
}
inline float Get3DDistance(const T3DPoint& a, const T3DPoint& b) {
  return Get3DVectorLen(Get3DVector(a, b));
}
float DotProductFlat(const TFlatVector& a, const TFlatVector& b);
float DotProduct(const T3DVector& a, const T3DVector& b);
T3DVector VectorProduct(const T3DVector& a, const T3DVector& b);
TFlatVector GetPerpendicularLeft(const TFlatVector& v);
TFlatVector GetPerpendicularRight(const TFlatVector& v);
// The shorter vector; b when both are equally long.
TFlatVector MinVector(const TFlatVector& a, const TFlatVector& b);
// Fast approximations of 1 / sqrt(v): one or two Newton steps after the bit-pattern estimate.
float RevSqrt(float v);
float RevSqrt2(float v);
// The normalisations leave a vector unchanged when its divisor is not reversible.
TFlatVector NormalizeFlatVector(const TFlatVector& v);
T3DVector Normalize3DVector(const T3DVector& v);
TFlatVector NormalizeFlatVectorEx(const TFlatVector& v, float length);
TFlatVector NormalizeFlatVectorBy(const TFlatVector& v, float d);
// Scales v so that its larger component has the magnitude 1.
TFlatVector NormalizeMaxCatet(const TFlatVector& v);
// Angles in radians.
T3DVector RotateVectorX(const T3DVector& v, double angle);
T3DVector RotateVectorY(const T3DVector& v, double angle);
T3DVector RotateVectorZ(const T3DVector& v, double angle);

// ---------------------------------------------------------------------------------------------
// Rectangles

float FloatRectWidth(const TFloatRect& r);
float FloatRectHeight(const TFloatRect& r);
bool IsFloatRectEmpty(const TFloatRect& r);
bool PtInFloatRect(const TFloatRect& r, const TFloatPoint& p);
bool InflateFloatRect(TFloatRect& r, double dx, double dy);
bool OffsetFloatRect(TFloatRect& r, double dx, double dy);
// The common part of a and b; EMPTYFLOATRECT and false when there is none.
bool IntersectFloatRect(TFloatRect& result, const TFloatRect& a, const TFloatRect& b);
bool IntersectFloatRects(TFloatRect& result, const TFloatRect& a, const TFloatRect& b);

// ---------------------------------------------------------------------------------------------
// Bases. The world-to-basis conversions use the stored InvDet: do not use them on a basis whose
// set-up returned false.

bool InitBasis(TBasis& basis, const TFloatPoint& origin, const TFlatVector& axisX, const TFlatVector& axisY);
bool _3DInitBasis(T3DBasis& basis, const T3DPoint& origin, const T3DVector& axisX, const T3DVector& axisY,
                  const T3DVector& axisZ);
TFlatVector VectorAtBasis(const TBasis& b, const TFlatVector& v);
TFloatPoint PointAtBasis(const TBasis& b, const TFloatPoint& p);
TFlatVector VectorToNewBasis(const TBasis& b, const TFlatVector& v);
TFloatPoint PointToNewBasis(const TBasis& b, const TFloatPoint& p);
inline T3DVector _3DVectorAtBasis(const T3DBasis& b, const T3DVector& v) {
  return _3DVectorSumEx(b.AxisX, b.AxisY, b.AxisZ, v.X, v.Y, v.Z);
}
inline T3DPoint _3DPointAtBasis(const T3DBasis& b, const T3DPoint& p) {
  return _3DPointMove(b.Origin, _3DVectorAtBasis(b, T3DVector{p.X, p.Y, p.Z}));
}
T3DVector _3DVectorToNewBasis(const T3DBasis& b, const T3DVector& v);
T3DPoint _3DPointToNewBasis(const T3DBasis& b, const T3DPoint& p);
// The coordinates of the point (p.X, p.Y, p.Z / k): for homogeneous input whose Z carries a scale.
T3DPoint _3DPointToNewBasisEx(const T3DBasis& b, const T3DPoint& p, double k);

// ---------------------------------------------------------------------------------------------
// Sorts a permutation of indices over a point array and leaves the points in place; a subclass gives
// the order through ComparePoints. Equal points keep their relative order, since ties are broken
// by index. The outside key of Find is a pointer to a TFloatPoint.

class TFloatPointSorterA : public TSorter {
 public:
  using TSorter::Compare;

  // Takes copies of the points; the order starts as the identity 0 .. count - 1.
  void SetPoints(const TDynFloatPointArray& points);
  // Copies the stored points (not reordered) into the first positions of points, as many as it
  // holds and at most the stored count; returns how many were copied.
  int32_t GetPoints(TDynFloatPointArray& points) const;
  // The point indices in sorted order; the first GetCount() entries are in use.
  const std::vector<int32_t>& Order() const { return FOrder; }
  const TDynFloatPointArray& Points() const { return FPoints; }

  int32_t GetCount() override;
  int32_t Compare(int32_t i, int32_t j) override;
  int32_t Compare(const void* obj, int32_t j) override;
  void Exchange(int32_t i, int32_t j) override;
  // Negative when a sorts before b, 0 when equal, positive when after.
  virtual int32_t ComparePoints(const TFloatPoint& a, const TFloatPoint& b) = 0;

 protected:
  TDynFloatPointArray FPoints;
  std::vector<int32_t> FOrder;
  int32_t FCount = 0;
};

}  // namespace orv
