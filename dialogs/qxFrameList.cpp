/*
 * Implements a vertical list of row controls, with selection, check marks, keyboard and mouse
 * handling, and a two-line divider row. The Items vector holds the row order and each listed row
 * keeps its own Index and List, so inserting, moving and removing go through the list, which
 * renumbers the rows. A change in a row's child climbs to the row, drops its cached sizes, and
 * goes on to the list, which stacks the rows again and tells its own listeners. Lock and Unlock
 * gather many such changes into one. Input that selects a row first sets SelectMode, then changes
 * the active child; the handler that runs after that change updates the check marks.
 */
#include "dialogs/qxFrameList.h"

#include <algorithm>

#include "foundation/qxGuards.h"

namespace orv {

using qxDrawFrameUtils::TMouseData;

namespace {

// Key codes, numbered as the Windows virtual keys, that DoKeyboard compares with the event's Key.
constexpr uint16_t VK_ENTER = 13;
constexpr uint16_t VK_SPACE_KEY = 32;
constexpr uint16_t VK_END_KEY = 35;
constexpr uint16_t VK_HOME_KEY = 36;
constexpr uint16_t VK_LEFT_KEY = 37;
constexpr uint16_t VK_UP_KEY = 38;
constexpr uint16_t VK_RIGHT_KEY = 39;
constexpr uint16_t VK_DOWN_KEY = 40;

// Accepts null and answers false for it, so callers can pass the result of a lookup directly.
bool Selectable(TFrameListItem* item) {
  return item && item->GetEnabled() && item->GetCanSelect();
}

}  // namespace

TRef<TFrameList> AllocFrameList(TDrawFrame* frame, const std::u16string& name) {
  TRef<TFrameList> list = New<TFrameList>(frame);
  list->SetName(name);
  return list;
}

// ---------------------------------------------------------------------------------------------
// TFrameList

TFrameList::TFrameList(TDrawFrame* frame) : TFrameControl(frame) {
  Theme = TRef<TListTheme>(GetListTheme(GetControlStyles()));
  if (TControlStyles* styles = GetControlStyles(); styles && styles->Store)
    BkColor = styles->Store->GetStateColor(u"txt", u"def", u"fone", TFColorA{});
  AutoCheck = true;
  TabStop = true;
}

// The active child is cleared while the rows are still listed, because the handler of that change
// walks Items. Setting each row's List to null then keeps the row's own Dispose from calling
// RemoveItem.
void TFrameList::Dispose() {
  SetActiveChild(nullptr);
  Anchor = nullptr;
  // The rows must not reach back into a list that is going. They are freed from the last one on:
  // each leaves the end of the child lists, so a long list goes in linear time.
  std::vector<TFrameListItem*> rows;
  // From here on Items is empty, so code that runs while the rows are freed finds no
  // half-destroyed row in it.
  rows.swap(Items);
  for (TFrameListItem* item : rows) {
    item->List = nullptr;
    item->Index = -1;
  }
  // A row is freed here if it is still a child of this list at its recorded child index; one that
  // has moved to another parent is left alone.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if ((*it)->fParent == this && GetControl((*it)->fIndex) == *it) Free(Delete((*it)->fIndex));
  TFrameControl::Dispose();
  Theme = nullptr;
}

// Calls nest: with a count of 2, the first Unlock only lowers the count and the second carries out
// the postponed work.
void TFrameList::Lock() {
  ++LockCount;
}

void TFrameList::Unlock() {
  if (LockCount < 1) {
    ORV_ASSERT_FAIL("Unlock without Lock");
    return;
  }
  // A pending change outranks a pending realign because DoChange lays the rows out itself; both
  // flags are therefore cleared together.
  if (--LockCount > 0) return;
  if (PendingChange) {
    PendingChange = false;
    PendingRealign = false;
    DoChange(nullptr);
  } else if (PendingRealign) {
    PendingRealign = false;
    // A resize alone is reported to listeners only when it alters the total height, for example
    // when a narrower list makes a caption wrap.
    const int32_t old = ContentHeight;
    Realign();
    if (ContentHeight != old) DoChange(nullptr);
  }
}

// While the list is locked only the fact of a change is kept, not its data: the notice sent by the
// last Unlock carries null.
void TFrameList::DoChange(TRefObject* data) {
  if (LockCount > 0) {
    PendingChange = true;
    return;
  }
  Realign();
  TFrameControl::DoChange(data);
}

void TFrameList::DoAfterSetSize() {
  if (LockCount > 0)
    PendingRealign = true;
  else
    Realign();
  TFrameControl::DoAfterSetSize();
}

// Stacks the visible rows from the top at the list's width. Format runs before GetHeight because
// the height may depend on the width. With heights 20 and 30 around a hidden row, the origins are
// 0 and 20 and ContentHeight becomes 50; the hidden row keeps its old place.
void TFrameList::Realign() {
  int32_t y = 0;
  for (TFrameListItem* item : Items) {
    if (!item->GetVisible()) continue;
    item->SetOrigin(0, y);
    item->Format(fWidth);
    y += item->GetHeight();
  }
  ContentHeight = y;
}

// Hidden rows count here too, unlike in GetRequiredHeight, so showing or hiding a row does not
// alter the wanted width.
int32_t TFrameList::GetRequiredWidth() {
  int32_t w = 0;
  for (TFrameListItem* item : Items) w = std::max(w, item->GetRequiredWidth());
  return w;
}

int32_t TFrameList::GetRequiredHeight(int32_t width) {
  int32_t h = 0;
  for (TFrameListItem* item : Items)
    if (item->GetVisible()) h += item->GetRequiredHeight(width);
  return h;
}

// With no active child left, RemoveItem has no successor to look for as each row goes. Taking rows
// from the end also spares renumbering, and the lock turns the removals into a single change
// notice.
void TFrameList::ClearItems() {
  const TLockGuardOf lock(this);
  SetActiveChild(nullptr);
  Anchor = nullptr;
  while (!Items.empty()) FreeItem(Items.back());
  TFrameControl::Clear();
}

TFrameListItem* TFrameList::GetItem(int32_t index) const {
  return index >= 0 && index < GetCount() ? Items[size_t(index)] : nullptr;
}

int32_t TFrameList::GetItemIndex() const {
  TFrameListItem* item = GetActiveItem();
  return item ? item->Index : -1;
}

// Null when no child is active, and also when the active child is not a row.
TFrameListItem* TFrameList::GetActiveItem() const {
  return dynamic_cast<TFrameListItem*>(fActiveChild);
}

bool TFrameList::GetSelected(TFrameListItem*& item) const {
  item = GetActiveItem();
  return item != nullptr;
}

void TFrameList::SetActiveItem(TFrameListItem* item) {
  SetActiveChild(item);
}

// An index equal to the count appends; one outside 0 to the count gives null. The row's
// constructor does the inserting, and the lock delays layout until the text is set. The caller
// gets a plain pointer, so it must not use it after the row is freed.
TFrameListItem* TFrameList::InsertString(int32_t index, const std::u16string& text) {
  if (index < 0 || index > GetCount()) return nullptr;
  const TLockGuardOf lock(this);
  TRef<TFrameListItem> item = New<TFrameListItem>(this, index);
  if (TFrameCaption* caption = item->GetCaption()) caption->SetText(text);
  return item.Get();
}

TFrameListItem* TFrameList::InsertDiv(int32_t index, int32_t height) {
  if (index < 0 || index > GetCount()) return nullptr;
  const TLockGuardOf lock(this);
  TRef<TDivItem> item = New<TDivItem>(this, index, height);
  return item.Get();
}

// Restores the rule that Items[i]->Index equals i over the given range, which is clamped to the
// existing rows.
void TFrameList::Renumber(int32_t from, int32_t to) {
  from = std::max(from, 0);
  to = std::min(to, GetCount() - 1);
  for (int32_t i = from; i <= to; ++i) Items[size_t(i)]->Index = i;
}

// Moves a row that is already listed, or takes in a child control of this list that is not listed
// yet. It changes the row order only, not the order of the child controls; SetItemIndex does both
// for a listed row.
bool TFrameList::InsertItem(TFrameListItem* item, int32_t index) {
  if (!item) return false;
  ORV_ASSERT(item->fParent == this, "Row of another parent");
  if (item->fParent != this) return false;
  if (item->List == this) {
    const int32_t old = item->Index;
    if (GetItem(old) != item) {
      ORV_ASSERT_FAIL("Row index mismatch");
      return false;
    }
    if (old == index) return true;
    // The index is the final position after the row has been taken out. Moving row 0 of A B C D to
    // 2 leaves B C D and then gives B C A D, so only 0 to 2 need new numbers. An index of 9 would
    // be clamped to 3.
    index = std::clamp(index, 0, GetCount() - 1);
    Items.erase(Items.begin() + old);
    Items.insert(Items.begin() + index, item);
    Renumber(std::min(old, index), std::max(old, index));
  } else {
    if (index < 0 || index > GetCount()) return false;
    Items.insert(Items.begin() + index, item);
    item->List = this;
    Renumber(index, GetCount() - 1);
  }
  DoChange(nullptr);
  return true;
}

// Takes the row out of the order without freeing it; FreeItem does both. If the row was active,
// the nearest selectable row after it becomes active, else the nearest before it. Removing active
// row 1 of four tries 2, 3 and then 0.
void TFrameList::RemoveItem(TFrameListItem* item) {
  if (!item || item->List != this || GetItem(item->Index) != item) {
    ORV_ASSERT_FAIL("Row not in its list");
    return;
  }
  // Cleared first, so that a check mark changing on this row during the steps below no longer
  // reports to the list, and a later Dispose does not remove the row again.
  item->List = nullptr;
  if (Anchor == item) Anchor = nullptr;
  if (fActiveChild == item) {
    TFrameListItem* next = nullptr;
    for (int32_t i = item->Index + 1; i < GetCount() && !next; ++i)
      if (Selectable(Items[size_t(i)])) next = Items[size_t(i)];
    for (int32_t i = item->Index - 1; i >= 0 && !next; --i)
      if (Selectable(Items[size_t(i)])) next = Items[size_t(i)];
    SetActiveChild(next);
  }
  // Listeners of the selection change may have moved rows: find the row again (where it was first).
  auto it = GetItem(item->Index) == item ? Items.begin() + item->Index
                                         : std::find(Items.begin(), Items.end(), item);
  if (it != Items.end()) {
    const int32_t at = int32_t(it - Items.begin());
    Items.erase(it);
    Renumber(at, GetCount() - 1);
  }
  item->Index = -1;
  DoChange(nullptr);
}

// Must take the row out of Items before freeing it, or Items would keep a dangling pointer. A
// child of this list that was never listed is simply freed.
void TFrameList::FreeItem(TFrameListItem* item) {
  if (!item) return;
  if (item->List == this) RemoveItem(item);
  if (item->fParent == this) Free(Delete(item->fIndex));
}

// Gives a new row a frame just before that of the row now at the index, which keeps the frame
// order in step with the row order. With no such row the frame is appended.
TDrawFrame* TFrameList::GetItemFrameByIndex(int32_t index) {
  TFrameListItem* at = GetItem(index);
  if (at && at->fFrame && at->fFrame->fParent) return at->fFrame->fParent->InsertBefore(at->fFrame);
  return AddFrame();
}

// Searches after the given row, or from the first row when it is null. Null comes back at the end
// of the list and for a row of another list; wrapping round is left to the caller.
TFrameListItem* TFrameList::FindNext(TFrameListItem* item, bool selectableOnly) const {
  const int32_t start = item ? item->Index + 1 : 0;
  if (item && item->List != this) return nullptr;
  for (int32_t i = start; i < GetCount(); ++i) {
    TFrameListItem* row = Items[size_t(i)];
    if (row->GetEnabled() && (!selectableOnly || row->GetCanSelect())) return row;
  }
  return nullptr;
}

// The mirror of FindNext: null starts from the last row, which is how the End key finds its
// target.
TFrameListItem* TFrameList::FindPrev(TFrameListItem* item, bool selectableOnly) const {
  if (item && item->List != this) return nullptr;
  const int32_t start = item ? item->Index - 1 : GetCount() - 1;
  for (int32_t i = start; i >= 0; --i) {
    TFrameListItem* row = Items[size_t(i)];
    if (row->GetEnabled() && (!selectableOnly || row->GetCanSelect())) return row;
  }
  return nullptr;
}

// Frees the checked rows and returns their number. Going from the last row down keeps the indexes
// still to be visited valid.
int32_t TFrameList::DeleteChecked() {
  const TLockGuardOf lock(this);
  SelectMode = 2;
  const bool autoCheck = AutoCheck;
  // Removing the active row activates a neighbour, which automatic checking would mark. With three
  // selectable rows and just the last one active and checked, row 1 would then be checked and
  // deleted in its turn, and after it row 0.
  AutoCheck = false;
  int32_t count = 0;
  {
    // Runs before the lock is released, so the surviving active row has its check mark back when
    // listeners hear of the change.
    auto restore = MakeScopeGuard([&] {
      AutoCheck = autoCheck;
      if (AutoCheck)
        if (TFrameListItem* active = GetActiveItem()) active->SetChecked(true);
      SelectMode = 0;
    });
    for (int32_t i = GetCount() - 1; i >= 0; --i) {
      TFrameListItem* row = GetItem(i);
      if (!row || !row->Checked) continue;
      FreeItem(row);
      ++count;
    }
  }
  return count;
}

// Rows that cannot be selected, such as dividers, keep their state. The lock matters because each
// SetChecked that changes a row would otherwise lay out the whole list.
void TFrameList::SelectAll() {
  const TLockGuardOf lock(this);
  for (TFrameListItem* row : Items)
    if (row->GetCanSelect()) row->SetChecked(true);
}

void TFrameList::DeselectAll() {
  const TLockGuardOf lock(this);
  for (TFrameListItem* row : Items)
    if (row->GetCanSelect()) row->SetChecked(false);
}

void TFrameList::FormatEx(const int32_t* columns, int32_t count) {
  for (TFrameListItem* row : Items) row->FormatEx(columns, count);
}

void TFrameList::SetBkColor(const TFColorA& color) {
  if (color == BkColor) return;
  BkColor = color;
  Refresh();
}

// The theme's margins are unscaled, so they are converted here; the rows take their own margins
// from this method.
TMargins TFrameList::GetMargins() {
  if (!Theme) return TMargins{};
  const TMargins& m = Theme->ItemMargins;
  return TMargins{IScaleX(m.Left), IScaleX(m.Top), IScaleX(m.Right), IScaleX(m.Bottom)};
}

void TFrameList::ChildResize(TFrameListItem* /*item*/, int32_t /*flag*/) {}

// Uses the same test as DoPaint, so a list with a fully transparent background asks for no
// repainting of its own area.
void TFrameList::DoRefresh(TPaintRgn& rgn) {
  if (BkColor.A != 0) rgn.AddRect(0, 0, fWidth, fHeight);
}

void TFrameList::DoPaint(TDrawSurface* surface) {
  if (BkColor.A != 0) surface->FillRect(TRect{0, 0, fWidth, fHeight}, BkColor);
}

// Row fonts and backgrounds depend on whether the list has the focus, so the rows must be
// refreshed along with it.
void TFrameList::DoFocusChange() {
  Refresh();
  if (!NoItemBackground)
    for (TFrameListItem* row : Items) {
      row->PerformControlFontChange();
      row->Refresh();
    }
  TFrameControl::DoFocusChange();
}

// Takes a lock that DoAfterActiveChildChange releases, so the two must run as a pair. The row
// losing its active state also stops being a tab stop.
void TFrameList::DoBeforeActiveChildChange() {
  TFrameControl::DoBeforeActiveChildChange();
  Lock();
  if (fActiveChild) fActiveChild->SetTabStop(false);
}

// Takes the two ends in either order: rows 4 and 1 cover 1 to 4. Neither may be null. Rows outside
// the range change only with othersOff, and then they are cleared.
void TFrameList::SetCheckedRange(TFrameListItem* a, TFrameListItem* b, bool value, bool othersOff) {
  int32_t lo = a->Index;
  int32_t hi = b->Index;
  if (lo > hi) std::swap(lo, hi);
  for (TFrameListItem* row : Items) {
    if (row->Index >= lo && row->Index <= hi)
      row->SetChecked(value);
    else if (othersOff)
      row->SetChecked(false);
  }
}

void TFrameList::DoAfterActiveChildChange() {
  // Runs on leaving the method: the lock is released first, so if it was the last one the layout
  // is up to date before the base class handles the change.
  auto after = MakeScopeGuard([this] {
    if (LockCount > 0) Unlock();
    TFrameControl::DoAfterActiveChildChange();
  });
  TFrameListItem* active = GetActiveItem();
  fTabStop = TabStop && !active;
  if (active) active->SetTabStop(TabStop);
  // Without MultiSelect the mode counts as 0, whatever the input handlers have set.
  const int32_t mode = MultiSelect ? SelectMode : 0;
  switch (mode) {
    case 0:
      // Mode 0, a plain selection: the check mark follows the active row, which also becomes the
      // anchor for later ranges.
      if (AutoCheck)
        for (TFrameListItem* row : Items) row->SetChecked(row == active);
      Anchor = active;
      break;
    case 1:
      // Mode 1, Shift: exactly the rows between anchor and active row are checked. The anchor
      // stays, so with anchor 2, going to row 5 checks 2 to 5, and going back to 3 leaves 2 to 3.
      if (!AutoCheck) break;
      if (Anchor && active && Anchor->List == this)
        SetCheckedRange(Anchor, active, true, true);
      else
        for (TFrameListItem* row : Items) row->SetChecked(false);
      break;
    case 2:
      // Mode 2, Ctrl: the active row moves and the check marks stay as they are; the input
      // handlers toggle them separately.
      break;
    case 3:
      // Mode 3, Shift with Ctrl: the range takes the anchor's own check state and rows outside it
      // are left alone.
      if (AutoCheck && Anchor && active && Anchor->List == this)
        SetCheckedRange(Anchor, active, Anchor->Checked, false);
      break;
    default:
      ORV_ASSERT_FAIL("Bad select mode");
      break;
  }
}

// The list is a tab stop only while no row is active; otherwise the active row takes that part, so
// Tab does not stop at both.
bool TFrameList::GetTabStop() {
  return TabStop && !GetActiveItem();
}

void TFrameList::SetTabStop(bool value) {
  TabStop = value;
  fTabStop = value && !GetActiveItem();
  if (TFrameListItem* active = GetActiveItem()) active->SetTabStop(value);
}

// Rows hand their keys to this method as well. The lock covers the whole key, and the guard resets
// SelectMode before releasing it, so a Shift range does not leak into a later change of selection.
void TFrameList::DoKeyboard(TKeyboardData* key) {
  Lock();
  auto unlock = MakeScopeGuard([this] {
    SelectMode = 0;
    Unlock();
  });
  TFrameControl::DoKeyboard(key);
  if (key->Handled) return;
  const TShiftState shift = GetKeyboardShift(key->Shift);
  if (key->Action == kDown) {
    SelectMode = 0;
    if (MultiSelect) {
      const bool s = shift.Contains(ssShift);
      const bool c = shift.Contains(ssCtrl);
      if (s && c)
        SelectMode = 3;
      else if (s)
        SelectMode = 1;
      else if (c)
        SelectMode = 2;
    }
    TFrameListItem* active = GetActiveItem();
    switch (key->Key) {
      case VK_SPACE_KEY:
        // Ctrl must be the only modifier. The active row becomes the anchor even when it cannot be
        // selected, so a following Shift range starts there.
        if (shift == TShiftState{ssCtrl} && active) {
          if (active->GetCanSelect()) active->SetChecked(!active->Checked);
          Anchor = active;
        }
        break;
      case VK_END_KEY:
        if (GetCount() > 0) {
          if (TFrameListItem* row = FindPrev(nullptr, true)) SetActiveChild(row);
          key->Handled = true;
        }
        break;
      case VK_HOME_KEY:
        if (GetCount() > 0) {
          if (TFrameListItem* row = FindNext(nullptr, true)) SetActiveChild(row);
          key->Handled = true;
        }
        break;
      case VK_UP_KEY: {
        TFrameListItem* row = FindPrev(active, true);
        // At the top of a cyclic list the search starts again from the last row. Otherwise the
        // selection stays put, and the key still counts as handled.
        if (!row && Cyclic) row = FindPrev(nullptr, true);
        if (row) SetActiveChild(row);
        key->Handled = true;
        break;
      }
      case VK_DOWN_KEY: {
        TFrameListItem* row = FindNext(active, true);
        if (!row && Cyclic) row = FindNext(nullptr, true);
        if (row) SetActiveChild(row);
        key->Handled = true;
        break;
      }
      case VK_LEFT_KEY:
      // Left and Right do nothing here but are marked handled.
      case VK_RIGHT_KEY:
        key->Handled = true;
        break;
      default:
        break;
    }
  } else if (key->Action == kPress && key->Key == VK_ENTER) {
    if (TFrameListItem* active = GetActiveItem()) active->DoClick();
    key->Handled = true;
  }
}

// Zero means no hit: the list claims no point as its own.
int32_t TFrameList::HitTest(int32_t /*x*/, int32_t /*y*/) {
  return 0;
}

// ---------------------------------------------------------------------------------------------
// TFrameListItem

TFrameListItem::TFrameListItem(TFrameList* list, int32_t index)
    : TFrameControl(list ? list->GetItemFrameByIndex(index) : nullptr) {
  ORV_ASSERT(list, "Row without a list");
  // A negative index creates the row as a child control without listing it; SetItemIndex can list
  // it later.
  if (list && index >= 0) list->InsertItem(this, index);
  SetCanSelect(true);
}

// Leaves the list while the row is still intact, so the list can choose another active row and
// drop its anchor.
void TFrameListItem::Dispose() {
  if (List) List->RemoveItem(this);
  TFrameControl::Dispose();
}

void TFrameListItem::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  // Event 1 is the one DoAddChildNotify subscribes to on each child. The row's own events are
  // excluded so that its DoChange does not feed itself.
  if (eventID == 1 && sender != this) {
    ResetCache();
    DoChange(nullptr);
  }
}

