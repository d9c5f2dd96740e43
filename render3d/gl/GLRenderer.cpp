#include "render3d/gl/GLRenderer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "render3d/gl/GLApi.h"
#include "render3d/gl/GLFatal.h"
#include "render3d/gl/GLOffscreen.h"
#include "render3d/gl/GLShader.h"
#include "render3d/gl/GLShaders.h"
#include "render3d/gl/GLTexture.h"

namespace orv {

static_assert(MaxConstantRegister <= 16, "one buffer per constant register and side");

namespace {

// The 48-byte vertex of the shader texts: position (x, y, z, 1), the uv of stages 0 and 1, and the
// colour (red, green, blue, alpha) as fractions of 255.
constexpr int32_t VertexFloats = 12;

void PutVertex(float* v, float x, float y, float z, float u0, float v0, float u1, float v1,
               const TFColorA& c) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
  v[3] = 1.0f;
  v[4] = u0;
  v[5] = v0;
  v[6] = u1;
  v[7] = v1;
  v[8] = c.R / 255.0f;
  v[9] = c.G / 255.0f;
  v[10] = c.B / 255.0f;
  v[11] = c.A / 255.0f;
}

GLenum PrimitiveMode(T3DPrimitiveType t) {
  switch (t) {
    case pt_PointList:
      return GL_POINTS;
    case pt_LineList:
      return GL_LINES;
    case pt_LineStrip:
      return GL_LINE_STRIP;
    case pt_TriangleList:
      return GL_TRIANGLES;
    case pt_TriangleStrip:
      return GL_TRIANGLE_STRIP;
    case pt_TriangleFan:
      return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

TGLTex* AsGLTex(T3DTexture* t) {
  return dynamic_cast<TGLTex*>(t);
}

// The size of a level of the texture.
TSize LevelSize(const TGLTex* t, int32_t level) {
  return TSize{std::max(1, t->TexSize.cx >> level), std::max(1, t->TexSize.cy >> level)};
}

// Whether frames may be drawn straight into the window: the driver counts window rows from the top
// on request (clip control, core in 4.5), and it is a software rasterizer, where the copy of the scene
// target onto the window costs a pass over every pixel. A hardware driver keeps the copy, which costs
// it next to nothing, and its back buffer may hold anything after a swap.
bool WindowFramesPay() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!renderer) return false;
  const std::string_view r(renderer);
  if (r.find("llvmpipe") == std::string_view::npos && r.find("softpipe") == std::string_view::npos)
    return false;
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major > 4 || (major == 4 && minor >= 5)) return true;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i)
    if (const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))))
      if (std::string_view(name) == "GL_ARB_clip_control") return true;
  return false;
}

}  // namespace

TGLRenderer::TGLRenderer(TDrawDevice* device) : T3DRenderer(device), DrawDevice(device) {
  ORV_ASSERT(device != nullptr, "");
}

IGLWindow* TGLRenderer::FindWindow() const {
  // An offscreen device of empty size still has handle 0, the first window of the list, which may be
  // a visible window: its own holder is the one meant.
  if (auto* offscreen = dynamic_cast<TGLOffscreenDevice*>(Device))
    if (offscreen->DumbWindow && offscreen->DumbWindow->Window) return offscreen->DumbWindow->Window;
  return GLWindowOfHandle ? GLWindowOfHandle(Device ? Device->Handle : 0) : nullptr;
}

void TGLRenderer::Setup() {
  Context = GLCreateContext(FindWindow());
  Context->MakeCurrent();
  Context->SetPreferredFrameRate(0);
  GLint textureSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSide);
  NoteMaxTextureSide(textureSide);
  FWindowFrames = WindowFramesPay();
  WideTarget = false;
  AttachmentCount = 1;

  glGenVertexArrays(1, &FVertexArray);
  glBindVertexArray(FVertexArray);
  glGenBuffers(1, &FVertexBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, FVertexBuffer);
  const GLsizei stride = VertexFloats * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(16));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(32));
  glGenBuffers(1, &FViewportBuffer);
  glGenBuffers(1, &FTransformBuffer);
  UploadViewport(1, 1);
  glBindBuffer(GL_UNIFORM_BUFFER, FTransformBuffer);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(Transform.M), Transform.M, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, UniformsBinding, FTransformBuffer);

  FlatTextureOperator = CreateDrawOperator(FLATTEXTURE, bf_Alpha, 1);
  FlatColorOperator = CreateDrawOperator(FLATCOLOR, bf_Alpha, 1);
}

