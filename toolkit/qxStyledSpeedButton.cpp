/*
 * Draws a tool button whose look is one named style state, chosen from its enabled, checked,
 * pressed, hover and flat flags. Changes to those flags go through UpdateState, which swaps State,
 * drops the cached View and asks for a repaint. NeedViews makes the pictures again at the current
 * size when painting, refreshing or hit testing needs them. Size changes go through UpdateSize and
 * DoAdjustSize, and UpdateCaption then places the caption inside the style's margins. HitView
 * comes from a separate picture, so the clickable shape does not depend on the state shown.
 */
#include "toolkit/qxStyledSpeedButton.h"

#include <algorithm>

#include "foundation/qxUnits.h"

namespace orv {

namespace {

using qxDrawFrameUtils::TMouseData;

TRef<TFrameSpeedButton> AllocStyledSpeedButton(TDrawFrame* frame, const std::u16string& name) {
  TRef<TStyledSpeedButton> button = New<TStyledSpeedButton>(frame);
  button->SetName(name);
  return button;
}

void StartStyledSpeedButton() {
  ALLOCFRAMESPEEDBUTTON = AllocStyledSpeedButton;
}

TUnitRegistration StyledSpeedButtonUnit(uo_qxStyledSpeedButton, "qxStyledSpeedButton", StartStyledSpeedButton,
                                        nullptr);

int32_t Scaled(double v, float scale) {
  return int32_t(RoundEven(v * double(scale)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSpeedButtonStyle

void TSpeedButtonStyle::Dispose() {
  for (TRef<TImage>& icon : DropIcons) icon = nullptr;
  TCustomStyle::Dispose();
}

void TSpeedButtonStyle::Init() {
  TIniList* section = Item ? Item->Section : nullptr;
  DefW = Scaled(ToInt(FindIdent(section, u"def_w"), 32), Scale);
  DefH = Scaled(ToInt(FindIdent(section, u"def_h"), 32), Scale);
  DropW = Scaled(ToInt(FindIdent(section, u"drop_w"), 16), Scale);
  ReadMargins(section, u"content_marg", 5, ContentMargins);
  // Each margin is rounded to a whole pixel after scaling, so the integer casts in the size and
  // rectangle methods lose nothing: 5 at scale 1.25 is held as 6.
  for (float& m : ContentMargins) m = float(Scaled(m, Scale));
}

TSize TSpeedButtonStyle::GetDefSize(bool dropDown) const {
  return TSize{DefW + (dropDown ? DropW : 0), DefH};
}

// The counterpart of GetContentRect. With margins of 5 and a drop-down part of 16, content of 40
// by 20 needs 66 by 30, and GetContentRect turns that size back into 5 to 45 across and 5 to 25
// down.
TSize TSpeedButtonStyle::GetCtrlSize(const TSize& contentSize, bool dropDown) const {
  return TSize{contentSize.cx + int32_t(ContentMargins[0] + ContentMargins[2]) + (dropDown ? DropW : 0),
               contentSize.cy + int32_t(ContentMargins[1] + ContentMargins[3])};
}

TRect TSpeedButtonStyle::GetContentRect(const TSize& size, bool dropDown) const {
  TRect r;
  r.Left = int32_t(ContentMargins[0]);
  r.Top = int32_t(ContentMargins[1]);
  r.Right = r.Left + size.cx - int32_t(ContentMargins[0] + ContentMargins[2]) - (dropDown ? DropW : 0);
  r.Bottom = r.Top + size.cy - int32_t(ContentMargins[1] + ContentMargins[3]);
  return r;
}

// Loads each picture on first request and keeps it until Dispose. Null comes back without a Store
// or when the load gives none, so callers test the result.
TImage* TSpeedButtonStyle::GetDropDownIcon(bool separator) {
  TRef<TImage>& icon = DropIcons[separator ? 1 : 0];
  if (!icon && Store)
    icon =
        Store->LoadIcon(separator ? u"DropDownSep" : u"DropDown", DropW, DefH, Store->GetRangeColor(1.0f), 0);
  return icon.Get();
}

// ---------------------------------------------------------------------------------------------
// TStyledSpeedButton

TStyledSpeedButton::TStyledSpeedButton(TDrawFrame* frame) : TFrameSpeedButton(frame) {
  // Style has to be set first: UpdateState looks up its state there, and DoAdjustSize reads its
  // sizes.
  Style = GetCustomStyle<TSpeedButtonStyle>(this, u"spdbtn");
  UpdateState();
  UpdateSize();
}

void TStyledSpeedButton::Dispose() {
  View = nullptr;
  HitView = nullptr;
  State = nullptr;
  TFrameSpeedButton::Dispose();
  Caption = nullptr;
}

// The caption is made on first request, and not before the button has a frame, so null is a normal
// answer. Its events 1, 16 and 17 are subscribed here and handled in EventProc.
TFrameCaption* TStyledSpeedButton::GetCaption() {
  if (!Caption && fFrame) {
    Caption = AllocFrameCaption(AddFrame(), u"");
    Caption->SetTextAlign(cta_Center);
    Caption->GetEvents()->AddEx({1, 16, 17}, this);
  }
  return Caption.Get();
}

// Auto sizes come from the caption and are then raised to the style's default. A caption of 40 by
// 20 with margins of 5 and a drop-down part of 16 asks for 66 by 30; a default height of 32 lifts
// that to 66 by 32. FreeSize skips both steps and leaves the size to the base.
void TStyledSpeedButton::DoAdjustSize(int32_t& width, int32_t& height) {
  if (!FreeSize) {
    if (AutoWidth || AutoHeight) {
      TFrameCaption* caption = GetCaption();
      const int32_t cw = caption ? caption->GetRequiredWidth() : 0;
      const int32_t ch = caption ? caption->GetRequiredHeight(cw) : 0;
      const TSize s = Style->GetCtrlSize(TSize{cw, ch}, DropDown);
      if (AutoWidth) width = s.cx;
      if (AutoHeight) height = s.cy;
    }
    const TSize d = Style->GetDefSize(DropDown);
    width = std::max(width, d.cx);
    height = std::max(height, d.cy);
  }
  TFrameSpeedButton::DoAdjustSize(width, height);
}

// The order of the tests sets the priority: disabled wins over down, and down over hover, so a
// checked button keeps "down" under the pointer. A press dragged off the button leaves MouseDown
// set and shows "hot".
std::u16string TStyledSpeedButton::StateName() const {
  if (!GetEnabled()) return FlatMode ? u"" : u"disabled";
  if (IsVisualPressed()) return u"down";
  if (Hot || MouseDown) return u"hot";
  return FlatMode ? u"" : u"def";
}

void TStyledSpeedButton::UpdateState() {
  const std::u16string name = StateName();
  TStyleState* state = name.empty() ? nullptr : Style->GetState(name);
  if (state == State) return;
  // Compared before State is overwritten, as both fills are needed.
  const bool fillChanged = StateFillChanged(State, state);
  // Stored before the font change is sent, because GetControlFont reads State.
  State = state;
  // The caption's background follows the fill it stands on.
  if (fillChanged) PerformControlFontChange();
  View = nullptr;
  Refresh();
  UpdateCaption();
}

void TStyledSpeedButton::UpdateCaption() {
  if (!Caption) {
    fBaseline = -1;
    return;
  }
  const TRect r = Style->GetContentRect(TSize{fWidth, fHeight}, DropDown);
  Caption->SetBoundsRect(r);
  // The caption's baseline counts from its own top, so the rectangle's top is added: 12 in a
  // caption placed at 5 makes 17 for the button. A negative baseline stays -1, meaning none.
  fBaseline = Caption->fBaseline >= 0 ? Caption->fBaseline + r.Top : -1;
}

// Keeps both pictures in step with the size. An empty button has neither; View is also null while
// there is no State, whereas HitView is made regardless of it, so a flat button at rest can still
// be hit.
void TStyledSpeedButton::NeedViews() {
  if (fWidth <= 0 || fHeight <= 0) {
    View = nullptr;
    HitView = nullptr;
    return;
  }
  if (View && (View->Size.cx != fWidth || View->Size.cy != fHeight)) View = nullptr;
  if (!View && State) View = State->GetView(fWidth, fHeight);
  if (HitView && (HitView->Size.cx != fWidth || HitView->Size.cy != fHeight)) HitView = nullptr;
  if (!HitView) HitView = Style->GetView(u"hittest", fWidth, fHeight);
}

TRect TStyledSpeedButton::DropIconRect(TImage* icon) const {
  const TSize s = icon->Params.Size;
  // Centres the picture in the strip at the right edge: a picture 10 wide in a strip of 16 on a
  // button 66 wide starts at 3 + 50 = 53.
  const int32_t x = (Style->DropW - s.cx) / 2 + fWidth - Style->DropW;
  const int32_t y = (fHeight - s.cy) / 2;
  return TRect{x, y, x + s.cx, y + s.cy};
}

void TStyledSpeedButton::DoRefresh(TPaintRgn& rgn) {
  NeedViews();
  if (View) rgn.AddRect(ViewDrawRect(View.Get()));
  if (DropDown)
    if (TImage* icon = Style->GetDropDownIcon(false)) rgn.AddRect(DropIconRect(icon));
}

void TStyledSpeedButton::DoPaint(TDrawSurface* surface) {
  NeedViews();
  if (View) View->DrawTo(surface, 0, 0, ViewDrawRect(View.Get()));
  if (!DropDown) return;
  const TRect all{0, 0, fWidth, fHeight};
  if (TImage* icon = Style->GetDropDownIcon(false)) {
    const TRect r = DropIconRect(icon);
    surface->DrawImage(icon, all, r.Left, r.Top);
  }
  if (Hot)
    if (TImage* sep = Style->GetDropDownIcon(true)) {
      const TRect r = DropIconRect(sep);
      surface->DrawImage(sep, all, r.Left, r.Top);
    }
}

int32_t TStyledSpeedButton::HitTest(int32_t x, int32_t y) {
  NeedViews();
  if (!HitView || !TStageView::HitTest(HitView.Get(), x, y)) return 0;
  return DropDown && x >= fWidth - Style->DropW ? 2 : 1;
}

void TStyledSpeedButton::SetHot(bool value) {
  if (value == Hot) return;
  Hot = value;
  // UpdateState returns early when the state stays the same, as on a checked button, so the
  // drop-down part needs the repaint below of its own.
  UpdateState();
  // The separator of the drop-down part follows the hover.
  if (DropDown) Refresh();
}

void TStyledSpeedButton::DoMouse(TMouseData* mouse) {
  TFrameSpeedButton::DoMouse(mouse);
  if (!GetEnabled()) return;
  if (mouse->Action == mMove) NeedViews();
  // A press on the drop-down part is its own click; it does not hold the button down.
  if (mouse->Action == mDown && mouse->Button == 1 && !mouse->Captured && DropDown && mouse->HitCode == 2) {
    DoDropDownClick();
    return;
  }
  TrackStyledButtonMouse(this, mouse);
}

void TStyledSpeedButton::DoMouseLeave() {
  TFrameSpeedButton::DoMouseLeave();
  SetHot(false);
}

void TStyledSpeedButton::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameSpeedButton::EventProc(sender, eventID, data);
  if (!Caption || sender != Caption.Get()) return;
  // The size is settled first because the content rectangle is cut from it; the caption is then
  // placed even if the size came out unchanged.
  UpdateSize();
  UpdateCaption();
}

void TStyledSpeedButton::SetFlatMode(bool value) {
  if (value == FlatMode) return;
  TFrameSpeedButton::SetFlatMode(value);
  UpdateState();
}

void TStyledSpeedButton::SetFreeSize(bool value) {
  if (value == FreeSize) return;
  TFrameSpeedButton::SetFreeSize(value);
  UpdateSize();
}

void TStyledSpeedButton::DoAutoWidthChange() {
  UpdateSize();
}

void TStyledSpeedButton::DoAutoHeightChange() {
  UpdateSize();
}

void TStyledSpeedButton::DoDropDownChanged() {
  UpdateSize();
  UpdateCaption();
  Refresh();
}

void TStyledSpeedButton::DoCheckedChange() {
  UpdateState();
  TFrameSpeedButton::DoCheckedChange();
}

void TStyledSpeedButton::DoEnableChange() {
  TFrameSpeedButton::DoEnableChange();
  // Sent here as well as from UpdateState, which does so only when the fill changes, while the
  // disabled text font depends on the enabled flag alone.
  PerformControlFontChange();
  UpdateState();
}

void TStyledSpeedButton::DoAfterSetSize() {
  HitView = nullptr;
  // Runs before the base is told of the new size, so the caption and fBaseline are already up to
  // date by then.
  UpdateCaption();
  Refresh();
  TFrameSpeedButton::DoAfterSetSize();
}

TFontParams TStyledSpeedButton::GetControlFont() {
  return StateTextFont(State, DisabledTextFont(this, TFrameSpeedButton::GetControlFont()));
}

}  // namespace orv
