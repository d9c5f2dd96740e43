/*
 * Defines the shared dialog measures and colours, a centring offset and two decorations driven by
 * events. The group header helper adds a line to a list row and subscribes to row, caption and
 * line; size, text and position events lead to Realign, event 6 leads to EnableChange, and event 0
 * clears the plain pointers. The splitter bar owns a similar line through its child list and
 * refits it after a size change. In both, the line exists from AfterConstruction on, so the layout
 * code tests for it first.
 */
#include "editorkit/qxZylDialogTheme.h"

#include <cmath>

#include "dialogs/qxFrameList.h"
#include "editorkit/qxFrameSplitUtils.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

TSize CPANELMARGINS{13, 13};
int32_t CCTRLSPACE = 10;
int32_t CICONSPACE = 3;
int32_t CEDITWIDTH = 75;
int32_t CMAXBTNWIDTH = 200;
int32_t CDEFBTNHEIGHT = 25;
TSize CMINTABSIZE{110, 29};
TSize CDIRECTIONBTNSIZE{32, 32};
int32_t CDEFICONIMAGE = 16;
int32_t CSCROLLWIDTH = 10;
int32_t CTOOLPANELHEIGHT = 40;
int32_t CPOPUPDELAY = 500;
TSize CCOLORSAMPLESIZE{80, 28};
TFColorA CCOLOR_GROUP_LINE{0xE5, 0xDF, 0xD5, 0xFF};
TFColorA CCOLOR_GROUP_TEXT{0xAA, 0x67, 0x25, 0xFF};

// Heights 40 and 25 give 15 / 2 = 7. Heights 25 and 40 would give -7, but the difference is below
// 1, so the answer is 0. A null control also gives 0.
int32_t GetVAlingCenter(TFrameControl* a, TFrameControl* b) {
  if (!a || !b) return 0;
  const int32_t d = (a->GetHeight() - b->GetHeight()) / 2;
  return a->GetHeight() - b->GetHeight() >= 1 ? d : 0;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Can answer null, so callers test the result before using it.
TFrameCaption* CaptionOf(TFrameListItem* item) {
  return item ? item->GetCaptionEx(false) : nullptr;
}

}  // namespace

TGroupListItemHelper::TGroupListItemHelper(TFrameListItem* item) : fItem(item) {}

void TGroupListItemHelper::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (!fItem) return;
  fLine = AllocFramePanel(fItem->AddFrame(), u"").Get();  // the item's child list holds it
  // Taken before the helper goes into the item's tags, which own it from then on.
  _AddRef();
  fItem->GetTags()->Add(this);
  TFrameCaption* caption = fItem->GetCaption();
  // Colours are set before the subscriptions below, so these first changes do not come back as
  // events.
  EnableChange(fLine);
  EnableChange(caption);
  if (caption) caption->GetEvents()->AddEx({0, 8, 1, 6, 10}, this);
  fItem->GetEvents()->AddEx({0, 8}, this);
  fLine->GetEvents()->AddEx({0, 6}, this);
  Realign();
}

// With fItem cleared first, an event that arrives during the base clean-up leaves EventProc early.
void TGroupListItemHelper::Dispose() {
  fItem = nullptr;
  fLine = nullptr;
  TEventHandler::Dispose();
}

TFColorA TGroupListItemHelper::GetColorLine() const {
  return fLine ? fLine->Color : CLA_TRANSPARENT;
}

void TGroupListItemHelper::SetColorLine(const TFColorA& color) {
  if (fLine) fLine->SetColor(color);
}

void TGroupListItemHelper::EnableChange(TRefObject* sender) {
  if (!sender) return;
  if (sender == fLine) {
    SetColorLine(CCOLOR_GROUP_LINE);
  } else if (auto* caption = dynamic_cast<TFrameCaption*>(sender); caption && caption == CaptionOf(fItem)) {
    // A copy of the current font, so that name, size and style stay as the caption has them.
    TFontParams font = caption->Font;
    font.Colors.Text = CCOLOR_GROUP_TEXT.Color();
    caption->SetFont(font, TFontParamSet{fp_Name, fp_Size, fp_Style});
  }
}

