/*
 * Covers the object list, its sorter and the helpers that work on a variable holding a list. The
 * list stores bare pointers without counting references, so Clear or the end of a list leaves its
 * items alone, and only the calls that free items or are told to release them give up a reference.
 * Several tests use items that act on the list during their own teardown, to fix what the list
 * must look like at that moment. The variable helpers create a list on first use, free it when it
 * becomes empty, and hide it while its items go.
 */
#include "foundation/qxLists.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/wpExceptions.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A list item that records its teardown and can run a hook while it goes.
class TItem : public TRefObject {
 public:
  explicit TItem(int32_t value = 0, std::vector<int32_t>* disposed = nullptr)
      : Value(value), FDisposed(disposed) {}
  // The base call comes last, so the hook runs while the item is still whole and may change the
  // list it was in.
  void Dispose() override {
    if (FDisposed) FDisposed->push_back(Value);
    if (OnDispose) OnDispose();
    TRefObject::Dispose();
  }

  int32_t Value;
  std::function<void()> OnDispose;

 private:
  // Optional log owned by the test; it must outlive the item.
  std::vector<int32_t>* FDisposed;
};

// Lets the class searches show that a search for TItem also accepts a derived class, while
// TOtherItem is no match.
class TDerivedItem : public TItem {
 public:
  using TItem::TItem;
};

class TOtherItem : public TRefObject {};

std::vector<TRefObject*> Contents(const TList& list) {
  std::vector<TRefObject*> items;
  for (int32_t i = 0; i < list.Count(); ++i) items.push_back(list.GetItems(i));
  return items;
}

// Needs a list of non-null TItem entries, since the cast is not checked. Lists with null positions
// are compared through Contents.
std::vector<int32_t> Values(const TList& list) {
  std::vector<int32_t> values;
  for (int32_t i = 0; i < list.Count(); ++i) values.push_back(static_cast<TItem*>(list.GetItems(i))->Value);
  return values;
}

// Three items the test holds; lists under test only point at them.
struct TThree {
  TRef<TItem> A = New<TItem>(1);
  TRef<TItem> B = New<TItem>(2);
  TRef<TItem> C = New<TItem>(3);
};

bool EmptyAssertionReported(const test::TStdOutCapture& out) {
  return out.Contains("Assertion:  at qxLists.cpp line:");
}

TEST(TList, CapacityGrowsBySteps) {
  // Up to 8 by 4, up to 64 by 16, then doubling.
  struct TCase {
    int32_t Count;
    int32_t Capacity;
  };
  // Each count is the first to need its capacity, apart from 4 and 76, which fill theirs exactly.
  // From a capacity of 12, the 13th item adds 16 and gives 28; from 76, the 77th doubles it to
  // 152.
  const TCase cases[] = {{1, 4},   {4, 4},   {5, 8},   {9, 12},   {13, 28},   {29, 44},
                         {45, 60}, {61, 76}, {76, 76}, {77, 152}, {153, 304}, {305, 608}};
  auto list = New<TList>();
  EXPECT_EQ(list->Capacity(), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Count);
    // Add returns the position of the new item, which is the count before the call.
    for (int32_t next = list->Count(); next < c.Count; ++next) ASSERT_EQ(list->Add(nullptr), next);
    EXPECT_EQ(list->Capacity(), c.Capacity);
  }
}

TEST(TList, AllocOfManyPositionsStepsUntilTheyFit) {
  auto list = New<TList>();
  EXPECT_TRUE(list->Alloc(13));
  EXPECT_EQ(list->Count(), 13);
  // The steps run 4, 8, 12, 28 until 13 positions fit; the request does not set the capacity
  // directly.
  EXPECT_EQ(list->Capacity(), 28);
  for (int32_t i = 0; i < 13; ++i) EXPECT_EQ(list->GetItems(i), nullptr);
}

