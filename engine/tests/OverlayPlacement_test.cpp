// Overlay items placed by anchor and offset on screens of several sizes, checked against rectangles
// worked out by hand.

#include <cstdint>

#include <gtest/gtest.h>

#include "engine/ZylTextTypes.h"

namespace orv {
namespace {

// Checks the two steps that place an overlay item. AlignOffsetToPosition turns an alignment and an
// offset into a position on the screen and an anchor on the item, and PositionToScreenRect lays
// the anchor over the position to get pixels. Both points run from -100 at the left or top edge
// through 0 at the centre to 100 at the right or bottom. The first test chains the steps, the next
// two take one each, and the last sends an extreme offset through both.
struct TPlacementCase {
  TTextCommentAlign Align;
  // Counted on the 200-unit scale, so 20 on a screen 1920 wide moves the item in by 1920 x 20 /
  // 200 = 192.
  float Offset;
  TRect Screen;
  int32_t Width, Height;
  TRect Expected;
};

TEST(OverlayPlacement, AnchorsAndOffsetsOnSeveralScreens) {
  const TPlacementCase cases[] = {
      // 5 % inside the top-left corner of a 1000 x 800 screen.
      {tca_LeftTop, 10, {0, 0, 1000, 800}, 100, 50, {50, 40, 150, 90}},
      {tca_LeftTop, 0, {0, 0, 1000, 800}, 100, 50, {0, 0, 100, 50}},
      {tca_Top, 10, {0, 0, 1000, 800}, 100, 50, {450, 40, 550, 90}},
      {tca_RightTop, 10, {0, 0, 1000, 800}, 100, 50, {850, 40, 950, 90}},
      {tca_Right, 0, {0, 0, 1000, 800}, 100, 50, {900, 375, 1000, 425}},
      {tca_RightBottom, 0, {0, 0, 1920, 1080}, 216, 108, {1704, 972, 1920, 1080}},
      {tca_Bottom, 0, {0, 0, 1920, 1080}, 216, 108, {852, 972, 1068, 1080}},
      {tca_LeftBottom, 20, {0, 0, 1920, 1080}, 216, 108, {192, 864, 408, 972}},
      {tca_Left, 20, {0, 0, 1280, 720}, 64, 36, {128, 342, 192, 378}},
      // The centre ignores the offset.
      {tca_Center, 0, {0, 0, 1000, 800}, 100, 50, {450, 375, 550, 425}},
      {tca_Center, 37, {0, 0, 1000, 800}, 100, 50, {450, 375, 550, 425}},
      // A screen rectangle that does not start at the origin.
      {tca_LeftTop, 10, {100, 200, 1100, 1000}, 100, 50, {150, 240, 250, 290}},
      // An item larger than the screen reaches outside it, unclipped.
      {tca_Center, 0, {0, 0, 640, 480}, 1000, 600, {-180, -60, 820, 540}},
      {tca_LeftTop, 0, {0, 0, 640, 480}, 1000, 600, {0, 0, 1000, 600}},
      // Halves go to the even neighbour: 101 x 0.5 = 50.5 -> 50, 3 x 100 / 200 = 1.5 -> 2.
      {tca_Center, 0, {0, 0, 101, 101}, 3, 3, {48, 48, 51, 51}},
  };
  for (const TPlacementCase& c : cases) {
    TFloatPoint position, anchor;
    AlignOffsetToPosition(c.Align, c.Offset, position, anchor);
    // Right-bottom at 1920 wide: the position falls on 1920 and the anchor on the item's pixel
    // 216, so Left is 1704.
    EXPECT_EQ(PositionToScreenRect(position, anchor, c.Screen, c.Width, c.Height), c.Expected)
        << "align " << int(c.Align) << " offset " << c.Offset << " item " << c.Width << "x" << c.Height;
  }
}

TEST(OverlayPlacement, PointsOfTheAnchorPositions) {
  struct TPoints {
    TTextCommentAlign Align;
    // The offset moves Position alone; Anchor stays on the item's matching edge, corner or centre.
    TFloatPoint Position, Anchor;
  };
  // Offset 10: a = -90, b = 90.
  const TPoints cases[] = {
      {tca_LeftTop, {-90, -90}, {-100, -100}},
      {tca_Top, {0, -90}, {0, -100}},
      {tca_RightTop, {90, -90}, {100, -100}},
      {tca_Right, {90, 0}, {100, 0}},
      {tca_RightBottom, {90, 90}, {100, 100}},
      {tca_Bottom, {0, 90}, {0, 100}},
      {tca_LeftBottom, {-90, 90}, {-100, 100}},
      {tca_Left, {-90, 0}, {-100, 0}},
      {tca_Center, {0, 0}, {0, 0}},
      {TTextCommentAlign(42), {0, 0}, {0, 0}},
  };
  for (const TPoints& c : cases) {
    // Starting from 1 shows that zeros are really written, even for the unlisted alignment 42.
    TFloatPoint position{1, 1}, anchor{1, 1};
    AlignOffsetToPosition(c.Align, 10, position, anchor);
    EXPECT_FLOAT_EQ(position.X, c.Position.X) << int(c.Align);
    EXPECT_FLOAT_EQ(position.Y, c.Position.Y) << int(c.Align);
    EXPECT_FLOAT_EQ(anchor.X, c.Anchor.X) << int(c.Align);
    EXPECT_FLOAT_EQ(anchor.Y, c.Anchor.Y) << int(c.Align);
  }
}

TEST(OverlayPlacement, BottomEdgeCentre) {
  // Across, 500 - 50 = 450; down, 800 - 50 = 750.
  EXPECT_EQ(PositionToScreenRect({0, 100}, {0, 100}, {0, 0, 1000, 800}, 100, 50),
            (TRect{450, 750, 550, 800}));
}

TEST(OverlayPlacement, AbsurdOffsetsStayInRange) {
  TFloatPoint position, anchor;
  // The position becomes -(100 - 3e38), far beyond the right edge.
  AlignOffsetToPosition(tca_LeftTop, 3e38f, position, anchor);
  const TRect r = PositionToScreenRect(position, anchor, {0, 0, 1920, 1080}, 100, 100);
  EXPECT_EQ(r.Left, INT32_MAX);
  // Left is already at the limit, so adding the width of 100 must saturate, not wrap to a negative
  // edge.
  EXPECT_EQ(r.Right, INT32_MAX);
}

}  // namespace
}  // namespace orv
