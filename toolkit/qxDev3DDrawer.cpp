/*
 * Turns a window's fills and pictures into draws on a 3D screen bound to the window's device. A
 * pass runs BeginUpdate, the draws, EndUpdate and then Present; SetDevParams must have given the
 * drawing area first, because clips and clears are measured against Size. ClipRect holds the pixel
 * area last given to the screen, or is empty when that must be set again. The allocation hook
 * joins drawer, surface and form.
 */
#include "toolkit/qxDev3DDrawer.h"

#include <algorithm>
#include <span>
#include <utility>

#include "app/wpScreen.h"
#include "foundation/qxUnits.h"
#include "render3d/qxDev3DImageUtils.h"
#include "toolkit/qxDrawForm.h"

namespace orv {

namespace {

TAllocFormDrawerProc PrevAllocFormDrawer = nullptr;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDrawDevice2

TDrawDevice2::TDrawDevice2(TDrawForm* form)
    : TDrawDevice(form && form->GetController() ? form->GetController()->GetHandle() : 0), Form(form) {}

// ---------------------------------------------------------------------------------------------
// TDev3DDrawer

TDev3DDrawer::TDev3DDrawer(TRef<TDrawDevice> device) : Device(std::move(device)) {
  ORV_ASSERT(Device != nullptr, "");
  Screen = New<T3DScreen>();
  if (Device) Screen->AssignDevice(Device.Get());
}

void TDev3DDrawer::Dispose() {
  Manager = nullptr;
  Screen = nullptr;
  Device = nullptr;
  TDevDrawer::Dispose();
}

void TDev3DDrawer::SetDevParams(uint64_t handle, const TRect& r) {
  TDevDrawer::SetDevParams(handle, r);
  auto* device = dynamic_cast<TDrawDevice2*>(Device.Get());
  if (!device) return;
  device->Handle = handle;
  const TPoint onScreen = device->Form ? device->Form->ClientToScreen(TPoint{r.Left, r.Top}) : TPoint{0, 0};
  device->SetParams(r, onScreen, false);
}

TTextureManager6* TDev3DDrawer::GetManager() {
  if (!Manager && Screen) Manager = New<TTextureManager6>(Screen.Get());
  return Manager.Get();
}

void TDev3DDrawer::BeginUpdate(const TRect&) {
  if (Screen) Screen->BeginScene();
  // Emptying the clip first gets past SetClip's equality test; with an unchanged window size
  // ResetClip could otherwise return early and the scene would start without its pixel area being
  // set.
  ClipRect = EMPTYRECT;
  ResetClip();
}

TRect TDev3DDrawer::EndUpdate() {
  if (Screen) Screen->EndScene(false);
  return TDevDrawer::EndUpdate();
}

bool TDev3DDrawer::Present(TRefreshParams* params) {
  if (!Screen || !params) return false;
  return Screen->Present(std::span<const TRect>(&params->Rect, 1), 1);
}

void TDev3DDrawer::ResetClip() {
  SetClip(TRect{0, 0, Size.cx, Size.cy});
}

void TDev3DDrawer::SetClip(const TRect& r) {
  if (IsEqualRects(r, ClipRect)) return;
  TRect limited;
  // An empty result leaves the screen's state alone, so ClipRect must not keep the old area:
  // emptying it makes the next real clip reach the screen.
  if (!IntersectRect(limited, r, TRect{0, 0, Size.cx, Size.cy})) {
    ClipRect = EMPTYRECT;
    return;
  }
  ClipRect = limited;
  const float w = float(limited.Right - limited.Left), h = float(limited.Bottom - limited.Top);
  if (Screen)
    Screen->SetScreenState(TScreenState{limited, TFloatRect{0, 0, w, h}, TFloatSize{w, h}, {0, 0}, 0, 0});
}

void TDev3DDrawer::FillRect(const TRect& r, const TFColorA& color) {
  if (color.A == 0 || !Screen) return;
  // A fill reaching outside the clip widens it to the whole area: with a clip of 0,0,50,50 a fill
  // of 40,40,80,80 resets it, while 10,10,20,20 leaves it.
  if (!RectInRect(ClipRect, r)) ResetClip();
  const TRect whole{0, 0, Size.cx, Size.cy};
  if (color.A == 255 && RectInRect(r, whole)) {
    Screen->ClearEx(color, r);
    return;
  }
  const float l = float(r.Left), t = float(r.Top), rr = float(r.Right), b = float(r.Bottom);
  Screen->Draw2Triangles(T3DPoint{l, t, 0}, T3DPoint{rr, t, 0}, T3DPoint{l, b, 0}, T3DPoint{rr, b, 0}, color,
                         color, color, color);
}

void TDev3DDrawer::DrawImage(TImage* image, const TRect& clip, const TDrawTransform& transform) {
  if (!image || !Screen) return;
  if (!IsEqualRects(clip, ClipRect)) SetClip(clip);
  TImageTexStore* store = GetImageTexStore(image);
  TTextureManager6* manager = GetManager();
  TImageTex* tex = store && manager ? store->GetTex(manager, image) : nullptr;
  if (!tex) return;
  // An opacity of 0.2 gives 51; 1.5 would give 383 and is held at 255. The texture comes from the
  // image's store and can be drawn again, so its settings are written before each draw.
  tex->Alpha = std::clamp(NearestInt(double(transform.Opacity) * 255), 0, 255);
  tex->PointFiltering = transform.Nearest;
  tex->Anisotropic = true;
  tex->AntialiasEdges = false;
  tex->UseTint = false;
  const float cw = float(ClipRect.Right - ClipRect.Left), ch = float(ClipRect.Bottom - ClipRect.Top);
  tex->DrawQuad(transform.Offset, TFloatPoint{0, 0}, T3DPoint{cw / 2, ch / 2, -ch}, transform.VX,
                transform.VY);
}

// ---------------------------------------------------------------------------------------------
// The hook

bool AllocDev3DDrawer(TDrawForm* form, TDevDrawMode mode) {
  bool made = false;
  if (form && mode == ddm_Hardware && IS3DENABLED && IS3DENABLED()) {
    TRef<TDrawDevice> device = New<TDrawDevice2>(form);
    form->SetSurface(New<TDevDrawSurface>(New<TDev3DDrawer>(std::move(device))));
    made = true;
  }
  const bool result = PrevAllocFormDrawer ? PrevAllocFormDrawer(form, mode) : made;
  // A software request that got nothing is repeated as a hardware one, which cannot recurse
  // further. With no earlier hook and the 3D layer enabled, the first round makes nothing and the
  // second sets the surface.
  if (!result && mode == ddm_Software) return AllocDev3DDrawer(form, ddm_Hardware);
  return result;
}

namespace {

void StartDev3DDrawer() {
  PrevAllocFormDrawer = ALLOCFORMDRAWER;
  ALLOCFORMDRAWER = &AllocDev3DDrawer;
}

void EndDev3DDrawer() {
  // Restored only while this unit's hook is the installed one; a hook set over it later stays in
  // place.
  if (ALLOCFORMDRAWER == &AllocDev3DDrawer) ALLOCFORMDRAWER = PrevAllocFormDrawer;
  PrevAllocFormDrawer = nullptr;
}

const TUnitRegistration Dev3DDrawerUnit(uo_qxDev3DDrawer, "qxDev3DDrawer", &StartDev3DDrawer,
                                        &EndDev3DDrawer);

}  // namespace

}  // namespace orv
