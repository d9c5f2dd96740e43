// The input box in real dialog windows (SDL's offscreen driver, drawn through OpenGL) with its modal
// run going: typing pushed as SDL text events, Return, Escape, Cancel and the window's close, the
// masked password field, the selected initial value, the layout, the combo-box value line, the
// check box line and the OK button that follows the text.

#include "dialogs/qxFrameInputBox.h"

#include <functional>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/sdl/SdlForms.h"
#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxFrameOptionsSimpleProps.h"
#include "dialogs/qxStdFrameEdit.h"
#include "dialogs/tests/DialogTestSupport.h"
#include "foundation/qxGuards.h"
#include "foundation/qxLocal.h"
#include "imaging/SysBitmap.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestStrings.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Later;
using test::PushClose;
using test::PushKey;
using test::PushText;
using test::TWatchdog;

// The input box whose window is up now.
TInputBoxFrame* ShownBox() {
  // Looks through the application's forms for a visible one with an input box directly under its
  // root and takes the first. Hidden windows are passed over, so a box that is not up yet gives
  // null, which When treats as a reason to ask again.
  for (TQxForm* f = GetFirstForm(); f; f = GetNextForm(f)) {
    auto* form = dynamic_cast<TServiceForm*>(f);
    if (!form || !form->Services || !form->Services->GetVisible()) continue;
    TFrameControl* root = form->Services->Root;
    for (int32_t i = 0; root && i < root->GetCount(); ++i)
      if (auto* box = dynamic_cast<TInputBoxFrame*>(root->GetControl(i))) return box;
  }
  return nullptr;
}

// Null when the box's services are of another class; ClientSize answers 0 by 0 then.
TDrawFormServices* ServicesOf(TInputBoxFrame* box) {
  return dynamic_cast<TDrawFormServices*>(box->FormServices);
}

SDL_Window* SdlWindowOf(TInputBoxFrame* box) {
  return test::SdlWindowOf(box->FormServices);
}

void ClickOn(TInputBoxFrame* box, TFrameControl* control) {
  test::ClickOn(box->FormServices, control);
}

// Null when there is no value line or its control is not a framed edit. The waiting conditions
// below use the result unchecked, so they suit plain text boxes; the combo-box test waits on the
// box's own GetText instead.
TFrameEditText* EditorOf(TInputBoxFrame* box) {
  auto* edit = box->ValueProp ? dynamic_cast<TFrameEdit*>(box->ValueProp->GetCtrl()) : nullptr;
  return edit ? edit->fEdit.Get() : nullptr;
}

// The text the editor draws (the mask while a password character is set).
std::u16string ShownText(TFrameEditText* editor) {
  return editor && editor->fStore ? editor->fStore->GetShownText() : std::u16string();
}

TSize ClientSize(TInputBoxFrame* box) {
  TDrawFormServices* services = ServicesOf(box);
  return services ? services->GetForm()->GetClientSize() : TSize{0, 0};
}

using TStep = std::function<void(TInputBoxFrame*, SDL_Window*)>;

// Runs Step once Ready holds for the shown box, asking again on later turns of the loop (events
// pushed meanwhile are dispatched in between); a box that never gets there fails the test.
void When(std::function<bool(TInputBoxFrame*)> ready, TStep step, int32_t tries = 400) {
  // Returns at once; the check runs from the loop. Each failed check queues a new closure with one
  // try fewer, so 400 allows 401 checks, counted in turns of the loop and not in time. The lambda
  // is mutable because ready and step are moved out of it into the next one.
  Later([ready = std::move(ready), step = std::move(step), tries]() mutable {
    TInputBoxFrame* box = ShownBox();
    if (!box || !ready(box)) {
      if (tries > 0)
        When(std::move(ready), std::move(step), tries - 1);
      else
        ADD_FAILURE() << "the input box did not reach the expected state";
      return;
    }
    SDL_Window* window = SdlWindowOf(box);
    // An ASSERT leaves just this lambda: the step is dropped, but the modal run goes on.
    ASSERT_NE(window, nullptr);
    step(box, window);
  });
}

void WhenShown(TStep step) {
  When([](TInputBoxFrame*) { return true; }, std::move(step));
}

class InputBox : public test::TDialogWindowTest {
 protected:
  bool Ask(std::u16string& value, const std::u16string& items, bool password, TStep input,
           TFormServices* owner = nullptr) {
    // The step must be queued before the modal call below, which returns only when the box has
    // closed. So input, or a step it queues, has to close the box. Value goes in as the initial
    // text and comes back as the answer.
    WhenShown(std::move(input));
    TWatchdog dog(60, "the input box's modal run");
    return ShowFrameInputBox(owner, value, items, u"Enter password:", u"Password required", u"", u"",
                             password);
  }
};

