// The drawn icons at their sizes and scales, what their caches keep and hand out, their pixels
// where the shape is plain (bar, ring, rounded box, arrows), the image containers, and the carried
// delete crosses decoded through the project's BMP loader.

#include "editorkit/qxCommFrameIcons.h"

#include <string>

#include <gtest/gtest.h>

#include "imaging/qxImage.h"
#include "resources/qxGroupCheckListBoxRes.h"
#include "testsupport/GoldenPicture.h"
#include "toolkit/tests/ToolkitTestSupport.h"

namespace orv {
namespace {

// Components run blue, green, red, alpha, so red has its 255 in third place.
constexpr TFColorA kRed{0, 0, 255, 255};
constexpr TFColorA kBlue{255, 0, 0, 255};

// A missing picture gives {-1, -1}, which matches no expected size, so the comparison fails
// without a null access.
TSize SizeOf(TImage* image) {
  return image ? image->Params.Size : TSize{-1, -1};
}

// The icon caches outlive a single test, and some keep the scale or colour of their first call.
// Emptying them before and after makes the results independent of test order.
class DrawnIcons : public ::testing::Test {
 protected:
  void SetUp() override { FreeFrameIconCaches(); }
  void TearDown() override { FreeFrameIconCaches(); }
  // Fails the test when the picture is null or cannot be written. The pixels are not compared
  // here.
  void Keep(TImage* image, const std::string& name) {
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(test::WritePngFile(image->GetOriginalBitmap(), test::TestOutputDir() + "/" + name));
  }
};

TEST_F(DrawnIcons, SizesAtTheirScales) {
  struct Case {
    const char* what;
    double scale;
    TSize expected;
  };
  auto tree = [](double scale, bool expanded) {
    TRef<TImage> keep;
    FreeFrameIconCaches();  // the tree arrows keep the first call's scale
    return SizeOf(GetTreeArrowModern(nullptr, scale, expanded, false, false));
  };
  // Expanding swaps the sides: 6 by 9 becomes 9 by 6.
  EXPECT_TRUE(IsEqualSizes(tree(1, false), (TSize{6, 9})));
  EXPECT_TRUE(IsEqualSizes(tree(1, true), (TSize{9, 6})));
  EXPECT_TRUE(IsEqualSizes(tree(1.5, false), (TSize{10, 15})));
  EXPECT_TRUE(IsEqualSizes(tree(1.5, true), (TSize{15, 10})));
  // The temporary reference lives to the end of the full expression, so the size is read while the
  // picture still exists.
  EXPECT_TRUE(IsEqualSizes(SizeOf(GetTreeArrowSubMenu(1.5, kRed).Get()), (TSize{10, 15})));

  TImage* dd1 = GetDropDownArrow(nullptr, 1, kRed);
  TImage* dd15 = GetDropDownArrow(nullptr, 1.5, kRed);
  EXPECT_TRUE(IsEqualSizes(SizeOf(dd1), (TSize{7, 4})));
  EXPECT_TRUE(IsEqualSizes(SizeOf(dd15), (TSize{9, 5})));
  // Always a reference for the caller: the cache's and ours.
  EXPECT_EQ(GetDropDownArrow(nullptr, 1, kRed), dd1);
  // Two calls returned dd1, so two references go back; dd15 was fetched once.
  Free(dd1);
  Free(dd1);
  Free(dd15);

  // With false as the last argument no reference is handed over, so nothing is freed. The size is
  // 16 by 10 times the scale: 2.5 gives 40 by 25.
  EXPECT_TRUE(IsEqualSizes(SizeOf(GetOptionsIcon(1, kRed, false)), (TSize{16, 10})));
  EXPECT_TRUE(IsEqualSizes(SizeOf(GetOptionsIcon(2.5, kRed, false)), (TSize{40, 25})));
}

TEST_F(DrawnIcons, CachesKeepTheirFirstPicture) {
  // The scale is not part of this cache's key: the picture made at 2 also answers requests at 1
  // and 3. The direction is, so the right arrow below is built at its own scale of 1.
  TImage* arrow = GetDirectionArrow(2, dirLeft, false);
  EXPECT_TRUE(IsEqualSizes(SizeOf(arrow), (TSize{10, 19})));
  EXPECT_EQ(GetDirectionArrow(1, dirLeft, false), arrow);
  EXPECT_EQ(GetDirectionArrow(3, dirLeft, false), arrow);
  EXPECT_TRUE(IsEqualSizes(SizeOf(GetDirectionArrow(1, dirRight, false)), (TSize{5, 9})));

  TImage* ring = GetCircleIcon(1, kRed);
  EXPECT_TRUE(IsEqualSizes(SizeOf(ring), (TSize{40, 40})));
  // Neither scale nor colour selects a ring; the first one made is returned.
  EXPECT_EQ(GetCircleIcon(2, kBlue), ring);

  // Options icons, by contrast, are kept per scale and per colour, and an earlier one is still
  // found after others were added.
  TImage* one = GetOptionsIcon(1, kBlue, false);
  TImage* two = GetOptionsIcon(2, kBlue, false);
  ASSERT_NE(one, nullptr);
  EXPECT_NE(one, two);
  EXPECT_TRUE(IsEqualSizes(SizeOf(two), (TSize{32, 20})));
  EXPECT_EQ(GetOptionsIcon(1, kBlue, false), one);
  EXPECT_NE(GetOptionsIcon(1, kRed, false), one);
  // A reference of our own outlives the cache.
  TImage* mine = GetOptionsIcon(1, kBlue, true);
  FreeFrameIconCaches();
  // Only our own reference keeps the picture alive at this point, so it must be freed after the
  // size is read.
  EXPECT_TRUE(IsEqualSizes(SizeOf(mine), (TSize{16, 10})));
  Free(mine);

  TImage* plain = GetTreeArrowModern(nullptr, 1, false, false, false);
  TImage* hot = GetTreeArrowModern(nullptr, 1, false, true, false);
  EXPECT_NE(plain, hot);
  // Returns the picture made by GetTreeArrowModern at scale 1, so both functions share one cache,
  // with separate entries for plain and hot.
  EXPECT_EQ(GetTreeArrow(nullptr, 2, false, true, false), hot);
}

// The caches start empty, so a null answer comes from the bad scale itself and not from an earlier
// picture.
TEST_F(DrawnIcons, BadScalesGiveNilOrABoundedPicture) {
  for (const double scale : {0.0, -1.0}) {
    EXPECT_EQ(GetOptionsIcon(scale, kRed, false), nullptr);
    EXPECT_EQ(GetDirectionArrow(scale, dirLeft, false), nullptr);
    EXPECT_EQ(GetTreeArrowModern(nullptr, scale, true, true, false), nullptr);
    EXPECT_EQ(GetTreeArrowSubMenu(scale, kRed), nullptr);
    EXPECT_EQ(GetDropDownArrow(nullptr, scale, kRed), nullptr);
    EXPECT_EQ(GetCircleIcon(scale, kRed), nullptr);
    EXPECT_EQ(GetAngleLine(0, scale, kRed), nullptr);
  }
  // The ring was just refused at 0 and -1. A picture here shows that the refusal was not cached.
  TImage* huge = GetCircleIcon(100, kRed);
  ASSERT_NE(huge, nullptr);
  EXPECT_LE(huge->Params.Size.cx, 40 * kMaxIconScale);
  EXPECT_LE(SizeOf(GetTreeArrowSubMenu(100, kRed).Get()).cy, 10 * kMaxIconScale);
}

TEST_F(DrawnIcons, BarRingAndRoundedBoxPixels) {
  // The angle does not turn the pixels: the bar stays horizontal, inked at x 1 to 18 and y 1 to 2,
  // with a clear margin of one pixel around it.
  TRef<TImage> bar = GetAngleLine(45, 1, kRed);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(IsEqualSizes(bar->Params.Size, (TSize{20, 4})));
  EXPECT_TRUE(test::MatchesFormula(
      bar->GetOriginalBitmap(),
      [](int32_t x, int32_t y) { return x >= 1 && x < 19 && y >= 1 && y < 3 ? kRed : CLA_TRANSPARENT; },
      "angle_line", test::TPictureCompare{0, 0, false}));

  EXPECT_EQ(GetRoundedRect(0, 10, 2, kRed), nullptr);
  EXPECT_EQ(GetRoundedRect(10, 0, 2, kRed), nullptr);
  TRef<TImage> box = GetRoundedRect(30, 12, 4, kBlue);
  ASSERT_NE(box, nullptr);
  Keep(box.Get(), "rounded_rect.png");
  TBitmap* b = box->GetOriginalBitmap();
  EXPECT_EQ(test::PixelAt(b, 15, 6), kBlue);
  EXPECT_EQ(test::PixelAt(b, 15, 0).A, 255);
  // Rounding leaves the corner pixels almost clear. A limit instead of an exact value leaves room
  // for smoothed edges; (29, 11) is the last pixel of the 30 by 12 box.
  EXPECT_LT(test::PixelAt(b, 0, 0).A, 60);
  EXPECT_LT(test::PixelAt(b, 29, 11).A, 60);

  TImage* ring = GetCircleIcon(1, kRed);
  Keep(ring, "circle_icon.png");
  TBitmap* r = ring->GetOriginalBitmap();
  EXPECT_GT(test::PixelAt(r, 20, 0).A, 200);   // on the ring
  EXPECT_GT(test::PixelAt(r, 39, 20).A, 200);  // on the ring
  EXPECT_EQ(test::PixelAt(r, 20, 10).A, 0);    // inside, off the dot
  EXPECT_GT(test::PixelAt(r, 20, 20).A, 100);  // the dot
  // About 25 pixels from the centre at (20, 20), beyond the ring's radius of 20.
  EXPECT_EQ(test::PixelAt(r, 2, 2).A, 0);      // outside the ring
}

TEST_F(DrawnIcons, ArrowsPointTheirWay) {
  // The left arrow is widest at its right edge and comes to a point at the left.
  TImage* left = GetDirectionArrow(2, dirLeft, false);
  TImage* right = GetDirectionArrow(2, dirRight, false);
  Keep(left, "arrow_left.png");
  Keep(right, "arrow_right.png");
  TBitmap* l = left->GetOriginalBitmap();
  TBitmap* rb = right->GetOriginalBitmap();
  // At scale 2 the arrow is 10 by 19, so column 9 is the right edge, row 1 is near the top and row
  // 9 is the middle.
  EXPECT_GT(test::PixelAt(l, 9, 1).A, 100);
  EXPECT_EQ(test::PixelAt(l, 0, 1).A, 0);
  EXPECT_GT(test::PixelAt(l, 0, 9).A, 0);
  EXPECT_GT(test::PixelAt(rb, 0, 1).A, 100);
  EXPECT_EQ(test::PixelAt(rb, 9, 1).A, 0);
  // Even at the middle of the wide edge the ink stays translucent, at most 192 of 255.
  EXPECT_LE(test::PixelAt(l, 9, 9).A, 0xC0);

  TImage* down = GetTreeArrowModern(nullptr, 2, true, true, false);
  Keep(down, "tree_down.png");
  TBitmap* d = down->GetOriginalBitmap();
  // Down: the middle of the bottom row is inked, its corners are not.
  const int32_t w = down->Params.Size.cx, h = down->Params.Size.cy;
  EXPECT_GT(test::PixelAt(d, w / 2, h - 2).A, 100);
  EXPECT_EQ(test::PixelAt(d, 0, h - 1).A, 0);
  // The middle of the top row is clear too, so the shape is an open chevron and not a filled
  // triangle.
  EXPECT_EQ(test::PixelAt(d, w / 2, 0).A, 0);
  EXPECT_EQ(test::PixelAt(d, w / 2, h - 2).Color(), (TFColor{0xF6, 0xC4, 0x1C}));

  TImage* gear = GetOptionsIcon(4, kRed, false);
  Keep(gear, "options_icon.png");
}

TEST(ImageContainers, ListSlotsAndCapacity) {
  TImageList list;
  EXPECT_EQ(list.GetImage(0), nullptr);
  // Returns the index of the new slot and grows storage by the given step when it is full: three
  // calls fit in 3 slots, the fourth takes index 3 and makes room for 6.
  EXPECT_EQ(list.AllocItem(3), 0);
  EXPECT_EQ(list.Items.size(), 3u);
  EXPECT_EQ(list.AllocItem(3), 1);
  EXPECT_EQ(list.AllocItem(3), 2);
  EXPECT_EQ(list.AllocItem(3), 3);
  EXPECT_EQ(list.Items.size(), 6u);
  for (int32_t i = 0; i < 4; ++i) list.Items[size_t(i)] = GetRoundedRect(4, 4, 1, kRed);
  TImage* first = list.GetImage(0);
  ASSERT_NE(first, nullptr);
  // GetImage lends the pointer; the list's own reference is the single one.
  EXPECT_EQ(first->RefCount(), 1);
  // Drops pictures from index 2 onwards. Index 1 survives and Count stays 4.
  list.Clear(2);
  EXPECT_EQ(list.GetImage(2), nullptr);
  EXPECT_NE(list.GetImage(1), nullptr);
  EXPECT_EQ(list.Count, 4);
  // Lowering the count keeps the 6 slots allocated, yet index 0 now answers null.
  list.SetCount(0);
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.Items.size(), 6u);
  EXPECT_EQ(list.GetImage(0), nullptr);
  // Storage grows from 6 to 9 to fit the count; a negative count is taken as 0.
  list.SetCount(9);
  EXPECT_EQ(list.Items.size(), 9u);
  list.SetCount(-2);
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.GetImage(9), nullptr);

