#include "app/sdl/SdlApplicationWrapper.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <sys/prctl.h>

#include "app/sdl/SdlEndSignals.h"
#include "app/sdl/SdlStartEnvironment.h"
#include "app/sdl/SdlWaylandDesktop.h"
#include "app/sdl/SdlX11Desktop.h"
#include "app/sdl/SdlX11Sample.h"
#include "app/wpScreen.h"
#include "foundation/SysLock.h"
#include "foundation/qxUTF8.h"
#include "foundation/vuViziriv2.h"

namespace orv {

std::vector<TRef<TSdlWindowEntry>> SdlFormList;
TSdlEventHook SdlOtherEventHook;
TStringList* OpenFiles = nullptr;
bool AllowRecClose = true;
TSysLock PostLock;

namespace {

// The window an event belongs to; 0 for events of no window.
uint32_t WindowIDOf(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return event.key.windowID;
    case SDL_TEXTEDITING:
      return event.edit.windowID;
    case SDL_TEXTINPUT:
      return event.text.windowID;
    case SDL_MOUSEMOTION:
      return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return event.button.windowID;
    case SDL_MOUSEWHEEL:
      return event.wheel.windowID;
    default:
      if (event.type >= SDL_USEREVENT) return event.user.windowID;
      return 0;
  }
}

// Input that a window under a modal panel must not get.
bool IsWindowInput(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      return true;
    case SDL_WINDOWEVENT:
      return event.window.event == SDL_WINDOWEVENT_CLOSE;
    default:
      return false;
  }
}

constexpr const char* kNoDisplay =
    "no display to play on: set DISPLAY (X11) or WAYLAND_DISPLAY to the desktop's, or SDL_VIDEODRIVER to "
    "the video driver to use";

// SDL falls back to a driver that draws where nobody sees it when no desktop answers; a program
// that plays for a user then has no display, unless that driver was asked for by name.
bool HasDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  const std::string current = driver;
  if (current != "offscreen" && current != "dummy") return true;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return asked && *asked;
}

// The loop whose key notes ForgetKeyNote forgets; nil before the application starts and after it.
TSdlAppExt* KeyNoteLoop = nullptr;

int32_t ModalPanels = 0;
// Quit and open-file requests that came while a panel ran, sent on when the last one ends.
std::vector<SDL_Event> HeldRequests;

}  // namespace

void ForgetKeyNote() {
  if (KeyNoteLoop) KeyNoteLoop->ForgetKeyNote();
}

void BeginModalPanel() {
  ++ModalPanels;
}

void EndModalPanel() {
  if (ModalPanels < 1 || --ModalPanels > 0) return;
  for (SDL_Event& event : std::exchange(HeldRequests, {})) {
    if (SDL_PushEvent(&event) == 1) continue;
    if (event.type == SDL_DROPFILE) SDL_free(event.drop.file);
  }
}

bool ModalPanelRunning() {
  return ModalPanels > 0;
}

// ---------------------------------------------------------------------------------------------
// TPostEventData

TPostEventData::TPostEventData(TSdlAppExt* app, int32_t serial) : owner(app), Data(serial) {
  std::lock_guard<std::recursive_mutex> guard(app->fPostCS);
  TRef<TPostEventData> self(this);
  if (app->fPostEventLast) {
    app->fPostEventLast->next = std::move(self);
  } else {
    app->fPostEventFirst = std::move(self);
  }
  app->fPostEventLast = this;
}

// ---------------------------------------------------------------------------------------------
// TSdlAppDelegate

bool TSdlAppDelegate::ApplicationOpenFile(const std::u16string& fileName) {
  LastOpenFileFN = fileName;
  if (!OpenFiles) OpenFiles = New<TStringList>().Detach();
  OpenFiles->Add(fileName);
  if (OnOpenFileCallBack) OnOpenFileCallBack(LastOpenFileFN);
  return true;
}

