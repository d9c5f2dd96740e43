/*
 * Checks the table of built-in math functions and the value stack they work on. A function is
 * looked up by name, takes its arguments from a TCalcStack in the order they were pushed and
 * leaves one result there. The table is shared by the whole process, so functions added by a test
 * stay in it for later ones. The remaining tests cover the replacement of Power by Sqr and
 * insertions from several threads.
 */
#include "show/props/qxCalcUtils.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "show/props/qxCalc.h"

namespace orv {
namespace {

// Runs one function on a fresh stack. The missing function is tested twice because EXPECT_TRUE
// records a failure but goes on.
double RunFunc(const std::u16string& name, std::initializer_list<double> args) {
  TRef<TCalcFunc> f = FindMathFunc(name);
  EXPECT_TRUE(f) << std::string(name.begin(), name.end());
  if (!f) return 0;
  EXPECT_EQ(f->ParamCount, int32_t(args.size()));
  TCalcStack stack;
  for (double a : args) stack.Push(a);
  f->Exec(stack);
  EXPECT_EQ(stack.Count, 1);
  return stack.Top;
}

TEST(CalcFunctions, BuiltinsGiveTheirValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::u16string Name;
    std::vector<double> Args;
    double Expected;
  };
  // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Min and Max pass over a
  // NaN in the first argument. ArcTan2 takes y before x, hence pi / 2 for (1, 0).
  const Case cases[] = {
      {u"Round", {2.5}, 2},
      {u"Round", {3.5}, 4},
      {u"Round", {-2.5}, -2},
      {u"Trunc", {-1.7}, -1},
      {u"Ceil", {-1.5}, -1},
      {u"Ceil", {1.2}, 2},
      {u"Lerp", {10, 20, 0.25}, 12.5},
      {u"Min", {nan, 3}, 3},
      {u"Max", {nan, 3}, 3},
      {u"Min", {1, 2}, 1},
      {u"Max", {1, 2}, 2},
      {u"Sqr", {-3}, 9},
      {u"Abs", {-2}, 2},
      {u"Frac", {-1.25}, -0.25},
      {u"ArcTan2", {1, 0}, std::numbers::pi / 2},
      {u"ArcTan", {1}, std::numbers::pi / 4},
      {u"Hypot", {3, 4}, 5},
      {u"Power", {2, 10}, 1024},
      {u"Pow", {9, 0.5}, 3},
      {u"Cotan", {std::numbers::pi / 4}, 1},
      {u"Sqrt", {16}, 4},
      {u"Cos", {0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name.begin(), c.Name.end()));
    TRef<TCalcFunc> f = FindMathFunc(c.Name);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->ParamCount, int32_t(c.Args.size()));
    EXPECT_TRUE(f->Optimizable);
    TCalcStack stack;
    for (double a : c.Args) stack.Push(a);
    f->Exec(stack);
    EXPECT_EQ(stack.Count, 1);
    EXPECT_NEAR(stack.Top, c.Expected, 1e-12);
  }
  // Out of the integer range the value comes back whole, never as a wrapped integer.
  EXPECT_EQ(RunFunc(u"Trunc", {1e30}), 1e30);
  EXPECT_TRUE(std::isnan(RunFunc(u"Ceil", {nan})));
  TRef<TCalcFunc> rnd = FindMathFunc(u"rnd");
  ASSERT_TRUE(rnd);
  // Were it optimizable, the compiler could replace the call by one fixed number.
  EXPECT_FALSE(rnd->Optimizable);
  for (int i = 0; i < 100; ++i) {
    const double r = RunFunc(u"Rnd", {});
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 1);
  }
}