TEST(TList, AllocRefusesEmptyRequestsAndTheCountLimit) {
  auto list = New<TList>();
  list->Add(nullptr);
  // One item is present, so MaxListSize - 1 more would make the count equal to MaxListSize, which
  // is already refused. Adding the largest value to the count would overflow, so the limit has to
  // be checked without that sum.
  for (int32_t n : {0, -1, MaxListSize - 1, MaxListSize, 2147483647}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(list->Alloc(n));
    EXPECT_EQ(list->Count(), 1);
    // The capacity is checked as well, because a refused request must not have grown the array
    // first.
    EXPECT_EQ(list->Capacity(), 4);
  }
}

TEST(TList, ReadsOutsideTheListGiveNil) {
  TThree t;
  auto list = New<TList>();
  EXPECT_EQ(list->First(), nullptr);
  EXPECT_EQ(list->Last(), nullptr);
  EXPECT_EQ(list->GetItems(0), nullptr);
  list->Add(t.A.Get());
  list->Add(t.B.Get());
  EXPECT_EQ(list->GetItems(-1), nullptr);
  EXPECT_EQ(list->GetItems(2), nullptr);
  EXPECT_EQ(list->First(), t.A.Get());
  EXPECT_EQ(list->Last(), t.B.Get());
}

TEST(TList, SetItemsOutsideTheListReportsAndStoresNothing) {
  TThree t;
  auto list = New<TList>();
  list->Add(t.A.Get());
  // After one Add the capacity is 4, so positions 1 and 3 have storage but lie outside the count.
  // SetItems goes by the count and, unlike Put, does not extend the list.
  for (int32_t i : {-1, 1, 3}) {
    SCOPED_TRACE(i);
    test::TStdOutCapture out;
    list->SetItems(i, t.B.Get());
    EXPECT_TRUE(EmptyAssertionReported(out)) << out.Text();
    EXPECT_EQ(Contents(*list), std::vector<TRefObject*>{t.A.Get()});
  }
  list->SetItems(0, t.C.Get());
  EXPECT_EQ(list->First(), t.C.Get());
}

TEST(TList, PutGrowsTheListWithNilPositions) {
  TThree t;
  auto list = New<TList>();
  list->Put(5, t.A.Get());
  EXPECT_EQ(list->Count(), 6);
  EXPECT_EQ(Contents(*list),
            (std::vector<TRefObject*>{nullptr, nullptr, nullptr, nullptr, nullptr, t.A.Get()}));
  // Position 2 is already inside the list, so its entry is replaced and the count stays at 6.
  list->Put(2, t.B.Get());
  EXPECT_EQ(list->Count(), 6);
  EXPECT_EQ(list->GetItems(2), t.B.Get());
}

TEST(TList, PutRefusesNegativeIndexAndTheCountLimit) {
  TThree t;
  auto list = New<TList>();
  // Put at index i needs a count of i + 1, so MaxListSize - 1 is the first index refused at the
  // upper end, and for the largest value i + 1 would overflow.
  for (int32_t i : {-1, MaxListSize - 1, MaxListSize, 2147483647}) {
    SCOPED_TRACE(i);
    test::TStdOutCapture out;
    list->Put(i, t.A.Get());
    EXPECT_TRUE(EmptyAssertionReported(out)) << out.Text();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->Capacity(), 0);
  }
}

