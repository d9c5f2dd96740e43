// The player program where a start can fail or an end be asked for: no display, shows that are no
// shows or no regular files, names longer than a path may be, no OpenGL 3.3, a file-size limit,
// SIGTERM, SIGINT and SIGHUP in every state; names of every kind that must keep playing; and what "--help"
// prints. Each check runs the program itself: under a virtual X server of the test's own with SDL's x11
// driver where a window matters (xdotool presses the keys a user would), else on SDL's offscreen driver asked
// for by name. The open-file dialog is a script of the test's.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "player/tests/PlayerProcess.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/OwnX.h"
#include "testsupport/TestSupport.h"
#include "testsupport/VirtualX.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

// How long a program that must end by itself may take, sanitizers and a busy machine included.
constexpr auto kEnds = 30s;
// How long a program asked to end by a signal may take: it ends within a second; the bound leaves
// room for a machine that is busy with other tests.
constexpr auto kEndsOnSignal = 5s;

// A show of one red slide of 300 ms in a window of 64 x 36 with the caption given; it repeats, or
// ends the program when it has played.
std::string ShortShow(const std::string& caption, bool repeat) {
  return "[Main]\nminorversion=34\nopt_scr_caption=" + caption +
         "\nopt_repeat=" + (repeat ? "repeat" : "close") +
         "\nopt_scr_full=0\nopt_scr_width=64\nopt_scr_height=36\n[Times]\nopt_slidescount=1\n"
         "opt_synchpos1=300\n[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\nend\n";
}

std::string PackedShow(const std::string& path, const std::string& project) {
  test::WriteFileBytes(path, test::BuildPackedShow({test::TPackItem{"Project.zyl", project}}, {}));
  return path;
}

// Bytes that read as a tree of some sort but hold no [Main] section, nor any container's mark.
std::string Noise() {
  std::string bytes(5000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919 + 13) % 251);
  return bytes;
}

// A name longer than a path may be: folders of 200 characters, 4400 characters in all.
std::string OverlongName(const test::TTempDir& dir, const std::string& fileName) {
  std::string name = dir.Path();
  while (name.size() < 4400) name += "/" + std::string(200, 'd');
  return name + "/" + fileName;
}

// The open-file dialog as a script: it writes its arguments into Record and is cancelled.
std::string CancellingDialog(const std::string& record) {
  const std::string script = record + ".sh";
  test::MakeFile(script, "#!/bin/sh\necho \"$@\" >> '" + record + "'\nexit 1\n");
  chmod(script.c_str(), 0755);
  return script;
}

std::string OptionsText() {
  return test::FileContent(std::string(ORV_SOURCE_DIR) + "/player/options.txt");
}

// ---------------------------------------------------------------------------------------------
// Without a window

TEST(ProgramStart, WithoutADisplayItSaysSoOnStandardErrorAndFails) {
  test::TTempDir dir;
  const std::string show = PackedShow(dir.File("loop.orvandel"), ShortShow("Loop", true));
  test::TPlayerProcess player(dir, "player");
  // No X server, no Wayland display, no driver asked for: SDL would fall back to drawing where
  // nobody sees it.
  ASSERT_TRUE(
      player.Start({show}, {"SDL_AUDIODRIVER=dummy"}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}));
  const std::optional<int> status = player.WaitEnd(kEnds);
  ASSERT_TRUE(status) << "the program did not end without a display";
  EXPECT_EQ(*status, 2);
  EXPECT_NE(player.Err().find("orvandel-player Error:  no display to play on: "), std::string::npos)
      << player.Err();
}

