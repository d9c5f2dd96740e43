// The desktop's display answers: on the offscreen driver, and on a virtual X server that the test
// starts itself (skipped with a message when Xvfb is missing).

#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/sdl/SdlFormManager.h"
#include "app/wpScreen.h"
#include "imaging/qxImage.h"
#include "testsupport/TestSupport.h"
#include "testsupport/VirtualX.h"

namespace orv {
namespace {

// Runs in a child process because the driver is chosen through the environment and SDL's video
// state belongs to the process; neither may reach the other tests.
TEST(SdlScreen, OffscreenDisplaysHaveNonZeroIds) {
  test::TChildResult r = test::RunInChild([] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    // Drops a screen object that may exist already, so that Screen() lists the monitors of the
    // driver just started.
    FreeScreen();
    TScreen* s = Screen();
    std::printf("count=%d\n", s->GetMonitorsCount());
    for (int32_t i = 0; i < s->GetMonitorsCount(); ++i)
      std::printf("id=%u primary=%d\n", s->GetMonitor(i)->DisplayID, s->GetMonitor(i)->GetPrimary() ? 1 : 0);
    test::TStdOutCapture out;
    TRef<TImage> shot = GetScreenShot(TRect{0, 0, 4, 4});
    std::printf("shot=%d logged=%d\n", shot ? 1 : 0, out.Contains("cannot read the screen") ? 1 : 0);
    FreeScreen();
    // Pushes buffered text out before the child ends, so that the parent can read it.
    std::fflush(stdout);
  });
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("count=1\nid=1 primary=1\n"), std::string::npos) << r.Output;
  // Whether a window is listed decides whether a sample is tried; either way no image comes.
  EXPECT_NE(r.Output.find("shot=0"), std::string::npos) << r.Output;
}

// The server's size and depth, 1440x900x24, come back as the monitor's bounds and as the bits per
// pixel. The server is started by the parent, and the child learns its display name through the
// environment.
TEST(SdlScreen, VirtualXServerMonitorAndDepth) {
  const std::string xvfb = test::FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (package xvfb): the X server checks are skipped";
  test::TVirtualX x;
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
    // Without a monitor the bounds line is left out, and the parent's check then fails with the
    // child's output instead of a crash.
    if (s->GetMonitorsCount() > 0) {
      const TRect b = s->GetMonitor(0)->GetBoundsRect();
      std::printf("bounds=%d,%d,%d,%d\n", b.Left, b.Top, b.Right, b.Bottom);
    }
    std::printf("bpp=%d\n", s->GetScreenBPP());
    TViewWrapper* w = GetSdlWrapper(nullptr, nullptr, nullptr, nullptr, true);
    std::printf("scale=%g\n", w->GetScaleX());
    // Left and right are both 10, so the width is zero, while top 10 and bottom 20 give a height
    // of 10.
    TRef<TImage> shot = GetScreenShot(TRect{10, 10, 10, 20});
    if (shot) {
      TBitmap* b = shot->GetOriginalBitmap();
      std::vector<TFColor> px(1);
      // Reads a single pixel, the one at the top left, into a buffer that already has room for it.
      b->GetPixels24(px, 0, 0, 0, 1);
      std::printf("shot=%dx%d colour=%06X\n", b->Width, b->Height, FColorToInt(px[0]));
    }
    // The wrapper was made without a form, so its window is released by hand, while the video
    // driver is still running.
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
