#pragma once
// Helpers of the device-object tests (textures, shaders): a GL 3.3 core context current on the test thread
// (from a hidden window of the application layer, on SDL's offscreen driver), a renderer that only owns
// textures, and a render target that draws one vertex list through a pipeline the way the renderer
// does (48-byte vertices, the viewport and transform blocks, textures on stages).

#include <array>
#include <cstdint>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/sdl/SdlFormManager.h"
#include "render3d/Dev3DCore.h"
#include "render3d/gl/GLApi.h"
#include "render3d/gl/GLShader.h"
#include "render3d/gl/GLTexture.h"

namespace orv::test {

inline TViewWrapper*& TestContextWrapper() {
  static TViewWrapper* wrapper = nullptr;
  return wrapper;
}

// Makes the test context current on this thread (made on first use); false without OpenGL 3.3.
inline bool MakeGLContextCurrent() {
  TViewWrapper*& wrapper = TestContextWrapper();
  if (!wrapper) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    wrapper = GetSdlWrapper(nullptr, nullptr, nullptr, nullptr, false);
  }
  return wrapper && wrapper->Context && SDL_GL_MakeCurrent(wrapper->Window, wrapper->Context) == 0;
}

// Leaves this thread without a current context.
inline void ReleaseGLContext() {
  if (TViewWrapper* w = TestContextWrapper()) SDL_GL_MakeCurrent(w->Window, nullptr);
}

// A renderer that makes textures and nothing else.
class TTextureOnlyRenderer : public T3DRenderer {
 public:
  TTextureOnlyRenderer() : T3DRenderer(nullptr) {}
  void ReInit() override {}
  bool BeginScene() override { return false; }
  bool EndScene() override { return false; }
  bool Present(std::span<const TRect>, std::span<const TRect>, int32_t) override { return false; }
  bool Clear(std::span<const TRect>, int32_t, const TFColorA&, float, TClearFlags) override { return false; }
  bool BugFixNvidiaInvisibleTriangle() override { return false; }
  bool SetRenderTarget(T3DSurface*, bool) override { return false; }
  bool BindRenderTargets(std::span<T3DSurface* const>, int32_t) override { return false; }
  T3DSurface* GetRenderTarget() override { return nullptr; }
  bool GetBackBuffer(T3DSurface*&) override { return false; }
  bool SetClipCube(const TRect&, float, float) override { return false; }
  bool DrawPrimitive(std::span<T3DTexture* const>, int32_t, T3DVertexList*, TDrawOperator*) override {
    return false;
  }
  bool SetTextureOnStage(int32_t, T3DTexture*) override { return false; }
  TRef<T3DTexture> CreateTexture(TTextureType kind, TSize size, TSize texSize, bool mipLevels) override {
    return CreateGLTexture(this, kind, size, texSize, mipLevels);
  }
  TRef<T3DTexture> CreateVolumeTexture(int32_t w, int32_t h, int32_t d) override {
    return CreateGLVolumeTexture(this, w, h, d);
  }
  TRef<T3DVertexList> CreateVertexList(int32_t, TVertexFormat, int32_t) override {
    return CreateGLVertexList();
  }
  bool CopyRects(T3DSurface*, T3DSurface*, std::span<const TRect>, std::span<const TRect>, int32_t) override {
    return false;
  }
  bool SetMatrix(TMatrixType, const TTransformMatrix&) override { return false; }
  bool ReverseTrianglesSwitch(bool) override { return false; }
  TFloatPoint GetScreenPixelCenter() override { return {0, 0}; }
  bool SetShader(TDrawOperator*) override { return false; }
  bool SetShaderConstantF(int32_t, std::span<const float>, int32_t, bool) override { return false; }
};

// The vertex as the shader texts read it.
struct TTestVertex {
  float Position[4];
  float TexPos[4];
  float Color[4];
};
static_assert(sizeof(TTestVertex) == 48);

