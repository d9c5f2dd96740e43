#pragma once
// The generic sorter: a quicksort and a bisection search over any indexed collection, which a
// subclass adapts by saying how many positions it has and how to compare and exchange them. The
// string list, the object list's sorters and the point sorter are built on it. The same two
// algorithms are also offered through a sort interface and a search callback, for collections that
// are not sorter objects.

#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

enum TCompareResult : uint8_t { cr_Less, cr_Equal, cr_Greater };

// cr_Greater for N > 0, cr_Equal for 0, cr_Less below 0.
TCompareResult IntToCompareResult(int64_t n);

// Abstract sorter. Compare results are negative when the first sorts before the second, 0 when
// equal, positive when after. The outside key of Compare(Obj, J) and Find is whatever the subclass
// searches by (an item of the list, a string, ...); the subclass knows its type.
//
// A subclass that overrides one overload of Sort, Compare or Find brings the others back into its
// scope with a using-declaration.
class TSorter : public TRefObject {
 public:
  virtual int32_t GetCount() = 0;
  virtual int32_t Compare(int32_t i, int32_t j) = 0;
  virtual int32_t Compare(const void* obj, int32_t j) = 0;
  virtual void Exchange(int32_t i, int32_t j) = 0;

  // The whole collection, when it has two positions or more.
  virtual void Sort();
  // Positions Lo .. Hi, when Lo < Hi.
  virtual void Sort(int32_t lo, int32_t hi);
  // Bisection search of a collection sorted in the same order. A hit leaves Index at a position
  // holding an equal item (not necessarily the first of several); a miss leaves it where the key
  // would be inserted to keep the order.
  virtual bool Find(const void* obj, int32_t& index);
  // The same within Lo .. Hi; Hi >= Lo - 1 is required (Hi = Lo - 1 is the empty range).
  virtual bool Find(const void* obj, int32_t lo, int32_t hi, int32_t& index);

  void RecSort(int32_t l, int32_t r);
  bool RecFind(const void* obj, int32_t l, int32_t r, int32_t& index);
};

// {7D2E4A61-3C1B-4F0E-9A85-2B6C0D1E4F37}
constexpr TGUID IID_ISortInterface{
    0x7D2E4A61, 0x3C1B, 0x4F0E, {0x9A, 0x85, 0x2B, 0x6C, 0x0D, 0x1E, 0x4F, 0x37}};

// A sortable collection seen through a reference-counted interface.
class ISortInterface : public IUnknown {
 public:
  virtual TCompareResult Compare(int32_t i, int32_t j) = 0;
  virtual void Exchange(int32_t i, int32_t j) = 0;

 protected:
  ~ISortInterface() = default;
};

// Compares the outside key Data with the item at Index.
using TFindFunc = TMethod<TCompareResult(const void* data, int32_t index)>;

// The sorter's quicksort of Lo .. Hi through the interface, which is held for the duration. Nothing
// happens when Hi <= Lo or the interface is nil.
void Sort(ISortInterface* intf, int32_t lo, int32_t hi);
// The sorter's bisection search of Lo .. Hi through the callback. Index is -1 and the result false
// for an empty range (Hi < Lo).
bool Find(const void* obj, const TFindFunc& findFunc, int32_t lo, int32_t hi, int32_t& index);

// The two algorithms over any pair of compare and exchange callables, shared by the sorter, the
// routines above and the introspective quicksort.
namespace sortimpl {

// One partitioning pass over L .. R around the middle item. The pivot is tracked as a position
// that follows the pivot item when it is exchanged; items equal to the pivot stop both scans and
// are exchanged. On return I > J: L .. J and I .. R are left to sort.
template <class TCmp, class TExch>
void Partition(int32_t l, int32_t r, int32_t& i, int32_t& j, TCmp& cmp, TExch& exch) {
  i = l;
  j = r;
  int32_t p = static_cast<int32_t>((static_cast<int64_t>(l) + r) / 2);
  do {
    while (cmp(i, p) < 0) ++i;
    while (cmp(j, p) > 0) --j;
    if (i <= j) {
      exch(i, j);
      if (p == i)
        p = j;
      else if (p == j)
        p = i;
      ++i;
      --j;
    }
  } while (i <= j);
}

template <class TCmp, class TExch>
void QuickSort(int32_t l, int32_t r, TCmp& cmp, TExch& exch) {
  int32_t i, j;
  do {
    Partition(l, r, i, j, cmp, exch);
    if (l < j) QuickSort(l, j, cmp, exch);
    l = i;
  } while (i < r);
}

// cmpKey(J) compares the searched key with the item at J.
template <class TCmpKey>
bool BisectFind(int32_t l, int32_t r, int32_t& index, TCmpKey& cmpKey) {
  for (;;) {
    if (r < l) {
      index = l;
      return false;
    }
    if (r == l) {
      const int32_t c = cmpKey(l);
      index = c > 0 ? l + 1 : l;
      return c == 0;
    }
    if (r == l + 1) {
      int32_t c = cmpKey(l);
      if (c <= 0) {
        index = l;
        return c == 0;
      }
      c = cmpKey(r);
      index = c > 0 ? r + 1 : r;
      return c == 0;
    }
    const int32_t m = l + (r - l) / 2;
    index = m;
    const int32_t c = cmpKey(m);
    if (c == 0) return true;
    if (c < 0)
      r = m - 1;
    else
      l = m + 1;
  }
}

}  // namespace sortimpl

}  // namespace orv
