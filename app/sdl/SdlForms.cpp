#include "app/sdl/SdlForms.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "app/qxApplication.h"
#include "app/qxMouseCursor.h"
#include "app/wpScreen.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "imaging/FastDIB.h"
#include "imaging/qxImage.h"

namespace orv {

TShownCursor ShownCursor;

void InstallSdlDisplayProvider();

namespace {

int32_t Nint(double v) {
  return static_cast<int32_t>(std::nearbyint(v));
}

bool IsEmptyRect(const TRect& r) {
  return r.Right <= r.Left || r.Bottom <= r.Top;
}

using TBorders = TWindowBorders;

TBorders BordersOf(SDL_Window* w) {
  TBorders b;
  if (!w || SDL_GetWindowBordersSize(w, &b.Top, &b.Left, &b.Bottom, &b.Right) != 0) return TBorders{};
  return b;
}

bool IsBorderless(TQxFormStyle s) {
  return s == fsClear || s == fsPopup;
}

// The full-screen transition under way for the length of a scope; the one before comes back after
// it, also when the scope is left by an exception.
auto TransitionScope(TToggleOperation& transition, TToggleOperation op) {
  const TToggleOperation was = std::exchange(transition, op);
  return MakeScopeGuard([&transition, was] { transition = was; });
}

// How long a window manager may take to take its frame off a window that lost its border, or to give
// it back after full screen. The wait ends as soon as the frame changes; a manager on a busy machine
// took more than a quarter of a second.
constexpr uint32_t kFrameSettleMs = 1000;

bool SameBorders(const TBorders& a, const TBorders& b) {
  return a.Top == b.Top && a.Left == b.Left && a.Bottom == b.Bottom && a.Right == b.Right;
}

bool NoBorders(const TBorders& b) {
  return SameBorders(b, TBorders{});
}

// Fetches the desktop's events (SDL handles them, the program does not yet) until Done answers true
// or Limit ms have passed; whether Done came true.
template <typename TDone>
bool AwaitDesktop(uint32_t limit, TDone done) {
  const uint32_t start = SDL_GetTicks();
  for (;;) {
    FetchEvents();
    if (done()) return true;
    if (SDL_GetTicks() - start >= limit) return false;
    SDL_Delay(5);
  }
}

// A window manager changes a window's frame some time after the window asked for it (a border taken
// off, a frame given back after full screen), and SDL learns of it from the manager's next note of
// the frame's extents. Until then SDL would place the window by the old frame: events are fetched
// (not handled) until Settled says the frame is the new one, a bounded time.
template <typename TSettled>
void AwaitFrame(SDL_Window* w, TSettled settled) {
  if (!w || !(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)) return;
  AwaitDesktop(kFrameSettleMs, [&] { return settled(BordersOf(w)); });
}

// How long a window manager may take to make a window full screen or to give it back. The wait ends
// as soon as it has; only a manager that will not keeps the program waiting so long.
constexpr uint32_t kFullScreenSettleMs = 3000;

bool SameRect(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// How many of the desktop's native events SDL has queued, all the server sent so far among them:
// those that come after are answers to what the program asks next.
int NativeEventsQueued(SDL_Window* w) {
  X11Sync(w);
  FetchEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT);
}

// Whether the manager said, in a native event queued after the first Mark ones and sent once the
// server had taken the request numbered Asked, that it keeps W's client area at Place.
bool ManagerKeeps(SDL_Window* w, const SDL_Rect& place, int mark, unsigned long asked) {
  const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT);
  if (count <= mark) return false;
  std::vector<SDL_Event> events(static_cast<size_t>(count));
  const int n = SDL_PeepEvents(events.data(), count, SDL_PEEKEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT);
  for (int i = mark; i < n; ++i) {
    SDL_Rect kept{};
    if (X11PlaceWord(events[static_cast<size_t>(i)], w, kept, asked) && SameRect(kept, place)) return true;
  }
  return false;
}

// Whether the server has W's client area over the whole of R (SDL points).
bool ClientCovers(SDL_Window* w, const SDL_Rect& r) {
  SDL_Rect c{};
  return X11ClientRect(w, c) && c.x <= r.x && c.y <= r.y && c.x + c.w >= r.x + r.w && c.y + c.h >= r.y + r.h;
}

// Whether the desktop makes W full screen when asked: a window manager of the freedesktop hints that
// has full screen, or a desktop other than X11's that is no stand-in for one (offscreen, dummy).
bool DesktopMakesFullScreen(SDL_Window* w) {
  switch (X11ManagerOf(w)) {
    case xm_FullScreen:
      return true;
    case xm_NotX11: {
      const char* driver = SDL_GetCurrentVideoDriver();
      const std::string_view name = driver ? driver : "";
      return name != "offscreen" && name != "dummy";
    }
    default:
      return false;
  }
}

bool OnWayland() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::string_view(driver) == "wayland";
}

// The close event: a form closed with caFree is freed when its posted close arrives.
class TCloseCatcher : public TRefObject {
 public:
  void DoClose(TRefObject*, uint32_t, TRefObject* data) {
    auto* c = dynamic_cast<TSdlFormController*>(data);
    // The creator of a form that closes with caFree hands its reference to the window.
    if (c && c->GetForm()) Free(c->GetForm());
  }
};

uint32_t CloseEventID = 0;
TCloseCatcher* CloseCatcher = nullptr;

class TCursorItem : public TRefObject {
 public:
  void Dispose() override {
    if (Cursor) SDL_FreeCursor(Cursor);
    Cursor = nullptr;
    TRefObject::Dispose();
  }
  TRef<TDibBitmap> Bitmap;  // backs the cursor's pixels
  SDL_Cursor* Cursor = nullptr;
  double HotX = 0;
  double HotY = 0;
};

std::vector<TRef<TCursorItem>> CustomCursors;
SDL_Cursor* SystemCursors[SDL_NUM_SYSTEM_CURSORS] = {};

SDL_SystemCursor SystemCursorOf(int32_t code) {
  switch (code) {
    case 1:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case 2:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case 3:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case 4:
      return SDL_SYSTEM_CURSOR_HAND;
    case 5:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 6:
      return SDL_SYSTEM_CURSOR_SIZENESW;
    case 7:
      return SDL_SYSTEM_CURSOR_SIZENWSE;
    default:
      return SDL_SYSTEM_CURSOR_ARROW;
  }
}

void ShowSystemCursor(SDL_SystemCursor id) {
  if (!SystemCursors[id]) SystemCursors[id] = SDL_CreateSystemCursor(id);
  if (SystemCursors[id]) SDL_SetCursor(SystemCursors[id]);
  ShownCursor = TShownCursor{0, id, false};
}

float DeltaSign(float d) {
  if (std::fabs(d) <= 0.001f) return 0;
  return d < 0 ? -1.0f : 1.0f;
}

int32_t WheelAccumToSteps(float acc) {
  return static_cast<int32_t>(std::trunc(acc));
}

TShiftState KeyboardShiftOf(uint16_t mod) {
  TShiftState s;
  if (mod & KMOD_SHIFT) s.Include(ssShift);
  if (mod & KMOD_GUI) s.Include(ssCmd);
  if (mod & KMOD_ALT) s.Include(ssAlt);
  if (mod & KMOD_CTRL) s.Include(ssCtrl);
  return s;
}

void StartForms() {
  RegisterSdlFormController();
  CreateCursor = &AllocCustomCursor;
  InstallSdlDisplayProvider();
  GLWindowOfHandle = &SdlGLWindowOfHandle;
  CreateHiddenGLWindow = &CreateSdlHiddenGLWindow;
  CurrentGLContext = &SdlCurrentGLContext;
}

