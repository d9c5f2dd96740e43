#include "foundation/SysObj.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "foundation/SysLock.h"
#include "foundation/qxUnits.h"
#include "foundation/wpExceptions.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Counts how often Dispose ran and whether the memory was returned.
struct TTrace {
  int Disposed = 0;
  bool Destroyed = false;
};

class TTraced : public TRefObject {
 public:
  explicit TTraced(TTrace& trace) : FTrace(trace) {}
  void Dispose() override {
    ++FTrace.Disposed;
    TRefObject::Dispose();
  }

 protected:
  ~TTraced() override { FTrace.Destroyed = true; }

 private:
  TTrace& FTrace;
};

class TForgetfulDispose : public TRefObject {
 public:
  explicit TForgetfulDispose(TTrace& trace) : FTrace(trace) {}
  void Dispose() override { ++FTrace.Disposed; }  // skips the inherited Dispose on purpose

 protected:
  ~TForgetfulDispose() override { FTrace.Destroyed = true; }

 private:
  TTrace& FTrace;
};

// Releases itself once more while its teardown runs: the count goes below zero.
class TSelfReleasing : public TRefObject {
 public:
  void Dispose() override {
    if (!FReleased) {
      FReleased = true;
      Free(this);
    }
    TRefObject::Dispose();
  }

 private:
  bool FReleased = false;
};

class TThrowingDispose : public TRefObject {
 public:
  bool Throw = true;
  void Dispose() override {
    if (Throw) {
      Throw = false;
      throw Exception("dispose failed");
    }
    TRefObject::Dispose();
  }
};

class TThrowingConstructor : public TRefObject {
 public:
  TThrowingConstructor() { throw Exception("no"); }
};

TEST(RefObject, CreateAndFreeRunsDisposeOnceAndReturnsMemory) {
  TTrace trace;
  auto obj = New<TTraced>(trace);
  EXPECT_EQ(obj->RefCount(), 1);
  EXPECT_EQ(obj->ObjFlags(), of_Created | of_Constracted);
  obj.Reset();
  EXPECT_EQ(trace.Disposed, 1);
  EXPECT_TRUE(trace.Destroyed);
}

TEST(RefObject, AddRefKeepsObjectAliveUntilSecondFree) {
  TTrace trace;
  TTraced* obj = New<TTraced>(trace).Detach();
  EXPECT_EQ(obj->_AddRef(), 2);
  Free(obj);
  EXPECT_FALSE(trace.Destroyed);
  EXPECT_EQ(obj->RefCount(), 1);
  Free(obj);
  EXPECT_TRUE(trace.Destroyed);
  EXPECT_EQ(trace.Disposed, 1);
}

TEST(RefObject, ReleaseReturnsZeroExactlyWhenFreed) {
  TTrace trace;
  TTraced* obj = New<TTraced>(trace).Detach();
  obj->_AddRef();
  EXPECT_EQ(obj->_Release(), 1);
  EXPECT_FALSE(trace.Destroyed);
  EXPECT_EQ(obj->_Release(), 0);
  EXPECT_TRUE(trace.Destroyed);
}

TEST(RefObject, NilSafeOperations) {
  EXPECT_EQ(_AddRef(nullptr), 0);
  Free(nullptr);
  TRefObject* p = nullptr;
  FreeAndNil(p);
  EXPECT_EQ(p, nullptr);
}

