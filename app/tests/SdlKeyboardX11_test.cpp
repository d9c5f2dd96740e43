// Real key presses on a virtual X server of the test's own (Xvfb, SDL's x11 driver, xdotool): the
// keys a show can bind reach a form with their virtual keys, and typed text, with and without Shift,
// reaches a bound text input client once. The X half runs in a process of its own that the test starts.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/qxApplication.h"
#include "app/sdl/SdlApplication.h"
#include "app/sdl/SdlFormManager.h"
#include "app/sdl/SdlForms.h"
#include "app/tests/InputClientSupport.h"
#include "foundation/qxUTF8.h"
#include "testsupport/VirtualX.h"

namespace orv {
namespace {

constexpr const char* kChildVariable = "ORV_KEYS_X11_CHILD";
constexpr const char* kCaption = "keys test";

// A shown form that journals the keys that go down and the characters they press, and is told of its
// width. X delivers a client's events in order, so a resize sent after the keys shows they were handled.
class TKeyJournalForm : public TQxForm {
 public:
  TKeyJournalForm() : TQxForm(&AllocSdlFormControllerProc) {}
  void KeyPress(TShiftState, uint16_t& key, TKeyAction action) override {
    if (action == kDown && key != 0) Downs.push_back(key);
    if (action == kPress) Presses.push_back(key);
  }
  void Notify(TFormNotifyEvent e) override {
    TQxForm::Notify(e);
    if (e == fneSizeChanged) Width = GetWidth();
  }
  std::vector<uint16_t> Downs;
  std::vector<uint16_t> Presses;
  int32_t Width = 0;
};

std::string Joined(const std::vector<uint16_t>& codes) {
  std::string s;
  for (const uint16_t c : codes) s += (s.empty() ? "" : ",") + std::to_string(c);
  return s;
}

// Pumps until the form has been told of the width Width; false when that did not come in time.
bool PumpUntilWidth(TKeyJournalForm* form, int32_t width) {
  const uint32_t limit = SDL_GetTicks() + 20000;
  while (form->Width != width && SDL_GetTicks() < limit) {
    SDL_WaitEventTimeout(nullptr, 100);
    App->ProcessMessages();
  }
  return form->Width == width;
}

// xdotool acting on the test's window: the window found by its caption, then Commands.
int Send(const std::string& xdotool, std::vector<std::string> commands) {
  std::vector<std::string> args = {xdotool, "search", "--sync", "--name", std::string("^") + kCaption + "$"};
  args.insert(args.end(), commands.begin(), commands.end());
  return test::RunProgram(args);
}

// Keys pressed through the X server's test extension, as a keyboard presses them (modifier keys go
// down and up around the keys they change), into the focused window; then a resize of the window,
// which reaches it after them: its notice shows they were handled.
bool Press(TKeyJournalForm* form, const std::string& xdotool, std::vector<std::string> keys, int32_t width) {
  keys.insert(keys.begin(), xdotool);
  test::RunProgram(keys);
  Send(xdotool, {"windowsize", "%1", std::to_string(width), "150"});
  return PumpUntilWidth(form, width);
}

// The keysyms xdotool presses and the virtual key each must arrive with.
struct TKeyCase {
  const char* Keysym;
  uint16_t Key;
};

const TKeyCase kKeys[] = {
    // The Menu key (the way into the application menu), Pause and the media and browser keys.
    {"Menu", 93},
    {"XF86MenuKB", 93},
    {"Pause", 19},
    {"XF86AudioPlay", 179},
    {"XF86AudioStop", 178},
    {"XF86AudioNext", 176},
    {"XF86AudioPrev", 177},
    {"XF86Back", 166},
    {"XF86Forward", 167},
    // The other keys a show's table binds.
    {"Escape", 27},
    {"space", 32},
    {"Left", 37},
    {"Up", 38},
    {"Right", 39},
    {"Down", 40},
    {"Prior", 33},
    {"Next", 34},
    {"Home", 36},
    {"End", 35},
    {"F1", 112},
    {"Return", 13},
    // Keys of the key-name table that a PC keyboard has.
    {"Scroll_Lock", 145},
    {"grave", 192},
    {"Cancel", 3},
    {"Hangul", 21},
    {"Hangul_Hanja", 25},
    {"Henkan", 28},
    {"Muhenkan", 29},
};

TEST(DesktopKeysX11Child, OnX11) {
  const char* mode = std::getenv(kChildVariable);
  if (!mode) GTEST_SKIP() << "runs only as the child of the X11 key tests";
  alarm(120);  // a child that cannot finish ends instead of hanging its parent
  const std::string xdotool = test::FindProgram("xdotool");
  TRef<TSdlApplication> app = New<TSdlApplication>();
  app->Initialize();
  TRef<TKeyJournalForm> form = New<TKeyJournalForm>();
  form->SetBoundsRect(TRect{0, 0, 200, 150});
  form->SetCaption(UTF8ToWideString(kCaption));
  form->Show();
  Send(xdotool, {"windowfocus", "--sync", "%1", "windowsize", "%1", "250", "190"});
  const bool ready = PumpUntilWidth(form.Get(), 250);
  std::printf("ready=%d\n", ready);
  TRef<test::TStringClient> client = New<test::TStringClient>();

  if (std::string(mode) == "compose") {
    // The layout made the Menu key Compose: a compose sequence types its character and no key of it
    // is the Menu key.
    form->GetController()->SetInputClient(client.Get());
    const bool composed = Press(form.Get(), xdotool, {"key", "Multi_key", "o", "c"}, 240);
    const auto menuKeys = std::count(form->Downs.begin(), form->Downs.end(), uint16_t(93));
    std::printf("composed=%d text=%s menu keys=%d\n", composed, WideStringToUTF8(client->Text).c_str(),
                int(menuKeys));
    form->GetController()->SetInputClient(nullptr);
  } else {
    std::vector<std::string> keys = {"key"};
    for (const TKeyCase& k : kKeys) keys.push_back(k.Keysym);
    form->Downs.clear();
    const bool keysDone = Press(form.Get(), xdotool, keys, 240);
    std::printf("keys=%d downs=%s\n", keysDone, Joined(form->Downs).c_str());

    // Without a text control the characters come as presses: one a key, Shift or not.
    form->Presses.clear();
    const bool typed = Press(form.Get(), xdotool, {"type", "aA-_"}, 230);
    std::printf("typed=%d presses=%s\n", typed, Joined(form->Presses).c_str());

    // With a bound text input client the text goes into it, once a character, and no key presses a
    // character of its own: a key whose text another key's event brought has none.
    form->GetController()->SetInputClient(client.Get());
    form->Presses.clear();
    const bool entered = Press(form.Get(), xdotool, {"type", "abcA-_Z~{"}, 220);
    std::printf("client=%d text=%s presses=%s\n", entered, WideStringToUTF8(client->Text).c_str(),
                Joined(form->Presses).c_str());
    form->GetController()->SetInputClient(nullptr);
  }

  form = nullptr;
  for (const auto& entry : CocoaFormList)
    if (auto* w = dynamic_cast<TViewWrapper*>(entry.Get())) w->ReleaseWindow();
  std::fflush(stdout);
}

// The keys of a show's table pressed on a real X server reach the form with their virtual keys, and
// typed characters arrive once each, as presses and as a text control's text.
TEST(DesktopKeysX11, KeysArriveWithTheirVirtualKeysAndTextOnce) {
  std::string output, skip;
  const bool ran = test::RunSelfOnOwnX("DesktopKeysX11Child.OnX11", "640x480x24", "",
                                       {std::string(kChildVariable) + "=keys"}, output, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(ran) << output;
  std::vector<uint16_t> expected;
  for (const TKeyCase& k : kKeys) expected.push_back(k.Key);
  EXPECT_NE(output.find("ready=1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("keys=1 downs=" + Joined(expected) + "\n"), std::string::npos) << output;
  EXPECT_NE(output.find("typed=1 presses=97,65,45,95\n"), std::string::npos) << output;
  EXPECT_NE(output.find("client=1 text=abcA-_Z~{ presses=\n"), std::string::npos) << output;
}

// With the Menu key as the layout's Compose key, a compose sequence types its character and opens no
// menu: the Menu key's virtual key does not come.
TEST(DesktopKeysX11, AMenuKeyMadeComposeComposes) {
  std::string output, skip;
  const bool ran = test::RunSelfOnOwnX("DesktopKeysX11Child.OnX11", "640x480x24", "us",
                                       {std::string(kChildVariable) + "=compose"}, output, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(ran) << output;
  EXPECT_NE(output.find("composed=1 text=\xC2\xA9 menu keys=0\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace orv
