// Clips played backwards: blocks of 20 frames decoded forward once and served from memory in falling
// order, black dummies for frames that cannot be decoded, and a real H.264 clip shown backwards.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"
#include "imaging/qxPixelFormat.h"
#include "media/ReverseVideoSource.h"
#include "media/ff/FFMpegDll2.h"
#include "media/ff/FFMpegVideoSource2.h"
#include "media/qxVideoFrameUtils.h"
#include "media/tests/FFmpegTestSupport.h"
#include "media/tests/MediaTestSupport.h"
#include "media/tests/VideoDrawSupport.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TTestFrameSource;

const std::string kDummyLine = std::string(34, '!') + "DUMMY FRAME" + std::string(26, '!');

// The frame number the test source put into a picture (Y = 16 + i mod 200).
int32_t NumberOf(const TSimpleYUV* image) {
  return image ? image->Planes[0]->ScanLines[0][0] - 16 : -1;
}

class ReverseVideo : public ::testing::Test {
 protected:
  void SetUp() override { SetLog(New<TStdLog>().Detach()); }
  void TearDown() override { ResetLog(); }
};

TEST_F(ReverseVideo, FallingRequestsDecodeEachBlockOnce) {
  TRef<TTestFrameSource> inner = New<TTestFrameSource>(150);
  TRef<TReverseSource> s = New<TReverseSource>(inner);
  EXPECT_EQ(s->Params.FrameCount, 150);
  for (int32_t i = 100; i >= 81; --i) {
    ASSERT_TRUE(s->DecodeFrame(i));
    EXPECT_EQ(NumberOf(s->Current.Get()), i % 200);
    EXPECT_EQ(inner->Decodes, 20) << i;  // frames 81 .. 100, decoded at the first request
  }
  for (int32_t k = 0; k < 20; ++k) EXPECT_EQ(s->Monitor->Index[k].FrameIndex, 81 + k);
  ASSERT_TRUE(s->DecodeFrame(80));
  EXPECT_EQ(inner->Decodes, 40);
  EXPECT_EQ(s->Monitor->Index[0].FrameIndex, 61);
  EXPECT_EQ(NumberOf(s->Current.Get()), 80);
  // One frame decoded on its own is a new picture; a frame before the clip's start is none.
  TRef<TSimpleYUV> one = s->Monitor->DecodeOne(3);
  EXPECT_EQ(NumberOf(one.Get()), 3);
  EXPECT_EQ(s->Monitor->DecodeOne(-1), nullptr);
  EXPECT_EQ(inner->Decodes, 41);
  // Each request gives a new picture the caller owns.
  TRef<TSimpleYUV> a = s->Monitor->GetFrame(70);
  TRef<TSimpleYUV> b = s->Monitor->GetFrame(70);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(NumberOf(a.Get()), 70);
  EXPECT_EQ(NumberOf(b.Get()), 70);
  EXPECT_EQ(inner->Decodes, 41);
}

TEST_F(ReverseVideo, BeforeTheStartComeBlackDummies) {
  TRef<TTestFrameSource> inner = New<TTestFrameSource>(150, 25, TSize{6, 4});
  TRef<TReverseSource> s = New<TReverseSource>(inner);
  test::TStdOutCapture out;
  ASSERT_TRUE(s->DecodeFrame(5));
  EXPECT_EQ(inner->Decodes, 6);  // 0 .. 5
  EXPECT_EQ(NumberOf(s->Current.Get()), 5);
  int32_t dummies = 0;
  for (const std::string& line : out.Lines())
    if (line.find(kDummyLine) != std::string::npos) ++dummies;
  EXPECT_EQ(dummies, 14);  // -14 .. -1
  for (int32_t k = 0; k < 14; ++k) EXPECT_EQ(s->Monitor->Index[k].FrameIndex, -1);
  EXPECT_EQ(s->Monitor->Index[14].FrameIndex, 0);
  // A dummy is video black.
  TRef<TSimpleYUV> dummy = s->Monitor->MakeDummy();
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t y = 0; y < dummy->Planes[i]->Height; ++y)
      for (int32_t x = 0; x < dummy->Planes[i]->Width; ++x)
        ASSERT_EQ(dummy->Planes[i]->ScanLines[size_t(y)][x], i == 0 ? 16 : 128);
}

