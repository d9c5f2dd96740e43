/*
 * Keeps the placement a form returns to when it leaves the maximised state, and turns it into text
 * and back. GetFormPosHelper attaches one helper to a form on demand; from then on the form's
 * events reach EventProc, which refreshes NormalBounds while the form is not maximised. The two
 * text methods work on those same fields, so text taken from a maximised form still carries its
 * normal bounds.
 */
#include "app/qxFormsUtils.h"

#include "app/wpScreen.h"
#include "foundation/qxByteStringLists.h"

namespace orv {

TFormPosHelper::TFormPosHelper(TQxForm* form) : Form(form) {
  ORV_ASSERT(form != nullptr, "qxFormsUtils");
  if (!form) return;
  NormalBounds = form->GetBoundsRect();
  LastState = form->GetFormState();
  form->GetEvents()->AddEx({FORM_EVENT_DESTROY, fnePosChanged + 1, fneSizeChanged + 1, fneStateChanged + 1},
                           this);
}

void TFormPosHelper::Dispose() {
  Form = nullptr;
  TEventHandler::Dispose();
}

void TFormPosHelper::EventProc(TRefObject*, int32_t eventID, TRefObject*) {
  if (eventID == FORM_EVENT_DESTROY) Form = nullptr;
  if (!Form) return;
  const TQxFormState s = Form->GetFormState();
  // LastState is updated further down, and on state events alone, so it still says maximised when
  // the form has just left that state; that difference triggers putting the remembered bounds
  // back.
  if (!s.Contains(wfMaximized) && LastState.Contains(wfMaximized)) Form->SetBoundsRect(NormalBounds);
  if (eventID == fneStateChanged + 1) LastState = s;
  if (s.Contains(wfMaximized)) return;
  NormalBounds = Form->GetBoundsRect();
}

TByteString TFormPosHelper::GetFormPosStr() const {
  const TRect r =
      (!Form || Form->GetFormState().Contains(wfMaximized)) ? NormalBounds : Form->GetBoundsRect();
  const int32_t values[5] = {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top,
                             LastState.Contains(wfMaximized) ? 1 : 0};
  return IntListToByteString(values, 0, 5, ',');
}

void TFormPosHelper::SetFormPosStr(const TByteString& s) {
  TRect r = (!Form || Form->GetFormState().Contains(wfMaximized)) ? NormalBounds : Form->GetBoundsRect();
  const TCommaList items = CommaList(s, ',');
  // The current rectangle supplies the fallback numbers. "120,80,800,600,0" becomes left 120, top
  // 80, right 920, bottom 680.
  const int32_t height = items.ToInt(3, r.Bottom - r.Top);
  const int32_t width = items.ToInt(2, r.Right - r.Left);
  const int32_t top = items.ToInt(1, r.Top);
  const int32_t left = items.ToInt(0, r.Left);
  r = TRect{left, top, left + width, top + height};
  if (Form) {
    TRef<TQxForm> hold(Form);
    TQxFormState state = Form->GetFormState();
    if (items.GetItem(4) == u"1") {
      Form->SetBoundsRect(Screen()->GetWorkArea());
      state.Include(wfMaximized);
      Form->SetFormState(state);
    } else {
      state.Exclude(wfMaximized);
      Form->SetFormState(state);
      Form->SetBoundsRect(r);
    }
  }
  // Assigned last because the setters above can re-enter EventProc, which would leave an interim
  // rectangle in NormalBounds.
  NormalBounds = r;
}

TFormPosHelper* GetFormPosHelper(TQxForm* form) {
  if (!form) return nullptr;
  for (const TRef<TRefObject>& o : form->OwnedObjects()) {
    if (auto* h = dynamic_cast<TFormPosHelper*>(o.Get())) return h;
  }
  TRef<TFormPosHelper> h = New<TFormPosHelper>(form);
  form->OwnedObjects().push_back(h);
  return h.Get();
}

}  // namespace orv
