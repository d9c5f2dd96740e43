/*
 * Checks popup menu descriptions and the service that owns the main menu and shows popups. Menus
 * are built from captions, then clicked, copied, edited or released, while recording listeners
 * note what they were told and when an object was disposed. The service tests replace the platform
 * parts with recorders and run against a test application whose posted events wait until
 * ProcessMessages is called. Much of the checking concerns reference ownership: a menu passed with
 * Detach or std::move belongs to the receiver, one passed with Get stays shared.
 */
#include "app/qxMenuServices.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "app/tests/AppTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TTestApp;

// Posted events are delivered when the test pumps.
class TTestMainItem : public TMainMenuItem {
 public:
  // The two counters are kept apart so that a test can tell a refresh of the item itself from a
  // refresh of its popup.
  void UpdItem() override { ++ItemUpdates; }
  void UpdPopup() override { ++PopupUpdates; }
  int ItemUpdates = 0;
  int PopupUpdates = 0;
};

// Replaces the platform side of the service: items are plain recorders, and tracking a popup
// chooses ChooseIndex at once instead of waiting for the user.
class TTestServices : public TMenuServices {
 public:
  TMainMenuItem* AllocMainMenuItem(TMainMenuItem*, const std::u16string& caption) override {
    // Detach gives the new item's reference to the caller. Without it the item would be released
    // when the temporary reference goes out of scope.
    TTestMainItem* item = New<TTestMainItem>().Detach();
    item->Caption = caption;
    return item;
  }
  void TrackPopup(int32_t x, int32_t y, TMenuDesc* menu) override {
    Tracked.push_back({x, y});
    // Read before the click, since this is the moment at which the service must still report the
    // popup as shown.
    ShownDuringTrack = IsPopupShown();
    if (menu) menu->PerformClick(ChooseIndex);
  }
  // Stores the lock depth at the time of the call, so a test sees both how often the update ran
  // and whether it ran after the outermost unlock.
  void DoMainMenuUpdate() override { UpdatesAtLock.push_back(UpdateLock); }
  std::vector<std::pair<int32_t, int32_t>> Tracked;
  std::vector<int32_t> UpdatesAtLock;
  bool ShownDuringTrack = false;
  int32_t ChooseIndex = 0;
};

// Records what a listener sees while a chosen item is reported.
class TChoiceListener : public TEventHandler {
 public:
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override {
    auto* menu = dynamic_cast<TMenuDesc*>(sender);
    Senders.push_back(sender);
    IDs.push_back(eventID);
    // The choice must be read inside the call, because the menu forgets it once the listeners have
    // run. -99 and "?" mark a sender that is not a menu.
    Values.push_back(menu ? menu->GetItemValue() : -99);
    ItemIDs.push_back(menu ? menu->GetItemID().ToString() : u"?");
    Datas.push_back(data);
    // This stays the last step: it may release the menu's last outside reference, and neither
    // sender nor menu is touched afterwards.
    if (DropMenu) DropMenu = nullptr;
  }
  std::vector<TRefObject*> Senders;
  std::vector<int32_t> IDs;
  std::vector<int32_t> Values;
  std::vector<std::u16string> ItemIDs;
  std::vector<TRefObject*> Datas;
  TRef<TMenuDesc> DropMenu;  // released inside the call when set
};

// Flags its disposal through event 0.
class TDisposeWatch : public TEventHandler {
 public:
  void EventProc(TRefObject*, int32_t eventID, TRefObject*) override {
    if (eventID == 0) ++Disposed;
  }
  int Disposed = 0;
};

// The captions of a menu, for comparing with a list.
std::vector<std::u16string> Captions(const TMenuDesc& menu) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < menu.Count; ++i) out.push_back(menu.Item(i).Caption);
  return out;
}

// Items get the ID "id" plus their caption, so "B" is found as "idB". Dividers get an empty ID,
// and everything is added enabled.
TRef<TMenuDesc> MakeMenu(const std::vector<std::u16string>& captions) {
  TRef<TMenuDesc> menu = New<TMenuDesc>(u"Test");
  for (const auto& c : captions) menu->AddItem(c, c == u"-" ? u"" : u"id" + c, true);
  return menu;
}

