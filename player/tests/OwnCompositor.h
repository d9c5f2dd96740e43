#pragma once
// A Wayland compositor of a test's own, on a headless output of a size the test gives: sway (which
// will not run as root: it runs as the unprivileged user "nobody", in a runtime folder of its own,
// its XWayland opened to this test's user with xhost) or weston, each with XWayland or without. sway's
// output is read back as the user sees it, through grim (the screen-copy protocol, which weston
// lacks); keys reach a Wayland client through sway's virtual keyboard (wtype), an XWayland client
// through xdotool. Every wait is bounded; everything goes with the object.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/FileTestUtils.h"
#include "testsupport/OwnX.h"
#include "testsupport/Spawn.h"
#include "testsupport/TestSupport.h"
#include "testsupport/VirtualX.h"

namespace orv::test {

class TOwnCompositor {
 public:
  enum TKind { oc_Sway, oc_Weston };

  TOwnCompositor() = default;
  TOwnCompositor(const TOwnCompositor&) = delete;
  TOwnCompositor& operator=(const TOwnCompositor&) = delete;
  ~TOwnCompositor() {
    if (FPid > 0) {
      // Each ends its XWayland as it ends.
      kill(FPid, SIGTERM);
      if (!Await([&] { return waitpid(FPid, nullptr, WNOHANG) == FPid; }, std::chrono::seconds(10))) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
      }
    }
    if (!FRuntime.empty()) RunProgram({"/bin/rm", "-rf", FRuntime});
  }

