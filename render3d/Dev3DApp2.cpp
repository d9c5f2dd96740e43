/*
 * Runs the 3D drawing of one window: it finds the area the device covers, makes a renderer for it,
 * brackets scenes, paces presents and turns scene coordinates into matrices. The outermost
 * BeginScene calls ReInit, so a changed area, handle or mode is picked up there; ReInit and
 * AssignDevice both end in ReAssignDevice, which drops the old renderer before asking for a new
 * one. Device objects enter themselves in the screen's list and hold a reference to its Lock,
 * which lets them outlive the screen. BeginScene and EndScene must pair, because only the
 * outermost pair reaches the renderer.
 */
#include "render3d/Dev3DApp2.h"

#include <algorithm>
#include <cmath>

#include "app/wpScreen.h"
#include "foundation/SysLock.h"
#include "foundation/qxGuards.h"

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

// Two empty rectangles count as equal whatever their coordinates, so moving an empty area is no
// change.
bool SameArea(const TRect& a, const TRect& b) {
  return (a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom) ||
         (IsRectEmpty(a) && IsRectEmpty(b));
}
// Overlap of two rectangles in 64 bits. Both sides are tested for sign because two negative
// extents would multiply to a positive area.
int64_t Area(const TRect& a, const TRect& b) {
  int64_t w = int64_t(std::min(a.Right, b.Right)) - std::max(a.Left, b.Left);
  int64_t h = int64_t(std::min(a.Bottom, b.Bottom)) - std::max(a.Top, b.Top);
  return (w > 0 && h > 0) ? w * h : 0;
}

// With camera.Z = -100 a point at Z = 0 gives d = 100 and lands on its own X and Y; at Z = 100, d
// = 200 halves its distance from the camera axis. A point level with the camera takes a huge
// factor instead of a division by zero.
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

// Without an engine the value is 0, which ends in vt_Other.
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

// Above 60 Hz the result is one millisecond less than the whole milliseconds of a frame, and at
// least 1: 144 Hz gives 1000 / 144 = 6, so 5.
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

