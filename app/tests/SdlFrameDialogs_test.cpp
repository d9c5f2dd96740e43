// The file dialogs: filter reading, the save name's decoding, and the dialogs against a scripted dialog
// program that records its arguments and answers what the test tells it.

#include "app/sdl/SdlFrameDialogs.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/qxApplication.h"
#include "testsupport/TestSupport.h"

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

TEST(DialogProgram, MissingProgramAnswersFalseAndLogsOneLine) {
  setenv(DIALOG_PROGRAM_VARIABLE, "/nonexistent/dialog-program", 1);
  test::TStdOutCapture out;
  TRef<TSdlOpenDialog> d = New<TSdlOpenDialog>();
  d->FileName = u"kept?";
  EXPECT_FALSE(d->Execute());
  EXPECT_EQ(d->FileName, u"");
  TRef<TSdlSaveDialog> s = New<TSdlSaveDialog>();
  s->FileName = u"/keep/me";
  EXPECT_FALSE(s->Execute());
  EXPECT_EQ(s->FileName, u"/keep/me");
  EXPECT_EQ(out.Lines().size(), 2u);
  EXPECT_TRUE(out.Contains("no dialog program found"));
  unsetenv(DIALOG_PROGRAM_VARIABLE);
}

}  // namespace
}  // namespace orv
