// The one-line editor fed as the desktop feeds it: key and text events pushed onto SDL's queue for
// the editor's window and dispatched by the application's run loop, at 96 and at 144 pixels per
// inch. Ctrl, Alt and Super arrive as the app layer maps them; typed characters and an input
// method's marked and committed text come as SDL's text events behind their keys.

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/sdl/SdlForms.h"
#include "dialogs/qxStdFrameEdit.h"
#include "imaging/qxDisplayScale.h"
#include "text/qxTextServices.h"
#include "toolkit/tests/ControlTestSupport.h"
#include "toolkit/tests/SdlInputFeed.h"

namespace orv {
namespace {

class EditorSdlTest : public test::TControlWindowTest,
                      public test::TSdlInputFeed,
                      public ::testing::WithParamInterface<double> {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(300, 60, false, GetParam());
    FSdl = dynamic_cast<TSdlFormController*>(Form()->GetController());
    ASSERT_NE(FSdl, nullptr);
    ASSERT_NE(FSdl->GetWindow(), nullptr);
    SetFeedWindow(FSdl->GetWindow());
    // Nothing of an earlier test waits on the queue.
    App->ProcessMessages();
  }
  void TearDown() override {
    FEdit = nullptr;
    FlushInput();
    TControlWindowTest::TearDown();
  }
  TFrameEditText* Make(const std::u16string& text) {
    FEdit = AllocFrameEditText(Root()->AddFrame(), u"edit");
    FEdit->SetBoundsRect(TRect{10, 10, 210, 34});
    FEdit->SetText(text);
    FEdit->SetFocus();
    return FEdit.Get();
  }
  void Caret(int32_t pos) { FEdit->SetSel(pos, pos); }

