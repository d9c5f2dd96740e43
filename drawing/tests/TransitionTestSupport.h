#pragma once
// Helpers of the transition tests: a controller whose tiles record every call they get (the meshes
// filters emit, as lists of triangles), a software coverage of recorded triangles, slides made of
// coloured quadrants, and a rig that draws one transition frame on the real GL path the way the
// drawer's transition entry does (the plain slide first, then each buffered slide rendered into the
// effecter's buffer and shown through the filter's mesh).

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "drawing/Dev3DEffects2.h"
#include "drawing/qxDrawFilter.h"
#include "drawing/qxTriController.h"
#include "drawing/tests/DrawingTestSupport.h"

namespace orv::test {

// One call a recording tile got.
struct TTileCall {
  std::string Kind;  // "begin", "trans", "color", "map", "color3d", "map3d", "end"
  bool UseTexture = false;
  bool ColorAlpha = false;
  std::vector<TPointInfo> Points;   // trans and color: the points; map: the sources
  std::vector<TPointInfo> Dst;      // map: the destinations
  std::vector<T3DPointInfo> Dst3D;  // color3d: the points; map3d: the destinations
  std::vector<TFColorA> Colors;
};

class TRecController;

class TRecTile : public TEffTile {
 public:
  using TEffTile::TEffTile;
  void BeginDraw(bool useTexture, bool colorAlpha) override;
  void AddTransTriangle(std::span<const TPointInfo> points) override {
    Calls.push_back(TTileCall{"trans", false, false, {points.begin(), points.end()}, {}, {}, {}});
  }
  void AddColorTriangle(std::span<const TPointInfo> points, std::span<const TFColorA> colors) override {
    Calls.push_back(TTileCall{
        "color", false, false, {points.begin(), points.end()}, {}, {}, {colors.begin(), colors.end()}});
  }
  void AddMapTriangle(std::span<const TPointInfo> src, std::span<const TPointInfo> dst) override {
    Calls.push_back(
        TTileCall{"map", false, false, {src.begin(), src.end()}, {dst.begin(), dst.end()}, {}, {}});
  }
  void AddColorTriangle3D(std::span<const T3DPointInfo> points, std::span<const TFColorA> colors) override {
    Calls.push_back(TTileCall{
        "color3d", false, false, {}, {}, {points.begin(), points.end()}, {colors.begin(), colors.end()}});
  }
  void AddMapTriangle3D(std::span<const TPointInfo> src, std::span<const T3DPointInfo> dst) override {
    Calls.push_back(
        TTileCall{"map3d", false, false, {src.begin(), src.end()}, {}, {dst.begin(), dst.end()}, {}});
  }
  void EndDraw() override;

  std::vector<TTileCall> Calls;
};

// A controller over a grid whose tiles record; Log lists "begin c,r" / "end c,r" across all tiles in
// call order.
class TRecController : public TEffController {
 public:
  TRef<TEffTile> AllocTile(const TRect& rect, const TPoint& pos) override {
    return New<TRecTile>(this, rect, pos);
  }
  TRect GetViewport() override { return Viewport; }

  TRecTile* Tile(int32_t col, int32_t row) { return static_cast<TRecTile*>(GetTile(col, row)); }
  // Every call of every tile of the grid, column by column.
  std::vector<TTileCall> AllCalls() {
    std::vector<TTileCall> all;
    for (int32_t c = 0; c < ColsCount; ++c)
      for (int32_t r = 0; r < RowsCount; ++r)
        for (const TTileCall& call : Tile(c, r)->Calls) all.push_back(call);
    return all;
  }
  // The transparent triangles every tile got, in one list.
  std::vector<std::vector<TPointInfo>> Triangles(const std::string& kind = "trans") {
    std::vector<std::vector<TPointInfo>> tris;
    for (const TTileCall& call : AllCalls())
      if (call.Kind == kind) tris.push_back(call.Points);
    return tris;
  }
  void ResetCalls() {
    for (int32_t c = 0; c < ColsCount; ++c)
      for (int32_t r = 0; r < RowsCount; ++r) Tile(c, r)->Calls.clear();
    Log.clear();
  }

