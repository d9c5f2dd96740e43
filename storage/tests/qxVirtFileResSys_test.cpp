/*
 * Tests a chain of root folders in which a name is looked up root by root and only one root may be
 * written. The fixture makes three roots on disk and sets up the chain, which the free functions
 * reach as shared state, so it is cleared after each test. Tests lay files down, duplicate, write
 * or delete names through the chain, then read the bytes on disk directly. A .zyllnk file beside a
 * real file lists the names that share its content; under a name without a file it holds that real
 * file's name. A stream that writes is released before the disk is checked.
 */
#include "storage/qxVirtFileResSys.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Exists;
using test::FileContent;
using test::MakeFile;
using test::N;
using test::U;

// The UTF-8 byte order mark. Link files are compared byte for byte, so the expected text has to
// start with it.
const std::string BOM = "\xEF\xBB\xBF";

// The bytes of a link file or link list with these items, as the system writes them.
std::string LinkText(const std::vector<std::string>& items) {
  std::string text = BOM;
  // Numbering starts at 1 and each line ends with CR LF: {"y", "z"} gives item1=y and item2=z
  // after the mark.
  for (size_t i = 0; i < items.size(); ++i) text += "item" + std::to_string(i + 1) + "=" + items[i] + "\r\n";
  return text;
}

// Reads from the start wherever the stream stood and leaves the position at the end. An empty
// stream is not read at all.
std::string ReadAll(TStream* stream) {
  std::string bytes(size_t(stream->GetSize()), '\0');
  stream->SetPosition(0);
  if (!bytes.empty()) stream->ReadBuffer(ByteSpan(bytes));
  return bytes;
}

// Writes at the current position, without rewinding or truncating; the tests that overwrite part
// of a file depend on that.
void WriteAll(TStream* stream, const std::string& bytes) {
  stream->WriteBuffer(ByteSpan(std::string_view(bytes)));
}

TEST(VirtFileNames, FolderVariables) {
  // A known variable matches in any case and becomes its folder, or nothing for %store%, which
  // stands for the root itself. Text before the variable and a later percent sign with its tail
  // are dropped. An unknown variable or a single percent sign leaves the name as it is.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"%styles%/Blue.zylstyle", u"Slide Styles/Blue.zylstyle"},
      {u"%EFFECTS%\\Fade.zylf", u"Transitions/Fade.zylf"},
      {u"%store%/a/b.jpg", u"a/b.jpg"},
      {u"abc%store%/x", u"x"},
      {u"%Store%/x%tail", u"x"},
      {u"%other%/x", u"%other%/x"},
      {u"x%y", u"x%y"},
      {u"plain/name", u"plain/name"},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(N(name));
    EXPECT_EQ(RemoveFilePathEnvVar(name), expected);
  }
}

TEST(VirtFileNames, LastComponentAndParentSegments) {
  // One trailing delimiter is ignored, so "a/b/c/" gives "c", but only one: "a//" still ends in a
  // delimiter after that and gives an empty name.
  const std::pair<std::u16string, std::u16string> names[] = {
      {u"a\\b/c", u"c"}, {u"a/b/c/", u"c"}, {u"a//", u""}, {u"", u""}, {u"abc", u"abc"}, {u"a\\b\\", u"b"},
  };
  for (const auto& [path, expected] : names) {
    SCOPED_TRACE(N(path));
    EXPECT_EQ(ExtractFileNameEx_(path), expected);
  }
  EXPECT_EQ(FixPathDelimiter(u"a\\b\\c"), u"a/b/c");
  // Only a whole segment of two dots counts, with either delimiter around it; dots inside a longer
  // name such as "a..b" or "..." do not.
  const std::pair<std::u16string, bool> segments[] = {
      {u"..", true},   {u"../x", true},  {u"a/../x", true}, {u"a\\..\\x", true},
      {u"a/..", true}, {u"a..b", false}, {u"...", false},   {u"a/.b/c", false},
  };
  for (const auto& [name, expected] : segments) {
    SCOPED_TRACE(N(name));
    EXPECT_EQ(HasParentSegment(name), expected);
  }
}

