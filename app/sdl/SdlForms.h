#pragma once
// TSdlFormController, the TFormController of the desktop: it owns one SDL window with its GL
// context (through GetSdlWrapper), converts between the form's screen-pixel rectangles and SDL's
// window coordinates (points, top-left origin), and carries out every window operation of the form.
// Its input half turns the window's SDL mouse, wheel, key and window events into the form's Mouse,
// WheelEx, KeyPress, Close and state updates, and hands text input to the bound text input client.
//
// Shift states: Ctrl -> ssCtrl (so "Ctrl+Q" is Ctrl+Q), Super -> ssCmd, Alt -> ssAlt. Super with the
// left button plays a right click. Ctrl+Q closes the window, Super+Ctrl+F toggles full screen.
// The unit's start registers the controller factory and the custom-cursor maker.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>

#include "app/qxAppPostman.h"
#include "app/qxForms.h"
#include "app/sdl/SdlFormManager.h"
#include "app/sdl/SdlInputClientEditView.h"
#include "app/sdl/SdlX11Desktop.h"

namespace orv {

class TImage;

enum TToggleOperation : uint8_t { tto_None, tto_On, tto_Off };

using TMenuShowHide = TMethod<void(bool show)>;
// Offered every key press before KeyPress; true when a menu item took it.
using TMenuKeyHook = TMethod<bool(TShiftState shift, uint16_t key)>;
// Whether a pop-up menu of the window was asked for and has not come up yet.
using TMenuPendingHook = TMethod<bool()>;

class TSdlFormController : public TFormController {
 public:
  explicit TSdlFormController(TQxForm* form);
  void AfterConstruction() override;
  void Dispose() override;

  double GetScX() override;
  double GetScY() override;
  TRect GetDefaultBoundsRect() override;
  bool GetCaptured() override { return FCaptured; }
  TPoint ClientToScreen(TPoint p) override;
  TPoint ScreenToClient(TPoint p) override;
  bool SetBoundsRect(const TRect& r) override;
  bool SetCaption(const std::u16string& s) override;
  bool SetCursor(int32_t c) override;
  bool SetVisible(bool b) override;
  bool SetTaskBarVisible(bool b) override;
  bool SetStayOnTop(bool b) override;
  bool SetFormState(TQxFormState s) override;
  bool SetFormStyle(TQxFormStyle s) override;
  bool SetBorderIcons(TQxBorderIcons i) override;
  void SetFullScreen(bool b) override;
  void Activate() override;
  void Close() override;
  void Capture() override;
  void ReleaseCapture() override;
  void Invalidate() override;
  void InvalidateRect(const TRect& r) override;
  TRect GetClientRect() override;
  TPoint GetClientOffs() override;
  uint64_t GetHandle() override;
  bool GetFullScreen() override;
  void ShowModal(TFormController* owner) override;
  void ShowPopup(TFormController* owner) override;
  void OnInputClientEvent(TTextInputClient* client, TTextInputClientEventID id, TRefObject* data) override;
  void OnChangeInputClientSelection(TTextInputClient* client) override;
  void SetInputClient(TTextInputClient* client) override;
  void SetInputParams(const TInputParams& p) override;
  bool SetLayeredBitmap(TBitmap* bitmap, int32_t n) override;
  void SetMinSize(TSize size) override;

  // Input translation.
  void DoMouse(const SDL_Event& event, int32_t button, TMouseAction action);
  void DoKey(const SDL_Event& event, TKeyAction action);
  bool DoKeyEx(const SDL_Event& event, TKeyAction action);
  void DoClose();
  void DoRefresh(const TRect& r) { PerformRefresh(r); }
  void DoNotify(TFormNotifyEvent e);
  // The window manager's frame may have come, changed or gone: see FFrame.
  void FollowFrame();
  void DoText(const SDL_Event& event);
  bool OnInputClientKey(const SDL_Event& event, TKeyAction action);
  void OnPost(int32_t code, TRefObject* obj);
  // Takes the keyboard when nobody holds it, or when no window manager runs that would hand it over;
  // called when a pop-up or modal window of its that had the keyboard goes.
  void TakeKeyboard();
  // A mouse button went down at (X, Y) of the window, as the desktop says: a click gives the window
  // the keyboard where no manager does; a press outside a pop-up that holds the pointer closes it.
  void DoPress(int x, int y);
  // The keys that came while a pop-up menu of the window was on its way go to the window again, in
  // the next turns of the loop: the menu did not come up.
  void ReplayDeferredKeys();

