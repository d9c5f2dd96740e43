/*
 * Area fills and blits are clipped before their loops index pixel rows directly. Both gradient
 * directions and the multi-stop lists end in FillGradient, which takes colours from a fixed-point
 * stepper and writes them through PutPixels. Frames and focus rectangles are cut into one-pixel
 * bands handed to FillRect or FillBrush. TImageAnimator needs both slots filled by SetImage before
 * SetPhase, which adds the weighted inputs into a reused Canvas and wraps that as Image.
 */
#include "imaging/qxBitmapUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/qxImage.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

namespace {

// A nil bitmap or one without a format counts as 0 bits, so a test such as Bits(dst) != 32 also
// turns away nil.
int32_t Bits(const TBitmap* bmp) {
  return bmp && bmp->PixelFormat ? bmp->PixelFormat->BitsPerPixel : 0;
}

// Nearest integer, ties to even, as the processor rounds by default.
int64_t RoundEven(double v) {
  return int64_t(std::nearbyint(v));
}

// The part of R inside the bitmap; false when nothing is left.
bool InsideBitmap(const TBitmap* bmp, const TRect& r, TRect& out) {
  return IntersectRect(out, r, TRect{0, 0, bmp->Width, bmp->Height});
}

// The first tile's offset from Rect's edge, in (-Size, 0], for D = Origin - Rect's edge, so that
// tiles start at Origin plus whole tiles and the grid stays anchored at Origin.
int32_t TilePhase(int64_t d, int32_t size) {
  // An origin 3 past the edge with tiles of 8 gives 3 - 8 = -5; exactly 8 past gives 8 - 16 = -8,
  // which the second step folds to 0. An origin 10 before the edge gives -(10 % 8) = -2.
  if (d > 0) d -= size * (d / size + 1);
  if (d < 0) d = -((-d) % size);
  return int32_t(d);
}

// 16.16 interpolation of the four colour bytes over L steps, starting O steps in.
struct TGradientStepper {
  TGradientStepper(const TFColorA& c1, const TFColorA& c2, int32_t o, int32_t l) {
    for (int32_t c = 0; c < 4; ++c) {
      const double from = c1[c], to = c2[c];
      // From 0 to 255 over 4 steps the value grows by 63.75 a step, so Next returns 0, 63, 127 and
      // 191.
      Value[c] = RoundEven((from + (to - from) * o / l) * 65536.0);
      Step[c] = RoundEven((to - from) / l * 65536.0);
    }
  }
  TFColorA Next() {
    TFColorA color;
    for (int32_t c = 0; c < 4; ++c) {
      color[c] = uint8_t(std::clamp<int64_t>(Value[c] / 65536, 0, 255));
      Value[c] += Step[c];
    }
    return color;
  }
  int64_t Value[4];
  int64_t Step[4];
};

// Fills columns Left up to but not including Right of row Y. The two direct branches index the row
// without a check, so the caller must pass a span already inside the bitmap, as FillGradient does.
void PutPixels(TDirectBitmap* dst, int32_t y, int32_t left, int32_t right, const TFColorA& color) {
  if (dst->PixelFormat == PF_BGRA8) {
    std::fill(dst->Rows32[size_t(y)].begin() + left, dst->Rows32[size_t(y)].begin() + right, color);
  } else if (dst->PixelFormat == PF_BGR8) {
    std::fill(dst->Rows24[size_t(y)].begin() + left, dst->Rows24[size_t(y)].begin() + right, color.Color());
  } else {
    dst->FillRect(TRect{left, y, right, y + 1}, color);
  }
}

void FillGradient(TDirectBitmap* dst, const TRect& gradRect, const TRect& clipRect, const TFColorA& color1,
                  const TFColorA& color2, bool vertical) {
  if (!dst || !dst->PixelFormat) return;
  TRect clipped, r;
  if (!IntersectRect(clipped, gradRect, clipRect) || !InsideBitmap(dst, clipped, r)) return;
  const int64_t length =
      vertical ? int64_t(gradRect.Bottom) - gradRect.Top : int64_t(gradRect.Right) - gradRect.Left;
  if (length <= 0) return;
  // Measured from GradRect and not from the clipped area, so a partial repaint gets the same
  // colours: with GradRect.Top 10 and the clip starting at 30, the stepper begins 20 steps in.
  const int32_t o = vertical ? r.Top - gradRect.Top : r.Left - gradRect.Left;
  TGradientStepper stepper(color1, color2, o, int32_t(length));
  if (vertical) {
    for (int32_t y = r.Top; y < r.Bottom; ++y) PutPixels(dst, y, r.Left, r.Right, stepper.Next());
    return;
  }
  for (int32_t x = r.Left; x < r.Right; ++x) {
    const TFColorA color = stepper.Next();
    for (int32_t y = r.Top; y < r.Bottom; ++y) PutPixels(dst, y, x, x + 1, color);
  }
}

void FillGradientList(TDirectBitmap* dst, const TRect& gradRect, const TRect& clipRect,
                      std::span<const TGradientItem> items, int32_t count, bool vertical) {
  const int32_t available = int32_t(std::min<size_t>(items.size(), INT32_MAX));
  // A count beyond the items would read past them.
  const int32_t n = count < 0 ? available : std::min(count, available);
  const int32_t start = vertical ? gradRect.Top : gradRect.Left;
  // One less than the length, so that Pos 1 lands on the last row or column and not one past it.
  const float s = float(
      (vertical ? int64_t(gradRect.Bottom) - gradRect.Top : int64_t(gradRect.Right) - gradRect.Left) - 1);
  auto stop = [&](int32_t k) {
    // The upper clamp leaves room for the + 1 added to a segment's end.
    return int32_t(
        std::clamp<int64_t>(start + RoundEven(double(s * items[size_t(k)].Pos)), INT32_MIN, INT32_MAX - 1));
  };
  // Neighbouring segments share one row, which the later one overdraws, so the order of the loop
  // matters. In a rectangle from 0 to 101 with stops at 0, 0.5 and 1 the segments are 0..51 and
  // 50..101; row 50 first gets a colour one step short of the middle stop and then that stop's
  // exact colour.
  for (int32_t k = 1; k < n; ++k) {
    const int32_t from = stop(k - 1), to = stop(k) + 1;
    const TRect segment = vertical ? TRect{gradRect.Left, from, gradRect.Right, to}
                                   : TRect{from, gradRect.Top, to, gradRect.Bottom};
    FillGradient(dst, segment, clipRect, items[size_t(k - 1)].Color, items[size_t(k)].Color, vertical);
  }
}

}  // namespace

