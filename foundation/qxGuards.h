#pragma once
// Scope guards: the one way this code base runs an undo step when a scope ends early, and holds a
// critical section for the length of a scope. Use them instead of catch-and-rethrow blocks and hand
// Enter/Leave pairs.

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

// Holds a critical section (anything with Enter and Leave) from construction to the end of the
// scope. A nil lock is accepted and guards nothing; Unlock() leaves early, and the destructor then
// does nothing.
template <class L>
class TLockGuardOf {
 public:
  explicit TLockGuardOf(L* lock) : FLock(lock) {
    if (FLock) FLock->Enter();
  }
  TLockGuardOf(const TLockGuardOf&) = delete;
  TLockGuardOf& operator=(const TLockGuardOf&) = delete;
  ~TLockGuardOf() { Unlock(); }

  void Unlock() {
    if (FLock) std::exchange(FLock, nullptr)->Leave();
  }
  bool Locked() const { return FLock != nullptr; }

 private:
  L* FLock;
};

using TLockGuard = TLockGuardOf<TCriticalSection>;
using TSafeLockGuard = TLockGuardOf<TSafeCriticalSection>;

}  // namespace orv
