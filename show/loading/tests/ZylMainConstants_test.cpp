/*
 * Checks the helpers used while loading a show: extension lists and dialog filters, splitting of
 * presentation and program paths, folder scans, recovery of moved files, and the GUID store. The
 * text helpers get literal inputs, while the folder and path finder tests create files in a
 * temporary directory and so depend on the disk. The folder and store tests carry their list,
 * index or store from one step to the next, so their lines can't be reordered.
 */
#include "show/loading/ZylMainConstants.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/qxUTF8.h"
#include "show/loading/qxGuidStore.h"
#include "show/loading/qxPathFinder.h"
#include "show/loading/qxZylFileUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Wide;
// The result is the place of the extension in the blank-separated list, counted from 0, or -1. A
// part of a word doesn't count, so "mp" misses "mp3", and a dot in a folder name opens no
// extension.
TEST(ExtLists, CheckExtListMatchesWholeWordsWithoutCase) {
  struct Case {
    std::u16string Name;
    const char16_t* List;
    int32_t Index;
  };
  const Case cases[] = {
      {u"Clip.MP4", VideoExtList, 6},       {u"photo.JPEG", ImageExtList, 3},
      {u"/a/b.c/README", AudioExtList, -1}, {u"a.", AudioExtList, -1},
      {u"x.mp", AudioExtList, -1},          {u"song.flac", AudioExtList, 5},
      {u"dir.mp3/file", AudioExtList, -1},  {u"a.bmp", ImageExtList, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckExtList(c.Name, c.List), c.Index) << std::string(c.Name.begin(), c.Name.end());
}

TEST(ExtLists, FiltersAndArrays) {
  EXPECT_EQ(ExtList2DotComFilter(u"bmp png"), u"*.bmp;*.png");
  // A run of blanks and tabs separates once, and leading or trailing ones add no empty "*." entry.
  EXPECT_EQ(ExtList2DotComFilter(u"  a \t b  "), u"*.a;*.b");
  EXPECT_EQ(ExtList2DynArray(u"jpg png", u"."), (std::vector<std::u16string>{u".jpg", u".png"}));
  EXPECT_EQ(GetDialogFilter(dff_Audio), u"Audio Files|*.mp3;*.wma;*.ogg;*.wav;*.m4a;*.flac");
  EXPECT_EQ(GetDialogFilter(dff_Zyl), u"Tessaloom Projects|*.zyl");
  EXPECT_EQ(GetDialogFilter(dff_AllEffect), u"All Supported|*.zip;*.zylf;*.zyleff");
  EXPECT_EQ(GetDialogFilter(dff_ZylShow), u"Orvandel Show|*.orvandel;*.vorshow;*.exe");
  // With no filter chosen the result falls back to the all-files entry, so a dialog isn't left
  // with an empty filter.
  EXPECT_EQ(GetDialogFilterList({}), u"All Files|*.*");
  EXPECT_EQ(
      GetDialogFilterList({dff_Images, dff_All}),
      u"Graphic Files|*.bmp;*.png;*.gif;*.jpeg;*.jpg;*.jpe;*.jfif;*.qxgfx;*.tif;*.tiff;*.webp;*.heic|All "
      u"Files|*.*");
}

// Both separators are understood on any platform, because a show may hold paths written on another
// one.
TEST(PresentationNames, BothSeparators) {
  EXPECT_EQ(ExtractFn4Presentation(u"a\\b\\"), u"b");
  EXPECT_EQ(ExtractFn4Presentation(u"a/b/"), u"b");
  EXPECT_EQ(ExtractFn4Presentation(u"C:\\show\\pic.jpg"), u"pic.jpg");
  EXPECT_EQ(ExtractFn4Presentation(u""), u"");
  EXPECT_EQ(ExtractFilePath4Presentation(u"C:\\show\\pic.jpg", true), u"C:\\show\\");
  // The closing separator is dropped before the split, so "b" counts as the name and "/a" is what
  // remains.
  EXPECT_EQ(ExtractFilePath4Presentation(u"/a/b/", false), u"/a");
  EXPECT_EQ(ExtractFilePath4Presentation(u"pic.jpg", true), u"");
}

TEST(RunAppNames, RelativeAndBack) {
  EXPECT_EQ(GetRelativeRunAppName(u"/shows/a.zyl", u"\"/shows/Notes.txt\""), u"Notes.txt");
  EXPECT_EQ(GetRelativeRunAppName(u"/Shows/a.zyl", u"/SHOWS/Notes.txt"), u"Notes.txt");
  EXPECT_EQ(GetRelativeRunAppName(u"/shows/a.zyl", u"/other/Notes.txt"), u"/other/Notes.txt");
  // Quotes bound a program name that holds blanks; without them the name ends at the first blank.
  // The arguments are dropped in both cases.
  EXPECT_EQ(RestoreAbsoluteRunAppName(u"/shows/x/a.zyl", u"  \"my app.sh\" -arg"), u"/shows/x/my app.sh");
  EXPECT_EQ(RestoreAbsoluteRunAppName(u"/shows/x/a.zyl", u"../tool -v"), u"/shows/tool");
}

TEST(Folders, NewestSubfolderAndShowFolders) {
  test::TTempDir dir;
  EXPECT_EQ(GetLatestCreatedFolder(Wide(dir.Path())), u"");
  std::filesystem::create_directories(dir.File("one"));
  // There is a single subfolder at this point, so the answer doesn't hang on how finely the disk
  // records creation times.
  EXPECT_EQ(GetLatestCreatedFolder(Wide(dir.Path())), Wide(dir.File("one")));
  test::WriteFileBytes(dir.File("one/Project.zyl"), "x");
  std::filesystem::create_directories(dir.File("two"));
  test::WriteFileBytes(dir.File("plain.txt"), "x");
  TRef<TStringList> list = New<TStringList>();
  list->Add(u"kept");
  int32_t index = 5;
  // The scan appends without clearing the list and overwrites the index: "kept" stays at 0 and
  // "one" lands at 1. "two" lacks the project file, and "plain.txt" is no folder.
  GetZylFolderList(Wide(dir.Path()), u"Project.zyl", list.Get(), index);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetString(1), u"one");
  EXPECT_EQ(index, 1);
  GetZylFolderList(Wide(dir.File("two")), u"Project.zyl", list.Get(), index);
  EXPECT_EQ(index, -1);
}

