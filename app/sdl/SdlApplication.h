#pragma once
// The application object on SDL2: the platform half of TApplication. Posted events reach the main
// thread as notices of the SDL loop; the terminate request is such a notice too and ends the loop
// after everything posted before it. When the loop has ended, the application performs its end
// event (id 0), drains the queue and waits for holders of exit locks; if they outlast the limit
// the process ends at once.

#include <cstdint>
#include <string>

#include "app/qxApplication.h"
#include "app/qxTimer2.h"
#include "app/sdl/SdlApplicationWrapper.h"
#include "foundation/qxLists.h"

namespace orv {

class TSdlApplication : public TApplication {
 public:
  TSdlApplication();
  void Dispose() override;

  bool PerformPost(int32_t serial) override;
  void Finalize() override;
  bool GetTerminated() override;
  std::u16string GetTitle() override;
  void SetTitle(const std::u16string& title) override;
  void Initialize() override;
  void Run() override;
  void ProcessMessages() override;
  // SDL's wait for the next event; once the loop has ended, the default.
  void WaitMessage(uint32_t timeoutMs) override;
  void Terminate() override;
  void LockExit(TRefObject* holder) override;
  void UnlockExit(TRefObject* holder) override;

  // Where performed notices go.
  void MessageCallback(int32_t serial) { PostCallbackNotify(serial); }
  void OnTimer(TTimerEvent* event);
  bool ExitLocked();

  TSdlApplicationWrapper* GetWrapper() const { return Wrapper.Get(); }

 protected:
  TRef<TSdlApplicationWrapper> Wrapper;  // NOLINT(readability-identifier-naming): the design's name
  TRef<TSafeCriticalSection> ExitLock;   // NOLINT(readability-identifier-naming): the design's name
  TRef<TEventMPSemaphore> ExitSignal;    // NOLINT(readability-identifier-naming): the design's name
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TRef<TList> ExitHolders;      // nil while nobody holds an exit lock; holders are not counted
  TTimerHelper ClipboardTimer;  // NOLINT(readability-identifier-naming): the design's name
};

// The application made by the hook; freed by the unit's end.
extern TSdlApplication* SdlCoApp;
// The procedure behind CreateQxApplication: makes and launches the application once.
void CreateSdlApplication();
// The platform timer behind AllocTimer: a thread timer on App, stopped by its end event.
TRef<TCustomTimer> AllocSdlThreadTimer();

// How long the exit wait lasts and how long each of its steps sleeps (ms). Tests shorten them.
extern int32_t ExitWaitLimit;
extern int32_t ExitWaitStep;

}  // namespace orv
