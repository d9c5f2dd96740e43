#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "app/qxThreadTimer.h"
#include "app/qxTimer2.h"
#include "app/tests/AppTestSupport.h"

namespace orv {
namespace {

using test::TGate;
using test::TRecordingPostList;

// Read by the application's timer thread.
std::atomic<uint32_t> TestNow{0};
uint32_t TestClock() {
  return TestNow;
}

// The platform timer of the tests: it only remembers how it was set; the test ticks it.
class TTestTimer : public TCustomTimer {
 public:
  TTestTimer() : TCustomTimer(0) {}
};

TRef<TCustomTimer> AllocTestTimer() {
  return New<TTestTimer>();
}

struct TCall {
  int32_t Tag, Count, Skipped;
  uint32_t At;
  bool operator==(const TCall&) const = default;
};

class MultiTimerTest : public ::testing::Test {
 public:
  void SetUp() override {
    FSavedAlloc = AllocTimer;
    AllocTimer = AllocTestTimer;
    AppTickProc = TestClock;
    TestNow = 0;
  }
  void TearDown() override {
    if (MultiTimer) {
      EXPECT_EQ(MultiTimer->EventCount(), 0);
    }
    FreeAndNil(MultiTimer);
    AllocTimer = FSavedAlloc;
    AppTickProc = nullptr;
  }
  void OnTimer(TTimerEvent* event) {
    Calls.push_back({event->Tag, event->Count, event->Skipped, TestNow});
    if (OnCall) OnCall(event);
  }
  TTimerProc Proc() { return TTimerProc::Of<&MultiTimerTest::OnTimer>(this); }
  TCustomTimer* Platform() { return MultiTimer->GetTimer(); }
  // Lets the platform timer fire on schedule until the clock reaches the end.
  void RunUntil(uint32_t end) {
    while (Platform()->GetEnabled() && TestNow + Platform()->GetInterval() <= end) {
      TestNow += Platform()->GetInterval();
      MultiTimer->TimerProc(Platform());
    }
  }
  int CallsOf(int32_t tag) const {
    int n = 0;
    for (const auto& c : Calls) n += c.Tag == tag;
    return n;
  }
  std::vector<TCall> Calls;
  std::function<void(TTimerEvent*)> OnCall;