  TViewWrapper* GetWrapper() const { return FWrapper.Get(); }
  SDL_Window* GetWindow() const { return FWrapper ? FWrapper->Window : nullptr; }
  const TRect& GetNormalBounds() const { return FNormalBounds; }
  TInputClientEditView* GetEditView() const { return FEditView.Get(); }
  float GetWheelAccumY() const { return FWheelAccY; }
  float GetWheelAccumX() const { return FWheelAccX; }
  const TWheelParams& GetWheelParams() const { return FWheelParamsKept; }
  TAppPostBox* GetPostBox() const { return FPostBox.Get(); }

  TMenuShowHide MenuHook;
  TMenuKeyHook MenuKeyHook;
  TMenuPendingHook MenuPendingHook;

 private:
  void MakeWindow();
  // The frame the form's bounds count: none for a window without border, else FFrame.
  TWindowBorders Borders();
  // The frame SDL knows now.
  TWindowBorders LiveBorders();
  // Tells the desktop the smallest client area the window may be sized to, from the limit on its
  // bounds and its frame, when that changed; while the manager holds the window in a state, once it
  // no longer does.
  void ApplyMinSize();
  void StateRecords(TQxFormState s);
  // Places the window at R (screen pixels, frame included); outside full screen R's client area is
  // the one asked for.
  void PlaceWindow(const TRect& r);
  // Full screen through the window manager, when the desktop has one that makes windows full screen;
  // false when it has none or it would not (the request is taken back then).
  bool EnterManagerFullScreen(const TRect& monitor);
  // Waits until the manager has the window over Monitor; false when it would not.
  bool AwaitManagerFullScreen(const TRect& monitor);
  void LeaveManagerFullScreen();
  // Full screen without a manager's help: the client area over the monitor.
  void CoverMonitor(const TRect& monitor);
  // The form's bounds become R: a size record, then a position record.
  void BoundsRecords(const TRect& r);
  TShiftState MouseShift(uint16_t mod, uint32_t buttons, bool emulated) const;
  TSdlFormController* ModalOwner() const { return FModalOwner; }
  // Whether the keyboard went from this window to a pop-up shown over it (or over one of its
  // pop-ups), or such a pop-up holds it: a desktop keeps a window active while its menu is up, and
  // its pop-ups open.
  bool KeyboardWentToOwnPopup();
  // Whether Other is a pop-up of this window, or of one of its pop-ups.
  bool IsOwnPopup(const TSdlFormController* other) const;
  // The pop-up, shown, holds the keyboard and the pointer; the keys that came for it while it was on
  // its way follow it.
  void HoldInput();
  // Puts key events back at the head of the loop's queue, for the window W.
  static void RequeueKeys(std::vector<SDL_Event>& keys, SDL_Window* w);
  // The pop-up menu of this window (or of one of its pop-ups) that a key reaching this window belongs
  // to: the one that holds the keyboard, else the one shown over this window; nil when none is up.
  TSdlFormController* MenuTakingKeys() const;
  // Asks SDL for the window's client area at Asked (SDL points; its size alone without Move), and
  // follows what the manager made of a shown window's request.
  void AskPlace(const SDL_Rect& asked, bool move);
  // Full screen left: a window the manager kept maximized before full screen is maximized again.
  void RestoreMaximized();
  // Whether a Wayland compositor decides the size of the window: the window is shown on SDL's Wayland
  // driver.
  bool CompositorSizes();

