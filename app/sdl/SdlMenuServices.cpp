/*
 * Mirrors toolkit menu descriptions in native menus, for a form's menu bar and its popups, and
 * brings clicks and shortcut keys back to those descriptions. Each TSdlMenu holds pairs,
 * TSdlMenuItem objects that own a native item and sometimes a submenu. UpdateMenu rewrites the
 * pairs in place so that a pair's index equals its description item's index, and OnMnuClick relies
 * on that to turn a clicked pair into PerformClick(index). TSdlMenuServices ties this to one form
 * handle: it hooks the form's controller, keeps the bar in step with MainItems and shows popups
 * through MenuPresenter.
 */
#include "app/sdl/SdlMenuServices.h"

#include <utility>

#include <SDL.h>

#include "app/qxForms.h"
#include "app/sdl/SdlFormManager.h"
#include "app/sdl/SdlForms.h"
#include "app/wpScreen.h"
#include "foundation/SysObj.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"

namespace orv {

namespace {

// Walks the open forms and compares each controller's wrapper with the view; a form with another
// kind of controller is passed over. Null when the view is null or belongs to no form.
TQxForm* SdlMenuViewForm(TViewWrapper* view) {
  if (!view) return nullptr;
  for (TQxForm* form = GetFirstForm(); form; form = GetNextForm(form)) {
    auto* sdl = dynamic_cast<TSdlFormController*>(form->GetController());
    if (sdl && sdl->GetWrapper() == view) return form;
  }
  return nullptr;
}

// The view's window as menu locations count it: its scale, the main screen's height in pixels and
// the frame origin counted from the bottom-left of the main screen, in points.
struct TViewFrame {
  double ScaleX = 1;
  double ScaleY = 1;
  double ScreenH = 0;
  double X0 = 0;
  double Y0 = 0;
};

// The caller must have checked that the view and its window exist. A scale of zero or less counts
// as 1, which keeps the divisions by it valid. Y0 is the distance from the screen's bottom to the
// window's bottom: with a 1080 pixel screen at scale 1 and a window at top 100 with height 600, it
// is 1080 - 700 = 380.
TViewFrame FrameOfView(TViewWrapper* view) {
  TViewFrame f;
  f.ScaleX = view->GetScaleX() > 0 ? view->GetScaleX() : 1.0;
  f.ScaleY = view->GetScaleY() > 0 ? view->GetScaleY() : 1.0;
  int left = 0, top = 0, w = 0, h = 0;
  SDL_GetWindowPosition(view->Window, &left, &top);
  SDL_GetWindowSize(view->Window, &w, &h);
  f.ScreenH = double(Screen()->GetScreenSize().cy);
  f.X0 = left;
  f.Y0 = f.ScreenH / f.ScaleY - double(top + h);
  return f;
}

// Must stay the exact inverse of the formula in TrackPopup. With a screen height of 1080, scale 1
// and Y0 380, a popup asked for at y 300 gets location 402; here 402 - 2 = 400, and 1080 - (400 +
// 380) is 300 again. If TrackPopup raised the menu to fit its height, the result is the raised
// place, not the asked one.
TPoint SdlMenuViewToScreen(TViewWrapper* view, int32_t x, int32_t y) {
  if (!view || !view->Window) return TPoint{x, y};
  // TrackPopup's location undone: it counts points from the view's bottom-left, two points above
  // the asked place.
  const TViewFrame f = FrameOfView(view);
  const double yWin = double(y) - 2;
  return TPoint{int32_t((double(x) + f.X0) * f.ScaleX), int32_t(f.ScreenH - (yWin + f.Y0) * f.ScaleY)};
}

void InitSdlMenuServices() {
  AllocMenuServices = &AllocSdlMenuServices;
  MenuViewForm = &SdlMenuViewForm;
  MenuViewToScreen = &SdlMenuViewToScreen;
}

// Clears a hook only while it still holds this unit's function, so a replacement installed later
// by someone else survives.
void FinalizeSdlMenuServices() {
  if (AllocMenuServices == &AllocSdlMenuServices) AllocMenuServices = nullptr;
  if (MenuViewForm == &SdlMenuViewForm) MenuViewForm = nullptr;
  if (MenuViewToScreen == &SdlMenuViewToScreen) MenuViewToScreen = nullptr;
}

TUnitRegistration SdlMenuServicesUnit(uo_SdlMenuServices, "SdlMenuServices", InitSdlMenuServices,
                                      FinalizeSdlMenuServices);

}  // namespace

// ---- item setup ----

std::u16string KeyEquivalentOf(uint16_t key) {
  // Stays in place for a key that no branch below maps. Keys up to 32 give a string holding one
  // zero character, not an empty string. Letters become lower case (65 gives 97, "a"), and the
  // range 112 to 135 maps in order onto 0xF704 to 0xF71B.
  char16_t c = u'?';
  if (key <= 32)
    c = 0;
  else if (key >= 48 && key <= 57)
    c = char16_t(key);
  else if (key >= 65 && key <= 90)
    c = char16_t(key + 32);
  else if (key >= 112 && key <= 135)
    c = char16_t(0xF704 + (key - 112));
  else
    switch (key) {
      case 33:
        c = 0xF72C;
        break;
      case 34:
        c = 0xF72D;
        break;
      case 37:
        c = 0xF702;
        break;
      case 38:
        c = 0xF700;
        break;
      case 39:
        c = 0xF703;
        break;
      case 40:
        c = 0xF701;
        break;
      case 45:
        c = 0xF727;
        break;
      case 46:
        c = 0xF728;
        break;
      case 186:
        c = u';';
        break;
      case 187:
        c = u'+';
        break;
      case 188:
        c = u',';
        break;
      case 189:
        c = u'-';
        break;
      case 190:
        c = u'.';
        break;
      default:
        break;
    }
  return std::u16string(1, c);
}

// Cmd and Ctrl change places here: ssCtrl sets the command bit and ssCmd the control bit, so
// Ctrl+Shift gives MOD_MASK_COMMAND with MOD_MASK_SHIFT.
uint32_t ModifierMaskOf(TShiftState shift) {
  uint32_t mask = 0;
  if (shift.Contains(ssCmd)) mask |= MOD_MASK_CONTROL;
  if (shift.Contains(ssShift)) mask |= MOD_MASK_SHIFT;
  if (shift.Contains(ssAlt)) mask |= MOD_MASK_OPTION;
  if (shift.Contains(ssCtrl)) mask |= MOD_MASK_COMMAND;
  return mask;
}

std::u16string StripAmpersands(std::u16string_view caption) {
  std::u16string out;
  out.reserve(caption.size());
  for (const char16_t c : caption)
    if (c != u'&') out.push_back(c);
  return out;
}

// Overwrites these five fields on new and reused items alike. Enabled, State and Hidden are left
// as they were, so the callers set them afterwards.
void SetupNativeItem(TNativeMenuItem* item, const std::u16string& caption, const TShortCut& shortCut,
                     bool action, TMenuDelegate* target) {
  item->KeyEquivalent = KeyEquivalentOf(shortCut.Key);
  item->Title = caption;
  item->HasAction = action;
  item->Target = target;
  item->ModifierMask = ModifierMaskOf(shortCut.Shift);
}

// ---- pairs ----

void TSdlMenuItem::Dispose() {
  // A native item kept alive elsewhere (by a presenter) must not report a freed pair.
  if (auto* my = dynamic_cast<TMyItem*>(NativeItem.Get()); my && my->Owner == this) my->Owner = nullptr;
  SubMenu = nullptr;
  NativeItem = nullptr;
  TRefObject::Dispose();
}

// Takes the item out of its old menu's list but does not add it to the new one; InsertItem does
// that itself right after the call.
void TSdlMenuItem::SetMenu(TSdlMenu* menu) {
  if (Menu == menu) return;
  const TRef<TSdlMenuItem> keep(this);  // the old menu's reference may be the last
  if (Menu) {
    const int32_t i = Menu->IndexOfItem(this);
    if (i >= 0) Menu->Items.erase(Menu->Items.begin() + i);
  }
  Menu = menu;
}

TSdlMenu::TSdlMenu() : Delegate(New<TMenuDelegate>()) {}

void TSdlMenu::Dispose() {
  // The list is moved out first, so anything that runs while the items are released finds this
  // menu already empty.
  std::vector<TRef<TSdlMenuItem>> items = std::move(Items);
  Items.clear();
  for (const TRef<TSdlMenuItem>& item : items) {
    // An item can outlive its menu, since a bar item holds a reference to its pair, and must not
    // keep a pointer to the freed menu.
    if (item->Menu == this) item->Menu = nullptr;
    // The delegate goes with this menu: its items can no longer be sent to it.
    if (item->NativeItem && item->NativeItem->Target == Delegate.Get()) item->NativeItem->Target = nullptr;
  }
  items.clear();
  NativeMenu = nullptr;
  Delegate = nullptr;
  TRefObject::Dispose();
}

// An index out of range gives null rather than an error. UpdateMenu uses this to learn that it
// needs another pair, and DeleteItem to ignore the -1 that IndexOfItem returns for an unknown
// item.
TSdlMenuItem* TSdlMenu::GetItem(int32_t index) const {
  if (index < 0 || index >= GetItemsCount()) return nullptr;
  return Items[size_t(index)].Get();
}

int32_t TSdlMenu::IndexOfItem(const TSdlMenuItem* item) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Get() == item) return int32_t(i);
  return -1;
}

