#pragma once
// The device interface through which everything draws: an engine that makes renderers and device
// shaders, a draw device standing for one native drawing target, a renderer with an immediate-mode
// interface (scenes, render targets, a clip cube, transforms, textures on stages, primitive lists,
// shader constants), device textures with their surfaces, vertex lists and shader programs bound to a
// renderer as draw operators. Only abstract classes, records and enumerations live here, with the
// engine singleton; the hooks a back end fills at its unit start are in render3d/Dev3DPorting.h.
//
// An operation the back end must provide is pure virtual: a class that leaves one out cannot be
// made, so the missing override shows at compile time instead of as a run-time abstract call.

#include <cstdint>
#include <span>

#include "foundation/SysLock.h"
#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/qxLists.h"
#include "foundation/ziZevod.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "render3d/Dev3DPorting.h"

namespace orv {

enum TTextureType : uint8_t {
  tt_Managed,
  tt_RenderTarget,
  tt_AlphaRenderTarget,
  tt_AlphaRenderTargetTransparent,
  tt_8bit,
  tt_16bit,
  tt_RT64bit,
  tt_Volume,
  tt_CopyBuffer,
  tt_16bitAlpha
};
// The kinds a renderer can draw into.
bool IsRenderTargetType(TTextureType t);

// How a shader's output blends with the target.
enum TSrcBlendFactor : uint8_t { bf_Alpha, bf_One, bf_Bokeh };
enum TTextureAddressMode : uint8_t { tam_Wrap, tam_Clamp, tam_Mirror };
enum TTextureFiltering : uint8_t { tf_Nearest, tf_Bilinear };
enum T3DPrimitiveType : uint8_t {
  pt_PointList,
  pt_LineList,
  pt_LineStrip,
  pt_TriangleList,
  pt_TriangleStrip,
  pt_TriangleFan
};
enum TMatrixType : uint8_t { mt_World, mt_View, mt_Projection };
enum TRenderState : uint8_t { rs_Ok, rs_WaitInit, rs_DeviceLost };
enum TRenderError : uint8_t { re_OK, re_InvalidCall, re_OutOfMemory, re_Other };
enum TShaderAwaliability : uint8_t { sha_None, sha_Intel, sha_Ok };
enum TShaderType : uint8_t { sht_Pixel, sht_Vertex };
enum TShaderCodeType : uint8_t { sct_VS, sct_PS, sct_CS };

enum TVertexFormatItem : uint8_t { vf_Color, vf_Normal, vf_Specular };
using TVertexFormat = TSet<TVertexFormatItem, vf_Specular + 1>;
enum TClearFlag : uint8_t { cf_BackBuffer, cf_ZBuffer };
using TClearFlags = TSet<TClearFlag, cf_ZBuffer + 1>;
enum TDrawFlag : uint8_t { df_Textures, df_Color, df_Alpha, df_Lighting };
using TDrawFlags = TSet<TDrawFlag, df_Lighting + 1>;

// Called when every device object must drop its device resources.
using TDestroyRequest = TMethod<void()>;

// One vertex as the drawing code fills it.
struct TVertexParams {
  T3DPoint Position;
  TFloatPoint TexCoords[8];  // one pair per texture stage
  TFColorA Color;
  TFColorA Specular;
  T3DPoint Normal;
};

// 16 singles, row-major (row r, column c at 4·r + c); a point (x, y, z, 1) is multiplied from the
// left.
struct TTransformMatrix {
  float M[16];
};
constexpr TTransformMatrix IDENTITYMATRIX{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

struct TDisplayMode {
  TRect Bounds;  // the monitor in desktop pixels
  int32_t RefreshRate;
};

struct TRendererParams {
  TDisplayMode Mode;
  int32_t Monitor;  // as GetMonitorIndex answers
};

// How scene coordinates map onto the current target of a 3D screen.
struct TScreenState {
  TRect PixelRect;
  TFloatRect SceneRect;
  TFloatSize SceneSize;
  TFloatPoint Origin;
  double ShiftX;
  double ShiftY;
};

class T3DEngine;
class TDrawDevice;
class TRendererDevice;
class T3DRenderer;
class TDevShader;
class TDrawOperator;
class T3DTexture;
class T3DSurface;
class T3DVertexList;

class T3DEngine : public TRefObject {
 public:
  // A draw device that draws into no window.
  virtual TRef<TRendererDevice> AllocOffscreenDevice(int32_t width, int32_t height) = 0;
  // The identifier of the monitor that shows most of the rectangle.
  virtual int32_t GetMonitorIndex(const TRect& r) = 0;
  // A numeric capability by name.
  virtual uint32_t GetInfoValue(const std::u16string& name, int32_t index) = 0;
  // A textual capability by name.
  virtual std::u16string GetInfoChar(const std::u16string& name, int32_t index) = 0;
  virtual bool GetDisplayMode(TDisplayMode& mode, int32_t monitor) = 0;
  virtual TRef<T3DRenderer> CreateRenderer(TDrawDevice* device, const TRendererParams& params) = 0;
  virtual TRef<TDevShader> CreateDevShader(TSrcBlendFactor blend, int32_t attachments) = 0;
  virtual bool CanInit() { return true; }
  virtual TShaderAwaliability CanUseShader(int32_t kind) = 0;
  virtual bool HasLuminance(int32_t index) = 0;
};

// One drawing target: a window's drawing area.
class TDrawDevice : public TRefObject {
 public:
  explicit TDrawDevice(uint64_t handle);
  // Releases the listeners (they learn the device is going) and detaches the renderers, which live
  // on with Device nil.
  void Dispose() override;

  // Stores the values and reinitialises every renderer, unless nothing changed (two empty
  // rectangles count as equal).
  virtual void SetParams(const TRect& bounds, const TPoint& origin, bool fullScreen);
  virtual bool IsActive() { return true; }
  TRect GetAbsoluteRect() const;
  TSize GetSize() const;

  TRef<TList> Renderers;  // not owning: each renderer enters and leaves itself
  bool FullScreen = false;
  TRect Bounds{0, 0, 0, 0};
  TPoint Origin{0, 0};
  uint64_t Handle = 0;
  TRef<TList> Listeners;  // owning
};

// A device whose size its owner sets instead of a window.
class TRendererDevice : public TDrawDevice {
 public:
  using TDrawDevice::TDrawDevice;
  virtual void SetSize(int32_t width, int32_t height) = 0;
};

class T3DRenderer : public TRefObject {
 public:
  explicit T3DRenderer(TDrawDevice* device);
  // Leaves the device's renderer list when the device is still there.
  void Dispose() override;

  virtual bool GetSwapBuffers() { return true; }
  // Called by the device when its parameters change.
  virtual void ReInit() = 0;
  virtual bool BeginScene() = 0;
  virtual bool EndScene() = 0;
  virtual bool Present(std::span<const TRect> sourceRects, std::span<const TRect> destRects,
                       int32_t flags) = 0;
  // Fills the first count rectangles with the colour.
  virtual bool Clear(std::span<const TRect> rects, int32_t count, const TFColorA& color, float depth,
                     TClearFlags flags) = 0;
  virtual bool BugFixNvidiaInvisibleTriangle() = 0;
  // Drawing goes into the surface of a render-target texture, or back to the renderer's own target
  // for nil; keep false lets an alpha render target be cleared on binding.
  virtual bool SetRenderTarget(T3DSurface* surface, bool keep) = 0;
  virtual bool BindRenderTargets(std::span<T3DSurface* const> surfaces, int32_t count) = 0;
  virtual T3DSurface* GetRenderTarget() = 0;
  // The surface of the renderer's own target.
  virtual bool GetBackBuffer(T3DSurface*& surface) = 0;
  virtual bool SetClipCube(const TRect& r, float zNear, float zFar) = 0;
  virtual bool DrawPrimitive(std::span<T3DTexture* const> textures, int32_t textureCount,
                             T3DVertexList* vertices, TDrawOperator* op) = 0;
  // DrawPrimitive for a caller that knows the operator's program gives each fragment the alpha of
  // its vertices and nothing else (its textures are opaque wherever the draw samples them). A
  // triangle whose three vertices have alpha 255 then gives fragments of alpha 1, which every blend
  // factor leaves as they are, so a back end may write those without reading the target. Draws as
  // DrawPrimitive does unless a back end has such a path.
  virtual bool DrawVertexAlphaPrimitive(std::span<T3DTexture* const> textures, int32_t textureCount,
                                        T3DVertexList* vertices, TDrawOperator* op);
  // Binds the texture to the sampler stage; nil unbinds the stage.
  virtual bool SetTextureOnStage(int32_t stage, T3DTexture* texture) = 0;
  // Size is the part the caller uses, texSize the allocated size.
  virtual TRef<T3DTexture> CreateTexture(TTextureType kind, TSize size, TSize texSize, bool mipLevels) = 0;
  virtual TRef<T3DTexture> CreateVolumeTexture(int32_t width, int32_t height, int32_t depth) = 0;
  virtual TRef<T3DVertexList> CreateVertexList(int32_t count, TVertexFormat format, int32_t texCoordSets) = 0;
  virtual bool CopyRects(T3DSurface* source, T3DSurface* dest, std::span<const TRect> sourceRects,
                         std::span<const TRect> destRects, int32_t count) = 0;
  virtual bool SetMatrix(TMatrixType kind, const TTransformMatrix& m) = 0;
  virtual bool ReverseTrianglesSwitch(bool on) = 0;
  virtual TFloatPoint GetScreenPixelCenter() = 0;
  // An operator that overrides the one given to DrawPrimitive until it is set to nil.
  virtual bool SetShader(TDrawOperator* op) = 0;
  virtual bool SetShaderConstantF(int32_t reg, std::span<const float> values, int32_t count, bool vertex) = 0;

  // A shader program made from the source text and bound to this renderer; nil without an engine.
  TRef<TDrawOperator> CreateDrawOperator(const std::string& source, TSrcBlendFactor blend,
                                         int32_t attachments);

  TDrawDevice* Device = nullptr;  // not owned; nil once the device is gone
  TRenderState RenderState = rs_Ok;
  TRenderError LastError = re_OK;
  TDestroyRequest DestroyRequest;
};

// One shader program: a vertex and a fragment program.
class TDevShader : public TRefObject {
 public:
  TDevShader(TSrcBlendFactor blend, int32_t attachments) : BlendFactor(blend), Attachments(attachments) {}

  virtual bool GetReady() { return true; }
  // One text carries both programs: the vertex step, then the fragment step only when it succeeded.
  virtual bool SetCodeStr(const std::string& text);
  // The bytes as text of the same length.
  virtual bool SetCode(TShaderCodeType kind, std::span<const uint8_t> bytes);
  virtual bool SetSource(TShaderCodeType kind, const std::string& text) = 0;
  virtual TRef<TDrawOperator> GetOperator(T3DRenderer* renderer) = 0;

  TSrcBlendFactor BlendFactor;
  int32_t Attachments;
  // The draw flags the 3D screen last picked this program for (empty until then).
  TDrawFlags Flags;
};

// A shader made usable on one renderer.
class TDrawOperator : public TRefObject {
 public:
  // Either nil is an assertion; keeps both and one reference on the shader.
  TDrawOperator(TDevShader* shader, T3DRenderer* renderer);
  void Dispose() override;

  TRef<TDevShader> Shader;
  T3DRenderer* Renderer = nullptr;  // not held
};

class T3DTexture : public TRefObject {
 public:
  explicit T3DTexture(TTextureType kind) : TextureType(kind) {}

  // Owned by the texture.
  virtual T3DSurface* GetSurface(int32_t level) = 0;
  virtual void Preload() = 0;
  virtual int32_t GetLevelsCount() = 0;
  virtual void SetAddressMode(TTextureAddressMode u, TTextureAddressMode v) = 0;
  virtual void GetAddressMode(TTextureAddressMode& u, TTextureAddressMode& v) = 0;
  virtual void SetFiltering(TTextureFiltering filtering) = 0;
  virtual void GetFiltering(TTextureFiltering& filtering) = 0;
  virtual void SetMipLevelsUsage(bool use) = 0;
  virtual void SetMipLodBias(float bias) = 0;

  TTextureType TextureType;
  bool Premultiplied = false;  // written by the owner, read when a shader is picked
  TDestroyRequest DestroyRequest;
};

// One level of a texture.
class T3DSurface : public TRefObject {
 public:
  // Reads the level into the bitmap.
  virtual bool GetData(TSysBitmap* bitmap) = 0;
  virtual TSize GetSize() = 0;
  virtual TPixelFormat* GetPixelFormat() = 0;
  // A bitmap to write the rectangle's pixels into.
  virtual TRef<TSysBitmap> Lock(const TRect& r, bool readOnly) = 0;
  // Uploads the bitmap and releases it (bitmap becomes nil on success).
  virtual bool Unlock(TRef<TSysBitmap>& bitmap) = 0;
};

class TVolumeSurface : public T3DSurface {
 public:
  virtual TRef<TSysBitmap> LockBox(int32_t level, int32_t left, int32_t top, int32_t front, int32_t right,
                                   int32_t bottom, int32_t back) = 0;
  virtual bool UnlockBox(int32_t level, TRef<TSysBitmap>& bitmap) = 0;
};

class T3DVertexList : public TRefObject {
 public:
  virtual bool SetRenderUsage(int32_t start, int32_t primitiveCount, T3DPrimitiveType primitive) = 0;
  // Takes items first .. first + count − 1.
  virtual bool SetItems(int32_t start, std::span<const TVertexParams> items, int32_t first,
                        int32_t count) = 0;

  TDestroyRequest DestroyRequest;
};

// The hooks ALLOCENGINE, IS3DENABLED and SHADERCOMPILER are declared in render3d/Dev3DPorting.h.
// Guards the making and the release of the engine singleton.
extern TSysLock EngineLock;

bool DefaultIs3DEnabled();
// The engine singleton, made on first use from any thread; nil when no back end registered one.
T3DEngine* _3DEngine();
// Releases the singleton under EngineLock (the unit's end does this); the next _3DEngine makes a
// new one.
void Free3DEngine();

// The longest side of a texture that every 3D device started so far holds; 0 until a back end has
// noted one. Back ends note their device's limit as the device starts; decoders of clips refuse
// frames beyond it before they decode any. Any thread.
int32_t MaxTextureSide();
void NoteMaxTextureSide(int32_t side);

}  // namespace orv