void EndForms() {
  // The window list goes with the unit: every wrapper releases its window.
  GLWindowOfHandle = nullptr;
  CreateHiddenGLWindow = nullptr;
  CocoaFormList.clear();
  CustomCursors.clear();
  for (SDL_Cursor*& c : SystemCursors) {
    if (c) SDL_FreeCursor(c);
    c = nullptr;
  }
}

TUnitRegistration FormsUnit(uo_SdlForms, "SdlForms", &StartForms, &EndForms);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation and geometry

TSdlFormController::TSdlFormController(TQxForm* form) : TFormController(form) {}

void TSdlFormController::AfterConstruction() {
  TFormController::AfterConstruction();  // reads the default bounds, which makes the window
  if (!FWrapper) MakeWindow();
  if (FWrapper) {
    FWrapper->DoNotify = TSendNotification::Of<&TSdlFormController::DoNotify>(this);
    FWrapper->DoFrameNote = TSendFrameNote::Of<&TSdlFormController::FollowFrame>(this);
    // A click gives the window the keyboard where no window manager does.
    FWrapper->DoPress = TSendPress::Of<&TSdlFormController::DoPress>(this);
  }
  if (GetFormsCount() == 0 && App && !CloseCatcher) {
    CloseEventID = App->RegiterEventID();
    CloseCatcher = New<TCloseCatcher>().Detach();
    App->RegisterEvent(CloseEventID, TEventCallback::Of<&TCloseCatcher::DoClose>(CloseCatcher));
  }
  FWheelAccX = 0;
  FWheelAccY = 0;
  FTransition = tto_None;
  if (AppPostman) FPostBox = AppPostman->AllocPostBox(TReceiveProc::Of<&TSdlFormController::OnPost>(this));
}

void TSdlFormController::MakeWindow() {
  TViewWrapper* w = GetSdlWrapper(TSendMouse::Of<&TSdlFormController::DoMouse>(this),
                                  TSendKey::Of<&TSdlFormController::DoKey>(this),
                                  TSendClose::Of<&TSdlFormController::DoClose>(this),
                                  TSendRefresh::Of<&TSdlFormController::DoRefresh>(this), true);
  FWrapper = TRef<TViewWrapper>(w);
  FWrapper->DoText = TSendText::Of<&TSdlFormController::DoText>(this);
}

void TSdlFormController::Dispose() {
  if (FPostBox) FPostBox->Close();
  FPostBox = nullptr;
  if (GetFormsCount() == 0 && CloseCatcher) {
    if (App) App->UnregisterEvent(CloseEventID, TEventCallback::Of<&TCloseCatcher::DoClose>(CloseCatcher));
    FreeAndNil(CloseCatcher);
  }
  if (FTextInputStarted) SDL_StopTextInput();
  FTextInputStarted = false;
  InputHold.Release(GetWindow());
  if (FWrapper) {
    FWrapper->DoMouse = nullptr;
    FWrapper->DoKey = nullptr;
    FWrapper->DoClose = nullptr;
    FWrapper->DoRefresh = nullptr;
    FWrapper->DoNotify = nullptr;
    FWrapper->DoText = nullptr;
    FWrapper->DoFrameNote = nullptr;
    FWrapper->DoPress = nullptr;
    FWrapper->ReleaseWindow();
  }
  if (FEditView) FEditView->fEdit = nullptr;
  FDeferredKeys.clear();
  FPopupOwner = nullptr;
  TFormController::Dispose();
  FWrapper = nullptr;  // the list keeps it
  FEditView = nullptr;
}

double TSdlFormController::GetScX() {
  return FWrapper ? FWrapper->GetScaleX() : 1.0;
}

double TSdlFormController::GetScY() {
  return FWrapper ? FWrapper->GetScaleY() : 1.0;
}

TRect TSdlFormController::GetDefaultBoundsRect() {
  if (!FWrapper) MakeWindow();
  SDL_Window* w = GetWindow();
  if (!w) return TRect{0, 0, 0, 0};
  int x = 0, y = 0, cw = 0, ch = 0;
  SDL_GetWindowPosition(w, &x, &y);
  SDL_GetWindowSize(w, &cw, &ch);
  const TBorders b = Borders();
  const double sx = GetScX();
  const double sy = GetScY();
  const int32_t left = Nint(sx * (x - b.Left));
  const int32_t top = Nint(sy * (y - b.Top));
  return TRect{left, top, left + Nint(sx * (cw + b.Left + b.Right)),
               top + Nint(sy * (ch + b.Top + b.Bottom))};
}

TWindowBorders TSdlFormController::Borders() {
  return FFrame;
}

TWindowBorders TSdlFormController::LiveBorders() {
  SDL_Window* w = GetWindow();
  TBorders frame;
  if (X11NotedFrame(w, frame)) {
    // The note as the server has it now: SDL reads the same note, but only when it fetches the change
    // from its queue, and a size the manager gave together with a new frame (fitting it into the
    // window's bounds) can be handled before that, when it would look like the user's.
    if (!IsBorderless(FKeptStyle)) return frame;
    // A manager that notes the frame mostly takes it off a window without border, whatever SDL last
    // heard of the one it had; one that frames such a window all the same (fvwm) has its client
    // area inside a frame of the noted edges in the window tree.
    TBorders measured;
    if (!NoBorders(frame) && X11MeasuredFrame(w, measured) && SameBorders(measured, frame)) return frame;
    return TBorders{};
  }
  // One that notes nothing frames the window as it likes, with or without a border asked for.
  if (X11MeasuredFrame(w, frame)) return frame;
  return IsBorderless(FKeptStyle) ? TBorders{} : BordersOf(w);
}

void TSdlFormController::FollowFrame() {
  SDL_Window* w = GetWindow();
  const TBorders now = LiveBorders();
  if (!w || SameBorders(now, FFrame)) return;
  TRef<TSdlFormController> hold(this);
  const TBorders was = std::exchange(FFrame, now);
  // The client area as the server has it: SDL may not have fetched the size that came with the frame.
  SDL_Rect client{};
  if (!X11ClientRect(w, client)) SDL_GetWindowSize(w, &client.w, &client.h);
  if (const std::optional<TSize> asked = std::exchange(FAskedBeforeHand, std::nullopt);
      asked && SameBorders(was, FHandFrame) &&
      client.w + now.Left + now.Right == asked->cx + was.Left + was.Right &&
      client.h + now.Top + now.Bottom == asked->cy + was.Top + was.Bottom)
    FAskedClient = *asked;
  const uint32_t flags = SDL_GetWindowFlags(w);
  const bool maximized = (flags & SDL_WINDOW_MAXIMIZED) || X11MaximizedState(w).Any();
  // A frame that changes as the window leaves the maximized state comes with the size the manager
  // gives it back; the program may hear of it only after the user sized the window again, a size
  // that asking for the old one would undo.
  const bool fromMaximized = std::exchange(FFrameMaximized, maximized);
  if (FMinSize.cx > 0 || FMinSize.cy > 0) ApplyMinSize();
  // The manager keeps the client area as the window asked for it, or fits its frame into the
  // window's old bounds: the client area the window was placed with is asked for again. Not in full
  // screen or while it is entered or left, not when the window is maximised (either way, as the
  // server has it: SDL hears of it late) or minimised: there the manager decides the size.
  const uint32_t managed = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED;
  if (FAskedClient.cx > 0 && FAskedClient.cy > 0 && !IsBorderless(FKeptStyle) && FTransition == tto_None &&
      !FFullScreenWanted && !(flags & managed) && !maximized && !fromMaximized) {
    if (client.w != FAskedClient.cx || client.h != FAskedClient.cy)
      AskPlace(SDL_Rect{0, 0, FAskedClient.cx, FAskedClient.cy}, false);
  }
  if (FForm) BoundsRecords(GetDefaultBoundsRect());
}

