// The program on an X server without a session bus: nothing it starts outlives it. The D-Bus
// libraries start a bus of their own for the display when none can be reached (dbus-launch and its
// dbus-daemon), and those stay until the X server ends. The processes of a run are told by a mark in
// their environment, which every process the program starts inherits.

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "player/tests/PlayerProcess.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/OwnX.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

constexpr auto kEnds = 90s;

struct TMarked {
  pid_t Pid;
  std::string Command;
};

// The living processes whose environment holds Mark.
std::vector<TMarked> ProcessesMarked(const std::string& mark) {
  std::vector<TMarked> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ("/proc/" + pid + "/environ", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    // A process that ended and was not reaped yet shows no environment.
    if (text.find(mark + '\0') == std::string::npos) continue;
    std::ifstream cmdline("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string command((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    for (char& c : command)
      if (c == '\0') c = ' ';
    found.push_back({pid_t(std::stol(pid)), command});
  }
  closedir(proc);
  return found;
}

class SessionBus : public test::TOnOwnX<> {};

TEST_F(SessionBus, WithoutOneNothingTheProgramStartsOutlivesIt) {
  const std::string show = Dir.File("show.zyl");
  test::MakeFile(show,
                 "[Main]\nminorversion=34\nopt_repeat=close\nopt_scr_full=0\nopt_scr_width=320\n"
                 "opt_scr_height=180\n[Times]\nopt_slidescount=1\nopt_synchpos1=1000\n"
                 "[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\nend\n");
  const std::string mark =
      "ORV_TEST_RUN=" + std::to_string(getpid()) + "-" + Dir.Path().substr(Dir.Path().rfind('/') + 1);
  test::TPlayerProcess player(Dir, "bus");
  ASSERT_TRUE(
      player.Start({"-filename", show}, X.Env({mark}), {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}));
  const std::optional<int> status = player.WaitEnd(kEnds);
  ASSERT_TRUE(status.has_value()) << "the show did not play to its end\n" << player.Out();
  EXPECT_EQ(*status, 0) << player.Out() << player.Err();
  const std::vector<TMarked> left = ProcessesMarked(mark);
  std::string named;
  for (const TMarked& p : left) named += "\n" + std::to_string(p.Pid) + ": " + p.Command;
  EXPECT_TRUE(left.empty()) << "processes of the run are left:" << named;
  // They would stay until the X server ends.
  for (const TMarked& p : left) kill(p.Pid, SIGKILL);
}

}  // namespace
}  // namespace orv
