/*
 * Gives the push button its look and its mouse and keyboard behaviour. Changes of input, focus or
 * enabling set flags and call UpdateState, which turns them into a state name, fetches that state
 * from TButtonStyle and drops the old picture; NeedView builds the next one when it is wanted.
 * Changes of caption, size mode or theme go through UpdateBounds, which sets the size again so
 * that DoAdjustSize can apply the style's measures. TButtonStyle keeps those measures unscaled and
 * is shared through the tags of its style item. Style must be set before the first sizing.
 */
#include "toolkit/qxStyledButton.h"

#include <algorithm>

#include "foundation/qxUnits.h"
#include "toolkit/qxStyledControls.h"

namespace orv {

namespace {

using qxDrawFrameUtils::TMouseData;

constexpr uint16_t kSpace = 32;

void StyleScales(TFrameControl* control, double& sx, double& sy) {
  TControlStyles* styles = control ? control->GetControlStyles() : nullptr;
  sx = styles ? styles->ScaleX : 1.0;
  sy = styles ? styles->ScaleY : 1.0;
}

int32_t Round(double v) {
  return int32_t(RoundEven(v));
}

TRef<TFrameButton> AllocStyledButton(TDrawFrame* frame, const std::u16string& name) {
  TRef<TStyledButton> button = New<TStyledButton>(frame);
  button->SetName(name);
  return button;
}

void StartStyledButton() {
  ALLOCFRAMEBUTTON = AllocStyledButton;
}

TUnitRegistration StyledButtonUnit(uo_qxStyledButton, "qxStyledButton", StartStyledButton, nullptr);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TButtonStyle

void TButtonStyle::Init() {
  TIniList* section = Item ? Item->Section : nullptr;
  DefW = ToInt(FindIdent(section, u"def_w"), 85);
  ReadMargins(section, u"content_marg", 5, ContentMargins);
}

int32_t TButtonStyle::GetButtonW(TFrameControl* control, int32_t contentWidth) {
  double sx, sy;
  StyleScales(control, sx, sy);
  const float margins = ContentMargins[0] + ContentMargins[2];
  // The margins are added before rounding so that only one rounding error can arise: 5 and 5 at
  // scale 1.5 give 15, while rounding each 7.5 would give 16. GetContentRect subtracts the same
  // rounded sum, which makes it the inverse of this.
  return contentWidth + Round(margins * sx);
}

int32_t TButtonStyle::GetButtonH(TFrameControl* control, int32_t contentHeight) {
  double sx, sy;
  StyleScales(control, sx, sy);
  const float margins = ContentMargins[1] + ContentMargins[3];
  return contentHeight + Round(margins * sy);
}

TRect TButtonStyle::GetContentRect(TFrameControl* control, const TSize& size) {
  double sx, sy;
  StyleScales(control, sx, sy);
  TRect r;
  r.Left = Round(ContentMargins[0] * sx);
  r.Top = Round(ContentMargins[1] * sy);
  // With side margins of 5, scale 1.5 and width 100, Left is 8 and Right is 8 + 100 - 15 = 93. The
  // content is 85 wide, and GetButtonW turns 85 back into 100.
  r.Right = r.Left + size.cx - Round(float(ContentMargins[0] + ContentMargins[2]) * sx);
  r.Bottom = r.Top + size.cy - Round(float(ContentMargins[1] + ContentMargins[3]) * sy);
  return r;
}

TSize TButtonStyle::GetDefaultSize(TFrameControl* control) {
  double sx, sy;
  StyleScales(control, sx, sy);
  // Zero means not measured yet, and without a frame it stays so until a later call. The height is
  // stored divided by the scale, so it serves other scales: 20 measured at 1.25 is kept as 16 and
  // gives 32 at 2.
  if (LineHeight == 0 && control && control->fFrame) {
    TStyleState* def = Item ? Item->GetState(u"def", float(sy)) : nullptr;
    const TFontParams font = def ? def->Font : control->GetControlFont();
    LineHeight = control->fFrame->GetFontSize(font).Height / sy;
  }
  return TSize{Round(DefW * sx), GetButtonH(control, Round(sy * LineHeight))};
}

TStyleState* TButtonStyle::GetState(TFrameControl* control, const std::u16string& name) {
  double sx, sy;
  StyleScales(control, sx, sy);
  return Item ? Item->GetState(name, float(sx)) : nullptr;
}

TRef<TStageView> TButtonStyle::GetHitView(TFrameControl* control, const TSize& size) {
  TStyleState* state = GetState(control, u"hittest");
  return state ? state->GetView(size.cx, size.cy) : nullptr;
}

TRef<TButtonStyle> GetButtonStyle(TFrameControl* control) {
  TControlStyles* styles = control ? control->GetControlStyles() : nullptr;
  TStyleItem* item = styles ? styles->GetItem(u"btn") : nullptr;
  if (TList* tags = TStyleItem::GetTags(item))
    for (int32_t i = 0; i < tags->Count(); ++i)
      if (auto* style = dynamic_cast<TButtonStyle*>(tags->GetItems(i))) return TRef<TButtonStyle>(style);
  TRef<TButtonStyle> style = New<TButtonStyle>(item);
  style->Init();
  // The list receives a reference of its own, apart from the one returned. Without a tag list
  // nothing is cached, and each call makes a new style.
  if (TList* tags = TStyleItem::GetTags(item)) tags->Add(TRef<TButtonStyle>(style).Detach());
  return style;
}

// ---------------------------------------------------------------------------------------------
// TStyledButton

TStyledButton::TStyledButton(TDrawFrame* frame) : TFrameButton(frame) {
  Style = GetButtonStyle(this);
  if (GETFOCUSHELPER) FocusHelper = TRef<TFocusHelper>(GETFOCUSHELPER(this));
  if (FocusHelper) FocusHelper->Add(1, this);
  // Comes last because DoAdjustSize uses Style without testing it.
  UpdateBounds();
}

void TStyledButton::Dispose() {
  // The base goes first: leaving the helper's default slot calls DoDefaultChange and so
  // UpdateState, which could fill State again had it been cleared before.
  TFrameButton::Dispose();
  HitView = nullptr;
  View = nullptr;
  State = nullptr;
  FocusHelper = nullptr;
}

void TStyledButton::UpdateBounds() {
  SetSize(fWidth, fHeight);
}

// ---------------------------------------------------------------------------------------------
// Sizes

void TStyledButton::DoAdjustSize(int32_t& width, int32_t& height) {
  TFrameButton::DoAdjustSize(width, height);
  const TSize d = Style->GetDefaultSize(this);
  // Width is settled before height because the caption's height depends on it. The order
  // automatic, minimum, maximum lets CSM_DEFAULT pin the size: with a default of 85, a width of
  // 120 stays 120 after the minimum and becomes 85 after the maximum. CSM_AUTO turns 50 into 85
  // but keeps 110.
  if (HSizeMode.Contains(cs_Auto)) width = Style->GetButtonW(this, GetCaption()->GetRequiredWidth());
  if (HSizeMode.Contains(cs_MinDefault)) width = std::max(width, d.cx);
  if (HSizeMode.Contains(cs_MaxDefault)) width = std::min(width, d.cx);
  if (VSizeMode.Contains(cs_Auto)) height = Style->GetButtonH(this, GetCaption()->GetRequiredHeight(width));
  if (VSizeMode.Contains(cs_MinDefault)) height = std::max(height, d.cy);
  if (VSizeMode.Contains(cs_MaxDefault)) height = std::min(height, d.cy);
}

int32_t TStyledButton::GetRequiredWidth() {
  int32_t w = Style->GetButtonW(this, GetCaption() ? GetCaption()->GetRequiredWidth() : 0);
  const TSize d = Style->GetDefaultSize(this);
  if (HSizeMode.Contains(cs_MinDefault)) w = std::max(w, d.cx);
  if (HSizeMode.Contains(cs_MaxDefault)) w = std::min(w, d.cx);
  return w;
}

int32_t TStyledButton::GetRequiredHeight(int32_t width) {
  const TSize d = Style->GetDefaultSize(this);
  // Both bounds together always yield the default height, so the caption need not be measured.
  if (VSizeMode.Contains(cs_MinDefault) && VSizeMode.Contains(cs_MaxDefault)) return d.cy;
  const TRect content = Style->GetContentRect(this, TSize{width, d.cy});
  int32_t h = Style->GetButtonH(
      this, GetCaption() ? GetCaption()->GetRequiredHeight(content.Right - content.Left) : 0);
  if (VSizeMode.Contains(cs_MinDefault)) h = std::max(h, d.cy);
  if (VSizeMode.Contains(cs_MaxDefault)) h = std::min(h, d.cy);
  return h;
}

// ---------------------------------------------------------------------------------------------
// State and picture

std::u16string TStyledButton::StateName() const {
  if (!GetEnabled()) return u"disabled";
  // The first match wins, so a disabled button never looks pressed. A mouse press held while the
  // pointer is outside fails this test and shows as hot, which tells the user that the press is
  // still being followed.
  if (Pressed || KeyDown || (MouseDown && Hot)) return u"down";
  if (Hot || MouseDown) return u"hot";
  const bool focusShown = fFocused && (!FocusHelper || FocusHelper->FocusVisible());
  if (focusShown || IsVisualDefault()) return u"focused";
  return u"def";
}

void TStyledButton::UpdateState() {
  if (!Style) return;
  TStyleState* state = Style->GetState(this, StateName());
  if (state == State && View && View->Size.cx == fWidth && View->Size.cy == fHeight) return;
  // Has to be worked out before State is overwritten. The font change below comes after the
  // assignment, because GetControlFont reads State.
  const bool fillChanged = StateFillChanged(State, state);
  State = state;
  // The caption's background follows the fill it stands on.
  if (fillChanged) PerformControlFontChange();
  // Without a picture or an area there is nothing to lay out. State is already stored, and since
  // View is still null the early return above will not stop the first call with a real size.
  if (!View && (fWidth <= 0 || fHeight <= 0)) return;
  View = nullptr;
  UpdateCaption();
  Refresh();
}

void TStyledButton::UpdateCaption() {
  if (!Style) return;
  const TRect r = Style->GetContentRect(this, TSize{fWidth, fHeight});
  TFrameCaption* caption = GetCaption();
  if (!caption) return;
  caption->SetBoundsRect(r);
  // The caption's baseline is moved into the button's coordinates: 12 in a caption whose top is at
  // 5 becomes 17. A negative value means none and is passed on as -1.
  fBaseline = caption->fBaseline < 0 ? -1 : r.Top + caption->fBaseline;
}

void TStyledButton::NeedView() {
  if (State && !View && fWidth > 0 && fHeight > 0) View = State->GetView(fWidth, fHeight);
}

void TStyledButton::DoRefresh(TPaintRgn& rgn) {
  // Both this and DoPaint ask for the view, because either may be the first to run after
  // UpdateState dropped it.
  NeedView();
  if (View) rgn.AddRect(ViewDrawRect(View.Get()));
}

void TStyledButton::DoPaint(TDrawSurface* surface) {
  NeedView();
  if (View) View->DrawTo(surface, 0, 0, ViewDrawRect(View.Get()));
}

void TStyledButton::SetHot(bool value) {
  if (value == Hot) return;
  Hot = value;
  UpdateState();
}

// ---------------------------------------------------------------------------------------------
// Input

int32_t TStyledButton::HitTest(int32_t x, int32_t y) {
  // Without a hit view, that is at zero size or when the style has no hittest state, no point
  // belongs to the button.
  return HitView && TStageView::HitTest(HitView.Get(), x, y) ? 1 : 0;
}

void TStyledButton::DoMouse(TMouseData* mouse) {
  TFrameButton::DoMouse(mouse);
  if (GetEnabled()) TrackStyledButtonMouse(this, mouse);
}

void TStyledButton::DoMouseLeave() {
  TFrameButton::DoMouseLeave();
  // MouseDown is left as it is, so a press dragged outside is still remembered.
  SetHot(false);
}

void TStyledButton::DoKeyboard(TKeyboardData* key) {
  TFrameButton::DoKeyboard(key);
  if (!GetEnabled() || key->Handled || key->Key != kSpace) return;
  if (key->Action == kDown) {
    key->Handled = true;
    // Repeated down events from a held key are taken but change nothing.
    if (!KeyDown) {
      KeyDown = true;
      UpdateState();
    }
  } else if (key->Action == kUp && KeyDown) {
    key->Handled = true;
    // Cleared before Click, which comes last so that no member is touched after listeners have
    // run. A release whose press was not seen here finds KeyDown false and does not click.
    KeyDown = false;
    UpdateState();
    Click();
  }
}

void TStyledButton::DoFocusChange() {
  // Losing focus cancels a press under way: the later release of Space finds KeyDown false and
  // raises no click.
  if (!fFocused && (MouseDown || KeyDown)) {
    MouseDown = false;
    KeyDown = false;
  }
  TFrameButton::DoFocusChange();
  // Follows the base call because IsVisualDefault reads the helper's focus slot, which the base
  // has just updated.
  UpdateState();
}

// ---------------------------------------------------------------------------------------------
// Other hooks

void TStyledButton::DoAfterSetSize() {
  HitView = nullptr;
  if (Style && fWidth > 0 && fHeight > 0) HitView = Style->GetHitView(this, TSize{fWidth, fHeight});
  UpdateState();
  TFrameButton::DoAfterSetSize();
}

void TStyledButton::DoEnableChange() {
  TFrameButton::DoEnableChange();
  // UpdateState renews the font only when the fill changes, so the disabled text look needs this
  // call of its own.
  PerformControlFontChange();
  UpdateState();
}

void TStyledButton::DoDevThemeChange() {
  UpdateBounds();
  UpdateState();
}

void TStyledButton::DoCaptionChange() {
  TFrameButton::DoCaptionChange();
  UpdateBounds();
}

void TStyledButton::SetHSizeMode(TControlSizeModes mode) {
  TFrameButton::SetHSizeMode(mode);
  UpdateBounds();
}

void TStyledButton::SetVSizeMode(TControlSizeModes mode) {
  TFrameButton::SetVSizeMode(mode);
  UpdateBounds();
}

void TStyledButton::DoDefaultChange() {
  // Replaces the base's plain repaint: UpdateState picks the picture anew and repaints only if the
  // state or size differs.
  UpdateState();
}

void TStyledButton::DoPressedChange() {
  UpdateState();
}

void TStyledButton::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameButton::EventProc(sender, eventID, data);
  // Events from the focus helper carry its owner as sender, not the helper itself.
  if (FocusHelper && sender == FocusHelper->GetOwner() && eventID == 1) UpdateState();
}

TFontParams TStyledButton::GetControlFont() {
  return StateTextFont(State, DisabledTextFont(this, TFrameButton::GetControlFont()));
}

}  // namespace orv
