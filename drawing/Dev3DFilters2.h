#pragma once
// Screen-space post filters on the GPU. The scene drawer draws an item into a pooled render target,
// then hands that texture to a filter, which draws it, filtered, onto the current target at the
// item's place. TCommonFilter is the base of every such filter (a pool of screen-sized targets, the
// screen rectangle, the item's rectangle and visible part, a strength); TBlurFilter is the Gaussian
// blur: a seven-tap separable kernel run at half resolution, whose tap spacing doubles from one level
// to the next, so that its cost grows with the logarithm of the radius.
//
// The base is a class of its own, in a namespace named for this unit: the transition filters have an
// unrelated base of the same short name. Main (drawing) thread only, inside a scene; every target a
// filter takes from a pool goes back to it before the operation returns.

#include <cstdint>

#include "drawing/qxRenderTargets.h"
#include "foundation/SysObj.h"
#include "render3d/Dev3DApp2.h"

namespace orv {

namespace Dev3DFilters2 {

class TCommonFilter : public TRefObject {
 public:
  // Stores the screen; makes nothing else.
  explicit TCommonFilter(T3DScreen* screen);
  void Dispose() override;
  // ScreenRect := (0, 0) and the size of the screen's current target rectangle; the pool, made on
  // the first call, takes that size.
  virtual void Init();
  // Draws Source, filtered, onto the current target; State is the caller's screen state.
  virtual void Draw(TCustomTexture* source, const TScreenState& state) = 0;

  T3DScreen* Screen = nullptr;  // not owned
  TRef<TRenderTargetManager> Pool;
  TRect ScreenRect{0, 0, 0, 0};
  // The item's pixel rectangle, both in the source texture and on the target.
  TRect DestRect{0, 0, 0, 0};
  // The visible part of the item in target pixels.
  TFloatRect ClipRect{0, 0, 0, 0};
  double Radius = 0;
};

}  // namespace Dev3DFilters2

class TBlurFilter : public Dev3DFilters2::TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  void Dispose() override;
  // The inherited Init, then HalfPool (half the screen's size, made on the first call) and the three
  // shaders that are still missing.
  void Init() override;
  // Stores the rectangles and flags; Radius := radius x 0.5 (half-resolution texels).
  void SetParams(double radius, const TRect& destRect, const TFloatRect& clipRect, bool withRepeats,
                 bool fast, bool inEditor);
  void Draw(TCustomTexture* source, const TScreenState& state) override;

  // One separable seven-tap pass of Source along one axis, with the taps Step texels apart and the
  // kernel blended with the unfiltered picture by Mix. Into Target (cleared first, identity mapping),
  // or with nil onto the caller's target as the last pass of a schedule.
  void GaussBlurPass(TCustomTexture* source, TRenderTargetTexture* target, bool vertical, double step,
                     float mix);
  // The sharp source blended toward its half-resolution copy Half by Factor, onto the caller's target.
  void GaussBlurMix(TCustomTexture* source, TCustomTexture* half, float factor);
  // The two schedules: the half-resolution levels from the item alone, or from the item with its
  // visible edges repeated outward past the clip.
  void DrawNoRepeats(TCustomTexture* source);
  void DrawWithRepeats(TCustomTexture* source);

  // The levels of a schedule for a radius in half-resolution texels: N full levels of steps 1, 2,
  // 4 ..., then one of step 2^N with weight W. Radii above 7 take log2(radius / 7) levels, bounded so
  // that 7 x 2^N never exceeds twice the screen's larger side (an infinite radius takes that bound);
  // below, N is 0 and W = (radius - 1) / 6 above 1, else 0 (NaN and negative radii too).
  void GetLevels(double radius, int32_t& n, float& w) const;
  // The radius the geometry of a schedule uses: Radius within [0, the bound of GetLevels].
  double GetEffectiveRadius() const;

  TRef<TShader> GaussHorShader;
  TRef<TShader> GaussVertShader;
  TRef<TShader> GaussMixShader;
  TRef<TRenderTargetManager> HalfPool;
  TScreenState ScreenState{};
  bool WithRepeats = false;
  bool Fast = false;
  bool InEditor = false;

 private:
  // Binds a pooled target (its content cleared) with the identity mapping over ScreenRect; false,
  // and nothing bound, when the target has no device texture.
  bool BindTarget(TRenderTargetTexture* target);
  void SetOnScreenMapping();
  void SetEditorMapping();
  // The pivot of the last pass: (R, R) with repeats, else the half-size copy's centring offset.
  TFloatPoint LastPivot(TCustomTexture* half) const;
  // The level loop shared by both schedules, between Q and a pooled T, ending on the caller's target.
  void RunLevels(TRenderTargetTexture* q, TRenderTargetManager* pool);
  // 7 x 2^N for the largest N with 7 x 2^N at most twice the screen's larger side.
  double RadiusBound() const;
};

}  // namespace orv
