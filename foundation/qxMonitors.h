#pragma once
// Monitors: a recursive lock with a wake-up event on which a holder waits for the other threads'
// activity (TMonitor); a monitor that runs one activity on a thread of its own and tracks its state
// (TActiveMonitor); a monitor that accepts messages until it is closed (TPostBox). Started
// activities are counted until their monitors go, so that the end of the program can wait for them.
//
// A return from Await says only that another thread has entered and left the monitor (or ended a
// wait): users wait in a loop that tests their condition inside the monitor.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/SysObj.h"
#include "foundation/SysThreads.h"
#include "foundation/vuViziriv2.h"
#include "foundation/ziZevod.h"

namespace orv {

class TMonitor : public TRefObject {
 public:
  TMonitor();
  void Dispose() override;

  // Enters the monitor; in TMonitor the plain entry LockInt.
  virtual void Lock();
  // The plain entry: recursive, and every entry, nested ones too, wakes a waiting thread.
  void LockInt();
  // Leaves one level; leaving does not wake anybody.
  void Unlock();
  // Called by the holder: frees the monitor whatever its depth until another thread has entered
  // and left it, then holds it again at the same depth.
  void Await();
  // Called by the holder: frees the monitor for the full given time, then holds it again.
  void AwaitEx(uint32_t milliseconds);

 protected:
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TAutoEvent Event;  // the wake-up event
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TSysCriticalSection MonitorLock;  // the lock itself, held at one level however deep the holder nests
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TSysCriticalSection AwaitLock;  // one thread at a time waits in Await
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  int32_t Depth = 0;  // entries of the holder; 0 when the monitor is free
};

enum TActivityState : uint8_t {
  as_NotStarted = 0,
  as_Starting = 1,
  as_Working = 2,
  as_Closed = 3,
};

class TActiveMonitor;

// The thread of an activity. It holds one reference on its monitor from Start until its last step.
class TActiveThread : public TThread {
 public:
  explicit TActiveThread(std::u16string_view name);

  void ThreadProc() override;
  // Links the thread with the monitor and starts it; false when Activity is empty or no thread
  // could be started.
  bool Start(TActiveMonitor* monitor);
  // The monitor it serves; nil before Start and after the activity has ended.
  TActiveMonitor* GetMonitor() const { return Monitor; }

  TProcedure Activity;  // what the thread runs

 protected:
  std::atomic<TActiveMonitor*> Monitor{nullptr};  // NOLINT(readability-identifier-naming): the design's name
};

class TActiveMonitor : public TMonitor {
 public:
  void Dispose() override;
  // Enters, and waits while the activity is starting, so that nobody gets in before it has taken
  // over the monitor.
  void Lock() override;
  // Sets the abort flag inside the monitor; the activity polls it.
  virtual void Abort();

  // Runs the activity on a thread of its own. With startLocked the activity holds the monitor from
  // its start and lets others in only while it waits. False when an activity was started before on
  // this monitor, when the activity is empty or when no thread could be started.
  bool StartActivity(TProcedure activity, bool startLocked);
  // Waits without limit until the activity is no longer working.
  void WaitCloseActivity();
  // True when the activity is no longer working within the given milliseconds (INFINITE_TIMEOUT
  // waits without limit). A working activity costs the full time.
  bool WaitCloseActivityEx(uint32_t milliseconds);
  // Waits without limit until the activity's thread has ended. The thread gives up its reference to
  // the monitor only after the activity closed: a release after this wait is then the caller's own,
  // and what the monitor holds goes on the caller's thread, not later on the activity's.
  void WaitActivityThreadEnd();

  TActivityState GetState() const { return State; }
  bool GetAborted() const { return Aborted; }

 protected:
  friend class TActiveThread;

  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TRef<TActiveThread> Thread;  // nil until an activity is started; kept to the end
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  std::atomic<TActivityState> State{as_NotStarted};  // changed inside the monitor
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  std::atomic<bool> Aborted{false};  // set by Abort, read by the activity

 private:
  std::mutex FStartLock;           // serialises StartActivity
  std::shared_ptr<void> FCounted;  // this monitor's share of the count of its started activity
};

// A monitor that accepts messages until it is closed.
class TPostBox : public TMonitor {
 public:
  // Hands (code, obj) to the receiver unless the box is closed. The object is always consumed:
  // when the post is refused, one reference of it is given up.
  bool PostMessage(int32_t code, TRefObject* obj);
  // No further posting; a second Close does nothing.
  void Close();
  bool IsClosed();

 protected:
  virtual bool PostMessageInt(int32_t code, TRefObject* obj) = 0;
  // Run once, inside the monitor, by the first Close.
  virtual void CloseNotify() {}

 public:
  virtual bool SendMessage(int32_t code, TRefObject* obj) = 0;

 protected:
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  bool Closed = false;  // read and written inside the monitor
};

// One process-wide lock that is safe to call before the unit has started and after it has ended
// (it then does nothing). GlobalEnter returns whether it entered; only then call GlobalLeave.
bool GlobalEnter();
void GlobalLeave();

// Waits in 10 ms steps, up to the given milliseconds, until no started activity is counted any more;
// returns the number still counted.
int32_t WaitActivities(int32_t milliseconds);

}  // namespace orv
