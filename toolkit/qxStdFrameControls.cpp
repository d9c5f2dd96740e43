/*
 * Keeps the state of the standard controls and announces changes through virtual Do hooks. Setters
 * such as SetPressed and SetState leave an equal value alone, store a new one and then call the
 * hook, so an override already reads the new state. Buttons under one root share a TButtonHelper:
 * focus and default changes go from a button into it, and it calls back the buttons that gained or
 * lost a role. Keys reach it as event 15 of the root and end in Click. The unit start must run
 * before button captions are made, because it supplies their text filter.
 */
#include "toolkit/qxStdFrameControls.h"

#include <cmath>

#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"

namespace orv {

bool DEFR2L = false;
bool DEFSPEEDBUTTONFLATMODE = true;
bool DEFAULTBYFOCUS = true;

TAllocFrameButtonFunc ALLOCFRAMEBUTTON = nullptr;
TAllocFrameCheckBoxFunc ALLOCFRAMECHECKBOX = nullptr;
TAllocFrameRadioButtonFunc ALLOCFRAMERADIOBUTTON = nullptr;
TAllocFrameSpeedButtonFunc ALLOCFRAMESPEEDBUTTON = nullptr;
TAllocFrameScrollBarFunc ALLOCFRAMESCROLLBAR = nullptr;
TGetFocusHelperFunc GETFOCUSHELPER = nullptr;
TTextFilter DEFBUTTONTEXTFILTER = nullptr;

namespace {

constexpr uint16_t kEnter = 13;
constexpr uint16_t kEscape = 27;
constexpr uint16_t kSpace = 32;

TFocusHelper* FindFocusHelper(TFrameControl* control) {
  if (!control) return nullptr;
  TFrameControl* root = control->GetRoot();
  if (TFocusHelper* helper = root->FindTag<TFocusHelper>()) return helper;
  TRef<TFocusHelper> helper = New<TFocusHelper>(root, 4);
  root->GetTags()->Add(helper.Get());
  // Detach gives up the local reference without releasing it, and that reference now belongs to
  // the tag list. The caller therefore gets a borrowed pointer, just as when the helper was found
  // by tag.
  return helper.Detach();
}

void StartStdFrameControls() {
  GETFOCUSHELPER = FindFocusHelper;
  DEFBUTTONTEXTFILTER = RemoveAmpTextFilter;
}

TUnitRegistration StdFrameControlsUnit(uo_qxStdFrameControls, "qxStdFrameControls", StartStdFrameControls,
                                       nullptr);

float ClampFraction(float v) {
  // Written as a negation because every ordering comparison with NaN is false: testing v <= 0
  // would let NaN through, and v > 1 below would then return it unchanged.
  if (!(v > 0)) return 0;  // NaN too
  return v > 1 ? 1 : v;
}

}  // namespace

std::u16string RemoveAmpTextFilter(const std::u16string& text) {
  std::u16string r;
  r.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      // The inner step moves onto the character after the mark and the loop's own step passes it,
      // so it is copied untested: "&Save && E&xit" becomes "Save & Exit". A single ampersand at
      // the very end fails the bound check and disappears.
      if (++i < text.size()) r += text[i];
    } else {
      r += text[i];
    }
  }
  return r;
}

TRef<TFrameScrollBar> AllocFrameHScrollBar(TDrawFrame* frame, const std::u16string& name) {
  return ALLOCFRAMESCROLLBAR ? ALLOCFRAMESCROLLBAR(frame, sBottom, name) : nullptr;
}

