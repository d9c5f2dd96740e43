#pragma once
// The toolkit's text label: one line of text in a font, aligned in the control, cut with "…" at
// the end of its reading direction when it does not fit, with child controls (small images,
// buttons) laid out before or after it on the text's baseline. Buttons, check boxes, radio buttons,
// speed buttons, tabs, list items and message boxes show their text through it.
//
// The caption follows its parent's font member by member (name, size, style, colours); a member set
// on the caption itself stops following. Whether the text reads right to left decides where "…"
// stands and which side "before" and "after" the text are. The cut is found by measuring leading
// parts of the text, doubling and then halving their length, so a text of any length costs only as
// many measurements as the logarithm of its visible part.
//
// Captions take no clicks at creation (MouseTransparent): presses go to the control below.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "text/qxTextElement.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

enum TCaptionTextAlign : uint8_t { cta_TextDefault, cta_Center, cta_Left, cta_Right };
enum TCaptionControlsAlign : uint8_t { cca_BeforeText, cca_Left, cca_Right, cca_AfterText };

// Applied to every text a caption is given (buttons remove access-key ampersands).
using TTextFilter = std::u16string (*)(const std::u16string& text);

constexpr TFontParamSet ALL_FONT_PARAMS{fp_Name, fp_Size, fp_Style, fp_Color};

class TFrameCaption : public TFrameControl {
 public:
  // The parent's font, followed in every member.
  explicit TFrameCaption(TDrawFrame* frame);
  void Dispose() override;

  // A child's size change lays the caption out again.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoDevThemeChange() override;
  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  // A press of the left button outside a capture clicks (only reached once the caption is hit).
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoAfterSetSize() override;
  void DoAddChildNotify(TFrameControl* child) override;
  void DoRemoveChildNotify(TFrameControl* child) override;
  TFontParams GetControlFont() override { return Font; }
  void DoParentFontChange(bool& changed) override;
  // 0 while MouseTransparent; else 1 on the drawn text's background.
  int32_t HitTest(int32_t x, int32_t y) override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;

  void SetText(const std::u16string& text);
  const std::u16string& GetText() const { return Text; }
  void SetTextAlign(TCaptionTextAlign align);
  void SetControlsAlign(TCaptionControlsAlign align);
  void SetTextSpace(int32_t space);
  void SetAutoEllipsis(bool value);
  // Keep names the members that go on following the parent; the others take Font's.
  void SetFont(const TFontParams& font, TFontParamSet keep);
  // SetFont with the members of Take set and every other one following the parent.
  void SetNewFont(const TFontParams& font, TFontParamSet take);
  void SetTextColor(const TFColor& color);
  void SetTextBkColor(const TFColor& color);
  // Follows the parent in every member again, from now on.
  void ResetParentFont();
  // The font the parent hands down.
  TFontParams GetParentFont() { return TFrameControl::GetControlFont(); }
  TFontSize GetFontSize();

  // The visible children's width and height; Baseline is -1 (and Descent 0) when none has one.
  TSize GetControlsSize(int32_t& baseline, int32_t& descent);
  // Places the text, the cut and the children.
  void Realign();
  void UpdateText(bool changed, bool fontChanged);
  // An image control appended as a child, sized to the picture (Owned: it takes the reference).
  TFrameImage* InsertImage(TImage* image, bool owned, bool flag);

  bool Disposing = false;
  TFontParams Font;
  TFontParamSet FontMask = ALL_FONT_PARAMS;
  std::u16string Text;
  bool R2L = false;
  TRef<TTextElement> TextElement;
  TRef<TTextElement> TruncElement;  // the leading part shown before "…"
  TRef<TTextElement> EllipsisElement;
  TPoint TextPos{0, 0};
  int32_t DrawMode = 0;  // 0 nothing, 1 the whole text, 2 the cut text with "…"
  TCaptionTextAlign TextAlign = cta_TextDefault;
  TCaptionControlsAlign ControlsAlign = cca_BeforeText;
  int32_t TextSpace = 0;
  bool AutoEllipsis = true;
  bool MouseTransparent = true;
  TTextFilter TextFilter = nullptr;

 private:
  // The step of the cut: the longest leading part that fits into FFitWidth.
  int32_t FitStep(TTextElement* sender, int32_t index, bool goForward);
  int32_t AlignRun(int32_t width, int32_t start, int32_t limit) const;
  void TakeParentFont();

  int32_t FFitWidth = 0;
  int32_t FTruncCount = 0;
};

// A caption made on the frame and named.
TRef<TFrameCaption> AllocFrameCaption(TDrawFrame* frame, const std::u16string& name);

}  // namespace orv
