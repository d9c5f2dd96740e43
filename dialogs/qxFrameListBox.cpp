/*
 * Shows one item list inside a scroll box, and draws a thin border around a single child. The list
 * reports to the box through events, and the box answers by resizing the content, scrolling for
 * the wheel, moving by a page of rows or bringing the active row into view. The scroll position is
 * the content's origin, which goes negative as the view moves down, so the top of the visible part
 * is the origin's Y with its sign turned.
 */
#include "dialogs/qxFrameListBox.h"

#include <algorithm>
#include <cmath>

namespace orv {

using qxDrawFrameUtils::TMouseData;

namespace {

constexpr uint16_t VK_PAGE_UP = 33;
constexpr uint16_t VK_PAGE_DOWN = 34;
constexpr uint16_t VK_A = 65;

bool Selectable(TFrameListItem* item) {
  return item && item->GetVisible() && item->GetEnabled() && item->GetCanSelect();
}

}  // namespace

TRef<TFrameListBox> AllocFrameListBox(TDrawFrame* frame, const std::u16string& name) {
  TRef<TFrameListBox> box = New<TFrameListBox>(frame);
  box->SetName(name);
  return box;
}

TFrameListBox::TFrameListBox(TDrawFrame* frame) : TFrameScrollBox(frame) {
  if (TControlStyles* styles = GetControlStyles(); styles && styles->Store && Viewport)
    Viewport->SetColor(styles->Store->GetStateColor(u"txt", u"def", u"fone", CLA_TRANSPARENT));
  List = AllocList(AddFrame());
  if (!List) return;
  List->SetName(u"list");
  List->SetBkColor(CLA_TRANSPARENT);
  // These are the numbers EventProc has cases for; a further case there needs its number added
  // here.
  List->GetEvents()->AddEx({1, 11, 15, 18}, this);
  UpdateSize();
}

TRef<TFrameList> TFrameListBox::AllocList(TDrawFrame* frame) {
  return New<TFrameList>(frame);
}

void TFrameListBox::Dispose() {
  // The box unhooks before letting go of the list, which may outlive it through another reference.
  // With List nil, UpdateSize and the list's event cases do nothing if they are still reached.
  if (List && List->fEvents) List->GetEvents()->RemoveAll(this);
  List = nullptr;
  TFrameScrollBox::Dispose();
}

void TFrameListBox::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameScrollBox::EventProc(sender, eventID, data);
  if (!List || sender != List.Get()) return;
  switch (eventID) {
    case 1:
      UpdateSize();
      break;
    case 11:
      if (auto* mouse = dynamic_cast<TMouseData*>(data); mouse && mouse->Action == mWheel) DoListWheel(mouse);
      break;
    case 15:
      if (auto* key = dynamic_cast<TKeyboardData*>(data)) DoListKey(key);
      break;
    case 18:
      SelectedToScreen();
      break;
    default:
      break;
  }
}

void TFrameListBox::DoAfterSetSize() {
  TFrameScrollBox::DoAfterSetSize();
  UpdateSize();
}

// Starts from the size the list wants. Narrower content is widened to the viewport and put back to
// the left edge; with FitWidth wider content is narrowed to it. In a viewport of 200 a list
// wanting 150 gets content of 200 but stays 150 itself, unless StretchList is set.
void TFrameListBox::UpdateSize() {
  if (!List || !Content || !Viewport) return;
  int32_t w = List->GetRequiredWidth();
  int32_t h = List->GetRequiredHeight(w);
  Content->SetSize(w, h);
  if (Content->GetWidth() < Viewport->GetWidth()) {
    Content->SetSize(Viewport->GetWidth(), h);
    Content->SetOrigin(0, Content->GetOrigin().Y);
  } else if (FitWidth && Content->GetWidth() > Viewport->GetWidth()) {
    Content->SetSize(Viewport->GetWidth(), h);
    Content->SetOrigin(0, Content->GetOrigin().Y);
    w = Content->GetWidth();
    h = Content->GetHeight();
  }
  // Content that fits goes back to the top, or a list that shrank while scrolled down could stay
  // partly out of view.
  if (Content->GetHeight() <= Viewport->GetHeight()) Content->SetOrigin(Content->GetOrigin().X, 0);
  if (StretchList)
    List->SetSize(Content->GetWidth(), Content->GetHeight());
  else
    List->SetSize(w, h);
  if (ClipWidth && Viewport->GetWidth() < w) Content->SetSize(Viewport->GetWidth(), h);
  // The step is the average row height: 400 pixels over 20 rows give 20. The count test also
  // prevents a division by zero.
  if (Options.Contains(lbo_ItemSteps) && List->GetCount() > 0)
    SetVParams(ScrollParams(Content->GetHeight() / List->GetCount(), Viewport->GetHeight()));
}

