/*
 * Blurs a picture with a seven-weight Gaussian kernel, split into horizontal and vertical passes
 * that swap between pooled render targets, and holds the mappings and edge strips a filter needs
 * around that. Init sizes the pools and creates the shaders, SetParams stores the item and its
 * radius, and Draw then keeps the caller's screen state, which the passes onto the screen read.
 * The fast way is one pair of passes at the source's own resolution. The full way first shrinks
 * the picture to half size, blurs it in rounds of doubling step and draws the last pass back at
 * twice the size. With repeats, the edges of the clip are stretched outward first, so that the
 * blur finds picture there instead of transparency.
 */
#include "drawing/Dev3DFilters2.h"

#include <algorithm>
#include <cmath>

#include "drawing/UnsharpShaders.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxGuards.h"

namespace orv {

namespace Dev3DFilters2 {

TCommonFilter::TCommonFilter(T3DScreen* screen) : Screen(screen) {}

void TCommonFilter::Dispose() {
  Pool.Reset();
  Screen = nullptr;
  TRefObject::Dispose();
}

// May be called again after a size change: an existing pool is kept and just resized. The
// rectangle is moved to start at zero, and without a screen it is empty, which makes the blur's
// Draw return early.
void TCommonFilter::Init() {
  const TRect r = Screen ? Screen->PixelRect : TRect{0, 0, 0, 0};
  ScreenRect = TRect{0, 0, std::max(r.Right - r.Left, 0), std::max(r.Bottom - r.Top, 0)};
  if (!Pool) Pool = New<TRenderTargetManager>(true, false, true);
  Pool->SetSize(TSize{ScreenRect.Right, ScreenRect.Bottom});
}

TScreenState TCommonFilter::MakeState(const TRect& target, const TFloatRect& scene, const TFloatSize& size,
                                      const TFloatPoint& origin) {
  return TScreenState{target, scene, size, origin, 0, 0};
}

TScreenState TCommonFilter::IdentityState(int32_t w, int32_t h) {
  return MakeState(TRect{0, 0, w, h}, TFloatRect{0, 0, float(w), float(h)}, TFloatSize{float(w), float(h)},
                   TFloatPoint{0, 0});
}

TFloatRect TCommonFilter::WholeOf(TCustomTexture* t) {
  return TFloatRect{0, 0, float(t->Size.cx), float(t->Size.cy)};
}

// The pivot is the source point that lands on the origin, and the axes scale the distance from it.
// With an axis of 0.5, a point 100 source pixels right of the pivot lands 50 units right of the
// origin.
void TCommonFilter::DrawPart(T3DScreen* screen, TCustomTexture* source, const TFloatRect& part,
                             const T3DPoint& origin, const TFloatPoint& pivot, const T3DVector& ax,
                             const T3DVector& ay) {
  TCustomTexture* textures[1] = {source};
  screen->DrawColoredQuad(textures, 1, std::span<const TFloatRect>(&part, 1), origin, pivot, ax, ay,
                          CLA_WHITE, CLA_WHITE, CLA_WHITE, CLA_WHITE);
}

// On true the target stays bound and the caller has to unbind it before sampling it; on false
// nothing was bound. Clearing to transparent keeps whatever the next draw does not cover out of
// the blur.
bool TCommonFilter::BindTarget(TRenderTargetTexture* target, int32_t w, int32_t h) {
  T3DTexture* t = target ? target->GetTexture() : nullptr;
  if (!t) return false;
  Screen->SetRenderTarget(t, 0, 0, false);
  Screen->Clear(CLA_TRANSPARENT, false);
  Screen->SetScreenState(IdentityState(w, h));
  return true;
}

// Takes just the top left corner from the caller's state; the size is the whole screen's, so one
// unit stays one pixel.
void TCommonFilter::MapOnScreen(const TScreenState& caller) {
  const int32_t x = caller.PixelRect.Left, y = caller.PixelRect.Top;
  const int32_t w = ScreenRect.Right - ScreenRect.Left, h = ScreenRect.Bottom - ScreenRect.Top;
  Screen->SetScreenState(MakeState(TRect{x, y, x + w, y + h}, RectToFloatRect(ScreenRect),
                                   TFloatSize{float(w), float(h)}, TFloatPoint{float(x), float(y)}));
}

// Maps the clip rectangle, moved by the caller's corner, to whole pixels. Width and height are
// rounded apart from the position, so moving the item by a fraction of a pixel does not change the
// size of the target.
void TCommonFilter::MapForEditor(const TScreenState& caller) {
  const float x = float(caller.PixelRect.Left), y = float(caller.PixelRect.Top);
  const float cw = ClipRect.GetW(), ch = ClipRect.GetH();
  const int32_t left = int32_t(std::nearbyint(ClipRect.Left + x));
  const int32_t top = int32_t(std::nearbyint(ClipRect.Top + y));
  const TRect target{left, top, left + int32_t(std::nearbyint(cw)), top + int32_t(std::nearbyint(ch))};
  Screen->SetScreenState(MakeState(target, TFloatRect{0, 0, cw, ch}, TFloatSize{cw, ch}, TFloatPoint{x, y}));
}

// Each strip takes the two outermost pixels of the clip and stretches them over a band R wide. DL
// and DT are subtracted from the clip's position in the target, and the left and top bands start a
// further R outside it. A corner is filled when both sides that meet there are repeated. The test
// below is negated so that a NaN width leaves too.
void TCommonFilter::DrawEdgeStrips(TCustomTexture* source, const T3DPoint& o, const TFloatRect& clip,
                                   float dl, float dt, float r, const T3DVector& axisX,
                                   const T3DVector& axisY, TRepeatSides sides) {
  if (!(r > 0)) return;  // strips of no width
  // The clip in source pixels (the strips' texels) and in the working target's units (where they go).
  const TFloatRect& c = ClipRect;
  const float cl = clip.Left, ct = clip.Top, cr = clip.Right, cb = clip.Bottom;
  // Two source pixels scaled by R / 2 cover exactly R units: for R = 12 each pixel becomes 6 wide.
  const T3DVector stretchX{r / 2, 0, 0}, stretchY{0, r / 2, 0};
  auto strip = [&](float x, float y, float w, float h, float ox, float oy, const T3DVector& ax,
                   const T3DVector& ay) {
    DrawPart(Screen, source, TFloatRect{x, y, x + w, y + h}, T3DPoint{o.X + ox, o.Y + oy, o.Z},
             TFloatPoint{x, y}, ax, ay);
  };
  if (sides.Left) strip(c.Left, c.Top, 2, c.GetH(), cl - dl - r, ct - dt, stretchX, axisY);
  if (sides.Top) strip(c.Left, c.Top, c.GetW(), 2, cl - dl, ct - dt - r, axisX, stretchY);
  if (sides.Right) strip(c.Right - 2, c.Top, 2, c.GetH(), cr - dl, ct - dt, stretchX, axisY);
  if (sides.Bottom) strip(c.Left, c.Bottom - 2, c.GetW(), 2, cl - dl, cb - dt, axisX, stretchY);
  if (sides.Left && sides.Top) strip(c.Left, c.Top, 2, 2, cl - dl - r, ct - dt - r, stretchX, stretchY);
  if (sides.Right && sides.Top) strip(c.Right - 2, c.Top, 2, 2, cr - dl, ct - dt - r, stretchX, stretchY);
  if (sides.Left && sides.Bottom) strip(c.Left, c.Bottom - 2, 2, 2, cl - dl - r, cb - dt, stretchX, stretchY);
  if (sides.Right && sides.Bottom)
    strip(c.Right - 2, c.Bottom - 2, 2, 2, cr - dl, cb - dt, stretchX, stretchY);
}

}  // namespace Dev3DFilters2

// Caps the radius at twice the longer side: 5000 on a 1920 x 1080 picture becomes 3840. The zero
// in the maximum keeps negative sizes from giving a negative limit.
double LimitBlurRadius(double radius, int32_t w, int32_t h) {
  if (!(radius > 0)) return 0;  // NaN too
  return std::min(radius, 2.0 * std::max({w, h, 0}));
}

namespace {

// The seven weights of the kernel, outer to centre; they sum to 1.
constexpr float kGauss[4] = {0.065722f, 0.108356f, 0.17865f, 0.294544f};
// Radii below this count as none.
constexpr double kMinRadius = 1e-5;

const T3DPoint kZero3D{0, 0, 0};
const T3DVector kUnitX{1, 0, 0};
const T3DVector kUnitY{0, 1, 0};

}  // namespace

void TBlurFilter::Dispose() {
  GaussHorShader.Reset();
  GaussVertShader.Reset();
  GaussMixShader.Reset();
  HalfPool.Reset();
  TCommonFilter::Dispose();
}

void TBlurFilter::Init() {
  TCommonFilter::Init();
  if (!HalfPool) HalfPool = New<TRenderTargetManager>(true, false, true);
  // Whole-number halving drops an odd pixel: a width of 1365 gives 682.
  HalfPool->SetSize(TSize{ScreenRect.Right / 2, ScreenRect.Bottom / 2});
  if (!Screen) return;
  if (!GaussHorShader) GaussHorShader = New<TShader>(Screen, GAUSSBLURHOR7, bf_One, 2);
  if (!GaussVertShader) GaussVertShader = New<TShader>(Screen, GAUSSBLURVERT7, bf_One, 2);
  if (!GaussMixShader) GaussMixShader = New<TShader>(Screen, GAUSSMIX, bf_One, 1);
}

// The radius is stored halved, because the full schedule blurs a half-size copy: 20 is kept as 10
// texels. The radius tests in the other methods refer to this halved value.
void TBlurFilter::SetParams(double radius, const TRect& destRect, const TFloatRect& clipRect,
                            bool withRepeats, bool fast, bool inEditor) {
  Radius = radius * 0.5;
  DestRect = destRect;
  ClipRect = clipRect;
  WithRepeats = withRepeats;
  Fast = fast;
  InEditor = inEditor;
}

double TBlurFilter::RadiusBound() const {
  // Beyond 7 x 2^limit texels the picture is spread over the whole screen already.
  const double side = std::max(ScreenRect.Right - ScreenRect.Left, ScreenRect.Bottom - ScreenRect.Top);
  // The size test keeps the logarithm from going below zero and from seeing a zero side. For a
  // side of 1920, 3840 / 7 is about 548.6, the limit is 9 and the bound is 7 x 512 = 3584.
  const int32_t limit = side * 2 >= 7 ? int32_t(std::floor(std::log2(side * 2 / 7))) : 0;
  return std::ldexp(7.0, limit);
}

// Splits the radius into N full rounds and the weight W of a last one. Radius 20 gives log2(20 /
// 7), about 1.51, so N = 2 and W = 0.51: full rounds at steps 1 and 2, then one at step 4 with
// about half weight. Radius 4 gives N = 0 and W = 0.5. The weight grows from 0 to 1 before the
// next round is added, so the blur does not jump as the radius is animated.
void TBlurFilter::GetLevels(double radius, int32_t& n, float& w) const {
  radius = std::min(radius, RadiusBound());  // an infinite radius too; NaN stays NaN
  if (radius > 7) {
    const double l = std::log2(radius / 7);
    n = int32_t(l);
    w = float(l - n);
    // An exact doubling such as radius 14 needs no extra round: it keeps N = 1 and runs the last
    // round, at step 2, with full weight.
    if (w > 0)
      ++n;
    else
      w += 1;
  } else {
    n = 0;
    w = radius > 1 ? float((radius - 1) / 6) : 0.0f;
  }
}

// The width of the repeated border. DrawWithRepeats places the content by it and LastPivot finds
// the content by it, so both have to use this same value.
double TBlurFilter::GetEffectiveRadius() const {
  if (!(Radius > 0)) return 0;  // NaN and negative radii too
  return std::min(Radius, RadiusBound());
}

bool TBlurFilter::BindTarget(TRenderTargetTexture* target) {
  return TCommonFilter::BindTarget(target, ScreenRect.Right, ScreenRect.Bottom);
}

void TBlurFilter::SetOnScreenMapping() {
  MapOnScreen(ScreenState);
}

void TBlurFilter::SetEditorMapping() {
  MapForEditor(ScreenState);
}

// Where the item's top left corner lies in the half-size picture: behind the border with repeats,
// otherwise centred. The centring, truncation included, must equal the origin used in
// DrawNoRepeats, or the result shifts against the item. An item 200 wide in a half picture of 960
// starts at (960 - 100) / 2 = 430.
TFloatPoint TBlurFilter::LastPivot(TCustomTexture* half) const {
  if (WithRepeats) {
    const float r = float(GetEffectiveRadius());
    return TFloatPoint{r, r};
  }
  const double hw = (DestRect.Right - DestRect.Left) * 0.5, hh = (DestRect.Bottom - DestRect.Top) * 0.5;
  return TFloatPoint{float(std::trunc((half->Size.cx - hw) * 0.5)),
                     float(std::trunc((half->Size.cy - hh) * 0.5))};
}

// A nil target means the screen, through the editor's or the normal mapping. Source and target
// must be different textures, since the target is cleared before the source is sampled.
void TBlurFilter::GaussBlurPass(TCustomTexture* source, TRenderTargetTexture* target, bool vertical,
                                double step, float mix) {
  if (!Screen || !Screen->GetInited() || !source) return;
  if (target) {
    if (!BindTarget(target)) return;
  } else if (InEditor) {
    SetEditorMapping();
  } else {
    SetOnScreenMapping();
  }
  TShader* shader = (vertical ? GaussVertShader : GaussHorShader).Get();
  T3DRenderer* renderer = Screen->Renderer.Get();
  renderer->SetShader(shader ? shader->GetOperator() : nullptr);
  // Made after a successful bind, so it also covers the early returns below. It releases a target
  // just when this pass bound one.
  const auto unbind = MakeScopeGuard([&] {
    renderer->SetShader(nullptr);
    if (target) Screen->SetRenderTarget(nullptr, 0, 0, false);
  });
  // The step is given in texels and divided by the texture's device size, which can differ from
  // the size of the picture in it.
  const int32_t device = vertical ? source->TexSize.cy : source->TexSize.cx;
  const float stepData[1] = {device > 0 ? float(step / device) : 0.0f};
  renderer->SetShaderConstantF(1, stepData, 1, false);
  // Blends the kernel with the unblurred pixel while the weights still sum to 1. A mix of 0.5
  // halves the outer weights and raises the centre from 0.2945 to 0.6473; a mix of 0 leaves the
  // centre alone at 1.
  const float weights[4] = {kGauss[0] * mix, kGauss[1] * mix, kGauss[2] * mix, kGauss[3] * mix + (1 - mix)};
  renderer->SetShaderConstantF(0, weights, 1, false);
  if (target || Fast) {
    Screen->DrawQuad(source, kZero3D, TFloatPoint{0, 0}, kUnitX, kUnitY, WholeOf(source));
    return;
  }
  // The last pass of a schedule: one half-resolution texel covers two target pixels, and the blurred
  // margin of up to seven steps around the item is drawn too.
  const float hw = float((DestRect.Right - DestRect.Left) * 0.5),
              hh = float((DestRect.Bottom - DestRect.Top) * 0.5);
  // With the item at 430, 100 texels wide, and a step of 4, the margin is 28: texels 402 to 558
  // are drawn at double size, starting 56 pixels left of the item. Clamping to the picture keeps
  // the quad from sampling outside it.
  const TFloatPoint p = LastPivot(source);
  const float margin = float(7 * step);
  const TFloatRect part{std::max(p.X - margin, 0.0f), std::max(p.Y - margin, 0.0f),
                        std::min(p.X + hw + margin, float(source->Size.cx)),
                        std::min(p.Y + hh + margin, float(source->Size.cy))};
  if (part.Right <= part.Left || part.Bottom <= part.Top) return;
  Screen->DrawQuad(source, T3DPoint{float(DestRect.Left), float(DestRect.Top), 0}, p, T3DVector{2, 0, 0},
                   T3DVector{0, 2, 0}, part);
}

// Draws the item from the sharp source and the half-size picture together, for radii too small for
// a kernel pass. Both rectangles show the same area, the second in half-size texels from LastPivot
// on.
void TBlurFilter::GaussBlurMix(TCustomTexture* source, TCustomTexture* half, float factor) {
  if (!Screen || !Screen->GetInited() || !source || !half) return;
  T3DRenderer* renderer = Screen->Renderer.Get();
  renderer->SetShader(GaussMixShader ? GaussMixShader->GetOperator() : nullptr);
  const auto unbind = MakeScopeGuard([&] { renderer->SetShader(nullptr); });
  const float data[1] = {factor};
  renderer->SetShaderConstantF(0, data, 1, false);
  const TFloatPoint p = LastPivot(half);
  const float dw = float(DestRect.Right - DestRect.Left), dh = float(DestRect.Bottom - DestRect.Top);
  TCustomTexture* textures[2] = {source, half};
  const TFloatRect rects[2] = {RectToFloatRect(DestRect),
                               TFloatRect{p.X, p.Y, p.X + dw * 0.5f, p.Y + dh * 0.5f}};
  Screen->DrawColoredQuad(textures, 2, rects, kZero3D, TFloatPoint{0, 0}, kUnitX, kUnitY, CLA_WHITE,
                          CLA_WHITE, CLA_WHITE, CLA_WHITE);
}

// The state is stored first because both screen mappings read it later.
void TBlurFilter::Draw(TCustomTexture* source, const TScreenState& state) {
  ScreenState = state;
  if (!Screen || !Screen->GetInited() || !source || !Pool || !HalfPool) return;
  if (ScreenRect.Right <= ScreenRect.Left || ScreenRect.Bottom <= ScreenRect.Top) return;
  if (Fast) {
    TRef<TRenderTargetTexture> t = Pool->GetTarget(Screen);
    // The guard holds the reference and moves it out at the end of the scope, so the target stays
    // usable through both passes and goes back to the pool on every way out.
    const auto back = MakeScopeGuard([&] { Pool->ReturnTarget(std::move(t)); });
    // Seven steps together span the effective radius, so a larger radius spreads the same samples
    // further apart instead of adding passes.
    const double step = GetEffectiveRadius() / 7;
    GaussBlurPass(source, t.Get(), false, step, 1.0f);
    GaussBlurPass(t.Get(), nullptr, true, step, 1.0f);
    return;
  }
  if (WithRepeats)
    DrawWithRepeats(source);
  else
    DrawNoRepeats(source);
}

// Q is input and working storage at once, so its first content is lost when a round runs. The
// second target comes from the pool passed in, which has to be the one Q came from so that both
// have the same size.
void TBlurFilter::RunLevels(TRenderTargetTexture* q, TRenderTargetManager* pool) {
  TRef<TRenderTargetTexture> t = pool->GetTarget(Screen);
  const auto back = MakeScopeGuard([&] { pool->ReturnTarget(std::move(t)); });
  int32_t n = 0;
  float w = 0;
  GetLevels(Radius, n, w);
  // Each round blurs sideways into T and then downward back into Q, which leaves the result in Q
  // for the next one. The steps are 1, 2, 4 and so on.
  for (int32_t i = 0; i < n; ++i) {
    const double step = std::ldexp(1.0, i);
    GaussBlurPass(q, t.Get(), false, step, 1.0f);
    GaussBlurPass(t.Get(), q, true, step, 1.0f);
  }
  const double step = std::ldexp(1.0, n);
  // The weighted last pair has step 2 to the power N, and its vertical half goes to the screen.
  // With N = 0 it is the only pair, and a weight of 0 passes the half-size picture through
  // unblurred.
  GaussBlurPass(q, t.Get(), false, step, w);
  GaussBlurPass(t.Get(), nullptr, true, step, w);
}

void TBlurFilter::DrawNoRepeats(TCustomTexture* source) {
  TRef<TRenderTargetTexture> q = HalfPool->GetTarget(Screen);
  const auto back = MakeScopeGuard([&] { HalfPool->ReturnTarget(std::move(q)); });
  if (!BindTarget(q.Get())) return;
  {
    // This inner scope ends the binding before Q is read as a texture below.
    const auto unbind = MakeScopeGuard([&] { Screen->SetRenderTarget(nullptr, 0, 0, false); });
    // The item's rectangle at half size, centred in Q.
    const float dw = float(DestRect.Right - DestRect.Left), dh = float(DestRect.Bottom - DestRect.Top);
    // Centring leaves transparent room on each side for the blur to spread into. LastPivot repeats
    // this formula to find the item again.
    const T3DPoint origin{float(std::trunc((q->Size.cx - dw * 0.5) * 0.5)),
                          float(std::trunc((q->Size.cy - dh * 0.5) * 0.5)), 0};
    DrawPart(Screen, source, RectToFloatRect(DestRect), origin,
             TFloatPoint{float(DestRect.Left), float(DestRect.Top)}, T3DVector{0.5f, 0, 0},
             T3DVector{0, 0.5f, 0});
  }
  // Below radius 1 the sharp source is blended with the half-size copy. The factor runs from 0 at
  // the smallest radius to 1 at radius 1, where the schedule starts with weight 0 and shows that
  // same half-size picture, so there is no visible jump.
  if (Radius >= kMinRadius && Radius < 1) {
    SetOnScreenMapping();
    GaussBlurMix(source, q.Get(), float((Radius - kMinRadius) / 0.99999));
    return;
  }
  RunLevels(q.Get(), HalfPool.Get());
}

// Works in half-size units throughout. A is used twice: first for the shrunken source, then, once
// W has been built from it, for the padded picture that is blurred.
void TBlurFilter::DrawWithRepeats(TCustomTexture* source) {
  const double r = GetEffectiveRadius();
  const float s = float(DestRect.Left * 0.5), t = float(DestRect.Top * 0.5);
  const float hw = float((DestRect.Right - DestRect.Left) * 0.5),
              hh = float((DestRect.Bottom - DestRect.Top) * 0.5);
  const float cl = ClipRect.Left * 0.5f, ct = ClipRect.Top * 0.5f;
  const float cw = ClipRect.GetW() * 0.5f, ch = ClipRect.GetH() * 0.5f;
  const float rf = float(r);
  // A side is repeated when the clip's edge lies less than R outside the item's edge or cuts into
  // the item, because the blur would reach past the clip there. With the item at 50 and R = 10, a
  // clip starting at 45 repeats the left side and one starting at 30 does not.
  const bool left = cl > s - rf, right = cl + cw < s + hw + rf;
  const bool top = ct > t - rf, bottom = ct + ch < t + hh + rf;

  TRef<TRenderTargetTexture> w = Pool->GetTarget(Screen);
  TRef<TRenderTargetTexture> a = Pool->GetTarget(Screen);
  // Covers the early returns too, when a target cannot be bound.
  const auto back = MakeScopeGuard([&] {
    Pool->ReturnTarget(std::move(a));
    Pool->ReturnTarget(std::move(w));
  });
  // A: the source at half size.
  if (!BindTarget(a.Get())) return;
  DrawPart(Screen, source, WholeOf(source), kZero3D, TFloatPoint{0, 0}, T3DVector{0.5f, 0, 0},
           T3DVector{0, 0.5f, 0});
  // A is drawn into W next, so it must no longer be the render target.
  Screen->SetRenderTarget(nullptr, 0, 0, false);

  // W: the item's half-size content at (R, R), its visible edges repeated R texels outward.
  const TFloatSize padded{std::ceil(cw) + 2 * float(std::ceil(r)), std::ceil(ch) + 2 * float(std::ceil(r))};
  if (!BindTarget(w.Get())) return;
  {
    const auto unbind = MakeScopeGuard([&] { Screen->SetRenderTarget(nullptr, 0, 0, false); });
    const float ww = float(w->Size.cx), wh = float(w->Size.cy);
    const float ox = (ww - padded.CX) * 0.5f, oy = (wh - padded.CY) * 0.5f;
    Screen->SetScreenState(MakeState(TRect{0, 0, w->Size.cx, w->Size.cy},
                                     TFloatRect{ox, oy, ox + padded.CX, oy + padded.CY}, padded,
                                     TFloatPoint{0, 0}));
    DrawPart(Screen, a.Get(), TFloatRect{s, t, s + hw, t + hh}, T3DPoint{rf, rf, 0}, TFloatPoint{s, t},
             kUnitX, kUnitY);
    const T3DVector stretchX{rf / 2, 0, 0}, stretchY{0, rf / 2, 0};
    auto strip = [&](float x, float y, float sw, float sh, float ox2, float oy2, const T3DVector& ax,
                     const T3DVector& ay) {
      DrawPart(Screen, a.Get(), TFloatRect{x, y, x + sw, y + sh}, T3DPoint{ox2, oy2, 0}, TFloatPoint{x, y},
               ax, ay);
    };
    if (rf > 0) {
      // The item's left edge S lies at R in W, so a clip edge CL lands at CL - S + R, and the left
      // band, being R wide, starts at CL - S. The top works the same way; the right and bottom
      // bands start at the clip edge itself and so keep the added R.
      if (left) strip(cl, ct, 2, ch, cl - s, ct - t + rf, stretchX, kUnitY);
      if (top) strip(cl, ct, cw, 2, cl - s + rf, ct - t, kUnitX, stretchY);
      if (right) strip(cl + cw - 2, ct, 2, ch, cl + cw - s + rf, ct - t + rf, stretchX, kUnitY);
      if (bottom) strip(cl, ct + ch - 2, cw, 2, cl - s + rf, ct + ch - t + rf, kUnitX, stretchY);
      if (left && top) strip(cl, ct, 2, 2, cl - s, ct - t, stretchX, stretchY);
      if (right && top) strip(cl + cw - 2, ct, 2, 2, cl + cw - s + rf, ct - t, stretchX, stretchY);
      if (left && bottom) strip(cl, ct + ch - 2, 2, 2, cl - s, ct + ch - t + rf, stretchX, stretchY);
      if (right && bottom)
        strip(cl + cw - 2, ct + ch - 2, 2, 2, cl + cw - s + rf, ct + ch - t + rf, stretchX, stretchY);
    }
  }
  // A: the padded region, the item's content starting at (R, R).
  if (!BindTarget(a.Get())) return;
  {
    const auto unbind = MakeScopeGuard([&] { Screen->SetRenderTarget(nullptr, 0, 0, false); });
    const float sw = float(ScreenRect.Right - ScreenRect.Left),
                sh = float(ScreenRect.Bottom - ScreenRect.Top);
    const float ox = (sw - padded.CX) * 0.5f, oy = (sh - padded.CY) * 0.5f;
    Screen->SetScreenState(
        MakeState(ScreenRect, TFloatRect{ox, oy, ox + padded.CX, oy + padded.CY}, padded, TFloatPoint{0, 0}));
    DrawPart(Screen, w.Get(), WholeOf(w.Get()), kZero3D, TFloatPoint{0, 0}, kUnitX, kUnitY);
  }
  // The same blend as without repeats, with the padded picture as the half-size part.
  if (r >= kMinRadius && r < 1) {
    SetOnScreenMapping();
    GaussBlurMix(source, a.Get(), float((r - kMinRadius) / 0.99999));
    return;
  }
  // A comes from the full-size pool, so its partner has to come from there as well. A and W are
  // still lent out at this point, which makes that partner a third target.
  RunLevels(a.Get(), Pool.Get());
}

}  // namespace orv
