/*
 * Turns queued requests into images and shadows on one worker thread and returns them by message.
 * NeedBitmap appends a task, MainLoop takes it by moving NextIndex past it, Process fills it, and
 * ReceivePostbox removes it from the list and runs the callback. A taken task therefore stays in
 * Tasks until its message arrives, and NextIndex splits the list into taken and waiting tasks.
 * Changes to the list have to keep that split right under the lock.
 */
#include "generators/qxZylTextThread.h"

#include <cmath>
#include <exception>

#include "foundation/SysLock.h"
#include "foundation/qxGuards.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/zuVed.h"
#include "text/qxTextImage.h"

namespace orv {

// Close waits for the worker this long at most.
constexpr uint32_t CloseWaitLimit = 499;
constexpr uint32_t CloseWaitStep = 100;

void TImageTask::Dispose() {
  Image.Reset();
  Shadow.Reset();
  TRefObject::Dispose();
}

// Without an AppPostman the box stays nil: tasks are still processed, but their results stay in
// the list until Close.
TAsynTextProducer::TAsynTextProducer(TFileAccessor* accessor) : Tasks(New<TList>()), Accessor(accessor) {
  if (AppPostman)
    PostBox = AppPostman->AllocPostBox(TReceiveProc::Of<&TAsynTextProducer::ReceivePostbox>(this));
}

void TAsynTextProducer::AfterConstruction() {
  TActiveMonitor::AfterConstruction();
  // The worker gets its reference on the monitor only once the object is whole.
  StartActivity(TProcedure::Of<&TAsynTextProducer::MainLoop>(this), false);
}

void TAsynTextProducer::Dispose() {
  // Has to come first, because it uses the box and the list that the next lines give up.
  Close();
  PostBox.Reset();
  Tasks.Reset();
  Accessor.Reset();
  TActiveMonitor::Dispose();
}

void TAsynTextProducer::NeedBitmap(TImageCallback callback, const std::u16string& receiverKey,
                                   const std::u16string& fileName, const std::u16string& shadowText,
                                   bool shadowOnly) {
  TRef<TImageTask> task = New<TImageTask>();
  task->FileName = fileName;
  task->ShadowText = shadowText;
  task->Callback = callback;
  task->ReceiverKey = receiverKey;
  task->ShadowOnly = shadowOnly;
  TRef<TImageTask> replaced;  // released after the lock: a replaced request never reaches its callback
  const TLockGuardOf lock(this);
  if (Closed) return;
  // Taking the old request out before adding the new one keeps at most one waiting task per key.
  // With tasks A, B, C and NextIndex 1, a new request for B's key gives A, C, B2. A task already
  // taken is not replaced and still gets its own callback.
  replaced = FindWaiting(receiverKey);
  Tasks->Add(task.Detach());
}

void TAsynTextProducer::ForgetReceiver(const std::u16string& receiverKey) {
  TRef<TImageTask> waiting;
  const TLockGuardOf lock(this);
  if (Closed || Tasks->Count() == 0) return;
  // Taken tasks are only marked, since ReceivePostbox still has to find them in the list.
  for (int32_t i = 0; i < NextIndex && i < Tasks->Count(); ++i) {
    auto* task = static_cast<TImageTask*>(Tasks->GetItems(i));
    if (task->ReceiverKey == receiverKey) task->State = its_forgoten;
  }
  waiting = FindWaiting(receiverKey);
}

TRef<TImageTask> TAsynTextProducer::FindWaiting(const std::u16string& receiverKey) {
  // Starting at NextIndex means an extraction never shifts the taken tasks, so NextIndex stays
  // valid.
  for (int32_t i = NextIndex; i < Tasks->Count(); ++i)
    if (static_cast<TImageTask*>(Tasks->GetItems(i))->ReceiverKey == receiverKey)
      return TRef<TImageTask>::Adopt(static_cast<TImageTask*>(Tasks->Extract(i)));
  return nullptr;
}

void TAsynTextProducer::Close() {
  const TLockGuardOf lock(this);
  Abort();
  // Each wait frees the monitor, so the worker can finish its task and say it has ended.
  const uint32_t start = TimeGetTime();
  while (!Closed && TimeGetTime() - start <= CloseWaitLimit) AwaitEx(CloseWaitStep);
  // Set here too when the wait ran out, so that later requests are refused. A worker still busy
  // then holds its own reference to its task, which outlives the emptied list.
  Closed = true;
  if (Tasks) Tasks->FreeItems();
  NextIndex = 0;
}

void TAsynTextProducer::Abort() {
  TActiveMonitor::Abort();
  if (PostBox) PostBox->Close();
}

bool TAsynTextProducer::GetClosed() {
  Lock();
  const bool closed = Closed;
  Unlock();
  return closed;
}

void TAsynTextProducer::Process(TImageTask* task, const std::u16string& fileName,
                                const std::u16string& shadowText, bool shadowOnly) {
  TRef<TImage> image;
  TRef<TShadow> shadow;
  try {
    TShadowParams params = StringToShadowParams(shadowText);
    float scale = 0;
    // An empty file name and a nil answer from the accessor both lead to the box shadow below.
    if (!fileName.empty()) image = Accessor->GetImage(fileName);
    if (image) {
      if (auto* text = dynamic_cast<TTextBitmapStore*>(image->Store.Get())) {
        // A text casts the shadow of its whole picture; the size follows the font.
        scale = float(text->Store.GetFontHeight() / 400 * 1.1);
        params.MipIndex = 0;
        params.CropRect = TFloatRect{0, 0, float(image->Params.Size.cx), float(image->Params.Size.cy)};
        params.BorderOffs = TFloatPoint{0, 0};
        params.BorderAlpha = 255;
        params.ResetUID();
      } else {
        // The geometric mean of the bordered crop's sides, relative to 400: a 780 x 180 crop with
        // offsets of 10 gives sqrt(800 x 200) / 400 = 1.
        scale = std::sqrt((FloatRectWidth(params.CropRect) + 2 * params.BorderOffs.X) *
                          (FloatRectHeight(params.CropRect) + 2 * params.BorderOffs.Y)) /
                400;
      }
      shadow = GetShadowImg(image.Get(), image->Params.FileName, params, Accessor.Get(), scale);
    } else {
      shadow = GetShadowBox(params, Accessor.Get());
    }
  } catch (const std::exception& e) {
    // A picture that cannot be read gives what was made before it; the worker goes on.
    Log()->Str(u"Text/Shadow task failed: " + OEM2String(e.what()));
  }
  if (shadowOnly) image.Reset();
  Lock();
  // Stored even when both are nil, so a failed request still reaches its callback.
  task->Image = std::move(image);
  task->Shadow = std::move(shadow);
  Unlock();
}

void TAsynTextProducer::MainLoop() {
  for (;;) {
    TRef<TImageTask> task;
    std::u16string fileName, shadowText;
    bool shadowOnly = false;
    {
      const TLockGuardOf lock(this);
      while (!Aborted && Tasks && NextIndex >= Tasks->Count()) Await();
      if (Aborted || !Tasks) break;
      // A second reference beside the list's, so Close can empty the list while this task is being
      // processed.
      task = TRef<TImageTask>(static_cast<TImageTask*>(Tasks->GetItems(NextIndex)));
      ++NextIndex;
      // Holds because ForgetReceiver marks only tasks before NextIndex and extracts waiting ones.
      ORV_ASSERT(task->State == its_wait, "");
      task->State = its_processing;
      fileName = task->FileName;
      shadowText = task->ShadowText;
      shadowOnly = task->ShadowOnly;
    }
    Process(task.Get(), fileName, shadowText, shadowOnly);
    // The message takes the worker's reference; a closed box gives it up at once.
    if (PostBox) PostBox->PostMessage(0, task.Detach());
  }
  Lock();
  // Ends the wait in Close.
  Closed = true;
  Unlock();
}

void TAsynTextProducer::ReceivePostbox(int32_t code, TRefObject* obj) {
  auto* task = dynamic_cast<TImageTask*>(obj);
  if (code != 0 || !task) return;
  bool found = false, deliver = false;
  TRef<TImage> image;
  TRef<TShadow> shadow;
  {
    const TLockGuardOf lock(this);
    for (int32_t i = 0; i < NextIndex && i < Tasks->Count(); ++i)
      if (Tasks->GetItems(i) == task) {
        found = true;
        deliver = task->State != its_forgoten;
        Tasks->Delete(i);
        // Keeps the split in place: with A, B, C and NextIndex 2, delivering A leaves B, C and
        // NextIndex 1, so C is still next.
        --NextIndex;
        break;
      }
    if (found && deliver && task->Callback) {
      // Moved out under the lock so that the callback can run after it is released.
      image = std::move(task->Image);
      shadow = std::move(task->Shadow);
    }
  }
  if (!found) {
    ORV_ASSERT_FAIL("Text/Shadow task not found in TaskList");
    return;
  }
  // The list's reference; whatever the task still holds goes with it.
  const TRef<TImageTask> listed = TRef<TImageTask>::Adopt(task);
  if (deliver && task->Callback) {
    // Copied before the call, because the image is moved away in the same argument list.
    const std::u16string name = image ? image->Params.FileName : std::u16string();
    task->Callback(name, std::move(image), std::move(shadow));
  }
}

}  // namespace orv
