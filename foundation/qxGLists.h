#pragma once
// Items that know the indexed list they stand in and take themselves out of it when they go.

#include <cstdint>

#include "foundation/SysObj.h"

namespace orv {

class TIndexedItem;

// A list that indexed items can ask for their position and to be taken out.
class TCusomIdxList : public TRefObject {
 public:
  // True when the position was taken out.
  virtual bool Delete(int32_t index) = 0;
  // The item's position, or -1.
  virtual int32_t IndexOf(const TIndexedItem* item) = 0;
};

class TIndexedItem : public TRefObject {
 public:
  // Takes the item out of its owner before the teardown goes on.
  void Dispose() override;

  // The list that holds the item, or nil. The item holds no reference to it.
  TCusomIdxList* Owner() const { return FOwner; }
  void SetOwner(TCusomIdxList* owner) { FOwner = owner; }

  // The item's position in its owner; -1 for a nil item or an item without owner.
  static int32_t GetIndex(const TIndexedItem* item);
  // Asks the owner to delete the item's position. False for a nil item, an item without owner, or
  // when the owner refuses.
  static bool Remove(TIndexedItem* item);

 private:
  TCusomIdxList* FOwner = nullptr;
};

}  // namespace orv
