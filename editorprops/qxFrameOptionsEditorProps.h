#pragma once
// The editor props of the options list that are built on editor-side controls: a track bar and a
// number field, each with a parameter string ("Min", "Max", "Dec"/"Decimals" and, for the number
// field, "Def"/"Default"); a paragraph and a memo for blocks of text; a colour button; a list box.
// The simple props are in dialogs/qxFrameOptionsSimpleProps.h; the factories here follow the same scheme.
//
// Values are text: numbers with "." as the decimal point (the field shows the locale's separator),
// an empty text for "no value", the memo's lines joined as one INI value line, colours in the text
// form chosen by the options, the list box's active row as a decimal index.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "dialogs/qxFrameOptionsList.h"
#include "foundation/qxColorTypes.h"

namespace orv {

class TColorDlgHelper;
class TFrameEdit;
class TFrameListBox;
class TFrameMediaTracker;

// A slider between Min and Max; the value is the number under the thumb with at most Decimals
// decimals, or empty while nothing has been set and the thumb stands at the start.
class TOptionsPropTrackBar : public TOptionsProp {
 public:
  explicit TOptionsPropTrackBar(TDrawFrame* frame);
  std::u16string GetSet(const std::u16string& value, bool doSet) override;
  // The parameter string; what it leaves out keeps its value.
  void SetText(const std::u16string& text) override;
  bool SetParam(int32_t index, const TByteString& value) override;
  bool HasValue() override { return true; }

  TFrameMediaTracker* Tracker() const;

  double Min = 0;
  double Max = 100;
  int32_t Decimals = 0;
  bool HasValueFlag = false;
};

// A number in an edit box, clamped to Min .. Max when Min < Max and written with Decimals decimals;
// with Decimals below 0 the text is free and only its decimal separator is translated.
class TOptionsPropFloatEdit : public TOptionsProp {
 public:
  explicit TOptionsPropFloatEdit(TDrawFrame* frame);
  // The edit's changes mark a value; leaving or entering the field writes its text anew.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  std::u16string GetSet(const std::u16string& value, bool doSet) override;
  // Min, Max and Default 0 and Decimals -1, then the parameter string.
  void SetText(const std::u16string& text) override;
  bool SetParam(int32_t index, const TByteString& value) override;
  bool HasValue() override { return true; }
  // The text as a number ("." or ","), Default when it is none; clamped when Min < Max.
  double ValueToFloat(const std::u16string& text) const;

  TFrameEdit* Edit = nullptr;  // a child of the prop
  bool HasValueFlag = false;
  double Min = 0;
  double Max = 0;
  double Default = 0;
  int32_t Decimals = -1;
};

// A button showing a colour; a click opens the colour dialog. SetText takes the options
// "Color_INT", "Color_HEX" or "Color_RGB" and, after a ",", "usealpha".
class TOptionsProp_Color : public TOptionsProp {
 public:
  explicit TOptionsProp_Color(TDrawFrame* frame);
  // The stored text while no colour is defined; an empty value makes it undefined.
  std::u16string GetSet(const std::u16string& value, bool doSet) override;
  void SetText(const std::u16string& text) override;
  bool HasValue() override { return true; }

  TColorDlgHelper* Helper = nullptr;  // the button's tags hold it
  std::u16string StoredText;
  TStringColorFormat Format = cfHex;
};

// A list box of items; the value is the index of the active row (empty without one), and a value
// that is a row's index makes that row active.
class TOptionsProp_ListBox : public TOptionsProp {
 public:
  using TOptionsProp::TOptionsProp;
  std::u16string GetSet(const std::u16string& value, bool doSet) override;
  // The items as given to SetText.
  std::u16string GetText() override;
  // The items, separated by "|".
  void SetText(const std::u16string& text) override;
  bool HasValue() override { return true; }

  TFrameListBox* ListBox = nullptr;  // a child of the prop
  TCommaList Items;
};

// A track bar over 0 .. 100 with no decimals until the parameter string says otherwise.
TRef<TOptionsProp> AllocPropTrackBar(TDrawFrame* frame);
// A number field; free text until the parameter string gives Decimals.
TRef<TOptionsProp> AllocPropEditFloat(TDrawFrame* frame);
// One wrapped paragraph; the value is its text.
TRef<TOptionsProp> AllocPropTextEx(TDrawFrame* frame);
// A wrapped multi-line editor that takes the wheel; the value is its text as one INI value line.
TRef<TOptionsProp> AllocPropMemoText(TDrawFrame* frame);
// A colour button as wide as the prop.
TRef<TOptionsProp> AllocPropColorDlg(TDrawFrame* frame);
// A list box whose content takes its size and never grows wider than the box.
TRef<TOptionsProp> AllocPropListBox(TDrawFrame* frame);

}  // namespace orv
