#pragma once
// Input fed to a window as the desktop feeds it: key, text and marked-text events pushed onto SDL's
// queue for the window and dispatched by the application's run loop. For tests of controls whose
// test program links the SDL back end; a fixture derives from it beside its window test and names
// the window once it is open.

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/qxApplication.h"

namespace orv::test {

class TSdlInputFeed {
 public:
  void SetFeedWindow(SDL_Window* window) { FeedWindow = window; }
  uint32_t WindowID() const { return SDL_GetWindowID(FeedWindow); }
  void Push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  void PushKey(uint32_t type, SDL_Scancode sc, uint16_t mod) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = WindowID();
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    Push(e);
  }
  void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = WindowID();
    SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
    Push(e);
  }
  void PushEditing(const char* utf8, int32_t start, int32_t length) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    e.edit.windowID = WindowID();
    SDL_strlcpy(e.edit.text, utf8, sizeof(e.edit.text));
    e.edit.start = start;
    e.edit.length = length;
    Push(e);
  }
  // The run loop takes everything queued; a queue that does not drain fails instead of hanging.
  void Pump() {
    for (int turn = 0; turn < 50; ++turn) {
      App->ProcessMessages();
      if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) == 0) return;
    }
    ADD_FAILURE() << "the key and text events were not dispatched";
  }
  // A key pressed and released, with the text SDL queues behind it when Text is given.
  void Stroke(SDL_Scancode sc, uint16_t mod = KMOD_NONE, const char* text = nullptr) {
    PushKey(SDL_KEYDOWN, sc, mod);
    if (text) PushText(text);
    PushKey(SDL_KEYUP, sc, mod);
    Pump();
  }
  void Type(const char* letters) {
    for (const char* p = letters; *p; ++p) {
      const char one[2] = {*p, 0};
      const SDL_Scancode sc = *p == ' ' ? SDL_SCANCODE_SPACE : SDL_GetScancodeFromKey(SDL_Keycode(*p));
      Stroke(sc, KMOD_NONE, one);
    }
  }
  // Only input of the test's own: posted events hold references their receiver releases.
  static void FlushInput() { SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT); }

  SDL_Window* FeedWindow = nullptr;
};

}  // namespace orv::test
