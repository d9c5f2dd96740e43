/*
 * Puts the behaviour behind the small records of critical sections and events. Both kinds of event
 * sleep on one auto-reset flag under a mutex, and the manual one raises it again after a wait.
 * Init comes first, because entering, setting and waiting go straight to the object it makes.
 */
#include "foundation/SysThreads.h"

#include <chrono>

namespace orv {

// ---------------------------------------------------------------------------------------------
// TSysCriticalSection

void TSysCriticalSection::Init() {
  Section.emplace();
}

void TSysCriticalSection::Free() {
  Section.reset();
}

bool TSysCriticalSection::TryEnter() {
  // The thread that already holds the section succeeds again, and owes one Leave for each
  // successful entry.
  return Section->try_lock();
}

void TSysCriticalSection::Enter() {
  Section->lock();
}

void TSysCriticalSection::Leave() {
  Section->unlock();
}

// ---------------------------------------------------------------------------------------------
// TSysEvent

void TSysEvent::Set() {
  std::lock_guard<std::mutex> lock(Mutex);
  Signaled = true;
  // One signal lets one waiter through, so waking a single thread is enough.
  Cond.notify_one();
}

void TSysEvent::Reset() {
  std::lock_guard<std::mutex> lock(Mutex);
  Signaled = false;
}

bool TSysEvent::Wait(uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(Mutex);
  // 0x7FFFFFFE itself is still a timed wait; 0x7FFFFFFF and above have no limit.
  if (milliseconds > SYSEVENT_MAXWAIT) {
    Cond.wait(lock, [this] { return Signaled; });
  } else if (!Cond.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return Signaled; })) {
    return false;
  }
  // Cleared while the mutex is still held, so two waiters cannot take the same signal.
  Signaled = false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// TAutoEvent

void TAutoEvent::Init() {
  Handle = std::make_unique<TSysEvent>();
}

void TAutoEvent::Free() {
  Handle.reset();
}

void TAutoEvent::SetEvent() {
  Handle->Set();
}

void TAutoEvent::ResetEvent() {
  Handle->Reset();
}

bool TAutoEvent::Wait(uint32_t milliseconds) {
  return Handle->Wait(milliseconds);
}

// ---------------------------------------------------------------------------------------------
// TManualEvent

void TManualEvent::Init() {
  Handle = std::make_unique<TSysEvent>();
  Signaled = false;
}

void TManualEvent::Free() {
  ResetEvent();
  Handle.reset();
}

void TManualEvent::SetEvent() {
  if (!Signaled) {
    // Raised before the handle is set: a waiter woken at once must see it true to pass the signal
    // on.
    Signaled = true;
    Handle->Set();
  }
}

void TManualEvent::ResetEvent() {
  if (Signaled) {
    Signaled = false;
    Handle->Reset();
  }
}

bool TManualEvent::Wait(uint32_t milliseconds) {
  const bool passed = Handle->Wait(milliseconds);
  // The wait consumed the signal; put it back for the next waiter while the event stays set.
  if (Signaled) Handle->Set();
  return passed;
}

}  // namespace orv
