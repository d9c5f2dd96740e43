/*
 * Creates the program's SDL windows with their OpenGL contexts, translates SDL input into the
 * program's own codes, and routes window events to handlers. GetSdlWrapper makes window, context
 * and wrapper, enters the wrapper in CocoaFormList and stores the handlers; HandleEvent later
 * picks one by event type and calls it if it is set. ReleaseWindow frees the native objects but
 * leaves the list entry, so the handles of other windows keep their meaning. Keys take a separate
 * path through a table indexed by scancode, which SdlKeyOf and SdlScancodeToKey read.
 */
#include "app/sdl/SdlFormManager.h"

#include <string>
#include <string_view>

#include "app/sdl/SdlX11Desktop.h"
#include "app/wpScreen.h"
#include "foundation/SysObj.h"

namespace orv {

namespace {

// The table starts zeroed, so a scancode without an assignment here yields 0, which means no key.
std::array<uint8_t, SDL_NUM_SCANCODES> MakeKeyTable() {
  std::array<uint8_t, SDL_NUM_SCANCODES> t{};
  // SDL numbers the letter scancodes consecutively, so an offset is enough: C is SDL_SCANCODE_A +
  // 2 and gets 67.
  for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = static_cast<uint8_t>(65 + i);
  // SDL places the scancode of 0 after that of 9, while the key codes begin with 0 at 48; hence 0
  // is set apart from this loop.
  for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = static_cast<uint8_t>(49 + i);
  t[SDL_SCANCODE_0] = 48;
  t[SDL_SCANCODE_RETURN] = 13;
  t[SDL_SCANCODE_KP_ENTER] = 13;
  t[SDL_SCANCODE_ESCAPE] = 27;
  t[SDL_SCANCODE_BACKSPACE] = 8;
  t[SDL_SCANCODE_TAB] = 9;
  t[SDL_SCANCODE_SPACE] = 32;
  t[SDL_SCANCODE_MINUS] = 189;
  t[SDL_SCANCODE_EQUALS] = 187;
  t[SDL_SCANCODE_LEFTBRACKET] = 219;
  t[SDL_SCANCODE_RIGHTBRACKET] = 221;
  t[SDL_SCANCODE_BACKSLASH] = 220;
  t[SDL_SCANCODE_SEMICOLON] = 186;
  t[SDL_SCANCODE_APOSTROPHE] = 222;
  t[SDL_SCANCODE_COMMA] = 188;
  t[SDL_SCANCODE_PERIOD] = 190;
  t[SDL_SCANCODE_SLASH] = 191;
  t[SDL_SCANCODE_PAGEUP] = 33;
  t[SDL_SCANCODE_PAGEDOWN] = 34;
  t[SDL_SCANCODE_END] = 35;
  t[SDL_SCANCODE_HOME] = 36;
  t[SDL_SCANCODE_LEFT] = 37;
  t[SDL_SCANCODE_UP] = 38;
  t[SDL_SCANCODE_RIGHT] = 39;
  t[SDL_SCANCODE_DOWN] = 40;
  t[SDL_SCANCODE_PRINTSCREEN] = 44;  // where Apple keyboards have F13
  t[SDL_SCANCODE_INSERT] = 45;       // where Apple keyboards have Help
  t[SDL_SCANCODE_DELETE] = 46;
  for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_KP_1 + i] = static_cast<uint8_t>(97 + i);
  t[SDL_SCANCODE_KP_0] = 96;
  t[SDL_SCANCODE_KP_MULTIPLY] = 106;
  t[SDL_SCANCODE_KP_PLUS] = 107;
  t[SDL_SCANCODE_KP_MINUS] = 109;
  t[SDL_SCANCODE_KP_PERIOD] = 110;
  t[SDL_SCANCODE_KP_DIVIDE] = 111;
  t[SDL_SCANCODE_NUMLOCKCLEAR] = 144;  // the keypad's Clear key
  // The key codes run on from F12 (123) to F13 (124), but SDL's scancodes for the two groups are
  // not adjacent, so each group has its own loop.
  for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = static_cast<uint8_t>(112 + i);
  for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F13 + i] = static_cast<uint8_t>(124 + i);
  // Keys of PC keyboards that Apple keyboards lack.
  t[SDL_SCANCODE_APPLICATION] = 93;  // the Menu key
  t[SDL_SCANCODE_MENU] = 93;
  t[SDL_SCANCODE_PAUSE] = 19;
  t[SDL_SCANCODE_CANCEL] = 3;  // the key names call it Break
  t[SDL_SCANCODE_SCROLLLOCK] = 145;
  t[SDL_SCANCODE_GRAVE] = 192;
  t[SDL_SCANCODE_CLEAR] = 12;
  t[SDL_SCANCODE_SELECT] = 41;
  t[SDL_SCANCODE_EXECUTE] = 43;
  t[SDL_SCANCODE_HELP] = 47;
  t[SDL_SCANCODE_SEPARATOR] = 108;
  t[SDL_SCANCODE_LANG1] = 21;           // Hangul, Kana
  t[SDL_SCANCODE_LANG2] = 25;           // Hanja
  t[SDL_SCANCODE_INTERNATIONAL4] = 28;  // Henkan: convert
  t[SDL_SCANCODE_INTERNATIONAL5] = 29;  // Muhenkan: do not convert
  // Media and browser keys.
  t[SDL_SCANCODE_AUDIONEXT] = 176;
  t[SDL_SCANCODE_AUDIOPREV] = 177;
  t[SDL_SCANCODE_AUDIOSTOP] = 178;
  t[SDL_SCANCODE_AUDIOPLAY] = 179;
  t[SDL_SCANCODE_AC_BACK] = 166;
  t[SDL_SCANCODE_AC_FORWARD] = 167;
  return t;
}

