// The X server of a test's own (OwnX.h), compiled once for every test program that drives a program
// on a desktop: the waits, the programs run on the display, the load on the cores, the window list
// and the questions put to the server.

#include "testsupport/OwnX.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/FileTestUtils.h"
#include "testsupport/Spawn.h"

namespace orv::test {

bool WaitReadable(int fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Looked at once even when the time is up (a limit of 0 asks whether it is readable now).
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, int(std::max<int64_t>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool Await(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int RunOnDisplay(const std::vector<std::string>& args, const std::string& display,
                 std::chrono::milliseconds limit) {
  TSpawnOptions options;
  options.Environment = std::vector<std::string>{"DISPLAY=" + display};
  options.Out = TChildStream::Null();
  const pid_t pid = Spawn(args, options);
  if (pid < 0) return -1;
  const int pidFd = int(syscall(SYS_pidfd_open, pid, 0));
  if (pidFd < 0 || !WaitReadable(pidFd, limit)) kill(pid, SIGKILL);
  if (pidFd >= 0) close(pidFd);
  return WaitExitCode(pid).value_or(-1);
}

TBusyCores::TBusyCores() {
  // The cores this process may run on, which a machine's share of a test run may narrow.
  cpu_set_t cores;
  CPU_ZERO(&cores);
  const int count = sched_getaffinity(0, sizeof(cores), &cores) == 0 ? std::max(CPU_COUNT(&cores), 1) : 2;
  const char* tmp = std::getenv("TMPDIR");
  const std::string lockPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-busy-cores.lock";
  FLockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // Without a lock file this test loads the cores on its own.
  FLoading = FLockFd < 0;
  if (!FLoading)
    FThreads.emplace_back([this] {
      while (!FStop.load(std::memory_order_relaxed)) {
        if (flock(FLockFd, LOCK_EX | LOCK_NB) == 0) {
          FLoading = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  for (int i = 0; i < count; ++i)
    FThreads.emplace_back([this] {
      uint64_t x = 1;
      while (!FStop.load(std::memory_order_relaxed)) {
        if (!FLoading.load(std::memory_order_relaxed)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        for (int n = 0; n < 4096; ++n) x = x * 6364136223846793005u + 1442695040888963407u;
      }
      FSink += x;
    });
}

TBusyCores::~TBusyCores() {
  FStop = true;
  for (std::thread& t : FThreads) t.join();
  if (FLockFd >= 0) close(FLockFd);
}

TXWindows::TXWindows(const std::string& display) : FDisplay(XOpenDisplay(display.c_str())) {
  if (!FDisplay) return;
  // A window may go between the listing and the questions about it: its errors are answers ("no
  // such window"), not the end of the test program, which is what Xlib's own handler makes them.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XSelectInput(FDisplay, DefaultRootWindow(FDisplay), SubstructureNotifyMask);
}

TXWindows::~TXWindows() {
  if (FDisplay) XCloseDisplay(FDisplay);
}

bool TXWindows::Opened() const {
  return FDisplay != nullptr;
}

Window TXWindows::Find(const std::string& name) {
  Window found = 0;
  ForTopLevel([&](Window w) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(FDisplay, w, &attributes) || attributes.map_state != IsViewable) return false;
    XTextProperty text{};
    if (XGetWMName(FDisplay, w, &text) && text.value) {
      if (std::string(reinterpret_cast<const char*>(text.value), text.nitems) == name) found = w;
      XFree(text.value);
    }
    return found != 0;
  });
  return found;
}

std::vector<Window> TXWindows::OfClass(const std::string& resName) {
  std::vector<Window> found;
  ForTopLevel([&](Window w) {
    XClassHint hint{};
    if (!XGetClassHint(FDisplay, w, &hint)) return false;
    if (hint.res_name && resName == hint.res_name) found.push_back(w);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return false;
  });
  return found;
}

bool TXWindows::Viewable(Window window) {
  XWindowAttributes attributes;
  return FDisplay && XGetWindowAttributes(FDisplay, window, &attributes) &&
         attributes.map_state == IsViewable;
}

bool TXWindows::WasMapped(Window window) {
  Wait([] { return true; }, std::chrono::milliseconds(0));
  return std::find(FMapped.begin(), FMapped.end(), window) != FMapped.end();
}

int TXWindows::PopUpsMapped() {
  Wait([] { return true; }, std::chrono::milliseconds(0));
  return FPopUpsMapped;
}

Window TXWindows::WaitFor(const std::string& name, std::chrono::milliseconds limit) {
  Window found = 0;
  Wait([&] { return (found = Find(name)) != 0; }, limit);
  return found;
}

bool TXWindows::WaitGone(const std::string& name, std::chrono::milliseconds limit) {
  return Wait([&] { return Find(name) == 0; }, limit);
}

TOwnX::~TOwnX() {
  StopManager();
  Windows.reset();
  if (Server) XCloseDisplay(Server);
}

TOwnX::TStart TOwnX::Start(const std::string& screen, bool needXdotool, std::string& why) {
  const std::string xvfb = FindProgram("Xvfb");
  Xdotool = FindProgram("xdotool");
  if (xvfb.empty() || (needXdotool && Xdotool.empty())) {
    why = needXdotool ? "Xvfb or xdotool is not installed (packages xvfb, xdotool)"
                      : "Xvfb is not installed (package xvfb)";
    return xs_Missing;
  }
  if (!Xvfb.Start(xvfb, screen)) {
    why = "Xvfb did not start";
    return xs_Failed;
  }
  Server = XOpenDisplay(Xvfb.Display.c_str());
  if (!Server) {
    why = "the test could not connect to its Xvfb";
    return xs_Failed;
  }
  // A window may go while the tree is walked: its errors are answers, not the end of the test.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Windows = std::make_unique<TXWindows>(Xvfb.Display);
  if (!Windows->Opened()) {
    why = "the test could not watch its Xvfb's windows";
    return xs_Failed;
  }
  return xs_Started;
}

TOwnX::TStart TOwnX::Attach(const std::string& display, bool needXdotool, std::string& why) {
  Xdotool = FindProgram("xdotool");
  if (needXdotool && Xdotool.empty()) {
    why = "xdotool is not installed (package xdotool)";
    return xs_Missing;
  }
  Xvfb.Display = display;
  Server = XOpenDisplay(display.c_str());
  if (!Server) {
    why = "the test could not connect to " + display;
    return xs_Failed;
  }
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Windows = std::make_unique<TXWindows>(display);
  if (!Windows->Opened()) {
    why = "the test could not watch the windows of " + display;
    return xs_Failed;
  }
  return xs_Started;
}

const std::string& TOwnX::Name() const {
  return Xvfb.Display;
}

std::vector<std::string> TOwnX::Env(std::vector<std::string> extra) const {
  std::vector<std::string> env{"DISPLAY=" + Xvfb.Display, "SDL_VIDEODRIVER=x11"};
  if (std::none_of(extra.begin(), extra.end(),
                   [](const std::string& e) { return e.rfind("SDL_AUDIODRIVER=", 0) == 0; }))
    env.push_back("SDL_AUDIODRIVER=dummy");
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

bool TOwnX::StartManager(const std::string& name, const std::vector<std::string>& args, std::string& why,
                         const char* readyAtom, const std::vector<std::string>& extraEnv) {
  const std::string program = FindProgram(name);
  if (program.empty()) {
    why = name + " is not installed";
    return false;
  }
  std::vector<std::string> set{"DISPLAY=" + Xvfb.Display};
  set.insert(set.end(), extraEnv.begin(), extraEnv.end());
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  TSpawnOptions options;
  options.Environment = EnvironmentWith(set);
  options.In = TChildStream::Null();
  options.Out = TChildStream::Null();
  options.Err = TChildStream::Null();
  Manager = Spawn(all, options);
  if (Manager < 0) {
    why = name + " did not start";
    return false;
  }
  // The root's event masks of every client together: a manager holds the redirection.
  bool ended = false;
  if (!Await(
          [&] {
            if (waitpid(Manager, nullptr, WNOHANG) == Manager) {
              ended = true;
              Manager = -1;
              return true;
            }
            XWindowAttributes a;
            return XGetWindowAttributes(Server, DefaultRootWindow(Server), &a) &&
                   (a.all_event_masks & SubstructureRedirectMask) != 0 &&
                   (!readyAtom ||
                    WindowProperty(DefaultRootWindow(Server), XInternAtom(Server, readyAtom, False)) != 0);
          },
          std::chrono::seconds(30))) {
    why = name + " did not take the screen";
    return false;
  }
  if (ended) {
    why = name + " ended at once";
    return false;
  }
  return true;
}

bool TOwnX::StartNamedManager(const std::string& name, const std::string& home, std::string& why) {
  if (name == "none") return true;
  const std::vector<std::string> env{"HOME=" + home};
  if (name == "openbox") return StartManager(name, {"--sm-disable"}, why, "_NET_SUPPORTING_WM_CHECK", env);
  if (name == "fluxbox" || name == "icewm")
    return StartManager(name, {}, why, "_NET_SUPPORTING_WM_CHECK", env);
  // twm has none of the freedesktop hints: it is ready once it redirects the root. Without the core
  // X fonts (xfonts-base) it ends at once.
  if (name == "twm") {
    if (StartManager(name, {}, why, nullptr, env)) return true;
    if (why == "twm ended at once") why += " (are the core X fonts, package xfonts-base, installed?)";
    return false;
  }
  // i3 tiles: with a settings file of the test's whose modifier is the Super key, as many users
  // have it, so that Alt with a key reaches the program; its socket goes to the home folder.
  if (name == "i3") {
    const std::string config = home + "/i3.config";
    MakeFile(config,
             "# i3 config file (v4)\n"
             "set $mod Mod4\n"
             "font -misc-fixed-medium-r-normal--13-120-75-75-C-70-iso10646-1\n"
             "floating_modifier $mod\n"
             "bindsym $mod+Return exec true\n");
    return StartManager(name, {"-c", config}, why, "_NET_SUPPORTING_WM_CHECK",
                        {"HOME=" + home, "XDG_RUNTIME_DIR=" + home});
  }
  // fvwm with the settings Debian gives it (a home folder without any of its own).
  if (name == "fvwm") return StartManager(name, {}, why, "_NET_SUPPORTING_WM_CHECK", env);
  // pekwm with the settings it copies into a home folder of its own.
  if (name == "pekwm") return StartManager(name, {}, why, "_NET_SUPPORTING_WM_CHECK", env);
  // bspwm tiles, with its own settings (a desktop on the screen, gaps and a border of its own): it
  // looks for a settings file in the home folder, finds none and goes on; its socket goes there too.
  if (name == "bspwm")
    return StartManager(
        name, {}, why, "_NET_SUPPORTING_WM_CHECK",
        {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "BSPWM_SOCKET=" + home + "/bspwm-socket"});
  // mutter, GNOME's manager, on X11, where it composites too, without the rest of GNOME: its settings
  // and run-time files in the home folder, no session bus (it goes on without one).
  if (name == "mutter")
    return StartManager(name, {"--x11", "--replace", "--sm-disable"}, why, "_NET_SUPPORTING_WM_CHECK",
                        {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "XDG_RUNTIME_DIR=" + home,
                         "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-session-bus"});
  why = "no such window manager in the table: " + name;
  return false;
}

void TOwnX::StopManager() {
  if (Manager <= 0) return;
  kill(Manager, SIGTERM);
  // A manager may never end at the request: fluxbox, asked while it waits for the server's answer,
  // waits for it again in its signal handler, for good. It is ended at the limit.
  const bool ended =
      Await([&] { return waitpid(Manager, nullptr, WNOHANG) == Manager; }, std::chrono::seconds(5));
  if (!ended) {
    kill(Manager, SIGKILL);
    waitpid(Manager, nullptr, 0);
  }
  Manager = -1;
}

Window TOwnX::WindowProperty(Window w, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window value = 0;
  if (XGetWindowProperty(Server, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      data && count == 1 && format == 32)
    value = *reinterpret_cast<Window*>(data);
  if (data) XFree(data);
  return value;
}

Window TOwnX::FindInTree(const std::function<bool(Window)>& match) {
  return FindBelow(DefaultRootWindow(Server), match);
}

Window TOwnX::FindNamed(const std::string& name) {
  return FindInTree([&](Window w) { return NameOf(w) == std::optional<std::string>(name); });
}

std::optional<std::string> TOwnX::NameOf(Window w) {
  XTextProperty text{};
  if (!XGetWMName(Server, w, &text)) return std::nullopt;
  std::string name;
  if (text.value) {
    name.assign(reinterpret_cast<const char*>(text.value), text.nitems);
    XFree(text.value);
  }
  return name;
}

long TOwnX::PidOf(Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(Server, w, XInternAtom(Server, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      data && count == 1 && format == 32)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

std::string TOwnX::WindowType(Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Atom first = 0;
  if (XGetWindowProperty(Server, w, XInternAtom(Server, "_NET_WM_WINDOW_TYPE", False), 0, 1, False, XA_ATOM,
                         &type, &format, &count, &after, &data) == Success &&
      data && count == 1 && format == 32)
    first = *reinterpret_cast<Atom*>(data);
  if (data) XFree(data);
  char* name = first ? XGetAtomName(Server, first) : nullptr;
  const std::string text = name ? name : "none";
  if (name) XFree(name);
  return text;
}

Window TOwnX::TransientFor(Window w) {
  Window owner = 0;
  return XGetTransientForHint(Server, w, &owner) ? owner : 0;
}

bool TOwnX::OverrideRedirect(Window w) {
  XWindowAttributes a{};
  return XGetWindowAttributes(Server, w, &a) && a.override_redirect;
}

bool TOwnX::KeyboardHeld() {
  const int r =
      XGrabKeyboard(Server, DefaultRootWindow(Server), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (r == GrabSuccess) XUngrabKeyboard(Server, CurrentTime);
  XSync(Server, False);
  return r == AlreadyGrabbed;
}

bool TOwnX::PointerHeld() {
  const int r = XGrabPointer(Server, DefaultRootWindow(Server), False, ButtonPressMask, GrabModeAsync,
                             GrabModeAsync, None, None, CurrentTime);
  if (r == GrabSuccess) XUngrabPointer(Server, CurrentTime);
  XSync(Server, False);
  return r == AlreadyGrabbed;
}

bool TOwnX::TArea::Contains(int x, int y) const {
  return x >= X && y >= Y && x < X + W && y < Y + H;
}

TOwnX::TArea TOwnX::ClientArea(Window w) {
  XSync(Server, False);
  XWindowAttributes a;
  if (!XGetWindowAttributes(Server, w, &a)) return {};
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(Server, w, DefaultRootWindow(Server), 0, 0, &x, &y, &child);
  return TArea{x, y, a.width, a.height};
}

TOwnX::TArea TOwnX::WorkArea() {
  XWindowAttributes root;
  XGetWindowAttributes(Server, DefaultRootWindow(Server), &root);
  TArea area{0, 0, root.width, root.height};
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(Server, DefaultRootWindow(Server), XInternAtom(Server, "_NET_WORKAREA", False), 0, 4,
                         False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && count == 4 && format == 32) {
    const long* v = reinterpret_cast<const long*>(data);
    area = TArea{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
  }
  if (data) XFree(data);
  return area;
}

unsigned long TOwnX::ScreenPixel(int x, int y) {
  if (PixelSource) return PixelSource(x, y);
  XImage* image = XGetImage(Server, DefaultRootWindow(Server), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFF;
  const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return p;
}

unsigned long TOwnX::StackedWindowPixel(int x, int y) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(Server, DefaultRootWindow(Server), &root, &parent, &children, &count)) return 0xFFFFFFFF;
  unsigned long pixel = 0xFFFFFFFF;
  // The root's children come bottom first.
  for (unsigned int i = count; i-- > 0 && pixel == 0xFFFFFFFF;) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(Server, children[i], &a) || a.map_state != IsViewable ||
        a.c_class != InputOutput)
      continue;
    if (x < a.x || y < a.y || x >= a.x + a.width || y >= a.y + a.height) continue;
    if (XImage* image = XGetImage(Server, children[i], x - a.x, y - a.y, 1, 1, AllPlanes, ZPixmap)) {
      pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
      XDestroyImage(image);
    }
  }
  if (children) XFree(children);
  return pixel;
}

unsigned long TOwnX::WindowPixel(Window w, int x, int y) {
  int rootX = 0, rootY = 0;
  Window child = 0;
  if (!XTranslateCoordinates(Server, w, DefaultRootWindow(Server), x, y, &rootX, &rootY, &child))
    return 0xFFFFFFFF;
  return ScreenPixel(rootX, rootY);
}

unsigned long TOwnX::MiddlePixel(Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(Server, w, &a)) return 0xFFFFFFFF;
  return WindowPixel(w, a.width / 2, a.height / 2);
}

Window TOwnX::KeyboardFocus() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(Server, &focus, &revert);
  return focus;
}

int TOwnX::Press(const std::vector<std::string>& keys) {
  std::vector<std::string> args{"key"};
  args.insert(args.end(), keys.begin(), keys.end());
  return Tool(args);
}

int TOwnX::Tool(const std::vector<std::string>& args) {
  std::vector<std::string> all{Xdotool};
  all.insert(all.end(), args.begin(), args.end());
  return RunOnDisplay(all, Xvfb.Display);
}

int TOwnX::Keys(Window window, const std::vector<std::string>& keys) {
  std::vector<std::string> args{"windowfocus", "--sync", std::to_string(window), "key"};
  args.insert(args.end(), keys.begin(), keys.end());
  return Tool(args);
}

Window TOwnX::FindBelow(Window w, const std::function<bool(Window)>& match) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(Server, w, &a)) return 0;
  if (a.map_state == IsViewable && w != DefaultRootWindow(Server) && match(w)) return w;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(Server, w, &root, &parent, &children, &count))
    for (unsigned int i = 0; i < count && !found; ++i) found = FindBelow(children[i], match);
  if (children) XFree(children);
  return found;
}

}  // namespace orv::test