// The chain '<tmp>/a|<tmp>/b|<tmp>/c' with the writable index 1.
class VirtFiles : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works on a chain whose
  // folders could not be made.
  void SetUp() override {
    for (const char* r : {"a", "b", "c"}) ASSERT_EQ(mkdir(FDir.File(r).c_str(), 0755), 0);
    InitVirtFileSystem(StringToCommaList(U(A + "|" + B + "|" + C), '|'), 1);
  }
  // Runs before the fixture's members are destroyed, so the chain is gone before FDir is.
  void TearDown() override { ClearVirtFileSystem(); }

  // A file below the temporary folder, its folders made.
  void Put(const std::string& path, const std::string& content) {
    // The folder is everything before the last slash, so the path needs one; the callers pass full
    // paths.
    ForceCreateFolder(U(path.substr(0, path.rfind('/'))));
    MakeFile(path, content);
  }
  // The head of the chain, root a. Calls on it serve the whole chain: a file created through it
  // lands in b, although a itself is read-only.
  TVirtFileSystem* Chain() const { return GetVirtFileSystem(0); }
  // Lists files and folders at all depths, relative to the folder. The order of directory
  // iteration is unspecified, hence the sort. The folder must come without a trailing slash, since
  // one character past its length is cut off.
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      names.push_back(e.path().string().substr(folder.size() + 1));
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay declared ahead of A, B and C: members are initialized in declaration order and those
  // three are built from it.
  test::TTempDir FDir;
  const std::string A = FDir.File("a");
  const std::string B = FDir.File("b");
  const std::string C = FDir.File("c");
};

TEST_F(VirtFiles, ChainOrderAndWritableRoot) {
  const std::string roots[] = {A + "/", B + "/", C + "/"};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TVirtFileSystem* root = GetVirtFileSystem(i);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(N(root->Root), roots[i]);
    EXPECT_EQ(root->ReadOnly, i != 1);
    // For the last root both sides are null, which also checks that the chain ends there.
    EXPECT_EQ(root->NextSystem, GetVirtFileSystem(i + 1));
    EXPECT_EQ(FindVirtSystem(U(roots[i])), root);
  }
  EXPECT_EQ(GetVirtFileSystem(3), nullptr);
  // A negative index answers the head, while an index past the end answers null.
  EXPECT_EQ(GetVirtFileSystem(-5), GetVirtFileSystem(0));
  // A root is found with or without its trailing slash.
  EXPECT_EQ(FindVirtSystem(U(B)), GetVirtFileSystem(1));
  EXPECT_EQ(FindVirtSystem(u""), nullptr);
  EXPECT_EQ(FindVirtSystem(U(FDir.File("d"))), nullptr);

  // Outside the list no root is writable; an empty item makes no root.
  InitVirtFileSystem(StringToCommaList(U(A + "||" + C), '|'), 5);
  // The empty item between the two bars is skipped, so c moves up from place 2 to place 1.
  ASSERT_NE(GetVirtFileSystem(1), nullptr);
  EXPECT_EQ(N(GetVirtFileSystem(1)->Root), C + "/");
  EXPECT_EQ(GetVirtFileSystem(2), nullptr);
  EXPECT_TRUE(GetVirtFileSystem(0)->ReadOnly && GetVirtFileSystem(1)->ReadOnly);
  InitVirtFileSystem(StringToCommaList(u"", '|'), 0);
  EXPECT_EQ(GetVirtFileSystem(0), nullptr);
}

TEST_F(VirtFiles, ResolvingNames) {
  Put(A + "/both.txt", "from a");
  Put(C + "/both.txt", "from c");
  Put(C + "/target.txt", "target");
  Put(C + "/alias.txt.zyllnk", LinkText({"target.txt"}));
  Put(C + "/sub/deep.txt", "deep");

  // Real is what the name resolves to even if nothing is there: an unknown name answers its place
  // in the writable root b, where it would be created. A name in several roots answers the first
  // one, and a link is resolved within its own root c.
  struct TCase {
    std::u16string Name;
    std::string Real;
    bool Exists;
  } cases[] = {
      {u"missing.txt", B + "/missing.txt", false},     {u"both.txt", A + "/both.txt", true},
      {u"alias.txt", C + "/target.txt", true},         {u"%store%/sub\\deep.txt", C + "/sub/deep.txt", true},
      {U(C + "/target.txt"), C + "/target.txt", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(N(c.Name));
    EXPECT_EQ(N(GetRealFileName(c.Name)), c.Real);
    EXPECT_EQ(IsResourceExists(c.Name), c.Exists);
  }
  // Reading by the link's name gives the content of the real file, not the text of the link file.
  TRef<TStream> stream = ReadResourceStream(u"alias.txt");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAll(stream.Get()), "target");
  EXPECT_EQ(ReadAll(ReadResourceStream(u"both.txt").Get()), "from a");
}

