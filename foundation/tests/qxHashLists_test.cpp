/*
 * Exercises a string-keyed hash list whose buckets chain key items, each of which is itself a list
 * of objects. A key is hashed, reduced to a bucket index and then compared along that bucket's
 * chain; the last look-up is remembered as the current key item. The tests choose small bucket
 * counts, often one, to force keys into the same chain and check its links after deletions.
 * Derived lists replace the hash, the comparison, the allocation and the removal step to show that
 * the base goes through these virtual methods.
 */
#include "foundation/qxHashLists.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Utf8;

// An object that counts its teardowns in a variable of the test, which must outlive it. The count
// tells a list that merely forgets its objects from one that releases them.
class TCounted : public TRefObject {
 public:
  explicit TCounted(int& disposed) : FDisposed(disposed) {}
  void Dispose() override {
    ++FDisposed;
    TRefObject::Dispose();
  }

 private:
  int& FDisposed;
};

// The keys of the key items in GetItems order.
std::vector<std::string> KeysOf(THashList* list) {
  // A TList only points at its entries, so the key items still belong to the hash list when this
  // temporary list goes.
  auto items = New<TList>();
  list->GetItems(items.Get());
  std::vector<std::string> keys;
  for (int32_t i = 0; i < items->Count(); ++i)
    keys.push_back(Utf8(static_cast<TKeyItem*>(items->GetItems(i))->Key()));
  return keys;
}

// The keys of one bucket's chain, first to last.
std::vector<std::string> ChainOf(THashItem* bucket) {
  std::vector<std::string> keys;
  // A bucket that was never used is null and gives an empty result, the same as a bucket whose
  // chain has been emptied.
  for (TKeyItem* k = bucket ? bucket->FirstKeyItem() : nullptr; k; k = k->NextKeyItem())
    keys.push_back(Utf8(k->Key()));
  return keys;
}

TEST(HashList, BucketsByHash) {
  // A requested size of 0 still yields one bucket, so reducing a hash to a bucket index stays
  // possible.
  auto one = New<THashList>(0);
  EXPECT_EQ(one->BucketCount(), 1);
  for (const char16_t* key : {u"x", u"yy", u"zzz"}) one->GetKeyItem(key);
  EXPECT_EQ(ChainOf(one->Buckets(0)), (std::vector<std::string>{"x", "yy", "zzz"}));  // insertion order

  EXPECT_EQ(one->GetHash(u"A"), 65u);
  // The bucket is the hash modulo the size: 65 mod 65 is 0, while 65 mod 251 is 65.
  auto l65 = New<THashList>(65);
  l65->GetKeyItem(u"A");
  EXPECT_EQ(ChainOf(l65->Buckets(0)), std::vector<std::string>{"A"});
  auto l251 = New<THashList>(251);
  l251->GetKeyItem(u"A");
  EXPECT_EQ(ChainOf(l251->Buckets(65)), std::vector<std::string>{"A"});
  EXPECT_EQ(l251->Buckets(0), nullptr);  // buckets appear on first use
  EXPECT_EQ(l251->Buckets(251), nullptr);
}

// U+0141 has the low byte 0x41, the code of "A", so both keys hash alike and share a bucket. Only
// the full key comparison keeps them apart.
TEST(HashList, KeysDifferingInTheHighByteShareAHash) {
  auto list = New<THashList>(251);
  EXPECT_EQ(list->GetHash(u"A"), list->GetHash(u"\u0141"));
  TKeyItem* a = list->GetKeyItem(u"A");
  TKeyItem* l = list->GetKeyItem(u"\u0141");
  EXPECT_NE(a, l);
  EXPECT_EQ(a->Bucket(), l->Bucket());
  TKeyItem* found = nullptr;
  EXPECT_TRUE(list->GetExistingKeyItem(u"A", found));
  EXPECT_EQ(found, a);
  EXPECT_TRUE(list->GetExistingKeyItem(u"\u0141", found));
  EXPECT_EQ(found, l);
}

