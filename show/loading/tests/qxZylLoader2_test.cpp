/*
 * Checks how a slide show is opened, from a project file in a folder or from a pack, and what its
 * locator then serves. The tests write small shows into a temporary folder, open them with
 * GetFileShow, GetExeShow or OpenExeShow, and read items back through the locator's accessor.
 * Opening can also change state outside the locator: path variables and virtual folders from
 * [PathModifiers], and for OpenExeShow the current show with the stack beneath it. That state
 * outlives the locator, so the fixture puts it back after each test. Later tests cover item reads
 * across threads, streams that outlive their show, and failed opens.
 */
#include "show/loading/qxZylLoader2.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxUTF8.h"
#include "storage/qxVirtFileResSys.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::ReadAll;
using test::Wide;
// Path variables, the show stack and the virtual folders belong to the process and not to a
// locator, so without this cleanup one test's project would change how names resolve in the next.
class ShowOpening : public ::testing::Test {
 protected:
  void SetUp() override { ReadPathModifiersList(FSaved); }
  void TearDown() override {
    // RestoreShow returns false on the call that drops the last show, so the loop ends with an
    // empty stack and no current show.
    while (RestoreShow()) {
    }
    SetPathModifiersList(FSaved);
    ClearVirtFileSystem();
  }
  // Makes the missing parent folders first, so a test can name a nested file such as
  // "copy/show/media/clip.mp4" directly. Returns the full path, ready to be written into a
  // project's text.
  std::string MakeFile(const std::string& rel, const std::string& bytes) {
    const std::string path = FDir.File(rel);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::WriteFileBytes(path, bytes);
    return path;
  }
  // A packed show whose items are stored as given (section names as the packer writes them).
  std::u16string Packed(const std::vector<std::pair<std::string, std::string>>& items,
                        const std::string& name = "show.orvandel") {
    std::vector<test::TPackItem> packItems;
    // The last value says how the bytes are held: 0 goes with bytes given as they are, while the
    // tests that pass 1 deflate the bytes themselves first.
    for (const auto& [section, bytes] : items) packItems.push_back({section, bytes, 0});
    test::TPackOptions options;
    // Asks for a pack that stands behind other bytes, as one appended to a program does, so
    // opening has to find where it begins. The two tests that read large items pass default
    // options instead.
    options.Prefix = "ELF-PROGRAM-BYTES";
    options.Appended = true;
    return Wide(MakeFile(name, test::BuildPackedShow(packItems, options)));
  }
  test::TTempDir FDir;
  TPathModifiersList FSaved;
};

TEST_F(ShowOpening, FolderShowMapsNamesAndReadsItsVariables) {
  const std::string target = MakeFile("pics/b.jpg", "B-PICTURE");
  MakeFile("pics/c.jpg", "C-PICTURE");
  // The map holds the awkward cases together: one name given twice in different case with
  // different targets, a line without the leading semicolon and quotes, and two names that point
  // at each other.
  const std::string project = MakeFile("show/Project.zyl",
                                       "[Main]\nZylVersion=9.0\nminorversion=3\n"
                                       "[FileMap]\n;\"A.JPG\"=\"" +
                                           target + "\"\n;\"a.jpg\"=\"" + FDir.File("pics/c.jpg") +
                                           "\"\n"
                                           "X.JPG=" +
                                           target +
                                           "\n"
                                           ";\"LOOP1\"=\"loop2\"\n;\"LOOP2\"=\"loop1\"\n"
                                           "[PathModifiers]\nCount=1\nEnv0=%pics%\nPath0=" +
                                           FDir.File("pics") + "\nDef0=1\n");
  TRef<TZylShowLocator> show = GetFileShow(Wide(project));
  ASSERT_TRUE(show);
  EXPECT_EQ(show->Version(), u"9.0");
  EXPECT_EQ(show->MinorVersion(), 3);
  EXPECT_EQ(show->ProjectName(), Wide(project));
  EXPECT_FALSE(show->Packed);
  TFileAccessor* files = show->Accessor();
  EXPECT_EQ(ReadAll(files->GetStream(u"a.jpg").Get()), "B-PICTURE");  // the first mapping wins
  // The part from the bar on is cut before the map is asked, so "a.jpg|2" becomes "a.jpg" and
  // reads pics/b.jpg like the line above.
  EXPECT_EQ(ReadAll(files->GetStream(u"a.jpg|2").Get()), "B-PICTURE");
  EXPECT_FALSE(files->GetStream(u"x.jpg"));  // a line the INI reader split is no mapping
  EXPECT_FALSE(files->GetStream(u"loop1"));  // a cycle ends as a missing file
  // Works through the variable this project defined: Env0 and Path0 turn the name into the pics
  // folder's c.jpg, a file the map does not list as a source name.
  EXPECT_EQ(ReadAll(files->GetStream(u"%pics%/c.jpg").Get()), "C-PICTURE");

  // A project without [PathModifiers] keeps the variables of the show before.
  const std::string plain = MakeFile("plain/Project.zyl", "[Main]\nZylVersion=1\n");
  TRef<TZylShowLocator> second = GetFileShow(Wide(plain));
  ASSERT_TRUE(second);
  // The first locator is still held here, but the variable is looked up in the process-wide list,
  // which opening the second project left alone.
  EXPECT_EQ(FilePathModifier(u"%pics%/c.jpg"), Wide(FDir.File("pics/c.jpg")));
  // Without a minorversion key the answer is -1, which keeps "not given" apart from a real 0.
  EXPECT_EQ(second->MinorVersion(), -1);

  EXPECT_FALSE(GetFileShow(Wide(FDir.File("none/Project.zyl"))));
  // Bytes that read as a tree without [Main] are no project: nothing is set up for them.
  std::string noise(6000, '\0');
  // Fixed arithmetic instead of a random source, so a failure can be repeated: index 0 gives byte
  // 13, index 1 gives 7932 % 251 = 151.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
  for (const std::string& text : {noise, std::string("[Slide1]\nbstyle=1\n"), std::string()}) {
    const std::string file = MakeFile("noise/Project.zyl", text);
    EXPECT_FALSE(GetFileShow(Wide(file)));
  }
}

