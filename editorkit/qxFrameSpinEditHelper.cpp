/*
 * Turns button presses, arrow keys, wheel turns and focus changes into rewrites of the text in an
 * edit box. EventProc sorts the events: steps go to PressUpDown, while Enter, loss of focus and,
 * if asked, typing go to UpdateEditFormat. Both test the text with CheckValue, read it through
 * GetIntValue or GetFloatValue, and write through WriteText, which mutes the helper's own change
 * event. Event 0 sets Edit to nil, so code that runs after a write tests Edit again before using
 * it.
 */
#include "editorkit/qxFrameSpinEditHelper.h"

#include <algorithm>
#include <cmath>

#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxStdFrameEdit.h"
#include "foundation/qxLocal.h"
#include "foundation/qxStringUtils.h"
#include "foundation/wpExceptions.h"
#include "foundation/ziZevod.h"

namespace orv {

namespace {

constexpr uint16_t kEnterKey = 13, kUpKey = 38, kDownKey = 40;

// The digits a format may show are held to what a double can mean.
int32_t SaneDigits(int32_t d) {
  return std::clamp(d, 0, 20);
}

// Used for checking alone, so the box keeps what was typed: ",5" is tested as "0.5" and an empty
// text as "0".
std::u16string Normalised(const std::u16string& text) {
  std::u16string s = text;
  for (char16_t& c : s)
    if (c == u',') c = u'.';
  if (!s.empty() && s[0] == u'.') s.insert(s.begin(), u'0');
  if (s.empty()) s = u"0";
  return s;
}

void ReplaceFirst(std::u16string& s, char16_t from, char16_t to) {
  const size_t at = s.find(from);
  if (at != std::u16string::npos) s[at] = to;
}

}  // namespace

TSpinEditHelper::TSpinEditHelper(TFrameEdit* edit) : Edit(edit), DecimalSeparator(DECIMALSEPARATOR) {}

void TSpinEditHelper::AfterConstruction() {
  TEventHandler::AfterConstruction();
  ORV_ASSERT(Edit, "TSpinEditHelper needs an edit box");
  if (!Edit) return;
  double v = 0;
  // NaN and infinity are turned into 0 here because GetIntValue later casts DefaultValue to an
  // integer, which is undefined for NaN.
  DefaultValue = StrToFloatEx(Text(), v) && std::isfinite(v) ? v : 0;
  SetRepeatTimes(Edit, cButtonRepeatDelay, cButtonRepeatTime);
  if (Edit->fEdit) Edit->fEdit->GetEvents()->AddEx({1, 11}, this);
  Edit->GetEvents()->AddEx({0, 13, 15, 11, 5}, this);
}

TSpinEditHelper* GetSpinEditHelper(TFrameEdit* edit) {
  ORV_ASSERT(edit, "GetSpinEditHelper needs an edit box");
  if (!edit) return nullptr;
  if (auto* helper = edit->FindTag<TSpinEditHelper>()) return helper;
  TRef<TSpinEditHelper> helper = New<TSpinEditHelper>(edit);
  edit->SetBtnMode(2);
  edit->GetTags()->Add(helper.Detach());  // the tags own it
  return edit->FindTag<TSpinEditHelper>();
}

std::u16string TSpinEditHelper::Text() {
  return Edit ? Edit->GetText() : std::u16string();
}

void TSpinEditHelper::WriteText(const std::u16string& text) {
  if (!Edit) return;
  // Our own write must not come back as a change to reformat.
  TRefObject* editor = Edit->fEdit.Get();
  // Remove tells whether event 1 was registered, so a write made while the helper is already muted
  // does not register it twice. It is added back only if the box still has the same inner editor.
  const bool listening = editor && Edit->fEdit->GetEvents()->Remove(1, this);
  Edit->SetText(text);
  if (listening && Edit && Edit->fEdit.Get() == editor) Edit->fEdit->GetEvents()->Add(1, this);
}

bool TSpinEditHelper::EditorFocused() {
  return Edit && Edit->fEdit && Edit->fEdit->fFocused;
}

void TSpinEditHelper::SelectAllIfFocused() {
  if (Edit && Edit->fFocused && Edit->fEdit) Edit->fEdit->SelectAll();
}

TSpinEditHelper* TSpinEditHelper::SetMinMax(double min, double max) {
  Min = min;
  Max = max;
  return this;
}

int32_t TSpinEditHelper::GetIntValue() {
  int32_t v = 0;
  if (WideVal(Text(), v) == 0) return v;
  // Truncating and clamping first keeps the cast defined: a DefaultValue of -2.7 gives -2, and 3e9
  // gives 2147483647.
  return static_cast<int32_t>(std::clamp(std::trunc(DefaultValue), -2147483648.0, 2147483647.0));
}

double TSpinEditHelper::GetFloatValue() {
  std::u16string s = Text();
  if (DecimalSeparator != u'.') ReplaceFirst(s, DecimalSeparator, u'.');
  double v = 0;
  if (WideVal(s, v) == 0 && std::isfinite(v)) return v;
  return DefaultValue;
}

bool TSpinEditHelper::CheckValue(const std::u16string& text) {
  const std::u16string s = Normalised(text);
  if (Mode == semInt) {
    int32_t i = 0;
    return WideVal(s, i) == 0;
  }
  double d = 0;
  return WideVal(s, d) == 0 && std::isfinite(d);
}

void TSpinEditHelper::PressUpDown(int32_t part) {
  if (!Edit || !Edit->fEdit || Edit->fEdit->fReadOnly || part == 0) return;
  const bool up = part == 2;
  double step = up ? Increment : -Increment;
  if (Mode == semInt) step = std::trunc(step);
  // In integer mode an Increment of 0.4 has just been truncated to 0; a whole step in the pressed
  // direction replaces it, so the press still moves the number.
  if (step == 0 || !std::isfinite(step)) step = up ? 1 : -1;
  if (!CheckValue(Text())) return;
  if (Mode == semInt) {
    // Worked out in doubles: no 32-bit sum can overflow there.
    double v = double(GetIntValue()) + step;
    if (v < Min) v = std::trunc(Min);
    if (v > Max) v = std::trunc(Max);
    // Min and Max are doubles and may lie beyond 32 bits, so the cast below needs this second
    // limit.
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    WriteText(IntToStr(static_cast<int32_t>(v)));
  } else {
    double v = GetFloatValue() + step;
    if (v < Min) v = Min;
    if (v > Max) v = Max;
    WriteText(FloatToStrEx(v, SaneDigits(Decimals), DecimalSeparator));
    UpdateEditFormat(Min < Max, false);
  }
}

// Works on the characters and cuts surplus digits without rounding. With Decimals 2, MaxDecimals 3
// and "." as separator, "1.5" becomes "1.50", ".5" becomes "0.50" and "1.23456" becomes "1.234".
// With Decimals 0, "2.7" becomes "2". An empty text stays empty.
std::u16string TSpinEditHelper::ModifyValue(const std::u16string& text) {
  if (text.empty()) return text;
  size_t a = text.find_first_of(u",.");
  if (Decimals <= 0) {
    if (a == std::u16string::npos) return text;
    return a == 0 ? std::u16string(u"0") : text.substr(0, a);
  }
  std::u16string s = text;
  if (a == std::u16string::npos) {
    s += DecimalSeparator;
    a = s.size() - 1;
  }
  if (a == 0) {
    s.insert(s.begin(), u'0');
    a = 1;
  }
  const size_t decimals = size_t(SaneDigits(Decimals));
  while (s.size() - a - 1 < decimals) s += u'0';
  s = s.substr(0, a + 1 + size_t(SaneDigits(std::max(MaxDecimals, Decimals))));
  ReplaceFirst(s, DecimalSeparator == u',' ? u'.' : u',', DecimalSeparator);
  return s;
}

// With clampToRange set, Min must not exceed Max, as std::clamp requires; the callers here pass
// Min < Max for it.
void TSpinEditHelper::UpdateEditFormat(bool clampToRange, bool force) {
  if (!Edit) return;
  double v = GetFloatValue();
  if (clampToRange) v = std::clamp(v, Min, Max);
  // GetFloatValue can succeed where the mode's check fails: "2.5" in integer mode reads as 2.5 but
  // is no integer. With force it is replaced by DefaultValue, without force the text is left
  // alone.
  if (!CheckValue(Text())) {
    if (!force) return;
    v = DefaultValue;
    if (clampToRange) v = std::clamp(v, Min, Max);
  }
  const int32_t digits = Decimals == 0 ? 16 : SaneDigits(std::max(MaxDecimals, Decimals));
  const std::u16string s = ModifyValue(FloatToStr(v, digits));
  // Skipping an equal text avoids a needless write and leaves the user's selection as it is.
  if (s == Text()) return;
  WriteText(s);
  SelectAllIfFocused();
}

void TSpinEditHelper::SetMode(TSpinEditMode mode) {
  Mode = mode;
  // Tested against the new mode, so a box holding "2.5" is emptied when it switches to semInt.
  if (!CheckValue(Text())) {
    WriteText(u"");
    return;
  }
  if (mode == semInt) {
    WriteText(IntToStr(GetIntValue()));
    Decimals = 0;
  } else {
    WriteText(FloatToStrEx(GetFloatValue(), SaneDigits(Decimals), DecimalSeparator));
  }
}

void TSpinEditHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (!Edit || !sender) return;
  if (sender == Edit && eventID == 0) {
    Edit = nullptr;
    return;
  }
  TRefObject* editor = Edit->fEdit.Get();
  switch (eventID) {
    case 1:
      if (sender == editor && Text() != LastText && FormatWhileTyping && Edit->fFocused) {
        UpdateEditFormat(Min < Max, true);
        // LastText takes the text after formatting, so a later change event that brings the same
        // text is not formatted again.
        if (Edit) LastText = Text();
      }
      break;
    case 5:
      // Event 5 counts when the box no longer has the focus; gaining it leaves the text alone.
      if (sender == Edit && !Edit->fFocused) UpdateEditFormat(Min < Max, true);
      break;
    case 11: {
      auto* mouse = dynamic_cast<qxDrawFrameUtils::TMouseData*>(data);
      if (!mouse || (sender != Edit && sender != editor)) break;
      // Without the focus test, turning the wheel over a box the user is not editing would change
      // its number.
      if (mouse->Action == mWheel && mouse->Wheel.Delta() != 0 && EditorFocused())
        PressUpDown(mouse->Wheel.Delta() > 0 ? 2 : 1);
      break;
    }
    case 13:
      if (sender != Edit) break;
      PressUpDown(Edit->fPressedPart == 1 || Edit->fPressedPart == 2 ? Edit->fPressedPart : 0);
      if (Edit && Edit->fEdit) {
        if (!Edit->fEdit->fFocused) Edit->fEdit->SetFocus();
        Edit->fEdit->SelectAll();
      }
      break;
    case 15: {
      auto* key = dynamic_cast<TKeyboardData*>(data);
      if (!key || sender != Edit || (key->Action != kDown && key->Action != kPress)) break;
      if (key->Key == kEnterKey) {
        UpdateEditFormat(Min < Max, true);
      } else if (key->Key == kUpKey || key->Key == kDownKey) {
        PressUpDown(key->Key == kUpKey ? 2 : 1);
        // The arrow keys are marked as handled even when PressUpDown refused to step, for example
        // in a read-only box; Enter is not marked.
        key->Handled = true;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace orv
