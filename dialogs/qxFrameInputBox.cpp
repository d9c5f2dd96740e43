/*
 * Builds and runs a modal box that asks for one text, typed or chosen from a list, with OK and
 * Cancel. AllocInputBox makes the window, fills it through CreateControls and sizes it with
 * Realign; Execute then puts in the start value, shows the window and copies the text back if it
 * was accepted. The box and its window need each other, so whoever allocates a box must release
 * the two in the order ShowFrameInputBox uses.
 */
#include "dialogs/qxFrameInputBox.h"

#include "dialogs/qxFrameControlHelpers.h"
#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxFrameOptionsSimpleProps.h"
#include "dialogs/qxStdFrameEdit.h"
#include "foundation/qxGuards.h"
#include "foundation/qxLocal.h"

namespace orv {

const std::u16string DIALOGLNGSECTION = u"Common";

void TInputBoxFrame::Dispose() {
  // The box takes itself out of the event lists first, while List and ValueProp still lead to the
  // controls. The pointers are cleared only after the inherited Dispose.
  if (List && List->Panel && List->Panel->fEvents) List->Panel->GetEvents()->RemoveAll(this);
  if (ValueProp)
    if (auto* edit = dynamic_cast<TFrameEdit*>(ValueProp->GetCtrl());
        edit && edit->fEdit && edit->fEdit->fEvents)
      edit->fEdit->GetEvents()->RemoveAll(this);
  TFrameDialogForm::Dispose();
  List = nullptr;
  ValueProp = nullptr;
  OkButton = nullptr;
  CancelButton = nullptr;
}

void TInputBoxFrame::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameDialogForm::EventProc(sender, eventID, data);
  // Needed for the comparisons below as well: a button that could not be made is nil and would
  // match a nil sender.
  if (!sender) return;
  if (eventID == 1 && dynamic_cast<TFrameEditText*>(sender)) {
    if (OnTextChange) OnTextChange(this);
  } else if (eventID == 8 && List && sender == List->Panel) {
    List->Realign(0);
  } else if (eventID == 13 && FormServices) {
    // The buttons are told apart by pointer here, while the inherited handler goes by the standard
    // names.
    if (sender == OkButton)
      FormServices->CloseForm(true);
    else if (sender == CancelButton)
      FormServices->CloseForm(false);
  }
}

void TInputBoxFrame::CreateControls(bool combo, const std::u16string& items, const std::u16string& label,
                                    const std::u16string& okCaption, const std::u16string& cancelCaption,
                                    bool password) {
  TRef<TFrameOptionsList> list = AllocFrameOptionsList(this);
  if (!list) return;
  List = list.Get();
  List->Margins = Margins(IScaleX(15), IScaleY(15), IScaleX(15), IScaleY(15));
  TRef<TFrameAnchor> anchor = AllocAnchor(this, List, TSides{sLeft, sTop, sRight, sBottom});
  anchor->SetClient();
  // The list's tags take over the anchor, so it lives as long as they hold it.
  List->GetTags()->Add(anchor.Detach());

  List->GetFormat(0)->Clear();
  List->NewLine(0)->Add(&AllocPropCaption, label, u"");
  TOptionsLine* valueLine = List->NewLine(0);
  // Focus, password masking and the text change event are set up only for the plain edit. With a
  // list of items the password flag has no effect.
  if (combo) {
    ValueProp = valueLine->Add(&AllocPropComboBox, items, u"");
  } else {
    ValueProp = valueLine->Add(&AllocPropEdit, u"", u"");
    if (auto* edit = ValueProp ? dynamic_cast<TFrameEdit*>(ValueProp->GetCtrl()) : nullptr;
        edit && edit->fEdit) {
      edit->fEdit->SetFocus();
      if (password) edit->fEdit->SetPassChar(DEFPASSCHAR);
      edit->fEdit->GetEvents()->Add(1, this);
    }
  }
  List->Panel->GetEvents()->Add(8, this);

  TButtonsPanel* buttons = GetButtons();
  // OK must be added first: DoCheckEmptyStr takes item 0 for it. The captions arrive final, as
  // AddButton has no default for them.
  OkButton = buttons->AddButton(okCaption, u"", this);
  if (OkButton) OkButton->SetDefaulted(true);
  CancelButton = buttons->AddButton(cancelCaption, u"", this);
  if (CancelButton) CancelButton->SetCancel(true);
}

