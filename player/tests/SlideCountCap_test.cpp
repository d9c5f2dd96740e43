// Shows whose [Times] declares an absurd slide count, played by the program itself on a virtual X
// server of the test's own with SDL's x11 driver: each comes up with its window at the show's size
// within a deadline and within a memory bound, says in its output when it took the count as the
// most slides a show may have, and ends when the user presses Escape. The bound is measured against
// the same program playing a normal show of two slides, whose slide is read back from the screen.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib comes with the program helpers, after the test framework whose names it would take.
#include <gtest/gtest.h>

#include "player/tests/PlayerProcess.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/OwnX.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

// How long a show may take to come up. Under the sanitizers a show of 100000 declared slides is up
// in about two seconds on an idle machine and seven on one kept busy (each slide's times are looked
// up in the project), a show of two in under one; when the tests run in parallel, programs that load
// every core run beside this one, so the deadline is only the bound that tells a show coming up from
// one that never does: before the count was capped everywhere such a show never came up (no window
// after minutes).
constexpr auto kComesUp = 60s;
// How long the program may take to end once Escape is pressed.
constexpr auto kEnds = 10s;
// What a damaged count may add to the peak resident size (VmHWM of /proc/<pid>/status) of the
// program, over the peak the same program reaches with a normal show of two slides. The
// sanitizers' shadow memory and allocator, the GL driver's threads and SDL make that base large
// (about 250 MB under the sanitizers) and dependent on the machine, so it is measured, not assumed;
// the sanitizer's quarantine of freed blocks is turned off for every run, else blocks freed long ago
// would count as resident. A count taken as 100000 slides adds about 40 MB; before the cap the
// program passed 1 GB within 20 s and kept growing.
constexpr int64_t kAllowanceKb = 300 * 1024;
const char kNoQuarantine[] =
    "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// A repeating show in a window of 320 x 180 whose [Times] declares Count slides: a red slide of ten
// minutes, and a blue one after it when Count is 2 (the normal show). Its slide order table is the
// one of its own path.
std::string Project(const std::string& caption, const std::string& count, const std::string& path) {
  std::string text = "[Main]\nminorversion=34\nProjectFilePath=" + path + "\nopt_scr_caption=" + caption +
                     "\nopt_repeat=repeat\nopt_scr_full=0\nopt_scr_width=" + std::to_string(kWidth) +
                     "\nopt_scr_height=" + std::to_string(kHeight) + "\n[Times]\nopt_slidescount=" + count +
                     "\nopt_synchpos1=600000\n";
  if (count == "2") text += "opt_synchpos2=1200000\n";
  text += "[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\nend\n";
  if (count == "2") text += "[Slide2]\nbstyle=1\nbcolor=16711680\nobject Container:Root\nend\n";
  return text;
}

// The peak resident size of a running process in kB; -1 when it cannot be read.
int64_t PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

// What one run of the program showed.
struct TRun {
  bool Window = false;  // the show's window came up at the show's size within the deadline
  bool Slide = false;   // with the slide on the screen, where one was awaited
  int64_t PeakKb = 0;   // the largest peak resident size read while it came up
  bool Ended = false;   // the program ended after Escape within its deadline
  int ExitStatus = -1;
  std::string Out;
};

class SlideCountCap : public test::TOnOwnX<> {
 protected:
  bool HasShowSize(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(X.Server, w, &a) && a.width == kWidth && a.height == kHeight;
  }
  // Whether the screen shows a slide of the normal show (red or blue) at the centre of a window.
  bool SlideAtCentre(Window w) {
    const unsigned long p = X.MiddlePixel(w);
    return p == 0xFF0000 || p == 0x0000FF;
  }

  // Plays Project: waits for its window at the show's size, and for its slide at the window's centre
  // when Slide is set, reading the program's peak resident size all the while; a peak beyond LimitKb
  // ends the wait at once. Then presses Escape and waits for the end; a program still running at the
  // end is killed with its process object.
  TRun Play(const std::string& caption, const std::string& project, bool slide, int64_t limitKb) {
    TRun run;
    const std::string path = Dir.File(caption + ".zyl");
    test::MakeFile(path, project);
    test::TPlayerProcess player(Dir, caption);
    if (!player.Start({"-log", "-filename", path}, X.Env({"ORV_DIALOG_PROGRAM=/bin/false", kNoQuarantine})))
      return run;
    const auto deadline = std::chrono::steady_clock::now() + kComesUp;
    Window w = 0;
    for (;;) {
      run.PeakKb = std::max(run.PeakKb, PeakResidentKb(player.Pid));
      if (run.PeakKb > limitKb) break;
      if (!w) w = X.Windows->Find(caption);
      if (w && HasShowSize(w) && (!slide || SlideAtCentre(w))) break;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Between two looks the wait is for the program's end, which ends the run too.
      if (left.count() <= 0 || player.WaitEnd(std::min(left, std::chrono::milliseconds(100)))) break;
    }
    run.PeakKb = std::max(run.PeakKb, PeakResidentKb(player.Pid));
    run.Window = w && HasShowSize(w);
    run.Slide = w && SlideAtCentre(w);
    if (run.Window && run.PeakKb <= limitKb && !player.WaitEnd(0ms)) {
      EXPECT_EQ(X.Keys(w, {"Escape"}), 0);
      const std::optional<int> status = player.WaitEnd(kEnds);
      run.Ended = status.has_value();
      run.ExitStatus = status.value_or(-1);
    }
    run.Out = player.Out();
    return run;
  }
};

