#pragma once
// The OK/Cancel row of a modal window on any panel: the buttons at the panel's right edge (OK, then
// Cancel, s from the edge and s apart, s being the control spacing at the panel's horizontal scale,
// truncated), their captions from a text source or the language table, and a click or Escape
// reported to the owner's result handler as 1 (OK) or 2 (Cancel). It closes nothing itself: the
// handler decides. A subclass that adds controls to the row overrides DoLocalization and
// RealignControls and runs the inherited ones first. Main thread only.

#include <cstdint>
#include <string>

#include "app/qxEvents.h"
#include "foundation/qxSets.h"
#include "foundation/ziZevod.h"
#include "toolkit/qxDrawFrameUtils.h"

namespace orv {

class TFrameButton;
class TFrameControl;
class TModalFormHelper;

enum TBtnKind : uint8_t { bsOk, bsCancel };
using TBtnSet = TSet<TBtnKind, bsCancel + 1>;

// Result 1 for OK, 2 for Cancel.
using TModalResultEvent = TMethod<void(TModalFormHelper* sender, int32_t result)>;
using TModalTextEvent = TMethod<std::u16string(const std::u16string& id, const std::u16string& def)>;

class TModalFormHelper : public TEventHandler {
 public:
  TModalFormHelper(TFrameControl* panel, TBtnSet buttons);
  // Makes the buttons, listens, localises and places them (a subclass's overrides run).
  void AfterConstruction() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  virtual void DoLocalization();
  virtual void RealignControls();

  // The taller button plus twice the spacing.
  int32_t GetRequiredHeight();
  void DoModalClick(bool cancel);
  // Escape going down, with any modifiers: Cancel, and the key is handled.
  void DoKeyboard(TKeyboardData* key);
  // The text source's answer, else the language table's "Common" text.
  std::u16string GetLocalValue(const std::u16string& id, const std::u16string& def);
  // The spacing s in the panel's pixels.
  int32_t GetSpace();

  TFrameControl* fPanel;                  // not owned
  TFrameButton* fOkButton = nullptr;      // in the panel's tree; nil once it went
  TFrameButton* fCancelButton = nullptr;  // in the panel's tree; nil once it went
  TModalResultEvent OnResult;
  TModalTextEvent OnGetText;

 protected:
  void DoInitilization();

 private:
  TBtnSet FButtons;
  TFrameControl* FRoot = nullptr;  // whose unhandled keys the helper hears; not owned
};

}  // namespace orv