TEST(TList, InsertAcceptsPositionsUpToTheCount) {
  TThree t;
  auto list = New<TList>();
  EXPECT_TRUE(list->Insert(0, t.A.Get()));
  EXPECT_TRUE(list->Insert(1, t.C.Get()));  // at the count: appends
  EXPECT_TRUE(list->Insert(1, t.B.Get()));
  EXPECT_EQ(Values(*list), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(list->Insert(4, t.A.Get()));  // count + 1
  EXPECT_FALSE(list->Insert(-1, t.A.Get()));
  EXPECT_EQ(list->Count(), 3);
}

TEST(TList, DeleteAndExtractMoveLaterItemsDown) {
  TThree t;
  auto list = New<TList>();
  for (auto* item : {t.A.Get(), t.B.Get(), t.C.Get()}) list->Add(item);
  // Positions outside the list are ignored without harm to the contents: 3 is the count and so one
  // past the last item.
  list->Delete(3);
  list->Delete(-1);
  EXPECT_EQ(list->Count(), 3);
  list->Delete(0);
  EXPECT_EQ(Values(*list), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(list->Extract(5), nullptr);
  EXPECT_EQ(list->Count(), 2);
  // Extract returns the item it takes out, so the caller can go on using it.
  EXPECT_EQ(list->Extract(1), t.C.Get());
  EXPECT_EQ(Values(*list), std::vector<int32_t>{2});
  // The positions given up read nil when the count is raised again within the capacity.
  list->SetCount(3);
  // The capacity is still 4, so the same array is used again. Nulls at positions 1 and 2 show that
  // the pointers moved down or taken out were not left behind.
  EXPECT_EQ(Contents(*list), (std::vector<TRefObject*>{t.B.Get(), nullptr, nullptr}));
}

TEST(TList, SetCountLowersAndRaises) {
  TThree t;
  auto list = New<TList>();
  for (auto* item : {t.A.Get(), t.B.Get(), t.C.Get(), t.A.Get(), t.B.Get()}) list->Add(item);
  list->SetCount(3);
  EXPECT_EQ(list->Count(), 3);
  // A negative count and the limit itself are ignored, and the count stays at 3.
  list->SetCount(-1);
  EXPECT_EQ(list->Count(), 3);
  list->SetCount(MaxListSize);
  EXPECT_EQ(list->Count(), 3);
  list->SetCount(5);
  // The fourth and fifth items were cut off by the lower count and must not reappear when it is
  // raised again.
  EXPECT_EQ(Contents(*list), (std::vector<TRefObject*>{t.A.Get(), t.B.Get(), t.C.Get(), nullptr, nullptr}));
  EXPECT_EQ(list->Capacity(), 8);
  list->SetCount(11);  // beyond the capacity: exactly the new count
  // Growing by steps, as Add does, would have gone from 8 to 12; SetCount takes just what was
  // asked for.
  EXPECT_EQ(list->Capacity(), 11);
  EXPECT_EQ(list->GetItems(10), nullptr);
}

TEST(TList, RemoveAndIndexOfFindTheFirstOccurrence) {
  TThree t;
  auto list = New<TList>();
  for (auto* item : {t.A.Get(), t.B.Get(), t.A.Get()}) list->Add(item);
  EXPECT_EQ(list->IndexOf(t.A.Get()), 0);
  EXPECT_EQ(list->IndexOf(t.C.Get()), -1);
  // Only the first of the two entries for A goes; the result is the position it had.
  EXPECT_EQ(list->Remove(t.A.Get()), 0);
  EXPECT_EQ(Contents(*list), (std::vector<TRefObject*>{t.B.Get(), t.A.Get()}));
  EXPECT_EQ(list->Remove(t.C.Get()), -1);
  EXPECT_EQ(list->Count(), 2);
}

TEST(TList, ExchangeSwapsPositionsInsideTheList) {
  TThree t;
  auto list = New<TList>();
  for (auto* item : {t.A.Get(), t.B.Get(), t.C.Get()}) list->Add(item);
  list->Exchange(0, 2);
  EXPECT_EQ(Values(*list), (std::vector<int32_t>{3, 2, 1}));
  // A position outside the list must not cost the one inside its item.
  test::TStdOutCapture out;
  // Position 3 is the count. Both positions have to be checked before either is written, or the
  // item at 1 would be lost.
  list->Exchange(1, 3);
  EXPECT_TRUE(EmptyAssertionReported(out)) << out.Text();
  EXPECT_EQ(Values(*list), (std::vector<int32_t>{3, 2, 1}));
}

TEST(TList, MoveTakesOutAndInsertsAgain) {
  struct TCase {
    int32_t From, To;
    std::vector<int32_t> Expected;
  };
  // To is a position in the list after the item has been taken out: moving 1 from 0 leaves 2, 3,
  // 4, and inserting at 2 gives 2, 3, 1, 4. For that reason 4 is too high as a target in a list of
  // four. A bad target has to be noticed before the item is taken out, or the item would be lost.
  const TCase cases[] = {
      {0, 2, {2, 3, 1, 4}},
      {3, 0, {4, 1, 2, 3}},
      {1, 1, {1, 2, 3, 4}},
      {1, 4, {1, 2, 3, 4}},
      {1, -1, {1, 2, 3, 4}},
      {4, 0, {1, 2, 3, 4}},  // a From outside the list moves nothing (and inserts no
                             // nil)
      {-1, 0, {1, 2, 3, 4}},
  };
  std::vector<TRef<TItem>> items;
  for (int32_t v = 1; v <= 4; ++v) items.push_back(New<TItem>(v));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.From) + " -> " + std::to_string(c.To));
    auto list = New<TList>();
    for (auto& item : items) list->Add(item.Get());
    list->Move(c.From, c.To);
    EXPECT_EQ(Values(*list), c.Expected);
  }
}