void TSdlFormController::BoundsRecords(const TRect& r) {
  TFormUpdate u[2];
  u[0].Kind = fneSizeChanged;
  u[0].Size = TSize{r.Right - r.Left, r.Bottom - r.Top};
  u[1].Kind = fnePosChanged;
  u[1].Position = TPoint{r.Left, r.Top};
  UpdateForm(u, 2);
}

void TSdlFormController::SetMinSize(TSize size) {
  FMinSize = size;
  ApplyMinSize();
}

void TSdlFormController::ApplyMinSize() {
  SDL_Window* w = GetWindow();
  if (!w) return;
  // The limit is on the window's bounds; SDL's is on its client area, which the frame leaves.
  const TBorders b = Borders();
  const double sx = GetScX() > 0 ? GetScX() : 1.0;
  const double sy = GetScY() > 0 ? GetScY() : 1.0;
  // SDL takes no 0 for "no limit": a side without one gets the smallest size there is.
  const int cw = std::max(1, Nint(FMinSize.cx / sx) - b.Left - b.Right);
  const int ch = std::max(1, Nint(FMinSize.cy / sy) - b.Top - b.Bottom);
  if (cw == FToldMinSize.cx && ch == FToldMinSize.cy) {
    FMinSizeOwed = false;
    return;
  }
  const uint32_t managed = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED;
  if (FFullScreenWanted || FTransition != tto_None || (SDL_GetWindowFlags(w) & managed) ||
      X11MaximizedState(w).Any()) {
    FMinSizeOwed = true;
    return;
  }
  FMinSizeOwed = false;
  FToldMinSize = TSize{cw, ch};
  if (!X11SetMinimumSize(w, cw, ch)) SDL_SetWindowMinimumSize(w, cw, ch);
}

TRect TSdlFormController::GetClientRect() {
  int cw = 0, ch = 0;
  if (GetWindow()) SDL_GetWindowSize(GetWindow(), &cw, &ch);
  return TRect{0, 0, Nint(GetScX() * cw), Nint(GetScY() * ch)};
}

TPoint TSdlFormController::GetClientOffs() {
  int x = 0, y = 0;
  if (GetWindow()) SDL_GetWindowPosition(GetWindow(), &x, &y);
  return TPoint{Nint(GetScX() * x), Nint(GetScY() * y)};
}

TPoint TSdlFormController::ClientToScreen(TPoint p) {
  const TPoint o = GetClientOffs();
  return TPoint{p.X + o.X, p.Y + o.Y};
}

TPoint TSdlFormController::ScreenToClient(TPoint p) {
  const TPoint o = GetClientOffs();
  return TPoint{p.X - o.X, p.Y - o.Y};
}

uint64_t TSdlFormController::GetHandle() {
  return FWrapper ? static_cast<uint64_t>(FWrapper->ListIndex) : UINT64_MAX;
}

// ---------------------------------------------------------------------------------------------
// Window operations

bool TSdlFormController::SetCaption(const std::u16string& s) {
  if (GetWindow()) SDL_SetWindowTitle(GetWindow(), WideStringToUTF8(s).c_str());
  TFormUpdate u;
  u.Kind = fneCaptionChanged;
  u.Caption = s;
  UpdateForm(&u, 1);
  return true;
}

bool TSdlFormController::SetVisible(bool b) {
  TRef<TSdlFormController> hold(this);
  // The window this one belongs to: the one it pops up over, or the one it runs modally over.
  TRef<TSdlFormController> owner = FPopupOwner ? FPopupOwner : TRef<TSdlFormController>(FModalOwner);
  bool hadKeyboard = false;
  if (SDL_Window* w = GetWindow()) {
    if (b) {
      SDL_ShowWindow(w);
      // A pop-up comes up over everything already; raising would ask the manager to activate a
      // window it does not manage.
      if (!FPopupOwner) SDL_RaiseWindow(w);
      // Asked for while hidden, full screen comes with the window, unless the manager will not.
      if (FManagerFullScreen && FFullScreenWanted && X11WindowOf(w) &&
          !AwaitManagerFullScreen(FFullScreenMonitor))
        CoverMonitor(FFullScreenMonitor);
    } else {
      const bool held = InputHold.HeldBy(w);
      hadKeyboard = held || SDL_GetKeyboardFocus() == w || X11HasKeyboard(w);
      if (held) {
        TSdlFormController* from = FPopupOwner.Get();
        // A pop-up of a pop-up hands the keyboard and the pointer back to the one it came from.
        if (from && from->FPopupOwner && from->FForm && from->FForm->GetVisible() &&
            from->FKeptStyle == fsPopup)
          from->HoldInput();
        else
          InputHold.Release(w);
      }
      SDL_HideWindow(w);
      // The keys the desktop sent to a menu while it was up, typed after the key that closed it (which
      // the program handled first), are the window's it popped up over, in their turn.
      if (FKeptStyle == fsPopup && FPopupOwner && FPopupOwner->GetWindow())
        X11HandKeysOver(w, FPopupOwner->GetWindow());
    }
  }
  // A menu holds the keyboard and the pointer while it is up: every key is its own, and a press
  // outside closes it, as on every desktop.
  if (b && FPopupOwner && FKeptStyle == fsPopup) HoldInput();
  if (!b) FPopupOwner = nullptr;
  TFormUpdate u;
  u.Kind = fneVisibleChanged;
  u.Visible = b;
  UpdateForm(&u, 1);
  // The keyboard goes back to the window this one belonged to. A desktop without a window manager
  // leaves it with nobody (SDL gives a shown window the keyboard there, to be dropped when it goes),
  // and no key would reach the program again.
  if (hadKeyboard && owner && owner->FForm && owner->FForm->GetVisible()) owner->TakeKeyboard();
  return true;
}

void TSdlFormController::TakeKeyboard() {
  SDL_Window* w = GetWindow();
  // The server is asked: SDL hears of a loss of the keyboard only some time after it.
  if (w && X11KeyboardUnclaimed(w)) SDL_SetWindowInputFocus(w);
}

void TSdlFormController::DoPress(int x, int y) {
  int cw = 0, ch = 0;
  if (GetWindow()) SDL_GetWindowSize(GetWindow(), &cw, &ch);
  if (InputHold.HeldBy(GetWindow()) && (x < 0 || y < 0 || x >= cw || y >= ch)) {
    // A press outside the pop-up, which holds the pointer: anywhere but the program's own windows.
    TRef<TSdlFormController> hold(this);
    if (FForm) FForm->Close();
    return;
  }
  // A click gives the window the keyboard where no window manager does.
  TakeKeyboard();
}

void TSdlFormController::HoldInput() {
  SDL_Window* w = GetWindow();
  if (!w) return;
  std::vector<SDL_Window*> own;
  for (TQxForm* f = GetFirstForm(); f; f = GetNextForm(f))
    if (auto* c = dynamic_cast<TSdlFormController*>(f->GetController()); c && c->GetWindow())
      own.push_back(c->GetWindow());
  InputHold.Take(w, own);
  // The keys that came while the menu was on its way are the menu's: they reach the window they were
  // typed into again, which hands them to the menu now that it is up.
  TSdlFormController* top = this;
  while (top->FPopupOwner) top = top->FPopupOwner.Get();
  RequeueKeys(top->FDeferredKeys, top->GetWindow());
}

void TSdlFormController::RequeueKeys(std::vector<SDL_Event>& keys, SDL_Window* w) {
  std::vector<SDL_Event> events = std::move(keys);
  keys.clear();
  const uint32_t id = w ? SDL_GetWindowID(w) : 0;
  for (SDL_Event& e : events) e.key.windowID = id;
  // Before every event fetched since: the keys typed after them are handled after them, whoever takes
  // each (the menu, or the window again once an earlier key closed the menu). A note of the desktop's
  // still waiting for its key (SDL drops one now and then) names none of these.
  ForgetKeyNote();
  PutEventsFirst(events);
}

