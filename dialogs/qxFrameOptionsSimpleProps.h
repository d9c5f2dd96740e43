#pragma once
// The editor props of the options list: one factory per editor kind, each making a prop that wraps
// one control and gives its value as text. Edit boxes and editors give their text; check boxes "1"
// checked, "0" unchecked, "2" neutral; radio and speed buttons "1" or "0"; captions and buttons their
// caption's text. A value written is put into the control only when it differs from what the control
// shows, except that a button always takes it.
//
// Main thread only.

#include <string>

#include "dialogs/qxFrameOptionsList.h"

namespace orv {

class TComboHelper;

// A button that drops its items down; its caption shows the chosen item. The value is the index of
// the item shown.
class TComboProp : public TOptionsProp {
 public:
  using TOptionsProp::TOptionsProp;
  // The decimal index of the last item equal to the caption (empty when none); with DoSet a decimal
  // index shows its item (nothing out of range) and any other value changes nothing.
  std::u16string GetSet(const std::u16string& value, bool doSet) override;
  // The items as given to SetText.
  std::u16string GetText() override;
  // The items, separated by "|"; the caption shows the first.
  void SetText(const std::u16string& text) override;
  bool HasValue() override { return true; }

  TFrameButton* Button = nullptr;  // a child of the prop
  TCommaList Items;
  TComboHelper* ComboHelper = nullptr;  // the button's tags hold it
};

// An edit box; no label.
TRef<TOptionsProp> AllocPropEdit(TDrawFrame* frame);
// A bare single-line editor; no label.
TRef<TOptionsProp> AllocPropEditText(TDrawFrame* frame);
// A check box as wide as the prop, its caption the label, left-aligned.
TRef<TOptionsProp> AllocPropCheckBox(TDrawFrame* frame);
// A radio button as wide as the prop, unchecked; checking it unchecks the rest of its group.
TRef<TOptionsProp> AllocPropRadioBtn(TDrawFrame* frame);
// A caption whose text is the value; no label.
TRef<TOptionsProp> AllocPropText(TDrawFrame* frame);
// A button as wide as the prop; its caption is both label and value.
TRef<TOptionsProp> AllocPropButton(TDrawFrame* frame);
// A speed button that a click toggles; its caption is the label.
TRef<TOptionsProp> AllocPropSpeedButton(TDrawFrame* frame);
// A button with a drop-down list of items; its caption is the label.
TRef<TOptionsProp> AllocPropComboBox(TDrawFrame* frame);

}  // namespace orv
