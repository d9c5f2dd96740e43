#include "foundation/qxLists.h"

#include <algorithm>

namespace orv {

// ---------------------------------------------------------------------------------------------
// TList

void TList::Dispose() {
  Clear();
  TRefObject::Dispose();
}

void TList::Clear() {
  FCount = 0;
  TDynObjectArray().swap(FItems);
}

bool TList::Alloc(int32_t n) {
  if (n <= 0) return false;
  const int64_t newCount = static_cast<int64_t>(FCount) + n;
  if (newCount >= MaxListSize) return false;
  int64_t capacity = static_cast<int64_t>(FItems.size());
  if (capacity < newCount) {
    // Short lists grow in small steps so they stay small; long ones double.
    while (capacity < newCount) {
      if (capacity <= 8)
        capacity += 4;
      else if (capacity <= 64)
        capacity += 16;
      else
        capacity *= 2;
    }
    // Exactly the computed capacity: resize alone may reserve more.
    FItems.reserve(static_cast<size_t>(capacity));
    FItems.resize(static_cast<size_t>(capacity), nullptr);
  }
  FCount = static_cast<int32_t>(newCount);
  return true;
}

void TList::SetCount(int32_t n) {
  if (n == FCount || n < 0 || n >= MaxListSize) return;
  if (Capacity() < n) {
    FItems.reserve(static_cast<size_t>(n));
    FItems.resize(static_cast<size_t>(n), nullptr);
  }
  // Either way the positions between the two counts end up nil: given up when lowering, and new
  // when raising (they should be nil already; a subclass may have left something there).
  const auto lo = FItems.begin() + std::min(n, FCount);
  const auto hi = FItems.begin() + std::max(n, FCount);
  std::fill(lo, hi, nullptr);
  FCount = n;
}

TRefObject* TList::GetItems(int32_t i) const {
  return InList(i) ? FItems[static_cast<size_t>(i)] : nullptr;
}

void TList::SetItems(int32_t i, TRefObject* obj) {
  if (!InList(i)) {
    ORV_ASSERT_FAIL("");
    return;
  }
  FItems[static_cast<size_t>(i)] = obj;
}

void TList::Put(int32_t i, TRefObject* obj) {
  if (i < 0) {
    ORV_ASSERT_FAIL("");
    return;
  }
  // Past the count limit nothing could hold the item; refuse like a negative index.
  if (i >= FCount && (i >= MaxListSize || !Alloc(i - FCount + 1))) {
    ORV_ASSERT_FAIL("");
    return;
  }
  FItems[static_cast<size_t>(i)] = obj;
}

int32_t TList::Add(TRefObject* obj) {
  if (!Alloc(1)) return -1;
  FItems[static_cast<size_t>(FCount - 1)] = obj;
  return FCount - 1;
}

bool TList::Insert(int32_t i, TRefObject* obj) {
  if (i < 0 || i > FCount || !Alloc(1)) return false;
  const auto at = FItems.begin() + i;
  std::move_backward(at, FItems.begin() + FCount - 1, FItems.begin() + FCount);
  *at = obj;
  return true;
}

void TList::Delete(int32_t i) {
  if (!InList(i)) return;
  std::move(FItems.begin() + i + 1, FItems.begin() + FCount, FItems.begin() + i);
  --FCount;
  FItems[static_cast<size_t>(FCount)] = nullptr;
}

TRefObject* TList::Extract(int32_t i) {
  TRefObject* obj = GetItems(i);
  Delete(i);
  return obj;
}

int32_t TList::Remove(const TRefObject* obj) {
  const int32_t i = IndexOf(obj);
  if (i >= 0) Delete(i);
  return i;
}

int32_t TList::IndexOf(const TRefObject* obj) const {
  const auto end = FItems.begin() + FCount;
  const auto it = std::find(FItems.begin(), end, obj);
  return it == end ? -1 : static_cast<int32_t>(it - FItems.begin());
}

void TList::Exchange(int32_t i, int32_t j) {
  // Exchanging with a position outside the list would lose the item inside it.
  if (!InList(i) || !InList(j)) {
    ORV_ASSERT_FAIL("");
    return;
  }
  std::swap(FItems[static_cast<size_t>(i)], FItems[static_cast<size_t>(j)]);
}

void TList::Move(int32_t from, int32_t to) {
  // A From outside the list would insert a nil that was never there.
  if (to == from || to < 0 || to >= FCount || !InList(from)) return;
  TRefObject* obj = FItems[static_cast<size_t>(from)];
  Delete(from);
  Insert(to, obj);
}

void TList::Pack() {
  const auto end = FItems.begin() + FCount;
  const auto kept = std::remove(FItems.begin(), end, nullptr);
  std::fill(kept, end, nullptr);
  FCount = static_cast<int32_t>(kept - FItems.begin());
}

void TList::ReleaseItem(TRefObject* obj) {
  // The list's reference is given up the way an interface reference is, so an item that others
  // still hold is not torn down in part.
  if (obj) obj->_Release();
}

void TList::FreeItems() {
  // An item's teardown may change the list, so the count is read again at every step.
  for (int32_t i = 0; i < FCount; ++i) ReleaseItem(FItems[static_cast<size_t>(i)]);
  Clear();
}

void TList::ClearAndFreeItems() {
  TDynObjectArray items;
  items.swap(FItems);
  const int32_t count = FCount;
  FCount = 0;
  for (int32_t i = 0; i < count; ++i) ReleaseItem(items[static_cast<size_t>(i)]);
}

bool TList::FindFirstClass(TClassMatch match, int32_t& index) const {
  index = -1;
  return FindNextClass(match, index);
}

bool TList::FindNextClass(TClassMatch match, int32_t& index) const {
  for (int64_t i = std::max<int64_t>(static_cast<int64_t>(index) + 1, 0); i < FCount; ++i) {
    if (match(FItems[static_cast<size_t>(i)])) {
      index = static_cast<int32_t>(i);
      return true;
    }
  }
  index = FCount;
  return false;
}

int32_t TList::RemoveClass(TClassMatch match, bool freeItems, bool pack) {
  if (FCount == 0) return 0;
  int32_t removed = 0;
  int32_t w = 0;
  // Every entry is settled before an item is released, so a teardown that looks at the list finds
  // neither the item going nor a second copy of one that moved.
  for (int32_t j = 0; j < FCount; ++j) {
    TRefObject* obj = FItems[static_cast<size_t>(j)];
    if (match(obj)) {
      ++removed;
      FItems[static_cast<size_t>(j)] = nullptr;
      if (!pack) ++w;
      if (freeItems) ReleaseItem(obj);
    } else {
      if (w < j) {
        FItems[static_cast<size_t>(w)] = obj;
        FItems[static_cast<size_t>(j)] = nullptr;
      }
      ++w;
    }
  }
  SetCount(w);
  return removed;
}

void TList::Sort(TListSortCompare compare) {
  SortEx(0, FCount - 1, compare);
}

void TList::Sort(const TListSortCompare2& compare) {
  SortEx(0, FCount - 1, compare);
}

template <class TSorterClass, class TCompare>
void TList::SortRange(int32_t lo, int32_t hi, const TCompare& compare) {
  lo = std::max(lo, 0);
  hi = std::min(hi, FCount - 1);
  if (lo >= hi) return;
  // The sorter goes with its holder, also when a compare raises.
  New<TSorterClass>(this, compare)->Sort(lo, hi);
}

void TList::SortEx(int32_t lo, int32_t hi, TListSortCompare compare) {
  SortRange<TListSorter>(lo, hi, compare);
}

void TList::SortEx(int32_t lo, int32_t hi, const TListSortCompare2& compare) {
  SortRange<TListSorter2>(lo, hi, compare);
}

}  // namespace orv