TSdlFormController* TSdlFormController::MenuTakingKeys() const {
  TSdlFormController* shown = nullptr;
  for (TQxForm* f = GetFirstForm(); f; f = GetNextForm(f)) {
    auto* c = dynamic_cast<TSdlFormController*>(f->GetController());
    if (!c || c->FKeptStyle != fsPopup || !IsOwnPopup(c) || !c->FForm || !c->FForm->GetVisible()) continue;
    if (InputHold.HeldBy(c->GetWindow())) return c;
    if (c->FPopupOwner.Get() == this) shown = c;
  }
  return shown;
}

void TSdlFormController::ReplayDeferredKeys() {
  if (!FDeferredKeys.empty()) RequeueKeys(FDeferredKeys, GetWindow());
}

bool TSdlFormController::IsOwnPopup(const TSdlFormController* other) const {
  for (const TSdlFormController* o = other ? other->FPopupOwner.Get() : nullptr; o; o = o->FPopupOwner.Get())
    if (o == this) return true;
  return false;
}

void TSdlFormController::Activate() {
  if (FModalChild) {
    if (GetWindow()) SDL_RaiseWindow(GetWindow());
    TRef<TFormController> child(FModalChild);
    child->Activate();
    return;
  }
  TFormUpdate u;
  u.Kind = fneActivate;
  UpdateForm(&u, 1);
  if (GetWindow()) {
    SDL_ShowWindow(GetWindow());
    SDL_RaiseWindow(GetWindow());
    // Raising asks a window manager for the keyboard; where none runs, the window takes it.
    TakeKeyboard();
  }
}

bool TSdlFormController::SetStayOnTop(bool b) {
  if (b == FStayOnTop) return false;
  FStayOnTop = b;
  TFormUpdate u;
  u.Kind = fneStayOntopChanged;
  u.StayOnTop = b;
  UpdateForm(&u, 1);
  return true;
}

bool TSdlFormController::SetTaskBarVisible(bool) {
  NotifyForm(fneTaskBarVisibleChanged);
  return false;
}

bool TSdlFormController::SetBorderIcons(TQxBorderIcons) {
  // Window managers reached through SDL have no per-window collection behaviour to set.
  NotifyForm(fneBorderIconsChanged);
  return false;
}

void TSdlFormController::Capture() {
  FCaptured = true;
  NotifyForm(fneCaptureChanged);
}

void TSdlFormController::ReleaseCapture() {
  FCaptured = false;
  NotifyForm(fneCaptureChanged);
}

void TSdlFormController::Invalidate() {
  // The window is drawn again on the loop's next turn, as after an expose.
  if (!GetWindow()) return;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  e.window.windowID = SDL_GetWindowID(GetWindow());
  SDL_PushEvent(&e);
}

void TSdlFormController::InvalidateRect(const TRect&) {
  Invalidate();
}