void TGLRenderer::Dispose() {
  // A window that released its context took every GL object of it along.
  // Off the context's thread (an assertion) the GL objects are left to the context.
  if (Context && Context->Alive() && Context->MakeCurrent()) {
    // What textures of this context left behind goes now: the names die with the context.
    FlushPendingTextureUploads();
    FlatTextureOperator.Reset();
    FlatColorOperator.Reset();
    ForcedOperator.Reset();
    CurrentTarget.Reset();
    SceneTarget.Reset();
    if (TargetPass) glDeleteFramebuffers(1, &TargetPass);
    if (ScenePass) glDeleteFramebuffers(1, &ScenePass);
    if (CopyPasses[0]) glDeleteFramebuffers(2, CopyPasses);
    if (FVertexBuffer) glDeleteBuffers(1, &FVertexBuffer);
    if (FViewportBuffer) glDeleteBuffers(1, &FViewportBuffer);
    if (FTransformBuffer) glDeleteBuffers(1, &FTransformBuffer);
    for (auto& side : FConstantBuffers)
      for (uint32_t& b : side)
        if (b) glDeleteBuffers(1, &b);
    if (FVertexArray) glDeleteVertexArrays(1, &FVertexArray);
  }
  FlatTextureOperator.Reset();
  FlatColorOperator.Reset();
  ForcedOperator.Reset();
  CurrentTarget.Reset();
  SceneTarget.Reset();
  Context.reset();
  T3DRenderer::Dispose();
}

void TGLRenderer::UploadViewport(int32_t width, int32_t height) {
  const uint32_t size[4] = {static_cast<uint32_t>(std::max(width, 0)),
                            static_cast<uint32_t>(std::max(height, 0)), 0, 0};
  glBindBuffer(GL_UNIFORM_BUFFER, FViewportBuffer);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(size), size, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, ViewportBinding, FViewportBuffer);
}

void TGLRenderer::SelectFramebuffer(uint32_t framebuffer, bool window) {
  FBoundFramebuffer = framebuffer;
  FWindowPass = window;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // Every vertex program turns y over for targets whose row 0 is their top; in the window, where
  // row 0 is the bottom, the clip origin turns it back (and with it the sense of facing). Set on
  // every pass: renderers of one window share its context.
  if (FWindowFrames) glClipControl(window ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
}

void TGLRenderer::BindPass(uint32_t framebuffer, TSize size, bool window) {
  SelectFramebuffer(framebuffer, window);
  FSceneBound = false;
  FPassSize = size;
  FViewport = TRect{0, 0, size.cx, size.cy};
  glViewport(0, 0, size.cx, size.cy);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
}

void TGLRenderer::ApplyViewport() {
  const int32_t y = FWindowPass ? FPassSize.cy - FViewport.Bottom : FViewport.Top;
  glViewport(FViewport.Left, y, FViewport.Right - FViewport.Left, FViewport.Bottom - FViewport.Top);
}

void TGLRenderer::ScissorViewport() {
  const int32_t y = FWindowPass ? FPassSize.cy - FViewport.Bottom : FViewport.Top;
  glScissor(FViewport.Left, y, FViewport.Right - FViewport.Left, FViewport.Bottom - FViewport.Top);
}

void TGLRenderer::RestorePass() {
  SelectFramebuffer(FBoundFramebuffer, FWindowPass);
  ApplyViewport();
}

void TGLRenderer::BindScenePass() {
  const TSize size = SceneTarget ? SceneTarget->TexSize : TSize{1, 1};
  if (FFrameTarget == TFrameTarget::Window)
    BindPass(0, size, true);
  else
    BindPass(ScenePass, size, false);
  FSceneBound = true;
}

void TGLRenderer::SyncSceneFromWindow() {
  if (!FWindowHoldsScene) return;
  FWindowHoldsScene = false;
  if (!SceneTarget || !ScenePass) return;
  const TSize size = SceneTarget->TexSize;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // The frame was drawn into the back buffer; an EGL window reads its front one unless told.
  glReadBuffer(GL_BACK);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ScenePass);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, size.cx, size.cy, 0, size.cy, size.cx, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, FBoundFramebuffer);
}

