#pragma once
// The application, and with it the platform's video, started once for the whole test program, as
// the player starts it before its first window.

#include <exception>

#include "app/qxApplication.h"
#include "render3d/Dev3DApp2.h"

namespace orv::test {

// False when there is no usable video.
inline bool StartGraphics() {
  static const bool started = [] {
    if (!App && CreateQxApplication) {
      try {
        CreateQxApplication();
      } catch (const std::exception&) {
        return false;
      }
    }
    return App != nullptr && D3D() != nullptr;
  }();
  return started;
}

}  // namespace orv::test