TEST_F(ReverseVideo, FramesThatFailShowBlack) {
  TRef<TTestFrameSource> inner = New<TTestFrameSource>(150);
  inner->FailAt = 95;
  TRef<TReverseSource> s = New<TReverseSource>(inner);
  test::TStdOutCapture out;
  ASSERT_TRUE(s->DecodeFrame(95));
  EXPECT_TRUE(out.Contains(kDummyLine));
  EXPECT_EQ(s->Current->Planes[0]->ScanLines[0][0], 16);
  EXPECT_EQ(s->Current->Planes[1]->ScanLines[0][0], 128);
  ASSERT_TRUE(s->DecodeFrame(94));
  EXPECT_EQ(NumberOf(s->Current.Get()), 94);
}

// Frame i: Y(x, y) = i + x + 10 y, U(x, y) = 100 + x + 10 y, V(x, y) = 200 - x - 10 y.
class TPatternSource : public TTestFrameSource {
 public:
  using TTestFrameSource::TTestFrameSource;
  bool GetFrameYUV(TYUVImage* image) override {
    const TFrameComponent components[3] = {fc_y, fc_u, fc_v};
    for (int32_t c = 0; c < 3; ++c) {
      TRef<TSysBitmap> b = image->LockTexture(components[c]);
      if (!b) return false;
      for (int32_t y = 0; y < b->Height; ++y)
        for (int32_t x = 0; x < b->Width; ++x) b->ScanLines[size_t(y)][x] = Sample(c, x, y);
      image->UnlockTexture(components[c], std::move(b));
    }
    return true;
  }
  uint8_t Sample(int32_t c, int32_t x, int32_t y) const {
    return uint8_t(c == 0 ? Current + x + 10 * y : c == 1 ? 100 + x + 10 * y : 200 - x - 10 * y);
  }
};

TEST_F(ReverseVideo, StoreRecordsRowPairsAndLeavesOutOddEdges) {
  // 7 x 5: W2 = 3, H2 = 2; the last column and row of Y are not stored.
  TRef<TPatternSource> inner = New<TPatternSource>(50, 25, TSize{7, 5});
  TRef<TReverseSource> s = New<TReverseSource>(inner);
  ASSERT_TRUE(s->DecodeFrame(30));
  const int32_t at = s->Monitor->SeekFramePos(30);
  ASSERT_GE(at, 0);
  EXPECT_EQ(s->Monitor->SeekFramePos(29), at - 36);  // 2 row pairs of 6 + 6 + 3 + 3 bytes
  std::vector<uint8_t> record(36);
  s->Monitor->Store->SetPosition(at);
  s->Monitor->Store->ReadBuffer(record);
  std::vector<uint8_t> expected;
  for (int32_t r = 0; r < 2; ++r) {
    for (int32_t x = 0; x < 6; ++x) expected.push_back(uint8_t(30 + x + 10 * (2 * r)));
    for (int32_t x = 0; x < 6; ++x) expected.push_back(uint8_t(30 + x + 10 * (2 * r + 1)));
    for (int32_t x = 0; x < 3; ++x) expected.push_back(uint8_t(100 + x + 10 * r));
    for (int32_t x = 0; x < 3; ++x) expected.push_back(uint8_t(200 - x - 10 * r));
  }
  EXPECT_EQ(record, expected);
  // Read back from the store: the stored samples, the left-out edge repeating its neighbour.
  ASSERT_TRUE(s->DecodeFrame(29));
  const TSysBitmap* y = s->Current->Planes[0].Get();
  EXPECT_EQ(y->ScanLines[3][5], 29 + 5 + 30);
  EXPECT_EQ(y->ScanLines[3][6], 29 + 5 + 30);
  EXPECT_EQ(y->ScanLines[4][2], 29 + 2 + 30);
  // Into a frame picture, all three planes at once.
  TRef<TSimpleYUV> target = New<TSimpleYUV>(7, 5);
  ASSERT_TRUE(s->GetFrameYUV(target.Get()));
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t r = 0; r < target->Planes[c]->Height; ++r)
      EXPECT_EQ(std::memcmp(target->Planes[c]->ScanLines[size_t(r)],
                            s->Current->Planes[c]->ScanLines[size_t(r)], size_t(target->Planes[c]->Width)),
                0);
  // As a bitmap: Y, U, V bytes per pixel, chroma from row and column div 2.
  TRef<TSysBitmap> rgb = AllocSysBitmap(7, 5, PF_BGR8);
  ASSERT_TRUE(s->GetFrameRGB(rgb.Get()));
  const uint8_t* p = rgb->ScanLines[2] + 3 * 3;
  EXPECT_EQ(p[0], 29 + 3 + 20);
  EXPECT_EQ(p[1], 100 + 1 + 10);
  EXPECT_EQ(p[2], 200 - 1 - 10);
  EXPECT_FALSE(s->GetFrameRGB(AllocSysBitmap(7, 5, PF_BGRA8).Get()));
}