// Looking a name up never makes a file for it; creating is asked for explicitly.
TEST_F(VirtFiles, MissingResourceIsNotCreatedByReading) {
  EXPECT_EQ(ReadResourceStream(u"new/thing.txt"), nullptr);
  EXPECT_EQ(Chain()->GetFileStream(u"new/thing.txt"), nullptr);
  EXPECT_FALSE(Exists(B + "/new"));
  TRef<TStream> created = Chain()->CreateFileStream(u"new/thing.txt");
  ASSERT_NE(created, nullptr);
  WriteAll(created.Get(), "made");
  // Dropping the reference ends the stream before the file is read back from disk.
  created = nullptr;
  EXPECT_EQ(FileContent(B + "/new/thing.txt"), "made");
  // A climbing name is refused with a null result, not an exception.
  EXPECT_EQ(Chain()->CreateFileStream(u"../outside.txt"), nullptr);
  EXPECT_FALSE(Exists(FDir.File("outside.txt")));
}

// SetUp has already made a chain, so it is cleared first. Without one, a relative name only gets
// its delimiters fixed, a full path is still checked on disk, and duplicating or deleting is
// refused because there is no writable root.
TEST_F(VirtFiles, WithoutChain) {
  ClearVirtFileSystem();
  Put(A + "/plain.txt", "p");
  EXPECT_EQ(GetRealFileName(u"x\\y.txt"), u"x/y.txt");
  EXPECT_EQ(ReadResourceStream(u"plain.txt"), nullptr);
  EXPECT_TRUE(IsResourceExists(U(A + "/plain.txt")));
  EXPECT_FALSE(IsResourceExists(u"plain.txt"));
  EXPECT_FALSE(DuplicateResource(U(A + "/plain.txt"), u"copy.txt", nullptr));
  EXPECT_FALSE(DeleteResource(U(A + "/plain.txt")));
  EXPECT_TRUE(Exists(A + "/plain.txt"));
}

// Only c has x, and c is read-only, so the content is first copied to Mirror/x in b and y is
// linked to that copy. The names inside both link files are relative to the root b.
TEST_F(VirtFiles, DuplicatingFromALowerRootMakesAMirror) {
  Put(C + "/x", "lower content");
  ASSERT_TRUE(DuplicateResource(u"x", u"y", nullptr));
  EXPECT_EQ(FileContent(B + "/Mirror/x"), "lower content");
  EXPECT_EQ(FileContent(B + "/Mirror/x.zyllnk"), BOM + "item1=y\r\n");
  EXPECT_EQ(FileContent(B + "/y.zyllnk"), BOM + "item1=Mirror/x\r\n");
  EXPECT_EQ(N(GetRealFileName(u"y")), B + "/Mirror/x");
  EXPECT_TRUE(IsResourceExists(u"y"));
  EXPECT_EQ(ReadAll(ReadResourceStream(u"y").Get()), "lower content");

  // y was the mirror's last link, so the copy, its list and the emptied Mirror folder go with it,
  // while the original in c stays.
  DeleteResource(u"y");
  EXPECT_FALSE(Exists(B + "/y.zyllnk"));
  EXPECT_FALSE(Exists(B + "/Mirror"));
  EXPECT_TRUE(Names(B).empty());
  EXPECT_EQ(FileContent(C + "/x"), "lower content");
}