  TSdlFormController* FSdl = nullptr;
  TRef<TFrameEditText> FEdit;
};

TEST_P(EditorSdlTest, CaretKeysWithLinuxModifiers) {
  Make(u"ab cd");
  struct Row {
    int32_t from;
    SDL_Scancode key;
    uint16_t mod;
    int32_t caret;
    int32_t anchor;
  } rows[] = {
      {4, SDL_SCANCODE_LEFT, KMOD_LALT, 3, 3},   {1, SDL_SCANCODE_RIGHT, KMOD_LALT, 3, 3},
      {4, SDL_SCANCODE_HOME, KMOD_NONE, 0, 0},   {1, SDL_SCANCODE_END, KMOD_NONE, 5, 5},
      {3, SDL_SCANCODE_LEFT, KMOD_LSHIFT, 2, 3}, {2, SDL_SCANCODE_A, KMOD_LCTRL, 5, 0},
      {0, SDL_SCANCODE_END, KMOD_RSHIFT, 5, 0},  {5, SDL_SCANCODE_LEFT, KMOD_RALT, 3, 3},
  };
  for (const Row& r : rows) {
    Caret(r.from);
    Stroke(r.key, r.mod);
    EXPECT_EQ(FEdit->fCaret, r.caret) << "from " << r.from << " scancode " << r.key << " mod " << r.mod;
    EXPECT_EQ(FEdit->fAnchor, r.anchor) << "from " << r.from << " scancode " << r.key << " mod " << r.mod;
  }
}

TEST_P(EditorSdlTest, TypingUndoRedoAndWordDeletion) {
  Make(u"");
  Type("abc");
  EXPECT_EQ(FEdit->GetText(), u"abc");
  Stroke(SDL_SCANCODE_Z, KMOD_LCTRL);
  EXPECT_EQ(FEdit->GetText(), u"") << "three typed characters are one step";
  Stroke(SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT);
  EXPECT_EQ(FEdit->GetText(), u"abc");
  EXPECT_EQ(FEdit->GetSelText(), u"abc");
  Stroke(SDL_SCANCODE_Z, KMOD_LCTRL);
  Stroke(SDL_SCANCODE_Y, KMOD_LCTRL);
  EXPECT_EQ(FEdit->GetText(), u"abc");
  Stroke(SDL_SCANCODE_Z, KMOD_LGUI);
  EXPECT_EQ(FEdit->GetText(), u"abc") << "Super+Z is no undo";

  FEdit->SetText(u"one two/three");
  Caret(int32_t(FEdit->GetText().size()));
  Stroke(SDL_SCANCODE_BACKSPACE, KMOD_LALT);
  EXPECT_EQ(FEdit->GetText(), u"one two/");
  Caret(0);
  Stroke(SDL_SCANCODE_DELETE, KMOD_LALT);
  EXPECT_EQ(FEdit->GetText(), u"two/");
}

TEST_P(EditorSdlTest, ReadOnlyAndControlCharactersTakeNoText) {
  TRef<test::TEventLog> log = New<test::TEventLog>();
  Make(u"");
  log->Watch(FEdit.Get(), {1});
  Stroke(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(log->Count(1), 0) << "Backspace in an empty editor changes nothing";
  Stroke(SDL_SCANCODE_A, KMOD_NONE, "\x01");
  EXPECT_EQ(FEdit->GetText(), u"");
  EXPECT_EQ(log->Count(1), 0);
  FEdit->SetText(u"fixed");
  FEdit->SetReadOnly(true);
  Caret(5);
  log->Clear();
  Type("q");
  PushEditing("k", 0, 1);
  Pump();
  EXPECT_EQ(FEdit->GetText(), u"fixed");
  EXPECT_EQ(log->Count(1), 0);
}

TEST_P(EditorSdlTest, InputMethodTextReplacesTheSelectionAndTheMarkedRange) {
  Make(u"xy");
  FEdit->SetSel(2, 1);  // "y" selected
  PushEditing("k", 1, 0);
  Pump();
  EXPECT_EQ(FEdit->GetText(), u"xk") << "marked text replaces the selection";
  PushEditing("ka", 2, 0);
  PushEditing("kan", 3, 0);
  Pump();
  EXPECT_EQ(FEdit->GetText(), u"xkan") << "each marked text replaces the marked range";
  PushText("\xE6\xBC\xA2\xE5\xAD\x97");
  Pump();
  EXPECT_EQ(FEdit->GetText(), u"x\u6f22\u5b57");
  EXPECT_EQ(FEdit->fCaret, 3);
  EXPECT_EQ(FEdit->fAnchor, 3);
  // A committed text replaces a selection.
  FEdit->SetSel(0, 1);
  PushText("\xC3\xA9");
  Pump();
  EXPECT_EQ(FEdit->GetText(), u"\u00e9\u6f22\u5b57");
}

TEST_P(EditorSdlTest, TheCaretIsOneScaledPixelWide) {
  Make(u"ab cd");
  FEdit->SetBkColor(test::Rgb(48, 32, 16));
  Stroke(SDL_SCANCODE_END);
  ASSERT_EQ(FEdit->fCaret, 5);
  const int32_t d = FEdit->IScaleX(1);
  EXPECT_EQ(d, GetParam() == 1.0 ? 1 : 2);
  TRef<TSysBitmap> frame =
      PaintAndKeep(GetParam() == 1.0 ? "edit_sdl_caret_96.png" : "edit_sdl_caret_144.png");
  ASSERT_NE(frame, nullptr);
  // Controls lay out in window pixels; the density shows in the styles' scale, the caret's width and
  // the font's size.
  const int32_t left = 10 + FEdit->fCaretX - d / 2;
  int32_t caretColumns = 0;
  for (int32_t x = left - 2; x <= left + d + 2; ++x)
    caretColumns += test::PixelAt(frame.Get(), x, 12) == test::Rgb(223, 207, 239) ? 1 : 0;
  EXPECT_EQ(caretColumns, d) << "at " << left;
  EXPECT_EQ(GetScreenPPI().cy, GetParam() == 1.0 ? 96 : 144);
  // The caret at the end stands where the text layer measures the whole line at this density.
  EXPECT_EQ(FEdit->fCaretX, FONTUTILS->GetTextWidth(FEdit->GetControlFont(), u"ab cd", 1, 5));
  EXPECT_EQ(FEdit->CaretX(3), FONTUTILS->GetTextWidth(FEdit->GetControlFont(), u"ab ", 1, 3));
}

INSTANTIATE_TEST_SUITE_P(Densities, EditorSdlTest, ::testing::Values(1.0, 1.5), [](const auto& info) {
  return info.param == 1.0 ? std::string("At96Dpi") : std::string("At144Dpi");
});

}  // namespace
}  // namespace orv
