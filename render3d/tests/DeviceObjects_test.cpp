/*
 * Tests the objects that sit between the drawing code and the renderer: textures, mip levels,
 * shaders and vertex buffers. A texture gets its device copy on the first GetTexture and is filled
 * through DoUpdateTexture, and later setters decide whether that copy survives. A vertex buffer
 * collects triangles between BeginPaint and EndPaint and hands them to the renderer as draws. The
 * fake renderer records textures made, locks and draws, and can be told to refuse, so the tests
 * check both results and failure paths.
 */
#include <gtest/gtest.h>

#include "render3d/BaseShaders.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/tests/ScreenFakes.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::FakeRenderer;
using test::TFakeTexture;

// Exact comparison is enough here, because the expected coordinates are fractions such as 0.25 and
// 0.5 that a float holds without rounding.
bool Same(TFloatPoint a, TFloatPoint b) {
  return a.X == b.X && a.Y == b.Y;
}

// Fills its level with pixels whose blue channel is the column and green the row.
class TGradientTexture : public TCustomTexture {
 public:
  using TCustomTexture::TCustomTexture;
  // Counts the fills and remembers the pixel format it was shown, so that tests can tell a new
  // upload from a reused texture.
  void DoUpdateTexture(TSysBitmap* bitmap) override {
    ++Uploads;
    LastFormat = bitmap->PixelFormat;
    for (int32_t y = 0; y < bitmap->Height; ++y)
      for (int32_t x = 0; x < bitmap->Width; ++x)
        bitmap->Pixels32[y][x] = TFColorA{uint8_t(x), uint8_t(y), 0, 255};
  }
  int Uploads = 0;
  TPixelFormat* LastFormat = nullptr;
};

// A screen bound to a fake device of the given size, with one scene begun so that it is usable.
struct TScreenFixture {
  // Binds the screen to the device and stops there. The tests that paint through this fixture call
  // BeginScene and EndScene themselves.
  explicit TScreenFixture(TSize size = {64, 64}) {
    Device = New<TDrawDevice>(1);
    Device->SetParams(TRect{0, 0, size.cx, size.cy}, TPoint{0, 0}, false);
    Screen = New<T3DScreen>();
    Screen->AssignDevice(Device.Get());
  }
  // The screen goes before the device assigned to it, and Engine, being a member, outlasts both.
  ~TScreenFixture() {
    Screen.Reset();
    Device.Reset();
  }
  test::TFakeRenderer* R() { return FakeRenderer(Screen.Get()); }
  test::TFakeEngineScope Engine;
  TRef<TDrawDevice> Device;
  TRef<T3DScreen> Screen;
};

// Each side is rounded on its own: 100 becomes 128, 20 is raised to 32, and 513 needs 1024. The
// scales are one over the padded side, so a pixel position times the scale gives a texture
// coordinate. A side of 0 stays 0 and has a scale of 0, which avoids dividing by zero.
TEST(DeviceTexture, SizeRoundsUpToPowersOfTwoOfAtLeast32) {
  struct TCase {
    TSize size;
    TSize tex;
    double u, v;
  };
  const TCase cases[] = {
      {{100, 20}, {128, 32}, 1.0 / 128, 1.0 / 32},
      {{1, 1}, {32, 32}, 1.0 / 32, 1.0 / 32},
      {{512, 513}, {512, 1024}, 1.0 / 512, 1.0 / 1024},
      {{0, 64}, {0, 64}, 0, 1.0 / 64},
  };
  TScreenFixture f;
  for (const TCase& c : cases) {
    auto t = New<TGradientTexture>(f.Screen.Get());
    t->SetSize(c.size);
    EXPECT_EQ(t->TexSize, c.tex) << c.size.cx << "x" << c.size.cy;
    EXPECT_DOUBLE_EQ(t->UScale, c.u);
    EXPECT_DOUBLE_EQ(t->VScale, c.v);
  }
}

