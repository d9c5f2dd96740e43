// The drawing operations of T3DScreen: quads placed on a 3D plane, coloured untextured quads,
// anti-aliased quads whose edges fade out over one pixel, and clears of the current target.

#include <algorithm>
#include <array>

#include "render3d/AntialiasGrid.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/ScreenProjection.h"

namespace orv {

namespace {

// The axes give the step in space for one source pixel, so the offset from the anchor scales them
// directly: with anchor (10, 0), x = 12 and ax = (0.5, 0, 0), the point lies 1 unit right of
// origin along X. The anchor pixel itself lands exactly on origin.
T3DPoint PlaceOnPlane(const T3DPoint& origin, const TFloatPoint& anchor, const T3DVector& ax,
                      const T3DVector& ay, float x, float y) {
  const float dx = x - anchor.X, dy = y - anchor.Y;
  return T3DPoint{origin.X + ax.X * dx + ay.X * dy, origin.Y + ax.Y * dx + ay.Y * dy,
                  origin.Z + ax.Z * dx + ay.Z * dy};
}

TAAEdges EdgesOf(TAASides sides) {
  // The fields are filled by position, so this order has to follow the declaration of TAAEdges:
  // all four are flags, and a swap would still compile.
  return TAAEdges{sides.Contains(as_Left), sides.Contains(as_Top), sides.Contains(as_Right),
                  sides.Contains(as_Bottom)};
}

}  // namespace

void T3DScreen::Clear(const TFColorA& color, bool depth) {
  if (!GetInited()) return;
  const TRect r = GetRTRect();
  // The larger of the target and the device rectangle counts in each direction, and one pixel is
  // added all round: a 256 x 256 target on a 1920 x 1080 device is cleared with {-1, -1, 1921,
  // 1081}.
  const int32_t w = std::max(r.Right - r.Left, DeviceRect.Right - DeviceRect.Left);
  const int32_t h = std::max(r.Bottom - r.Top, DeviceRect.Bottom - DeviceRect.Top);
  const TRect all{-1, -1, w + 1, h + 1};
  const TClearFlags flags = depth ? TClearFlags{cf_BackBuffer, cf_ZBuffer} : TClearFlags{cf_BackBuffer};
  Renderer->Clear(std::span<const TRect>(&all, 1), 1, color, 1.0f, flags);
}

void T3DScreen::ClearEx(const TFColorA& color, const TRect& r) {
  if (!GetInited()) return;
  // Without cf_ZBuffer among the flags the request covers colour only, whatever depth value is
  // passed.
  Renderer->Clear(std::span<const TRect>(&r, 1), 1, color, 0.0f, TClearFlags{cf_BackBuffer});
}

void T3DScreen::DrawColoredQuad(std::span<TCustomTexture* const> textures, int32_t count,
                                std::span<const TFloatRect> srcRects, const T3DPoint& origin,
                                const TFloatPoint& anchor, const T3DVector& axisX, const T3DVector& axisY,
                                const TFColorA& colorLB, const TFColorA& colorLT, const TFColorA& colorRB,
                                const TFColorA& colorRT) {
  if (!GetInited()) return;
  if (count > 7) ORV_ASSERT_FAIL("Too Many Textures at T3DScreen.DrawColoredQuad");
  // The buffer reports the excess itself; rectangles that were not given are never read.
  const int32_t n =
      std::clamp<int32_t>(std::min({count, int32_t(srcRects.size()), int32_t(textures.size())}), 0, 7);
  // Leaves before BeginPaint, so that no paint is left open. A count of 0 with one rectangle goes
  // on and draws a quad of plain colour.
  if (srcRects.empty()) return;
  QuadBuffer->BeginPaint(textures, count);
  QuadBuffer->UseColors = true;
  // The first rectangle alone sets the shape in space; the others only say which part of their own
  // texture is stretched over it.
  const TFloatRect& r0 = srcRects[0];
  const T3DPoint a = PlaceOnPlane(origin, anchor, axisX, axisY, r0.Left, r0.Bottom);
  const T3DPoint b = PlaceOnPlane(origin, anchor, axisX, axisY, r0.Left, r0.Top);
  const T3DPoint c = PlaceOnPlane(origin, anchor, axisX, axisY, r0.Right, r0.Bottom);
  const T3DPoint d = PlaceOnPlane(origin, anchor, axisX, axisY, r0.Right, r0.Top);
  std::array<TFloatPoint, 7> ta{}, tb{}, tc{}, td{};
  // With count 3 but two rectangles n is 2: the third set stays zero and is not passed on as used.
  for (int32_t i = 0; i < n; ++i) {
    const TFloatRect& ri = srcRects[size_t(i)];
    ta[size_t(i)] = TFloatPoint{ri.Left, ri.Bottom};
    tb[size_t(i)] = TFloatPoint{ri.Left, ri.Top};
    tc[size_t(i)] = TFloatPoint{ri.Right, ri.Bottom};
    td[size_t(i)] = TFloatPoint{ri.Right, ri.Top};
  }
  // Both triangles share the diagonal from left top to right bottom and run in the same winding.
  // Points, texture sets and colours must keep the same corner order.
  QuadBuffer->AddSlicedTriangle(ta, tb, tc, a, b, c, colorLB, colorLT, colorRB, n);
  QuadBuffer->AddSlicedTriangle(tc, tb, td, c, b, d, colorRB, colorLT, colorRT, n);
  QuadBuffer->EndPaint();
  // The buffer belongs to the screen and serves later draws too, so the flag is put back once this
  // paint has ended.
  QuadBuffer->UseColors = false;
}

void T3DScreen::DrawQuad(TCustomTexture* texture, const T3DPoint& origin, const TFloatPoint& anchor,
                         const T3DVector& axisX, const T3DVector& axisY, const TFloatRect& srcRect) {
  if (!texture) {
    ORV_ASSERT_FAIL("");
    return;
  }
  if (!GetInited() || texture->Alpha == 0) return;
  // The same white at all four corners leaves only the opacity to vary: a texture Alpha of 128
  // gives {255, 255, 255, 128}.
  const TFColorA white{255, 255, 255, texture->Alpha};
  TCustomTexture* list[1] = {texture};
  DrawColoredQuad(list, 1, std::span<const TFloatRect>(&srcRect, 1), origin, anchor, axisX, axisY, white,
                  white, white, white);
}

// The points go in zigzag order, not round the outline: p1 and p2 are the shared diagonal, p0 and
// p3 the corners on either side of it.
void T3DScreen::Draw2Triangles(const T3DPoint& p0, const T3DPoint& p1, const T3DPoint& p2, const T3DPoint& p3,
                               const TFColorA& c0, const TFColorA& c1, const TFColorA& c2,
                               const TFColorA& c3) {
  if (!GetInited()) return;
  QuadBuffer->BeginPaint({}, 0);
  const TFloatPoint z{0, 0};
  QuadBuffer->AddTriangle3D2(c0, c1, c2, p0, p1, p2, z, z, z);
  QuadBuffer->AddTriangle3D2(c1, c3, c2, p1, p3, p2, z, z, z);
  QuadBuffer->EndPaint();
}

// Before the device is ready coords stays as the caller passed it. Pass the same sides to
// DrawAntialiaseCoords, which picks its triangles by them.
void T3DScreen::CalcAntialiaseCoords(TAntialiaseCoords& coords, const T3DBasis& basis, TAASides sides,
                                     const TFloatPoint& anchor, const T3DPoint& camera,
                                     const TFloatRect& srcRect) {
  if (!GetInited()) return;
  const TAAView view{FrontSide(basis, camera), InvScaleX, InvScaleY, DEPTHCOEFF};
  CalcAntialiaseGrid(coords, basis, EdgesOf(sides), anchor, camera, srcRect, view);
}

void T3DScreen::DrawAntialiaseCoords(std::span<TCustomTexture* const> textures, int32_t count,
                                     const TAntialiaseCoords& coords, const TFColorA& colorTL,
                                     const TFColorA& colorTR, const TFColorA& colorBL,
                                     const TFColorA& colorBR, TAASides sides) {
  if (!GetInited()) return;
  // Worked out once per grid point, since neighbouring triangles share points; (640, 360) becomes
  // (320, 180).
  TFloatPoint half[16];
  for (int32_t i = 0; i < 16; ++i)
    half[i] = TFloatPoint{coords.TexCoords[i].X * 0.5f, coords.TexCoords[i].Y * 0.5f};
  AABuffer->BeginPaint(textures, count);
  AABuffer->UseColors = true;
  // Indexed by AntialiaseQuadrant, so the order top left, top right, bottom left, bottom right is
  // fixed.
  const TFColorA corner[4] = {colorTL, colorTR, colorBL, colorBR};
  auto colorOf = [&](int32_t i) {
    TFColorA c = corner[AntialiaseQuadrant(i)];
    // In the 4 x 4 grid 5, 6, 9 and 10 are the inner points and keep their alpha. The twelve outer
    // ones get zero, so opacity runs out between the inner points and the rim.
    if (i != 5 && i != 6 && i != 9 && i != 10) c.A = 0;
    return c;
  };
  // The coordinate sets per vertex: the plane itself, plus half-size chroma planes of YUV frames.
  auto sets = [&](int32_t i, std::array<TFloatPoint, 7>& out) {
    const TFloatPoint& t = coords.TexCoords[i];
    const TFloatPoint& h = half[i];
    // Count 1 takes only the full-size set, count 3 one full and two halves, count 6 that group
    // twice.
    const TFloatPoint six[6] = {t, h, h, t, h, h};
    for (int32_t k = 0; k < count && k < 6; ++k) out[size_t(k)] = six[k];
  };
  for (const auto& tri : AntialiaseTriangles(EdgesOf(sides))) {
    const int32_t a = tri[0], b = tri[1], c = tri[2];
    if (count == 0) {
      // Nothing is sampled without textures, so the coordinates are mere placeholders.
      const TFloatPoint z{0, 0};
      AABuffer->AddTriangle3D2(colorOf(a), colorOf(b), colorOf(c), coords.Points[a], coords.Points[b],
                               coords.Points[c], z, z, z);
    } else if (count == 1 || count == 3 || count == 6) {
      std::array<TFloatPoint, 7> ta{}, tb{}, tc{};
      sets(a, ta);
      sets(b, tb);
      sets(c, tc);
      AABuffer->AddSlicedTriangle(ta, tb, tc, coords.Points[a], coords.Points[b], coords.Points[c],
                                  colorOf(a), colorOf(b), colorOf(c), count);
    } else {
      ORV_ASSERT_FAIL("");
    }
  }
  AABuffer->EndPaint();
  AABuffer->UseColors = false;
}

}  // namespace orv
