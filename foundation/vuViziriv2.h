#pragma once
// Reference-counted lock, event and counter objects, and TThread, the worker-thread object every
// long-running worker of the system derives from.
//
// Time-outs are milliseconds; INFINITE_TIMEOUT (0xFFFFFFFF) waits without limit.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "foundation/SysObj.h"
#include "foundation/wpExceptions.h"

namespace orv {

constexpr uint32_t INFINITE_TIMEOUT = 0xFFFFFFFFu;

// The kernel's id of a thread.
using TThreadID = uint32_t;

// The id of the calling thread.
TThreadID GetCurrentThreadID();
// The thread bodies started by TThread.Execute that have not yet returned. A body counts until its
// very last step, after it gave up its reference on its object, so a teardown that its release ran
// is counted too.
int32_t RunningThreadBodies();
// Waits until no thread body runs or the deadline has passed, woken by the end of the last body;
// returns the number still running (at once when none runs or the deadline has passed).
int32_t WaitThreadBodies(std::chrono::steady_clock::time_point deadline);
// The id of the thread that ran the unit starts (the main thread).
TThreadID MainThreadID();
// True on the thread that ran the unit starts.
bool IsMainThread();

ORV_DECLARE_EXCEPTION(EThreadError, TCommonException);
ORV_DECLARE_EXCEPTION(EMutexTakeOwnershipError, EThreadError);

// A recursive critical region with timed entry. It knows its owner, so that leaving it from a thread
// that does not hold it is refused instead of undefined. Built from a plain mutex and a condition
// variable: a timed entry of a timed mutex goes through a call the thread checker does not see, and
// it then takes every later unlock for one by a thread that does not hold the lock.
class TCriticalRegion {
 public:
  // True when the region was entered within the time-out (INFINITE_TIMEOUT waits without limit).
  bool Enter(uint32_t timeout);
  // True when the calling thread held the region and has left one level of it.
  bool Exit();

 private:
  std::mutex FLock;
  std::condition_variable FFree;  // signalled when the region is left for good
  std::thread::id FOwner;         // under FLock
  int32_t FDepth = 0;             // under FLock
};

// Recursive lock; Enter waits without limit.
class TCriticalSection : public TRefObject {
 public:
  void Enter();
  void Leave();

 protected:
  TCriticalRegion Region;  // NOLINT(readability-identifier-naming): the design's name
};

// Behaves exactly as TCriticalSection.
class TSafeCriticalSection : public TRefObject {
 public:
  void Enter();
  void Leave();

 protected:
  TCriticalRegion Region;  // NOLINT(readability-identifier-naming): the design's name
};

// Recursive lock with timed entry.
class TMutex : public TRefObject {
 public:
  // Waits without limit.
  bool TakeOwnership();
  // True when the region was entered within the time-out. Abandoned is always set to false.
  bool TakeOwnership(uint32_t timeout, bool& abandoned);
  // True when the calling thread held the region and has left one level of it.
  bool Release();

 protected:
  TCriticalRegion Region;  // NOLINT(readability-identifier-naming): the design's name
};

// Flag bits that a wait takes and clears; a set of bits wakes the waiters.
struct TMPEvent;
// A counting semaphore with a maximum.
struct TMPSemaphore;

// Manual-reset event whose waiters wait one at a time.
class TEventMPEvent : public TRefObject {
 public:
  TEventMPEvent();
  void Dispose() override;

  // False when the underlying event could not be made or set; the event counts as set all the same.
  bool SetEvent();
  bool ResetEvent();
  // True when the event is set or becomes set within the time-out.
  bool Wait(uint32_t timeout);
  bool GetSignaled();

