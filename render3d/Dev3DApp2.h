#pragma once
// The 3D screen of one window and the device objects made on it. The screen owns the renderer the
// engine makes for its draw device, counts nested scenes, paces presents, maps scene coordinates to
// the current target (screen state and three matrices) and keeps a stack of render targets. Every
// texture, vertex buffer and shader made on a screen is a T3DObject in its object list: it drops its
// device resources when the device goes and makes them again on next use.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxLists.h"
#include "foundation/vuViziriv2.h"
#include "render3d/Dev3DCore.h"

namespace orv {

class T3DScreen;
class TCustomTexture;
struct TAntialiaseCoords;
class TShader;
class TVertexBuffer;

enum TVendorType : uint8_t { vt_Intel, vt_Nvidia, vt_Amd, vt_Other };
enum TASide : uint8_t { as_Left, as_Top, as_Right, as_Bottom };
using TAASides = TSet<TASide, as_Bottom + 1>;

// tan(30°): how strongly depth shrinks offsets from the view centre.
extern const double DEPTHCOEFF;
extern const TAASides ALLSIDES;

// The engine singleton.
T3DEngine* D3D();
// The graphics vendor from the engine's "Vendor" value.
TVendorType VendorID();

// Milliseconds clock and sleep of the present pacing; tests replace them.
using TPaceClock = uint32_t (*)();
using TPaceSleep = void (*)(int32_t milliseconds);
extern TPaceClock PACECLOCK;
extern TPaceSleep PACESLEEP;

// PresentInterval for a display refresh rate (below 1 counts as 60 Hz).
int32_t PresentIntervalFor(int32_t rate);

// Base of every device object of a screen.
class T3DObject : public TRefObject {
 public:
  explicit T3DObject(T3DScreen* screen);
  void Dispose() override;
  // Drops every device resource; the object stays valid and makes them again on next use.
  virtual void Clear3DObjects() = 0;

  T3DScreen* Screen = nullptr;  // not owned; nil once the screen is gone
  int32_t Index = -1;
  TRef<TCriticalSection> Lock;
};

// A listener chained on a screen.
using TEventProc = TMethod<void(TRefObject* sender, int32_t eventID, TRefObject* data)>;
class TScreenEvent : public TRefObject {
 public:
  explicit TScreenEvent(T3DScreen* screen);
  void Dispose() override;
  // This event, then the rest of the chain.
  void PerformEvent(int32_t eventID, TRefObject* data);
  virtual void DoEvent(int32_t eventID, TRefObject* data);

  T3DScreen* Screen = nullptr;
  TScreenEvent* Next = nullptr;
  TEventProc OnEvent;
};

// The screen's watcher on its draw device: released by the device when the device is freed.
class TDeviceKilledMessenger : public TRefObject {
 public:
  explicit TDeviceKilledMessenger(T3DScreen* screen) : Screen(screen) {}
  void Dispose() override;
  T3DScreen* Screen = nullptr;
};

class TRenderTargetWrapper : public TRefObject {
 public:
  TRenderTargetWrapper(TPoint offset, T3DSurface* surface) : Offset(offset), Surface(surface) {}
  TPoint Offset;
  T3DSurface* Surface = nullptr;  // not owned
};

class T3DScreen : public TRefObject {
 public:
  T3DScreen();
  void AfterConstruction() override;
  void Dispose() override;

  void AssignDevice(TDrawDevice* device);
  void ReInit();
  bool GetInited() const;
  void BeginScene();
  bool EndScene(bool present);
  bool Present(std::span<const TRect> rects, int32_t flags);
  void StoreState(TScreenState& state) const;
  void SetScreenState(const TScreenState& state);
  void SetRenderTarget(T3DTexture* texture, int32_t x, int32_t y, bool keep);
  void SetRenderTargets(std::span<T3DSurface* const> surfaces, int32_t count);
  int32_t GetRTCount() const { return RTStack->Count(); }
  TRect GetRTRect();
  TFloatPoint ProjectPoint(const T3DPoint& p, const T3DPoint& camera) const;
  TFColorA PremultColor(const TFColorA& c) const;
  void MarkObjectsInvalid();
  void Clear3DObjects();
  void DeviceKilledEvent();
  // The base shader for the draw flags (7, 5, 1 with a premultiplied first texture or not, 6). Other
  // flags give nil, unless SHADERCOMPILER is set: then a pixel program is generated for the flags and
  // textures and compiled through it (nil when it answers an error). The flags are recorded in the
  // shader's device shader once it has an operator.
  TShader* GetShader(TDrawFlags flags, std::span<T3DTexture* const> textures, int32_t count);

