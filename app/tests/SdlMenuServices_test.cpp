// The desktop menu back end: native records built incrementally from descriptions, key
// equivalents, modal hiding, key dispatch through a window's main menu, and pop-ups through a
// test presenter, on SDL's offscreen driver.

#include "app/sdl/SdlMenuServices.h"

#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/qxForms.h"
#include "app/sdl/SdlApplication.h"
#include "app/sdl/SdlFormManager.h"
#include "app/sdl/SdlForms.h"
#include "app/tests/FakeDisplay.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Records the chosen items' values.
class TChoices : public TEventHandler {
 public:
  // Reads the value from the sending description, not from the event's integer; a sender that is
  // no TMenuDesc leaves no entry.
  void EventProc(TRefObject* sender, int32_t, TRefObject*) override {
    if (auto* menu = dynamic_cast<TMenuDesc*>(sender)) Values.push_back(menu->GetItemValue());
  }
  std::vector<int32_t> Values;
};

// Values count up from 1 by position, and a divider uses one up too: in A, -, C the item C has
// value 3. The tests rely on this when they name a chosen item by its number.
TRef<TMenuDesc> Menu(const std::vector<std::u16string>& captions) {
  TRef<TMenuDesc> m = New<TMenuDesc>(u"M");
  int32_t value = 1;
  for (const auto& c : captions) m->AddItemValue(c, value++, true);
  return m;
}

// Writes separators as "-" whatever their own title holds, so one comparison covers the order, the
// captions and the kind of every item.
std::vector<std::u16string> Titles(const TMyMenu* menu) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < menu->count(); ++i)
    out.push_back(menu->objectAtIndex(i)->isSeparatorItem() ? u"-" : menu->objectAtIndex(i)->Title);
  return out;
}

// Three updates of one menu are compared by pointer, not only by title, because a rebuild that
// made fresh items would show the same titles. The pointers taken after the first update stay
// usable only as long as the items are reused.
TEST(SdlMenuTest, RebuildsReuseNativeItemsByPosition) {
  auto mac = New<TSdlMenu>();
  auto desc = Menu({u"A", u"B", u"C"});
  UpdateMenu(mac.Get(), desc.Get(), {});
  ASSERT_EQ(mac->NativeMenu->count(), 3);
  EXPECT_FALSE(mac->NativeMenu->AutoEnablesItems);
  TNativeMenuItem* first = mac->NativeMenu->objectAtIndex(0);
  TNativeMenuItem* third = mac->NativeMenu->objectAtIndex(2);
  TSdlMenuItem* firstPair = mac->GetItem(0);

  // Only the middle entry changes its kind, so positions 0 and 2 must keep both their native items
  // and their pairs.
  auto divided = Menu({u"A", u"-", u"C"});
  UpdateMenu(mac.Get(), divided.Get(), {});
  EXPECT_EQ(Titles(mac->NativeMenu.Get()), (std::vector<std::u16string>{u"A", u"-", u"C"}));
  EXPECT_EQ(mac->NativeMenu->objectAtIndex(0), first);
  EXPECT_EQ(mac->NativeMenu->objectAtIndex(2), third);
  EXPECT_EQ(mac->GetItem(0), firstPair);
  EXPECT_TRUE(mac->NativeMenu->objectAtIndex(1)->isSeparatorItem());
  EXPECT_EQ(mac->GetItem(1)->Caption, u"-");
  EXPECT_EQ(mac->Desc, divided.Get());

  // And back: the separator becomes an item again.
  UpdateMenu(mac.Get(), desc.Get(), {});
  EXPECT_EQ(Titles(mac->NativeMenu.Get()), (std::vector<std::u16string>{u"A", u"B", u"C"}));
  // The item that replaces the separator must point back to the pair at its own index, since a
  // choice is reported through that owner.
  EXPECT_EQ(static_cast<TMyItem*>(mac->NativeMenu->objectAtIndex(1))->Owner, mac->GetItem(1));

  // Shrinking from three items to one removes them from the end; the item at position 0 is still
  // the one made by the first update.
  UpdateMenu(mac.Get(), Menu({u"A"}).Get(), {});
  EXPECT_EQ(mac->NativeMenu->count(), 1);
  EXPECT_EQ(mac->GetItemsCount(), 1);
  EXPECT_EQ(mac->NativeMenu->objectAtIndex(0), first);

  // A native item that outlives its menu (held by a presenter) reports nothing.
  TRef<TNativeMenuItem> kept(first);
  // Freeing the menu clears the owner of items that others still hold. Performing such an item
  // then answers false instead of following a pointer to a freed pair.
  mac = nullptr;
  EXPECT_FALSE(PerformNativeItem(kept.Get()));
  EXPECT_EQ(static_cast<TMyItem*>(kept.Get())->Owner, nullptr);
}

