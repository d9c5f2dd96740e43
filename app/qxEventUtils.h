#pragma once
// Observers of posted events: a chain of notify items, each told when the main thread enters and
// leaves a posted event, oldest observer first. A posted event whose data is a TSilentData is told
// to nobody.

#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

enum TEventPhase : uint8_t {
  event_EventEnter = 0,
  event_EventLeave = 1,
};

// The chain holds no references: an item removes itself before it goes.
class TNotifyItem : public TRefObject {
 public:
  virtual void DoPerform(TEventPhase phase, int32_t id, TRefObject* data) = 0;

  // Puts the item at the front of the chain and gives it the next program-wide ordinal.
  void AddTo(TNotifyItem*& head);
  // Unlinks the item; whether it was in the chain.
  bool Remove(TNotifyItem*& head);
  // Tells this item and every older one, oldest first; false (and nobody told) when the data is silent.
  bool Perform(TEventPhase phase, int32_t id, TRefObject* data);
  void RecPerform(TEventPhase phase, int32_t id, TRefObject* data);

  TNotifyItem* Next = nullptr;
  int32_t Ordinal = 0;
};

// nil-safe form of TNotifyItem::Perform on a chain head.
bool PerformNotifyChain(TNotifyItem* head, TEventPhase phase, int32_t id, TRefObject* data);

using TNotifyCallback = TMethod<void(TEventPhase phase, int32_t id, TRefObject* data)>;

class TCallbackNotifyItem : public TNotifyItem {
 public:
  void DoPerform(TEventPhase phase, int32_t id, TRefObject* data) override;

  TNotifyCallback Callback;
};

// Data that marks a posted event as silent.
class TSilentData : public TRefObject {};

}  // namespace orv
