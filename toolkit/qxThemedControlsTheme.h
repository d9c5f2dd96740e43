#pragma once
// Themes of the controls that draw their parts into bitmaps themselves instead of taking them from
// style-sheet states. One theme object per style item and theme class serves every control of the
// program: it lives in the item's tag list, so it goes with the style sheet.
//
// Main thread only.

#include <string>
#include <type_traits>
#include <typeinfo>

#include "foundation/SysObj.h"
#include "foundation/qxLists.h"
#include "toolkit/qxControlStyles.h"
#include "toolkit/qxFrameControlStyles.h"

namespace orv {

class TFrameControlTheme : public TRefObject {
 public:
  // Stores the styles whose colours and fonts the theme draws with, and its item.
  virtual void Init(TControlStyles* controlStyles, TStyleItem* item);

  // Held: the theme outlives the window that asked for it first, since it stays in the item's tags.
  TRef<TControlStyles> ControlStyles;
  TStyleItem* Item = nullptr;  // not owned: the sheet's
};

// A theme class as a value: what GetTheme matches the item's tags against and how it makes one.
struct TThemeClass {
  const char* Name = nullptr;
  TClassMatch Match = nullptr;
  TRef<TFrameControlTheme> (*Create)() = nullptr;
};

template <class T>
TThemeClass ThemeClassOf() {
  static_assert(std::is_base_of_v<TFrameControlTheme, T>, "a theme class descends from TFrameControlTheme");
  return TThemeClass{typeid(T).name(), &IsInstanceOf<T>,
                     []() -> TRef<TFrameControlTheme> { return TRef<TFrameControlTheme>(New<T>()); }};
}

namespace qxThemedControlsTheme {
// The first theme of class Cls (or derived from it) in the tag list of the item Name of the styles;
// made, added to the tags and initialised when there is none. Nil without styles or a class.
TFrameControlTheme* GetTheme(TControlStyles* controlStyles, const std::u16string& name,
                             const TThemeClass& cls);
}  // namespace qxThemedControlsTheme

}  // namespace orv
