#include "foundation/posix/posixProcess.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixRetry.h"

extern char** environ;

namespace orv {

namespace {

std::mutex ProcessLock;
std::vector<pid_t> Detached;  // under ProcessLock
std::set<pid_t> Started;      // every child started here and not reaped yet; under ProcessLock
// SIGXFSZ is ignored by the process but not by what it starts; set once, before other threads.
bool FileSizeSignalIgnored = false;

void Forget(pid_t pid) {
  std::lock_guard<std::mutex> lock(ProcessLock);
  Started.erase(pid);
}

}  // namespace

int32_t StartProcess(const std::vector<std::string>& argv, int32_t stdoutFd, std::string& error) {
  ReapProcesses();
  if (argv.empty() || argv[0].empty()) {
    error = "no program";
    return -1;
  }
  for (const std::string& a : argv) {
    // A C argument ends at its first zero byte: the child would see another text than the caller's.
    if (a.find('\0') != std::string::npos) {
      error = "an argument holds a zero byte";
      return -1;
    }
  }
  const std::string program = argv[0].find('/') != std::string::npos ? argv[0] : FindProgramOnPath(argv[0]);
  if (program.empty()) {
    error = argv[0] + " was not found";
    return -1;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A child begins with no signal blocked, whatever the starting thread blocks (the player keeps
  // its end signals blocked for the thread that waits for them).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  short flags = POSIX_SPAWN_SETSIGMASK;
  if (FileSizeSignalIgnored) {
    sigset_t fileSize;
    sigemptyset(&fileSize);
    sigaddset(&fileSize, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &fileSize);
    flags |= POSIX_SPAWN_SETSIGDEF;
  }
  posix_spawnattr_setflags(&attributes, flags);
  pid_t pid = -1;
  int rc = 0;
  {
    // Held across the start, so that nobody asking IsStartedProcess sees the child before it is
    // listed.
    std::lock_guard<std::mutex> lock(ProcessLock);
    rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
    if (rc == 0) Started.insert(pid);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error = program + " could not be started: " + std::strerror(rc);
    return -1;
  }
  return static_cast<int32_t>(pid);
}

bool WaitProcess(int32_t pid, int32_t& exitCode) {
  int status = 0;
  const pid_t waited = RetryOnInterrupt([&] { return waitpid(pid, &status, 0); });
  // Reaped, or no child of this process any more: the number may be handed out again.
  if (waited == pid || waited == -1) Forget(pid);
  if (waited != pid) return false;
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
  return true;
}

void DetachProcess(int32_t pid) {
  if (pid <= 0) return;
  {
    std::lock_guard<std::mutex> lock(ProcessLock);
    Detached.push_back(pid);
  }
  ReapProcesses();
}

int32_t ReapProcesses() {
  std::lock_guard<std::mutex> lock(ProcessLock);
  std::erase_if(Detached, [](pid_t pid) {
    int status = 0;
    const pid_t r = RetryOnInterrupt([&] { return waitpid(pid, &status, WNOHANG); });
    // Ended and reaped, or no child of ours any more (reaped elsewhere).
    const bool gone = r == pid || r == -1;
    if (gone) Started.erase(pid);
    return gone;
  });
  return static_cast<int32_t>(Detached.size());
}

bool WaitDetachedProcesses(uint32_t milliseconds) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (ReapProcesses() == 0) return true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= int64_t(milliseconds)) return false;
    const timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  }
}

void IgnoreFileSizeSignal() {
  if (FileSizeSignalIgnored) return;
  struct sigaction previous {};
  // Ignored by whoever started the process: its children inherit that, as they would anyway.
  if (sigaction(SIGXFSZ, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
  signal(SIGXFSZ, SIG_IGN);
  FileSizeSignalIgnored = true;
  // A library's fork (a message box, a helper it runs) goes on as a program of its own.
  pthread_atfork(nullptr, nullptr, [] { signal(SIGXFSZ, SIG_DFL); });
}

bool IsStartedProcess(int32_t pid) {
  std::lock_guard<std::mutex> lock(ProcessLock);
  return Started.contains(pid);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace orv
