#pragma once
// Two controls of the effect editors. The button table is a grid of icon buttons where the user
// picks one direction or several; an optional function button stands for all of them (pressing it
// presses or releases every button, and it shows pressed exactly when all the others are). Icons
// come one by one or as cells of a sprite sheet chosen by the control styles' scale. The check list
// is a column of check boxes and radio buttons whose changes the list reports as its own; states and
// captions set by program are not reported.
//
// Design lengths (gaps, pads, the check list's spacing) are multiplied by the styles' horizontal
// scale and truncated when used; button sizes are window pixels. Main thread only.

#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "toolkit/qxFrameControls.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

class TImage;

class TFrameButtonTable : public TFrameControl {
 public:
  explicit TFrameButtonTable(TDrawFrame* frame);
  void Dispose() override;
  // Clicks of the buttons.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;

  // Buttons keep their index; those beyond the new count go, new ones are made. Nothing happens for
  // the same size; a negative size counts as 0.
  void SetTableSize(int32_t cols, int32_t rows);
  // Size in window pixels, Pad in design pixels added to it.
  void SetButtonSize(const TSize& size, const TSize& pad);
  void SetCtrlSpace(int32_t value);
  int32_t GetCtrlSpace() const { return CtrlSpace; }
  // Without multiple selection a click presses one button only and the function button is disabled.
  void SetMultiSelect(bool value);
  // A place outside the table leaves no function button.
  void SetFuncButton(int32_t col, int32_t row);
  TFrameButton* FunctionButton() const;
  bool IsFunctionButton(int32_t col, int32_t row) const;
  // Nil outside the table.
  TFrameButton* GetButtons(int32_t col, int32_t row) const;
  TFrameButton* GetButtonEx(int32_t index) const;
  int32_t GetBtnCount() const { return int32_t(Buttons.size()); }
  // -1 when the button is not one of the table's.
  int32_t IndexOfButton(const TRefObject* button) const;
  TPoint IndexToColRow(int32_t index) const;

  // The button shows a copy of the image (nothing for nil); the caller keeps its own.
  void SetIcon(int32_t col, int32_t row, TImage* image);
  // A copy of the button's icon; nil without one.
  TRef<TImage> GetIcon(int32_t col, int32_t row);
  // Image I on button I, for as many as both have.
  void SetIconList(const std::vector<TRef<TImage>>& images);
  // Sheets at 100, 125, 150 and 200 percent (as many as given), each of MapCols x MapRows cells;
  // IconMap gives each button index its cell (-1: none).
  void SetButtonMap(std::vector<TRef<TImage>> sheets, int32_t mapCols, int32_t mapRows,
                    const std::vector<int32_t>& iconMap);
  // The sheet for the styles' scale: 0 below 1.25, 1 below 1.5, 2 below 2, else 3; never past the
  // last sheet.
  int32_t GetMapIndex() const;

  int32_t Cols = 0;
  int32_t Rows = 0;
  std::vector<TFrameButton*> Buttons;  // row-major; the child list holds the references
  int32_t FuncIndex = -1;
  int32_t CtrlSpace;
  TSize ButtonSize;
  TSize ButtonPad{0, 0};
  bool MultiSelect = true;
  std::vector<TRef<TImage>> ButtonMap;
  int32_t MapCols = 0;
  int32_t MapRows = 0;
  std::vector<int32_t> IconMap;

 private:
  double ScaleX() const;
  void DoRealign();
  void DoInitButtons();
  void DoFreeButton(TFrameButton* button);
  void DoSetPressedAll(bool value);
  void OnChangeBtn();
  void DoUpdateButtonImage();
  // The button's image control, freed.
  void RemoveIcon(TFrameButton* button);
};

class TFrameCheckList : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void Dispose() override;
  // An item's change raised again as the list's own.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;

  // A new item at the end; nil when the toolkit has no such control.
  TFrameCheckBox* AddCheck();
  TFrameRadioButton* AddRadio();
  int32_t GetCount() const { return int32_t(Items.size()); }
  // False outside the items.
  bool GetChecked(int32_t index) const;
  // Raises no change of the list.
  void SetChecked(int32_t index, bool value);
  // Empty outside the items.
  std::u16string GetCaptions(int32_t index) const;
  // Raises no change of the list.
  void SetCaptions(int32_t index, const std::u16string& text);

  std::vector<TRef<TStdControl>> Items;  // check boxes and radio buttons, in order

 private:
  double ScaleX() const;
  void DoRealign();
  void Append(TStdControl* item);
  TFrameCaption* CaptionOf(int32_t index) const;
};

// Cuts the image into Cols x Rows equal cells, row-major, into Cells (as many as it has slots); true
// when at least one cell was made.
bool SplitButtonImage(TImage* image, int32_t cols, int32_t rows, std::vector<TRef<TImage>>& cells);

TRef<TFrameButtonTable> AllocFrameButtonTable(TDrawFrame* frame, const std::u16string& name);
TRef<TFrameCheckList> AllocFrameCheckList(TDrawFrame* frame, const std::u16string& name);

}  // namespace orv
