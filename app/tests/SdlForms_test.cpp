// Forms as SDL windows on the offscreen driver: handles, the controller's window operations, the
// translation of fed SDL events into the form's input, the text input view and quit requests.

#include "app/sdl/SdlForms.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/qxForms.h"
#include "app/qxMouseCursor.h"
#include "app/sdl/SdlApplication.h"
#include "app/tests/FakeDisplay.h"
#include "app/tests/FormTestSupport.h"
#include "app/tests/InputClientSupport.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "imaging/qxPixelFormat.h"

namespace orv {
namespace {

struct TInput {
  std::string Kind;  // "mouse", "wheel" or "key"
  TShiftState Shift;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Button = 0;  // mouse button or key code
  int32_t Action = 0;
  TWheelParams Wheel = EMPTYWHEEL;
};

// A form on the SDL controller that journals its input, notifications and close queries.
class TSdlTestForm : public TQxForm {
 public:
  explicit TSdlTestForm(std::vector<std::string>* closes = nullptr, int* disposed = nullptr)
      : TQxForm(&AllocSdlFormControllerProc), Closes(closes), Disposed(disposed) {}
  void Dispose() override {
    if (Disposed) ++*Disposed;
    TQxForm::Dispose();
  }
  void Notify(TFormNotifyEvent e) override {
    Notes.push_back(static_cast<int32_t>(e) + 1);
    TQxForm::Notify(e);
  }
  void CloseQuery(TQxCloseAction& action) override {
    if (Closes) Closes->push_back(Name);
    action = CloseAction;
  }
  void KeyPress(TShiftState shift, uint16_t& key, TKeyAction action) override {
    TInput i{"key", shift, 0, 0, key, action};
    Inputs.push_back(i);
    if (ConsumeKey == key) key = 0;
  }
  bool Mouse(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action) override {
    Inputs.push_back(TInput{"mouse", shift, x, y, button, action});
    return true;
  }
  void WheelEx(TShiftState shift, int32_t x, int32_t y, TWheelParams& params) override {
    if (WheelControl) params.CheckTarget(WheelControl);
    TInput i{"wheel", shift, x, y, 0, mWheel};
    i.Wheel = params;
    Inputs.push_back(i);
  }
  TSdlFormController* Sdl() const { return static_cast<TSdlFormController*>(GetController()); }
  std::vector<TInput> Only(const std::string& kind) const {
    std::vector<TInput> r;
    for (const TInput& i : Inputs)
      if (i.Kind == kind) r.push_back(i);
    return r;
  }

  std::string Name;
  std::vector<std::string>* Closes;
  int* Disposed;
  TQxCloseAction CloseAction = caHide;
  uint16_t ConsumeKey = 0xFFFF;
  TRefObject* WheelControl = nullptr;  // a control that binds the wheel gesture
  std::vector<TInput> Inputs;
  std::vector<int32_t> Notes;
};

// Drops the desktop's queued events; the application's own wake-ups (user events) stay, or the
// posted events behind them would never run.
void FlushNativeEvents() {
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_USEREVENT - 1);
}

class SdlFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FApplication = New<TSdlApplication>();
    FApplication->Initialize();
    FDisplay.Fake->Displays = {{1, {0, 0, 1024, 768}, {1024, 768}, 24, 60}};
    // The application listed the monitors when it started: the test's desktop changed since.
    Screen()->UpdateInfo();
    SDL_SetModState(KMOD_NONE);
  }
  void TearDown() override {
    // Windows go before the video subsystem that made them.
    for (const auto& entry : CocoaFormList)
      if (auto* w = dynamic_cast<TViewWrapper*>(entry.Get())) w->ReleaseWindow();
    SDL_SetModState(KMOD_NONE);
    FlushNativeEvents();
  }

  TRef<TSdlTestForm> MakeForm() {
    TRef<TSdlTestForm> f = New<TSdlTestForm>();
    FlushNativeEvents();  // what creating the window queued
    return f;
  }
  static SDL_Event Button(TSdlTestForm* f, uint32_t type, uint8_t button, uint8_t clicks, int x = 5,
                          int y = 6) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(f->Sdl()->GetWindow());
    e.button.button = button;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
  static SDL_Event Motion(TSdlTestForm* f, uint32_t state, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(f->Sdl()->GetWindow());
    e.motion.state = state;
    e.motion.x = x;
    e.motion.y = y;
    return e;
  }
  static SDL_Event Wheel(TSdlTestForm* f, float dx, float dy, uint32_t time = 1000) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(f->Sdl()->GetWindow());
    e.wheel.preciseX = dx;
    e.wheel.preciseY = dy;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = 7;
    e.wheel.mouseY = 8;
    e.wheel.timestamp = time;
    return e;
  }
  static SDL_Event Key(TSdlTestForm* f, uint32_t type, SDL_Scancode sc, uint16_t mod) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(f->Sdl()->GetWindow());
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
  }
  static void QueueText(TSdlTestForm* f, uint32_t type, const char* text) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT) {
      e.text.windowID = SDL_GetWindowID(f->Sdl()->GetWindow());
      SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
    } else {
      e.edit.windowID = SDL_GetWindowID(f->Sdl()->GetWindow());
      SDL_strlcpy(e.edit.text, text, sizeof(e.edit.text));
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void Feed(TSdlTestForm* f, const SDL_Event& e) { f->Sdl()->GetWrapper()->HandleEvent(e); }
  static void Press(TSdlTestForm* f, SDL_Scancode sc, uint16_t mod = KMOD_NONE) {
    Feed(f, Key(f, SDL_KEYDOWN, sc, mod));
    Feed(f, Key(f, SDL_KEYUP, sc, mod));
  }

  test::TFakeDisplayScope FDisplay;
  TRef<TSdlApplication> FApplication;
};

