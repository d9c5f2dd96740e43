#pragma once
// The run-time half of the expression calculator: the stack that compiled programs run on, the
// function object every callable name is, and the process-wide table of built-in functions.
//
// The table has 16 buckets of singly linked entries. Searches walk it without a lock from any
// thread; writers push new heads with a compare-and-exchange under one global lock, and the built-ins
// are entered once, on the first look-up or addition. The unit end releases every entry.
//
// Function objects are shared by reference: a look-up returns one added reference, a compiled
// command holds one. A kind with state of its own (the easing curve) must not run on two threads at
// once.

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxFloatTypes.h"

namespace orv {

// The values below the top live in Items; the top is kept apart in Top. An empty stack has Count 0
// and keeps its last Top.
struct TCalcStack {
  std::vector<double> Items;
  int32_t Count = 0;
  double Top = 0;

  void Push(double value);
  double Pop();
  // (second from top, top) as singles; both removed. Needs two values (assertion otherwise).
  TFloatPoint PopPoint();
};

class TCalcFunc : public TRefObject {
 public:
  TByteString Name;
  int32_t ParamCount = 0;
  // Always the same result for the same arguments: may run while compiling.
  bool Optimizable = false;

  // Takes ParamCount arguments (the last one is Top) and leaves the result in Top.
  virtual void Exec(TCalcStack& stack) = 0;
  // Given the trailing constant arguments on stack, may offer a replacement that takes fewer
  // arguments. False in the base.
  virtual bool CanOptimize(TCalcStack& stack, TRef<TCalcFunc>& replacement);
};

class TMathFunc : public TCalcFunc {
 public:
  // Link of the function's bucket in the table.
  std::atomic<TMathFunc*> Next{nullptr};
};

class TMathConst : public TMathFunc {
 public:
  double Value = 0;
  void Exec(TCalcStack& stack) override;
};

using TMathFunc0 = double (*)();
using TMathFunc1 = double (*)(double x);
using TMathFunc1Ext = long double (*)(long double x);
using TMathFunc2 = double (*)(double a, double b);
using TMathFunc2Ext = long double (*)(long double a, long double b);
using TMathFunc3 = double (*)(double a, double b, double c);

// Wrappers of plain routines; a wrapper made without a routine is an assertion.
class TMathWrapper0 : public TMathFunc {
 public:
  explicit TMathWrapper0(TMathFunc0 func);
  TMathFunc0 Func;
  void Exec(TCalcStack& stack) override;
};
class TMathWrapper1 : public TMathFunc {
 public:
  explicit TMathWrapper1(TMathFunc1 func);
  TMathFunc1 Func;
  void Exec(TCalcStack& stack) override;
};
class TMathWrapper1Ext : public TMathFunc {
 public:
  explicit TMathWrapper1Ext(TMathFunc1Ext func);
  TMathFunc1Ext Func;
  void Exec(TCalcStack& stack) override;
};
class TMathWrapper2 : public TMathFunc {
 public:
  explicit TMathWrapper2(TMathFunc2 func);
  TMathFunc2 Func;
  void Exec(TCalcStack& stack) override;
};
class TMathWrapper2Ext : public TMathFunc {
 public:
  explicit TMathWrapper2Ext(TMathFunc2Ext func);
  TMathFunc2Ext Func;
  void Exec(TCalcStack& stack) override;
};
class TMathWrapper3 : public TMathFunc {
 public:
  explicit TMathWrapper3(TMathFunc3 func);
  TMathFunc3 Func;
  void Exec(TCalcStack& stack) override;
};

// Power(a, b); a constant exponent of 2 compiles as the table's "Sqr".
class TPowerOptFunc : public TMathFunc {
 public:
  TPowerOptFunc();
  void Exec(TCalcStack& stack) override;
  bool CanOptimize(TCalcStack& stack, TRef<TCalcFunc>& replacement) override;
};

// The entry of that name (case-insensitive) with one added reference, or nil.
TRef<TCalcFunc> FindMathFunc(std::u16string_view name);
// The same for source[start, start + length).
TRef<TCalcFunc> FindMathFuncEx(const TByteString& source, int32_t start, int32_t length);
// Enters the function in the table, which keeps a reference; an empty name is ignored.
void AddMathFunc(const TRef<TMathFunc>& func);
// A named constant, optimisable, not entered in the table.
TRef<TMathConst> AllocConst(const TByteString& name, double value);

}  // namespace orv
