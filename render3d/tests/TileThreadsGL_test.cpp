// Tiles preloaded on a worker while the main thread draws and resizes, on the OpenGL back end (SDL's
// offscreen driver, llvmpipe): the worker never reaches GL (a call off the context's thread would
// print an assertion), and every picture the worker prepares is what the next scene shows.

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "imaging/SysBitmap.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/Dev3DExt2.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

bool StartVideo() {
  static const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return started;
}

// A gradient that differs from one seed to the next everywhere.
TFColorA Source(int32_t x, int32_t y, int32_t seed) {
  return TFColorA{uint8_t(x + seed * 40), uint8_t(y * 2 + seed * 20), uint8_t(200 - seed * 50), 255};
}

TRef<TSysBitmap> MakeImage(int32_t w, int32_t h, int32_t seed) {
  TRef<TSysDirectWrapper> b = AllocDirectSysBitmap(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Pixels32[y][x] = Source(x, y, seed);
  return b;
}

struct TFrame {
  TRef<TRendererDevice> Device;
  TRef<T3DScreen> Screen;

  // One frame: cleared, then the images drawn at the origin, one pixel per scene unit.
  void Draw(const std::vector<TRef<TMultiTexture6>>& images) {
    Screen->BeginScene();
    if (!Screen->GetInited()) return;
    const TSize s = Device->GetSize();
    const TRect all{0, 0, s.cx, s.cy};
    Screen->Renderer->Clear(std::span<const TRect>(&all, 1), 1, TFColorA{0, 0, 0, 255}, 1,
                            TClearFlags{cf_BackBuffer});
    Screen->SetScreenState(
        TScreenState{all, {0, 0, float(s.cx), float(s.cy)}, {float(s.cx), float(s.cy)}, {0, 0}, 0, 0});
    T3DBasis basis{};
    _3DInitBasis(basis, T3DPoint{0, 0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, T3DVector{0, 0, 1});
    for (const auto& m : images)
      m->DrawQuad3D(basis, TFloatPoint{0, 0}, T3DPoint{s.cx / 2.0f, s.cy / 2.0f, -1000});
    Screen->EndScene(false);
  }

  // Pixels of the last frame that differ from the seed's picture beyond rasterisation (the first one
  // named in Where).
  int32_t WrongPixels(int32_t w, int32_t h, int32_t seed, std::string& where) {
    T3DSurface* back = nullptr;
    if (!Screen->Renderer || !Screen->Renderer->GetBackBuffer(back)) return -1;
    TRef<TSysBitmap> frame = AllocSysBitmap(w, h, PF_BGRA8);
    if (!back->GetData(frame.Get())) return -1;
    int32_t bad = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const TFColorA got = reinterpret_cast<const TFColorA*>(frame->ScanLines[size_t(y)])[x];
        const TFColorA want = Source(x, y, seed);
        if (std::abs(got.R - want.R) > 3 || std::abs(got.G - want.G) > 3 || std::abs(got.B - want.B) > 3)
          if (bad++ == 0) where = std::to_string(x) + "," + std::to_string(y);
      }
    return bad;
  }
};

TEST(TileThreadsGL, WorkerPreloadsNeverReachGLAndTheNextSceneShowsThem) {
  if (!StartVideo()) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  T3DEngine* engine = D3D();
  ASSERT_NE(engine, nullptr);
  test::TStdOutCapture out;
  TFrame f;
  f.Device = engine->AllocOffscreenDevice(200, 100);
  f.Screen = New<T3DScreen>();
  f.Screen->AssignDevice(f.Device.Get());
  TRef<TTextureManager6> manager = New<TTextureManager6>(f.Screen.Get());

  // Images made and preloaded on the worker while frames are drawn and the device changes size.
  std::mutex published;
  std::vector<TRef<TMultiTexture6>> images;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int32_t i = 0; i < 6; ++i) {
      TRef<TMultiTexture6> m = New<TMultiTexture6>(manager.Get());
      const int32_t w = 120 + 60 * i, h = 90 + 20 * i;
      m->SetSource(MakeImage(w, h, i % 4), true, TRect{0, 0, w, h}, 1, 1, false, false);
      m->Preload();
      std::lock_guard<std::mutex> g(published);
      images.push_back(m);
    }
    done = true;
  });
  for (int32_t frame = 0, after = 0; after < 2; ++frame) {
    if (done) ++after;
    if (frame % 4 == 0) f.Device->SetSize(200 + frame % 3 * 20, 100 + frame % 2 * 30);
    std::vector<TRef<TMultiTexture6>> now;
    {
      std::lock_guard<std::mutex> g(published);
      now = images;
    }
    f.Draw(now);
  }
  worker.join();
  ASSERT_EQ(images.size(), 6u);

  // The first image alone at its own size: the picture the worker prepared.
  f.Device->SetSize(120, 90);
  f.Draw({images[0]});
  std::string where;
  EXPECT_EQ(f.WrongPixels(120, 90, 0, where), 0) << "first wrong pixel " << where;

  // New content for tiles that already have device textures: the worker prepares it, the device
  // textures keep the old picture until the next scene uploads the new one.
  std::thread([&] {
    images[0]->SetSource(MakeImage(120, 90, 3), true, TRect{0, 0, 120, 90}, 1, 1, false, false);
    images[0]->Preload();
  }).join();
  ASSERT_GT(images[0]->GetCount(), 0);
  for (int32_t i = 0; i < images[0]->GetCount(); ++i) {
    TCustomTexture* t = images[0]->GetTile(i);
    EXPECT_NE(t->Texture, nullptr) << "a reused tile keeps its device texture";
    EXPECT_FALSE(t->Updated) << "and waits for the main thread";
  }
  f.Draw({images[0]});
  EXPECT_EQ(f.WrongPixels(120, 90, 3, where), 0) << "first wrong pixel " << where;

  EXPECT_FALSE(out.Contains("Assertion")) << out.Text();
  images.clear();
  manager.Reset();
  f.Screen.Reset();
  f.Device.Reset();
}

}  // namespace
}  // namespace orv
