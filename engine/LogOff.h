#pragma once
// The silent log: the engine and the music units write their trace lines here, and they are
// discarded. Kept as a log object so that a developer can route the lines somewhere by replacing it.

#include "foundation/qxLog.h"

namespace orv {
namespace LogOff {

// Made by the unit's start, freed by its end; nil outside that span.
extern TLog* Log;

}  // namespace LogOff
}  // namespace orv
