// Menus on the desktop, on SDL's offscreen driver: the one-line editor's context menu and a main-menu
// drop-down shown by the presenter as pop-up menus at their place, chosen by a click, left with
// Escape, with disabled items and nested drop-downs; and once on a real X server (an Xvfb of the
// test's own), a pop-up menu as a borderless window chosen with a click.

#include "dialogs/qxPopupMenuPresenter.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "app/qxClipbrd.h"
#include "app/sdl/SdlForms.h"
#include "app/sdl/SdlMenuServices.h"
#include "dialogs/qxFrameEdit.h"
#include "dialogs/tests/DialogTestSupport.h"
#include "testsupport/VirtualX.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

constexpr uint16_t vkEscape = 27;

// Records the chosen items' values.
class TChoices : public TEventHandler {
 public:
  void EventProc(TRefObject* sender, int32_t, TRefObject*) override {
    if (auto* menu = dynamic_cast<TMenuDesc*>(sender)) Values.push_back(menu->GetItemValue());
  }
  std::vector<int32_t> Values;
};

TPopupMenuPresenter* Presenter() {
  return dynamic_cast<TPopupMenuPresenter*>(MenuPresenter);
}

TServiceForm* WindowOf(TPopupMenu* menu) {
  auto* s = dynamic_cast<TDrawFormServices*>(menu->Window.Get());
  return s ? s->GetForm() : nullptr;
}

// The row whose text is Text; -1.
int32_t RowOf(TPopupMenu* menu, const std::u16string& text) {
  TFrameList* list = menu->GetList();
  for (int32_t i = 0; list && i < list->GetCount(); ++i)
    if (list->GetItem(i)->GetText() == text) return i;
  return -1;
}

// A click in the middle of row I through the pop-up window's own mouse routing.
void ClickRow(TPopupMenu* menu, int32_t i) {
  menu->Window->Update();
  const TRect b = menu->GetList()->GetItem(i)->GetBounds();
  const TPoint o = menu->ListBox->GetOrigin();
  const TPoint p{o.X + (b.Left + b.Right) / 2, o.Y + (b.Top + b.Bottom) / 2};
  TServiceForm* w = WindowOf(menu);
  w->Mouse(TShiftState{}, p.X, p.Y, 0, mMove);
  w->Mouse(TShiftState{ssLeft}, p.X, p.Y, 1, mDown);
  w->Mouse(TShiftState{}, p.X, p.Y, 1, mUp);
}

// Runs Input once the presenter shows Depth menus (the run loop may take other posted calls first);
// a menu that never comes up fails the test.
void WhenShown(size_t depth, std::function<void(TPopupMenuPresenter*)> input, int32_t tries = 200) {
  test::Later([depth, input = std::move(input), tries]() mutable {
    TPopupMenuPresenter* p = Presenter();
    if (!p || p->Shown.size() < depth) {
      if (tries > 0)
        WhenShown(depth, std::move(input), tries - 1);
      else
        ADD_FAILURE() << "no menu came up";
      return;
    }
    input(p);
  });
}

class DesktopMenus : public test::TPopupOwnerTest {
 protected:
  void SetUp() override {
    TPopupOwnerTest::SetUp();
    // Tall enough for the edit menu below the pointer: the back end keeps a menu above the
    // window's bottom edge.
    if (!OpenOnFullHdMonitor(300, 400)) return;
    App->ProcessMessages();
    FEdit = AllocFrameEdit(Root()->AddFrame(), u"edit");
    FEdit->SetBoundsRect(TRect{20, 20, 220, 44});
    FEdit->SetText(u"Hello world");
    FEdit->fEdit->SetFocus();
    FWindow->Update();
  }
  void TearDown() override {
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
    FEdit = nullptr;
    TPopupOwnerTest::TearDown();
  }
  // Right button up over the editor at (X, Y) in window coordinates; runs the loop until the menu
  // the press asked for has been shown and has closed.
  void RightClick(int32_t x, int32_t y) {
    Form()->Mouse(TShiftState{}, x, y, 0, mMove);
    Form()->Mouse(TShiftState{ssRight}, x, y, 4, mDown);
    Form()->Mouse(TShiftState{}, x, y, 4, mUp);
    test::TWatchdog dog(60, "the context menu's run");
    const int32_t before = FSeen;
    for (int32_t i = 0; i < 20 && (FSeen == before || !Presenter()->Shown.empty()); ++i)
      App->ProcessMessages();
  }
  // Input for the next menu, counted in Seen.
  void Expect(std::function<void(TPopupMenuPresenter*)> input) {
    WhenShown(1, [this, input = std::move(input)](TPopupMenuPresenter* p) {
      ++FSeen;
      input(p);
    });
  }
  TRef<TFrameEdit> FEdit;
  int32_t FSeen = 0;
};

