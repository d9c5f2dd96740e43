/*
 * Lays out, paints and clicks a check box from geometry and icons held in a style that boxes of
 * one item and scale can share. Layout, hit testing and painting ask that style for the box
 * rectangle, so they agree in both reading directions. Mouse moves keep Hot in step with the hit
 * code, a left press sets MouseDown, and its release clicks while Hot is set. Event 1 from the
 * caption leads back into sizing and alignment.
 */
#include "toolkit/qxStyledCheckBox.h"

#include <algorithm>

#include "foundation/qxUnits.h"

namespace orv {

namespace {

using qxDrawFrameUtils::TMouseData;

TRef<TFrameCheckBox> AllocStyledCheckBox(TDrawFrame* frame, const std::u16string& name) {
  TRef<TStyledCheckBox> box = New<TStyledCheckBox>(frame);
  box->SetName(name);
  return box;
}

void StartStyledCheckBox() {
  ALLOCFRAMECHECKBOX = AllocStyledCheckBox;
}

TUnitRegistration StyledCheckBoxUnit(uo_qxStyledCheckBox, "qxStyledCheckBox", StartStyledCheckBox, nullptr);

// Lengths are rounded to whole pixels: at scale 1.5 the box of 13 gives 19.5 and becomes 20, and
// the gap of 6 becomes 9.
int32_t ScaledLength(int32_t v, float scale) {
  return int32_t(RoundEven(double(v) * double(scale)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCheckBoxStyle

void TCheckBoxStyle::Dispose() {
  for (auto& row : Icons)
    for (TRef<TImage>& icon : row) icon = nullptr;
  TCustomStyle::Dispose();
}

void TCheckBoxStyle::Init() {
  const int32_t box = ScaledLength(13, Scale);
  ImageRect = TRect{0, 0, box, box};
  Gap = ScaledLength(6, Scale);
}

std::u16string TCheckBoxStyle::State2ID(TCheckBoxState state) {
  switch (state) {
    case cbs_Neutral:
      return u"CheckNet";
    case cbs_Checked:
      return u"Check";
    case cbs_Unchecked:
    default:
      return u"CheckBox";
  }
}

TSize TCheckBoxStyle::GetCtrlSize(const TSize& textSize) {
  return TSize{ImageRect.Right - ImageRect.Left + Gap + textSize.cx, ImageRect.Bottom - ImageRect.Top};
}

TRect TCheckBoxStyle::GetCtrlImageRect(int32_t width, bool r2l) {
  if (!r2l) return ImageRect;
  return TRect{width - ImageRect.Right, ImageRect.Top, width - ImageRect.Left, ImageRect.Bottom};
}

// At scale 1 in a control 100 wide, a text of 60 takes 19 to 79; mirrored, the box takes 87 to 100
// and the text 21 to 81. A longer text is cut on the side away from the box.
TRect TCheckBoxStyle::GetCtrlTextRect(int32_t width, bool r2l, int32_t textWidth) {
  const TRect b = GetCtrlImageRect(width, r2l);
  TRect r{0, b.Top, 0, b.Bottom};
  if (r2l) {
    r.Right = b.Left - Gap;
    r.Left = std::max(0, r.Right - textWidth);
  } else {
    r.Left = b.Right + Gap;
    r.Right = std::min(width, r.Left + textWidth);
  }
  return r;
}

// Icons are loaded on first use and kept by enabled flag and state; a load that gives nothing
// leaves the slot empty and is tried again at the next call. The state is checked first because it
// indexes the array. The style keeps ownership of the returned image.
TImage* TCheckBoxStyle::GetIcon(TCheckBoxState state, bool enabled) {
  if (state != cbs_Unchecked && state != cbs_Neutral && state != cbs_Checked) return nullptr;
  TRef<TImage>& icon = Icons[enabled ? 1 : 0][size_t(state)];
  if (!icon && Store)
    icon = Store->LoadIcon(State2ID(state), ImageRect.Right - ImageRect.Left,
                           ImageRect.Bottom - ImageRect.Top, Store->GetRangeColor(enabled ? 1.0f : 0.5f), 0);
  return icon.Get();
}

void TCheckBoxStyle::DrawFocus(TDrawSurface* surface, const TRect& r) {
  DrawBox(surface, r, 1, FocusBrush());
}

// ---------------------------------------------------------------------------------------------
// TStyledCheckBox

TStyledCheckBox::TStyledCheckBox(TDrawFrame* frame) : TFrameCheckBox(frame) {
  Style = GetCustomStyle<TCheckBoxStyle>(this, u"checkbox");
  if (GETFOCUSHELPER) FocusHelper = TRef<TFocusHelper>(GETFOCUSHELPER(this));
  if (FocusHelper) FocusHelper->Add(1, this);
  UpdateSize();
}

void TStyledCheckBox::Dispose() {
  TFrameCheckBox::Dispose();
  Caption = nullptr;
  FocusHelper = nullptr;
}

// The caption is made at the first request, and only while there is a frame. Layout, hit testing
// and refresh read the Caption field itself, so they must accept null.
TFrameCaption* TStyledCheckBox::GetCaption() {
  if (!Caption && fFrame) {
    Caption = AllocButtonCaption(this);
  }
  return Caption.Get();
}

void TStyledCheckBox::DoAdjustSize(int32_t& width, int32_t& height) {
  int32_t text = 0;
  if (Caption) text = AutoWidth ? Caption->GetRequiredWidth() : Caption->GetWidth();
  const TSize s = Style->GetCtrlSize(TSize{text, 0});
  if (AutoWidth) width = s.cx;
  height = s.cy;
}

void TStyledCheckBox::Realign() {
  if (!Caption || !Style) return;
  Caption->SetBoundsRect(Style->GetCtrlTextRect(fWidth, R2L, Caption->GetRequiredWidth()));
}

int32_t TStyledCheckBox::HitTest(int32_t x, int32_t y) {
  const TPoint p{x, y};
  const TRect box = Style->GetCtrlImageRect(fWidth, R2L);
  if (PtInRect(box, p)) return 2;
  if (!Caption) return 0;
  const TRect text = Caption->GetBounds();
  if (PtInRect(text, p)) return 3;
  // The gap runs from the higher top to the lower bottom of box and caption, so the pointer can
  // cross from one to the other without losing Hot.
  TRect gap;
  gap.Top = std::min(box.Top, text.Top);
  gap.Bottom = std::max(box.Bottom, text.Bottom);
  gap.Left = R2L ? text.Right : box.Right;
  gap.Right = R2L ? box.Left : text.Left;
  return PtInRect(gap, p) ? 1 : 0;
}

void TStyledCheckBox::DoMouse(TMouseData* mouse) {
  TFrameCheckBox::DoMouse(mouse);
  if (!GetEnabled()) return;
  switch (mouse->Action) {
    case mMove:
      if (Hot != (mouse->HitCode != 0)) {
        Hot = mouse->HitCode != 0;
        Refresh();
      }
      break;
    case mDown:
      if (mouse->Button == 1 && !mouse->Captured) {
        MouseDown = true;
        if (GetTabStop()) SetFocus();
        Refresh();
      }
      break;
    case mUp:
      // MouseDown is cleared before Click, so code run by the click finds the press already over.
      // Moving off the hit areas clears Hot, which cancels the click.
      if (mouse->Button == 1 && MouseDown) {
        MouseDown = false;
        Refresh();
        if (Hot) Click();
      }
      break;
    default:
      break;
  }
}

// MouseDown is kept, so a press still held when the pointer returns can click on release.
void TStyledCheckBox::DoMouseLeave() {
  TFrameCheckBox::DoMouseLeave();
  if (!Hot) return;
  Hot = false;
  Refresh();
}

void TStyledCheckBox::DoRefresh(TPaintRgn& rgn) {
  rgn.AddRect(Style->GetCtrlImageRect(fWidth, R2L));
  if (fFocused && Caption && FocusHelper && FocusHelper->FocusVisible()) rgn.AddRect(Caption->GetBounds());
}

void TStyledCheckBox::DoPaint(TDrawSurface* surface) {
  const TRect box = Style->GetCtrlImageRect(fWidth, R2L);
  const bool enabled = GetEnabled();
  for (TCheckBoxState s : {cbs_Unchecked, State}) {
    TImage* icon = Style->GetIcon(s, enabled);
    if (!icon) continue;
    const TSize size = icon->Params.Size;
    const int32_t x = box.Left + (box.Right - box.Left - size.cx) / 2;
    const int32_t y = box.Top + (box.Bottom - box.Top - size.cy) / 2;
    surface->DrawImage(icon, box, x, y);
  }
}

void TStyledCheckBox::DoCheckedChange() {
  Refresh();
  TFrameCheckBox::DoCheckedChange();
}

void TStyledCheckBox::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameCheckBox::EventProc(sender, eventID, data);
  if (eventID != 1) return;
  if (Caption && sender == Caption.Get()) {
    // Sizing comes before Realign, which places the caption by fWidth, and AutoWidth may just have
    // changed that.
    UpdateSize();
    Realign();
    Refresh();
  } else if (FocusHelper && sender == FocusHelper->GetOwner()) {
    Refresh();
  }
}

}  // namespace orv
