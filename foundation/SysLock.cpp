/*
 * Wraps POSIX mutexes, atomics and clocks in plain functions, and counts worker threads so that
 * the end of the program can wait for them. A pool thread goes through ThreadEnter, its procedure
 * and ThreadLeave, while the unit's finalizer polls the shared count until it reaches zero or time
 * runs out. The lock's code here handles the outermost level; the inline Lock and Unlock deal with
 * re-entry.
 */
#include "foundation/SysLock.h"

#include <atomic>
#include <cfenv>
#include <ctime>
#include <thread>

#include <sched.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "foundation/qxUnits.h"
#include "foundation/zuVed.h"

namespace orv {

int32_t WAITTHREADSTIMEOUT = 5000;

namespace {

// A plain integer that workers change while the finalizer polls it, so every access goes through
// an atomic operation.
int32_t PoolThreadCount = 0;
std::atomic<bool> PoolClosing{false};

void FinalizeSysLock() {
  // Set before the wait, so that ThreadEnter refuses newcomers that could keep the count above
  // zero.
  PoolClosing = true;
  const uint32_t start = TimeGetTime();
  // The unsigned difference survives a wrap of the tick: from 4294967290 to 10 is 16 ms. Widened
  // to 64 bits, a negative timeout ends the wait at once.
  while (GetSysLockThreads() > 0 &&
         static_cast<int64_t>(TimeGetTime() - start) < static_cast<int64_t>(WAITTHREADSTIMEOUT)) {
    sched_yield();
  }
}

TUnitRegistration SysLockUnit(uo_SysLock, "SysLock", nullptr, FinalizeSysLock);

}  // namespace

void TSysLock::Init() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // The lock counts its re-entries itself (see the header); the mutex is entered once per holder.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_NORMAL);
  pthread_mutex_init(&FMutex, &attr);
  pthread_mutexattr_destroy(&attr);
  FInitialized = true;
}

void TSysLock::LockOutermost() {
  pthread_mutex_lock(&FMutex);
  FOwner.store(SysLockThreadToken(), std::memory_order_relaxed);
  FDepth = 1;
}

void TSysLock::UnlockOutermost() {
  FDepth = 0;
  // Cleared while the mutex is still held: after the unlock, this store could erase the next
  // holder's token, and that thread's Unlock would then do nothing.
  FOwner.store(nullptr, std::memory_order_relaxed);
  pthread_mutex_unlock(&FMutex);
}

void TSysLock::Done() {
  if (FInitialized) {
    pthread_mutex_destroy(&FMutex);
    FInitialized = false;
  }
}

void LockInit(TSysLock& lock) {
  lock.Init();
}
void LockEnter(TSysLock& lock) {
  lock.Lock();
}
void LockLeave(TSysLock& lock) {
  lock.Unlock();
}

void* InterlockedCompareExchangePtr(void*& target, void* newValue, void* comparand) {
  std::atomic_ref<void*> ref(target);
  ref.compare_exchange_strong(comparand, newValue);
  return comparand;  // holds the value found
}

int32_t InterlockedIncrement(int32_t& value) {
  return std::atomic_ref<int32_t>(value).fetch_add(1) + 1;
}

int32_t InterlockedDecrement(int32_t& value) {
  return std::atomic_ref<int32_t>(value).fetch_sub(1) - 1;
}

int32_t InterlockedExchange(int32_t& value, int32_t newValue) {
  return std::atomic_ref<int32_t>(value).exchange(newValue);
}

int32_t InterlockedExchangeAdd(int32_t& value, int32_t addend) {
  return std::atomic_ref<int32_t>(value).fetch_add(addend);
}

int32_t InterlockedCompareExchange(int32_t& value, int32_t newValue, int32_t comparand) {
  // A failed exchange writes the value found into the local comparand; after a successful one it
  // already equals the old value.
  std::atomic_ref<int32_t>(value).compare_exchange_strong(comparand, newValue);
  return comparand;
}

int32_t GetCoresCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : static_cast<int32_t>(n);
}

void Sleep(int32_t milliseconds) {
  if (milliseconds < 1) {
    sched_yield();
    return;
  }
  timespec ts{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal interrupts the sleep, nanosleep leaves the remaining time in ts, and the loop
  // sleeps just that.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

uint32_t TimeGetTime() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t micro =
      static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
  return static_cast<uint32_t>(micro / 1000u);
}

void DisableAllFPUExceptions() {
  fedisableexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__) || defined(__i386__)
  // The SSE unit has a sixth mask, for denormal operands, that fenv does not reach.
  _mm_setcsr(_mm_getcsr() | 0x1F80u);
#endif
}

int32_t GetSysLockThreads() {
  return std::atomic_ref<int32_t>(PoolThreadCount).load();
}

bool ThreadEnter() {
  if (PoolClosing) return false;
  InterlockedIncrement(PoolThreadCount);
  return true;
}

void ThreadLeave() {
  InterlockedDecrement(PoolThreadCount);
}

bool BeginThreadPool(TThreadPoolProc proc, void* obj) {
  try {
    std::thread([proc, obj] {
      // A refused thread was not counted, so it must return without ThreadLeave.
      if (!ThreadEnter()) return;
      try {
        proc(obj);
      } catch (...) {
        // An escaping exception ends the pool thread; the count must still drop.
        LogCaughtException("BeginThreadPool.Thread");
      }
      ThreadLeave();
    }).detach();
    return true;
  } catch (...) {
    // No thread could be made: the answer says so.
    return false;
  }
}

}  // namespace orv
