#pragma once
// A text control's input client over a plain string that records every replacement and every event
// its handler receives.

#include <string>
#include <vector>

#include "app/qxTextInputClient.h"

namespace orv::test {

struct TReplaceCall {
  std::u16string Text;
  int32_t Start;
  int32_t Len;
};

class TStringClient : public TTextInputClient {
 public:
  bool ReplaceTextRange(const std::u16string& text, int32_t start, int32_t len) override {
    Calls.push_back(TReplaceCall{text, start, len});
    if (start < 0 || len < 0 || start + len > static_cast<int32_t>(Text.size())) return false;
    Text.replace(static_cast<size_t>(start), static_cast<size_t>(len), text);
    return true;
  }
  std::u16string GetSubString(int32_t start, int32_t len) override {
    return Text.substr(static_cast<size_t>(start), static_cast<size_t>(len));
  }
  int32_t GetTextLength() override { return static_cast<int32_t>(Text.size()); }

  // A handler that records the events and, when told to, takes offered keys.
  void Record(TTextInputClient*, TTextInputClientEventID id, TRefObject*) {
    Events.push_back(id);
    if (id == ice_TranslateKeyboard && TakeKeys) InputClientHandleKey(this);
  }
  void InstallRecorder() {
    SetInputClientEventHandler(this, TTextInputClientEventHandler::Of<&TStringClient::Record>(this));
  }

  std::u16string Text;
  std::vector<TReplaceCall> Calls;
  std::vector<TTextInputClientEventID> Events;
  bool TakeKeys = false;
};

}  // namespace orv::test
