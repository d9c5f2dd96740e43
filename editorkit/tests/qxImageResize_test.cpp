// Resized images: the fixed-point bilinear sampler's exact corners and centres, a single column,
// the transparent border, the engine resize with its hand-over of the source, preview sizes and the
// mip level a preview starts from, and targets or sources that give nothing.

#include "editorkit/qxImageResize.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxGuards.h"
#include "imaging/SysBitmap.h"
#include "testsupport/GoldenPicture.h"

namespace orv {
namespace {

// A bitmap whose pixel (x, y) is Color(x, y), as an image.
template <class F>
TRef<TImage> MadeImage(int32_t w, int32_t h, TPixelFormat* format, F color) {
  TRef<TDirectBitmap> b = New<TDirectBitmap>(w, h, format);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const TFColorA c = color(x, y);
      if (format == PF_BGRA8)
        b->Rows32[size_t(y)][size_t(x)] = c;
      else
        b->Rows24[size_t(y)][size_t(x)] = TFColor{c.B, c.G, c.R};
    }
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(b)), u"made.png");
}

// The image's pixels as 32-bit BGRA (opaque for images without alpha), as the store converts them.
TBitmap* Bgra(TImage* image) {
  return image->Store->GetBitmap(0, PF_BGRA8, nullptr);
}

TFColorA Pixel(TImage* image, int32_t x, int32_t y) {
  return test::PixelAt(Bgra(image), x, y);
}

bool SameColor(const TFColorA& a, const TFColorA& b) {
  return a.B == b.B && a.G == b.G && a.R == b.R && a.A == b.A;
}

std::string Text(const TFColorA& c) {
  return std::to_string(c.B) + "," + std::to_string(c.G) + "," + std::to_string(c.R) + "," +
         std::to_string(c.A);
}

// Every pixel of a 3 x 3 source differs in every channel.
TFColorA Nine(int32_t x, int32_t y) {
  const int32_t i = y * 3 + x;
  return TFColorA{uint8_t(10 + i * 25), uint8_t(240 - i * 20), uint8_t(i * 31 % 256), uint8_t(255 - i * 7)};
}

// A store that answers no bitmap for any level.
class TEmptyStore : public TBitmapStore {
 public:
  TMipLevelResult GetMipLevel(int32_t level, TPixelFormat*, TBitmapClass) override {
    return TMipLevelResult{nullptr, false, level};
  }
};

// A store whose every level is one plain colour of its own (blue = 10 x level), sized by halving;
// it records the levels it was asked to make.
class TLevelStore : public TBitmapStore {
 public:
  TLevelStore(TSize size) {
    Params.Size = size;
    Params.PixelFormat = PF_BGR8;
  }
  TMipLevelResult GetMipLevel(int32_t level, TPixelFormat*, TBitmapClass) override {
    Made.push_back(level);
    TSize s = Params.Size;
    for (int32_t i = 0; i < level; ++i) s = TSize{(s.cx + 1) / 2, (s.cy + 1) / 2};
    TRef<TDirectBitmap> b = New<TDirectBitmap>(s.cx, s.cy, PF_BGR8);
    for (TFColorLine& row : b->Rows24)
      for (TFColor& p : row) p = TFColor{uint8_t(10 * level), 50, 60};
    return TMipLevelResult{TRef<TBitmap>(std::move(b)), true, level};
  }
  std::vector<int32_t> Made;
};

// Assertions reported while it lives, instead of the program's own report.
class TAssertRecorder {
 public:
  TAssertRecorder() : FSaved(std::exchange(AssertErrorProc, &Record)) { Count() = 0; }
  ~TAssertRecorder() { AssertErrorProc = FSaved; }
  static int32_t& Count() {
    static int32_t count = 0;
    return count;
  }

 private:
  static void Record(std::string_view, const char*, int, const void*) { ++Count(); }
  TAssertErrorProc FSaved;
};

