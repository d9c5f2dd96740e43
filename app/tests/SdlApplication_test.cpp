/*
 * Exercises the SDL application's loop: posted events and their wake-ups, quit and open-file
 * requests, termination, and the wait for exit locks. The fixture launches a new TSdlApplication
 * for each of its tests and collects callbacks, window calls and stray events as strings in one
 * Journal, so a comparison checks order as well as content. Tests drive the loop with
 * ProcessMessages, which returns once the queue is handled, or with Run, which returns only after
 * something queued calls Terminate. Cases that end the process or need a different start run in a
 * child process.
 */
#include "app/sdl/SdlApplication.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include "app/qxThreadTimer.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/FakeDisplay.h"
#include "app/wpScreen.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TGate;
using test::TProbe;

// A window of the loop's list that records what reaches it.
class TTestWindow : public TSdlWindowEntry {
 public:
  TTestWindow(uint32_t id, std::vector<std::string>* journal) : ID(id), Journal(journal) {}
  uint32_t GetSDLWindowID() override { return ID; }
  void HandleEvent(const SDL_Event& event) override {
    // Reads the key field whatever the event's type. The tests zero their events, so a redraw of
    // window 5 is journalled as "event:5:0". The entry is made before the throws below, so an
    // event that throws still leaves its trace.
    Journal->push_back("event:" + std::to_string(ID) + ":" + std::to_string(event.key.keysym.sym));
    if (event.key.keysym.sym == 'b') throw std::runtime_error("boom");
    // An int is no std::exception, so this takes the loop's other path, the one that has no
    // message to print.
    if (event.key.keysym.sym == 'u') throw 42;
  }
  bool HasCloseHandler() override { return CloseHandler; }
  void SetCloseOwnerToo(bool value) override { CloseOwnerToo = value; }
  void CallCloseHandler() override { Journal->push_back("close:" + std::to_string(ID)); }
  void Minimize() override { Journal->push_back("minimize:" + std::to_string(ID)); }
  uint32_t ID;
  std::vector<std::string>* Journal;
  bool CloseHandler = true;
  bool CloseOwnerToo = false;
};

class SdlApplicationTest : public ::testing::Test {
 public:
  void SetUp() override {
    Application = New<TSdlApplication>();
    // Set before Initialize, so that a start marker or other event that slipped through during the
    // launch would show in Journal.
    SdlOtherEventHook = TSdlEventHook::Of<&SdlApplicationTest::OtherEvent>(this);
    Application->Initialize();
    ID = Application->RegisterNewEvent(TEventCallback::Of<&SdlApplicationTest::Callback>(this));
    // Event 0 is the one the application sends when Run ends; the tests expect "end" as the last
    // entry.
    Application->RegisterEvent(0, TEventCallback::Of<&SdlApplicationTest::EndEvent>(this));
  }
  void TearDown() override {
    // The hook is bound to this fixture object, which is destroyed after the test, so it must not
    // stay set.
    SdlOtherEventHook = nullptr;
    SdlFormList.clear();
    // The fixture's reference is expected to be the last one, and App to be cleared with it. A
    // test that keeps another reference would fail on the next line.
    Application = nullptr;
    EXPECT_EQ(App, nullptr);
    // Both limits are globals that some tests change; the next test has to find the usual values
    // again.
    ExitWaitLimit = 30000;
    ExitWaitStep = 100;
  }
  void OtherEvent(const SDL_Event& event) {
    // The loop should consume its own wake-ups. One that reached this hook would add an "own:"
    // entry and break the journal comparisons.
    if (event.type == Application->GetWrapper()->SdlApp->GetPostEventType())
      Journal.push_back("own:" + std::to_string(event.user.code));
    else
      Journal.push_back("other:" + std::to_string(event.type));
  }
  void Callback(TRefObject* sender, uint32_t, TRefObject* data) {
    EXPECT_EQ(sender, Application.Get());
    EXPECT_TRUE(IsMainThread());
    auto* probe = dynamic_cast<TProbe*>(data);
    // Null data, or data of another class, is journalled as tag -1.
    const int tag = probe ? probe->Tag : -1;
    Journal.push_back("posted:" + std::to_string(tag));
    // Runs after the entry is made, so a hook that terminates the application still leaves its own
    // event in Journal.
    if (OnPosted) OnPosted(tag);
  }
  void EndEvent(TRefObject*, uint32_t, TRefObject*) { Journal.push_back("end"); }
  void PushKey(uint32_t windowID, char key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = windowID;
    event.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }
  // Posts Post(ID, probe with tag) from a worker thread.
  void PostFromWorker(std::vector<int> tags, int* disposed = nullptr) {
    // The lambda captures the arguments by reference, which holds because the join comes before
    // the return. After the call every tag has been posted, in the order given.
    std::thread worker([&] {
      for (const int tag : tags) App->Post(ID, New<TProbe>(disposed, tag));
    });
    worker.join();
  }
  TRef<TSdlApplication> Application;
  uint32_t ID = 0;
  std::vector<std::string> Journal;
  std::function<void(int)> OnPosted;
  // The test that starts it must join it: destroying a std::thread that is still joinable ends the
  // process.
  std::thread Worker;
};

