// A large image drawn from texture tiles on the OpenGL back end (SDL's offscreen driver, llvmpipe):
// the read-back frame is compared with the source picture as a formula, across the tile seams.

#include <SDL.h>
#include <gtest/gtest.h>

#include "imaging/SysBitmap.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/Dev3DExt2.h"
#include "testsupport/DevicePictures.h"

namespace orv {
namespace {

bool StartVideo() {
  static const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return started;
}

// Smooth gradients in both directions with a steeper blue ramp, so a column or row shifted at a
// seam, a repeated margin column or a missing one changes the colour well beyond the tolerance.
TFColorA Source(int32_t x, int32_t y) {
  return TFColorA{uint8_t(x * 255 / 599), uint8_t(y * 255 / 299), uint8_t((x * 5 + y * 3) % 250), 255};
}

TEST(TiledImageGL, TiledImageMatchesItsSourceWithoutSeams) {
  if (!StartVideo()) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  T3DEngine* engine = D3D();
  ASSERT_NE(engine, nullptr);
  constexpr int32_t W = 600, H = 300;
  struct TCase {
    const char* What;
    bool Antialias;
  } cases[] = {{"sharp edges", false}, {"fading outer edges", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TRef<TRendererDevice> device = engine->AllocOffscreenDevice(W, H);
    auto screen = New<T3DScreen>();
    screen->AssignDevice(device.Get());
    auto manager = New<TTextureManager6>(screen.Get());
    TRef<TSysDirectWrapper> image = AllocDirectSysBitmap(W, H, PF_BGRA8);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) image->Pixels32[y][x] = Source(x, y);
    auto tiled = New<TMultiTexture6>(manager.Get());
    tiled->SetSource(image, true, TRect{0, 0, W, H}, 1, 1, false, false);
    tiled->AntialiasEdges = c.Antialias;

    screen->BeginScene();
    ASSERT_TRUE(screen->GetInited());
    const TRect all{0, 0, W, H};
    screen->Renderer->Clear(std::span<const TRect>(&all, 1), 1, TFColorA{0, 0, 0, 255}, 1,
                            TClearFlags{cf_BackBuffer});
    screen->SetScreenState(TScreenState{all, {0, 0, float(W), float(H)}, {float(W), float(H)}, {0, 0}, 0, 0});
    T3DBasis basis{};
    _3DInitBasis(basis, T3DPoint{0, 0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, T3DVector{0, 0, 1});
    tiled->DrawQuad3DEx(basis, TFloatPoint{0, 0}, T3DPoint{W / 2.0f, H / 2.0f, -1000},
                        TFloatRect{0, 0, float(W), float(H)});
    ASSERT_EQ(tiled->GetCount(), 2);
    screen->EndScene(false);

    T3DSurface* back = nullptr;
    ASSERT_TRUE(screen->Renderer->GetBackBuffer(back));
    TRef<TSysBitmap> frame = test::ReadBack(back);
    ASSERT_TRUE(frame);
    // Fading edges touch the outermost pixel ring only; everything inside, the seam at x = 510
    // included, is the source as it stands, within 3 per colour channel.
    const int32_t inset = c.Antialias ? 1 : 0;
    auto inner = New<TCropBitmap>(TRect{inset, inset, W - inset, H - inset}, frame);
    EXPECT_TRUE(test::MatchesFormula(inner.Get(),
                                     [&](int32_t x, int32_t y) { return Source(x + inset, y + inset); },
                                     c.Antialias ? "TiledImageFadingEdges" : "TiledImageSharpEdges",
                                     {.Tolerance = 3, .IgnoreAlpha = true}));
    tiled.Reset();
    manager.Reset();
    screen.Reset();
    device.Reset();
  }
}

}  // namespace
}  // namespace orv
