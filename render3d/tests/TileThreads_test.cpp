#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "render3d/Dev3DExt2.h"
#include "render3d/tests/ScreenFakes.h"

namespace orv {
namespace {

TRef<TSysBitmap> MakeImage(int32_t w, int32_t h) {
  TRef<TSysDirectWrapper> b = AllocDirectSysBitmap(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Pixels32[y][x] = TFColorA{uint8_t(x), uint8_t(y), 7, 255};
  return b;
}

// Images are preloaded into tiles on a worker while the main thread draws frames and resizes the
// device; every drawn tile is whole (two triangles) and every tile ends up filled.
TEST(TileThreads, PreloadOnAWorkerWhileFramesAreDrawn) {
  test::TFakeEngineScope engine;
  TRef<TDrawDevice> device = New<TDrawDevice>(1);
  device->SetParams(TRect{0, 0, 64, 64}, TPoint{0, 0}, false);
  TRef<T3DScreen> screen = New<T3DScreen>();
  screen->AssignDevice(device.Get());
  TRef<TTextureManager6> manager = New<TTextureManager6>(screen.Get());
  std::mutex published;
  std::vector<TRef<TMultiTexture6>> images;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 8; ++i) {
      TRef<TMultiTexture6> m = New<TMultiTexture6>(manager.Get());
      m->SetSource(MakeImage(300 + 40 * i, 200), true, TRect{0, 0, 300 + 40 * i, 200}, 1, 1, false, false);
      m->Preload();
      std::lock_guard<std::mutex> g(published);
      images.push_back(m);
    }
    done = true;
  });
  const T3DPoint camera{32, 32, -100};
  T3DBasis basis{};
  _3DInitBasis(basis, T3DPoint{0, 0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, T3DVector{0, 0, 1});
  int32_t frame = 0;
  // Frames until the worker is through, then two more so that the last queued uploads happen.
  for (int32_t after = 0; after < 2; ++frame) {
    if (done) ++after;
    if (frame % 5 == 0)
      device->SetParams(TRect{0, 0, 64 + frame % 3 * 16, 48 + frame % 2 * 16}, TPoint{0, 0}, false);
    std::vector<TRef<TMultiTexture6>> now;
    {
      std::lock_guard<std::mutex> g(published);
      now = images;
    }
    screen->BeginScene();
    test::TFakeRenderer* r = test::FakeRenderer(screen.Get());
    if (r) r->Draws.clear();
    for (auto& m : now) m->DrawQuad3D(basis, TFloatPoint{0, 0}, camera);
    if (r) {
      for (const auto& d : r->Draws) ASSERT_EQ(d.Vertices.size() % 6, 0u);
    }
    screen->EndScene(false);
  }
  worker.join();
  ASSERT_EQ(images.size(), 8u);
  for (auto& m : images) {
    ASSERT_GT(m->GetCount(), 0);
    for (int32_t i = 0; i < m->GetCount(); ++i)
      EXPECT_FALSE(static_cast<TTextureTile*>(m->GetTile(i))->NeedsUpload);
  }
  images.clear();
  manager.Reset();
  screen.Reset();
}

}  // namespace
}  // namespace orv
