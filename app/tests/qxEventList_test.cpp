/*
 * Tests two layers of event delivery. TEventList runs registered callbacks directly in Perform,
 * while the post list queues an event under a serial and runs it later, either by that serial
 * through PostCallbackNotify or by draining the queue with ProcessEvents. Named callbacks write to
 * a shared log, so order, sender and skipped calls can be read from it. The later tests cover
 * sending from a worker thread and the notifiers that observe posted events.
 */
#include "app/qxEventList.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/AppTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TGate;
using test::TProbe;
using test::TRecordingPostList;

// Records callback calls as "name:id" and runs an optional action.
struct TCallbackLog {
  std::vector<std::string> Calls;
  std::vector<TRefObject*> Senders;
  std::function<void(const std::string&)> Action;
  struct TNamed {
    TCallbackLog* Log;
    std::string Name;
    void Call(TRefObject* sender, uint32_t id, TRefObject*) {
      Log->Calls.push_back(Name + ":" + std::to_string(id));
      Log->Senders.push_back(sender);
      // The action runs after the call was logged, so a callback that throws or unregisters
      // another one still appears in Calls.
      if (Log->Action) Log->Action(Name);
    }
    // Each call builds a new callback value. Unregistering works with such a fresh value because
    // callbacks are matched by object and method; the TNamed must stay in place for as long as it
    // is registered.
    TEventCallback Callback() { return TEventCallback::Of<&TNamed::Call>(this); }
  };
};

TEST(EventListTest, CallbacksRunOldestFirstAndAnUnregisteredOneIsSkipped) {
  auto list = New<TEventList>(16, 1);
  TCallbackLog log;
  TCallbackLog::TNamed a{&log, "a"}, b{&log, "b"}, c{&log, "c"}, other{&log, "x"};
  list->RegisterEvent(3, a.Callback());
  list->RegisterEvent(19, other.Callback());  // same bucket, other id
  list->RegisterEvent(3, b.Callback());
  list->RegisterEvent(3, c.Callback());
  list->Perform(list.Get(), 3, nullptr);
  EXPECT_EQ(log.Calls, (std::vector<std::string>{"a:3", "b:3", "c:3"}));

  log.Calls.clear();
  log.Action = [&](const std::string& name) {
    // The dispatch has reached a when c is removed, so c is still ahead and must be left out of
    // the same run.
    if (name == "a") list->UnregisterEvent(3, c.Callback());
  };
  list->Perform(list.Get(), 3, nullptr);
  EXPECT_EQ(log.Calls, (std::vector<std::string>{"a:3", "b:3"}));

  log.Calls.clear();
  log.Action = nullptr;
  list->UnregisterEvents({3, 3}, a.Callback());  // only one registration of a: the second finds none
  list->Perform(list.Get(), 3, nullptr);
  list->Perform(list.Get(), 19, nullptr);
  EXPECT_EQ(log.Calls, (std::vector<std::string>{"b:3", "x:19"}));
}

TEST(EventListTest, AnExceptionStopsTheNewerCallbacksAndReachesTheCaller) {
  auto list = New<TEventList>(16, 1);
  TCallbackLog log;
  TCallbackLog::TNamed a{&log, "a"}, b{&log, "b"};
  list->RegisterEvent(1, a.Callback());
  list->RegisterEvent(1, b.Callback());
  log.Action = [](const std::string& name) {
    if (name == "a") throw std::runtime_error("a");
  };
  EXPECT_THROW(list->Perform(nullptr, 1, nullptr), std::runtime_error);
  EXPECT_EQ(log.Calls, std::vector<std::string>{"a:1"});
  // The lock was given back: registrations still work.
  list->UnregisterEvent(1, a.Callback());
  log.Calls.clear();
  list->Perform(nullptr, 1, nullptr);
  EXPECT_EQ(log.Calls, std::vector<std::string>{"b:1"});
}

TEST(EventListTest, ReleasedIdsComeBackNewestFirstThenFreshOnes) {
  auto list = New<TEventList>(16, 1);
  EXPECT_EQ(list->RegiterEventID(), 1u);
  EXPECT_EQ(list->RegiterEventID(), 2u);
  list->ReleaseEventID(7);
  list->ReleaseEventID(9);
  // The released ids act as a stack: 9 went in last and comes out first, then 7. Only when it is
  // empty does the counter go on, at 3, since 1 and 2 were handed out before.
  EXPECT_EQ(list->RegiterEventID(), 9u);
  EXPECT_EQ(list->RegiterEventID(), 7u);
  EXPECT_EQ(list->RegiterEventID(), 3u);
  TCallbackLog log;
  TCallbackLog::TNamed a{&log, "a"};
  // Takes its id from the same source as RegiterEventID, so the next fresh one is 4.
  EXPECT_EQ(list->RegisterNewEvent(a.Callback()), 4u);
  list->Perform(nullptr, 4, nullptr);
  EXPECT_EQ(log.Calls, std::vector<std::string>{"a:4"});
}