// Here x already lies in the writable root, so no mirror is needed: x keeps its file and its list
// grows by one name for each duplicate.
TEST_F(VirtFiles, DuplicatingARealFileTwiceAndWritingIt) {
  Put(B + "/x", "old");
  ASSERT_TRUE(DuplicateResource(u"x", u"y", nullptr));
  ASSERT_TRUE(DuplicateResource(u"x", u"z", nullptr));
  EXPECT_EQ(FileContent(B + "/x.zyllnk"), LinkText({"y", "z"}));
  EXPECT_EQ(FileContent(B + "/y.zyllnk"), LinkText({"x"}));
  EXPECT_EQ(FileContent(B + "/z.zyllnk"), LinkText({"x"}));

  {
    // Writing x must not change what y and z show. The old content moves to y, the first name in
    // the list, z is pointed at y, and x gets a new file without a list.
    TRef<TStream> x = ReadResourceStream(u"x");
    ASSERT_NE(x, nullptr);
    WriteAll(x.Get(), "brand new");
  }
  EXPECT_EQ(FileContent(B + "/x"), "brand new");
  EXPECT_EQ(FileContent(B + "/y"), "old");
  EXPECT_EQ(FileContent(B + "/y.zyllnk"), LinkText({"z"}));
  EXPECT_EQ(FileContent(B + "/z.zyllnk"), LinkText({"y"}));
  EXPECT_FALSE(Exists(B + "/x.zyllnk"));
  EXPECT_EQ(ReadAll(ReadResourceStream(u"z").Get()), "old");
}

// A write through a link gives the written name its own file: the shared real file is never written.
TEST_F(VirtFiles, WritingThroughALinkSeparatesTheName) {
  Put(B + "/x", "0123456789");
  ASSERT_TRUE(DuplicateResource(u"x", u"y", nullptr));
  ASSERT_TRUE(DuplicateResource(u"x", u"z", nullptr));
  {
    TRef<TStream> y = ReadResourceStream(u"y");
    ASSERT_NE(y, nullptr);
    // Reading three bytes first puts the write at offset 3. The new file for y has to keep that
    // position and the old bytes around it, which the expected "012ABC6789" shows.
    uint8_t head[3];
    y->SetPosition(0);
    y->ReadBuffer(head);
    WriteAll(y.Get(), "AB");
    // A second write goes on at offset 5 in the file y already has, so the name is separated only
    // once.
    WriteAll(y.Get(), "C");
  }
  EXPECT_EQ(FileContent(B + "/y"), "012ABC6789");
  EXPECT_EQ(FileContent(B + "/x"), "0123456789");
  EXPECT_FALSE(Exists(B + "/y.zyllnk"));
  // y has left the list; z still shares the file of x.
  EXPECT_EQ(FileContent(B + "/x.zyllnk"), LinkText({"z"}));
  EXPECT_EQ(FileContent(B + "/z.zyllnk"), LinkText({"x"}));
}

// With a single link left nobody else needs the mirror, so a write to y takes it over and leaves
// no copy behind.
TEST_F(VirtFiles, WritingTheLastLinkOfAMirrorTakesTheMirror) {
  Put(C + "/x", "lower");
  ASSERT_TRUE(DuplicateResource(u"x", u"y", nullptr));
  {
    TRef<TStream> y = ReadResourceStream(u"y");
    ASSERT_NE(y, nullptr);
    // Without this, the four bytes of "mine" over the five of "lower" would leave "miner".
    y->Clear();
    WriteAll(y.Get(), "mine");
  }
  EXPECT_EQ(FileContent(B + "/y"), "mine");
  // Comparing the whole listing shows that the Mirror folder, its list and the link file of y are
  // all gone.
  EXPECT_EQ(Names(B), (std::vector<std::string>{"y"}));
  EXPECT_EQ(FileContent(C + "/x"), "lower");
}

// A name reached through two links is registered directly with the real file at the next save.
TEST_F(VirtFiles, NameBehindTwoLinksJoinsTheList) {
  Put(B + "/x", "x");
  ASSERT_TRUE(DuplicateResource(u"x", u"b", nullptr));
  // Written by hand, because duplicating links a new name straight to the real file and would not
  // make this two-step path.
  Put(B + "/a.zyllnk", LinkText({"b"}));
  {
    TRef<TFileLinker> linker = New<TFileLinker>(U(B), u"a", true);
    EXPECT_EQ(N(linker->GetRealName()), B + "/x");
    // The list on disk holds only b. The linker puts the name it was opened with in front, in
    // memory, giving a and b.
    ASSERT_EQ(linker->GetCount(), 2);
    EXPECT_EQ(linker->GetItems(0), u"a");
    EXPECT_FALSE(linker->AddLink(u"c"));  // a read-only linker changes nothing
  }
  // Saving the new name c also stores a in the list and rewrites the link file of a to point at x
  // directly.
  ASSERT_TRUE(DuplicateResource(u"a", u"c", nullptr));
  EXPECT_EQ(FileContent(B + "/x.zyllnk"), LinkText({"a", "b", "c"}));
  EXPECT_EQ(FileContent(B + "/a.zyllnk"), LinkText({"x"}));
  EXPECT_EQ(FileContent(B + "/c.zyllnk"), LinkText({"x"}));
  // Three names are refused: one that climbs out of the root, the real file itself, and one
  // already in the list. The count stays 3.
  TRef<TFileLinker> linker = New<TFileLinker>(U(B), u"x", false);
  EXPECT_FALSE(linker->AddLink(u"../up"));
  EXPECT_FALSE(linker->AddLink(u"x"));
  EXPECT_FALSE(linker->AddLink(u"b"));
  EXPECT_EQ(linker->GetCount(), 3);
}

