#pragma once
// The tab control drawn by a tab theme: tabs, scroll arrows and the page frame are pictures the
// theme makes, which the control caches and makes again only after a change that shows. The theme
// is one object per style set, kept in the tag list of the style item "tabctrl"; its class is
// TABCONTROLTHEME, which the simple theme fills.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/qxColorTypes.h"
#include "foundation/qxSets.h"
#include "foundation/ziZevod.h"
#include "imaging/qxImage.h"
#include "toolkit/qxStdTabControl.h"
#include "toolkit/qxThemedControlsTheme.h"

namespace orv {

// Where a tab stands in the row; the edge positions touch an end of the bar.
enum TTabPosition : uint8_t { tbp_Left, tbp_Middle, tbp_Right, tbp_Single, tbp_LeftEdge, tbp_RightEdge };
enum TTabPartStateItem : uint8_t { tbs_Focused, tbs_Hot, tbs_Selected, tbs_Animated };
using TTabPartState = TSet<TTabPartStateItem, 8>;
// Partly scrolled out at the start of the bar, at its end.
enum TTabCutOffItem : uint8_t { tbc_CutPrev, tbc_CutNext };
using TTabCutOff = TSet<TTabCutOffItem, 8>;
enum TTabArrow : uint8_t { tbr_NextArrow, tbr_PrevArrow };

// A clip rectangle far outside every frame: set on a frame, it hides the frame's content. It keeps
// room below the largest 32-bit value, since the update walk moves clips by the frames' origins.
constexpr TRect HIDDENRECT{0x3FFFFFFE, 0x3FFFFFFE, 0x3FFFFFFF, 0x3FFFFFFF};
// The smallest size that sizing to content gives the control.
constexpr int32_t TABMINXSIZE = 50;
constexpr int32_t TABMINYSIZE = 50;

// What a tab theme answers: every measure and every picture of the tab control. Pictures are new
// images the caller owns; the caller passes Origin in as (0, 0), and a theme may move it to where
// the picture lies relative to the part.
class TFrameTabControlTheme : public TFrameControlTheme {
 public:
  // The alignment a new control starts with.
  virtual TTabAlign GetDefaultTabAlign() = 0;
  // The alignment of a tab's text (offered; the control does not ask).
  virtual TTabAlign GetDefaultTabTextAlign() = 0;
  // The tab font (offered; the control does not ask).
  virtual void GetTabFont(TFontParams& font, bool selected) = 0;
  // Milliseconds between the repeated clicks of a held scroll arrow.
  virtual int32_t MouseRepeatTime();
  // Whether the tab touches an end of the bar.
  virtual bool IsEdgedTab(const TRect& tab, const TRect& bar, bool arrows);
  // The height of every tab; measured in a font when a frame is given.
  virtual int32_t GetTabHeight(TDrawFrame* frame) = 0;
  // Where a tab's caption lies within a tab of that size.
  virtual TRect GetTabClientRect(TSize size) = 0;
  // A shift of the caption by the tab's state.
  virtual void GetTabClientRectOffset(TTabPartState flags, int32_t& x, int32_t& y) = 0;
  // The rectangle of the pages within the control.
  virtual TRect GetClientRect(TSize size, TTabsLocation location) = 0;
  virtual TRect GetArrowBounds(TDrawFrame* frame, TSize size, TTabArrow arrow, TTabsLocation location) = 0;
  // The band that holds the tabs, narrowed for the arrows when WithArrows.
  virtual TRect GetTabBarRect(TDrawFrame* frame, TSize size, bool withArrows, TTabsLocation location) = 0;
  // The width of a tab for a caption of that width.
  virtual int32_t GetTabWidth(int32_t textWidth) = 0;
  // Extra space before the first and after the last tab.
  virtual void GetTabHorzOffset(int32_t& left, int32_t& right);
  // A short text naming the look of a part, given to the picture operations.
  virtual std::u16string GetDrawImageTag(TTabPartState flags, TTabsLocation location) = 0;
  // The picture of the control under the tabs: the page frame.
  virtual TRef<TImage> GetDrawImage(const std::u16string& tag, int32_t barHeight, TSize size,
                                    TPoint& origin) = 0;
  virtual TRef<TImage> GetArrowImage(const std::u16string& tag, TTabArrow arrow, TSize size,
                                     TPoint& origin) = 0;
  // The picture of a tab; Origin is where it lies relative to the tab.
  virtual TRef<TImage> GetDrawTabImage(const std::u16string& tag, TTabPosition position, TTabCutOff cut,
                                       TSize size, TPoint& origin) = 0;
  // A picture for testing hits on a tab (the control does not ask).
  virtual TRef<TImage> GetHitTestTabImage(const std::u16string& tag, TTabPosition position, TTabCutOff cut,
                                          TSize size, TPoint& origin) = 0;
  virtual TTabPosition GetSingleTabPosition(TTabAlign align);
};

// The theme class of every tab control and tab; the simple theme's unit fills it.
extern TThemeClass TABCONTROLTHEME;

class TThemedTabControl;
class TThemedPage;

// A control that shows one picture, made when first painted and dropped when what it shows changes.
class TPushControl : public TFrameControl {
 public:
  explicit TPushControl(TDrawFrame* frame);
  void Dispose() override;

