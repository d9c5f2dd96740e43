/*
 * Checks the id list and the object map of qxMaps: how lookups, hashing and ownership behave. A
 * list finds ids through a hash that is built when a lookup needs it and covers just the first
 * HashedCount positions, so the tests alternate lookups with changes and inspect Ids, Hash and
 * HashedCount directly. The map tests look keys up by bytes or by UTF-16 text, and count disposals
 * to show who releases the stored objects.
 */
#include "storage/qxMaps.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

TByteString B(std::string_view s) {
  return TByteString(s);
}

// ---------------------------------------------------------------------------------------------
// TIdList

TEST(IdList, FindsByCaseFoldingOrExactly) {
  TIdList list;
  for (const char* id : {"a", "B", "A"}) list.Add(B(id));
  struct TCase {
    const char* Id;
    bool IgnoreCase;
    int32_t Expected;
  };
  // Positions are 0 for "a", 1 for "B" and 2 for "A". An exact search for "a" has to pass over the
  // later "A" in order to reach 0.
  const std::vector<TCase> cases = {
      {"A", true, 2},    // of equal ids the last one added comes first
      {"a", true, 2},    //
      {"a", false, 0},   //
      {"A", false, 2},   //
      {"b", true, 1},    //
      {"b", false, -1},  //
      {"c", true, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Id) + (c.IgnoreCase ? " ignoring case" : " exactly"));
    EXPECT_EQ(list.Find(B(c.Id), c.IgnoreCase, false), c.Expected);
  }
  EXPECT_EQ(list.GetCount(), 3);
}

TEST(IdList, UnicodeIdsFoldLikeTheirUTF16Form) {
  TIdList list;
  list.Add(StringToByteString(u"Straße"));
  list.Add(StringToByteString(u"ÄRGER"));
  EXPECT_EQ(list.Find(StringToByteString(u"ärger"), true, false), 1);
  EXPECT_EQ(list.Find(StringToByteString(u"ärger"), false, false), -1);
  // Folding maps one character to one character, so ß does not become SS; the next line matches
  // because ß stays as it is.
  EXPECT_EQ(list.Find(StringToByteString(u"STRASSE"), true, false), -1);  // simple folding only
  EXPECT_EQ(list.Find(StringToByteString(u"STRAßE"), true, false), 0);
}

TEST(IdList, EmptyIdIsNeverFoundOrAdded) {
  TIdList list;
  EXPECT_EQ(list.Find(TByteString(), true, true), -1);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(list.Ids.empty());
  list.Add(TByteString());  // an empty slot may be added directly, but is never hashed
  list.Add(B("x"));
  EXPECT_EQ(list.Find(TByteString(), false, true), -1);
  // The empty id still takes position 0, so "x" is at 1.
  EXPECT_EQ(list.Find(B("x"), false, false), 1);
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(IdList, FindWithAddAppendsAndHashesTheNewId) {
  TIdList list;
  EXPECT_EQ(list.Find(B("first"), false, true), 0);  // no capacity yet: plain add
  EXPECT_EQ(list.Find(B("second"), false, true), 1);
  // An id added by Find is entered in the hash at once, whereas Add leaves the new position
  // unhashed until a later lookup.
  EXPECT_EQ(list.HashedCount, 2);  // joined its chain directly
  EXPECT_EQ(list.Find(B("FIRST"), true, true), 0);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.Find(B("second"), false, false), 1);
}

TEST(IdList, GrowthDoublesCapacityAndRebuildsTheHash) {
  TIdList list;
  std::vector<std::string> ids;
  for (int i = 0; i < 8; ++i) ids.push_back("id" + std::to_string(i));
  for (const std::string& id : ids) list.Add(B(id));
  EXPECT_EQ(list.Ids.size(), 8u);
  EXPECT_EQ(list.Find(B("id3"), false, false), 3);
  // The hash has twice as many slots as the list has capacity: 16 for 8 here, 32 for 16 after the
  // growth.
  EXPECT_EQ(list.Hash.size(), 16u);
  EXPECT_EQ(list.Add(B("id8")), 8);  // the ninth id doubles the capacity and drops the hash
  EXPECT_EQ(list.Ids.size(), 16u);
  EXPECT_TRUE(list.Hash.empty());
  for (int i = 0; i <= 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.Find(B("id" + std::to_string(i)), false, false), i);
  }
  EXPECT_EQ(list.Hash.size(), 32u);
}

