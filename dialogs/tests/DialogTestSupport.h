#pragma once
// What the tests of dialog windows share: input pushed onto SDL's queue for a dialog's own window
// (keys, typed text, the window's close) for its modal run to dispatch, and clicks routed through
// the window's mouse handling.

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/sdl/SdlForms.h"
#include "toolkit/qxDrawFormServices.h"
#include "toolkit/qxFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv::test {

// The SDL window behind the dialog's services; nil for another kind of window.
inline SDL_Window* SdlWindowOf(TFormServices* window) {
  auto* services = dynamic_cast<TDrawFormServices*>(window);
  auto* sdl = services ? dynamic_cast<TSdlFormController*>(services->GetForm()->GetController()) : nullptr;
  return sdl ? sdl->GetWindow() : nullptr;
}

inline void PushSdlEvent(SDL_Event& e) {
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// The key pressed and released, with the modifiers held.
inline void PushKey(SDL_Window* window, SDL_Scancode sc, uint16_t mod = KMOD_NONE) {
  for (const uint32_t type : {uint32_t(SDL_KEYDOWN), uint32_t(SDL_KEYUP)}) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(window);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    PushSdlEvent(e);
  }
}

// Text as SDL's text input delivers it (UTF-8, at most 31 bytes a time).
inline void PushText(SDL_Window* window, const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SDL_GetWindowID(window);
  SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
  PushSdlEvent(e);
}

// The window manager's close request.
inline void PushClose(SDL_Window* window) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(window);
  PushSdlEvent(e);
}

// A left click in the middle of the control, through the window's own mouse routing.
inline void ClickOn(TFormServices* window, TFrameControl* control) {
  auto* services = dynamic_cast<TDrawFormServices*>(window);
  ASSERT_NE(services, nullptr);
  const TPoint a = control->ClientToAbsolute(control->GetWidth() / 2, control->GetHeight() / 2);
  const TPoint o = services->Root->ClientToAbsolute(0, 0);
  const TPoint p{a.X - o.X, a.Y - o.Y};
  services->GetForm()->Mouse(TShiftState{}, p.X, p.Y, 0, mMove);
  services->GetForm()->Mouse(TShiftState{ssLeft}, p.X, p.Y, 1, mDown);
  services->GetForm()->Mouse(TShiftState{}, p.X, p.Y, 1, mUp);
}

// An owner window of pop-ups: the test fonts, one 1920 x 1080 monitor (pop-ups are placed on it) and
// the window in the light palette. False when the window tests are skipped here.
class TPopupOwnerTest : public TControlWindowTest {
 protected:
  bool OpenOnFullHdMonitor(int32_t width, int32_t height) {
    if (IsSkipped()) return false;
    UseTestFonts();
    FDisplay.Fake->Displays = {{1, {0, 0, 1920, 1080}, {1920, 1080}, 24, 60}};
    FreeScreen();
    Open(width, height, false);
    return true;
  }
};

// A 500 x 400 owner window in the light palette with the test fonts, for dialogs run over it.
class TDialogWindowTest : public TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    UseTestFonts();
    Open(500, 400, false);
    App->ProcessMessages();
  }
  void TearDown() override {
    // Only input of the test's own: posted events hold references their receiver releases.
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
    TControlWindowTest::TearDown();
  }
};

}  // namespace orv::test
