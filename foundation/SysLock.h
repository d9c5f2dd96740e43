#pragma once
// The lowest layer of the system: a recursive lock record, atomic integer operations, the processor
// count, sleeping, a millisecond tick, the floating-point exception mask and a counted pool of
// fire-and-forget worker threads that the end of the program waits for. Uses no other unit.

#include <atomic>
#include <cstdint>

#include <pthread.h>

namespace orv {

// The address that stands for the calling thread while it holds a TSysLock.
inline const void* SysLockThreadToken() {
  static thread_local const char token = 0;
  return &token;
}

// A recursive lock without reference count. The owner calls Init before use. The lock counts its
// holder's re-entries itself: entering a lock the thread already holds, and leaving it above the
// outermost level, touch no shared memory and call nothing, so a thread that keeps a lock held
// around a long run of short sections (the live-object list's, while a tree is read) pays for
// those sections almost nothing. Unlock by a thread that does not hold the lock does nothing.
struct TSysLock {
  pthread_mutex_t FMutex;
  bool FInitialized = false;
  // The holder's token (nil while the lock is free): only the holder writes it, so a thread finds
  // its own token here only while it holds the lock.
  std::atomic<const void*> FOwner{nullptr};
  int32_t FDepth = 0;  // the holder's entries; read and written by the holder alone

  void Init();
  void Lock() {
    if (FOwner.load(std::memory_order_relaxed) == SysLockThreadToken()) {
      ++FDepth;
      return;
    }
    LockOutermost();
  }
  void Unlock() {
    if (FOwner.load(std::memory_order_relaxed) != SysLockThreadToken()) return;
    if (FDepth > 1) {
      --FDepth;
      return;
    }
    UnlockOutermost();
  }
  // Whether the calling thread holds the lock, and how many times it entered it.
  int32_t HeldDepth() const {
    return FOwner.load(std::memory_order_relaxed) == SysLockThreadToken() ? FDepth : 0;
  }
  void Done();  // releases the system resources of an initialised lock

 private:
  void LockOutermost();
  void UnlockOutermost();
};

// Scoped Lock/Unlock of a TSysLock.
class TSysLockGuard {
 public:
  explicit TSysLockGuard(TSysLock& lock) : FLock(lock) { FLock.Lock(); }
  ~TSysLockGuard() { FLock.Unlock(); }
  TSysLockGuard(const TSysLockGuard&) = delete;
  TSysLockGuard& operator=(const TSysLockGuard&) = delete;

 private:
  TSysLock& FLock;
};

void LockInit(TSysLock& lock);
void LockEnter(TSysLock& lock);
void LockLeave(TSysLock& lock);

// Atomic read-modify-write operations with full ordering.
void* InterlockedCompareExchangePtr(void*& target, void* newValue, void* comparand);
int32_t InterlockedIncrement(int32_t& value);
int32_t InterlockedDecrement(int32_t& value);
int32_t InterlockedExchange(int32_t& value, int32_t newValue);
int32_t InterlockedExchangeAdd(int32_t& value, int32_t addend);
int32_t InterlockedCompareExchange(int32_t& value, int32_t newValue, int32_t comparand);

// Number of online processors, never below 1.
int32_t GetCoresCount();

// Below 1: gives up the processor once; else sleeps that many milliseconds.
void Sleep(int32_t milliseconds);

// Milliseconds of the monotonic clock, kept to their low 32 bits.
uint32_t TimeGetTime();

// Masks all six floating-point exceptions on the calling thread.
void DisableAllFPUExceptions();

extern int32_t WAITTHREADSTIMEOUT;  // how long the end of the program waits for pool threads (ms)

using TThreadPoolProc = void (*)(void* obj);

int32_t GetSysLockThreads();
bool ThreadEnter();
void ThreadLeave();
// Starts a pool thread that runs proc(obj); true when the thread was created.
bool BeginThreadPool(TThreadPoolProc proc, void* obj);

}  // namespace orv
