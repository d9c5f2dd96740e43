#pragma once
// A numeric edit box the user can change without typing: by dragging sideways over a drag area
// (one unit per screen pixel), with the wheel, the arrow and page keys, a menu of preset values on
// a right click, a middle click or double click back to the default, and, while the edit has the
// focus, a slider with two repeating arrow buttons under it. TFloatEditHelper holds the value
// logic and lives in the edit's tags; TRepeatClickHelper repeats a held control's click on the
// window's pulses; TMouseHook makes another control's area a drag area. Main thread only.

#include <cstdint>
#include <string>

#include "app/qxEvents.h"
#include "app/qxInputTypes.h"
#include "foundation/qxSets.h"
#include "foundation/ziZevod.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

class TFloatEditHelper;
class TFrameEdit;
class TFrameImage;
class TFrameMediaTracker;
class TImage;
class TMenuDesc;
class TRepeatClickHelper;

enum TRangeElement : uint8_t { re_Track, re_Value };
using TRangeMode = TSet<TRangeElement, re_Value + 1>;
inline constexpr TRangeMode RM_NONE{};
inline constexpr TRangeMode RM_TRACK{re_Track};
inline constexpr TRangeMode RM_VALUE{re_Value};
inline constexpr TRangeMode RM_ALL{re_Track, re_Value};

using TFloatEditMenuEvent = TMethod<void(TFloatEditHelper* sender, TMenuDesc* menu)>;
using TFloatEditNotify = TMethod<void(TFloatEditHelper* sender)>;
using TRepeatEvent = TMethod<void(TRepeatClickHelper* sender, int32_t count)>;

class TFloatEditHelper : public TEventHandler {
 public:
  // Edit must be given; Host (may be nil) receives the slider.
  TFloatEditHelper(TFrameEdit* edit, TFrameControl* host);
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  // RangeMode becomes Mode only when Min < Max.
  TFloatEditHelper* SetRange(double min, double max, TRangeMode mode);
  TFloatEditHelper* SetDragArea(TFrameControl* control);
  // The edit's number; Default for a text that is none; clamped with re_Value.
  double GetValue();
  // At most Digits decimals, trailing zeros dropped.
  void SetValue(double value);
  void SetValueCheck(double value);
  std::u16string ValueAsText(char16_t separator);
  bool GetDragging() const { return Dragging; }
  TShiftState GetKShift() const { return GetKeyboardShift(KShift); }
  // The preset menu a right click on the drag area shows.
  TRef<TMenuDesc> MakePopupMenu();
  void OnRepeatClick(TRepeatClickHelper* sender, int32_t count);

  TFrameEdit* Edit;                      // nil once it went
  TFrameMediaTracker* Slider = nullptr;  // held by the host's child list while the edit has the focus
  TFrameControl* Host;
  TFrameImage* Buttons[2] = {nullptr, nullptr};  // held by the slider's child list
  TRangeMode RangeMode;
  double Min = 0;
  double Max = 100;
  TShiftState LastShift;
  TShiftState KShift;
  TFrameControl* DragArea = nullptr;  // not owned
  bool Dragging = false;
  TPoint DragStartPos{0, 0};
  double DragStartValue = 0;
  double Default = 0;
  double Step = 1;
  double PageStep = 10;
  int32_t Digits = 3;
  TFloatEditMenuEvent OnPopupMenu;
  TFloatEditMenuEvent OnMenuItem;
  TFloatEditNotify OnReset;

 private:
  void MouseDrag(qxDrawFrameUtils::TMouseData* mouse);
  void Reset();
  void MakeSlider();
  void FreeSlider();
  void LayoutSlider();
  void SliderFromValue();
  TRefObject* EditText();
};

class TRepeatClickHelper : public TEventHandler {
 public:
  TRepeatClickHelper(TFrameControl* control, int32_t firstDelay, int32_t interval);
  void AfterConstruction() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  // OnRepeat when set, else the control's click.
  void DoClick(int32_t count);

  TFrameControl* Control;  // nil once it went
  int32_t FirstDelay;
  int32_t Interval;
  uint32_t StartTime = 0;
  uint32_t NextTime = 0;
  bool Active = false;
  TRepeatEvent OnRepeat;
};

// Invisible; takes the mouse over Target less the margins.
class TMouseHook : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoRefresh(TPaintRgn& rgn) override;
  int32_t HitTest(int32_t x, int32_t y) override;
  // Follows the target's size from now on.
  void SetTarget(TFrameControl* target);

  TFrameControl* Target = nullptr;  // not owned; nil once it went
  TMargins Margins;
};

// The edit's helper, or with Create a new one; a nil Host becomes the nearest ancestor whose frame
// clips, else the topmost.
TFloatEditHelper* GetFloatEditHelper(TFrameEdit* edit, bool create, TFrameControl* host);
// The edit's helper, or with Create a new one without host whose drag area is a hook laid over
// DragControl less the margins.
TFloatEditHelper* GetFloatEditHelper2(TFrameEdit* edit, TFrameControl* dragControl, int32_t marginX,
                                      int32_t marginY, bool create);
// The arrow of a W x H button: min(W, H) - 6 columns, column c spanning rows H/2 - c to H/2 + c.
TRef<TImage> MakeArrowImage(int32_t w, int32_t h, bool left, const TFColorA& color);

}  // namespace orv