void TGLRenderer::LeaveWindowFrame() {
  if (FFrameTarget == TFrameTarget::Scene) return;
  FFrameTarget = TFrameTarget::Scene;
  SyncSceneFromWindow();
  if (FSceneBound) {
    SelectFramebuffer(ScenePass, false);
    ApplyViewport();
  }
}

void TGLRenderer::BeforeSceneDraw(bool coversTarget) {
  if (!FSceneBound || FFrameTarget != TFrameTarget::Undecided) return;
  if (!coversTarget) {
    LeaveWindowFrame();
    return;
  }
  // Nothing of the window's last picture shows through: the frame is drawn there.
  FFrameTarget = TFrameTarget::Window;
  FWindowHoldsScene = true;
  SelectFramebuffer(0, true);
  ApplyViewport();
}

void TGLRenderer::ReplaceSceneTarget(TSize size) {
  TRef<TGLTex> old = std::move(SceneTarget);
  // The window changed size: what its back buffer holds is no picture of the new target.
  FWindowHoldsScene = false;
  SceneTarget = CreateGLTexture(this, tt_RenderTarget, size, size, false);
  // Callers (the bound target, the bottom of the 3D screen's target stack) may still name the old
  // level-0 surface: the same surface object moves over to the new texture.
  if (old && !old->Surfaces.empty() && old->Surfaces[0]) {
    TRef<T3DSurface> kept = old->Surfaces[0];
    old->Surfaces[0] = nullptr;
    SceneTarget->GetSurface(0);
    if (!SceneTarget->Surfaces.empty()) {
      SceneTarget->Surfaces[0] = kept;
      if (auto* s = dynamic_cast<TGLSurface*>(kept.Get())) {
        s->Owner = SceneTarget.Get();
        s->Level = 0;
      }
    }
  }
  old.Reset();
  if (!ScenePass) glGenFramebuffers(1, &ScenePass);
  glBindFramebuffer(GL_FRAMEBUFFER, ScenePass);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, SceneTarget->Texture, 0);
  const GLenum buffer = GL_COLOR_ATTACHMENT0;
  glDrawBuffers(1, &buffer);
  Fatal(glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE, "failed to bind RT");
}

bool TGLRenderer::BeginScene() {
  if (!Context) return false;
  if (!Context->Alive()) {
    RenderState = rs_DeviceLost;
    return false;
  }
  if (!Context->MakeCurrent()) return false;
  EnterRenderLock();
  int32_t width = 0;
  int32_t height = 0;
  if (Context->HasView()) {
    const TSize s = Context->Window->GetGLBackingSize();
    width = s.cx;
    height = s.cy;
  } else if (Device) {
    const TSize s = Device->GetSize();
    width = s.cx;
    height = s.cy;
  }
  if (width < 1 || height < 1) {
    width = 64;
    height = 64;
  }
  if (!SceneTarget || !(SceneTarget->TexSize == TSize{width, height}))
    ReplaceSceneTarget(TSize{width, height});
  // Pixels that decoder threads left waiting go up before anything of this frame is drawn.
  FlushPendingTextureUploads();
  Context->FrameState.Include(kGLContextFrameStateOpen);
  WideTarget = false;
  AttachmentCount = 1;
  const bool windowFrame =
      FWindowFrames && Context->HasView() && Context->Window->GetGLDrawableSize() == TSize{width, height};
  FFrameTarget = windowFrame ? TFrameTarget::Undecided : TFrameTarget::Scene;
  if (!windowFrame) SyncSceneFromWindow();
  BindScenePass();
  ClipRect = TRect{0, 0, width, height};
  LeaveRenderLock();
  return true;
}

bool TGLRenderer::EndScene() {
  if (!InScene() || !Context->MakeCurrent()) return false;
  EnterRenderLock();
  // A frame that drew nothing shows the scene as it stands.
  if (FFrameTarget == TFrameTarget::Undecided) LeaveWindowFrame();
  if (FFrameTarget != TFrameTarget::Window)
    DisplayRT(SceneTarget.Get());
  else
    glFlush();  // the rasterizer starts on the frame now, not when the swap asks for it
  LeaveRenderLock();
  return true;
}

