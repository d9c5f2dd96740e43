/*
 * Tests lists of rectangles, which are an array plus a count of the entries in use, and regions
 * built on them. The array may be longer than the count, so the tests compare only the used part
 * unless they are about the array itself. AddRect stores a rectangle as it is and allows overlaps,
 * while AppendRectToRgn adds only the parts not yet covered. The last test checks that rule on
 * random input, by comparing the region point by point with the rectangles that went into it.
 */
#include "foundation/qxRectUtils.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {

// Lets gtest print rectangles in failure messages.
static void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

namespace {

// Empty rectangles are dropped on the way, because AddRect refuses them, and overlapping ones stay
// as given. The array gets the capacity AddRect's growth leaves: 4 for up to four rectangles, 8
// for five.
TRectList MakeList(const std::vector<TRect>& rects) {
  TRectList list;
  for (const TRect& r : rects) AddRect(list, r);
  return list;
}

std::vector<TRect> InUse(const TRectList& list) {
  // Needs a count between 0 and the array's length; a larger one would run past the end.
  return std::vector<TRect>(list.Rects.begin(), list.Rects.begin() + list.Count);
}

TEST(RectList, AddRectGrowsByDoublingFromFour) {
  TRectList list;
  const std::vector<std::pair<int, size_t>> capacityAfter = {{1, 4}, {4, 4},  {5, 8},
                                                             {8, 8}, {9, 16}, {17, 32}};
  int added = 0;
  for (const auto& [count, capacity] : capacityAfter) {
    while (added < count) {
      // The return value is the index of the new entry, which equals the count before the call.
      EXPECT_EQ(AddRect(list, Rect(added, 0, added + 1, 1)), added);
      ++added;
    }
    EXPECT_EQ(list.Rects.size(), capacity) << "after " << count << " rectangles";
  }
  EXPECT_EQ(list.Count, 17);
  EXPECT_EQ(list.Rects[16], Rect(16, 0, 17, 1));
}

TEST(RectList, AddRectRefusesEmptyRectangles) {
  // A rectangle is empty when its width or height is zero or negative, so the reversed one from 5
  // to 4 counts too.
  for (const TRect& r : {Rect(5, 5, 5, 10), Rect(5, 5, 10, 5), Rect(5, 5, 4, 10), EMPTYRECT}) {
    SCOPED_TRACE(testing::PrintToString(r));
    TRectList list = MakeList({Rect(0, 0, 1, 1)});
    EXPECT_EQ(AddRect(list, r), -1);
    EXPECT_EQ(list.Count, 1);
    EXPECT_EQ(list.Rects.size(), 4u);
  }
  TRectList empty;
  EXPECT_EQ(AddRect(empty, EMPTYRECT), -1);
  // Refusal comes before growth: even the first array is not allocated.
  EXPECT_TRUE(empty.Rects.empty());
}

TEST(RectList, AddRectOnInconsistentListReportsAndWritesNothing) {
  test::TStdOutCapture out;
  TRectList list;
  list.Count = 9;  // beyond what one growth step of an empty array can hold
  EXPECT_EQ(AddRect(list, Rect(0, 0, 1, 1)), -1);
  EXPECT_TRUE(out.Contains("Assertion:  at qxRectUtils.cpp"));
  EXPECT_EQ(list.Count, 9);
  EXPECT_TRUE(list.Rects.empty());

  // Without this, the first report would still satisfy the check for the second.
  out.Clear();
  list.Count = -1;
  EXPECT_EQ(AddRect(list, Rect(0, 0, 1, 1)), -1);
  EXPECT_TRUE(out.Contains("Assertion: "));
}

TEST(RectList, ReadersStayInsideTheArrayWhenCountIsTooLarge) {
  TRectList list = MakeList({Rect(0, 0, 10, 10)});
  // The array has four entries after one AddRect, so readers have to stop there and not at 100.
  // The rectangle starts at (0, 0), so zeroed spare entries would not change its bounds if they
  // were read as well.
  list.Count = 100;
  EXPECT_EQ(GetAroundRect(list), Rect(0, 0, 10, 10));
  EXPECT_TRUE(PtInRectList(list, 5, 5));
  EXPECT_FALSE(PtInRectList(list, 50, 5));
  RectsMove(list, 1, 1);
  EXPECT_EQ(list.Rects[0], Rect(1, 1, 11, 11));
}

TEST(RectList, InitAndClearReleaseTheArray) {
  for (auto clear : {&InitRects, &ClearRects}) {
    TRectList list = MakeList({Rect(0, 0, 1, 1), Rect(1, 1, 2, 2)});
    EXPECT_FALSE(IsRectsEmpty(list));
    clear(list);
    EXPECT_TRUE(IsRectsEmpty(list));
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.Rects.size(), 0u);
  }
}

