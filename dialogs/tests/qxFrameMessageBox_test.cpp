// Message boxes in real dialog windows (SDL's offscreen driver, drawn through OpenGL): the answers
// of the modal run to keys, clicks and the window's close pushed as SDL events to the box's own
// window, the layout of text, icon and buttons, and the drawn box.

#include "dialogs/qxFrameMessageBox.h"

#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/sdl/SdlForms.h"
#include "dialogs/tests/DialogTestSupport.h"
#include "imaging/FastDIB.h"
#include "imaging/qxImage.h"
#include "testsupport/GoldenPicture.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Later;
using test::PushClose;
using test::PushKey;
using test::Rgb;
using test::TWatchdog;

// Runs message boxes in two ways: modally, with input pushed at the box's own window, and without
// a modal run, to measure the layout. A modal call does not return until the box is answered, so
// Show first posts the input with Later and then opens the box; the posted call looks for the
// visible box and posts itself again until it finds one. The answer is the index of the button, or
// the Cancel index when the window is closed. The layout tests allocate a box, add text and
// buttons and read the bounds directly.
TRef<TImage> Square(int32_t w, int32_t h, TFColorA color) {
  TRef<TDirectBitmap> b = New<TDirectBitmap>(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Rows32[size_t(y)][size_t(x)] = color;
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(b)), u"");
}

// The message box whose window is up now, found among the program's windows by its id.
TFrameMessageBox* ShownBox() {
  for (TQxForm* f = GetFirstForm(); f; f = GetNextForm(f)) {
    // Forms of another class give null here and are passed over.
    auto* form = dynamic_cast<TServiceForm*>(f);
    // The box must also be visible, since input sent to a window still being made could be lost.
    if (!form || !form->Services || form->Services->FormID != u"MessageBox" || !form->Services->GetVisible())
      continue;
    // The form may have no root control; the loop condition checks for that.
    TFrameControl* root = form->Services->Root;
    for (int32_t i = 0; root && i < root->GetCount(); ++i)
      if (auto* box = dynamic_cast<TFrameMessageBox*>(root->GetControl(i))) return box;
  }
  // Null tells WhenShown that the box is not up yet.
  return nullptr;
}

SDL_Window* SdlWindowOf(TFrameMessageBox* box) {
  return test::SdlWindowOf(box->Window.Get());
}

void ClickOn(TFrameMessageBox* box, TFrameControl* control) {
  test::ClickOn(box->Window.Get(), control);
}

class MessageBox : public test::TDialogWindowTest {
 protected:
  // Input runs once the box's window is up (the run loop may take posted calls while the window is
  // being made); a box that never comes up fails the test, and the watchdog ends the run.
  static void WhenShown(std::function<void(TFrameMessageBox*, SDL_Window*)> input, int32_t tries) {
    // The lambda is mutable because it moves Input on into the next attempt.
    Later([input = std::move(input), tries]() mutable {
      TFrameMessageBox* box = ShownBox();
      if (!box) {
        // Tries counts down to 0 and the call at 0 still looks, so 200 means up to 201 looks.
        if (tries > 0) {
          WhenShown(std::move(input), tries - 1);
        } else {
          ADD_FAILURE() << "no message box came up";
        }
        return;
      }
      SDL_Window* window = SdlWindowOf(box);
      // A failed assertion leaves just this lambda; the box stays up without input, and the
      // watchdog has to end the run.
      ASSERT_NE(window, nullptr);
      input(box, window);
    });
  }
  // ShowFrameMessageBoxChecked over the test window while Input acts on the box once its modal run
  // has begun.
  int32_t Show(const std::vector<std::u16string>& buttons, int32_t defaultBtn, int32_t cancelBtn,
               std::function<void(TFrameMessageBox*, SDL_Window*)> input,
               const std::u16string& checkText = u"", bool* checked = nullptr) {
    // This has to come before the modal call, which blocks until the box is answered.
    WhenShown(std::move(input), 200);
    TWatchdog dog(60, "the message box's modal run");
    // Takes the check state when the caller gave no variable for it.
    bool unused = false;
    // The check state goes by reference, so the caller's variable holds it when this returns.
    return ShowFrameMessageBoxChecked(FWindow.Get(), u"Save the changes?", u"Question", checkText, buttons,
                                      checked ? *checked : unused, TIconImage{}, defaultBtn, cancelBtn);
  }
};

