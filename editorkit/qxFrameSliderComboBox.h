#pragma once
// A number in an edit box or a speed button as a slider combo: the drop-down button opens a small
// pop-up with a horizontal slider (or a vertical scroll bar), moving the slider changes the number,
// Up and Down step it, and the text keeps a fixed number of decimals within a range. The checker
// puts the last good number back when the user leaves an edit box holding text that is no number.
// Both live in the tags of their controls. Main thread only.

#include <cstdint>
#include <string>

#include "dialogs/qxFrameComboBox.h"

namespace orv {

class TFrameMediaTracker;
class TScrollHelper;

// Replaces writing into the control while the slider moves; Final is false then.
using TScrollChangeEvent =
    TMethod<void(TScrollHelper* helper, TFrameControl* slider, const std::u16string& text, bool final)>;
using TScrollPopupEvent = TMethod<void(TFrameControl* control)>;

class TScrollHelper : public TPopupHelper {
 public:
  explicit TScrollHelper(TFrameControl* root);
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  // Up and Down without any shift step the value.
  void ControlKeyboardAfter(TFrameControl* control, TKeyboardData* key) override;
  // Opens the slider below the control, or closes it when it is open.
  void Popup(TComboData* data) override;
  // Also listens to the control's changes and focus.
  TComboData* AddControl(TFrameControl* control, TFrameControl* textControl, TComboReadText readText,
                         TComboWriteText writeText, TComboSetPopupState setPopupState,
                         bool takeFocus) override;
  // Brings Text to the fixed format; true when it already was.
  virtual bool CheckValue(std::u16string& text);

  void SetDecimal(int32_t count);
  // Clamped to Min .. Max.
  void SetValue(double value);
  double GetValue();
  // The attachment's text as a number: Min for none, clamped, rounded to Decimal with
  // RoundToDecimals; Value without a reader.
  double GetValueEx(TComboData* data);
  // Clamped, formatted and written into the attachment; Value stays.
  void SetValueEx(TComboData* data, double value);
  // Value with exactly Decimal digits after a ".".
  std::u16string GetStringValue();
  TPopupForm* GetPopup();
  // Positions the tracker for Value without hearing its change.
  void UpdateValue();
  bool GetIsTracking();
  void DoClosePopup(TPopupForm* sender);
  // The slider in the pop-up ("ID_Scroller"); nil.
  TFrameControl* GetSlider();

  uint8_t Kind = 0;  // 0 media tracker, 1 vertical scroll bar, other: none
  double Value = 0;
  TFrameControl* OpenControl = nullptr;  // not owned; nil while closed
  bool LiveUpdate = false;
  int32_t Decimal = 0;
  bool Open = false;
  char16_t DecimalSeparator;
  double Min = 0;
  double Max = 100;
  double Step = 1;
  bool CheckRange = false;
  bool RoundToDecimals = false;
  TScrollChangeEvent OnChange;
  TScrollPopupEvent OnPopup;

 private:
  void OnChangeCtrlValue(TComboData* data);
  // Decimal held to what formatting can show.
  int32_t Digits() const;
  uint32_t FLastClose = 0;
  std::vector<TFrameControl*> FChanged;  // attachments changed while focused
};

class TEditNumChecker : public TEventHandler {
 public:
  TEditNumChecker(TFrameEdit* edit, TScrollHelper* helper);
  void AfterConstruction() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  TFrameEdit* Edit;       // not owned; nil once it went
  TScrollHelper* Helper;  // not owned
  std::u16string LastGood;
};

TScrollHelper* GetScrollEditButtonEx(TFrameControl* root, TFrameEdit* edit);
TScrollHelper* GetScrollEditButton(TFormServices* services, TFrameEdit* edit);
TScrollHelper* GetScrollSpeedButtonEx(TFrameControl* root, TFrameSpeedButton* button);
TScrollHelper* GetScrollSpeedButton(TFormServices* services, TFrameSpeedButton* button);
// The helper among the control's tags; nil (also for nil).
TScrollHelper* FindScrollHelper(TFrameControl* control);

}  // namespace orv
