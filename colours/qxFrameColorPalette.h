#pragma once
// The drawn colour fields of the colour picker: a palette that shows two colour components across
// its width and height while a third stays fixed, a line along which one component varies while two
// stay fixed, and a transparent bar laid over a control that marks a value 0..1 with a caret and lets
// the user drag it. Also the routines that compute those fields. Palette positions run X from 0 at
// the left towards 1 at the right and Y from 1 at the top towards 0 at the bottom. Invalid pairs of
// colour format and parameter never throw: setters refuse them, routines assert and go on.
// Main thread only (the routines alone may run anywhere).

#include <cstdint>
#include <string>

#include "foundation/qxColorTypes.h"
#include "imaging/qxImage.h"
#include "toolkit/qxFrameControls.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

class TDirectBitmap;

enum TColorFormat : int32_t { cf_RGB, cf_HSB, cf_HSL };
enum TFixedColorParam : int32_t {
  fcp_Red,
  fcp_Green,
  fcp_Blue,
  fcp_Alpha,
  fcp_Hue,
  fcp_Saturation,
  fcp_Brightness,
  fcp_Lightness
};
// Declared for the forms that name it; nothing chooses by it.
enum THueColorMode : int32_t { cmHSV, cmHSL };

// The thinnest a colour line gets, before scaling.
constexpr TSize CMINCOLORLINESIZE{20, 20};

// Whether the parameter is a component of the format (alpha belongs to none).
bool IsColorParamOfFormat(TColorFormat format, TFixedColorParam param);
// The hue rule of palette positions: v < 0 gives -1 (no hue), v >= 1 gives 360, else v x 360.
double PaletteHue(double v);

// The palette picture of Size (PF_BGRA8, opaque) for the format, fixed parameter and fixed value.
TRef<TImage> AllocPaletteImage(TSize size, TColorFormat format, TFixedColorParam fixed, double fixedValue);
// The colour at one palette position (X, Y and the value limited to 0..1 first).
TFColor GetPaletteRGB(double x, double y, TColorFormat format, TFixedColorParam fixed, double fixedValue);
// The colour at one palette position with its hue (degrees or -1), saturation and brightness,
// whatever the format; false, with nothing written, for an invalid pair.
bool GetPaletteColorEx(TColorFormat format, TFixedColorParam fixed, TFColor& color, double& h, double& s,
                       double& b, double x, double y, double fixedValue);
// A 24-bit copy of the image's picture seen through the display's default profile (a plain copy when
// the display is sRGB); nil without a picture.
TRef<TImage> AllocColorManagedCopy(TImage* image);
// Fills a 32-bit bitmap (at least 2 x 2) with two-by-two cells of white and grey (160, 160, 160).
void FillCheckerBitmap(TDirectBitmap* bitmap);

// A palette: never narrower than 128 nor lower than it is wide.
class TFrameColorPalette : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void Dispose() override;
  void DoPaint(TDrawSurface* surface) override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  // The rectangle grown by trunc(5 x scale) on every side, so a press just outside still lands.
  int32_t HitTest(int32_t x, int32_t y) override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;

  // A fixed parameter outside the new format moves to the format's last component.
  void SetFormat(TColorFormat value);
  // Refused when the parameter is not of the format.
  void SetFixedColor(TFixedColorParam value);
  // Raises the change with the palette as data.
  void SetFixedValue(double value);
  void SetUseColorManagement(bool value);
  void UpdatePalette();

  TColorFormat GetFormat() const { return FFormat; }
  TFixedColorParam GetFixedColor() const { return FFixed; }
  double GetFixedValue() const { return FFixedValue; }
  bool GetUseColorManagement() const { return FUseColorManagement; }
  TImage* GetImage() const { return FImage.Get(); }

 private:
  TColorFormat FFormat = cf_RGB;
  TFixedColorParam FFixed = fcp_Red;
  TRef<TImage> FImage;
  TRef<TImage> FCMImage;  // the image through the display profile, made at the next paint
  double FFixedValue = 0;
  bool FUseColorManagement = false;
};

