#pragma once
// The window position of a form as a short text ("left,top,width,height,maximised", e.g.
// "120,80,800,600,0"), so that a window can reopen where the user left it. TFormPosHelper lives in
// the form's owned objects and follows its bounds and state; it remembers the normal (not
// maximised) bounds.

#include "app/qxEvents.h"
#include "app/qxForms.h"
#include "foundation/qxByteString.h"

namespace orv {

class TFormPosHelper : public TEventHandler {
 public:
  explicit TFormPosHelper(TQxForm* form);
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  TByteString GetFormPosStr() const;
  void SetFormPosStr(const TByteString& s);

  TQxForm* Form;  // nil after the form went
  TRect NormalBounds{0, 0, 0, 0};
  TQxFormState LastState;
};

// The form's helper, made and added to its owned objects on first use.
TFormPosHelper* GetFormPosHelper(TQxForm* form);

}  // namespace orv