TEST(BilinearResize, CornersAndCentreStayExactFromThreeToFive) {
  for (TPixelFormat* format : {PF_BGR8, PF_BGRA8}) {
    SCOPED_TRACE(format == PF_BGRA8 ? "BGRA" : "BGR");
    TRef<TImage> src = MadeImage(3, 3, format, Nine);
    TRef<TImage> r = ResizeImageBilinear(src.Get(), 5, 5, false);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Params.Size, (TSize{5, 5}));
    EXPECT_EQ(r->GetOriginalBitmap()->PixelFormat, format);
    const uint8_t opaque = 255;
    auto expect = [&](int32_t sx, int32_t sy) {
      TFColorA c = Nine(sx, sy);
      if (format != PF_BGRA8) c.A = opaque;
      return c;
    };
    const struct {
      int32_t dx, dy, sx, sy;
    } same[] = {{0, 0, 0, 0}, {4, 0, 2, 0}, {0, 4, 0, 2}, {4, 4, 2, 2}, {2, 2, 1, 1}};
    for (const auto& c : same)
      EXPECT_TRUE(SameColor(Pixel(r.Get(), c.dx, c.dy), expect(c.sx, c.sy)))
          << c.dx << "," << c.dy << ": " << Text(Pixel(r.Get(), c.dx, c.dy));
    // Between two source pixels lies their mean, truncated.
    const TFColorA a = expect(0, 0), b = expect(1, 0), m = Pixel(r.Get(), 1, 0);
    EXPECT_EQ(m.B, (a.B + b.B) / 2);
    EXPECT_EQ(m.G, (a.G + b.G) / 2);
    EXPECT_EQ(m.R, (a.R + b.R) / 2);
    if (format == PF_BGRA8) {
      EXPECT_EQ(m.A, (a.A + b.A) / 2);
    }
    // The name of the source goes with the copy.
    EXPECT_EQ(r->Params.FileName, u"made.png");
  }
}

TEST(BilinearResize, OneColumnSamplesTheFirstSourceColumnOnly) {
  TRef<TImage> src = MadeImage(4, 3, PF_BGR8, [](int32_t x, int32_t y) {
    return x == 0 ? TFColorA{uint8_t(40 * y), 0, 200, 255} : TFColorA{255, 255, 0, 255};
  });
  TRef<TImage> r = ResizeImageBilinear(src.Get(), 1, 3, false);
  ASSERT_NE(r, nullptr);
  for (int32_t y = 0; y < 3; ++y)
    EXPECT_TRUE(SameColor(Pixel(r.Get(), 0, y), (TFColorA{uint8_t(40 * y), 0, 200, 255}))) << y;
  // One row likewise takes the first source row.
  TRef<TImage> row = ResizeImageBilinear(src.Get(), 4, 1, false);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(SameColor(Pixel(row.Get(), 0, 0), (TFColorA{0, 0, 200, 255})));
  EXPECT_TRUE(SameColor(Pixel(row.Get(), 3, 0), (TFColorA{255, 255, 0, 255})));
}

TEST(BilinearResize, ClearEdgesLeavesATransparentBorderAroundOpaquePixels) {
  for (TPixelFormat* format : {PF_BGR8, PF_BGRA8}) {
    SCOPED_TRACE(format == PF_BGRA8 ? "BGRA" : "BGR");
    TRef<TImage> src = MadeImage(6, 4, format, [](int32_t, int32_t) { return TFColorA{30, 60, 90, 255}; });
    TRef<TImage> r = ResizeImageBilinear(src.Get(), 7, 5, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetOriginalBitmap()->PixelFormat, PF_BGRA8);
    EXPECT_TRUE(r->Params.PixelFormat->HasAlpha);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 7; ++x) {
        const bool edge = x == 0 || y == 0 || x == 6 || y == 4;
        const TFColorA p = Pixel(r.Get(), x, y);
        EXPECT_EQ(p.A, edge ? 0 : 255) << x << "," << y;
        if (!edge) {
          EXPECT_TRUE(SameColor(p, (TFColorA{30, 60, 90, 255}))) << x << "," << y;
        }
      }
  }
}

TEST(BilinearResize, ALinearRampStaysLinear) {
  // Bilinear sampling of a ramp reproduces the ramp at every point between the pixels.
  TRef<TImage> src = MadeImage(64, 48, PF_BGR8, [](int32_t x, int32_t y) {
    return TFColorA{128, uint8_t(y * 5), uint8_t(x * 4), 255};
  });
  TRef<TImage> r = ResizeImageBilinear(src.Get(), 253, 189, false);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(test::WritePngFile(Bgra(r.Get()), test::TestOutputDir() + "/resized_ramp.png"));
  test::TPictureCompare compare;
  compare.Tolerance = 1;
  EXPECT_TRUE(test::MatchesFormula(
      Bgra(r.Get()),
      [](int32_t x, int32_t y) {
        return TFColorA{128, uint8_t(y * 47.0 / 188 * 5), uint8_t(x * 63.0 / 252 * 4), 255};
      },
      "resized_ramp", compare));
}

