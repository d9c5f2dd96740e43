/*
 * Makes the cubic easing curve callable from expressions in two forms. The general one takes its
 * control points from the stack and searches the curve on every call. When the control points are
 * constant, the compiler gets a one-argument function that owns a table built once, so an
 * evaluation is only a look-up.
 */
#include "show/props/qxCalcSplines.h"

#include "foundation/ziZevod.h"

namespace orv {

namespace {

constexpr TFloatPoint ZerroPoint{0, 0};
constexpr TFloatPoint OnePoint{1, 1};

}  // namespace

TQSplineGraph::TQSplineGraph() {
  ParamCount = 5;
  Optimizable = true;
}

void TQSplineGraph::Exec(TCalcStack& stack) {
  if (!Curve) {
    Curve = New<TCubicBezier>();
    Curve->P0 = ZerroPoint;
    Curve->P3 = OnePoint;
  }
  // The arguments were pushed as x, x1, y1, x2, y2, so the second control point comes off first
  // and x is left in Top.
  Curve->P2 = stack.PopPoint();
  Curve->P1 = stack.PopPoint();
  stack.Top = Curve->QuickCalc(0, 1, stack.Top, 1e-6);
}

bool TQSplineGraph::CanOptimize(TCalcStack& stack, TRef<TCalcFunc>& replacement) {
  replacement = nullptr;
  // All four coordinates must be constant; x is not needed here.
  if (stack.Count < 4) return false;
  TRef<TCubicBezier> curve = New<TCubicBezier>();
  curve->P2 = stack.PopPoint();
  curve->P1 = stack.PopPoint();
  curve->P0 = ZerroPoint;
  curve->P3 = OnePoint;
  // The table is built from the control points, so they must all be set before this.
  curve->Init(0, 1, 1e-6);
  TRef<TQSplineGraph_opt> opt = New<TQSplineGraph_opt>();
  const std::u16string name = u"QSplineGraph-opt(" + FloatToStr(curve->P1.X, 5) + u":" +
                              FloatToStr(curve->P1.Y, 5) + u";" + FloatToStr(curve->P2.X, 5) + u":" +
                              FloatToStr(curve->P2.Y, 5) + u")";
  opt->Name = StringToByteString(name);
  opt->Curve = std::move(curve);
  replacement = TRef<TCalcFunc>(std::move(opt));
  return true;
}

TQSplineGraph_opt::TQSplineGraph_opt() {
  ParamCount = 1;
  Optimizable = true;
}

void TQSplineGraph_opt::Exec(TCalcStack& stack) {
  // Curve is set by CanOptimize before the function is handed out.
  stack.Top = Curve->CachedCalc(stack.Top);
}

void AddQSplineToMath(const std::u16string& name) {
  TRef<TQSplineGraph> f = New<TQSplineGraph>();
  f->Name = StringToByteString(name);
  AddMathFunc(TRef<TMathFunc>(std::move(f)));
}

}  // namespace orv
