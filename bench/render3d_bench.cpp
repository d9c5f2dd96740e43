// One full-screen 1080p frame of the OpenGL renderer on an offscreen device (BeginScene, one textured
// quad, EndScene, then glFinish so the GPU work is inside the measured time), beside a bare
// glBlitFramebuffer of the same size as the floor. The same frame through the 3D screen: DrawQuad of
// one 1920 x 1080 texture, and the image drawn from texture tiles with DrawQuad3DEx (uploads happen
// before the timing starts). Runs on SDL's offscreen driver (llvmpipe) unless
// SDL_VIDEODRIVER says otherwise. Goal: the frame within 8 ms. The *AgainstBarePass benchmarks time
// each frame and a bare textured GL pass (one program, one texture of the same pixels, one
// full-target strip) in the same iterations: the 3D screen's frames within 1.2 x that pass. Arg 0:
// the pass writes its texels; 1: it blends them over the target as translucent pictures are. Both
// pictures here are opaque and say so, so the screen writes them too. The renderer's own textured
// quad (DrawPrimitive, which always blends) is timed beside the same pass, as the measure of what
// blending a picture costs whatever draws it.

#include <cstdlib>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "bench/sdl/BenchVideo.h"
#include "imaging/SysBitmap.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/Dev3DCore.h"
#include "render3d/Dev3DExt2.h"
#include "render3d/gl/GLApi.h"
#include "render3d/gl/GLRenderer.h"
#include "render3d/gl/GLShaders.h"

namespace orv {
namespace {

constexpr int32_t W = 1920;
constexpr int32_t H = 1080;

struct TFixture {
  TRef<TRendererDevice> Device;
  TRef<T3DRenderer> Renderer;
  TRef<T3DTexture> Texture;
  TRef<TDrawOperator> Op;
  TRef<T3DVertexList> Quad;