void TFrameListItem::DoRefresh(TPaintRgn& rgn) {
  rgn.AddRect(0, 0, fWidth, fHeight);
}

TListItemFlagSet TFrameListItem::GetFlags() const {
  TListItemFlagSet flags;
  if (IsActiveItem()) flags.Include(lif_Selected);
  if (Checked) flags.Include(lif_Checked);
  return flags;
}

// Gives an empty set for an index without a row, so DoPaint can ask for both neighbours even on
// the first and last rows.
TListItemFlagSet TFrameListItem::GetItemFlags(int32_t index) const {
  if (!List) return {};
  TFrameListItem* row = List->GetItem(index);
  return row ? row->GetFlags() : TListItemFlagSet{};
}

void TFrameListItem::DoPaint(TDrawSurface* surface) {
  if (!List || List->NoItemBackground || !List->Theme) return;
  List->Theme->DrawBkground(List->fFocused || List->AlwaysShowSelection, GetEnabled(), GetFlags(),
                            GetItemFlags(Index - 1), GetItemFlags(Index + 1), surface,
                            TRect{0, 0, fWidth, fHeight});
}

// Turns the modifier keys into a SelectMode, finds the row under the mouse and makes it active.
// The list is held in a local because listeners may take this row out of it meanwhile; the
// previous mode is restored at the end.
void TFrameListItem::SelectByMouse(TMouseData* mouse) {
  TFrameList* list = List;
  if (!list) return;
  const int32_t savedMode = list->SelectMode;
  auto restoreMode = MakeScopeGuard([list, savedMode] { list->SelectMode = savedMode; });
  bool toggle = false;
  const TShiftState k = mouse->GetKShift();
  if (k.IsEmpty())
    list->SelectMode = 0;
  else if (k == TShiftState{ssShift})
    list->SelectMode = 1;
  else if (k == TShiftState{ssCtrl}) {
    list->SelectMode = 2;
    toggle = true;
  }
  // The mouse position is relative to this row, yet during a captured drag it can lie over another
  // one. With rows 20 high, y = 25 in row 0 means row 1 at y = 5. It returns null when no visible
  // row is there.
  auto findTarget = [&]() -> TFrameListItem* {
    if (HitTest(mouse->Pos.X, mouse->Pos.Y) && List == list) return this;
    const TPoint p = ClientToAbsolute(mouse->Pos.X, mouse->Pos.Y);
    for (TFrameListItem* row : list->Items) {
      if (!row->GetVisible()) continue;
      const TPoint q = AbsoluteToClient(row, p);
      if (q.X >= 0 && q.Y >= 0 && q.X < row->GetWidth() && q.Y < row->GetHeight()) return row;
    }
    return nullptr;
  };
  TFrameListItem* target = findTarget();
  {
    list->HoverSelecting = list->HotTrack && mouse->Action == mMove;
    auto hover = MakeScopeGuard([list] { list->HoverSelecting = false; });
    if (!target || list->GetActiveItem() != target) {
      list->SetActiveChild(target);
    } else {
      // The target is already active but other rows are checked as well. Clearing and setting the
      // active child runs the selection logic again, which in mode 0 with AutoCheck leaves just
      // the target checked.
      int32_t checked = 0;
      for (TFrameListItem* row : list->Items) checked += row->Checked ? 1 : 0;
      if (checked > 1) {
        list->SetActiveChild(nullptr);
        list->SetActiveChild(target);
      }
    }
  }
  // The target is looked up again, since listeners of the selection change may have moved or
  // removed rows.
  if (toggle && list->MultiSelect)
    if (TFrameListItem* again = findTarget()) again->SetChecked(!again->Checked);
}

