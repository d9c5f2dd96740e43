#pragma once
// Sorting over a pair of callbacks, for data that is not a list of objects (byte-string lists,
// outline items, key frames, presets): an introspective quicksort that never recurses deeper than a
// fixed allowance, and a stable shaker sort that is cheap on nearly sorted data.

#include <cstdint>

#include "foundation/ziZevod.h"

namespace orv {

// Negative when item I sorts before item J, 0 when equal, positive when after.
using TCompareItemsFunc = TMethod<int32_t(int32_t i, int32_t j)>;
using TExchangeItemsProc = TMethod<void(int32_t i, int32_t j)>;

struct TSortMethods {
  TCompareItemsFunc Compare;
  TExchangeItemsProc Exchange;
};

TSortMethods SortMethods(TCompareItemsFunc compare, TExchangeItemsProc exchange);

// Sorts positions L .. R. Up to sixteen items by selection, more by partitioning with a recursion
// allowance of 32 levels, below which the rest falls back to a heap sort. Not stable.
void QuickSort(const TSortMethods& methods, int32_t l, int32_t r);

// Stable sort of positions L .. R (only strictly greater neighbours are exchanged). Returns the
// number of exchanges made.
int32_t ShakerSort(const TSortMethods& methods, int32_t l, int32_t r);

}  // namespace orv
