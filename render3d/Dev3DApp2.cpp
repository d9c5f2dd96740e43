#include "render3d/Dev3DApp2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "app/wpScreen.h"
#include "foundation/SysLock.h"
#include "foundation/qxBitUtils.h"
#include "foundation/qxGuards.h"
#include "imaging/SysBilinearUtils.h"
#include "render3d/BaseShaders.h"

namespace orv {

const double DEPTHCOEFF = std::tan(M_PI / 180.0 * 30.0);
const TAASides ALLSIDES{as_Left, as_Top, as_Right, as_Bottom};

namespace {

uint32_t DefaultClock() {
  return TimeGetTime();
}
void DefaultSleep(int32_t ms) {
  Sleep(ms);
}

bool IsEmpty(const TRect& r) {
  return r.Left >= r.Right || r.Top >= r.Bottom;
}
bool SameArea(const TRect& a, const TRect& b) {
  return (a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom) ||
         (IsEmpty(a) && IsEmpty(b));
}
int64_t Area(const TRect& a, const TRect& b) {
  int64_t w = int64_t(std::min(a.Right, b.Right)) - std::max(a.Left, b.Left);
  int64_t h = int64_t(std::min(a.Bottom, b.Bottom)) - std::max(a.Top, b.Top);
  return (w > 0 && h > 0) ? w * h : 0;
}

TFloatPoint DevProjectPoint(const T3DPoint& p, const T3DPoint& camera, double k) {
  double d = p.Z * k - camera.Z;
  double f = std::fabs(d) < 1e-6 ? 1000000.0 : 1.0 / d;
  return TFloatPoint{float(camera.X + f * (camera.X - p.X) * camera.Z),
                     float(camera.Y + f * (camera.Y - p.Y) * camera.Z)};
}

}  // namespace

TPaceClock PACECLOCK = &DefaultClock;
TPaceSleep PACESLEEP = &DefaultSleep;

T3DEngine* D3D() {
  return _3DEngine();
}

TVendorType VendorID() {
  T3DEngine* e = D3D();
  uint32_t v = e ? e->GetInfoValue(u"Vendor", 0) : 0;
  switch (v) {
    case 0x1002:
    case 0x1022:
      return vt_Amd;
    case 0x10DE:
      return vt_Nvidia;
    case 0x163C:
    case 0x8086:
    case 0x8087:
      return vt_Intel;
    default:
      return vt_Other;
  }
}

int32_t PresentIntervalFor(int32_t rate) {
  if (rate < 1) rate = 60;
  if (rate <= 60) return 15;
  int32_t d = 1000 / rate;
  return d > 2 ? d - 1 : 1;
}

// ---------------------------------------------------------------------------------------------
// T3DObject

T3DObject::T3DObject(T3DScreen* screen) {
  ORV_ASSERT(screen != nullptr, "");
  Screen = screen;
  if (!screen) return;
  Lock = screen->Lock;
  TLockGuard g(Lock.Get());
  Index = screen->ObjList->Add(this);
}

void T3DObject::Dispose() {
  Clear3DObjects();
  if (Lock) {
    TLockGuard g(Lock.Get());
    if (Screen) {
      TList* list = Screen->ObjList.Get();
      if (Index >= 0 && Index < list->Count() && list->GetItems(Index) == this) {
        int32_t last = list->Count() - 1;
        auto* moved = static_cast<T3DObject*>(list->GetItems(last));
        list->SetItems(Index, moved);
        moved->Index = Index;
        list->Delete(last);
      } else {
        ORV_ASSERT_FAIL(ClassName() + " Index in T3DScreen.ObjList mismatch");
      }
    }
  }
  Screen = nullptr;
  Lock.Reset();
  TRefObject::Dispose();
}

// ---------------------------------------------------------------------------------------------
// TScreenEvent, TDeviceKilledMessenger

TScreenEvent::TScreenEvent(T3DScreen* screen) : Screen(screen) {
  if (screen) {
    Next = screen->Events;
    screen->Events = this;
  }
}

void TScreenEvent::Dispose() {
  if (Screen) {
    TScreenEvent** p = &Screen->Events;
    while (*p && *p != this) p = &(*p)->Next;
    if (*p) *p = Next;
  }
  Screen = nullptr;
  Next = nullptr;
  TRefObject::Dispose();
}

void TScreenEvent::PerformEvent(int32_t eventID, TRefObject* data) {
  for (TScreenEvent* e = this; e; e = e->Next)
    if (e->Screen) e->DoEvent(eventID, data);
}

void TScreenEvent::DoEvent(int32_t eventID, TRefObject* data) {
  if (OnEvent) OnEvent(Screen, eventID, data);
}

void TDeviceKilledMessenger::Dispose() {
  if (Screen) Screen->DeviceKilledEvent();
  Screen = nullptr;
  TRefObject::Dispose();
}

// ---------------------------------------------------------------------------------------------
// T3DScreen

T3DScreen::T3DScreen()
    : RTStack(New<TList>()),
      ObjList(New<TList>()),
      Lock(New<TCriticalSection>()),
      MainThread(std::this_thread::get_id()) {}

void T3DScreen::QueueUpload(TCustomTexture* texture) {
  TLockGuard g(Lock.Get());
  if (texture->UploadQueued) return;
  texture->UploadQueued = true;
  UploadQueue.emplace_back(texture);
}

void T3DScreen::PerformQueuedUploads() {
  std::vector<TRef<TRefObject>> queue;
  {
    TLockGuard g(Lock.Get());
    queue.swap(UploadQueue);
  }
  for (auto& o : queue) {
    auto* t = static_cast<TCustomTexture*>(o.Get());
    {
      TLockGuard g(Lock.Get());
      t->UploadQueued = false;
    }
    if (t->Screen == this) t->GetTexture();
  }
}

void T3DScreen::AfterConstruction() {
  TRefObject::AfterConstruction();
  AABuffer = New<TVertexBuffer>(this);
  QuadBuffer = New<TVertexBuffer>(this);
  PresentInterval = PresentIntervalFor(orv::Screen()->GetVRate());
}

void T3DScreen::Dispose() {
  while (Events) {
    TScreenEvent* e = Events;
    Events = e->Next;
    e->Screen = nullptr;
    e->Next = nullptr;
  }
  if (KilledMessenger) {
    TDeviceKilledMessenger* m = KilledMessenger;
    KilledMessenger = nullptr;
    m->Screen = nullptr;
    if (Device && Device->Listeners) {
      int32_t i = Device->Listeners->IndexOf(m);
      if (i >= 0) {
        Device->Listeners->Delete(i);
        Free(m);
      }
    }
  }
  for (auto& s : BaseShaders) s.Reset();
  GeneratedShaders.clear();
  {
    std::vector<TRef<TRefObject>> queue;
    TLockGuard g(Lock.Get());
    queue.swap(UploadQueue);
  }
  {
    TLockGuard g(Lock.Get());
    Renderer.Reset();
  }
  QuadBuffer.Reset();
  AABuffer.Reset();
  if (RTStack) {
    RTStack->FreeItems();
    RTStack.Reset();
  }
  if (Lock) {
    TLockGuard g(Lock.Get());
    for (int32_t i = 0; i < ObjList->Count(); ++i)
      static_cast<T3DObject*>(ObjList->GetItems(i))->Screen = nullptr;
    ObjList.Reset();
  }
  Lock.Reset();
  TRefObject::Dispose();
}

TRect T3DScreen::CoveredArea() const {
  if (!Device->FullScreen) return Device->Bounds;
  TScreen* scr = orv::Screen();
  TRect abs = Device->GetAbsoluteRect();
  int32_t best = 0;
  int64_t bestArea = 0;
  for (int32_t i = 0; i < scr->GetMonitorsCount(); ++i) {
    int64_t a = Area(scr->GetMonitor(i)->GetBoundsRect(), abs);
    if (a > bestArea) {
      bestArea = a;
      best = i;
    }
  }
  TScreenMonitor* m = scr->GetMonitor(best);
  return m ? m->GetBoundsRect() : Device->Bounds;
}

void T3DScreen::AssignDevice(TDrawDevice* device) {
  if (!device) {
    ORV_ASSERT_FAIL("DrawDevice=nil");
    return;
  }
  TDrawDevice* old = Device;
  Device = device;
  TRect r = CoveredArea();
  Device = old;
  if (device == old && device->FullScreen == FullScreen && SameArea(r, DeviceRect)) return;
  if (device != old) {
    if (!KilledMessenger) {
      KilledMessenger = New<TDeviceKilledMessenger>(this).Detach();
    } else if (old && old->Listeners) {
      int32_t i = old->Listeners->IndexOf(KilledMessenger);
      if (i >= 0) old->Listeners->Delete(i);
    }
    device->Listeners->Add(KilledMessenger);
  }
  if (device != old || FullScreen || device->FullScreen) MarkObjectsInvalid();
  DeviceRect = r;
  Device = device;
  FullScreen = device->FullScreen;
  DeviceHandle = device->Handle;
  ReAssignDevice();
}

void T3DScreen::ReInit() {
  if (!Device) return;
  TRect r = CoveredArea();
  if (Renderer && SameArea(r, DeviceRect) && Device->Handle == DeviceHandle &&
      Device->FullScreen == FullScreen)
    return;
  if (FullScreen || Device->FullScreen) MarkObjectsInvalid();
  FullScreen = Device->FullScreen;
  DeviceRect = r;
  DeviceHandle = Device->Handle;
  ReAssignDevice();
}

void T3DScreen::ReAssignDevice() {
  if (IsEmpty(DeviceRect)) return;
  int32_t w = DeviceRect.Right - DeviceRect.Left, h = DeviceRect.Bottom - DeviceRect.Top;
  PixelRect = TRect{0, 0, w, h};
  SceneRect = TFloatRect{float(DeviceRect.Left), float(DeviceRect.Top), float(DeviceRect.Right),
                         float(DeviceRect.Bottom)};
  SceneSize = TFloatSize{float(w), float(h)};
  Clear3DObjects();
  T3DEngine* e = D3D();
  if (Device && e && e->CanInit()) {
    MonitorIndex = e->GetMonitorIndex(Device->GetAbsoluteRect());
    TDisplayMode mode{};
    if (e->GetDisplayMode(mode, MonitorIndex)) {
      TRef<T3DRenderer> made = e->CreateRenderer(Device, TRendererParams{mode, MonitorIndex});
      if (made) made->DestroyRequest = TDestroyRequest::Of<&T3DScreen::Clear3DObjects>(this);
      TLockGuard g(Lock.Get());
      Renderer = std::move(made);
    }
  }
}

bool T3DScreen::GetInited() const {
  return Renderer && Renderer->RenderState != rs_WaitInit;
}

void T3DScreen::PushOwnTarget() {
  RTStack->Add(New<TRenderTargetWrapper>(TPoint{0, 0}, Renderer->GetRenderTarget()).Detach());
}

void T3DScreen::BeginScene() {
  if (++SceneLevel >= 2) return;
  ReInit();
  bool inited = GetInited();
  if (inited && !WasInited && Renderer) {
    TLockGuard g(Lock.Get());
    for (int32_t i = 0; i < ObjList->Count(); ++i)
      if (auto* s = dynamic_cast<TShader*>(static_cast<TRefObject*>(ObjList->GetItems(i)))) s->GetOperator();
  }
  WasInited = inited;
  if (!inited) return;
  PerformQueuedUploads();
  if (!GetInited()) return;
  Renderer->ReverseTrianglesSwitch(true);
  QuadBuffer->SetCount(2, 2);
  AABuffer->SetCount(18, 2);
  if (RTStack->Count() == 0) {
    PushOwnTarget();
    SetScreenState(TScreenState{PixelRect, SceneRect, SceneSize, Origin, 0, 0});
  }
  Renderer->BeginScene();
}

bool T3DScreen::EndScene(bool present) {
  ORV_ASSERT(SceneLevel >= 1, "");
  --SceneLevel;
  bool result = SceneLevel > 0;
  if (SceneLevel >= 1 || !GetInited()) return result;
  ++FrameCount;
  result = Renderer->EndScene();
  if (present) {
    TRect r{0, 0, DeviceRect.Right - DeviceRect.Left, DeviceRect.Bottom - DeviceRect.Top};
    result = Present(std::span<const TRect>(&r, 1), 1);
  }
  return result;
}

bool T3DScreen::Present(std::span<const TRect> rects, int32_t flags) {
  uint32_t elapsed = PACECLOCK() - LastPresent;
  if (elapsed < uint32_t(PresentInterval)) PACESLEEP(PresentInterval - int32_t(elapsed) - 1);
  bool result = Renderer ? Renderer->Present(rects, rects, flags) : false;
  LastPresent = PACECLOCK();
  return result;
}

void T3DScreen::StoreState(TScreenState& state) const {
  state = TScreenState{PixelRect, SceneRect, SceneSize, Origin, ShiftX, ShiftY};
}

void T3DScreen::SetScreenState(const TScreenState& state) {
  if (!GetInited() || IsEmpty(state.PixelRect)) return;
  Renderer->SetClipCube(state.PixelRect, 0.0f, 1.0f);
  PixelRect = state.PixelRect;
  SceneRect = state.SceneRect;
  SceneSize = state.SceneSize;
  Origin = state.Origin;
  ShiftX = state.ShiftX;
  ShiftY = state.ShiftY;
  double w = PixelRect.Right - PixelRect.Left, h = PixelRect.Bottom - PixelRect.Top;
  InvWidth = 1.0 / w;
  InvHeight = 1.0 / h;
  double sw = SceneRect.GetW(), sh = SceneRect.GetH();
  ScaleX = sw / SceneSize.CX;
  ScaleY = sh / SceneSize.CY;
  InvScaleX = 1.0 / ScaleX;
  InvScaleY = 1.0 / ScaleY;
  double z = DEPTHCOEFF * h / SceneSize.CY;
  OffsetX = sw * 0.5 + (SceneRect.Left - w * ScaleX * 0.5);
  OffsetY = sh * 0.5 + (SceneRect.Top - h * ScaleY * 0.5);
  TFloatPoint pc = Renderer->GetScreenPixelCenter();
  double t1 = -2.0 * pc.X * InvWidth, t2 = 2.0 * pc.Y * InvHeight;
  TTransformMatrix world = IDENTITYMATRIX, view = IDENTITYMATRIX, proj = IDENTITYMATRIX;
  world.M[0] = float(2 * InvWidth);
  world.M[5] = float(-2 * InvHeight);
  world.M[8] = float(t1 * InvHeight);
  world.M[9] = float(t2 * InvHeight);
  world.M[10] = float(InvHeight * z);
  world.M[12] = float(t1 - 2 * (PixelRect.Left - Origin.X) * InvWidth - 1);
  world.M[13] = float(2 * (PixelRect.Top - Origin.Y) * InvHeight + t2 + 1);
  world.M[14] = 1;
  world.M[15] = 1;
  view.M[8] = float(2 * OffsetX * InvWidth * InvScaleX + (1 - InvScaleX));
  view.M[9] = float((InvScaleY - 1) - 2 * OffsetY * InvHeight * InvScaleY);
  view.M[12] = float(ShiftX);
  view.M[13] = float(-ShiftY);
  const double n = 0.01, f = 1000000.0;
  proj.M[0] = float(ScaleX);
  proj.M[5] = float(ScaleY);
  proj.M[10] = float(f / (f - n));
  proj.M[11] = 1;
  proj.M[14] = float(-n * f / (f - n));
  proj.M[15] = 0;
  Renderer->SetMatrix(mt_World, world);
  Renderer->SetMatrix(mt_View, view);
  Renderer->SetMatrix(mt_Projection, proj);
}

TRect T3DScreen::GetRTRect() {
  if (GetInited())
    if (T3DSurface* s = Renderer->GetRenderTarget()) {
      TSize sz = s->GetSize();
      return TRect{RTOffset.X, RTOffset.Y, RTOffset.X + sz.cx, RTOffset.Y + sz.cy};
    }
  return TRect{0, 0, DeviceRect.Right - DeviceRect.Left, DeviceRect.Bottom - DeviceRect.Top};
}

void T3DScreen::SetRenderTarget(T3DTexture* texture, int32_t x, int32_t y, bool keep) {
  if (!GetInited()) return;
  if (RTStack->Count() == 0) PushOwnTarget();
  if (texture) {
    RTOffset = TPoint{x, y};
    T3DSurface* s = texture->GetSurface(0);
    RTStack->Add(New<TRenderTargetWrapper>(TPoint{x, y}, s).Detach());
    Renderer->SetRenderTarget(s, keep);
  } else {
    if (RTStack->Count() > 1) {
      int32_t last = RTStack->Count() - 1;
      TRefObject* top = RTStack->GetItems(last);
      ORV_ASSERT(dynamic_cast<TRenderTargetWrapper*>(top) != nullptr, "");
      RTStack->Delete(last);
      Free(top);
    }
    auto* top = dynamic_cast<TRenderTargetWrapper*>(RTStack->GetItems(RTStack->Count() - 1));
    ORV_ASSERT(top != nullptr, "");
    if (top) {
      Renderer->SetRenderTarget(top->Surface, true);
      RTOffset = top->Offset;
    }
  }
  TRect r = GetRTRect();
  r = TRect{r.Left - RTOffset.X, r.Top - RTOffset.Y, r.Right - RTOffset.X, r.Bottom - RTOffset.Y};
  SetScreenState(TScreenState{r, SceneRect, SceneSize, Origin, 0, 0});
}

void T3DScreen::SetRenderTargets(std::span<T3DSurface* const> surfaces, int32_t count) {
  if (!GetInited()) return;
  ORV_ASSERT(count <= int32_t(surfaces.size()), "");
  ORV_ASSERT(count >= 1, "");
  if (count < 1 || count > int32_t(surfaces.size())) return;  // nothing to bind safely
  RTStack->Add(New<TRenderTargetWrapper>(TPoint{0, 0}, surfaces[0]).Detach());
  Renderer->BindRenderTargets(surfaces, count);
}

TFloatPoint T3DScreen::ProjectPoint(const T3DPoint& p, const T3DPoint& camera) const {
  TFloatPoint q = DevProjectPoint(p, camera, 1.0);
  return TFloatPoint{float(q.X * ScaleX + OffsetX), float(q.Y * ScaleY + OffsetY)};
}

TFColorA T3DScreen::PremultColor(const TFColorA& c) const {
  return TFColorA{uint8_t(c.B * c.A / 255), uint8_t(c.G * c.A / 255), uint8_t(c.R * c.A / 255), c.A};
}

void T3DScreen::MarkObjectsInvalid() {
  TLockGuard g(Lock.Get());
  for (int32_t i = 0; i < ObjList->Count(); ++i)
    static_cast<T3DObject*>(ObjList->GetItems(i))->Clear3DObjects();
}

void T3DScreen::Clear3DObjects() {
  {
    TLockGuard g(Lock.Get());  // a worker reading the renderer under the lock sees it whole or gone
    Renderer.Reset();
  }
  WasInited = false;
  if (RTStack) RTStack->FreeItems();
  if (Events) Events->PerformEvent(1, nullptr);
}

void T3DScreen::DeviceKilledEvent() {
  Device = nullptr;
  KilledMessenger = nullptr;
}

namespace {

bool TexturePremultiplied(std::span<T3DTexture* const> textures, int32_t i) {
  return i < int32_t(textures.size()) && textures[size_t(i)] && textures[size_t(i)]->Premultiplied;
}

// The shader's device shader remembers what it was picked for.
TShader* RecordFlags(TShader* shader, TDrawFlags flags) {
  if (shader && shader->Operator && shader->Operator->Shader) shader->Operator->Shader->Flags = flags;
  return shader;
}

}  // namespace

std::string GenerateShaderText(TDrawFlags flags, std::span<T3DTexture* const> textures, int32_t count) {
  count = std::clamp<int32_t>(count, 0, int32_t(textures.size()));
  const bool textured = flags.Contains(df_Textures);
  std::string text;
  if (textured)
    for (int32_t i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      text += "sampler s" + n + ": register(s" + n + ");";
    }
  text += "float4 main_ps(float2 coord: TEXCOORD0, float4 cl: COLOR0): COLOR{ ";
  text += "float4 res=cl;";
  if (textured)
    for (int32_t i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      text += "float4 c" + n + "=tex2D(s" + n + ", coord);";
      if (TexturePremultiplied(textures, i)) text += "c" + n + ".rgb=c" + n + ".rgb/c" + n + ".a;";
      text += flags.Contains(df_Color) ? "res= c" + n + "*res;" : "res= c" + n + ";";
    }
  if (flags.Contains(df_Alpha)) text += "res=float4(res.rgb, res.a*cl.a);";
  if (count > 0 && TexturePremultiplied(textures, 0)) text += "res.rgb=res.rgb*res.a;";
  text += "return res;}";
  return text;
}

TShader* T3DScreen::GetShader(TDrawFlags flags, std::span<T3DTexture* const> textures, int32_t count) {
  bool prem = count > 0 && TexturePremultiplied(textures, 0);
  int32_t slot = -1;
  const char* src = nullptr;
  TSrcBlendFactor blend = bf_Alpha;
  if (flags == TDrawFlags{df_Textures, df_Color, df_Alpha}) {
    slot = prem ? 0 : 3;
    src = prem ? BASEPREM1 : BASE1;
  } else if (flags == TDrawFlags{df_Textures, df_Alpha}) {
    slot = prem ? 1 : 4;
    src = prem ? BASEPREM2 : BASE2;
  } else if (flags == TDrawFlags{df_Textures}) {
    slot = prem ? 2 : 5;
    src = prem ? BASEPREM3 : BASE3;
  } else if (flags == TDrawFlags{df_Color, df_Alpha}) {
    slot = 6;
    src = BASE4;
  } else {
    return RecordFlags(GetGeneratedShader(flags, textures, count), flags);
  }
  if (prem && slot < 3) blend = bf_One;
  if (!BaseShaders[slot]) BaseShaders[slot] = New<TShader>(this, std::string(src), blend, 1);
  return RecordFlags(BaseShaders[slot].Get(), flags);
}

TShader* T3DScreen::GetGeneratedShader(TDrawFlags flags, std::span<T3DTexture* const> textures,
                                       int32_t count) {
  TShaderCompilerProc compile = SHADERCOMPILER;
  if (!compile) return nullptr;
  const std::string text = GenerateShaderText(flags, textures, count);
  // The same text compiles to the same program: one shader per text, owned by the screen, instead of
  // a new one per call that nobody would free.
  auto found = GeneratedShaders.find(text);
  if (found != GeneratedShaders.end()) return found->second.Get();
  TBytes code;
  if (!compile(text, sct_PS, code)) return nullptr;
  static constexpr std::string_view error = "Error: ";
  if (code.size() >= error.size() && std::equal(error.begin(), error.end(), code.begin())) return nullptr;
  T3DEngine* e = D3D();
  if (!e) return nullptr;
  const bool prem = count > 0 && TexturePremultiplied(textures, 0);
  TRef<TDevShader> dev = e->CreateDevShader(prem ? bf_One : bf_Alpha, 1);
  if (!dev) return nullptr;
  dev->SetCode(sct_PS, code);
  // Code the back end cannot build stops it with an exception; a generated program is optional, so
  // that gives no shader (the program is built here, before a screen object exists for it).
  if (GetInited()) {
    try {
      dev->GetOperator(Renderer.Get());
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  TRef<TShader> shader = New<TShader>(this, dev.Get());
  GeneratedShaders[text] = shader;
  return shader.Get();
}

// ---------------------------------------------------------------------------------------------
// TVertexBuffer

TVertexBuffer::TVertexBuffer(T3DScreen* screen) : T3DObject(screen) {}

void TVertexBuffer::SetCount(int32_t count, int32_t texCoordSets) {
  EndPaint();
  if (!VertexList || Capacity < count) {
    VertexList.Reset();
    Capacity = Limit = count;
    TexCoordSets = texCoordSets;
    if (Screen && Screen->Renderer && Screen->Renderer->RenderState != rs_WaitInit) {
      VertexList = Screen->Renderer->CreateVertexList(3 * count, TVertexFormat{vf_Color}, texCoordSets);
      if (VertexList) VertexList->DestroyRequest = TDestroyRequest::Of<&TVertexBuffer::Clear3DObjects>(this);
    }
  } else {
    Limit = count;
  }
}

void TVertexBuffer::BeginPaint(std::span<TCustomTexture* const> textures, int32_t count) {
  if (VertexList)
    EndPaint();
  else
    SetCount(Capacity == 0 ? 1024 : Capacity, count);
  Vertices.assign(size_t(3) * Capacity, TVertexParams{});
  ORV_ASSERT(count <= int32_t(textures.size()), "");
  count = std::clamp<int32_t>(count, 0, int32_t(textures.size()));
  if (count == 1 && textures[0]) UseAlpha = UseAlpha || textures[0]->Alpha != 255;
  Textures.assign(textures.begin(), textures.begin() + count);
  TexCount = count;
}

void TVertexBuffer::AddTriangle3D2(const TFColorA& c0, const TFColorA& c1, const TFColorA& c2,
                                   const T3DPoint& p0, const T3DPoint& p1, const T3DPoint& p2,
                                   const TFloatPoint& t0, const TFloatPoint& t1, const TFloatPoint& t2) {
  if (!VertexList) return;
  if (TriCount >= Limit) {
    if (TexCount < 2) {
      std::vector<TCustomTexture*> keep = Textures;
      int32_t n = TexCount;
      EndPaint();
      BeginPaint(keep, n);
    } else {
      ORV_ASSERT_FAIL("");
      return;  // writing past the buffer would corrupt memory
    }
  }
  if (size_t(3) * (TriCount + 1) > Vertices.size()) return;
  const TFColorA c[3] = {c0, c1, c2};
  const T3DPoint p[3] = {p0, p1, p2};
  const TFloatPoint t[3] = {t0, t1, t2};
  for (int k = 0; k < 3; ++k) {
    TVertexParams& v = Vertices[size_t(3) * TriCount + k];
    v.Position = p[k];
    v.Color = c[k];
    v.TexCoords[0] = t[k];
  }
  ++TriCount;
}

void TVertexBuffer::AppendTriangle(int32_t index, const TFloatPoint& t0, const TFloatPoint& t1,
                                   const TFloatPoint& t2) {
  if (!VertexList) return;
  ORV_ASSERT(TriCount < Limit, "");
  if (TriCount >= Limit || index < 0 || index >= 8 || size_t(3) * (TriCount + 1) > Vertices.size()) return;
  const TFloatPoint t[3] = {t0, t1, t2};
  for (int k = 0; k < 3; ++k) Vertices[size_t(3) * TriCount + k].TexCoords[index] = t[k];
  ++TriCount;
}

void TVertexBuffer::AddSlicedTriangle(std::span<const TFloatPoint> t0s, std::span<const TFloatPoint> t1s,
                                      std::span<const TFloatPoint> t2s, const T3DPoint& p0,
                                      const T3DPoint& p1, const T3DPoint& p2, const TFColorA& c0,
                                      const TFColorA& c1, const TFColorA& c2, int32_t count) {
  if (!Screen || !Screen->GetInited()) return;
  ORV_ASSERT(count <= int32_t(t0s.size()) && count <= int32_t(t1s.size()) && count <= int32_t(t2s.size()),
             "");
  ORV_ASSERT(count <= 7, "");
  ORV_ASSERT(count <= TexCount, "");
  count = std::min({count, int32_t(t0s.size()), int32_t(t1s.size()), int32_t(t2s.size()), 7, TexCount});
  if (count < 1) return;
  TVertexParams v[3]{};
  for (int32_t i = 0; i < count; ++i) {
    TCustomTexture* tex = Textures[i];
    tex->SetTexturePosEx(v[0], t0s[i].X, t0s[i].Y, i);
    tex->SetTexturePosEx(v[1], t1s[i].X, t1s[i].Y, i);
    tex->SetTexturePosEx(v[2], t2s[i].X, t2s[i].Y, i);
  }
  AddTriangle3D2(c0, c1, c2, p0, p1, p2, v[0].TexCoords[0], v[1].TexCoords[0], v[2].TexCoords[0]);
  for (int32_t i = 1; i < count; ++i) {
    --TriCount;
    AppendTriangle(i, v[0].TexCoords[i], v[1].TexCoords[i], v[2].TexCoords[i]);
  }
}

void TVertexBuffer::EndPaint() {
  if (VertexList && Screen && Screen->GetInited() && TriCount > 0) {
    VertexList->SetItems(0, Vertices, 0, 3 * TriCount);
    VertexList->SetRenderUsage(0, TriCount, pt_TriangleList);
    std::vector<T3DTexture*> dev(size_t(std::max(TexCount, 0)), nullptr);
    bool prem = false;
    for (int32_t i = 0; i < TexCount; ++i) {
      TCustomTexture* t = Textures[i];
      T3DTexture* d = t ? t->GetTexture() : nullptr;
      dev[i] = d;
      if (!d) continue;
      prem = prem || d->Premultiplied;
      d->SetAddressMode(tam_Clamp, tam_Clamp);
      d->SetFiltering(t->PointFiltering ? tf_Nearest : tf_Bilinear);
      d->SetMipLevelsUsage(t->Anisotropic);
      d->SetMipLodBias(float(t->MipLodBias));
    }
    TShader* shader;
    if (TexCount == 0) {
      shader = Screen->GetShader(TDrawFlags{df_Color, df_Alpha}, {}, 0);
    } else {
      TDrawFlags flags = (prem || UseColors)           ? TDrawFlags{df_Textures, df_Color, df_Alpha}
                         : (TexCount == 1 && UseAlpha) ? TDrawFlags{df_Textures, df_Alpha}
                                                       : TDrawFlags{df_Textures};
      shader = Screen->GetShader(flags, dev, TexCount);
    }
    Screen->Renderer->DrawPrimitive(dev, TexCount, VertexList.Get(),
                                    shader ? shader->GetOperator() : nullptr);
  }
  Textures.clear();
  Vertices.clear();
  TexCount = TriCount = 0;
}

void TVertexBuffer::Clear3DObjects() {
  VertexList.Reset();
  Textures.clear();
  Vertices.clear();
  TexCount = Limit = TriCount = 0;
}

// ---------------------------------------------------------------------------------------------
// TCustomTexture

int32_t NearestTexSize(int32_t n, double& scale) {
  int32_t t = MinPowerOf2(n);
  if (t < 1) {
    scale = 0;
    return t;
  }
  t = std::max(t, 32);
  scale = 1.0 / t;
  return t;
}

void TCustomTexture::Clear3DObjects() {
  if (!Lock) {
    Updated = false;
    Texture.Reset();
    return;
  }
  TLockGuard g(Lock.Get());  // never while a worker fills the texture
  Updated = false;
  Texture.Reset();
}

void TCustomTexture::SetSize(TSize size) {
  if (size.cx == Size.cx && size.cy == Size.cy) return;
  Clear3DObjects();
  DropStaged();  // pixels prepared for the old size
  Size = size;
  TexSize.cx = NearestTexSize(size.cx, UScale);
  TexSize.cy = NearestTexSize(size.cy, VScale);
}

void TCustomTexture::SetTextureType(TTextureType t) {
  Clear3DObjects();
  TextureType = t;
}

void TCustomTexture::SetAnisotropic(bool value) {
  TLockGuard g(Lock.Get());
  if (value == Anisotropic) return;
  if (!MipsRequested && Updated) Clear3DObjects();
  MipsRequested = MipsRequested || value;
  Anisotropic = value;
}

void TCustomTexture::SetPremultipled(bool value) {
  // A loader thread sets this while the main thread may be making the device texture.
  TLockGuard g(Lock.Get());
  Premultiplied = value;
  if (Texture) Texture->Premultiplied = value;
}

void TCustomTexture::SetTexturePos(TVertexParams& params, double u, double v) const {
  params.TexCoords[0] = TFloatPoint{float(u * UScale), float(v * VScale)};
}

void TCustomTexture::SetTexturePosEx(TVertexParams& params, double u, double v, int32_t index) const {
  if (index < 0 || index >= 8) return;
  params.TexCoords[index] = TFloatPoint{float(u * UScale), float(v * VScale)};
}

T3DTexture* TCustomTexture::GetTexture() {
  if (!Lock) return nullptr;  // the screen was never there
  TLockGuard guard(Lock.Get());
  if (!Texture && TexSize.cx > 0 && TexSize.cy > 0) {
    if (!Screen || !Screen->GetInited()) return nullptr;
    if (!Screen->OnMainThread()) {
      // Device resources are made on the main thread only: the pixels are prepared here and the
      // main thread uploads them at its next scene; until then the caller gets nil and tries again,
      // as with any missing resource.
      if (Staged.empty() && !IsRenderTargetType(TextureType)) StagePixels();
      Screen->QueueUpload(this);
      return nullptr;
    }
    T3DRenderer* r = Screen->Renderer.Get();
    Texture = r->CreateTexture(TextureType, Size, TexSize, Anisotropic);
    if (!Texture && r->LastError == re_OutOfMemory &&
        (TextureType == tt_RenderTarget || TextureType == tt_AlphaRenderTarget ||
         TextureType == tt_AlphaRenderTargetTransparent)) {
      std::vector<TRef<TCustomTexture>> l;
      for (int32_t i = 0; i < Screen->ObjList->Count(); ++i)
        if (auto* t = dynamic_cast<TCustomTexture*>(static_cast<TRefObject*>(Screen->ObjList->GetItems(i))))
          if (t->TextureType == tt_Managed || t->TextureType == tt_8bit) l.emplace_back(t);
      const int32_t n = int32_t(l.size());
      for (int32_t k = 1; !Texture && (1 << (k - 1)) < n; ++k) {
        for (int32_t i = (n >> (k - 1)) - 1; i >= (n >> k); --i) l[i]->Clear3DObjects();
        Texture = r->CreateTexture(TextureType, Size, TexSize, Anisotropic);
      }
    }
    if (Texture) {
      Texture->Premultiplied = Premultiplied;
      Texture->DestroyRequest = TDestroyRequest::Of<&TCustomTexture::Clear3DObjects>(this);
    }
    Updated = false;
  }
  if (Texture && !Updated) {
    if (!Screen || !Screen->OnMainThread()) {
      // New content for a texture the device already has: the same split as a first upload. The
      // pixels are prepared here, the device texture keeps its old content until the main thread's
      // next scene copies them in, and the caller gets nil meanwhile and tries again.
      if (IsRenderTargetType(TextureType)) {
        Updated = true;  // a render target has no pixels to upload
        return Texture.Get();
      }
      if (!Screen) return nullptr;  // no main thread is left to upload for
      if (Staged.empty()) StagePixels();
      Screen->QueueUpload(this);
      return nullptr;
    }
    PerformUpdateTexture();
  }
  return Texture.Get();
}

void MakeMipLevel(TSysBitmap* source, TSysBitmap* dest) {
  ORV_ASSERT(source && dest, "");
  if (!source || !dest) return;
  ORV_ASSERT(source->PixelFormat == dest->PixelFormat, "");
  ORV_ASSERT(source->PixelFormat == PF_BGRA8 || source->PixelFormat == PF_PREMULBGRA8, "");
  if (source->PixelFormat != dest->PixelFormat ||
      (source->PixelFormat != PF_BGRA8 && source->PixelFormat != PF_PREMULBGRA8))
    return;
  const int32_t dw = dest->Width, dh = dest->Height;
  if (source->Width == 2 * dw && source->Height == 2 * dh) {
    for (int32_t y = 0; y < dh; ++y) {
      const TFColorA* s0 = source->Pixels32[2 * y];
      const TFColorA* s1 = source->Pixels32[2 * y + 1];
      TFColorA* d = dest->Pixels32[y];
      for (int32_t x = 0; x < dw; ++x) {
        const uint8_t* a = &s0[2 * x].B;
        const uint8_t* b = &s0[2 * x + 1].B;
        const uint8_t* c = &s1[2 * x].B;
        const uint8_t* e = &s1[2 * x + 1].B;
        uint8_t* o = &d[x].B;
        for (int ch = 0; ch < 4; ++ch) o[ch] = uint8_t((a[ch] + b[ch] + c[ch] + e[ch]) >> 2);
      }
    }
  } else {
    BilinearResize32(SysBitmap2BitmapParams(dest), SysBitmap2BitmapParams(source));
  }
}

T3DTexture* TCustomTexture::RefillTexture() {
  if (!Lock) return nullptr;
  // A worker and the main thread both refill tiles; Updated is only ever changed under the lock.
  TLockGuard g(Lock.Get());
  Updated = false;
  return GetTexture();
}

T3DTexture* TCustomTexture::MakeTextureUnfilled() {
  if (!Lock) return nullptr;
  TLockGuard g(Lock.Get());
  Updated = true;
  T3DTexture* t = GetTexture();
  Updated = false;
  return t;
}

void TCustomTexture::DropStaged() {
  if (!Lock) return;
  TLockGuard g(Lock.Get());
  Staged.clear();
}

namespace {

// Row by row: the device lock and the staging bitmap share the pixel layout, not the row pitch.
void CopyRows(TSysBitmap* source, TSysBitmap* dest) {
  const int32_t w = std::min(source->Width, dest->Width), h = std::min(source->Height, dest->Height);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(dest->ScanLines[size_t(y)], source->ScanLines[size_t(y)], size_t(w) * 4);
}

}  // namespace

void TCustomTexture::StagePixels() {
  Staged.clear();
  if (Size.cx <= 0 || Size.cy <= 0) return;
  TRef<TSysBitmap> top = AllocSysBitmap(Size.cx, Size.cy, Premultiplied ? PF_PREMULBGRA8 : PF_BGRA8);
  if (!top) return;
  DoUpdateTexture(top.Get());
  Staged.push_back(top);
  if (!Anisotropic) return;
  // Every level down to 1 x 1; the upload takes as many as the device texture has.
  for (int32_t i = 1; i < 16 && (Size.cx >> (i - 1) > 1 || Size.cy >> (i - 1) > 1); ++i) {
    TRef<TSysBitmap> level =
        AllocSysBitmap(std::max(Size.cx >> i, 1), std::max(Size.cy >> i, 1), top->PixelFormat);
    if (!level) break;
    MakeMipLevel(Staged.back().Get(), level.Get());
    Staged.push_back(level);
  }
}

void TCustomTexture::PerformUpdateTexture() {
  if (Updated) return;
  Updated = true;
  if (IsRenderTargetType(TextureType)) return;
  if (!Texture) return;
  int32_t n = Texture->GetLevelsCount();
  ORV_ASSERT(n <= 16, "");
  n = std::clamp(n, 0, 16);
  std::vector<TRef<TSysBitmap>> levels(static_cast<size_t>(n));
  TRef<TSysBitmapPrem> view;
  int32_t locked = 0;
  // Staged pixels are used once: later updates mean new content and fill the texture afresh.
  std::vector<TRef<TSysBitmap>> staged;
  staged.swap(Staged);
  for (int32_t i = 0; i < n; ++i) {
    // Level i holds the picture halved i times, counted from the top like every lock rectangle here
    // (the bottom-up rows of a flipped lock are not used, see LockTexture).
    TRect r{0, 0, std::max(Size.cx >> i, 1), std::max(Size.cy >> i, 1)};
    if (!LockTexture(r, levels[i], i)) {
      Updated = false;
      break;
    }
    locked = i + 1;
    if (size_t(i) < staged.size() && levels[i]->PixelFormat && levels[i]->PixelFormat->BitsPerPixel == 32) {
      CopyRows(staged[size_t(i)].Get(), levels[i].Get());
    } else if (i == 0) {
      if (!Premultiplied) {
        DoUpdateTexture(levels[0].Get());
      } else {
        TSysBitmap* b = levels[0].Get();
        ORV_ASSERT(b->PixelFormat && b->PixelFormat->BitsPerPixel == 32, "");
        if (!view)
          view = New<TSysBitmapPrem>(TSize{b->Width, b->Height}, PF_PREMULBGRA8, b->ScanLines, b->RowPitch);
        else
          view->SetParams(TSize{b->Width, b->Height}, PF_PREMULBGRA8, b->ScanLines, b->RowPitch);
        DoUpdateTexture(view.Get());
      }
    } else {
      MakeMipLevel(levels[i - 1].Get(), levels[i].Get());
    }
  }
  for (int32_t i = locked - 1; i >= 0; --i) UnlockTexture(levels[i], i);
  view.Reset();
}

void TCustomTexture::Preload() {
  if (!Lock) return;
  // Held across both steps: the main thread may drop the device texture the moment the lock is free.
  TLockGuard g(Lock.Get());
  if (T3DTexture* t = GetTexture()) t->Preload();
}

bool TCustomTexture::LockTexture(TRect r, TRef<TSysBitmap>& bitmap, int32_t level) {
  bitmap.Reset();
  if (!Texture) return false;
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, TexSize.cx);
  r.Bottom = std::min(r.Bottom, TexSize.cy);
  // Lock rectangles already count from the top (as texture coordinates do); turning them upside
  // down here would shift a padded texture's pixels into its padding. A level is smaller than the
  // texture, so the rectangle is clipped to that level too.
  T3DSurface* s = Texture->GetSurface(level);
  if (!s) return false;
  TSize ls = s->GetSize();
  r.Right = std::min(r.Right, ls.cx);
  r.Bottom = std::min(r.Bottom, ls.cy);
  if (IsEmpty(r)) return false;
  try {
    bitmap = s->Lock(r, false);
  } catch (...) {
    bitmap.Reset();
    return false;
  }
  return bitmap != nullptr;
}

bool TCustomTexture::UnlockTexture(TRef<TSysBitmap>& bitmap, int32_t level) {
  if (!Texture || !bitmap) return false;
  T3DSurface* s = Texture->GetSurface(level);
  return s && s->Unlock(bitmap);
}

void TCustomColoringTexture::Clear3DObjects() {
  Texture.Reset();
}

// ---------------------------------------------------------------------------------------------
// TShader

TShader::TShader(T3DScreen* screen, TDevShader* devShader) : T3DObject(screen), DevShader(devShader) {
  GetOperator();
}

TShader::TShader(T3DScreen* screen, const std::string& source, TSrcBlendFactor blend, int32_t attachments)
    : T3DObject(screen) {
  if (T3DEngine* e = D3D()) {
    DevShader = e->CreateDevShader(blend, attachments);
    if (DevShader) DevShader->SetCodeStr(source);
  }
  GetOperator();
}

TDrawOperator* TShader::GetOperator() {
  if (!Operator && DevShader && Screen && Screen->GetInited())
    Operator = DevShader->GetOperator(Screen->Renderer.Get());
  return Operator.Get();
}

void TShader::Clear3DObjects() {
  Operator.Reset();
}

void TShader::Dispose() {
  Operator.Reset();
  DevShader.Reset();
  T3DObject::Dispose();
}

}  // namespace orv
