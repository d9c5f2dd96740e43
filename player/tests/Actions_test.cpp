// Actions: registration and its program errors, captions through the player's table of texts,
// shortcuts and their index, menus made from action lists, the main menu bar over a recording menu
// service, and the global action table.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxLocal.h"
#include "player/qxActions.h"
#include "player/qxZylViewerActions.h"
#include "player/tests/UserLocaleTest.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::N;

// A menu service that keeps its bar items as records.
class TRecordedBarItem : public TMainMenuItem {
 public:
  // Nothing is drawn here, so a changed entry needs no work; the tests read Caption, Disabled and
  // Popup straight from the item.
  void UpdItem() override {}
  void UpdPopup() override {}
};

class TRecordingMenu : public TMenuServices {
 public:
  TMainMenuItem* AllocMainMenuItem(TMainMenuItem*, const std::u16string& caption) override {
    // The item has to outlive the local reference, so Detach gives up ownership and the caller
    // receives a raw pointer it must keep.
    TMainMenuItem* item = New<TRecordedBarItem>().Detach();
    item->Caption = caption;
    return item;
  }
  void TrackPopup(int32_t, int32_t, TMenuDesc*) override {}
  void DoMainMenuUpdate() override { ++Updates; }
  int Updates = 0;
};

// Records the actions a set runs and disables those named in Disabled.
struct TActionJournal {
  // Ids in the order they ran, repeats included, so back() is the latest run and the size counts
  // all runs.
  std::vector<int32_t> Executed;
  std::vector<int32_t> Disabled;
  void Exec(TActionsSet*, TAction* a) { Executed.push_back(a->Id); }
  void Update(TActionsSet*, TAction* a) {
    // Written both ways: an id taken out of the list is enabled again at its next update, and a
    // Disabled flag set by hand is overwritten.
    a->Disabled = std::find(Disabled.begin(), Disabled.end(), a->Id) != Disabled.end();
  }
  TActionsSet* Attach(TActionsSet* set) {
    // Both callbacks are bound to this object, so the journal must stay at its address while the
    // set can still call them. The set is returned so that a new one can be wrapped in the call.
    return set->SetCallbacks(TActionsCallback::Of<&TActionJournal::Exec>(this),
                             TActionsCallback::Of<&TActionJournal::Update>(this));
  }
};

// The captions of a menu's items, "-" for dividers.
std::vector<std::u16string> Captions(const TMenuDesc* menu) {
  std::vector<std::u16string> result;
  // A null menu gives an empty list, just as a menu without items does.
  for (int32_t i = 0; menu && i < menu->GetCount(); ++i) result.push_back(menu->Item(i).Caption);
  return result;
}

TEST(ActionRegistration, ProgramErrorsAreReported) {
  TRef<TActionsSet> set = New<TActionsSet>(nullptr, u"Actions");
  test::TStdOutCapture out;
  // Ids run from 0 to 2097151 (2 to the 21st, less one): 2097152 is the first one refused, and a
  // refusal returns null as well as printing.
  EXPECT_EQ(set->Reg(2097152, "far", u""), nullptr);
  EXPECT_TRUE(out.Contains("Action Index is Out of Range"));
  EXPECT_EQ(set->Reg(-1, "negative", u""), nullptr);
  ASSERT_NE(set->Reg(2097151, "last", u""), nullptr);
  // The capacity is the highest id plus one: 2097151 makes 2097152 places.
  EXPECT_EQ(set->Capacity, 2097152);
  ASSERT_NE(set->Reg(5, "five", u""), nullptr);
  // The captured text is emptied before each refusal, so that the message found next can only come
  // from that call.
  out.Clear();
  EXPECT_EQ(set->Reg(5, "other", u""), nullptr);
  EXPECT_TRUE(out.Contains("Duplicate Action Index"));
  out.Clear();
  // Id 6 is free, so the refusal is about the name alone: "FIVE" equals "five" because names are
  // compared without regard to case.
  EXPECT_EQ(set->Reg(6, "FIVE", u""), nullptr);
  EXPECT_TRUE(out.Contains("Duplicate Action ID"));
  EXPECT_EQ(set->Find("Five")->Id, 5);
  EXPECT_EQ(set->GetAction(-1), nullptr);
  // An id in range that nobody registered yields the set's UnknownAction, while a negative one
  // yields null; callers have to tell the two apart.
  EXPECT_EQ(set->GetAction(0), set->UnknownAction);
}

