/*
 * Turns edits and buttons into combo boxes that share a string list and a lazily built popup menu.
 * A helper is kept in the control's tags and holds one attachment per control, with function
 * pointers for reading and writing its text. Clicks and keys arrive through EventProc and open the
 * list in Popup; ActiveControl marks the open combo until DoCloseDropDownList clears it and writes
 * the chosen or the saved text. While the list is closed, arrow keys and the wheel step through
 * the values directly. Row numbers in the menu stand for indexes in Values, so the two must stay
 * in step.
 */
#include "dialogs/qxFrameComboBox.h"

#include <algorithm>
#include <cmath>

#include "app/qxTimer2.h"
#include "app/wpScreen.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/qxGuards.h"
#include "toolkit/qxCommFrameControls.h"

namespace orv {

// These two are variables, not constants: together they form the chord, Alt+Down at start, that
// opens the list and closes it again.
TShiftState ShiftDropDown{ssAlt};
uint16_t KeyDropDown = 40;

namespace {

constexpr uint16_t VK_ENTER_KEY = 13;
constexpr uint16_t VK_ESCAPE_KEY = 27;
constexpr uint16_t VK_PRIOR_KEY = 33;
constexpr uint16_t VK_NEXT_KEY = 34;
constexpr uint16_t VK_END_KEY = 35;
constexpr uint16_t VK_HOME_KEY = 36;
constexpr uint16_t VK_UP_KEY = 38;
constexpr uint16_t VK_DOWN_KEY = 40;
// A click that closed the list does not open it again at once.
constexpr uint32_t kReopenGuard = 200;
// Type-ahead forgets what was typed after this pause.
constexpr uint32_t kTypeAheadPause = 1000;
const std::u16string kDivider = u"-";

// Whether S begins with Prefix, compared with Unicode case folding.
bool BeginsWithFold(std::u16string_view s, std::u16string_view prefix) {
  if (s.size() < prefix.size()) return false;
  // Both sides are compared over the prefix's length alone: for "Apple" and "app" n is 3, and the
  // tail "le" plays no part.
  const int32_t n = int32_t(prefix.size());
  return CompareFoldEx(s, prefix, 1, 1, n, n) == 0;
}

bool IsDropDownKey(const TKeyboardData* key) {
  return key->Action == kDown && GetKeyboardShift(key->Shift) == ShiftDropDown && key->Key == KeyDropDown;
}

// Accepts either the inner editor or the edit around it, so the text functions work with both;
// other controls give nil.
TFrameEditText* EditorOf(TFrameControl* control) {
  if (auto* editor = dynamic_cast<TFrameEditText*>(control)) return editor;
  auto* edit = dynamic_cast<TFrameEdit*>(control);
  return edit ? edit->fEdit.Get() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Matching

int32_t FindSimilarItem(TStringList* values, const std::u16string& text, int32_t first) {
  if (!values) return -1;
  const int32_t count = values->GetCount();
  // A negative start counts as 0, and a start past the end finds nothing. Empty text matches the
  // first row allowed, so a combo without text begins there.
  first = std::max(first, 0);
  if (first >= count) return -1;
  if (text.empty()) return first;
  for (int32_t i = first; i < count; ++i)
    if (BeginsWithFold(values->GetString(i), text)) return i;
  return -1;
}

// Looks for the whole text, unlike FindSimilarItem, which takes a prefix. A control that is not
// attached, or has no reader, gives -1 just as an unknown text does.
int32_t GetItemIndex(TComboHelper* helper, TFrameControl* control) {
  if (!helper || !helper->Values) return -1;
  TComboData* data = helper->GetData(control);
  if (!data || !data->ReadText) return -1;
  const std::u16string text = data->ReadText(data->TextControl);
  TStringList* values = helper->Values.Get();
  for (int32_t i = 0; i < values->GetCount(); ++i)
    if (CompareFold(values->GetString(i), text)) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Text access

std::u16string ReadEditText(TFrameControl* textControl) {
  TFrameEditText* editor = EditorOf(textControl);
  return editor ? editor->GetText() : std::u16string();
}

std::u16string ReadCaptionText(TFrameControl* textControl) {
  auto* caption = dynamic_cast<TFrameCaption*>(textControl);
  return caption ? caption->GetText() : std::u16string();
}

void WriteEditText(TFrameControl* /*control*/, TFrameControl* textControl, const std::u16string& text,
                   bool apply) {
  // Hover previews come with apply false, so moving the mouse over the list leaves the typed text
  // alone.
  if (!apply) return;
  TFrameEditText* editor = EditorOf(textControl);
  if (!editor) return;
  // A value that continues what was typed keeps the typed part and selects the completed tail.
  int32_t from = -1;
  // The caret is read before SetText replaces the text. With "ap" typed and the caret at 2,
  // writing "Apple" ends in SetSel(5, 2), so the next typed letter replaces "ple".
  if (BeginsWithFold(text, editor->GetText())) from = editor->fCaret;
  editor->SetText(text);
  if (from >= 0) editor->SetSel(int32_t(text.size()), std::min(from, int32_t(text.size())));
}

void WriteCaptionText(TFrameControl* /*control*/, TFrameControl* textControl, const std::u16string& text,
                      bool /*apply*/) {
  auto* caption = dynamic_cast<TFrameCaption*>(textControl);
  if (!caption) return;
  // The filter is lifted so that the list's value goes in as it is; the guard puts it back however
  // the function is left.
  const TTextFilter filter = caption->TextFilter;
  auto restore = MakeScopeGuard([caption, filter] { caption->TextFilter = filter; });
  caption->TextFilter = nullptr;
  caption->SetText(text);
}

void SetButtonPopup(TFrameControl* control, bool open) {
  if (auto* button = dynamic_cast<TFrameButton*>(control))
    button->SetPressed(open);
  else if (auto* speed = dynamic_cast<TFrameSpeedButton*>(control))
    speed->SetChecked(open);
}

void SetEditPopup(TFrameControl* /*control*/, bool /*open*/) {}

// Serves as the ClickCheck of edits: a press on part 1 opens the list, while a click elsewhere in
// the edit does not.
bool IsEditBtnClick(TFrameControl* control) {
  auto* edit = dynamic_cast<TFrameEdit*>(control);
  return edit && edit->fPressedPart == 1;
}

// ---------------------------------------------------------------------------------------------
// The drop-down arrow

TRef<TImage> GetDropDownImage(TFrameControl* control) {
  TControlStyles* styles = control ? control->GetControlStyles() : nullptr;
  const double s = styles ? styles->ScaleX : 1.0;
  const int32_t w = std::max(int32_t(std::trunc(7 * s)), 1);
  const int32_t h = std::max(int32_t(std::trunc(4 * s)), 1);
  // Without styles or their store the arrow is drawn in opaque black.
  const TFColorA ink = styles && styles->Store
                           ? styles->Store->GetStateColor(u"txt", u"def", u"color", styles->TxtColor)
                           : TFColorA{0, 0, 0, 255};
  TRef<TDirectBitmap> b = New<TDirectBitmap>(w, h, PF_BGRA8);
  // Each row loses one pixel on both sides, giving a triangle that points down. At scale 1 the
  // image is 7 by 4 and its rows have 7, 5, 3 and 1 inked pixels.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b->Rows32[size_t(y)][size_t(x)] = (x >= y && x <= w - 1 - y) ? ink : TFColorA{0, 0, 0, 0};
  // The allocator is a hook that may be unset; the result is then nil and PlaceDropDown adds no
  // arrow.
  return AllocImageFromBitmap ? AllocImageFromBitmap(TRef<TBitmap>(std::move(b)), u"") : nullptr;
}

void PlaceDropDown(TFrameCaption* caption) {
  if (!caption) return;
  caption->SetControlsAlign(cca_Right);
  TRef<TImage> image = GetDropDownImage(caption);
  if (image) caption->InsertImage(image.Detach(), true, false);
}

// ---------------------------------------------------------------------------------------------
// TPopupHelper

void TPopupHelper::Dispose() {
  // The attachments move to a local list first, so a lookup made during teardown finds nothing,
  // while the local references keep the data alive until the handlers are unhooked.
  std::vector<TRef<TComboData>> attachments = std::move(Attachments);
  Attachments.clear();
  for (const TRef<TComboData>& d : attachments) {
    if (d->Control && d->Control->fEvents) d->Control->GetEvents()->RemoveAll(this);
    if (d->TextControl && d->TextControl->fEvents) d->TextControl->GetEvents()->RemoveAll(this);
  }
  attachments.clear();
  ActiveControl = nullptr;
  FreePopupForm(PopupForm);
  TEventHandler::Dispose();
}

TComboData* TPopupHelper::GetComboData(int32_t index) const {
  return index >= 0 && index < GetComboCount() ? Attachments[size_t(index)].Get() : nullptr;
}

bool TPopupHelper::FindComboData(TFrameControl* control, int32_t& index) const {
  for (int32_t i = 0; i < GetComboCount(); ++i)
    if (Attachments[size_t(i)]->Control == control) {
      index = i;
      return true;
    }
  index = -1;
  return false;
}

// Events come from the control and from its text control, so either one leads to the attachment.
TComboData* TPopupHelper::FindBySender(TRefObject* obj) const {
  for (const TRef<TComboData>& d : Attachments)
    if (d->Control == obj || d->TextControl == obj) return d.Get();
  return nullptr;
}

// Gives the attachment of the open combo, or nil when no list is open or its control has been
// removed.
TComboData* TPopupHelper::ActiveData() const {
  if (!ActiveControl) return nullptr;
  for (const TRef<TComboData>& d : Attachments)
    if (d->Control == ActiveControl) return d.Get();
  return nullptr;
}

TComboData* TPopupHelper::AddControl(TFrameControl* control, TFrameControl* textControl,
                                     TComboReadText readText, TComboWriteText writeText,
                                     TComboSetPopupState setPopupState, bool takeFocus) {
  int32_t index = -1;
  // A control can be attached once; a second try returns nil and leaves the first attachment as it
  // is.
  if (!control || FindComboData(control, index)) return nullptr;
  TRef<TComboData> d = New<TComboData>();
  d->Control = control;
  d->TextControl = textControl ? textControl : control;
  d->ReadText = readText;
  d->WriteText = writeText;
  d->SetPopupState = setPopupState;
  d->TakeFocus = takeFocus;
  Attachments.push_back(d);
  // When the control is its own text control, the line below covers it; subscribing here too would
  // deliver its events twice.
  if (d->TextControl != control) d->TextControl->GetEvents()->AddEx({0, 11}, this);
  control->GetEvents()->AddEx({13, 15, 0, 11}, this);
  return d.Get();
}

void TPopupHelper::RemoveControl(TFrameControl* control) {
  int32_t index = -1;
  if (!FindComboData(control, index)) return;
  // This reference keeps the data alive after the erase, since both controls are still needed for
  // unhooking.
  TRef<TComboData> d = Attachments[size_t(index)];
  Attachments.erase(Attachments.begin() + index);
  if (d->Control && d->Control->fEvents) d->Control->GetEvents()->RemoveAll(this);
  if (d->TextControl && d->TextControl->fEvents) d->TextControl->GetEvents()->RemoveAll(this);
}

bool TPopupHelper::DoClickCheck(TComboData* data) {
  // Without a ClickCheck a click anywhere on the control counts.
  return data && (!data->ClickCheck || data->ClickCheck(data->Control));
}

void TPopupHelper::ClosePopup() {
  if (PopupForm && PopupForm->Window && PopupForm->Window->GetVisible()) PopupForm->Close();
}

void TPopupHelper::ControlKeyboardAfter(TFrameControl* control, TKeyboardData* key) {
  if (!key || !IsDropDownKey(key)) return;
  int32_t index = -1;
  if (!FindComboData(control, index)) return;
  // Marked before Popup, so that TComboHelper's override, which runs on after this method, does
  // not also take the Down key as a step to the next value.
  key->Handled = true;
  Popup(GetComboData(index));
}

void TPopupHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  // Callbacks reached from here may drop the last outside reference, so the helper holds itself
  // until the method returns.
  const TRef<TPopupHelper> hold(this);
  switch (eventID) {
    case 0: {
      // Losing the text control ends the attachment as well, because the sender may be either of
      // the two.
      TComboData* d = FindBySender(sender);
      if (!d) return;
      TFrameControl* control = d->Control;
      if (ActiveControl == control) {
        // Cleared before closing, so that DoCloseDropDownList finds no active data and writes
        // nothing into the control that is going away.
        ActiveControl = nullptr;
        ClosePopup();
      }
      RemoveControl(control);
      break;
    }
    case 1: {
      TComboData* d = ActiveData();
      if (d && sender == d->TextControl) OnChangeProvider(d);
      break;
    }
    case 11: {
      auto* mouse = dynamic_cast<qxDrawFrameUtils::TMouseData*>(data);
      TComboData* d = FindBySender(sender);
      if (!mouse || !d || mouse->Action != mWheel || mouse->Wheel.Delta() == 0) return;
      // The sign of the delta alone counts: one wheel event is one step, however large the delta
      // is.
      DoNavigateCombo(d->Control, mouse->Wheel.Delta() > 0 ? 1 : -1);
      break;
    }
    case 13: {
      int32_t index = -1;
      auto* control = dynamic_cast<TFrameControl*>(sender);
      if (control && FindComboData(control, index) && DoClickCheck(GetComboData(index)))
        Popup(GetComboData(index));
      break;
    }
    case 14: {
      TComboData* d = ActiveData();
      auto* key = dynamic_cast<TKeyboardData*>(data);
      // Keys matter here just for the text control of the open combo; with the list closed, event
      // 15 does the work.
      if (d && key && sender == d->TextControl) ControlKeyboard(key);
      break;
    }
    case 15: {
      auto* control = dynamic_cast<TFrameControl*>(sender);
      auto* key = dynamic_cast<TKeyboardData*>(data);
      int32_t index = -1;
      if (control && key && FindComboData(control, index)) ControlKeyboardAfter(control, key);
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// TComboHelper

TComboHelper::TComboHelper() : Values(New<TStringList>()) {
  Values->SetIgnoreCase(true);
}

void TComboHelper::Dispose() {
  if (PopupForm) {
    // The close callback is cut before the base class frees the form, so freeing it cannot call
    // back into a helper that is half torn down.
    if (auto* menu = dynamic_cast<TPopupMenu*>(PopupForm.Get())) menu->OnClose = {};
    ListenToList(false);
  }
  if (Values) Values->ClearEx(OwnsObjects);
  Values = nullptr;
  TPopupHelper::Dispose();
}

TComboData* TComboHelper::GetData(TFrameControl* control) const {
  int32_t index = -1;
  return FindComboData(control, index) ? GetComboData(index) : nullptr;
}

void TComboHelper::AddItems(std::span<const std::u16string> values, int32_t count) {
  if (!Values) return;
  // A negative count takes all values and a larger one is cut: with 5 values, both -1 and 9 add 5.
  const size_t n = count < 0 ? values.size() : std::min(values.size(), size_t(count));
  for (size_t i = 0; i < n; ++i) Values->Add(values[i]);
}

std::u16string TComboHelper::GetItemValue(int32_t index) {
  return Values && index >= 0 && index < Values->GetCount() ? Values->GetString(index) : std::u16string();
}

TPopupMenu* TComboHelper::DropDownList() {
  if (!PopupForm) {
    TFormServices* owner = Root ? FindFormServices(Root) : nullptr;
    TRef<TPopupMenu> menu = New<TPopupMenu>(owner);
    menu->OnClose = TPopupCloseEvent::Of<&TComboHelper::DoCloseDropDownList>(this);
    // The division comes first and drops the remainder: 600 becomes 400, and 500 becomes 332.
    menu->MaxHeight = menu->MaxHeight / 3 * 2;
    PopupForm = menu;
  }
  return static_cast<TPopupMenu*>(PopupForm.Get());
}

TPopupMenu* TComboHelper::GetDropDownList(bool rebuild) {
  TPopupMenu* menu = DropDownList();
  TFrameList* list = menu->GetList();
  if (!rebuild || !list) return menu;
  list->ClearItems();
  const TLockGuardOf lock(list);
  // Each value needs exactly one row, dividers included, because a row's index is later passed to
  // GetItemValue. An OnAddItem callback that adds no row, or several, would shift the values
  // behind it.
  const int32_t count = Values->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string text = Values->GetString(i);
    if (OnAddItem) {
      TFrameListItem* row = OnAddItem(list, i, text);
      // Rows made by the callback are wired to the menu by hand, so that a click on one of them
      // closes the list.
      if (row && CloseOnItemClick) row->GetEvents()->Add(13, menu);
    } else if (text == kDivider) {
      menu->AddDiv();
    } else {
      menu->AddItem(text);
    }
  }
  return menu;
}

TFrameList* TComboHelper::GetList() {
  TPopupMenu* menu = DropDownList();
  TFrameList* list = menu->GetList();
  // Fills the menu on first use, so callers can reach the rows before the list has ever been
  // opened.
  if (list && list->GetCount() == 0 && Values->GetCount() > 0) GetDropDownList(true);
  return menu->GetList();
}

bool TComboHelper::Listening(TFrameControl* control, int32_t id) const {
  if (!control || !control->fEvents) return false;
  const TEvents* events = control->fEvents.Get();
  for (int32_t i = events->FindNextEvent(0, id, false); i >= 0; i = events->FindNextEvent(i, id, true))
    if (events->Item(i).Handler == this) return true;
  return false;
}

void TComboHelper::ListenToList(bool on) {
  auto* menu = dynamic_cast<TPopupMenu*>(PopupForm.Get());
  TFrameList* list = menu ? menu->GetList() : nullptr;
  if (!list) return;
  TEvents* events = list->GetEvents();
  // Old registrations are removed in a loop first, so calling this twice with true still leaves
  // one handler per event.
  for (int32_t id : {1, 18, 14})
    while (events->Remove(id, this)) {
    }
  if (on) events->AddEx({1, 18, 14}, this);
}

void TComboHelper::ListenToText(TComboData* data, bool on) {
  if (!data || !data->TextControl) return;
  TEvents* events = data->TextControl->GetEvents();
  while (events->Remove(14, this)) {
  }
  while (events->Remove(1, this)) {
  }
  if (on) events->AddEx({14, 1}, this);
}

// Final is true for the text written when the list closes and false for previews and steps. Apply
// is passed on to WriteText, which may ignore it, as WriteCaptionText does.
void TComboHelper::WriteValue(TComboData* data, const std::u16string& text, bool final, bool apply) {
  if (!data) return;
  // Writing raises the text control's change, which must not be read as typing.
  const bool listening = Listening(data->TextControl, 1);
  // One Remove is enough, since ListenToText leaves a single registration for this event.
  if (listening) data->TextControl->GetEvents()->Remove(1, this);
  auto relisten = MakeScopeGuard([&] {
    if (listening && data->TextControl) data->TextControl->GetEvents()->Add(1, this);
  });
  // An OnSelect callback replaces WriteText altogether, so it must update the control itself if
  // the text is to change.
  if (OnSelect)
    OnSelect(this, data->TextControl, text, final);
  else if (data->WriteText)
    data->WriteText(data->Control, data->TextControl, text, apply);
}

// An index without a row, such as the -1 of a failed search, leaves the focus where it is.
void TComboHelper::FocusRow(int32_t index) {
  auto* menu = dynamic_cast<TPopupMenu*>(PopupForm.Get());
  TFrameList* list = menu ? menu->GetList() : nullptr;
  TFrameListItem* row = list ? list->GetItem(index) : nullptr;
  // A divider takes no focus.
  if (!row || !row->GetCanSelect() || !row->GetEnabled()) return;
  row->SetFocus();
}

void TComboHelper::Popup(TComboData* data) {
  if (!data || !Values) return;
  const TRef<TComboHelper> hold(this);
  const uint32_t now = AppTimeGetTime();
  // The unsigned difference stays right when the clock wraps. With a close at 1000, a call at 1150
  // is ignored and one at 1200 goes on.
  if (now - LastCloseTime < kReopenGuard) return;
  // One menu serves all attached controls, so a call while it is open closes it, whichever control
  // asked.
  if (ActiveControl) {
    ClosePopup();
    return;
  }
  ActiveControl = data->Control;
  // Runs before the rows are built, so the callback can still change Values and, with RebuildList
  // on, have them shown.
  if (OnBeforePopup) OnBeforePopup(data->Control);
  TPopupMenu* menu = GetDropDownList(RebuildList);
  // The row focused below is a preselection and must not come back through EventProc as a preview.
  ListenToList(false);
  TFrameList* list = menu->GetList();
  if (!menu->Window || !list) {
    ActiveControl = nullptr;
    return;
  }
  menu->UpdateSize(data->Control->GetWidth());
  if (data->ReadText) {
    // Kept so that Escape can bring this text back after previews or typing have changed it.
    data->SavedText = data->ReadText(data->TextControl);
    list->SetActiveItem(nullptr);
    FocusRow(FindSimilarItem(Values.Get(), data->SavedText, 0));
  } else {
    data->SavedText.clear();
  }
  ListenToText(data, true);
  if (data->TakeFocus) data->TextControl->SetFocus();
  if (data->SetPopupState) data->SetPopupState(data->Control, true);
  // The menu is reused, and a mark left by an earlier Escape would turn the next choice into a
  // cancel.
  menu->Cancelled = false;

  bool above = Above;
  bool rightAlign = RightAlign;
  const TRect outer = menu->Window->GetBoundsRect();
  const int32_t w = outer.Right - outer.Left;
  const int32_t h = outer.Bottom - outer.Top;
  // The list's wished place starts at the control's lower left corner, in absolute coordinates.
  const TPoint p = data->Control->ClientToAbsolute(0, data->Control->GetHeight());
  if (TScreenMonitor* monitor = Screen()->FindSuperiorMonitor(TRect{p.X, p.Y, p.X + w, p.Y + h})) {
    const TRect m = monitor->GetBoundsRect();
    const int32_t top = data->Control->ClientToAbsolute(0, 0).Y;
    if (p.X + w > m.Right) rightAlign = true;
    // The list goes above when it would pass the lower edge and has room there. On a monitor from
    // 0 to 1080, with a control from 900 to 924 and a list 300 high, 1224 is past 1080 and 900 is
    // enough, so it opens above.
    if (p.Y + h > m.Bottom && top - m.Top >= h) above = true;
  }
  if (!menu->Popup(data->Control, above, rightAlign)) {
    // Nothing came up: the combo stays closed as it was.
    ListenToText(data, false);
    if (data->SetPopupState) data->SetPopupState(data->Control, false);
    ActiveControl = nullptr;
    return;
  }
  if (data->TakeFocus) data->Control->SetFocus();
  ListenToList(true);
  list->SetFocus();
  if (list->GetCount() > 0 && menu->ListBox) {
    // The small step is one row and the large one a page less a row, so a row stays in view. With
    // rows of 20, a box of 200 gives 180; a box of 30 would give 10 and takes 40 instead.
    const int32_t small = std::max(list->GetItem(0)->GetHeight(), 1);
    int32_t large = menu->ListBox->GetHeight() - small;
    if (large < small) large = 2 * small;
    menu->ListBox->SetVParams(ScrollParams(small, large));
  }
}

void TComboHelper::DoCloseDropDownList(TPopupForm* sender) {
  const TRef<TComboHelper> hold(this);
  auto* menu = dynamic_cast<TPopupMenu*>(sender);
  // Must be read before ActiveControl is cleared, because the lookup goes by it. The reference
  // below keeps the data valid if a callback removes the attachment.
  TComboData* data = ActiveData();
  const TRef<TComboData> keep(data);
  ListenToList(false);
  // The combo counts as closed before any text is written, so callbacks reached from WriteValue
  // find no open list.
  ActiveControl = nullptr;
  ByKey = false;
  if (data) {
    if (data->SetPopupState) data->SetPopupState(data->Control, false);
    ListenToText(data, false);
  }
  if (!menu) return;
  if (menu->Cancelled) {
    // Cancelling writes the text saved at opening, as a final value, and so undoes the previews.
    SelectedText = data ? data->SavedText : std::u16string();
    if (data) WriteValue(data, SelectedText, true, true);
    DoAfterClose(true, SelectedText);
    return;
  }
  const int32_t index = menu->GetSelIndex();
  if (index >= 0) {
    SelectedText = GetItemValue(index);
    if (data) WriteValue(data, SelectedText, true, true);
    DoAfterClose(false, SelectedText);
    return;
  }
  // Closed with neither a choice nor a cancel: the text stays as it stands, and the time is noted
  // for the guard in Popup.
  LastCloseTime = AppTimeGetTime();
}

void TComboHelper::DoAfterClose(bool /*cancelled*/, const std::u16string& /*text*/) {
  LastCloseTime = AppTimeGetTime();
}

void TComboHelper::OnChangeProvider(TComboData* data) {
  if (!data || !data->ReadText) return;
  auto* menu = dynamic_cast<TPopupMenu*>(PopupForm.Get());
  TFrameList* list = menu ? menu->GetList() : nullptr;
  if (!list) return;
  const std::u16string text = data->ReadText(data->TextControl);
  const int32_t active = list->GetItemIndex();
  // The highlight stays while its row still fits the text: on "Apple", going from "ap" to "app"
  // moves nothing, but "b" starts a new search from FirstIndex.
  if (active >= 0 && BeginsWithFold(GetItemValue(active), text)) return;
  FocusRow(FindSimilarItem(Values.Get(), text, FirstIndex));
}

void TComboHelper::ControlKeyboard(TKeyboardData* key) {
  if (!key) return;
  const TRef<TComboHelper> hold(this);
  auto* menu = dynamic_cast<TPopupMenu*>(PopupForm.Get());
  if (key->Key == VK_ESCAPE_KEY) {
    // The text control never sees Escape while the list is open.
    key->Handled = true;
    if (key->Action == kDown && menu) {
      // Set before Close, since the close handler reads it to tell a cancel from a choice.
      menu->Cancelled = true;
      menu->Close();
    }
    return;
  }
  if (IsDropDownKey(key)) {
    key->Handled = true;
    ClosePopup();
    return;
  }
  // Combinations with other shift keys stay with the text control, for instance for selecting
  // text.
  if (GetKeyboardShift(key->Shift) != TShiftState{}) return;
  TFrameList* list = menu ? menu->GetList() : nullptr;
  TComboData* data = ActiveData();
  const bool isEdit = data && dynamic_cast<TFrameEdit*>(data->Control);
  switch (key->Key) {
    case VK_ENTER_KEY:
    case VK_PRIOR_KEY:
    case VK_NEXT_KEY:
    case VK_UP_KEY:
    case VK_DOWN_KEY:
      break;
    case VK_HOME_KEY:
    case VK_END_KEY:
      // In an edit, Home and End are left to move the caret; for a button they move through the
      // list.
      if (isEdit) return;
      break;
    default:
      // The key stays unhandled, so typed letters still reach the text control and come back as a
      // change through OnChangeProvider.
      return;
  }
  RunListKey(list, key);
}

void TComboHelper::RunListKey(TFrameList* list, TKeyboardData* key) {
  // DoKeyboard can raise the list's own key event, which EventProc would pass back here through
  // ControlKeyboard; the flag breaks that circle.
  if (!list || FInListKey) return;
  // The list moves its highlight (and chooses on Enter) while the selection counts as by key.
  FInListKey = true;
  // EventProc ignores event 1 from the list unless this is set, and uses it to decide whether a
  // preview is applied to the text.
  ByKey = true;
  auto done = MakeScopeGuard([this] {
    ByKey = false;
    FInListKey = false;
  });
  list->DoKeyboard(key);
  if (!key->Handled) list->DoKeyboardAfter(key);
  // Marked even when the list had no use for the key, so that the text control does not act on it
  // too.
  key->Handled = true;
}

void TComboHelper::ControlKeyboardAfter(TFrameControl* control, TKeyboardData* key) {
  TPopupHelper::ControlKeyboardAfter(control, key);
  // The base method has already taken the drop-down chord. Stepping works with the list closed;
  // while it is open, ControlKeyboard moves the highlight instead.
  if (!key || key->Handled || key->Action != kDown || ActiveControl) return;
  if (GetKeyboardShift(key->Shift) != TShiftState{}) return;
  const int32_t count = Values ? Values->GetCount() : 0;
  int32_t delta = 0;
  switch (key->Key) {
    case VK_UP_KEY:
      delta = -1;
      break;
    case VK_DOWN_KEY:
      delta = 1;
      break;
    case VK_PRIOR_KEY:
      delta = -4;
      break;
    case VK_NEXT_KEY:
      delta = 4;
      break;
    case VK_HOME_KEY:
      // Steps of a full count overshoot on purpose and are clamped later: Home in row 7 of 10
      // gives -3, which becomes the first allowed row.
      delta = -count;
      break;
    case VK_END_KEY:
      delta = count;
      break;
    default:
      return;
  }
  key->Handled = true;
  DoNavigateCombo(control, delta);
}

void TComboHelper::DoNavigateCombo(TFrameControl* control, int32_t delta) {
  TComboData* data = GetData(control);
  // A control without the focus is left alone, so the wheel over it does not change its value.
  if (!data || !control->fFocused || !Values) return;
  const int32_t count = Values->GetCount();
  const int32_t first = std::max(FirstIndex, 0);
  if (count <= first) return;
  const std::u16string text = data->ReadText ? data->ReadText(data->TextControl) : std::u16string();
  // Text that fits no row gives -1, so Down lands on the first allowed row. At the other end, row
  // 4 of 5 with a step of 4 gives 8 and is held at 4.
  int32_t i = std::clamp(FindSimilarItem(Values.Get(), text, first) + delta, first, count - 1);
  // Dividers are never chosen: the step goes on past them, or back when none lies beyond.
  const int32_t step = delta < 0 ? -1 : 1;
  // With "A", "-", "B", Down from "A" hits the divider at 1 and goes on to "B". With just "A" and
  // "-", the search runs off the end and the loop below turns back to "A".
  int32_t j = i;
  while (j >= first && j < count && Values->GetString(j) == kDivider) j += step;
  if (j < first || j >= count) {
    j = i;
    while (j >= first && j < count && Values->GetString(j) == kDivider) j -= step;
  }
  // Reached when the allowed rows are all dividers; the text is then left unchanged.
  if (j < first || j >= count) return;
  WriteValue(data, Values->GetString(j), false, true);
}

void TComboHelper::ControlKeyboardPress(TFrameControl* /*control*/, char16_t key) {
  const uint32_t now = AppTimeGetTime();
  // Letters add up while the pauses stay within the limit: "b" and then "e" after 300 ms search
  // for "be", but after 1500 ms for "e" alone.
  if (now - LastKeyTime > kTypeAheadPause) TypeAhead.clear();
  LastKeyTime = now;
  TypeAhead.push_back(key);
  auto* menu = dynamic_cast<TPopupMenu*>(PopupForm.Get());
  TFrameList* list = menu ? menu->GetList() : nullptr;
  if (!list) return;
  const int32_t active = list->GetItemIndex();
  if (active >= 0 && BeginsWithFold(GetItemValue(active), TypeAhead)) return;
  // Marks the coming move as made by key, without which EventProc would skip its preview.
  ByKey = true;
  auto done = MakeScopeGuard([this] { ByKey = false; });
  FocusRow(FindSimilarItem(Values.Get(), TypeAhead, FirstIndex));
}

void TComboHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  auto* menu = dynamic_cast<TPopupMenu*>(PopupForm.Get());
  TFrameList* list = menu ? menu->GetList() : nullptr;
  // Anything not sent by the list belongs to the attached controls and goes to the base class.
  if (!list || sender != list) {
    TPopupHelper::EventProc(sender, eventID, data);
    return;
  }
  TEventHandler::EventProc(sender, eventID, data);
  const TRef<TComboHelper> hold(this);
  if (eventID == 14) {
    // Keys of the drop-down's own window: Escape and Alt+Down as on the text, moves by key.
    auto* key = dynamic_cast<TKeyboardData*>(data);
    // Keys that RunListKey is feeding to the list come past here again and are left to the list.
    if (key && !FInListKey) ControlKeyboard(key);
    return;
  }
  if (eventID != 1 && eventID != 18) return;
  TComboData* d = ActiveData();
  if (!d || !LivePreview) return;
  // Event 1 counts when a key caused it, while event 18 passes without that condition.
  if (eventID == 1 && !ByKey) return;
  TFrameListItem* row = list->GetActiveItem();
  if (!row) return;
  if (NoHoverPreview && list->HoverSelecting) return;
  const std::u16string value = GetItemValue(row->Index);
  // The callback gets each preview as applied. WriteText is told whether a key caused it, so an
  // edit keeps its typed text during hovering.
  if (OnSelect)
    WriteValue(d, value, false, true);
  else
    WriteValue(d, value, false, ByKey);
}

// ---------------------------------------------------------------------------------------------
// TIconAnchorHelper

TIconAnchorHelper::TIconAnchorHelper(TFrameControl* control, TFrameControl* icon)
    : Control(control), Icon(icon) {}

void TIconAnchorHelper::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (!Control) return;
  Control->GetEvents()->Add(8, this);
  // Places the icon at once instead of waiting for the control's next event 8.
  EventProc(Control, 8, nullptr);
}

void TIconAnchorHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (eventID != 8 || sender != Control || !Control || !Icon) return;
  TControlStyles* styles = Control->GetControlStyles();
  // The gap scales with the control. At scale 1, a 16 by 16 icon in a control of 200 by 30 goes to
  // 200 - 16 - 8 = 176 across and 7 down.
  const int32_t gap = int32_t(std::trunc(8 * (styles ? styles->ScaleX : 1.0)));
  Icon->SetOrigin(Control->GetWidth() - Icon->GetWidth() - gap,
                  (Control->GetHeight() - Icon->GetHeight()) / 2);
}

// ---------------------------------------------------------------------------------------------
// Attaching

TComboHelper* FindComboHelper(TFrameControl* control) {
  return control ? control->FindTag<TComboHelper>() : nullptr;
}

namespace {

TFrameControl* TopParent(TFrameControl* control) {
  while (control && control->fParent) control = control->fParent;
  return control;
}

// The control's helper, or a new one for Root kept in its tags.
TComboHelper* HelperFor(TFrameControl* root, TFrameControl* control, bool& made) {
  made = false;
  // Made stays false here, which tells the caller that the control is already attached and must
  // not be set up again.
  if (TComboHelper* existing = FindComboHelper(control)) return existing;
  TRef<TComboHelper> helper = New<TComboHelper>();
  // The root later serves to find the form services that own the menu; without one, the topmost
  // parent stands in.
  helper->Root = root ? root : TopParent(control);
  // The tag list receives a reference of its own, which outlives the local one, so the bare
  // pointer returned stays valid while the tag is there.
  control->GetTags()->Add(TRef<TComboHelper>(helper).Detach());
  made = true;
  return helper.Get();
}

TComboHelper* AttachButton(TFrameControl* root, TFrameControl* button, TFrameCaption* caption,
                           bool addArrow) {
  if (!button) return nullptr;
  bool made = false;
  TComboHelper* helper = HelperFor(root, button, made);
  // A repeated call returns the helper as it is, and addArrow then has no effect, so a second
  // arrow is not inserted.
  if (!made) return helper;
  if (addArrow) PlaceDropDown(caption);
  helper->AddControl(button, caption, &ReadCaptionText, &WriteCaptionText, &SetButtonPopup, false);
  return helper;
}

}  // namespace

TComboHelper* GetComboEditEx(TFrameControl* root, TFrameEdit* edit, bool addButton) {
  if (!edit) return nullptr;
  bool made = false;
  TComboHelper* helper = HelperFor(root, edit, made);
  if (!made) return helper;
  if (addButton) edit->SetBtnMode(1);
  // The inner editor is the text control, and the edit takes the focus on opening. AddControl can
  // return nil, hence the test before ClickCheck is set.
  if (TComboData* d =
          helper->AddControl(edit, edit->fEdit.Get(), &ReadEditText, &WriteEditText, &SetEditPopup, true))
    d->ClickCheck = &IsEditBtnClick;
  return helper;
}

TComboHelper* GetComboEdit(TFormServices* services, TFrameEdit* edit, bool addButton) {
  // Without services the root is nil, and HelperFor falls back to the edit's topmost parent.
  return GetComboEditEx(services ? services->Root : nullptr, edit, addButton);
}

TComboHelper* GetComboButtonEx(TFrameControl* root, TFrameButton* button, bool addArrow) {
  return AttachButton(root, button, button ? button->GetCaption() : nullptr, addArrow);
}

TComboHelper* GetComboButton(TFormServices* services, TFrameButton* button, bool addArrow) {
  return GetComboButtonEx(services ? services->Root : nullptr, button, addArrow);
}

TComboHelper* GetComboSpeedButtonEx(TFrameControl* root, TFrameSpeedButton* button, bool addArrow) {
  return AttachButton(root, button, button ? button->GetCaption() : nullptr, addArrow);
}

TComboHelper* GetComboSpeedButton(TFormServices* services, TFrameSpeedButton* button, bool addArrow) {
  return GetComboSpeedButtonEx(services ? services->Root : nullptr, button, addArrow);
}

}  // namespace orv
