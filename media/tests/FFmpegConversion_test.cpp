// Decoded pictures into planes, frame pictures and bitmaps: the direct 4:2:0 paths with 8- and
// 10-bit samples, the scaler path and its cache, the BGRA paths and the small routines.

#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/qxPixelFormat.h"
#include "media/ff/FFMpegDll2.h"
#include "media/ff/FFMpegUtils2.h"
#include "media/ff/FFMpegVideoSource2.h"
#include "media/tests/MediaTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A picture in memory: each plane a block of rows with a given pitch.
struct TTestPicture {
  // Owns the sample memory that Picture.Data points into. A copy of the struct would still point
  // at the original's blocks, so pass it by reference and keep it alive while Picture is in use.
  std::vector<std::vector<uint8_t>> Planes;
  TAVPicture Picture;

  // Line sizes count bytes, not samples: a 4-sample row of 16-bit luma is {8, 4}. The blocks start
  // zeroed, and only as many Data and LineSize entries are set as planes are given.
  TTestPicture(int32_t w, int32_t h, std::initializer_list<std::pair<int32_t, int32_t>> planes) {
    // planes: (line size in bytes, rows)
    for (auto [pitch, rows] : planes) Planes.emplace_back(size_t(pitch) * size_t(rows), 0);
    size_t i = 0;
    for (auto [pitch, rows] : planes) {
      Picture.Data[i] = Planes[i].data();
      Picture.LineSize[i] = pitch;
      ++i;
      (void)rows;
    }
    Picture.Width = w;
    Picture.Height = h;
  }
  // Writes the whole block, row padding included. In an interleaved chroma plane U and V therefore
  // get the same value.
  template <class T>
  void Fill(size_t plane, T value) {
    T* p = reinterpret_cast<T*>(Planes[plane].data());
    std::fill(p, p + Planes[plane].size() / sizeof(T), value);
  }
};

// The 16-bit counterpart of InitYUV422: chroma is halved in both directions and rounded up, so a
// width of 5 gives 3 chroma columns.
TImagePlanes Planes16(int32_t w, int32_t h) {
  TImagePlanes p;
  p.Size = TSize{w, h};
  p.Planes[0] = AllocSysBitmap(w, h, PF_GRAY16);
  p.Planes[1] = AllocSysBitmap((w + 1) / 2, (h + 1) / 2, PF_GRAY16);
  p.Planes[2] = AllocSysBitmap((w + 1) / 2, (h + 1) / 2, PF_GRAY16);
  p.Count = 3;
  return p;
}

// x counts samples, not bytes. Formats that are not 16 bits per pixel are read as one byte per
// sample, so this fits single-component planes only.
uint32_t Sample(TSysBitmap* b, int32_t x, int32_t y) {
  const uint8_t* row = b->ScanLines[size_t(y)];
  return b->PixelFormat->BitsPerPixel == 16 ? reinterpret_cast<const uint16_t*>(row)[x] : row[x];
}

class PictureConversion : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so machines without FFmpeg report
  // skipped tests instead of failures.
  void SetUp() override {
    if (!FFmpegInit({})) GTEST_SKIP() << "FFmpeg is not installed";
  }
  // Passed by reference to the conversions, which create it when they need the scaler. GoogleTest
  // builds a new fixture for each test, so it starts empty and a test can tell from it which path
  // ran.
  TRef<TFFVideoFormatConvertor> FConvertor;
};

// Both chroma directions are halved, so InitYUV422 lays out 4:2:0 planes: (1921 + 1) / 2 = 961 and
// (1081 + 1) / 2 = 541. Rounding down would lose the chroma of the last luma row and column.
TEST(PictureConversionPlanes, OddSizesRoundTheChromaPlanesUp) {
  TImagePlanes p;
  p.InitYUV422(1921, 1081);
  ASSERT_EQ(p.Count, 3);
  EXPECT_EQ(p.Planes[0]->Width, 1921);
  EXPECT_EQ(p.Planes[0]->Height, 1081);
  EXPECT_EQ(p.Planes[1]->Width, 961);
  EXPECT_EQ(p.Planes[1]->Height, 541);
  EXPECT_EQ(p.Planes[2]->Width, 961);
  EXPECT_EQ(p.Planes[2]->Height, 541);
  EXPECT_EQ(p.Planes[1]->PixelFormat, PF_GRAY8);
}