  TImageCollection c;
  // Finding only searches and gives -1 for an unknown factor, while GetFactorList adds the factor.
  // Asking for 100 again returns its first index, 0.
  EXPECT_EQ(c.FindFactorList(125), -1);
  EXPECT_EQ(c.GetFactorList(100), 0);
  EXPECT_EQ(c.GetFactorList(125), 1);
  EXPECT_EQ(c.GetFactorList(100), 0);
  // Two factors are in use but four lists exist, so the size of Lists is not the number of
  // factors.
  EXPECT_EQ(c.Lists.size(), 4u);
  c.Lists[1].AllocItem(2);
  c.Lists[1].Items[0] = GetRoundedRect(2, 2, 0, kRed);
  EXPECT_NE(c.GetImage(1, 0), nullptr);
  EXPECT_EQ(c.GetImage(7, 0), nullptr);
  // Clearing drops the pictures but keeps the two slots and the factor's index.
  c.Clear();
  EXPECT_EQ(c.GetImage(1, 0), nullptr);
  EXPECT_EQ(c.Lists[1].Items.size(), 2u);
  EXPECT_EQ(c.FindFactorList(125), 1);
}

TEST(DeleteImages, DecodeThroughTheBmpLoader) {
  struct Case {
    const TByteString* data;
    int32_t size;
    const char* name;
  };
  const Case cases[] = {{&DEL_NORMAL, 11, "del_normal.png"},
                        {&DEL_HOT, 11, "del_hot.png"},
                        {&DEL_PRESSED, 13, "del_pressed.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRef<TImage> image = LoadImageFromStrRes(*c.data, u".bmp");
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(IsEqualSizes(image->Params.Size, (TSize{c.size, c.size})));
    TBitmap* b = image->GetOriginalBitmap();
    EXPECT_TRUE(test::WritePngFile(b, test::TestOutputDir() + "/" + c.name));
    // The middle of the cross is opaque dark red; a point off both strokes is (almost) clear.
    const int32_t o = c.size == 13 ? 2 : 0;
    // The 11 pixel pictures are probed at (5, 5). In the 13 pixel one the probes move by 2 both
    // ways, to (7, 7) here and (7, 2) below.
    EXPECT_EQ(test::PixelAt(b, 5 + o, 5 + o), (TFColorA{0, 0, 0xC0, 0xFF}));
    EXPECT_LT(test::PixelAt(b, 5 + o, 0 + o).A, 0x60);
    // Only the shifted picture has a border to the left of and above the cross, so only there must
    // the corner be fully clear.
    if (o) {
      EXPECT_EQ(test::PixelAt(b, 0, 0).A, 0);
    }
  }
}

}  // namespace
}  // namespace orv
