#pragma once
// Where overlay items (the show's logo, the classic navigation bar) sit on the screen: nine anchor
// positions, turned with an edge offset into a pair of points on a -100..100 scale, and such a pair
// into the pixel rectangle of an item of a given size.

#include <cstdint>

#include "foundation/qxFloatTypes.h"
#include "foundation/ziZevod.h"

namespace orv {

enum TTextCommentAlign : uint8_t {
  tca_LeftTop,
  tca_Top,
  tca_RightTop,
  tca_Right,
  tca_RightBottom,
  tca_Bottom,
  tca_LeftBottom,
  tca_Left,
  tca_Center
};

// Position: where the item goes in the target rectangle (-100 the left or top edge, 0 the centre, 100
// the right or bottom edge). Anchor: which point of the item is put there, on the same scale. Offset
// moves the item inwards from its edges, a half-width of the rectangle being 100. Values outside the
// enumeration centre the item.
void AlignOffsetToPosition(TTextCommentAlign align, float offset, TFloatPoint& position, TFloatPoint& anchor);

// The rectangle of a Width x Height item placed in Rect by Position and Anchor; an item larger than
// Rect reaches outside it.
TRect PositionToScreenRect(const TFloatPoint& position, const TFloatPoint& anchor, const TRect& rect,
                           int32_t width, int32_t height);

}  // namespace orv
