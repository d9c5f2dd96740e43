/*
 * An item finds its position and leaves its list only by asking its owner; teardown takes that
 * same route before anything else.
 */
#include "foundation/qxGLists.h"

namespace orv {

void TIndexedItem::Dispose() {
  Remove(this);
  TRefObject::Dispose();
}

int32_t TIndexedItem::GetIndex(const TIndexedItem* item) {
  if (!item || !item->FOwner) return -1;
  return item->FOwner->IndexOf(item);
}

bool TIndexedItem::Remove(TIndexedItem* item) {
  if (!item || !item->FOwner) return false;
  return item->FOwner->Delete(item->FOwner->IndexOf(item));
}

}  // namespace orv
