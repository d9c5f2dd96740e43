/*
 * Renders pictures into borrowed render targets and draws them back as triangles through vertex
 * buffers. Init sets the rectangle and InitCells borrows the buffers; DrawToBuffer or
 * GetEffectController then fills one through RenderInto, and tiles made by the controller draw
 * between BeginDraw and EndDraw. ClearCells gives the buffers back to their pools. The tiles share
 * the effecter's two vertex buffers, one textured and one plain, so a tile has to end its drawing
 * before another begins with the same kind.
 */
#include "drawing/Dev3DEffects2.h"

#include <algorithm>
#include <vector>

#include "foundation/qxColorTypes.h"
#include "foundation/qxGuards.h"

namespace orv {

namespace {

// The scratch texture of block copies and the largest batch of one pair of renderer copies.
constexpr int32_t kScratch = 256;
constexpr int32_t kBatch = 20;

// Clips a copy of (X, Y, W, H) to (DstX, DstY) so that both rectangles lie within Size.
bool ClipCopy(int32_t& x, int32_t& y, int32_t& w, int32_t& h, int32_t& dx, int32_t& dy, const TSize& size) {
  // Source and destination move by the same amount, so each pixel still lands where it was meant
  // to. With s = -3, d = 5, n = 10 and limit 256, under is 3 and the result is s = 0, d = 8, n =
  // 7. A copy lying wholly outside ends with n at zero or below, which the final test turns into
  // false.
  auto clip = [](int32_t& s, int32_t& d, int32_t& n, int32_t limit) {
    const int32_t under = std::max({0, -s, -d});
    s += under;
    d += under;
    n -= under;
    n = std::min({n, limit - s, limit - d});
  };
  clip(x, dx, w, size.cx);
  clip(y, dy, h, size.cy);
  return w > 0 && h > 0;
}

T3DSurface* SurfaceOf(TCustomTexture* t) {
  T3DTexture* d = t ? t->GetTexture() : nullptr;
  return d ? d->GetSurface(0) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TD3DTriController

TRef<TEffTile> TD3DTriController::AllocTile(const TRect& rect, const TPoint& pos) {
  return New<TD3DTriTile>(this, rect, pos);
}

// Dispose clears the controller's Effecter, and a controller still held by someone then answers
// with an empty viewport.
TRect TD3DTriController::GetViewport() {
  return Effecter ? Effecter->Viewport : TRect{0, 0, 0, 0};
}

// ---------------------------------------------------------------------------------------------
// TD3DTriTile

TD3DTriTile::TD3DTriTile(TD3DTriController* controller, const TRect& rect, const TPoint& pos)
    : TEffTile(controller, rect, pos), Effecter(controller ? controller->Effecter : nullptr) {}

void TD3DTriTile::BeginDraw(bool useTexture, bool colorAlpha) {
  ORV_ASSERT(VB == nullptr, "");
  ORV_ASSERT(Effecter != nullptr, "");
  // A set VB marks the tile as open. Beginning twice keeps the first buffer, and without an
  // effecter the tile stays closed, so the Add methods drop their triangles.
  if (VB || !Effecter) return;
  VB = Effecter->LockVertex(Pos.X, Pos.Y, useTexture);
  if (VB) VB->UseColors = colorAlpha;
}

void TD3DTriTile::AddTextured(const T3DPoint (&p)[3], const TFloatPoint (&t)[3], const TFColorA (&c)[3]) {
  // A tile locked without a buffer to sample has nothing to map.
  if (!VB || VB->TexCount < 1) return;
  // One texture stage is used, so each corner passes its coordinates as a span of length one.
  VB->AddSlicedTriangle(std::span<const TFloatPoint>(&t[0], 1), std::span<const TFloatPoint>(&t[1], 1),
                        std::span<const TFloatPoint>(&t[2], 1), p[0], p[1], p[2], c[0], c[1], c[2], 1);
}

void TD3DTriTile::AddPlain(const T3DPoint (&p)[3], std::span<const TFColorA> colors) {
  if (!VB || colors.size() < 3) return;
  // Without a texture stage the positions stand in for the texture coordinates.
  VB->AddTriangle3D2(colors[0], colors[1], colors[2], p[0], p[1], p[2], TFloatPoint{p[0].X, p[0].Y},
                     TFloatPoint{p[1].X, p[1].Y}, TFloatPoint{p[2].X, p[2].Y});
}

void TD3DTriTile::AddTransTriangle(std::span<const TPointInfo> points) {
  if (!VB || !Effecter || points.size() < 3) return;
  T3DPoint p[3];
  TFloatPoint t[3];
  TFColorA c[3];
  for (int k = 0; k < 3; ++k) {
    // The comparison with the edge below is exact, so a corner is moved only when its coordinate
    // equals Rect's left or top.
    float x = points[size_t(k)].X, y = points[size_t(k)].Y;
    // Drawn from two pixels past the target's left and top edges, so that no seam stays uncovered.
    if (x == float(Effecter->Rect.Left)) x -= 2;
    if (y == float(Effecter->Rect.Top)) y -= 2;
    p[k] = T3DPoint{x, y, 0};
    // Position and texture coordinate are the same moved point, so the picture is not stretched:
    // with Rect.Left at 0, a corner at x = 0 is drawn at -2 and also sampled at -2.
    t[k] = TFloatPoint{x, y};
    // A becomes the alpha of a white vertex, so it sets how opaque the corner is; the map
    // triangles below put A into the colour instead and stay opaque.
    c[k] = FColorA(255, 255, 255, TruncByte(points[size_t(k)].A));
  }
  AddTextured(p, t, c);
}

void TD3DTriTile::AddColorTriangle(std::span<const TPointInfo> points, std::span<const TFColorA> colors) {
  if (points.size() < 3) return;
  const T3DPoint p[3] = {
      {points[0].X, points[0].Y, 0}, {points[1].X, points[1].Y, 0}, {points[2].X, points[2].Y, 0}};
  AddPlain(p, colors);
}

void TD3DTriTile::AddColorTriangle3D(std::span<const T3DPointInfo> points, std::span<const TFColorA> colors) {
  if (points.size() < 3) return;
  const T3DPoint p[3] = {{points[0].X, points[0].Y, points[0].Z},
                         {points[1].X, points[1].Y, points[1].Z},
                         {points[2].X, points[2].Y, points[2].Z}};
  AddPlain(p, colors);
}

// Draws the part of the buffer under src at the place given by dst, with src's A as a grey that
// darkens the picture.
void TD3DTriTile::AddMapTriangle(std::span<const TPointInfo> src, std::span<const TPointInfo> dst) {
  if (src.size() < 3 || dst.size() < 3) return;
  const T3DPoint p[3] = {{dst[0].X, dst[0].Y, 0}, {dst[1].X, dst[1].Y, 0}, {dst[2].X, dst[2].Y, 0}};
  TFloatPoint t[3];
  TFColorA c[3];
  for (int k = 0; k < 3; ++k) {
    // Source points are made relative to the tile: x = 130 in a tile at Pos.X = 100 samples at 30.
    t[k] = TFloatPoint{src[size_t(k)].X - float(Pos.X), src[size_t(k)].Y - float(Pos.Y)};
    const uint8_t v = TruncByte(src[size_t(k)].A);
    c[k] = FColorA(v, v, v, 255);
  }
  AddTextured(p, t, c);
}

void TD3DTriTile::AddMapTriangle3D(std::span<const TPointInfo> src, std::span<const T3DPointInfo> dst) {
  if (src.size() < 3 || dst.size() < 3) return;
  const T3DPoint p[3] = {
      {dst[0].X, dst[0].Y, dst[0].Z}, {dst[1].X, dst[1].Y, dst[1].Z}, {dst[2].X, dst[2].Y, dst[2].Z}};
  TFloatPoint t[3];
  TFColorA c[3];
  for (int k = 0; k < 3; ++k) {
    // The same mapping as in AddMapTriangle; what differs is that the destination keeps its depth.
    t[k] = TFloatPoint{src[size_t(k)].X - float(Pos.X), src[size_t(k)].Y - float(Pos.Y)};
    const uint8_t v = TruncByte(src[size_t(k)].A);
    c[k] = FColorA(v, v, v, 255);
  }
  AddTextured(p, t, c);
}

void TD3DTriTile::EndDraw() {
  ORV_ASSERT(VB != nullptr, "");
  ORV_ASSERT(Effecter != nullptr, "");
  if (!VB || !Effecter) return;
  TVertexBuffer* vb = VB;
  // Cleared before the unlock, so the tile already counts as closed while the triangles are
  // painted.
  VB = nullptr;
  Effecter->UnlockVertex(vb);
}

// ---------------------------------------------------------------------------------------------
// TCustomD3DEffecter

TCustomD3DEffecter::TCustomD3DEffecter(T3DScreen* screen, TRenderTargetManager* pool)
    : Screen(screen), SharedPool(pool), OwnPool(New<TRenderTargetManager>(false, false, false)) {
  ORV_ASSERT(screen != nullptr, "");
  if (screen) {
    const TRect& r = screen->PixelRect;
    // The screen's size serves until Init gives a rectangle; an inverted rectangle counts as zero
    // wide or high. Without a screen there are no vertex buffers, and LockVertex then returns nil.
    OwnPool->SetSize(TSize{std::max(r.Right - r.Left, 0), std::max(r.Bottom - r.Top, 0)});
    TexVB = New<TVertexBuffer>(screen);
    PlainVB = New<TVertexBuffer>(screen);
  }
  Controller = New<TD3DTriController>(this);
}

void TCustomD3DEffecter::Dispose() {
  // Comes first because the targets go back to their pools, which the resets below may free. The
  // controller loses its back pointer before it is released, since others may still hold it.
  ClearCells();
  TexVB.Reset();
  PlainVB.Reset();
  CopyTexture.Reset();
  if (Controller) Controller->Effecter = nullptr;
  Controller.Reset();
  OwnPool.Reset();
  SharedPool.Reset();
  Screen = nullptr;
  TRefObject::Dispose();
}

void TCustomD3DEffecter::Init(const TRect& rect) {
  // Sizes the own pool to the rectangle, so InitCells belongs after this call.
  OwnPool->SetSize(TSize{std::max(rect.Right - rect.Left, 0), std::max(rect.Bottom - rect.Top, 0)});
  Rect = rect;
  const float xs[2] = {float(rect.Left), float(rect.Right)};
  const float ys[2] = {float(rect.Top), float(rect.Bottom)};
  Controller->Init(xs, ys);
}

void TCustomD3DEffecter::InitCells(bool twoBuffers) {
  if (!Screen) return;
  // Two buffers come from the shared pool, and without that pool nothing is borrowed. A buffer
  // already held is kept, so repeated calls do not borrow again.
  if (twoBuffers) {
    if (!SharedPool) return;
    if (!Buffer0) Buffer0 = SharedPool->GetTarget(Screen);
    if (!Buffer1) Buffer1 = SharedPool->GetTarget(Screen);
  } else if (!Buffer0) {
    Buffer0 = OwnPool->GetTarget(Screen);
  }
}

void TCustomD3DEffecter::ClearCells() {
  for (TRef<TRenderTargetTexture>* b : {&Buffer0, &Buffer1}) {
    // Moving the reference out empties the member first, so a second call finds nothing to return.
    // Each target names its owner, so the same loop serves both pools.
    TRef<TRenderTargetTexture> target = std::move(*b);
    if (!target) continue;
    // Back to the pool that lent it; a target whose pool is gone is simply let go.
    if (TRenderTargetManager* pool = target->Owner) pool->ReturnTarget(std::move(target));
  }
}

TCustomTexture* TCustomD3DEffecter::GetBuffer(int32_t index) {
  if (index == 0) return Buffer0.Get();
  if (index == 1) return Buffer1.Get();
  ORV_ASSERT_FAIL("");
  return nullptr;
}

// The buffer's top-left corner sits on Rect's, and the result is in the same coordinates as the
// viewport. With Rect.Left = 100, a buffer 200 wide and a viewport from 0 to 250, the area runs
// from 100 to 250.
TRect TCustomD3DEffecter::DrawnArea(TCustomTexture* buffer) const {
  if (!buffer) return EMPTYRECT;
  const TRect placed{Rect.Left, Rect.Top, Rect.Left + buffer->Size.cx, Rect.Top + buffer->Size.cy};
  TRect area;
  IntersectRect(area, Viewport, placed);  // EMPTYRECT when they do not meet
  return area;
}

TRect TCustomD3DEffecter::RenderInto(TRenderTargetTexture* buffer, const TFColorA& color,
                                     const TOnDrawScreen& onDrawScreen) {
  const TRect area = DrawnArea(buffer);
  T3DTexture* device = buffer && Screen ? buffer->GetTexture() : nullptr;
  // Without a buffer there is nowhere to draw: the picture must not land on the caller's target.
  if (!device) return EMPTYRECT;
  // The state is saved before the target changes. The guard below first unbinds the buffer and
  // then restores the state, also when the drawing callback throws.
  TScreenState saved{};
  Screen->StoreState(saved);
  Screen->SetRenderTarget(device, Rect.Left, Rect.Top, false);
  const auto unbind = MakeScopeGuard([&] {
    Screen->SetRenderTarget(nullptr, 0, 0, false);
    Screen->SetScreenState(saved);
  });
  // Has to follow the change of target, or it would wipe the caller's picture instead of the
  // buffer.
  Screen->Clear(color, false);
  if (onDrawScreen) onDrawScreen(TPoint{area.Left, area.Top}, TPoint{area.Right, area.Bottom});
  return area;
}

void TCustomD3DEffecter::DrawToBuffer(const TOnDrawScreen& onDrawScreen) {
  // Swapped selects which of the two buffers receives the new picture. If that buffer was not
  // borrowed, RenderInto returns at once and the callback is not run.
  RenderInto(Swapped ? Buffer1.Get() : Buffer0.Get(), CLA_TRANSPARENT, onDrawScreen);
}

TEffController* TCustomD3DEffecter::GetEffectController(const TOnDrawScreen& onDrawScreen, bool expand) {
  // The area comes back in viewport coordinates, while ExpandIfNeed wants the buffer's own: with
  // Rect.Left = 100, the span 100 to 250 becomes 0 to 150. The controller is returned even if
  // nothing could be drawn.
  const TRect area = RenderInto(Buffer0.Get(), CLA_BLACK, onDrawScreen);
  if (expand && !IsRectEmpty(area))
    ExpandIfNeed(
        Buffer0.Get(),
        TRect{area.Left - Rect.Left, area.Top - Rect.Top, area.Right - Rect.Left, area.Bottom - Rect.Top},
        false);
  return Controller.Get();
}

// The position is not used. Without a buffer the painting starts with no texture, and AddTextured
// then skips its triangles because TexCount is below one.
TVertexBuffer* TCustomD3DEffecter::LockVertex(int32_t, int32_t, bool useTexture) {
  if (useTexture) {
    if (!TexVB) return nullptr;
    TCustomTexture* textures[1] = {Buffer0.Get()};
    TexVB->BeginPaint(textures, Buffer0 ? 1 : 0);
    return TexVB.Get();
  }
  if (!PlainVB) return nullptr;
  PlainVB->BeginPaint({}, 0);
  return PlainVB.Get();
}

void TCustomD3DEffecter::UnlockVertex(TVertexBuffer* vb) {
  if (vb) vb->EndPaint();
}

void TCustomD3DEffecter::ExpandIfNeed(TCustomTexture* target, const TRect& r, bool doubling) {
  if (!target || IsRectEmpty(r)) return;
  const int32_t tw = target->Size.cx, th = target->Size.cy;
  if (!doubling) {
    // The row copy is one pixel wider once a column has been added, so the corner is filled too. A
    // picture of 150 x 100 in a 200 x 200 target copies column 149 to 150, then 151 pixels of row
    // 99 to row 100.
    int32_t rowWidth = r.Right - r.Left;
    if (r.Right < tw) {
      CopyRect(target, r.Right - 1, r.Top, 1, r.Bottom - r.Top, r.Right, r.Top);
      ++rowWidth;
    }
    if (r.Bottom < th) CopyRect(target, r.Left, r.Bottom - 1, rowWidth, 1, r.Left, r.Bottom);
    return;
  }
  // Each band copies everything repeated so far, so the repeated edge doubles up to 31 pixels.
  const int32_t n = std::min(tw - r.Right + 1, 32);
  // Steps copy 1, 2, 4, 8 and 16 columns, so after step k there are (2 << k) - 1 new ones. With 10
  // free columns n is 11 and the loop stops after 7. The extra one in n can let a step reach a
  // column too far, which ClipCopy cuts off.
  for (int32_t k = 0; (2 << k) - 1 <= n; ++k)
    CopyRect(target, r.Right - 1, r.Top, 1 << k, r.Bottom - r.Top, r.Right - 1 + (1 << k), r.Top);
  const int32_t m = std::min(th - r.Bottom + 1, 32);
  // The rows take in the columns just added, which fills the corner; the part of n beyond the
  // target's right edge is clipped. The columns therefore have to be done first.
  for (int32_t k = 0; (2 << k) - 1 <= m; ++k)
    CopyRect(target, r.Left, r.Bottom - 1, r.Right - r.Left + n, 1 << k, r.Left, r.Bottom - 1 + (1 << k));
}

void TCustomD3DEffecter::CopyRect(TCustomTexture* target, int32_t x, int32_t y, int32_t w, int32_t h,
                                  int32_t dstX, int32_t dstY) {
  if (!Screen || !target) return;
  if (!CopyTexture)
    CopyTexture = New<TRenderTargetTexture>(Screen, TSize{kScratch, kScratch}, false, false, false);
  T3DSurface* surface = SurfaceOf(target);
  T3DSurface* scratch = SurfaceOf(CopyTexture.Get());
  T3DRenderer* renderer = Screen->Renderer.Get();
  // A missing device surface makes the copy a silent no-op.
  if (!surface || !scratch || !renderer) return;
  if (!ClipCopy(x, y, w, h, dstX, dstY, target->Size)) return;

  std::vector<TRect> sources, scratches, dests;
  int32_t freeW = kScratch, freeH = kScratch;
  // The whole batch is read into the scratch texture before any of it is written back, because
  // source and destination are the same surface. Afterwards the scratch area counts as empty
  // again.
  auto flush = [&] {
    if (!sources.empty()) {
      const int32_t n = int32_t(sources.size());
      renderer->CopyRects(surface, scratch, sources, scratches, n);
      renderer->CopyRects(scratch, surface, scratches, dests, n);
    }
    sources.clear();
    scratches.clear();
    dests.clear();
    freeW = freeH = kScratch;
  };
  // Pieces are at most 256 x 256, so each fits an empty scratch texture. A copy of 1 x 600 gives
  // heights 256, 256 and 88, which stand side by side at scratch x = 0, 1 and 2 and go out as one
  // batch.
  for (int32_t by = 0; by < h; by += kScratch) {
    const int32_t ph = std::min(kScratch, h - by);
    for (int32_t bx = 0; bx < w; bx += kScratch) {
      const int32_t pw = std::min(kScratch, w - bx);
      // Tested before the piece is placed. A 256 x 256 piece uses up the free height, so whatever
      // follows it starts a new batch.
      if (pw > freeW || ph > freeH) flush();
      // Each piece takes a full strip off the free area, a column or a row, so the next one starts
      // right of or below it and cannot overlap.
      const int32_t sx = kScratch - freeW, sy = kScratch - freeH;
      // Tall pieces line up side by side, the others one below the other.
      if (pw < ph)
        freeW -= pw;
      else
        freeH -= ph;
      sources.push_back(TRect{x + bx, y + by, x + bx + pw, y + by + ph});
      scratches.push_back(TRect{sx, sy, sx + pw, sy + ph});
      dests.push_back(TRect{dstX + bx, dstY + by, dstX + bx + pw, dstY + by + ph});
      if (int32_t(sources.size()) == kBatch) flush();
    }
  }
  // Sends the pieces left over from the last batch that was not full.
  flush();
}

}  // namespace orv
