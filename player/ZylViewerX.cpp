// The player program: runs the unit starts, the player, and the unit ends.
#include "foundation/SysLock.h"
#include "foundation/SysObj.h"
#include "foundation/qxUnits.h"
#include "player/qxViewerUtils.h"

int main(int argc, char** argv) {
  orv::SetProcessArguments(argc, argv);
  orv::RunUnitInitializations();
  orv::DisableAllFPUExceptions();
  orv::DISABLESHOWLEAKS = true;
  // A display of too few colours ends the program normally, before any window exists.
  if (orv::qxViewerUtils::CheckRequirements()) orv::qxViewerUtils::InitZylParams();
  orv::RunUnitFinalizations();
  return 0;
}
