#pragma once
// TList, the system's growable list of object references, and the two sorters that sort it through
// a compare function or a bound compare method.
//
// A list does not count references: Add stores the reference it is given. A list that owns its
// items holds one reference to each (put there with TRef::Detach) and gives them up with FreeItems
// or ClearAndFreeItems; Clear only forgets them.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "foundation/SysObj.h"
#include "foundation/qxSort.h"
#include "foundation/ziZevod.h"
// The rest of the list family comes with the list: sorting over callbacks, the growable array
// records and the items that remove themselves from their list.
#include "foundation/qxGLists.h"
#include "foundation/qxListUtils.h"
#include "foundation/qxSort2.h"

namespace orv {

// The count of a list stays below this.
constexpr int32_t MaxListSize = 134217727;

// Negative when Item1 sorts before Item2, 0 when equal, positive when after.
using TListSortCompare = int32_t (*)(TRefObject* item1, TRefObject* item2);
using TListSortCompare2 = TMethod<int32_t(TRefObject* item1, TRefObject* item2)>;

// Tells whether an item is an instance of a class (or of a class derived from it); nil is none.
using TClassMatch = bool (*)(const TRefObject* obj);

template <class T>
bool IsInstanceOf(const TRefObject* obj) {
  static_assert(std::is_base_of_v<TRefObject, T>, "list items are TRefObject");
  return dynamic_cast<const T*>(obj) != nullptr;
}

template <class TCompare>
class TListSorterOf;

class TList : public TRefObject {
 public:
  // Forgets the items; they are not released.
  void Dispose() override;

  // Count 0 and the array released; the items are not released.
  void Clear();
  // Raises the count by N (new positions nil), growing the capacity by steps: up to 8 by 4, up to
  // 64 by 16, beyond that doubling. False, and no change, when N <= 0 or the count would reach
  // MaxListSize.
  bool Alloc(int32_t n);
  // Lowers the count (the positions given up read nil) or raises it (new positions nil; the
  // capacity becomes exactly N when it was smaller). Nothing when N < 0 or N >= MaxListSize.
  void SetCount(int32_t n);
  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return static_cast<int32_t>(FItems.size()); }

  // Nil when I is outside the list.
  TRefObject* GetItems(int32_t i) const;
  // Outside the list an assertion, and nothing stored.
  void SetItems(int32_t i, TRefObject* obj);
  // Stores at I, first growing the list to I + 1 when it is shorter (new positions nil). I < 0 is an
  // assertion, and so is growing past MaxListSize; nothing is stored then.
  virtual void Put(int32_t i, TRefObject* obj);

  // The new index, or -1 at the count limit.
  int32_t Add(TRefObject* obj);
  // 0 <= I <= count; I = count appends. False outside that or at the count limit.
  bool Insert(int32_t i, TRefObject* obj);
  // Later items move down. Nothing when I is outside the list.
  void Delete(int32_t i);
  // The item at I, taken out of the list; nil and no change when I is outside the list.
  TRefObject* Extract(int32_t i);
  // Deletes the first position holding Obj; its index, or -1.
  int32_t Remove(const TRefObject* obj);
  int32_t IndexOf(const TRefObject* obj) const;
  TRefObject* First() const { return GetItems(0); }
  TRefObject* Last() const { return GetItems(FCount - 1); }

  // Both positions must lie in the list: otherwise an assertion, and nothing changes.
  void Exchange(int32_t i, int32_t j);
  // Takes the item at From out and inserts it at To. Nothing when To = From or either position is
  // outside the list.
  void Move(int32_t from, int32_t to);
  // Removes the nil entries keeping the order of the others.
  void Pack();

  // Releases every item (positions from 0 while below the count as it stands at each step), then
  // empties the list.
  void FreeItems();
  // Empties the list first, then releases the former items from position 0 up. Items that a
  // teardown adds to the list meanwhile stay in it.
  void ClearAndFreeItems();

  // The first item from position 0 (or from Index + 1) that matches; false with Index = count when
  // none does.
  bool FindFirstClass(TClassMatch match, int32_t& index) const;
  bool FindNextClass(TClassMatch match, int32_t& index) const;
  // Takes out every matching item, releasing it when FreeItems is set; with Pack its position is
  // dropped, without it the position stays and reads nil. Returns how many matched.
  int32_t RemoveClass(TClassMatch match, bool freeItems, bool pack);

  template <class T>
  bool FindFirstClass(int32_t& index) const {
    return FindFirstClass(&IsInstanceOf<T>, index);
  }
  template <class T>
  bool FindNextClass(int32_t& index) const {
    return FindNextClass(&IsInstanceOf<T>, index);
  }
  template <class T>
  int32_t RemoveClass(bool freeItems, bool pack) {
    return RemoveClass(&IsInstanceOf<T>, freeItems, pack);
  }