  TRect Viewport{0, 0, 0, 0};
  std::vector<std::string> Log;
};

inline void TRecTile::BeginDraw(bool useTexture, bool colorAlpha) {
  Calls.push_back(TTileCall{"begin", useTexture, colorAlpha, {}, {}, {}, {}});
  static_cast<TRecController*>(Controller)
      ->Log.push_back("begin " + std::to_string(Pos.X) + "," + std::to_string(Pos.Y));
}

inline void TRecTile::EndDraw() {
  Calls.push_back(TTileCall{"end", false, false, {}, {}, {}, {}});
  static_cast<TRecController*>(Controller)
      ->Log.push_back("end " + std::to_string(Pos.X) + "," + std::to_string(Pos.Y));
}

// A picture's name for a phase: "what-25" for a quarter.
inline std::string PhaseName(const std::string& what, double phase) {
  return what + "-" + std::to_string(int(std::lround(phase * 100)));
}

// A one-cell recording controller over (0, 0)-(W, H) with that viewport.
inline TRef<TRecController> OneCell(int32_t w, int32_t h) {
  TRef<TRecController> c = New<TRecController>();
  const float xs[2] = {0, float(w)}, ys[2] = {0, float(h)};
  c->Init(xs, ys);
  c->Viewport = TRect{0, 0, w, h};
  for (int32_t i = 0; i < c->ColsCount; ++i)
    for (int32_t j = 0; j < c->RowsCount; ++j) c->GetTile(i, j);
  return c;
}

// The vertex alpha the recorded triangles give each pixel centre of a W x H picture (the largest of
// the triangles covering it), -1 where none covers it: the mesh as the GPU would interpolate it.
inline std::vector<float> Coverage(const std::vector<std::vector<TPointInfo>>& tris, int32_t w, int32_t h) {
  std::vector<float> out(size_t(w) * h, -1.0f);
  for (const std::vector<TPointInfo>& t : tris) {
    const TPointInfo &a = t[0], &b = t[1], &c = t[2];
    const double det = double(b.X - a.X) * (c.Y - a.Y) - double(c.X - a.X) * (b.Y - a.Y);
    if (std::fabs(det) < 1e-9) continue;
    const int32_t x0 = std::max(0, int32_t(std::floor(std::min({a.X, b.X, c.X}))));
    const int32_t x1 = std::min(w - 1, int32_t(std::ceil(std::max({a.X, b.X, c.X}))));
    const int32_t y0 = std::max(0, int32_t(std::floor(std::min({a.Y, b.Y, c.Y}))));
    const int32_t y1 = std::min(h - 1, int32_t(std::ceil(std::max({a.Y, b.Y, c.Y}))));
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const double l1 = ((px - a.X) * (c.Y - a.Y) - (c.X - a.X) * (py - a.Y)) / det;
        const double l2 = ((b.X - a.X) * (py - a.Y) - (px - a.X) * (b.Y - a.Y)) / det;
        const double l0 = 1 - l1 - l2;
        const double eps = -1e-7;
        if (l0 < eps || l1 < eps || l2 < eps) continue;
        const float alpha = float(l0 * a.A + l1 * b.A + l2 * c.A);
        float& o = out[size_t(y) * w + x];
        o = std::max(o, alpha);
      }
  }
  return out;
}

// The triangles as the drawing tiles draw them: a vertex on the left or top edge of the target moved
// two pixels past it.
inline std::vector<std::vector<TPointInfo>> MovedPastEdges(std::vector<std::vector<TPointInfo>> tris,
                                                           float left, float top) {
  for (std::vector<TPointInfo>& t : tris)
    for (TPointInfo& p : t) {
      if (p.X == left) p.X -= 2;
      if (p.Y == top) p.Y -= 2;
    }
  return tris;
}

