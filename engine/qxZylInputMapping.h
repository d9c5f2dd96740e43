#pragma once
// The keys and mouse clicks of the player's main window turned into show actions by the opened
// show's own mapping: one chain of bindings per key code, the actions of the left and right button
// releases and of the left double click, and the screen-saver and exit-on-move modes in which any
// key, held button or noticeable move ends the show. Built once per opened show; main thread.

#include <cstdint>

#include "app/qxInputTypes.h"
#include "engine/MouseMoveDetection.h"
#include "foundation/SysObj.h"
#include "show/loading/ZylActionTypes.h"
#include "storage/qxIni.h"

namespace orv {

// One key binding in the chain of a key code; the chain behind it is owned.
class TKeyMap : public TRefObject {
 public:
  // Inserts a new binding in front of the chain Head and answers it (Head holds it).
  static TKeyMap* Create(TRef<TKeyMap>& head, TKeyAction keyAction, TShiftState shift, TShiftState shiftMask);
  void Dispose() override;
  // This binding when KeyAction is its own and the compared modifiers are as required, else the
  // first such binding further down the chain; nil when none.
  TKeyMap* ProcessKey(TShiftState shift, uint16_t key, TKeyAction keyAction);

  TRef<TKeyMap> Next;
  TShiftState ShiftMask;
  TShiftState Shift;
  TKeyAction KeyAction = kDown;
  TZylActionInfo Action;
};

class TInputMappingClass : public TRefObject {
 public:
  // Reads the mapping keys of the show's project tree.
  explicit TInputMappingClass(TIniFile* ini);
  void Dispose() override;

  // A new binding of the low byte of Key with the action kind, index 0 and no parameter; the caller
  // may set the index.
  TKeyMap* RegKeyAction(TZylAction action, uint16_t key, TKeyAction keyAction, TShiftState shift,
                        TShiftState shiftMask);
  // The binding whose action the main window performs; nil when the key maps to nothing.
  TKeyMap* ProcessKey(TShiftState shift, uint16_t key, TKeyAction keyAction);
  // The action of a mouse event (button 1 left, 4 right).
  void ProcessMouse(TZylActionInfo& info, TShiftState shift, int32_t x, int32_t y, int32_t button,
                    TMouseAction action);

  TRef<TKeyMap> KeyMaps[256];
  TZylActionInfo LeftMouse;
  TZylActionInfo RightMouse;
  TZylActionInfo DblClick;
  // Only in the screen-saver and exit-on-move modes.
  TRef<TMouseMoveDetector> MoveDetector;
  bool SynchPermitControl = true;
  bool ScreenSaver = false;
  TRef<TKeyMap> ScreenSaverKey;
};

}  // namespace orv