void TInputBoxFrame::Realign() {
  if (!List) return;
  const int32_t width = IScaleX(ValueProp && ValueProp->Caption ? 300 : 350);
  // Counts the button row as it stands, so the buttons must exist by now. A list of 90 above a row
  // of 51 makes the client area 141 high.
  const int32_t height = List->Realign(0) + GetButtons()->GetHeight();
  if (FormServices) FormServices->SetClientSize(width, height);
}

std::u16string TInputBoxFrame::GetText() {
  if (!ValueProp) return std::u16string();
  if (ValueProp->Caption) return ValueProp->Caption->GetText();
  return ValueProp->GetValue();
}

void TInputBoxFrame::SetText(const std::u16string& text) {
  if (!ValueProp) return;
  if (ValueProp->Caption) {
    ValueProp->Caption->SetText(text);
    return;
  }
  ValueProp->SetValue(text);
  // Selecting the start value lets the first key typed replace it.
  if (auto* edit = dynamic_cast<TFrameEdit*>(ValueProp->GetCtrl()); edit && edit->fEdit)
    edit->fEdit->SelectAll();
}

TOptionsProp* TInputBoxFrame::AddCheck(const std::u16string& caption) {
  if (!List) return nullptr;
  TOptionsProp* prop = List->NewLine(0)->Add(&AllocPropCheckBox, caption, u"");
  // The extra line makes the list higher, so the window has to be sized again.
  Realign();
  return prop;
}

bool TInputBoxFrame::Execute(TFormServices* owner, std::u16string& value, bool center) {
  // When the text already matches, nothing would be set and no change event would come, so
  // OnTextChange is called directly. With DoCheckEmptyStr as the handler, an empty start value
  // then disables OK before the window shows.
  if (GetText() != value)
    SetText(value);
  else if (OnTextChange)
    OnTextChange(this);
  if (!FormServices) return false;
  if (center) {
    // A missing or hidden owner gives no useful place, so the box goes to the middle of the
    // screen.
    if (owner && owner->GetVisible())
      FormServices->ToCenterOf(owner->GetBounds());
    else
      FormServices->ToScreenCenter();
  }
  const bool ok = FormServices->ShowModal(owner);
  // After a cancel the caller's value stays as it was.
  if (ok) value = GetText();
  return ok;
}

void TInputBoxFrame::DoCheckEmptyStr(TInputBoxFrame* sender) {
  if (!sender) return;
  TButtonsPanel* buttons = sender->GetButtons();
  // Only a text of length zero disables the button; a single space counts as text.
  if (buttons->GetCount() > 0) buttons->GetItem(0)->SetEnabled(!sender->GetText().empty());
}

// ---------------------------------------------------------------------------------------------
// Free functions

TRef<TInputBoxFrame> AllocInputBox(const std::u16string& caption, const std::u16string& label,
                                   const std::u16string& items, const std::u16string& okCaption,
                                   const std::u16string& cancelCaption, bool password) {
  const std::u16string ok = okCaption.empty() ? Lang(DIALOGLNGSECTION, u"BtnOk", u"Ok") : okCaption;
  const std::u16string cancel =
      cancelCaption.empty() ? Lang(DIALOGLNGSECTION, u"BtnCancel", u"Cancel") : cancelCaption;
  TRef<TFormServices> window = AllocFrameForm(ffs_Dialog, true);
  if (!window || !window->Root) return nullptr;
  // The window keeps the box after its modal run, so the text can still be read.
  window->FreeOnClose = false;
  TRef<TInputBoxFrame> box = New<TInputBoxFrame>(window->Root, true, true, true);
  // The box now holds its own window, so the caller has to take this reference out before letting
  // go of the box.
  box->Window = window;
  box->CreateControls(!items.empty(), items, label, ok, cancel, password);
  window->SetCaption(caption);
  box->Realign();
  return box;
}

bool ShowFrameInputBox(TFormServices* owner, std::u16string& value, const std::u16string& items,
                       const std::u16string& label, const std::u16string& caption,
                       const std::u16string& okCaption, const std::u16string& cancelCaption, bool password) {
  TRef<TInputBoxFrame> box = AllocInputBox(caption, label, items, okCaption, cancelCaption, password);
  if (!box) return false;
  auto release = MakeScopeGuard([&box] {
    // Runs after Execute has written the value. The window is moved to a local first, because the
    // box was built on its Root and must go before it; otherwise dropping the box could release
    // the window from within.
    TRef<TFormServices> window = std::move(box->Window);
    box = nullptr;
    window = nullptr;
  });
  return box->Execute(owner, value, true);
}

}  // namespace orv