TEST(ActionRegistration, ChildSetsAnswerWhatTheParentLacks) {
  TRef<TActionsSet> parent = New<TActionsSet>(nullptr, u"Actions");
  TActionsSet* child = New<TActionsSet>(parent.Get(), u"Child").Get();  // the parent keeps it
  // Registered in the child only, so both lookups below succeed just by the parent passing the
  // question on, by id and by name in other capitals.
  TAction* inChild = child->Reg(40, "inChild", u"");
  EXPECT_EQ(parent->GetAction(40), inChild);
  EXPECT_EQ(parent->Find("INCHILD"), inChild);
  // A name found nowhere gives null, not UnknownAction as an unregistered id does.
  EXPECT_EQ(parent->Find("nowhere"), nullptr);
}

TEST(ActionCaptions, KeysSectionsAndLiterals) {
  TRef<TActionsSet> set = New<TActionsSet>(nullptr, u"Actions");
  struct TCase {
    int32_t Id;
    std::string Name;
    std::u16string TransID;
    std::u16string Caption;
  };
  // A leading "=" makes the rest the caption as it stands. Other texts are keys; when a lookup
  // fails the caption is "?" and the action's name, so "MSG:NoSuchText" on "missing" shows
  // "?missing".
  const TCase cases[] = {
      {1, "literal", u"=File", u"File"},
      {2, "literalAmp", u"=&File", u"&File"},
      {3, "menu", u"MNU:About", u"About Orvandel Player"},
      // A menu key the table lacks is its own caption.
      {4, "app", u"MNU:OrvandelPlayer", u"OrvandelPlayer"},
      {5, "missing", u"MSG:NoSuchText", u"?missing"},
      // Without a colon the key is looked up in the set's own section, which the table lacks.
      {6, "ownSection", u"About", u"?ownSection"},
      {7, "byName", u"", u"?byName"},
  };
  for (const TCase& c : cases) {
    TAction* a = set->Reg(c.Id, c.Name, c.TransID);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetCaption(), c.Caption) << c.Name;
  }
  // A section of the set's name is where a key without colon is looked up.
  TRef<TActionsSet> mnu = New<TActionsSet>(nullptr, u"MNU");
  EXPECT_EQ(mnu->Reg(8, "about", u"Quit")->GetCaption(), u"Quit Orvandel Player");
  TAction* amp = set->Reg(9, "amp", u"=A&&B");
  // SetTrans replaces this literal. The new key is not in the table, so it becomes its own
  // caption, "A&B"; GetCaption drops the ampersand there, though it keeps the one in a literal
  // such as "=&File", and GetCaptionEx(true) returns it with the ampersand.
  amp->SetTrans(u"MNU:A&B");
  EXPECT_EQ(amp->GetCaption(), u"AB");
  EXPECT_EQ(amp->GetCaptionEx(true), u"A&B");
}

class PlayerActionsInGerman : public test::TUserLocaleTest {
 protected:
  // The language is chosen in SetUp, before the test body makes the actions and asks for their
  // captions.
  void SetUp() override { Use({{"LANGUAGE", "de"}}); }
};

TEST_F(PlayerActionsInGerman, CaptionsFollowTheLanguage) {
  TRef<TActionsSet> actions = qxZylViewerActions::InitActions();
  // The same caption as in the main menu test further down: this entry does not change with the
  // language.
  EXPECT_EQ(actions->GetAction(1000)->GetCaption(), u"OrvandelPlayer");
  EXPECT_EQ(actions->GetAction(1001)->GetCaption(), u"\u00DCber Orvandel Player");
  EXPECT_EQ(actions->GetAction(1002)->GetCaption(), u"Orvandel Player beenden");
}

