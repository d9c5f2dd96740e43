/*
 * Tests replacing a file by writing a new one beside it and renaming that over the target. Begin
 * opens the hidden new file and returns its stream, Commit puts it in place, and Abandon or the
 * destructor drops it. The tests follow this order and, after success or failure, check both the
 * target's content and that the folder holds no leftover file. Links, permission bits, and streams
 * supplied through a hook have tests of their own.
 */
#include "foundation/qxFileReplace.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/reDezoVuvuvIr.h"
#include "foundation/roDeroVidod.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::FileContent;
using test::MakeFile;
using test::ModeOf;
using test::U;

// The names in the folder, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator leaves out "." and ".." but lists other names that begin with a dot, so a
  // leftover hidden file is seen.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileReplacement, CommitReplacesTheTargetWithTheNewContent) {
  test::TTempDir dir;
  const std::string target = dir.File("project.zyl");
  MakeFile(target, "a longer old content");
  TFileReplacement replacement;
  TFileStream* out = replacement.Begin(U(target));
  ASSERT_TRUE(out);
  EXPECT_TRUE(replacement.TargetExists());
  // The new file is hidden beside the target, and the target is untouched until the commit.
  EXPECT_EQ(ExtractFilePath(replacement.TempName(), true), ExtractFilePath(U(target), true));
  // Searching from position 0 alone makes rfind a test for the beginning of the name.
  EXPECT_EQ(ExtractFileName(replacement.TempName()).rfind(u".project.zyl.", 0), 0u);
  out->WriteAnsiString("new");
  EXPECT_EQ(FileContent(target), "a longer old content");
  EXPECT_TRUE(replacement.Commit());
  EXPECT_EQ(FileContent(target), "new");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"project.zyl"});
  // The stream ends with the commit, so the pointer in out must not be used from then on.
  EXPECT_EQ(replacement.Stream(), nullptr);
}

TEST(FileReplacement, WithoutCommitTheTargetStaysAndNothingIsLeft) {
  test::TTempDir dir;
  const std::string target = dir.File("keep.txt");
  MakeFile(target, "old");
  {
    TFileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(U(target)));
    replacement.Stream()->WriteAnsiString("half");
  }
  EXPECT_EQ(FileContent(target), "old");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"keep.txt"});

  // A missing target stays missing.
  {
    TFileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(U(dir.File("new.txt"))));
    EXPECT_FALSE(replacement.TargetExists());
    replacement.Abandon();
    // After Abandon there is nothing to put in place, so Commit reports failure and creates no
    // target.
    EXPECT_FALSE(replacement.Commit());
  }
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"keep.txt"});
}

TEST(FileReplacement, FailedRenameLeavesTheTargetAndRemovesTheNewFile) {
  test::TTempDir dir;
  // A folder where the target should be: the new file cannot be renamed over it.
  ASSERT_EQ(mkdir(dir.File("busy").c_str(), 0755), 0);
  MakeFile(dir.File("busy/inner"), "x");
  TFileReplacement replacement;
  // Begin succeeds even though the target is a folder; the conflict shows at the rename in Commit.
  ASSERT_TRUE(replacement.Begin(U(dir.File("busy"))));
  EXPECT_FALSE(replacement.Commit());
  // The replacement still exists at this point, so it is Commit that removed the new file, not the
  // destructor.
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"busy"});
  EXPECT_EQ(Entries(dir.File("busy")), std::vector<std::string>{"inner"});
}

TEST(FileReplacement, LinkIsReplacedAtItsTargetAndStays) {
  test::TTempDir dir;
  const std::string real = dir.File("real.txt");
  const std::string link = dir.File("link.txt");
  MakeFile(real, "old");
  ASSERT_EQ(symlink("real.txt", link.c_str()), 0);
  // The link's text is relative and is resolved against the link's own folder. A plain file or a
  // missing name comes back unchanged.
  EXPECT_EQ(ReplaceTarget(U(link)), U(real));
  EXPECT_EQ(ReplaceTarget(U(real)), U(real));
  EXPECT_EQ(ReplaceTarget(U(dir.File("none"))), U(dir.File("none")));

  TFileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(U(link)));
  EXPECT_EQ(replacement.Target(), U(real));
  replacement.Stream()->WriteAnsiString("new");
  ASSERT_TRUE(replacement.Commit());
  struct stat st;
  // lstat does not follow the link, so this tells whether the link itself survived the commit.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(FileContent(real), "new");
}