TEST_F(DesktopMenus, TheEditorsContextMenuOpensAtThePointerAndActs) {
  ASSERT_NE(Presenter(), nullptr) << "installed at the unit start";
  FEdit->fEdit->SetSel(3, 3);
  TPoint menuAt{0, 0};
  std::vector<std::u16string> rows;
  bool cutEnabled = true;
  Expect([&](TPopupMenuPresenter* p) {
    TPopupMenu* m = p->Shown[0];
    const TRect b = m->Window->GetBoundsRect();
    menuAt = TPoint{b.Left, b.Top};
    for (int32_t i = 0; i < m->GetList()->GetCount(); ++i)
      rows.push_back(m->GetList()->GetItem(i)->GetText());
    cutEnabled = m->GetList()->GetItem(RowOf(m, u"Cut"))->GetEnabled();
    ClickRow(m, RowOf(m, u"Select All"));
  });
  RightClick(60, 30);
  ASSERT_EQ(FSeen, 1);
  EXPECT_EQ(menuAt, Root()->ClientToAbsolute(60, 30)) << "at the pointer";
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"Undo", u"Redo", u"", u"Cut", u"Copy", u"Paste", u"Delete",
                                               u"", u"Select All"}));
  EXPECT_FALSE(cutEnabled) << "nothing selected: Cut is disabled";
  EXPECT_EQ(FEdit->fEdit->GetSelText(), u"Hello world");
  EXPECT_TRUE(Presenter()->Shown.empty());

  // Cut: the selection goes to the clipboard and out of the text.
  ASSERT_NE(Clipboard, nullptr);
  Clipboard->SetText(u"");
  FEdit->fEdit->SetSel(11, 6);
  Expect([&](TPopupMenuPresenter* p) {
    TPopupMenu* m = p->Shown[0];
    ClickRow(m, RowOf(m, u"Cut"));
  });
  RightClick(60, 30);
  ASSERT_EQ(FSeen, 2);
  EXPECT_EQ(Clipboard->GetAsWideText(), u"world");
  EXPECT_EQ(FEdit->GetText(), u"Hello ");

  // Escape chooses nothing; neither does a click on a disabled row.
  FEdit->fEdit->SetSel(0, 0);
  Expect([&](TPopupMenuPresenter* p) {
    TPopupMenu* m = p->Shown[0];
    ClickRow(m, RowOf(m, u"Delete"));
    EXPECT_EQ(p->Shown.size(), 1u) << "a disabled row takes no click";
    EXPECT_TRUE(Key(vkEscape, kDown));
  });
  RightClick(60, 30);
  ASSERT_EQ(FSeen, 3);
  EXPECT_EQ(FEdit->GetText(), u"Hello ");
  EXPECT_EQ(FEdit->fEdit->GetSelText(), u"");
  EXPECT_EQ(Clipboard->GetAsWideText(), u"world");
}

TEST_F(DesktopMenus, AMainMenuDropDownReportsToItsCallbacksWithNestedDropDowns) {
  auto* services = dynamic_cast<TSdlMenuServices*>(FWindow->GetMenu());
  ASSERT_NE(services, nullptr);
  TRef<TChoices> choices = New<TChoices>();
  TRef<TMenuDesc> more = New<TMenuDesc>(u"More");
  more->AddItemValue(u"Deep", 7, true);
  more->AddCallback(choices.Get(), false, 1);
  TRef<TMenuDesc> file = New<TMenuDesc>(u"File");
  file->AddItemValue(u"&Open", 1, true)
      ->AddDiv()
      ->AddItemValue(u"Close", 2, true)
      ->AddItemValue(u"Gone", 3, true);
  file->Items[3].Disabled = true;
  file->AddSubMenu(std::move(more), u"More", u"", true);
  file->AddCallback(choices.Get(), false, 1);
  services->Add(u"&File", file.Detach(), true);
  int32_t updates = 0;
  struct TCount {
    int32_t* N;
    void Call(TRefObject*) { ++*N; }
  } count{&updates};
  services->OnMenuUpdate = TNotifyEvent::Of<&TCount::Call>(&count);
  ASSERT_NE(services->MainMenu->GetItem(0), nullptr);
  TSdlMenuItem* bar = services->MainMenu->GetItem(0);
  ASSERT_TRUE(bar->NativeItem && bar->NativeItem->Submenu);
  TMyMenu* drop = bar->NativeItem->Submenu.Get();
  auto* sdl = dynamic_cast<TSdlFormController*>(Form()->GetController());
  ASSERT_NE(sdl, nullptr);
  const TPoint at = Root()->ClientToAbsolute(0, 0);

  std::vector<std::u16string> rows;
  WhenShown(1, [&](TPopupMenuPresenter* p) {
    TPopupMenu* m = p->Shown[0];
    for (int32_t i = 0; i < m->GetList()->GetCount(); ++i)
      rows.push_back(m->GetList()->GetItem(i)->GetText());
    EXPECT_FALSE(m->GetList()->GetItem(3)->GetEnabled());
    ClickRow(m, RowOf(m, u"Close"));
  });
  {
    test::TWatchdog dog(60, "the drop-down's run");
    Presenter()->PopUpDropDown(drop, sdl->GetWrapper(), at);
  }
  EXPECT_EQ(updates, 1) << "the owner was told it opens";
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"Open", u"", u"Close", u"Gone", u"More \u25B8"}));
  EXPECT_EQ(choices->Values, (std::vector<int32_t>{2}));

  // The drop-down row opens its menu beside it; its item closes both.
  TPoint nestedAt{0, 0}, rowRight{0, 0};
  WhenShown(1, [&](TPopupMenuPresenter* p) {
    TPopupMenu* m = p->Shown[0];
    TFrameListItem* row = m->GetList()->GetItem(RowOf(m, u"More \u25B8"));
    rowRight = row->ClientToAbsolute(row->GetWidth(), 0);
    WhenShown(2, [&](TPopupMenuPresenter* q) {
      const TRect b = q->Shown[1]->Window->GetBoundsRect();
      nestedAt = TPoint{b.Left, b.Top};
      EXPECT_TRUE(p->Shown[0]->Window->GetVisible()) << "the outer menu stays up";
      ClickRow(q->Shown[1], 0);
    });
    ClickRow(m, RowOf(m, u"More \u25B8"));
  });
  {
    test::TWatchdog dog(60, "the nested drop-down's run");
    Presenter()->PopUpDropDown(drop, sdl->GetWrapper(), at);
  }
  EXPECT_EQ(nestedAt, rowRight);
  EXPECT_EQ(choices->Values, (std::vector<int32_t>{2, 7}));
  EXPECT_TRUE(Presenter()->Shown.empty());
  services->OnMenuUpdate = {};
}

