/*
 * Turns the calls of TFormServices into work on a TServiceForm and its root control.
 * AfterConstruction makes the window and hooks its keys, sizes and moves to the services and the
 * root; from then on input reaches TServiceForm, which deals with pop-ups before the base class
 * sees it. Window and services point at each other with plain pointers, so each Dispose clears
 * both links before it frees the other side. An open pop-up is tied to its parent twice, by
 * PopupParent and by an entry in the parent's Popups list, and both ties are cut when it closes.
 * Painting is left to event brackets, which draw when the outermost one ends.
 */
#include "toolkit/qxDrawFormServices.h"

#include <algorithm>
#include <utility>

#include "app/wpScreen.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "toolkit/qxControlStyles.h"

namespace orv {

bool DisableMouseOnPopup = false;
bool ShowShadow = false;

namespace {

// The control styles shared by the windows of each palette: [0] light, [1] dark.
TRef<TControlStyles> SharedStyles[2];

constexpr int32_t kShadowRadius = 8;
constexpr int32_t kShadowOpacity = 64;  // of 256

// Maps 0..255 to an S-shaped fade built from two parabolas that meet near the middle, so the
// shadow has no visible crease. For example 32 gives 1024 / 128 = 8, 128 gives 128, and 255 gives
// 255.
int32_t ShadowFade(double x) {
  if (x <= 128) return NearestInt(x * x / 128);
  return 255 - NearestInt((255 - x) * (255 - x) / 128);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TRootControl

TControlStyles* TRootControl::GetControlStyles() {
  if (Styles) return Styles.Get();
  // The first window of a palette makes the styles with its own device; later ones reuse that
  // object, whatever their device. The copy in Styles spares later calls the lookup and holds a
  // reference until the window's Dispose drops it.
  TRef<TControlStyles>& shared = SharedStyles[Dark ? 1 : 0];
  if (!shared) shared = New<TControlStyles>(GetStyles(Dark), fFrame ? fFrame->fDevice : nullptr);
  Styles = shared;
  return Styles.Get();
}

void TRootControl::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
}

void TRootControl::DoRefresh(TPaintRgn&) {}

// ---------------------------------------------------------------------------------------------
// TServiceForm

void TServiceForm::Dispose() {
  FormImage = nullptr;
  // Must come while Services is still set, because the pop-up list is reached through it.
  ClosePopups();
  if (Root) {
    Root->Clear();
    Root->SetFrame(nullptr);  // the root frame is the window's
    Root->Styles = nullptr;
  }
  if (Services) {
    // Both pointers are cleared before Free, so the Dispose of the services finds no Form and does
    // not free this window a second time.
    TDrawFormServices* services = std::exchange(Services, nullptr);
    services->Form = nullptr;
    Free(services);
  }
  Root = nullptr;
  Shadow = nullptr;
  TDrawFrameForm::Dispose();
}

int32_t TServiceForm::GetPopupsCount() const {
  // Counts as zero before the services are attached, after they are gone, and until a first pop-up
  // has made the list.
  return Services && Services->Popups ? Services->Popups->Count() : 0;
}

bool TServiceForm::ClosePopups() {
  bool closed = false;
  // The count and list are read anew in each pass, since closing a window runs code that may
  // change them.
  while (GetPopupsCount() > 0) {
    TList* list = Services->Popups.Get();
    // List entries own nothing, so this reference keeps the pop-up's services alive after the
    // entry is deleted and while its window closes.
    TRef<TDrawFormServices> popup(static_cast<TDrawFormServices*>(list->Last()));
    list->Delete(list->Count() - 1);
    // With the entry gone and PopupParent cleared, the hide notification raised by Close finds no
    // parent to leave and does not touch this list again.
    popup->PopupParent = nullptr;
    if (TServiceForm* form = popup->Form) {
      TRef<TServiceForm> hold(form);
      form->Shadow = nullptr;
      form->Close();
    }
    closed = true;
  }
  return closed;
}

void TServiceForm::Notify(TFormNotifyEvent e) {
  TFormEventBracket bracket(this, false);
  switch (e) {
    case fneActivate:
    case fneDeactivate:
    case fneNCClick:
      ClosePopups();
      break;
    case fneVisibleChanged:
      if (!GetVisible()) {
        Shadow = nullptr;
        ClosePopups();
        // Reached when a pop-up hides by some way other than its parent's ClosePopups, which would
        // have cleared PopupParent already. Without this the parent would go on sending keys to a
        // hidden window.
        if (Services && Services->PopupParent) {
          TDrawFormServices* parent = std::exchange(Services->PopupParent, nullptr);
          if (parent->Popups) parent->Popups->Remove(Services);
        }
      }
      break;
    default:
      break;
  }
  TDrawFrameForm::Notify(e);
}

void TServiceForm::DoPaint(TDevDrawSurface* surface) {
  TDrawFrameForm::DoPaint(surface);
  if (surface && FormImage) surface->DrawImage(FormImage.Get(), TRect{0, 0, GetWidth(), GetHeight()}, 0, 0);
}

void TServiceForm::AdjustBoundsRect(TRect& r) {
  TDrawFrameForm::AdjustBoundsRect(r);
  if (!Services) return;
  const TSize min = Services->Constraints;
  if (min.cx > r.Right - r.Left) {
    // A left edge that moved right means that edge is being dragged, so it gives way and the right
    // one stays. With a minimum of 200 and a window at 100..300, a proposed 150..300 becomes
    // 100..300; a proposed 100..250 keeps its left edge and also ends as 100..300.
    if (GetBoundsRect().Left < r.Left)
      r.Left = r.Right - min.cx;
    else
      r.Right = r.Left + min.cx;
  }
  if (min.cy > r.Bottom - r.Top) {
    if (GetBoundsRect().Top < r.Top)
      r.Top = r.Bottom - min.cy;
    else
      r.Bottom = r.Top + min.cy;
  }
}

void TServiceForm::CloseQuery(TQxCloseAction& action) {
  if (Services && Services->OnCloseQuery && !Services->OnCloseQuery(Services)) {
    action = caNone;
    return;
  }
  // A window already cut off from its services just hides, as nothing is left to ask or to free.
  action = Services && Services->FreeOnClose ? caFree : caHide;
}

bool TServiceForm::Mouse(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action) {
  // While pop-ups are open, moves and releases are swallowed too, not just the press that closes
  // them. Once they are closed the count is zero and the next event passes normally.
  if (DisableMouseOnPopup && GetPopupsCount() > 0) {
    if (action == mDown) ClosePopups();
    return false;
  }
  // Runs ahead of the base class's test for a disabled window, so a press closes the pop-ups even
  // where the press itself is then ignored.
  if (action == mDown) ClosePopups();
  return TDrawFrameForm::Mouse(shift, x, y, button, action);
}

// ---------------------------------------------------------------------------------------------
// TDrawFormServices: creation and teardown

TDrawFormServices::TDrawFormServices(TFrameFormStyle style) : TFormServices(style) {}

void TDrawFormServices::AfterConstruction() {
  TFormServices::AfterConstruction();
  // Detach leaves the window's one reference in the plain Form pointer; Dispose gives it back with
  // Free.
  Form = New<TServiceForm>(HWAccelerated ? ddm_Hardware : ddm_Software).Detach();
  bool inTaskBar = true;
  switch (Style) {
    case ffs_Standard:
      break;
    case ffs_Sizeable: {
      TQxBorderIcons icons = Form->GetBorderIcons();
      icons.Exclude(biMinimize);
      Form->SetBorderIcons(icons);
      break;
    }
    case ffs_Fixed:
      Form->SetFormStyle(fsDialog);
      break;
    case ffs_Dialog:
      Form->SetFormStyle(fsDialog);
      Form->SetBorderIcons(TQxBorderIcons{biSystemMenu});
      inTaskBar = false;
      break;
    case ffs_SizeableDialog:
      Form->SetBorderIcons(TQxBorderIcons{biSystemMenu, biMaximize});
      inTaskBar = false;
      break;
    case ffs_Popup:
    case ffs_DragObject:
      Form->SetFormStyle(fsPopup);
      inTaskBar = false;
      break;
  }
  PosHelper = New<TFormPosHelper>(Form);
  Form->SetTaskBarVisible(inTaskBar);
  TRef<TRootControl> root = New<TRootControl>(Form->RootFrame.Get());
  root->Dark = DarkMode;
  OnKeyboard = TMethod<void(TKeyboardData*)>::Of<&TFrameControl::PerformKeyboard, TFrameControl>(root.Get());
  // Keys go through the services rather than straight to the root, so that PerformKeyboard can
  // choose between an open pop-up and OnKeyboard, which is bound to the root here.
  Form->KeyHook = TFormKeyHook::Of<&TDrawFormServices::PerformKeyboard>(this);
  Form->ResizeHook = TFormResizeHook::Of<&TFrameControl::SetSize, TFrameControl>(root.Get());
  Form->MoveHook = TFormMoveHook::Of<&TFrameControl::DoAfterSetOrigin, TFrameControl>(root.Get());
  root->SetSizeProp(Form->GetClientSize());
  SetRoot(root.Get());
  Form->Root = root;
  // Set last: until now the window's overrides see no Services and skip pop-ups, constraints and
  // close queries during the set-up.
  Form->Services = this;
}

void TDrawFormServices::Dispose() {
  // Needs Form and its controller, so it comes before the window is let go. It also closes the
  // brackets the text client left open on the window.
  SetInputClient(nullptr);
  PosHelper = nullptr;
  if (Form) {
    TServiceForm* form = std::exchange(Form, nullptr);
    // Pop-ups are found through form->Services, so they close before that link is cut. With the
    // link cut, the window's own Dispose does not free these services again.
    form->ClosePopups();
    form->Services = nullptr;
    Free(form);
  }
  if (PopupParent) {
    // A pop-up that goes while open leaves its parent's list.
    TDrawFormServices* parent = std::exchange(PopupParent, nullptr);
    if (parent->Popups) parent->Popups->Remove(this);
  }
  TFormServices::Dispose();
  if (Popups) {
    // Pop-ups still listed may outlive this object; clearing their PopupParent keeps them from
    // reaching into a freed parent later.
    for (int32_t i = 0; i < Popups->Count(); ++i)
      static_cast<TDrawFormServices*>(Popups->GetItems(i))->PopupParent = nullptr;
    Popups->Clear();
  }
  Popups = nullptr;
  Menu = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The window's state

std::u16string TDrawFormServices::GetCaption() {
  // Form is null once the window has gone, so this and the accessors below answer with an empty
  // value or do nothing.
  return Form ? Form->GetCaption() : std::u16string();
}

void TDrawFormServices::SetCaption(const std::u16string& value) {
  if (Form) Form->SetCaption(value);
}

TRect TDrawFormServices::GetBoundsRect() {
  return Form ? Form->GetBoundsRect() : NULLRECT;
}

void TDrawFormServices::SetBoundsRect(const TRect& r) {
  if (Form) Form->SetBoundsRect(r);
}

bool TDrawFormServices::GetActive() {
  return Form && Form->GetActive();
}

bool TDrawFormServices::GetFormFlag(TFrameFormFlag flag) {
  if (!Form) return false;
  switch (flag) {
    case fff_Vsible:
      return Form->GetVisible();
    case fff_Minimized:
      return Form->GetFormState().Contains(wfMinimized);
    case fff_Maximized:
      return Form->GetFormState().Contains(wfMaximized);
    case fff_FullScreen:
      return Form->GetFullScreen();
    case fff_HWAccelerated:
      return Form->GetDrawMode() == ddm_Hardware;
  }
  return false;
}

void TDrawFormServices::SetFormFlag(TFrameFormFlag flag, bool value) {
  if (!Form) return;
  // Changing the window's state can run handlers that end the services; the reference keeps the
  // window valid to the end of the call.
  TRef<TServiceForm> form(Form);
  switch (flag) {
    case fff_Vsible:
      if (form->GetVisible() != value) form->SetVisible(value);
      break;
    case fff_Minimized:
    case fff_Maximized: {
      // The state is a set, so one flag is changed in a copy and the others are written back as
      // they were: minimizing does not drop wfMaximized.
      TQxFormState state = form->GetFormState();
      const TWindowFlags member = flag == fff_Minimized ? wfMinimized : wfMaximized;
      if (value)
        state.Include(member);
      else
        state.Exclude(member);
      form->SetFormState(state);
      break;
    }
    case fff_FullScreen:
      if (form->GetFullScreen() != value) {
        form->SetFullScreen(value);
        if (form->Root) form->Root->SetSizeProp(form->GetClientSize());
      }
      break;
    case fff_HWAccelerated:
      form->SetDrawMode(value ? ddm_Hardware : ddm_Software);
      break;
  }
}

void TDrawFormServices::SetEnabled(bool value) {
  if (value == Enabled) return;
  Enabled = value;
  // Blocks mouse and wheel in the window, whose key path does not look at fDisabled. Keys are
  // stopped by the Enabled test in PerformKeyboard.
  if (Form) Form->fDisabled = !value;
}

void TDrawFormServices::SetDefMouseCursor(int32_t cursor) {
  DefMouseCursor = cursor;
  // The window hands this value to its device with each routed mouse event, so a new cursor shows
  // from the next one on.
  if (Form) Form->fDefCursor = cursor;
}

TRect TDrawFormServices::GetNormalPos() {
  return PosHelper ? PosHelper->NormalBounds : GetBounds();
}

void TDrawFormServices::Update() {
  if (!Form) return;
  // Entering and leaving is the whole work: if this is the outermost bracket, its end paints
  // pending changes. Inside another bracket the painting waits for that one.
  TFormEventBracket bracket(Form, false);
}

bool TDrawFormServices::IsKeyPressed(uint16_t key) {
  return Form && Form->GetController() && Form->GetController()->IsKeyPressed(key);
}

void TDrawFormServices::SetFormImage(TImage* image, bool freeImage, float opacity) {
  // A null image changes nothing and leaves the present picture in place. Opacity is scaled to
  // 256ths, so 0.5 becomes 128.
  if (Form && Form->GetController() && image) {
    // The desktop's window takes the picture's translucency; the window draws the picture itself,
    // over its controls, in every frame it paints.
    Form->GetController()->SetLayeredBitmap(image->GetOriginalBitmap(), NearestInt(double(opacity) * 256));
    Form->FormImage = TRef<TImage>(image);
    Form->Invalidate();
  }
  // Comes after FormImage has taken its own reference, and applies even when there was no window
  // to show the picture.
  if (freeImage) Free(image);
}

void TDrawFormServices::SetConstraints(const TSize& size) {
  TFormServices::SetConstraints(size);
  // The desktop keeps the user's resizing above the limit; bounds the program sets are kept there by
  // AdjustBoundsRect.
  if (Form && Form->GetController()) Form->GetController()->SetMinSize(size);
}

void TDrawFormServices::SetFormProgress(TFormProgressState state, float value) {
  if (Form && Form->GetController()) Form->GetController()->SetProgress(state, value);
}

// ---------------------------------------------------------------------------------------------
// Menus, keys, modal runs and pop-ups

TMenuServices* TDrawFormServices::GetMenu() {
  // Made on first request, since it needs the window's handle. A call that comes without a
  // controller returns null and leaves Menu unset, so a later call tries again.
  if (Menu || !AllocMenuServices) return Menu.Get();
  if (!Form || !Form->GetController()) return nullptr;
  Menu = AllocMenuServices(Form->GetController()->GetHandle());
  if (Menu) Menu->OnClientResize = TNotifyEvent::Of<&TDrawFormServices::DoClientResize>(this);
  return Menu.Get();
}

void TDrawFormServices::DoClientResize(TRefObject* sender) {
  if (sender && sender == Menu.Get() && Form) {
    TRef<TServiceForm> form(Form);
    // Runs the full layout, which sizes the root to the new client area through ResizeHook and
    // marks the window for repainting.
    form->DoResize(true);
  }
}

void TDrawFormServices::DesktopRefresh(TRefObject*) {
  // The root's own DoRefresh does nothing, so its children are refreshed one by one.
  if (Root)
    for (int32_t i = 0; i < Root->GetCount(); ++i)
      if (TFrameControl* child = Root->GetControl(i)) child->Refresh();
  Update();
}

void TDrawFormServices::PerformKeyboard(TKeyboardData* data) {
  // A key handler may close the window and release these services while the call is still running.
  TRef<TDrawFormServices> hold(this);
  if (Popups && Popups->Count() > 0) {
    TRef<TDrawFormServices> popup(static_cast<TDrawFormServices*>(Popups->Last()));
    // The window's KeyPress has bracketed this window, not the pop-up; this bracket lets the
    // pop-up paint what the key changed.
    TFormEventBracket bracket(popup->Form, false);
    // A disabled pop-up drops the key; it does not fall through to the window beneath.
    if (popup->Enabled && popup->OnKeyboard) popup->OnKeyboard(data);
    return;
  }
  if (Enabled && OnKeyboard) OnKeyboard(data);
}

bool TDrawFormServices::ShowModalInt(TFormServices* owner) {
  // Cleared first, so a run that ends without CloseForm(true) answers false. The reference below
  // keeps the services alive after the window closes, so the result can still be read.
  ModalResult = false;
  if (!Form) return false;
  TRef<TDrawFormServices> hold(this);
  TRef<TServiceForm> form(Form);
  auto* drawOwner = dynamic_cast<TDrawFormServices*>(owner);
  form->ShowModal(drawOwner ? drawOwner->Form : nullptr);
  return ModalResult;
}

void TDrawFormServices::CloseForm(bool ok) {
  if (!Form) {
    ModalResult = false;
    return;
  }
  TRef<TServiceForm> form(Form);
  form->Close();
  ModalResult = ok;
}

bool TDrawFormServices::ShowPopup(TFormServices* owner) {
  if (!Form || Form->GetVisible()) return false;
  TRef<TServiceForm> form(Form);
  auto* parent = dynamic_cast<TDrawFormServices*>(owner);
  if (!parent) {
    form->ShowPopup(nullptr);
    return true;
  }
  PopupParent = parent;
  if (!parent->Popups) parent->Popups = New<TList>();
  // The pop-up joins the parent's list only after it is shown. Activation changes in the parent
  // during the showing call ClosePopups there, which would close a pop-up already listed.
  form->ShowPopup(parent->Form);
  if (form->GetVisible()) {
    if (ShowShadow) {
      TRef<TQxForm> shadow = New<TQxForm>();
      shadow->SetFormStyle(fsClear);
      // The shadow window reaches 8 pixels past the pop-up on every side, so a 200 by 100 pop-up
      // gets a 216 by 116 shadow. The fading band then lies wholly outside the pop-up, and the
      // transparent middle falls under it.
      const TRect b = form->GetBoundsRect();
      shadow->SetBoundsRect(TRect{b.Left - kShadowRadius, b.Top - kShadowRadius, b.Right + kShadowRadius,
                                  b.Bottom + kShadowRadius});
      TRef<TBitmap> picture = MakeShadowBitmap(shadow->GetWidth(), shadow->GetHeight(), kShadowRadius);
      if (shadow->GetController()) shadow->GetController()->SetLayeredBitmap(picture.Get(), kShadowOpacity);
      form->Shadow = shadow;
      shadow->ShowPopup(parent->Form);
    }
    parent->Popups->Add(this);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Text input

void TDrawFormServices::SetInputClient(TTextInputClient* client) {
  if (!Form || !Form->GetController()) return;
  TFormController* controller = Form->GetController();
  TTextInputClient* current = controller->GetInputClient();
  if (client == current) return;
  if (current) {
    // Brackets the old client opened end with it.
    for (; InputUpdateDepth > 0; --InputUpdateDepth) Form->EventLeave();
    // Gives the old client back the handler it had before this window hooked it.
    SetInputClientEventHandler(current, PrevInputHandler);
  }
  controller->SetInputClient(client);
  if (client)
    PrevInputHandler = SetInputClientEventHandler(
        client, TTextInputClientEventHandler::Of<&TDrawFormServices::OnInputClientEvent>(this));
  else
    PrevInputHandler = nullptr;
}

TTextInputClient* TDrawFormServices::GetInputCllient() {
  return Form && Form->GetController() ? Form->GetController()->GetInputClient() : nullptr;
}

void TDrawFormServices::OnInputClientEvent(TTextInputClient* client, TTextInputClientEventID id,
                                           TRefObject* data) {
  // Events of a client that is no longer the controller's are passed on but do not touch the
  // brackets.
  const bool current = Form && Form->GetController() && Form->GetController()->GetInputClient() == client;
  if (id == ice_BeginUpdate && current) {
    Form->EventEnter(1);
    // Counts the brackets opened for the client, so an end without a begin is ignored and cannot
    // unbalance the window's event level. After two begins, the first end only lowers the count;
    // painting waits for the second.
    ++InputUpdateDepth;
  } else if (id == ice_EndUpdate && current && InputUpdateDepth > 0) {
    --InputUpdateDepth;
    TRef<TServiceForm> form(Form);
    form->EventLeave();
  }
  if (PrevInputHandler) PrevInputHandler(client, id, data);
}

void TDrawFormServices::SetInputParams(const TInputParams& params) {
  if (!Form || !Form->GetController()) return;
  // With Flag off the default parameters are sent on and the caller's other values are dropped.
  TInputParams p;
  if (params.Flag) {
    p = params;
    const TPoint root = Root ? Root->ClientToAbsolute(0, 0) : TPoint{0, 0};
    // Turns an absolute position into one relative to the root: with the root at 100, an X of 130
    // becomes 30.
    p.Position = TPoint{params.Position.X - root.X, params.Position.Y - root.Y};
  }
  Form->GetController()->SetInputParams(p);
}

// ---------------------------------------------------------------------------------------------
// Unit routines

TRef<TFormServices> AllocDrawFrameForm(TFrameFormStyle style, const TFColor& bkColor) {
  // Has to precede New, because the window is created during construction and takes the background
  // colour set by then.
  SetFormBkColor(bkColor);
  return New<TDrawFormServices>(style);
}

TRef<TBitmap> MakeShadowBitmap(int32_t width, int32_t height, int32_t radius) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  TRef<TDirectBitmap> b = New<TDirectBitmap>(width, height, PF_BGRA8);
  auto put = [&](int32_t x, int32_t y, int32_t alpha) {
    b->Rows32[size_t(y)][size_t(x)] = TFColorA{0, 0, 0, uint8_t(alpha)};
  };
  // Solid black without a fade; leaving here also keeps the divisions by radius below away from
  // zero.
  if (radius < 1) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) put(x, y, 255);
    return b;
  }
  // Limits the fading bands to half the size, so opposite edges never overlap. A width of 10 with
  // radius 8 gives 5 columns on each side.
  const int32_t e = std::min(radius, width / 2), f = std::min(radius, height / 2);
  // Holds the horizontal fade for one line, 0 at the outer columns and 255 between the bands. With
  // radius 8, column 1 gets 8 and column 4 gets 127.
  std::vector<int32_t> row(size_t(width), 255);
  for (int32_t i = 0; i < e; ++i) {
    const int32_t a = ShadowFade(i * 255.0 / radius);
    row[size_t(i)] = a;
    row[size_t(width - 1 - i)] = a;
  }
  // Clears the whole picture first, as the loops below write only the edge bands and leave the
  // middle untouched.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) put(x, y, 0);
  for (int32_t j = 0; j < f; ++j) {
    const int32_t fade = ShadowFade(j * 256.0 / radius);
    for (int32_t x = 0; x < width; ++x) {
      put(x, j, row[size_t(x)] * fade / 256);
      put(x, height - 1 - j, row[size_t(x)] * fade / 256);
    }
  }
  // Lines between the top and bottom bands take the side fade alone, at its full strength.
  for (int32_t y = f; y < height - f; ++y)
    for (int32_t i = 0; i < e; ++i) {
      put(i, y, row[size_t(i)]);
      put(width - 1 - i, y, row[size_t(width - 1 - i)]);
    }
  return b;
}

namespace {

void StartDrawFormServices() {
  AllocFormFunc = &AllocDrawFrameForm;
}

void EndDrawFormServices() {
  // Cleared only if it is still this unit's function, so a factory installed later by other code
  // stays.
  if (AllocFormFunc == &AllocDrawFrameForm) AllocFormFunc = nullptr;
  // Drops the styles at the unit's end rather than leaving them to the destruction of static
  // objects.
  for (TRef<TControlStyles>& s : SharedStyles) s = nullptr;
}

const TUnitRegistration DrawFormServicesUnit(uo_qxDrawFormServices, "qxDrawFormServices",
                                             &StartDrawFormServices, &EndDrawFormServices);

}  // namespace

}  // namespace orv
