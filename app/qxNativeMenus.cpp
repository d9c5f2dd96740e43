/*
 * Keeps menus as reference-counted trees of items and routes user actions back to whoever built
 * them. A choice runs from PerformNativeItem to the target's HandleMenuClick2, an opening
 * drop-down from MenuWillOpen to its delegate; both end in an OnClick that receives the Owner of a
 * TMyItem. Menus hold their items and items their submenus, while targets, delegates and owners
 * are uncounted.
 */
#include "app/qxNativeMenus.h"

#include "foundation/qxUnits.h"

namespace orv {

TMenuPresenter* MenuPresenter = nullptr;
TMenuViewFormProc MenuViewForm = nullptr;
TMenuViewToScreenProc MenuViewToScreen = nullptr;
TMyMenu* AppMainMenu = nullptr;

namespace {

const TPortingHook MenuViewFormFilled("MenuViewForm", [] { return MenuViewForm != nullptr; });
const TPortingHook MenuViewToScreenFilled("MenuViewToScreen", [] { return MenuViewToScreen != nullptr; });

}  // namespace

void TMenuDelegate::HandleMenuClick2(TRefObject* sender) {
  auto* item = dynamic_cast<TMyItem*>(sender);
  if (item && item->Owner && OnClick) OnClick(item->Owner);
}

// The drop-down is identified by the bar item it hangs from; if that is not a TMyItem with an
// owner, nothing is reported.
void TMainMenuDeleg::menuWillOpen(TMyMenu* menu) {
  if (!OnClick || !menu || !menu->Owner) return;
  auto* barItem = dynamic_cast<TMyItem*>(menu->Owner);
  if (barItem && barItem->Owner) OnClick(barItem->Owner);
}

void TNativeMenuItem::Dispose() {
  Submenu = nullptr;
  TRefObject::Dispose();
}

TRef<TNativeMenuItem> TNativeMenuItem::separatorItem() {
  TRef<TNativeMenuItem> item = New<TNativeMenuItem>();
  item->Separator = true;
  return item;
}

void TNativeMenuItem::setSubmenu(TMyMenu* menu) {
  Submenu = TRef<TMyMenu>(menu);
}

void TMyMenu::Dispose() {
  Items.clear();
  TRefObject::Dispose();
}

// Out-of-range positions are clamped: with 3 items, -1 inserts at 0 and 9 appends at 3.
void TMyMenu::insertItem(TNativeMenuItem* item, int32_t index) {
  if (!item) return;
  if (index < 0) index = 0;
  if (index > count()) index = count();
  Items.insert(Items.begin() + index, TRef<TNativeMenuItem>(item));
}

void TMyMenu::addItem(TNativeMenuItem* item) {
  insertItem(item, count());
}

void TMyMenu::removeItem(TNativeMenuItem* item) {
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Get() == item) {
      Items.erase(Items.begin() + ptrdiff_t(i));
      return;
    }
}

int32_t TMyMenu::size() const {
  if (MenuPresenter) {
    // A negative height makes the fallback sum apply: two visible rows and a separator give 22 +
    // 12 + 22 = 56.
    const int32_t h = MenuPresenter->MenuHeight(this);
    if (h >= 0) return h;
  }
  int32_t h = 0;
  for (const auto& item : Items)
    if (!item->Hidden) h += item->isSeparatorItem() ? MENU_SEPARATOR_HEIGHT : MENU_ROW_HEIGHT;
  return h;
}

bool PerformNativeItem(TNativeMenuItem* item) {
  if (!item || item->isSeparatorItem() || !item->Enabled || !item->HasAction || !item->Target) return false;
  // The click handler may rebuild the menu, so local references keep item and target alive until
  // it returns.
  const TRef<TNativeMenuItem> keep(item);
  const TRef<TMenuDelegate> target(item->Target);
  target->HandleMenuClick2(item);
  return true;
}

void MenuWillOpen(TMyMenu* dropDown) {
  if (dropDown && dropDown->Delegate) {
    const TRef<TMainMenuDeleg> deleg(dropDown->Delegate);
    deleg->menuWillOpen(dropDown);
  }
}

}  // namespace orv
