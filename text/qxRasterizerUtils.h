#pragma once
// The drawing front of the vector half: TRasterHelper runs a paint session on a 32-bit direct bitmap
// and fills paths, polygons, lines and ellipses, or strokes paths as contours of a width, through
// the outline and rasterizer. Points pass a transform (identity, a matrix or the caller's own),
// curves are flattened in bitmap space, coordinates are clamped, and coverage is blended with a
// solid colour or a linear gradient. DrawSvgPath and SvgPath2Image draw SVG path data fitted into a
// rectangle.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/qxSplines.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxBitmapUtils.h"
#include "imaging/qxImage.h"
#include "text/qxRasterizer.h"
#include "text/qxRasterizerTypes.h"

namespace orv {

using TTransformFunc = TMethod<TFloatPoint(TRefObject* sender, const TFloatPoint& p)>;

using TGradientItemArray = std::vector<TGradientItem>;

struct TGradientList {
  TGradientItemArray Items;
  int32_t Count = 0;
};

// A colour ramp from point A to point B through sorted stops, looked up in a table of 1025 entries.
class TLinearGradient : public TRefObject {
 public:
  void Clear();
  // Inserted after every stop whose Pos is not larger; the index of the new stop.
  int32_t AddColor(float pos, const TFColorA& color);
  void SetPoints(const TFloatPoint& a, const TFloatPoint& b);
  // Rebuilds the table with every stop's alpha scaled by Opacity (0 .. 1).
  void UpdateColors(float opacity);
  void SetColorInterval(float p1, float p2, const TFColorA& c1, const TFColorA& c2);
  TFColorA GetColor(const TFloatPoint& p) const;

  TBasis Basis{};
  std::array<TFColorA, 1025> Table{};
  TGradientList List;
};

class TRasterHelper : public TRefObject {
 public:
  TRasterHelper();
  void Dispose() override;

  // A new W x H PF_BGRA8 canvas filled with Color at alpha 0.
  void BeginPaint(int32_t w, int32_t h);
  void BeginPaintEx(int32_t w, int32_t h, const TFColorA& background);
  // Paints into the caller's PF_BGRA8, PF_RGBA8 or PF_PREMULBGRA8 bitmap.
  void BeginPaintTo(TDirectBitmap* bitmap);
  // The canvas, or nil when no session is open.
  TRef<TDirectBitmap> EndPaint();

  void ResetTransform();
  void SetMatrixTransform(const TMatrix& m);
  // The new matrix applies after the one installed.
  void AddMatrixTransform(const TMatrix& m);

  // False, with nothing drawn, for a malformed path or outside a paint session.
  bool AddPath(const TPath& path, bool evenOdd);
  bool AddContour(const TPath& path, float width, bool closed);
  void AddPoligon(const TFloatPoint* points, int32_t count, bool evenOdd);
  void AddPoligon(const std::vector<TFloatPoint>& points, int32_t count, bool evenOdd);
  void AddLine(const TFloatPoint& p1, const TFloatPoint& p2, float width, bool squareCaps);
  void AddCircle(const TFloatRect& r);

  TRef<TRasterizer> Rasterizer;
  TRef<TOutline> Outline;
  TRef<TDirectBitmap> Bitmap;
  TMatrix Matrix = UNITMATRIX;
  bool UseMatrix = false;
  int32_t ContourMode = 0;  // 0 fill, 1 closed rings, 2 open lines
  int32_t ContourCount = 0;
  std::vector<TFloatPoint> ContourPoints;
  float ContourWidth = 0;
  TFColorA Color = CLA_WHITE;
  TLinearGradient* Gradient = nullptr;  // not owned
  TTransformFunc Transform;
  TRect ClipRect{0, 0, 2147483647, 2147483647};

 private:
  TFloatPoint DefaultTransform(TRefObject* sender, const TFloatPoint& p);
  TFloatPoint MatrixTransform(TRefObject* sender, const TFloatPoint& p);
  TFloatPoint Prepare(const TFloatPoint& p);
  void DoScanline(TOutline* outline, int32_t row, int32_t x1, int32_t x2, std::vector<uint16_t>& cover);
  template <class TPrepare>
  bool AddPathWith(const TPath& path, bool evenOdd, const TPrepare& prepare);
  void StartOp(const TFloatPoint& p);
  void AddOp(const TFloatPoint& p);
  void StrokeContour();
  void RasterizeWhole();
  std::vector<TFloatPoint> FFlatPoints;  // one curve's flattened points, kept from curve to curve
};

// False without drawing for a nil bitmap, an empty R or one reaching outside the bitmap, unreadable
// path data or a path without width or height; else the path stretched onto R.
bool DrawSvgPath(TDirectBitmap* bitmap, const std::u16string& svgText, const TRect& r, const TFColorA& color,
                 int32_t chainRelative);
TRef<TImage> SvgPath2Image(const std::u16string& svgText, int32_t w, int32_t h, const TFColorA& color,
                           int32_t chainRelative);

}  // namespace orv
