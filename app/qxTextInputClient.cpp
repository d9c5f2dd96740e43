/*
 * Links a text control to its input method through a single replaceable handler, which receives
 * selection changes and offered keys as events. A key is parked in the client, the handler fetches
 * it with InputClientGetKeyData and claims it with InputClientHandleKey. The claim must come
 * before the handler returns, because TranslateKeyboard reads it right after.
 */
#include "app/qxTextInputClient.h"

namespace orv {

void TTextInputClient::SetSelection(const TTextSelection& sel) {
  // Anchor and caret are both compared, so a reversed selection still raises the event.
  if (sel.IsEqual(Selection)) return;
  Selection = sel;
  InputClientPerformEvent(this, ice_SelectionCange, nullptr);
}

void TTextInputClient::ReplaceSelectedText(const std::u16string& text) {
  // Taken before the replacement, which may move Selection. Anchor 7, caret 3 and text "ab"
  // replace 4 units at 3 and leave the caret at 5.
  const int32_t left = Selection.GetLeft();
  if (ReplaceTextRange(text, left, Selection.GetSelLen()))
    SetSelection(TextSelectionEx(left + static_cast<int32_t>(text.size()), 0));
}

bool TTextInputClient::TranslateKeyboard(int32_t key, TShiftState shift) {
  // Ctrl shortcuts stay with the control and the menus.
  if (shift.Contains(ssCtrl)) return false;
  if (key == 9 || key == 13 || key == 27 || Key2CaretMove(key, shift) != cm_None) return false;
  KeyData = TKeyData{key, shift};
  // Cleared for each offer, or an earlier claim would count for this key.
  KeyHandled = false;
  return InputClientPerformEvent(this, ice_TranslateKeyboard, nullptr) && KeyHandled;
}

TTextInputClientEventHandler SetInputClientEventHandler(TTextInputClient* client,
                                                        TTextInputClientEventHandler handler) {
  if (!client) return nullptr;
  TTextInputClientEventHandler old = client->Handler;
  client->Handler = handler;
  return old;
}

bool InputClientPerformEvent(TTextInputClient* client, TTextInputClientEventID eventID, TRefObject* data) {
  if (!client || !client->Handler) return false;
  client->Handler(client, eventID, data);
  return true;
}

void InputClientHandleKey(TTextInputClient* client) {
  if (client) client->KeyHandled = true;
}

bool InputClientGetKeyData(TTextInputClient* client, TKeyData& keyData) {
  if (!client) return false;
  keyData = client->KeyData;
  return true;
}

// Ctrl or Cmd outranks Alt, so Ctrl+Alt with key 37 gives cm_LineBegin. Shift is not consulted;
// extending a selection is left to the caller.
TCaretMove Key2CaretMove(int32_t key, TShiftState shift) {
  const bool lineMod = shift.Contains(ssCtrl) || shift.Contains(ssCmd);
  switch (key) {
    case 33:
      return cm_PageUp;
    case 34:
      return cm_PageDown;
    case 35:
      return cm_TextEnd;
    case 36:
      return cm_TextBegin;
    case 37:
      return lineMod ? cm_LineBegin : shift.Contains(ssAlt) ? cm_PrevWord : cm_Left;
    case 38:
      return shift.Contains(ssCtrl) ? cm_TextBegin : cm_Up;
    case 39:
      return lineMod ? cm_LineEnd : shift.Contains(ssAlt) ? cm_NextWord : cm_Right;
    case 40:
      return shift.Contains(ssCtrl) ? cm_TextEnd : cm_Down;
    default:
      return cm_None;
  }
}

}  // namespace orv
