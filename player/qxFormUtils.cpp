/*
 * Watches a window through its numbered events and polls the pointer by timer, and separately
 * saves and restores a window's placement. Both observers subscribe in AfterConstruction, which
 * has to run before they see an event, and dispatch in EventProc. They share one ending: event 0
 * or Dispose leads to ReleaseForm, which unsubscribes, clears Form and, for a self-owning object,
 * drops the reference it holds on itself. In the monitor, window events and timer ticks meet in
 * CheckMouseVis, which also starts, retimes and stops the timer. The helpers at the end centre
 * rectangles, format bounds and read the pointer.
 */
#include "player/qxFormUtils.h"

#include <algorithm>
#include <cstdlib>

#include "app/qxForms.h"
#include "app/wpScreen.h"
#include "foundation/qxByteStringLists.h"
#include "storage/qxIni.h"

namespace orv {

namespace {

constexpr int32_t kMouseCheckInterval = 20;
// A pointer that rests over the window is looked at less often: it leaves by moving, and a move over
// the window is an event that brings the short interval back.
constexpr int32_t kRestingMouseCheckInterval = 250;
// 50 unchanged checks at 20 ms make one second before polling slows down.
constexpr int32_t kMouseRestChecks = 50;
constexpr int32_t kFreezeMoveLimit = 4;

bool IsNormalState(const TQxForm* form) {
  const TQxFormState s = form->GetFormState();
  return !s.Contains(wfMinimized) && !s.Contains(wfMaximized);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMouseMonitor

TMouseMonitor::TMouseMonitor(TQxForm* form, bool ownsSelf) : Form(form), OwnsSelf(ownsSelf) {
  ORV_ASSERT(form, "TMouseMonitor needs a window");
}

void TMouseMonitor::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (!Form) return;
  // Each number subscribed here needs a case in EventProc, whose default branch asserts.
  Form->GetEvents()->AddEx({0, 4, 21, 6, 1, 2}, this);
  if (OwnsSelf) FSelf = TRef<TMouseMonitor>(this);
}

void TMouseMonitor::Dispose() {
  // Cleared first so that ReleaseForm does not drop the self reference while the object is already
  // being disposed.
  OwnsSelf = false;
  ReleaseForm();
  ReleaseTimerEvent(Timer);
  TEventHandler::Dispose();
}

void TMouseMonitor::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  switch (eventID) {
    case 0:
      ReleaseForm();
      break;
    case 1:
    case 2:
      if (OnFormActiveChange) OnFormActiveChange(this, eventID == 1);
      break;
    case 4:
      // Reported only once the window really has no capture left.
      if (Form && !Form->GetCaptured() && OnCaptureRelease) OnCaptureRelease(this);
      break;
    case 6:
      CheckMouseVis();
      break;
    case 21:
      // NoMouse silences this event alone; event 6 and the timer still run the check.
      if (!NoMouse) {
        CheckMouseVis();
        CheckMouseMove();
      }
      break;
    default:
      ORV_ASSERT_FAIL("TMouseMonitor: unexpected window event");
      break;
  }
}

void TMouseMonitor::ReleaseForm() {
  if (!Form) return;
  if (TEvents* events = Form->GetEvents()) events->RemoveAll(this);
  Form = nullptr;
  // With Form nil the pointer counts as outside, so a pending leave is still reported and the
  // timer stops.
  CheckMouseVis();
  // The window held the self-owning monitor through this reference; the monitor may go now.
  if (OwnsSelf) {
    // Moving the reference into a local empties FSelf before the count drops. The object may be
    // destroyed at the closing brace, so nothing after it may touch a member.
    TRef<TMouseMonitor> self = std::move(FSelf);
  }
}

void TMouseMonitor::SetOnMouseLeave(TNotifyEvent handler) {
  OnMouseLeave = handler;
  if (IsMouseInFormClientArea()) {
    // Set beforehand so the check sees no change and does not report an enter; it just starts the
    // timer that will notice the leave.
    MouseInside = true;
    CheckMouseVis();
  }
}

bool TMouseMonitor::IsMouseInFormClientArea() {
  return IsInFormClientArea(GetMouseScreenPos());
}

bool TMouseMonitor::IsInFormClientArea(const TPoint& screenPos) {
  if (!Form || !Form->GetVisible()) return false;
  const TPoint p = Form->ScreenToClient(screenPos);
  const TRect r = Form->GetClientRect();
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

void TMouseMonitor::DoMouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TMouseMonitor::DoMouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TMouseMonitor::CheckMouseVis() {
  // Runs on every check, including the one ReleaseForm makes after clearing Form, so a handler can
  // find Form nil.
  if (OnCheckCursor) OnCheckCursor(this);
  bool in = false;
  TPoint pointer{};
  // Without an enter or leave handler the pointer counts as outside and no timer runs; freezing is
  // then tested only when a window event brings a check.
  if (OnMouseEnter || OnMouseLeave) {
    // Asked of the desktop once for both questions below.
    pointer = GetMouseScreenPos();
    in = IsInFormClientArea(pointer);
    if (in != MouseInside) {
      // Stored before the handlers run, so a check started from inside one does not report the
      // same change again.
      MouseInside = in;
      if (in)
        DoMouseEnter();
      else
        DoMouseLeave();
    }
  }
  if (in) {
    FRestChecks = pointer.X == FCheckPos.X && pointer.Y == FCheckPos.Y ? FRestChecks + 1 : 0;
    FCheckPos = pointer;
    const int32_t interval =
        FRestChecks >= kMouseRestChecks ? kRestingMouseCheckInterval : kMouseCheckInterval;
    // A changed interval needs a new timer: the old one is released here and the next test creates
    // its replacement.
    if (Timer && interval != FTimerInterval) ReleaseTimerEvent(Timer);
    if (!Timer) {
      Timer = CreateTimerEvent(TTimerProc::Of<&TMouseMonitor::OnTimer>(this), interval, 0);
      FTimerInterval = interval;
    }
  } else {
    ReleaseTimerEvent(Timer);
  }
  // Subtracting before the signed cast keeps the elapsed time right across a wrap of the 32-bit
  // clock: 0x10 after 0xFFFFFFF0 gives 32.
  if (FreezeInterval >= 1 && int32_t(AppTimeGetTime() - LastMoveTime) > FreezeInterval) SetMouseFreezed(true);
}

void TMouseMonitor::SetMouseFreezed(bool value) {
  // Time and position restart even when the state stays the same; SetMouseFreezeInterval relies on
  // this.
  LastMoveTime = AppTimeGetTime();
  LastMousePos = GetMouseScreenPos();
  if (value == Freezed) return;
  Freezed = value;
  if (OnMouseFreezedChange) OnMouseFreezedChange(this);
}

void TMouseMonitor::CheckMouseMove() {
  if (FreezeInterval == 0) return;
  const TPoint p = GetMouseScreenPos();
  // Widened because the starting position is -2147483647: a pointer at 100 is 2147483747 away, too
  // much for 32 bits.
  const int64_t dx = std::llabs(int64_t(p.X) - LastMousePos.X);
  const int64_t dy = std::llabs(int64_t(p.Y) - LastMousePos.Y);
  // Distance counts from the last SetMouseFreezed, not the last event, so two slow steps of 3
  // pixels add up to 6 and count as a move.
  if (dx <= kFreezeMoveLimit && dy <= kFreezeMoveLimit) return;
  SetMouseFreezed(false);
}

void TMouseMonitor::SetMouseFreezeInterval(int32_t interval) {
  interval = std::max(interval, 0);
  if (interval == FreezeInterval) return;
  FreezeInterval = interval;
  // Passing the current state restarts the countdown without calling the change handler.
  SetMouseFreezed(Freezed);
}

// ---------------------------------------------------------------------------------------------
// TFormBoundsSaver

TFormBoundsSaver::TFormBoundsSaver(TQxForm* form, TIniList* ini, bool ownsSelf)
    : Form(form), Ini(ini), OwnsSelf(ownsSelf) {
  ORV_ASSERT(form, "TFormBoundsSaver needs a window");
  ORV_ASSERT(ini, "TFormBoundsSaver needs its items");
}

void TFormBoundsSaver::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (!Form || !Ini) {
    // Makes ReleaseForm return early, before it would use the absent Ini.
    Form = nullptr;
    return;
  }
  Form->GetEvents()->AddEx({0, 7, 8, 11}, this);
  const TCommaList bounds = GetCommaList(Ini->FindIdent(u"bounds"), ',');
  if (bounds.GetCount() == 4)
    Form->SetBounds(bounds.ToInt(0, 0), bounds.ToInt(1, 0), bounds.ToInt(2, 0), bounds.ToInt(3, 0));
  // Comes after the bounds, so the window has its normal placement before it is maximised.
  if (Ini->GetBool(u"maximized", false)) Form->SetFormState(TQxFormState{wfMaximized});
  UpdateSize();
  if (OwnsSelf) FSelf = TRef<TFormBoundsSaver>(this);
}

void TFormBoundsSaver::Dispose() {
  OwnsSelf = false;
  ReleaseForm();
  TEventHandler::Dispose();
}

void TFormBoundsSaver::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  switch (eventID) {
    case 0:
      ReleaseForm();
      break;
    case 7:
    case 8:
      UpdateSize();
      break;
    // Subscribed but needs no action; the case keeps it out of the assertion below.
    case 11:
      break;
    default:
      ORV_ASSERT_FAIL("TFormBoundsSaver: unexpected window event");
      break;
  }
}

