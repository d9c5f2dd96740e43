// The multi-line editor fed as the desktop feeds it: key and text events pushed onto SDL's queue
// for the editor's window and dispatched by the run loop. Ctrl and Alt arrive as the app layer maps
// them; typed characters, an input method's marked text and its committed text reach the document
// through the editor's input client.

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/sdl/SdlForms.h"
#include "textedit/qxFrameMemo.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

class MemoSdlTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(300, 200, false);
    Sdl = dynamic_cast<TSdlFormController*>(Form()->GetController());
    ASSERT_NE(Sdl, nullptr);
    ASSERT_NE(Sdl->GetWindow(), nullptr);
    App->ProcessMessages();
    Memo = AllocFrameMemo(Root()->AddFrame(), u"memo");
    Memo->SetBoundsRect(TRect{10, 10, 290, 190});
    Memo->SetFocus();
  }
  void TearDown() override {
    Memo = nullptr;
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    TControlWindowTest::TearDown();
  }
  uint32_t WindowID() const { return SDL_GetWindowID(Sdl->GetWindow()); }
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
  void Pump() {
    for (int turn = 0; turn < 50; ++turn) {
      App->ProcessMessages();
      if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) == 0) return;
    }
    ADD_FAILURE() << "the key and text events were not dispatched";
  }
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

  TSdlFormController* Sdl = nullptr;
  TRef<TFrameMemo> Memo;
};

TEST_F(MemoSdlTest, TypedTextIsOneStepPerCharacter) {
  Type("abc");
  EXPECT_EQ(Memo->GetText(), u"abc");
  Stroke(SDL_SCANCODE_Z, KMOD_LCTRL);
  EXPECT_EQ(Memo->GetText(), u"ab") << "with the input client every character is a step";
  Stroke(SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT);
  EXPECT_EQ(Memo->GetText(), u"abc");
  Stroke(SDL_SCANCODE_RETURN);
  Type("de");
  EXPECT_EQ(Memo->GetText(), u"abc\r\nde");
  Stroke(SDL_SCANCODE_BACKSPACE, KMOD_LALT);
  EXPECT_EQ(Memo->GetText(), u"abc\r\n");
  Stroke(SDL_SCANCODE_LEFT);
  EXPECT_EQ(Memo->SelLast, (TPoint{3, 0}));
  Stroke(SDL_SCANCODE_HOME, KMOD_LSHIFT | KMOD_LCTRL);
  EXPECT_EQ(Memo->GetSelectedText(), u"abc");
}

TEST_F(MemoSdlTest, MarkedAndCommittedTextGoThroughTheClient) {
  Memo->InDel(u"x\u05D0y");
  Memo->SetSelected(TPoint{3, 0}, TPoint{2, 0});  // "y" selected
  PushEditing("k", 1, 0);
  Pump();
  EXPECT_EQ(Memo->GetText(), u"x\u05D0k") << "marked text replaces the selection";
  PushEditing("ka", 2, 0);
  PushEditing("kan", 3, 0);
  Pump();
  EXPECT_EQ(Memo->GetText(), u"x\u05D0kan") << "each marked text replaces the marked range";
  PushText("\xE6\xBC\xA2\xE5\xAD\x97");
  Pump();
  EXPECT_EQ(Memo->GetText(), u"x\u05D0\u6f22\u5b57");
  EXPECT_EQ(Memo->SelLast, (TPoint{4, 0}));
  // A committed emoji is one surrogate pair, removed whole by one Backspace.
  PushText("\xF0\x9F\x98\x80");
  Pump();
  EXPECT_EQ(Memo->GetText(), u"x\u05D0\u6f22\u5b57\U0001F600");
  Stroke(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(Memo->GetText(), u"x\u05D0\u6f22\u5b57");
}

}  // namespace
}  // namespace orv
