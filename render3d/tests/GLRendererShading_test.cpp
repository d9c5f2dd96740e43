// Shaders and textures as the renderer uses them: the three blend modes on the scene target, the
// pipeline following the format of the bound target, and uploads from other threads reaching the
// texture when the next scene starts.

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "render3d/BaseShaders.h"
#include "render3d/Dev3DCore.h"
#include "render3d/gl/GLApi.h"
#include "render3d/gl/GLRenderer.h"
#include "render3d/gl/GLShader.h"
#include "render3d/gl/GLTexture.h"
#include "testsupport/DevicePictures.h"

namespace orv {
namespace {

// Draws small frames through the OpenGL renderer on an offscreen device and checks the resulting
// pixels, the shader's pipeline and the texture contents. SetUp starts SDL video and takes the
// engine, and each test then gets its renderer from Offscreen. The two drawing tests call Prepare
// after BeginScene, because it clears the bound target and sets the matrices that let Quad work in
// pixels. Results are read with SurfacePixel, or by a direct GL read while the renderer's context
// is current. The device is kept in the fixture, so it outlives the renderer that a test holds
// locally.
class GLRendererShadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Engine = _3DEngine();
    ASSERT_NE(Engine, nullptr);
  }

  // The cast gives null when the engine's renderer is not a TGLRenderer, so callers check the
  // result first. A further call replaces Device, and with it the fixture's hold on the earlier
  // device.
  TRef<TGLRenderer> Offscreen(int32_t w, int32_t h) {
    Device = Engine->AllocOffscreenDevice(w, h);
    TRef<T3DRenderer> r = Engine->CreateRenderer(Device.Get(), TRendererParams{});
    return TRef<TGLRenderer>(dynamic_cast<TGLRenderer*>(r.Get()));
  }

  // Clears the current target to the colour and maps target pixels (y down) to clip space.
  static void Prepare(T3DRenderer* r, const TFColorA& c) {
    const TSize size = r->GetRenderTarget()->GetSize();
    const TRect all{0, 0, size.cx, size.cy};
    r->SetClipCube(all, 0, 1);
    ASSERT_TRUE(r->Clear(std::span<const TRect>(&all, 1), 1, c, 0, TClearFlags{cf_BackBuffer}));
    // Points are row vectors, so the translation sits in the last row. On an 8 × 8 target x = 2
    // becomes 2 · 0.25 − 1 = −0.5, and y = 2 becomes −2 · 0.25 + 1 = 0.5, which puts row 0 at the
    // top.
    r->SetMatrix(mt_World, TTransformMatrix{{2.0f / float(size.cx), 0, 0, 0, 0, -2.0f / float(size.cy), 0, 0,
                                             0, 0, 1, 0, -1, 1, 0, 1}});
    r->SetMatrix(mt_View, IDENTITYMATRIX);
    r->SetMatrix(mt_Projection, IDENTITYMATRIX);
  }

  // A quad over pixels (l, t)–(r, b) in one colour, texture coordinates 0 to 1.
  static TRef<T3DVertexList> Quad(T3DRenderer* r, float l, float t, float rt, float b, const TFColorA& c) {
    TRef<T3DVertexList> list = r->CreateVertexList(4, TVertexFormat{vf_Color}, 1);
    std::vector<TVertexParams> v(4, TVertexParams{});
    // Left top, left bottom, right top, right bottom: in this strip order the four corners make
    // two triangles sharing one diagonal, hence the 2 primitives given to SetRenderUsage.
    const float xy[4][4] = {{l, t, 0, 0}, {l, b, 0, 1}, {rt, t, 1, 0}, {rt, b, 1, 1}};
    for (int i = 0; i < 4; ++i) {
      v[size_t(i)].Position = T3DPoint{xy[i][0], xy[i][1], 0};
      v[size_t(i)].TexCoords[0] = TFloatPoint{xy[i][2], xy[i][3]};
      v[size_t(i)].Color = c;
    }
    list->SetItems(0, v, 0, 4);
    list->SetRenderUsage(0, 2, pt_TriangleStrip);
    return list;
  }

