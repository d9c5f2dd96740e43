#include "app/qxApplication.h"

#include <atomic>

#include "foundation/SysLock.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "foundation/zuVed.h"

namespace orv {

TApplication* App = nullptr;
TCreateApplicationProc CreateQxApplication = nullptr;
int32_t ExitCode = 0;
TOpenFileCallBack OnOpenFileCallBack;
std::u16string LastOpenFileFN;

namespace {

std::atomic<int32_t> ApplicationCounter{0};

const TPortingHook CreateQxApplicationFilled("CreateQxApplication",
                                             [] { return CreateQxApplication != nullptr; });

}  // namespace

void TCallHandle::Dispose() {
  Proc = nullptr;
  Sender = nullptr;
  Param = 0;
  Data = nullptr;
  TRefObject::Dispose();
}

void TCallHandle::Cancel(TCallHandle* handle) {
  Free(handle);
}

TApplication::TApplication() : TPostEventListEx(1024, 1) {
  ORV_ASSERT(App == nullptr, "qxApplication: a second application object");
  FInstanceSerial = ++ApplicationCounter;
  AsyncCallID = RegisterNewEvent(TEventCallback::Of<&TApplication::AsyncCallCallback>(this));
  App = this;
}

void TApplication::Dispose() {
  if (!FEndEventPerformed) {
    try {
      PerformEndEvent();
    } catch (...) {
      // The application goes all the same.
      LogCaughtException("TApplication.Dispose");
    }
  }
  UnregisterEvent(AsyncCallID, TEventCallback::Of<&TApplication::AsyncCallCallback>(this));
  if (App == this) App = nullptr;
  TPostEventListEx::Dispose();
}

void TApplication::PerformEndEvent() {
  FEndEventPerformed = true;
  Perform(this, 0, nullptr);
}

void TApplication::Terminate() {
  if (Terminated) return;
  Terminated = true;
}

void TApplication::WaitMessage(uint32_t) {
  Sleep(1);
}

TCallHandle* TApplication::AsyncCall(TAsyncCallEventProc proc, TRefObject* sender, int32_t param,
                                     TRef<TRefObject> data) {
  TRef<TCallHandle> handle = New<TCallHandle>();
  handle->Proc = proc;
  handle->Sender = sender;
  handle->Param = param;
  handle->Data = std::move(data);
  // One reference for the queue, one for the caller.
  Post(AsyncCallID, TRef<TRefObject>(handle.Get()));
  if (handle->RefCount() > 1) return handle.Detach();
  return nullptr;  // refused: the queue dropped its reference, the handle and its data go now
}

void TApplication::AsyncCallCallback(TRefObject* sender, uint32_t eventID, TRefObject* data) {
  ORV_ASSERT(sender == this, "qxApplication: async call from another list");
  ORV_ASSERT(eventID == AsyncCallID, "qxApplication: async call with another id");
  auto* handle = dynamic_cast<TCallHandle*>(data);
  ORV_ASSERT(handle != nullptr, "qxApplication: async call without handle");
  if (!handle || handle->RefCount() < 2) return;  // cancelled by its caller
  // A performed call consumes the caller's reference, also when it raised: the caller cannot
  // cancel a call that has run, so nobody else would give that reference up.
  const auto consume = MakeScopeGuard([handle] {
    if (handle->RefCount() > 1) handle->_Release();
  });
  if (handle->Proc) handle->Proc(handle->Sender, handle->Param, handle->Data.Get());
}

}  // namespace orv
