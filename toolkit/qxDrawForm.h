#pragma once
// A draw form is a window that paints through a device draw surface instead of native controls.
// The surface keeps the window's accumulated update rectangle, clips every drawing call to it,
// turns frame coordinates into window coordinates and hands the pixels to its device drawer. A
// drawing pass (Refresh) paints through the window's DoPaint and presents the window once.
//
// A window gets its surface from the ALLOCFORMDRAWER hook, which the 3D form drawer fills when its
// unit starts; without one the window draws nothing. When the last draw form goes, the application
// is asked to end.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "app/qxForms.h"
#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "text/qxTextElement.h"
#include "toolkit/qxDevDrawer.h"
#include "toolkit/qxDrawSurface.h"

namespace orv {

class TDevDrawSurface;
class TDrawForm;

using TSurfacePaintProc = TMethod<void(TDevDrawSurface* surface)>;

class TDevDrawSurface : public TDrawSurfaceEx {
 public:
  // Takes the surface's default font from the font services and makes its text contrast with the
  // windows' background colour.
  explicit TDevDrawSurface(TRef<TDevDrawer> drawer);
  void Dispose() override;

  // R, moved by Origin, meets the clip and the update rectangle.
  bool IsRectVisible(const TRect& r) override;
  void FillRect(const TRect& r, const TFColorA& color) override;
  // Only image text elements can be drawn; another kind is reported and skipped.
  void TextElementOut(TTextElement* element, const TPoint& pos, const TRect& clip) override;
  void DrawImage(TImage* image, const TRect& clip, int32_t x, int32_t y) override;
  void DrawImageEx(TImage* image, const TRect& clip, const TDrawTransform& transform) override;

  // Shows R of the last pass (nothing for an empty R).
  virtual void Present(const TRect& r);
  virtual void SetDevParams(uint64_t handle, const TRect& r);
  virtual TFontSize GetFontSize(const TFontParams& font);
  virtual TRef<TTextElement> AllocTextElement(const std::u16string& text, int32_t start, int32_t count,
                                              const TFontParams& font, TRunDirectionOverride direction);
  // One drawing pass: R joins what was invalidated before, OnPaint paints, the changed area is
  // presented. An exception of the paint ends the pass without presenting and passes on.
  virtual void Refresh(const TRect& r);

  // R, limited to the drawing area, joins the update rectangle.
  void AddUpdateRect(const TRect& r);
  // The clip and the update rectangle intersected; false (and EMPTYRECT) when empty.
  bool GetUpdRect(TRect& r);
  // GetUpdRect further limited to A moved by Origin.
  bool GetUpdRectCliped(TRect& r, const TRect& a);

  TRef<TDevDrawer> Drawer;
  TDrawTransform Transform;  // scratch placement of plain pictures
  TFontParams Font;
  TSurfacePaintProc OnPaint;
};

// Gives a window its surface; true when it did.
using TAllocFormDrawerProc = bool (*)(TDrawForm* form, TDevDrawMode mode);
// Nil until the 3D form drawer installs itself.
extern TAllocFormDrawerProc ALLOCFORMDRAWER;

class TDrawForm : public TQxForm {
 public:
  // Without a procedure the registered factory makes the window's controller.
  explicit TDrawForm(TDevDrawMode mode, TAllocFormControllerProc allocProc = nullptr)
      : TQxForm(allocProc), FCreateMode(mode) {}
  // The window, then its surface from ALLOCFORMDRAWER.
  void AfterConstruction() override;
  // Frees the surface; the last draw form asks the application to end.
  void Dispose() override;
  // Repaints the whole window; R is not used.
  void DoRefresh(const TRect& r) override;
  void Notify(TFormNotifyEvent e) override;
  // Hides the window and frees it.
  void CloseQuery(TQxCloseAction& action) override;

  virtual void DoMove() {}
  virtual void DoResize(bool repaint);
  virtual void DoPaint(TDevDrawSurface* surface) = 0;

  // The surface takes the window's handle and client area; Repaint draws the whole area.
  void UpdateSurface(bool repaint);
  // ddm_Software without a surface or drawer.
  TDevDrawMode GetDrawMode();
  // A new surface from ALLOCFORMDRAWER when the mode differs (nothing without a surface).
  void SetDrawMode(TDevDrawMode mode);
  // The old surface stops painting through this window; the new one paints through DoPaint.
  void SetSurface(TRef<TDevDrawSurface> surface);
  TDevDrawSurface* GetSurface() const { return Surface.Get(); }

  TRef<TDevDrawSurface> Surface;

 private:
  TDevDrawMode FCreateMode;
};

}  // namespace orv
