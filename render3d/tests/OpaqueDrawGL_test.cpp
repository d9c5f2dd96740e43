// Opaque pictures written without blending, on the OpenGL back end (SDL's offscreen driver,
// llvmpipe): every frame is compared pixel for pixel with the same drawing blended, for opaque and
// translucent vertices, the three blend factors, quads of the 3D screen placed in several ways and
// tiled images. One test pins that the write really happens, and where the renderer keeps blending.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "imaging/SysBitmap.h"
#include "render3d/BaseShaders.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/Dev3DExt2.h"
#include "render3d/gl/GLRenderer.h"
#include "testsupport/DevicePictures.h"

namespace orv {
namespace {

// Smooth in both directions, every pixel opaque unless Alpha says otherwise.
TFColorA Picture(int32_t x, int32_t y, uint8_t alpha = 255) {
  // The products wrap at 256, so a channel jumps where it overflows: x * 7 reaches 259 at x = 37
  // and starts again at 3. A 37 x 23 picture ends just before that, at 252 and 242, while the 600
  // x 300 one has many such hard edges for the filtering to agree on.
  return TFColorA{uint8_t(x * 7 % 256), uint8_t(y * 11 % 256), uint8_t((x * 3 + y * 5) % 256), alpha};
}

::testing::AssertionResult SameFrame(TSysBitmap* actual, TSysBitmap* blended, const std::string& name) {
  // A frame that could not be read fails the comparison with a message before either pointer is
  // used.
  if (!actual || !blended) return ::testing::AssertionFailure() << "no frame";
  // The blended frame serves as the formula, so it is the reference and the other one is judged
  // against it.
  return test::MatchesFormula(actual, [&](int32_t x, int32_t y) { return test::PixelAt(blended, x, y); },
                              name, {});
}

class OpaqueDrawGL : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL counts subsystem starts, so repeating this for each test just adds to the count once
    // video is up. It comes before the engine is asked for.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Engine = D3D();
    ASSERT_NE(Engine, nullptr);
  }

  TRef<TGLRenderer> Offscreen(int32_t w, int32_t h) {
    // Each call replaces the device held by the fixture, so callers let go of their renderer
    // before asking for another.
    Device = Engine->AllocOffscreenDevice(w, h);
    TRef<T3DRenderer> r = Engine->CreateRenderer(Device.Get(), TRendererParams{});
    // A renderer of another class becomes a null reference here, which the tests catch with
    // ASSERT_TRUE(r).
    return TRef<TGLRenderer>(dynamic_cast<TGLRenderer*>(r.Get()));
  }

