#pragma once
// The spacing, sizes and colours the editor-side dialogs share (tab strips, scroll panels, the
// button wizard, preset lists, colour pickers, effect editors, the modal OK/Cancel row), the one
// routine that centres a control vertically on another, the decoration that turns a list row into a
// group header (its caption in the header colour followed by a thin line to the row's end), and the
// ready-made splitter bar between two panels.
//
// Lengths are design pixels: every user multiplies them by the control styles' horizontal or
// vertical scale before use. Main thread only.

#include <cstdint>

#include "app/qxEvents.h"
#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"
#include "toolkit/qxFrameControls.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

class TFrameListItem;
class TFramePanel;
class TSplitHelper_;

// Writable so that a dialog family may retune them at start-up; nothing in the program does.
extern TSize CPANELMARGINS;         // margin of a group line (the width is used)
extern int32_t CCTRLSPACE;          // space between controls, edge indents
extern int32_t CICONSPACE;          // space beside an icon
extern int32_t CEDITWIDTH;          // width of a numeric edit
extern int32_t CMAXBTNWIDTH;        // width of wide buttons
extern int32_t CDEFBTNHEIGHT;       // standard button height, a row of buttons, state tabs
extern TSize CMINTABSIZE;           // minimum tab width and the tab height
extern TSize CDIRECTIONBTNSIZE;     // a direction button of the effect editors
extern int32_t CDEFICONIMAGE;       // small icon images (delete button, sub-list arrow)
extern int32_t CSCROLLWIDTH;        // the thin scroll bar
extern int32_t CTOOLPANELHEIGHT;    // a dialog's bottom button panel
extern int32_t CPOPUPDELAY;         // hover and closing delay of preset pop-ups, milliseconds
extern TSize CCOLORSAMPLESIZE;      // a colour sample button
extern TFColorA CCOLOR_GROUP_LINE;  // group and divider lines
extern TFColorA CCOLOR_GROUP_TEXT;  // group header captions

// The offset that centres B vertically on A; never negative (0 when B is as tall or taller).
int32_t GetVAlingCenter(TFrameControl* a, TFrameControl* b);

// Lives in the item's tags (the item owns it). The line is a one-pixel panel on a frame of the item,
// placed after the caption and re-placed whenever the caption or the item changes size, text or
// position. Line and caption keep the group colours whether enabled or not.
class TGroupListItemHelper : public TEventHandler {
 public:
  explicit TGroupListItemHelper(TFrameListItem* item);
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  TFColorA GetColorLine() const;
  void SetColorLine(const TFColorA& color);
  // Gives the line or the caption (Sender) its group colour again.
  void EnableChange(TRefObject* sender);
  void Realign();

  TFrameListItem* fItem;         // not owned; nil once it went
  TFramePanel* fLine = nullptr;  // held by the item's child list; nil once it went
};

// A bar the user drags between two panels: filled with its colour, a one-pixel line in the styles'
// line colour along one edge, and a split helper in its tags (orHorizontal: a vertical bar between
// panels side by side; orVertical: a horizontal bar between stacked panels). The form that holds
// the panels gives them to the helper (SplitHelper->SetPanels).
class TSplitterPanel : public TFrameControl {
 public:
  TSplitterPanel(TDrawFrame* frame, TOrientation orientation);
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoAfterSetSize() override;
  // The bar widened or narrowed by the hit offsets.
  int32_t HitTest(int32_t x, int32_t y) override;

  void SetColor(const TFColorA& color);

  TOrientation Orientation;
  TFramePanel* Line = nullptr;  // held by the bar's child list; nil once it went
  TFColorA Color{};
  bool LineAtStart = true;               // on the left or top edge, else on the right or bottom edge
  TSplitHelper_* SplitHelper = nullptr;  // held by the bar's tags
  TRect HitOffsets{0, 0, 0, 0};
};

}  // namespace orv
