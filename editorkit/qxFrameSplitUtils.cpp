/*
 * Keeps neighbouring controls laid out when a splitter is dragged or a parent changes size.
 * TSplitHelper_ fills the parent with two panels computed afresh from the splitter's bounds,
 * TSplitHelper shifts two lists of controls by the distance the splitter moved, and TAnchorHelper
 * places a single control from a stored reference. In both split helpers the mouse code just moves
 * the splitter; the origin event 10 that follows does the layout. Event 8 of the parent starts the
 * resize handling, and event 0 drops pointers to controls that go away.
 */
#include "editorkit/qxFrameSplitUtils.h"

#include <algorithm>
#include <cmath>

#include "foundation/qxGuards.h"
#include "foundation/qxLists.h"
#include "foundation/zuVed.h"
#include "toolkit/qxDrawFrameUtils.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

using TFrameMouse = qxDrawFrameUtils::TMouseData;

namespace {

// The mouse event a splitter received, already showing the cursor of its axis; nil when it is none.
TFrameMouse* SplitterMouse(TRefObject* data, TFrameControl* splitter, TSplitMode mode) {
  // The cursor is set for each mouse event that reaches the splitter, dragging or not, and both
  // split helpers go through here.
  auto* mouse = dynamic_cast<TFrameMouse*>(data);
  if (!mouse || !splitter) return nullptr;
  mouse->Cursor = mode == smHorz ? kSplitCursorLeftRight : kSplitCursorUpDown;
  return mouse;
}

bool SamePoint(const TPoint& a, const TPoint& b) {
  return a.X == b.X && a.Y == b.Y;
}

// A press that starts a drag: the left button with no other button held.
bool IsDragPress(const TFrameMouse* mouse) {
  return mouse->Button == 1 && mouse->GetMShift() == TShiftState{ssLeft};
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TSplitHelper_::TSplitHelper_(TFrameControl* splitter, TFrameControl* leftTop, TFrameControl* rightBottom)
    : Splitter(splitter), LeftTop(leftTop), RightBottom(rightBottom) {}

void TSplitHelper_::AfterConstruction() {
  TEventHandler::AfterConstruction();
  ORV_ASSERT(Splitter && Splitter->fParent, "");
  if (!Splitter) return;
  FParent = Splitter->fParent;
  if (LeftTop) LeftTop->GetEvents()->Add(0, this);
  if (RightBottom) RightBottom->GetEvents()->Add(0, this);
  Splitter->GetEvents()->AddEx({10, 11, 8}, this);
  // The parent is remembered in FParent, so that EventProc can tell its resize from that of the
  // splitter.
  if (FParent) FParent->GetEvents()->Add(8, this);
  SetSplitPosition(Splitter->GetOrigin());
}

void TSplitHelper_::SetPanels(TFrameControl* leftTop, TFrameControl* rightBottom) {
  // A panel that stays, even on the other side, keeps its single registration for event 0. The
  // tests below likewise add one just for a control that was in neither place, and one control
  // given for both sides is registered once.
  for (TFrameControl* old : {LeftTop, RightBottom})
    if (old && old != leftTop && old != rightBottom && old->fEvents) old->fEvents->Remove(0, this);
  if (leftTop && leftTop != LeftTop && leftTop != RightBottom) leftTop->GetEvents()->Add(0, this);
  if (rightBottom && rightBottom != LeftTop && rightBottom != RightBottom && rightBottom != leftTop)
    rightBottom->GetEvents()->Add(0, this);
  LeftTop = leftTop;
  RightBottom = rightBottom;
  DoAlignPanels();
}

// Negative sizes become 0. The splitter itself is not moved here: the new limits reach it through
// Clamp on the next drag or parent resize.
void TSplitHelper_::SetMinSize(int32_t a, int32_t b) {
  MinSizeA = std::max(a, 0);
  MinSizeB = std::max(b, 0);
  DoAlignPanels();
}

void TSplitHelper_::SetSplitPosition(const TPoint& p) {
  SplitPosition = p;
  if (Splitter) Splitter->SetOrigin(p.X, p.Y);
}

void TSplitHelper_::BeginUpdate() {
  ++UpdateCount;
}

void TSplitHelper_::EndUpdate() {
  if (UpdateCount > 0) --UpdateCount;
}

TSize TSplitHelper_::RootSize() const {
  if (!Splitter || !Splitter->fParent) return TSize{0, 0};
  return TSize{Splitter->fParent->GetWidth(), Splitter->fParent->GetHeight()};
}

// Limits a coordinate on the split axis. With a parent of 400, MinSizeA 50, MinSizeB 100 and a
// splitter 6 wide, upper is 294, so 350 becomes 294. In a parent of 120 the difference is just 14,
// so upper is raised to 50 and the first panel's minimum wins.
int32_t TSplitHelper_::Clamp(int32_t c) const {
  const TSize root = RootSize();
  const int32_t extent = Mode == smHorz ? root.cx : root.cy;
  const int32_t own = !Splitter ? 0 : Mode == smHorz ? Splitter->GetWidth() : Splitter->GetHeight();
  const int32_t upper = std::max(MinSizeA, extent - MinSizeB - own);
  if (c < MinSizeA) return MinSizeA;
  if (c > upper) return upper;
  return c;
}

void TSplitHelper_::DoAlignPanels() {
  if (!Splitter) return;
  // SplitPosition is the place the splitter should return to. During a parent resize it must
  // survive, or a temporary squeeze would overwrite it.
  if (!IsUpdating()) SplitPosition = Splitter->GetOrigin();
  const TSize root = RootSize();
  const TRect s = Splitter->GetBounds();
  if (LeftTop) {
    LeftTop->SetOrigin(0, 0);
    if (Mode == smHorz)
      LeftTop->SetSize(s.Left, root.cy);
    else
      LeftTop->SetSize(root.cx, s.Top);
  }
  if (RightBottom) {
    if (Mode == smHorz) {
      RightBottom->SetOrigin(s.Right, 0);
      RightBottom->SetSize(root.cx - s.Right, root.cy);
    } else {
      RightBottom->SetOrigin(0, s.Bottom);
      RightBottom->SetSize(root.cx, root.cy - s.Bottom);
    }
  }
}

void TSplitHelper_::DoMouse(TRefObject* data) {
  TFrameMouse* mouse = SplitterMouse(data, Splitter, Mode);
  if (!mouse) return;
  if (mouse->Action == mDown) {
    Dragging = IsDragPress(mouse);
    if (Dragging) {
      // Pos is relative to the splitter, so this is the point at which it was grabbed.
      DragOffset = mouse->Pos;
      SplitPosition = Splitter->GetOrigin();
    }
  } else if (mouse->Action == mUp) {
    Dragging = false;
    SplitPosition = Splitter->GetOrigin();
  } else if (mouse->Action == mMove && Dragging) {
    // The splitter moves under the mouse, so its current origin is added on each move. With the
    // origin at 200, a grab at 3 and the mouse now at 13, the new origin is 213 - 3 = 210, and the
    // grabbed point is under the cursor again.
    const TPoint o = Splitter->GetOrigin();
    const TPoint p{mouse->Pos.X + o.X, mouse->Pos.Y + o.Y};  // in the parent
    if (Mode == smHorz)
      Splitter->SetOrigin(Clamp(p.X - DragOffset.X), o.Y);
    else
      Splitter->SetOrigin(o.X, Clamp(p.Y - DragOffset.Y));
  }
}

// Moves the splitter into the new limits, or back towards SplitPosition once there is room. Take a
// position of 300, MinSizeB 50 and a splitter 4 wide: a parent of 200 pushes it to 146 while
// SplitPosition stays 300. Growing to 250 brings it to 196, and growing to 400 brings it back to
// 300.
void TSplitHelper_::DoParentResize() {
  if (!Splitter) return;
  BeginUpdate();
  // The guard ends the update on each of the return paths; a count left above zero would stop
  // later moves from being remembered.
  auto done = MakeScopeGuard([this] { EndUpdate(); });
  const TPoint o = Splitter->GetOrigin();
  auto clamped = [this](TPoint p) {
    if (Mode == smHorz)
      p.X = Clamp(p.X);
    else
      p.Y = Clamp(p.Y);
    return p;
  };
  const TPoint c = clamped(o);
  if (!SamePoint(c, o)) {
    Splitter->SetOrigin(c.X, c.Y);
    // No direct layout is needed here: the splitter's own move event calls DoAlignPanels.
    return;
  }
  if (!SamePoint(o, SplitPosition)) {
    const TPoint s = clamped(SplitPosition);
    if (!SamePoint(s, o)) {
      Splitter->SetOrigin(s.X, s.Y);
      const int64_t values[] = {s.X, s.Y};
      Log()->Ints(u"", values, u"");
      return;
    }
  }
  // The splitter stays: the panels still follow the parent's new size.
  DoAlignPanels();
}

void TSplitHelper_::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (!Splitter) return;
  if (eventID == 0) {
    if (sender == LeftTop) LeftTop = nullptr;
    if (sender == RightBottom) RightBottom = nullptr;
  } else if (sender == Splitter) {
    if (eventID == 11)
      DoMouse(data);
    else if (eventID == 10 || eventID == 8)
      DoAlignPanels();
  } else if (eventID == 8 && sender == FParent && FParent == Splitter->fParent) {
    // A parent other than the one seen at construction is not listened to, so resizes count only
    // while the splitter still sits in FParent.
    DoParentResize();
  }
}

namespace {

TSplitHelper_* GetSplitter(TFrameControl* splitter, TSplitMode mode, TFrameControl* leftTop,
                           TFrameControl* rightBottom) {
  if (!splitter) return nullptr;
  // One splitter can carry a helper for each mode. When one of the wanted mode exists it is
  // returned unchanged, and the panels passed in are ignored; SetPanels exchanges them.
  if (TList* tags = splitter->GetTags()) {
    for (int32_t i = 0; i < tags->Count(); ++i)
      if (auto* helper = dynamic_cast<TSplitHelper_*>(tags->GetItems(i)); helper && helper->Mode == mode)
        return helper;
  }
  TRef<TSplitHelper_> helper = New<TSplitHelper_>(splitter, leftTop, rightBottom);
  helper->Mode = mode;
  TSplitHelper_* result = helper.Get();
  splitter->GetTags()->Add(helper.Detach());  // the tags own it
  // The panels are laid out for the mode now set.
  result->DoAlignPanels();
  return result;
}

}  // namespace

TSplitHelper_* GetHSplitter(TFrameControl* splitter, TFrameControl* leftTop, TFrameControl* rightBottom) {
  return GetSplitter(splitter, smHorz, leftTop, rightBottom);
}

TSplitHelper_* GetVSplitter(TFrameControl* splitter, TFrameControl* leftTop, TFrameControl* rightBottom) {
  return GetSplitter(splitter, smVert, leftTop, rightBottom);
}

// ---------------------------------------------------------------------------------------------

TSplitHelper::TSplitHelper(TFrameControl* owner) : Splitter(owner) {}

void TSplitHelper::AfterConstruction() {
  TEventHandler::AfterConstruction();
  ORV_ASSERT(Splitter, "*TSplitHelper.Create AOwner is not Assigned");
  // The lists are made before the test for a splitter, so the Add and Remove methods find them
  // even without one.
  LeftTopControls = New<TList>();
  RightBottomControls = New<TList>();
  if (!Splitter) return;
  FParent = Splitter->fParent;
  // LastOrigin and ParentSize are the baselines from which later moves and resizes are measured as
  // differences.
  LastOrigin = Splitter->GetOrigin();
  if (FParent) ParentSize = TSize{FParent->GetWidth(), FParent->GetHeight()};
  Splitter->GetEvents()->AddEx({11, 10, 8}, this);
  if (FParent) FParent->GetEvents()->Add(8, this);
}

// Clearing the lists first also silences the helper, as EventProc returns when LeftTopControls is
// nil.
void TSplitHelper::Dispose() {
  LeftTopControls = nullptr;
  RightBottomControls = nullptr;
  TEventHandler::Dispose();
}

// Adding does not lay anything out. Later moves change the sizes by differences, so the controls
// should already fit the splitter's position when they are added.
void TSplitHelper::AddLeftTop(std::initializer_list<TFrameControl*> controls) {
  for (TFrameControl* c : controls)
    if (c && c != Splitter) {
      LeftTopControls->Add(c);
      c->GetEvents()->Add(0, this);
    }
}

void TSplitHelper::AddRightBottom(std::initializer_list<TFrameControl*> controls) {
  for (TFrameControl* c : controls)
    if (c && c != Splitter) {
      RightBottomControls->Add(c);
      c->GetEvents()->Add(0, this);
    }
}

void TSplitHelper::Remove(std::initializer_list<TFrameControl*> controls) {
  for (TFrameControl* c : controls) {
    if (!c) continue;
    // A control may have been added more than once, so removal repeats until the list reports a
    // negative result.
    while (LeftTopControls->Remove(c) >= 0) {
    }
    while (RightBottomControls->Remove(c) >= 0) {
    }
  }
}

void TSplitHelper::SetMinSize(int32_t a, int32_t b) {
  MinSizeA = a;
  MinSizeB = b;
}

void TSplitHelper::DoMouse(TRefObject* data) {
  TFrameMouse* mouse = SplitterMouse(data, Splitter, Mode);
  if (!mouse) return;
  if (mouse->Action == mDown) {
    Dragging = IsDragPress(mouse);
    if (Dragging) {
      // Measured on the screen, the mouse distance does not depend on the splitter moving beneath
      // it. A start at origin 200 and screen position 1000 gives 240 when the mouse reaches 1040.
      DragStartMouse = mouse->ScreenPos;
      DragStartOrigin = Splitter->GetOrigin();
      LastOrigin = DragStartOrigin;
    }
  } else if (mouse->Action == mUp) {
    Dragging = false;
  } else if (mouse->Action == mMove && Dragging && Splitter->fParent) {
    TFrameControl* parent = Splitter->fParent;
    TPoint p = DragStartOrigin;
    if (Mode == smHorz) {
      const int32_t upper = parent->GetWidth() - MinSizeB - Splitter->GetWidth();
      p.X = std::min(std::max(DragStartOrigin.X + mouse->ScreenPos.X - DragStartMouse.X, MinSizeA), upper);
    } else {
      const int32_t upper = parent->GetHeight() - MinSizeB - Splitter->GetHeight();
      p.Y = std::min(std::max(DragStartOrigin.Y + mouse->ScreenPos.Y - DragStartMouse.Y, MinSizeA), upper);
    }
    Splitter->SetOrigin(p.X, p.Y);
  }
}

void TSplitHelper::DoOriginChange() {
  TFrameControl* parent = Splitter ? Splitter->fParent : nullptr;
  if (!parent) return;
  const int32_t extent = Mode == smHorz ? parent->GetWidth() : parent->GetHeight();
  // A parent without extent is skipped; the limits below would otherwise push the splitter to
  // MinSizeA and lose its place.
  if (extent == 0) return;
  TRect r = Splitter->GetBounds();
  int32_t& lo = Mode == smHorz ? r.Left : r.Top;
  int32_t& hi = Mode == smHorz ? r.Right : r.Bottom;
  int32_t shift = 0;
  // With an extent of 400, MinSizeB 100 and a splitter from 320 to 326, the shift is 400 - 100 -
  // 326 = -26, which puts it at 294. If both minimums cannot fit, the next line favours MinSizeA;
  // at that place the shift is 0, so the correction does not repeat forever.
  if (hi + MinSizeB > extent) shift = extent - MinSizeB - hi;
  if (lo + shift < MinSizeA) shift = MinSizeA - lo;
  if (shift != 0) {
    lo += shift;
    hi += shift;
    Splitter->SetOrigin(r.Left, r.Top);  // comes back here with the limited origin
    // LastOrigin is still the old one here, so the call that follows the corrected move sees the
    // whole distance.
    return;
  }
  const TPoint o = Splitter->GetOrigin();
  const int32_t dx = o.X - LastOrigin.X, dy = o.Y - LastOrigin.Y;
  for (int32_t i = 0; i < LeftTopControls->Count(); ++i) {
    auto* c = static_cast<TFrameControl*>(LeftTopControls->GetItems(i));
    c->SetSize(c->GetWidth() + dx, c->GetHeight() + dy);
  }
  for (int32_t i = 0; i < RightBottomControls->Count(); ++i) {
    auto* c = static_cast<TFrameControl*>(RightBottomControls->GetItems(i));
    const TPoint co = c->GetOrigin();
    c->SetOrigin(co.X + dx, co.Y + dy);
    // The size is taken from the parent, not from the difference, so each of these controls
    // reaches the parent's right and bottom edges even when the splitter did not move.
    c->SetSize(parent->GetWidth() - (co.X + dx), parent->GetHeight() - (co.Y + dy));
  }
  LastOrigin = o;
}

void TSplitHelper::DoParentResize() {
  TFrameControl* parent = Splitter ? Splitter->fParent : nullptr;
  if (!parent) return;
  const TSize now{parent->GetWidth(), parent->GetHeight()};
  // The splitter keeps its place. DoOriginChange still applies the limits and, with a difference
  // of 0, stretches the right or bottom controls to the new parent size.
  if (Align == saLeftTop) {
    ParentSize = now;
    DoOriginChange();
    return;
  }
  TPoint o = Splitter->GetOrigin();
  // Keeps the distance to the far edge: when the parent grows from 400 to 450, a splitter at 300
  // goes to 350. The move event then shifts the controls.
  if (Mode == smHorz)
    o.X += now.cx - ParentSize.cx;
  else
    o.Y += now.cy - ParentSize.cy;
  ParentSize = now;
  Splitter->SetOrigin(o.X, o.Y);
}

void TSplitHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (!Splitter || !LeftTopControls) return;
  if (eventID == 0) {
    if (auto* c = dynamic_cast<TFrameControl*>(sender)) Remove({c});
  } else if (sender == Splitter) {
    if (eventID == 11)
      DoMouse(data);
    else if (eventID == 10)
      DoOriginChange();
  } else if (eventID == 8 && sender == FParent && FParent == Splitter->fParent) {
    DoParentResize();
  }
}