void TGLRenderer::DisplayRT(TGLTex* target) {
  if (!Context || !target || !Context->MakeCurrent()) return;
  if (!Context->HasView()) {
    target->GPUWritten = true;
    glFlush();
    Context->FrameState = TFrameState();
    return;
  }
  const TSize drawable = Context->Window->GetGLDrawableSize();
  const int32_t dw = drawable.cx;
  const int32_t dh = drawable.cy;
  WideTarget = false;
  AttachmentCount = 1;
  // The scene is stretched over the drawable; the window's row 0 is its bottom, the texture's row 0
  // its top, so the copy flips once.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, ScenePass);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, target->TexSize.cx, target->TexSize.cy, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                    GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, ScenePass);
}

bool TGLRenderer::Present(std::span<const TRect>, std::span<const TRect>, int32_t) {
  if (Context && Context->HasView() && Context->Alive() && Context->MakeCurrent()) {
    EnterRenderLock();
    Context->Window->SwapGLBuffers();
    Context->FrameState = TFrameState();
    LeaveRenderLock();
  }
  return true;
}

bool TGLRenderer::SetRenderTarget(T3DSurface* surface, bool keep) {
  if (!Context || !InScene()) return true;
  if (!Context->MakeCurrent()) return false;
  EnterRenderLock();
  auto* s = dynamic_cast<TGLSurface*>(surface);
  TGLTex* t = s ? s->Owner : nullptr;
  if (t && t == SceneTarget.Get() && s->Level == 0) {
    // The scene's own surface: its pass, wherever the frame goes.
    t->GPUWritten = true;
    WideTarget = false;
    AttachmentCount = 1;
    BindScenePass();
    ClipRect = TRect{0, 0, t->TexSize.cx, t->TexSize.cy};
    CurrentTarget = TRef<T3DSurface>(surface);
  } else if (t && t->Texture && IsRenderTargetType(t->TextureType)) {
    t->GPUWritten = true;
    const bool transparent = t->TextureType == tt_AlphaRenderTargetTransparent;
    const bool clear = !keep && (t->TextureType == tt_AlphaRenderTarget ||
                                 t->TextureType == tt_AlphaRenderTargetTransparent);
    WideTarget = t->TextureType == tt_RT64bit;
    AttachmentCount = 1;
    t->PrepareForUse();
    if (!TargetPass) glGenFramebuffers(1, &TargetPass);
    glBindFramebuffer(GL_FRAMEBUFFER, TargetPass);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->Texture, s->Level);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &buffer);
    const TSize size = LevelSize(t, s->Level);
    BindPass(TargetPass, size);
    if (clear) {
      const float color[4] = {0, 0, 0, transparent ? 0.0f : 1.0f};
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearBufferfv(GL_COLOR, 0, color);
    }
    ClipRect = TRect{0, 0, size.cx, size.cy};
    CurrentTarget = TRef<T3DSurface>(surface);
  } else {
    WideTarget = false;
    AttachmentCount = 1;
    BindScenePass();
    if (SceneTarget) ClipRect = TRect{0, 0, SceneTarget->TexSize.cx, SceneTarget->TexSize.cy};
    CurrentTarget = nullptr;
  }
  LeaveRenderLock();
  return true;
}

