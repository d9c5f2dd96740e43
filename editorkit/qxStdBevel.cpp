/*
 * Keeps a wrapper control and its one wrapped child in step by passing size and position changes
 * both ways. The child's events 8 and 10 reach EventProc, which resizes or moves the wrapper;
 * DoAfterSetSize carries a new wrapper size down to the child. InResize, InSetSize and LockCount
 * mark changes the wrapper caused itself, which stops the two from answering each other endlessly.
 * Subclasses supply the geometry through GetChildBounds and GetBevelBounds, and the free functions
 * make bevels through the AllocFrameBevelControl hook or address a control's wrapper in its place.
 */
#include "editorkit/qxStdBevel.h"

#include "foundation/qxGuards.h"

namespace orv {

namespace {

TRef<TFrameBevel> AllocDefFrameBevel(TDrawFrame* frame) {
  return New<TDefFrameBevel>(frame);
}

}  // namespace

TAllocFrameBevelControl AllocFrameBevelControl = AllocDefFrameBevel;

TFrameBevel::TFrameBevel(TDrawFrame* frame) : TFrameControl(frame) {}

int32_t TFrameBevel::HitTest(int32_t x, int32_t y) {
  return HitTransparent ? 0 : TFrameControl::HitTest(x, y);
}

void TFrameBevel::SetTransparent(bool value) {
  Transparent = value;
}

void TFrameBevel::SetStyle(TBevelStyle value) {
  Style = value;
}

void TFrameBevel::SetAutoSize(bool value) {
  if (AutoSize == value) return;
  AutoSize = value;
  if (value) ResizeToChild();
}

// Only the size from GetBevelBounds is applied; the origin it gives is dropped, so the wrapper
// stays where it is.
void TFrameBevel::ResizeToChild() {
  if (!Child) return;
  TPoint origin{0, 0};
  TSize size{0, 0};
  GetBevelBounds(TSize{Child->GetWidth(), Child->GetHeight()}, origin, size);
  SetSize(size.cx, size.cy);
}

void TFrameBevel::DoAddChildNotify(TFrameControl* child) {
  TFrameControl::DoAddChildNotify(child);
  // Later children are ordinary children: they are neither listened to nor sized.
  if (Child || !child) return;
  Child = child;
  child->GetEvents()->AddEx({8, 0, 10}, this);
}

void TFrameBevel::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (!Child || sender != Child) return;
  switch (eventID) {
    case 0:
      // The child is going, so the pointer must not outlive it; a control added afterwards can
      // then become the wrapped one.
      Child = nullptr;
      break;
    case 8:
      // While InSetSize is set, the child's new size was pushed down by DoAfterSetSize and needs
      // no answer.
      if (!InSetSize && AutoSize) {
        // The wrapper's own resize must not push the size back onto the child; cleared here too in
        // case the wrapper already had that size and heard nothing.
        InResize = true;
        auto done = MakeScopeGuard([this] { InResize = false; });
        ResizeToChild();
      }
      break;
    case 10:
      if (FollowChild && !InResize && LockCount <= 0) {
        InResize = true;
        auto done = MakeScopeGuard([this] { InResize = false; });
        const TRect r = GetChildBounds(TSize{fWidth, fHeight});
        const TPoint moved = Child->GetOrigin();
        const TPoint own = GetOrigin();
        // The child's displacement is handed to the wrapper. With the child's place at (4, 4) and
        // the wrapper at (100, 50), a child moved to (14, 9) sends the wrapper to (110, 55), and
        // the child then goes back to (4, 4).
        SetOrigin(own.X + moved.X - r.Left, own.Y + moved.Y - r.Top);
        // Putting the child back raises event 10 again; the count makes that one pass unanswered.
        ++LockCount;
        auto unlock = MakeScopeGuard([this] { --LockCount; });
        if (Child) Child->SetOrigin(r.Left, r.Top);
      }
      break;
    default:
      break;
  }
}

void TFrameBevel::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  if (!AutoSize) return;
  if (InResize) {
    InResize = false;  // the size came from the child
    return;
  }
  if (!Child) return;
  const TRect r = GetChildBounds(TSize{fWidth, fHeight});
  {
    ++LockCount;
    auto unlock = MakeScopeGuard([this] { --LockCount; });
    Child->SetOrigin(r.Left, r.Top);
  }
  // The old value is restored rather than cleared, so a nested resize does not end the outer one's
  // protection.
  const bool saved = InSetSize;
  InSetSize = true;
  auto restore = MakeScopeGuard([this, saved] { InSetSize = saved; });
  // Moving the child above can run listeners, and event 0 clears Child, hence the second check.
  if (Child) Child->SetSize(RectWidth(r), RectHeight(r));
}

// ---------------------------------------------------------------------------------------------

void TDefFrameBevel::DoRefresh(TPaintRgn&) {}

TRect TDefFrameBevel::GetChildBounds(const TSize& size) {
  return TRect{0, 0, size.cx, size.cy};
}

// Must stay the inverse of GetChildBounds: a child of 80 x 20 asks for a wrapper of 80 x 20, which
// gives the child 80 x 20 again.
void TDefFrameBevel::GetBevelBounds(const TSize& childSize, TPoint& origin, TSize& size) {
  origin = TPoint{0, 0};
  size = childSize;
}

TRect TDefFrameBevel::GetClientRect() {
  return TRect{0, 0, fWidth, fHeight};
}

// ---------------------------------------------------------------------------------------------

TRef<TFrameBevel> AllocFrameBevel(TDrawFrame* frame, TBevelSides sides) {
  if (!AllocFrameBevelControl) return nullptr;
  TRef<TFrameBevel> bevel = AllocFrameBevelControl(frame);
  if (bevel) bevel->SetSides(sides);
  return bevel;
}

TRef<TFrameBevel> AllocFrameBevelAutoSize(TDrawFrame* frame, TBevelSides sides) {
  TRef<TFrameBevel> bevel = AllocFrameBevel(frame, sides);
  if (bevel) bevel->SetAutoSize(true);
  return bevel;
}

TDrawFrame* SetBevel(TDrawFrame* frame, TBevelSides sides) {
  TRef<TFrameBevel> bevel = AllocFrameBevel(frame, sides);
  if (!bevel) return nullptr;
  // Both flags are on before the caller makes its control on the returned frame, so they apply
  // from the first size or position it gets.
  bevel->SetAutoSize(true);
  bevel->FollowChild = true;
  return bevel->AddFrame();
}

TFrameBevel* GetBevel(TFrameControl* control) {
  return control ? dynamic_cast<TFrameBevel*>(control->fParent) : nullptr;
}

// The rectangle is in the coordinates of the wrapper's parent when there is a bevel. With AutoSize
// the child receives its share of the new size through DoAfterSetSize.
void SetBevelBounds(TFrameControl* control, const TRect& rect) {
  if (!control) return;
  TFrameControl* target = GetBevel(control);
  (target ? target : control)->SetBoundsRect(rect);
}

void SetBevelOrigin(TFrameControl* control, int32_t x, int32_t y) {
  if (!control) return;
  TFrameControl* target = GetBevel(control);
  (target ? target : control)->SetOrigin(x, y);
}

void SetBevelSize(TFrameControl* control, int32_t width, int32_t height) {
  if (!control) return;
  TFrameControl* target = GetBevel(control);
  (target ? target : control)->SetSize(width, height);
}

}  // namespace orv
