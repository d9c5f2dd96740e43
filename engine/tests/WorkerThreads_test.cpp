// Worker queues, worker threads and the deferred-disposal thread, on real threads. Every wait for
// another thread is bounded and fails instead of hanging.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/LogOff.h"
#include "engine/qxThreadEventList.h"
#include "engine/qxZylThreads.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

constexpr auto WaitLimit = std::chrono::seconds(10);

// Counts the disposals of the payloads of one test.
struct TDisposals {
  std::mutex Lock;
  std::condition_variable Changed;
  int Count = 0;

  void Add() {
    std::lock_guard<std::mutex> lock(Lock);
    ++Count;
    Changed.notify_all();
  }
  int Get() {
    std::lock_guard<std::mutex> lock(Lock);
    return Count;
  }
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> lock(Lock);
    return Changed.wait_for(lock, WaitLimit, [&] { return Count >= count; });
  }
};

class TCountedPayload : public TRefObject {
 public:
  explicit TCountedPayload(TDisposals* disposals, int value = 0) : Disposals(disposals), Value(value) {}
  void Dispose() override {
    Disposals->Add();
    TRefObject::Dispose();
  }
  TDisposals* Disposals;
  int Value;
};

// Polls a condition that another thread makes true, for a bounded time.
bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Records what reaches a queue's handler and its registered callbacks.
struct TQueueProbe {
  std::vector<std::string> Seen;
  bool SetHandled = false;
  std::function<void(TThreadEventList*, uint32_t, TRefObject*)> OnMessage;

  void Handler(TThreadEventList* sender, uint32_t id, TRefObject* data, bool& handled) {
    Seen.push_back("handler " + std::to_string(id));
    handled = SetHandled;
    if (OnMessage) OnMessage(sender, id, data);
  }
  static void Callback(void* self, TRefObject*, uint32_t id, TRefObject*) {
    static_cast<TQueueProbe*>(self)->Seen.push_back("callback " + std::to_string(id));
  }
  void Bind(TThreadEventList* queue) {
    queue->OnPerform = TThreadPerformEvent::Of<&TQueueProbe::Handler>(this);
  }
};

TEST(WorkerQueue, PostToClosedQueueFreesPayloadAndPerformsNothing) {
  TDisposals disposals;
  TRef<TThreadEventList> queue = New<TThreadEventList>();
  TQueueProbe probe;
  probe.Bind(queue.Get());
  queue->CloseQueue();
  EXPECT_TRUE(queue->GetClosed());
  queue->Post(7, New<TCountedPayload>(&disposals));
  EXPECT_EQ(disposals.Get(), 1);
  queue->ProcessEvents();
  EXPECT_TRUE(probe.Seen.empty());
}

TEST(WorkerQueue, SendToClosedQueueReturnsAndLeavesPayloadWithCaller) {
  TDisposals disposals;
  TRef<TThreadEventList> queue = New<TThreadEventList>();
  queue->CloseQueue();
  TRef<TCountedPayload> payload = New<TCountedPayload>(&disposals);
  queue->Send(3, payload.Get());
  EXPECT_EQ(disposals.Get(), 0);
  EXPECT_EQ(payload->RefCount(), 1);
}

TEST(WorkerQueue, ClosingReleasesWaitingSenderWithoutFreeingItsPayload) {
  TDisposals disposals;
  TRef<TThreadEventListEx> queue = New<TThreadEventListEx>();
  TRef<TCountedPayload> payload = New<TCountedPayload>(&disposals);
  std::promise<void> returned;
  std::thread sender([&] {
    queue->Send(5, payload.Get());
    returned.set_value();
  });
  // The sender is queued once the queue signals its event.
  ASSERT_TRUE(queue->Event->Wait(10000));
  queue->CloseQueue();
  const bool released = returned.get_future().wait_for(WaitLimit) == std::future_status::ready;
  if (!released) queue->ProcessEvents();
  sender.join();
  EXPECT_TRUE(released);
  EXPECT_EQ(disposals.Get(), 0);
  EXPECT_EQ(payload->RefCount(), 1);
}

TEST(WorkerQueue, HandledDecidesWhetherCallbacksRun) {
  struct TCase {
    bool Handled;
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      {true, {"handler 9"}},
      {false, {"handler 9", "callback 9"}},
  };
  for (const TCase& c : cases) {
    TRef<TThreadEventList> queue = New<TThreadEventList>();
    TQueueProbe probe;
    probe.Bind(queue.Get());
    probe.SetHandled = c.Handled;
    queue->RegisterEvent(9, TEventCallback::FromProc(&TQueueProbe::Callback, &probe));
    queue->Post(9, nullptr);
    queue->ProcessEvents();
    EXPECT_EQ(probe.Seen, c.Expected) << "handled " << c.Handled;
    queue->UnregisterEvent(9, TEventCallback::FromProc(&TQueueProbe::Callback, &probe));
  }
}