TEST_F(InputBox, PasswordPromptMasksTypingAndAnswersTheRealText) {
  std::u16string value;
  TRef<TSysBitmap> drawn;
  bool checkedLayout = false;
  // Capturing the test's locals by reference works because Ask does not return while the box is
  // up.
  const bool ok = Ask(value, u"", true, [&](TInputBoxFrame* box, SDL_Window* window) {
    EXPECT_EQ(box->FormServices->GetCaption(), u"Password required");
    ASSERT_NE(box->List, nullptr);
    ASSERT_EQ(box->List->GetLineCount(), 2);
    EXPECT_EQ(box->List->GetLine(0)->GetProp(0)->GetText(), u"Enter password:");
    EXPECT_EQ(box->OkButton->GetCaption()->GetText(), Lang(u"Common", u"BtnOk", u"Ok"));
    EXPECT_EQ(box->CancelButton->GetCaption()->GetText(), Lang(u"Common", u"BtnCancel", u"Cancel"));
    EXPECT_TRUE(box->OkButton->GetDefaulted());
    EXPECT_TRUE(box->CancelButton->GetCancel());
    // 350 wide, as high as the list's content and the buttons row.
    const TSize client = ClientSize(box);
    EXPECT_EQ(client.cx, 350);
    EXPECT_EQ(client.cy, box->List->Realign(0) + box->GetButtons()->GetHeight());
    EXPECT_EQ(box->GetWidth(), 350);
    TFrameEditText* editor = EditorOf(box);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->fFocused);
    // Reached only if the ASSERTs above held, so the check after the run shows that this step got
    // this far.
    checkedLayout = true;
    // Two events whose texts must join. They are dispatched on later turns of the loop, so the
    // result has to be waited for.
    PushText(window, "Sec");
    PushText(window, "ret");
    // The nested steps run after this one has returned. They take the box and window as parameters
    // and capture nothing but drawn, which lives in the test body.
    When([](TInputBoxFrame* b) { return EditorOf(b)->GetText() == u"Secret"; },
         [&](TInputBoxFrame* b, SDL_Window* w) {
           // GetText gives the real six letters while the drawn text is six mask characters.
           EXPECT_EQ(ShownText(EditorOf(b)), std::u16string(6, DEFPASSCHAR));
           (void)w;
           // The picture once the loop has had a turn to paint the typing.
           When([](TInputBoxFrame*) { return true; },
                [&](TInputBoxFrame* b2, SDL_Window* w2) {
                  TDrawFormServices* services = ServicesOf(b2);
                  // Draws the current state before the pixels are read back. Return is pushed
                  // last, because it closes the window that is being read.
                  services->Update();
                  drawn = test::ReadBackFrame(test::Drawer3D(services->GetForm()));
                  PushKey(w2, SDL_SCANCODE_RETURN);
                });
         });
  });
  EXPECT_TRUE(checkedLayout);
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, u"Secret");
  ASSERT_NE(drawn, nullptr);
  // Written before the comparison, so a mismatch leaves the picture on disk to look at.
  EXPECT_TRUE(test::WritePngFile(drawn.Get(), test::TestOutputDir() + "/input_box_password.png"));
  EXPECT_EQ(drawn->Width, 350);
  EXPECT_TRUE(
      test::MatchesReference(drawn.Get(), "input_box_password.png", test::TPictureCompare{2, 0, false}));
}

TEST_F(InputBox, EscapeCancelAndCloseLeaveTheValue) {
  // Each way out is tried in a run of its own, after the text has been changed, so a value written
  // back on anything but OK would show.
  const std::pair<const char*, TStep> ways[] = {
      {"escape", [](TInputBoxFrame*, SDL_Window* w) { PushKey(w, SDL_SCANCODE_ESCAPE); }},
      {"cancel", [](TInputBoxFrame* b, SDL_Window*) { ClickOn(b, b->CancelButton); }},
      {"close", [](TInputBoxFrame*, SDL_Window* w) { PushClose(w); }},
  };
  for (const auto& [name, way] : ways) {
    std::u16string value = u"before";
    // A structured binding cannot be captured by a lambda before C++20, hence the named copy.
    const TStep step = way;
    const bool ok = Ask(value, u"", false, [step](TInputBoxFrame* b, SDL_Window* w) {
      PushText(w, "typed");
      // Waits for exactly "typed": the initial "before" is selected, so typing replaces it.
      // Leaving earlier could close the box before the edit arrives, and the test would prove
      // nothing.
      When([](TInputBoxFrame* x) { return EditorOf(x)->GetText() == u"typed"; }, step);
      (void)b;
    });
    EXPECT_FALSE(ok) << name;
    EXPECT_EQ(value, u"before") << name;
  }
  // A click on OK answers the text.
  std::u16string value = u"kept";
  // The one run here that passes an owner window.
  EXPECT_TRUE(Ask(
      value, u"", false, [](TInputBoxFrame* b, SDL_Window*) { ClickOn(b, b->OkButton); }, FWindow.Get()));
  EXPECT_EQ(value, u"kept");
}