// Selects on the press of button 1, or on its release for a row that was already checked but
// unfocused. That delay keeps a multiple selection intact while the button is down. Selection
// comes before the base handling and the click, so click handlers see the new active row.
void TFrameListItem::DoMouse(TMouseData* mouse) {
  if (mouse->Action == mWheel) {
    // Calls the base version by name, so the wheel reaches the list's general control handling
    // whether or not this row is enabled.
    if (List) List->TFrameControl::DoMouse(mouse);
    return;
  }
  if (!GetCanSelect() || !GetEnabled()) return;
  const bool press = !mouse->Captured && mouse->Action == mDown && mouse->Button == 1;
  if (press && List) List->SetFocus();
  if (mouse->Action == mDown) ToggleOnRelease = false;
  if (press) ToggleOnRelease = Checked && !fFocused;
  if (press && !ToggleOnRelease) {
    SelectByMouse(mouse);
  } else if (List && List->HotTrack && mouse->Action == mMove) {
    SelectByMouse(mouse);
  } else if (ToggleOnRelease && mouse->Action == mUp && mouse->Button == 1 &&
             HitTest(mouse->Pos.X, mouse->Pos.Y)) {
    SelectByMouse(mouse);
    ToggleOnRelease = false;
  }
  TFrameControl::DoMouse(mouse);
  if (mouse->Action == mUp && mouse->Button == 1 && mouse->Captured && mouse->CaptureButton == 1) {
    DoClick();
  } else if (mouse->Action == mDblClick && mouse->Button == 1 &&
             (!mouse->Captured || mouse->CaptureButton == 1)) {
    if (List) List->DoClick();
  }
}

