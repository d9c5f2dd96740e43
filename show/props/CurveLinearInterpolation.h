#pragma once
// Curves of one parameter answered as functions of their abscissa: either by halving the parameter
// on every call until the piece is flat (QuickCalc, PreciseCalc), or from a table of straight pieces
// made once (Init, CachedCalc). The easing curves of key-frame modifiers are cubic Béziers through
// (0,0) and (1,1).
//
// Halving stops at MaxSeparateDepth levels and at a point that is not finite, where the chord is
// taken: control points from a show's expression may be huge or NaN, and such a curve never turns
// flat.

#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"

namespace orv {

// Levels of halving: 65,536 pieces at most, far more than a curve with control points in 0..1 needs
// at the 1e-6 tolerance.
constexpr int32_t MaxSeparateDepth = 16;
// Levels of the search of PreciseCalc, beyond which double parameters no longer change.
constexpr int32_t MaxPreciseDepth = 64;

// One straight piece: ordinate Y0 at X0, rising by Slope up to X1.
class TKusochek : public TRefObject {
 public:
  double X0 = 0;
  double X1 = 0;
  double Slope = 0;
  double Y0 = 0;
};

class TCurveSeparator : public TRefObject {
 public:
  std::vector<TRef<TKusochek>> Pieces;
  // Index of the piece found last.
  int32_t Cursor = 0;

  // The curve's point at parameter t.
  virtual TFloatPoint Func(double t) = 0;

  // Fills Pieces with the flat pieces of [t0, t1] in parameter order.
  void Init(double t0, double t1, double tolerance);
  double QuickCalc(double t0, double t1, double x, double tolerance);
  double PreciseCalc(double t0, double t1, double x, double tolerance);
  double CachedCalc(double x);
  // The piece for x, walking from Cursor; nil without pieces (assertion).
  TKusochek* FindKusok(double x);

 protected:
  bool IsFlat(double a, double b, const TFloatPoint& A, const TFloatPoint& B, double tolerance);
  void RecSeparate(double a, double b, const TFloatPoint& A, const TFloatPoint& B, double tolerance,
                   int32_t depth);
};

class TCubicBezier : public TCurveSeparator {
 public:
  TFloatPoint P0{0, 0};
  TFloatPoint P1{0, 0};
  TFloatPoint P2{0, 0};
  TFloatPoint P3{0, 0};
  TFloatPoint Func(double t) override;
};

// A decaying oscillation that ends at 1 for t = 1 (not inverse).
class TOscillations : public TCurveSeparator {
 public:
  bool Inverse = false;
  double Freq = 0;
  TFloatPoint Func(double t) override;
};

}  // namespace orv