TEST_F(ReverseVideo, StepsBackRefillOnlyAPictureNoOneElseHolds) {
  TRef<TPatternSource> inner = New<TPatternSource>(50, 25, TSize{8, 6});
  TRef<TReverseSource> s = New<TReverseSource>(inner);
  ASSERT_TRUE(s->DecodeFrame(30));
  TSimpleYUV* own = s->Current.Get();
  ASSERT_TRUE(s->DecodeFrame(29));
  EXPECT_EQ(s->Current.Get(), own);  // refilled in place
  EXPECT_EQ(s->Current->Planes[0]->ScanLines[0][0], 29);
  // A picture someone else holds keeps its frame; the next step gets a picture of its own.
  TRef<TSimpleYUV> held = s->Current;
  ASSERT_TRUE(s->DecodeFrame(28));
  EXPECT_NE(s->Current, held);
  EXPECT_EQ(held->Planes[0]->ScanLines[0][0], 29);
  EXPECT_EQ(s->Current->Planes[0]->ScanLines[0][0], 28);
  // Leaving the block decodes into the held picture neither.
  ASSERT_TRUE(s->DecodeFrame(5));
  EXPECT_EQ(held->Planes[0]->ScanLines[0][0], 29);
  EXPECT_EQ(s->Current->Planes[0]->ScanLines[0][0], 5);
}

// A CPU picture's planes are grey, the device's alpha: both take the samples as they are.
TEST_F(ReverseVideo, PlanesOfAnyByteFormatTakeTheSamples) {
  TRef<TPatternSource> inner = New<TPatternSource>(50, 25, TSize{8, 6});
  TRef<TReverseSource> s = New<TReverseSource>(inner);
  ASSERT_TRUE(s->DecodeFrame(12));
  TRef<TSimpleYUV> target = New<TSimpleYUV>(8, 6);
  target->Planes[0] = AllocSysBitmap(8, 6, PF_GRAY8);
  target->Planes[1] = AllocSysBitmap(4, 3, PF_GRAY8);
  target->Planes[2] = AllocSysBitmap(4, 3, PF_GRAY8);
  ASSERT_TRUE(s->GetFrameYUV(target.Get()));
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t y = 0; y < target->Planes[c]->Height; ++y)
      for (int32_t x = 0; x < target->Planes[c]->Width; ++x) {
        const int32_t expected = c == 0 ? 12 + x + 10 * y : c == 1 ? 100 + x + 10 * y : 200 - x - 10 * y;
        ASSERT_EQ(target->Planes[c]->ScanLines[size_t(y)][x], expected) << c << " " << x << " " << y;
      }
}

TEST_F(ReverseVideo, AnH264ClipPlaysBackwards) {
  if (!FFmpegInit({})) GTEST_SKIP() << "FFmpeg is not installed";
  const std::string path =
      test::MakeClip("reverse-h264.mp4", "-c:v libx264 -pix_fmt yuv420p -g 25 -bf 2", 50);
  TRef<TStream> stream = test::OpenClip(path);
  TRef<TVideoSource2> clip =
      New<TVideoSource2>(stream.Get(), false, UTF8ToWideString(path), qxVideoSource::DEFVIDEOEXTPARAMS);
  ASSERT_TRUE(clip->Video);
  TRef<TReverseSource> s = New<TReverseSource>(clip);
  TRef<TSysBitmap> picture = AllocSysBitmap(test::kClipWidth, test::kClipHeight, PF_BGR8);
  for (int32_t i = 49; i >= 0; --i) {
    ASSERT_TRUE(s->DecodeFrame(i)) << i;
    ASSERT_TRUE(s->GetFrameRGB(picture.Get()));
    const int32_t shown =
        test::ReadFrameNumber([&](int32_t x, int32_t y) { return picture->ScanLines[size_t(y)][3 * x]; });
    ASSERT_EQ(shown, i);
  }
}

// The caller's part of playing backwards (the video object's): play frame i shows clip frame
// Count - 1 - i, so the reverse source is asked for falling frames while the play time rises.
class TBackwardsPlay : public TFrameSource {
 public:
  explicit TBackwardsPlay(TRef<TReverseSource> reverse) : Reverse(std::move(reverse)) {
    Params = Reverse->Params;
  }
  void Dispose() override {
    Reverse = nullptr;
    TFrameSource::Dispose();
  }
  bool DecodeFrame(int32_t index) override { return Reverse->DecodeFrame(Params.FrameCount - 1 - index); }
  bool GetFrameYUV(TYUVImage* image) override { return Reverse->GetFrameYUV(image); }
  bool GetFrameRGB(TSysBitmap* bitmap) override { return Reverse->GetFrameRGB(bitmap); }
  TRef<TReverseSource> Reverse;
};