// The index is clamped: in a menu of four items, -3 inserts at 0 and 9 appends at 4. The menu
// holds the reference; the returned pointer is only borrowed.
TSdlMenuItem* TSdlMenu::InsertItem(int32_t index) {
  if (index < 0) index = 0;
  if (index > GetItemsCount()) index = GetItemsCount();
  TRef<TSdlMenuItem> item = New<TSdlMenuItem>();
  item->SetMenu(this);
  Items.insert(Items.begin() + index, item);
  ItemChange(item.Get(), icInsert);
  return item.Get();
}

// ItemChange runs before the erase, so the item is still in the list when the removal is
// announced. The local reference keeps the item alive until its Menu is cleared. The native menu
// is not touched here: the caller removes the native item.
void TSdlMenu::DeleteItem(int32_t index) {
  const TRef<TSdlMenuItem> item(GetItem(index));
  if (!item) return;
  ItemChange(item.Get(), icRemove);
  Items.erase(Items.begin() + index);
  item->Menu = nullptr;
}

void TSdlMenu::RemoveItem(TSdlMenuItem* item) {
  DeleteItem(IndexOfItem(item));
}

// ---- building ----

void UpdateMenu(TSdlMenu* menu, TMenuDesc* desc, TSdlMenuClick onClick) {
  ORV_ASSERT(menu != nullptr, "UpdateMenu without a menu");
  if (!menu) return;
  // Kept for OnMnuClick, which sends the click to this description by index.
  menu->Desc = desc;
  if (!menu->NativeMenu) {
    menu->NativeMenu = New<TMyMenu>();
    menu->NativeMenu->AutoEnablesItems = false;
  }
  TMyMenu* native = menu->NativeMenu.Get();
  menu->Delegate->OnClick = onClick;
  // Counts the pairs in use. Dividers count too, so n equals i throughout the loop. A null
  // description leaves it at 0, and the loops at the end then empty the menu.
  int32_t n = 0;
  const int32_t count = desc ? desc->Count : 0;
  for (int32_t i = 0; i < count; ++i) {
    const TMenuItemDesc& d = desc->Item(i);
    // Pairs are reused by position: going from five items to three rewrites the first three and
    // drops the last two.
    TSdlMenuItem* pair = menu->GetItem(n);
    if (!pair) {
      pair = menu->AddItem();
      pair->OnClick = onClick;
    }
    ORV_ASSERT(pair != nullptr, "UpdateMenu: missing pair");
    if (!pair) return;
    if (!d.IsDivider()) {
      pair->SetCaption(d.Caption);
      // A submenu without items is treated as a plain item, which keeps its shortcut. An item that
      // opens a drop-down has none.
      if (d.SubMenu && d.SubMenu->Count > 0) {
        pair->ShortCut = EMPTYSHORTCUT;
        if (!pair->SubMenu) pair->SetSubMenu(New<TSdlMenu>());
        // Passed down before the recursion, so deeper levels lose their shortcuts in the same
        // update.
        pair->SubMenu->NoActions = menu->NoActions;
        UpdateMenu(pair->SubMenu.Get(), d.SubMenu.Get(), onClick);
      } else {
        pair->SetSubMenu(nullptr);
        pair->ShortCut = d.ShortCut;
      }
      // A separator cannot turn into an ordinary item, so it is replaced when the description's
      // item changes kind. The new one goes in at n to keep native items and pairs in the same
      // order.
      if (pair->NativeItem && pair->NativeItem->isSeparatorItem()) {
        native->removeItem(pair->NativeItem.Get());
        pair->NativeItem = nullptr;
      }
      if (!pair->NativeItem) {
        TRef<TMyItem> item = New<TMyItem>();
        item->Owner = pair;
        native->insertItem(item.Get(), n);
        pair->NativeItem = item;
      }
      // A reused item keeps or drops its drop-down as the pair now says.
      pair->NativeItem->setSubmenu(pair->SubMenu ? pair->SubMenu->NativeMenu.Get() : nullptr);
      bool action = true;
      // Only the pair's copy of the shortcut is cleared. The description keeps its own, so an
      // update after NoActions is reset brings it back.
      if (menu->NoActions) {
        pair->ShortCut = EMPTYSHORTCUT;
        action = false;
      }
      SetupNativeItem(pair->NativeItem.Get(), StripAmpersands(d.Caption), pair->ShortCut, action,
                      menu->Delegate.Get());
      pair->NativeItem->Enabled = !d.Disabled;
      pair->NativeItem->State = d.IsChecked() ? 1 : 0;
    } else {
      pair->SetSubMenu(nullptr);
      pair->SetCaption(u"-");
      pair->ShortCut = EMPTYSHORTCUT;
      // The reverse change of kind: an ordinary item makes way for a separator, and its Owner is
      // cleared because someone else may still hold it.
      if (pair->NativeItem && !pair->NativeItem->isSeparatorItem()) {
        native->removeItem(pair->NativeItem.Get());
        if (auto* my = dynamic_cast<TMyItem*>(pair->NativeItem.Get())) my->Owner = nullptr;
        pair->NativeItem = nullptr;
      }
      if (!pair->NativeItem) {
        pair->NativeItem = TNativeMenuItem::separatorItem();
        native->insertItem(pair->NativeItem.Get(), n);
      }
    }
    ++n;
  }
  while (native->count() > n) native->removeItem(native->objectAtIndex(native->count() - 1));
  // The surplus native items are already gone, so only the pairs remain to be deleted. Working
  // from the end leaves the other indexes unchanged.
  while (menu->GetItemsCount() > n) {
    TSdlMenuItem* last = menu->GetItem(menu->GetItemsCount() - 1);
    if (auto* my = dynamic_cast<TMyItem*>(last->NativeItem.Get())) my->Owner = nullptr;
    menu->DeleteItem(menu->GetItemsCount() - 1);
  }
}