// Follows one texture through its setters, using Uploads for fills and TexturesMade for device
// textures, since a drop is only replaced at the next GetTexture.
TEST(DeviceTexture, DropsAndUploadsAgainOnlyWhenItMust) {
  TScreenFixture f;
  auto t = New<TGradientTexture>(f.Screen.Get());
  t->SetSize({100, 20});
  T3DTexture* first = t->GetTexture();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(t->Uploads, 1);
  EXPECT_EQ(t->GetTexture(), first) << "an uploaded texture is not filled again";
  EXPECT_EQ(t->Uploads, 1);

  // Setting an equal size has to be harmless, or each repeated call would cost a new device
  // texture and upload.
  t->SetSize({100, 20});
  EXPECT_EQ(t->Texture.Get(), first) << "the same size keeps the device texture";

  t->SetTextureType(tt_8bit);
  EXPECT_EQ(t->Texture, nullptr) << "a type change drops it";
  ASSERT_NE(t->GetTexture(), nullptr);
  EXPECT_EQ(t->Uploads, 2);
  EXPECT_EQ(f.R()->TexturesMade, 2);

  // Mip levels: switching on after an upload makes the texture again, once.
  t->SetAnisotropic(true);
  EXPECT_EQ(t->Texture, nullptr);
  ASSERT_NE(t->GetTexture(), nullptr);
  EXPECT_EQ(f.R()->TexturesMade, 3);
  // Switching off does not drop the texture or forget that mips were requested, so switching on
  // again finds nothing to do and TexturesMade stays at 3.
  t->SetAnisotropic(false);
  t->SetAnisotropic(true);
  EXPECT_NE(t->Texture, nullptr) << "mips were already requested";
  EXPECT_EQ(f.R()->TexturesMade, 3);
}

TEST(DeviceTexture, UploadFillsLevelsFromTheTopAndRetriesAfterALockFailure) {
  TScreenFixture f;
  auto t = New<TGradientTexture>(f.Screen.Get());
  t->SetSize({64, 64});
  t->SetAnisotropic(true);
  ASSERT_NE(t->GetTexture(), nullptr);
  auto* tex = static_cast<TFakeTexture*>(t->Texture.Get());
  ASSERT_EQ(tex->GetLevelsCount(), 3);
  // Level 0 got the picture; level 1 averages 2 x 2 blocks: columns 2, 3 and rows 4, 5 of level 0.
  EXPECT_EQ(tex->Level(0)->Pixel(5, 7).B, 5);
  EXPECT_EQ(tex->Level(0)->Pixel(5, 7).G, 7);
  // The shift cuts off the fraction: blue is 10 >> 2 = 2 and green is 18 >> 2 = 4, where the true
  // means are 2.5 and 4.5.
  EXPECT_EQ(tex->Level(1)->Pixel(1, 2).B, (2 + 3 + 2 + 3) >> 2);
  EXPECT_EQ(tex->Level(1)->Pixel(1, 2).G, (4 + 4 + 5 + 5) >> 2);
  EXPECT_EQ(tex->Level(2)->Pixel(0, 0).A, 255);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tex->Level(i)->Unlocks, 1) << "level " << i;

  // A padded texture: its lock rectangle starts at the top, so the picture is upright at row 0.
  auto padded = New<TGradientTexture>(f.Screen.Get());
  padded->SetSize({100, 20});
  ASSERT_NE(padded->GetTexture(), nullptr);
  auto* ptex = static_cast<TFakeTexture*>(padded->Texture.Get());
  // Only the 100 x 20 picture is locked, not the padded 128 x 32 texture around it.
  EXPECT_EQ(ptex->Level(0)->Locks[0], (TRect{0, 0, 100, 20}));
  EXPECT_EQ(ptex->Level(0)->Pixel(99, 19).G, 19);

  // A level that cannot be locked leaves the texture not updated; the next use tries again.
  auto again = New<TGradientTexture>(f.Screen.Get());
  again->SetSize({32, 32});
  // One level is enough here, so the lock failure on level 0 is the only thing that can stop the
  // update.
  f.R()->MipLevels = 1;
  ASSERT_NE(again->GetTexture(), nullptr);
  EXPECT_EQ(again->Uploads, 1);
  // Clearing the flag makes the next GetTexture fill the existing device texture again.
  again->Updated = false;
  static_cast<TFakeTexture*>(again->Texture.Get())->Level(0)->FailLock = true;
  again->GetTexture();
  EXPECT_FALSE(again->Updated);
  static_cast<TFakeTexture*>(again->Texture.Get())->Level(0)->FailLock = false;
  again->GetTexture();
  EXPECT_TRUE(again->Updated);
  // The first upload and the successful retry make two. The refused lock came before
  // DoUpdateTexture, so that attempt was not counted.
  EXPECT_EQ(again->Uploads, 2);
}

