#pragma once
// Sets of integer rectangles: the outline of rendered text, built once by the text producer and then
// hit-tested by the slide's text objects. A list can also be kept as a region of pairwise disjoint
// rectangles, which is what lets a hit test stop at the first rectangle that holds the point.

#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

// The first Count entries of Rects are in use; the length of Rects is the capacity.
// Copies of the record own their own array, so clearing or growing one copy never changes another.
struct TRectList {
  std::vector<TRect> Rects;
  int32_t Count = 0;
};

// Hands a rectangle list from the text producer to the objects that hit-test against it.
class TRectListWrapper : public TRefObject {
 public:
  explicit TRectListWrapper(const TRectList& list) : List(list) {}

  TRectList List;
};

void RectMove(TRect& r, int32_t dx, int32_t dy);

void InitRects(TRectList& list);
void ClearRects(TRectList& list);
bool IsRectsEmpty(const TRectList& list);
// Appends r and returns its index; -1 for an empty r, which is not stored.
int32_t AddRect(TRectList& list, const TRect& r);
// Bounding rectangle of the rectangles in use, taken as they stand; EMPTYRECT for an empty list.
TRect GetAroundRect(const TRectList& list);
// Adds the part of r that the list does not cover yet, as pieces disjoint from the first rectangles.
void AppendRectToRgn(TRectList& list, const TRect& r);
void AssignRectList(TRectList& dst, const TRectList& src);
void RectsMove(TRectList& list, int32_t dx, int32_t dy);
bool PtInRectList(const TRectList& list, int32_t x, int32_t y);

}  // namespace orv
