/*
 * Turns controls into options-list props whose value is text: a track bar, a number edit, two text
 * blocks, a colour button and a list box. GetSet carries the value; with doSet it writes to the
 * control first and then reports what the control holds. For the number, colour and list props,
 * SetText takes a description instead, and it should come before the value because range,
 * decimals, format and items decide how a value is handled. The number props keep HasValueFlag to
 * tell an empty value from a number that happens to be zero.
 */
#include "editorprops/qxFrameOptionsEditorProps.h"

#include <algorithm>
#include <cmath>

#include "colours/qxFrameColorHelper.h"
#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxFrameListBox.h"
#include "editorkit/qxFrameMediaControls.h"
#include "foundation/qxLocal.h"
#include "foundation/qxStringUtils.h"
#include "foundation/qxUnits.h"
#include "storage/qxIni.h"
#include "textedit/qxFrameMemo.h"

namespace orv {

namespace {

// Shared by every prop of a kind; filled on first use, released at the end.
TParamInfoList gTrackBarParams;
TParamInfoList gFloatEditParams;

// Maps parameter names to the index that SetParam receives, with "Dec" and "Decimals" as two names
// for one parameter. The indices must stay in step with the cases in SetRangeParam.
TParamInfoList& TrackBarParams() {
  if (gTrackBarParams.GetCount() == 0) {
    AddParamInfo(gTrackBarParams, u"Min", 0);
    AddParamInfo(gTrackBarParams, u"Max", 1);
    AddParamInfo(gTrackBarParams, u"Dec", 2);
    AddParamInfo(gTrackBarParams, u"Decimals", 2);
  }
  return gTrackBarParams;
}

TParamInfoList& FloatEditParams() {
  if (gFloatEditParams.GetCount() == 0) {
    AddParamInfo(gFloatEditParams, u"Min", 0);
    AddParamInfo(gFloatEditParams, u"Max", 1);
    AddParamInfo(gFloatEditParams, u"Dec", 2);
    AddParamInfo(gFloatEditParams, u"Decimals", 2);
    // Index 3 exists only for the number edit, whose SetParam handles it before passing the others
    // on to SetRangeParam.
    AddParamInfo(gFloatEditParams, u"Def", 3);
    AddParamInfo(gFloatEditParams, u"Default", 3);
  }
  return gFloatEditParams;
}

void StartOptionsProps() {
  gTrackBarParams = TParamInfoList();
  gFloatEditParams = TParamInfoList();
}

// Assigning empty lists releases the entries. A later use would fill them again, since the count
// is then 0.
void EndOptionsProps() {
  gTrackBarParams = TParamInfoList();
  gFloatEditParams = TParamInfoList();
}

TUnitRegistration OptionsPropsUnit(uo_qxFrameOptionsEditorProps, "qxFrameOptionsEditorProps",
                                   StartOptionsProps, EndOptionsProps);

// A double shows about 17 significant digits; a parameter string asking for thousands of decimals
// would only make a text too long to write.
constexpr int32_t kMaxDecimals = 20;

int32_t UsableDecimals(int32_t decimals) {
  // Only the upper end is limited. A negative number must pass through, because the number edit
  // takes it as a request to keep the text as typed.
  return std::min(decimals, kMaxDecimals);
}

// Parameters 0 (Min), 1 (Max) and 2 (Decimals) of both number props; false for another index.
bool SetRangeParam(int32_t index, const TByteString& value, double& min, double& max, int32_t& decimals) {
  switch (index) {
    case 0:
      min = value.ToFloat();
      return true;
    case 1:
      max = value.ToFloat();
      return true;
    case 2:
      decimals = value.ToInt();
      return true;
    default:
      return false;
  }
}

// The first occurrence of From replaced by To.
std::u16string ReplaceFirst(std::u16string text, char16_t from, char16_t to) {
  const size_t p = text.find(from);
  if (p != std::u16string::npos) text[p] = to;
  return text;
}

std::u16string ParagraphGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* para = dynamic_cast<TFrameMultiline*>(ctrl);
  if (!para) return std::u16string();
  // An unchanged text is not written again, which leaves the user's selection alone. Otherwise all
  // of the old text is selected first, so that InDel replaces it.
  if (doSet && para->Text != value) {
    para->SetSelected(0, para->GetCount());
    para->InDel(value);
    para->SetSelected(para->GetCount() + 1, 0);
  }
  return para->Text;
}

std::u16string MemoGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* memo = dynamic_cast<TFrameMemo*>(ctrl);
  if (!memo) return std::u16string();
  // The value is in ini form while the memo holds plain text, so the comparison is made in ini
  // form and only the text going into the memo is converted back.
  std::u16string result = Text2IniValue(memo->GetText()).ToString();
  if (doSet && result != value) {
    memo->SelectAll();
    memo->InDel(IniValue2Text(StringToByteString(value)));
    memo->GotoBegining();
    // Read again after the change, so the caller gets the memo's own text in ini form, which may
    // differ from the value passed in.
    result = Text2IniValue(memo->GetText()).ToString();
  }
  return result;
}

