// Counts the frames a program presents, for player_frames: loaded with LD_PRELOAD into the player and
// into the bare viewer alike, it stands in for SDL_GL_SwapWindow, passes every call on to SDL, and
// measures a window of ORV_SWAP_SECONDS seconds that starts ORV_SWAP_WARMUP seconds after the first
// frame: the frames presented in it, its wall time and the process's CPU time over it (every thread,
// the rasterizer's and the decoder's included). At the first frame after the window it writes one
// line to the file ORV_SWAP_RESULT:
//   frames <n> seconds <wall> cpu <cpu seconds> size <drawable width>x<drawable height>
// and from then on passes calls on without measuring.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <SDL.h>
#include <dlfcn.h>

namespace {

using TSwapFn = void (*)(SDL_Window*);

double Clock(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double EnvSeconds(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atof(v) : fallback;
}

struct TWindowState {
  bool Started = false, Measuring = false, Done = false;
  double First = 0, Start = 0, StartCpu = 0;
  long Frames = 0;
};

TWindowState State;

void Account(SDL_Window* window) {
  if (State.Done) return;
  const double now = Clock(CLOCK_MONOTONIC);
  if (!State.Started) {
    State.Started = true;
    State.First = now;
  }
  if (!State.Measuring) {
    if (now - State.First < EnvSeconds("ORV_SWAP_WARMUP", 2)) return;
    State.Measuring = true;
    State.Start = now;
    State.StartCpu = Clock(CLOCK_PROCESS_CPUTIME_ID);
    return;
  }
  ++State.Frames;
  if (now - State.Start < EnvSeconds("ORV_SWAP_SECONDS", 8)) return;
  State.Done = true;
  const double cpu = Clock(CLOCK_PROCESS_CPUTIME_ID) - State.StartCpu;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  const char* path = std::getenv("ORV_SWAP_RESULT");
  if (!path) return;
  // Written under another name and renamed, so the reader never sees half a line.
  const std::string part = std::string(path) + ".part";
  if (FILE* f = std::fopen(part.c_str(), "w")) {
    std::fprintf(f, "frames %ld seconds %.6f cpu %.6f size %dx%d\n", State.Frames, now - State.Start, cpu, w,
                 h);
    std::fclose(f);
    std::rename(part.c_str(), path);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window* window) {
  static const TSwapFn next = reinterpret_cast<TSwapFn>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  if (next) next(window);
  Account(window);
}
