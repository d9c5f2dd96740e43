/*
 * Keeps controls in place when their parent is resized, and parents as large as their children,
 * purely in answer to events 8 (size), 10 (origin) and 16 (a child of the owner). An anchor
 * records the distances of its control to the parent's edges whenever the control itself is moved
 * or sized, and applies them when the parent's size changes. A docked control instead starts a
 * layout pass over all children of the parent. The Aligning flag separates the anchor's own moves
 * from those of others, so that its own do not overwrite the distances.
 */
#include "editorkit/qxFrameControlAnchors.h"

#include <algorithm>

#include "foundation/qxGuards.h"
#include "foundation/qxLists.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

TControlAnchors DefaultAnchorsOf(TControlAlign align) {
  switch (align) {
    case alNone:
      return {akLeft, akTop};
    case alClient:
      return {akLeft, akTop, akRight, akBottom};
    case alLeft:
      return {akLeft, akTop, akBottom};
    case alTop:
      return {akLeft, akTop, akRight};
    case alRight:
      return {akTop, akRight, akBottom};
    case alBottom:
      return {akLeft, akRight, akBottom};
  }
  return {};
}

TFrameControlAnchor::TFrameControlAnchor(TFrameControl* control) : Control(control) {}

// The parent must already be set here, because its size event is subscribed to at this point and
// nowhere else in the anchor.
void TFrameControlAnchor::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (!Control) return;
  _AddRef();
  Control->GetTags()->Add(this);  // the tags hold that reference
  if (Control->fParent) Control->fParent->GetEvents()->Add(8, this);
  Control->GetEvents()->AddEx({10, 8}, this);
}

// This records the wish and moves nothing: the control goes to its new place with the next size
// event of the parent or a direct call of RealignSiblings or ReanchorControl.
void TFrameControlAnchor::SetAnchors(TControlAnchors anchors, TControlAlign align) {
  if (anchors == Anchors) return;
  Anchors = anchors;
  ResetDiff();
  Align = align;
}

// A control 50 wide at x 10 in a parent 200 wide gets LeftDist 10 and RightDist 200 - 50 - 10 =
// 140.
void TFrameControlAnchor::ResetDiff() {
  if (!Control) return;
  const TPoint p = Control->GetOrigin();
  LeftDist = p.X;
  TopDist = p.Y;
  if (TFrameControl* parent = Control->fParent) {
    RightDist = parent->GetWidth() - Control->GetWidth() - p.X;
    BottomDist = parent->GetHeight() - Control->GetHeight() - p.Y;
  } else {
    RightDist = 0;
    BottomDist = 0;
  }
}

// With LeftDist 10, RightDist 140 and width 50, a parent grown to 300 puts the right edge at 160.
// Anchored left and right, the control becomes 150 wide; anchored right alone, it keeps its width
// and moves to x 110; anchored left alone, it stays as it was.
void TFrameControlAnchor::ReanchorControl(TFrameControl* parent) {
  if (!Control || !parent) return;
  TRect r = Control->GetBounds();
  const int32_t pw = parent->GetWidth(), ph = parent->GetHeight();
  if (Anchors.Contains(akLeft)) r.Left = LeftDist;
  if (Anchors.Contains(akTop)) r.Top = TopDist;
  if (Anchors.Contains(akRight)) {
    r.Right = pw - RightDist;
    if (!Anchors.Contains(akLeft)) r.Left = r.Right - Control->GetWidth();
  }
  if (Anchors.Contains(akBottom)) {
    r.Bottom = ph - BottomDist;
    if (!Anchors.Contains(akTop)) r.Top = r.Bottom - Control->GetHeight();
  }
  Control->SetOrigin(r.Left, r.Top);
  Control->SetSize(r.Right - r.Left, r.Bottom - r.Top);
}