// With hot tracking the selection follows the mouse, so leaving the active row clears it.
void TFrameListItem::DoMouseLeave() {
  if (List && List->HotTrack && List->GetActiveItem() == this) List->SetActiveChild(nullptr);
  TFrameControl::DoMouseLeave();
}

void TFrameListItem::DoEnableChange() {
  PerformControlFontChange();
  Refresh();
  TFrameControl::DoEnableChange();
}

void TFrameListItem::DoVisibleChange() {
  TFrameControl::DoVisibleChange();
  // Hidden rows take no space, so the rows below have to be placed again.
  if (List) List->DoChange(nullptr);
}

// Fits the caption into the row inside the margins: a row 100 wide with margins of 4 on both sides
// gives it 92. The clamp to zero stops a very narrow row from producing a negative size.
void TFrameListItem::DoAfterSetSize() {
  if (TFrameCaption* caption = GetCaptionEx(false)) {
    const TMargins m = GetMargins();
    caption->SetBoundsRect(TRect{m.Left, m.Top, m.Left + std::max(fWidth - m.Left - m.Right, 0),
                                 m.Top + std::max(fHeight - m.Top - m.Bottom, 0)});
  }
  TFrameControl::DoAfterSetSize();
}

void TFrameListItem::DoFocusChange() {
  if (!List || !List->NoItemBackground) {
    PerformControlFontChange();
    Refresh();
  }
  TFrameControl::DoFocusChange();
}

