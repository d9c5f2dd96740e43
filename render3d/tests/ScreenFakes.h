/*
 * Stands in for the graphics back end, so that tests can drive a real T3DScreen without a graphics
 * card. TFakeEngineScope swaps the engine allocator; the engine made after that creates fake
 * renderers and shaders, and the renderer in turn creates fake textures and vertex lists. A draw
 * copies the vertices, the count and the shader source into a list on the renderer, which a test
 * reaches through FakeRenderer. The downcasts rely on objects coming from these fakes. Switches
 * and counters declared static are shared by the whole process and keep their values between tests
 * unless reset.
 */
#pragma once
// A recording device of the test's making for the 3D screen: an engine whose renderers, textures,
// surfaces, vertex lists and shaders keep what they were asked, with switches to refuse work.

#include <algorithm>
#include <string>
#include <vector>

#include "render3d/Dev3DApp2.h"

namespace orv::test {

class TFakeSurface : public T3DSurface {
 public:
  // Four zeroed bytes per pixel and rows without padding: 64 by 64 takes 16384 bytes.
  TFakeSurface(TSize size) : Size(size), Memory(size_t(size.cx) * size.cy * 4, 0) {}
  bool GetData(TSysBitmap*) override { return false; }
  TSize GetSize() override { return Size; }
  TPixelFormat* GetPixelFormat() override { return PF_BGRA8; }
  // The bitmap's rows point straight into Memory, so writes land in the surface at once. In a
  // surface 64 wide, row 3 from left 2 starts at byte (3 * 64 + 2) * 4 = 776. The rectangle is not
  // checked and must lie inside the surface.
  TRef<TSysBitmap> Lock(const TRect& r, bool) override {
    // Returns before recording, so Locks lists granted locks only.
    if (FailLock) return nullptr;
    Locks.push_back(r);
    TScanLines rows;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      rows.push_back(Memory.data() + (size_t(y) * Size.cx + r.Left) * 4);
    return New<TSysBitmap>(TSize{r.Right - r.Left, r.Bottom - r.Top}, PF_BGRA8, rows, 0);
  }
  bool Unlock(TRef<TSysBitmap>& bitmap) override {
    ++Unlocks;
    // Drops the caller's reference; there is nothing to copy back.
    bitmap.Reset();
    return true;
  }
  // No range check: x and y must lie inside Size.
  TFColorA& Pixel(int32_t x, int32_t y) {
    return reinterpret_cast<TFColorA*>(Memory.data())[y * Size.cx + x];
  }

  TSize Size;
  // Must not be resized while a locked bitmap is alive, since its rows point in here.
  std::vector<uint8_t> Memory;
  std::vector<TRect> Locks;
  int Unlocks = 0;
  bool FailLock = false;
};

class TFakeTexture : public T3DTexture {
 public:
  // Each level halves the size but stays at least 1: a 32 by 8 texture has 2 by 1 at level 4, as 8
  // >> 4 is 0.
  TFakeTexture(TTextureType kind, TSize texSize, int32_t levels) : T3DTexture(kind) {
    for (int32_t i = 0; i < levels; ++i)
      Surfaces.push_back(
          New<TFakeSurface>(TSize{std::max(texSize.cx >> i, 1), std::max(texSize.cy >> i, 1)}));
  }
  T3DSurface* GetSurface(int32_t level) override {
    // A level out of range gives nil here, while Level below indexes without a check.
    return level >= 0 && level < int32_t(Surfaces.size()) ? Surfaces[level].Get() : nullptr;
  }
  TFakeSurface* Level(int32_t i) { return Surfaces[i].Get(); }
  void Preload() override { ++Preloads; }
  int32_t GetLevelsCount() override { return int32_t(Surfaces.size()); }
  void SetAddressMode(TTextureAddressMode, TTextureAddressMode) override {}
  // Answers clamp whatever SetAddressMode was given, as that call keeps nothing.
  void GetAddressMode(TTextureAddressMode& u, TTextureAddressMode& v) override { u = v = tam_Clamp; }
  void SetFiltering(TTextureFiltering f) override { Filtering = f; }
  void GetFiltering(TTextureFiltering& f) override { f = Filtering; }
  void SetMipLevelsUsage(bool) override {}
  void SetMipLodBias(float) override {}

