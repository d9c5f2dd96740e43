#include "app/sdl/SdlEndSignals.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "app/qxApplication.h"
#include "app/sdl/SdlApplicationWrapper.h"
#include "foundation/posix/posixProcess.h"
#include "foundation/zuVed.h"

namespace orv {

namespace {

// SIGHUP too: the terminal that started the program closed, or the session ended.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How long the orderly end may take before the watcher ends the process itself, so that the program
// is gone within a second of the request however busy it is (a playing show's engine alone may take
// longer to let its workers go).
constexpr std::chrono::milliseconds kEndGrace(700);
// How long the log's end line may take once the grace is over: the end is within a second however the
// write goes.
constexpr std::chrono::milliseconds kEndLineLimit(200);

sigset_t EndSet;
bool Watching = false;
pthread_t MainThread;
pid_t ProcessId = 0;
std::atomic<uint32_t> EndRequestType{0};
std::atomic<int> EndSignal{0};

std::mutex DialogLock;
int32_t DialogPid = 0;  // under DialogLock

void EndDialogProgram(int signal) {
  std::lock_guard<std::mutex> guard(DialogLock);
  if (DialogPid > 0) kill(DialogPid, signal);
}

// Programs a library started (SDL shows its message box in a fork of this program, or in zenity,
// while the main thread waits for it) would stay on the screen after the program. Those the program
// started itself are left alone: a document or program a show opened goes on without the player.
void EndChildrenOfLibraries() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    const int fd =
        open(("/proc/self/task/" + std::string(task->d_name) + "/children").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string list;
    char buffer[512];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) list.append(buffer, size_t(n));
    close(fd);
    size_t at = 0;
    while (at < list.size()) {
      size_t end = list.find(' ', at);
      if (end == std::string::npos) end = list.size();
      pid_t pid = 0;
      const std::from_chars_result parsed = std::from_chars(list.data() + at, list.data() + end, pid);
      at = end + 1;
      if (parsed.ec == std::errc() && pid > 0 && !IsStartedProcess(pid)) kill(pid, SIGKILL);
    }
  }
  closedir(tasks);
}

// A child forked from any thread begins with the end signals unblocked, as any program does: one
// that goes on to start another program (zenity) must be able to end on them. A child of the main
// thread, where libraries show their message boxes, ends with the process however the process ends
// (the main thread lives as long as the process): the watcher's end cannot outrun a box the main
// thread starts while it ends.
void PrepareForkedChild() {
  pthread_sigmask(SIG_UNBLOCK, &EndSet, nullptr);
  if (pthread_equal(pthread_self(), MainThread)) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The process may have ended before the request took hold.
    if (getppid() != ProcessId) _exit(1);
  }
}

// The next end signal's number; 0 when none came before the deadline (none: waits for ever).
int NextSignal(const std::chrono::steady_clock::time_point* deadline) {
  for (;;) {
    int signal = 0;
    if (deadline) {
      const auto left = *deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return 0;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      const timespec wait{time_t(ns / 1000000000), long(ns % 1000000000)};
      signal = sigtimedwait(&EndSet, nullptr, &wait);
    } else {
      signal = sigwaitinfo(&EndSet, nullptr);
    }
    if (signal > 0) return signal;
    if (errno == EINTR) continue;
    return 0;
  }
}

// The log's end line where the program's own end has not written it yet, on a thread of its own: a
// write that cannot go on (the log's lock held by a thread stuck in a write) holds up the end no
// longer than kEndLineLimit.
void WriteEndLineInTime() {
  auto written = std::make_shared<std::promise<void>>();
  std::future<void> done = written->get_future();
  try {
    std::thread([written] {
      try {
        WriteEndBanner();
      } catch (...) {
        // A log that cannot be written ends with what it has.
      }
      written->set_value();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the process ends without the line.
    return;
  }
  done.wait_for(kEndLineLimit);
}

void Watch() {
  const int signal = NextSignal(nullptr);
  if (signal == 0) return;
  const auto deadline = std::chrono::steady_clock::now() + kEndGrace;
  EndSignal = signal;
  // The dialog program is a process of its own: it would stay on the screen after the program.
  EndDialogProgram(SIGTERM);
  if (const uint32_t type = EndRequestType.load()) {
    SDL_Event event{};
    event.type = type;
    event.user.code = SDL_CODE_END_REQUEST;
    SDL_PushEvent(&event);
  }
  // A second signal ends the program at once; otherwise the orderly end did not come in time, and the
  // log still gets its end line.
  if (NextSignal(&deadline) == 0) WriteEndLineInTime();
  EndDialogProgram(SIGKILL);
  EndChildrenOfLibraries();
  _exit(128 + signal);
}

}  // namespace

void WatchSdlEndSignals() {
  if (Watching) return;
  Watching = true;
  sigemptyset(&EndSet);
  for (const int signal : kEndSignals) {
    // A signal ignored by whoever started the program (a background job's SIGINT, nohup) stays so.
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaddset(&EndSet, signal);
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Blocked here, before any other thread exists, the signals stay blocked in every thread started
  // from now on: the kernel holds them for the watcher, whatever the other threads are doing.
  pthread_sigmask(SIG_BLOCK, &EndSet, nullptr);
  MainThread = pthread_self();
  ProcessId = getpid();
  pthread_atfork(nullptr, nullptr, PrepareForkedChild);
  std::thread(Watch).detach();
}

void SetRunningDialogProgram(int32_t pid) {
  std::lock_guard<std::mutex> guard(DialogLock);
  DialogPid = pid;
}

void SetEndRequestEventType(uint32_t type) {
  EndRequestType = type;
}

void PerformEndRequest() {
  const int signal = EndSignal.load();
  if (signal == 0) return;
  ExitCode = 128 + signal;
  if (App) App->Terminate();
}

}  // namespace orv
