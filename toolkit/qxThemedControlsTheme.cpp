/*
 * Finds the theme object for a style item, or makes one, so that controls asking for the same item
 * and theme class share a single object.
 */
#include "toolkit/qxThemedControlsTheme.h"

namespace orv {

void TFrameControlTheme::Init(TControlStyles* controlStyles, TStyleItem* item) {
  ControlStyles = TRef<TControlStyles>(controlStyles);
  Item = item;
}

namespace qxThemedControlsTheme {

TFrameControlTheme* GetTheme(TControlStyles* controlStyles, const std::u16string& name,
                             const TThemeClass& cls) {
  if (!controlStyles || !cls.Match || !cls.Create) return nullptr;
  TStyleItem* item = controlStyles->GetItem(name);
  TList* tags = TStyleItem::GetTags(item);
  if (!tags) return nullptr;
  for (int32_t i = 0; i < tags->Count(); ++i) {
    TRefObject* tag = tags->GetItems(i);
    if (cls.Match(tag)) return static_cast<TFrameControlTheme*>(tag);
  }
  TRef<TFrameControlTheme> theme = cls.Create();
  // The list gets a counted reference of its own, so the plain pointer returned below stays valid
  // after the local reference goes.
  tags->Add(TRef<TFrameControlTheme>(theme).Detach());
  theme->Init(controlStyles, item);
  return theme.Get();
}

}  // namespace qxThemedControlsTheme

}  // namespace orv
