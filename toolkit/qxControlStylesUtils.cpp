/*
 * Produces and shares the box pictures that controls paint as their background and frame. A
 * generator hands out one view per size, and the view asks it for the picture only when it is
 * first drawn or hit-tested pixel by pixel. Generators list their views without owning them, so
 * whichever of the two is disposed first unlinks itself from the other. Plain boxes are filled
 * directly into a bitmap; rounded ones and fractional frames go through a single shared raster
 * helper.
 */
#include "toolkit/qxControlStylesUtils.h"

#include <algorithm>
#include <cmath>

#include "foundation/qxUnits.h"
#include "imaging/qxBitmap.h"
#include "text/qxRasterizerTypes.h"
#include "text/qxRasterizerUtils.h"

namespace orv {

namespace {

TRef<TRasterHelper>& SharedRaster() {
  static TRef<TRasterHelper> helper;
  return helper;
}

// The helper is created on first use and reused for every raster picture, so each BeginPaintEx
// must be finished by EndPaint before another picture is started.
TRasterHelper* GetRaster() {
  if (!SharedRaster()) SharedRaster() = New<TRasterHelper>();
  return SharedRaster().Get();
}

void EndControlStylesUtils() {
  SharedRaster() = nullptr;
}

TUnitRegistration ControlStylesUtilsUnit(uo_qxControlStylesUtils, "qxControlStylesUtils", nullptr,
                                         EndControlStylesUtils);

// add must already be premultiplied. For dest 200 at alpha 128 the inverse is 127, so 200 * 127 >>
// 8 = 99 remains before add. As add is at most alpha, the sum stays within a byte.
uint8_t BlendByte(uint8_t dest, int32_t inverseAlpha, uint8_t add) {
  return static_cast<uint8_t>(((int32_t(dest) * inverseAlpha) >> 8) + add);
}

// One frame band of a directly filled box.
void DrawBand(TDirectBitmap* bitmap, const TRect& band, const TFColorA& color) {
  TRect r;
  // Clipping comes first because the loops below index rows and pixels without checks.
  if (!IntersectRect(r, band, TRect{0, 0, bitmap->Width, bitmap->Height})) return;
  if (color.A == 255) {
    bitmap->FillRect(r, color);
    return;
  }
  if (color.A == 0) return;
  const TFColorA pre = PremulColor(color);
  const int32_t inv = 255 - color.A;
  // Blending handles just the two formats that GetDirectImage creates.
  if (bitmap->PixelFormat == PF_BGR8) {
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
      TFColorLine& row = bitmap->Rows24[size_t(y)];
      for (int32_t x = r.Left; x < r.Right; ++x) {
        TFColor& p = row[size_t(x)];
        p.B = BlendByte(p.B, inv, pre.B);
        p.G = BlendByte(p.G, inv, pre.G);
        p.R = BlendByte(p.R, inv, pre.R);
      }
    }
  } else if (bitmap->PixelFormat == PF_PREMULBGRA8) {
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
      TFColorALine& row = bitmap->Rows32[size_t(y)];
      for (int32_t x = r.Left; x < r.Right; ++x) {
        TFColorA& p = row[size_t(x)];
        if (p.A == 0) {
          p = pre;
          continue;
        }
        p.B = BlendByte(p.B, inv, pre.B);
        p.G = BlendByte(p.G, inv, pre.G);
        p.R = BlendByte(p.R, inv, pre.R);
        p.A = BlendByte(p.A, inv, pre.A);
      }
    }
  } else {
    ORV_ASSERT_FAIL("Unsupported format");
  }
}