// Each item of the description covers one case: a checked item with a shortcut, a disabled one,
// one with an empty sub-menu and one with a filled sub-menu. The last argument of the setters is
// the index of the item they change.
TEST(SdlMenuTest, ItemsCarryStateShortcutsAndSubMenus) {
  auto desc = Menu({u"&Open", u"Save && close", u"Recent", u"More"});
  desc->SetShortCut(65, {ssCtrl, ssShift}, 0)->SetState(MIS_CHECKED, 0);
  desc->Items[1].Disabled = true;
  desc->SetSubMenu(New<TMenuDesc>(u"Empty"), 2)->SetShortCut(82, {ssAlt}, 2);
  desc->SetSubMenu(Menu({u"X", u"Y"}), 3)->SetShortCut(77, {ssCtrl}, 3);
  auto mac = New<TSdlMenu>();
  UpdateMenu(mac.Get(), desc.Get(), {});
  TMyMenu* native = mac->NativeMenu.Get();
  // Both ampersands of a doubled pair are removed, which leaves the two spaces around them in
  // "Save  close".
  EXPECT_EQ(Titles(native), (std::vector<std::u16string>{u"Open", u"Save  close", u"Recent", u"More"}));
  const TNativeMenuItem* open = native->objectAtIndex(0);
  EXPECT_EQ(open->KeyEquivalent, u"a");
  // Virtual key 65 becomes the lower-case letter a, with Shift kept in the mask, and ssCtrl
  // becomes the Command bit.
  EXPECT_EQ(open->ModifierMask, MOD_MASK_COMMAND | MOD_MASK_SHIFT);
  EXPECT_EQ(open->State, 1);
  EXPECT_TRUE(open->HasAction);
  EXPECT_EQ(open->Target, mac->Delegate.Get());
  EXPECT_FALSE(native->objectAtIndex(1)->Enabled);
  // An empty sub-menu makes a plain item that keeps its shortcut.
  const TNativeMenuItem* recent = native->objectAtIndex(2);
  EXPECT_FALSE(recent->Submenu);
  EXPECT_EQ(recent->KeyEquivalent, u"r");
  EXPECT_EQ(recent->ModifierMask, MOD_MASK_OPTION);
  // A sub-menu with items drops the shortcut and nests its own native menu.
  const TNativeMenuItem* more = native->objectAtIndex(3);
  ASSERT_TRUE(more->Submenu);
  // No shortcut is a string of one NUL character, not an empty string, so code that tests the
  // equivalent for emptiness would misread it.
  EXPECT_EQ(more->KeyEquivalent, std::u16string(1, u'\0'));
  EXPECT_EQ(Titles(more->Submenu.Get()), (std::vector<std::u16string>{u"X", u"Y"}));
  // The pair's sub-menu and the native item share one native menu object, so later updates through
  // the pair show in the item without being attached again.
  EXPECT_EQ(mac->GetItem(3)->SubMenu->NativeMenu.Get(), more->Submenu.Get());

  // Emptying the sub-menu turns it back into a plain item.
  desc->Items[3].SubMenu->Clear();
  // The update works on the menu in place, so the native pointer taken before it is still valid.
  // The description kept its shortcut all along, and key 77 therefore returns as m once no
  // sub-menu suppresses it.
  UpdateMenu(mac.Get(), desc.Get(), {});
  EXPECT_FALSE(native->objectAtIndex(3)->Submenu);
  EXPECT_FALSE(mac->GetItem(3)->SubMenu);
  EXPECT_EQ(native->objectAtIndex(3)->KeyEquivalent, u"m");
}