TRef<TOptionsPropProxy> NewProxy(TDrawFrame* frame, TPropGetSetFunc func) {
  TRef<TOptionsPropProxy> prop = New<TOptionsPropProxy>(frame);
  prop->GetSetFunc = func;
  return prop;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOptionsPropTrackBar

TOptionsPropTrackBar::TOptionsPropTrackBar(TDrawFrame* frame) : TOptionsProp(frame) {
  CopyParamList(Params, TrackBarParams());
}

TFrameMediaTracker* TOptionsPropTrackBar::Tracker() const {
  return dynamic_cast<TFrameMediaTracker*>(Ctrl);
}

std::u16string TOptionsPropTrackBar::GetSet(const std::u16string& value, bool doSet) {
  TFrameMediaTracker* tracker = Tracker();
  if (!tracker) return std::u16string();
  auto read = [&]() -> std::u16string {
    // A tracker at the start with no value set reads as empty. Once it has been moved, the flag
    // stays on, and going back to the start then reads as Min.
    if (!HasValueFlag && tracker->Pos <= 0) return std::u16string();
    HasValueFlag = true;
    // The position is a fraction of the range: with Min 10 and Max 20, 0.25 reads as 12.5.
    return FloatToStr(double(tracker->Pos) * (Max - Min) + Min, UsableDecimals(Decimals));
  };
  std::u16string result = read();
  if (doSet && result != value) {
    double v = 0;
    // Max > Min also protects the division below from a zero range. An empty or unreadable value
    // clears the flag and puts the tracker at 0, which reads back as empty.
    HasValueFlag = !value.empty() && Max > Min && StrToFloatEx(value, v);
    tracker->SetPosProp(HasValueFlag ? float((v - Min) / (Max - Min)) : 0.0f);
    result = read();
  }
  return result;
}

void TOptionsPropTrackBar::SetText(const std::u16string& text) {
  // Nothing is reset first, unlike in the number edit, so earlier settings stay unless the text
  // replaces them.
  Params.ParseParamString(text, TSetParamFunc::Of<&TOptionsPropTrackBar::SetParam>(this));
}

bool TOptionsPropTrackBar::SetParam(int32_t index, const TByteString& value) {
  return SetRangeParam(index, value, Min, Max, Decimals);
}

TRef<TOptionsProp> AllocPropTrackBar(TDrawFrame* frame) {
  TRef<TOptionsPropTrackBar> prop = New<TOptionsPropTrackBar>(frame);
  TRef<TFrameMediaTracker> tracker = AllocFrameMediaTracker(prop->AddFrame(), 1, 1);
  prop->SetCtrl(tracker.Get(), nullptr);
  return prop;
}

// ---------------------------------------------------------------------------------------------
// TOptionsPropFloatEdit

TOptionsPropFloatEdit::TOptionsPropFloatEdit(TDrawFrame* frame) : TOptionsProp(frame) {
  CopyParamList(Params, FloatEditParams());
}

double TOptionsPropFloatEdit::ValueToFloat(const std::u16string& text) const {
  double v = 0;
  // Default stands in for a text that is no number and is then limited like any other value: with
  // Min 1, Max 10 and Default 0 the result is 1. Min and Max both 0 mean no limits.
  if (!StrToFloatEx(text, v)) v = Default;
  if (Min < Max) v = std::clamp(v, Min, Max);
  return v;
}

void TOptionsPropFloatEdit::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  if (Edit && sender == Edit) {
    // Typed text counts as a value from now on, so the edit no longer reads as empty even if it is
    // cleared later.
    if (eventID == 1 && !Edit->GetText().empty()) HasValueFlag = true;
    // Getting and setting the value again puts the text into its final form: with a range of 0 to
    // 10, a typed 12 becomes 10.
    if (eventID == 5) SetValue(GetValue());
  }
  TOptionsProp::EventProc(sender, eventID, data);
}