  // Drawing operations; all do nothing while the screen is not initialised.
  void Clear(const TFColorA& color, bool depth);
  void ClearEx(const TFColorA& color, const TRect& r);
  // Up to seven textures, one source rectangle each, and a colour per corner.
  void DrawColoredQuad(std::span<TCustomTexture* const> textures, int32_t count,
                       std::span<const TFloatRect> srcRects, const T3DPoint& origin,
                       const TFloatPoint& anchor, const T3DVector& axisX, const T3DVector& axisY,
                       const TFColorA& colorLB, const TFColorA& colorLT, const TFColorA& colorRB,
                       const TFColorA& colorRT);
  void DrawQuad(TCustomTexture* texture, const T3DPoint& origin, const TFloatPoint& anchor,
                const T3DVector& axisX, const T3DVector& axisY, const TFloatRect& srcRect);
  void Draw2Triangles(const T3DPoint& p0, const T3DPoint& p1, const T3DPoint& p2, const T3DPoint& p3,
                      const TFColorA& c0, const TFColorA& c1, const TFColorA& c2, const TFColorA& c3);
  void CalcAntialiaseCoords(struct TAntialiaseCoords& coords, const T3DBasis& basis, TAASides sides,
                            const TFloatPoint& anchor, const T3DPoint& camera, const TFloatRect& srcRect);
  void DrawAntialiaseCoords(std::span<TCustomTexture* const> textures, int32_t count,
                            const struct TAntialiaseCoords& coords, const TFColorA& colorTL,
                            const TFColorA& colorTR, const TFColorA& colorBL, const TFColorA& colorBR,
                            TAASides sides);
  // Whether the caller runs on the thread that made the screen, the only one that may make device
  // resources.
  bool OnMainThread() const { return std::this_thread::get_id() == MainThread; }
  // Asks the main thread to make the texture's device resources at its next outermost scene.
  void QueueUpload(class TCustomTexture* texture);
  void QueueUpload(class TCustomColoringTexture* texture);

  TRef<T3DRenderer> Renderer;
  TDrawDevice* Device = nullptr;
  TRect DeviceRect{0, 0, 0, 0};
  double InvWidth = 0, InvHeight = 0;
  bool FullScreen = false;
  int32_t MonitorIndex = 0;
  uint64_t DeviceHandle = 0;
  TPoint RTOffset{0, 0};
  TRef<TVertexBuffer> AABuffer;
  TRef<TVertexBuffer> QuadBuffer;
  TRef<TList> RTStack;                                // owns its items
  TDeviceKilledMessenger* KilledMessenger = nullptr;  // one reference is the device's listener list
  TRect PixelRect{0, 0, 0, 0};
  TFloatRect SceneRect{0, 0, 0, 0};
  TFloatSize SceneSize{0, 0};
  TFloatPoint Origin{0, 0};
  double ShiftX = 0, ShiftY = 0;
  double OffsetX = 0, OffsetY = 0, ScaleX = 1, ScaleY = 1, InvScaleX = 1, InvScaleY = 1;
  bool WasInited = false;
  TScreenEvent* Events = nullptr;
  int32_t SceneLevel = 0;
  int32_t PresentInterval = 15;
  uint32_t LastPresent = 0;
  std::array<TRef<TShader>, 7> BaseShaders;
  // Shaders compiled from generated text, by that text: made once and kept for the screen's life.
  std::map<std::string, TRef<TShader>> GeneratedShaders;
  // Counted by the drawing thread; the loader thread reads it when it reuses returned tiles.
  std::atomic<int32_t> FrameCount{0};
  TRef<TList> ObjList;  // not owning
  TRef<TCriticalSection> Lock;
  std::thread::id MainThread;
  std::vector<TRef<TRefObject>> UploadQueue;  // textures waiting for the main thread, under Lock
  // Bytes of staged pixels the last outermost scene copied in bands (main thread).
  int64_t SceneUploadBytes = 0;