TEST_F(SdlApplicationTest, InitializeReturnsAfterTheStartMarkerWhichReachesNoHandler) {
  EXPECT_TRUE(Application->GetWrapper()->SdlApp->fInited);
  EXPECT_EQ(App, Application.Get());
  Application->ProcessMessages();
  EXPECT_TRUE(Journal.empty());
}

TEST_F(SdlApplicationTest, PostingOrderHoldsWhateverOrderTheWakeUpsArriveIn) {
  PostFromWorker({1, 2});
  TSdlAppExt* loop = Application->GetWrapper()->SdlApp.Get();
  SDL_Event events[4];
  const uint32_t type = loop->GetPostEventType();
  // Takes both wake-ups out of SDL's queue before the loop sees them, so that the test can deliver
  // them in the wrong order.
  ASSERT_EQ(SDL_PeepEvents(events, 4, SDL_GETEVENT, type, type), 2);
  TPostEventData* a = loop->NoticeOf(events[0]);
  TPostEventData* b = loop->NoticeOf(events[1]);
  ASSERT_TRUE(a && b);
  // The second wake-up alone runs nothing, because the first event is still ahead of it. The first
  // wake-up then runs both, in posting order.
  loop->ReceiveMessage(b);
  EXPECT_TRUE(Journal.empty());
  loop->ReceiveMessage(a);
  EXPECT_EQ(Journal, (std::vector<std::string>{"posted:1", "posted:2"}));
  Free(a);  // the wake-ups' own references
  Free(b);
}

TEST_F(SdlApplicationTest, TerminateInsideAPostedEventEndsTheLoopAfterWhatWasPostedBefore) {
  int disposed = 0;
  // Starts at -1 so that a callback that never ran cannot pass for a count.
  int refusedDisposed = -1;
  OnPosted = [&](int tag) {
    if (tag == 3) {
      App->Terminate();
      // Taken right around the refused Post: a difference of 1 shows that the probe was released
      // inside the call and not later by the loop.
      const int before = disposed;
      App->Post(ID, New<TProbe>(&disposed, 99));
      refusedDisposed = disposed - before;
    }
  };
  PostFromWorker({1, 2, 3}, &disposed);
  App->Run();
  EXPECT_EQ(Journal, (std::vector<std::string>{"posted:1", "posted:2", "posted:3", "end"}));
  EXPECT_EQ(refusedDisposed, 1);  // refused and released at once
  // The three delivered probes and the refused one. The post after Run is refused as well and
  // brings the count to 5.
  EXPECT_EQ(disposed, 4);
  PostFromWorker({5}, &disposed);
  EXPECT_EQ(disposed, 5);
  EXPECT_TRUE(App->QueueEmpty());
}

TEST_F(SdlApplicationTest, WorkersWakeTheWaitingLoop) {
  // The worker starts from the first turn of the loop; its posts wake the waiting main thread.
  OnPosted = [&](int tag) {
    // Only the second worker event ends the loop, so Run returns only when both got through; a
    // lost wake-up would leave the test hanging.
    if (tag == 2) App->Terminate();
  };
  App->AsyncCall(TAsyncCallEventProc::FromProc(
                     [](void* data, TRefObject*, int32_t, TRefObject*) {
                       auto* self = static_cast<SdlApplicationTest*>(data);
                       self->Journal.push_back("async");
                       self->Worker = std::thread([self] {
                         App->Post(self->ID, New<TProbe>(nullptr, 1));
                         App->Post(self->ID, New<TProbe>(nullptr, 2));
                       });
                     },
                     this),
                 nullptr, 0, nullptr);
  App->Run();
  Worker.join();
  EXPECT_EQ(Journal, (std::vector<std::string>{"async", "posted:1", "posted:2", "end"}));
}