TTerminateReply TSdlAppDelegate::ApplicationShouldTerminate() {
  // A copy: a close handler may take its window out of the list.
  const std::vector<TRef<TSdlWindowEntry>> windows = SdlFormList;
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    TSdlWindowEntry* window = it->Get();
    if (!window || !window->HasCloseHandler()) continue;
    if (AllowRecClose) window->SetCloseOwnerToo(true);
    window->CallCloseHandler();
  }
  // The process never ends from a quit request itself: the windows' close paths decide.
  return TerminateCancel;
}

// ---------------------------------------------------------------------------------------------
// TSdlAppExt

bool TSdlAppExt::Setup() {
  {
    std::lock_guard<std::recursive_mutex> guard(fPostCS);
    fPostEventFirst = nullptr;
    fPostEventLast = nullptr;
  }
  ExitLoop = false;
  KeyNoteLoop = this;
  FPostEventType = SDL_RegisterEvents(1);
  return FPostEventType != static_cast<uint32_t>(-1);
}

void TSdlAppExt::Dispose() {
  if (KeyNoteLoop == this) KeyNoteLoop = nullptr;
  // Wake-ups still in SDL's queue hold a reference to their notice each.
  if (FPostEventType != 0 && FPostEventType != static_cast<uint32_t>(-1)) {
    SDL_Event events[64];
    int n;
    while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, FPostEventType, FPostEventType)) > 0) {
      for (int i = 0; i < n; ++i) Free(NoticeOf(events[i]));
    }
  }
  TRef<TPostEventData> notice;
  {
    std::lock_guard<std::recursive_mutex> guard(fPostCS);
    notice = std::move(fPostEventFirst);
    fPostEventLast = nullptr;
  }
  while (notice) notice = std::move(notice->next);
  Delegate = nullptr;
  TRefObject::Dispose();
}

TPostEventData* TSdlAppExt::NoticeOf(const SDL_Event& event) const {
  if (event.type != FPostEventType || event.user.code != SDL_CODE_NOTICE) return nullptr;
  return static_cast<TPostEventData*>(event.user.data1);
}

bool TSdlAppExt::SendNotice(int32_t serial, bool terminate) {
  TPostEventData* notice = New<TPostEventData>(this, serial).Get();  // the list holds it now
  notice->terminate = terminate;
  SDL_Event event{};
  event.type = FPostEventType;
  event.user.code = SDL_CODE_NOTICE;
  event.user.data1 = notice;
  notice->_AddRef();  // the wake-up's own reference
  if (SDL_PushEvent(&event) == 1) return true;
  Free(notice);
  // No wake-up will come for it: it must not hold up the notices behind it. It stays in the list as
  // received and names no queued event (serials are never negative).
  std::lock_guard<std::recursive_mutex> guard(fPostCS);
  notice->received = true;
  notice->Data = -1;
  return false;
}

void TSdlAppExt::ReceiveMessage(TPostEventData* notice) {
  {
    std::lock_guard<std::recursive_mutex> guard(fPostCS);
    notice->received = true;
  }
  for (;;) {
    TRef<TPostEventData> taken;
    {
      std::lock_guard<std::recursive_mutex> guard(fPostCS);
      if (!fPostEventFirst || !fPostEventFirst->received) return;
      taken = std::move(fPostEventFirst);
      fPostEventFirst = std::move(taken->next);
      if (!fPostEventFirst) fPostEventLast = nullptr;
    }
    if (taken->terminate) {
      ExitLoop = true;
    } else if (MessageCallBack && taken->Data >= 0) {
      MessageCallBack(taken->Data);
    }
  }
}

void TSdlAppExt::Run() {
  do {
    try {
      HandleMessage(true);
    } catch (const std::exception& e) {
      WriteStdOutLine(std::string("exception with message \"") + e.what() + "\"");
    } catch (...) {
      // What reaches the main loop is printed, and the loop goes on.
      WriteStdOutLine("unknown exception!!!");
    }
  } while (IsRunning());
}

