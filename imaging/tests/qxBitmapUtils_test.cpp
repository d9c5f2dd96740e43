/*
 * Checks gradients, frames, lines, hit tests, brush fills and the image animator by drawing on
 * bitmaps a few pixels in size and comparing the result with colours worked out by hand. Bitmaps
 * come from Direct, already filled with a known colour so that untouched pixels can be told from
 * drawn ones, and ImageOf wraps them where a routine takes an image. Results are mostly read
 * straight from Rows24 or Rows32, indexed by row and then column. Misuse is reported as text on
 * standard output, so a capture object has to exist before the call that is meant to complain. The
 * animator tests set both images first, then a phase, and then read the canvas.
 */
#include "imaging/qxBitmapUtils.h"

#include <vector>

#include <gtest/gtest.h>

#include "imaging/qxImage.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Channels are cut to eight bits by the casts, so callers keep v and a within 0..255. The fields
// are in the order blue, green, red, alpha, which doesn't matter for a grey but does for the
// coloured values further down.
TFColorA Grey(int32_t v, int32_t a = 255) {
  return TFColorA{uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(a)};
}

TRef<TDirectBitmap> Direct(int32_t w, int32_t h, TPixelFormat* format, const TFColorA& fill) {
  TRef<TDirectBitmap> bmp = New<TDirectBitmap>(w, h, format);
  bmp->FillRect(TRect{0, 0, w, h}, fill);
  return bmp;
}

TRef<TImage> ImageOf(const TRef<TDirectBitmap>& bmp) {
  return AllocImageFromBitmap(TRef<TBitmap>(bmp.Get()), u"");
}

// Row k of an n-row gradient has the colour start + k * (end - start) / n, truncated. With 256
// rows from 0 to 255, row 128 gets 128 * 255 / 256 = 127 and row 255 gets 254; the end colour
// would belong to row 256, which is outside. Alpha runs through the same steps as the colours.
TEST(Gradients, VerticalStepsStopShortOfTheEndColour) {
  TRef<TDirectBitmap> bmp = Direct(3, 256, PF_BGRA8, Grey(9));
  FillVGradient(bmp.Get(), TRect{0, 0, 3, 256}, TRect{0, 0, 3, 256}, Grey(0, 0), Grey(255, 255));
  for (int32_t k = 0; k < 256; ++k) {
    EXPECT_EQ(bmp->Rows32[size_t(k)][2], Grey(k * 255 / 256, k * 255 / 256)) << k;
  }
  EXPECT_EQ(bmp->Rows32[1][0].B, 0);
  EXPECT_EQ(bmp->Rows32[255][0].B, 254);
  // Two rows: the second is halfway, never the end colour.
  TRef<TDirectBitmap> two = Direct(1, 2, PF_BGR8, Grey(9));
  // The second row is 1 * 255 / 2 = 127.
  FillVGradient(two.Get(), TRect{0, 0, 1, 2}, TRect{0, 0, 1, 2}, Grey(0), Grey(255));
  EXPECT_EQ(two->Rows24[1][0], (TFColor{127, 127, 127}));
  // Clipped at the top, at the bottom and by the bitmap: the visible rows keep their colours.
  for (const TRect& clip : {TRect{0, 100, 3, 256}, TRect{1, 37, 2, 40}, TRect{-5, -5, 50, 500}}) {
    // This bitmap is 200 rows high while the gradient still spans 256, so the steps must be
    // counted from the gradient rectangle and not from what is visible. The third clip exceeds the
    // bitmap on all sides, which makes every pixel count as inside.
    TRef<TDirectBitmap> clipped = Direct(3, 200, PF_BGRA8, Grey(9, 9));
    FillVGradient(clipped.Get(), TRect{0, 0, 3, 256}, clip, Grey(0, 0), Grey(255, 255));
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 3; ++x) {
        // Right and Bottom are exclusive: the clip {1, 37, 2, 40} covers column 1 in rows 37, 38
        // and 39.
        const bool inside = x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
        ASSERT_EQ(clipped->Rows32[size_t(y)][size_t(x)], inside ? bmp->Rows32[size_t(y)][0] : Grey(9, 9))
            << clip.Top << " " << x << "," << y;
      }
  }
  // An empty gradient rectangle draws nothing.
  TRef<TDirectBitmap> empty = Direct(2, 2, PF_BGRA8, Grey(9));
  // Top equals Bottom, so there are no rows to divide the colour range by, even though the clip
  // covers the whole bitmap.
  FillVGradient(empty.Get(), TRect{0, 1, 2, 1}, TRect{0, 0, 2, 2}, Grey(0), Grey(255));
  EXPECT_EQ(empty->Rows32[1][1], Grey(9));
}

