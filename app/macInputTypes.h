#pragma once
// Hardware key codes of Apple keyboards and their modifier and mouse-button numbers in the program's
// terms. Keys typed on this desktop come through the SDL scancode table of app/sdl; these tables
// serve key codes that arrive in Apple form (recorded input, documents written on a Mac).

#include <array>
#include <cstdint>

#include "app/qxInputTypes.h"

namespace orv {

// Apple key code -> virtual key (0 = none); the inverse, where the higher Apple code wins.
extern std::array<uint8_t, 256> MacKeyCodes;
extern std::array<uint8_t, 256> WinToMacTable;

uint8_t MacToWinKeyCode(uint8_t b);
uint8_t WinToMacKeyCode(uint8_t b);
// Carbon modifier flags: 0x100 -> ssCmd, 0x200 -> ssShift, 0x800 -> ssAlt, 0x1000 -> ssCtrl.
TShiftState KeyboardModifShiftState(uint32_t flags);
// Carbon menu-item modifiers: ssShift 1, ssAlt 2, ssCtrl 4, and 8 (no command key) without ssCmd.
uint32_t ShiftStateToModifiers(TShiftState s);
// 1 -> 1 (left), 2 -> 4 (right), 3 -> 5 (other), else 0.
int32_t MacToQxMouseButton(uint16_t b);

}  // namespace orv