TEST_F(PictureConversion, TenBitSamplesScaleToThePlaneDepth) {
  struct TCase {
    AVPixelFormat Format;
    bool Wide;
    uint16_t In;
    uint32_t Out;
  };
  // YUV420P10LE keeps its ten bits at the bottom of the word, so 1023 becomes 1023 >> 2 = 255 in
  // an 8-bit plane and 1023 << 6 = 65472 in a 16-bit one. P010LE keeps them at the top, so 0xFFC0
  // passes unchanged into 16 bits and loses its low byte for 8.
  const TCase cases[] = {
      {AV_PIX_FMT_YUV420P10LE, false, 1023, 255}, {AV_PIX_FMT_YUV420P10LE, true, 1023, 65472},
      {AV_PIX_FMT_YUV420P10LE, false, 512, 128},  {AV_PIX_FMT_P010LE, false, 0xFFC0, 255},
      {AV_PIX_FMT_P010LE, true, 0xFFC0, 0xFFC0},  {AV_PIX_FMT_P010LE, false, 0x8000, 128},
  };
  for (const TCase& c : cases) {
    // P010 has two planes, the second holding U and V interleaved: a 4-pixel row has two pairs of
    // 16-bit samples, 8 bytes. The planar format has two chroma planes with 4 bytes per row.
    const bool semi = c.Format == AV_PIX_FMT_P010LE;
    TTestPicture pic(4, 4,
                     semi ? std::initializer_list<std::pair<int32_t, int32_t>>{{8, 4}, {8, 2}}
                          : std::initializer_list<std::pair<int32_t, int32_t>>{{8, 4}, {4, 2}, {4, 2}});
    for (size_t i = 0; i < pic.Planes.size(); ++i) pic.Fill<uint16_t>(i, c.In);
    TImagePlanes planes;
    if (c.Wide)
      planes = Planes16(4, 4);
    else
      planes.InitYUV422(4, 4);
    ASSERT_TRUE(AVPictureToImagePlanes(planes, pic.Picture, c.Format, FConvertor)) << c.Format;
    // One expected value serves all three planes because every source plane was filled with the
    // same input. Sample (1, 1) is the last one of the 2 x 2 chroma planes.
    for (int32_t p = 0; p < 3; ++p)
      EXPECT_EQ(Sample(planes.Planes[p].Get(), 1, 1), c.Out) << "format " << c.Format << " plane " << p;
  }
}

// An 8-bit plane over memory of the test's own: rows Pitch bytes apart (0: each row a block of its
// own), every byte outside the plane's samples a guard value.
struct TGuardedPlane {
  // Differs from the 0xEE that the source rows carry as padding, so a copy that runs past the
  // row's width and brings padding along is noticed.
  static constexpr uint8_t kGuard = 0x5A;
  // One block for evenly spaced rows, or one block per row when Pitch is 0. Plane's scan lines
  // point into this memory, so the blocks must not be resized once the bitmap is made.
  std::vector<std::vector<uint8_t>> Rows;
  TRef<TSysBitmap> Plane;
  int32_t W, H, Pitch;

  TGuardedPlane(int32_t w, int32_t h, int32_t pitch) : W(w), H(h), Pitch(pitch) {
    TScanLines lines;
    if (pitch > 0) {
      // The 16 spare bytes behind the last row catch writes past the end of the plane even when
      // the pitch equals the width and no row has padding.
      Rows.emplace_back(size_t(pitch) * size_t(h) + 16, kGuard);
      for (int32_t y = 0; y < h; ++y) lines.push_back(Rows[0].data() + ptrdiff_t(y) * pitch);
    } else {
      for (int32_t y = 0; y < h; ++y) Rows.emplace_back(size_t(w) + 16, kGuard);
      for (auto& r : Rows) lines.push_back(r.data());
    }
    Plane = New<TSysBitmap>(TSize{w, h}, PF_GRAY8, std::move(lines), pitch);
  }
  // Bytes written outside the samples.
  int32_t GuardsOverwritten() const {
    int32_t n = 0;
    for (const auto& block : Rows)
      for (const uint8_t& b : block) {
        const ptrdiff_t at = &b - block.data();
        // In a shared block the offset is split into row and column: with pitch 80 and width 64,
        // offset 150 is column 70 of row 1 and so a guard. The bound Pitch * H marks the tail
        // behind the last row as guard too. In a block of its own a row's samples are simply the
        // first W bytes.
        const bool sample = Pitch > 0 ? at < ptrdiff_t(Pitch) * H && at % Pitch < W : at < W;
        if (!sample && b != kGuard) ++n;
      }
    return n;
  }
};

