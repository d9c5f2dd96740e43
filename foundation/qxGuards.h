#pragma once
// Scope guards: the one way this code base runs an undo step when a scope ends early, and holds a
// critical section for the length of a scope. Use them instead of catch-and-rethrow blocks and hand
// Enter/Leave pairs.

#include <type_traits>
#include <utility>

#include "foundation/vuViziriv2.h"

namespace orv {

// Runs its action when the scope ends, whether by return, break or exception, unless Dismiss() was
// called first (the success path). The action must not throw.
template <class F>
class TScopeGuard {
 public:
  explicit TScopeGuard(F action) noexcept(std::is_nothrow_move_constructible_v<F>)
      : FAction(std::move(action)) {}
  TScopeGuard(TScopeGuard&& other) noexcept(std::is_nothrow_move_constructible_v<F>)
      : FAction(std::move(other.FAction)), FActive(std::exchange(other.FActive, false)) {}
  TScopeGuard(const TScopeGuard&) = delete;
  TScopeGuard& operator=(const TScopeGuard&) = delete;
  TScopeGuard& operator=(TScopeGuard&&) = delete;
  ~TScopeGuard() {
    if (FActive) FAction();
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
