/*
 * Keeps the tree of controls that sits on top of the tree of drawing frames, and carries size,
 * enabling, font, focus and keys through it. A control finds its parent through the frames above
 * its own, and parent and child then hold each other by pointer and list index, which have to
 * change together. State changes end in virtual hooks that mostly just raise a numbered event.
 * Activity is a chain of fActiveChild pointers from the root down; focus runs along that chain,
 * and keys go to its end and come back up until one is handled.
 */
#include "toolkit/qxFrameControls.h"

#include <utility>

#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "text/qxTextServices.h"

namespace orv {

int32_t DEFACCEPTWHEEL = 1;

namespace {

using qxDrawFrameUtils::TMouseData;

constexpr int32_t kFirstControlsCapacity = 4;

struct TSharedColorStyles {
  TRef<TColorStyles> Styles[2];
};

// A local static is built on the first call, so the order in which the program's other statics are
// initialised does not matter.
TSharedColorStyles& SharedColorStyles() {
  static TSharedColorStyles shared;
  return shared;
}

void EndFrameControls() {
  SharedColorStyles().Styles[0] = nullptr;
  SharedColorStyles().Styles[1] = nullptr;
}

TUnitRegistration FrameControlsUnit(uo_qxFrameControls, "qxFrameControls", nullptr, EndFrameControls);

TFontParams FallbackControlFont() {
  TFontParams font;
  if (FONTUTILS)
    FONTUTILS->GetDefFont(font);
  else
    font = FontParams(u"Arial", 9, {}, CL_BLACK, CL_WHITE, true);
  return font;
}

// Rounds to a whole pixel instead of cutting off: 15 at a scale of 1.25 is 18.75 and gives 19.
int32_t ScaleValue(int32_t v, double scale) {
  return static_cast<int32_t>(RoundEven(static_cast<long double>(v) * scale));
}

}  // namespace

TMargins Margins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return TMargins{left, top, right, bottom};
}