// The colour the video shaders give for 8-bit samples with identity tables (BT.709 coefficients).
TFColorA Converted(int32_t y, int32_t u, int32_t v) {
  const double s = (y / 255.0 - 0.0625) * 1.16438, cu = u / 255.0 - 0.50196, cv = v / 255.0 - 0.50196;
  auto byte = [](double c) { return uint8_t(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
  return TFColorA{byte(s + cu * 2.1124017), byte(s - cv * 0.5329090 - cu * 0.2132483),
                  byte(s + cv * 1.7927411), 255};
}

// A clip played backwards on the real GL path: an H.264 clip (key frames 25 apart, B-frames)
// through the FFmpeg source and the reverse source, decoded by the extractor's thread into frame
// pictures on the 3D screen and drawn with the video shaders. Every frame, from the last down to the
// first, is the picture a forward decode of that frame gives, sample for sample.
TEST(ReverseClipOnScreen, EveryFrameShowsFromTheLastToTheFirst) {
  if (!FFmpegInit({})) GTEST_SKIP() << "FFmpeg is not installed";
  test::TGLDrawer f(test::kClipWidth, test::kClipHeight);
  if (!f.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  TRef<TVideoFrameFactory3D> factory = New<TVideoFrameFactory3D>(f.Screen.Get(), true);
  TRef<TCustomColorGradeTexture> lutA = New<TCustomColorGradeTexture>(f.Screen.Get(), ctt_Volume);
  TRef<TCustomColorGradeTexture> lutB = New<TCustomColorGradeTexture>(f.Screen.Get(), ctt_Volume);
  const TColorGradeParams identity{0, lutA.Get(), lutB.Get(), cgt_Cube};
  // Lossless, so that only the conversion to colours stands between the samples and the screen.
  const std::string path =
      test::MakeClip("reverse-screen-h264.mp4", "-c:v libx264 -qp 0 -pix_fmt yuv420p -g 25 -bf 2", 50);
  ASSERT_FALSE(path.empty());
  auto open = [&path] {
    return New<TVideoSource2>(test::OpenClip(path).Get(), false, UTF8ToWideString(path),
                              qxVideoSource::DEFVIDEOEXTPARAMS);
  };
  TRef<TVideoSource2> clip = open(), forward = open();
  ASSERT_TRUE(clip->Video && forward->Video);
  TVideoFrameExtractor* x = factory->Open(New<TBackwardsPlay>(New<TReverseSource>(clip)), 0);
  ASSERT_NE(x, nullptr);
  const auto close = MakeScopeGuard([x] { x->Close(); });
  TRef<TSimpleYUV> samples = New<TSimpleYUV>(test::kClipWidth, test::kClipHeight);
  for (int32_t step = 0; step < 50; ++step) {
    const int32_t frame = 49 - step;
    x->SetPlayTime(step * 40.0);
    ASSERT_TRUE(test::WaitUntil([&] { return x->IsPlayReady(); })) << step;
    TRef<TSysBitmap> shown = test::DrawCurrentFrame(f, x, identity);
    ASSERT_TRUE(shown) << step;
    if (step % 10 == 0) test::SaveFrame(shown.Get(), "frame" + std::to_string(frame));
    EXPECT_EQ(
        test::ReadFrameNumber([&](int32_t px, int32_t py) { return test::PixelAt(shown.Get(), px, py).G; }),
        frame);
    ASSERT_TRUE(forward->DecodeFrame(frame) && forward->GetFrameYUV(samples.Get()));
    const TSysBitmap *y = samples->Planes[0].Get(), *u = samples->Planes[1].Get(),
                     *v = samples->Planes[2].Get();
    ASSERT_TRUE(test::MatchesFormula(
        shown.Get(),
        [&](int32_t px, int32_t py) {
          return Converted(y->ScanLines[size_t(py)][px], u->ScanLines[size_t(py / 2)][px / 2],
                           v->ScanLines[size_t(py / 2)][px / 2]);
        },
        "reverse-frame" + std::to_string(frame), test::TPictureCompare{3, 0, true}))
        << "play step " << step;
  }
}

}  // namespace
}  // namespace orv
