/*
 * Compares border settings and works out which rectangle of a picture they show. GetFoolproofRect
 * fits, sizes and moves the rectangle, takes the border width from its height and only then crops,
 * so a crop leaves the border width alone. Widths are stretched by the scale for this work and
 * divided back before the result is clipped to the picture.
 */
#include "generators/BorderGenerator.h"

#include <algorithm>
#include <cmath>

namespace orv {

const TBorderParams DEF_BORDERPARAMS{};

bool IsEqualBorderParams(const TBorderParams& a, const TBorderParams& b) {
  return a.BorderWidth == b.BorderWidth && a.CropLeft == b.CropLeft && a.CropTop == b.CropTop &&
         a.CropRight == b.CropRight && a.CropBottom == b.CropBottom && a.Aspect == b.Aspect &&
         a.SizePercent == b.SizePercent && IsEqualColorsA(a.BorderColor, b.BorderColor, false) &&
         a.EnableBorder == b.EnableBorder && a.EnableCrop == b.EnableCrop &&
         a.EnableAspect == b.EnableAspect && IsEqualFloatPoints(a.Offset, b.Offset);
}

TFloatRect GetFoolproofRect(const TBorderParams& params, const TSize& size, float scale, float& borderWidth) {
  // The fit runs in display proportions: the picture's pixels are Scale wide.
  const float s = scale <= 0.001f ? 1.0f : scale;
  const float w = float(size.cx) * s, h = float(size.cy);

  TFloatRect f{0, 0, w, h};
  float fw = w, fh = h;
  if (params.EnableAspect) {
    const float a = params.Aspect <= 0.001f ? w / h : params.Aspect;
    // A wide picture keeps its full height and a narrow one its full width, centred either way:
    // 400 x 200 at scale 1 with Aspect 1 gives 100, 0, 300, 200.
    if (w / h >= a)
      f = TFloatRect{(w - h * a) / 2, 0, (w + h * a) / 2, h};
    else
      f = TFloatRect{0, (h - w / a) / 2, w, (h + w / a) / 2};
    const float p = params.SizePercent < 0.001f || params.SizePercent > 100 ? 100.0f : params.SizePercent;
    fw = (f.Right - f.Left) * p / 100;
    fh = (f.Bottom - f.Top) * p / 100;
    const float mx = (f.Left + f.Right) / 2, my = (f.Top + f.Bottom) / 2;
    f = TFloatRect{mx - fw / 2, my - fh / 2, mx + fw / 2, my + fh / 2};
    // An offset of 100 just reaches the edge: with SizePercent 50 that example spans 150 to 250,
    // and X = 100 adds (400 - 100) / 2 = 150, giving 300 to 400.
    const float ox = std::clamp(params.Offset.X, -100.0f, 100.0f);
    const float oy = std::clamp(params.Offset.Y, -100.0f, 100.0f);
    const float dx = (w - fw) * 0.5f * ox / 100, dy = (h - fh) * 0.5f * oy / 100;
    f = TFloatRect{f.Left + dx, f.Top + dy, f.Right + dx, f.Bottom + dy};
  }

  borderWidth = params.EnableBorder ? (f.Bottom - f.Top) * params.BorderWidth / 100 : 0;

  // The insets are shares of the size before cropping, so opposite sides do not influence each
  // other.
  if (params.EnableCrop)
    f = TFloatRect{f.Left + params.CropLeft / 100 * fw, f.Top + params.CropTop / 100 * fh,
                   f.Right - params.CropRight / 100 * fw, f.Bottom - params.CropBottom / 100 * fh};

  TFloatRect r{f.Left / s, f.Top, f.Right / s, f.Bottom};
  const TFloatRect bounds{0, 0, float(size.cx), float(size.cy)};
  // A rectangle cropped to nothing keeps one pixel at its crop point, on the side where the picture
  // has room. A reversed one (crops beyond 100 %) is no such case: it falls to the whole picture.
  if (std::fabs(r.Right - r.Left) < 0.001f) {
    if (bounds.Right - r.Right < 1.01f)
      r.Left = r.Right - 1;
    else
      r.Right = r.Left + 1;
  }
  if (std::fabs(r.Bottom - r.Top) < 0.001f) {
    if (bounds.Bottom - r.Bottom < 1.01f)
      r.Top = r.Bottom - 1;
    else
      r.Bottom = r.Top + 1;
  }
  TFloatRect result;
  if (r.Right > r.Left && r.Bottom > r.Top && IntersectFloatRect(result, r, bounds)) return result;
  return bounds;
}

}  // namespace orv