TEST(RectList, GetAroundRect) {
  EXPECT_EQ(GetAroundRect(TRectList{}), EMPTYRECT);
  // Each side is taken on its own: the top -5 comes from the second rectangle and the bottom 10
  // from the first.
  EXPECT_EQ(GetAroundRect(MakeList({Rect(0, 0, 10, 10), Rect(20, -5, 30, 5)})), Rect(0, -5, 30, 10));
  // Rectangles are taken as they stand, without an emptiness test.
  TRectList list = MakeList({Rect(0, 0, 10, 10)});
  // Written straight into the array, since AddRect would refuse it. Bounds that started from zero
  // would come out as (0, 0, 0, 0) here, so they have to start from the first rectangle.
  list.Rects[0] = Rect(3, 3, -1, -1);
  EXPECT_EQ(GetAroundRect(list), Rect(3, 3, -1, -1));
}

TEST(RectList, PtInRectListUsesHalfOpenRectangles) {
  const TRectList list = MakeList({Rect(0, 0, 10, 10)});
  struct TCase {
    int32_t X, Y;
    bool Inside;
  };
  // The left and top edges belong to the rectangle, the right and bottom edges do not. Neighbours
  // that share an edge therefore have no point in common.
  for (const TCase& c : {TCase{0, 0, true}, TCase{9, 9, true}, TCase{10, 5, false}, TCase{5, 10, false},
                         TCase{-1, 5, false}}) {
    EXPECT_EQ(PtInRectList(list, c.X, c.Y), c.Inside) << c.X << "," << c.Y;
  }
  EXPECT_FALSE(PtInRectList(TRectList{}, 0, 0));
  const TRectList two = MakeList({Rect(0, 0, 2, 2), Rect(5, 5, 6, 6)});
  EXPECT_TRUE(PtInRectList(two, 5, 5));
  // The point lies within the bounds of the pair but in neither rectangle, so testing the bounds
  // alone is not enough.
  EXPECT_FALSE(PtInRectList(two, 3, 3));
}

TEST(RectList, RectMoveAndRectsMove) {
  TRect r = Rect(1, 2, 3, 4);
  RectMove(r, 10, -20);
  EXPECT_EQ(r, Rect(11, -18, 13, -16));

  TRectList list = MakeList({Rect(0, 0, 1, 1), Rect(2, 2, 3, 3)});
  list.Rects.push_back(Rect(100, 100, 101, 101));  // beyond the count: not moved
  RectsMove(list, 5, 6);
  EXPECT_EQ(InUse(list), (std::vector<TRect>{Rect(5, 6, 6, 7), Rect(7, 8, 8, 9)}));
  EXPECT_EQ(list.Rects.back(), Rect(100, 100, 101, 101));
}

TEST(RectList, AssignRectListNeverShrinksTheArray) {
  TRectList dst =
      MakeList({Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), Rect(0, 0, 1, 1)});
  ASSERT_EQ(dst.Rects.size(), 8u);
  const TRectList src = MakeList({Rect(1, 1, 2, 2), Rect(3, 3, 4, 4)});
  AssignRectList(dst, src);
  EXPECT_EQ(dst.Rects.size(), 8u);
  EXPECT_EQ(InUse(dst), InUse(src));

  TRectList small;
  // An array that is too short grows to the source's count of 2, not to its eight entries and not
  // by AddRect's steps of 4, 8 and 16.
  AssignRectList(small, dst);
  EXPECT_EQ(small.Rects.size(), 2u);  // grown to exactly the count
  EXPECT_EQ(InUse(small), InUse(src));
}

TEST(RectList, WrapperKeepsItsRectanglesAfterTheListIsCleared) {
  TRectList list = MakeList({Rect(0, 0, 10, 10), Rect(20, 20, 30, 30)});
  const TRef<TRectListWrapper> wrapper = New<TRectListWrapper>(list);
  ClearRects(list);
  // The new rectangle would show up in the wrapper's first entry if the two lists shared one
  // array.
  AddRect(list, Rect(50, 50, 60, 60));
  EXPECT_EQ(wrapper->List.Count, 2);
  EXPECT_EQ(InUse(wrapper->List), (std::vector<TRect>{Rect(0, 0, 10, 10), Rect(20, 20, 30, 30)}));
  EXPECT_TRUE(PtInRectList(wrapper->List, 25, 25));
}

