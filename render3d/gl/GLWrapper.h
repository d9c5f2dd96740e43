#pragma once
// The framework of the OpenGL back end: the engine the device singleton becomes (TGLEngine, made by
// AllocGL), the context of one window (TGLContext: the window's GL 3.3 core context, reached through
// the window layer's IGLWindow of app/AppPorting.h) with the per-thread current context, the error
// log line, display modes and the choice of monitor. All GL work runs on the main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/AppPorting.h"
#include "foundation/SysLock.h"
#include "render3d/Dev3DCore.h"

namespace orv {

class TGLPipeline;

enum TFrameStateItem : uint8_t { kGLContextFrameStateOpen, kGLContextFrameStateRender };
using TFrameState = TSet<TFrameStateItem, kGLContextFrameStateRender + 1>;

class TGLEngine : public T3DEngine {
 public:
  TRef<TRendererDevice> AllocOffscreenDevice(int32_t width, int32_t height) override;
  // The display identifier of the monitor that shows most of r; 0 when none does.
  int32_t GetMonitorIndex(const TRect& r) override;
  // "MaxTexWidth", "MaxTexHeight" 4096, "Vendor" 0xFFFFFFFF, any other name 0 (names exact).
  uint32_t GetInfoValue(const std::u16string& name, int32_t index) override;
  std::u16string GetInfoChar(const std::u16string& name, int32_t index) override;
  bool GetDisplayMode(TDisplayMode& mode, int32_t monitor) override;
  TRef<T3DRenderer> CreateRenderer(TDrawDevice* device, const TRendererParams& params) override;
  TRef<TDevShader> CreateDevShader(TSrcBlendFactor blend, int32_t attachments) override;
  TShaderAwaliability CanUseShader(int32_t kind) override;
  bool HasLuminance(int32_t index) override;
};

// One renderer's GL objects: the window (with or without a view) and its context.
class TGLContext {
 public:
  // The context of the calling thread last made current.
  static TGLContext* SharedContext();
  // This context becomes current on the calling thread, and its GL context on the window (when the
  // window still has it). Only the thread that made the context may: any other gets the assertion of
  // CheckGLThread, false, and nothing changes (GL contexts are bound to one thread).
  bool MakeCurrent();
  // False once the window released its GL context: nothing may be drawn or deleted through it.
  bool Alive() const;
  // The window's GL context is shown in a view (false for an offscreen device's holder).
  bool HasView() const { return View; }
  // The swap interval of the window (0: no waiting for the display; pacing is the screen's job).
  void SetPreferredFrameRate(int32_t n);
  ~TGLContext();

  IGLWindow* Window = nullptr;      // carries the context, view or not; the window list keeps it
  bool View = false;                // the window is a view; false for an offscreen device's holder
  void* Device = nullptr;           // the window's GL context, owned by the window
  TGLPipeline* Pipeline = nullptr;  // last set for drawing, not owned
  TFrameState FrameState;
  std::thread::id Owner;  // the thread that made the context, the only one that may use it
};

// Whether the calling thread is Owner, the thread a GL object or context belongs to. Any other
// thread gets the assertion "GL call off the thread that owns the GL context": every entry of the
// back end that would reach GL asks this first and does nothing on a false answer.
bool CheckGLThread(std::thread::id owner);

// The calling thread's current context (nil at first).
TGLContext* CurrentContext();

// A new context over the window's GL context; stops with "no gpu device found." without one.
std::unique_ptr<TGLContext> GLCreateContext(IGLWindow* window);

// The engine the device singleton becomes.
TRef<T3DEngine> AllocGL();
bool GLIs3DEnabled();

// When GL has an error pending: one line "MTLError= <code>, GL, <message>".
void LogGLError(const std::string& message);

// The current mode of a display: refresh rate (0 when unknown) and bounds, rounded half to even.
bool GetDisplayModeInfo(TDisplayMode& mode, uint32_t display);

// Brackets every operation of a renderer that touches its context. All GL calls come from the main
// thread, so the brackets exclude nothing; they mark where a second GL thread would need a lock.
extern TSysLock RenderLock;
inline void EnterRenderLock() {}
inline void LeaveRenderLock() {}

}  // namespace orv
