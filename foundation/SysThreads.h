#pragma once
// Small value records over the run time's recursive critical sections and events. The monitors are
// built on them. They carry no reference count: the owner calls Init before use and Free after.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace orv {

// A time-out above this waits without limit.
constexpr uint32_t SYSEVENT_MAXWAIT = 0x7FFFFFFEu;

// One recursive critical section.
struct TSysCriticalSection {
  std::optional<std::recursive_mutex> Section;

  void Init();
  void Free();
  // True when the section was entered without waiting.
  bool TryEnter();
  void Enter();
  void Leave();
};

// The run time's event: a flag that a wait consumes (auto-reset), with a condition to sleep on.
struct TSysEvent {
  std::mutex Mutex;
  std::condition_variable Cond;
  bool Signaled = false;

  // Wakes one waiter or, with none waiting, leaves the signal set.
  void Set();
  void Reset();
  // Waits for the signal and consumes it; true when it came within the time-out.
  bool Wait(uint32_t milliseconds);
};

// Auto-reset event: a successful wait consumes the signal.
struct TAutoEvent {
  std::unique_ptr<TSysEvent> Handle;

  void Init();
  void Free();
  void SetEvent();
  void ResetEvent();
  // Waits up to the given milliseconds (above SYSEVENT_MAXWAIT without limit). True when the wait
  // took a signal, false at the time-out.
  bool Wait(uint32_t milliseconds);
  bool IsAssigned() const { return Handle != nullptr; }
};

// Manual-reset event made of an auto-reset one: a waiter that passes signals the event again while
// it is still set, so every waiter passes until ResetEvent. SetEvent and ResetEvent are serialised
// by the users; Signaled is atomic only so that waiters may read it meanwhile.
struct TManualEvent {
  std::unique_ptr<TSysEvent> Handle;
  std::atomic<bool> Signaled{false};

  void Init();
  void Free();
  void SetEvent();
  void ResetEvent();
  // As TAutoEvent.Wait; true when the wait passed.
  bool Wait(uint32_t milliseconds);
  bool IsAssigned() const { return Handle != nullptr; }
};

}  // namespace orv
