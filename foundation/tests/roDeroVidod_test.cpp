/*
 * Checks path handling at three levels: functions that take path text apart or join it, functions
 * that act on real files and folders, and the globals that hold the program's own paths. The text
 * tests run tables of inputs and expected results. The disk tests build their files, links and
 * pipes in a temporary folder, and later steps use what earlier ones created or deleted. Tests
 * that change the current folder or the environment do so in a child, which prints the resulting
 * globals for comparison.
 */
#include "foundation/roDeroVidod.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/posix/posixFileAPI.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Exists;
using test::MakeFile;
using test::N;
using test::U;

TEST(Paths, FolderAndNameParts) {
  struct TCase {
    std::u16string Path;
    std::u16string FolderWith, FolderWithout, Name;
  };
  // A trailing delimiter does not make the name empty: "/a/b/" has the name "b" and the folder
  // "/a/". The root alone has neither folder nor name. Without its delimiter, the folder of "/a"
  // is empty, just as for the bare "a".
  const std::vector<TCase> cases = {
      {u"/a/b/", u"/a/", u"/a", u"b"},
      {u"/a/b/c.jpg", u"/a/b/", u"/a/b", u"c.jpg"},
      {u"/a", u"/", u"", u"a"},
      {u"/", u"", u"", u""},
      {u"a", u"", u"", u"a"},
      {u"a/b", u"a/", u"a", u"b"},
      {u"", u"", u"", u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(N(c.Path));
    EXPECT_EQ(ExtractFilePath(c.Path, true), c.FolderWith);
    EXPECT_EQ(ExtractFilePath(c.Path, false), c.FolderWithout);
    EXPECT_EQ(ExtractFileName(c.Path), c.Name);
  }
}

TEST(Paths, Extensions) {
  struct TCase {
    std::u16string Path;
    int32_t Pos, Len;
    std::u16string Ext;
  };
  // Positions count from 1 and point at the dot, the fifth character of "/x/a.txt". Without an
  // extension the position is one past the end: 10 for the nine characters of "/x.y/name", whose
  // dot belongs to a folder. A final dot has a position but length 0.
  const std::vector<TCase> cases = {
      {u"/x/a.txt", 5, 4, u".txt"},        {u"/x/name.", 8, 0, u""},    {u"/x.y/name", 10, 0, u""},
      {u"/x/.profile", 4, 8, u".profile"}, {u"a.b.gif", 4, 4, u".gif"}, {u"", 1, 0, u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(N(c.Path));
    EXPECT_EQ(GetFileExtPos(c.Path), c.Pos);
    EXPECT_EQ(GetFileExtLen(c.Path), c.Len);
    EXPECT_EQ(ExtractFileExt(c.Path), c.Ext);
  }
  // The new extension may come with or without its dot; an empty one takes the old dot away too.
  EXPECT_EQ(ChangeFileExt(u"a.txt", u"jpg"), u"a.jpg");
  EXPECT_EQ(ChangeFileExt(u"a.txt", u".jpg"), u"a.jpg");
  EXPECT_EQ(ChangeFileExt(u"a.txt", u""), u"a");
  EXPECT_EQ(ChangeFileExt(u"/x.y/a", u"app"), u"/x.y/a.app");
  EXPECT_TRUE(CheckFileExt(u"/x/a.JPG", u".jpg"));
  EXPECT_FALSE(CheckFileExt(u"/x/a.jpeg", u".jpg"));
}

TEST(Paths, DelimitersAndDrives) {
  EXPECT_TRUE(IsRootPath(u"/"));
  EXPECT_TRUE(IsRootPath(u"//"));
  EXPECT_FALSE(IsRootPath(u"/a"));
  EXPECT_FALSE(IsRootPath(u""));
  EXPECT_TRUE(IsFullUnixPath(u"/a"));
  EXPECT_FALSE(IsFullUnixPath(u"a/"));
  EXPECT_EQ(ExtractFileDrive(u"/a"), u"/");
  EXPECT_EQ(ExtractFileDrive(u"a"), u"");
  EXPECT_EQ(GetFileDriveLen(u"/a"), 1);
  EXPECT_EQ(GetFileDriveLen(u"a"), 0);
  EXPECT_EQ(AddPathDelimiter(u""), u"/");
  EXPECT_EQ(AddPathDelimiter(u"/a/"), u"/a/");
  EXPECT_EQ(RemovePathDelimiter(u"/a//"), u"/a/");
  EXPECT_TRUE(IsLastDelimiter(u"a/"));
  EXPECT_FALSE(IsLastDelimiter(u""));
  std::u16string p = u"/a";
  CorrectLastDelim(p, true);
  EXPECT_EQ(p, u"/a/");
  CorrectLastDelim(p, false);
  EXPECT_EQ(p, u"/a");
  p.clear();
  // Unlike AddPathDelimiter, which turns an empty path into "/", this leaves it empty, so a
  // missing path does not become the root.
  CorrectLastDelim(p, true);
  EXPECT_EQ(p, u"");
  // Case is ignored beyond ASCII as well, here for a capital and a small a with umlaut; a trailing
  // space still makes a different name.
  EXPECT_TRUE(CompareFileNames(u"\x00C4rger.JPG", u"\x00E4rger.jpg"));
  EXPECT_FALSE(CompareFileNames(u"a", u"a "));
}

TEST(Paths, Joining) {
  struct TCase {
    std::u16string A, B, Joined;
  };
  // Two non-empty parts are joined by exactly one delimiter, whether both, one or neither bring
  // it. An empty second part still leaves a delimiter after the first, while an empty first part
  // adds none in front.
  const std::vector<TCase> cases = {
      {u"/a/", u"/b", u"/a/b"}, {u"/a", u"", u"/a/"},    {u"", u"b", u"b"},
      {u"/a", u"b", u"/a/b"},   {u"/a/", u"b", u"/a/b"}, {u"/a", u"/b", u"/a/b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(N(c.A) + " + " + N(c.B));
    EXPECT_EQ(SmartConcatPath(c.A, c.B), c.Joined);
  }
  EXPECT_EQ(SmartConcatPathEx({u"/a", u"b/", u"c"}, false), u"/a/b/c");
  EXPECT_EQ(SmartConcatPathEx({u"/a", u"b"}, true), u"/a/b/");
  // The empty middle part keeps its place between two delimiters. Joining pair by pair with
  // SmartConcatPath would give "a/" and then "a/b", so the list form is not a plain chain of it.
  EXPECT_EQ(SmartConcatPathEx({u"a", u"", u"b"}, false), u"a//b");
  EXPECT_EQ(SmartConcatPathEx(std::initializer_list<std::u16string>{}, true), u"");
}

TEST(Paths, RelativePaths) {
  struct TCase {
    std::u16string Base, Target, Relative;
  };
  // The base counts as a folder with or without its final delimiter, and case is ignored. Each
  // base folder below the shared part becomes one "../": "/a/b/c" and "/a/X.png" share only "/a",
  // which gives two. Whole names are compared, so "/a/bc" does not share "/a/b" with "/a/b/x".
  const std::vector<TCase> cases = {
      {u"/A/b", u"/a/B/c.jpg", u"c.jpg"},
      {u"/a/b/", u"/a/x/y.png", u"../x/y.png"},
      {u"/a/b", u"/a/b", u""},
      {u"/a/b/c", u"/a/X.png", u"../../X.png"},
      {u"/a/bc", u"/a/b/x", u"../b/x"},
      {u"/a", u"/b", u"../b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(N(c.Base) + " -> " + N(c.Target));
    EXPECT_EQ(ExtractRelativePath(c.Base, c.Target), c.Relative);
  }
}

TEST(Paths, FilesAndFolders) {
  test::TTempDir dir;
  const std::string file = dir.File("f.txt");
  MakeFile(file);
  ASSERT_EQ(symlink(dir.Path().c_str(), dir.File("link").c_str()), 0);

  EXPECT_TRUE(FileExists(U(file)));
  EXPECT_FALSE(FolderExists(U(file)));
  EXPECT_TRUE(FolderExists(U(dir.Path())));
  EXPECT_FALSE(FileExists(U(dir.Path())));
  EXPECT_TRUE(FolderExists(U(dir.File("link"))));
  EXPECT_FALSE(FileExists(U(dir.File("missing"))));
  EXPECT_FALSE(FolderExists(u""));
  // A name with U+0000 in it names no file, not the file before that character.
  EXPECT_FALSE(FileExists(U(file) + std::u16string(1, u'\0') + u"x"));
  // Only a regular file is one to open and read without waiting on another program.
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink(file.c_str(), dir.File("file link").c_str()), 0);
  EXPECT_TRUE(FileExists(U(dir.File("pipe"))));
  EXPECT_FALSE(RegularFileExists(U(dir.File("pipe"))));
  EXPECT_TRUE(RegularFileExists(U(file)));
  EXPECT_TRUE(RegularFileExists(U(dir.File("file link"))));
  EXPECT_FALSE(RegularFileExists(U(dir.Path())));
  EXPECT_FALSE(RegularFileExists(u"/dev/null"));
  EXPECT_FALSE(RegularFileExists(U(dir.File("missing"))));

  EXPECT_FALSE(ForceCreateFolder(u""));
  EXPECT_FALSE(ForceCreateFolder(U(file)));
  EXPECT_FALSE(ForceCreateFolder(U(file) + u"/sub"));
  const std::u16string deep = U(dir.File("n1/n2/n3/"));
  EXPECT_TRUE(ForceCreateFolder(deep));
  EXPECT_TRUE(FolderExists(deep));
  EXPECT_TRUE(ForceCreateFolder(deep));

  // n1 still holds n2 and must survive. Removing n3 leaves n2 empty, which the FileDelete call
  // further down relies on.
  EXPECT_FALSE(DeleteEmptyFolder(U(dir.File("n1"))));
  EXPECT_TRUE(DeleteEmptyFolder(U(dir.File("n1/n2/n3"))));
  EXPECT_FALSE(DeleteEmptyFolder(U(file)));

  // Creates only what is absent: the second call fails on the file made by the first, and a
  // missing parent folder is not created.
  EXPECT_TRUE(CreateForkedFile(U(dir.File("new"))));
  EXPECT_FALSE(CreateForkedFile(U(dir.File("new"))));
  EXPECT_FALSE(CreateForkedFile(U(dir.File("nofolder/new"))));
  struct stat st;
  ASSERT_EQ(stat(dir.File("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);

  EXPECT_TRUE(RenameFile(U(dir.File("new")), U(dir.File("renamed"))));
  EXPECT_TRUE(FileExists(U(dir.File("renamed"))));
  EXPECT_FALSE(RenameFile(U(dir.File("new")), U(dir.File("again"))));

  FileDelete(U(dir.File("renamed")));
  EXPECT_FALSE(Exists(dir.File("renamed")));
  FileDelete(U(dir.File("n1/n2")));  // an empty folder goes too
  EXPECT_FALSE(Exists(dir.File("n1/n2")));
  FileDelete(U(dir.File("missing")));
}

// Why a file cannot be read, in the system's words; nothing for one that can, and a pipe without a
// writer is not waited on. Root reads files of mode 0: a system file that only takes writing stops
// every user.
TEST(Paths, WhyAFileCannotBeRead) {
  test::TTempDir dir;
  const std::string file = dir.File("f.txt");
  MakeFile(file);
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  EXPECT_EQ(FileReadErrorText(U(file)), u"");
  EXPECT_EQ(FileReadErrorText(U(dir.File("pipe"))), u"");
  EXPECT_EQ(FileReadErrorText(U(dir.File("missing"))), u"No such file or directory");
  EXPECT_EQ(FileReadErrorText(U(file + "/below")), u"Not a directory");
  const char* writeOnly = "/proc/sys/vm/compact_memory";
  // Checked only where the file exists and this user cannot read it; elsewhere the step is skipped
  // rather than failed.
  if (access(writeOnly, F_OK) == 0 && access(writeOnly, R_OK) != 0) {
    EXPECT_EQ(FileReadErrorText(U(writeOnly)), u"Permission denied");
  }
}

TEST(Paths, DeleteFolderDoesNotFollowLinks) {
  test::TTempDir outside;
  MakeFile(outside.File("keep.txt"));
  test::TTempDir dir;
  const std::string tree = dir.File("tree");
  ASSERT_TRUE(ForceCreateFolder(U(tree + "/a/b")));
  MakeFile(tree + "/a/b/f");
  MakeFile(tree + "/g");
  // A link inside the tree: deleting must remove the link itself, or keep.txt outside would go
  // with the tree.
  ASSERT_EQ(symlink(outside.Path().c_str(), (tree + "/a/out").c_str()), 0);

  EXPECT_TRUE(ForceDeleteFolder(U(tree)));
  EXPECT_FALSE(Exists(tree));
  EXPECT_TRUE(Exists(outside.File("keep.txt")));
  EXPECT_FALSE(NSDeleteFolder(U(tree)));

  // A link to a folder given as the path itself: the link goes, the folder stays.
  ASSERT_EQ(symlink(outside.Path().c_str(), dir.File("l").c_str()), 0);
  EXPECT_TRUE(NSDeleteFolder(U(dir.File("l"))));
  EXPECT_FALSE(Exists(dir.File("l")));
  EXPECT_TRUE(Exists(outside.File("keep.txt")));
}

TEST(Paths, CurrentPath) {
  const std::u16string current = GetCurrentPath(false);
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(GetCurrentPath(true), AddPathDelimiter(current));
}

// Prints one key=value line for the parent to compare. Line builds the expected text in the same
// form, so the two must change together.
void PrintLine(const std::string& key, std::u16string_view value) {
  std::printf("%s=%s\n", key.c_str(), N(value).c_str());
}

std::string Line(const std::string& key, const std::string& value) {
  return key + "=" + value + "\n";
}

TEST(Paths, ProgramPathsOfTheTestProgram) {
  const std::u16string exe = U(test::TestExecutablePath());
  const std::u16string bundle = BundleOfExecutable(exe);
  if (FolderExists(bundle)) {
    EXPECT_EQ(PROGRAMFILE, bundle);
  } else {
    EXPECT_TRUE(PROGRAMFILE == bundle || PROGRAMFILE == ChangeFileExt(bundle, u".app"));
  }
  EXPECT_EQ(LAUNCHDIRECTORY, ExtractFilePath(PROGRAMFILE, false));
  EXPECT_EQ(PROGRAMSTARTPATH, LAUNCHDIRECTORY);
  EXPECT_EQ(PROGRAMRESOURCESPATH, PROGRAMFILE + u"/");
}

TEST(Paths, ProgramPathsOfABundle) {
  test::TTempDir dir;
  const std::string bundle = dir.File("Player.app");
  ASSERT_TRUE(ForceCreateFolder(U(bundle + "/Contents/Resources")));
  const std::string launch = dir.File("launch");
  ASSERT_TRUE(ForceCreateFolder(U(launch)));

  // The current folder, the environment and the path globals belong to the whole process, so
  // changing them here would disturb later tests. If chdir fails, nothing is printed and the
  // output comparison fails.
  auto result = test::RunInChild([&] {
    if (chdir(launch.c_str()) != 0) return;
    // The slash at the end must not show up in PROGRAMFILE, which is expected without it.
    setenv(BUNDLE_OVERRIDE_VARIABLE, (bundle + "/").c_str(), 1);
    InitFileAPI();
    InitProgramPaths();
    PrintLine("INITIALPATH", INITIALPATH);
    PrintLine("PROGRAMFILE", PROGRAMFILE);
    PrintLine("LAUNCHDIRECTORY", LAUNCHDIRECTORY);
    PrintLine("PROGRAMSTARTPATH", PROGRAMSTARTPATH);
    PrintLine("PROGRAMRESOURCESPATH", PROGRAMRESOURCESPATH);
    PrintLine("current", GetCurrentPath(false));
  });
  EXPECT_EQ(result.ExitCode, 0);
  // INITIALPATH keeps the launch folder although the current folder has moved by then to the one
  // that holds the bundle.
  EXPECT_EQ(result.Output, Line("INITIALPATH", launch) + Line("PROGRAMFILE", bundle) +
                               Line("LAUNCHDIRECTORY", dir.Path()) + Line("PROGRAMSTARTPATH", dir.Path()) +
                               Line("PROGRAMRESOURCESPATH", bundle + "/") + Line("current", dir.Path()));
}

TEST(Paths, ProgramPathsPreferAnAppFolderBesideTheProgram) {
  test::TTempDir dir;
  // Both a plain file "player" and a folder "player.app" exist; the folder must win.
  MakeFile(dir.File("player"));
  ASSERT_TRUE(ForceCreateFolder(U(dir.File("player.app"))));

  auto result = test::RunInChild([&] {
    if (chdir(dir.Path().c_str()) != 0) return;
    setenv(BUNDLE_OVERRIDE_VARIABLE, "player", 1);  // relative to the launch folder
    InitProgramPaths();
    PrintLine("PROGRAMFILE", PROGRAMFILE);
  });
  EXPECT_EQ(result.Output, Line("PROGRAMFILE", dir.File("player.app")));
}

}  // namespace
}  // namespace orv
