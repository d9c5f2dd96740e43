/*
 * Checks the easing curve function both as compiled into expressions and as a bare TCubicBezier.
 * Compile turns a text into command names and one result, which shows whether the curve was folded
 * to a constant, replaced by a one-argument call with a piece table, or left as the general
 * five-argument call. The tests on the curve object set its points first, then call Init before
 * they look at Pieces or use the cursor. Extreme and NaN points are there to prove that
 * subdivision ends.
 */
#include "show/props/qxCalcSplines.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "show/props/qxCalc.h"

namespace orv {
namespace {

// The program of text as "code name" lines, x resolved to a variable holding xValue; the result
// of one run.
struct TRun {
  std::vector<std::string> Program;
  double Result = 0;
  int32_t Err = 0;
};

class TVar : public TCalcFunc {
 public:
  double Value = 0;
  void Exec(TCalcStack& stack) override { stack.Push(Value); }
};

TRun Compile(const std::u16string& text, double xValue) {
  // The function table outlives a single test, so the curve is registered just once.
  if (!FindMathFunc(u"QSplineGraph")) AddQSplineToMath(u"QSplineGraph");
  TRef<TVar> x = New<TVar>();
  x->Name = TByteString("x");
  x->Value = xValue;
  TExpressionParser p;
  TRun r;
  // The callback gets the bare pointer of x, which the local reference keeps alive through parsing
  // and the run.
  r.Err = p.ParseStr(text, TOnFindFunc::FromProc(
                               [](void* d, const TByteString& s, int32_t start, int32_t len) {
                                 return len == 1 && s.GetChar(start) == 'x'
                                            ? TRef<TCalcFunc>(static_cast<TVar*>(d))
                                            : nullptr;
                               },
                               x.Get()));
  for (int32_t i = 0; i < p.Cmds.Count; ++i) {
    const TCalcCmd& c = p.Cmds.Items[size_t(i)];
    std::string line = CmdCode2Str(c.Code);
    if (c.Code >= cc_Call)
      line += " " + std::string(c.Func->Name.Bytes().begin(), c.Func->Name.Bytes().end());
    r.Program.push_back(line);
  }
  TCalcStack stack;
  if (r.Err == 0) p.Cmds.Exec(stack);
  r.Result = stack.Top;
  return r;
}

TEST(EasingCurves, ConstantControlPointsUseThePieceTable) {
  TRun r = Compile(u"QSplineGraph(x,0.42,0,0.58,1)", 0.5);
  ASSERT_EQ(r.Err, 0);
  // The four constant arguments have moved into the replacement, so the call takes x alone from
  // the stack.
  EXPECT_EQ(r.Program, (std::vector<std::string>{"call(0) x", "call(1) QSplineGraph-opt(0.42:0;0.58:1)"}));
  EXPECT_NEAR(r.Result, 0.5, 1e-3);
  // A variable control point keeps the general function.
  r = Compile(u"QSplineGraph(0.5,x,0,0.58,1)", 0.42);
  ASSERT_EQ(r.Err, 0);
  EXPECT_EQ(r.Program.back(), "call(5) QSplineGraph");
  EXPECT_NEAR(r.Result, 0.5, 1e-3);
  // All constant: folded while compiling.
  r = Compile(u"QSplineGraph(0.5,0.42,0,0.58,1)", 0);
  EXPECT_EQ(r.Program, (std::vector<std::string>{"load"}));
  EXPECT_NEAR(r.Result, 0.5, 1e-3);
}

TEST(EasingCurves, DiagonalIsIdentityByEveryRoute) {
  // The limit lies slightly above 1 so that rounding in the repeated steps of 0.05 cannot lose the
  // last point.
  for (double x = 0; x <= 1.0001; x += 0.05) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(Compile(u"QSplineGraph(x,0,0,1,1)", x).Result, x, 1e-3);
    // x*0 is not folded to a constant, so this line takes the general function while the one
    // before takes the piece table.
    EXPECT_NEAR(Compile(u"QSplineGraph(x,x*0,0,1,1)", x).Result, x, 1e-3);
  }
  TRef<TCubicBezier> c = New<TCubicBezier>();
  c->P1 = {0.42f, 0};
  c->P2 = {0.58f, 1};
  c->P3 = {1, 1};
  // The control points are symmetric, so the curve passes through the middle: x = (3 * 0.42 + 3 *
  // 0.58 + 1) / 8 = 0.5 and y = (3 + 1) / 8 = 0.5.
  EXPECT_NEAR(c->PreciseCalc(0, 1, 0.5, 1e-6), 0.5, 1e-3);
  EXPECT_NEAR(c->QuickCalc(0, 1, 0.5, 1e-6), 0.5, 1e-3);
}

TEST(EasingCurves, PieceTableWalksAndExtends) {
  TRef<TCubicBezier> c = New<TCubicBezier>();
  c->P1 = {0.42f, 0};
  c->P2 = {0.58f, 1};
  c->P3 = {1, 1};
  c->Init(0, 1, 1e-6);
  const int32_t n = int32_t(c->Pieces.size());
  ASSERT_GT(n, 4);
  for (int32_t i = 1; i < n; ++i) EXPECT_EQ(c->Pieces[size_t(i)]->X0, c->Pieces[size_t(i - 1)]->X1);
  // Beyond the ends the end pieces continue.
  const TKusochek* first = c->Pieces.front().Get();
  EXPECT_DOUBLE_EQ(c->CachedCalc(-0.5), first->Y0 - 0.5 * first->Slope);
  EXPECT_EQ(c->Cursor, 0);
  const TKusochek* last = c->Pieces.back().Get();
  EXPECT_DOUBLE_EQ(c->CachedCalc(1.5), last->Y0 + (1.5 - last->X0) * last->Slope);
  EXPECT_EQ(c->Cursor, n - 1);
  // Decreasing x walks back one piece at a time.
  for (int32_t i = n - 1; i >= 0; --i) {
    const TKusochek* k = c->Pieces[size_t(i)].Get();
    const double x = (k->X0 + k->X1) / 2;
    EXPECT_EQ(c->FindKusok(x), k);
    EXPECT_EQ(c->Cursor, i);
  }
}

TEST(EasingCurves, HugeOrMissingControlPointsEnd) {
  TRun r = Compile(u"QSplineGraph(x,1e300,0,0.58,1)", 0.5);
  EXPECT_EQ(r.Err, 0);
  EXPECT_EQ(r.Program.size(), 2u);
  r = Compile(u"QSplineGraph(x,1e300*x,0,0.58,1)", 0.5);
  EXPECT_EQ(r.Err, 0);
  r = Compile(u"QSplineGraph(x,0.3,1e30,0.58,1)", 0.5);
  EXPECT_EQ(r.Err, 0);
  TRef<TCubicBezier> c = New<TCubicBezier>();
  c->P1 = {NAN, 0};
  c->P3 = {1, 1};
  c->Init(0, 1, 1e-6);
  // Halving doubles the number of pieces at most once per level, which gives this bound.
  EXPECT_LE(c->Pieces.size(), size_t(1) << MaxSeparateDepth);
  // The values are not compared; it is enough that both searches return.
  c->QuickCalc(0, 1, 0.5, 1e-6);
  c->PreciseCalc(0, 1, 2, 1e-6);
  // A curve that stays curved at the tolerance ends at the depth limit.
  TRef<TCubicBezier> wild = New<TCubicBezier>();
  wild->P1 = {1e6f, -1e6f};
  wild->P2 = {-1e6f, 1e6f};
  wild->P3 = {1, 1};
  wild->Init(0, 1, 1e-12);
  EXPECT_LE(wild->Pieces.size(), size_t(1) << MaxSeparateDepth);
}

TEST(EasingCurves, OscillationsEndAtOne) {
  TRef<TOscillations> o = New<TOscillations>();
  o->Freq = 1;
  EXPECT_FLOAT_EQ(o->Func(1).Y, 1);
  // 20 * pi / 3 has the cosine -0.5, so the curve starts near -0.000488. Inverse puts the small
  // end at 1, where 2^-10 is about 0.000977.
  EXPECT_NEAR(o->Func(0).Y, std::pow(2.0, -10) * std::cos(std::numbers::pi * 20 * 0.333333), 1e-7);
  o->Inverse = true;
  EXPECT_NEAR(o->Func(1).Y, std::pow(2.0, -10), 1e-7);
}

}  // namespace
}  // namespace orv