TEST(MenuDescTest, ClampedSettersAddressTheLastItemAndIgnoreEmptyMenus) {
  auto menu = New<TMenuDesc>(u"EditContextMenu");
  EXPECT_EQ(menu->ItemIndex, -1);
  EXPECT_EQ(menu->DefaultIndex, -1);
  // On an empty menu there is no last item to fall back on, so the setters do nothing and still
  // return the menu for chaining.
  menu->SetValue(5, 0)->SetShortCut(65, {ssCtrl}, 0)->SetState(MIS_CHECKED, 0);
  EXPECT_EQ(menu->Count, 0);
  menu->AddItem(u"A", u"a", true)->AddItem(u"B", u"b", false)->AddItemValue(u"C", 3, true);
  // An index past the end is clamped to the last item, here 2, so the value 42 lands on "C". A
  // negative index is not clamped and changes nothing.
  menu->SetValue(42, 0x7FFFFFFF)->SetState(MIS_RADIOENABLE, 0x7FFFFFFF);
  menu->SetValue(7, -1);  // below 0: nothing
  EXPECT_EQ(menu->Item(0).Value, 0);
  EXPECT_EQ(menu->Item(1).Value, 0);
  EXPECT_EQ(menu->Item(2).Value, 42);
  EXPECT_TRUE(menu->Item(2).IsChecked() && menu->Item(2).IsRadio());
  EXPECT_TRUE(menu->Item(1).Disabled);
  EXPECT_TRUE(menu->Item(2).ID.IsEmpty());
  EXPECT_EQ(menu->Item(0).ID.ToString(), u"a");

  menu->SetShortCutStr(u"Ctrl+Q", 0);
  EXPECT_EQ(menu->Item(0).ShortCut, MakeShortCut(81, {ssCtrl}, KEYBOARD_SHIFTS));
  // Text that does not parse clears the shortcut set before instead of keeping it.
  menu->SetShortCutStr(u"no such key+++", 0);
  EXPECT_EQ(menu->Item(0).ShortCut, EMPTYSHORTCUT);

  // SetDefault clamps at both ends: 99 becomes the last index, 2, and -5 becomes -1, which means
  // no default.
  menu->SetDefault(99);
  EXPECT_EQ(menu->DefaultIndex, 2);
  menu->SetDefault(-5);
  EXPECT_EQ(menu->DefaultIndex, -1);

  // The flag decides whether disabled items count. "B" was added disabled, so it is found only
  // with true.
  EXPECT_EQ(menu->IndexOf(u"B", false), -1);
  EXPECT_EQ(menu->IndexOf(u"B", true), 1);
  // A failed search overwrites the index with -1, so the starting value -7 must not survive.
  int32_t index = -7;
  EXPECT_FALSE(menu->FindItem(u"zz", index, true));
  EXPECT_EQ(index, -1);

  auto item = menu->Item(0);
  // The first argument is the radio flag and the second the checked flag, giving a radio item that
  // is not chosen.
  item.SetState(true, false);
  EXPECT_EQ(item.State, MIS_RADIODISABLE);
}

TEST(MenuDescTest, InsertItemChecksItsRangeAndKeepsTheDefault) {
  auto menu = MakeMenu({u"A", u"B"});
  menu->SetValue(9, 0)->SetDefault(1);
  // Valid positions run from 0 to Count, where Count appends. With two items 3 is refused, but
  // after the insertion at 0 the divider may go to 3.
  EXPECT_FALSE(menu->InsertItem(-1, u"X", u"x"));
  EXPECT_FALSE(menu->InsertItem(3, u"X", u"x"));
  EXPECT_TRUE(menu->InsertItem(0, u"X", u"x"));
  EXPECT_TRUE(menu->InsertDiv(3));
  EXPECT_EQ(Captions(*menu), (std::vector<std::u16string>{u"X", u"A", u"B", u"-"}));
  EXPECT_EQ(menu->Item(0).Value, 0);
  EXPECT_EQ(menu->Item(1).Value, 9);
  // The default is a position, not an item. It stays 1 and now names "A", although "B" was there
  // when it was set.
  EXPECT_EQ(menu->DefaultIndex, 1);
  // Growth past the first block keeps every item.
  for (int i = 0; i < 40; ++i) menu->AddItemValue(u"n", i, true);
  // Four items plus 40 make 44, so the last one is at 43 and carries the last loop value, 39.
  EXPECT_EQ(menu->Count, 44);
  EXPECT_EQ(menu->Item(43).Value, 39);
}