TRef<TFrameScrollBar> AllocFrameVScrollBar(TDrawFrame* frame, const std::u16string& name) {
  // The side is chosen from DEFR2L at the moment of the call; a bar that already exists keeps its
  // side when the flag changes.
  return ALLOCFRAMESCROLLBAR ? ALLOCFRAMESCROLLBAR(frame, DEFR2L ? sLeft : sRight, name) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TStdControl

TStdControl::TStdControl(TDrawFrame* frame) : TFrameControl(frame) {
  R2L = DEFR2L;
}

// ---------------------------------------------------------------------------------------------
// TFrameButton

TFrameButton::TFrameButton(TDrawFrame* frame) : TStdControl(frame) {
  SetTabStop(true);
  TFrameControl* root = GetRoot();
  ButtonHelper = TRef<TButtonHelper>(root->FindTag<TButtonHelper>());
  // Only the first button under a root gets here without a helper. Later ones find it by tag, so
  // one key event reaches one helper instead of one per button.
  if (!ButtonHelper) {
    ButtonHelper = New<TButtonHelper>();
    root->GetEvents()->Add(15, ButtonHelper.Get());
    // The root's tag list keeps one reference.
    root->GetTags()->Add(TRef<TButtonHelper>(ButtonHelper).Detach());
  }
}

void TFrameButton::Dispose() {
  // The helper's slots are raw pointers and the helper can outlive the button, so every slot that
  // names this button is emptied while ButtonHelper is still set.
  if (TButtonHelper* h = ButtonHelper.Get()) {
    if (h->FocusedButton == this) h->SetFocus(nullptr);
    if (h->CancelButton == this) h->SetCancel(nullptr);
    if (h->DefaultButton == this) h->SetDefault(nullptr);
  }
  TStdControl::Dispose();
  Caption = nullptr;
  ButtonHelper = nullptr;
}

void TFrameButton::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TStdControl::EventProc(sender, eventID, data);
  // The test of Caption keeps an event with a null sender from matching a caption that was never
  // made.
  if (Caption && sender == Caption.Get()) DoCaptionChange();
}

void TFrameButton::DoFocusChange() {
  // On losing focus the slot is cleared only if it still names this button. If focus moves from A
  // to B and B reports first, the slot already holds B, and A's later report must not wipe it.
  if (ButtonHelper) {
    if (fFocused)
      ButtonHelper->SetFocus(this);
    else if (ButtonHelper->FocusedButton == this)
      ButtonHelper->SetFocus(nullptr);
  }
  TStdControl::DoFocusChange();
}

void TFrameButton::DoCaptionChange() {
  DoChange(nullptr);
}

void TFrameButton::DoDefaultChange() {
  Refresh();
}

void TFrameButton::DoPressedChange() {
  Refresh();
}

void TFrameButton::SetHSizeMode(TControlSizeModes mode) {
  if (mode == HSizeMode) return;
  HSizeMode = mode;
  DoChange(nullptr);
}

void TFrameButton::SetVSizeMode(TControlSizeModes mode) {
  if (mode == VSizeMode) return;
  VSizeMode = mode;
  DoChange(nullptr);
}

TRef<TFrameCaption> AllocButtonCaption(TFrameControl* owner) {
  TRef<TFrameCaption> caption = AllocFrameCaption(owner->AddFrame(), u"");
  caption->TextFilter = DEFBUTTONTEXTFILTER;
  caption->SetTextAlign(cta_Center);
  // The owner is added as listener last, so the settings made above do not reach it as caption
  // changes.
  caption->GetEvents()->Add(1, owner);
  return caption;
}

TFrameCaption* TFrameButton::GetCaption() {
  if (!Caption && fFrame) {
    Caption = AllocButtonCaption(this);
  }
  return Caption.Get();
}

void TFrameButton::Click() {
  DoClick();
}

void TFrameButton::SetCancel(bool value) {
  if (!ButtonHelper) return;
  // Setting takes the slot from whichever button held it, while clearing works only for the
  // holder: SetCancel(false) on another button leaves the window's Cancel button in place.
  if (value)
    ButtonHelper->SetCancel(this);
  else if (ButtonHelper->CancelButton == this)
    ButtonHelper->SetCancel(nullptr);
}

bool TFrameButton::GetCancel() const {
  return ButtonHelper && ButtonHelper->CancelButton == this;
}

