/*
 * Covers sorting and binary search in their two styles: a sorter class that a collection derives
 * from, and free functions that work through an interface or a callback. In both styles the
 * algorithm sees only positions and gets at the values through compare and exchange calls. A
 * search needs data that is already in ascending order and reports an index on a miss as well as
 * on a hit. The tests also fix how empty ranges behave, which differs between the two searches.
 */
#include "foundation/qxSort.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

// A sorter over integers; the outside key is a pointer to an integer.
class TIntSorter : public TSorter {
 public:
  explicit TIntSorter(std::vector<int32_t> values) : Values(std::move(values)) {}

  int32_t GetCount() override { return static_cast<int32_t>(Values.size()); }
  int32_t Compare(int32_t i, int32_t j) override { return Order(Values.at(i), Values.at(j)); }
  // The result is the order of the key relative to the item, so it is positive when the key is
  // larger. Swapping the two would send the search the wrong way.
  int32_t Compare(const void* obj, int32_t j) override {
    return Order(*static_cast<const int32_t*>(obj), Values.at(j));
  }
  void Exchange(int32_t i, int32_t j) override { std::swap(Values.at(i), Values.at(j)); }

  std::vector<int32_t> Values;

 private:
  // Compares instead of subtracting, because the difference of two 32-bit values can overflow and
  // change its sign.
  static int32_t Order(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }
};

std::vector<int32_t> RandomValues(size_t n, int32_t range, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int32_t> dist(0, range);
  std::vector<int32_t> values(n);
  for (auto& v : values) v = dist(gen);
  return values;
}

TEST(IntToCompareResult, SignOfA64BitNumber) {
  EXPECT_EQ(IntToCompareResult(0), cr_Equal);
  EXPECT_EQ(IntToCompareResult(1), cr_Greater);
  EXPECT_EQ(IntToCompareResult(-1), cr_Less);
  EXPECT_EQ(IntToCompareResult(int64_t(1) << 40), cr_Greater);  // not cut to 32 bits
  EXPECT_EQ(IntToCompareResult(-(int64_t(1) << 40)), cr_Less);
}

TEST(TSorter, SortsWholeCollectionsAndRanges) {
  for (size_t n : {0u, 1u, 2u, 3u, 17u, 500u}) {
    for (int32_t range : {3, 1000}) {
      SCOPED_TRACE(std::to_string(n) + " items up to " + std::to_string(range));
      // The seed depends on both size and range, so each combination has its own data and every
      // run repeats it.
      auto values = RandomValues(n, range, static_cast<uint32_t>(n * 31 + range));
      auto sorter = New<TIntSorter>(values);
      sorter->Sort();
      std::sort(values.begin(), values.end());
      EXPECT_EQ(sorter->Values, values);
    }
  }
}

TEST(TSorter, SortOfARangeLeavesTheRestAlone) {
  auto sorter = New<TIntSorter>(std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3});
  // Both bounds are included: positions 2 to 5 hold 7, 6, 5, 4 and are reversed.
  sorter->Sort(2, 5);
  EXPECT_EQ(sorter->Values, (std::vector<int32_t>{9, 8, 4, 5, 6, 7, 3}));
  sorter->Sort(4, 4);
  // A first position behind the last is an empty range and changes nothing.
  sorter->Sort(5, 1);
  EXPECT_EQ(sorter->Values, (std::vector<int32_t>{9, 8, 4, 5, 6, 7, 3}));
}

TEST(TSorter, FindReportsHitsAndInsertPositions) {
  struct TCase {
    std::vector<int32_t> Values;
    int32_t Key;
    bool Found;
    int32_t Index;
  };
  // On a miss the index is the number of items below the key, which is where it can be inserted:
  // 25 gives 2, and 35 gives 3, one past the last item.
  const TCase cases[] = {
      {{}, 7, false, 0},           {{10, 20, 30}, 25, false, 2},
      {{10, 20, 30}, 5, false, 0}, {{10, 20, 30}, 35, false, 3},
      {{10, 20, 30}, 10, true, 0}, {{10, 20, 30}, 20, true, 1},
      {{10, 20, 30}, 30, true, 2}, {{10}, 10, true, 0},
      {{10}, 11, false, 1},        {{10, 20}, 15, false, 1},
      {{10, 20}, 20, true, 1},     {{10, 20}, 25, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Values) + " key " + std::to_string(c.Key));
    auto sorter = New<TIntSorter>(c.Values);
    // A value that no search returns, so the check below fails if the index is left unset.
    int32_t index = -99;
    EXPECT_EQ(sorter->Find(&c.Key, index), c.Found);
    EXPECT_EQ(index, c.Index);
  }
}

