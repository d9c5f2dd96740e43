#pragma once
// The tab control as other code sees it: a row of tabs, one per page, along the top or bottom edge,
// with exactly one page shown below (or above) them, and a common page shown under every page. The
// control is made through ALLOCTABCONTROL, which the themed tab control fills, so a dialog needs no
// more than this header.
//
// Main thread only.

#include <cstdint>

#include "foundation/qxSets.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

// The edge that carries the tabs.
enum TTabsLocation : uint8_t { tbl_Top, tbl_Bottom };
enum TTabAlign : uint8_t { tba_Left, tba_Center, tba_Right, tba_ByTextDir };
// Standard: tabs at their natural width, scrolled when too many; all tabs: squeezed to share the
// bar when they do not fit.
enum TTabLayoutMode : uint8_t { tlm_Standard, tlm_AllTabs };
// Directions in which the control shrinks or grows to its pages' content.
enum TTabContentAlignItem : uint8_t { tca_Horz, tca_Vert };
using TTabContentAlign = TSet<TTabContentAlignItem, 8>;

class TFramePage;

class TFrameTabControl : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;

  // Nil for an index outside the pages.
  virtual TFramePage* GetPage(int32_t index) = 0;
  virtual int32_t GetPagesCount() = 0;
  virtual void SetLocation(TTabsLocation value) = 0;
  virtual TTabsLocation GetLocation() = 0;
  virtual void SetAligment(TTabAlign value) = 0;
  virtual TTabAlign GetAligment() = 0;
  virtual TFramePage* GetSelected() = 0;
  // Anything but a page of this control is ignored.
  virtual void SetSelected(TFramePage* page) = 0;
  virtual TTabLayoutMode GetMode() = 0;
  virtual void SetMode(TTabLayoutMode value) = 0;
  // 0: every tab takes its required width.
  virtual int32_t GetFixedWidth() = 0;
  virtual void SetFixedWidth(int32_t value) = 0;
  virtual TTabContentAlign GetContentAlign() = 0;
  virtual void SetContentAlign(TTabContentAlign value) = 0;
  virtual TFramePage* GetCommonPage() = 0;
  // A new last page, not selected.
  virtual TFramePage* AddPage() = 0;

  // A page switch always makes the new page the active child.
  bool ActivatePageOnSwitch = false;
};

class TFramePage : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;

  // The page never takes the mouse itself; its children do.
  int32_t HitTest(int32_t x, int32_t y) override;

  // The tab, and the tab's text; nil for the common page.
  virtual TFrameControl* GetCaptionControl() = 0;
  virtual TFrameCaption* GetCaption() = 0;
  // Whether the page has a tab at all.
  virtual bool GetVisible() = 0;
  virtual void SetVisible(bool value) = 0;
};

using TAllocTabControlFunc = TRef<TFrameTabControl> (*)(TDrawFrame* frame);
// Nil until an implementation fills it.
extern TAllocTabControlFunc ALLOCTABCONTROL;

}  // namespace orv