bool TSdlFormController::SetFormStyle(TQxFormStyle s) {
  const bool lostBorder = IsBorderless(s) && !IsBorderless(FKeptStyle);
  FKeptStyle = s;
  if (SDL_Window* w = GetWindow()) {
    if (s == fsPopup) SDL_RaiseWindow(w);
    const TBorders before = BordersOf(w);
    SDL_SetWindowBordered(w, IsBorderless(s) ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(w, (s == fsNormal || s == fsSizeToolWindow) ? SDL_TRUE : SDL_FALSE);
    // SDL writes its own limit (none) into the size hints with the window's resizability.
    FToldMinSize = TSize{-1, -1};
    if (FMinSize.cx > 0 || FMinSize.cy > 0) ApplyMinSize();
    if (lostBorder && !NoBorders(before))
      AwaitFrame(w, [&](const TBorders& now) { return !SameBorders(now, before); });
  }
  FollowFrame();
  if (s != fsPopup && s != fsClear && FWrapper) FWrapper->SetCloseAction();
  TFormUpdate u;
  u.Kind = fneStyleChanged;
  u.Style = s;
  UpdateForm(&u, 1);
  return true;
}

void TSdlFormController::StateRecords(TQxFormState s) {
  const TRect b = GetDefaultBoundsRect();
  TFormUpdate u[3];
  u[0].Kind = fneStateChanged;
  u[0].State = s;
  u[1].Kind = fneSizeChanged;
  u[1].Size = TSize{b.Right - b.Left, b.Bottom - b.Top};
  u[2].Kind = fnePosChanged;
  u[2].Position = TPoint{b.Left, b.Top};
  UpdateForm(u, 3);
}

bool TSdlFormController::SetFormState(TQxFormState s) {
  FKeptState = s;
  SDL_Window* w = GetWindow();
  const uint32_t flags = w ? SDL_GetWindowFlags(w) : 0;
  if (s.Contains(wfMinimized) != ((flags & SDL_WINDOW_MINIMIZED) != 0)) {
    if (w) {
      if (s.Contains(wfMinimized)) {
        SDL_MinimizeWindow(w);
      } else {
        SDL_RestoreWindow(w);
      }
    }
    StateRecords(s);
  }
  const uint32_t flags2 = w ? SDL_GetWindowFlags(w) : 0;
  if (s.Contains(wfMaximized) != ((flags2 & SDL_WINDOW_MAXIMIZED) != 0)) {
    if (w) {
      if (s.Contains(wfMaximized)) {
        SDL_MaximizeWindow(w);
      } else {
        SDL_RestoreWindow(w);
      }
    }
    StateRecords(s);
  }
  return true;
}

bool TSdlFormController::SetBoundsRect(const TRect& r) {
  SDL_Window* w = GetWindow();
  // Full screen is a state, not a place: a window that has the monitor's bounds already (maximized
  // by a manager without panels) goes full screen all the same.
  if (FTransition == tto_On) {
    if (!w || !EnterManagerFullScreen(r)) CoverMonitor(r);
    return true;
  }
  // A window the manager keeps full screen is given back first, whatever its bounds are then.
  if (FTransition == tto_Off && w) {
    const bool managerHad = FManagerFullScreen;
    LeaveManagerFullScreen();
    // One the manager kept maximized is maximized again where the manager puts it; placed, it would
    // leave that state.
    if (managerHad && FMaximizedBeforeFullScreen.Any()) {
      RestoreMaximized();
      FollowFrame();
      BoundsRecords(GetDefaultBoundsRect());
      return true;
    }
  }
  const TRect b = GetDefaultBoundsRect();
  if (r == b || (IsEmptyRect(r) && IsEmptyRect(b))) return false;
  // A Wayland compositor sizes a shown window itself (a tile, full screen and back): a size the window
  // set itself would fill part of the space the compositor gives it, the rest left empty. Whether it
  // did so already cannot be told: SDL drops the size change the compositor's configure makes when
  // another follows before the program fetched it (the show's own placing, after the map). Places are
  // the compositor's alone. The form keeps the bounds the window has.
  if (CompositorSizes()) {
    BoundsRecords(b);
    return true;
  }
  PlaceWindow(r);
  if (!GetFullScreen()) FNormalBounds = r;
  BoundsRecords(r);
  return true;
}

void TSdlFormController::CoverMonitor(const TRect& monitor) {
  // No manager makes the window full screen: its client area covers the monitor, the frame of a
  // manager that keeps one beyond the monitor's edges.
  const TBorders f = Borders();
  const TRect place{monitor.Left - Nint(f.Left * GetScX()), monitor.Top - Nint(f.Top * GetScY()),
                    monitor.Right + Nint(f.Right * GetScX()), monitor.Bottom + Nint(f.Bottom * GetScY())};
  {
    // The client area asked for outside full screen stays.
    const auto on = TransitionScope(FTransition, tto_On);
    PlaceWindow(place);
  }
  BoundsRecords(place);
}

void TSdlFormController::PlaceWindow(const TRect& r) {
  SDL_Window* w = GetWindow();
  if (!w) return;
  const double sx = GetScX() > 0 ? GetScX() : 1.0;
  const double sy = GetScY() > 0 ? GetScY() : 1.0;
  // The client area is the bounds less the frame. SDL takes the place of the client area and asks
  // for it less the frame it knows, and a manager puts its frame where a window asks to be: the
  // frame SDL knows, not the frame there is, makes the place that puts the frame at the bounds.
  const TBorders frame = Borders();
  const TBorders known = BordersOf(w);
  const int x = Nint(r.Left / sx) + known.Left;
  const int y = Nint(r.Top / sy) + known.Top;
  const int cw = std::max(1, Nint((r.Right - r.Left) / sx) - frame.Left - frame.Right);
  const int ch = std::max(1, Nint((r.Bottom - r.Top) / sy) - frame.Top - frame.Bottom);
  if (FTransition != tto_On) FAskedClient = TSize{cw, ch};
  AskPlace(SDL_Rect{x, y, cw, ch}, true);
}

void TSdlFormController::AskPlace(const SDL_Rect& asked, bool move) {
  SDL_Window* w = GetWindow();
  if (!w) return;
  SDL_Rect before{};
  const bool shown = (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && X11ClientRect(w, before);
  const int mark = shown ? NativeEventsQueued(w) : 0;
  // The manager answers once the server has taken these requests; a word it sent before (the place
  // it told as it framed the window, which a busy server may pass on only now) answers none of them.
  const unsigned long first = X11NextRequest(w);
  // The size first: SDL moves a window whose size the user may not change once more when it sizes
  // it, to where SDL last saw it (which a manager that notes no frame takes for the frame's place).
  SDL_SetWindowSize(w, asked.w, asked.h);
  if (move) SDL_SetWindowPosition(w, asked.x, asked.y);
  if (!shown) return;
  // SDL takes the asked place for the window's at once and learns otherwise only from a change on the
  // server. A manager that keeps a shown window where it is (a tiling manager, one that keeps it
  // maximized) changes nothing, and says so: the server has nothing to tell SDL, whose picture of
  // the window would stay the one asked for. So the window waits, a bounded time, until the server
  // has it somewhere else or the manager said it keeps it.
  SDL_Rect want = asked;
  if (!move) {
    want.x = before.x;
    want.y = before.y;
  }
  // Only a size asked for can be kept: a manager that grants the size the window has already
  // answers with the place it still has, and the move asked for with it is then on its way.
  const bool sized = asked.w != before.w || asked.h != before.h;
  bool kept = false;
  AwaitDesktop(kFrameSettleMs, [&] {
    SDL_Rect now{};
    if (!X11ClientRect(w, now) || !SameRect(now, before) || SameRect(now, want)) return true;
    kept = sized && ManagerKeeps(w, before, mark, first);
    return kept;
  });
  if (!kept) {
    // A manager may keep the window where it is and say nothing at all (sway's, which tiles the
    // windows of XWayland): the server has the window as before, tells SDL nothing, and SDL, which
    // took the asked size for the window's own, would have the program draw at a size the window
    // does not have. The time a manager takes to grant a size has passed: it keeps the window.
    SDL_Rect now{};
    if (!sized || !X11ClientRect(w, now) || !SameRect(now, before)) return;
  }
  // SDL is told the place the window has: asked for the place it has, the manager changes nothing.
  int sw = 0, sh = 0, sx = 0, sy = 0;
  SDL_GetWindowSize(w, &sw, &sh);
  if (sw != before.w || sh != before.h) SDL_SetWindowSize(w, before.w, before.h);
  SDL_GetWindowPosition(w, &sx, &sy);
  if (sx != before.x || sy != before.y) SDL_SetWindowPosition(w, before.x, before.y);
  if (FTransition != tto_On) FAskedClient = TSize{before.w, before.h};
}

bool TSdlFormController::CompositorSizes() {
  SDL_Window* w = GetWindow();
  return w && OnWayland() && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
}

bool TSdlFormController::EnterManagerFullScreen(const TRect& monitor) {
  SDL_Window* w = GetWindow();
  if (!w || !DesktopMakesFullScreen(w)) return false;
  FFullScreenMonitor = monitor;
  // Asked first, before the window is sized to the monitor: a manager keeps the size a window had
  // when it went full screen as the one to give back, and one (IceWM) leaves a window that already
  // fills the screen under its title bar.
  SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
  FManagerFullScreen = true;
  // A hidden window is mapped full screen; whether the manager does is seen once it is shown.
  if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) || !X11WindowOf(w)) {
    BoundsRecords(monitor);
    return true;
  }
  return AwaitManagerFullScreen(monitor);
}

bool TSdlFormController::AwaitManagerFullScreen(const TRect& monitor) {
  SDL_Window* w = GetWindow();
  const double sx = GetScX() > 0 ? GetScX() : 1.0;
  const double sy = GetScY() > 0 ? GetScY() : 1.0;
  const SDL_Rect m{Nint(monitor.Left / sx), Nint(monitor.Top / sy), Nint((monitor.Right - monitor.Left) / sx),
                   Nint((monitor.Bottom - monitor.Top) / sy)};
  if (AwaitDesktop(kFullScreenSettleMs, [&] { return ClientCovers(w, m); })) {
    FollowFrame();
    BoundsRecords(monitor);
    return true;
  }
  // The manager would not: the request is taken back, and the window covers the monitor by itself.
  SDL_SetWindowFullscreen(w, 0);
  FManagerFullScreen = false;
  FollowFrame();
  return false;
}