TEST_F(MessageBox, AnswersToKeysClicksAndClose) {
  const std::vector<std::u16string> yesNo = {u"Yes", u"No"};
  // Button 0 is the default and 1 is Cancel: Enter answers 0, Escape and closing the window answer
  // 1, and a click answers the index of the button clicked.
  EXPECT_EQ(Show(yesNo, 0, 1, [](TFrameMessageBox*, SDL_Window* w) { PushKey(w, SDL_SCANCODE_RETURN); }), 0);
  EXPECT_EQ(Show(yesNo, 0, 1, [](TFrameMessageBox*, SDL_Window* w) { PushKey(w, SDL_SCANCODE_ESCAPE); }), 1);
  EXPECT_EQ(Show(yesNo, 0, 1, [](TFrameMessageBox*, SDL_Window* w) { PushClose(w); }), 1);
  EXPECT_EQ(Show(yesNo, 0, 1, [](TFrameMessageBox* box, SDL_Window*) { ClickOn(box, box->GetBtn(1)); }), 1);
  EXPECT_EQ(Show(yesNo, 0, 1, [](TFrameMessageBox* box, SDL_Window*) { ClickOn(box, box->GetBtn(0)); }), 0);
}

TEST_F(MessageBox, TheErrorBoxsOneButtonIsDefaultAndCancel) {
  const std::vector<std::u16string> ok = {u"Ok"};
  // The Cancel index 1 lies past the single button, which then takes both roles.
  EXPECT_EQ(Show(ok, 0, 1,
                 [](TFrameMessageBox* box, SDL_Window* w) {
                   EXPECT_TRUE(box->GetBtn(0)->GetDefaulted());
                   EXPECT_TRUE(box->GetBtn(0)->GetCancel());
                   PushClose(w);
                 }),
            1);  // closed another way: the Cancel index, which no button has
  // Escape presses the button that acts as Cancel, so the answer is that button's own index 0,
  // unlike the 1 from closing the window.
  EXPECT_EQ(Show(ok, 0, 1, [](TFrameMessageBox*, SDL_Window* w) { PushKey(w, SDL_SCANCODE_ESCAPE); }), 0);
}

TEST_F(MessageBox, CaptionsLoseTheirAmpersands) {
  // An empty list of buttons still gives one, captioned "Ok", so the box can be answered.
  EXPECT_EQ(Show({}, 0, 1,
                 [](TFrameMessageBox* box, SDL_Window* w) {
                   ASSERT_EQ(box->GetBtnCount(), 1);
                   EXPECT_EQ(box->GetBtn(0)->GetCaption()->GetText(), u"Ok");
                   EXPECT_TRUE(box->GetBtn(0)->GetDefaulted());
                   PushKey(w, SDL_SCANCODE_RETURN);
                 }),
            0);
  // Both captions end as "AB": a doubled ampersand is removed as well and does not leave one
  // behind.
  Show({u"A&B", u"A&&B"}, 0, 1, [](TFrameMessageBox* box, SDL_Window* w) {
    EXPECT_EQ(box->GetBtn(0)->GetCaption()->GetText(), u"AB");
    EXPECT_EQ(box->GetBtn(1)->GetCaption()->GetText(), u"AB");
    PushKey(w, SDL_SCANCODE_ESCAPE);
  });
}

TEST_F(MessageBox, CheckBoxReportsItsFinalState) {
  bool checked = false;
  EXPECT_EQ(Show(
                {u"Yes", u"No"}, 0, 1,
                [](TFrameMessageBox* box, SDL_Window* w) {
                  // The check box stands just before the text lines, which come last in the panel.
                  // With three controls and one line, the index is 3 - 1 - 1 = 1.
                  auto* check = dynamic_cast<TFrameCheckBox*>(box->GetTextPanel()->GetControl(
                      box->GetTextPanel()->GetCount() - 1 - int32_t(box->GetLines().size())));
                  ASSERT_NE(check, nullptr);
                  EXPECT_EQ(check->GetCaption()->GetText(), u"Remember");
                  EXPECT_FALSE(check->GetChecked());
                  // The click is pushed ahead of Enter, so the box is checked before the answer
                  // ends the run.
                  ClickOn(box, check);
                  PushKey(w, SDL_SCANCODE_RETURN);
                },
                u"&Remember", &checked),
            0);
  EXPECT_TRUE(checked);
}

