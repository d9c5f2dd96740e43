/*
 * Describes menus as lists of items, keeps the entries of the main menu, and queues popup menus
 * for display through the application's event loop. A TMenuDesc is filled by chained calls and
 * reports a choice to its listeners in PerformClick. TMenuServices holds the main menu entries as
 * counted raw pointers whose Index must match their slot, and gathers changes between BeginUpdate
 * and EndUpdate into one refresh. ShowPopup posts a request that AppCallback later tracks, with
 * the menu reference passing from caller to request to queue.
 */
#include "app/qxMenuServices.h"

#include <utility>

#include "app/qxApplication.h"
#include "foundation/SysObj.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"

namespace orv {

TAllocMenuServicesProc AllocMenuServices = nullptr;
TAllocFileContextMenuExProc AllocFileContextMenuEx = &NoFileContextMenu;

namespace {

// The test reads the pointer when it is called, so a hook assigned after static initialisation is
// seen.
const TPortingHook AllocMenuServicesFilled("AllocMenuServices", [] { return AllocMenuServices != nullptr; });

}  // namespace

void TMenuItemDesc::SetState(bool radio, bool checked) {
  // Both flags are rebuilt from the arguments, so whatever State held before is dropped.
  State = {};
  if (radio) State.Include(misf_Radio);
  if (checked) State.Include(misf_Checked);
}

// ---- TMenuDesc ----

TMenuDesc::TMenuDesc(std::u16string name) : TEvents(this, 16), Name(std::move(name)) {}

void TMenuDesc::Dispose() {
  // Listeners hear of the disposal while the items are still there; afterwards the items, their
  // submenus and the spare slots go, and the base class comes last.
  Perform(EV_DISPOSE, nullptr);
  Clear();
  Items = {};
  TEvents::Dispose();
}

// The reference returned is good until the next Alloc, which may resize Items and move every slot.
// The slot is reset because it may be a reused one.
TMenuItemDesc& TMenuDesc::Alloc() {
  if (Count >= int32_t(Items.size())) {
    // Capacity 0, then 16, then doubled: the slots beyond Count are kept for reuse.
    const size_t grown = Items.empty() ? 16 : Items.size() * 2;
    ORV_ASSERT(grown > size_t(Count), "TMenuDesc.Alloc");
    Items.resize(grown);
  }
  TMenuItemDesc& item = Items[size_t(Count)];
  item = TMenuItemDesc();
  ++Count;
  return item;
}

// An index past the end selects the last item, which lets AddSubMenu address the item it has just
// appended. With three items, 7 gives item 2; a negative index or an empty menu gives null, and
// the setters then do nothing.
TMenuItemDesc* TMenuDesc::Clamped(int32_t index) {
  if (index < 0 || Count == 0) return nullptr;
  if (index >= Count) index = Count - 1;
  return &Items[size_t(index)];
}

TMenuDesc* TMenuDesc::AddItem(const std::u16string& caption, const std::u16string& id, bool enabled) {
  TMenuItemDesc& item = Alloc();
  item.Caption = caption;
  // Stored as UTF-8 bytes, the form in which IndexOf compares.
  item.ID = TByteString(WideStringToUTF8(id));
  item.Disabled = !enabled;
  return this;
}

TMenuDesc* TMenuDesc::AddItemValue(const std::u16string& caption, int32_t value, bool enabled) {
  TMenuItemDesc& item = Alloc();
  item.Caption = caption;
  item.Value = value;
  item.Disabled = !enabled;
  return this;
}

TMenuDesc* TMenuDesc::AddDiv() {
  // A divider is an ordinary item with an empty ID, so it takes part in Count and in all indexes.
  return AddItem(u"-", u"", true);
}

bool TMenuDesc::InsertItem(int32_t index, const std::u16string& caption, const std::u16string& id) {
  if (index < 0 || index > Count) return false;
  Alloc();  // grows the list; the new last slot is the one that shifts out
  // Moves from the top down so that no item is overwritten before it has been moved. Inserting at
  // 1 in a menu of three moves 2 to 3, then 1 to 2, and slot 1 is reset for the new item.
  for (int32_t i = Count - 1; i > index; --i) Items[size_t(i)] = std::move(Items[size_t(i - 1)]);
  TMenuItemDesc& item = Items[size_t(index)];
  item = TMenuItemDesc();
  item.Caption = caption;
  item.ID = TByteString(WideStringToUTF8(id));
  return true;
}

bool TMenuDesc::InsertDiv(int32_t index) {
  return InsertItem(index, u"-", u"");
}

TMenuDesc* TMenuDesc::AddSubMenu(TRef<TMenuDesc> menu, const std::u16string& caption,
                                 const std::u16string& id, bool enabled) {
  AddItem(caption, id, enabled);
  return SetSubMenu(std::move(menu), LAST_ITEM);
}

TMenuDesc* TMenuDesc::SetSubMenu(TRef<TMenuDesc> menu, int32_t index) {
  // Without an addressed item the reference goes when Menu leaves scope.
  if (TMenuItemDesc* item = Clamped(index)) item->SubMenu = std::move(menu);
  return this;
}

TMenuDesc* TMenuDesc::SetSubMenuTo(const std::u16string& id, TRef<TMenuDesc> menu) {
  // An unknown ID gives -1, which addresses no item, so the submenu reference is simply released.
  return SetSubMenu(std::move(menu), IndexOf(id, false));
}

TMenuDesc* TMenuDesc::SetValue(int32_t value, int32_t index) {
  if (TMenuItemDesc* item = Clamped(index)) item->Value = value;
  return this;
}

TMenuDesc* TMenuDesc::SetState(TMenuItemState state, int32_t index) {
  if (TMenuItemDesc* item = Clamped(index)) item->State = state;
  return this;
}

TMenuDesc* TMenuDesc::SetShortCut(int32_t key, TShiftState shift, int32_t index) {
  if (TMenuItemDesc* item = Clamped(index))
    item->ShortCut = MakeShortCut(uint16_t(key), shift, KEYBOARD_SHIFTS);
  return this;
}

// Text that cannot be parsed removes the item's present shortcut instead of leaving it in place.
TMenuDesc* TMenuDesc::SetShortCutStr(std::u16string_view text, int32_t index) {
  TShortCut sc = EMPTYSHORTCUT;
  if (Str2ShortCut(text, sc)) return SetShortCut(sc.Key, sc.Shift, index);
  return ResetShortCut(index);
}

TMenuDesc* TMenuDesc::ResetShortCut(int32_t index) {
  if (TMenuItemDesc* item = Clamped(index)) item->ShortCut = EMPTYSHORTCUT;
  return this;
}

// Clamped against the present Count, so the items should be added first. On an empty menu, index 0
// becomes -1, meaning no default.
TMenuDesc* TMenuDesc::SetDefault(int32_t index) {
  if (index < 0)
    DefaultIndex = -1;
  else if (index >= Count)
    DefaultIndex = Count - 1;
  else
    DefaultIndex = index;
  return this;
}

// With recursive set, the handler reaches the submenus attached at the time of the call; one
// attached later needs its own call.
TMenuDesc* TMenuDesc::AddCallback(TEventHandler* handler, bool recursive, int32_t id) {
  if (!handler) return this;
  AddMap(EV_CHOSEN, id, handler);
  if (recursive)
    for (int32_t i = 0; i < Count; ++i)
      if (TMenuDesc* sub = Items[size_t(i)].SubMenu.Get()) sub->AddCallback(handler, true, id);
  return this;
}

// Returns the first match in this menu and does not look into submenus. An empty id matches the
// first item without an ID, which may be a divider.
int32_t TMenuDesc::IndexOf(const std::u16string& id, bool ignoreCase) const {
  const TUTF8String wanted = ignoreCase ? UTF8LowerCase(WideStringToUTF8(id)) : WideStringToUTF8(id);
  for (int32_t i = 0; i < Count; ++i) {
    const std::span<const uint8_t> bytes = Items[size_t(i)].ID.Bytes();
    const std::string_view have(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (ignoreCase ? UTF8LowerCase(have) == wanted : have == wanted) return i;
  }
  return -1;
}

bool TMenuDesc::FindItem(const std::u16string& id, int32_t& index, bool ignoreCase) const {
  index = IndexOf(id, ignoreCase);
  return index >= 0;
}

int32_t TMenuDesc::GetItemValue() const {
  // ItemIndex points at the chosen item while PerformClick runs. A result of -1 can also be an
  // item's own Value.
  return ItemIndex >= 0 && ItemIndex < Count ? Items[size_t(ItemIndex)].Value : -1;
}

TByteString TMenuDesc::GetItemID() const {
  return ItemIndex >= 0 && ItemIndex < Count ? Items[size_t(ItemIndex)].ID : TByteString();
}

void TMenuDesc::Clear() {
  // Resetting the slots releases their submenus at once, while the vector keeps its size for
  // reuse.
  for (int32_t i = 0; i < Count; ++i) Items[size_t(i)] = TMenuItemDesc();
  Count = 0;
}

// Replaces the items with copies. Submenus are cloned recursively, so later edits to one menu do
// not show in the other; the menu's own name and its listeners are not copied.
void TMenuDesc::Assign(const TMenuDesc* source) {
  if (source == this) return;  // clearing first would lose what is to be copied
  Clear();
  if (!source) return;
  for (int32_t i = 0; i < source->Count; ++i) {
    const TMenuItemDesc& from = source->Items[size_t(i)];
    TMenuItemDesc& to = Alloc();
    to.Caption = from.Caption;
    to.ID = from.ID;
    to.Value = from.Value;
    to.Disabled = from.Disabled;
    to.ShortCut = from.ShortCut;
    to.State = from.State;
    if (from.SubMenu) {
      to.SubMenu = New<TMenuDesc>(from.SubMenu->Name);
      to.SubMenu->Assign(from.SubMenu.Get());
    }
  }
}

bool TMenuDesc::Delete(int32_t index, bool tidyDividers) {
  if (index < 0 || index >= Count) return false;
  const bool wasLast = index == Count - 1;
  // Held until the method returns, so a submenu released with the item goes after the list and
  // DefaultIndex are consistent again.
  TMenuItemDesc removed = std::move(Items[size_t(index)]);
  for (int32_t i = index; i < Count - 1; ++i) Items[size_t(i)] = std::move(Items[size_t(i + 1)]);
  Items[size_t(Count - 1)] = TMenuItemDesc();
  --Count;
  // Keeps the default on the same item: with default 3, deleting item 1 makes it 2, and deleting
  // item 3 leaves none.
  if (index < DefaultIndex)
    --DefaultIndex;
  else if (index == DefaultIndex)
    DefaultIndex = -1;
  // Removes a divider that the deletion left first, last or next to another. From A, -, B, -, C,
  // deleting B leaves two dividers in a row; the one at index 2 goes, giving A, -, C. The
  // recursive call repeats the test at the new gap.
  if (tidyDividers) {
    if (index < Count && Items[size_t(index)].IsDivider() &&
        (index == 0 || Items[size_t(index - 1)].IsDivider()))
      Delete(index, true);
    else if (wasLast && Count > 0 && Items[size_t(Count - 1)].IsDivider())
      Delete(Count - 1, true);
  }
  return true;
}

void TMenuDesc::PerformClick(int32_t index) {
  // A listener may drop the last other reference to the menu.
  const TRef<TMenuDesc> keep(this);
  const int32_t saved = ItemIndex;
  ItemIndex = index;
  // Declared after keep and therefore destroyed before it, so ItemIndex is restored while the menu
  // is still alive. Saving the old value lets a nested click return to the outer one.
  const auto restore = MakeScopeGuard([this, saved] { ItemIndex = saved; });
  Perform(EV_CHOSEN, this);
}

bool SetMenuPosition(TMenuDesc* menu, int32_t x, int32_t y) {
  if (menu) {
    menu->PosX = x;
    menu->PosY = y;
  }
  return true;
}

TRef<TMenuDesc> NoFileContextMenu(const std::u16string&, const std::vector<std::u16string>&, int32_t) {
  return nullptr;
}

TRef<TMenuDesc> AllocFileContextMenu(const std::u16string& fileName) {
  if (!AllocFileContextMenuEx) return nullptr;
  const std::u16string name = ExtractFileName(fileName);
  // A path that ends in a separator has no file name and gets no menu.
  if (name.empty()) return nullptr;
  return AllocFileContextMenuEx(ExtractFilePath(fileName, true), {name}, 0x7FFFFFFF);
}

// ---- TMainMenuItem ----

void TMainMenuItem::Dispose() {
  if (Owner) {
    // The entry must sit in the slot its Index names, which is why Insert and RemoveAt renumber
    // whatever they shift.
    const bool valid = Index >= 0 && Index < Owner->MainCount && Owner->MainItems[size_t(Index)] == this;
    ORV_ASSERT(valid, "Invalid TMainMenuItem.Index");
    // The owner's reference is the one that ran out: take the entry out without releasing it.
    if (valid) Owner->RemoveAt(Index);
    Owner = nullptr;
  }
  Popup = nullptr;
  TRefObject::Dispose();
}

void TMainMenuItem::SetCaption(const std::u16string& value) {
  if (Caption == value) return;
  Caption = value;
  UpdItem();
}

void TMainMenuItem::SetDisabled(bool value) {
  if (Disabled == value) return;
  Disabled = value;
  UpdItem();
}

void TMainMenuItem::SetHidden(bool value) {
  if (Hidden == value) return;
  Hidden = value;
  UpdItem();
  // Hiding changes which entries appear, so the whole main menu is refreshed as well as this
  // entry.
  if (Owner) Owner->PerformMainMenuUpdate();
}

TMainMenuItem* TMainMenuItem::SetPopup(TMenuDesc* menu, bool owned) {
  // The new reference is taken before the caller's is released, so the count goes from 1 to 2 and
  // back to 1 and the menu survives. This also holds when the same menu is set again.
  TRef<TMenuDesc> ref(menu);
  if (owned && menu) menu->_Release();  // the caller's reference is handed over
  Popup = std::move(ref);
  UpdPopup();
  return this;
}

// ---- TPopupData ----

void TPopupData::Dispose() {
  // A later ShowPopup may have made a newer request current, and that one must stay.
  if (Owner && Owner->PopupData == this) Owner->PopupData = nullptr;
  Owner = nullptr;
  // A handled request handed its reference to the queue; one that was never tracked (its service
  // went first) still holds it.
  if (Menu) Menu->_Release();
  Menu = nullptr;
  TRefObject::Dispose();
}

// ---- TMenuServices ----

void TMenuServices::Dispose() {
  Clear();
  if (PopupEventID != 0) {
    if (App) App->UnregisterEvent(PopupEventID, TEventCallback::Of<&TMenuServices::AppCallback>(this));
    PopupEventID = 0;
  }
  // A request still in the queue outlives the service; clearing its Owner keeps its own Dispose
  // from reaching back here.
  if (PopupData) PopupData->Owner = nullptr;
  PopupData = nullptr;
  TEventHandler::Dispose();
}

TMainMenuItem* TMenuServices::Add(const std::u16string& caption, TMenuDesc* popup, bool owned) {
  return Insert(MainCount, caption, popup, owned);
}

// Takes over an owned popup whatever the outcome: on failure it is released and null is returned.
// The returned entry belongs to the service, so the caller must not release it.
TMainMenuItem* TMenuServices::Insert(int32_t index, const std::u16string& caption, TMenuDesc* popup,
                                     bool owned) {
  if (index < 0 || index > MainCount) {
    if (owned && popup) popup->_Release();
    return nullptr;
  }
  TMainMenuItem* before = index < MainCount ? MainItems[size_t(index)] : nullptr;
  TMainMenuItem* item = AllocMainMenuItem(before, caption);  // the service's reference
  if (!item) {
    if (owned && popup) popup->_Release();
    return nullptr;
  }
  if (MainCount >= int32_t(MainItems.size())) {
    const size_t grown = MainItems.empty() ? 8 : MainItems.size() * 2;
    ORV_ASSERT(grown > size_t(MainCount), "TMenuServices.Insert");
    MainItems.resize(grown, nullptr);
  }
  // Shifts from the end to open the slot, giving every moved entry its new Index.
  for (int32_t i = MainCount; i > index; --i) {
    MainItems[size_t(i)] = MainItems[size_t(i - 1)];
    MainItems[size_t(i)]->Index = i;
  }
  ++MainCount;
  item->Owner = this;
  item->Index = index;
  MainItems[size_t(index)] = item;
  if (popup) item->SetPopup(popup, owned);
  PerformMainMenuUpdate();
  return item;
}

// Closes the gap without releasing the entry, which is left to the caller. The index must be
// valid.
void TMenuServices::RemoveAt(int32_t index) {
  for (int32_t i = index; i < MainCount - 1; ++i) {
    MainItems[size_t(i)] = MainItems[size_t(i + 1)];
    MainItems[size_t(i)]->Index = i;
  }
  --MainCount;
  MainItems[size_t(MainCount)] = nullptr;
}

void TMenuServices::Delete(int32_t index) {
  if (index >= 0 && index < MainCount) {
    TMainMenuItem* item = MainItems[size_t(index)];
    RemoveAt(index);
    // Detached first, so that its disposal does not look for itself in the list.
    item->Owner = nullptr;
    Free(item);
  }
  PerformMainMenuUpdate();
}

// The list is emptied before the first entry is freed, so code that runs during a disposal finds
// no half-removed entries. No refresh is requested here.
void TMenuServices::Clear() {
  std::vector<TMainMenuItem*> items(MainItems.begin(), MainItems.begin() + MainCount);
  for (int32_t i = 0; i < MainCount; ++i) MainItems[size_t(i)] = nullptr;
  MainCount = 0;
  for (TMainMenuItem* item : items) {
    item->Owner = nullptr;
    Free(item);
  }
}

int32_t TMenuServices::BeginUpdate() {
  return ++UpdateLock;
}

// Calls may be nested: leaving the inner of two levels returns 1 and refreshes nothing, and the
// outermost call performs the one pending refresh.
int32_t TMenuServices::EndUpdate() {
  ORV_ASSERT(UpdateLock >= 1, "TMenuServices.EndUpdate without BeginUpdate");
  if (UpdateLock < 1) return UpdateLock;
  if (--UpdateLock == 0 && UpdatePending) {
    // Cleared before the refresh, so a request made while it runs is not wiped out afterwards.
    UpdatePending = false;
    DoMainMenuUpdate();
  }
  return UpdateLock;
}

void TMenuServices::PerformMainMenuUpdate() {
  if (UpdateLock < 1)
    DoMainMenuUpdate();
  else
    UpdatePending = true;
}

void TMenuServices::SetHidden(bool value) {
  if (Hidden == value) return;
  BeginUpdate();
  const auto update = MakeScopeGuard([this] { EndUpdate(); });
  Hidden = value;
  // Marked under the lock, so the guard's EndUpdate does the refresh, or an outer BeginUpdate
  // delays it further.
  UpdatePending = true;
}

void TMenuServices::ShowPopup(int32_t x, int32_t y, TMenuDesc* menu, bool owned) {
  if (!menu || menu->Count == 0) {
    if (owned && menu) menu->_Release();  // the handed-over reference is not kept
    return;
  }
  if (!App) {
    // No event loop to track it in: nothing can be shown.
    if (owned) menu->_Release();
    return;
  }
  if (PopupEventID == 0)
    PopupEventID = App->RegisterNewEvent(TEventCallback::Of<&TMenuServices::AppCallback>(this));
  // From here the request owns exactly one reference: the caller's if it was handed over,
  // otherwise a new one. AppCallback or TPopupData::Dispose gives it up.
  if (!owned) menu->_AddRef();
  TRef<TPopupData> data = New<TPopupData>();
  data->Owner = this;
  data->X = x;
  data->Y = y;
  data->Menu = menu;
  // A plain pointer, taken before data is moved into the queue, which then keeps the request
  // alive.
  PopupData = data.Get();
  App->Post(PopupEventID, std::move(data));
}

void TMenuServices::AppCallback(TRefObject*, uint32_t eventID, TRefObject* data) {
  if (eventID != PopupEventID) return;
  // The follow-up event arrives here under the same ID with a menu as its data; the cast fails and
  // it is ignored, having served to carry the reference.
  auto* request = dynamic_cast<TPopupData*>(data);
  if (!request || !request->Menu) return;
  TMenuDesc* menu = request->Menu;
  // The queue takes over the request's reference with the follow-up event, so the menu outlives
  // every handler still on the stack; also when tracking fails.
  TRef<TRefObject> handOver(menu);
  menu->_Release();
  // Cleared so that the request's Dispose does not release the menu a second time.
  request->Menu = nullptr;
  // Declared after handOver, so it runs before that reference is destroyed and can still move it
  // into the queue once TrackPopup has returned.
  const auto follow = MakeScopeGuard([this, &handOver] {
    if (App) App->Post(PopupEventID, std::move(handOver));
  });
  TrackPopup(request->X, request->Y, menu);
}

}  // namespace orv