TEST(MenuDescTest, PerformClickReportsTheChoiceOnlyWhileListenersRun) {
  auto menu = New<TMenuDesc>(u"M");
  menu->AddItemValue(u"A", 10, true)->AddItem(u"B", u"bee", true);
  auto listener = New<TChoiceListener>();
  menu->AddCallback(listener.Get(), false, 7);
  // A null listener is accepted and adds no report; the recorder below sees exactly one call for
  // each click.
  menu->AddCallback(nullptr, false, 8);
  // Outside a click there is no current item, which reads as value -1 and an empty ID.
  EXPECT_EQ(menu->GetItemValue(), -1);
  EXPECT_TRUE(menu->GetItemID().IsEmpty());
  menu->PerformClick(0);
  menu->PerformClick(1);
  menu->PerformClick(5);  // out of range: reported, but nothing is current
  EXPECT_EQ(listener->IDs, (std::vector<int32_t>{7, 7, 7}));
  EXPECT_EQ(listener->Senders, (std::vector<TRefObject*>{menu.Get(), menu.Get(), menu.Get()}));
  EXPECT_EQ(listener->Datas[0], menu.Get());
  // "B" was added without a value and so reports 0, while the click outside the range reports -1.
  // That keeps "no value set" apart from "no item".
  EXPECT_EQ(listener->Values, (std::vector<int32_t>{10, 0, -1}));
  EXPECT_EQ(listener->ItemIDs, (std::vector<std::u16string>{u"", u"bee", u""}));
  EXPECT_EQ(menu->ItemIndex, -1);
  EXPECT_EQ(menu->GetItemValue(), -1);
}

TEST(MenuDescTest, ListenerMayDropTheLastReferenceDuringTheClick) {
  auto listener = New<TChoiceListener>();
  auto watch = New<TDisposeWatch>();
  {
    auto menu = MakeMenu({u"A"});
    menu->AddCallback(listener.Get(), false, 1);
    menu->Add(0, watch.Get());
    // The listener's reference becomes the only one once the local one is cleared, so raw is valid
    // up to the click but must not be used after it.
    listener->DropMenu = menu;
    TMenuDesc* raw = menu.Get();
    menu = nullptr;
    raw->PerformClick(0);  // the listener drops the last outside reference
  }
  EXPECT_EQ(listener->Values, (std::vector<int32_t>{0}));
  // One disposal shows that the menu lived until its listeners returned and was then released,
  // neither leaked nor freed twice.
  EXPECT_EQ(watch->Disposed, 1);
}

TEST(MenuDescTest, RecursiveCallbacksReachSubMenusOnlyWhenAsked) {
  auto top = MakeMenu({u"A"});
  auto sub = MakeMenu({u"S"});
  // The raw pointer is taken before the move empties sub. It stays valid because top now holds the
  // submenu.
  TMenuDesc* subRaw = sub.Get();
  top->AddSubMenu(std::move(sub), u"More", u"more", true);
  auto flat = New<TChoiceListener>();
  auto deep = New<TChoiceListener>();
  // The recursive callback is added after the submenu is attached. The click then reaches only the
  // deep listener, and the sender is the submenu, not top.
  top->AddCallback(flat.Get(), false, 1)->AddCallback(deep.Get(), true, 2);
  subRaw->PerformClick(0);
  EXPECT_TRUE(flat->IDs.empty());
  EXPECT_EQ(deep->IDs, (std::vector<int32_t>{2}));
  EXPECT_EQ(deep->Senders[0], subRaw);
}

