// The player program: the unit starts, the player's start sequence and run loop, the unit ends; the
// process ends with the player's exit status.
#include <cstdio>
#include <cstdlib>

#include "engine/qxZylSlideLoader2.h"
#include "foundation/SysObj.h"
#include "foundation/qxUnits.h"
#include "player/ZylViewerStart.h"

int main(int argc, char** argv) {
  orv::SetProcessArguments(argc, argv);
  orv::RunUnitInitializations();
  const int32_t status = orv::ZylViewerX::RunPlayer();
  // A slide loader that the end had to leave running (inside a decoder that takes minutes over one
  // frame) may still use what the unit ends would free: the program then ends without them.
  if (orv::TZylSlideLoader::RunningAbandoned() > 0) {
    std::fflush(nullptr);
    std::quick_exit(status);
  }
  orv::RunUnitFinalizations();
  return status;
}
