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

  void Attach(TIndexedItem* item) {
    Items.push_back(item);
    item->SetOwner(this);
  }
  bool Delete(int32_t index) override {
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
  owner->Refuse = false;
}

}  // namespace
}  // namespace orv