void TFormBoundsSaver::ReleaseForm() {
  if (!Form) return;
  if (TEvents* events = Form->GetEvents()) events->RemoveAll(this);
  // Both items are written while Form is still set, since the maximised state is read from the
  // window.
  Ini->SetString(u"bounds", BoundsToStr(NormalBounds));
  Ini->SetString(u"maximized", Form->GetFormState().Contains(wfMaximized) ? u"1" : u"0");
  Form = nullptr;
  if (OwnsSelf) {
    TRef<TFormBoundsSaver> self = std::move(FSelf);
  }
}

void TFormBoundsSaver::UpdateSize() {
  // Skipping the other states keeps the last normal rectangle, so a window closed while maximised
  // saves the size it would return to.
  if (Form && IsNormalState(Form)) NormalBounds = Form->GetBoundsRect();
}

void TFormBoundsSaver::SetUndefinedBounds(const TRect& r) {
  const bool empty = !(NormalBounds.Left < NormalBounds.Right && NormalBounds.Top < NormalBounds.Bottom);
  if (empty && Form) Form->SetBoundsRect(r);
}

// ---------------------------------------------------------------------------------------------
// Placement

TRect GetCentralPlacement(int32_t width, int32_t height, const TRect& r, bool clip) {
  // Summed in 64 bits so large coordinates cannot overflow. Width 800 in 0..1920 gives (0 + 1920 -
  // 800) / 2 = 560.
  const int32_t left = static_cast<int32_t>((int64_t(r.Left) + r.Right - width) / 2);
  const int32_t top = static_cast<int32_t>((int64_t(r.Top) + r.Bottom - height) / 2);
  TRect result{left, top, static_cast<int32_t>(int64_t(left) + width),
               static_cast<int32_t>(int64_t(top) + height)};
  if (!clip) return result;
  // A rectangle wider than R shrinks to it: width 800 in 100..500 spans -100..700 and is cut to
  // 100..500.
  result = TRect{std::max(result.Left, r.Left), std::max(result.Top, r.Top), std::min(result.Right, r.Right),
                 std::min(result.Bottom, r.Bottom)};
  // An empty R, or a width or height of zero or less, ends here as EMPTYRECT.
  return result.Left < result.Right && result.Top < result.Bottom ? result : EMPTYRECT;
}

std::u16string BoundsToStr(const TRect& r) {
  // Writes sizes rather than right and bottom edges, in the order TFormBoundsSaver reads back:
  // 100, 50, 900, 650 becomes "100,50,800,600".
  return Int64ToStr(r.Left) + u"," + Int64ToStr(r.Top) + u"," + Int64ToStr(int64_t(r.Right) - r.Left) + u"," +
         Int64ToStr(int64_t(r.Bottom) - r.Top);
}

TPoint GetMouseScreenPos() {
  return Screen()->GetMousePos();
}

}  // namespace orv
