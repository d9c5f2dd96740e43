#pragma once
// The platform-neutral top-level window. TQxForm keeps the window's state (bounds in screen pixels,
// caption, cursor, visibility, state, style, border icons, background colour, active flag),
// publishes every change and every input event on its own event table, and leaves the native work
// to its platform half, a TFormController made by the factory the platform unit registers.
//
// Event ids of a form's table: 1..14 the state notifications (TFormNotifyEvent + 1), 20 key input
// (TKeybordData), 21 mouse input (TMouseData), 22 wheel input (TMouseWheelData), 23 bounds
// adjustment (TAdjustBoundsData), 0 while the form is being destroyed.
//
// Controller setters answer true when they stored the new value into the form themselves, false
// when the form must store it. Everything runs on the main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "app/AppPorting.h"
#include "app/qxEvents.h"
#include "app/qxInputTypes.h"
#include "app/qxTextInputClient.h"
#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"

namespace orv {

class TBitmap;

enum TFormNotifyEvent : uint8_t {
  fneActivate,
  fneDeactivate,
  fneCaptionChanged,
  fneCaptureChanged,
  fneCursorChanged,
  fneVisibleChanged,
  fnePosChanged,
  fneSizeChanged,
  fneTaskBarVisibleChanged,
  fneStayOntopChanged,
  fneStateChanged,
  fneStyleChanged,
  fneBorderIconsChanged,
  fneNCClick,
};

// Event ids of the form's table besides the notifications.
constexpr int32_t FORM_EVENT_DESTROY = 0;
constexpr int32_t FORM_EVENT_KEY = 20;
constexpr int32_t FORM_EVENT_MOUSE = 21;
constexpr int32_t FORM_EVENT_WHEEL = 22;
constexpr int32_t FORM_EVENT_ADJUSTBOUNDS = 23;

enum TWindowFlags : uint8_t { wfMinimized, wfMaximized };
using TQxFormState = TSet<TWindowFlags, wfMaximized + 1>;
enum TQxFormStyle : uint8_t {
  fsClear,
  fsNormal,
  fsSizeToolWindow,
  fsFixedToolWindow,
  fsPopup,
  fsSingle,
  fsDialog
};
enum TQxBorderIcon : uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
using TQxBorderIcons = TSet<TQxBorderIcon, biHelp + 1>;
enum TQxCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
enum TQxFormProgressState : uint8_t { fps_NoProgress, fps_Normal, fps_Error, fps_Paused };

struct TInputParams {
  bool Flag = false;
  TPoint Position{0, 0};  // the input method's caret, client pixels
  TFontParams Font;
};

class TKeybordData : public TRefObject {
 public:
  TShiftState Shift;
  uint16_t Key = 0;  // listeners may change it; 0 = consumed
  TKeyAction Action = kUp;
};

class TMouseData : public TRefObject {
 public:
  TShiftState Shift;
  int32_t X = 0;  // client pixels
  int32_t Y = 0;
  int32_t Button = 0;
  TMouseAction Action = mMove;
};

class TMouseWheelData : public TRefObject {
 public:
  TShiftState Shift;
  int32_t X = 0;
  int32_t Y = 0;
  TWheelParams Params = EMPTYWHEEL;
};

class TAdjustBoundsData : public TRefObject {
 public:
  TRect R{0, 0, 0, 0};
};

// One state change; only the field of its kind is read.
struct TFormUpdate {
  TFormNotifyEvent Kind = fneActivate;
  TPoint Position{0, 0};
  TSize Size{0, 0};
  std::u16string Caption;
  int32_t Cursor = 0;
  bool Visible = false;
  bool TaskBarVisible = false;
  bool StayOnTop = false;
  TQxFormState State;
  TQxFormStyle Style = fsNormal;
  TQxBorderIcons BorderIcons;
};

class TQxForm;
class TFormController;

class TFormController : public TRefObject {
 public:
  // Asserts a form; the derived constructors finish before AfterConstruction stores the controller
  // into the form and reads its default bounds.
  explicit TFormController(TQxForm* form);
  void AfterConstruction() override;
  void Dispose() override;

