// Packed shows whose container is damaged, or whose project is no project, opened by the program
// itself on an X server of the test's own: named at the start, and named by a playing show as the
// show it runs when it ends. Each must give the error box and a log line that names the file and why,
// and then end as a refused open ends there, also where the server refuses, late, what was sent to
// windows that are gone. The damaged files are made with the tests' packer and edits of its bytes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/wpZLibPack.h"
#include "player/tests/PlayerProcess.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/OwnX.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

// How long a program may take to put its box up or to end, sanitizers and a busy machine included.
// The slowest build is the thread checker's: with every core busy and other checked test programs
// beside it, a program that plays its first show and then names the damaged one took more than 30 s
// to put the box up. Each wait polls for what it waits for and ends as soon as it is there.
constexpr auto kLimit = 120s;

const char kErrorBox[] = "orvandel-player Error";

// One slide of 300 ms in a small window; the show ends the program when it has played, unless it
// names a show to run then.
std::string ShortShow(const std::string& caption, const std::string& mainKeys = {}) {
  return "[Main]\nminorversion=34\nopt_scr_caption=" + caption + "\nopt_repeat=close\n" + mainKeys +
         "opt_scr_full=0\nopt_scr_width=64\nopt_scr_height=36\n[Times]\nopt_slidescount=1\n"
         "opt_synchpos1=300\n[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\nend\n";
}

std::string Int64Bytes(int64_t v) {
  std::string out;
  for (int i = 0; i < 8; ++i) out.push_back(char(uint8_t(uint64_t(v) >> (8 * i))));
  return out;
}

// The directory text of a container whose only item is a stored project of Size bytes at 0.
std::string ProjectDirectory(size_t size) {
  return "[Project.zyl]\r\n_ps=0\r\n_sz=" + std::to_string(size) + "\r\n_pm=0\r\n[$protection$]\r\n";
}

// A container of the project followed by Directory as it is stored.
std::string WithDirectory(const std::string& project, const std::string& directory) {
  return project + directory + Int64Bytes(int64_t(project.size())) + ".dne";
}

struct TDamage {
  const char* Kind;
  std::string Bytes;
  std::string Reason;  // what the log line says after the file's name
};

std::vector<TDamage> Damages() {
  const std::string project = ShortShow("Damaged");
  const std::string directory = ProjectDirectory(project.size());
  const std::string deflated = test::Deflated(directory);
  // A stored picture the project's position may point into.
  const std::string picture(4000, '\x7f');
  std::string lines;
  for (int i = 0; lines.size() < 65536; ++i)
    lines += "line" + std::to_string(i) + "=some text of the line\r\n";
  return {
      {"an empty directory", WithDirectory(project, ""), "Slide-show File Damaged (buffer error)"},
      {"a directory that is no deflate data", WithDirectory(project, "\xff\xfe not deflate data at all"),
       "Slide-show File Damaged (data error)"},
      {"a directory with a zlib header", WithDirectory(project, ZCompressStr(directory)),
       "Slide-show File Damaged (data error)"},
      {"a directory cut short", WithDirectory(project, deflated.substr(0, deflated.size() / 2)),
       "Slide-show File Damaged (buffer error)"},
      {"a directory of 1 GiB of zeros",
       WithDirectory(project, test::DeflatedRepeat(directory, std::string(65536, '\0'), 16384)),
       "Slide-show File Damaged (the directory inflates past 16777216 bytes)"},
      {"a directory of 64 MiB of text lines",
       WithDirectory(project,
                     test::DeflatedRepeat(directory, lines, (int64_t(64) << 20) / int64_t(lines.size()))),
       "Slide-show File Damaged (the directory inflates past 16777216 bytes)"},
      {"a project inside another item",
       test::BuildPackedShow({test::TPackItem{"picture.png", picture},
                              test::TPackItem{"Project.zyl", test::Deflated(project), 1, -2000}},
                             {}),
       "Slide-show File Damaged (data error)"},
      {"a project past the end",
       test::BuildPackedShow({test::TPackItem{"Project.zyl", project, 0, int64_t(1) << 40}}, {}),
       "Slide-show File Damaged (Insufficient Source Size)"},
      {"a project size past the end",
       test::BuildPackedShow({test::TPackItem{"Project.zyl", project, 0, 0, "999999999"}}, {}),
       "Slide-show File Damaged (Insufficient Source Size)"},
      {"only the trailer", ".dne", "Slide-show File Damaged"},
      {"a project that is no project",
       test::BuildPackedShow(
           {test::TPackItem{"Project.zyl", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}}, {}),
       "Executable SlideShow Open Error"},
  };
}