std::u16string TOptionsPropFloatEdit::GetSet(const std::u16string& value, bool doSet) {
  if (!Edit) return std::u16string();
  const int32_t decimals = UsableDecimals(Decimals);
  if (doSet) {
    // Without a number of decimals the text is kept as it is, without parsing or limits; only the
    // first decimal separator is exchanged between the stored and the shown form.
    if (decimals < 0) {
      Edit->SetText(ReplaceFirst(value, u'.', DECIMALSEPARATOR));
    } else {
      HasValueFlag = !value.empty();
      Edit->SetText(HasValueFlag ? FloatToStrEx(ValueToFloat(value), decimals, DECIMALSEPARATOR)
                                 : std::u16string());
    }
  }
  const std::u16string r = Edit->GetText();
  if (decimals < 0) return ReplaceFirst(r, DECIMALSEPARATOR, u'.');
  // An edit that never had a value reads as empty, while one cleared after holding a value goes
  // through ValueToFloat and gives Default.
  HasValueFlag = HasValueFlag || !r.empty();
  return HasValueFlag ? FloatToStr(ValueToFloat(r), decimals) : r;
}

void TOptionsPropFloatEdit::SetText(const std::u16string& text) {
  // Starts from no range and no decimals, so nothing is left over from an earlier description. A
  // text without decimals therefore selects the unparsed mode in GetSet.
  Min = 0;
  Max = 0;
  Default = 0;
  Decimals = -1;
  Params.ParseParamString(text, TSetParamFunc::Of<&TOptionsPropFloatEdit::SetParam>(this));
}

bool TOptionsPropFloatEdit::SetParam(int32_t index, const TByteString& value) {
  if (index != 3) return SetRangeParam(index, value, Min, Max, Decimals);
  Default = value.ToFloat();
  return true;
}

TRef<TOptionsProp> AllocPropEditFloat(TDrawFrame* frame) {
  TRef<TOptionsPropFloatEdit> prop = New<TOptionsPropFloatEdit>(frame);
  TRef<TFrameEdit> edit = AllocFrameEdit(prop->AddFrame(), u"");
  prop->Edit = edit.Get();
  // These are the two events EventProc acts on; the numbers must match in both places.
  edit->GetEvents()->AddEx({1, 5}, prop.Get());
  prop->SetCtrl(edit.Get(), nullptr);
  return prop;
}

// ---------------------------------------------------------------------------------------------
// Text blocks

TRef<TOptionsProp> AllocPropTextEx(TDrawFrame* frame) {
  // This block stores its text as it is, whereas the memo below stores the ini form, so their
  // values are not interchangeable.
  TRef<TOptionsPropProxy> prop = NewProxy(frame, &ParagraphGetSet);
  TRef<TFrameMultiline> para = New<TFrameMultiline>(prop->AddFrame());
  para->SetWordWrap(true);
  para->SetHAlign(ha_Left);
  prop->SetCtrl(para.Get(), nullptr);
  return prop;
}

TRef<TOptionsProp> AllocPropMemoText(TDrawFrame* frame) {
  TRef<TOptionsPropProxy> prop = NewProxy(frame, &MemoGetSet);
  TRef<TFrameMemo> memo = AllocFrameMemo(prop->AddFrame(), u"");
  memo->SetWordWrap(true);
  memo->SetHAlign(ha_Left);
  // The memo scrolls with the wheel even inside the options list.
  memo->fAcceptWheel = true;
  prop->SetCtrl(memo.Get(), nullptr);
  return prop;
}

// ---------------------------------------------------------------------------------------------
// TOptionsProp_Color

