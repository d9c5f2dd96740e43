#pragma once
// The platform-neutral menu model of the window layer. TMenuDesc describes one menu (an ordered
// list of items with optional sub-menus) and reports a chosen item through its own event table
// (event 13, with the chosen item current while the listeners run). TMenuServices is the menu
// service of one window: the main-menu-bar items, batched updates of the native main menu and
// pop-up requests that are shown later from the event loop. A platform back end derives from it;
// the AllocMenuServices hook is its factory. Everything here runs on the main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "app/AppPorting.h"
#include "app/qxEvents.h"
#include "app/qxInputTypes.h"
#include "foundation/qxByteString.h"
#include "foundation/qxColorTypes.h"

namespace orv {

enum TMenuItemStateFlag : uint8_t { misf_Radio = 0, misf_Checked = 1 };
using TMenuItemState = TSet<TMenuItemStateFlag, misf_Checked + 1>;
static_assert(sizeof(TMenuItemState) == 1);

constexpr TMenuItemState MIS_CHECKED{misf_Checked};
constexpr TMenuItemState MIS_RADIODISABLE{misf_Radio};
constexpr TMenuItemState MIS_RADIOENABLE{misf_Radio, misf_Checked};

class TMenuDesc;

// One menu item. The one-character caption "-" makes it a divider.
struct TMenuItemDesc {
  std::u16string Caption;
  TByteString ID;  // UTF-8; empty for an item added by value
  int32_t Value = 0;
  bool Disabled = false;
  TShortCut ShortCut = EMPTYSHORTCUT;
  TMenuItemState State;
  TRef<TMenuDesc> SubMenu;  // the item's one reference

  bool IsChecked() const { return State.Contains(misf_Checked); }
  bool IsRadio() const { return State.Contains(misf_Radio); }
  void SetState(bool radio, bool checked);
  bool IsDivider() const { return Caption == u"-"; }
};

// A menu description. Event 13: an item was chosen (listeners get the menu as sender and as data);
// event 0: the menu is being disposed.
class TMenuDesc : public TEvents {
 public:
  static constexpr int32_t EV_DISPOSE = 0;
  static constexpr int32_t EV_CHOSEN = 13;
  // The index that addresses the item just added.
  static constexpr int32_t LAST_ITEM = 0x7FFFFFFF;

  explicit TMenuDesc(std::u16string name);
  void Dispose() override;

  // Builders return the menu so that calls chain. A clamped index: below 0 or on an empty menu
  // nothing changes; at or beyond Count the last item is addressed.
  TMenuDesc* AddItem(const std::u16string& caption, const std::u16string& id, bool enabled);
  TMenuDesc* AddItemValue(const std::u16string& caption, int32_t value, bool enabled);
  TMenuDesc* AddDiv();
  bool InsertItem(int32_t index, const std::u16string& caption, const std::u16string& id);
  bool InsertDiv(int32_t index);
  // Takes over the caller's reference to Menu.
  TMenuDesc* AddSubMenu(TRef<TMenuDesc> menu, const std::u16string& caption, const std::u16string& id,
                        bool enabled);
  // Takes over the caller's reference to Menu; released when no item is addressed.
  TMenuDesc* SetSubMenu(TRef<TMenuDesc> menu, int32_t index);
  TMenuDesc* SetSubMenuTo(const std::u16string& id, TRef<TMenuDesc> menu);
  TMenuDesc* SetValue(int32_t value, int32_t index);
  TMenuDesc* SetState(TMenuItemState state, int32_t index);
  TMenuDesc* SetShortCut(int32_t key, TShiftState shift, int32_t index);
  TMenuDesc* SetShortCutStr(std::u16string_view text, int32_t index);
  TMenuDesc* ResetShortCut(int32_t index);
  TMenuDesc* SetDefault(int32_t index);
  TMenuDesc* AddCallback(TEventHandler* handler, bool recursive, int32_t id);

  int32_t IndexOf(const std::u16string& id, bool ignoreCase) const;
  bool FindItem(const std::u16string& id, int32_t& index, bool ignoreCase) const;
  // The chosen item's value or id while PerformClick runs; -1 or empty at all other times.
  int32_t GetItemValue() const;
  TByteString GetItemID() const;

  void Clear();
  // A deep copy of the items (sub-menus become new menus); name, default and listeners stay.
  void Assign(const TMenuDesc* source);
  // Removes item Index; with tidyDividers no leading, doubled or newly trailing divider remains.
  bool Delete(int32_t index, bool tidyDividers);
  // Reports item Index as chosen to the listeners of event 13.
  void PerformClick(int32_t index);

