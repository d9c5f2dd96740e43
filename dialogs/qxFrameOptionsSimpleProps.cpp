/*
 * Wraps single toolkit controls as props whose value is text. A factory creates the prop, builds
 * the control on a frame of it and registers it with SetCtrl. The simple editors share a proxy
 * prop holding a plain function, which writes the value if asked and then returns what the control
 * shows. The combo box has its own class because it must keep its items to turn a caption into an
 * index. Where a toolkit hook is unset or yields nothing, the prop comes back without an editor.
 */
#include "dialogs/qxFrameOptionsSimpleProps.h"

#include "dialogs/qxFrameCaptionUtils.h"
#include "dialogs/qxFrameComboBox.h"
#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxStdFrameEdit.h"
#include "foundation/qxStringUtils.h"

namespace orv {

namespace {

// Gives a pointer to a literal, so compare it with a std::u16string, as the functions below do;
// comparing two results would compare addresses.
const char16_t* FlagText(bool on) {
  return on ? u"1" : u"0";
}

std::u16string EditGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* edit = dynamic_cast<TFrameEdit*>(ctrl);
  // A control of another type, or nil, reads as empty text and is left alone; the other value
  // functions do the same.
  if (!edit) return std::u16string();
  if (doSet && edit->GetText() != value) edit->SetText(value);
  return edit->GetText();
}

std::u16string EditTextGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* editor = dynamic_cast<TFrameEditText*>(ctrl);
  if (!editor) return std::u16string();
  if (doSet && editor->GetText() != value) editor->SetText(value);
  return editor->GetText();
}

std::u16string CheckBoxValue(const TFrameCheckBox* box) {
  if (box->State == cbs_Neutral) return u"2";
  return FlagText(box->State == cbs_Checked);
}

// Text other than "1" and "2" unchecks the box: writing "yes" to a checked box differs from "1",
// so the box is unchecked and "0" comes back.
std::u16string CheckBoxGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* box = dynamic_cast<TFrameCheckBox*>(ctrl);
  if (!box) return std::u16string();
  if (doSet && CheckBoxValue(box) != value) {
    if (value == u"2")
      box->SetState(cbs_Neutral);
    else
      box->SetChecked(value == u"1");
  }
  return CheckBoxValue(box);
}

std::u16string RadioGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* radio = dynamic_cast<TFrameRadioButton*>(ctrl);
  if (!radio) return std::u16string();
  // Writing the state the button already has skips SetChecked.
  if (doSet && FlagText(radio->GetChecked()) != value) radio->SetChecked(value == u"1");
  return FlagText(radio->GetChecked());
}

std::u16string TextGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* caption = dynamic_cast<TFrameCaption*>(ctrl);
  if (!caption) return std::u16string();
  if (doSet && caption->GetText() != value) caption->SetText(value);
  return caption->GetText();
}

std::u16string ButtonGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* button = dynamic_cast<TFrameButton*>(ctrl);
  if (!button) return std::u16string();
  if (doSet) button->GetCaption()->SetText(value);
  return button->GetCaption()->GetText();
}

std::u16string SpeedButtonGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* button = dynamic_cast<TFrameSpeedButton*>(ctrl);
  if (!button) return std::u16string();
  if (doSet && FlagText(button->Checked) != value) button->SetChecked(value == u"1");
  return FlagText(button->Checked);
}

// Setting the function also makes HasValue true, even when the factory then returns the prop
// without an editor.
TRef<TOptionsPropProxy> NewProxy(TDrawFrame* frame, TPropGetSetFunc func) {
  TRef<TOptionsPropProxy> prop = New<TOptionsPropProxy>(frame);
  prop->GetSetFunc = func;
  return prop;
}

}  // namespace

TRef<TOptionsProp> AllocPropEdit(TDrawFrame* frame) {
  TRef<TOptionsPropProxy> prop = NewProxy(frame, &EditGetSet);
  TRef<TFrameEdit> edit = AllocFrameEdit(prop->AddFrame(), u"");
  // Ctrl is a plain pointer. The local reference ends with this function, and the prop's child
  // list keeps the edit alive.
  prop->SetCtrl(edit.Get(), nullptr);
  return prop;
}

TRef<TOptionsProp> AllocPropEditText(TDrawFrame* frame) {
  TRef<TOptionsPropProxy> prop = NewProxy(frame, &EditTextGetSet);
  TRef<TFrameEditText> editor = AllocFrameEditText(prop->AddFrame(), u"");
  prop->SetCtrl(editor.Get(), nullptr);
  return prop;
}

TRef<TOptionsProp> AllocPropCheckBox(TDrawFrame* frame) {
  TRef<TOptionsPropProxy> prop = NewProxy(frame, &CheckBoxGetSet);
  if (!ALLOCFRAMECHECKBOX) return prop;
  TRef<TFrameCheckBox> box = ALLOCFRAMECHECKBOX(prop->AddFrame(), u"");
  if (!box) return prop;
  // With automatic width off, the box can take the prop's width instead of following its caption.
  box->SetAutoWidth(false);
  TFrameCaption* label = box->GetCaption();
  if (label) label->SetTextAlign(cta_Left);
  prop->SetCtrl(box.Get(), label);
  return prop;
}

