/*
 * Builds the small editors that an options list shows for effect parameters, and converts between
 * what a control displays and the text stored for the parameter. An Alloc function makes a prop,
 * gives it one get-set function and a control, and configures that control for the current scale.
 * The get-set functions serve both directions: with doSet they write the value into the control,
 * otherwise they read the control. When the control or helper they expect is not there, they hand
 * the value back unchanged. Nothing is cached between calls, so the control itself holds the
 * state.
 */
#include "editorprops/ZylEffectProps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dialogs/qxFrameComboBox.h"
#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxFrameOptionsSimpleProps.h"
#include "editorkit/qxFrameSliderComboBox.h"
#include "editorkit/qxFrameSpinEditHelper.h"
#include "editorkit/qxZylDialogTheme.h"
#include "editorprops/ZylEffectControls.h"
#include "foundation/qxByteStringLists.h"
#include "foundation/qxStringUtils.h"
#include "imaging/qxImage.h"
#include "resources/qxEffectHourHand_Res.h"
#include "resources/qxEffectResource.h"
#include "resources/qxFrameEffectItemHelper_Res.h"
#include "storage/qxEffectUtils.h"
#include "toolkit/qxControlStyles.h"

namespace orv {

namespace {

// A missing control or one without styles counts as unscaled, so callers can multiply by the
// result without checking.
double StylesScaleX(TFrameControl* control) {
  TControlStyles* styles = control ? control->GetControlStyles() : nullptr;
  return styles ? styles->ScaleX : 1.0;
}

int32_t Trunc(double v) {
  return int32_t(std::trunc(v));
}

// 0 for 100 percent, 1 for 125, 2 for 150, 3 for 200.
int32_t ScaleStep(double s) {
  // A scale between two steps takes the smaller picture: 1.75 gives step 2, the 150 percent one.
  // Anything below 1.25 gives 0 and anything from 2 up gives 3, so the result fits an array of
  // four.
  return s < 1.25 ? 0 : s < 1.5 ? 1 : s < 2 ? 2 : 3;
}

TRef<TImage> LoadPng(const TByteString& bytes) {
  return LoadImageFromStrRes(bytes, u".png");
}

// The one of four pictures (100, 125, 150, 200 percent) for the control's scale.
TRef<TImage> ScaledPng(TFrameControl* control, const TByteString* const (&images)[4]) {
  return LoadPng(*images[ScaleStep(StylesScaleX(control))]);
}

// A whole decimal number; Def when the text is empty or no number.
int32_t IntOrDefault(const std::u16string& text, int32_t def) {
  int32_t v = 0;
  return WideVal(text, v) == 0 ? v : def;
}

// ----------------------------------------------------------------------------------------------
// Numbers

std::u16string TimeGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  // Stored milliseconds are shown as seconds: "1500" is written as 1.5 and read back as "1500".
  // The result comes from the helper even after a set, so the caller gets the value the edit
  // really holds, not the text passed in.
  auto* edit = dynamic_cast<TFrameEdit*>(ctrl);
  TSpinEditHelper* helper = edit ? edit->FindTag<TSpinEditHelper>() : nullptr;
  if (!helper) return value;
  if (doSet) edit->SetText(FloatToStr(double(IntOrDefault(value, 0)) * 0.001, 3));
  const double ms = std::round(helper->GetFloatValue() * 1000.0);
  // The edit accepts up to 2147483647 seconds, which is far beyond int32_t once multiplied by
  // 1000. Clamping first keeps the conversion defined, because casting an out-of-range double to
  // an integer is undefined behaviour.
  return IntToStr(int32_t(std::clamp(ms, -2147483648.0, 2147483647.0)));
}

std::u16string SpinIntGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* edit = dynamic_cast<TFrameEdit*>(ctrl);
  TSpinEditHelper* helper = edit ? edit->FindTag<TSpinEditHelper>() : nullptr;
  if (!helper) return value;
  // A bad number is written as 0, and the result below is then read from the helper rather than
  // copied from the value.
  if (doSet) edit->SetText(IntToStr(IntOrDefault(value, 0)));
  return IntToStr(helper->GetIntValue());
}

