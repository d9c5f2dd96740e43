#pragma once
// Repeating a system call that a signal interrupted before it did anything. Every call of the
// foundation that may fail with EINTR goes through these, so none forgets the retry.

#include <cerrno>

namespace orv {

// Calls call() until it does not fail with -1 and errno EINTR; its last result.
template <class F>
auto RetryOnInterrupt(F&& call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// The same for calls that return the error number instead of setting errno (posix_fallocate).
template <class F>
int RetryOnInterruptedError(F&& call) {
  for (;;) {
    const int error = call();
    if (error != EINTR) return error;
  }
}

}  // namespace orv