// The table takes both ends of each range and keys just outside. Function keys map by offset: 112
// gives 0xF704, and 135, which is 23 further, gives 0xF71B, while 136 falls out of the range and
// gives a question mark. Keys 0 and 32 give the NUL character.
TEST(SdlMenuTest, KeyEquivalentsModifiersAndCaptions) {
  const struct {
    uint16_t Key;
    char16_t Equivalent;
  } keys[] = {{0, 0},       {32, 0},      {33, 0xF72C}, {34, 0xF72D},  {36, u'?'},    {37, 0xF702},
              {38, 0xF700}, {39, 0xF703}, {40, 0xF701}, {45, 0xF727},  {46, 0xF728},  {48, u'0'},
              {57, u'9'},   {65, u'a'},   {90, u'z'},   {112, 0xF704}, {135, 0xF71B}, {136, u'?'},
              {186, u';'},  {187, u'+'},  {188, u','},  {189, u'-'},   {190, u'.'},   {191, u'?'}};
  for (const auto& k : keys) EXPECT_EQ(KeyEquivalentOf(k.Key), std::u16string(1, k.Equivalent)) << k.Key;
  // Ctrl and Cmd trade places: ssCtrl gives the Command mask and ssCmd the Control mask.
  EXPECT_EQ(ModifierMaskOf({ssCmd}), MOD_MASK_CONTROL);
  EXPECT_EQ(ModifierMaskOf({ssCtrl}), MOD_MASK_COMMAND);
  // ssLeft is a mouse button state in the same set, and it adds nothing to the mask.
  EXPECT_EQ(ModifierMaskOf({ssAlt, ssShift, ssLeft}), MOD_MASK_OPTION | MOD_MASK_SHIFT);
  EXPECT_EQ(StripAmpersands(u"&File"), u"File");
  // A doubled ampersand is not an escape for a literal one here: each ampersand goes, also one at
  // the end.
  EXPECT_EQ(StripAmpersands(u"A&&B&"), u"AB");
  EXPECT_EQ(StripAmpersands(u"&&"), u"");
}

TEST(SdlMenuTest, UnitStartInstallsTheFactory) {
  // The test makes no set-up call first, so the factory must already be in place when the tests
  // start.
  EXPECT_EQ(AllocMenuServices, &AllocSdlMenuServices);
  // A handle without a window: a working service that shows no pop-up.
  TRef<TMenuServices> services = AllocMenuServices(999999);
  ASSERT_TRUE(services);
  auto choices = New<TChoices>();
  auto menu = Menu({u"A"});
  menu->AddCallback(choices.Get(), false, 1);
  services->TrackPopup(0, 0, menu.Get());
  EXPECT_TRUE(choices->Values.empty());
}

// Chooses one item of every pop-up it is asked to show and remembers where.
class TTestPresenter : public TMenuPresenter {
 public:
  // The choice is performed inside the call, as a blocking pop-up would do it, so callers can
  // check the result as soon as the pop-up request returns. With Choose at -1, or past the last
  // item, the call is only recorded.
  void PopUpMenu(TMyMenu* menu, TViewWrapper* view, int32_t x, int32_t y) override {
    Shown.push_back({x, y});
    Views.push_back(view);
    Heights.push_back(menu->size());
    if (Choose >= 0 && Choose < menu->count()) PerformNativeItem(menu->objectAtIndex(Choose));
  }
  std::vector<std::pair<int32_t, int32_t>> Shown;
  std::vector<TViewWrapper*> Views;
  std::vector<int32_t> Heights;
  int32_t Choose = -1;
};

// Journals only keys that go down, so one press and release counts once. Close queries are counted
// and answered with caNone, which keeps the window open for the rest of the test.
class TKeyForm : public TQxForm {
 public:
  TKeyForm() : TQxForm(&AllocSdlFormControllerProc) {}
  void KeyPress(TShiftState, uint16_t& key, TKeyAction action) override {
    if (action == kDown) Keys.push_back(key);
  }
  void CloseQuery(TQxCloseAction& action) override {
    ++CloseQueries;
    action = caNone;
  }
  TSdlFormController* Sdl() const { return static_cast<TSdlFormController*>(GetController()); }
  std::vector<uint16_t> Keys;
  int CloseQueries = 0;
};

