#pragma once
// The editors of effect and transition parameters for the options list. Each gives its value as
// text in the form the effect parameters store it: a time in seconds stored as whole milliseconds,
// whole numbers, slider values, percentages stored as fractions, strings of "1" and "0" flags (one
// per button or item), and 1-based item numbers. Bad numbers never raise out of an editor: they
// count as 0 (the drop-down list's as 1).
//
// Main thread only.

#include <string>

#include "dialogs/qxFrameOptionsList.h"
#include "foundation/qxByteString.h"

namespace orv {

class TFrameButtonTable;

// The prop of the button-table, check-list and drop-down editors: the text "1" makes a button table
// select one button at a time.
class TOptionsPropProxyEx : public TOptionsPropProxy {
 public:
  using TOptionsPropProxy::TOptionsPropProxy;
  void SetText(const std::u16string& text) override;
};

// The prop of the time editor.
class TOptionsPropProxy_ : public TOptionsPropProxy {
 public:
  using TOptionsPropProxy::TOptionsPropProxy;
};

// Empty is 0; "," counts as "."; a bad number is 0.
double StrToFloatDot(const std::u16string& text);

// Configures a table from "name:value" items separated by ";" (names in any case): "col" and "row"
// the size; "used" one character per button, "0" hidden, "1" shown, "2" the function button; "icons"
// cells of the button sheets separated by "-" (empty: none). False, and nothing done, for an empty
// text.
bool ConfigButtonTable(TFrameButtonTable* table, const TByteString& config);

TRef<TOptionsProp> AllocPropTimeEdit(TDrawFrame* frame);
TRef<TOptionsProp> AllocPropSpinIntEdit(TDrawFrame* frame);
TRef<TOptionsProp> AllocPropSliderEdit(TDrawFrame* frame);
TRef<TOptionsProp> AllocPropSliderEdit_Percent(TDrawFrame* frame);
TRef<TOptionsProp> AllocPropSmoothEdit(TDrawFrame* frame);
TRef<TOptionsProp> AllocPropClockWice(TDrawFrame* frame);
TRef<TOptionsProp> AllocPropVariants(TDrawFrame* frame);
TRef<TOptionsProp> AllocPropShapes(TDrawFrame* frame);
TRef<TOptionsProp> AllocPropButtonTable(TDrawFrame* frame);
TRef<TOptionsProp> AllocPropDir_Gates(TDrawFrame* frame);
TRef<TOptionsProp> AllocPropDir8Out(TDrawFrame* frame);
TRef<TOptionsProp> AllocPropDir8In(TDrawFrame* frame);
TRef<TOptionsProp> AllocPropDir4(TDrawFrame* frame);
// The caller adds the items (TFrameCheckList::AddCheck, AddRadio).
TRef<TOptionsProp> AllocPropCheckList(TDrawFrame* frame);
// The caller fills the drop-down's items (the button's combo helper).
TRef<TOptionsProp> AllocPropComboList(TDrawFrame* frame);

// Get-set functions that no factory installs, for props made by hand.
// An edit's number with three decimals.
std::u16string EffectFloat3GetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet);
// A table's flags walked from the last row and column back.
std::u16string ButtonTableReverseGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet);
// Four flags of a 3 x 3 cross: left, top, right, bottom; the centre pressed when all four are.
std::u16string ButtonTableCrossGetSet(TFrameControl* ctrl, const std::u16string& value, bool doSet);

}  // namespace orv
