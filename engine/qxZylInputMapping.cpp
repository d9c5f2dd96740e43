/*
 * Builds a show's input bindings from its settings once, in the constructor, and afterwards only
 * looks them up. Key bindings sit in 256 chains indexed by key code; ProcessKey picks the chain
 * and lets it search for the event kind and modifiers. Mouse events need no chain: ProcessMouse
 * first tests the modes that end the show, then compares the button and event kind with three
 * stored actions.
 */
#include "engine/qxZylInputMapping.h"

#include <string_view>

#include "show/loading/qxZylTypes2.h"

namespace orv {

TKeyMap* TKeyMap::Create(TRef<TKeyMap>& head, TKeyAction keyAction, TShiftState shift,
                         TShiftState shiftMask) {
  TRef<TKeyMap> map = New<TKeyMap>();
  map->KeyAction = keyAction;
  map->Shift = shift;
  map->ShiftMask = shiftMask;
  // The old head moves behind the new binding before head is overwritten, so the chain is never
  // lost. The newest binding is found first and wins over an older equal one.
  map->Next = std::move(head);
  head = std::move(map);
  return head.Get();
}

void TKeyMap::Dispose() {
  Next = nullptr;
  TRefObject::Dispose();
}

// Only modifiers in the mask are compared. With a mask of Shift, Alt and Ctrl and an empty
// required set, a held Ctrl prevents the match, while a modifier outside the mask does not matter.
TKeyMap* TKeyMap::ProcessKey(TShiftState shift, uint16_t key, TKeyAction keyAction) {
  // Walked rather than recursed: a chain may hold many bindings of one key.
  for (TKeyMap* map = this; map; map = map->Next.Get())
    if (keyAction == map->KeyAction && (shift * map->ShiftMask) == map->Shift) return map;
  (void)key;
  return nullptr;
}

namespace {

// The mouse action texts of the mapping keys, compared exactly.
TZylActionInfo MouseAction(std::u16string_view value) {
  if (value == u"Exit") return ActionInfo(tpa_Exit, 0, u"");
  if (value == u"Next slide") return ActionInfo(tpa_Next, 0, u"");
  if (value == u"Prev. slide") return ActionInfo(tpa_Prev, 0, u"");
  if (value == u"Help") return ActionInfo(tpa_Help, 0, u"");
  if (value == u"Pause") return ActionInfo(tpa_Pause, 0, u"");
  if (value == u"Go to first") return ActionInfo(tpa_GoToSlide, 0, u"");
  // An empty or unknown text, or one in other letter case, ends here.
  return DefAction;
}

}  // namespace

TInputMappingClass::TInputMappingClass(TIniFile* ini) {
  LeftMouse = MouseAction(ReadString(ini, u"Main", u"opt_leftmouse", u""));
  RightMouse = MouseAction(ReadString(ini, u"Main", u"opt_rightmouse", u""));
  DblClick = MouseAction(ReadString(ini, u"Main", u"opt_dblclick", u""));
  ScreenSaver = ReadBool(ini, u"Main", u"opt_ssaver", false);
  if (ScreenSaver) {
    // The chain head is the member itself, which is why the next line can use it at once.
    TKeyMap::Create(ScreenSaverKey, kDown, TShiftState{}, TShiftState{});
    ScreenSaverKey->Action = ActionInfo(tpa_Exit, 0, u"");
  }
  if (ScreenSaver || ReadBool(ini, u"Main", u"opt_exitonmove", false))
    MoveDetector = New<TMouseMoveDetector>();
  SynchPermitControl = ReadBool(ini, u"Main", u"opt_synchpermitcontrol", true);

  // The Mac Control key sets only ssCmd, which is not compared.
  const TShiftState mask{ssShift, ssAlt, ssCtrl};
  const TShiftState none{};
  RegKeyAction(tpa_Exit, 27, kDown, none, mask);
  // Without this permission only codes 27 and 112 can be bound, so the keys cannot pause the show
  // or change slides.
  if (SynchPermitControl) {
    RegKeyAction(tpa_Pause, 32, kDown, none, mask);
    RegKeyAction(tpa_Pause, 19, kDown, none, mask);
    RegKeyAction(tpa_Pause, 80, kDown, TShiftState{ssCtrl}, mask);
    RegKeyAction(tpa_Pause, 179, kDown, none, mask);
    RegKeyAction(tpa_Stop, 178, kDown, none, mask);
    for (const uint16_t key : {37, 33, 166, 177, 38}) RegKeyAction(tpa_Prev, key, kDown, none, mask);
    for (const uint16_t key : {39, 34, 167, 176, 40}) RegKeyAction(tpa_Next, key, kDown, none, mask);
    RegKeyAction(tpa_GoToSlide, 36, kDown, none, mask);
    // RegKeyAction leaves the index at 0, so the slide count is written into the binding it
    // returns. Without an ini the count is read from a null section.
    RegKeyAction(tpa_GoToSlide, 35, kDown, none, mask)->Action.Index =
        ReadSlidesCount(ini ? ini->FindSection(u"Times") : nullptr);
  }
  if (!ReadBool(ini, u"Main", u"opt_lockf1", false)) RegKeyAction(tpa_Help, 112, kDown, none, mask);
}

void TInputMappingClass::Dispose() {
  for (TRef<TKeyMap>& chain : KeyMaps) chain = nullptr;
  MoveDetector = nullptr;
  ScreenSaverKey = nullptr;
  TRefObject::Dispose();
}

TKeyMap* TInputMappingClass::RegKeyAction(TZylAction action, uint16_t key, TKeyAction keyAction,
                                          TShiftState shift, TShiftState shiftMask) {
  // Masking keeps the index within the array: key 321 would land in chain 65. The lookup rejects
  // codes above 255 instead of wrapping them.
  TKeyMap* map = TKeyMap::Create(KeyMaps[key & 0xFF], keyAction, shift, shiftMask);
  map->Action = ActionInfo(action, 0, u"");
  return map;
}

TKeyMap* TInputMappingClass::ProcessKey(TShiftState shift, uint16_t key, TKeyAction keyAction) {
  // Key, modifiers and event kind are all ignored in this mode, so a key release gives the exit
  // binding too.
  if (ScreenSaver) return ScreenSaverKey.Get();
  if (key > 255 || !KeyMaps[key]) return nullptr;
  return KeyMaps[key]->ProcessKey(shift, key, keyAction);
}

void TInputMappingClass::ProcessMouse(TZylActionInfo& info, TShiftState shift, int32_t x, int32_t y,
                                      int32_t button, TMouseAction action) {
  // Tested before the move detector, which therefore does not see the position of such an event.
  if (ScreenSaver && !shift.IsEmpty()) {
    info = ActionInfo(tpa_Exit, 0, u"");
    return;
  }
  // A detected move takes precedence over a click in the same event.
  if (MoveDetector && MoveDetector->MoveDetect(x, y)) {
    info = ActionInfo(tpa_Exit, 0, u"");
    return;
  }
  // Button presses and other unmatched events keep this default, since clicks act on release.
  info = DefAction;
  if (action == mUp && button == 1)
    info = LeftMouse;
  else if (action == mUp && button == 4)
    info = RightMouse;
  else if (action == mDblClick && button == 1)
    info = DblClick;
}

}  // namespace orv