TEST_F(SdlFormsTest, HandlesAreListIndexesForTheWholeRun) {
  std::vector<TRef<TSdlTestForm>> forms;
  const size_t first = CocoaFormList.size();
  for (int i = 0; i < 3; ++i) forms.push_back(MakeForm());
  for (size_t i = 0; i < forms.size(); ++i) {
    EXPECT_EQ(forms[i]->Sdl()->GetHandle(), first + i);
    EXPECT_EQ(FindFormByHandle(first + i), forms[i].Get());
  }
  const uint64_t gone = forms[1]->Sdl()->GetHandle();
  forms[1] = nullptr;
  EXPECT_EQ(FindFormByHandle(gone), nullptr);
  EXPECT_EQ(CocoaFormList.size(), first + 3);  // the wrapper stays listed
  EXPECT_EQ(MakeForm()->Sdl()->GetHandle(), first + 3);

  TViewWrapper* plain = GetSdlWrapper(nullptr, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(plain->GetScaleX(), 0.0);
  EXPECT_EQ(plain->GetScaleY(), 0.0);
  EXPECT_FALSE(plain->HasCloseHandler());
  EXPECT_NE(plain->Context, nullptr);  // the offscreen holder renders with it
  EXPECT_GT(forms[0]->Sdl()->GetScX(), 0.0);
  EXPECT_TRUE(HasGL());  // Mesa gives OpenGL 3.3 core offscreen
  plain->ReleaseWindow();
}

TEST_F(SdlFormsTest, ClicksAndButtons) {
  TRef<TSdlTestForm> f = MakeForm();
  struct Case {
    uint8_t Button;
    uint8_t Clicks;
    int32_t Code;
    TMouseAction Action;
  } cases[] = {
      {SDL_BUTTON_LEFT, 1, 1, mDown},  {SDL_BUTTON_LEFT, 2, 1, mDblClick}, {SDL_BUTTON_LEFT, 3, 1, mDown},
      {SDL_BUTTON_RIGHT, 2, 4, mDown}, {SDL_BUTTON_MIDDLE, 2, 5, mDown},   {SDL_BUTTON_X1, 1, 5, mDown},
  };
  for (const Case& c : cases) {
    f->Inputs.clear();
    Feed(f.Get(), Button(f.Get(), SDL_MOUSEBUTTONDOWN, c.Button, c.Clicks));
    Feed(f.Get(), Button(f.Get(), SDL_MOUSEBUTTONUP, c.Button, c.Clicks));
    ASSERT_EQ(f->Inputs.size(), 2u);
    EXPECT_EQ(f->Inputs[0].Button, c.Code);
    EXPECT_EQ(f->Inputs[0].Action, c.Action);
    EXPECT_EQ(f->Inputs[1].Action, mUp);
    EXPECT_EQ(f->Inputs[0].X, 5);
    EXPECT_EQ(f->Inputs[0].Y, 6);
  }
  // Leaving the window shows the arrow and sends nothing.
  f->Inputs.clear();
  f->SetCursor(3);
  SDL_Event leave{};
  leave.type = SDL_WINDOWEVENT;
  leave.window.event = SDL_WINDOWEVENT_LEAVE;
  Feed(f.Get(), leave);
  EXPECT_TRUE(f->Inputs.empty());
  EXPECT_EQ(f->GetCursor(), 0);
}

TEST_F(SdlFormsTest, SuperClickPlaysTheRightButton) {
  TRef<TSdlTestForm> f = MakeForm();
  SDL_SetModState(KMOD_LGUI);
  Feed(f.Get(), Button(f.Get(), SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1));
  Feed(f.Get(), Motion(f.Get(), SDL_BUTTON_LMASK, 9, 9));
  Feed(f.Get(), Button(f.Get(), SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1));
  const std::vector<TInput> in = f->Only("mouse");
  ASSERT_EQ(in.size(), 3u);
  const int32_t actions[] = {mDown, mMove, mUp};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(in[i].Action, actions[i]);
    EXPECT_EQ(in[i].Button, 4);
    // The buttons in the shift state are those still down: none at the release.
    EXPECT_EQ(in[i].Shift.Contains(ssRight), actions[i] != mUp);
    EXPECT_FALSE(in[i].Shift.Contains(ssCmd));
    EXPECT_FALSE(in[i].Shift.Contains(ssLeft));
  }
  // The release looks as that of the real right button does.
  f->Inputs.clear();
  SDL_SetModState(KMOD_NONE);
  Feed(f.Get(), Button(f.Get(), SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1));
  Feed(f.Get(), Button(f.Get(), SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1));
  const std::vector<TInput> real = f->Only("mouse");
  ASSERT_EQ(real.size(), 2u);
  EXPECT_EQ(real[0].Shift, TShiftState({ssRight}));
  EXPECT_EQ(real[1].Button, in[2].Button);
  EXPECT_EQ(real[1].Shift, in[2].Shift);
  EXPECT_EQ(real[1].Shift, TShiftState());
  // The emulation ended with the release: the next click is a left one again.
  SDL_SetModState(KMOD_NONE);
  Feed(f.Get(), Button(f.Get(), SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1));
  EXPECT_EQ(f->Inputs.back().Button, 1);
  EXPECT_TRUE(f->Inputs.back().Shift.Contains(ssLeft));
  EXPECT_TRUE(f->GetCaptured());
}

