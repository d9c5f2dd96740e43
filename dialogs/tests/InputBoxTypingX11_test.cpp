// The password box typed into through a real X server of the test's own (Xvfb with a German layout
// and the Menu key as Compose, SDL's x11 driver, key presses from xdotool through the server's test
// extension): every character typed, with Shift, with AltGr, through a dead key or a compose
// sequence, enters the field once, shows as one mask character, and is what the box answers. The X
// half runs in a process of its own that the test starts.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxFrameInputBox.h"
#include "dialogs/qxFrameOptionsSimpleProps.h"
#include "dialogs/qxPopupMenuPresenter.h"
#include "dialogs/qxStdFrameEdit.h"
#include "dialogs/tests/DialogTestSupport.h"
#include "foundation/qxUTF8.h"
#include "testsupport/VirtualX.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

constexpr const char* kChildVariable = "ORV_TYPING_X11_CHILD";
constexpr const char* kCaption = "Password required";

// What is typed, one xdotool command a step, and the field's whole text after it.
struct TTypingStep {
  std::vector<std::string> Command;
  const char* Text;  // UTF-8
};

const TTypingStep kSteps[] = {
    {{"type", "abc"}, "abc"},
    {{"type", "A"}, "abcA"},
    {{"type", "--", "-_"}, "abcA-_"},
    {{"type", "Q!?#"}, "abcA-_Q!?#"},
    // AltGr on the German layout.
    {{"type", "@\xE2\x82\xAC{~"}, "abcA-_Q!?#@\xE2\x82\xAC{~"},
    // Letters of their own keys, with and without Shift.
    {{"type", "\xC3\xA4\xC3\x96\xC3\x9F"}, "abcA-_Q!?#@\xE2\x82\xAC{~\xC3\xA4\xC3\x96\xC3\x9F"},
    // Dead keys, then a compose sequence on the Menu key.
    {{"key", "dead_acute", "e", "dead_circumflex", "A"},
     "abcA-_Q!?#@\xE2\x82\xAC{~\xC3\xA4\xC3\x96\xC3\x9F\xC3\xA9\xC3\x82"},
    {{"key", "Multi_key", "o", "c"},
     "abcA-_Q!?#@\xE2\x82\xAC{~\xC3\xA4\xC3\x96\xC3\x9F\xC3\xA9\xC3\x82\xC2\xA9"},
};

// The input box whose window is up now.
TInputBoxFrame* ShownBox() {
  for (TQxForm* f = GetFirstForm(); f; f = GetNextForm(f)) {
    auto* form = dynamic_cast<TServiceForm*>(f);
    if (!form || !form->Services || !form->Services->GetVisible()) continue;
    TFrameControl* root = form->Services->Root;
    for (int32_t i = 0; root && i < root->GetCount(); ++i)
      if (auto* box = dynamic_cast<TInputBoxFrame*>(root->GetControl(i))) return box;
  }
  return nullptr;
}

TFrameEditText* EditorOf(TInputBoxFrame* box) {
  auto* edit = box && box->ValueProp ? dynamic_cast<TFrameEdit*>(box->ValueProp->GetCtrl()) : nullptr;
  return edit ? edit->fEdit.Get() : nullptr;
}

// Runs Step once Ready holds, asking again on later turns of the loop; a state that does not come
// within 20 s fails the test.
void When(std::function<bool()> ready, std::function<void()> step, uint32_t limit = 0) {
  if (limit == 0) limit = SDL_GetTicks() + 20000;
  test::Later([ready = std::move(ready), step = std::move(step), limit]() mutable {
    if (ready()) {
      step();
    } else if (SDL_GetTicks() < limit) {
      When(std::move(ready), std::move(step), limit);
    } else {
      ADD_FAILURE() << "the input box did not reach the expected state";
      if (TInputBoxFrame* box = ShownBox()) box->FormServices->CloseForm(false);
    }
  });
}

int Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), test::FindProgram("xdotool"));
  return test::RunProgram(args);
}