// Value slider (Scale 1) and percent sliders (Scale 100, three decimals).
std::u16string SliderGetSetEx(TFrameControl* ctrl, const std::u16string& value, bool doSet, bool percent) {
  auto* edit = dynamic_cast<TFrameEdit*>(ctrl);
  TScrollHelper* helper = edit ? FindScrollHelper(edit) : nullptr;
  if (!helper) return value;
  // A set returns the caller's text untouched, so rounding for display does not change the stored
  // value until the control is next read.
  if (doSet) {
    const double v = StrToFloatDot(value);
    // Percent values are stored as fractions: "0.25" is shown as 25. They are written with three
    // decimals whatever the helper's own Decimal is.
    edit->SetText(percent ? FloatToStr(v * 100.0, 3) : FloatToStr(v, helper->Decimal));
    return value;
  }
  const double v = StrToFloatDot(edit->GetText());
  // The reverse step: 25 in the edit becomes 0.25. Three decimals of a fraction resolve a tenth of
  // a percent, which is just enough for the 0.1 minimum of the smooth editor. Min and Max are not
  // checked here.
  return percent ? FloatToStr(v * 0.01, 3) : FloatToStr(v, helper->Decimal);
}

std::u16string SliderGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  return SliderGetSetEx(ctrl, value, doSet, false);
}

std::u16string PercentGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  return SliderGetSetEx(ctrl, value, doSet, true);
}

// ----------------------------------------------------------------------------------------------
// Flags

// The visible buttons other than the function button, in row-major order or reversed.
std::vector<TFrameButton*> FlagButtons(TFrameButtonTable* table, bool reverse) {
  std::vector<TFrameButton*> buttons;
  for (int32_t i = 0; i < table->GetBtnCount(); ++i) {
    TFrameButton* b = table->GetButtonEx(i);
    // Hidden buttons and the function button take no place in the flag string, so flag k belongs
    // to the k-th button kept here, not to table index k. With "used:010121010" the kept indices
    // are 1, 3, 5 and 7, and the flags "1001" press 1 and 7.
    if (b && i != table->FuncIndex && b->GetVisible()) buttons.push_back(b);
  }
  if (reverse) std::reverse(buttons.begin(), buttons.end());
  return buttons;
}

std::u16string FlagsGetSetEx(TFrameControl* ctrl, const std::u16string& value, bool doSet, bool reverse) {
  auto* table = dynamic_cast<TFrameButtonTable*>(ctrl);
  if (!table) return value;
  const std::vector<TFrameButton*> buttons = FlagButtons(table, reverse);
  if (doSet) {
    bool all = true;
    for (size_t k = 0; k < buttons.size(); ++k) {
      // A value shorter than the table leaves the remaining buttons released, and surplus
      // characters are ignored.
      const bool on = k < value.size() && value[k] == u'1';
      buttons[k]->SetPressed(on);
      all = all && on;
    }
    // The function button mirrors the others: it is pressed only when every flag is set. Its own
    // state is never part of the value.
    if (TFrameButton* func = table->FunctionButton()) func->SetPressed(all);
    return value;
  }
  std::u16string flags;
  for (TFrameButton* b : buttons) flags += b->Pressed ? u'1' : u'0';
  return flags;
}

std::u16string FlagsGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  return FlagsGetSetEx(ctrl, value, doSet, false);
}

std::u16string CheckListGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* list = dynamic_cast<TFrameCheckList*>(ctrl);
  if (!list) return value;
  if (doSet)
    for (int32_t i = 0; i < list->GetCount(); ++i)
      list->SetChecked(i, int32_t(value.size()) > i && value[size_t(i)] == u'1');
  // The flags are read from the list after a set too, so the result has one character per item and
  // shows what the list made of the request.
  std::u16string flags;
  for (int32_t i = 0; i < list->GetCount(); ++i) flags += list->GetChecked(i) ? u'1' : u'0';
  return flags;
}