// ---- main-bar items ----

void TSdlMainMenuItem::Dispose() {
  // Moving the pair into a local empties the field at once and keeps the pair alive after
  // RemoveItem drops the menu's reference. The native item must leave while pair->Menu still leads
  // to the native menu, because RemoveItem clears that pointer.
  if (const TRef<TSdlMenuItem> pair = std::move(NativeItem)) {
    if (TSdlMenu* menu = pair->Menu) {
      if (menu->NativeMenu && pair->NativeItem) menu->NativeMenu->removeItem(pair->NativeItem.Get());
      menu->RemoveItem(pair.Get());
    }
    if (auto* my = dynamic_cast<TMyItem*>(pair->NativeItem.Get())) my->Owner = nullptr;
  }
  TMainMenuItem::Dispose();
}

void TSdlMainMenuItem::UpdItem() {
  // The pair gets the caption first, because DoMainMenuUpdate takes the native title from the
  // pair, not from the bar item.
  if (NativeItem) NativeItem->SetCaption(Caption);
  if (auto* services = dynamic_cast<TSdlMenuServices*>(Owner)) services->LocalUpdateMain();
}

void TSdlMainMenuItem::UpdPopup() {
  auto* services = dynamic_cast<TSdlMenuServices*>(Owner);
  ORV_ASSERT(services != nullptr, "TSdlMainMenuItem.UpdPopup: owner is not a TSdlMenuServices");
  if (!services || !NativeItem) return;
  if (Popup && Popup->Count > 0) {
    if (!NativeItem->SubMenu) NativeItem->SetSubMenu(New<TSdlMenu>());
    UpdateMenu(NativeItem->SubMenu.Get(), Popup.Get(),
               TSdlMenuClick::Of<&TSdlMenuServices::OnMnuClick>(services));
    // A bar item that has not been through DoMainMenuUpdate has no native item yet; that method
    // attaches the drop-down when it creates one.
    if (NativeItem->NativeItem) NativeItem->NativeItem->setSubmenu(NativeItem->SubMenu->NativeMenu.Get());
  } else {
    NativeItem->SetSubMenu(nullptr);
    if (NativeItem->NativeItem) NativeItem->NativeItem->setSubmenu(nullptr);
  }
  // A new drop-down gets its title, delegate and bar item from the main-menu update.
  services->LocalUpdateMain();
}

