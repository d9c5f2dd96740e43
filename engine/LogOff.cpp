/*
 * Creates the discarding log when its unit starts and frees it, leaving nil, when the unit ends.
 */
#include "engine/LogOff.h"

#include "foundation/qxUnits.h"

namespace orv {
namespace LogOff {

TLog* Log = nullptr;

}  // namespace LogOff

namespace {

void StartLogOff() {
  LogOff::Log = New<TLog>().Detach();
}

void EndLogOff() {
  FreeAndNil(LogOff::Log);
}

const TUnitRegistration LogOffUnit(uo_LogOff, "LogOff", &StartLogOff, &EndLogOff);

}  // namespace
}  // namespace orv