void TFrameButton::SetDefaulted(bool value) {
  if (!ButtonHelper) return;
  if (value)
    ButtonHelper->SetDefault(this);
  else if (ButtonHelper->DefaultButton == this)
    ButtonHelper->SetDefault(nullptr);
}

bool TFrameButton::GetDefaulted() const {
  return ButtonHelper && ButtonHelper->DefaultButton == this;
}

bool TFrameButton::IsVisualDefault() const {
  if (!DEFAULTBYFOCUS) return GetDefaulted();
  if (!ButtonHelper) return false;
  // This mirrors the choice of target in TButtonHelper::EventProc, so the button with the default
  // look is the one Enter aims at; change both together. With A as default and B focused only B
  // has the look, and once no button is focused it returns to A.
  return ButtonHelper->FocusedButton == this ||
         (!ButtonHelper->FocusedButton && ButtonHelper->DefaultButton == this);
}

void TFrameButton::SetPressed(bool value) {
  if (value == Pressed) return;
  Pressed = value;
  DoPressedChange();
}

// ---------------------------------------------------------------------------------------------
// TButtonHelper

void TButtonHelper::SetDefault(TFrameButton* button) {
  if (button == DefaultButton) return;
  // The old button is held through its own notification. The slot is written before either call
  // because GetDefaulted and IsVisualDefault, which overrides may ask, read it.
  TRef<TFrameButton> old(DefaultButton);
  DefaultButton = button;
  if (old) old->DoDefaultChange();
  if (button) button->DoDefaultChange();
}

void TButtonHelper::SetFocus(TFrameButton* button) {
  if (button == FocusedButton) return;
  TRef<TFrameButton> old(FocusedButton);
  // Stored before anyone is told, since IsVisualDefault reads this slot. When focus enters button
  // B while A is the default, B is told and finds itself highlighted, then A is told and finds
  // that it no longer is.
  FocusedButton = button;
  if (old) old->Refresh();
  if (button) button->DoDefaultChange();
  // The default look may move between the focused and the default button.
  if (DefaultButton) DefaultButton->DoDefaultChange();
}

void TButtonHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  auto* key = dynamic_cast<TKeyboardData*>(data);
  if (eventID != 15 || !key || key->Action != kDown) return;
  if (key->Key == kEnter) {
    // A disabled focused button does not fall back to the default one: Enter then does nothing and
    // the key stays unhandled.
    TFrameButton* target = DEFAULTBYFOCUS && FocusedButton ? FocusedButton : DefaultButton;
    if (!target || !target->GetEnabled()) return;
    // A listener of the click may close the window and drop the button; this reference keeps it
    // alive until Click has returned.
    TRef<TFrameButton> hold(target);
    target->Click();
    key->Handled = true;
  } else if (key->Key == kEscape) {
    if (!CancelButton || !CancelButton->GetEnabled()) return;
    TRef<TFrameButton> hold(CancelButton);
    CancelButton->Click();
  }
}

// ---------------------------------------------------------------------------------------------
// TFrameCheckBox

TFrameCheckBox::TFrameCheckBox(TDrawFrame* frame) : TStdControl(frame) {
  SetTabStop(true);
}

void TFrameCheckBox::SetState(TCheckBoxState state) {
  // Click uses State as a column index into a table of three, so no other value may be stored.
  if (state != cbs_Unchecked && state != cbs_Neutral && state != cbs_Checked) return;
  if (state == State) return;
  State = state;
  DoCheckedChange();
}

void TFrameCheckBox::SetChecked(bool value) {
  SetState(value ? cbs_Checked : cbs_Unchecked);
}

void TFrameCheckBox::DoCheckedChange() {
  DoChange(nullptr);
}

void TFrameCheckBox::SetAutoWidth(bool value) {
  if (value == AutoWidth) return;
  AutoWidth = value;
  // The same size is set again so that sizing can take the new AutoWidth into account.
  SetSize(fWidth, fHeight);
}