// Sets up an application, a form and a menu service tied to that form by its window handle. The
// order matters: the application comes first, then the monitor list is refreshed, and only then is
// the form made.
class SdlMenuServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FApplication = New<TSdlApplication>();
    FApplication->Initialize();
    FDisplay.Fake->Displays = {{1, {0, 0, 1024, 768}, {1024, 768}, 24, 60}};
    // The application listed the monitors when it started: the test's desktop changed since.
    Screen()->UpdateInfo();
    // SDL keeps the modifier state for the whole process, so keys left down by an earlier test
    // would otherwise leak into this one.
    SDL_SetModState(KMOD_NONE);
    Form = New<TKeyForm>();
    FServices = New<TSdlMenuServices>(Form->GetController()->GetHandle());
  }
  void TearDown() override {
    // The presenters are locals of the test bodies and are gone by now, so the global pointer must
    // not outlive them.
    MenuPresenter = nullptr;
    // The service goes before the windows, because it has hooks in the form's controller.
    FServices = nullptr;
    for (const auto& entry : CocoaFormList)
      if (auto* w = dynamic_cast<TViewWrapper*>(entry.Get())) w->ReleaseWindow();
    // Drops SDL's own pending events so that the next test does not receive them; the range ends
    // just below the user events, which stay queued.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_USEREVENT - 1);
  }
  // Hands a key-down and then a key-up straight to the form's wrapper, past SDL's queue, so the
  // effects can be checked on return. Only the scan code and the modifiers describe the key; the
  // key symbol stays zero.
  void Press(SDL_Scancode sc, uint16_t mod) {
    for (const uint32_t type : {uint32_t(SDL_KEYDOWN), uint32_t(SDL_KEYUP)}) {
      SDL_Event e{};
      e.type = type;
      e.key.windowID = SDL_GetWindowID(Form->Sdl()->GetWindow());
      e.key.keysym.scancode = sc;
      e.key.keysym.mod = mod;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      Form->Sdl()->GetWrapper()->HandleEvent(e);
    }
  }
  // A bar of File (Quit = Ctrl+Q, value 1), Edit (Copy = Ctrl+C, value 2) and Help.
  void BuildBar() {
    auto file = New<TMenuDesc>(u"File");
    file->AddItemValue(u"&Quit", 1, true)->SetShortCutStr(u"Ctrl+Q", 0x7FFFFFFF);
    file->AddCallback(FChoices.Get(), false, 1);
    auto edit = New<TMenuDesc>(u"Edit");
    edit->AddItemValue(u"Copy", 2, true)->SetShortCut('C', {ssCtrl}, 0x7FFFFFFF);
    edit->AddCallback(FChoices.Get(), false, 1);
    FServices->BeginUpdate();
    // Detach gives up the local reference, so file and edit must not be used after they are added.
    FServices->Add(u"&File", file.Detach(), true);
    FServices->Add(u"&Edit", edit.Detach(), true);
    FServices->Add(u"Help", nullptr, false);
    FServices->EndUpdate();
  }
  std::vector<bool> BarHidden() const {
    std::vector<bool> out;
    TMyMenu* bar = FServices->MainMenu->NativeMenu.Get();
    for (int32_t i = 0; i < bar->count(); ++i) out.push_back(bar->objectAtIndex(i)->Hidden);
    return out;
  }

  test::TFakeDisplayScope FDisplay;
  TRef<TSdlApplication> FApplication;
  TRef<TKeyForm> Form;
  TRef<TSdlMenuServices> FServices;
  TRef<TChoices> FChoices = New<TChoices>();
};

