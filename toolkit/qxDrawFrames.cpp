/*
 * Keeps the tree of frames that is laid out, painted and hit-tested, with the handlers and the
 * device attached to it. A change marks its frame and the ancestors and asks the device for an
 * update walk; the walk derives absolute positions and clips, refreshes paint regions and clears
 * the marks. The device routes mouse input to the hovered or capturing frame and runs queued
 * animation steps. A parent owns its children, and a handler frees its frame when disposed. Freed
 * handlers wait in a shared garbage list until an unlock brings the lock count to zero.
 */
#include "toolkit/qxDrawFrames.h"

#include <algorithm>
#include <utility>

#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "foundation/zuVed.h"

namespace orv {

namespace {

using qxDrawFrameUtils::TMouseData;

constexpr int32_t kFirstChildCapacity = 4;
constexpr size_t kFirstListCapacity = 64;

// Handlers freed but not yet released, and the lock that holds them back.
std::vector<TFrameHandler*>& Garbage() {
  static std::vector<TFrameHandler*> list;
  return list;
}
// Nesting depth of the garbage locks. FreeInstance does not look at it: a handler freed at depth 0
// also waits, until the next unlock gets back to 0 or the unit ends.
int32_t GarbageLock = 0;

void ReleaseGarbage() {
  // A released instance may free further handlers from its destructors; they join a fresh list.
  while (!Garbage().empty()) {
    std::vector<TFrameHandler*> batch;
    batch.reserve(kFirstListCapacity);
    // The swap gives the shared list the reserved vector, so a handler freed during the loop is
    // pushed without touching the vector being iterated.
    batch.swap(Garbage());
    for (TFrameHandler* h : batch) h->PrevFreeInstance();
  }
}

void EndDrawFrames() {
  ReleaseGarbage();
}

TUnitRegistration DrawFramesUnit(uo_qxDrawFrames, "qxDrawFrames", nullptr, EndDrawFrames);

TPoint AddPoints(const TPoint& a, const TPoint& b) {
  return TPoint{a.X + b.X, a.Y + b.Y};
}

TPoint SubPoints(const TPoint& a, const TPoint& b) {
  return TPoint{a.X - b.X, a.Y - b.Y};
}

// Whether a mouse button counts as held in a shift state: 1, 4 and 5 by their bits, anything else
// always.
bool ButtonHeld(int32_t button, TShiftState shift) {
  switch (button) {
    case 1:
      return shift.Contains(ssLeft);
    case 4:
      return shift.Contains(ssRight);
    case 5:
      return shift.Contains(ssMiddle);
    default:
      return true;
  }
}

bool IsCaptureButton(int32_t button) {
  return button == 1 || button == 4 || button == 5;
}

}  // namespace

void LockGarbage() {
  ++GarbageLock;
}

// Pairs with one LockGarbage. With two locks held, the first unlock leaves 1 and releases nothing;
// the second reaches 0 and empties the list.
void UnlockGarbage() {
  --GarbageLock;
  if (GarbageLock < 0) {
    ORV_ASSERT_FAIL("UnlockGarbage below 0");
    GarbageLock = 0;
  }
  if (GarbageLock == 0) ReleaseGarbage();
}

// ---------------------------------------------------------------------------------------------
// TDrawFrame

void TDrawFrame::Dispose() {
  // The hover must not outlive the frame: the next mouse event would follow it.
  if (fDevice && fDevice->fHover == this) fDevice->fHover = nullptr;
  if (fParent) {
    TDrawFrame* parent = fParent;
    if (parent->GetChild(fIndex) == this) {
      parent->Delete(fIndex);
    } else {
      ORV_ASSERT_FAIL("TDrawFrame.fIndex mismatch");
      // Leave the list all the same: a list that keeps a freed frame would be read later.
      for (int32_t i = 0; i < parent->fCount; ++i)
        if (parent->fItems[size_t(i)] == this) {
          parent->Delete(i);
          break;
        }
    }
    fParent = nullptr;
  }
  // Invalidate needs the device, the clip reference and the region flags, so it has to run before
  // they are cleared below. The handler itself survives and merely loses its frame.
  if (fHandler) {
    if (fDevice) fDevice->RemoveAnimateHandler(fHandler);
    Invalidate();
    fHandler->fFrame = nullptr;
    fPaintRgn = EMPTYRGN;
    fHandler = nullptr;
  }
  fDevice = nullptr;
  fFlags.Clear();
  fClipRef = nullptr;
  Clear();
  TRefObject::Dispose();
}

// The list is swapped out and the count zeroed first, so a callback during the teardown finds a
// frame without children. Cutting a child's links before Free makes its Dispose skip the parent's
// list and the device.
void TDrawFrame::Clear() {
  std::vector<TDrawFrame*> items;
  items.swap(fItems);
  const int32_t count = std::exchange(fCount, 0);
  for (int32_t i = 0; i < count; ++i) {
    TDrawFrame* child = items[size_t(i)];
    if (!child) continue;
    // Detaching while the child still has its device lets SetFrame report the old area and
    // withdraw a pending animation pulse.
    if (child->fHandler) child->fHandler->SetFrame(nullptr);
    // The child cannot tell its device anything once its device is cleared: forget the hover here.
    if (child->fDevice && child->fDevice->fHover == child) child->fDevice->fHover = nullptr;
    child->Clear();
    child->fDevice = nullptr;
    child->fParent = nullptr;
    Free(child);
  }
}

// Gives nil for an index outside 0 .. fCount. The parent keeps the detached reference and gives it
// up in Clear. The new frame is not marked as changed here; attaching a handler does that through
// Refresh.
TDrawFrame* TDrawFrame::Insert(int32_t index) {
  if (index < 0 || index > fCount) return nullptr;
  TDrawFrame* f = New<TDrawFrame>().Detach();
  f->fFlags = TDrawFrameFlags{dff_Visible};
  f->fDevice = fDevice;
  f->fParent = this;
  if (fCount >= int32_t(fItems.size()))
    fItems.resize(fItems.empty() ? size_t(kFirstChildCapacity) : fItems.size() * 2, nullptr);
  // Moving from the end down overwrites no entry before it is copied, and each moved child learns
  // its new index. Inserting at 1 among 3 children moves slot 2 to 3, then 1 to 2.
  for (int32_t i = fCount; i > index; --i) {
    fItems[size_t(i)] = fItems[size_t(i - 1)];
    fItems[size_t(i)]->fIndex = i;
  }
  fItems[size_t(index)] = f;
  f->fIndex = index;
  ++fCount;
  return f;
}

// A nil frame, or one that is not a child here, falls back to the end of the list; InsertBefore
// falls back to the front.
TDrawFrame* TDrawFrame::InsertAfter(TDrawFrame* other) {
  if (other && other->fParent == this && GetChild(other->fIndex) == other) return Insert(other->fIndex + 1);
  return Insert(fCount);
}

TDrawFrame* TDrawFrame::InsertBefore(TDrawFrame* other) {
  if (other && other->fParent == this && GetChild(other->fIndex) == other) return Insert(other->fIndex);
  return Insert(0);
}

// Takes the child out of the list without freeing it, so the caller must free it or keep it. It
// still has its device and its former fIndex.
TDrawFrame* TDrawFrame::Delete(int32_t index) {
  if (index < 0 || index >= fCount) return nullptr;
  TDrawFrame* f = fItems[size_t(index)];
  for (int32_t i = index; i + 1 < fCount; ++i) {
    fItems[size_t(i)] = fItems[size_t(i + 1)];
    fItems[size_t(i)]->fIndex = i;
  }
  --fCount;
  fItems[size_t(fCount)] = nullptr;
  // A frame out of the list must not find its way back into it when it is freed later.
  if (f) f->fParent = nullptr;
  return f;
}

TDrawFrame* TDrawFrame::GetChild(int32_t index) const {
  return index >= 0 && index < fCount ? fItems[size_t(index)] : nullptr;
}

TDrawFrame* TDrawFrame::FirstChild() const {
  return GetChild(0);
}

TDrawFrame* TDrawFrame::LastChild() const {
  return GetChild(fCount - 1);
}

TDrawFrame* TDrawFrame::Next() const {
  return fParent ? fParent->GetChild(fIndex + 1) : nullptr;
}

TDrawFrame* TDrawFrame::Prev() const {
  return fParent ? fParent->GetChild(fIndex - 1) : nullptr;
}

void TDrawFrame::SetOrigin(int32_t x, int32_t y) {
  if (fOrigin.X == x && fOrigin.Y == y) return;
  if (fHandler) fHandler->DoBeforeSetOrigin();
  fOrigin = TPoint{x, y};
  fFlags += dff_Moved;
  // A frame without a clip reference is not laid out; the moved mark then waits for the walk that
  // reaches it.
  if (fClipRef) SendChanged();
  if (fHandler) fHandler->DoAfterSetOrigin();
}

void TDrawFrame::SetVisible(bool value) {
  if (GetVisible() == value) return;
  if (value)
    fFlags += dff_Visible;
  else
    fFlags -= dff_Visible;
  // A change below a frame that is not laid out waits until that frame is laid out.
  if (!fParent || fParent->fClipRef) SendChanged();
}

void TDrawFrame::SetClipped(bool value) {
  if (GetClipped() != value) SetClip(fClipRect, value);
}

void TDrawFrame::SetClipRect(const TRect& r) {
  SetClip(r, GetClipped());
}

// While clipping stays off, a new rectangle is just stored. An update is asked for when the
// clipping is switched, or when the rectangle changes under active clipping.
void TDrawFrame::SetClip(const TRect& r, bool clipped) {
  bool changed = false;
  if (clipped) {
    if (!IsEqualRects(r, fClipRect)) {
      fClipRect = r;
      changed = true;
    } else if (GetClipped()) {
      return;
    }
    if (!GetClipped()) {
      fFlags += dff_Clipped;
      changed = true;
    }
  } else {
    fClipRect = r;
    if (GetClipped()) {
      fFlags -= dff_Clipped;
      changed = true;
    }
  }
  if (changed && fClipRef) SendChanged();
}

// However often this is called before the next walk, DoRefresh runs once in it, because the flag
// stays set until the walk has finished with the frame.
void TDrawFrame::Refresh() {
  if (fFlags.Contains(dff_Refreshed)) return;
  fFlags += dff_Refreshed;
  SendChanged();
}

// Relies on a marked frame having marked ancestors and a device that was already asked, so the
// climb stops at the first mark it meets. A climb that gets to the root asks the device for a walk
// with the empty region.
void TDrawFrame::SendChanged() {
  TDrawFrame* f = this;
  for (;;) {
    if (f->fFlags.Contains(dff_Changed)) return;
    f->fFlags += dff_Changed;
    if (!f->fParent) break;
    f = f->fParent;
  }
  if (f->fDevice) f->fDevice->InvalidateRgn(EMPTYRGN);
}

// Reports the area from the last layout, so it must run before fAbsPos, fPaintRgn or fClipRef
// change; otherwise the old place would not be repainted. The clip is applied just when dff_RgnOut
// says that part of the region lies outside it.
void TDrawFrame::Invalidate() {
  if (!fDevice || !fClipRef || !fFlags.Contains(dff_RgnIn)) return;
  TPaintRgn r = ShiftRgn(fPaintRgn, fAbsPos);
  if (fFlags.Contains(dff_RgnOut)) {
    if (PaintRngIntersectRect(r, fClipRef->Rect)) fDevice->InvalidateRgn(r);
  } else {
    fDevice->InvalidateRgn(r);
  }
}

void TDrawFrame::ResetPaintRgn() {
  const bool wasIn = fFlags.Contains(dff_RgnIn);
  fPaintRgn = EMPTYRGN;
  fFlags -= TDrawFrameFlags{dff_RgnIn, dff_RgnOut};
  // The flags are already cleared here, so a handler that looks at its frame during the notice
  // finds the new state.
  if (wasIn) TFrameHandler::PerformVisibilityChage(fHandler, false);
}

// Sorts the region against the clip: dff_RgnIn when part of it shows, dff_RgnOut when part is cut
// off, both when it is partly visible, neither when it is empty. A region 0..100 at fAbsPos.X 50
// under a clip 0..120 is cut from 50..150 to 50..120, so both are set. The handler is told when
// dff_RgnIn flips.
void TDrawFrame::UpdateInOut() {
  TDrawFrameFlags flags = fFlags - TDrawFrameFlags{dff_RgnIn, dff_RgnOut};
  if (fClipRef && !IsPaintRgnEmpty(fPaintRgn)) {
    const TPaintRgn shifted = ShiftRgn(fPaintRgn, fAbsPos);
    TPaintRgn inside = shifted;
    if (PaintRngIntersectRect(inside, fClipRef->Rect)) {
      if (fDevice) fDevice->InvalidateRgn(inside);
      flags += dff_RgnIn;
      if (!(inside == shifted)) flags += dff_RgnOut;
    } else {
      flags += dff_RgnOut;
    }
  }
  const bool wasIn = fFlags.Contains(dff_RgnIn);
  fFlags = flags;
  if (wasIn != flags.Contains(dff_RgnIn)) TFrameHandler::PerformVisibilityChage(fHandler, !wasIn);
}

void TDrawFrame::Update(const TPoint& origin, const TRect& clip) {
  TRef<TClipRef> start;
  // Keeping the old reference for an equal clip lets frames further down that share it still match
  // by identity. An empty clip yields no reference, and the whole tree is reset as hidden.
  if (fClipRef && fClipRef->Rect == clip)
    start = fClipRef;
  else
    InitClipRef(start, clip);
  if (!start) {
    ResetHidden();
    return;
  }
  TUpdateContext c{start.Get(), origin, true};
  VisitUpdate(c);
}

void TDrawFrame::ResetHidden() {
  // Neither laid out nor marked: the subtree was reset before.
  if (!fClipRef && !fFlags.Contains(dff_Changed)) return;
  if (fClipRef) {
    // Must come before the clip reference is dropped, since Invalidate does nothing without one.
    Invalidate();
    fClipRef = nullptr;
  }
  // fPaintRgn is kept, so a frame that shows again with no refresh pending is laid out from it
  // without asking its handler.
  const bool wasIn = fFlags.Contains(dff_RgnIn);
  // A pending refresh or move stays until the frame shows again.
  fFlags -= TDrawFrameFlags{dff_Changed, dff_RgnIn, dff_RgnOut};
  if (wasIn) TFrameHandler::PerformVisibilityChage(fHandler, false);
  for (int32_t i = 0; i < fCount; ++i)
    if (TDrawFrame* child = GetChild(i)) child->ResetHidden();
}

// One step of the update walk. The context carries the parent's origin, clip and moved state down,
// and is restored from the saved copy for the next sibling. Where neither position nor clip
// changed, the walk enters just the marked children, so untouched branches are skipped.
void TDrawFrame::VisitUpdate(TUpdateContext& c) {
  if (!fFlags.Contains(dff_Visible)) {
    ResetHidden();
    return;
  }
  const TUpdateContext saved = c;
  c.Origin = AddPoints(c.Origin, fOrigin);
  // Holds a newly made clip until the children have been visited, because the context receives a
  // bare pointer.
  TRef<TClipRef> made;
  if (fFlags.Contains(dff_Clipped)) {
    TRect own = fClipRect;
    OffsetRect(own, c.Origin.X, c.Origin.Y);
    TRect r;
    if (!IntersectRect(r, own, c.Ref->Rect)) {
      ResetHidden();
      c = saved;
      return;
    }
    if (!(r == c.Ref->Rect)) {
      // Reusing the frame's own reference for an unchanged rectangle keeps the identity that the
      // frames below compare first.
      if (fClipRef && fClipRef->Rect == r) {
        c.Ref = fClipRef.Get();
      } else {
        made = New<TClipRef>(r);
        c.Ref = made.Get();
      }
    }
  }
  bool moved = false;
  // Moves can cancel out: when the parent goes 5 to the right and this frame 5 to the left,
  // fAbsPos still matches, and the children are told that nothing moved.
  if (c.Moved || fFlags.Contains(dff_Moved)) {
    moved = !(fAbsPos == c.Origin);
    c.Moved = moved;
  }
  const bool changed =
      moved || (fClipRef.Get() != c.Ref && !TClipRef::IsEqualRect(fClipRef.Get(), c.Ref->Rect));
  // The old area is reported with the old position and clip. The new ones are stored before
  // DoRefresh, so the handler fills its region in a frame already in place, and UpdateInOut then
  // reports the new area.
  if (fFlags.Contains(dff_Refreshed)) {
    Invalidate();
    fAbsPos = c.Origin;
    SetClipRef(fClipRef, c.Ref);
    if (fHandler) {
      fPaintRgn = PaintRgn(NULLRECT);
      fHandler->DoRefresh(fPaintRgn);
      UpdateInOut();
    }
  } else if (changed) {
    Invalidate();
    fAbsPos = c.Origin;
    SetClipRef(fClipRef, c.Ref);
    UpdateInOut();
  }
  // A new position or clip goes to all children, marked or not, since theirs are derived from it.
  if (changed) {
    for (int32_t i = 0; i < fCount; ++i)
      if (TDrawFrame* child = GetChild(i)) child->VisitUpdate(c);
  } else if (fFlags.Contains(dff_Changed)) {
    for (int32_t i = 0; i < fCount; ++i) {
      TDrawFrame* child = GetChild(i);
      if (child && child->fFlags.Contains(dff_Changed)) child->VisitUpdate(c);
    }
  }
  // The changed, moved and refreshed marks go only now. While dff_Refreshed stands, a Refresh
  // called from inside DoRefresh returns at once instead of asking for another walk.
  fFlags = fFlags * TDrawFrameFlags{dff_Visible, dff_Clipped, dff_RgnIn, dff_RgnOut};
  c = saved;
}

// Works from the surface's origin and clip, not from fAbsPos and fClipRef. A frame paints before
// its children and these in list order, so later siblings lie on top; HitTest searches the
// opposite way.
void TDrawFrame::Paint(TDrawSurfaceEx* surface) {
  if (!fFlags.Contains(dff_Visible) || (!fHandler && fCount == 0)) return;
  const TPoint savedOrigin = surface->Origin;
  const TRect savedClip = surface->Clip;
  surface->Origin = AddPoints(savedOrigin, fOrigin);
  if (fFlags.Contains(dff_Clipped)) {
    TRect own = fClipRect;
    OffsetRect(own, surface->Origin.X, surface->Origin.Y);
    TRect r;
    if (!IntersectRect(r, own, savedClip)) {
      surface->Origin = savedOrigin;
      return;
    }
    surface->Clip = r;
  }
  if (fHandler) {
    // One failing control must not keep the rest of the window from painting.
    try {
      // With a refresh pending, fPaintRgn is out of date. A local region serves the visibility
      // test, and the flag stays set for the update walk.
      if (fFlags.Contains(dff_Refreshed)) {
        TPaintRgn rgn = PaintRgn(NULLRECT);
        fHandler->DoRefresh(rgn);
        if (surface->IsRectVisible(rgn.AsRect())) fHandler->DoPaint(surface);
      } else if (surface->IsRectVisible(fPaintRgn.AsRect())) {
        fHandler->DoPaint(surface);
      }
    } catch (...) {
      // A control that fails to paint leaves its place empty; its children and the window's other
      // controls are painted all the same.
      LogCaughtException("TDrawFrame.Paint");
    }
  }
  for (int32_t i = 0; i < fCount; ++i)
    if (TDrawFrame* child = GetChild(i)) child->Paint(surface);
  surface->Clip = savedClip;
  surface->Origin = savedOrigin;
}

int32_t TDrawFrame::UpdateMouse() {
  TDrawFrame* root = this;
  while (root->fParent) root = root->fParent;
  return root->fDevice ? root->fDevice->UpdateMouse(root) : 0;
}

void TDrawFrame::PerformMouse(TMouseData* mouse) {
  if (fHandler) fHandler->DoMouse(mouse);
}

void TDrawFrame::PerformMouseLeave() {
  if (fHandler) fHandler->DoMouseLeave();
}

// Translates Pos on the way down: 30,20 in the parent with fOrigin 10,5 becomes 20,15. After a hit
// it stays in the coordinates of the frame hit; after a miss it is put back for the next sibling.
// Children are asked last to first and before the frame itself, so the topmost one wins, and a
// frame without a handler lets the point through.
TDrawFrame* TDrawFrame::HitTest(TMouseData* mouse) {
  if (!fFlags.Contains(dff_Visible)) return nullptr;
  const TPoint saved = mouse->Pos;
  mouse->Pos = SubPoints(saved, fOrigin);
  if (fFlags.Contains(dff_Clipped) && !PtInRect(fClipRect, mouse->Pos)) {
    mouse->Pos = saved;
    return nullptr;
  }
  for (int32_t i = fCount - 1; i >= 0; --i)
    if (TDrawFrame* child = GetChild(i))
      if (TDrawFrame* hit = child->HitTest(mouse)) return hit;
  const int32_t code = fHandler ? fHandler->DoMouseHitTest(mouse) : 0;
  if (code != 0) {
    mouse->HitCode = code;
    return this;
  }
  mouse->Pos = saved;
  return nullptr;
}

TRef<TTextElement> TDrawFrame::AllocText(const std::u16string& text, int32_t start, int32_t count,
                                         const TFontParams& font, TRunDirectionOverride direction) {
  if (!fDevice) return nullptr;
  return fDevice->AllocText(text, start, count, font, direction);
}

TFontSize TDrawFrame::GetFontSize(const TFontParams& font) {
  return fDevice ? fDevice->GetFontSize(font) : NULLFONTSIZE;
}

// Measures as if the device had the given density: size 10 at ppi 144 on a device of 96 is
// measured as 15. Without a positive device density the size is taken as it is.
TFontSize TDrawFrame::GetFontSizeEx(const TFontParams& font, float ppi) {
  if (!fDevice) return NULLFONTSIZE;
  if (fDevice->fPPIY > 0) {
    TFontParams scaled = font;
    scaled.Size = font.Size * ppi / fDevice->fPPIY;
    return fDevice->GetFontSize(scaled);
  }
  return fDevice->GetFontSize(font);
}

// Adds up the current origins as far as the root, then the device's own position, so the result is
// right even while an update walk is pending.
TPoint TDrawFrame::GetAbsolutePos() {
  TPoint base{0, 0};
  if (fParent)
    base = fParent->GetAbsolutePos();
  else if (fDevice)
    base = fDevice->GetAbsolutePos(this);
  return AddPoints(base, fOrigin);
}

TPoint TDrawFrame::ClientToAbsolute(const TPoint& p) {
  return AddPoints(GetAbsolutePos(), p);
}

TPoint TDrawFrame::AbsoluteToClient(const TPoint& p) {
  return SubPoints(p, ClientToAbsolute(TPoint{0, 0}));
}

// ---------------------------------------------------------------------------------------------
// TFrameHandler

void TFrameHandler::Dispose() {
  // The handler owns its frame. SetFrame clears fFrame, so the pointer is kept here to free the
  // frame and its subtree after the detaching.
  TDrawFrame* old = fFrame;
  SetFrame(nullptr);
  if (old) {
    if (old->fDevice && old->fDevice->fHover == old) old->fDevice->fHover = nullptr;
    Free(old);
  }
  TEventHandler::Dispose();
}

TDrawFrame* TFrameHandler::AddFrame() {
  return fFrame ? fFrame->InsertAfter(nullptr) : nullptr;
}

void TFrameHandler::Refresh() {
  if (fFrame) fFrame->Refresh();
}

// Asks for one animation step. The device empties its queue before running it, so a handler that
// wants to continue must ask again from within its step.
bool TFrameHandler::PulseAnimate() {
  if (!fFrame || !fFrame->fDevice) return false;
  return fFrame->fDevice->AddAnimateHandler(this);
}

void TFrameHandler::SetFrame(TDrawFrame* frame) {
  if (frame == fFrame) return;
  if (frame && frame->fHandler) {
    // Two handlers on one frame would both own it.
    ORV_ASSERT_FAIL("");
    return;
  }
  TFrameDevice* oldDevice = nullptr;
  if (fFrame) {
    oldDevice = fFrame->fDevice;
    ORV_ASSERT(fFrame->fHandler == this, "");
    // These two run while the frame still has its handler, so the old area is reported and the
    // handler hears that it is no longer visible.
    fFrame->Invalidate();
    fFrame->ResetPaintRgn();
    fFrame->fHandler = nullptr;
  }
  fFrame = frame;
  if (frame) {
    frame->fHandler = this;
    frame->Refresh();
  }
  TFrameDevice* newDevice = frame ? frame->fDevice : nullptr;
  // A pending pulse moves with the handler to its new device.
  if (oldDevice != newDevice && oldDevice && oldDevice->RemoveAnimateHandler(this) && newDevice)
    newDevice->AddAnimateHandler(this);
}

// Queues the memory instead of releasing it, so code further up the call stack can still look at
// the object. fInGarbage prevents a second entry, which would release it twice.
void TFrameHandler::FreeInstance() {
  if (fInGarbage) return;
  fInGarbage = true;
  if (Garbage().capacity() == 0) Garbage().reserve(kFirstListCapacity);
  Garbage().push_back(this);
}

// ReleaseGarbage gets to the inherited release through this, because the override above returns at
// once for a queued handler.
void TFrameHandler::PrevFreeInstance() {
  TEventHandler::FreeInstance();
}

// ---------------------------------------------------------------------------------------------
// TFrameDevice

TFrameDevice::TFrameDevice(float ppiX, float ppiY) : fPPIX(ppiX), fPPIY(ppiY) {
  fMouse = New<TMouseEx>();
  fCaptureCursor = 0;
  // One list collects handlers for the next pulse; the other is swapped in when a pulse starts.
  fAnimHandlers.assign(kFirstListCapacity, nullptr);
  fAnimSpare.assign(kFirstListCapacity, nullptr);
}

void TFrameDevice::Dispose() {
  fMouse = nullptr;
  TRefObject::Dispose();
}

TRef<TDrawFrame> TFrameDevice::AllocRootFrame() {
  TRef<TDrawFrame> root = New<TDrawFrame>();
  // Must precede SetVisible, whose change mark ends at the root and asks its device for a walk.
  // Children inherit the device on insertion.
  root->fDevice = this;
  root->SetVisible(true);
  return root;
}

// Works in two stages. During a capture, fHover gets the event wherever the pointer is. Without
// one, or once it has just ended, the tree is hit-tested, a changed hover sends a leave to the old
// frame, and the frame hit gets the event. Each stage puts Pos back afterwards, which the closing
// assertion checks.
int32_t TFrameDevice::PerformMouse(TDrawFrame* root, const TPoint& pos, const TPoint& screenPos,
                                   TShiftState shift, TMouseAction action, int32_t button, bool inForm) {
  TMouseData* m = fMouse.Get();
  fLastPos = pos;
  m->Pos = pos;
  m->ScreenPos = screenPos;
  m->Action = action;
  m->Shift = shift;
  if (action == mMove || action == mWheel) {
    m->Button = 0;
  } else {
    m->Button = button;
    m->Wheel = EMPTYWHEEL;
  }

  bool captureEnded = false;
  if (m->Captured) {
    // No hit test has translated Pos here, so the origins from the hovered frame up to the root
    // are subtracted instead.
    for (TDrawFrame* f = fHover; f && f != root; f = f->fParent) m->Pos = SubPoints(m->Pos, f->fOrigin);
    if (fHover && fHover->fHandler) m->HitCode = fHover->fHandler->DoMouseHitTest(m);
    // The shift state decides, not the action, so a release that never arrived is noticed at the
    // next event: with button 1 captured, a move without ssLeft first gives the frame an mUp for
    // button 1.
    if (!ButtonHeld(m->CaptureButton, shift)) {
      captureEnded = true;
      const bool realRelease = action == mUp && button == m->CaptureButton;
      if (!realRelease) {
        m->Action = mUp;
        m->Button = m->CaptureButton;
      }
      m->Cursor = fCaptureCursor;
      if (fHover) fHover->PerformMouse(m);
      // Cleared after the delivery, so the frame still sees the capture and its starting hit code
      // in its release event.
      m->Captured = false;
      m->CaptureHit = 0;
      // A real release is used up, so the second stage carries on with a plain move; after a
      // made-up one the original event is still due and is put back.
      if (realRelease) {
        m->Action = mMove;
        m->Button = 0;
      } else {
        m->Action = action;
        m->Button = (action == mMove || action == mWheel) ? 0 : button;
      }
    } else {
      m->Cursor = fCaptureCursor;
      if (fHover) fHover->PerformMouse(m);
    }
    m->Pos = pos;
  }

  if (!m->Captured) {
    m->CaptureButton = 0;
    fInForm = inForm;
    m->HitCode = 0;
    TDrawFrame* hit = inForm && root ? root->HitTest(m) : nullptr;
    // When the capture ends over the same frame, that frame has just had its release; nothing more
    // is sent, and the cursor it left stands.
    if (!(captureEnded && hit == fHover)) {
      if (hit != fHover) {
        TDrawFrame* old = fHover;
        if (old) old->PerformMouseLeave();
        fHover = hit;
      }
      m->Cursor = 0;
      if (fHover) fHover->PerformMouse(m);
      // The capture begins after the press was delivered, so the frame sees mDown with Captured
      // still false. A press that hits no frame captures too, and moves then go to no frame until
      // the button is up.
      if (!captureEnded && m->Action == mDown && IsCaptureButton(m->Button)) {
        m->Captured = true;
        m->CaptureButton = m->Button;
        m->CaptureHit = m->HitCode;
      }
    }
    m->Pos = pos;
  }
  ORV_ASSERT(m->Pos == fLastPos, "");
  return m->Cursor;
}

void TFrameDevice::PerformWheel(TDrawFrame* root, TShiftState shift, TWheelParams& wheel) {
  fMouse->Wheel = wheel;
  // The buttons come from the stored state and just the keys from the caller; a wheel event
  // without button bits would otherwise look like a release and end a capture.
  const TShiftState s = ShiftOr(GetKeyboardShift(shift), fMouse->GetMShift());
  PerformMouse(root, fLastPos, fMouse->ScreenPos, s, mWheel, 0, fInForm);
  wheel.CheckTarget(fMouse->Wheel.target);
}

// With inForm false no hit test runs, so the hover is dropped and told to leave. A capture whose
// button is still held keeps its frame, which gets a move instead.
void TFrameDevice::PerformMouseLeave(TDrawFrame* root, const TPoint& pos, const TPoint& screenPos) {
  PerformMouse(root, pos, screenPos, fMouse->Shift, mMove, 0, false);
}

// Replays a move at the last position, for when the tree changed under a resting pointer. It runs
// on a copy, so the real record keeps its action, hit code and capture; the hover may still
// change. The guard restores the record even if a handler throws.
int32_t TFrameDevice::UpdateMouse(TDrawFrame* root) {
  TRef<TMouseEx> saved = fMouse;
  TRef<TMouseEx> copy = New<TMouseEx>();
  copy->Assign(saved.Get());
  fMouse = copy;
  auto restore = MakeScopeGuard([&] { fMouse = saved; });
  return PerformMouse(root, fLastPos, copy->ScreenPos, copy->Shift, mMove, 0, fInForm);
}

bool TFrameDevice::UpdateMouseShift(TShifts key, bool down) {
  TShiftState s = fMouse->Shift;
  if (down)
    s.Include(key);
  else
    s.Exclude(key);
  const bool changed = !(s == fMouse->Shift);
  fMouse->Shift = s;
  return changed;
}

void TFrameDevice::Update(TDrawFrame* root, const TPoint& origin, const TRect& clip) {
  if (root) root->Update(origin, clip);
}

void TFrameDevice::Paint(TDrawSurfaceEx* surface, TDrawFrame* root, const TPoint& origin, const TRect& clip) {
  if (!surface || !root) return;
  const TPoint savedOrigin = surface->Origin;
  const TRect savedClip = surface->Clip;
  surface->Origin = origin;
  surface->Clip = clip;
  try {
    root->Paint(surface);
  } catch (...) {
    // The surface gets its origin and clip back whatever the tree raised.
    LogCaughtException("TFrameDevice.Paint");
  }
  surface->Origin = savedOrigin;
  surface->Clip = savedClip;
}

// fAnimateIndex is the slot plus one, so 0 means not queued. The slot is compared too, since the
// number alone may stem from another device's list. A handler already queued gets true without a
// second entry.
bool TFrameDevice::AddAnimateHandler(TFrameHandler* handler) {
  if (!handler) return false;
  const int32_t idx = handler->fAnimateIndex;
  if (idx > 0 && idx <= fAnimCount && fAnimHandlers[size_t(idx - 1)] == handler) return true;
  if (fAnimCount >= int32_t(fAnimHandlers.size()))
    fAnimHandlers.resize(fAnimHandlers.empty() ? kFirstListCapacity : fAnimHandlers.size() * 2, nullptr);
  fAnimHandlers[size_t(fAnimCount)] = handler;
  ++fAnimCount;
  handler->fAnimateIndex = fAnimCount;
  if (!fAnimating) {
    fAnimating = true;
    SetAnimate(true);
  }
  return true;
}

bool TFrameDevice::RemoveAnimateHandler(TFrameHandler* handler) {
  if (!handler) return false;
  const int32_t idx = handler->fAnimateIndex;
  if (idx <= 0 || idx > fAnimCount || fAnimHandlers[size_t(idx - 1)] != handler) return false;
  // The slot is emptied, not closed up, so the indices of the other handlers stay valid;
  // PerformAnimate skips it.
  fAnimHandlers[size_t(idx - 1)] = nullptr;
  handler->fAnimateIndex = 0;
  return true;
}

void TFrameDevice::PerformAnimate() {
  if (!fAnimating) return;
  // Count and list are taken over before any step runs, so a handler asking again during its step
  // joins the next pulse and not the one in progress.
  const int32_t taken = std::exchange(fAnimCount, 0);
  fAnimHandlers.swap(fAnimSpare);
  std::vector<TFrameHandler*> handlers;
  handlers.reserve(size_t(taken));
  for (int32_t i = 0; i < taken; ++i) {
    TFrameHandler* h = std::exchange(fAnimSpare[size_t(i)], nullptr);
    if (!h) continue;
    ORV_ASSERT(h->fAnimateIndex == i + 1, "");
    h->fAnimateIndex = 0;
    handlers.push_back(h);
  }
  {
    // A handler may free another one that is still waiting for this pulse: its memory stays until
    // the loop is done, and it is skipped.
    LockGarbage();
    auto unlock = MakeScopeGuard([] { UnlockGarbage(); });
    for (TFrameHandler* h : handlers) {
      if (h->ObjFlags() & of_Disposed) continue;
      try {
        h->PerformAnimate();
      } catch (...) {
        // One control's animation step does not stop the others'.
        LogCaughtException("TFrameDevice.PerformAnimate");
      }
    }
  }
  // Steps that asked for another pulse have raised the count again. A slot emptied meanwhile still
  // counts, so the timer may run for one more pulse before it stops.
  if (fAnimCount == 0) {
    fAnimating = false;
    SetAnimate(false);
  }
}

// Tells a parent before its children. The count is read again on each turn, so children a handler
// adds at the end are told too.
void TFrameDevice::PerformDevThemeChange(TDrawFrame* frame) {
  if (!frame) return;
  if (frame->fHandler) frame->fHandler->DoDevThemeChange();
  for (int32_t i = 0; i < frame->fCount; ++i) PerformDevThemeChange(frame->GetChild(i));
}

}  // namespace orv