TEST(CalcFunctions, NamesMatchWithoutCase) {
  TRef<TCalcFunc> a = FindMathFunc(u"pi");
  TRef<TCalcFunc> b = FindMathFunc(u"PI");
  TRef<TCalcFunc> c = FindMathFunc(u"Pi");
  ASSERT_TRUE(a);
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_EQ(a.Get(), c.Get());
  // Start 2 and length 2 cut "PI" out of the longer source, the way a parser looks up a name
  // without copying it.
  EXPECT_EQ(FindMathFuncEx(TByteString("2*PI+1"), 2, 2).Get(), a.Get());
  EXPECT_FALSE(FindMathFunc(u"Pie"));
  EXPECT_FALSE(FindMathFuncEx(TByteString("Pi"), 0, 0));
  TRef<TMathConst> k = AllocConst(TByteString("k"), 2);
  EXPECT_TRUE(k->Optimizable);
  EXPECT_EQ(k->ParamCount, 0);
  // AllocConst creates the constant but does not enter it in the table; that takes AddMathFunc.
  EXPECT_FALSE(FindMathFunc(u"k"));
}

TEST(CalcStack, PushPopAndPoints) {
  TCalcStack s;
  s.Push(1);
  EXPECT_EQ(s.Count, 1);
  EXPECT_EQ(s.Pop(), 1);
  EXPECT_EQ(s.Count, 0);
  // Popping an empty stack returns the old Top again and Count does not go below 0.
  EXPECT_EQ(s.Pop(), 1);
  EXPECT_EQ(s.Count, 0);
  EXPECT_EQ(s.Top, 1);
  for (int i = 0; i < 20; ++i) s.Push(i);
  EXPECT_EQ(s.Count, 20);
  // The storage grows in steps ahead of Count, here to 32 slots for 20 values.
  EXPECT_EQ(s.Items.size(), 32u);
  for (int i = 19; i >= 2; --i) ASSERT_EQ(s.Pop(), i);
  // After the loop 0 and 1 are left with 1 on top, so Y is popped first and X second, matching a
  // push of X then Y.
  const TFloatPoint p = s.PopPoint();
  EXPECT_EQ(p.X, 0);
  EXPECT_EQ(p.Y, 1);
  EXPECT_EQ(s.Count, 0);
}

TEST(CalcFunctions, PowerOfTwoBecomesSqr) {
  TRef<TCalcFunc> power = FindMathFunc(u"Power");
  TCalcStack consts;
  // The stack holds the constant exponent; the base is not known yet. A value this close to 2
  // counts as 2, while 2.5 or an empty stack leaves Power in place.
  consts.Push(2.0000001);
  TRef<TCalcFunc> repl;
  EXPECT_TRUE(power->CanOptimize(consts, repl));
  ASSERT_TRUE(repl);
  EXPECT_EQ(repl.Get(), FindMathFunc(u"Sqr").Get());
  TCalcStack other;
  other.Push(2.5);
  EXPECT_FALSE(power->CanOptimize(other, repl));
  TCalcStack none;
  EXPECT_FALSE(power->CanOptimize(none, repl));
}

TEST(CalcFunctions, ConcurrentAdditionsAreAllFound) {
  constexpr int Threads = 8;
  constexpr int PerThread = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < PerThread; ++i) {
        const std::string name = "Conc" + std::to_string(t) + "_" + std::to_string(i);
        // PerThread is below 1000, so t * 1000 + i differs for all 400 constants and a mixed-up
        // entry would show in its value.
        TRef<TMathConst> c = AllocConst(TByteString(name), t * 1000 + i);
        AddMathFunc(TRef<TMathFunc>(c));
        // Searches run alongside the insertions.
        EXPECT_TRUE(FindMathFunc(u"Sin"));
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < Threads; ++t)
    for (int i = 0; i < PerThread; ++i) {
      // Written in lower case on purpose, so the lookup must also ignore case for added names.
      const std::string name = "conc" + std::to_string(t) + "_" + std::to_string(i);
      TRef<TCalcFunc> f = FindMathFuncEx(TByteString(name), 0, int32_t(name.size()));
      ASSERT_TRUE(f) << name;
      EXPECT_EQ(static_cast<TMathConst*>(f.Get())->Value, t * 1000 + i);
    }
}

}  // namespace
}  // namespace orv