TEST(RefObject, QueryInterface) {
  auto obj = New<TRefObject>();
  void* intf = reinterpret_cast<void*>(1);
  const TGUID unknownIid{0x12345678, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(obj->QueryInterface(unknownIid, &intf), static_cast<int32_t>(0x80004002u));
  EXPECT_EQ(intf, nullptr);
  EXPECT_EQ(obj->RefCount(), 1);

  EXPECT_EQ(obj->QueryInterface(IID_IUnknown, &intf), 0);
  ASSERT_NE(intf, nullptr);
  EXPECT_EQ(obj->RefCount(), 2);
  EXPECT_EQ(static_cast<IUnknown*>(intf)->_Release(), 1);
}

TEST(RefObject, SkippedInheritedDisposeIsReportedAndObjectStillFreed) {
  test::TStdOutCapture out;
  TTrace trace;
  New<TForgetfulDispose>(trace).Reset();
  EXPECT_TRUE(trace.Destroyed);
  ASSERT_EQ(out.Lines().size(), 1u);
  EXPECT_NE(out.Lines()[0].find("Assertion: Error: inherited TForgetfulDispose.Dispose not called! at "),
            std::string::npos)
      << out.Lines()[0];
}

TEST(RefObject, ReleaseBelowZeroIsReported) {
  test::TStdOutCapture out;
  TSelfReleasing* obj = New<TSelfReleasing>().Detach();
  Free(obj);
  EXPECT_TRUE(out.Contains("Assertion: Dupliacte free or _release at TSelfReleasing at ")) << out.Text();
  // The count ended below zero, so the memory was kept: bring it back to one and free it for real.
  EXPECT_EQ(obj->RefCount(), -1);
  obj->_AddRef();
  obj->_AddRef();
  Free(obj);
}

TEST(RefObject, ExceptionInDisposeIsReportedAndReraised) {
  test::TStdOutCapture out;
  TThrowingDispose* obj = New<TThrowingDispose>().Detach();
  EXPECT_THROW(Free(obj), Exception);
  EXPECT_TRUE(out.Contains("Assertion: Unhandled Exception at \"TThrowingDispose\" Disposing at "))
      << out.Text();
  EXPECT_EQ(obj->RefCount(), 0);  // still allocated and listed
  obj->_AddRef();
  Free(obj);
}

TEST(RefObject, HolderGoingOutOfScopeSurvivesRaisingTeardown) {
  test::TStdOutCapture out;
  TThrowingDispose* raw = nullptr;
  {
    TRef<TThrowingDispose> holder = New<TThrowingDispose>();
    raw = holder.Get();
  }
  EXPECT_TRUE(out.Contains("Unhandled Exception at \"TThrowingDispose\" Disposing")) << out.Text();
  raw->_AddRef();  // the failed teardown left the object allocated with a count of 0
  Free(raw);
}

TEST(RefObject, FailedConstructorLeavesNothingBehind) {
  const TRefObject* lastBefore = LiveObjects().Last;
  EXPECT_THROW(New<TThrowingConstructor>(), Exception);
  EXPECT_EQ(LiveObjects().Last, lastBefore);
}

TEST(RefObject, LiveListKeepsAllocationOrder) {
  auto a = New<TRefObject>();
  auto b = New<TRefObject>();
  EXPECT_EQ(LiveObjects().Last, b.Get());
  b.Reset();
  EXPECT_EQ(LiveObjects().Last, a.Get());
}

// While a thread holds the live-object list, it makes and releases objects as usual, and other
// threads wait to make theirs until the hold ends.
TEST(RefObject, ListHoldKeepsOtherThreadsWaiting) {
  TObjectListHold hold;
  TRef<TRefObject> mine = New<TRefObject>();
  EXPECT_EQ(LiveObjects().Last, mine.Get());
  std::atomic<bool> made{false};
  TRefObject* theirs = nullptr;
  std::thread other([&] {
    TRef<TRefObject> obj = New<TRefObject>();
    theirs = obj.Get();
    made = true;
  });
  for (int i = 0; i < 1000; ++i) Sleep(0);
  EXPECT_FALSE(made.load());
  mine.Reset();
  hold.Release();
  hold.Release();  // once only: the lock is not left a second time
  other.join();
  EXPECT_TRUE(made.load());
  EXPECT_NE(theirs, nullptr);
  // Free again for everyone.
  std::thread after([] { New<TRefObject>(); });
  after.join();
}

TEST(RefObject, ClassNameAndInstanceSize) {
  TTrace trace;
  auto obj = New<TTraced>(trace);
  EXPECT_EQ(obj->ClassName(), "TTraced");
  EXPECT_EQ(obj->InstanceSize(), static_cast<int32_t>(sizeof(TTraced)));
}

TEST(RefObject, TRefSharesAndReleases) {
  TTrace trace;
  TRef<TTraced> a = New<TTraced>(trace);
  {
    TRef<TRefObject> b = a;  // converts and shares
    EXPECT_EQ(a->RefCount(), 2);
    TRef<TRefObject> c = std::move(b);
    EXPECT_EQ(a->RefCount(), 2);
    TRef<TTraced> d(a.Get());  // from a raw pointer: a new reference
    EXPECT_EQ(a->RefCount(), 3);
  }
  EXPECT_EQ(a->RefCount(), 1);
  a = nullptr;
  EXPECT_TRUE(trace.Destroyed);
}

// ---------------------------------------------------------------------------------------------
// Assertions

TEST(Assertion, PrintsOneLineAndExecutionGoesOn) {
  test::TStdOutCapture out;
  bool after = false;
  ORV_ASSERT(1 + 1 == 3, "sum is off");
  after = true;
  EXPECT_TRUE(after);
  ASSERT_EQ(out.Lines().size(), 1u);
  const std::string line = out.Lines()[0];
  const std::string head = "Assertion: sum is off at SysObj_test.cpp line:";
  ASSERT_EQ(line.rfind(head, 0), 0u) << line;
  const size_t addr = line.find(" addr ");
  ASSERT_NE(addr, std::string::npos) << line;
  const std::string number = line.substr(head.size(), addr - head.size());
  const std::string hex = line.substr(addr + 6);
  EXPECT_FALSE(number.empty());
  EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << line;
  EXPECT_GE(hex.size(), 8u);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << line;
}

TEST(Assertion, AddressFormats) {
  struct TCase {
    uintptr_t Address;
    const char* Expected;
  };
  const TCase cases[] = {
      {0x1F, " addr 0000001F"},
      {0xDEADBEEF, " addr DEADBEEF"},
      {0x123456789ABull, " addr 123456789AB"},
  };
  for (const auto& c : cases) {
    test::TStdOutCapture out;
    SysAssertProc("m", "f.cpp", 7, reinterpret_cast<const void*>(c.Address));
    ASSERT_EQ(out.Lines().size(), 1u);
    EXPECT_EQ(out.Lines()[0], std::string("Assertion: m at f.cpp line:7") + c.Expected);
  }
}

TEST(Assertion, MessageIsCutTo255Characters) {
  test::TStdOutCapture out;
  SysAssertProc(std::string(300, 'x'), "f.cpp", 1, nullptr);
  EXPECT_EQ(out.Lines()[0], "Assertion: " + std::string(255, 'x') + " at f.cpp line:1 addr 00000000");
}

// ---------------------------------------------------------------------------------------------
// Leak report

template <int N>
class TLeak : public TRefObject {
  char FPayload[N + 1] = {};
};

// Leaves `counts[N]` objects of each class TLeak<N> alive, classes in ascending order.
template <int... N>
void LeakClasses(std::integer_sequence<int, N...>, const int* counts) {
  auto leak = [](auto tag, int count) {
    using T = typename decltype(tag)::type;
    for (int i = 0; i < count; ++i) New<T>().Detach();
  };
  (leak(std::type_identity<TLeak<N>>(), counts[N]), ...);
}

template <int... N>
std::vector<size_t> LeakSizes(std::integer_sequence<int, N...>) {
  return {sizeof(TLeak<N>)...};
}

TEST(LeakReport, ListsAtMost32ClassesNewestFirst) {
  const auto result = test::RunInChild(
      [] {
        DISABLESHOWLEAKS = false;
        // Class 1 is allocated before class 0, so class 0's oldest live object is the newer one.
        New<TLeak<1>>().Detach();
        int counts[33];
        for (int& c : counts) c = 1;
        counts[0] = counts[2] = 2;
        LeakClasses(std::make_integer_sequence<int, 33>(), counts);
      },
      true);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < result.Output.size()) {
    const size_t end = result.Output.find('\n', start);
    lines.push_back(result.Output.substr(start, end - start));
    start = end == std::string::npos ? result.Output.size() : end + 1;
  }
  ASSERT_EQ(lines.size(), 33u) << result.Output;
  // Table order: TLeak<1>, TLeak<0>, TLeak<2> ... TLeak<31>; TLeak<32> does not fit.
  std::vector<int> order = {1, 0};
  for (int i = 2; i < 32; ++i) order.push_back(i);
  const auto sizes = LeakSizes(std::make_integer_sequence<int, 33>());
  for (size_t line = 0; line < 32; ++line) {
    const int n = order[31 - line];
    const size_t count = n <= 2 ? 2 : 1;
    EXPECT_EQ(lines[line], "MemLeak: TLeak<" + std::to_string(n) + ">: " + std::to_string(count) + " (" +
                               std::to_string(count * sizes[static_cast<size_t>(n)]) + " bytes)");
  }
  EXPECT_EQ(lines[32], "...some other Leaks");
}

