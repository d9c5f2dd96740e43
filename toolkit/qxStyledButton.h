#pragma once
// The push button the program shows: a standard button sized by the style sheet's "btn" item (a
// default width and content margins around the caption's line), drawn in the item's state for
// what happens to it ("def", "hot", "down", "focused", "disabled"), hovered and pressed only on the
// opaque pixels of its "hittest" picture, clicked by the mouse or the space bar. The unit's start
// fills ALLOCFRAMEBUTTON.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "toolkit/qxControlStyles.h"
#include "toolkit/qxControlStylesUtils.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

// The metrics of the "btn" item, shared by every styled button; the scale enters where they are
// used.
class TButtonStyle : public TRefObject {
 public:
  explicit TButtonStyle(TStyleItem* item) : Item(item) {}
  // "def_w" (85) and "content_marg" (5 each).
  void Init();

  TRect GetContentRect(TFrameControl* control, const TSize& size);
  int32_t GetButtonW(TFrameControl* control, int32_t contentWidth);
  int32_t GetButtonH(TFrameControl* control, int32_t contentHeight);
  // The default width and the height of one line of the "def" state's font plus the margins.
  TSize GetDefaultSize(TFrameControl* control);
  TStyleState* GetState(TFrameControl* control, const std::u16string& name);
  TRef<TStageView> GetHitView(TFrameControl* control, const TSize& size);

  TStyleItem* Item;  // not owned: the sheet's
  int32_t DefW = 85;
  double LineHeight = 0;  // per unit of scale, measured once
  float ContentMargins[4] = {5, 5, 5, 5};
};

// The shared metrics of the control's "btn" item, kept in the item's tags; made for the caller
// alone when the control has no styles.
TRef<TButtonStyle> GetButtonStyle(TFrameControl* control);

class TStyledButton : public TFrameButton {
 public:
  explicit TStyledButton(TDrawFrame* frame);
  void Dispose() override;

  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoDevThemeChange() override;
  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  void DoEnableChange() override;
  // The size modes against the default size.
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  void DoFocusChange() override;
  // The space bar presses and clicks.
  void DoKeyboard(TKeyboardData* key) override;
  TFontParams GetControlFont() override;
  int32_t HitTest(int32_t x, int32_t y) override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;
  void DoCaptionChange() override;
  void DoDefaultChange() override;
  void DoPressedChange() override;
  void SetHSizeMode(TControlSizeModes mode) override;
  void SetVSizeMode(TControlSizeModes mode) override;

  // The size set again, so the size modes apply.
  void UpdateBounds();
  void UpdateState();
  void UpdateCaption();
  void NeedView();
  void SetHot(bool value);
  // The name of the state the button shows now.
  std::u16string StateName() const;

  TRef<TButtonStyle> Style;
  TStyleState* State = nullptr;  // the sheet's
  TRef<TStageView> View;
  TRef<TStageView> HitView;
  bool Hot = false;
  bool MouseDown = false;
  bool KeyDown = false;
  TRef<TFocusHelper> FocusHelper;
};

}  // namespace orv
