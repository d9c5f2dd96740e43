/*
 * Helpers that follow a control through its events: one base ties its lifetime to the control's
 * tag list, a second moves the control with the mouse, and an anchor holds it at set distances
 * from another control's edges. The anchor works in both directions: when the reference changes,
 * the stored margins are applied to the control, and when the control itself changes, the margins
 * are measured again. The destroy event, id 0, clears the stored pointers, and the methods test
 * these before use.
 */
#include "dialogs/qxFrameControlHelpers.h"

#include "foundation/qxGuards.h"

namespace orv {

TRect GetWindowBounds(TFrameControl* control) {
  if (!control) return TRect{0, 0, 0, 0};
  const TPoint o = control->ClientToAbsolute(0, 0);
  return TRect{o.X, o.Y, o.X + control->GetWidth(), o.Y + control->GetHeight()};
}

// ---------------------------------------------------------------------------------------------

TControlHelper::TControlHelper(TFrameControl* control) : fControl(control) {}

void TControlHelper::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (!fControl) return;
  fControl->GetEvents()->Add(0, this);
  // The tag list stores a bare pointer, so the reference it holds is counted by hand here.
  _AddRef();
  fControl->GetTags()->Add(this);
}

void TControlHelper::Dispose() {
  if (TFrameControl* control = fControl) {
    // Cleared before the entry is removed, so a nested call finds nothing left to detach.
    fControl = nullptr;
    // Only reached once the list's reference is gone or handed back: the entry is just dropped.
    if (TList* tags = control->GetTags()) tags->Remove(this);
  }
  TEventHandler::Dispose();
}

void TControlHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (eventID == 0 && sender == fControl) fControl = nullptr;
}

// ---------------------------------------------------------------------------------------------

TDragHelper::TDragHelper(TFrameControl* control) : TControlHelper(control) {
  if (control) control->GetEvents()->Add(11, this);
}

void TDragHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TControlHelper::EventProc(sender, eventID, data);
  if (eventID == 11 && sender == fControl)
    if (auto* mouse = dynamic_cast<qxDrawFrameUtils::TMouseData*>(data)) ProcessMouse(mouse);
}

void TDragHelper::ProcessMouse(qxDrawFrameUtils::TMouseData* mouse) {
  if (!fControl) return;
  mouse->Cursor = 1;
  const TPoint o = fControl->GetOrigin();
  // The pointer in the parent's coordinates: the origin plus the position inside the control.
  const TPoint p{o.X + mouse->Pos.X, o.Y + mouse->Pos.Y};
  switch (mouse->Action) {
    case mDown:
      // A repeated press during a captured drag keeps the first offsets.
      if (mouse->Button == 1 && !(mouse->Captured && mouse->CaptureButton == 1 && fDragging)) {
        fDragging = true;
        // The offset is the negated grab point. With the origin at 100 and a press at 5 inside the
        // control, it is -5; a move to 9 gives 109 - 5, so the origin becomes 104 and the grab
        // point is under the pointer again.
        fOffsX = o.X - p.X;
        fOffsY = o.Y - p.Y;
      }
      break;
    case mMove:
      if (fDragging) {
        int32_t x = p.X + fOffsX;
        int32_t y = p.Y + fOffsY;
        if (OnDrag) OnDrag(this, x, y);
        fControl->SetOrigin(x, y);
      }
      break;
    case mUp:
      if (mouse->Button == 1) fDragging = false;
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------

TFrameAnchor::TFrameAnchor(TFrameControl* reference, TFrameControl* control, TSides sides)
    : fReference(reference), fControl(control), fSides(sides) {}

TRef<TFrameAnchor> AllocAnchor(TFrameControl* reference, TFrameControl* control, TSides sides) {
  TRef<TFrameAnchor> a = New<TFrameAnchor>(reference, control, sides);
  for (TFrameControl* c : {reference, control})
    if (c)
      for (int32_t id : {10, 8, 0}) c->GetEvents()->Add(id, a.Get());
  // Measured at once, so the anchor starts from the present layout and moves nothing.
  a->GetMarg();
  return a;
}

void TFrameAnchor::GetMarg() {
  if (!fReference || !fControl) return;
  const TRect r = GetWindowBounds(fReference);
  const TRect c = GetWindowBounds(fControl);
  fMarg = TRect{c.Left - r.Left, c.Top - r.Top, r.Right - c.Right, r.Bottom - c.Bottom};
}

void TFrameAnchor::SetMarg(const TRect& m) {
  fMarg = m;
  // With no sides set, the margins are stored but the control stays put.
  if (fSides.IsEmpty() || !fReference || !fControl) return;
  const TRect r = GetWindowBounds(fReference);
  TRect c = GetWindowBounds(fControl);
  if (fSides.Contains(sLeft)) c.Left = r.Left + fMarg.Left;
  if (fSides.Contains(sTop)) c.Top = r.Top + fMarg.Top;
  if (fSides.Contains(sRight)) {
    const int32_t w = c.Right - c.Left;
    c.Right = r.Right - fMarg.Right;
    // Anchored on the right alone, the control keeps its width; with the left as well, it
    // stretches. For a control at 150 to 190 in a reference 0 to 200, the right margin is 10;
    // widening the reference to 300 gives 250 to 290, or 150 to 290 with both.
    if (!fSides.Contains(sLeft)) c.Left = c.Right - w;
  }
  if (fSides.Contains(sBottom)) {
    const int32_t h = c.Bottom - c.Top;
    c.Bottom = r.Bottom - fMarg.Bottom;
    if (!fSides.Contains(sTop)) c.Top = c.Bottom - h;
  }
  // Window coordinates to those of the control's parent.
  const TPoint now = fControl->ClientToAbsolute(0, 0);
  const TPoint origin = fControl->GetOrigin();
  const int32_t dx = origin.X - now.X;
  const int32_t dy = origin.Y - now.Y;
  // Keeps EventProc from measuring new margins out of the anchor's own move.
  fApplying = true;
  auto done = MakeScopeGuard([this] { fApplying = false; });
  fControl->SetBoundsRect(TRect{c.Left + dx, c.Top + dy, c.Right + dx, c.Bottom + dy});
}

TFrameAnchor* TFrameAnchor::SetSides(TSides sides) {
  fSides = sides;
  GetMarg();
  return this;
}

TFrameAnchor* TFrameAnchor::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  SetMarg(TRect{left, top, right, bottom});
  return this;
}

void TFrameAnchor::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (eventID == 0) {
    if (sender == fReference) fReference = nullptr;
    if (sender == fControl) fControl = nullptr;
    return;
  }
  if (eventID != 8 && eventID != 10) return;
  if (sender == fControl) {
    if (!fApplying) GetMarg();
  } else if (sender == fReference) {
    SetMarg(fMarg);
  }
}

}  // namespace orv