  // A texture of W x H pixels of the picture (or of one colour).
  static TRef<T3DTexture> Texture(T3DRenderer* r, int32_t w, int32_t h, const TFColorA* one = nullptr) {
    TRef<T3DTexture> t = r->CreateTexture(tt_Managed, TSize{w, h}, TSize{w, h}, false);
    TRef<TSysBitmap> b = t->GetSurface(0)->Lock(TRect{0, 0, w, h}, false);
    if (!b) return nullptr;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) b->Pixels32[y][x] = one ? *one : Picture(x, y);
    t->GetSurface(0)->Unlock(b);
    // Near coordinate 0 a sample lies left of the first texel's centre and bilinear filtering
    // reaches one texel further. Clamping repeats the edge there, where wrapping would mix in the
    // opposite side.
    t->SetAddressMode(tam_Clamp, tam_Clamp);
    t->SetFiltering(tf_Bilinear);
    return t;
  }

  // Two colours of background on the current target, then target pixels (y down) as the space.
  static void Background(T3DRenderer* r) {
    // The size comes from whatever target is set now, so a change of target has to come before
    // this call.
    const TSize size = r->GetRenderTarget()->GetSize();
    const TRect all{0, 0, size.cx, size.cy}, band{0, 0, size.cx, size.cy / 3};
    r->SetClipCube(all, 0, 1);
    r->Clear(std::span<const TRect>(&all, 1), 1, TFColorA{140, 90, 40, 255}, 0, TClearFlags{cf_BackBuffer});
    // The second clear overwrites the top third of the first, rows 0 to 9 on a 32 x 32 target, so
    // blending is seen against two different colours.
    r->Clear(std::span<const TRect>(&band, 1), 1, TFColorA{30, 200, 220, 255}, 0, TClearFlags{cf_BackBuffer});
    // Points are row vectors with the translation in the last row: x becomes 2x / width - 1 and y
    // becomes 1 - 2y / height. On a 32 x 32 target (2, 2) lands at (-0.875, 0.875), and the minus
    // sign turns y downwards. View and projection stay identity so that nothing else moves the
    // points.
    r->SetMatrix(mt_World, TTransformMatrix{{2.0f / float(size.cx), 0, 0, 0, 0, -2.0f / float(size.cy), 0, 0,
                                             0, 0, 1, 0, -1, 1, 0, 1}});
    r->SetMatrix(mt_View, IDENTITYMATRIX);
    r->SetMatrix(mt_Projection, IDENTITYMATRIX);
  }

  // Four overlapping triangles of different tints on a 32 x 32 target, texture coordinates following
  // the position.
  static TRef<T3DVertexList> Triangles(T3DRenderer* r, const uint8_t (&alpha)[4]) {
    const float xy[4][3][2] = {{{2, 2}, {28, 2}, {2, 28}},
                               {{6, 6}, {30, 10}, {10, 30}},
                               {{12, 4}, {31, 4}, {31, 20}},
                               {{0, 16}, {16, 31}, {0, 31}}};
    // The zero alphas are placeholders; each vertex takes its alpha from the argument instead.
    const TFColorA tint[4] = {{255, 255, 255, 0}, {255, 128, 128, 0}, {128, 255, 128, 0}, {128, 128, 255, 0}};
    std::vector<TVertexParams> v;
    for (int32_t t = 0; t < 4; ++t)
      for (const auto& p : xy[t]) {
        TVertexParams q{};
        q.Position = T3DPoint{p[0], p[1], 0};
        q.TexCoords[0] = TFloatPoint{p[0] / 32, p[1] / 32};
        // All three vertices of a triangle share one alpha, so a triangle is opaque or translucent
        // as a whole and neighbours of equal opacity form a run. The overlaps make the drawing
        // order of the runs visible.
        q.Color = TFColorA{tint[t].B, tint[t].G, tint[t].R, alpha[t]};
        v.push_back(q);
      }
    TRef<T3DVertexList> list = r->CreateVertexList(12, TVertexFormat{vf_Color}, 1);
    list->SetItems(0, v, 0, 12);
    // Four triangles of three vertices each use up the 12 items.
    list->SetRenderUsage(0, 4, pt_TriangleList);
    return list;
  }

  T3DEngine* Engine = nullptr;
  TRef<TRendererDevice> Device;
};

TEST_F(OpaqueDrawGL, WrittenRunsDrawWhatBlendingDraws) {
  struct TProgram {
    const char* Text;
    TSrcBlendFactor Blend;
    bool Textured;
  } programs[] = {
      {BASE1, bf_Alpha, true}, {BASEPREM1, bf_One, true}, {BASE1, bf_Bokeh, true}, {BASE4, bf_Alpha, false}};
  // The four alphas belong to the triangles in drawing order. The rows cover a single run, a
  // change at every triangle, and an opaque pair between translucent neighbours. The all-opaque
  // row has to stay first, because its frame supplies the colour that the later rows are compared
  // with.
  struct TVertices {
    const char* What;
    uint8_t Alpha[4];
  } vertices[] = {{"all opaque", {255, 255, 255, 255}},
                  {"all translucent", {128, 128, 128, 128}},
                  {"alternating", {255, 128, 255, 64}},
                  {"two opaque in a row", {64, 255, 255, 128}}};
  TRef<TGLRenderer> r = Offscreen(32, 32);
  ASSERT_TRUE(r);
  TRef<T3DTexture> texture = Texture(r.Get(), 16, 16);
  ASSERT_TRUE(texture);
  for (const TProgram& p : programs) {
    TRef<TDrawOperator> op = r->CreateDrawOperator(p.Text, p.Blend, 1);
    ASSERT_TRUE(op);
    TFColorA opaqueInside{};
    for (const TVertices& v : vertices) {
      const std::string name =
          "OpaqueRuns" + std::to_string(int(p.Blend)) + (p.Textured ? "T" : "C") + v.What;
      SCOPED_TRACE(name);
      TRef<T3DVertexList> list = Triangles(r.Get(), v.Alpha);
      T3DTexture* textures[1] = {texture.Get()};
      // BASE4 draws from vertex colour alone, so it gets a texture count of 0 although the array
      // is passed all the same.
      const int32_t count = p.Textured ? 1 : 0;
      TRef<TSysBitmap> frames[2];
      // Pass 0 draws blended and pass 1 through the vertex alpha call, with the same renderer,
      // list and operator, so the call is the one difference between the frames.
      for (int32_t written = 0; written < 2; ++written) {
        ASSERT_TRUE(r->BeginScene());
        // Both passes need a fresh background, since a blended pixel depends on what was there
        // before.
        Background(r.Get());
        ASSERT_TRUE(written ? r->DrawVertexAlphaPrimitive(textures, count, list.Get(), op.Get())
                            : r->DrawPrimitive(textures, count, list.Get(), op.Get()));
        r->EndScene();
        T3DSurface* back = nullptr;
        ASSERT_TRUE(r->GetBackBuffer(back));
        // The picture is copied out before the next pass draws over the back buffer.
        frames[written] = test::ReadBack(back);
      }
      EXPECT_TRUE(SameFrame(frames[1].Get(), frames[0].Get(), name));
      // Inside the last triangle only: where its vertices are not opaque, it still blends.
      const TFColorA inside = test::PixelAt(frames[1].Get(), 3, 29);
      // Equal frames alone would also pass if both calls ignored vertex alpha. A translucent last
      // triangle must therefore differ from the opaque colour kept from the first row.
      if (v.Alpha[3] == 255)
        opaqueInside = inside;
      else
        EXPECT_NE(inside, opaqueInside);
    }
  }
}

