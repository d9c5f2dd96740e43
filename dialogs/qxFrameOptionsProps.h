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

}  // namespace orv
