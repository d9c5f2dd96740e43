/*
 * Runs folder listing, file information, file times and attributes against real files in temporary
 * folders. ReadFiles filters entries by a mask and offers each to a handler, which can refuse it
 * or cancel the walk; ReadFolder and ReadFolderEx fill a list with TFileInfo objects instead. The
 * Listing fixture builds the same six entries for each of its tests, which is where the counts of
 * 6 come from.
 */
#include "foundation/reDezoVuvuvIr.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/qxFileMasks.h"
#include "foundation/qxLists.h"
#include "foundation/roDeroVidod.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::MakeFile;
using test::ModeOf;
using test::U;

// A folder with files "abc", "a.jpg", "b.JPG", "c.png", the folder ".cache" and a dangling link.
class Listing : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"abc", "a.jpg", "b.JPG", "c.png"}) MakeFile(FDir.File(name), "12345");
    ASSERT_EQ(mkdir(FDir.File(".cache").c_str(), 0755), 0);
    // The target does not exist, so the link has a name in the folder but no status to read.
    ASSERT_EQ(symlink("nowhere", FDir.File("dangling").c_str()), 0);
  }
  std::u16string Folder() const { return U(FDir.Path()); }

  test::TTempDir FDir;
};

// The handlers are plain functions without captures, so names are gathered here; a test must clear
// it before using CollectName.
std::vector<std::u16string> Names;

bool CollectName(TRefObject*, int32_t index, const TFileParams& params, bool&) {
  // The index counts accepted entries from 0. As this handler accepts each one, it equals the
  // number gathered so far.
  EXPECT_EQ(index, static_cast<int32_t>(Names.size()));
  Names.push_back(params.Name);
  return true;
}

// Setting cancel ends the walk after the current entry, and returning true still counts that
// entry, hence a result of 1.
bool CancelAtOnce(TRefObject*, int32_t, const TFileParams&, bool& cancel) {
  cancel = true;
  return true;
}

bool OnlyFolders(TRefObject*, int32_t, const TFileParams& params, bool&) {
  return params.IsFolder;
}

bool SenderIsPassed(TRefObject* sender, int32_t, const TFileParams&, bool& cancel) {
  cancel = true;
  return sender != nullptr && sender->ClassName() == "TList";
}

TEST_F(Listing, ReadFilesCountsWhatTheMaskAdmits) {
  struct TCase {
    std::u16string Mask;
    int32_t Count;
  };
  // Matching ignores case, so *.jpg finds a.jpg and b.JPG. The mask *. takes names without an
  // extension, abc and dangling, but not .cache, whose whole name is one. What follows a bar is
  // excluded: 6 - 2 = 4.
  const std::vector<TCase> cases = {
      {u"*.*", 6}, {u"*", 6}, {u"*.jpg", 2}, {u"*.", 2}, {u"|*.jpg", 4}, {u"", 6}, {u"*.gif", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(test::N(c.Mask));
    EXPECT_EQ(ReadFiles(nullptr, Folder(), c.Mask, nullptr), c.Count);
  }
}

TEST_F(Listing, ReadFilesHandlers) {
  Names.clear();
  EXPECT_EQ(ReadFiles(nullptr, Folder() + u"/", u"*.*", CollectName), 6);
  // A folder is read in no fixed order, so the names are sorted before the comparison.
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names,
            (std::vector<std::u16string>{u".cache", u"a.jpg", u"abc", u"b.JPG", u"c.png", u"dangling"}));

  EXPECT_EQ(ReadFiles(nullptr, Folder(), u"*.*", CancelAtOnce), 1);
  EXPECT_EQ(ReadFiles(nullptr, Folder(), u"*.*", OnlyFolders), 1);
  TRef<TList> sender = New<TList>();
  EXPECT_EQ(ReadFiles(sender.Get(), Folder(), u"*", SenderIsPassed), 1);
}