class DamagedShows : public test::TOnOwnX<> {
 protected:
  // The damaged files, each written once.
  std::vector<std::pair<TDamage, std::string>> Files() {
    std::vector<std::pair<TDamage, std::string>> files;
    int n = 0;
    for (TDamage& d : Damages()) {
      const std::string path = Dir.File("damaged" + std::to_string(++n) + ".orvandel");
      test::WriteFileBytes(path, d.Bytes);
      d.Bytes.clear();
      files.emplace_back(std::move(d), path);
    }
    return files;
  }
};

// At the start: the box, the line, and the status of a failed start once the box is answered.
TEST_F(DamagedShows, AtTheStartTheErrorBoxSaysSoAndTheProgramFails) {
  for (const auto& [damage, file] : Files()) {
    SCOPED_TRACE(damage.Kind);
    test::TPlayerProcess player(Dir, "start");
    ASSERT_TRUE(player.Start({"-log", file}, X.Env()));
    const Window box = X.Windows->WaitFor(kErrorBox, kLimit);
    ASSERT_NE(box, 0u) << "no error box\n" << player.Out() << player.Err();
    EXPECT_NE(player.Out().find("Can`t open show \"" + file + "\": " + damage.Reason + "\n"),
              std::string::npos)
        << player.Out();
    // A dialog of the program's window, for the desktop's window manager.
    EXPECT_EQ(X.WindowType(box), "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_EQ(X.PidOf(X.TransientFor(box)), long(player.Pid))
        << "the box belongs to no window of the program";
    EXPECT_EQ(X.Keys(box, {"Return"}), 0);
    const std::optional<int> status = player.WaitEnd(kLimit);
    ASSERT_TRUE(status) << "the program did not end after the box";
    EXPECT_EQ(*status, 2);
    EXPECT_EQ(player.Out().find("Init Ok"), std::string::npos);
  }
}

// A refused start ends with status 2 also where the server refuses, late, what was sent to a window
// that was gone by then, as it refuses the wake-up SDL sends to the box's window when a thread posts
// while the box goes: the preloaded library has the server refuse an event sent to the box's window
// once it is destroyed, so that every run meets it. Every core is busy.
TEST_F(DamagedShows, ARefusedStartEndsWithTwoWhateverTheServerSaysOfGoneWindows) {
  test::TBusyCores busy;
  const std::string file = Dir.File("trailer-only.orvandel");
  test::WriteFileBytes(file, ".dne");
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    test::TPlayerProcess player(Dir, "gone" + std::to_string(run));
    ASSERT_TRUE(player.Start(
        {"-log", file},
        X.Env({"LD_PRELOAD=" ORV_GONE_WINDOW_EVENTS, std::string("ORV_GONE_WINDOW_TITLE=") + kErrorBox,
               "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"})));
    const Window box = X.Windows->WaitFor(kErrorBox, kLimit);
    ASSERT_NE(box, 0u) << "no error box\n" << player.Out() << player.Err();
    EXPECT_EQ(X.Keys(box, {"Return"}), 0);
    const std::optional<int> status = player.WaitEnd(kLimit);
    ASSERT_TRUE(status) << "the program did not end after the box";
    EXPECT_EQ(*status, 2) << player.Out() << player.Err();
  }
}

// A playing show that runs a damaged show when it ends: the box over the show, the line, and then
// the end the show asked for, as for any show that cannot be opened there.
TEST_F(DamagedShows, RunOnExitTheErrorBoxSaysSoAndTheProgramEnds) {
  test::TBusyCores busy;
  for (const auto& [damage, file] : Files()) {
    SCOPED_TRACE(damage.Kind);
    const std::string first = Dir.File("first.orvandel");
    test::WriteFileBytes(
        first, test::BuildPackedShow({test::TPackItem{"Project.zyl", ShortShow("First",
                                                                               "opt_runapponexit=2\n"
                                                                               "opt_runapponexitfn=" +
                                                                                   file + "\n")}},
                                     {}));
    test::TPlayerProcess player(Dir, "exit");
    ASSERT_TRUE(player.Start({"-log", first}, X.Env()));
    const Window box = X.Windows->WaitFor(kErrorBox, kLimit);
    ASSERT_NE(box, 0u) << "no error box\n" << player.Out() << player.Err();
    EXPECT_NE(player.Out().find("Init Ok"), std::string::npos) << "the first show did not play";
    // A dialog of the show's window, for the desktop's window manager.
    EXPECT_EQ(X.WindowType(box), "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_EQ(X.NameOf(X.TransientFor(box)), std::optional<std::string>("First"))
        << "the box is not the show's window's";
    EXPECT_NE(player.Out().find("Can`t open show \"" + file + "\": " + damage.Reason + "\n"),
              std::string::npos)
        << player.Out();
    EXPECT_EQ(X.Keys(box, {"Return"}), 0);
    const std::optional<int> status = player.WaitEnd(kLimit);
    ASSERT_TRUE(status) << "the program did not end after the box";
    EXPECT_EQ(*status, 0);
  }
}

}  // namespace
}  // namespace orv