// Deleting a real file must not lose content that other names share. It moves to y, the first
// link, z is pointed at y, and the emptied folder sub is removed.
TEST_F(VirtFiles, RemovingARealFileMovesItsContentToTheFirstLink) {
  Put(B + "/sub/x", "kept");
  ASSERT_TRUE(DuplicateResource(u"sub/x", u"y", nullptr));
  ASSERT_TRUE(DuplicateResource(u"sub/x", u"z", nullptr));
  EXPECT_TRUE(DeleteResource(u"sub/x"));
  EXPECT_FALSE(Exists(B + "/sub"));
  EXPECT_EQ(FileContent(B + "/y"), "kept");
  EXPECT_EQ(FileContent(B + "/y.zyllnk"), LinkText({"z"}));
  EXPECT_EQ(FileContent(B + "/z.zyllnk"), LinkText({"y"}));

  Put(B + "/plain", "p");
  EXPECT_TRUE(DeleteResource(u"plain"));
  EXPECT_FALSE(Exists(B + "/plain"));
  // Nothing is left under this name, so the second delete reports false.
  EXPECT_FALSE(DeleteResource(u"plain"));
  // Read-only roots are passed by.
  Put(A + "/ro", "r");
  EXPECT_FALSE(DeleteResource(U(A + "/ro")));
  EXPECT_TRUE(Exists(A + "/ro"));
}

// A file outside all roots cannot be linked by a name relative to a root, so its content is copied
// into b and the folder pics is made for it.
TEST_F(VirtFiles, DuplicatingAPlainFileFromOutside) {
  Put(FDir.File("outside/pic.jpg"), "picture");
  ASSERT_TRUE(DuplicateResource(U(FDir.File("outside/pic.jpg")), u"pics/pic.jpg", nullptr));
  EXPECT_EQ(FileContent(B + "/pics/pic.jpg"), "picture");
  EXPECT_FALSE(DuplicateResource(U(FDir.File("outside/none.jpg")), u"none.jpg", nullptr));
  // A name duplicated onto itself is refused, and the file must come through with its content
  // whole.
  EXPECT_FALSE(DuplicateResource(u"pics/pic.jpg", u"pics/pic.jpg", nullptr));
  EXPECT_EQ(FileContent(B + "/pics/pic.jpg"), "picture");
}

TEST_F(VirtFiles, NamesThatClimbOutOfTheRootAreRefused) {
  Put(B + "/x", "x");
  Put(FDir.File("victim"), "safe");
  EXPECT_FALSE(DuplicateResource(u"x", u"../escaped", nullptr));
  EXPECT_FALSE(DuplicateResource(u"../victim", u"y", nullptr));
  EXPECT_FALSE(DeleteResource(u"../victim"));
  // The climb is hidden behind a real-looking first segment: from b this path still ends at the
  // victim file beside the roots.
  EXPECT_FALSE(DeleteResource(u"sub/../../victim"));
  EXPECT_EQ(FileContent(FDir.File("victim")), "safe");
  EXPECT_FALSE(Exists(FDir.File("escaped")));

  // Link files that point out of the root are not followed, and writing never reaches there.
  Put(B + "/out.zyllnk", LinkText({"../victim"}));
  // The link is ignored, so the name answers its own place in b, where no file exists.
  EXPECT_EQ(N(GetRealFileName(u"out")), B + "/out");
  EXPECT_FALSE(IsResourceExists(u"out"));
  Put(B + "/x.zyllnk", LinkText({"../../planted"}));
  {
    TRef<TStream> x = ReadResourceStream(u"x");
    // Writing x would normally move its old content to the first listed name. That name climbs
    // out, so nothing may be made there while x itself still takes the new text.
    ASSERT_NE(x, nullptr);
    WriteAll(x.Get(), "new");
  }
  EXPECT_EQ(FileContent(B + "/x"), "new");
  EXPECT_FALSE(Exists(FDir.File("planted")));
  // This is where "../../planted" leads from b: one level above the temporary folder.
  EXPECT_FALSE(Exists(FDir.File("../planted")));
  // Reading may climb out; writing may not.
  TRef<TStream> outside = Chain()->GetFileStream(u"../victim");
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(ReadAll(outside.Get()), "safe");
  // Opening for reading succeeded; the refusal comes with the first write.
  EXPECT_THROW(WriteAll(outside.Get(), "overwritten"), EFileOpenError);
  outside = nullptr;
  EXPECT_EQ(FileContent(FDir.File("victim")), "safe");
}

