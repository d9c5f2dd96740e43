// The file dialogs: filter reading, the save name's decoding, and the dialogs against a scripted dialog
// program that records its arguments and answers what the test tells it.

#include "app/sdl/SdlFrameDialogs.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A dialog program of the test's own: it writes its arguments, each ended by a NUL, beside itself and
// answers with the prepared text and exit code.
class ScriptedDialog : public testing::Test {
 protected:
  void SetUp() override { Install("zenity"); }
  void TearDown() override { unsetenv(DIALOG_PROGRAM_VARIABLE); }

  void Install(const std::string& name) {
    Program = Dir.Path() + "/" + name;
    std::ofstream f(Program);
    f << "#!/bin/sh\n"
         "d=$(dirname \"$0\")\n"
         ": > \"$d/args\"\n"
         "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$d/args\"; done\n"
         "cat \"$d/answer\"\n"
         "exit $(cat \"$d/code\")\n";
    f.close();
    chmod(Program.c_str(), 0700);
    setenv(DIALOG_PROGRAM_VARIABLE, Program.c_str(), 1);
    Answer("", 1);
  }
  void Answer(const std::string& text, int code) {
    std::ofstream(Dir.Path() + "/answer") << text;
    std::ofstream(Dir.Path() + "/code") << code;
  }
  // The arguments of the last run, without the program itself.
  std::vector<std::string> Args() {
    std::ifstream f(Dir.Path() + "/args", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> result;
    size_t start = 0;
    while (start < all.size()) {
      const size_t end = all.find('\0', start);
      result.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    return result;
  }
  bool HasArg(const std::string& arg) {
    const std::vector<std::string> a = Args();
    return std::find(a.begin(), a.end(), arg) != a.end();
  }
  bool HasArgStarting(const std::string& prefix) {
    for (const std::string& a : Args())
      if (a.rfind(prefix, 0) == 0) return true;
    return false;
  }
  test::TTempDir Dir;
  std::string Program;
};

TEST_F(ScriptedDialog, OpenFilterRestrictsOnlyWithRealExtensions) {
  const struct {
    std::u16string Filter;
    std::string Expected;  // the filter argument; empty: none
  } cases[] = {
      {u"JPEG|*.jpg; *.png|All Files|*.*", "--file-filter=JPEG | *.jpg *.png"},
      {u"All Files|*.*", ""},
      {u"Nothing| |JPEG|*.jpg", ""},
      {u"Star|*", ""},
      {u"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    Answer("/pictures/a.jpg\n", 0);
    TRef<TSdlOpenDialog> d = New<TSdlOpenDialog>();
    d->Filter = c.Filter;
    EXPECT_TRUE(d->Execute());
    EXPECT_TRUE(HasArg("--file-selection"));
    if (c.Expected.empty())
      EXPECT_FALSE(HasArgStarting("--file-filter")) << testing::PrintToString(Args());
    else
      EXPECT_TRUE(HasArg(c.Expected)) << testing::PrintToString(Args());
    EXPECT_EQ(d->Files, std::vector<std::u16string>{u"/pictures/a.jpg"});
    EXPECT_EQ(d->FileName, u"/pictures/a.jpg");
  }
}

TEST_F(ScriptedDialog, OpenMultipleCancelAndStart) {
  TRef<TSdlOpenDialog> d = New<TSdlOpenDialog>();
  d->Options = 1u << odo_AllowMultipleFiles;
  d->InitialDir = u"/start/dir/";
  d->FileName = u"--help";
  Answer("/p/one.orv\n/p/two words.orv\n/p/thr\xC3\xA9\x65.orv\n", 0);
  EXPECT_TRUE(d->Execute());
  EXPECT_EQ(d->Files,
            (std::vector<std::u16string>{u"/p/one.orv", u"/p/two words.orv", u"/p/thr\u00e9e.orv"}));
  EXPECT_EQ(d->FileName, u"/p/one.orv");
  EXPECT_TRUE(HasArg("--multiple"));
  // The name is a value of an option, never an option of its own.
  EXPECT_TRUE(HasArg("--filename=/start/dir/--help")) << testing::PrintToString(Args());
  EXPECT_FALSE(HasArg("--help"));

  Answer("", 1);
  d->Files.push_back(u"old");
  EXPECT_FALSE(d->Execute());
  EXPECT_TRUE(d->Files.empty());
  EXPECT_EQ(d->FileName, u"");
}

TEST_F(ScriptedDialog, SaveStartsAtTheNameAndGivesTheDefaultExtension) {
  const struct {
    std::string Chosen;
    std::u16string Expected;
  } cases[] = {
      {"/home/ann/out/picture\n", u"/home/ann/out/picture.png"},
      {"/home/ann/out/a b.jpg\n", u"/home/ann/out/a b.jpg"},
      {"/home/ann/out/%41.jpg\n", u"/home/ann/out/%41.jpg"},
      {"/home/ann/out/50%\n", u"/home/ann/out/50%.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Chosen);
    TRef<TSdlSaveDialog> d = New<TSdlSaveDialog>();
    d->FileName = u"/home/ann/out/picture";
    d->InitialDir = u"/elsewhere";
    d->DefaultExt = u"png";
    d->Filter = u"All Files|*.*";
    Answer(c.Chosen, 0);
    EXPECT_TRUE(d->Execute());
    EXPECT_EQ(d->FileName, c.Expected);
    EXPECT_TRUE(HasArg("--save"));
    EXPECT_TRUE(HasArg("--filename=/home/ann/out/picture")) << testing::PrintToString(Args());
    EXPECT_TRUE(HasArg("--file-filter=All Files | *")) << testing::PrintToString(Args());
  }
  // Without a folder in the name the start is InitialDir; a cancel keeps the name.
  TRef<TSdlSaveDialog> d = New<TSdlSaveDialog>();
  d->FileName = u"show";
  d->InitialDir = u"/initial/";
  Answer("", 1);
  EXPECT_FALSE(d->Execute());
  EXPECT_EQ(d->FileName, u"show");
  EXPECT_TRUE(HasArg("--filename=/initial/show")) << testing::PrintToString(Args());
}

TEST_F(ScriptedDialog, FolderDialog) {
  TRef<TSdlFolderDialog> d = New<TSdlFolderDialog>();
  d->Folder = u"/from/here";
  Answer("/chosen/folder\n", 0);
  EXPECT_TRUE(d->Execute());
  EXPECT_EQ(d->Folder, u"/chosen/folder");
  EXPECT_TRUE(HasArg("--directory"));
  EXPECT_TRUE(HasArg("--filename=/from/here/"));
  Answer("", 1);
  EXPECT_FALSE(d->Execute());
  EXPECT_EQ(d->Folder, u"/chosen/folder");
  // A confirmation without a path is no choice.
  Answer("", 0);
  EXPECT_FALSE(d->Execute());
}

TEST_F(ScriptedDialog, FilterNameReachesTheProgramAsOneArgument) {
  TRef<TSdlOpenDialog> d = New<TSdlOpenDialog>();
  d->Filter = u"Shows \"new\"; 'old' $(x)|*.orv";
  Answer("/a.orv\n", 0);
  EXPECT_TRUE(d->Execute());
  EXPECT_TRUE(HasArg("--file-filter=Shows \"new\"; 'old' $(x) | *.orv")) << testing::PrintToString(Args());

  // kdialog takes the start path as a plain argument: one starting with "-" is made a relative path.
  Install("kdialog");
  d->InitialDir = u"-rf";
  d->FileName.clear();
  Answer("/b.orv\n", 0);
  EXPECT_TRUE(d->Execute());
  EXPECT_EQ(Args(),
            (std::vector<std::string>{"--getopenfilename", "./-rf/", "*.orv|Shows \"new\"; 'old' $(x)"}));
  EXPECT_EQ(d->FileName, u"/b.orv");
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
    TRef<TSdlFolderDialog> d = New<TSdlFolderDialog>();
    const bool ok = d->Execute();
    std::printf("ok=%d folder=%s pumped=%d\n", ok, d->Folder == u"/released/by/pump" ? "right" : "wrong",
                app->Pumps > 0);
    std::fflush(stdout);
  });
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("ok=1 folder=right pumped=1\n"), std::string::npos) << r.Output;
}

TEST_F(ScriptedDialog, AMissingChosenProgramIsNamedAndZenityRunsInstead) {
  // The scripted zenity stands first on PATH; the chosen program does not exist.
  test::TEnvOverride env;
  env.Set("PATH", Dir.Path() + ":/usr/bin:/bin");
  env.Set(DIALOG_PROGRAM_VARIABLE, std::string("/nonexistent/dialog-program"));
  test::TStdOutCapture out;
  Answer("/chosen.orv\n", 0);
  TRef<TSdlOpenDialog> d = New<TSdlOpenDialog>();
  EXPECT_TRUE(d->Execute());
  EXPECT_EQ(d->FileName, u"/chosen.orv");
  EXPECT_TRUE(HasArg("--file-selection"));
  ASSERT_EQ(out.Lines().size(), 1u) << out.Text();
  EXPECT_TRUE(out.Contains("/nonexistent/dialog-program")) << out.Text();
  EXPECT_TRUE(out.Contains("not found")) << out.Text();
  EXPECT_FALSE(out.Contains("no dialog program found")) << out.Text();

  // A bare name is looked for on PATH the same way.
  env.Set(DIALOG_PROGRAM_VARIABLE, std::string("no-such-dialog"));
  Answer("/other.orv\n", 0);
  EXPECT_TRUE(d->Execute());
  EXPECT_EQ(d->FileName, u"/other.orv");
  EXPECT_TRUE(out.Contains("no-such-dialog")) << out.Text();
}

TEST(DialogProgram, MissingProgramAnswersFalseAndNamesWhatWasMissing) {
  test::TTempDir empty;
  test::TEnvOverride env;
  env.Set("PATH", empty.Path());
  env.Set(DIALOG_PROGRAM_VARIABLE, std::string("/nonexistent/dialog-program"));
  test::TStdOutCapture out;
  TRef<TSdlOpenDialog> d = New<TSdlOpenDialog>();
  d->FileName = u"kept?";
  EXPECT_FALSE(d->Execute());
  EXPECT_EQ(d->FileName, u"");
  TRef<TSdlSaveDialog> s = New<TSdlSaveDialog>();
  s->FileName = u"/keep/me";
  EXPECT_FALSE(s->Execute());
  EXPECT_EQ(s->FileName, u"/keep/me");
  // Each run names the missing program, then finds neither zenity nor kdialog.
  ASSERT_EQ(out.Lines().size(), 4u) << out.Text();
  EXPECT_NE(out.Lines()[0].find("/nonexistent/dialog-program"), std::string::npos) << out.Text();
  EXPECT_NE(out.Lines()[1].find("no dialog program found (install zenity or kdialog)"), std::string::npos)
      << out.Text();

  // Without a chosen program only the second line is written.
  env.Set(DIALOG_PROGRAM_VARIABLE, std::nullopt);
  out.Clear();
  EXPECT_FALSE(d->Execute());
  ASSERT_EQ(out.Lines().size(), 1u) << out.Text();
  EXPECT_TRUE(out.Contains("no dialog program found (install zenity or kdialog)"));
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

int RunAndWait(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    return RunAndWait(args);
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
    TRef<TSdlFolderDialog> d = New<TSdlFolderDialog>();
    const bool ok = d->Execute();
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