TGradientItem GradientItem(float pos, const TFColorA& color) {
  return TGradientItem{pos, color};
}

void DirectBitmap_BGRA8_To_BRG8_AlphaDraw(TDirectBitmap* dst, TDirectBitmap* src, const TRect& dstRect,
                                          const TPoint& srcPt) {
  ORV_ASSERT(Bits(dst) == 24, "");
  ORV_ASSERT(Bits(src) == 32, "");
  if (Bits(dst) != 24 || Bits(src) != 32) return;
  int32_t x = dstRect.Left, y = dstRect.Top, w = dstRect.Right - dstRect.Left,
          h = dstRect.Bottom - dstRect.Top;
  int32_t sx = srcPt.X, sy = srcPt.Y;
  // Trims the rectangle and moves the source point along with it; the loops below use raw row
  // pointers and depend on both being in range.
  if (!GetCommonRect(x, y, w, h, sx, sy, TSize{dst->Width, dst->Height}, TSize{src->Width, src->Height}))
    return;
  for (int32_t k = 0; k < h; ++k) {
    TFColor* d = dst->Rows24[size_t(y + k)].data() + x;
    const TFColorA* s = src->Rows32[size_t(sy + k)].data() + sx;
    for (int32_t i = 0; i < w; ++i) {
      const int32_t a = s[i].A;
      // The division is by 256, so alpha 255 stops just short of the source: from 0 toward 255 it
      // gives 255 * 255 / 256 = 254.
      d[i].B = uint8_t(d[i].B + (s[i].B - d[i].B) * a / 256);
      d[i].G = uint8_t(d[i].G + (s[i].G - d[i].G) * a / 256);
      d[i].R = uint8_t(d[i].R + (s[i].R - d[i].R) * a / 256);
    }
  }
}

