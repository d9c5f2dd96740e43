/*
 * Lets tests paint and drive a frame tree in memory and then check pixels and logs. TBitmapSurface
 * shifts rectangles by Origin, cuts them to Clip and the bitmap, and blends what remains.
 * TTestDevice answers the tree's requests for text, font sizes and repaints while noting them, and
 * TProbeHandler reports a region, paints it and counts its calls. The logs grow over a test, so
 * expected counts include everything since construction or the last clearing.
 */
#pragma once
// What the toolkit's tests put in place of a window: a draw surface over a 32-bit bitmap that fills
// and blends pixels (straight alpha), a frame device that records what the tree tells it and hands
// out pulses when the test asks, and a frame handler that records its hooks and paints a colour.

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "text/ft/ftFontLibrary.h"
#include "text/qxTextServices.h"
#include "text/qxTextVectorizer.h"
#include "toolkit/qxDrawFrames.h"
#include "toolkit/qxDrawSurface.h"

namespace orv::test {

// Fonts come from the text tests' own font set, never from the machine's.
inline void UseTestFonts() {
  // A local static, so the font set is loaded on the first call only, while its result is asserted
  // on every call.
  static const bool loaded = FtUseFontConfigFile(ORV_TEST_FONTS_CONF);
  ASSERT_TRUE(loaded);
}

// The straight-alpha 32-bit copy of an image's picture, for reading pixels of any format.
inline TRef<TDirectBitmap> StraightPixels(TImage* image) {
  // Null for a missing image, one without a picture or a conversion that yields another class; the
  // draw calls then leave the bitmap alone.
  if (!image || !image->GetOriginalBitmap()) return nullptr;
  TRef<TBitmap> b = ConvertBitmap(image->GetOriginalBitmap(), PF_BGRA8, ClassOf<TDirectBitmap>());
  return TRef<TDirectBitmap>(dynamic_cast<TDirectBitmap*>(b.Get()));
}

// Does no range check, so x and y must lie inside the bitmap.
inline TFColorA Px(TDirectBitmap* b, int32_t x, int32_t y) {
  return b->Rows32[size_t(y)][size_t(x)];
}

class TBitmapSurface : public TDrawSurfaceEx {
 public:
  struct TFill {
    TRect R;  // in frame coordinates, as handed in
    TFColorA Color;
  };

  // The background goes to the bitmap directly and does not show up in Fills. Clip starts as the
  // whole bitmap, and a test may narrow it.
  TBitmapSurface(int32_t w, int32_t h, const TFColorA& background = CLA_TRANSPARENT) {
    Bitmap = New<TDirectBitmap>(w, h, PF_BGRA8);
    Bitmap->FillRect(TRect{0, 0, w, h}, background);
    Clip = TRect{0, 0, w, h};
  }

  bool IsRectVisible(const TRect& r) override { return IsIntersectRect(Target(r), Clip); }

  void FillRect(const TRect& r, const TFColorA& color) override {
    // Logged before clipping, so a fill that touches no pixel is listed too. With Origin at 10, 5
    // the rectangle 0, 0, 4, 4 is logged as it is and painted at 10, 5, 14, 9, right and bottom
    // edge excluded.
    Fills.push_back(TFill{r, color});
    TRect t;
    if (!IntersectRect(t, Target(r), Limits())) return;
    for (int32_t y = t.Top; y < t.Bottom; ++y)
      for (int32_t x = t.Left; x < t.Right; ++x)
        DrawFColorAToFColorA(Bitmap->Rows32[size_t(y)][size_t(x)], color);
  }

  // Text leaves no pixels; the log keeps plain pointers, so an element must outlive any look at it
  // through TextCalls.
  void TextElementOut(TTextElement* element, const TPoint& pos, const TRect&) override {
    TextCalls.push_back(element);
    TextPositions.push_back(pos);
  }