// A frame width in whole pixels, never beyond what a bitmap of that size can show.
int32_t PixelWidth(double v, int32_t limit) {
  // The negated test also sends NaN to 0. The limit is checked before rounding so that a huge
  // value is never converted to an integer. A frame of 1 at scale 1.5 gives 2 pixels.
  if (!(v > 0)) return 0;
  if (v >= double(limit)) return limit;
  return static_cast<int32_t>(std::min<int64_t>(RoundEven(v), limit));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TStageView

void TStageView::Dispose() {
  Image = nullptr;
  // Generator is null when the generator was disposed first; then there is no chain left to leave.
  if (Generator && !Generator->RemoveView(this)) ORV_ASSERT_FAIL("No View in ImageGenerator");
  Generator = nullptr;
  TRefObject::Dispose();
}

TImage* TStageView::NeedImage() {
  // The picture is made once and kept. A nil result is not remembered, so the generator is asked
  // again on the next call.
  if (!Image && Generator) Image = Generator->GetImage(Size.cx, Size.cy);
  return Image.Get();
}

void TStageView::DrawTo(TDrawSurface* surface, int32_t x, int32_t y, const TRect& clip) {
  TImage* image = NeedImage();
  if (!image || !surface) return;
  surface->DrawImage(image, clip, x - Origin.X, y - Origin.Y);
}

// The limits are half-open: a point at HitLimit is outside. A Simple view is hit anywhere within
// them without rendering a picture; otherwise a pixel counts from alpha 128 up.
bool TStageView::HitTest(TStageView* view, int32_t x, int32_t y) {
  if (!view) return false;
  if (x < view->Origin.X || x >= view->HitLimit.X || y < view->Origin.Y || y >= view->HitLimit.Y)
    return false;
  if (view->Simple) return true;
  TImage* image = view->NeedImage();
  if (!image) return false;
  TBitmap* bitmap = image->GetOriginalBitmap();
  if (!bitmap) return false;
  const int32_t px = x - view->Origin.X, py = y - view->Origin.Y;
  // Only the upper bounds need checking, as the Origin test above already rules out negative
  // offsets.
  if (px >= bitmap->Width || py >= bitmap->Height) return false;
  TPixelFormat* format = bitmap->PixelFormat;
  if (!format || !format->HasAlpha) return true;
  if (format->BytesPerPixel == 4) {
    TFColorA c{};
    bitmap->GetPixels32(std::span<TFColorA>(&c, 1), 0, px, py, 1);
    return c.A >= 128;
  }
  if (format->BytesPerPixel == 1) {
    uint8_t a = 0;
    bitmap->GetPixels8(std::span<uint8_t>(&a, 1), 0, px, py, 1);
    return a >= 128;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// TStageGenerator

void TStageGenerator::Dispose() {
  for (TStageView*& head : Views) {
    // Clears each view's back pointer, since views may outlive the generator and would otherwise
    // call RemoveView on it from their own Dispose.
    for (TStageView* v = head; v; v = std::exchange(v->Next, nullptr)) v->Generator = nullptr;
    head = nullptr;
  }
  TRefObject::Dispose();
}

// The chain holds plain pointers, so a view lives only as long as its callers' references. While
// it does, everyone asking for that size shares it and its picture.
TRef<TStageView> TStageGenerator::GetView(int32_t w, int32_t h) {
  const size_t chain = ChainOf(w, h);
  for (TStageView* v = Views[chain]; v; v = v->Next)
    if (v->Size.cx == w && v->Size.cy == h) return TRef<TStageView>(v);
  TRef<TStageView> view = AllocView(w, h);
  view->Generator = this;
  // RemoveView finds the chain from Size, so Size must not change once the view is linked.
  view->Size = TSize{w, h};
  view->Next = Views[chain];
  Views[chain] = view.Get();
  return view;
}

bool TStageGenerator::RemoveView(TStageView* view) {
  if (!view) return false;
  // link points at the pointer leading to the current view, so removing the head and removing a
  // later view are the same assignment.
  TStageView** link = &Views[ChainOf(view->Size.cx, view->Size.cy)];
  for (; *link; link = &(*link)->Next)
    if (*link == view) {
      *link = view->Next;
      view->Next = nullptr;
      return true;
    }
  return false;
}

TRef<TStageView> TStageGenerator::AllocView(int32_t w, int32_t h) {
  TRef<TStageView> view = New<TStageView>();
  view->Origin = TPoint{0, 0};
  view->HitLimit = TPoint{w, h};
  return view;
}

// ---------------------------------------------------------------------------------------------
// TBoxGenerator

void TBoxGenerator::Dispose() {
  TStageGenerator::Dispose();
}

TRef<TStageView> TBoxGenerator::AllocView(int32_t w, int32_t h) {
  TRef<TStageView> view = TStageGenerator::AllocView(w, h);
  // A box without rounding fills its whole rectangle, so hit tests need no pixels.
  view->Simple = Round == 0;
  return view;
}

TRef<TImage> TBoxGenerator::GetImage(int32_t w, int32_t h) {
  if (Fone.A == 0 && Color.A == 0) return nullptr;
  if (w < 1 || h < 1) return nullptr;
  // The test uses the unscaled Frame: 1 at scale 1.25 still goes the direct way, with its width
  // rounded to whole pixels, while a frame of 1.5 is rasterised.
  if (Round < 0.00001f && double(Frame) - std::floor(double(Frame)) < 0.01) return GetDirectImage(w, h);
  return GetRasterImage(w, h);
}

TRef<TImage> TBoxGenerator::GetDirectImage(int32_t w, int32_t h) {
  if (w < 1 || h < 1) return nullptr;
  // An opaque fill needs no alpha channel; a translucent frame is then blended onto it.
  TPixelFormat* format = Fone.A < 255 ? PF_PREMULBGRA8 : PF_BGR8;
  TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(w, h, format);
  // A premultiplied picture holds its fill premultiplied, or its colour would add light where it
  // should be see-through.
  bitmap->FillRect(TRect{0, 0, w, h}, format == PF_PREMULBGRA8 ? PremulColor(Fone) : Fone);
  const int32_t fw = PixelWidth(double(Frame) * double(Scale), std::max(w, h));
  if (fw > 0) {
    // The side bands lie between the top and bottom ones, so a translucent colour is not laid
    // twice at the corners. For h = 40 and fw = 2 they run from 2 to 38.
    DrawBand(bitmap.Get(), TRect{0, 0, w, fw}, Color);
    DrawBand(bitmap.Get(), TRect{0, fw, fw, h - fw}, Color);
    DrawBand(bitmap.Get(), TRect{w - fw, fw, w, h - fw}, Color);
    DrawBand(bitmap.Get(), TRect{0, h - fw, w, h}, Color);
  }
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
}

TRef<TImage> TBoxGenerator::GetRasterImage(int32_t w, int32_t h) {
  if (w < 1 || h < 1) return nullptr;
  TRasterHelper* raster = GetRaster();
  raster->BeginPaintEx(w, h, Transparent(Fone));
  // A frame wider than the control covers it whole whatever its width; a sheet's absurd width
  // must not make the contour reach far beyond the picture, where flattening it costs without end.
  const float scaledFrame = std::min(Frame * Scale, float(std::max(w, h)));
  // The outline is centred on the path, so moving the path in by half the frame keeps the outer
  // edge on the picture's border. With w = 100 and a frame of 2, the path runs from 1 to 99.
  const float inset = scaledFrame * 0.5f;
  TPath path;
  if (Round > 0) {
    // The radius is capped at half the path's height: h = 20 with a frame of 2 allows at most 9.
    const float radius = std::min(Round * Scale, (float(h) - scaledFrame) * 0.5f);
    AddRoundedBox(path, inset, inset, float(w) - 2 * inset, float(h) - 2 * inset, radius);
    raster->Color = Fone;
    raster->AddPath(path, false);
    if (scaledFrame > 0) {
      raster->Color = Color;
      raster->AddContour(path, scaledFrame, true);
    }
  } else {
    AddRect(path, inset, inset, float(w) - 2 * inset, float(h) - 2 * inset);
    raster->Color = Fone;
    raster->AddPath(path, false);
    if (scaledFrame > 0) {
      TPath band;
      AddFrame(band, inset, inset, float(w) - 2 * inset, float(h) - 2 * inset, inset);
      raster->Color = Color;
      raster->AddPath(band, false);
    }
  }
  TRef<TDirectBitmap> bitmap = raster->EndPaint();
  if (!bitmap) return nullptr;
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
}

// ---------------------------------------------------------------------------------------------

void SurfaceDrawBox(TDrawSurface* surface, const TRect& r, const TRect& clip, int32_t frameW, int32_t frameH,
                    const TFColorA& color) {
  if (!surface || !IsIntersectRect(r, clip)) return;
  const TRect bands[4] = {
      TRect{r.Left, r.Top, r.Right, r.Top + frameH},
      TRect{r.Left, r.Top + frameH, r.Left + frameW, r.Bottom - frameH},
      TRect{r.Right - frameW, r.Top + frameH, r.Right, r.Bottom - frameH},
      TRect{r.Left, r.Bottom - frameH, r.Right, r.Bottom},
  };
  for (const TRect& band : bands) {
    TRect c;
    if (IntersectRect(c, band, clip)) surface->FillRect(c, color);
  }
}

}  // namespace orv