void FillBrush(TDirectBitmap* dst, const TRect& rect, TImage* brush, const TPoint& origin) {
  if (!dst || !dst->PixelFormat || !brush || !brush->Store) return;
  const bool blend = brush->Params.PixelFormat == PF_BGRA8 && dst->PixelFormat == PF_BGR8;
  // The blend path asks for a TDirectBitmap because the cast below and the alpha draw's use of
  // Rows32 depend on that class.
  TBitmap* tile = blend ? brush->Store->GetBitmap(0, PF_BGRA8, TDirectBitmap::StaticClass())
                        : brush->Store->GetBitmap(0, dst->PixelFormat, nullptr);
  if (!tile || tile->Width < 1 || tile->Height < 1) return;
  const int32_t w = tile->Width, h = tile->Height;
  const int32_t dx = TilePhase(int64_t(origin.X) - rect.Left, w);
  const int32_t dy = TilePhase(int64_t(origin.Y) - rect.Top, h);
  for (int64_t y = int64_t(rect.Top) + dy; y < rect.Bottom; y += h)
    for (int64_t x = int64_t(rect.Left) + dx; x < rect.Right; x += w) {
      // The point of the tile that falls on Rect's corner. With Rect.Left 10, tiles of 8 and
      // Origin.X 13 the tiles start at 5, 13 and 21, giving 5, -3 and -11; a negative value means
      // the tile begins that far inside Rect.
      const TPoint pt{int32_t(rect.Left - x), int32_t(rect.Top - y)};
      if (blend)
        DirectBitmap_BGRA8_To_BRG8_AlphaDraw(dst, static_cast<TDirectBitmap*>(tile), rect, pt);
      else
        dst->AssignPixels(rect, tile, pt);
    }
}

void DrawFrame(TDirectBitmap* dst, const TRect& rect, const TFColorA& colorTopLeft,
               const TFColorA& colorBottomRight, const TRect& clipRect) {
  if (!dst) return;
  // The first two bands stop one pixel early, which leaves the top-right and bottom-left corners
  // to the other two. In a 1 x 1 Rect they are empty, so its only pixel takes ColorBottomRight.
  const struct {
    TRect Band;
    const TFColorA& Color;
  } bands[4] = {{{rect.Left, rect.Top, rect.Left + 1, rect.Bottom - 1}, colorTopLeft},
                {{rect.Left, rect.Top, rect.Right - 1, rect.Top + 1}, colorTopLeft},
                {{rect.Right - 1, rect.Top, rect.Right, rect.Bottom}, colorBottomRight},
                {{rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom}, colorBottomRight}};
  for (const auto& b : bands) {
    TRect r;
    if (IntersectRect(r, b.Band, clipRect)) dst->FillRect(r, b.Color);
  }
}

void DrawFocusRect(TDirectBitmap* dst, const TRect& rect, TImage* brush, const TRect& clipRect) {
  const TRect bands[4] = {{rect.Left, rect.Top, rect.Right, rect.Top + 1},
                          {rect.Left, rect.Top, rect.Left + 1, rect.Bottom},
                          {rect.Right - 1, rect.Top + 1, rect.Right, rect.Bottom},
                          {rect.Left + 1, rect.Bottom - 1, rect.Right - 1, rect.Bottom}};
  for (const TRect& band : bands) {
    TRect r;
    // The grid is anchored at Rect and not at the clipped band, so the pattern stays put when only
    // part of the frame is redrawn.
    if (IntersectRect(r, band, clipRect)) FillBrush(dst, r, brush, TPoint{rect.Left, rect.Top});
  }
}

int32_t ImageHitTest(TImage* image, int32_t x, int32_t y) {
  if (!image) return 0;
  if (x < 0 || y < 0 || x >= image->Params.Size.cx || y >= image->Params.Size.cy) return 0;
  // Without an alpha channel, or without a format, the whole area counts as hit and no pixel is
  // fetched.
  if (!image->Params.PixelFormat || !image->Params.PixelFormat->HasAlpha) return 1;
  TBitmap* bmp = image->Store ? image->Store->GetBitmap(0, PF_BGRA8, nullptr) : nullptr;
  // The store's level 0 may be smaller than the size the image announces.
  if (!bmp || x >= bmp->Width || y >= bmp->Height) return 0;
  TFColorA pixel{0, 0, 0, 0};
  bmp->GetPixels32(std::span<TFColorA>(&pixel, 1), 0, x, y, 1);
  return pixel.A > 0 ? 1 : 0;
}

void FillVGradient(TDirectBitmap* dst, const TRect& gradRect, const TRect& clipRect, const TFColorA& color1,
                   const TFColorA& color2) {
  FillGradient(dst, gradRect, clipRect, color1, color2, true);
}