// ---- the service ----

TSdlMenuServices::TSdlMenuServices(uint64_t handle) : Handle(handle) {}

// The native menu is created here together with the pair list, since DoMainMenuUpdate uses it
// without a check.
void TSdlMenuServices::AfterConstruction() {
  TMenuServices::AfterConstruction();
  SetControllerHooks(true);
  MainMenu = New<TSdlMenu>();
  MainMenu->NativeMenu = New<TMyMenu>();
  MainDelegate = New<TMainMenuDeleg>();
}

void TSdlMenuServices::SetControllerHooks(bool install) {
  TQxForm* form = FindFormByHandle(Handle);
  auto* controller = form ? dynamic_cast<TSdlFormController*>(form->GetController()) : nullptr;
  if (!controller) return;
  if (install) {
    controller->MenuHook = TMenuShowHide::Of<&TSdlMenuServices::MenuShowHide>(this);
    controller->MenuKeyHook = TMenuKeyHook::Of<&TSdlMenuServices::DispatchKey>(this);
    controller->MenuPendingHook = TMenuPendingHook::Of<&TSdlMenuServices::PopupOnItsWay>(this);
  } else {
    // Each hook is compared with this object's own before it is cleared, so the hooks of another
    // service that took over the controller stay. With the pending hook gone, no popup of this
    // service can claim the deferred keys any more, so they are replayed.
    if (controller->MenuHook == TMenuShowHide::Of<&TSdlMenuServices::MenuShowHide>(this))
      controller->MenuHook = TMenuShowHide();
    if (controller->MenuKeyHook == TMenuKeyHook::Of<&TSdlMenuServices::DispatchKey>(this))
      controller->MenuKeyHook = TMenuKeyHook();
    if (controller->MenuPendingHook == TMenuPendingHook::Of<&TSdlMenuServices::PopupOnItsWay>(this)) {
      controller->MenuPendingHook = TMenuPendingHook();
      controller->ReplayDeferredKeys();
    }
  }
}

