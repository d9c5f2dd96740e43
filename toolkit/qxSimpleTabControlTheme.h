#pragma once
// The program's tab theme: flat tabs and a page frame drawn pixel by pixel in the classic 3D
// colours of the control styles, the tab height measured in the styles' default font. Including
// this unit makes it the theme of every tab control (TABCONTROLTHEME).
//
// Main thread only.

#include <cstdint>
#include <string>

#include "toolkit/qxThemedTabControl.h"

namespace orv {

// The horizontal and vertical margin of a tab's caption.
constexpr TSize TABBUTTONFRAMESIZE{7, 2};
// How far the selected tab's picture reaches out of the tab.
constexpr int32_t TABSELECTFRAMESIZE = 2;
// The tab height without a frame to measure with.
constexpr int32_t TABDEFAULTHEIGHT = 22;
constexpr int32_t TABARROWVOFFSET = 2;

class TSimpleTabControlTheme : public TFrameTabControlTheme {
 public:
  TTabAlign GetDefaultTabAlign() override { return tba_Left; }
  TTabAlign GetDefaultTabTextAlign() override { return tba_Center; }
  void GetTabFont(TFontParams& font, bool selected) override;
  int32_t GetTabHeight(TDrawFrame* frame) override;
  TRect GetTabClientRect(TSize size) override;
  // The selected tab's caption sits higher, with its picture.
  void GetTabClientRectOffset(TTabPartState flags, int32_t& x, int32_t& y) override;
  // Fixed margins: they do not follow the tab height the font gives.
  TRect GetClientRect(TSize size, TTabsLocation location) override;
  // Two squares at the right end of the bar, flush with its top, the previous one first.
  TRect GetArrowBounds(TDrawFrame* frame, TSize size, TTabArrow arrow, TTabsLocation location) override;
  TRect GetTabBarRect(TDrawFrame* frame, TSize size, bool withArrows, TTabsLocation location) override;
  int32_t GetTabWidth(int32_t textWidth) override;
  // "b" for tabs at the bottom, "s" selected (or pressed), "h" hot, in this order.
  std::u16string GetDrawImageTag(TTabPartState flags, TTabsLocation location) override;
  // The rows above the bar stay transparent; the tabs are drawn over them.
  TRef<TImage> GetDrawImage(const std::u16string& tag, int32_t barHeight, TSize size,
                            TPoint& origin) override;
  // A raised button, sunken while pressed, with a pixel arrow.
  TRef<TImage> GetArrowImage(const std::u16string& tag, TTabArrow arrow, TSize size, TPoint& origin) override;
  // The selected tab reaches out over the top lines of the page frame and opens into the page.
  TRef<TImage> GetDrawTabImage(const std::u16string& tag, TTabPosition position, TTabCutOff cut, TSize size,
                               TPoint& origin) override;
  // No hit picture: hits are the tab's rectangle.
  TRef<TImage> GetHitTestTabImage(const std::u16string& tag, TTabPosition position, TTabCutOff cut,
                                  TSize size, TPoint& origin) override;
};

}  // namespace orv
