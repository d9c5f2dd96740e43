// The desktop's answers for the screen service: SDL's display list, bounds and desktop modes; the
// application's recorded pointer; display-sleep blocking; and screen samples and the depth of a
// palette screen from the X server.

#include <memory>
#include <string>

#include <SDL.h>

#include "app/qxApplication.h"
#include "app/sdl/SdlApplication.h"
#include "app/sdl/SdlFormManager.h"
#include "app/sdl/SdlWaylandDesktop.h"
#include "app/sdl/SdlX11Sample.h"
#include "app/wpScreen.h"

namespace orv {

void InstallSdlDisplayProvider();

namespace {

int32_t BitsOf(uint32_t mask) {
  return __builtin_popcount(mask);
}

class TSdlDisplayProvider : public TDisplayProvider {
 public:
  // Display ids are the SDL display index + 1: 0 means "none" to the 3D layer.
  std::vector<uint32_t> GetDisplays() override {
    std::vector<uint32_t> ids;
    const int n = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 0;
    for (int i = 0; i < n; ++i) ids.push_back(static_cast<uint32_t>(i + 1));
    return ids;
  }
  uint32_t GetMainDisplay() override { return 1; }
  TDisplayRect GetDisplayBounds(uint32_t display) override {
    SDL_Rect r{};
    if (display == 0 || SDL_GetDisplayBounds(static_cast<int>(display) - 1, &r) != 0)
      return TDisplayRect{0, 0, 0, 0};
    return TDisplayRect{double(r.x), double(r.y), double(r.w), double(r.h)};
  }
  TDisplayRect GetDisplayUsableBounds(uint32_t display) override {
    SDL_Rect r{};
    if (display == 0 || SDL_GetDisplayUsableBounds(static_cast<int>(display) - 1, &r) != 0 || r.w <= 0 ||
        r.h <= 0)
      return GetDisplayBounds(display);
    return TDisplayRect{double(r.x), double(r.y), double(r.w), double(r.h)};
  }
  TSize GetDisplayPixels(uint32_t display) override {
    const TDisplayRect r = GetDisplayBounds(display);
    return TSize{static_cast<int32_t>(r.W), static_cast<int32_t>(r.H)};
  }
  int32_t GetColorBits(uint32_t display) override {
    // The program tests the display before its application starts SDL's video: the depth is then
    // read with the video subsystem started for the question alone. A desktop where SDL's video
    // cannot start is no display: the application's start says why.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !SettleWaylandVideo().empty()) return 0;
    const bool started = !SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    const int32_t bits = DesktopColorBits(display);
    if (started) {
      // The application starts the video again soon: an X server that would start over as SDL's
      // connections go would refuse its connections for a moment (and the start with them).
      const char* driver = SDL_GetCurrentVideoDriver();
      if (driver && std::string(driver) == "x11") HoldX11Server();
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return bits;
  }
  static int32_t DesktopColorBits(uint32_t display) {
    SDL_DisplayMode m{};
    if (display == 0 || SDL_GetDesktopDisplayMode(static_cast<int>(display) - 1, &m) != 0) return 0;
    // SDL names no pixel format for an X screen of palette colours (256 or 16): the server tells its
    // depth, which a depth of 0 (no display) must not hide.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (m.format == SDL_PIXELFORMAT_UNKNOWN && driver && std::string(driver) == "x11") return X11RootDepth();
    int bpp = 0;
    uint32_t r = 0, g = 0, b = 0, a = 0;
    if (!SDL_PixelFormatEnumToMasks(m.format, &bpp, &r, &g, &b, &a)) return 0;
    return BitsOf(r) + BitsOf(g) + BitsOf(b);
  }
  double GetRefreshRate(uint32_t display) override {
    SDL_DisplayMode m{};
    if (display == 0 || SDL_GetDesktopDisplayMode(static_cast<int>(display) - 1, &m) != 0) return 0;
    return m.refresh_rate;
  }
  bool GetFirstWindowScale(double& sx, double& sy) override {
    if (CocoaFormList.empty()) return false;
    auto* w = dynamic_cast<TViewWrapper*>(CocoaFormList[0].Get());
    // A window made without a view has no scale to give.
    if (!w || w->GetScaleX() <= 0 || w->GetScaleY() <= 0) return false;
    sx = w->GetScaleX();
    sy = w->GetScaleY();
    return true;
  }
  bool GetRecordedMouse(double& x, double& y) override {
    auto* app = dynamic_cast<TSdlApplication*>(App);
    if (!app || !app->GetWrapper()) return false;
    x = app->GetWrapper()->MouseX;
    y = app->GetWrapper()->MouseY;
    return x > -2147483647;
  }
  // SDL has no notion of an event being processed outside its loop.
  bool GetCurrentMouse(double&, double&) override { return false; }
  TRef<TRefObject> BeginActivity(const std::string& reason) override {
    SDL_SetHint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, reason.c_str());
    SDL_DisableScreenSaver();
    return New<TRefObject>();
  }
  void EndActivity(TRefObject*) override { SDL_EnableScreenSaver(); }
  bool SampleColor(double x, double y, double, double, TFColor& c) override {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string(driver) != "x11") {
      WriteStdOutLine(std::string("GetScreenShot: the ") + (driver ? driver : "missing") +
                      " video driver cannot read the screen");
      return false;
    }
    uint8_t r = 0, g = 0, b = 0;
    if (!X11SampleRootPixel(static_cast<int>(x), static_cast<int>(y), r, g, b)) return false;
    c = FColor(r, g, b);
    return true;
  }
};

}  // namespace

void InstallSdlDisplayProvider() {
  if (!DisplayProvider) DisplayProvider = New<TSdlDisplayProvider>();
}

}  // namespace orv
