/*
 * Looks up per-scale styles in an item's tags, offers frame, font and margin helpers, and runs the
 * thumb drawn from such a style. In the thumb, mouse records change Flags, and UpdateState turns
 * Flags and the enabled flag into a state but only marks the view dirty; UpdateView builds the
 * view at the next refresh or paint. A size change marks it dirty too, yet renews the hit view at
 * once, because hit tests read that directly.
 */
#include "toolkit/qxStyledControls.h"

#include "foundation/qxByteStringLists.h"
#include "foundation/qxUnits.h"
#include "toolkit/qxFrameControlStyles.h"

namespace orv {

namespace {

using qxDrawFrameUtils::TMouseData;

TRef<TImage>& SharedFocusBrush() {
  static TRef<TImage> brush;
  return brush;
}

void EndStyledControls() {
  SharedFocusBrush() = nullptr;
}

TUnitRegistration StyledControlsUnit(uo_qxStyledControls, "qxStyledControls", nullptr, EndStyledControls);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCustomStyle

TStyleState* TCustomStyle::GetState(const std::u16string& name) {
  return Item ? Item->GetState(name, Scale) : nullptr;
}

TRef<TStageView> TCustomStyle::GetView(const std::u16string& name, int32_t width, int32_t height) {
  TStyleState* state = GetState(name);
  return state ? state->GetView(width, height) : nullptr;
}

bool TCustomStyle::UpdateView(TRef<TStageView>& view, const std::u16string& name, int32_t width,
                              int32_t height) {
  return TStyleState::UpdateView(GetState(name), view, width, height);
}

TImage* TCustomStyle::FocusBrush() {
  TRef<TImage>& brush = SharedFocusBrush();
  if (!brush) brush = MakeFocusBrush(Store);
  return brush.Get();
}

// The side bands leave out the rows of the top and bottom bands, so no pixel is filled twice: at
// width 1 an area 8 high has sides from row 1 to 7. The bands share one brush corner, which keeps
// the pattern continuous around the frame.
void TCustomStyle::DrawBox(TDrawSurface* surface, const TRect& r, int32_t width, TImage* brush) {
  if (!surface) return;
  const TPoint corner{r.Left, r.Top};
  if (2 * width >= r.Right - r.Left || 2 * width >= r.Bottom - r.Top) {
    surface->FillBrush(r, brush, corner);
    return;
  }
  surface->FillBrush(TRect{r.Left, r.Top, r.Right, r.Top + width}, brush, corner);
  surface->FillBrush(TRect{r.Left, r.Top + width, r.Left + width, r.Bottom - width}, brush, corner);
  surface->FillBrush(TRect{r.Right - width, r.Top + width, r.Right, r.Bottom - width}, brush, corner);
  surface->FillBrush(TRect{r.Left, r.Bottom - width, r.Right, r.Bottom}, brush, corner);
}

// Scales are compared exactly, which works because GetCustomStyle derives the stored and the
// sought one by the same float conversion. The pointer returned is borrowed; the tag list holds
// the reference.
TCustomStyle* FindCustomStyle(TStyleItem* item, float scale, const TStyleClass& cls) {
  if (!cls.IsCustomStyle || !cls.Match) {
    ORV_ASSERT_FAIL("Invalid CustomStyle Class");
    return nullptr;
  }
  TList* tags = TStyleItem::GetTags(item);
  if (!tags) return nullptr;
  for (int32_t i = 0; i < tags->Count(); ++i) {
    TRefObject* tag = tags->GetItems(i);
    // The tags can also hold objects that are no TCustomStyle, such as a TButtonStyle, so Match
    // has to pass before the cast.
    if (!cls.Match(tag)) continue;
    auto* style = static_cast<TCustomStyle*>(tag);
    if (style->Scale == scale) return style;
  }
  return nullptr;
}

// A picture of 40 by 30 with the view's origin at (5, 5) covers (-5, -5) to (35, 25), so the area
// can reach outside the control.
TRect ViewDrawRect(TStageView* view) {
  TImage* image = view ? view->NeedImage() : nullptr;
  if (!image) return TRect{0, 0, 0, 0};
  const TSize s = image->Params.Size;
  return TRect{-view->Origin.X, -view->Origin.Y, s.cx - view->Origin.X, s.cy - view->Origin.Y};
}

TFontParams StateTextFont(TStyleState* state, TFontParams font) {
  if (state && state->Fone.A == 255 && !font.Colors.Transparent) font.Colors.Back = state->Fone.Color();
  return font;
}

// A fill that is not fully opaque counts as transparent, so going from one translucent fill to
// another is no change.
bool StateFillChanged(TStyleState* before, TStyleState* now) {
  const TFColorA none = CLA_TRANSPARENT;
  const TFColorA a = before && before->Fone.A == 255 ? before->Fone : none;
  const TFColorA b = now && now->Fone.A == 255 ? now->Fone : none;
  return !IsEqualColorsA(a, b, true);
}

void ReadMargins(TIniList* section, const std::u16string& key, float def, float (&margins)[4]) {
  const TCommaList list = GetCommaList(FindIdent(section, key), ',');
  for (int32_t i = 0; i < 4; ++i) margins[i] = float(list.ToFloat(i, def));
}

// ---------------------------------------------------------------------------------------------
// TStyledThumb

TStyledThumb::TStyledThumb(TDrawFrame* frame, TCustomStyle* style) : TFrameControl(frame), Style(style) {
  Cursor = 0;
}

void TStyledThumb::Dispose() {
  SetImage(nullptr);
  HitView = nullptr;
  View = nullptr;
  State = nullptr;
  TFrameControl::Dispose();
}

void TStyledThumb::SetImage(TImage* image) {
  if (!image && !Image) return;
  Image = TRef<TImage>(image);
  Refresh();
}

// A held thumb shows "down" while the pointer is on its opaque pixels and "press" once it has left
// them; disabled overrides both. When the state stays the same, the view is kept and nothing is
// repainted.
void TStyledThumb::UpdateState() {
  std::u16string name;
  if (!GetEnabled())
    name = u"disabled";
  else if (Flags.Contains(tf_Hot) && Flags.Contains(tf_Pressed))
    name = u"down";
  else if (Flags.Contains(tf_Pressed))
    name = u"press";
  else if (Flags.Contains(tf_Hot))
    name = u"hot";
  else
    name = u"def";
  TStyleState* state = Style ? Style->GetState(name) : nullptr;
  if (state == State) return;
  State = state;
  ViewDirty = true;
  Refresh();
}

bool TStyledThumb::UpdateView() {
  if (ViewDirty) {
    TStyleState::UpdateView(State, View, fWidth, fHeight);
    ViewDirty = false;
  }
  return View != nullptr;
}

void TStyledThumb::DoRefresh(TPaintRgn& rgn) {
  if (UpdateView()) rgn.AddRect(ViewDrawRect(View.Get()));
  if (Image) rgn.AddRect(0, 0, fWidth, fHeight);
}

void TStyledThumb::DoPaint(TDrawSurface* surface) {
  if (UpdateView()) View->DrawTo(surface, 0, 0, ViewDrawRect(View.Get()));
  if (Image) surface->DrawImage(Image.Get(), TRect{0, 0, fWidth, fHeight}, 0, 0);
}

void TStyledThumb::DoAfterSetSize() {
  ViewDirty = true;
  if (Style) Style->UpdateView(HitView, u"hittest", fWidth, fHeight);
  if (!State) UpdateState();
  TFrameControl::DoAfterSetSize();
}

void TStyledThumb::DoEnableChange() {
  UpdateState();
  TFrameControl::DoEnableChange();
}

bool TStyledThumb::ProcessHitTest(int32_t x, int32_t y) {
  return HitView && TStageView::HitTest(HitView.Get(), x, y);
}

int32_t TStyledThumb::HitTest(int32_t x, int32_t y) {
  return ProcessHitTest(x, y) ? 1 : 0;
}

void TStyledThumb::ProcessMouse(TMouseData* mouse, int32_t x, int32_t y) {
  const TThumbFlags before = Flags;
  if (!mouse) {
    // Leaving clears tf_Pressed as well, so it ends a drag without a click.
    Flags.Clear();
  } else {
    if (ProcessHitTest(x, y))
      Flags.Include(tf_Hot);
    else
      Flags.Exclude(tf_Hot);
    if (!Flags.IsEmpty()) {
      if (mouse->Action == mDown) {
        if (!mouse->Captured && mouse->Button == 1) {
          Flags.Include(tf_Pressed);
          const TPoint o = GetOrigin();
          // Screen positions are used because the thumb moves under the pointer: pressed at 120
          // with its origin at 100 it keeps 20, and a move to 135 then asks for 115.
          GrabX = mouse->ScreenPos.X - o.X;
          GrabY = mouse->ScreenPos.Y - o.Y;
          if (ClickMode == qxStyledControls::cm_MouseDown) DoClick();
        }
      } else if ((mouse->Action == mMove || mouse->Action == mUp) && Flags.Contains(tf_Pressed)) {
        // The end of a press is read from the capture and the held buttons, not from the action,
        // so a move that follows an unseen release ends it too.
        if (!mouse->Captured || !mouse->Shift.Contains(ssLeft)) {
          Flags.Exclude(tf_Pressed);
          if (ClickMode == qxStyledControls::cm_MouseUp && Flags.Contains(tf_Hot)) DoClick();
        } else if (GetEnabled() && OnMove) {
          int32_t px = mouse->ScreenPos.X - GrabX, py = mouse->ScreenPos.Y - GrabY;
          // OnMove may change px and py before they are applied. The grab offset stays as it was,
          // so a thumb held at a limit follows again once the pointer is back in range.
          OnMove(px, py);
          SetOrigin(px, py);
        }
      }
    }
  }
  // A thumb that lost its hover must look so even when nothing else happened.
  if (Flags != before) UpdateState();
}

void TStyledThumb::DoMouse(TMouseData* mouse) {
  ProcessMouse(mouse, mouse->Pos.X, mouse->Pos.Y);
  mouse->Cursor = GetEnabled() ? Cursor : 0;
  TFrameControl::DoMouse(mouse);
}

void TStyledThumb::DoMouseLeave() {
  ProcessMouse(nullptr, 0, 0);
  TFrameControl::DoMouseLeave();
}

}  // namespace orv
