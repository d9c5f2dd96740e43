// The file dialogs' runner: filter reading, the save name's decoding, and runs of a scripted dialog
// program that must go on while the application pumps its messages and its windows take no input.

#include "app/sdl/SdlFrameDialogs.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/AppPorting.h"
#include "app/qxApplication.h"
#include "app/sdl/SdlApplication.h"
#include "app/sdl/SdlFormManager.h"
#include "app/sdl/SdlForms.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"
#include "testsupport/VirtualX.h"

namespace orv {
namespace {

TEST(FilterReading, TokensAreTrimmedAndPositionsMoveOn) {
  const std::u16string text = u"  ab  |cd";
  std::u16string token;
  int32_t pos = 1;
  NextFilterToken(token, text, pos, u'|', true);
  EXPECT_EQ(token, u"ab");
  EXPECT_EQ(pos, 8);
  NextFilterToken(token, text, pos, u'|', true);
  EXPECT_EQ(token, u"cd");
  EXPECT_EQ(pos, 11);
  NextFilterToken(token, text, pos, u'|', true);
  EXPECT_EQ(token, u"");
  pos = 1;
  NextFilterToken(token, text, pos, u'|', false);
  EXPECT_EQ(token, u"  ab  ");
  pos = 1;
  NextFilterToken(token, u"|x", pos, u'|', true);
  EXPECT_EQ(token, u"");
  EXPECT_EQ(pos, 2);
}

TEST(FilterReading, FirstEntryGivesNameAndBareExtensions) {
  const struct {
    std::u16string Filter;
    std::u16string Name;
    std::vector<std::u16string> Extensions;
  } cases[] = {
      {u"JPEG|*.jpg; *.png|All Files|*.*", u"JPEG", {u"jpg", u"png"}},
      {u"All Files|*.*", u"All Files", {u"*"}},
      {u"Star|*", u"Star", {}},
      {u"Empty| |Other|*.x", u"Empty", {}},
      {u"  Shows  |  *.orv ;; *.b", u"Shows", {u"orv"}},
      {u"Bare|png;.gif;*jpg", u"Bare", {u"png", u"gif", u"jpg"}},
      {u"", u"", {}},
      {u"NoPatterns", u"NoPatterns", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Filter.begin(), c.Filter.end()));
    TFilterItem item;
    item.Extensions.push_back(u"stale");
    int32_t pos = 1;
    ParseFilterItem(item, c.Filter, pos);
    EXPECT_EQ(item.Name, c.Name);
    EXPECT_EQ(item.Extensions, c.Extensions);
    EXPECT_EQ(item.Count, int32_t(c.Extensions.size()));
  }
}

TEST(SaveName, UrlDecodingAndDefaultExtension) {
  const struct {
    std::u16string Url, DefaultExt, Expected;
  } cases[] = {
      {u"file:///tmp/a%41", u"", u"/tmp/aA"},
      {u"file:///tmp/a%20b.png", u"", u"/tmp/a b.png"},
      {u"/tmp/a%0Ab.png", u"", u"/tmp/a0Ab.png"},     // below 32: only the "%" goes
      {u"/tmp/a%zzb.png", u"", u"/tmp/azzb.png"},     // not hexadecimal: counts as 0
      {u"/tmp/a%2541.png", u"", u"/tmp/a%41.png"},    // every escape is decoded once
      {u"/tmp/x.png%4", u"", u"/tmp/x.png%4"},        // too short to be an escape
      {u"/tmp/%C3%A9.png", u"", u"/tmp/\u00e9.png"},  // UTF-8 bytes
      {u"file:///tmp/name", u"png", u"/tmp/name.png"},
      {u"file:///tmp/name", u".orv", u"/tmp/name.orv"},
      {u"file:///tmp/name.jpg", u"png", u"/tmp/name.jpg"},
      {u"file:///tmp/dir.d/name", u"png", u"/tmp/dir.d/name.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Url.begin(), c.Url.end()));
    EXPECT_EQ(DecodeSaveURL(c.Url, c.DefaultExt), c.Expected);
  }
  // A chosen path survives the URL form unchanged, whatever it holds.
  for (const std::u16string path :
       {u"/tmp/a b.png", u"/tmp/x%41.png", u"/tmp/100%", u"/tmp/%", u"/tmp/\u00e9 %2.png"})
    EXPECT_EQ(DecodeSaveURL(PathToSaveURL(path), u""), path);
}

// An application whose message pump releases the waiting dialog program through a FIFO: the dialog
// can only end when messages are pumped while it runs.
class TPumpingApplication : public TApplication {
 public:
  bool PerformPost(int32_t) override { return false; }
  void Finalize() override {}
  bool GetTerminated() override { return false; }
  std::u16string GetTitle() override { return std::u16string(); }
  void SetTitle(const std::u16string&) override {}
  void Initialize() override {}
  void Run() override {}
  void ProcessMessages() override {
    ++Pumps;
    // Opening for writing succeeds only once the program waits at the other end.
    const int fd = open(Fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      [[maybe_unused]] ssize_t n = write(fd, "go\n", 3);
      close(fd);
    }
  }
  void LockExit(TRefObject*) override {}
  void UnlockExit(TRefObject*) override {}
  std::string Fifo;
  int Pumps = 0;
};

TEST(DialogProgram, MessagesArePumpedWhileTheProgramRuns) {
  test::TTempDir dir;
  const std::string program = dir.Path() + "/zenity";
  const std::string fifo = dir.Path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    std::ofstream f(program);
    f << "#!/bin/sh\nread x < \"$(dirname \"$0\")/fifo\"\necho /released/by/pump\n";
  }
  chmod(program.c_str(), 0700);
  test::TChildResult r = test::RunInChild([&] {
    setenv(DIALOG_PROGRAM_VARIABLE, program.c_str(), 1);
    // Left to the child's end: this stand-in has no post office to take down.
    TPumpingApplication* app = New<TPumpingApplication>().Detach();
    app->Fifo = fifo;
    TDialogRequest request;
    request.Kind = TDialogRequest::Folder;
    const TDialogAnswer a = RunDialogRequest(request);
    std::printf("ok=%d folder=%s pumped=%d\n", a.Confirmed,
                a.Paths == std::vector<std::u16string>{u"/released/by/pump"} ? "right" : "wrong",
                app->Pumps > 0);
    std::fflush(stdout);
  });
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("ok=1 folder=right pumped=1\n"), std::string::npos) << r.Output;
}