void TSdlAppExt::Terminate() {
  TSysLockGuard guard(PostLock);
  if (fTerminated) return;
  fTerminated = true;
  if (!SendNotice(0, true)) {
    // No wake-up will come for it: it is received now and ends the loop once it reaches the head,
    // after the notices sent before it.
    TRef<TPostEventData> last;
    {
      std::lock_guard<std::recursive_mutex> cs(fPostCS);
      last = TRef<TPostEventData>(fPostEventLast);
    }
    if (last) {
      last->terminate = true;
      ReceiveMessage(last.Get());
    }
  }
}

void TSdlAppExt::SendEvent(const SDL_Event& event) {
  if (ModalPanels > 0) {
    if (event.type == SDL_QUIT || event.type == SDL_DROPFILE) {
      HeldRequests.push_back(event);
      return;
    }
    if (IsWindowInput(event)) return;
  }
  switch (event.type) {
    case SDL_QUIT:
      if (Delegate) Delegate->ApplicationShouldTerminate();
      return;
    case SDL_DISPLAYEVENT:
      // A display came or went: the monitor list follows the desktop.
      Screen()->UpdateInfo();
      return;
    case SDL_SYSWMEVENT: {
      // The window the server sends a key to is the one that has the keyboard, or holds it; SDL's key
      // event that follows goes there, not to the window SDL last heard had the keyboard (it hears a
      // fifth of a second late, and keys typed as a box or a menu comes or goes went astray).
      if (const uint64_t keyWindow = KeyWindowOf(event)) {
        FKeyWindow = keyWindow;
        return;
      }
      // The other native events SDL has handled itself.
      uint64_t native = FrameNoteWindowOf(event);
      if (!native) native = PressWindowOf(event);
      if (!native) return;
      for (const auto& window : SdlFormList) {
        if (window && window->GetNativeWindow() == native) {
          TRef<TSdlWindowEntry> hold = window;
          hold->HandleEvent(event);
          return;
        }
      }
      return;
    }
    case SDL_DROPFILE: {
      std::unique_ptr<char, void (*)(void*)> file(event.drop.file, SDL_free);
      if (file && Delegate) Delegate->ApplicationOpenFile(UTF8ToWideString(file.get()));
      return;
    }
    default:
      break;
  }
  // A key that came from the desktop goes to the window the server sent it to, and so does its text.
  uint64_t native = 0;
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
    native = std::exchange(FKeyWindow, 0);
    FTextWindow = native;
  } else if (event.type == SDL_TEXTINPUT || event.type == SDL_TEXTEDITING) {
    native = std::exchange(FTextWindow, 0);
  }
  if (native) {
    for (const auto& window : SdlFormList) {
      if (window && window->GetNativeWindow() == native) {
        TRef<TSdlWindowEntry> hold = window;
        hold->HandleEvent(event);
        return;
      }
    }
  }
  if (const uint32_t windowID = WindowIDOf(event)) {
    for (const auto& window : SdlFormList) {
      if (window && window->GetSDLWindowID() == windowID) {
        TRef<TSdlWindowEntry> hold = window;  // its handler may close it
        hold->HandleEvent(event);
        return;
      }
    }
    return;
  }
  if (SdlOtherEventHook) SdlOtherEventHook(event);
}

// ---------------------------------------------------------------------------------------------
// TSdlApplicationWrapper

