#pragma once
// The lowest layer of the system: a recursive lock record, atomic integer operations, the processor
// count, sleeping, a millisecond tick, the floating-point exception mask and a counted pool of
// fire-and-forget worker threads that the end of the program waits for. Uses no other unit.

#include <cstdint>

#include <pthread.h>

namespace orv {

// A recursive lock without reference count. The owner calls Init before use.
struct TSysLock {
  pthread_mutex_t FMutex;
  bool FInitialized = false;

  void Init();
  void Lock();
  void Unlock();
  void Done();  // releases the system resources of an initialised lock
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
