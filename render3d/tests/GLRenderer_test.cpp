// The OpenGL engine, renderer and offscreen device on SDL's offscreen driver (a GL 3.3 core context
// on llvmpipe, no display). Frames are read back through the scene target's surface.

#include "render3d/gl/GLRenderer.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/sdl/SdlFormManager.h"
#include "app/sdl/SdlX11Sample.h"
#include "app/tests/FakeDisplay.h"
#include "imaging/SysBitmap.h"
#include "render3d/Dev3DCore.h"
#include "render3d/gl/GLApi.h"
#include "render3d/gl/GLOffscreen.h"
#include "render3d/gl/GLShaders.h"
#include "render3d/gl/GLTexture.h"
#include "render3d/gl/GLWrapper.h"
#include "testsupport/DevicePictures.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "testsupport/VirtualX.h"

namespace orv {
namespace {

using TRGBA = std::array<int, 4>;

// The static local runs the SDL initialisation once, at the first call; later calls return the
// same answer, so a failed start makes each fixture test skip instead of trying again.
bool StartVideo() {
  static const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return started;
}

// The colour (red, green, blue, alpha) of every pixel of a surface, row 0 first.
class TPixels {
 public:
  // The read-back happens here, so the object is a snapshot: drawing done later does not change
  // it. Ok tells whether a bitmap came back.
  explicit TPixels(T3DSurface* s) : Bitmap(test::ReadBack(s)), Ok(Bitmap) {}
  // Without a bitmap the answer is four zeros, the same as a transparent black pixel. Tests that
  // could mistake one for the other check Ok first.
  TRGBA At(int32_t x, int32_t y) const {
    if (!Bitmap) return TRGBA{};
    const TFColorA c = test::PixelAt(Bitmap.Get(), x, y);
    return TRGBA{c.R, c.G, c.B, c.A};
  }
  int32_t Width() const { return Bitmap ? Bitmap->Width : 0; }
  int32_t Height() const { return Bitmap ? Bitmap->Height : 0; }

  // Must stay declared before Ok: members are initialised in declaration order, and Ok is computed
  // from this one.
  TRef<TSysBitmap> Bitmap;
  bool Ok = false;
};

struct TPixelCase {
  int X, Y;
  TRGBA C;
};

// Uses EXPECT, so one wrong pixel does not hide the others, and the coordinates are printed with
// each mismatch.
void ExpectPixels(const TPixels& px, std::initializer_list<TPixelCase> cases) {
  for (const TPixelCase& c : cases) EXPECT_EQ(px.At(c.X, c.Y), c.C) << c.X << "," << c.Y;
}

// Takes the channels in reading order and stores them blue first, as TFColorA lays them out:
// Color(10, 200, 30) becomes {30, 200, 10, 255}.
TFColorA Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return TFColorA{b, g, r, a};
}

// A renderer that counts the reinitialisations its device asks for.
class TCountingGLRenderer : public TGLRenderer {
 public:
  using TGLRenderer::TGLRenderer;
  int ReInits = 0;
  // The base method is not called, so a size change is counted without anything being rebuilt.
  void ReInit() override { ++ReInits; }
};

// A texture of another back end.
class TForeignTexture : public T3DTexture {
 public:
  // It is a valid T3DTexture but no TGLTex, and its methods do nothing, so the renderer has to
  // tell it apart by its dynamic type and refuse it.
  TForeignTexture() : T3DTexture(tt_Managed) {}
  T3DSurface* GetSurface(int32_t) override { return nullptr; }
  void Preload() override {}
  int32_t GetLevelsCount() override { return 1; }
  void SetAddressMode(TTextureAddressMode, TTextureAddressMode) override {}
  void GetAddressMode(TTextureAddressMode&, TTextureAddressMode&) override {}
  void SetFiltering(TTextureFiltering) override {}
  void GetFiltering(TTextureFiltering&) override {}
  void SetMipLevelsUsage(bool) override {}
  void SetMipLodBias(float) override {}
};

// Gives the tests an engine and the helpers for drawing in pixel coordinates. Fill and
// PixelMatrices change the renderer's clip and matrices and leave them changed, so a test that
// wants other values sets them afterwards.
class GLRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so machines without a usable SDL
    // video driver report skipped tests and not failures.
    if (!StartVideo()) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    Engine = _3DEngine();
    ASSERT_NE(Engine, nullptr);
  }

  // A renderer on a new offscreen device of the size.
  TRef<TGLRenderer> Offscreen(int32_t w, int32_t h) {
    // The new device replaces the one in the fixture. A renderer does not own its device, so after
    // a second call the first renderer goes on with its own window alone.
    Device = Engine->AllocOffscreenDevice(w, h);
    TRef<T3DRenderer> r = Engine->CreateRenderer(Device.Get(), TRendererParams{});
    return TRef<TGLRenderer>(static_cast<TGLRenderer*>(r.Get()));
  }

  // The whole target filled with one colour.
  static void Fill(T3DRenderer* r, const TFColorA& c) {
    // There is no target before a renderer's first scene, so Fill has to come after BeginScene.
    // The clip is widened to the whole target first, because Clear stays inside the clip.
    T3DSurface* s = r->GetRenderTarget();
    const TSize size = s->GetSize();
    const TRect all{0, 0, size.cx, size.cy};
    r->SetClipCube(all, 0, 1);
    ASSERT_TRUE(r->Clear(std::span<const TRect>(&all, 1), 1, c, 0, TClearFlags{cf_BackBuffer}));
  }

  // Pixel coordinates (y down) to clip space through the three matrices.
  static void PixelMatrices(T3DRenderer* r, int32_t w, int32_t h) {
    // For a 64 × 48 target, x = 64 gives 64 · 2/64 − 1 = 1 and y = 48 gives −48 · 2/48 + 1 = −1:
    // the bottom right pixel corner lands on the bottom right of clip space. The world matrix
    // carries the whole mapping and the other two stay identity.
    const TTransformMatrix m{{2.0f / float(w), 0, 0, 0, 0, -2.0f / float(h), 0, 0, 0, 0, 1, 0, -1, 1, 0, 1}};
    r->SetMatrix(mt_World, m);
    r->SetMatrix(mt_View, IDENTITYMATRIX);
    r->SetMatrix(mt_Projection, IDENTITYMATRIX);
  }

  // A quad over pixels (l, t)–(r, b) with texture coordinates 0 to 1, as a triangle strip.
  static TRef<T3DVertexList> Quad(T3DRenderer* r, float l, float t, float rt, float b, const TFColorA& c) {
    TRef<T3DVertexList> list = r->CreateVertexList(4, TVertexFormat{vf_Color}, 1);
    std::vector<TVertexParams> v(4);
    // The corners run left top, left bottom, right top, right bottom. Going round the outline
    // instead would make the two strip triangles overlap and leave part of the quad empty.
    const float xy[4][4] = {{l, t, 0, 0}, {l, b, 0, 1}, {rt, t, 1, 0}, {rt, b, 1, 1}};
    for (int i = 0; i < 4; ++i) {
      v[i] = TVertexParams{};
      v[i].Position = T3DPoint{xy[i][0], xy[i][1], 0};
      v[i].TexCoords[0] = TFloatPoint{xy[i][2], xy[i][3]};
      v[i].Color = c;
    }
    list->SetItems(0, v, 0, 4);
    list->SetRenderUsage(0, 2, pt_TriangleStrip);
    return list;
  }

  T3DEngine* Engine = nullptr;
  // Declared in the fixture so that it lives through the whole test body; tests reset or resize it
  // to see how a renderer reacts.
  TRef<TRendererDevice> Device;
};

