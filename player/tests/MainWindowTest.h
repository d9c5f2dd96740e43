#pragma once
// The main window's tests share this fixture: a main window of its own per test on the shared
// application (SDL's offscreen driver, the real viewer, engine and loader, music through a fake
// player), with the window's clock in the test's hands and frames read back as pictures.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxFrameInputBox.h"
#include "dialogs/qxStdFrameEdit.h"
#include "dialogs/tests/DialogTestSupport.h"
#include "engine/tests/ShowWindowTest.h"
#include "player/MainUnit.h"
#include "player/tests/PlayerTestShows.h"
#include "show/loading/qxZylLoader2.h"
#include "show/loading/qxZylUnpack.h"
#include "testsupport/GoldenPicture.h"
#include "toolkit/tests/ToolkitTestSupport.h"

namespace orv::test {

// The box's text as one text: the lines it wrapped into joined again.
inline std::u16string Unwrapped(std::u16string text) {
  std::erase(text, u'\r');
  return text;
}

// A main window of its own per test, on the shared application; its closing is not the end of the
// test program.
class MainWindowTest : public test::TShowWindowTest {
 protected:
  void SetUp() override {
    TShowWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    FSavedExitCode = ExitCode;
    ExitCode = 0;
    NewWindow();
  }
  // A main window of its own, as a new run of the player makes it (the previous one goes first); the
  // end of the player is counted in Ends, and the test program goes on.
  void NewWindow() {
    if (Form && Form->Viewer) Form->Viewer->SetPause(true);
    // The animator's start event, posted by a show that ran, is let through before the window goes.
    if (App) Pump();
    Form = nullptr;
    FServices = nullptr;
    if (App) Pump();
    FServices = AllocMainForm(Form);
    ASSERT_NE(Form, nullptr);
    Form->OnTerminate =
        TProcedure::FromProc([](void* test) { ++static_cast<MainWindowTest*>(test)->FEnds; }, this);
    FEnds = 0;
  }
  void TearDown() override {
    if (Form && Form->Viewer) Form->Viewer->SetPause(true);
    // The animator's start event, posted by a show that ran, is let through before the window goes.
    if (App) Pump();
    Form = nullptr;
    FServices = nullptr;
    while (RestoreShow()) {
    }
    ReplaceExeByPreviewFile = {};
    TShowWindowTest::TearDown();
    ExitCode = FSavedExitCode;
  }
  TDrawFrameForm* PulsedForm() override {
    auto* services = dynamic_cast<TDrawFormServices*>(FServices.Get());
    return services ? services->GetForm() : nullptr;
  }
  // The viewer paused at Position with its slides drawn; the window's picture.
  TRef<TSysBitmap> FrameAt(int32_t position) {
    Form->Viewer->SetPosition(position, true);
    return Drawn();
  }
  // The paused viewer's slides drawn where it stands; the window's picture.
  TRef<TSysBitmap> Drawn() {
    TZylShowViewer* viewer = Form->Viewer;
    viewer->SetPause(true);
    const int32_t painted = viewer->GetPaintCount();
    const bool drawn = Until([&] {
      if (!viewer->GetEngine()->IsReadyForDraw() || viewer->GetWaitPreload()) return false;
      if (viewer->GetPaintCount() < painted + 3) {
        viewer->Refresh();
        FServices->Update();
      }
      return viewer->GetPaintCount() >= painted + 3;
    });
    EXPECT_TRUE(drawn);
    auto* services = dynamic_cast<TDrawFormServices*>(FServices.Get());
    return test::ReadBackFrame(test::Drawer3D(services->GetForm()));
  }

  // Lets the show play until Done holds (with Advance the music clock moves 20 ms a frame), then
  // stops the play animator's loop, which otherwise keeps the turn of the loop it started in; false
  // when Done never holds. The viewer's own pause state is left as it is.
  bool PlayUntil(const std::function<bool()>& done, bool advance = true) {
    struct TState {
      bool Met = false;
      bool Over = false;
      int32_t Steps = 0;
    };
    auto state = std::make_shared<TState>();
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, state, step, &done, advance] {
      if (state->Over) return;
      if (done()) {
        state->Met = true;
        if (Form && Form->Viewer && Form->Viewer->GetAnimator()) Form->Viewer->GetAnimator()->SetPaused(true);
        return;
      }
      if (advance) FFake->Now = FFake->Now.load() + 20;
      if (++state->Steps < 20000) test::Later(*step);
    };
    test::Later(*step);
    const bool met = Until([&] { return state->Met; });
    state->Over = true;
    *step = nullptr;
    return met;
  }

