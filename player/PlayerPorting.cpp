#include "player/PlayerPorting.h"

#include "foundation/qxUnits.h"

namespace orv {

TRef<TSysInfo> SYSINFO;
int32_t SystemPlatform = 0;
int32_t SystemMajorVersion = 0;
int32_t SystemMinorVersion = 0;
int32_t SystemBugFixVersion = 0;

namespace {

TPortingHook SysInfoHook("SYSINFO", [] { return SYSINFO.Get() != nullptr; });

}  // namespace

}  // namespace orv