TEST(DeviceTexture, PremultipliedUploadSeesAPremultipliedView) {
  TScreenFixture f;
  auto t = New<TGradientTexture>(f.Screen.Get());
  t->SetSize({32, 32});
  t->SetPremultipled(true);
  ASSERT_NE(t->GetTexture(), nullptr);
  EXPECT_EQ(t->LastFormat, PF_PREMULBGRA8);
  EXPECT_TRUE(t->Texture->Premultiplied);
  // The change reaches the device texture that already exists, without another GetTexture in
  // between.
  t->SetPremultipled(false);
  EXPECT_FALSE(t->Texture->Premultiplied);
}

TEST(MipLevel, AveragesBlocksByShiftingAndResizesOtherwise) {
  // Detach gives up the reference held by the returned bitmap and Adopt takes it over, so
  // ownership moves to the new type.
  auto make = [](int32_t w, int32_t h, TPixelFormat* pf) {
    return TRef<TSysBitmap>::Adopt(static_cast<TSysBitmap*>(AllocDefBitmap(w, h, pf).Detach()));
  };
  auto s = make(2, 2, PF_BGRA8);
  auto d = make(1, 1, PF_BGRA8);
  // 1 + 2 + 3 + 5 = 11: a shift gives 2 where rounding would give 3.
  s->Pixels32[0][0] = TFColorA{1, 0, 255, 255};
  s->Pixels32[0][1] = TFColorA{2, 0, 255, 255};
  s->Pixels32[1][0] = TFColorA{3, 0, 255, 255};
  s->Pixels32[1][1] = TFColorA{5, 0, 255, 255};
  MakeMipLevel(s.Get(), d.Get());
  EXPECT_EQ(d->Pixels32[0][0].B, 2);
  // Four times 255 is 1020, and 1020 >> 2 gives 255 again. A sum kept in one byte would wrap to
  // 252 and yield 63.
  EXPECT_EQ(d->Pixels32[0][0].R, 255);

  auto wide = make(3, 1, PF_BGRA8);
  for (int x = 0; x < 3; ++x) wide->Pixels32[0][x] = TFColorA{100, 100, 100, 255};
  auto one = make(1, 1, PF_BGRA8);
  MakeMipLevel(wide.Get(), one.Get());
  EXPECT_EQ(one->Pixels32[0][0].G, 100) << "not a 2:1 pair: resized";

  test::TStdOutCapture out;
  auto other = make(1, 1, PF_PREMULBGRA8);
  other->Pixels32[0][0] = TFColorA{9, 9, 9, 9};
  MakeMipLevel(s.Get(), other.Get());
  EXPECT_TRUE(out.Contains("Assertion"));
  EXPECT_EQ(other->Pixels32[0][0].B, 9) << "mismatched formats are left alone";
}

// Each refusal of the target costs one eviction pass, after which creation is tried again. One
// refusal leaves textures 0 to 3, two leave 0 and 1, and three leave only 0. With nine refusals
// the halving runs out at one texture and GetTexture gives null.
TEST(DeviceTexture, RenderTargetOutOfMemoryEvictsOrdinaryTexturesByHalves) {
  struct TCase {
    int refusals;
    int keptFrom;  // textures with index below this keep their device texture
    bool made;
  };
  // Eight managed textures: the first pass drops 4..7, the second 2..3, the third 1; index 0 stays.
  const TCase cases[] = {{1, 4, true}, {2, 2, true}, {3, 1, true}, {9, 1, false}};
  for (const TCase& c : cases) {
    TScreenFixture f;
    std::vector<TRef<TGradientTexture>> textures;
    for (int i = 0; i < 8; ++i) {
      textures.push_back(New<TGradientTexture>(f.Screen.Get()));
      textures.back()->SetSize({32, 32});
      ASSERT_NE(textures.back()->GetTexture(), nullptr);
    }
    auto rt = New<TGradientTexture>(f.Screen.Get());
    rt->SetTextureType(tt_RenderTarget);
    rt->SetSize({64, 64});
    // Set only after the eight ordinary textures have their device copies, so that there is
    // something to evict.
    f.R()->RefuseTargets = c.refusals;
    EXPECT_EQ(rt->GetTexture() != nullptr, c.made) << c.refusals;
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(textures[i]->Texture != nullptr, i < c.keptFrom) << c.refusals << " refusals, texture " << i;
    EXPECT_EQ(rt->Uploads, 0) << "render targets are not filled";
  }
}

