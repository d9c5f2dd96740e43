#include "app/sdl/SdlEndSignals.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "app/qxApplication.h"
#include "app/sdl/SdlApplicationWrapper.h"

namespace orv {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT};
// How long the orderly end may take before the watcher ends the process itself, so that the program
// is gone within a second of the request however busy it is (a playing show's engine alone may take
// longer to let its workers go).
constexpr std::chrono::milliseconds kEndGrace(700);

int SignalPipe[2] = {-1, -1};
std::atomic<uint32_t> EndRequestType{0};
std::atomic<int> EndSignal{0};

std::mutex DialogLock;
int32_t DialogPid = 0;  // under DialogLock

void OnEndSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a signal the watcher has not read: nothing is lost.
  [[maybe_unused]] const ssize_t written = write(SignalPipe[1], &number, 1);
  errno = saved;
}

void EndDialogProgram(int signal) {
  std::lock_guard<std::mutex> guard(DialogLock);
  if (DialogPid > 0) kill(DialogPid, signal);
}

std::string LinkTarget(const std::string& path) {
  char buffer[4096];
  const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
  return n > 0 && size_t(n) < sizeof buffer ? std::string(buffer, size_t(n)) : std::string();
}

// Copies of this program that a library forked without starting another program (SDL shows its X11
// message box in one, while the main thread waits for it) would stay on the screen after it.
void EndForksOfThisProgram() {
  const std::string self = LinkTarget("/proc/self/exe");
  DIR* tasks = self.empty() ? nullptr : opendir("/proc/self/task");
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
      const std::string pid = list.substr(at, end - at);
      at = end + 1;
      pid_t number = 0;
      const std::from_chars_result parsed = std::from_chars(pid.data(), pid.data() + pid.size(), number);
      if (parsed.ec == std::errc() && number > 0 && LinkTarget("/proc/" + pid + "/exe") == self)
        kill(number, SIGKILL);
    }
  }
  closedir(tasks);
}

// The next signal's number; 0 when none came before the deadline (none: waits for ever).
int NextSignal(const std::chrono::steady_clock::time_point* deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return 0;
      timeout = static_cast<int>(left.count());
    }
    pollfd p{SignalPipe[0], POLLIN, 0};
    const int ready = poll(&p, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    unsigned char number = 0;
    const ssize_t n = read(SignalPipe[0], &number, 1);
    if (n == 1) return number;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return 0;
  }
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
  NextSignal(&deadline);
  EndDialogProgram(SIGKILL);
  EndForksOfThisProgram();
  _exit(128 + signal);
}

}  // namespace

void WatchSdlEndSignals() {
  if (SignalPipe[0] >= 0) return;
  if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    SignalPipe[0] = SignalPipe[1] = -1;
    WriteStdOutLine("End signals: no pipe for the watcher; the signals keep their default action");
    return;
  }
  // The watcher blocks in poll: only the handler's end of the pipe must never block.
  fcntl(SignalPipe[0], F_SETFL, fcntl(SignalPipe[0], F_GETFL) & ~O_NONBLOCK);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::thread(Watch).detach();
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kEndSignals) {
    // A signal ignored by whoever started the program (a background job's SIGINT, nohup) stays so.
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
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
