#pragma once
// The two-dimensional colour picker: a square palette in a bevel, beside it a vertical colour line in
// a bevel with a pair of arrows over it, and a small ring on the palette. The line shows the palette's
// fixed component; dragging the arrows changes it, dragging the ring picks the two other components.
// The page holds no colour of its own: the ring's position, the arrows' value and the palette's fixed
// value are its state. The ring at (x, y) stands for X = x / W and Y = 1 - y / H of the palette; the
// arrows' value v for the fixed value 1 - v (the line has its 1 at the top). Main thread only.

#include <cstdint>

#include "colours/qxFrameColorPalette.h"
#include "editorkit/qxStdBevel.h"

namespace orv {

// The pictures of the colour picker, chosen by the horizontal scale factor: 200 percent from 2, 150
// from 1.5, 125 from 1.25, else 100.
enum TColorDlgImage : uint8_t { cdi_BarArrow, cdi_Circle, cdi_Pipette };
TRef<TImage> LoadColorDlgImage(TColorDlgImage kind, double scale);

// The ring on the palette (its owner). It never takes the mouse itself: it follows presses and drags
// of the left button on its owner and on any control whose mouse events it listens to.
class TFrameColorBoxCaret : public TFrameControl {
 public:
  // Made on a new frame of Owner.
  explicit TFrameColorBoxCaret(TFrameControl* owner);
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  int32_t HitTest(int32_t x, int32_t y) override;

  // Limited to the owner's area; raises the change with the ring as data when it moved.
  void SetPos(TPoint p);
  TPoint GetPos() const { return FPos; }
  // The ring picture centred on the position; empty without a picture.
  TRect GetPaintRect();
  TImage* GetImage() const { return FImage.Get(); }

 private:
  TFrameControl* FOwner;  // the parent
  TRef<TImage> FImage;
  TPoint FPos{0, 0};
  bool FDragging = false;
};

// The colour bar with a pair of arrows pointing at its parent line from both sides.
class TFrameZYLColorBar : public TFrameColorBar {
 public:
  explicit TFrameZYLColorBar(TDrawFrame* frame);
  void Dispose() override;
  TRef<TImage> AllocCaret(TSize size) override;
  TImage* GetArrow() const { return FArrow.Get(); }

 private:
  TRef<TImage> FArrow;
};

class TFrameColorPage : public TFrameControl {
 public:
  TFrameColorPage(TDrawFrame* frame, TColorFormat format, TFixedColorParam fixed);
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;

  // Programmatic changes between them raise no change of the page.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
  }
  bool IsUpdating() const { return FUpdateCount > 0; }

  TColorFormat GetColorFormat() const { return FPalette->GetFormat(); }
  TFixedColorParam GetFixedColor() const { return FPalette->GetFixedColor(); }

  // The colour's red, green and blue (alpha is ignored).
  void SetColor(const TFColorA& color);
  // Each true when the values were already in the page's format.
  bool SetRGB(const TFColor& color);
  bool SetHSB(double h, double s, double b);
  bool SetHSL(double h, double s, double l);
  // The three values in the page's format: red, green, blue fractions, or the hue as a fraction of
  // 360 with saturation and brightness or lightness.
  void SetValues(double a, double b, double c);
  // The colour under the ring, opaque.
  TFColorA GetRGB();
  // Hue (degrees or -1), saturation and brightness of the colour under the ring.
  void GetHSB(double& h, double& s, double& b);
  // The same values as GetHSB (always HSB); true.
  bool GetHSL(double& h, double& s, double& b);
  void SetUseColorManagement(bool value);

  TFrameColorLineEx* GetLine() const { return FLine; }
  TFrameZYLColorBar* GetColorBar() const { return FBar; }
  TFrameColorPalette* GetPalette() const { return FPalette; }
  TFrameColorBoxCaret* GetBoxCaret() const { return FCaret; }
  TFrameBevel* GetLineBevel() const { return FLineBevel; }
  TFrameBevel* GetPaletteBevel() const { return FPaletteBevel; }

 private:
  // The palette position of the ring and the fixed value of the arrows.
  void GetPosition(double& x, double& y, double& fixed, bool hueException);
  void MoveRing(double x, double y);

  // Held by the page's child list (the bar by the line's).
  TFrameColorLineEx* FLine = nullptr;
  TFrameBevel* FLineBevel = nullptr;
  TFrameZYLColorBar* FBar = nullptr;
  TFrameColorPalette* FPalette = nullptr;
  TFrameBevel* FPaletteBevel = nullptr;
  TFrameColorBoxCaret* FCaret = nullptr;
  int32_t FUpdateCount = 0;
  bool FUseColorManagement = false;
};

}  // namespace orv