// Lays out margin, caption, margin, line, margin. At scale 1 the margin is 13: a row 300 wide with
// a caption of 80 gets a line of 300 - 80 - 39 = 181 starting at 106, which ends at 287, one
// margin before the edge.
void TGroupListItemHelper::Realign() {
  TFrameCaption* caption = CaptionOf(fItem);
  if (!fItem || !fLine || !caption) return;
  // The caption's own text changes during the layout must not bring us back here.
  caption->GetEvents()->Remove(1, this);
  double scale = 1;
  if (TControlStyles* styles = fItem->GetControlStyles()) scale = styles->ScaleX;
  // Fractions are cut off: at scale 1.5 the margin is 19, not 19.5.
  const auto m = static_cast<int32_t>(std::trunc(CPANELMARGINS.cx * scale));
  const int32_t w = caption->GetRequiredWidth();
  fLine->SetSize(fItem->GetWidth() - w - 3 * m, 1);
  const TPoint top = caption->GetOrigin();
  fLine->SetOrigin(2 * m + w, top.Y + caption->GetHeight() / 2);
  // Restores the subscription removed above. A return added in between would leave the line deaf
  // to later text changes.
  caption->GetEvents()->Add(1, this);
}

void TGroupListItemHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (!fItem) return;
  // The line sits in the item's child list, so when the item goes both pointers are dropped.
  if (eventID == 0) {
    if (sender == fItem) {
      fItem = nullptr;
      fLine = nullptr;
    } else if (sender == fLine) {
      fLine = nullptr;
    }
    return;
  }
  // Looked up again for each event instead of being stored, so no stale caption pointer can
  // remain.
  TFrameCaption* caption = CaptionOf(fItem);
  if (sender == fLine || (caption && sender == caption)) {
    if (eventID == 6) {
      EnableChange(sender);
      return;
    }
  }
  if ((sender == caption && (eventID == 1 || eventID == 8 || eventID == 10)) ||
      (sender == fItem && eventID == 8))
    Realign();
}

// ---------------------------------------------------------------------------------------------

TSplitterPanel::TSplitterPanel(TDrawFrame* frame, TOrientation orientation)
    : TFrameControl(frame), Orientation(orientation) {}

void TSplitterPanel::AfterConstruction() {
  TFrameControl::AfterConstruction();
  TRef<TFramePanel> line = AllocFramePanel(AddFrame(), u"");  // the child list holds it
  Line = line.Get();
  if (TControlStyles* styles = GetControlStyles()) Line->SetColor(styles->Shade2);
  Line->GetEvents()->Add(0, this);
  SplitHelper = Orientation == orHorizontal ? GetHSplitter(this, nullptr, nullptr)
                                            : GetVSplitter(this, nullptr, nullptr);
  // Size changes before this point found no line and skipped the layout, so it is run once here.
  DoAfterSetSize();
}

void TSplitterPanel::Dispose() {
  Line = nullptr;
  SplitHelper = nullptr;
  TFrameControl::Dispose();
}

void TSplitterPanel::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (eventID == 0 && sender == Line) Line = nullptr;
}

// A vertical bar 6 wide and 200 high gets a 1 by 200 line at x 0, or at x 5 when LineAtStart is
// false. Changing LineAtStart alone moves nothing until this runs again.
void TSplitterPanel::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  if (!Line) return;
  if (Orientation == orHorizontal) {
    Line->SetSize(1, fHeight);
    Line->SetOrigin(LineAtStart ? 0 : fWidth - Line->GetWidth(), 0);
  } else {
    Line->SetSize(fWidth, 1);
    Line->SetOrigin(0, LineAtStart ? 0 : fHeight - Line->GetHeight());
  }
}

void TSplitterPanel::DoPaint(TDrawSurface* surface) {
  TFrameControl::DoPaint(surface);
  // Painting is not clipped to the control: a fill one pixel wider would cover the neighbours.
  if (surface) surface->FillRect(TRect{0, 0, fWidth, fHeight}, Color);
}

// Negative Left and Top offsets widen the bar, as do positive Right and Bottom ones. With width 6,
// Left -2 and Right 2, x from -2 to 7 hits.
int32_t TSplitterPanel::HitTest(int32_t x, int32_t y) {
  return HitOffsets.Left <= x && x < fWidth + HitOffsets.Right && HitOffsets.Top <= y &&
                 y < fHeight + HitOffsets.Bottom
             ? 1
             : 0;
}

void TSplitterPanel::SetColor(const TFColorA& color) {
  Color = color;
  Refresh();
}

}  // namespace orv