namespace {

// Orders by top edge, then by left edge. The present positions thus decide which of several
// controls docked to the same edge comes first.
int32_t CompareOrigins(TRefObject* item1, TRefObject* item2) {
  const TPoint a = static_cast<TFrameControl*>(item1)->GetOrigin();
  const TPoint b = static_cast<TFrameControl*>(item2)->GetOrigin();
  if (a.Y != b.Y) return a.Y < b.Y ? -1 : 1;
  if (a.X != b.X) return a.X < b.X ? -1 : 1;
  return 0;
}

TControlAlign AlignOf(TFrameControl* control) {
  TFrameControlAnchor* anchor = GetFrameControlAnchor(control, false);
  return anchor ? anchor->Align : alNone;
}

void Place(TFrameControl* control, int32_t x, int32_t y, int32_t w, int32_t h) {
  control->SetOrigin(x, y);
  control->SetSize(w, h);
}

}  // namespace

// Top and bottom controls are placed first at full width, left and right ones share the height
// that remains, and client controls get the rest. In a 400 x 300 parent with a top bar of 30, a
// bottom bar of 20 and a left panel of 80, the middle height is 250 and the client gets x 80, y
// 30, 320 x 250.
void TFrameControlAnchor::RealignSiblings(TFrameControl* parent) {
  if (!parent) return;
  TRef<TList> list = New<TList>();
  for (int32_t i = 0; i < parent->GetCount(); ++i) {
    TFrameControl* child = parent->GetControl(i);
    if (!child) continue;
    // Every listed child needs an anchor, since sizeOf below uses it without a check for nil.
    GetFrameControlAnchor(child, true);
    list->Add(child);
  }
  list->Sort(&CompareOrigins);
  const int32_t pw = parent->GetWidth(), ph = parent->GetHeight(), n = list->Count();
  auto at = [&](int32_t i) { return static_cast<TFrameControl*>(list->GetItems(i)); };
  auto sizeOf = [](TFrameControl* c) { return GetFrameControlAnchor(c, false)->GetAlignedSize(); };
  int32_t y0 = 0;
  for (int32_t i = 0; i < n; ++i)
    if (AlignOf(at(i)) == alTop) {
      const int32_t h = sizeOf(at(i));
      Place(at(i), 0, y0, pw, h);
      y0 += h;
    }
  int32_t yb = 0;
  // Walking backwards puts the last control of the order at the bottom edge and stacks the earlier
  // ones above it, which keeps their order on screen. The right side works the same way.
  for (int32_t i = n - 1; i >= 0; --i)
    if (AlignOf(at(i)) == alBottom) {
      const int32_t h = sizeOf(at(i));
      Place(at(i), 0, ph - h - yb, pw, h);
      yb += h;
    }
  const int32_t mh = ph - yb - y0;
  int32_t x0 = 0;
  for (int32_t i = 0; i < n; ++i)
    if (AlignOf(at(i)) == alLeft) {
      const int32_t w = sizeOf(at(i));
      Place(at(i), x0, y0, w, mh);
      x0 += w;
    }
  int32_t xr = 0;
  for (int32_t i = n - 1; i >= 0; --i)
    if (AlignOf(at(i)) == alRight) {
      const int32_t w = sizeOf(at(i));
      Place(at(i), pw - w - xr, y0, w, mh);
      xr += w;
    }
  // Several client controls all get the same rectangle and lie on top of each other.
  for (int32_t i = 0; i < n; ++i)
    if (AlignOf(at(i)) == alClient) Place(at(i), x0, y0, pw - xr - x0, mh);
}

int32_t TFrameControlAnchor::GetAlignedSize() const {
  if (!Control) return 0;
  return Align == alTop || Align == alBottom ? Control->GetHeight() : Control->GetWidth();
}

