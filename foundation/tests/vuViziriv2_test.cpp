#include "foundation/vuViziriv2.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "foundation/qxGuards.h"
#include "foundation/tests/ThreadTestSupport.h"
#include "foundation/ziZevod.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Utf8;

using test::TDisposal;
using test::TGate;

enum class TBodyEnd { Return, ThrowOwn, ThrowStd, ThrowInt };

// A thread whose body announces that it runs, waits for the test to release it, and ends as told.
class TGatedThread : public TThread {
 public:
  TGatedThread(TGate& running, TGate& release, TDisposal* disposed = nullptr)
      : TThread(u"gated"), FRunning(running), FRelease(release), FDisposed(disposed) {}

  void ThreadProc() override {
    BodyThreadID = GetCurrentThreadID();
    WasMainThread = IsMainThread();
    OwnExitWait = WaitThreadExit(0);
    FRunning.Open();
    FRelease.Wait();
    switch (End) {
      case TBodyEnd::Return:
        break;
      case TBodyEnd::ThrowOwn:
        throw EThreadError("body failed");
      case TBodyEnd::ThrowStd:
        throw std::runtime_error("body failed");
      case TBodyEnd::ThrowInt:
        throw 42;
    }
  }

  void Dispose() override {
    if (FDisposed) FDisposed->Record();
    TThread::Dispose();
  }

  TBodyEnd End = TBodyEnd::Return;
  std::atomic<TThreadID> BodyThreadID{0};
  std::atomic<bool> WasMainThread{true};
  std::atomic<bool> OwnExitWait{true};

 private:
  TGate& FRunning;
  TGate& FRelease;
  TDisposal* FDisposed;
};

// Runs until aborted and records whether the flag was clear when it started.
class TPollingThread : public TThread {
 public:
  TPollingThread() : TThread(u"polling") {}
  void ThreadProc() override {
    AbortedAtStart = GetAborted();
    Running[Runs++].Open();
    while (!GetAborted()) std::this_thread::yield();
  }
  std::atomic<bool> AbortedAtStart{true};
  int Runs = 0;
  TGate Running[2];
};

TEST(MainThread, MainThreadIsTheThreadThatRanTheUnitStarts) {
  EXPECT_NE(MainThreadID(), 0u);
  EXPECT_EQ(MainThreadID(), GetCurrentThreadID());
  EXPECT_TRUE(IsMainThread());
  bool otherIsMain = true;
  TThreadID otherID = 0;
  std::thread([&] {
    otherIsMain = IsMainThread();
    otherID = GetCurrentThreadID();
  }).join();
  EXPECT_FALSE(otherIsMain);
  EXPECT_NE(otherID, MainThreadID());
}

// A library's thread, made without attributes of its own (the driver's rasterizers, a decoder's slice
// threads), reserves the process's default stack; the unit start keeps it at a few megabytes instead
// of the main thread's limit, so that forty of them fit where the address space is limited.
TEST(ThreadReservations, ALibrarysThreadReservesASmallStack) {
  size_t stack = 0;
  std::thread([&] {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  }).join();
  EXPECT_GT(stack, size_t(256) << 10);
  EXPECT_LE(stack, size_t(2) << 20);
}

TEST(TThread, ExceptionInBodyIsPrintedAndTheProcessGoesOn) {
  const TBodyEnd ends[] = {TBodyEnd::ThrowOwn, TBodyEnd::ThrowStd, TBodyEnd::ThrowInt};
  for (TBodyEnd end : ends) {
    SCOPED_TRACE(static_cast<int>(end));
    TGate running, release;
    release.Open();
    auto thread = New<TGatedThread>(running, release);
    thread->End = end;
    test::TStdOutCapture capture;
    ASSERT_TRUE(thread->Execute());
    thread->WaitThreadExit();
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "exception at thread ";
    ASSERT_EQ(lines[0].compare(0, prefix.size(), prefix), 0) << lines[0];
    const std::string hex = lines[0].substr(prefix.size());
    EXPECT_GE(hex.size(), 8u);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    EXPECT_EQ(lines[0],
              "exception at thread " +
                  Utf8(IntToHex(static_cast<int64_t>(reinterpret_cast<uintptr_t>(thread.Get())), 8)));
    EXPECT_EQ(thread->GetExitCode(), 1);
    EXPECT_FALSE(thread->GetBusy());

    // The object and the process go on: the thread runs again and ends normally.
    thread->End = TBodyEnd::Return;
    capture.Clear();
    ASSERT_TRUE(thread->Execute());
    thread->WaitThreadExit();
    EXPECT_EQ(thread->GetExitCode(), 0);
    EXPECT_TRUE(capture.Lines().empty());
  }
}

