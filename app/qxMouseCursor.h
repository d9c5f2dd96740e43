#pragma once
// Hooks through which the platform makes cursors. The defaults make none (0); the SDL form unit
// installs its custom-cursor maker as CreateCursor, whose ids start at 10.

#include <cstdint>
#include <string>

#include "app/AppPorting.h"
#include "foundation/ziZevod.h"

namespace orv {

// The hooks LoadCursor and CreateCursor are declared in app/AppPorting.h.

}  // namespace orv
