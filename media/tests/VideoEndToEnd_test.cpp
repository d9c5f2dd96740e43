// Clips played end to end on the real GL path: a GIF whose frames carry their number, opened through
// the 3D factory and the opener chain, played in 40 ms steps while the main thread draws each frame
// and reads the number back from the drawn pixels; and extractors opened, seeked and closed from two
// threads while the main thread draws (the tsan preset checks these for races).

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "foundation/qxGuards.h"
#include "media/qxVideoFrameUtils.h"
#include "media/tests/MediaTestSupport.h"
#include "media/tests/VideoDrawSupport.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TGLDrawer;
using test::TTestFrameSource;
using test::TTestItem;
using test::WaitUntil;

constexpr int32_t kBlock = 8;

class VideoEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    F = std::make_unique<TGLDrawer>(8 * kBlock, kBlock);
    if (!F->Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
    Factory = New<TVideoFrameFactory3D>(F->Screen.Get(), true);
  }
  void TearDown() override {
    Factory.Reset();
    F.reset();
  }

  TRef<TSysBitmap> DrawCurrent(TVideoFrameExtractor* x) { return test::DrawCurrentFrame(*F, x); }

  std::unique_ptr<TGLDrawer> F;
  TRef<TVideoFrameFactory3D> Factory;
};

TEST_F(VideoEndToEnd, AGifPlaysFrameByFrameOnTheScreen) {
  test::TGifTestFile g{8 * kBlock, kBlock, test::TestPalette(), 1, {}};
  for (int32_t i = 0; i < 30; ++i) g.Frames.push_back(test::NumberGifFrame(i, kBlock, 4));
  test::TTempDir dir;
  const std::string path = dir.File("count.gif");
  test::MakeFile(path, test::WriteGif(g));

  TVideoFrameExtractor* x = Factory->OpenFile(test::U(path), 0);
  ASSERT_NE(x, nullptr);
  const auto close = MakeScopeGuard([x] { x->Close(); });
  EXPECT_EQ(x->Source->Params.FrameCount, 30);
  for (int32_t step = 0; step < 30; ++step) {
    x->SetPlayTime(step * 40.0);
    ASSERT_TRUE(WaitUntil([&] { return x->IsPlayReady(); })) << step;
    TRef<TSysBitmap> shown = DrawCurrent(x);
    ASSERT_TRUE(shown) << step;
    test::SaveFrame(shown.Get(), "step" + std::to_string(step));
    EXPECT_EQ(test::ReadNumber([&](int32_t px, int32_t py) { return test::PixelAt(shown.Get(), px, py); }, 0,
                               0, kBlock),
              step);
  }
  EXPECT_TRUE(WaitUntil([&] {
    x->Lock();
    const bool ended = x->EndOfStream;
    x->Unlock();
    return ended;
  }));
}

TEST_F(VideoEndToEnd, ExtractorsOfTwoThreadsWhileTheMainThreadDraws) {
  // The main thread's own clip: a test source whose Y level carries the frame number.
  TVideoFrameExtractor* own = Factory->Open(New<TTestFrameSource>(1000, 25, TSize{8 * kBlock, kBlock}), 0);
  ASSERT_NE(own, nullptr);
  std::atomic<int32_t> running{2};
  auto worker = [this, &running](uint32_t seed) {
    std::mt19937 random(seed);
    for (int32_t k = 0; k < 4; ++k) {
      TVideoFrameExtractor* x = Factory->Open(
          New<TTestFrameSource>(200, 25, TSize{48 + 16 * k, 24}, k % 2 == 1), 40.0 * (random() % 100));
      if (!x) {
        ADD_FAILURE() << "no extractor";
        continue;
      }
      x->SetInterp(k % 2 == 0);
      for (int32_t s = 0; s < 5; ++s) {
        x->Seek(40.0 * (random() % 200));
        EXPECT_TRUE(WaitUntil([&] { return x->IsPlayReady(); }));
        x->SetPlayTime(x->PlayTime + 40);
      }
      x->Close();
    }
    --running;
  };
  std::thread a(worker, 1u), b(worker, 2u);
  int32_t drawn = 0;
  for (double t = 0; running > 0 || drawn < 10; t += 40) {
    own->SetPlayTime(t);
    if (own->IsPlayReady() && DrawCurrent(own)) ++drawn;
    if (t > 38000) {
      t = 0;
      own->Seek(0);
    }
  }
  a.join();
  b.join();
  own->Close();
  EXPECT_TRUE(WaitUntil([&] {
    Factory->CleanupFreeList(false);
    return Factory->GetCount() == 0;
  }));
}

}  // namespace
}  // namespace orv
