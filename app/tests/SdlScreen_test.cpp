// The desktop's display answers: on the offscreen driver, and on a virtual X server that the test
// starts itself (skipped with a message when Xvfb is missing).

#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/sdl/SdlFormManager.h"
#include "app/wpScreen.h"
#include "imaging/qxImage.h"
#include "testsupport/TestSupport.h"

extern char** environ;

namespace orv {
namespace {

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = dir + "/" + name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::string();
}

// An Xvfb of the test's own; the display number comes through -displayfd once it accepts clients.
class TVirtualX {
 public:
  bool Start(const std::string& xvfb, const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {xvfb.c_str(),   "-displayfd", fd.c_str(), "-screen", "0",
                          screen.c_str(), "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&Pid, xvfb.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      Pid = -1;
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

TEST(SdlScreen, OffscreenDisplaysHaveNonZeroIds) {
  test::TChildResult r = test::RunInChild([] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    FreeScreen();
    TScreen* s = Screen();
    std::printf("count=%d\n", s->GetMonitorsCount());
    for (int32_t i = 0; i < s->GetMonitorsCount(); ++i)
      std::printf("id=%u primary=%d\n", s->GetMonitor(i)->DisplayID, s->GetMonitor(i)->GetPrimary() ? 1 : 0);
    test::TStdOutCapture out;
    TRef<TImage> shot = GetScreenShot(TRect{0, 0, 4, 4});
    std::printf("shot=%d logged=%d\n", shot ? 1 : 0, out.Contains("cannot read the screen") ? 1 : 0);
    FreeScreen();
    std::fflush(stdout);
  });
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("count=1\nid=1 primary=1\n"), std::string::npos) << r.Output;
  // Whether a window is listed decides whether a sample is tried; either way no image comes.
  EXPECT_NE(r.Output.find("shot=0"), std::string::npos) << r.Output;
}

TEST(SdlScreen, VirtualXServerMonitorAndDepth) {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (package xvfb): the X server checks are skipped";
  TVirtualX x;
  ASSERT_TRUE(x.Start(xvfb, "1440x900x24")) << "Xvfb did not start";
  test::TChildResult r = test::RunInChild([&x] {
    setenv("DISPLAY", x.Display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::printf("no video: %s\n", SDL_GetError());
      return;
    }
    FreeScreen();
    TScreen* s = Screen();
    std::printf("count=%d\n", s->GetMonitorsCount());
    if (s->GetMonitorsCount() > 0) {
      const TRect b = s->GetMonitor(0)->GetBoundsRect();
      std::printf("bounds=%d,%d,%d,%d\n", b.Left, b.Top, b.Right, b.Bottom);
    }
    std::printf("bpp=%d\n", s->GetScreenBPP());
    TViewWrapper* w = GetCocoaWrapper(nullptr, nullptr, nullptr, nullptr, true);
    std::printf("scale=%g\n", w->GetScaleX());
    TRef<TImage> shot = GetScreenShot(TRect{10, 10, 10, 20});
    if (shot) {
      TBitmap* b = shot->GetOriginalBitmap();
      std::vector<TFColor> px(1);
      b->GetPixels24(px, 0, 0, 0, 1);
      std::printf("shot=%dx%d colour=%06X\n", b->Width, b->Height, FColorToInt(px[0]));
    }
    w->ReleaseWindow();
    FreeScreen();
    std::fflush(stdout);
  });
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("count=1\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("bounds=0,0,1440,900\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("bpp=24\n"), std::string::npos) << r.Output;
  // Xvfb's root is black; a zero-width rectangle still gives two pixels.
  EXPECT_NE(r.Output.find("shot=2x10 colour=000000"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace orv