  std::vector<TRef<TFakeSurface>> Surfaces;
  TTextureFiltering Filtering = tf_Bilinear;
  int Preloads = 0;
};

// A volume whose box locks hand out one bitmap over its memory, rows slice after slice.
class TFakeVolumeSurface : public TVolumeSurface {
 public:
  TFakeVolumeSurface(int32_t w, int32_t h, int32_t d) : W(w), H(h), D(d), Memory(size_t(w) * h * d * 4, 0) {}
  bool GetData(TSysBitmap*) override { return false; }
  // The slices are stacked downwards, so a 16 by 16 by 16 volume reports 16 by 256.
  TSize GetSize() override { return TSize{W, H * D}; }
  TPixelFormat* GetPixelFormat() override { return PF_BGRA8; }
  // Plain locks are refused; the contents are reached through LockBox.
  TRef<TSysBitmap> Lock(const TRect&, bool) override { return nullptr; }
  bool Unlock(TRef<TSysBitmap>&) override { return false; }
  TRef<TSysBitmap> LockBox(int32_t, int32_t left, int32_t top, int32_t front, int32_t right, int32_t bottom,
                           int32_t back) override {
    // Only the whole volume can be locked; a partial box gets nil.
    if (left != 0 || top != 0 || front != 0 || right != W || bottom != H || back != D) return nullptr;
    TScanLines rows;
    for (int32_t y = 0; y < H * D; ++y) rows.push_back(Memory.data() + size_t(y) * W * 4);
    return New<TSysBitmap>(TSize{W, H * D}, PF_BGRA8, rows, W * 4);
  }
  bool UnlockBox(int32_t, TRef<TSysBitmap>& bitmap) override {
    ++Unlocks;
    bitmap.Reset();
    return true;
  }
  // The row counts through the slices: with H = 16, row 3 of slice 2 is 2 * 16 + 3 = 35.
  TFColorA& Pixel(int32_t x, int32_t row) { return reinterpret_cast<TFColorA*>(Memory.data())[row * W + x]; }