// SDL reads these attributes when it creates a window and its context, so they must be set before
// either. GetSdlWrapper and HasGL share them, which makes the probe test the same kind of context
// the real windows get.
void SetGLAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

int32_t ButtonCode(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 4;
    default:
      return 5;
  }
}

}  // namespace

// Filled during static initialisation: a static initialiser in another source file must not rely
// on its contents.
const std::array<uint8_t, SDL_NUM_SCANCODES> SdlKeyCodes = MakeKeyTable();

uint8_t SdlScancodeToKey(int32_t scancode) {
  // The size is cast to a signed type so that a negative scancode is not turned into a large
  // unsigned one in the comparison.
  if (scancode < 0 || scancode >= static_cast<int32_t>(SdlKeyCodes.size())) return 0;
  return SdlKeyCodes[static_cast<size_t>(scancode)];
}

// A Menu key whose keysym is 0 says nothing about the layout and still gives 93; one that the
// layout made Compose gives 0.
uint16_t SdlKeyOf(const SDL_Keysym& keysym) {
  // A layout may give the Menu key another meaning (Compose, a Super key): it is no Menu key then.
  if ((keysym.scancode == SDL_SCANCODE_APPLICATION || keysym.scancode == SDL_SCANCODE_MENU) &&
      keysym.sym != 0 && keysym.sym != SDLK_APPLICATION && keysym.sym != SDLK_MENU)
    return 0;
  return SdlScancodeToKey(keysym.scancode);
}

bool IsFunctionKey(int32_t scancode) {
  switch (scancode) {
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
      return true;
    default:
      return (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) ||
             (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24);
  }
}

// ---------------------------------------------------------------------------------------------
// TViewWrapper

void TViewWrapper::Dispose() {
  ReleaseWindow();
  TSdlWindowEntry::Dispose();
}

// The context goes before the window it was made for. Each pointer is cleared once freed, so a
// second call, such as the one from Dispose, does nothing, and the methods that test Window or
// Context turn into no-ops.
void TViewWrapper::ReleaseWindow() {
  if (Context) SDL_GL_DeleteContext(Context);
  Context = nullptr;
  if (Window) SDL_DestroyWindow(Window);
  Window = nullptr;
  NativeWindow = 0;  // the server may give the number to another window
}

void TViewWrapper::MakeGLContextCurrent() {
  if (Window && Context && SDL_GL_GetCurrentContext() != Context) SDL_GL_MakeCurrent(Window, Context);
}

// SDL applies the interval to whichever context is current, so this one must be made current
// first.
void TViewWrapper::SetGLSwapInterval(int32_t interval) {
  if (Context) SDL_GL_SetSwapInterval(interval);
}

