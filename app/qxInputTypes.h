#pragma once
// The input vocabulary of the whole program: the shift state of an input event, key and mouse
// actions, the wheel input of one event with the control that bound the gesture, keyboard shortcuts,
// and the key-name table through which shortcuts are written as text ("Ctrl+Q") and shown with the
// desktop's symbols. Key codes are Windows-style virtual-key numbers.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/ziZevod.h"

namespace orv {

// On the desktop, Ctrl sets ssCtrl and Super sets ssCmd, so "Ctrl+Q" is Ctrl+Q.
enum TShifts : uint8_t { ssCmd, ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle };
using TShiftState = TSet<TShifts, ssMiddle + 1>;
static_assert(sizeof(TShiftState) == 1);

constexpr TShiftState KEYBOARD_SHIFTS{ssCmd, ssShift, ssAlt, ssCtrl};
constexpr TShiftState MOUSE_SHIFTS{ssLeft, ssRight, ssMiddle};

inline constexpr TShiftState ShiftAnd(TShiftState a, TShiftState b) {
  return a * b;
}
inline constexpr TShiftState ShiftOr(TShiftState a, TShiftState b) {
  return a + b;
}

enum TKeyAction : uint8_t { kUp, kDown, kPress };
enum TMouseAction : uint8_t { mMove, mDown, mUp, mDblClick, mWheel };
enum TMoveDirection : uint8_t { mdLeft, mdRight, mdUp, mdDown, mdHome, mdEnd, mdPageUp, mdPageDown };

// The wheel input of one event.
struct TWheelParams {
  TRefObject* target;   // the control that bound this gesture (not counted), or nil
  int32_t FDelta;       // whole steps on the main axis (vertical unless Shift swapped the axes)
  int32_t Delta2;       // whole steps on the other axis
  bool precise;         // Precise holds the device's precise deltas
  TFloatPoint Precise;  // without precise deltas: (other-axis steps, main-axis steps)

  int32_t Delta() const { return FDelta; }
  void TargetReset() { target = nullptr; }
  // Binds Obj when nothing is bound; true when Obj is nil or the bound target.
  bool CheckTarget(TRefObject* obj);
  TFloatPoint GetHiResData(TRefObject* obj);
  float FX(TRefObject* obj) { return GetHiResData(obj).X; }
  float FY(TRefObject* obj) { return GetHiResData(obj).Y; }
  // The target's class name or "nil" on standard output, without a line end.
  void LogTarget() const;
};

using TKeyProc = TMethod<void(TShiftState shift, uint16_t& key, TKeyAction action)>;
using TMouseProc =
    TMethod<void(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action)>;
using TWheelProc = TMethod<void(TShiftState shift, int32_t x, int32_t y, int32_t delta)>;
using TWheelExProc = TMethod<void(TShiftState shift, int32_t x, int32_t y, TWheelParams& params)>;

// A key with the modifiers that must be down (Shift) among those compared (Mask).
struct TShortCut {
  uint16_t Key;  // 0: no shortcut
  TShiftState Shift;
  TShiftState Mask;
};
static_assert(sizeof(TShortCut) == 4);
inline bool operator==(const TShortCut& a, const TShortCut& b) {
  return a.Key == b.Key && a.Shift == b.Shift && a.Mask == b.Mask;
}

constexpr TWheelParams EMPTYWHEEL{nullptr, 0, 0, false, {0.0f, 0.0f}};
constexpr TShortCut EMPTYSHORTCUT{0, {}, {}};
// Backspace and Delete.
constexpr uint16_t VK_DELETE_ITEM_SET[] = {8, 46};

inline TShiftState GetKeyboardShift(TShiftState s) {
  return ShiftAnd(s, KEYBOARD_SHIFTS);
}
inline TShiftState GetMouseShift(TShiftState s) {
  return ShiftAnd(s, MOUSE_SHIFTS);
}

TShortCut MakeShortCut(uint16_t key, TShiftState shift, TShiftState mask);
bool CheckShortCut(const TShortCut& sc, uint16_t key, TShiftState shift);
std::u16string Key2Name(uint16_t key, bool shortName);
// The key code of a name (display or short name, without regard to case, or "#" and hexadecimal
// digits); 0 when there is none.
uint16_t Name2Key(std::u16string_view name);
bool Str2ShortCut(std::u16string_view text, TShortCut& sc);
std::u16string ShortCut2Str(const TShortCut& sc, bool symbols);
std::u16string ShortcutStr2ScreenShortCur(std::u16string_view text, std::u16string_view def);
TWheelParams WheelParams(int32_t delta, int32_t delta2, TRefObject* target);

}  // namespace orv