TEST_F(PictureConversion, EightBitPlanesTakeEveryRowWhateverTheLayout) {
  struct TCase {
    const char* Name;
    int32_t W, H;
    int32_t SourcePitch;  // bytes between the source's luma rows (chroma: half)
    int32_t PlanePitch;   // bytes between the plane's luma rows (chroma: half, rounded up; 0 = rows apart)
  };
  // Equal pitches on both sides, padding on one side only and scattered rows need different ways
  // of copying. In the odd case the chroma is 16 x 3 with a pitch of 16 on both sides, while the
  // luma goes from a pitch of 32 to one of 31.
  const TCase cases[] = {
      {"rows back to back on both sides", 64, 8, 64, 64},
      {"padded source rows", 64, 8, 96, 64},
      {"padded plane rows", 64, 8, 64, 80},
      {"plane rows apart", 64, 8, 64, 0},
      {"odd size: the last chroma row and column too", 31, 5, 32, 31},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int32_t cw = (c.W + 1) / 2, ch = (c.H + 1) / 2;
    TTestPicture pic(c.W, c.H, {{c.SourcePitch, c.H}, {c.SourcePitch / 2, ch}, {c.SourcePitch / 2, ch}});
    for (size_t p = 0; p < 3; ++p) {
      const int32_t pitch = p == 0 ? c.SourcePitch : c.SourcePitch / 2;
      // Each sample depends on its column, row and plane: a step of 7 between rows and 50 between
      // planes makes a shifted row or a swapped plane show up. Samples stay below 200, and the
      // padding is 0xEE = 238.
      for (size_t i = 0; i < pic.Planes[p].size(); ++i) {
        const int32_t x = int32_t(i % size_t(pitch)), y = int32_t(i / size_t(pitch));
        // Padding bytes carry a value no sample has.
        pic.Planes[p][i] = x < (p == 0 ? c.W : cw) ? uint8_t((x + 7 * y + 50 * int32_t(p)) % 200) : 0xEE;
      }
    }
    // Rounding up makes 31 into 16, just wide enough for the 16 chroma columns. A pitch of 0 stays
    // 0, so the chroma rows lie apart as well.
    const int32_t chromaPitch = (c.PlanePitch + 1) / 2;
    TGuardedPlane y(c.W, c.H, c.PlanePitch), u(cw, ch, chromaPitch), v(cw, ch, chromaPitch);
    // Set up by hand instead of through InitYUV422, because the planes must lie over the guarded
    // memory.
    TImagePlanes planes;
    planes.Size = TSize{c.W, c.H};
    planes.Planes[0] = y.Plane, planes.Planes[1] = u.Plane, planes.Planes[2] = v.Plane;
    planes.Count = 3;
    ASSERT_TRUE(AVPictureToImagePlanes(planes, pic.Picture, AV_PIX_FMT_YUV420P, FConvertor));
    const TGuardedPlane* targets[3] = {&y, &u, &v};
    for (int32_t p = 0; p < 3; ++p) {
      const TGuardedPlane& t = *targets[p];
      // Mismatches are counted and checked once per plane, so a broken layout gives one failure
      // rather than hundreds.
      int32_t wrong = 0;
      for (int32_t row = 0; row < t.H; ++row)
        for (int32_t x = 0; x < t.W; ++x)
          if (Sample(t.Plane.Get(), x, row) != uint32_t((x + 7 * row + 50 * p) % 200)) ++wrong;
      EXPECT_EQ(wrong, 0) << "plane " << p;
      EXPECT_EQ(t.GuardsOverwritten(), 0) << "plane " << p;
    }
  }
}