  TRef<TAppPostBox> FPostBox;
  TSdlFormController* FModalOwner = nullptr;
  TRef<TSdlFormController> FPopupOwner;  // while shown as a pop-up
  std::vector<SDL_Event> FDeferredKeys;  // keys that came while a pop-up menu was on its way
  bool FCaptured = false;
  bool FStayOnTop = false;
  bool FFullScreenWanted = false;
  TRef<TViewWrapper> FWrapper;
  TQxFormStyle FKeptStyle = fsNormal;
  TWindowBorders FFrameBeforeFullScreen;     // the desktop's frame the window had before full screen
  TX11Maximized FMaximizedBeforeFullScreen;  // the ways the manager kept the window maximized then
  // Where the client area was (SDL points) when the window was last neither maximized nor full
  // screen: the place the manager gives a maximized window back at.
  SDL_Point FRestorePlace{0, 0};
  bool FRestoreKnown = false;
  bool FManagerFullScreen = false;       // the window manager was asked to keep the window full screen
  TRect FFullScreenMonitor{0, 0, 0, 0};  // the monitor it was asked to cover
  TSize FMinSize{0, 0};                  // the smallest bounds the user may size the window to
  // The smallest client area the desktop was last told (SDL points); -1 before it was told one. It is
  // told while the window is in none of the manager's states: a manager takes a change of the limit
  // then (as the frame goes and comes with full screen) for a word on the size to give back.
  TSize FToldMinSize{-1, -1};
  bool FMinSizeOwed = false;  // the limit changed while the manager held the window in a state
  TQxFormState FKeptState;
  TRect FNormalBounds{0, 0, 0, 0};
  // A window manager frames a window after it is shown, changes the frame and takes it away when it
  // likes, and says so (if at all) at a time of its own. Bounds are turned into a client area and
  // back with this frame alone, which follows the one SDL knows only in FollowFrame, together with
  // the form's bounds: bounds that a caller worked out from the form's are then turned into the
  // client area it meant, whatever SDL learnt in between.
  TWindowBorders FFrame;
  // Frame was the one of a window the manager kept maximized: the next frame comes as the manager
  // gives the window its size back, which is the manager's to choose.
  bool FFrameMaximized = false;
  // The client area (SDL points) the last placement outside full screen gave the window; 0 x 0
  // before one. A new frame does not change it: the window is given it again.
  TSize FAskedClient{0, 0};
  // When a size the window got with an unchanged frame was taken for the user's: the client area
  // asked for before it, and the frame it came with. A manager that fits a new frame into the
  // window's bounds gives the new size first and notes the frame after it; a frame change that leaves
  // those bounds as they were shows the size was the manager's, and the one asked for before stands.
  std::optional<TSize> FAskedBeforeHand;
  TWindowBorders FHandFrame;
  TToggleOperation FTransition = tto_None;
  // Input half.
  TRef<TInputClientEditView> FEditView;
  bool FTextInputStarted = false;
  const SDL_Event* FOfferedKey = nullptr;
  bool FInputMethodHandled = false;
  float FWheelAccX = 0;
  float FWheelAccY = 0;
  TWheelParams FWheelParamsKept = EMPTYWHEEL;
  uint32_t FLastWheelTime = 0;
  bool FRightClickEmulation = false;
};

TRef<TFormController> AllocSdlFormControllerProc(TQxForm* form);
void RegisterSdlFormController();
// Desktop appearances cannot be chosen per window through SDL: always false.
bool SetWindowAppearance(SDL_Window* window, const std::string& name);
// The custom-cursor maker behind CreateCursor: ids from 10.
int32_t AllocCustomCursor(TImage* image, TPoint hotSpot);

// What SetCursor showed last: an SDL system cursor, a custom cursor id (10 and up) or -1 hidden.
struct TShownCursor {
  int32_t Custom = 0;  // 0 when a system cursor
  SDL_SystemCursor System = SDL_SYSTEM_CURSOR_ARROW;
  bool Hidden = false;
};
extern TShownCursor ShownCursor;
// How long a wheel gesture lasts without events (ms) before the bound target is let go.
constexpr uint32_t WHEEL_GESTURE_END_MS = 300;

}  // namespace orv