void TSdlApplicationWrapper::Dispose() {
  TRef<TSdlAppExt> app;
  {
    // Posting threads read SdlApp under this lock.
    TSysLockGuard guard(PostLock);
    app = std::move(SdlApp);
  }
  if (app) SetEndRequestEventType(0);
  app = nullptr;
  Delegate = nullptr;
  if (FSdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  FSdlStarted = false;
  TRefObject::Dispose();
}

void TSdlApplicationWrapper::Initialize(TMessageCallBack callback) {
  MouseX = -2147483647;
  MouseY = -2147483647;
  if (!FSdlStarted) {
    // Now that the log's options are known.
    LogStartEnvironment();
    if (const std::string& refusal = SettleWaylandVideo(); !refusal.empty()) {
      ReleaseX11Server();
      throw EApplicationError("no display to play on: " + refusal);
    }
    const int started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // SDL has its own connections now (or none will come): the one held since the display's first
    // question can go.
    ReleaseX11Server();
    if (started != 0) throw EApplicationError(std::string("SDL could not start: ") + SDL_GetError());
    FSdlStarted = true;
    if (!HasDisplay()) throw EApplicationError(kNoDisplay);
  }
  // The screen service may have been asked before the video system ran (the colour-depth check at
  // start): its monitors are listed again now that the displays are known.
  Screen()->UpdateInfo();
  SdlApp = New<TSdlAppExt>();
  SdlApp->MessageCallBack = callback;
  if (!SdlApp->Setup()) throw EApplicationError("SDL has no event type left for the application");
  SetEndRequestEventType(SdlApp->GetPostEventType());
  Delegate = New<TSdlAppDelegate>();
  SdlApp->Delegate = Delegate;
  SdlApp->FinishLaunching();
  SDL_Event marker{};
  marker.type = SdlApp->GetPostEventType();
  marker.user.code = SDL_CODE_START_MARKER;
  if (SDL_PushEvent(&marker) != 1)
    throw EApplicationError(std::string("SDL refused the start marker: ") + SDL_GetError());
  // Everything queued while launching is dispatched before the first window exists.
  while (!SdlApp->fInited) {
    AppProcessMessage(false);
    Sleep(0);
  }
}

void TSdlApplicationWrapper::AppProcessMessage(bool wait) {
  TSdlAppExt* app = SdlApp.Get();
  if (!app) return;
  while (!app->ExitLoop) {
    SDL_Event event;
    if (!FetchEvent(&event, wait ? -1 : 0)) return;
    if (event.type == app->GetPostEventType()) {
      if (event.user.code == SDL_CODE_START_MARKER) {
        app->fInited = true;  // never sent on
        continue;
      }
      // Before the modal panels hold requests back: a signal ends every state.
      if (event.user.code == SDL_CODE_END_REQUEST) {
        PerformEndRequest();
        continue;
      }
      if (TPostEventData* notice = app->NoticeOf(event)) {
        TRef<TPostEventData> hold = TRef<TPostEventData>::Adopt(notice);  // the wake-up's reference
        app->ReceiveMessage(notice);
        continue;
      }
    }
    int x = 0;
    int y = 0;
    if (!InputHold.PointerAt(x, y)) SDL_GetGlobalMouseState(&x, &y);
    MouseX = x;
    MouseY = y;
    app->SendEvent(event);
  }
}

void TSdlApplicationWrapper::WaitMessage(uint32_t timeoutMs) {
  // Without an event to fill in, SDL only looks whether one is there and leaves it queued.
  FetchEvent(nullptr, int(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF)));
}

void TSdlApplicationWrapper::Run() {
  if (!SdlApp) return;
  SdlApp->fTerminated = false;
  SdlApp->HandleMessage = TMethod<void(bool)>::Of<&TSdlApplicationWrapper::AppProcessMessage>(this);
  SdlApp->Run();
}

bool TSdlApplicationWrapper::Post(int32_t serial) {
  TSysLockGuard guard(PostLock);
  if (!SdlApp || SdlApp->fTerminated) return false;
  return SdlApp->SendNotice(serial, false);
}

void TSdlApplicationWrapper::Terminate() {
  if (SdlApp) SdlApp->Terminate();
}

void TSdlApplicationWrapper::SetTitle(const std::u16string& title) {
  FTitle = title;
  // The kernel keeps 15 bytes of a thread's name; the cut keeps whole characters.
  std::string name = WideStringToUTF8(title);
  if (name.size() > 15) {
    size_t cut = 15;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
}

void HideThisApp() {
  const std::vector<TRef<TSdlWindowEntry>> windows = SdlFormList;
  for (const auto& window : windows) {
    if (window) window->Minimize();
  }
}

void HideOtherApps() {}

void ShowAllApps() {}

}  // namespace orv
