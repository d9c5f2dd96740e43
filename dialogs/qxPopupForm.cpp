/*
 * Shows a borderless window beside a control or at a screen point and reports when it closes.
 * Popup works out the place and PopupAtPos shows the window and starts to watch the owner. Escape,
 * the owner's events and Close all go through the window's close query, which ends in DoCloseForm
 * and from there in DoClose. OwnerServices is set from a successful showing until that report is
 * over, and so marks the form as open. The menu adds a list box and keeps the clicked row, from
 * which DoClose tells a choice from a cancel.
 */
#include "dialogs/qxPopupForm.h"

#include <algorithm>

#include "app/wpScreen.h"
#include "foundation/qxGuards.h"
#include "toolkit/qxControlStyles.h"

namespace orv {

namespace {

constexpr uint16_t VK_ESCAPE_KEY = 27;

// A pop-up window in the palette asked for, drawn in software like every small window.
TRef<TFormServices> MakePopupWindow(TPopupDarkMode darkMode) {
  // Both settings are shared with other windows, so they are changed only while this one is made;
  // the guard puts them back on every way out.
  const bool savedDark = DarkMode;
  const bool savedAccel = HWAccelerated;
  auto restore = MakeScopeGuard([=] {
    DarkMode = savedDark;
    HWAccelerated = savedAccel;
  });
  switch (darkMode) {
    case pdm_Light:
      DarkMode = false;
      break;
    case pdm_Dark:
      DarkMode = true;
      break;
    default:
      DarkMode = DefPopupDarkMode;
      break;
  }
  HWAccelerated = false;
  TRef<TFormServices> window = AllocFrameForm(ffs_Popup, false);
  // A pop-up is hidden on closing and shown again; its holder frees it.
  if (window) window->FreeOnClose = false;
  return window;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TPopupForm

TPopupForm::TPopupForm(TPopupDarkMode darkMode) : TPopupForm(MakePopupWindow(darkMode)) {}

// The base is built before the Window member, so window->Root is read while the parameter still
// holds the window. Without a window the root is null, and Popup and PopupAtPos answer false.
TPopupForm::TPopupForm(TRef<TFormServices> window)
    : TFormComponent(window ? window->Root : nullptr, true, true, true), Window(std::move(window)) {}

void TPopupForm::AfterConstruction() {
  TFormComponent::AfterConstruction();
  SetFocus();
}

void TPopupForm::Dispose() {
  StopWatchingOwner();
  // The query is bound to this form, so it is unhooked before the form goes; the window may
  // outlive it.
  if (Window && Window->OnCloseQuery) Window->OnCloseQuery = {};
  TFormComponent::Dispose();
}

void TPopupForm::StopWatchingOwner() {
  if (OwnerServices && OwnerServices->Root && OwnerServices->Root->fEvents)
    OwnerServices->Root->GetEvents()->RemoveAll(this);
}

void TPopupForm::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFormComponent::EventProc(sender, eventID, data);
  // These are the two ids PopupAtPos registers for on the owner's root; the same ids from other
  // senders do not close the form.
  if (OwnerServices && sender == OwnerServices->Root && (eventID == 8 || eventID == 10)) Close();
}

void TPopupForm::DoAfterSetSize() {
  TFormComponent::DoAfterSetSize();
  if (Window) Window->SetClientSize(fWidth, fHeight);
}

void TPopupForm::DoKeyboardAfter(TKeyboardData* key) {
  if (key->Key == VK_ESCAPE_KEY && key->Action == kDown) {
    key->Handled = true;
    Close();
    return;
  }
  TFormComponent::DoKeyboardAfter(key);
}

void TPopupForm::DoClose() {
  if (OnClose) OnClose(this);
}

bool TPopupForm::Popup(TFrameControl* control, bool above, bool rightAlign) {
  if (!control || !Window) return false;
  TFormServices* owner = FindFormServices(control);
  if (!owner) return false;
  // Starts from the control's corner that the window's corner is to touch. With rightAlign the
  // window's width then comes off: a right edge at 500 and a window 120 wide give a left edge of
  // 380.
  TPoint p =
      control->ClientToAbsolute(rightAlign ? control->GetWidth() : 0, above ? 0 : control->GetHeight());
  const TRect b = Window->GetBoundsRect();
  const int32_t w = b.Right - b.Left;
  const int32_t h = b.Bottom - b.Top;
  if (rightAlign) p.X -= w;
  if (above) p.Y -= h;
  // Only the side the window grows toward is kept on the monitor.
  if (TScreenMonitor* monitor = Screen()->FindSuperiorMonitor(TRect{p.X, p.Y, p.X + w, p.Y + h})) {
    const TRect m = monitor->GetBoundsRect();
    p.X = rightAlign ? std::min(p.X, m.Right - w) : std::max(p.X, m.Left);
    p.Y = above ? std::max(p.Y, m.Top) : std::min(p.Y, m.Bottom - h);
  }
  return PopupAtPos(owner, p);
}

// A set OwnerServices refuses the call even when the window is already hidden, so an OnClose
// handler cannot show the form again from within the report.
bool TPopupForm::PopupAtPos(TFormServices* owner, const TPoint& point) {
  if (!Window || !owner || OwnerServices || Window->GetVisible()) return false;
  Window->SetPos(point.X, point.Y);
  // Hooked before the window is shown and unhooked if that fails; the owner is remembered and
  // watched only after success.
  Window->OnCloseQuery = TCloseQueryEvent::Of<&TPopupForm::DoCloseForm>(this);
  if (!Window->ShowPopup(owner)) {
    Window->OnCloseQuery = {};
    return false;
  }
  OwnerServices = owner;
  if (owner->Root) owner->Root->GetEvents()->AddEx({10, 8}, this);
  return true;
}

void TPopupForm::Close() {
  if (Window) Window->CloseForm(true);
}

bool TPopupForm::DoCloseForm(TFormServices* /*services*/) {
  // An OnClose handler may drop the last outside reference, so this one keeps the form until the
  // end. It is declared before the guard below, which therefore still clears OwnerServices on a
  // live object.
  TRef<TPopupForm> hold(this);
  // Unhooked first, so that a Close made from the OnClose handler does not come back here and
  // report twice.
  if (Window) Window->OnCloseQuery = {};
  StopWatchingOwner();
  auto forget = MakeScopeGuard([this] { OwnerServices = nullptr; });
  DoClose();
  return true;
}

// ---------------------------------------------------------------------------------------------
// TPopupMenu

TPopupMenu::TPopupMenu(TFormServices* owner) : TPopupForm(pdm_Default), MenuOwner(owner) {
  const TRect work = Screen()->GetWorkArea();
  // The 2 pixels are the margin UpdateSize adds around the list box, so the form is at most as
  // high as the work area: 1040 gives 1038 here.
  MaxHeight = (work.Bottom - work.Top) - 2;
}

void TPopupMenu::Dispose() {
  // Takes the handler off the row while the list box still holds the rows.
  SetClickedItem(nullptr);
  ListBox = nullptr;
  TPopupForm::Dispose();
}

void TPopupMenu::OnCreate() {
  ListBox = AllocFrameListBox(AddFrame(), u"MenuListBox");
  ListBox->Options.Include(lbo_WheelBySmallStep);
  ListBox->SetOrigin(1, 1);
  // The automatic bars go off for a moment because SetScrollBars does nothing while they are on.
  ListBox->SetAutoBars(false);
  ListBox->SetScrollBars(TScrollBars{sbk_Vertical});
  ListBox->SetAutoBars(true);
  ListBox->Viewport->SetColor(CLA_TRANSPARENT);
  ListBox->StretchList = true;
  TFrameList* list = ListBox->List.Get();
  list->SetName(u"MenuList");
  list->SetFocus();
  list->HotTrack = true;
  list->Cyclic = false;
  list->SetBkColor(CLA_TRANSPARENT);
  list->SetFocus();
}

TFrameListItem* TPopupMenu::AddItem(const std::u16string& text) {
  TFrameList* list = GetList();
  if (!list) return nullptr;
  TFrameListItem* row = list->AddString(text);
  // Event 13 of a row is what EventProc takes as a choice. A row added straight to the list lacks
  // this handler and does not close the menu.
  if (row) row->GetEvents()->Add(13, this);
  return row;
}

TFrameListItem* TPopupMenu::AddDiv() {
  TFrameList* list = GetList();
  return list ? list->InsertDiv(list->GetCount(), -1) : nullptr;
}

int32_t TPopupMenu::GetSelIndex() const {
  TFrameList* list = GetList();
  TFrameListItem* row = list ? list->GetActiveItem() : nullptr;
  if (!row || dynamic_cast<TDivItem*>(row) || !row->GetCanSelect()) return -1;
  return row->Index;
}

void TPopupMenu::SetClickedItem(TFrameListItem* item) {
  if (ClickedItem == item) return;
  if (ClickedItem && ClickedItem->fEvents) ClickedItem->GetEvents()->Remove(0, this);
  ClickedItem = item;
  if (ClickedItem) ClickedItem->GetEvents()->Add(0, this);
}

void TPopupMenu::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TPopupForm::EventProc(sender, eventID, data);
  if (eventID == 0 && sender && sender == ClickedItem) {
    // The row is going away, so the pointer is simply dropped and nothing is taken off its event
    // list.
    ClickedItem = nullptr;
    return;
  }
  TFrameList* list = GetList();
  if (eventID != 13 || !list) return;
  auto* row = dynamic_cast<TFrameListItem*>(sender);
  if (!row || row->List != list) return;
  // Stored before Close, because DoClose reads it while the window closes.
  SetClickedItem(list->GetActiveItem());
  Close();
}

bool TPopupMenu::PopupAtPos(TFormServices* owner, const TPoint& point) {
  // Repeats the tests of the base so that a refused call leaves the last choice as it was.
  if (!Window || !owner || OwnerServices || Window->GetVisible()) return false;
  SetClickedItem(nullptr);
  return TPopupForm::PopupAtPos(owner, point);
}

void TPopupMenu::DoClose() {
  // Moves the selection to the clicked row, or to none after a cancel. This and Cancelled are
  // settled before the base calls OnClose, so its handler can read both.
  if (TFrameList* list = GetList()) list->SetActiveItem(ClickedItem);
  Cancelled = ClickedItem == nullptr;
  TPopupForm::DoClose();
}

void TPopupMenu::UpdateSize(int32_t width) {
  if (!ListBox || !Window) return;
  TFrameList* list = GetList();
  const TRect outer = Window->GetBoundsRect();
  const int32_t border = (outer.Right - outer.Left) - fWidth;
  // Takes the window's border and the 1 pixel margin on each side off the outer width: 200 with a
  // border of 4 leaves 194.
  int32_t w = std::max(ListBox->GetRequiredWidth(), width - border - 2);
  int32_t h = list->Format(w);
  if (h > MaxHeight) {
    ListBox->SetSize(w, MaxHeight);
    // The box is first set to the limited height so that its bar takes its place, then widened by
    // what the viewport lost: 194 with a viewport of 178 becomes 210.
    w += w - ListBox->Viewport->GetWidth();
    h = MaxHeight;
  }
  ListBox->SetSize(w, h);
  SetSize(w + 2, h + 2);
}

}  // namespace orv