  const TMenuItemDesc& Item(int32_t index) const { return Items[size_t(index)]; }
  int32_t GetCount() const { return Count; }

  std::vector<TMenuItemDesc> Items;  // Count entries in use
  int32_t Count = 0;
  int32_t ItemIndex = -1;
  int32_t PosX = 0;
  int32_t PosY = 0;
  std::u16string Name;
  int32_t DefaultIndex = -1;

 private:
  // The addressed item of a clamped index, or nil.
  TMenuItemDesc* Clamped(int32_t index);
  TMenuItemDesc& Alloc();
};

bool SetMenuPosition(TMenuDesc* menu, int32_t x, int32_t y);

class TMenuServices;

// One entry of the main menu bar.
class TMainMenuItem : public TRefObject {
 public:
  void Dispose() override;
  // Pushes caption, disabled and hidden to the native item.
  virtual void UpdItem() = 0;
  // Rebuilds the native drop-down from Popup.
  virtual void UpdPopup() = 0;

  void SetCaption(const std::u16string& value);
  void SetDisabled(bool value);
  void SetHidden(bool value);
  // Takes a reference on Menu unless Owned hands the caller's over.
  TMainMenuItem* SetPopup(TMenuDesc* menu, bool owned);

  TMenuServices* Owner = nullptr;  // not counted; nil once detached
  int32_t Index = 0;
  std::u16string Caption;
  TRef<TMenuDesc> Popup;
  bool Disabled = false;
  bool Hidden = false;
  TNotifyEvent OnClick;  // set by the application
};

// One pending pop-up request; the posted event owns it.
class TPopupData : public TRefObject {
 public:
  void Dispose() override;

  TMenuServices* Owner = nullptr;  // not counted
  int32_t X = 0;
  int32_t Y = 0;
  TMenuDesc* Menu = nullptr;  // one reference while pending, handed on to the queue afterwards
};

class TMenuServices : public TEventHandler {
 public:
  void Dispose() override;
  virtual TMainMenuItem* AllocMainMenuItem(TMainMenuItem* before, const std::u16string& caption) = 0;
  // Shows the menu at a screen position in device pixels; returns after a choice or dismissal.
  virtual void TrackPopup(int32_t x, int32_t y, TMenuDesc* menu) = 0;
  virtual void SetDisableShortcuts(bool value) { DisableShortcuts = value; }
  // Rebuilds the native main menu; the back end fills it in.
  virtual void DoMainMenuUpdate() {}
  virtual bool IsPopupShown() { return PopupData != nullptr; }

  // Takes a reference on Popup unless Owned hands the caller's over. The result is held by the
  // service.
  TMainMenuItem* Add(const std::u16string& caption, TMenuDesc* popup, bool owned);
  TMainMenuItem* Insert(int32_t index, const std::u16string& caption, TMenuDesc* popup, bool owned);
  void Delete(int32_t index);
  void Clear();
  int32_t BeginUpdate();
  int32_t EndUpdate();
  void PerformMainMenuUpdate();
  void SetHidden(bool value);
  // Queues a pop-up request; the menu is tracked in a later turn of the event loop.
  void ShowPopup(int32_t x, int32_t y, TMenuDesc* menu, bool owned);
  void AppCallback(TRefObject* sender, uint32_t eventID, TRefObject* data);

  TMainMenuItem* GetMainItem(int32_t index) const { return MainItems[size_t(index)]; }

  int32_t MainCount = 0;
  std::vector<TMainMenuItem*> MainItems;  // one counted reference per item
  uint32_t PopupEventID = 0;
  TPopupData* PopupData = nullptr;  // not counted
  int32_t UpdateLock = 0;
  bool UpdatePending = false;
  bool Hidden = false;
  bool DisableShortcuts = false;
  TNotifyEvent OnClientResize;
  TNotifyEvent OnMenuUpdate;

 private:
  friend class TMainMenuItem;
  // Takes the entry out of the list without releasing it (the item is being disposed).
  void RemoveAt(int32_t index);
};

// The default of AllocFileContextMenuEx (app/AppPorting.h): none.
TRef<TMenuDesc> NoFileContextMenu(const std::u16string& folder, const std::vector<std::u16string>& names,
                                  int32_t limit);
TRef<TMenuDesc> AllocFileContextMenu(const std::u16string& fileName);

}  // namespace orv