  // Starts the compositor with one output of Width x Height, with XWayland or without, and waits
  // until it takes clients (and XWayland clients of this test's user). xs_Missing with the reason
  // when it cannot be had here (not installed, no unprivileged user for sway), xs_Failed when it did
  // not start.
  TOwnX::TStart Start(TKind kind, bool xwayland, int width, int height, std::string& why) {
    FKind = kind;
    const std::string program = FindProgram(kind == oc_Sway ? "sway" : "weston");
    if (program.empty()) {
      why = std::string(kind == oc_Sway ? "sway" : "weston") + " is not installed";
      return TOwnX::xs_Missing;
    }
    if (xwayland && FindProgram("Xwayland").empty()) {
      why = "Xwayland is not installed (package xwayland)";
      return TOwnX::xs_Missing;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-compositor-XXXXXX";
    if (!mkdtemp(folder.data())) {
      why = "no folder for the compositor";
      return TOwnX::xs_Failed;
    }
    FRuntime = folder;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> args;
    std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + FRuntime,
                                 "XDG_RUNTIME_DIR=" + FRuntime};
    if (kind == oc_Sway) {
      // sway refuses to run as root: it runs as nobody, which owns its folder.
      const passwd* nobody = getpwnam("nobody");
      const std::string setpriv = FindProgram("setpriv");
      if (!nobody || nobody->pw_uid == 0 || setpriv.empty()) {
        why =
            "sway needs an unprivileged user (nobody) and setpriv (package util-linux), which this "
            "machine does not have";
        return TOwnX::xs_Missing;
      }
      if (xwayland && FindProgram("xhost").empty()) {
        why = "xhost is not installed (package x11-xserver-utils)";
        return TOwnX::xs_Missing;
      }
      FUid = nobody->pw_uid;
      FGid = nobody->pw_gid;
      const std::string config = FRuntime + "/config";
      MakeFile(config, std::string("xwayland ") + (xwayland ? "enable" : "disable") +
                           "\noutput HEADLESS-1 resolution " + size +
                           (xwayland ? "\nexec printenv DISPLAY > " + FRuntime + "/display.new && mv " +
                                           FRuntime + "/display.new " + FRuntime + "/display"
                                     : std::string()) +
                           "\n");
      if (chown(FRuntime.c_str(), FUid, FGid) != 0 || chown(config.c_str(), FUid, FGid) != 0) {
        why = "the compositor's folder cannot be given to nobody";
        return TOwnX::xs_Failed;
      }
      args = {setpriv,
              "--reuid=" + std::to_string(FUid),
              "--regid=" + std::to_string(FGid),
              "--clear-groups",
              program,
              "-c",
              config};
      env.insert(env.end(), {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
    } else {
      args = {program,
              "--backend=headless-backend.so",
              "--use-pixman",
              "--width=" + std::to_string(width),
              "--height=" + std::to_string(height),
              "--socket=wayland-orv",
              "--idle-time=0",
              "--log=" + FRuntime + "/weston.log"};
      if (xwayland) args.push_back("--xwayland");
    }
    TSpawnOptions options;
    options.Environment = env;
    options.In = TChildStream::Null();
    options.Out = TChildStream::File(FRuntime + "/out.log");
    options.Err = TChildStream::Output();
    options.Folder = FRuntime;
    FPid = Spawn(args, options);
    if (FPid < 0) {
      why = "the compositor did not start";
      return TOwnX::xs_Failed;
    }
    const bool ready = Await(
        [&] {
          if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
            FPid = -1;
            return true;
          }
          FSocket = Socket();
          return !FSocket.empty() && (!xwayland || !(XDisplay = XDisplayName()).empty());
        },
        std::chrono::seconds(30));
    if (FPid < 0 || !ready) {
      why = "the compositor did not come up: " + FileContent(FRuntime + "/out.log") +
            FileContent(FRuntime + "/weston.log");
      return TOwnX::xs_Failed;
    }
    // sway's XWayland takes only clients of its own user: this test's are let in, by one of its own.
    if (xwayland && kind == oc_Sway &&
        RunProgram({FindProgram("setpriv"), "--reuid=" + std::to_string(FUid),
                    "--regid=" + std::to_string(FGid), "--clear-groups", "/usr/bin/env",
                    "DISPLAY=" + XDisplay, FindProgram("xhost"), "+si:localuser:" + UserName()}) != 0) {
      why = "XWayland did not let this test's user in";
      return TOwnX::xs_Failed;
    }
    return TOwnX::xs_Started;
  }

  // What a Wayland client of this compositor is started with.
  std::vector<std::string> WaylandEnv() const {
    return {"XDG_RUNTIME_DIR=" + FRuntime, "WAYLAND_DISPLAY=" + FSocket};
  }

  // Whether the compositor's output can be read back (sway's, through grim).
  bool CanCapture() const { return FKind == oc_Sway && !FindProgram("grim").empty(); }

  // The colour (0xRRGGBB) of the output at a point; 0xFFFFFFFF when it cannot be read. A picture of
  // the whole output is taken at most once every 50 ms: the points of one look come from one picture.
  unsigned long Pixel(int x, int y) {
    // From the end of the picture's taking: one can take longer than a look lasts.
    if (FPicture.empty() || std::chrono::steady_clock::now() - FTaken > std::chrono::milliseconds(50)) {
      FPicture.clear();
      if (!Capture()) return 0xFFFFFFFF;
      FTaken = std::chrono::steady_clock::now();
    }
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0xFFFFFFFF;
    const size_t at = (size_t(y) * size_t(FWidth) + size_t(x)) * 3;
    return (unsigned long)(FPicture[at]) << 16 | (unsigned long)(FPicture[at + 1]) << 8 | FPicture[at + 2];
  }

  // Presses Keys (wtype's words: "-M alt -k Return -m alt") through the virtual keyboard; wtype's exit
  // status, -1 when it is missing or did not end.
  int Type(const std::vector<std::string>& keys) {
    const std::string wtype = FindProgram("wtype");
    if (wtype.empty()) return -1;
    std::vector<std::string> args{wtype};
    args.insert(args.end(), keys.begin(), keys.end());
    return RunWith(args, WaylandEnv());
  }

  // Where a window named Name shows its content on the output, as sway's tree tells it (its
  // container's place and the window's in it); nothing when it has no such window, or under weston.
  struct TPlace {
    int X = 0, Y = 0, W = 0, H = 0;
  };
  std::optional<TPlace> ViewPlace(const std::string& name) {
    const std::string swaymsg = FindProgram("swaymsg");
    std::string socket;
    if (DIR* d = opendir(FRuntime.c_str())) {
      while (const dirent* e = readdir(d))
        if (std::string(e->d_name).rfind("sway-ipc.", 0) == 0) socket = FRuntime + "/" + e->d_name;
      closedir(d);
    }
    if (FKind != oc_Sway || swaymsg.empty() || socket.empty()) return std::nullopt;
    const std::string file = FRuntime + "/tree.json";
    TSpawnOptions options;
    options.Environment = EnvironmentWith({"SWAYSOCK=" + socket});
    options.In = TChildStream::Null();
    options.Out = TChildStream::File(file);
    const pid_t pid = Spawn({swaymsg, "-t", "get_tree"}, options);
    int status = -1;
    if (pid < 0 || !Await([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30)))
      return std::nullopt;
    // The tree names a window after its fields of place: the last ones before its name are its own.
    const std::string tree = FileContent(file);
    const size_t named = tree.find("\"name\": \"" + name + "\"");
    if (named == std::string::npos) return std::nullopt;
    const size_t inner = tree.rfind("\"window_rect\": {", named);
    const size_t outer = inner == std::string::npos ? inner : tree.rfind("\"rect\": {", inner);
    if (outer == std::string::npos) return std::nullopt;
    auto number = [&](size_t from, const char* key) {
      const size_t at = tree.find(std::string("\"") + key + "\": ", from);
      return at == std::string::npos ? 0 : std::atoi(tree.c_str() + at + std::strlen(key) + 4);
    };
    return TPlace{number(outer, "x") + number(inner, "x"), number(outer, "y") + number(inner, "y"),
                  number(inner, "width"), number(inner, "height")};
  }

  std::string XDisplay;  // XWayland's display (":1"), when it runs

 private:
  static std::string UserName() {
    const passwd* me = getpwuid(getuid());
    return me ? me->pw_name : "root";
  }

  // Runs a program with Env added to this process's environment and waits for its end, at most 30 s:
  // its exit status, -1 when it did not start, did not exit normally or had to be ended.
  static int RunWith(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    TSpawnOptions options;
    options.Environment = EnvironmentWith(env);
    options.In = TChildStream::Null();
    options.Out = TChildStream::Null();
    const pid_t pid = Spawn(args, options);
    if (pid < 0) return -1;
    int status = 0;
    if (!Await([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30))) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The compositor's socket in its runtime folder; empty before it has one.
  std::string Socket() const {
    std::string found;
    if (DIR* d = opendir(FRuntime.c_str())) {
      while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        struct stat info {};
        if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos &&
            stat((FRuntime + "/" + name).c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
          found = name;
      }
      closedir(d);
    }
    return found;
  }

  // XWayland's display as the compositor tells it; empty before it does.
  std::string XDisplayName() const {
    if (FKind == oc_Sway) {
      std::string text = FileContent(FRuntime + "/display");
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      return text;
    }
    const std::string log = FileContent(FRuntime + "/weston.log");
    const std::string mark = "xserver listening on display ";
    const size_t at = log.find(mark);
    if (at == std::string::npos) return {};
    const size_t end = log.find_first_of("\r\n", at);
    return end == std::string::npos ? std::string() : log.substr(at + mark.size(), end - at - mark.size());
  }

  // A picture of the whole output, as grim takes it (a binary PPM on its standard output).
  bool Capture() {
    const std::string file = FRuntime + "/capture.ppm";
    const std::string grim = FindProgram("grim");
    if (grim.empty() || RunWith({grim, "-t", "ppm", file}, WaylandEnv()) != 0) return false;
    const std::string ppm = FileContent(file);
    int w = 0, h = 0, max = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255 || w <= 0 || h <= 0)
      return false;
    const size_t start = size_t(used) + 1;
    if (ppm.size() < start + size_t(w) * size_t(h) * 3) return false;
    FPicture.assign(ppm.begin() + long(start), ppm.begin() + long(start + size_t(w) * size_t(h) * 3));
    FWidth = w;
    FHeight = h;
    return true;
  }

  TKind FKind = oc_Sway;
  pid_t FPid = -1;
  uid_t FUid = 0;
  gid_t FGid = 0;
  std::string FRuntime;
  std::string FSocket;
  std::vector<unsigned char> FPicture;
  int FWidth = 0;
  int FHeight = 0;
  std::chrono::steady_clock::time_point FTaken;
};

}  // namespace orv::test