TEST(LeakReport, SizesAreCountTimesInstanceSize) {
  const auto result = test::RunInChild(
      [] {
        DISABLESHOWLEAKS = false;
        for (int i = 0; i < 3; ++i) New<TLeak<40>>().Detach();
      },
      true);
  EXPECT_EQ(result.Output, "MemLeak: TLeak<40>: 3 (" + std::to_string(3 * sizeof(TLeak<40>)) + " bytes)\n");
}

// The report is written while the live-object list is locked; a line hook that makes objects of its
// own takes the same lock again on the same thread.
TEST(LeakReport, LineHookMayMakeObjects) {
  static int hookObjects = 0;
  hookObjects = 0;
  const auto result = test::RunInChild(
      [] {
        DISABLESHOWLEAKS = true;
        New<TLeak<41>>().Detach();
        StdOutHook = [](std::string_view line) {
          if (line.find("TLeak<41>") != std::string_view::npos) {
            TRef<TLeak<42>> made = New<TLeak<42>>();
            ++hookObjects;
          }
        };
        ShowLeaks();
        StdOutHook = nullptr;
        std::printf("hook made %d\n", hookObjects);
      },
      true);
  EXPECT_EQ(result.Output, "hook made 1\n");
}

TEST(LeakReport, SwitchedOffPrintsNothing) {
  const auto result = test::RunInChild(
      [] {
        DISABLESHOWLEAKS = true;
        New<TLeak<3>>().Detach();
      },
      true);
  EXPECT_EQ(result.Output, "");
}

