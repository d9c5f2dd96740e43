/*
 * Captures what a test writes, in this process or in a child, and provides temporary folders.
 * Captures in this process share one hook and one list of lines under a mutex, while RunInChild
 * and RunSelf read a child's standard output through a pipe to its end before they wait for the
 * child.
 */
#include "testsupport/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>

#include <sys/wait.h>
#include <unistd.h>

#include "foundation/SysObj.h"
#include "foundation/posix/posixRetry.h"
#include "foundation/qxUnits.h"
#include "testsupport/Spawn.h"

namespace orv::test {

namespace {

std::mutex CaptureMutex;
std::vector<std::string> Captured;
// How many captures are alive: the first empties the list and the last removes the hook, so nested
// ones see and clear the same lines.
int CaptureDepth = 0;

void CaptureHook(std::string_view line) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  Captured.emplace_back(line);
}

}  // namespace

TStdOutCapture::TStdOutCapture() {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (CaptureDepth++ == 0) Captured.clear();
  StdOutHook = CaptureHook;
}

TStdOutCapture::~TStdOutCapture() {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (--CaptureDepth == 0) StdOutHook = nullptr;
}

std::vector<std::string> TStdOutCapture::Lines() const {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  return Captured;
}

std::string TStdOutCapture::Text() const {
  std::string text;
  // Lines takes the mutex and returns a copy; locking here as well would deadlock, as the mutex is
  // not recursive.
  for (const auto& line : Lines()) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

void TStdOutCapture::Clear() {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  Captured.clear();
}

bool TStdOutCapture::Contains(const std::string& fragment) const {
  for (const auto& line : Lines())
    if (line.find(fragment) != std::string::npos) return true;
  return false;
}

TChildResult RunInChild(const std::function<void()>& body, bool runUnitEnds) {
  TChildResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  // Text still buffered at the fork would be copied into the child and come out a second time, in
  // its pipe.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    // An inherited capture hook would store the lines in the child's own memory, where the parent
    // never sees them.
    StdOutHook = nullptr;
    body();
    if (runUnitEnds) RunUnitFinalizations();
    std::fflush(stdout);
    // Leaves without exit handlers or static destructors, which belong to the parent's test run;
    // the flush above is therefore needed.
    _exit(0);
  }
  // The read loop ends only when every write end is closed, ours included.
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = RetryOnInterrupt([&] { return read(fds[0], buf, sizeof buf); })) > 0)
    result.Output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after reading: a child that fills the pipe blocks until someone empties it, and
  // would never end.
  RetryOnInterrupt([&] { return waitpid(pid, &status, 0); });
  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  return result;
}

bool RunSelf(const std::string& filter, const std::vector<std::string>& drop,
             const std::vector<std::string>& extra, std::string& output) {
  // Options already set are kept and ours goes last, where it wins: "a=1" becomes
  // "a=1:detect_leaks=0".
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> set{std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                               "detect_leaks=0"};
  set.insert(set.end(), extra.begin(), extra.end());
  int fds[2];
  if (pipe(fds) != 0) return false;
  TSpawnOptions options;
  options.Environment = EnvironmentWith(set, drop);
  options.Out = TChildStream::Descriptor(fds[1]);
  options.Close = {fds[0]};
  // The link is resolved in the child, which still runs this same executable until the exec.
  const pid_t pid = Spawn({"/proc/self/exe", "--gtest_filter=" + filter}, options);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return false;
  }
  char buf[512];
  ssize_t n;
  while ((n = RetryOnInterrupt([&] { return read(fds[0], buf, sizeof buf); })) > 0)
    output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  return WaitExitCode(pid) == 0;
}

TTempDir::TTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "orvtest-XXXXXX").string();
  // mkdtemp fills in the X's in place. When it fails, FPath stays empty and the destructor removes
  // nothing.
  if (char* made = mkdtemp(tmpl.data())) FPath = made;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  if (!FPath.empty()) std::filesystem::remove_all(FPath, ec);
}

std::string TestExecutablePath() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace orv::test
