/*
 * Gives an edit field or speed button a numeric value that can be typed, stepped with the arrow
 * keys or dragged on a slider in a pop-up. TScrollHelper reaches the text through the read and
 * write callbacks of each registered control, while Value holds the number last taken from the
 * slider, the text or a caller. Popup reads the text into Value and places the thumb; dragging
 * then sends Value back through EventProc to OnChange or to the open control. Typed text is
 * normalised only once the control has lost focus. The functions at the end attach one helper per
 * control through its tag list, and edits also get a checker that restores the last readable
 * number.
 */
#include "editorkit/qxFrameSliderComboBox.h"

#include <algorithm>
#include <cmath>

#include "app/qxTimer2.h"
#include "editorkit/qxFrameMediaControls.h"
#include "foundation/qxLocal.h"
#include "foundation/qxStringUtils.h"

namespace orv {

namespace {

constexpr uint16_t kUpKey = 38, kDownKey = 40;
// A click that arrives right after the press that closed the pop-up must not open it again.
constexpr uint32_t kReopenGuard = 200;

// Later occurrences stay, so with a comma as separator "1,234,5" becomes "1.234,5".
void ReplaceFirst(std::u16string& s, char16_t from, char16_t to) {
  const size_t at = s.find(from);
  if (at != std::u16string::npos) s[at] = to;
}

// Infinities and NaN are refused here so that they cannot reach the clamping and scaling. Callers
// set their own fallback on false and do not rely on what is left in value.
bool ReadNumber(const std::u16string& text, double& value) {
  return WideVal(text, value) == 0 && std::isfinite(value);
}

}  // namespace

TScrollHelper::TScrollHelper(TFrameControl* root) : DecimalSeparator(DECIMALSEPARATOR) {
  Root = root;
}

void TScrollHelper::Dispose() {
  FreePopupForm(PopupForm);
  TPopupHelper::Dispose();
}

// Keeps the digit count usable for formatting and powers of ten: Decimal -1 counts as 0 and 25 as
// 20.
int32_t TScrollHelper::Digits() const {
  return std::clamp(Decimal, 0, 20);
}

TComboData* TScrollHelper::AddControl(TFrameControl* control, TFrameControl* textControl,
                                      TComboReadText readText, TComboWriteText writeText,
                                      TComboSetPopupState setPopupState, bool takeFocus) {
  TComboData* d =
      TPopupHelper::AddControl(control, textControl, readText, writeText, setPopupState, takeFocus);
  // EventProc needs both: a change (1) in a focused control is only remembered, and the focus
  // event (5) settles it.
  if (d) control->GetEvents()->AddEx({1, 5}, this);
  return d;
}

// Looked up by name on each call instead of cached, so a slider that GetPopup has replaced can
// never be returned. Null while there is no pop-up or it has no slider.
TFrameControl* TScrollHelper::GetSlider() {
  return PopupForm ? FindCtrlByID(PopupForm.Get(), StringToByteString(u"ID_Scroller"), false) : nullptr;
}

void TScrollHelper::SetDecimal(int32_t count) {
  Decimal = count;
  UpdateValue();
}

void TScrollHelper::SetValue(double value) {
  // A non-finite value leaves Value as it was. When Min is above Max there is no usable range and
  // the value passes unclamped.
  if (std::isfinite(value)) Value = Min <= Max ? std::clamp(value, Min, Max) : value;
  UpdateValue();
}

// Reads the first registered control's text, which can differ from Value while the user is typing.
double TScrollHelper::GetValue() {
  return GetValueEx(GetComboData(0));
}

// Unreadable text counts as Min, then the range applies: with 0 to 10, "abc" gives 0 and "12"
// gives 10. Without data or a reader the stored Value is the answer.
double TScrollHelper::GetValueEx(TComboData* data) {
  if (!data || !data->ReadText) return Value;
  std::u16string text = data->ReadText(data->TextControl);
  ReplaceFirst(text, DecimalSeparator, u'.');
  double v = 0;
  if (!ReadNumber(text, v)) v = Min;
  if (Min <= Max) v = std::clamp(v, Min, Max);
  // Formatting and parsing again limits the number to the digits the field can show. With no
  // decimals the step is skipped, so 3.7 stays 3.7.
  if (RoundToDecimals && Digits() > 0) {
    double rounded = 0;
    if (StrToFloatEx(FloatToStrEx(v, Digits(), u'.'), rounded)) v = rounded;
  }
  return v;
}

// Writes only the control's text; Value is not assigned here.
void TScrollHelper::SetValueEx(TComboData* data, double value) {
  if (!data || !data->WriteText || !std::isfinite(value)) return;
  if (Min <= Max) value = std::clamp(value, Min, Max);
  data->WriteText(data->Control, data->TextControl, FloatToStrEx(value, Digits(), DecimalSeparator), true);
}

// Adds the trailing zeros that the plain formatting leaves off. For 2.5 with two digits r is 250,
// which ends in one zero, so "2.5" becomes "2.50"; for 3 r is 300, so a point and two zeros give
// "3.00". The result has a point whatever the separator.
std::u16string TScrollHelper::GetStringValue() {
  const int32_t d = Digits();
  std::u16string s = FloatToStrEx(Value, d, DecimalSeparator);
  if (d != 0) {
    const double scale = std::pow(10.0, d);
    const double r = std::nearbyint(Value * scale);
    if (std::isfinite(r)) {
      if (std::fmod(r, scale) == 0) s += u'.';
      int32_t zeros = 0;
      // Zero divides by ten for ever, so the count is capped at d; 0 with two digits gives "0.00".
      for (double t = r; zeros < d && (t == 0 || std::fmod(t, 10) == 0); t = std::trunc(t / 10)) ++zeros;
      s.append(size_t(zeros), u'0');
    }
  }
  if (DecimalSeparator != u'.') ReplaceFirst(s, DecimalSeparator, u'.');
  return s;
}

// Brings text to the exact number of decimals by padding or cutting, never rounding. With two
// digits and a point as separator, "7" becomes "7.00", ".5" becomes "0.50" and "3.456" becomes
// "3.45"; with none, "3.9" becomes "3". Returns true if the text already had that form, otherwise
// false with text replaced.
bool TScrollHelper::CheckValue(std::u16string& text) {
  std::u16string s = text.empty() ? std::u16string(u"0") : text;
  ReplaceFirst(s, DecimalSeparator, u'.');
  const int32_t d = Digits();
  if (Decimal >= 1) {
    size_t point = s.find(u'.');
    if (point == std::u16string::npos) {
      s += u'.';
      point = s.size() - 1;
    }
    if (point == 0) {
      s.insert(s.begin(), u'0');
      point = 1;
    }
    while (s.size() - point - 1 < size_t(d)) s += u'0';
    s.resize(point + 1 + size_t(d));
    s[point] = DecimalSeparator;
  } else {
    const size_t point = s.find(u'.');
    if (point == 0)
      s = u"0";
    else if (point != std::u16string::npos)
      s.resize(point);
  }
  if (s == text) return true;
  text = s;
  return false;
}

// Builds the form once and reuses it, but swaps the slider when Kind has changed since: 0 wants a
// tracker, 1 a scroll bar, anything else no slider. Margin and length follow the horizontal scale,
// truncated, so scale 1.5 gives 7 and 187.
TPopupForm* TScrollHelper::GetPopup() {
  double scale = 1;
  if (Root)
    if (TControlStyles* styles = Root->GetControlStyles()) scale = styles->ScaleX;
  const auto m = static_cast<int32_t>(std::trunc(5 * scale));
  const auto length = static_cast<int32_t>(std::trunc(125 * scale));
  if (!PopupForm) {
    PopupForm = New<TPopupForm>(pdm_Default);
    PopupForm->OnClose = TPopupCloseEvent::Of<&TScrollHelper::DoClosePopup>(this);
  }
  TFrameControl* slider = GetSlider();
  if (slider) {
    const bool tracker = dynamic_cast<TFrameMediaTracker*>(slider) != nullptr;
    const bool bar = dynamic_cast<TFrameScrollBar*>(slider) != nullptr;
    if ((Kind == 0 && !tracker) || (Kind == 1 && !bar) || Kind > 1) {
      // Stop listening before the slider leaves the tree, so that nothing it raises while going
      // reaches EventProc.
      slider->GetEvents()->RemoveAll(this);
      TRef<TFrameControl> gone =
          TRef<TFrameControl>::Adopt(slider->fParent->Delete(slider->fParent->fItems.IndexOf(slider)));
      slider = nullptr;
    }
  }
  if (!slider && Kind <= 1) {
    TRef<TFrameControl> made;
    if (Kind == 0) {
      TRef<TFrameMediaTracker> tracker = AllocFrameMediaTracker(PopupForm->AddFrame(), 1, 1);
      tracker->SetOrigin(m, m);
      tracker->SetSize(length, tracker->GetRequiredHeight(length));
      made = tracker;
    } else {
      TRef<TFrameScrollBar> bar = AllocFrameVScrollBar(PopupForm->AddFrame(), u"ID_Scroller");
      bar->SetOrigin(m, m);
      bar->SetSize(bar->GetRequiredWidth(), length);
      made = bar;
    }
    made->SetName(u"ID_Scroller");
    made->GetEvents()->Add(1, this);
    slider = made.Get();
  }
  UpdateValue();
  // The margin counts on both sides: a slider 125 wide at scale 1 makes the form 135 wide. Without
  // a slider the form is 0 by 0.
  const int32_t w = slider ? slider->GetWidth() + 2 * m : 0, h = slider ? slider->GetHeight() + 2 * m : 0;
  if (PopupForm->Window) PopupForm->Window->SetClientSize(w, h);
  PopupForm->SetSize(w, h);
  if (TFrameControl* bevel = FindCtrlByID(PopupForm.Get(), StringToByteString(u"bevel"), false))
    bevel->SetSize(PopupForm->GetWidth(), PopupForm->GetHeight());
  return PopupForm.Get();
}

// Places the thumb at Value's share of the range: 0 in -10 to 30 gives 0.25. The Min < Max test
// also keeps the division from zero.
void TScrollHelper::UpdateValue() {
  auto* tracker = dynamic_cast<TFrameMediaTracker*>(GetSlider());
  if (!tracker || !(Min < Max)) return;
  // Deaf while the thumb is set from code; otherwise its change event would come back through
  // EventProc and overwrite Value with one recomputed from a float position.
  tracker->GetEvents()->Remove(1, this);
  tracker->SetPosProp(float((Value - Min) / (Max - Min)));
  tracker->GetEvents()->Add(1, this);
}

// A tracker counts only while its thumb is held, a scroll bar for as long as the pop-up is open.
bool TScrollHelper::GetIsTracking() {
  if (!Open) return false;
  TFrameControl* slider = GetSlider();
  if (auto* tracker = dynamic_cast<TFrameMediaTracker*>(slider)) return tracker->Tracking;
  return dynamic_cast<TFrameScrollBar*>(slider) != nullptr;
}

void TScrollHelper::Popup(TComboData* data) {
  if (!data) return;
  // The callbacks below run outside code that may drop the last other reference; this one keeps
  // the helper alive until the method returns.
  const TRef<TScrollHelper> hold(this);
  if (Open) {
    ClosePopup();
    return;
  }
  // With a close at 1000, a click at 1150 is ignored and one at 1200 opens again.
  if (AppTimeGetTime() - FLastClose < kReopenGuard) return;
  TPopupForm* form = GetPopup();
  if (!form) return;
  if (data->SetPopupState) data->SetPopupState(data->Control, true);
  OpenControl = data->Control;
  ActiveControl = data->Control;
  // Called before the text is read, so a handler that changes Min or Max still affects the
  // clamping in SetValue.
  if (OnPopup) OnPopup(data->Control);
  if (data->ReadText) {
    std::u16string text = data->ReadText(data->TextControl);
    ReplaceFirst(text, DecimalSeparator, u'.');
    double v = 0;
    if (!ReadNumber(text, v)) v = Min;
    SetValue(v);
  }
  // Set before the form is shown, so that a close during or right after showing is recorded with
  // its time. If showing fails, DoClosePopup takes the whole state back.
  Open = true;
  if (data->TextControl && !data->TextControl->fFocused) data->TextControl->SetFocus();
  if (!form->Popup(data->Control, false, true)) DoClosePopup(form);
}

// Harmless when run twice: the second time OpenControl is null, so no state callback runs, and
// Open is false, so the close time stays.
void TScrollHelper::DoClosePopup(TPopupForm*) {
  TComboData* data = nullptr;
  int32_t index = -1;
  // The data is looked up again rather than kept from Popup, because the control may have been
  // unregistered while the pop-up was open.
  if (OpenControl && FindComboData(OpenControl, index)) data = GetComboData(index);
  OpenControl = nullptr;
  ActiveControl = nullptr;
  if (data && data->SetPopupState) data->SetPopupState(data->Control, false);
  if (Open) FLastClose = AppTimeGetTime();
  Open = false;
}

void TScrollHelper::ControlKeyboardAfter(TFrameControl* control, TKeyboardData* key) {
  if (!key || (key->Key != kUpKey && key->Key != kDownKey) || !key->Shift.IsEmpty()) return;
  // Set for the release as well as the press, so neither half of the keystroke goes on to other
  // handlers; only the press steps the value.
  key->Handled = true;
  if (key->Action != kDown) return;
  int32_t index = -1;
  if (!FindComboData(control, index)) return;
  TComboData* data = GetComboData(index);
  // Steps from the text, not from Value, and the write clamps: at 9.5 with Step 1 and Max 10, Up
  // gives 10.
  SetValueEx(data, GetValueEx(data) + (key->Key == kUpKey ? Step : -Step));
}

// CheckValue serves only as a test here; its corrected copy is dropped and the field is rewritten
// from the clamped number. With 0 to 10 and two digits, "12" lacks its decimals, so Value becomes
// 10 and the field "10.00".
void TScrollHelper::OnChangeCtrlValue(TComboData* data) {
  if (!data || !data->ReadText || !data->WriteText || !(Min < Max) || !CheckRange) return;
  std::u16string text = data->ReadText(data->TextControl);
  if (CheckValue(text)) return;
  Value = GetValueEx(data);
  // Our own write is no change to normalise again.
  data->Control->GetEvents()->Remove(1, this);
  data->WriteText(data->Control, data->TextControl, GetStringValue(), true);
  data->Control->GetEvents()->Add(1, this);
}

void TScrollHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TPopupHelper::EventProc(sender, eventID, data);
  const TRef<TScrollHelper> hold(this);
  TFrameControl* slider = GetSlider();
  if (eventID == 1 && slider && sender == slider) {
    auto* tracker = dynamic_cast<TFrameMediaTracker*>(slider);
    if (!tracker || !(Max - Min > 0)) return;
    // The inverse of UpdateValue: position 0.25 in -10 to 30 gives 0.
    Value = double(tracker->Pos) * (Max - Min) + Min;
    // Without LiveUpdate, dragging still changes Value but reports and writes nothing.
    if (!LiveUpdate) return;
    const std::u16string text = GetStringValue();
    // A handler replaces the default write into the open control; it does not run in addition to
    // it.
    if (OnChange) {
      OnChange(this, slider, text, false);
    } else if (OpenControl) {
      int32_t index = -1;
      if (FindComboData(OpenControl, index))
        if (TComboData* d = GetComboData(index); d && d->WriteText)
          d->WriteText(d->Control, d->TextControl, text, true);
    }
    return;
  }
  auto* control = dynamic_cast<TFrameControl*>(sender);
  int32_t index = -1;
  if (!control || !FindComboData(control, index)) return;
  TComboData* d = GetComboData(index);
  auto changed = std::find(FChanged.begin(), FChanged.end(), control);
  if (eventID == 1) {
    // Rewriting text under the caret would disturb typing, so a focused control is only noted,
    // once however many changes follow. Without focus the text is normalised at once.
    if (!control->fFocused)
      OnChangeCtrlValue(d);
    else if (changed == FChanged.end())
      FChanged.push_back(control);
  } else if (eventID == 5 && !control->fFocused && changed != FChanged.end()) {
    // Erased first, because OnChangeCtrlValue calls outside code that could alter the list and
    // leave the iterator invalid.
    FChanged.erase(changed);
    OnChangeCtrlValue(d);
  } else if (eventID == 0 && changed != FChanged.end()) {
    // The list holds plain pointers, so a control that goes away must leave it.
    FChanged.erase(changed);
  }
}