TEST(ActionShortcuts, ListsIndexAndDispatch) {
  TRef<TActionsSet> parent = New<TActionsSet>(nullptr, u"Actions");
  TActionJournal parentJournal, childJournal;
  // Each set has its own journal, so a test can tell which of the two ran the action for a key
  // they share.
  parentJournal.Attach(parent.Get());
  TActionsSet* child = childJournal.Attach(New<TActionsSet>(parent.Get(), u"Child").Get());

  TAction* two = parent->Reg(10, "two", u"=Two")->SetShortCutStr(u"Ctrl+Q,Ctrl+W", u',');
  EXPECT_EQ(two->ShortCuts.size(), 2u);
  // The first and the last comma are the same one, so two shortcuts are written back without an
  // extra separator.
  EXPECT_EQ(two->GetShortCutStr(u',').find(u','), two->GetShortCutStr(u',').rfind(u','));
  // A part that names no key is dropped and the rest of the list is kept.
  TAction* bogus = parent->Reg(11, "bogus", u"=Bogus")->SetShortCutStr(u"Ctrl+E,Bogus", u',');
  EXPECT_EQ(bogus->ShortCuts.size(), 1u);
  // The child may claim Ctrl+Q although the parent has it already; the parent's action goes first
  // for as long as it is enabled.
  TAction* inChild = child->Reg(12, "inChild", u"=Child")->SetShortCutStr(u"Ctrl+Q", u',');
  ASSERT_EQ(inChild->ShortCuts.size(), 1u);

  EXPECT_TRUE(parent->PerformShortcut(81, TShiftState{ssCtrl}));  // Ctrl+Q
  EXPECT_EQ(parentJournal.Executed, std::vector<int32_t>{10});
  EXPECT_TRUE(parent->PerformShortcut(87, TShiftState{ssCtrl}));  // Ctrl+W
  EXPECT_EQ(parentJournal.Executed, (std::vector<int32_t>{10, 10}));
  // The modifiers must match too: Q without Ctrl finds nothing.
  EXPECT_FALSE(parent->PerformShortcut(81, TShiftState{}));

  // Disabled by its update: the child set is asked next.
  parentJournal.Disabled = {10};
  EXPECT_TRUE(parent->PerformShortcut(81, TShiftState{ssCtrl}));
  EXPECT_EQ(childJournal.Executed, std::vector<int32_t>{12});
  childJournal.Disabled = {12};
  // With both holders of Ctrl+Q disabled the key is reported as not handled.
  EXPECT_FALSE(parent->PerformShortcut(81, TShiftState{ssCtrl}));

  // A changed shortcut list makes the index stale; the new key is found.
  parentJournal.Disabled.clear();
  // The new list replaces the old one, Ctrl+Q and Ctrl+W included. Setting it only marks the index
  // stale, and the next dispatch must find Ctrl+R all the same.
  two->SetShortCutStr(u"Ctrl+R", u',');
  EXPECT_FALSE(parent->ShortcutHashValid);
  EXPECT_TRUE(parent->PerformShortcut(82, TShiftState{ssCtrl}));
  EXPECT_EQ(parentJournal.Executed.back(), 10);

  // Check-box actions toggle instead of running.
  TAction* check = parent->Reg(13, "check", u"=Check")->SetShortCutStr(u"Ctrl+K", u',');
  check->CheckBox = true;
  EXPECT_TRUE(parent->PerformShortcut(75, TShiftState{ssCtrl}));
  EXPECT_TRUE(check->Checked);
  // Still the three runs of action 10, by Ctrl+Q, Ctrl+W and Ctrl+R: the toggle was handled but
  // added no run.
  EXPECT_EQ(parentJournal.Executed.size(), 3u);
}

TEST(ActionShortcuts, PlayerQuitIsCtrlQ) {
  TRef<TActionsSet> actions = qxZylViewerActions::InitActions();
  TActionJournal journal;
  journal.Attach(actions.Get());
  EXPECT_TRUE(actions->PerformShortcut(81, TShiftState{ssCtrl}));
  EXPECT_EQ(journal.Executed, std::vector<int32_t>{1002});
}

TEST(ActionShortcuts, LoadedFromASection) {
  test::TTempDir dir;
  test::MakeFile(dir.File("keys.ini"), "[Keys]\nfirst=Ctrl+A,Ctrl+B\n");
  TRef<TActionsSet> set = New<TActionsSet>(nullptr, u"Actions");
  TAction* first = set->Reg(1, "first", u"");
  TAction* second = set->Reg(2, "second", u"")->SetShortCutStr(u"Ctrl+C", u',');
  // A section the file lacks makes the load fail and leaves the shortcuts as they were, so
  // "second" keeps Ctrl+C.
  EXPECT_FALSE(set->LoadShortcuts(test::U(dir.File("keys.ini")), u"Other"));
  EXPECT_EQ(second->ShortCuts.size(), 1u);
  EXPECT_TRUE(set->LoadShortcuts(test::U(dir.File("keys.ini")), u"Keys"));
  EXPECT_EQ(first->ShortCuts.size(), 2u);
  // A section that exists replaces the shortcuts of the whole set: "second" is not named in it and
  // loses its Ctrl+C.
  EXPECT_TRUE(second->ShortCuts.empty());
}

