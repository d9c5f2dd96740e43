#pragma once
// The radio button the program shows: a round box (a styled thumb drawn from the "radiobtn" item's
// states, so it lights up under the pointer and while pressed) with the "CheckOpt" dot in it while
// checked, and a caption beside it. A press on the box checks the button at once; a press on the
// caption does too. The unit's start fills ALLOCFRAMERADIOBUTTON.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "toolkit/qxStdFrameControls.h"
#include "toolkit/qxStyledCheckBox.h"
#include "toolkit/qxStyledControls.h"

namespace orv {

// The box of the "radiobtn" item: one icon, the dot, for every state.
class TRadioButtonStyle : public TCheckBoxStyle {
 public:
  using TCheckBoxStyle::TCheckBoxStyle;
  std::u16string State2ID(TCheckBoxState state) override;
};

class TStyledRadioButton : public TFrameRadioButton {
 public:
  explicit TStyledRadioButton(TDrawFrame* frame);
  void Dispose() override;

  // The caption and the window's focus helper lay out and repaint; a click of the box clicks.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  // A press of the left button on the caption clicks; no mouse event of its own.
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoEnableChange() override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  // 1 on the caption, else 0: the box belongs to the thumb.
  int32_t HitTest(int32_t x, int32_t y) override;
  TFrameCaption* GetCaption() override;
  void Realign() override;
  void DoCheckedChange() override;

  void UpdateSize() { SetSize(fWidth, fHeight); }
  // The dot while checked, in the look of the enabled state.
  void UpdateDot();

  TRef<TRadioButtonStyle> Style;
  TRef<TFocusHelper> FocusHelper;
  TRef<TFrameCaption> Caption;
  TRef<TStyledThumb> Thumb;
};

}  // namespace orv