TEST(IdList, DeleteBeforeHashedPositionsRebuildsOnNextLookup) {
  TIdList list;
  for (const char* id : {"a", "b", "c"}) list.Add(B(id));
  EXPECT_EQ(list.Find(B("c"), false, false), 2);
  // Position 0 is hashed and every later id moves down by one, so the links in the hash would
  // point one too far. The whole hash is dropped and the next Find builds it again.
  list.Delete(0);
  EXPECT_TRUE(list.Hash.empty());
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_TRUE(list.Ids[2].IsEmpty());  // the freed last slot
  EXPECT_EQ(list.Find(B("b"), false, false), 0);
  EXPECT_EQ(list.Find(B("c"), false, false), 1);
  EXPECT_EQ(list.Find(B("a"), false, false), -1);
  // Positions outside the list are ignored, and the count stays at 2.
  list.Delete(5);
  list.Delete(-1);
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(IdList, DeleteOfAnUnhashedPositionKeepsTheHash) {
  TIdList list;
  list.Add(B("a"));
  EXPECT_EQ(list.Find(B("a"), false, false), 0);
  list.Add(B("b"));
  list.Add(B("c"));
  // Just position 0 was hashed when "b" and "c" were added, so deleting position 1 leaves no stale
  // link. The next lookup hashes the rest and finds "c" at its new position 1.
  list.Delete(1);
  EXPECT_FALSE(list.Hash.empty());
  EXPECT_EQ(list.HashedCount, 1);
  EXPECT_EQ(list.Find(B("c"), false, false), 1);
  EXPECT_EQ(list.Find(B("b"), false, false), -1);
}

TEST(IdList, InsertAndReplaceKeepLookupsRight) {
  TIdList list;
  list.Add(B("a"));
  list.Add(B("c"));
  EXPECT_EQ(list.Find(B("c"), false, false), 1);
  // Position 1 was hashed by the lookup before, so the insertion must also make the hash forget
  // that "c" was there.
  EXPECT_TRUE(list.Insert(1, B("b")));
  EXPECT_TRUE(list.Insert(3, B("d")));  // at Count: appended
  EXPECT_FALSE(list.Insert(5, B("x")));
  EXPECT_FALSE(list.Insert(-1, B("x")));
  ASSERT_EQ(list.GetCount(), 4);
  const char* expected[] = {"a", "b", "c", "d"};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(list.Find(B(expected[i]), false, false), i);

  EXPECT_TRUE(list.Replace(0, B("z")));
  // Replace needs an existing position, so the count itself is refused here, while Insert takes it
  // as an append.
  EXPECT_FALSE(list.Replace(4, B("y")));
  EXPECT_EQ(list.Find(B("a"), false, false), -1);
  EXPECT_EQ(list.Find(B("z"), false, false), 0);
}

TEST(IdList, ResetHashOnlyForHashedPositions) {
  TIdList list;
  list.Add(B("a"));
  list.Add(B("b"));
  list.NeedHash();
  // Positions 0 and 1 are hashed; 2 lies just past them, so nothing has to be forgotten.
  list.ResetHash(2);
  EXPECT_FALSE(list.Hash.empty());
  list.ResetHash(1);
  EXPECT_TRUE(list.Hash.empty());
  EXPECT_EQ(list.HashedCount, 0);
}

TEST(IdList, ClearEmptiesEverything) {
  TIdList list;
  list.Add(B("a"));
  list.NeedHash();
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(list.Ids.empty());
  EXPECT_TRUE(list.Hash.empty());
  EXPECT_EQ(list.NeedHash(), 0);
  EXPECT_EQ(list.Find(B("a"), false, false), -1);
}

TEST(IdList, ChainEntryBeyondCountIsReported) {
  TIdList list;
  list.Add(B("a"));
  list.NeedHash();
  list.Count = 0;  // an inconsistent record: the hash still links position 0
  test::TStdOutCapture out;
  // The link to position 0 is checked against Count before it is used: the lookup prints one
  // assertion and reports the id as not found.
  EXPECT_EQ(list.Find(B("a"), false, false), -1);
  ASSERT_EQ(out.Lines().size(), 1u);
  EXPECT_TRUE(out.Lines()[0].starts_with("Assertion:  at qxMaps.cpp line:")) << out.Text();
}

// ---------------------------------------------------------------------------------------------
// TObjMap

class TTrackedObject : public TRefObject {
 public:
  explicit TTrackedObject(int* disposed = nullptr) : FDisposed(disposed) {}
  void Dispose() override {
    // Counts before the base call, so no member is read after the base class has taken over the
    // disposal.
    if (FDisposed) ++*FDisposed;
    TRefObject::Dispose();
  }

 private:
  int* FDisposed;
};

TEST(ObjMap, GrowsAtThe33rdEntryAndKeepsEveryKey) {
  TObjMap map;
  std::vector<TRef<TTrackedObject>> objects;
  for (int i = 0; i < 33; ++i) {
    objects.push_back(New<TTrackedObject>());
    map.Add(B("key" + std::to_string(i)), objects.back().Get());
    // The sizes are one more than 32 and 64, in step with positions that start at 1. The entry
    // with i = 32 is the 33rd and causes the growth.
    EXPECT_EQ(map.Items.size(), i < 32 ? 33u : 65u);
  }
  EXPECT_EQ(map.GetCount(), 33);
  for (int i = 0; i < 33; ++i) {
    SCOPED_TRACE(i);
    const std::string key = "key" + std::to_string(i);
    EXPECT_EQ(map.IndexOf(B(key), false), i + 1);  // entries stay in the order they were added
    EXPECT_EQ(map.Get(B(key), false), objects[size_t(i)].Get());
    EXPECT_EQ(map.Find(std::u16string(key.begin(), key.end()), false), objects[size_t(i)].Get());
  }
}

TEST(ObjMap, PutReplacesInPlaceOrAdds) {
  TObjMap map;
  TRef<TTrackedObject> a = New<TTrackedObject>(), b = New<TTrackedObject>(), c = New<TTrackedObject>();
  map.Add(B("one"), a.Get());
  map.Add(B("two"), b.Get());
  // Put returns the object it displaced, or null when it added an entry. The entry keeps its old
  // key "one", as the exact lookup on the next line shows.
  EXPECT_EQ(map.Put(B("ONE"), c.Get(), true), a.Get());
  EXPECT_EQ(map.IndexOf(B("one"), false), 1);
  EXPECT_EQ(map.Get(B("one"), false), c.Get());
  EXPECT_EQ(map.Put(B("ONE"), a.Get(), false), nullptr);  // exact: a new entry
  EXPECT_EQ(map.GetCount(), 3);
  EXPECT_EQ(map.Get(B("one"), true), a.Get());  // the entry added last wins
  EXPECT_EQ(map.Get(B("one"), false), c.Get());
}

TEST(ObjMap, LookupsOnAnEmptyMap) {
  TObjMap map;
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_EQ(map.Find(u"x", true), nullptr);
  EXPECT_EQ(map.Get(B("x"), true), nullptr);
  // Positions in the map start at 1, so 0 means not found, unlike the -1 of TIdList.
  EXPECT_EQ(map.IndexOf(B("x"), false), 0);
}

TEST(ObjMap, UTF16KeysMatchUnderFoldingOrByCodePoint) {
  TObjMap map;
  TRef<TTrackedObject> x = New<TTrackedObject>(), y = New<TTrackedObject>();
  map.Add(StringToByteString(u"Größe"), x.Get());
  map.Add(TByteString("\xF0\x9F\x98\x80"), y.Get());  // U+1F600 as one 4-byte sequence
  EXPECT_EQ(map.Find(u"GRÖSSE", true), nullptr);
  EXPECT_EQ(map.Find(u"GRÖßE", true), x.Get());
  EXPECT_EQ(map.Find(u"GRÖßE", false), nullptr);
  EXPECT_EQ(map.Find(u"Größe", false), x.Get());
  EXPECT_EQ(map.Find(u"\U0001F600", false), y.Get());
  // An exact Get compares bytes, and StringToByteString encodes this character differently from
  // the four bytes stored above. Find and a Get that ignores case compare code points, so they
  // match either form.
  EXPECT_EQ(map.Get(StringToByteString(u"\U0001F600"), false), nullptr);  // other bytes
  EXPECT_EQ(map.Get(StringToByteString(u"\U0001F600"), true), y.Get());   // same code point
}

TEST(ObjMap, FreeItemsReleasesClearDoesNot) {
  int disposed = 0;
  TObjMap map;
  // Add takes no reference of its own: the detached one passes to the map, and FreeItems releases
  // it.
  map.Add(B("a"), New<TTrackedObject>(&disposed).Detach());
  map.Add(B("b"), New<TTrackedObject>(&disposed).Detach());
  map.FreeItems();
  EXPECT_EQ(disposed, 2);
  EXPECT_TRUE(map.Items.empty());

  TRef<TTrackedObject> kept = New<TTrackedObject>(&disposed);
  map.Add(B("c"), kept.Get());
  // Clear just forgets the entries. Had it released "c", the count would be 3 and kept would refer
  // to a disposed object.
  map.Clear();
  EXPECT_EQ(disposed, 2);
  EXPECT_EQ(map.GetCount(), 0);
}

}  // namespace
}  // namespace orv
