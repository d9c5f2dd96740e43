#include "foundation/qxMonitors.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxUnits.h"
#include "foundation/tests/ThreadTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TDisposal;
using test::TGate;

class TProbeMonitor : public TMonitor {
 public:
  int32_t GetDepth() const { return Depth; }
};

// An active monitor whose activity each test chooses.
class TWorker : public TActiveMonitor {
 public:
  explicit TWorker(std::function<void(TWorker&)> body, TDisposal* disposal = nullptr)
      : FBody(std::move(body)), FDisposal(disposal) {}

  TProcedure Activity() { return TProcedure::Of<&TWorker::Run>(this); }
  bool Start(bool locked) { return StartActivity(Activity(), locked); }

  void Dispose() override {
    TActiveMonitor::Dispose();
    if (FDisposal) FDisposal->Record();
  }

  bool Entered = false;  // changed inside the monitor
  bool Release = false;  // changed inside the monitor

 private:
  void Run() { FBody(*this); }

  std::function<void(TWorker&)> FBody;
  TDisposal* FDisposal;
};

// A box that keeps what it accepts and refuses codes below 0.
class TTestBox : public TPostBox {
 public:
  void Dispose() override {
    for (TRefObject* obj : Kept) Free(obj);
    Kept.clear();
    TPostBox::Dispose();
  }
  bool SendMessage(int32_t code, TRefObject* obj) override { return PostMessage(code, obj); }

  std::vector<TRefObject*> Kept;
  int CloseNotices = 0;

 protected:
  bool PostMessageInt(int32_t code, TRefObject* obj) override {
    if (code < 0) return false;
    Kept.push_back(obj);
    return true;
  }
  void CloseNotify() override { ++CloseNotices; }
};

TEST(TMonitor, AwaitFreesEveryLevelAndRestoresTheDepth) {
  auto monitor = New<TProbeMonitor>();
  monitor->Lock();
  monitor->Lock();
  monitor->Lock();
  ASSERT_EQ(monitor->GetDepth(), 3);
  std::atomic<bool> otherEntered{false};
  // The other thread gets in only when the holder frees all three levels; its entry and exit end
  // the wait.
  std::thread other([&] {
    monitor->Lock();
    otherEntered = true;
    monitor->Unlock();
  });
  monitor->Await();
  EXPECT_TRUE(otherEntered);
  EXPECT_EQ(monitor->GetDepth(), 3);
  monitor->Unlock();
  monitor->Unlock();
  EXPECT_EQ(monitor->GetDepth(), 1);
  monitor->Unlock();
  other.join();
  std::thread([&] {  // free again after the last level
    monitor->Lock();
    monitor->Unlock();
  })
      .join();
}

TEST(TMonitor, AwaitExPausesTheFullTimeWhileOthersEnter) {
  auto monitor = New<TProbeMonitor>();
  std::atomic<bool> stop{false};
  monitor->Lock();
  monitor->Lock();
  std::thread other([&] {
    for (;;) {
      monitor->Lock();  // every entry sets the wake-up event
      const bool done = stop;
      monitor->Unlock();
      if (done) break;
    }
  });
  const auto start = std::chrono::steady_clock::now();
  monitor->AwaitEx(50);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(50));
  EXPECT_EQ(monitor->GetDepth(), 2);
  stop = true;
  monitor->Unlock();
  monitor->Unlock();
  other.join();
}

TEST(TActiveMonitor, RunsOneActivityInItsLife) {
  std::atomic<int> runs{0};
  auto worker = New<TWorker>([&](TWorker&) { ++runs; });
  EXPECT_EQ(worker->GetState(), as_NotStarted);
  ASSERT_TRUE(worker->Start(false));
  EXPECT_FALSE(worker->Start(false));  // while it may still run
  worker->WaitCloseActivity();
  EXPECT_EQ(worker->GetState(), as_Closed);
  EXPECT_FALSE(worker->Start(true));  // and after it has ended
  EXPECT_EQ(runs, 1);
}

TEST(TActiveMonitor, StartLockedKeepsOthersOutUntilTheActivityWaits) {
  auto worker = New<TWorker>([](TWorker& self) {
    self.Entered = true;  // the activity holds the monitor from its start
    while (!self.Release) self.Await();
  });
  ASSERT_TRUE(worker->Start(true));
  worker->Lock();  // right after the start: returns only once the activity waits
  EXPECT_TRUE(worker->Entered);
  EXPECT_EQ(worker->GetState(), as_Working);
  worker->Release = true;
  worker->Unlock();
  worker->WaitCloseActivity();
  EXPECT_EQ(worker->GetState(), as_Closed);
}