TEST(WorkerQueue, MessagesPostedByAHandlerRunInTheSameDrain) {
  TRef<TThreadEventList> queue = New<TThreadEventList>();
  TQueueProbe probe;
  probe.SetHandled = true;
  probe.Bind(queue.Get());
  probe.OnMessage = [](TThreadEventList* q, uint32_t id, TRefObject*) {
    if (id < 3) q->Post(id + 1, nullptr);
  };
  queue->Post(1, nullptr);
  queue->ProcessEvents();
  EXPECT_EQ(probe.Seen, (std::vector<std::string>{"handler 1", "handler 2", "handler 3"}));
}

// A queue that counts the sent messages it has queued.
class TSendCountingQueue : public TThreadEventList {
 public:
  void Notify(TNotifyType kind) override {
    if (kind == ntSendEvent) ++Sends;
  }
  std::atomic<int> Sends{0};
};

TEST(WorkerQueue, ClosingDuringADrainDropsWhatIsLeftAndReleasesSenders) {
  TDisposals disposals;
  TRef<TSendCountingQueue> queue = New<TSendCountingQueue>();
  TQueueProbe probe;
  probe.SetHandled = true;
  probe.Bind(queue.Get());
  std::atomic<bool> sent{false};
  probe.OnMessage = [](TThreadEventList* q, uint32_t id, TRefObject*) {
    if (id == 1) q->CloseQueue();
  };
  TRef<TCountedPayload> kept = New<TCountedPayload>(&disposals);
  queue->Post(1, nullptr);
  queue->Post(2, New<TCountedPayload>(&disposals));
  std::thread sender([&] {
    queue->Send(3, kept.Get());
    sent = true;
  });
  // The sent message is queued behind the posted ones before the drain starts.
  ASSERT_TRUE(WaitUntil([&] { return queue->Sends.load() == 1; }));
  queue->ProcessEvents();
  sender.join();
  EXPECT_EQ(probe.Seen, (std::vector<std::string>{"handler 1"}));
  EXPECT_EQ(disposals.Get(), 1);  // the posted payload; the sender keeps its own
  EXPECT_EQ(kept->RefCount(), 1);
}

TEST(WorkerQueue, RaisingHandlerIsDroppedAndTheNextMessageRuns) {
  TDisposals disposals;
  TRef<TThreadEventList> queue = New<TThreadEventList>();
  TQueueProbe probe;
  probe.SetHandled = true;
  probe.Bind(queue.Get());
  probe.OnMessage = [](TThreadEventList*, uint32_t id, TRefObject*) {
    if (id == 1) throw std::runtime_error("broken message");
  };
  queue->Post(1, New<TCountedPayload>(&disposals));
  queue->Post(2, nullptr);
  queue->ProcessEvents();
  EXPECT_EQ(probe.Seen, (std::vector<std::string>{"handler 1", "handler 2"}));
  EXPECT_EQ(disposals.Get(), 1);
}

// A worker that drains its queue in every turn and sums what it receives.
class TSummingWorker : public TZylThread {
 public:
  void DoPerformEvent(TThreadEventList*, uint32_t id, TRefObject* data, bool& handled) override {
    if (id == 1) Sum += static_cast<TCountedPayload*>(data)->Value;
    if (id == 2) Answer = Sum.load();
    if (id == 3) throw std::runtime_error("worker broken");
    handled = true;
  }
  void Initializer() override { Initialized = true; }
  void MainLoop() override {
    Queue->ProcessEvents();
    std::this_thread::yield();
  }
  void Finalizer() override {
    Finalized = true;
    TZylThread::Finalizer();
  }
  std::atomic<int> Sum{0};
  std::atomic<int> Answer{-1};
  std::atomic<bool> Initialized{false};
  std::atomic<bool> Finalized{false};
};

// A worker whose loop fails at once.
class TFailingWorker : public TZylThread {
 public:
  void MainLoop() override { throw std::runtime_error("loop broken"); }
};

