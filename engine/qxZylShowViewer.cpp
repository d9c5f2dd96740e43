/*
 * Joins a window, a playback engine and a play animator into one control. Open creates the engine
 * if needed, places the window through the same event path the engine uses, and hands the engine
 * private copies of its input. On an animator turn DoTimeDraw steps the engine, which calls
 * PaintTurn for a changed picture, and the paint reaches DoPaint3D, where the engine draws. A
 * paused show lives on pulses instead: DoAnimate asks for further ones as long as the engine needs
 * them. Playback requests made before an engine exists are ignored, but settings are stored and
 * applied in Init.
 */
#include "engine/qxZylShowViewer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/qxApplication.h"
#include "app/wpScreen.h"
#include "engine/qxZylEngineUtils2.h"
#include "foundation/qxGuards.h"
#include "toolkit/qxDrawFormServices.h"

namespace orv {

namespace {

constexpr int32_t kDefWidth = 640, kDefHeight = 480;

TFrameControl* HostOf(TFormServices* services) {
  ORV_ASSERT(services != nullptr, "TZylShowViewer: no form services");
  return services ? services->Root : nullptr;
}

int32_t Width(const TRect& r) {
  return r.Right - r.Left;
}
int32_t Height(const TRect& r) {
  return r.Bottom - r.Top;
}

// A rectangle of Width x Height centred in Area (the divisions truncate toward zero).
TRect CentredIn(const TRect& area, int32_t width, int32_t height) {
  // An area from 0 to 1920 and a width of 640 give left = 640; a width of 2000 gives -40, so an
  // oversized rectangle overhangs both sides equally.
  const int32_t left = (area.Left + area.Right - width) / 2;
  const int32_t top = (area.Top + area.Bottom - height) / 2;
  return TRect{left, top, left + width, top + height};
}

}  // namespace

TRect ShowWindowRect(const TRect& desk, TSize size, const TSize& frame) {
  // A show without a usable size gets the size a show without window keys gets.
  if (size.cx <= 0) size.cx = kDefWidth;
  if (size.cy <= 0) size.cy = kDefHeight;
  TSize outer{size.cx + frame.cx, size.cy + frame.cy};
  const int32_t roomW = Width(desk) - frame.cx, roomH = Height(desk) - frame.cy;
  // If the frame leaves no room there is no positive scale, and the unscaled size is kept.
  if ((outer.cx > Width(desk) || outer.cy > Height(desk)) && roomW > 0 && roomH > 0) {
    // The smaller ratio fits both directions, and since one side overflows it is below 1. A 1920 x
    // 1080 show on a 1366 x 768 desk with a 16 x 39 frame has 1350 x 729 of room: k = 729 / 1080 =
    // 0.675, the picture becomes 1296 x 729 and the outer size 1312 x 768.
    const double k = std::min(double(roomH) / size.cy, double(roomW) / size.cx);
    // Halves go to the even neighbour (the default rounding mode).
    outer = TSize{int32_t(std::nearbyint(size.cx * k)) + frame.cx,
                  int32_t(std::nearbyint(size.cy * k)) + frame.cy};
  }
  return CentredIn(desk, outer.cx, outer.cy);
}

// ---------------------------------------------------------------------------------------------
// Creation and teardown

TZylShowViewer::TZylShowViewer(TFormServices* formServices)
    : TFrame3DPanel(HostOf(formServices), true, false, true) {
  Paused = true;
  Animator = New<TPlayAnimator>(formServices, nullptr);
  Animator->OnTime = TAnimatorTimeProc::Of<&TZylShowViewer::DoTimeDraw>(this);
  Animator->OnQuiet = TAnimatorQuietProc::Of<&TZylShowViewer::IsQuiet>(this);
}

void TZylShowViewer::Dispose() {
  // Animator turns call into the engine, so they are stopped before it is released; clearing the
  // callbacks then removes the animator's pointers to this viewer.
  if (Animator) Animator->SetPaused(true);
  Engine.Reset();
  if (Animator) {
    Animator->OnTime = {};
    Animator->OnQuiet = {};
  }
  Animator.Reset();
  TFrame3DPanel::Dispose();
}

// ---------------------------------------------------------------------------------------------
// Opening, pause and position

void TZylShowViewer::Open(TFileAccessor* accessor, TIniFile* ini, int32_t position) {
  // Keeps Realign from sizing the overlay until PlaceWindow, reached through Init, has placed the
  // window and cleared the flag.
  Opening = true;
  Init(ini);
  if (!Engine || !ini) {
    ORV_ASSERT(ini != nullptr, "TZylShowViewer: no project to open");
    return;
  }
  // The engine reads its files and its tree on threads of its own: it gets copies of both. A viewer
  // handed no accessor plays from the disk.
  TRef<TFileAccessor> own = accessor ? accessor->Duplicate() : AllocRealFileAccessor();
  TRef<TIniFile> copy = New<TIniFile>();
  copy->Assign(ini);
  // Changes made here stay out of the caller's tree. This must come before the call below, which
  // gives the copy away.
  DoSourceUpdate(copy.Get());
  Engine->Open(own.Get(), std::move(copy), TShowSourceKind::Plays, position);
}

void TZylShowViewer::Init(TIniFile* ini) {
  if (!Engine) {
    Engine = New<TZylEngine>(App, GetScreen(), true);
    Engine->OnRefresh = TNotifyEvent::Of<&TZylShowViewer::DoRefresh3D>(this);
    Engine->OnFirstDraw = TNotifyEvent::Of<&TZylShowViewer::DoFirstDraw>(this);
    Engine->OnChangePos = TChangePosEvent::Of<&TZylShowViewer::DoChangePos>(this);
    Engine->OnEvent = TZylEvent::Of<&TZylShowViewer::DoCallback>(this);
    // The setters can only store their values while there is no engine, so both are handed over
    // here; Realign does the same for the viewer's size.
    SetHiderColor(HiderColor);
    Engine->EnabledRepStop = EnabledRepStop;
    Realign();
  }
  if (!ini) return;
  // The window is placed at once, before the engine's own window-mode event of this open arrives.
  int32_t width, height, mode;
  // A missing key means full screen. With opt_scr_full = 0 and no other keys the result is 640 x
  // 480 in mode 2.
  if (ini->ReadInteger(u"Main", u"opt_scr_full", 1) == 1) {
    const TSize screen = Screen()->GetScreenSize();
    width = screen.cx;
    height = screen.cy;
    mode = 0;
  } else {
    width = ini->ReadInteger(u"Main", u"opt_scr_width", kDefWidth);
    height = ini->ReadInteger(u"Main", u"opt_scr_height", kDefHeight);
    mode = ini->ReadBool(u"Main", u"opt_withoutborder", true) ? 2 : 1;
  }
  TRef<TZylEventData> event =
      New<TZylEventData>(uint32_t(zev_WindowMode), std::vector<int32_t>{width, height, mode}, nullptr, false);
  DoCallback(Engine.Get(), event.Get());
}

void TZylShowViewer::SetPause(bool value) {
  if (value == Paused || !Engine) return;
  Paused = value;
  Engine->SetPaused(value);
  Animator->SetPaused(value);
  Refresh();
  PerformAnimateInPause();
}

void TZylShowViewer::SetPosition(int32_t position) {
  if (position < 0 || !Engine) return;
  Engine->SetPosition(position);
  // Set at once, so GetPosition gives the new value before the engine reports back through
  // DoChangePos.
  Position = position;
  CheckPreloaded(false);
}

void TZylShowViewer::SetPosition(int32_t position, bool pause) {
  // The position goes first, so a resumed show starts from it. A negative position is ignored, but
  // the pause state still changes.
  SetPosition(position);
  SetPause(pause);
}

void TZylShowViewer::SetEnabledRepStop(bool value) {
  if (value == EnabledRepStop) return;
  EnabledRepStop = value;
  if (Engine) Engine->EnabledRepStop = value;
}

void TZylShowViewer::SetHiderColor(const TFColor& color) {
  HiderColor = color;
  if (Engine && Engine->GetRootItem()) Engine->GetRootItem()->HiderColor = color;
}

// ---------------------------------------------------------------------------------------------
// Requests and input for the engine

bool TZylShowViewer::ProcessMouse(TShiftState shift, int32_t x, int32_t y, int32_t button,
                                  TMouseAction action) {
  if (!Engine) return false;
  return ProcessMouseEx(shift, x, y, button, action, TZylActionInfo{});
}

bool TZylShowViewer::ProcessMouseEx(TShiftState shift, int32_t x, int32_t y, int32_t button,
                                    TMouseAction action, const TZylActionInfo& mappedAction) {
  if (!Engine) return false;
  Engine->PerformMouse(mappedAction, TMouseStore{shift, TPoint{x, y}, button, action});
  PerformAnimateInPause();
  return Engine->IsMouseOver();
}

void TZylShowViewer::PostHelp() {
  if (Engine) Engine->PostRequest(zev_Help);
}

void TZylShowViewer::PostCloseDialog() {
  if (Engine) Engine->PostRequest(zev_CloseDialog);
}

void TZylShowViewer::AsyncGetSnapshot() {
  if (Engine) Engine->PostRequest(zev_SnapshotRequest);
}

// ---------------------------------------------------------------------------------------------
// Engine events

void TZylShowViewer::DoFirstDraw(TRefObject*) {
  if (FormServices && !FormServices->GetVisible()) FormServices->Show();
}

void TZylShowViewer::DoChangePos(TCustomZylEngine*, int32_t position, int32_t length, bool ended) {
  // Stored before the handler runs, so a handler that asks the viewer sees the new values.
  Position = position;
  Length = length;
  if (OnChangePos) OnChangePos(this, position, ended);
}

void TZylShowViewer::DoCallback(TCustomZylEngine*, TZylEventData* event) {
  if (!event) return;
  const std::vector<int32_t>& ints = event->Ints;
  // Missing integers read as 0: a window-mode event with just {800, 600} would count as mode 0,
  // full screen.
  auto at = [&](size_t i) { return i < ints.size() ? ints[i] : 0; };
  switch (event->ID) {
    case zev_Action:
      if (OnAction) {
        TZylActionInfo info{TZylAction(at(0)), at(1), {}};
        if (auto* param = dynamic_cast<TStrValue*>(event->Obj.Get())) info.Param = param->Value;
        OnAction(this, info);
      }
      break;
    case zev_Snapshot:
      if (OnSnapshot) OnSnapshot(this, dynamic_cast<TImage*>(event->Obj.Get()));
      break;
    case zev_WindowMode:
      PlaceWindow(at(0), at(1), at(2));
      break;
    default:
      break;
  }
}

void TZylShowViewer::PlaceWindow(int32_t width, int32_t height, int32_t mode) {
  auto* services = dynamic_cast<TDrawFormServices*>(FormServices);
  TServiceForm* form = services ? services->GetForm() : nullptr;
  // Runs on each way out, also without form services. Opening is cleared first because Realign
  // skips the overlay while it is set.
  const auto done = MakeScopeGuard([this] {
    Opening = false;
    Realign();
  });
  if (!FormServices) return;
  const bool border = mode == 1;
  TScreen* screen = Screen();
  TRect desk = screen->GetDesktopWindowRect();
  // Full screen takes the whole display; a window stays within the part the desktop's panels leave.
  if (!Engine_DesktopAlign())
    if (TScreenMonitor* monitor = screen->GetMonitor(Engine_GetDisplayNumber()))
      desk = mode == 0 ? monitor->GetBoundsRect() : monitor->GetWorkAreaRect();
  const TSize size = mode == 0 ? TSize{Width(desk), Height(desk)} : TSize{width, height};
  TSize frame{0, 0};
  if (mode != 0) {
    // A window manager may frame a window without border all the same (twm does): the frame it has
    // counts for either style.
    FormServices->SetFullScreen(false);
    if (form) {
      // The style is set before measuring, because the frame depends on it. Outer bounds of 816 x
      // 639 with a client area of 800 x 600 give a frame of 16 x 39.
      form->SetFormStyle(border ? fsNormal : fsClear);
      const TRect bounds = FormServices->GetBoundsRect();
      const TSize client = form->GetClientSize();
      frame = TSize{std::max(Width(bounds) - client.cx, 0), std::max(Height(bounds) - client.cy, 0)};
    }
  }
  // For full screen the size is that of desk and the frame is zero, so r is desk itself.
  const TRect r = ShowWindowRect(desk, size, frame);
  if (mode != 0) {
    FormServices->SetFullScreen(false);
    if (form) form->SetFormStyle(border ? fsNormal : fsClear);
    FormServices->SetBoundsRect(r);
    return;
  }
  // Full screen goes to the monitor the window is on: a window elsewhere moves to the target first.
  const TRect bounds = FormServices->GetBoundsRect();
  // A partial overlap counts as being there; otherwise the window keeps its size and is centred in
  // the target.
  if (!IsIntersectRect(bounds, r)) {
    FormServices->SetFullScreen(false);
    FormServices->SetBoundsRect(CentredIn(r, Width(bounds), Height(bounds)));
  }
  FormServices->SetFullScreen(true);
}

void TZylShowViewer::Realign() {
  if (!Engine || !Engine->GetDrawController()) return;
  TFrameControl* root = GetRootControl(this);
  const TPoint origin = ClientToAbsolute(0, 0);
  const TPoint rootOrigin = root ? root->ClientToAbsolute(0, 0) : TPoint{0, 0};
  // The drawing rectangle is relative to the root control: a viewer at (110, 70) under a root at
  // (100, 50) gets left 10 and top 20.
  const int32_t left = origin.X - rootOrigin.X, top = origin.Y - rootOrigin.Y;
  Engine->GetDrawController()->SetDrawRect(TRect{left, top, left + GetWidth(), top + GetHeight()});
  if (TThirdSlide* overlay = Engine->GetOverlay(); overlay && !Opening)
    overlay->SetSize(TSize{GetWidth(), GetHeight()}, IsCommandCover,
                     FormServices && FormServices->GetFullScreen());
}

void TZylShowViewer::DoRefresh3D(TRefObject*) {
  Refresh();
  if (FormServices) FormServices->Update();
}

bool TZylShowViewer::DoTimeDraw(double, bool) {
  return Engine && Engine->StepFrame(TNotifyEvent::Of<&TZylShowViewer::PaintTurn>(this));
}

bool TZylShowViewer::IsQuiet() {
  return Engine && Engine->IsQuiet();
}

void TZylShowViewer::PaintTurn(TRefObject*) {
  Refresh();
  if (FormServices) FormServices->Update();
}

// ---------------------------------------------------------------------------------------------
// Painting and animation

void TZylShowViewer::DoPaint(TDrawSurface* surface) {
  // A later Open does not reset the count, so the two skipped paints happen once in the viewer's
  // life.
  ++PaintCount;
  // The first frames come from animation turns, once the window has settled.
  if (PaintCount <= 2) {
    PulseAnimate();
    return;
  }
  TFrame3DPanel::DoPaint(surface);
}

void TZylShowViewer::DoPaint3D(T3DScreen* screen, const TRect& rect, const TRect& clip) {
  TFrame3DPanel::DoPaint3D(screen, rect, clip);
  // Inside the paint of an animation turn the engine draws the frame its step prepared and takes no
  // device refresh from it; any other paint was caused by the window (exposed, resized).
  if (Engine) Engine->DirectUpdate(true);
}

void TZylShowViewer::DoAnimate() {
  TFrame3DPanel::DoAnimate();
  PerformAnimateInPause();
  if (WaitPreload) CheckPreloaded(true);
  // Brings about the paint requests that DoPaint skips, so that the third one can draw.
  if (PaintCount < 2) Refresh();
}

void TZylShowViewer::PerformAnimateInPause() {
  if (!Paused || !Engine || !Engine->NeedCheck()) return;
  // A paused show keeps animating its navigation panel until the panel has faded out.
  if (Engine->NeedDraw()) Refresh();
  // The pulse comes back here through DoAnimate, so the chain runs until NeedCheck says no or the
  // show resumes.
  PulseAnimate();
}

void TZylShowViewer::CheckPreloaded(bool refresh) {
  // The wait is decided afresh on each call: a resumed show drops it, and while slides are still
  // loading it is set again for the next DoAnimate.
  WaitPreload = false;
  if (!Paused || !Engine) return;
  if (!Engine->ReadyPreload()) {
    WaitPreload = true;
    PulseAnimate();
  } else if (refresh) {
    Refresh();
  }
}

void TZylShowViewer::DoAfterSetSize() {
  Realign();
  TFrame3DPanel::DoAfterSetSize();
}

// ---------------------------------------------------------------------------------------------
// Input

void TZylShowViewer::DoKeyboard(TKeyboardData* key) {
  if (OnKey) {
    // The handler works on a copy and may replace the code, not just clear it. The base class gets
    // the key in either case, with the changed code.
    uint16_t code = key->Key;
    OnKey(key->Shift, code, key->Action);
    key->Key = code;
    if (code == 0) key->Handled = true;
  }
  TFrame3DPanel::DoKeyboard(key);
}

void TZylShowViewer::DoMouse(qxDrawFrameUtils::TMouseData* mouse) {
  if (mouse->Action == mWheel && mouse->Wheel.Delta() != 0) {
    if (OnWheel) OnWheel(mouse->Shift, mouse->Pos.X, mouse->Pos.Y, mouse->Wheel.Delta());
  } else if (OnMouse) {
    OnMouse(mouse->Shift, mouse->Pos.X, mouse->Pos.Y, mouse->Button, mouse->Action);
  }
  TFrame3DPanel::DoMouse(mouse);
  // Set after the base class has run, so the viewer's cursor wins over one stored there.
  mouse->Cursor = Cursor;
}

}  // namespace orv
