#pragma once
// The window as the toolkit sees it. TFormServices is the platform-neutral facade of one top-level
// window: caption, bounds, visibility and window states, modal and pop-up showing, placement on the
// screen, menus, text input and the task-bar image and progress. Controls, dialogs and the player's
// windows never touch the native window. The one implementation (TDrawFormServices) installs itself
// in AllocFormFunc; every window is made through AllocFrameForm.
//
// TFormComponent is the base of a control that fills a window or part of it: it is made on a host
// control, knows the form services of the host's window and may keep its bounds equal to the
// host's area less margins.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "app/qxForms.h"
#include "app/qxMenuServices.h"
#include "app/qxTextInputClient.h"
#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

class TImage;
class TFormServices;

enum TFrameFormStyle : uint8_t {
  ffs_Standard,
  ffs_Sizeable,
  ffs_Fixed,
  ffs_Dialog,
  ffs_SizeableDialog,
  ffs_Popup,
  ffs_DragObject,
};

// The first value is spelled so throughout the system.
enum TFrameFormFlag : uint8_t { fff_Vsible, fff_Minimized, fff_Maximized, fff_FullScreen, fff_HWAccelerated };

// The progress shown on the task-bar icon; the window layer's states.
using TFormProgressState = TQxFormProgressState;

// The tag the services put in their root control's tag list, so that any control finds them.
class TRootTag : public TRefObject {
 public:
  explicit TRootTag(TFormServices* services) : Services(services) {}
  // The services forget their tag.
  void Dispose() override;

  TFormServices* Services;  // nil once the services went
};

using TCloseQueryEvent = TMethod<bool(TFormServices* sender)>;

class TFormServices : public TRefObject {
 public:
  explicit TFormServices(TFrameFormStyle style);
  // Event 0 tells the services' listeners they are going.
  void Dispose() override;

  // The root control of the window's tree (not owned); the tag moves with it.
  virtual void SetRoot(TFrameControl* control);
  virtual void SetEnabled(bool value) { Enabled = value; }
  virtual std::u16string GetCaption() = 0;
  virtual void SetCaption(const std::u16string& value) = 0;
  virtual bool GetFormFlag(TFrameFormFlag flag) = 0;
  virtual void SetFormFlag(TFrameFormFlag flag, bool value) = 0;
  virtual TRect GetBoundsRect() = 0;
  virtual void SetBoundsRect(const TRect& r) = 0;
  virtual bool GetActive() = 0;
  virtual TMenuServices* GetMenu() { return nullptr; }
  virtual void SetDefMouseCursor(int32_t cursor) { DefMouseCursor = cursor; }
  // Minimum width and height (0: none).
  virtual void SetConstraints(const TSize& size) { Constraints = size; }
  // Shows the window and runs it until it is hidden or the application ends; its modal result.
  virtual bool ShowModalInt(TFormServices* owner) = 0;
  virtual void SetInputClient(TTextInputClient* /*client*/) {}
  // Spelled so throughout the system.
  virtual TTextInputClient* GetInputCllient() { return nullptr; }
  // Paints what is pending at once.
  virtual void Update() = 0;
  virtual bool ShowPopup(TFormServices* owner) = 0;
  virtual void CloseForm(bool ok) = 0;
  // The restored (not maximised) bounds.
  virtual TRect GetNormalPos() = 0;
  // Placement: each returns the services. W below is the main monitor's work area.
  // 15 % of W's width and 10 % of its height in from each side.
  virtual TFormServices* SetDefPos();
  virtual TFormServices* SetPos(int32_t x, int32_t y);
  virtual TFormServices* SetSize(int32_t width, int32_t height);
  // Grows the window by what the root control lacks.
  virtual TFormServices* SetClientSize(int32_t width, int32_t height);
  // Centred in R; an empty R centres on W.
  virtual TFormServices* ToCenterOf(const TRect& r);
  virtual TFormServices* ToScreenCenter();
  // Into the work area of the monitor that shows most of the window (moving as little as possible,
  // or centred); a window wholly inside one work area stays.
  virtual TFormServices* ToNearestMonitor(bool center);
  virtual void SetInputParams(const TInputParams& /*params*/) {}
  virtual bool IsKeyPressed(uint16_t key) = 0;
  // FreeImage hands the caller's reference on Image over.
  virtual void SetFormImage(TImage* image, bool freeImage, float opacity);
  virtual void SetFormProgress(TFormProgressState /*state*/, float /*value*/) {}