bool IsEqualMargins(const TMargins& a, const TMargins& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// ---------------------------------------------------------------------------------------------
// TEventsWithTags, TFrameControlsList

void TEventsWithTags::Dispose() {
  ForceFreeItems(Tags);
  Tags = nullptr;
  TEvents::Dispose();
}

TList* TEventsWithTags::GetTags() {
  if (!Tags) Tags = New<TList>();
  return Tags.Get();
}

// The limit is Count, not the size of Items: the vector grows ahead of need and its spare slots
// hold null. An index out of range gives null, which Next, Prev and Delete rely on at the ends of
// the list.
TFrameControl* TFrameControlsList::GetControl(int32_t index) const {
  return index >= 0 && index < Count ? Items[size_t(index)] : nullptr;
}

// Takes the index from the control itself instead of searching, so it costs the same for a list of
// any length. This holds only while each change of the list also renumbers fIndex.
int32_t TFrameControlsList::IndexOf(const TFrameControl* ctrl) const {
  if (Count == 0 || !ctrl || ctrl->fParent != Owner) return -1;
  if (GetControl(ctrl->fIndex) == ctrl) return ctrl->fIndex;
  ORV_ASSERT_FAIL("Control not found in Owner.Controls");
  return -1;
}

// ---------------------------------------------------------------------------------------------
// TFrameControl: creation and teardown

TFrameControl::TFrameControl(TDrawFrame* frame) {
  fItems.Owner = this;
  fAcceptWheel = DEFACCEPTWHEEL > 0;
  fEnableMode = em_Parent;
  // The frame must exist and have no handler yet. Otherwise the control is left with neither
  // parent nor frame.
  if (!frame || frame->fHandler) {
    ORV_ASSERT_FAIL("");
    return;
  }
  TFrameControl* parent = nullptr;
  // The parent is the nearest control up the frame chain; frames whose handler is not a control
  // are passed over. Having none is accepted only for a frame that is itself at the top.
  for (TDrawFrame* f = frame->fParent; f && !parent; f = f->fParent)
    parent = dynamic_cast<TFrameControl*>(f->fHandler);
  if (!parent && frame->fParent) ORV_ASSERT_FAIL("No root control");
  fIndex = -1;
  if (parent) {
    // The control order follows the frame order among the parent's own frames.
    int32_t position = parent->fItems.Count;
    // With siblings A and B at 0 and 1 and the new frame between theirs, the search meets B first
    // and the control goes in at 1. With no later sibling, or a frame that is not directly in the
    // parent's, it is appended.
    if (frame->fParent == parent->fFrame)
      for (TDrawFrame* s = frame->Next(); s; s = s->Next()) {
        auto* sibling = dynamic_cast<TFrameControl*>(s->fHandler);
        if (sibling && sibling->fParent == parent) {
          position = sibling->fIndex;
          break;
        }
      }
    if (!parent->Insert(position, this)) ORV_ASSERT_FAIL("Can`t insert ctrl");
  }
  SetFrame(frame);
  // Told last, when index and frame are both set. Only the TFrameControl part of the child is
  // built at this point, so a parent's override must not call on the child's derived class yet.
  if (fParent) fParent->DoAddChildNotify(this);
}

// The order matters: event 0 goes out while tree and frame are still whole, the children leave
// before the control does, and the event list goes last because the earlier steps still raise
// events through it.
void TFrameControl::Dispose() {
  // Each step runs whatever the one before it raised, so the control always leaves its tree.
  auto step = [this](auto&& action) {
    try {
      action();
    } catch (...) {
      // Reported as a failed check, which names the control's class.
      ORV_ASSERT_FAIL("Exception at FrameControl disposing " + ClassName());
    }
  };
  step([&] { PerformEvent(0, nullptr); });
  step([&] { Clear(); });
  step([&] {
    if (fDetached || !fParent) return;
    // Delete sets fParent to null, so the parent is kept in a local for the notification that
    // follows. By then the control is already out of the list.
    TFrameControl* parent = fParent;
    if (parent->fActiveChild == this) parent->SetActiveChild(nullptr);
    int32_t index = fIndex;
    // A wrong index would take a sibling out of the list, so on a mismatch the control is searched
    // for by pointer.
    if (parent->fItems.GetControl(index) != this) {
      ORV_ASSERT_FAIL("Ctrl`s Index mismatch");
      index = -1;
      for (int32_t i = 0; i < parent->fItems.Count; ++i)
        if (parent->fItems.Items[size_t(i)] == this) index = i;
    }
    if (index >= 0) parent->Delete(index);
    fParent = nullptr;
    parent->DoRemoveChildNotify(this);
  });
  step([&] {
    TDrawFrame* frame = fFrame;
    // The control lets go of the frame before freeing it, and the device's hover pointer is
    // cleared first, as it would otherwise go on pointing at the freed frame.
    SetFrame(nullptr);
    if (frame) {
      if (frame->fDevice && frame->fDevice->fHover == frame) frame->fDevice->fHover = nullptr;
      Free(frame);
    }
  });
  step([&] {
    if (fEvents) {
      // The tags are freed here and not left to the event list's own Dispose, so they go now even
      // if someone else still holds the list. Setting Tags to null keeps them from being freed
      // twice.
      ForceFreeItems(fEvents->Tags);
      fEvents->Tags = nullptr;
    }
    fEvents = nullptr;
  });
  TFrameHandler::Dispose();
}

void TFrameControl::Clear() {
  SetActiveChild(nullptr);
  std::vector<TFrameControl*> items;
  // The list is emptied before anyone is told, so a listener that looks at this control's
  // children, or adds one, does not disturb the loop. Children added meanwhile go into the new
  // list and are not freed here.
  items.swap(fItems.Items);
  const int32_t count = std::exchange(fItems.Count, 0);
  for (int32_t i = 0; i < count; ++i) {
    TFrameControl* child = items[size_t(i)];
    if (!child) continue;
    child->fIndex = -1;
    DoRemoveChildNotify(child);
    // Tells the child's own Dispose that it has already left the list, so that it does not try to
    // remove itself or notify a second time.
    child->fDetached = true;
    // A child kept alive by another holder must not reach back into a parent that is going.
    child->fParent = nullptr;
    Free(child);
  }
}

// ---------------------------------------------------------------------------------------------
// Tree

bool TFrameControl::Insert(int32_t index, TFrameControl* child) {
  // An index equal to Count is allowed and appends. The child must not be in another list at the
  // time: its fParent and fIndex are overwritten without a look at the old ones.
  if (!child || index < 0 || index > fItems.Count) return false;
  if (fItems.Count >= int32_t(fItems.Items.size()))
    fItems.Items.resize(fItems.Items.empty() ? size_t(kFirstControlsCapacity) : fItems.Items.size() * 2,
                        nullptr);
  // Runs from the end so that no entry is overwritten before it has moved. Inserting at 1 into A B
  // C moves C to 3, then B to 2, and frees slot 1.
  for (int32_t i = fItems.Count; i > index; --i) {
    fItems.Items[size_t(i)] = fItems.Items[size_t(i - 1)];
    fItems.Items[size_t(i)]->fIndex = i;
  }
  fItems.Items[size_t(index)] = child;
  ++fItems.Count;
  child->fParent = this;
  child->fIndex = index;
  // The list holds a reference of its own. Delete hands the child back without releasing it; Clear
  // gives it up through Free.
  child->_AddRef();
  return true;
}

TFrameControl* TFrameControl::Delete(int32_t index) {
  TFrameControl* child = fItems.GetControl(index);
  if (!child) return nullptr;
  if (child == fActiveChild) {
    SetActiveChild(nullptr);
    // Listeners of the change may have reordered the list: find the child again.
    if (fItems.GetControl(index) != child) {
      index = -1;
      for (int32_t i = 0; i < fItems.Count; ++i)
        if (fItems.Items[size_t(i)] == child) index = i;
      if (index < 0) return nullptr;
    }
  }
  // Closes the gap and renumbers each control that moves. The vector keeps its size; only Count
  // shrinks, and the slot that falls free is set to null.
  for (int32_t i = index; i + 1 < fItems.Count; ++i) {
    fItems.Items[size_t(i)] = fItems.Items[size_t(i + 1)];
    fItems.Items[size_t(i)]->fIndex = i;
  }
  --fItems.Count;
  fItems.Items[size_t(fItems.Count)] = nullptr;
  child->fParent = nullptr;
  child->fIndex = -1;
  return child;
}

TFrameControl* TFrameControl::Next() const {
  if (!fParent) return nullptr;
  ORV_ASSERT(fParent->fItems.GetControl(fIndex) == this, "");
  return fParent->fItems.GetControl(fIndex + 1);
}

TFrameControl* TFrameControl::Prev() const {
  if (!fParent) return nullptr;
  ORV_ASSERT(fParent->fItems.GetControl(fIndex) == this, "");
  return fParent->fItems.GetControl(fIndex - 1);
}

// Moves the control within its parent's list and shifts those in between by one: in A B C D,
// moving A to 2 gives B C A D, and only 0 to 2 are renumbered. The frames are not touched, so
// their order can differ from the list afterwards. An index out of range is ignored.
void TFrameControl::SetIndex(int32_t index) {
  if (!fParent || index == fIndex || index < 0 || index >= fParent->fItems.Count) return;
  std::vector<TFrameControl*>& items = fParent->fItems.Items;
  const int32_t from = fIndex;
  if (fParent->fItems.GetControl(from) != this) return;
  if (from < index)
    for (int32_t i = from; i < index; ++i) items[size_t(i)] = items[size_t(i + 1)];
  else
    for (int32_t i = from; i > index; --i) items[size_t(i)] = items[size_t(i - 1)];
  items[size_t(index)] = this;
  for (int32_t i = std::min(from, index); i <= std::max(from, index); ++i) items[size_t(i)]->fIndex = i;
}

TFrameControl* TFrameControl::GetRoot() {
  TFrameControl* c = this;
  while (c->fParent) c = c->fParent;
  return c;
}

// Puts the control on another frame at the same origin and gives each child a new frame below it.
// The old frame is returned, not freed: the caller has to dispose of it, as the loop here does for
// the children.
TDrawFrame* TFrameControl::MoveTo(TDrawFrame* frame) {
  TDrawFrame* old = fFrame;
  const TPoint origin = old ? old->fOrigin : TPoint{0, 0};
  SetFrame(frame);
  if (fFrame) fFrame->SetOriginPoint(origin);
  for (int32_t i = 0; i < fItems.Count; ++i)
    if (TFrameControl* child = fItems.GetControl(i)) Free(child->MoveTo(AddFrame()));
  return old;
}

// ---------------------------------------------------------------------------------------------
// Frame handler hooks

void TFrameControl::DoBeforeSetOrigin() {
  PerformEvent(9, nullptr);
}

void TFrameControl::DoAfterSetOrigin() {
  PerformEvent(10, nullptr);
}

void TFrameControl::DoRefresh(TPaintRgn& rgn) {
  rgn.AddRect(0, 0, fWidth, fHeight);
}

int32_t TFrameControl::DoMouseHitTest(TMouseData* mouse) {
  // Reporting no hit for the wheel keeps the control out of the way, while its other mouse actions
  // are still tested as usual.
  if (mouse->Action == mWheel && !fAcceptWheel) return 0;
  return HitTest(mouse->Pos.X, mouse->Pos.Y);
}

void TFrameControl::DoMouse(TMouseData* mouse) {
  PerformEvent(11, mouse);
}

void TFrameControl::DoMouseLeave() {
  PerformEvent(12, nullptr);
}

void TFrameControl::PerformAnimate() {
  DoAnimate();
}

TDrawFrame* TFrameControl::AddFrame() {
  return TFrameHandler::AddFrame();
}

int32_t TFrameControl::HitTest(int32_t x, int32_t y) {
  // A negative coordinate turns into a huge unsigned number, so one comparison checks both ends.
  // At width 100, x from 0 to 99 hits while 100 and -1 do not; a control of zero width is never
  // hit.
  return uint32_t(x) < uint32_t(fWidth) && uint32_t(y) < uint32_t(fHeight) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Change hooks

void TFrameControl::DoEnableChange() {
  PerformEvent(6, nullptr);
  for (int32_t i = 0; i < fItems.Count; ++i) {
    TFrameControl* child = fItems.GetControl(i);
    // Children with a mode of their own do not depend on this control, so their state has not
    // changed and their subtrees are skipped.
    if (child && child->fEnableMode == em_Parent) child->DoEnableChange();
  }
}

void TFrameControl::DoVisibleChange() {
  PerformEvent(20, nullptr);
}

void TFrameControl::DoAdjustSize(int32_t& width, int32_t& height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
}

void TFrameControl::DoBeforeSetSize() {
  PerformEvent(7, nullptr);
}

void TFrameControl::DoAfterSetSize() {
  Refresh();
  PerformEvent(8, nullptr);
}

void TFrameControl::DoFocusChange() {
  PerformEvent(5, nullptr);
}

void TFrameControl::DoActiveChange(bool active) {
  PerformEvent(active ? 3 : 4, nullptr);
}

void TFrameControl::DoBeforeActiveChildChange() {
  PerformEvent(19, nullptr);
}

void TFrameControl::DoAfterActiveChildChange() {
  PerformEvent(18, nullptr);
}

void TFrameControl::DoAddChildNotify(TFrameControl* child) {
  PerformEvent(16, child);
}

void TFrameControl::DoRemoveChildNotify(TFrameControl* child) {
  PerformEvent(17, child);
}

void TFrameControl::DoAnimate() {
  PerformEvent(2, nullptr);
}

void TFrameControl::DoChange(TRefObject* data) {
  PerformEvent(1, data);
}

void TFrameControl::DoClick() {
  PerformEvent(13, nullptr);
}

bool TFrameControl::GetTabStop() {
  return fTabStop;
}

void TFrameControl::SetTabStop(bool value) {
  fTabStop = value;
}

TTabStopModes TFrameControl::GetTabStopMode() {
  return TTabStopModes{tsm_Tab, tsm_Arrows};
}

void TFrameControl::DoKeyboard(TKeyboardData* key) {
  PerformEvent(14, key);
}

void TFrameControl::DoKeyboardAfter(TKeyboardData* key) {
  PerformEvent(15, key);
  // Only the root gets here with its parent null, after the controls below it have left the key
  // unhandled. So a control that wants Tab or the arrows for itself just has to set Handled.
  if (!key->Handled && !fParent) ProcessKeyboardFocusChange(key);
}

// The question climbs until a control answers with a font of its own. A root that does not
// override this gives the default font of its styles, or the fallback font when it has none.
TFontParams TFrameControl::GetControlFont() {
  if (fParent) return fParent->GetControlFont();
  if (TControlStyles* styles = GetControlStyles()) return styles->DefFont;
  return FallbackControlFont();
}

TControlStyles* TFrameControl::GetControlStyles() {
  return fParent ? fParent->GetControlStyles() : nullptr;
}

int32_t TFrameControl::GetRequiredWidth() {
  return fWidth;
}

int32_t TFrameControl::GetRequiredHeight(int32_t) {
  return fHeight;
}

// ---------------------------------------------------------------------------------------------
// State

void TFrameControl::SetVisible(bool value) {
  if (!fFrame || fFrame->GetVisible() == value) return;
  fFrame->SetVisible(value);
  DoVisibleChange();
}

// An explicit mode wins over the parent: a control set to em_Enable stays enabled inside a
// disabled one. With em_Parent the answer comes from further up, and a root counts as enabled.
bool TFrameControl::GetEnabled() const {
  switch (fEnableMode) {
    case em_Enable:
      return true;
    case em_Disable:
      return false;
    case em_Parent:
    default:
      return fParent ? fParent->GetEnabled() : true;
  }
}

void TFrameControl::SetEnableMode(TEnableMode mode) {
  if (mode == fEnableMode) return;
  // Compares what the mode amounts to, not the mode: going from em_Parent to em_Enable under an
  // enabled parent changes nothing and raises no event.
  const bool was = GetEnabled();
  fEnableMode = mode;
  if (GetEnabled() != was) DoEnableChange();
}

void TFrameControl::SetSize(int32_t width, int32_t height) {
  // Adjusts first, so that the comparison sees the final size. Asking for -5 by 20 on a control of
  // 0 by 20 becomes 0 by 20 and raises no event.
  DoAdjustSize(width, height);
  if (width == fWidth && height == fHeight) return;
  DoBeforeSetSize();
  fWidth = width;
  fHeight = height;
  DoAfterSetSize();
}

void TFrameControl::SetOrigin(int32_t x, int32_t y) {
  if (fFrame) fFrame->SetOrigin(x, y);
}

TRect TFrameControl::GetBounds() const {
  const TPoint o = GetOrigin();
  return TRect{o.X, o.Y, o.X + fWidth, o.Y + fHeight};
}

void TFrameControl::SetBoundsRect(const TRect& r) {
  SetOrigin(r.Left, r.Top);
  SetSize(r.Right - r.Left, r.Bottom - r.Top);
}

int32_t TFrameControl::Format(int32_t width) {
  const int32_t w = width == FORMAT_REQUIRED_WIDTH ? GetRequiredWidth() : width;
  // The height depends on the width, so the width is settled first. The result is the height asked
  // for, which may differ from fHeight if DoAdjustSize changed it.
  const int32_t h = GetRequiredHeight(w);
  SetSize(w, h);
  return h;
}

TPoint TFrameControl::ClientToAbsolute(int32_t x, int32_t y) {
  return fFrame ? fFrame->ClientToAbsolute(TPoint{x, y}) : TPoint{0, 0};
}

int32_t TFrameControl::IScale(int32_t v) {
  TControlStyles* styles = GetControlStyles();
  return styles ? ScaleValue(v, styles->ScaleX) : v;
}

int32_t TFrameControl::IScaleY(int32_t v) {
  TControlStyles* styles = GetControlStyles();
  return styles ? ScaleValue(v, styles->ScaleY) : v;
}

// ---------------------------------------------------------------------------------------------
// Events and tags

TEvents* TFrameControl::GetEvents() {
  if (!fEvents) fEvents = New<TEventsWithTags>(this, 16);
  return fEvents.Get();
}

void TFrameControl::PerformEvent(int32_t id, TRefObject* data) {
  if (fEvents) fEvents->Perform(id, data);
}

bool TFrameControl::IsEventAssigned(int32_t id) {
  return fEvents && fEvents->IsEventAssigned(id);
}

TList* TFrameControl::GetTags() {
  GetEvents();
  return fEvents->GetTags();
}

void TFrameControl::UpdateMouse() {
  orv::UpdateMouse(fFrame);
}

// ---------------------------------------------------------------------------------------------
// Focus and keys

void TFrameControl::SetActiveChild(TFrameControl* child) {
  if (child == fActiveChild || (child && child->fParent != this)) return;
  DoBeforeActiveChildChange();
  // The after-event follows whatever happens in between; an exception goes on after it.
  auto after = MakeScopeGuard([this] { DoAfterActiveChildChange(); });
  if (TFrameControl* old = fActiveChild) {
    // Cleared before the old child is told, so its handlers already see no active child here. The
    // new child is set before it is told, since focus is handed on through this pointer.
    fActiveChild = nullptr;
    old->PerformActiveChange(false);
  }
  fActiveChild = child;
  if (child) child->PerformActiveChange(true);
}

void TFrameControl::PerformActiveChange(bool active) {
  DoActiveChange(active);
  if (active) {
    // Focus follows activity: a child that becomes active takes the focus only if its parent has
    // it, and one that stops being active gives it up.
    if (fParent && fParent->fFocused && !fFocused) PerformFocusChange(true);
  } else if (fFocused) {
    PerformFocusChange(false);
  }
}

void TFrameControl::PerformFocusChange(bool focused) {
  if (fFocused == focused) return;
  // Set before the hook runs, so a handler that asks for the same state again returns at once. The
  // control itself changes first, then its active child, and so on down the chain.
  fFocused = focused;
  DoFocusChange();
  if (fActiveChild && fActiveChild->fFocused != focused) fActiveChild->PerformFocusChange(focused);
}

void TFrameControl::SetFocus() {
  if (fFocused) return;
  if (fParent) {
    // Makes each level the active child of the one above up to the root, whose focus change then
    // runs back down the chain. If the parent already has the focus, SetActiveChild delivers it
    // and the next call returns at once.
    if (fParent->fActiveChild != this) fParent->SetActiveChild(this);
    fParent->SetFocus();
  } else {
    PerformFocusChange(true);
  }
}

// The deepest active control gets the key through DoKeyboard. On the way back each level, starting
// with that control, gets DoKeyboardAfter until one of them sets Handled.
void TFrameControl::PerformKeyboard(TKeyboardData* key) {
  if (!key) return;
  if (fActiveChild) {
    fActiveChild->PerformKeyboard(key);
  } else {
    DoKeyboard(key);
  }
  if (!key->Handled) DoKeyboardAfter(key);
}

void TFrameControl::ProcessKeyboardFocusChange(TKeyboardData* key) {
  const TShiftState keys = GetKeyboardShift(key->Shift);
  const TShiftState shiftOnly{ssShift};
  // Tab counts only with no modifier or with Shift alone, which reverses the direction; Ctrl+Tab
  // is left unhandled. The arrow keys below are taken with any modifier, and left and up go
  // backwards.
  if (key->Action == kPress && key->Key == 9 && (keys.Bits() & ~shiftOnly.Bits()) == 0) {
    MoveFocus(tsm_Tab, keys == shiftOnly);
    key->Handled = true;
  } else if (key->Action == kDown && key->Key >= 37 && key->Key <= 40) {
    MoveFocus(tsm_Arrows, key->Key == 37 || key->Key == 38);
    key->Handled = true;
  }
}

void TFrameControl::MoveFocus(TTabStopMode mode, bool backwards) {
  TFrameControl* root = GetRoot();
  TFrameControl* focused = root;
  while (focused->fActiveChild) focused = focused->fActiveChild;
  // Depth first in list order; a hidden or disabled control hides its whole subtree.
  std::vector<TFrameControl*> candidates;
  int32_t focusedPos = -1;  // candidates met before the focused control
  std::vector<TFrameControl*> stack{root};
  while (!stack.empty()) {
    TFrameControl* c = stack.back();
    stack.pop_back();
    if (!c->GetVisible() || !c->GetEnabled()) continue;
    if (c == focused) focusedPos = int32_t(candidates.size());
    if (c->GetTabStop() && c->GetTabStopMode().Contains(mode)) candidates.push_back(c);
    // Pushed from last to first, so that they come off the stack in list order.
    for (int32_t i = c->fItems.Count - 1; i >= 0; --i)
      if (TFrameControl* child = c->fItems.GetControl(i)) stack.push_back(child);
  }
  if (candidates.empty()) return;
  TFrameControl* chosen = nullptr;
  if (!backwards) {
    // The first candidate after the focused control, else the first of all.
    int32_t i = focusedPos;
    // With candidates A B C and the focus on B, focusedPos is 1 and points at B itself, so one
    // more step gives C; from C it wraps round to A. If the focused control is no candidate and
    // lies between A and B, focusedPos is also 1 but already points at B, so no step is added.
    if (i >= 0 && i < int32_t(candidates.size()) && candidates[size_t(i)] == focused) ++i;
    chosen = focusedPos >= 0 && i < int32_t(candidates.size()) ? candidates[size_t(i)] : candidates.front();
  } else {
    // focusedPos - 1 is the last candidate met before the focused control, whether or not that one
    // is a candidate. At 0, or at -1 when it was not reached, the search wraps to the last.
    chosen = focusedPos > 0 ? candidates[size_t(focusedPos - 1)] : candidates.back();
  }
  // Without this the focus would run on from the chosen control into the child that was active
  // there before.
  chosen->SetActiveChild(nullptr);
  chosen->SetFocus();
}

void TFrameControl::PerformControlFontChange() {
  for (int32_t i = 0; i < fItems.Count; ++i)
    if (TFrameControl* child = fItems.GetControl(i)) child->PerformParentFontChange();
}

void TFrameControl::PerformParentFontChange() {
  // An override sets this to false when its own font stays as it was, and the controls below it
  // are then not told.
  bool goOn = true;
  DoParentFontChange(goOn);
  if (goOn) PerformControlFontChange();
}

// ---------------------------------------------------------------------------------------------
// TGroupControl

void TGroupControl::DoRefresh(TPaintRgn&) {}

// ---------------------------------------------------------------------------------------------
// Unit routines

TFrameControl* GetRootControl(TFrameControl* ctrl) {
  return ctrl ? ctrl->GetRoot() : nullptr;
}

// Looks at the control itself first and then depth first in list order, so of several controls
// with the same name the first one met is returned.
TFrameControl* FindCtrlByID(TFrameControl* ctrl, const TByteString& name, bool ignoreCase) {
  if (!ctrl) return nullptr;
  const bool same = ignoreCase ? ctrl->fName.CompareFoldCase(name) == 0 : ctrl->fName.Compare(name) == 0;
  if (same) return ctrl;
  for (int32_t i = 0; i < ctrl->fItems.Count; ++i)
    if (TFrameControl* found = FindCtrlByID(ctrl->fItems.GetControl(i), name, ignoreCase)) return found;
  return nullptr;
}

TPoint ClientToAbsolute(TFrameControl* ctrl, int32_t x, int32_t y) {
  return ctrl ? ctrl->ClientToAbsolute(x, y) : TPoint{0, 0};
}

TPoint AbsoluteToClient(TFrameControl* ctrl, int32_t x, int32_t y) {
  const TPoint o = ClientToAbsolute(ctrl, 0, 0);
  return TPoint{x - o.X, y - o.Y};
}

TPoint AbsoluteToClient(TFrameControl* ctrl, const TPoint& p) {
  return AbsoluteToClient(ctrl, p.X, p.Y);
}

void SetAbsolutePos(TFrameControl* ctrl, int32_t x, int32_t y) {
  if (!ctrl || !ctrl->fFrame) return;
  TDrawFrame* frame = ctrl->fFrame;
  // The origin lies in the coordinates of the frame above the control's own.
  TPoint base{0, 0};
  if (frame->fParent)
    base = frame->fParent->GetAbsolutePos();
  else if (frame->fDevice)
    base = frame->fDevice->GetAbsolutePos(frame);
  ctrl->SetOrigin(x - base.X, y - base.Y);
}

void AnimatePulse(TFrameControl* ctrl) {
  if (ctrl) ctrl->PulseAnimate();
}

void SimulateKeyboard(TFrameControl* ctrl, TKeyboardData* key) {
  if (ctrl) ctrl->PerformKeyboard(key);
}

TFrameControl* HitTestCtrlSubtree(TFrameControl* ctrl, int32_t x, int32_t y, TPoint& point, int32_t& code) {
  if (!ctrl) return nullptr;
  // Children come before their parent, and the first hit in list order wins. A child is tested
  // even where it sticks out of its parent. Point comes back in the coordinates of the control
  // hit; without a hit, point and code are left as they were.
  for (int32_t i = 0; i < ctrl->fItems.Count; ++i) {
    TFrameControl* child = ctrl->fItems.GetControl(i);
    if (!child) continue;
    const TPoint o = child->GetOrigin();
    if (TFrameControl* hit = HitTestCtrlSubtree(child, x - o.X, y - o.Y, point, code)) return hit;
  }
  const int32_t c = ctrl->HitTest(x, y);
  if (c == 0) return nullptr;
  point = TPoint{x, y};
  code = c;
  return ctrl;
}

TControlStyles* GetFrameStyles(TDrawFrame* frame) {
  // The nearest control decides, even if its answer is null; the frames above it are not asked.
  for (TDrawFrame* f = frame; f; f = f->fParent)
    if (auto* ctrl = dynamic_cast<TFrameControl*>(f->fHandler)) return ctrl->GetControlStyles();
  return nullptr;
}

TFColorA AdaptColorA(TStylesStore* store, const TFColorA& color) {
  if (!store) return color;
  TFColorA r = color;
  // Each channel is looked up on its own as a position in the store's range, and only the same
  // channel of the result is taken: 51 asks for 51 / 255 = 0.2. Alpha is kept.
  r.B = store->GetRangeColor(float(color.B) / 255.0f).B;
  r.G = store->GetRangeColor(float(color.G) / 255.0f).G;
  r.R = store->GetRangeColor(float(color.R) / 255.0f).R;
  return r;
}

TColorStyles* GetColorStyles(bool dark) {
  TRef<TColorStyles>& styles = SharedColorStyles().Styles[dark ? 1 : 0];
  // Made once per theme at scale 1 and then shared. While there is no store nothing is kept, so
  // null is returned and the next call tries again.
  if (!styles)
    if (TStylesStore* store = GetStyles(dark)) styles = New<TColorStyles>(store, 1.0f);
  return styles.Get();
}

}  // namespace orv
