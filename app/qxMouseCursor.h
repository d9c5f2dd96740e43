#pragma once
// Hooks through which the platform makes cursors. The defaults make none (0); the SDL form unit
// installs its custom-cursor maker as CreateCursor, whose ids start at 10.

#include <cstdint>
#include <string>

#include "foundation/ziZevod.h"

namespace orv {

class TImage;

using TLoadCursorProc = int32_t (*)(const std::u16string& name);
using TCreateCursorProc = int32_t (*)(TImage* image, TPoint hotSpot);

extern TLoadCursorProc LoadCursor;
extern TCreateCursorProc CreateCursor;

}  // namespace orv
