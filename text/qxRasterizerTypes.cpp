/*
 * Builds vector paths and the affine matrices that place them. The shape builders append their
 * points through AddPathItem, which takes its slot from AllocPathItem, so growth and the Count
 * bookkeeping sit in one place. A builder ends a contour by returning to its first point and adds
 * no pc_Close; the next shape's move starts a new contour.
 */
#include "text/qxRasterizerTypes.h"

#include <algorithm>

namespace orv {

namespace {

// Circle approximation of a quarter arc by a cubic, and its complement measured from the corner.
constexpr long double KAPPA = 0.552L;
constexpr long double KAPPA_CORNER = 0.448L;

float Mul(long double k, float v) {
  return static_cast<float>(k * v);
}

}  // namespace

// The result is an index, not a reference, since the next call may move the array. Slots from
// Count on are spare. With 16 of 16 in use the array grows to 32 and the call returns 16.
int32_t AllocPathItem(TPath& path) {
  const auto cap = static_cast<int32_t>(path.Items.size());
  if (cap < 1) {
    path.Items.assign(16, TPathItem{});
    path.Count = 0;
  } else if (path.Count <= 0) {
    path.Items.clear();
    path.Items.assign(16, TPathItem{});
    path.Count = 0;
  } else if (path.Count >= cap) {
    path.Items.resize(static_cast<size_t>(path.Count) * 2);
  }
  return path.Count++;
}

int32_t AddPathItem(TPath& path, float x, float y, int32_t cmd) {
  const int32_t i = AllocPathItem(path);
  path.Items[i] = TPathItem{TFloatPoint{x, y}, cmd};
  return i;
}

TFloatRect GetPathAroundBox(const TPath& path) {
  const int32_t n = std::min<int32_t>(path.Count, static_cast<int32_t>(path.Items.size()));
  int32_t i = 0;
  while (i < n && path.Items[i].Cmd == pc_Close) ++i;
  if (i >= n) return NULLFLOATRECT;
  const TFloatPoint p0 = path.Items[i].Pt;
  TFloatRect r{p0.X, p0.Y, p0.X, p0.Y};
  // Only pc_Close ends the measuring. A move does not, so shapes from the builders below, which
  // add no close, are measured together.
  for (++i; i < n && path.Items[i].Cmd != pc_Close; ++i) {
    const TFloatPoint p = path.Items[i].Pt;
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

TFloatPoint MatrixPt(const TMatrix& m, float x, float y) {
  return TFloatPoint{m.M[0] * x + m.M[3] * y + m.M[6], m.M[1] * x + m.M[4] * y + m.M[7]};
}

TMatrix Matrix(float a, float b, float c, float d, float e, float f) {
  return TMatrix{{a, b, 0, c, d, 0, e, f, 1}};
}

TMatrix Translate(float dx, float dy) {
  return TMatrix{{1, 0, 0, 0, 1, 0, dx, dy, 1}};
}

TMatrix Scale(float sx, float sy) {
  return TMatrix{{sx, 0, 0, 0, sy, 0, 0, 0, 1}};
}

// The sums go into a local result, so the target may be one of the operands. Scale(2, 2) times
// Translate(10, 0) takes x = 3 to 16; the other order gives 26.
TMatrix MulMatrix(const TMatrix& a, const TMatrix& b) {
  TMatrix r{};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      float s = 0;
      for (int k = 0; k < 3; ++k) s += a.M[row * 3 + k] * b.M[k * 3 + col];
      r.M[row * 3 + col] = s;
    }
  return r;
}

void AddRectEx(TPath& path, const TFloatRect& r) {
  AddRect(path, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void AddRect(TPath& path, float x, float y, float w, float h) {
  const float x1 = x + w, y1 = y + h;
  AddPathItem(path, x, y, pc_MoveTo);
  AddPathItem(path, x1, y, pc_LineTo);
  AddPathItem(path, x1, y1, pc_LineTo);
  AddPathItem(path, x, y1, pc_LineTo);
  AddPathItem(path, x, y, pc_LineTo);
}

// The band is 2T wide, centred on the rectangle's edge: a 10 x 10 box with T = 1 gives a 12 x 12
// outer and an 8 x 8 inner ring. The inner ring runs the opposite way, so the windings cancel and
// the hole stays open under either fill rule.
void AddFrame(TPath& path, float x, float y, float w, float h, float t) {
  const float x1 = x + w, y1 = y + h;
  AddPathItem(path, x - t, y - t, pc_MoveTo);
  AddPathItem(path, x1 + t, y - t, pc_LineTo);
  AddPathItem(path, x1 + t, y1 + t, pc_LineTo);
  AddPathItem(path, x - t, y1 + t, pc_LineTo);
  AddPathItem(path, x - t, y - t, pc_LineTo);
  AddPathItem(path, x + t, y + t, pc_MoveTo);
  AddPathItem(path, x + t, y1 - t, pc_LineTo);
  AddPathItem(path, x1 - t, y1 - t, pc_LineTo);
  AddPathItem(path, x1 - t, y + t, pc_LineTo);
  AddPathItem(path, x + t, y + t, pc_LineTo);
}

void AddCircle(TPath& path, float cx, float cy, float rx, float ry) {
  const float kx = Mul(KAPPA, rx), ky = Mul(KAPPA, ry);
  AddPathItem(path, cx + rx, cy, pc_MoveTo);
  const TFloatPoint pts[12] = {{cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry},      {cx - kx, cy + ry},
                               {cx - rx, cy + ky}, {cx - rx, cy},      {cx - rx, cy - ky}, {cx - kx, cy - ry},
                               {cx, cy - ry},      {cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy}};
  // The commands run 3, 2, 1 in each group of three. Only the 3, pc_CubicTo, is acted on; the
  // curve reads the two items after it as points.
  for (int i = 0; i < 12; ++i) AddPathItem(path, pts[i].X, pts[i].Y, 3 - i % 3);
}

void AddRoundedBox(TPath& path, float x, float y, float w, float h, float r) {
  const float x1 = x + w, y1 = y + h;
  AddPathItem(path, x + r, y, pc_MoveTo);
  AddPathItem(path, x1 - r, y, pc_LineTo);
  AddPathItem(path, x1, y, pc_QuadTo);
  AddPathItem(path, x1, y + r, pc_QuadTo);
  AddPathItem(path, x1, y1 - r, pc_LineTo);
  AddPathItem(path, x1, y1, pc_QuadTo);
  AddPathItem(path, x1 - r, y1, pc_QuadTo);
  AddPathItem(path, x + r, y1, pc_LineTo);
  AddPathItem(path, x, y1, pc_QuadTo);
  AddPathItem(path, x, y1 - r, pc_QuadTo);
  AddPathItem(path, x, y + r, pc_LineTo);
  AddPathItem(path, x, y, pc_QuadTo);
  AddPathItem(path, x + r, y, pc_QuadTo);
}

void AddRoundedBox2(TPath& path, float x, float y, float w, float h, float r) {
  // K is measured from the corner: with R = 10 a control point sits 4.48 from the corner and so
  // 5.52 from the arc's end, the same curve AddCircle makes.
  const float x1 = x + w, y1 = y + h, k = Mul(KAPPA_CORNER, r);
  AddPathItem(path, x + r, y, pc_MoveTo);
  AddPathItem(path, x1 - r, y, pc_LineTo);
  AddPathItem(path, x1 - k, y, pc_CubicTo);
  AddPathItem(path, x1, y + k, pc_CubicTo);
  AddPathItem(path, x1, y + r, pc_CubicTo);
  AddPathItem(path, x1, y1 - r, pc_LineTo);
  AddPathItem(path, x1, y1 - k, pc_CubicTo);
  AddPathItem(path, x1 - k, y1, pc_CubicTo);
  AddPathItem(path, x1 - r, y1, pc_CubicTo);
  AddPathItem(path, x + r, y1, pc_LineTo);
  AddPathItem(path, x + k, y1, pc_CubicTo);
  AddPathItem(path, x, y1 - k, pc_CubicTo);
  AddPathItem(path, x, y1 - r, pc_CubicTo);
  AddPathItem(path, x, y + r, pc_LineTo);
  AddPathItem(path, x, y + k, pc_CubicTo);
  AddPathItem(path, x + k, y, pc_CubicTo);
  AddPathItem(path, x + r, y, pc_CubicTo);
}

}  // namespace orv