TEST_F(SdlMenuServicesTest, MainMenuIsBuiltAndInstalled) {
  BuildBar();
  TMyMenu* bar = FServices->MainMenu->NativeMenu.Get();
  EXPECT_EQ(AppMainMenu, bar);
  EXPECT_EQ(bar->Title, u"Menu1");
  EXPECT_EQ(Titles(bar), (std::vector<std::u16string>{u"File", u"Edit", u"Help"}));
  ASSERT_TRUE(bar->objectAtIndex(0)->Submenu);
  TMyMenu* fileMenu = bar->objectAtIndex(0)->Submenu.Get();
  EXPECT_EQ(fileMenu->Title, u"File");
  EXPECT_EQ(Titles(fileMenu), (std::vector<std::u16string>{u"Quit"}));
  EXPECT_FALSE(bar->objectAtIndex(2)->Submenu);

  // A drop-down about to open asks the owner to refresh.
  int updates = 0;
  // The service keeps a pointer to this local counter, which works because the service is released
  // at the end of the test, before the counter goes.
  struct TCount {
    int* N;
    void Call(TRefObject*) { ++*N; }
  } count{&updates};
  FServices->OnMenuUpdate = TNotifyEvent::Of<&TCount::Call>(&count);
  // Announces the opening by hand, as no menu is really shown, and passes the drop-down rather
  // than the bar.
  MenuWillOpen(fileMenu);
  EXPECT_EQ(updates, 1);
  PerformNativeItem(fileMenu->objectAtIndex(0));
  EXPECT_EQ(FChoices->Values, (std::vector<int32_t>{1}));

  // Captions and removal reach the native bar.
  FServices->GetMainItem(2)->SetCaption(u"&Info");
  EXPECT_EQ(Titles(bar), (std::vector<std::u16string>{u"File", u"Edit", u"Info"}));
  FServices->Delete(1);
  EXPECT_EQ(Titles(bar), (std::vector<std::u16string>{u"File", u"Info"}));
  // Inserting keeps bar, pairs and items in one order.
  FServices->Insert(1, u"&View", Menu({u"Zoom"}).Detach(), true);
  EXPECT_EQ(Titles(bar), (std::vector<std::u16string>{u"File", u"View", u"Info"}));
  EXPECT_EQ(FServices->MainMenu->GetItem(1)->Caption, u"&View");
  EXPECT_EQ(Titles(bar->objectAtIndex(1)->Submenu.Get()), (std::vector<std::u16string>{u"Zoom"}));
  // Releasing the service also clears the global main menu, which would otherwise point to a freed
  // bar.
  FServices = nullptr;
  EXPECT_EQ(AppMainMenu, nullptr);
}

// The hook is called twice with true to stand for nested modal runs. Hiding is counted: the first
// false leaves one run open and changes nothing, and only the second restores the bar. The first
// bar item stays visible throughout.
TEST_F(SdlMenuServicesTest, ModalRunsHideTheBarAndItsShortcuts) {
  BuildBar();
  ASSERT_TRUE(Form->Sdl()->MenuHook);
  Form->Sdl()->MenuHook(true);
  Form->Sdl()->MenuHook(true);
  EXPECT_EQ(BarHidden(), (std::vector<bool>{false, true, true}));
  TMyMenu* editMenu = FServices->MainMenu->NativeMenu->objectAtIndex(1)->Submenu.Get();
  EXPECT_FALSE(editMenu->objectAtIndex(0)->HasAction);
  Press(SDL_SCANCODE_C, KMOD_LCTRL);  // the hidden drop-down has no actions
  EXPECT_TRUE(FChoices->Values.empty());
  Form->Sdl()->MenuHook(false);
  EXPECT_EQ(BarHidden(), (std::vector<bool>{false, true, true}));
  Form->Sdl()->MenuHook(false);
  EXPECT_EQ(BarHidden(), (std::vector<bool>{false, false, false}));
  // The drop-down object is the same one as before the modal run; its action and its key
  // equivalent are put back on it, so the Ctrl+C that did nothing above now reports value 2.
  EXPECT_TRUE(editMenu->objectAtIndex(0)->HasAction);
  EXPECT_EQ(editMenu->objectAtIndex(0)->KeyEquivalent, u"c");
  Press(SDL_SCANCODE_C, KMOD_LCTRL);
  EXPECT_EQ(FChoices->Values, (std::vector<int32_t>{2}));
}

// A key is offered to the main menu first, then to the window's own shortcuts and the form. Each
// step below takes away one reason for the menu to accept a key and checks who gets it instead.
TEST_F(SdlMenuServicesTest, MenuShortcutsFireBeforeKeyPress) {
  BuildBar();
  Press(SDL_SCANCODE_Q, KMOD_LCTRL);
  EXPECT_EQ(FChoices->Values, (std::vector<int32_t>{1}));
  EXPECT_EQ(Form->CloseQueries, 0);  // the menu took Ctrl+Q before the window's own shortcut
  EXPECT_TRUE(Form->Keys.empty());
  Press(SDL_SCANCODE_X, KMOD_LCTRL);  // no item: the form gets it
  EXPECT_EQ(Form->Keys, (std::vector<uint16_t>{'X'}));
  // A disabled item does not take its key.
  FServices->GetMainItem(1)->Popup->Items[0].Disabled = true;
  // Setting the flag in the description does not touch the native item; UpdPopup carries the
  // change over.
  FServices->GetMainItem(1)->UpdPopup();
  Press(SDL_SCANCODE_C, KMOD_LCTRL);
  EXPECT_EQ(FChoices->Values, (std::vector<int32_t>{1}));
  EXPECT_EQ(Form->Keys, (std::vector<uint16_t>{'X', 'C'}));
  // Nor do the items under a disabled bar item.
  FServices->GetMainItem(0)->SetDisabled(true);
  EXPECT_FALSE(FServices->MainMenu->NativeMenu->objectAtIndex(0)->Enabled);
  Press(SDL_SCANCODE_Q, KMOD_LCTRL);
  EXPECT_EQ(FChoices->Values, (std::vector<int32_t>{1}));
  // Quit itself is still enabled, but its bar item is not, so the key passes on to the window and
  // raises a close query. The form's key list is not what proves this; the counter is.
  EXPECT_EQ(Form->CloseQueries, 1);  // the window's own Ctrl+Q again
  // Gone with the service.
  FServices = nullptr;
  // Both hooks must be empty now, since calling either would reach a freed service.
  EXPECT_FALSE(Form->Sdl()->MenuKeyHook);
  EXPECT_FALSE(Form->Sdl()->MenuHook);
}