// The alpha the filter's mesh of its current phase gives each pixel of a W x H target as the drawing
// tiles draw it: recorded on one cell, the vertex alphas truncated to bytes, edge vertices moved out.
inline std::vector<float> DrawnCoverage(TDrawFilter* filter, int32_t w, int32_t h) {
  auto rec = OneCell(w, h);
  filter->GenPhase(rec.Get());
  std::vector<std::vector<TPointInfo>> tris = rec->Triangles();
  for (auto& t : tris)
    for (TPointInfo& p : t) p.A = float(TruncByte(p.A));
  return Coverage(MovedPastEdges(tris, 0, 0), w, h);
}

// The alpha a shape filter shows at offset M (in the shape's own measure) when its edge is at R with
// soft width SW: fully inside up to R - SW, nothing from R on, the ramp's knots joined by straight
// lines between (steps wide enough not to merge).
inline float RampAlpha(double m, double r, double sw) {
  if (sw <= 0) return m < r ? 255.0f : 0.0f;
  const double r0 = r - sw;
  if (m <= r0) return 255;
  if (m >= r) return 0;
  const TSoftRamp& ramp = SoftRamp();
  const double pos = (m - r0) * 255 / sw;
  for (size_t i = 1; i < 15; ++i)
    if (pos <= ramp.Positions[i]) {
      const double k = (pos - ramp.Positions[i - 1]) / (double(ramp.Positions[i]) - ramp.Positions[i - 1]);
      return float(255 - (ramp.Values[i - 1] + k * (double(ramp.Values[i]) - ramp.Values[i - 1])));
    }
  return 0;
}

// The offset of the point (X, Y) from a shape filter's origin in its own measure (FilterRect equal to
// TargetRect): distance beyond the rectangle for the circle, |dx| or |dy| for the bands, the
// horizontal distance to the 45 degree line, |dx| + |dy| or max(|dx|, |dy| W / H) less the shift.
inline double ShapeOffset(TCommonFilter* f, double x, double y) {
  const double dx = x - f->Center.X, dy = y - f->Center.Y;
  const TRect& r = f->FilterRect;
  if (auto* c = dynamic_cast<TCircleFilter*>(f)) return std::hypot(dx, dy) - c->Near;
  if (dynamic_cast<THLines*>(f)) return std::fabs(dx);
  if (dynamic_cast<TVLines*>(f)) return std::fabs(dy);
  if (auto* rh = dynamic_cast<TRhombFilter*>(f)) return std::fabs(dx) + std::fabs(dy) - rh->Shift;
  if (auto* s = dynamic_cast<TSquareFilter*>(f))
    return std::max(std::fabs(dx), std::fabs(dy) * (r.Right - r.Left) / double(r.Bottom - r.Top)) - s->Shift;
  if (auto* d = dynamic_cast<TDiagLines*>(f)) {
    const double line = r.Left + d->Start + (double(d->End) - d->Start) * (y - r.Top) / (r.Bottom - r.Top);
    if (d->StartPos == sp_Left) return x - line;
    if (d->StartPos == sp_Right) return line - x;
    return std::fabs(x - line);
  }
  return 0;
}

// The edge of a shape filter at its current phase.
inline double ShapeEdge(TCommonFilter* f) {
  const double r = double(f->MaxOffs) * f->PhaseOffs * f->PhaseScale;
  return f->Reverse ? f->MaxOffs - r : r;
}

// A slide of four coloured quadrants: red top left, green top right, blue bottom left, white bottom
// right (or the colours given).
struct TQuadrants {
  TFColorA TL = FColorA(255, 0, 0, 255);
  TFColorA TR = FColorA(0, 255, 0, 255);
  TFColorA BL = FColorA(0, 0, 255, 255);
  TFColorA BR = FColorA(255, 255, 255, 255);
  TFColorA At(int32_t x, int32_t y, int32_t w, int32_t h) const {
    return y < h / 2 ? (x < w / 2 ? TL : TR) : (x < w / 2 ? BL : BR);
  }
};