  // Quicksort of the whole list (not stable).
  void Sort(TListSortCompare compare);
  void Sort(const TListSortCompare2& compare);
  // Quicksort of positions Lo .. Hi, cut to the list; nothing when Lo >= Hi after the cut.
  void SortEx(int32_t lo, int32_t hi, TListSortCompare compare);
  void SortEx(int32_t lo, int32_t hi, const TListSortCompare2& compare);

 protected:
  // Positions from the count to the capacity always read nil, so raising the count hands out nil.
  TDynObjectArray FItems;
  int32_t FCount = 0;

 private:
  template <class TCompare>
  friend class TListSorterOf;
  bool InList(int32_t i) const { return i >= 0 && i < FCount; }
  template <class TSorterClass, class TCompare>
  void SortRange(int32_t lo, int32_t hi, const TCompare& compare);
  // Releases the item held at one position of a list being emptied.
  static void ReleaseItem(TRefObject* obj);
};

// Sorts and searches a list's items through a compare function (TListSorter) or a compare method
// bound to an object (TListSorter2). The outside key of Find is an item.
template <class TCompare>
class TListSorterOf : public TSorter {
 public:
  TListSorterOf(TList* list, TCompare compare) : FList(list), FCompare(compare) {}

  int32_t GetCount() override { return FList->FCount; }
  int32_t Compare(int32_t i, int32_t j) override { return FCompare(Item(i), Item(j)); }
  int32_t Compare(const void* obj, int32_t j) override {
    // Compare functions take items as changeable objects.
    return FCompare(const_cast<TRefObject*>(static_cast<const TRefObject*>(obj)), Item(j));
  }
  void Exchange(int32_t i, int32_t j) override { std::swap(Item(i), Item(j)); }

 private:
  TRefObject*& Item(int32_t i) { return FList->FItems[static_cast<size_t>(i)]; }

  TList* FList;
  TCompare FCompare;
};

class TListSorter : public TListSorterOf<TListSortCompare> {
 public:
  using TListSorterOf::TListSorterOf;
};

class TListSorter2 : public TListSorterOf<TListSortCompare2> {
 public:
  using TListSorterOf::TListSorterOf;
};

// Routines on a variable that holds a list (a raw owning pointer or a TRef).

// Runs FreeItems while the variable reads nil, so that the owner's teardown code sees no list while
// the items go; the list is put back afterwards (also when a release raises) and returned. Nil is
// left alone.
template <class T>
T* ForceFreeItems(T*& list) {
  static_assert(std::is_base_of_v<TList, T>);
  T* held = list;
  if (!held) return nullptr;
  list = nullptr;
  struct TPutBack {
    T*& Var;
    T* Held;
    ~TPutBack() { Var = Held; }
  } putBack{list, held};
  held->FreeItems();
  return held;
}

template <class T>
T* ForceFreeItems(TRef<T>& list) {
  static_assert(std::is_base_of_v<TList, T>);
  TRef<T> held = std::move(list);
  if (!held) return nullptr;
  struct TPutBack {
    TRef<T>& Var;
    TRef<T>& Held;
    ~TPutBack() { Var = std::move(Held); }
  } putBack{list, held};
  held->FreeItems();
  return held.Get();
}

// Creates the list on first use, then adds Obj; returns its index.
template <class T>
int32_t ListAdd(T*& list, TRefObject* obj) {
  static_assert(std::is_base_of_v<TList, T>);
  if (!list) list = New<T>().Detach();
  return list->Add(obj);
}

template <class T>
int32_t ListAdd(TRef<T>& list, TRefObject* obj) {
  static_assert(std::is_base_of_v<TList, T>);
  if (!list) list = New<T>();
  return list->Add(obj);
}

// Removes Obj; a list left empty is freed and the variable set to nil. Returns the index Obj had, or
// -1 (also when the variable holds no list).
template <class T>
int32_t ListRemove(T*& list, const TRefObject* obj) {
  static_assert(std::is_base_of_v<TList, T>);
  if (!list) return -1;
  const int32_t index = list->Remove(obj);
  if (list->Count() == 0) FreeAndNil(list);
  return index;
}

template <class T>
int32_t ListRemove(TRef<T>& list, const TRefObject* obj) {
  static_assert(std::is_base_of_v<TList, T>);
  if (!list) return -1;
  const int32_t index = list->Remove(obj);
  if (list->Count() == 0) list.Reset();
  return index;
}

}  // namespace orv
