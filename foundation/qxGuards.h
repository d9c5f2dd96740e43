#pragma once
// Scope guards: the one way this code base runs an undo step when a scope ends early, and holds a
// lock for the length of a scope. Use them instead of catch-and-rethrow blocks and hand Enter/Leave
// or Lock/Unlock pairs.

#include <exception>
#include <type_traits>
#include <utility>

#include "foundation/vuViziriv2.h"

namespace orv {

// Runs its action when the scope ends, whether by return, break or exception, unless Dismiss() was
// called first (the success path). An exception the action raises on a normal way out reaches the
// caller, as the same code written after the scope's last statement would; while an exception is
// already passing, the action's own exception is dropped and the first one goes on (two at once
// would end the process).
template <class F>
class TScopeGuard {
 public:
  explicit TScopeGuard(F action) noexcept(std::is_nothrow_move_constructible_v<F>)
      : FAction(std::move(action)), FUncaught(std::uncaught_exceptions()) {}
  TScopeGuard(TScopeGuard&& other) noexcept(std::is_nothrow_move_constructible_v<F>)
      : FAction(std::move(other.FAction)),
        FActive(std::exchange(other.FActive, false)),
        FUncaught(other.FUncaught) {}
  TScopeGuard(const TScopeGuard&) = delete;
  TScopeGuard& operator=(const TScopeGuard&) = delete;
  TScopeGuard& operator=(TScopeGuard&&) = delete;
  ~TScopeGuard() noexcept(false) {
    if (!FActive) return;
    FActive = false;
    if (std::uncaught_exceptions() <= FUncaught) {
      FAction();
      return;
    }
    try {
      FAction();
    } catch (...) {
      // Unwinding already: the exception that ends the scope is the one the caller must see.
    }
  }

  // The scope succeeded: the action will not run.
  void Dismiss() noexcept { FActive = false; }
  // Runs the action now (once) instead of at the end of the scope.
  void Run() {
    if (FActive) {
      FActive = false;
      FAction();
    }
  }

 private:
  F FAction;
  bool FActive = true;
  int FUncaught;  // exceptions in flight where the guard was made
};

template <class F>
[[nodiscard]] TScopeGuard<F> MakeScopeGuard(F action) {
  return TScopeGuard<F>(std::move(action));
}

// Holds a lock from construction to the end of the scope: a critical section (Enter and Leave) or a
// monitor or list (Lock and Unlock; an object with both pairs is taken by Lock and Unlock, since
// there Enter and Leave mean something else, such as a semaphore's slots). A nil lock is accepted
// and guards nothing; Unlock() leaves early, and the destructor then does nothing. Class template
// argument deduction names the type: `const TLockGuardOf guard(this);`.
template <class L>
class TLockGuardOf {
 public:
  explicit TLockGuardOf(L* lock) : FLock(lock) {
    if (FLock) Acquire(FLock);
  }
  TLockGuardOf(const TLockGuardOf&) = delete;
  TLockGuardOf& operator=(const TLockGuardOf&) = delete;
  ~TLockGuardOf() { Unlock(); }

  void Unlock() {
    if (FLock) Release(std::exchange(FLock, nullptr));
  }
  bool Locked() const { return FLock != nullptr; }

 private:
  static constexpr bool kLockShape = requires(L * l) {
    l->Lock();
    l->Unlock();
  };
  static void Acquire(L* lock) {
    if constexpr (kLockShape)
      lock->Lock();
    else
      lock->Enter();
  }
  static void Release(L* lock) {
    if constexpr (kLockShape)
      lock->Unlock();
    else
      lock->Leave();
  }

  L* FLock;
};

using TLockGuard = TLockGuardOf<TCriticalSection>;
using TSafeLockGuard = TLockGuardOf<TSafeCriticalSection>;

}  // namespace orv
