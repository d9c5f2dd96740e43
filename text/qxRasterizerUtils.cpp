/*
 * Turns paths, polygons and lines into blended pixels on a bitmap. A paint session opens with one
 * of the BeginPaint calls and ends with EndPaint; in between, each drawing call refills the one
 * shared Outline with transformed, clamped points and has the rasterizer sweep it, which calls
 * back into DoScanline for each run of covered cells. Strokes take the same path, but their points
 * are first gathered in ContourPoints and widened by StrokeContour. The gradient is a table that
 * must be rebuilt with UpdateColors after its stops change. The SVG functions at the end run a
 * complete session of their own.
 */
#include "text/qxRasterizerUtils.h"

#include <algorithm>
#include <cmath>

#include "foundation/qxGuards.h"
#include "imaging/qxPixelFormat.h"
#include "text/qxSvgUtils.h"

namespace orv {

namespace {

constexpr float COORD_LIMIT = 67108864.0f;  // 2^26: v x 16 stays inside 32 bits

// NaN passes through unchanged, while an infinity becomes the limit of its sign.
float ClampCoord(float v) {
  if (std::isnan(v) || std::fabs(v) <= COORD_LIMIT) return v;
  return v > 0 ? COORD_LIMIT : -COORD_LIMIT;
}

TFloatPoint ClampPt(const TFloatPoint& p) {
  return TFloatPoint{ClampCoord(p.X), ClampCoord(p.Y)};
}

// V scaled to length Len; a zero vector stays zero.
TFlatVector ScaleTo(double x, double y, double len) {
  const double l = std::sqrt(x * x + y * y);
  // Written as a negated test so that a NaN length also ends here instead of spreading through the
  // division.
  if (!(l > 0)) return TFlatVector{0, 0};
  return TFlatVector{static_cast<float>(x * len / l), static_cast<float>(y * len / l)};
}

bool IsAcceptedCanvas(const TDirectBitmap* b) {
  return b->PixelFormat == PF_BGRA8 || b->PixelFormat == PF_RGBA8 || b->PixelFormat == PF_PREMULBGRA8;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLinearGradient

void TLinearGradient::Clear() {
  List.Count = 0;
}

// Insertion from the back keeps the list sorted. The strict comparison leaves stops of equal Pos
// in the order they were added, which makes a hard colour edge possible: two stops at 0.5 switch
// from the first colour to the second there. Indexes returned earlier shift when a stop is put in
// front of them.
int32_t TLinearGradient::AddColor(float pos, const TFColorA& color) {
  if (List.Count >= static_cast<int32_t>(List.Items.size()))
    List.Items.resize(List.Items.empty() ? 4 : List.Items.size() * 2);
  int32_t i = List.Count++;
  while (i > 0 && List.Items[i - 1].Pos > pos) {
    List.Items[i] = List.Items[i - 1];
    --i;
  }
  List.Items[i] = TGradientItem{pos, color};
  return i;
}

void TLinearGradient::SetPoints(const TFloatPoint& a, const TFloatPoint& b) {
  // The axis step is 1/1024 of the way from A to B, so a point's coordinate along it is already a
  // table index: 0 at A, 1024 at B. From (0, 0) to (512, 0) the step is (0.5, 0), and x = 256
  // belongs to entry 512.
  const TFlatVector v{(b.X - a.X) / 1024.0f, (b.Y - a.Y) / 1024.0f};
  InitBasis(Basis, a, v, TFlatVector{v.Y, -v.X});
}

void TLinearGradient::UpdateColors(float opacity) {
  // The stops keep their own alpha, so that rebuilding at another opacity does not compound.
  std::vector<TGradientItem> stops(List.Items.begin(), List.Items.begin() + List.Count);
  // Halves go to even: alpha 255 at opacity 0.5 is 127.5 and becomes 128. The clamp keeps an
  // opacity outside 0 .. 1 from wrapping the byte.
  for (TGradientItem& s : stops)
    s.Color.A = static_cast<uint8_t>(std::clamp<int64_t>(RoundEven(s.Color.A * double(opacity)), 0, 255));
  if (stops.size() < 2) {
    Table.fill(stops.empty() ? TFColorA{0, 0, 0, 255} : stops[0].Color);
    return;
  }
  for (size_t i = 0; i + 1 < stops.size(); ++i)
    SetColorInterval(stops[i].Pos, stops[i + 1].Pos, stops[i].Color, stops[i + 1].Color);
}

void TLinearGradient::SetColorInterval(float p1, float p2, const TFColorA& c1, const TFColorA& c2) {
  const int64_t i1 = RoundEven(p1 * 1024.0L), i2 = RoundEven(p2 * 1024.0L);
  if (!(0 <= i1 && i1 <= i2 && i2 <= 1024)) {
    ORV_ASSERT_FAIL("");
    return;  // a stop outside 0 .. 1 would write past the table
  }
  const int64_t n = i2 - i1;
  // Both stops round to the same entry. The later colour wins, replacing what the interval before
  // wrote there.
  if (n == 0) {
    Table[i1] = c2;
    return;
  }
  // Both ends are included, so the mixing weight runs from 0 to exactly 256; over 512 steps, step
  // 128 gets weight 64. Neighbouring intervals share the entry at their common stop.
  for (int64_t k = 0; k <= n; ++k)
    Table[i1 + k] = MixFColorsExA(c1, c2, static_cast<int32_t>(RoundEven(k * 256.0L / n)));
}

TFColorA TLinearGradient::GetColor(const TFloatPoint& p) const {
  const double u =
      ((double(p.X) - Basis.Origin.X) * Basis.AxisY.Y - (double(p.Y) - Basis.Origin.Y) * Basis.AxisY.X) *
      Basis.InvDet;
  // The inner clamp bounds the value before it is rounded to an integer, the outer one extends the
  // end colours beyond A and B. NaN takes entry 0.
  const int64_t i = std::isnan(u) ? 0 : std::clamp<int64_t>(RoundEven(std::clamp(u, -1e9, 1e9)), 0, 1024);
  return Table[i];
}

// ---------------------------------------------------------------------------------------------
// TRasterHelper

TRasterHelper::TRasterHelper() {
  Rasterizer = New<TRasterizer>();
  Outline = New<TOutline>();
  Outline->OnScanline = TOnScanline::Of<&TRasterHelper::DoScanline>(this);
  ResetTransform();
}

void TRasterHelper::Dispose() {
  if (Bitmap) ORV_ASSERT_FAIL("Previous TRasterHelper.BeginPaint not Closed");
  Bitmap = nullptr;
  Outline = nullptr;
  Rasterizer = nullptr;
  TRefObject::Dispose();
}

void TRasterHelper::BeginPaint(int32_t w, int32_t h) {
  TFColorA bg = Color;
  bg.A = 0;
  BeginPaintEx(w, h, bg);
}

void TRasterHelper::BeginPaintEx(int32_t w, int32_t h, const TFColorA& background) {
  if (Bitmap) ORV_ASSERT_FAIL("Previous TRasterHelper.BeginPaint not Closed");
  if (w < 1 || h < 1) {
    ORV_ASSERT_FAIL("TRasterHelper.BeginPaint: W or H = 0");
    return;
  }
  TRef<TDirectBitmap> b = New<TDirectBitmap>(w, h, PF_BGRA8);
  for (TFColorALine& row : b->Rows32) std::fill(row.begin(), row.end(), background);
  Bitmap = std::move(b);
}

void TRasterHelper::BeginPaintTo(TDirectBitmap* bitmap) {
  if (Bitmap) ORV_ASSERT_FAIL("Previous TRasterHelper.BeginPaint not Closed");
  // The null test has to come first, because IsAcceptedCanvas reads through the pointer.
  if (!bitmap)
    ORV_ASSERT_FAIL("ABitmap Parameter Not Assigned");
  else if (!IsAcceptedCanvas(bitmap))
    ORV_ASSERT_FAIL("Ivalid ABitmap PixelFormat");
  Bitmap = TRef<TDirectBitmap>(bitmap);
}

TRef<TDirectBitmap> TRasterHelper::EndPaint() {
  if (!Bitmap) ORV_ASSERT_FAIL("No Previous Call of TRasterHelper.BeginPaint");
  // Moving the reference out empties Bitmap, and an empty Bitmap is what marks the session as
  // closed.
  return std::move(Bitmap);
}

TFloatPoint TRasterHelper::DefaultTransform(TRefObject*, const TFloatPoint& p) {
  return p;
}

TFloatPoint TRasterHelper::MatrixTransform(TRefObject*, const TFloatPoint& p) {
  return MatrixPt(Matrix, p.X, p.Y);
}

void TRasterHelper::ResetTransform() {
  Transform = TTransformFunc::Of<&TRasterHelper::DefaultTransform>(this);
  UseMatrix = false;
}

void TRasterHelper::SetMatrixTransform(const TMatrix& m) {
  Matrix = m;
  Transform = TTransformFunc::Of<&TRasterHelper::MatrixTransform>(this);
  UseMatrix = true;
}

void TRasterHelper::AddMatrixTransform(const TMatrix& m) {
  // Without a matrix in use, composition starts from the identity, and a transform function the
  // caller had set is replaced, not combined.
  if (!UseMatrix) SetMatrixTransform(UNITMATRIX);
  Matrix = MulMatrix(Matrix, m);
}

// Clamping comes after the transform, since it is the transformed value that the outline converts
// to fixed point.
TFloatPoint TRasterHelper::Prepare(const TFloatPoint& p) {
  return ClampPt(Transform(this, p));
}

void TRasterHelper::DoScanline(TOutline*, int32_t row, int32_t x1, int32_t x2, std::vector<uint16_t>& cover) {
  if (row < ClipRect.Top || !Bitmap || row >= static_cast<int32_t>(Bitmap->Rows32.size())) return;
  TFColorALine& line = Bitmap->Rows32[row];
  x1 = std::max(x1, ClipRect.Left);
  x2 = std::min(x2, static_cast<int32_t>(line.size()) - 1);
  for (int32_t x = x1; x <= x2; ++x) {
    const uint16_t c = cover[x];
    if (c == 0) continue;
    // The gradient is asked with the pixel's bitmap position, so its end points are in bitmap
    // coordinates and do not follow the helper's transform.
    TFColorA col = Gradient ? Gradient->GetColor(TFloatPoint{float(x), float(row)}) : Color;
    // Coverage scales the alpha only: alpha 200 at coverage 64 of 256 gives 50. A full cell keeps
    // its alpha as it is.
    if (c < 256) col.A = static_cast<uint8_t>((col.A * c) >> 8);
    DrawFColorAToFColorA(line[x], col);
  }
}

void TRasterHelper::StartOp(const TFloatPoint& p) {
  if (ContourMode == 0) {
    Outline->StartPoint(p);
    return;
  }
  // A move ends the contour gathered so far. StrokeContour also sets ContourCount to 0, so P
  // becomes the first point of the next one.
  StrokeContour();
  AddOp(p);
}

void TRasterHelper::AddOp(const TFloatPoint& p) {
  if (ContourMode == 0) {
    Outline->AddPoint(p);
    return;
  }
  if (ContourCount >= static_cast<int32_t>(ContourPoints.size()))
    ContourPoints.resize(ContourPoints.empty() ? 64 : ContourPoints.size() * 2);
  ContourPoints[ContourCount++] = p;
}

// Walks the points forwards and then backwards, each time offsetting every segment by half the
// width to the same side of its direction, so the two passes lie on opposite sides of the line.
// For (0, 0) to (10, 0) with width 2 the forward pass gives (0, -1), (10, -1) and the backward
// pass (10, 1), (0, 1). In mode 2 both passes form one contour with flat ends; in mode 1 the way
// back starts a contour of its own, giving two rings of opposite direction.
void TRasterHelper::StrokeContour() {
  const int32_t n = ContourCount;
  ContourCount = 0;
  if (n < 2 || ContourWidth <= 0.0001f) return;
  const double half = static_cast<float>(double(ContourWidth) * 0.5);
  const std::vector<TFloatPoint>& pts = ContourPoints;
  auto segment = [&](const TFloatPoint& p, const TFloatPoint& q, bool start) {
    const TFlatVector nv = ScaleTo(double(q.Y) - p.Y, double(p.X) - q.X, half);
    // Clamped again, because the offset can push a point that was already clamped past the limit.
    const TFloatPoint a = ClampPt({p.X + nv.X, p.Y + nv.Y}), b = ClampPt({q.X + nv.X, q.Y + nv.Y});
    if (start)
      Outline->StartPoint(a);
    else
      Outline->AddPoint(a);
    Outline->AddPoint(b);
  };
  for (int32_t i = 0; i + 1 < n; ++i) segment(pts[i], pts[i + 1], i == 0);
  for (int32_t i = n - 1; i > 0; --i) segment(pts[i], pts[i - 1], i == n - 1 && ContourMode == 1);
}

bool TRasterHelper::AddPath(const TPath& path, bool evenOdd) {
  ORV_ASSERT(bool(Transform), "");
  if (!Transform || !Bitmap) return false;
  // The helper's own transforms are called directly: every point of every glyph passes here.
  if (Transform == TTransformFunc::Of<&TRasterHelper::DefaultTransform>(this))
    return AddPathWith(path, evenOdd, [](const TFloatPoint& p) { return ClampPt(p); });
  if (Transform == TTransformFunc::Of<&TRasterHelper::MatrixTransform>(this))
    return AddPathWith(path, evenOdd,
                       [this](const TFloatPoint& p) { return ClampPt(MatrixPt(Matrix, p.X, p.Y)); });
  return AddPathWith(path, evenOdd, [this](const TFloatPoint& p) { return Prepare(p); });
}

template <class TPrepare>
bool TRasterHelper::AddPathWith(const TPath& path, bool evenOdd, const TPrepare& prepare) {
  Outline->Reset();
  T2DSplineDrawHelper flat;
  flat.InitDef(2.0f);
  if (ContourMode == 0) {
    Outline->EvenOdd = evenOdd;
  } else {
    // A stroke too thin to show counts as drawn, not as a malformed path.
    if (ContourWidth < 0.0001f) return true;
    ContourCount = 0;
    // Strokes need the non-zero rule: where a stroke overlaps itself, even-odd would cut holes.
    Outline->EvenOdd = false;
  }
  const int32_t n = std::min<int32_t>(path.Count, static_cast<int32_t>(path.Items.size()));
  bool moveExpected = true;
  TFloatPoint cur{0, 0};
  for (int32_t i = 0; i < n; ++i) {
    const TPathItem& it = path.Items[i];
    // The first item and the one after a close must be a move, so a second close in a row is
    // rejected too. Nothing reaches the bitmap before the sweep at the end, which is why dropping
    // the outline is enough to leave the canvas untouched.
    if (moveExpected && it.Cmd != pc_MoveTo) {
      Outline->Reset();
      ContourCount = 0;
      return false;
    }
    const TFloatPoint prev = cur;
    if (it.Cmd != pc_Close) cur = prepare(it.Pt);
    switch (it.Cmd) {
      case pc_MoveTo:
        moveExpected = false;
        StartOp(cur);
        break;
      case pc_LineTo:
        AddOp(cur);
        break;
      case pc_QuadTo:
      case pc_CubicTo: {
        const int32_t need = it.Cmd == pc_QuadTo ? 2 : 3;
        // The curve's points must all lie inside the path: a cubic with only two items left,
        // itself included, fails here.
        if (n - i < need) {
          Outline->Reset();
          ContourCount = 0;
          return false;
        }
        flat.Params.Clear();
        flat.Params.AddPoint(prev);
        flat.Params.AddPoint(cur);
        for (int32_t k = 1; k < need; ++k) {
          cur = prepare(path.Items[i + k].Pt);
          flat.Params.AddPoint(cur);
        }
        FFlatPoints.clear();
        flat.DrawTo(FFlatPoints);
        for (const TFloatPoint& p : FFlatPoints) AddOp(p);
        // Steps over the items the curve consumed, whose own commands are never looked at. CUR
        // already holds the curve's end, from which the next segment starts.
        i += need - 1;
        break;
      }
      case pc_Close:
        moveExpected = true;
        break;
      default:
        ORV_ASSERT_FAIL("Unknown Path Command");
        break;
    }
  }
  // The last contour has no following move to flush it.
  if (ContourMode != 0) StrokeContour();
  // The right and bottom of ClipRect are applied by shrinking the swept area; DoScanline handles
  // left and top.
  const int32_t w = std::min(ClipRect.Right, Bitmap->Width), h = std::min(ClipRect.Bottom, Bitmap->Height);
  if (w > 0 && h > 0) Rasterizer->RasterizeOutline(Outline.Get(), w, h);
  return true;
}

// The width is in bitmap pixels and is not scaled by the transform, since the offsets are added to
// points already transformed.
bool TRasterHelper::AddContour(const TPath& path, float width, bool closed) {
  ContourWidth = width;
  ContourMode = closed ? 1 : 2;
  // The guard restores fill mode on every way out, so an early return cannot turn later fills into
  // strokes.
  const auto reset = MakeScopeGuard([this] { ContourMode = 0; });
  return AddPath(path, false);
}

void TRasterHelper::RasterizeWhole() {
  if (Bitmap) Rasterizer->RasterizeOutline(Outline.Get(), Bitmap->Width, Bitmap->Height);
}

void TRasterHelper::AddPoligon(const TFloatPoint* points, int32_t count, bool evenOdd) {
  if (count < 2 || !points) return;
  Outline->Reset();
  Outline->EvenOdd = evenOdd;
  Outline->StartPoint(Prepare(points[0]));
  for (int32_t i = 1; i < count; ++i) Outline->AddPoint(Prepare(points[i]));
  RasterizeWhole();
}

void TRasterHelper::AddPoligon(const std::vector<TFloatPoint>& points, int32_t count, bool evenOdd) {
  AddPoligon(points.data(), std::min<int32_t>(count, static_cast<int32_t>(points.size())), evenOdd);
}

void TRasterHelper::AddLine(const TFloatPoint& p1, const TFloatPoint& p2, float width, bool squareCaps) {
  Outline->Reset();
  const TFloatPoint a = Transform(this, p1), b = Transform(this, p2);
  TFlatVector v{b.X - a.X, b.Y - a.Y};
  const TFlatVector nv = ScaleTo(-double(v.Y), v.X, double(width) * 0.5);
  TFloatPoint l{a.X - nv.X, a.Y - nv.Y}, r{a.X + nv.X, a.Y + nv.Y};
  if (squareCaps) {
    // The negative length makes E point backwards from the start. For (0, 0) to (10, 0) with width
    // 2, E is (-1, 0): both start corners move to x = -1 and V grows to 12, so the line reaches x
    // = 11.
    const TFlatVector e = ScaleTo(v.X, v.Y, -double(width) * 0.5);
    l = {l.X + e.X, l.Y + e.Y};
    r = {r.X + e.X, r.Y + e.Y};
    v = {v.X - 2 * e.X, v.Y - 2 * e.Y};
  }
  Outline->StartPoint(ClampPt(l));
  Outline->AddPoint(ClampPt({l.X + v.X, l.Y + v.Y}));
  Outline->AddPoint(ClampPt({r.X + v.X, r.Y + v.Y}));
  Outline->AddPoint(ClampPt(r));
  RasterizeWhole();
}

void TRasterHelper::AddCircle(const TFloatRect& r) {
  const float cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  TPath p;
  // The qualifier is needed because the member of the same name hides the path builder.
  orv::AddCircle(p, cx, cy, cx - r.Left, cy - r.Top);
  AddPath(p, false);
}

// ---------------------------------------------------------------------------------------------

bool DrawSvgPath(TDirectBitmap* bitmap, const std::u16string& svgText, const TRect& r, const TFColorA& color,
                 int32_t chainRelative) {
  if (!bitmap || r.Left >= r.Right || r.Top >= r.Bottom || r.Left < 0 || r.Top < 0 ||
      r.Right > bitmap->Width || r.Bottom > bitmap->Height)
    return false;
  TPath path;
  if (ParseSvgPath(svgText, path, chainRelative) > 0) return false;
  const TFloatRect box = GetPathAroundBox(path);
  // Also rejects NaN, and keeps the divisions below from dividing by zero. The two axes are scaled
  // separately, so the proportions follow R.
  if (!(box.Right - box.Left > 0) || !(box.Bottom - box.Top > 0)) return false;
  TMatrix s = Scale(float(r.Right - r.Left) / (box.Right - box.Left),
                    float(r.Bottom - r.Top) / (box.Bottom - box.Top));
  if (r.Left > 0 || r.Top > 0) s = MulMatrix(s, Translate(float(r.Left), float(r.Top)));
  // Order matters: the box corner goes to the origin, then the scale, then the shift to R. With
  // the box 10 .. 30 by 5 .. 15 and R from (100, 50) to (140, 70), the point (20, 10) becomes (10,
  // 5), then (20, 10), then (120, 60).
  const TMatrix m = MulMatrix(Translate(-box.Left, -box.Top), s);
  TRef<TRasterHelper> helper = New<TRasterHelper>();
  helper->Color = color;
  helper->BeginPaintTo(bitmap);
  helper->SetMatrixTransform(m);
  helper->AddPath(path, false);
  helper->EndPaint();
  return true;
}

TRef<TImage> SvgPath2Image(const std::u16string& svgText, int32_t w, int32_t h, const TFColorA& color,
                           int32_t chainRelative) {
  TRef<TDirectBitmap> b = New<TDirectBitmap>(w, h, PF_BGRA8);
  if (b->Width < 1) return nullptr;
  // The result is not checked, so path data that cannot be drawn still yields an image.
  DrawSvgPath(b.Get(), svgText, TRect{0, 0, w, h}, color, chainRelative);
  // The image factory is a hook that may be unset; then there is no image to return.
  if (!AllocImageFromBitmap) return nullptr;
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(b)), u"");
}

}  // namespace orv