TEST_F(ShowOpening, FolderShowIsOpenedWithItsSource) {
  const std::string project =
      MakeFile("src/Project.zyl",
               "[Main]\nZylVersion=2\nopt_exefn=/home/ann/Shows/out/Holiday.run\n"
               "[Times]\nopt_slidescount=2\nopt_synchpos1=4000\nopt_synchpos2=9000\n");
  TRef<TZylShowLocator> show = GetFileShow(Wide(project));
  ASSERT_TRUE(show);
  // The base folder is the opt_exefn value cut after its last slash, so "Holiday.run" goes and the
  // slash stays. The folder need not exist on this machine.
  EXPECT_EQ(show->Accessor()->BaseFolder, u"/home/ann/Shows/out/");
  // The source was made while opening: its keys are in the tree already.
  EXPECT_EQ(show->Project()->ReadString(u"Main", u"opt_ssaver", u""), u"0");

  // One source, over the locator's own tree and accessor, which it does not take over.
  const int32_t treeRefs = show->Project()->RefCount();
  const int32_t accessorRefs = show->Accessor()->RefCount();
  TZylSource* source = show->GetSource();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(show->GetSource(), source);
  EXPECT_EQ(source->Ini.Get(), show->Project());
  EXPECT_EQ(source->Accessor.Get(), show->Accessor());
  // The counts taken before GetSource must not move. The source borrows the tree and the accessor,
  // so it must not be used after the locator that owns them is gone.
  EXPECT_EQ(show->Project()->RefCount(), treeRefs);
  EXPECT_EQ(show->Accessor()->RefCount(), accessorRefs);
  EXPECT_EQ(source->SlidesCount, 2);
  // The length equals the last slide's sync position: with two slides that is opt_synchpos2, 9000,
  // and not the sum of the positions.
  EXPECT_EQ(source->ShowLength, 9000);
  // A reference of the test's own keeps the tree alive after the show is freed, so that its count
  // can still be read.
  TRef<TIniFile> tree(show->Project());
  EXPECT_EQ(tree->RefCount(), treeRefs + 1);
  show = nullptr;  // frees the source, then the tree and the accessor it borrowed
  // One reference left means this local one: neither the locator nor its source kept or leaked
  // another.
  EXPECT_EQ(tree->RefCount(), 1);

  // Without "opt_exefn" the base folder is empty.
  const std::string bare = MakeFile("bare/Project.zyl", "[Main]\nZylVersion=2\n");
  TRef<TZylShowLocator> second = GetFileShow(Wide(bare));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Accessor()->BaseFolder, u"");
  EXPECT_EQ(second->GetSource()->SlidesCount, 0);
}

