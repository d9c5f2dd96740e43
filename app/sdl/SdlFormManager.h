#pragma once
// The native half of every window: an SDL window with an OpenGL 3.3 core context and a TViewWrapper
// that keeps window, context and the backing scale together. Every wrapper is entered in
// CocoaFormList (the application loop's window list); its index there is the window's handle for
// the whole run. The wrapper turns the window's SDL events into calls of the method pointers given
// at creation (mouse, keys, close, refresh, state notifications, text input, the window manager's
// notes of its frame).
//
// Mouse buttons are the program's codes: 1 left, 4 right, 5 any other button and the wheel, -1 the
// pointer left the window.

#include <array>
#include <cstdint>
#include <vector>

#include <SDL.h>

#include "app/AppPorting.h"
#include "app/qxForms.h"
#include "app/qxInputTypes.h"
#include "app/sdl/SdlApplicationWrapper.h"

namespace orv {

using TSendMouse = TMethod<void(const SDL_Event& event, int32_t button, TMouseAction action)>;
using TSendKey = TMethod<void(const SDL_Event& event, TKeyAction action)>;
using TSendClose = TMethod<void()>;
using TSendRefresh = TMethod<void(const TRect& r)>;
using TSendNotification = TMethod<void(TFormNotifyEvent e)>;
// Text input and editing events of the window.
using TSendText = TMethod<void(const SDL_Event& event)>;
// The window manager noted the frame it put around the window (it may be the same as before).
using TSendFrameNote = TMethod<void()>;
// A mouse button went down at (X, Y) of the window, as the desktop says (SDL drops a press that comes
// right behind a change of the keyboard's window; a press reported to a window that holds the pointer
// may lie outside it).
using TSendPress = TMethod<void(int x, int y)>;

// Size limits compared with a window's normal bounds when full screen starts.
constexpr int32_t MINZOOMW = 256;
constexpr int32_t MINZOOMH = 256;

class TViewWrapper : public TSdlWindowEntry, public IGLWindow {
 public:
  void Dispose() override;

  void* GetGLContext() override { return Context; }
  bool HasGLView() override { return HasView && Window; }
  int64_t GetGLWindowHandle() override { return ListIndex; }
  void MakeGLContextCurrent() override;
  void SetGLSwapInterval(int32_t interval) override;
  TSize GetGLBackingSize() override;
  TSize GetGLDrawableSize() override;
  void SwapGLBuffers() override;

  uint32_t GetSDLWindowID() override;
  uint64_t GetNativeWindow() override { return NativeWindow; }
  void HandleEvent(const SDL_Event& event) override;
  bool HasCloseHandler() override { return HasView && static_cast<bool>(DoClose); }
  void SetCloseOwnerToo(bool value) override { CloseOwnerToo = value; }
  void CallCloseHandler() override;
  void Minimize() override;

  double GetScaleX() const { return ScaleX; }
  double GetScaleY() const { return ScaleY; }
  // Binds the window's close request to DoClose again (the window must have a view).
  void SetCloseAction();
  // Releases the window and its context.
  void ReleaseWindow();
  // The mouse buttons this window saw go down and not yet up (SDL_BUTTON masks).
  uint32_t GetPressedButtons() const { return FPressed; }

  double ScaleX = 0.0;
  double ScaleY = 0.0;
  bool HasView = false;
  SDL_GLContext Context = nullptr;  // stands for the Metal device
  // SDL's offscreen driver draws into a buffer made with the window and never resized: its size, or
  // 0 x 0 where the drawable follows the window.
  TSize FixedDrawableSize{0, 0};
  SDL_Window* Window = nullptr;
  uint64_t NativeWindow = 0;  // the X window under the x11 driver
  int32_t ListIndex = -1;
  bool CloseOwnerToo = false;
  bool CloseBound = false;

  TSendMouse DoMouse;
  TSendKey DoKey;
  TSendClose DoClose;
  TSendRefresh DoRefresh;
  TSendNotification DoNotify;  // the window delegate's role
  TSendText DoText;
  TSendFrameNote DoFrameNote;
  TSendPress DoPress;

 private:
  uint32_t FPressed = 0;
};

// The program's window list: wrappers are added at the end and stay for the whole run.
inline std::vector<TRef<TSdlWindowEntry>>& CocoaFormList = SdlFormList;

// Makes a hidden, resizable 100 x 100 window with its GL context and, with CreateView, the event
// routing and the measured scale; the list owns the wrapper.
TViewWrapper* GetSdlWrapper(TSendMouse doMouse, TSendKey doKey, TSendClose doClose, TSendRefresh doRefresh,
                            bool createView);
// The wrapper of a handle, nil when there is none.
TViewWrapper* WrapperOfHandle(uint64_t handle);
// The hooks GLWindowOfHandle and CreateHiddenGLWindow of app/AppPorting.h: a window's wrapper, and a
// new hidden holder with a GL context and no view.
IGLWindow* SdlGLWindowOfHandle(uint64_t handle);
IGLWindow* CreateSdlHiddenGLWindow();
void* SdlCurrentGLContext();
// Whether OpenGL 3.3 core is available; otherwise shows an error and answers false.
bool HasGL();

// SDL scancode -> virtual key, by physical position (0 = none).
extern const std::array<uint8_t, SDL_NUM_SCANCODES> SdlKeyCodes;
// The virtual key of a scancode; 0 beyond the table.
uint8_t SdlScancodeToKey(int32_t scancode);
// The virtual key of a key event: its scancode's, except for a Menu key the layout turned into
// another key (Compose, say), which has none.
uint16_t SdlKeyOf(const SDL_Keysym& keysym);
// Arrows, Home, End, Page Up/Down, Insert, Delete and the F-keys.
bool IsFunctionKey(int32_t scancode);

}  // namespace orv
