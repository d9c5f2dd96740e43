#include "toolkit/qxDrawFrameForm.h"

#include <algorithm>
#include <utility>

#include "app/qxApplication.h"
#include "app/wpScreen.h"
#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"
#include "toolkit/qxImageTextElement.h"

namespace orv {

namespace {

bool AnyButtonHeld(TShiftState shift) {
  return shift.Contains(ssLeft) || shift.Contains(ssRight) || shift.Contains(ssMiddle);
}

bool IsCaptureButton(int32_t button) {
  return button == 1 || button == 4 || button == 5;
}

// The mouse record's modifier that a modifier key stands for; false for other keys.
bool ModifierOfKey(uint16_t key, TShifts& shift) {
  switch (key) {
    case 16:
      shift = ssShift;
      return true;
    case 17:
      shift = ssCtrl;
      return true;
    case 18:
      shift = ssAlt;
      return true;
    case 91:
    case 92:
      shift = ssCmd;
      return true;
    default:
      return false;
  }
}

// The garbage locks a freed window still held, given back by an asynchronous call.
class TLockCount : public TRefObject {
 public:
  explicit TLockCount(int32_t count) : Count(count) {}
  static void Release(void*, TRefObject*, int32_t, TRefObject* data) {
    auto* self = static_cast<TLockCount*>(data);
    for (; self->Count > 0; --self->Count) UnlockGarbage();
  }
  // A call that never ran (the application ended first) gives them back when it goes.
  void Dispose() override {
    for (; Count > 0; --Count) UnlockGarbage();
    TRefObject::Dispose();
  }
  int32_t Count;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFormEventBracket

TFormEventBracket::TFormEventBracket(TDrawFrameForm* form, bool lockInput) : FForm(form), FLocked(lockInput) {
  if (!FForm) return;
  FForm->EventEnter(1);
  if (FLocked) ++FForm->fInputLock;
}

TFormEventBracket::~TFormEventBracket() {
  if (!FForm) return;
  if (FLocked) --FForm->fInputLock;
  FForm->EventLeave();
}

// ---------------------------------------------------------------------------------------------
// TFormDevice

void TFormDevice::SetAnimate(bool value) {
  if (Form && Form->fPulseTimer) Form->fPulseTimer->SetEnabled(value);
}

int32_t TFormDevice::UpdateMouse(TDrawFrame* root) {
  fShiftChanged = false;
  const int32_t cursor = TFrameDevice::UpdateMouse(root);
  if (Form) Form->SetCursor(cursor);
  return cursor;
}

TPoint TFormDevice::GetAbsolutePos(TDrawFrame*) {
  return Form ? Form->ClientToScreen(TPoint{0, 0}) : TPoint{0, 0};
}

void TFormDevice::InvalidateRgn(const TPaintRgn& rgn) {
  if (!Form || !Form->GetSurface() || fPaintLock > 0) return;
  if (IsPaintRgnEmpty(rgn)) {
    fChanged = true;
    return;
  }
  TDevDrawSurface* surface = Form->GetSurface();
  surface->Origin = TPoint{0, 0};
  surface->AddUpdateRect(rgn.AsRect());
  fInvalid = true;
}

TRef<TTextElement> TFormDevice::AllocText(const std::u16string& text, int32_t start, int32_t count,
                                          const TFontParams& font, TRunDirectionOverride direction) {
  return qxImageTextElement::AllocImageTextElement(text, start, count, font, direction);
}

TFontSize TFormDevice::GetFontSize(const TFontParams& font) {
  return qxImageTextElement::GetFontSize(font);
}

// ---------------------------------------------------------------------------------------------
// TExtraDrawCallback

TExtraDrawCallback::TExtraDrawCallback(TDrawFrameForm* form) : Form(form) {
  if (!form) return;
  Next = form->fExtraDraw;
  form->fExtraDraw = this;
}

void TExtraDrawCallback::Dispose() {
  if (Form) {
    for (TExtraDrawCallback** at = &Form->fExtraDraw; *at; at = &(*at)->Next) {
      if (*at == this) {
        *at = Next;
        break;
      }
    }
  }
  Next = nullptr;
  Form = nullptr;
  TRefObject::Dispose();
}

bool TExtraDrawCallback::Perform(TRect& r) {
  bool result = Next && Next->Perform(r);
  if (Func && Func(r)) result = true;
  return result;
}

// ---------------------------------------------------------------------------------------------
// TDrawFrameForm: creation and teardown

void TDrawFrameForm::AfterConstruction() {
  TDrawForm::AfterConstruction();
  fKeyData = New<TKeyboardData>();
  if (App) {
    fPulseTimer = New<TThreadTimer>(App, 0, TThreadTimer::NO_ID);
    // A rate the display does not report counts as 60 Hz; more than 1000 pulses a second are none.
    const int32_t rate = std::clamp(Screen()->GetVRate(), 60, 1000);
    fPulseTimer->SetInterval(uint32_t(1000 / rate));
    fPulseTimer->SetOnTimer(TNotifyEvent::Of<&TDrawFrameForm::OnPulseAniTimer>(this));
  }
  fMouseTimer.Init();
  fMouseTimer.SetInterval(kMouseCheckMs);
  fMouseTimer.SetOnTimer(TTimerProc::Of<&TDrawFrameForm::OnCheckMouseTimer>(this));
  TSize ppi = Screen()->GetPPI();
  if (ppi.cx <= 0 || ppi.cy <= 0) ppi = DefaultPPI;
  Device = New<TFormDevice>(float(ppi.cx), float(ppi.cy), this);
  RootFrame = Device->AllocRootFrame();
  fDefCursor = 0;
  if (App) {
    fNotifier = New<TEventNotifier>(App);
    fNotifier->Callback = TNotifyCallback::Of<&TDrawFrameForm::OnEventNotify>(this);
  }
}

void TDrawFrameForm::Dispose() {
  if (fNotifier) {
    fNotifier->Callback = nullptr;
    fNotifier = nullptr;
  }
  while (TExtraDrawCallback* c = fExtraDraw) {
    fExtraDraw = c->Next;
    c->Next = nullptr;
    c->Form = nullptr;
  }
  if (fPulseTimer) {
    fPulseTimer->SetEnabled(false);
    fPulseTimer = nullptr;
  }
  fMouseTimer.Free();
  RootFrame = nullptr;
  if (Device) Device->Form = nullptr;
  Device = nullptr;
  TDrawForm::Dispose();
  fKeyData = nullptr;
  ReleaseOpenBrackets();
}

void TDrawFrameForm::ReleaseOpenBrackets() {
  // A window freed inside one of its brackets (a posted close, say) never sees that bracket end.
  // Its garbage locks are given back in a later turn of the loop, when no code of the event that
  // freed it, nor of the controls it freed, is running any more.
  const int32_t locks = std::exchange(FGarbageLocks, 0);
  fEventLevel = 0;
  if (locks <= 0) return;
  // Without an application to carry the call (or one that is ending) the count goes here, and with
  // it the locks.
  TRef<TRefObject> count = New<TLockCount>(locks);
  if (App) App->AsyncCall(TAsyncCallEventProc::FromProc(&TLockCount::Release, nullptr), nullptr, 0, count);
}

TDrawFrame* TDrawFrameForm::AddFrame() {
  return RootFrame ? RootFrame->InsertAfter(nullptr) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Event brackets

void TDrawFrameForm::EventEnter(int32_t count) {
  fEventLevel += count;
  LockGarbage();
  ++FGarbageLocks;
}

void TDrawFrameForm::EventLeave() {
  if (fEventLevel < 1) {
    // Leaving more brackets than were entered would unbalance the garbage lock.
    ORV_ASSERT_FAIL("");
    return;
  }
  TRef<TDrawFrameForm> hold(this);
  if (fEventLevel == 1 && Device && (Device->fChanged || Device->fInvalid || fPulsePending)) {
    TRef<TFormDevice> device = Device;
    try {
      device->PerformAnimate();
      fLastPulse = AppTimeGetTime();
      fPulsePending = false;
      if ((device->fChanged || device->fInvalid) && GetSurface() && GetVisible()) {
        TRef<TDevDrawSurface> surface(GetSurface());
        surface->Refresh(EMPTYRECT);
      }
    } catch (...) {
      // A failing control must not stop the window from ending its event.
      LogCaughtException("TDrawFrameForm.EventLeave");
    }
  }
  UnlockGarbage();
  --FGarbageLocks;
  --fEventLevel;
}

int32_t TDrawFrameForm::LeaveAll() {
  if (fEventLevel <= 0) return 0;
  const int32_t depth = fEventLevel;
  fEventLevel = 1;
  EventLeave();
  return depth;
}

void TDrawFrameForm::OnEventNotify(TEventPhase phase, int32_t, TRefObject*) {
  switch (phase) {
    case event_EventEnter:
      EventEnter(1);
      break;
    case event_EventLeave:
      EventLeave();
      break;
    default:
      ORV_ASSERT_FAIL("Unknown Notifier event");
      break;
  }
}

void TDrawFrameForm::ShowModal(TQxForm* owner) {
  TRef<TDrawFrameForm> frameOwner(dynamic_cast<TDrawFrameForm*>(owner));
  int32_t depth = 0;
  if (frameOwner) {
    depth = frameOwner->LeaveAll();
    ++frameOwner->fInputLock;
  }
  auto resume = MakeScopeGuard([&] {
    if (!frameOwner) return;
    --frameOwner->fInputLock;
    if (depth > 0) frameOwner->EventEnter(depth);
  });
  TDrawForm::ShowModal(owner);
}

// ---------------------------------------------------------------------------------------------
// Input

bool TDrawFrameForm::SurfaceHitTest(const TPoint& pos, const TPoint& screenPos) {
  if (pos.X < 0 || pos.Y < 0) return false;
  const TSize client = GetClientSize();
  return pos.X < client.cx && pos.Y < client.cy && ClientHitTest(screenPos.X, screenPos.Y);
}

void TDrawFrameForm::RouteMouse(const TPoint& pos, const TPoint& screenPos, TShiftState shift,
                                TMouseAction action, int32_t button, bool inside) {
  if (!Device) return;
  TRef<TFormDevice> device = Device;
  device->fCaptureCursor = fDefCursor;
  SetCursor(device->PerformMouse(RootFrame.Get(), pos, screenPos, shift, action, button, inside));
}

bool TDrawFrameForm::Mouse(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action) {
  if (fDisabled || fInputLock > 0) return false;
  TFormEventBracket bracket(this, true);
  const TPoint pos{x, y};
  const TPoint origin = RootFrame ? RootFrame->GetAbsolutePos() : TPoint{0, 0};
  const TPoint screenPos{origin.X + x, origin.Y + y};
  const bool wasCaptured = fCaptured;
  if (fCaptured && !AnyButtonHeld(shift)) fCaptured = false;
  if (!fCaptured && action == mDown && IsCaptureButton(button)) {
    fCaptured = SurfaceHitTest(pos, screenPos);
    fCaptureButton = button;
  }
  const bool inside = SurfaceHitTest(pos, screenPos);
  if (fCaptured || inside || wasCaptured) {
    RouteMouse(pos, screenPos, shift, action, button, inside);
    if (fCaptured || inside) {
      // A moving pointer is watched closely again.
      fMouseRestTicks = 0;
      fMouseTimer.SetInterval(kMouseCheckMs);
      if (!fMouseTimer.GetEnabled()) fMouseTimer.SetEnabled(true);
    }
  }
  if (!inside && !fCaptured && fMouseTimer.GetEnabled()) {
    // The pointer left (the desktop's word that it left the window comes as such a move): the next
    // look comes within the short interval, however long it had rested before.
    fMouseRestTicks = 0;
    fMouseTimer.SetInterval(kMouseCheckMs);
  }
  return TDrawForm::Mouse(shift, x, y, button, action);
}

void TDrawFrameForm::WheelEx(TShiftState shift, int32_t x, int32_t y, TWheelParams& params) {
  if (fDisabled || fInputLock > 0) return;
  TFormEventBracket bracket(this, false);
  if (Device) {
    TRef<TFormDevice> device = Device;
    device->PerformWheel(RootFrame.Get(), shift, params);
  }
  TDrawForm::WheelEx(shift, x, y, params);
}

void TDrawFrameForm::OnCheckMouseTimer(TTimerEvent*) {
  if (fDisabled || fInputLock > 0 || !Device) return;
  TRef<TDrawFrameForm> hold(this);
  const TPoint screenPos = Screen()->GetMousePos();
  const TPoint origin = RootFrame ? RootFrame->GetAbsolutePos() : TPoint{0, 0};
  const TPoint pos{screenPos.X - origin.X, screenPos.Y - origin.Y};
  const bool inside = SurfaceHitTest(pos, screenPos);
  if (fCaptured && !GetCaptured()) {
    // The desktop dropped the capture without a release reaching the window.
    fCaptured = false;
    TFormEventBracket bracket(this, true);
    RouteMouse(pos, screenPos, TShiftState{}, mUp, fCaptureButton, inside);
  }
  if (fInputLock == 0 && (fCaptured || inside)) {
    // A pointer resting over the window is looked at a few times a second only: it leaves by moving,
    // and a move over the window brings the short interval back.
    fMouseRestTicks =
        screenPos.X == fMouseCheckPos.X && screenPos.Y == fMouseCheckPos.Y ? fMouseRestTicks + 1 : 0;
    fMouseCheckPos = screenPos;
    fMouseTimer.SetInterval(fMouseRestTicks >= kMouseRestTicks ? kRestingMouseCheckMs : kMouseCheckMs);
    return;
  }
  fMouseTimer.SetEnabled(false);
  if (!inside && Device) {
    TFormEventBracket bracket(this, true);
    TRef<TFormDevice> device = Device;
    device->PerformMouseLeave(RootFrame.Get(), pos, screenPos);
  }
}

void TDrawFrameForm::KeyPress(TShiftState shift, uint16_t& key, TKeyAction action) {
  if (fInputLock > 0 || !KeyHook) return;
  TFormEventBracket bracket(this, false);
  TRef<TFormDevice> device = Device;
  TShifts modifier{};
  if (device) {
    device->fShiftChanged = false;
    if ((action == kUp || action == kDown) && ModifierOfKey(key, modifier))
      device->fShiftChanged = device->UpdateMouseShift(modifier, action == kDown);
  }
  // Hover looks and cursors that depend on the modifiers follow at once, whatever the handler did.
  auto replay = MakeScopeGuard([&] {
    if (device && device->fShiftChanged) device->UpdateMouse(RootFrame.Get());
  });
  TRef<TKeyboardData> data = fKeyData;
  data->Key = key;
  data->Shift = shift;
  data->Action = action;
  data->Handled = false;
  KeyHook(data.Get());
  if (data->Handled) key = 0;
}

// ---------------------------------------------------------------------------------------------
// Timers, layout and painting

void TDrawFrameForm::OnPulseAniTimer(TRefObject*) {
  TFormEventBracket bracket(this, false);
  // Unsigned 32-bit ticks: the difference holds across the wrap of the tick counter.
  const uint32_t elapsed = AppTimeGetTime() - fLastPulse;
  if (2 * uint64_t(elapsed) > uint64_t(GetPulseInterval())) fPulsePending = true;
}

void TDrawFrameForm::DoMove() {
  if (!MoveHook) return;
  TFormEventBracket bracket(this, false);
  MoveHook();
}

void TDrawFrameForm::DoResize(bool) {
  if (!Device) {
    // Still being made: there is no tree to lay out yet.
    TDrawForm::DoResize(false);
    return;
  }
  TFormEventBracket bracket(this, false);
  TDrawForm::DoResize(false);
  const TSize client = GetClientSize();
  Device->InvalidateRgn(TPaintRgn{0, 0, client.cx, client.cy});
  Device->fChanged = true;
  if (ResizeHook) ResizeHook(client.cx, client.cy);
}

void TDrawFrameForm::DoPaint(TDevDrawSurface* surface) {
  if (!Device || !surface) return;
  TRef<TFormDevice> device = Device;
  TRect r;
  if (surface->GetUpdRect(r)) device->fInvalid = true;
  if (device->fChanged && surface->Drawer)
    device->Update(RootFrame.Get(), TPoint{0, 0},
                   TRect{0, 0, surface->Drawer->GetWidth(), surface->Drawer->GetHeight()});
  if (device->fInvalid && surface->GetUpdRect(r)) {
    if (fExtraDraw && fExtraDraw->Perform(r)) {
      device->InvalidateRgn(PaintRgn(r));
      surface->GetUpdRect(r);
    }
    surface->FillRect(TRect{0, 0, GetWidth(), GetHeight()}, GetBkColor());
    ++device->fPaintLock;
    auto unlock = MakeScopeGuard([&] { --device->fPaintLock; });
    device->Paint(surface, RootFrame.Get(), TPoint{0, 0}, r);
  }
  device->fChanged = false;
  device->fInvalid = false;
}

}  // namespace orv