TEST_F(GLRendererTest, EngineAnswers) {
  EXPECT_NE(dynamic_cast<TGLEngine*>(Engine), nullptr);
  // The engine is one shared object, so a second call has to give the same pointer.
  EXPECT_EQ(_3DEngine(), Engine);
  ASSERT_NE(IS3DENABLED, nullptr);
  EXPECT_TRUE(IS3DENABLED());
  const struct {
    const char16_t* name;
    int32_t index;
    uint32_t value;
  } cases[] = {{u"MaxTexWidth", 0, 4096}, {u"MaxTexWidth", 7, 4096},   {u"MaxTexHeight", -1, 4096},
               {u"maxtexwidth", 0, 0},    {u"Vendor", 3, 0xFFFFFFFFu}, {u"", 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(Engine->GetInfoValue(c.name, c.index), c.value) << test::Utf8(c.name);
  EXPECT_EQ(Engine->GetInfoChar(u"Vendor", 0), u"");
  EXPECT_EQ(Engine->CanUseShader(0), sha_Ok);
  EXPECT_TRUE(Engine->HasLuminance(0));
  EXPECT_TRUE(Engine->CanInit());
}

TEST_F(GLRendererTest, MonitorChoiceAndDisplayModes) {
  // The fake display replaces the real monitors while this object lives, which makes the areas and
  // refresh rates below independent of the machine.
  test::TFakeDisplayScope display;
  display.Fake->Displays = {{11, {0, 0, 1000, 1000}, {1000, 1000}, 24, 59.5},
                            {22, {1000, 0, 1000, 1000}, {1000, 1000}, 24, 60.5}};
  const struct {
    TRect r;
    // The answer is the display's own number, here 11 or 22, and not its position in the list; 0
    // means that no monitor shares any area with the rectangle.
    int32_t monitor;
  } cases[] = {
      {{700, 0, 1500, 400}, 22},      // 300 × 400 on the first, 500 × 400 on the second
      {{800, 0, 1200, 400}, 11},      // equal areas: the first
      {{5000, 5000, 5100, 5100}, 0},  // outside every monitor
      {{1000, 10, 1000, 20}, 0},      // empty
  };
  for (const auto& c : cases)
    EXPECT_EQ(Engine->GetMonitorIndex(c.r), c.monitor) << c.r.Left << "," << c.r.Right;
  TDisplayMode mode{};
  ASSERT_TRUE(Engine->GetDisplayMode(mode, 11));
  // 59.5 goes up to 60 and 60.5 goes down to 60. Rounding halves upwards would give 61 for the
  // second display, which is why both rates are tested.
  EXPECT_EQ(mode.RefreshRate, 60);  // halves to even
  EXPECT_EQ(mode.Bounds, (TRect{0, 0, 1000, 1000}));
  ASSERT_TRUE(Engine->GetDisplayMode(mode, 22));
  EXPECT_EQ(mode.RefreshRate, 60);
  // The fake display is described by position and size, while Bounds holds edges: left 1000 plus
  // width 1000 gives right 2000.
  EXPECT_EQ(mode.Bounds, (TRect{1000, 0, 2000, 1000}));
}

TEST_F(GLRendererTest, ErrorLineOnlyWhenGLReportsOne) {
  // The renderer is needed although nothing is drawn with it: creating it makes a GL context
  // current, and glEnable and the error query need one.
  auto r = Offscreen(8, 8);
  ASSERT_NE(r, nullptr);
  test::TStdOutCapture out;
  LogGLError("clean step");
  EXPECT_EQ(out.Text(), "");
  glEnable(0x7FFF);  // not a capability: GL_INVALID_ENUM
  LogGLError("bad step");
  // 1280 is 0x0500, the value of GL_INVALID_ENUM. GL keeps an error until it is queried, so
  // logging it also clears it and the next call prints nothing.
  EXPECT_EQ(out.Text(), "MTLError= 1280, GL, bad step");
  LogGLError("after");
  EXPECT_EQ(out.Lines().size(), 1u) << "the error was taken by the first line";
}

TEST_F(GLRendererTest, ContextIsPerThreadAndFollowsTheLastRenderer) {
  auto a = Offscreen(8, 8);
  auto b = Offscreen(16, 16);
  // Creating a renderer leaves its own context current, so the second one wins until the first
  // begins a scene and switches back.
  EXPECT_EQ(CurrentContext(), b->Context.get());
  ASSERT_TRUE(a->BeginScene());
  EXPECT_EQ(CurrentContext(), a->Context.get());
  EXPECT_EQ(TGLContext::SharedContext(), a->Context.get());
  EXPECT_EQ(SDL_GL_GetCurrentContext(), a->Context->Device);
  a->EndScene();
  // Starts as a non-null marker that is never dereferenced, so the null seen after the join must
  // have been stored by the worker.
  TGLContext* other = reinterpret_cast<TGLContext*>(1);
  std::thread([&other] { other = CurrentContext(); }).join();
  EXPECT_EQ(other, nullptr);
}

// GL contexts belong to the thread that made them: every call of the back end that would reach GL
// from another thread is reported and refused, and the owner goes on drawing undisturbed.
TEST_F(GLRendererTest, CallsOffTheContextsThreadAreCaughtAndRefused) {
  auto r = Offscreen(16, 16);
  TRef<T3DTexture> texture = r->CreateTexture(tt_Managed, TSize{8, 8}, TSize{32, 32}, false);
  ASSERT_NE(texture, nullptr);
  auto* gl = static_cast<TGLTex*>(texture.Get());
  gl->SetFiltering(tf_Nearest);  // the sampler must be made again: GL work
  // The shader has source code but no linked program yet, so the MakePipeline call on the worker
  // would have to reach GL.
  TRef<TDevShader> shader = Engine->CreateDevShader(bf_Alpha, 1);
  ASSERT_TRUE(shader->SetCodeStr(FLATCOLOR));
  struct TCall {
    const char* what;
    std::function<bool()> call;  // true when the call was refused
  };
  TRef<TSysBitmap> read = AllocSysBitmap(8, 8, PF_BGRA8);
  // A program linked here and freed on the worker: its GL objects are not deleted from there.
  TRef<TDevShader> linked = Engine->CreateDevShader(bf_Alpha, 1);
  ASSERT_TRUE(linked->SetCodeStr(FLATCOLOR));
  // Linking on the owning thread gives the shader real GL objects; without them, freeing it on the
  // worker would have nothing to refuse.
  ASSERT_NE(static_cast<TGLShader*>(linked.Get())->MakePipeline(false, 1), nullptr);
  const std::vector<TCall> calls = {
      {"BeginScene", [&] { return !r->BeginScene(); }},
      {"ReverseTrianglesSwitch", [&] { return !r->ReverseTrianglesSwitch(true); }},
      {"CreateTexture",
       [&] {
         return r->CreateTexture(tt_Managed, {8, 8}, {32, 32}, false) == nullptr;
       }},
      {"SetShaderConstantF",
       [&] {
         const float v[4] = {1, 2, 3, 4};
         return !r->SetShaderConstantF(0, v, 1, true);
       }},
      {"SetTextureOnStage", [&] { return !r->SetTextureOnStage(0, texture.Get()); }},
      {"sampler", [&] { return gl->GetSamplerState() == 0; }},
      {"read-back", [&] { return !texture->GetSurface(0)->GetData(read.Get()); }},
      {"pipeline", [&] { return static_cast<TGLShader*>(shader.Get())->MakePipeline(false, 1) == nullptr; }},
      {"freeing a pipeline",
       [&] {
         // Freeing returns no result, so this entry simply answers true; its real check is the
         // assertion text that the loop looks for.
         linked.Reset();
         return true;
       }},
  };
  for (const TCall& c : calls) {
    SCOPED_TRACE(c.what);
    test::TStdOutCapture out;
    bool refused = false;
    // Each call gets a thread of its own, joined at once. The join makes the worker's write to
    // refused visible here and ensures its output is complete before it is searched.
    std::thread([&] { refused = c.call(); }).join();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(out.Contains("Assertion: GL call off the thread that owns the GL context")) << out.Text();
  }
  // The owner still has its context and draws.
  test::TStdOutCapture out;
  ASSERT_TRUE(r->BeginScene());
  EXPECT_EQ(SDL_GL_GetCurrentContext(), r->Context->Device);
  Fill(r.Get(), Color(200, 10, 30));
  ASSERT_TRUE(r->EndScene());
  T3DSurface* back = nullptr;
  ASSERT_TRUE(r->GetBackBuffer(back));
  TPixels px(back);
  ASSERT_TRUE(px.Ok);
  EXPECT_EQ(px.At(8, 8), (TRGBA{200, 10, 30, 255}));
  // The shader that was refused on the worker links here, so the refusal left it usable for the
  // owning thread.
  EXPECT_NE(static_cast<TGLShader*>(shader.Get())->MakePipeline(false, 1), nullptr);
  EXPECT_FALSE(out.Contains("Assertion")) << out.Text();
}

TEST_F(GLRendererTest, OffscreenDeviceSizes) {
  // A zero in either dimension still gives a device object, but its handle is 0. Callers therefore
  // cannot take a non-null device as a sign that it has a size.
  for (auto [w, h] : {std::pair{0, 100}, std::pair{100, 0}, std::pair{0, 0}}) {
    TRef<TRendererDevice> d = Engine->AllocOffscreenDevice(w, h);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Handle, 0u) << w << "x" << h;
  }
  TRef<TRendererDevice> d = Engine->AllocOffscreenDevice(320, 200);
  auto* od = dynamic_cast<TGLOffscreenDevice*>(d.Get());
  ASSERT_NE(od, nullptr);
  // The handle of a sized device is the index of its hidden holder window, and WrapperOfHandle
  // leads from it back to that same window.
  EXPECT_EQ(d->Handle, static_cast<uint64_t>(od->DumbWindow->WindowIndex));
  EXPECT_EQ(od->DumbWindow->GetBoundsRect(), (TRect{0, 0, 320, 200}));
  EXPECT_EQ(static_cast<IGLWindow*>(WrapperOfHandle(d->Handle)), od->DumbWindow->Window);
  EXPECT_FALSE(WrapperOfHandle(d->Handle)->HasView);

  // Built directly and not by the engine, so that the counting subclass is used; for the same
  // reason the test calls Setup itself.
  auto r = New<TCountingGLRenderer>(d.Get());
  r->Setup();
  // Setting the size it already has must not reach the renderer. Only the change from 320 to 640
  // counts as one reinitialisation.
  d->SetSize(320, 200);
  EXPECT_EQ(r->ReInits, 0);
  d->SetSize(640, 200);
  EXPECT_EQ(r->ReInits, 1);
  EXPECT_EQ(d->Bounds, (TRect{0, 0, 640, 200}));
}

TEST_F(GLRendererTest, OffscreenFrameIsReadBack) {
  auto r = Offscreen(320, 200);
  ASSERT_TRUE(r->BeginScene());
  ASSERT_NE(r->SceneTarget, nullptr);
  EXPECT_EQ(r->SceneTarget->TexSize, (TSize{320, 200}));
  T3DSurface* back = nullptr;
  ASSERT_TRUE(r->GetBackBuffer(back));
  // With no other target bound, the current render target and the back buffer are the same surface
  // object.
  EXPECT_EQ(r->GetRenderTarget(), back);
  Fill(r.Get(), Color(10, 200, 30));
  ASSERT_TRUE(r->EndScene());
  EXPECT_TRUE(r->Present({}, {}, 0));
  EXPECT_TRUE(r->SceneTarget->GPUWritten);
  TPixels px(back);
  ASSERT_TRUE(px.Ok);
  ASSERT_EQ(px.Width(), 320);
  ASSERT_EQ(px.Height(), 200);
  // Two opposite corners and the middle: a target of the wrong size or a clear that stops short
  // would miss one of them.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{319, 199}, std::pair{160, 100}})
    EXPECT_EQ(px.At(x, y), (TRGBA{10, 200, 30, 255}));
}

TEST_F(GLRendererTest, DeviceWithoutViewAndEmptyBoundsDrawsInto64x64) {
  TViewWrapper* plain = GetSdlWrapper(nullptr, nullptr, nullptr, nullptr, false);
  auto device = New<TDrawDevice>(static_cast<uint64_t>(plain->ListIndex));
  TRef<T3DRenderer> r = Engine->CreateRenderer(device.Get(), TRendererParams{});
  ASSERT_TRUE(r->BeginScene());
  T3DSurface* back = nullptr;
  ASSERT_TRUE(r->GetBackBuffer(back));
  // A device without any bounds still gets a usable scene target, 64 × 64, so BeginScene does not
  // have to fail for it.
  EXPECT_EQ(back->GetSize(), (TSize{64, 64}));
  r->EndScene();
  // An empty offscreen device uses its own holder, not the first window of the list.
  auto empty = Offscreen(0, 0);
  auto* od = static_cast<TGLOffscreenDevice*>(Device.Get());
  // The handle of an empty device is 0, which is also a possible index in the window list, so the
  // context is compared with the device's own holder window.
  EXPECT_EQ(empty->Context->Window, od->DumbWindow->Window);
  ASSERT_TRUE(empty->BeginScene());
  EXPECT_EQ(empty->SceneTarget->TexSize, (TSize{64, 64}));
  empty->EndScene();
}

TEST_F(GLRendererTest, SceneTargetFollowsTheDeviceAndKeepsItsSurface) {
  auto r = Offscreen(320, 200);
  ASSERT_TRUE(r->BeginScene());
  Fill(r.Get(), Color(255, 0, 0));
  r->EndScene();
  T3DSurface* before = r->GetRenderTarget();
  // The resize comes between two scenes; the new size is taken up by the next BeginScene, so the
  // size is checked after it.
  Device->SetSize(100, 50);
  ASSERT_TRUE(r->BeginScene());
  EXPECT_EQ(r->GetRenderTarget(), before) << "the surface object survives the new scene target";
  EXPECT_EQ(before->GetSize(), (TSize{100, 50}));
  Fill(r.Get(), Color(0, 0, 255));
  r->EndScene();
  TPixels px(before);
  ASSERT_TRUE(px.Ok);
  // (99, 49) is the last pixel of the new 100 × 50 target. Blue there shows that the old surface
  // object now reads the new storage and not the red frame.
  EXPECT_EQ(px.At(99, 49), (TRGBA{0, 0, 255, 255}));
}

TEST_F(GLRendererTest, RenderTargetsClearOnBindingByKind) {
  auto r = Offscreen(64, 64);
  const struct {
    TTextureType kind;
    TRGBA afterRebind;
  } cases[] = {
      {tt_AlphaRenderTargetTransparent, {0, 0, 0, 0}},
      {tt_AlphaRenderTarget, {0, 0, 0, 255}},
      {tt_RenderTarget, {0, 255, 0, 255}},  // keeps its content
  };
  for (const auto& c : cases) {
    TRef<T3DTexture> t = r->CreateTexture(c.kind, TSize{32, 32}, TSize{32, 32}, false);
    ASSERT_NE(t, nullptr);
    T3DSurface* s = t->GetSurface(0);
    ASSERT_TRUE(r->BeginScene());
    Fill(r.Get(), Color(0, 0, 255));
    ASSERT_TRUE(r->SetRenderTarget(s, false));
    EXPECT_EQ(r->GetRenderTarget(), s);
    Fill(r.Get(), Color(0, 255, 0));
    ASSERT_TRUE(r->SetRenderTarget(nullptr, false));
    // This second binding is the one under test. The target was just filled with green, so
    // whatever is read back shows whether binding with keep false cleared it, and to which colour.
    ASSERT_TRUE(r->SetRenderTarget(s, false));
    ASSERT_TRUE(r->SetRenderTarget(nullptr, false));
    T3DSurface* back = nullptr;
    r->GetBackBuffer(back);
    EXPECT_EQ(r->GetRenderTarget(), back);
    r->EndScene();
    TPixels target(s);
    ASSERT_TRUE(target.Ok);
    EXPECT_EQ(target.At(5, 5), c.afterRebind) << int(c.kind);
    TPixels scene(back);
    EXPECT_EQ(scene.At(5, 5), (TRGBA{0, 0, 255, 255})) << "the scene target keeps its content";
  }
  // Keep true leaves an alpha target as it was.
  TRef<T3DTexture> t = r->CreateTexture(tt_AlphaRenderTarget, TSize{8, 8}, TSize{8, 8}, false);
  ASSERT_TRUE(r->BeginScene());
  r->SetRenderTarget(t->GetSurface(0), false);
  Fill(r.Get(), Color(9, 9, 9));
  // The surface is already bound here. Binding it again with keep true must leave the grey 9, 9,
  // 9, although this kind is cleared to opaque black when keep is false.
  r->SetRenderTarget(t->GetSurface(0), true);
  r->SetRenderTarget(nullptr, true);
  r->EndScene();
  EXPECT_EQ(TPixels(t->GetSurface(0)).At(1, 1), (TRGBA{9, 9, 9, 255}));
}

TEST_F(GLRendererTest, ClearFillsExactlyItsRectangles) {
  auto r = Offscreen(40, 20);
  ASSERT_TRUE(r->BeginScene());
  Fill(r.Get(), Color(255, 255, 255));
  const TRect rects[] = {{0, 0, 10, 5}, {30, 15, 40, 20}};
  EXPECT_TRUE(r->Clear(rects, 0, Color(255, 0, 0), 0, {}));     // count 0: nothing
  EXPECT_TRUE(r->Clear(rects, 2, Color(255, 0, 0, 0), 0, {}));  // alpha 0: nothing
  EXPECT_TRUE(r->Clear(rects, 1, Color(0, 0, 0), 0, {}));
  {
    test::TStdOutCapture out;
    // The count is cut to the two rectangles that exist, and both are cleared. The
    // single-rectangle clear above did not reach the second one, so the black expected at (39, 19)
    // comes from here.
    EXPECT_TRUE(r->Clear(rects, 3, Color(0, 0, 0), 0, {}));  // beyond the array: an assertion
    EXPECT_TRUE(out.Contains("Assertion"));
  }
  r->EndScene();
  T3DSurface* back = nullptr;
  r->GetBackBuffer(back);
  TPixels px(back);
  // Right and bottom edges are exclusive: {0, 0, 10, 5} fills columns 0 to 9 and rows 0 to 4, so
  // (10, 4) and (9, 5) stay white. Counted from the bottom it would fill rows 15 to 19, which (5,
  // 15) rules out.
  ExpectPixels(px, {{0, 0, {0, 0, 0, 255}},
                    {9, 4, {0, 0, 0, 255}},
                    {10, 4, {255, 255, 255, 255}},
                    {9, 5, {255, 255, 255, 255}},
                    {5, 15, {255, 255, 255, 255}},  // not mirrored
                    {39, 19, {0, 0, 0, 255}},
                    {29, 19, {255, 255, 255, 255}},
                    {20, 10, {255, 255, 255, 255}}});
}

TEST_F(GLRendererTest, ClearOverTheWholeClipKeepsToItAndGivesTheExactColour) {
  // Opaque: every pixel of the clip takes the colour exactly; the rest of the target keeps its own.
  // Half transparent: blended over what is there.
  auto r = Offscreen(40, 20);
  ASSERT_TRUE(r->BeginScene());
  Fill(r.Get(), Color(255, 255, 255));
  // One pixel larger than the target on each side, so it covers whatever clip is set and the clip
  // alone decides which pixels change.
  const TRect beyond{-1, -1, 41, 21};
  r->SetClipCube(TRect{10, 5, 30, 15}, 0, 1);
  EXPECT_TRUE(r->Clear(std::span<const TRect>(&beyond, 1), 1, Color(7, 130, 250), 0, {}));
  r->SetClipCube(TRect{0, 16, 40, 20}, 0, 1);
  // Black with alpha 128 over white leaves 255 · (255 − 128) / 255 = 127 in each colour channel,
  // while the target's alpha stays 255. The check allows one step for rounding.
  EXPECT_TRUE(r->Clear(std::span<const TRect>(&beyond, 1), 1, Color(0, 0, 0, 128), 0, {}));
  r->EndScene();
  T3DSurface* back = nullptr;
  r->GetBackBuffer(back);
  TPixels px(back);
  // The first clip reaches from column 10 to 29 and from row 5 to 14. The points pair its corner
  // pixels with their neighbours just outside, so an edge that is off by one is caught on any
  // side.
  ExpectPixels(px, {{10, 5, {7, 130, 250, 255}},
                    {29, 14, {7, 130, 250, 255}},
                    {9, 5, {255, 255, 255, 255}},
                    {10, 4, {255, 255, 255, 255}},
                    {30, 14, {255, 255, 255, 255}},
                    {29, 15, {255, 255, 255, 255}},
                    {0, 0, {255, 255, 255, 255}}});
  for (const TPoint p : {TPoint{39, 19}, TPoint{0, 16}}) {
    const TRGBA got = px.At(p.X, p.Y);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[size_t(k)], 127, 1) << p.X << "," << p.Y;
    EXPECT_EQ(got[3], 255);
  }
}