// The links lead from a to b and back. The lookup has to end, answering the asked name's own
// place, and must leave both link files as they were.
TEST_F(VirtFiles, LinkCycleIsUnresolved) {
  Put(B + "/a.zyllnk", LinkText({"b"}));
  Put(B + "/b.zyllnk", LinkText({"a"}));
  EXPECT_EQ(N(GetRealFileName(u"a")), B + "/a");
  EXPECT_FALSE(IsResourceExists(u"a"));
  EXPECT_EQ(ReadResourceStream(u"b"), nullptr);
  EXPECT_EQ(Names(B), (std::vector<std::string>{"a.zyllnk", "b.zyllnk"}));
}

TEST_F(VirtFiles, LinkListStopsAtTheFirstMissingNumber) {
  Put(B + "/x", "x");
  Put(B + "/x.zyllnk", BOM + "item1=p\r\nItem2=q\r\nitem4=s\r\n");
  TRef<TFileLinker> linker = New<TFileLinker>(U(B), u"x", false);
  // item3 is absent, so item4 is never reached. "Item2" still counts, as keys match in any case.
  ASSERT_EQ(linker->GetCount(), 2);
  EXPECT_EQ(linker->GetItems(0), u"p");
  EXPECT_EQ(linker->GetItems(1), u"q");
  EXPECT_EQ(N(linker->GetRealName()), B + "/x");
  // Indices outside the list change nothing.
  EXPECT_FALSE(linker->DeleteLink(-1));
  EXPECT_FALSE(linker->DeleteLink(2));
  EXPECT_EQ(linker->GetCount(), 2);
  linker = nullptr;
  // A linker that changed nothing does not save: a rewrite would have dropped item4 and lowered
  // the case of Item2.
  EXPECT_EQ(FileContent(B + "/x.zyllnk"), BOM + "item1=p\r\nItem2=q\r\nitem4=s\r\n");
}

TEST_F(VirtFiles, LinkerWithoutLinksLeavesNoListBehind) {
  Put(B + "/x", "x");
  {
    // A writable linker makes the list file as soon as it opens and removes it at its end if no
    // link was added.
    TRef<TFileLinker> linker = New<TFileLinker>(U(B), u"x", false);
    EXPECT_TRUE(linker->Initialized);
    EXPECT_EQ(linker->GetCount(), 0);
    EXPECT_TRUE(Exists(B + "/x.zyllnk"));  // held while the linker lives
  }
  EXPECT_EQ(Names(B), (std::vector<std::string>{"x"}));
}

TEST_F(VirtFiles, SecondLiveLinkerIsRefused) {
  Put(B + "/x", "x");
  // The first linker holds the list file exclusively, so a second one on the same name throws from
  // its constructor.
  TRef<TFileLinker> first = New<TFileLinker>(U(B), u"x", false);
  try {
    New<TFileLinker>(U(B), u"x", false);
    ADD_FAILURE() << "no exception";
  } catch (const EFileOpenError& e) {
    EXPECT_EQ(e.Message(), "Error DenyReadWrite mode : " + B + "/x.zyllnk");
  }
  first = nullptr;
  // Once the first is released, the name can be opened again.
  EXPECT_NO_THROW(New<TFileLinker>(U(B), u"x", true));
}