void FillHGradient(TDirectBitmap* dst, const TRect& gradRect, const TRect& clipRect, const TFColorA& color1,
                   const TFColorA& color2) {
  FillGradient(dst, gradRect, clipRect, color1, color2, false);
}

void FillVGradientList(TDirectBitmap* dst, const TRect& gradRect, const TRect& clipRect,
                       std::span<const TGradientItem> items, int32_t count) {
  FillGradientList(dst, gradRect, clipRect, items, count, true);
}

void FillHGradientList(TDirectBitmap* dst, const TRect& gradRect, const TRect& clipRect,
                       std::span<const TGradientItem> items, int32_t count) {
  FillGradientList(dst, gradRect, clipRect, items, count, false);
}

void Bmp32_DrawLine(TDirectBitmap* dst, const TPoint& p1, const TPoint& p2, const TFColorA& color) {
  // The line writes whole 4-byte pixels into the 32-bit rows; other layouts have none.
  ORV_ASSERT(Bits(dst) == 32, "");
  if (Bits(dst) != 32) return;
  // Only the range to walk is clipped; each point is still computed from P1, so clipping does not
  // shift the line. The + 1 below includes the end point and is done in 64 bits so that it cannot
  // overflow.
  const int32_t left = std::max(std::min(p1.X, p2.X), 0), top = std::max(std::min(p1.Y, p2.Y), 0);
  const int32_t right = int32_t(std::min<int64_t>(int64_t(std::max(p1.X, p2.X)) + 1, dst->Width));
  const int32_t bottom = int32_t(std::min<int64_t>(int64_t(std::max(p1.Y, p2.Y)) + 1, dst->Height));
  if (left >= right || top >= bottom) return;
  const double dx = double(p2.X) - p1.X, dy = double(p2.Y) - p1.Y;
  if (std::abs(dy) < std::abs(dx)) {
    const double slope = dy / dx;
    for (int32_t x = left; x < right; ++x) {
      // From (0, 0) to (4, 2) the slope is 0.5, and x = 1, 2, 3, 4 give y = 0, 1, 2, 2, since ties
      // go to the even number.
      const int64_t y = p1.Y + RoundEven((double(x) - p1.X) * slope);
      if (y >= 0 && y < dst->Height) dst->Rows32[size_t(y)][size_t(x)] = color;
    }
    return;
  }
  // Here dy is 0 only when both points coincide, because a flat line takes the branch above; the
  // slope of 0 avoids dividing 0 by 0.
  const double slope = dy == 0 ? 0 : dx / dy;
  for (int32_t y = top; y < bottom; ++y) {
    const int64_t x = p1.X + RoundEven((double(y) - p1.Y) * slope);
    if (x >= 0 && x < dst->Width) dst->Rows32[size_t(y)][size_t(x)] = color;
  }
}

// ---------------------------------------------------------------------------------------------
// TImageAnimator

void TImageAnimator::ClearItem(TAniItem& item) {
  item.Image = nullptr;
  item.Bitmap = nullptr;
  item.OwnsBitmap = false;
}

void TImageAnimator::Dispose() {
  for (TAniItem& item : Items) ClearItem(item);
  Image = nullptr;
  Canvas = nullptr;
  TRefObject::Dispose();
}

void TImageAnimator::SetImage(int32_t index, TImage* image, const TPoint& pos, bool keepImage) {
  if (index < 0 || index > 1) {
    ORV_ASSERT_FAIL("TImageAnimator.SetImage: Index must be in [0,1]");
    return;
  }
  TAniItem& item = Items[size_t(index)];
  // The slot is emptied first, so a nil image or one without a usable bitmap leaves it without a
  // Bitmap, and SetPhase then refuses to compose.
  ClearItem(item);
  if (image && image->Store) {
    TPixelFormat* format = image->Params.PixelFormat;
    if (format && format->HasAlpha) {
      item.Bitmap = TRef<TDirectBitmap>(
          static_cast<TDirectBitmap*>(image->Store->GetBitmap(0, PF_BGRA8, TDirectBitmap::StaticClass())));
    } else if (TBitmap* level0 = image->Store->GetBitmap(0, PF_BGRA8, nullptr);
               level0 && level0->Width > 0 && level0->Height > 0) {
      item.Bitmap = New<TDirectBitmap>(level0->Width, level0->Height, PF_BGRA8);
      item.Bitmap->Assign(level0);
      item.OwnsBitmap = true;
    }
  }
  if (keepImage) item.Image = TRef<TImage>(image);
  item.Pos = pos;
}

