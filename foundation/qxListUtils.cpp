/*
 * Implements growth, insertion, deletion and packing for array records whose count is kept apart
 * from the array length. The object and integer forms share the templates Grow, InsertCopies and
 * DeleteRange, and differ in what they return or assert for a bad N. Removal lowers the count and
 * overwrites the vacated tail but keeps the capacity. Objects are handled as plain pointers, so
 * releasing them is left to the caller.
 */
#include "foundation/qxListUtils.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace orv {

namespace {

constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();

// Raises the count by N (N >= 1), growing the array by the Delta rule; new positions hold the
// element type's zero. Returns the old count.
template <class TRecord>
int32_t Grow(TRecord& list, int32_t n, int32_t delta) {
  // The sum is taken in 64 bits, so a count near the int32_t limit cannot overflow before the
  // check.
  const int64_t newCount = static_cast<int64_t>(list.Count) + n;
  // No array of that many positions can exist; fail as an allocation would.
  if (newCount > kMaxCount) throw std::bad_alloc();
  int64_t capacity = static_cast<int64_t>(list.Items.size());
  if (capacity < newCount) {
    while (capacity < newCount) {
      // With an empty array, Delta 4 and 10 new positions, the capacity goes 4, 8, 16.
      capacity = capacity < delta ? delta : capacity * 2;
      // A Delta below 1 on an empty array would never grow.
      if (capacity < 1) capacity = 1;
    }
    capacity = std::min(capacity, kMaxCount);
    list.Items.reserve(static_cast<size_t>(capacity));
    list.Items.resize(static_cast<size_t>(capacity));
  }
  const int32_t oldCount = list.Count;
  list.Count = static_cast<int32_t>(newCount);
  return oldCount;
}

template <class TRecord, class TValue>
int32_t InsertCopies(TRecord& list, int32_t index, TValue value, int32_t n, int32_t delta) {
  // The index is checked before N, so a bad index gives -1 even when there is nothing to insert.
  if (index < 0 || index > list.Count) {
    ORV_ASSERT_FAIL("");
    return -1;
  }
  if (n < 1) return index;
  const int32_t oldCount = Grow(list, n, delta);
  // The iterator is taken after Grow, which may move the array. The tail is then moved from its
  // end backwards because source and target can overlap: inserting 2 at index 1 of 3 items moves
  // items 1 and 2 to 3 and 4.
  auto first = list.Items.begin() + index;
  std::move_backward(first, list.Items.begin() + oldCount, list.Items.begin() + oldCount + n);
  std::fill(first, first + n, value);
  return index;
}

template <class TRecord, class TValue>
bool DeleteRange(TRecord& list, int32_t index, int32_t n, TValue filler) {
  if (n < 1 || index < 0 || static_cast<int64_t>(index) + n > list.Count) return false;
  auto first = list.Items.begin() + index;
  // The old end is fixed before the count drops, as the fill needs it. Deleting 2 at index 1 of 5
  // items moves items 3 and 4 to 1 and 2, then fills positions 3 and 4.
  auto end = list.Items.begin() + list.Count;
  std::move(first + n, end, first);
  list.Count -= n;
  std::fill(end - n, end, filler);
  return true;
}

}  // namespace

int32_t ObjListAlloc(TObjList& list, int32_t n, int32_t delta) {
  if (n < 1) {
    ORV_ASSERT_FAIL("");
    return list.Count;
  }
  return Grow(list, n, delta);
}

int32_t IntListAlloc(TIntList& list, int32_t n, int32_t delta) {
  // On an empty list this returns -1, which is not a usable index.
  if (n < 1) return list.Count - 1;
  Grow(list, n, delta);
  return list.Count - 1;
}

int32_t IntListAdd(TIntList& list, int32_t value, int32_t delta) {
  const int32_t index = IntListAlloc(list, 1, delta);
  list.Items[static_cast<size_t>(index)] = value;
  return index;
}

int32_t ObjListInsert(TObjList& list, int32_t index, TRefObject* obj, int32_t n, int32_t delta) {
  // Only a valid index is reported here, since InsertCopies reports a bad one itself.
  if (n < 1 && index >= 0 && index <= list.Count) ORV_ASSERT_FAIL("");
  return InsertCopies(list, index, obj, n, delta);
}

int32_t IntListInsert(TIntList& list, int32_t index, int32_t value, int32_t n, int32_t delta) {
  return InsertCopies(list, index, value, n, delta);
}

bool ObjListDelete(TObjList& list, int32_t index, int32_t n, TRefObject* filler) {
  return DeleteRange(list, index, n, filler);
}

bool IntListDelete(TIntList& list, int32_t index, int32_t n, int32_t filler) {
  return DeleteRange(list, index, n, filler);
}

int32_t ObjListPack(TObjList& list) {
  auto begin = list.Items.begin();
  auto end = begin + list.Count;
  // For A, nil, B, nil this leaves A, B in front, and the result is 2.
  auto kept = std::remove(begin, end, nullptr);
  // The positions given up read nil, like every position beyond the count.
  std::fill(kept, end, nullptr);
  const int32_t removed = static_cast<int32_t>(end - kept);
  list.Count -= removed;
  return removed;
}

}  // namespace orv
