// The 3D screen on the OpenGL back end (SDL's offscreen driver, llvmpipe): where drawn scene points
// land in the read-back frame.

#include <SDL.h>
#include <gtest/gtest.h>

#include "imaging/SysBitmap.h"
#include "render3d/Dev3DApp2.h"

namespace orv {
namespace {

bool StartVideo() {
  static const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return started;
}

// Whether the frame's pixel is red (drawn) rather than the black background, with a margin for
// rasterisation.
bool IsRed(TSysBitmap* frame, int32_t x, int32_t y) {
  const TFColorA c = reinterpret_cast<const TFColorA*>(frame->ScanLines[size_t(y)])[x];
  return c.R > 200 && c.G < 50 && c.B < 50;
}

TEST(Screen3DGL, QuadsLandWhereTheScreenStateSays) {
  if (!StartVideo()) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  T3DEngine* engine = D3D();
  ASSERT_NE(engine, nullptr);
  struct TCase {
    const char* what;
    TFloatSize sceneSize;
    float x, y, z;
  };
  const TCase cases[] = {
      {"scale 1", {64, 32}, 20, 10, 0},
      {"scale 2", {32, 16}, 20, 10, 0},
      {"scale 1, deeper", {64, 32}, 40, 20, 16},
  };
  for (const TCase& c : cases) {
    TRef<TRendererDevice> device = engine->AllocOffscreenDevice(64, 32);
    auto screen = New<T3DScreen>();
    screen->AssignDevice(device.Get());
    screen->BeginScene();
    ASSERT_TRUE(screen->GetInited()) << c.what;
    const TRect all{0, 0, 64, 32};
    screen->Renderer->Clear(std::span<const TRect>(&all, 1), 1, TFColorA{0, 0, 0, 255}, 1,
                            TClearFlags{cf_BackBuffer});
    screen->SetScreenState(TScreenState{all, {0, 0, 64, 32}, c.sceneSize, {0, 0}, 0, 0});
    // A quad of 2 x 2 pixels' worth of scene units at (X, Y), depth Z.
    const float s = float(2 / screen->ScaleX);
    auto vb = New<TVertexBuffer>(screen.Get());
    vb->BeginPaint({}, 0);
    const TFColorA red{0, 0, 255, 255};
    const T3DPoint a{c.x, c.y, c.z}, b{c.x + s, c.y, c.z}, d{c.x, c.y + s, c.z}, e{c.x + s, c.y + s, c.z};
    vb->AddTriangle3D2(red, red, red, a, b, d, {}, {}, {});
    vb->AddTriangle3D2(red, red, red, b, e, d, {}, {}, {});
    vb->EndPaint();
    screen->EndScene(false);

    T3DSurface* back = nullptr;
    ASSERT_TRUE(screen->Renderer->GetBackBuffer(back));
    TRef<TSysBitmap> frame = AllocSysBitmap(64, 32, PF_BGRA8);
    ASSERT_TRUE(back->GetData(frame.Get()));
    double px = c.x * screen->ScaleX + screen->OffsetX, py = c.y * screen->ScaleY + screen->OffsetY;
    const double k = 1 + c.z * DEPTHCOEFF / c.sceneSize.CY;
    px = 32 + (px - 32) / k;
    py = 16 + (py - 16) / k;
    const int32_t ix = int32_t(px), iy = int32_t(py);
    EXPECT_TRUE(IsRed(frame.Get(), ix, iy)) << c.what << " at " << ix << "," << iy;
    EXPECT_FALSE(IsRed(frame.Get(), ix - 2, iy)) << c.what;
    EXPECT_FALSE(IsRed(frame.Get(), ix, iy - 2)) << c.what;
    EXPECT_FALSE(IsRed(frame.Get(), ix + 3, iy + 3)) << c.what;
    vb.Reset();
    screen.Reset();
    device.Reset();
  }
}

}  // namespace
}  // namespace orv
