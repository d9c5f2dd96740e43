// The bokeh and directional blur of the post filters: a centred line blur along an angle, the
// hexagonal bokeh made of three one-sided passes 120 degrees apart (its bright pixels pulled toward
// the maximum of their taps), and the fixed hexagons. Each pass is one draw of a screen-sized target;
// long boxes go in levels of at most MAX_SAMPLE taps whose spacing multiplies by the previous count.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "drawing/Dev3DFilters2.h"
#include "drawing/UnsharpShaders.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxGuards.h"

namespace orv {

// DrawBlur also uses this as a threshold on Radius: at 20 or less tdt_Rectangle takes two single
// passes and tdt_BokehOptimized falls back to BokehPass, while above it both go in levels.
const int32_t MAX_SAMPLE = 20;
const double BLUR_GAMMA_CORR = 0.5;

namespace {

constexpr double kPi = std::numbers::pi;
// A level loop ends once the taps reach the radius; radii are bounded, so a few levels do. This only
// stops a loop that float rounding would keep going.
constexpr int32_t kMaxLevels = 32;

// The step along Angle of X texels across and Y down.
TFlatVector DirVector(double x, double y, double angle) {
  // X and Y are passed as lengths in texture coordinates, one per axis. Scaling them separately
  // keeps the angle true in pixels when the target is not square.
  return TFlatVector{float(std::cos(angle) * x), float(std::sin(angle) * y)};
}

// The tap count of a later level: the fraction's weight lifted so that short levels still spread.
float LaterCount(float n) {
  // With the exponent 0.5 the fraction becomes its square root: 2.25 gives 2.5, while a whole
  // count such as 20 stays as it is.
  const float whole = std::trunc(n);
  return whole + float(std::pow(n - whole, BLUR_GAMMA_CORR));
}

// Binds the shader's operator (nil unbinds).
void Bind(T3DRenderer* r, TShader* shader) {
  r->SetShader(shader ? shader->GetOperator() : nullptr);
}

// Each call fills one register; the callers below pass one to three floats.
void Constant(T3DRenderer* r, int32_t reg, std::span<const float> values) {
  r->SetShaderConstantF(reg, values, 1, false);
}

}  // namespace

// Releasing the shaders leaves their fields empty, which is what Init tests, so a later Init makes
// them again.
void TDirectionBlurFilter::Dispose() {
  for (TRef<TShader>* s :
       {&BoxBlurShader, &BoxBlurMaxShader, &GaussMixShader, &SimpleVertShader, &SimpleHorShader,
        &SimpleMixShader, &BoxUnitedShader, &Bokeh2OutShader, &Bokeh2In2OutShader})
    s->Reset();
  TCommonFilter::Dispose();
}

// May be called repeatedly: the inherited part refreshes ScreenRect, and a shader is made only
// where its field is still empty.
void TDirectionBlurFilter::Init() {
  TCommonFilter::Init();
  if (!Screen) return;
  struct TDef {
    TRef<TShader>* Field;
    const char* Text;
    TSrcBlendFactor Blend;
    int32_t Buffers;
  };
  // SimpleVertShader is the one row with bf_Bokeh. It is also the shader Draw keeps bound while
  // the item and its edge strips are laid into the working target.
  const TDef defs[] = {
      {&BoxBlurShader, BOXBLUR, bf_One, 2},           {&BoxBlurMaxShader, BOXBLURMAX, bf_One, 2},
      {&GaussMixShader, GAUSSMIX, bf_One, 1},         {&SimpleVertShader, SIMPLEBLURVERT, bf_Bokeh, 1},
      {&SimpleHorShader, SIMPLEBLURHOR, bf_One, 1},   {&SimpleMixShader, SIMPLEBLURMIX, bf_One, 1},
      {&BoxUnitedShader, BOXUNITED, bf_One, 2},       {&Bokeh2OutShader, BOKEH2OUT, bf_One, 2},
      {&Bokeh2In2OutShader, BOKEH2IN2OUT, bf_One, 2},
  };
  for (const TDef& d : defs)
    if (!*d.Field) *d.Field = New<TShader>(Screen, d.Text, d.Blend, d.Buffers);
}

void TDirectionBlurFilter::SetParams(double radius, const TRect& destRect, const TFloatRect& clipRect,
                                     TDirectionBlurType blurType, bool halfRes, bool repeatEdges,
                                     double bokehCoeff, double bokehAngle, bool inEditor) {
  const bool bokeh = blurType == tdt_Bokeh || blurType == tdt_BokehOptimized;
  // Init has to come first, because the bound is taken from ScreenRect. Within that bound a
  // strength of 40 becomes a Radius of 20, or 10 for the two bokeh types, whose taps lie two
  // texels apart. Radius stays in full-resolution units even with HalfRes.
  Radius = LimitBlurRadius(radius, ScreenRect.Right - ScreenRect.Left, ScreenRect.Bottom - ScreenRect.Top) *
           (bokeh ? 0.25 : 0.5);
  DestRect = destRect;
  ClipRect = clipRect;
  BlurType = blurType;
  HalfRes = halfRes;
  RepeatEdges = repeatEdges;
  BokehCoeff = bokehCoeff;
  BokehAngle = bokehAngle;
  InEditor = inEditor;
}

// Must give the same offset at which Draw placed the item, or the result shifts on screen. In a
// target 1920 wide an item 400 wide starts at 760; with HalfRes it is 200 wide there and starts at
// 860. Truncation keeps the offset on a whole texel.
TFloatPoint TDirectionBlurFilter::CentringPivot(TCustomTexture* t) const {
  const double dw = Res(DestRect.Right - DestRect.Left), dh = Res(DestRect.Bottom - DestRect.Top);
  return TFloatPoint{float(std::trunc((t->Size.cx - dw) * 0.5)), float(std::trunc((t->Size.cy - dh) * 0.5))};
}

// Reads ScreenState, so it is valid only once Draw has stored the caller's state.
void TDirectionBlurFilter::MapFinal() {
  if (InEditor)
    MapForEditor(ScreenState);
  else
    MapOnScreen(ScreenState);
}

void TDirectionBlurFilter::DrawFinal(TCustomTexture* source) {
  MapFinal();
  // Undoes the 0.5 scale at which Draw copied the item into the working target.
  const float k = HalfRes ? 2.0f : 1.0f;
  Screen->DrawQuad(source, T3DPoint{float(DestRect.Left), float(DestRect.Top), 0}, CentringPivot(source),
                   T3DVector{k, 0, 0}, T3DVector{0, k, 0}, WholeOf(source));
}

void TDirectionBlurFilter::Draw(TCustomTexture* source, const TScreenState& state) {
  // Kept in the field because the last pass, several calls deeper, needs it to map onto the
  // caller's target.
  ScreenState = state;
  if (!Screen || !Screen->GetInited() || !source || !Pool) return;
  if (ScreenRect.Right <= ScreenRect.Left || ScreenRect.Bottom <= ScreenRect.Top) return;
  if (DestRect.Right <= DestRect.Left || DestRect.Bottom <= DestRect.Top) return;  // nothing drawn
  // Two radii are needed: r, unhalved, decides whether the bokeh is pre-blurred, while rr measures
  // the repeated edges in the working target's units.
  const double r = Radius, rr = Res(r);
  const float dl = Res(DestRect.Left), dt = Res(DestRect.Top);
  const float dw = Res(DestRect.Right - DestRect.Left), dh = Res(DestRect.Bottom - DestRect.Top);
  const float cl = Res(ClipRect.Left), ct = Res(ClipRect.Top), cw = Res(ClipRect.GetW()),
              ch = Res(ClipRect.GetH());
  TRepeatSides sides;
  if (RepeatEdges) {
    // An edge is repeated when the clip leaves less than the radius of room beyond the item on
    // that side. With dl 100 and rr 20, a clip starting at 90 needs the strip, and one starting at
    // 80 does not.
    sides.Left = cl > dl - rr;
    sides.Right = cl + cw < dl + dw + rr;
    sides.Top = ct > dt - rr;
    sides.Bottom = ct + ch < dt + dh + rr;
  }

  TRef<TRenderTargetTexture> t1 = Pool->GetTarget(Screen);
  // Runs on every exit from here on, including the one where binding fails. T1 stays out of the
  // pool while DrawBlur takes its further targets, so none of them can be T1.
  const auto back = MakeScopeGuard([&] { Pool->ReturnTarget(std::move(t1)); });
  if (!BindTarget(t1.Get(), source->Size.cx, source->Size.cy)) return;
  {
    T3DRenderer* renderer = Screen->Renderer.Get();
    const bool preBlur = r > 1 && (BlurType == tdt_Bokeh || BlurType == tdt_BokehOptimized);
    // This inner block ends before DrawBlur starts: T1 has to be unbound as a target before the
    // first pass samples it.
    const auto unbind = MakeScopeGuard([&] {
      if (preBlur) Bind(renderer, nullptr);
      Screen->SetRenderTarget(nullptr, 0, 0, false);
    });
    // The bokeh's binomial pre-blur starts here: the copy is blurred vertically on its way in.
    if (preBlur) {
      Bind(renderer, SimpleVertShader.Get());
      // The spacing is one texel of the source texture, not of the working target, since this pass
      // samples the source. The lower limit of 1 avoids a division by zero.
      const float step[2] = {1.0f / float(std::max(source->TexSize.cx, 1)),
                             1.0f / float(std::max(source->TexSize.cy, 1))};
      Constant(renderer, 0, step);
    }
    const float k = HalfRes ? 0.5f : 1.0f;
    const T3DVector ax{k, 0, 0}, ay{0, k, 0};
    // The item centred in T1.
    const T3DPoint o{float(std::trunc((t1->Size.cx - dw) * 0.5)), float(std::trunc((t1->Size.cy - dh) * 0.5)),
                     0};
    // The pivot is the item's top-left in the source, so exactly that point lands on O.
    DrawPart(Screen, source, RectToFloatRect(DestRect), o,
             TFloatPoint{float(DestRect.Left), float(DestRect.Top)}, ax, ay);
    // Drawn with the same shader still bound, so that for a bokeh the strips receive the same
    // vertical pre-blur as the item they continue.
    DrawEdgeStrips(source, o, TFloatRect{cl, ct, cl + cw, ct + ch}, dl, dt, float(rr), ax, ay, sides);
  }
  DrawBlur(t1.Get(), source);
}

void TDirectionBlurFilter::SimpleBlurBlock(TRenderTargetTexture* source, TRenderTargetTexture* target,
                                           bool horizontal) {
  // Below 1 the tap spacing shrinks with Radius, so the blur fades in smoothly: 0.4 puts the taps
  // 0.4 texels apart, and at 0 they coincide and the picture is unchanged. From 1 upward the
  // spacing stays one texel.
  const double k = Radius < 1 ? Radius : 1.0;
  const float step[2] = {float(k / std::max(source->Size.cx, 1)), float(k / std::max(source->Size.cy, 1))};
  if (!BindTarget(target, source->Size.cx, source->Size.cy)) return;
  T3DRenderer* renderer = Screen->Renderer.Get();
  const auto unbind = MakeScopeGuard([&] {
    Bind(renderer, nullptr);
    Screen->SetRenderTarget(nullptr, 0, 0, false);
  });
  Bind(renderer, (horizontal ? SimpleHorShader : SimpleVertShader).Get());
  Constant(renderer, 0, step);
  Screen->DrawQuad(source, ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, WholeOf(source));
}

// With a nil target the mapping is set but no target is bound, so the draw goes to the one the
// caller has current. For the same reason the guard below unbinds a target only when this pass
// bound one.
void TDirectionBlurFilter::RunPass(TShader* shader, TRenderTargetTexture* source,
                                   TRenderTargetTexture* target, const float (&u0)[2], const float (&u1)[2]) {
  if (target) {
    if (!BindTarget(target, source->Size.cx, source->Size.cy)) return;
  } else {
    MapFinal();
  }
  T3DRenderer* renderer = Screen->Renderer.Get();
  const auto unbind = MakeScopeGuard([&] {
    Bind(renderer, nullptr);
    if (target) Screen->SetRenderTarget(nullptr, 0, 0, false);
  });
  Bind(renderer, shader);
  Constant(renderer, 0, u0);
  Constant(renderer, 1, u1);
  if (target) {
    Screen->DrawQuad(source, ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, WholeOf(source));
    return;
  }
  const float k = HalfRes ? 2.0f : 1.0f;
  Screen->DrawQuad(source, T3DPoint{float(DestRect.Left), float(DestRect.Top), 0}, CentringPivot(source),
                   T3DVector{k, 0, 0}, T3DVector{0, k, 0}, WholeOf(source));
}

void TDirectionBlurFilter::DirectionalPass(TShader* shader, TRenderTargetTexture* source,
                                           TRenderTargetTexture* target, const TFlatVector& step, float n,
                                           float m) {
  // The counts come from the unhalved Radius, so the spacing is halved instead. With HalfRes 16
  // taps half a texel apart cover 8 texels, which the final enlargement turns back into 16 pixels.
  const float h = HalfRes ? 0.5f : 1.0f;
  const float u0[2] = {step.X * h, step.Y * h};
  const float u1[2] = {n, m};
  RunPass(shader, source, target, u0, u1);
}

void TDirectionBlurFilter::BokehPass(TRenderTargetTexture* source, TRenderTargetTexture* target,
                                     double angle) {
  // The factor 2 makes up for the smaller Radius of the bokeh types: a strength of 40 gives 10
  // taps two texels apart, a reach of about 20 texels.
  const float u0[2] = {float(2 * std::cos(angle) / (source->Size.cx - 1)),
                       float(2 * std::sin(angle) / (source->Size.cy - 1))};
  const float u1[2] = {float(Radius), float(BokehCoeff)};
  RunPass(BoxUnitedShader.Get(), source, target, u0, u1);
}

// Source is used up: after the first level it becomes scratch, and a second level writes over it.
// The caller must not need its content afterwards, and Target must be a different texture.
void TDirectionBlurFilter::BokehOptimizedPass(TRenderTargetTexture* source, TRenderTargetTexture* target,
                                              double angle) {
  TRef<TRenderTargetTexture> a = Pool->GetTarget(Screen);
  TRef<TRenderTargetTexture> b = Pool->GetTarget(Screen);
  TRef<TRenderTargetTexture> c = Pool->GetTarget(Screen);
  const auto back = MakeScopeGuard([&] {
    Pool->ReturnTarget(std::move(c));
    Pool->ReturnTarget(std::move(b));
    Pool->ReturnTarget(std::move(a));
  });
  T3DRenderer* renderer = Screen->Renderer.Get();
  const double r = Radius;
  const int32_t w = source->Size.cx, h = source->Size.cy;
  TRenderTargetTexture* avg = source;
  // A is only a placeholder here, as level 0 reads the source alone. DrawBlur comes here only with
  // Radius above MAX_SAMPLE, so at least one level runs and the final mix gets a maximum that was
  // really written.
  TRenderTargetTexture* max = a.Get();
  TRenderTargetTexture* next[2] = {b.Get(), c.Get()};
  double cur = 1;
  float n = float(std::min(r, double(MAX_SAMPLE)));
  // For R 50, level 0 takes 20 taps and level 1 takes 2.5 taps spaced 20 times as far, after which
  // cur is 50 and the loop ends. The 0.001 tolerance stops a further level when float rounding
  // leaves cur just short of r.
  for (int32_t level = 0; r > cur && std::fabs(cur - r) > 0.001 && level < kMaxLevels; ++level) {
    T3DTexture* t0 = next[0]->GetTexture();
    T3DTexture* t1 = next[1]->GetTexture();
    // Without both attachments the pass is given up and Target stays undrawn; the guard still
    // returns the three pooled targets.
    if (!t0 || !t1) return;
    T3DSurface* pair[2] = {t0->GetSurface(0), t1->GetSurface(0)};
    Screen->SetRenderTargets(pair, 2);
    {
      // Scoped to one level, so the pair just written is unbound before the next level samples it.
      const auto unbind = MakeScopeGuard([&] {
        Bind(renderer, nullptr);
        Screen->SetRenderTarget(nullptr, 0, 0, false);
      });
      Screen->Clear(CLA_TRANSPARENT, false);
      Screen->SetScreenState(IdentityState(w, h));
      Bind(renderer, (level == 0 ? Bokeh2OutShader : Bokeh2In2OutShader).Get());
      const float u0[2] = {float(2 * std::cos(angle) * cur / (w - 1)),
                           float(2 * std::sin(angle) * cur / (h - 1))};
      // Only the second count is lifted by LaterCount. The loop advances cur by the plain n, so
      // that the taps still end at the radius.
      const float u1[2] = {n, level == 0 ? n : LaterCount(n)};
      Constant(renderer, 0, u0);
      Constant(renderer, 1, u1);
      if (level == 0) {
        DrawPart(Screen, avg, WholeOf(avg), ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY);
      } else {
        TCustomTexture* both[2] = {avg, max};
        const TFloatRect rects[2] = {WholeOf(avg), WholeOf(max)};
        Screen->DrawColoredQuad(both, 2, rects, ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY,
                                CLA_WHITE, CLA_WHITE, CLA_WHITE, CLA_WHITE);
      }
    }
    // The pair written becomes the average and maximum; the old ones are the next level's scratch.
    std::swap(avg, next[0]);
    std::swap(max, next[1]);
    cur *= n;
    n = float(std::min(r / cur, double(MAX_SAMPLE)));
  }

  const auto unbind = MakeScopeGuard([&] {
    Bind(renderer, nullptr);
    if (target) Screen->SetRenderTarget(nullptr, 0, 0, false);
  });
  T3DPoint origin = ZERROPOINT3D;
  TFloatPoint pivot = ZERROPOINT;
  float k = 1;
  if (target) {
    if (!BindTarget(target, w, h)) return;
  } else {
    MapFinal();
    origin = T3DPoint{float(DestRect.Left), float(DestRect.Top), 0};
    pivot = CentringPivot(avg);
    k = HalfRes ? 2.0f : 1.0f;
  }
  // Joins the two pictures at the end, with BokehCoeff as the shader's only constant.
  Bind(renderer, GaussMixShader.Get());
  const float coeff[1] = {float(BokehCoeff)};
  Constant(renderer, 0, coeff);
  TCustomTexture* both[2] = {avg, max};
  const TFloatRect rects[2] = {WholeOf(avg), WholeOf(max)};
  Screen->DrawColoredQuad(both, 2, rects, origin, pivot, T3DVector{k, 0, 0}, T3DVector{0, k, 0}, CLA_WHITE,
                          CLA_WHITE, CLA_WHITE, CLA_WHITE);
}

// Both targets are overwritten in turn, so P's content is lost once there is a second level. The
// caller must use the returned pointer, since the parity of the level count decides which target
// holds the result.
TRenderTargetTexture* TDirectionBlurFilter::LongBoxPass(TRenderTargetTexture* p, TRenderTargetTexture* q,
                                                        double angle) {
  const double total = Radius + 1;
  double cur = 1;
  float n = float(std::min(total, double(MAX_SAMPLE)));
  // For R 30 the total is 31: 20 taps one step apart, then 1.55 taps 20 steps apart, the second
  // count lifted to about 1.74. Two levels bring the result back into the P passed in.
  for (int32_t level = 0; total > cur && std::fabs(cur - total) > 0.001 && level < kMaxLevels; ++level) {
    DirectionalPass(BoxBlurShader.Get(), p, q,
                    DirVector(cur / (p->Size.cx - 1), cur / (p->Size.cy - 1), angle), n,
                    level == 0 ? n : LaterCount(n));
    std::swap(p, q);
    cur *= n;
    n = float(std::min(total / cur, double(MAX_SAMPLE)));
  }
  return p;
}

// Works by ping-pong between Work and one more pooled target, so Work's content is consumed. In
// each schedule the last draw goes to the caller's target, and none happens when either target is
// missing.
void TDirectionBlurFilter::DrawBlur(TRenderTargetTexture* work, TCustomTexture* source) {
  TRef<TRenderTargetTexture> t2r = Pool->GetTarget(Screen);
  const auto back = MakeScopeGuard([&] { Pool->ReturnTarget(std::move(t2r)); });
  TRenderTargetTexture* t1 = work;
  TRenderTargetTexture* t2 = t2r.Get();
  if (!t1 || !t2) return;
  const double r = Radius;
  const double w = t1->Size.cx, h = t1->Size.cy;
  TShader* box = BoxBlurShader.Get();
  switch (BlurType) {
    case tdt_Bokeh:
    case tdt_BokehOptimized: {
      if (r > 1) {
        SimpleBlurBlock(t1, t2, true);  // completes the 5 x 5 binomial pre-blur
        // Three one-sided passes 120 degrees apart sum to a hexagon centred on each pixel.
        const bool optimized = BlurType == tdt_BokehOptimized && r > MAX_SAMPLE;
        const double angles[3] = {BokehAngle + kPi / 2, BokehAngle - kPi / 6, BokehAngle - 5 * kPi / 6};
        // The chain starts at T2, where the pre-blur has just left its result. A pass may spoil
        // its own source, because no later pass reads it before it is written again.
        TRenderTargetTexture* route[4] = {t2, t1, t2, nullptr};
        for (int32_t i = 0; i < 3; ++i)
          if (optimized)
            BokehOptimizedPass(route[i], route[i + 1], angles[i]);
          else
            BokehPass(route[i], route[i + 1], angles[i]);
        return;
      }
      // No directional passes: only the binomial kernel, its spacing R texels.
      SimpleBlurBlock(t1, t2, false);
      // Draw made no vertical pre-blur for a radius this small, so the block above did that half,
      // and the horizontal half is merged into this last draw to save a pass.
      MapFinal();
      T3DRenderer* renderer = Screen->Renderer.Get();
      const auto unbind = MakeScopeGuard([&] { Bind(renderer, nullptr); });
      Bind(renderer, (HalfRes ? SimpleMixShader : SimpleHorShader).Get());
      const float u0[3] = {float(r / w), float(r / h), float(r)};
      Constant(renderer, 0, u0);
      const TFloatPoint pivot = CentringPivot(t2);
      if (HalfRes) {
        const float dw = Res(DestRect.Right - DestRect.Left), dh = Res(DestRect.Bottom - DestRect.Top);
        TCustomTexture* both[2] = {source, t2};
        // Both rectangles must frame the same item, once at full size in the source and once at
        // half size in T2. For an item 400 wide and a T2 1920 wide, the second runs from 860 to
        // 1060.
        const TFloatRect rects[2] = {RectToFloatRect(DestRect),
                                     TFloatRect{pivot.X, pivot.Y, pivot.X + dw, pivot.Y + dh}};
        const T3DPoint at{float(DestRect.Left), float(DestRect.Top), 0};
        Screen->DrawColoredQuad(both, 2, rects, at, TFloatPoint{at.X, at.Y}, UNIT3DVECTORX, UNIT3DVECTORY,
                                CLA_WHITE, CLA_WHITE, CLA_WHITE, CLA_WHITE);
      } else {
        Screen->DrawQuad(t2, T3DPoint{float(DestRect.Left), float(DestRect.Top), 0}, pivot, UNIT3DVECTORX,
                         UNIT3DVECTORY, WholeOf(t2));
      }
      return;
    }
    case tdt_FixedOptim: {
      // Each direction gets a box of 25 taps over the length R from two passes of 5.
      const double s1 = r / 25, s2 = r / 5;
      const double angles[3] = {kPi / 2, -kPi / 6, -5 * kPi / 6};
      // For R 50 the taps lie 2 texels apart in the first pass and 10 in the second, which
      // together make 25 positions 2 texels apart. The second pass returns to T1, ready for the
      // next direction. BokehAngle plays no part in the fixed types.
      for (int32_t i = 0; i < 3; ++i) {
        DirectionalPass(box, t1, t2, DirVector(s1 / w, s1 / h, angles[i]), 5, 5);
        DirectionalPass(box, t2, i < 2 ? t1 : nullptr, DirVector(s2 / w, s2 / h, angles[i]), 5, 5);
      }
      return;
    }
    case tdt_Fixed: {
      // Fifteen taps over the length R, so 2 texels apart for R 30. Each direction takes one pass
      // here, three draws against the six of tdt_FixedOptim.
      const double s = r / 15;
      DirectionalPass(box, t1, t2, DirVector(s / w, s / h, kPi / 2), 15, 15);
      DirectionalPass(box, t2, t1, DirVector(s / w, s / h, -kPi / 6), 15, 15);
      DirectionalPass(box, t1, nullptr, DirVector(s / w, s / h, -5 * kPi / 6), 15, 15);
      return;
    }
    case tdt_Rectangle:
    default: {
      if (r <= MAX_SAMPLE) {
        // A line of length 2R centred on each pixel, from two one-sided passes.
        const double v = std::min(r, 1.0);
        // Below a radius of 1 the step shrinks to the radius itself. The second pass runs the
        // opposite way, which cancels the shift of the first and keeps the line centred.
        DirectionalPass(box, t1, t2, DirVector(v / w, v / h, BokehAngle), float(r), float(r));
        DirectionalPass(box, t2, nullptr, DirVector(v / w, v / h, BokehAngle + kPi), float(r), float(r));
        return;
      }
      TRenderTargetTexture* once = LongBoxPass(t1, t2, BokehAngle);
      // The first run may end in either target, so the second takes whichever is free as its
      // scratch.
      TRenderTargetTexture* twice = LongBoxPass(once, once == t1 ? t2 : t1, BokehAngle + kPi);
      // The levels work between pooled targets only, so this schedule needs a separate draw to
      // reach the caller's target.
      DrawFinal(twice);
      return;
    }
  }
}

}  // namespace orv