TEST_F(Listing, ReadFilesErrors) {
  Names.clear();
  // The mask is parsed before an entry is visited, so a bad one throws without calling the
  // handler.
  EXPECT_THROW(ReadFiles(nullptr, Folder(), u"a|b|c", CollectName), EFileMaskParsing);
  EXPECT_TRUE(Names.empty());
  // A folder that cannot be listed, or a path that is a file, counts as 0 and does not throw.
  EXPECT_EQ(ReadFiles(nullptr, Folder() + u"/missing", u"*", nullptr), 0);
  EXPECT_EQ(ReadFiles(nullptr, U(FDir.File("abc")), u"*", nullptr), 0);
}

// The pointer is borrowed from the list and becomes invalid once its items are freed or filtered
// out. It is null when no entry has that name.
const TFileInfo* FindInfo(TList* list, std::u16string_view name) {
  for (int32_t i = 0; i < list->Count(); ++i) {
    auto* info = dynamic_cast<TFileInfo*>(list->GetItems(i));
    if (info && info->Name == name) return info;
  }
  return nullptr;
}

TEST_F(Listing, ReadFolderGivesEntryInformation) {
  TRef<TList> list = New<TList>();
  EXPECT_EQ(ReadFolder(Folder(), list.Get()), 6);
  ASSERT_EQ(list->Count(), 6);

  const TFileInfo* txt = FindInfo(list.Get(), u"a.jpg");
  ASSERT_NE(txt, nullptr);
  // ExtPos is the 1-based position of the dot. Without a dot it is one past the name, so abc gives
  // 4 and an empty extension.
  EXPECT_EQ(txt->ExtPos, 2);
  EXPECT_EQ(txt->GetExt(), u".jpg");
  EXPECT_EQ(txt->Size, 5);
  EXPECT_EQ(txt->Attributes, 0);
  EXPECT_FALSE(txt->IsFolder);

  const TFileInfo* plain = FindInfo(list.Get(), u"abc");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->ExtPos, 4);
  EXPECT_EQ(plain->GetExt(), u"");

  const TFileInfo* cache = FindInfo(list.Get(), u".cache");
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->Attributes, FileAttributesOf({fa_Hidden, fa_Directory}));
  EXPECT_TRUE(cache->IsFolder);
  EXPECT_EQ(cache->ExtPos, 1);
  EXPECT_EQ(cache->GetExt(), u".cache");

  // The link's target is missing, so its status cannot be read: only the name is known.
  const TFileInfo* dangling = FindInfo(list.Get(), u"dangling");
  ASSERT_NE(dangling, nullptr);
  EXPECT_EQ(dangling->Size, 0);
  // Zero differs from the 9 that a name of eight letters without a dot would otherwise get, so it
  // marks an entry whose details were not filled in.
  EXPECT_EQ(dangling->ExtPos, 0);
  EXPECT_EQ(dangling->LastWriteTime.Year, 0);

  list->FreeItems();
  EXPECT_EQ(ReadFolder(Folder() + u"/missing", list.Get()), 0);
  EXPECT_EQ(ReadFolder(Folder(), nullptr), 0);
}

TEST_F(Listing, ReadFolderExFiltersTheWholeList) {
  TRef<TList> list = New<TList>();
  TRef<TFileInfo> before = New<TFileInfo>();
  before->Name = u"old.txt";
  // Detach gives up the local reference, so the list's FreeItems is what releases the object.
  list->Add(before.Detach());
  TRef<TFileInfo> kept = New<TFileInfo>();
  kept->Name = u"old.JPG";
  list->Add(kept.Detach());

  // The mask is applied to entries already in the list as well, and the result is the count
  // afterwards: old.JPG, a.jpg and b.JPG.
  EXPECT_EQ(ReadFolderEx(Folder(), u"*.jpg", list.Get()), 3);
  EXPECT_EQ(FindInfo(list.Get(), u"old.txt"), nullptr);
  EXPECT_NE(FindInfo(list.Get(), u"old.JPG"), nullptr);
  EXPECT_NE(FindInfo(list.Get(), u"b.JPG"), nullptr);

  EXPECT_THROW(ReadFolderEx(Folder(), u",", list.Get()), EFileMaskParsing);
  EXPECT_EQ(list->Count(), 3);  // nothing was listed
  list->FreeItems();
}

