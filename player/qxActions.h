#pragma once
// A small command framework: named actions with numeric ids, translated captions, shortcuts, check
// and radio states and sub-menus, grouped in sets that can be nested, and turned into menu
// descriptions of the window layer. Menu items carry the action's slot in the global action table
// as their value, so a click finds its action.
//
// Ownership: a set holds one reference on each of its actions (the chain through Next), on each
// child set and on each owned object (the action lists it made); an action holds one on its
// SubItems, a list entry one on its sub-list. Failed registrations are program errors, reported as
// assertions ("Action Index is Out of Range", "Duplicate Action Index", "Duplicate Action ID").
//
// Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/qxEvents.h"
#include "app/qxInputTypes.h"
#include "app/qxMenuServices.h"
#include "foundation/qxGLists.h"
#include "foundation/qxLists.h"
#include "storage/qxMaps.h"

namespace orv {

class TAction;
class TActionsSet;
class TActionsList;
class TFormServices;

// Execute and update callbacks of a set; the callback's object stands for the Data pointer.
using TActionsCallback = TMethod<void(TActionsSet* set, TAction* action)>;
// Caption of item Index of a multi-item action; may mark the item as the menu's default.
using TActionCaptionEvent =
    TMethod<void(std::u16string& caption, TAction* action, int32_t index, bool& isDefault)>;

// The highest id an action may have.
constexpr int32_t MAXACTIONID = 2097151;

class TAction : public TRefObject {
 public:
  // Gives up the sub-items and the global slot.
  void Dispose() override;

  std::u16string GetName() const;
  bool HasShortCut() const { return !ShortCuts.empty(); }
  bool CheckShortCut(uint16_t key, TShiftState shift) const;
  std::u16string GetShortCutStr(char16_t separator) const;
  // The items of S between separators that parse as shortcuts, in order.
  TAction* SetShortCutStr(std::u16string_view text, char16_t separator);
  // Key is the caption key: "section:key", "key" (in the set's own section) or "=" and a literal.
  TAction* SetTrans(const std::u16string& key);
  // A literal caption.
  void SetCaption(const std::u16string& text) { TransID = u"=" + text; }
  // Takes a reference on the list; the previous one is released.
  void SetSubItems(TActionsList* list);
  std::u16string GetCaption() const { return GetCaptionEx(false); }
  std::u16string GetCaptionEx(bool keepAmpersands) const;
  // The set's OnUpdate, then whether the action is enabled.
  bool Update();
  // Toggles a check-box action, else calls the set's OnExec; true when that happened.
  bool Exec();
  // The sub-items as a menu, nil without them.
  TRef<TMenuDesc> MakeSubMenu();

  int32_t GlobalIndex = -1;
  TAction* Next = nullptr;       // the set's chain; owned by the set
  TActionsSet* Owner = nullptr;  // not counted
  int32_t Id = 0;
  std::string Name;
  std::vector<TShortCut> ShortCuts;
  std::u16string TransID;
  TRef<TActionsList> SubItems;
  bool Checked = false;
  bool Hidden = false;
  bool RadioItem = false;
  bool Disabled = false;
  bool HideIfDisabled = false;
  bool CheckBox = false;
  int32_t SubIndex = 0;
  int32_t ItemCount = 0;  // menu items the action makes; 0 means one
  TActionCaptionEvent OnGetCaption;
};

class TActionObject : public TRefObject {
 public:
  // Joins Owner's objects (nil: owned by whoever made it).
  explicit TActionObject(TActionsSet* owner);
  // The owner takes its reference.
  void AfterConstruction() override;
  // Leaves the owner's objects.
  void Dispose() override;

  TActionsSet* Owner = nullptr;  // not counted
  int32_t OwnerIndex = -1;
};

struct TActionsListEntry {
  TAction* Action = nullptr;  // nil for a divider; the action's set owns it
  TRef<TActionsList> SubList;
};

class TActionsList : public TActionObject {
 public:
  using TActionObject::TActionObject;
  void Dispose() override;

  void Clear();
  // Room for one more entry (16 first, then doubled); its index.
  int32_t Alloc();
  // Spelled so throughout the system. Nil outside the entries.
  TAction* GetAciton(int32_t index) const;
  TActionsList* AddDiv();
  TActionsList* Add(TAction* action, TActionsList* subList);
  // The sub-list of the first entry of Action; false when the list has no such entry.
  bool SetSubItems(TAction* action, TActionsList* subList);
  // The menu of the shown entries: no divider at either end, one between items; nil when nothing is
  // shown.
  TRef<TMenuDesc> MakeMenu();

