/*
 * Drives the index-based sorts through a collection that they reach only by two callbacks, one to
 * compare two positions and one to exchange them. The collection logs those calls, so the tests
 * can check the result and also which algorithm ran, how much work it did and whether equal keys
 * kept their order. Expected results come from std::sort on a copy of the keys. Ranges are given
 * as first and last position, both included.
 */
#include "foundation/qxSort2.h"

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

// Items with a key and a tag that tells equal keys apart; records the calls the sort makes.
struct TKeyed {
  int32_t Key;
  int32_t Tag;
};

struct TCollection {
  std::vector<TKeyed> Items;
  std::vector<std::pair<int32_t, int32_t>> Compares;
  int64_t Exchanges = 0;

  explicit TCollection(const std::vector<int32_t>& keys) {
    // The tag is the starting position, so among equal keys a stable sort leaves the tags
    // ascending.
    for (size_t i = 0; i < keys.size(); ++i) Items.push_back({keys[i], static_cast<int32_t>(i)});
  }

  int32_t Compare(int32_t i, int32_t j) {
    Compares.emplace_back(i, j);
    // The checked access makes a sort that steps outside the collection throw instead of reading
    // stray memory.
    const int32_t a = Items.at(i).Key, b = Items.at(j).Key;
    return a < b ? -1 : a > b ? 1 : 0;
  }
  void Exchange(int32_t i, int32_t j) {
    ++Exchanges;
    std::swap(Items.at(i), Items.at(j));
  }
  // Both callbacks are bound to this object, so the collection has to stay alive and in place
  // while the sort uses them.
  TSortMethods Methods() {
    return SortMethods(TCompareItemsFunc::Of<&TCollection::Compare>(this),
                       TExchangeItemsProc::Of<&TCollection::Exchange>(this));
  }
  std::vector<int32_t> Keys() const {
    std::vector<int32_t> keys;
    for (const auto& item : Items) keys.push_back(item.Key);
    return keys;
  }
};

std::vector<int32_t> RandomKeys(size_t n, int32_t range, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int32_t> dist(0, range);
  std::vector<int32_t> keys(n);
  for (auto& k : keys) k = dist(gen);
  return keys;
}

std::vector<int32_t> Sorted(std::vector<int32_t> keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(QuickSort, SortsEveryShape) {
  std::vector<std::pair<std::string, std::vector<int32_t>>> shapes;
  for (size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 100u, 1000u}) {
    const std::string size = std::to_string(n);
    shapes.emplace_back("random " + size, RandomKeys(n, 1 << 20, static_cast<uint32_t>(n)));
    // A range of 3 gives the four keys 0 to 3, so the larger sizes are full of duplicates.
    shapes.emplace_back("few keys " + size, RandomKeys(n, 3, static_cast<uint32_t>(n + 1)));
    std::vector<int32_t> ascending(n), organ(n);
    for (size_t i = 0; i < n; ++i) {
      ascending[i] = static_cast<int32_t>(i);
      // Rises and then falls: for n = 5 the keys are 0, 1, 2, 2, 1.
      organ[i] = static_cast<int32_t>(std::min(i, n - i));
    }
    shapes.emplace_back("ascending " + size, ascending);
    shapes.emplace_back("descending " + size, std::vector<int32_t>(ascending.rbegin(), ascending.rend()));
    shapes.emplace_back("organ pipe " + size, organ);
    shapes.emplace_back("all equal " + size, std::vector<int32_t>(n, 4));
  }
  for (const auto& [name, keys] : shapes) {
    SCOPED_TRACE(name);
    TCollection coll(keys);
    // With no keys the last position is -1, which the sort must take as an empty range.
    QuickSort(coll.Methods(), 0, static_cast<int32_t>(keys.size()) - 1);
    EXPECT_EQ(coll.Keys(), Sorted(keys));
  }
}

TEST(QuickSort, SortsOnlyTheGivenRange) {
  const auto keys = RandomKeys(60, 100, 3);
  TCollection coll(keys);
  QuickSort(coll.Methods(), 5, 44);
  auto expected = keys;
  // Positions 5 to 44 are sorted; std::sort takes an end that is one past the last, hence 45.
  std::sort(expected.begin() + 5, expected.begin() + 45);
  EXPECT_EQ(coll.Keys(), expected);
}