TEST(HashList, CreateFindDelete) {
  auto list = New<THashList>(200);
  bool isNew = false;
  TKeyItem* item = list->GetKeyItemEx(u"key", isNew);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(isNew);
  EXPECT_EQ(item->Count(), 0);
  EXPECT_EQ(item->GetOwner(), list.Get());
  EXPECT_EQ(list->GetKeyItemEx(u"key", isNew), item);
  EXPECT_FALSE(isNew);
  EXPECT_TRUE(list->IsKeyExists(u"key"));
  EXPECT_FALSE(list->IsKeyExists(u"Key"));

  // Starts non-null so that the check below proves a failed look-up sets the output to null
  // instead of leaving it alone.
  TKeyItem* missing = item;
  EXPECT_FALSE(list->GetExistingKeyItem(u"other", missing));
  EXPECT_EQ(missing, nullptr);
  EXPECT_FALSE(list->IsKeyExists(u"other"));  // a look-up does not create

  EXPECT_TRUE(list->DeleteKey(u"key"));
  EXPECT_FALSE(list->DeleteKey(u"key"));
  EXPECT_FALSE(list->IsKeyExists(u"key"));
  EXPECT_EQ(list->CurrentKeyItem(), nullptr);
}

TEST(HashList, DeleteKeepsOrReleasesTheObjects) {
  int disposed = 0;
  auto list = New<THashList>(16);
  auto kept = New<TCounted>(disposed);
  // Add takes no reference of its own, so the count of kept is still 1 after its key is deleted
  // without release.
  list->GetKeyItem(u"keep")->Add(kept.Get());
  // Detach hands the only reference to the key item, so these objects go when DeleteKeyEx or Clear
  // is called with true, and not before.
  list->GetKeyItem(u"free")->Add(New<TCounted>(disposed).Detach());
  list->GetKeyItem(u"free")->Add(New<TCounted>(disposed).Detach());

  EXPECT_TRUE(list->DeleteKey(u"keep"));
  EXPECT_EQ(disposed, 0);
  EXPECT_EQ(kept->RefCount(), 1);
  EXPECT_TRUE(list->DeleteKeyEx(u"free", true));
  EXPECT_EQ(disposed, 2);

  list->GetKeyItem(u"a")->Add(New<TCounted>(disposed).Detach());
  list->GetKeyItem(u"b")->Add(New<TCounted>(disposed).Detach());
  list->Clear(true);
  EXPECT_EQ(disposed, 4);
  EXPECT_EQ(KeysOf(list.Get()), std::vector<std::string>{});
  EXPECT_FALSE(list->IsKeyExists(u"a"));
  int32_t buckets = 0;
  // Adds 1 for each bucket that exists. Clearing removes the key items but keeps the bucket
  // objects for later use.
  for (int32_t i = 0; i < list->BucketCount(); ++i) buckets += list->Buckets(i) != nullptr;
  EXPECT_EQ(buckets, 4);  // the buckets of "keep", "free", "a" and "b" stay
}

TEST(HashList, EnumerationOrder) {
  // 4 buckets: "A" (65) and "E" (69) in bucket 1, "B" (66) in 2, "C" (67) in 3, "D" (68) in 0.
  auto list = New<THashList>(4);
  for (const char16_t* key : {u"A", u"B", u"C", u"D", u"E"}) list->GetKeyItem(key);
  // Buckets are walked from the highest index down to 0, but each chain from its first link on, so
  // "A" comes before "E" within bucket 1.
  EXPECT_EQ(KeysOf(list.Get()), (std::vector<std::string>{"C", "B", "A", "E", "D"}));

  test::TStdOutCapture capture;
  list->GetItems(nullptr);
  EXPECT_TRUE(capture.Contains("Assertion:  at qxHashLists.cpp line:")) << capture.Text();
}

// Callback target for EnumItems. Calls is raised before it is compared, so a CancelAt of 1 cancels
// at the first item and the default of -1 never cancels.
struct TEnumProbe {
  int Calls = 0;
  int CancelAt = -1;
  bool FreeCurrent = false;
  std::vector<std::string> Seen;

  void OnItem(THashList* sender, TKeyItem* keyItem, bool& cancel) {
    ++Calls;
    // The key is copied before the item may be deleted below, since keyItem must not be used after
    // that.
    Seen.push_back(Utf8(keyItem->Key()));
    if (Calls == CancelAt) cancel = true;
    if (FreeCurrent) sender->DeleteKey(keyItem->Key());
  }
};

