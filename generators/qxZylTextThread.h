#pragma once
// The text and shadow worker: objects queue requests (tasks) keyed by their own key, one thread takes
// them in order, fetches the text (or other) image through the show's file accessor, builds the
// object's shadow, and hands both to the main thread through the application's post office, where
// the object's callback receives them. A newer request of one key replaces its older one while that
// still waits; a key can be forgotten, so that late results are dropped.
//
// Threads: NeedBitmap and ForgetReceiver from any thread; deliveries on the main thread; the monitor's
// own lock guards the task list, NextIndex, Closed and the task fields that cross threads. The worker
// holds it only to take a task and to store its results.

#include <cstdint>
#include <string>

#include "app/qxAppPostman.h"
#include "foundation/SysObj.h"
#include "foundation/qxLists.h"
#include "foundation/qxMonitors.h"
#include "generators/ShadowGenerator2.h"
#include "imaging/qxImage.h"
#include "show/loading/qxZylFileAccessor2.h"

namespace orv {

enum TImageTaskState : uint8_t { its_wait, its_processing, its_forgoten };

// How results are delivered: the image's name (empty without image), the image and the shadow, both
// now the receiver's.
using TImageCallback = TMethod<void(const std::u16string& fn, TRef<TImage> image, TRef<TShadow> shd)>;

class TImageTask : public TRefObject {
 public:
  void Dispose() override;

  std::u16string FileName;    // the image to fetch; empty for a box shadow
  std::u16string ShadowText;  // the shadow parameters in their text form
  TImageCallback Callback;
  std::u16string ReceiverKey;
  bool ShadowOnly = false;  // the image is only the shadow's source and is not delivered
  TRef<TImage> Image;       // the results, held until delivered
  TRef<TShadow> Shadow;
  TImageTaskState State = its_wait;
};

class TAsynTextProducer : public TActiveMonitor {
 public:
  // Holds the accessor until the worker has ended, allocates the post box and starts the worker.
  explicit TAsynTextProducer(TFileAccessor* accessor);
  void AfterConstruction() override;
  // Close, then the post box and the tasks go.
  void Dispose() override;

  // Queues a request; one still waiting for the same key is dropped without a call. Nothing once
  // closed.
  void NeedBitmap(TImageCallback callback, const std::u16string& receiverKey, const std::u16string& fileName,
                  const std::u16string& shadowText, bool shadowOnly);
  // The key's waiting request goes; one being made is finished and dropped without a call.
  void ForgetReceiver(const std::u16string& receiverKey);
  // Takes out the first waiting task of the key (the caller holds the lock); its reference goes to
  // the caller.
  TRef<TImageTask> FindWaiting(const std::u16string& receiverKey);
  // Stops the worker (waiting for it about half a second at most) and drops every task.
  void Close();
  // The aborted flag, which wakes the worker, then the post box is closed.
  void Abort() override;

  bool GetClosed();

 protected:
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TRef<TList> Tasks;  // one reference of each task, in request order
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  int32_t NextIndex = 0;         // tasks before it were taken by the worker
  bool Closed = false;           // NOLINT(readability-identifier-naming): the design's name
  TRef<TAppPostBox> PostBox;     // NOLINT(readability-identifier-naming): the design's name
  TRef<TFileAccessor> Accessor;  // NOLINT(readability-identifier-naming): the design's name

 private:
  void MainLoop();
  void ReceivePostbox(int32_t code, TRefObject* obj);
  // The task's image and shadow, made without the lock.
  void Process(TImageTask* task, const std::u16string& fileName, const std::u16string& shadowText,
               bool shadowOnly);
};

}  // namespace orv