  int FEnds = 0;
  int32_t FSavedExitCode = 0;
  test::TTempDir Dir;
  TMainForm* Form = nullptr;
  TRef<TFormServices> FServices;
};

// The input box whose window is up now.
inline TInputBoxFrame* VisibleInputBox() {
  for (TQxForm* f = GetFirstForm(); f; f = GetNextForm(f)) {
    auto* form = dynamic_cast<TServiceForm*>(f);
    TFrameControl* root =
        form && form->Services && form->Services->GetVisible() ? form->Services->Root : nullptr;
    for (int32_t i = 0; root && i < root->GetCount(); ++i)
      if (auto* box = dynamic_cast<TInputBoxFrame*>(root->GetControl(i))) return box;
  }
  return nullptr;
}

inline TFrameEditText* PasswordField(TInputBoxFrame* box) {
  auto* edit = box->ValueProp ? dynamic_cast<TFrameEdit*>(box->ValueProp->GetCtrl()) : nullptr;
  return edit ? edit->fEdit.Get() : nullptr;
}

using TBoxStep = std::function<void(TInputBoxFrame*, SDL_Window*)>;

// Runs Step once the input box is up and Ready holds for it, asking again on later turns of the loop;
// a box that never gets there fails the test.
inline void WhenInputBox(std::function<bool(TInputBoxFrame*)> ready, TBoxStep step, int32_t tries = 400) {
  test::Later([ready = std::move(ready), step = std::move(step), tries]() mutable {
    TInputBoxFrame* box = VisibleInputBox();
    if (!box || !ready(box)) {
      if (tries > 0)
        WhenInputBox(std::move(ready), std::move(step), tries - 1);
      else
        ADD_FAILURE() << "the password prompt did not reach the expected state";
      return;
    }
    SDL_Window* window = test::SdlWindowOf(box->FormServices);
    ASSERT_NE(window, nullptr);
    step(box, window);
  });
}

// What the prompt showed.
struct TSeenPrompt {
  bool Seen = false;
  std::u16string Caption, Label, Ok, Cancel;
  bool Masked = false;
};

enum class TAnswer { Return, OkButton, Escape, CancelButton, Close };

// Answers the next prompt: types Entry (SDL delivers at most 31 bytes a text event), then ends it the
// way Answer says, recording what it showed.
inline void AnswerPrompt(TSeenPrompt& seen, const std::string& entry, TAnswer answer) {
  WhenInputBox([](TInputBoxFrame*) { return true; },
               [&seen, entry, answer](TInputBoxFrame* box, SDL_Window* window) {
                 seen.Seen = true;
                 seen.Caption = box->FormServices->GetCaption();
                 seen.Label = box->List->GetLine(0)->GetProp(0)->GetText();
                 seen.Ok = box->OkButton->GetCaption()->GetText();
                 seen.Cancel = box->CancelButton->GetCaption()->GetText();
                 for (size_t at = 0; at < entry.size(); at += 20)
                   test::PushText(window, entry.substr(at, 20).c_str());
                 const std::u16string typed = U(entry);
                 WhenInputBox([typed](TInputBoxFrame* b) { return PasswordField(b)->GetText() == typed; },
                              [&seen, typed, answer](TInputBoxFrame* b, SDL_Window* w) {
                                TFrameEditText* field = PasswordField(b);
                                seen.Masked = field->fStore->GetShownText() ==
                                              std::u16string(typed.size(), DEFPASSCHAR);
                                switch (answer) {
                                  case TAnswer::Return:
                                    test::PushKey(w, SDL_SCANCODE_RETURN);
                                    break;
                                  case TAnswer::OkButton:
                                    test::ClickOn(b->FormServices, b->OkButton);
                                    break;
                                  case TAnswer::Escape:
                                    test::PushKey(w, SDL_SCANCODE_ESCAPE);
                                    break;
                                  case TAnswer::CancelButton:
                                    test::ClickOn(b->FormServices, b->CancelButton);
                                    break;
                                  case TAnswer::Close:
                                    test::PushClose(w);
                                    break;
                                }
                              });
               });
}

}  // namespace orv::test