// Window size times the scale measured at creation: 100 units wide at a scale of 1.5 gives 150. A
// wrapper made without a view keeps scale 0 and so answers 0 x 0.
TSize TViewWrapper::GetGLBackingSize() {
  int ww = 0;
  int wh = 0;
  if (Window) SDL_GetWindowSize(Window, &ww, &wh);
  return TSize{NearestInt(ww * ScaleX), NearestInt(wh * ScaleY)};
}

TSize TViewWrapper::GetGLDrawableSize() {
  if (FixedDrawableSize.cx > 0 && Window) return FixedDrawableSize;
  int dw = 0;
  int dh = 0;
  if (Window) SDL_GL_GetDrawableSize(Window, &dw, &dh);
  return TSize{dw, dh};
}

void TViewWrapper::SwapGLBuffers() {
  if (Window) SDL_GL_SwapWindow(Window);
}

uint32_t TViewWrapper::GetSDLWindowID() {
  return Window ? SDL_GetWindowID(Window) : 0;
}

void TViewWrapper::SetCloseAction() {
  if (Window && HasView) CloseBound = true;
}

// Does not look at CloseBound, which gates only the close event of the window itself.
void TViewWrapper::CallCloseHandler() {
  if (HasView && DoClose) DoClose();
}

void TViewWrapper::Minimize() {
  if (Window) SDL_MinimizeWindow(Window);
}

void TViewWrapper::HandleEvent(const SDL_Event& event) {
  if (!HasView) return;
  TRef<TViewWrapper> hold(this);  // a handler may close the window
  switch (event.type) {
    case SDL_MOUSEMOTION: {
      // The state holds all buttons down during the move, and one code must stand for them: left
      // wins over right, right over the rest. Left and right together give 1; no button gives 0.
      const uint32_t s = event.motion.state;
      int32_t button = 0;
      if (s & SDL_BUTTON_LMASK) {
        button = 1;
      } else if (s & SDL_BUTTON_RMASK) {
        button = 4;
      } else if (s != 0) {
        button = 5;
      }
      if (DoMouse) DoMouse(event, button, mMove);
      return;
    }
    case SDL_MOUSEBUTTONDOWN: {
      // Updated before the handler runs, so GetPressedButtons already counts this press. With left
      // (mask 1) and right (mask 4) held, FPressed is 5.
      FPressed |= SDL_BUTTON(event.button.button);
      const int32_t button = ButtonCode(event.button.button);
      // Only the left button double-clicks; a third click is a plain press again.
      const TMouseAction action = (button == 1 && event.button.clicks == 2) ? mDblClick : mDown;
      if (DoMouse) DoMouse(event, button, action);
      return;
    }
    case SDL_MOUSEBUTTONUP:
      FPressed &= ~SDL_BUTTON(event.button.button);
      if (DoMouse) DoMouse(event, ButtonCode(event.button.button), mUp);
      return;
    case SDL_MOUSEWHEEL:
      if (DoMouse) DoMouse(event, 5, mWheel);
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (DoKey) DoKey(event, event.type == SDL_KEYDOWN ? kDown : kUp);
      return;
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      if (DoText) DoText(event);
      return;
    case SDL_SYSWMEVENT: {  // only the notes of this window's frame and its presses come here
      int x = 0, y = 0;
      if (FrameNoteWindowOf(event)) {
        if (DoFrameNote) DoFrameNote();
      } else if (PressWindowOf(event, &x, &y)) {
        if (DoPress) DoPress(x, y);
      }
      return;
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_LEAVE:
          // The handler receives a window event here, not a motion event: button -1 tells it that
          // event.motion holds no position.
          if (DoMouse) DoMouse(event, -1, mMove);
          return;
        case SDL_WINDOWEVENT_CLOSE:
          if (CloseBound && DoClose) DoClose();
          return;
        // SDL sends this for every change of size, including those the program makes itself,
        // unlike SDL_WINDOWEVENT_RESIZED.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (DoNotify) DoNotify(fneSizeChanged);
          return;
        case SDL_WINDOWEVENT_MOVED:
          if (DoNotify) DoNotify(fnePosChanged);
          return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (DoNotify) DoNotify(fneActivate);
          return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (DoNotify) DoNotify(fneDeactivate);
          return;
        case SDL_WINDOWEVENT_EXPOSED: {
          // X11 keeps no window content: the client area is drawn again.
          int w = 0;
          int h = 0;
          if (Window) SDL_GetWindowSize(Window, &w, &h);
          // The rectangle is in scaled pixels, and adding 0.5 before the cast rounds to nearest:
          // 101 units at 1.5 are 151.5 and become 152.
          if (DoRefresh)
            DoRefresh(
                TRect{0, 0, static_cast<int32_t>(w * ScaleX + 0.5), static_cast<int32_t>(h * ScaleY + 0.5)});
          return;
        }
        default:
          return;
      }
    default:
      return;
  }
}

