/*
 * Checks the expression compiler from text to commands to result. Compile parses a text with x
 * bound to 3, records the trace, prints the final commands and runs them if parsing succeeded. The
 * expected programs therefore pin down which constants are folded or fused, and the results prove
 * that the shorter program still means the same. Further tests cover error codes and positions,
 * the stack depth, the references held by a command list, and functions that throw.
 */
#include "show/props/qxCalc.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// "x" of the tests: a name that the callback resolves, never folded.
class TXFunc : public TCalcFunc {
 public:
  double Value = 3;
  void Exec(TCalcStack& stack) override { stack.Push(Value); }
};

struct TCompiled {
  std::vector<std::string> Trace;  // every trace line
  std::string Program;             // the final program, "code const|name" joined by "; "
  int32_t ErrCode = 0;
  std::string ErrText;
  int32_t ErrPos = 0;
  // Stays NaN when the program was not run or its run failed, which the test of the throwing
  // function relies on.
  double Result = std::numeric_limits<double>::quiet_NaN();
};

TRef<TCalcFunc> FindX(void* data, const TByteString& source, int32_t start, int32_t length) {
  if (length == 1 && source.GetChar(start) == 'x') return TRef<TCalcFunc>(static_cast<TXFunc*>(data));
  return nullptr;
}

TCompiled Compile(const std::u16string& text) {
  TCompiled r;
  TRef<TXFunc> x = New<TXFunc>();
  x->Name = TByteString("x");
  // The log hook is global and points at the local r, so it has to be cleared before this function
  // returns.
  DBGLOG = TDbgLogProc::FromProc(
      [](void* d, const std::string& s) { static_cast<TCompiled*>(d)->Trace.push_back(s); }, &r);
  TExpressionParser p;
  // ParseStr returns 0 on success and otherwise the position of the error; the code and text are
  // read from the parser.
  r.ErrPos = p.ParseStr(text, TOnFindFunc::FromProc(&FindX, x.Get()));
  DBGLOG = nullptr;
  r.ErrCode = p.ErrCode;
  r.ErrText = p.ErrText;
  for (int32_t i = 0; i < p.Cmds.Count; ++i) {
    const TCalcCmd& c = p.Cmds.Items[size_t(i)];
    if (!r.Program.empty()) r.Program += "; ";
    r.Program += CmdCode2Str(c.Code);
    // The order of the command codes matters here: calls have the highest ones and carry a
    // function, while the codes from cc_AddC up to the calls carry a constant, as cc_Load does.
    if (c.Code >= cc_Call) {
      r.Program += " " + std::string(c.Func->Name.Bytes().begin(), c.Func->Name.Bytes().end());
    } else if (c.Code == cc_Load || c.Code >= cc_AddC) {
      char buf[32];
      std::snprintf(buf, sizeof buf, " %.10g", c.Value);
      r.Program += buf;
    }
  }
  TCalcStack stack;
  if (p.ErrCode == 0 && p.Cmds.Exec(stack)) r.Result = stack.Top;
  return r;
}