TEST_F(SdlApplicationTest, ExceptionsEscapingInputHandlersArePrintedAndTheLoopGoesOn) {
  auto window = New<TTestWindow>(4242, &Journal);
  SdlFormList.push_back(window);
  PushKey(4242, 'b');
  PushKey(4242, 'u');
  PushKey(4242, 'k');
  PushKey(777, 'x');  // no such window: dropped
  // The null post lies behind the four keys, so the loop reaches this Terminate only if it
  // survived both exceptions.
  OnPosted = [&](int) { App->Terminate(); };
  App->Post(ID, nullptr);
  test::TStdOutCapture out;
  App->Run();
  EXPECT_EQ(out.Lines(),
            (std::vector<std::string>{"exception with message \"boom\"", "unknown exception!!!"}));
  // 98, 117 and 107 are the codes of 'b', 'u' and 'k'. The key for window 777 leaves no entry.
  EXPECT_EQ(Journal, (std::vector<std::string>{"event:4242:98", "event:4242:117", "event:4242:107",
                                               "posted:-1", "end"}));
}

TEST_F(SdlApplicationTest, QuitRequestsAskTheWindowsToCloseAndAreAnsweredCancel) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  // With no window to ask, a quit request neither ends the application nor leaves an entry.
  Application->ProcessMessages();
  EXPECT_FALSE(App->GetTerminated());
  EXPECT_TRUE(Journal.empty());

  auto first = New<TTestWindow>(1, &Journal);
  auto silent = New<TTestWindow>(2, &Journal);
  // A window without a close handler is passed over: it is neither called nor given the
  // CloseOwnerToo flag.
  silent->CloseHandler = false;
  auto last = New<TTestWindow>(3, &Journal);
  SdlFormList = {first, silent, last};
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  Application->ProcessMessages();
  // The windows are asked from the end of the list to its front, so 3 comes before 1.
  EXPECT_EQ(Journal, (std::vector<std::string>{"close:3", "close:1"}));
  EXPECT_TRUE(first->CloseOwnerToo);
  EXPECT_FALSE(silent->CloseOwnerToo);
  EXPECT_FALSE(App->GetTerminated());
  EXPECT_EQ(Application->GetWrapper()->SdlApp->Delegate->ApplicationShouldTerminate(), TerminateCancel);

  Journal.clear();
  HideThisApp();
  // Minimizing goes through the list from the front and includes the window that has no close
  // handler.
  EXPECT_EQ(Journal, (std::vector<std::string>{"minimize:1", "minimize:2", "minimize:3"}));
}

TEST_F(SdlApplicationTest, DroppedFilesAreOpenFileRequests) {
  struct TSink {
    std::vector<std::u16string> Files;
    void Open(const std::u16string& name) { Files.push_back(name); }
  } sink;
  OnOpenFileCallBack = TOpenFileCallBack::Of<&TSink::Open>(&sink);
  // OpenFiles is a global that may hold names from earlier tests, so the checks below count from
  // what is already there.
  const int32_t before = OpenFiles ? OpenFiles->GetCount() : 0;
  for (const char* name : {"/tmp/show one.zyl", "/tmp/zw\xc3\xb6lf.orvandel"}) {
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    // The receiver of a drop event frees the name with SDL_free, so it has to come from SDL's
    // allocator; a literal must not be passed.
    drop.drop.file = SDL_strdup(name);
    ASSERT_EQ(SDL_PushEvent(&drop), 1);
  }
  Application->ProcessMessages();
  // The callback is bound to the local sink and must be gone before the sink is.
  OnOpenFileCallBack = nullptr;
  EXPECT_EQ(LastOpenFileFN, u"/tmp/zw\u00f6lf.orvandel");
  ASSERT_NE(OpenFiles, nullptr);
  ASSERT_EQ(OpenFiles->GetCount(), before + 2);
  EXPECT_EQ(OpenFiles->GetString(before), u"/tmp/show one.zyl");
  EXPECT_EQ(sink.Files, (std::vector<std::u16string>{u"/tmp/show one.zyl", u"/tmp/zw\u00f6lf.orvandel"}));
}