TEST(HashList, EnumItemsCallbacks) {
  auto list = New<THashList>(1);
  for (const char16_t* key : {u"a", u"b", u"c"}) list->GetKeyItem(key);

  EXPECT_EQ(list->EnumItems(nullptr), 0);

  TEnumProbe cancelFirst;
  cancelFirst.CancelAt = 1;
  // The result counts the calls made, including the one that cancels. The probe is bound by
  // address, so it must live until EnumItems returns.
  EXPECT_EQ(list->EnumItems(TEnumItemsCallBack::Of<&TEnumProbe::OnItem>(&cancelFirst)), 1);

  TEnumProbe cancelSecond;
  cancelSecond.CancelAt = 2;
  EXPECT_EQ(list->EnumItems(TEnumItemsCallBack::Of<&TEnumProbe::OnItem>(&cancelSecond)), 2);

  // The callback may free the key item it is given.
  TEnumProbe freeing;
  // Each call deletes the item just visited, so the walk has to know the next link before it calls
  // back. Seeing all of "a", "b" and "c" shows that it does.
  freeing.FreeCurrent = true;
  EXPECT_EQ(list->EnumItems(TEnumItemsCallBack::Of<&TEnumProbe::OnItem>(&freeing)), 3);
  EXPECT_EQ(freeing.Seen, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(KeysOf(list.Get()), std::vector<std::string>{});
}

TEST(HashList, KeyItemHeldElsewhereLeavesItsBucketOnce) {
  test::TStdOutCapture capture;
  auto list = New<THashList>(1);
  TKeyItem* a = list->GetKeyItem(u"a");
  list->GetKeyItem(u"b");
  list->GetKeyItem(u"c");
  TRef<TKeyItem> held(a);  // a second holder

  EXPECT_TRUE(list->DeleteKey(u"a"));
  EXPECT_FALSE(list->IsKeyExists(u"a"));
  EXPECT_EQ(held->GetOwner(), nullptr);
  // Two references existed, the list's and this one. Deleting the key gives up the first and
  // clears the owner, though the item itself lives on.
  EXPECT_EQ(held->RefCount(), 1);
  EXPECT_EQ(ChainOf(list->Buckets(0)), (std::vector<std::string>{"b", "c"}));

  // The holder's release must not touch the chain it already left.
  held.Reset();
  EXPECT_EQ(ChainOf(list->Buckets(0)), (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(list->IsKeyExists(u"b"));
  EXPECT_EQ(list->Buckets(0)->LastKeyItem()->Key(), u"c");

  // A key item that outlives its list.
  TRef<TKeyItem> survivor(list->GetKeyItem(u"b"));
  // Teardown of the list must clear the owner of items held elsewhere, or the later release of
  // survivor would reach into a list that is gone.
  list.Reset();
  EXPECT_EQ(survivor->GetOwner(), nullptr);
  survivor.Reset();
  EXPECT_EQ(capture.Text(), "");
}

TEST(HashList, MiddleKeyItemUnlinksCleanly) {
  auto list = New<THashList>(1);
  for (const char16_t* key : {u"a", u"b", u"c", u"d"}) list->GetKeyItem(key);
  list->DeleteKey(u"b");
  list->DeleteKey(u"d");
  EXPECT_EQ(ChainOf(list->Buckets(0)), (std::vector<std::string>{"a", "c"}));
  // ChainOf follows only the next links, so the previous link is checked here: once "b" is out,
  // "c" must point back to "a".
  EXPECT_EQ(list->Buckets(0)->LastKeyItem()->PrevKeyItem()->Key(), u"a");
  list->DeleteKey(u"a");
  // With one item left, both ends of the chain must name it. The append of "e" below relies on a
  // correct last link.
  EXPECT_EQ(list->Buckets(0)->FirstKeyItem(), list->Buckets(0)->LastKeyItem());
  list->GetKeyItem(u"e");
  EXPECT_EQ(ChainOf(list->Buckets(0)), (std::vector<std::string>{"c", "e"}));
}

// Keys that match without regard to ASCII case, and a record of every key item that leaves.
class TCaseFreeList : public THashList {
 public:
  TCaseFreeList(int32_t size, std::vector<std::string>& removed) : THashList(size), FRemoved(removed) {}

  // Hash and comparison must fold case together. With the comparison alone, "Name" and "NAME"
  // could land in different buckets and never be compared.
  uint32_t GetHash(const std::u16string& key) override { return THashList::GetHash(Lower(key)); }
  bool CompareKeyValues(const std::u16string& key1, const std::u16string& key2) override {
    return Lower(key1) == Lower(key2);
  }
  // Records the key as the item stored it, so deleting by "nAmE" still logs "Name". The vector is
  // held by reference and must outlive the list, whose teardown comes through here too.
  void RemoveKeyItem(TKeyItem* keyItem) override {
    FRemoved.push_back(Utf8(keyItem->Key()));
    THashList::RemoveKeyItem(keyItem);
  }

 private:
  static std::u16string Lower(std::u16string s) {
    // Adding 32 turns 'A' (65) into 'a' (97); characters outside A to Z stay as they are. The
    // parameter is a copy, so the caller's key is untouched.
    for (auto& c : s)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return s;
  }
  std::vector<std::string>& FRemoved;
};

TEST(HashList, DerivedKeyRules) {
  std::vector<std::string> removed;
  auto list = New<TCaseFreeList>(251, removed);
  TKeyItem* item = list->GetKeyItem(u"Name");
  item->SetTag(6);
  EXPECT_TRUE(list->IsKeyExists(u"NAME"));
  EXPECT_EQ(list->GetKeyItem(u"name"), item);
  EXPECT_EQ(list->GetKeyItem(u"name")->Tag(), 6);
  EXPECT_TRUE(list->DeleteKey(u"nAmE"));
  EXPECT_EQ(removed, std::vector<std::string>{"Name"});
  EXPECT_EQ(list->CurrentKeyItem(), nullptr);

  list->GetKeyItem(u"x");
  list->GetKeyItem(u"y");
  list.Reset();  // the teardown tells of every key item too
  // One removal from DeleteKey and two from the teardown. For this override to be reached, the
  // teardown must remove the items before the derived part of the list is destroyed, because
  // virtual calls from a base destructor no longer arrive here.
  EXPECT_EQ(removed.size(), 3u);
}

struct EKeyItemFailed : std::exception {};

// A key item whose own constructor fails after the base has linked it.
class TFailingKeyItem : public TKeyItem {
 public:
  // When this body throws, C++ destroys the base part that is already built but does not run this
  // class's destructor, so undoing the link is up to the base.
  TFailingKeyItem(THashItem* bucket, const std::u16string& key) : TKeyItem(bucket, key) {
    throw EKeyItemFailed();
  }
};

class TFailingList : public THashList {
 public:
  using THashList::THashList;
  // The returned pointer carries one reference that passes to the caller, hence the Detach.
  TKeyItem* AllocKeyItem(THashItem* bucket, const std::u16string& key) override {
    if (key == u"bad") return New<TFailingKeyItem>(bucket, key).Detach();
    return THashList::AllocKeyItem(bucket, key);
  }
};

TEST(HashList, FailedKeyItemConstructionLeavesNoLink) {
  auto list = New<TFailingList>(1);
  list->GetKeyItem(u"a");
  EXPECT_THROW(list->GetKeyItem(u"bad"), EKeyItemFailed);
  EXPECT_EQ(ChainOf(list->Buckets(0)), std::vector<std::string>{"a"});
  EXPECT_EQ(list->Buckets(0)->LastKeyItem()->Key(), u"a");
  EXPECT_FALSE(list->IsKeyExists(u"bad"));
  // Appending after the failure shows that the last link does not point at the destroyed item.
  list->GetKeyItem(u"b");
  EXPECT_EQ(ChainOf(list->Buckets(0)), (std::vector<std::string>{"a", "b"}));
}

TEST(HashList, CacheFollowsTheLastLookUp) {
  auto list = New<THashList>(8);
  TKeyItem* a = list->GetKeyItem(u"a");
  EXPECT_EQ(list->CurrentKeyItem(), a);
  // A miss clears the current key item. The next call asks for the same key and must create it,
  // not repeat the remembered miss.
  list->IsKeyExists(u"b");
  EXPECT_EQ(list->CurrentKeyItem(), nullptr);
  TKeyItem* b = list->GetKeyItem(u"b");  // created right after a miss on the same key
  EXPECT_EQ(list->CurrentKeyItem(), b);
  EXPECT_TRUE(list->IsKeyExists(u"b"));
  list->DeleteKey(u"a");
  EXPECT_TRUE(list->IsKeyExists(u"b"));
  EXPECT_FALSE(list->IsKeyExists(u"a"));
}

}  // namespace
}  // namespace orv
