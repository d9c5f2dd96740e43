/*
 * Holds an application's commands as actions in sets and turns them into menus, a main menu bar
 * and keyboard shortcuts. Registering an action in a set also gives it a slot in a table shared by
 * all sets; a menu item carries that slot number, and when the item is chosen the set's event
 * handler uses it to find the action and run it. Sets form a tree that lookups and shortcuts
 * search from the parent down. Before an action runs, its set's update callback gets the chance to
 * disable it. The main menu helper mirrors a list onto the bar.
 */
#include "player/qxActions.h"

#include "foundation/qxLocal.h"
#include "foundation/qxUTF8.h"
#include "storage/qxIni.h"
#include "toolkit/qxFormServices.h"

namespace orv {

namespace {

// The default Lang answers when the table has no text: the caption is then "?" and the name.
constexpr char16_t kMissingCaption[] = u"\\?/";
// The action, global and list tables grow by doubling from these sizes, so none of the three may
// be 0.
constexpr int32_t kFirstActionsCapacity = 32;
constexpr int32_t kFirstGlobalCapacity = 64;
constexpr int32_t kFirstListCapacity = 16;
constexpr size_t kFirstBucketCapacity = 8;

// The global action table: slots in the order they were handed out.
std::vector<TAction*> GlobalActions;
int32_t GlobalCount = 0;

std::u16string Trimmed(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  return std::u16string(s.substr(b, e - b));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Global action table

int32_t AllocGlobalActionIndex(TAction* action) {
  if (GlobalCount == static_cast<int32_t>(GlobalActions.size()))
    GlobalActions.resize(GlobalActions.empty() ? kFirstGlobalCapacity : GlobalActions.size() * 2, nullptr);
  GlobalActions[size_t(GlobalCount)] = action;
  return GlobalCount++;
}

TAction* GetGlobalAction(int32_t index) {
  return index >= 0 && index < GlobalCount ? GlobalActions[size_t(index)] : nullptr;
}

// The last action moves into the freed slot and learns its new number: with five actions, removing
// slot 1 puts the action of slot 4 there. A number kept elsewhere, such as a menu item's value,
// therefore holds only until the next removal.
void RemoveGlobalAction(int32_t index) {
  if (index < 0 || index >= GlobalCount) return;
  TAction* last = GlobalActions[size_t(GlobalCount - 1)];
  GlobalActions[size_t(index)] = last;
  if (last) last->GlobalIndex = index;
  GlobalActions[size_t(--GlobalCount)] = nullptr;
}

int32_t GlobalActionCount() {
  return GlobalCount;
}

int32_t GlobalActionCapacity() {
  return static_cast<int32_t>(GlobalActions.size());
}

// ---------------------------------------------------------------------------------------------
// TAction

void TAction::Dispose() {
  SubItems = nullptr;
  // The slot must still hold this action, or the removal would take another action out of the
  // table.
  if (GlobalIndex >= 0) {
    if (GetGlobalAction(GlobalIndex) == this)
      RemoveGlobalAction(GlobalIndex);
    else
      ORV_ASSERT_FAIL("Invalid TAction GlobalIndex");
    GlobalIndex = -1;
  }
  TRefObject::Dispose();
}

std::u16string TAction::GetName() const {
  return UTF8ToWideString(Name);
}

bool TAction::CheckShortCut(uint16_t key, TShiftState shift) const {
  for (const TShortCut& sc : ShortCuts)
    if (orv::CheckShortCut(sc, key, shift)) return true;
  return false;
}

std::u16string TAction::GetShortCutStr(char16_t separator) const {
  std::u16string result;
  for (size_t i = 0; i < ShortCuts.size(); ++i) {
    if (i > 0) result += separator;
    result += ShortCut2Str(ShortCuts[i], false);
  }
  return result;
}

// Splits the text at the separator and drops items that are empty, do not parse or have key 0; an
// empty text clears the shortcuts. With ',' the text " F5 ,," gives the items "F5" and "", then
// ends.
TAction* TAction::SetShortCutStr(std::u16string_view text, char16_t separator) {
  std::vector<TShortCut> parsed;
  while (!text.empty()) {
    const size_t at = text.find(separator);
    const std::u16string item = Trimmed(text.substr(0, at));
    TShortCut sc = EMPTYSHORTCUT;
    if (!item.empty() && Str2ShortCut(item, sc) && sc.Key != 0) parsed.push_back(sc);
    text = at == std::u16string_view::npos ? std::u16string_view() : text.substr(at + 1);
  }
  // The owner's hash is reset only on a real change; without the reset PerformShortcut could miss
  // the action under a new key.
  if (parsed != ShortCuts) {
    ShortCuts = std::move(parsed);
    if (Owner) Owner->ResetShortcutHash();
  }
  return this;
}

TAction* TAction::SetTrans(const std::u16string& key) {
  TransID = key;
  return this;
}

void TAction::SetSubItems(TActionsList* list) {
  SubItems = TRef<TActionsList>(list);
}

// TransID decides where the caption comes from: "=Open" is the literal "Open", returned with its
// ampersands in either mode; "Dialogs:Ok" looks up key Ok in section Dialogs; a plain id is a key
// in the section named after the set; without an id the action's name is the key.
std::u16string TAction::GetCaptionEx(bool keepAmpersands) const {
  if (!TransID.empty() && TransID[0] == u'=') return TransID.substr(1);
  const std::u16string setName = Owner ? Owner->Name : std::u16string();
  std::u16string section = setName;
  std::u16string key = TransID.empty() ? GetName() : TransID;
  const size_t colon = TransID.find(u':');
  if (colon != std::u16string::npos) {
    section = TransID.substr(0, colon);
    key = TransID.substr(colon + 1);
  }
  std::u16string caption = Lang(section, key, kMissingCaption);
  if (caption == kMissingCaption) return u"?" + GetName();
  if (!keepAmpersands) std::erase(caption, u'&');
  return caption;
}

bool TAction::Update() {
  if (Owner && Owner->OnUpdate) Owner->OnUpdate(Owner, this);
  return !Disabled;
}

// A check box only flips its mark and does not reach OnExec; other actions need an owner with a
// handler. False means that nothing was executed.
bool TAction::Exec() {
  if (CheckBox) {
    if (!Update()) return false;
    Checked = !Checked;
    return true;
  }
  if (!Update() || !Owner || !Owner->OnExec) return false;
  Owner->OnExec(Owner, this);
  return true;
}

TRef<TMenuDesc> TAction::MakeSubMenu() {
  return SubItems ? SubItems->MakeMenu() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TActionObject and TActionsList

TActionObject::TActionObject(TActionsSet* owner) : Owner(owner) {}

void TActionObject::AfterConstruction() {
  TRefObject::AfterConstruction();
  if (!Owner) return;
  OwnerIndex = Owner->Objects.Add(this);
  // This reference belongs to the set: it keeps the object alive when the creator's own reference
  // ends.
  _AddRef();
}

void TActionObject::Dispose() {
  if (Owner) {
    // The stored index must lead back to this object before the set may remove it there. When the
    // set itself is going, RemoveObject has already cleared Owner and this block is skipped.
    if (Owner->Objects.GetItem(OwnerIndex) == this)
      Owner->RemoveObject(OwnerIndex);
    else
      ORV_ASSERT_FAIL("Invalid " + ClassName() + " OwnerIndex");
    Owner = nullptr;
  }
  TRefObject::Dispose();
}

void TActionsList::Dispose() {
  Clear();
  TActionObject::Dispose();
}

void TActionsList::Clear() {
  Entries.clear();
  Count = 0;
  DefaultAction = nullptr;
}

int32_t TActionsList::Alloc() {
  // The size of Entries is the capacity and Count the entries in use. Growing moves the entries,
  // so a reference into Entries does not survive this call.
  if (Count == static_cast<int32_t>(Entries.size()))
    Entries.resize(Entries.empty() ? kFirstListCapacity : Entries.size() * 2);
  return Count++;
}

TAction* TActionsList::GetAciton(int32_t index) const {
  return index >= 0 && index < Count ? Entries[size_t(index)].Action : nullptr;
}

TActionsList* TActionsList::AddDiv() {
  return Add(nullptr, nullptr);
}

TActionsList* TActionsList::Add(TAction* action, TActionsList* subList) {
  TActionsListEntry& e = Entries[size_t(Alloc())];
  e.Action = action;
  e.SubList = TRef<TActionsList>(subList);
  return this;
}

bool TActionsList::SetSubItems(TAction* action, TActionsList* subList) {
  for (int32_t i = 0; i < Count; ++i)
    if (Entries[size_t(i)].Action == action) {
      Entries[size_t(i)].SubList = TRef<TActionsList>(subList);
      return true;
    }
  return false;
}

// Dividers are held back until a visible item follows, so none stands first, last or next to
// another: divider, A, divider, divider, hidden B, C becomes A, divider, C. Sub lists are built by
// recursion, so a list must not lead back to itself.
TRef<TMenuDesc> TActionsList::MakeMenu() {
  TRef<TMenuDesc> menu = New<TMenuDesc>(MenuID);
  bool dividerDue = false;
  for (int32_t i = 0; i < Count; ++i) {
    const TActionsListEntry& e = Entries[size_t(i)];
    if (!e.Action) {
      if (menu->GetCount() > 0) dividerDue = true;
      continue;
    }
    TAction* a = e.Action;
    // An action with an ItemCount above 0 appears that many times, and all its items carry the
    // same value; EventProc tells them apart by position.
    const int32_t items = a->ItemCount > 0 ? a->ItemCount : 1;
    for (int32_t item = 0; item < items; ++item) {
      if (a->Hidden || (a->HideIfDisabled && !a->Update())) continue;
      if (dividerDue) menu->AddDiv();
      dividerDue = false;
      bool isDefault = false;
      std::u16string caption;
      if (a->ItemCount > 0 && a->OnGetCaption)
        a->OnGetCaption(caption, a, item, isDefault);
      else
        caption = a->GetCaptionEx(true);
      menu->AddItem(caption, a->GetName(), !a->Disabled);
      menu->SetValue(a->GlobalIndex, TMenuDesc::LAST_ITEM);
      if (a->RadioItem)
        menu->SetState(a->Checked ? MIS_RADIOENABLE : MIS_RADIODISABLE, TMenuDesc::LAST_ITEM);
      else if (a->Checked)
        menu->SetState(MIS_CHECKED, TMenuDesc::LAST_ITEM);
      if (isDefault || a == DefaultAction) menu->SetDefault(TMenuDesc::LAST_ITEM);
      if (a->HasShortCut()) menu->Items[size_t(menu->GetCount() - 1)].ShortCut = a->ShortCuts[0];
      TActionsList* sub = e.SubList ? e.SubList.Get() : a->SubItems.Get();
      if (sub) {
        TRef<TMenuDesc> subMenu = sub->MakeMenu();
        if (subMenu) menu->SetSubMenu(std::move(subMenu), TMenuDesc::LAST_ITEM);
      }
    }
  }
  // Null stands for a menu without visible items, so a parent item gets no empty submenu.
  if (menu->GetCount() == 0) return nullptr;
  // Dividers never come first, so item 0 belongs to an action. Its set receives the choice for the
  // whole menu; items of other sets work as well, since EventProc finds actions through the global
  // table.
  TAction* first = GetGlobalAction(menu->Item(0).Value);
  if (!first || !first->Owner) {
    ORV_ASSERT_FAIL("TActionsList.MakeMenu: no action for the first item");
    return menu;
  }
  menu->AddCallback(first->Owner, false, TMenuDesc::EV_CHOSEN);
  return menu;
}

// ---------------------------------------------------------------------------------------------
// TActionsSet

TActionsSet::TActionsSet(TActionsSet* parent, const std::u16string& name) : Name(name), Parent(parent) {
  // Id 0 and the name "Unknown" are taken in each set from here on, and Reg refuses them to later
  // actions.
  UnknownAction = Reg(0, "Unknown", std::u16string());
}

void TActionsSet::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (!Parent) return;
  if (!Parent->Children) Parent->Children = New<TList>();
  Parent->Children->Add(this);
  _AddRef();
}

void TActionsSet::Dispose() {
  if (Children) {
    for (int32_t i = Children->Count() - 1; i >= 0; --i) {
      auto* child = static_cast<TActionsSet*>(Children->GetItems(i));
      // The link is cut first, or the child would remove itself from the list being walked.
      child->Parent = nullptr;
      Free(child);
    }
    Children = nullptr;
  }
  if (Parent && Parent->Children) Parent->Children->Remove(this);
  Parent = nullptr;
  while (Objects.GetCount() > 0) {
    TActionObject* object = RemoveObject(Objects.GetCount() - 1);
    Free(object);
  }
  // Next is read before Free, which may end the action; Owner is cleared so that an action still
  // held elsewhere no longer calls this set.
  for (TAction* a = FirstAction; a;) {
    TAction* next = a->Next;
    a->Owner = nullptr;
    a->Next = nullptr;
    Free(a);
    a = next;
  }
  FirstAction = nullptr;
  UnknownAction = nullptr;
  Actions.clear();
  Capacity = 0;
  NameMap.Clear();
  for (auto& bucket : ShortcutBuckets) bucket.clear();
  TEventHandler::Dispose();
}

TActionsSet* TActionsSet::SetCallbacks(TActionsCallback onExec, TActionsCallback onUpdate) {
  OnExec = onExec;
  OnUpdate = onUpdate;
  return this;
}

bool TActionsSet::Grow(int32_t id) {
  if (id < 0 || id > MAXACTIONID) return false;
  int32_t capacity = Capacity > 0 ? Capacity : kFirstActionsCapacity;
  while (capacity <= id) capacity *= 2;
  if (capacity != Capacity) {
    Actions.resize(size_t(capacity), nullptr);
    Capacity = capacity;
  }
  return true;
}

// The three checks come before anything is made, so a refused call returns null and leaves the set
// as it was. Id and name must be new in this set only, not in its parent or children.
TAction* TActionsSet::Reg(int32_t id, const std::string& name, const std::u16string& transID) {
  if (id < 0 || id > MAXACTIONID) {
    ORV_ASSERT_FAIL("Action Index is Out of Range");
    return nullptr;
  }
  if (id < Capacity && Actions[size_t(id)]) {
    ORV_ASSERT_FAIL("Duplicate Action Index");
    return nullptr;
  }
  if (!name.empty() && NameMap.Get(TByteString(name), true)) {
    ORV_ASSERT_FAIL("Duplicate Action ID");
    return nullptr;
  }
  Grow(id);
  TAction* a = New<TAction>().Detach();  // the set's reference
  a->GlobalIndex = AllocGlobalActionIndex(a);
  // New actions go to the front, so walks of this chain, the shortcut hash's among them, meet the
  // latest action first.
  a->Next = FirstAction;
  FirstAction = a;
  a->Owner = this;
  a->Id = id;
  a->Name = name;
  Actions[size_t(id)] = a;
  if (!name.empty()) NameMap.Add(TByteString(name), a);
  if (!transID.empty()) a->SetTrans(transID);
  return a;
}

TAction* TActionsSet::GetAction(int32_t id) const {
  // The unsigned comparison also turns away negative ids: -1 becomes 4294967295. This set's own
  // action wins over one of its children's.
  if (static_cast<uint32_t>(id) < static_cast<uint32_t>(Capacity) && Actions[size_t(id)])
    return Actions[size_t(id)];
  if (Children)
    for (int32_t i = 0; i < Children->Count(); ++i)
      if (TAction* a = static_cast<TActionsSet*>(Children->GetItems(i))->GetAction(id)) return a;
  return nullptr;
}

TAction* TActionsSet::Find(const std::string& name) const {
  if (auto* a = static_cast<TAction*>(NameMap.Get(TByteString(name), true))) return a;
  if (Children)
    for (int32_t i = 0; i < Children->Count(); ++i)
      if (TAction* a = static_cast<TActionsSet*>(Children->GetItems(i))->Find(name)) return a;
  return nullptr;
}

TActionsList* TActionsSet::MakeActionsListI(const std::vector<int32_t>& ids) {
  TRef<TActionsList> list = New<TActionsList>(this);
  // An id found nowhere gives null, which Add stores as a divider; MakeActionsList shows the
  // unknown action for a name it cannot find.
  for (int32_t id : ids) list->Add(GetAction(id), nullptr);
  return list.Get();  // the set keeps its own reference
}

TActionsList* TActionsSet::MakeActionsList(const std::vector<std::string>& names) {
  TRef<TActionsList> list = New<TActionsList>(this);
  for (const std::string& name : names) {
    if (name.empty() || name == "-") {
      list->AddDiv();
      continue;
    }
    TAction* a = Find(name);
    list->Add(a ? a : UnknownAction, nullptr);
  }
  return list.Get();
}

TRef<TMenuDesc> TActionsSet::MakeMenuI(const std::vector<int32_t>& ids) {
  return MakeActionsListI(ids)->MakeMenu();
}

// Replaces the shortcuts of this set's own actions, not its children's; an action whose entry
// reads as empty loses its shortcuts. Without the file or the section nothing changes.
bool TActionsSet::LoadShortcuts(const std::u16string& fileName, const std::u16string& section) {
  TRef<TIniFile> ini = OpenIni(fileName);
  if (!ini || !ini->FindSection(section)) return false;
  for (TAction* a = FirstAction; a; a = a->Next)
    a->SetShortCutStr(ini->ReadString(section, a->GetName(), u""), u',');
  return true;
}

void TActionsSet::NeedShortcutHash() {
  if (ShortcutHashValid) return;
  for (auto& bucket : ShortcutBuckets) bucket.clear();
  for (TAction* a = FirstAction; a; a = a->Next)
    for (const TShortCut& sc : a->ShortCuts) {
      // The low five bits of the key choose the bucket: keys 65 and 97 both land in bucket 1.
      std::vector<TAction*>& bucket = ShortcutBuckets[sc.Key & 31];
      if (bucket.capacity() == 0) bucket.reserve(kFirstBucketCapacity);
      bucket.push_back(a);
    }
  ShortcutHashValid = true;
}

bool TActionsSet::PerformShortcut(uint16_t key, TShiftState shift) {
  NeedShortcutHash();
  for (TAction* a : ShortcutBuckets[key & 31]) {
    // A bucket mixes keys, so the full test is needed. A disabled match does not end the search:
    // the next action or a child set may still take the key.
    if (!a->CheckShortCut(key, shift) || !a->Update()) continue;
    if (a->CheckBox)
      a->Checked = !a->Checked;
    else if (OnExec)
      OnExec(this, a);
    return true;
  }
  if (Children)
    for (int32_t i = 0; i < Children->Count(); ++i)
      if (static_cast<TActionsSet*>(Children->GetItems(i))->PerformShortcut(key, shift)) return true;
  return false;
}

// Takes the object out by moving the last one into its place. It does not free the object; the
// set's Dispose does that with the returned pointer.
TActionObject* TActionsSet::RemoveObject(int32_t index) {
  TActionObject* object = Objects.GetItem(index);
  if (!object) return nullptr;
  const int32_t last = Objects.GetCount() - 1;
  TActionObject* moved = Objects.GetItem(last);
  Objects.SetItem(index, moved);
  moved->OwnerIndex = index;
  Objects.Delete(last);
  // These two lines come after the move: when the object is itself the last, moved is the same
  // object and its index must end as -1.
  object->Owner = nullptr;
  object->OwnerIndex = -1;
  return object;
}

void TActionsSet::EventProc(TRefObject* sender, int32_t eventID, TRefObject* /*data*/) {
  if (eventID != TMenuDesc::EV_CHOSEN) return;
  auto* menu = dynamic_cast<TMenuDesc*>(sender);
  if (!menu) return;
  const int32_t value = menu->GetItemValue();
  TAction* a = GetGlobalAction(value);
  if (!a) return;
  // SubIndex is the item's position among the neighbours with the same value: chosen item 5 with
  // items 3 to 5 alike gives 2.
  a->SubIndex = 0;
  if (a->ItemCount > 0)
    for (int32_t i = menu->ItemIndex - 1; i >= 0 && menu->Item(i).Value == value; --i) ++a->SubIndex;
  a->Exec();
}

// ---------------------------------------------------------------------------------------------
// TMainMenuActionsHelper

TMainMenuActionsHelper::TMainMenuActionsHelper(TFormServices* formServices, TMenuServices* menuServices)
    : Menu(menuServices   ? menuServices
           : formServices ? formServices->GetMenu()
                          : nullptr) {
  if (Menu) Menu->OnMenuUpdate = TNotifyEvent::Of<&TMainMenuActionsHelper::OnUpdate>(this);
}

void TMainMenuActionsHelper::Dispose() {
  if (Menu) {
    // The bar items outlive the helper: they must not call it any more.
    const TNotifyEvent click = TNotifyEvent::Of<&TMainMenuActionsHelper::OnItemClick>(this);
    for (int32_t i = 0; i < Menu->MainCount; ++i)
      if (Menu->GetMainItem(i)->OnClick == click) Menu->GetMainItem(i)->OnClick = nullptr;
    if (Menu->OnMenuUpdate == TNotifyEvent::Of<&TMainMenuActionsHelper::OnUpdate>(this))
      Menu->OnMenuUpdate = nullptr;
  }
  Menu = nullptr;
  List = nullptr;
  TEventHandler::Dispose();
}

const TActionsListEntry* TMainMenuActionsHelper::GetItem(int32_t index) const {
  return List && index >= 0 && index < List->Count ? &List->Entries[size_t(index)] : nullptr;
}

void TMainMenuActionsHelper::SetActionsList(TActionsList* list, bool owned) {
  // The list gets its new reference before the caller's is released; the other way round the list
  // could end in between.
  TRef<TActionsList> held(list);
  if (owned && list) list->_Release();
  List = std::move(held);
  Update();
}

void TMainMenuActionsHelper::BeginUpdate() {
  ++FUpdateLock;
}

void TMainMenuActionsHelper::EndUpdate() {
  // Calls nest, and only the outermost one updates the bar; a surplus call is ignored.
  if (FUpdateLock > 0 && --FUpdateLock == 0) Update();
}

void TMainMenuActionsHelper::Add(TAction* action, TActionsList* subList) {
  if (!List) List = New<TActionsList>(nullptr);
  List->Add(action, subList);
  Update();
}

// Bar item i stands for list entry i, which OnItemClick relies on. Hidden actions therefore stay
// as hidden items instead of being left out, items already there are reused, and surplus ones are
// deleted from the end.
void TMainMenuActionsHelper::Update() {
  if (!Menu || FUpdateLock > 0) return;
  Menu->BeginUpdate();
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i) {
    const TActionsListEntry& e = List->Entries[size_t(i)];
    bool enabled = true, hidden = false;
    std::u16string caption = u"-";
    if (e.Action) {
      enabled = e.Action->Update();
      hidden = e.Action->Hidden || (!enabled && e.Action->HideIfDisabled);
      caption = e.Action->GetCaptionEx(true);
    }
    TRef<TMenuDesc> popup = e.Action && e.SubList ? e.SubList->MakeMenu() : nullptr;
    TMainMenuItem* item;
    if (i < Menu->MainCount) {
      item = Menu->GetMainItem(i);
      item->SetCaption(caption);
      item->SetPopup(popup.Detach(), true);
    } else {
      item = Menu->Add(caption, popup.Detach(), true);
      if (!item) continue;
      item->OnClick = TNotifyEvent::Of<&TMainMenuActionsHelper::OnItemClick>(this);
    }
    item->SetDisabled(!enabled);
    item->SetHidden(hidden);
  }
  while (Menu->MainCount > count) Menu->Delete(Menu->MainCount - 1);
  Menu->EndUpdate();
}

// The popup is built anew at the click, so it shows the actions' present state; an entry with a
// sub list does not run its own action.
void TMainMenuActionsHelper::OnItemClick(TRefObject* sender) {
  auto* item = dynamic_cast<TMainMenuItem*>(sender);
  const TActionsListEntry* e = item ? GetItem(item->Index) : nullptr;
  if (!e) return;
  if (e->SubList)
    item->SetPopup(e->SubList->MakeMenu().Detach(), true);
  else if (e->Action)
    e->Action->Exec();
}

void TMainMenuActionsHelper::OnUpdate(TRefObject* /*sender*/) {
  Update();
}

}  // namespace orv