TRef<TOptionsProp> AllocPropRadioBtn(TDrawFrame* frame) {
  TRef<TOptionsPropProxy> prop = NewProxy(frame, &RadioGetSet);
  if (!ALLOCFRAMERADIOBUTTON) return prop;
  TRef<TFrameRadioButton> radio = ALLOCFRAMERADIOBUTTON(prop->AddFrame(), u"");
  if (!radio) return prop;
  radio->SetAutoWidth(false);
  // Done before the prop starts listening below, so this first change does not reach its
  // EventProc.
  radio->SetChecked(false);
  TFrameCaption* label = radio->GetCaption();
  if (label) label->SetTextAlign(cta_Left);
  // The prop hears the radio button's changes through event 1; its EventProc relies on this to
  // uncheck the rest of the group.
  radio->GetEvents()->Add(1, prop.Get());
  prop->SetCtrl(radio.Get(), label);
  return prop;
}

TRef<TOptionsProp> AllocPropText(TDrawFrame* frame) {
  TRef<TOptionsPropProxy> prop = NewProxy(frame, &TextGetSet);
  TRef<TFrameCaption> caption = AllocFrameCaption(prop->AddFrame(), u"");
  // The text is a value to display, so the caption's hyperlink behaviour is switched off.
  if (THyperlinkHelper* link = GetHyperlinkHelper(caption.Get())) {
    link->SetTransparentInactive(true);
    link->SetDisableHyperlink(true);
  }
  prop->SetCtrl(caption.Get(), nullptr);
  return prop;
}

TRef<TOptionsProp> AllocPropButton(TDrawFrame* frame) {
  TRef<TOptionsPropProxy> prop = NewProxy(frame, &ButtonGetSet);
  if (!ALLOCFRAMEBUTTON) return prop;
  TRef<TFrameButton> button = ALLOCFRAMEBUTTON(prop->AddFrame(), u"");
  if (!button) return prop;
  button->SetHSizeMode(CSM_USER);
  prop->SetCtrl(button.Get(), button->GetCaption());
  return prop;
}

TRef<TOptionsProp> AllocPropSpeedButton(TDrawFrame* frame) {
  TRef<TOptionsPropProxy> prop = NewProxy(frame, &SpeedButtonGetSet);
  if (!ALLOCFRAMESPEEDBUTTON) return prop;
  TRef<TFrameSpeedButton> button = ALLOCFRAMESPEEDBUTTON(prop->AddFrame(), u"");
  if (!button) return prop;
  // The button flips Checked itself on a click, so the prop needs no listener; the value function
  // reads Checked when asked.
  button->SetAutoCheck(true);
  prop->SetCtrl(button.Get(), button->GetCaption());
  return prop;
}

// ---------------------------------------------------------------------------------------------
// TComboProp

std::u16string TComboProp::GetSet(const std::u16string& value, bool doSet) {
  if (!Button) return std::u16string();
  TFrameCaption* caption = Button->GetCaption();
  int32_t n = 0;
  // WideVal gives 0 when the whole text is a number. With items "A|B|C", writing "1" shows B and
  // returns "1", "7" clears the caption and returns empty text, and "x" leaves the caption as it
  // was.
  if (doSet && WideVal(value, n) == 0)
    caption->SetText(n >= 0 && n < Items.GetCount() ? Items.GetItem(n) : std::u16string());
  const std::u16string& shown = caption->GetText();
  // The search runs from the end, so equal items resolve to the last one: with "A|B|A", writing
  // "0" shows A and returns "2". Empty items are passed over, so a cleared caption does not match
  // one.
  for (int32_t i = Items.GetCount() - 1; i >= 0; --i) {
    const std::u16string item = Items.GetItem(i);
    if (!item.empty() && item == shown) return IntToStr(i);
  }
  return std::u16string();
}

std::u16string TComboProp::GetText() {
  return Items.Text.ToString();
}

// Replaces the base behaviour of setting a label: the text is the item list, and accelerator marks
// stay in it. The drop-down gets the same strings in the same order, because GetSet finds the
// choice by comparing the caption with Items. With no items the caption keeps its former text.
void TComboProp::SetText(const std::u16string& text) {
  Items = StringToCommaList(text, '|');
  const int32_t count = Items.GetCount();
  if (ComboHelper && ComboHelper->Values) {
    ComboHelper->Values->Clear();
    for (int32_t i = 0; i < count; ++i) ComboHelper->Values->Add(Items.GetItem(i));
  }
  if (count > 0 && Button) Button->GetCaption()->SetText(Items.GetItem(0));
}

TRef<TOptionsProp> AllocPropComboBox(TDrawFrame* frame) {
  TRef<TComboProp> prop = New<TComboProp>(frame);
  if (!ALLOCFRAMEBUTTON) return prop;
  TRef<TFrameButton> button = ALLOCFRAMEBUTTON(prop->AddFrame(), u"");
  if (!button) return prop;
  button->SetHSizeMode(CSM_USER);
  // GetSet and SetText work through Button, not Ctrl, so it must be set for the prop to have a
  // value.
  prop->Button = button.Get();
  TFrameCaption* label = button->GetCaption();
  label->SetTextAlign(cta_Left);
  prop->ComboHelper = GetComboButtonEx(GetRootControl(prop.Get()), button.Get(), true);
  prop->SetCtrl(button.Get(), label);
  return prop;
}

}  // namespace orv
