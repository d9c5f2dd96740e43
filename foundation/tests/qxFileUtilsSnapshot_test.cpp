/*
 * Checks how a folder snapshot follows a real directory through repeated updates. The fixture
 * fills a temporary folder with two ordinary files and one that the recording subclass refuses,
 * then the tests call Update, alter the folder or the path, and call it again. The subclass
 * collects additions and removals in lists that are not cleared between updates, so expected
 * counts cover the whole test so far. A last test needs no files: it compares hand-made items and
 * checks the identifier built from a name.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/qxFileUtils.h"
#include "foundation/reDezoVuvuvIr.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::MakeFile;
using test::N;
using test::U;

// Records its notifications; refuses names that end in ".tmp".
class TRecordingSnapshot : public TFolderSnapshot {
 public:
  bool Filter(TFileInfo* info) override {
    // The size test must come first: for a name shorter than four characters the unsigned
    // subtraction would wrap, and compare would throw for a position beyond the end.
    const std::u16string& n = info->Name;
    return !(n.size() >= 4 && n.compare(n.size() - 4, 4, u".tmp") == 0);
  }
  void AddItemNotify(TFileInfo* info) override { Added.push_back(N(info->Name)); }
  void RemoveItemNotify(TFileInfo* info) override { Removed.push_back(N(info->Name)); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < GetCount(); ++i) names.push_back(N(GetItem(i)->Name));
    return names;
  }
  std::vector<std::string> Added;
  std::vector<std::string> Removed;
};

class FolderSnapshot : public testing::Test {
 protected:
  void SetUp() override {
    MakeFile(FDir.File("one"), "1");
    MakeFile(FDir.File("two"), "22");
    MakeFile(FDir.File("skip.tmp"), "");
  }
  bool Update() { return FSnap->Update(U(FDir.Path())); }
  // Every item stands at the index its identifier maps to.
  void ExpectIndexed() {
    for (int32_t i = 0; i < FSnap->GetCount(); ++i) EXPECT_EQ(FSnap->IndexOf(FSnap->GetItem(i)->Name), i);
  }

  test::TTempDir FDir;
  TRef<TRecordingSnapshot> FSnap = New<TRecordingSnapshot>();
};

TEST_F(FolderSnapshot, SecondLookAtAnUnchangedFolderReportsNothing) {
  EXPECT_TRUE(Update());
  EXPECT_EQ(FSnap->GetCount(), 2);
  // Sorting makes the check independent of the order in which the notifications arrived.
  std::sort(FSnap->Added.begin(), FSnap->Added.end());
  EXPECT_EQ(FSnap->Added, (std::vector<std::string>{"one", "two"}));
  ExpectIndexed();
  EXPECT_EQ(FSnap->IndexOf(u"skip.tmp"), -1);

  // The address is kept so that the second update can be shown to leave the same object in place,
  // not an equal copy.
  TFileInfo* kept = FSnap->GetItem(0);
  EXPECT_FALSE(Update());
  EXPECT_EQ(FSnap->Added.size(), 2u);
  EXPECT_TRUE(FSnap->Removed.empty());
  // Unchanged entries keep their objects.
  EXPECT_EQ(FSnap->GetItem(FSnap->IndexOf(kept->Name)), kept);
  ExpectIndexed();
}

TEST_F(FolderSnapshot, EntriesThatGoAndComeBack) {
  ASSERT_TRUE(Update());
  ASSERT_EQ(unlink(FDir.File("one").c_str()), 0);
  EXPECT_TRUE(Update());
  EXPECT_EQ(FSnap->Removed, (std::vector<std::string>{"one"}));
  EXPECT_EQ(FSnap->IndexOf(u"one"), -1);
  // Lookup goes by identifier, which ignores case, so a removed entry has to be gone under other
  // spellings too.
  EXPECT_EQ(FSnap->IndexOf(u"ONE"), -1);
  ExpectIndexed();

  MakeFile(FDir.File("one"), "back");
  EXPECT_TRUE(Update());
  // The file is called "one" on disk; finding it as "One" shows that case is ignored, while the
  // stored name keeps its own spelling.
  const int32_t index = FSnap->IndexOf(u"One");
  ASSERT_GE(index, 0);
  EXPECT_EQ(N(FSnap->GetItem(index)->Name), "one");
  // The new content "back" is 4 bytes long, where the first version had 1, so this cannot be the
  // old record.
  EXPECT_EQ(FSnap->GetItem(index)->Size, 4);
  // One addition comes from the first update and one from the return of the file.
  EXPECT_EQ(std::count(FSnap->Added.begin(), FSnap->Added.end(), "one"), 2);
  ExpectIndexed();
}

TEST_F(FolderSnapshot, ChangedSizeIsReplacedSilently) {
  ASSERT_TRUE(Update());
  TFileInfo* before = FSnap->GetItem(FSnap->IndexOf(u"two"));
  ASSERT_NE(before, nullptr);
  MakeFile(FDir.File("two"), "a longer text");
  // The result tells whether entries came or went. A changed size is taken over without a
  // notification and without making the result true.
  EXPECT_FALSE(Update());
  EXPECT_EQ(FSnap->Added.size(), 2u);
  EXPECT_TRUE(FSnap->Removed.empty());
  // "a longer text" has 13 characters; the old size was 2. The item is looked up again by name
  // rather than through the earlier pointer, as the entry may have been replaced.
  EXPECT_EQ(FSnap->GetItem(FSnap->IndexOf(u"two"))->Size, 13);
  ExpectIndexed();
}

TEST_F(FolderSnapshot, MissingFolderRemovesEverything) {
  ASSERT_TRUE(Update());
  // A folder that does not exist counts as empty: both items are reported as removed, and a second
  // update finds nothing left to remove and returns false.
  EXPECT_TRUE(FSnap->Update(U(FDir.File("missing"))));
  EXPECT_EQ(FSnap->GetCount(), 0);
  std::sort(FSnap->Removed.begin(), FSnap->Removed.end());
  EXPECT_EQ(FSnap->Removed, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(FSnap->IndexOf(u"one"), -1);
  EXPECT_FALSE(FSnap->Update(U(FDir.File("missing"))));
}

// On a file system that tells case apart, two names can share one identifier.
TEST_F(FolderSnapshot, NamesDifferingOnlyInCaseCountOnce) {
  MakeFile(FDir.File("Case"), "x");
  MakeFile(FDir.File("case"), "x");
  EXPECT_TRUE(Update());
  // "one", "two" and a single entry for both spellings make 3. Where the file system ignores case,
  // both calls name the same file and the count is still 3.
  EXPECT_EQ(FSnap->GetCount(), 3);
  ExpectIndexed();
  // The second name must not show up as a new entry on the next update, or an unchanged folder
  // would keep reporting changes.
  EXPECT_FALSE(Update());
  EXPECT_EQ(FSnap->GetCount(), 3);
  ExpectIndexed();
}

TEST(FolderSnapshotOrder, ByCreationTimeThenName) {
  TRef<TFolderSnapshot> snap = New<TFolderSnapshot>();
  // Items differ in nothing but name and second, so a row with equal seconds is decided by the
  // name.
  const auto info = [](const char16_t* name, uint16_t second) {
    TRef<TFileInfo> i = New<TFileInfo>();
    i->Name = name;
    i->CreationTime = TDateTime{2020, 5, 0, 17, 10, 20, second, 0};
    return i;
  };
  struct TCase {
    TRef<TFileInfo> A;
    TRef<TFileInfo> B;
    int32_t Expected;
  } cases[] = {
      {info(u"b", 1), info(u"a", 2), -1}, {info(u"a", 3), info(u"b", 2), 1},
      {info(u"a", 2), info(u"b", 2), -1}, {info(u"B", 2), info(u"a", 2), -1},  // code units: "B" before "a"
      {info(u"a", 2), info(u"a", 2), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(N(c.A->Name) + " " + N(c.B->Name));
    EXPECT_EQ(snap->CompareItems(c.A.Get(), c.B.Get()), c.Expected);
    EXPECT_EQ(snap->CompareGate(c.A.Get(), c.B.Get()), c.Expected);
  }
  // The identifier is lower-cased UTF-8, beyond ASCII as well: "Ä" becomes "ä", the two bytes C3
  // A4.
  EXPECT_EQ(snap->Fn2ID(u"Ärger.TXT"), "\xC3\xA4rger.txt");
}

}  // namespace
}  // namespace orv
