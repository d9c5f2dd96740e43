/*
 * Carries events from the engine to the interface under one event id of the application's posted
 * event queue. DoCallback packs an inner id, integers and an optional object into one event and
 * posts it; the queue hands it to Callback, which chooses the handler by the inner id. The
 * constructor registers Callback and Dispose removes it, so events flow only between the two.
 */
#include "engine/qxZylEngineTypes.h"

#include <utility>

#include "foundation/SysLock.h"
#include "foundation/zuVed.h"

namespace orv {

TZylEventData::TZylEventData(uint32_t id, std::vector<int32_t> ints, TRefObject* obj, bool ownsObj)
    : ID(id), Ints(std::move(ints)), Obj(TRef<TRefObject>::Hold(obj, ownsObj)) {}

void TZylEventData::Dispose() {
  Obj.Reset();
  TRefObject::Dispose();
}

TCustomZylEngine::TCustomZylEngine(TPostEventList* postList) : PostList(postList) {
  ORV_ASSERT(postList != nullptr, "");
  if (!PostList) return;
  EventID = PostList->RegiterEventID();
  PostList->RegisterEvent(EventID, TEventCallback::Of<&TCustomZylEngine::Callback>(this));
}

void TCustomZylEngine::Dispose() {
  // Removal needs PostList and the same object and method pair as the registration, so it runs
  // before the reference is dropped.
  if (PostList) PostList->UnregisterEvent(EventID, TEventCallback::Of<&TCustomZylEngine::Callback>(this));
  PostList.Reset();
  TZylThread::Dispose();
}

void TCustomZylEngine::MainLoop() {
  Sleep(1);
}

void TCustomZylEngine::DoCallback(uint32_t id, std::vector<int32_t> ints, TRefObject* obj, bool ownsObj) {
  TRef<TZylEventData> event = New<TZylEventData>(id, std::move(ints), obj, ownsObj);
  if (PostList) PostList->Post(EventID, std::move(event));
}

void TCustomZylEngine::DoPerformEvent(TThreadEventList*, uint32_t, TRefObject*, bool&) {
  ORV_ASSERT_FAIL("");
}

uint32_t TCustomZylEngine::NextOpenID() {
  return ++OpenIDCounter;
}

void TCustomZylEngine::Callback(TRefObject*, uint32_t eventID, TRefObject* data) {
  if (eventID != EventID || !data) return;
  auto* e = dynamic_cast<TZylEventData*>(data);
  if (!e) return;
  switch (e->ID) {
    case zev_FirstDraw:
      if (OnFirstDraw) OnFirstDraw(this);
      if (OnEvent) OnEvent(this, e);
      break;
    case zev_Position:
      // The size test guards the indexing below it. With OpenIDCounter at 5, a report made under
      // id 4 is dropped.
      if (e->Ints.size() >= 4 && static_cast<uint32_t>(e->Ints[0]) == OpenIDCounter && OnChangePos)
        OnChangePos(this, e->Ints[1], e->Ints[2], e->Ints[3] != 0);
      break;
    default:
      if (OnEvent) OnEvent(this, e);
      break;
  }
}

}  // namespace orv
