/*
 * Exercises the queue that carries messages from worker threads to receivers on the main thread. A
 * worker posts to a box, the message waits in the postman, and ProcessMessages delivers it. A send
 * on the main thread skips that wait, while a send from a worker blocks until the loop has
 * delivered. Probes count their own disposal, which shows when a message's object is released,
 * also when the message is refused or its box is closed. The receivers write to a journal, so each
 * test can compare the order of calls with that of the releases.
 */
#include "app/qxAppPostman.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/sdl/SdlApplication.h"
#include "app/tests/AppTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TGate;
using test::TProbe;

// A receiver that records "box:msg:tag" and how many of the probes had gone at each call.
struct TReceiver {
  std::string Name;
  std::vector<std::string>* Journal;
  int* Disposed = nullptr;
  bool Raise = false;
  void Receive(int32_t msg, TRefObject* obj) {
    EXPECT_TRUE(IsMainThread());
    auto* probe = dynamic_cast<TProbe*>(obj);
    // A message without a probe is written with tag -1. The count of probes gone is taken during
    // the call, so it shows whether this message's object was still alive then.
    Journal->push_back(Name + ":" + std::to_string(msg) + ":" + std::to_string(probe ? probe->Tag : -1) +
                       (Disposed ? " gone " + std::to_string(*Disposed) : ""));
    // Raises only after the entry is written, so the journal proves that the call took place.
    if (Raise) throw std::runtime_error("receiver");
  }
  TReceiveProc Proc() { return TReceiveProc::Of<&TReceiver::Receive>(this); }
};

class PostmanTest : public ::testing::Test {
 public:
  void SetUp() override {
    Application = New<TSdlApplication>();
    Application->Initialize();
  }
  void TearDown() override {
    // Delivers what a test left in the queue while the application still exists to run it.
    Application->ProcessMessages();
    Application = nullptr;
  }
  TRef<TSdlApplication> Application;
  std::vector<std::string> Journal;
};

TEST_F(PostmanTest, MessagesToTwoBoxesArriveInPostingOrderAndAreReleasedAfterTheirCalls) {
  int disposed = 0;
  TReceiver r1{"one", &Journal, &disposed}, r2{"two", &Journal, &disposed};
  TRef<TAppPostBox> box1 = AppPostman->AllocPostBox(r1.Proc());
  TRef<TAppPostBox> box2 = AppPostman->AllocPostBox(r2.Proc());
  std::thread worker([&] {
    EXPECT_TRUE(box1->PostMessage(1, New<TProbe>(&disposed, 10).Detach()));
    EXPECT_TRUE(box2->PostMessage(2, New<TProbe>(&disposed, 20).Detach()));
  });
  worker.join();
  EXPECT_EQ(AppPostman->MessageCount(), 2);
  Application->ProcessMessages();
  // The first call sees no probe gone and the second sees one: each object is released right after
  // its own call, not after the whole batch.
  EXPECT_EQ(Journal, (std::vector<std::string>{"one:1:10 gone 0", "two:2:20 gone 1"}));
  EXPECT_EQ(disposed, 2);
  EXPECT_EQ(AppPostman->MessageCount(), 0);
}

TEST_F(PostmanTest, AClosedBoxFreesItsQueuedMessagesWithoutACall) {
  int disposed = 0;
  TReceiver r{"box", &Journal};
  TRef<TAppPostBox> box = AppPostman->AllocPostBox(r.Proc());
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) box->PostMessage(i, New<TProbe>(&disposed, i).Detach());
  });
  worker.join();
  box->Close();
  // A refused message still takes over its object and releases it at once, hence 1 here. The three
  // queued ones go only when the loop reaches them, which makes 1 + 3 = 4.
  EXPECT_FALSE(box->PostMessage(9, New<TProbe>(&disposed, 9).Detach()));
  EXPECT_EQ(disposed, 1);
  Application->ProcessMessages();
  EXPECT_TRUE(Journal.empty());
  EXPECT_EQ(disposed, 4);
  EXPECT_EQ(AppPostman->MessageCount(), 0);
}

TEST_F(PostmanTest, SendMessageOnTheMainThreadCallsTheReceiverBeforeItReturns) {
  int disposed = 0;
  TReceiver r{"box", &Journal, &disposed};
  TRef<TAppPostBox> box = AppPostman->AllocPostBox(r.Proc());
  EXPECT_TRUE(box->SendMessage(4, New<TProbe>(&disposed, 40).Detach()));
  // "gone 0" shows that the object lived through the call; it is released before SendMessage
  // returns.
  EXPECT_EQ(Journal, std::vector<std::string>{"box:4:40 gone 0"});
  EXPECT_EQ(disposed, 1);
  box->Close();
  EXPECT_FALSE(box->SendMessage(5, New<TProbe>(&disposed, 50).Detach()));
  EXPECT_EQ(disposed, 2);
  EXPECT_EQ(Journal.size(), 1u);
}

// A worker sends while the loop runs; the receiver ends the loop.
struct TSendFromWorker {
  TRef<TAppPostBox> Box;
  std::thread Worker;
  bool Sent = false;
  std::vector<std::string> Journal;
  void Receive(int32_t msg, TRefObject*) {
    Journal.push_back("received:" + std::to_string(msg));
    App->Terminate();
  }
  // Runs as an asynchronous call from the loop, so the worker starts sending only once the main
  // thread is able to deliver.
  static void Start(void* data, TRefObject*, int32_t, TRefObject*) {
    auto* self = static_cast<TSendFromWorker*>(data);
    self->Worker = std::thread([self] { self->Sent = self->Box->SendMessage(5, New<TProbe>().Detach()); });
  }
};

