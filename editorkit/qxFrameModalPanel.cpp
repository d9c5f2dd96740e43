/*
 * Adds up to two buttons to a caller's panel and turns their clicks, and an Escape heard at the
 * panel's root, into a result call. AfterConstruction fixes the order: create the buttons,
 * subscribe to events, set the captions, place the row. From then on EventProc drives the work: a
 * panel resize places the row again, and a click or key can lead to DoModalClick. Panel, root and
 * buttons are held by plain pointers, so event 0 from any of them must clear the matching one.
 */
#include "editorkit/qxFrameModalPanel.h"

#include <algorithm>
#include <cmath>

#include "editorkit/qxZylDialogTheme.h"
#include "foundation/qxLocal.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

namespace {

constexpr uint16_t kEscapeKey = 27;

}  // namespace

TModalFormHelper::TModalFormHelper(TFrameControl* panel, TBtnSet buttons)
    : fPanel(panel), FButtons(buttons) {}

// Captions are set before placement because RealignControls reads the button widths, and an
// automatically sized button can change width with its text.
void TModalFormHelper::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (fPanel && ALLOCFRAMEBUTTON) {
    if (FButtons.Contains(bsOk)) {
      TRef<TFrameButton> ok = ALLOCFRAMEBUTTON(fPanel->AddFrame(), u"");
      fOkButton = ok.Get();  // the panel's child list holds it
      if (fOkButton) {
        fOkButton->SetDefaulted(true);
        fOkButton->SetHSizeMode(CSM_AUTO);
      }
    }
    if (FButtons.Contains(bsCancel)) {
      TRef<TFrameButton> cancel = ALLOCFRAMEBUTTON(fPanel->AddFrame(), u"");
      fCancelButton = cancel.Get();
      if (fCancelButton) {
        fCancelButton->SetCancel(true);
        fCancelButton->SetHSizeMode(CSM_AUTO);
      }
    }
  }
  DoInitilization();
  DoLocalization();
  RealignControls();
}

void TModalFormHelper::DoInitilization() {
  if (!fPanel) return;
  fPanel->GetEvents()->AddEx({0, 8}, this);
  FRoot = fPanel->GetRoot();
  if (FRoot) FRoot->GetEvents()->AddEx({0, 15}, this);
  if (fOkButton) fOkButton->GetEvents()->AddEx({0, 13}, this);
  if (fCancelButton) fCancelButton->GetEvents()->AddEx({0, 13}, this);
}

std::u16string TModalFormHelper::GetLocalValue(const std::u16string& id, const std::u16string& def) {
  if (OnGetText) return OnGetText(id, def);
  return Lang(u"Common", id, def);
}

void TModalFormHelper::DoLocalization() {
  if (fOkButton)
    if (TFrameCaption* caption = fOkButton->GetCaption())
      caption->SetText(GetLocalValue(u"BtnOK_nohotkey", u"Ok"));
  if (fCancelButton)
    if (TFrameCaption* caption = fCancelButton->GetCaption())
      caption->SetText(GetLocalValue(u"BtnCancel_nohotkey", u"Cancel"));
}

int32_t TModalFormHelper::GetSpace() {
  double scale = 1;
  if (fPanel)
    if (TControlStyles* styles = fPanel->GetControlStyles()) scale = styles->ScaleX;
  // Truncated, not rounded: a spacing of 5 at scale 1.5 gives 7.
  return static_cast<int32_t>(std::trunc(CCTRLSPACE * scale));
}

// Works leftwards from the right edge. With a panel 300 wide, s 8, Cancel 75 and OK 60, Cancel
// lands at 217 and OK at 149; without Cancel, OK takes the edge place at 232.
void TModalFormHelper::RealignControls() {
  if (!fPanel) return;
  const int32_t s = GetSpace();
  int32_t x = fPanel->GetWidth() - s;
  if (fCancelButton) {
    x -= fCancelButton->GetWidth();
    fCancelButton->SetOrigin(x, GetVAlingCenter(fPanel, fCancelButton));
    x -= s;
  }
  if (fOkButton) {
    x -= fOkButton->GetWidth();
    fOkButton->SetOrigin(x, GetVAlingCenter(fPanel, fOkButton));
  }
}

int32_t TModalFormHelper::GetRequiredHeight() {
  const int32_t ok = fOkButton ? fOkButton->GetHeight() : 0;
  const int32_t cancel = fCancelButton ? fCancelButton->GetHeight() : 0;
  return std::max(ok, cancel) + 2 * GetSpace();
}

void TModalFormHelper::DoModalClick(bool cancel) {
  if (OnResult) OnResult(this, cancel ? 2 : 1);
}

void TModalFormHelper::DoKeyboard(TKeyboardData* key) {
  if (!key || key->Action != kDown || key->Key != kEscapeKey) return;
  // Set before the test below, so the key counts as used even when the Cancel button does the
  // reporting.
  key->Handled = true;
  // The window's button helper clicks an enabled Cancel button on the same unhandled Escape, and
  // that click reports Cancel; reporting here as well would tell the owner twice.
  if (fCancelButton && fCancelButton->GetCancel() && fCancelButton->GetEnabled() &&
      fCancelButton->ButtonHelper)
    return;
  DoModalClick(true);
}

void TModalFormHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  // The tests are independent rather than chained because the panel may itself be the root, and
  // then one event has to clear both pointers.
  if (eventID == 0) {
    if (sender == fPanel) fPanel = nullptr;
    if (sender == FRoot) FRoot = nullptr;
    if (sender == fOkButton) fOkButton = nullptr;
    if (sender == fCancelButton) fCancelButton = nullptr;
    return;
  }
  switch (eventID) {
    case 8:
      if (sender == fPanel) RealignControls();
      break;
    case 13:
      // The null test matters once a button has gone: its pointer is null then, and an event
      // without a sender would otherwise match it.
      if (sender && sender == fOkButton)
        DoModalClick(false);
      else if (sender && sender == fCancelButton)
        DoModalClick(true);
      break;
    case 15:
      DoKeyboard(dynamic_cast<TKeyboardData*>(data));
      break;
    default:
      break;
  }
}

}  // namespace orv