TEST_F(SdlFormsTest, ActivationAndWindowNotifications) {
  TRef<TSdlTestForm> f = MakeForm();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  Feed(f.Get(), e);
  EXPECT_TRUE(f->GetActive());
  ASSERT_EQ(f->Inputs.size(), 1u);
  EXPECT_EQ(f->Inputs[0].Kind, "mouse");
  EXPECT_EQ(f->Inputs[0].Shift, TShiftState());
  EXPECT_EQ(f->Inputs[0].X, 0);
  EXPECT_EQ(f->Inputs[0].Y, 0);
  EXPECT_EQ(f->Inputs[0].Button, 1);
  EXPECT_EQ(f->Inputs[0].Action, mMove);
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Feed(f.Get(), e);
  EXPECT_FALSE(f->GetActive());
  EXPECT_EQ(f->Notes, std::vector<int32_t>({1, 2}));

  // A window moved behind the form's back: the form learns its new place.
  SDL_SetWindowPosition(f->Sdl()->GetWindow(), 40, 30);
  f->Notes.clear();
  e.window.event = SDL_WINDOWEVENT_MOVED;
  Feed(f.Get(), e);
  EXPECT_EQ(f->Notes, std::vector<int32_t>({7}));
  EXPECT_EQ(f->GetBoundsRect().Left, static_cast<int32_t>(40 * f->Sdl()->GetScX()));
}

// A window whose pop-up (a menu, a drop-down list) takes the keyboard stays active, as its pop-ups
// close when it deactivates; the keyboard going anywhere else deactivates it.
TEST_F(SdlFormsTest, TheKeyboardGoingToItsOwnPopupLeavesAWindowActive) {
  TRef<TSdlTestForm> owner = MakeForm();
  TRef<TSdlTestForm> popup = MakeForm();
  TRef<TSdlTestForm> nested = MakeForm();
  TRef<TSdlTestForm> other = MakeForm();
  auto focus = [](TSdlTestForm* f, uint8_t event, bool queued) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.windowID = SDL_GetWindowID(f->Sdl()->GetWindow());
    if (queued) {
      ASSERT_EQ(SDL_PushEvent(&e), 1);
    } else {
      Feed(f, e);
    }
  };
  struct Case {
    const char* Name;
    TSdlTestForm* To;
    bool Active;
  };
  owner->Show();
  popup->ShowPopup(owner.Get());
  nested->ShowPopup(popup.Get());
  const Case cases[] = {{"its pop-up", popup.Get(), true},
                        {"a pop-up of its pop-up", nested.Get(), true},
                        {"another window", other.Get(), false}};
  for (const Case& c : cases) {
    focus(owner.Get(), SDL_WINDOWEVENT_FOCUS_GAINED, false);
    ASSERT_TRUE(owner->GetActive());
    focus(c.To, SDL_WINDOWEVENT_FOCUS_GAINED, true);
    focus(owner.Get(), SDL_WINDOWEVENT_FOCUS_LOST, false);
    EXPECT_EQ(owner->GetActive(), c.Active) << c.Name;
    FlushNativeEvents();
  }
  // A pop-up that went is no longer its owner's.
  popup->Hide();
  focus(owner.Get(), SDL_WINDOWEVENT_FOCUS_GAINED, false);
  focus(popup.Get(), SDL_WINDOWEVENT_FOCUS_GAINED, true);
  focus(owner.Get(), SDL_WINDOWEVENT_FOCUS_LOST, false);
  EXPECT_FALSE(owner->GetActive());
  FlushNativeEvents();
}

