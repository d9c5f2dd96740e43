// The desktop's file dialogs behind the toolkit's hooks, against a scripted dialog program that
// records its arguments and answers what the test tells it.

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/sdl/SdlFrameDialogs.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"
#include "toolkit/qxDesktopDialogs.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv {
namespace {

// A dialog program of the test's own: it writes its arguments, each ended by a NUL, beside itself and
// answers with the prepared text and exit code.
class TDialogScript {
 public:
  // The variable belongs to the whole process, so it is removed here and does not reach later
  // tests.
  ~TDialogScript() { unsetenv(DIALOG_PROGRAM_VARIABLE); }

  // The file name matters as well as the path: under "zenity" and "kdialog" the tests expect
  // differently shaped arguments.
  void Install(const std::string& name) {
    Program = Dir.Path() + "/" + name;
    std::ofstream f(Program);
    // The script finds its own folder through $0, so it needs no path written into it. It empties
    // args before appending, which means Args() sees one run only, and it records the arguments
    // before it answers, so a cancelled run can be checked too.
    f << "#!/bin/sh\n"
         "d=$(dirname \"$0\")\n"
         ": > \"$d/args\"\n"
         "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$d/args\"; done\n"
         "cat \"$d/answer\"\n"
         "exit $(cat \"$d/code\")\n";
    // Closed before the program can be started, so that the whole script is on disk and no longer
    // open for writing.
    f.close();
    chmod(Program.c_str(), 0700);
    setenv(DIALOG_PROGRAM_VARIABLE, Program.c_str(), 1);
    // Starts out as a cancel. This also creates the two files the script reads, so a run before
    // the test's own Answer still works.
    Answer("", 1);
  }
  // Both streams are temporaries that close at the end of their statement, so the files are
  // complete before the next run. The answer stays in force for every later run until it is
  // replaced.
  void Answer(const std::string& text, int code) {
    std::ofstream(Dir.Path() + "/answer") << text;
    std::ofstream(Dir.Path() + "/code") << code;
  }
  // The arguments of the last run, without the program itself.
  std::vector<std::string> Args() {
    // Splitting at NUL keeps blanks, quotes and line ends inside an argument: the bytes "a", NUL,
    // "b c", NUL give "a" and "b c". Each argument carries its own NUL, so find succeeds as long
    // as text remains, and an empty argument comes back as an empty string.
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
  // For checking that an option is absent whatever its value; rfind from position 0 can match only
  // at the start.
  bool HasArgStarting(const std::string& prefix) {
    for (const std::string& a : Args())
      if (a.rfind(prefix, 0) == 0) return true;
    return false;
  }
  test::TTempDir Dir;
  std::string Program;
};

// Runs the dialogs without a window: these tests create them directly with null services and a
// null owner.
class ScriptedDialog : public testing::Test, public TDialogScript {
 protected:
  void SetUp() override { Install("zenity"); }
};

// The hooks in a real window: the dialogs belong to it and answer what the desktop answered.
class DesktopDialogs : public test::TWindowTest, public TDialogScript {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    // A skip in the base's SetUp returns only from that function, so it has to be asked about here
    // before a window is opened.
    if (IsSkipped()) return;
    FServices = TestWindow(ffs_Sizeable, TRect{100, 100, 400, 300});
    ASSERT_TRUE(FServices);
    Install("zenity");
  }
  void TearDown() override {
    // The window is null when the test was skipped or the window could not be opened.
    if (FServices) FServices->CloseForm(false);
    FServices = nullptr;
  }
  TRef<TDrawFormServices> FServices;
};

// Runs one dialog object through all cases, so each case also shows that nothing of the previous
// one is left in Files.
TEST_F(DesktopDialogs, OpenDialogOfAWindow) {
  ASSERT_TRUE(AllocOpenDialog);
  TRef<TFrameFormOpenDialog> d = AllocOpenDialog(FServices.Get());
  ASSERT_TRUE(IsInstanceOf<TDesktopOpenDialog>(d.Get()));
  EXPECT_EQ(d->FormServices, FServices.Get());
  // Qualified to name the member of the base class, which is the one a hook can reach through its
  // TFormServices pointer.
  ASSERT_NE(FServices->TFormServices::Root, nullptr);
  EXPECT_EQ(d->Owner, FServices->TFormServices::Root) << "the window's root control";
  d->Options.Include(odo_AllowMultipleFiles);
  d->Filter = u"Shows|*.zyl;*.exe|All Files|*.*";
  struct TCase {
    const char* Name;
    std::string Answer;
    int Code;
    bool Result;
    std::vector<std::u16string> Files;
  };
  // The exit code and the text both count. Code 0 with no path is no choice, and code 1 is a
  // cancel even though a path was printed. The cancel comes after the two-file case, so its empty
  // list proves that the old files were dropped.
  const TCase cases[] = {
      {"confirmed without a file", "", 0, false, {}},
      {"confirmed with two files",
       "/shows/b.zyl\n/shows/a.exe\n",
       0,
       true,
       {u"/shows/b.zyl", u"/shows/a.exe"}},
      {"cancelled", "/shows/b.zyl\n", 1, false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Answer(c.Answer, c.Code);
    // Set again in each round because a failed Execute leaves FileName empty, as the last check of
    // the loop expects.
    d->FileName = u"proposed.zyl";
    EXPECT_EQ(d->Execute(), c.Result);
    // Only the first filter item arrives, with the semicolon between its masks turned into a
    // blank; "All Files" is left out.
    EXPECT_TRUE(HasArg("--file-filter=Shows | *.zyl *.exe"));
    EXPECT_TRUE(HasArg("--multiple"));
    EXPECT_EQ(d->Files, c.Files);
    // The front of the list is read only for a successful case, as the others have no files.
    EXPECT_EQ(d->FileName, c.Result ? c.Files.front() : u"");
  }
}

TEST_F(DesktopDialogs, SaveAndFolderDialogsOfAWindow) {
  ASSERT_TRUE(AllocSaveDialog && AllocFolderDialog);
  TRef<TFrameFormSaveDialog> save = AllocSaveDialog(FServices.Get());
  ASSERT_TRUE(IsInstanceOf<TDesktopSaveDialog>(save.Get()));
  EXPECT_EQ(save->Owner, FServices->TFormServices::Root);
  save->FileName = u"/home/ann/show";
  save->DefaultExt = u"zyl";
  // The answer has no extension, so DefaultExt completes it: "chosen" becomes "chosen.zyl".
  Answer("/home/ann/chosen\n", 0);
  EXPECT_TRUE(save->Execute());
  EXPECT_EQ(save->FileName, u"/home/ann/chosen.zyl");

  TRef<TFrameFormFolderDialog> folder = AllocFolderDialog(FServices.Get());
  ASSERT_TRUE(IsInstanceOf<TDesktopFolderDialog>(folder.Get()));
  EXPECT_EQ(folder->Owner, FServices->TFormServices::Root);
  folder->Folder = u"/home";
  Answer("/home/ann/pictures\n", 0);
  EXPECT_TRUE(folder->Execute());
  EXPECT_EQ(folder->Folder, u"/home/ann/pictures");
  EXPECT_TRUE(HasArg("--directory"));
}

// The desktop's dialog program names its window after itself unless it is told a title: a dialog
// without one of its own carries its window's caption, and without a caption the program's name.
TEST_F(DesktopDialogs, ADialogWithoutATitleCarriesItsWindowsCaption) {
  struct TCase {
    std::string Program;
    std::u16string Caption;
    std::u16string Title;
    // zenity takes the title joined to its option as one argument, kdialog as a second argument
    // behind it.
    std::vector<std::string> Expected;  // the arguments that give the title, in order
  };
  // An own title beats the caption, and "toolkit_tests" is the name of the test program, used when
  // both are empty.
  const TCase cases[] = {
      {"zenity", u"Orvandel Player", u"", {"--title=Orvandel Player"}},
      {"kdialog", u"Orvandel Player", u"", {"--title", "Orvandel Player"}},
      {"zenity", u"Orvandel Player", u"Pick one", {"--title=Pick one"}},
      {"zenity", u"", u"", {"--title=toolkit_tests"}},
      {"kdialog", u"", u"", {"--title", "toolkit_tests"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Program + " " + testing::PrintToString(c.Expected));
    // Writes the script under the case's name and points the variable at it, so the next runs
    // build that program's arguments.
    Install(c.Program);
    FServices->SetCaption(c.Caption);
    TRef<TFrameFormOpenDialog> open = AllocOpenDialog(FServices.Get());
    TRef<TFrameFormSaveDialog> save = AllocSaveDialog(FServices.Get());
    TRef<TFrameFormFolderDialog> folder = AllocFolderDialog(FServices.Get());
    static_cast<TDesktopOpenDialog*>(open.Get())->Title = c.Title;
    static_cast<TDesktopSaveDialog*>(save.Get())->Title = c.Title;
    static_cast<TDesktopFolderDialog*>(folder.Get())->Title = c.Title;
    for (const std::function<bool()>& run :
         std::vector<std::function<bool()>>{[&] { return open->Execute(); }, [&] { return save->Execute(); },
                                            [&] { return folder->Execute(); }}) {
      // A cancel is enough here, since the script has recorded its arguments by the time it exits.
      Answer("", 1);
      EXPECT_FALSE(run());
      const std::vector<std::string> args = Args();
      // Looks for the expected arguments as an unbroken run, so kdialog's "--title" must be
      // followed directly by its value.
      const auto at = std::search(args.begin(), args.end(), c.Expected.begin(), c.Expected.end());
      EXPECT_NE(at, args.end()) << testing::PrintToString(args);
    }
  }
}

TEST_F(ScriptedDialog, OpenFilterRestrictsOnlyWithRealExtensions) {
  // Only the first item decides. In the third case its mask is blank, so no filter is given
  // although the JPEG item behind it has a real extension; a mask of "*" or "*.*" and a text
  // without a bar give none either.
  const struct {
    std::u16string Filter;
    std::string Expected;  // the filter argument; empty: none
  } cases[] = {
      {u"JPEG|*.jpg; *.png|All Files|*.*", "--file-filter=JPEG | *.jpg *.png"},
      {u"All Files|*.*", ""},
      {u"Nothing| |JPEG|*.jpg", ""},
      {u"Star|*", ""},
      {u"No bar at all", ""},
      {u"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    Answer("/pictures/a.jpg\n", 0);
    TRef<TDesktopOpenDialog> d = New<TDesktopOpenDialog>(nullptr, nullptr);
    d->Filter = c.Filter;
    EXPECT_TRUE(d->Execute());
    EXPECT_TRUE(HasArg("--file-selection"));
    // Checked by prefix, so that a filter of any content fails the case, not just one particular
    // value.
    if (c.Expected.empty())
      EXPECT_FALSE(HasArgStarting("--file-filter")) << testing::PrintToString(Args());
    else
      EXPECT_TRUE(HasArg(c.Expected)) << testing::PrintToString(Args());
    EXPECT_EQ(d->Files, std::vector<std::u16string>{u"/pictures/a.jpg"});
    EXPECT_EQ(d->FileName, u"/pictures/a.jpg");
  }
}

TEST_F(ScriptedDialog, OpenMultipleCancelAndStart) {
  TRef<TDesktopOpenDialog> d = New<TDesktopOpenDialog>(nullptr, nullptr);
  d->Options.Include(odo_AllowMultipleFiles);
  // The closing slash must not be doubled when the name is joined on, as the "--filename" check
  // below shows.
  d->InitialDir = u"/start/dir/";
  d->FileName = u"--help";
  // The letter e after the accented one is written \x65, because a plain e would be read as
  // another digit of the escape \xA9.
  Answer("/p/one.orv\n/p/two words.orv\n/p/thr\xC3\xA9\x65.orv\n", 0);
  EXPECT_TRUE(d->Execute());
  EXPECT_EQ(d->Files,
            (std::vector<std::u16string>{u"/p/one.orv", u"/p/two words.orv", u"/p/thr\u00e9e.orv"}));
  EXPECT_EQ(d->FileName, u"/p/one.orv");
  EXPECT_TRUE(HasArg("--multiple"));
  // The name is a value of an option, never an option of its own.
  EXPECT_TRUE(HasArg("--filename=/start/dir/--help")) << testing::PrintToString(Args());
  EXPECT_FALSE(HasArg("--help"));

  // A single choice takes the first of several answered paths.
  d->Options = TOpenDialogOptions{};
  // The prepared answer still holds three paths, so the single entry in Files comes from the
  // dialog and not from the program.
  EXPECT_TRUE(d->Execute());
  EXPECT_FALSE(HasArg("--multiple"));
  EXPECT_EQ(d->Files, std::vector<std::u16string>{u"/p/one.orv"});

  Answer("", 1);
  // An entry left in the list shows that a cancelled run empties Files instead of just adding
  // nothing.
  d->Files.push_back(u"old");
  EXPECT_FALSE(d->Execute());
  EXPECT_TRUE(d->Files.empty());
  EXPECT_EQ(d->FileName, u"");
}

TEST_F(ScriptedDialog, SaveStartsAtTheNameAndGivesTheDefaultExtension) {
  // DefaultExt is added only where the chosen name has no extension, so ".jpg" stays. Percent
  // signs are plain characters of a path: "%41" must not turn into "A", and a lone "%" at the end
  // must survive.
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
    TRef<TDesktopSaveDialog> d = New<TDesktopSaveDialog>(nullptr, nullptr);
    d->FileName = u"/home/ann/out/picture";
    // Must have no effect, because FileName brings a folder of its own; the start checked below is
    // that folder.
    d->InitialDir = u"/elsewhere";
    d->DefaultExt = u"png";
    d->Filter = u"All Files|*.*";
    Answer(c.Chosen, 0);
    EXPECT_TRUE(d->Execute());
    EXPECT_EQ(d->FileName, c.Expected);
    EXPECT_TRUE(HasArg("--save"));
    EXPECT_TRUE(HasArg("--filename=/home/ann/out/picture")) << testing::PrintToString(Args());
    // A save dialog passes on the filter that accepts everything, where an open dialog leaves it
    // out.
    EXPECT_TRUE(HasArg("--file-filter=All Files | *")) << testing::PrintToString(Args());
  }
  // Without a folder in the name the start is InitialDir; a cancel keeps the name.
  TRef<TDesktopSaveDialog> d = New<TDesktopSaveDialog>(nullptr, nullptr);
  d->FileName = u"show";
  d->InitialDir = u"/initial/";
  Answer("", 1);
  EXPECT_FALSE(d->Execute());
  EXPECT_EQ(d->FileName, u"show");
  EXPECT_TRUE(HasArg("--filename=/initial/show")) << testing::PrintToString(Args());
  EXPECT_FALSE(HasArgStarting("--file-filter")) << "no filter, no file types";
}

TEST_F(ScriptedDialog, FolderDialog) {
  TRef<TDesktopFolderDialog> d = New<TDesktopFolderDialog>(nullptr, nullptr);
  d->Folder = u"/from/here";
  d->Title = u"Pick one";
  Answer("/chosen/folder\n", 0);
  EXPECT_TRUE(d->Execute());
  EXPECT_EQ(d->Folder, u"/chosen/folder");
  EXPECT_TRUE(HasArg("--directory"));
  // The start folder is handed over with a closing slash that Folder itself did not have.
  EXPECT_TRUE(HasArg("--filename=/from/here/"));
  EXPECT_TRUE(HasArg("--title=Pick one"));
  // A cancel keeps the folder chosen by the run before, not the one the dialog started with.
  Answer("", 1);
  EXPECT_FALSE(d->Execute());
  EXPECT_EQ(d->Folder, u"/chosen/folder");
  // A confirmation without a path is no choice.
  Answer("", 0);
  EXPECT_FALSE(d->Execute());
}

TEST_F(ScriptedDialog, FilterNameReachesTheProgramAsOneArgument) {
  TRef<TDesktopOpenDialog> d = New<TDesktopOpenDialog>(nullptr, nullptr);
  // Quotes, a semicolon and $(x) would be split or expanded if the command passed through a shell;
  // the exact match below shows that they arrive unchanged.
  d->Filter = u"Shows \"new\"; 'old' $(x)|*.orv";
  Answer("/a.orv\n", 0);
  EXPECT_TRUE(d->Execute());
  EXPECT_TRUE(HasArg("--file-filter=Shows \"new\"; 'old' $(x) | *.orv")) << testing::PrintToString(Args());

  // kdialog takes the start path as a plain argument: one starting with "-" is made a relative path.
  Install("kdialog");
  d->InitialDir = u"-rf";
  // The run before stored "/a.orv" here. It is cleared so that the start path is built from
  // InitialDir alone.
  d->FileName.clear();
  Answer("/b.orv\n", 0);
  EXPECT_TRUE(d->Execute());
  // The whole list is compared, so extra arguments fail too. kdialog wants the masks before the
  // name, the reverse of zenity's order.
  EXPECT_EQ(Args(), (std::vector<std::string>{"--title", "toolkit_tests", "--getopenfilename", "./-rf/",
                                              "*.orv|Shows \"new\"; 'old' $(x)"}));
  EXPECT_EQ(d->FileName, u"/b.orv");
}

TEST_F(ScriptedDialog, AMissingChosenProgramIsNamedAndZenityRunsInstead) {
  // The scripted zenity stands first on PATH; the chosen program does not exist.
  test::TEnvOverride env;
  // The system folders stay on PATH because the script itself calls dirname and cat.
  env.Set("PATH", Dir.Path() + ":/usr/bin:/bin");
  env.Set(DIALOG_PROGRAM_VARIABLE, std::string("/nonexistent/dialog-program"));
  test::TStdOutCapture out;
  Answer("/chosen.orv\n", 0);
  TRef<TDesktopOpenDialog> d = New<TDesktopOpenDialog>(nullptr, nullptr);
  EXPECT_TRUE(d->Execute());
  EXPECT_EQ(d->FileName, u"/chosen.orv");
  EXPECT_TRUE(HasArg("--file-selection"));
  // One line only: naming the missing program is all that is written when another one can take
  // over.
  ASSERT_EQ(out.Lines().size(), 1u) << out.Text();
  EXPECT_TRUE(out.Contains("/nonexistent/dialog-program")) << out.Text();
  EXPECT_TRUE(out.Contains("not found")) << out.Text();
  EXPECT_FALSE(out.Contains("no dialog program found")) << out.Text();

  // A bare name is looked for on PATH the same way.
  env.Set(DIALOG_PROGRAM_VARIABLE, std::string("no-such-dialog"));
  // The capture is not cleared in between, so the last check looks for the new name, which the
  // first run could not have written.
  Answer("/other.orv\n", 0);
  EXPECT_TRUE(d->Execute());
  EXPECT_EQ(d->FileName, u"/other.orv");
  EXPECT_TRUE(out.Contains("no-such-dialog")) << out.Text();
}

// PATH holds nothing but an empty folder and the chosen program does not exist, so every way to a
// dialog fails. A failed open clears its FileName, while the save and folder dialogs keep the
// values they had.
TEST(DialogsWithoutAProgram, AnswerFalseAndNameWhatWasMissing) {
  test::TTempDir empty;
  test::TEnvOverride env;
  env.Set("PATH", empty.Path());
  env.Set(DIALOG_PROGRAM_VARIABLE, std::string("/nonexistent/dialog-program"));
  test::TStdOutCapture out;
  TRef<TDesktopOpenDialog> d = New<TDesktopOpenDialog>(nullptr, nullptr);
  d->FileName = u"kept?";
  EXPECT_FALSE(d->Execute());
  EXPECT_EQ(d->FileName, u"");
  TRef<TDesktopSaveDialog> s = New<TDesktopSaveDialog>(nullptr, nullptr);
  s->FileName = u"/keep/me";
  EXPECT_FALSE(s->Execute());
  EXPECT_EQ(s->FileName, u"/keep/me");
  TRef<TDesktopFolderDialog> f = New<TDesktopFolderDialog>(nullptr, nullptr);
  f->Folder = u"/keep";
  EXPECT_FALSE(f->Execute());
  EXPECT_EQ(f->Folder, u"/keep");
  // Each run names the missing program, then finds neither zenity nor kdialog.
  ASSERT_EQ(out.Lines().size(), 6u) << out.Text();
  EXPECT_NE(out.Lines()[0].find("/nonexistent/dialog-program"), std::string::npos) << out.Text();
  EXPECT_NE(out.Lines()[1].find("no dialog program found (install zenity or kdialog)"), std::string::npos)
      << out.Text();

  // Without a chosen program only the second line is written.
  env.Set(DIALOG_PROGRAM_VARIABLE, std::nullopt);
  // Cleared so that the count below covers this run alone and not the six lines before it.
  out.Clear();
  EXPECT_FALSE(d->Execute());
  ASSERT_EQ(out.Lines().size(), 1u) << out.Text();
  EXPECT_TRUE(out.Contains("no dialog program found (install zenity or kdialog)"));
}

}  // namespace
}  // namespace orv