TEST(Gradients, HorizontalAndOtherFormats) {
  // Falling colours: 200 → 100 over 4 columns gives 200, 175, 150, 125.
  for (TPixelFormat* f : {PF_BGRA8, PF_BGR8, PF_RGB565}) {
    TRef<TDirectBitmap> bmp = Direct(6, 2, f, Grey(0));
    // The gradient covers columns 1 to 4, while the clip is wider; columns 0 and 5 must keep the
    // background instead of being filled with an end colour.
    FillHGradient(bmp.Get(), TRect{1, 0, 5, 2}, TRect{0, 0, 6, 2}, Grey(200), Grey(100));
    TRef<TDirectBitmap> expect = Direct(6, 2, f, Grey(0));
    const int32_t tones[4] = {200, 175, 150, 125};
    // The expected bitmap is painted one column at a time in the same format, so with PF_RGB565
    // the gradient is held to the rounding FillRect gives, not to the exact tones.
    for (int32_t i = 0; i < 4; ++i) expect->FillRect(TRect{i + 1, 0, i + 2, 2}, Grey(tones[i]));
    for (int32_t x = 0; x < 6; ++x) {
      TFColorA got, want;
      bmp->GetPixels32(std::span<TFColorA>(&got, 1), 0, x, 1, 1);
      expect->GetPixels32(std::span<TFColorA>(&want, 1), 0, x, 1, 1);
      // Two-byte pixels are widened to 32 bits before being compared. Both sides pass through the
      // same conversion, so the bits lost to the 16-bit format can't cause a difference by
      // themselves.
      if (f->BytesPerPixel == 2) {
        ConvertBitmap(bmp.Get(), PF_BGRA8, nullptr)->GetPixels32(std::span<TFColorA>(&got, 1), 0, x, 1, 1);
        ConvertBitmap(expect.Get(), PF_BGRA8, nullptr)
            ->GetPixels32(std::span<TFColorA>(&want, 1), 0, x, 1, 1);
      }
      EXPECT_EQ(got, want) << f->BitsPerPixel << " column " << x;
    }
  }
}