TEST(TSorter, FindInLargerCollectionsGivesTheInsertPosition) {
  // Even numbers 0 .. 198: every odd key misses and belongs after its lower neighbour.
  std::vector<int32_t> evens;
  for (int32_t v = 0; v < 200; v += 2) evens.push_back(v);
  auto sorter = New<TIntSorter>(evens);
  // Starts below the first item and ends above the last: -1 belongs at 0, 5 at 3, and 200 at 100,
  // which is the item count.
  for (int32_t key = -1; key <= 200; ++key) {
    SCOPED_TRACE(key);
    int32_t index = -99;
    const bool found = sorter->Find(&key, index);
    EXPECT_EQ(found, key >= 0 && key % 2 == 0 && key < 200);
    if (found)
      EXPECT_EQ(index, key / 2);
    else
      EXPECT_EQ(index, (key + 1) / 2);
  }
  // Within a range: positions 10 .. 19 hold 20 .. 38.
  const int32_t key = 50;
  int32_t index = -1;
  // Position 25 does hold 50, but it lies outside the range, so the search misses and gives the
  // position after 19.
  EXPECT_FALSE(sorter->Find(&key, 10, 19, index));
  EXPECT_EQ(index, 20);
  // An empty range gives its first position as the place to insert.
  EXPECT_FALSE(sorter->Find(&key, 10, 9, index));  // the empty range
  EXPECT_EQ(index, 10);
}

// A collection seen through the sort interface; records the count it carries while it sorts.
class TIntSortIntf : public TRefObject, public ISortInterface {
 public:
  explicit TIntSortIntf(std::vector<int32_t> values) : Values(std::move(values)) {}

  int32_t QueryInterface(const TGUID& iid, void** obj) override {
    return TRefObject::QueryInterface(iid, obj);
  }
  int32_t _AddRef() override { return TRefObject::_AddRef(); }
  int32_t _Release() override { return TRefObject::_Release(); }

  TCompareResult Compare(int32_t i, int32_t j) override {
    // Each comparison overwrites the value, so after the sort it shows the count at the last
    // comparison.
    CountWhileSorting = RefCount();
    // Widened to 64 bits before subtracting, so the difference cannot overflow.
    return IntToCompareResult(static_cast<int64_t>(Values.at(i)) - Values.at(j));
  }
  void Exchange(int32_t i, int32_t j) override { std::swap(Values.at(i), Values.at(j)); }

  std::vector<int32_t> Values;
  int32_t CountWhileSorting = 0;

 protected:
  void* GetInterface(const TGUID& iid) override {
    // The cast matters because the interface is a second base and can have another address than
    // the object; a plain this turned into void* would point at the wrong part.
    if (iid == IID_ISortInterface) return static_cast<ISortInterface*>(this);
    return TRefObject::GetInterface(iid);
  }
};

TEST(SortInterface, SortsARangeAndHoldsTheCollection) {
  auto values = RandomValues(300, 50, 7);
  auto coll = New<TIntSortIntf>(values);
  ISortInterface* intf = nullptr;
  // A successful query adds a reference for the caller, which is given back by the _Release below.
  ASSERT_EQ(coll->QueryInterface(IID_ISortInterface, reinterpret_cast<void**>(&intf)), S_OK);
  Sort(intf, 10, 289);
  EXPECT_EQ(coll->CountWhileSorting, 3);  // ours, the interface's, and the sort's own
  intf->_Release();
  EXPECT_EQ(coll->RefCount(), 1);
  std::sort(values.begin() + 10, values.begin() + 290);
  EXPECT_EQ(coll->Values, values);

  Sort(coll.Get(), 5, 5);  // nothing to sort
  // A null interface is accepted even with a range that is not empty.
  Sort(nullptr, 0, 10);
  EXPECT_EQ(coll->Values, values);
}

struct TFindOver {
  std::vector<int32_t> Values;
  // A static function has no object of its own, so the instance comes in as self. The callback
  // holds only a pointer to it, and the instance must outlive the callback.
  static TCompareResult Compare(void* self, const void* data, int32_t index) {
    const auto& values = static_cast<TFindOver*>(self)->Values;
    return IntToCompareResult(static_cast<int64_t>(*static_cast<const int32_t*>(data)) - values.at(index));
  }
};

TEST(FindCallback, SearchesThroughTheCallback) {
  TFindOver over{{10, 20, 30, 40}};
  const TFindFunc func = TFindFunc::FromProc(&TFindOver::Compare, &over);
  struct TCase {
    int32_t Key, Lo, Hi;
    bool Found;
    int32_t Index;
  };
  // Misses again give the insert position, so 45 in 1..3 gives 4. An empty range is different
  // here: it gives -1 and not its first position, as the sorter's own search does.
  const TCase cases[] = {
      {30, 0, 3, true, 2},  {35, 0, 3, false, 3},  {5, 0, 3, false, 0},
      {45, 1, 3, false, 4}, {20, 1, 1, true, 1},  // a one-item range is searched
      {25, 1, 1, false, 2}, {20, 1, 0, false, -1}, {20, 3, 0, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Key) + " in " + std::to_string(c.Lo) + ".." + std::to_string(c.Hi));
    int32_t index = -99;
    EXPECT_EQ(Find(&c.Key, func, c.Lo, c.Hi, index), c.Found);
    EXPECT_EQ(index, c.Index);
  }
}

}  // namespace
}  // namespace orv
