/*
 * Holds the value stack, the callable functions and the table that finds them by name regardless
 * of case. The table is an array of linked lists: entries are added at the head and stay until the
 * unit ends, so look-ups walk it without the lock. The built-ins are entered on first use, by
 * whichever look-up or addition comes first. A function reads its arguments from the stack, last
 * one on Top, and leaves one result there.
 */
#include "show/props/qxCalcUtils.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "foundation/RtlRandom.h"
#include "foundation/SysLock.h"
#include "foundation/qxByteStringUtils.h"
#include "foundation/qxUnits.h"

namespace orv {

namespace {

constexpr int32_t BucketCount = 16;

// Each list owns one reference per entry, given back in EndCalcUtils.
std::atomic<TMathFunc*> Buckets[BucketCount];
TSysLock TableLock;
std::atomic<bool> TableLockReady{false};
// Set only after all built-ins are in the lists.
std::atomic<bool> Registered{false};

TSysLock& GetTableLock() {
  // The lock is made at the unit start; a look-up from another unit's start before that finds it
  // made here (starts run on one thread).
  if (!TableLockReady.load(std::memory_order_acquire)) {
    LockInit(TableLock);
    TableLockReady.store(true, std::memory_order_release);
  }
  return TableLock;
}

// Name picks the bucket, so it must be set before and not change afterwards. A new entry goes to
// the head and is found before an older one of the same name.
void PushEntry(TMathFunc* func) {
  const uint32_t bucket =
      HashBucket(GetUTF8HashFoldCase(func->Name.Bytes(), 0, func->Name.GetLen()), BucketCount);
  for (;;) {
    TMathFunc* head = Buckets[bucket].load(std::memory_order_acquire);
    // Next must be set before the exchange publishes func, as a reader may follow it at once. If
    // another thread changed the head meanwhile, the loop starts again from the new one.
    func->Next.store(head, std::memory_order_relaxed);
    if (Buckets[bucket].compare_exchange_strong(head, func, std::memory_order_acq_rel)) return;
    Sleep(0);
  }
}

void Insert(TRef<TMathFunc> func) {
  if (!func || func->Name.IsEmpty()) return;
  // The reference passes to the table.
  PushEntry(func.Detach());
}

template <class T, class F>
void AddBuiltin(const char* name, F routine, bool optimizable = true) {
  TRef<T> f = New<T>(routine);
  f->Name = TByteString(name);
  f->Optimizable = optimizable;
  Insert(TRef<TMathFunc>(std::move(f)));
}

long double FSin(long double x) {
  return std::sin(x);
}
long double FCos(long double x) {
  return std::cos(x);
}
long double FTan(long double x) {
  return std::tan(x);
}
long double FCotan(long double x) {
  return std::cos(x) / std::sin(x);
}
long double FArcSin(long double x) {
  return std::asin(x);
}
long double FArcCos(long double x) {
  return std::acos(x);
}
long double FArcTan(long double x) {
  return std::atan2(x, 1.0L);
}
long double FArcTan2(long double a, long double b) {
  return std::atan2(a, b);
}
long double FHypot(long double a, long double b) {
  return std::hypot(a, b);
}
long double FSqrt(long double x) {
  return std::sqrt(x);
}
long double FFrac(long double x) {
  // Keeps the sign of x: Frac(-1.25) is -0.25.
  return x - std::trunc(x);
}
double FSqr(double x) {
  return x * x;
}
double FAbs(double x) {
  return std::fabs(x);
}
// Ties to even: the processor's default rounding mode.
double FRound(double x) {
  return std::nearbyint(x);
}
// The integer results are 64 and 32 bits wide; a value outside that range (or NaN) has no integer
// form and is given back unchanged instead of converting with undefined behaviour.
double FTrunc(double x) {
  // Written as a negation so that NaN, for which every comparison is false, also takes this way
  // out.
  if (!(std::fabs(x) < 9.2233720368547758e18)) return x;
  return double(int64_t(x));
}
double FCeil(double x) {
  const double c = std::ceil(x);
  if (!(c >= -2147483648.0 && c <= 2147483647.0)) return c;
  return double(int32_t(c));
}
double FLerp(double a, double b, double t) {
  // Lerp(10, 20, 0.25) is 12.5; t is not limited to 0..1, so values outside extrapolate.
  return (b - a) * t + a;
}
double FRnd() {
  return Random(2147483647) * 4.656612877414201e-10;
}
double FMin(double a, double b) {
  // If either value is NaN the comparison is false and b is returned; FMax does the same.
  return a < b ? a : b;
}
double FMax(double a, double b) {
  return a > b ? a : b;
}

// Runs with the table lock held and uses Insert, not AddMathFunc, which would call NeedRegistered
// again while Registered is still false.
void RegisterBuiltins() {
  TRef<TMathConst> pi = AllocConst(TByteString("Pi"), std::numbers::pi);
  Insert(TRef<TMathFunc>(std::move(pi)));
  AddBuiltin<TMathWrapper1Ext>("Sin", &FSin);
  AddBuiltin<TMathWrapper1Ext>("Cos", &FCos);
  AddBuiltin<TMathWrapper1Ext>("Tan", &FTan);
  AddBuiltin<TMathWrapper1Ext>("Cotan", &FCotan);
  AddBuiltin<TMathWrapper1Ext>("ArcSin", &FArcSin);
  AddBuiltin<TMathWrapper1Ext>("ArcCos", &FArcCos);
  AddBuiltin<TMathWrapper1Ext>("ArcTan", &FArcTan);
  AddBuiltin<TMathWrapper2Ext>("ArcTan2", &FArcTan2);
  AddBuiltin<TMathWrapper2Ext>("Hypot", &FHypot);
  AddBuiltin<TMathWrapper1Ext>("Sqrt", &FSqrt);
  // Each name needs its own object, because Name and the list link are part of the entry.
  for (const char* name : {"Power", "Pow"}) {
    TRef<TPowerOptFunc> p = New<TPowerOptFunc>();
    p->Name = TByteString(name);
    Insert(TRef<TMathFunc>(std::move(p)));
  }
  AddBuiltin<TMathWrapper1>("Sqr", &FSqr);
  AddBuiltin<TMathWrapper1>("Abs", &FAbs);
  AddBuiltin<TMathWrapper1Ext>("Frac", &FFrac);
  AddBuiltin<TMathWrapper1>("Round", &FRound);
  AddBuiltin<TMathWrapper1>("Trunc", &FTrunc);
  AddBuiltin<TMathWrapper1>("Ceil", &FCeil);
  AddBuiltin<TMathWrapper3>("Lerp", &FLerp);
  // Not optimizable: folding would freeze one random number into the compiled program.
  AddBuiltin<TMathWrapper0>("Rnd", &FRnd, false);
  AddBuiltin<TMathWrapper2>("Min", &FMin);
  AddBuiltin<TMathWrapper2>("Max", &FMax);
}

void NeedRegistered() {
  if (Registered.load(std::memory_order_acquire)) return;
  TSysLock& lock = GetTableLock();
  LockEnter(lock);
  // Asked again under the lock, since another thread may have registered the built-ins while this
  // one waited.
  if (!Registered.load(std::memory_order_relaxed)) {
    RegisterBuiltins();
    // The release store pairs with the acquire load above, so a thread that sees true also sees
    // the filled lists.
    Registered.store(true, std::memory_order_release);
  }
  LockLeave(lock);
}

// The hash only selects the list; names sharing a bucket are told apart by match.
template <class TMatch>
TRef<TCalcFunc> Lookup(uint32_t hash, const TMatch& match) {
  NeedRegistered();
  for (TMathFunc* f = Buckets[HashBucket(hash, BucketCount)].load(std::memory_order_acquire); f;
       f = f->Next.load(std::memory_order_acquire))
    if (match(f)) return TRef<TCalcFunc>(f);
  return nullptr;
}

void StartCalcUtils() {
  GetTableLock();
}

void EndCalcUtils() {
  for (auto& bucket : Buckets) {
    TMathFunc* f = bucket.exchange(nullptr);
    while (f) {
      // Read before Free, which may destroy the entry.
      TMathFunc* next = f->Next.load();
      Free(f);
      f = next;
    }
  }
  Registered.store(false);
}

TUnitRegistration CalcUtilsUnit(uo_qxCalcUtils, "qxCalcUtils", StartCalcUtils, EndCalcUtils);

}  // namespace

// The topmost value lives in Top and only those below it in Items. After pushing 3, 4 and 5, Items
// begins with 3, 4, Top is 5 and Count is 3. A single value therefore needs no allocation.
void TCalcStack::Push(double value) {
  if (Count < 1) {
    Count = 1;
    Top = value;
    return;
  }
  if (Count > int32_t(Items.size())) {
    const size_t capacity = Items.empty() ? 8 : Items.size() * 2;
    ORV_ASSERT(capacity > Items.size(), "TCalcStack can't grow");
    Items.resize(capacity);
  }
  Items[size_t(Count - 1)] = Top;
  ++Count;
  Top = value;
}

// On an empty stack Count stays 0 and Top is returned as it is. Removing the last value also
// leaves Top unchanged.
double TCalcStack::Pop() {
  const double result = Top;
  if (Count > 0) --Count;
  if (Count > 0) Top = Items[size_t(Count - 1)];
  return result;
}

TFloatPoint TCalcStack::PopPoint() {
  ORV_ASSERT(Count >= 2, "TCalcStack.PopPoint needs two values");
  // A point is pushed as x, then y, so y comes off first.
  const double y = Pop();
  const double x = Pop();
  return TFloatPoint{float(x), float(y)};
}

bool TCalcFunc::CanOptimize(TCalcStack& /*stack*/, TRef<TCalcFunc>& replacement) {
  replacement = nullptr;
  return false;
}

void TMathConst::Exec(TCalcStack& stack) {
  stack.Push(Value);
}

TMathWrapper0::TMathWrapper0(TMathFunc0 func) : Func(func) {
  ORV_ASSERT(func, "TMathWrapper0 without routine");
}
void TMathWrapper0::Exec(TCalcStack& stack) {
  stack.Push(Func());
}

TMathWrapper1::TMathWrapper1(TMathFunc1 func) : Func(func) {
  ParamCount = 1;
  ORV_ASSERT(func, "TMathWrapper1 without routine");
}
void TMathWrapper1::Exec(TCalcStack& stack) {
  // One argument in and one result out: replacing Top is enough and Count stays the same.
  stack.Top = Func(stack.Top);
}

TMathWrapper1Ext::TMathWrapper1Ext(TMathFunc1Ext func) : Func(func) {
  ParamCount = 1;
  ORV_ASSERT(func, "TMathWrapper1Ext without routine");
}
void TMathWrapper1Ext::Exec(TCalcStack& stack) {
  // The routine works in long double and its result is narrowed to double once, at the end.
  stack.Top = double(Func(stack.Top));
}

TMathWrapper2::TMathWrapper2(TMathFunc2 func) : Func(func) {
  ParamCount = 2;
  ORV_ASSERT(func, "TMathWrapper2 without routine");
}
void TMathWrapper2::Exec(TCalcStack& stack) {
  // The second argument is on top; after the pop the first one is in Top, where the result
  // belongs.
  const double b = stack.Pop();
  stack.Top = Func(stack.Top, b);
}

TMathWrapper2Ext::TMathWrapper2Ext(TMathFunc2Ext func) : Func(func) {
  ParamCount = 2;
  ORV_ASSERT(func, "TMathWrapper2Ext without routine");
}
void TMathWrapper2Ext::Exec(TCalcStack& stack) {
  const double b = stack.Pop();
  stack.Top = double(Func(stack.Top, b));
}

TMathWrapper3::TMathWrapper3(TMathFunc3 func) : Func(func) {
  ParamCount = 3;
  ORV_ASSERT(func, "TMathWrapper3 without routine");
}
void TMathWrapper3::Exec(TCalcStack& stack) {
  // Arguments come off in reverse, so for Lerp(a, b, t) the first pop gives t.
  const double c = stack.Pop();
  const double b = stack.Pop();
  stack.Top = Func(stack.Top, b, c);
}

TPowerOptFunc::TPowerOptFunc() {
  ParamCount = 2;
  Optimizable = true;
}

void TPowerOptFunc::Exec(TCalcStack& stack) {
  const double b = stack.Pop();
  stack.Top = std::pow(stack.Top, b);
}

// Top is the exponent, the last argument. An exponent within 1e-6 of 2 turns Pow(x, 2) into
// Sqr(x), which takes one argument and avoids std::pow.
bool TPowerOptFunc::CanOptimize(TCalcStack& stack, TRef<TCalcFunc>& replacement) {
  replacement = nullptr;
  if (stack.Count < 1 || !(std::fabs(stack.Top - 2) < 1e-6)) return false;
  replacement = FindMathFunc(u"Sqr");
  return bool(replacement);
}

TRef<TCalcFunc> FindMathFunc(std::u16string_view name) {
  // This hash of the UTF-16 name must equal the UTF-8 hash used by PushEntry, or the search looks
  // in the wrong list.
  const uint32_t hash = GetStringHashFoldCase(name, 1, int32_t(name.size()));
  return Lookup(hash, [&](TMathFunc* f) { return f->Name.CompareStringFoldCase(name) == 0; });
}

TRef<TCalcFunc> FindMathFuncEx(const TByteString& source, int32_t start, int32_t length) {
  if (start < 0) start = 0;
  if (length < 1 || start >= source.GetLen()) return nullptr;
  // The range is cut to the end of source; the name is compared in place without being copied out.
  length = std::min(length, source.GetLen() - start);
  const uint32_t hash = GetUTF8HashFoldCase(source.Bytes(), start, start + length);
  return Lookup(
      hash, [&](TMathFunc* f) { return f->Name.CompareBytesFoldCase(source.Bytes(), start, length) == 0; });
}

void AddMathFunc(const TRef<TMathFunc>& func) {
  // Must come before the lock is taken here. It also puts the built-ins in first, so an added
  // function hides a built-in of the same name.
  NeedRegistered();
  if (!func || func->Name.IsEmpty()) return;
  TSysLock& lock = GetTableLock();
  LockEnter(lock);
  Insert(func);
  LockLeave(lock);
}

TRef<TMathConst> AllocConst(const TByteString& name, double value) {
  TRef<TMathConst> c = New<TMathConst>();
  c->Name = name;
  c->Value = value;
  // Lets the compiler replace the name by its value, so a later change of Value doesn't reach
  // programs already compiled. The constant is not entered in the table here.
  c->Optimizable = true;
  return c;
}

}  // namespace orv