TViewWrapper* GetSdlWrapper(TSendMouse doMouse, TSendKey doKey, TSendClose doClose, TSendRefresh doRefresh,
                            bool createView) {
  SetGLAttributes();
  SDL_Window* window = SDL_CreateWindow(
      "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 100, 100,
      SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) ORV_ASSERT_FAIL(std::string("SdlFormManager: no window: ") + SDL_GetError());
  TRef<TViewWrapper> w = New<TViewWrapper>();
  w->Window = window;
  if (window) {
    w->NativeWindow = X11WindowOf(window);
    X11MakeUnowned(window);
    WatchWindowFrame(window);
  }
  CocoaFormList.push_back(w);
  // Taken after the push, so the index is the wrapper's own place: the first wrapper gets 0.
  w->ListIndex = static_cast<int32_t>(CocoaFormList.size()) - 1;
  if (window) {
    w->Context = SDL_GL_CreateContext(window);
    if (!w->Context) ORV_ASSERT_FAIL(std::string("SdlFormManager: no OpenGL 3.3 context: ") + SDL_GetError());
    const char* driver = SDL_GetCurrentVideoDriver();
    // The drawable is measured now because it keeps this size; GetGLDrawableSize then answers it
    // instead of asking SDL.
    if (w->Context && driver && std::string_view(driver) == "offscreen") {
      int dw = 0;
      int dh = 0;
      SDL_GL_GetDrawableSize(window, &dw, &dh);
      w->FixedDrawableSize = TSize{dw, dh};
    }
  }
  if (createView && window) {
    w->DoMouse = doMouse;
    w->DoKey = doKey;
    w->DoClose = doClose;
    w->DoRefresh = doRefresh;
    w->HasView = true;
    w->CloseBound = true;
    int ww = 0;
    int wh = 0;
    int dw = 0;
    int dh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    // Pixels per window unit: a 200-pixel drawable on a 100-unit window gives 2.0. A size of zero
    // falls back to 1.0, which also avoids a division by zero.
    w->ScaleX = ww > 0 && dw > 0 ? static_cast<double>(dw) / ww : 1.0;
    w->ScaleY = wh > 0 && dh > 0 ? static_cast<double>(dh) / wh : 1.0;
  }
  // The plain pointer outlives the local reference because the list holds another.
  return w.Get();
}

TViewWrapper* WrapperOfHandle(uint64_t handle) {
  // The handle is unsigned, so the index -1 of an unlisted wrapper arrives as a huge number and is
  // turned away here.
  if (handle >= CocoaFormList.size()) return nullptr;
  return dynamic_cast<TViewWrapper*>(CocoaFormList[handle].Get());
}

IGLWindow* SdlGLWindowOfHandle(uint64_t handle) {
  return WrapperOfHandle(handle);
}

// Without a view HandleEvent drops its events, and no handler is ever set here.
IGLWindow* CreateSdlHiddenGLWindow() {
  return GetSdlWrapper(nullptr, nullptr, nullptr, nullptr, false);
}

void* SdlCurrentGLContext() {
  return SDL_GL_GetCurrentContext();
}

bool HasGL() {
  SetGLAttributes();
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  // A window alone does not prove that version 3.3 is available; only creating the context does.
  SDL_GLContext context = probe ? SDL_GL_CreateContext(probe) : nullptr;
  const bool ok = context != nullptr;
  if (context) SDL_GL_DeleteContext(context);
  if (probe) SDL_DestroyWindow(probe);
  if (!ok) {
    // SDL's message box and a terminal break lines at a line feed.
    const char* text =
        "This computer does not support OpenGL 3.3 graphics.\nA graphics driver with OpenGL 3.3 is required.";
    WriteStdOutLine(std::string("Error: ") + text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, nullptr);
  }
  return ok;
}

}  // namespace orv