  virtual double GetScX() { return 1.0; }
  virtual double GetScY() { return 1.0; }
  virtual TRect GetDefaultBoundsRect() = 0;
  virtual bool GetCaptured() = 0;
  virtual TPoint ClientToScreen(TPoint p) = 0;
  virtual TPoint ScreenToClient(TPoint p) = 0;
  virtual bool ClientHitTest(TPoint p);
  virtual bool SetBoundsRect(const TRect& r) = 0;
  virtual bool SetCaption(const std::u16string& s) = 0;
  virtual bool SetCursor(int32_t c) = 0;
  virtual bool SetVisible(bool b) = 0;
  virtual bool SetTaskBarVisible(bool b) = 0;
  virtual bool SetStayOnTop(bool b) = 0;
  virtual bool SetFormState(TQxFormState s) = 0;
  virtual bool SetFormStyle(TQxFormStyle s) = 0;
  virtual bool SetBorderIcons(TQxBorderIcons i) = 0;
  virtual void SetFullScreen(bool b) = 0;
  virtual void FlashForm() {}
  virtual void Activate() = 0;
  virtual void Close() = 0;
  virtual void Capture() = 0;
  virtual void ReleaseCapture() = 0;
  virtual void Invalidate() = 0;
  virtual void InvalidateRect(const TRect& r) = 0;
  virtual TRect GetClientRect() = 0;
  virtual TPoint GetClientOffs() = 0;
  virtual uint64_t GetHandle() = 0;
  virtual bool GetActive();
  virtual bool GetFullScreen() = 0;
  virtual TFColorA GetDefBkColor();
  virtual void UpdateBkColor(const TFColorA&) {}
  // Runs the form modally until it is hidden or the application ends.
  virtual void ShowModal(TFormController* owner);
  virtual void ShowPopup(TFormController* owner);
  virtual void OnInputClientEvent(TTextInputClient* client, TTextInputClientEventID id, TRefObject* data);
  virtual void OnChangeInputClientSelection(TTextInputClient*) {}
  virtual void SetInputClient(TTextInputClient* client);
  virtual void SetInputParams(const TInputParams&) {}
  virtual bool IsKeyPressed(uint16_t) { return false; }
  virtual bool SetProgress(TQxFormProgressState, float) { return false; }
  virtual bool SetLayeredBitmap(TBitmap*, int32_t) { return false; }
  // The smallest bounds the user may size the window to (0: no limit on that side).
  virtual void SetMinSize(TSize) {}

  void NotifyForm(TFormNotifyEvent e);
  void PerformRefresh(const TRect& r);
  void UpdateForm(const TFormUpdate* updates, int32_t count);
  TQxCloseAction GetCloseAction();

  TQxForm* GetForm() const { return FForm; }
  // The form went first (a posted close still holds the controller): nothing reaches it any more.
  void FormGone() { FForm = nullptr; }
  TFormController* GetModalChild() const { return FModalChild; }
  TTextInputClient* GetInputClient() const { return FInputClient.Get(); }

 protected:
  TRef<TTextInputClient> FInputClient;
  TTextInputClientEventHandler FPrevHandler;
  TQxForm* FForm;                          // the form owns its controller
  TFormController* FModalChild = nullptr;  // the controller of a form running modally over this one
};

class TQxForm : public TRefObject {
 public:
  // Without a procedure the registered factory makes the controller.
  explicit TQxForm(TAllocFormControllerProc allocProc = nullptr) : FAllocProc(allocProc) {}
  void AfterConstruction() override;
  void Dispose() override;

  virtual void DoRefresh(const TRect&) {}
  virtual void Notify(TFormNotifyEvent e);
  virtual void AdjustBoundsRect(TRect& r);
  virtual void CloseQuery(TQxCloseAction& action);
  virtual void Resize() {}
  virtual void KeyPress(TShiftState shift, uint16_t& key, TKeyAction action);
  virtual bool Mouse(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action);
  virtual void WheelEx(TShiftState shift, int32_t x, int32_t y, TWheelParams& params);
  virtual void ShowModal(TQxForm* owner);
  virtual void ShowPopup(TQxForm* owner);

