#pragma once
// The two plain building blocks of every dialog and panel: TFramePanel, a rectangle with a colour or
// a tiled brush, an optional one-line caption, optional clipping of its children and a mouse mode
// that swallows, passes or clicks on presses; and TFrameImage, one picture placed by an affine
// transformation (scaled, turned, sheared about a centre), with an opacity, a dimmed look while
// disabled and an optional hit test by the picture's alpha, so that only its opaque pixels take the
// mouse.
//
// A panel's text background follows its colour: children learn of a font change when the colour
// becomes visible. An image control holds a reference on its picture whether it owns it or not, so
// a picture given on loan stays valid while it is shown.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxFloatTypes.h"
#include "imaging/qxImage.h"
#include "text/qxTextElement.h"
#include "toolkit/qxDrawSurface.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

enum THAlign : uint8_t { ha_Center, ha_Left, ha_Right };
enum TControlMouseMode : uint8_t {
  cmm_Transparent,  // never hit: presses fall to what lies below
  cmm_Custom,       // hit inside the rectangle, no click of its own
  cmm_Click,        // a press of the left button clicks
};
enum TImageSetMode : uint8_t { ism_ResetTransformAndAutoSize, ism_ResetTransformOnly, ism_NoReset };
enum TDisableImageMode : uint8_t { dim_Semitransparent, dim_None };

class TFramePanel : public TFrameControl {
 public:
  explicit TFramePanel(TDrawFrame* frame);
  void Dispose() override;

  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  // With cmm_Click a press of the left button outside a capture clicks before the mouse event.
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoEnableChange() override;
  void DoAfterSetSize() override;
  TFontParams GetControlFont() override;
  int32_t HitTest(int32_t x, int32_t y) override;
  // The caption's width, else the current width.
  int32_t GetRequiredWidth() override;
  // The caption's line height, else the current height.
  int32_t GetRequiredHeight(int32_t width) override;

  // Ignored while a brush is set (the colour is then not kept) and for an equal colour.
  void SetColor(const TFColorA& color);
  // Owned: the panel takes over the caller's reference; otherwise it adds one.
  void SetBrush(TImage* image, bool owned);
  void SetCaption(const std::u16string& text);
  void SetCaptionHAlign(THAlign align);
  // The panel's own font from now on.
  void SetFont(const TFontParams& font);
  void SetClip(bool value);
  void SetMouseMode(TControlMouseMode mode) { MouseMode = mode; }
  bool GetTransClick() const { return MouseMode == cmm_Transparent; }

  // The caption measured again in the current font.
  void RecreateText();
  // The caption placed by the alignment, centred vertically; the baseline follows it.
  void RealignText();

  TRef<TImage> Brush;
  TFColorA Color = CLA_TRANSPARENT;
  std::u16string Caption;
  TFontParams Font;
  bool HasOwnFont = false;
  TRef<TTextElement> Text;
  int32_t TextX = 0;
  int32_t TextY = 0;
  bool Clip = false;
  THAlign CaptionHAlign = ha_Center;
  TControlMouseMode MouseMode = cmm_Custom;
};

class TFrameImage : public TFrameControl {
 public:
  explicit TFrameImage(TDrawFrame* frame);
  void Dispose() override;

  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoEnableChange() override;
  // HitAlpha below 1: the rectangle; 1 to 255: a visible background or the picture's alpha times
  // the opacity reaching HitAlpha; 256 and above: never.
  int32_t HitTest(int32_t x, int32_t y) override;
  virtual void SetBkColor(const TFColorA& color);

  // Owned: the control takes over the caller's reference; otherwise it adds one.
  void SetImage(TImage* image, bool owned, TImageSetMode mode);
  // The picture's point Center lands on the control's point Offset; the picture's unit vectors
  // become AxisX and AxisY. Axes that form no basis make the picture invisible.
  void SetTransformation(const TFloatPoint& offset, const TFloatPoint& center, const TFlatVector& axisX,
                         const TFlatVector& axisY);
  void SetCenter(const TFloatPoint& p);
  void SetOffset(const TFloatPoint& p);
  // Scaled by Scale about the relative anchor (CX, CY) of both control and picture.
  void ScaleImage(float scale, float cx, float cy);
  // Sized and scaled for the display's density (unless that is 1 and Force is not set).
  void ScaleByDPI(bool force);
  void ResetTransformation();
  void SetOpacity(float value);
  void SetNearest(bool value);
  void SetHitAlpha(int32_t value) { HitAlpha = value; }
  void SetDisableMode(TDisableImageMode mode);
  // The picture point under a control point.
  TFloatPoint ClientToImagePos(int32_t x, int32_t y) const;
  bool CanImageDraw() const;
  // The control pixels the picture covers.
  TRect GetAroundBox() const;
  // The picture with every alpha halved, made once per picture.
  TImage* GetDisImage();

  TRef<TImage> Image;
  TRef<TImage> DisabledImage;
  TBasis Offset{};
  TFloatPoint Center{0, 0};
  bool Transformed = false;
  bool BasisValid = false;
  TDrawTransform Transform;
  TFColorA BkColor = CLA_TRANSPARENT;
  int32_t HitAlpha = 256;
  TDisableImageMode DisableMode = dim_Semitransparent;

 private:
  // Places the transform's offset from the centre and the offset basis.
  void GetRealOrigin();
  TSize ImageSize() const { return Image ? Image->Params.Size : TSize{0, 0}; }
};

// The font with the palette's shadow ink as its text colour while the control is disabled: the
// look of the captions of disabled controls.
TFontParams DisabledTextFont(TFrameControl* control, TFontParams font);

// A panel made on the frame and named.
TRef<TFramePanel> AllocFramePanel(TDrawFrame* frame, const std::u16string& name);
// An image control made on the frame and named.
TRef<TFrameImage> AllocFrameImage(TDrawFrame* frame, const std::u16string& name);

}  // namespace orv