TEST_F(SdlFormsTest, WheelStepsFromTheAccumulator) {
  TRef<TSdlTestForm> f = MakeForm();
  const float acc[] = {0.25f, 0.5f, 0.75f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    Feed(f.Get(), Wheel(f.Get(), 0, 1.0f));
    EXPECT_FLOAT_EQ(f->Sdl()->GetWheelAccumY(), acc[i]);
  }
  std::vector<TInput> w = f->Only("wheel");
  ASSERT_EQ(w.size(), 4u);
  for (const TInput& i : w) {
    EXPECT_EQ(i.Wheel.Delta(), 1);
    EXPECT_FALSE(i.Wheel.precise);
    EXPECT_EQ(i.X, 7);
    EXPECT_EQ(i.Y, 8);
  }
  // A tiny precise delta still reaches the form, with no steps.
  f->Inputs.clear();
  Feed(f.Get(), Wheel(f.Get(), 0, 0.0005f));
  w = f->Only("wheel");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].Wheel.Delta(), 0);
  EXPECT_TRUE(w[0].Wheel.precise);
  EXPECT_FLOAT_EQ(w[0].Wheel.Precise.Y, 0.0005f);
  // Nothing at all from a non-precise zero.
  f->Inputs.clear();
  Feed(f.Get(), Wheel(f.Get(), 0, 0));
  EXPECT_TRUE(f->Only("wheel").empty());
  // Shift swaps the axes.
  SDL_SetModState(KMOD_LSHIFT);
  Feed(f.Get(), Wheel(f.Get(), 0, -4.0f));
  w = f->Only("wheel");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].Wheel.Delta(), 0);
  EXPECT_EQ(w[0].Wheel.Delta2, -1);
  EXPECT_TRUE(w[0].Shift.Contains(ssShift));
}

TEST_F(SdlFormsTest, WheelGestureKeepsItsControlUntilAPause) {
  TRef<TSdlTestForm> f = MakeForm();
  TRef<TRefObject> a = New<TRefObject>();
  TRef<TRefObject> b = New<TRefObject>();
  f->WheelControl = a.Get();
  Feed(f.Get(), Wheel(f.Get(), 0, 0.5f, 1000));
  EXPECT_EQ(f->Sdl()->GetWheelParams().target, a.Get());
  // Within the gesture another control cannot take it.
  f->WheelControl = b.Get();
  Feed(f.Get(), Wheel(f.Get(), 0, 0.5f, 1000 + WHEEL_GESTURE_END_MS));
  EXPECT_EQ(f->Sdl()->GetWheelParams().target, a.Get());
  EXPECT_FLOAT_EQ(f->Inputs.back().Wheel.FY(a.Get()), 0.5f);
  // After a pause the next event starts a new gesture.
  Feed(f.Get(), Wheel(f.Get(), 0, 0.5f, 1001 + 2 * WHEEL_GESTURE_END_MS));
  EXPECT_EQ(f->Sdl()->GetWheelParams().target, b.Get());
}

TEST_F(SdlFormsTest, WindowShortcutsNeverReachKeyPress) {
  TRef<TSdlTestForm> f = MakeForm();
  f->Show();
  ASSERT_TRUE(f->GetVisible());
  Press(f.Get(), SDL_SCANCODE_F, KMOD_LGUI | KMOD_LCTRL);
  EXPECT_TRUE(f->GetFullScreen());
  Press(f.Get(), SDL_SCANCODE_F, KMOD_LGUI | KMOD_LCTRL);
  EXPECT_FALSE(f->GetFullScreen());
  Press(f.Get(), SDL_SCANCODE_Q, KMOD_LCTRL);
  EXPECT_FALSE(f->GetVisible());  // closed through its close action
  EXPECT_TRUE(f->Only("key").empty());
  // With Shift as well it is an ordinary key.
  Press(f.Get(), SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_LSHIFT);
  EXPECT_EQ(f->Only("key").size(), 2u);
}