// Moves only as far as needed and not at all for a rectangle in view. With a viewport 100 high and
// the top at 40, a row from 130 to 150 sets the origin to -50, so that 50 to 150 shows; a row from
// 20 to 40 sets it to -20.
void TFrameListBox::ToScreen(const TRect& rect) {
  if (!Content || !Viewport) return;
  const TPoint o = Content->GetOrigin();
  const int32_t top = -o.Y;
  const int32_t vh = Viewport->GetHeight();
  if (rect.Top < top)
    Content->SetOrigin(o.X, -rect.Top);
  else if (rect.Bottom >= top + vh)
    Content->SetOrigin(o.X, -(rect.Bottom - vh));
}

void TFrameListBox::ItemToScreen(TFrameListItem* item) {
  if (item) ToScreen(item->GetBounds());
}

void TFrameListBox::SelectedToScreen() {
  if (List) ItemToScreen(List->GetActiveItem());
}

int32_t TFrameListBox::GetRequiredWidth() {
  const int32_t bar = Viewport ? fWidth - Viewport->GetWidth() : 0;
  return (List ? List->GetRequiredWidth() : 0) + bar;
}

int32_t TFrameListBox::HitTest(int32_t x, int32_t y) {
  return ClickFocus && x >= 0 && y >= 0 && x < fWidth && y < fHeight ? 1 : 0;
}

void TFrameListBox::DoMouse(TMouseData* mouse) {
  TFrameScrollBox::DoMouse(mouse);
  if (ClickFocus && mouse->Action == mDown && !mouse->Captured && List && List->TabStop) List->SetFocus();
}

void TFrameListBox::DoListWheel(TMouseData* mouse) {
  if (!Content || !Viewport || Content->GetHeight() <= Viewport->GetHeight()) return;
  int32_t dy = 0;
  if (mouse->Wheel.precise) {
    TControlStyles* styles = GetControlStyles();
    const float scale = styles ? styles->ScaleY : 1.0f;
    dy = int32_t(std::lround(mouse->Wheel.FY(this) * scale));
  } else if (Options.Contains(lbo_WheelBySmallStep)) {
    dy = mouse->Wheel.Delta() * VParams.Small;
  } else {
    const int32_t row = List && List->Theme ? List->Theme->GetDefauleItemHeight(fFrame) : VParams.Small;
    dy = mouse->Wheel.Delta() * row;
  }
  mouse->Wheel.CheckTarget(this);
  const TPoint o = Content->GetOrigin();
  Content->SetOrigin(o.X, o.Y + dy);
}

// The row a page key goes to: from the active row over the rows inside the window that starts
// (forward) or ends (backward) at Top, the farthest selectable one.
TFrameListItem* TFrameListBox::PageTarget(TFrameListItem* active, bool forward, int32_t top) {
  const int32_t height = Viewport->GetHeight();
  TFrameListItem* target = active;
  const int32_t step = forward ? 1 : -1;
  // The walk begins at the active row, so that row is the answer when nothing farther qualifies.
  // Hidden rows are passed over before their bounds are read, and the first row beyond the
  // window's edge ends the walk.
  for (int32_t i = active->Index; i >= 0 && i < List->GetCount(); i += step) {
    TFrameListItem* row = List->GetItem(i);
    if (!row->GetVisible()) continue;
    const TRect b = row->GetBounds();
    if (forward ? b.Bottom > top + height : b.Top < top) break;
    if (Selectable(row)) target = row;
  }
  return target;
}

void TFrameListBox::DoListKey(TKeyboardData* key) {
  if (!List || !Viewport || !Content || key->Action != kDown || key->Handled) return;
  const TShiftState shift = GetKeyboardShift(key->Shift);
  if (key->Key == VK_A) {
    // Ctrl must be the only modifier held; with another one added the key stays unhandled.
    if (shift == TShiftState{ssCtrl} && List->MultiSelect) {
      List->SelectAll();
      key->Handled = true;
    }
    return;
  }
  if ((key->Key != VK_PAGE_UP && key->Key != VK_PAGE_DOWN) || shift.Contains(ssCtrl)) return;
  const bool forward = key->Key == VK_PAGE_DOWN;
  key->Handled = true;
  TFrameListItem* active = List->GetActiveItem();
  if (!active) {
    // Nothing chosen yet: Page Up starts at the first row, Page Down at the last.
    if (TFrameListItem* start = forward ? List->FindPrev(nullptr, true) : List->FindNext(nullptr, true))
      List->SetActiveItem(start);
    return;
  }
  // The wheel may have moved the active row out of view. It is brought back first, and the top is
  // read only afterwards because this call can change the origin.
  ItemToScreen(active);
  const TRect a = active->GetBounds();
  const int32_t top = -Content->GetOrigin().Y;
  TFrameListItem* target = PageTarget(active, forward, top);
  // The active row already ends the visible page, so the window is moved to start or end at it.
  // With rows of 20, a viewport of 100 and the top at 40, Page Down goes from index 3 to index 6
  // (bottom 140). The next press finds only index 6, takes the window from 120 to 220 and reaches
  // index 10.
  if (target == active)
    target = PageTarget(active, forward, forward ? a.Top : a.Bottom - Viewport->GetHeight());
  List->SetActiveItem(target);
}

