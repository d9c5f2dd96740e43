/*
 * Draws classic raised and sunken frames, buttons and small arrows into a bitmap with plain
 * rectangle fills, and supplies smooth scroll arrows as images. The Win9x functions are two
 * one-pixel rings built from StrokeFrame and FillFrame, with colours taken from the given
 * TColorStyles. The only state kept between calls is the arrow cache, which GetScrollArrow fills
 * and the unit's end empties. Rectangles exclude their right and bottom edges throughout.
 */
#include "toolkit/qxThemedControlUtils.h"

#include <array>

#include "foundation/qxFloatTypes.h"
#include "foundation/qxUnits.h"
#include "text/qxRasterizerUtils.h"

namespace orv {

namespace {

// Color is stored because the image is compared by it; the size is read from the image itself.
struct TArrowItem {
  TRef<TImage> Image;
  TFColorA Color{};
};

// The last picture of each arrow kind, and the helper that rasterises them; both made on first use.
struct TArrowCache {
  std::vector<TArrowItem> Items;
  TRef<TRasterHelper> Helper;
};

// A static inside the function is built at the first call, so the cache does not depend on the
// order in which globals are initialised.
TArrowCache& ArrowCache() {
  static TArrowCache cache;
  return cache;
}

// Releases the images and the helper when the unit ends instead of leaving them to the destruction
// of statics.
void EndThemedControlUtils() {
  TArrowCache& cache = ArrowCache();
  for (TArrowItem& item : cache.Items) item.Image = nullptr;
  cache.Items.clear();
  cache.Helper = nullptr;
}

TUnitRegistration ThemedControlUtilsUnit(uo_qxThemedControlUtils, "qxThemedControlUtils", nullptr,
                                         EndThemedControlUtils);

void Fill(TDirectBitmap* b, int32_t l, int32_t t, int32_t r, int32_t bottom, const TFColorA& color) {
  b->FillRect(TRect{l, t, r, bottom}, color);
}

TRect Shrunk(const TRect& r, int32_t d) {
  return TRect{r.Left + d, r.Top + d, r.Right - d, r.Bottom - d};
}

}  // namespace

// The bottom and right edges are drawn last, so the top right and bottom left corner pixels take
// the bottomRight colour.
void StrokeFrame(TDirectBitmap* b, const TRect& r, const TFColorA& topLeft, const TFColorA& bottomRight) {
  if (!b) return;
  Fill(b, r.Left, r.Top, r.Right, r.Top + 1, topLeft);
  Fill(b, r.Left, r.Top, r.Left + 1, r.Bottom, topLeft);
  Fill(b, r.Left, r.Bottom - 1, r.Right, r.Bottom, bottomRight);
  Fill(b, r.Right - 1, r.Top, r.Right, r.Bottom, bottomRight);
}

void StrokeRect(TDirectBitmap* b, const TRect& r, const TFColorA& color) {
  StrokeFrame(b, r, color, color);
}

void StrokeFrame(TDirectBitmap* b, const TRect& r, const TFColorA& topLeft, const TFColorA& bottomRight,
                 int32_t count) {
  for (int32_t i = 0; i < count; ++i) StrokeFrame(b, Shrunk(r, i), topLeft, bottomRight);
}

void FillFrame(TDirectBitmap* b, const TRect& r, const TFColorA& topLeft, const TFColorA& bottomRight,
               const TFColorA& fill, int32_t count) {
  if (!b) return;
  StrokeFrame(b, r, topLeft, bottomRight, count);
  // The fill starts inside the rings: for a rectangle of 0 to 10 and a count of 2, the rings lie
  // at 0 and 1 and the fill covers 2 to 8. A count of 0 fills the whole rectangle.
  b->FillRect(Shrunk(r, count), fill);
}

// Builds the arrow from rows mirrored about the middle one, each a pixel longer than the last.
// Size 7 gives row lengths 1, 2, 3, 3, 3, 2, 1, flat on the left for a right arrow and on the
// right for a left one.
void DrawHorzArrow(TDirectBitmap* b, int32_t x, int32_t y, int32_t size, const TFColorA& color, bool right) {
  if (!b) return;
  const int32_t n = size / 2;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t l = right ? x : x + n - 1 - j;
    const int32_t r = right ? x + j + 1 : x + n;
    Fill(b, l, y + j, r, y + j + 1, color);
    Fill(b, l, y + size - 1 - j, r, y + size - j, color);
  }
  Fill(b, x, y + n, x + n, y + n + 1, color);
}

// Each row loses one pixel at both ends: size 7 gives rows of 7, 5, 3 and 1, running downward for
// a down arrow and upward for an up arrow. With an even size the last row is empty.
void DrawVertArrow(TDirectBitmap* b, int32_t x, int32_t y, int32_t size, const TFColorA& color, bool down) {
  if (!b) return;
  const int32_t n = size / 2;
  for (int32_t k = 0; k <= n; ++k) {
    const int32_t row = down ? y + k : y + n - k;
    Fill(b, x + k, row, x + size - k, row + 1, color);
  }
}