// A shown form that journals the input and size notices it gets, in order; a size notice also
// releases the scripted dialog program waiting on the FIFO.
class TJournalForm : public TQxForm {
 public:
  TJournalForm() : TQxForm(&AllocSdlFormControllerProc) {}
  void KeyPress(TShiftState, uint16_t& key, TKeyAction action) override {
    Inputs.push_back("key " + std::to_string(action) + " " + std::to_string(key));
  }
  bool Mouse(TShiftState, int32_t, int32_t, int32_t button, TMouseAction action) override {
    if (action != mMove) Inputs.push_back("mouse " + std::to_string(action) + " " + std::to_string(button));
    return true;
  }
  void Notify(TFormNotifyEvent e) override {
    TQxForm::Notify(e);
    if (e != fneSizeChanged) return;
    Width = GetWidth();
    Inputs.push_back("size " + std::to_string(Width));
    if (Fifo.empty()) return;
    const int fd = open(Fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      [[maybe_unused]] ssize_t n = write(fd, "go\n", 3);
      close(fd);
    }
  }
  // What came since the last call, each entry ended by ";".
  std::string Take() {
    std::string s;
    for (const std::string& l : std::exchange(Inputs, {})) s += l + ";";
    return s;
  }
  std::vector<std::string> Inputs;
  int32_t Width = 0;
  std::string Fifo;
};

// Pumps until the form has been told of the width Width; false when that did not come in time.
bool PumpUntilWidth(TJournalForm* form, int32_t width) {
  const uint32_t limit = SDL_GetTicks() + 20000;
  while (form->Width != width && SDL_GetTicks() < limit) {
    SDL_WaitEventTimeout(nullptr, 100);
    App->ProcessMessages();
  }
  return form->Width == width;
}