TEST(RectRegion, AppendCutsAroundTheRectanglesAlreadyThere) {
  struct TCase {
    const char* Name;
    std::vector<TRect> Before;
    TRect Added;
    std::vector<TRect> After;
  };
  // A new rectangle is cut around each existing one into up to four pieces: above and below at
  // full width, then left and right between them. In the case with two small rectangles, (0, 0, 2,
  // 2) leaves (0, 2, 10, 10) below and (2, 0, 10, 2) to the right; the lower piece is cut again
  // around (5, 5, 6, 6) into four before the right one is stored. Only a list with a single
  // rectangle lets a covering one replace it.
  const std::vector<TCase> cases = {
      {"into empty list", {}, Rect(1, 2, 3, 4), {Rect(1, 2, 3, 4)}},
      {"empty rectangle ignored", {Rect(0, 0, 10, 10)}, Rect(5, 5, 5, 20), {Rect(0, 0, 10, 10)}},
      {"disjoint from single",
       {Rect(0, 0, 10, 10)},
       Rect(20, 0, 30, 10),
       {Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)}},
      {"touching edge is disjoint",
       {Rect(0, 0, 10, 10)},
       Rect(10, 0, 20, 10),
       {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)}},
      {"overlapping single",
       {Rect(0, 0, 10, 10)},
       Rect(5, 5, 15, 15),
       {Rect(0, 0, 10, 10), Rect(5, 10, 15, 15), Rect(10, 5, 15, 10)}},
      {"single replaced by cover", {Rect(2, 2, 4, 4)}, Rect(0, 0, 10, 10), {Rect(0, 0, 10, 10)}},
      {"inside single", {Rect(2, 2, 4, 4)}, Rect(3, 3, 4, 4), {Rect(2, 2, 4, 4)}},
      {"equal to single", {Rect(2, 2, 4, 4)}, Rect(2, 2, 4, 4), {Rect(2, 2, 4, 4)}},
      {"cover of two is cut, not replacing",
       {Rect(0, 0, 2, 2), Rect(5, 5, 6, 6)},
       Rect(0, 0, 10, 10),
       {Rect(0, 0, 2, 2), Rect(5, 5, 6, 6), Rect(0, 2, 10, 5), Rect(0, 6, 10, 10), Rect(0, 5, 5, 6),
        Rect(6, 5, 10, 6), Rect(2, 0, 10, 2)}},
      {"inside the second of two",
       {Rect(0, 0, 2, 2), Rect(5, 5, 9, 9)},
       Rect(6, 6, 8, 8),
       {Rect(0, 0, 2, 2), Rect(5, 5, 9, 9)}},
      {"all four sides around a hole",
       {Rect(0, 0, 1, 1), Rect(4, 4, 6, 6)},
       Rect(3, 3, 7, 7),
       {Rect(0, 0, 1, 1), Rect(4, 4, 6, 6), Rect(3, 3, 7, 4), Rect(3, 6, 7, 7), Rect(3, 4, 4, 6),
        Rect(6, 4, 7, 6)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRectList list = MakeList(c.Before);
    AppendRectToRgn(list, c.Added);
    // The order of the pieces is compared too, so cutting in another order fails here even when
    // the area is the same.
    EXPECT_EQ(InUse(list), c.After);
  }
}

bool Overlap(const TRect& a, const TRect& b) {
  // IntersectRect needs somewhere to put the common part; only its answer is used.
  TRect i;
  return IntersectRect(i, a, b);
}

// Any sequence of appends keeps the rectangles pairwise disjoint and their union equal to the
// union of what was appended.
TEST(RectRegion, StaysDisjointAndCoversExactlyTheAppendedArea) {
  // The fixed seed makes a failing round repeatable with the same standard library; the
  // distribution's mapping may differ in another one.
  std::mt19937 rng(20240611);
  // The small grid makes twelve rectangles overlap often, so pieces get cut several times.
  std::uniform_int_distribution<int32_t> coord(0, 24);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TRectList list;
    std::vector<TRect> appended;
    for (int k = 0; k < 12; ++k) {
      int32_t x1 = coord(rng), x2 = coord(rng), y1 = coord(rng), y2 = coord(rng);
      // Equal coordinates stay as they are and give an empty rectangle, which must add nothing to
      // the region.
      if (x1 > x2) std::swap(x1, x2);
      if (y1 > y2) std::swap(y1, y2);
      appended.push_back(Rect(x1, y1, x2, y2));
      AppendRectToRgn(list, appended.back());
    }
    const std::vector<TRect> region = InUse(list);
    for (size_t a = 0; a < region.size(); ++a) {
      EXPECT_FALSE(IsRectEmpty(region[a]));
      for (size_t b = a + 1; b < region.size(); ++b)
        EXPECT_FALSE(Overlap(region[a], region[b])) << a << " and " << b;
    }
    // Coordinates are whole numbers, so one test per grid point describes the area completely. Row
    // and column 24 have to stay outside, as 24 can only be an excluded right or bottom edge.
    for (int32_t y = 0; y < 25; ++y) {
      for (int32_t x = 0; x < 25; ++x) {
        bool wanted = false;
        for (const TRect& r : appended) wanted = wanted || PtInRect(r, x, y);
        ASSERT_EQ(PtInRectList(list, x, y), wanted) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace orv