TEST(MenuDescTest, SubMenusAreReleasedReplacedAndDeepCopied) {
  auto watch = New<TDisposeWatch>();
  {  // no item addressed: the handed-over menu goes
    auto empty = New<TMenuDesc>(u"E");
    auto m = New<TMenuDesc>(u"M");
    m->Add(0, watch.Get());
    // SetSubMenu takes over the reference even when no item is addressed, so it has to release the
    // menu itself. -1 addresses nothing, in an empty menu as well as in a filled one.
    empty->SetSubMenu(std::move(m), -1);
    EXPECT_EQ(watch->Disposed, 1);
  }
  auto menu = MakeMenu({u"A", u"B"});
  auto first = New<TMenuDesc>(u"First");
  first->Add(0, watch.Get());
  menu->SetSubMenu(std::move(first), -1);
  EXPECT_EQ(watch->Disposed, 2);
  auto second = New<TMenuDesc>(u"Second");
  second->Add(0, watch.Get());
  // SetSubMenuTo finds the item by its ID, not by its caption or position.
  menu->SetSubMenuTo(u"idB", std::move(second));
  ASSERT_TRUE(menu->Item(1).SubMenu);
  menu->SetSubMenuTo(u"idB", MakeMenu({u"X"}));  // replaces and releases "Second"
  EXPECT_EQ(watch->Disposed, 3);

  menu->Item(1).SubMenu->Name = u"Sub";
  menu->SetShortCut(66, {ssShift}, 1)->SetState(MIS_CHECKED, 1)->SetDefault(1);
  auto copy = New<TMenuDesc>(u"Copy");
  copy->AddItem(u"old", u"", true);
  // Assign replaces the existing items, so "old" disappears. The copy keeps its own name and has
  // no default, although the source's default is 1.
  copy->Assign(menu.Get());
  EXPECT_EQ(Captions(*copy), (std::vector<std::u16string>{u"A", u"B"}));
  EXPECT_EQ(copy->Name, u"Copy");
  EXPECT_EQ(copy->DefaultIndex, -1);
  EXPECT_EQ(copy->Item(1).ShortCut, menu->Item(1).ShortCut);
  EXPECT_TRUE(copy->Item(1).IsChecked());
  ASSERT_TRUE(copy->Item(1).SubMenu);
  EXPECT_NE(copy->Item(1).SubMenu.Get(), menu->Item(1).SubMenu.Get());
  EXPECT_EQ(copy->Item(1).SubMenu->Name, u"Sub");
  // Changing the copied submenu and then looking at the source proves that the submenus are
  // separate objects, down to their items.
  copy->Items[1].SubMenu->AddItem(u"Y", u"", true);
  copy->Items[1].SubMenu->SetValue(3, 0);
  EXPECT_EQ(Captions(*menu->Item(1).SubMenu), (std::vector<std::u16string>{u"X"}));
  EXPECT_EQ(menu->Item(1).SubMenu->Item(0).Value, 0);
  // Assigning a menu to itself must not clear the items before they are copied.
  copy->Assign(copy.Get());  // self: unchanged
  EXPECT_EQ(copy->Count, 2);
}