std::u16string ComboListGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* button = dynamic_cast<TFrameButton*>(ctrl);
  TComboHelper* helper = button ? FindComboHelper(button) : nullptr;
  // The number is found by looking up the caption among the helper's values, so without those
  // values there is nothing to convert.
  if (!helper || !helper->Values) return value;
  TFrameCaption* caption = button->GetCaption();
  if (doSet) {
    int32_t n = IntOrDefault(value, 1);
    // An empty value leaves an existing choice alone. Only when the caption is empty as well does
    // it fall through to the first item.
    const bool keep = value.empty() && !caption->GetText().empty();
    if (!keep) {
      if (value.empty()) n = 1;
      // Stored numbers start at 1 and items at 0, so "3" takes item 2. Zero, negative and
      // unreadable numbers end up at the first item.
      n = std::max(n, 1);
      caption->SetText(helper->GetItemValue(n - 1));
    }
  }
  const int32_t index = helper->Values->IndexOf(caption->GetText());
  // A caption that is not in the list has no number, and the value passed in is returned instead.
  return index >= 0 ? IntToStr(index + 1) : value;
}

// ----------------------------------------------------------------------------------------------
// Making the props

TRef<TOptionsPropProxy> EditProp(TDrawFrame* frame, TPropGetSetFunc func) {
  TRef<TOptionsProp> prop = AllocPropEdit(frame);
  // The cast is unchecked: it relies on AllocPropEdit making a TOptionsPropProxy or a class
  // derived from it.
  auto* proxy = static_cast<TOptionsPropProxy*>(prop.Get());
  proxy->GetSetFunc = func;
  return TRef<TOptionsPropProxy>(proxy);
}

TRef<TOptionsProp> SliderProp(TDrawFrame* frame, TPropGetSetFunc func, double min, double max,
                              int32_t decimals) {
  TRef<TOptionsPropProxy> prop = EditProp(frame, func);
  auto* edit = dynamic_cast<TFrameEdit*>(prop->GetCtrl());
  if (!edit) return prop;
  edit->Format(Trunc(CEDITWIDTH * StylesScaleX(prop.Get())));
  // Min and Max are in the units shown in the edit, not the stored ones, so a percent slider from
  // 0 to 100 stores 0 to 1.
  if (TScrollHelper* helper = GetScrollEditButtonEx(GetRootControl(prop.Get()), edit)) {
    helper->Min = min;
    helper->Max = max;
    helper->SetDecimal(decimals);
    helper->LiveUpdate = true;
  }
  return prop;
}

// The table is handed out as a plain pointer without a reference of its own, so callers may use it
// only while they hold the prop. FlagsGetSet is installed here, which gives every prop built on
// this the same flag format.
TRef<TOptionsPropProxyEx> TableProp(TDrawFrame* frame, TFrameButtonTable*& table) {
  TRef<TOptionsPropProxyEx> prop = New<TOptionsPropProxyEx>(frame);
  prop->GetSetFunc = &FlagsGetSet;
  TRef<TFrameButtonTable> made = AllocFrameButtonTable(prop->AddFrame(), u"");
  made->SetCtrlSpace(Trunc(CICONSPACE * StylesScaleX(prop.Get())));
  prop->SetCtrl(made.Get(), nullptr);
  table = made.Get();
  return prop;
}

int32_t LargerSide(TImage* image) {
  // A picture that could not be loaded counts as size 0.
  return image ? std::max(image->Params.Size.cx, image->Params.Size.cy) : 0;
}

TRef<TOptionsProp> ConfiguredTableProp(TDrawFrame* frame, const char* config) {
  TFrameButtonTable* table = nullptr;
  TRef<TOptionsPropProxyEx> prop = TableProp(frame, table);
  ConfigButtonTable(table, TByteString(std::string_view(config)));
  return prop;
}

}  // namespace

double StrToFloatDot(const std::u16string& text) {
  if (text.empty()) return 0;
  std::u16string s = text;
  // All commas are replaced, so a thousands separator is taken as a decimal point: "1,234" is read
  // as 1.234.
  std::replace(s.begin(), s.end(), u',', u'.');
  double v = 0;
  return WideVal(s, v) == 0 ? v : 0;
}