// ---------------------------------------------------------------------------------------------
// Repeated assertions

// Each helper is one place of a failed check.
void FailHere(std::string_view message) {
  ORV_ASSERT_FAIL(message);
}
constexpr int kFailHereLine = __LINE__ - 2;

void FailThere(std::string_view message) {
  ORV_ASSERT_FAIL(message);
}
constexpr int kFailThereLine = __LINE__ - 2;

std::string PlaceText(std::string_view message, int line) {
  return std::string(message) + " at SysObj_test.cpp line:" + std::to_string(line);
}

std::string RepeatText(uint64_t repeats, std::string_view message, int line) {
  return "Assertion repeated " + std::to_string(repeats) + (repeats == 1 ? " more time: " : " more times: ") +
         PlaceText(message, line);
}

size_t CountStarting(const std::vector<std::string>& lines, const std::string& head) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }));
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The first ten failures print their lines; then a line tells the repeats each time the count of
// failures reaches a power of ten, and once more, with what followed, when the counts are reported.
TEST(AssertionRepeats, FirstTenLinesThenACountAtEachPowerOfTen) {
  test::TStdOutCapture out;
  const std::string line = "Assertion: " + PlaceText("flood", kFailHereLine) + " addr ";
  struct TStep {
    int FailuresSoFar;                  // after this step
    std::vector<std::string> NewLines;  // what the step printed (a line's head for the failure's own)
  };
  const TStep steps[] = {
      {9, std::vector<std::string>(9, line)},
      {10, {line}},
      {99, {}},
      {100, {RepeatText(90, "flood", kFailHereLine)}},
      {999, {}},
      {1000, {RepeatText(990, "flood", kFailHereLine)}},
      {1005, {}},
  };
  int failures = 0;
  size_t seen = 0;
  for (const TStep& step : steps) {
    SCOPED_TRACE("after " + std::to_string(step.FailuresSoFar) + " failures");
    while (failures < step.FailuresSoFar) {
      FailHere("flood");
      ++failures;
    }
    const std::vector<std::string> lines = out.Lines();
    ASSERT_EQ(lines.size(), seen + step.NewLines.size()) << out.Text();
    for (size_t i = 0; i < step.NewLines.size(); ++i)
      EXPECT_EQ(lines[seen + i].rfind(step.NewLines[i], 0), 0u) << lines[seen + i];
    seen = lines.size();
  }
  ReportAssertionRepeats();
  ASSERT_EQ(out.Lines().size(), seen + 1) << out.Text();
  EXPECT_EQ(out.Lines()[seen], RepeatText(995, "flood", kFailHereLine));
  // Reported counts are told once and then forgotten: the check prints its lines afresh.
  out.Clear();
  ReportAssertionRepeats();
  FailHere("flood");
  ASSERT_EQ(out.Lines().size(), 1u) << out.Text();
  EXPECT_EQ(out.Lines()[0].rfind(line, 0), 0u) << out.Text();
}