void TSdlMenuServices::Dispose() {
  // The hooks go first, so that the controller cannot call into a service that is partly taken
  // down.
  SetControllerHooks(false);
  PopupMenu = nullptr;
  // The bar items leave first (the inherited Clear), while the main menu they refer to lives.
  TRef<TSdlMenu> main = MainMenu;
  Clear();
  if (main && AppMainMenu == main->NativeMenu.Get()) AppMainMenu = nullptr;
  MainMenu = nullptr;
  main = nullptr;
  MainDelegate = nullptr;
  TMenuServices::Dispose();
}

TMainMenuItem* TSdlMenuServices::AllocMainMenuItem(TMainMenuItem* before, const std::u16string& caption) {
  // Detach gives up the local reference without releasing it, so the raw pointer returned carries
  // it to the caller.
  TSdlMainMenuItem* item = New<TSdlMainMenuItem>().Detach();
  if (MainMenu) {
    // The pairs must stay in the order of MainItems, which DoMainMenuUpdate walks side by side:
    // an item inserted before another gets its pair before that one's.
    auto* next = dynamic_cast<TSdlMainMenuItem*>(before);
    // With no item to insert before, or one that has no pair, the index is -1 and the new pair is
    // appended.
    const int32_t at = next && next->NativeItem ? MainMenu->IndexOfItem(next->NativeItem.Get()) : -1;
    // The bar item keeps its pair while it lives, whatever the main menu's update does with it.
    item->NativeItem = TRef<TSdlMenuItem>(at >= 0 ? MainMenu->InsertItem(at) : MainMenu->AddItem());
    item->NativeItem->SetCaption(caption);
  }
  return item;
}

