#pragma once
// Soft edges for the scene drawer's boxes. A box whose edges are to be smoothed (or which is colour
// graded) is drawn as a textured quad through the 3D screen's anti-aliased quads: the chosen sides get
// a fringe of about one pixel that fades out. The texture is plain opaque white, so the quad shows the
// interpolated corner colours, and a grading shader the caller has bound works on white times the
// vertex colour.
//
// Main (drawing) thread only; the caller's shader, render target and screen state stay as they are.

#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxFloatTypes.h"
#include "imaging/SysBitmap.h"
#include "render3d/Dev3DApp2.h"

namespace orv {

// The size of the white bitmap and of its texture.
extern const TSize BOXANTIALIASERSIZE;

// A texture filled from a bitmap: made again from it whenever the device dropped it.
class TBoxAntiTexture : public TCustomTexture {
 public:
  using TCustomTexture::TCustomTexture;
  // The whole of SourceBitmap, copied unchanged.
  void DoUpdateTexture(TSysBitmap* target) override;

  TRef<TSysBitmap> SourceBitmap;
};

class TBoxAntialiaser : public TRefObject {
 public:
  // Makes the white bitmap and its texture on the screen, and the device texture at once.
  explicit TBoxAntialiaser(T3DScreen* screen);
  void Dispose() override;

  // The parallelogram Origin, Origin + XAxis, Origin + YAxis, Origin + XAxis + YAxis with the vertex
  // colours Color0 .. Color3 in that order. Edges picks the sides that fade: 1 left (from Origin along
  // YAxis), 2 top (along XAxis), 4 right, 8 bottom. Eye is the drawer's viewpoint.
  void Draw(const T3DPoint& origin, const T3DPoint& eye, const T3DVector& xAxis, const T3DVector& yAxis,
            const TFColorA& color0, const TFColorA& color1, const TFColorA& color2, const TFColorA& color3,
            uint8_t edges);

  TRef<TSysBitmap> WhiteBitmap;
  TRef<TBoxAntiTexture> WhiteTexture;
};

}  // namespace orv