TEST(WorkerThread, StopOfNeverStartedThreadReturnsAtOnce) {
  TRef<TSummingWorker> worker = New<TSummingWorker>();
  worker->Stop();
  EXPECT_FALSE(worker->GetStarted());
  EXPECT_TRUE(worker->GetQueue()->GetClosed());
}

TEST(WorkerThread, PerformsPostsFromManyThreadsAndAnswersSends) {
  TDisposals disposals;
  TRef<TSummingWorker> worker = New<TSummingWorker>();
  ASSERT_TRUE(worker->Start());
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t)
    posters.emplace_back([&] {
      for (int i = 1; i <= 100; ++i) worker->GetQueue()->Post(1, New<TCountedPayload>(&disposals, i));
    });
  for (std::thread& p : posters) p.join();
  // Send returns only once the message ran, and the queue is drained oldest first.
  worker->GetQueue()->Send(2, nullptr);
  EXPECT_EQ(worker->Answer.load(), 4 * 5050);
  EXPECT_EQ(disposals.Get(), 400);
  worker->Stop();
  EXPECT_TRUE(worker->Initialized.load());
  EXPECT_TRUE(worker->Finalized.load());
  EXPECT_FALSE(worker->GetStarted());
}

TEST(WorkerThread, LoopEndedByExceptionClosesTheQueue) {
  TDisposals disposals;
  test::TStdOutCapture out;
  TRef<TFailingWorker> worker = New<TFailingWorker>();
  ASSERT_TRUE(worker->Start());
  ASSERT_TRUE(worker->WaitThreadExit(10000));
  EXPECT_EQ(worker->GetExitCode(), 1);
  EXPECT_TRUE(worker->GetQueue()->GetClosed());
  // A sender is not left waiting on a thread that no longer drains its queue.
  TRef<TCountedPayload> payload = New<TCountedPayload>(&disposals);
  worker->GetQueue()->Send(1, payload.Get());
  EXPECT_EQ(disposals.Get(), 0);
  worker->Stop();
}

// A worker that sleeps until a message comes, for a minute at most, and counts its turns.
class TWaitingWorker : public TZylThread {
 public:
  void DoPerformEvent(TThreadEventList*, uint32_t id, TRefObject* data, bool& handled) override {
    if (id == 1) Sum += static_cast<TCountedPayload*>(data)->Value;
    handled = true;
  }
  void MainLoop() override {
    ++Turns;
    Queue->ProcessEvents();
    WaitForMessage(60000);
  }
  std::atomic<int> Sum{0};
  std::atomic<int> Turns{0};
};

TEST(WorkerThread, AWaitingWorkerWakesForEachMessageAndForItsStop) {
  TDisposals disposals;
  TRef<TWaitingWorker> worker = New<TWaitingWorker>();
  ASSERT_TRUE(worker->Start());
  ASSERT_TRUE(WaitUntil([&] { return worker->Turns.load() >= 1; }));
  for (int i = 1; i <= 3; ++i) {
    worker->GetQueue()->Post(1, New<TCountedPayload>(&disposals, i));
    // Performed long before the minute is over.
    ASSERT_TRUE(WaitUntil([&] { return disposals.Get() == i; })) << "message " << i;
  }
  EXPECT_EQ(worker->Sum.load(), 6);
  // Between messages it does not turn: a few turns for three messages, not one every few ms.
  EXPECT_LE(worker->Turns.load(), 1 + 3 * 2);
  auto stopped = std::async(std::launch::async, [&] { worker->Stop(); });
  EXPECT_EQ(stopped.wait_for(WaitLimit), std::future_status::ready) << "the stop waited for the minute";
}

// A worker on a post monitor that counts its turns until stopped.
class TCountingWorker2 : public TZylThread2 {
 public:
  void PostCallback(int32_t, TRefObject*) override {}
  void Initializer() override { Initialized = true; }
  void MainLoop() override {
    ++Turns;
    std::this_thread::yield();
  }
  void Finalizer() override { Finalized = true; }
  std::atomic<bool> Initialized{false};
  std::atomic<bool> Finalized{false};
  std::atomic<int> Turns{0};
};

TEST(WorkerThread, PostMonitorWorkerRunsOnceUntilStopped) {
  TRef<TCountingWorker2> worker = New<TCountingWorker2>();
  EXPECT_FALSE(worker->GetStarted());
  ASSERT_TRUE(worker->Start());
  // A second start keeps the one activity.
  EXPECT_TRUE(worker->Start());
  ASSERT_TRUE(WaitUntil([&] { return worker->Turns.load() > 3; }));
  worker->Stop();
  EXPECT_NE(worker->GetState(), as_Working);
  EXPECT_TRUE(worker->Initialized.load());
  EXPECT_TRUE(worker->Finalized.load());
}