void TOptionsPropProxyEx::SetText(const std::u16string& text) {
  TOptionsPropProxy::SetText(text);
  // The cast yields null for a check list or a drop-down button, which therefore ignore the text.
  // Other texts do not switch multiple selection back on.
  if (text == u"1")
    if (auto* table = dynamic_cast<TFrameButtonTable*>(Ctrl)) table->SetMultiSelect(false);
}

bool ConfigButtonTable(TFrameButtonTable* table, const TByteString& config) {
  if (!table || config.GetLen() == 0) return false;
  const TCommaList items = CommaList(config, ';');
  // The size has to be set first, because the button count and the positions used below depend on
  // it.
  table->SetTableSize(GetCommaEffectParam(items, TByteString(std::string_view("col"))).ToInt(),
                      GetCommaEffectParam(items, TByteString(std::string_view("row"))).ToInt());
  const TByteString used = GetCommaEffectParam(items, TByteString(std::string_view("used")));
  const int32_t count = table->GetBtnCount();
  // Characters beyond the last button are ignored, and buttons beyond the last character keep the
  // visibility they had.
  for (int32_t i = 0; i < std::min(used.GetLen(), count); ++i) {
    const TPoint p = table->IndexToColRow(i);
    switch (used.Bytes()[size_t(i)]) {
      case '0':
        table->GetButtonEx(i)->SetVisible(false);
        break;
      case '1':
        table->GetButtonEx(i)->SetVisible(true);
        break;
      case '2':
        // The function button made here is the one FlagButtons leaves out of the value.
        table->SetFuncButton(p.X, p.Y);
        break;
      default:
        break;
    }
  }
  std::vector<TRef<TImage>> sheets;
  for (const TByteString* sheet : {&BTNRES100_PNG, &BTNRES125_PNG, &BTNRES150_PNG, &BTNRES200_PNG})
    sheets.push_back(LoadPng(*sheet));
  std::vector<int32_t> map(static_cast<size_t>(count));
  // Without "icons" the buttons take the sheet cells in order, starting again after 24, which is
  // the 8 by 3 cells passed to SetButtonMap.
  for (int32_t i = 0; i < count; ++i) map[size_t(i)] = i % 24;
  const TByteString icons = GetCommaEffectParam(items, TByteString(std::string_view("icons")));
  if (icons.GetLen() > 0) {
    const TCommaList cells = CommaList(icons, '-');
    // An empty or unreadable cell becomes -1, no picture. The smaller of the two counts keeps a
    // long list from writing past the map, and buttons the list does not reach keep their default
    // cell.
    for (int32_t k = 0; k < std::min(cells.GetCount(), count); ++k) map[size_t(k)] = cells.ToInt(k, -1);
  }
  // Cell numbers past the end of a sheet are turned into no picture too.
  for (int32_t& cell : map)
    if (cell >= 24) cell = -1;
  table->SetButtonMap(std::move(sheets), 8, 3, map);
  table->SetCtrlSpace(Trunc(CICONSPACE * StylesScaleX(table)));
  return true;
}

TRef<TOptionsProp> AllocPropTimeEdit(TDrawFrame* frame) {
  TRef<TOptionsPropProxy_> prop = New<TOptionsPropProxy_>(frame);
  prop->GetSetFunc = &TimeGetSet;
  TRef<TFrameEdit> edit = AllocFrameEdit(prop->AddFrame(), u"");
  prop->SetCtrl(edit.Get(), nullptr);
  if (TSpinEditHelper* helper = GetSpinEditHelper(edit.Get())) {
    helper->SetMode(semFloat);
    // The limits are in seconds, while the stored value is in milliseconds; TimeGetSet does the
    // conversion and the clamping.
    helper->SetMinMax(0, 2147483647);
    helper->Increment = 0.5;
    helper->DecimalSeparator = u'.';
    helper->Decimals = 1;
    // Three decimals of a second are exactly one millisecond, so the edit takes no finer value
    // than the stored form can hold. One step of 0.5 is 500 stored milliseconds.
    helper->MaxDecimals = 3;
    helper->FormatWhileTyping = false;
  }
  return prop;
}