TOptionsProp_Color::TOptionsProp_Color(TDrawFrame* frame) : TOptionsProp(frame) {}

void TOptionsProp_Color::SetText(const std::u16string& text) {
  // An empty description keeps the current format, and so does an unknown kind. The format affects
  // only the text given out, not how a value is parsed.
  if (text.empty()) return;
  const TCommaList items = StringToCommaList(text, ',');
  const std::u16string kind = items.GetItem(0);
  if (kind == u"Color_INT")
    Format = cfInt;
  else if (kind == u"Color_HEX")
    Format = cfHex;
  else if (kind == u"Color_RGB")
    Format = cfByteList;
  // Alpha can only be switched on here; a later description without "usealpha" does not switch it
  // off.
  if (items.GetCount() > 1 && items.GetItem(1) == u"usealpha" && Helper) Helper->ShowAlpha = true;
}

std::u16string TOptionsProp_Color::GetSet(const std::u16string& value, bool doSet) {
  if (!Helper) return std::u16string();
  if (doSet) {
    Helper->SetNotDefine(value.empty());
    if (!value.empty())
      Helper->SetColorProp(ByteStrToFColorA(StringToByteString(value), Helper->NotDefColor));
    StoredText = value;
  }
  // While no colour is defined, the last text set is given back. Otherwise the text is made from
  // the colour in the chosen format, so it may be spelled differently from the value that was set.
  if (Helper->fNotDefine) return StoredText;
  return FColorAToByteStr(Helper->GetColor(), Format, Helper->ShowAlpha).ToString();
}

TRef<TOptionsProp> AllocPropColorDlg(TDrawFrame* frame) {
  TRef<TOptionsProp_Color> prop = New<TOptionsProp_Color>(frame);
  if (!ALLOCFRAMEBUTTON) return prop;
  TRef<TFrameButton> button = ALLOCFRAMEBUTTON(prop->AddFrame(), u"");
  if (!button) return prop;
  button->SetHSizeMode(CSM_USER);
  // GetSet works through the helper, so a prop returned early above, without a button, has no
  // colour to report.
  prop->Helper = GetBtnColorHelper(button.Get());
  prop->SetCtrl(button.Get(), nullptr);
  return prop;
}

// ---------------------------------------------------------------------------------------------
// TOptionsProp_ListBox

std::u16string TOptionsProp_ListBox::GetSet(const std::u16string& value, bool doSet) {
  if (!ListBox || !ListBox->List) return std::u16string();
  TFrameList* list = ListBox->List.Get();
  int32_t n = 0;
  // Numbers start at 0 here, unlike in the drop-down list editor. An unreadable or out-of-range
  // number leaves the selection alone, and the index of the current item is returned.
  if (doSet && WideVal(value, n) == 0 && n >= 0 && n < list->GetCount()) {
    list->SetActiveItem(list->GetItem(n));
    ListBox->SelectedToScreen();
  }
  const int32_t index = list->GetItemIndex();
  return index >= 0 ? IntToStr(index) : std::u16string();
}

std::u16string TOptionsProp_ListBox::GetText() {
  return Items.Text.ToString();
}

void TOptionsProp_ListBox::SetText(const std::u16string& text) {
  // The items are kept even when there is no list box, so GetText can still return them. As the
  // list is rebuilt, a selection has to be set after this call.
  Items = StringToCommaList(text, '|');
  if (!ListBox || !ListBox->List) return;
  TFrameList* list = ListBox->List.Get();
  list->ClearItems();
  for (int32_t i = 0; i < Items.GetCount(); ++i) list->AddString(Items.GetItem(i));
}

TRef<TOptionsProp> AllocPropListBox(TDrawFrame* frame) {
  TRef<TOptionsProp_ListBox> prop = New<TOptionsProp_ListBox>(frame);
  TRef<TFrameListBox> box = AllocFrameListBox(prop->AddFrame(), u"");
  box->StretchList = true;
  box->FitWidth = true;
  // Called once both flags are set, so that the size is worked out with them.
  box->UpdateSize();
  prop->ListBox = box.Get();
  prop->SetCtrl(box.Get(), nullptr);
  return prop;
}

}  // namespace orv