// A display that comes or goes lists the monitors again; nothing else does.
TEST_F(SdlApplicationTest, TheMonitorListFollowsTheDisplays) {
  test::TFakeDisplayScope scope;
  scope.Fake->Displays = {{1, {0, 0, 800, 600}, {800, 600}, 24, 60}};
  TScreen* s = Screen();
  ASSERT_EQ(s->GetMonitorsCount(), 1);
  scope.Fake->Displays.push_back({2, {800, 0, 640, 480}, {640, 480}, 24, 60});
  // The provider already has two displays, but no display event was sent, so the list must still
  // hold one.
  Application->ProcessMessages();
  EXPECT_EQ(s->GetMonitorsCount(), 1);
  SDL_Event connected{};
  connected.type = SDL_DISPLAYEVENT;
  connected.display.event = SDL_DISPLAYEVENT_CONNECTED;
  connected.display.display = 1;
  ASSERT_EQ(SDL_PushEvent(&connected), 1);
  Application->ProcessMessages();
  ASSERT_EQ(s->GetMonitorsCount(), 2);
  // The rectangle around both monitors: 800 + 640 = 1440 wide, and as high as the taller one, 600.
  EXPECT_EQ(s->GetDesktopWindowRect(), (TRect{0, 0, 1440, 600}));
  scope.Fake->Displays.erase(scope.Fake->Displays.begin());
  SDL_Event disconnected = connected;
  disconnected.display.event = SDL_DISPLAYEVENT_DISCONNECTED;
  ASSERT_EQ(SDL_PushEvent(&disconnected), 1);
  Application->ProcessMessages();
  ASSERT_EQ(s->GetMonitorsCount(), 1);
  // The display that is left keeps its place on the desktop; its rectangle still begins at 800 and
  // does not move to 0.
  EXPECT_EQ(s->GetMonitor(0)->GetBoundsRect(), (TRect{800, 0, 1440, 480}));
}

TEST_F(SdlApplicationTest, AModalPanelDropsWindowInputAndHoldsQuitAndOpenRequests) {
  struct TSink {
    std::vector<std::u16string> Files;
    void Open(const std::u16string& name) { Files.push_back(name); }
  } sink;
  OnOpenFileCallBack = TOpenFileCallBack::Of<&TSink::Open>(&sink);
  auto window = New<TTestWindow>(5, &Journal);
  SdlFormList = {window};
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  SDL_Event exposed{};
  exposed.type = SDL_WINDOWEVENT;
  exposed.window.windowID = 5;
  exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
  // Copied from the redraw event, so both are window events for window 5 and differ only in their
  // kind: the panel must drop one and let the other through.
  SDL_Event closeClick = exposed;
  closeClick.window.event = SDL_WINDOWEVENT_CLOSE;

  BeginModalPanel();
  BeginModalPanel();  // panels nest
  PushKey(5, 'a');
  ASSERT_EQ(SDL_PushEvent(&closeClick), 1);
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  drop.drop.file = SDL_strdup("/tmp/held.zyl");
  ASSERT_EQ(SDL_PushEvent(&drop), 1);
  ASSERT_EQ(SDL_PushEvent(&exposed), 1);  // a redraw goes on
  Application->ProcessMessages();
  EXPECT_TRUE(ModalPanelRunning());
  EXPECT_EQ(Journal, std::vector<std::string>{"event:5:0"}) << "only the redraw reaches the window";
  EXPECT_TRUE(sink.Files.empty());
  EndModalPanel();
  Application->ProcessMessages();
  EXPECT_EQ(Journal.size(), 1u) << "the outer panel still runs";

  EndModalPanel();
  EXPECT_FALSE(ModalPanelRunning());
  Application->ProcessMessages();
  OnOpenFileCallBack = nullptr;
  // The single "close:5" comes from the held quit request. The key and the close click were
  // dropped for good and do not turn up after the panel.
  EXPECT_EQ(Journal, (std::vector<std::string>{"event:5:0", "close:5"}));
  EXPECT_EQ(sink.Files, std::vector<std::u16string>{u"/tmp/held.zyl"});
  // Input reaches the window again.
  PushKey(5, 'k');
  Application->ProcessMessages();
  EXPECT_EQ(Journal.back(), "event:5:107");
}