TEST(ExpressionCompiler, FoldsAndFusesConstants) {
  struct Case {
    std::u16string Text;
    std::string Program;
    double Result;  // with x = 3
  };
  // csub and cdiv have the constant on the left: 1-x is "csub 1" and gives 1 - 3 = -2, 6/x is
  // "cdiv 6" and gives 2. Division by a constant turns into a multiplication, and neutral
  // operations such as x*1 vanish. Equal variables are not cancelled, so x/x remains a real
  // division.
  const Case cases[] = {
      {u"2*3+1", "load 7", 7},
      {u"x*2", "call(0) x; mulc 2", 6},
      {u"2*x", "call(0) x; mulc 2", 6},
      {u"x*1", "call(0) x", 3},
      {u"-x*-1", "call(0) x", 3},
      {u"1-x", "call(0) x; csub 1", -2},
      {u"x-0", "call(0) x", 3},
      {u"--x", "call(0) x", 3},
      {u"---x", "call(0) x; neg", -3},
      {u"-x+5", "call(0) x; csub 5", 2},
      {u"x/4", "call(0) x; mulc 0.25", 0.75},
      {u"6/x", "call(0) x; cdiv 6", 2},
      {u"x*2*3", "call(0) x; mulc 6", 18},
      {u"x+1+2", "call(0) x; addc 3", 6},
      {u"x*x-x/x", "call(0) x; call(0) x; mul; call(0) x; call(0) x; div; sub", 8},
      {u"(x+1)*(2-x)", "call(0) x; addc 1; call(0) x; csub 2; mul", -4},
      {u"Sin(0)", "load 0", 0},
      {u"Pi", "load 3.141592654", std::numbers::pi},
      {u"Power(x,2)", "call(0) x; call(1) Sqr", 9},
      {u"Power(x,2.5)", "call(0) x; load 2.5; call(2) Power", std::pow(3.0, 2.5)},
      {u"pow(2, 10)", "load 1024", 1024},
      {u"1.5e1 + 2E-1", "load 15.2", 15.2},
      {u"Lerp(10, 20, x)", "load 10; load 20; call(0) x; call(3) Lerp", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
    TCompiled r = Compile(c.Text);
    EXPECT_EQ(r.ErrCode, 0) << r.ErrText;
    EXPECT_EQ(r.Program, c.Program);
    EXPECT_NEAR(r.Result, c.Result, 1e-9);
  }
}

TEST(ExpressionCompiler, TracesEmittedAndDroppedCommands) {
  TCompiled r = Compile(u"-x*-1");
  // The minus before 1 first replaces "load 1" by "load -1". Then that load and the earlier "neg"
  // are dropped and merged into a factor of (-1) * (-1) = 1, which is dropped as well.
  const std::vector<std::string> expected = {"call(0) x", "neg",   "load 1", "/drop",
                                             "load -1",   "/drop", "/drop",  "(mulc 1 \\drop)"};
  EXPECT_EQ(r.Trace, expected);
  r = Compile(u"2*x");
  // "/drop(1)" removes the command one below the newest, here the "load 2" that lies under the
  // call of x.
  EXPECT_EQ(r.Trace, (std::vector<std::string>{"load 2", "call(0) x", "/drop(1)", "mulc 2"}));
  r = Compile(u"x+0");
  EXPECT_EQ(r.Trace.back(), "(addc 0 \\drop)");
}

TEST(ExpressionCompiler, RndIsNeverFolded) {
  TCompiled r = Compile(u"Rnd*0+Rnd");
  EXPECT_EQ(r.ErrCode, 0);
  // The product with 0 is kept as a command, so both calls of Rnd still take place.
  EXPECT_EQ(r.Program, "call(0) Rnd; mulc 0; call(0) Rnd; add");
  EXPECT_GE(r.Result, 0);
  EXPECT_LT(r.Result, 1);
}

TEST(ExpressionCompiler, ReportsErrorsWithPosition) {
  struct Case {
    std::u16string Text;
    int32_t Code;
    std::string Fragment;
    int32_t Pos;
  };
  // Positions count from 1 and point just behind the last token read: "Max(1 2)" fails at the 2 in
  // column 7 and reports 8. In x/(1-1) the divisor is folded to 0 first, so it is found while
  // compiling just like x/0.
  const Case cases[] = {
      {u"x/0", 3, "Division by Zerro", 4},
      {u"x/(1-1)", 3, "Division by Zerro", 8},
      {u"1e", 2, "Invalid Number Format", 3},
      {u"2+1e+", 2, "Invalid Number Format", 6},
      {u".5", 1, "Expression", 2},
      {u"Rnd()", 1, "Operator", 5},
      {u"x+1)", 1, "Operator", 5},
      {u"(x+1", 1, "Operator or \")\"", 5},
      {u"foo+1", 4, "Unknown Function or Variable", 4},
      {u"Sin 1", 1, "(", 6},
      {u"Max(1 2)", 1, ",", 8},
      {u"Sin(1,2)", 1, ")", 7},
      {u"x*#", 1, "Expression", 4},
      {u"", 1, "Expression", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
    TCompiled r = Compile(c.Text);
    EXPECT_EQ(r.ErrCode, c.Code);
    EXPECT_NE(r.ErrText.find(c.Fragment), std::string::npos) << r.ErrText;
    EXPECT_EQ(r.ErrPos, c.Pos);
    // A failed parse leaves no commands behind, so a broken program cannot be run by mistake.
    EXPECT_TRUE(r.Program.empty());
  }
}

TEST(ExpressionCompiler, CalcEvaluatesOnce) {
  double v = 0;
  EXPECT_TRUE(Calc(u"2*3+1", v));
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(Calc(u"Max(Rnd, 2)", v));
  EXPECT_EQ(v, 2);
  EXPECT_FALSE(Calc(u"2*", v));
  // The failed call before left v untouched at 2.
  EXPECT_EQ(v, 2);
  // Division by zero at run time gives an infinity, not an error.
  EXPECT_TRUE(Calc(u"1/(Rnd*0)", v));
  EXPECT_TRUE(std::isinf(v));
}

TEST(CalcCmdList, MaxDepthCountsTheStack) {
  TExpressionParser p;
  ASSERT_EQ(p.ParseStr(u"(1+Rnd)*(2+Rnd*(3+Rnd))"), 0);
  // Constants are fused into addc and take no slot. The peak is reached with the first factor, the
  // middle Rnd and the innermost Rnd on the stack.
  EXPECT_EQ(p.Cmds.MaxDepth(), 3);
  ASSERT_EQ(p.ParseStr(u"Lerp(Rnd, Rnd, Rnd)"), 0);
  EXPECT_EQ(p.Cmds.MaxDepth(), 3);
  p.Clear();
  EXPECT_EQ(p.Cmds.MaxDepth(), 0);
}

TEST(CalcCmdList, ReleasesFunctionsAndRunsOnAnyStack) {
  TRef<TXFunc> x = New<TXFunc>();
  {
    TCalcCmdList list;
    list.AddCall(TRef<TCalcFunc>(x));
    list.Add(cc_MulC, 2);
    // One reference is held by the local x, the other by the call command in the list.
    EXPECT_EQ(x->RefCount(), 2);
    // A stack without storage starts empty; one with storage keeps its values below.
    TCalcStack fresh;
    fresh.Push(100);
    EXPECT_TRUE(list.Exec(fresh));
    // A single pushed value sits in Top without storage, so the run treats the stack as empty and
    // the 100 is gone. After two pushes storage exists, and the result 3 * 2 = 6 goes on top of
    // both values.
    EXPECT_EQ(fresh.Count, 1);
    EXPECT_EQ(fresh.Top, 6);
    TCalcStack stack;
    stack.Push(100);
    stack.Push(200);
    EXPECT_TRUE(list.Exec(stack));
    EXPECT_EQ(stack.Count, 3);
    EXPECT_EQ(stack.Top, 6);
    EXPECT_EQ(stack.Pop(), 6);
    EXPECT_EQ(stack.Top, 200);
    EXPECT_TRUE(list.Delete(0));
    EXPECT_EQ(x->RefCount(), 1);
    EXPECT_FALSE(list.Delete(5));
    list.AddCall(TRef<TCalcFunc>(x));
    // The list goes out of scope still holding this call, so the count of 1 after the block shows
    // that its destructor releases it.
    EXPECT_EQ(x->RefCount(), 2);
  }
  EXPECT_EQ(x->RefCount(), 1);
  // The empty program leaves the stack alone.
  TCalcCmdList empty;
  TCalcStack stack;
  stack.Top = 5;
  EXPECT_TRUE(empty.Exec(stack));
  EXPECT_EQ(stack.Top, 5);
}

// A function that raises: the run reports failure, and folding it while compiling is error 5.
class TThrowFunc : public TMathFunc {
 public:
  TThrowFunc() {
    ParamCount = 1;
    // Makes the compiler run the function itself when the argument is constant, which is how the
    // exception reaches ParseStr.
    Optimizable = true;
  }
  void Exec(TCalcStack&) override { throw std::runtime_error("boom"); }
};

TEST(ExpressionCompiler, FailingFoldIsCallError) {
  TRef<TThrowFunc> f = New<TThrowFunc>();
  f->Name = TByteString("BoomTest");
  // The function stays in the shared table after the test, hence a name that no other expression
  // uses.
  AddMathFunc(f);
  TExpressionParser p;
  EXPECT_NE(p.ParseStr(u"1+BoomTest(2)"), 0);
  EXPECT_EQ(p.ErrCode, 5);
  EXPECT_NE(p.ErrText.find("BoomTest(2)"), std::string::npos) << p.ErrText;
  // Not folded around a variable: the run fails instead.
  TCompiled r = Compile(u"BoomTest(x)");
  EXPECT_EQ(r.ErrCode, 0);
  EXPECT_TRUE(std::isnan(r.Result));
}

}  // namespace
}  // namespace orv
