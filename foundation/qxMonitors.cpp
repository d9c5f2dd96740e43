#include "foundation/qxMonitors.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>

#include "foundation/SysLock.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "foundation/zuVed.h"

namespace orv {

namespace {

// Active monitors that have started an activity and are not yet disposed (see CountActivity).
int32_t ActivityCount = 0;

TSysCriticalSection GlobalLock;
std::atomic<bool> GlobalReady{false};

void InitQxMonitors() {
  GlobalLock.Init();
  GlobalReady = true;
}

// How long the end of the program waits for running workers: activities and plain thread bodies.
constexpr std::chrono::milliseconds kEndWait{10000};

void FinalizeQxMonitors() {
  try {
    // A plain worker thread whose owner let it go before it ended frees its object on its own
    // thread: the wait covers that teardown as well, so the units that end after this one (the leak
    // report last) find nothing of it in flight. Both waits share the one deadline: the bodies get
    // what the activities left of it.
    const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + kEndWait;
    WaitActivities(static_cast<int32_t>(kEndWait.count()));
    WaitThreadBodies(deadline);
  } catch (...) {
    // The end goes on whatever happened while waiting.
    LogCaughtException("qxMonitors.Finalize");
  }
  // Under the lock, so that a holder leaves before the switch. The lock itself stays: a late caller
  // may still be on its way into GlobalEnter, and it goes with the process.
  GlobalLock.Enter();
  GlobalReady = false;
  GlobalLock.Leave();
}

TUnitRegistration QxMonitorsUnit(uo_qxMonitors, "qxMonitors", InitQxMonitors, FinalizeQxMonitors);

// Counts one started activity while a share of the result is held: by its monitor until the
// monitor is disposed, and by its thread's body until it has returned. So the count drops only once
// the thread object is gone as well, and nothing of the activity is left for the leak report.
std::shared_ptr<void> CountActivity() {
  InterlockedIncrement(ActivityCount);
  return std::shared_ptr<void>(nullptr, [](void*) { InterlockedDecrement(ActivityCount); });
}

std::u16string Widen(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

}  // namespace

bool GlobalEnter() {
  if (!GlobalReady) return false;
  GlobalLock.Enter();
  if (!GlobalReady) {  // the unit ended while this thread waited
    GlobalLock.Leave();
    return false;
  }
  return true;
}

void GlobalLeave() {
  if (GlobalReady) GlobalLock.Leave();
}

int32_t WaitActivities(int32_t milliseconds) {
  const uint32_t start = TimeGetTime();
  while (std::atomic_ref<int32_t>(ActivityCount).load() > 0) {
    Sleep(10);
    if (static_cast<int64_t>(TimeGetTime() - start) >= milliseconds) break;
  }
  return std::atomic_ref<int32_t>(ActivityCount).load();
}

// ---------------------------------------------------------------------------------------------
// TMonitor

TMonitor::TMonitor() {
  Event.Init();
  MonitorLock.Init();
  AwaitLock.Init();
}

void TMonitor::Dispose() {
  MonitorLock.Free();
  AwaitLock.Free();
  Event.Free();
  TRefObject::Dispose();
}

void TMonitor::Lock() {
  LockInt();
}

void TMonitor::LockInt() {
  MonitorLock.Enter();
  ++Depth;
  auto undo = MakeScopeGuard([this] {
    if (--Depth == 0) MonitorLock.Leave();
  });
  if (Depth > 1) MonitorLock.Leave();
  Event.SetEvent();
  undo.Dismiss();
}

void TMonitor::Unlock() {
  if (--Depth == 0) MonitorLock.Leave();
}

void TMonitor::Await() {
  AwaitLock.Enter();
  Event.ResetEvent();  // wake-ups from before this wait do not count
  const int32_t depth = Depth;
  Depth = 0;
  MonitorLock.Leave();
  Sleep(0);
  Event.Wait(INFINITE_TIMEOUT);
  AwaitLock.Leave();
  // Waits until the thread whose entry woke us has left the monitor.
  MonitorLock.Enter();
  Depth = depth;
  Event.SetEvent();  // pass the wake-up on to another waiter
}

void TMonitor::AwaitEx(uint32_t milliseconds) {
  const int32_t depth = Depth;
  Depth = 0;
  MonitorLock.Leave();
  Sleep(static_cast<int32_t>(std::min<uint32_t>(milliseconds, std::numeric_limits<int32_t>::max())));
  MonitorLock.Enter();
  Depth = depth;
  Event.SetEvent();
}

// ---------------------------------------------------------------------------------------------
// TActiveThread

TActiveThread::TActiveThread(std::u16string_view name) : TThread(name) {}

bool TActiveThread::Start(TActiveMonitor* monitor) {
  ORV_ASSERT(monitor != nullptr, "Start: no monitor");
  if (!monitor) return false;
  ORV_ASSERT(monitor->RefCount() > 0, "Start: the monitor holds no reference");
  if (!Activity) return false;
  monitor->_AddRef();
  Monitor = monitor;
  monitor->Thread = TRef<TActiveThread>(this);
  monitor->FCounted = CountActivity();
  FBodyGuard = monitor->FCounted;
  if (Execute()) return true;
  FBodyGuard.reset();
  monitor->FCounted.reset();
  Monitor = nullptr;
  monitor->Thread = nullptr;
  Free(monitor);
  return false;
}

void TActiveThread::ThreadProc() {
  DisableAllFPUExceptions();
  TActiveMonitor* monitor = Monitor;
  if (!monitor) return;
  bool entered = false;
  if (monitor->State == as_Starting) {
    // The plain entry: the monitor's own Lock would wait for the very start announced here.
    monitor->LockInt();
    entered = true;
    monitor->State = as_Working;
  }
  try {
    Activity();
  } catch (...) {
    // An activity ends as if it had returned, whatever it raised; the log says what that was.
    LogCaughtException("TActiveMonitor.Activity");
  }
  if (!entered) monitor->LockInt();
  monitor->State = as_Closed;
  Monitor = nullptr;
  monitor->Unlock();
  // May be the last reference: the monitor then goes here and gives up this thread object, which
  // the body's own reference keeps alive until the body has returned.
  Free(monitor);
}

// ---------------------------------------------------------------------------------------------
// TActiveMonitor

void TActiveMonitor::Dispose() {
  TMonitor::Dispose();
  if (Thread) {
    ORV_ASSERT(Thread->GetMonitor() == nullptr, "Dispose: the activity is still running");
    Thread.Reset();
    FCounted.reset();
  }
}

void TActiveMonitor::Lock() {
  LockInt();
  while (State == as_Starting) Await();
}

void TActiveMonitor::Abort() {
  Lock();
  Aborted = true;
  Unlock();
}

bool TActiveMonitor::StartActivity(TProcedure activity, bool startLocked) {
  ORV_ASSERT(static_cast<bool>(activity), "StartActivity: empty activity");
  {
    std::lock_guard<std::mutex> start(FStartLock);
    if (Thread) return false;  // a monitor runs one activity in its life
    State = startLocked ? as_Starting : as_Working;
    TRef<TActiveThread> thread = New<TActiveThread>(u"ActiveThread:" + Widen(ClassName()));
    thread->Activity = activity;
    if (thread->Start(this)) return true;  // counted by Start
    // No activity will take over: a state left at as_Starting would hold up every later Lock.
    State = as_NotStarted;
  }
  // Wake those already waiting in Lock for the start, so that they see it will not come.
  LockInt();
  Unlock();
  return false;
}

void TActiveMonitor::WaitCloseActivity() {
  Lock();
  while (State == as_Working) Await();
  Unlock();
}

void TActiveMonitor::WaitActivityThreadEnd() {
  TRef<TActiveThread> thread;
  {
    std::lock_guard<std::mutex> start(FStartLock);
    thread = Thread;
  }
  if (thread) thread->WaitThreadExit();
}

bool TActiveMonitor::WaitCloseActivityEx(uint32_t milliseconds) {
  if (milliseconds == INFINITE_TIMEOUT) {
    WaitCloseActivity();
    return true;
  }
  Lock();
  const uint32_t start = TimeGetTime();
  for (;;) {
    const uint32_t elapsed = TimeGetTime() - start;
    if (elapsed >= milliseconds || State != as_Working) break;
    AwaitEx(milliseconds - elapsed);
  }
  const bool result = State != as_Working;
  Unlock();
  return result;
}

// ---------------------------------------------------------------------------------------------
// TPostBox

bool TPostBox::PostMessage(int32_t code, TRefObject* obj) {
  const TLockGuardOf lock(this);
  bool result = false;
  if (!Closed) result = PostMessageInt(code, obj);
  if (!result) Free(obj);
  return result;
}

void TPostBox::Close() {
  Lock();
  if (!Closed) {
    Closed = true;
    CloseNotify();
  }
  Unlock();
}

bool TPostBox::IsClosed() {
  Lock();
  const bool closed = Closed;
  Unlock();
  return closed;
}

}  // namespace orv