 private:
  TAllocTimerProc FSavedAlloc = nullptr;
};

TEST_F(MultiTimerTest, AStalledMainThreadGetsOneCallWithTheSkippedPeriods) {
  TTimerEvent* event = CreateTimerEvent(Proc(), 100, 1);
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(Platform()->GetEnabled());
  EXPECT_EQ(Platform()->GetInterval(), 100u);
  TestNow = 350;
  MultiTimer->TimerProc(Platform());
  TestNow = 380;  // a tick before the next period: no call
  MultiTimer->TimerProc(Platform());
  TestNow = 400;
  MultiTimer->TimerProc(Platform());
  EXPECT_EQ(Calls, (std::vector<TCall>{{1, 3, 2, 350}, {1, 4, 0, 400}}));
  ReleaseTimerEvent(event);
  EXPECT_EQ(event, nullptr);
}

TEST_F(MultiTimerTest, TwoIntervalsOverOneSecond) {
  TTimerEvent* fast = CreateTimerEvent(Proc(), 100, 1);
  TTimerEvent* slow = CreateTimerEvent(Proc(), 250, 2);
  EXPECT_EQ(Platform()->GetInterval(), 100u);
  RunUntil(1000);
  EXPECT_EQ(CallsOf(1), 10);
  EXPECT_EQ(CallsOf(2), 4);
  int32_t expectedCount[3] = {0, 0, 0};
  for (const auto& c : Calls) {
    EXPECT_EQ(c.Count, ++expectedCount[c.Tag]) << c.Tag << " at " << c.At;
    EXPECT_EQ(c.Skipped, 0);
  }
  ReleaseTimerEvent(fast);
  ReleaseTimerEvent(slow);
}

TEST_F(MultiTimerTest, TheTimerIsOnlyLoweredToTheNearestDuePeriod) {
  TTimerEvent* slow = CreateTimerEvent(Proc(), 300, 1);
  TestNow = 20;
  TTimerEvent* fast = CreateTimerEvent(Proc(), 50, 2);  // due at 70, before 300
  EXPECT_EQ(Platform()->GetInterval(), 50u);
  TestNow = 70;
  MultiTimer->TimerProc(Platform());
  EXPECT_EQ(Calls, (std::vector<TCall>{{2, 1, 0, 70}}));
  EXPECT_EQ(Platform()->GetInterval(), 50u);
  ReleaseTimerEvent(fast);
  ReleaseTimerEvent(slow);
}

// A tick that comes late, a millisecond before a period ends, sets the platform timer that short; the
// next tick sets it for the period after, so that it does not go on waking the program every
// millisecond.
TEST_F(MultiTimerTest, AfterALateTickTheTimerIsSetForTheNextDuePeriodAgain) {
  TTimerEvent* slow = CreateTimerEvent(Proc(), 1000, 1);
  TTimerEvent* fast = CreateTimerEvent(Proc(), 20, 2);
  EXPECT_EQ(Platform()->GetInterval(), 20u);
  TestNow = 39;
  MultiTimer->TimerProc(Platform());
  EXPECT_EQ(Platform()->GetInterval(), 1u);
  TestNow = 40;
  MultiTimer->TimerProc(Platform());
  EXPECT_EQ(Platform()->GetInterval(), 20u);
  EXPECT_EQ(Calls, (std::vector<TCall>{{2, 1, 0, 39}, {2, 2, 0, 40}}));
  // A registration made now, due before the timer's next tick, still lowers it.
  TestNow = 45;
  TTimerEvent* sooner = CreateTimerEvent(Proc(), 5, 3);
  EXPECT_EQ(Platform()->GetInterval(), 5u);
  ReleaseTimerEvent(sooner);
  ReleaseTimerEvent(fast);
  ReleaseTimerEvent(slow);
}

TEST_F(MultiTimerTest, ReleasedFromItsOwnCallbackItGoesAfterwardsAndTheOthersStillRun) {
  TTimerEvent* a = CreateTimerEvent(Proc(), 100, 1);
  TTimerEvent* b = CreateTimerEvent(Proc(), 100, 2);
  TTimerEvent* c = CreateTimerEvent(Proc(), 100, 3);
  int32_t countAfterRelease = -1;
  OnCall = [&](TTimerEvent* event) {
    if (event->Tag != 2) return;
    ReleaseTimerEvent(b);
    countAfterRelease = event->Count;  // still alive until the callback has returned
  };
  TestNow = 100;
  MultiTimer->TimerProc(Platform());
  EXPECT_EQ(countAfterRelease, 1);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(MultiTimer->EventCount(), 2);
  EXPECT_EQ(CallsOf(1) + CallsOf(2) + CallsOf(3), 3);
  TestNow = 200;
  MultiTimer->TimerProc(Platform());
  EXPECT_EQ(CallsOf(2), 1);
  EXPECT_EQ(CallsOf(3), 2);
  ReleaseTimerEvent(a);
  EXPECT_TRUE(Platform()->GetEnabled());
  ReleaseTimerEvent(c);
  EXPECT_FALSE(Platform()->GetEnabled());
}

TEST_F(MultiTimerTest, RegistrationsThatCannotBeMade) {
  EXPECT_EQ(CreateTimerEvent(Proc(), 0, 1), nullptr);
  EXPECT_EQ(CreateTimerEvent(TTimerProc(), 100, 1), nullptr);
  TTimerHelper helper;
  helper.Init();
  helper.SetOnTimer(Proc());
  helper.SetEnabled(true);  // interval 0
  EXPECT_FALSE(helper.GetEnabled());
  helper.SetInterval(-5);
  helper.SetEnabled(true);
  EXPECT_FALSE(helper.GetEnabled());
}

TEST_F(MultiTimerTest, HelperRestartsOnlyOnARealChange) {
  TTimerHelper helper;
  helper.Init();
  helper.SetOnTimer(Proc());
  helper.SetInterval(100);
  helper.SetTag(7);
  helper.SetEnabled(true);
  ASSERT_TRUE(helper.GetEnabled());
  TestNow = 50;
  helper.SetInterval(100);  // unchanged: the phase stays
  TestNow = 100;
  MultiTimer->TimerProc(Platform());
  EXPECT_EQ(Calls, (std::vector<TCall>{{7, 1, 0, 100}}));
  TestNow = 150;
  helper.SetInterval(200);  // a new registration, due at 350
  TestNow = 300;
  MultiTimer->TimerProc(Platform());
  EXPECT_EQ(Calls.size(), 1u);
  TestNow = 350;
  MultiTimer->TimerProc(Platform());
  EXPECT_EQ(Calls.back(), (TCall{7, 1, 0, 350}));
  helper.SetTag(8);
  EXPECT_EQ(helper.Event->Tag, 8);
  helper.SetEnabled(false);
  EXPECT_FALSE(helper.GetEnabled());
  helper.Free();
}

class ThreadTimerTest : public ::testing::Test {
 public:
  void SetUp() override {
    AppTickProc = TestClock;
    TestNow = 5000;
  }
  void TearDown() override { AppTickProc = nullptr; }
  void OnTimer(TRefObject* sender) {
    ++Ticks;
    EXPECT_EQ(sender, Timer.Get());
  }
  void Deliver() {
    for (const int32_t serial : List->TakeSerials()) List->PostCallbackNotify(serial);
  }
  TRef<TRecordingPostList> List = New<TRecordingPostList>();
  TRef<TThreadTimer> Timer = New<TThreadTimer>(List.Get(), 0, TThreadTimer::NO_ID);
  int Ticks = 0;
};

TEST_F(ThreadTimerTest, OneTickInFlightUntilPerformedOrGivenUpAfterASecond) {
  Timer->SetOnTimer(TNotifyEvent::Of<&ThreadTimerTest::OnTimer>(this));
  Timer->SetInterval(0x7FFFFFF0u);  // the real thread stays quiet; the test drives the ticks
  Timer->SetEnabled(true);
  EXPECT_EQ(Timer->GetTickID(), 1u);
  Timer->DoThreadCallback(nullptr);
  Timer->DoThreadCallback(nullptr);
  TestNow += 1000;  // exactly one second: still pending
  Timer->DoThreadCallback(nullptr);
  EXPECT_EQ(List->TakeSerials().size(), 1u);
  TestNow += 1;  // unanswered for more than a second: posted again
  Timer->DoThreadCallback(nullptr);
  Deliver();
  EXPECT_EQ(Ticks, 1);
  EXPECT_FALSE(Timer->GetTickPending());
  Timer->DoThreadCallback(nullptr);
  Deliver();
  EXPECT_EQ(Ticks, 2);
}

TEST_F(ThreadTimerTest, TheStopEventEndsTheTimerForGood) {
  Timer->SetOnTimer(TNotifyEvent::Of<&ThreadTimerTest::OnTimer>(this));
  Timer->SetInterval(0x7FFFFFF0u);
  Timer->SetEnabled(true);
  Timer->DoThreadCallback(nullptr);  // a tick still queued when the stop comes
  List->Perform(List.Get(), 0, nullptr);
  EXPECT_EQ(Timer->GetList(), nullptr);
  Deliver();
  EXPECT_EQ(Ticks, 0);
  Timer->SetEnabled(false);
  Timer->SetEnabled(true);
  Timer->DoThreadCallback(nullptr);
  EXPECT_TRUE(List->TakeSerials().empty());
  EXPECT_EQ(List->RegiterEventID(), 1u);  // its tick id went back to the pool
}

TEST_F(ThreadTimerTest, TheThreadPostsTicksThatRunOnTheMainThread) {
  TGate posted;
  List->OnPerformPost = &posted;
  Timer->SetOnTimer(TNotifyEvent::Of<&ThreadTimerTest::OnTimer>(this));
  Timer->SetInterval(1);
  Timer->SetEnabled(true);
  posted.Wait();
  Deliver();  // one tick in flight at most: exactly one was queued
  EXPECT_EQ(Ticks, 1);
  Timer->Clear();
  EXPECT_EQ(Timer->GetList(), nullptr);
}

// How often the process's threads gave up the processor so far: each wake-up of a sleeping thread
// counts one.
long ContextSwitches() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return use.ru_nvcsw + use.ru_nivcsw;
}

TEST_F(ThreadTimerTest, WhileItsTickIsOutTheThreadSleepsUntilItWasPerformed) {
  TGate posted;
  List->OnPerformPost = &posted;
  Timer->SetOnTimer(TNotifyEvent::Of<&ThreadTimerTest::OnTimer>(this));
  Timer->SetInterval(1);
  Timer->SetEnabled(true);
  ASSERT_TRUE(posted.Wait());
  // A main thread busy for a while: a thread that woke every interval to find its tick still out
  // would switch about 250 times meanwhile.
  const long before = ContextSwitches();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_LT(ContextSwitches() - before, 25);
  EXPECT_EQ(List->TakeSerials().size(), 1u);
  // Performed: the rhythm goes on.
  TGate again;
  List->OnPerformPost = &again;
  Timer->EventCallback(List.Get(), Timer->GetTickID(), New<TThreadTimerTick>(Timer.Get()).Get());
  EXPECT_TRUE(again.Wait());
  Timer->Clear();
}

}  // namespace
}  // namespace orv
