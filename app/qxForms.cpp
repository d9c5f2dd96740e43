/*
 * Keeps each window's state in the form and turns changes into events. Most setters first ask the
 * controller; if it answers false, they pack the value into a TFormUpdate, and UpdateForm compares
 * it with the old one, stores it and calls Notify for what changed. A controller can report native
 * changes through the same UpdateForm. Input takes a shorter path: KeyPress, Mouse and WheelEx
 * fill a reused data object and raise it on the table. The form holds a counted reference to its
 * controller, which points back with a plain pointer that the form's Dispose clears, so controller
 * methods test FForm first.
 */
#include "app/qxForms.h"

#include "app/qxApplication.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"

namespace orv {

TAllocFormControllerProc FormControllerAllocator = nullptr;

namespace {

// Newest form first. The list holds no references; a form unlinks itself in Dispose.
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

TFormController::TFormController(TQxForm* form) : FForm(form) {
  ORV_ASSERT(form != nullptr, "qxForms");
}

void TFormController::AfterConstruction() {
  TRefObject::AfterConstruction();
  if (!FForm) return;
  // This counted reference keeps the controller alive once the factory's result is released.
  FForm->FController = TRef<TFormController>(this);
  FForm->FBounds = GetDefaultBoundsRect();
}

void TFormController::Dispose() {
  // Gives the client its earlier handler back, or it would go on calling a controller that is
  // gone.
  SetInputClient(nullptr);
  TRefObject::Dispose();
}

bool TFormController::ClientHitTest(TPoint p) {
  const TPoint q = ScreenToClient(p);
  const TRect c = GetClientRect();
  // The client rectangle serves only for its size, and the far edges are outside: in a width of
  // 800, x 799 hits and 800 does not.
  return q.X >= 0 && q.Y >= 0 && q.X < c.Right - c.Left && q.Y < c.Bottom - c.Top;
}

bool TFormController::GetActive() {
  return FForm && FForm->FActive;
}

TFColorA TFormController::GetDefBkColor() {
  if (OverrideBkColorSet) return FColorToFColorA(OverrideBkColor, 255);
  return CLA_WHITE;
}

void TFormController::ShowModal(TFormController* owner) {
  if (owner && owner->FModalChild) return;
  // While this is set the owner refuses to close, and an fneActivate update sent to it goes to the
  // child.
  if (owner) owner->FModalChild = this;
  TRef<TFormController> hold(this);
  // Both references precede the guard, which therefore runs while the two controllers still exist;
  // messages handled in the loop may release the forms.
  TRef<TFormController> holdOwner(owner);
  // The owner takes input again however the modal run ends. An owner that is hidden stays hidden:
  // activating a window shows it, and a box shown before the window was (the player's errors before
  // any show is open) must not leave an empty window behind.
  const auto release = MakeScopeGuard([owner] {
    if (owner) {
      // Cleared before Activate, since an fneActivate update would otherwise be handed to the
      // child and leave the owner inactive.
      owner->FModalChild = nullptr;
      if (owner->FForm && owner->FForm->GetVisible()) owner->FForm->Activate();
    }
  });
  if (FForm) FForm->SetVisible(true);
  while (FForm && FForm->GetVisible() && App && !App->GetTerminated()) {
    App->ProcessMessages();
    // Nothing changes the loop's conditions but an event: it waits for the next one, rather than
    // looking again every millisecond while the window stands untouched.
    App->WaitMessage(kModalWaitMs);
  }
}

void TFormController::ShowPopup(TFormController*) {
  if (FForm) FForm->SetVisible(true);
}

void TFormController::SetInputClient(TTextInputClient* client) {
  if (client == FInputClient.Get()) return;
  const auto mine = TTextInputClientEventHandler::Of<&TFormController::OnInputClientEvent>(this);
  if (FInputClient) {
    // Handlers form a stack: the earlier one goes back and this controller's must come out. A
    // handler installed on top later has to be removed before this call, or the assertion fails.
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
  if (FForm) FForm->Notify(e);
}

void TFormController::PerformRefresh(const TRect& r) {
  if (FForm) FForm->DoRefresh(r);
}

void TFormController::UpdateForm(const TFormUpdate* updates, int32_t count) {
  if (FForm) FForm->UpdateForm(updates, count);
}

TQxCloseAction TFormController::GetCloseAction() {
  TQxCloseAction action = caNone;
  // With a modal child the action stays caNone and CloseQuery is not asked.
  if (!FModalChild && FForm) FForm->CloseQuery(action);
  return action;
}

// ---------------------------------------------------------------------------------------------
// TQxForm

void TQxForm::AfterConstruction() {
  TRefObject::AfterConstruction();
  // The table exists before the factory runs, so updates sent while the controller is built find
  // it.
  FEvents = New<TEvents>(this, 16);
  TAllocFormControllerProc proc = FAllocProc ? FAllocProc : FormControllerAllocator;
  ORV_ASSERT(proc != nullptr, "qxForms");
  if (proc) {
    // The controller's construction stores it into the form; this reference goes with the result.
    TRef<TFormController> made = proc(this);
  }
  ORV_ASSERT(FController, "qxForms");
  FBkColor = FController ? FController->GetDefBkColor() : CLA_WHITE;
  // Set after the factory has run, so a state, style, cursor or icon set stored during it is
  // overwritten, while the bounds stay.
  FState = {};
  FStyle = fsNormal;
  FStayOnTop = false;
  FCursor = 0;
  FBorderIcons = {biSystemMenu, biMinimize, biMaximize};
  FAdjustData = New<TAdjustBoundsData>();
  FNext = FormListHead;
  FormListHead = this;
  ++FormsCount;
  FListed = true;
}

void TQxForm::Dispose() {
  // The form leaves the list first, so destroy listeners no longer find it there. FListed is false
  // for a form that never entered the list, which must not lower the count.
  if (FListed) {
    for (TQxForm** at = &FormListHead; *at; at = &(*at)->FNext) {
      if (*at == this) {
        *at = FNext;
        break;
      }
    }
    --FormsCount;
    FListed = false;
  }
  // Listeners still see the controller, the owned objects and the state intact; these go only
  // afterwards.
  if (FEvents) FEvents->Perform(FORM_EVENT_DESTROY, nullptr);
  FOwned.clear();
  // Someone else may hold the controller, so it must lose its pointer to the form before the
  // reference is dropped.
  if (FController) FController->FormGone();
  FController = nullptr;
  FEvents = nullptr;
  FKeyData = nullptr;
  FMouseData = nullptr;
  FWheelData = nullptr;
  FAdjustData = nullptr;
  TRefObject::Dispose();
}

void TQxForm::Notify(TFormNotifyEvent e) {
  // Id 0 means destruction, so kinds shift by one: fneSizeChanged, 7, is raised as 8. Listeners
  // run before Resize.
  if (FEvents) FEvents->Perform(static_cast<int32_t>(e) + 1, nullptr);
  if (e == fneSizeChanged) Resize();
}

void TQxForm::AdjustBoundsRect(TRect& r) {
  if (!FAdjustData) return;
  FAdjustData->R = r;
  FEvents->Perform(FORM_EVENT_ADJUSTBOUNDS, FAdjustData.Get());
  r = FAdjustData->R;
}

void TQxForm::CloseQuery(TQxCloseAction& action) {
  action = caHide;
}

void TQxForm::KeyPress(TShiftState shift, uint16_t& key, TKeyAction action) {
  if (!FKeyData) FKeyData = New<TKeybordData>();
  FKeyData->Shift = shift;
  FKeyData->Key = key;
  FKeyData->Action = action;
  // A listener may release the form, and with it FKeyData; the local reference lets the key be
  // read back without touching the form.
  TRef<TKeybordData> hold = FKeyData;
  if (FEvents) FEvents->Perform(FORM_EVENT_KEY, hold.Get());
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
  // The result tells that a listener was registered, not that it used the event.
  return FEvents && FEvents->Perform(FORM_EVENT_MOUSE, hold.Get());
}

void TQxForm::WheelEx(TShiftState shift, int32_t x, int32_t y, TWheelParams& params) {
  if (!FWheelData) FWheelData = New<TMouseWheelData>();
  FWheelData->Shift = shift;
  FWheelData->X = x;
  FWheelData->Y = y;
  FWheelData->Params = params;
  TRef<TMouseWheelData> hold = FWheelData;
  if (FEvents) FEvents->Perform(FORM_EVENT_WHEEL, hold.Get());
  // Only the target travels back; other changes listeners make to Params are dropped.
  params.CheckTarget(hold->Params.target);
}

void TQxForm::Wheel(TShiftState shift, int32_t x, int32_t y, int32_t delta) {
  TWheelParams p = WheelParams(delta, 0, nullptr);
  WheelEx(shift, x, y, p);
}

void TQxForm::ShowModal(TQxForm* owner) {
  if (FVisible || !FController) return;
  FPopup = false;
  TRef<TFormController> c = FController;
  c->ShowModal(owner ? owner->FController.Get() : nullptr);
}

void TQxForm::ShowPopup(TQxForm* owner) {
  if (FVisible || !FController) return;
  FController->ShowPopup(owner ? owner->FController.Get() : nullptr);
  // Set last, because the controller's base ShowPopup goes through SetVisible, which clears the
  // flag.
  FPopup = true;
}

void TQxForm::SetBoundsRect(const TRect& r) {
  if (FController && FController->SetBoundsRect(r)) return;
  TRect adjusted = r;
  AdjustBoundsRect(adjusted);
  // UpdateForm stores from the end and notifies from the start, so position is stored first and
  // size told first. From 0,0,100,100 to 10,20,210,120 the position step gives 10,20,110,120 and
  // the size step, 200 by 100, the final rectangle.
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
  // Adds the difference in client size to the bounds, so the frame keeps its width: bounds of 816
  // by 639 with a client area of 800 by 600, asked for 1024 by 768, become 1040 by 807.
  SetBoundsRect(TRect{FBounds.Left, FBounds.Top, FBounds.Right + s.cx - c.cx, FBounds.Bottom + s.cy - c.cy});
}

void TQxForm::SetCaption(const std::u16string& s) {
  if (FController && FController->SetCaption(s)) return;
  TFormUpdate u = MakeUpdate(fneCaptionChanged);
  u.Caption = s;
  UpdateForm(&u, 1);
}

void TQxForm::SetCursor(int32_t c) {
  if (FController && FController->SetCursor(c)) return;
  TFormUpdate u = MakeUpdate(fneCursorChanged);
  u.Cursor = c;
  UpdateForm(&u, 1);
}

void TQxForm::SetVisible(bool b) {
  // Any direct change of visibility ends the popup status, even when the controller handles it.
  FPopup = false;
  if (FController && FController->SetVisible(b)) return;
  TFormUpdate u = MakeUpdate(fneVisibleChanged);
  u.Visible = b;
  UpdateForm(&u, 1);
}

void TQxForm::SetTaskBarVisible(bool b) {
  if (FController && FController->SetTaskBarVisible(b)) return;
  TFormUpdate u = MakeUpdate(fneTaskBarVisibleChanged);
  u.TaskBarVisible = b;
  UpdateForm(&u, 1);
}

void TQxForm::SetStayOnTop(bool b) {
  if (FController && FController->SetStayOnTop(b)) return;
  TFormUpdate u = MakeUpdate(fneStayOntopChanged);
  u.StayOnTop = b;
  UpdateForm(&u, 1);
}

void TQxForm::SetFormState(TQxFormState s) {
  if (FController && FController->SetFormState(s)) return;
  TFormUpdate u = MakeUpdate(fneStateChanged);
  u.State = s;
  UpdateForm(&u, 1);
}

void TQxForm::SetFormStyle(TQxFormStyle s) {
  if (FController && FController->SetFormStyle(s)) return;
  TFormUpdate u = MakeUpdate(fneStyleChanged);
  u.Style = s;
  UpdateForm(&u, 1);
}

void TQxForm::SetBorderIcons(TQxBorderIcons i) {
  if (FController && FController->SetBorderIcons(i)) return;
  TFormUpdate u = MakeUpdate(fneBorderIconsChanged);
  u.BorderIcons = i;
  UpdateForm(&u, 1);
}

void TQxForm::SetFullScreen(bool b) {
  if (FController) FController->SetFullScreen(b);
}

void TQxForm::SetBkColor(const TFColorA& c) {
  // No event is raised for the colour; the controller alone is told.
  FBkColor = c;
  if (FController) FController->UpdateBkColor(c);
}

bool TQxForm::GetFullScreen() {
  return FController && FController->GetFullScreen();
}

bool TQxForm::GetActive() {
  return FController ? FController->GetActive() : FActive;
}

bool TQxForm::GetCaptured() {
  return FController && FController->GetCaptured();
}

TRect TQxForm::GetClientRect() {
  return FController ? FController->GetClientRect() : TRect{0, 0, 0, 0};
}

TSize TQxForm::GetClientSize() {
  const TRect r = GetClientRect();
  return TSize{r.Right - r.Left, r.Bottom - r.Top};
}

TPoint TQxForm::GetClientOffs() {
  return FController ? FController->GetClientOffs() : TPoint{0, 0};
}

TPoint TQxForm::ClientToScreen(TPoint p) {
  return FController ? FController->ClientToScreen(p) : p;
}

TPoint TQxForm::ScreenToClient(TPoint p) {
  return FController ? FController->ScreenToClient(p) : p;
}

bool TQxForm::ClientHitTest(int32_t x, int32_t y) {
  return FController && FController->ClientHitTest(TPoint{x, y});
}

void TQxForm::Activate() {
  if (FController) FController->Activate();
}

void TQxForm::Close() {
  if (!FController || FController->GetModalChild()) return;
  TRef<TFormController> c = FController;
  c->Close();
}

void TQxForm::ShowMinimize() {
  // Minimizing adds to the present state, so a maximized window becomes both; ShowMaximize and
  // ShowNormal replace the state.
  TQxFormState s = FState;
  s.Include(wfMinimized);
  SetFormState(s);
  if (!FVisible) Show();
}

void TQxForm::ShowMaximize() {
  SetFormState({wfMaximized});
  if (!FVisible) Show();
}

void TQxForm::ShowNormal() {
  SetFormState({});
  if (!FVisible) Show();
}

void TQxForm::Capture() {
  if (FController) FController->Capture();
}

void TQxForm::ReleaseCapture() {
  if (FController) FController->ReleaseCapture();
}

void TQxForm::Invalidate() {
  if (FController) FController->Invalidate();
}

void TQxForm::InvalidateRect(const TRect& r) {
  if (FController) FController->InvalidateRect(r);
}

void TQxForm::UpdateForm(const TFormUpdate* updates, int32_t count) {
  if (count < 1 || !updates) {
    ORV_ASSERT_FAIL("qxForms");
    return;
  }
  TRef<TQxForm> hold(this);  // a listener may release the form
  // The first pass stores everything and the second notifies, so a listener told of the first
  // change already sees the others. When two entries set the same field, the one nearer the start
  // is stored last and stays. The array must remain valid until the return, as Kind is read again
  // between listener calls.
  std::vector<bool> changed(static_cast<size_t>(count), false);
  for (int32_t i = count - 1; i >= 0; --i) {
    const TFormUpdate& u = updates[i];
    bool c = false;
    switch (u.Kind) {
      case fneActivate: {
        // With a modal child, the child is brought forward and FActive stays as it is, so nothing
        // is told.
        TFormController* child = FController ? FController->GetModalChild() : nullptr;
        if (child) {
          TRef<TFormController> hc(child);
          hc->Activate();
          hc->FlashForm();
        } else if (!FActive) {
          FActive = true;
          c = true;
        }
        break;
      }
      case fneDeactivate:
        c = FActive;
        FActive = false;
        break;
      case fneCaptionChanged:
        c = FCaption != u.Caption;
        if (c) FCaption = u.Caption;
        break;
      case fneCursorChanged:
        c = FCursor != u.Cursor;
        FCursor = u.Cursor;
        break;
      case fneVisibleChanged:
        c = FVisible != u.Visible;
        FVisible = u.Visible;
        break;
      case fnePosChanged:
        if (u.Position.X != FBounds.Left || u.Position.Y != FBounds.Top) {
          const int32_t w = GetWidth();
          const int32_t h = GetHeight();
          FBounds = TRect{u.Position.X, u.Position.Y, u.Position.X + w, u.Position.Y + h};
          c = true;
        }
        break;
      case fneSizeChanged:
        if (u.Size.cx != GetWidth() || u.Size.cy != GetHeight()) {
          FBounds.Right = FBounds.Left + u.Size.cx;
          FBounds.Bottom = FBounds.Top + u.Size.cy;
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
        c = !(FState == u.State);
        FState = u.State;
        break;
      case fneStyleChanged:
        c = FStyle != u.Style;
        FStyle = u.Style;
        break;
      case fneBorderIconsChanged:
        c = !(FBorderIcons == u.BorderIcons);
        FBorderIcons = u.BorderIcons;
        break;
      // fneCaptureChanged and fneNCClick carry no value to store, so they belong to Notify and end
      // here if sent as updates.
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
  // The colour is filled in either way; the result tells only whether an override was set.
  if (OverrideBkColorSet) {
    c = OverrideBkColor;
    return true;
  }
  c = CL_WHITE;
  return false;
}

void SetFormBkColor(const TFColor& c) {
  // Forms already made keep their colour, since AfterConstruction reads the default once. No
  // routine here takes the override away again.
  OverrideBkColor = c;
  OverrideBkColorSet = true;
}

}  // namespace orv