TEST(QuickSort, SixteenItemsBySelectionSeventeenByPartitioning) {
  // Selection starts by comparing the last position with the first; partitioning starts by
  // comparing the first with the middle one.
  struct TCase {
    int32_t Count;
    std::pair<int32_t, int32_t> FirstCompare;
  };
  // The first logged comparison tells the algorithms apart. With 16 items it is position 15
  // against 0; with 17 it is 0 against the middle, (0 + 16) / 2 = 8.
  for (const TCase& c : {TCase{16, {15, 0}}, TCase{17, {0, 8}}}) {
    SCOPED_TRACE(c.Count);
    const auto keys = RandomKeys(static_cast<size_t>(c.Count), 1000, 11);
    TCollection coll(keys);
    QuickSort(coll.Methods(), 0, c.Count - 1);
    ASSERT_FALSE(coll.Compares.empty());
    EXPECT_EQ(coll.Compares.front(), c.FirstCompare);
    EXPECT_EQ(coll.Keys(), Sorted(keys));
  }
}

// Keys that put the largest remaining item in the middle of every left part, so each partition
// splits off a single item and the left part keeps all the others.
std::vector<int32_t> DeepLeftKeys(int32_t n) {
  std::vector<int32_t> label(static_cast<size_t>(n)), key(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) label[static_cast<size_t>(i)] = i;
  int32_t next = n;
  for (int32_t r = n - 1; r > 15; --r) {
    const int32_t m = r / 2;
    key[static_cast<size_t>(label[static_cast<size_t>(m)])] = next--;
    std::swap(label[static_cast<size_t>(m)], label[static_cast<size_t>(r)]);
  }
  // The last 16 items are left to selection sort, so their keys need no special order.
  for (int32_t r = 15; r >= 0; --r) key[static_cast<size_t>(label[static_cast<size_t>(r)])] = next--;
  return key;
}

TEST(QuickSort, DeepPartitioningFallsBackToHeapSort) {
  const int32_t n = 3000;
  const auto keys = DeepLeftKeys(n);
  TCollection coll(keys);
  QuickSort(coll.Methods(), 0, n - 1);
  EXPECT_EQ(coll.Keys(), Sorted(keys));
  // Partitioning all the way down would compare about n * n / 2 times; the recursion allowance
  // stops it after 32 levels.
  EXPECT_LT(coll.Compares.size(), static_cast<size_t>(n) * 64);
}

TEST(ShakerSort, IsStableAndCountsItsExchanges) {
  for (size_t n : {0u, 1u, 2u, 7u, 200u}) {
    SCOPED_TRACE(n);
    const auto keys = RandomKeys(n, 5, static_cast<uint32_t>(n + 5));
    // Counts the pairs that stand in the wrong order. Exchanging two neighbours that are out of
    // order removes exactly one such pair, so a sort that does nothing else needs exactly this
    // many exchanges.
    int64_t inversions = 0;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j) inversions += keys[i] > keys[j];
    TCollection coll(keys);
    const int32_t exchanges = ShakerSort(coll.Methods(), 0, static_cast<int32_t>(n) - 1);
    EXPECT_EQ(exchanges, inversions);
    EXPECT_EQ(coll.Exchanges, inversions);
    EXPECT_EQ(coll.Keys(), Sorted(keys));
    for (size_t i = 1; i < n; ++i) {
      if (coll.Items[i - 1].Key == coll.Items[i].Key) {
        EXPECT_LT(coll.Items[i - 1].Tag, coll.Items[i].Tag);
      }
    }
  }
}

TEST(ShakerSort, SortedRangeNeedsNoExchange) {
  TCollection coll({1, 2, 2, 3, 9, 0});
  // Position 5 holds a 0 that would have to move, but it lies outside the range 0 to 4, which is
  // already in order.
  EXPECT_EQ(ShakerSort(coll.Methods(), 0, 4), 0);
  EXPECT_EQ(ShakerSort(coll.Methods(), 3, 3), 0);
  EXPECT_EQ(coll.Exchanges, 0);
  // The range holds 2, 3, 9, 0, and the 0 passes three larger neighbours on its way to position 2.
  EXPECT_EQ(ShakerSort(coll.Methods(), 2, 5), 3);
  EXPECT_EQ(coll.Keys(), (std::vector<int32_t>{1, 2, 0, 2, 3, 9}));
}

}  // namespace
}  // namespace orv
