#pragma once
// The player program as a process of its own for the tests that are about the program: started with
// an environment of the test's choosing and its output in files, its end awaited through a process
// descriptor, signals sent to it. Every wait is bounded: it answers false at its limit instead of
// hanging. The X server such a program runs on is testsupport/OwnX.h's.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/FileTestUtils.h"
#include "testsupport/OwnX.h"
#include "testsupport/Spawn.h"
#include "testsupport/TestSupport.h"

namespace orv::test {

class TPlayerProcess {
 public:
  // Output goes to Dir/<Name>.out and Dir/<Name>.err.
  TPlayerProcess(const TTempDir& dir, const std::string& name)
      : FOutFile(dir.File(name + ".out")), FErrFile(dir.File(name + ".err")) {}
  TPlayerProcess(const TPlayerProcess&) = delete;
  TPlayerProcess& operator=(const TPlayerProcess&) = delete;
  ~TPlayerProcess() {
    if (Pid > 0 && !FEnded) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    if (FPidFd >= 0) close(FPidFd);
  }

  // Starts the program with Args, in Folder when one is given, with this process's environment
  // without the variables named in Drop (and the sanitizer's options: leaks are not looked for, unless
  // Env gives options of its own) and with Env added. SIGTERM,
  // SIGINT and SIGHUP reach it with their default action whatever this process ignores.
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::vector<std::string>& drop = {}, const std::string& folder = {}) {
    std::vector<std::string> all = Launcher;
    all.push_back(ORV_PLAYER_PROGRAM);
    all.insert(all.end(), args.begin(), args.end());
    // The x11 driver keeps a D-Bus connection for the process's life, and a program ended by its
    // signal watcher never reaches the leak check: leaks are the in-process tests' business. A test
    // that gives sanitizer options of its own gives this one with them.
    std::vector<std::string> set = env;
    if (std::none_of(env.begin(), env.end(),
                     [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; }))
      set.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<std::string> dropped = drop;
    dropped.push_back("ASAN_OPTIONS");
    TSpawnOptions options;
    options.Environment = EnvironmentWith(set, dropped);
    options.In = TChildStream::Null();
    options.Out = TChildStream::File(FOutFile);
    options.Err = TChildStream::File(FErrFile);
    options.Folder = folder;
    options.DefaultSignals = true;
    Pid = Spawn(all, options);
    if (Pid < 0) return false;
    FPidFd = int(syscall(SYS_pidfd_open, Pid, 0));
    return FPidFd >= 0;
  }

  // The exit status once the program ended within Limit: its exit code, or 128 + the signal that
  // killed it; nothing when it was still running at the limit.
  std::optional<int> WaitEnd(std::chrono::milliseconds limit) {
    if (!FEnded) {
      if (Pid <= 0 || !WaitReadable(FPidFd, limit)) return std::nullopt;
      int status = 0;
      waitpid(Pid, &status, 0);
      FEnded = true;
      FExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return FExitStatus;
  }

  void Signal(int signal) {
    if (Pid > 0 && !FEnded) kill(Pid, signal);
  }

  std::string Out() const { return FileContent(FOutFile); }
  std::string Err() const { return FileContent(FErrFile); }

  pid_t Pid = -1;
  // The programs, each a full path with its arguments, that the player is started through, each
  // ending in the next (a limit set); none when empty. Set before Start.
  std::vector<std::string> Launcher;

 private:
  std::string FOutFile;
  std::string FErrFile;
  int FPidFd = -1;
  bool FEnded = false;
  int FExitStatus = -1;
};

// Waits until a process (not necessarily a child) has ended, at most Limit; false at the limit. A
// zombie that nobody reaped yet has ended.
inline bool WaitProcessGone(pid_t pid, std::chrono::milliseconds limit) {
  const int fd = int(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  const bool gone = WaitReadable(fd, limit);
  close(fd);
  return gone;
}

}  // namespace orv::test