TEST_F(Listing, NamesThatAreNotUtf8SurviveTheRoundTrip) {
  const std::string raw = FDir.File("bad\xFF.txt");
  MakeFile(raw, "abc");
  TRef<TList> list = New<TList>();
  ReadFolder(Folder(), list.Get());
  // The byte 0xFF is not valid UTF-8 and appears as the unit 0xDC00 + 0xFF = 0xDCFF, which keeps
  // its value recoverable.
  const TFileInfo* bad = FindInfo(list.Get(), u"bad\xDCFF.txt");
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->Size, 3);
  list->FreeItems();
}

TEST(FileInfo, FileInfoAndTimes) {
  test::TTempDir dir;
  const std::string file = dir.File("a.txt");
  MakeFile(file, "hello");

  TFileParams params;
  // The preset name shows that a failed call leaves the caller's record alone.
  params.Name = u"unchanged";
  EXPECT_FALSE(GetFileInfo(U(dir.File("missing")), params));
  EXPECT_EQ(params.Name, u"unchanged");

  // A leap day and nonzero milliseconds show that the date conversion and the sub-second part both
  // survive.
  const TDateTime access{2020, 2, 0, 29, 23, 59, 58, 125};
  const TDateTime write{1999, 12, 0, 31, 12, 0, 1, 999};
  ASSERT_TRUE(SetFileTimes(U(file), TDateTime{}, access, write));
  ASSERT_TRUE(GetFileInfo(U(file), params));
  EXPECT_EQ(params.Name, u"a.txt");
  EXPECT_EQ(params.Size, 5);
  // Only these seven fields are compared, although the initializers above give eight values.
  const auto same = [](const TDateTime& a, const TDateTime& b) {
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour &&
           a.Minute == b.Minute && a.Second == b.Second && a.Millisecond == b.Millisecond;
  };
  EXPECT_TRUE(same(params.LastAccessTime, access));
  EXPECT_TRUE(same(params.LastWriteTime, write));
  // The creation time passed in was empty, and what is read back is recent, unlike the two times
  // that were set.
  EXPECT_GT(params.CreationTime.Year, 2000);  // the status change just made

  EXPECT_FALSE(SetFileTimes(U(dir.File("missing")), write, write, write));

  // Setting the bits beforehand shows that the result is assigned and not merged into the old
  // value.
  TFileAttributes attributes = 0xFFFF;
  EXPECT_TRUE(GetFileAttributes(U(dir.Path()), attributes));
  EXPECT_EQ(attributes, FileAttributesOf({fa_Directory}));
  EXPECT_FALSE(GetFileAttributes(U(dir.File("missing")), attributes));
}

TEST(FileInfo, SetFileAttributesNeverWidensPermissions) {
  test::TTempDir dir;
  for (const char* name : {"tool", "a.txt"}) {
    SCOPED_TRACE(name);
    MakeFile(dir.File(name));
    ASSERT_EQ(chmod(dir.File(name).c_str(), 0640), 0);
    // The call reports success yet leaves the mode at 0640, so a true result does not mean the
    // file became read-only.
    EXPECT_TRUE(SetFileAttributes(U(dir.File(name)), FileAttributesOf({fa_ReadOnly})));
    EXPECT_EQ(ModeOf(dir.File(name)), 0640u);
  }
  // Even a missing file gives true, so the result cannot serve as a test for existence.
  EXPECT_TRUE(SetFileAttributes(U(dir.File("missing")), 0));
}

}  // namespace
}  // namespace orv