// The box's window moved to (X, X): the server delivers that after every key sent before, so once
// the window is there and SDL's queue holds no key or text event, the keys have been handled.
bool Handled(TInputBoxFrame* box, int32_t x) {
  SDL_Window* w = test::SdlWindowOf(box->FormServices);
  int left = 0, top = 0;
  if (w) SDL_GetWindowPosition(w, &left, &top);
  return left == x && top == x && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) == 0;
}

// Types step I, then reports the field's text and its mask characters once they were handled.
void TypeStep(size_t i) {
  if (i == std::size(kSteps)) {
    Xdotool({"key", "Return"});
    return;
  }
  TInputBoxFrame* box = ShownBox();
  Xdotool(kSteps[i].Command);
  const int32_t x = 20 + int32_t(i);
  Xdotool({"search", "--name", std::string("^") + kCaption + "$", "windowmove", "%1", std::to_string(x),
           std::to_string(x)});
  When([box, x] { return ShownBox() == box && Handled(box, x); },
       [i] {
         TFrameEditText* editor = EditorOf(ShownBox());
         const std::u16string shown = editor->fStore->GetShownText();
         const auto dots = std::count(shown.begin(), shown.end(), DEFPASSCHAR);
         // A menu asked for comes up in a later turn of the loop: asked for or up, it counts.
         TMenuServices* menus = ShownBox()->FormServices->GetMenu();
         const auto* presenter = dynamic_cast<TPopupMenuPresenter*>(MenuPresenter);
         const bool menu = (menus && menus->IsPopupShown()) || (presenter && !presenter->Shown.empty());
         std::printf("step %zu text=%s dots=%zu shown=%zu menu=%d\n", i,
                     WideStringToUTF8(editor->GetText()).c_str(), size_t(dots), shown.size(), menu);
         std::fflush(stdout);
         TypeStep(i + 1);
       });
}

TEST(PasswordTypingX11Child, OnX11) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs only as the child of the X11 typing test";
  alarm(120);  // a child that cannot finish ends instead of hanging its parent
  if (!test::StartWindows()) {
    std::printf("no video\n");
    std::fflush(stdout);
    return;
  }
  test::UseTestFonts();
  When([] { return ShownBox() && EditorOf(ShownBox()) && EditorOf(ShownBox())->fFocused; },
       [] {
         Xdotool({"search", "--sync", "--name", std::string("^") + kCaption + "$", "windowfocus", "--sync",
                  "%1"});
         TypeStep(0);
       });
  std::u16string value;
  const bool ok =
      ShowFrameInputBox(nullptr, value, u"", u"Enter password:", UTF8ToWideString(kCaption), u"", u"", true);
  std::printf("ok=%d value=%s\n", ok, WideStringToUTF8(value).c_str());
  std::fflush(stdout);
}

// Each character typed on a real keyboard layout enters the password field once: the text read
// back, the mask characters shown and the answer of the box agree with what was typed.
TEST(PasswordTypingX11, EveryCharacterTypedEntersOnce) {
  std::string output, skip;
  const bool ran = test::RunSelfOnOwnX("PasswordTypingX11Child.OnX11", "800x600x24", "de",
                                       {std::string(kChildVariable) + "=1"}, output, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(ran) << output;
  if (output.find("no video") != std::string::npos) GTEST_SKIP() << output;
  for (size_t i = 0; i < std::size(kSteps); ++i) {
    const size_t length = UTF8ToWideString(kSteps[i].Text).size();
    const std::string line = "step " + std::to_string(i) + " text=" + kSteps[i].Text +
                             " dots=" + std::to_string(length) + " shown=" + std::to_string(length) +
                             " menu=0\n";
    EXPECT_NE(output.find(line), std::string::npos) << "expected " << line << output;
  }
  EXPECT_NE(output.find(std::string("ok=1 value=") + kSteps[std::size(kSteps) - 1].Text + "\n"),
            std::string::npos)
      << output;
}

}  // namespace
}  // namespace orv