// Counts beyond the most slides a show may have are taken as that many, and said so; counts below
// one give a show without slides. What the over-counted shows draw is their slides past the first,
// which have no sync positions (their times fall back to 0) and no sections: nothing, as in any show
// whose positions fall. That they run is shown by the window at the show's own size, the line in the
// output and the end on Escape; the normal show is read back from the screen.
TEST_F(SlideCountCap, AbsurdCountsComeUpWithinTheirBoundsAndEndOnEscape) {
  const TRun normal = Play("Two", Project("Two", "2", Dir.File("Two.zyl")), true, INT64_MAX);
  ASSERT_TRUE(normal.Window && normal.Slide) << "a normal show did not come up\n" << normal.Out;
  ASSERT_GT(normal.PeakKb, 0) << "the peak resident size cannot be read";
  EXPECT_TRUE(normal.Ended) << "the program did not end on Escape";
  EXPECT_EQ(normal.ExitStatus, 0);
  const int64_t limitKb = normal.PeakKb + kAllowanceKb;

  struct TCase {
    std::string Count;
    bool Capped;  // the output says the count was taken as the most a show may have
  };
  const TCase cases[] = {{"1000000000", true}, {"2147483647", true}, {"-5", false}, {"0", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("opt_slidescount=" + c.Count);
    const std::string caption = "Count " + c.Count;
    const TRun run = Play(caption, Project(caption, c.Count, Dir.File(caption + ".zyl")), false, limitKb);
    EXPECT_LE(run.PeakKb, limitKb) << "peak " << run.PeakKb / 1024 << " MB against " << normal.PeakKb / 1024
                                   << " MB of a normal show";
    ASSERT_TRUE(run.Window) << "no window within the deadline\n" << run.Out.substr(0, 4000);
    EXPECT_TRUE(run.Ended) << "the program did not end on Escape";
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Out.find("Slide count beyond the limit") != std::string::npos, c.Capped)
        << run.Out.substr(0, 4000);
  }
}

// The show of a billion declared slides, taken as 100000, has one section: the music source fails
// its check for a slide's section once for each of the other 99999 slides. The output keeps the
// first ten of those lines and tells how many more followed, in a line at each power of ten and one
// at the end, instead of printing all of them.
TEST_F(SlideCountCap, ARepeatedCheckPrintsItsFirstLinesAndHowManyFollowed) {
  const TRun run = Play("Many", Project("Many", "1000000000", Dir.File("Many.zyl")), false, INT64_MAX);
  ASSERT_TRUE(run.Window) << "no window within the deadline\n" << run.Out.substr(0, 4000);
  ASSERT_TRUE(run.Ended) << "the program did not end on Escape";
  EXPECT_EQ(run.ExitStatus, 0);
  std::vector<std::string> lines;
  for (size_t start = 0; start < run.Out.size();) {
    const size_t end = std::min(run.Out.find('\n', start), run.Out.size());
    lines.push_back(run.Out.substr(start, end - start));
    start = end + 1;
  }
  const auto count = [&lines](const std::string& head) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(head, 0) == 0; });
  };
  EXPECT_LT(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("Assertion") != std::string::npos; }),
            100)
      << run.Out.substr(0, 4000);
  EXPECT_EQ(count("Assertion: Slide not Found at "), 10) << run.Out.substr(0, 4000);
  std::vector<std::string> told;
  for (const std::string& l : lines)
    if (l.rfind("Assertion repeated ", 0) == 0 &&
        l.find(" more times: Slide not Found at ") != std::string::npos)
      told.push_back(l.substr(0, l.find(" more times: ")));
  EXPECT_EQ(told, (std::vector<std::string>{"Assertion repeated 90", "Assertion repeated 990",
                                            "Assertion repeated 9990", "Assertion repeated 99989"}))
      << run.Out.substr(0, 4000);
}

}  // namespace
}  // namespace orv
