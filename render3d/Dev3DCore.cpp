/*
 * Keeps the single engine object that a back end supplies through ALLOCENGINE, together with the
 * shared behaviour of the device classes. The first _3DEngine call makes the engine under
 * EngineLock; later calls read the atomic pointer without locking. A draw device passes changed
 * parameters on to its renderers, and each renderer enters and leaves the device's list by itself,
 * so either side may go first. Unit start must precede use because it initialises EngineLock; unit
 * end releases the engine.
 */
#include "render3d/Dev3DCore.h"

#include <atomic>

#include "foundation/qxUnits.h"

namespace orv {

TIs3DEnabledProc IS3DENABLED = nullptr;
TAllocEngineProc ALLOCENGINE = nullptr;
TShaderCompilerProc SHADERCOMPILER = nullptr;
TSysLock EngineLock;

namespace {

// Holds one counted reference as a raw pointer, so readers can load it without the lock;
// Free3DEngine gives that reference up.
std::atomic<T3DEngine*> Engine{nullptr};
std::atomic<int32_t> TextureSide{0};

bool IsEmptyRect(const TRect& r) {
  return r.Right <= r.Left || r.Bottom <= r.Top;
}

const TPortingHook AllocEngineFilled("ALLOCENGINE", [] { return ALLOCENGINE != nullptr; });
// InitDev3DCore puts DefaultIs3DEnabled in the hook, so a non-null pointer alone does not show
// that a back end has filled it.
const TPortingHook Is3DEnabledFilled("IS3DENABLED", [] {
  return IS3DENABLED != nullptr && IS3DENABLED != &DefaultIs3DEnabled;
});

bool SameRect(const TRect& a, const TRect& b) {
  return a == b || (IsEmptyRect(a) && IsEmptyRect(b));
}

void InitDev3DCore() {
  IS3DENABLED = &DefaultIs3DEnabled;
  EngineLock.Init();
}

void DoneDev3DCore() {
  Free3DEngine();
}

const TUnitRegistration Dev3DCoreUnit(uo_Dev3DCore, "Dev3DCore", &InitDev3DCore, &DoneDev3DCore);

}  // namespace

bool IsRenderTargetType(TTextureType t) {
  return t == tt_RenderTarget || t == tt_AlphaRenderTarget || t == tt_AlphaRenderTargetTransparent ||
         t == tt_RT64bit;
}

bool DefaultIs3DEnabled() {
  return false;
}

T3DEngine* _3DEngine() {
  // The acquire load pairs with the release store below: a thread that sees the pointer also sees
  // the finished engine.
  if (T3DEngine* e = Engine.load(std::memory_order_acquire)) return e;
  TSysLockGuard guard(EngineLock);
  // Another thread may have made the engine while this one waited for the lock. Without a hook, or
  // when the hook answers nil, the pointer stays nil and the next call tries again.
  if (!Engine.load(std::memory_order_relaxed) && ALLOCENGINE) {
    TRef<T3DEngine> made = ALLOCENGINE();
    Engine.store(made.Detach(), std::memory_order_release);
  }
  return Engine.load(std::memory_order_acquire);
}

void Free3DEngine() {
  TSysLockGuard guard(EngineLock);
  Free(Engine.exchange(nullptr));
}

int32_t MaxTextureSide() {
  return TextureSide.load();
}

void NoteMaxTextureSide(int32_t side) {
  if (side <= 0) return;
  int32_t known = TextureSide.load();
  // A failed exchange reloads known and the condition is tested again, so a smaller value from
  // another thread survives. Notes of 16384, 8192 and 16384 leave 8192.
  while ((known == 0 || side < known) && !TextureSide.compare_exchange_weak(known, side)) {
  }
}

// ---------------------------------------------------------------------------------------------
// TDrawDevice

TDrawDevice::TDrawDevice(uint64_t handle)
    : Renderers(New<TList>()), Handle(handle), Listeners(New<TList>()) {}

void TDrawDevice::Dispose() {
  if (Listeners) {
    Listeners->FreeItems();
    Listeners.Reset();
  }
  if (Renderers) {
    // The list is taken first so that renderers leaving meanwhile find no list to leave.
    TRef<TList> list = std::move(Renderers);
    for (int32_t i = 0; i < list->Count(); ++i)
      if (auto* r = static_cast<T3DRenderer*>(list->GetItems(i))) r->Device = nullptr;
    list->Clear();
  }
  TRefObject::Dispose();
}

void TDrawDevice::SetParams(const TRect& bounds, const TPoint& origin, bool fullScreen) {
  if (SameRect(bounds, Bounds) && origin == Origin && fullScreen == FullScreen) return;
  Bounds = bounds;
  Origin = origin;
  FullScreen = fullScreen;
  if (!Renderers) return;
  // A renderer's ReInit may add or remove renderers: walk by index against the current count.
  for (int32_t i = 0; i < Renderers->Count(); ++i)
    if (auto* r = static_cast<T3DRenderer*>(Renderers->GetItems(i))) r->ReInit();
}

TRect TDrawDevice::GetAbsoluteRect() const {
  // Only the size comes from Bounds; the position is Origin. Bounds {10, 20, 110, 70} with Origin
  // (300, 400) give {300, 400, 400, 450}.
  const TSize s = GetSize();
  return TRect{Origin.X, Origin.Y, Origin.X + s.cx, Origin.Y + s.cy};
}

TSize TDrawDevice::GetSize() const {
  return TSize{Bounds.Right - Bounds.Left, Bounds.Bottom - Bounds.Top};
}

// ---------------------------------------------------------------------------------------------
// T3DRenderer

T3DRenderer::T3DRenderer(TDrawDevice* device) : Device(device) {
  if (Device && Device->Renderers) Device->Renderers->Add(this);
}

void T3DRenderer::Dispose() {
  // While the device is disposing, its list has already been moved away, so Renderers can be nil
  // although Device is not.
  if (Device && Device->Renderers) Device->Renderers->Remove(this);
  Device = nullptr;
  TRefObject::Dispose();
}

bool T3DRenderer::DrawVertexAlphaPrimitive(std::span<T3DTexture* const> textures, int32_t textureCount,
                                           T3DVertexList* vertices, TDrawOperator* op) {
  // Blending is right for every fragment; writing is only a shortcut.
  return DrawPrimitive(textures, textureCount, vertices, op);
}

TRef<TDrawOperator> T3DRenderer::CreateDrawOperator(const std::string& source, TSrcBlendFactor blend,
                                                    int32_t attachments) {
  T3DEngine* engine = _3DEngine();
  if (!engine) return nullptr;
  TRef<TDevShader> shader = engine->CreateDevShader(blend, attachments);
  if (!shader) return nullptr;
  shader->SetCodeStr(source);
  // The operator holds its own reference on the shader; ours goes with `shader`.
  return shader->GetOperator(this);
}

// ---------------------------------------------------------------------------------------------
// TDevShader, TDrawOperator

bool TDevShader::SetCodeStr(const std::string& text) {
  if (!SetSource(sct_VS, text)) return false;
  return SetSource(sct_PS, text);
}

bool TDevShader::SetCode(TShaderCodeType kind, std::span<const uint8_t> bytes) {
  // The explicit length keeps a zero byte inside the data from ending the text.
  return SetSource(kind, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TDrawOperator::TDrawOperator(TDevShader* shader, T3DRenderer* renderer) : Shader(shader), Renderer(renderer) {
  ORV_ASSERT(shader != nullptr && renderer != nullptr, "");
}

void TDrawOperator::Dispose() {
  Shader.Reset();
  Renderer = nullptr;
  TRefObject::Dispose();
}

}  // namespace orv
