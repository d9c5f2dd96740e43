#pragma once
// The one-line input box: a modal dialog window asking for one line of text, laid out as an options
// list of a label line above a value line (an edit box, or a combo box of given items), with OK and
// Cancel below. The show's password prompt asks through it with a field that masks every character.
// OK (or Return) ends it true and hands back the text; Cancel, Escape and the window's close end it
// false and leave the value as it was.
//
// Main thread only.

#include <string>

#include "dialogs/qxFrameDialogForm.h"
#include "dialogs/qxFrameOptionsList.h"
#include "foundation/ziZevod.h"
#include "toolkit/qxFormServices.h"

namespace orv {

class TInputBoxFrame;

// The localisation section of the default button captions.
extern const std::u16string DIALOGLNGSECTION;  // "Common"

using TInputBoxTextChange = TMethod<void(TInputBoxFrame* sender)>;

class TInputBoxFrame : public TFrameDialogForm {
 public:
  using TFrameDialogForm::TFrameDialogForm;
  void Dispose() override;
  // The dialog's own handling; then the editor's change, the list panel's size and the clicks of OK
  // and Cancel.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  // The list with the label line and the value line (a combo box of Items with Combo, else an edit
  // box, masked with Password), then the OK (default) and Cancel buttons.
  void CreateControls(bool combo, const std::u16string& items, const std::u16string& label,
                      const std::u16string& okCaption, const std::u16string& cancelCaption, bool password);
  // The window's client area: 300 scaled pixels wide with a combo box, else 350; as high as the
  // list's content plus the buttons row.
  void Realign();
  // The combo box's caption, else the value.
  std::u16string GetText();
  // The combo box's caption, else the value; an edit box then selects all of it.
  void SetText(const std::u16string& text);
  // A new line with a check box carrying Caption.
  TOptionsProp* AddCheck(const std::u16string& caption);
  // Shows the text (or tells the text-change handler), centres the window on a visible Owner (else
  // the screen) when asked, and runs it modally; on true Value receives the text.
  bool Execute(TFormServices* owner, std::u16string& value, bool center);
  // A text-change handler that enables OK only while the text is not empty; not installed unless a
  // caller sets it as OnTextChange.
  void DoCheckEmptyStr(TInputBoxFrame* sender);

  TFrameOptionsList* List = nullptr;  // children of the box
  TOptionsProp* ValueProp = nullptr;
  TFrameButton* OkButton = nullptr;
  TFrameButton* CancelButton = nullptr;
  TInputBoxTextChange OnTextChange;
  // The box's window; the box lives on its root.
  TRef<TFormServices> Window;
};

// A box in a new dialog window; empty captions of the buttons take the "Common" section's "BtnOk"
// and "BtnCancel" texts. Nil without a window.
TRef<TInputBoxFrame> AllocInputBox(const std::u16string& caption, const std::u16string& label,
                                   const std::u16string& items, const std::u16string& okCaption,
                                   const std::u16string& cancelCaption, bool password);
// Asks for Value in a box (a combo box of Items separated by "|" when Items is not empty); true when
// confirmed, with Value the text entered; false leaves Value unchanged. The box's window is freed.
bool ShowFrameInputBox(TFormServices* owner, std::u16string& value, const std::u16string& items,
                       const std::u16string& label, const std::u16string& caption,
                       const std::u16string& okCaption, const std::u16string& cancelCaption, bool password);

}  // namespace orv