TEST(Gradients, StopListsShareTheirBoundaryRows) {
  const TRect grad{0, 0, 2, 11};
  TRef<TDirectBitmap> plain = Direct(2, 11, PF_BGRA8, Grey(9));
  FillVGradient(plain.Get(), grad, grad, Grey(0), Grey(250));
  const std::vector<TGradientItem> two = {GradientItem(0, Grey(0)), GradientItem(1, Grey(250))};
  // A count of -1 takes the whole list and 7 is cut down to the two stops present, so all three
  // counts must paint what the plain gradient does.
  for (int32_t count : {2, -1, 7}) {
    TRef<TDirectBitmap> list = Direct(2, 11, PF_BGRA8, Grey(9));
    FillVGradientList(list.Get(), grad, grad, two, count);
    for (int32_t y = 0; y < 11; ++y) EXPECT_EQ(list->Rows32[size_t(y)][1], plain->Rows32[size_t(y)][1]) << y;
  }
  TRef<TDirectBitmap> single = Direct(2, 11, PF_BGRA8, Grey(9));
  // One stop makes no segment to draw, and -1 on an empty list gives no stops at all; the
  // background has to survive both calls.
  FillVGradientList(single.Get(), grad, grad, two, 1);
  FillVGradientList(single.Get(), grad, grad, {}, -1);
  EXPECT_EQ(single->Rows32[0][0], Grey(9));
  // Three stops: rows 0..5 go 0 → 100, rows 5..10 go 100 → 200; row 5 belongs to the later segment.
  const std::vector<TGradientItem> three = {GradientItem(0, Grey(0)), GradientItem(0.5f, Grey(100)),
                                            GradientItem(1, Grey(200))};
  TRef<TDirectBitmap> multi = Direct(1, 11, PF_BGRA8, Grey(9));
  FillVGradientList(multi.Get(), grad, grad, three, 3);
  // A segment spans six rows, counting the shared one, so its step is 100 / 6: row 4 is 400 / 6 =
  // 66 and row 10 is 100 + 500 / 6 = 183. Were row 5 left to the first segment, it would be 500 /
  // 6 = 83 instead of 100.
  EXPECT_EQ(multi->Rows32[4][0].B, 4 * 100 / 6);
  EXPECT_EQ(multi->Rows32[5][0].B, 100);
  EXPECT_EQ(multi->Rows32[10][0].B, 100 + 5 * 100 / 6);
  TRef<TDirectBitmap> across = Direct(11, 1, PF_BGRA8, Grey(9));
  FillHGradientList(across.Get(), TRect{0, 0, 11, 1}, TRect{0, 0, 11, 1}, three, -1);
  // The horizontal version must give the same tones with rows and columns exchanged.
  for (int32_t x = 0; x < 11; ++x) EXPECT_EQ(across->Rows32[0][size_t(x)], multi->Rows32[size_t(x)][0]) << x;
}

TEST(Frames, CornersAndClip) {
  const TFColorA tl = Grey(10), br = Grey(200);
  TRef<TDirectBitmap> one = Direct(3, 3, PF_BGRA8, Grey(0));
  // In a frame of one pixel all four sides fall on the same spot, and the bottom-right colour
  // wins.
  DrawFrame(one.Get(), TRect{1, 1, 2, 2}, tl, br, TRect{0, 0, 3, 3});
  EXPECT_EQ(one->Rows32[1][1], br);
  EXPECT_EQ(one->Rows32[0][0], Grey(0));
  TRef<TDirectBitmap> bmp = Direct(6, 5, PF_BGR8, Grey(0));
  DrawFrame(bmp.Get(), TRect{0, 0, 5, 4}, tl, br, TRect{0, 0, 6, 5});
  // T is the top-left colour, B the bottom-right one and a dot is untouched background. The right
  // column and bottom row own the two corners where the colours meet, so the top row stops at
  // column 3 and the left column at row 2.
  const char* expected[5] = {"TTTTB.", "T...B.", "T...B.", "BBBBB.", "......"};
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const char c = expected[y][x];
      const uint8_t want = c == 'T' ? 10 : c == 'B' ? 200 : 0;
      EXPECT_EQ(bmp->Rows24[size_t(y)][size_t(x)].G, want) << x << "," << y;
    }
  TRef<TDirectBitmap> clipped = Direct(6, 5, PF_BGR8, Grey(0));
  // The clip leaves columns 2 to 5 of rows 0 and 1. Column 1 of the top row and the corner in row
  // 3 belong to the frame but must stay black.
  DrawFrame(clipped.Get(), TRect{0, 0, 5, 4}, tl, br, TRect{2, 0, 6, 2});
  EXPECT_EQ(clipped->Rows24[0][1].G, 0);
  EXPECT_EQ(clipped->Rows24[0][2].G, 10);
  EXPECT_EQ(clipped->Rows24[1][4].G, 200);
  EXPECT_EQ(clipped->Rows24[3][4].G, 0);
}