TEST(TList, PackDropsNilEntriesAndLeavesNilBehind) {
  TThree t;
  auto list = New<TList>();
  for (auto* item : {static_cast<TRefObject*>(nullptr), static_cast<TRefObject*>(t.A.Get()),
                     static_cast<TRefObject*>(nullptr), static_cast<TRefObject*>(t.B.Get())})
    list->Add(item);
  list->Pack();
  EXPECT_EQ(Contents(*list), (std::vector<TRefObject*>{t.A.Get(), t.B.Get()}));
  // Raises the count again within the old array, so the positions freed by packing become readable
  // and prove to be null.
  list->SetCount(4);
  EXPECT_EQ(list->GetItems(2), nullptr);
  EXPECT_EQ(list->GetItems(3), nullptr);
}

TEST(TList, ClearForgetsTheItemsAndTheArray) {
  TThree t;
  auto list = New<TList>();
  list->Add(t.A.Get());
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->Capacity(), 0);
  // The list never counted a reference to A, so forgetting it leaves the count at 1.
  EXPECT_EQ(t.A->RefCount(), 1);
}

TEST(TList, FreeItemsGivesUpOneReferencePerItem) {
  std::vector<int32_t> disposed;
  auto list = New<TList>();
  // Detach hands over the only reference, so the item is disposed when FreeItems releases it.
  list->Add(New<TItem>(1, &disposed).Detach());
  list->Add(nullptr);
  TRef<TItem> shared = New<TItem>(2, &disposed);
  // Copying the reference raises the count to 2, and Detach leaves that second one with the list.
  // FreeItems then brings the count back to 1 and shared survives.
  list->Add(TRef<TItem>(shared).Detach());  // the list's own reference besides ours
  list->Add(New<TItem>(3, &disposed).Detach());
  list->FreeItems();
  EXPECT_EQ(disposed, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(shared->RefCount(), 1);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->Capacity(), 0);
}

TEST(TList, FreeItemsFollowsACountThatShrinksDuringTeardown) {
  std::vector<int32_t> disposed;
  auto list = New<TList>();
  auto* first = New<TItem>(1, &disposed).Detach();
  list->Add(first);
  TRef<TItem> last = New<TItem>(2, &disposed);
  list->Add(last.Get());  // not owned: the first item's teardown takes it out
  // Releasing the first entry shortens the list from two to one while FreeItems is still walking
  // it. A walk with the count read once at the start would go on to a position that is no longer
  // in use, or release last, which the list does not own.
  first->OnDispose = [&] { list->Remove(last.Get()); };
  list->FreeItems();
  EXPECT_EQ(disposed, std::vector<int32_t>{1});
  EXPECT_EQ(last->RefCount(), 1);
}

TEST(TList, ClearAndFreeItemsKeepsWhatTeardownAdds) {
  std::vector<int32_t> disposed;
  TThree t;
  auto list = New<TList>();
  auto* item = New<TItem>(7, &disposed).Detach();
  item->OnDispose = [&] {
    // The list is already empty while the former items go.
    EXPECT_EQ(list->Count(), 0);
    // The added item is neither released nor dropped, since the former items were already taken
    // out of the list before this hook ran.
    list->Add(t.A.Get());
  };
  // Null entries have nothing to release and are passed over.
  list->Add(nullptr);
  list->Add(item);
  list->ClearAndFreeItems();
  EXPECT_EQ(disposed, std::vector<int32_t>{7});
  EXPECT_EQ(Contents(*list), std::vector<TRefObject*>{t.A.Get()});
}