TRef<TOptionsProp> AllocPropSpinIntEdit(TDrawFrame* frame) {
  TRef<TOptionsPropProxy> prop = EditProp(frame, &SpinIntGetSet);
  auto* edit = dynamic_cast<TFrameEdit*>(prop->GetCtrl());
  if (TSpinEditHelper* helper = edit ? GetSpinEditHelper(edit) : nullptr) {
    helper->SetMode(semInt);
    helper->SetMinMax(0, 2147483647);
    helper->Increment = 1;
    helper->DecimalSeparator = u'.';
    helper->Decimals = 0;
    helper->FormatWhileTyping = false;
    // The edit starts with a number instead of an empty text.
    edit->SetText(u"0");
  }
  return prop;
}

TRef<TOptionsProp> AllocPropSliderEdit(TDrawFrame* frame) {
  return SliderProp(frame, &SliderGetSet, 0, 100, 0);
}

TRef<TOptionsProp> AllocPropSliderEdit_Percent(TDrawFrame* frame) {
  // The range is in percent as shown: 40 in the edit is stored as 0.4.
  return SliderProp(frame, &PercentGetSet, 0, 100, 0);
}

TRef<TOptionsProp> AllocPropSmoothEdit(TDrawFrame* frame) {
  // Shown as 0.1 to 200 percent, which is stored as 0.001 to 2. The minimum above zero keeps the
  // slider itself from reaching 0.
  return SliderProp(frame, &PercentGetSet, 0.1, 200, 1);
}

// Size and pictures are left to the caller, who can set them with ConfigButtonTable.
TRef<TOptionsProp> AllocPropButtonTable(TDrawFrame* frame) {
  TFrameButtonTable* table = nullptr;
  return TableProp(frame, table);
}

TRef<TOptionsProp> AllocPropClockWice(TDrawFrame* frame) {
  TFrameButtonTable* table = nullptr;
  TRef<TOptionsPropProxyEx> prop = TableProp(frame, table);
  static const TByteString* const clockwise[4] = {&CCLOCKWISE100_PNG, &CCLOCKWISE125_PNG, &CCLOCKWISE150_PNG,
                                                  &CCLOCKWISE200_PNG};
  static const TByteString* const counter[4] = {&CCOUNTERCLOCKWISE100_PNG, &CCOUNTERCLOCKWISE125_PNG,
                                                &CCOUNTERCLOCKWISE150_PNG, &CCOUNTERCLOCKWISE200_PNG};
  // With two buttons the value has two flags: "10" is the clockwise button and "01" the
  // counterclockwise one.
  table->SetTableSize(2, 1);
  TRef<TImage> cw = ScaledPng(table, clockwise);
  TRef<TImage> ccw = ScaledPng(table, counter);
  table->SetIcon(0, 0, cw.Get());
  table->SetIcon(1, 0, ccw.Get());
  // Both buttons take their size from the first picture, so the two pictures are expected to be
  // equally large.
  const int32_t m = LargerSide(cw.Get());
  table->SetButtonSize(TSize{m + CCTRLSPACE, m + CCTRLSPACE}, TSize{CCTRLSPACE, CCTRLSPACE});
  table->Format(FORMAT_REQUIRED_WIDTH);
  return prop;
}