bool TGLRenderer::BindRenderTargets(std::span<T3DSurface* const> surfaces, int32_t count) {
  ORV_ASSERT(count <= static_cast<int32_t>(surfaces.size()), "");
  count = std::clamp(count, 0, static_cast<int32_t>(surfaces.size()));
  if (!Context || !InScene()) return true;
  if (!Context->MakeCurrent()) return false;
  EnterRenderLock();
  for (int32_t i = 0; i < count; ++i)
    if (auto* s = dynamic_cast<TGLSurface*>(surfaces[i]); s && s->Owner == SceneTarget.Get())
      LeaveWindowFrame();
  if (!TargetPass) glGenFramebuffers(1, &TargetPass);
  glBindFramebuffer(GL_FRAMEBUFFER, TargetPass);
  AttachmentCount = count;
  CurrentTarget = TRef<T3DSurface>(count > 0 ? surfaces[0] : nullptr);
  GLenum buffers[MaxColorAttachments];
  TSize size{1, 1};
  int32_t bound = 0;
  for (int32_t i = 0; i < count; ++i) {
    auto* s = dynamic_cast<TGLSurface*>(surfaces[i]);
    ORV_ASSERT(s != nullptr, "");
    Fatal(i >= MaxColorAttachments, "failed to bind RT");
    buffers[i] = GL_COLOR_ATTACHMENT0 + i;
    bound = i + 1;
    TGLTex* t = s ? s->Owner : nullptr;
    if (!t || !t->Texture) {
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
      continue;
    }
    t->PrepareForUse();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, t->Texture, s->Level);
    if (i == 0) size = LevelSize(t, s->Level);
  }
  glDrawBuffers(bound, buffers);
  for (int32_t i = 0; i < bound; ++i) {
    auto* s = dynamic_cast<TGLSurface*>(surfaces[i]);
    TGLTex* t = s ? s->Owner : nullptr;
    if (!t) continue;
    if (t->TextureType == tt_AlphaRenderTarget || t->TextureType == tt_AlphaRenderTargetTransparent) {
      const float color[4] = {0, 0, 0, t->TextureType == tt_AlphaRenderTargetTransparent ? 0.0f : 1.0f};
      glClearBufferfv(GL_COLOR, i, color);
    }
  }
  WideTarget = false;
  BindPass(TargetPass, size);
  ClipRect = TRect{0, 0, size.cx, size.cy};
  LeaveRenderLock();
  return true;
}

T3DSurface* TGLRenderer::GetRenderTarget() {
  if (CurrentTarget) return CurrentTarget.Get();
  if (SceneTarget) return SceneTarget->GetSurface(0);
  return nullptr;
}

bool TGLRenderer::GetBackBuffer(T3DSurface*& surface) {
  if (!SceneTarget) return false;
  if (FFrameTarget != TFrameTarget::Scene && Context && Context->MakeCurrent()) {
    EnterRenderLock();
    LeaveWindowFrame();
    LeaveRenderLock();
  }
  surface = SceneTarget->GetSurface(0);
  return true;
}

bool TGLRenderer::CopyRects(T3DSurface* source, T3DSurface* dest, std::span<const TRect> sourceRects,
                            std::span<const TRect> destRects, int32_t count) {
  auto* s = dynamic_cast<TGLSurface*>(source);
  auto* d = dynamic_cast<TGLSurface*>(dest);
  TGLTex* from = s ? s->Owner : nullptr;
  TGLTex* to = d ? d->Owner : nullptr;
  if (!from || !to || !from->Texture || !to->Texture || from->Target != GL_TEXTURE_2D ||
      to->Target != GL_TEXTURE_2D)
    return false;
  ORV_ASSERT(
      count <= static_cast<int32_t>(sourceRects.size()) && count <= static_cast<int32_t>(destRects.size()),
      "");
  count = std::clamp(count, 0, static_cast<int32_t>(std::min(sourceRects.size(), destRects.size())));
  if (!Context || !Context->MakeCurrent()) return false;
  EnterRenderLock();
  if (from == SceneTarget.Get() || to == SceneTarget.Get()) LeaveWindowFrame();
  from->PrepareForUse();
  to->PrepareForUse();
  if (!CopyPasses[0]) glGenFramebuffers(2, CopyPasses);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, CopyPasses[0]);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from->Texture, s->Level);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, CopyPasses[1]);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, to->Texture, d->Level);
  const GLenum buffer = GL_COLOR_ATTACHMENT0;
  glDrawBuffers(1, &buffer);
  glDisable(GL_SCISSOR_TEST);
  // Both framebuffers hold textures with row 0 at the top: rectangles copy as they stand.
  for (int32_t i = 0; i < count; ++i) {
    const TRect& a = sourceRects[size_t(i)];
    const TRect& b = destRects[size_t(i)];
    glBlitFramebuffer(a.Left, a.Top, a.Right, a.Bottom, b.Left, b.Top, b.Right, b.Bottom, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  to->GPUWritten = true;
  RestorePass();
  LeaveRenderLock();
  return true;
}

bool TGLRenderer::SetClipCube(const TRect& r, float zNear, float zFar) {
  ClipRect = r;
  if (InScene() && Context->MakeCurrent()) {
    // Framebuffer rows run from the top, so the rectangle's Top is the viewport's y as it stands.
    FViewport = r;
    ApplyViewport();
    glDepthRange(zNear, zFar);
  }
  return true;
}

bool TGLRenderer::SetMatrix(TMatrixType kind, const TTransformMatrix& m) {
  if (kind == mt_World) {
    Transform = m;
    return true;
  }
  TTransformMatrix r;
  for (int32_t row = 0; row < 4; ++row)
    for (int32_t col = 0; col < 4; ++col) {
      float s = 0.0f;
      for (int32_t k = 0; k < 4; ++k) s += Transform.M[4 * row + k] * m.M[4 * k + col];
      r.M[4 * row + col] = s;
    }
  Transform = r;
  if (kind == mt_Projection && Context && Context->Alive() && Context->MakeCurrent()) {
    glBindBuffer(GL_UNIFORM_BUFFER, FTransformBuffer);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(Transform.M), Transform.M, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, UniformsBinding, FTransformBuffer);
  }
  return true;
}

