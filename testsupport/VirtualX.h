#pragma once
// A virtual X server of a test's own (Xvfb), for the window tests that need a real X display, and the
// search of a program on PATH. Started without a shell; the server goes with the object.

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/posix/posixFileAPI.h"
#include "testsupport/Spawn.h"
#include "testsupport/TestSupport.h"

extern char** environ;

namespace orv::test {

// The full path of an executable on PATH; empty when there is none.
inline std::string FindProgram(const std::string& name) {
  return FindProgramOnPath(name);
}

// Runs a program (its full path first, then its arguments; no shell) with its standard output
// dropped, and waits for it to end: its exit status, -1 when it did not start or did not exit
// normally.
inline int RunProgram(const std::vector<std::string>& args) {
  TSpawnOptions options;
  options.Out = TChildStream::Null();
  return WaitExitCode(Spawn(args, options)).value_or(-1);
}

// An Xvfb of the test's own; the display number comes through -displayfd once it accepts clients.
class TVirtualX {
 public:
  TVirtualX() = default;
  TVirtualX(const TVirtualX&) = delete;
  TVirtualX& operator=(const TVirtualX&) = delete;

  // ResetWhenIdle: the server starts over whenever its last client leaves, as a server started by
  // hand does, and refuses the clients that come meanwhile; the tests' servers otherwise run with
  // -noreset, so that a test's own short connections cannot end in such a refusal.
  bool Start(const std::string& xvfb, const std::string& screen, bool resetWhenIdle = false) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    TSpawnOptions options;
    options.Err = TChildStream::Null();
    options.Close = {fds[0]};
    std::vector<std::string> args = {xvfb, "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
    if (!resetWhenIdle) args.push_back("-noreset");
    Pid = Spawn(args, options);
    close(fds[1]);
    if (Pid < 0) {
      close(fds[0]);
      return false;
    }
    // Xvfb writes the number and a line end when ready; end of file means it gave up.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    Display = ":" + number;
    return true;
  }
  ~TVirtualX() {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
    }
  }
  pid_t Pid = -1;
  std::string Display;
};

// An X display for a window test: the session's own when there is one, else an Xvfb of the test's
// own started in X. Empty, with the reason in Skip, when there is none.
inline std::string DisplayForTest(TVirtualX& x, std::string& skip) {
  const char* current = std::getenv("DISPLAY");
  if (current && *current) return current;
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) {
    skip = "Xvfb is not installed (package xvfb) and no X server runs";
    return {};
  }
  if (!x.Start(xvfb, "640x480x24")) {
    skip = "Xvfb did not start";
    return {};
  }
  return x.Display;
}

// Runs this test program again, only the tests Filter names, on the X display with SDL's x11 driver
// and the Extra variables (NAME=value); Output receives what it wrote to standard output. True when
// it ended with status 0. SDL's x11 driver keeps a D-Bus connection for the process's life, so the
// child does not check for leaks.
inline bool RunSelfOnDisplay(const std::string& filter, const std::string& display,
                             const std::vector<std::string>& extra, std::string& output) {
  std::vector<std::string> env{"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"};
  env.insert(env.end(), extra.begin(), extra.end());
  return RunSelf(filter, {"DISPLAY", "SDL_VIDEODRIVER"}, env, output);
}

// Runs this test program again, only the tests Filter names, as RunSelfOnDisplay runs it on the
// display DisplayForTest gives, for a test whose child reads a window back from the server. Skip
// receives the reason to skip the test: no X server, or a child that found no video ("no video" in
// its output). True when the child ended with status 0.
inline bool RunSelfOnTestDisplay(const std::string& filter, const std::vector<std::string>& extra,
                                 std::string& output, std::string& skip) {
  TVirtualX x;
  const std::string display = DisplayForTest(x, skip);
  if (display.empty()) return false;
  const bool ran = RunSelfOnDisplay(filter, display, extra, output);
  if (ran && output.find("no video") != std::string::npos) skip = output;
  return ran;
}

// Runs this test program again, only the tests Filter names, on an Xvfb of its own (Screen such as
// "640x480x24"), for a test that sends a window real key presses with xdotool: the server's keyboard
// gets Layout first when one is given (setxkbmap, with the Menu key as the Compose key), and the
// child runs as RunSelfOnDisplay runs it. Skip receives the reason to skip the test when Xvfb,
// xdotool or setxkbmap (with a layout) is not installed; Output what the child wrote, or the step
// that failed. True when the child ended with status 0.
inline bool RunSelfOnOwnX(const std::string& filter, const std::string& screen, const std::string& layout,
                          const std::vector<std::string>& extra, std::string& output, std::string& skip) {
  const std::string xvfb = FindProgram("Xvfb");
  const std::string setxkbmap = layout.empty() ? std::string() : FindProgram("setxkbmap");
  if (xvfb.empty() || FindProgram("xdotool").empty() || (!layout.empty() && setxkbmap.empty())) {
    skip = layout.empty()
               ? "Xvfb or xdotool is not installed (packages xvfb, xdotool)"
               : "Xvfb, xdotool or setxkbmap is not installed (packages xvfb, xdotool, x11-xkb-utils)";
    return false;
  }
  TVirtualX x;
  if (!x.Start(xvfb, screen)) {
    output = "Xvfb did not start";
    return false;
  }
  if (!layout.empty() &&
      RunProgram({setxkbmap, "-display", x.Display, "-layout", layout, "-option", "compose:menu"}) != 0) {
    output = "setxkbmap could not set the layout " + layout;
    return false;
  }
  return RunSelfOnDisplay(filter, x.Display, extra, output);
}

}  // namespace orv::test
