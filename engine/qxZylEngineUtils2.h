#pragma once
// The draw controller between the engine and the window's 3D screen: it owns the scene drawer made
// for that screen, keeps the rectangle of the window the show is drawn in, watches the screen for a
// lost render device and reports each frame the state flags the engine's frame step decides on. The
// unit also answers the command-line queries used when the show's window is placed.
//
// Threads: the drawing rectangle is written on the main thread and read by the slide loader thread
// under its own lock; everything else runs on the main thread inside the engine's frame step.

#include <cstdint>

#include "drawing/DrawManager3D3.h"
#include "foundation/SysObj.h"
#include "foundation/qxSets.h"
#include "foundation/vuViziriv2.h"
#include "render3d/Dev3DApp2.h"

namespace orv {

enum TDrawControllerStateItem : uint8_t {
  dcs_Inited,      // the drawer's screen is initialised
  dcs_Reinited,    // the render device was lost since the last report
  dcs_NeedPaint,   // paint the next frame even when nothing changed
  dcs_Active,      // the controller's own screen is initialised
  dcs_FatalError,  // never reported
};
using TDrawControllerState = TSet<TDrawControllerStateItem, 5>;

class TZylDrawController;

// Clears its controller's screen and its own place there when it goes.
class TDeviceKilledMessenger2 : public TRefObject {
 public:
  explicit TDeviceKilledMessenger2(TZylDrawController* controller) : Controller(controller) {}
  void Dispose() override;

  TZylDrawController* Controller;  // the owner
};

class TZylDrawController : public TRefObject {
 public:
  explicit TZylDrawController(T3DScreen* screen);
  void Dispose() override;

  // Makes the drawer on the first call, then lets it make its shaders (once). Every open calls it.
  void Init();
  void OnScreenEvent(TRefObject* sender, int32_t id, TRefObject* data);
  // A paint the animation did not cause (exposed, resized): the next frame is painted in any case.
  void DeviceRefresh(TRefObject* sender);
  TRect GetDrawRect();
  void SetDrawRect(const TRect& rect);
  // The drawing rectangle clipped to the screen's; 0 x 0 when they do not meet.
  TSize GetDrawSize();
  TDrawControllerState GetState();
  // A paint was asked for (DeviceRefresh) or the device was lost since the last GetState.
  bool PaintPending() const { return RefreshRequested || RenderLost; }
  // False without a drawer.
  bool Paint(TDrawItem* item, const TScreenState& state);

  T3DScreen* GetScreen() const { return Screen.Get(); }
  T3DDrawer* GetDrawer() const { return Drawer.Get(); }

 protected:
  friend class TDeviceKilledMessenger2;

  TRef<T3DScreen> Screen;                   // NOLINT(readability-identifier-naming): the design's name
  TRef<T3DDrawer> Drawer;                   // NOLINT(readability-identifier-naming): the design's name
  TRef<TDeviceKilledMessenger2> Messenger;  // NOLINT(readability-identifier-naming): the design's name
  bool RefreshRequested = false;            // NOLINT(readability-identifier-naming): the design's name
  bool RenderLost = false;                  // NOLINT(readability-identifier-naming): the design's name
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TRect DrawRect{0, 0, 0, 0};       // under RectLock
  TRef<TCriticalSection> RectLock;  // NOLINT(readability-identifier-naming): the design's name
  TRef<TScreenEvent> ScreenEvent;   // NOLINT(readability-identifier-naming): the design's name
};

// The switch "desktopalign": the window is placed against the whole desktop, not one monitor.
bool Engine_DesktopAlign();
// The switch "resize".
bool Engine_CanResize();
// The monitor of the show: "display" n gives index n - 1; without a usable n the primary monitor
// (scanned from the last down to index 1), else index 0.
int32_t Engine_GetDisplayNumber();

}  // namespace orv