// A monitor whose activity works until the test lets it stop.
class TStoppingMonitor : public TActiveMonitor {
 public:
  explicit TStoppingMonitor(TDisposals* disposals) : FDisposals(disposals) {}
  void AfterConstruction() override {
    TActiveMonitor::AfterConstruction();
    StartActivity(TProcedure::Of<&TStoppingMonitor::Work>(this), false);
  }
  void Dispose() override {
    FDisposals->Add();
    TActiveMonitor::Dispose();
  }
  void LetStop() {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
    FChanged.notify_all();
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait_for(lock, WaitLimit, [&] { return FStop; });
  }
  TDisposals* FDisposals;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FStop = false;
};

// An object whose teardown raises after it has released what it holds.
class TRaisingTeardown : public TRefObject {
 public:
  void Dispose() override {
    TRefObject::Dispose();
    throw std::runtime_error("teardown broken");
  }
  // The failed release leaves the memory behind; the test hands it back.
  static void Reclaim(TRaisingTeardown* obj) { obj->FreeInstance(); }
};

TEST(KillThread, MonitorStoppedWithinTheWaitIsFreedAtOnce) {
  TDisposals disposals;
  test::TStdOutCapture out;
  TRef<TKillThread> killer = New<TKillThread>(1000);
  TRef<TStoppingMonitor> monitor = New<TStoppingMonitor>(&disposals);
  monitor->LetStop();
  ASSERT_TRUE(WaitUntil([&] { return monitor->GetState() != as_Working; }));
  killer->AddWait(std::move(monitor));
  EXPECT_TRUE(disposals.WaitFor(1));
  killer->Abort();
  killer->WaitCloseActivity();
  EXPECT_EQ(killer->GetPendingWaits(), 0);
  killer.Reset();
  EXPECT_FALSE(out.Contains("WaitList.Count"));
  EXPECT_FALSE(out.Contains("Kill Thread Free"));
}

// A worker that stops while the kill thread waits for it is freed when it stops, not when the wait's
// time is out (the engine's end waits for the kill thread, and the program's end for the engine).
TEST(KillThread, MonitorThatStopsDuringTheWaitIsFreedThen) {
  TDisposals disposals;
  test::TStdOutCapture out;
  TRef<TKillThread> killer = New<TKillThread>(600000);
  TRef<TStoppingMonitor> monitor = New<TStoppingMonitor>(&disposals);
  TStoppingMonitor* working = monitor.Get();
  killer->AddWait(std::move(monitor));
  ASSERT_TRUE(WaitUntil([&] { return killer->GetPendingWaits() == 0; }));
  working->LetStop();
  EXPECT_TRUE(disposals.WaitFor(1));
  // Told to end while it waits for a worker that does not stop, the kill thread ends at once and
  // leaves the worker to its owner.
  TDisposals stuckDisposals;
  TRef<TStoppingMonitor> stuck = New<TStoppingMonitor>(&stuckDisposals);
  TStoppingMonitor* stuckWorker = stuck.Get();
  killer->AddWait(std::move(stuck));
  ASSERT_TRUE(WaitUntil([&] { return killer->GetPendingWaits() == 0; }));
  killer->Abort();
  EXPECT_TRUE(WaitUntil([&] { return killer->GetState() != as_Working; }));
  stuckWorker->LetStop();
  killer->WaitCloseActivity();
  killer.Reset();
  EXPECT_TRUE(stuckDisposals.WaitFor(1));
}

TEST(KillThread, WorkingMonitorWaitsAndGoesAtTheNextWakeUp) {
  TDisposals disposals;
  TDisposals otherDisposals;
  test::TStdOutCapture out;
  TRef<TKillThread> killer = New<TKillThread>(1);
  TRef<TStoppingMonitor> monitor = New<TStoppingMonitor>(&disposals);
  TStoppingMonitor* working = monitor.Get();
  killer->AddWait(std::move(monitor));
  ASSERT_TRUE(WaitUntil([&] { return out.Contains("WaitList.Count 1"); }));
  EXPECT_EQ(disposals.Get(), 0);
  working->LetStop();
  ASSERT_TRUE(WaitUntil([&] { return working->GetState() != as_Working; }));
  // The stopped monitor goes only when something wakes the kill thread.
  killer->Add(New<TCountedPayload>(&otherDisposals));
  EXPECT_TRUE(disposals.WaitFor(1));
  EXPECT_TRUE(otherDisposals.WaitFor(1));
  ASSERT_TRUE(WaitUntil([&] { return out.Contains("WaitList.Count 0"); }));
  killer->Abort();
  killer->WaitCloseActivity();
  killer.Reset();
  EXPECT_FALSE(out.Contains("Kill Thread Free"));
}