TEST(ActionMenus, DividersAndUnknownNames) {
  TRef<TActionsSet> set = New<TActionsSet>(nullptr, u"Actions");
  TAction* a = set->Reg(1, "a", u"=A");
  TAction* b = set->Reg(2, "b", u"=B")->SetShortCutStr(u"Ctrl+Q,Ctrl+W", u',');
  // Both "-" and an empty name become null entries, which stand for dividers; a name nobody
  // registered becomes UnknownAction, so the count stays at three.
  TActionsList* odd = set->MakeActionsList({"-", "", "nope"});
  ASSERT_EQ(odd->Count, 3);
  EXPECT_EQ(odd->GetAciton(0), nullptr);
  EXPECT_EQ(odd->GetAciton(1), nullptr);
  EXPECT_EQ(odd->GetAciton(2), set->UnknownAction);

  // Dividers at either end are left out and neighbouring ones merge, so these six entries make the
  // three items A, divider, B.
  TActionsList* list = set->MakeActionsList({"-", "a", "-", "-", "b", "-"});
  TRef<TMenuDesc> menu = list->MakeMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Captions(menu.Get()), (std::vector<std::u16string>{u"A", u"-", u"B"}));
  // The item's value is the action's place in the global table, which leads from a menu item back
  // to its action.
  EXPECT_EQ(menu->Item(0).Value, a->GlobalIndex);
  // An item has room for one shortcut, the first of the list: Ctrl+Q here, not Ctrl+W.
  EXPECT_EQ(menu->Item(2).ShortCut, b->ShortCuts[0]);

  // Without B the dividers stand at the end and go as well. Once A is hidden too nothing is left,
  // and the result is null, not an empty menu.
  b->Hidden = true;
  EXPECT_EQ(Captions(list->MakeMenu().Get()), std::vector<std::u16string>{u"A"});
  a->Hidden = true;
  EXPECT_EQ(list->MakeMenu(), nullptr);
  EXPECT_EQ(set->MakeMenuI({-1, 77}), nullptr);
}

TEST(ActionMenus, StatesAndClicks) {
  TRef<TActionsSet> set = New<TActionsSet>(nullptr, u"Actions");
  TActionJournal journal;
  journal.Attach(set.Get());
  TAction* radio = set->Reg(1, "radio", u"=Radio");
  radio->RadioItem = true;
  radio->Checked = true;
  TAction* checked = set->Reg(2, "checked", u"=Checked");
  checked->Checked = true;
  TAction* gone = set->Reg(3, "gone", u"=Gone");
  gone->HideIfDisabled = true;
  // The action is disabled through the journal's update, not by hand, so it is missing from the
  // menu only if that update runs while the menu is made.
  journal.Disabled = {3};
  TAction* multi = set->Reg(4, "multi", u"=Multi");
  multi->ItemCount = 3;
  TActionsList* list = set->MakeActionsListI({1, 2, 3, 4});
  list->DefaultAction = checked;
  TRef<TMenuDesc> menu = list->MakeMenu();
  // One item each for radio and checked, none for the hidden one and three for multi: 1 + 1 + 0 +
  // 3 = 5.
  ASSERT_EQ(menu->GetCount(), 5);
  EXPECT_EQ(menu->Item(0).State, MIS_RADIOENABLE);
  EXPECT_EQ(menu->Item(1).State, MIS_CHECKED);
  EXPECT_EQ(menu->DefaultIndex, 1);
  menu->PerformClick(4);  // the third item of the multi-item action
  EXPECT_EQ(journal.Executed, std::vector<int32_t>{4});
  // The items of multi stand at 2, 3 and 4, so a click on 4 gives 4 - 2 = 2, counted from zero.
  EXPECT_EQ(multi->SubIndex, 2);
  menu->PerformClick(0);
  EXPECT_EQ(journal.Executed.back(), 1);
  EXPECT_EQ(radio->SubIndex, 0);
}

