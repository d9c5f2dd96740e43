/*
 * Checks a recursive lock and two kinds of event, one that resets itself after a wait and one that
 * stays set, through what their calls return. TryEnter and Wait(0) poll, so one thread can read
 * the state without blocking. Each object is given Init before use and Free at the end, and for an
 * event IsAssigned tells whether it is between the two. Threads are joined before their results
 * are read, so plain variables can carry them.
 */
#include "foundation/SysThreads.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(CriticalSectionsAndEvents, CriticalSectionIsRecursiveAndTryEnterDoesNotWait) {
  TSysCriticalSection section;
  section.Init();
  EXPECT_TRUE(section.TryEnter());
  EXPECT_TRUE(section.TryEnter());  // the owner enters again
  section.Enter();
  bool otherEntered = true;
  // The probe needs a thread of its own, because the owner would simply enter again.
  std::thread([&] { otherEntered = section.TryEnter(); }).join();
  EXPECT_FALSE(otherEntered);
  // Two TryEnter and one Enter make three entries, so three Leaves are needed before another
  // thread gets in.
  section.Leave();
  section.Leave();
  section.Leave();
  std::thread([&] {
    otherEntered = section.TryEnter();
    if (otherEntered) section.Leave();
  }).join();
  EXPECT_TRUE(otherEntered);
  section.Free();
}

TEST(CriticalSectionsAndEvents, AutoEventLetsOneWaitPassPerSignal) {
  TAutoEvent event;
  EXPECT_FALSE(event.IsAssigned());
  event.Init();
  EXPECT_TRUE(event.IsAssigned());
  EXPECT_FALSE(event.Wait(0));
  event.SetEvent();
  event.SetEvent();  // a signal that is already set stays one signal
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
  event.SetEvent();
  event.ResetEvent();
  EXPECT_FALSE(event.Wait(0));
  event.Free();
  EXPECT_FALSE(event.IsAssigned());
}

TEST(CriticalSectionsAndEvents, ManualEventLetsEveryWaitPassUntilReset) {
  TManualEvent event;
  event.Init();
  EXPECT_FALSE(event.Wait(0));
  event.SetEvent();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(event.Wait(0)) << i;
  event.ResetEvent();
  EXPECT_FALSE(event.Wait(0));
  event.Free();
  EXPECT_FALSE(event.IsAssigned());
}

TEST(CriticalSectionsAndEvents, SignalWakesWaitersWithoutLimit) {
  // Time-outs above 0x7FFFFFFE wait without limit; the waiters are started before the signal.
  TAutoEvent autoEvent;
  autoEvent.Init();
  TManualEvent manualEvent;
  manualEvent.Init();
  bool autoPassed = false;
  // Not vector<bool>: its elements share words, and the waiters write theirs at the same time.
  std::vector<char> manualPassed(3, 0);
  std::thread autoWaiter([&] { autoPassed = autoEvent.Wait(0x7FFFFFFFu); });
  std::vector<std::thread> manualWaiters;
  for (size_t i = 0; i < manualPassed.size(); ++i)
    manualWaiters.emplace_back([&, i] { manualPassed[i] = manualEvent.Wait(0xFFFFFFFFu); });
  // The outcome does not depend on the waiters having reached Wait already, since a set signal
  // stays until a wait takes it or a reset.
  autoEvent.SetEvent();
  manualEvent.SetEvent();
  autoWaiter.join();
  for (auto& t : manualWaiters) t.join();
  EXPECT_TRUE(autoPassed);
  for (char passed : manualPassed) EXPECT_TRUE(passed);
  EXPECT_FALSE(autoEvent.Wait(0));  // the one signal was consumed by the one waiter
  EXPECT_TRUE(manualEvent.Wait(0));
  autoEvent.Free();
  manualEvent.Free();
}

}  // namespace
}  // namespace orv