void TSdlFormController::LeaveManagerFullScreen() {
  SDL_Window* w = GetWindow();
  if (!FManagerFullScreen || !w) return;
  FManagerFullScreen = false;
  // SDL asks the manager, as it takes full screen back, for the window maximized or not as SDL saw
  // it, and SDL hears late of a maximization: a window the manager kept maximized both ways is
  // marked so first, or it would come back no longer maximized, its place to go back to lost.
  if (FMaximizedBeforeFullScreen.Vert && FMaximizedBeforeFullScreen.Horz) SDL_MaximizeWindow(w);
  // SDL moves the window, as it leaves full screen, to the place it recorded before full screen; a
  // manager takes that for the place to give a maximized window back at when it is no longer
  // maximized. The place the window had before it was maximized it is.
  if (FMaximizedBeforeFullScreen.Any() && FRestoreKnown)
    SDL_SetWindowPosition(w, FRestorePlace.x, FRestorePlace.y);
  SDL_SetWindowFullscreen(w, 0);
  // SDL asks the manager, as it takes full screen back, to take back a maximized state the window may
  // not have. One manager (pekwm) takes each such request as a change of the state it keeps: a window
  // that was not maximized comes back marked maximized (at its size), which SDL and the program take
  // for the user's, and the next round trip comes back maximized. Asked once more, that manager
  // changes the state back; to the others a request to take back a state a window does not have is
  // no change, as SDL's was.
  if (!FMaximizedBeforeFullScreen.Any()) X11AskMaximized(w, TX11Maximized{true, true}, false);
  if ((SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && X11WindowOf(w)) {
    // The window is placed once the manager gave it back: placed before, a manager that restores the
    // place it kept afterwards would take it there again.
    AwaitDesktop(kFullScreenSettleMs, [&] { return !X11FullScreenState(w); });
    // It gives the frame back after the window left full screen; placed by the frame-less window,
    // the window would grow by its frame with every round trip. SDL learns a frame only from the
    // manager's note of it: where the manager notes none (pekwm, twm) the wait would last to its end
    // while the manager's answers pile up unhandled, and the window, placed that late by them, came
    // back under pekwm at its size from before the user's.
    TBorders noted;
    if (!IsBorderless(FKeptStyle) && !NoBorders(FFrameBeforeFullScreen) && X11NotedFrame(w, noted))
      AwaitFrame(w, [&](const TBorders& now) { return SameBorders(now, FFrameBeforeFullScreen); });
  }
  FollowFrame();
}

void TSdlFormController::SetFullScreen(bool b) {
  if (GetFullScreen() == b) return;
  FFullScreenWanted = b;
  if (b) {
    FNormalBounds = GetDefaultBoundsRect();
    FFrameBeforeFullScreen = Borders();
    FMaximizedBeforeFullScreen = X11MaximizedState(GetWindow());
    TScreenMonitor* m = Screen()->FindSuperiorMonitor(FNormalBounds);
    if (!m) return;
    const TRect mb = m->GetBoundsRect();
    {
      const auto on = TransitionScope(FTransition, tto_On);
      SetBoundsRect(mb);
    }
    if (FNormalBounds.Right - FNormalBounds.Left < MINZOOMW ||
        FNormalBounds.Bottom - FNormalBounds.Top < MINZOOMH) {
      FNormalBounds = TRect{mb.Left + MINZOOMW / 2, mb.Top + MINZOOMH / 2, mb.Right - MINZOOMW / 2,
                            mb.Bottom - MINZOOMH / 2};
    }
  } else {
    const auto off = TransitionScope(FTransition, tto_Off);
    SetBoundsRect(FNormalBounds);
  }
}

void TSdlFormController::RestoreMaximized() {
  SDL_Window* w = GetWindow();
  const TX11Maximized was = std::exchange(FMaximizedBeforeFullScreen, TX11Maximized{});
  if (!w || !was.Any() || !X11WindowOf(w) || !(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)) return;
  auto back = [&] {
    const TX11Maximized now = X11MaximizedState(w);
    return (!was.Vert || now.Vert) && (!was.Horz || now.Horz);
  };
  // SDL asks the manager, as it gives the window back, for the window maximized both ways or
  // neither, as SDL saw it: a window maximized one way has that asked for again.
  if (back()) return;
  const TX11Maximized now = X11MaximizedState(w);
  X11AskMaximized(w, TX11Maximized{was.Vert && !now.Vert, was.Horz && !now.Horz});
  AwaitDesktop(kFullScreenSettleMs, back);
}

bool TSdlFormController::GetFullScreen() {
  const TRect b = GetDefaultBoundsRect();
  TScreen* s = Screen();
  bool covers = false;
  for (int32_t i = 0; i < s->GetMonitorsCount() && !covers; ++i) {
    const TRect m = s->GetMonitor(i)->GetBoundsRect();
    covers = b.Left <= m.Left && b.Top <= m.Top && b.Right >= m.Right && b.Bottom >= m.Bottom;
  }
  return covers && (FKeptStyle == fsClear || FFullScreenWanted);
}

bool TSdlFormController::SetCursor(int32_t c) {
  if (c == -1) {
    SDL_ShowCursor(SDL_DISABLE);
    ShownCursor = TShownCursor{0, SDL_SYSTEM_CURSOR_ARROW, true};
  } else {
    SDL_ShowCursor(SDL_ENABLE);
    if (c >= 10 && c <= 19 && static_cast<size_t>(c - 10) < CustomCursors.size()) {
      TCursorItem* item = CustomCursors[static_cast<size_t>(c - 10)].Get();
      if (item->Cursor) SDL_SetCursor(item->Cursor);
      ShownCursor = TShownCursor{c, SDL_SYSTEM_CURSOR_ARROW, false};
    } else {
      ShowSystemCursor(SystemCursorOf(c));
    }
  }
  TFormUpdate u;
  u.Kind = fneCursorChanged;
  u.Cursor = c;
  UpdateForm(&u, 1);
  return true;
}

void TSdlFormController::Close() {
  TRef<TSdlFormController> hold(this);
  switch (GetCloseAction()) {
    case caNone:
      return;
    case caHide:
      if (FForm) FForm->SetVisible(false);
      return;
    case caFree:
      if (FForm) FForm->SetVisible(false);
      if (App && CloseCatcher) App->Post(CloseEventID, TRef<TRefObject>(this));
      return;
    case caMinimize:
      if (FForm) FForm->SetFormState({wfMinimized});
      return;
    default:
      ORV_ASSERT_FAIL("SdlForms");
      return;
  }
}

void TSdlFormController::OnPost(int32_t, TRefObject*) {
  TRef<TSdlFormController> hold(this);
  Close();
  if (FWrapper && FWrapper->CloseOwnerToo && FModalOwner && FModalOwner->FPostBox)
    FModalOwner->FPostBox->PostMessage(0, nullptr);
}

void TSdlFormController::ShowModal(TFormController* owner) {
  FModalOwner = dynamic_cast<TSdlFormController*>(owner);
  TRef<TSdlFormController> holdOwner(FModalOwner);
  // A box or dialog belongs to the window it runs over: the manager places it over that window and
  // gives it, then its owner, the keyboard.
  SDL_Window* w = GetWindow();
  if (w && FModalOwner && FModalOwner->GetWindow() && !(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)) {
    SDL_SetWindowModalFor(w, FModalOwner->GetWindow());
    X11MakeDialog(w);
  }
  if (FModalOwner && FModalOwner->MenuHook) FModalOwner->MenuHook(true);
  TFormController::ShowModal(owner);
  if (FModalOwner && FModalOwner->MenuHook) FModalOwner->MenuHook(false);
  if (FWrapper && FWrapper->CloseOwnerToo && FModalOwner && FModalOwner->FPostBox)
    FModalOwner->FPostBox->PostMessage(0, nullptr);
}

void TSdlFormController::ShowPopup(TFormController* owner) {
  FPopupOwner = TRef<TSdlFormController>(dynamic_cast<TSdlFormController*>(owner));
  // The manager leaves a pop-up to the program: placed where the program puts it (over its window,
  // on the screen), neither framed nor handed the keyboard by the manager. It belongs to the window it
  // pops up over, as a desktop's menus do.
  if (SDL_Window* w = GetWindow(); w && !(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)) {
    X11MakePopUp(w);
    if (FPopupOwner && FPopupOwner->GetWindow()) SDL_SetWindowModalFor(w, FPopupOwner->GetWindow());
  }
  TFormController::ShowPopup(owner);
}

bool TSdlFormController::SetLayeredBitmap(TBitmap*, int32_t) {
  // The window turns translucent as asked. SDL lays no picture over the GL view: a form that shows
  // one (the drag picture window) draws it in its own frames, and the answer says the window did not.
  if (GetWindow()) SDL_SetWindowOpacity(GetWindow(), 0.62f);
  return false;
}

void TSdlFormController::DoClose() {
  if (FForm) FForm->Close();
}

// ---------------------------------------------------------------------------------------------
// Input translation

TShiftState TSdlFormController::MouseShift(uint16_t mod, uint32_t buttons, bool emulated) const {
  TShiftState s = KeyboardShiftOf(mod);
  if (emulated) s.Exclude(ssCmd);
  if (buttons & SDL_BUTTON_LMASK) s.Include(emulated ? ssRight : ssLeft);
  if (buttons & SDL_BUTTON_RMASK) s.Include(ssRight);
  if (buttons & SDL_BUTTON_MMASK) s.Include(ssMiddle);
  return s;
}

void TSdlFormController::DoMouse(const SDL_Event& event, int32_t button, TMouseAction action) {
  if (!FForm) return;
  TRef<TSdlFormController> hold(this);
  if (button == -1) {
    SetCursor(0);
    return;
  }
  const uint32_t pressed = event.type == SDL_MOUSEMOTION ? event.motion.state : FWrapper->GetPressedButtons();
  FCaptured = pressed != 0;
  const uint16_t mod = static_cast<uint16_t>(SDL_GetModState());
  bool emulated = false;
  if (FRightClickEmulation) {
    if (!(pressed & SDL_BUTTON_LMASK)) {
      FRightClickEmulation = false;
      emulated = action == mUp && button == 1;
    } else {
      emulated = true;
    }
  } else if (action == mDown && button == 1 && (mod & KMOD_GUI)) {
    FRightClickEmulation = true;
    emulated = true;
  }
  if (emulated && button == 1) button = 4;
  // The buttons still down: none at the release, as at a release of the real right button.
  const TShiftState shift = MouseShift(mod, pressed, emulated);
  int x = 0, y = 0;
  switch (event.type) {
    case SDL_MOUSEMOTION:
      x = event.motion.x;
      y = event.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      x = event.button.x;
      y = event.button.y;
      break;
    case SDL_MOUSEWHEEL:
      x = event.wheel.mouseX;
      y = event.wheel.mouseY;
      break;
    default:
      break;
  }
  const int32_t X = static_cast<int32_t>(std::trunc(x * GetScX()));
  const int32_t Y = static_cast<int32_t>(std::trunc(y * GetScY()));
  if (action == mWheel) {
    float dy = event.wheel.preciseY;
    float dx = event.wheel.preciseX;
    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
      dy = -dy;
      dx = -dx;
    }
    const bool precise = dy != std::trunc(dy) || dx != std::trunc(dx);
    // No momentum phases here: a pause ends the gesture and lets its control go.
    if (FLastWheelTime != 0 && event.wheel.timestamp - FLastWheelTime > WHEEL_GESTURE_END_MS)
      FWheelParamsKept.TargetReset();
    FLastWheelTime = event.wheel.timestamp ? event.wheel.timestamp : 1;
    const float sY = DeltaSign(dy);
    const float sX = DeltaSign(dx);
    const float k = precise ? 0.0625f : 0.25f;
    FWheelAccY += dy * k;
    FWheelAccX += dx * k;
    int32_t nY = WheelAccumToSteps(FWheelAccY);
    int32_t nX = WheelAccumToSteps(FWheelAccX);
    if (!precise && nX == 0 && nY == 0 && sX == 0 && sY == 0) return;
    FWheelAccY -= nY;
    FWheelAccX -= nX;
    if (nY == 0) nY = static_cast<int32_t>(sY);
    if (nX == 0) nX = static_cast<int32_t>(sX);
    TRefObject* target = FWheelParamsKept.target;
    TWheelParams p = shift.Contains(ssShift) ? WheelParams(nX, nY, nullptr) : WheelParams(nY, nX, nullptr);
    if (precise) {
      p.precise = true;
      p.Precise = TFloatPoint{dx, dy};
      p.CheckTarget(target);
    }
    FForm->WheelEx(shift, X, Y, p);
    FWheelParamsKept = p;
  } else {
    FForm->Mouse(shift, X, Y, button, action);
  }
  if (FInputClient && FEditView && action != mMove && !SDL_IsTextInputActive()) SDL_StartTextInput();
}

