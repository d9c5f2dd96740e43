#pragma once
// Small drawing routines on the rows of direct bitmaps: an alpha blit from 32 onto 24 bits, brush
// tiling, one-pixel frames and brushed focus rectangles, two-colour and multi-stop gradients,
// straight lines, a pixel hit test on an image, and TImageAnimator, which cross-fades two images
// into one composed image by a phase. Control themes draw their part borders with DrawFrame.

#include <array>
#include <cstdint>
#include <span>

#include "foundation/SysObj.h"
#include "imaging/qxBitmap.h"

namespace orv {

class TImage;

// A stop of a multi-stop gradient: Pos 0 is the start edge, 1 the end edge.
struct TGradientItem {
  float Pos;
  TFColorA Color;
};
using TDynGradientArray = std::vector<TGradientItem>;

TGradientItem GradientItem(float pos, const TFColorA& color);

// d += (s - d) * a / 256 for blue, green and red; Dst must be 24-bit and Src 32-bit (otherwise an
// internal check fails and nothing is drawn). DstRect and SrcPt are clipped against both bitmaps.
void DirectBitmap_BGRA8_To_BRG8_AlphaDraw(TDirectBitmap* dst, TDirectBitmap* src, const TRect& dstRect,
                                          const TPoint& srcPt);
// Tiles level 0 of Brush over Rect, the grid anchored at Origin: a PF_BGRA8 brush on a PF_BGR8
// bitmap is blended by alpha, every other pairing copied in Dst's format (alpha included).
void FillBrush(TDirectBitmap* dst, const TRect& rect, TImage* brush, const TPoint& origin);
// One-pixel frame inside ClipRect: left and top in ColorTopLeft, right and bottom (and the three
// corners other than the top-left) in ColorBottomRight.
void DrawFrame(TDirectBitmap* dst, const TRect& rect, const TFColorA& colorTopLeft,
               const TFColorA& colorBottomRight, const TRect& clipRect);
// The one-pixel frame of Rect filled with Brush (grid at Rect's top-left), inside ClipRect.
void DrawFocusRect(TDirectBitmap* dst, const TRect& rect, TImage* brush, const TRect& clipRect);
// 1 when (X, Y) lies on the image and is not fully transparent there, else 0.
int32_t ImageHitTest(TImage* image, int32_t x, int32_t y);

// Each byte of the colour, alpha included, runs from Color1 at GradRect's top (left) edge toward
// Color2, in 16.16 steps; the last row (column) stops one step short of Color2. Only the part inside
// ClipRect and the bitmap is drawn; a clip never changes the colours of the rows it leaves.
void FillVGradient(TDirectBitmap* dst, const TRect& gradRect, const TRect& clipRect, const TFColorA& color1,
                   const TFColorA& color2);
void FillHGradient(TDirectBitmap* dst, const TRect& gradRect, const TRect& clipRect, const TFColorA& color1,
                   const TFColorA& color2);
// Two-colour gradients between neighbouring stops; Count < 0 means all items, a Count above the
// number of items is cut to it. Fewer than two stops draw nothing.
void FillVGradientList(TDirectBitmap* dst, const TRect& gradRect, const TRect& clipRect,
                       std::span<const TGradientItem> items, int32_t count);
void FillHGradientList(TDirectBitmap* dst, const TRect& gradRect, const TRect& clipRect,
                       std::span<const TGradientItem> items, int32_t count);

// A line without anti-aliasing, end points included, on a 32-bit bitmap; walked along its longer
// side so it has no gaps. Other pixel sizes fail an internal check and draw nothing.
void Bmp32_DrawLine(TDirectBitmap* dst, const TPoint& p1, const TPoint& p2, const TFColorA& color);

// One input of the animator.
struct TAniItem {
  // Held only when the caller asked the animator to keep the image.
  TRef<TImage> Image;
  // The input's pixels in PF_BGRA8: the store's own bitmap, or a copy when OwnsBitmap.
  TRef<TDirectBitmap> Bitmap;
  bool OwnsBitmap = false;
  TPoint Pos{0, 0};
};

// Cross-fades two images into one composed image. Not shared between threads.
class TImageAnimator : public TRefObject {
 public:
  void Dispose() override;

  // Index 0 is shown at phase 0, index 1 at phase 1; Pos is the input's top-left corner. With
  // KeepImage the animator holds a reference on Image until the slot is cleared.
  void SetImage(int32_t index, TImage* image, const TPoint& pos, bool keepImage);
  // Composes Canvas over the union of both inputs and wraps it in Image (which shares Canvas's
  // pixels, so the next phase changes it).
  void SetPhase(float phase);
  // An image of its own copy of the composed pixels; nil before the first SetPhase.
  TRef<TImage> GetUniqueImage();

  std::array<TAniItem, 2> Items;
  TRef<TDirectBitmap> Canvas;
  TRef<TImage> Image;
  TPoint Origin{0, 0};
  bool Smooth = false;
  bool PingPong = false;

 private:
  void ClearItem(TAniItem& item);
};

}  // namespace orv