TEST(TList, FindClassMatchesDerivedClasses) {
  TRef<TOtherItem> other = New<TOtherItem>();
  TRef<TDerivedItem> derived = New<TDerivedItem>(5);
  TRef<TItem> plain = New<TItem>(6);
  auto list = New<TList>();
  for (TRefObject* item : {static_cast<TRefObject*>(other.Get()), static_cast<TRefObject*>(nullptr),
                           static_cast<TRefObject*>(derived.Get()), static_cast<TRefObject*>(plain.Get())})
    list->Add(item);
  // An unlikely start value shows that FindFirstClass begins at position 0 whatever the index held
  // before.
  int32_t index = -7;
  EXPECT_TRUE(list->FindFirstClass<TItem>(index));
  EXPECT_EQ(index, 2);
  // FindNextClass goes on from the position after index, so the result of one search can be passed
  // straight to the next.
  EXPECT_TRUE(list->FindNextClass<TItem>(index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list->FindNextClass<TItem>(index));
  // A failed search leaves the index at the count, 4 here, and at 0 for the empty list below.
  EXPECT_EQ(index, 4);
  EXPECT_TRUE(list->FindFirstClass<TDerivedItem>(index));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(list->FindFirstClass<TRefObject>(index));
  EXPECT_EQ(index, 0);
  auto empty = New<TList>();
  EXPECT_FALSE(empty->FindFirstClass<TItem>(index));
  EXPECT_EQ(index, 0);
}

TEST(TList, RemoveClassReleasesAndLeavesNilOrPacks) {
  for (bool pack : {false, true}) {
    SCOPED_TRACE(pack ? "pack" : "keep positions");
    std::vector<int32_t> disposed;
    TRef<TOtherItem> b = New<TOtherItem>();
    auto list = New<TList>();
    list->Add(New<TItem>(1, &disposed).Detach());
    list->Add(b.Get());
    list->Add(New<TDerivedItem>(3, &disposed).Detach());
    // The first flag releases each match, the second removes the positions instead of leaving null
    // in them. The result is the number of matches in either case, and the derived item is one of
    // them.
    EXPECT_EQ(list->RemoveClass<TItem>(true, pack), 2);
    EXPECT_EQ(disposed, (std::vector<int32_t>{1, 3}));
    if (pack)
      EXPECT_EQ(Contents(*list), std::vector<TRefObject*>{b.Get()});
    else
      EXPECT_EQ(Contents(*list), (std::vector<TRefObject*>{nullptr, b.Get(), nullptr}));
  }
}

TEST(TList, RemoveClassWithoutReleaseKeepsTheItemsAlive) {
  TThree t;
  TRef<TOtherItem> other = New<TOtherItem>();
  auto list = New<TList>();
  for (TRefObject* item : {static_cast<TRefObject*>(t.A.Get()), static_cast<TRefObject*>(nullptr),
                           static_cast<TRefObject*>(other.Get()), static_cast<TRefObject*>(t.B.Get())})
    list->Add(item);
  EXPECT_EQ(list->RemoveClass<TItem>(false, true), 2);
  // Packing here removes only the positions of the matches. The null that was in the list before
  // stays, unlike after a call to Pack.
  EXPECT_EQ(Contents(*list), (std::vector<TRefObject*>{nullptr, other.Get()}));
  EXPECT_EQ(t.A->RefCount(), 1);
  auto empty = New<TList>();
  EXPECT_EQ(empty->RemoveClass<TItem>(true, true), 0);
}

// Negative when a belongs before b, zero when they are equal. The difference cannot overflow for
// the small values used here, and both entries must be non-null items.
int32_t CompareValues(TRefObject* a, TRefObject* b) {
  return static_cast<TItem*>(a)->Value - static_cast<TItem*>(b)->Value;
}

// Swapping the arguments turns the ascending order around. The call counter shows that the sort
// reached this very object through the bound method.
struct TDescending {
  int32_t Calls = 0;
  int32_t Compare(TRefObject* a, TRefObject* b) {
    ++Calls;
    return CompareValues(b, a);
  }
};

TEST(TList, SortWithFunctionAndBoundMethod) {
  const std::vector<int32_t> input = {5, 3, 9, 1, 3, 8, 2, 7, 0, 6};
  std::vector<TRef<TItem>> items;
  for (int32_t v : input) items.push_back(New<TItem>(v));
  auto list = New<TList>();
  for (auto& item : items) list->Add(item.Get());

  list->Sort(&CompareValues);
  EXPECT_EQ(Values(*list), (std::vector<int32_t>{0, 1, 2, 3, 3, 5, 6, 7, 8, 9}));

  // The second sort starts from a fully ordered list in the opposite direction, and the two equal
  // values of 3 must both survive it.
  TDescending descending;
  list->Sort(TListSortCompare2::Of<&TDescending::Compare>(&descending));
  EXPECT_EQ(Values(*list), (std::vector<int32_t>{9, 8, 7, 6, 5, 3, 3, 2, 1, 0}));
  EXPECT_GT(descending.Calls, 0);
}

TEST(TList, SortExClampsTheRange) {
  struct TCase {
    int32_t Lo, Hi;
    std::vector<int32_t> Expected;
  };
  // The bounds are inclusive and are cut to the list: -5..2 sorts positions 0 to 2, and 3..100
  // sorts positions 3 to 5. A range of one position, or one with Lo above Hi, changes nothing.
  const TCase cases[] = {
      {-5, 2, {3, 4, 5, 2, 1, 0}}, {3, 100, {5, 4, 3, 0, 1, 2}}, {2, 2, {5, 4, 3, 2, 1, 0}},
      {4, 1, {5, 4, 3, 2, 1, 0}},  {-9, 99, {0, 1, 2, 3, 4, 5}}, {5, 9, {5, 4, 3, 2, 1, 0}},
  };
  std::vector<TRef<TItem>> items;
  for (int32_t v = 5; v >= 0; --v) items.push_back(New<TItem>(v));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Lo) + ".." + std::to_string(c.Hi));
    auto list = New<TList>();
    for (auto& item : items) list->Add(item.Get());
    list->SortEx(c.Lo, c.Hi, &CompareValues);
    EXPECT_EQ(Values(*list), c.Expected);
  }
}