void TSdlFormController::DoKey(const SDL_Event& event, TKeyAction action) {
  if (!FForm) return;
  TRef<TSdlFormController> hold(this);
  // Every key from the Menu key until the menu has closed is the menu's. One that reaches the window
  // while its menu is up (sent here before the menu took the keyboard, and fetched as it came up) goes
  // to the menu; one that comes while a menu is on its way waits for it.
  if (TSdlFormController* menu = MenuTakingKeys()) {
    const TRef<TSdlFormController> keep(menu);
    keep->DoKey(event, action);
    return;
  }
  if (MenuPendingHook && MenuPendingHook()) {
    FDeferredKeys.push_back(event);
    return;
  }
  // A window that runs a box modally takes no keys: one that comes before the manager gave the box
  // the keyboard is the box's.
  if (auto* child = dynamic_cast<TSdlFormController*>(FModalChild);
      child && child != this && child->FForm && child->FForm->GetVisible()) {
    child->DoKey(event, action);
    return;
  }
  // Menu key equivalents come before the window's own keys and any text input, as on a desktop
  // with a menu bar.
  if (MenuKeyHook && event.type == SDL_KEYDOWN && action == kDown) {
    const TShiftState shift = GetKeyboardShift(MouseShift(event.key.keysym.mod, 0, false));
    const uint16_t key = SdlKeyOf(event.key.keysym);
    if (key != 0 && MenuKeyHook(shift, key)) {
      // The menu took the key: its text (Alt with a letter brings one) is typed nowhere.
      SDL_Event text;
      TakeTextOfKeyDown(event, text);
      return;
    }
    if (!FForm) return;
  }
  if (FInputClient && FEditView) {
    TRef<TInputClientEditView> view = FEditView;
    if (action == kDown) {
      view->KeyDown(event);
    } else {
      view->KeyUp(event);
    }
    return;
  }
  if (!DoKeyEx(event, action) && action == kDown) DoKeyEx(event, kPress);
}

bool TSdlFormController::DoKeyEx(const SDL_Event& event, TKeyAction action) {
  if (!FForm) return false;
  const uint16_t mod = event.key.keysym.mod;
  const TShiftState shift = MouseShift(mod, FWrapper ? FWrapper->GetPressedButtons() : 0, false);
  const int32_t sc = event.key.keysym.scancode;
  // The window shortcuts act on the press; their release is swallowed as well.
  if (shift == TShiftState({ssCtrl}) && sc == SDL_SCANCODE_Q) {
    if (event.type == SDL_KEYDOWN && action == kDown) Close();
    return true;
  }
  if (shift == TShiftState({ssCmd, ssCtrl}) && sc == SDL_SCANCODE_F) {
    if (event.type == SDL_KEYDOWN && action == kDown && FForm) FForm->SetFullScreen(!FForm->GetFullScreen());
    return true;
  }
  uint16_t key = SdlKeyOf(event.key.keysym);
  if (action == kDown || action == kUp) {
    FForm->KeyPress(shift, key, action);
    return key == 0;
  }
  if (event.type != SDL_KEYDOWN || key == 8 || IsFunctionKey(sc) || (mod & KMOD_CTRL)) return false;
  // The characters of a key: the control keys' own, else the text SDL queued for it. A key without
  // text presses no character (its virtual key is no character: 65 is the A key, typed "a" or
  // "A"); the text of a dead key, a compose sequence or an input method comes with a later key or
  // by itself.
  std::u16string characters;
  switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      characters = u"\r";
      break;
    case SDL_SCANCODE_TAB:
      characters = u"\t";
      break;
    case SDL_SCANCODE_ESCAPE:
      characters = u"\x1b";
      break;
    default: {
      SDL_Event text;
      if (TakeTextOfKeyDown(event, text) && text.type == SDL_TEXTINPUT)
        characters = UTF8ToWideString(text.text.text);
      break;
    }
  }
  if (characters.size() != 1) return false;
  if (key != 9) key = characters[0];
  FForm->KeyPress(shift, key, kPress);
  return key == 0;
}

