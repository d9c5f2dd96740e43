// The remaining post filters: the normal-map enlarge filter of viewport masks, and the pixelization,
// noise and motion-blur filters of the family, which nothing in the player makes.

#include <algorithm>

#include "drawing/Dev3DFilters2.h"
#include "drawing/UnsharpShaders.h"
#include "foundation/RtlRandom.h"
#include "foundation/qxBitUtils.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxGuards.h"
#include "render3d/BaseShaders.h"

namespace orv {

namespace {

// A null shader sets the renderer's operator to none, which is how the unbind guards below end a
// shader pass.
void Bind(T3DRenderer* r, TShader* shader) {
  r->SetShader(shader ? shader->GetOperator() : nullptr);
}

void Constant(T3DRenderer* r, int32_t reg, std::span<const float> values) {
  r->SetShaderConstantF(reg, values, 1, false);
}

// Each Draw below starts with this test, so the renderer, the source and the pool can be used
// without further checks; when it fails, Draw leaves the screen as it was.
bool Usable(T3DScreen* screen, TCustomTexture* source, TRenderTargetManager* pool) {
  return screen && screen->GetInited() && source && pool;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TNormalMapEnlargeFilter

void TNormalMapEnlargeFilter::Dispose() {
  CopyShader.Reset();
  TCommonFilter::Dispose();
}

void TNormalMapEnlargeFilter::Init() {
  TCommonFilter::Init();
  // Replaces the target's pixels: the strips may overlap the copy.
  if (!CopyShader && Screen) CopyShader = New<TShader>(Screen, BASEPREM1, bf_Bokeh, 1);
}

void TNormalMapEnlargeFilter::SetParams(double value, const TRect& destRect, const TFloatRect& clipRect) {
  // The limit is taken from ScreenRect's size, so ScreenRect must be current before this call; a
  // later change of ScreenRect does not limit Radius again.
  Radius = LimitBlurRadius(value, ScreenRect.Right - ScreenRect.Left, ScreenRect.Bottom - ScreenRect.Top);
  DestRect = destRect;
  ClipRect = clipRect;
}

// Works in two steps: the item and its repeated edges go into a pooled target at the corner (0,
// 0), then that target is drawn on the screen at DestRect's corner.
void TNormalMapEnlargeFilter::Draw(TCustomTexture* source, const TScreenState& state) {
  if (!Usable(Screen, source, Pool.Get())) return;
  const float m = float(Radius * 0.5);
  const float dl = float(DestRect.Left), dt = float(DestRect.Top);
  const float dw = float(DestRect.Right - DestRect.Left), dh = float(DestRect.Bottom - DestRect.Top);
  // A side is repeated where the clip edge lies inside DestRect grown by m. With Radius 20, m is
  // 10; for a DestRect starting at 100, a clip edge at 95 is above 90 and sets Left, while one at
  // 80 does not.
  TRepeatSides sides;
  sides.Left = ClipRect.Left > dl - m;
  sides.Top = ClipRect.Top > dt - m;
  sides.Right = ClipRect.Left + ClipRect.GetW() < dl + dw + m;
  sides.Bottom = ClipRect.Top + ClipRect.GetH() < dt + dh + m;

  TRef<TRenderTargetTexture> t = Pool->GetTarget(Screen);
  // Declared before the bind, so the target goes back to the pool on the early return as well as
  // after the final quad.
  const auto back = MakeScopeGuard([&] { Pool->ReturnTarget(std::move(t)); });
  if (!BindTarget(t.Get(), source->Size.cx, source->Size.cy)) return;
  {
    T3DRenderer* renderer = Screen->Renderer.Get();
    // Runs at the end of this inner block, before the last DrawQuad samples the target: a texture
    // must not be read while it is still bound for drawing.
    const auto unbind = MakeScopeGuard([&] {
      Bind(renderer, nullptr);
      Screen->SetRenderTarget(nullptr, 0, 0, false);
    });
    Bind(renderer, CopyShader.Get());
    // The item from T's top-left corner, its clipped edges repeated m pixels outward.
    DrawPart(Screen, source, RectToFloatRect(DestRect), ZERROPOINT3D, TFloatPoint{dl, dt}, UNIT3DVECTORX,
             UNIT3DVECTORY);
    DrawEdgeStrips(source, ZERROPOINT3D, ClipRect, dl, dt, m, UNIT3DVECTORX, UNIT3DVECTORY, sides);
  }
  // The viewport takes the target's size rather than DestRect's, so one scene unit stays one
  // pixel. A 512 x 256 target at (40, 20) gives the viewport (40, 20, 552, 276) over the scene
  // 0..512 by 0..256.
  const int32_t x = state.PixelRect.Left, y = state.PixelRect.Top;
  const float tw = float(t->Size.cx), th = float(t->Size.cy);
  Screen->SetScreenState(MakeState(TRect{x, y, x + t->Size.cx, y + t->Size.cy}, TFloatRect{0, 0, tw, th},
                                   TFloatSize{tw, th}, TFloatPoint{float(x), float(y)}));
  Screen->DrawQuad(t.Get(), T3DPoint{dl, dt, 0}, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, WholeOf(t.Get()));
}

// ---------------------------------------------------------------------------------------------
// TPixelizationFilter

void TPixelizationFilter::Dispose() {
  BoxShader.Reset();
  CellShader.Reset();
  TCommonFilter::Dispose();
}

void TPixelizationFilter::Init() {
  TCommonFilter::Init();
  if (!Screen) return;
  // Two parameter buffers, since the box passes fill constants 0 and 1; the cell shader reads
  // constant 0 alone.
  if (!BoxShader) BoxShader = New<TShader>(Screen, BOXBLUR, bf_One, 2);
  if (!CellShader) CellShader = New<TShader>(Screen, PIXELIZATION, bf_One, 1);
}

void TPixelizationFilter::SetParams(double value, const TRect& destRect, const TFloatRect& clipRect) {
  Radius = LimitBlurRadius(value, ScreenRect.Right - ScreenRect.Left, ScreenRect.Bottom - ScreenRect.Top);
  DestRect = destRect;
  ClipRect = clipRect;
}

// The picture goes from source to across, from across to down, and from there through the cell
// shader to the screen, so each cell takes its colour from already averaged pixels.
void TPixelizationFilter::Draw(TCustomTexture* source, const TScreenState& state) {
  if (!Usable(Screen, source, Pool.Get())) return;
  T3DRenderer* renderer = Screen->Renderer.Get();
  const int32_t w = source->Size.cx, h = source->Size.cy;
  const float r = float(Radius);
  // Two targets are needed because the second pass reads the first one's result while it writes
  // its own.
  TRef<TRenderTargetTexture> across = Pool->GetTarget(Screen);
  TRef<TRenderTargetTexture> down = Pool->GetTarget(Screen);
  const auto back = MakeScopeGuard([&] {
    Pool->ReturnTarget(std::move(down));
    Pool->ReturnTarget(std::move(across));
  });
  // A box of Radius taps along x, then along y.
  auto pass = [&](TCustomTexture* from, TRenderTargetTexture* to, float sx, float sy) {
    // A target that cannot be bound ends Draw before anything reaches the screen; the guard above
    // still returns both targets.
    if (!BindTarget(to, w, h)) return false;
    const auto unbind = MakeScopeGuard([&] {
      Bind(renderer, nullptr);
      Screen->SetRenderTarget(nullptr, 0, 0, false);
    });
    Bind(renderer, BoxShader.Get());
    // The step is one source pixel along one axis and 0 along the other: a source 200 pixels wide
    // gives (0.005, 0) for the first pass. The callers raise an empty size to 1, so the division
    // is defined.
    const float u0[2] = {sx, sy}, u1[2] = {r, r};
    Constant(renderer, 0, u0);
    Constant(renderer, 1, u1);
    Screen->DrawQuad(from, ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, WholeOf(from));
    return true;
  };
  if (!pass(source, across.Get(), 1.0f / float(std::max(w, 1)), 0)) return;
  if (!pass(across.Get(), down.Get(), 0, 1.0f / float(std::max(h, 1)))) return;
  MapOnScreen(state);
  const auto unbind = MakeScopeGuard([&] { Bind(renderer, nullptr); });
  Bind(renderer, CellShader.Get());
  // Cells across the device texture; none (a plain copy) without a radius.
  const float cells[2] = {r > 0 ? float(source->TexSize.cx) / r : 0.0f,
                          r > 0 ? float(source->TexSize.cy) / r : 0.0f};
  // A texture 1024 wide with a radius of 16 gives 64 cells across; a larger radius gives fewer and
  // larger cells.
  Constant(renderer, 0, cells);
  Screen->DrawQuad(down.Get(), ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, WholeOf(down.Get()));
}

// ---------------------------------------------------------------------------------------------
// TNoiseFilter

void TNoiseFilter::Dispose() {
  NoiseShader.Reset();
  TCommonFilter::Dispose();
}

void TNoiseFilter::Init() {
  TCommonFilter::Init();
  if (!NoiseShader && Screen) NoiseShader = New<TShader>(Screen, NOISE, bf_One, 1);
}

void TNoiseFilter::SetParams(double value, const TRect& destRect, const TFloatRect& clipRect) {
  Radius = LimitBlurRadius(value, ScreenRect.Right - ScreenRect.Left, ScreenRect.Bottom - ScreenRect.Top);
  DestRect = destRect;
  ClipRect = clipRect;
}

// Draws the source straight to the screen in one pass and takes no pooled target, though the
// shared test still requires a pool.
void TNoiseFilter::Draw(TCustomTexture* source, const TScreenState& state) {
  if (!Usable(Screen, source, Pool.Get())) return;
  T3DRenderer* renderer = Screen->Renderer.Get();
  MapOnScreen(state);
  const auto unbind = MakeScopeGuard([&] { Bind(renderer, nullptr); });
  Bind(renderer, NoiseShader.Get());
  // A radius of 4 passes 0.25, and one of 0 or below passes 0 instead of dividing by zero. The
  // three random numbers are drawn anew on each call, so the shader's input differs between two
  // draws of the same source.
  const float u0[4] = {Radius > 0 ? float(1 / Radius) : 0.0f, float(Random(10000)), float(Random(10000)),
                       float(Random(10000))};
  Constant(renderer, 0, u0);
  Screen->DrawQuad(source, ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, WholeOf(source));
}

// ---------------------------------------------------------------------------------------------
// TMotionBlurFilter

void TMotionBlurFilter::Dispose() {
  // The kept picture goes back while Pool is still held, before the base class is disposed; the
  // Reset after it drops the reference when there is no pool to take it.
  if (Kept && Pool) Pool->ReturnTarget(std::move(Kept));
  Kept.Reset();
  MotionShader.Reset();
  TCommonFilter::Dispose();
}

void TMotionBlurFilter::Init() {
  // A kept picture of the old size goes back before the pool takes a new size (and frees it).
  if (Kept && Pool && Screen) {
    const TRect r = Screen->PixelRect;
    const TSize rounded{MinPowerOf2(std::max(r.Right - r.Left, 0)),
                        MinPowerOf2(std::max(r.Bottom - r.Top, 0))};
    // When the rounded size is unchanged the kept picture stays, so a repeated Init does not
    // interrupt the trail; otherwise the next Draw starts from black.
    if (rounded.cx != Pool->Size.cx || rounded.cy != Pool->Size.cy) Pool->ReturnTarget(std::move(Kept));
  }
  TCommonFilter::Init();
  if (!MotionShader && Screen) MotionShader = New<TShader>(Screen, MOTIONBLUR, bf_Alpha, 1);
}

void TMotionBlurFilter::SetParams(double value, const TRect& destRect, const TFloatRect& clipRect) {
  // Not limited by the screen size as in the other filters: the value is a blending weight here,
  // not a distance in pixels.
  Radius = value;
  DestRect = destRect;
  ClipRect = clipRect;
}

// Each call mixes the kept picture with the source into a fresh target, which then becomes the
// kept picture, so earlier frames live on in later ones.
void TMotionBlurFilter::Draw(TCustomTexture* source, const TScreenState& state) {
  if (!Usable(Screen, source, Pool.Get())) return;
  T3DRenderer* renderer = Screen->Renderer.Get();
  const int32_t w = source->Size.cx, h = source->Size.cy;
  // Without a weight each source is taken whole.
  const double weight = Radius > 0 ? Radius : 1.0;
  if (!Kept) {
    Kept = Pool->GetTarget(Screen);
    if (!BindTarget(Kept.Get(), w, h)) return;
    // A pooled target may still hold another drawing's pixels, which would otherwise show up in
    // the first mix.
    Screen->Clear(CLA_BLACK, false);
    Screen->SetRenderTarget(nullptr, 0, 0, false);
  }
  TRef<TRenderTargetTexture> fresh = Pool->GetTarget(Screen);
  // Captures fresh by reference, so it returns whatever the variable holds at the end: the unused
  // target after a failed bind, the previous picture after the swap.
  const auto back = MakeScopeGuard([&] { Pool->ReturnTarget(std::move(fresh)); });
  if (!BindTarget(fresh.Get(), w, h)) return;
  {
    const auto unbind = MakeScopeGuard([&] {
      Bind(renderer, nullptr);
      Screen->SetRenderTarget(nullptr, 0, 0, false);
    });
    Screen->Clear(CLA_BLACK, false);
    Bind(renderer, MotionShader.Get());
    const float u[2] = {float(weight), float(1 / weight)};
    Constant(renderer, 0, u);
    // The pictures and their rectangles must stay in the same order, kept picture first, since the
    // shader receives them by position.
    TCustomTexture* both[2] = {Kept.Get(), source};
    const TFloatRect rects[2] = {WholeOf(Kept.Get()), WholeOf(source)};
    Screen->DrawColoredQuad(both, 2, rects, ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, CLA_WHITE,
                            CLA_WHITE, CLA_WHITE, CLA_WHITE);
  }
  std::swap(Kept, fresh);  // the old kept picture goes back with the guard
  MapOnScreen(state);
  Screen->DrawQuad(Kept.Get(), ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, WholeOf(Kept.Get()));
}

}  // namespace orv
