#pragma once
// The one implementation of the window facade. TDrawFormServices owns a TServiceForm, a frame form
// whose tree is rooted in a TRootControl, and carries the window's pop-up windows, its menu
// services, its text-input hook and its modal result. The unit's start installs AllocDrawFrameForm
// in AllocFormFunc, so every window of the toolkit and of the player is made here.
//
// The services and their window own each other: whichever goes first takes the other with it.
// The creator holds the services' one reference; a window that closes with caFree (the first
// window made, FreeOnClose) frees its services when it goes, so the creator of such a window hands
// its reference over (Detach) and learns of the end from the services' event 0.
//
// Key presses go to the newest open pop-up; a press anywhere in a window closes its pop-ups first.
// Every window of one palette shares one TControlStyles, made for the palette the window was
// created in.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "app/qxFormsUtils.h"
#include "app/qxMenuServices.h"
#include "app/qxTextInputClient.h"
#include "foundation/SysObj.h"
#include "foundation/qxLists.h"
#include "imaging/qxImage.h"
#include "toolkit/qxDrawFrameForm.h"
#include "toolkit/qxFormServices.h"
#include "toolkit/qxFrameControlStyles.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

class TDrawFormServices;

// The control at the root of every toolkit window.
class TRootControl : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  // The shared styles of the window's palette, made on first use for the window's device.
  TControlStyles* GetControlStyles() override;
  void DoAfterSetSize() override;
  // The root paints nothing of its own and passes no refresh further up.
  void DoRefresh(TPaintRgn& rgn) override;

  bool Dark = true;  // DarkMode when the window was made
  TRef<TControlStyles> Styles;
};

class TServiceForm : public TDrawFrameForm {
 public:
  using TDrawFrameForm::TDrawFrameForm;
  // Pop-ups close, the root control leaves its frame, the services go with the window.
  void Dispose() override;
  // Activation, deactivation and clicks on the frame close the pop-ups; so does hiding, which also
  // leaves the parent's pop-up list.
  void Notify(TFormNotifyEvent e) override;
  // Keeps the minimum size, holding the edge that is not dragged.
  void AdjustBoundsRect(TRect& r) override;
  // OnCloseQuery may refuse; the first window is freed, others are hidden.
  void CloseQuery(TQxCloseAction& action) override;
  // A press closes the pop-ups before it is delivered.
  bool Mouse(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action) override;
  // The window's controls, then the picture the window shows over them (SetFormImage).
  void DoPaint(TDevDrawSurface* surface) override;

  // Newest first; true when any closed.
  bool ClosePopups();
  int32_t GetPopupsCount() const;

  TRef<TRootControl> Root;
  // Stands for a reference on the services: a window that goes frees them (see the unit comment).
  TDrawFormServices* Services = nullptr;
  TRef<TQxForm> Shadow;
  // The picture laid over the window's content, at its top left; nil without one.
  TRef<TImage> FormImage;
};

class TDrawFormServices : public TFormServices {
 public:
  explicit TDrawFormServices(TFrameFormStyle style);
  // The window of the kind Style names, its root control and hooks.
  void AfterConstruction() override;
  void Dispose() override;

  std::u16string GetCaption() override;
  void SetCaption(const std::u16string& value) override;
  bool GetFormFlag(TFrameFormFlag flag) override;
  void SetFormFlag(TFrameFormFlag flag, bool value) override;
  TRect GetBoundsRect() override;
  void SetBoundsRect(const TRect& r) override;
  bool GetActive() override;
  void SetEnabled(bool value) override;
  void SetDefMouseCursor(int32_t cursor) override;
  TMenuServices* GetMenu() override;
  bool ShowModalInt(TFormServices* owner) override;
  void CloseForm(bool ok) override;
  bool ShowPopup(TFormServices* owner) override;
  TRect GetNormalPos() override;
  void Update() override;
  void SetInputClient(TTextInputClient* client) override;
  TTextInputClient* GetInputCllient() override;
  void SetInputParams(const TInputParams& params) override;
  bool IsKeyPressed(uint16_t key) override;
  void SetFormImage(TImage* image, bool freeImage, float opacity) override;
  void SetConstraints(const TSize& size) override;
  void SetFormProgress(TFormProgressState state, float value) override;

  // The newest pop-up takes the key; a disabled window drops it.
  void PerformKeyboard(TKeyboardData* data);
  // Begin and end brackets of the text input client bracket the window's events: a batch of text
  // changes paints once.
  void OnInputClientEvent(TTextInputClient* client, TTextInputClientEventID id, TRefObject* data);
  // A menu bar changed the client area.
  void DoClientResize(TRefObject* sender);
  // Every child of the root refreshes, then the window paints.
  void DesktopRefresh(TRefObject* sender);

  TServiceForm* GetForm() const { return Form; }
  TServiceForm* Form = nullptr;  // the window's one reference (see the unit comment)
  TRef<TFormPosHelper> PosHelper;
  bool ModalResult = false;
  TRef<TList> Popups;  // oldest first; the entries are not owned
  TDrawFormServices* PopupParent = nullptr;
  TRef<TMenuServices> Menu;
  TMethod<void(TKeyboardData* data)> OnKeyboard;
  TTextInputClientEventHandler PrevInputHandler;
  int32_t InputUpdateDepth = 0;
};

// Presses in a window with open pop-ups only close them; off by default.
extern bool DisableMouseOnPopup;
// Pop-ups get a soft shadow window; off by default.
extern bool ShowShadow;

// The value of AllocFormFunc: new windows take BkColor as their background.
TRef<TFormServices> AllocDrawFrameForm(TFrameFormStyle style, const TFColor& bkColor);
// The shadow picture of a pop-up of the given outer size: black, its alpha fading over Radius
// pixels at every edge, transparent inside.
TRef<TBitmap> MakeShadowBitmap(int32_t width, int32_t height, int32_t radius);

}  // namespace orv