TEST(MenuDescTest, DeleteTidiesDividersAndMovesTheDefault) {
  // Index is the item to delete from Before. Tidy asks for dividers to be dropped that the
  // deletion leaves at either end or next to each other. Removing "B" from A - B - C leaves two
  // neighbouring dividers, of which one goes; removing "A" from A - - B drops both, since they now
  // lead the menu.
  struct TCase {
    std::vector<std::u16string> Before;
    int32_t Index;
    bool Tidy;
    std::vector<std::u16string> After;
  };
  const TCase cases[] = {
      {{u"A", u"-", u"B", u"-", u"C"}, 2, true, {u"A", u"-", u"C"}},
      {{u"A", u"-", u"B"}, 0, true, {u"B"}},
      {{u"A", u"-", u"B"}, 2, true, {u"A"}},
      {{u"A", u"-", u"-", u"B"}, 0, true, {u"B"}},
      {{u"A", u"-", u"B"}, 0, false, {u"-", u"B"}},
      {{u"A", u"-", u"B"}, 2, false, {u"A", u"-"}},
      {{u"-", u"A", u"B"}, 2, true, {u"-", u"A"}},  // a divider the deletion did not create stays
  };
  for (const TCase& c : cases) {
    auto menu = MakeMenu(c.Before);
    EXPECT_TRUE(menu->Delete(c.Index, c.Tidy));
    EXPECT_EQ(Captions(*menu), c.After) << "deleting " << c.Index << " of " << c.Before.size();
  }
  auto menu = MakeMenu({u"A", u"B", u"C", u"D"});
  EXPECT_FALSE(menu->Delete(-1, true));
  EXPECT_FALSE(menu->Delete(4, true));
  // The default follows its item "C": deleting "A" moves it from 2 to 1, and deleting "D" behind
  // it changes nothing. Deleting "C" itself leaves no default, -1, and only "B" remains.
  menu->SetDefault(2);
  menu->Delete(0, false);
  EXPECT_EQ(menu->DefaultIndex, 1);
  menu->Delete(2, false);  // after the default: unchanged
  EXPECT_EQ(menu->DefaultIndex, 1);
  menu->Delete(1, false);
  EXPECT_EQ(menu->DefaultIndex, -1);
  EXPECT_EQ(Captions(*menu), (std::vector<std::u16string>{u"B"}));
}

TEST(MenuDescTest, DisposeRaisesEventZeroAndReleasesSubMenus) {
  auto watch = New<TDisposeWatch>();
  auto subWatch = New<TDisposeWatch>();
  {
    auto menu = MakeMenu({u"A"});
    auto sub = MakeMenu({u"S"});
    sub->Add(0, subWatch.Get());
    menu->Add(0, watch.Get());
    menu->SetSubMenu(std::move(sub), 0);
    // Clear releases the submenus at once but leaves the menu alive: it accepts a new item, and
    // its own disposal event comes only at the end of the block.
    menu->Clear();
    EXPECT_EQ(subWatch->Disposed, 1);
    menu->AddSubMenu(MakeMenu({u"T"}), u"Sub", u"", true);
    EXPECT_EQ(menu->Count, 1);
    EXPECT_EQ(watch->Disposed, 0);
  }
  EXPECT_EQ(watch->Disposed, 1);
}

// Replacement for the file menu hook. It records the folder, the first name and whether the limit
// is the largest 32-bit value, then returns a real menu so that a call can be told from a refusal.
struct TSeen {
  static TRef<TMenuDesc> Hook(const std::u16string& folder, const std::vector<std::u16string>& names,
                              int32_t limit) {
    Calls.push_back(folder + u"|" + (names.empty() ? u"" : names[0]) + u"|" +
                    (limit == 0x7FFFFFFF ? u"max" : u"?"));
    return New<TMenuDesc>(u"Files");
  }
  static inline std::vector<std::u16string> Calls;
};

TEST(MenuDescTest, FileContextMenuIsNilWithoutANameAndWithTheDefaultHook) {
  EXPECT_EQ(AllocFileContextMenuEx, &NoFileContextMenu);
  for (const char16_t* path : {u"/a/b.txt", u"b", u"/a/dir/"}) EXPECT_FALSE(AllocFileContextMenu(path));
  // The hook is a global, so the old value is kept and put back below; otherwise later tests would
  // run with this one.
  const TAllocFileContextMenuExProc saved = AllocFileContextMenuEx;
  AllocFileContextMenuEx = &TSeen::Hook;
  EXPECT_FALSE(AllocFileContextMenu(u""));
  // A path of only the delimiter has no name left, so the hook is not called.
  EXPECT_FALSE(AllocFileContextMenu(u"/"));
  EXPECT_TRUE(TSeen::Calls.empty());
  EXPECT_TRUE(AllocFileContextMenu(u"/a/b.txt"));
  // The trailing delimiter is dropped before the split, so the directory is offered as the name
  // "dir" in "/a/".
  EXPECT_TRUE(AllocFileContextMenu(u"/a/dir/"));
  AllocFileContextMenuEx = nullptr;
  EXPECT_FALSE(AllocFileContextMenu(u"/a/b.txt"));
  AllocFileContextMenuEx = saved;
  EXPECT_EQ(TSeen::Calls, (std::vector<std::u16string>{u"/a/|b.txt|max", u"/a/|dir|max"}));

  auto menu = New<TMenuDesc>(u"M");
  EXPECT_TRUE(SetMenuPosition(menu.Get(), 3, 4));
  EXPECT_EQ(menu->PosX, 3);
  EXPECT_EQ(menu->PosY, 4);
}