TEST(TActiveMonitor, StartLockedActivityThatEndsLetsLockIn) {
  auto worker = New<TWorker>([](TWorker& self) { self.Entered = true; });
  ASSERT_TRUE(worker->Start(true));
  worker->Lock();
  EXPECT_TRUE(worker->Entered);
  EXPECT_NE(worker->GetState(), as_Starting);
  worker->Unlock();
  worker->WaitCloseActivity();
}

TEST(TActiveMonitor, EmptyActivityIsRefused) {
  auto worker = New<TWorker>([](TWorker&) {});
  test::TStdOutCapture capture;
  EXPECT_FALSE(worker->StartActivity(TProcedure(), true));
  EXPECT_TRUE(capture.Contains("Assertion: "));
  EXPECT_EQ(worker->GetState(), as_NotStarted);
  EXPECT_TRUE(worker->WaitCloseActivityEx(0));
}

TEST(TActiveMonitor, FailedThreadStartSetsTheStateBack) {
  auto worker = New<TWorker>([](TWorker&) {});
  {
    test::TThreadStartBlock block;
    ASSERT_TRUE(block.Active);
    EXPECT_FALSE(worker->Start(true));
  }
  worker->Lock();  // would wait for ever for a start left at as_Starting
  EXPECT_EQ(worker->GetState(), as_NotStarted);
  worker->Unlock();
  EXPECT_EQ(WaitActivities(10000), 0);  // a failed start is not counted
  EXPECT_TRUE(worker->Start(false));    // nothing ran: the monitor may still run its one activity
  worker->WaitCloseActivity();
}

TEST(TActiveMonitor, WaitCloseActivityExGivesTheCurrentAnswer) {
  TGate running, release;
  auto worker = New<TWorker>([&](TWorker&) {
    running.Open();
    release.Wait();
  });
  ASSERT_TRUE(worker->Start(false));
  running.Wait();
  EXPECT_FALSE(worker->WaitCloseActivityEx(0));
  EXPECT_FALSE(worker->WaitCloseActivityEx(5));
  release.Open();
  EXPECT_TRUE(worker->WaitCloseActivityEx(INFINITE_TIMEOUT));
  EXPECT_TRUE(worker->WaitCloseActivityEx(0));
}

TEST(TActiveMonitor, AbortIsSeenByTheActivity) {
  TGate running;
  auto worker = New<TWorker>([&](TWorker& self) {
    self.Lock();
    running.Open();
    while (!self.GetAborted()) self.Await();
    self.Unlock();
  });
  EXPECT_FALSE(worker->GetAborted());
  ASSERT_TRUE(worker->Start(false));
  running.Wait();
  worker->Abort();
  worker->WaitCloseActivity();
  EXPECT_TRUE(worker->GetAborted());
}