 private:
  TShader* GetGeneratedShader(TDrawFlags flags, std::span<T3DTexture* const> textures, int32_t count);
  void PerformQueuedUploads();
  TRect CoveredArea() const;
  void ReAssignDevice();
  void PushOwnTarget();
};

// Collects coloured, textured triangles and draws them in one call.
class TVertexBuffer : public T3DObject {
 public:
  explicit TVertexBuffer(T3DScreen* screen);
  void SetCount(int32_t count, int32_t texCoordSets);
  void BeginPaint(std::span<class TCustomTexture* const> textures, int32_t count);
  void AddTriangle3D2(const TFColorA& c0, const TFColorA& c1, const TFColorA& c2, const T3DPoint& p0,
                      const T3DPoint& p1, const T3DPoint& p2, const TFloatPoint& t0, const TFloatPoint& t1,
                      const TFloatPoint& t2);
  void AppendTriangle(int32_t index, const TFloatPoint& t0, const TFloatPoint& t1, const TFloatPoint& t2);
  void AddSlicedTriangle(std::span<const TFloatPoint> t0s, std::span<const TFloatPoint> t1s,
                         std::span<const TFloatPoint> t2s, const T3DPoint& p0, const T3DPoint& p1,
                         const T3DPoint& p2, const TFColorA& c0, const TFColorA& c1, const TFColorA& c2,
                         int32_t count);
  void EndPaint();
  void Clear3DObjects() override;

  TRef<T3DVertexList> VertexList;
  int32_t Capacity = 0;
  int32_t Limit = 0;
  int32_t TriCount = 0;
  std::vector<TCustomTexture*> Textures;  // not owned
  int32_t TexCount = 0;
  std::vector<TVertexParams> Vertices;
  bool UseAlpha = true;
  bool UseColors = false;
  int32_t TexCoordSets = 0;
};

// A texture filled from a bitmap (subclasses supply DoUpdateTexture) or used as a render target.
class TCustomTexture : public T3DObject {
 public:
  explicit TCustomTexture(T3DScreen* screen) : T3DObject(screen) {}
  void Clear3DObjects() override;
  virtual T3DTexture* GetTexture();
  virtual void SetSize(TSize size);
  virtual void DoUpdateTexture(TSysBitmap* bitmap) = 0;
  virtual void PerformUpdateTexture();
  virtual void Preload();

  void SetTextureType(TTextureType t);
  void SetAnisotropic(bool value);
  void SetPremultipled(bool value);
  void SetTexturePos(TVertexParams& params, double u, double v) const;
  void SetTexturePosEx(TVertexParams& params, double u, double v, int32_t index) const;
  bool LockTexture(TRect r, TRef<TSysBitmap>& bitmap, int32_t level);
  bool UnlockTexture(TRef<TSysBitmap>& bitmap, int32_t level);

  TRef<T3DTexture> Texture;
  TTextureType TextureType = tt_Managed;
  TSize Size{0, 0};
  TSize TexSize{0, 0};
  double UScale = 0, VScale = 0;
  bool Anisotropic = false;
  double MipLodBias = 0;
  bool MipsRequested = false;
  bool Premultiplied = false;
  bool Updated = false;
  bool PointFiltering = false;
  uint8_t Alpha = 255;
  // The maker's word that every pixel DoUpdateTexture writes has alpha 255; set before filling.
  bool Opaque = false;
  bool UploadQueued = false;  // waiting in the screen's upload queue
  // Pixels filled off the main thread (level 0, then its mip levels), copied into the device
  // texture by the main thread's next upload; under Lock.
  std::vector<TRef<TSysBitmap>> Staged;
  // Forgets staged pixels whose content no longer holds (the texture is given new content).
  void DropStaged();
  // Updated := false, then GetTexture, as one step under Lock: the texture takes new content.
  T3DTexture* RefillTexture();
  // GetTexture with Updated held true for the call (a device texture is made but not filled), as
  // one step under Lock; Updated is false afterwards.
  T3DTexture* MakeTextureUnfilled();
  // Whether staged pixels wait to be copied in bands over the coming scenes (under Lock).
  bool WaitsForBands();
  // Main thread: copies staged pixels into the device texture (made first when missing) in bands of
  // rows, level by level, until Budget bytes are spent (a band is at least one row), and takes what
  // it copied off Budget. True once the texture is complete; a texture whose pixels cannot go up in
  // bands is filled whole by PerformUpdateTexture. Its draw finishes a copy begun this way.
  bool UploadBands(int64_t& budget);
  // Whether the device texture is opaque wherever a draw of its picture (texture coordinates 0 to
  // Size) samples it: filled completely with pixels FilledOpaque vouched for, and, when padded,
  // without mip levels and with the picture's last column and row repeated into the padding beside
  // it. Its draws then need not read the target. Main thread.
  bool DrawsOpaque() const { return FDeviceOpaque.load(std::memory_order_relaxed); }