struct TThrowingCompare {
  int32_t Compare(TRefObject*, TRefObject*) { throw Exception("compare failed"); }
};

TEST(TList, SortFreesItsSorterWhenTheCompareRaises) {
  const auto result = test::RunInChild(
      [] {
        TRef<TItem> a = New<TItem>(1), b = New<TItem>(2);
        auto list = New<TList>();
        list->Add(a.Get());
        // Two items are needed, as a list of one gives the sort nothing to compare.
        list->Add(b.Get());
        TThrowingCompare thrower;
        try {
          list->Sort(TListSortCompare2::Of<&TThrowingCompare::Compare>(&thrower));
        } catch (const Exception&) {
          WriteStdOutLine("raised");
        }
      },
      true);
  // Checked first, since it proves that the compare ran and its exception reached the caller.
  // Without it, a child that ended early would also have no sorter named in its output.
  EXPECT_NE(result.Output.find("raised"), std::string::npos) << result.Output;
  EXPECT_EQ(result.Output.find("TListSorter"), std::string::npos) << result.Output;
}

TEST(TList, SortersSearchTheListByItem) {
  std::vector<TRef<TItem>> items;
  // Find relies on the list already being in the order of the compare function, so the values are
  // added in ascending order.
  for (int32_t v : {10, 20, 30}) items.push_back(New<TItem>(v));
  auto list = New<TList>();
  for (auto& item : items) list->Add(item.Get());
  auto sorter = New<TListSorter>(list.Get(), &CompareValues);
  struct TCase {
    int32_t Key;
    bool Found;
    int32_t Index;
  };
  // A miss gives the position where the key would have to be inserted: 25 belongs at 2, before 30,
  // and 31 at 3, the end of the list.
  for (const TCase& c : {TCase{25, false, 2}, TCase{5, false, 0}, TCase{30, true, 2}, TCase{31, false, 3}}) {
    SCOPED_TRACE(c.Key);
    TRef<TItem> key = New<TItem>(c.Key);
    int32_t index = -1;
    EXPECT_EQ(sorter->Find(key.Get(), index), c.Found);
    EXPECT_EQ(index, c.Index);
  }
}

