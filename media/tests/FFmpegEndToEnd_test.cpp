// Clips of every codec family played end to end: opened by name through the 3D factory and the
// opener chain (so through the FFmpeg source), decoded by the extractor's thread into frame pictures
// and drawn on the real GL path; the frame number is read back from the drawn pixels.

#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "foundation/qxGuards.h"
#include "media/ff/FFMpegVideoSource2.h"
#include "media/qxVideoFrameUtils.h"
#include "media/tests/FFmpegTestSupport.h"
#include "media/tests/MediaTestSupport.h"
#include "media/tests/VideoDrawSupport.h"
#include "testsupport/GoldenPicture.h"

namespace orv {
namespace {

using test::TGLDrawer;
using test::TTestItem;
using test::WaitUntil;

struct TClip {
  const char* Name;
  const char* Args;
};

// One clip per codec family and picture kind.
const TClip kClips[] = {
    {"e2e-mpeg2-interlaced.mkv", "-c:v mpeg2video -q:v 2 -flags +ilme+ildct -top 1"},
    {"e2e-mpeg4.mp4", "-c:v mpeg4 -q:v 2 -g 10"},
    {"e2e-h264.mp4", "-c:v libx264 -crf 12 -g 10 -pix_fmt yuv420p"},
    {"e2e-hevc.mp4", "-c:v libx265 -x265-params log-level=error:keyint=10 -crf 12 -pix_fmt yuv420p"},
    {"e2e-vp9.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -crf 10 -b:v 0 -g 10"},
    {"e2e-hevc10.mp4", "-c:v libx265 -x265-params log-level=error:keyint=10 -crf 12 -pix_fmt yuv420p10le"},
    {"e2e-alpha.mov", "-c:v qtrle -pix_fmt argb"},
    {"e2e-rotated.mp4", "-c:v mpeg4 -q:v 2 -g 10 -metadata:s:v:0 rotate=90"},
};

class FFmpegEndToEnd : public testing::TestWithParam<TClip> {
 protected:
  void SetUp() override {
    if (!FFmpegInit({})) GTEST_SKIP() << "FFmpeg is not installed";
    F = std::make_unique<TGLDrawer>(test::kClipWidth, test::kClipHeight);
    if (!F->Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
    Factory = New<TVideoFrameFactory3D>(F->Screen.Get(), true);
  }
  void TearDown() override {
    Factory.Reset();
    F.reset();
  }

  TRef<TSysBitmap> DrawCurrent(TVideoFrameExtractor* x) { return test::DrawCurrentFrame(*F, x); }

  // The number the drawn frame carries (-1 without a frame), and the frame saved as PNG.
  int32_t ShownNumber(TVideoFrameExtractor* x, const std::string& label) {
    TRef<TSysBitmap> shown = DrawCurrent(x);
    if (!shown) return -1;
    test::SaveFrame(shown.Get(), label);
    return test::ReadFrameNumber(
        [&](int32_t px, int32_t py) { return test::PixelAt(shown.Get(), px, py).G; });
  }

  std::unique_ptr<TGLDrawer> F;
  TRef<TVideoFrameFactory3D> Factory;
};

TEST_P(FFmpegEndToEnd, EveryFrameShowsAtItsTime) {
  const std::string path = test::MakeClip(GetParam().Name, GetParam().Args);
  ASSERT_FALSE(path.empty());
  TVideoFrameExtractor* x = Factory->OpenFile(UTF8ToWideString(path), 0);
  ASSERT_NE(x, nullptr);
  const auto close = MakeScopeGuard([x] { x->Close(); });
  EXPECT_EQ(x->Source->Params.FrameCount, 50);
  EXPECT_DOUBLE_EQ(x->Source->Params.FrameRate, 25);
  for (int32_t i = 0; i < 50; ++i) {
    x->SetPlayTime(i * 40.0);
    ASSERT_TRUE(WaitUntil([&] { return x->IsPlayReady(); })) << i;
    EXPECT_EQ(ShownNumber(x, "play" + std::to_string(i)), i);
  }
  x->Seek(37 * 40.0);
  ASSERT_TRUE(WaitUntil([&] { return x->IsPlayReady(); }));
  EXPECT_EQ(ShownNumber(x, "seek37"), 37);
  x->Seek(8 * 40.0);
  ASSERT_TRUE(WaitUntil([&] { return x->IsPlayReady(); }));
  EXPECT_EQ(ShownNumber(x, "seek8"), 8);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FFmpegEndToEnd, testing::ValuesIn(kClips),
                         [](const testing::TestParamInfo<TClip>& info) {
                           std::string name = info.param.Name;
                           name = name.substr(4, name.find('.') - 4);
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace orv
