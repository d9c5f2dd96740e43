#include "app/qxForms.h"

#include "app/qxApplication.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"

namespace orv {

TAllocFormControllerProc FormControllerAllocator = nullptr;

namespace {

TQxForm* FormListHead = nullptr;
int32_t FormsCount = 0;
// The longest a modal run waits for an event before it looks at its window again.
constexpr uint32_t kModalWaitMs = 100;
const TPortingHook FormControllerAllocatorFilled("FormControllerAllocator",
                                                 [] { return FormControllerAllocator != nullptr; });
TFColor OverrideBkColor{};
bool OverrideBkColorSet = false;

TFormUpdate MakeUpdate(TFormNotifyEvent kind) {
  TFormUpdate u;
  u.Kind = kind;
  return u;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFormController

TFormController::TFormController(TQxForm* form) : Form(form) {
  ORV_ASSERT(form != nullptr, "qxForms");
}

void TFormController::AfterConstruction() {
  TRefObject::AfterConstruction();
  if (!Form) return;
  Form->Controller = TRef<TFormController>(this);
  Form->Bounds = GetDefaultBoundsRect();
}

void TFormController::Dispose() {
  SetInputClient(nullptr);
  TRefObject::Dispose();
}

bool TFormController::ClientHitTest(TPoint p) {
  const TPoint q = ScreenToClient(p);
  const TRect c = GetClientRect();
  return q.X >= 0 && q.Y >= 0 && q.X < c.Right - c.Left && q.Y < c.Bottom - c.Top;
}

bool TFormController::GetActive() {
  return Form && Form->Active;
}

TFColorA TFormController::GetDefBkColor() {
  if (OverrideBkColorSet) return FColorToFColorA(OverrideBkColor, 255);
  return CLA_WHITE;
}

void TFormController::ShowModal(TFormController* owner) {
  if (owner && owner->FModalChild) return;
  if (owner) owner->FModalChild = this;
  TRef<TFormController> hold(this);
  TRef<TFormController> holdOwner(owner);
  // The owner takes input again however the modal run ends. An owner that is hidden stays hidden:
  // activating a window shows it, and a box shown before the window was (the player's errors before
  // any show is open) must not leave an empty window behind.
  const auto release = MakeScopeGuard([owner] {
    if (owner) {
      owner->FModalChild = nullptr;
      if (owner->Form && owner->Form->GetVisible()) owner->Form->Activate();
    }
  });
  if (Form) Form->SetVisible(true);
  while (Form && Form->GetVisible() && App && !App->GetTerminated()) {
    App->ProcessMessages();
    // Nothing changes the loop's conditions but an event: it waits for the next one, rather than
    // looking again every millisecond while the window stands untouched.
    App->WaitMessage(kModalWaitMs);
  }
}

void TFormController::ShowPopup(TFormController*) {
  if (Form) Form->SetVisible(true);
}

void TFormController::SetInputClient(TTextInputClient* client) {
  if (client == FInputClient.Get()) return;
  const auto mine = TTextInputClientEventHandler::Of<&TFormController::OnInputClientEvent>(this);
  if (FInputClient) {
    const TTextInputClientEventHandler back = SetInputClientEventHandler(FInputClient.Get(), FPrevHandler);
    ORV_ASSERT(back == mine, "Invalid InputClient handler");
  }
  FPrevHandler = nullptr;
  FInputClient = TRef<TTextInputClient>(client);
  if (client) FPrevHandler = SetInputClientEventHandler(client, mine);
}

void TFormController::OnInputClientEvent(TTextInputClient* client, TTextInputClientEventID id,
                                         TRefObject* data) {
  if (id == ice_SelectionCange) OnChangeInputClientSelection(client);
  if (FPrevHandler) FPrevHandler(client, id, data);
}

void TFormController::NotifyForm(TFormNotifyEvent e) {
  if (Form) Form->Notify(e);
}

void TFormController::PerformRefresh(const TRect& r) {
  if (Form) Form->DoRefresh(r);
}

void TFormController::UpdateForm(const TFormUpdate* updates, int32_t count) {
  if (Form) Form->UpdateForm(updates, count);
}

TQxCloseAction TFormController::GetCloseAction() {
  TQxCloseAction action = caNone;
  if (!FModalChild && Form) Form->CloseQuery(action);
  return action;
}

// ---------------------------------------------------------------------------------------------
// TQxForm

void TQxForm::AfterConstruction() {
  TRefObject::AfterConstruction();
  Events = New<TEvents>(this, 16);
  TAllocFormControllerProc proc = FAllocProc ? FAllocProc : FormControllerAllocator;
  ORV_ASSERT(proc != nullptr, "qxForms");
  if (proc) {
    // The controller's construction stores it into the form; this reference goes with the result.
    TRef<TFormController> made = proc(this);
  }
  ORV_ASSERT(Controller, "qxForms");
  BkColor = Controller ? Controller->GetDefBkColor() : CLA_WHITE;
  State = {};
  Style = fsNormal;
  FStayOnTop = false;
  Cursor = 0;
  FBorderIcons = {biSystemMenu, biMinimize, biMaximize};
  FAdjustData = New<TAdjustBoundsData>();
  Next = FormListHead;
  FormListHead = this;
  ++FormsCount;
  FListed = true;
}

void TQxForm::Dispose() {
  if (FListed) {
    for (TQxForm** at = &FormListHead; *at; at = &(*at)->Next) {
      if (*at == this) {
        *at = Next;
        break;
      }
    }
    --FormsCount;
    FListed = false;
  }
  if (Events) Events->Perform(FORM_EVENT_DESTROY, nullptr);
  FOwned.clear();
  if (Controller) Controller->FormGone();
  Controller = nullptr;
  Events = nullptr;
  KeyData = nullptr;
  FMouseData = nullptr;
  FWheelData = nullptr;
  FAdjustData = nullptr;
  TRefObject::Dispose();
}

void TQxForm::Notify(TFormNotifyEvent e) {
  if (Events) Events->Perform(static_cast<int32_t>(e) + 1, nullptr);
  if (e == fneSizeChanged) Resize();
}

void TQxForm::AdjustBoundsRect(TRect& r) {
  if (!FAdjustData) return;
  FAdjustData->R = r;
  Events->Perform(FORM_EVENT_ADJUSTBOUNDS, FAdjustData.Get());
  r = FAdjustData->R;
}

void TQxForm::CloseQuery(TQxCloseAction& action) {
  action = caHide;
}

void TQxForm::KeyPress(TShiftState shift, uint16_t& key, TKeyAction action) {
  if (!KeyData) KeyData = New<TKeybordData>();
  KeyData->Shift = shift;
  KeyData->Key = key;
  KeyData->Action = action;
  TRef<TKeybordData> hold = KeyData;
  if (Events) Events->Perform(FORM_EVENT_KEY, hold.Get());
  key = hold->Key;
}

bool TQxForm::Mouse(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action) {
  if (!FMouseData) FMouseData = New<TMouseData>();
  FMouseData->Shift = shift;
  FMouseData->X = x;
  FMouseData->Y = y;
  FMouseData->Button = button;
  FMouseData->Action = action;
  TRef<TMouseData> hold = FMouseData;
  return Events && Events->Perform(FORM_EVENT_MOUSE, hold.Get());
}

void TQxForm::WheelEx(TShiftState shift, int32_t x, int32_t y, TWheelParams& params) {
  if (!FWheelData) FWheelData = New<TMouseWheelData>();
  FWheelData->Shift = shift;
  FWheelData->X = x;
  FWheelData->Y = y;
  FWheelData->Params = params;
  TRef<TMouseWheelData> hold = FWheelData;
  if (Events) Events->Perform(FORM_EVENT_WHEEL, hold.Get());
  params.CheckTarget(hold->Params.target);
}

void TQxForm::Wheel(TShiftState shift, int32_t x, int32_t y, int32_t delta) {
  TWheelParams p = WheelParams(delta, 0, nullptr);
  WheelEx(shift, x, y, p);
}

void TQxForm::ShowModal(TQxForm* owner) {
  if (Visible || !Controller) return;
  Popup = false;
  TRef<TFormController> c = Controller;
  c->ShowModal(owner ? owner->Controller.Get() : nullptr);
}

void TQxForm::ShowPopup(TQxForm* owner) {
  if (Visible || !Controller) return;
  Controller->ShowPopup(owner ? owner->Controller.Get() : nullptr);
  Popup = true;
}

void TQxForm::SetBoundsRect(const TRect& r) {
  if (Controller && Controller->SetBoundsRect(r)) return;
  TRect adjusted = r;
  AdjustBoundsRect(adjusted);
  TFormUpdate u[2];
  u[0].Kind = fneSizeChanged;
  u[0].Size = TSize{adjusted.Right - adjusted.Left, adjusted.Bottom - adjusted.Top};
  u[1].Kind = fnePosChanged;
  u[1].Position = TPoint{adjusted.Left, adjusted.Top};
  UpdateForm(u, 2);
}

void TQxForm::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  SetBoundsRect(TRect{left, top, left + width, top + height});
}

void TQxForm::SetClientSize(TSize s) {
  const TSize c = GetClientSize();
  SetBoundsRect(TRect{Bounds.Left, Bounds.Top, Bounds.Right + s.cx - c.cx, Bounds.Bottom + s.cy - c.cy});
}

void TQxForm::SetCaption(const std::u16string& s) {
  if (Controller && Controller->SetCaption(s)) return;
  TFormUpdate u = MakeUpdate(fneCaptionChanged);
  u.Caption = s;
  UpdateForm(&u, 1);
}

void TQxForm::SetCursor(int32_t c) {
  if (Controller && Controller->SetCursor(c)) return;
  TFormUpdate u = MakeUpdate(fneCursorChanged);
  u.Cursor = c;
  UpdateForm(&u, 1);
}

void TQxForm::SetVisible(bool b) {
  Popup = false;
  if (Controller && Controller->SetVisible(b)) return;
  TFormUpdate u = MakeUpdate(fneVisibleChanged);
  u.Visible = b;
  UpdateForm(&u, 1);
}

void TQxForm::SetTaskBarVisible(bool b) {
  if (Controller && Controller->SetTaskBarVisible(b)) return;
  TFormUpdate u = MakeUpdate(fneTaskBarVisibleChanged);
  u.TaskBarVisible = b;
  UpdateForm(&u, 1);
}

void TQxForm::SetStayOnTop(bool b) {
  if (Controller && Controller->SetStayOnTop(b)) return;
  TFormUpdate u = MakeUpdate(fneStayOntopChanged);
  u.StayOnTop = b;
  UpdateForm(&u, 1);
}

void TQxForm::SetFormState(TQxFormState s) {
  if (Controller && Controller->SetFormState(s)) return;
  TFormUpdate u = MakeUpdate(fneStateChanged);
  u.State = s;
  UpdateForm(&u, 1);
}

void TQxForm::SetFormStyle(TQxFormStyle s) {
  if (Controller && Controller->SetFormStyle(s)) return;
  TFormUpdate u = MakeUpdate(fneStyleChanged);
  u.Style = s;
  UpdateForm(&u, 1);
}

void TQxForm::SetBorderIcons(TQxBorderIcons i) {
  if (Controller && Controller->SetBorderIcons(i)) return;
  TFormUpdate u = MakeUpdate(fneBorderIconsChanged);
  u.BorderIcons = i;
  UpdateForm(&u, 1);
}

void TQxForm::SetFullScreen(bool b) {
  if (Controller) Controller->SetFullScreen(b);
}

void TQxForm::SetBkColor(const TFColorA& c) {
  BkColor = c;
  if (Controller) Controller->UpdateBkColor(c);
}

bool TQxForm::GetFullScreen() {
  return Controller && Controller->GetFullScreen();
}

bool TQxForm::GetActive() {
  return Controller ? Controller->GetActive() : Active;
}

bool TQxForm::GetCaptured() {
  return Controller && Controller->GetCaptured();
}

TRect TQxForm::GetClientRect() {
  return Controller ? Controller->GetClientRect() : TRect{0, 0, 0, 0};
}

TSize TQxForm::GetClientSize() {
  const TRect r = GetClientRect();
  return TSize{r.Right - r.Left, r.Bottom - r.Top};
}

TPoint TQxForm::GetClientOffs() {
  return Controller ? Controller->GetClientOffs() : TPoint{0, 0};
}

TPoint TQxForm::ClientToScreen(TPoint p) {
  return Controller ? Controller->ClientToScreen(p) : p;
}

TPoint TQxForm::ScreenToClient(TPoint p) {
  return Controller ? Controller->ScreenToClient(p) : p;
}

bool TQxForm::ClientHitTest(int32_t x, int32_t y) {
  return Controller && Controller->ClientHitTest(TPoint{x, y});
}

void TQxForm::Activate() {
  if (Controller) Controller->Activate();
}

void TQxForm::Close() {
  if (!Controller || Controller->GetModalChild()) return;
  TRef<TFormController> c = Controller;
  c->Close();
}

void TQxForm::ShowMinimize() {
  TQxFormState s = State;
  s.Include(wfMinimized);
  SetFormState(s);
  if (!Visible) Show();
}

void TQxForm::ShowMaximize() {
  SetFormState({wfMaximized});
  if (!Visible) Show();
}

void TQxForm::ShowNormal() {
  SetFormState({});
  if (!Visible) Show();
}

void TQxForm::Capture() {
  if (Controller) Controller->Capture();
}

void TQxForm::ReleaseCapture() {
  if (Controller) Controller->ReleaseCapture();
}

void TQxForm::Invalidate() {
  if (Controller) Controller->Invalidate();
}

void TQxForm::InvalidateRect(const TRect& r) {
  if (Controller) Controller->InvalidateRect(r);
}

void TQxForm::UpdateForm(const TFormUpdate* updates, int32_t count) {
  if (count < 1 || !updates) {
    ORV_ASSERT_FAIL("qxForms");
    return;
  }
  TRef<TQxForm> hold(this);  // a listener may release the form
  std::vector<bool> changed(static_cast<size_t>(count), false);
  for (int32_t i = count - 1; i >= 0; --i) {
    const TFormUpdate& u = updates[i];
    bool c = false;
    switch (u.Kind) {
      case fneActivate: {
        TFormController* child = Controller ? Controller->GetModalChild() : nullptr;
        if (child) {
          TRef<TFormController> hc(child);
          hc->Activate();
          hc->FlashForm();
        } else if (!Active) {
          Active = true;
          c = true;
        }
        break;
      }
      case fneDeactivate:
        c = Active;
        Active = false;
        break;
      case fneCaptionChanged:
        c = Caption != u.Caption;
        if (c) Caption = u.Caption;
        break;
      case fneCursorChanged:
        c = Cursor != u.Cursor;
        Cursor = u.Cursor;
        break;
      case fneVisibleChanged:
        c = Visible != u.Visible;
        Visible = u.Visible;
        break;
      case fnePosChanged:
        if (u.Position.X != Bounds.Left || u.Position.Y != Bounds.Top) {
          const int32_t w = GetWidth();
          const int32_t h = GetHeight();
          Bounds = TRect{u.Position.X, u.Position.Y, u.Position.X + w, u.Position.Y + h};
          c = true;
        }
        break;
      case fneSizeChanged:
        if (u.Size.cx != GetWidth() || u.Size.cy != GetHeight()) {
          Bounds.Right = Bounds.Left + u.Size.cx;
          Bounds.Bottom = Bounds.Top + u.Size.cy;
          c = true;
        }
        break;
      case fneTaskBarVisibleChanged:
        c = FTaskBarVisible != u.TaskBarVisible;
        FTaskBarVisible = u.TaskBarVisible;
        break;
      case fneStayOntopChanged:
        c = FStayOnTop != u.StayOnTop;
        FStayOnTop = u.StayOnTop;
        break;
      case fneStateChanged:
        c = !(State == u.State);
        State = u.State;
        break;
      case fneStyleChanged:
        c = Style != u.Style;
        Style = u.Style;
        break;
      case fneBorderIconsChanged:
        c = !(FBorderIcons == u.BorderIcons);
        FBorderIcons = u.BorderIcons;
        break;
      default:
        ORV_ASSERT_FAIL("qxForms");
        break;
    }
    changed[static_cast<size_t>(i)] = c;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (changed[static_cast<size_t>(i)]) Notify(updates[i].Kind);
  }
}

// ---------------------------------------------------------------------------------------------
// Unit routines

void RegisterFormControllerAllocator(TAllocFormControllerProc proc) {
  ORV_ASSERT(FormControllerAllocator == nullptr, "qxForms");
  FormControllerAllocator = proc;
}

int32_t GetFormsCount() {
  return FormsCount;
}

TQxForm* GetFirstForm() {
  return FormListHead;
}

TQxForm* GetNextForm(TQxForm* form) {
  return form ? form->NextForm() : nullptr;
}

TQxForm* FindFormByHandle(uint64_t h) {
  for (TQxForm* f = FormListHead; f; f = f->NextForm()) {
    if (f->GetController() && f->GetController()->GetHandle() == h) return f;
  }
  return nullptr;
}

bool GetFormBkColor(TFColor& c) {
  if (OverrideBkColorSet) {
    c = OverrideBkColor;
    return true;
  }
  c = CL_WHITE;
  return false;
}

void SetFormBkColor(const TFColor& c) {
  OverrideBkColor = c;
  OverrideBkColorSet = true;
}

}  // namespace orv