TEST_F(PictureConversion, SemiPlanarChromaRowsAreSplit) {
  // A 4 x 2 NV12 picture has a single chroma row of two U/V pairs.
  TTestPicture pic(4, 2, {{4, 2}, {4, 1}});
  // Even bytes are U and odd bytes are V, so the split must give 10, 11 in the U plane and 20, 21
  // in the V plane.
  const uint8_t uv[4] = {10, 20, 11, 21};
  std::memcpy(pic.Planes[1].data(), uv, 4);
  pic.Fill<uint8_t>(0, 77);
  pic.Planes[1][0] = 10, pic.Planes[1][1] = 20, pic.Planes[1][2] = 11, pic.Planes[1][3] = 21;
  TImagePlanes planes;
  planes.InitYUV422(4, 2);
  ASSERT_TRUE(AVPictureToImagePlanes(planes, pic.Picture, AV_PIX_FMT_NV12, FConvertor));
  EXPECT_EQ(Sample(planes.Planes[0].Get(), 3, 1), 77u);
  EXPECT_EQ(Sample(planes.Planes[1].Get(), 0, 0), 10u);
  EXPECT_EQ(Sample(planes.Planes[1].Get(), 1, 0), 11u);
  EXPECT_EQ(Sample(planes.Planes[2].Get(), 0, 0), 20u);
  EXPECT_EQ(Sample(planes.Planes[2].Get(), 1, 0), 21u);
  EXPECT_FALSE(FConvertor) << "a direct path needs no scaler";
}

