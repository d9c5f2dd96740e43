#pragma once
// Two controls of editor pages.
//
// The tab strip: a list of tabs laid side by side (a horizontal strip) or stacked (a vertical list),
// with dividers between groups, one active tab (the list's active child), each tab painted from
// nine-patch pictures cut at its size. The selected tab reaches one pixel into its neighbour and a
// layer on top of the strip draws the part of its frame that hangs below it. The list handles no
// keys: its owner binds NextTab and PrevTab to whatever keys it likes. A new tab raises the list's
// change event (1), a new orientation event 116.
//
// The scroll panel: its children live in a container that grows with them; once the container is
// taller than the panel a thin bar at the right scrolls it (dragging the thumb, clicking beside it,
// the wheel, or asking for a rectangle to be brought into view). The thumb fades to the palette's
// shadow colour while the pointer is over it.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/qxColorTypes.h"
#include "foundation/qxSets.h"
#include "foundation/ziZevod.h"
#include "imaging/qxNinePatchUtils.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxFrameControls.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

class TImage;
class TStylesStore;
class TFrameTabList;

enum TTabPatchIndex : uint8_t { BKGND_Patch, BKGND_PatchHot, TabSelected_Patch, TabHot_Patch };

enum TItemState : uint8_t { isHot, isSelected };
using TItemStates = TSet<TItemState, 2>;

// Caption margins of a tab, design pixels along the horizontal scale.
extern TMargins CTABMARGIN;
// How long the thumb of the thin scroll bar takes to change colour, milliseconds.
constexpr uint32_t CTABFADETIME = 300;

// The patch of the store's palette (light or dark), cut from the built-in pictures on first use per
// palette. A picture that fails to load leaves its patch empty, and it is not tried again.
const T9Patch& GetTabPatch(TStylesStore* store, TTabPatchIndex index);
// Image becomes the patch drawn at Width x Height. False, with nothing done, when it already has that
// size; below 1 x 1 it is released (the answer says whether there was one); otherwise true.
bool UpdateTabPatchImage(TStylesStore* store, TRef<TImage>& image, TTabPatchIndex index, int32_t width,
                         int32_t height);

class TFrameTab : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  // Joins the list it was made on and takes its selected fill from the palette.
  void AfterConstruction() override;
  void Dispose() override;
  // The list's active-child change (18) selects or deselects the tab.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;
  virtual void DoAlignCaption();
  // The four pictures at the tab's size: backgrounds one pixel taller, the hot frame two, the
  // selected frame three (the part below the tab is drawn by the list's top layer).
  virtual void InitBkgndImages();
  virtual bool CanSelect() { return true; }

  // The caption is made by the first call.
  void SetCaption(const std::u16string& text);
  std::u16string GetCaption() const;
  void SetFont(const TFontParams& font);
  // The caption's font; without one the styles' text font.
  TFontParams GetFont();
  void SetHAlign(TCaptionTextAlign align);
  void SetBkgndColor(const TFColorA& color);
  // A tab that cannot be selected keeps the empty state.
  void SetState(TItemStates states);
  TItemStates GetState() const { return State; }
  // The place in the list's entries; -1 without a list.
  int32_t GetIndex();
  // The list's tree owns its tabs.
  bool GetTakeOwnership() const { return true; }

  TItemStates State;
  TFColorA BkgndColor{};
  TCaptionTextAlign HAlign = cta_TextDefault;
  TRef<TImage> NormalImage;
  TRef<TImage> HotImage;
  TRef<TImage> HotFrameImage;
  TRef<TImage> SelectedFrameImage;
  TFrameCaption* Caption = nullptr;  // held by the child list
  TFrameTabList* Owner = nullptr;    // the list the tab was made on
  bool BoldSelection = true;

 protected:
  TControlStyles* Styles() { return GetControlStyles(); }
  double Scale();
  // The caption's required size with bold and italic added to its font, so a tab keeps its size
  // when it turns bold; (0, 0) without a caption.
  int32_t CaptionWidthBoldItalic();
  int32_t CaptionHeightBoldItalic();
  void RestoreCaptionFont(const TFontParams& font, TFontParamSet mask);
};

class TFrameTabDivider : public TFrameTab {
 public:
  using TFrameTab::TFrameTab;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoAlignCaption() override;
  bool CanSelect() override { return false; }

  // The thickness in design pixels; the size is applied again.
  void SetHeight(int32_t value);

  int32_t Thickness = 5;
};

// The top layer of the strip: the selected frame's part below the active tab. Never takes the mouse.
class TShadowLayer : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  // Its rectangle and the selected frame's part below it.
  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  int32_t HitTest(int32_t x, int32_t y) override;

  TFrameControl* List = nullptr;  // the parent, listened to
};

using TTabAllocator = std::function<TRef<TFrameTab>(TDrawFrame* frame, TFrameTabList* list)>;

class TFrameTabList : public TFrameControl {
 public:
  // No tab stop, horizontal.
  explicit TFrameTabList(TDrawFrame* frame);
  void Dispose() override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  void DoBeforeActiveChildChange() override;
  void DoAfterActiveChildChange() override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;

