/*
 * Tests how an image is split into tiles, and how those tiles are filled, drawn, given back and
 * reused. The first group uses a screen with no device and looks at tile sizes, fill and
 * ownership. The second group binds the screen to a device and begins a scene, so that the draws
 * recorded by the fake renderer can be checked. In both, a multi texture takes its tiles from the
 * manager it was built with, so the fixtures make the screen before the manager and free them in
 * the opposite order.
 */
#include "render3d/Dev3DExt2.h"

#include <string>

#include <gtest/gtest.h>

#include "render3d/tests/ScreenFakes.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A W x H BGRA bitmap whose pixel (x, y) is (x, y, 7, 255) (low bytes).
TRef<TSysBitmap> MakeImage(int32_t w, int32_t h) {
  // The 32-bit format matches the Pixels32 writes below. Coordinates wrap at 256, so pixel (300,
  // 0) holds 300 - 256 = 44 in its first byte.
  TRef<TSysDirectWrapper> b = AllocDirectSysBitmap(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Pixels32[y][x] = TFColorA{uint8_t(x), uint8_t(y), 7, 255};
  return b;
}

struct TTilesFixture {
  TTilesFixture() {
    Screen = New<T3DScreen>();
    Manager = New<TTextureManager6>(Screen.Get());
  }
  // The manager was built on the screen, so it is released first. Engine is a member and goes only
  // after this body has run, which keeps it alive for both releases.
  ~TTilesFixture() {
    Manager.Reset();
    Screen.Reset();
  }
  test::TFakeEngineScope Engine;
  TRef<T3DScreen> Screen;
  TRef<TTextureManager6> Manager;
};

// The tiles carry a one-pixel margin around the image, hence the offset of -1 and the used size of
// 100 + 2 = 102. For 600 x 300 the first tile spans source columns -1 to 510 and the second starts
// at 509, so neighbours overlap by two columns: 512 + 92 = 602 + 2.
TEST(TextureTiles, ImagesAreCoveredWithTheBestTiles) {
  TTilesFixture f;
  struct TPlaced {
    TSize Tile, Used;
    TPoint Offset;
  };
  struct TCase {
    int32_t W, H;
    std::vector<TPlaced> Want;
  } cases[] = {
      {100, 100, {{{256, 128}, {102, 102}, {-1, -1}}}},
      {600, 300, {{{512, 512}, {512, 302}, {-1, -1}}, {{256, 512}, {92, 302}, {509, -1}}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    TRef<TMultiTexture6> m = New<TMultiTexture6>(f.Manager.Get());
    m->SetSource(MakeImage(c.W, c.H), true, TRect{0, 0, c.W, c.H}, 1, 1, false, false);
    m->AllocTiles();
    ASSERT_EQ(m->GetCount(), int32_t(c.Want.size()));
    for (size_t i = 0; i < c.Want.size(); ++i) {
      auto* t = static_cast<TTextureTile*>(m->GetTile(int32_t(i)));
      EXPECT_EQ(t->Size, c.Want[i].Tile);
      EXPECT_EQ(t->UsedSize, c.Want[i].Used);
      EXPECT_EQ(t->SourceOffset, c.Want[i].Offset);
      EXPECT_EQ(t->Source, m.Get());
    }
  }
}

// A tile returned at frame 100 with a delay of 4 still rests at frame 103, when 3 frames have
// passed, and is handed out again at 104. With a delay of 0 it can be reused within the same
// frame.
TEST(TextureTiles, ReturnedTilesRestBeforeReuse) {
  struct TCase {
    int32_t Delay, Frame;
    bool Reused;
  } cases[] = {{4, 103, false}, {4, 104, true}, {0, 100, true}};
  // The delay is a global, so it must be put back for the other tests. The loop uses EXPECT only,
  // because a failing ASSERT would return before the value is restored.
  const int32_t saved = MINRETURNDELAY;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Delay) + " at " + std::to_string(c.Frame));
    TTilesFixture f;
    MINRETURNDELAY = c.Delay;
    TTileManager* tm = f.Manager->TileMans[8].Get();
    TRef<TTextureTile> t = tm->AllocTile(10, 10);
    // Kept as a bare address for the comparison below, so that the test holds no reference of its
    // own once t is reset.
    TTextureTile* first = t.Get();
    f.Screen->FrameCount = 100;
    t->Return();
    t.Reset();
    f.Screen->FrameCount = c.Frame;
    TRef<TTextureTile> again = tm->AllocTile(70, 20);
    EXPECT_EQ(again.Get() == first, c.Reused);
    // The request was 70 wide, but the used width is held to 64, while the height of 20 is kept.
    EXPECT_EQ(again->UsedSize, (TSize{64, 20}));
  }
  MINRETURNDELAY = saved;
}