TEST_F(VirtFiles, ReadOnlyRootIsNeverWritten) {
  Put(A + "/target", "t");
  Put(A + "/link.zyllnk", LinkText({"target"}));
  Put(A + "/dangling.zyllnk", LinkText({"nothing"}));
  // Taken before any lookup, so that a list or link file made by mere reading would show up in the
  // comparison below.
  const auto before = Names(A);
  EXPECT_EQ(N(GetRealFileName(u"link")), A + "/target");
  EXPECT_TRUE(IsResourceExists(u"link"));
  // A link whose target does not exist still answers the target's place; opening it then gives
  // null.
  EXPECT_EQ(N(GetRealFileName(U(A + "/dangling"))), A + "/nothing");
  EXPECT_EQ(ReadResourceStream(U(A + "/dangling")), nullptr);
  TRef<TStream> stream = ReadResourceStream(u"link");
  ASSERT_NE(stream, nullptr);
  try {
    WriteAll(stream.Get(), "changed");
    ADD_FAILURE() << "no exception";
  } catch (const EFileOpenError& e) {
    // The error names the real file behind the link, not the name that was asked for.
    EXPECT_EQ(e.Message(), "Error Open File: " + A + "/target");
  }
  stream = nullptr;
  EXPECT_EQ(Names(A), before);
  EXPECT_EQ(FileContent(A + "/target"), "t");
}

TEST_F(VirtFiles, LinkerAssertions) {
  Put(B + "/x", "x");
  // Failed assertions print to standard output and the calls carry on, so the capture must start
  // before the first linker is made.
  test::TStdOutCapture capture;
  {
    // A full path outside the linker's root is reported and leaves the linker uninitialized
    // instead of throwing.
    TRef<TFileLinker> outside = New<TFileLinker>(U(B), U(C + "/x"), false);
    EXPECT_FALSE(outside->Initialized);
    TRef<TFileLinker> linker = New<TFileLinker>(U(B), u"x", false);
    linker->AddLink(u"/abs");
    linker->RemoveLink(u"/abs");
  }
  const std::string text = capture.Text();
  EXPECT_NE(text.find("Assertion: TFileLinker.Create: AFileName Error at "), std::string::npos) << text;
  EXPECT_NE(text.find("Assertion: TFileLinker.AddLink: AFilName is absolute at "), std::string::npos);
  EXPECT_NE(text.find("Assertion: TFileLinker.RemoveLink: AFileName is Absolute at "), std::string::npos);
}

TEST_F(VirtFiles, ClearAndCopyResourceFolders) {
  Put(B + "/Styles/one.zylstyle", "1");
  Put(B + "/Styles/pic.png", "png");
  Put(C + "/base.zylstyle", "base");
  // The style comes from the read-only c, so this name becomes a link to Mirror/base.zylstyle.
  ASSERT_TRUE(DuplicateResource(u"base.zylstyle", u"Styles/two.zylstyle", nullptr));

  CopyResourceFolderEx(U(B + "/Styles"), U(FDir.File("flat")));
  // Only the picture arrives: the style file and the link to a style are both passed over.
  EXPECT_EQ(Names(FDir.File("flat")), (std::vector<std::string>{"pic.png"}));

  // The copies are further names of the same real files; a link is copied under its real file's name.
  CopyResourceFolder(U(B + "/Styles/"), U(B + "/Copy/"));
  EXPECT_EQ(ReadAll(ReadResourceStream(u"Copy/one.zylstyle").Get()), "1");
  EXPECT_EQ(N(GetRealFileName(u"Copy/pic.png")), B + "/Styles/pic.png");
  EXPECT_EQ(N(GetRealFileName(u"Copy/base.zylstyle")), B + "/Mirror/base.zylstyle");

  // Clearing the originals moves their content to the copies.
  ClearResourceFolder(U(B + "/Styles"), nullptr);
  EXPECT_FALSE(Exists(B + "/Styles"));
  EXPECT_EQ(FileContent(B + "/Copy/pic.png"), "png");
  EXPECT_EQ(FileContent(B + "/Copy/one.zylstyle"), "1");
  // The list held Styles/two.zylstyle as well; clearing the folder removed that name, and the
  // mirror lives on for the copy.
  EXPECT_EQ(FileContent(B + "/Mirror/base.zylstyle.zyllnk"), LinkText({"Copy/base.zylstyle"}));
  // Now the mirror loses its last link too, so nothing at all is left in b.
  ClearResourceFolder(U(B + "/Copy"), nullptr);
  EXPECT_TRUE(Names(B).empty());
  EXPECT_EQ(FileContent(C + "/base.zylstyle"), "base");
}

}  // namespace
}  // namespace orv
