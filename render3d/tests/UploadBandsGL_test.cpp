// Pictures prepared on a worker go up to their device textures in bands of rows spread over the main
// thread's scenes, on the OpenGL back end (SDL's offscreen driver, llvmpipe): each scene copies no
// more than its byte budget, the textures read back equal to the same picture uploaded in one scene,
// mip levels included, and a picture drawn before its copy is complete shows whole.

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

constexpr int32_t W = 1000, H = 600;

// Busy in every channel, different for every seed.
TFColorA Source(int32_t x, int32_t y, int32_t seed) {
  return TFColorA{uint8_t(x * 7 + y * 3 + seed * 40), uint8_t(x ^ y ^ (seed * 77)), uint8_t(y * 5 - x + seed),
                  255};
}

TRef<TSysBitmap> MakeImage(int32_t seed) {
  TRef<TSysDirectWrapper> b = AllocDirectSysBitmap(W, H, PF_BGRA8);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) b->Pixels32[y][x] = Source(x, y, seed);
  return b;
}

// A scoped scene budget.
class TBudget {
 public:
  explicit TBudget(int64_t bytes) : FSaved(MaxSceneUploadBytes) { MaxSceneUploadBytes = bytes; }
  ~TBudget() { MaxSceneUploadBytes = FSaved; }

 private:
  int64_t FSaved;
};

class UploadBandsGL : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StartVideo()) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    ASSERT_NE(D3D(), nullptr);
    Device = D3D()->AllocOffscreenDevice(W, H);
    Screen = New<T3DScreen>();
    Screen->AssignDevice(Device.Get());
    Manager = New<TTextureManager6>(Screen.Get());
  }
  void TearDown() override {
    Manager.Reset();
    Screen.Reset();
    Device.Reset();
  }

  // A picture of the seed with mip levels, prepared (staged and queued) on a worker thread.
  TRef<TMultiTexture6> Prepared(int32_t seed, TRef<TMultiTexture6> m = nullptr) {
    if (!m) m = New<TMultiTexture6>(Manager.Get());
    std::thread([&] {
      m->Anisotropic = true;
      m->SetSource(MakeImage(seed), true, TRect{0, 0, W, H}, 1, 1, false, false);
      m->Preload();
    }).join();
    return m;
  }
  // One scene that draws nothing: it only empties (part of) the upload queue.
  int64_t EmptyScene() {
    Screen->BeginScene();
    Screen->EndScene(false);
    return Screen->SceneUploadBytes;
  }
  static bool Complete(const TMultiTexture6* m) {
    for (int32_t i = 0; i < m->GetCount(); ++i) {
      TCustomTexture* t = m->GetTile(i);
      if (!t->Texture || !t->Updated) return false;
    }
    return m->GetCount() > 0;
  }
  // The widest row of a tile's level 0, in bytes: a band is at least one row.
  static int64_t WidestRow(const TMultiTexture6* m) {
    int64_t r = 0;
    for (int32_t i = 0; i < m->GetCount(); ++i) r = std::max<int64_t>(r, int64_t(m->GetTile(i)->Size.cx) * 4);
    return r;
  }
  // Level L of a tile's device texture over the picture and the padding column and row beside it.
  static std::vector<uint8_t> ReadLevel(TCustomTexture* t, int32_t level) {
    const int32_t lw = std::max(t->TexSize.cx >> level, 1), lh = std::max(t->TexSize.cy >> level, 1);
    const int32_t w = std::min(std::max(t->Size.cx >> level, 1) + 1, lw);
    const int32_t h = std::min(std::max(t->Size.cy >> level, 1) + 1, lh);
    TRef<TSysBitmap> b = AllocSysBitmap(w, h, PF_BGRA8);
    T3DSurface* s = t->Texture ? t->Texture->GetSurface(level) : nullptr;
    if (!s || !s->GetData(b.Get())) return {};
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < b->Height; ++y)
      bytes.insert(bytes.end(), b->ScanLines[size_t(y)], b->ScanLines[size_t(y)] + size_t(b->Width) * 4);
    return bytes;
  }
  // Pixels of the picture drawn one to one at the origin that differ from the seed's beyond
  // rasterisation; the first one named in Where.
  int32_t WrongPixelsDrawn(TMultiTexture6* m, int32_t seed, std::string& where) {
    Screen->BeginScene();
    const TRect all{0, 0, W, H};
    Screen->Renderer->Clear(std::span<const TRect>(&all, 1), 1, TFColorA{0, 0, 0, 255}, 1,
                            TClearFlags{cf_BackBuffer});
    Screen->SetScreenState(TScreenState{all, {0, 0, float(W), float(H)}, {float(W), float(H)}, {0, 0}, 0, 0});
    T3DBasis basis{};
    _3DInitBasis(basis, T3DPoint{0, 0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, T3DVector{0, 0, 1});
    m->DrawQuad3D(basis, TFloatPoint{0, 0}, T3DPoint{W / 2.0f, H / 2.0f, -1000});
    Screen->EndScene(false);
    T3DSurface* back = nullptr;
    if (!Screen->Renderer->GetBackBuffer(back)) return -1;
    TRef<TSysBitmap> frame = AllocSysBitmap(W, H, PF_BGRA8);
    if (!back->GetData(frame.Get())) return -1;
    int32_t bad = 0;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const TFColorA got = reinterpret_cast<const TFColorA*>(frame->ScanLines[size_t(y)])[x];
        const TFColorA want = Source(x, y, seed);
        if (std::abs(got.R - want.R) > 3 || std::abs(got.G - want.G) > 3 || std::abs(got.B - want.B) > 3)
          if (bad++ == 0) where = std::to_string(x) + "," + std::to_string(y);
      }
    return bad;
  }

  TRef<TRendererDevice> Device;
  TRef<T3DScreen> Screen;
  TRef<TTextureManager6> Manager;
};