  // Index is kept within 0 .. count.
  TFrameTab* InsertTab(int32_t index, const std::u16string& caption);
  TFrameTabDivider* InsertDiv(int32_t index);
  // False when there is no entry at Index. An active tab hands over to the next selectable tab
  // after it, else the one before it, else to none.
  bool DeleteTab(int32_t index);
  int32_t GetCount() const { return int32_t(Entries.size()); }
  // Dividers count as tabs here; nil outside the list.
  TFrameTab* GetTabs(int32_t index) const;
  int32_t IndexOfTab(const TFrameTab* tab) const;
  TFrameTab* GetActiveTab() const;
  // The first visible, selectable entry from From upwards (downwards); nil when none.
  TFrameTab* GetNextActiveTab(int32_t from) const;
  TFrameTab* GetPrevActiveTab(int32_t from) const;
  // Activates the next (previous) selectable tab, with Wrap starting again at the first (last)
  // entry; whether one was activated.
  bool NextTab(bool wrap);
  bool PrevTab(bool wrap);
  void SetOrientation(TOrientation value);
  TOrientation GetOrientation() const { return Orientation; }
  // Realigning waits until the last Unlock.
  void Lock();
  void Unlock();
  void Realign();

  TOrientation Orientation = orHorizontal;
  std::vector<TFrameTab*> Entries;  // tabs and dividers in order; the child list holds them
  TShadowLayer* Shadow = nullptr;   // the topmost child; held by the child list
  int32_t LockCount = 0;
  bool AutoSizeTabs = false;
  TTabAllocator TabAllocator;

 private:
  template <class T>
  T* InsertEntry(int32_t index, TRef<T> entry);
  void FreeShadow();
  void MakeShadow();
  void PlaceShadow();
  TFrameTab* EntryAfter(TFrameTab* tab) const;
  double Scale();
};

// ---------------------------------------------------------------------------------------------
// The scroll panel

// The scroll model, every value a fraction: position 0 shows the top of the content, 1 its bottom.
class TFrameVTabScrollBar : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  // A page size outside 0 .. 1 shows everything (position 0, page 1); the position is kept within
  // 0 .. 1. Raises the change event (1).
  void SetParams(double position, double pageSize);
  // Kept within 0 .. 1; no event.
  void SetSmallChange(double value);
  void SetLargeChange(double value);

  double SmallChange = 0;
  double LargeChange = 0;
  double Position = 0;
  double PageSize = 1;
};

// The thumb: covers its bar and paints the thumb rectangle in a colour that fades between the normal
// and the hot colour.
class TVerticalScroll : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  // Follows its bar's size (8) and repaints on its changes (1).
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  void DoAnimate() override;

  // (0, top, width, top + thumb height) in the thumb's coordinates.
  TRect GetBarRect();
  // The change of position that Pixels of mouse travel make; 0 when the thumb fills the bar.
  double ScrollValue(int32_t pixels);
  // The colour the thumb is painted in now.
  TFColorA CurrentColor();
  void SetHot(bool value);

  TFrameVTabScrollBar* ScrollBar = nullptr;  // the parent
  uint32_t FadeStart = 0;
  bool Hot = false;
  TFColorA NormalColor{};
  TFColorA HotColor{};
  TPoint DragStartPoint{0, 0};  // screen coordinates
  double DragStartPos = 0;
  bool Dragging = false;
  bool Fading = false;
};

// The content of a scroll panel: as large as its children reach.
class TFrameContainer : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAddChildNotify(TFrameControl* child) override;
  void DoRemoveChildNotify(TFrameControl* child) override;
  void DoUpdateSize();
};

class TFrameScrollPanel : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoAfterSetSize() override;
  // A new frame of the content container (made by the first call).
  TDrawFrame* AddFrame() override;
  // A new frame of the panel itself.
  TDrawFrame* AddFrameEx();

  // The panel less the bar's width.
  TRect GetClientRect();
  // The bar's width when room is kept for it, else 0.
  int32_t GetScrollWidth();
  // There is content and it is taller than the panel.
  bool ScrollEnable();
  // Scrolls the least that brings the rectangle (screen coordinates) into view vertically.
  void Scroll2Rect(const TRect& rect);
  // Owned: the panel takes over the caller's reference.
  void SetBkgnd(TImage* image, bool owned);
  void SetBkgndColor(const TFColorA& color);
  void UpdateSize();
  void DoUpdateScroll();
  void DoChangeScroll();
  void DoUpdateClipRect();
  void DoMouseWheel(qxDrawFrameUtils::TMouseData* mouse);

  TRef<TFrameVTabScrollBar> ScrollBar;
  TVerticalScroll* Thumb = nullptr;  // held by the bar's child list
  TRef<TFrameContainer> Container;
  TRef<TImage> Bkgnd;
  bool BkgndOwned = false;
  TFColorA BkgndColor = CLA_TRANSPARENT;
  int32_t WheelStep = 0;
  bool ReserveScrollWidth = true;

 private:
  int32_t BarWidth();
};

}  // namespace orv