TEST(ProgramStart, HelpPrintsTheStartupOptionsAndEnds) {
  test::TTempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"-slide", "3", "--help"}}) {
    SCOPED_TRACE(args.front());
    test::TPlayerProcess player(dir, "help");
    ASSERT_TRUE(player.Start(args, {}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}));
    const std::optional<int> status = player.WaitEnd(kEnds);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    const std::string out = player.Out();
    EXPECT_EQ(out.rfind("Usage: orvandel-player [SHOW] [OPTIONS...]\n", 0), 0u) << out;
    // One line per option, every option the player reads.
    const std::string options = OptionsText();
    EXPECT_TRUE(out.ends_with("Options:\n" + options)) << out;
    for (const char* option : {"-filename FILE", "-exename FILE", "-slide N", "-time N", "-cover",
                               "-display N", "-desktopalign", "-resize", "-log", "-filelog", "-noicc",
                               "-icc [PROFILE]", "-startup", "-nomouse", "/s, /S", "--help"})
      EXPECT_NE(("\n" + options).find("\n  " + std::string(option) + " "), std::string::npos) << option;
    EXPECT_EQ(player.Err(), "");
  }
}

// Names with blanks, letters beyond ASCII, line breaks and leading dashes play like any other.
TEST(ProgramStart, NamesOfEveryKindPlay) {
  test::TTempDir dir;
  struct TCase {
    std::string File;               // in the folder
    std::vector<std::string> Args;  // with the file's full path for "@", its bare name for "%"
  };
  const TCase cases[] = {
      {"with blanks in it.orvandel", {"@"}},
      {"\xC3\xBC\x6E\xC3\xAF\x63\xC3\xB6\x64\xC3\xA9 \xC3\x9F \xE5\x90\x8D\xE5\x89\x8D.vorshow", {"@"}},
      {"line\nbreak.orvandel", {"@"}},
      {"-dashed.orvandel", {"@"}},
      {"--two dashes.orvandel", {"./%"}},
      {"-dashed \xC3\xA4\nproject.zyl", {"-filename", "@"}},
  };
  std::vector<std::unique_ptr<test::TPlayerProcess>> players;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    const std::string path = dir.File(c.File);
    if (c.File.ends_with(".zyl"))
      test::MakeFile(path, ShortShow("Project", false));
    else
      PackedShow(path, ShortShow("Packed", false));
    std::vector<std::string> args{"-log"};
    for (const std::string& a : c.Args) args.push_back(a == "@" ? path : a == "./%" ? "./" + c.File : a);
    players.push_back(std::make_unique<test::TPlayerProcess>(dir, "names" + std::to_string(i)));
    ASSERT_TRUE(
        players.back()->Start(args, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, {}, dir.Path()));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].File);
    const std::optional<int> status = players[i]->WaitEnd(kEnds);
    ASSERT_TRUE(status) << "the show did not play to its end";
    EXPECT_EQ(*status, 0) << players[i]->Out();
    EXPECT_NE(players[i]->Out().find("Init Ok"), std::string::npos) << players[i]->Out();
  }
}

// An X server that serves no other client starts over when its last client leaves (one started by
// hand, or by a kiosk session, without -noreset) and refuses the clients that connect meanwhile. The
// program asks the display a question before its application connects for good; it holds the
// server across, and the show plays in every start, each on a fresh server.
TEST(ProgramStart, AServerThatStartsOverWhenIdleRunsTheShowInEveryStart) {
  const std::string xvfb = test::FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  test::TTempDir dir;
  const std::string show = PackedShow(dir.File("once.orvandel"), ShortShow("Once", false));
  // The server starts over while the program goes on: on a busy machine the two overlap.
  test::TBusyCores load;
  int failed = 0;
  std::string why;
  constexpr int kStarts = 16;
  for (int start = 1; start <= kStarts; ++start) {
    test::TVirtualX server;
    ASSERT_TRUE(server.Start(xvfb, "640x480x24", true)) << "Xvfb did not start";
    test::TPlayerProcess player(dir, "start" + std::to_string(start));
    ASSERT_TRUE(
        player.Start({show}, {"DISPLAY=" + server.Display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}));
    const std::optional<int> status = player.WaitEnd(kEnds);
    ASSERT_TRUE(status) << "start " << start << ": the show did not end\n" << player.Err();
    if (*status != 0) {
      ++failed;
      why +=
          "\n  start " + std::to_string(start) + ": status " + std::to_string(*status) + ": " + player.Err();
    }
  }
  EXPECT_EQ(failed, 0) << "the show did not play in " << failed << " of " << kStarts << " starts:" << why;
}