// Real key presses and clicks on a virtual X server: a window takes them before and after a dialog,
// and none while the dialog program runs, while its size notices (the redraw path) go on. X delivers
// a client's events in order, so a size notice sent after a key shows the key has been handled.
TEST(DialogProgram, WindowsTakeNoInputWhileThePanelRuns) {
  const std::string xvfb = test::FindProgram("Xvfb");
  const std::string xdotool = test::FindProgram("xdotool");
  if (xvfb.empty() || xdotool.empty())
    GTEST_SKIP() << "Xvfb or xdotool is not installed (packages xvfb, xdotool): the modal check is skipped";
  test::TVirtualX x;
  ASSERT_TRUE(x.Start(xvfb, "800x600x24")) << "Xvfb did not start";
  test::TTempDir dir;
  const std::string program = dir.Path() + "/zenity";
  const std::string fifo = dir.Path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    // Holds the FIFO open both ways, so the form's write always finds a reader; sends a key, a click
    // and a resize to the window and answers once the resize has reached the form.
    std::ofstream f(program);
    f << "#!/bin/bash\n"
         "exec 3<>\"$(dirname \"$0\")/fifo\"\n"
         "xdotool search --name '^modal test$' key a click 1 windowsize %1 260 200 || exit 2\n"
         "read -t 20 x <&3 || exit 3\n"
         "echo /chosen/folder\n";
  }
  chmod(program.c_str(), 0700);
  const std::vector<std::string> window = {xdotool, "search", "--sync", "--name", "^modal test$"};
  auto send = [&](std::vector<std::string> commands) {
    std::vector<std::string> args = window;
    args.insert(args.end(), commands.begin(), commands.end());
    return test::RunProgram(args);
  };
  test::TChildResult r = test::RunInChild([&] {
    setenv("DISPLAY", x.Display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv(DIALOG_PROGRAM_VARIABLE, program.c_str(), 1);
    TRef<TSdlApplication> app = New<TSdlApplication>();
    app->Initialize();
    TRef<TJournalForm> form = New<TJournalForm>();
    form->SetBoundsRect(TRect{0, 0, 200, 150});
    form->SetCaption(u"modal test");
    form->Show();
    // The window has the keyboard and the pointer.
    send({"windowfocus", "--sync", "%1", "mousemove", "--sync", "--window", "%1", "20", "20", "windowsize",
          "%1", "250", "190"});
    std::printf("ready=%d\n", PumpUntilWidth(form.Get(), 250));
    form->Take();

    send({"key", "a", "click", "1", "windowsize", "%1", "240", "180"});
    const bool before = PumpUntilWidth(form.Get(), 240);
    std::printf("before=%d %s\n", before, form->Take().c_str());

    form->Fifo = fifo;
    TDialogRequest request;
    request.Kind = TDialogRequest::Folder;
    const bool ok = RunDialogRequest(request).Confirmed;
    form->Fifo.clear();
    std::printf("panel=%d during: %s\n", ok, form->Take().c_str());

    // Away from the earlier clicks, so that this one is no double click.
    send({"key", "b", "mousemove", "--window", "%1", "150", "120", "click", "1", "windowsize", "%1", "220",
          "160"});
    const bool after = PumpUntilWidth(form.Get(), 220);
    std::printf("after=%d %s\n", after, form->Take().c_str());
    form = nullptr;
    for (const auto& entry : CocoaFormList)
      if (auto* w = dynamic_cast<TViewWrapper*>(entry.Get())) w->ReleaseWindow();
    std::fflush(stdout);
  });
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("ready=1\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("before=1 key 1 65;key 2 97;key 0 65;mouse 1 1;mouse 2 1;size 240;\n"),
            std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("panel=1 during: size 260;\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("after=1 key 1 66;key 2 98;key 0 66;mouse 1 1;mouse 2 1;size 220;\n"),
            std::string::npos)
      << r.Output;
}

}  // namespace
}  // namespace orv