// Texels of alpha 0 under opaque vertices: a caller that says vertex alpha is all there is gets
// them written. Where the renderer must not take that word, it blends them away.
TEST_F(OpaqueDrawGL, RunsAreWrittenOnlyWhereTheRendererMayTakeTheWord) {
  // These texels break the promise that vertex alpha is all there is, which makes the two ways
  // tell apart: written, the pixel becomes this colour with its alpha of 0; blended, the
  // background stays.
  const TFColorA clear{10, 20, 200, 0};
  struct TCase {
    const char* What;
    bool VertexAlpha, Forced, Wide;
    bool Written;
  } cases[] = {
      {"vertex alpha is all there is", true, false, false, true},
      {"drawn as a primitive", false, false, false, false},
      {"a program forced with SetShader", true, true, false, false},
      {"a half-float target", true, false, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TRef<TGLRenderer> r = Offscreen(32, 32);
    ASSERT_TRUE(r);
    TRef<T3DTexture> texture = Texture(r.Get(), 16, 16, &clear);
    TRef<T3DTexture> wide = r->CreateTexture(tt_RT64bit, TSize{32, 32}, TSize{32, 32}, false);
    TRef<TDrawOperator> op = r->CreateDrawOperator(BASE1, bf_Alpha, 1);
    const uint8_t opaque[4] = {255, 255, 255, 255};
    // The first triangle is tinted white, so a written pixel keeps the texel's exact value.
    TRef<T3DVertexList> list = Triangles(r.Get(), opaque);
    T3DTexture* textures[1] = {texture.Get()};
    ASSERT_TRUE(r->BeginScene());
    if (c.Wide) {
      // The wide target must be set before Background, which clears and measures the current one.
      ASSERT_TRUE(r->SetRenderTarget(wide->GetSurface(0), true));
    }
    Background(r.Get());
    // The forced program is the very operator the draw passes anyway, so the forcing itself is
    // what makes the renderer blend.
    if (c.Forced) r->SetShader(op.Get());
    ASSERT_TRUE(c.VertexAlpha ? r->DrawVertexAlphaPrimitive(textures, 1, list.Get(), op.Get())
                              : r->DrawPrimitive(textures, 1, list.Get(), op.Get()));
    // The forcing ends before the operator is released at the end of the case.
    r->SetShader(nullptr);
    if (c.Wide) r->SetRenderTarget(nullptr, true);
    r->EndScene();
    T3DSurface* back = nullptr;
    ASSERT_TRUE(r->GetBackBuffer(back));
    // Pixel (3, 12) is covered by the first triangle alone and lies below the top band, so the
    // expected background is the first clear colour.
    const TFColorA px = test::SurfacePixel(c.Wide ? wide->GetSurface(0) : back, 3, 12);
    const TFColorA background{140, 90, 40, 255};
    EXPECT_EQ(px, c.Written ? clear : background);
  }
}

// Every pixel of the picture, opaque; the maker's word on it as the case says.
class TPictureTexture : public TCustomTexture {
 public:
  // Opaque is a claim about the pixels, not something derived from them; DoUpdateTexture keeps it
  // true by using the default alpha of 255.
  TPictureTexture(T3DScreen* screen, bool opaque) : TCustomTexture(screen) { Opaque = opaque; }
  void DoUpdateTexture(TSysBitmap* bitmap) override {
    for (int32_t y = 0; y < bitmap->Height; ++y)
      for (int32_t x = 0; x < bitmap->Width; ++x) bitmap->Pixels32[y][x] = Picture(x, y);
  }
};

// A frame of the screen: two colours of background, the drawing in target pixels, read back.
TRef<TSysBitmap> ScreenFrame(T3DScreen* screen, int32_t w, int32_t h, const std::function<void()>& draw) {
  screen->BeginScene();
  // The check follows BeginScene, and the scene is closed on this path too. The null result then
  // fails the caller's assertion.
  if (!screen->GetInited()) {
    screen->EndScene(false);
    return nullptr;
  }
  screen->Clear(TFColorA{140, 90, 40, 255}, false);
  // Just the left half of the top third gets the second colour, 40 x 18 pixels on an 80 x 56
  // target, so backgrounds change in both directions.
  screen->ClearEx(TFColorA{30, 200, 220, 255}, TRect{0, 0, w / 2, h / 3});
  const TRect all{0, 0, w, h};
  screen->SetScreenState(TScreenState{all, {0, 0, float(w), float(h)}, {float(w), float(h)}, {0, 0}, 0, 0});
  draw();
  screen->EndScene(false);
  T3DSurface* back = nullptr;
  if (!screen->Renderer->GetBackBuffer(back)) return nullptr;
  return test::ReadBack(back);
}

// A 37 x 23 picture (padded to 64 x 32) drawn by DrawQuad, and the same frame with the screen's own
// program forced on the renderer, which then blends every pixel.
TEST_F(OpaqueDrawGL, ScreenQuadsDrawWhatBlendingDraws) {
  // The axes are the steps on the target for one picture pixel. The mirrored case runs from x =
  // 70.2 back to 70.2 - 37 * 1.8 = 3.6, which still fits the 80 pixels.
  struct TCase {
    const char* What;
    T3DPoint Origin;
    T3DVector AxisX, AxisY;
    uint8_t Alpha;
    bool Premultiplied;
  } cases[] = {
      {"one to one", {3, 4, 0}, {1, 0, 0}, {0, 1, 0}, 255, false},
      {"magnified at a sub-pixel offset", {2.3f, 1.6f, 0}, {1.7f, 0, 0}, {0, 1.9f, 0}, 255, false},
      {"minified", {5, 5, 0}, {0.6f, 0, 0}, {0, 0.55f, 0}, 255, false},
      {"mirrored", {70.2f, 3, 0}, {-1.8f, 0, 0}, {0, 1.4f, 0}, 255, false},
      {"rotated and deeper", {30, 4, 40}, {1.2f, 0.5f, 0.3f}, {-0.4f, 1.3f, 0}, 255, false},
      {"premultiplied", {2.3f, 1.6f, 0}, {1.7f, 0, 0}, {0, 1.9f, 0}, 255, true},
      {"translucent", {2.3f, 1.6f, 0}, {1.7f, 0, 0}, {0, 1.9f, 0}, 160, false},
  };
  constexpr int32_t W = 80, H = 56;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TRef<TRendererDevice> device = Engine->AllocOffscreenDevice(W, H);
    auto screen = New<T3DScreen>();
    screen->AssignDevice(device.Get());
    auto texture = New<TPictureTexture>(screen.Get(), true);
    texture->SetSize(TSize{37, 23});
    texture->SetPremultipled(c.Premultiplied);
    texture->Alpha = c.Alpha;
    auto draw = [&] {
      screen->DrawQuad(texture.Get(), c.Origin, TFloatPoint{0, 0}, c.AxisX, c.AxisY,
                       TFloatRect{0, 0, 37, 23});
    };
    TRef<TSysBitmap> written = ScreenFrame(screen.Get(), W, H, draw);
    ASSERT_TRUE(written);
    // This holds for the translucent case as well: it speaks of the picture's pixels, not of the
    // Alpha it is drawn with. Without it, two blended frames would compare equal and prove
    // nothing.
    EXPECT_TRUE(texture->DrawsOpaque());
    TRef<TSysBitmap> blended = ScreenFrame(screen.Get(), W, H, [&] {
      T3DTexture* dev[1] = {texture->GetTexture()};
      TShader* s = screen->GetShader(TDrawFlags{df_Textures, df_Color, df_Alpha}, dev, 1);
      // A failed assertion leaves just this lambda, so ScreenFrame still ends the scene.
      ASSERT_TRUE(s && s->GetOperator());
      screen->Renderer->SetShader(s->GetOperator());
      draw();
      // The same screen may draw another frame below, which must not inherit the forced program.
      screen->Renderer->SetShader(nullptr);
    });
    ASSERT_TRUE(blended);
    EXPECT_TRUE(SameFrame(written.Get(), blended.Get(), std::string("OpaqueQuad") + c.What));
    if (c.Alpha < 255) {
      // Well inside the quad: a mix of the picture and the background, not the picture.
      const int32_t x = int32_t(c.Origin.X + 10 * c.AxisX.X), y = int32_t(c.Origin.Y + 10 * c.AxisY.Y);
      TRef<TSysBitmap> full = ScreenFrame(screen.Get(), W, H, [&] {
        // Alpha is raised for this one draw and put back at once, so the frame differs from the
        // written one in nothing else.
        texture->Alpha = 255;
        draw();
        texture->Alpha = c.Alpha;
      });
      ASSERT_TRUE(full);
      EXPECT_NE(test::PixelAt(written.Get(), x, y), test::PixelAt(full.Get(), x, y));
    }
    // Released in the reverse of the order they were made: the texture was built on the screen,
    // and the screen on the device.
    texture.Reset();
    screen.Reset();
    device.Reset();
  }
}