TEST(TActiveMonitor, ExceptionEndsTheActivitySilently) {
  test::TStdOutCapture capture;
  auto worker = New<TWorker>([](TWorker&) { throw std::runtime_error("activity failed"); });
  ASSERT_TRUE(worker->Start(true));
  worker->WaitCloseActivity();
  EXPECT_EQ(worker->GetState(), as_Closed);
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(TActiveMonitor, ActivityMayHoldTheLastReference) {
  TGate running, release;
  TDisposal disposal;
  auto worker = New<TWorker>(
      [&](TWorker&) {
        running.Open();
        release.Wait();
      },
      &disposal);
  ASSERT_TRUE(worker->Start(false));
  running.Wait();
  worker.Reset();  // the activity's reference is now the last
  EXPECT_FALSE(disposal.Gate.IsOpen());
  release.Open();
  disposal.Gate.Wait();
  EXPECT_NE(disposal.OnThread.load(), GetCurrentThreadID());  // it went on the activity thread
  EXPECT_EQ(WaitActivities(10000), 0);
}

TEST(TActiveMonitor, ActivitiesAreCountedUntilTheirMonitorsGo) {
  EXPECT_EQ(WaitActivities(10000), 0);  // nothing counted: at once
  auto worker = New<TWorker>([](TWorker&) {});
  ASSERT_TRUE(worker->Start(false));
  worker->WaitCloseActivity();
  EXPECT_EQ(WaitActivities(0), 1);  // ended, but its monitor is still there
  worker.Reset();                   // the activity thread may still hold the last reference for a moment
  EXPECT_EQ(WaitActivities(10000), 0);
}

struct TPostCase {
  const char* Name;
  bool CloseFirst;
  int32_t Code;
  bool Accepted;
};

TEST(TPostBox, RefusedPostsGiveUpTheObject) {
  const std::vector<TPostCase> cases = {
      {"open box accepts", false, 1, true},
      {"closed box refuses", true, 1, false},
      {"receiver refuses", false, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto box = New<TTestBox>();
    if (c.CloseFirst) box->Close();
    auto obj = New<TRefObject>();
    EXPECT_EQ(box->PostMessage(c.Code, TRef<TRefObject>(obj).Detach()), c.Accepted);
    EXPECT_EQ(obj->RefCount(), c.Accepted ? 2 : 1);
    EXPECT_EQ(box->Kept.size(), c.Accepted ? 1u : 0u);
  }
}

TEST(TPostBox, CloseNotifiesOnce) {
  auto box = New<TTestBox>();
  EXPECT_FALSE(box->IsClosed());
  box->Close();
  box->Close();
  EXPECT_TRUE(box->IsClosed());
  EXPECT_EQ(box->CloseNotices, 1);
  EXPECT_FALSE(box->SendMessage(1, nullptr));
}

TEST(Monitors, GlobalLockIsRecursiveWhileTheUnitRuns) {
  ASSERT_TRUE(GlobalEnter());
  ASSERT_TRUE(GlobalEnter());
  GlobalLeave();
  GlobalLeave();
  bool otherEntered = false;
  std::thread([&] {
    otherEntered = GlobalEnter();
    if (otherEntered) GlobalLeave();
  }).join();
  EXPECT_TRUE(otherEntered);

  const auto child = test::RunInChild([] {
    RunUnitFinalizations();
    const bool entered = GlobalEnter();
    GlobalLeave();  // does nothing after the end
    WriteStdOutLine(entered ? "entered after end" : "refused after end");
  });
  EXPECT_EQ(child.ExitCode, 0);
  EXPECT_NE(child.Output.find("refused after end"), std::string::npos) << child.Output;
}

// Opens EndGate when the units end, just before the monitors' unit does.
std::atomic<TGate*> EndGate{nullptr};

void OpenEndGate() {
  if (TGate* gate = EndGate.load()) gate->Open();
}

TUnitRegistration EndGateUnit(uo_qxMonitors + 50, "qxMonitorsTestEndGate", nullptr, OpenEndGate);

TEST(Monitors, UnitEndWaitsForRunningActivities) {
  const auto child = test::RunInChild(
      [] {
        static TGate gate;
        EndGate = &gate;
        // The activity runs into the unit ends and holds the last reference of its monitor.
        class TLateWorker : public TActiveMonitor {
         public:
          void Run() { EndGate.load()->Wait(); }
          void Dispose() override {
            TActiveMonitor::Dispose();
            WriteStdOutLine("monitor disposed");
          }
        };
        auto worker = New<TLateWorker>();
        worker->StartActivity(TProcedure::Of<&TLateWorker::Run>(worker.Get()), false);
      },
      true);
  EXPECT_EQ(child.ExitCode, 0);
  EXPECT_NE(child.Output.find("monitor disposed"), std::string::npos) << child.Output;
}

// A plain worker thread whose owner let it go before it ended frees its object on its own thread when
// its body ends: the end of the units waits for that as well, before the monitors' unit ends and the
// leak report is made.
TEST(Monitors, UnitEndWaitsForAThreadThatFreesItsObject) {
  const auto child = test::RunInChild(
      [] {
        static TGate gate;
        EndGate = &gate;
        class TLateThread : public TThread {
         public:
          TLateThread() : TThread(u"late") {}
          void ThreadProc() override { EndGate.load()->Wait(); }
          void Dispose() override {
            const bool inTime = GlobalEnter();
            if (inTime) GlobalLeave();
            WriteStdOutLine(inTime ? "thread freed before the monitors' end"
                                   : "thread freed after the monitors' end");
            TThread::Dispose();
          }
        };
        New<TLateThread>()->Execute();
      },
      true);
  EXPECT_EQ(child.ExitCode, 0);
  EXPECT_NE(child.Output.find("thread freed before the monitors' end"), std::string::npos) << child.Output;
  EXPECT_EQ(child.Output.find("MemLeak"), std::string::npos) << child.Output;
}

}  // namespace
}  // namespace orv