// A project folder copied elsewhere keeps playing: names relative to the project file's folder are
// read from there, whatever folder the program runs in; absolute names and mapped names still work.
TEST_F(ShowOpening, RelativeNamesAreReadFromTheProjectsFolder) {
  MakeFile("copy/show/pic.png", "PICTURE");
  MakeFile("copy/show/media/clip.mp4", "CLIP");
  MakeFile("copy/shared.wav", "SHARED");
  const std::string elsewhere = MakeFile("other/far.png", "FAR");
  const std::string project =
      MakeFile("copy/show/Show.zyl", "[Main]\nZylVersion=1\n[FileMap]\n;\"LOGO.PNG\"=\"media/clip.mp4\"\n");
  TRef<TZylShowLocator> show = GetFileShow(Wide(project));
  ASSERT_TRUE(show);
  // The cast shows that a folder show reads through a mapped source, which knows the project's
  // folder and keeps it with a trailing slash.
  auto* source = dynamic_cast<TMappedFileSource*>(show->Accessor()->Source());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->ProjectFolder(), Wide(FDir.File("copy/show/")));
  TFileAccessor* files = show->Accessor();
  EXPECT_EQ(ReadAll(files->GetStream(u"pic.png").Get()), "PICTURE");
  EXPECT_EQ(ReadAll(files->GetStream(u"media/clip.mp4").Get()), "CLIP");
  // A relative name may climb out of the project folder: copy/show/ plus "../shared.wav" is
  // copy/shared.wav.
  EXPECT_EQ(ReadAll(files->GetStream(u"../shared.wav").Get()), "SHARED");
  EXPECT_EQ(ReadAll(files->GetStream(u"logo.png").Get()), "CLIP");  // a relative map target too
  EXPECT_EQ(ReadAll(files->GetStream(Wide(elsewhere)).Get()), "FAR");
  EXPECT_FALSE(files->GetStream(u"missing.png"));
  EXPECT_FALSE(files->GetStream(u"far.png")) << "only the project's own folder is searched";
}

TEST_F(ShowOpening, RotationsChooseTheFilterAndTheSize) {
  const std::string project = MakeFile("rot/Project.zyl",
                                       "[Main]\nZylVersion=1\n[RotationState]\n"
                                       ";\"IMG.JPG\"=6\n;\"half.jpg\"=3\n;\"LEFT.JPG\"=8\n"
                                       ";\"one.jpg\"=1\n;\"two.jpg\"=2\n;\"bad.jpg\"=6x\n");
  TRef<TZylShowLocator> show = GetFileShow(Wide(project));
  ASSERT_TRUE(show);
  TFileSource* source = show->Accessor()->Source();
  ASSERT_TRUE(source->LoadFilter);
  struct Case {
    std::u16string Name;
    TBitmapFilter Filter;
    bool Exchanged;
  };
  // Lookup ignores case in both directions, "IMG.JPG" found as img.jpg and "half.jpg" as HALF.JPG.
  // The states 1 and 2, a value with trailing letters ("6x") and an unlisted name all give no
  // filter.
  const Case cases[] = {
      {u"img.jpg", Rotate90CW, true},   {u"HALF.JPG", Rotate180, false}, {u"left.jpg", Rotate90CCW, true},
      {u"one.jpg", nullptr, false},     {u"two.jpg", nullptr, false},    {u"bad.jpg", nullptr, false},
      {u"unknown.jpg", nullptr, false},
  };
  for (const Case& c : cases) {
    // Made anew for each case because the filter call changes the size in place; a reused one
    // would carry the last exchange along.
    TImageParams params;
    params.FileName = c.Name;
    params.Size = TSize{40, 30};
    EXPECT_EQ(source->LoadFilter(params), c.Filter) << std::string(c.Name.begin(), c.Name.end());
    // A quarter turn exchanges the sides, 40 x 30 becoming 30 x 40, while a half turn or no filter
    // leaves them alone.
    EXPECT_EQ(params.Size.cx, c.Exchanged ? 30 : 40);
    EXPECT_EQ(params.Size.cy, c.Exchanged ? 40 : 30);
  }
}