// Resources go first, while Screen and Lock are still set. Screen is then tested under Lock,
// because the screen's own Dispose clears it under the same lock.
void T3DObject::Dispose() {
  Clear3DObjects();
  if (Lock) {
    TLockGuard g(Lock.Get());
    if (Screen) {
      TList* list = Screen->ObjList.Get();
      if (Index >= 0 && Index < list->Count() && list->GetItems(Index) == this) {
        // The last item fills the gap, so removal needs no search and only one Index changes:
        // taking 1 out of four items moves item 3 to 1. List order is therefore not creation
        // order.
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
  // New events go to the front, so the newest is called first.
  if (screen) {
    Next = screen->Events;
    screen->Events = this;
  }
}

void TScreenEvent::Dispose() {
  if (Screen) {
    // Walking the links rather than the events lets the head be unlinked like the others.
    TScreenEvent** p = &Screen->Events;
    while (*p && *p != this) p = &(*p)->Next;
    if (*p) *p = Next;
  }
  Screen = nullptr;
  Next = nullptr;
  TRefObject::Dispose();
}

// Reaches the whole chain only when called on its head. Next is read after the handler returns, so
// the event must still exist then.
void TScreenEvent::PerformEvent(int32_t eventID, TRefObject* data) {
  for (TScreenEvent* e = this; e; e = e->Next)
    if (e->Screen) e->DoEvent(eventID, data);
}

void TScreenEvent::DoEvent(int32_t eventID, TRefObject* data) {
  if (OnEvent) OnEvent(Screen, eventID, data);
}

// Reports the device's end unless the screen has already cleared Screen, as it does when it goes
// first.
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

void T3DScreen::AfterConstruction() {
  TRefObject::AfterConstruction();
  // The buffers enter ObjList under Lock, so both must exist by now.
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
    // Cleared before Free, so that the messenger's Dispose does not call back into this screen.
    // The reference released is the one the listener list held, hence only when it is found there.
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
    // Declared before the guard and so destroyed after it: the queued textures are released once
    // Lock is free again.
    std::vector<TRef<TRefObject>> queue;
    TLockGuard g(Lock.Get());
    queue.swap(UploadQueue);
  }
  {
    TLockGuard g(Lock.Get());
    Renderer.Reset();
  }
  // The buffers go while ObjList still exists, since their Dispose takes them out of it.
  QuadBuffer.Reset();
  AABuffer.Reset();
  if (RTStack) {
    RTStack->FreeItems();
    RTStack.Reset();
  }
  if (Lock) {
    TLockGuard g(Lock.Get());
    // Objects still alive lose their way back to the screen and skip the list when they are
    // disposed later.
    for (int32_t i = 0; i < ObjList->Count(); ++i)
      static_cast<T3DObject*>(ObjList->GetItems(i))->Screen = nullptr;
    ObjList.Reset();
  }
  Lock.Reset();
  TRefObject::Dispose();
}

// A full-screen device covers the monitor it overlaps most, or monitor 0 when it overlaps none.
// Device must be set.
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
  // CoveredArea measures Device, so the new one is put in place for that call and the old one
  // restored for the comparisons below.
  Device = device;
  TRect r = CoveredArea();
  Device = old;
  if (device == old && device->FullScreen == FullScreen && SameArea(r, DeviceRect)) return;
  if (device != old) {
    // One messenger serves the screen and moves from the old device's listeners to the new one's.
    // After a device has died the pointer is null, and a fresh one is made.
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
  // A missing renderer alone is enough to go on, so a failed creation is tried again at each
  // outermost scene.
  if (Renderer && SameArea(r, DeviceRect) && Device->Handle == DeviceHandle &&
      Device->FullScreen == FullScreen)
    return;
  // Tested before FullScreen is overwritten, so both entering and leaving full screen drop the
  // objects' resources.
  if (FullScreen || Device->FullScreen) MarkObjectsInvalid();
  FullScreen = Device->FullScreen;
  DeviceRect = r;
  DeviceHandle = Device->Handle;
  ReAssignDevice();
}

void T3DScreen::ReAssignDevice() {
  // An empty area keeps the present renderer and state.
  if (IsRectEmpty(DeviceRect)) return;
  int32_t w = DeviceRect.Right - DeviceRect.Left, h = DeviceRect.Bottom - DeviceRect.Top;
  // PixelRect starts at 0 while SceneRect keeps the area's position: (100, 50)-(900, 650) gives
  // pixels (0, 0)-(800, 600).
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
      // Creation runs outside Lock; only the pointer's change needs it.
      TLockGuard g(Lock.Get());
      Renderer = std::move(made);
    }
  }
}

bool T3DScreen::GetInited() const {
  // Workers ask too, while the main thread may replace the renderer.
  TLockGuard g(Lock.Get());
  return Renderer && Renderer->RenderState != rs_WaitInit;
}

// The renderer's own target becomes the bottom entry, which SetRenderTarget returns to and does
// not pop.
void T3DScreen::PushOwnTarget() {
  RTStack->Add(New<TRenderTargetWrapper>(TPoint{0, 0}, Renderer->GetRenderTarget()).Detach());
}

void T3DScreen::BeginScene() {
  if (++SceneLevel >= 2) return;
  ReInit();
  bool inited = GetInited();
  // Runs once for each new renderer, as Clear3DObjects resets WasInited: every listed shader is
  // asked for its operator before drawing starts.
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
  // The stack is empty after Clear3DObjects, so a new renderer gets its target and matrices here;
  // otherwise the last state stands.
  if (RTStack->Count() == 0) {
    PushOwnTarget();
    SetScreenState(TScreenState{PixelRect, SceneRect, SceneSize, Origin, 0, 0});
  }
  Renderer->BeginScene();
}