class MenuServicesTest : public ::testing::Test {
 public:
  // The order matters: the service goes first, so that pumping finds requests without a receiver,
  // and the application goes last because it delivers them.
  void TearDown() override {
    Services = nullptr;
    Application->ProcessMessages();  // requests left behind are delivered to nobody
    Application = nullptr;
  }
  // Members are built in the order declared, so the application exists before the service.
  TRef<TTestApp> Application = New<TTestApp>();
  TRef<TTestServices> Services = New<TTestServices>();
};

TEST_F(MenuServicesTest, NestedUpdatesGiveOneMainMenuUpdate) {
  Services->BeginUpdate();
  // BeginUpdate returns the new depth and EndUpdate the depth that remains. Only the step to 0
  // runs the update, once for the three items added.
  EXPECT_EQ(Services->BeginUpdate(), 2);
  Services->Add(u"File", nullptr, false);
  Services->Add(u"Edit", MakeMenu({u"Cut"}).Detach(), true);
  Services->Add(u"Help", nullptr, false);
  EXPECT_EQ(Services->EndUpdate(), 1);
  EXPECT_TRUE(Services->UpdatesAtLock.empty());
  EXPECT_EQ(Services->EndUpdate(), 0);
  EXPECT_EQ(Services->UpdatesAtLock, (std::vector<int32_t>{0}));

  test::TStdOutCapture capture;
  // An EndUpdate without a matching BeginUpdate is reported on standard output, and the lock stays
  // at 0 instead of going negative.
  Services->EndUpdate();
  EXPECT_TRUE(capture.Contains("EndUpdate")) << capture.Text();
  EXPECT_EQ(Services->UpdateLock, 0);

  Services->UpdatesAtLock.clear();
  Services->SetHidden(true);
  // The second call changes nothing and therefore must not cause another update.
  Services->SetHidden(true);
  EXPECT_TRUE(Services->Hidden);
  EXPECT_EQ(Services->UpdatesAtLock, (std::vector<int32_t>{0}));
}

