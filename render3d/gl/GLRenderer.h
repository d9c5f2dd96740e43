#pragma once
// TGLRenderer, the renderer of the OpenGL back end. A frame goes into a scene target (a framebuffer
// texture the size of the window's drawable) that keeps its content from frame to frame, and EndScene
// copies that target onto the window (flipped once, since every framebuffer texture keeps row 0 at the
// top while the window's row 0 is its bottom). On a software rasterizer that copy is a pass over every
// pixel of the frame, so there a frame that begins by covering the whole window with an opaque colour
// is drawn straight into the window instead (clip control counts the window's rows from the top); the
// scene target takes the window's picture back whenever something needs it: a frame that draws only
// part of the picture, a copy or a read of the back buffer.
// Render-target textures are attachments of a second framebuffer. No depth attachment: nothing
// draws with a depth test.

#include <cstdint>
#include <memory>
#include <vector>

#include "render3d/Dev3DCore.h"
#include "render3d/gl/GLShader.h"
#include "render3d/gl/GLTexture.h"
#include "render3d/gl/GLWrapper.h"

namespace orv {

class TGLRenderer : public T3DRenderer {
 public:
  // An assertion when device is nil.
  explicit TGLRenderer(TDrawDevice* device);
  // Makes the context (stops with "no gpu device found." when the window has no GL context) and the
  // two built-in operators. The engine calls it right after construction.
  void Setup();
  void Dispose() override;

  bool GetSwapBuffers() override { return false; }
  void ReInit() override {}
  bool BeginScene() override;
  bool EndScene() override;
  bool Present(std::span<const TRect> sourceRects, std::span<const TRect> destRects, int32_t flags) override;
  // Fills exactly the given rectangles (target pixels), blended like every draw: alpha 0 changes
  // nothing.
  bool Clear(std::span<const TRect> rects, int32_t count, const TFColorA& color, float depth,
             TClearFlags flags) override;
  bool BugFixNvidiaInvisibleTriangle() override { return false; }
  bool SetRenderTarget(T3DSurface* surface, bool keep) override;
  bool BindRenderTargets(std::span<T3DSurface* const> surfaces, int32_t count) override;
  T3DSurface* GetRenderTarget() override;
  bool GetBackBuffer(T3DSurface*& surface) override;
  bool SetClipCube(const TRect& r, float zNear, float zFar) override;
  bool DrawPrimitive(std::span<T3DTexture* const> textures, int32_t textureCount, T3DVertexList* vertices,
                     TDrawOperator* op) override;
  // Writes the runs of triangles whose vertices are all opaque without blending, in their order
  // among the others, when the target is 8-bit and single, the operator's blending keeps an opaque
  // source and no operator was forced with SetShader (its program may compute alpha otherwise).
  bool DrawVertexAlphaPrimitive(std::span<T3DTexture* const> textures, int32_t textureCount,
                                T3DVertexList* vertices, TDrawOperator* op) override;
  bool SetTextureOnStage(int32_t stage, T3DTexture* texture) override;
  TRef<T3DTexture> CreateTexture(TTextureType kind, TSize size, TSize texSize, bool mipLevels) override;
  TRef<T3DTexture> CreateVolumeTexture(int32_t width, int32_t height, int32_t depth) override;
  TRef<T3DVertexList> CreateVertexList(int32_t count, TVertexFormat format, int32_t texCoordSets) override;
  // Blits the first count source rectangles of one target texture onto the destination rectangles
  // of another (pixel for pixel, row 0 at the top); false when either surface is no GL texture.
  bool CopyRects(T3DSurface* source, T3DSurface* dest, std::span<const TRect> sourceRects,
                 std::span<const TRect> destRects, int32_t count) override;
  bool SetMatrix(TMatrixType kind, const TTransformMatrix& m) override;
  bool ReverseTrianglesSwitch(bool on) override;
  TFloatPoint GetScreenPixelCenter() override { return TFloatPoint{0, 0}; }
  bool SetShader(TDrawOperator* op) override;
  bool SetShaderConstantF(int32_t reg, std::span<const float> values, int32_t count, bool vertex) override;

