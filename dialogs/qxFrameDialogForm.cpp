/*
 * Lays out a dialog as a content container above a button row, and turns clicks on the two
 * standard buttons into the window's result. The form makes each part when it is first asked for
 * and passes itself as click handler when it adds a standard button. Adding a button runs the
 * panel's DoChange, whose OnChange leads back to the form's Realign, so the container gives up
 * height as the row grows. A later click reaches the form's EventProc, which picks the result by
 * the button's name.
 */
#include "dialogs/qxFrameDialogForm.h"

#include <algorithm>

#include "foundation/qxLocal.h"
#include "toolkit/qxFrameControlStyles.h"

namespace orv {

const std::u16string DLG_OK_BTN_NAME = u"{BCE04BDD-5BD4-4F17-84A8-57933FAF6C5A}";
const std::u16string DLG_CANCEL_BTN_NAME = u"{11B26CFF-2F32-4603-BE9D-78D2CAFB49BB}";

// ---------------------------------------------------------------------------------------------
// TButtonsPanel

TButtonsPanel::TButtonsPanel(TDrawFrame* frame) : TFramePanel(frame) {
  // The orv:: prefix is needed because the plain name would find the Margins member inside the
  // class.
  Margins = orv::Margins(IScaleX(10), IScaleY(13), IScaleX(10), IScaleY(13));
  Spacing = IScaleX(8);
}

void TButtonsPanel::DoAfterSetSize() {
  Realign();
  TFramePanel::DoAfterSetSize();
}

void TButtonsPanel::DoChange(TRefObject* data) {
  if (OnChange) OnChange(this);
  TFramePanel::DoChange(data);
}

int32_t TButtonsPanel::GetRequiredWidth() {
  if (FCount == 0) return 0;
  int32_t width = Margins.Left + Margins.Right + (FCount - 1) * Spacing;
  for (int32_t i = 0; i < FCount; ++i) width += FButtons[size_t(i)]->GetWidth();
  return width;
}

int32_t TButtonsPanel::GetRequiredHeight(int32_t) {
  if (FCount == 0) return 0;
  int32_t tallest = 0;
  for (int32_t i = 0; i < FCount; ++i) tallest = std::max(tallest, FButtons[size_t(i)]->GetHeight());
  return tallest + Margins.Top + Margins.Bottom;
}

// The index is tested against FCount and not the vector's size, because slots past the count are
// spare and hold nil.
TFrameButton* TButtonsPanel::GetItem(int32_t index) const {
  return index >= 0 && index < FCount ? FButtons[size_t(index)] : nullptr;
}

int32_t TButtonsPanel::AllocIndex() {
  // The fifth button finds the count at 4 and grows the vector to 8. The caller must fill the
  // returned slot at once, since the layout loops use the slots below FCount without a nil test.
  if (FCount >= static_cast<int32_t>(FButtons.size()))
    FButtons.resize(FButtons.empty() ? 4 : FButtons.size() * 2);
  return FCount++;
}

TFrameButton* TButtonsPanel::AddButton(const std::u16string& caption, const std::u16string& name,
                                       TEventHandler* handler) {
  if (!ALLOCFRAMEBUTTON) return nullptr;
  TRef<TFrameButton> button = ALLOCFRAMEBUTTON(AddFrame(), name);
  if (!button) return nullptr;
  button->SetName(name);
  button->GetCaption()->SetText(caption);
  if (handler) button->GetEvents()->Add(13, handler);
  // Stored before DoChange, so that the layout it sets off already measures the new button. The
  // panel has no way to take a pointer out again, so a button must live as long as the panel.
  FButtons[size_t(AllocIndex())] = button.Get();
  DoChange(nullptr);
  // Places the new button even when the notification did not resize the panel.
  Realign();
  return button.Get();
}

TFrameButton* TButtonsPanel::AddOkBtn(const std::u16string& name, TEventHandler* handler,
                                      const std::u16string& caption) {
  TFrameButton* button =
      AddButton(caption.empty() ? Lang(u"Common", u"BtnOk", u"Ok") : caption, name, handler);
  if (button) button->SetDefaulted(true);
  return button;
}

TFrameButton* TButtonsPanel::AddCancelBtn(const std::u16string& name, TEventHandler* handler,
                                          const std::u16string& caption) {
  TFrameButton* button =
      AddButton(caption.empty() ? Lang(u"Common", u"BtnCancel", u"Cancel") : caption, name, handler);
  if (button) button->SetCancel(true);
  return button;
}

void TButtonsPanel::Realign() {
  // Works from right to left. In a panel 300 wide with a right margin of 10 and a spacing of 8,
  // two buttons of width 75 land at 215 and then 132. Buttons that do not fit run past the left
  // edge.
  int32_t x = GetWidth() - Margins.Right;
  for (int32_t i = FCount - 1; i >= 0; --i) {
    TFrameButton* button = FButtons[size_t(i)];
    x -= button->GetWidth();
    button->SetOrigin(x, (GetHeight() - button->GetHeight()) / 2);
    x -= Spacing;
  }
}

// ---------------------------------------------------------------------------------------------
// TFrameDialogForm

void TFrameDialogForm::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  if (eventID == 13) {
    if (auto* button = dynamic_cast<TFrameButton*>(sender); button && FormServices) {
      const std::u16string name = button->GetName();
      if (name == DLG_CANCEL_BTN_NAME)
        FormServices->CloseForm(false);
      else if (name == DLG_OK_BTN_NAME)
        FormServices->CloseForm(true);
    }
  }
  TFormComponent::EventProc(sender, eventID, data);
}

