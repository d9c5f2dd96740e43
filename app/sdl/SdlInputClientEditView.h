#pragma once
// The window's text input view: while a text control has the focus, the desktop's keyboard layouts,
// dead keys and input methods deliver their text here (SDL_TEXTEDITING for marked text,
// SDL_TEXTINPUT for committed text), and the view edits the bound TTextInputClient through it.
// Marked text is written into the client's text like committed text and remembered as the marked
// range; committing replaces it. Ranges are (location, length) in UTF-16 units.

#include <cstdint>
#include <string>

#include <SDL.h>

#include "app/qxInputTypes.h"
#include "app/qxTextInputClient.h"
#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"

namespace orv {

constexpr int64_t NSNotFound = INT64_MAX;

struct TTextRange {
  int64_t location;
  int64_t length;
};
inline bool operator==(const TTextRange& a, const TTextRange& b) {
  return a.location == b.location && a.length == b.length;
}

using TEditViewKey = TMethod<bool(const SDL_Event& event, TKeyAction action)>;

// The text event SDL queued for a key-down (committed or marked text), taken off the queue: the
// first text event of the key's window behind it and before the next key event. False when the key
// brought none.
bool TakeTextOfKeyDown(const SDL_Event& key, SDL_Event& text);

class TInputClientEditView : public TRefObject {
 public:
  // The key goes to the input method first; when it delivers no text, OnKey sees a key-down.
  void KeyDown(const SDL_Event& event);
  void KeyUp(const SDL_Event& event);
  void SetSelectionBegin(int32_t begin, int32_t end);
  void InsertText(const std::u16string& text, TTextRange replacementRange);
  void SetMarkedText(const std::u16string& text, TTextRange selectedRange, TTextRange replacementRange);
  void UnmarkText();
  TTextRange SelectedRange() const;
  TTextRange MarkedRange() const { return markedRange_; }
  bool HasMarkedText() const { return markedRange_.location != NSNotFound; }
  // The desktop's text events: editing plays SetMarkedText, input plays InsertText.
  void HandleTextEvent(const SDL_Event& event);
  // Editing commands reach the control as key events.
  void DoCommandBySelector() {}

  int32_t CaretPos = 0;
  int32_t SelBegin = 0;
  TTextRange markedRange_{NSNotFound, 0};
  bool KeyHandledInParent = false;
  TFloatPoint InputPos_{0, 0};
  TTextInputClient* fEdit = nullptr;  // the bound client, not counted
  TEditViewKey OnKey;
};

}  // namespace orv