  T3DEngine* Engine = nullptr;
  TRef<TRendererDevice> Device;
};

TEST_F(GLRendererShadingTest, BlendModesOnAWhiteScene) {
  struct TCase {
    TSrcBlendFactor Blend;
    TFColorA Source;  // blue, green, red, alpha
    TFColorA Want;
  };
  // With alpha 128, white keeps 255 · 127 / 255 = 127 of green and blue, while red gives 128 + 127
  // = 255. Alpha must also end at 128 + 127 = 255, so the source alpha may not be multiplied by
  // itself.
  const TCase cases[] = {
      {bf_Alpha, TFColorA{0, 0, 255, 128}, TFColorA{127, 127, 255, 255}},   // straight alpha over white
      {bf_One, TFColorA{0, 0, 128, 128}, TFColorA{127, 127, 255, 255}},     // premultiplied: the same
      {bf_Bokeh, TFColorA{0, 0, 255, 128}, TFColorA{0, 0, 255, 128}},       // replaces the pixel
      {bf_Alpha, TFColorA{200, 100, 50, 0}, TFColorA{255, 255, 255, 255}},  // alpha 0 leaves it
  };
  for (const TCase& c : cases) {
    TRef<TGLRenderer> r = Offscreen(8, 8);
    ASSERT_TRUE(r);
    TRef<TDrawOperator> op = r->CreateDrawOperator(BASE4, c.Blend, 1);
    ASSERT_TRUE(r->BeginScene());
    Prepare(r.Get(), TFColorA{255, 255, 255, 255});
    TRef<T3DVertexList> quad = Quad(r.Get(), 2, 2, 6, 6, c.Source);
    ASSERT_TRUE(r->DrawPrimitive({}, 0, quad.Get(), op.Get()));
    r->EndScene();
    T3DSurface* back = nullptr;
    ASSERT_TRUE(r->GetBackBuffer(back));
    // The quad covers pixels 2 to 5 both ways, so (3, 3) lies inside it and (7, 7) still shows the
    // clear colour.
    const TFColorA in = test::SurfacePixel(back, 3, 3);
    const TFColorA out = test::SurfacePixel(back, 7, 7);
    EXPECT_NEAR(in.R, c.Want.R, 1) << int(c.Blend);
    EXPECT_NEAR(in.G, c.Want.G, 1) << int(c.Blend);
    EXPECT_NEAR(in.B, c.Want.B, 1) << int(c.Blend);
    EXPECT_NEAR(in.A, c.Want.A, 1) << int(c.Blend);
    EXPECT_EQ(out.G, 255);
  }
}

TEST_F(GLRendererShadingTest, PipelineFollowsTheBoundTargetFormat) {
  TRef<TGLRenderer> r = Offscreen(8, 8);
  ASSERT_TRUE(r);
  TRef<T3DTexture> wide = r->CreateTexture(tt_RT64bit, TSize{8, 8}, TSize{8, 8}, false);
  TRef<T3DTexture> narrow = r->CreateTexture(tt_RenderTarget, TSize{8, 8}, TSize{8, 8}, false);
  TRef<TDrawOperator> op = r->CreateDrawOperator(BASE4, bf_Alpha, 1);
  auto* shader = dynamic_cast<TGLShader*>(op->Shader.Get());
  ASSERT_NE(shader, nullptr);
  TRef<T3DVertexList> quad = Quad(r.Get(), 0, 0, 8, 8, TFColorA{40, 80, 160, 255});

  ASSERT_TRUE(r->BeginScene());
  // Holding references to the earlier pipelines keeps their addresses from being reused, so a
  // different pointer really means a different pipeline.
  std::vector<TRef<TGLPipeline>> built{shader->Pipeline};
  // The two formats alternate, so each pass begins with a change of format; the second draw in a
  // pass has nothing to rebuild.
  for (T3DTexture* target : {wide.Get(), narrow.Get(), wide.Get(), narrow.Get()}) {
    ASSERT_TRUE(r->SetRenderTarget(target->GetSurface(0), true));
    Prepare(r.Get(), TFColorA{0, 0, 0, 255});
    ASSERT_TRUE(r->DrawPrimitive({}, 0, quad.Get(), op.Get()));
    TRef<TGLPipeline> p = shader->Pipeline;
    EXPECT_NE(p.Get(), built.back().Get()) << "a switch of format rebuilds";
    EXPECT_EQ(p->Descriptor.Wide, target == wide.Get());
    ASSERT_TRUE(r->DrawPrimitive({}, 0, quad.Get(), op.Get()));
    EXPECT_EQ(shader->Pipeline.Get(), p.Get()) << "the same target keeps it";
    built.push_back(p);
  }
  r->SetRenderTarget(nullptr, true);
  r->EndScene();

  // Both targets hold the colour: the 64-bit one reads back in 8 bits per channel.
  for (T3DTexture* target : {wide.Get(), narrow.Get()}) {
    const TFColorA c = test::SurfacePixel(target->GetSurface(0), 4, 4);
    EXPECT_EQ(c.B, 40);
    EXPECT_EQ(c.G, 80);
    EXPECT_EQ(c.R, 160);
    EXPECT_EQ(target->GetSurface(0)->GetPixelFormat(), target == wide.Get() ? PF_BGRA16 : PF_BGRA8);
  }
}

