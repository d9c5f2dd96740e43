/*
 * Fills the platform hooks with their SDL versions and carries the application object from launch
 * to exit. Posted events leave through PerformPost as notices in SDL's queue and come back through
 * MessageCallback. Run loops until the terminate notice arrives, performs the end event, then
 * Finalize goes on performing events until the exit locks are gone or the time limit passes.
 * ExitHolders is shared between threads under ExitLock, and ExitSignal wakes the exit wait early.
 */
#include "app/sdl/SdlApplication.h"

#include <cstdio>

#include <unistd.h>

#include "app/qxThreadTimer.h"
#include "app/sdl/SdlEndSignals.h"
#include "app/sdl/SdlFormManager.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "foundation/zuVed.h"

namespace orv {

TSdlApplication* SdlCoApp = nullptr;
int32_t ExitWaitLimit = 30000;
int32_t ExitWaitStep = 100;

namespace {

void InitSdlApplication() {
  PostLock.Init();
  CreateQxApplication = CreateSdlApplication;
  AllocTimer = AllocSdlThreadTimer;
  WatchEndSignals = WatchSdlEndSignals;
  CheckGLSupport = HasGL;
}

void FinalizeSdlApplication() {
  FreeAndNil(SdlCoApp);
  FreeAndNil(OpenFiles);
  LastOpenFileFN.clear();
}

TUnitRegistration SdlApplicationUnit(uo_SdlApplication, "SdlApplication", InitSdlApplication,
                                     FinalizeSdlApplication);

}  // namespace

void CreateSdlApplication() {
  if (SdlCoApp) return;
  if (App) {
    TApplication* previous = App;
    // App is nil while the old application is freed, so code run by its teardown does not find it
    // there.
    App = nullptr;
    Free(previous);
  }
  SdlCoApp = New<TSdlApplication>().Detach();
  App->Initialize();
}

TRef<TCustomTimer> AllocSdlThreadTimer() {
  // The timer posts to App as it is now, so the first registration must come after the application
  // is made; id 0 is the end event.
  return New<TThreadTimer>(App, 0, TThreadTimer::NO_ID);
}

TSdlApplication::TSdlApplication()
    : Wrapper(New<TSdlApplicationWrapper>()),
      ExitLock(New<TSafeCriticalSection>()),
      ExitSignal(New<TEventMPSemaphore>()) {
  ClipboardTimer.Init();
}

void TSdlApplication::Dispose() {
  // The clipboard timer posts its ticks from a thread of its own through the wrapper: it stops
  // before the wrapper goes, or a tick could reach a wrapper half destroyed.
  ClipboardTimer.Free();
  Wrapper = nullptr;
  ExitLock = nullptr;
  ExitSignal = nullptr;
  TApplication::Dispose();
}

void TSdlApplication::Initialize() {
  // The wrapper comes first: it can throw when there is no display, and the clipboard ticks need
  // its event queue to be delivered.
  Wrapper->Initialize(TMessageCallBack::Of<&TSdlApplication::MessageCallback>(this));
  ClipboardTimer.SetOnTimer(TTimerProc::Of<&TSdlApplication::OnTimer>(this));
  ClipboardTimer.SetInterval(1000);
  ClipboardTimer.SetEnabled(true);
}

void TSdlApplication::OnTimer(TTimerEvent*) {
  if (ClipboardCheckProc) ClipboardCheckProc();
}

bool TSdlApplication::PerformPost(int32_t serial) {
  return Wrapper && Wrapper->Post(serial);
}

bool TSdlApplication::GetTerminated() {
  return Wrapper && Wrapper->GetTerminated();
}

std::u16string TSdlApplication::GetTitle() {
  return Wrapper ? Wrapper->GetTitle() : std::u16string();
}

void TSdlApplication::SetTitle(const std::u16string& title) {
  if (Wrapper) Wrapper->SetTitle(title);
}

void TSdlApplication::Run() {
  try {
    Wrapper->Run();
  } catch (...) {
    // The loop's own guard prints what escapes a pump; the end goes on whatever else happened.
    LogCaughtException("TSdlApplication.Run");
  }
  try {
    // Event 0 also stops the platform timer, so its ticks no longer arrive while Finalize waits.
    PerformEndEvent();
  } catch (const std::exception& e) {
    WriteStdOutLine(std::string("exception with message \"") + e.what() + "\"");
  } catch (...) {
    // Printed as the main loop prints what reaches it.
    WriteStdOutLine("unknown exception!!!");
  }
  Finalize();
}

void TSdlApplication::ProcessMessages() {
  if (!Wrapper || !Wrapper->SdlApp) return;
  if (Wrapper->SdlApp->ExitLoop) {
    ProcessEvents();  // notices are no longer delivered
  } else {
    Wrapper->AppProcessMessage(false);
  }
}

void TSdlApplication::WaitMessage(uint32_t timeoutMs) {
  // After the loop has ended, posted events are no longer announced through SDL's queue.
  if (!Wrapper || !Wrapper->SdlApp || Wrapper->SdlApp->ExitLoop) {
    TApplication::WaitMessage(timeoutMs);
    return;
  }
  Wrapper->WaitMessage(timeoutMs);
}

void TSdlApplication::Terminate() {
  TApplication::Terminate();
  if (Wrapper) Wrapper->Terminate();
}

void TSdlApplication::LockExit(TRefObject* holder) {
  TSafeLockGuard guard(ExitLock.Get());
  if (!ExitHolders) ExitHolders = New<TList>();
  ExitHolders->Add(holder);
}

void TSdlApplication::UnlockExit(TRefObject* holder) {
  TSafeLockGuard guard(ExitLock.Get());
  if (!ExitHolders || ExitHolders->IndexOf(holder) < 0) {
    guard.Unlock();
    ORV_ASSERT_FAIL("CocoaApplication: UnlockExit of a holder without exit lock");
    return;
  }
  ExitHolders->Remove(holder);
  const bool empty = ExitHolders->Count() == 0;
  if (empty) ExitHolders = nullptr;
  // Released before the signal, so the woken thread does not block on ExitLock straight away.
  guard.Unlock();
  // The exit wait need not sleep out its step.
  if (empty) ExitSignal->SetEvent();
}

bool TSdlApplication::ExitLocked() {
  TSafeLockGuard guard(ExitLock.Get());
  return ExitHolders && ExitHolders->Count() > 0;
}

void TSdlApplication::Finalize() {
  const uint32_t start = AppTimeGetTime();
  bool released = false;
  while (static_cast<int32_t>(AppTimeGetTime() - start) < ExitWaitLimit) {
    // Events are performed in each round, since a holder may be waiting for one before it lets go.
    ProcessEvents();
    if (!ExitLocked()) {
      released = true;
      break;
    }
    // A signal that comes between the wait and the reset is not lost: UnlockExit empties the list
    // before signalling, and the next round tests the list.
    if (ExitSignal->Wait(static_cast<uint32_t>(ExitWaitStep < 0 ? 0 : ExitWaitStep)))
      ExitSignal->ResetEvent();
  }
  ProcessEvents();
  // The locks are tested again because the drain above may have released them.
  if (!released && ExitLocked()) {
    ORV_ASSERT_FAIL("CocoaApplication: exit locks still held after the exit wait");
    std::fflush(nullptr);
    // _exit runs no destructors or atexit handlers, which could pull objects from under threads
    // still holding a lock; it flushes no stdio buffers either, hence the fflush before it.
    _exit(ExitCode);
  }
}

}  // namespace orv
