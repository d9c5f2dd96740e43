/*
 * Tests allocation, insertion, deletion and packing on plain list records that hold object
 * pointers or integers. In each record the size of Items is the capacity, while Count says how
 * many leading positions are in use. Growth goes through the Alloc functions, whose results
 * differ: the object version returns the first new position, the integer version the last.
 * Requests that are refused must leave the contents as they were, and some also print an assertion
 * that the tests capture.
 */
#include "foundation/qxListUtils.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

class TMark : public TRefObject {};

// Stand-ins for objects: the records never look at their items.
struct TMarks {
  // These references keep the marks alive for the whole test, as the lists receive bare pointers.
  TRef<TMark> A = New<TMark>(), B = New<TMark>(), C = New<TMark>(), X = New<TMark>(), F = New<TMark>();
};

TObjList MakeObjList(const std::vector<TRefObject*>& items) {
  TObjList list;
  // The allocation runs before the subscript does, so the element is looked up in the array as it
  // stands after any growth.
  for (TRefObject* item : items) list.Items[static_cast<size_t>(ObjListAlloc(list, 1, 4))] = item;
  return list;
}

std::vector<TRefObject*> Contents(const TObjList& list) {
  // Stops at Count, because Items also holds spare positions up to the capacity.
  return std::vector<TRefObject*>(list.Items.begin(), list.Items.begin() + list.Count);
}

std::vector<int32_t> Contents(const TIntList& list) {
  return std::vector<int32_t>(list.Items.begin(), list.Items.begin() + list.Count);
}

bool EmptyAssertionReported(const test::TStdOutCapture& out) {
  return out.Contains("Assertion:  at qxListUtils.cpp line:");
}

TEST(ObjListAlloc, GrowsToDeltaThenDoubles) {
  struct TCase {
    int32_t N;
    int32_t First;  // the old count
    int32_t Capacity;
  };
  // One list runs through all rows, so each row starts from the count the previous one left. With
  // a delta of 3, a count of 4 doubles 3 to 6, 10 doubles that to 12 and 23 gives 24, which the
  // last row fills exactly.
  const TCase cases[] = {{1, 0, 3}, {2, 1, 3}, {1, 3, 6}, {6, 4, 12}, {13, 10, 24}, {1, 23, 24}};
  TObjList list;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.First);
    EXPECT_EQ(ObjListAlloc(list, c.N, 3), c.First);
    EXPECT_EQ(list.Count, c.First + c.N);
    EXPECT_EQ(static_cast<int32_t>(list.Items.size()), c.Capacity);
  }
  // New positions must read null even though the caller has not written to them.
  for (int32_t i = 0; i < list.Count; ++i) EXPECT_EQ(list.Items[static_cast<size_t>(i)], nullptr);
}

TEST(ObjListAlloc, NothingToAllocIsReported) {
  TObjList list;
  ObjListAlloc(list, 2, 4);
  for (int32_t n : {0, -3}) {
    SCOPED_TRACE(n);
    test::TStdOutCapture out;
    // Returns the unchanged count, the position where the next item would go.
    EXPECT_EQ(ObjListAlloc(list, n, 4), 2);
    EXPECT_TRUE(EmptyAssertionReported(out)) << out.Text();
    EXPECT_EQ(list.Count, 2);
  }
}

TEST(ObjListAlloc, DeltaBelowOneStillGrowsAnEmptyList) {
  for (int32_t delta : {0, -5}) {
    SCOPED_TRACE(delta);
    TObjList list;
    EXPECT_EQ(ObjListAlloc(list, 3, delta), 0);
    EXPECT_EQ(list.Count, 3);
    // Doubling a capacity of 0 would never grow it, so growth has to begin at a positive size.
    // Beginning at 1 gives 1, 2, 4, the first that holds three items.
    EXPECT_EQ(list.Items.size(), 4u);
  }
}

TEST(IntListAlloc, ReturnsTheLastNewPosition) {
  TIntList list;
  // Three positions from 0 on end at 2, and six more end at 8. An empty or negative request
  // returns the last position already in use.
  EXPECT_EQ(IntListAlloc(list, 3, 8), 2);
  EXPECT_EQ(list.Items.size(), 8u);
  EXPECT_EQ(IntListAlloc(list, 6, 8), 8);
  EXPECT_EQ(list.Items.size(), 16u);
  EXPECT_EQ(IntListAlloc(list, 0, 8), 8);
  EXPECT_EQ(IntListAlloc(list, -4, 8), 8);  // a negative request does not shrink the list
  EXPECT_EQ(list.Count, 9);
  EXPECT_EQ(Contents(list), std::vector<int32_t>(9, 0));
}

TEST(IntListAdd, AppendsAndReturnsTheIndex) {
  TIntList list;
  for (int32_t v = 0; v < 5; ++v) EXPECT_EQ(IntListAdd(list, 10 * v, 2), v);
  EXPECT_EQ(Contents(list), (std::vector<int32_t>{0, 10, 20, 30, 40}));
  // With a delta of 2 the capacity goes 2, 4, 8, and the fifth value needs the last step.
  EXPECT_EQ(list.Items.size(), 8u);
}

