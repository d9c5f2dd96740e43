#pragma once
// Items that know the indexed list they stand in and take themselves out of it when they go, and the
// generic growable list of values.

#include <algorithm>
#include <cstdint>
#include <vector>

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

// What an Iterate callback answers for the item it was given.
enum TGListIterateResult : int32_t { gir_Continue = 0, gir_Stop = 1, gir_Delete = 2 };

// A growable array of values: a count and an array whose length is the capacity. The capacity grows
// by 4 while below 9, by 16 while below 65, and doubles after that, so small lists stay small and
// large ones grow in amortised constant time. The list owns nothing its values point to.
template <class T>
class TGList {
 public:
  int32_t GetCount() const { return FCount; }
  int32_t GetCapacity() const { return static_cast<int32_t>(FItems.size()); }
  // The item at Index; a default value outside 0 .. Count - 1.
  T GetItem(int32_t index) const { return index >= 0 && index < FCount ? FItems[size_t(index)] : T(); }
  void SetItem(int32_t index, const T& item) {
    if (index >= 0 && index < FCount) FItems[size_t(index)] = item;
  }

  // Appends; the new index.
  int32_t Add(const T& item) {
    if (FCount == GetCapacity()) Grow();
    FItems[size_t(FCount)] = item;
    return FCount++;
  }
  // False when Index is outside 0 .. Count; later items move up.
  bool Insert(int32_t index, const T& item) {
    if (index < 0 || index > FCount) return false;
    if (FCount == GetCapacity()) Grow();
    std::move_backward(FItems.begin() + index, FItems.begin() + FCount, FItems.begin() + FCount + 1);
    FItems[size_t(index)] = item;
    ++FCount;
    return true;
  }
  // The rest moves down; an index outside the list does nothing.
  void Delete(int32_t index) {
    if (index < 0 || index >= FCount) return;
    std::move(FItems.begin() + index + 1, FItems.begin() + FCount, FItems.begin() + index);
    FItems[size_t(--FCount)] = T();
  }
  // No items and no capacity.
  void Clear() {
    FItems.clear();
    FCount = 0;
  }
  // A copy of the other list's items.
  void Assign(const TGList& other) {
    if (&other == this) return;
    Clear();
    Append(other);
  }
  // The other list's items after this list's.
  void Append(const TGList& other) {
    const int32_t n = other.FCount;
    for (int32_t i = 0; i < n; ++i) Add(other.FItems[size_t(i)]);
  }
  // A default value for an empty list.
  T GetFirst() const { return GetItem(0); }
  T GetLast() const { return GetItem(FCount - 1); }
  // Proc(item) for every item in order.
  template <class F>
  void ForEach(F&& proc) const {
    for (int32_t i = 0; i < FCount; ++i) proc(FItems[size_t(i)]);
  }
  // Proc(item) in order: gir_Continue goes on, gir_Stop ends the walk, gir_Delete deletes the item
  // and goes on with the next one.
  template <class F>
  void Iterate(F&& proc) {
    for (int32_t i = 0; i < FCount;) {
      switch (static_cast<TGListIterateResult>(proc(FItems[size_t(i)]))) {
        case gir_Stop:
          return;
        case gir_Delete:
          Delete(i);
          break;
        case gir_Continue:
        default:
          ++i;
          break;
      }
    }
  }
  // The first index of the item, or -1.
  int32_t IndexOf(const T& item) const {
    for (int32_t i = 0; i < FCount; ++i)
      if (FItems[size_t(i)] == item) return i;
    return -1;
  }

 private:
  void Grow() {
    const size_t capacity = FItems.size();
    FItems.resize(capacity < 9 ? capacity + 4 : capacity < 65 ? capacity + 16 : capacity * 2);
  }

  std::vector<T> FItems;
  int32_t FCount = 0;
};

}  // namespace orv