  int32_t W, H, D;
  std::vector<uint8_t> Memory;
  int Unlocks = 0;
};

// The base is built with 0 levels, so Surfaces stays empty and GetLevelsCount answers 0, although
// GetSurface(0) gives the volume. Level must not be called on it.
class TFakeVolumeTexture : public TFakeTexture {
 public:
  TFakeVolumeTexture(int32_t w, int32_t h, int32_t d)
      : TFakeTexture(tt_Volume, TSize{w, h * d}, 0), Volume(New<TFakeVolumeSurface>(w, h, d)) {}
  T3DSurface* GetSurface(int32_t level) override { return level == 0 ? Volume.Get() : nullptr; }
  TRef<TFakeVolumeSurface> Volume;
};

class TFakeVertexList : public T3DVertexList {
 public:
  // Keeps the primitive count for the next draw; start and primitive type are ignored.
  bool SetRenderUsage(int32_t, int32_t count, T3DPrimitiveType) override {
    Primitives = count;
    return true;
  }
  bool SetItems(int32_t, std::span<const TVertexParams> items, int32_t first, int32_t count) override {
    // Replaces the earlier contents. first counts within items: first 2 and count 3 copy items 2
    // to 4, so the span must reach that far.
    Items.assign(items.begin() + first, items.begin() + first + count);
    return true;
  }
  std::vector<TVertexParams> Items;
  int32_t Primitives = 0;
};

class TFakeShader : public TDevShader {
 public:
  using TDevShader::TDevShader;
  // Accepts every text; a refused one shows up later, in GetOperator.
  bool SetSource(TShaderCodeType, const std::string& text) override {
    Source = text;
    return true;
  }
  TRef<TDrawOperator> GetOperator(T3DRenderer* renderer) override {
    if (Source == RefusedSource) throw Exception("fatal");  // as a back end stops on bad code
    return New<TDrawOperator>(this, renderer);
  }
  std::string Source;
  // One value for all fake shaders, read at each GetOperator call, so it can be set after a shader
  // exists.
  static inline std::string RefusedSource = "\x01never";
};

struct TDrawCall {
  // A copy, so refilling the vertex list later does not change a recorded draw.
  std::vector<TVertexParams> Vertices;
  int32_t Triangles;
  int32_t TextureCount;
  std::string Shader;
  TSrcBlendFactor Blend;
  bool VertexAlpha = false;  // drawn through DrawVertexAlphaPrimitive
};

// A SetShader, SetTextureOnStage or SetShaderConstantF call, in the order the renderer got them:
// Kind "shader" (Text: the bound program's source, empty for nil), "stage" (Stage; Texture, nil to
// unbind) or "constant" (Stage: the register; Values).
struct TStateCall {
  std::string Kind;
  std::string Text;
  int32_t Stage = 0;
  T3DTexture* Texture = nullptr;  // not held: compared only
  std::vector<float> Values;
};

struct TClearCall {
  // Copied, because the span given to Clear belongs to the caller.
  std::vector<TRect> Rects;
  TFColorA Color;
  float Depth;
  TClearFlags Flags;
};

// One CopyRects call: the two surfaces (compared only) and the rectangles it was given.
struct TCopyCall {
  T3DSurface* Source;
  T3DSurface* Dest;
  std::vector<TRect> SourceRects;
  std::vector<TRect> DestRects;
};

class TFakeRenderer : public T3DRenderer {
 public:
  // Own is declared before Target and so is built first, which lets Target start out pointing at
  // it.
  explicit TFakeRenderer(TDrawDevice* device, TSize size)
      : T3DRenderer(device), Own(New<TFakeSurface>(size)), Target(Own.Get()) {}
  void ReInit() override {}
  bool BeginScene() override {
    ++Begins;
    return true;
  }
  bool EndScene() override {
    ++Ends;
    return true;
  }
  bool Present(std::span<const TRect>, std::span<const TRect>, int32_t) override {
    ++Presents;
    return true;
  }
  bool Clear(std::span<const TRect> rects, int32_t count, const TFColorA& color, float depth,
             TClearFlags flags) override {
    Clears.push_back(
        TClearCall{std::vector<TRect>(rects.begin(), rects.begin() + count), color, depth, flags});
    return true;
  }
  bool BugFixNvidiaInvisibleTriangle() override { return false; }
  bool SetRenderTarget(T3DSurface* s, bool) override {
    // Nil means back to the renderer's own surface. Target holds no reference, so another surface
    // must outlive its use as target.
    Target = s ? s : Own.Get();
    return true;
  }
  bool BindRenderTargets(std::span<T3DSurface* const> s, int32_t) override {
    // Follows the first target only, and the span must not be empty.
    Target = s[0];
    return true;
  }
  T3DSurface* GetRenderTarget() override { return Target; }
  bool GetBackBuffer(T3DSurface*& s) override {
    // Gives the own surface even while another target is set.
    s = Own.Get();
    return true;
  }
  bool SetClipCube(const TRect& r, float, float) override {
    Clip = r;
    return true;
  }
  bool DrawPrimitive(std::span<T3DTexture* const>, int32_t count, T3DVertexList* v,
                     TDrawOperator* op) override {
    auto* list = static_cast<TFakeVertexList*>(v);
    // A program bound with SetShader draws instead of the one given, as on a real renderer.
    if (Forced) op = Forced.Get();
    auto* shader = op ? static_cast<TFakeShader*>(op->Shader.Get()) : nullptr;
    // Without an operator the source is empty and the blend is recorded as bf_Bokeh.
    Draws.push_back(TDrawCall{list->Items, list->Primitives, count, shader ? shader->Source : "",
                              shader ? shader->BlendFactor : bf_Bokeh});
    return true;
  }
  bool DrawVertexAlphaPrimitive(std::span<T3DTexture* const> textures, int32_t count, T3DVertexList* v,
                                TDrawOperator* op) override {
    // DrawPrimitive adds the entry and the next line marks it, so one call still leaves one entry
    // in Draws.
    const bool drawn = DrawPrimitive(textures, count, v, op);
    Draws.back().VertexAlpha = true;
    return drawn;
  }
  bool SetTextureOnStage(int32_t stage, T3DTexture* texture) override {
    // State calls and draws go to separate lists, so their order relative to each other is not
    // kept.
    StateCalls.push_back(TStateCall{"stage", "", stage, texture, {}});
    return true;
  }
  TRef<T3DTexture> CreateTexture(TTextureType kind, TSize, TSize texSize, bool mips) override {
    // Counts down: with RefuseTargets at 2 the next two render targets fail with re_OutOfMemory
    // and the third is made. Other texture types neither fail nor use up the count.
    if (IsRenderTargetType(kind) && RefuseTargets > 0) {
      --RefuseTargets;
      LastError = re_OutOfMemory;
      return nullptr;
    }
    ++TexturesMade;
    // Uses the second size, the texture's, and ignores the first.
    return New<TFakeTexture>(kind, texSize, mips ? MipLevels : 1);
  }
  TRef<T3DTexture> CreateVolumeTexture(int32_t w, int32_t h, int32_t d) override {
    if (!MakeVolumes) return nullptr;
    ++TexturesMade;
    return New<TFakeVolumeTexture>(w, h, d);
  }
  TRef<T3DVertexList> CreateVertexList(int32_t, TVertexFormat, int32_t) override {
    return New<TFakeVertexList>();
  }
  bool CopyRects(T3DSurface* source, T3DSurface* dest, std::span<const TRect> sourceRects,
                 std::span<const TRect> destRects, int32_t count) override {
    Copies.push_back(TCopyCall{source, dest,
                               std::vector<TRect>(sourceRects.begin(), sourceRects.begin() + count),
                               std::vector<TRect>(destRects.begin(), destRects.begin() + count)});
    return true;
  }
  bool SetMatrix(TMatrixType kind, const TTransformMatrix& m) override {
    // The kind is the index, so it must be within the three entries of Matrices.
    Matrices[kind] = m;
    return true;
  }
  bool ReverseTrianglesSwitch(bool) override { return true; }
  TFloatPoint GetScreenPixelCenter() override { return {0, 0}; }
  bool SetShader(TDrawOperator* op) override {
    // Holds a reference to the operator until the next SetShader call; nil ends the override in
    // DrawPrimitive.
    Forced = TRef<TDrawOperator>(op);
    auto* shader = op ? static_cast<TFakeShader*>(op->Shader.Get()) : nullptr;
    StateCalls.push_back(TStateCall{"shader", shader ? shader->Source : "", 0, nullptr, {}});
    return true;
  }
  bool SetShaderConstantF(int32_t reg, std::span<const float> values, int32_t, bool) override {
    // Records the whole span; the separate count is not looked at.
    StateCalls.push_back(TStateCall{"constant", "", reg, nullptr, {values.begin(), values.end()}});
    return true;
  }