void TSdlFormController::DoNotify(TFormNotifyEvent e) {
  if (!FForm) return;
  TRef<TSdlFormController> hold(this);
  TFormUpdate u;
  u.Kind = e;
  switch (e) {
    case fneActivate:
      UpdateForm(&u, 1);
      if (FForm) FForm->Mouse({}, 0, 0, 1, mMove);
      return;
    case fneDeactivate:
      if (KeyboardWentToOwnPopup()) return;
      UpdateForm(&u, 1);
      return;
    case fneSizeChanged:
    case fnePosChanged: {
      const TBorders was = FFrame;
      FollowFrame();
      if (!FForm) return;
      if (FMinSizeOwed) ApplyMinSize();
      const uint32_t managed = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED;
      if (SDL_Window* w = GetWindow();
          w && !FFullScreenWanted && FTransition == tto_None && !(SDL_GetWindowFlags(w) & managed)) {
        SDL_Rect place{};
        if (X11ClientRect(w, place) && !X11MaximizedState(w).Any()) {
          FRestorePlace = SDL_Point{place.x, place.y};
          FRestoreKnown = true;
          // A size the window got with the frame it had (the user's hand, the manager giving a
          // maximized window its size back) is the size it keeps from then on.
          if (e == fneSizeChanged && SameBorders(was, FFrame) && FAskedClient.cx > 0 &&
              (FAskedClient.cx != place.w || FAskedClient.cy != place.h)) {
            FAskedBeforeHand = FAskedClient;
            FHandFrame = FFrame;
            FAskedClient = TSize{place.w, place.h};
          }
        }
      }
      const TRect b = GetDefaultBoundsRect();
      u.Position = TPoint{b.Left, b.Top};
      u.Size = TSize{b.Right - b.Left, b.Bottom - b.Top};
      UpdateForm(&u, 1);
      return;
    }
    default:
      return;
  }
}

bool TSdlFormController::KeyboardWentToOwnPopup() {
  // A pop-up of this window holds the keyboard: whoever the manager gives the focus to meanwhile
  // (one that gives it to the window under the pointer), the keys are the pop-up's.
  for (TQxForm* f = GetFirstForm(); f; f = GetNextForm(f))
    if (auto* c = dynamic_cast<TSdlFormController*>(f->GetController());
        c && InputHold.HeldBy(c->GetWindow()) && IsOwnPopup(c))
      return true;
  // The window that gains the keyboard: the gain waiting in the queue behind this loss, else the
  // keyboard's window now.
  SDL_Window* to = nullptr;
  constexpr int kLookAhead = 8;
  SDL_Event ahead[kLookAhead];
  const int n = SDL_PeepEvents(ahead, kLookAhead, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < n && !to; ++i)
    if (ahead[i].window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
      to = SDL_GetWindowFromID(ahead[i].window.windowID);
  if (!to) to = SDL_GetKeyboardFocus();
  if (!to || to == GetWindow()) return false;
  for (TQxForm* f = GetFirstForm(); f; f = GetNextForm(f)) {
    auto* c = dynamic_cast<TSdlFormController*>(f->GetController());
    if (!c || c->GetWindow() != to) continue;
    for (TSdlFormController* o = c->FPopupOwner.Get(); o; o = o->FPopupOwner.Get())
      if (o == this) return true;
    return false;
  }
  return false;
}

void TSdlFormController::DoText(const SDL_Event& event) {
  if (FInputClient && FEditView) {
    TRef<TInputClientEditView> view = FEditView;
    view->HandleTextEvent(event);
  }
}

void TSdlFormController::SetInputClient(TTextInputClient* client) {
  if (!FEditView && client) {
    FEditView = New<TInputClientEditView>();
    FEditView->OnKey = TEditViewKey::Of<&TSdlFormController::OnInputClientKey>(this);
  }
  TFormController::SetInputClient(client);
  if (!FEditView) return;
  FEditView->fEdit = client;
  if (client) {
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
    FTextInputStarted = true;
    FEditView->SetSelectionBegin(client->Selection.Anchor, client->Selection.Caret);
  } else if (FTextInputStarted) {
    SDL_StopTextInput();
    FTextInputStarted = false;
  }
}

void TSdlFormController::OnChangeInputClientSelection(TTextInputClient* client) {
  if (FEditView && client) FEditView->SetSelectionBegin(client->Selection.Anchor, client->Selection.Caret);
}

void TSdlFormController::SetInputParams(const TInputParams& p) {
  if (!FEditView) return;
  const double sx = GetScX() > 0 ? GetScX() : 1.0;
  const double sy = GetScY() > 0 ? GetScY() : 1.0;
  const float x = static_cast<float>(p.Position.X / sx);
  const float y = static_cast<float>(p.Position.Y / sy);
  int wx = 0, wy = 0;
  if (GetWindow()) SDL_GetWindowPosition(GetWindow(), &wx, &wy);
  FEditView->InputPos_ = TFloatPoint{x + wx, y + wy};
  const int h = std::max(1, static_cast<int>(std::ceil(p.Font.Size > 0 ? p.Font.Size / sy : 1)));
  SDL_Rect r{static_cast<int>(x), static_cast<int>(y), 1, h};
  SDL_SetTextInputRect(&r);
}

bool TSdlFormController::OnInputClientKey(const SDL_Event& event, TKeyAction action) {
  FInputMethodHandled = false;
  FOfferedKey = &event;
  const bool r = DoKeyEx(event, action);
  FOfferedKey = nullptr;
  if (!FInputMethodHandled && !r && action == kDown) DoKeyEx(event, kPress);
  return FInputMethodHandled;
}

void TSdlFormController::OnInputClientEvent(TTextInputClient* client, TTextInputClientEventID id,
                                            TRefObject* data) {
  if (id == ice_TranslateKeyboard && FInputClient && FOfferedKey && FEditView) {
    // The input method's answer to the offered key is a text event SDL queued behind it.
    SDL_Event text;
    if (TakeTextOfKeyDown(*FOfferedKey, text)) {
      FEditView->HandleTextEvent(text);
      InputClientHandleKey(client);
      FInputMethodHandled = true;
    }
  }
  TFormController::OnInputClientEvent(client, id, data);
}

// ---------------------------------------------------------------------------------------------
// Unit routines

TRef<TFormController> AllocSdlFormControllerProc(TQxForm* form) {
  return New<TSdlFormController>(form);
}

void RegisterSdlFormController() {
  RegisterFormControllerAllocator(&AllocSdlFormControllerProc);
}

bool SetWindowAppearance(SDL_Window*, const std::string&) {
  return false;
}

int32_t AllocCustomCursor(TImage* image, TPoint hotSpot) {
  if (!image) return 0;
  TBitmap* src = image->GetOriginalBitmap();
  if (!src || src->Width <= 0 || src->Height <= 0) return 0;
  TRef<TCursorItem> item = New<TCursorItem>();
  item->Bitmap = AllocDIBBitmap(src->Width, src->Height, 32);
  item->Bitmap->AssignPixels(TRect{0, 0, src->Width, src->Height}, src, TPoint{0, 0}, 0);
  TFastDIB* dib = item->Bitmap->DIB.Get();
  // The DIB's memory rows run bottom-up; SDL wants them top first.
  std::vector<uint8_t> top(static_cast<size_t>(src->Width) * 4 * static_cast<size_t>(src->Height));
  for (int32_t y = 0; y < src->Height; ++y) {
    const uint8_t* row =
        dib->Bits + static_cast<size_t>(src->Height - 1 - y) * static_cast<size_t>(dib->BWidth);
    std::copy(row, row + src->Width * 4, top.begin() + static_cast<ptrdiff_t>(y) * src->Width * 4);
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(top.data(), src->Width, src->Height, 32, src->Width * 4,
                                                      SDL_PIXELFORMAT_ARGB8888);
  item->HotX = hotSpot.X;
  item->HotY = hotSpot.Y;
  if (s) {
    item->Cursor = SDL_CreateColorCursor(s, hotSpot.X, hotSpot.Y);
    SDL_FreeSurface(s);
  }
  CustomCursors.push_back(item);
  return static_cast<int32_t>(CustomCursors.size()) - 1 + 10;
}

}  // namespace orv
