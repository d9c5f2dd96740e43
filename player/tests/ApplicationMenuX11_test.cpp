// The player program on a real X server of the test's own (Xvfb, SDL's x11 driver, key presses from
// xdotool through the server's test extension): the Menu key, the one way into the application menu
// on a desktop without a menu bar, brings the menu up over the playing show, and its first item the
// About box; a password typed into the show's password box opens the show. What came up is read from
// the server's window list.

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "player/qxViewerUtils.h"
#include "player/tests/PlayerTestShows.h"
#include "testsupport/VirtualX.h"

extern char** environ;

namespace orv {
namespace {

// The program started on the display with the show; its process id, -1 when it did not start.
pid_t StartPlayer(const std::string& display, const std::string& show, const std::string& outFile) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("SDL_VIDEODRIVER=", 0) != 0 &&
        entry.rfind("SDL_AUDIODRIVER=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0 &&
        entry.rfind("ORV_DIALOG_PROGRAM=", 0) != 0)
      env.push_back(entry);
  }
  // SDL's x11 driver keeps a D-Bus connection for the process's life: no leak check of the program.
  // The open-file dialog, should the show not open, is answered "cancelled" at once.
  env.insert(env.end(), {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                         "ASAN_OPTIONS=detect_leaks=0", "ORV_DIALOG_PROGRAM=/bin/false"});
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = ORV_PLAYER_PROGRAM;
  std::string showArg = show;
  char* argv[] = {program.data(), showArg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

class ApplicationMenuX11 : public ::testing::Test {
 protected:
  // xdotool with the arguments, waiting at most 30 s (a window that never comes fails the step);
  // its exit status.
  int Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), {Timeout, "30", Tool});
    return test::RunProgram(args);
  }
  // A visible window of the program whose title matches Pattern is listed by the server, waiting
  // for it at most 30 s; with Focus it gets the keyboard.
  bool Listed(const std::string& pattern, bool focus = false) {
    std::vector<std::string> args = {
        "search", "--sync", "--all", "--onlyvisible", "--pid", std::to_string(Pid), "--name", pattern};
    if (focus) args.insert(args.end(), {"windowfocus", "--sync", "%1"});
    // xdotool ends with an X error when a window it is looking at goes meanwhile (a tooltip, a
    // window the program replaces): the search starts again.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      if (Xdotool(args) == 0) return true;
      if (std::chrono::steady_clock::now() > limit) return false;
    }
  }
  // No visible window of the program has a title that matches Pattern, waiting for that at most 30 s.
  bool Gone(const std::string& pattern) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Xdotool({"search", "--all", "--onlyvisible", "--pid", std::to_string(Pid), "--name", pattern}) ==
           0)
      if (std::chrono::steady_clock::now() > limit) return false;
    return true;
  }
  // Waits at most a minute for the program to end; false when it did not (TearDown ends it).
  bool Ended(int& status) {
    test::TGate gate;
    std::thread waiter([&] {
      waitpid(Pid, &status, 0);
      gate.Open();
    });
    const bool ended = gate.Wait(std::chrono::seconds(60));
    if (!ended) kill(Pid, SIGKILL);
    waiter.join();
    Pid = -1;
    return ended;
  }
  // The program goes before its X server.
  void TearDown() override {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }
  test::TVirtualX X;
  std::string Tool;
  std::string Timeout;
  pid_t Pid = -1;
};

TEST_F(ApplicationMenuX11, TheMenuKeyOpensTheApplicationMenuAndItsAboutBox) {
  const std::string xvfb = test::FindProgram("Xvfb");
  Tool = test::FindProgram("xdotool");
  Timeout = test::FindProgram("timeout");
  if (xvfb.empty() || Tool.empty() || Timeout.empty())
    GTEST_SKIP() << "Xvfb or xdotool is not installed (packages xvfb, xdotool)";
  ASSERT_TRUE(X.Start(xvfb, "800x600x24")) << "Xvfb did not start";
  test::TEnvOverride env;
  env.Set("DISPLAY", X.Display);  // xdotool's
  test::TTempDir dir;
  const std::string show = test::WritePackedShow(
      dir.File("menu.orvandel"),
      test::ColourShowText("minorversion=34\nopt_repeat=repeat\nopt_scr_caption=menu test\n",
                           test::RedBlue()));
  Pid = StartPlayer(X.Display, show, dir.File("out.txt"));
  ASSERT_GT(Pid, 0);
  ASSERT_TRUE(Listed("^menu test$", true)) << "the show's window did not come up\n"
                                           << test::FileContent(dir.File("out.txt"));

  // The menu: a window of its own without a title over the show.
  ASSERT_EQ(Xdotool({"key", "Menu"}), 0);
  ASSERT_TRUE(Listed("^$", true)) << "no menu came up";
  // Its first item is About.
  ASSERT_EQ(Xdotool({"key", "Down", "Return"}), 0);
  ASSERT_TRUE(Listed("^" + test::N(qxViewerUtils::GetProductName()) + "$", true)) << "no About box came up";
  // The box closes and the show goes on; Ctrl+Q ends the program.
  ASSERT_EQ(Xdotool({"key", "Escape"}), 0);
  ASSERT_TRUE(Gone("^" + test::N(qxViewerUtils::GetProductName()) + "$")) << "the About box stayed";
  ASSERT_TRUE(Listed("^menu test$", true));
  ASSERT_EQ(Xdotool({"key", "ctrl+q"}), 0);
  int status = 0;
  ASSERT_TRUE(Ended(status)) << "Ctrl+Q did not end the program";
  EXPECT_TRUE(WIFEXITED(status)) << test::FileContent(dir.File("out.txt"));
}

// A password with capitals, punctuation and an underscore typed into the show's password box opens
// the show.
TEST_F(ApplicationMenuX11, ATypedPasswordOpensTheShow) {
  const std::string xvfb = test::FindProgram("Xvfb");
  Tool = test::FindProgram("xdotool");
  Timeout = test::FindProgram("timeout");
  if (xvfb.empty() || Tool.empty() || Timeout.empty())
    GTEST_SKIP() << "Xvfb or xdotool is not installed (packages xvfb, xdotool)";
  ASSERT_TRUE(X.Start(xvfb, "800x600x24")) << "Xvfb did not start";
  test::TEnvOverride env;
  env.Set("DISPLAY", X.Display);  // xdotool's
  test::TTempDir dir;
  const std::string show = test::WritePackedShow(
      dir.File("pass.orvandel"),
      test::ColourShowText("minorversion=34\nopt_repeat=repeat\nopt_scr_caption=pass test\nopt_usepass=1\n"
                           "opt_pass=Open_Sesame-42!\n",
                           test::RedBlue()));
  Pid = StartPlayer(X.Display, show, dir.File("out.txt"));
  ASSERT_GT(Pid, 0);
  ASSERT_TRUE(Listed("^Password required$", true)) << "no password box came up\n"
                                                   << test::FileContent(dir.File("out.txt"));
  ASSERT_EQ(Xdotool({"type", "Open_Sesame-42!"}), 0);
  ASSERT_EQ(Xdotool({"key", "Return"}), 0);
  EXPECT_TRUE(Listed("^pass test$")) << "the show did not open\n" << test::FileContent(dir.File("out.txt"));
}

}  // namespace
}  // namespace orv