  void SetBoundsRect(const TRect& r);
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetClientSize(TSize s);
  void SetCaption(const std::u16string& s);
  void SetCursor(int32_t c);
  void SetVisible(bool b);
  void SetTaskBarVisible(bool b);
  void SetStayOnTop(bool b);
  void SetFormState(TQxFormState s);
  void SetFormStyle(TQxFormStyle s);
  void SetBorderIcons(TQxBorderIcons i);
  void SetFullScreen(bool b);
  void SetBkColor(const TFColorA& c);

  bool GetFullScreen();
  bool GetActive();
  bool GetCaptured();
  TRect GetClientRect();
  TSize GetClientSize();
  TPoint GetClientOffs();
  int32_t GetWidth() const { return FBounds.Right - FBounds.Left; }
  int32_t GetHeight() const { return FBounds.Bottom - FBounds.Top; }
  TPoint ClientToScreen(TPoint p);
  TPoint ScreenToClient(TPoint p);
  bool ClientHitTest(int32_t x, int32_t y);

  void Activate();
  void Close();
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  void ShowMinimize();
  void ShowMaximize();
  void ShowNormal();
  void Capture();
  void ReleaseCapture();
  void Invalidate();
  void InvalidateRect(const TRect& r);

  void UpdateForm(const TFormUpdate* updates, int32_t count);
  void Wheel(TShiftState shift, int32_t x, int32_t y, int32_t delta);

  TFormController* GetController() const { return FController.Get(); }
  TEvents* GetEvents() const { return FEvents.Get(); }
  // Objects the form owns and frees with itself.
  std::vector<TRef<TRefObject>>& OwnedObjects() { return FOwned; }
  const TRect& GetBoundsRect() const { return FBounds; }
  const std::u16string& GetCaption() const { return FCaption; }
  int32_t GetCursor() const { return FCursor; }
  bool GetVisible() const { return FVisible; }
  bool GetStayOnTop() const { return FStayOnTop; }
  bool GetTaskBarVisible() const { return FTaskBarVisible; }
  TQxFormState GetFormState() const { return FState; }
  TQxFormStyle GetFormStyle() const { return FStyle; }
  TQxBorderIcons GetBorderIcons() const { return FBorderIcons; }
  TFColorA GetBkColor() const { return FBkColor; }
  bool GetPopup() const { return FPopup; }
  TQxForm* NextForm() const { return FNext; }

 private:
  friend class TFormController;
  TQxForm* FNext = nullptr;
  TRef<TFormController> FController;
  std::vector<TRef<TRefObject>> FOwned;
  TRef<TEvents> FEvents;
  TRect FBounds{0, 0, 0, 0};
  std::u16string FCaption;
  int32_t FCursor = 0;
  bool FVisible = false;
  bool FStayOnTop = false;
  TQxFormState FState;
  TQxFormStyle FStyle = fsNormal;
  bool FActive = false;
  bool FTaskBarVisible = false;
  TRef<TKeybordData> FKeyData;
  TRef<TMouseData> FMouseData;
  TRef<TMouseWheelData> FWheelData;
  TRef<TAdjustBoundsData> FAdjustData;
  TQxBorderIcons FBorderIcons;
  TFColorA FBkColor{};
  bool FPopup = false;
  TAllocFormControllerProc FAllocProc;
  bool FListed = false;
};

// Sets FormControllerAllocator (app/AppPorting.h); a second registration asserts and replaces the
// first.
void RegisterFormControllerAllocator(TAllocFormControllerProc proc);
int32_t GetFormsCount();
TQxForm* GetFirstForm();
TQxForm* GetNextForm(TQxForm* form);
TQxForm* FindFormByHandle(uint64_t h);
bool GetFormBkColor(TFColor& c);
void SetFormBkColor(const TFColor& c);

}  // namespace orv
