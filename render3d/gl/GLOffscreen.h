#pragma once
// A draw device that belongs to no visible window: TGLOffscreenDevice, whose size its owner sets,
// backed by a TDumbWindow, a hidden window with a GL context and no view, registered in the window
// list. A renderer on it draws into its scene target and finishes each frame without presenting; the
// picture is read back through GetBackBuffer and the surface's GetData.

#include <cstdint>

#include "app/AppPorting.h"
#include "render3d/Dev3DCore.h"

namespace orv {

class TDumbWindow : public TRefObject {
 public:
  // Registers a hidden window with a GL context and without a view.
  TDumbWindow();

  TRect GetBoundsRect() const { return BoundsRect; }
  // Stored only: the native window is neither moved nor resized.
  void SetBoundsRect(const TRect& r) { BoundsRect = r; }

  TRect BoundsRect{0, 0, 0, 0};
  int64_t WindowIndex = -1;     // the window's index in the window list
  IGLWindow* Window = nullptr;  // owned by the window list, which keeps it for the whole run
};

class TGLOffscreenDevice : public TRendererDevice {
 public:
  using TRendererDevice::TRendererDevice;
  // A device with handle 0 and its holder, then sized.
  static TRef<TGLOffscreenDevice> Make(int32_t width, int32_t height);
  void Dispose() override;

  // Nothing when (0, 0, width, height) equals the bounds (two empty rectangles are equal); otherwise
  // the holder takes the rectangle, Handle becomes the holder's window index and SetParams
  // reinitialises the renderers.
  void SetSize(int32_t width, int32_t height) override;

  TRef<TDumbWindow> DumbWindow;
};

}  // namespace orv