TEST(MainMenuBar, PlayerMenuIsOneEntryWithAboutAndQuit) {
  TRef<TActionsSet> actions = qxZylViewerActions::InitActions();
  TActionJournal journal;
  // The journal takes over the callbacks, so choosing Quit below is recorded by its id.
  journal.Attach(actions.Get());
  TRef<TRecordingMenu> services = New<TRecordingMenu>();
  TRef<TMainMenuActionsHelper> bar = New<TMainMenuActionsHelper>(nullptr, services.Get());
  // The -1 in a list of ids is a divider, as "-" is in a list of names.
  bar->Add(actions->GetAction(1000), actions->MakeActionsListI({1001, -1, 1002}));
  ASSERT_EQ(services->MainCount, 1);
  TMainMenuItem* app = services->GetMainItem(0);
  EXPECT_EQ(app->Caption, u"OrvandelPlayer");
  ASSERT_NE(app->Popup, nullptr);
  EXPECT_EQ(Captions(app->Popup.Get()),
            (std::vector<std::u16string>{u"About Orvandel Player", u"-", u"Quit Orvandel Player"}));
  EXPECT_EQ(app->Popup->Item(2).ShortCut, actions->GetAction(1002)->ShortCuts[0]);
  // The divider counts as an item, so About is 0 and Quit is 2.
  app->Popup->PerformClick(2);
  EXPECT_EQ(journal.Executed, std::vector<int32_t>{1002});

  // The bar follows the entries: a disabled entry, a second one, and back to one.
  journal.Disabled = {1000};
  // Adding an entry refreshes the whole bar, which is how the first one comes to show its disabled
  // state. An entry without a list of its own runs its action when it is clicked.
  bar->Add(actions->GetAction(1001), nullptr);
  ASSERT_EQ(services->MainCount, 2);
  EXPECT_TRUE(services->GetMainItem(0)->Disabled);
  services->GetMainItem(1)->OnClick(services->GetMainItem(1));
  EXPECT_EQ(journal.Executed.back(), 1001);
  TActionsList* one = actions->MakeActionsListI({1001});
  // The list replaces all earlier entries, it does not add to them: two become one.
  bar->SetActionsList(one, false);
  EXPECT_EQ(services->MainCount, 1);
  // The services outlive the helper, so the helper has to take its update callback away when it
  // goes; otherwise the services would keep calling a dead object.
  bar = nullptr;
  EXPECT_FALSE(services->OnMenuUpdate);
}

TEST(MainMenuBar, BatchedEntriesBuildOnTheLastEnd) {
  TRef<TActionsSet> actions = qxZylViewerActions::InitActions();
  TRef<TRecordingMenu> services = New<TRecordingMenu>();
  TRef<TMainMenuActionsHelper> bar = New<TMainMenuActionsHelper>(nullptr, services.Get());
  bar->BeginUpdate();
  bar->Add(actions->GetAction(1000), actions->MakeActionsListI({1001, -1, 1002}));
  // Between BeginUpdate and EndUpdate entries are only collected; the bar itself is built at the
  // end.
  EXPECT_EQ(services->MainCount, 0);
  bar->EndUpdate();
  EXPECT_EQ(services->MainCount, 1);
  EXPECT_EQ(bar->GetCount(), 1);
  EXPECT_EQ(bar->GetItem(0)->Action->Id, 1000);
  EXPECT_EQ(bar->GetItem(1), nullptr);
}

TEST(GlobalActionTable, GrowsByDoublingAndRefillsFreedSlots) {
  // The table is shared by the whole process and may already hold actions of other sets, so the
  // counts below are taken relative to what is there.
  const int32_t before = GlobalActionCount();
  TRef<TActionsSet> set = New<TActionsSet>(nullptr, u"Many");
  std::vector<TAction*> made;
  // At least 70 actions, more than the 64 places of the first table, so it must have doubled to
  // 128 or beyond.
  for (int32_t id = 1; id <= 70 + before; ++id) made.push_back(set->Reg(id, "a" + std::to_string(id), u""));
  const int32_t count = GlobalActionCount();
  EXPECT_GE(GlobalActionCapacity(), count);
  // A power of two has no bit in common with the number below it: 128 & 127 is 0, while 96 & 95
  // would be 64.
  EXPECT_EQ(GlobalActionCapacity() & (GlobalActionCapacity() - 1), 0);  // 64 doubled
  EXPECT_GE(GlobalActionCapacity(), 128);
  for (TAction* a : made) EXPECT_EQ(GetGlobalAction(a->GlobalIndex), a);

  // Actions that go give their slots back; the others keep theirs or take a freed one.
  TRef<TActionsSet> other = New<TActionsSet>(nullptr, u"Other");
  other->Reg(1, "first", u"");
  // Two more for a single registration: the new set brings an action of its own besides "first".
  EXPECT_EQ(GlobalActionCount(), count + 2);
  other = nullptr;
  EXPECT_EQ(GlobalActionCount(), count);
  for (TAction* a : made) EXPECT_EQ(GetGlobalAction(a->GlobalIndex), a);
  // A freed slot takes the last action.
  RemoveGlobalAction(made.front()->GlobalIndex);
  EXPECT_EQ(GlobalActionCount(), count - 1);
  EXPECT_EQ(GetGlobalAction(made.front()->GlobalIndex), made.back());
  // The moved action is told its new place, so its GlobalIndex still leads to itself. The removed
  // one keeps the old number, and for now both hold the same.
  EXPECT_EQ(made.back()->GlobalIndex, made.front()->GlobalIndex);
  made.front()->GlobalIndex = -1;  // out of the table already
}

}  // namespace
}  // namespace orv
