/*
 * Checks how an indexed item finds and leaves its owner, and how the generic list grows, edits and
 * iterates. An item asks its owner for its position through IndexOf and for its removal through
 * Delete, so the vector-backed owner here decides both answers. Where a test uses an owner, it is
 * declared before the items, so it still exists when they go. The list tests read contents back
 * through ForEach, in list order.
 */
#include "foundation/qxGLists.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

// An owner over a vector; it can be told to refuse deletions.
class TVectorIdxList : public TCusomIdxList {
 public:
  bool Refuse = false;
  std::vector<TIndexedItem*> Items;

  // Both steps are needed: the vector lets IndexOf find the item, and SetOwner lets the item reach
  // this list. The vector takes no reference, so the caller keeps the item alive.
  void Attach(TIndexedItem* item) {
    Items.push_back(item);
    item->SetOwner(this);
  }
  bool Delete(int32_t index) override {
    // An index of -1, which IndexOf gives for an unknown item, is refused here, so a second
    // removal of the same item returns false.
    if (Refuse || index < 0 || index >= static_cast<int32_t>(Items.size())) return false;
    Items.erase(Items.begin() + index);
    return true;
  }
  int32_t IndexOf(const TIndexedItem* item) override {
    const auto it = std::find(Items.begin(), Items.end(), item);
    return it == Items.end() ? -1 : static_cast<int32_t>(it - Items.begin());
  }
};

TEST(TIndexedItem, KnowsItsIndexAndLeavesItsOwnerWhenItGoes) {
  auto owner = New<TVectorIdxList>();
  auto a = New<TIndexedItem>();
  auto* b = New<TIndexedItem>().Detach();
  owner->Attach(a.Get());
  owner->Attach(b);
  EXPECT_EQ(TIndexedItem::GetIndex(a.Get()), 0);
  EXPECT_EQ(TIndexedItem::GetIndex(b), 1);
  Free(b);
  EXPECT_EQ(owner->Items, std::vector<TIndexedItem*>{a.Get()});
  EXPECT_TRUE(TIndexedItem::Remove(a.Get()));
  EXPECT_TRUE(owner->Items.empty());
  EXPECT_EQ(TIndexedItem::GetIndex(a.Get()), -1);
  EXPECT_FALSE(TIndexedItem::Remove(a.Get()));  // no longer in the list: the owner refuses
}

TEST(TIndexedItem, NilOrOwnerlessItemsAndRefusals) {
  EXPECT_EQ(TIndexedItem::GetIndex(nullptr), -1);
  EXPECT_FALSE(TIndexedItem::Remove(nullptr));
  auto loose = New<TIndexedItem>();
  EXPECT_EQ(loose->Owner(), nullptr);
  EXPECT_EQ(TIndexedItem::GetIndex(loose.Get()), -1);
  EXPECT_FALSE(TIndexedItem::Remove(loose.Get()));

  auto owner = New<TVectorIdxList>();
  auto item = New<TIndexedItem>();
  owner->Attach(item.Get());
  EXPECT_EQ(item->Owner(), owner.Get());
  owner->Refuse = true;
  EXPECT_FALSE(TIndexedItem::Remove(item.Get()));
  EXPECT_EQ(owner->Items.size(), 1u);
  // item is destroyed before owner and leaves the list on its way out, so deletions are allowed
  // again first.
  owner->Refuse = false;
}

std::vector<int> Values(const TGList<int>& list) {
  std::vector<int> v;
  list.ForEach([&](int x) { v.push_back(x); });
  return v;
}

TEST(GenericList, CapacityGrowsByFourThenSixteenThenDoubles) {
  TGList<int> list;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 160; ++i) {
    list.Add(i);
    if (capacities.empty() || capacities.back() != list.GetCapacity())
      capacities.push_back(list.GetCapacity());
  }
  // Capacities up to 8 gain 4, those from 12 to 60 gain 16, and from 76 on the size doubles: the
  // 77th item brings 152 and the 153rd brings 304.
  EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 152, 304}));
  EXPECT_EQ(list.GetCount(), 160);
  EXPECT_EQ(list.GetFirst(), 0);
  EXPECT_EQ(list.GetLast(), 159);
}

TEST(GenericList, InsertDeleteAndLookUp) {
  TGList<int> list;
  for (int v : {10, 20, 30}) list.Add(v);
  EXPECT_TRUE(list.Insert(0, 5));
  // Index 4 equals the count here, so this appends. With five items, 6 is one past the last
  // accepted position.
  EXPECT_TRUE(list.Insert(4, 40));
  EXPECT_FALSE(list.Insert(6, 99));
  EXPECT_FALSE(list.Insert(-1, 99));
  EXPECT_EQ(Values(list), (std::vector<int>{5, 10, 20, 30, 40}));
  list.Delete(1);
  list.Delete(7);
  EXPECT_EQ(Values(list), (std::vector<int>{5, 20, 30, 40}));
  EXPECT_EQ(list.IndexOf(30), 2);
  EXPECT_EQ(list.IndexOf(10), -1);
  EXPECT_EQ(list.GetItem(4), 0);
  TGList<int> other;
  other.Add(1);
  other.Append(list);
  EXPECT_EQ(Values(other), (std::vector<int>{1, 5, 20, 30, 40}));
  other.Assign(other);
  other.Assign(list);
  EXPECT_EQ(Values(other), Values(list));
  other.Clear();
  EXPECT_EQ(other.GetCount(), 0);
  EXPECT_EQ(other.GetCapacity(), 0);
  EXPECT_EQ(other.GetFirst(), 0);
}

TEST(GenericList, IterateMayDeleteAndStop) {
  TGList<int> list;
  for (int v : {1, 2, 3, 4, 5, 6, 7}) list.Add(v);
  std::vector<int> seen;
  list.Iterate([&](int v) {
    seen.push_back(v);
    // The stop is tested before the even check, so 6 stays in the list and 7 is not visited.
    // Deleting 2 moves 3 into its place, and the walk must read that position again or 3 would be
    // skipped.
    if (v == 6) return gir_Stop;
    return v % 2 == 0 ? gir_Delete : gir_Continue;
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));  // each item once, deleted ones too
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 5, 6, 7}));
}

}  // namespace
}  // namespace orv