// ---------------------------------------------------------------------------------------------

namespace {

// Accepts comma and point alike, whatever the helper's separator. All commas are turned, so "1,5"
// passes but "1,234,5" becomes "1.234.5" and fails.
bool IsNumberText(const std::u16string& text) {
  std::u16string s = text;
  for (char16_t& c : s)
    if (c == u',') c = u'.';
  double v = 0;
  return ReadNumber(s, v);
}

}  // namespace

TEditNumChecker::TEditNumChecker(TFrameEdit* edit, TScrollHelper* helper) : Edit(edit), Helper(helper) {}

void TEditNumChecker::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (!Edit) return;
  const std::u16string text = Edit->GetText();
  // There must be something readable to fall back on, so an edit that starts with other text gets
  // "0".
  LastGood = IsNumberText(text) ? text : u"0";
  Edit->GetEvents()->AddEx({0, 1, 5}, this);
}

void TEditNumChecker::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (!Edit || sender != Edit) return;
  if (eventID == 0) {
    Edit = nullptr;
  } else if (eventID == 1) {
    const std::u16string text = Edit->GetText();
    // Unfinished input such as a lone minus sign is left standing while typing; it just does not
    // become the fallback. The text is put back only on the focus event.
    if (IsNumberText(text)) LastGood = text;
  } else if (eventID == 5) {
    if (!IsNumberText(Edit->GetText())) Edit->SetText(LastGood);
  }
}