TEST_F(SdlApplicationTest, TerminateActsOnceAndRefusesLaterPostsAndCalls) {
  App->Terminate();
  App->Terminate();
  EXPECT_TRUE(App->GetTerminated());
  const uint32_t type = Application->GetWrapper()->SdlApp->GetPostEventType();
  SDL_Event events[4];
  // Two calls leave one notice. Peeking keeps it in the queue, where the ProcessMessages call
  // below still finds it and ends the loop.
  EXPECT_EQ(SDL_PeepEvents(events, 4, SDL_PEEKEVENT, type, type), 1);  // one terminate notice
  int disposed = 0;
  // A refused call returns null and still takes over its data, which is disposed at once.
  EXPECT_EQ(App->AsyncCall(TAsyncCallEventProc(), nullptr, 0, New<TProbe>(&disposed)), nullptr);
  EXPECT_EQ(disposed, 1);
  EXPECT_FALSE(App->PerformPost(0));
  // After the loop ended, ProcessMessages drains the queue itself.
  Application->ProcessMessages();
  EXPECT_FALSE(Application->GetWrapper()->SdlApp->IsRunning());
  // AddEvent still accepts an event after termination, where Post refuses it.
  App->AddEvent(ID, New<TProbe>(nullptr, 8), false);
  Application->ProcessMessages();
  // There is no "end" entry, because only ProcessMessages ran here and not Run.
  EXPECT_EQ(Journal, std::vector<std::string>{"posted:8"});
}

TEST_F(SdlApplicationTest, TitleIsStoredAndNamesTheProcess) {
  App->SetTitle(u"Orvandel Player \u00e4 test");
  EXPECT_EQ(App->GetTitle(), u"Orvandel Player \u00e4 test");
  // Linux keeps at most 15 bytes of a thread name plus the terminating zero. The zeroed buffer has
  // one byte more than that.
  char name[17] = {};
  prctl(PR_GET_NAME, name, 0, 0, 0);
  // "Orvandel Player" is exactly 15 bytes, so the cut falls just before the space.
  EXPECT_EQ(std::string(name), "Orvandel Player");
  App->SetTitle(u"Orvandel Playe\u00e4");  // the cut keeps whole characters
  prctl(PR_GET_NAME, name, 0, 0, 0);
  // "Orvandel Playe" takes 14 bytes and the last letter two in UTF-8. Only one byte is left, so
  // the letter goes as a whole and no half character remains.
  EXPECT_EQ(std::string(name), "Orvandel Playe");
}

TEST_F(SdlApplicationTest, FinalizeWithoutExitLocksReturnsRightAfterDraining) {
  // Queued before Finalize and never processed by the test itself, so the entry below can only
  // come from Finalize's draining.
  App->AddEvent(ID, New<TProbe>(nullptr, 1), false);
  ExitWaitStep = 1000000;  // a step would be noticed: the test would hang
  Application->Finalize();
  EXPECT_EQ(Journal, std::vector<std::string>{"posted:1"});
}

TEST_F(SdlApplicationTest, ALockReleasedDuringTheWaitEndsIt) {
  auto holder = New<TRefObject>();
  App->LockExit(holder.Get());
  EXPECT_TRUE(Application->ExitLocked());
  TGate release;
  std::thread worker([&] {
    release.Wait();
    App->UnlockExit(holder.Get());
  });
  // Finalize drains the event, its callback opens the gate, and only then does the worker unlock.
  // The lock is therefore certain to be still held when the wait begins.
  OnPosted = [&](int) { release.Open(); };
  App->AddEvent(ID, nullptr, false);  // drained by the first step of the wait
  ExitWaitStep = 1000000;             // only the release can end a step
  test::TStdOutCapture out;
  Application->Finalize();
  worker.join();
  EXPECT_FALSE(Application->ExitLocked());
  // Unlocking from a thread other than the one that locked is allowed: what counts is the holder
  // object.
  EXPECT_FALSE(out.Contains("Assertion"));
}

TEST_F(SdlApplicationTest, UnlockExitOfANonHolderIsAnAssertionAndChangesNothing) {
  auto holder = New<TRefObject>();
  auto stranger = New<TRefObject>();
  test::TStdOutCapture out;
  App->UnlockExit(stranger.Get());  // no exit lock at all
  EXPECT_TRUE(out.Contains("Assertion: CocoaApplication: UnlockExit"));
  out.Clear();
  // The second case: a lock exists but belongs to another object. The stranger's call must report
  // the assertion and leave the lock in place.
  App->LockExit(holder.Get());
  App->UnlockExit(stranger.Get());
  EXPECT_TRUE(out.Contains("Assertion: CocoaApplication: UnlockExit"));
  EXPECT_TRUE(Application->ExitLocked());
  App->UnlockExit(holder.Get());
  EXPECT_FALSE(Application->ExitLocked());
}

