// A toolkit window on the desktop's SDL controller, driven by SDL events fed to its window wrapper
// as the application layer receives them: presses and keys reach the controls, and the input
// method's caret arrives in window-client coordinates.

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/sdl/SdlForms.h"
#include "app/tests/FakeDisplay.h"
#include "app/tests/InputClientSupport.h"
#include "toolkit/qxDrawFormServices.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv {
namespace {

// Stands in the window as the control under test and keeps what reaches it: mouse events with
// positions as delivered, and key codes for presses and releases alike.
class TInputProbe : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void DoMouse(qxDrawFrameUtils::TMouseData* m) override {
    TFrameControl::DoMouse(m);
    Presses.push_back(TSeen{m->Action, m->Button, m->Pos});
  }
  void DoKeyboard(TKeyboardData* key) override {
    Keys.push_back(key->Key);
    // Marks each key as dealt with and does not call the base, so the probe is the end of its way.
    key->Handled = true;
  }
  struct TSeen {
    TMouseAction Action;
    int32_t Button;
    TPoint Pos;
  };
  std::vector<TSeen> Presses;
  std::vector<uint16_t> Keys;
};

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::StartWindows()) GTEST_SKIP() << "no video";
    // One display with room for the window placed below.
    Display.Fake->Displays = {{1, {0, 0, 1024, 768}, {1024, 768}, 24, 60}};
    FreeScreen();
    TRef<TFormServices> s = AllocFrameForm(ffs_Standard, false);
    Services = TRef<TDrawFormServices>(static_cast<TDrawFormServices*>(s.Get()));
    Services->FreeOnClose = false;
    Services->SetBoundsRect(TRect{60, 50, 260, 170});
    // Its corner at 20, 10 in the root is what the tests subtract: a press at window position 30,
    // 25 arrives as 10, 15.
    Probe = New<TInputProbe>(Services->Root->AddFrame());
    Probe->SetBoundsRect(TRect{20, 10, 120, 60});
    // Makes the probe the target of keys without a click, which would add to Presses.
    Services->Root->SetActiveChild(Probe.Get());
    Services->Show();
    // Null if the form runs on another controller, which is why the tests assert Sdl before they
    // feed events.
    Sdl = dynamic_cast<TSdlFormController*>(Services->GetForm()->GetController());
  }
  void TearDown() override {
    Probe = nullptr;
    Services = nullptr;
    // SDL keeps the modifier state for the whole process, so it is reset for the tests that
    // follow.
    SDL_SetModState(KMOD_NONE);
  }
  // Goes straight to the wrapper, past SDL's queue, so the effect can be checked as soon as the
  // call returns.
  void Feed(const SDL_Event& e) { Sdl->GetWrapper()->HandleEvent(e); }
  SDL_Event Button(uint32_t type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(Sdl->GetWindow());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
  // Only the scancode is filled in; the key symbol stays zero.
  SDL_Event Key(uint32_t type, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(Sdl->GetWindow());
    e.key.keysym.scancode = sc;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
  }

  test::TFakeDisplayScope Display;
  TRef<TDrawFormServices> Services;
  TRef<TInputProbe> Probe;
  TSdlFormController* Sdl = nullptr;
};

TEST_F(SdlWindowTest, PressesAndKeysReachTheControls) {
  ASSERT_NE(Sdl, nullptr);
  Feed(Button(SDL_MOUSEBUTTONDOWN, 30, 25));
  Feed(Button(SDL_MOUSEBUTTONUP, 30, 25));
  ASSERT_EQ(Probe->Presses.size(), 2u);
  EXPECT_EQ(Probe->Presses[0].Action, mDown);
  EXPECT_EQ(Probe->Presses[0].Button, 1);
  EXPECT_EQ(Probe->Presses[0].Pos, (TPoint{10, 15})) << "in the control's own coordinates";
  EXPECT_EQ(Probe->Presses[1].Action, mUp);
  Feed(Button(SDL_MOUSEBUTTONDOWN, 5, 5));  // on the root, not the control
  EXPECT_EQ(Probe->Presses.size(), 2u);
  Feed(Button(SDL_MOUSEBUTTONUP, 5, 5));
  Feed(Key(SDL_KEYDOWN, SDL_SCANCODE_A));
  Feed(Key(SDL_KEYUP, SDL_SCANCODE_A));
  // One entry for the press and one for the release.
  EXPECT_EQ(Probe->Keys, (std::vector<uint16_t>{'A', 'A'}));
  // A disabled window takes no presses.
  Services->SetEnabled(false);
  // These would hit the probe if the window were enabled; the count stays at the two events of the
  // first click.
  Feed(Button(SDL_MOUSEBUTTONDOWN, 30, 25));
  Feed(Button(SDL_MOUSEBUTTONUP, 30, 25));
  EXPECT_EQ(Probe->Presses.size(), 2u);
}

TEST_F(SdlWindowTest, TheCaretIsHandedInWindowClientCoordinates) {
  ASSERT_NE(Sdl, nullptr);
  TRef<test::TStringClient> client = New<test::TStringClient>();
  Services->SetInputClient(client.Get());
  ASSERT_NE(Sdl->GetEditView(), nullptr);
  TInputParams p;
  p.Flag = true;
  // The position goes in as absolute coordinates, offset 12, 7 from the root's corner. Taking the
  // window's screen position off the stored caret has to give the same 12, 7, whatever place the
  // window got.
  const TPoint root = Services->Root->ClientToAbsolute(0, 0);
  p.Position = TPoint{root.X + 12, root.Y + 7};
  p.Font.Size = 12;
  Services->SetInputParams(p);
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(Sdl->GetWindow(), &wx, &wy);
  const TFloatPoint at = Sdl->GetEditView()->InputPos_;
  EXPECT_FLOAT_EQ(at.X - float(wx), 12);
  EXPECT_FLOAT_EQ(at.Y - float(wy), 7);
  // The client ends with this test while the window lives until TearDown, so the window lets go of
  // it first.
  Services->SetInputClient(nullptr);
  EXPECT_EQ(Services->GetInputCllient(), nullptr);
}

}  // namespace
}  // namespace orv
