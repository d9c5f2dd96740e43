#include "foundation/SysLock.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxUnits.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

TEST(SystemLock, InterlockedOperationsReturnTheNewOrThePreviousValue) {
  int32_t v = 5;
  EXPECT_EQ(InterlockedIncrement(v), 6);
  EXPECT_EQ(InterlockedDecrement(v), 5);
  EXPECT_EQ(InterlockedExchange(v, 9), 5);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedExchangeAdd(v, 3), 9);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(v, 1, 7), 12);  // comparand differs: unchanged
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(v, 1, 12), 12);
  EXPECT_EQ(v, 1);

  int a = 0, b = 0;
  void* p = &a;
  EXPECT_EQ(InterlockedCompareExchangePtr(p, &b, &b), &a);
  EXPECT_EQ(p, &a);
  EXPECT_EQ(InterlockedCompareExchangePtr(p, &b, &a), &a);
  EXPECT_EQ(p, &b);
}

TEST(SystemLock, IncrementsFromManyThreadsAreNotLost) {
  int32_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(counter);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(SystemLock, LockIsRecursive) {
  TSysLock lock;
  lock.Init();
  lock.Lock();
  lock.Lock();  // the owner may enter again
  lock.Unlock();
  lock.Unlock();
  std::thread other([&] {
    LockEnter(lock);
    LockLeave(lock);
  });
  other.join();
  lock.Done();
}

// Threads that enter the lock, some of them twice, each add to a plain counter: no addition may be
// lost, and while one thread holds the lock no other may be inside. The threads start together.
TEST(SystemLock, LockKeepsOtherThreadsOut) {
  TSysLock lock;
  lock.Init();
  constexpr int kThreads = 4;
  constexpr int kRounds = 50000;
  int64_t counter = 0;
  int32_t inside = 0;
  bool overlapped = false;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) Sleep(0);
      for (int i = 0; i < kRounds; ++i) {
        lock.Lock();
        if (++inside != 1) overlapped = true;
        if ((i + t) % 3 == 0) {
          lock.Lock();
          ++counter;
          lock.Unlock();
        }
        ++counter;
        --inside;
        lock.Unlock();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, 200000 + 66667);  // 66,667 of the rounds add twice
  lock.Done();
}

// A thread that waits for a held lock gets it once the holder has left every entry, not before.
TEST(SystemLock, WaiterEntersOnlyAfterTheLastLeave) {
  TSysLock lock;
  lock.Init();
  lock.Lock();
  lock.Lock();
  std::atomic<bool> entered{false};
  std::thread waiter([&] {
    lock.Lock();
    entered = true;
    lock.Unlock();
  });
  lock.Unlock();
  // Still held once: however often this thread gives way, the waiter cannot enter.
  for (int i = 0; i < 1000; ++i) Sleep(0);
  EXPECT_FALSE(entered.load());
  lock.Unlock();
  waiter.join();
  EXPECT_TRUE(entered.load());
  lock.Lock();  // free again
  lock.Unlock();
  lock.Done();
}

// The holder's depth follows its entries and leaves; another thread sees the lock as not its own,
// and its Unlock neither lets a third thread in nor disturbs the holder's count.
TEST(SystemLock, OnlyTheHolderLeaves) {
  TSysLock lock;
  lock.Init();
  EXPECT_EQ(lock.HeldDepth(), 0);
  lock.Lock();
  lock.Lock();
  EXPECT_EQ(lock.HeldDepth(), 2);
  std::thread stranger([&] {
    EXPECT_EQ(lock.HeldDepth(), 0);
    lock.Unlock();
    lock.Unlock();
  });
  stranger.join();
  EXPECT_EQ(lock.HeldDepth(), 2);
  lock.Unlock();
  EXPECT_EQ(lock.HeldDepth(), 1);
  std::atomic<bool> entered{false};
  std::thread waiter([&] {
    lock.Lock();
    entered = true;
    EXPECT_EQ(lock.HeldDepth(), 1);
    lock.Unlock();
  });
  for (int i = 0; i < 1000; ++i) Sleep(0);
  EXPECT_FALSE(entered.load());
  lock.Unlock();
  EXPECT_EQ(lock.HeldDepth(), 0);
  waiter.join();
  EXPECT_TRUE(entered.load());
  lock.Done();
}

TEST(SystemLock, CoresAndClock) {
  EXPECT_GE(GetCoresCount(), 1);
  Sleep(0);
  Sleep(-5);
  const uint32_t a = TimeGetTime();
  const uint32_t b = TimeGetTime();
  EXPECT_LE(static_cast<uint32_t>(b - a), 1000u);  // monotonic: never runs backwards
}

TEST(SystemLock, PoolThreadRunsRoutineAndCountsItself) {
  struct TState {
    std::mutex Mutex;
    std::condition_variable Cond;
    bool Ran = false;
    bool Release = false;
    int32_t CountInside = 0;
  } state;
  ASSERT_TRUE(BeginThreadPool(
      [](void* obj) {
        auto* s = static_cast<TState*>(obj);
        std::unique_lock<std::mutex> lock(s->Mutex);
        s->CountInside = GetSysLockThreads();
        s->Ran = true;
        s->Cond.notify_all();
        s->Cond.wait(lock, [s] { return s->Release; });
      },
      &state));
  {
    std::unique_lock<std::mutex> lock(state.Mutex);
    state.Cond.wait(lock, [&] { return state.Ran; });
    EXPECT_GE(state.CountInside, 1);
    state.Release = true;
    state.Cond.notify_all();
  }
  // The routine has been told to end; the count drops once the thread leaves. The yields are
  // bounded so that a count that never drops fails the test instead of hanging it.
  constexpr int kMaxYields = 10'000'000;
  int yields = 0;
  while (GetSysLockThreads() > 0 && yields < kMaxYields) {
    Sleep(0);
    ++yields;
  }
  EXPECT_EQ(GetSysLockThreads(), 0) << "the pool thread was still counted after " << yields << " yields";
}

TEST(SystemLock, PoolRefusesThreadsOnceTheProgramEnds) {
  const auto result = test::RunInChild([] {
    RunUnitFinalizations();
    std::printf("%d\n", ThreadEnter() ? 1 : 0);
  });
  EXPECT_EQ(result.Output, "0\n");
}

TEST(SystemLock, FloatingPointExceptionsMasked) {
  DisableAllFPUExceptions();
  volatile double zero = 0.0;
  volatile double r = 1.0 / zero;  // masked: gives infinity instead of a trap
  EXPECT_GT(r, 1e308);
}

}  // namespace
}  // namespace orv