void TSdlMenuServices::DoMainMenuUpdate() {
  ORV_ASSERT(MainMenu != nullptr, "DoMainMenuUpdate without a main menu");
  if (!MainMenu) return;
  TMyMenu* native = MainMenu->NativeMenu.Get();
  native->Title = u"Menu1";
  native->AutoEnablesItems = false;
  MainDelegate->OnClick = TSdlMenuClick::Of<&TSdlMenuServices::OnMnuClick>(this);
  // Index i means the same bar item in both lists, and the walk stops at the shorter one.
  for (int32_t i = 0; i < MainMenu->GetItemsCount() && i < MainCount; ++i) {
    TSdlMenuItem* p = MainMenu->GetItem(i);
    auto* m = dynamic_cast<TSdlMainMenuItem*>(MainItems[size_t(i)]);
    ORV_ASSERT(p != nullptr && m != nullptr, "DoMainMenuUpdate: missing pair");
    if (!p || !m) continue;
    if (!p->NativeItem) {
      TRef<TMyItem> item = New<TMyItem>();
      item->Owner = p;
      native->insertItem(item.Get(), i);  // at its pair's position (appending, unless inserted)
      p->NativeItem = item;
      if (p->SubMenu) p->NativeItem->setSubmenu(p->SubMenu->NativeMenu.Get());
    }
    const std::u16string caption = StripAmpersands(p->Caption);
    SetupNativeItem(p->NativeItem.Get(), caption, EMPTYSHORTCUT, false, MainMenu->Delegate.Get());
    // While a modal state hides the bar, the first item stays visible unless it is hidden itself.
    p->NativeItem->Hidden = m->Hidden || (i > 0 && ModalHidden);
    // A disabled bar item opens nothing and lends its drop-down's shortcuts to nobody.
    p->NativeItem->Enabled = !m->Disabled;
    if (p->SubMenu && p->SubMenu->NativeMenu) {
      TMyMenu* drop = p->SubMenu->NativeMenu.Get();
      drop->Title = caption;
      drop->Delegate = MainDelegate.Get();
      drop->Owner = p->NativeItem.Get();
      // The drop-down is rebuilt only when its bar item changes between hidden and shown. Hiding
      // strips the shortcuts from the whole tree, and showing reads them from the description
      // again.
      if (p->NativeItem->Hidden != p->SubMenu->NoActions) {
        p->SubMenu->NoActions = p->NativeItem->Hidden;
        UpdateMenu(p->SubMenu.Get(), m->Popup.Get(), TSdlMenuClick::Of<&TSdlMenuServices::OnMnuClick>(this));
      }
    }
  }
  AppMainMenu = native;
}

void TSdlMenuServices::MenuShowHide(bool show) {
  // Counts nested calls: true, true, false leaves a depth of 1 and the bar still hidden, and one
  // more false shows it. Each true needs its false, or the bar stays hidden.
  ModalDepth += show ? 1 : -1;
  ModalHidden = ModalDepth > 0;
  DoMainMenuUpdate();
}

void TSdlMenuServices::OnMnuClick(TSdlMenuItem* item) {
  if (!item) return;
  // An item with a drop-down performs nothing itself; its click only announces that the menu may
  // need an update.
  if (item->SubMenu) {
    if (OnMenuUpdate) OnMenuUpdate(this);
    return;
  }
  TSdlMenu* menu = item->Menu;
  if (!menu || !menu->Desc) return;
  const int32_t index = menu->IndexOfItem(item);
  if (index >= 0) menu->Desc->PerformClick(index);
}

// True from the time PopupData is set until TrackPopup copies it into FTracked. The controller
// asks this through MenuPendingHook.
bool TSdlMenuServices::PopupOnItsWay() {
  return PopupData && PopupData != FTracked;
}