// ---------------------------------------------------------------------------------------------

TAnchorHelper::TAnchorHelper(TFrameControl* control) : Control(control) {}

void TAnchorHelper::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (!Control) return;
  Parent = Control->fParent;
  StartAlign();
}

void TAnchorHelper::Dispose() {
  // The registrations go with the handler's own teardown below.
  if (Control && Control->fEvents && Control->fEvents->Tags) Control->fEvents->Tags->Remove(this);
  Control = nullptr;
  Parent = nullptr;
  TEventHandler::Dispose();
}

// Records the geometry that DoResize computes from. It is renewed when the control is moved or
// sized from elsewhere, not after DoResize, so rounding does not add up over many parent resizes.
void TAnchorHelper::TakeReference() {
  if (!Control) return;
  RefBounds = Control->GetBounds();
  if (Parent) RefParentSize = TSize{Parent->GetWidth(), Parent->GetHeight()};
}

void TAnchorHelper::StartAlign() {
  // Dropping earlier registrations first keeps a repeated StartAlign from listening twice.
  StopAlign();
  if (!Control) return;
  TakeReference();
  Control->GetEvents()->AddEx({0, 10, 8}, this);
  if (Parent) Parent->GetEvents()->Add(8, this);
}

void TAnchorHelper::StopAlign() {
  if (Control && Control->fEvents) Control->fEvents->RemoveAll(this);
  if (Parent && Parent->fEvents) Parent->fEvents->RemoveAll(this);
}

