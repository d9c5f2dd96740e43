#pragma once
// How list rows look: their margins, the font and colours of a row in each state, and the
// background and frame of selected and checked rows. One theme per style sheet, kept in the tags of
// its "list" style item; everything comes from the control styles, so both palettes follow.
//
// Main thread only.

#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxSets.h"
#include "toolkit/qxDrawFrames.h"
#include "toolkit/qxDrawSurface.h"
#include "toolkit/qxFrameControlStyles.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

// The state of a list row as the theme sees it: the active row, a checked row.
enum TListItemFlag : uint8_t { lif_Selected, lif_Checked };
using TListItemFlagSet = TSet<TListItemFlag, 8>;

class TListTheme : public TRefObject {
 public:
  explicit TListTheme(TControlStyles* styles);

  // The row's font (a full copy) and, with the result true, the colour of its background box.
  bool GetItemParams(bool focused, bool enabled, TListItemFlagSet flags, TFontParams& font,
                     TFColorA& boxColor);
  virtual bool GetFont(bool focused, bool enabled, TListItemFlagSet flags, TFontParams& font);
  // The row's background; the frames of highlighted rows in a row join into one.
  virtual void DrawBkground(bool focused, bool enabled, TListItemFlagSet flags, TListItemFlagSet prevFlags,
                            TListItemFlagSet nextFlags, TDrawSurface* surface, const TRect& rect);
  // The height of an ordinary row on the frame: the text font's height plus the margins; 0
  // without a frame.
  int32_t GetDefauleItemHeight(TDrawFrame* frame);

  // The theme lives as long as the sheet, longer than the window whose styles made it: it keeps
  // colour styles of its own, made from the same sheet.
  TRef<TColorStyles> Styles;
  TMargins ItemMargins{6, 3, 6, 3};
  TFColorA FrameColor{};
};

using TAllocListThemeFunc = TRef<TListTheme> (*)(TControlStyles* styles);
// Filled at the unit's start with the maker of the standard theme.
extern TAllocListThemeFunc AllocListTheme;

// The theme of the styles' sheet: the first in the "list" item's tags, else a new one placed there.
TListTheme* GetListTheme(TControlStyles* styles);

}  // namespace orv
