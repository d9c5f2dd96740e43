#pragma once
// The desktop back end of the menu model. SDL has no menus and the Linux desktop no global menu
// bar, so the native menu tree is the back end's own records (app/qxNativeMenus): TMyMenu stands for
// a native menu, TNativeMenuItem (and TMyItem, which knows its pair) for a native item, with title,
// key equivalent and modifier mask kept as data. Every native item stays paired with a TSdlMenuItem;
// rebuilding a menu from a changed TMenuDesc reuses the pairs by position and only creates, converts or trims
// what changed. A window's main menu becomes the application's current main menu.
//
// Showing menus is the presenter's (AppPorting.h), which portable code fills. It opens a drop-down (after
// MenuWillOpen, which raises OnMenuUpdate) or a pop-up at the position computed here, and reports
// the chosen item with PerformNativeItem, which routes it to PerformClick of its description.
// Menu key equivalents are dispatched in code: the window controller offers every key press to the
// main menu (in bar order, skipping drop-downs without actions) before it reaches KeyPress.
//
// The unit start sets AllocMenuServices to AllocSdlMenuServices and fills MenuViewForm and
// MenuViewToScreen, the view's form and screen point the presenter asks for.

#include <cstdint>
#include <string>
#include <vector>

#include "app/qxMenuServices.h"
#include "app/qxNativeMenus.h"

namespace orv {

class TSdlMenu;
class TViewWrapper;

// Modifier-mask bits of a key equivalent.
constexpr uint32_t MOD_MASK_SHIFT = 1u << 17;
constexpr uint32_t MOD_MASK_CONTROL = 1u << 18;
constexpr uint32_t MOD_MASK_OPTION = 1u << 19;
constexpr uint32_t MOD_MASK_COMMAND = 1u << 20;

enum TItemChangeType : uint8_t { icRemove, icChange, icInsert };

class TSdlMenuItem : public TRefObject {
 public:
  void Dispose() override;
  void SetMenu(TSdlMenu* menu);
  void SetSubMenu(TRef<TSdlMenu> menu) { SubMenu = std::move(menu); }
  void SetCaption(const std::u16string& text) { Caption = text; }

  TRef<TNativeMenuItem> NativeItem;
  TSdlMenu* Menu = nullptr;  // not counted
  TRef<TSdlMenu> SubMenu;
  std::u16string Caption;  // "&" marks included
  TSdlMenuClick OnClick;
  TShortCut ShortCut = EMPTYSHORTCUT;
};

// A menu holds a reference to each of its items; a holder of its own (a bar item of the main menu)
// takes another.
class TSdlMenu : public TRefObject {
 public:
  TSdlMenu();
  void Dispose() override;
  virtual void ItemChange(TSdlMenuItem*, TItemChangeType) {}

  TSdlMenuItem* GetItem(int32_t index) const;
  int32_t GetItemsCount() const { return int32_t(Items.size()); }
  // The new item, held by the menu.
  TSdlMenuItem* InsertItem(int32_t index);
  TSdlMenuItem* AddItem() { return InsertItem(GetItemsCount()); }
  void DeleteItem(int32_t index);
  void RemoveItem(TSdlMenuItem* item);
  int32_t IndexOfItem(const TSdlMenuItem* item) const;

  TRef<TMyMenu> NativeMenu;
  TRef<TMenuDelegate> Delegate;
  std::vector<TRef<TSdlMenuItem>> Items;
  bool NoActions = false;
  TMenuDesc* Desc = nullptr;  // not counted
};

class TSdlMainMenuItem : public TMainMenuItem {
 public:
  void Dispose() override;
  void UpdItem() override;
  void UpdPopup() override;

  TRef<TSdlMenuItem> NativeItem;  // a reference of the bar item's own besides the main menu's
};

class TSdlMenuServices : public TMenuServices {
 public:
  explicit TSdlMenuServices(uint64_t handle);
  void AfterConstruction() override;
  void Dispose() override;
  TMainMenuItem* AllocMainMenuItem(TMainMenuItem* before, const std::u16string& caption) override;
  void TrackPopup(int32_t x, int32_t y, TMenuDesc* desc) override;
  void DoMainMenuUpdate() override;

  void MenuShowHide(bool show);
  void LocalUpdateMain() { PerformMainMenuUpdate(); }
  void OnMnuClick(TSdlMenuItem* item);
  TViewWrapper* GetView() const;
  // Offers a key press to the main menu; whether an item took it.
  bool DispatchKey(TShiftState shift, uint16_t key);
  // Whether a pop-up was asked for and is not tracked yet: the window's keys wait for it.
  bool PopupOnItsWay();

  int32_t ModalDepth = 0;
  bool ModalHidden = false;
  uint64_t Handle;
  TRef<TSdlMenu> MainMenu;
  TRef<TMainMenuDeleg> MainDelegate;
  TRef<TSdlMenu> PopupMenu;

 private:
  bool DispatchKeyIn(TSdlMenu* menu, TShiftState shift, uint16_t key);
  void SetControllerHooks(bool install);

  TPopupData* FTracked = nullptr;  // the request TrackPopup took last; not counted
};

// Key equivalent of a key code (a one-character string) and modifier mask of a shift set.
std::u16string KeyEquivalentOf(uint16_t key);
uint32_t ModifierMaskOf(TShiftState shift);
// Every "&" removed.
std::u16string StripAmpersands(std::u16string_view caption);
void SetupNativeItem(TNativeMenuItem* item, const std::u16string& caption, const TShortCut& shortCut,
                     bool action, TMenuDelegate* target);
// Builds Menu from Desc, reusing its pairs by position.
void UpdateMenu(TSdlMenu* menu, TMenuDesc* desc, TSdlMenuClick onClick);

TRef<TMenuServices> AllocSdlMenuServices(uint64_t handle);

}  // namespace orv