TEST_F(GLRendererTest, CopyRectsBlitsRectanglesBetweenTargetsPixelForPixel) {
  auto r = Offscreen(32, 32);
  TRef<T3DTexture> from = r->CreateTexture(tt_RenderTarget, TSize{32, 32}, TSize{32, 32}, false);
  TRef<T3DTexture> to = r->CreateTexture(tt_RenderTarget, TSize{32, 32}, TSize{32, 32}, false);
  T3DSurface* s = from->GetSurface(0);
  T3DSurface* d = to->GetSurface(0);
  ASSERT_TRUE(r->BeginScene());
  r->SetRenderTarget(d, false);
  Fill(r.Get(), Color(0, 0, 255));
  r->SetRenderTarget(s, false);
  Fill(r.Get(), Color(255, 0, 0));
  const TRect green{10, 5, 20, 15};
  r->Clear(std::span<const TRect>(&green, 1), 1, Color(0, 255, 0), 0, {});
  r->SetRenderTarget(nullptr, false);
  // A 10 × 10 piece of the green area goes to the top left corner, and a 4 × 4 piece of the red
  // background to the bottom right. Source and destination have equal sizes, so nothing is scaled.
  const TRect sources[] = {{10, 5, 20, 15}, {0, 0, 4, 4}};
  const TRect dests[] = {{0, 0, 10, 10}, {28, 28, 32, 32}};
  EXPECT_TRUE(r->CopyRects(s, d, sources, dests, 2));
  {
    test::TStdOutCapture out;
    // Asking for three copies with two rectangles reports an assertion but still returns true;
    // repeating the two valid copies does not change the result.
    EXPECT_TRUE(r->CopyRects(s, d, sources, dests, 3));
    EXPECT_TRUE(out.Contains("Assertion")) << "a count beyond the rectangles";
  }
  EXPECT_FALSE(r->CopyRects(s, nullptr, sources, dests, 1));
  // Drawing goes on into the target bound before the copy.
  Fill(r.Get(), Color(255, 255, 0));
  r->EndScene();
  TPixels px(d);
  ASSERT_TRUE(px.Ok);
  EXPECT_EQ(px.At(0, 0), (TRGBA{0, 255, 0, 255}));
  EXPECT_EQ(px.At(9, 9), (TRGBA{0, 255, 0, 255}));
  // Just right of the first copied piece, and further down just left of the second, the
  // destination keeps its own blue.
  EXPECT_EQ(px.At(10, 9), (TRGBA{0, 0, 255, 255}));
  EXPECT_EQ(px.At(28, 28), (TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(px.At(27, 31), (TRGBA{0, 0, 255, 255}));
  T3DSurface* back = nullptr;
  r->GetBackBuffer(back);
  EXPECT_EQ(TPixels(back).At(16, 16), (TRGBA{255, 255, 0, 255}));
  EXPECT_EQ(TPixels(s).At(15, 10), (TRGBA{0, 255, 0, 255})) << "the source is left as it was";
}

TEST_F(GLRendererTest, QuadrantTextureKeepsItsOrientation) {
  auto r = Offscreen(64, 48);
  TRef<T3DTexture> tex = r->CreateTexture(tt_Managed, TSize{32, 32}, TSize{32, 32}, false);
  T3DSurface* s = tex->GetSurface(0);
  TRef<TSysBitmap> b = s->Lock(TRect{0, 0, 32, 32}, false);
  ASSERT_NE(b, nullptr);
  // Four different colours, one per quadrant, so that a flip in x, a flip in y or a swap of the
  // axes each gives a different picture.
  b->FillRect(TRect{0, 0, 16, 16}, Color(255, 0, 0));
  b->FillRect(TRect{16, 0, 32, 16}, Color(0, 255, 0));
  b->FillRect(TRect{0, 16, 16, 32}, Color(0, 0, 255));
  b->FillRect(TRect{16, 16, 32, 32}, Color(255, 255, 255));
  ASSERT_TRUE(s->Unlock(b));
  TRef<TDrawOperator> op = r->CreateDrawOperator(TEXTURE, bf_Alpha, 1);
  ASSERT_NE(op, nullptr);

  ASSERT_TRUE(r->BeginScene());
  Fill(r.Get(), Color(0, 0, 0));
  PixelMatrices(r.Get(), 64, 48);
  TRef<T3DVertexList> quad = Quad(r.Get(), 0, 0, 64, 48, Color(255, 255, 255));
  T3DTexture* textures[] = {tex.Get()};
  ASSERT_TRUE(r->DrawPrimitive(textures, 1, quad.Get(), op.Get()));
  r->EndScene();
  T3DSurface* back = nullptr;
  r->GetBackBuffer(back);
  TPixels px(back);
  // The centre of pixel 0 falls on texel position 0.25, outside the first texel's centre at 0.5.
  // Pure red there means that the linear filter does not wrap round and mix in the green of the
  // opposite edge.
  EXPECT_EQ(px.At(0, 0), (TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(px.At(63, 0), (TRGBA{0, 255, 0, 255}));
  EXPECT_EQ(px.At(0, 47), (TRGBA{0, 0, 255, 255}));
  EXPECT_EQ(px.At(63, 47), (TRGBA{255, 255, 255, 255}));
  // The whole frame: the four quadrants upright, blended only along the seams the linear filter
  // crosses. Rasterisation and filtering may differ by a step or two between drivers.
  ASSERT_TRUE(px.Ok);
  EXPECT_TRUE(test::MatchesReference(px.Bitmap.Get(), "QuadrantTexture.png", {.Tolerance = 2}));
}

TEST_F(GLRendererTest, DrawingAfterAMidFrameReadBackLandsInTheFrame) {
  auto r = Offscreen(32, 32);
  TRef<T3DTexture> rt = r->CreateTexture(tt_RenderTarget, TSize{16, 16}, TSize{16, 16}, false);
  ASSERT_TRUE(r->BeginScene());
  r->SetRenderTarget(rt->GetSurface(0), false);
  Fill(r.Get(), Color(255, 0, 0));
  // The read happens with the scene still open and the texture still bound as target. Reading must
  // finish the drawing so far without ending the frame or losing the binding.
  TPixels mid(rt->GetSurface(0));
  ASSERT_TRUE(mid.Ok);
  EXPECT_EQ(mid.At(3, 3), (TRGBA{255, 0, 0, 255}));
  Fill(r.Get(), Color(0, 255, 0));  // the same target, after the read-back
  r->SetRenderTarget(nullptr, false);
  Fill(r.Get(), Color(0, 0, 255));
  r->EndScene();
  // The final green proves that the fill after the read reached the texture; the blue in the back
  // buffer proves that the switch back to the scene target still worked.
  EXPECT_EQ(TPixels(rt->GetSurface(0)).At(3, 3), (TRGBA{0, 255, 0, 255}));
  T3DSurface* back = nullptr;
  r->GetBackBuffer(back);
  EXPECT_EQ(TPixels(back).At(3, 3), (TRGBA{0, 0, 255, 255}));
}

TEST_F(GLRendererTest, ForcedShaderAndDrawFailures) {
  auto r = Offscreen(16, 16);
  TRef<T3DTexture> tex = r->CreateTexture(tt_Managed, TSize{4, 4}, TSize{4, 4}, false);
  TRef<TSysBitmap> b = tex->GetSurface(0)->Lock(TRect{0, 0, 4, 4}, false);
  // The texture is blue and the quad's vertices are red, so the colour on the screen tells which
  // of the two programs drew it.
  b->FillRect(TRect{0, 0, 4, 4}, Color(0, 0, 255));
  ASSERT_TRUE(tex->GetSurface(0)->Unlock(b));
  TRef<TDrawOperator> textured = r->CreateDrawOperator(TEXTURE, bf_Alpha, 1);
  TRef<TDrawOperator> colored = r->CreateDrawOperator(COLOR, bf_Alpha, 1);
  TRef<T3DVertexList> quad = Quad(r.Get(), 0, 0, 16, 16, Color(255, 0, 0));
  T3DTexture* textures[] = {tex.Get()};
  auto foreign = New<TForeignTexture>();
  T3DTexture* foreignTextures[] = {foreign.Get()};

  EXPECT_FALSE(r->DrawPrimitive(textures, 1, quad.Get(), textured.Get())) << "outside a scene";
  ASSERT_TRUE(r->BeginScene());
  PixelMatrices(r.Get(), 16, 16);
  // Each of these calls is refused by its return value alone, and the scene stays open and usable
  // for the draws that follow.
  EXPECT_FALSE(r->DrawPrimitive(foreignTextures, 1, quad.Get(), textured.Get()));
  EXPECT_FALSE(r->DrawPrimitive(textures, 2, quad.Get(), textured.Get())) << "count beyond the array";
  EXPECT_FALSE(r->DrawPrimitive(textures, 1, nullptr, textured.Get()));
  EXPECT_FALSE(r->SetTextureOnStage(0, foreign.Get()));
  EXPECT_FALSE(r->SetTextureOnStage(-1, tex.Get()));
  EXPECT_TRUE(r->SetTextureOnStage(1, tex.Get()));
  // Asks GL itself what is bound to unit 1, and then makes unit 0 active again so that the query
  // does not disturb later calls. The start value −1 keeps a query that wrote nothing from looking
  // like an unbound stage.
  auto boundOnStage1 = [] {
    GLint bound = -1;
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(GL_TEXTURE0);
    return bound;
  };
  EXPECT_EQ(boundOnStage1(), GLint(static_cast<TGLTex*>(tex.Get())->Texture));
  EXPECT_TRUE(r->SetTextureOnStage(1, nullptr));
  EXPECT_EQ(boundOnStage1(), 0) << "nil unbinds the stage";

  // Ends the scene to read one pixel, then opens the next one and sets the matrices again, so the
  // caller can go on drawing. The quad covers the whole target, so no clear is needed between the
  // draws.
  auto pixel = [&] {
    r->EndScene();
    T3DSurface* back = nullptr;
    r->GetBackBuffer(back);
    TRGBA c = TPixels(back).At(8, 8);
    r->BeginScene();
    PixelMatrices(r.Get(), 16, 16);
    return c;
  };
  // A shader set here replaces the one passed to DrawPrimitive until it is set to null. It also
  // outlasts the scene change inside pixel(), which the second red result shows.
  ASSERT_TRUE(r->SetShader(colored.Get()));
  ASSERT_TRUE(r->DrawPrimitive(textures, 1, quad.Get(), textured.Get()));
  EXPECT_EQ(pixel(), (TRGBA{255, 0, 0, 255})) << "the forced colour program";
  ASSERT_TRUE(r->DrawPrimitive(textures, 1, quad.Get(), textured.Get()));
  EXPECT_EQ(pixel(), (TRGBA{255, 0, 0, 255})) << "still forced";
  ASSERT_TRUE(r->SetShader(nullptr));
  ASSERT_TRUE(r->DrawPrimitive(textures, 1, quad.Get(), textured.Get()));
  EXPECT_EQ(pixel(), (TRGBA{0, 0, 255, 255})) << "the operator given";
  r->EndScene();
}

TEST_F(GLRendererTest, TriangleFansAreDrawn) {
  auto r = Offscreen(16, 16);
  TRef<TDrawOperator> colored = r->CreateDrawOperator(COLOR, bf_Alpha, 1);
  TRef<T3DVertexList> fan = r->CreateVertexList(4, TVertexFormat{vf_Color}, 0);
  std::vector<TVertexParams> v(4, TVertexParams{});
  // The corners run round the outline, and a fan joins both triangles at the first one. Triangle
  // 0-1-2 covers the lower left and 0-2-3 the upper right, so (2, 13) and (13, 2) test one
  // triangle each.
  const float xy[4][2] = {{0, 0}, {0, 16}, {16, 16}, {16, 0}};
  for (int i = 0; i < 4; ++i) {
    v[i].Position = T3DPoint{xy[i][0], xy[i][1], 0};
    v[i].Color = Color(0, 255, 0);
  }
  fan->SetItems(0, v, 0, 4);
  fan->SetRenderUsage(0, 2, pt_TriangleFan);
  ASSERT_TRUE(r->BeginScene());
  Fill(r.Get(), Color(0, 0, 0));
  PixelMatrices(r.Get(), 16, 16);
  ASSERT_TRUE(r->DrawPrimitive({}, 0, fan.Get(), colored.Get()));
  r->EndScene();
  T3DSurface* back = nullptr;
  r->GetBackBuffer(back);
  TPixels px(back);
  EXPECT_EQ(px.At(2, 13), (TRGBA{0, 255, 0, 255}));
  EXPECT_EQ(px.At(13, 2), (TRGBA{0, 255, 0, 255}));
}

TEST_F(GLRendererTest, MatricesComposeWorldViewProjection) {
  auto r = Offscreen(8, 8);
  TTransformMatrix scale{{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}};
  TTransformMatrix move{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}};
  r->SetMatrix(mt_World, scale);
  r->SetMatrix(mt_View, move);
  r->SetMatrix(mt_Projection, IDENTITYMATRIX);
  // Row vector × world × view: scaled, then moved.
  const float expected[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r->Transform.M[i], expected[i]) << i;
  r->SetMatrix(mt_World, move);
  r->SetMatrix(mt_View, scale);
  EXPECT_EQ(r->Transform.M[12], 10.0f) << "moved, then scaled";
}

TEST_F(GLRendererTest, RendererDefaults) {
  auto r = Offscreen(8, 8);
  EXPECT_FALSE(r->GetSwapBuffers());
  EXPECT_FALSE(r->BugFixNvidiaInvisibleTriangle());
  EXPECT_FALSE(r->CopyRects(nullptr, nullptr, {}, {}, 0));
  EXPECT_EQ(r->GetScreenPixelCenter().X, 0.0f);
  // The scene target is made by the first BeginScene, so until then there is no render target and
  // GetBackBuffer fails.
  EXPECT_EQ(r->GetRenderTarget(), nullptr) << "no scene target before the first scene";
  T3DSurface* s = nullptr;
  EXPECT_FALSE(r->GetBackBuffer(s));
  EXPECT_NE(r->FlatColorOperator, nullptr);
  EXPECT_NE(r->FlatTextureOperator, nullptr);
  EXPECT_TRUE(r->ReverseTrianglesSwitch(true));
  const float constants[4] = {1, 2, 3, 4};
  EXPECT_TRUE(r->SetShaderConstantF(0, constants, 4, false));
  EXPECT_FALSE(r->SetShaderConstantF(-1, constants, 4, true));
  // A device freed first leaves the renderer working on its own window.
  Device.Reset();
  // The device clears the renderer's pointer when it goes, so nothing dangles; the renderer's
  // context keeps its own window, and scenes can still be drawn.
  EXPECT_EQ(r->Device, nullptr);
  EXPECT_TRUE(r->BeginScene());
  EXPECT_TRUE(r->EndScene());
}

// Four quadrants (red top left, green top right, blue bottom left, white bottom right; reversed, the
// other way round) over the whole scene target, through Clear. Reversed, the frame begins with an
// opaque clear of the whole target, which sends it straight into a window on a software rasterizer.
void DrawQuadrants(T3DRenderer* r, bool reversed = false) {
  T3DSurface* s = r->GetRenderTarget();
  const TSize size = s->GetSize();
  // Halves are rounded down, so with an odd size the extra column and row belong to the right and
  // bottom quadrants and the four rectangles still cover the whole target.
  const int32_t w = size.cx, h = size.cy, mx = w / 2, my = h / 2;
  r->SetClipCube(TRect{0, 0, w, h}, 0, 1);
  const TRect rects[] = {{0, 0, mx, my}, {mx, 0, w, my}, {0, my, mx, h}, {mx, my, w, h}};
  const TFColorA colors[] = {Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255), Color(255, 255, 255)};
  if (reversed) {
    const TRect all{0, 0, w, h};
    r->Clear(std::span<const TRect>(&all, 1), 1, Color(0, 0, 0), 0, {});
  }
  // Reversed, rectangle i takes colour 3 − i: white top left, blue top right, green bottom left
  // and red bottom right. One rectangle is passed at a time because Clear takes a single colour.
  for (int i = 0; i < 4; ++i)
    r->Clear(std::span<const TRect>(&rects[i], 1), 1, colors[reversed ? 3 - i : i], 0, {});
}

// The colour of the window's drawable at (x, y), y from the top.
TRGBA WindowPixel(int32_t x, int32_t y, int32_t h) {
  uint8_t px[4] = {0, 0, 0, 0};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // glReadPixels counts rows from the bottom, so row 0 from the top is h − 1 in GL. Framebuffer 0
  // is the drawable of the current context, which therefore must be that of the tested window; the
  // read binding stays at 0 afterwards.
  glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return TRGBA{px[0], px[1], px[2], px[3]};
}

TEST_F(GLRendererTest, WindowSceneTargetHasTheDrawableSizeAndIsCopiedUpright) {
  TViewWrapper* w = GetSdlWrapper(nullptr, nullptr, nullptr, nullptr, true);
  ASSERT_NE(w, nullptr);
  auto device = New<TDrawDevice>(static_cast<uint64_t>(w->ListIndex));
  TRef<T3DRenderer> r = Engine->CreateRenderer(device.Get(), TRendererParams{});
  auto* gl = static_cast<TGLRenderer*>(r.Get());
  EXPECT_EQ(gl->Context->Window, static_cast<IGLWindow*>(w));
  EXPECT_TRUE(gl->Context->HasView());
  ASSERT_TRUE(r->BeginScene());
  int dw = 0, dh = 0;
  // The drawable size is in pixels and may be larger than the window size on a scaled display, so
  // the expected target size is asked from SDL and not assumed.
  SDL_GL_GetDrawableSize(w->Window, &dw, &dh);
  EXPECT_EQ(gl->SceneTarget->TexSize, (TSize{dw, dh}));
  DrawQuadrants(r.Get());
  ASSERT_TRUE(r->EndScene());
  // EndScene has already put the frame into the window's drawable, and the pixels are read before
  // Present because a buffer swap leaves the back buffer's contents undefined.
  EXPECT_EQ(WindowPixel(0, 0, dh), (TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(WindowPixel(dw - 1, 0, dh), (TRGBA{0, 255, 0, 255}));
  EXPECT_EQ(WindowPixel(0, dh - 1, dh), (TRGBA{0, 0, 255, 255}));
  EXPECT_EQ(WindowPixel(dw - 1, dh - 1, dh), (TRGBA{255, 255, 255, 255}));
  EXPECT_TRUE(r->Present({}, {}, 0));
  // Bounds times the backing scale, rounded: a new size gives a new scene target.
  SDL_SetWindowSize(w->Window, 120, 90);
  ASSERT_TRUE(r->BeginScene());
  EXPECT_EQ(gl->SceneTarget->TexSize, (TSize{NearestInt(120 * w->ScaleX), NearestInt(90 * w->ScaleY)}));
  r->EndScene();
  // The renderer is dropped first, while the window and its context still exist, so its GL objects
  // can be deleted normally.
  r.Reset();
  w->ReleaseWindow();
}

// On a software rasterizer a frame that begins by covering the window with an opaque colour is drawn
// straight into it, with the window's rows counted from its top like every target's; the scene target
// takes the window's picture back whenever a later frame or a read needs it.
TEST_F(GLRendererTest, FramesThatCoverTheWindowAreDrawnIntoItUpright) {
  TViewWrapper* w = GetSdlWrapper(nullptr, nullptr, nullptr, nullptr, true);
  ASSERT_NE(w, nullptr);
  auto device = New<TDrawDevice>(static_cast<uint64_t>(w->ListIndex));
  TRef<T3DRenderer> r = Engine->CreateRenderer(device.Get(), TRendererParams{});
  auto* gl = static_cast<TGLRenderer*>(r.Get());
  TRef<TDrawOperator> colored = r->CreateDrawOperator(COLOR, bf_Alpha, 1);
  TRef<TDrawOperator> textured = r->CreateDrawOperator(TEXTURE, bf_Alpha, 1);
  TRef<T3DTexture> rt = r->CreateTexture(tt_RenderTarget, TSize{16, 16}, TSize{16, 16}, false);
  ASSERT_TRUE(r->BeginScene());
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(w->Window, &dw, &dh);
  ASSERT_EQ(gl->SceneTarget->TexSize, (TSize{dw, dh}));
  // The shapes below are placed from the edges, and the checks need room between them; a smaller
  // window would make them overlap.
  ASSERT_GE(dw, 40);
  ASSERT_GE(dh, 30);
  // An opaque colour over the whole window at the very start of the frame is what lets the
  // renderer skip the scene target; the next assertion makes sure that path is really taken.
  Fill(r.Get(), Color(0, 0, 0));
  ASSERT_TRUE(gl->FrameGoesToWindow()) << "llvmpipe draws a frame that covers the window into it";
  DrawQuadrants(r.Get());
  // An opaque clear in a small clip near the top left, a half transparent one over the
  // two bottom rows (a drawn quad in a viewport of its own), a coloured quad through the matrices at
  // the top right, and a picture drawn into a render target in the middle of the frame, drawn back at
  // the bottom left.
  const TRect beyond{-1, -1, dw + 1, dh + 1};
  // Covers columns 4 to 11 and rows 2 to 5. Close to the top, a clip that was not converted to the
  // window's bottom-up rows would appear near the bottom instead.
  r->SetClipCube(TRect{4, 2, 12, 6}, 0, 1);
  r->Clear(std::span<const TRect>(&beyond, 1), 1, Color(255, 255, 0), 0, {});
  r->SetClipCube(TRect{0, dh - 2, dw, dh}, 0, 1);
  r->Clear(std::span<const TRect>(&beyond, 1), 1, Color(0, 0, 0, 128), 0, {});
  r->SetClipCube(TRect{0, 0, dw, dh}, 0, 1);
  PixelMatrices(r.Get(), dw, dh);
  // Eight columns wide and four rows high at the top right. It goes through the matrices, so it
  // tests the vertex path's orientation separately from the clears.
  TRef<T3DVertexList> corner = Quad(r.Get(), float(dw - 8), 0, float(dw), 4, Color(255, 0, 255));
  ASSERT_TRUE(r->DrawPrimitive({}, 0, corner.Get(), colored.Get()));
  r->SetRenderTarget(rt->GetSurface(0), false);
  Fill(r.Get(), Color(0, 128, 255));
  // Orange in the upper four rows and blue below make the picture unsymmetric, so drawing it
  // upside down would be noticed when it is used as a texture.
  const TRect band{0, 0, 16, 4};
  r->Clear(std::span<const TRect>(&band, 1), 1, Color(255, 128, 0), 0, {});
  r->SetRenderTarget(nullptr, false);
  // Fill has narrowed the clip to the 16 × 16 render target, so it must be widened again or the
  // picture at the bottom left would be cut away.
  r->SetClipCube(TRect{0, 0, dw, dh}, 0, 1);
  PixelMatrices(r.Get(), dw, dh);
  TRef<T3DVertexList> picture = Quad(r.Get(), 0, float(dh - 20), 16, float(dh - 4), Color(255, 255, 255));
  T3DTexture* textures[] = {rt.Get()};
  ASSERT_TRUE(r->DrawPrimitive(textures, 1, picture.Get(), textured.Get()));
  EXPECT_TRUE(gl->FrameGoesToWindow()) << "a render target in the middle keeps the frame in the window";
  ASSERT_TRUE(r->EndScene());
  struct TCase {
    int X, Y;
    TRGBA C;
  };
  const int mx = dw / 2, my = dh / 2;
  // Most points come in pairs on the two sides of an edge, such as (11, 5) in yellow and (12, 5)
  // in red. The picture fills rows dh − 20 to dh − 5, so dh − 19 falls in its orange band and dh −
  // 21 lies above it.
  const std::vector<TCase> expected = {{0, 0, {255, 0, 0, 255}},
                                       {4, 2, {255, 255, 0, 255}},
                                       {11, 5, {255, 255, 0, 255}},
                                       {3, 2, {255, 0, 0, 255}},
                                       {12, 5, {255, 0, 0, 255}},
                                       {4, 6, {255, 0, 0, 255}},
                                       {mx, 0, {0, 255, 0, 255}},
                                       {dw - 9, 3, {0, 255, 0, 255}},
                                       {dw - 8, 0, {255, 0, 255, 255}},
                                       {dw - 1, 3, {255, 0, 255, 255}},
                                       {dw - 1, 4, {0, 255, 0, 255}},
                                       {mx, my, {255, 255, 255, 255}},
                                       {dw - 1, dh - 3, {255, 255, 255, 255}},
                                       {2, dh - 21, {0, 0, 255, 255}},
                                       {2, dh - 19, {255, 128, 0, 255}},
                                       {8, dh - 10, {0, 128, 255, 255}},
                                       {17, dh - 10, {0, 0, 255, 255}},
                                       {0, dh - 3, {0, 0, 255, 255}}};
  for (const TCase& c : expected) EXPECT_EQ(WindowPixel(c.X, c.Y, dh), c.C) << "window " << c.X << "," << c.Y;
  // The bottom row is blue on the left and white on the right. Blue has its full channel at index
  // 2 and white at index 0 among others; half darkened, 255 becomes about 127.
  for (const int x : {0, dw - 1}) {
    const TRGBA got = WindowPixel(x, dh - 1, dh);
    EXPECT_NEAR(got[x == 0 ? 2 : 0], 127, 1) << x << ": the two bottom rows are half darkened";
  }
  // The back buffer is the frame as the window shows it.
  T3DSurface* back = nullptr;
  // The frame went into the window, so the scene target does not hold it yet. Asking for the
  // pixels has to bring the window's picture back, with the same rows on top.
  ASSERT_TRUE(r->GetBackBuffer(back));
  {
    TPixels px(back);
    ASSERT_TRUE(px.Ok);
    for (const TCase& c : expected) EXPECT_EQ(px.At(c.X, c.Y), c.C) << "back buffer " << c.X << "," << c.Y;
  }
  EXPECT_TRUE(r->Present({}, {}, 0));

  // A frame that covers the window with one colour and a corner of another, then one that draws a
  // patch only: the patch lands on the picture before it.
  ASSERT_TRUE(r->BeginScene());
  Fill(r.Get(), Color(40, 80, 120));
  const TRect corner8{0, 0, 8, 8};
  r->Clear(std::span<const TRect>(&corner8, 1), 1, Color(255, 0, 0), 0, {});
  ASSERT_TRUE(r->EndScene());
  EXPECT_TRUE(gl->FrameGoesToWindow());
  EXPECT_EQ(WindowPixel(mx, my, dh), (TRGBA{40, 80, 120, 255}));
  EXPECT_TRUE(r->Present({}, {}, 0));
  ASSERT_TRUE(r->BeginScene());
  // Four by four pixels, from mx − 2 to mx + 1. The frame starts without covering the window, so
  // it must go through the scene target, filled with the previous picture.
  const TRect patch{mx - 2, my - 2, mx + 2, my + 2};
  r->SetClipCube(TRect{0, 0, dw, dh}, 0, 1);
  r->Clear(std::span<const TRect>(&patch, 1), 1, Color(0, 255, 255), 0, {});
  EXPECT_FALSE(gl->FrameGoesToWindow());
  ASSERT_TRUE(r->EndScene());
  EXPECT_EQ(WindowPixel(mx - 2, my - 2, dh), (TRGBA{0, 255, 255, 255}));
  EXPECT_EQ(WindowPixel(mx + 1, my + 1, dh), (TRGBA{0, 255, 255, 255}));
  // The pixels around the patch and the red corner come from the frame before. They would be lost
  // if the scene target were not refreshed from the window first.
  EXPECT_EQ(WindowPixel(mx + 2, my + 2, dh), (TRGBA{40, 80, 120, 255}));
  EXPECT_EQ(WindowPixel(7, 7, dh), (TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(WindowPixel(8, 7, dh), (TRGBA{40, 80, 120, 255}));
  EXPECT_EQ(WindowPixel(dw - 1, dh - 1, dh), (TRGBA{40, 80, 120, 255}));
  EXPECT_TRUE(r->Present({}, {}, 0));
  r.Reset();
  w->ReleaseWindow();
}

TEST_F(GLRendererTest, WindowReleasedBeforeItsRendererStopsDrawing) {
  TViewWrapper* w = GetSdlWrapper(nullptr, nullptr, nullptr, nullptr, true);
  auto device = New<TDrawDevice>(static_cast<uint64_t>(w->ListIndex));
  TRef<T3DRenderer> r = Engine->CreateRenderer(device.Get(), TRendererParams{});
  ASSERT_TRUE(r->BeginScene());
  // One complete frame is drawn first, so the renderer owns GL objects and a scene target when the
  // window goes away underneath it.
  r->EndScene();
  r->Present({}, {}, 0);
  w->ReleaseWindow();
  EXPECT_FALSE(r->BeginScene());
  // A lost window is reported by the state and by false from the scene calls, while Present still
  // answers true; callers have to look at BeginScene to notice the loss.
  EXPECT_EQ(r->RenderState, rs_DeviceLost);
  EXPECT_FALSE(r->EndScene());
  EXPECT_TRUE(r->Present({}, {}, 0));
  EXPECT_FALSE(r->ReverseTrianglesSwitch(true));
  r.Reset();  // frees no GL object through the released context
}

// GL names belong to one context: a texture freed on a decoder thread is deleted later in its own
// context, never in the next renderer's, whose objects the same numbers name.
TEST_F(GLRendererTest, TexturesFreedOffTheGLThreadGoWithTheirOwnContext) {
  {
    auto a = Offscreen(32, 32);
    ASSERT_TRUE(a->BeginScene());
    a->EndScene();
    std::vector<TRef<T3DTexture>> textures;
    for (int i = 0; i < 16; ++i) textures.push_back(a->CreateTexture(tt_Managed, {16, 16}, {16, 16}, false));
    // Dropping the last references on another thread cannot delete the GL names there, so they
    // have to wait for the thread that owns the context.
    std::thread([&] { textures.clear(); }).join();
    // A texture freed off the thread while its renderer still draws goes at that renderer's next scene.
    TRef<T3DTexture> late = a->CreateTexture(tt_Managed, {16, 16}, {16, 16}, false);
    // The name is noted while the texture object still exists, because it is needed to ask GL
    // about the texture after the object is gone.
    const GLuint lateName = static_cast<TGLTex*>(late.Get())->Texture;
    std::thread([&] { late = nullptr; }).join();
    EXPECT_TRUE(glIsTexture(lateName));
    ASSERT_TRUE(a->BeginScene());
    // Starting the scene makes the context current on its own thread, and the waiting names are
    // deleted at that point.
    EXPECT_FALSE(glIsTexture(lateName));
    a->EndScene();
    std::vector<TRef<T3DTexture>> more;
    for (int i = 0; i < 16; ++i) more.push_back(a->CreateTexture(tt_Managed, {16, 16}, {16, 16}, false));
    // These textures are still waiting when the renderer goes out of scope at the end of the
    // block, which is the case the next part depends on.
    std::thread([&] { more.clear(); }).join();
  }
  Device = nullptr;
  // New contexts usually hand out the same small numbers again. A leftover deletion carried into
  // one of them would hit its own textures or scene target, so the picture and the twenty names
  // are both checked.
  for (int round = 0; round < 2; ++round) {
    auto b = Offscreen(32, 32);
    std::vector<TRef<T3DTexture>> own;
    for (int i = 0; i < 20; ++i) own.push_back(b->CreateTexture(tt_Managed, {16, 16}, {16, 16}, false));
    ASSERT_TRUE(b->BeginScene());
    Fill(b.Get(), Color(0, 200, 0));
    ASSERT_TRUE(b->EndScene());
    T3DSurface* back = nullptr;
    ASSERT_TRUE(b->GetBackBuffer(back));
    TPixels px(back);
    ASSERT_TRUE(px.Ok) << round;
    EXPECT_EQ(px.At(5, 5), (TRGBA{0, 200, 0, 255})) << round;
    for (const TRef<T3DTexture>& t : own) EXPECT_TRUE(glIsTexture(static_cast<TGLTex*>(t.Get())->Texture));
  }
}

// The X11 half of the window test, run only in a process of its own that the test below starts
// (a fork of a process whose GL driver already runs threads could inherit their locks held).
TEST(GLWindowChild, DrawOnX11) {
  if (!std::getenv("ORV_GL_X11_CHILD")) GTEST_SKIP() << "runs only as the child of GLWindow tests";
  alarm(120);  // a child that cannot finish ends instead of hanging its parent
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    // A missing video driver is printed and not asserted here; the parent test searches the
    // child's output for its lines and shows that output when they are missing.
    std::printf("no video: %s\n", SDL_GetError());
    std::fflush(stdout);
    return;
  }
  TViewWrapper* w = GetSdlWrapper(nullptr, nullptr, nullptr, nullptr, true);
  // Without a border the window's reported position is also where its picture starts, so the
  // sample points can be given as offsets from it.
  SDL_SetWindowBordered(w->Window, SDL_FALSE);
  SDL_SetWindowPosition(w->Window, 0, 0);
  SDL_SetWindowSize(w->Window, 80, 60);
  SDL_ShowWindow(w->Window);
  auto device = New<TDrawDevice>(static_cast<uint64_t>(w->ListIndex));
  TRef<T3DRenderer> r = _3DEngine()->CreateRenderer(device.Get(), TRendererParams{});
  int x0 = 0, y0 = 0;
  uint8_t cr = 0, cg = 0, cb = 0;
  bool topLeft = false;
  // Frames until the server shows the first one (bounded: a picture that never shows fails).
  for (int frame = 0; frame < 300; ++frame) {
    r->BeginScene();
    DrawQuadrants(r.Get());
    r->EndScene();
    r->Present({}, {}, 0);
    // Waits until GL has carried out the frame, so the sample that follows is less likely to read
    // the screen too early; the loop covers the delay that remains in the server.
    glFinish();
    SDL_PumpEvents();
    // The position is asked anew for each frame, since a window manager may place the window
    // elsewhere than at 0, 0.
    SDL_GetWindowPosition(w->Window, &x0, &y0);
    topLeft = X11SampleRootPixel(x0 + 2, y0 + 2, cr, cg, cb);
    if (topLeft && (cr | cg | cb) != 0) break;
  }
  std::printf("topleft=%d %d,%d,%d\n", topLeft ? 1 : 0, cr, cg, cb);
  // The window is 80 × 60, so (77, 57) lies three pixels in from its far corner, well inside the
  // last quadrant.
  const bool bottomRight = X11SampleRootPixel(x0 + 77, y0 + 57, cr, cg, cb);
  std::printf("bottomright=%d %d,%d,%d\n", bottomRight ? 1 : 0, cr, cg, cb);
  // Frames that cover the window go straight into it: the reversed picture, upright as well.
  for (int frame = 0; frame < 300; ++frame) {
    r->BeginScene();
    DrawQuadrants(r.Get(), true);
    r->EndScene();
    r->Present({}, {}, 0);
    glFinish();
    SDL_PumpEvents();
    topLeft = X11SampleRootPixel(x0 + 2, y0 + 2, cr, cg, cb);
    // Waiting for a colour that is not black would stop at once on the earlier picture, whose top
    // left is red; the loop waits for the white that only the reversed picture has there.
    if (topLeft && cr == 255 && cg == 255 && cb == 255) break;
  }
  std::printf("window frames topleft=%d %d,%d,%d\n", topLeft ? 1 : 0, cr, cg, cb);
  const bool windowBottomRight = X11SampleRootPixel(x0 + 77, y0 + 57, cr, cg, cb);
  std::printf("window frames bottomright=%d %d,%d,%d\n", windowBottomRight ? 1 : 0, cr, cg, cb);
  const bool windowTopRight = X11SampleRootPixel(x0 + 77, y0 + 2, cr, cg, cb);
  std::printf("window frames topright=%d %d,%d,%d\n", windowTopRight ? 1 : 0, cr, cg, cb);
  std::fflush(stdout);
  r.Reset();
  device.Reset();
  w->ReleaseWindow();
}

// The same picture presented to a window on a real X server: the one of the session when there is
// one, else an Xvfb of the test's own.
TEST(GLWindow, PresentedPictureIsUprightOnX11) {
  // This test program again, running only the child test, on the X server.
  std::string output, skip;
  // Skip and failure are kept apart: a non-empty skip text means that the child could not be run
  // on an X server, while false without one is an error whose output is shown.
  const bool ran =
      test::RunSelfOnTestDisplay("GLWindowChild.DrawOnX11", {"ORV_GL_X11_CHILD=1"}, output, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(ran) << output;
  EXPECT_NE(output.find("topleft=1 255,0,0\n"), std::string::npos) << output;
  // The leading line break matters: without it the search could also match the later line that
  // begins with "window frames", where the same word follows a space.
  EXPECT_NE(output.find("\nbottomright=1 255,255,255\n"), std::string::npos) << output;
  EXPECT_NE(output.find("window frames topleft=1 255,255,255\n"), std::string::npos) << output;
  EXPECT_NE(output.find("window frames bottomright=1 255,0,0\n"), std::string::npos) << output;
  // Top left and bottom right alone would look the same if the picture were mirrored along that
  // diagonal; blue at the top right settles the orientation.
  EXPECT_NE(output.find("window frames topright=1 0,0,255\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace orv
