#pragma once
// Curve mathematics: quadratic and cubic Bézier polynomials of one coordinate with de Casteljau
// subdivision, a 2D curve of up to four control points, the flattening walk that turns such a curve
// into line segments for the rasterizer, and TSmoother, an ease-in / constant / ease-out motion
// profile between two values.

#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/ziZevod.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// One coordinate of a curve: a, b, c (and d) are the control values, t the parameter.

long double SquareSpline(long double a, long double b, long double c, long double t);
double SquareSplineOpt(float a, float b, float c, long double t);
long double CubicSpline(long double a, long double b, long double c, long double d, long double t);
double CubicSplineOpt(float a, float b, float c, float d, double t);
// Replace the control values by those of the part from 0 to t, respectively from t to 1.
void CalcCubicSplinLeft(float& a, float& b, float& c, float& d, double t);
void CalcCubicSplinRight(float& a, float& b, float& c, float& d, double t);
// The inner control values of the cubic curve through p0, q1, q2, p3 at t = 0, 1/3, 2/3, 1.
void ConvertCubicPoints(double& c1, double& c2, double p0, double q1, double q2, double p3);
// The control value of the quadratic curve from p0 to p2 that passes through q at t. At or next to
// t = 0 or 1 no such curve exists, and the nearer end is returned.
double ConvertSquarePoints(double p0, double q, double p2, double t);

// ---------------------------------------------------------------------------------------------
// A point (1), line (2), quadratic (3) or cubic (4) curve.

struct T2DSplineParams {
  TFloatPoint Points[4] = {};
  int32_t Count = 0;

  void Clear() { Count = 0; }
  bool Add(float x, float y);
  // False when the record is full; nothing changes then.
  bool AddPoint(const TFloatPoint& p);
  // ZERROPOINT for a record that holds no curve.
  TFloatPoint GetPoint(double t) const;
  // Bounds of the points in use, control points included, so it contains the curve.
  TFloatRect GetAroundRect() const;
  // These three treat the record as a cubic curve whatever its count.
  T2DSplineParams GetCubicLeftPart(double t) const;
  T2DSplineParams GetCubicRightPart(double t) const;
  // The part from t0 to t1 reparametrised to 0..1; unchanged when t1 < t0.
  T2DSplineParams GetCubicRangePart(double t0, double t1) const;
  // Raises a line to a quadratic or a quadratic to a cubic curve without changing its shape.
  bool LevelUp();
};

// The flatness test of the walk: p is the curve point in the middle of a piece, p1 and p2 its
// ends; true lets the piece be drawn as the segment p1-p2.
using TBarrierFunc = bool (*)(const TFloatPoint& p, const TFloatPoint& p1, const TFloatPoint& p2,
                              float barrier);
using TAddPointProc = TMethod<void(const TFloatPoint& p)>;
using TAddPointTimeProc = TMethod<void(const TFloatPoint& p, double time)>;

// The test InitDef installs, for coordinates in device pixels: both chord extents below the limit
// and the curve's middle within half a pixel of the chord's middle.
bool DefaultBarrierFunc(const TFloatPoint& p, const TFloatPoint& p1, const TFloatPoint& p2, float barrier);

// Flattens Params by recursive halving of the parameter (at most 32 levels). The start point is
// never handed out: the caller emits it before Draw.
struct T2DSplineDrawHelper {
  TBarrierFunc BarrierFunc = nullptr;  // nil acts as DefaultBarrierFunc
  TAddPointProc OnAddPoint;
  TAddPointTimeProc OnAddPointTime;
  float Barrier = 0;
  T2DSplineParams Params;

  void InitDef(float barrier);
  // Hands the end point of every flat piece from P0 to the last point to OnAddPoint.
  void Draw() const;
  // The points Draw hands out, appended to Points in the same order, without OnAddPoint: the
  // outline builder takes every point of every glyph and saves a call through a pointer for each.
  void DrawTo(std::vector<TFloatPoint>& points) const;
  // The same over the parameters t0..t1, each end point with its parameter to OnAddPointTime.
  void DrawTime(double t0, double t1) const;
  // X: the parameter of the flattened vertex nearest to (x, y); Y: its distance.
  TFloatPoint GetNearestPos(float x, float y) const;
  TFloatPoint GetNearestPosEx(float x, float y, double t0, double t1) const;

 private:
  template <class TLeaf>
  void Walk(int32_t depth, const TFloatPoint& s, const TFloatPoint& e, double t0, double t1,
            TLeaf& leaf) const;
};

// ---------------------------------------------------------------------------------------------
// Quadratic ease-in over the first phase, constant speed over the second, quadratic ease-out over
// the third; the total rise is exactly the end value minus the start value.

class TSmoother : public TRefObject {
 public:
  void SetIntervals(float len1, float len2, float len3, float a, float b);
  float GetValueFloat(float x) const;
  float GetValue(int32_t n) const;

  float T1 = 0;  // ends of the three phases
  float T2 = 0;
  float T3 = 0;
  float V0 = 0;   // start value
  float VT1 = 0;  // values at the ends of the first and second phase
  float VT2 = 0;
  float Gain1 = 0;    // rise during phase 1
  float Slope = 0;    // rise per unit in phase 2
  float Gain3 = 0;    // rise during phase 3
  float InvLen1 = 0;  // reciprocal phase lengths, 0 for an empty phase
  float InvLen3 = 0;
  float V1 = 0;  // end value
};

}  // namespace orv
