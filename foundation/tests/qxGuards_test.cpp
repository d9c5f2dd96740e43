#include "foundation/qxGuards.h"

#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/SysObj.h"

namespace orv {
namespace {

TEST(ScopeGuard, RunsOnEveryWayOutUnlessDismissed) {
  std::vector<int> undone;
  {
    auto g = MakeScopeGuard([&] { undone.push_back(1); });
  }
  try {
    auto g = MakeScopeGuard([&] { undone.push_back(2); });
    throw std::runtime_error("fail");
  } catch (const std::runtime_error&) {
  }
  {
    auto g = MakeScopeGuard([&] { undone.push_back(3); });
    g.Dismiss();
  }
  {
    auto g = MakeScopeGuard([&] { undone.push_back(4); });
    g.Run();
    g.Run();  // once only, and not again at the end of the scope
  }
  EXPECT_EQ(undone, (std::vector<int>{1, 2, 4}));
}

// A failing action on the normal way out reaches the caller; while another exception passes, that
// exception goes on and the action's own is dropped.
TEST(ScopeGuard, ActionExceptionsReachTheCallerUnlessUnwinding) {
  const auto failing = [] { throw std::logic_error("undo failed"); };
  EXPECT_THROW({ auto g = MakeScopeGuard(failing); }, std::logic_error);
  EXPECT_THROW(
      {
        auto g = MakeScopeGuard(failing);
        throw std::runtime_error("body failed");
      },
      std::runtime_error);
}

TEST(ScopeGuard, MovedGuardRunsOnce) {
  int runs = 0;
  {
    auto a = MakeScopeGuard([&] { ++runs; });
    auto b = std::move(a);
  }
  EXPECT_EQ(runs, 1);
}

// A second thread cannot enter while the guard holds the section; Unlock lets it in early, and the
// guard then leaves nothing at the end of its scope (a second Leave would unbalance the section).
TEST(LockGuard, HoldsUntilScopeEndOrUnlock) {
  TRef<TCriticalSection> cs = New<TCriticalSection>();
  std::atomic<int> stage{0};
  {
    TLockGuard g(cs.Get());
    EXPECT_TRUE(g.Locked());
    std::thread t([&] {
      cs->Enter();
      stage = 1;
      cs->Leave();
    });
    // The other thread is blocked on the section: hand it over through Unlock.
    EXPECT_EQ(stage.load(), 0);
    g.Unlock();
    EXPECT_FALSE(g.Locked());
    t.join();
    EXPECT_EQ(stage.load(), 1);
  }
  // Balanced: the section can be entered from another thread now.
  std::thread t2([&] {
    TLockGuard g(cs.Get());
    stage = 2;
  });
  t2.join();
  EXPECT_EQ(stage.load(), 2);
}

TEST(LockGuard, NilLockGuardsNothing) {
  TLockGuard g(nullptr);
  EXPECT_FALSE(g.Locked());
  g.Unlock();
}

TEST(LockGuard, LeavesWhenAnExceptionPasses) {
  TRef<TCriticalSection> cs = New<TCriticalSection>();
  try {
    TLockGuard g(cs.Get());
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  bool entered = false;
  std::thread t([&] {
    TLockGuard g(cs.Get());
    entered = true;
  });
  t.join();
  EXPECT_TRUE(entered);
}

}  // namespace
}  // namespace orv