TEST(EventListTest, BucketCountIsClamped) {
  // Requests below 1 become 1 and requests above 4096 become 4096; both limits themselves are
  // accepted.
  const struct {
    int32_t requested, expected;
  } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {16, 16}, {4096, 4096}, {10000, 4096}};
  for (const auto& c : cases) {
    auto list = New<TEventList>(c.requested, 1);
    EXPECT_EQ(list->GetBucketCount(), c.expected) << c.requested;
    TCallbackLog log;
    TCallbackLog::TNamed a{&log, "a"};
    list->RegisterEvent(5000, a.Callback());
    // With a single bucket, 5000 and 1 must share it, so this second registration proves that the
    // id is compared and not just the bucket.
    list->RegisterEvent(1, a.Callback());
    list->Perform(nullptr, 5000, nullptr);
    EXPECT_EQ(log.Calls, std::vector<std::string>{"a:5000"}) << c.requested;
  }
}

// Each test starts with one callback on event 5. Posted events stay queued until the test itself
// delivers or drains them, which makes the moment of execution visible.
class PostListTest : public ::testing::Test {
 public:
  TRef<TRecordingPostList> List = New<TRecordingPostList>();
  TCallbackLog Log;
  TCallbackLog::TNamed A{&Log, "a"};
  void SetUp() override { List->RegisterEvent(5, A.Callback()); }
  // Stands in for the message loop: it takes the serials recorded so far and hands each one back.
  // Every serial must still be queued at that point, so a test that has already drained the queue
  // must not call this with leftover serials.
  void Deliver() {
    for (const int32_t serial : List->TakeSerials()) EXPECT_TRUE(List->PostCallbackNotify(serial));
  }
};

TEST_F(PostListTest, PostRunsLaterWithTheListAsSenderAndReleasesItsData) {
  int disposed = 0;
  List->Post(5, New<TProbe>(&disposed));
  EXPECT_TRUE(Log.Calls.empty());
  EXPECT_FALSE(List->QueueEmpty());
  Deliver();
  EXPECT_EQ(Log.Calls, std::vector<std::string>{"a:5"});
  EXPECT_EQ(Log.Senders, std::vector<TRefObject*>{List.Get()});
  EXPECT_EQ(disposed, 1);
  EXPECT_TRUE(List->QueueEmpty());
  // A serial that matches no queued event is answered with false and runs nothing.
  EXPECT_FALSE(List->PostCallbackNotify(12345));
}

TEST_F(PostListTest, RefusedPostDropsTheEventAndItsData) {
  int disposed = 0;
  List->Accept = false;
  List->Post(5, New<TProbe>(&disposed));
  EXPECT_EQ(disposed, 1);
  EXPECT_TRUE(List->QueueEmpty());
  EXPECT_TRUE(Log.Calls.empty());
}

TEST_F(PostListTest, SerialsWrapToZeroAfterTheLargest) {
  // Starts one below the largest int32_t, so three posts get 2147483646, 2147483647 and then 0
  // instead of overflowing to a negative number.
  List->SetNextSerial(2147483646);
  List->Post(5, nullptr);
  List->Post(5, nullptr);
  List->Post(5, nullptr);
  EXPECT_EQ(List->TakeSerials(), (std::vector<int32_t>{2147483646, 2147483647, 0}));
  // The drain needs no serials, so the events still run after TakeSerials has emptied the record,
  // and the wrap loses none of them.
  List->ProcessEvents();
  EXPECT_EQ(Log.Calls.size(), 3u);
}

TEST_F(PostListTest, SendOnTheMainThreadRunsAtOnceAndQueuesNothing) {
  auto data = New<TProbe>();
  List->Send(5, data.Get());
  EXPECT_EQ(Log.Calls, std::vector<std::string>{"a:5"});
  EXPECT_TRUE(List->TakeSerials().empty());
  EXPECT_TRUE(List->QueueEmpty());
  // Send borrows its data, unlike Post, which consumes the reference: the count is back at 1 when
  // the call returns.
  EXPECT_EQ(data->RefCount(), 1);
}

TEST_F(PostListTest, SendFromAWorkerWaitsUntilTheMainThreadRanIt) {
  auto data = New<TProbe>();
  TGate asked;
  std::atomic<bool> returned{false};
  List->Post(5, nullptr);  // queued before the send: the sent event goes ahead of it
  // Throws away the serial of the event posted above, so the next TakeSerials holds just the one
  // that belongs to the send.
  List->TakeSerials();
  List->OnPerformPost = &asked;
  std::thread worker([&] {
    List->Send(5, data.Get());
    returned = true;
  });
  // Waits until the worker's send has asked for delivery. From here on its item is queued, but
  // nothing has run it, so the worker must still be blocked inside Send.
  asked.Wait();
  EXPECT_FALSE(returned);
  const std::vector<int32_t> serials = List->TakeSerials();
  ASSERT_EQ(serials.size(), 1u);
  List->ProcessEvents();  // a drain performs the sent item first
  // Joining comes before the check of returned, as the worker may still be on its way out of Send
  // when the drain ends.
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(Log.Calls, (std::vector<std::string>{"a:5", "a:5"}));
  EXPECT_EQ(data->RefCount(), 1);  // the sender kept its data
}