// On a screen without a device, textures and shaders give null and the vertex buffer ignores
// triangles, so callers can run the same paint calls without crashing or collecting anything.
TEST(DeviceTexture, NothingWithoutAUsableRenderer) {
  test::TFakeEngineScope engine;
  auto screen = New<T3DScreen>();  // never bound
  auto t = New<TGradientTexture>(screen.Get());
  t->SetSize({32, 32});
  EXPECT_EQ(t->GetTexture(), nullptr);
  auto shader = New<TShader>(screen.Get(), std::string("x"), bf_Alpha, 1);
  EXPECT_EQ(shader->GetOperator(), nullptr);
  auto vb = New<TVertexBuffer>(screen.Get());
  TCustomTexture* none[1] = {t.Get()};
  vb->BeginPaint(none, 1);
  vb->AddTriangle3D2({}, {}, {}, {}, {}, {}, {}, {}, {});
  EXPECT_EQ(vb->TriCount, 0);
}

// Coordinates are given in pixels and scaled by each texture's own padded size. The first corner
// has 16 / 32 = 0.5 in texture 0, 16 / 64 = 0.25 in texture 1, and 64 / 128 with 16 / 32 in
// texture 2. All three sets travel in the same three vertices, so there is one draw.
TEST(VertexBuffer, SlicedTriangleCarriesEveryTexturesCoordinatesInOneTriangle) {
  TScreenFixture f;
  f.Screen->BeginScene();
  std::vector<TRef<TGradientTexture>> t;
  const TSize sizes[3] = {{32, 32}, {64, 64}, {100, 20}};
  for (TSize s : sizes) {
    t.push_back(New<TGradientTexture>(f.Screen.Get()));
    t.back()->SetSize(s);
  }
  TCustomTexture* list[3] = {t[0].Get(), t[1].Get(), t[2].Get()};
  auto vb = New<TVertexBuffer>(f.Screen.Get());
  vb->BeginPaint(list, 3);
  const TFloatPoint a[3] = {{16, 16}, {16, 16}, {64, 16}};
  const TFloatPoint b[3] = {{32, 0}, {32, 0}, {128, 0}};
  const TFloatPoint c[3] = {{0, 32}, {0, 32}, {0, 32}};
  vb->AddSlicedTriangle(a, b, c, {1, 2, 0}, {3, 4, 0}, {5, 6, 0}, {}, {}, {}, 3);
  EXPECT_EQ(vb->TriCount, 1);
  vb->EndPaint();
  ASSERT_EQ(f.R()->Draws.size(), 1u);
  const test::TDrawCall& d = f.R()->Draws[0];
  EXPECT_EQ(d.Triangles, 1);
  EXPECT_EQ(d.TextureCount, 3);
  ASSERT_EQ(d.Vertices.size(), 3u);
  EXPECT_TRUE(Same(d.Vertices[0].TexCoords[0], TFloatPoint{0.5f, 0.5f}));
  EXPECT_TRUE(Same(d.Vertices[0].TexCoords[1], TFloatPoint{0.25f, 0.25f}));
  EXPECT_TRUE(Same(d.Vertices[0].TexCoords[2], TFloatPoint{0.5f, 0.5f}));
  EXPECT_TRUE(Same(d.Vertices[1].TexCoords[2], TFloatPoint{1.0f, 0.0f}));
  EXPECT_EQ(d.Vertices[2].Position.X, 5);
  EXPECT_EQ(d.Vertices[2].Position.Y, 6);

  test::TStdOutCapture out;
  // The paint is opened with two textures, so a triangle carrying coordinates for three has to be
  // reported.
  vb->BeginPaint(list, 2);
  vb->AddSlicedTriangle(a, b, c, {}, {}, {}, {}, {}, {}, 3);  // more than the paint's textures
  EXPECT_TRUE(out.Contains("Assertion"));
  f.Screen->EndScene(false);
}