TEST_F(SdlFormsTest, KeysAndTheirPresses) {
  TRef<TSdlTestForm> f = MakeForm();
  struct Case {
    SDL_Scancode Sc;
    uint16_t Mod;
    const char* Text;  // queued behind the key-down, or nil
    uint16_t Key;
    int32_t Press;  // the kPress key, -1 for none
  } cases[] = {
      {SDL_SCANCODE_LEFT, 0, nullptr, 37, -1},
      {SDL_SCANCODE_F5, 0, nullptr, 116, -1},
      {SDL_SCANCODE_F24, 0, nullptr, 135, -1},
      {SDL_SCANCODE_BACKSPACE, 0, nullptr, 8, -1},
      {SDL_SCANCODE_DELETE, 0, nullptr, 46, -1},
      {SDL_SCANCODE_RETURN, 0, nullptr, 13, 13},
      {SDL_SCANCODE_KP_ENTER, 0, nullptr, 13, 13},
      {SDL_SCANCODE_ESCAPE, 0, nullptr, 27, 27},
      {SDL_SCANCODE_TAB, 0, nullptr, 9, 9},
      {SDL_SCANCODE_A, 0, "a", 65, 'a'},
      {SDL_SCANCODE_A, KMOD_LSHIFT, "A", 65, 'A'},
      {SDL_SCANCODE_A, KMOD_LCTRL, nullptr, 65, -1},
      {SDL_SCANCODE_E, 0, "\xE2\x82\xAC", 69, 0x20AC},
      // Two characters are no one character, and the virtual key is none at all.
      {SDL_SCANCODE_E, 0, "ab", 69, -1},
      // A key whose text has not come (an input method's, a dead key's) presses no character.
      {SDL_SCANCODE_E, 0, nullptr, 69, -1},
      {SDL_SCANCODE_APPLICATION, 0, nullptr, 93, -1},
      {SDL_SCANCODE_PAUSE, 0, nullptr, 19, -1},
      {SDL_SCANCODE_AUDIOPLAY, 0, nullptr, 179, -1},
      {SDL_SCANCODE_AC_FORWARD, 0, nullptr, 167, -1},
      {SDL_SCANCODE_HELP, 0, nullptr, 47, -1},
      {SDL_SCANCODE_SELECT, 0, nullptr, 41, -1},
      {SDL_SCANCODE_EXECUTE, 0, nullptr, 43, -1},
      {SDL_SCANCODE_CLEAR, 0, nullptr, 12, -1},
      {SDL_SCANCODE_SEPARATOR, 0, nullptr, 108, -1},
      {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, nullptr, 0, -1},
      {static_cast<SDL_Scancode>(511), 0, nullptr, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Sc));
    f->Inputs.clear();
    if (c.Text) QueueText(f.Get(), SDL_TEXTINPUT, c.Text);
    Feed(f.Get(), Key(f.Get(), SDL_KEYDOWN, c.Sc, c.Mod));
    const std::vector<TInput> keys = f->Only("key");
    ASSERT_GE(keys.size(), 1u);
    EXPECT_EQ(keys[0].Button, c.Key);
    EXPECT_EQ(keys[0].Action, kDown);
    if (c.Press < 0) {
      EXPECT_EQ(keys.size(), 1u);
    } else {
      ASSERT_EQ(keys.size(), 2u);
      EXPECT_EQ(keys[1].Action, kPress);
      EXPECT_EQ(keys[1].Button, c.Press);
    }
    FlushNativeEvents();
  }
  EXPECT_EQ(SdlScancodeToKey(SDL_NUM_SCANCODES), 0);
  EXPECT_EQ(SdlScancodeToKey(-1), 0);
  EXPECT_EQ(SdlScancodeToKey(SDL_SCANCODE_KP_8), 104);

  // A listener that takes the key-down keeps its press from coming.
  f->Inputs.clear();
  f->ConsumeKey = 13;
  Feed(f.Get(), Key(f.Get(), SDL_KEYDOWN, SDL_SCANCODE_RETURN, 0));
  EXPECT_EQ(f->Only("key").size(), 1u);
}

TEST_F(SdlFormsTest, TheMenuKeyIsNoneWhenTheLayoutMadeItAnotherKey) {
  struct Case {
    SDL_Scancode Sc;
    SDL_Keycode Sym;
    uint16_t Key;
  } cases[] = {
      {SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, 93},
      {SDL_SCANCODE_MENU, SDLK_MENU, 93},
      {SDL_SCANCODE_APPLICATION, 0, 93},  // no layout symbol given
      // Compose: a symbol SDL has no name for; a Super key.
      {SDL_SCANCODE_APPLICATION, SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_UNKNOWN), 0},
      {SDL_SCANCODE_APPLICATION, SDLK_RGUI, 0},
      // Other keys keep their place whatever their symbol: the layout's letters move about.
      {SDL_SCANCODE_Y, SDLK_z, 89},
  };
  for (const Case& c : cases) {
    SDL_Keysym k{};
    k.scancode = c.Sc;
    k.sym = c.Sym;
    EXPECT_EQ(SdlKeyOf(k), c.Key) << c.Sc << " " << c.Sym;
  }
  // The key-down of a Menu key turned into Compose reaches the form without a key, and so never
  // opens a menu.
  TRef<TSdlTestForm> f = MakeForm();
  SDL_Event e = Key(f.Get(), SDL_KEYDOWN, SDL_SCANCODE_APPLICATION, 0);
  e.key.keysym.sym = SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_UNKNOWN);
  Feed(f.Get(), e);
  ASSERT_EQ(f->Only("key").size(), 1u);
  EXPECT_EQ(f->Only("key")[0].Button, 0);
}