void TGLRenderer::UploadVertices(const float* data, int32_t count) {
  glBindVertexArray(FVertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, FVertexBuffer);
  // A fresh store each draw lets the driver keep the previous one for draws still in flight.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * VertexFloats * sizeof(float), data,
               GL_STREAM_DRAW);
}

void TGLRenderer::DrawVertices(uint32_t mode, const float* data, int32_t count) {
  UploadVertices(data, count);
  glDrawArrays(mode, 0, count);
}

bool TGLRenderer::Clear(std::span<const TRect> rects, int32_t count, const TFColorA& color, float,
                        TClearFlags) {
  ORV_ASSERT(count <= static_cast<int32_t>(rects.size()), "");
  count = std::min(count, static_cast<int32_t>(rects.size()));
  if (count <= 0 || !Context || !InScene() || !FlatColorOperator) return true;
  // Blended, a colour of alpha 0 changes no pixel: the full-target draw would be work for nothing.
  if (color.A == 0) return true;
  if (!Context->MakeCurrent()) return false;
  EnterRenderLock();
  RestorePass();
  auto* op = static_cast<TGLOperator*>(FlatColorOperator.Get());
  const int32_t l = ClipRect.Left, t = ClipRect.Top;
  const float w = static_cast<float>(ClipRect.Right - ClipRect.Left);
  const float h = static_cast<float>(ClipRect.Bottom - ClipRect.Top);
  // An opaque colour over the whole viewport leaves exactly that colour in every pixel, as the
  // blended quad does: the target is cleared instead of shading every pixel. Wide targets keep the
  // quad, whose interpolated colour a half float might hold differently.
  const auto coversViewport = [&](const TRect& r) {
    return r.Left - l <= 0 && r.Top - t <= 0 && r.Right - l >= w && r.Bottom - t >= h;
  };
  if (color.A == 255 && !WideTarget && AttachmentCount == 1 &&
      std::any_of(rects.begin(), rects.begin() + count, coversViewport)) {
    BeforeSceneDraw(FViewport.Left <= 0 && FViewport.Top <= 0 && FViewport.Right >= FPassSize.cx &&
                    FViewport.Bottom >= FPassSize.cy);
    const float c[4] = {color.R / 255.0f, color.G / 255.0f, color.B / 255.0f, 1.0f};
    glEnable(GL_SCISSOR_TEST);
    ScissorViewport();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (FWindowPass) {
      // Mesa's window surfaces of EGL (SDL's offscreen driver) take no glClearBufferfv; glClear they do.
      glClearColor(c[0], c[1], c[2], c[3]);
      glClear(GL_COLOR_BUFFER_BIT);
    } else {
      glClearBufferfv(GL_COLOR, 0, c);
    }
    glDisable(GL_SCISSOR_TEST);
    LeaveRenderLock();
    return true;
  }
  BeforeSceneDraw(false);
  UploadViewport(static_cast<int32_t>(w), static_cast<int32_t>(h));
  for (int32_t i = 0; i < count; ++i) {
    const TRect& r = rects[i];
    TGLPipeline* p = op->GLShader->MakePipeline(WideTarget, AttachmentCount);
    if (!p) break;
    Context->Pipeline = p;
    p->Apply();
    // FLATCOLOR takes positions from the viewport's centre with y upward.
    const float x0 = r.Left - l - w / 2, x1 = r.Right - l - w / 2;
    const float yTop = h / 2 - (r.Top - t), yBottom = h / 2 - (r.Bottom - t);
    float v[4 * VertexFloats];
    PutVertex(v, x0, yTop, 0, 0, 0, 0, 0, color);
    PutVertex(v + VertexFloats, x0, yBottom, 0, 0, 1, 0, 0, color);
    PutVertex(v + 2 * VertexFloats, x1, yTop, 0, 1, 0, 0, 0, color);
    PutVertex(v + 3 * VertexFloats, x1, yBottom, 0, 1, 1, 0, 0, color);
    DrawVertices(GL_TRIANGLE_STRIP, v, 4);
  }
  LeaveRenderLock();
  return true;
}

