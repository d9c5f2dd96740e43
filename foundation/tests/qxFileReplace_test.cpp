#include "foundation/qxFileReplace.h"

#include <string>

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
using test::U;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(FileReplace, CommitKeepsTargetPermissionsWithoutSpecialBits) {
  test::TTempDir dir;
  const std::string target = dir.File("project.zyl");
  MakeFile(target, "old");
  chmod(target.c_str(), 04750);
  std::u16string temp;
  {
    TRef<TFileStream> out = CreateFileBeside(U(target), temp);
    ASSERT_TRUE(out);
    out->WriteAnsiString("new");
  }
  EXPECT_EQ(ExtractFilePath(temp, true), ExtractFilePath(U(target), true));
  EXPECT_TRUE(CommitBeside(temp, U(target)));
  EXPECT_EQ(FileContent(target), "new");
  EXPECT_EQ(ModeOf(target), mode_t(0750));
  EXPECT_FALSE(FileExists(temp));
}

TEST(FileReplace, FailedCommitLeavesTargetAndRemovesTheNewFile) {
  test::TTempDir dir;
  const std::string target = dir.File("sub/missing/x.txt");  // the rename cannot land there
  std::u16string temp = U(dir.File("x.tmp"));
  MakeFile(dir.File("x.tmp"), "data");
  EXPECT_FALSE(CommitBeside(temp, U(target)));
  EXPECT_FALSE(FileExists(temp));
}

TEST(FileReplace, LinkIsReplacedAtItsTarget) {
  test::TTempDir dir;
  const std::string real = dir.File("real.txt");
  const std::string link = dir.File("link.txt");
  MakeFile(real);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  EXPECT_EQ(ReplaceTarget(U(link)), U(real));
  EXPECT_EQ(ReplaceTarget(U(real)), U(real));
  EXPECT_EQ(ReplaceTarget(U(dir.File("none"))), U(dir.File("none")));
}

TEST(FileReplace, NamesBesideAreHiddenAndDistinct) {
  const std::u16string a = NameBeside(u"/x/y/file.ini");
  const std::u16string b = NameBeside(u"/x/y/file.ini");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(u"/x/y/.file.ini.", 0), 0u);
}

TEST(FileReplace, NoFileBesideInAMissingFolder) {
  std::u16string temp = u"stale";
  EXPECT_FALSE(CreateFileBeside(u"/nonexistent-folder-orv/f.txt", temp));
  EXPECT_TRUE(temp.empty());
}

}  // namespace
}  // namespace orv