TEST_F(GLRendererShadingTest, TexturesOfTheRenderer) {
  TRef<TGLRenderer> r = Offscreen(8, 8);
  ASSERT_TRUE(r);
  // The chains stop short of 1 × 1: 128 × 64 halved six times ends at 2 × 1 with 7 levels, and
  // 4096 halved eight times ends at 16 with 9.
  EXPECT_EQ(r->CreateTexture(tt_Managed, TSize{100, 60}, TSize{128, 64}, true)->GetLevelsCount(), 7);
  EXPECT_EQ(r->CreateTexture(tt_Managed, TSize{4096, 4096}, TSize{4096, 4096}, true)->GetLevelsCount(), 9);
  EXPECT_EQ(r->CreateVolumeTexture(4, 4, 2)->TextureType, tt_Volume);

  // A decoder thread unlocks; the pixels are in the texture once the next scene starts.
  TRef<T3DTexture> t = r->CreateTexture(tt_8bit, TSize{32, 32}, TSize{32, 32}, false);
  auto* g = dynamic_cast<TGLTex*>(t.Get());
  ASSERT_NE(g, nullptr);
  TRef<TSysBitmap> zero = t->GetSurface(0)->Lock(TRect{0, 0, 32, 32}, false);
  ASSERT_TRUE(zero);  // a new lock's bytes are zero
  ASSERT_TRUE(t->GetSurface(0)->Unlock(zero));
  bool unlocked = false;
  std::thread worker([&] {
    T3DSurface* s = t->GetSurface(0);
    TRef<TSysBitmap> b = s->Lock(TRect{10, 10, 20, 15}, false);
    if (!b) return;
    // The locked rectangle is 10 bytes wide and 5 rows high, and its rows get the values 100 to
    // 104, so a shifted or reordered row shows up in the checks.
    for (int32_t y = 0; y < 5; ++y) std::memset(b->ScanLines[size_t(y)], 100 + y, 10);
    unlocked = s->Unlock(b);
  });
  worker.join();
  ASSERT_TRUE(unlocked);
  ASSERT_TRUE(r->BeginScene());
  std::vector<uint8_t> px(32 * 32, 0);
  glBindTexture(GL_TEXTURE_2D, g->Texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, px.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  r->EndScene();
  // First and last written texels, then the neighbours just below and just right: the rectangle's
  // bottom 15 and right 20 are exclusive, so those two keep the zeros of the first upload.
  EXPECT_EQ(px[10 * 32 + 10], 100);
  EXPECT_EQ(px[14 * 32 + 19], 104);
  EXPECT_EQ(px[15 * 32 + 19], 0);
  EXPECT_EQ(px[14 * 32 + 20], 0);
}

}  // namespace
}  // namespace orv