TEST_F(ShowOpening, PackedShowServesItsItemsOnly) {
  const std::u16string file = Packed({
      {"Project.zyl", "[Main]\r\nZylVersion=7.2\r\n[FileMap]\r\n;\"A.JPG\"=\"pics/b.jpg\"\r\n"},
      {"pics/b.jpg", "PACKED-B"},
      {"x.jpg|2", "WITH-BAR"},
      {"x.jpg", "NO-BAR"},
      {"../../x.txt", "INSIDE"},
  });
  // Filled beforehand so the test can tell that a successful open empties the text instead of
  // leaving it untouched.
  std::u16string error = u"unchanged";
  TRef<TZylShowLocator> show = GetExeShow(file, error);
  ASSERT_TRUE(show) << std::string(error.begin(), error.end());
  EXPECT_EQ(error, u"");
  EXPECT_TRUE(show->Packed);
  EXPECT_EQ(show->ProjectName(), u"Project.zyl");
  EXPECT_EQ(show->Version(), u"7.2");
  EXPECT_EQ(show->Accessor()->BaseFolder, Wide(FDir.Path() + "/"));
  TFileAccessor* files = show->Accessor();
  EXPECT_EQ(ReadAll(files->GetStream(u"a.jpg").Get()), "PACKED-B");
  // The whole name, bar included, finds its own item in a pack, so this must not end at the plain
  // "x.jpg" and give NO-BAR.
  EXPECT_EQ(ReadAll(files->GetStream(u"X.JPG|2").Get()), "WITH-BAR");
  EXPECT_FALSE(files->GetStream(u"b.jpg|2"));
  // In a pack the dots are just part of the item's name; no folder is climbed.
  EXPECT_EQ(ReadAll(files->GetStream(u"../../x.txt").Get()), "INSIDE");
  MakeFile("outside.txt", "DISK");
  EXPECT_FALSE(files->GetStream(Wide(FDir.File("outside.txt"))));  // never the disk
}

TEST_F(ShowOpening, PackedItemsReadOnTwoThreadsAtOnce) {
  std::string a(300000, 'a');
  std::string b;
  // A repeating pattern of seven digits, so bytes lost, doubled or taken from the other item would
  // show in the comparison.
  for (int i = 0; i < 300000; ++i) b.push_back(char('0' + i % 7));
  std::vector<test::TPackItem> items = {
      {"Project.zyl", "[Main]\r\nZylVersion=1\r\n"}, {"a.bin", a}, {"b.bin", test::Deflated(b), 1}};
  const std::u16string file = Wide(MakeFile("threads.orvandel", test::BuildPackedShow(items, {})));
  std::u16string error;
  TRef<TZylShowLocator> show = GetExeShow(file, error);
  ASSERT_TRUE(show);
  TFileAccessor* files = show->Accessor();
  // Both streams are made first, then read at the same time.
  TRef<TStream> sa = files->GetStream(u"a.bin");
  TRef<TStream> sb = files->GetStream(u"b.bin");
  std::string gotA;
  std::string gotB;
  // Each thread writes its own string and the checks wait until after both joins, so whatever the
  // threads share lies beneath the streams.
  std::thread ta([&] { gotA = ReadAll(sa.Get()); });
  std::thread tb([&] { gotB = ReadAll(sb.Get()); });
  ta.join();
  tb.join();
  EXPECT_EQ(gotA, a);
  EXPECT_EQ(gotB, b);
}

// The music thread can still be reading an item when the show that handed it out is freed.
TEST_F(ShowOpening, PackedItemsOutliveTheirShow) {
  std::string stored(200000, 's');
  std::string deflated;
  for (int i = 0; i < 200000; ++i) deflated.push_back(char('a' + i % 11));
  std::vector<test::TPackItem> items = {{"Project.zyl", "[Main]\r\nZylVersion=1\r\n"},
                                        {"stored.bin", stored},
                                        {"deflated.bin", test::Deflated(deflated), 1}};
  const std::u16string file = Wide(MakeFile("outlive.orvandel", test::BuildPackedShow(items, {})));
  std::u16string error;
  TRef<TZylShowLocator> show = GetExeShow(file, error);
  ASSERT_TRUE(show);
  TRef<TStream> a = show->Accessor()->GetStream(u"stored.bin");
  TRef<TStream> b = show->Accessor()->GetStream(u"deflated.bin");
  ASSERT_TRUE(a && b);
  // Nothing has been read by the test yet, so each stream must itself keep alive whatever it still
  // needs from the pack.
  show = nullptr;
  EXPECT_EQ(ReadAll(a.Get()), stored);
  EXPECT_EQ(ReadAll(b.Get()), deflated);
}