// The new file takes the permission bits of the file it replaces, or of the mode set for it, without
// the special bits; it is never readable by more than its owner before the commit.
TEST(FileReplacement, PermissionsAreCarriedOverButNeverWidened) {
  struct TCase {
    const char* Name;
    mode_t TargetMode;  // 0: no target before
    mode_t SetMode;     // 0: none set
    mode_t Expected;    // 0: the ordinary mode of new files
  } cases[] = {
      {"target's mode kept", 0640, 0, 0640},
      {"set-user-ID and set-group-ID dropped", 06750, 0, 0750},
      {"sticky bit dropped", 01700, 0, 0700},
      {"set mode wins over the target's", 0600, 0644, 0644},
      {"set mode loses its special bits", 0, 04755, 0755},
      {"new file without a set mode", 0, 0, 0},
  };
  // Reading the umask means setting it, so it is restored at once. It is needed for the case
  // without a target or a set mode, where 022 for example gives 0644.
  const mode_t mask = umask(022);
  umask(mask);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TTempDir dir;
    const std::string target = dir.File("t");
    if (c.TargetMode) {
      MakeFile(target, "old");
      ASSERT_EQ(chmod(target.c_str(), c.TargetMode), 0);
    }
    TFileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(U(target)));
    // The mode is set after Begin but takes effect at Commit: until then the new file stays at
    // 0600, as checked next.
    if (c.SetMode) replacement.SetPermissions(c.SetMode);
    if (c.TargetMode || c.SetMode) {
      EXPECT_EQ(ModeOf(test::N(replacement.TempName())), mode_t(0600));
    }
    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ(ModeOf(target), c.Expected ? c.Expected : (0666 & ~mask));
  }
  EXPECT_EQ(PermissionBits(07777), 0777u);
}

TEST(FileReplacement, ThroughAHookTheHookGivesTheStream) {
  // Static, because the member functions of a local class cannot use the automatic variables of
  // the function around it.
  static std::u16string opened;
  struct THook {
    static TRef<TStream> Open(const std::u16string& fileName, bool recreate) {
      opened = fileName;
      return veVuvaZedada::WriteFile(fileName, recreate);
    }
    static TRef<TStream> Refuse(const std::u16string&, bool) { return nullptr; }
  };
  test::TTempDir dir;
  const std::string target = dir.File("show.zyl");
  MakeFile(target, "old");
  {
    TFileReplacement replacement;
    TStream* out = replacement.BeginThrough(U(target), THook::Open);
    ASSERT_TRUE(out);
    // The hook is given the name of the new file, not of the target, so what it opens does not
    // touch the old content.
    EXPECT_EQ(opened, replacement.TempName());
    // The stream came from the hook, so there is no file stream of the replacement's own, but
    // Commit works as usual.
    EXPECT_EQ(replacement.File(), nullptr);
    out->WriteAnsiString("new");
    ASSERT_TRUE(replacement.Commit());
  }
  EXPECT_EQ(FileContent(target), "new");
  {
    TFileReplacement replacement;
    // A hook that returns null makes the start fail, and no temporary name is kept.
    EXPECT_EQ(replacement.BeginThrough(U(target), THook::Refuse), nullptr);
    EXPECT_TRUE(replacement.TempName().empty());
  }
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"show.zyl"});
}

TEST(FileReplacement, NamesBesideAreHiddenAndDistinct) {
  // The folder need not exist, since just a name is made. Two calls for one file give different
  // names, so two replacements of the same target do not share a new file.
  const std::u16string a = NameBeside(u"/x/y/file.ini");
  const std::u16string b = NameBeside(u"/x/y/file.ini");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(u"/x/y/.file.ini.", 0), 0u);
}

TEST(FileReplacement, NoFileBesideInAMissingFolder) {
  TFileReplacement replacement;
  EXPECT_EQ(replacement.Begin(u"/nonexistent-folder-orv/f.txt"), nullptr);
  EXPECT_TRUE(replacement.TempName().empty());
  // A failed Begin leaves the object empty, and a Commit on it returns false.
  EXPECT_FALSE(replacement.Commit());
}

}  // namespace
}  // namespace orv