void TFrameDialogForm::DoAfterSetSize() {
  Realign();
  TFormComponent::DoAfterSetSize();
}

void TFrameDialogForm::OnCreate() {
  TFormComponent::OnCreate();
  TFramePanel* container = GetContainer();
  if (TControlStyles* styles = GetControlStyles()) container->SetColor(styles->DlgFone);
}

TFramePanel* TFrameDialogForm::GetContainer() {
  if (!FContainer) {
    FContainer = AllocFramePanel(AddFrame(), u"").Get();
    Realign();
  }
  return FContainer;
}

TButtonsPanel* TFrameDialogForm::GetButtons() {
  if (!FButtons) {
    FButtons = New<TButtonsPanel>(AddFrame()).Get();
    // Connected before a button can be added, so that the first one already makes room for the
    // row.
    FButtons->OnChange = TNotifyEvent::Of<&TFrameDialogForm::DoButtonsChange>(this);
    Realign();
  }
  return FButtons;
}

TFrameButton* TFrameDialogForm::AddOkBtn(const std::u16string& caption) {
  return GetButtons()->AddOkBtn(DLG_OK_BTN_NAME, this, caption);
}

TFrameButton* TFrameDialogForm::AddCancelBtn(const std::u16string& caption) {
  return GetButtons()->AddCancelBtn(DLG_CANCEL_BTN_NAME, this, caption);
}

void TFrameDialogForm::DoButtonsChange(TRefObject*) {
  Realign();
}

void TFrameDialogForm::SetContainerSize(int32_t width, int32_t height) {
  // With a container height of 200, buttons 25 high and margins of 13 above and below, the form
  // becomes 251 high; Realign then takes the 51 off again for the container.
  SetSize(width, height + (FButtons ? FButtons->GetRequiredHeight(height) : 0));
}

void TFrameDialogForm::Realign() {
  const int32_t width = GetWidth();
  const int32_t height = GetHeight();
  if (FButtons) {
    // Format has to come first: the row's height, read after it, sets both the row's origin and
    // the container's bottom edge.
    FButtons->Format(width);
    const int32_t rowHeight = FButtons->GetHeight();
    FButtons->SetOrigin(0, height - rowHeight);
    if (FContainer) FContainer->SetBoundsRect(TRect{0, 0, width, height - rowHeight});
  } else if (FContainer) {
    FContainer->SetBoundsRect(TRect{0, 0, width, height});
  }
}

}  // namespace orv