TEST_F(PictureConversion, PackedColourArrivesAsBGRA) {
  struct TCase {
    AVPixelFormat Format;
    uint8_t In[4];
    uint8_t Out[4];
  };
  // Bytes are listed in memory order. For ARGB the input is A = 1, R = 2, G = 3, B = 4, which as
  // B, G, R, A reads 4, 3, 2, 1. Alpha is carried over, not replaced by 255.
  const TCase cases[] = {
      {AV_PIX_FMT_RGBA, {1, 2, 3, 4}, {3, 2, 1, 4}},
      {AV_PIX_FMT_ARGB, {1, 2, 3, 4}, {4, 3, 2, 1}},
      {AV_PIX_FMT_BGRA, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const TCase& c : cases) {
    TTestPicture pic(2, 2, {{8, 2}});
    for (size_t i = 0; i < pic.Planes[0].size(); i += 4) std::memcpy(&pic.Planes[0][i], c.In, 4);
    auto image = New<test::TMemoryYUV>(2, 2, AllocSysBitmap(2, 2, PF_BGRA8));
    ASSERT_TRUE(AVPictureToBGRA(image.Get(), pic.Picture, c.Format, FConvertor));
    // Pixel (1, 1): second row, four bytes in. It is the last pixel, so a conversion that stops
    // early is caught.
    const uint8_t* px = image->Plane->ScanLines[1] + 4;
    EXPECT_EQ(std::vector<uint8_t>(px, px + 4), std::vector<uint8_t>(c.Out, c.Out + 4)) << c.Format;
    // The conversion has to give back each lock it takes on the image.
    EXPECT_EQ(image->Locks, image->Unlocks);
  }
}

TEST_F(PictureConversion, OtherFormatsGoThroughTheCachedScaler) {
  // 4:4:4 chroma is as large as the luma, so it has to be scaled down to fit the 4 x 4 chroma
  // planes.
  TTestPicture pic(8, 8, {{8, 8}, {8, 8}, {8, 8}});
  pic.Fill<uint8_t>(0, 200);
  pic.Fill<uint8_t>(1, 128);
  pic.Fill<uint8_t>(2, 128);
  TImagePlanes planes;
  planes.InitYUV422(8, 8);
  ASSERT_TRUE(AVPictureToImagePlanes(planes, pic.Picture, AV_PIX_FMT_YUV444P, FConvertor));
  ASSERT_TRUE(FConvertor);
  EXPECT_NEAR(int(Sample(planes.Planes[0].Get(), 4, 4)), 200, 1);
  EXPECT_NEAR(int(Sample(planes.Planes[1].Get(), 2, 2)), 128, 1);
  // The second call has the same format and sizes, so it must find the scaler and its buffer in
  // FConvertor and keep both pointers. The gray picture after it changes the source format, which
  // the convertor has to take over.
  SwsContext* scaler = FConvertor->Scaler;
  uint8_t* buffer = FConvertor->Buffer;
  ASSERT_TRUE(AVPictureToImagePlanes(planes, pic.Picture, AV_PIX_FMT_YUV444P, FConvertor));
  EXPECT_EQ(FConvertor->Scaler, scaler);
  EXPECT_EQ(FConvertor->Buffer, buffer);
  ASSERT_TRUE(AVPictureToImagePlanes(planes, pic.Picture, AV_PIX_FMT_GRAY8, FConvertor));
  EXPECT_EQ(FConvertor->LastSourceFormat, AV_PIX_FMT_GRAY8);
  // Full-range gray becomes video-range luma: 16 + 200 x 219 / 255.
  EXPECT_NEAR(int(Sample(planes.Planes[0].Get(), 4, 4)), 188, 1);
}

TEST_F(PictureConversion, PlanesOfAnotherDepthAreRefused) {
  TTestPicture pic(4, 4, {{4, 4}, {4, 4}, {4, 4}});
  TImagePlanes planes;
  planes.Size = TSize{4, 4};
  // 24 bits per pixel in each plane, where the conversion expects single samples. The call has to
  // fail and log a message instead of writing into such planes.
  for (auto& p : planes.Planes) p = AllocSysBitmap(4, 4, PF_BGR8);
  planes.Count = 3;
  // Must exist before the call, as it collects only what is printed during its lifetime.
  test::TStdOutCapture out;
  EXPECT_FALSE(AVPictureToImagePlanes(planes, pic.Picture, AV_PIX_FMT_YUV444P, FConvertor));
  EXPECT_TRUE(out.Contains("'not supported bpp for ffmpeg conversion")) << out.Text();
}

TEST_F(PictureConversion, BitmapsOfTheWrongDepthOrWithoutFormatAreRefused) {
  TTestPicture pic(4, 4, {{4, 4}, {2, 2}, {2, 2}});
  auto bmp24 = AllocSysBitmap(4, 4, PF_BGR8);
  auto bmp32 = AllocSysBitmap(4, 4, PF_BGRA8);
  // Each call breaks one precondition: a 24-bit target for RGBA, a 32-bit target for RGB, no pixel
  // format, and a picture without planes.
  EXPECT_FALSE(AVPictureToRGBA(bmp24.Get(), pic.Picture, AV_PIX_FMT_YUV420P, FConvertor));
  EXPECT_FALSE(AVPictureToRGB(bmp32.Get(), pic.Picture, AV_PIX_FMT_YUV420P, FConvertor));
  EXPECT_FALSE(AVPictureToRGBA(bmp32.Get(), pic.Picture, AV_PIX_FMT_NONE, FConvertor));
  EXPECT_FALSE(AVPictureToRGBA(bmp32.Get(), TAVPicture{}, AV_PIX_FMT_YUV420P, FConvertor));
}

TEST_F(PictureConversion, YUVPicturesDecodeToBT601Colours) {
  struct TCase {
    uint8_t Y, U, V;
    int B, G, R;
  };
  // Video-range white, black and pure red.
  const TCase cases[] = {{235, 128, 128, 255, 255, 255}, {16, 128, 128, 0, 0, 0}, {81, 90, 240, 0, 0, 255}};
  for (const TCase& c : cases) {
    TTestPicture pic(4, 4, {{4, 4}, {2, 2}, {2, 2}});
    pic.Fill<uint8_t>(0, c.Y);
    pic.Fill<uint8_t>(1, c.U);
    pic.Fill<uint8_t>(2, c.V);
    for (TPixelFormat* f : {PF_BGRA8, PF_BGR8}) {
      auto bmp = AllocSysBitmap(4, 4, f);
      const bool ok = f == PF_BGRA8 ? AVPictureToRGBA(bmp.Get(), pic.Picture, AV_PIX_FMT_YUV420P, FConvertor)
                                    : AVPictureToRGB(bmp.Get(), pic.Picture, AV_PIX_FMT_YUV420P, FConvertor);
      ASSERT_TRUE(ok);
      // Pixel (2, 2), reached with 4 or 3 bytes per pixel depending on the format.
      const uint8_t* px = bmp->ScanLines[2] + 2 * f->BytesPerPixel;
      EXPECT_NEAR(px[0], c.B, 3);
      EXPECT_NEAR(px[1], c.G, 3);
      EXPECT_NEAR(px[2], c.R, 3);
      // YUV420P has no alpha, so the conversion must make the pixel opaque. In the 24-bit bitmap
      // px[3] is already the blue of the next pixel.
      if (f == PF_BGRA8) {
        EXPECT_EQ(px[3], 255);
      }
    }
  }
}

// The rounded mean of the samples of block (BX, BY) of a W x H plane reduced by Level.
uint32_t BlockMean(const std::function<uint32_t(int32_t, int32_t)>& at, int32_t w, int32_t h, int32_t level,
                   int32_t bx, int32_t by) {
  // The reference for the reducing routines, written as plainly as possible. The block must begin
  // inside the plane: otherwise n stays 0 and the division at the end fails.
  const int32_t f = 1 << level;
  uint32_t sum = 0, n = 0;
  // Blocks at the right and bottom edges are cut off at the plane, and n counts only the samples
  // that exist. In a plane 13 wide at level 2, block 3 covers column 12 alone.
  for (int32_t y = by * f; y < std::min(by * f + f, h); ++y)
    for (int32_t x = bx * f; x < std::min(bx * f + f, w); ++x, ++n) sum += at(x, y);
  // Adding half of n rounds halves up: a sum of 10 over 4 samples gives 12 / 4 = 3.
  return (sum + n / 2) / n;
}

TEST(PictureConversionRoutines, ReducedSamplesAreTheRoundedMeansOfTheirBlocks) {
  struct TCase {
    int32_t W, H, Level, Bits;
  };
  // Sizes that are and are not multiples of the block, one row or column, both sample depths.
  for (const TCase& c :
       {TCase{8, 4, 1, 8}, TCase{13, 9, 1, 8}, TCase{13, 9, 2, 8}, TCase{1, 1, 1, 8}, TCase{5, 1, 1, 8},
        TCase{1, 7, 2, 8}, TCase{40, 24, 3, 8}, TCase{13, 9, 1, 16}, TCase{17, 6, 2, 16}}) {
    // Six bytes of padding per row make the stride differ from the width, so code that confuses
    // the two reads 0xEE bytes. The number is even, which keeps 16-bit rows aligned.
    const int32_t bytes = c.Bits / 8, stride = c.W * bytes + 6;
    std::vector<uint8_t> src(size_t(stride) * size_t(c.H), 0xEE);
    // The 16-bit cases stay within ten bits, 0 to 1023.
    const uint32_t top = c.Bits == 8 ? 255 : 1023;
    // The product term and the wrap-around keep the samples from forming an even ramp, on which
    // picking the wrong samples could still give the right mean.
    auto value = [&](int32_t x, int32_t y) { return uint32_t(x * 37 + y * 91 + x * y) % (top + 1); };
    for (int32_t y = 0; y < c.H; ++y)
      for (int32_t x = 0; x < c.W; ++x) {
        uint8_t* p = src.data() + ptrdiff_t(y) * stride + x * bytes;
        if (bytes == 1)
          *p = uint8_t(value(x, y));
        else
          reinterpret_cast<uint16_t*>(p)[0] = uint16_t(value(x, y));
      }
    // Partial blocks count as whole ones: 13 x 9 at level 2 gives (13 + 3) / 4 = 4 by (9 + 3) / 4
    // = 3 samples.
    const int32_t f = 1 << c.Level, ow = (c.W + f - 1) / f, oh = (c.H + f - 1) / f;
    // The target is larger than the reduced plane: what lies beyond stays as it was.
    TRef<TSysBitmap> dst = AllocSysBitmap(ow + 2, oh + 1, c.Bits == 8 ? PF_ALPHA8 : PF_GRAY16);
    if (c.Bits == 8)
      ReduceSamples8(src.data(), stride, c.W, c.H, dst.Get(), c.Level);
    else
      ReduceSamples16(src.data(), stride, c.W, c.H, dst.Get(), c.Level);
    const std::string name = std::to_string(c.W) + "x" + std::to_string(c.H) + "/" + std::to_string(c.Level) +
                             "/" + std::to_string(c.Bits);
    for (int32_t y = 0; y < dst->Height; ++y)
      for (int32_t x = 0; x < dst->Width; ++x) {
        // Outside the reduced area the value must still be the 0 of a new bitmap. The condition
        // also keeps BlockMean from being asked for a block beyond the plane, where it would
        // divide by zero.
        const uint32_t want = x < ow && y < oh ? BlockMean(value, c.W, c.H, c.Level, x, y) : 0;
        ASSERT_EQ(Sample(dst.Get(), x, y), want) << name << " at " << x << "," << y;
      }
  }
}

// A picture whose planes hold the frame reduced (chroma one level less), written through LockSamples.
class TReducedImage : public TYUVImage {
 public:
  // Level must be at least 1, since the chroma shift is level - 1. For 11 x 7 at level 2 the luma
  // is 3 x 2, and the 6 x 4 chroma, halved once more, is also 3 x 2.
  TReducedImage(int32_t w, int32_t h, int32_t level) : TYUVImage(w, h), Level(level) {
    const int32_t f = 1 << level, cf = 1 << (level - 1);
    const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    Samples[0] = AllocSysBitmap((w + f - 1) / f, (h + f - 1) / f, PF_ALPHA8);
    Samples[1] = AllocSysBitmap((cw + cf - 1) / cf, (ch + cf - 1) / cf, PF_ALPHA8);
    Samples[2] = AllocSysBitmap((cw + cf - 1) / cf, (ch + cf - 1) / cf, PF_ALPHA8);
  }
  // Counts attempts to lock a whole component and refuses each one. A conversion that takes this
  // route fails, and WholeLocks shows that it tried.
  TRef<TSysBitmap> LockTexture(TFrameComponent) override {
    ++WholeLocks;
    return nullptr;
  }
  // Hands out the reduced planes for the components up to fc_v and null for those after it.
  TRef<TSysBitmap> LockSamples(TFrameComponent c) override { return c <= fc_v ? Samples[c] : nullptr; }
  bool UnlockTexture(TFrameComponent, TRef<TSysBitmap> b) override { return b != nullptr; }
  void Preload() override {}
  int32_t GetReduction() const override { return Level; }

  TRef<TSysBitmap> Samples[3];
  int32_t WholeLocks = 0;
  int32_t Level;
};

TEST_F(PictureConversion, ReducedImagesTakePlanarPicturesStraightFromTheDecodersPlanes) {
  // YUVJ420P has the layout of YUV420P but full-range samples. Both are expected to give the plain
  // block means, with no change of range.
  for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P}) {
    const int32_t w = 11, h = 7, cw = 6, ch = 4;
    TTestPicture pic(w, h, {{16, h}, {8, ch}, {8, ch}});
    auto luma = [&](int32_t x, int32_t y) { return uint32_t(pic.Planes[0][size_t(y * 16 + x)]); };
    auto cb = [&](int32_t x, int32_t y) { return uint32_t(pic.Planes[1][size_t(y * 8 + x)]); };
    auto cr = [&](int32_t x, int32_t y) { return uint32_t(pic.Planes[2][size_t(y * 8 + x)]); };
    // The patterns never wrap: luma reaches at most 16 + 190 + 42 = 248, U at most 193, and V goes
    // no lower than 95.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) pic.Planes[0][size_t(y * 16 + x)] = uint8_t(16 + 19 * x + 7 * y);
    for (int32_t y = 0; y < ch; ++y)
      for (int32_t x = 0; x < cw; ++x) {
        pic.Planes[1][size_t(y * 8 + x)] = uint8_t(40 + 30 * x + y);
        pic.Planes[2][size_t(y * 8 + x)] = uint8_t(200 - 9 * x - 20 * y);
      }
    for (int32_t level : {1, 2}) {
      TRef<TReducedImage> image = New<TReducedImage>(w, h, level);
      ASSERT_TRUE(AVPictureToYUV(image.Get(), pic.Picture, format, FConvertor));
      EXPECT_EQ(image->WholeLocks, 0) << "the whole frame is not copied";
      const int32_t f = 1 << level, cf = 1 << (level - 1);
      for (int32_t y = 0; y < (h + f - 1) / f; ++y)
        for (int32_t x = 0; x < (w + f - 1) / f; ++x)
          EXPECT_EQ(Sample(image->Samples[0].Get(), x, y), BlockMean(luma, w, h, level, x, y))
              << x << "," << y;
      // The chroma is already half the luma size, so at level 1 it is taken over unchanged and at
      // level 2 it is averaged over 2 x 2 blocks.
      for (int32_t y = 0; y < (ch + cf - 1) / cf; ++y)
        for (int32_t x = 0; x < (cw + cf - 1) / cf; ++x)
          EXPECT_EQ(Sample(image->Samples[1].Get(), x, y),
                    level == 1 ? cb(x, y) : BlockMean(cb, cw, ch, level - 1, x, y))
              << x << "," << y;
      // V as U: at level 2 its sample (1, 1) is the mean of 142, 133, 122 and 113.
      EXPECT_EQ(Sample(image->Samples[2].Get(), 1, 1), level == 1 ? cr(1, 1) : 128u);
    }
  }
  // Other layouts are written whole and reduced by the image.
  TTestPicture nv12(4, 4, {{4, 4}, {4, 2}});
  // NV12 takes the route through LockTexture, which this image refuses. The false result is
  // therefore expected, and the lock count shows which route was tried.
  TRef<TReducedImage> image = New<TReducedImage>(4, 4, 1);
  EXPECT_FALSE(AVPictureToYUV(image.Get(), nv12.Picture, AV_PIX_FMT_NV12, FConvertor));
  EXPECT_GT(image->WholeLocks, 0);
}

