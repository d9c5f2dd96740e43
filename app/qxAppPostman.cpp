#include "app/qxAppPostman.h"

#include "app/qxApplication.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "foundation/zuVed.h"

namespace orv {

TAppPostman* AppPostman = nullptr;

namespace {

void InitQxAppPostman() {
  AppPostman = New<TAppPostman>().Detach();
}

void FinalizeQxAppPostman() {
  FreeAndNil(AppPostman);
}

TUnitRegistration QxAppPostmanUnit(uo_qxAppPostman, "qxAppPostman", InitQxAppPostman, FinalizeQxAppPostman);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TAppPostman

TAppPostman::TAppPostman() : Messages(New<TList>()) {}

void TAppPostman::Dispose() {
  // Observers hold the postman, so none is normally left here; a plain notify item may be.
  while (Notifiers) Notifiers->Remove(Notifiers);
  if (Messages && Messages->Count() != 0)
    ORV_ASSERT_FAIL("Invalid Messages List at " + ClassName() + ".Dispose");
  // A message still queued must not reach a postman that has gone.
  if (EventID != 0 && App && App->GetInstanceSerial() == FEventAppSerial)
    App->UnregisterEvent(EventID, TEventCallback::Of<&TAppPostman::AppEvent>(this));
  Messages = nullptr;
  TMonitor::Dispose();
}

TRef<TAppPostBox> TAppPostman::AllocPostBox(TReceiveProc proc) {
  const TLockGuardOf<TMonitor> guard(this);
  return New<TAppPostBox>(this, proc);
}

int32_t TAppPostman::MessageCount() {
  const TLockGuardOf<TMonitor> guard(this);
  return Messages ? Messages->Count() : 0;
}

bool TAppPostman::Post(TMessageItem* item) {
  const TLockGuardOf<TMonitor> guard(this);
  if (!App || App->GetTerminated()) return false;
  Messages->Add(item);
  App->Post(TakeEventID(), TRef<TRefObject>(item));
  return true;
}

void TAppPostman::Send(TMessageItem* item) {
  uint32_t id;
  {
    const TLockGuardOf<TMonitor> guard(this);
    if (!App || App->GetTerminated()) return;
    id = TakeEventID();
  }
  // Outside the lock: a waiting sender never blocks the other posters.
  App->Send(id, item);
}

uint32_t TAppPostman::TakeEventID() {
  if (EventID == 0 || FEventAppSerial != App->GetInstanceSerial()) {
    EventID = App->RegiterEventID();
    FEventAppSerial = App->GetInstanceSerial();
    App->RegisterEvent(EventID, TEventCallback::Of<&TAppPostman::AppEvent>(this));
  }
  return EventID;
}

void TAppPostman::AppEvent(TRefObject*, uint32_t eventID, TRefObject* data) {
  auto* item = dynamic_cast<TMessageItem*>(data);
  if (!item) return;
  const auto tell = [&](TEventPhase phase) {
    try {
      PerformNotifyChain(Notifiers, phase, static_cast<int32_t>(eventID), item);
    } catch (...) {
      // Observers cannot stop a delivery.
      LogCaughtException("TAppPostman.AppEvent");
    }
  };
  tell(event_EventEnter);
  // The observers hear the end of the delivery however it ends.
  const auto leave = MakeScopeGuard([&] { tell(event_EventLeave); });
  {
    const TLockGuardOf<TMonitor> guard(this);
    Messages->Remove(item);
  }
  if (item->Box) item->Box->DoCallback(item->Msg, item->Obj.Get());
  item->Delivered = true;
}

// ---------------------------------------------------------------------------------------------
// TMessageItem

void TMessageItem::Dispose() {
  Obj = nullptr;
  // An item the queue dropped (the application began to end after the postman's test) was never
  // delivered: it leaves the list itself, so the list never names a freed item.
  if (Box && Box->GetPostman()) {
    TAppPostman* postman = Box->GetPostman();
    const TLockGuardOf<TMonitor> guard(postman);
    if (postman->Messages) postman->Messages->Remove(this);
  }
  Box = nullptr;
  TRefObject::Dispose();
}

// ---------------------------------------------------------------------------------------------
// TAppPostBox

TAppPostBox::TAppPostBox(TAppPostman* postman, TReceiveProc proc) : Postman(postman), ReceiveProc(proc) {}

void TAppPostBox::Dispose() {
  Postman = nullptr;
  TPostBox::Dispose();
}

bool TAppPostBox::PostMessageInt(int32_t msg, TRefObject* obj) {
  if (!ReceiveProc || !Postman) return false;
  TRef<TMessageItem> item = New<TMessageItem>();
  item->Msg = msg;
  item->Obj = TRef<TRefObject>::Adopt(obj);
  item->Box = TRef<TAppPostBox>(this);
  if (Postman->Post(item.Get())) return true;
  item->Obj.Detach();  // the caller's object is given up once, by PostMessage
  return false;
}

bool TAppPostBox::SendMessage(int32_t msg, TRefObject* obj) {
  TRef<TMessageItem> item = New<TMessageItem>();
  item->Msg = msg;
  item->Obj = TRef<TRefObject>::Adopt(obj);
  item->Box = TRef<TAppPostBox>(this);
  Lock();
  const bool open = static_cast<bool>(ReceiveProc) && Postman;
  Unlock();
  // A closed box takes nothing: the receiver would never be called.
  if (!open) return false;
  Postman->Send(item.Get());
  return item->Delivered;
}

void TAppPostBox::CloseNotify() {
  ReceiveProc = nullptr;
}

void TAppPostBox::DoCallback(int32_t msg, TRefObject* obj) {
  if (ReceiveProc) ReceiveProc(msg, obj);
}

// ---------------------------------------------------------------------------------------------
// TAppPostMonitor

TAppPostMonitor::TAppPostMonitor(bool startNow) : FStartNow(startNow) {
  ORV_ASSERT(AppPostman != nullptr, "qxAppPostman: no post office");
  if (AppPostman) Box = AppPostman->AllocPostBox(TReceiveProc::Of<&TAppPostMonitor::ReceiveMessage>(this));
}

void TAppPostMonitor::AfterConstruction() {
  TActiveMonitor::AfterConstruction();
  if (FStartNow) StartThread();
}

void TAppPostMonitor::Dispose() {
  // Messages still queued must not call into a monitor that has gone.
  if (Box) Box->Close();
  Box = nullptr;
  TActiveMonitor::Dispose();
}

void TAppPostMonitor::Abort() {
  if (Box) Box->Close();
  TActiveMonitor::Abort();
}

bool TAppPostMonitor::StartThread(bool startLocked) {
  return StartActivity(TProcedure::Of<&TAppPostMonitor::RunThreadProc>(this), startLocked);
}

void TAppPostMonitor::StopAndFree(TRef<TAppPostMonitor> monitor) {
  if (!monitor) return;
  monitor->Abort();
  monitor->WaitCloseActivity();
  monitor = nullptr;
}

// ---------------------------------------------------------------------------------------------
// TPostmanEventNotifier

TPostmanEventNotifier::TPostmanEventNotifier(TAppPostman* postman) : Postman(postman) {
  ORV_ASSERT(postman != nullptr, "qxAppPostman: notifier without postman");
  if (Postman) AddTo(Postman->Notifiers);
}

void TPostmanEventNotifier::Dispose() {
  if (Postman) {
    if (!Remove(Postman->Notifiers)) ORV_ASSERT_FAIL("AppPostman: Notifier not found");
    Postman = nullptr;
  }
  Callback = nullptr;
  TCallbackNotifyItem::Dispose();
}

}  // namespace orv
