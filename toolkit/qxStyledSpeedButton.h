#pragma once
// The tool button the program shows, drawn from the style sheet's "spdbtn" item: a flat button
// shows no background until the pointer is over it, a checked one shows "down", and an optional
// drop-down part on the right edge carries its own arrow and raises its own click (ClickKind 2) at
// the press. The unit's start fills ALLOCFRAMESPEEDBUTTON.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "toolkit/qxStdFrameControls.h"
#include "toolkit/qxStyledControls.h"

namespace orv {

// The "spdbtn" item at one scale; lengths in pixels.
class TSpeedButtonStyle : public TCustomStyle {
 public:
  using TCustomStyle::TCustomStyle;
  void Dispose() override;
  // "def_w" and "def_h" (32 each), "drop_w" (16) and "content_marg" (5 each), scaled.
  void Init() override;

  TSize GetDefSize(bool dropDown) const;
  TSize GetCtrlSize(const TSize& contentSize, bool dropDown) const;
  TRect GetContentRect(const TSize& size, bool dropDown) const;
  // "DropDownSep" or "DropDown" at the drop-down part's size, in the palette's ink; made once.
  TImage* GetDropDownIcon(bool separator);

  int32_t DefW = 32;
  int32_t DefH = 32;
  int32_t DropW = 16;
  float ContentMargins[4] = {5, 5, 5, 5};
  std::array<TRef<TImage>, 2> DropIcons;
};

class TStyledSpeedButton : public TFrameSpeedButton {
 public:
  explicit TStyledSpeedButton(TDrawFrame* frame);
  void Dispose() override;

  // Any change of the caption sizes and places it again.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  void DoEnableChange() override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  TFontParams GetControlFont() override;
  // 0 off the opaque pixels of the "hittest" picture; 2 on the drop-down part, else 1.
  int32_t HitTest(int32_t x, int32_t y) override;
  void SetFreeSize(bool value) override;
  void SetFlatMode(bool value) override;
  void DoAutoWidthChange() override;
  void DoAutoHeightChange() override;
  void DoCheckedChange() override;
  void DoDropDownChanged() override;
  TFrameCaption* GetCaption() override;

  void UpdateSize() { SetSize(fWidth, fHeight); }
  void UpdateState();
  void UpdateCaption();
  bool IsVisualPressed() const { return Checked || (MouseDown && Hot); }
  // The name of the state shown now; empty for none (a flat button at rest).
  std::u16string StateName() const;

  TRef<TSpeedButtonStyle> Style;
  TRef<TFrameCaption> Caption;
  TStyleState* State = nullptr;  // the sheet's; nil: nothing behind the caption
  TRef<TStageView> View;
  TRef<TStageView> HitView;
  bool Hot = false;
  bool MouseDown = false;

 private:
  template <class TButton>
  friend void TrackStyledButtonMouse(TButton* button, const qxDrawFrameUtils::TMouseData* mouse);
  void NeedViews();
  void SetHot(bool value);
  TRect DropIconRect(TImage* icon) const;
};

}  // namespace orv