TEST(KillThread, DisposedWhileAMonitorWaitsReportsTheCount) {
  TDisposals disposals;
  test::TStdOutCapture out;
  TRef<TKillThread> killer = New<TKillThread>(1);
  TRef<TStoppingMonitor> monitor = New<TStoppingMonitor>(&disposals);
  killer->AddWait(monitor);
  ASSERT_TRUE(WaitUntil([&] { return out.Contains("WaitList.Count 1"); }));
  killer->Abort();
  killer->WaitCloseActivity();
  // The activity's own reference may outlast the wait: the report comes with the last reference.
  killer.Reset();
  EXPECT_TRUE(WaitUntil([&] { return out.Contains("????????????? Kill Thread Free 1"); }));
  monitor->LetStop();
  monitor->WaitCloseActivity();
  monitor.Reset();
  EXPECT_TRUE(disposals.WaitFor(1));
}

// A worker whose turn lasts until it is told to stop, and that records where it is freed.
class TStopWaitingWorker : public TZylThread {
 public:
  TStopWaitingWorker(TDisposals* disposals, std::atomic<TThreadID>* freedOn)
      : Disposals(disposals), FreedOn(freedOn) {}
  void MainLoop() override {
    BodyThread = GetCurrentThreadID();
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait_for(lock, WaitLimit, [&] { return FStop; });
  }
  void Abort() override {
    TZylThread::Abort();
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
    FChanged.notify_all();
  }
  void Dispose() override {
    *FreedOn = GetCurrentThreadID();
    Disposals->Add();
    TZylThread::Dispose();
  }
  TDisposals* Disposals;
  std::atomic<TThreadID>* FreedOn;
  std::atomic<TThreadID> BodyThread{0};

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FStop = false;
};

// A worker thread handed over is told to stop and freed on the kill thread once its body has ended:
// its teardown is over when the kill thread has ended (the engine's end waits for that, and the
// program's end for the engine).
TEST(KillThread, AWorkerThreadIsStoppedAndFreedBeforeTheKillThreadEnds) {
  TDisposals disposals;
  std::atomic<TThreadID> freedOn{0};
  TRef<TKillThread> killer = New<TKillThread>(1000);
  TRef<TStopWaitingWorker> worker = New<TStopWaitingWorker>(&disposals, &freedOn);
  TStopWaitingWorker* working = worker.Get();
  ASSERT_TRUE(worker->Start());
  ASSERT_TRUE(WaitUntil([&] { return working->BodyThread.load() != 0; }));
  const TThreadID body = working->BodyThread;
  killer->Add(std::move(worker));
  killer->Abort();
  killer->WaitCloseActivity();
  const bool freed = disposals.Get() == 1;
  EXPECT_TRUE(freed) << "the kill thread ended before the worker was freed";
  if (freed) {
    EXPECT_NE(freedOn.load(), body) << "freed by its own body";
  } else {
    // Left running with its body's own reference, which keeps it: stopped here, so that it goes.
    working->Abort();
    EXPECT_TRUE(disposals.WaitFor(1));
  }
  killer.Reset();
}

TEST(KillThread, RaisingTeardownIsReportedAndTheThreadGoesOn) {
  TDisposals disposals;
  test::TStdOutCapture out;
  TRef<TKillThread> killer = New<TKillThread>(1000);
  TRef<TRaisingTeardown> raising = New<TRaisingTeardown>();
  TRaisingTeardown* leftover = raising.Get();
  killer->Add(std::move(raising));
  killer->Add(New<TCountedPayload>(&disposals));
  EXPECT_TRUE(disposals.WaitFor(1));
  killer->Abort();
  killer->WaitCloseActivity();
  killer.Reset();
  EXPECT_TRUE(out.Contains("Kill Item Exception at qxZylThreads.TKillThread.Thread"));
  TRaisingTeardown::Reclaim(leftover);
}

TEST(SilentLog, TakesLinesAndKeepsNone) {
  ASSERT_NE(LogOff::Log, nullptr);
  test::TStdOutCapture out;
  LogOff::Log->Str(u"trace line");
  EXPECT_EQ(out.Text(), "");
}

}  // namespace
}  // namespace orv
