#pragma once
// The toolkit's window: a draw form that carries a frame device and the root frame of a frame tree.
// It turns the window's raw input into frame-tree events and brackets every input, timer, layout
// and posted event, so that the tree is animated, updated and repainted once, when the outermost
// bracket closes. It keeps the mouse consistent when the pointer leaves the window or the window
// loses the capture (a check every 50 ms while the pointer is inside or a press is held), drives
// the animation pulse with a thread timer matched to the display's refresh rate, and paints the
// tree into its draw surface. The window's form services make it, put the root control on its root
// frame and connect its key, move and resize hooks.
//
// While a modal window runs over it, its brackets are closed and its input is locked. Handlers
// freed inside a bracket keep their memory until the outermost one closes (the garbage lock).
//
// Main thread only; the pulse timer's thread only posts ticks.

#include <cstdint>
#include <string>

#include "app/qxEventList.h"
#include "app/qxThreadTimer.h"
#include "app/qxTimer2.h"
#include "foundation/SysObj.h"
#include "toolkit/qxDrawForm.h"
#include "toolkit/qxDrawFrameUtils.h"
#include "toolkit/qxDrawFrames.h"

namespace orv {

class TDrawFrameForm;

class TFormDevice : public TFrameDevice {
 public:
  TFormDevice(float ppiX, float ppiY, TDrawFrameForm* form) : TFrameDevice(ppiX, ppiY), Form(form) {}

  // Switches the window's pulse timer.
  void SetAnimate(bool value) override;
  // Replays the last mouse event and shows the cursor it chose.
  int32_t UpdateMouse(TDrawFrame* root) override;
  // The screen position of the window's client origin.
  TPoint GetAbsolutePos(TDrawFrame* frame) override;
  // Ignored while the tree paints; an empty region asks for an update walk, another one joins the
  // surface's update rectangle.
  void InvalidateRgn(const TPaintRgn& rgn) override;
  TRef<TTextElement> AllocText(const std::u16string& text, int32_t start, int32_t count,
                               const TFontParams& font, TRunDirectionOverride direction) override;
  TFontSize GetFontSize(const TFontParams& font) override;

  TDrawFrameForm* Form;  // not owned: the window owns the device
  bool fChanged = false;
  bool fInvalid = false;
  int32_t fPaintLock = 0;
  bool fShiftChanged = false;
};

// Asked before each repaint with the area about to be painted; true when it changed the area.
using TExtraDrawFunc = TMethod<bool(TRect& r)>;

// One entry of a window's list of extra draw callbacks. The list does not own its entries; a
// window that goes first detaches them.
class TExtraDrawCallback : public TRefObject {
 public:
  // Pushed at the head of the window's list.
  explicit TExtraDrawCallback(TDrawFrameForm* form);
  // Leaves the list while it still has a window.
  void Dispose() override;
  // The rest of the list first, then its own function; true when any of them answered true.
  bool Perform(TRect& r);

  TExtraDrawCallback* Next = nullptr;
  TDrawFrameForm* Form = nullptr;
  TExtraDrawFunc Func;
};

using TFormMoveHook = TMethod<void()>;
using TFormResizeHook = TMethod<void(int32_t width, int32_t height)>;
using TFormKeyHook = TMethod<void(TKeyboardData* key)>;

class TDrawFrameForm : public TDrawForm {
 public:
  explicit TDrawFrameForm(TDevDrawMode mode, TAllocFormControllerProc allocProc = nullptr)
      : TDrawForm(mode, allocProc) {}
  // The window and its surface, the key record, the pulse timer (its interval from the display's
  // refresh rate, 60 .. 1000 Hz), the mouse check timer, the device with the display's density, the
  // root frame and the observer of posted events.
  void AfterConstruction() override;
  void Dispose() override;

  bool Mouse(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action) override;
  void WheelEx(TShiftState shift, int32_t x, int32_t y, TWheelParams& params) override;
  void KeyPress(TShiftState shift, uint16_t& key, TKeyAction action) override;
  void ShowModal(TQxForm* owner) override;
  void DoMove() override;
  void DoResize(bool repaint) override;
  void DoPaint(TDevDrawSurface* surface) override;

  // A new last child of the root frame (nil without one).
  TDrawFrame* AddFrame();
  void EventEnter(int32_t count);
  void EventLeave();
  // Closes every open bracket (doing the end-of-bracket work once); the depth there was.
  int32_t LeaveAll();
  void OnEventNotify(TEventPhase phase, int32_t id, TRefObject* data);
  // Pos lies in the client area and the desktop confirms the screen point hits this window.
  bool SurfaceHitTest(const TPoint& pos, const TPoint& screenPos);
  void OnPulseAniTimer(TRefObject* sender);
  void OnCheckMouseTimer(TTimerEvent* event);

  TFormDevice* GetDevice() const { return Device.Get(); }
  uint32_t GetPulseInterval() const { return fPulseTimer ? fPulseTimer->GetInterval() : 0; }

  TRef<TFormDevice> Device;
  TRef<TDrawFrame> RootFrame;
  int32_t fEventLevel = 0;
  bool fPulsePending = false;
  uint32_t fLastPulse = 0;
  TRef<TThreadTimer> fPulseTimer;
  TTimerHelper fMouseTimer;
  // Where the timer found the pointer last, and in how many looks in a row it had not moved.
  TPoint fMouseCheckPos{-2147483647, -2147483647};
  int32_t fMouseRestTicks = 0;
  // How often the pointer over the window is looked at (ms): while it moves, and once it has rested
  // for kMouseRestTicks looks.
  static constexpr int32_t kMouseCheckMs = 50;
  static constexpr int32_t kRestingMouseCheckMs = 250;
  static constexpr int32_t kMouseRestTicks = 20;
  bool fCaptured = false;
  int32_t fCaptureButton = 0;
  TRef<TKeyboardData> fKeyData;
  int32_t fInputLock = 0;
  TRef<TEventNotifier> fNotifier;
  TExtraDrawCallback* fExtraDraw = nullptr;  // the list's head; entries not owned
  bool fDisabled = false;
  TFormMoveHook MoveHook;
  TFormResizeHook ResizeHook;
  TFormKeyHook KeyHook;
  int32_t fDefCursor = 0;

 private:
  void RouteMouse(const TPoint& pos, const TPoint& screenPos, TShiftState shift, TMouseAction action,
                  int32_t button, bool inside);
  void ReleaseOpenBrackets();
  // Garbage locks this window took and has not given back (one per EventEnter call).
  int32_t FGarbageLocks = 0;
};

// One event bracket of a window for the life of the object, its input locked meanwhile when asked.
// The window is held, so it outlives the bracket.
class TFormEventBracket {
 public:
  TFormEventBracket(TDrawFrameForm* form, bool lockInput);
  ~TFormEventBracket();
  TFormEventBracket(const TFormEventBracket&) = delete;
  TFormEventBracket& operator=(const TFormEventBracket&) = delete;

 private:
  TRef<TDrawFrameForm> FForm;
  bool FLocked;
};

}  // namespace orv