TEST(PictureConversionRoutines, GrayTableHoldsVideoRangeLevels) {
  const uint16_t* t = GrayTable();
  // Black is not 0 in this table: entry 0 is 4226 of 65535, about 6.4 percent.
  EXPECT_EQ(t[0], 4226);
  EXPECT_EQ(t[128], 31727);
  uint16_t second[256];
  // Fills a caller's array of 256 entries, which has to agree with the shared table entry by
  // entry.
  BuildGrayTable2(second);
  EXPECT_TRUE(std::equal(second, second + 256, t));
}

TEST(PictureConversionRoutines, AspectClasses) {
  // The match is narrow: 1.3333 is accepted as 4:3, while 1.33, only 0.0033 away from it, already
  // belongs to no class. A ratio of 0 is classed as arNone too.
  EXPECT_EQ(GetAspectRatioOfVideo(1.7778f), ar169);
  EXPECT_EQ(GetAspectRatioOfVideo(1.3333f), ar43);
  EXPECT_EQ(GetAspectRatioOfVideo(1.33f), arNone);
  EXPECT_EQ(GetAspectRatioOfVideo(0), arNone);
}

TEST(PictureConversionRoutines, SmallFormatter) {
  char buf[32];
  // The result is the number of characters without the terminating zero, and %% takes no argument.
  EXPECT_EQ(_sprintf(buf, 32, "%dx%i:%u 100%%", {1920, 1080, 7}), 16);
  EXPECT_STREQ(buf, "1920x1080:7 100%");
  // The size includes the terminating zero, so 6 leaves room for the five characters of "size="
  // and the number is cut off.
  _sprintf(buf, 6, "size=%d", {12345});
  EXPECT_STREQ(buf, "size=");
  _sprintf(buf, 32, "%d/%d", {-1, 25});
  EXPECT_STREQ(buf, "-1/25");
}

TEST(PictureConversionRoutines, PixelFormatClasses) {
  EXPECT_TRUE(IsAlphaPixelFormat(AV_PIX_FMT_YUVA420P));
  EXPECT_TRUE(IsAlphaPixelFormat(AV_PIX_FMT_ABGR));
  EXPECT_FALSE(IsAlphaPixelFormat(AV_PIX_FMT_YUV420P));
  EXPECT_TRUE(IsBGRAPixelFormat(AV_PIX_FMT_RGBA));
  // The class is wider than packed four-byte formats: this planar 12-bit format with alpha belongs
  // to it, while YUVA420P does not, although it has alpha as well.
  EXPECT_TRUE(IsBGRAPixelFormat(AV_PIX_FMT_YUVA444P12LE));
  EXPECT_FALSE(IsBGRAPixelFormat(AV_PIX_FMT_YUVA420P));
  EXPECT_FALSE(IsBGRAPixelFormat(AV_PIX_FMT_NV12));
}

}  // namespace
}  // namespace orv