void TFrameControlAnchor::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (!Control) return;
  TFrameControl* parent = Control->fParent;
  if (eventID == 8 && parent && sender == parent) {
    // Placing the control raises its own events 8 and 10. The flag must be up before that, or the
    // branches below would take new distances in the middle of the move; the guard lowers it on
    // any way out.
    Aligning = true;
    auto done = MakeScopeGuard([this] { Aligning = false; });
    if (Align != alNone)
      RealignSiblings(parent);
    else
      ReanchorControl(parent);
  } else if (eventID == 8 && sender == Control && !Aligning) {
    // A size change leaves the origin alone, so left and top distances still hold. Widening a
    // control from 50 to 70 at x 10 in a parent of 200 turns RightDist from 140 into 120.
    const TPoint p = Control->GetOrigin();
    RightDist = parent ? parent->GetWidth() - Control->GetWidth() - p.X : 0;
    BottomDist = parent ? parent->GetHeight() - Control->GetHeight() - p.Y : 0;
  } else if (eventID == 10 && sender == Control && !Aligning) {
    ResetDiff();
  }
}

TFrameControlAnchor* GetFrameControlAnchor(TFrameControl* control, bool create) {
  if (!control) return nullptr;
  if (auto* anchor = control->FindTag<TFrameControlAnchor>()) return anchor;
  if (!create) return nullptr;
  // The tags keep the anchor alive once this reference goes.
  return New<TFrameControlAnchor>(control).Get();
}

void SetControlAnchorsAlign(TFrameControl* control, TControlAnchors anchors, TControlAlign align) {
  if (TFrameControlAnchor* anchor = GetFrameControlAnchor(control, true)) anchor->SetAnchors(anchors, align);
}

void SetControlAlign(TFrameControl* control, TControlAlign align) {
  SetControlAnchorsAlign(control, DefaultAnchorsOf(align), align);
}

// ---------------------------------------------------------------------------------------------

TChildAutoSizer::TChildAutoSizer(TFrameControl* owner) : Owner(owner) {}

void TChildAutoSizer::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (!Owner) return;
  _AddRef();
  Owner->GetTags()->Add(this);  // the tags hold that reference
  Owner->GetEvents()->Add(16, this);
  UpdateOwnerSize();
}

// Bounds count from the owner's own origin, so a gap before the first child is included: children
// spanning x 10 to 60 and 40 to 90 give a width of 90. An owner without children gets 0 x 0.
TSize TChildAutoSizer::GetChildBounds() const {
  TSize s{0, 0};
  if (!Owner) return s;
  for (int32_t i = 0; i < Owner->GetCount(); ++i) {
    if (TFrameControl* child = Owner->GetControl(i)) {
      const TRect r = child->GetBounds();
      s.cx = std::max(s.cx, r.Right);
      s.cy = std::max(s.cy, r.Bottom);
    }
  }
  return s;
}

void TChildAutoSizer::UpdateOwnerSize() {
  if (!Owner) return;
  const TSize s = GetChildBounds();
  Owner->SetSize(s.cx, s.cy);
}

void TChildAutoSizer::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (!Owner) return;
  if (eventID == 16 && sender == Owner) {
    // The child that comes with event 16 is listened to from now on, so that its later moves and
    // size changes reach the branch below.
    if (auto* child = dynamic_cast<TFrameControl*>(data)) child->GetEvents()->AddEx({8, 10}, this);
    UpdateOwnerSize();
  } else if ((eventID == 8 || eventID == 10) && sender != Owner) {
    UpdateOwnerSize();
  }
}

void SetAutoSizeToChildren(TFrameControl* control, bool on) {
  if (!control) return;
  TChildAutoSizer* sizer = control->FindTag<TChildAutoSizer>();
  if (on && !sizer) {
    New<TChildAutoSizer>(control);  // the tags keep it
  } else if (!on && sizer) {
    // The sizer leaves the tags before it is freed, so that the list is not left with a pointer to
    // a dead object.
    control->GetTags()->Remove(sizer);
    Free(sizer);
  }
}

}  // namespace orv
