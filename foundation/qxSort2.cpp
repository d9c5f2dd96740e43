/*
 * Sorts positions through a compare and an exchange callback, never seeing the items themselves.
 * QuickSort picks selection sort for short ranges and partitioning for longer ones, with a heap
 * sort once the nesting allowance is spent. ShakerSort is separate and keeps equal items in order
 * by exchanging neighbours only.
 */
#include "foundation/qxSort2.h"

#include <algorithm>
#include <limits>

#include "foundation/qxSort.h"

namespace orv {

namespace {

constexpr int32_t kDepthAllowance = 32;
// Ranges of at most this many items beyond the first are sorted by selection.
constexpr int64_t kSelectionSpan = 15;

class TIntroSort {
 public:
  explicit TIntroSort(const TSortMethods& methods) : FCompare(methods.Compare), FExchange(methods.Exchange) {}

  void Run(int32_t l, int32_t r) {
    if (static_cast<int64_t>(r) - l <= kSelectionSpan)
      SelectionSort(l, r);
    else
      PartitionSort(l, r, kDepthAllowance);
  }

 private:
  void PartitionSort(int32_t l, int32_t r, int32_t depth) {
    auto cmp = [this](int32_t i, int32_t j) { return FCompare(i, j); };
    auto exch = [this](int32_t i, int32_t j) { FExchange(i, j); };
    int32_t i, j;
    do {
      sortimpl::Partition(l, r, i, j, cmp, exch);
      // Only the left part recurses and uses up depth; the right part continues in this loop at
      // the same depth. That bounds the stack however uneven the partitions are.
      if (static_cast<int64_t>(j) - l <= kSelectionSpan)
        SelectionSort(l, j);
      else if (depth == 0)
        HeapSort(l, j);
      else
        PartitionSort(l, j, depth - 1);
      l = i;
    } while (i < r);
  }

  // Moves the largest of L .. R to R, then shrinks R.
  void SelectionSort(int32_t l, int32_t r) {
    while (r > l) {
      int32_t m = r;
      for (int32_t i = l; i < r; ++i)
        if (FCompare(m, i) < 0) m = i;
      if (m != r) FExchange(m, r);
      --r;
    }
  }

  // Max-heap rooted at L.
  void HeapSort(int32_t l, int32_t r) {
    // Starts at the last item that has a child. For l = 10, r = 29 that is 10 + 18 / 2 = 19, whose
    // left child is 10 + 2 * 9 + 1 = 29.
    for (int32_t s = l + (r - l - 1) / 2; s >= l; --s) SiftDown(l, s, r);
    while (r > l) {
      FExchange(l, r);
      --r;
      SiftDown(l, l, r);
    }
  }

  void SiftDown(int32_t base, int32_t root, int32_t last) {
    for (;;) {
      // Child positions count from base, not from 0, and the doubling can pass the 32-bit range,
      // hence the wide type.
      const int64_t wide = static_cast<int64_t>(base) + 2 * (static_cast<int64_t>(root) - base) + 1;
      if (wide > last) return;
      int32_t child = static_cast<int32_t>(wide);
      if (child < last && FCompare(child, child + 1) < 0) ++child;
      if (FCompare(root, child) >= 0) return;
      FExchange(root, child);
      root = child;
    }
  }

  TCompareItemsFunc FCompare;
  TExchangeItemsProc FExchange;
};

}  // namespace

TSortMethods SortMethods(TCompareItemsFunc compare, TExchangeItemsProc exchange) {
  return TSortMethods{compare, exchange};
}

void QuickSort(const TSortMethods& methods, int32_t l, int32_t r) {
  TIntroSort(methods).Run(l, r);
}

int32_t ShakerSort(const TSortMethods& methods, int32_t l, int32_t r) {
  // Positions are kept in 64 bits so that ranges ending at the largest index do not overflow.
  int64_t lo = static_cast<int64_t>(l) + 1, hi = r, k = r, exchanges = 0;
  auto step = [&](int64_t j) {
    const int32_t a = static_cast<int32_t>(j - 1), b = static_cast<int32_t>(j);
    if (methods.Compare(a, b) > 0) {
      methods.Exchange(a, b);
      ++exchanges;
      k = j;
    }
  };
  while (hi >= lo) {
    for (int64_t j = hi; j >= lo; --j) step(j);
    // The last exchange of the backward pass was at k, so everything before it is in final order.
    // A pass without exchanges keeps the k of the pass before, which makes lo and hi cross and
    // ends the loop. Keys 2, 3, 1 take two exchanges in the first pass and none after.
    lo = k + 1;
    for (int64_t j = lo; j <= hi; ++j) step(j);
    hi = k - 1;
  }
  return static_cast<int32_t>(std::min<int64_t>(exchanges, std::numeric_limits<int32_t>::max()));
}

}  // namespace orv