// Another message at the same place, or the same message at another place, is a check of its own.
TEST(AssertionRepeats, OtherMessagesAndPlacesPrintTheirOwnLines) {
  test::TStdOutCapture out;
  for (int i = 0; i < 50; ++i) FailHere("flood");
  struct TCase {
    void (*Fail)(std::string_view);
    const char* Message;
    int Line;
  };
  const TCase cases[] = {{FailHere, "other", kFailHereLine}, {FailThere, "flood", kFailThereLine}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(PlaceText(c.Message, c.Line));
    out.Clear();
    for (int i = 0; i < 12; ++i) c.Fail(c.Message);
    EXPECT_EQ(CountStarting(out.Lines(), "Assertion: " + PlaceText(c.Message, c.Line) + " addr "), 10u)
        << out.Text();
    EXPECT_EQ(out.Lines().size(), 10u) << out.Text();
  }
  out.Clear();
  ReportAssertionRepeats();
  EXPECT_EQ(out.Lines(), (std::vector<std::string>{RepeatText(40, "flood", kFailHereLine),
                                                   RepeatText(2, "other", kFailHereLine),
                                                   RepeatText(2, "flood", kFailThereLine)}));
}

// Threads that fail one check at once share one count: ten lines, the count at 100 and 1000, and
// the rest at the report.
TEST(AssertionRepeats, ThreadsFailingAtOnceShareOneCount) {
  constexpr int kThreads = 8;
  constexpr int kEach = 500;
  test::TStdOutCapture out;
  test::TGate start;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&start] {
      start.Wait();
      for (int i = 0; i < kEach; ++i) FailHere("together");
    });
  start.Open();
  for (std::thread& t : threads) t.join();
  ReportAssertionRepeats();
  const std::vector<std::string> lines = out.Lines();
  EXPECT_EQ(lines.size(), 13u) << out.Text();
  EXPECT_EQ(CountStarting(lines, "Assertion: " + PlaceText("together", kFailHereLine) + " addr "), 10u);
  const std::vector<std::string> counts(lines.end() - std::min<ptrdiff_t>(3, std::ssize(lines)), lines.end());
  EXPECT_EQ(counts, (std::vector<std::string>{RepeatText(90, "together", kFailHereLine),
                                              RepeatText(990, "together", kFailHereLine),
                                              RepeatText(kThreads * kEach - 10, "together", kFailHereLine)}));
}

