#include "app/sdl/SdlInputClientEditView.h"

#include <cstdlib>

#include "foundation/qxUTF8.h"

namespace orv {

namespace {

// The text event that SDL queued behind a key-down, taken off the queue; false when there is none.
bool TakeTextOf(const SDL_Event& key, SDL_Event& text) {
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_TEXTEDITING, SDL_TEXTINPUT) != 1) return false;
  const uint32_t window = next.type == SDL_TEXTINPUT ? next.text.windowID : next.edit.windowID;
  if (window != key.key.windowID) return false;
  return SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTEDITING, SDL_TEXTINPUT) == 1;
}

}  // namespace

void TInputClientEditView::KeyDown(const SDL_Event& event) {
  KeyHandledInParent = false;
  SDL_Event text;
  if (TakeTextOf(event, text)) HandleTextEvent(text);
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