TEST(TThread, NeverStartedThreadIsNotBusyAndNeedsNoWait) {
  TGate running, release;
  auto thread = New<TGatedThread>(running, release);
  EXPECT_FALSE(thread->GetBusy());
  EXPECT_TRUE(thread->WaitThreadExit(0));
  EXPECT_TRUE(thread->WaitThreadExit(INFINITE_TIMEOUT));
  thread->WaitThreadExit();
  thread->Terminate();
  EXPECT_EQ(thread->GetThreadID(), 0u);
  EXPECT_FALSE(running.IsOpen());
}

TEST(TThread, RunningBodyKeepsTheThreadBusyFromExecuteOn) {
  TGate running, release;
  auto thread = New<TGatedThread>(running, release);
  ASSERT_TRUE(thread->Execute());
  // No window after Execute: the body already holds its run lock.
  EXPECT_TRUE(thread->GetBusy());
  EXPECT_FALSE(thread->WaitThreadExit(0));
  EXPECT_FALSE(thread->Execute());
  running.Wait();
  EXPECT_FALSE(thread->Execute());
  release.Open();
  thread->WaitThreadExit();
  EXPECT_FALSE(thread->GetBusy());  // seen the end through the wait: not busy any more

  EXPECT_NE(thread->GetThreadID(), 0u);
  EXPECT_EQ(thread->GetThreadID(), thread->BodyThreadID.load());
  EXPECT_NE(thread->GetThreadID(), MainThreadID());
  EXPECT_FALSE(thread->WasMainThread);
  EXPECT_FALSE(thread->OwnExitWait);  // a body cannot see its own end

  ASSERT_TRUE(thread->Execute());  // ended threads start again
  thread->WaitThreadExit();
}

TEST(TThread, ConcurrentExecuteStartsOneBody) {
  TGate running, release, go;
  auto thread = New<TGatedThread>(running, release);
  std::atomic<int> started{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&] {
      go.Wait();
      if (thread->Execute()) ++started;
    });
  go.Open();
  for (auto& t : callers) t.join();
  EXPECT_EQ(started, 1);
  release.Open();
  thread->WaitThreadExit();
}

TEST(TThread, EveryWaiterSeesTheEndAndNoneHoldsOffANewStart) {
  TGate running, release;
  auto thread = New<TGatedThread>(running, release);
  ASSERT_TRUE(thread->Execute());
  std::atomic<int> ended{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      thread->WaitThreadExit();
      ++ended;
    });
  release.Open();
  for (auto& t : waiters) t.join();  // every waiter sees the end
  EXPECT_EQ(ended, 3);
  bool seenByOther = false;
  std::thread([&] { seenByOther = thread->WaitThreadExit(0); }).join();
  EXPECT_TRUE(seenByOther);
  EXPECT_TRUE(thread->Execute());  // nobody keeps the run lock from a new start
  thread->WaitThreadExit();
}

// Waits with a bound (far beyond the test's needs) end when the body ends, on whichever thread
// waits, and see what the body wrote.
TEST(TThread, BoundedWaitsEndWithTheBody) {
  TGate running, release;
  auto thread = New<TGatedThread>(running, release);
  thread->End = TBodyEnd::ThrowOwn;
  ASSERT_TRUE(thread->Execute());
  running.Wait();
  EXPECT_FALSE(thread->WaitThreadExit(1));
  bool ended[2] = {false, false};
  int32_t exitCodes[2] = {-1, -1};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i)
    waiters.emplace_back([&, i] {
      ended[i] = thread->WaitThreadExit(600000);
      exitCodes[i] = thread->GetExitCode();
    });
  release.Open();
  for (auto& t : waiters) t.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(ended[i]) << i;
    EXPECT_EQ(exitCodes[i], 1) << i;
  }
  EXPECT_FALSE(thread->GetBusy());
}

