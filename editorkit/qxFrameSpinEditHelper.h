#pragma once
// An edit box as a numeric spin field: two stacked spin buttons, the Up and Down keys and the wheel
// step the number in the text by a fixed increment within a range (a held button repeats after 300
// ms, then every 50 ms), and Enter or leaving the box brings the text to a fixed decimal format
// (on every change too, if asked). The helper keeps no number of its own: the value is always the
// box's text. One helper per box, in its tags. Main thread only.

#include <cstdint>
#include <string>

#include "app/qxEvents.h"

namespace orv {

class TFrameEdit;

enum TSpinEditMode : uint8_t { semInt, semFloat };

constexpr uint32_t cButtonRepeatDelay = 300;
constexpr uint32_t cButtonRepeatTime = 50;

class TSpinEditHelper : public TEventHandler {
 public:
  explicit TSpinEditHelper(TFrameEdit* edit);
  void AfterConstruction() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  // Both bounds as given; the text is left alone.
  TSpinEditHelper* SetMinMax(double min, double max);
  void SetMode(TSpinEditMode mode);
  // DefaultValue (truncated) when the text is no 32-bit integer.
  int32_t GetIntValue();
  // DefaultValue when the text is no number.
  double GetFloatValue();
  // Whether Text is a number of the current mode; an empty text is one.
  bool CheckValue(const std::u16string& text);
  // 1 down, 2 up, 0 nothing.
  void PressUpDown(int32_t part);
  void UpdateEditFormat(bool clampToRange, bool force);
  // The fixed-format form of a number text.
  std::u16string ModifyValue(const std::u16string& text);

  std::u16string LastText;
  TFrameEdit* Edit;  // not owned; nil once it went
  TSpinEditMode Mode = semInt;
  double Increment = 1;
  double Min = -2147483647;
  double Max = 2147483647;
  int32_t Decimals = 2;
  double DefaultValue = 0;
  char16_t DecimalSeparator;
  int32_t MaxDecimals = 3;
  bool FormatWhileTyping = false;

 private:
  std::u16string Text();
  void WriteText(const std::u16string& text);
  void SelectAllIfFocused();
  bool EditorFocused();
};

// The box's helper, or a new one (the box gets its two spin buttons).
TSpinEditHelper* GetSpinEditHelper(TFrameEdit* edit);

}  // namespace orv