// Subscribes to the child's change event, which is how a new caption text reaches EventProc and
// from there the list's layout.
void TFrameListItem::DoAddChildNotify(TFrameControl* child) {
  if (child) child->GetEvents()->Add(1, this);
  ResetCache();
  TFrameControl::DoAddChildNotify(child);
  DoChange(nullptr);
}

void TFrameListItem::DoRemoveChildNotify(TFrameControl* child) {
  // A child without an events object has no subscription to drop.
  if (child && child->fEvents) child->GetEvents()->RemoveAll(this);
  ResetCache();
  TFrameControl::DoRemoveChildNotify(child);
  DoChange(nullptr);
}

// The row's own listeners come first, then the list, which lays out all rows at once or, if
// locked, notes the change for later.
void TFrameListItem::DoChange(TRefObject* data) {
  TFrameControl::DoChange(data);
  if (List) List->DoChange(this);
}

void TFrameListItem::DoKeyboard(TKeyboardData* key) {
  if (List)
    List->DoKeyboard(key);
  else
    TFrameControl::DoKeyboard(key);
}

// The font depends on the list's focus and on the row's enabled, active and checked states, so a
// method changing one of these has to call PerformControlFontChange.
TFontParams TFrameListItem::GetControlFont() {
  if (!List || !List->Theme) return TFrameControl::GetControlFont();
  TFontParams font;
  List->Theme->GetFont(List->fFocused && !List->NoItemBackground, GetEnabled(), GetFlags(), font);
  return font;
}