// A quad of two triangles over pixels (l, t) to (r, b) with texture coordinates 0 to 1 and one colour
// (red, green, blue, alpha as bytes).
inline std::vector<TTestVertex> PixelQuad(float l, float t, float r, float b, std::array<uint8_t, 4> rgba) {
  const float c[4] = {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
  auto v = [&](float x, float y, float u, float w) {
    return TTestVertex{{x, y, 0, 1}, {u, w, 0, 0}, {c[0], c[1], c[2], c[3]}};
  };
  return {v(l, t, 0, 0), v(l, b, 0, 1), v(r, t, 1, 0), v(r, t, 1, 0), v(l, b, 0, 1), v(r, b, 1, 1)};
}

// The row-vector transform from target pixels (y down) to clip space, as the 3D screen builds it.
inline TTransformMatrix PixelTransform(int32_t w, int32_t h) {
  return TTransformMatrix{{2.0f / float(w), 0, 0, 0, 0, -2.0f / float(h), 0, 0, 0, 0, 1, 0, -1, 1, 0, 1}};
}

// A framebuffer over one colour texture (an RGBA8 render target, or a float texture made here).
class TTestTarget {
 public:
  // Over a device texture of the back end.
  explicit TTestTarget(TGLTex* texture) : FWidth(texture->TexSize.cx), FHeight(texture->TexSize.cy) {
    Init(texture->Texture);
  }
  // Over a new RGBA32F texture: values come back unconverted, NaN included.
  TTestTarget(int32_t w, int32_t h) : FWidth(w), FHeight(h) {
    glGenTextures(1, &FOwnTexture);
    glBindTexture(GL_TEXTURE_2D, FOwnTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    Init(FOwnTexture);
  }
  ~TTestTarget() {
    glDeleteFramebuffers(1, &FFbo);
    glDeleteVertexArrays(1, &FVao);
    glDeleteBuffers(1, &FVbo);
    glDeleteBuffers(2, FUbo);
    if (FOwnTexture) glDeleteTextures(1, &FOwnTexture);
  }
  TTestTarget(const TTestTarget&) = delete;
  TTestTarget& operator=(const TTestTarget&) = delete;

  void Fill(float r, float g, float b, float a) {
    glBindFramebuffer(GL_FRAMEBUFFER, FFbo);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // Draws the triangles through the pipeline with the texture on stage 0 (its own sampler object).
  void Draw(TGLPipeline* pipeline, const std::vector<TTestVertex>& vertices, TGLTex* texture = nullptr,
            const TTransformMatrix* transform = nullptr) {
    glBindFramebuffer(GL_FRAMEBUFFER, FFbo);
    glViewport(0, 0, FWidth, FHeight);
    const TTransformMatrix m = transform ? *transform : PixelTransform(FWidth, FHeight);
    const uint32_t viewport[4] = {uint32_t(FWidth), uint32_t(FHeight), 0, 0};
    glBindBuffer(GL_UNIFORM_BUFFER, FUbo[0]);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(viewport), viewport, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, ViewportBinding, FUbo[0]);
    glBindBuffer(GL_UNIFORM_BUFFER, FUbo[1]);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(m.M), m.M, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, UniformsBinding, FUbo[1]);
    glActiveTexture(GL_TEXTURE0);
    if (texture) {
      texture->PrepareForUse();
      glBindTexture(GL_TEXTURE_2D, texture->Texture);
      glBindSampler(0, texture->GetSamplerState());
    }
    glBindVertexArray(FVao);
    glBindBuffer(GL_ARRAY_BUFFER, FVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(TTestVertex)), vertices.data(),
                 GL_STREAM_DRAW);
    for (GLuint i = 0; i < 3; ++i) {
      glEnableVertexAttribArray(i);
      glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, sizeof(TTestVertex),
                            reinterpret_cast<const void*>(uintptr_t(i * 16)));
    }
    pipeline->Apply();
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    glBindVertexArray(0);
    glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // The float colour (red, green, blue, alpha) at pixel (x, y), row 0 first in memory.
  std::array<float, 4> ReadFloat(int32_t x, int32_t y) {
    std::array<float, 4> px{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, FFbo);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, px.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return px;
  }

 private:
  void Init(GLuint texture) {
    glGenFramebuffers(1, &FFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, FFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGenVertexArrays(1, &FVao);
    glGenBuffers(1, &FVbo);
    glGenBuffers(2, FUbo);
  }

  int32_t FWidth;
  int32_t FHeight;
  GLuint FOwnTexture = 0;
  GLuint FFbo = 0;
  GLuint FVao = 0;
  GLuint FVbo = 0;
  GLuint FUbo[2] = {0, 0};
};

}  // namespace orv::test