TEST_F(PostmanTest, SendMessageFromAWorkerWaitsForTheMainThread) {
  TSendFromWorker s;
  s.Box = AppPostman->AllocPostBox(TReceiveProc::Of<&TSendFromWorker::Receive>(&s));
  App->AsyncCall(TAsyncCallEventProc::FromProc(&TSendFromWorker::Start, &s), nullptr, 0, nullptr);
  App->Run();
  // Sent is written by the worker after its send returns, so it may be read only after the join.
  s.Worker.join();
  EXPECT_TRUE(s.Sent);
  EXPECT_EQ(s.Journal, std::vector<std::string>{"received:5"});
}

TEST_F(PostmanTest, PostingAfterTerminateIsRefusedAndReleasesTheObjectAtOnce) {
  int disposed = 0;
  TReceiver r{"box", &Journal};
  TRef<TAppPostBox> box = AppPostman->AllocPostBox(r.Proc());
  App->Terminate();
  // After Terminate the box is still open, but nothing would deliver the message, so post and send
  // both refuse it.
  EXPECT_FALSE(box->PostMessage(1, New<TProbe>(&disposed).Detach()));
  EXPECT_EQ(disposed, 1);
  EXPECT_FALSE(box->SendMessage(2, New<TProbe>(&disposed).Detach()));
  EXPECT_EQ(disposed, 2);
  EXPECT_EQ(AppPostman->MessageCount(), 0);
  Application->ProcessMessages();
  EXPECT_TRUE(Journal.empty());
}

// Enter and leave must come in pairs around every delivery, also when the receiver throws. The
// same exception ends differently by route: a posted message's is swallowed, a sent one's reaches
// the sender.
TEST_F(PostmanTest, ObserversHearEachDeliveryAlsoWhenTheReceiverRaises) {
  TReceiver r{"box", &Journal};
  r.Raise = true;
  TRef<TAppPostBox> box = AppPostman->AllocPostBox(r.Proc());
  struct TObserver {
    std::vector<std::string>* Journal;
    void Call(TEventPhase phase, int32_t, TRefObject* data) {
      auto* item = dynamic_cast<TMessageItem*>(data);
      Journal->push_back(phase == event_EventEnter ? "enter:" + std::to_string(item ? item->Msg : -1)
                                                   : "leave");
    }
  } observer{&Journal};
  auto notifier = New<TPostmanEventNotifier>(AppPostman);
  notifier->Callback = TNotifyCallback::Of<&TObserver::Call>(&observer);
  std::thread worker([&] { box->PostMessage(3, nullptr); });
  worker.join();
  EXPECT_NO_THROW(Application->ProcessMessages());  // swallowed by the posted-event queue
  EXPECT_THROW(box->SendMessage(4, nullptr),
               std::runtime_error);  // a send on the main thread reaches the caller
  EXPECT_EQ(Journal,
            (std::vector<std::string>{"enter:3", "box:3:-1", "leave", "enter:4", "box:4:-1", "leave"}));
  // The notifier takes itself off the postman's list when it is freed; here that must happen
  // before the observer it calls goes out of scope.
  notifier = nullptr;
  EXPECT_EQ(AppPostman->Notifiers, nullptr);
}

// A worker that posts until it is told to stop.
class TPostingMonitor : public TAppPostMonitor {
 public:
  TPostingMonitor(int* disposed, TGate* firstPosted)
      : TAppPostMonitor(true), Disposed(disposed), FirstPosted(firstPosted) {}
  void PostCallback(int32_t, TRefObject*) override { ++Callbacks; }
  void ThreadProc() override {
    int n = 0;
    while (!GetAborted()) {
      Box->PostMessage(n, New<TProbe>(Disposed, n).Detach());
      // Opened after the first post, so whoever waits on the gate knows that at least one message
      // has been queued.
      if (n++ == 0) FirstPosted->Open();
    }
    // Stored once the loop has ended, so the total is final and includes posts that were refused
    // during the stop.
    Posted = n;
  }
  int* Disposed;
  TGate* FirstPosted;
  std::atomic<int> Callbacks{0};
  std::atomic<int> Posted{0};
};

// The main thread does not pump while the worker posts, so messages pile up and none may be
// delivered after the stop. Every probe must still be released, whether it was queued or refused,
// so the disposals equal the posts.
TEST_F(PostmanTest, StopAndFreeLetsNoCallbackRunAfterAbort) {
  int disposed = 0;
  TGate firstPosted;
  TRef<TPostingMonitor> monitor = New<TPostingMonitor>(&disposed, &firstPosted);
  firstPosted.Wait();
  TPostingMonitor* raw = monitor.Get();
  TRef<TPostingMonitor> keep = monitor;  // to read the counts after StopAndFree
  TAppPostMonitor::StopAndFree(std::move(monitor));
  EXPECT_EQ(raw->GetState(), as_Closed);
  Application->ProcessMessages();
  EXPECT_EQ(keep->Callbacks, 0);
  EXPECT_EQ(disposed, keep->Posted);
  EXPECT_EQ(AppPostman->MessageCount(), 0);
}

TEST_F(PostmanTest, APostmanFreedWithUndeliveredMessagesIsAnAssertion) {
  // A postman of the test's own, so that the global one is not left in a broken state.
  auto postman = New<TAppPostman>();
  auto item = New<TMessageItem>();  // no box: it does not keep the postman alive
  item->Msg = 1;
  ASSERT_TRUE(postman->Post(item.Get()));
  // Leaves the queue as the only holder of the item before the postman is freed.
  item = nullptr;
  test::TStdOutCapture out;
  postman = nullptr;
  EXPECT_TRUE(out.Contains("Invalid Messages List at TAppPostman.Dispose")) << out.Text();
  Application->ProcessMessages();  // the queued message reaches nobody
}

}  // namespace
}  // namespace orv