// A key-down takes only the text SDL queued right behind it: the text behind the next key event is
// that key's. Typing a capital: Shift goes down while the letter's key-down and text already wait.
TEST_F(SdlFormsTest, AKeyTakesOnlyItsOwnText) {
  TRef<TSdlTestForm> f = MakeForm();
  TRef<test::TStringClient> client = New<test::TStringClient>();
  f->GetController()->SetInputClient(client.Get());
  auto queue = [&](const SDL_Event& e) {
    SDL_Event copy = e;
    ASSERT_EQ(SDL_PushEvent(&copy), 1);
  };
  auto feedQueued = [&] {
    SDL_Event e;
    for (int turn = 0; turn < 100 && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) == 1;
         ++turn)
      Feed(f.Get(), e);
  };
  queue(Key(f.Get(), SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT));
  QueueText(f.Get(), SDL_TEXTINPUT, "A");
  queue(Key(f.Get(), SDL_KEYUP, SDL_SCANCODE_A, KMOD_LSHIFT));
  Feed(f.Get(), Key(f.Get(), SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));
  EXPECT_EQ(client->Text, u"") << "Shift took the letter's text";
  feedQueued();
  EXPECT_EQ(client->Text, u"A");
  // The shifted minus: its text behind its own key-down, a notice of the window between.
  SDL_Event notice{};
  notice.type = SDL_WINDOWEVENT;
  notice.window.event = SDL_WINDOWEVENT_MOVED;
  notice.window.windowID = SDL_GetWindowID(f->Sdl()->GetWindow());
  queue(notice);
  QueueText(f.Get(), SDL_TEXTINPUT, "_");
  Feed(f.Get(), Key(f.Get(), SDL_KEYDOWN, SDL_SCANCODE_MINUS, KMOD_LSHIFT));
  EXPECT_EQ(client->Text, u"A_");
  FlushNativeEvents();

  // An input method's text that comes after its key, and a key without text: one character, and no
  // key presses one of its own.
  Feed(f.Get(), Key(f.Get(), SDL_KEYDOWN, SDL_SCANCODE_E, 0));
  Feed(f.Get(), Key(f.Get(), SDL_KEYUP, SDL_SCANCODE_E, 0));
  QueueText(f.Get(), SDL_TEXTINPUT, "\xC3\xA9");
  feedQueued();
  EXPECT_EQ(client->Text, u"A_\u00e9");
  for (const TInput& i : f->Only("key")) EXPECT_NE(i.Action, kPress) << i.Button;
  f->GetController()->SetInputClient(nullptr);
}

TEST_F(SdlFormsTest, AKeyAMenuTookTypesNothing) {
  TRef<TSdlTestForm> f = MakeForm();
  TRef<test::TStringClient> client = New<test::TStringClient>();
  f->GetController()->SetInputClient(client.Get());
  struct TMenu {
    std::vector<uint16_t> Keys;
    bool Take(TShiftState shift, uint16_t key) {
      Keys.push_back(key);
      return shift == TShiftState{ssAlt} && key == 'F';
    }
  } menu;
  f->Sdl()->MenuKeyHook = TMenuKeyHook::Of<&TMenu::Take>(&menu);
  QueueText(f.Get(), SDL_TEXTINPUT, "f");
  Feed(f.Get(), Key(f.Get(), SDL_KEYDOWN, SDL_SCANCODE_F, KMOD_LALT));
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_TEXTEDITING, SDL_TEXTINPUT) == 1) Feed(f.Get(), e);
  EXPECT_EQ(menu.Keys, std::vector<uint16_t>{'F'});
  EXPECT_EQ(client->Text, u"");
  EXPECT_TRUE(f->Only("key").empty());
  // A key the menu leaves is typed.
  QueueText(f.Get(), SDL_TEXTINPUT, "g");
  Feed(f.Get(), Key(f.Get(), SDL_KEYDOWN, SDL_SCANCODE_G, KMOD_LALT));
  EXPECT_EQ(client->Text, u"g");
  f->Sdl()->MenuKeyHook = TMenuKeyHook();
  f->GetController()->SetInputClient(nullptr);
}

