#include "foundation/vuViziriv2.h"

#include <chrono>
#include <string>
#include <utility>

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include "foundation/SysLock.h"
#include "foundation/qxUnits.h"
#include "foundation/ziZevod.h"

namespace orv {

namespace {

std::atomic<TThreadID> MainThread{0};

// Thread bodies from Execute until their last step, and the wake-up of the waits for the end of
// the last one.
struct TBodyCount {
  std::mutex Lock;
  std::condition_variable Ended;  // notified when the count drops to nothing
  std::atomic<int32_t> Count{0};  // changed under Lock; read without it
};

// Never destroyed: a body that outlives the program's own end (the wait for it gave up) still ends
// through it while the process's exit destroys the statics.
union TLastingBodyCount {
  TBodyCount Value;
  TLastingBodyCount() : Value() {}
  ~TLastingBodyCount() {}
};

TBodyCount& Bodies() {
  static TLastingBodyCount bodies;
  return bodies.Value;
}

void BodyStarts() {
  TBodyCount& bodies = Bodies();
  const std::lock_guard<std::mutex> lock(bodies.Lock);
  ++bodies.Count;
}

void BodyEnds() {
  TBodyCount& bodies = Bodies();
  const std::lock_guard<std::mutex> lock(bodies.Lock);
  if (--bodies.Count == 0) bodies.Ended.notify_all();
}

// What every thread of the process reserves, the libraries' threads included. The C library gives a
// thread a stack as large as the main thread's limit (8 MiB as a rule) and each thread that finds
// the heaps busy a heap of its own, 64 MiB of address space each, up to eight per core: the example
// show's thirty threads (the driver's rasterizers, the decoders' slice threads, the engine's
// workers) reserved 2.2 GB that way where 0.75 GB serve it, and the program failed where the
// address space is limited. The threads use a few dozen kilobytes of stack, and a few heaps serve
// them all.
constexpr size_t kThreadStackSize = size_t(2) << 20;
constexpr int kMallocHeaps = 4;

void LimitThreadReservations() {
  mallopt(M_ARENA_MAX, kMallocHeaps);
  pthread_attr_t defaults;
  if (pthread_getattr_default_np(&defaults) != 0) return;
  size_t stack = 0;
  // Only ever smaller: a process started with a smaller limit keeps it.
  if (pthread_attr_getstacksize(&defaults, &stack) == 0 && stack > kThreadStackSize &&
      pthread_attr_setstacksize(&defaults, kThreadStackSize) == 0)
    pthread_setattr_default_np(&defaults);
  pthread_attr_destroy(&defaults);
}

void InitVuViziriv2() {
  MainThread = GetCurrentThreadID();
  // Before any thread starts.
  LimitThreadReservations();
}

TUnitRegistration VuViziriv2Unit(uo_vuViziriv2, "vuViziriv2", InitVuViziriv2, nullptr);

// How long a wait of the platform primitives below may take.
struct TDuration {
  bool Forever;
  std::chrono::microseconds Span;
};

TDuration Milliseconds(uint32_t timeout) {
  if (timeout == INFINITE_TIMEOUT) return {true, {}};
  return {false, std::chrono::milliseconds(timeout)};
}

// Waits on cond until ready() holds or the duration has passed; true when ready() holds.
template <class TReady>
bool WaitFor(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, TDuration d, TReady ready) {
  if (d.Forever) {
    cond.wait(lock, ready);
    return true;
  }
  return cond.wait_for(lock, d.Span, ready);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Platform primitives behind the event objects

struct TMPEvent {
  std::mutex Mutex;
  std::condition_variable Cond;
  uint32_t Flags = 0;

  bool SetBits(uint32_t bits) {
    std::lock_guard<std::mutex> lock(Mutex);
    Flags |= bits;
    Cond.notify_all();
    return true;
  }

  // Returns when bits are set and clears them; false at the time-out.
  bool WaitForEvent(TDuration d) {
    std::unique_lock<std::mutex> lock(Mutex);
    if (!WaitFor(Cond, lock, d, [this] { return Flags != 0; })) return false;
    Flags = 0;
    return true;
  }
};

struct TMPSemaphore {
  std::mutex Mutex;
  std::condition_variable Cond;
  int32_t Count;
  int32_t Maximum;

  TMPSemaphore(int32_t maximum, int32_t initial) : Count(initial), Maximum(maximum) {}

  // Adds one unit; false when the semaphore is full.
  bool Signal() {
    std::lock_guard<std::mutex> lock(Mutex);
    if (Count >= Maximum) return false;
    ++Count;
    Cond.notify_one();
    return true;
  }

  // Takes one unit; false at the time-out.
  bool WaitOn(TDuration d) {
    std::unique_lock<std::mutex> lock(Mutex);
    if (!WaitFor(Cond, lock, d, [this] { return Count > 0; })) return false;
    --Count;
    return true;
  }
};

// ---------------------------------------------------------------------------------------------
// Threads of the process

TThreadID GetCurrentThreadID() {
  return static_cast<TThreadID>(gettid());
}

TThreadID MainThreadID() {
  return MainThread;
}

bool IsMainThread() {
  return GetCurrentThreadID() == MainThread;
}

int32_t RunningThreadBodies() {
  return Bodies().Count.load();
}

int32_t WaitThreadBodies(std::chrono::steady_clock::time_point deadline) {
  TBodyCount& bodies = Bodies();
  std::unique_lock<std::mutex> lock(bodies.Lock);
  bodies.Ended.wait_until(lock, deadline, [&bodies] { return bodies.Count == 0; });
  return bodies.Count;
}

// ---------------------------------------------------------------------------------------------
// TCriticalRegion

bool TCriticalRegion::Enter(uint32_t timeout) {
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(FLock);
  if (FDepth > 0 && FOwner == me) {
    ++FDepth;
    return true;
  }
  const auto free = [this] { return FDepth == 0; };
  if (timeout == 0) {
    if (!free()) return false;
  } else if (!WaitFor(FFree, lock, Milliseconds(timeout), free)) {
    return false;
  }
  FOwner = me;
  FDepth = 1;
  return true;
}

bool TCriticalRegion::Exit() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FDepth == 0 || FOwner != std::this_thread::get_id()) return false;
  if (--FDepth == 0) {
    FOwner = std::thread::id();
    FFree.notify_one();
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Locks

void TCriticalSection::Enter() {
  Region.Enter(INFINITE_TIMEOUT);
}

void TCriticalSection::Leave() {
  Region.Exit();
}

void TSafeCriticalSection::Enter() {
  Region.Enter(INFINITE_TIMEOUT);
}

void TSafeCriticalSection::Leave() {
  Region.Exit();
}

bool TMutex::TakeOwnership() {
  return Region.Enter(INFINITE_TIMEOUT);
}

bool TMutex::TakeOwnership(uint32_t timeout, bool& abandoned) {
  abandoned = false;
  return Region.Enter(timeout);
}

bool TMutex::Release() {
  return Region.Exit();
}

// ---------------------------------------------------------------------------------------------
// TEventMPEvent

TEventMPEvent::TEventMPEvent() : SignalLock(New<TMutex>()), WaitLock(New<TMutex>()) {
  try {
    Event = std::make_unique<TMPEvent>();
  } catch (...) {
    Event = nullptr;  // reported by the results of SetEvent and Wait
  }
}

TEventMPEvent::~TEventMPEvent() = default;

void TEventMPEvent::Dispose() {
  SignalLock.Reset();
  WaitLock.Reset();
  Event.reset();
  TRefObject::Dispose();
}

bool TEventMPEvent::SetEvent() {
  SignalLock->TakeOwnership();
  const bool result = Event ? Event->SetBits(1) : false;
  Signaled = true;
  SignalLock->Release();
  return result;
}

bool TEventMPEvent::ResetEvent() {
  SignalLock->TakeOwnership();
  Signaled = false;
  SignalLock->Release();
  return true;
}

bool TEventMPEvent::GetSignaled() {
  SignalLock->TakeOwnership();
  const bool result = Signaled;
  SignalLock->Release();
  return result;
}

bool TEventMPEvent::Wait(uint32_t timeout) {
  uint32_t tick = TimeGetTime();
  bool abandoned;
  if (!WaitLock->TakeOwnership(timeout, abandoned)) return false;
  bool result = GetSignaled();
  if (!result && Event) {
    uint32_t remaining = timeout;
    for (;;) {
      const uint32_t now = TimeGetTime();
      if (remaining != 0 && remaining != INFINITE_TIMEOUT) {
        const uint32_t spent = now - tick;
        remaining = spent >= remaining ? 0 : remaining - spent;
      }
      tick = now;
      if (!Event->WaitForEvent(Milliseconds(remaining))) break;
      SignalLock->TakeOwnership();
      if (Signaled) {
        Event->SetBits(1);  // the wait cleared the bit: the next waiter must wake too
        result = true;
      }
      SignalLock->Release();
      // A wake-up without Signaled was left over from before a ResetEvent.
      if (result || remaining == 0) break;
    }
  }
  WaitLock->Release();
  return result;
}

// ---------------------------------------------------------------------------------------------
// TEventMPSemaphore

TEventMPSemaphore::TEventMPSemaphore() : SignalLock(New<TCriticalSection>()) {
  try {
    Semaphore = std::make_unique<TMPSemaphore>(1, 0);
  } catch (...) {
    Semaphore = nullptr;  // reported by the results of SetEvent and Wait
  }
}

TEventMPSemaphore::~TEventMPSemaphore() = default;

void TEventMPSemaphore::Dispose() {
  SignalLock.Reset();
  Semaphore.reset();
  TRefObject::Dispose();
}

bool TEventMPSemaphore::SetEvent() {
  SignalLock->Enter();
  bool result = true;
  if (!Signaled) {
    result = Semaphore && Semaphore->Signal();
    Signaled = result;
  }
  SignalLock->Leave();
  return result;
}

bool TEventMPSemaphore::ResetEvent() {
  SignalLock->Enter();
  bool result = true;
  if (Signaled) {
    result = Semaphore && Semaphore->WaitOn({false, std::chrono::microseconds(1)});
    if (result) Signaled = false;
  }
  SignalLock->Leave();
  return result;
}

bool TEventMPSemaphore::Wait(uint32_t timeout) {
  if (!Semaphore || !Semaphore->WaitOn(Milliseconds(timeout))) return false;
  // Give the unit back at once: the event stays set for every other waiter.
  SignalLock->Enter();
  Semaphore->Signal();
  SignalLock->Leave();
  return true;
}

// ---------------------------------------------------------------------------------------------
// TInterlockedCounter

TInterlockedCounter::TInterlockedCounter(int32_t initial) : Value(initial) {}

int32_t TInterlockedCounter::Increment() {
  return InterlockedIncrement(Value);
}

int32_t TInterlockedCounter::Decrement() {
  return InterlockedDecrement(Value);
}

int32_t TInterlockedCounter::Exchenge(int32_t newValue) {
  return InterlockedExchange(Value, newValue);
}

int32_t TInterlockedCounter::GetValue() const {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(Value)).load();
}

// ---------------------------------------------------------------------------------------------
// TThread

TThread::TThread(std::u16string_view /*name*/) {}

TThread::~TThread() = default;

void TThread::Dispose() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(FStateLock);
    thread = std::move(FThread);
  }
  // The body gives up its reference as its last step, so a body thread still attached here is at
  // most returning; when the body itself released the last reference, it cannot join itself.
  if (thread.joinable()) {
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();
    else
      thread.join();
  }
  TRefObject::Dispose();
}

