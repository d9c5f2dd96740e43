// Which draws of the 3D screen may skip reading the target: device textures known to be opaque
// wherever a draw samples them, tiles of opaque images, and the call the vertex buffer makes to the
// renderer (a recording device; OpaqueDrawGL_test.cpp compares the pixels).

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "imaging/SysBitmap.h"
#include "imaging/wpLoadCallBack.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/Dev3DExt2.h"
#include "render3d/tests/ScreenFakes.h"

namespace orv {
namespace {

// Every pixel (x, y, 9, 255): opaque whatever its maker says.
class TFilledTexture : public TCustomTexture {
 public:
  TFilledTexture(T3DScreen* screen, bool opaque) : TCustomTexture(screen) { Opaque = opaque; }
  void DoUpdateTexture(TSysBitmap* bitmap) override {
    for (int32_t y = 0; y < bitmap->Height; ++y)
      for (int32_t x = 0; x < bitmap->Width; ++x)
        bitmap->Pixels32[y][x] = TFColorA{uint8_t(x), uint8_t(y), 9, 255};
  }
};

struct TBoundScreen {
  TBoundScreen() {
    Device = New<TDrawDevice>(1);
    Device->SetParams(TRect{0, 0, 64, 64}, TPoint{0, 0}, false);
    Screen = New<T3DScreen>();
    Screen->AssignDevice(Device.Get());
    Screen->BeginScene();
  }
  ~TBoundScreen() {
    Screen->EndScene(false);
    Screen.Reset();
    Device.Reset();
  }
  test::TFakeRenderer* R() { return test::FakeRenderer(Screen.Get()); }
  test::TFakeEngineScope Engine;
  TRef<TDrawDevice> Device;
  TRef<T3DScreen> Screen;
};

TEST(OpaqueTexture, OpaqueOnlyWhereEverySampledTexelIs) {
  struct TCase {
    const char* What;
    bool Opaque;
    TSize Size;
    bool Mips;
    TTextureType Type;
    bool Want;
  } cases[] = {
      {"not said to be opaque", false, {64, 32}, false, tt_Managed, false},
      {"opaque, filling its texture", true, {64, 32}, false, tt_Managed, true},
      {"opaque, padded", true, {50, 20}, false, tt_Managed, true},
      {"opaque with mip levels", true, {64, 32}, true, tt_Managed, true},
      // Levels of a padded picture mix what lies beyond it into their edge texels.
      {"opaque, padded, with mip levels", true, {50, 20}, true, tt_Managed, false},
      {"a render target", true, {64, 32}, false, tt_RenderTarget, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TBoundScreen f;
    auto t = New<TFilledTexture>(f.Screen.Get(), c.Opaque);
    t->SetTextureType(c.Type);
    t->SetSize(c.Size);
    t->SetAnisotropic(c.Mips);
    EXPECT_FALSE(t->DrawsOpaque()) << "nothing uploaded yet";
    ASSERT_NE(t->GetTexture(), nullptr);
    EXPECT_EQ(t->DrawsOpaque(), c.Want);
    t->Clear3DObjects();
    EXPECT_FALSE(t->DrawsOpaque()) << "the device texture is gone";
  }
}

// The texel right of and below a padded opaque picture repeats its edge, so that filtering at the
// edge reads only the picture; the padding further out is left alone.
TEST(OpaqueTexture, PaddingBesideAnOpaquePictureRepeatsItsEdge) {
  TBoundScreen f;
  auto t = New<TFilledTexture>(f.Screen.Get(), true);
  t->SetSize({50, 20});
  auto* d = static_cast<test::TFakeTexture*>(t->GetTexture());
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(t->DrawsOpaque());
  test::TFakeSurface* s = d->Level(0);
  for (int32_t y = 0; y < 20; ++y) EXPECT_EQ(s->Pixel(50, y), (TFColorA{49, uint8_t(y), 9, 255})) << y;
  for (int32_t x = 0; x < 50; ++x) EXPECT_EQ(s->Pixel(x, 20), (TFColorA{uint8_t(x), 19, 9, 255})) << x;
  EXPECT_EQ(s->Pixel(50, 20), (TFColorA{49, 19, 9, 255}));
  EXPECT_EQ(s->Pixel(51, 5), (TFColorA{0, 0, 0, 0}));
  EXPECT_EQ(s->Pixel(5, 21), (TFColorA{0, 0, 0, 0}));

  // A picture that is not said to be opaque keeps its padding as it was.
  auto plain = New<TFilledTexture>(f.Screen.Get(), false);
  plain->SetSize({50, 20});
  auto* p = static_cast<test::TFakeTexture*>(plain->GetTexture());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Level(0)->Pixel(50, 3), (TFColorA{0, 0, 0, 0}));
  EXPECT_EQ(p->Level(0)->Pixel(3, 20), (TFColorA{0, 0, 0, 0}));
}

TEST(OpaqueTexture, AFillThatFailsLeavesTheTextureBlending) {
  TBoundScreen f;
  auto t = New<TFilledTexture>(f.Screen.Get(), true);
  t->SetSize({64, 32});
  auto* d = static_cast<test::TFakeTexture*>(t->GetTexture());
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(t->DrawsOpaque());
  d->Level(0)->FailLock = true;
  EXPECT_EQ(t->RefillTexture(), d);
  EXPECT_FALSE(t->DrawsOpaque());
  d->Level(0)->FailLock = false;
  t->GetTexture();
  EXPECT_TRUE(t->DrawsOpaque()) << "the next fill succeeds";
}

// Pixels prepared on a loader thread carry their maker's word to the main thread's upload.
TEST(OpaqueTexture, PixelsStagedOffTheMainThreadKeepTheirWord) {
  for (bool opaque : {true, false}) {
    SCOPED_TRACE(opaque);
    TBoundScreen f;
    auto t = New<TFilledTexture>(f.Screen.Get(), opaque);
    t->SetSize({50, 20});
    T3DTexture* fromWorker = reinterpret_cast<T3DTexture*>(1);
    std::thread worker([&] { fromWorker = t->GetTexture(); });
    worker.join();
    EXPECT_EQ(fromWorker, nullptr) << "staged and queued";
    EXPECT_FALSE(t->DrawsOpaque());
    ASSERT_NE(t->GetTexture(), nullptr);
    EXPECT_EQ(t->DrawsOpaque(), opaque);
  }
}

TEST(OpaqueDraw, TheScreenSaysWhenVertexAlphaIsAllThereIs) {
  struct TCase {
    const char* What;
    int32_t Textures;
    bool SecondOpaque;
    TFloatPoint Far;  // the texture coordinates of one corner
    uint8_t VertexAlpha;
    bool Want;
  } cases[] = {
      {"an opaque texture", 1, true, {50.0f / 64, 20.0f / 32}, 255, true},
      // Which triangles are written is the renderer's choice, by their vertices.
      {"an opaque texture at part opacity", 1, true, {50.0f / 64, 20.0f / 32}, 128, true},
      {"no texture", 0, true, {0, 0}, 255, true},
      {"padding sampled right of the picture", 1, true, {51.0f / 64, 20.0f / 32}, 255, false},
      {"padding sampled below the picture", 1, true, {50.0f / 64, 21.0f / 32}, 255, false},
      {"a second texture not said to be opaque", 2, false, {50.0f / 64, 20.0f / 32}, 255, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TBoundScreen f;
    auto first = New<TFilledTexture>(f.Screen.Get(), true);
    auto second = New<TFilledTexture>(f.Screen.Get(), c.SecondOpaque);
    first->SetSize({50, 20});
    second->SetSize({50, 20});
    TCustomTexture* list[2] = {first.Get(), second.Get()};
    auto vb = New<TVertexBuffer>(f.Screen.Get());
    vb->BeginPaint(list, c.Textures);
    const TFColorA color{255, 255, 255, c.VertexAlpha};
    vb->AddTriangle3D2(color, color, color, {0, 0, 0}, {8, 0, 0}, {0, 8, 0}, {0, 0}, c.Far, {0, 0});
    vb->EndPaint();
    ASSERT_EQ(f.R()->Draws.size(), 1u);
    EXPECT_EQ(f.R()->Draws[0].VertexAlpha, c.Want);
  }
}

// A 600 x 300 image (two tiles) of the format, its tiles filled and drawn.
TEST(OpaqueTiles, TilesOfOpaqueImagesDrawOpaque) {
  struct TCase {
    const char* What;
    TPixelFormat* Format;
    bool TileBitmap;
    bool SaidOpaque;  // by the maker after SetSource
    bool Abort;       // the load callback stops the fills
    bool WantImage, WantTiles;
  } cases[] = {
      {"colour without alpha", PF_BGR8, false, false, false, true, true},
      {"colour with alpha", PF_BGRA8, false, false, false, false, false},
      {"colour with alpha its maker knows to be opaque", PF_BGRA8, false, true, false, true, true},
      // Grey goes into the alpha of 32-bit tiles.
      {"grey", PF_GRAY8, false, false, false, false, false},
      // The gutters of a tile bitmap are transparent, whatever the maker says.
      {"a tile bitmap", PF_BGR8, true, true, false, true, false},
      {"fills stopped half-way", PF_BGR8, false, false, true, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TBoundScreen f;
    auto manager = New<TTextureManager6>(f.Screen.Get());
    TRef<TMultiTexture6> m = New<TMultiTexture6>(manager.Get());
    m->SetSource(AllocDirectSysBitmap(600, 300, c.Format), true, TRect{0, 0, 600, 300}, 1, 1, false,
                 c.TileBitmap);
    if (c.SaidOpaque) m->Opaque = true;
    EXPECT_EQ(m->Opaque, c.WantImage);
    const TPreloadCallBack previous =
        LoadCallback.exchange(c.Abort ? &TDefCallBack::AbortCallback : &TDefCallBack::RealtimeCallback);
    T3DBasis basis{};
    _3DInitBasis(basis, T3DPoint{0, 0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, T3DVector{0, 0, 1});
    m->DrawQuad3D(basis, TFloatPoint{0, 0}, T3DPoint{300, 150, -1000});
    LoadCallback = previous;
    ASSERT_GT(m->GetCount(), 0);
    for (int32_t i = 0; i < m->GetCount(); ++i)
      EXPECT_EQ(static_cast<TTextureTile*>(m->GetTile(i))->DrawsOpaque(), c.WantTiles) << i;
    ASSERT_EQ(int32_t(f.R()->Draws.size()), m->GetCount());
    for (const test::TDrawCall& d : f.R()->Draws) EXPECT_EQ(d.VertexAlpha, c.WantTiles);
    m.Reset();
    manager.Reset();
  }
}

}  // namespace
}  // namespace orv