// The X11 half of the test below, run only in a process of its own that the test starts.
TEST(DesktopMenusX11Child, ClickOnX11) {
  if (!std::getenv("ORV_MENU_X11_CHILD")) GTEST_SKIP() << "runs only as the child of the X11 menu test";
  alarm(120);  // a child that cannot finish ends instead of hanging its parent
  if (!test::StartWindows()) {
    std::printf("no video\n");
    std::fflush(stdout);
    return;
  }
  test::UseTestFonts();
  TRef<TFormServices> owner = AllocFrameForm(ffs_Standard, false);
  owner->SetBoundsRect(TRect{50, 50, 350, 250});
  owner->Show();
  TRef<TPopupMenu> menu = New<TPopupMenu>(owner.Get());
  menu->AddItem(u"First");
  menu->AddItem(u"Second");
  menu->AddItem(u"Third");
  menu->UpdateSize(120);
  if (!menu->PopupAtPos(owner.Get(), TPoint{100, 100})) {
    std::printf("not shown\n");
    std::fflush(stdout);
    return;
  }
  auto* form = dynamic_cast<TDrawFormServices*>(menu->Window.Get())->GetForm();
  SDL_Window* w = dynamic_cast<TSdlFormController*>(form->GetController())->GetWindow();
  const uint32_t flags = SDL_GetWindowFlags(w);
  std::printf("borderless=%d shown=%d\n", (flags & SDL_WINDOW_BORDERLESS) ? 1 : 0,
              (flags & SDL_WINDOW_SHOWN) ? 1 : 0);
  // The click as the server delivers it: a move, a press and a release over the second row.
  const TRect b = menu->GetList()->GetItem(1)->GetBounds();
  const TPoint o = menu->ListBox->GetOrigin();
  const int32_t x = o.X + (b.Left + b.Right) / 2, y = o.Y + (b.Top + b.Bottom) / 2;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(w);
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
  for (const uint32_t type : {uint32_t(SDL_MOUSEBUTTONDOWN), uint32_t(SDL_MOUSEBUTTONUP)}) {
    SDL_Event c{};
    c.type = type;
    c.button.windowID = SDL_GetWindowID(w);
    c.button.button = SDL_BUTTON_LEFT;
    c.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    c.button.clicks = 1;
    c.button.x = x;
    c.button.y = y;
    SDL_PushEvent(&c);
  }
  for (int i = 0; i < 500 && menu->Window->GetVisible(); ++i) App->ProcessMessages();
  std::printf("closed=%d chosen=%s\n", menu->Window->GetVisible() ? 0 : 1,
              menu->ClickedItem && menu->ClickedItem->GetText() == u"Second" ? "Second" : "none");
  std::fflush(stdout);
  FreePopupForm(menu);
  owner = nullptr;
}

// A pop-up menu on a real X server is a borderless pop-up window, and a click on a row chooses it.
TEST(DesktopMenusX11, APopupMenuIsABorderlessWindowChosenWithAClick) {
  std::string output, skip;
  const bool ran =
      test::RunSelfOnTestDisplay("DesktopMenusX11Child.ClickOnX11", {"ORV_MENU_X11_CHILD=1"}, output, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(ran) << output;
  EXPECT_NE(output.find("borderless=1 shown=1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("closed=1 chosen=Second\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace orv