  // Makes the picture and may set where it lies relative to the control.
  virtual TRef<TImage> GetControlImage(TPoint& origin) = 0;
  // The picture's rectangle within the control; EMPTYRECT when they do not meet.
  virtual void GetClipRect(TRect& r);
  // Tabs switch at the press instead of recording it.
  virtual void SetMousePressed(bool value);

  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  int32_t HitTest(int32_t x, int32_t y) override;

  void PrepareImage(bool refresh);
  // With Refresh the old picture's area is repainted first.
  void InvalidateImage(bool refresh);
  void InvalidateForImage();
  TRect GetImageRect();
  void SetVisible(bool value);
  void SetHot(bool value);

  TRef<TImage> Image;
  TPoint ImageOrigin{0, 0};
  bool Visible = true;
  bool Hot = false;
  bool Pressed = false;
};

// The tab of one page; its picture is painted by the tab control, its caption on top as a child.
class TThemedTabButton : public TPushControl {
 public:
  TThemedTabButton(TDrawFrame* frame, TThemedPage* page);

  void DoPaint(TDrawSurface* surface) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  int32_t HitTest(int32_t x, int32_t y) override;
  int32_t GetRequiredWidth() override;
  TRef<TImage> GetControlImage(TPoint& origin) override;
  // Switches to the tab's page at the press; Pressed stays false.
  void SetMousePressed(bool value) override;

  TFrameTabControlTheme* GetTheme();
  void SetTabPosition(TTabPosition value);
  // The caller drops the picture.
  void SetCut(TTabCutOff value) { Cut = value; }
  void UpdateCaption();
  // Raises the event on the tab's own table and nowhere else: the page and the control listen to
  // the caption, not to the tab, so this neither switches pages nor lays the row out.
  void PerformEvent(int32_t id, TRefObject* data);

  TFrameTabControlTheme* Theme = nullptr;  // shared through the style item
  TThemedPage* Page = nullptr;             // not owned: the tab is the page's
  TTabPosition TabPosition = tbp_Left;
  TRef<TFrameCaption> Caption;
  TTabCutOff Cut;
  int32_t ForcedWidth = 0;  // the width the all-tabs layout gave
};

// A scroll arrow: a click brings one more tab into view; held, it repeats at the window's pulses.
class TThemedTabArrow : public TPushControl {
 public:
  using TPushControl::TPushControl;

  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  void DoAnimate() override;
  void DoClick() override;
  TRef<TImage> GetControlImage(TPoint& origin) override;
  void GetClipRect(TRect& r) override;

  TFrameTabControlTheme* Theme = nullptr;
  TThemedTabControl* Control = nullptr;  // not owned: the arrow is the control's
  TTabArrow Kind = tbr_NextArrow;
  uint32_t PressTime = 0;  // the tick of the press or of the last repeat
  bool Held = false;       // the left button went down on it and was neither released nor left
};

class TThemedPage : public TFramePage {
 public:
  TThemedPage(TDrawFrame* pageFrame, TDrawFrame* tabFrame, TThemedTabControl* control);

  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  void DoAddChildNotify(TFrameControl* child) override;
  TFrameControl* GetCaptionControl() override;
  TFrameCaption* GetCaption() override;
  bool GetVisible() override { return Visible; }
  void SetVisible(bool value) override;

  void SetSelected(bool value);
  void GetCaptionOrigin(int32_t& x, int32_t& y);
  void UpdateCaptionClip();
  void UpdateContentClip();
  void CountContentRect();

