// Opening documents, links and programs through a stub opener: a small script that writes the
// arguments it was given, each ended by a zero byte, to a file the test reads. No shell reads any
// name, so every name arrives as exactly one argument or nothing starts at all.

#include "player/RunAppProc.h"

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "foundation/posix/posixProcess.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TEnvOverride;

class Opener : public testing::Test {
 protected:
  void SetUp() override {
    FStub = Dir.File("opener.sh");
    Output = Dir.File("args");
    test::MakeFile(FStub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + Output + "'\n");
    chmod(FStub.c_str(), 0755);
    FEnv.Set(ORV_OPEN_PROGRAM_VARIABLE, FStub);
  }
  // The arguments the stub received, once every child has ended; empty when none ran.
  std::vector<std::string> Received() {
    EXPECT_TRUE(WaitDetachedProcesses(20000)) << "a child did not end";
    std::vector<std::string> args;
    if (!test::Exists(Output)) return args;
    const std::string bytes = test::FileContent(Output);
    size_t start = 0;
    for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
      args.push_back(bytes.substr(start, end - start));
    std::remove(Output.c_str());
    return args;
  }

  test::TTempDir Dir;
  std::string FStub;
  std::string Output;
  TEnvOverride FEnv;
};

TEST_F(Opener, EveryNameIsOneArgument) {
  struct TCase {
    std::u16string Name;
    std::string Arrives;
  };
  const TCase cases[] = {
      {u"\"docs/a b;$(x).pdf\"", "docs/a b;$(x).pdf"},
      {u"-x.pdf", "./-x.pdf"},
      {u"a`rm -rf x`|b&c>d.txt", "a`rm -rf x`|b&c>d.txt"},
      {u"line\nbreak\t.pdf", "line\nbreak\t.pdf"},
      {u"file.apple", "file.apple"},
      {u"notes.txt", "notes.txt"},
      {std::u16string(u"bad") + char16_t(0xDCFF) + u"byte.txt",
       "bad\xFF"
       "byte.txt"},  // a byte that is not UTF-8 arrives as itself
      {std::u16string(5000, u'n'), std::string(5000, 'n')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Arrives.substr(0, 40));
    RunAppProc::ShellOpen(c.Name, u"", true);
    EXPECT_EQ(Received(), std::vector<std::string>{c.Arrives});
  }
}

TEST_F(Opener, ApplicationsAreNotStarted) {
  const std::string tool = Dir.File("tool");
  test::MakeFile(tool, "#!/bin/sh\n");
  chmod(tool.c_str(), 0755);
  const std::u16string refused[] = {u"Tool.APP",
                                    u"tool.app\"",
                                    u"a.app b",
                                    u"/x/Foo.app/Contents/MacOS/foo",
                                    u"/x/FOO.APP/CONTENTS/MACOS/FOO",
                                    u"run.desktop",
                                    u"tool.AppImage",
                                    u"TOOL.APPIMAGE",
                                    test::U(tool),
                                    std::u16string(u"a\0b.txt", 7)};
  for (const std::u16string& name : refused) {
    SCOPED_TRACE(test::N(name));
    RunAppProc::ShellOpen(name, u"", name.find(u'\0') == std::u16string::npos);
    EXPECT_TRUE(Received().empty());
  }
  // Without RefuseApps a bundle name is handed on like any other.
  RunAppProc::ShellOpen(u"Tool.APP", u"", false);
  EXPECT_EQ(Received(), std::vector<std::string>{"Tool.APP"});
}

TEST_F(Opener, WebPagesNeedAScheme) {
  EXPECT_FALSE(RunAppProc::OpenWebPage(u""));
  EXPECT_FALSE(RunAppProc::OpenWebPage(u"example.org"));
  EXPECT_FALSE(RunAppProc::OpenWebPage(u"-x:foo"));
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(RunAppProc::OpenWebPage(u"http://example.org"));
  EXPECT_EQ(Received(), std::vector<std::string>{"http://example.org"});
  EXPECT_TRUE(RunAppProc::OpenWebPage(u"mailto:a@b"));
  EXPECT_EQ(Received(), std::vector<std::string>{"mailto:a@b"});
  FEnv.Set(ORV_OPEN_PROGRAM_VARIABLE, Dir.File("missing-opener"));
  EXPECT_FALSE(RunAppProc::OpenWebPage(u"http://example.org"));
}

TEST_F(Opener, ExploreOpensTheFolder) {
  RunAppProc::ShellExplore(u"\"/tmp/some folder/file.txt\"");
  EXPECT_EQ(Received(), std::vector<std::string>{"/tmp/some folder"});
  RunAppProc::ShellExplore(test::U(Dir.Path()));
  EXPECT_EQ(Received(), std::vector<std::string>{Dir.Path()});
}

