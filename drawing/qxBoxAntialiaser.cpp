/*
 * Draws a box as a plain white textured quad whose chosen sides fade out. The constructor makes a
 * white bitmap and a texture that refills itself from it. Draw scales the box's axes to texel
 * size, builds a basis from them and passes it through the screen's CalcAntialiaseCoords to
 * DrawAntialiaseCoords. After Dispose the texture is gone and Draw does nothing.
 */
#include "drawing/qxBoxAntialiaser.h"

#include "imaging/qxPixelFormat.h"
#include "render3d/AntialiasGrid.h"

namespace orv {

const TSize BOXANTIALIASERSIZE{256, 256};

void TBoxAntiTexture::DoUpdateTexture(TSysBitmap* target) {
  if (!target || !SourceBitmap) return;
  target->AssignPixels(TRect{0, 0, SourceBitmap->Width, SourceBitmap->Height}, SourceBitmap.Get(),
                       TPoint{0, 0}, PremultiplyNone);
}

TBoxAntialiaser::TBoxAntialiaser(T3DScreen* screen) {
  WhiteBitmap = AllocSysBitmap(BOXANTIALIASERSIZE, PF_BGRA8);
  if (WhiteBitmap) WhiteBitmap->FillRect(TRect{0, 0, WhiteBitmap->Width, WhiteBitmap->Height}, CLA_WHITE);
  WhiteTexture = New<TBoxAntiTexture>(screen);
  WhiteTexture->SetSize(BOXANTIALIASERSIZE);
  WhiteTexture->SourceBitmap = WhiteBitmap;
  // SourceBitmap has to be set before this call, because DoUpdateTexture copies nothing while it
  // is null.
  WhiteTexture->GetTexture();
}

void TBoxAntialiaser::Dispose() {
  // The texture holds its own reference to the bitmap, so both are dropped here.
  WhiteBitmap.Reset();
  WhiteTexture.Reset();
  TRefObject::Dispose();
}

void TBoxAntialiaser::Draw(const T3DPoint& origin, const T3DPoint& eye, const T3DVector& xAxis,
                           const T3DVector& yAxis, const TFColorA& color0, const TFColorA& color1,
                           const TFColorA& color2, const TFColorA& color3, uint8_t edges) {
  T3DScreen* screen = WhiteTexture ? WhiteTexture->Screen : nullptr;
  if (!screen || !WhiteBitmap) return;
  // One texel spans 1/256 of each axis, so the 256-texel source rectangle spans exactly the axes.
  const T3DVector x = _3DVectorScale(xAxis, 1.0f / float(WhiteBitmap->Width));
  const T3DVector y = _3DVectorScale(yAxis, 1.0f / float(WhiteBitmap->Height));
  T3DBasis basis{};
  if (!_3DInitBasis(basis, origin, x, y, VectorProduct(x, y))) return;  // a box of no area
  TAASides sides;
  // The bits combine: edges = 5 fades left and right, and 0 leaves all four sides hard.
  if (edges & 1) sides.Include(as_Left);
  if (edges & 2) sides.Include(as_Top);
  if (edges & 4) sides.Include(as_Right);
  if (edges & 8) sides.Include(as_Bottom);
  TAntialiaseCoords coords{};
  screen->CalcAntialiaseCoords(coords, basis, sides, ZERROPOINT, eye,
                               SizeToFloatRect(TSize{WhiteBitmap->Width, WhiteBitmap->Height}));
  // Every fringe is drawn; the sides left out have fringes of no width.
  TCustomTexture* textures[1] = {WhiteTexture.Get()};
  screen->DrawAntialiaseCoords(textures, 1, coords, color0, color1, color2, color3, ALLSIDES);
}

}  // namespace orv