void TThread::Abort() {
  Aborted = true;
}

void TThread::Terminate() {}

bool TThread::GetBusy() const {
  return FBusy;
}

bool TThread::Execute() {
  std::shared_ptr<TRunEnd> run = std::make_shared<TRunEnd>();
  bool idle = false;
  if (!FBusy.compare_exchange_strong(idle, true)) return false;

  // The previous body, if any, has passed its end; reclaim its thread before starting another.
  std::thread previous;
  {
    std::lock_guard<std::mutex> lock(FStateLock);
    previous = std::move(FThread);
  }
  if (previous.joinable()) {
    if (previous.get_id() == std::this_thread::get_id())
      previous.detach();
    else
      previous.join();
  }

  Aborted = false;
  std::unique_lock<std::mutex> lock(FStateLock);
  FRun = run;
  FStarting = true;
  _AddRef();  // the body's reference, given up as its last step
  BodyStarts();
  try {
    FThread = std::thread([this, run]() mutable { Body(std::move(run)); });
  } catch (...) {
    BodyEnds();
    FStarting = false;
    // No body will end this run: it counts as ended, so that waits for it return.
    {
      std::lock_guard<std::mutex> end(run->Lock);
      run->Ended = true;
    }
    lock.unlock();
    FBusy = false;
    _Release();
    return false;
  }
  // Return only once the body has announced its thread, so that its id is known.
  FStartCond.wait(lock, [this] { return !FStarting; });
  return true;
}