// A packed show that cannot be opened offers the open-file dialog, titled as the player's, without a
// box: the log tells why, and a dialog left without a choice ends the program with the status of a
// failed start.
TEST(ProgramStart, PackedShowsThatAreNoShowsOfferTheDialogAndTheLogSaysWhy) {
  test::TTempDir dir;
  test::MakeFile(dir.File("noise.orvandel"), Noise());
  ASSERT_EQ(mkfifo(dir.File("pipe.orvandel").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.File("folder.orvandel").c_str(), 0700), 0);
  struct TCase {
    std::string File;
    std::string Reason;
  };
  const TCase cases[] = {
      {dir.File("noise.orvandel"), "not a packed show"},
      // Opening a pipe would wait for a writer for ever.
      {dir.File("pipe.orvandel"), "Not a regular file"},
      {dir.File("folder.orvandel"), "Not a regular file"},
      {OverlongName(dir, "show.orvandel"), "Slideshow File not Found"},
  };
  std::vector<std::unique_ptr<test::TPlayerProcess>> players;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string record = dir.File("dialog" + std::to_string(i));
    players.push_back(std::make_unique<test::TPlayerProcess>(dir, "packed" + std::to_string(i)));
    ASSERT_TRUE(
        players.back()->Start({"-log", cases[i].File}, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                                        "ORV_DIALOG_PROGRAM=" + CancellingDialog(record)}));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].File.substr(0, 120));
    const std::optional<int> status = players[i]->WaitEnd(kEnds);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(*status, 2);
    EXPECT_TRUE(test::Exists(dir.File("dialog" + std::to_string(i)))) << "no dialog was offered";
    // The dialog is the player's, titled like its window, not after the desktop's dialog program.
    const std::string dialogArgs = test::FileContent(dir.File("dialog" + std::to_string(i)));
    EXPECT_NE(dialogArgs.find("--title=Orvandel Player "), std::string::npos) << dialogArgs;
    const std::string out = players[i]->Out();
    EXPECT_NE(out.find("Can`t open show \"" + cases[i].File + "\": " + cases[i].Reason), std::string::npos)
        << out;
  }
}

// ---------------------------------------------------------------------------------------------
// On a display

class ProgramOnDisplay : public test::TOnOwnX<> {
 protected:
  std::vector<std::string> Env(std::vector<std::string> extra = {}) { return X.Env(std::move(extra)); }
  // The key a user presses in a window the program shows.
  void PressReturn(Window window) { EXPECT_EQ(X.Keys(window, {"Return"}), 0); }
};

const char kErrorBox[] = "orvandel-player Error";