TEST_F(SdlMenuServicesTest, PopupsAreShownByThePresenterAtTheirPosition) {
  auto menu = Menu({u"One", u"Two"});
  menu->AddCallback(FChoices.Get(), false, 1);
  FServices->TrackPopup(0, 0, menu.Get());  // no presenter: nothing shown
  EXPECT_TRUE(FChoices->Values.empty());
  // The native menu is built even when there is nothing to show it, so its contents can be checked
  // without a presenter.
  ASSERT_TRUE(FServices->PopupMenu);
  EXPECT_EQ(FServices->PopupMenu->NativeMenu->count(), 2);

  auto presenter = New<TTestPresenter>();
  presenter->Choose = 1;
  MenuPresenter = presenter.Get();
  int left = 0, top = 0, w = 0, h = 0;
  SDL_GetWindowPosition(Form->Sdl()->GetWindow(), &left, &top);
  SDL_GetWindowSize(Form->Sdl()->GetWindow(), &w, &h);
  // The window must be taller than the menu plus the offset, or the first pop-up would also be
  // lifted to the minimum position and the two cases could not be told apart.
  ASSERT_GT(h, 2 * MENU_ROW_HEIGHT + 20);
  // Ten pixels below the window's top edge and five right of its left edge.
  FServices->TrackPopup(left + 5, top + 10, menu.Get());
  EXPECT_EQ(FChoices->Values, (std::vector<int32_t>{2}));  // reported before TrackPopup returned
  // At the bottom of the screen: below the menu's height, so placed at that height + 2.
  presenter->Choose = -1;
  FServices->TrackPopup(left, 768, menu.Get());
  // The request made before a presenter was set is not among the two.
  ASSERT_EQ(presenter->Shown.size(), 2u);
  EXPECT_EQ(presenter->Views[0], Form->Sdl()->GetWrapper());
  EXPECT_EQ(presenter->Heights[0], 2 * MENU_ROW_HEIGHT);
  // The vertical position is counted up from the window's bottom edge, with 2 added. In a window
  // 600 high, a point 10 below the top gives 600 - 10 + 2 = 592.
  EXPECT_EQ(presenter->Shown[0], (std::pair<int32_t, int32_t>{5, h - 10 + 2}));
  // The horizontal position is 0 because the request lies on the window's left edge. The vertical
  // one no longer depends on the window's height, only on the two rows.
  EXPECT_EQ(presenter->Shown[1], (std::pair<int32_t, int32_t>{0, 2 * MENU_ROW_HEIGHT + 2}));
}

TEST_F(SdlMenuServicesTest, PopupRequestsRunThroughTheEventLoop) {
  auto presenter = New<TTestPresenter>();
  presenter->Choose = 0;
  MenuPresenter = presenter.Get();
  auto menu = Menu({u"One"});
  menu->AddCallback(FChoices.Get(), false, 1);
  FServices->ShowPopup(10, 10, menu.Get(), false);
  // The request counts as shown from the moment it is made, before the loop has run and the
  // presenter was called.
  EXPECT_TRUE(FServices->IsPopupShown());
  // The rounds are limited so that a request that is never served fails the test instead of
  // hanging it.
  for (int i = 0; i < 4 && FServices->IsPopupShown(); ++i) App->ProcessMessages();
  EXPECT_FALSE(FServices->IsPopupShown());
  EXPECT_EQ(FChoices->Values, (std::vector<int32_t>{1}));
}

}  // namespace
}  // namespace orv
