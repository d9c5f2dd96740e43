#pragma once
// The native menu records of the menu back end. SDL has no menus and the Linux desktop no global
// menu bar, so what stands for a native menu is a record of our own: TMyMenu for a menu,
// TNativeMenuItem (and TMyItem, which knows the back end's pair) for an item, with title, key
// equivalent and modifier mask kept as data. The back end (sdl/SdlMenuServices) builds them from the
// menu descriptions; the presenter (AppPorting.h) shows them and reports the chosen item with
// PerformNativeItem. The records hold nothing of the platform, so the presenter is portable code.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "app/AppPorting.h"
#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

class TMyMenu;
class TSdlMenuItem;  // the back end's pair of a native item; only passed on here

using TSdlMenuClick = TMethod<void(TSdlMenuItem* item)>;

// Target of every item of one menu.
class TMenuDelegate : public TRefObject {
 public:
  void HandleMenuClick2(TRefObject* sender);
  TSdlMenuClick OnClick;
};

// Delegate of the main menu's drop-downs.
class TMainMenuDeleg : public TRefObject {
 public:
  void menuWillOpen(TMyMenu* menu);
  void menuDidClose(TMyMenu*) {}
  TSdlMenuClick OnClick;
};

// A native menu item: a separator or an item with title, key equivalent and action.
class TNativeMenuItem : public TRefObject {
 public:
  void Dispose() override;
  static TRef<TNativeMenuItem> separatorItem();
  bool isSeparatorItem() const { return Separator; }
  void setSubmenu(TMyMenu* menu);

  bool Separator = false;
  std::u16string Title;
  std::u16string KeyEquivalent;  // one character; U+0000 when the key has none
  uint32_t ModifierMask = 0;
  bool HasAction = false;           // HandleMenuClick2: is sent to Target when chosen
  TMenuDelegate* Target = nullptr;  // not counted: the menu that lists the item holds it
  bool Enabled = true;
  int32_t State = 0;  // 1 checked
  bool Hidden = false;
  TRef<TMyMenu> Submenu;
};

class TMyItem : public TNativeMenuItem {
 public:
  TSdlMenuItem* Owner = nullptr;  // not counted
};

// A native menu.
class TMyMenu : public TRefObject {
 public:
  void Dispose() override;
  void insertItem(TNativeMenuItem* item, int32_t index);
  void addItem(TNativeMenuItem* item);
  void removeItem(TNativeMenuItem* item);
  int32_t count() const { return int32_t(Items.size()); }
  TNativeMenuItem* objectAtIndex(int32_t index) const { return Items[size_t(index)].Get(); }
  // Height in points: the presenter's measure, else rows of MENU_ROW_HEIGHT (separators
  // MENU_SEPARATOR_HEIGHT) for the visible items.
  int32_t size() const;

  std::vector<TRef<TNativeMenuItem>> Items;
  std::u16string Title;
  bool AutoEnablesItems = true;
  TMainMenuDeleg* Delegate = nullptr;  // not counted
  TNativeMenuItem* Owner = nullptr;    // the main-bar item whose drop-down this is; not counted
};

constexpr int32_t MENU_ROW_HEIGHT = 22;
constexpr int32_t MENU_SEPARATOR_HEIGHT = 12;

// The application's current main menu (not counted).
extern TMyMenu* AppMainMenu;

// Reports a chosen native item: an enabled item with an action sends it to its target.
bool PerformNativeItem(TNativeMenuItem* item);
// Tells a main-menu drop-down's delegate that it is about to open.
void MenuWillOpen(TMyMenu* dropDown);

}  // namespace orv
