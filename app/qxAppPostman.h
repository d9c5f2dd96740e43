#pragma once
// The post office: a worker thread hands a result to an object on the main thread. A receiver asks
// AppPostman for a post box with a receive procedure; workers post (or send) a code with an object to
// the box, and the receive procedure is called with them on the main thread. All boxes share one
// event id of App, so deliveries to all boxes keep the order of posting. Closing a box stops
// deliveries to it; messages already queued for it are freed without a call.
//
// TAppPostMonitor joins a worker activity with its own post box: ThreadProc runs on the monitor's
// thread and reports to the main thread through PostCallback.

#include <cstdint>

#include "app/qxEventUtils.h"
#include "foundation/qxLists.h"
#include "foundation/qxMonitors.h"

namespace orv {

using TReceiveProc = TMethod<void(int32_t msg, TRefObject* obj)>;

class TAppPostBox;
class TMessageItem;

class TAppPostman : public TMonitor {
 public:
  TAppPostman();
  // Messages must all be delivered; observers still linked are unlinked.
  void Dispose() override;

  // A box holding a reference to this postman; the caller owns it.
  TRef<TAppPostBox> AllocPostBox(TReceiveProc proc);
  // Queues the item on App; false when App is missing or terminating.
  bool Post(TMessageItem* item);
  // Performs the item on App (at once on the main thread, else waits); nothing when App is missing
  // or terminating.
  void Send(TMessageItem* item);
  // Delivers one message on the main thread.
  void AppEvent(TRefObject* sender, uint32_t eventID, TRefObject* data);

  int32_t MessageCount();
  uint32_t GetEventID() const { return EventID; }

  TNotifyItem* Notifiers = nullptr;  // observers of deliveries (no references)

 protected:
  friend class TMessageItem;
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TRef<TList> Messages;  // posted, not yet delivered; not counted (each item frees itself)
  // 0 until the first message
  uint32_t EventID = 0;  // NOLINT(readability-identifier-naming): the design's name
  // The application EventID belongs to; a postman that outlives an application takes a new id on
  // the next one.
  int32_t FEventAppSerial = 0;

 private:
  // Under the postman's lock: EventID of the live App, registered on first use.
  uint32_t TakeEventID();
};

// One message on its way.
class TMessageItem : public TRefObject {
 public:
  // Gives up Obj and the box.
  void Dispose() override;

  bool Delivered = false;
  int32_t Msg = 0;
  TRef<TRefObject> Obj;
  TRef<TAppPostBox> Box;
};

class TAppPostBox : public TPostBox {
 public:
  TAppPostBox(TAppPostman* postman, TReceiveProc proc);
  void Dispose() override;
  // Performs the message on the main thread (or waits for it); whether the receiver got it. The
  // object is given up in every case.
  bool SendMessage(int32_t msg, TRefObject* obj) override;
  // Calls the receive procedure when the box still has one.
  void DoCallback(int32_t msg, TRefObject* obj);

  TAppPostman* GetPostman() const { return Postman.Get(); }

 protected:
  bool PostMessageInt(int32_t msg, TRefObject* obj) override;
  void CloseNotify() override;

  TRef<TAppPostman> Postman;  // NOLINT(readability-identifier-naming): the design's name
  TReceiveProc ReceiveProc;   // NOLINT(readability-identifier-naming): the design's name
};

// A worker activity with a thread and a post box of its own.
class TAppPostMonitor : public TActiveMonitor {
 public:
  explicit TAppPostMonitor(bool startNow);
  // The thread starts only once the object is whole.
  void AfterConstruction() override;
  void Dispose() override;
  // Closes the box, then tells the activity to stop.
  void Abort() override;
  // Called on the main thread with each message the worker posted to Box.
  virtual void PostCallback(int32_t msg, TRefObject* obj) = 0;
  virtual bool StartThread(bool startLocked = false);
  // The worker's body, on the monitor's thread.
  virtual void ThreadProc() = 0;

  // Aborts, waits until the activity has ended and gives up the monitor.
  static void StopAndFree(TRef<TAppPostMonitor> monitor);

  TAppPostBox* GetBox() const { return Box.Get(); }

 protected:
  TRef<TAppPostBox> Box;  // NOLINT(readability-identifier-naming): the design's name

 private:
  void ReceiveMessage(int32_t msg, TRefObject* obj) { PostCallback(msg, obj); }
  void RunThreadProc() { ThreadProc(); }
  bool FStartNow;
};

// An observer of the postman's deliveries.
class TPostmanEventNotifier : public TCallbackNotifyItem {
 public:
  explicit TPostmanEventNotifier(TAppPostman* postman);
  void Dispose() override;

  TRef<TAppPostman> Postman;
};

// The post office of the program: made by the unit's start, freed by its end.
extern TAppPostman* AppPostman;

}  // namespace orv