TMargins TFrameListItem::GetMargins() {
  return List ? List->GetMargins() : TMargins{};
}

// Finds the first caption among the children. With create it adds an empty one if there is none,
// though not for a row without a parent, so callers must still test for null.
TFrameCaption* TFrameListItem::GetCaptionEx(bool create) {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (auto* caption = dynamic_cast<TFrameCaption*>(GetControl(i))) return caption;
  if (!create || !fParent) return nullptr;
  TRef<TFrameCaption> caption = AllocFrameCaption(AddFrame(), u"");
  ResetCache();
  Refresh();
  return caption.Get();
}

std::u16string TFrameListItem::GetText() {
  TFrameCaption* caption = GetCaptionEx(false);
  return caption ? caption->GetText() : std::u16string{};
}

void TFrameListItem::SetText(const std::u16string& text) {
  if (TFrameCaption* caption = GetCaption()) caption->SetText(text);
}

// A negative index takes the row out of the list but does not free it. A listed row is limited to
// the last position and its child index moves along with it; an unlisted child of a list may also
// go one past the end, which appends it.
void TFrameListItem::SetItemIndex(int32_t index) {
  if (index < 0) {
    if (List) List->RemoveItem(this);
    return;
  }
  if (List) {
    const int32_t to = std::min(index, List->GetCount() - 1);
    if (to != Index) {
      List->InsertItem(this, to);
      TFrameControl::SetIndex(to);
    }
  } else if (auto* list = dynamic_cast<TFrameList*>(fParent)) {
    list->InsertItem(this, std::min(index, list->GetCount()));
  }
}

