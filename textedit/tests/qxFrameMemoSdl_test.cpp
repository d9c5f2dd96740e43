// The multi-line editor fed as the desktop feeds it: key and text events pushed onto SDL's queue
// for the editor's window and dispatched by the run loop. Ctrl and Alt arrive as the app layer maps
// them; typed characters, an input method's marked text and its committed text reach the document
// through the editor's input client.

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/sdl/SdlForms.h"
#include "textedit/qxFrameMemo.h"
#include "toolkit/tests/ControlTestSupport.h"
#include "toolkit/tests/SdlInputFeed.h"

namespace orv {
namespace {

class MemoSdlTest : public test::TControlWindowTest, public test::TSdlInputFeed {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(300, 200, false);
    FSdl = dynamic_cast<TSdlFormController*>(Form()->GetController());
    ASSERT_NE(FSdl, nullptr);
    ASSERT_NE(FSdl->GetWindow(), nullptr);
    SetFeedWindow(FSdl->GetWindow());
    App->ProcessMessages();
    FMemo = AllocFrameMemo(Root()->AddFrame(), u"memo");
    FMemo->SetBoundsRect(TRect{10, 10, 290, 190});
    FMemo->SetFocus();
  }
  void TearDown() override {
    FMemo = nullptr;
    FlushInput();
    TControlWindowTest::TearDown();
  }

  TSdlFormController* FSdl = nullptr;
  TRef<TFrameMemo> FMemo;
};

TEST_F(MemoSdlTest, TypedTextIsOneStepPerCharacter) {
  Type("abc");
  EXPECT_EQ(FMemo->GetText(), u"abc");
  Stroke(SDL_SCANCODE_Z, KMOD_LCTRL);
  EXPECT_EQ(FMemo->GetText(), u"ab") << "with the input client every character is a step";
  Stroke(SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT);
  EXPECT_EQ(FMemo->GetText(), u"abc");
  Stroke(SDL_SCANCODE_RETURN);
  Type("de");
  EXPECT_EQ(FMemo->GetText(), u"abc\r\nde");
  Stroke(SDL_SCANCODE_BACKSPACE, KMOD_LALT);
  EXPECT_EQ(FMemo->GetText(), u"abc\r\n");
  Stroke(SDL_SCANCODE_LEFT);
  EXPECT_EQ(FMemo->SelLast, (TPoint{3, 0}));
  Stroke(SDL_SCANCODE_HOME, KMOD_LSHIFT | KMOD_LCTRL);
  EXPECT_EQ(FMemo->GetSelectedText(), u"abc");
}

TEST_F(MemoSdlTest, MarkedAndCommittedTextGoThroughTheClient) {
  FMemo->InDel(u"x\u05D0y");
  FMemo->SetSelected(TPoint{3, 0}, TPoint{2, 0});  // "y" selected
  PushEditing("k", 1, 0);
  Pump();
  EXPECT_EQ(FMemo->GetText(), u"x\u05D0k") << "marked text replaces the selection";
  PushEditing("ka", 2, 0);
  PushEditing("kan", 3, 0);
  Pump();
  EXPECT_EQ(FMemo->GetText(), u"x\u05D0kan") << "each marked text replaces the marked range";
  PushText("\xE6\xBC\xA2\xE5\xAD\x97");
  Pump();
  EXPECT_EQ(FMemo->GetText(), u"x\u05D0\u6f22\u5b57");
  EXPECT_EQ(FMemo->SelLast, (TPoint{4, 0}));
  // A committed emoji is one surrogate pair, removed whole by one Backspace.
  PushText("\xF0\x9F\x98\x80");
  Pump();
  EXPECT_EQ(FMemo->GetText(), u"x\u05D0\u6f22\u5b57\U0001F600");
  Stroke(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(FMemo->GetText(), u"x\u05D0\u6f22\u5b57");
}

}  // namespace
}  // namespace orv
