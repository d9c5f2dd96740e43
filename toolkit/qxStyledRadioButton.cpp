/*
 * Builds a radio button from a thumb child that acts as the box and a caption made on demand, and
 * joins both to one Click. The thumb reports its click as event 13, while a press on the caption
 * is taken by DoMouse, since HitTest claims just the caption's bounds. Size and placement come
 * from Style, so a caption change runs UpdateSize before Realign. Checked and enabled changes meet
 * in UpdateDot, which picks the picture shown in the thumb.
 */
#include "toolkit/qxStyledRadioButton.h"

#include "foundation/qxUnits.h"

namespace orv {

namespace {

using qxDrawFrameUtils::TMouseData;

TRef<TFrameRadioButton> AllocStyledRadioButton(TDrawFrame* frame, const std::u16string& name) {
  TRef<TStyledRadioButton> button = New<TStyledRadioButton>(frame);
  button->SetName(name);
  return button;
}

void StartStyledRadioButton() {
  ALLOCFRAMERADIOBUTTON = AllocStyledRadioButton;
}

TUnitRegistration StyledRadioButtonUnit(uo_qxStyledRadioButton, "qxStyledRadioButton", StartStyledRadioButton,
                                        nullptr);

}  // namespace

std::u16string TRadioButtonStyle::State2ID(TCheckBoxState) {
  return u"CheckOpt";
}

TStyledRadioButton::TStyledRadioButton(TDrawFrame* frame) : TFrameRadioButton(frame) {
  Style = GetCustomStyle<TRadioButtonStyle>(this, u"radiobtn");
  if (GETFOCUSHELPER) FocusHelper = TRef<TFocusHelper>(GETFOCUSHELPER(this));
  if (FocusHelper) FocusHelper->Add(1, this);
  Thumb = New<TStyledThumb>(AddFrame(), Style.Get());
  Thumb->ClickMode = qxStyledControls::cm_MouseDown;
  Thumb->GetEvents()->Add(13, this);
  UpdateSize();
  Realign();
}

void TStyledRadioButton::Dispose() {
  TFrameRadioButton::Dispose();
  Thumb = nullptr;
  Caption = nullptr;
  FocusHelper = nullptr;
}

TFrameCaption* TStyledRadioButton::GetCaption() {
  if (!Caption && fFrame) {
    Caption = AllocButtonCaption(this);
  }
  return Caption.Get();
}

// With AutoWidth the caption's required width goes into the style's size and the result replaces
// width; otherwise width is left as the caller gave it. Height follows the style in both cases. A
// caption not yet made counts as 0 and is not created here.
void TStyledRadioButton::DoAdjustSize(int32_t& width, int32_t& height) {
  int32_t text = 0;
  if (Caption) text = AutoWidth ? Caption->GetRequiredWidth() : Caption->GetWidth();
  const TSize s = Style->GetCtrlSize(TSize{text, 0});
  if (AutoWidth) width = s.cx;
  height = s.cy;
}

void TStyledRadioButton::Realign() {
  if (!Style) return;
  if (Thumb) Thumb->SetBoundsRect(Style->GetCtrlImageRect(fWidth, R2L));
  if (Caption) Caption->SetBoundsRect(Style->GetCtrlTextRect(fWidth, R2L, Caption->GetRequiredWidth()));
}

int32_t TStyledRadioButton::HitTest(int32_t x, int32_t y) {
  return Caption && PtInRect(Caption->GetBounds(), TPoint{x, y}) ? 1 : 0;
}

void TStyledRadioButton::DoMouse(TMouseData* mouse) {
  if (GetEnabled() && mouse->Action == mDown && mouse->Button == 1 && !mouse->Captured) Click();
}

void TStyledRadioButton::UpdateDot() {
  if (Thumb) Thumb->SetImage(Checked ? Style->GetIcon(cbs_Checked, GetEnabled()) : nullptr);
}

void TStyledRadioButton::DoCheckedChange() {
  UpdateDot();
  TFrameRadioButton::DoCheckedChange();
}

void TStyledRadioButton::DoEnableChange() {
  TFrameRadioButton::DoEnableChange();
  UpdateDot();
}

void TStyledRadioButton::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  // The field is tested before the comparison, because a null sender would otherwise match a
  // caption that does not exist yet.
  if (eventID == 1 && Caption && sender == Caption.Get()) {
    UpdateSize();
    Realign();
    Refresh();
  } else if (eventID == 1 && FocusHelper && sender == FocusHelper->GetOwner()) {
    Refresh();
  } else if (eventID == 13 && Thumb && sender == Thumb.Get() && GetEnabled()) {
    Click();
  }
  TFrameRadioButton::EventProc(sender, eventID, data);
}

}  // namespace orv
