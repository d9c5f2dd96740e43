// The player program: the unit starts, the player's start sequence and run loop, the unit ends; the
// process ends with the player's exit status.
#include "foundation/SysObj.h"
#include "foundation/qxUnits.h"
#include "player/ZylViewerStart.h"

int main(int argc, char** argv) {
  orv::SetProcessArguments(argc, argv);
  orv::RunUnitInitializations();
  const int32_t status = orv::ZylViewerX::RunPlayer();
  orv::RunUnitFinalizations();
  return status;
}
