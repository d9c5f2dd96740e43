/*
 * Connects sorter subclasses, the sort interface and the search callback to the shared quicksort
 * and bisection templates. The Sort routines drop ranges of fewer than two positions, then wrap
 * compare and exchange in lambdas that the template calls with positions. The collection moves its
 * own items, so no item data passes through here.
 */
#include "foundation/qxSort.h"

namespace orv {

namespace {

int32_t CompareResultToInt(TCompareResult r) {
  return r == cr_Less ? -1 : r == cr_Greater ? 1 : 0;
}

}  // namespace

TCompareResult IntToCompareResult(int64_t n) {
  if (n > 0) return cr_Greater;
  if (n == 0) return cr_Equal;
  return cr_Less;
}

// ---------------------------------------------------------------------------------------------
// TSorter

void TSorter::Sort() {
  const int32_t count = GetCount();
  // The partition pass compares before it tests its bounds, so an empty collection must stop here:
  // with a count of 0 it would call Compare(0, 0).
  if (count >= 2) RecSort(0, count - 1);
}

void TSorter::Sort(int32_t lo, int32_t hi) {
  if (lo < hi) RecSort(lo, hi);
}

bool TSorter::Find(const void* obj, int32_t& index) {
  // An empty collection is searched as 0 .. -1, which misses with index 0, the insertion position.
  return RecFind(obj, 0, GetCount() - 1, index);
}

bool TSorter::Find(const void* obj, int32_t lo, int32_t hi, int32_t& index) {
  return RecFind(obj, lo, hi, index);
}

void TSorter::RecSort(int32_t l, int32_t r) {
  auto cmp = [this](int32_t i, int32_t j) { return Compare(i, j); };
  auto exch = [this](int32_t i, int32_t j) { Exchange(i, j); };
  sortimpl::QuickSort(l, r, cmp, exch);
}

bool TSorter::RecFind(const void* obj, int32_t l, int32_t r, int32_t& index) {
  auto cmpKey = [this, obj](int32_t j) { return Compare(obj, j); };
  return sortimpl::BisectFind(l, r, index, cmpKey);
}

// ---------------------------------------------------------------------------------------------
// Interface and callback forms

void Sort(ISortInterface* intf, int32_t lo, int32_t hi) {
  if (hi <= lo || !intf) return;
  // The collection may be held by nothing else while it sorts.
  intf->_AddRef();
  // Releasing in a destructor also covers a Compare or Exchange that throws.
  struct TReleaseOnExit {
    ISortInterface* Intf;
    ~TReleaseOnExit() { Intf->_Release(); }
  } hold{intf};
  auto cmp = [intf](int32_t i, int32_t j) { return CompareResultToInt(intf->Compare(i, j)); };
  auto exch = [intf](int32_t i, int32_t j) { intf->Exchange(i, j); };
  sortimpl::QuickSort(lo, hi, cmp, exch);
}

bool Find(const void* obj, const TFindFunc& findFunc, int32_t lo, int32_t hi, int32_t& index) {
  // An empty range leaves -1 here, whereas TSorter::Find leaves lo.
  index = -1;
  // A one-item range is searched too: it can hold the key.
  if (hi < lo) return false;
  auto cmpKey = [&](int32_t j) { return CompareResultToInt(findFunc(obj, j)); };
  return sortimpl::BisectFind(lo, hi, index, cmpKey);
}

}  // namespace orv
