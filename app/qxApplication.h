#pragma once
// The application object: a posted-event list with the platform-neutral half of the program's life
// (asynchronous calls, termination) and the operations the platform class fills in (launch, the run
// loop, one pass of message pumping, the exit wait, exit locks, the title). The global App is the
// live application; the platform unit fills the CreateQxApplication hook at its start.

#include <cstdint>
#include <string>

#include "app/AppPorting.h"
#include "app/qxEventList.h"

namespace orv {

using TAsyncCallEventProc = TMethod<void(TRefObject* sender, int32_t param, TRefObject* data)>;

// One pending asynchronous call. Releasing the caller's reference before the call runs cancels it.
class TCallHandle : public TRefObject {
 public:
  void Dispose() override;
  // Gives up the caller's reference, which keeps the call from running.
  static void Cancel(TCallHandle* handle);

  TAsyncCallEventProc Proc;
  TRefObject* Sender = nullptr;  // not counted, as an event's sender
  int32_t Param = 0;
  TRef<TRefObject> Data;
};

class TApplication : public TPostEventListEx {
 public:
  TApplication();
  void Dispose() override;

  // Runs when the loop has ended: drain and exit wait.
  virtual void Finalize() = 0;
  virtual bool GetTerminated() = 0;
  virtual std::u16string GetTitle() = 0;
  virtual void SetTitle(const std::u16string& title) = 0;
  // Launches the native application.
  virtual void Initialize() = 0;
  virtual void Run() = 0;
  // One pass over the pending native events without waiting.
  virtual void ProcessMessages() = 0;
  // Waits until a native or posted event is pending, at most TimeoutMs, and leaves it for the next
  // pass; for a loop of its own that has nothing to do until then (a modal window, a menu). The
  // default only sleeps a millisecond: without a way to wait, such a loop looks again that soon.
  virtual void WaitMessage(uint32_t timeoutMs);
  // Only the first call does anything; platform classes extend it.
  virtual void Terminate();
  virtual void LockExit(TRefObject* holder) = 0;
  virtual void UnlockExit(TRefObject* holder) = 0;

  // Queues Proc(sender, param, data) for a later turn of the loop; main thread only. The result is
  // the caller's ticket, valid until the call has run (which consumes it) or has been cancelled
  // with TCallHandle::Cancel; nil, with Data freed at once, when the application is ending.
  TCallHandle* AsyncCall(TAsyncCallEventProc proc, TRefObject* sender, int32_t param, TRef<TRefObject> data);
  void AsyncCallCallback(TRefObject* sender, uint32_t eventID, TRefObject* data);

  uint32_t GetAsyncCallID() const { return AsyncCallID; }
  // Tells application objects apart over the life of the process (1 for the first one made).
  int32_t GetInstanceSerial() const { return FInstanceSerial; }

  // The end event: every callback of id 0 runs once (thread timers stop on it). Run performs it when
  // the loop has ended; an application that goes without having run performs it then, so nothing
  // registered on it outlives it.
  void PerformEndEvent();

 protected:
  bool FEndEventPerformed = false;
  int32_t FInstanceSerial = 0;
  bool Terminated = false;   // NOLINT(readability-identifier-naming): the design's name
  uint32_t AsyncCallID = 0;  // NOLINT(readability-identifier-naming): the design's name
};

// The live application; nil before it is made and after it has gone.
extern TApplication* App;
// The code the process ends with; the program sets it, 0 until then.
extern int32_t ExitCode;

// Files the desktop asks the program to open (a file dropped on it, a document it was started for).
// The back end records each request in LastOpenFileFN, then calls OnOpenFileCallBack when the main
// window has set it. Main thread.
using TOpenFileCallBack = TMethod<void(const std::u16string& fileName)>;
extern TOpenFileCallBack OnOpenFileCallBack;
// The file named by the last open-file request; empty when none came.
extern std::u16string LastOpenFileFN;

}  // namespace orv
