#pragma once
// Screen-space post filters on the GPU. The scene drawer draws an item into a pooled render target,
// then hands that texture to a filter, which draws it, filtered, onto the current target at the
// item's place. TCommonFilter is the base of every such filter (a pool of screen-sized targets, the
// screen rectangle, the item's rectangle and visible part, a strength); TBlurFilter is the Gaussian
// blur: a seven-tap separable kernel run at half resolution, whose tap spacing doubles from one level
// to the next, so that its cost grows with the logarithm of the radius.
//
// TDirectionBlurFilter blurs with one-dimensional box passes along chosen directions: a centred line
// blur, a hexagonal bokeh whose bright pixels spread more than the rest, and fixed hexagons; long
// boxes are split into levels of at most MAX_SAMPLE taps whose spacing multiplies by the previous
// count. TNormalMapEnlargeFilter redraws a mask's content with its clipped edges repeated outward,
// before the content is turned into a normal map. TPixelizationFilter, TNoiseFilter and
// TMotionBlurFilter belong to the family; nothing in the player makes them.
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

 protected:
  // The sides of an item whose visible edge is repeated outward before filtering.
  struct TRepeatSides {
    bool Left = false, Top = false, Right = false, Bottom = false;
  };

  static TScreenState MakeState(const TRect& target, const TFloatRect& scene, const TFloatSize& size,
                                const TFloatPoint& origin);
  // The identity mapping on a target of size (w, h).
  static TScreenState IdentityState(int32_t w, int32_t h);
  static TFloatRect WholeOf(TCustomTexture* t);
  // A rectangle of the source drawn with DrawColoredQuad in white.
  static void DrawPart(T3DScreen* screen, TCustomTexture* source, const TFloatRect& part,
                       const T3DPoint& origin, const TFloatPoint& pivot, const T3DVector& ax,
                       const T3DVector& ay);
  // Binds the target, cleared to transparent, with the identity mapping over (w, h); false, and
  // nothing bound, when the target has no device texture.
  bool BindTarget(TRenderTargetTexture* target, int32_t w, int32_t h);
  // The mappings of a last pass onto the caller's target (Caller: the state Draw was given): over
  // the screen at the caller's viewport, or through ClipRect in editor views.
  void MapOnScreen(const TScreenState& caller);
  void MapForEditor(const TScreenState& caller);
  // The visible edges repeated outward: strips of 2 source pixels at each repeated clip edge (taken
  // from ClipRect of Source) stretched over R pixels beyond it, and the 2 x 2 corners where two
  // repeated edges meet. O is where the item's destination top-left lands; Clip the clip and (dl, dt)
  // the destination's left and top in the working target's units; AxisX and AxisY its unit axes.
  void DrawEdgeStrips(TCustomTexture* source, const T3DPoint& o, const TFloatRect& clip, float dl, float dt,
                      float r, const T3DVector& axisX, const T3DVector& axisY, TRepeatSides sides);
};

}  // namespace Dev3DFilters2

// A blur or sharpening strength bounded for a screen of W x H pixels: within 0 and twice its larger
// side (an infinite one counts as that bound, NaN and negative ones as 0), so that a strength from a
// show's key frames never runs dozens of screen-sized passes.
double LimitBlurRadius(double radius, int32_t w, int32_t h);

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

enum TDirectionBlurType : uint8_t { tdt_Rectangle, tdt_Bokeh, tdt_BokehOptimized, tdt_Fixed, tdt_FixedOptim };

// The most box taps one pass of the long schedules takes.
extern const int32_t MAX_SAMPLE;
// The exponent applied to the fractional part of a tap count on the later levels of the long
// schedules.
extern const double BLUR_GAMMA_CORR;

