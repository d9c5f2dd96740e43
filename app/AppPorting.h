#pragma once
// What the application layer's back end provides. Portable units of app/ (and of every later folder)
// reach the desktop only through the hooks below and the abstract classes they hand out; the back end
// (sdl/) fills the hooks at its unit starts:
//   sdl/SdlApplication    CreateQxApplication, AllocTimer, WatchEndSignals, CheckGLSupport
//   sdl/SdlForms          FormControllerAllocator, CreateCursor, DisplayProvider, GLWindowOfHandle,
//                         CreateHiddenGLWindow, CurrentGLContext
//   sdl/SdlMenuServices   AllocMenuServices, MenuViewForm, MenuViewToScreen
//   sdl/SdlClipbrd        Clipboard, ClipboardCheckProc
//   sdl/SdlFrameDialogs   RunDialogRequest
// The classes a back end derives from: TApplication (qxApplication), TCustomTimer (qxTimer2),
// TFormController (qxForms), TMenuServices (qxMenuServices), TClipbrd (qxClipbrd), TDisplayProvider
// (wpScreen) and IGLWindow (below). One class goes the other way: the menu back end shows its menus
// through TMenuPresenter (below), which portable code above app/ (dialogs/qxPopupMenuPresenter)
// fills. A hook without a default that no back end filled is named on
// standard error after the unit starts (and fails every test run). Each entry: its contract, then
// the threads that may call it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

class TClipbrd;
struct TDialogAnswer;
struct TDialogRequest;
class TCustomTimer;
class TDisplayProvider;
class TFormController;
class TImage;
class TMenuDesc;
class TMenuServices;
class TMyMenu;
class TQxForm;
class TViewWrapper;

// ---------------------------------------------------------------------------------------------
// Application and timers

// Makes the application (it becomes App) and launches it, once; the program calls it before
// App->Run(). Main thread.
using TCreateApplicationProc = void (*)();
extern TCreateApplicationProc CreateQxApplication;

// From the call on, the system's requests to end the program (SIGTERM, SIGINT, SIGHUP) end it within a
// second in every state: the dialog program a file dialog runs is ended, the application terminates
// with the exit code 128 + the signal's number, and a process that has not ended by itself shortly
// after is ended with that status. The program calls it once, first thing. Main thread.
using TWatchEndSignalsProc = void (*)();
extern TWatchEndSignalsProc WatchEndSignals;

// Whether windows get the OpenGL 3.3 context everything is drawn with; when they do not, the user
// has been told why (in a message box where the desktop can show one) and the answer is false. The
// program asks once the application is made. Main thread.
using TCheckGLSupportProc = bool (*)();
extern TCheckGLSupportProc CheckGLSupport;

// A new platform timer whose ticks arrive on the main thread. Main thread.
using TAllocTimerProc = TRef<TCustomTimer> (*)();
extern TAllocTimerProc AllocTimer;

// Optional. The millisecond clock of the timers and of the application's exit wait; nil means
// TimeGetTime. Tests put a clock of their own here while timer threads read it. Any thread.
using TAppTickProc = uint32_t (*)();
extern std::atomic<TAppTickProc> AppTickProc;

// ---------------------------------------------------------------------------------------------
// Windows, menus, cursors

// The native half of a new form: a controller whose window exists, hidden, from then on. Set through
// RegisterFormControllerAllocator (qxForms); a form made with a factory of its own uses that instead.
// Main thread.
using TAllocFormControllerProc = TRef<TFormController> (*)(TQxForm* form);
extern TAllocFormControllerProc FormControllerAllocator;

// The menu service of the window whose handle is given. Main thread.
using TAllocMenuServicesProc = TRef<TMenuServices> (*)(uint64_t handle);
extern TAllocMenuServicesProc AllocMenuServices;

// Shows the menu back end's native menus (app/qxNativeMenus) on the desktop, which has no menus of
// its own to show them with. The view is the back end's view of a window, handed on as it is.
class TMenuPresenter : public TRefObject {
 public:
  // Shows a pop-up at Location (points in the view, counted up from its bottom edge) and returns
  // when it has closed; a choice is reported with PerformNativeItem before that. Main thread.
  virtual void PopUpMenu(TMyMenu* menu, TViewWrapper* view, int32_t x, int32_t y) = 0;
  // The menu's height in points, or a negative value to use the row measure. Main thread.
  virtual int32_t MenuHeight(const TMyMenu*) { return -1; }
};