TEST(TextureTiles, TileFillRepeatsTheImageEdgeIntoItsMargin) {
  TTilesFixture f;
  TRef<TMultiTexture6> m = New<TMultiTexture6>(f.Manager.Get());
  m->SetSource(MakeImage(20, 10), true, TRect{0, 0, 20, 10}, 1, 1, false, false);
  m->AllocTiles();
  ASSERT_EQ(m->GetCount(), 1);
  auto* t = static_cast<TTextureTile*>(m->GetTile(0));
  ASSERT_EQ(t->UsedSize, (TSize{22, 12}));
  TRef<TSysDirectWrapper> level = AllocDirectSysBitmap(64, 64, PF_BGRA8);
  t->DoUpdateTexture(level.Get());
  EXPECT_FALSE(t->NeedsUpload);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      // Level column 0 is the margin and repeats image column 0, columns 1 to 20 show image
      // columns 0 to 19, and columns 21 to 63 repeat column 19. The fill thus runs past the used
      // 22 x 12 to the end of the level.
      const int32_t sx = std::clamp(x - 1, 0, 19), sy = std::clamp(y - 1, 0, 9);
      ASSERT_EQ(level->Pixels32[y][x], (TFColorA{uint8_t(sx), uint8_t(sy), 7, 255})) << x << "," << y;
    }
}

TEST(TextureTiles, FreedManagerLeavesEmptyUsableMultiTextures) {
  TTilesFixture f;
  TRef<TMultiTexture6> m = New<TMultiTexture6>(f.Manager.Get());
  m->SetSource(MakeImage(600, 300), true, TRect{0, 0, 600, 300}, 1, 1, false, false);
  m->AllocTiles();
  ASSERT_EQ(m->GetCount(), 2);
  // This extra reference keeps the tile alive after the image lets go of it, so its state can
  // still be read.
  TRef<TTextureTile> watched(static_cast<TTextureTile*>(m->GetTile(0)));
  test::TStdOutCapture out;
  ++f.Manager->AllocTilesCount;  // as if a loader thread were allocating
  f.Manager.Reset();
  EXPECT_TRUE(out.Contains("!!!!!!!!!! TTextureManager6 Dispose due AllocTiles"));
  EXPECT_EQ(m->Manager, nullptr);
  EXPECT_EQ(watched->Manager, nullptr);
  // Returning frees the tiles instead of keeping them; new allocations do nothing.
  m->Clear();
  EXPECT_EQ(m->GetCount(), 0);
  // The one reference left is the test's own.
  EXPECT_EQ(watched->RefCount(), 1);
  m->AllocTiles();
  m->UpdateFast();
  EXPECT_EQ(m->GetCount(), 0);
}

