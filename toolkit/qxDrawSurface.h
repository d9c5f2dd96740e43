#pragma once
// The paint target every paint hook of the toolkit receives, and the small geometry that goes with
// it. TDrawSurface is abstract: a window's surface draws through the 3D layer, a test's surface into
// a bitmap; rectangles and points handed to it are in the coordinates of the frame being painted.
// TDrawSurfaceEx adds the origin and clip that the paint walk of a frame tree moves and narrows.
// TDrawTransform places a picture by an offset and two basis vectors. TBlockColors builds an
// anti-aliased rectangle with fractional edges out of whole-pixel fills, one axis at a time.

#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/ziZevod.h"

namespace orv {

class TImage;
class TTextElement;

enum TTransformMode : uint8_t {
  tm_Shift,   // translation only
  tm_Scale,   // axis-aligned scale
  tm_Affine,  // anything else
};

struct TDrawTransform {
  TFloatPoint Offset{0, 0};  // where the picture's (0, 0) lands
  TFlatVector VX{1, 0};      // the picture of the unit X vector
  TFlatVector VY{0, 1};      // the picture of the unit Y vector
  TTransformMode Mode = tm_Shift;
  TRef<TRefObject> Extra;  // an object that travels with the transform
  float Opacity = 1.0f;
  bool Nearest = false;  // sample the picture without filtering

  // Opacity 1, no filtering switch, identity placement, no Extra.
  void Reset();
  // Gives up Extra.
  void Free();
  void Shift(float dx, float dy);
  // Stores the vectors and derives Mode from them (differences below 10^-6 count as none).
  void SetVectors(const TFlatVector& vx, const TFlatVector& vy);
  void ResetVectors();
  // Offset + X·VX + Y·VY.
  TFloatPoint Pos2Point(float x, float y) const;
  // The whole-pixel box around the placed picture rectangle (0, 0, W, H).
  TRect GetAroundBox(int32_t w, int32_t h) const;
};

class TDrawSurface : public TRefObject {
 public:
  // True in the base: a surface that cannot tell paints everything.
  virtual bool IsRectVisible(const TRect& r);
  virtual void FillRect(const TRect& r, const TFColorA& color) = 0;
  // Tiles the picture over R with a tile corner at Origin, each tile drawn clipped to R.
  virtual void FillBrush(const TRect& r, TImage* image, const TPoint& origin);
  // An anti-aliased fill of a rectangle with fractional edges, made of FillRect calls whose colours
  // carry the edge pixels' coverage in their alpha.
  virtual void FillFloatRect(const TFloatRect& r, const TFColorA& color);
  virtual void TextElementOut(TTextElement* element, const TPoint& pos, const TRect& clip) = 0;
  // The picture with its top-left corner at (X, Y), clipped to Clip.
  virtual void DrawImage(TImage* image, const TRect& clip, int32_t x, int32_t y) = 0;
  virtual void DrawImageEx(TImage* image, const TRect& clip, const TDrawTransform& transform) = 0;
};

class TDrawSurfaceEx : public TDrawSurface {
 public:
  TPoint Origin{0, 0};     // where the painted frame's (0, 0) lies on the target
  TRect Clip{0, 0, 0, 0};  // the current clip, in target coordinates
};

// A colour whose alpha is scaled by a coverage in 256ths: above 255 it is left alone, otherwise
// alpha × coverage div 256.
TFColorA CoverColor(const TFColorA& color, int32_t cover);

// One axis of FillFloatRect: the whole pixels an edge pair touches and the colours of its partly
// covered first and last pixel.
struct TBlockColors {
  int32_t First = 0;       // the first pixel touched
  int32_t Last = 0;        // one past the last pixel touched
  int32_t StartCover = 0;  // coverage of the first pixel in 256ths
  int32_t EndCover = 0;    // coverage of the last pixel in 256ths
  TFColorA StartColor{};
  TFColorA MidColor{};
  TFColorA EndColor{};

  // The span from the low edge A to the high edge B; false when it touches no pixel.
  bool Init(float a, float b);
  // The colours of a span drawn in Color; false when a one-pixel span covers nothing.
  bool InitColors(const TFColorA& color);
  // Fills the span between the rows Top and Bottom with its colours scaled by VCover.
  void DrawHor(TDrawSurface* surface, int32_t top, int32_t bottom, int32_t vcover) const;
};

}  // namespace orv
