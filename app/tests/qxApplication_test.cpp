/*
 * Exercises the application object through the global App: async calls are queued, run by
 * ProcessMessages, cancelled through their handle, or refused once Terminate was called. The
 * fixture makes a fresh application for each test, and TCallLog turns what the calls received into
 * one list of numbers to compare. TProbe data with a counter shows at which moment the queue lets
 * go of the reference it was given.
 */
#include "app/qxApplication.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/AppTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TProbe;
using test::TTestApp;

// A call leaves its param and then, when the data is a TProbe, the probe's tag: param 1 with tag
// 10 reads 1, 10. A negative param throws only after it was recorded, so a test can see that the
// failing call did start.
struct TCallLog {
  std::vector<int32_t> Params;
  void Call(TRefObject*, int32_t param, TRefObject* data) {
    Params.push_back(param);
    if (param < 0) throw std::runtime_error("async");
    if (auto* probe = dynamic_cast<TProbe*>(data)) Params.push_back(probe->Tag);
  }
  TAsyncCallEventProc Proc() { return TAsyncCallEventProc::Of<&TCallLog::Call>(this); }
};

class ApplicationTest : public ::testing::Test {
 public:
  void TearDown() override {
    // The fixture's reference must be the last one, because the next check expects the destroyed
    // application to have cleared App.
    Application = nullptr;
    EXPECT_EQ(App, nullptr);
  }
  TRef<TTestApp> Application = New<TTestApp>();
  TCallLog Log;
};

TEST_F(ApplicationTest, CreationSetsAppAndTakesIdOneForAsyncCalls) {
  EXPECT_EQ(App, Application.Get());
  EXPECT_EQ(Application->GetAsyncCallID(), 1u);
  EXPECT_EQ(App->RegiterEventID(), 2u);
}

TEST_F(ApplicationTest, AsyncCallsRunInOrderEachInItsOwnPostedEvent) {
  int entered = 0;
  struct TCounter {
    int* Entered;
    uint32_t ID;
    void Call(TEventPhase phase, int32_t id, TRefObject*) {
      // Only the enter phase with the async call id is counted, so one posted event adds one and
      // its leave phase adds nothing.
      if (phase == event_EventEnter && static_cast<uint32_t>(id) == ID) ++*Entered;
    }
  } counter{&entered, Application->GetAsyncCallID()};
  auto observer = New<TEventNotifier>(Application.Get());
  observer->Callback = TNotifyCallback::Of<&TCounter::Call>(&counter);
  int disposed = 0;
  EXPECT_NE(App->AsyncCall(Log.Proc(), nullptr, 1, New<TProbe>(&disposed, 10)), nullptr);
  EXPECT_NE(App->AsyncCall(Log.Proc(), nullptr, 2, New<TProbe>(&disposed, 20)), nullptr);
  EXPECT_TRUE(Log.Params.empty());
  App->ProcessMessages();
  EXPECT_EQ(Log.Params, (std::vector<int32_t>{1, 10, 2, 20}));
  EXPECT_EQ(entered, 2);
  EXPECT_EQ(disposed, 2);  // performed calls consumed the caller's reference
}

TEST_F(ApplicationTest, CancelledCallNeverRunsAndFreesItsData) {
  int disposed = 0;
  TCallHandle* handle = App->AsyncCall(Log.Proc(), nullptr, 1, New<TProbe>(&disposed));
  ASSERT_NE(handle, nullptr);
  TCallHandle::Cancel(handle);
  EXPECT_EQ(disposed, 0);  // the queue still holds it
  App->ProcessMessages();
  EXPECT_TRUE(Log.Params.empty());
  EXPECT_EQ(disposed, 1);
}

TEST_F(ApplicationTest, FailingCallIsSwallowedAndTheNextRuns) {
  App->AsyncCall(Log.Proc(), nullptr, -1, nullptr);
  App->AsyncCall(Log.Proc(), nullptr, 3, nullptr);
  EXPECT_NO_THROW(App->ProcessMessages());
  EXPECT_EQ(Log.Params, (std::vector<int32_t>{-1, 3}));
}

TEST_F(ApplicationTest, TerminateActsOnceAndLaterAsyncCallsAreRefused) {
  App->Terminate();
  App->Terminate();
  EXPECT_EQ(Application->TerminateActions, 1);
  EXPECT_TRUE(App->GetTerminated());
  int disposed = 0;
  // A refused call still takes over the reference it was passed: the result is null, yet the probe
  // is already disposed.
  EXPECT_EQ(App->AsyncCall(Log.Proc(), nullptr, 1, New<TProbe>(&disposed)), nullptr);
  EXPECT_EQ(disposed, 1);
  EXPECT_TRUE(App->QueueEmpty());
}

TEST_F(ApplicationTest, SecondApplicationIsAnAssertion) {
  test::TStdOutCapture out;
  {
    auto second = New<TTestApp>();
    EXPECT_TRUE(out.Contains("Assertion: qxApplication: a second application object"));
  }
  // The first one is still the one that goes last.
  Application = nullptr;
  EXPECT_EQ(App, nullptr);
}

}  // namespace
}  // namespace orv
