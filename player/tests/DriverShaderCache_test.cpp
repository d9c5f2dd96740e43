// The graphics driver's shader cache in a cache folder that cannot hold it: a full or read-only file
// system, a file or a FIFO in the folder's place, a folder that cannot be made. The program runs
// without the cache, says so once in its log, and the show plays to its end. A file system that
// fills while the program starts or plays leaves the cache on and the show plays to its end too. The
// small file systems are mounted in a mount namespace of the program's own (a user namespace too
// where the test is not privileged); a machine that allows neither skips those cases.

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/FileTestUtils.h"
#include "testsupport/OwnX.h"
#include "testsupport/TestSupport.h"

extern char** environ;

namespace orv {
namespace {

using namespace std::chrono_literals;

constexpr auto kEnds = 90s;
// The child's status when it could not mount its file system.
constexpr int kNoMount = 97;

const std::string kShow =
    "[Main]\nminorversion=34\nopt_repeat=close\nopt_scr_full=0\nopt_scr_width=320\nopt_scr_height=180\n"
    "[Times]\nopt_slidescount=2\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
    "[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\nend\n"
    "[Slide2]\nbstyle=1\nbcolor=65280\nobject Container:Root\nend\n";

enum TFolderKind { fk_Full, fk_ReadOnly, fk_File, fk_Fifo, fk_Unmakeable, fk_Makeable, fk_FillsLater };

// Fills the file system of Folder until it refuses; in the child, so only system calls.
void Fill(const std::string& folder) {
  static const char kZeros[4096] = {};
  const std::string fill = folder + "/fill";
  const int fd = open(fill.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  while (write(fd, kZeros, sizeof(kZeros)) == ssize_t(sizeof(kZeros))) {
  }
  close(fd);
}

// Writes Text to the file Path; in the child, so only system calls.
bool WriteAll(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  return ok;
}

// A mount namespace of this process's own: directly where the process may mount, else in a user
// namespace that maps the user to itself. Only system calls: it runs between fork and exec.
bool OwnMountNamespace(const std::string& uidMap, const std::string& gidMap) {
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!WriteAll("/proc/self/setgroups", "deny") || !WriteAll("/proc/self/uid_map", uidMap) ||
        !WriteAll("/proc/self/gid_map", gidMap))
      return false;
  }
  return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

struct TRun {
  std::optional<int> Ended;
  std::string Out;
};

// The program on the show with XDG_CACHE_HOME at Folder; for the full and read-only kinds Folder is a
// file system of 64 kB mounted for the program alone, for the kind that fills later one of 4 MB (room
// for the cache) that a process of the program's namespace fills FillAfter after the program starts.
TRun RunWithCacheFolder(const test::TTempDir& dir, const std::string& folder, TFolderKind kind,
                        std::chrono::milliseconds fillAfter = {}) {
  const std::string show = dir.File("show.zyl");
  test::MakeFile(show, kShow);
  const std::string outFile = dir.File("out.txt");
  std::vector<std::string> args = {ORV_PLAYER_PROGRAM, "-filename", show, "-log"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool dropped = false;
    for (const char* name :
         {"XDG_CACHE_HOME=", "MESA_SHADER_CACHE_DIR=", "MESA_GLSL_CACHE_DIR=", "MESA_SHADER_CACHE_DISABLE=",
          "MESA_GLSL_CACHE_DISABLE=", "ASAN_OPTIONS=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER="})
      dropped = dropped || entry.rfind(name, 0) == 0;
    if (!dropped) env.push_back(entry);
  }
  for (const std::string& e :
       {"XDG_CACHE_HOME=" + folder, std::string("SDL_VIDEODRIVER=offscreen"),
        std::string("SDL_AUDIODRIVER=dummy"), std::string("ASAN_OPTIONS=detect_leaks=0")})
    env.push_back(e);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string uidMap = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1";
  const std::string gidMap = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1";
  const bool mounted = kind == fk_Full || kind == fk_ReadOnly || kind == fk_FillsLater;
  const timespec fillPause{time_t(fillAfter.count() / 1000), long(fillAfter.count() % 1000) * 1000000};

  const pid_t pid = fork();
  if (pid == 0) {
    if (mounted) {
      if (!OwnMountNamespace(uidMap, gidMap) ||
          mount("tmpfs", folder.c_str(), "tmpfs", kind == fk_ReadOnly ? MS_RDONLY : 0,
                kind == fk_FillsLater ? "size=4m" : "size=64k") != 0)
        _exit(kNoMount);
      if (kind == fk_Full) Fill(folder);
      if (kind == fk_FillsLater) {
        // A process of the program's mount namespace that fills the file system while the program
        // starts or plays; the program goes on in this process.
        const pid_t filler = fork();
        if (filler < 0) _exit(kNoMount);
        if (filler == 0) {
          nanosleep(&fillPause, nullptr);
          Fill(folder);
          _exit(0);
        }
      }
    }
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || in < 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  TRun run;
  if (pid < 0) return run;
  const int pidFd = int(syscall(SYS_pidfd_open, pid, 0));
  if (pidFd < 0 || !test::WaitReadable(pidFd, kEnds)) kill(pid, SIGKILL);
  if (pidFd >= 0) close(pidFd);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && (WIFEXITED(status) || WIFSIGNALED(status)))
    run.Ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.Out = test::FileContent(outFile);
  return run;
}

size_t Count(const std::string& text, const std::string& fragment) {
  size_t n = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
  return n;
}

struct TCacheCase {
  const char* Name;
  TFolderKind Kind;
  // What the log says about the folder; empty: the driver keeps its cache there.
  const char* Reason;
};

// Runs the program with the case's cache folder; false when the machine could not mount the case's
// file system.
bool CheckCase(const TCacheCase& c) {
  SCOPED_TRACE(c.Name);
  test::TTempDir dir;
  std::string folder = dir.File("cache");
  switch (c.Kind) {
    case fk_Full:
    case fk_FillsLater:
    case fk_ReadOnly:
      EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
      break;
    case fk_File:
      test::MakeFile(folder, "not a folder");
      break;
    case fk_Fifo:
      EXPECT_EQ(mkfifo(folder.c_str(), 0600), 0);
      break;
    case fk_Unmakeable:
      test::MakeFile(folder, "not a folder");
      folder += "/below";
      break;
    case fk_Makeable:
      break;
  }
  const TRun run = RunWithCacheFolder(dir, folder, c.Kind);
  if (run.Ended == kNoMount) return false;
  EXPECT_TRUE(run.Ended.has_value()) << "the show did not play to its end\n" << run.Out;
  if (!run.Ended) return true;
  EXPECT_EQ(*run.Ended, 0) << run.Out;
  const std::string line = "The graphics driver's shader cache is off: \"" + folder + "\": ";
  if (*c.Reason) {
    EXPECT_EQ(Count(run.Out, line + c.Reason + "\n"), 1u) << run.Out;
  } else {
    EXPECT_EQ(Count(run.Out, line), 0u) << run.Out;
    struct stat info {};
    EXPECT_EQ(stat((folder + "/mesa_shader_cache").c_str(), &info), 0) << "the driver kept no cache there";
  }
  return true;
}

// The driver sized its index there without the blocks and died of SIGBUS at its first write.
TEST(DriverShaderCache, ASmallFileSystemThatCannotHoldTheCacheLeavesItOffAndTheShowPlays) {
  const TCacheCase cases[] = {
      {"a full file system", fk_Full, "no room for the cache (No space left on device)"},
      {"a read-only file system", fk_ReadOnly, "it cannot be written (Read-only file system)"},
  };
  for (const TCacheCase& c : cases)
    if (!CheckCase(c)) GTEST_SKIP() << "this machine lets the test mount no file system of its own";
}

TEST(DriverShaderCache, ACacheFolderThatIsNoFolderLeavesItOffAndTheShowPlays) {
  const TCacheCase cases[] = {
      {"a file", fk_File, "it is not a folder"},
      {"a FIFO", fk_Fifo, "it is not a folder"},
      {"a folder below a file", fk_Unmakeable, "it does not exist and cannot be made"},
      {"a folder the driver makes", fk_Makeable, ""},
  };
  for (const TCacheCase& c : cases) EXPECT_TRUE(CheckCase(c));
}

// The driver had sized its index without its blocks: a file system that filled after the start had
// looked for room killed the program with SIGBUS at the driver's next write to the index.
TEST(DriverShaderCache, AFileSystemThatFillsWhileTheProgramStartsOrPlaysLeavesTheShowPlaying) {
  for (const auto after : {0ms, 150ms, 400ms, 700ms, 1000ms, 1500ms}) {
    SCOPED_TRACE("filled " + std::to_string(after.count()) + " ms after the start");
    test::TTempDir dir;
    const std::string folder = dir.File("cache");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const TRun run = RunWithCacheFolder(dir, folder, fk_FillsLater, after);
    if (run.Ended == kNoMount) GTEST_SKIP() << "this machine lets the test mount no file system of its own";
    ASSERT_TRUE(run.Ended.has_value()) << "the show did not play to its end\n" << run.Out;
    EXPECT_EQ(*run.Ended, 0) << run.Out;
  }
}

}  // namespace
}  // namespace orv