  std::vector<TActionsListEntry> Entries;  // capacity, Count in use
  int32_t Count = 0;
  std::u16string MenuID;
  TAction* DefaultAction = nullptr;  // not counted
};

class TActionsSet : public TEventHandler {
 public:
  // Registers the Unknown action (id 0); with a parent, joins its children.
  TActionsSet(TActionsSet* parent, const std::u16string& name);
  // The parent takes its reference.
  void AfterConstruction() override;
  // Frees the child sets, detaches and frees the owned objects and every action.
  void Dispose() override;

  TActionsSet* SetCallbacks(TActionsCallback onExec, TActionsCallback onUpdate);
  // Nil (after an assertion) for an id outside 0 .. MAXACTIONID, a taken id or a taken name.
  TAction* Reg(int32_t id, const std::string& name, const std::u16string& transID);
  // This set's action of the id, else the first child's that knows it; nil when none does.
  TAction* GetAction(int32_t id) const;
  // By name without regard to case, then in the child sets in order.
  TAction* Find(const std::string& name) const;
  // One entry per id; an id without action makes a divider. The set owns the list.
  TActionsList* MakeActionsListI(const std::vector<int32_t>& ids);
  // "" and "-" make dividers, an unknown name the Unknown action. The set owns the list.
  TActionsList* MakeActionsList(const std::vector<std::string>& names);
  TRef<TMenuDesc> MakeMenuI(const std::vector<int32_t>& ids);
  // Every action gets the shortcuts its name has in the section (none without a value); false when
  // the file has no such section.
  bool LoadShortcuts(const std::u16string& fileName, const std::u16string& section);
  void ResetShortcutHash() { ShortcutHashValid = false; }
  void NeedShortcutHash();
  // The first enabled action of the key's bucket with a matching shortcut runs, else the child sets
  // are asked in order; false when none takes it.
  bool PerformShortcut(uint16_t key, TShiftState shift);
  // Takes the object out of Objects (the last one moves into its place); the object or nil.
  TActionObject* RemoveObject(int32_t index);
  // Makes room for the id (32 slots first, doubled until larger); false for an id out of range.
  bool Grow(int32_t id);
  // Event 13 of a menu made here: the chosen item's action runs.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  std::vector<TAction*> Actions;  // by id; Capacity entries
  int32_t Capacity = 0;
  TObjMap NameMap;
  TAction* FirstAction = nullptr;
  TAction* UnknownAction = nullptr;
  TRef<TList> Children;            // one reference per child set
  TGList<TActionObject*> Objects;  // one reference per object
  bool ShortcutHashValid = false;
  std::array<std::vector<TAction*>, 32> ShortcutBuckets;
  std::u16string Name;
  TActionsCallback OnExec;
  TActionsCallback OnUpdate;
  TActionsSet* Parent = nullptr;  // not counted
};

// The main menu bar of a window from an action list: one bar item per entry, its drop-down the
// entry's sub-list.
class TMainMenuActionsHelper : public TEventHandler {
 public:
  // Without menu services the window's own.
  TMainMenuActionsHelper(TFormServices* formServices, TMenuServices* menuServices);
  void Dispose() override;

  int32_t GetCount() const { return List ? List->Count : 0; }
  // Entry Index of the list; nil outside it.
  const TActionsListEntry* GetItem(int32_t index) const;
  // Takes a reference unless Owned hands the caller's over; rebuilds.
  void SetActionsList(TActionsList* list, bool owned);
  void BeginUpdate();
  void EndUpdate();
  void Add(TAction* action, TActionsList* subList);
  void Update();
  void OnItemClick(TRefObject* sender);
  void OnUpdate(TRefObject* sender);

  TRef<TMenuServices> Menu;
  TRef<TActionsList> List;

 private:
  int32_t FUpdateLock = 0;
};

// The global action table.
int32_t AllocGlobalActionIndex(TAction* action);
TAction* GetGlobalAction(int32_t index);
void RemoveGlobalAction(int32_t index);
int32_t GlobalActionCount();
int32_t GlobalActionCapacity();

}  // namespace orv
