/*
 * Runs a window's drawing passes and filters what is painted in them. The form gets its surface
 * from the hook, passes size and handle down through UpdateSurface, and is called back through
 * OnPaint while Refresh has a pass open. Drawing calls shift their frame coordinates by Origin,
 * keep only what meets both Clip and the drawer's update rectangle, and go on to the drawer.
 * Refresh sets Clip when a pass begins and empties it at the end, so calls made after a pass draw
 * nothing, while AddUpdateRect still gathers areas for the next one.
 */
#include "toolkit/qxDrawForm.h"

#include <utility>

#include "app/qxApplication.h"
#include "foundation/qxGuards.h"
#include "imaging/qxImage.h"
#include "text/qxTextServices.h"
#include "toolkit/qxImageTextElement.h"

namespace orv {

TAllocFormDrawerProc ALLOCFORMDRAWER = nullptr;

namespace {

// The plain average of the three channels decides: 0, 128 and 255 give 383 / 3 = 127, which counts
// as dark.
bool IsDarkColor(const TFColor& c) {
  return (int32_t(c.B) + c.G + c.R) / 3 < 128;
}

TRect Shifted(TRect r, const TPoint& p) {
  OffsetRect(r, p.X, p.Y);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDevDrawSurface

TDevDrawSurface::TDevDrawSurface(TRef<TDevDrawer> drawer) {
  if (FONTUTILS) {
    FONTUTILS->GetDefFont(Font);
    Font.Colors.Transparent = false;  // the background is part of the rendering
  }
  TFColor window{};
  GetFormBkColor(window);
  // Text and window both dark, or both light, would make the text hard to read, so the font's two
  // colours change places: black on white becomes white on black over a dark window.
  if (IsDarkColor(Font.Colors.Text) == IsDarkColor(window)) std::swap(Font.Colors.Text, Font.Colors.Back);
  Drawer = std::move(drawer);
  Transform.Reset();
}

void TDevDrawSurface::Dispose() {
  OnPaint = nullptr;
  Drawer = nullptr;
  Transform.Free();
  TDrawSurfaceEx::Dispose();
}

void TDevDrawSurface::SetDevParams(uint64_t handle, const TRect& r) {
  if (Drawer) Drawer->SetDevParams(handle, r);
}

void TDevDrawSurface::AddUpdateRect(const TRect& r) {
  if (!Drawer) return;
  TRect limited;
  if (IntersectRect(limited, r, TRect{0, 0, Drawer->GetWidth(), Drawer->GetHeight()}))
    Drawer->AddUpdateRect(limited);
}

bool TDevDrawSurface::GetUpdRect(TRect& r) {
  if (!Drawer) {
    r = EMPTYRECT;
    return false;
  }
  return IntersectRect(r, Clip, Drawer->UpdateRect);
}

bool TDevDrawSurface::GetUpdRectCliped(TRect& r, const TRect& a) {
  // With Origin at 100,50 an A of 0,0,20,20 becomes 100,50,120,70 before it is cut to the update
  // area.
  return GetUpdRect(r) && IntersectRect(r, r, Shifted(a, Origin));
}

bool TDevDrawSurface::IsRectVisible(const TRect& r) {
  TRect u;
  return GetUpdRect(u) && IsIntersectRect(Shifted(r, Origin), u);
}

void TDevDrawSurface::FillRect(const TRect& r, const TFColorA& color) {
  TRect u;
  if (GetUpdRectCliped(u, r)) Drawer->FillRect(u, color);
}

void TDevDrawSurface::DrawImage(TImage* image, const TRect& clip, int32_t x, int32_t y) {
  if (!image) return;
  Transform.Offset = TFloatPoint{float(x), float(y)};
  DrawImageEx(image, clip, Transform);
}

void TDevDrawSurface::DrawImageEx(TImage* image, const TRect& clip, const TDrawTransform& transform) {
  if (!image || !Drawer) return;
  const TRect box = transform.GetAroundBox(image->Params.Size.cx, image->Params.Size.cy);
  // A picture wholly inside its clip may use the whole update area: no narrowing is needed.
  TRect target;
  // Box and clip are both in frame coordinates, so they are compared before Origin is added; the
  // target is already in window coordinates.
  const bool any = RectInRect(clip, box) ? GetUpdRect(target) : GetUpdRectCliped(target, clip);
  if (!any || !IsIntersectRect(Shifted(box, Origin), target)) return;
  TDrawTransform placed = transform;
  placed.Shift(float(Origin.X), float(Origin.Y));
  Drawer->DrawImage(image, target, placed);
}

void TDevDrawSurface::TextElementOut(TTextElement* element, const TPoint& pos, const TRect& clip) {
  TRect target;
  if (!element || !Drawer || !GetUpdRect(target)) return;
  auto* text = dynamic_cast<TImageTextElement*>(element);
  if (!text) {
    ORV_ASSERT_FAIL("Wrong TextElement type: " + element->ClassName());
    return;
  }
  bool narrowed = false;
  for (int32_t i = 0; i < text->GetRunsCount(); ++i) {
    TPoint offset{0, 0};
    TImage* image = text->GetRunImage(i, offset);
    if (!image) continue;
    const TPoint at{pos.X + offset.X, pos.Y + offset.Y};
    const TRect run = Bounds(at, image->Params.Size);
    // The clip is applied at the first run that sticks out of it and stays in force for the rest;
    // runs drawn before lay wholly inside and needed none. If nothing of the clip is left to
    // repaint, the remaining runs are dropped.
    if (!narrowed && !RectInRect(clip, run)) {
      narrowed = true;
      if (!IntersectRect(target, target, Shifted(clip, Origin))) return;
    }
    if (!IsIntersectRect(Shifted(run, Origin), target)) continue;
    TDrawTransform placed = Transform;
    placed.Offset = TFloatPoint{float(Origin.X + at.X), float(Origin.Y + at.Y)};
    Drawer->DrawImage(image, target, placed);
  }
}

TFontSize TDevDrawSurface::GetFontSize(const TFontParams& font) {
  return qxImageTextElement::GetFontSize(font);
}

TRef<TTextElement> TDevDrawSurface::AllocTextElement(const std::u16string& text, int32_t start, int32_t count,
                                                     const TFontParams& font,
                                                     TRunDirectionOverride direction) {
  return qxImageTextElement::AllocImageTextElement(text, start, count, font, direction);
}

void TDevDrawSurface::Present(const TRect& r) {
  if (IsRectEmpty(r) || !Drawer) return;
  TRef<TRefreshParams> params = New<TRefreshParams>();
  params->Handle = Drawer->Handle;
  params->Rect = r;
  Drawer->Present(params.Get());
}

void TDevDrawSurface::Refresh(const TRect& r) {
  if (!Drawer) return;
  // The paint handler may replace the window's surface, which drops the window's reference; these
  // two references keep surface and drawer alive until the pass has ended.
  TRef<TDevDrawSurface> hold(this);
  TRef<TDevDrawer> drawer = Drawer;
  Origin = TPoint{0, 0};
  Clip = TRect{0, 0, drawer->GetWidth(), drawer->GetHeight()};
  drawer->BeginUpdate(r);
  if (!IsRectEmpty(r)) AddUpdateRect(r);
  TRect changed = NULLRECT;
  {
    // The pass ends also when the paint raises; then nothing is presented.
    auto end = MakeScopeGuard([&] {
      changed = drawer->EndUpdate();
      Clip = NULLRECT;
    });
    if (OnPaint) OnPaint(this);
  }
  Present(changed);
}

// ---------------------------------------------------------------------------------------------
// TDrawForm

void TDrawForm::AfterConstruction() {
  TQxForm::AfterConstruction();
  // Must follow the base call: the 3D hook builds a device whose constructor reads the native
  // handle from the form's controller.
  if (ALLOCFORMDRAWER) ALLOCFORMDRAWER(this, FCreateMode);
}

void TDrawForm::Dispose() {
  // The surface goes while the form is still whole, since its paint callback and the device behind
  // it point back here without owning the form.
  SetSurface(nullptr);
  TQxForm::Dispose();
  if (GetFormsCount() == 0 && App) App->Terminate();
}

void TDrawForm::CloseQuery(TQxCloseAction& action) {
  Hide();
  action = caFree;
}

void TDrawForm::UpdateSurface(bool repaint) {
  if (!Surface) return;
  TRef<TDevDrawSurface> surface = Surface;
  const TSize client = GetClientSize();
  surface->SetDevParams(GetController() ? GetController()->GetHandle() : 0,
                        TRect{0, 0, client.cx, client.cy});
  if (repaint && surface->Drawer)
    surface->Refresh(TRect{0, 0, surface->Drawer->GetWidth(), surface->Drawer->GetHeight()});
}

void TDrawForm::DoResize(bool repaint) {
  UpdateSurface(repaint);
}

void TDrawForm::DoRefresh(const TRect&) {
  if (!Surface) return;
  TRef<TDevDrawSurface> surface = Surface;
  surface->Refresh(TRect{0, 0, GetWidth(), GetHeight()});
}

void TDrawForm::Notify(TFormNotifyEvent e) {
  switch (e) {
    case fneVisibleChanged:
    case fneSizeChanged:
    case fneStateChanged:
      DoResize(GetVisible());
      break;
    case fnePosChanged:
      DoMove();
      break;
    default:
      break;
  }
  TQxForm::Notify(e);
}

TDevDrawMode TDrawForm::GetDrawMode() {
  return Surface && Surface->Drawer ? Surface->Drawer->GetDrawMode() : ddm_Software;
}

void TDrawForm::SetDrawMode(TDevDrawMode mode) {
  if (!Surface || (Surface->Drawer && Surface->Drawer->GetDrawMode() == mode)) return;
  SetSurface(nullptr);
  if (ALLOCFORMDRAWER) ALLOCFORMDRAWER(this, mode);
  // A new surface has not been told its size yet, so this must follow the hook; if the hook made
  // none, it returns at once.
  UpdateSurface(GetVisible());
}

void TDrawForm::SetSurface(TRef<TDevDrawSurface> surface) {
  // Someone else may still hold the old surface, as Refresh does during a pass; without its
  // callback it can no longer paint through this window.
  if (Surface) Surface->OnPaint = nullptr;
  Surface = std::move(surface);
  if (Surface) Surface->OnPaint = TSurfacePaintProc::Of<&TDrawForm::DoPaint>(this);
}

}  // namespace orv