  void DrawImage(TImage* image, const TRect& clip, int32_t x, int32_t y) override {
    ++Images;
    TRef<TDirectBitmap> src = StraightPixels(image);
    if (!src) return;
    TRect t;
    if (!IntersectRect(t, Target(TRect{x, y, x + src->Width, y + src->Height}), Limits())) return;
    if (!IntersectRect(t, t, Target(clip))) return;
    // Where the picture's top left corner falls in the bitmap. With Origin.X 10 and x 5, bitmap
    // column 17 reads picture column 2; the clipping above keeps these indices inside the picture.
    const int32_t ox = Origin.X + x, oy = Origin.Y + y;
    for (int32_t py = t.Top; py < t.Bottom; ++py)
      for (int32_t px = t.Left; px < t.Right; ++px)
        DrawFColorAToFColorA(Bitmap->Rows32[size_t(py)][size_t(px)], Px(src.Get(), px - ox, py - oy));
  }

  // Nearest sampling through the inverse of the transform.
  void DrawImageEx(TImage* image, const TRect& clip, const TDrawTransform& tr) override {
    ++Images;
    TRef<TDirectBitmap> src = StraightPixels(image);
    if (!src) return;
    const double det = double(tr.VX.X) * tr.VY.Y - double(tr.VX.Y) * tr.VY.X;
    // A transform that flattens the picture to a line or a point has no inverse, so nothing is
    // drawn.
    if (std::fabs(det) < 1e-9) return;
    TRect t;
    if (!IntersectRect(t, Target(tr.GetAroundBox(src->Width, src->Height)), Limits())) return;
    if (!IntersectRect(t, t, Target(clip))) return;
    for (int32_t py = t.Top; py < t.Bottom; ++py)
      for (int32_t px = t.Left; px < t.Right; ++px) {
        // Takes the centre of the pixel back to frame coordinates, relative to the transform's
        // offset.
        const double dx = px - Origin.X + 0.5 - tr.Offset.X, dy = py - Origin.Y + 0.5 - tr.Offset.Y;
        // Solves for the picture position by Cramer's rule. At double size, VX 2, 0 and VY 0, 2,
        // det is 4, and dx 3.5 gives u 1.75, which is column 1.
        const double u = (dx * tr.VY.Y - dy * tr.VY.X) / det, v = (dy * tr.VX.X - dx * tr.VX.Y) / det;
        // The box around a turned picture has corners outside it. Tested before the conversion to
        // integers, which would turn -0.4 into column 0.
        if (u < 0 || v < 0 || u >= src->Width || v >= src->Height) continue;
        TFColorA c = Px(src.Get(), int32_t(u), int32_t(v));
        // With straight alpha only A is scaled: 200 at opacity 0.5 becomes 100.
        c.A = uint8_t(std::lround(c.A * tr.Opacity));
        DrawFColorAToFColorA(Bitmap->Rows32[size_t(py)][size_t(px)], c);
      }
  }

  TRect Target(const TRect& r) const {
    TRect t = r;
    OffsetRect(t, Origin.X, Origin.Y);
    return t;
  }
  TRect Limits() const {
    TRect t;
    if (!IntersectRect(t, Clip, TRect{0, 0, Bitmap->Width, Bitmap->Height})) return TRect{0, 0, 0, 0};
    return t;
  }

  TRef<TDirectBitmap> Bitmap;
  std::vector<TFill> Fills;
  std::vector<TTextElement*> TextCalls;
  std::vector<TPoint> TextPositions;
  int32_t Images = 0;
};

class TTestDevice : public TFrameDevice {
 public:
  explicit TTestDevice(float ppiX = 96, float ppiY = 96) : TFrameDevice(ppiX, ppiY) {}

