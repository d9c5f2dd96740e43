#pragma once
// The framed edit box: a one-line editor inside a drawn frame, optionally with one button
// (drop-down) or two stacked buttons (spin up and down) at its right edge. Frame and buttons fade
// towards the palette's accent colour while the mouse is over them or the box has the focus; their
// pictures are made per size, fade step, press and enable state and kept while those stay. A
// repeat helper makes a held button click again and again.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "app/qxEvents.h"
#include "dialogs/qxFrameThemeUtils.h"
#include "dialogs/qxStdFrameEdit.h"
#include "imaging/qxImage.h"
#include "toolkit/qxFrameControls.h"
#include "toolkit/qxStyledControls.h"

namespace orv {

// The mask character of password fields.
extern char16_t DEFPASSCHAR;

struct TThemePartInfo {
  TRect Rect{0, 0, 0, 0};
  uint32_t Durations[2] = {30, 50};  // by target: fading out, fading in
};

struct TEditThemeInfo {
  TThemePartInfo Parts[3];  // 0 the box, 1 the lower or only button, 2 the upper button
  int32_t Count = 1;
  TRect TextRect{0, 0, 0, 0};
  TRect InnerRect{0, 0, 0, 0};
};

struct TPartState {
  TRef<TImage> Image;
  TAniState Ani;
};

class TEditStyle : public TCustomStyle {
 public:
  using TCustomStyle::TCustomStyle;
  // The box size whose text rectangle is ContentWidth x ContentHeight.
  virtual TSize GetSize(int32_t contentWidth, int32_t contentHeight, int32_t mode);
  virtual void GetThemeInfo(TEditThemeInfo& info, int32_t width, int32_t height, int32_t mode);
  // Makes the part's picture unless Image already shows this state; whether it changed.
  virtual bool UpdatePartImage(TRef<TImage>& image, int32_t part, int32_t width, int32_t height, int32_t mode,
                               float phase, bool pressed, bool enabled);

  // Takes the colours of its sheet at its scale.
  void Init() override;

  // The style outlives any one window, so it keeps colour styles of its own rather than a window's.
  TRef<TColorStyles> fColors;
};

// The style of edit boxes for these control styles, shared through the "edit" item's tags.
TRef<TEditStyle> GetEditTheme(TControlStyles* styles);

class TFrameEdit : public TFrameControl {
 public:
  explicit TFrameEdit(TDrawFrame* frame);
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoPaint(TDrawSurface* surface) override;
  int32_t DoMouseHitTest(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  void DoEnableChange() override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  void DoFocusChange() override;
  void DoAnimate() override;
  TFontParams GetControlFont() override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;

  std::u16string GetText() const { return fEdit ? fEdit->GetText() : std::u16string(); }
  void SetText(const std::u16string& text) {
    if (fEdit) fEdit->SetText(text);
  }
  void SetFont(const TFontParams& font);
  void SetFontColors(const TFontColors& colors);
  void SetAutoHeight(bool on);
  // Outside 0 .. 2: 0.
  void SetBtnMode(int32_t mode);
  void UpdateTheme();
  bool UpdateImages(bool refresh);
  void SetAniValue(int32_t part, bool hot);
  bool IsHot() const { return fFocused || fMouseOverBox || fMouseOverEdit; }
  bool IsAnimated() const;
  void ClearImages();

  TRef<TEditStyle> fStyle;
  TEditThemeInfo fInfo;
  TPartState fParts[3];
  bool fMouseOverBox = false;
  bool fMouseOverEdit = false;
  int32_t fPressedPart = -1;
  TRef<TFrameEditText> fEdit;
  bool fAutoHeight = true;
  TFontParams fFont;
  int32_t fBtnMode = 0;
  int32_t fHotPart = -1;

 private:
  void ReleasePressed();
};

TRef<TFrameEdit> AllocFrameEdit(TDrawFrame* frame, const std::u16string& name);
// True for an editor; Edit gets its parent when that is an edit box, else nil.
bool IsEditText(TRefObject* obj, TFrameEdit*& edit);

// Makes a held button of an edit box click again after Delay, then every Interval.
class TRepeatHelper : public TEventHandler {
 public:
  explicit TRepeatHelper(TFrameEdit* edit) : fEdit(edit) {}
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  TFrameEdit* fEdit;  // not owned; the box's tags hold the helper
  uint32_t fDelay = 500;
  uint32_t fInterval = 100;
  uint32_t fLastClick = 0;
  bool fActive = false;
  int32_t fPart = -1;
};

// The box's repeat helper, found or made; 0 takes the defaults REPEATDELAY and REPEATSPEED.
TRepeatHelper* SetRepeatTimes(TFrameEdit* edit, uint32_t delay, uint32_t interval);

}  // namespace orv
