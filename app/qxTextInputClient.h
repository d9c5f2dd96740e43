#pragma once
// The bridge between an editable text control and the desktop's text input (keyboard layouts, dead
// keys, input methods with marked text). A control that edits text owns a TTextInputClient subclass
// exposing its text and selection; while the control has the focus its window binds the client and
// the window's input view edits the text through it. The client tells the window, through one
// handler, when its selection changed and when a key should first be offered to the input method.
// Positions count UTF-16 units from 0.

#include <cstdint>
#include <string>

#include "app/qxInputTypes.h"
#include "foundation/SysObj.h"

namespace orv {

struct TTextSelection {
  int32_t Anchor;  // where the selection began
  int32_t Caret;   // where the caret is

  bool IsEmpty() const { return Anchor == Caret; }
  int32_t GetLeft() const { return Anchor < Caret ? Anchor : Caret; }
  int32_t GetRight() const { return Anchor < Caret ? Caret : Anchor; }
  int32_t GetSelLen() const { return GetRight() - GetLeft(); }
  bool IsEqual(const TTextSelection& other) const { return Anchor == other.Anchor && Caret == other.Caret; }
};

inline TTextSelection TextSelection(int32_t a, int32_t b) {
  return TTextSelection{a, b};
}
inline TTextSelection TextSelectionEx(int32_t start, int32_t len) {
  return TTextSelection{start, start + len};
}

enum TCaretMove : uint8_t {
  cm_None,
  cm_Left,
  cm_Right,
  cm_Up,
  cm_Down,
  cm_LineBegin,
  cm_LineEnd,
  cm_TextBegin,
  cm_TextEnd,
  cm_PageUp,
  cm_PageDown,
  cm_PrevWord,
  cm_NextWord,
};

enum TTextInputClientEventID : uint8_t {
  ice_SelectionCange,     // the client's selection changed
  ice_BeginUpdate,        // a batch of changes starts (for handlers; not raised here)
  ice_EndUpdate,          // a batch of changes ends (for handlers; not raised here)
  ice_TranslateKeyboard,  // a key is offered to the input method
};

class TTextInputClient;
using TTextInputClientEventHandler =
    TMethod<void(TTextInputClient* client, TTextInputClientEventID eventID, TRefObject* data)>;

struct TKeyData {
  int32_t Key;
  TShiftState Shift;
};

class TTextInputClient : public TRefObject {
 public:
  // Raises ice_SelectionCange when the selection changes. Overrides call the inherited one.
  virtual void SetSelection(const TTextSelection& sel);
  // Replaces Len units at Start by Text; true when done.
  virtual bool ReplaceTextRange(const std::u16string& text, int32_t start, int32_t len) = 0;
  virtual std::u16string GetSubString(int32_t start, int32_t len) = 0;
  virtual int32_t GetTextLength() = 0;

  // The text replaces the selection; the caret ends after it.
  void ReplaceSelectedText(const std::u16string& text);
  // Offers a key press to the input method first; true when the input method took it, and the
  // control then leaves the key alone.
  bool TranslateKeyboard(int32_t key, TShiftState shift);

  TTextSelection Selection{0, 0};
  TTextInputClientEventHandler Handler;
  TKeyData KeyData{0, {}};
  bool KeyHandled = false;
};

// Installs the handler and returns the one it replaces; nothing for a nil client.
TTextInputClientEventHandler SetInputClientEventHandler(TTextInputClient* client,
                                                        TTextInputClientEventHandler handler);
// Calls the handler when there is a client with a handler; whether it was called.
bool InputClientPerformEvent(TTextInputClient* client, TTextInputClientEventID eventID, TRefObject* data);
// The input method consumed the offered key.
void InputClientHandleKey(TTextInputClient* client);
bool InputClientGetKeyData(TTextInputClient* client, TKeyData& keyData);
TCaretMove Key2CaretMove(int32_t key, TShiftState shift);

}  // namespace orv