  void SetAnimate(bool value) override { AnimateCalls.push_back(value); }
  TPoint GetAbsolutePos(TDrawFrame*) override { return ScreenOrigin; }
  void InvalidateRgn(const TPaintRgn& rgn) override {
    // An empty region is counted as a bare request for an update, apart from the regions that were
    // really invalidated.
    if (IsPaintRgnEmpty(rgn))
      ++UpdateRequests;
    else
      Invalid.push_back(rgn);
  }
  TRef<TTextElement> AllocText(const std::u16string& text, int32_t start, int32_t count,
                               const TFontParams& font, TRunDirectionOverride) override {
    // Start counts from 1: start 3 and count 2 take "cd" out of "abcdef". Logged before the checks
    // below, so a request that gets no element is recorded too.
    TextRequests.push_back(text.substr(size_t(std::max(start - 1, 0)), size_t(std::max(count, 0))));
    if (!ALLOCVECTORIZER) return nullptr;
    TRef<TVectorizer> v = ALLOCVECTORIZER();
    if (!v) return nullptr;
    // Starts at 1 again because the logged piece is already cut out of the text.
    return TRef<TTextElement>(v->AllocText(font, TextRequests.back(), 1, count));
  }
  TFontSize GetFontSize(const TFontParams& font) override {
    FontSizes.push_back(font.Size);
    return FONTUTILS ? FONTUTILS->GetFontSize(font) : NULLFONTSIZE;
  }

  // Clears the repaint records only; text, font size and animation logs go on growing.
  void ClearLog() {
    Invalid.clear();
    UpdateRequests = 0;
  }

  TPoint ScreenOrigin{0, 0};
  std::vector<bool> AnimateCalls;
  std::vector<TPaintRgn> Invalid;
  int32_t UpdateRequests = 0;
  std::vector<std::u16string> TextRequests;
  std::vector<float> FontSizes;
};

// One mouse event as a handler saw it.
struct TSeenMouse {
  TMouseAction Action;
  int32_t Button;
  TPoint Pos;
  int32_t HitCode;
  bool Captured;
  TShiftState Shift;
};

class TProbeHandler : public TFrameHandler {
 public:
  void DoRefresh(TPaintRgn& rgn) override {
    ++Refreshes;
    rgn.AddRect(Region);
  }
  void DoPaint(TDrawSurface* surface) override {
    ++Paints;
    // Thrown after counting, so a failed paint is included in Paints.
    if (ThrowInPaint) throw std::runtime_error("paint");
    // The default colour has alpha 0, which makes a probe that paints nothing.
    if (Color.A) surface->FillRect(Region, Color);
  }
  void DoVisibilityChage(bool visible) override { Visibility.push_back(visible); }
  int32_t DoMouseHitTest(qxDrawFrameUtils::TMouseData* m) override {
    return PtInRect(HitRect, m->Pos) ? HitCode : 0;
  }
  void DoMouse(qxDrawFrameUtils::TMouseData* m) override {
    Mouse.push_back(TSeenMouse{m->Action, m->Button, m->Pos, m->HitCode, m->Captured, m->Shift});
    if (ClaimWheel && m->Action == mWheel) m->Wheel.CheckTarget(this);
    // Zero leaves the cursor that the event already carries.
    if (Cursor) m->Cursor = Cursor;
  }
  void DoMouseLeave() override { ++Leaves; }
  void PerformAnimate() override {
    ++Pulses;
    if (ThrowInPulse) throw std::runtime_error("pulse");
    // Asks for the next pulse from within this one, which keeps an animation going. A throwing
    // pulse does not get here and so asks for none.
    if (Continuous) PulseAnimate();
  }
  void DoBeforeSetOrigin() override { ++OriginChanges; }
  void DoDevThemeChange() override { ++ThemeChanges; }

  TRect Region{0, 0, 0, 0};
  TRect HitRect{0, 0, 0, 0};
  int32_t HitCode = 1;
  int32_t Cursor = 0;
  TFColorA Color{};
  bool ThrowInPaint = false;
  bool ThrowInPulse = false;
  bool Continuous = false;
  bool ClaimWheel = false;
  int32_t Refreshes = 0;
  int32_t Paints = 0;
  int32_t Leaves = 0;
  int32_t Pulses = 0;
  int32_t OriginChanges = 0;
  int32_t ThemeChanges = 0;
  std::vector<bool> Visibility;
  std::vector<TSeenMouse> Mouse;
};

}  // namespace orv::test