bool TFrameListItem::IsActiveItem() const {
  return List && List->fActiveChild == this;
}

void TFrameListItem::SetChecked(bool value) {
  // Setting the same state again costs nothing, which matters because the selection logic goes
  // over all rows at each change.
  if (Checked == value) return;
  Checked = value;
  PerformControlFontChange();
  Refresh();
  DoChange(nullptr);
}

void TFrameListItem::SetCanSelect(bool value) {
  CanSelect = value;
}

// Makes the stamp differ from the list's, for example 6 against 7, so the next size query measures
// again.
void TFrameListItem::ResetCache() {
  CacheStamp = (List ? List->LayoutStamp : 0) - 1;
}

// The area covered by the children other than captions. Empty rectangles are skipped, as they
// would otherwise stretch the union towards their position.
TRect TFrameListItem::GetObjectsBounds() {
  TRect r{};
  for (int32_t i = 0; i < GetCount(); ++i) {
    TFrameControl* c = GetControl(i);
    if (!c || dynamic_cast<TFrameCaption*>(c)) continue;
    const TRect b = c->GetBounds();
    if (IsRectEmpty(b)) continue;
    if (IsRectEmpty(r))
      r = b;
    else
      UnionRect(r, r, b);
  }
  return r;
}

// The caption's width plus the margins, kept until the stamp no longer matches. A row outside a
// list answers with its present width.
int32_t TFrameListItem::GetRequiredWidth() {
  if (!List) return fWidth;
  if (CacheStamp == List->LayoutStamp) return CachedWidth;
  const TMargins m = GetMargins();
  int32_t w = m.Left + m.Right;
  if (TFrameCaption* caption = GetCaptionEx(false); caption && caption->GetVisible())
    w += caption->GetRequiredWidth();
  CachedWidth = w;
  // The stamp covers the heights too. Renewing it without dropping them would make outdated
  // heights look current.
  if (CacheStamp != List->LayoutStamp) HeightCacheCount = 0;
  CacheStamp = List->LayoutStamp;
  return w;
}

// Height depends on width through the caption's wrapping, so results are kept per width. A row
// without a visible caption answers with its present height, which is not cached.
int32_t TFrameListItem::GetRequiredHeight(int32_t width) {
  if (!List) return fHeight;
  if (CacheStamp != List->LayoutStamp) {
    HeightCacheCount = 0;
    // The width cache is refreshed with the next question for it.
    GetRequiredWidth();
  }
  for (int32_t i = 0; i < HeightCacheCount; ++i)
    if (HeightCache[i].Width == width) return HeightCache[i].Height;
  int32_t h = fHeight;
  if (TFrameCaption* caption = GetCaptionEx(false); caption && caption->GetVisible()) {
    const TMargins m = GetMargins();
    h = m.Top + m.Bottom + caption->GetRequiredHeight(std::max(width - m.Left - m.Right, 0));
  } else {
    return h;
  }
  // Two widths are remembered and the older entry goes: after 100 and 200, asking for 300 leaves
  // 200 and 300.
  if (HeightCacheCount == 2) HeightCache[0] = HeightCache[1];
  HeightCacheCount = std::min(HeightCacheCount + 1, 2);
  HeightCache[HeightCacheCount - 1] = THeightEntry{width, h};
  return h;
}