// Removing a frees slot 0, and the last entry, c, moves into it with its Index changed from 2 to
// 0, while b stays at 1. The list therefore does not keep creation order, and an entry's Index has
// to follow each move.
TEST(TextureTiles, MultiTexturesLeaveTheManagersListBySwapping) {
  TTilesFixture f;
  TRef<TMultiTexture6> a = New<TMultiTexture6>(f.Manager.Get());
  TRef<TMultiTexture6> b = New<TMultiTexture6>(f.Manager.Get());
  TRef<TMultiTexture6> c = New<TMultiTexture6>(f.Manager.Get());
  EXPECT_EQ(c->Index, 2);
  EXPECT_EQ(a->Alpha, 255);
  a.Reset();
  ASSERT_EQ(f.Manager->MultiTextures.size(), 2u);
  EXPECT_EQ(f.Manager->MultiTextures[0], c.Get());
  EXPECT_EQ(c->Index, 0);
  EXPECT_EQ(b->Index, 1);
}

TEST(TextureTiles, BadArgumentsAreReported) {
  TTilesFixture f;
  TRef<TMultiTexture6> m = New<TMultiTexture6>(f.Manager.Get());
  // The rows are a missing bitmap, a rectangle of zero width, one reaching past the 8 x 8 bitmap,
  // and one starting left of it.
  struct TCase {
    bool Bitmap;
    TRect R;
  } cases[] = {{false, {0, 0, 4, 4}}, {true, {2, 2, 2, 4}}, {true, {0, 0, 20, 4}}, {true, {-1, 0, 4, 4}}};
  for (const TCase& c : cases) {
    test::TStdOutCapture out;
    m->SetSource(c.Bitmap ? MakeImage(8, 8) : TRef<TSysBitmap>(), false, c.R, 1, 1, false, false);
    EXPECT_TRUE(out.Contains("Assertion"));
    EXPECT_EQ(m->View, nullptr);
  }
  test::TStdOutCapture out;
  EXPECT_EQ(m->GetTile(0), nullptr);
  EXPECT_TRUE(out.Contains("Assertion"));
  EXPECT_EQ(f.Manager->GetBestTileMan(0, 5), nullptr);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

struct TBoundFixture {
  TBoundFixture() {
    Device = New<TDrawDevice>(1);
    Device->SetParams(TRect{0, 0, 64, 64}, TPoint{0, 0}, false);
    Screen = New<T3DScreen>();
    Screen->AssignDevice(Device.Get());
    Screen->BeginScene();
    Manager = New<TTextureManager6>(Screen.Get());
  }
  // The manager goes while the scene is still open, then the scene ends, and the device is
  // released after the screen that was assigned to it.
  ~TBoundFixture() {
    Manager.Reset();
    Screen->EndScene(false);
    Screen.Reset();
    Device.Reset();
  }
  test::TFakeRenderer* R() { return test::FakeRenderer(Screen.Get()); }
  test::TFakeEngineScope Engine;
  TRef<TDrawDevice> Device;
  TRef<T3DScreen> Screen;
  TRef<TTextureManager6> Manager;
};

// With the origin at zero and unit axes, image pixels and vertex positions share the same numbers,
// so tests can compare positions with image sizes directly.
T3DBasis Flat() {
  T3DBasis b{};
  _3DInitBasis(b, T3DPoint{0, 0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, T3DVector{0, 0, 1});
  return b;
}

// Zero opacity ends the draw before tiles are allocated, so the count stays 0 as well.
TEST(TiledImage, TransparentImageNeitherDrawsNorFills) {
  TBoundFixture f;
  TRef<TMultiTexture6> m = New<TMultiTexture6>(f.Manager.Get());
  m->SetSource(MakeImage(600, 300), true, TRect{0, 0, 600, 300}, 1, 1, false, false);
  m->Alpha = 0;
  m->DrawQuad3D(Flat(), TFloatPoint{0, 0}, T3DPoint{300, 150, -1000});
  EXPECT_EQ(m->GetCount(), 0);
  EXPECT_TRUE(f.R()->Draws.empty());
}

// Five border cells of two triangles plus two inner triangles make 12 triangles, or 36 vertices. A
// plain tile has two triangles, or 6 vertices. Point filtering switches the fade off even when
// AntialiasEdges is set.
TEST(TiledImage, OnlyTheImagesOuterEdgesFade) {
  struct TCase {
    bool Antialias, PointFiltering;
    size_t Vertices;  // per tile: three fading sides make five border cells and the inner two triangles
    bool Widened;
  } cases[] = {{true, false, 36, true}, {true, true, 6, false}, {false, false, 6, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Antialias) + std::to_string(c.PointFiltering));
    TBoundFixture f;
    TRef<TMultiTexture6> m = New<TMultiTexture6>(f.Manager.Get());
    m->SetSource(MakeImage(600, 300), true, TRect{0, 0, 600, 300}, 1, 1, false, false);
    m->AntialiasEdges = c.Antialias;
    m->PointFiltering = c.PointFiltering;
    m->Alpha = 200;
    m->DrawQuad3D(Flat(), TFloatPoint{0, 0}, T3DPoint{300, 150, -1000});
    ASSERT_EQ(f.R()->Draws.size(), 2u);
    float minX[2], maxX[2], minY[2];
    for (int i = 0; i < 2; ++i) {
      const auto& v = f.R()->Draws[size_t(i)].Vertices;
      EXPECT_EQ(v.size(), c.Vertices);
      minX[i] = maxX[i] = v[0].Position.X;
      minY[i] = v[0].Position.Y;
      for (const TVertexParams& p : v) {
        minX[i] = std::min(minX[i], p.Position.X);
        maxX[i] = std::max(maxX[i], p.Position.X);
        minY[i] = std::min(minY[i], p.Position.Y);
      }
    }
    // The seam at x = 510 is met exactly from both sides.
    EXPECT_EQ(maxX[0], 510);
    EXPECT_EQ(minX[1], 510);
    EXPECT_EQ(minX[0] < 0, c.Widened);
    EXPECT_EQ(maxX[1] > 600, c.Widened);
    EXPECT_EQ(minY[0] < 0, c.Widened);
    if (!c.Widened) {
      EXPECT_EQ(minX[0], 0);
      EXPECT_EQ(maxX[1], 600);
    }
  }
}

// Plain narrowing to a byte would turn 300 into 44 and -20 into 236, so the last two rows tell
// clamping from wrapping.
TEST(TiledImage, TilesTakeTheImagesOpacity) {
  struct TCase {
    int32_t Alpha;
    uint8_t TileAlpha;  // an opacity outside 0..255 is held to the nearest end, never wrapped
  } cases[] = {{128, 128}, {0, 0}, {255, 255}, {300, 255}, {-20, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Alpha);
    TBoundFixture f;
    TRef<TMultiTexture6> m = New<TMultiTexture6>(f.Manager.Get());
    m->SetSource(MakeImage(600, 300), true, TRect{0, 0, 600, 300}, 1, 1, false, false);
    m->Alpha = c.Alpha;
    // Tiles are allocated on the way when the image has none yet.
    m->UpdateTilesAlpha();
    ASSERT_EQ(m->GetCount(), 2);
    for (int32_t i = 0; i < m->GetCount(); ++i) EXPECT_EQ(m->GetTile(i)->Alpha, c.TileAlpha);
    EXPECT_TRUE(f.R()->Draws.empty());
  }
}

// The source is set while the manager still exists, so the missing manager alone is what stops the
// allocation and the draw.
TEST(TiledImage, OrphanedImageDrawsNothing) {
  TBoundFixture f;
  TRef<TMultiTexture6> m = New<TMultiTexture6>(f.Manager.Get());
  m->SetSource(MakeImage(100, 100), true, TRect{0, 0, 100, 100}, 1, 1, false, false);
  f.Manager.Reset();
  m->DrawQuad(TFloatPoint{0, 0}, TFloatPoint{0, 0}, T3DPoint{0, 0, -1000}, TFlatVector{1, 0},
              TFlatVector{0, 1});
  EXPECT_EQ(m->GetCount(), 0);
  EXPECT_TRUE(f.R()->Draws.empty());
}

}  // namespace
}  // namespace orv
