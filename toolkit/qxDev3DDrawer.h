#pragma once
// The drawer of every toolkit window: rectangle fills and transformed pictures become draws on the
// window's 3D screen. Each drawing pass of the window's surface is one scene; the clip becomes the
// screen's pixel area (the viewport) while scene units stay window pixels, so fills and pictures are
// placed in window coordinates whatever the clip. Pictures are drawn from the image texture cache,
// one texture per image and window.
//
// The unit's start installs AllocDev3DDrawer in ALLOCFORMDRAWER. Main thread only.

#include <cstdint>

#include "foundation/SysObj.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/Dev3DExt2.h"
#include "toolkit/qxDevDrawer.h"

namespace orv {

class TDrawForm;

// The 3D layer's draw device of one window.
class TDrawDevice2 : public TDrawDevice {
 public:
  // On the native window of the form's controller.
  explicit TDrawDevice2(TDrawForm* form);

  TDrawForm* Form;  // not owned: the window owns its surface and with it this device
};

class TDev3DDrawer : public TDevDrawer {
 public:
  // A device must be given (asserted); the screen is bound to it.
  explicit TDev3DDrawer(TRef<TDrawDevice> device);
  // The texture manager, the screen and the device go, in this order.
  void Dispose() override;

  TDevDrawMode GetDrawMode() override { return ddm_Hardware; }
  // The device follows: its handle, its rectangle and the rectangle's place on the screen.
  void SetDevParams(uint64_t handle, const TRect& r) override;
  // A scene starts; the clip is the whole drawing area.
  void BeginUpdate(const TRect& r) override;
  // Alpha 0 draws nothing; an opaque fill of the whole area clears the screen; otherwise two
  // triangles at depth 0.
  void FillRect(const TRect& r, const TFColorA& color) override;
  void DrawImage(TImage* image, const TRect& clip, const TDrawTransform& transform) override;
  // The scene ends (not presented here).
  TRect EndUpdate() override;
  bool Present(TRefreshParams* params) override;

  // Made on first use.
  TTextureManager6* GetManager();
  void ResetClip();
  // The screen's pixel area becomes R limited to the drawing area (nothing when it is the clip
  // already; an empty result only forgets the clip).
  void SetClip(const TRect& r);

  TRef<TDrawDevice> Device;
  TRef<T3DScreen> Screen;
  TRef<TTextureManager6> Manager;
  TRect ClipRect = EMPTYRECT;
};

// The value of ALLOCFORMDRAWER once the unit started: a hardware surface for the form when the 3D
// layer can run (a software request is served the same way), then the hook it replaced.
bool AllocDev3DDrawer(TDrawForm* form, TDevDrawMode mode);

}  // namespace orv