void TAnchorHelper::DoResize(int32_t dx, int32_t dy) {
  if (!Control || !Parent) return;
  const int32_t pw = Parent->GetWidth(), ph = Parent->GetHeight();
  const TRect& r = RefBounds;
  // With a left edge of 100 and a dx of 50, akLeft keeps 100, akRight alone gives 150, and neither
  // gives 125. With both, the left edge stays and the width grows by 50 below.
  int32_t x = Anchors.Contains(akLeft) ? r.Left : Anchors.Contains(akRight) ? r.Left + dx : r.Left + dx / 2;
  int32_t y = Anchors.Contains(akTop) ? r.Top : Anchors.Contains(akBottom) ? r.Top + dy : r.Top + dy / 2;
  int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
  if (Anchors.Contains(akLeft) && Anchors.Contains(akRight)) w += dx;
  if (Anchors.Contains(akTop) && Anchors.Contains(akBottom)) h += dy;
  // The minimum is applied last, so it wins where MinSize and MaxSize contradict each other.
  w = std::max(std::min(w, MaxSize.cx), MinSize.cx);
  h = std::max(std::min(h, MaxSize.cy), MinSize.cy);
  // A control too wide for the parent keeps its left margin: with a parent of 200, margins of 10
  // and a width of 190, the right limit of 0 is raised to 10. The line below does the same for the
  // top.
  x = std::max(std::min(x, std::max(Margins.Left, pw - w - Margins.Right)), Margins.Left);
  y = std::max(std::min(y, std::max(Margins.Top, ph - h - Margins.Bottom)), Margins.Top);
  // Our own moves must not become the new reference.
  TEvents* events = Control->GetEvents();
  // Event 0 stays registered during the moves, so Control still becomes nil if it goes away
  // meanwhile, and the test at the end sees that.
  events->Remove(10, this);
  events->Remove(8, this);
  Control->SetOrigin(x, y);
  Control->SetSize(w, h);
  if (Control) events->AddEx({10, 8}, this);
}

void TAnchorHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (!Control) return;
  if (sender == Control) {
    if (eventID == 0) {
      // Must come before Control is cleared, because StopAlign reaches the control's events
      // through it.
      StopAlign();
      Control = nullptr;
    } else if (eventID == 10 || eventID == 8) {
      TakeReference();
    }
  } else if (sender == Parent && eventID == 8) {
    const int32_t pw = Parent->GetWidth(), ph = Parent->GetHeight();
    // The change is measured from the reference size, not from the last resize, and Factor sets
    // the share that is passed on: a parent 100 wider with a Factor of 0.5 gives a dx of 50.
    int32_t dx = static_cast<int32_t>(std::lround((pw - RefParentSize.cx) * Factor));
    int32_t dy = static_cast<int32_t>(std::lround((ph - RefParentSize.cy) * Factor));
    dx = std::min(dx, pw - Margins.Left - Margins.Right);
    dy = std::min(dy, ph - Margins.Top - Margins.Bottom);
    DoResize(dx, dy);
  }
}

TAnchorHelper* GetAnchorHelper(TFrameControl* control, TControlAnchors anchors, double factor) {
  if (!control) return nullptr;
  TAnchorHelper* helper = control->FindTag<TAnchorHelper>();
  if (!helper) {
    TRef<TAnchorHelper> made = New<TAnchorHelper>(control);
    helper = made.Get();
    control->GetTags()->Add(made.Detach());  // the tags own it
  }
  // An existing helper takes the new settings but keeps its reference; the control moves at the
  // next parent resize, not here.
  helper->Anchors = anchors;
  helper->Factor = factor;
  return helper;
}

}  // namespace orv