// An owner's list fields, which must read nil while the items go.
struct TOwner {
  TList* Items = nullptr;
  TRef<TList> Held;
};

TEST(ListVariables, ForceFreeItemsHidesTheListWhileItemsGo) {
  TOwner owner;
  std::vector<bool> rawSeenNil, heldSeenNil;
  for (int32_t v : {1, 2}) {
    auto* item = New<TItem>(v).Detach();
    // The hook looks at the owner's field at the moment of teardown, the view that code called by
    // a dying item would have.
    item->OnDispose = [&] { rawSeenNil.push_back(owner.Items == nullptr); };
    // The first call finds the field null and creates the list; the second adds to that same list.
    ListAdd(owner.Items, item);
    auto* other = New<TItem>(v).Detach();
    other->OnDispose = [&] { heldSeenNil.push_back(!owner.Held); };
    ListAdd(owner.Held, other);
  }
  TList* raw = owner.Items;
  // The same list object comes back and is returned to the field, so other pointers to it stay
  // valid; only its items are gone.
  EXPECT_EQ(ForceFreeItems(owner.Items), raw);
  EXPECT_EQ(owner.Items, raw);
  EXPECT_EQ(raw->Count(), 0);
  TList* held = owner.Held.Get();
  EXPECT_EQ(ForceFreeItems(owner.Held), held);
  EXPECT_EQ(owner.Held.Get(), held);
  EXPECT_EQ(held->Count(), 0);
  EXPECT_EQ(rawSeenNil, (std::vector<bool>{true, true}));
  EXPECT_EQ(heldSeenNil, (std::vector<bool>{true, true}));
  TList* none = nullptr;
  EXPECT_EQ(ForceFreeItems(none), nullptr);
  // Needed for the bare pointer only; the counted field gives up its list when owner goes.
  FreeAndNil(owner.Items);
}

class TThrowingItem : public TRefObject {
 public:
  bool Throw = true;
  void Dispose() override {
    if (Throw) {
      // Cleared before the throw, so that the second teardown gets through to the base class.
      Throw = false;
      throw Exception("teardown failed");
    }
    TRefObject::Dispose();
  }
};

TEST(ListVariables, ForceFreeItemsPutsTheListBackWhenAReleaseRaises) {
  TRef<TList> list = New<TList>();
  auto* item = New<TThrowingItem>().Detach();
  list->Add(item);
  TList* raw = list.Get();
  {
    test::TStdOutCapture out;
    EXPECT_THROW(ForceFreeItems(list), Exception);
  }
  // The variable was null during the release, so it has to be restored on the exception path too,
  // or the list could no longer be reached through it.
  EXPECT_EQ(list.Get(), raw);
  // The failed teardown left the item alive with no count; give it one to free it for good.
  item->_AddRef();
  Free(item);
}

TEST(ListVariables, ListAddCreatesAndListRemoveFreesTheEmptyList) {
  TThree t;
  TList* list = nullptr;
  // Removing from a null variable reports not found and does not create a list.
  EXPECT_EQ(ListRemove(list, t.A.Get()), -1);
  EXPECT_EQ(ListAdd(list, t.A.Get()), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ListAdd(list, t.B.Get()), 1);
  // A failed removal must leave the list in place; it is freed only when the last item has gone.
  EXPECT_EQ(ListRemove(list, t.C.Get()), -1);
  EXPECT_EQ(ListRemove(list, t.A.Get()), 0);
  EXPECT_NE(list, nullptr);
  EXPECT_EQ(ListRemove(list, t.B.Get()), 0);
  EXPECT_EQ(list, nullptr);

  TRef<TList> held;
  EXPECT_EQ(ListAdd(held, t.C.Get()), 0);
  EXPECT_EQ(ListRemove(held, t.C.Get()), 0);
  EXPECT_FALSE(held);
  // Creating and freeing the list around C took no reference and gave none up, so the test's own
  // is still the only one.
  EXPECT_EQ(t.C->RefCount(), 1);
}

}  // namespace
}  // namespace orv
