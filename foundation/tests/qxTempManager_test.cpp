// The temporary folders live in process-wide state that is made on first use, so every test runs the
// folder manager in child processes only: this test process never touches it. The children report what
// they saw as lines on standard output.
#include "foundation/qxTempManager.h"

#include <cerrno>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/SysObj.h"
#include "foundation/wpSystemFolders.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Exists;
using test::MakeFile;
using test::N;
using test::U;

void Say(const std::string& line) {
  WriteStdOutLine(line);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines a child reported; the child must have ended normally.
std::vector<std::string> ChildLines(const std::function<void()>& body, bool runUnitEnds = false) {
  const test::TChildResult r = test::RunInChild(body, runUnitEnds);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return SplitLines(r.Output);
}

// Whether another open of the file could take its exclusive lock now.
bool LockIsFree(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// 38 characters: the opening bracket, upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12
// joined by "-", and the closing bracket.
bool IsGuidText(const std::string& s, char open, char close) {
  if (s.size() != 38 || s.front() != open || s.back() != close) return false;
  for (size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    const char c = s[i];
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::string YesNo(bool b) {
  return b ? "yes" : "no";
}

class TempManager : public testing::Test {
 protected:
  void SetUp() override {
    FEnv.Set("XDG_CACHE_HOME", FCache);
    Root = FCache + "/" + N(GetAppID()) + "/TARVEL_TEMP_ROOT1/";
  }

  test::TTempDir FDir;
  test::TEnvOverride FEnv;
  const std::string FCache = FDir.File("cache");
  std::string Root;
};

TEST_F(TempManager, AllocationNamesLocksAndRelease) {
  const std::string root = Root;
  const auto lines = ChildLines([root] {
    Say("before any allocation: " + YesNo(ReleaseTempDir(U(root + "{X}"))));
    const std::string a = N(AllocTempDir(false, false));
    const std::string b = N(AllocTempDir(true, true));
    Say("a=" + a);
    Say("b=" + b);
    const std::string bFolder = b.substr(0, b.size() - 1);
    for (const std::string& folder : {a, bFolder}) {
      Say("folder " + YesNo(Exists(folder)) + ", lock " + YesNo(Exists(folder + ".lock")) + ", lock free " +
          YesNo(LockIsFree(folder + ".lock")));
    }
    // A folder of the root that this process did not allocate.
    const std::string foreign = root + "{00000000-0000-0000-0000-000000000000}";
    mkdir(foreign.c_str(), 0700);
    MakeFile(foreign + ".lock", "");
    const bool foreignReleased = ReleaseTempDir(U(foreign));
    Say("foreign: " + YesNo(foreignReleased) + ", kept " + YesNo(Exists(foreign)) + " " +
        YesNo(Exists(foreign + ".lock")));
    // With its trailing "/", and in other letter case: the folder as allocated goes.
    const bool bReleased = ReleaseTempDir(U(b));
    Say("release b: " + YesNo(bReleased) + ", gone " + YesNo(!Exists(bFolder)) + " " +
        YesNo(!Exists(bFolder + ".lock")));
    std::u16string lower = U(a);
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    const bool aReleased = ReleaseTempDir(lower);
    Say("release a: " + YesNo(aReleased) + ", gone " + YesNo(!Exists(a)) + " " + YesNo(!Exists(a + ".lock")));
    Say("again: " + YesNo(ReleaseTempDir(U(a))));
  });
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "before any allocation: no");
  ASSERT_EQ(lines[1].rfind("a=" + Root, 0), 0u) << lines[1];
  EXPECT_TRUE(IsGuidText(lines[1].substr(2 + Root.size()), '{', '}')) << lines[1];
  ASSERT_EQ(lines[2].rfind("b=" + Root, 0), 0u) << lines[2];
  const std::string bName = lines[2].substr(2 + Root.size());
  ASSERT_EQ(bName.size(), 39u) << bName;  // 38 characters and the trailing "/"
  EXPECT_TRUE(IsGuidText(bName.substr(0, 38), '[', ']')) << bName;
  EXPECT_EQ(bName.back(), '/');
  EXPECT_NE(lines[1].substr(2 + Root.size() + 1, 36), bName.substr(1, 36));
  EXPECT_EQ(lines[3], "folder yes, lock yes, lock free no");
  EXPECT_EQ(lines[4], "folder yes, lock yes, lock free no");
  EXPECT_EQ(lines[5], "foreign: no, kept yes yes");
  EXPECT_EQ(lines[6], "release b: yes, gone yes yes");
  EXPECT_EQ(lines[7], "release a: yes, gone yes yes");
  EXPECT_EQ(lines[8], "again: no");
}

TEST_F(TempManager, UnitEndRemovesHeldFolders) {
  const auto lines = ChildLines([] { Say(N(AllocTempDir(false, false))); }, true);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_FALSE(lines[0].empty());
  EXPECT_FALSE(Exists(lines[0]));
  EXPECT_FALSE(Exists(lines[0] + ".lock"));
  EXPECT_TRUE(Exists(Root));
}

// A process holding a folder keeps it through another process's first-use sweep; once it is killed
// (no unit ends: the folder and its lock file stay, the lock dies with it) the next sweep removes both.
TEST_F(TempManager, SweepSparesHeldFoldersAndRemovesStaleOnes) {
  ASSERT_TRUE(ForceCreateFolderMode(U(Root), 0700));
  // Left by an earlier run without lock files: never swept.
  const std::string unlocked = Root + "{11111111-1111-1111-1111-111111111111}";
  ASSERT_EQ(mkdir(unlocked.c_str(), 0700), 0);
  MakeFile(unlocked + "/data", "x");
  // A lock file whose folder is gone.
  const std::string orphanLock = Root + "{22222222-2222-2222-2222-222222222222}.lock";
  MakeFile(orphanLock, "");

  int report[2];
  int hold[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(hold), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(report[0]);
    close(hold[1]);
    const std::string path = N(AllocTempDir(false, false)) + "\n";
    if (write(report[1], path.data(), path.size()) < 0) _exit(1);
    char c;
    while (read(hold[0], &c, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(report[1]);
  close(hold[0]);
  std::string held;
  char c;
  while (read(report[0], &c, 1) == 1 && c != '\n') held += c;
  close(report[0]);
  ASSERT_FALSE(held.empty());
  MakeFile(held + "/work", "in use");

  const auto probe = [&] {
    return ChildLines([&] {
      const std::string own = N(AllocTempDir(false, false));
      Say("held " + YesNo(Exists(held + "/work")) + " " + YesNo(Exists(held + ".lock")));
      Say("unlocked " + YesNo(Exists(unlocked + "/data")));
      Say("orphan lock " + YesNo(Exists(orphanLock)));
      Say("own " + YesNo(!own.empty() && Exists(own)));
    });
  };
  EXPECT_EQ(probe(), (std::vector<std::string>{"held yes yes", "unlocked yes", "orphan lock no", "own yes"}));

  kill(holder, SIGKILL);
  int status = 0;
  while (waitpid(holder, &status, 0) < 0 && errno == EINTR) {
  }
  close(hold[1]);
  EXPECT_TRUE(Exists(held + "/work"));
  EXPECT_TRUE(Exists(held + ".lock"));

  EXPECT_EQ(probe(), (std::vector<std::string>{"held no no", "unlocked yes", "orphan lock no", "own yes"}));
}

TEST_F(TempManager, UnwritableCacheRootReportsAndGivesUp) {
  // A file where the caches folder should be: no folder can be made below it, whoever runs the test.
  MakeFile(FCache, "not a folder");
  const test::TChildResult r = test::RunInChild([] { Say("result=" + N(AllocTempDir(true, false))); });
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Output.find("Assertion: VendorTemp Create Error: " + Root + " at "), std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("Assertion: Temp Path not Found at "), std::string::npos);
  EXPECT_NE(r.Output.find("Assertion: AllocTempDir: no temporary folder could be made in " + Root),
            std::string::npos);
  EXPECT_NE(r.Output.find("result=\n"), std::string::npos);
}

TEST_F(TempManager, WithoutRootNameFoldersHaveNoLockFiles) {
  const std::string cacheDir = FCache + "/" + N(GetAppID()) + "/";
  const auto lines = ChildLines([cacheDir] {
    VENDORTEMPNAME.clear();
    const std::string a = N(AllocTempDir(false, false));
    Say("in cache " + YesNo(a.rfind(cacheDir, 0) == 0 && a.size() == cacheDir.size() + 38));
    Say("folder " + YesNo(Exists(a)) + ", lock " + YesNo(Exists(a + ".lock")));
    const bool released = ReleaseTempDir(U(a));
    Say("release " + YesNo(released) + ", gone " + YesNo(!Exists(a)));
  });
  // The caches folder of the application is made only with the first folder, after the check of
  // the root.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("Assertion: Temp Path not Found at ", 0), 0u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"in cache yes", "folder yes, lock no", "release yes, gone yes"}));
}

}  // namespace
}  // namespace orv
