// The player program: runs the unit starts, the player, and the unit ends.
#include "foundation/SysLock.h"
#include "foundation/SysObj.h"
#include "foundation/qxUnits.h"

int main(int argc, char** argv) {
  orv::SetProcessArguments(argc, argv);
  orv::RunUnitInitializations();
  orv::DisableAllFPUExceptions();
  orv::DISABLESHOWLEAKS = true;
  orv::RunUnitFinalizations();
  return 0;
}