// ---------------------------------------------------------------------------------------------

TScrollHelper* FindScrollHelper(TFrameControl* control) {
  return control ? control->FindTag<TScrollHelper>() : nullptr;
}

// Safe to call again for the same edit: the helper already in its tags is returned, and the root
// passed then is ignored. The caller gets a borrowed pointer.
TScrollHelper* GetScrollEditButtonEx(TFrameControl* root, TFrameEdit* edit) {
  if (!edit) return nullptr;
  if (TScrollHelper* found = FindScrollHelper(edit)) return found;
  TRef<TScrollHelper> helper = New<TScrollHelper>(root ? root : edit->GetRoot());
  edit->SetBtnMode(1);
  if (TComboData* d =
          helper->AddControl(edit, edit->fEdit.Get(), &ReadEditText, &WriteEditText, &SetEditPopup, true))
    d->ClickCheck = &IsEditBtnClick;
  // Detach gives the tag list a reference of its own, so the helper outlives the local one
  // released on return.
  edit->GetTags()->Add(TRef<TScrollHelper>(helper).Detach());
  edit->GetTags()->Add(New<TEditNumChecker>(edit, helper.Get()).Detach());
  return helper.Get();
}

TScrollHelper* GetScrollEditButton(TFormServices* services, TFrameEdit* edit) {
  return GetScrollEditButtonEx(services ? services->Root : nullptr, edit);
}

// Works like the edit version, with the button's caption as the text. No number checker is
// attached.
TScrollHelper* GetScrollSpeedButtonEx(TFrameControl* root, TFrameSpeedButton* button) {
  if (!button) return nullptr;
  if (TScrollHelper* found = FindScrollHelper(button)) return found;
  TRef<TScrollHelper> helper = New<TScrollHelper>(root ? root : button->GetRoot());
  helper->AddControl(button, button->GetCaption(), &ReadCaptionText, &WriteCaptionText, &SetButtonPopup,
                     true);
  button->GetTags()->Add(TRef<TScrollHelper>(helper).Detach());
  return helper.Get();
}

TScrollHelper* GetScrollSpeedButton(TFormServices* services, TFrameSpeedButton* button) {
  return GetScrollSpeedButtonEx(services ? services->Root : nullptr, button);
}

}  // namespace orv