// Optional, default none (menus are not shown). The presenter; the unit that makes it sets it (not
// counted: that unit keeps it). Main thread.
extern TMenuPresenter* MenuPresenter;

// The form whose window has the view a menu is shown for; nil when none has it. Main thread.
using TMenuViewFormProc = TQxForm* (*)(TViewWrapper* view);
extern TMenuViewFormProc MenuViewForm;

// The screen point (pixels from the main screen's top-left) of a location in the view as the back
// end hands it to the presenter. Main thread.
using TMenuViewToScreenProc = TPoint (*)(TViewWrapper* view, int32_t x, int32_t y);
extern TMenuViewToScreenProc MenuViewToScreen;

// Optional, default none. A context menu for files in Folder (at most Limit items). Main thread.
using TAllocFileContextMenuExProc = TRef<TMenuDesc> (*)(const std::u16string& folder,
                                                        const std::vector<std::u16string>& names,
                                                        int32_t limit);
extern TAllocFileContextMenuExProc AllocFileContextMenuEx;

// A cursor made from an image with its hot spot; its id (0 when none could be made). Main thread.
using TCreateCursorProc = int32_t (*)(TImage* image, TPoint hotSpot);
extern TCreateCursorProc CreateCursor;

// Optional, default none (0). A cursor of the desktop by name. Main thread.
using TLoadCursorProc = int32_t (*)(const std::u16string& name);
extern TLoadCursorProc LoadCursor;

// ---------------------------------------------------------------------------------------------
// Clipboard and displays

// The process's clipboard, made by the back end at its start and released at the end of qxClipbrd.
// Main thread.
extern TClipbrd* Clipboard;

// Looks for clipboard changes made by other programs; the application's one-second timer calls it.
// Main thread.
using TClipboardCheckProc = void (*)();
extern TClipboardCheckProc ClipboardCheckProc;

// What the desktop tells about its displays; a test may replace it before the first use of Screen().
// Main thread.
extern TRef<TDisplayProvider> DisplayProvider;

// ---------------------------------------------------------------------------------------------
// Windows as the 3D back end sees them

// The OpenGL side of one native window: its GL context and its drawable. The window list keeps every
// window for the whole run, so a pointer stays valid; a released window answers a nil context. GL
// contexts belong to the thread that made them: main thread only.
class IGLWindow {
 public:
  virtual ~IGLWindow() = default;
  // The window's GL context as an opaque handle; nil once the window released it.
  virtual void* GetGLContext() = 0;
  // True for a window with a view the user sees; false for a hidden holder.
  virtual bool HasGLView() = 0;
  // The window's handle: its index in the window list.
  virtual int64_t GetGLWindowHandle() = 0;
  // Makes the window's context the current one of the calling thread when it is not already.
  virtual void MakeGLContextCurrent() = 0;
  // Presents of the window wait for Interval display refreshes (0: they do not wait).
  virtual void SetGLSwapInterval(int32_t interval) = 0;
  // The client area in backing pixels: its size in points times the window's scale.
  virtual TSize GetGLBackingSize() = 0;
  // The drawable of the default framebuffer, in pixels.
  virtual TSize GetGLDrawableSize() = 0;
  // Shows what was drawn into the default framebuffer.
  virtual void SwapGLBuffers() = 0;
};

// The GL side of the window whose handle is given; nil when there is none. Main thread.
using TGLWindowOfHandleProc = IGLWindow* (*)(uint64_t handle);
extern TGLWindowOfHandleProc GLWindowOfHandle;

// A new hidden window with a GL context and no view, answering no input, entered in the window list
// (which keeps it for the whole run); nil when none can be made. Main thread.
using TCreateHiddenGLWindowProc = IGLWindow* (*)();
extern TCreateHiddenGLWindowProc CreateHiddenGLWindow;

// The GL context current on the calling thread, as the same opaque handle GetGLContext answers (also
// for contexts made by the back end outside a window of the list); nil when none is. Any thread: it
// tells only about the caller's own thread.
using TCurrentGLContextProc = void* (*)();
extern TCurrentGLContextProc CurrentGLContext;

// ---------------------------------------------------------------------------------------------
// File dialogs

// Shows the desktop's open, save or folder dialog that Request describes (app/qxDialogRequests),
// application-modal: the caller's messages keep being handled while it is up. Answers what was
// chosen; an answer not Started, named in one log line, when the desktop has no dialog to show.
// Main thread.
using TRunDialogRequestProc = TDialogAnswer (*)(const TDialogRequest& request);
extern TRunDialogRequestProc RunDialogRequest;

}  // namespace orv