TEST(BilinearResize, BadTargetsAndEmptyStoresGiveNothing) {
  TRef<TImage> src = MadeImage(8, 8, PF_BGR8, [](int32_t, int32_t) { return TFColorA{1, 2, 3, 255}; });
  const TSize bad[] = {{0, 5}, {5, 0}, {-1, 3}, {3, -7}, {0, 0}};
  for (const TSize s : bad) {
    SCOPED_TRACE(std::to_string(s.cx) + "x" + std::to_string(s.cy));
    EXPECT_EQ(ResizeImageBilinear(src.Get(), s.cx, s.cy, false), nullptr);
    EXPECT_EQ(ResizeImageBilinearEx(src.Get(), 1, s.cx, s.cy, true), nullptr);
    EXPECT_EQ(ResizeImage(src.Get(), s.cx, s.cy, false), nullptr);
  }
  EXPECT_EQ(ScaleImage(src.Get(), 0.0f, false), nullptr);
  EXPECT_EQ(ScaleImage(src.Get(), -0.5f, false), nullptr);
  EXPECT_EQ(ResizeImageBilinear(nullptr, 4, 4, false), nullptr);
  EXPECT_EQ(GetPreviewImage(nullptr, 4, 4, false, false), nullptr);

  TAssertRecorder quiet;
  TRef<TImage> empty = New<TImage>(TRef<TBitmapStore>(New<TEmptyStore>()));
  empty->Params.Size = TSize{20, 10};
  empty->Params.PixelFormat = PF_BGR8;
  EXPECT_EQ(ResizeImageBilinear(empty.Get(), 5, 5, false), nullptr);
  EXPECT_EQ(ResizeImage(empty.Get(), 5, 5, false), nullptr);
  EXPECT_EQ(ScaleImage(empty.Get(), 0.5f, false), nullptr);
  EXPECT_EQ(GetPreviewImage(empty.Get(), 4, 4, false, true), nullptr);
}

TEST(EngineResize, ReplaceHandsTheSourceOver) {
  TRef<TImage> src = MadeImage(10, 6, PF_BGRA8, [](int32_t x, int32_t) {
    return TFColorA{uint8_t(x * 20), 0, 0, 255};
  });
  // The same size answers the image itself, its reference handed back.
  TRef<TImage> same = ResizeImage(TRef<TImage>(src).Detach(), 10, 6, true);
  EXPECT_EQ(same.Get(), src.Get());
  EXPECT_EQ(src->RefCount(), 2);
  same = nullptr;
  EXPECT_EQ(ScaleImage(TRef<TImage>(src).Detach(), 0.00005f, true).Get(), src.Get());
  EXPECT_EQ(src->RefCount(), 1);

  // Another size releases the reference handed over.
  TRef<TImage> half = ResizeImage(TRef<TImage>(src).Detach(), 5, 3, true);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(src->RefCount(), 1);
  EXPECT_EQ(half->Params.Size, (TSize{5, 3}));
  EXPECT_EQ(half->GetOriginalBitmap()->PixelFormat, PF_BGRA8);
  EXPECT_TRUE(SameColor(Pixel(half.Get(), 0, 0), (TFColorA{0, 0, 0, 255})));
  EXPECT_TRUE(SameColor(Pixel(half.Get(), 4, 2), (TFColorA{180, 0, 0, 255})));

  // Without Replace the source stays the caller's, even for the same size.
  TRef<TImage> copy = ResizeImage(src.Get(), 10, 6, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.Get(), src.Get());
  EXPECT_EQ(src->RefCount(), 1);
  EXPECT_TRUE(SameColor(Pixel(copy.Get(), 7, 3), Pixel(src.Get(), 7, 3)));

  // A failing resize with Replace still takes the reference, so nothing leaks.
  EXPECT_EQ(ResizeImage(TRef<TImage>(src).Detach(), 0, 3, true), nullptr);
  EXPECT_EQ(src->RefCount(), 1);
}

TEST(EngineResize, ScaleRoundsHalvesToEven) {
  TRef<TImage> src = MadeImage(5, 3, PF_BGR8, [](int32_t, int32_t) { return TFColorA{9, 9, 9, 255}; });
  // 5 x 0.5 = 2.5 rounds to 2, 3 x 0.5 = 1.5 rounds to 2.
  TRef<TImage> r = ScaleImage(src.Get(), 0.5f, false);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Params.Size, (TSize{2, 2}));
  r = ScaleImage(src.Get(), 3.0f, false);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Params.Size, (TSize{15, 9}));
}