// ---------------------------------------------------------------------------------------------
// TListBoxFrame

TRef<TListBoxFrame> AllocListBoxFrame(TDrawFrame* frame, const std::u16string& name) {
  TRef<TListBoxFrame> box = New<TListBoxFrame>(frame, nullptr);
  box->SetName(name);
  return box;
}

TListBoxFrame::TListBoxFrame(TDrawFrame* frame, TListTheme* theme) : TFrameControl(frame) {
  Theme = theme ? theme : GetListTheme(GetControlStyles());
  Inset = TMargins{IScaleX(2), IScaleY(2), IScaleX(2), IScaleY(2)};
}

void TListBoxFrame::DoDevThemeChange() {
  Refresh();
}

// The region has to cover whatever DoPaint fills. Without an own colour that includes highlight
// lines one pixel outside the right and bottom edges, hence W + 1 and H + 1.
void TListBoxFrame::DoRefresh(TPaintRgn& rgn) {
  const int32_t W = fWidth;
  const int32_t H = fHeight;
  if (BkColor.A != 0) {
    rgn.AddRect(0, 0, W + 1, H + 1);
    return;
  }
  rgn.AddRect(0, 0, W, 1);
  rgn.AddRect(0, 1, 1, H - 1);
  rgn.AddRect(W - 1, 1, W, H - 1);
  rgn.AddRect(0, H - 1, W, H);
  if (!HasColor) {
    rgn.AddRect(W, 0, W + 1, H);
    rgn.AddRect(0, H, W + 1, H + 1);
  }
}

void TListBoxFrame::DoPaint(TDrawSurface* surface) {
  const int32_t W = fWidth;
  const int32_t H = fHeight;
  if (BkColor.A != 0) surface->FillRect(TRect{0, 0, W, H}, BkColor);
  const TFColorA c = GetColor();
  surface->FillRect(TRect{0, 0, W, 1}, c);
  surface->FillRect(TRect{0, 1, 1, H - 1}, c);
  surface->FillRect(TRect{W - 1, 1, W, H - 1}, c);
  surface->FillRect(TRect{0, H - 1, W, H}, c);
  if (!HasColor) {
    TControlStyles* styles = GetControlStyles();
    if (!styles || !styles->Store) return;
    const TFColorA hi = styles->Store->GetColor(u"3DHiLight", CLA_WHITE);
    surface->FillRect(TRect{W, 0, W + 1, H}, hi);
    surface->FillRect(TRect{0, H, W + 1, H + 1}, hi);
  }
}

void TListBoxFrame::DoAfterSetSize() {
  UpdateSize();
  TFrameControl::DoAfterSetSize();
}

void TListBoxFrame::DoAddChildNotify(TFrameControl* child) {
  TFrameControl::DoAddChildNotify(child);
  UpdateSize();
}

void TListBoxFrame::SetBkColor(const TFColorA& color) {
  const bool opacityChanged = (color.A != 0) != (BkColor.A != 0);
  BkColor = color;
  // The colour is kept at once; only a change between painted and unpainted needs a new region.
  if (opacityChanged) Refresh();
}

void TListBoxFrame::SetColor(const TFColorA& color) {
  // Read before HasColor is set, because until then GetColor answers with the theme's colour.
  const TFColorA old = GetColor();
  Color = color;
  HasColor = true;
  if (old != color && (old.A != 0 || color.A != 0)) Refresh();
}

TFColorA TListBoxFrame::GetColor() const {
  if (HasColor) return Color;
  return Theme ? Theme->FrameColor : CLA_TRANSPARENT;
}

// Does nothing until a child exists. At a width of 100 and insets of 2 the child spans 2 to 98; at
// a width of 3 the lower limit of 0 makes it empty at 2 instead of inverted.
void TListBoxFrame::UpdateSize() {
  TFrameControl* child = FirstChild();
  if (!child) return;
  child->SetBoundsRect(TRect{Inset.Left, Inset.Top,
                             Inset.Left + std::max(fWidth - Inset.Left - Inset.Right, 0),
                             Inset.Top + std::max(fHeight - Inset.Top - Inset.Bottom, 0)});
}

}  // namespace orv