TEST(TThread, FreeingWhileTheBodyRunsIsSafe) {
  TGate running, release;
  TDisposal disposal;
  auto thread = New<TGatedThread>(running, release, &disposal);
  ASSERT_TRUE(thread->Execute());
  running.Wait();
  const TThreadID bodyID = thread->GetThreadID();
  thread.Reset();  // the owner's last reference goes while the body runs
  EXPECT_FALSE(disposal.Gate.IsOpen());
  release.Open();
  disposal.Gate.Wait();  // the body gave up the object when it was done with it
  EXPECT_EQ(disposal.OnThread.load(), bodyID);
}

// The end is announced once the body has given up its reference: a waiter that holds one and sees
// the end is left with the object alone, and its release runs the teardown on its own thread.
TEST(TThread, AWaiterThatSeesTheEndHoldsTheObjectAlone) {
  TGate running, release;
  TDisposal disposal;
  auto thread = New<TGatedThread>(running, release, &disposal);
  ASSERT_TRUE(thread->Execute());
  running.Wait();
  EXPECT_EQ(thread->RefCount(), 2);
  release.Open();
  ASSERT_TRUE(thread->WaitThreadExit(600000));
  EXPECT_EQ(thread->RefCount(), 1);
  thread.Reset();
  EXPECT_TRUE(disposal.Gate.IsOpen());
  EXPECT_EQ(disposal.OnThread.load(), GetCurrentThreadID());
}

// A thread whose teardown notes whether its end had been announced when the teardown began.
class TEndNotingThread : public TGatedThread {
 public:
  TEndNotingThread(TGate& running, TGate& release, TDisposal* disposed, std::atomic<int>* endSeen)
      : TGatedThread(running, release, disposed), FEndSeen(endSeen) {}
  void Dispose() override {
    *FEndSeen = WaitThreadExit(0) ? 1 : 0;
    TGatedThread::Dispose();
  }

 private:
  std::atomic<int>* FEndSeen;
};

// When the owner let go first, the body's release runs the teardown, and only then is the end
// announced: whoever sees the end sees the object gone.
TEST(TThread, TheEndIsAnnouncedAfterTheTeardownTheBodysReleaseRan) {
  TGate running, release;
  TDisposal disposal;
  std::atomic<int> endSeen{-1};
  auto thread = New<TEndNotingThread>(running, release, &disposal, &endSeen);
  ASSERT_TRUE(thread->Execute());
  running.Wait();
  thread.Reset();
  release.Open();
  ASSERT_TRUE(disposal.Gate.Wait());
  EXPECT_EQ(endSeen.load(), 0) << "the end was announced before the teardown";
}

// A body counts from Execute until its last step: the teardown that its release ran when the owner
// had let go first is over when the count drops.
TEST(TThread, BodiesCountUntilTheTeardownTheirReleaseRan) {
  TGate running, release;
  TDisposal disposal;
  auto thread = New<TGatedThread>(running, release, &disposal);
  ASSERT_TRUE(thread->Execute());
  running.Wait();
  thread.Reset();  // the body holds the last reference
  EXPECT_GE(RunningThreadBodies(), 1);
  EXPECT_GE(WaitThreadBodies(std::chrono::steady_clock::now()), 1);  // answers at once
  EXPECT_FALSE(disposal.Gate.IsOpen());
  release.Open();
  EXPECT_EQ(WaitThreadBodies(std::chrono::steady_clock::now() + std::chrono::minutes(10)), 0);
  EXPECT_TRUE(disposal.Gate.IsOpen());
}

