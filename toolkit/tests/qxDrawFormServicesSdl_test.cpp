// A toolkit window on the desktop's SDL controller, driven by SDL events fed to its window wrapper
// as the application layer receives them: presses and keys reach the controls, and the input
// method's caret arrives in window-client coordinates. On a real X server (the session's or an Xvfb of
// the test's own) a painted window shows its controls.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/sdl/SdlForms.h"
#include "app/sdl/SdlX11Sample.h"
#include "app/tests/FakeDisplay.h"
#include "app/tests/InputClientSupport.h"
#include "testsupport/VirtualX.h"
#include "toolkit/qxDrawFormServices.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv {
namespace {

class TInputProbe : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void DoMouse(qxDrawFrameUtils::TMouseData* m) override {
    TFrameControl::DoMouse(m);
    Presses.push_back(TSeen{m->Action, m->Button, m->Pos});
  }
  void DoKeyboard(TKeyboardData* key) override {
    Keys.push_back(key->Key);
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

class SdlWindowTest : public test::TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    if (IsSkipped()) return;
    FServices = TestWindow(ffs_Standard, TRect{60, 50, 260, 170});
    FProbe = New<TInputProbe>(FServices->Root->AddFrame());
    FProbe->SetBoundsRect(TRect{20, 10, 120, 60});
    FServices->Root->SetActiveChild(FProbe.Get());
    FServices->Show();
    FSdl = dynamic_cast<TSdlFormController*>(FServices->GetForm()->GetController());
  }
  void TearDown() override {
    FProbe = nullptr;
    FServices = nullptr;
    SDL_SetModState(KMOD_NONE);
  }
  void Feed(const SDL_Event& e) { FSdl->GetWrapper()->HandleEvent(e); }
  SDL_Event Button(uint32_t type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(FSdl->GetWindow());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
  SDL_Event Key(uint32_t type, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(FSdl->GetWindow());
    e.key.keysym.scancode = sc;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
  }

  TRef<TDrawFormServices> FServices;
  TRef<TInputProbe> FProbe;
  TSdlFormController* FSdl = nullptr;
};

TEST_F(SdlWindowTest, PressesAndKeysReachTheControls) {
  ASSERT_NE(FSdl, nullptr);
  Feed(Button(SDL_MOUSEBUTTONDOWN, 30, 25));
  Feed(Button(SDL_MOUSEBUTTONUP, 30, 25));
  ASSERT_EQ(FProbe->Presses.size(), 2u);
  EXPECT_EQ(FProbe->Presses[0].Action, mDown);
  EXPECT_EQ(FProbe->Presses[0].Button, 1);
  EXPECT_EQ(FProbe->Presses[0].Pos, (TPoint{10, 15})) << "in the control's own coordinates";
  EXPECT_EQ(FProbe->Presses[1].Action, mUp);
  Feed(Button(SDL_MOUSEBUTTONDOWN, 5, 5));  // on the root, not the control
  EXPECT_EQ(FProbe->Presses.size(), 2u);
  Feed(Button(SDL_MOUSEBUTTONUP, 5, 5));
  Feed(Key(SDL_KEYDOWN, SDL_SCANCODE_A));
  Feed(Key(SDL_KEYUP, SDL_SCANCODE_A));
  EXPECT_EQ(FProbe->Keys, (std::vector<uint16_t>{'A', 'A'}));
  // A disabled window takes no presses.
  FServices->SetEnabled(false);
  Feed(Button(SDL_MOUSEBUTTONDOWN, 30, 25));
  Feed(Button(SDL_MOUSEBUTTONUP, 30, 25));
  EXPECT_EQ(FProbe->Presses.size(), 2u);
}

TEST_F(SdlWindowTest, TheCaretIsHandedInWindowClientCoordinates) {
  ASSERT_NE(FSdl, nullptr);
  TRef<test::TStringClient> client = New<test::TStringClient>();
  FServices->SetInputClient(client.Get());
  ASSERT_NE(FSdl->GetEditView(), nullptr);
  TInputParams p;
  p.Flag = true;
  const TPoint root = FServices->Root->ClientToAbsolute(0, 0);
  p.Position = TPoint{root.X + 12, root.Y + 7};
  p.Font.Size = 12;
  FServices->SetInputParams(p);
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(FSdl->GetWindow(), &wx, &wy);
  const TFloatPoint at = FSdl->GetEditView()->InputPos_;
  EXPECT_FLOAT_EQ(at.X - float(wx), 12);
  EXPECT_FLOAT_EQ(at.Y - float(wy), 7);
  FServices->SetInputClient(nullptr);
  EXPECT_EQ(FServices->GetInputCllient(), nullptr);
}

// A control of two colours, red on the left and blue on the right.
class TTwoColours : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void DoPaint(TDrawSurface* surface) override {
    surface->FillRect(TRect{0, 0, GetWidth() / 2, GetHeight()}, TFColorA{0, 0, 255, 255});
    surface->FillRect(TRect{GetWidth() / 2, 0, GetWidth(), GetHeight()}, TFColorA{255, 0, 0, 255});
  }
};

// The X11 half of the test below, run only in a process of its own that the test starts.
TEST(ToolkitWindowX11Child, PaintOnX11) {
  if (!std::getenv("ORV_TOOLKIT_X11_CHILD")) GTEST_SKIP() << "runs only as the child of the X11 window test";
  alarm(120);  // a child that cannot finish ends instead of hanging its parent
  if (!test::StartWindows()) {
    std::printf("no video\n");
    std::fflush(stdout);
    return;
  }
  TRef<TFormServices> made = AllocFrameForm(ffs_Popup, false);
  auto* s = static_cast<TDrawFormServices*>(made.Get());
  s->FreeOnClose = false;
  s->SetBoundsRect(TRect{0, 0, 80, 60});
  TRef<TTwoColours> c = New<TTwoColours>(s->Root->AddFrame());
  c->SetBoundsRect(TRect{0, 0, 80, 60});
  s->Show();
  TPoint at{0, 0};
  uint8_t r = 0, g = 0, b = 0;
  bool left = false;
  // Frames until the server shows the first one (bounded: a picture that never shows fails).
  for (int frame = 0; frame < 300; ++frame) {
    s->GetForm()->DoRefresh(TRect{0, 0, 80, 60});
    App->ProcessMessages();
    at = s->GetForm()->ClientToScreen(TPoint{0, 0});
    left = X11SampleRootPixel(at.X + 2, at.Y + 2, r, g, b);
    if (left && r == 255) break;
  }
  std::printf("left=%d %d,%d,%d\n", left ? 1 : 0, r, g, b);
  const bool right = X11SampleRootPixel(at.X + 77, at.Y + 57, r, g, b);
  std::printf("right=%d %d,%d,%d\n", right ? 1 : 0, r, g, b);
  std::fflush(stdout);
  c = nullptr;
  made = nullptr;
}

// A toolkit window painted through OpenGL shows its controls on a real X server: the session's
// own when there is one, else an Xvfb of the test's own.
TEST(ToolkitWindowX11, APaintedWindowShowsOnX11) {
  std::string output, skip;
  const bool ran = test::RunSelfOnTestDisplay("ToolkitWindowX11Child.PaintOnX11", {"ORV_TOOLKIT_X11_CHILD=1"},
                                              output, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(ran) << output;
  EXPECT_NE(output.find("left=1 255,0,0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("right=1 0,0,255\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace orv