bool TGLRenderer::DrawPrimitive(std::span<T3DTexture* const> textures, int32_t textureCount,
                                T3DVertexList* vertices, TDrawOperator* op) {
  return DrawList(textures, textureCount, vertices, op, false);
}

bool TGLRenderer::DrawVertexAlphaPrimitive(std::span<T3DTexture* const> textures, int32_t textureCount,
                                           T3DVertexList* vertices, TDrawOperator* op) {
  return DrawList(textures, textureCount, vertices, op, true);
}

bool TGLRenderer::DrawList(std::span<T3DTexture* const> textures, int32_t textureCount,
                           T3DVertexList* vertices, TDrawOperator* op, bool vertexAlpha) {
  auto* list = dynamic_cast<TGLVertexList*>(vertices);
  if (!Context || !InScene() || !list || textureCount < 0 ||
      textureCount > static_cast<int32_t>(textures.size()))
    return false;
  for (int32_t i = 0; i < textureCount; ++i)
    if (!AsGLTex(textures[i])) return false;
  TGLOperator* o = ForcedOperator ? ForcedOperator.Get() : dynamic_cast<TGLOperator*>(op);
  if (!o || !o->GLShader || !Context->MakeCurrent()) return false;
  EnterRenderLock();
  TGLPipeline* p = o->GLShader->MakePipeline(WideTarget, AttachmentCount);
  if (!p) {
    LeaveRenderLock();
    return false;
  }
  const int32_t n = static_cast<int32_t>(list->Items.size());
  for (int32_t i = 0; i < textureCount; ++i) {
    TGLTex* t = AsGLTex(textures[i]);
    t->PrepareForUse();
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(t->Target, t->Texture);
    glBindSampler(i, t->GetSamplerState());
  }
  glActiveTexture(GL_TEXTURE0);
  BeforeSceneDraw(false);
  RestorePass();
  std::vector<float>& data = FVertexData;
  data.resize(static_cast<size_t>(n) * VertexFloats);
  for (int32_t i = 0; i < n; ++i) {
    const TVertexParams& it = list->Items[i];
    if (textureCount >= 1)
      PutVertex(&data[i * VertexFloats], it.Position.X, it.Position.Y, it.Position.Z, it.TexCoords[0].X,
                it.TexCoords[0].Y, it.TexCoords[1].X, it.TexCoords[1].Y, it.Color);
    else
      PutVertex(&data[i * VertexFloats], it.Position.X, it.Position.Y, it.Position.Z, 0, 0, 0, 0, it.Color);
  }
  Context->Pipeline = p;
  const GLenum mode = PrimitiveMode(list->PrimitiveType);
  // Fragments of alpha 1 come out of this blending as they went in: such runs are written, which
  // spares reading the target. Half-float targets keep blending (a target value that is not finite
  // turns the blend's destination × 0 into NaN, which a write would not), and so do several
  // targets, which the program does not all write.
  const bool mayWrite = vertexAlpha && !ForcedOperator && !WideTarget && AttachmentCount == 1 &&
                        p->Descriptor.BlendingEnabled && BlendKeepsOpaqueSource(o->GLShader->BlendFactor);
  if (n > 0 && mayWrite) {
    const auto opaque = [&](int32_t first, int32_t count) {
      for (int32_t i = first; i < first + count; ++i)
        if (list->Items[size_t(i)].Color.A != 255) return false;
      return true;
    };
    UploadVertices(data.data(), n);
    const bool allOpaque = opaque(0, n);
    if (mode != GL_TRIANGLES || allOpaque) {
      p->Apply(!allOpaque);
      glDrawArrays(mode, 0, n);
    } else {
      // Runs of triangles alike, in the list's order: where triangles overlap, the later one still
      // lands on the earlier one as it would in one draw.
      const int32_t triangles = n / 3;
      for (int32_t t = 0; t < triangles;) {
        const bool runOpaque = opaque(3 * t, 3);
        int32_t end = t + 1;
        while (end < triangles && opaque(3 * end, 3) == runOpaque) ++end;
        p->Apply(!runOpaque);
        glDrawArrays(mode, 3 * t, 3 * (end - t));
        t = end;
      }
    }
  } else {
    p->Apply();
    if (n > 0) DrawVertices(mode, data.data(), n);
  }
  Context->FrameState.Include(kGLContextFrameStateRender);
  LeaveRenderLock();
  return true;
}

