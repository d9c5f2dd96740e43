/*
 * Works out the font, background and frame colour of a list row from its state, and paints the
 * background. GetListTheme finds or makes the one theme of a style sheet, and the sheet's tags
 * keep it alive. Drawing and font queries both go through GetItemParams, so text and background
 * agree.
 */
#include "dialogs/qxFrameListTheme.h"

#include "foundation/qxUnits.h"

namespace orv {

// Nil before the unit starts and after it ends; GetListTheme then returns only a theme already in
// the tags.
TAllocListThemeFunc AllocListTheme = nullptr;

namespace {

TRef<TListTheme> MakeListTheme(TControlStyles* styles) {
  return New<TListTheme>(styles);
}

void StartFrameListTheme() {
  AllocListTheme = &MakeListTheme;
}

void EndFrameListTheme() {
  AllocListTheme = nullptr;
}

TUnitRegistration FrameListThemeUnit(uo_qxFrameListTheme, "qxFrameListTheme", StartFrameListTheme,
                                     EndFrameListTheme);

TFColorA Opaque(TFColor c) {
  return TFColorA{c.B, c.G, c.R, 255};
}

bool Highlighted(TListItemFlagSet flags) {
  return flags.Contains(lif_Selected) || flags.Contains(lif_Checked);
}

}  // namespace

TListTheme::TListTheme(TControlStyles* styles) {
  if (styles && styles->Store) Styles = New<TColorStyles>(styles->Store, 1.0f);
  if (Styles && Styles->TxtState) FrameColor = Styles->TxtState->Color;
}

TListTheme* GetListTheme(TControlStyles* styles) {
  if (!styles) return nullptr;
  TStyleItem* item = styles->GetItem(u"list");
  TList* tags = TStyleItem::GetTags(item);
  if (tags)
    for (int32_t i = 0; i < tags->Count(); ++i)
      if (auto* theme = dynamic_cast<TListTheme*>(tags->GetItems(i))) return theme;
  if (!AllocListTheme || !tags) return nullptr;
  TRef<TListTheme> theme = AllocListTheme(styles);
  if (!theme) return nullptr;
  // The copy's reference is handed over to the tags. It keeps the theme alive once the local
  // reference ends, so callers get a plain pointer they must not release.
  tags->Add(TRef<TListTheme>(theme).Detach());
  return theme.Get();
}

// False means no background is to be painted: for a plain row the font is still filled in, without
// styles nothing is. Disabled is tested first and so overrides selected and checked; its box
// colour equals its background, which leaves it without a frame.
bool TListTheme::GetItemParams(bool focused, bool enabled, TListItemFlagSet flags, TFontParams& font,
                               TFColorA& boxColor) {
  TColorStyles* s = Styles.Get();
  if (!s) return false;
  if (!enabled) {
    font = s->TxtFont;
    font.Colors.Text = s->Light3D.Color();
    boxColor = Opaque(font.Colors.Back);
    return true;
  }
  if (!Highlighted(flags)) {
    font = s->TxtFont;
    return false;
  }
  if (focused) {
    font = s->SelFont;
  } else {
    font = s->TxtFont;
    font.Colors.Back = MixFColors(font.Colors.Back, s->Shadow3D.Color());
  }
  if (flags.Contains(lif_Checked) && !flags.Contains(lif_Selected))
    font.Colors.Back = MixFColors(font.Colors.Back, s->TxtFone.Color());
  // Mixed last, because the unfocused and checked cases above still change the background it is
  // based on.
  boxColor = Opaque(MixFColorsEx(font.Colors.Back, font.Colors.Text, 64));
  return true;
}

bool TListTheme::GetFont(bool focused, bool enabled, TListItemFlagSet flags, TFontParams& font) {
  TFColorA box{};
  return GetItemParams(focused, enabled, flags, font, box);
}

void TListTheme::DrawBkground(bool focused, bool enabled, TListItemFlagSet flags, TListItemFlagSet prevFlags,
                              TListItemFlagSet /*nextFlags*/, TDrawSurface* surface, const TRect& rect) {
  TFontParams font;
  TFColorA box{};
  if (!surface || !GetItemParams(focused, enabled, flags, font, box)) return;
  const TFColorA back = Opaque(font.Colors.Back);
  surface->FillRect(rect, back);
  if (box == back) return;
  const int32_t l = rect.Left;
  const int32_t t = rect.Top;
  const int32_t w = rect.Right - rect.Left;
  const int32_t h = rect.Bottom - rect.Top;
  // Below a highlighted row the top line is left out, since that row's bottom line already
  // separates the two, and the sides start one pixel higher to close the gap. For a row from 20 to
  // 40 they run from 20 to 39, and the bottom line fills 39 to 40.
  if (!Highlighted(prevFlags)) {
    surface->FillRect(TRect{l, t, l + w, t + 1}, box);
    surface->FillRect(TRect{l, t + 1, l + 1, t + h - 1}, box);
    surface->FillRect(TRect{l + w - 1, t + 1, l + w, t + h - 1}, box);
  } else {
    surface->FillRect(TRect{l, t, l + 1, t + h - 1}, box);
    surface->FillRect(TRect{l + w - 1, t, l + w, t + h - 1}, box);
  }
  surface->FillRect(TRect{l, t + h - 1, l + w, t + h}, box);
}

int32_t TListTheme::GetDefauleItemHeight(TDrawFrame* frame) {
  if (!frame) return 0;
  TFontParams font;
  GetFont(true, true, TListItemFlagSet{}, font);
  return frame->GetFontSize(font).Height + ItemMargins.Top + ItemMargins.Bottom;
}

}  // namespace orv