void TFrameCheckBox::Click() {
  if (AutoCheck) {
    // Rows: AllowGrayed, NeutralFirst; columns: from unchecked, neutral, checked.
    static constexpr TCheckBoxState kCycle[2][2][3] = {
        {{cbs_Checked, cbs_Unchecked, cbs_Unchecked}, {cbs_Checked, cbs_Checked, cbs_Unchecked}},
        {{cbs_Checked, cbs_Unchecked, cbs_Neutral}, {cbs_Neutral, cbs_Checked, cbs_Unchecked}},
    };
    // With AllowGrayed alone, clicks go unchecked, checked, neutral, unchecked; with NeutralFirst
    // too, unchecked, neutral, checked, unchecked. Without AllowGrayed a box set to neutral by
    // code leaves that state on the first click, to checked if NeutralFirst is set and otherwise
    // to unchecked, and clicks do not bring it back.
    SetState(kCycle[AllowGrayed ? 1 : 0][NeutralFirst ? 1 : 0][State]);
  }
  DoClick();
}

void TFrameCheckBox::DoKeyboard(TKeyboardData* key) {
  if (GetEnabled() && key->Action == kDown && key->Key == kSpace) {
    // Marked before Click and the base call, so both find the key already taken.
    key->Handled = true;
    Click();
  }
  TStdControl::DoKeyboard(key);
}

void TFrameCheckBox::DoEnableChange() {
  TStdControl::DoEnableChange();
  // GetControlFont depends on the enabled state, so the font has to be fetched anew before the
  // repaint.
  PerformControlFontChange();
  Refresh();
}

void TFrameCheckBox::DoFocusChange() {
  Refresh();
  TStdControl::DoFocusChange();
}

void TFrameCheckBox::DoAfterSetSize() {
  Realign();
  TStdControl::DoAfterSetSize();
}

TFontParams TFrameCheckBox::GetControlFont() {
  return DisabledTextFont(this, TStdControl::GetControlFont());
}

// ---------------------------------------------------------------------------------------------
// TFrameRadioButton

TFrameRadioButton::TFrameRadioButton(TDrawFrame* frame) : TStdControl(frame) {
  SetTabStop(true);
}

TTabStopModes TFrameRadioButton::GetTabStopMode() {
  return Checked ? TTabStopModes{tsm_Tab, tsm_Arrows} : TTabStopModes{tsm_Arrows};
}

void TFrameRadioButton::SetChecked(bool value) {
  if (value == Checked) return;
  // Stored before the siblings are visited. When B is checked in place of A, A raises its change
  // first, and a listener that calls GetParentCheckedRB at that point already gets B. The nested
  // calls pass false and take the other branch, so the recursion ends there.
  Checked = value;
  if (fParent) {
    if (value) {
      for (int32_t i = 0; i < fParent->GetCount(); ++i) {
        auto* sibling = dynamic_cast<TFrameRadioButton*>(fParent->GetControl(i));
        if (sibling && sibling != this) sibling->SetChecked(false);
      }
    } else if (fParent->fActiveChild == this) {
      // Being active implies being checked, as DoActiveChange ensures, so an unchecked button also
      // gives up its place as active child.
      fParent->SetActiveChild(nullptr);
    }
  }
  DoCheckedChange();
}

void TFrameRadioButton::DoCheckedChange() {
  DoChange(nullptr);
}

void TFrameRadioButton::DoActiveChange(bool active) {
  TStdControl::DoActiveChange(active);
  if (active) SetChecked(true);
  Refresh();
}

void TFrameRadioButton::SetAutoWidth(bool value) {
  if (value == AutoWidth) return;
  AutoWidth = value;
  SetSize(fWidth, fHeight);
}

void TFrameRadioButton::Click() {
  // Checked is not set here: focus makes the button active and DoActiveChange checks it. This
  // comes before DoClick so that listeners of the click see the new choice.
  SetFocus();
  DoClick();
}