TEST(Lines, EveryPixelOfTheLongerSide) {
  struct Case {
    TPoint p1, p2;
    std::vector<TPoint> pixels;
  };
  // Each list holds the pixels expected on a bitmap of 5 x 4. It must not name a pixel twice,
  // because its length is compared with the number of pixels set.
  const Case cases[] = {
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {{0, 0}, {0, 0}, {{0, 0}}},
      {{4, 1}, {0, 1}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      // Walked by columns: y = round(x / 4 * 1), halves to even: 0, 0, 0, 1, 1.
      {{0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
      // Off the bitmap at both ends: only the inside part.
      {{-2, 2}, {7, 2}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
      {{6, 0}, {9, 3}, {}},
  };
  for (const Case& c : cases) {
    TRef<TDirectBitmap> bmp = Direct(5, 4, PF_BGRA8, Grey(0));
    Bmp32_DrawLine(bmp.Get(), c.p1, c.p2, Grey(255));
    int32_t set = 0;
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 5; ++x) set += bmp->Rows32[size_t(y)][size_t(x)] == Grey(255);
    // The count catches surplus pixels, which the loop over the expected points alone would miss.
    EXPECT_EQ(set, int32_t(c.pixels.size())) << c.p1.X << "," << c.p1.Y << "-" << c.p2.X << "," << c.p2.Y;
    for (const TPoint& p : c.pixels)
      EXPECT_EQ(bmp->Rows32[size_t(p.Y)][size_t(p.X)], Grey(255)) << p.X << "," << p.Y;
  }
  TRef<TDirectBitmap> rgb = Direct(2, 2, PF_BGR8, Grey(0));
  test::TStdOutCapture out;
  // Line drawing demands 32-bit pixels. On a 24-bit bitmap it prints an assertion, returns
  // normally and draws nothing.
  Bmp32_DrawLine(rgb.Get(), TPoint{0, 0}, TPoint{1, 1}, Grey(255));
  EXPECT_TRUE(out.Contains("Assertion:  at qxBitmapUtils.cpp")) << out.Text();
  EXPECT_EQ(rgb->Rows24[1][1], (TFColor{0, 0, 0}));
}

TEST(HitTest, InsideOpaqueParts) {
  TRef<TImage> rgb = ImageOf(Direct(3, 2, PF_BGR8, Grey(0)));
  // The loops go one pixel beyond each edge, so both the first pixel outside and the last one
  // inside are tried on all four sides.
  for (int32_t y = -1; y <= 2; ++y)
    for (int32_t x = -1; x <= 3; ++x)
      EXPECT_EQ(ImageHitTest(rgb.Get(), x, y), x >= 0 && x < 3 && y >= 0 && y < 2 ? 1 : 0) << x << "," << y;
  TRef<TDirectBitmap> alpha = Direct(2, 1, PF_BGRA8, Grey(0, 0));
  // The lowest alpha above zero already counts as a hit; there is no half-way threshold.
  alpha->Rows32[0][1].A = 1;
  TRef<TImage> masked = ImageOf(alpha);
  EXPECT_EQ(ImageHitTest(masked.Get(), 0, 0), 0);
  EXPECT_EQ(ImageHitTest(masked.Get(), 1, 0), 1);
  EXPECT_EQ(ImageHitTest(nullptr, 0, 0), 0);
}

TEST(DirectBrushes, BlendOnlyA32BitBrushOn24Bits) {
  TRef<TDirectBitmap> tile = New<TDirectBitmap>(2, 1, PF_BGRA8);
  // The two tile pixels differ in both colour and alpha, so a shift of the pattern by one column
  // shows up in any check below.
  tile->Rows32[0][0] = TFColorA{0, 0, 0, 128};
  tile->Rows32[0][1] = TFColorA{255, 255, 255, 255};
  TRef<TImage> brush = ImageOf(tile);
  TRef<TDirectBitmap> rgb = Direct(5, 1, PF_BGR8, Grey(200));
  FillBrush(rgb.Get(), TRect{0, 0, 5, 1}, brush.Get(), TPoint{0, 0});
  // 200 + (0 - 200) * 128 / 256 = 100; 200 + 55 * 255 / 256 = 254.
  const uint8_t want[5] = {100, 254, 100, 254, 100};
  for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(rgb->Rows24[0][size_t(x)].B, want[x]) << x;
  // Onto 32 bits the tile is copied, alpha included; Origin one tile to the right changes nothing.
  for (TPoint origin : {TPoint{1, 0}, TPoint{3, 0}}) {
    TRef<TDirectBitmap> argb = Direct(5, 1, PF_BGRA8, Grey(200));
    // Column x shows tile column (x - origin.X) modulo 2. For origin 3, column 1 gives -2, which
    // must wrap round to tile column 0, just as origin 1 does.
    FillBrush(argb.Get(), TRect{1, 0, 5, 1}, brush.Get(), origin);
    EXPECT_EQ(argb->Rows32[0][0], Grey(200));
    EXPECT_EQ(argb->Rows32[0][1], (TFColorA{0, 0, 0, 128}));
    EXPECT_EQ(argb->Rows32[0][2], Grey(255));
    EXPECT_EQ(argb->Rows32[0][3], (TFColorA{0, 0, 0, 128}));
  }
  // The focus frame tiles every band from the frame's own corner.
  TRef<TDirectBitmap> frame = Direct(4, 3, PF_BGRA8, Grey(9));
  // Column 3 of the right band shows tile column 3 % 2 = 1, which is white. If that band began the
  // tile at its own left edge, the pixel would have alpha 128 instead.
  DrawFocusRect(frame.Get(), TRect{0, 0, 4, 3}, brush.Get(), TRect{0, 0, 4, 3});
  EXPECT_EQ(frame->Rows32[0][1], Grey(255));
  EXPECT_EQ(frame->Rows32[1][3], Grey(255));
  EXPECT_EQ(frame->Rows32[2][2].A, 128);
  EXPECT_EQ(frame->Rows32[1][1], Grey(9));
  EXPECT_EQ(frame->Rows32[1][0].A, 128);

  // The blit checks its pixel sizes.
  test::TStdOutCapture out;
  // The destination has 32 bits where 24 are required, so the call prints its assertion and leaves
  // the tile unchanged.
  DirectBitmap_BGRA8_To_BRG8_AlphaDraw(tile.Get(), tile.Get(), TRect{0, 0, 1, 1}, TPoint{0, 0});
  EXPECT_TRUE(out.Contains("Assertion:  at qxBitmapUtils.cpp")) << out.Text();
  EXPECT_EQ(tile->Rows32[0][0], (TFColorA{0, 0, 0, 128}));
}

TEST(ImageAnimator, PhaseShapingAndWeights) {
  TRef<TImage> a = ImageOf(Direct(2, 1, PF_BGRA8, TFColorA{200, 0, 0, 255}));
  TRef<TImage> b = ImageOf(Direct(2, 1, PF_BGR8, TFColorA{0, 0, 100, 255}));
  TRef<TImageAnimator> anim = New<TImageAnimator>();
  anim->SetImage(0, a.Get(), TPoint{0, 0}, false);
  anim->SetImage(1, b.Get(), TPoint{0, 0}, true);
  EXPECT_TRUE(anim->Items[1].OwnsBitmap);  // no alpha: the animator keeps a 32-bit copy
  EXPECT_FALSE(anim->Items[0].OwnsBitmap);
  auto shown = [&](float phase) {
    anim->SetPhase(phase);
    return anim->Canvas->Rows32[0][1];
  };
  // Weights 256 - w and w: blue 200 * w0 / 256, red 100 * w1 / 256, alpha 255 w0 / 256 + 255 w1 / 256.
  auto mix = [](int32_t w1) {
    const int32_t w0 = 256 - w1;
    return TFColorA{uint8_t(200 * w0 / 256), 0, uint8_t(100 * w1 / 256),
                    uint8_t((w0 > 0 ? 255 * w0 / 256 : 0) + (w1 > 0 ? 255 * w1 / 256 : 0))};
  };
  EXPECT_EQ(shown(0), mix(0));
  // Without PingPong the phase is limited to 0..1: -3 acts as 0 and 7 as 1.
  EXPECT_EQ(shown(-3), mix(0));
  EXPECT_EQ(shown(0.25f), mix(64));
  EXPECT_EQ(shown(7), mix(256));
  const TFColorA one = shown(1);
  anim->Smooth = true;
  EXPECT_EQ(shown(0.25f), mix(32));  // q = 64 → 32: weights 224 and 32
  // The smoothing curve is symmetrical: 0.75 mirrors 0.25, giving 256 - 32 = 224.
  EXPECT_EQ(shown(0.75f), mix(224));
  anim->Smooth = false;
  // Now the phase repeats with period 1 instead of being limited, rising to the second image at
  // 0.5 and falling back by 1.0. Thus 1.25 counts as 0.25, which is half-way up, and 0.75 is
  // half-way down; both give weight 128.
  anim->PingPong = true;
  EXPECT_EQ(shown(0.5f), one);
  EXPECT_EQ(shown(1.0f), mix(0));
  EXPECT_EQ(shown(1.25f), mix(128));
  EXPECT_EQ(shown(0.75f), mix(128));
  ASSERT_TRUE(anim->Image);
  EXPECT_EQ(anim->Image->Params.Size.cx, 2);
}

TEST(ImageAnimator, UnionCanvasUniqueImageAndErrors) {
  TRef<TImageAnimator> anim = New<TImageAnimator>();
  {
    test::TStdOutCapture out;
    // With no images set, SetPhase prints a message and creates no canvas.
    anim->SetPhase(0.5f);
    EXPECT_TRUE(out.Contains("TImageAnimator.SetPhase: Images not Set")) << out.Text();
    EXPECT_FALSE(anim->Canvas);
    out.Clear();
    anim->SetImage(2, nullptr, TPoint{0, 0}, false);
    anim->SetImage(-1, nullptr, TPoint{0, 0}, false);
    // Clear dropped the earlier message, so these two lines are one complaint for each bad index.
    EXPECT_EQ(out.Lines().size(), 2u);
    EXPECT_TRUE(out.Contains("TImageAnimator.SetImage: Index must be in [0,1]")) << out.Text();
  }
  TRef<TImage> a = ImageOf(Direct(2, 2, PF_BGRA8, Grey(200)));
  TRef<TImage> b = ImageOf(Direct(1, 1, PF_BGRA8, Grey(100)));
  // The first image covers columns 3..4 and rows 4..5, the second column 6 and row 2. Their union
  // starts at (3, 2) and is 4 x 4, which puts the first image at canvas column 0, row 2 and the
  // second at column 3, row 0.
  anim->SetImage(0, a.Get(), TPoint{3, 4}, false);
  anim->SetImage(1, b.Get(), TPoint{6, 2}, false);
  anim->SetPhase(0);
  EXPECT_EQ(anim->Origin, (TPoint{3, 2}));
  ASSERT_TRUE(anim->Canvas);
  EXPECT_EQ(anim->Canvas->Width, 4);
  EXPECT_EQ(anim->Canvas->Height, 4);
  EXPECT_EQ(anim->Canvas->Rows32[2][0], Grey(200 * 256 / 256, 255));
  EXPECT_EQ(anim->Canvas->Rows32[0][3], Grey(0, 0));  // input 1 has weight 0 at phase 0
  EXPECT_EQ(anim->Canvas->Rows32[0][0], Grey(0, 0));  // covered by neither
  // This must be taken before the next SetPhase, which redraws the canvas; the check on kept below
  // proves that the image has pixels of its own.
  TRef<TImage> kept = anim->GetUniqueImage();
  anim->SetPhase(1);
  EXPECT_EQ(anim->Canvas->Rows32[2][0], Grey(0, 0));
  EXPECT_EQ(anim->Canvas->Rows32[0][3], Grey(100, 255));
  ASSERT_TRUE(kept);
  TFColorA px;
  // The arguments after the buffer are its offset, X, Y and the count, so this reads column 0 of
  // row 2, the pixel checked on the canvas above.
  kept->GetOriginalBitmap()->GetPixels32(std::span<TFColorA>(&px, 1), 0, 0, 2, 1);
  EXPECT_EQ(px, Grey(200, 255));  // the copy kept phase 0
  EXPECT_FALSE(New<TImageAnimator>()->GetUniqueImage());
}

}  // namespace
}  // namespace orv