// A line of one varying component (the changed parameter) with two fixed ones.
class TFrameColorLineEx : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void Dispose() override;
  void DoPaint(TDrawSurface* surface) override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;
  // Rebuilds the picture for the control's size; none below 1 x 1.
  virtual void UpdateImage();

  // A changed parameter outside the new format moves to the format's first component.
  void SetFormat(TColorFormat value);
  void SetChangedColor(TFixedColorParam value);
  void SetFixedColor1(double value);
  void SetFixedColor2(double value);
  void SetOrientation(TOrientation value);
  void SetUseColorManagement(bool value);
  // Row 0 holds the colours along the width; every row repeats it.
  TRef<TDirectBitmap> AllocHBitmap();
  // Each row holds the colour of its height.
  TRef<TDirectBitmap> AllocVBitmap();
  // The three components of the format at a point of the line (a vertical line has 1 at the top).
  void GetValues(int32_t x, int32_t y, double& v1, double& v2, double& v3);
  // True for cf_RGB.
  bool GetRGB(int32_t x, int32_t y, TFColor& color);
  // True for cf_HSL.
  bool GetHSL(int32_t x, int32_t y, double& h, double& s, double& l);

  TOrientation GetOrientation() const { return FOrientation; }
  TColorFormat GetFormat() const { return FFormat; }
  TFixedColorParam GetChangedColor() const { return FChanged; }
  double GetFixedColor1() const { return FFixedColor1; }
  double GetFixedColor2() const { return FFixedColor2; }
  TImage* GetImage() const { return FImage.Get(); }

 private:
  TOrientation FOrientation = orHorizontal;
  TRef<TImage> FImage;
  TRef<TImage> FCMImage;
  TColorFormat FFormat = cf_RGB;
  TFixedColorParam FChanged = fcp_Red;
  double FFixedColor1 = 0;
  double FFixedColor2 = 0;
  bool FUseColorManagement = false;
};

// A transparent overlay made on a frame of the control it marks (its parent); it covers the parent
// and reaches Borders past it on each side, and follows the parent's size.
class TFrameColorBar : public TFrameControl {
 public:
  explicit TFrameColorBar(TDrawFrame* frame);
  void Dispose() override;
  // Answers the parent's size change.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoPaint(TDrawSurface* surface) override;
  // A press of the left button, or a move while it holds the capture, sets the value under it.
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  // A transparent picture of Size whose middle row is black.
  virtual TRef<TImage> AllocCaret(TSize size);

  // Negative components count as 0.
  void SetBorders(TSize value);
  // Stored as given; raises the change.
  void SetValue(double value);
  void SetOrientation(TOrientation value);
  // A square of the bar's height (horizontal) or width (vertical).
  TSize GetCaretSize();
  TRect GetCaretBounds();
  void DoChangeSize(TFrameControl* sender);

  TSize GetBorders() const { return FBorders; }
  double GetValue() const { return FValue; }
  TOrientation GetOrientation() const { return FOrientation; }

 private:
  TSize FBorders{0, 0};
  double FValue = 0;
  TRef<TImage> FCaret;
  TOrientation FOrientation = orHorizontal;
};

TRef<TFrameColorBar> AllocFrameHColorBar(TDrawFrame* frame, const std::u16string& name);
TRef<TFrameColorBar> AllocFrameVColorBar(TDrawFrame* frame, const std::u16string& name);

// The horizontal scale factor of the control's styles (1 without styles); the colour controls use
// it for vertical lengths as well and truncate the scaled lengths.
double ColorScale(TFrameControl* control);
inline int32_t ColorScaled(TFrameControl* control, int32_t v) {
  return static_cast<int32_t>(v * ColorScale(control));
}

}  // namespace orv