void DrawArrowButton(TDirectBitmap* b, const TFColorA& outerLight, const TFColorA& innerLight,
                     const TFColorA& outerDark, const TFColorA& innerDark, const TFColorA& face) {
  if (!b) return;
  const int32_t w = b->Width, h = b->Height;
  Fill(b, 0, 0, w, 1, outerLight);
  Fill(b, 0, 1, 1, h, outerLight);
  Fill(b, 1, 1, w - 1, 2, innerLight);
  Fill(b, 1, 2, 2, h - 1, innerLight);
  Fill(b, 0, h - 1, w, h, outerDark);
  Fill(b, w - 1, 0, w, h, outerDark);
  Fill(b, w - 2, 1, w - 1, h - 2, innerDark);
  Fill(b, 1, h - 2, w - 1, h - 1, innerDark);
  Fill(b, 2, 2, w - 2, h - 2, face);
}

void DrawWin9xRisenFrame(TColorStyles* cs, TDirectBitmap* b, const TRect& r, const TFColorA& face) {
  if (!cs) return;
  StrokeFrame(b, r, cs->DefFone, cs->DkShadow3D);
  FillFrame(b, Shrunk(r, 1), cs->HiLight3D, cs->Shadow3D, face, 1);
}

void DrawWin9xButton(TColorStyles* cs, TDirectBitmap* b, const TRect& r, bool pressed) {
  if (!cs) return;
  if (!pressed) {
    DrawWin9xRisenFrame(cs, b, r, cs->DefFone);
    return;
  }
  // A pressed button has a dark outer ring on all four sides, and the inner ring puts its shadow
  // at the top left instead of the highlight.
  StrokeFrame(b, r, cs->DkShadow3D, cs->DkShadow3D);
  FillFrame(b, Shrunk(r, 1), cs->Shadow3D, cs->DkShadow3D, cs->DefFone, 1);
}

void DrawWin9xSunkenFrame(TColorStyles* cs, TDirectBitmap* b, const TRect& r, const TFColorA& face) {
  if (!cs) return;
  StrokeFrame(b, r, cs->DkShadow3D, cs->DefFone);
  FillFrame(b, Shrunk(r, 1), cs->Shadow3D, cs->HiLight3D, face, 1);
}

// Each kind from 0 to 7 keeps its latest picture and redraws it only when the size or colour
// differs. Kinds four apart share a shape but not a slot, so two colours of one arrow do not push
// each other out. The caller gets a duplicate, not the cached image.
TRef<TImage> GetScrollArrow(int32_t w, int32_t h, const TFColorA& color, int32_t kind) {
  TArrowCache& cache = ArrowCache();
  if (cache.Items.size() != 8) cache.Items.assign(8, TArrowItem{});
  if (kind < 0 || kind > 7) {
    ORV_ASSERT_FAIL("");
    return nullptr;
  }
  TArrowItem& item = cache.Items[size_t(kind)];
  TImage* cached = item.Image.Get();
  if (!cached || cached->Params.Size.cx != w || cached->Params.Size.cy != h ||
      !IsEqualColorsA(item.Color, color, false)) {
    if (!cache.Helper) cache.Helper = New<TRasterHelper>();
    TRasterHelper* helper = cache.Helper.Get();
    helper->Color = color;
    helper->BeginPaint(w, h);
    const float cx = float(double(w) / 2), cy = float(double(h) / 2);
    // Half the base equals the arrow's height, which gives sides at 45 degrees: at 17 by 17 the up
    // arrow has its tip at y = 4, its base at y = 12 and reaches 8 to each side of 8.5.
    const float a = float(h - 9), bw = float(w - 9);
    std::array<TFloatPoint, 3> p{};
    switch (kind % 4) {
      case 0:
        p = {TFloatPoint{cx, 4}, TFloatPoint{cx + a, float(h - 5)}, TFloatPoint{cx - a, float(h - 5)}};
        break;
      case 1:
        p = {TFloatPoint{cx, float(h - 4)}, TFloatPoint{cx - a, 5}, TFloatPoint{cx + a, 5}};
        break;
      case 2:
        p = {TFloatPoint{4, cy}, TFloatPoint{float(w - 5), cy - bw}, TFloatPoint{float(w - 5), cy + bw}};
        break;
      default:
        p = {TFloatPoint{float(w - 4), cy}, TFloatPoint{5, cy + bw}, TFloatPoint{5, cy - bw}};
        break;
    }
    helper->AddPoligon(p.data(), 3, false);
    TRef<TDirectBitmap> bitmap = helper->EndPaint();
    item.Image = bitmap ? AllocImageFromBitmap(TRef<TBitmap>(bitmap.Get()), u"") : nullptr;
    item.Color = color;
    // A failed drawing leaves the slot without an image, so the next call tries again.
    if (!item.Image) return nullptr;
  }
  return item.Image->Duplicate();
}

}  // namespace orv