TEST(ObjListInsert, InsertsCopiesAndMovesLaterItemsUp) {
  TMarks m;
  TObjList list = MakeObjList({m.A.Get(), m.B.Get(), m.C.Get()});
  // Both copies of X go in from position 1 on, and B and C move up by two. The result is the index
  // of the first copy.
  EXPECT_EQ(ObjListInsert(list, 1, m.X.Get(), 2, 4), 1);
  EXPECT_EQ(Contents(list),
            (std::vector<TRefObject*>{m.A.Get(), m.X.Get(), m.X.Get(), m.B.Get(), m.C.Get()}));
  EXPECT_EQ(ObjListInsert(list, 5, m.F.Get(), 1, 4), 5);  // at the count: appends
  EXPECT_EQ(list.Count, 6);
  EXPECT_EQ(list.Items[5], m.F.Get());
}

TEST(ObjListInsert, BadIndexIsReportedAndInsertsNothing) {
  TMarks m;
  TObjList list = MakeObjList({m.A.Get(), m.B.Get()});
  // With a count of 2, index 2 would append, so 3 is the first position that is too high.
  for (int32_t index : {-1, 3}) {
    SCOPED_TRACE(index);
    test::TStdOutCapture out;
    EXPECT_EQ(ObjListInsert(list, index, m.X.Get(), 1, 4), -1);
    EXPECT_TRUE(EmptyAssertionReported(out)) << out.Text();
    EXPECT_EQ(Contents(list), (std::vector<TRefObject*>{m.A.Get(), m.B.Get()}));
  }
  test::TStdOutCapture out;
  // A valid index with nothing to insert is reported as well, but the result is the index and not
  // -1.
  EXPECT_EQ(ObjListInsert(list, 1, m.X.Get(), 0, 4), 1);
  EXPECT_TRUE(EmptyAssertionReported(out)) << out.Text();
  EXPECT_EQ(list.Count, 2);
}

TEST(IntListInsert, InsertsCopiesAndChecksTheIndex) {
  TIntList list;
  for (int32_t v : {1, 2, 3}) IntListAdd(list, v, 4);
  EXPECT_EQ(IntListInsert(list, 0, 9, 3, 4), 0);
  EXPECT_EQ(Contents(list), (std::vector<int32_t>{9, 9, 9, 1, 2, 3}));
  EXPECT_EQ(IntListInsert(list, 2, 7, 0, 4), 2);
  EXPECT_EQ(list.Count, 6);
  test::TStdOutCapture out;
  // The count is 6, so 7 lies one past the append position.
  EXPECT_EQ(IntListInsert(list, 7, 5, 1, 4), -1);
  EXPECT_TRUE(EmptyAssertionReported(out)) << out.Text();
  EXPECT_EQ(list.Count, 6);
}

TEST(ListDelete, RemovesARangeAndFillsTheTail) {
  TMarks m;
  TObjList list = MakeObjList({m.A.Get(), m.B.Get(), m.C.Get(), m.X.Get(), m.A.Get()});
  // Takes out B and C and moves the last two items down. The two positions given up at the end, 3
  // and 4, get the filler instead of stale pointers.
  EXPECT_TRUE(ObjListDelete(list, 1, 2, m.F.Get()));
  EXPECT_EQ(Contents(list), (std::vector<TRefObject*>{m.A.Get(), m.X.Get(), m.A.Get()}));
  EXPECT_EQ(list.Items[3], m.F.Get());
  EXPECT_EQ(list.Items[4], m.F.Get());

  TIntList ints;
  for (int32_t v : {1, 2, 3, 4}) IntListAdd(ints, v, 4);
  EXPECT_TRUE(IntListDelete(ints, 2, 2, -1));
  EXPECT_EQ(Contents(ints), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ints.Items[2], -1);
  EXPECT_EQ(ints.Items[3], -1);
}

TEST(ListDelete, RefusesRangesOutsideTheCount) {
  struct TCase {
    int32_t Index, N;
  };
  // With three items, 2 + 2 reaches past the end. In the last row the sum of index and length
  // exceeds the 32-bit range, so a check that adds the two could wrap and let it pass.
  const TCase cases[] = {{0, 0}, {1, -1}, {-1, 1}, {2, 2}, {4, 1}, {1, 2147483647}};
  TIntList ints;
  for (int32_t v : {1, 2, 3}) IntListAdd(ints, v, 4);
  TMarks m;
  TObjList objs = MakeObjList({m.A.Get(), m.B.Get(), m.C.Get()});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Index) + "+" + std::to_string(c.N));
    EXPECT_FALSE(IntListDelete(ints, c.Index, c.N, 0));
    EXPECT_FALSE(ObjListDelete(objs, c.Index, c.N, nullptr));
  }
  EXPECT_EQ(Contents(ints), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(objs.Count, 3);
}

TEST(ObjListPack, RemovesNilEntriesKeepingOrder) {
  TMarks m;
  TObjList list = MakeObjList({nullptr, m.A.Get(), nullptr, nullptr, m.B.Get(), nullptr});
  // The result is the number of entries removed, not the number kept; a second call finds nothing
  // to remove.
  EXPECT_EQ(ObjListPack(list), 4);
  EXPECT_EQ(Contents(list), (std::vector<TRefObject*>{m.A.Get(), m.B.Get()}));
  // Runs to the capacity, not the count, so the spare positions are checked too.
  for (size_t i = 2; i < list.Items.size(); ++i) EXPECT_EQ(list.Items[i], nullptr);
  EXPECT_EQ(ObjListPack(list), 0);
}

}  // namespace
}  // namespace orv