 protected:
  // The CPU side of an upload: DoUpdateTexture into a bitmap of Size, and mip levels when asked.
  void StagePixels();
  // Whether the pixels the last DoUpdateTexture wrote are all opaque: the maker's word in Opaque; a
  // fill that can stop half-way answers for what it wrote. Asked right after DoUpdateTexture, on its
  // thread, under Lock.
  virtual bool FilledOpaque() { return Opaque; }
  // Whether staged pixels may go up in bands; false for a texture that fills itself its own way.
  virtual bool FillsInBands() const { return true; }

 private:
  void MakeDeviceTexture();
  void ResetBands();
  // Repeats the picture's last column and row (taken from level 0 before it was unlocked) into the
  // padding beside it; false when a lock fails.
  bool PadPictureEdges(const std::vector<TFColorA>& lastColumn, const std::vector<TFColorA>& lastRow);

  bool FStagedOpaque = false;  // what FilledOpaque said of the staged pixels, under Lock
  // Where a copy of staged pixels spread over scenes goes on: the level and its next row, under Lock.
  int32_t FBandLevel = 0, FBandRow = 0;
  std::atomic<bool> FDeviceOpaque{false};
};

// The base of generated look-up textures. Like a TCustomTexture, one asked for off the main thread
// prepares its content there and queues itself (QueueUpload); the main thread's next outermost scene
// calls its GetTexture, which makes the device texture.
class TCustomColoringTexture : public T3DObject {
 public:
  explicit TCustomColoringTexture(T3DScreen* screen) : T3DObject(screen) {}
  void Clear3DObjects() override;
  virtual T3DTexture* GetTexture() = 0;
  TRef<T3DTexture> Texture;
  bool UploadQueued = false;  // waiting in the screen's upload queue, under Lock
};

// A shader program from source text.
class TShader : public T3DObject {
 public:
  TShader(T3DScreen* screen, TDevShader* devShader);
  TShader(T3DScreen* screen, const std::string& source, TSrcBlendFactor blend, int32_t attachments);
  void Dispose() override;
  void Clear3DObjects() override;
  TDrawOperator* GetOperator();

  TRef<TDevShader> DevShader;
  TRef<TDrawOperator> Operator;
};

// The pixel program text generated for draw flags without a base shader: one sampler per texture
// (with df_Textures), each texture modulating the colour (df_Color) or replacing it, the vertex alpha
// applied with df_Alpha; premultiplied textures are divided out and the result premultiplied again.
std::string GenerateShaderText(TDrawFlags flags, std::span<T3DTexture* const> textures, int32_t count);

// Marks a view of a locked texture level as premultiplied BGRA.
class TSysBitmapPrem : public TSysBitmap {
 public:
  using TSysBitmap::TSysBitmap;
};

// Bytes of staged pixels one outermost scene copies into device textures; what is left waits for the
// scenes after it.
extern int64_t MaxSceneUploadBytes;

// The smallest power of two not below N, at least 32; Scale its inverse (0 below 1).
int32_t NearestTexSize(int32_t n, double& scale);
// Level D from level S: 2 x 2 averages when S is exactly twice D, else a bilinear resize.
void MakeMipLevel(TSysBitmap* source, TSysBitmap* dest);

}  // namespace orv