void TThread::Body(std::shared_ptr<TRunEnd> run) {
  {
    std::lock_guard<std::mutex> lock(FStateLock);
    ThreadID = GetCurrentThreadID();
    FStarting = false;
    FStartCond.notify_all();
  }
  int32_t exitCode = 0;
  try {
    ThreadProc();
  } catch (...) {
    // Printed past the log, as the thread's end is reported; the exit code tells it too.
    exitCode = 1;
    try {
      const std::u16string hex = IntToHex(static_cast<int64_t>(reinterpret_cast<uintptr_t>(this)), 8);
      WriteStdOutLine("exception at thread " + std::string(hex.begin(), hex.end()));
    } catch (...) {
      // Nothing may leave the body.
    }
  }
  FExitCode = exitCode;
  // Not busy before the end is announced: whoever sees the end may execute again.
  FBusy = false;
  const std::shared_ptr<void> guard = FBodyGuard;
  // The reference goes before the end is announced, so that a waiter that holds one is left with the
  // object alone. When this was the last one, the teardown runs here; a wait for the end inside it
  // is a body's wait for itself, which returns at once.
  Free(this);
  {
    std::lock_guard<std::mutex> lock(run->Lock);
    run->Ended = true;
    run->Cond.notify_all();
  }
  run.reset();
  BodyEnds();
}

void TThread::WaitThreadExit() {
  WaitThreadExit(INFINITE_TIMEOUT);
}

bool TThread::WaitThreadExit(uint32_t timeout) {
  std::shared_ptr<TRunEnd> run;
  {
    std::lock_guard<std::mutex> lock(FStateLock);
    run = FRun;
  }
  if (!run) return true;
  std::unique_lock<std::mutex> lock(run->Lock);
  if (run->Ended) return true;
  // A body cannot wait for its own end.
  if (GetCurrentThreadID() == ThreadID) return false;
  return WaitFor(run->Cond, lock, Milliseconds(timeout), [&run] { return run->Ended; });
}

}  // namespace orv