// A nested call answers true, meaning an outer scene is still open. The outermost answers for the
// renderer, or for Present when asked to present.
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
  // Unsigned subtraction survives the clock's wrap: 5 - 0xFFFFFFF0 is 21. With an interval of 15
  // and 5 elapsed, the sleep is 9.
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
  // An empty rectangle is refused because its width and height are divisors below.
  if (!GetInited() || IsRectEmpty(state.PixelRect)) return;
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
  // Scene rectangle 100 to 500, SceneSize.CX 800 and 800 pixels give ScaleX 0.5 and OffsetX 200 +
  // (100 - 200) = 100, so x = 0 maps to 100 and x = 800 to 500.
  OffsetX = sw * 0.5 + (SceneRect.Left - w * ScaleX * 0.5);
  OffsetY = sh * 0.5 + (SceneRect.Top - h * ScaleY * 0.5);
  TFloatPoint pc = Renderer->GetScreenPixelCenter();
  double t1 = -2.0 * pc.X * InvWidth, t2 = 2.0 * pc.Y * InvHeight;
  TTransformMatrix world = IDENTITYMATRIX, view = IDENTITYMATRIX, proj = IDENTITYMATRIX;
  world.M[0] = float(2 * InvWidth);
  world.M[5] = float(-2 * InvHeight);
  world.M[8] = float(t1 * InvHeight);
  world.M[9] = float(t2 * InvHeight);
  // Together with M[14] = 1 this gives depth 0 a divisor of 1. For a scene 600 high, Z of about
  // 1039 (600 / DEPTHCOEFF) makes it 2 and halves offsets from the centre.
  world.M[10] = float(InvHeight * z);
  world.M[12] = float(t1 - 2 * (PixelRect.Left - Origin.X) * InvWidth - 1);
  world.M[13] = float(2 * (PixelRect.Top - Origin.Y) * InvHeight + t2 + 1);
  world.M[14] = 1;
  world.M[15] = 1;
  // These two terms grow with depth and the perspective divide cancels that, so the rectangle's
  // offset is the same at every depth. The shifts below are divided and shrink with distance.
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

// A texture pushes a target; null pops one and binds the entry beneath with keep set, whatever the
// argument says.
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
  // Taking the offset off again starts the pixels at 0: a 256 x 256 target at (100, 40) gives (0,
  // 0)-(256, 256).
  r = TRect{r.Left - RTOffset.X, r.Top - RTOffset.Y, r.Right - RTOffset.X, r.Bottom - RTOffset.Y};
  SetScreenState(TScreenState{r, SceneRect, SceneSize, Origin, 0, 0});
}

void T3DScreen::SetRenderTargets(std::span<T3DSurface* const> surfaces, int32_t count) {
  if (!GetInited()) return;
  ORV_ASSERT(count <= int32_t(surfaces.size()), "");
  ORV_ASSERT(count >= 1, "");
  if (count < 1 || count > int32_t(surfaces.size())) return;  // nothing to bind safely
  // Only the first surface is remembered, so a later return to this entry binds that one alone.
  // One SetRenderTarget call with null undoes the push.
  RTStack->Add(New<TRenderTargetWrapper>(TPoint{0, 0}, surfaces[0]).Detach());
  Renderer->BindRenderTargets(surfaces, count);
}

TFloatPoint T3DScreen::ProjectPoint(const T3DPoint& p, const T3DPoint& camera) const {
  TFloatPoint q = DevProjectPoint(p, camera, 1.0);
  return TFloatPoint{float(q.X * ScaleX + OffsetX), float(q.Y * ScaleY + OffsetY)};
}

TFColorA T3DScreen::PremultColor(const TFColorA& c) const {
  // The products are computed as int, so they do not overflow a byte, and the division rounds
  // down: 200 at alpha 128 gives 100.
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
  // Makes the next outermost BeginScene treat its renderer as new. Objects in ObjList are not
  // cleared here; MarkObjectsInvalid does that.
  WasInited = false;
  if (RTStack) RTStack->FreeItems();
  if (Events) Events->PerformEvent(1, nullptr);
}

// Only forgets the pointers: the messenger is already being disposed, so it must not be freed
// here.
void T3DScreen::DeviceKilledEvent() {
  Device = nullptr;
  KilledMessenger = nullptr;
}

}  // namespace orv
