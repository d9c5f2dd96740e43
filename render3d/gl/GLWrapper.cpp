/*
 * Supplies the OpenGL engine to the device core and keeps, per thread, the context that GL work
 * goes through. InitGLWrapper installs the engine hooks; the engine they lead to makes renderers,
 * shaders and offscreen devices. GLCreateContext wraps a window that already has a GL context, and
 * once MakeCurrent has run, CurrentContext and SharedContext return that wrapper on the same
 * thread. The window keeps ownership of the GL context, so Alive tells whether it still has the
 * one recorded here.
 */
#include "render3d/gl/GLWrapper.h"

#include <cmath>

#include "app/wpScreen.h"
#include "foundation/qxUnits.h"
#include "render3d/gl/GLApi.h"
#include "render3d/gl/GLFatal.h"
#include "render3d/gl/GLOffscreen.h"
#include "render3d/gl/GLRenderer.h"
#include "render3d/gl/GLShader.h"

namespace orv {

TSysLock RenderLock;

namespace {

thread_local TGLContext* ThreadContext = nullptr;

void InitGLWrapper() {
  RenderLock.Init();
  ALLOCENGINE = &AllocGL;
  IS3DENABLED = &GLIs3DEnabled;
}

const TUnitRegistration GLWrapperUnit(uo_GLWrapper, "GLWrapper", &InitGLWrapper, nullptr);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Engine

TRef<T3DEngine> AllocGL() {
  return New<TGLEngine>();
}

bool GLIs3DEnabled() {
  return true;
}

TRef<TRendererDevice> TGLEngine::AllocOffscreenDevice(int32_t width, int32_t height) {
  return TGLOffscreenDevice::Make(width, height);
}

// Keeps the monitor with the largest overlap. The comparison is strict, so on a tie the earlier
// monitor stays: r spanning 0 to 200 over monitors at 0..100 and 100..200 gives the first one's
// DisplayID. Overlaps without width or height are skipped.
int32_t TGLEngine::GetMonitorIndex(const TRect& r) {
  TScreen* screen = Screen();
  if (!screen) return 0;
  int64_t best = 0;
  int32_t result = 0;
  for (int32_t i = 0; i < screen->GetMonitorsCount(); ++i) {
    TScreenMonitor* m = screen->GetMonitor(i);
    if (!m) continue;
    const TRect b = m->GetBoundsRect();
    const TRect x{std::max(r.Left, b.Left), std::max(r.Top, b.Top), std::min(r.Right, b.Right),
                  std::min(r.Bottom, b.Bottom)};
    if (x.Left >= x.Right || x.Top >= x.Bottom) continue;
    // Widening the first factor makes the product itself 64-bit, so large extents do not overflow
    // it.
    const int64_t area = static_cast<int64_t>(x.Right - x.Left) * (x.Bottom - x.Top);
    if (area > best) {
      best = area;
      result = static_cast<int32_t>(m->DisplayID);
    }
  }
  return result;
}

uint32_t TGLEngine::GetInfoValue(const std::u16string& name, int32_t /*index*/) {
  if (name == u"MaxTexWidth" || name == u"MaxTexHeight") return 4096;
  if (name == u"Vendor") return 0xFFFFFFFFu;
  return 0;
}

std::u16string TGLEngine::GetInfoChar(const std::u16string& /*name*/, int32_t /*index*/) {
  return {};
}

bool TGLEngine::GetDisplayMode(TDisplayMode& mode, int32_t monitor) {
  // Undoes the signed cast in GetMonitorIndex: identifier 0x80000001 travels as -2147483647 and
  // arrives unchanged.
  return GetDisplayModeInfo(mode, static_cast<uint32_t>(monitor));
}

TRef<T3DRenderer> TGLEngine::CreateRenderer(TDrawDevice* device, const TRendererParams& /*params*/) {
  TRef<TGLRenderer> r = New<TGLRenderer>(device);
  // The context is made after construction: a stop there unwinds through the reference, which frees
  // the half-made renderer.
  r->Setup();
  return r;
}

TRef<TDevShader> TGLEngine::CreateDevShader(TSrcBlendFactor blend, int32_t attachments) {
  return New<TGLShader>(blend, attachments);
}

TShaderAwaliability TGLEngine::CanUseShader(int32_t /*kind*/) {
  return sha_Ok;
}

bool TGLEngine::HasLuminance(int32_t /*index*/) {
  return true;
}

// ---------------------------------------------------------------------------------------------
// Context

TGLContext* CurrentContext() {
  return ThreadContext;
}

TGLContext* TGLContext::SharedContext() {
  return ThreadContext;
}

bool TGLContext::Alive() const {
  return Device && Window && Window->GetGLContext() == Device;
}

bool CheckGLThread(std::thread::id owner) {
  if (std::this_thread::get_id() == owner) return true;
  ORV_ASSERT_FAIL("GL call off the thread that owns the GL context");
  return false;
}

bool TGLContext::MakeCurrent() {
  if (!CheckGLThread(Owner)) return false;
  // Set even when the window has lost its GL context, so a true result means the thread was right,
  // not that GL can be called; Alive answers that.
  ThreadContext = this;
  if (Alive()) Window->MakeGLContextCurrent();
  return true;
}

void TGLContext::SetPreferredFrameRate(int32_t /*n*/) {
  if (!View || !MakeCurrent()) return;
  Window->SetGLSwapInterval(0);
}

TGLContext::~TGLContext() {
  // Otherwise CurrentContext would go on returning the freed object on this thread.
  if (ThreadContext == this) ThreadContext = nullptr;
  UnregisterGLContext(Device);
}

std::unique_ptr<TGLContext> GLCreateContext(IGLWindow* window) {
  DisableAllFPUExceptions();
  void* device = window ? window->GetGLContext() : nullptr;
  // Must stay ahead of the window calls below: device is null for a null window too, so both cases
  // stop here.
  Fatal(device == nullptr, "no gpu device found.");
  auto c = std::make_unique<TGLContext>();
  c->Window = window;
  c->View = window->HasGLView();
  c->Device = device;
  c->Owner = std::this_thread::get_id();
  // Paired with UnregisterGLContext in the destructor.
  RegisterGLContext(device);
  return c;
}

// ---------------------------------------------------------------------------------------------
// Errors, display modes

void LogGLError(const std::string& message) {
  if (!CurrentContext()) return;
  const GLenum e = glGetError();
  if (e == GL_NO_ERROR) return;
  // Later errors of the same step are dropped so the next step starts clean.
  while (glGetError() != GL_NO_ERROR) {
  }
  WriteStdOutLine("MTLError= " + std::to_string(e) + ", GL, " + message);
}

bool GetDisplayModeInfo(TDisplayMode& mode, uint32_t display) {
  TDisplayProvider* p = DisplayProvider.Get();
  const double rate = p ? p->GetRefreshRate(display) : 0.0;
  // Ties go to the even number in the default rounding mode: 59.5 and 60.5 both give 60.
  mode.RefreshRate = static_cast<int32_t>(std::nearbyint(rate));
  const TDisplayRect b = p ? p->GetDisplayBounds(display) : TDisplayRect{0, 0, 0, 0};
  const int32_t x = NearestInt(b.X), y = NearestInt(b.Y), w = NearestInt(b.W), h = NearestInt(b.H);
  // Size is rounded apart from position: X 0.5 and W 100.5 give 0 to 100, though the exact right
  // edge is 101. Without a provider rate and bounds are zero, and the result is still true.
  mode.Bounds = TRect{x, y, x + w, y + h};
  return true;
}

}  // namespace orv