// The table of counts stays bounded: a flood of distinct one-off messages neither lets a repeating
// check print again nor keeps a later repeating check from being counted.
TEST(AssertionRepeats, ManyDistinctMessagesKeepRepeatsCounted) {
  test::TStdOutCapture out;
  for (int i = 0; i < 20; ++i) FailHere("flood");
  for (int i = 0; i < 5000; ++i) FailThere("once " + std::to_string(i));
  for (int i = 0; i < 20; ++i) FailHere("flood");
  for (int i = 0; i < 20; ++i) FailHere("later");
  const std::vector<std::string> lines = out.Lines();
  EXPECT_EQ(CountStarting(lines, "Assertion: " + PlaceText("flood", kFailHereLine) + " addr "), 10u);
  EXPECT_EQ(CountStarting(lines, "Assertion: " + PlaceText("later", kFailHereLine) + " addr "), 10u);
  EXPECT_EQ(CountStarting(lines, "Assertion: once "), 5000u);
  out.Clear();
  ReportAssertionRepeats();
  EXPECT_EQ(out.Lines(), (std::vector<std::string>{RepeatText(30, "flood", kFailHereLine),
                                                   RepeatText(10, "later", kFailHereLine)}));
}

// At the end of the run the untold repeats are told before the leak report; a check that fails
// after the unit ends prints every line, since no count would be told any more.
TEST(AssertionRepeats, EndOfRunTellsTheRestBeforeTheLeakReport) {
  const auto result = test::RunInChild([] {
    DISABLESHOWLEAKS = false;
    New<TLeak<43>>().Detach();
    for (int i = 0; i < 150; ++i) FailHere("flood");
    RunUnitFinalizations();
    for (int i = 0; i < 12; ++i) FailHere("after");
  });
  const std::vector<std::string> lines = SplitLines(result.Output);
  ASSERT_EQ(lines.size(), 10u + 2u + 1u + 12u) << result.Output;
  EXPECT_EQ(CountStarting(lines, "Assertion: " + PlaceText("flood", kFailHereLine) + " addr "), 10u);
  EXPECT_EQ(lines[10], RepeatText(90, "flood", kFailHereLine));
  EXPECT_EQ(lines[11], RepeatText(140, "flood", kFailHereLine));
  EXPECT_EQ(lines[12], "MemLeak: TLeak<43>: 1 (" + std::to_string(sizeof(TLeak<43>)) + " bytes)");
  EXPECT_EQ(CountStarting(lines, "Assertion: " + PlaceText("after", kFailHereLine) + " addr "), 12u);
}

// ---------------------------------------------------------------------------------------------
// Exceptions

ORV_DECLARE_EXCEPTION(ETestError, TCommonException);

TEST(Exceptions, MessageTexts) {
  EXPECT_EQ(ETestError().Message(), "ETestError");
  EXPECT_STREQ(ETestError().what(), "ETestError");
  EXPECT_EQ(ETestError("bad").Message(), "bad");
  EXPECT_EQ(ETestError(std::u16string(u"a\u00e9\u4e00")).Message(), "a\xe9?");
  EXPECT_EQ(Exception().Message(), "");
  EXPECT_EQ(ETestError().ClassName(), "ETestError");
}

// The address space a limit leaves: with room for 64 MiB more than the process holds, 16 MiB can be
// had and 256 MiB cannot; without a limit, a gigabyte can.
TEST(AddressSpace, ALimitLeavesWhatItLeaves) {
  EXPECT_TRUE(AddressSpaceLeft(size_t(1) << 30));
  const test::TChildResult child = test::RunInChild([] {
    size_t heldKb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) heldKb = std::stoull(line.substr(7));
    const rlim_t limit = rlim_t(heldKb) * 1024 + (rlim_t(64) << 20);
    const rlimit l{limit, limit};
    if (heldKb == 0 || setrlimit(RLIMIT_AS, &l) != 0) _exit(3);
    const bool small = AddressSpaceLeft(size_t(16) << 20);
    const bool large = AddressSpaceLeft(size_t(256) << 20);
    _exit(small && !large ? 0 : small ? 1 : 2);
  });
  EXPECT_EQ(child.ExitCode, 0) << "1: 256 MiB were had beyond the limit; 2: 16 MiB were not; 3: no limit set";
}

}  // namespace
}  // namespace orv
