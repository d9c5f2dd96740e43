#pragma once
// The scroll bar the program shows: a bar of the style sheet's thickness with an arrow at each end,
// a page area on each side of a draggable thumb (a styled thumb of the "scroll" item), steps that
// repeat on the window's animation pulses while an arrow or a page area is held (first after 450 ms,
// then every 50 ms), and arrows drawn dim until the pointer is over one of them. Neither the bar nor
// its thumb takes wheel events. The unit's start fills ALLOCFRAMESCROLLBAR.
//
// Parts, as hit codes: 1 and 2 the first and second arrow, 3 and 4 the page areas before and after
// the thumb, 5 the thumb, 6 the area within which a drag keeps hold.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "toolkit/qxStdFrameControls.h"
#include "toolkit/qxStyledControls.h"

namespace orv {

// Thickness in unscaled pixels.
extern int32_t DEFSCROLLSIZE;
// How far across and along the bar a drag keeps hold, in unscaled pixels.
extern int32_t MAXDISTANCEWIDE;
extern int32_t MAXDISTANCEFAR;

enum TIconState : uint8_t { is_Normal, is_Hot, is_Disabled };

class TScrollStyle : public TCustomStyle {
 public:
  using TCustomStyle::TCustomStyle;
  void Dispose() override;
  // The thickness at the style's scale.
  void Init() override;
  // The "Arrow" icon turned for arrow Index (0 left, 1 up, 2 right, 3 down), about half the
  // thickness, in the look of State; made once.
  TImage* GetIcon(int32_t index, TIconState state);

  std::array<std::array<TRef<TImage>, 3>, 4> Icons;
  int32_t ScrollSize = 16;
};

class TStyledScrollBar : public TFrameScrollBar {
 public:
  TStyledScrollBar(TDrawFrame* frame, TSide side);
  void Dispose() override;

  void DoPaint(TDrawSurface* surface) override;
  // Holding a part starts and ends its repeat.
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  // One repeat step when its time has come.
  void DoAnimate() override;
  void DoEnableChange() override;
  // The thickness is the style's.
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  // The part under the point (1 to 4), 0 on the thumb or outside.
  int32_t HitTest(int32_t x, int32_t y) override;
  void UpdateState() override;

  TRect GetPartRect(int32_t part);
  // The arrow picture of the first or second arrow and its nudge toward the arrow's end.
  TImage* GetArrowBtn(bool second, TPoint& offset);
  // Places the thumb for the position and page size.
  void Realign();
  // The thumb's drag, clamped to the track; the position follows.
  void DoThumbMove(int32_t& x, int32_t& y);
  // One step for the held part; the repeat ends when the pointer left the part or the thumb came
  // under it.
  void ProcessHitChange();
  void SetHot(bool value);

  TRef<TScrollStyle> Style;
  TRef<TStageView> ArrowView1;
  TRef<TStageView> ArrowView2;
  TRef<TStyledThumb> Thumb;
  int32_t Lock = 0;
  bool Hot = false;
  bool PaintedHot = false;
  bool PaintedEnabled = false;
  int32_t PressedPart = 0;
  int32_t PaintedPart = 0;
  TPoint MousePoint{0, 0};
  uint32_t RepeatTime = 0;
  int32_t AnimateCount = 0;
  int32_t InAnimate = 0;

 private:
  void StartAnimate();
  void StopAnimate();
  void UpdateArrowView(TRef<TStageView>& view, const TRect& part);
  bool FArrowViewsEnabled = false;
};

}  // namespace orv