TEST_F(ShowOpening, PackedShowErrors) {
  std::u16string error;
  EXPECT_FALSE(GetExeShow(Wide(FDir.File("missing.orvandel")), error));
  EXPECT_EQ(error, u"Slideshow File not Found");
  error = u"x";
  EXPECT_FALSE(GetExeShow(Wide(MakeFile("plain.bin", "no container here")), error));
  // A file without a pack gives no show and also no message, so callers must test the returned
  // locator and not the text.
  EXPECT_EQ(error, u"");
  EXPECT_FALSE(GetExeShow(Packed({{"other.txt", "x"}}, "noproject.orvandel"), error));
  EXPECT_EQ(error, u"Executable SlideShow Open Error");
  // A project that is there but no project (no [Main] to read): the same reason, never a show
  // without a version.
  const std::string notProjects[] = {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18),
                                     "[Slide1]\r\nbcolor=255\r\n", ""};
  int n = 0;
  // The first text is built with its length, 18, because it holds zero bytes at which a plain
  // literal would end.
  for (const std::string& project : notProjects) {
    SCOPED_TRACE(n);
    error.clear();
    // The number is raised inside the file name, so the packs are garbled1 to garbled3 while the
    // trace counts from 0.
    EXPECT_FALSE(
        GetExeShow(Packed({{"Project.zyl", project}}, "garbled" + std::to_string(++n) + ".orvandel"), error));
    EXPECT_EQ(error, u"Executable SlideShow Open Error");
  }
  EXPECT_FALSE(OpenExeShow(Wide(FDir.File("missing.orvandel")), error, false));
  EXPECT_EQ(CurrentShow, nullptr);
}

TEST_F(ShowOpening, CurrentShowStack) {
  const std::u16string a = Packed({{"Project.zyl", "[Main]\r\nZylVersion=A\r\n"}}, "a.orvandel");
  const std::u16string b = Packed({{"Project.zyl", "[Main]\r\nZylVersion=B\r\n"}}, "b.orvandel");
  std::u16string error;
  ASSERT_TRUE(OpenExeShow(a, error, false));
  // The last argument asks for a push: show A goes onto the stack and B becomes current. The stack
  // count leaves out the current show, hence 1.
  ASSERT_TRUE(OpenExeShow(b, error, true));
  EXPECT_EQ(CurrentShow->Version(), u"B");
  EXPECT_EQ(ShowStackCount(), 1);
  EXPECT_TRUE(RestoreShow());
  EXPECT_EQ(CurrentShow->Version(), u"A");
  // False means no show lay beneath, yet the call still has an effect: it drops A and leaves no
  // current show.
  EXPECT_FALSE(RestoreShow());
  EXPECT_EQ(CurrentShow, nullptr);
  EXPECT_FALSE(RestoreShow());

  // Without push the current show is replaced; a locator without a project is refused.
  ASSERT_TRUE(OpenExeShow(a, error, false));
  ASSERT_TRUE(OpenExeShow(b, error, false));
  EXPECT_EQ(ShowStackCount(), 0);
  TRef<TFileAccessor> accessor = AllocRealFileAccessor();
  TRef<TZylShowLocator> empty = New<TZylShowLocator>(accessor.Get(), false, Wide(FDir.File("none.zyl")));
  // The refusal comes before the current show is replaced, so B stays current even though a push
  // was asked for.
  EXPECT_FALSE(SetCurrentShow(empty.Get(), true));
  EXPECT_EQ(CurrentShow->Version(), u"B");
}

TEST_F(ShowOpening, StorePathsBecomeReadOnlyResourceFolders) {
  MakeFile("res/Frames/a.png", "PNG");
  const std::string project = MakeFile(
      "sp/Project.zyl", "[Main]\nZylVersion=1\n[PathModifiers]\nstorepaths=" + FDir.File("res") + "|\n");
  // The locator is freed at the end of this statement, while the variables and folders it set up
  // stay in force for the checks below.
  ASSERT_TRUE(GetFileShow(Wide(project)));
  EXPECT_EQ(FilePathModifier(u"%store%/Frames/a.png"), Wide(FDir.File("res/Frames/a.png")));
  TVirtFileSystem* root = GetVirtFileSystem(0);
  ASSERT_TRUE(root);
  // The list ends in a bar, and the empty entry after it must not become a second folder.
  EXPECT_EQ(GetVirtFileSystem(1), nullptr);
  EXPECT_TRUE(root->ReadOnly);
  // Writing through a read-only folder gives no stream, and the next check makes sure that no
  // empty file was left behind on the disk.
  EXPECT_FALSE(root->CreateFileStream(u"Frames/new.png"));
  EXPECT_FALSE(std::filesystem::exists(FDir.File("res/Frames/new.png")));
}

}  // namespace
}  // namespace orv