TEST_F(PostListTest, RefusedSendReturnsWithoutRunning) {
  auto data = New<TProbe>();
  List->Accept = false;
  // A worker is needed here: on the main thread Send runs the callback directly and Accept would
  // play no part. The join also shows that a refused send does not leave its caller waiting.
  std::thread worker([&] { List->Send(5, data.Get()); });
  worker.join();
  EXPECT_TRUE(Log.Calls.empty());
  EXPECT_TRUE(List->QueueEmpty());
  EXPECT_EQ(data->RefCount(), 1);
}

// Observers record "name:phase:id".
struct TObserverLog {
  std::vector<std::string> Lines;
  struct TObserver {
    TObserverLog* Log;
    std::string Name;
    void Call(TEventPhase phase, int32_t id, TRefObject*) {
      Log->Lines.push_back(Name + (phase == event_EventEnter ? ":enter:" : ":leave:") + std::to_string(id));
    }
    TNotifyCallback Callback() { return TNotifyCallback::Of<&TObserver::Call>(this); }
  };
};

TEST_F(PostListTest, ObserversHearEachPostedEventOldestFirstExceptSilentOnes) {
  TObserverLog log;
  TObserverLog::TObserver first{&log, "n1"}, second{&log, "n2"};
  auto n1 = New<TEventNotifier>(List.Get());
  n1->Callback = first.Callback();
  auto n2 = New<TEventNotifier>(List.Get());
  n2->Callback = second.Callback();
  List->Post(5, nullptr);
  // The silent event still runs its callback, which makes two calls in Log, but observers hear
  // nothing of it. The four lines expected below all belong to the first post.
  List->Post(5, New<TSilentData>());
  Deliver();
  EXPECT_EQ(Log.Calls.size(), 2u);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"n1:enter:5", "n2:enter:5", "n1:leave:5", "n2:leave:5"}));
  // Freeing a notifier takes it off the list, so the next event is heard by n1 alone.
  n2 = nullptr;
  log.Lines.clear();
  List->Post(5, nullptr);
  Deliver();
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"n1:enter:5", "n1:leave:5"}));
}

TEST_F(PostListTest, AnObserverMadeInsideAnEventHearsNoLeaveOfIt) {
  TObserverLog log;
  TObserverLog::TObserver outer{&log, "outer"}, inner{&log, "inner"};
  auto n1 = New<TEventNotifier>(List.Get());
  n1->Callback = outer.Callback();
  TRef<TEventNotifier> late;
  Log.Action = [&](const std::string&) {
    // Makes the inner observer only during the first event; a later event must find the same one
    // still in place.
    if (late) return;
    late = New<TEventNotifier>(List.Get());
    late->Callback = inner.Callback();
  };
  List->Post(5, nullptr);
  Deliver();
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"outer:enter:5", "outer:leave:5"}));
  List->Post(5, nullptr);
  Deliver();
  // Two lines come from the first event and four from the second, where both observers hear enter
  // and leave.
  EXPECT_EQ(log.Lines.size(), 6u);
  EXPECT_EQ(log.Lines[2], "outer:enter:5");
  EXPECT_EQ(log.Lines[3], "inner:enter:5");
}

TEST_F(PostListTest, AnExceptionInAPostedCallbackIsSwallowedAndTheNextEventRuns) {
  TObserverLog log;
  TObserverLog::TObserver obs{&log, "n"};
  auto n = New<TEventNotifier>(List.Get());
  n->Callback = obs.Callback();
  int disposed = 0;
  int calls = 0;
  Log.Action = [&](const std::string&) {
    // Only the first call throws, so the second event shows that the drain went on.
    if (++calls == 1) throw std::runtime_error("posted");
  };
  List->Post(5, New<TProbe>(&disposed));
  List->Post(5, New<TProbe>(&disposed));
  EXPECT_NO_THROW(List->ProcessEvents());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(disposed, 2);
  // The depth must fall back to zero even though one callback left by an exception.
  EXPECT_EQ(List->GetDepth(), 0);
  EXPECT_EQ(log.Lines.size(), 4u);  // the failed event still has its leave phase
}

TEST_F(PostListTest, NotifiersAreDetachedWhenTheListGoes) {
  auto n = New<TEventNotifier>(List.Get());
  // The list goes first and clears the notifier's pointer to it. With List null, freeing the
  // notifier afterwards has nothing to sign off from and must print no message.
  List = nullptr;
  EXPECT_EQ(n->List, nullptr);
  test::TStdOutCapture out;
  n = nullptr;
  EXPECT_FALSE(out.Contains("Notifier not found"));
}

}  // namespace
}  // namespace orv