TRef<TOptionsProp> AllocPropVariants(TDrawFrame* frame) {
  TFrameButtonTable* table = nullptr;
  TRef<TOptionsPropProxyEx> prop = TableProp(frame, table);
  // The rows follow the table from left to right and top to bottom, because the index gives both
  // the picture and the cell: 5 is column 2, row 1.
  static const TByteString* const hands[9][4] = {
      {&CHOURHANDTL_100_PNG, &CHOURHANDTL_125_PNG, &CHOURHANDTL_150_PNG, &CHOURHANDTL_200_PNG},
      {&CHOURHANDT_100_PNG, &CHOURHANDT_125_PNG, &CHOURHANDT_150_PNG, &CHOURHANDT_200_PNG},
      {&CHOURHANDTR_100_PNG, &CHOURHANDTR_125_PNG, &CHOURHANDTR_150_PNG, &CHOURHANDTR_200_PNG},
      {&CHOURHANDL_100_PNG, &CHOURHANDL_125_PNG, &CHOURHANDL_150_PNG, &CHOURHANDL_200_PNG},
      {&CHOURHANDC_100_PNG, &CHOURHANDC_125_PNG, &CHOURHANDC_150_PNG, &CHOURHANDC_200_PNG},
      {&CHOURHANDR_100_PNG, &CHOURHANDR_125_PNG, &CHOURHANDR_150_PNG, &CHOURHANDR_200_PNG},
      {&CHOURHANDBL_100_PNG, &CHOURHANDBL_125_PNG, &CHOURHANDBL_150_PNG, &CHOURHANDBL_200_PNG},
      {&CHOURHANDB_100_PNG, &CHOURHANDB_125_PNG, &CHOURHANDB_150_PNG, &CHOURHANDB_200_PNG},
      {&CHOURHANDBR_100_PNG, &CHOURHANDBR_125_PNG, &CHOURHANDBR_150_PNG, &CHOURHANDBR_200_PNG},
  };
  // Unlike the direction tables with a centre function button, none is set here, so the centre
  // cell is an ordinary choice with its own flag.
  table->SetTableSize(3, 3);
  TControlStyles* styles = table->GetControlStyles();
  int32_t m = 0;
  for (int32_t i = 0; i < 9; ++i) {
    TRef<TImage> icon = ScaledPng(table, hands[i]);
    // The picture is adapted to the style store before it is measured, so the button size fits
    // what is really shown.
    if (styles && styles->Store && icon) icon = AdaptImage(styles->Store, icon);
    if (i == 0) m = LargerSide(icon.Get());
    table->SetIcon(i % 3, i / 3, icon.Get());
  }
  table->SetButtonSize(TSize{m, m}, TSize{CCTRLSPACE, CCTRLSPACE});
  table->Format(FORMAT_REQUIRED_WIDTH);
  return prop;
}

TRef<TOptionsProp> AllocPropShapes(TDrawFrame* frame) {
  TFrameButtonTable* table = nullptr;
  TRef<TOptionsPropProxyEx> prop = TableProp(frame, table);
  static const TByteString* const shapes[3][4] = {
      {&CCIRCLE_100_PNG, &CCIRCLE_125_PNG, &CCIRCLE_150_PNG, &CCIRCLE_200_PNG},
      {&CDIAMOND_100_PNG, &CDIAMOND_125_PNG, &CDIAMOND_150_PNG, &CDIAMOND_200_PNG},
      {&CSQUARE_100_PNG, &CSQUARE_125_PNG, &CSQUARE_150_PNG, &CSQUARE_200_PNG},
  };
  // The flags follow the order of the pictures above: "010" is the diamond.
  table->SetTableSize(3, 1);
  int32_t m = 0;
  for (int32_t i = 0; i < 3; ++i) {
    TRef<TImage> icon = ScaledPng(table, shapes[i]);
    if (i == 0) m = LargerSide(icon.Get());
    table->SetIcon(i, 0, icon.Get());
  }
  table->SetButtonSize(TSize{m, m}, TSize{2 * CCTRLSPACE, 2 * CCTRLSPACE});
  table->Format(FORMAT_REQUIRED_WIDTH);
  return prop;
}

TRef<TOptionsProp> AllocPropDir_Gates(TDrawFrame* frame) {
  // All eight buttons are shown and none is a function button, so the value has eight flags, the
  // upper row first.
  return ConfiguredTableProp(frame, "col:4;row:2;used:11111111;icons:8-9-10-11-12-13-14-15");
}

TRef<TOptionsProp> AllocPropDir8Out(TDrawFrame* frame) {
  // The centre is the function button and has no picture. The value has eight flags, and the fifth
  // belongs to the button right of the centre.
  return ConfiguredTableProp(frame, "col:3;row:3;used:111121111;icons:0-1-2-3--4-5-6-7");
}