void TImageAnimator::SetPhase(float phase) {
  TRect u{0, 0, 0, 0};
  for (const TAniItem& item : Items) {
    if (!item.Bitmap) {
      ORV_ASSERT_FAIL("TImageAnimator.SetPhase: Images not Set");
      return;
    }
    const TRect r{item.Pos.X, item.Pos.Y, item.Pos.X + item.Bitmap->Width, item.Pos.Y + item.Bitmap->Height};
    if (IsRectEmpty(r)) continue;
    if (IsRectEmpty(u))
      u = r;
    else
      u = TRect{std::min(u.Left, r.Left), std::min(u.Top, r.Top), std::max(u.Right, r.Right),
                std::max(u.Bottom, r.Bottom)};
  }
  Image = nullptr;
  // Two empty inputs leave nothing to compose (a bitmap cannot have an empty side).
  if (IsRectEmpty(u)) return;
  Origin = TPoint{u.Left, u.Top};
  const int32_t w = u.Right - u.Left, h = u.Bottom - u.Top;
  // Reused while the size of the union stays the same, which saves an allocation for each phase.
  if (!Canvas || Canvas->Width != w || Canvas->Height != h) Canvas = New<TDirectBitmap>(w, h, PF_BGRA8);

  float p = phase >= 0 ? phase : 0;  // a NaN phase counts as 0
  if (PingPong) {
    // One period runs there and back: 0.25 gives 0.5, 0.5 gives 1, 0.75 gives 0.5, and 1 wraps
    // round to 0.
    if (p >= 1) p -= std::floor(p);
    p = p < 0.5f ? 2 * p : 2 - 2 * p;
  } else if (p > 1) {
    p = 1;
  }
  if (Smooth) {
    // Two parabolas that meet in the middle: 0.25 becomes 0.125, 0.5 stays 0.5 and 0.75 becomes
    // 0.875, so the fade starts and ends slowly.
    float q = 256 * p;
    q = q < 128 ? q * q / 128 : 256 - (256 - q) * (256 - q) / 128;
    p = q / 256;
  }
  // The loops below add to what the canvas holds, so without this a reused canvas would keep the
  // previous phase in the sum.
  Canvas->FillRect(TRect{0, 0, w, h}, CLA_TRANSPARENT);
  const int32_t w1 = int32_t(std::nearbyint(256.0f * p));
  // The weights add up to 256 and each product is rounded down, so the sum of two bytes cannot
  // pass 255: at p = 0.25 the weights are 192 and 64, and two bytes of 255 give 191 + 63 = 254. At
  // p = 0 or 1 one weight is 256 and copies its input exactly.
  const int32_t weights[2] = {256 - w1, w1};
  for (size_t i = 0; i < 2; ++i) {
    const int32_t weight = weights[i];
    if (weight <= 0) continue;
    const TAniItem& item = Items[i];
    const int32_t ox = item.Pos.X - Origin.X, oy = item.Pos.Y - Origin.Y;
    TRect r;
    if (!IntersectRect(r, TRect{ox, oy, ox + item.Bitmap->Width, oy + item.Bitmap->Height},
                       TRect{0, 0, w, h}))
      continue;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
      TFColorA* d = Canvas->Rows32[size_t(y)].data();
      const TFColorA* s = item.Bitmap->Rows32[size_t(y - oy)].data();
      for (int32_t x = r.Left; x < r.Right; ++x)
        for (int32_t c = 0; c < 4; ++c) d[x][c] = uint8_t(d[x][c] + s[x - ox][c] * weight / 256);
    }
  }
  if (AllocImageFromBitmap) Image = AllocImageFromBitmap(TRef<TBitmap>(Canvas.Get()), u"");
}

TRef<TImage> TImageAnimator::GetUniqueImage() {
  // Before the first SetPhase there is nothing composed to copy.
  if (!Canvas || !AllocImageFromBitmap) return nullptr;
  TRef<TBitmap> copy = ConvertBitmap(Canvas.Get(), PF_BGRA8, nullptr);
  if (!copy) return nullptr;
  return AllocImageFromBitmap(copy, u"");
}

}  // namespace orv