TEST(PathFinder, RecoversMovedResources) {
  test::TTempDir dir;
  std::filesystem::create_directories(dir.File("new/sub"));
  test::WriteFileBytes(dir.File("new/pic.jpg"), "x");
  test::WriteFileBytes(dir.File("new/sub/deep.jpg"), "x");
  const std::u16string newFolder = Wide(dir.File("new/project.zyl"));
  // "/C/old/" is the old folder in slash form. What follows it in the stored path, here "pic.jpg",
  // is found beside the new project file.
  EXPECT_EQ(RecoverResourceFilePath(u"C:\\old\\pic.jpg", newFolder, u"/C/old/"),
            Wide(dir.File("new/pic.jpg")));
  EXPECT_EQ(RecoverResourceFilePath(u"C:\\old\\sub\\deep.jpg", newFolder, u"/C/old/"),
            Wide(dir.File("new/sub/deep.jpg")));
  EXPECT_EQ(RecoverResourceFilePath(Wide(dir.File("new/pic.jpg")), u"/x/", u"/y/"),
            Wide(dir.File("new/pic.jpg")));
  // When nothing is found, the caller gets the old path in slash form, not the text it passed in.
  EXPECT_EQ(RecoverResourceFilePath(u"D:\\gone\\none.jpg", newFolder, u"/D/gone/"), u"/D/gone/none.jpg");
}

TEST(GuidStore, StoresParsesAndRemoves) {
  TGuidStore store;
  EXPECT_EQ(store.ParseGuidString(1, u""), 0);
  EXPECT_EQ(store.Find(u"", -1), -1);
  const std::u16string a = u"{11111111-2222-3333-4444-555555555555}";
  const std::u16string b = u"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
  // 0 means the whole text was read; both GUIDs are stored under the one value 7.
  EXPECT_EQ(store.ParseGuidString(7, a + b), 0);
  EXPECT_EQ(store.Find(a, -1), 7);
  EXPECT_EQ(store.Find(b, -1), 7);
  store.Clear();
  // An error is reported as a position counted from 1: the GUID has 38 characters, so the blank is
  // at 39. What was read before it stays stored.
  EXPECT_EQ(store.ParseGuidString(3, a + u" " + b), int32_t(a.size() + 1));
  EXPECT_EQ(store.Find(a, -1), 3);
  EXPECT_EQ(store.Find(b, -1), -1);
  // Start positions count from 1 as well, so 3 skips the two characters in front.
  EXPECT_EQ(store.FindEx(u"xx" + a, 3, int32_t(a.size()), -1), 3);
  store.AddEx(9, u"--" + b + u"--", 3, int32_t(b.size()));
  EXPECT_EQ(store.Find(b, -1), 9);
  EXPECT_TRUE(store.Remove(b));
  EXPECT_FALSE(store.Remove(b));
  EXPECT_TRUE(store.RemoveEx(a + u"!", 1, int32_t(a.size())));
  EXPECT_EQ(store.Find(a, -1), -1);
}

}  // namespace
}  // namespace orv