TRef<TOptionsProp> AllocPropDir8In(TDrawFrame* frame) {
  // Each button shows the picture that the outward table has on the opposite side: the top left
  // one takes cell 7 instead of 0. The flags still go by position, so both tables share one value
  // layout.
  return ConfiguredTableProp(frame, "col:3;row:3;used:111121111;icons:7-6-5-4--3-2-1-0");
}

TRef<TOptionsProp> AllocPropDir4(TDrawFrame* frame) {
  // The corners are hidden, which leaves four flags in the order top, left, right, bottom.
  // ButtonTableCrossGetSet uses another order, left before top, so the two must not be mixed for
  // one parameter.
  return ConfiguredTableProp(frame, "col:3;row:3;used:010121010;icons:-1--3--4--6-");
}

TRef<TOptionsProp> AllocPropCheckList(TDrawFrame* frame) {
  TRef<TOptionsPropProxyEx> prop = New<TOptionsPropProxyEx>(frame);
  // CheckListGetSet only walks items that exist, so the items must be added before a value is set.
  prop->GetSetFunc = &CheckListGetSet;
  TRef<TFrameCheckList> list = AllocFrameCheckList(prop->AddFrame(), u"");
  prop->SetCtrl(list.Get(), nullptr);
  return prop;
}

TRef<TOptionsProp> AllocPropComboList(TDrawFrame* frame) {
  TRef<TOptionsPropProxyEx> prop = New<TOptionsPropProxyEx>(frame);
  prop->GetSetFunc = &ComboListGetSet;
  prop->MarginRight += Trunc(CCTRLSPACE * StylesScaleX(prop.Get()));
  // The button comes from a replaceable function that may not be set. The prop is then returned
  // without a control, and callers must be ready for that.
  if (!ALLOCFRAMEBUTTON) return prop;
  TRef<TFrameButton> button = ALLOCFRAMEBUTTON(prop->AddFrame(), u"");
  if (!button) return prop;
  button->SetHSizeMode(CSM_USER);
  GetComboButtonEx(GetRootControl(prop.Get()), button.Get(), true);
  prop->SetCtrl(button.Get(), nullptr);
  return prop;
}

std::u16string EffectFloat3GetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* edit = dynamic_cast<TFrameEdit*>(ctrl);
  if (!edit) return value;
  // Needs only a plain edit without a helper. The text is rewritten with three decimals, and the
  // result is read back from it.
  if (doSet) edit->SetText(FloatToStr(StrToFloatDot(value), 3));
  return FloatToStr(StrToFloatDot(edit->GetText()), 3);
}

std::u16string ButtonTableReverseGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  // The first flag belongs to the last visible button: in the eight-way tables that is the bottom
  // right one.
  return FlagsGetSetEx(ctrl, value, doSet, true);
}

std::u16string ButtonTableCrossGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet) {
  auto* table = dynamic_cast<TFrameButtonTable*>(ctrl);
  if (!table) return value;
  // The arguments are column and row, so these are left, top, right and bottom.
  TFrameButton* arms[4] = {table->GetButtons(0, 1), table->GetButtons(1, 0), table->GetButtons(2, 1),
                           table->GetButtons(1, 2)};
  if (doSet) {
    // An empty value leaves the table as it is, whereas FlagsGetSetEx would release all its
    // buttons.
    if (value.empty()) return value;
    bool all = true;
    for (size_t k = 0; k < 4; ++k) {
      const bool on = k < value.size() && value[k] == u'1';
      if (arms[k]) arms[k]->SetPressed(on);
      all = all && on;
    }
    if (TFrameButton* centre = table->GetButtons(1, 1)) centre->SetPressed(all);
    return value;
  }
  std::u16string flags;
  // A missing arm reads as "0", so the result keeps its four characters.
  for (TFrameButton* arm : arms) flags += arm && arm->Pressed ? u'1' : u'0';
  return flags;
}

}  // namespace orv
