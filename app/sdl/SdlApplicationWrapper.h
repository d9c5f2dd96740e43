#pragma once
// The SDL side of the application: TSdlAppExt owns the program's SDL event loop (launch with the
// start marker, the pump, the run loop, termination) and the list of cross-thread notices that wake
// the main thread for posted events; TSdlApplicationWrapper drives it for the application object;
// TSdlAppDelegate answers the desktop's open-file and quit requests.
//
// A notice is sent as an SDL event of the program's own type with code 1 (SDL_PushEvent is safe
// from any thread). Its arrival marks it received, and the receiving step takes received notices
// from the head of the list only, so queued events run in posting order whatever order the wake-ups
// come in, and a terminate notice ends the loop only after everything posted before it.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <SDL.h>

#include "app/qxApplication.h"
#include "foundation/SysLock.h"
#include "foundation/SysObj.h"
#include "foundation/qxStrings.h"
#include "foundation/wpExceptions.h"
#include "foundation/ziZevod.h"

namespace orv {

// SDL could not give the application its event loop.
ORV_DECLARE_EXCEPTION(EApplicationError, TCommonException);

// Codes of the program's own SDL event type.
constexpr int32_t SDL_CODE_NOTICE = 1;
constexpr int32_t SDL_CODE_START_MARKER = 669;
// The system asked the program to end (sdl/SdlEndSignals).
constexpr int32_t SDL_CODE_END_REQUEST = 670;

// One window as the application loop sees it; the window layer fills the list.
class TSdlWindowEntry : public TRefObject {
 public:
  virtual uint32_t GetSDLWindowID() = 0;
  // The window system's own handle of the window (the X window under the x11 driver), 0 without one.
  virtual uint64_t GetNativeWindow() { return 0; }
  // The events of this window: of SDL's window-system events only the notes of its frame and its
  // presses (app/sdl/SdlX11Desktop.h); the keys the desktop sent it.
  virtual void HandleEvent(const SDL_Event& event) = 0;
  virtual bool HasCloseHandler() = 0;
  // A closing modal child then asks its owner to close as well.
  virtual void SetCloseOwnerToo(bool value) = 0;
  virtual void CallCloseHandler() = 0;
  virtual void Minimize() = 0;
};

// The program's windows, in the order they were made.
extern std::vector<TRef<TSdlWindowEntry>> SdlFormList;

// Native events that belong to no window (clipboard changes, display changes, ...) go here when set.
using TSdlEventHook = TMethod<void(const SDL_Event& event)>;
extern TSdlEventHook SdlOtherEventHook;

using TMessageCallBack = TMethod<void(int32_t serial)>;
// Every file named by open-file requests, in order; nil until the first one.
extern TStringList* OpenFiles;
// A quit request sets each window's close-owner-too flag before closing it.
extern bool AllowRecClose;
// Makes the test for termination and the sending of a notice one step. Lock order: the posted
// list's SendLock, then PostLock, then a loop's notice lock.
extern TSysLock PostLock;

class TSdlAppExt;

// One cross-thread notice.
class TPostEventData : public TRefObject {
 public:
  // Appends the notice to the loop's list, which holds one reference until it is taken off.
  TPostEventData(TSdlAppExt* app, int32_t serial);

  TSdlAppExt* owner;
  TRef<TPostEventData> next;
  bool received = false;  // under the loop's notice lock
  bool terminate = false;
  int32_t Data;  // the serial of the queued event
};

enum TTerminateReply : int32_t {
  TerminateCancel = 0,
  TerminateNow = 1,
};

class TSdlAppDelegate : public TRefObject {
 public:
  bool ApplicationOpenFile(const std::u16string& fileName);
  TTerminateReply ApplicationShouldTerminate();
};

class TSdlAppExt : public TRefObject {
 public:
  void Dispose() override;

  // The start: the notice list, its lock and the event type.
  bool Setup();
  void FinishLaunching() {}
  // The run loop: HandleMessage(true) inside an exception guard until IsRunning answers false.
  void Run();
  // Never ends the process: sets fTerminated and sends one terminate notice, the first time only.
  void Terminate();
  void ReceiveMessage(TPostEventData* notice);
  bool IsRunning() const { return !ExitLoop; }
  // Dispatches one native event.
  void SendEvent(const SDL_Event& event);
  // Sends a notice for (serial, terminate): appends it and wakes the main thread. False when SDL
  // refuses the wake-up event.
  bool SendNotice(int32_t serial, bool terminate);
  // The desktop's note of the window of the next key (and of its text) is forgotten.
  void ForgetKeyNote() {
    FKeyWindow = 0;
    FTextWindow = 0;
  }

  // The notice a wake-up event carries; nil for any other event.
  TPostEventData* NoticeOf(const SDL_Event& event) const;
  uint32_t GetPostEventType() const { return FPostEventType; }

  TMethod<void(bool wait)> HandleMessage;
  bool fInited = false;
  std::atomic<bool> fTerminated{false};
  TRef<TSdlAppDelegate> Delegate;
  TMessageCallBack MessageCallBack;
  bool ExitLoop = false;

 private:
  friend class TPostEventData;
  uint32_t FPostEventType = 0;  // stands for the receiveMessage: selector: the program's SDL type
  // The window the server sent the last key to, for SDL's key event that follows its native one; and
  // that key's window for the text SDL makes of it.
  uint64_t FKeyWindow = 0;
  uint64_t FTextWindow = 0;
  std::recursive_mutex fPostCS;              // NOLINT(readability-identifier-naming): the design's name
  TRef<TPostEventData> fPostEventFirst;      // NOLINT(readability-identifier-naming): the design's name
  TPostEventData* fPostEventLast = nullptr;  // NOLINT(readability-identifier-naming): the design's name
};

class TSdlApplicationWrapper : public TRefObject {
 public:
  void Dispose() override;

  // Launches: SDL on the main thread, the program's event type, the start marker pumped back.
  void Initialize(TMessageCallBack callback);
  // Pumps native events until none is left (wait false) or until the loop ends (wait true).
  void AppProcessMessage(bool wait);
  // Waits until an event is queued, at most TimeoutMs; the event stays queued.
  void WaitMessage(uint32_t timeoutMs);
  void Run();
  bool Post(int32_t serial);
  void Terminate();
  bool GetTerminated() const { return SdlApp && SdlApp->fTerminated; }
  std::u16string GetTitle() const { return FTitle; }
  void SetTitle(const std::u16string& title);

  TRef<TSdlAppDelegate> Delegate;
  TRef<TSdlAppExt> SdlApp;
  double MouseX = -2147483647;
  double MouseY = -2147483647;

 private:
  std::u16string FTitle;
  bool FSdlStarted = false;
};

// A system panel (the dialog program of a file dialog) runs application-modal between these two
// calls, which nest. Meanwhile the program's windows get no keys, text, mouse, wheel or close
// clicks (those are dropped, as a desktop drops input to windows under a modal panel), and quit and
// open-file requests wait until the last panel has ended; redraws, size, move and focus notices and
// posted events go on. Main thread only.
void BeginModalPanel();
void EndModalPanel();
bool ModalPanelRunning();

// The window the desktop sent the last key to is named by a note SDL queues right before the key, and
// the key goes there. Keys the program puts back into the queue itself come without such a note: a
// note still waiting for its key, which SDL dropped, must name none of them. Main thread.
void ForgetKeyNote();

// Minimises the program's own windows.
void HideThisApp();
// Other applications cannot be hidden or shown from an X11 client: these do nothing.
void HideOtherApps();
void ShowAllApps();

}  // namespace orv
