/*
 * Stands between the engine's frame step and the 3D screen. Init makes the drawer and subscribes
 * to its screen's events; from then on a lost device or a refresh request is only noted in a flag,
 * which GetState turns into the state set of a frame, and Paint hands the item to the drawer. The
 * free functions at the end read the command line for placing the window.
 */
#include "engine/qxZylEngineUtils2.h"

#include <utility>

#include "app/wpScreen.h"
#include "foundation/qxGuards.h"
#include "foundation/wpCommandLine.h"
#include "foundation/zuVed.h"

namespace orv {

void TDeviceKilledMessenger2::Dispose() {
  // The back pointer is emptied as it is read, so the body runs at most once. With Screen gone,
  // GetDrawSize answers 0 x 0 and dcs_Active is no longer reported.
  if (TZylDrawController* c = std::exchange(Controller, nullptr)) {
    c->Screen.Reset();
    // The controller's reference is the one going now.
    if (c->Messenger.Get() == this) (void)c->Messenger.Detach();
  }
  TRefObject::Dispose();
}

TZylDrawController::TZylDrawController(T3DScreen* screen)
    : Screen(screen), RectLock(New<TCriticalSection>()) {
  Messenger = New<TDeviceKilledMessenger2>(this);
}

void TZylDrawController::Dispose() {
  ScreenEvent.Reset();
  // The drawer goes before the screen it draws on.
  Drawer.Reset();
  Screen.Reset();
  Messenger.Reset();
  RectLock.Reset();
  TRefObject::Dispose();
}

void TZylDrawController::Init() {
  if (!Drawer && Screen) {
    Drawer = New<T3DDrawer>(Screen.Get());
    ScreenEvent.Reset();
    // The subscription is to the screen held by the drawer, so the drawer must exist first.
    ScreenEvent = New<TScreenEvent>(Drawer->Screen);
    ScreenEvent->OnEvent = TEventProc::Of<&TZylDrawController::OnScreenEvent>(this);
  }
  if (Drawer) Drawer->Init();
}

void TZylDrawController::OnScreenEvent(TRefObject*, int32_t id, TRefObject*) {
  if (id != 1) return;
  RenderLost = true;
  Log()->Str(u"TZylDrawController.RndLost");
}

void TZylDrawController::DeviceRefresh(TRefObject*) {
  RefreshRequested = true;
}

TRect TZylDrawController::GetDrawRect() {
  TLockGuard lock(RectLock.Get());
  return DrawRect;
}

void TZylDrawController::SetDrawRect(const TRect& rect) {
  TLockGuard lock(RectLock.Get());
  DrawRect = rect;
}

TSize TZylDrawController::GetDrawSize() {
  const TRect draw = GetDrawRect();
  if (!Screen) return TSize{0, 0};
  TRect r{0, 0, 0, 0};
  // A rectangle of 0, 0, 800, 600 on a 640 x 480 device gives 640 x 480.
  if (!IntersectRect(r, draw, Screen->DeviceRect)) return TSize{0, 0};
  return TSize{r.Right - r.Left, r.Bottom - r.Top};
}

TDrawControllerState TZylDrawController::GetState() {
  TDrawControllerState state;
  if (Screen && Screen->GetInited()) state.Include(dcs_Active);
  if (RefreshRequested || (Screen && Drawer)) state.Include(dcs_NeedPaint);
  // Reading the state consumes the request, so PaintPending has to be asked before this call.
  RefreshRequested = false;
  if (RenderLost) state.Include(dcs_Reinited);
  if (Drawer && Drawer->GetInited()) {
    state.Include(dcs_Inited);
    if (RenderLost) Log()->Str(u"TZylDrawController.GetState: Inited, not Reinited");
    // The loss is cleared only once the drawer is initialised. Until then dcs_Reinited is repeated
    // in each state, and the last one carries dcs_Inited as well.
    RenderLost = false;
  }
  return state;
}

bool TZylDrawController::Paint(TDrawItem* item, const TScreenState& state) {
  return Drawer ? Drawer->DrawItem(item, state) : false;
}

bool Engine_DesktopAlign() {
  return COMMANDS && COMMANDS->FindCommand(u"desktopalign");
}

bool Engine_CanResize() {
  return COMMANDS && COMMANDS->FindCommand(u"resize");
}

int32_t Engine_GetDisplayNumber() {
  TScreen* screen = Screen();
  const int32_t count = screen ? screen->GetMonitorsCount() : 0;
  int64_t index = -1;
  // With two monitors, "display 2" gives index 1, while 0 or 3 falls outside the range and leads
  // to the scan below.
  if (TCommand* display = COMMANDS ? COMMANDS->FindCommand(u"display") : nullptr)
    if (TCommandItem* value = display->GetCommand(0)) index = int64_t(value->ReadInteger(0)) - 1;
  if (index >= 0 && index < count) return int32_t(index);
  // Index 0 needs no test, being the answer when the scan finds nothing; with no monitors the loop
  // does not run.
  for (int32_t i = count - 1; i >= 1; --i)
    if (TScreenMonitor* m = screen->GetMonitor(i); m && m->GetPrimary()) return i;
  return 0;
}

}  // namespace orv