class MessageBoxLayout : public MessageBox {
 protected:
  void SetUp() override {
    MessageBox::SetUp();
    if (IsSkipped()) return;
    // The box is allocated but not run modally, so each test can add parts and measure them at
    // once.
    Box = AllocFrameMessageBox();
    ASSERT_NE(Box, nullptr);
  }
  void TearDown() override {
    FreeMessageBox(Box);
    MessageBox::TearDown();
  }
  // A button at exactly that size.
  TFrameButton* Button(int32_t width, int32_t height) {
    TFrameButton* b = Box->AddBtn(u"B");
    // Both size modes go to CSM_USER before SetSize, so that the button keeps the given size and
    // is not fitted to its caption.
    b->SetHSizeMode(CSM_USER);
    b->SetVSizeMode(CSM_USER);
    b->SetSize(width, height);
    // AddBtn laid the box out with the button's former size; realign it for the new one.
    Box->Realign();
    return b;
  }
  TRef<TFrameMessageBox> Box;
};

TEST_F(MessageBoxLayout, ShortTextWithoutIconIsTwoHundredFiftyWide) {
  Box->AddCaption(u"Hi", 420);
  // "Hi" needs far less, so 250 is the least width of the box.
  EXPECT_EQ(Box->GetWidth(), 250);
  // Adding a caption with its own width limit must leave this shared limit as it was.
  const int32_t keep = MAXTEXTWIDTH;
  Box->AddCaption(u"x", 420);
  EXPECT_EQ(Box->GetTextPanel()->GetHeight() % 2, 0);
  EXPECT_EQ(MAXTEXTWIDTH, keep);
}

TEST_F(MessageBoxLayout, ButtonsPanelIsTwiceTheFirstButtonMadeEven) {
  Button(80, 25);
  EXPECT_EQ(Box->GetButtonsPanel()->GetHeight(), 50);
  // The panel follows the first button added, so another height needs a new box; a second button
  // here would not change it.
  FreeMessageBox(Box);
  Box = AllocFrameMessageBox();
  Button(80, 21);
  EXPECT_EQ(Box->GetButtonsPanel()->GetHeight(), 42);
}

TEST_F(MessageBoxLayout, LinesAtCarriageReturnsAndSeparators) {
  // The two returns enclose an empty line, which counts and keeps a height. The result is the
  // number of lines in the box so far, not of those just added, so the next call answers 4.
  EXPECT_EQ(Box->AddCaptionEx(u"a\r\rb", u'\r', 420), 3);
  EXPECT_EQ(Box->GetLines()[1]->GetText(), u"");
  EXPECT_GT(Box->GetLines()[1]->GetHeight(), 0);
  EXPECT_EQ(Box->AddCaptionEx(u"one\ntwo", u'\r', 420), 4);  // a line feed stays inside its line
  EXPECT_EQ(Box->GetLines()[3]->GetText(), u"one\ntwo");
}

TEST_F(MessageBoxLayout, LongTextWrapsBeforeWords) {
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += u"word ";
  // The 200 characters do not fit in 200 pixels, so the text is split.
  Box->AddCaption(text, 200);
  ASSERT_GT(Box->GetLines().size(), 1u);
  std::u16string joined;
  for (TFrameCaption* line : Box->GetLines()) {
    EXPECT_LE(line->GetWidth(), 200);
    // A line starts with a word because the blank before the break stays at the end of the line
    // above; joined again, the lines give back the whole text.
    EXPECT_EQ(line->GetText().substr(0, 4), u"word");
    joined += line->GetText();
  }
  EXPECT_EQ(joined, text);
}

TEST_F(MessageBoxLayout, OneTooWideWordStaysWhole) {
  const std::u16string word(200, u'W');
  Box->AddCaption(word, 420);
  ASSERT_EQ(Box->GetLines().size(), 1u);
  EXPECT_EQ(Box->GetLines()[0]->GetText(), word);
  EXPECT_GT(Box->GetLines()[0]->GetWidth(), 420);
  // The box grows past the text limit to hold the word with 16 pixels on each side.
  EXPECT_GE(Box->GetWidth(), 16 + Box->GetLines()[0]->GetWidth() + 16);
  // A megabyte without a blank is one line too, found without a hang.
  const std::u16string huge(1 << 20, u'x');
  Box->AddCaption(huge, 420);
  EXPECT_EQ(Box->GetLines().size(), 2u);
}