// A wait for the thread bodies is woken by the end of the last one: not by the end of another, and
// not only at its limit.
TEST(TThread, WaitForBodiesWakesWhenTheLastBodyEnds) {
  TGate runningFirst, releaseFirst, runningLast, releaseLast;
  auto first = New<TGatedThread>(runningFirst, releaseFirst);
  auto last = New<TGatedThread>(runningLast, releaseLast);
  ASSERT_TRUE(first->Execute());
  ASSERT_TRUE(last->Execute());
  runningFirst.Wait();
  runningLast.Wait();
  // Longer than the gate below waits: a wait that only its limit ends fails the test.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::atomic<int32_t> left{-1};
  TGate returned;
  std::thread waiter([&] {
    left = WaitThreadBodies(limit);
    returned.Open();
  });
  const auto end = MakeScopeGuard([&] {
    releaseFirst.Open();
    releaseLast.Open();
    waiter.join();
  });
  releaseFirst.Open();
  // A body's count drops at its last step, just after its end is announced.
  first->WaitThreadExit();
  const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (RunningThreadBodies() > 1 && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  EXPECT_EQ(RunningThreadBodies(), 1);
  EXPECT_FALSE(returned.IsOpen()) << "the wait ended while a body still ran";
  releaseLast.Open();
  EXPECT_TRUE(returned.Wait(std::chrono::minutes(1)));
  EXPECT_EQ(left.load(), 0);
}

// At its limit the wait gives up and answers how many bodies still run; they are not disturbed.
TEST(TThread, WaitForBodiesGivesUpAtItsLimit) {
  TGate running, release;
  TDisposal disposal;
  auto thread = New<TGatedThread>(running, release, &disposal);
  ASSERT_TRUE(thread->Execute());
  running.Wait();
  thread.Reset();  // the body holds the last reference
  for (const auto limit : {std::chrono::milliseconds(0), std::chrono::milliseconds(5)}) {
    SCOPED_TRACE(std::to_string(limit.count()) + " ms");
    EXPECT_GE(WaitThreadBodies(std::chrono::steady_clock::now() + limit), 1);
    EXPECT_FALSE(disposal.Gate.IsOpen());
  }
  release.Open();
  EXPECT_EQ(WaitThreadBodies(std::chrono::steady_clock::now() + std::chrono::minutes(1)), 0);
  EXPECT_TRUE(disposal.Gate.IsOpen());
}

TEST(TThread, FailedStartIsReportedByTheResult) {
  TGate running, release;
  TDisposal disposal;
  auto thread = New<TGatedThread>(running, release, &disposal);
  {
    test::TThreadStartBlock block;
    ASSERT_TRUE(block.Active);
    EXPECT_FALSE(thread->Execute());
  }
  EXPECT_FALSE(thread->GetBusy());
  EXPECT_TRUE(thread->WaitThreadExit(0));
  thread.Reset();  // no body holds the object: it goes at once
  EXPECT_TRUE(disposal.Gate.IsOpen());
}

TEST(TThread, AbortSetsTheFlagAndExecuteClearsIt) {
  auto thread = New<TPollingThread>();
  ASSERT_TRUE(thread->Execute());
  thread->Running[0].Wait();
  EXPECT_FALSE(thread->AbortedAtStart);
  thread->Abort();
  EXPECT_TRUE(thread->GetAborted());
  thread->WaitThreadExit();
  ASSERT_TRUE(thread->Execute());
  thread->Running[1].Wait();
  thread->Abort();
  thread->WaitThreadExit();
  EXPECT_FALSE(thread->AbortedAtStart);
}

TEST(TMutex, TimedEntryIsRecursiveAndOnlyTheOwnerReleases) {
  auto mutex = New<TMutex>();
  bool abandoned = true;
  EXPECT_TRUE(mutex->TakeOwnership(0, abandoned));
  EXPECT_FALSE(abandoned);
  EXPECT_TRUE(mutex->TakeOwnership());  // the owner enters again
  bool otherTook = true, otherReleased = true;
  std::thread([&] {
    bool a;
    otherTook = mutex->TakeOwnership(0, a);
    otherReleased = mutex->Release();
  }).join();
  EXPECT_FALSE(otherTook);
  EXPECT_FALSE(otherReleased);
  EXPECT_TRUE(mutex->Release());
  EXPECT_TRUE(mutex->Release());
  EXPECT_FALSE(mutex->Release());  // not held any more
  std::thread([&] {
    bool a;
    otherTook = mutex->TakeOwnership(INFINITE_TIMEOUT, a);
    otherReleased = mutex->Release();
  }).join();
  EXPECT_TRUE(otherTook);
  EXPECT_TRUE(otherReleased);
}

// A bounded entry waits for the owner to leave and then holds the region as an owner does; what
// the owner wrote before it left is there.
TEST(TMutex, BoundedEntryWaitsForTheOwner) {
  auto mutex = New<TMutex>();
  ASSERT_TRUE(mutex->TakeOwnership());
  int guarded = 0;
  test::TGate trying;
  bool took = false, released = false;
  int seen = -1;
  std::thread other([&] {
    bool a;
    trying.Open();
    took = mutex->TakeOwnership(600000, a);
    seen = guarded;
    guarded = 2;
    released = mutex->Release();
  });
  trying.Wait();
  guarded = 1;
  EXPECT_TRUE(mutex->Release());
  other.join();
  EXPECT_TRUE(took);
  EXPECT_TRUE(released);
  EXPECT_EQ(seen, 1);
  ASSERT_TRUE(mutex->TakeOwnership());
  EXPECT_EQ(guarded, 2);
  EXPECT_TRUE(mutex->Release());
}

template <class TLock>
void ExpectMutualExclusion() {
  auto lock = New<TLock>();
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        lock->Enter();
        lock->Enter();  // recursive for the owner
        ++counter;
        lock->Leave();
        lock->Leave();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
}

TEST(TCriticalSection, RecursiveAndExclusive) {
  ExpectMutualExclusion<TCriticalSection>();
  ExpectMutualExclusion<TSafeCriticalSection>();
}

TEST(TEventMPEvent, ManualResetWithZeroWaits) {
  auto event = New<TEventMPEvent>();
  EXPECT_FALSE(event->GetSignaled());
  EXPECT_FALSE(event->Wait(0));  // clear: false without blocking
  EXPECT_TRUE(event->SetEvent());
  EXPECT_TRUE(event->GetSignaled());
  EXPECT_TRUE(event->Wait(0));
  EXPECT_TRUE(event->Wait(0));
  EXPECT_TRUE(event->ResetEvent());
  EXPECT_FALSE(event->GetSignaled());
  // The wake-up left over from before the reset does not let a wait pass.
  EXPECT_FALSE(event->Wait(0));
  EXPECT_TRUE(event->ResetEvent());
}

TEST(TEventMPSemaphore, SetTwiceSignalsOnceAndEveryWaitPassesUntilReset) {
  auto event = New<TEventMPSemaphore>();
  EXPECT_TRUE(event->ResetEvent());  // not signalled: nothing to take back
  EXPECT_FALSE(event->Wait(0));
  EXPECT_TRUE(event->SetEvent());
  EXPECT_TRUE(event->SetEvent());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(event->Wait(0)) << i;
  EXPECT_TRUE(event->ResetEvent());
  EXPECT_FALSE(event->Wait(0));  // a second SetEvent added no second unit
  EXPECT_TRUE(event->ResetEvent());
}

// Waiters that wait without limit all pass after one SetEvent, and the event stays set.
template <class TEvent>
void ExpectSetWakesEveryWaiter() {
  auto event = New<TEvent>();
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (event->Wait(-1)) ++passed;
    });
  event->SetEvent();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(passed, 3);
  EXPECT_TRUE(event->Wait(0));
}

TEST(TEventMPEvent, SetWakesEveryWaiter) {
  ExpectSetWakesEveryWaiter<TEventMPEvent>();
}

TEST(TEventMPSemaphore, SetWakesEveryWaiter) {
  ExpectSetWakesEveryWaiter<TEventMPSemaphore>();
}

TEST(TInterlockedCounter, StepsReturnTheNewValueAndExchangeTheOld) {
  auto counter = New<TInterlockedCounter>(5);
  EXPECT_EQ(counter->Increment(), 6);
  EXPECT_EQ(counter->Decrement(), 5);
  EXPECT_EQ(counter->Exchenge(9), 5);
  EXPECT_EQ(counter->GetValue(), 9);
}

}  // namespace
}  // namespace orv