TEST(PreviewImage, StartsFromTheDeepestLevelLargerThanTheBox) {
  struct Case {
    TSize size;
    TSize box;
    int32_t level;
    TSize result;
  };
  const Case cases[] = {
      {{1000, 1000}, {100, 100}, 3, {100, 100}},
      {{4000, 3000}, {200, 200}, 3, {200, 150}},
      {{300, 600}, {100, 100}, 1, {50, 100}},
      {{150, 150}, {100, 100}, 0, {100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.cx) + "x" + std::to_string(c.size.cy));
    TRef<TLevelStore> store = New<TLevelStore>(c.size);
    TRef<TImage> image = New<TImage>(TRef<TBitmapStore>(store));
    TRef<TImage> p = GetPreviewImage(image.Get(), c.box.cx, c.box.cy, false, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Params.Size, c.result);
    EXPECT_EQ(store->Made, std::vector<int32_t>{c.level});
    EXPECT_EQ(Pixel(p.Get(), c.result.cx / 2, c.result.cy / 2).B, 10 * c.level);
  }
}

TEST(PreviewImage, FitsTheBoxKeepingTheAspect) {
  struct Case {
    TSize size;
    TSize box;
    bool noEnlarge;
    TSize result;
  };
  const Case cases[] = {
      {{1000, 500}, {100, 100}, false, {100, 50}},
      {{500, 1000}, {100, 100}, false, {50, 100}},
      {{1000, 1000}, {100, 40}, true, {40, 40}},
      // Lower than the fitted size: its own size, whatever NoEnlarge says.
      {{40, 20}, {100, 100}, false, {40, 20}},
      {{40, 20}, {100, 100}, true, {40, 20}},
      // Rounding keeps the height while the width would grow: only NoEnlarge keeps the image.
      {{10, 2}, {12, 100}, false, {12, 2}},
      {{10, 2}, {12, 100}, true, {10, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.cx) + "x" + std::to_string(c.size.cy) + " in " +
                 std::to_string(c.box.cx) + "x" + std::to_string(c.box.cy));
    TRef<TImage> image = New<TImage>(TRef<TBitmapStore>(New<TLevelStore>(c.size)));
    TRef<TImage> p = GetPreviewImage(image.Get(), c.box.cx, c.box.cy, c.noEnlarge, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Params.Size, c.result);
  }
}

TEST(PreviewImage, ClearEdgesGivesAlphaAndATransparentBorder) {
  TRef<TImage> image = MadeImage(1000, 1000, PF_BGR8, [](int32_t x, int32_t y) {
    return TFColorA{uint8_t(x / 4), uint8_t(y / 4), 200, 255};
  });
  TRef<TImage> p = GetPreviewImage(image.Get(), 100, 100, false, true);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->Params.Size, (TSize{100, 100}));
  EXPECT_TRUE(p->Params.PixelFormat->HasAlpha);
  EXPECT_TRUE(test::WritePngFile(Bgra(p.Get()), test::TestOutputDir() + "/preview_cleared.png"));
  for (int32_t i = 0; i < 100; ++i) {
    EXPECT_EQ(Pixel(p.Get(), i, 0).A, 0);
    EXPECT_EQ(Pixel(p.Get(), i, 99).A, 0);
    EXPECT_EQ(Pixel(p.Get(), 0, i).A, 0);
    EXPECT_EQ(Pixel(p.Get(), 99, i).A, 0);
  }
  EXPECT_EQ(Pixel(p.Get(), 50, 50).A, 255);
  EXPECT_EQ(Pixel(p.Get(), 50, 50).R, 200);
}

TEST(PreviewImage, ABoxOfZeroIsReportedAndGivesNothing) {
  TRef<TImage> image = New<TImage>(TRef<TBitmapStore>(New<TLevelStore>(TSize{50, 50})));
  const TSize boxes[] = {{0, 10}, {10, 0}, {0, 0}, {-3, 5}};
  for (const TSize b : boxes) {
    SCOPED_TRACE(std::to_string(b.cx) + "x" + std::to_string(b.cy));
    TAssertRecorder recorder;
    EXPECT_EQ(GetPreviewImage(image.Get(), b.cx, b.cy, false, false), nullptr);
    EXPECT_EQ(TAssertRecorder::Count(), 1);
  }
}

}  // namespace
}  // namespace orv