// Lays the children out in columns, one group per column, in two passes: the first sets widths and
// collects heights, the second places the children once the common baseline is known. Groups
// beyond the number of columns are neither sized nor placed.
void TFrameListItem::FormatEx(const int32_t* columns, int32_t count) {
  if (!List || !columns || count <= 0) return;
  const TMargins m = GetMargins();
  // Groups: a new one begins at each caption after the first child.
  std::vector<std::vector<TFrameControl*>> groups;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TFrameControl* c = GetControl(i);
    if (!c) continue;
    if (groups.empty() || (i > 0 && dynamic_cast<TFrameCaption*>(c))) groups.emplace_back();
    groups.back().push_back(c);
  }
  const int32_t n = std::min<int32_t>(int32_t(groups.size()), count);
  int32_t x = m.Left;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t plain = 0;
  bool anyBaseline = false;
  std::vector<int32_t> starts(size_t(std::max(n, 0)));
  int32_t colStart = 0;
  for (int32_t g = 0; g < n; ++g) {
    const int32_t colEnd = colStart + columns[g];
    x = m.Left + colStart;
    starts[size_t(g)] = x;
    for (TFrameControl* c : groups[size_t(g)]) {
      const int32_t req = c->GetRequiredWidth();
      // The room left in the column. With margins of 4 and columns of 100 and 50, the first group
      // starts at 4 and its first child gets at most 92; the second starts at 104 and gets at most
      // 42.
      const int32_t w = req < 0 ? 0 : std::min(req, colEnd - x - m.Right);
      c->Format(std::max(w, 0));
      x += c->GetWidth();
      if (c->fBaseline >= 0) {
        anyBaseline = true;
        ascent = std::max(ascent, c->fBaseline);
        descent = std::max(descent, c->GetHeight() - c->fBaseline);
      } else {
        plain += c->GetHeight();
      }
    }
    colStart = colEnd;
  }
  const int32_t height = std::max(ascent + descent + m.Top + m.Bottom, plain);
  SetSize(x, height);
  // Centres the text band. Children with height 20, baseline 15 and height 30, baseline 18 give
  // ascent 18 and descent 12; margins of 2 make the row 34 high with its baseline at 20, so the
  // children sit at y = 5 and y = 2. Without any baseline it is -1 and children are centred
  // vertically.
  fBaseline = anyBaseline ? (height + ascent - descent) / 2 : -1;
  for (int32_t g = 0; g < n; ++g) {
    int32_t cx = starts[size_t(g)];
    for (TFrameControl* c : groups[size_t(g)]) {
      const int32_t y =
          c->fBaseline >= 0 && fBaseline >= 0 ? fBaseline - c->fBaseline : (height - c->GetHeight()) / 2;
      c->SetOrigin(cx, y);
      cx += c->GetWidth();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TDivItem

TDivItem::TDivItem(TFrameList* list, int32_t index, int32_t height) : TFrameListItem(list, index) {
  FixedHeight = height;
  // The row constructor could only reach the row's own setter.
  CanSelect = false;
  // The base constructor has already listed the row, possibly laying it out before FixedHeight was
  // set, so the list must measure it again.
  if (List) List->DoChange(this);
}

// A FixedHeight of zero or more is used as it is. A negative one means the margins plus 2 pixels
// for the two lines, so margins of 3 give 8.
int32_t TDivItem::GetRequiredHeight(int32_t /*width*/) {
  if (FixedHeight >= 0) return FixedHeight;
  if (!List) return 2;
  const TMargins m = GetMargins();
  return m.Top + m.Bottom + 2;
}

void TDivItem::DoPaint(TDrawSurface* surface) {
  // The lines are drawn only for a height of exactly -1; a divider of fixed height stays an empty
  // gap.
  if (FixedHeight != -1 || !List) return;
  TControlStyles* styles = GetControlStyles();
  if (!styles || !styles->Store) return;
  const bool dark = styles->Store->Dark;
  const TFColorA upper = styles->Store->GetRangeColor(dark ? -0.2f : 0.4f);
  const TFColorA lower = styles->Store->GetRangeColor(dark ? 0.5f : -0.1f);
  const TMargins m = GetMargins();
  // Two lines, each one pixel high and in a different shade, lie directly below the top margin:
  // with a margin of 3 they are at y = 3 and y = 4.
  surface->FillRect(TRect{m.Left, m.Top, fWidth - m.Right, m.Top + 1}, upper);
  surface->FillRect(TRect{m.Left, m.Top + 1, fWidth - m.Right, m.Top + 2}, lower);
}

}  // namespace orv