// The handle is an index into CocoaFormList. One past the end, or an entry that is not a
// TViewWrapper, gives null.
TViewWrapper* TSdlMenuServices::GetView() const {
  if (Handle >= CocoaFormList.size()) return nullptr;
  return dynamic_cast<TViewWrapper*>(CocoaFormList[size_t(Handle)].Get());
}

void TSdlMenuServices::TrackPopup(int32_t x, int32_t y, TMenuDesc* desc) {
  // From here on PopupOnItsWay answers false, so it must come before the menu is built and shown.
  FTracked = PopupData;
  // Keys that came while the menu was on its way and that it did not take (it did not come up) are
  // the window's again.
  const auto replay = MakeScopeGuard([this] {
    TQxForm* form = FindFormByHandle(Handle);
    if (auto* controller = form ? dynamic_cast<TSdlFormController*>(form->GetController()) : nullptr)
      controller->ReplayDeferredKeys();
  });
  PopupMenu = New<TSdlMenu>();
  UpdateMenu(PopupMenu.Get(), desc, TSdlMenuClick::Of<&TSdlMenuServices::OnMnuClick>(this));
  TViewWrapper* view = GetView();
  if (!view || !view->Window || !MenuPresenter) return;
  // The frame origin counted as the position formula expects: from the bottom-left of the main
  // screen, in points.
  const TViewFrame f = FrameOfView(view);
  // Turns the pixel position, counted from the top, into points above the view's bottom: (1080 -
  // 300) / 1 - 380 = 400 for y 300, a screen height of 1080, scale 1 and Y0 380.
  const double yWin = (f.ScreenH - y) / f.ScaleY - f.Y0;
  TMyMenu* native = PopupMenu->NativeMenu.Get();
  const int32_t height = native->size();
  // The location is kept at least the menu's height above the view's bottom. With 90 points below
  // the asked place and a height of 150, locY becomes 150, then 152 with the offset that
  // SdlMenuViewToScreen takes off again.
  int32_t locY = yWin < height ? height : int32_t(yWin);
  locY += 2;
  const int32_t locX = int32_t(x / f.ScaleX - f.X0);
  // These two references keep the menu and the presenter alive for the whole call, even if
  // PopupMenu or MenuPresenter is replaced meanwhile.
  const TRef<TSdlMenu> keep = PopupMenu;
  const TRef<TMenuPresenter> presenter(MenuPresenter);
  presenter->PopUpMenu(native, view, locX, locY);
}

// Searches depth first and stops at the first item that matches and performs. If a matching item
// does not perform, the search goes on, so a later item with the same shortcut gets its turn. A
// hidden item hides its whole submenu from the search.
bool TSdlMenuServices::DispatchKeyIn(TSdlMenu* menu, TShiftState shift, uint16_t key) {
  if (!menu || menu->NoActions) return false;
  for (int32_t i = 0; i < menu->GetItemsCount(); ++i) {
    TSdlMenuItem* pair = menu->GetItem(i);
    if (!pair || !pair->NativeItem || pair->NativeItem->Hidden) continue;
    if (pair->SubMenu) {
      if (DispatchKeyIn(pair->SubMenu.Get(), shift, key)) return true;
      continue;
    }
    if (CheckShortCut(pair->ShortCut, key, shift) && PerformNativeItem(pair->NativeItem.Get())) return true;
  }
  return false;
}

bool TSdlMenuServices::DispatchKey(TShiftState shift, uint16_t key) {
  if (!MainMenu || key == 0) return false;
  // The action a shortcut starts may release the last outside reference to this service, while the
  // loop still needs MainMenu.
  const TRef<TSdlMenuServices> keep(this);
  for (int32_t i = 0; i < MainMenu->GetItemsCount(); ++i) {
    TSdlMenuItem* bar = MainMenu->GetItem(i);
    if (!bar || !bar->SubMenu) continue;
    if (bar->NativeItem && (bar->NativeItem->Hidden || !bar->NativeItem->Enabled)) continue;
    if (DispatchKeyIn(bar->SubMenu.Get(), shift, key)) return true;
  }
  return false;
}

TRef<TMenuServices> AllocSdlMenuServices(uint64_t handle) {
  return New<TSdlMenuServices>(handle);
}

}  // namespace orv