// A tiled image of a format without alpha against the same pixels with alpha 255 (tiles that blend).
TEST_F(OpaqueDrawGL, TiledImagesDrawWhatBlendingDraws) {
  constexpr int32_t W = 600, H = 300;
  struct TCase {
    const char* What;
    bool Antialias;
    int32_t Alpha;
    T3DPoint Origin;
    T3DVector AxisX, AxisY;
  } cases[] = {
      {"sharp edges", false, 255, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {"fading edges", true, 255, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {"fading edges, tilted and smaller", true, 255, {60, 20, 30}, {0.8f, 0.15f, 0.2f}, {-0.12f, 0.75f, 0}},
      {"fading edges, translucent", true, 200, {20.5f, 10.25f, 0}, {0.9f, 0, 0}, {0, 0.9f, 0}},
  };
  TRef<TSysDirectWrapper> rgb = AllocDirectSysBitmap(W, H, PF_BGR8);
  TRef<TSysDirectWrapper> rgba = AllocDirectSysBitmap(W, H, PF_BGRA8);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const TFColorA p = Picture(x, y);
      // Only the alpha is dropped; the three colours are the same bytes in both images.
      rgb->Pixels24[y][x] = TFColor{p.B, p.G, p.R};
      rgba->Pixels32[y][x] = p;
    }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TRef<TRendererDevice> device = Engine->AllocOffscreenDevice(W, H);
    auto screen = New<T3DScreen>();
    screen->AssignDevice(device.Get());
    auto manager = New<TTextureManager6>(screen.Get());
    TRef<TSysBitmap> frames[2];
    // Pass 0 uses the image with alpha and gives the blended reference; pass 1 uses the one
    // without.
    for (int32_t opaque = 0; opaque < 2; ++opaque) {
      auto tiled = New<TMultiTexture6>(manager.Get());
      tiled->SetSource(opaque ? TRef<TSysBitmap>(rgb) : TRef<TSysBitmap>(rgba), false, TRect{0, 0, W, H}, 1,
                       1, false, false);
      // The source format decides this: the image with alpha does not count as opaque even though
      // each of its pixels has alpha 255.
      ASSERT_EQ(tiled->Opaque, opaque != 0);
      tiled->AntialiasEdges = c.Antialias;
      tiled->Alpha = c.Alpha;
      T3DBasis basis{};
      // The axes again step per image pixel. In the tilted case the top right corner lies at x =
      // 60 + 600 * 0.8 = 540, y = 20 + 90 = 110 and depth 30 + 120 = 150.
      _3DInitBasis(basis, c.Origin, c.AxisX, c.AxisY, T3DVector{0, 0, 1});
      frames[opaque] = ScreenFrame(screen.Get(), W, H, [&] {
        tiled->DrawQuad3DEx(basis, TFloatPoint{0, 0}, T3DPoint{W / 2.0f, H / 2.0f, -1000},
                            TFloatRect{0, 0, float(W), float(H)});
      });
      ASSERT_TRUE(frames[opaque]);
      // The tiles have to carry the image's opacity on, or both passes would blend and the
      // comparison would say nothing about writing.
      for (int32_t i = 0; i < tiled->GetCount(); ++i)
        EXPECT_EQ(static_cast<TTextureTile*>(tiled->GetTile(i))->DrawsOpaque(), opaque != 0);
    }
    EXPECT_TRUE(SameFrame(frames[1].Get(), frames[0].Get(), std::string("OpaqueTiles") + c.What));
    // The tiled images are already gone with the inner loop, so the manager can go before its
    // screen and the screen before its device.
    manager.Reset();
    screen.Reset();
    device.Reset();
  }
}

}  // namespace
}  // namespace orv
