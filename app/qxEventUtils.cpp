/*
 * Links observers into a singly linked chain, newest at the front, and calls them from the far end
 * back. PerformNotifyChain enters at the head, Perform turns silent data away, and RecPerform
 * walks to the end before it calls anybody.
 */
#include "app/qxEventUtils.h"

namespace orv {

namespace {

// Observers are made on the main thread only, so the counter needs no lock.
int32_t NotifyOrdinalCounter = 0;

}  // namespace

void TNotifyItem::AddTo(TNotifyItem*& head) {
  Next = head;
  head = this;
  Ordinal = ++NotifyOrdinalCounter;
}

bool TNotifyItem::Remove(TNotifyItem*& head) {
  for (TNotifyItem** link = &head; *link; link = &(*link)->Next) {
    if (*link == this) {
      *link = Next;
      Next = nullptr;
      return true;
    }
  }
  return false;
}

bool TNotifyItem::Perform(TEventPhase phase, int32_t id, TRefObject* data) {
  if (dynamic_cast<TSilentData*>(data)) return false;
  RecPerform(phase, id, data);
  return true;
}

void TNotifyItem::RecPerform(TEventPhase phase, int32_t id, TRefObject* data) {
  TRef<TNotifyItem> hold(this);
  // Recursing first makes the calls happen on the way back: a chain 3, 2, 1 is told as 1, 2, 3, at
  // one stack frame per item.
  if (Next) Next->RecPerform(phase, id, data);
  DoPerform(phase, id, data);
}

bool PerformNotifyChain(TNotifyItem* head, TEventPhase phase, int32_t id, TRefObject* data) {
  return head ? head->Perform(phase, id, data) : false;
}

void TCallbackNotifyItem::DoPerform(TEventPhase phase, int32_t id, TRefObject* data) {
  if (Callback) Callback(phase, id, data);
}

}  // namespace orv