inline TRef<TTestItem> QuadrantSlide(int32_t w, int32_t h, const TQuadrants& q = {}) {
  TRef<TTestItem> item = New<TTestItem>();
  item->Content = [w, h, q](T3DDrawer* d) {
    const float mx = float(w / 2), my = float(h / 2);
    FillSceneRect(d, 0, 0, mx, my, q.TL);
    FillSceneRect(d, mx, 0, float(w), my, q.TR);
    FillSceneRect(d, 0, my, mx, float(h), q.BL);
    FillSceneRect(d, mx, my, float(w), float(h), q.BR);
  };
  return item;
}

inline TRef<TTestItem> SolidSlide(int32_t w, int32_t h, const TFColorA& c) {
  TRef<TTestItem> item = New<TTestItem>();
  item->Content = [w, h, c](T3DDrawer* d) { FillSceneRect(d, 0, 0, float(w), float(h), c); };
  return item;
}

// One transition frame on the real GL path, as the drawer's transition entry draws it: the frame
// cleared to black, the plain slide (if any) drawn with the full state, then for each buffered slide
// in order: Buffer0 filled with it through GetEffectController (edges expanded as the filter asks)
// and the filter's mesh of the phase drawn with the filter state.
class TTransitionRig {
 public:
  TTransitionRig(int32_t w, int32_t h) : G(w, h) {
    if (G.Ready()) Effecter = New<TCustomD3DEffecter>(G.Screen.Get(), G.Drawer->TargetPool.Get());
  }
  ~TTransitionRig() { Effecter.Reset(); }
  bool Ready() const { return G.Ready() && Effecter; }

  // The filter initialised over the whole target for a length of 1000, its target rectangle set.
  void Prepare(TDrawFilter* filter, float softWidth = 0) {
    const TRect r = G.Full().PixelRect;
    filter->Init(r, 1000, softWidth);
    filter->TargetRect = r;
  }

  // Around, when given, is called before (true) and after (false) each buffered slide with its index:
  // the push reverses its direction around the outgoing slide.
  TRef<TSysBitmap> Frame(TDrawFilter* filter, double phase, TDrawItem* plain,
                         std::initializer_list<TDrawItem*> buffered,
                         const std::function<void(size_t, bool)>& around = nullptr) {
    filter->SetPhaseOffs(float(phase * filter->PhaseLength));
    const TScreenState state = G.Full();
    TRef<TTestItem> root = New<TTestItem>();
    root->Content = [&](T3DDrawer* d) {
      d->Clear(CLA_BLACK, false);
      if (!(Effecter->Rect == d->ViewportRect)) Effecter->Init(d->ViewportRect);
      Effecter->SetViewport(d->GetViewport());
      if (plain) d->DrawItem(plain, state);
      Effecter->InitCells(false);
      size_t index = 0;
      for (TDrawItem* item : buffered) {
        if (around) around(index, true);
        FItem = item;
        FState = T3DDrawer::GetStateForRT(state);
        TEffController* controller = Effecter->GetEffectController(
            TOnDrawScreen::Of<&TTransitionRig::OnDrawScreen>(this), filter->ExpandEdges);
        FItem = nullptr;
        TRef<TTestItem> mesh = New<TTestItem>();
        mesh->Content = [filter, controller](T3DDrawer*) { filter->GenPhase(controller); };
        d->DrawItem(mesh.Get(), T3DDrawer::GetStateForFilter(state));
        if (around) around(index, false);
        ++index;
      }
      Effecter->ClearCells();
    };
    if (!G.Drawer->DrawItem(root.Get(), state)) return nullptr;
    return G.Frame();
  }

  TGLDrawer G;
  TRef<TCustomD3DEffecter> Effecter;

 private:
  void OnDrawScreen(const TPoint&, const TPoint&) {
    if (FItem) G.Drawer->DrawItem(FItem, FState);
  }
  TDrawItem* FItem = nullptr;
  TScreenState FState{};
};

}  // namespace orv::test