TEST_F(SdlApplicationTest, ALockHeldPastTheLimitEndsTheProcessAtOnce) {
  // Pins the default values, which are also the ones TearDown puts back.
  EXPECT_EQ(ExitWaitLimit, 30000);
  EXPECT_EQ(ExitWaitStep, 100);
  auto holder = New<TRefObject>();
  const auto result = test::RunInChild([&] {
    // An unusual value, so that the child's status shows that the forced end passes on ExitCode
    // and is not some other failure.
    ExitCode = 7;
    ExitWaitLimit = 0;
    App->LockExit(holder.Get());
    Application->Finalize();
    // Reached only if Finalize returned, so its absence from the output shows that the process
    // ended inside the wait.
    WriteStdOutLine("still running");
  });
  EXPECT_EQ(result.ExitCode, 7);
  EXPECT_NE(result.Output.find("Assertion: CocoaApplication"), std::string::npos) << result.Output;
  EXPECT_EQ(result.Output.find("still running"), std::string::npos);
}

TEST_F(SdlApplicationTest, ThreadTimersOfAppStopForGoodWithItsEndEvent) {
  TRef<TCustomTimer> timer = AllocSdlThreadTimer();
  auto* threadTimer = dynamic_cast<TThreadTimer*>(timer.Get());
  ASSERT_NE(threadTimer, nullptr);
  EXPECT_EQ(threadTimer->GetList(), App);
  threadTimer->SetInterval(0x7FFFFFF0u);  // the test drives the ticks
  threadTimer->SetEnabled(true);
  OnPosted = [&](int) { App->Terminate(); };
  App->Post(ID, nullptr);
  App->Run();
  // The end event has cut the timer off from its list, although the timer object itself is still
  // held here.
  EXPECT_EQ(threadTimer->GetList(), nullptr);
  threadTimer->SetEnabled(false);
  threadTimer->SetEnabled(true);
  // Neither enabling the timer again nor a tick called by hand may queue anything, since there is
  // no list left to post to.
  threadTimer->DoThreadCallback(nullptr);
  EXPECT_TRUE(App->QueueEmpty());
}

TEST(SdlApplicationUnitTest, TheHookMakesAndLaunchesOneApplication) {
  // Both hooks are expected to be set before any test runs; no code here assigns them.
  EXPECT_EQ(CreateQxApplication, &CreateSdlApplication);
  EXPECT_EQ(AllocTimer, &AllocSdlThreadTimer);
  const auto result = test::RunInChild(
      [] {
        CreateQxApplication();
        TApplication* first = App;
        // The second call must keep the existing application, which is why its address is compared
        // with the first.
        CreateQxApplication();
        const bool once = first != nullptr && App == first && SdlCoApp == first;
        const bool launched = SdlCoApp && SdlCoApp->GetWrapper()->SdlApp->fInited;
        WriteStdOutLine(once && launched ? "one launched application" : "wrong");
      },
      true);
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_NE(result.Output.find("one launched application"), std::string::npos) << result.Output;
  EXPECT_EQ(result.Output.find("MemLeak"), std::string::npos) << result.Output;
}

// The screen service asked before the video runs (as the program's colour-depth check at start is)
// knows no display; once the application has started SDL's video it lists them.
TEST(SdlApplicationUnitTest, TheMonitorsAreListedOnceTheVideoRuns) {
  const auto result = test::RunInChild([] {
    // The child starts as a program does: without SDL's video.
    while (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Drops a screen made earlier, so that the next Screen() call asks for the displays while the
    // video is down.
    FreeScreen();
    const int32_t before = Screen()->GetMonitorsCount();
    auto application = New<TSdlApplication>();
    application->Initialize();
    WriteStdOutLine("before " + std::to_string(before) + " after " +
                    std::to_string(Screen()->GetMonitorsCount()));
  });
  EXPECT_NE(result.Output.find("before 0 after 1"), std::string::npos) << result.Output;
}

TEST(SdlApplicationUnitTest, ALaunchWithoutAUsableVideoDriverIsAClearError) {
  const auto result = test::RunInChild([] {
    // Set inside the child, so the broken driver name does not reach the tests that follow.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    auto application = New<TSdlApplication>();
    try {
      application->Initialize();
      WriteStdOutLine("launched");
    } catch (const EApplicationError& e) {
      WriteStdOutLine(e.what());
    }
  });
  EXPECT_NE(result.Output.find("SDL could not start: "), std::string::npos) << result.Output;
  EXPECT_EQ(result.Output.find("launched"), std::string::npos);
}

}  // namespace
}  // namespace orv
