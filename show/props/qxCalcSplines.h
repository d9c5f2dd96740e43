#pragma once
// The easing curve of modifier expressions: QSplineGraph(x, x1, y1, x2, y2) is the ordinate at
// abscissa x of the cubic Bézier through (0,0), (x1,y1), (x2,y2), (1,1). With constant control
// points the compiler swaps the call for a one-argument function over a table of straight pieces.
//
// The registered function is one shared instance whose curve every call overwrites, and each
// prepared table moves its cursor: both run on the drawing thread only.

#include <string>

#include "show/props/CurveLinearInterpolation.h"
#include "show/props/qxCalcUtils.h"

namespace orv {

class TQSplineGraph : public TMathFunc {
 public:
  TRef<TCubicBezier> Curve;
  TQSplineGraph();
  void Exec(TCalcStack& stack) override;
  bool CanOptimize(TCalcStack& stack, TRef<TCalcFunc>& replacement) override;
};

class TQSplineGraph_opt : public TCalcFunc {
 public:
  TRef<TCubicBezier> Curve;
  TQSplineGraph_opt();
  void Exec(TCalcStack& stack) override;
};

// Enters a TQSplineGraph under name in the function table.
void AddQSplineToMath(const std::u16string& name);

}  // namespace orv