TEST_F(MenuServicesTest, MainItemsKeepTheirIndexesAndLeaveTidily) {
  auto watch = New<TDisposeWatch>();
  auto popup = MakeMenu({u"Open"});
  popup->Add(0, watch.Get());
  // With false the service adds its own reference and the caller keeps popup; with true, as for a
  // detached menu, it takes over the caller's.
  TMainMenuItem* b = Services->Add(u"B", popup.Get(), false);
  TMainMenuItem* a = Services->Insert(0, u"A", nullptr, false);
  TMainMenuItem* c = Services->Insert(2, u"C", nullptr, false);
  // 5 lies beyond the three existing items, so no item is made and null is returned.
  EXPECT_EQ(Services->Insert(5, u"X", MakeMenu({u"x"}).Detach(), true), nullptr);
  EXPECT_EQ(Services->MainCount, 3);
  EXPECT_EQ((std::vector<int32_t>{a->Index, b->Index, c->Index}), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(b->Popup.Get(), popup.Get());
  EXPECT_EQ(static_cast<TTestMainItem*>(b)->PopupUpdates, 1);
  popup = nullptr;
  EXPECT_EQ(watch->Disposed, 0);  // the item holds its own reference

  auto* testB = static_cast<TTestMainItem*>(b);
  // Setting the caption it already has causes no refresh. The new caption and the disabled flag
  // cause one each, hence 2.
  b->SetCaption(u"B");
  b->SetCaption(u"Bee");
  b->SetDisabled(true);
  EXPECT_EQ(testB->ItemUpdates, 2);
  Services->UpdatesAtLock.clear();
  // Hiding changes the main menu's layout as well as the item, so both updates run.
  b->SetHidden(true);
  EXPECT_EQ(testB->ItemUpdates, 3);
  EXPECT_EQ(Services->UpdatesAtLock.size(), 1u);

  // Removing "A" renumbers the items behind it: b moves to 0 and c to 1, which makes the next
  // Delete(1) remove c.
  Services->Delete(0);
  EXPECT_EQ(Services->MainCount, 2);
  EXPECT_EQ(Services->GetMainItem(0), b);
  EXPECT_EQ(b->Index, 0);
  EXPECT_EQ(c->Index, 1);
  Services->Delete(1);
  Services->Delete(7);  // invalid: nothing removed, still an update
  EXPECT_EQ(Services->MainCount, 1);
  Services->Clear();
  EXPECT_EQ(Services->MainCount, 0);
  // The item held the last reference to its popup, so clearing the main menu disposes of it too.
  EXPECT_EQ(watch->Disposed, 1);
}

TEST_F(MenuServicesTest, MainItemWithAWrongIndexReportsIt) {
  TMainMenuItem* item = Services->Add(u"A", nullptr, false);
  // Keeps the item alive after Delete, so that the test can still write to it.
  item->_AddRef();
  Services->Delete(0);  // detached; the extra reference keeps it
  test::TStdOutCapture capture;
  // Sets up a contradiction by hand: the item claims position 3 in a service that has no items.
  // Its release must report this and leave the list alone.
  item->Owner = Services.Get();
  item->Index = 3;
  Free(item);
  EXPECT_TRUE(capture.Contains("Invalid TMainMenuItem.Index")) << capture.Text();
  EXPECT_EQ(Services->MainCount, 0);
}

TEST_F(MenuServicesTest, PopupIsTrackedInALaterTurnAndTheMenuOutlivesItsListeners) {
  auto empty = New<TMenuDesc>(u"Empty");
  // A menu without items is dropped straight away: nothing is posted and the popup does not count
  // as shown.
  Services->ShowPopup(1, 2, empty.Get(), false);
  EXPECT_FALSE(Services->IsPopupShown());
  EXPECT_TRUE(Application->Serials.empty());

  auto listener = New<TChoiceListener>();
  auto watch = New<TDisposeWatch>();
  auto menu = MakeMenu({u"A", u"B"});
  menu->SetValue(5, 1);
  menu->AddCallback(listener.Get(), false, 3);
  menu->Add(0, watch.Get());
  // The tracking recorder will click item 1, whose value is 5, the value the listener must see.
  Services->ChooseIndex = 1;
  Services->ShowPopup(10, 20, menu.Detach(), true);
  EXPECT_TRUE(Services->IsPopupShown());
  EXPECT_TRUE(Services->Tracked.empty());  // never inside the caller
  // This turn tracks the popup and reports the choice. The menu is then held for one more turn, so
  // it is still alive when its listeners return.
  Application->ProcessMessages();
  EXPECT_EQ(Services->Tracked, (std::vector<std::pair<int32_t, int32_t>>{{10, 20}}));
  EXPECT_TRUE(Services->ShownDuringTrack);
  EXPECT_EQ(listener->Values, (std::vector<int32_t>{5}));
  EXPECT_FALSE(Services->IsPopupShown());
  EXPECT_EQ(watch->Disposed, 0);  // the queue still holds it for one more turn
  Application->ProcessMessages();
  EXPECT_EQ(watch->Disposed, 1);
  EXPECT_EQ(Services->Tracked.size(), 1u);  // the follow-up event is not a request
}

TEST_F(MenuServicesTest, RequestOutlivingItsServiceIsDeliveredToNobody) {
  auto watch = New<TDisposeWatch>();
  auto menu = MakeMenu({u"A"});
  menu->Add(0, watch.Get());
  Services->ShowPopup(0, 0, menu.Get(), false);
  menu = nullptr;
  // The service goes while its request is still queued. The queued request holds the menu, so the
  // menu is disposed of only through the pump below.
  Services = nullptr;
  Application->ProcessMessages();
  EXPECT_EQ(watch->Disposed, 1);
}

}  // namespace
}  // namespace orv