  // Whether the frame goes straight into the window (decided by what it draws first; after EndScene,
  // where the last frame went).
  bool FrameGoesToWindow() const { return FFrameTarget == TFrameTarget::Window; }
  // Whether a frame is open (between BeginScene and EndScene).
  bool InScene() const {
    return Context && Context->Alive() && Context->FrameState.Contains(kGLContextFrameStateOpen);
  }

  TRect ClipRect{0, 0, 0, 0};
  TDrawDevice* DrawDevice =
      nullptr;  // the device given at creation; read through Device, which the device clears
  std::unique_ptr<TGLContext> Context;
  TTransformMatrix Transform = IDENTITYMATRIX;
  TRef<T3DSurface> CurrentTarget;  // nil while the scene target is bound
  bool WideTarget = false;
  int32_t AttachmentCount = 1;
  TRef<TGLOperator> ForcedOperator;
  uint32_t TargetPass = 0;          // framebuffer of render-target textures, made on first use
  uint32_t ScenePass = 0;           // framebuffer of the scene target
  uint32_t CopyPasses[2] = {0, 0};  // read and draw framebuffers of CopyRects, made on first use
  TRef<TGLTex> SceneTarget;
  TRef<TDrawOperator> FlatTextureOperator;
  TRef<TDrawOperator> FlatColorOperator;

 private:
  // The wrapper whose window carries the context: an offscreen device's own holder, else the window
  // list entry of the device's handle.
  IGLWindow* FindWindow() const;
  // A new "encoder": the framebuffer bound with the whole attachment as viewport and no culling.
  void BindPass(uint32_t framebuffer, TSize size, bool window = false);
  // Binds the framebuffer with the clip origin it needs; the viewport is left to the caller.
  void SelectFramebuffer(uint32_t framebuffer, bool window);
  // The scene's pass: the window's framebuffer in a frame that goes there, else the scene target's.
  void BindScenePass();
  // Before anything lands in the scene in a frame not yet decided: a clear that covers the whole
  // target with an opaque colour sends the frame into the window, anything else into the scene target.
  void BeforeSceneDraw(bool coversTarget);
  // The rest of the frame goes into the scene target, which first takes the window's picture.
  void LeaveWindowFrame();
  // Copies the window's back buffer into the scene target when the last frame went into the window.
  void SyncSceneFromWindow();
  // glViewport and glScissor for FViewport: in the window's pass its rows count from the bottom.
  void ApplyViewport();
  void ScissorViewport();
  void DisplayRT(TGLTex* target);
  // DrawPrimitive, and with VertexAlpha the caller's word that fragment alpha is vertex alpha.
  bool DrawList(std::span<T3DTexture* const> textures, int32_t textureCount, T3DVertexList* vertices,
                TDrawOperator* op, bool vertexAlpha);
  // Uploads the vertices (48 bytes each).
  void UploadVertices(const float* data, int32_t count);
  // Uploads the vertices and draws them.
  void DrawVertices(uint32_t mode, const float* data, int32_t count);
  void UploadViewport(int32_t width, int32_t height);
  // Binds the current pass and viewport again: texture uploads and read-backs in between may have
  // bound framebuffers of their own.
  void RestorePass();
  void ReplaceSceneTarget(TSize size);

  enum class TFrameTarget : uint8_t { Scene, Undecided, Window };
  uint32_t FBoundFramebuffer = 0;
  TRect FViewport{0, 0, 0, 0};
  TSize FPassSize{0, 0};
  bool FWindowFrames = false;      // clip control on a software rasterizer: frames may go to the window
  bool FWindowPass = false;        // the window's framebuffer is the bound pass
  bool FSceneBound = false;        // the scene's pass (window or scene target) is the bound pass
  bool FWindowHoldsScene = false;  // the newest picture is in the window's back buffer, not the target
  TFrameTarget FFrameTarget = TFrameTarget::Scene;
  // The vertices of the primitive being drawn, kept between draws (under the render lock) so that a
  // frame's draws reuse one buffer.
  std::vector<float> FVertexData;
  uint32_t FVertexArray = 0;
  uint32_t FVertexBuffer = 0;
  uint32_t FViewportBuffer = 0;
  uint32_t FTransformBuffer = 0;
  uint32_t FConstantBuffers[2][16] = {};
};

}  // namespace orv