  TRef<TFakeSurface> Own;
  T3DSurface* Target;
  TRect Clip{0, 0, 0, 0};
  TTransformMatrix Matrices[3] = {IDENTITYMATRIX, IDENTITYMATRIX, IDENTITYMATRIX};
  std::vector<TDrawCall> Draws;
  std::vector<TClearCall> Clears;
  std::vector<TCopyCall> Copies;
  int Begins = 0, Ends = 0, Presents = 0, TexturesMade = 0;
  int RefuseTargets = 0;
  int32_t MipLevels = 3;
  bool MakeVolumes = false;  // CreateVolumeTexture answers nil unless set
  TRef<TDrawOperator> Forced;
  std::vector<TStateCall> StateCalls;
};

class TFakeEngine : public T3DEngine {
 public:
  // Static, so a test can set it before the screen has made an engine.
  static inline uint32_t Vendor = 0;
  static inline int RenderersMade = 0;
  TRef<TRendererDevice> AllocOffscreenDevice(int32_t, int32_t) override { return nullptr; }
  int32_t GetMonitorIndex(const TRect&) override { return 0; }
  uint32_t GetInfoValue(const std::u16string& name, int32_t) override {
    // Names other than Vendor answer 0.
    return name == u"Vendor" ? Vendor : 0;
  }
  std::u16string GetInfoChar(const std::u16string&, int32_t) override { return {}; }
  bool GetDisplayMode(TDisplayMode& mode, int32_t) override {
    mode = TDisplayMode{{0, 0, 1920, 1080}, 60};
    return true;
  }
  TRef<T3DRenderer> CreateRenderer(TDrawDevice* device, const TRendererParams&) override {
    ++RenderersMade;
    // The own surface takes the device's size at this moment and does not follow later changes.
    return New<TFakeRenderer>(device, device->GetSize());
  }
  TRef<TDevShader> CreateDevShader(TSrcBlendFactor blend, int32_t attachments) override {
    return New<TFakeShader>(blend, attachments);
  }
  TShaderAwaliability CanUseShader(int32_t) override { return sha_Ok; }
  bool HasLuminance(int32_t) override { return true; }
};

// The pacing clock and sleep of the screen, replaced for one test: the clock reads Now, and a sleep
// is recorded and moves Now on, so presents never wait.
struct TPaceScope {
  static inline uint32_t Now = 0;
  static inline std::vector<int32_t> Sleeps;
  TPaceScope() : Clock(PACECLOCK), Sleep(PACESLEEP) {
    Now = 1000;
    Sleeps.clear();
    PACECLOCK = [] { return Now; };
    PACESLEEP = [](int32_t ms) {
      // Notes the request as given but moves the clock by no less than 0: from 1000, a sleep of 16
      // leads to 1016, while -5 is listed and leaves Now alone.
      Sleeps.push_back(ms);
      Now += uint32_t(std::max(ms, 0));
    };
  }
  ~TPaceScope() {
    // Puts back the two functions that the constructor saved before replacing them.
    PACECLOCK = Clock;
    PACESLEEP = Sleep;
  }
  TPaceClock Clock;
  TPaceSleep Sleep;
};

// Installs the fake engine for one test and puts the previous allocator back.
class TFakeEngineScope {
 public:
  TFakeEngineScope() : FSaved(ALLOCENGINE) {
    // An engine already built by the previous allocator is freed first; otherwise it could go on
    // being used in place of the fake.
    Free3DEngine();
    ALLOCENGINE = [] { return TRef<T3DEngine>(New<TFakeEngine>()); };
  }
  ~TFakeEngineScope() {
    // Frees the fake engine before its allocator is replaced, so it does not stay on for the next
    // test.
    Free3DEngine();
    ALLOCENGINE = FSaved;
  }
  // A copy would free the engine and restore the allocator a second time.
  TFakeEngineScope(const TFakeEngineScope&) = delete;
  TFakeEngineScope& operator=(const TFakeEngineScope&) = delete;

 private:
  TAllocEngineProc FSaved;
};

// Gives nullptr when the screen has no renderer. The cast is unchecked, so the renderer must have
// been made under TFakeEngineScope.
inline TFakeRenderer* FakeRenderer(T3DScreen* s) {
  return static_cast<TFakeRenderer*>(s->Renderer.Get());
}

}  // namespace orv::test