TEST_F(Opener, AHundredCallsLeaveNoZombie) {
  for (int i = 0; i < 100; ++i) RunAppProc::ShellOpen(u"notes.txt", u"", true);
  EXPECT_TRUE(WaitDetachedProcesses(60000));
  EXPECT_EQ(ReapProcesses(), 0);
  // No child of ours is left to reap, ended or not.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(CommandLines, UnquoteAndSplit) {
  EXPECT_EQ(UnquoteArg(u"\"a\""), u"a");
  EXPECT_EQ(UnquoteArg(u"\""), u"");
  EXPECT_EQ(UnquoteArg(u"a\""), u"a");
  EXPECT_EQ(UnquoteArg(u"\"a"), u"a");
  EXPECT_EQ(SplitCommandLine(u"  a \"b c\" d "), (std::vector<std::u16string>{u"a", u"b c", u"d", u""}));
  // Only a blank ends a plain token; a quoted one may follow any skipped character.
  EXPECT_EQ(SplitCommandLine(u"x\t\"open"), (std::vector<std::u16string>{u"x\t\"open"}));
  EXPECT_EQ(SplitCommandLine(u"\t\"a b"), (std::vector<std::u16string>{u"a b"}));
  EXPECT_TRUE(SplitCommandLine(u"   ").empty());
  EXPECT_TRUE(FindAppExtension(u".app", u"x.app"));
  EXPECT_TRUE(FindAppExtension(u".app", u"x.app\x01"));
  EXPECT_FALSE(FindAppExtension(u".app", u"x.apple"));
}

TEST(CommandLines, MakeProcessChoosesTheProgram) {
  TRef<TChildProcess> p = MakeProcess(u"X.APP 1", false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Executable, u"X.APP");  // the test is case-sensitive
  EXPECT_EQ(p->Arguments, std::vector<std::u16string>{u"1"});
  TEnvOverride env;
  env.Set(ORV_OPEN_PROGRAM_VARIABLE, "/opt/opener");
  p = MakeProcess(u"clip.mp4 -x", true);
  EXPECT_EQ(p->Executable, u"/opt/opener");
  EXPECT_EQ(p->Arguments, std::vector<std::u16string>{u"clip.mp4"});
  EXPECT_TRUE(p->Wait);
  p = MakeProcess(u"Tool.app", false);
  EXPECT_EQ(p->Executable, u"/opt/opener");
  EXPECT_EQ(MakeProcess(u"  ", false), nullptr);
}

TEST(CommandLines, RunAppWaitGivesTheExitStatus) {
  test::TTempDir dir;
  const std::string script = dir.File("exit3.sh");
  test::MakeFile(script, "#!/bin/sh\nexit $1\n");
  chmod(script.c_str(), 0755);
  uint32_t code = 0;
  EXPECT_TRUE(RunAppProc::RunAppWait(nullptr, u"\"" + test::U(script) + u"\" 3", code));
  EXPECT_EQ(code, 3u);
  EXPECT_FALSE(RunAppProc::RunAppWait(nullptr, test::U(dir.File("missing")), code));
  EXPECT_FALSE(RunAppProc::RunAppWait(nullptr, u"", code));
}

// The player keeps its end signals blocked for the thread that waits for them: a program it starts
// must not inherit that, or it could not be ended by SIGTERM or Ctrl+C.
TEST(CommandLines, ChildrenBeginWithNoSignalBlocked) {
  test::TTempDir dir;
  const std::string script = dir.File("mask.sh");
  test::MakeFile(script, "#!/bin/sh\ngrep SigBlk /proc/self/status\n");
  chmod(script.c_str(), 0755);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  const int fd = open(dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::string error;
  const int32_t pid = StartProcess({script}, fd, error);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close(fd);
  ASSERT_GT(pid, 0) << error;
  int32_t code = -1;
  ASSERT_TRUE(WaitProcess(pid, code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(test::FileContent(dir.File("out")), "SigBlk:\t0000000000000000\n");
}

// At a forced end the player ends the programs libraries started, never those it started itself.
TEST(CommandLines, StartedChildrenAreKnownUntilReaped) {
  std::string error;
  const int32_t waited = StartProcess({"/bin/true"}, -1, error);
  const int32_t detached = StartProcess({"/bin/true"}, -1, error);
  ASSERT_GT(waited, 0) << error;
  ASSERT_GT(detached, 0) << error;
  EXPECT_TRUE(IsStartedProcess(waited));
  EXPECT_TRUE(IsStartedProcess(detached));
  int32_t code = -1;
  ASSERT_TRUE(WaitProcess(waited, code));
  EXPECT_FALSE(IsStartedProcess(waited));
  DetachProcess(detached);
  ASSERT_TRUE(WaitDetachedProcesses(20000));
  EXPECT_FALSE(IsStartedProcess(detached));
  EXPECT_FALSE(IsStartedProcess(getpid()));
}

}  // namespace
}  // namespace orv
