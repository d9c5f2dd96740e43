// The scene drawer's leaf drawing: images on 3D quads (a texture carried in the image's tags, or the
// image's tiled texture), flat and gradient boxes, parallelograms, frames of four boxes, the bars
// around the viewport, and viewport objects that compose their content through a mask. Each reports
// the area it draws to the blur bookkeeping.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "drawing/DrawManager3D3.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxGuards.h"
#include "render3d/AntialiasGrid.h"

namespace orv {

namespace {

// An opacity in percent as an alpha byte, truncated or rounded (ties to even); computed as
// opacity x 255 / 100 so that whole results stay whole (50 % gives 127.5 exactly).
uint8_t AlphaTrunc(double opacity) {
  // Capping at 255 comes before the cast, because converting an out-of-range double to uint8_t is
  // undefined. Truncating gives 127 for 50 %, where AlphaRound gives 128.
  const double a = opacity * 255 / 100;
  return a > 0 ? uint8_t(std::min(std::trunc(a), 255.0)) : 0;  // NaN too
}

uint8_t AlphaRound(double opacity) {
  // With ties to even, 50 % is 127.5 and becomes 128, while 30 % is 76.5 and becomes 76.
  const double a = opacity * 255 / 100;
  return a > 0 ? uint8_t(std::min(std::nearbyint(a), 255.0)) : 0;
}

// The clamp precedes the cast, so a result too big for int32_t saturates at its maximum instead of
// overflowing. The callers have already ruled out zero divisors.
int32_t RoundSize(double v) {
  return int32_t(std::clamp(std::nearbyint(v), 0.0, double(std::numeric_limits<int32_t>::max())));
}

T3DPoint Moved(const T3DPoint& p, const T3DVector& v, float k) {
  return T3DPoint{p.X + v.X * k, p.Y + v.Y * k, p.Z + v.Z * k};
}

// The first texture carried in the image's tags, or nil.
TCustomTexture* TaggedTexture(TImage* image) {
  if (!image->Tags) return nullptr;
  // The search hands the position of its match back through index, which GetItems then reads.
  int32_t index = 0;
  if (!image->Tags->FindFirstClass<TCustomTexture>(index)) return nullptr;
  return static_cast<TCustomTexture*>(image->Tags->GetItems(index));
}

// Preloading and drawing both build their request here, so equal bitmap parameters ask the store
// for the same texture. Opacity, filtering and tint are not part of the request; DrawImage sets
// them on the texture it receives.
TTextureParams TextureParamsOf(const TBitmapExtParams& p) {
  return TTextureParams{p.MipLevel, p.TileCols, p.TileRows, p.Tiled, p.Premultiplied};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sizes

TSize T3DDrawer::MinSizeKeepAspect(const TSize& a, const TSize& b) {
  // Empty or negative sizes yield 0 x 0, which also keeps the divisions below away from zero.
  if (a.cx <= 0 || a.cy <= 0 || b.cx <= 0 || b.cy <= 0) return TSize{0, 0};
  // rB >= rA, compared without division.
  if (int64_t(b.cx) * a.cy >= int64_t(a.cx) * b.cy) {
    // Height limits when b is relatively wider. The result has a's proportions, fits in b and is
    // never larger than a: 4000 x 3000 in 1920 x 1080 gives 1440 x 1080, while 640 x 480 stays as
    // it is. A very thin picture can have its short side rounded to 0.
    const int32_t h = std::min(a.cy, b.cy);
    return TSize{RoundSize(double(int64_t(h) * a.cx) / a.cy), h};
  }
  const int32_t w = std::min(a.cx, b.cx);
  return TSize{w, RoundSize(double(int64_t(a.cy) * w) / a.cx)};
}

// Unlike MinSizeKeepAspect this also enlarges: 640 x 480 in 1920 x 1080 becomes 1440 x 1080,
// touching b on one axis and leaving room on the other.
TSize T3DDrawer::FitSizeKeepAspect(const TSize& a, const TSize& b) {
  if (a.cx <= 0 || a.cy <= 0 || b.cx <= 0 || b.cy <= 0) return TSize{0, 0};
  if (int64_t(b.cx) * a.cy >= int64_t(a.cx) * b.cy)
    return TSize{RoundSize(double(int64_t(b.cy) * a.cx) / a.cy), b.cy};
  return TSize{b.cx, RoundSize(double(int64_t(b.cx) * a.cy) / a.cx)};
}

// The same comparison as in FitSizeKeepAspect, but the other side is matched, so b is filled and
// the excess sticks out: 640 x 480 over 1920 x 1080 becomes 1920 x 1440.
TSize T3DDrawer::CoverSizeKeepAspect(const TSize& a, const TSize& b) {
  if (a.cx <= 0 || a.cy <= 0 || b.cx <= 0 || b.cy <= 0) return TSize{0, 0};
  if (int64_t(b.cx) * a.cy >= int64_t(a.cx) * b.cy)
    return TSize{b.cx, RoundSize(double(int64_t(b.cx) * a.cy) / a.cx)};
  return TSize{RoundSize(double(int64_t(b.cy) * a.cx) / a.cy), b.cy};
}

// ---------------------------------------------------------------------------------------------
// Images

void T3DDrawer::PushGrade(TShader* shader, const TColorGradeParams& grade) {
  // The two tables go to stages 1 and 2 and the mix between them to pixel constant 0, so the
  // picture's own stage is left alone. Each call needs a PopGrade after the draw, or later drawing
  // would still be graded.
  SetShader(shader);
  T3DRenderer* r = Screen ? Screen->Renderer.Get() : nullptr;
  if (!r) return;
  // A missing table reads as the identity of its kind.
  const TRef<T3DTexture> a = GradeTable(grade.LutA, grade.Type);
  const TRef<T3DTexture> b = GradeTable(grade.LutB, grade.Type);
  if (a) r->SetTextureOnStage(1, a.Get());
  if (b) r->SetTextureOnStage(2, b.Get());
  const float mix[1] = {grade.Mix};
  r->SetShaderConstantF(0, mix, 1, false);
}

void T3DDrawer::PopGrade() {
  SetShader(nullptr);
  // The shader is reset even without a renderer, matching PushGrade, which sets it before looking
  // for one. The tables are unbound so that they do not stay on their stages for later draws.
  if (T3DRenderer* r = Screen ? Screen->Renderer.Get() : nullptr) {
    r->SetTextureOnStage(1, nullptr);
    r->SetTextureOnStage(2, nullptr);
  }
}

void T3DDrawer::PreloadImage(TImage* image, const TBitmapExtParams& params) {
  if (!image || !TextureSource) return;
  TMultiTexture6* texture = TextureSource->GetTexture(image, TextureParamsOf(params));
  if (!texture) return;
  {
    // Slides preload on their loader thread while the main thread draws the same texture.
    TLockGuard guard(texture->Lock.Get());
    texture->Anisotropic = true;
  }
  // The guard's block has ended by now, so this call is made without holding the lock taken above.
  texture->Preload();
}

void T3DDrawer::DrawImage(TImage* image, const TBitmapExtParams& params, const T3DPoint& p,
                          const TFloatPoint& pivot, const T3DVector& xAxis, const T3DVector& yAxis) {
  if (!image || !Screen) return;
  // A tagged texture takes precedence over the store. Both branches fill the same variables (src,
  // anchor, axes, prem), so the blur, shader and drawing steps below need not know where the
  // pixels came from, except for the final draw call.
  TCustomTexture* tagged = TaggedTexture(image);
  TMultiTexture6* texture = nullptr;
  TFloatRect src{};
  TFloatPoint anchor{};
  T3DVector ax{}, ay{};
  TFColorA color = CLA_WHITE;
  bool prem = params.Premultiplied;
  if (tagged) {
    // A texture made elsewhere (a video frame, a transition buffer): the store and its levels play no
    // part; the drawer's image scale maps the image's pixels onto the texture's.
    color.A = AlphaTrunc(params.Opacity);
    tagged->PointFiltering = params.Filtering == fm_Nearest;
    const float sx = float(ImageScaleX), sy = float(ImageScaleY);
    const TFloatRect& s = params.SrcRect;
    src = IsFloatRectEmpty(s) ? SizeToFloatRect(image->Params.Size)
                              : TFloatRect{s.Left / sx, s.Top / sy, s.Right / sx, s.Bottom / sy};
    // Dividing the pivot and lengthening the axes by the same factor leaves the picture where it
    // was: at scale 2 a pivot of 100 becomes 50, and 50 steps along a doubled axis cover the same
    // distance.
    anchor = TFloatPoint{pivot.X / sx, pivot.Y / sy};
    ax = _3DVectorScale(xAxis, sx);
    ay = _3DVectorScale(yAxis, sy);
    // Either side can declare the colours premultiplied: the caller's parameters or the texture
    // itself.
    prem = prem || tagged->Premultiplied;
  } else {
    if (!TextureSource) return;
    // Each level halves the picture, so level 2 gives m = 4: a source rectangle 800 wide is read
    // as 200 texels, and axes four times as long bring it back to full size on screen.
    const float m = float(std::ldexp(1.0, params.MipLevel));
    anchor = TFloatPoint{pivot.X / m, pivot.Y / m};
    ax = _3DVectorScale(xAxis, m);
    ay = _3DVectorScale(yAxis, m);
    texture = TextureSource->GetTexture(image, TextureParamsOf(params));
    if (!texture) return;
    texture->UseTint = params.Colorize || params.ColorGrade.Type != cgt_None;
    texture->Tint = params.ColorizeColor;
    // Here opacity travels in the texture and is rounded; the tagged branch truncates it into the
    // vertex colour instead. The local color is therefore not used when a store texture is drawn.
    texture->Alpha = AlphaRound(params.Opacity);
    texture->PointFiltering = params.Filtering == fm_Nearest;
    texture->AntialiasEdges = params.Antialias;
    {
      TLockGuard guard(texture->Lock.Get());
      texture->Anisotropic = true;
    }
    const TFloatRect& s = params.SrcRect;
    // An empty source rectangle means the whole texture, whose own rectangle is taken without
    // dividing by m.
    src = IsFloatRectEmpty(s) ? RectToFloatRect(texture->SrcRect)
                              : TFloatRect{s.Left / m, s.Top / m, s.Right / m, s.Bottom / m};
  }
  T3DBasis basis{};
  _3DInitBasis(basis, p, ax, ay, VectorProduct(ax, ay));
  // Reported ahead of the branches below, so all three ways of drawing the quad are covered.
  UpdateBlurAroundBox(basis, anchor, src, ax, ay);

  TShader* grade = nullptr;
  // Grading comes first, then premultiplied colours, then the height map, and just one of them is
  // applied. Since grading hides the premultiplied branch, it has to pick the shader variant for
  // such colours itself. If the grading shader does not exist, grade stays null and the next
  // choice applies.
  if (params.ColorGrade.Type == cgt_Cube) grade = (prem ? ColorGradePremShader : ColorGradingShader).Get();
  if (params.ColorGrade.Type == cgt_Linear)
    grade = (prem ? ColorGradeLinearPremShader : ColorGradeLinearShader).Get();
  TShader* pushed = nullptr;
  if (grade) {
    PushGrade(grade, params.ColorGrade);
  } else if (prem) {
    pushed = Premul4Shader.Get();
    SetShader(pushed);
  } else if (params.DrawMode == 2) {
    pushed = HeightMapShader.Get();
    SetShader(pushed);
    // The pool is needed here only for its size: the shader gets the step of one pixel in texture
    // units, such as 1/1920 and 1/1080. Without a pool the step is 0, which avoids a division by
    // zero.
    if (!TargetPool) CreateBuffersIfNeeded();
    const TSize pool = TargetPool ? TargetPool->Size : TSize{0, 0};
    const float step[2] = {pool.cx > 0 ? 1.0f / float(pool.cx) : 0.0f,
                           pool.cy > 0 ? 1.0f / float(pool.cy) : 0.0f};
    if (T3DRenderer* r = Screen->Renderer.Get()) r->SetShaderConstantF(0, step, 1, false);
  }
  // Runs on each of the returns below and undoes just what was set; grading also has tables to
  // unbind, hence its own branch.
  const auto pop = MakeScopeGuard([&] {
    if (grade)
      PopGrade();
    else if (pushed)
      SetShader(nullptr);
  });

  if (texture) {
    // The store's texture draws itself, using the tint, alpha, filtering and edge smoothing
    // assigned to it above.
    texture->DrawQuad3DEx(basis, anchor, Eye, src);
    return;
  }
  TCustomTexture* list[1] = {tagged};
  if (params.Antialias) {
    TAntialiaseCoords coords{};
    Screen->CalcAntialiaseCoords(coords, basis, ALLSIDES, anchor, Eye, src);
    Screen->DrawAntialiaseCoords(list, 1, coords, color, color, color, color, ALLSIDES);
    return;
  }
  Screen->DrawColoredQuad(list, 1, std::span<const TFloatRect>(&src, 1), p, anchor, ax, ay, color, color,
                          color, color);
}

// ---------------------------------------------------------------------------------------------
// Boxes

void T3DDrawer::DrawBox(const T3DPoint& p, const TFloatPoint& pivot, const T3DVector& xAxis,
                        const T3DVector& yAxis, const TBoxExtParams& params) {
  // Written as a negated comparison so that a NaN opacity is rejected as well.
  if (!(params.Opacity > 0) || !Screen) return;
  // Stepping back along both axes by the pivot makes the pivot point of the box land on p, also
  // when the axes are rotated or skewed.
  const T3DPoint origin = Moved(Moved(p, xAxis, -pivot.X), yAxis, -pivot.Y);
  const T3DVector ax = _3DVectorScale(xAxis, params.Size.CX), ay = _3DVectorScale(yAxis, params.Size.CY);
  // Corner order is top-left, top-right, bottom-left, bottom-right; the colours in k follow the
  // same order.
  const T3DPoint c0 = origin, c1 = Moved(origin, ax, 1), c2 = Moved(origin, ay, 1);
  const T3DPoint c3 = Moved(c1, ay, 1);
  UpdateBlurAroundBox2(c0, c1, c2, c3);

  auto faded = [&](TFColorA c) {
    // Opacity multiplies the colour's own alpha: alpha 200 at 50 % gives 100. From 100 % up the
    // colour is left untouched.
    if (params.Opacity < 100) c.A = uint8_t(std::trunc(c.A * double(params.Opacity) / 100));
    return c;
  };
  const TFColorA s1 = faded(params.Color1), s2 = faded(params.Color2), m = MixFColorsA(s1, s2);
  TFColorA k[4];
  // The direction names the side or corner where Color1 lies, with Color2 opposite. For the
  // diagonals the two remaining corners get the midpoint colour. The centre direction is a flat
  // fill and ignores Color2.
  switch (params.Direction) {
    case d_TopLeft:
      k[0] = s1, k[1] = m, k[2] = m, k[3] = s2;
      break;
    case d_TopRight:
      k[0] = m, k[1] = s1, k[2] = s2, k[3] = m;
      break;
    case d_BottomRight:
      k[0] = s2, k[1] = m, k[2] = m, k[3] = s1;
      break;
    case d_BottomLeft:
      k[0] = m, k[1] = s2, k[2] = s1, k[3] = m;
      break;
    case d_Bottom:
      k[0] = s2, k[1] = s2, k[2] = s1, k[3] = s1;
      break;
    case d_Top:
      k[0] = s1, k[1] = s1, k[2] = s2, k[3] = s2;
      break;
    case d_Left:
      k[0] = s1, k[1] = s2, k[2] = s1, k[3] = s2;
      break;
    case d_Right:
      k[0] = s2, k[1] = s1, k[2] = s2, k[3] = s1;
      break;
    case d_Center:
      k[0] = k[1] = k[2] = k[3] = s1;
      break;
    default:
      ORV_ASSERT_FAIL("Invalid box direction at T3DDrawer.DrawBox");
      return;
  }
  // One bit per smoothed edge: left 1, top 2, right 4, bottom 8. A box smoothed on all sides has
  // 15, the left bar of a frame 11.
  const uint8_t edges = uint8_t((params.AntialiasLeft ? 1 : 0) | (params.AntialiasTop ? 2 : 0) |
                                (params.AntialiasRight ? 4 : 0) | (params.AntialiasBottom ? 8 : 0));
  const TColorGradeParams& g = params.ColorGrade;
  // Two plain triangles suffice when no edge is smoothed and no grading is wanted. A graded box
  // goes through the antialiaser even with edges at 0.
  if (edges == 0 && g.Type == cgt_None) {
    Screen->Draw2Triangles(c0, c1, c2, c3, k[0], k[1], k[2], k[3]);
    return;
  }
  // Made on first need and kept for later boxes.
  if (!BoxAntialiaser) BoxAntialiaser = New<TBoxAntialiaser>(Screen);
  const bool graded = g.Type != cgt_None;
  if (graded) PushGrade((g.Type == cgt_Cube ? ColorGradePremShader : ColorGradeLinearPremShader).Get(), g);
  const auto pop = MakeScopeGuard([&] {
    if (graded) PopGrade();
  });
  BoxAntialiaser->Draw(c0, Eye, ax, ay, k[0], k[1], k[2], k[3], edges);
}

void T3DDrawer::DrawParallBox(const TFloatPoint& p1, const TFloatPoint& p2, const TFloatPoint& p3,
                              const TFColorA& color) {
  TBoxExtParams params = DEFBOXEXTPARAMS;
  params.Color1 = color;
  params.Opacity = color.A / 255.0f * 100;
  // The differences to p1 serve as the box's axes, so the sides may be skewed or rotated; the
  // figure lies in the plane z = 0.
  DrawBox(T3DPoint{p1.X, p1.Y, 0}, ZERROPOINT, T3DVector{p2.X - p1.X, p2.Y - p1.Y, 0},
          T3DVector{p3.X - p1.X, p3.Y - p1.Y, 0}, params);
}

void T3DDrawer::DrawBorderBoxes(const T3DPoint& p, const T3DVector& xAxis, const T3DVector& yAxis,
                                const TFColorA& color, bool antialias, const TFloatPoint& pivot,
                                const TFloatSize& border, const TFloatSize& size, float opacity) {
  // Both thicknesses must be positive: a border with only one of them draws nothing at all.
  if (!(border.CX > 0) || !(border.CY > 0)) return;
  const float w = size.CX, h = size.CY, bx = border.CX, by = border.CY;
  auto bar = [&](const TFloatSize& barSize, const TFloatPoint& barPivot, bool left, bool top, bool right,
                 bool bottom) {
    TBoxExtParams params = DEFBOXEXTPARAMS;
    params.Color1 = color;
    params.Opacity = opacity;
    params.Size = barSize;
    // Only the frame's outer edges are smoothed: the inner ones meet the picture.
    params.AntialiasLeft = antialias && left;
    params.AntialiasTop = antialias && top;
    params.AntialiasRight = antialias && right;
    params.AntialiasBottom = antialias && bottom;
    DrawBox(p, barPivot, xAxis, yAxis, params);
  };
  // The side bars take the full height and the other two fit between them, so no corner is painted
  // twice, which would show with a translucent colour.
  bar(TFloatSize{bx, h}, pivot, true, true, false, true);
  // A bar is placed by moving its pivot, not p: with w = 200, bx = 10 and a pivot of 0, the pivot
  // becomes -190 and the bar starts at 190.
  bar(TFloatSize{bx, h}, TFloatPoint{pivot.X - w + bx, pivot.Y}, false, true, true, true);
  bar(TFloatSize{w - 2 * bx, by}, TFloatPoint{pivot.X - bx, pivot.Y}, false, true, false, false);
  bar(TFloatSize{w - 2 * bx, by}, TFloatPoint{pivot.X - bx, pivot.Y - h + by}, false, false, false, true);
}

void T3DDrawer::DrawHider(const TFColor& color) {
  if (!GetInited()) return;
  const TRect& sv = Screen->PixelRect;
  // The outer limits reach one pixel beyond the screen rectangle on each side.
  const int32_t l = sv.Left - 1, t = sv.Top - 1, r = sv.Right + 1, b = sv.Bottom + 1;
  const TRect v = GetViewport();
  // The viewport is relative to the screen rectangle, so its corner is added. For a screen of 1920
  // x 1080 at 0, 0 and a viewport from x = 240 to 1680, the side strips run from -1 to 240 and
  // from 1680 to 1921.
  const int32_t x1 = v.Left + sv.Left, y1 = v.Top + sv.Top, x2 = v.Right + sv.Left, y2 = v.Bottom + sv.Top;
  const TFColorA c = FColorToFColorA(color, 255);
  for (const TRect& strip :
       {TRect{l, t, r, y1}, TRect{l, y1, x1, y2}, TRect{x2, y1, r, y2}, TRect{l, y2, r, b}})
    if (!IsRectEmpty(strip)) Screen->ClearEx(c, strip);
}

// ---------------------------------------------------------------------------------------------
// Viewports

void T3DDrawer::DrawViewport(TDrawItem* maskItem, TDrawItem* contentItem, TImage* image, double opacity,
                             int32_t mode, const TFlatVector& shift,
                             const std::array<float, 3>& channelShift) {
  // The composition depends on shaders; without them the object is not drawn at all.
  if (CanUseShader() == sha_None || !GetInited()) return;
  if (!TargetPool || !AccumPool) CreateBuffersIfNeeded();
  if (!(opacity == opacity)) opacity = 0;
  ViewportShift = shift;
  TScreenState saved{};
  Screen->StoreState(saved);
  const TScreenState inner = GetStateForRT(saved);
  const TFloatPoint topLeft{float(saved.PixelRect.Left), float(saved.PixelRect.Top)};
  // The mask has to return to the pool it came from, so the choice is made once and used for both
  // taking and returning it.
  TRenderTargetManager* maskPool = mode == 3 ? AccumPool.Get() : TargetPool.Get();
  TRef<TRenderTargetTexture> content = TargetPool->GetTarget(Screen);
  TRef<TRenderTargetTexture> mask;
  TRef<TRenderTargetTexture> spare;
  // Captures by reference, so it returns whatever the variables hold at the end, including after
  // the swap below, and also on the early exits. Guards run in reverse order: the shader is reset
  // first, then the screen state, and the targets go back last.
  const auto back = MakeScopeGuard([&] {
    TargetPool->ReturnTarget(std::move(spare));
    maskPool->ReturnTarget(std::move(mask));
    TargetPool->ReturnTarget(std::move(content));
  });
  const auto restore = MakeScopeGuard([&] { Screen->SetScreenState(saved); });

  // The content, over the image tiled from the target's top-left when one is given.
  T3DTexture* device = content->GetTexture();
  if (!device) return;
  {
    // Bound only for this block: the target must be released before it can be read as a texture in
    // the final draw.
    Screen->SetRenderTarget(device, 0, 0, false);
    const auto unbind = MakeScopeGuard([this] { Screen->SetRenderTarget(nullptr, 0, 0, false); });
    Screen->Clear(CLA_TRANSPARENT, false);
    const int32_t iw = image ? image->Params.Size.cx : 0, ih = image ? image->Params.Size.cy : 0;
    if (iw > 0 && ih > 0) {
      SetIdentityState(ZERROPOINT);
      // The count is rounded down and one tile is added, so the last partial tile is covered: a
      // height of 1080 with tiles of 256 runs j from 0 to 5.
      for (int32_t j = 0; j <= (content->Size.cy - 1) / ih + 1; ++j)
        for (int32_t i = 0; i <= (content->Size.cx - 1) / iw + 1; ++i)
          DrawImage(image, DEFBITMAPEXTPARAMS, T3DPoint{float(i) * float(iw), float(j) * float(ih), 0},
                    ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY);
    }
    if (contentItem) DrawItem(contentItem, inner);
  }

  // The mask: a gradient's target holds 64 bits per pixel, so that its grey levels reveal smoothly.
  // A displacement map starts from the neutral shift; the others from opaque black.
  mask = maskPool->GetTarget(Screen);
  device = mask->GetTexture();
  if (!device) return;
  {
    Screen->SetRenderTarget(device, 0, 0, mode > 0);
    const auto unbind = MakeScopeGuard([this] { Screen->SetRenderTarget(nullptr, 0, 0, false); });
    if (mode == 1 || mode == 2) {
      Screen->SetScreenState(inner);
      const TFColorA neutral{255, 128, 128, 255};
      // The coordinates are far larger than the viewport, so the neutral colour covers it whatever
      // offset the inner state applies.
      Screen->Draw2Triangles(T3DPoint{-9999, -9999, 0}, T3DPoint{9999, -9999, 0}, T3DPoint{-9999, 9999, 0},
                             T3DPoint{9999, 9999, 0}, neutral, neutral, neutral, neutral);
    } else {
      // Only the viewport's area of the target is composed: the rest need not be cleared.
      Screen->ClearEx(CLA_BLACK, TRect{0, 0, ViewportRect.Right - ViewportRect.Left,
                                       ViewportRect.Bottom - ViewportRect.Top});
    }
    if (maskItem) DrawItem(maskItem, inner);
  }

  TShader* shader = nullptr;
  TFColorA color = CLA_WHITE;
  float u0[3] = {0, 0, 0};
  if (mode == 0) {
    shader = Premul3Shader.Get();
    // Plain masking puts opacity in the vertex alpha and needs no shader constants.
    color.A = AlphaRound(opacity);
    SetIdentityState(topLeft);
  } else if (mode == 1 || mode == 2) {
    const bool editor = contentItem && contentItem->IsInEditor();
    const TFloatRect clip = ClipToViewport(saved.SceneRect);
    if (editor) {
      // Content outside the slide stays unmasked in the editor.
      const float vw = float(ViewportRect.Right - ViewportRect.Left),
                  vh = float(ViewportRect.Bottom - ViewportRect.Top);
      const TFloatRect strips[4] = {
          TFloatRect{0, 0, clip.Left, vh}, TFloatRect{clip.Left, 0, clip.Right, clip.Top},
          TFloatRect{clip.Right, 0, vw, vh}, TFloatRect{clip.Left, clip.Bottom, clip.Right, vh}};
      for (const TFloatRect& strip : strips) {
        if (IsFloatRectEmpty(strip)) continue;
        // Each strip draws the same full quad under a state set for that strip, so the content
        // keeps its position and scale.
        SetStateForRect(strip, topLeft);
        Screen->DrawQuad(content.Get(), ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY,
                         SizeToFloatRect(content->Size));
      }
    }
    // The shift in texture units of the content; the content is redrawn with its clipped edges
    // repeated as far as the map can reach, so that no false edge is pulled in.
    const double sceneW = saved.SceneSize.CX, sceneH = saved.SceneSize.CY;
    // The factor SceneRect / SceneSize is the current zoom. A shift of 20 on a scene 1000 wide
    // shown at 500, with a target 1000 wide, gives 20 / 1000 x 0.5 = 0.01.
    double sx = sceneW != 0 ? saved.SceneRect.GetW() * (shift.X / double(content->Size.cx)) / sceneW : 0;
    double sy = sceneH != 0 ? saved.SceneRect.GetH() * (shift.Y / double(content->Size.cy)) / sceneH : 0;
    if (!std::isfinite(sx)) sx = 0;
    if (!std::isfinite(sy)) sy = 0;
    // The filter reads the content while writing its result, so it needs a second target.
    spare = TargetPool->GetTarget(Screen);
    device = spare->GetTexture();
    if (!device) return;
    {
      Screen->SetRenderTarget(device, 0, 0, false);
      const auto unbind = MakeScopeGuard([this] { Screen->SetRenderTarget(nullptr, 0, 0, false); });
      Screen->Clear(CLA_TRANSPARENT, false);
      // Multiplying by the target's size turns the shift back into pixels, 0.01 x 1000 = 10 in the
      // example above, and the larger of the two axes is used for both.
      NormalMapFilter->SetParams(std::max(content->Size.cy * sy, content->Size.cx * sx), ViewportRect, clip);
      NormalMapFilter->Draw(content.Get(), inner);
    }
    std::swap(content, spare);  // the enlarged content replaces it
    // In the editor the strips around the clip are already drawn, so the masked quad is confined
    // to the clip itself.
    if (editor)
      SetStateForRect(clip, topLeft);
    else
      SetIdentityState(topLeft);
    shader = (mode == 1 ? NormalMapShader : ChromaMapShader).Get();
    u0[0] = float(sx);
    u0[1] = float(sy);
    color.A = AlphaRound(opacity);
  } else {
    // A gradient mask (and any other mode): the content shows where the mask is brighter than a
    // threshold that falls as Opacity grows, with a soft band of width w.
    shader = GradMaskShader.Get();
    double w = shift.X * 0.01;
    w = w > 1e-4 ? std::min(w, 1e4) : 1e-4;  // NaN too: a hard edge
    const double t = opacity * 0.01;
    // u0[0] and u0[1] are the ends of the band and u0[2] its slope. With shift.X = 10, w is 0.1:
    // at opacity 0 the band is 1 to 1.1, above all mask levels; at 50 it is 0.45 to 0.55; at 100
    // it is -0.1 to 0, so even black is past it. The factor 1 + w lets the band leave the range
    // completely at both ends.
    u0[0] = float(1 - t * (1 + w));
    u0[1] = float(1 - t * (1 + w) + w);
    u0[2] = float(1 / w);
    SetIdentityState(topLeft);
  }
  SetShader(shader);
  const auto pop = MakeScopeGuard([this] { SetShader(nullptr); });
  T3DRenderer* r = Screen->Renderer.Get();
  // Constant 0 carries two values for the displacement modes and three for the gradient. Mode 2
  // alone adds the channel shifts in constant 1.
  if (mode == 1 || mode == 2)
    r->SetShaderConstantF(0, std::span<const float>(u0, 2), 1, false);
  else if (mode != 0)
    r->SetShaderConstantF(0, u0, 1, false);
  if (mode == 2) r->SetShaderConstantF(1, channelShift, 1, false);
  // The mask comes first and the content second; the source rectangles must keep the same order.
  TCustomTexture* both[2] = {mask.Get(), content.Get()};
  const TFloatRect rects[2] = {SizeToFloatRect(mask->Size), SizeToFloatRect(content->Size)};
  Screen->DrawColoredQuad(both, 2, rects, ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, color,
                          color, color, color);
}

}  // namespace orv