TEST_F(SdlFormsTest, ControllerWindowOperations) {
  TRef<TSdlTestForm> f = MakeForm();
  TSdlFormController* c = f->Sdl();
  EXPECT_FALSE(c->SetBoundsRect(f->GetBoundsRect()));
  f->SetBounds(20, 30, 300, 200);
  EXPECT_EQ(f->GetBoundsRect(), c->GetDefaultBoundsRect());
  EXPECT_EQ(f->GetBoundsRect(), (TRect{20, 30, 320, 230}));
  EXPECT_EQ(f->GetClientSize(), (TSize{300, 200}));
  EXPECT_EQ(f->ClientToScreen(TPoint{1, 2}), (TPoint{21, 32}));
  EXPECT_TRUE(f->ClientHitTest(319, 229));
  EXPECT_FALSE(f->ClientHitTest(320, 229));

  f->SetCaption(u"Fen\u00eatre");
  EXPECT_STREQ(SDL_GetWindowTitle(c->GetWindow()), "Fen\xC3\xAAtre");
  f->Show();
  EXPECT_TRUE(SDL_GetWindowFlags(c->GetWindow()) & SDL_WINDOW_SHOWN);
  f->Hide();
  EXPECT_TRUE(SDL_GetWindowFlags(c->GetWindow()) & SDL_WINDOW_HIDDEN);

  f->SetCursor(-1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_TRUE(ShownCursor.Hidden);
  f->SetCursor(3);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(ShownCursor.System, SDL_SYSTEM_CURSOR_IBEAM);
  f->SetCursor(25);
  EXPECT_EQ(ShownCursor.System, SDL_SYSTEM_CURSOR_ARROW);
  EXPECT_EQ(f->GetCursor(), 25);

  TRef<TDirectBitmap> bmp = New<TDirectBitmap>(4, 3, PF_BGRA8);
  bmp->FillRect(TRect{0, 0, 4, 3}, FColorA(255, 0, 0, 255));
  TRef<TImage> img = AllocImageFromBitmap(bmp, u"cursor");
  const int32_t id = CreateCursor(img.Get(), TPoint{1, 2});
  EXPECT_GE(id, 10);
  f->SetCursor(id);
  EXPECT_EQ(ShownCursor.Custom, id);
  f->SetCursor(19);  // no such custom cursor: the arrow
  EXPECT_EQ(ShownCursor.Custom, 0);
  EXPECT_EQ(ShownCursor.System, SDL_SYSTEM_CURSOR_ARROW);

  EXPECT_FALSE(f->GetController()->SetLayeredBitmap(bmp.Get(), 0));
  EXPECT_FALSE(SetWindowAppearance(c->GetWindow(), ""));
}

TEST_F(SdlFormsTest, MinimisingNotifiesStateThenChangedGeometry) {
  TRef<TSdlTestForm> f = MakeForm();
  f->Notes.clear();
  f->ShowMinimize();
  ASSERT_FALSE(f->Notes.empty());
  EXPECT_EQ(f->Notes[0], 11);
  EXPECT_TRUE(f->GetFormState().Contains(wfMinimized));
  // Size and position follow only when the desktop changed them, in that order.
  std::vector<int32_t> rest(f->Notes.begin() + 1, f->Notes.end());
  rest.erase(std::remove(rest.begin(), rest.end(), 6), rest.end());  // shown afterwards
  const std::vector<std::vector<int32_t>> allowed = {{}, {8}, {7}, {8, 7}};
  EXPECT_NE(std::find(allowed.begin(), allowed.end(), rest), allowed.end());
  f->Notes.clear();
  f->SetFormState(f->GetFormState());  // nothing differs: nothing raised
  EXPECT_TRUE(f->Notes.empty());
}

TEST_F(SdlFormsTest, FullScreenKeepsASensibleNormalSize) {
  TRef<TSdlTestForm> f = MakeForm();
  f->SetBounds(10, 10, 200, 150);
  f->SetFullScreen(true);
  EXPECT_TRUE(f->GetFullScreen());
  EXPECT_EQ(f->Sdl()->GetNormalBounds(), (TRect{128, 128, 1024 - 128, 768 - 128}));
  f->SetFullScreen(false);
  EXPECT_FALSE(f->GetFullScreen());
  EXPECT_EQ(f->GetBoundsRect(), (TRect{128, 128, 1024 - 128, 768 - 128}));
  // A large window keeps its own bounds.
  f->SetBounds(50, 60, 600, 400);
  f->SetFullScreen(true);
  f->SetFullScreen(false);
  EXPECT_EQ(f->GetBoundsRect(), (TRect{50, 60, 650, 460}));
}

TEST_F(SdlFormsTest, CloseFreeHidesAtOnceAndFreesOnThePostedEvent) {
  int disposed = 0;
  TSdlTestForm* f = New<TSdlTestForm>(nullptr, &disposed).Detach();  // handed to the window
  f->CloseAction = caFree;
  f->Show();
  f->Close();
  EXPECT_FALSE(f->GetVisible());
  EXPECT_EQ(disposed, 0);
  for (int turn = 0; turn < 1000 && disposed == 0; ++turn) App->ProcessMessages();
  EXPECT_EQ(disposed, 1);
}

TEST_F(SdlFormsTest, QuitRequestClosesLastToFirstAndCancels) {
  std::vector<std::string> closes;
  TRef<TSdlTestForm> a = New<TSdlTestForm>(&closes);
  a->Name = "a";
  TRef<TSdlTestForm> b = New<TSdlTestForm>(&closes);
  b->Name = "b";
  AllowRecClose = true;
  EXPECT_EQ(FApplication->GetWrapper()->SdlApp->Delegate->ApplicationShouldTerminate(), TerminateCancel);
  AllowRecClose = false;
  ASSERT_GE(closes.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(closes.end() - 2, closes.end()), std::vector<std::string>({"b", "a"}));
  EXPECT_TRUE(a->Sdl()->GetWrapper()->CloseOwnerToo);
  EXPECT_TRUE(b->Sdl()->GetWrapper()->CloseOwnerToo);
}

TEST_F(SdlFormsTest, ModalRunEndsWhenTheFormHides) {
  TRef<TSdlTestForm> owner = MakeForm();
  TRef<TSdlTestForm> child = MakeForm();
  std::vector<bool> hook;
  struct THook {
    std::vector<bool>* Calls;
    void Call(bool show) { Calls->push_back(show); }
  } h{&hook};
  owner->Sdl()->MenuHook = TMenuShowHide::Of<&THook::Call>(&h);
  // The child hides itself from inside the modal loop.
  App->AsyncCall(TAsyncCallEventProc::FromProc(
                     [](void* data, TRefObject*, int32_t, TRefObject*) {
                       auto* c = static_cast<TSdlTestForm*>(data);
                       EXPECT_EQ(c->Sdl()->GetModalChild(), nullptr);
                       c->Hide();
                     },
                     child.Get()),
                 nullptr, 0, nullptr);
  child->ShowModal(owner.Get());
  EXPECT_FALSE(child->GetVisible());
  EXPECT_EQ(owner->Sdl()->GetModalChild(), nullptr);
  EXPECT_EQ(hook, std::vector<bool>({true, false}));
}

TEST_F(SdlFormsTest, DeadKeyThenVowelCommitsOneCharacter) {
  TRef<TSdlTestForm> f = MakeForm();
  TRef<test::TStringClient> client = New<test::TStringClient>();
  client->Text = u"ab";
  client->Selection = TextSelection(2, 2);
  f->GetController()->SetInputClient(client.Get());
  TInputClientEditView* view = f->Sdl()->GetEditView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(SDL_IsTextInputActive());

  // The dead key marks one character at the caret.
  QueueText(f.Get(), SDL_TEXTEDITING, "\xC2\xB4");
  Feed(f.Get(), Key(f.Get(), SDL_KEYDOWN, SDL_SCANCODE_APOSTROPHE, 0));
  EXPECT_EQ(client->Text, u"ab\u00b4");
  EXPECT_TRUE(view->HasMarkedText());
  EXPECT_EQ(view->MarkedRange(), (TTextRange{2, 1}));
  EXPECT_TRUE(f->Only("key").empty());  // the input method took it
  // The vowel commits the composed character over it.
  QueueText(f.Get(), SDL_TEXTINPUT, "\xC3\xA9");
  Feed(f.Get(), Key(f.Get(), SDL_KEYDOWN, SDL_SCANCODE_E, 0));
  EXPECT_EQ(client->Text, u"ab\u00e9");
  EXPECT_FALSE(view->HasMarkedText());
  EXPECT_TRUE(client->Selection.IsEqual(TextSelection(3, 3)));
  EXPECT_EQ(view->SelectedRange(), (TTextRange{3, 0}));

  // A key without text reaches the window as a key-down.
  Feed(f.Get(), Key(f.Get(), SDL_KEYDOWN, SDL_SCANCODE_LEFT, 0));
  ASSERT_EQ(f->Only("key").size(), 1u);
  EXPECT_EQ(f->Only("key")[0].Button, 37);

  // The input method's caret: client pixels to desktop points.
  SDL_SetWindowPosition(f->Sdl()->GetWindow(), 100, 50);
  TInputParams params;
  params.Position = TPoint{20, 10};
  f->GetController()->SetInputParams(params);
  EXPECT_FLOAT_EQ(view->InputPos_.X, static_cast<float>(100 + 20 / f->Sdl()->GetScX()));
  EXPECT_FLOAT_EQ(view->InputPos_.Y, static_cast<float>(50 + 10 / f->Sdl()->GetScY()));

  f->GetController()->SetInputClient(nullptr);
  EXPECT_FALSE(SDL_IsTextInputActive());
  EXPECT_EQ(view->fEdit, nullptr);
}

TEST_F(SdlFormsTest, MarkedTextReplacedByTheCommit) {
  TRef<TSdlTestForm> f = MakeForm();
  TRef<test::TStringClient> client = New<test::TStringClient>();
  client->Text = u"xy";
  client->Selection = TextSelection(1, 1);
  f->GetController()->SetInputClient(client.Get());
  QueueText(f.Get(), SDL_TEXTEDITING, "k");
  QueueText(f.Get(), SDL_TEXTEDITING, "ka");
  QueueText(f.Get(), SDL_TEXTEDITING, "kan");
  QueueText(f.Get(), SDL_TEXTINPUT, "\xE6\xBC\xA2\xE5\xAD\x97");
  SDL_Event e;
  for (int turn = 0; turn < 100 && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_TEXTEDITING, SDL_TEXTINPUT) == 1;
       ++turn)
    Feed(f.Get(), e);
  EXPECT_EQ(client->Text, u"x\u6f22\u5b57y");
  EXPECT_FALSE(f->Sdl()->GetEditView()->HasMarkedText());
  EXPECT_TRUE(client->Selection.IsEqual(TextSelection(3, 3)));
}

TEST(InputClientEditView, SelectionRangesAndMarkingWithoutClient) {
  TRef<TInputClientEditView> view = New<TInputClientEditView>();
  view->SetSelectionBegin(7, 2);
  EXPECT_EQ(view->SelectedRange(), (TTextRange{2, 5}));
  test::TStdOutCapture out;
  view->SetMarkedText(u"abc", TTextRange{0, 0}, TTextRange{NSNotFound, 0});
  EXPECT_EQ(test::AssertionLines(out), 1);
  EXPECT_FALSE(view->HasMarkedText());
  EXPECT_TRUE(view->KeyHandledInParent);
  view->KeyHandledInParent = false;
  view->InsertText(u"x", TTextRange{NSNotFound, 0});  // without a client: only the flag
  EXPECT_TRUE(view->KeyHandledInParent);
  EXPECT_EQ(view->SelectedRange(), (TTextRange{2, 5}));
}

}  // namespace
}  // namespace orv