 protected:
  ~TEventMPEvent() override;

  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  std::unique_ptr<TMPEvent> Event;  // nil when its creation failed
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TRef<TMutex> SignalLock;  // guards Signaled
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TRef<TMutex> WaitLock;  // one waiter at a time waits on Event
  bool Signaled = false;  // NOLINT(readability-identifier-naming): the design's name
};

// Manual-reset event on a semaphore of one unit: the unit is there while the event is set.
class TEventMPSemaphore : public TRefObject {
 public:
  TEventMPSemaphore();
  void Dispose() override;

  bool SetEvent();
  bool ResetEvent();
  // True when the event is set or becomes set within the time-out; the event stays set.
  bool Wait(uint32_t timeout);

 protected:
  ~TEventMPSemaphore() override;

  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  std::unique_ptr<TMPSemaphore> Semaphore;  // nil when its creation failed
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TRef<TCriticalSection> SignalLock;  // guards Signaled
  bool Signaled = false;              // NOLINT(readability-identifier-naming): the design's name
};

// A 32-bit counter changed atomically with full ordering.
class TInterlockedCounter : public TRefObject {
 public:
  explicit TInterlockedCounter(int32_t initial);
  // Return the new value.
  int32_t Increment();
  int32_t Decrement();
  // Stores the new value and returns the one before.
  int32_t Exchenge(int32_t newValue);
  int32_t GetValue() const;

 private:
  int32_t Value;  // NOLINT(readability-identifier-naming): the design's name
};

// A worker thread object. Execute starts a new thread whose body runs ThreadProc; Abort only sets a
// flag that ThreadProc polls.
//
// The body holds a reference on its thread object from Execute until it has returned, so freeing
// the object while the body runs is safe: the object goes when the body is done with it. A started
// object is busy from Execute on, and a wait for the end that starts after Execute has returned
// waits for that body. The end is announced once the body has given its reference up: a waiter that
// holds a reference and sees the end holds the object alone, so when it lets go, the teardown runs on
// its thread and is over when its release returns.
class TThread : public TRefObject {
 public:
  // The name is accepted and not kept.
  explicit TThread(std::u16string_view name);
  void Dispose() override;

  // The body's work.
  virtual void ThreadProc() = 0;
  virtual void Abort();

  // False while the body runs, or when no thread could be started.
  bool Execute();
  bool GetBusy() const;
  // Waits without limit for the body to end; returns at once when it was never started.
  void WaitThreadExit();
  // True when the body has ended within the time-out (or was never started).
  bool WaitThreadExit(uint32_t timeout);
  // Does nothing: a thread ends when ThreadProc returns.
  void Terminate();

  bool GetAborted() const { return Aborted; }
  // The id of the thread of the last Execute; 0 when none was started.
  TThreadID GetThreadID() const { return ThreadID; }
  // 0 after a normal end of the body, 1 after an exception.
  int32_t GetExitCode() const { return FExitCode; }

 protected:
  ~TThread() override;

  std::atomic<bool> Aborted{false};    // NOLINT(readability-identifier-naming): the design's name
  std::atomic<TThreadID> ThreadID{0};  // NOLINT(readability-identifier-naming): the design's name
  // Set before Execute. Every body keeps a share of it until it has returned, after it gave up its
  // reference on the object, so what it guards lasts until the object and its bodies are all done.
  std::shared_ptr<void> FBodyGuard;

 private:
  // The end of one body: set by that body, waited for by any thread.
  struct TRunEnd {
    std::mutex Lock;
    std::condition_variable Cond;
    bool Ended = false;  // under Lock
  };

  void Body(std::shared_ptr<TRunEnd> run);

  std::mutex FStateLock;  // guards FRun, FThread and the start hand-over
  // The end of the last body started; nil until the first Execute. Shared with the body, which
  // signals it while it still holds the object, and with every waiter.
  std::shared_ptr<TRunEnd> FRun;
  std::condition_variable FStartCond;
  bool FStarting = false;
  std::atomic<bool> FBusy{false};
  std::atomic<int32_t> FExitCode{0};
  std::thread FThread;
};

}  // namespace orv