  bool Make() {
    if (!bench::StartVideo() || !_3DEngine()) return false;
    Device = _3DEngine()->AllocOffscreenDevice(W, H);
    Renderer = _3DEngine()->CreateRenderer(Device.Get(), TRendererParams{});
    Texture = Renderer->CreateTexture(tt_Managed, TSize{W, H}, TSize{W, H}, false);
    T3DSurface* s = Texture->GetSurface(0);
    TRef<TSysBitmap> b = s->Lock(TRect{0, 0, W, H}, false);
    b->FillRect(TRect{0, 0, W / 2, H}, TFColorA{0, 0, 255, 255});
    b->FillRect(TRect{W / 2, 0, W, H}, TFColorA{255, 0, 0, 255});
    s->Unlock(b);
    Op = Renderer->CreateDrawOperator(TEXTURE, bf_Alpha, 1);
    Quad = Renderer->CreateVertexList(4, TVertexFormat{vf_Color}, 1);
    std::vector<TVertexParams> v(4, TVertexParams{});
    const float xy[4][4] = {{0, 0, 0, 0}, {0, H, 0, 1}, {W, 0, 1, 0}, {W, H, 1, 1}};
    for (int i = 0; i < 4; ++i) {
      v[i].Position = T3DPoint{xy[i][0], xy[i][1], 0};
      v[i].TexCoords[0] = TFloatPoint{xy[i][2], xy[i][3]};
      v[i].Color = TFColorA{255, 255, 255, 255};
    }
    Quad->SetItems(0, v, 0, 4);
    Quad->SetRenderUsage(0, 2, pt_TriangleStrip);
    return Op != nullptr;
  }
  // One frame: the scene, the quad in pixel units, and glFinish.
  void Frame() {
    const TTransformMatrix pixels{{2.0f / W, 0, 0, 0, 0, -2.0f / H, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1}};
    T3DTexture* textures[] = {Texture.Get()};
    Renderer->BeginScene();
    Renderer->SetClipCube(TRect{0, 0, W, H}, 0, 1);
    Renderer->SetMatrix(mt_World, pixels);
    Renderer->SetMatrix(mt_View, IDENTITYMATRIX);
    Renderer->SetMatrix(mt_Projection, IDENTITYMATRIX);
    Renderer->DrawPrimitive(textures, 1, Quad.Get(), Op.Get());
    Renderer->EndScene();
    glFinish();
  }
};

void BM_TexturedQuadFrame1080p(benchmark::State& state) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  for (auto _ : state) f.Frame();
}
BENCHMARK(BM_TexturedQuadFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one blit of a 1080p framebuffer into another.
void BM_BareBlit1080p(benchmark::State& state) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  GLuint tex[2], fbo[2];
  glGenTextures(2, tex);
  glGenFramebuffers(2, fbo);
  for (int i = 0; i < 2; ++i) {
    glBindTexture(GL_TEXTURE_2D, tex[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[i], 0);
  }
  for (auto _ : state) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo[0]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo[1]);
    glBlitFramebuffer(0, 0, W, H, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFinish();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(2, fbo);
  glDeleteTextures(2, tex);
}
BENCHMARK(BM_BareBlit1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full-size texture whose pixels are two flat opaque halves, filled on first use.
class THalvesTexture : public TCustomTexture {
 public:
  explicit THalvesTexture(T3DScreen* screen) : TCustomTexture(screen) { Opaque = true; }
  void DoUpdateTexture(TSysBitmap* b) override {
    b->FillRect(TRect{0, 0, W / 2, H}, TFColorA{0, 0, 255, 255});
    b->FillRect(TRect{W / 2, 0, W, H}, TFColorA{255, 0, 0, 255});
  }
};

struct TScreenFixture {
  TRef<TRendererDevice> Device;
  TRef<T3DScreen> Screen;

  bool Make() {
    if (!bench::StartVideo() || !D3D()) return false;
    Device = D3D()->AllocOffscreenDevice(W, H);
    if (!Device) return false;
    Screen = New<T3DScreen>();
    Screen->AssignDevice(Device.Get());
    return true;
  }
  // One frame: the outermost scene, a cleared target in pixel units, the drawing, and glFinish.
  template <class F>
  bool Frame(F&& draw) {
    Screen->BeginScene();
    if (!Screen->GetInited()) {
      Screen->EndScene(false);
      return false;
    }
    const TRect all{0, 0, W, H};
    Screen->Clear(TFColorA{0, 0, 0, 255}, false);
    Screen->SetScreenState(TScreenState{all, {0, 0, float(W), float(H)}, {float(W), float(H)}, {0, 0}, 0, 0});
    draw();
    Screen->EndScene(false);
    glFinish();
    return true;
  }
};

// One 1920 x 1080 texture of two halves drawn as one quad of the screen.
struct TQuadScene {
  T3DScreen* Screen;
  TRef<THalvesTexture> Texture;
  explicit TQuadScene(T3DScreen* screen) : Screen(screen), Texture(New<THalvesTexture>(screen)) {
    Texture->SetSize(TSize{W, H});
  }
  void Draw() {
    Screen->DrawQuad(Texture.Get(), T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0},
                     T3DVector{0, 1, 0}, TFloatRect{0, 0, float(W), float(H)});
  }
  double Tiles() const { return 0; }
};

// The same picture as a tiled image with anti-aliased edges.
struct TTiledScene {
  TRef<TTextureManager6> Manager;
  TRef<TMultiTexture6> Tiled;
  T3DBasis Basis{};
  explicit TTiledScene(T3DScreen* screen) : Manager(New<TTextureManager6>(screen)) {
    TRef<TSysDirectWrapper> image = AllocDirectSysBitmap(W, H, PF_BGRA8);
    image->FillRect(TRect{0, 0, W / 2, H}, TFColorA{0, 0, 255, 255});
    image->FillRect(TRect{W / 2, 0, W, H}, TFColorA{255, 0, 0, 255});
    Tiled = New<TMultiTexture6>(Manager.Get());
    Tiled->SetSource(image, true, TRect{0, 0, W, H}, 1, 1, false, false);
    Tiled->Opaque = true;  // as a photograph's pixels are
    Tiled->AntialiasEdges = true;
    _3DInitBasis(Basis, T3DPoint{0, 0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, T3DVector{0, 0, 1});
  }
  ~TTiledScene() {
    Tiled.Reset();
    Manager.Reset();
  }
  void Draw() {
    Tiled->DrawQuad3DEx(Basis, TFloatPoint{0, 0}, T3DPoint{W / 2.0f, H / 2.0f, -1000},
                        TFloatRect{0, 0, float(W), float(H)});
  }
  double Tiles() const { return double(Tiled->GetCount()); }
};

// The least a textured frame costs: a program that samples one texture over the whole target, drawn
// as one strip into a framebuffer of its own, then glFinish. The renderer's GL state is put back
// after each pass, so the frames measured beside it are drawn as they would be alone.
class TBareTexturedPass {
 public:
  explicit TBareTexturedPass(bool blended) : FBlended(blended) {}
  bool Make() {
    const char* vs =
        "#version 330 core\n"
        "out vec2 uv;\n"
        "void main() {\n"
        "  vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
        "  uv = vec2(p.x, 1.0 - p.y);\n"
        "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
        "}\n";
    const char* fs =
        "#version 330 core\n"
        "in vec2 uv;\n"
        "uniform sampler2D image;\n"
        "out vec4 color;\n"
        "void main() { color = texture(image, uv); }\n";
    FProgram = glCreateProgram();
    for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
      const GLuint sh = glCreateShader(type);
      glShaderSource(sh, 1, &text, nullptr);
      glCompileShader(sh);
      glAttachShader(FProgram, sh);
      glDeleteShader(sh);
    }
    glLinkProgram(FProgram);
    GLint linked = 0;
    glGetProgramiv(FProgram, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    Saved saved;
    std::vector<uint32_t> pixels(size_t(W) * H);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        pixels[size_t(y) * W + size_t(x)] = x < W / 2 ? 0xFFFF0000u : 0xFF0000FFu;
    glGenVertexArrays(1, &FVao);
    glGenTextures(2, FTex);
    glBindTexture(GL_TEXTURE_2D, FTex[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, FTex[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &FFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, FFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, FTex[1], 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  void Draw() {
    Saved saved;
    glBindFramebuffer(GL_FRAMEBUFFER, FFbo);
    glViewport(0, 0, W, H);
    if (FBlended) {
      // The blending of the 3D screen's pictures (source alpha over the target).
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
      glDisable(GL_BLEND);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(FProgram);
    glBindVertexArray(FVao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, FTex[0]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
  }
  ~TBareTexturedPass() {
    glDeleteFramebuffers(1, &FFbo);
    glDeleteTextures(2, FTex);
    glDeleteVertexArrays(1, &FVao);
    glDeleteProgram(FProgram);
  }

 private:
  // The state the pass changes, restored when it ends.
  struct Saved {
    GLint Fbo = 0, Program = 0, Vao = 0, Texture = 0, Active = 0, Viewport[4]{};
    GLboolean Blend = GL_FALSE, Depth = GL_FALSE, Scissor = GL_FALSE;
    Saved() {
      glGetIntegerv(GL_FRAMEBUFFER_BINDING, &Fbo);
      glGetIntegerv(GL_CURRENT_PROGRAM, &Program);
      glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &Vao);
      glGetIntegerv(GL_ACTIVE_TEXTURE, &Active);
      glActiveTexture(GL_TEXTURE0);
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &Texture);
      glGetIntegerv(GL_VIEWPORT, Viewport);
      Blend = glIsEnabled(GL_BLEND);
      Depth = glIsEnabled(GL_DEPTH_TEST);
      Scissor = glIsEnabled(GL_SCISSOR_TEST);
    }
    ~Saved() {
      glBindFramebuffer(GL_FRAMEBUFFER, GLuint(Fbo));
      glUseProgram(GLuint(Program));
      glBindVertexArray(GLuint(Vao));
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, GLuint(Texture));
      glActiveTexture(GLenum(Active));
      glViewport(Viewport[0], Viewport[1], Viewport[2], Viewport[3]);
      (Blend ? glEnable : glDisable)(GL_BLEND);
      (Depth ? glEnable : glDisable)(GL_DEPTH_TEST);
      (Scissor ? glEnable : glDisable)(GL_SCISSOR_TEST);
    }
  };
  bool FBlended;
  GLuint FProgram = 0, FVao = 0, FTex[2]{}, FFbo = 0;
};

enum class TBare { None, Writing, Blending };

// Frames of the scene on the 3D screen; with a bare pass, each beside it in the same iteration.
template <class TScene>
void RunScreenFrames(benchmark::State& state, TBare kind) {
  TScreenFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  // Made and freed while the screen's context lives.
  std::optional<TBareTexturedPass> bare;
  if (kind != TBare::None) bare.emplace(kind == TBare::Blending);
  TScene scene(f.Screen.Get());
  auto draw = [&] { scene.Draw(); };
  if (!f.Frame(draw) || (bare && !bare->Make())) {
    state.SkipWithError("the offscreen screen has no renderer");
    return;
  }
  if (bare)
    RunInterleaved(
        state, [&] { f.Frame(draw); }, [&] { bare->Draw(); });
  else
    for (auto _ : state) f.Frame(draw);
  if (scene.Tiles() > 0) state.counters["tiles"] = scene.Tiles();
}

void BM_ScreenDrawQuadFrame1080p(benchmark::State& state) {
  RunScreenFrames<TQuadScene>(state, TBare::None);
}
BENCHMARK(BM_ScreenDrawQuadFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenTiledFrame1080p(benchmark::State& state) {
  RunScreenFrames<TTiledScene>(state, TBare::None);
}
BENCHMARK(BM_ScreenTiledFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenQuadAgainstBarePass(benchmark::State& state) {
  RunScreenFrames<TQuadScene>(state, state.range(0) ? TBare::Blending : TBare::Writing);
}
BENCHMARK(BM_ScreenQuadAgainstBarePass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenTiledAgainstBarePass(benchmark::State& state) {
  RunScreenFrames<TTiledScene>(state, state.range(0) ? TBare::Blending : TBare::Writing);
}
BENCHMARK(BM_ScreenTiledAgainstBarePass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame of BM_TexturedQuadFrame1080p beside the bare pass.
void BM_RendererQuadAgainstBarePass(benchmark::State& state) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  TBareTexturedPass bare(state.range(0) != 0);
  if (!bare.Make()) {
    state.SkipWithError("the bare pass could not be made");
    return;
  }
  RunInterleaved(
      state, [&] { f.Frame(); }, [&] { bare.Draw(); });
}
BENCHMARK(BM_RendererQuadAgainstBarePass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orv