  TThemedTabControl* Control = nullptr;  // not owned
  TRef<TThemedTabButton> TabButton;
  bool Visible = true;
  bool Hidden = false;  // the tab is scrolled entirely out of the bar
  bool Selected = false;
  TRect ContentRect = NULLRECT;
};

// The page whose content shows under every page.
class TCommonThemedPage : public TFramePage {
 public:
  TCommonThemedPage(TDrawFrame* frame, TThemedTabControl* control);

  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAddChildNotify(TFrameControl* child) override;
  TFrameControl* GetCaptionControl() override { return nullptr; }
  TFrameCaption* GetCaption() override { return nullptr; }
  bool GetVisible() override { return true; }
  void SetVisible(bool /*value*/) override {}

  void CountContentRect();

  TThemedTabControl* Control = nullptr;  // not owned
  TRect ContentRect = NULLRECT;
};

class TThemedTabControl : public TFrameTabControl {
 public:
  explicit TThemedTabControl(TDrawFrame* frame);
  void Dispose() override;

  TFramePage* GetPage(int32_t index) override;
  int32_t GetPagesCount() override;
  void SetLocation(TTabsLocation value) override;
  TTabsLocation GetLocation() override { return Location; }
  // Takes effect at the next layout.
  void SetAligment(TTabAlign value) override { Aligment = value; }
  TTabAlign GetAligment() override { return Aligment; }
  TFramePage* GetSelected() override;
  void SetSelected(TFramePage* page) override;
  TTabLayoutMode GetMode() override { return Mode; }
  void SetMode(TTabLayoutMode value) override;
  int32_t GetFixedWidth() override { return FixedWidth; }
  void SetFixedWidth(int32_t value) override;
  TTabContentAlign GetContentAlign() override { return ContentAlign; }
  void SetContentAlign(TTabContentAlign value) override;
  TFramePage* GetCommonPage() override;
  TFramePage* AddPage() override;

  // Ctrl+Tab forward, Ctrl+Shift+Tab back; no other modifier.
  virtual bool IsSwitchKeys(TKeyboardData* key, bool& forward);

  void DoPaint(TDrawSurface* surface) override;
  void DoRefresh(TPaintRgn& rgn) override;
  void DoAfterSetSize() override;
  void DoKeyboardAfter(TKeyboardData* key) override;

  // Exchanges two pages' places; the caller lays out again.
  void SwapPages(TFramePage* a, TFramePage* b);
  void UpdateTabsLayout();
  void LayoutStandard();
  void LayoutAllTabs();
  void UpdateTabsStyle();
  void AdjustTabSize(TThemedTabButton* tab, int32_t& width, int32_t& height);
  TRect TabBarRect(bool withArrows);
  void DragToVisible(TThemedPage* page);
  void ScrollLeft();
  void ScrollRight();
  void SwitchSelectedPage(TThemedPage* page);
  TThemedPage* GetNextPage(bool forward, TThemedPage* from);
  void UpdateSizeToContent();
  void InvalidateImages(bool all);
  void PrepareImage();
  // The clip rectangle, pages and tabs on standard output, for debugging.
  void Dump();

  TTabLayoutMode Mode = tlm_Standard;
  TFrameTabControlTheme* Theme = nullptr;  // shared through the style item
  std::vector<TThemedPage*> Pages;         // tab order; the pages are the frame tree's
  TTabsLocation Location = tbl_Top;
  TRef<TImage> BackImage;
  TPoint BackOrigin{0, 0};
  TRef<TThemedTabArrow> Arrows[2];
  bool Updating = false;
  // The theme's tab height, measured once per layout: measuring it is a text layout of its own.
  int32_t LayoutTabHeight = -1;
  TTabAlign Aligment = tba_Left;
  TTabContentAlign ContentAlign;
  int32_t FixedWidth = 0;
  int32_t ScrollOffset = 0;
  TThemedPage* Selected = nullptr;
  TRef<TCommonThemedPage> CommonPage;
  bool StandardLayout = true;
  // The theme made for a control outside any styles, which has no style item to share one through.
  TRef<TFrameTabControlTheme> OwnTheme;

 private:
  int32_t IndexOf(const TFramePage* page) const;
};

// The letters "f", "h", "s", "a" of a tab's state flags, and back.
std::u16string TabFlagsToStr(TTabPartState flags);
TTabPartState StrToTabFlags(const std::u16string& text);

}  // namespace orv
