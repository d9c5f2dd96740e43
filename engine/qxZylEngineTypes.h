#pragma once
// The events between the engine and the user interface. Events for the interface are posted on the
// application's event queue under the engine's own event id and performed on the main thread;
// requests for the engine are posted on the engine's queue and performed in its next frame step.
//
// Engine to interface (TZylEventData.ID, Ints):
//   1  first draw          none
//   2  position            [open id, position ms, show length ms, ended 0/1]
//   12 action              [action kind, index]; Obj the action's string parameter or nil
//   14 snapshot            none; Obj the snapshot image
//   17 window mode         [width, height, mode: 0 full screen, 1 framed window, 2 frameless]
// Interface to engine (no payload): 13 snapshot request, 15 close the last dialog, 16 help dialog.

#include <cstdint>
#include <vector>

#include "app/qxEventList.h"
#include "engine/qxZylThreads.h"
#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

enum : uint32_t {
  zev_FirstDraw = 1,
  zev_Position = 2,
  zev_Action = 12,
  zev_SnapshotRequest = 13,
  zev_Snapshot = 14,
  zev_CloseDialog = 15,
  zev_Help = 16,
  zev_WindowMode = 17,
};

// One event for the user interface.
class TZylEventData : public TRefObject {
 public:
  // The object is freed with the event when ownsObj; else the event holds a reference of its own.
  TZylEventData(uint32_t id, std::vector<int32_t> ints, TRefObject* obj, bool ownsObj);
  void Dispose() override;

  uint32_t ID;
  std::vector<int32_t> Ints;
  TRef<TRefObject> Obj;
};

class TCustomZylEngine;

using TChangePosEvent = TMethod<void(TCustomZylEngine* sender, int32_t position, int32_t length, bool ended)>;
using TZylEvent = TMethod<void(TCustomZylEngine* sender, TZylEventData* data)>;

// The engine's base: a worker whose thread never runs (its queue is drained by the frame step), and
// the sender and dispatcher of the events above.
class TCustomZylEngine : public TZylThread {
 public:
  explicit TCustomZylEngine(TPostEventList* postList);
  void Dispose() override;

  // Posts the event on the post list; called on the main thread.
  void DoCallback(uint32_t id, std::vector<int32_t> ints, TRefObject* obj, bool ownsObj);
  // The id of a new open or position request; position reports of older ones are dropped.
  uint32_t NextOpenID();
  // Performs an event of the post list on the main thread.
  void Callback(TRefObject* sender, uint32_t eventID, TRefObject* data);

  // The base performs no request: every id reaching it is unknown. The engine handles its requests
  // and hands the others on to here.
  void DoPerformEvent(TThreadEventList* sender, uint32_t id, TRefObject* data, bool& handled) override;

  uint32_t GetEventID() const { return EventID; }
  uint32_t GetOpenIDCounter() const { return OpenIDCounter; }

  TNotifyEvent OnFirstDraw;
  TChangePosEvent OnChangePos;
  TZylEvent OnEvent;

 protected:
  void MainLoop() override;

  TRef<TPostEventList> PostList;  // NOLINT(readability-identifier-naming): the design's name
  uint32_t EventID = 0;           // NOLINT(readability-identifier-naming): the design's name
  uint32_t OpenIDCounter = 0;     // NOLINT(readability-identifier-naming): the design's name
};

}  // namespace orv