bool TGLRenderer::SetTextureOnStage(int32_t stage, T3DTexture* texture) {
  if (!Context || !Context->Alive() || stage < 0 || stage >= 16) return false;
  if (!texture) {
    // Nil unbinds the stage, whichever kind of texture it held.
    if (!Context->MakeCurrent()) return false;
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
    glBindSampler(stage, 0);
    glActiveTexture(GL_TEXTURE0);
    return true;
  }
  TGLTex* t = AsGLTex(texture);
  if (!t || !t->Texture) return false;
  if (!Context->MakeCurrent()) return false;
  t->PrepareForUse();
  glActiveTexture(GL_TEXTURE0 + stage);
  glBindTexture(t->Target, t->Texture);
  glBindSampler(stage, t->GetSamplerState());
  glActiveTexture(GL_TEXTURE0);
  return true;
}

TRef<T3DTexture> TGLRenderer::CreateTexture(TTextureType kind, TSize size, TSize texSize, bool mipLevels) {
  if (Context && !Context->MakeCurrent()) return nullptr;
  return CreateGLTexture(this, kind, size, texSize, mipLevels);
}

TRef<T3DTexture> TGLRenderer::CreateVolumeTexture(int32_t width, int32_t height, int32_t depth) {
  if (Context && !Context->MakeCurrent()) return nullptr;
  return CreateGLVolumeTexture(this, width, height, depth);
}

TRef<T3DVertexList> TGLRenderer::CreateVertexList(int32_t, TVertexFormat, int32_t) {
  return CreateGLVertexList();
}

bool TGLRenderer::ReverseTrianglesSwitch(bool on) {
  if (!Context || !Context->Alive() || !Context->MakeCurrent()) return false;
  if (on) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
  }
  return true;
}

bool TGLRenderer::SetShader(TDrawOperator* op) {
  ForcedOperator = TRef<TGLOperator>(dynamic_cast<TGLOperator*>(op));
  return true;
}

bool TGLRenderer::SetShaderConstantF(int32_t reg, std::span<const float> values, int32_t, bool vertex) {
  if (!Context || !Context->Alive() || reg < 0 || reg >= MaxConstantRegister) return false;
  if (!Context->MakeCurrent()) return false;
  uint32_t& buffer = FConstantBuffers[vertex ? 0 : 1][reg];
  if (!buffer) glGenBuffers(1, &buffer);
  // std140 blocks are read in whole vec4s: the store is padded to a multiple of 16 bytes.
  std::vector<float> padded(values.begin(), values.end());
  padded.resize(std::max<size_t>(4, (padded.size() + 3) / 4 * 4), 0.0f);
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
  glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(padded.size() * sizeof(float)), padded.data(),
               GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, ConstantBinding(reg, vertex), buffer);
  return true;
}

}  // namespace orv