class TDirectionBlurFilter : public Dev3DFilters2::TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  void Dispose() override;
  // The inherited Init, then the nine shaders that are still missing.
  void Init() override;
  // Stores everything; Radius := radius x 0.5, and radius x 0.25 for the bokeh types, within the
  // bound of LimitBlurRadius.
  void SetParams(double radius, const TRect& destRect, const TFloatRect& clipRect,
                 TDirectionBlurType blurType, bool halfRes, bool repeatEdges, double bokehCoeff,
                 double bokehAngle, bool inEditor);
  // Copies the item into a working target (centred, its repeated edges around it) and runs DrawBlur.
  void Draw(TCustomTexture* source, const TScreenState& state) override;
  // The passes of BlurType from Work, the last one onto the caller's target.
  void DrawBlur(TRenderTargetTexture* work, TCustomTexture* source);
  // One five-tap binomial pass of Source into Target, along x or y.
  void SimpleBlurBlock(TRenderTargetTexture* source, TRenderTargetTexture* target, bool horizontal);

  TScreenState ScreenState{};
  TRef<TShader> BoxBlurShader;
  TRef<TShader> BoxBlurMaxShader;
  TRef<TShader> GaussMixShader;
  TRef<TShader> SimpleVertShader;
  TRef<TShader> SimpleHorShader;
  TRef<TShader> SimpleMixShader;
  TRef<TShader> BoxUnitedShader;
  TRef<TShader> Bokeh2OutShader;
  TRef<TShader> Bokeh2In2OutShader;
  TDirectionBlurType BlurType = tdt_Rectangle;
  double BokehCoeff = 0;
  double BokehAngle = 0;
  bool HalfRes = false;
  bool RepeatEdges = false;
  bool InEditor = false;

 private:
  // One pass of Shader over the whole Source along Step with the counts (N, M): into Target
  // (cleared, identity mapping) or, with nil, onto the caller's target at the item's place.
  void DirectionalPass(TShader* shader, TRenderTargetTexture* source, TRenderTargetTexture* target,
                       const TFlatVector& step, float n, float m);
  // One pass of Shader over the whole Source with the two constants, placed as DirectionalPass.
  void RunPass(TShader* shader, TRenderTargetTexture* source, TRenderTargetTexture* target,
               const float (&u0)[2], const float (&u1)[2]);
  // Where the whole of a working target lands: the item's centring offset in it.
  TFloatPoint CentringPivot(TCustomTexture* t) const;
  // One averaging-and-maximum pass of R taps two texels apart.
  void BokehPass(TRenderTargetTexture* source, TRenderTargetTexture* target, double angle);
  // The bokeh pass of long radii: average and maximum kept in two attachments, level by level.
  void BokehOptimizedPass(TRenderTargetTexture* source, TRenderTargetTexture* target, double angle);
  // A box of R + 1 taps from P in levels; answers the target that holds the result (P itself when
  // there was no level).
  TRenderTargetTexture* LongBoxPass(TRenderTargetTexture* p, TRenderTargetTexture* q, double angle);
  // The whole of Source drawn onto the caller's target at the item's place (the final mapping).
  void DrawFinal(TCustomTexture* source);
  void MapFinal();
  // Lengths in the working target: halved with HalfRes.
  float Res(double v) const { return float(HalfRes ? v * 0.5 : v); }
};

class TNormalMapEnlargeFilter : public Dev3DFilters2::TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  void Dispose() override;
  // The inherited Init, then CopyShader when missing.
  void Init() override;
  // Radius := Value unchanged.
  void SetParams(double value, const TRect& destRect, const TFloatRect& clipRect);
  // DestRect of Source onto the caller's target at the same place, its clipped edges repeated over
  // Radius / 2 pixels.
  void Draw(TCustomTexture* source, const TScreenState& state) override;

  TRef<TShader> CopyShader;
};

// Source box-blurred by Radius taps along x and y, then drawn through cells of Radius texels.
class TPixelizationFilter : public Dev3DFilters2::TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  void Dispose() override;
  void Init() override;
  void SetParams(double value, const TRect& destRect, const TFloatRect& clipRect);
  void Draw(TCustomTexture* source, const TScreenState& state) override;

  TRef<TShader> BoxShader;
  TRef<TShader> CellShader;
};

// Source with a hash noise of amplitude 1 / Radius, new seeds each draw.
class TNoiseFilter : public Dev3DFilters2::TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  void Dispose() override;
  void Init() override;
  void SetParams(double value, const TRect& destRect, const TFloatRect& clipRect);
  void Draw(TCustomTexture* source, const TScreenState& state) override;

  TRef<TShader> NoiseShader;
};

// Each source added to a picture kept from one Draw to the next: (kept + source R) / R.
class TMotionBlurFilter : public Dev3DFilters2::TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  // The kept target goes back to Pool first.
  void Dispose() override;
  void Init() override;
  void SetParams(double value, const TRect& destRect, const TFloatRect& clipRect);
  void Draw(TCustomTexture* source, const TScreenState& state) override;

  TRef<TShader> MotionShader;
  TRef<TRenderTargetTexture> Kept;
};

}  // namespace orv