TEST_F(MessageBoxLayout, IconTextAndButtonsStandWhereTheyBelong) {
  SetIconImageToFrameImage(Box->GetIcon(), IconImage(Square(32, 32, Rgb(200, 30, 30)).Get(), 0, 0), true);
  Box->AddCaption(u"One line of text", 420);
  TFrameButton* first = Button(70, 24);
  TFrameButton* second = Button(90, 24);
  const int32_t textHeight = Box->GetLines()[0]->GetHeight();
  // The taller of icon and text sets the content height, and the icon is centred in it. A 20 pixel
  // line leaves the icon at y 24, while text 40 high would put it at 24 + 4 = 28.
  const int32_t content = std::max(32, textHeight);
  EXPECT_EQ(Box->GetIcon()->GetOrigin(), (TPoint{24, 24 + (content - 32) / 2}));
  // The text starts after the left margin of 24, the icon's 32 and a gap of 16, at x 72.
  EXPECT_EQ(Box->GetLines()[0]->GetOrigin().X, 24 + 32 + 16);
  const int32_t width = Box->GetWidth();
  // Buttons are placed from the right: the last one ends 10 pixels before the edge, and the one
  // before it ends 8 pixels to its left.
  EXPECT_EQ(second->GetBounds().Right, width - 10);
  EXPECT_EQ(first->GetBounds().Right, second->GetBounds().Left - 8);
  EXPECT_EQ(Box->GetButtonsPanel()->GetBounds().Bottom, Box->GetHeight());
  // The window's client area must be exactly as large as the box, with no strip beside or below
  // it.
  const TRect client = Box->Window->Root->GetBounds();
  EXPECT_EQ(client.Right - client.Left, width);
  EXPECT_EQ(client.Bottom - client.Top, Box->GetButtonsPanel()->GetBounds().Bottom);
  // An icon of another shown size is scaled to it.
  TIconImage big = IconImage(Square(16, 16, Rgb(0, 0, 200)).Get(), 48, 48);
  SetIconImageToFrameImage(Box->GetIcon(), big, true);
  EXPECT_EQ(Box->GetIcon()->GetWidth(), 48);
  // An empty icon image clears the control, and its width goes back to 0.
  SetIconImageToFrameImage(Box->GetIcon(), TIconImage{}, true);
  EXPECT_EQ(Box->GetIcon()->GetWidth(), 0);
}

TEST_F(MessageBoxLayout, TheDrawnBox) {
  Box->Window->SetCaption(u"Picture");
  SetIconImageToFrameImage(Box->GetIcon(), IconImage(Square(32, 32, Rgb(30, 120, 220)).Get(), 0, 0), true);
  Box->AddCaptionEx(u"The show could not be opened.\rIt may be damaged.", u'\r', 420);
  Box->AddBtn(u"&Retry");
  Box->AddBtn(u"Cancel");
  // The window is shown without a modal run, so the test goes on and can read the picture.
  Box->Window->ToScreenCenter();
  Box->Window->Show();
  auto* services = dynamic_cast<TDrawFormServices*>(Box->Window.Get());
  ASSERT_NE(services, nullptr);
  // Draw now, so that the read-back below finds a finished frame.
  services->Update();
  TRef<TSysBitmap> frame = test::ReadBackFrame(test::Drawer3D(services->GetForm()));
  ASSERT_NE(frame, nullptr);
  // The picture is written out for viewing; the checks are the pixels below.
  EXPECT_TRUE(test::WritePngFile(frame.Get(), test::TestOutputDir() + "/message_box.png"));
  // The icon's blue, the text panel's dialog fill above the buttons panel's default fill.
  const TPoint icon = Box->GetIcon()->GetOrigin();
  // Half of the icon's 32 pixels added to its origin gives its centre.
  EXPECT_EQ(test::PixelAt(frame.Get(), icon.X + 16, icon.Y + 16), Rgb(30, 120, 220));
  TControlStyles* styles = Box->GetControlStyles();
  EXPECT_EQ(test::PixelAt(frame.Get(), 2, 2), styles->DlgFone);
  EXPECT_EQ(test::PixelAt(frame.Get(), 2, Box->GetHeight() - 2), styles->DefFone);
  // Close the window shown above before TearDown frees the box.
  Box->Window->CloseForm(false);
}

TEST(MessageBoxWindow, AccelerationDefaultComesBackWhenTheWindowFails) {
  // Both globals are shared by the whole program, so they are saved here and put back at the end
  // for the tests that follow.
  const TAllocFormFunc saved = AllocFormFunc;
  const bool savedAccel = HWAccelerated;
  HWAccelerated = true;
  // This stands in for the window factory: it checks that acceleration is off while the box's
  // window is being made, then fails as a window that cannot open would.
  AllocFormFunc = [](TFrameFormStyle, const TFColor&) -> TRef<TFormServices> {
    EXPECT_FALSE(HWAccelerated);
    throw std::runtime_error("no window");
  };
  EXPECT_THROW(AllocFrameMessageBox(), std::runtime_error);
  // The exception passes through AllocFrameMessageBox, which must still have set the flag back to
  // true on the way out.
  EXPECT_TRUE(HWAccelerated);
  AllocFormFunc = saved;
  HWAccelerated = savedAccel;
}

}  // namespace
}  // namespace orv