  TRect GetBounds() { return GetBoundsRect(); }
  // The null rectangle for nil services.
  static TRect GetBounds(TFormServices* services) { return services ? services->GetBoundsRect() : NULLRECT; }
  bool GetVisible() { return GetFormFlag(fff_Vsible); }
  TFormServices* Show();
  bool GetMinimized() { return GetFormFlag(fff_Minimized); }
  void SetMinimized(bool value) { SetFormFlag(fff_Minimized, value); }
  bool GetMaximized() { return GetFormFlag(fff_Maximized); }
  void SetMaximized(bool value);
  bool GetFullScreen() { return GetFormFlag(fff_FullScreen); }
  void SetFullScreen(bool value);
  bool GetHWAccel() { return GetFormFlag(fff_HWAccelerated); }
  void SetHWAccel(bool value) { SetFormFlag(fff_HWAccelerated, value); }
  // Runs the window modally over Owner (nil: over nothing); true when it closed with
  // CloseForm(true). The owner counts the modal windows over it meanwhile.
  bool ShowModal(TFormServices* owner);
  // Hands the menu to the window's menu services, which show it in a later turn of the loop; false
  // (the menu freed when FreeMenu hands it over) for nil services, a nil menu or no menu services.
  static bool TrackPopupMenu(TFormServices* services, TMenuDesc* menu, int32_t x, int32_t y, bool freeMenu);
  // A modal window or a pop-up menu of this window is up.
  bool IsModalLock();

  TFrameControl* Root = nullptr;  // not owned
  TRootTag* RootTag = nullptr;    // held by the root's tag list
  TFrameFormStyle Style;
  TFormServices* ModalOwner = nullptr;
  int32_t ModalLock = 0;
  TSize Constraints{0, 0};
  int32_t DefMouseCursor = 0;
  TRef<TEvents> Events;
  bool Enabled = true;
  bool FreeOnClose = false;
  // The window's id text: what kind of window it is ("MessageBox"), for whoever tells windows apart.
  std::u16string FormID;
  TCloseQueryEvent OnCloseQuery;
};

// The window allocator the implementation installs; BkColor is the new window's background.
using TAllocFormFunc = TRef<TFormServices> (*)(TFrameFormStyle style, const TFColor& bkColor);
extern TAllocFormFunc AllocFormFunc;
// Whether windows made from now on draw through the hardware device; true at start.
extern bool HWAccelerated;

// A new window's services in the background of the current palette ("AllocFormFunc not Assigned"
// and nil without an allocator); placed at the default position when DefPos is set.
TRef<TFormServices> AllocFrameForm(TFrameFormStyle style, bool defPos);
// AllocFrameForm with HWAccelerated set to HWAccel for the call.
TRef<TFormServices> AllocFrameFormEx(bool hwAccel, TFrameFormStyle style, bool defPos);
// The services of the window that holds the control, or nil.
TFormServices* FindFormServices(TFrameControl* control);
// A menu from "caption|id|shortcut,caption|id,...": every item enabled, the shortcut when the
// third part names one.
TRef<TMenuDesc> MakeMenu(const std::u16string& id, const std::u16string& items);
// "dx,dy,width,height[,1]": the restored window's centre relative to Area's centre (an empty Area:
// the main work area), its size, and 1 when it is maximised.
std::u16string GetFormPlacementStr(TFormServices* services, const TRect& area);
// Places the window from such a text (missing sizes from the defaults, missing offsets 0), then
// into its nearest monitor, then maximised when the fifth item says so.
void SetFormPlacementStr(TFormServices* services, const std::u16string& s, const TRect& area,
                         int32_t defWidth, int32_t defHeight);

class TFormComponent : public TFrameControl {
 public:
  // Made on a new frame under the host's frame; the rest of the creation (services, alignment,
  // OnCreate, activation) runs in AfterConstruction, when the whole object exists.
  TFormComponent(TFrameControl* host, bool parentAlign, bool callOnCreate, bool activate);
  void AfterConstruction() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  virtual void OnCreate() {}

  void SetParentMarg(const TMargins& m);
  TFormComponent* SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // While on, the bounds follow the host's size (its event 8).
  void SetParentAlign(bool value);

  TFrameControl* Host;          // also the parent
  TFormServices* FormServices;  // not owned
  TMargins ParentMarg;
  bool ParentAlign = false;

 private:
  void AlignToHost();
  bool FCreateAlign;
  bool FCallOnCreate;
  bool FActivate;
};

}  // namespace orv