TEST_F(InputBox, ItemsMakeAComboBoxThatAnswersTheChosenCaption) {
  std::u16string value;
  const bool ok = Ask(value, u"a|b", false, [](TInputBoxFrame* b, SDL_Window* w) {
    auto* combo = dynamic_cast<TComboProp*>(b->ValueProp);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(ClientSize(b).cx, 300);
    // The line's own text is the whole item list, separated by bars; the box's GetText answers the
    // chosen caption.
    EXPECT_EQ(combo->GetText(), u"a|b");
    // The value given (empty) is what the box starts with.
    EXPECT_EQ(b->GetText(), u"");
    // The keys go to the focused control, so the combo's button needs the focus first. From no
    // choice, the first Down reaches "a" and the second "b".
    combo->Button->SetFocus();
    PushKey(w, SDL_SCANCODE_DOWN);
    PushKey(w, SDL_SCANCODE_DOWN);
    When([](TInputBoxFrame* x) { return x->GetText() == u"b"; },
         [](TInputBoxFrame* x, SDL_Window*) { ClickOn(x, x->OkButton); });
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, u"b");

  // An initial value names the item shown.
  value = u"a";
  TRef<TSysBitmap> drawn;
  // No key is pressed here, so the answer "a" comes from the initial value alone.
  EXPECT_TRUE(Ask(value, u"a|b", false, [&drawn](TInputBoxFrame* b, SDL_Window*) {
    EXPECT_EQ(b->GetText(), u"a");
    TDrawFormServices* services = ServicesOf(b);
    services->Update();
    drawn = test::ReadBackFrame(test::Drawer3D(services->GetForm()));
    ClickOn(b, b->OkButton);
  }));
  EXPECT_EQ(value, u"a");
  ASSERT_NE(drawn, nullptr);
  EXPECT_TRUE(test::WritePngFile(drawn.Get(), test::TestOutputDir() + "/input_box_combo.png"));
  EXPECT_EQ(drawn->Width, 300);
}

TEST_F(InputBox, InitialValueIsShownWhollySelected) {
  std::u16string value = u"start";
  const bool ok = Ask(value, u"", false, [](TInputBoxFrame* b, SDL_Window* w) {
    TFrameEditText* editor = EditorOf(b);
    EXPECT_EQ(editor->GetText(), u"start");
    EXPECT_EQ(editor->GetSelText(), u"start");
    // Typing replaces the selection.
    PushText(w, "new");
    // Had the selection not been replaced, "start" would still be part of the text and this would
    // run out of tries.
    When([](TInputBoxFrame* x) { return EditorOf(x)->GetText() == u"new"; },
         [](TInputBoxFrame*, SDL_Window* w2) { PushKey(w2, SDL_SCANCODE_RETURN); });
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, u"new");
  // Without a password the field shows the text itself.
  TRef<TInputBoxFrame> box = AllocInputBox(u"C", u"L", u"", u"", u"", false);
  ASSERT_NE(box, nullptr);
  box->SetText(u"plain");
  EXPECT_EQ(ShownText(EditorOf(box.Get())), u"plain");
  // The box holds its window through Window. Moving it into a local lets the window outlive the
  // box, which is dropped next; the window goes at the end of the scope.
  TRef<TFormServices> window = std::move(box->Window);
  box = nullptr;
}

TEST_F(InputBox, OwnButtonCaptionsCheckLinesAndTheEmptyTextHandler) {
  TRef<TInputBoxFrame> box = AllocInputBox(u"Name", u"&Your name:", u"", u"Save", u"Discard", false);
  ASSERT_NE(box, nullptr);
  // Does the same hand-over when an ASSERT below returns early. Declared after box, the guard runs
  // before box is destroyed.
  auto release = MakeScopeGuard([&box] {
    TRef<TFormServices> window = std::move(box->Window);
    box = nullptr;
  });
  EXPECT_EQ(box->OkButton->GetCaption()->GetText(), u"Save");
  EXPECT_EQ(box->CancelButton->GetCaption()->GetText(), u"Discard");
  // The ampersand in the label given is a mark and not part of the text read back.
  EXPECT_EQ(box->List->GetLine(0)->GetProp(0)->GetText(), u"Your name:");

  const int32_t before = ClientSize(box.Get()).cy;
  TOptionsProp* check = box->AddCheck(u"Remember");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->GetText(), u"Remember");
  EXPECT_EQ(box->List->GetLineCount(), 3);
  // The added line makes the list higher, and the window has to grow with it.
  EXPECT_GT(ClientSize(box.Get()).cy, before);

  box->OnTextChange = TInputBoxTextChange::Of<&TInputBoxFrame::DoCheckEmptyStr>(box.Get());
  box->SetText(u"");
  // Called once by hand so that the button matches the empty starting text; the edits below rely
  // on OnTextChange alone.
  box->DoCheckEmptyStr(box.Get());
  EXPECT_FALSE(box->OkButton->GetEnabled());
  EditorOf(box.Get())->InDel(u"x");
  EXPECT_TRUE(box->OkButton->GetEnabled());
  EditorOf(box.Get())->SelectAll();
  // Inserting nothing over a full selection deletes it, which takes the text back to empty.
  EditorOf(box.Get())->InDel(u"");
  EXPECT_FALSE(box->OkButton->GetEnabled());
}

}  // namespace
}  // namespace orv