// A project file that cannot be opened shows the error box; once it is answered the program ends
// with the status of a failed start, and the log tells why.
TEST_F(ProgramOnDisplay, ProjectFilesThatCannotBeOpenedEndWithTheErrorBox) {
  test::MakeFile(Dir.File("noise.zyl"), Noise());
  ASSERT_EQ(mkfifo(Dir.File("pipe.zyl").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(Dir.File("folder.zyl").c_str(), 0700), 0);
  struct TCase {
    std::string File;
    std::string Reason;
  };
  const TCase cases[] = {
      {Dir.File("noise.zyl"), "not a project file"},
      {Dir.File("pipe.zyl"), "Not a regular file"},
      {Dir.File("folder.zyl"), "Not a regular file"},
      {OverlongName(Dir, "show.zyl"), "file not found"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File.substr(0, 120));
    test::TPlayerProcess player(Dir, "project");
    ASSERT_TRUE(player.Start({"-log", "-filename", c.File}, Env()));
    const Window box = X.Windows->WaitFor(kErrorBox);
    ASSERT_NE(box, 0u) << "no error box\n" << player.Out();
    PressReturn(box);
    const std::optional<int> status = player.WaitEnd(kEnds);
    ASSERT_TRUE(status) << "the program did not end after the box";
    EXPECT_EQ(*status, 2);
    EXPECT_NE(player.Out().find("Can`t open show \"" + c.File + "\": " + c.Reason), std::string::npos)
        << player.Out();
    EXPECT_EQ(player.Out().find("Init Ok"), std::string::npos);
  }
}

// A project file the user may not read is no file of the wrong kind: the log line gives the system's
// reason. Root reads a file of mode 0, so where this runs as root the file is one of the system's that
// only takes writing, which root may not read either.
TEST_F(ProgramOnDisplay, AProjectFileThatCannotBeReadIsRefusedWithTheSystemsReason) {
  std::string file = Dir.File("locked.zyl");
  test::MakeFile(file, ShortShow("Locked", false));
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  if (access(file.c_str(), R_OK) == 0) file = "/proc/sys/vm/compact_memory";
  errno = 0;
  if (access(file.c_str(), R_OK) == 0 || errno != EACCES)
    GTEST_SKIP() << "this user can read every file the test can make or name";
  test::TPlayerProcess player(Dir, "unreadable");
  ASSERT_TRUE(player.Start({"-log", "-filename", file}, Env()));
  const Window box = X.Windows->WaitFor(kErrorBox);
  ASSERT_NE(box, 0u) << "no error box\n" << player.Out();
  PressReturn(box);
  const std::optional<int> status = player.WaitEnd(kEnds);
  ASSERT_TRUE(status) << "the program did not end after the box";
  EXPECT_EQ(*status, 2);
  EXPECT_NE(player.Out().find("Can`t open show \"" + file + "\": Permission denied\n"), std::string::npos)
      << player.Out();
}

// The show's close-dialog action (Enter in start-up mode) is the one end with status 1, which no
// failed start gives.
TEST_F(ProgramOnDisplay, TheCloseDialogActionEndsWithStatusOne) {
  const std::string loop = PackedShow(Dir.File("loop.orvandel"), ShortShow("Looping show", true));
  test::TPlayerProcess player(Dir, "startup");
  ASSERT_TRUE(player.Start({"-startup", loop}, Env()));
  const Window window = X.Windows->WaitFor("Looping show");
  ASSERT_NE(window, 0u) << player.Out();
  PressReturn(window);
  const std::optional<int> status = player.WaitEnd(kEnds);
  ASSERT_TRUE(status) << "Enter did not end the show";
  EXPECT_EQ(*status, 1);
}

// Before a show is open nothing needs the main window: the boxes and the dialog of a start that
// plays nothing stand alone, and the window is not shown when they are answered either, while the
// program ends.
TEST_F(ProgramOnDisplay, NoEmptyWindowStandsBehindTheBoxesAndTheDialogOfAStart) {
  test::MakeFile(Dir.File("noise.zyl"), Noise());
  // A show that asks for a password, and one too old for the player.
  std::string lockedProject = ShortShow("Locked", true);
  lockedProject.insert(lockedProject.find("[Main]\n") + 7, "opt_usepass=1\nopt_pass=secret\n");
  const std::string locked = PackedShow(Dir.File("locked.orvandel"), lockedProject);
  std::string oldProject = ShortShow("Old", true);
  oldProject.replace(oldProject.find("minorversion=34"), 15, "minorversion=32");
  const std::string old = PackedShow(Dir.File("old.orvandel"), oldProject);
  // The dialog that stays up says its process id through a pipe once it runs, and is cancelled
  // when the test writes a line into the other pipe.
  const std::string ready = Dir.File("dialog-ready");
  const std::string go = Dir.File("dialog-go");
  ASSERT_EQ(mkfifo(ready.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
  const int readyFd = open(ready.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(readyFd, 0);
  const std::string dialog = Dir.File("held-dialog.sh");
  test::MakeFile(dialog, "#!/bin/sh\necho $$ > '" + ready + "'\nread line < '" + go + "'\nexit 1\n");
  chmod(dialog.c_str(), 0755);

  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Box;  // the box's caption; empty: the open-file dialog
    const char* Key;  // that answers the box
  };
  const TCase cases[] = {
      {"the error box", {"-filename", Dir.File("noise.zyl")}, kErrorBox, "Return"},
      {"the password prompt", {locked}, "Password required", "Escape"},
      {"the version box", {old}, "Orvandel Player", "Return"},
      {"the open-file dialog", {Dir.File("missing.orvandel")}, "", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TXWindows watch(X.Name());
    test::TPlayerProcess player(Dir, "alone");
    ASSERT_TRUE(player.Start(c.Args, Env({"ORV_DIALOG_PROGRAM=" + dialog})));
    Window box = 0;
    if (c.Box.empty()) {
      ASSERT_TRUE(test::WaitReadable(readyFd, kEnds)) << "the dialog did not start\n" << player.Out();
      char text[32] = {};
      ASSERT_GT(read(readyFd, text, sizeof text - 1), 0);
    } else {
      box = watch.WaitFor(c.Box);
      ASSERT_NE(box, 0u) << "no box\n" << player.Out();
    }
    // The program's windows besides the box: the main window is made, and hidden.
    std::vector<Window> others;
    for (Window w : watch.OfClass("orvandel-player"))
      if (w != box) others.push_back(w);
    ASSERT_FALSE(others.empty()) << "the main window was not made";
    for (Window w : others) EXPECT_FALSE(watch.Viewable(w)) << "a window of the program stands behind";
    if (box) {
      EXPECT_EQ(X.Keys(box, {c.Key}), 0);
    } else {
      const int goFd = open(go.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(goFd, 0);
      EXPECT_EQ(write(goFd, "\n", 1), 1);
      close(goFd);
    }
    const std::optional<int> status = player.WaitEnd(kEnds);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(*status, 2);
    for (Window w : others) EXPECT_FALSE(watch.WasMapped(w)) << "the main window was shown on the way out";
  }
  close(readyFd);
}

// Without an OpenGL 3.3 context nothing could be seen: the program says so in a message box of the
// desktop and ends with the status of a failed start before any show plays.
TEST_F(ProgramOnDisplay, WithoutOpenGL33ItSaysSoAndPlaysNothing) {
  const std::string show = PackedShow(Dir.File("loop.orvandel"), ShortShow("Loop", true));
  test::TPlayerProcess player(Dir, "nogl");
  ASSERT_TRUE(player.Start({"-log", show}, Env({"MESA_GL_VERSION_OVERRIDE=2.1"})));
  const Window box = X.Windows->WaitFor("Error");
  ASSERT_NE(box, 0u) << "no message box\n" << player.Out();
  PressReturn(box);
  const std::optional<int> status = player.WaitEnd(kEnds);
  ASSERT_TRUE(status) << "the program did not end after the box";
  EXPECT_EQ(*status, 2);
  EXPECT_NE(player.Out().find("does not support OpenGL 3.3"), std::string::npos) << player.Out();
  EXPECT_EQ(player.Out().find("Init Ok"), std::string::npos) << player.Out();
  EXPECT_EQ(X.Windows->Find("Loop"), 0u);
}

// The address space this process holds (its VmSize), in bytes; 0 when it cannot be read.
uint64_t AddressSpaceHeld() {
  std::istringstream status(test::FileContent("/proc/self/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) << 10;
  return 0;
}

// A limit on the address space (as `ulimit -v` sets) that leaves the start less than the graphics
// driver needs ends it saying why, with the status of a failed start, and never lets the driver crash
// on it; with the room the bundled example needs, the example plays. The limits are counted from what
// this process holds: a program of the same build holds about as much before it starts (with
// sanitizers, their shadow and heap reservations are nearly all of it).
TEST_F(ProgramOnDisplay, AnAddressSpaceLimitEndsTheStartSayingWhyOrLetsTheShowPlay) {
#if defined(__SANITIZE_THREAD__)
  // The thread checker's run time maps its shadow memory before the program starts, and refuses to
  // start under any address-space limit ("ThreadSanitizer setrlimit() failed", status 66).
  GTEST_SKIP() << "a program built with ThreadSanitizer does not start under an address-space limit";
#endif
  const uint64_t held = AddressSpaceHeld();
  ASSERT_GT(held, 0u);
  const std::string example = std::string(ORV_SOURCE_DIR) + "/examples/demo/demo.zyl";
  const char caption[] = "Orvandel Player example";
  const auto limited = [&](const std::string& name, uint64_t room) {
    auto player = std::make_unique<test::TPlayerProcess>(Dir, name);
    player->Launcher = {"/usr/bin/prlimit", "--as=" + std::to_string(held + room), "--"};
    EXPECT_TRUE(player->Start({"-log", "-filename", example}, Env()));
    return player;
  };
  for (const uint64_t mb : {64, 300, 640}) {
    SCOPED_TRACE(std::to_string(mb) + " MB of room");
    const auto player = limited("short" + std::to_string(mb), mb << 20);
    const std::optional<int> status = player->WaitEnd(kEnds);
    ASSERT_TRUE(status) << "the program did not end\n" << player->Err();
    EXPECT_EQ(*status, 2) << player->Err();
    EXPECT_NE(player->Err().find("not enough memory to play the show"), std::string::npos) << player->Err();
    EXPECT_EQ(X.Windows->Find(caption), 0u);
  }
  const auto player = limited("enough", uint64_t(1200) << 20);
  const Window window = X.Windows->WaitFor(caption);
  ASSERT_NE(window, 0u) << "no window\n" << player->Err();
  // The title slide fades in from black.
  EXPECT_TRUE(test::Await([&] { return (X.MiddlePixel(window) & 0xFFFFFF) != 0; }, kEnds))
      << "the show stayed black\n"
      << player->Err();
  EXPECT_FALSE(player->WaitEnd(0ms)) << "the show ended\n" << player->Err();
  player->Signal(SIGTERM);
  const std::optional<int> status = player->WaitEnd(kEndsOnSignal);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 128 + SIGTERM) << player->Err();
}

// A limit on the size of the files the program writes (as `ulimit -f` sets, from none at all to room
// for everything) is an error of the writes that pass it: the driver's shader cache is left off where
// its index does not fit, the log stops where it does not fit, and the show plays. SIGXFSZ had ended
// the program at the start's first write past the limit, before any window.
TEST_F(ProgramOnDisplay, AFileSizeLimitLeavesTheShowPlaying) {
  const std::string show = PackedShow(Dir.File("limited.orvandel"), ShortShow("Limited show", true));
  for (const uint64_t limit :
       {uint64_t(0), uint64_t(1) << 10, uint64_t(64) << 10, uint64_t(1) << 20, uint64_t(4) << 20}) {
    const std::string size = std::to_string(limit);
    SCOPED_TRACE("a limit of " + size + " bytes");
    // A cache folder of its own, without the driver's index yet: the start makes it.
    const std::string cache = Dir.File("cache-" + size);
    test::TPlayerProcess player(Dir, "fsize-" + size);
    player.Launcher = {"/usr/bin/prlimit", "--fsize=" + size, "--"};
    ASSERT_TRUE(player.Start({"-log", show}, Env({"XDG_CACHE_HOME=" + cache})));
    Window window = 0;
    test::Await([&] { return (window = X.Windows->Find("Limited show")) != 0 || player.WaitEnd(0ms); },
                kEnds);
    ASSERT_NE(window, 0u) << "no window; the program's status " << player.WaitEnd(0ms).value_or(-1) << "\n"
                          << player.Out() << player.Err();
    EXPECT_TRUE(test::Await([&] { return (X.MiddlePixel(window) & 0xFFFFFF) == 0xFF0000; }, kEnds))
        << "the slide is not on the screen\n"
        << player.Out();
    EXPECT_FALSE(player.WaitEnd(0ms)) << "the show ended\n" << player.Out() << player.Err();
    player.Signal(SIGTERM);
    const std::optional<int> status = player.WaitEnd(kEndsOnSignal);
    ASSERT_TRUE(status) << "the program did not end on the signal";
    EXPECT_EQ(*status, 128 + SIGTERM) << player.Out() << player.Err();
    // The log is read where the limit left room for it.
    const std::string off = "The graphics driver's shader cache is off: \"" + cache + "\": ";
    if (limit >= uint64_t(64) << 10 && limit < 1310728) {
      EXPECT_NE(player.Out().find(off + "no room for the cache (File too large)\n"), std::string::npos)
          << player.Out();
    } else if (limit > 1310728) {
      EXPECT_EQ(player.Out().find(off), std::string::npos) << player.Out();
    }
  }
}

// SIGTERM, SIGINT and SIGHUP (the terminal closed, the session ended) end the program whatever it is
// doing, with the status of the signal, and take the windows of the processes it started with it;
// the log ends with its end line, also where the program's own end could not come in time.
TEST_F(ProgramOnDisplay, SignalsEndItInEveryState) {
  const std::string loop = PackedShow(Dir.File("loop.orvandel"), ShortShow("Looping show", true));
  test::MakeFile(Dir.File("noise.zyl"), Noise());
  // The dialog that stays up says its process id through a pipe once it runs.
  const std::string ready = Dir.File("dialog-ready");
  ASSERT_EQ(mkfifo(ready.c_str(), 0600), 0);
  const int readyFd = open(ready.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(readyFd, 0);
  const std::string waitingDialog = Dir.File("waiting-dialog.sh");
  test::MakeFile(waitingDialog, "#!/bin/sh\necho $$ > '" + ready + "'\nexec sleep 300\n");
  chmod(waitingDialog.c_str(), 0755);

  enum TState { st_Dialog, st_Playing, st_ErrorBox, st_GLBox };
  struct TCase {
    const char* Name;
    TState State;
    int Signal;
  };
  const TCase cases[] = {
      {"the open-file dialog", st_Dialog, SIGTERM},
      {"the open-file dialog", st_Dialog, SIGHUP},
      {"a show playing", st_Playing, SIGINT},
      {"a show playing", st_Playing, SIGHUP},
      {"the error box", st_ErrorBox, SIGTERM},
      {"the error box", st_ErrorBox, SIGHUP},
      {"the desktop's message box of a library", st_GLBox, SIGINT},
      {"the desktop's message box of a library", st_GLBox, SIGHUP},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + ", signal " + std::to_string(c.Signal));
    test::TPlayerProcess player(Dir, "signal");
    pid_t dialog = -1;
    std::string window;
    switch (c.State) {
      case st_Dialog: {
        ASSERT_TRUE(player.Start({"-log", Dir.File("missing.orvandel")},
                                 Env({"ORV_DIALOG_PROGRAM=" + waitingDialog})));
        ASSERT_TRUE(test::WaitReadable(readyFd, kEnds)) << "the dialog did not start";
        char text[32] = {};
        ASSERT_GT(read(readyFd, text, sizeof text - 1), 0);
        dialog = std::stoi(text);
        break;
      }
      case st_Playing:
        window = "Looping show";
        ASSERT_TRUE(player.Start({"-log", loop}, Env()));
        break;
      case st_ErrorBox:
        window = kErrorBox;
        ASSERT_TRUE(player.Start({"-log", "-filename", Dir.File("noise.zyl")}, Env()));
        break;
      case st_GLBox:
        window = "Error";
        ASSERT_TRUE(player.Start({"-log", loop}, Env({"MESA_GL_VERSION_OVERRIDE=2.1"})));
        break;
    }
    if (!window.empty()) {
      ASSERT_NE(X.Windows->WaitFor(window), 0u) << player.Out();
    }
    player.Signal(c.Signal);
    const std::optional<int> status = player.WaitEnd(kEndsOnSignal);
    ASSERT_TRUE(status) << "the program did not end on the signal";
    EXPECT_EQ(*status, 128 + c.Signal) << player.Out() << player.Err();
    EXPECT_NE(player.Out().find("Program stoped : "), std::string::npos) << "no end line\n" << player.Out();
    if (dialog > 0) {
      EXPECT_TRUE(test::WaitProcessGone(dialog, kEndsOnSignal)) << "the dialog program outlived the player";
      kill(dialog, SIGKILL);
    }
    if (!window.empty()) {
      EXPECT_TRUE(X.Windows->WaitGone(window)) << window << " stayed on the screen";
    }
  }
  close(readyFd);
}

}  // namespace
}  // namespace orv