// A single texture takes BASE2, or BASE1 once colours are used. Premultiplied textures change both
// the shader and the source blend factor, which becomes bf_One because their colours already
// contain the alpha.
TEST(VertexBuffer, PaintPicksTheShaderByTexturesColoursAndPremultiplication) {
  struct TCase {
    const char* what;
    int textures;
    bool useColors;
    bool premultiplied;
    uint8_t alpha;
    const char* shader;
    TSrcBlendFactor blend;
  };
  const TCase cases[] = {
      {"one opaque texture: alpha", 1, false, false, 255, BASE2, bf_Alpha},
      {"one texture with colours", 1, true, false, 255, BASE1, bf_Alpha},
      {"premultiplied", 1, false, true, 255, BASEPREM1, bf_One},
      {"two textures", 2, false, false, 255, BASE1 /* UseAlpha alone does not matter */, bf_Alpha},
      {"no textures", 0, false, false, 255, BASE4, bf_Alpha},
  };
  for (const TCase& c : cases) {
    TScreenFixture f;
    f.Screen->BeginScene();
    auto t1 = New<TGradientTexture>(f.Screen.Get());
    auto t2 = New<TGradientTexture>(f.Screen.Get());
    for (auto* t : {t1.Get(), t2.Get()}) {
      t->SetSize({32, 32});
      t->SetPremultipled(c.premultiplied);
      t->Alpha = c.alpha;
    }
    TCustomTexture* list[2] = {t1.Get(), t2.Get()};
    auto vb = New<TVertexBuffer>(f.Screen.Get());
    vb->UseAlpha = c.textures != 2;  // two textures without alpha draw with flags 1
    vb->UseColors = c.useColors;
    vb->BeginPaint(list, c.textures);
    vb->AddTriangle3D2({}, {}, {}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {}, {}, {});
    vb->EndPaint();
    ASSERT_EQ(f.R()->Draws.size(), 1u) << c.what;
    // Two textures are checked against BASE3, whatever the row's shader column holds.
    const char* expected = c.textures == 2 ? BASE3 : c.shader;
    EXPECT_EQ(f.R()->Draws[0].Shader, expected) << c.what;
    EXPECT_EQ(f.R()->Draws[0].Blend, c.blend) << c.what;
    f.Screen->EndScene(false);
  }
}

// With room for two triangles, five of them go out as draws of 2, 2 and 1. The first two draws
// come from the buffer filling up and the last from EndPaint, so the third draw starts with the
// triangle at X = 4.
TEST(VertexBuffer, FullBufferWithOneTextureFlushesItself) {
  TScreenFixture f;
  f.Screen->BeginScene();
  auto t = New<TGradientTexture>(f.Screen.Get());
  t->SetSize({32, 32});
  TCustomTexture* list[1] = {t.Get()};
  auto vb = New<TVertexBuffer>(f.Screen.Get());
  vb->SetCount(2, 1);
  vb->BeginPaint(list, 1);
  for (int i = 0; i < 5; ++i) vb->AddTriangle3D2({}, {}, {}, {float(i), 0, 0}, {}, {}, {}, {}, {});
  vb->EndPaint();
  ASSERT_EQ(f.R()->Draws.size(), 3u);
  EXPECT_EQ(f.R()->Draws[0].Triangles, 2);
  EXPECT_EQ(f.R()->Draws[2].Triangles, 1);
  EXPECT_EQ(f.R()->Draws[2].Vertices[0].Position.X, 4);

  // Two textures cannot be split across draws: an assertion, and the triangle is not written.
  auto t2 = New<TGradientTexture>(f.Screen.Get());
  t2->SetSize({32, 32});
  TCustomTexture* two[2] = {t.Get(), t2.Get()};
  vb->BeginPaint(two, 2);
  test::TStdOutCapture out;
  for (int i = 0; i < 3; ++i) vb->AddTriangle3D2({}, {}, {}, {}, {}, {}, {}, {}, {});
  EXPECT_TRUE(out.Contains("Assertion"));
  // The two triangles that fitted are still there, and the third left the count unchanged.
  EXPECT_EQ(vb->TriCount, 2);
  f.Screen->EndScene(false);
}

}  // namespace
}  // namespace orv
