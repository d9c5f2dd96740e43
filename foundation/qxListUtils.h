#pragma once
// Growable array records with a count kept apart from the array, for objects and for integers.
// The array's length is the capacity; positions from the count to the capacity are not part of the
// list. Used where a list object would be too heavy (slot tables, caches, index lists).
//
// Delta is the smallest capacity to grow to: a capacity below it becomes Delta, any other doubles,
// until the count fits.

#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

struct TObjList {
  TDynObjectArray Items;
  int32_t Count = 0;
};

struct TIntList {
  std::vector<int32_t> Items;
  int32_t Count = 0;
};

// Adds N positions (nil) at the end and returns the first of them (the old count). N < 1 is an
// assertion; the list is then left as it is.
int32_t ObjListAlloc(TObjList& list, int32_t n, int32_t delta);
// Adds N positions (0) at the end and returns the last of them (the new count - 1). With N < 1
// nothing changes and the result is the count - 1.
int32_t IntListAlloc(TIntList& list, int32_t n, int32_t delta);
// Appends Value and returns its index.
int32_t IntListAdd(TIntList& list, int32_t value, int32_t delta);

// Inserts N copies of the value at Index (0 <= Index <= count; later items move up by N) and
// returns Index. A bad index is an assertion; nothing is inserted and the result is -1. With N < 1
// nothing is inserted (the object form reports that as ObjListAlloc does).
int32_t ObjListInsert(TObjList& list, int32_t index, TRefObject* obj, int32_t n, int32_t delta);
int32_t IntListInsert(TIntList& list, int32_t index, int32_t value, int32_t n, int32_t delta);

// Removes positions Index .. Index + N - 1 (later items move down by N; the N positions given up
// are set to Filler). False, and no change, unless N >= 1 and the range lies within the count.
bool ObjListDelete(TObjList& list, int32_t index, int32_t n, TRefObject* filler);
bool IntListDelete(TIntList& list, int32_t index, int32_t n, int32_t filler);

// Removes the nil entries keeping the order of the others; returns how many were removed.
int32_t ObjListPack(TObjList& list);

}  // namespace orv