TFrameRadioButton* TFrameRadioButton::GetParentCheckedRB() const {
  if (!fParent) return nullptr;
  for (int32_t i = 0; i < fParent->GetCount(); ++i) {
    auto* rb = dynamic_cast<TFrameRadioButton*>(fParent->GetControl(i));
    if (rb && rb->Checked) return rb;
  }
  return nullptr;
}

void TFrameRadioButton::DoEnableChange() {
  TStdControl::DoEnableChange();
  PerformControlFontChange();
  Refresh();
}

void TFrameRadioButton::DoFocusChange() {
  Refresh();
  TStdControl::DoFocusChange();
}

void TFrameRadioButton::DoAfterSetSize() {
  Realign();
  TStdControl::DoAfterSetSize();
}

TFontParams TFrameRadioButton::GetControlFont() {
  return DisabledTextFont(this, TStdControl::GetControlFont());
}

// ---------------------------------------------------------------------------------------------
// TFrameSpeedButton

TFrameSpeedButton::TFrameSpeedButton(TDrawFrame* frame) : TStdControl(frame) {
  FlatMode = DEFSPEEDBUTTONFLATMODE;
}

void TFrameSpeedButton::SetFreeSize(bool value) {
  FreeSize = value;
}

void TFrameSpeedButton::SetFlatMode(bool value) {
  FlatMode = value;
}

void TFrameSpeedButton::DoCheckedChange() {
  DoChange(nullptr);
}

void TFrameSpeedButton::SetChecked(bool value) {
  if (value == Checked) return;
  Checked = value;
  DoCheckedChange();
}

void TFrameSpeedButton::SetDropDown(bool value) {
  if (value == DropDown) return;
  DropDown = value;
  DoDropDownChanged();
}

void TFrameSpeedButton::SetAutoWidth(bool value) {
  if (value == AutoWidth) return;
  AutoWidth = value;
  DoAutoWidthChange();
}

void TFrameSpeedButton::SetAutoHeight(bool value) {
  if (value == AutoHeight) return;
  AutoHeight = value;
  DoAutoHeightChange();
}

void TFrameSpeedButton::Click() {
  // Toggled before the click is raised, so listeners read the new value.
  if (!DropDown && AutoCheck) SetChecked(!Checked);
  DoClick();
}

void TFrameSpeedButton::RaiseClick(uint8_t kind) {
  ClickKind = kind;
  auto idle = MakeScopeGuard([this] { ClickKind = 0; });
  // The base method is named explicitly: the virtual DoClick would lead back into RaiseClick and
  // recurse without end.
  TStdControl::DoClick();
}

void TFrameSpeedButton::DoClick() {
  RaiseClick(1);
}

void TFrameSpeedButton::DoDropDownClick() {
  RaiseClick(2);
}

// ---------------------------------------------------------------------------------------------
// TFrameScrollBar

TFrameScrollBar::TFrameScrollBar(TDrawFrame* frame, TSide side) : TFrameControl(frame), Side(side) {
  fAcceptWheel = false;
}

void TFrameScrollBar::SetParams(float pos, float pageSize, bool notify) {
  pos = ClampFraction(pos);
  pageSize = ClampFraction(pageSize);
  // Compared after clamping, so SetPos(1.5) on a bar already at 1 changes nothing and raises
  // nothing. Turning NaN into 0 first matters here too, because NaN never equals itself and would
  // count as a change on every call.
  if (pos == Pos && pageSize == PageSize) return;
  Pos = pos;
  PageSize = pageSize;
  UpdateState();
  if (notify) DoChange(nullptr);
}

void TFrameScrollBar::SetSmallChange(float value) {
  if (value == SmallChange) return;
  SmallChange = value;
  DoChange(nullptr);
}

void TFrameScrollBar::SetLargeChange(float value) {
  if (value == LargeChange) return;
  LargeChange = value;
  DoChange(nullptr);
}

}  // namespace orv
