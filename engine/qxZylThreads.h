#pragma once
// Worker threads with a message queue of their own (TZylThread on a plain thread, TZylThread2 on an
// application post monitor), and the deferred-disposal thread (TKillThread) that frees stopping
// workers once they have stopped, so that the main thread never blocks on one.

#include <cstdint>
#include <vector>

#include "app/qxAppPostman.h"
#include "engine/qxThreadEventList.h"
#include "foundation/SysObj.h"
#include "foundation/qxMonitors.h"
#include "foundation/vuViziriv2.h"

namespace orv {

// A thread that runs Initializer, MainLoop until aborted, and Finalizer. Whatever way the body
// ends, the queue is closed, so that no sender waits on a thread that no longer drains it.
class TZylThread : public TThread {
 public:
  TZylThread();
  void Dispose() override;
  void ThreadProc() override;
  // Closes the queue, then sets the abort flag.
  void Abort() override;

  // The queue's first handler; empty here.
  virtual void DoPerformEvent(TThreadEventList* sender, uint32_t id, TRefObject* data, bool& handled);
  virtual void Initializer() {}
  // Clears Started; an exception it raises is swallowed.
  virtual void Finalizer();
  // One step of the work, with its own wait (WaitForMessage).
  virtual void MainLoop() = 0;
  // Started := whether the thread could be started.
  virtual bool Start();
  // Abort, then waits for the body without limit (at once when it never ran).
  virtual void Stop();

  TThreadEventList* GetQueue() const { return Queue.Get(); }
  bool GetStarted() const { return Started; }

 protected:
  // Sleeps until a message is queued, the thread is told to stop, or Ms have passed: a worker with
  // nothing to do wakes for its messages only. Back at once when one is queued already.
  void WaitForMessage(uint32_t ms);

  TRef<TThreadEventList> Queue;      // NOLINT(readability-identifier-naming): the design's name
  std::atomic<bool> Started{false};  // NOLINT(readability-identifier-naming): the design's name

 private:
  void PerformEvent(TThreadEventList* sender, uint32_t id, TRefObject* data, bool& handled) {
    DoPerformEvent(sender, id, data, handled);
  }
  // The queue's event, set for each queued message and by Abort.
  TRef<TEventMPSemaphore> FMessageEvent;
};

// The same life on a post monitor's activity.
class TZylThread2 : public TAppPostMonitor {
 public:
  TZylThread2();
  void ThreadProc() override;
  // Starts the activity once; Started records the result.
  virtual bool Start();
  // Abort, then waits until the activity has ended.
  virtual void Stop();
  virtual void Initializer() {}
  virtual void Finalizer() {}
  virtual void MainLoop() = 0;

  bool GetStarted() const { return Started; }

 protected:
  std::atomic<bool> Started{false};  // NOLINT(readability-identifier-naming): the design's name
};

struct TKillItem {
  TRef<TRefObject> Obj;
  bool Wait = false;
};

// A growable array: room for 8 entries first, doubling when full.
class TKillItemList {
 public:
  void Add(TRef<TRefObject> obj, bool wait);
  // Takes out the first entry; false when empty.
  bool TakeFirst(TKillItem& item);
  void Delete(int32_t index);
  int32_t GetCount() const { return Count; }
  TKillItem& operator[](int32_t index) { return FItems[static_cast<size_t>(index)]; }

 private:
  std::vector<TKillItem> FItems;  // its size is the capacity
  int32_t Count = 0;              // NOLINT(readability-identifier-naming): the design's name
};

class TKillThread : public TActiveMonitor {
 public:
  // The thread starts once the object is whole.
  explicit TKillThread(uint32_t waitTimeout);
  void AfterConstruction() override;
  void Dispose() override;

  // Frees obj on the kill thread. A thread object is told to stop and freed once its body has ended,
  // so that its teardown runs here and is over before this thread ends.
  void Add(TRef<TRefObject> obj);
  // Frees a monitor that was told to stop once its activity has ended (any other object at once).
  void AddWait(TRef<TRefObject> monitor);

  int32_t GetPendingWaits();

 protected:
  void Thread();
  // Frees the entries of WaitList whose activity has ended.
  void SweepWaitList();
  // True once Monitor's activity has ended; false after WaitTimeout, or at once when this thread is
  // told to end (the engine's end then waits for the worker itself).
  bool WaitStopped(TActiveMonitor* monitor);
  // Frees a plain entry: a thread object once its body has ended (ThreadEndWaitMs at most).
  void FreeEntry(TRef<TRefObject>& obj);

  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TKillItemList KillList;  // under the monitor
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TKillItemList WaitList;    // the kill thread's alone
  uint32_t WaitTimeout;      // NOLINT(readability-identifier-naming): the design's name
  int32_t PendingWaits = 0;  // NOLINT(readability-identifier-naming): the design's name

 public:
  // How long the thread waits for the body of a thread object handed to Add. A body that takes
  // longer frees the object itself when it ends (and the program's end waits for it).
  static constexpr uint32_t ThreadEndWaitMs = 10000;
};

}  // namespace orv
