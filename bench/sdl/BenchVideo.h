#pragma once
// SDL's video for the GL benchmarks: the offscreen driver (llvmpipe) unless SDL_VIDEODRIVER says
// otherwise, started once for the whole benchmark program.

#include <cstdlib>

#include <SDL.h>

namespace orv::bench {

inline bool StartVideo() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  static const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return started;
}

}  // namespace orv::bench
