#pragma once
// The check box the program shows: a square box drawn from the icons of the style sheet ("CheckBox"
// for the empty box, with "Check" or "CheckNet" over it) and a caption beside it, the box on the
// caption's left or, mirrored, on its right. The box, the caption and the gap between them take the
// mouse; the rest of the control lets it through. The unit's start fills ALLOCFRAMECHECKBOX.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "toolkit/qxStdFrameControls.h"
#include "toolkit/qxStyledControls.h"

namespace orv {

// The box of the "checkbox" item at one scale: 13 pixels square and 6 from the caption, scaled.
class TCheckBoxStyle : public TCustomStyle {
 public:
  using TCustomStyle::TCustomStyle;
  void Dispose() override;
  void Init() override;
  // The icon name of a state.
  virtual std::u16string State2ID(TCheckBoxState state);

  // The box beside a caption of that width: the box's height, whatever the text's.
  TSize GetCtrlSize(const TSize& textSize);
  // The box in a control of that width, mirrored to the right edge for right to left.
  TRect GetCtrlImageRect(int32_t width, bool r2l);
  // The caption's place beside the box, never beyond the control's edges.
  TRect GetCtrlTextRect(int32_t width, bool r2l, int32_t textWidth);
  // The state's icon at the box's size, in the palette's ink (half of it while disabled).
  TImage* GetIcon(TCheckBoxState state, bool enabled);
  // A dotted one-pixel frame.
  void DrawFocus(TDrawSurface* surface, const TRect& r);

  TRect ImageRect{0, 0, 0, 0};
  int32_t Gap = 0;
  std::array<std::array<TRef<TImage>, 3>, 2> Icons;  // by enabled, state
};

class TStyledCheckBox : public TFrameCheckBox {
 public:
  explicit TStyledCheckBox(TDrawFrame* frame);
  void Dispose() override;

  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  // The box's height; the width of box, gap and caption with AutoWidth.
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  // 2 on the box, 3 on the caption, 1 on the gap between them, else 0.
  int32_t HitTest(int32_t x, int32_t y) override;
  TFrameCaption* GetCaption() override;
  void Realign() override;
  void DoCheckedChange() override;

  void UpdateSize() { SetSize(fWidth, fHeight); }

  TRef<TCheckBoxStyle> Style;
  TRef<TFrameCaption> Caption;
  TRef<TFocusHelper> FocusHelper;
  bool Hot = false;
  bool MouseDown = false;
};

}  // namespace orv
