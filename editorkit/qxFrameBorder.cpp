/*
 * Paints up to four colour strips along the inner edges of a control that lies over its parent.
 * The size comes from the parent, once at construction and again on each event 8 of the parent
 * while AutoSize is on. The border setters store a changed value and ask for a repaint, and
 * DoPaint then picks two colours by style and fills the chosen sides.
 */
#include "editorkit/qxFrameBorder.h"

#include <algorithm>

#include "toolkit/qxDrawSurface.h"

namespace orv {

const TBorderSides CallSides{bsdLeft, bsdTop, bsdRight, bsdBottom};

TFrameBorder::TFrameBorder(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameBorder::AfterConstruction() {
  TFrameControl::AfterConstruction();
  if (fParent) fParent->GetEvents()->Add(8, this);
  TakeParentSize();
  if (TControlStyles* styles = GetControlStyles()) FrameColor = styles->DefColor;
}

TRef<TFrameBorder> AllocFrameBorder(TDrawFrame* frame) {
  return New<TFrameBorder>(frame);
}

void TFrameBorder::TakeParentSize() {
  if (fParent) SetSize(fParent->GetWidth(), fParent->GetHeight());
}

void TFrameBorder::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (sender == fParent && fParent && eventID == 8 && AutoSize) TakeParentSize();
}

void TFrameBorder::SetAutoSize(bool value) {
  if (AutoSize == value) return;
  AutoSize = value;
  if (value) TakeParentSize();
}

void TFrameBorder::SetBorderSides(TBorderSides value) {
  if (BorderSides == value) return;
  BorderSides = value;
  Refresh();
}

void TFrameBorder::SetBorderStyle(TBorderStyle value) {
  if (BorderStyle == value) return;
  BorderStyle = value;
  Refresh();
}

void TFrameBorder::SetBorderWidth(int32_t value) {
  value = std::max(value, 0);
  if (BorderWidth == value) return;
  BorderWidth = value;
  Refresh();
}

// Zero means not hit, so the mouse passes through to what lies under the border.
int32_t TFrameBorder::HitTest(int32_t, int32_t) {
  return 0;
}

void TFrameBorder::DoRefresh(TPaintRgn& rgn) {
  if (!BorderSides.IsEmpty() && BorderStyle != bs_None) TFrameControl::DoRefresh(rgn);
}

void TFrameBorder::DoPaint(TDrawSurface* surface) {
  TFrameControl::DoPaint(surface);
  if (!surface || BorderSides.IsEmpty() || BorderStyle == bs_None) return;
  // Without a style sheet both shades stay FrameColor, so a lowered or raised border then looks
  // like a plain frame.
  TFColorA shadow = FrameColor, light = FrameColor;
  if (TControlStyles* styles = GetControlStyles()) {
    shadow = styles->Shadow3D;
    light = styles->Light3D;
  }
  TFColorA first = FrameColor, second = FrameColor;  // left and top; right and bottom
  if (BorderStyle == bs_Lowered) {
    first = shadow;
    second = light;
  } else if (BorderStyle == bs_Raised) {
    first = light;
    second = shadow;
  }
  const int32_t w = BorderWidth, W = fWidth, H = fHeight;
  // The strips lie inside the control: with width 2 on 100 x 50 the right one covers x 98 to 100
  // and the bottom one y 48 to 50. They overlap at the corners, where the later fill lies on top,
  // so right and bottom take the corners they share with top and left.
  if (BorderSides.Contains(bsdLeft)) surface->FillRect(TRect{0, 0, w, H}, first);
  if (BorderSides.Contains(bsdTop)) surface->FillRect(TRect{0, 0, W, w}, first);
  if (BorderSides.Contains(bsdRight)) surface->FillRect(TRect{W - w, 0, W, H}, second);
  if (BorderSides.Contains(bsdBottom)) surface->FillRect(TRect{0, H - w, W, H}, second);
}

}  // namespace orv
