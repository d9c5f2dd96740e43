#include "app/sdl/SdlInputClientEditView.h"

#include <cstdlib>

#include "foundation/qxUTF8.h"

namespace orv {

bool TakeTextOfKeyDown(const SDL_Event& key, SDL_Event& text) {
  // SDL queues a key's text right behind its key-down. The window's own notices, pointer events and
  // the window system's native events may come between (only key and text events are looked at),
  // but a text behind the next key event is that key's: a Shift going down must not take the text
  // of the letter that follows it, which would leave the letter without one.
  constexpr int kLookAhead = 16;
  SDL_Event ahead[kLookAhead];
  const int n = SDL_PeepEvents(ahead, kLookAhead, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_TEXTINPUT);
  for (int i = 0; i < n; ++i) {
    const SDL_Event& e = ahead[i];
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) return false;
    if (e.type != SDL_TEXTINPUT && e.type != SDL_TEXTEDITING) continue;
    const uint32_t window = e.type == SDL_TEXTINPUT ? e.text.windowID : e.edit.windowID;
    // The first text event in the queue is this one: taking the first one takes it.
    return window == key.key.windowID &&
           SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTEDITING, SDL_TEXTINPUT) == 1;
  }
  return false;
}

void TInputClientEditView::KeyDown(const SDL_Event& event) {
  KeyHandledInParent = false;
  SDL_Event text;
  if (TakeTextOfKeyDown(event, text)) HandleTextEvent(text);
  if (!KeyHandledInParent && OnKey) OnKey(event, kDown);
}

void TInputClientEditView::KeyUp(const SDL_Event& event) {
  if (OnKey) OnKey(event, kUp);
}

void TInputClientEditView::SetSelectionBegin(int32_t begin, int32_t end) {
  SelBegin = begin;
  CaretPos = end;
}

TTextRange TInputClientEditView::SelectedRange() const {
  return TTextRange{std::min(SelBegin, CaretPos), std::abs(CaretPos - SelBegin)};
}

void TInputClientEditView::InsertText(const std::u16string& text, TTextRange replacementRange) {
  KeyHandledInParent = true;
  if (!fEdit) return;
  TRef<TTextInputClient> hold(fEdit);
  TTextRange r = replacementRange;
  if (r.location == NSNotFound) r = HasMarkedText() ? markedRange_ : SelectedRange();
  fEdit->ReplaceTextRange(text, static_cast<int32_t>(r.location), static_cast<int32_t>(r.length));
  fEdit->SetSelection(
      TextSelectionEx(static_cast<int32_t>(r.location) + static_cast<int32_t>(text.size()), 0));
  UnmarkText();
}

void TInputClientEditView::SetMarkedText(const std::u16string& text, TTextRange,
                                         TTextRange replacementRange) {
  KeyHandledInParent = true;
  if (!fEdit) {
    ORV_ASSERT_FAIL("SdlInputClientEditView");
    return;
  }
  TRef<TTextInputClient> hold(fEdit);
  TTextRange r = replacementRange;
  if (r.location == NSNotFound) r = HasMarkedText() ? markedRange_ : SelectedRange();
  fEdit->ReplaceTextRange(text, static_cast<int32_t>(r.location), static_cast<int32_t>(r.length));
  fEdit->SetSelection(
      TextSelectionEx(static_cast<int32_t>(r.location) + static_cast<int32_t>(text.size()), 0));
  if (text.empty()) {
    UnmarkText();
  } else {
    markedRange_ = TTextRange{r.location, static_cast<int64_t>(text.size())};
  }
}

void TInputClientEditView::UnmarkText() {
  if (!HasMarkedText()) return;
  markedRange_ = TTextRange{NSNotFound, 0};
  // The input method's own composition is over as well.
  if (SDL_IsTextInputActive()) {
    SDL_StopTextInput();
    SDL_StartTextInput();
  }
}

void TInputClientEditView::HandleTextEvent(const SDL_Event& event) {
  if (event.type == SDL_TEXTINPUT) {
    InsertText(UTF8ToWideString(event.text.text), TTextRange{NSNotFound, 0});
  } else if (event.type == SDL_TEXTEDITING) {
    SetMarkedText(UTF8ToWideString(event.edit.text), TTextRange{event.edit.start, event.edit.length},
                  TTextRange{NSNotFound, 0});
  }
}

}  // namespace orv
