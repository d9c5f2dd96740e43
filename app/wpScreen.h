#pragma once
// The displays as the program sees them: monitors and where they are, size, work area, colour
// depth, refresh rate and pixel density of the main display, the scale of the first window, the
// mouse position in screen pixels, a colour sample of the screen, and the blocking of display sleep.
// One TScreen, made on first use by Screen(), serves the whole program.
//
// Every coordinate handed out is in backing pixels: display points times the first window's scale,
// origin at the top left of the main display. The native answers come from a TDisplayProvider; the
// SDL unit installs its own at start, tests install a fake.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/AppPorting.h"
#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"

namespace orv {

class TImage;

// A rectangle in display points.
struct TDisplayRect {
  double X;
  double Y;
  double W;
  double H;
};

// What the desktop tells about its displays. Display ids are never 0.
class TDisplayProvider : public TRefObject {
 public:
  // The active displays in the desktop's order.
  virtual std::vector<uint32_t> GetDisplays() = 0;
  virtual uint32_t GetMainDisplay() = 0;
  virtual TDisplayRect GetDisplayBounds(uint32_t display) = 0;
  // The part of a display that windows may take: without the desktop's panels and docks. The whole
  // display where the desktop names no such part.
  virtual TDisplayRect GetDisplayUsableBounds(uint32_t display) { return GetDisplayBounds(display); }
  virtual TSize GetDisplayPixels(uint32_t display) = 0;
  // Red, green and blue bits of the current mode.
  virtual int32_t GetColorBits(uint32_t display) = 0;
  // 0 when the display reports none.
  virtual double GetRefreshRate(uint32_t display) = 0;
  // The scales of the first window of the window list; false when it has none.
  virtual bool GetFirstWindowScale(double& sx, double& sy) = 0;
  // The pointer position recorded at the last native event (points); false before any.
  virtual bool GetRecordedMouse(double& x, double& y) = 0;
  // The pointer position now, when the desktop is processing an event; false otherwise.
  virtual bool GetCurrentMouse(double& x, double& y) = 0;
  // Starts keeping the displays awake; a token for EndActivity, nil when refused.
  virtual TRef<TRefObject> BeginActivity(const std::string& reason) = 0;
  virtual void EndActivity(TRefObject* token) = 0;
  // The colour of the screen at a point (points); false when the screen cannot be read.
  virtual bool SampleColor(double x, double y, double w, double h, TFColor& c) = 0;
};

// The desktop's provider is the hook DisplayProvider of app/AppPorting.h.

// The unit's own TMonitor, apart from the synchronisation monitor of the foundation.
namespace wpScreen {

class TMonitor {
 public:
  TMonitor(uint32_t displayID, int32_t index) : DisplayID(displayID), Index(index) {}
  TRect GetBoundsRect() const;
  // The display's usable part, which a window is placed in.
  TRect GetWorkAreaRect() const;
  bool GetPrimary() const;

  uint32_t DisplayID;
  int32_t Index;
};

}  // namespace wpScreen

using TScreenMonitor = wpScreen::TMonitor;

constexpr TSize DefaultPPI{96, 96};

class TScreen : public TRefObject {
 public:
  TScreen();
  void Dispose() override;

  void UpdateInfo();
  int32_t GetMonitorsCount() const { return static_cast<int32_t>(Monitors.size()); }
  TScreenMonitor* GetMonitor(int32_t index) const;
  int32_t FindSuperiorMonitorIndex(const TRect& r) const;
  TScreenMonitor* FindSuperiorMonitor(const TRect& r) const;
  double RetinaScale() const;
  TSize GetScreenSize() const;
  TRect GetWorkArea() const;
  TRect GetCenteredWindowPlacement(int32_t width, int32_t height) const;
  TRect GetDesktopWindowRect() const;
  int32_t GetScreenBPP() const;
  int32_t GetVRate() const;
  TSize GetPPI() const;
  TPoint GetMousePos() const;
  void SetBlockPowerSave(bool value);
  bool GetBlockPowerSave() const { return BlockPowerSave; }

 private:
  bool BlockPowerSave = false;  // NOLINT(readability-identifier-naming): the design's name
  std::vector<std::unique_ptr<TScreenMonitor>>
      Monitors;               // NOLINT(readability-identifier-naming): the design's name
  uint32_t MainDisplay = 0;   // NOLINT(readability-identifier-naming): the design's name
  TRef<TRefObject> Activity;  // NOLINT(readability-identifier-naming): the design's name
};

// The program's screen service, made on first call.
TScreen* Screen();
// Frees the screen service; the next Screen() makes a new one (tests change providers this way).
void FreeScreen();
// A one-colour image of R's size (at least 2 × 2) in the colour under R's top-left corner, named
// "CocoaScreenShot"; nil when the screen cannot be read.
TRef<TImage> GetScreenShot(const TRect& r);

// Rounds halves to even, as the display geometry does.
int32_t NearestInt(double v);

}  // namespace orv