TEST_F(UploadBandsGL, BandsOverScenesGiveTheTexturesOfOneUpload) {
  test::TStdOutCapture out;
  // The whole picture in one scene.
  TRef<TMultiTexture6> whole = Prepared(1);
  int64_t wholeBytes = 0;
  {
    TBudget unbounded(int64_t(1) << 40);
    wholeBytes = EmptyScene();
  }
  ASSERT_TRUE(Complete(whole.Get()));
  EXPECT_GT(wholeBytes, int64_t(W) * H * 4) << "level 0 of every tile and its mip levels";

  // The same picture in bands of at most 64 KiB a scene (a band is at least one row).
  constexpr int64_t Budget = 64 << 10;
  TBudget budget(Budget);
  TRef<TMultiTexture6> spread = Prepared(1);
  ASSERT_EQ(spread->GetCount(), whole->GetCount());
  const int64_t bound = Budget + WidestRow(spread.Get());
  int32_t scenes = 0;
  int64_t total = 0;
  while (!Complete(spread.Get()) && scenes < 100000) {
    const int64_t bytes = EmptyScene();
    ASSERT_LE(bytes, bound) << "scene " << scenes;
    total += bytes;
    ++scenes;
  }
  ASSERT_TRUE(Complete(spread.Get()));
  EXPECT_EQ(total, wholeBytes);
  EXPECT_GE(scenes, int32_t(wholeBytes / bound));
  EXPECT_EQ(EmptyScene(), 0) << "nothing is left in the queue";

  for (int32_t i = 0; i < spread->GetCount(); ++i) {
    TCustomTexture* a = whole->GetTile(i);
    TCustomTexture* b = spread->GetTile(i);
    ASSERT_EQ(a->TexSize.cx, b->TexSize.cx);
    ASSERT_EQ(a->TexSize.cy, b->TexSize.cy);
    const int32_t levels = a->Texture->GetLevelsCount();
    ASSERT_GT(levels, 1) << "the tiles have mip levels";
    ASSERT_EQ(b->Texture->GetLevelsCount(), levels);
    for (int32_t l = 0; l < levels; ++l) {
      const std::vector<uint8_t> wa = ReadLevel(a, l), wb = ReadLevel(b, l);
      ASSERT_FALSE(wa.empty());
      EXPECT_TRUE(wa == wb) << "tile " << i << " level " << l;
    }
    EXPECT_EQ(a->DrawsOpaque(), b->DrawsOpaque()) << "tile " << i;
  }
  EXPECT_FALSE(out.Contains("Assertion")) << out.Text();
}

TEST_F(UploadBandsGL, APictureDrawnBeforeItsBandsAreInShowsWhole) {
  test::TStdOutCapture out;
  TBudget budget(64 << 10);
  TRef<TMultiTexture6> m = Prepared(2);
  EmptyScene();
  EmptyScene();
  ASSERT_FALSE(Complete(m.Get())) << "two scenes of 64 KiB cannot hold the picture";
  std::string where;
  EXPECT_EQ(WrongPixelsDrawn(m.Get(), 2, where), 0) << "first wrong pixel " << where;
  ASSERT_TRUE(Complete(m.Get()));

  // New content for tiles that have device textures goes the same way.
  Prepared(3, m);
  EmptyScene();
  EXPECT_FALSE(Complete(m.Get()));
  EXPECT_EQ(WrongPixelsDrawn(m.Get(), 3, where), 0) << "first wrong pixel " << where;
  EXPECT_FALSE(out.Contains("Assertion")) << out.Text();
}

}  // namespace
}  // namespace orv
