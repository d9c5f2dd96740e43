/*
 * Runs a tab control whose measures and pictures come from a TFrameTabControlTheme. A change of
 * pages, captions, mode or control size leads to UpdateTabsLayout, which places the tab buttons
 * and decides which are cut at the bar's ends or scrolled out. Pictures of tabs, arrows and
 * background are cached, dropped when something they show changes, and built again when next
 * needed. A press on a tab or a switch key goes to SwitchSelectedPage, which moves the selection
 * and shows the page. While Updating is set, a tab's size change does not start another layout.
 */
#include "toolkit/qxThemedTabControl.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/qxTimer2.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "toolkit/qxDrawFrames.h"

namespace orv {

// Empty at start: GetTheme answers nil for a class without Match and Create. It has to be filled
// in before the first tab control is made, or the constructor finds no theme and asserts.
TThemeClass TABCONTROLTHEME{};

namespace {

using qxDrawFrameUtils::TMouseData;

TRef<TFrameTabControl> AllocThemedTabControl(TDrawFrame* frame) {
  return TRef<TFrameTabControl>(New<TThemedTabControl>(frame).Get());
}

// From here on ALLOCTABCONTROL makes the themed control. The unit registration below names this
// function as the unit's start step.
void StartThemedTabControl() {
  ALLOCTABCONTROL = AllocThemedTabControl;
}

TUnitRegistration ThemedTabControlUnit(uo_qxThemedTabControl, "qxThemedTabControl", StartThemedTabControl,
                                       nullptr);

TRect ControlRect(TFrameControl* c) {
  const TPoint o = c->GetOrigin();
  return TRect{o.X, o.Y, o.X + c->GetWidth(), o.Y + c->GetHeight()};
}

TSize ImageSize(TImage* image) {
  return image ? image->Params.Size : TSize{0, 0};
}

// The union of the rectangles of a page's children: nil rectangle without children, EMPTYRECT when
// none has a positive size.
TRect ContentOf(TFrameControl* page) {
  TRect r = NULLRECT;
  bool any = false;
  for (int32_t i = 0; i < page->GetCount(); ++i) {
    TFrameControl* child = page->GetControl(i);
    if (!child) continue;
    if (!any) {
      // The first child turns the result from NULLRECT into EMPTYRECT, so a page whose children
      // have no size can be told from a page without children.
      r = EMPTYRECT;
      any = true;
    }
    if (child->GetWidth() <= 0 || child->GetHeight() <= 0) continue;
    const TRect c = ControlRect(child);
    // The first child with a size replaces the empty rectangle instead of being joined to it; a
    // union would pull the result towards the empty rectangle's own corner.
    if (IsRectEmpty(r)) {
      r = c;
    } else {
      r = TRect{std::min(r.Left, c.Left), std::min(r.Top, c.Top), std::max(r.Right, c.Right),
                std::max(r.Bottom, c.Bottom)};
    }
  }
  return r;
}

// The union of two content rectangles; an empty one adds nothing.
TRect AddContent(const TRect& a, const TRect& b) {
  if (IsRectEmpty(b)) return a;
  if (IsRectEmpty(a)) return b;
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFrameTabControlTheme

int32_t TFrameTabControlTheme::MouseRepeatTime() {
  return 120;
}

// A tab counts as edged when one side falls exactly on the bar's end. With a bar of 0 .. 200, a
// tab at 0 .. 50 is edged, while the same tab scrolled to -10 .. 40 is not.
bool TFrameTabControlTheme::IsEdgedTab(const TRect& tab, const TRect& bar, bool /*arrows*/) {
  return tab.Left == bar.Left || tab.Right == bar.Right;
}

void TFrameTabControlTheme::GetTabHorzOffset(int32_t& left, int32_t& right) {
  left = 0;
  right = 0;
}

TTabPosition TFrameTabControlTheme::GetSingleTabPosition(TTabAlign /*align*/) {
  return tbp_Single;
}

// ---------------------------------------------------------------------------------------------
// TPushControl

TPushControl::TPushControl(TDrawFrame* frame) : TFrameControl(frame) {}

void TPushControl::Dispose() {
  Image = nullptr;
  TFrameControl::Dispose();
}

// Builds the picture once through the virtual GetControlImage, which also fills in ImageOrigin.
// When that gives nil, Image stays nil and the next call tries again.
void TPushControl::PrepareImage(bool refresh) {
  if (Image) return;
  Image = GetControlImage(ImageOrigin);
  if (refresh) Refresh();
}

// Refresh comes before the picture is dropped: GetImageRect still knows the old picture's area
// then, and it may reach outside the control. The other way round, only the control's own
// rectangle would be reported.
void TPushControl::InvalidateImage(bool refresh) {
  if (refresh) Refresh();
  Image = nullptr;
  ImageOrigin = TPoint{0, 0};
}

void TPushControl::InvalidateForImage() {
  if (!Image) PrepareImage(true);
  if (Image) Refresh();
}

// The picture may be larger than the control and start outside it. A 54 x 25 picture with origin
// (-2, -3) gives -2, -3, 52, 22; without a picture the control's own size stands in.
TRect TPushControl::GetImageRect() {
  if (!Image) return TRect{0, 0, fWidth, fHeight};
  const TSize s = ImageSize(Image.Get());
  return TRect{ImageOrigin.X, ImageOrigin.Y, ImageOrigin.X + s.cx, ImageOrigin.Y + s.cy};
}

void TPushControl::GetClipRect(TRect& r) {
  if (!IntersectRect(r, GetImageRect(), TRect{0, 0, fWidth, fHeight})) r = EMPTYRECT;
}

// The old picture's area is refreshed while Visible still has its former value. On showing, the
// new picture is made at once, so that the area refreshed is the new picture's.
void TPushControl::SetVisible(bool value) {
  if (value == Visible) return;
  InvalidateImage(true);
  Visible = value;
  if (value) InvalidateForImage();
}

// Mouse moves call this again and again; leaving early on an unchanged value keeps the cached
// picture from being rebuilt at each move.
void TPushControl::SetHot(bool value) {
  if (value == Hot) return;
  Hot = value;
  InvalidateImage(true);
}

void TPushControl::SetMousePressed(bool value) {
  Pressed = value;
  InvalidateImage(true);
}

int32_t TPushControl::HitTest(int32_t x, int32_t y) {
  return Visible ? TFrameControl::HitTest(x, y) : 0;
}

void TPushControl::DoRefresh(TPaintRgn& rgn) {
  TFrameControl::DoRefresh(rgn);
  rgn.AddRect(GetImageRect());
}

void TPushControl::DoPaint(TDrawSurface* surface) {
  if (!Visible) return;
  // InvalidateImage only drops the picture, so this is where it is made again after a change of
  // state.
  PrepareImage(true);
  // Tabs are drawn by their control, in the order that puts the selected one on top.
  if (Image && !dynamic_cast<TThemedTabButton*>(this))
    surface->DrawImage(Image.Get(), GetImageRect(), ImageOrigin.X, ImageOrigin.Y);
}

void TPushControl::DoMouse(TMouseData* mouse) {
  switch (mouse->Action) {
    case mMove:
      SetHot(mouse->HitCode != 0);
      break;
    case mDown:
      if (mouse->Button == 1) SetMousePressed(true);
      break;
    case mUp:
      // A click needs the press and the release on the same control with the mouse still over it.
      // Pressed is cleared first, so DoClick already sees the control released. Tabs override
      // SetMousePressed and leave Pressed unset, so this branch does nothing for them.
      if (mouse->Button == 1 && Pressed) {
        SetMousePressed(false);
        if (Hot) DoClick();
      }
      break;
    default:
      break;
  }
  TFrameControl::DoMouse(mouse);
}

void TPushControl::DoMouseLeave() {
  SetHot(false);
  TFrameControl::DoMouseLeave();
}

// ---------------------------------------------------------------------------------------------
// TThemedTabButton

TThemedTabButton::TThemedTabButton(TDrawFrame* frame, TThemedPage* page) : TPushControl(frame), Page(page) {
  // The cast relies on TABCONTROLTHEME matching and creating descendants of TFrameTabControlTheme.
  Theme = static_cast<TFrameTabControlTheme*>(
      qxThemedControlsTheme::GetTheme(GetControlStyles(), u"tabctrl", TABCONTROLTHEME));
  Caption = AllocFrameCaption(AddFrame(), u"");
  UpdateCaption();
  if (Caption && Caption->fFrame) Caption->fFrame->SetClipped(true);
  if (fFrame) fFrame->SetClipped(true);
}

// The control's theme goes first, since it may be the control's own one, which is in no tag list.
// The theme found by the button serves while there is no page or control to ask.
TFrameTabControlTheme* TThemedTabButton::GetTheme() {
  if (Page && Page->Control && Page->Control->Theme) return Page->Control->Theme;
  return Theme;
}

void TThemedTabButton::SetTabPosition(TTabPosition value) {
  if (value == TabPosition) return;
  InvalidateImage(true);
  TabPosition = value;
}

int32_t TThemedTabButton::GetRequiredWidth() {
  TFrameTabControlTheme* theme = GetTheme();
  const int32_t text = Caption ? Caption->GetRequiredWidth() : 0;
  return theme ? theme->GetTabWidth(text) : text;
}

// Inside a control the size is not the button's to choose: AdjustTabSize replaces the width and
// height asked for with those of the current layout.
void TThemedTabButton::DoAdjustSize(int32_t& width, int32_t& height) {
  if (Page && Page->Control) {
    Page->Control->AdjustTabSize(this, width, height);
    return;
  }
  TPushControl::DoAdjustSize(width, height);
}

void TThemedTabButton::DoAfterSetSize() {
  TPushControl::DoAfterSetSize();
  UpdateCaption();
  // During a layout the control sets the sizes itself, so neither a new layout nor a dropped
  // picture follows from here. The layout methods therefore call InvalidateImage themselves when a
  // width changes.
  if (Page && Page->Control && !Page->Control->Updating) {
    InvalidateImage(true);
    Page->Control->UpdateTabsLayout();
  }
}

void TThemedTabButton::UpdateCaption() {
  TFrameTabControlTheme* theme = GetTheme();
  if (!theme || !Caption || !Page) return;
  const TRect r = theme->GetTabClientRect(TSize{fWidth, fHeight});
  // The page gives the offset because it depends on whether the page is selected; SetSelected on
  // the page works out the same origin again when that changes.
  int32_t dx = 0, dy = 0;
  Page->GetCaptionOrigin(dx, dy);
  Caption->SetOrigin(r.Left + dx, r.Top + dy);
  if (Caption->fFrame) Caption->fFrame->SetClip(TRect{0, 0, fWidth, fHeight}, true);
  const int32_t w = r.Right - r.Left;
  if (w > 0) {
    Caption->Format(w);
  } else if (w < 0 && Caption->fFrame) {
    // Narrower than the theme's margins: the clip goes far away with clipping off, which leaves
    // the caption as it was laid out last.
    Caption->fFrame->SetClip(HIDDENRECT, false);
  }
}

TRef<TImage> TThemedTabButton::GetControlImage(TPoint& origin) {
  // A picture already made is handed back as it is, so after any change of hot state, selection,
  // position or cut the picture has to be invalidated first.
  if (Image) return Image;
  TFrameTabControlTheme* theme = GetTheme();
  if (fWidth < 1 || fHeight < 1 || !theme || !Page) return nullptr;
  TTabPartState flags;
  if (Page->Selected) flags.Include(tbs_Selected);
  if (Hot) flags.Include(tbs_Hot);
  const TTabsLocation location = Page->Control ? Page->Control->Location : tbl_Top;
  TRef<TImage> image = theme->GetDrawTabImage(theme->GetDrawImageTag(flags, location), TabPosition, Cut,
                                              TSize{fWidth, fHeight}, origin);
  // A cut tab's picture need not cover the whole tab, so the frame, and the caption in it, is
  // clipped to the picture. UpdateCaptionClip on the page applies the same rule.
  if (image && !Cut.IsEmpty() && fFrame) {
    const TSize s = ImageSize(image.Get());
    fFrame->SetClipRect(TRect{origin.X, origin.Y, origin.X + s.cx, origin.Y + s.cy});
  }
  return image;
}

void TThemedTabButton::DoPaint(TDrawSurface* surface) {
  // A tab scrolled out of the bar returns before the base method, which would otherwise build a
  // picture for it.
  if (Page && Page->Hidden) return;
  TPushControl::DoPaint(surface);
}

void TThemedTabButton::DoMouse(TMouseData* mouse) {
  TPushControl::DoMouse(mouse);
}

int32_t TThemedTabButton::HitTest(int32_t x, int32_t y) {
  if (Page && Page->Hidden) return 0;
  return TPushControl::HitTest(x, y);
}

void TThemedTabButton::PerformEvent(int32_t id, TRefObject* data) {
  TPushControl::PerformEvent(id, data);
}

// Tabs switch on the press, not on the release. The value is ignored and Pressed is left alone; a
// hidden or already selected page is passed over.
void TThemedTabButton::SetMousePressed(bool /*value*/) {
  if (Page && Page->Control && !Page->Hidden && !Page->Selected) Page->Control->SwitchSelectedPage(Page);
}

// ---------------------------------------------------------------------------------------------
// TThemedTabArrow

void TThemedTabArrow::DoMouse(TMouseData* mouse) {
  // Held follows any button, while Pressed is set for button 1 only. The repeat in DoAnimate needs
  // both, so holding another button does not scroll.
  if (mouse->Action == mDown) {
    Held = true;
    PulseAnimate();
    PressTime = AppTimeGetTime();
  } else if (mouse->Action == mUp) {
    Held = false;
  }
  TPushControl::DoMouse(mouse);
}

// Leaving ends the repeat until the next press, because Held is set nowhere else.
void TThemedTabArrow::DoMouseLeave() {
  Held = false;
  TPushControl::DoMouseLeave();
}

void TThemedTabArrow::DoAnimate() {
  if (!Held) return;
  // Asks for the next pulse each time, which keeps the repeat going until Held is cleared.
  PulseAnimate();
  TPushControl::DoAnimate();
  const int32_t repeat = Theme ? Theme->MouseRepeatTime() : 120;
  // Unsigned difference: the tick may wrap between the press and the pulse.
  if (Pressed && AppTimeGetTime() - PressTime >= uint32_t(repeat)) {
    // With a press at tick 1000 and a repeat time of 120, a pulse at 1100 does nothing and one at
    // 1130 scrolls; the next scroll then waits for 1250. The release adds the ordinary click, so a
    // short press scrolls once.
    DoClick();
    PressTime = AppTimeGetTime();
  }
}

void TThemedTabArrow::DoClick() {
  if (!Control) return;
  if (Kind == tbr_PrevArrow) {
    Control->ScrollLeft();
  } else {
    Control->ScrollRight();
  }
}

TRef<TImage> TThemedTabArrow::GetControlImage(TPoint& origin) {
  if (fWidth < 1 || fHeight < 1 || !Theme || !Control) return nullptr;
  TTabPartState flags;
  // For the arrows tbs_Selected stands for pressed in; the theme gets the same kind of tag as for
  // tabs.
  if (Pressed) flags.Include(tbs_Selected);
  if (Hot) flags.Include(tbs_Hot);
  return Theme->GetArrowImage(Theme->GetDrawImageTag(flags, Control->GetLocation()), Kind,
                              TSize{fWidth, fHeight}, origin);
}

void TThemedTabArrow::GetClipRect(TRect& r) {
  TPushControl::GetClipRect(r);
}

// ---------------------------------------------------------------------------------------------
// TThemedPage

TThemedPage::TThemedPage(TDrawFrame* pageFrame, TDrawFrame* tabFrame, TThemedTabControl* control)
    : TFramePage(pageFrame), Control(control) {
  // Control is already set by the initialiser list. It has to be, since the button's constructor
  // calls back into GetCaptionOrigin and reaches the theme through this page.
  TabButton = New<TThemedTabButton>(tabFrame, this);
  // Event 1 of the caption comes back to EventProc, which lays the tabs out again, because the
  // tab's width follows from its caption.
  if (TabButton->Caption) TabButton->Caption->GetEvents()->Add(1, this);
}

TFrameControl* TThemedPage::GetCaptionControl() {
  return TabButton.Get();
}

TFrameCaption* TThemedPage::GetCaption() {
  return TabButton ? TabButton->Caption.Get() : nullptr;
}

void TThemedPage::SetVisible(bool value) {
  if (value == Visible) return;
  Visible = value;
  if (Control) Control->UpdateTabsLayout();
}

// Moves the caption to its place for the new state and enables the page only while it is selected.
// The tab's picture also depends on Selected but is not dropped here: SwitchSelectedPage calls
// UpdateContentClip for both pages afterwards.
void TThemedPage::SetSelected(bool value) {
  if (value == Selected) return;
  Selected = value;
  if (TabButton && TabButton->Caption && Control && Control->Theme) {
    const TRect r = Control->Theme->GetTabClientRect(TSize{TabButton->fWidth, TabButton->fHeight});
    int32_t dx = 0, dy = 0;
    GetCaptionOrigin(dx, dy);
    TabButton->Caption->SetOrigin(r.Left + dx, r.Top + dy);
  }
  SetEnabled(value);
}

void TThemedPage::GetCaptionOrigin(int32_t& x, int32_t& y) {
  x = 0;
  y = 0;
  TFrameTabControlTheme* theme = Control ? Control->Theme : nullptr;
  if (!theme) return;
  TTabPartState flags;
  if (Selected) flags.Include(tbs_Selected);
  theme->GetTabClientRectOffset(flags, x, y);
}

void TThemedPage::UpdateCaptionClip() {
  TThemedTabButton* tab = TabButton.Get();
  if (!tab || !tab->fFrame) return;
  // Visible is what the program asked for; Hidden is set by the layout when the tab lies outside
  // the scrolled part of the bar. Either one is enough to clip the tab away.
  if (!Visible || Hidden) {
    tab->fFrame->SetClipRect(HIDDENRECT);
  } else if (!tab->Cut.IsEmpty()) {
    // The clip is taken from the picture, so it has to exist first. When none can be made, the
    // size is 0 x 0 and nothing of the tab shows.
    if (!tab->Image) tab->PrepareImage(true);
    const TSize s = ImageSize(tab->Image.Get());
    tab->fFrame->SetClipRect(
        TRect{tab->ImageOrigin.X, tab->ImageOrigin.Y, tab->ImageOrigin.X + s.cx, tab->ImageOrigin.Y + s.cy});
  } else {
    tab->fFrame->SetClipRect(TRect{0, 0, tab->fWidth, tab->fHeight});
  }
}

void TThemedPage::UpdateContentClip() {
  // Showing and hiding a page's content is done with its frame; the tab's picture goes as well,
  // since it is drawn differently when selected.
  if (fFrame) fFrame->SetVisible(Selected);
  if (TabButton) TabButton->InvalidateImage(true);
}

// The page paints nothing itself: the control's DoPaint draws the background over its whole area,
// pages included.
void TThemedPage::DoPaint(TDrawSurface* /*surface*/) {}

void TThemedPage::DoAdjustSize(int32_t& width, int32_t& height) {
  if (!Control || !Control->Theme) {
    TFramePage::DoAdjustSize(width, height);
    return;
  }
  // The size asked for is ignored: a page fills the theme's client rectangle of the control,
  // whatever a caller passes to it.
  const TRect c = Control->Theme->GetClientRect(TSize{Control->fWidth, Control->fHeight}, Control->Location);
  width = c.Right - c.Left;
  height = c.Bottom - c.Top;
}

void TThemedPage::DoAfterSetSize() {
  TFramePage::DoAfterSetSize();
  UpdateContentClip();
}

void TThemedPage::DoAddChildNotify(TFrameControl* child) {
  TFramePage::DoAddChildNotify(child);
  if (!child) return;
  // Events 8 and 10 of a child lead EventProc to measure the content again and, with a content
  // alignment set, to resize the control.
  child->GetEvents()->Add(8, this);
  child->GetEvents()->Add(10, this);
}

void TThemedPage::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFramePage::EventProc(sender, eventID, data);
  // The page's own events are skipped, and so is everything while its tab is scrolled out.
  if (sender == this || Hidden || !Control) return;
  if (eventID == 1 && TabButton && sender == TabButton->Caption.Get()) {
    Control->UpdateTabsLayout();
  } else if (eventID == 8 || eventID == 10) {
    CountContentRect();
    Control->UpdateSizeToContent();
  }
}

void TThemedPage::CountContentRect() {
  ContentRect = ContentOf(this);
}

// ---------------------------------------------------------------------------------------------
// TCommonThemedPage

TCommonThemedPage::TCommonThemedPage(TDrawFrame* frame, TThemedTabControl* control)
    : TFramePage(frame), Control(control) {}

void TCommonThemedPage::DoAdjustSize(int32_t& width, int32_t& height) {
  if (!Control || !Control->Theme) {
    TFramePage::DoAdjustSize(width, height);
    return;
  }
  const TRect c = Control->Theme->GetClientRect(TSize{Control->fWidth, Control->fHeight}, Control->Location);
  width = c.Right - c.Left;
  height = c.Bottom - c.Top;
  if (fFrame) {
    // A control too small to leave a client area would give an empty or reversed rectangle, so
    // HIDDENRECT is used for it instead.
    fFrame->SetClipRect(width < 1 || height < 1 ? HIDDENRECT : TRect{0, 0, width, height});
    fFrame->SetClipped(true);
  }
}

void TCommonThemedPage::DoAddChildNotify(TFrameControl* child) {
  TFramePage::DoAddChildNotify(child);
  if (!child) return;
  child->GetEvents()->Add(8, this);
  child->GetEvents()->Add(10, this);
}

void TCommonThemedPage::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFramePage::EventProc(sender, eventID, data);
  if (sender == this || !dynamic_cast<TFrameControl*>(sender) || !Control) return;
  if (eventID == 8 || eventID == 10) {
    CountContentRect();
    Control->UpdateSizeToContent();
  }
}

void TCommonThemedPage::CountContentRect() {
  ContentRect = ContentOf(this);
}

// ---------------------------------------------------------------------------------------------
// TThemedTabControl

TThemedTabControl::TThemedTabControl(TDrawFrame* frame) : TFrameTabControl(frame) {
  // The shared theme belongs to the style item. When there is none, for example because there are
  // no styles, the control makes a theme of its own and OwnTheme keeps it alive; Theme is a plain
  // pointer in both cases.
  Theme = dynamic_cast<TFrameTabControlTheme*>(
      qxThemedControlsTheme::GetTheme(GetControlStyles(), u"tabctrl", TABCONTROLTHEME));
  if (!Theme && TABCONTROLTHEME.Create) {
    TRef<TFrameControlTheme> own = TABCONTROLTHEME.Create();
    OwnTheme = TRef<TFrameTabControlTheme>(dynamic_cast<TFrameTabControlTheme*>(own.Get()));
    if (OwnTheme) OwnTheme->Init(nullptr, nullptr);
    Theme = OwnTheme.Get();
  }
  if (!Theme) ORV_ASSERT_FAIL("No tab control theme");
  if (!fFrame) return;
  Aligment = Theme ? Theme->GetDefaultTabAlign() : tba_Left;
  CommonPage = New<TCommonThemedPage>(fFrame->Insert(0), this);
  // The fields are set directly, without SetVisible, so no picture is built for an arrow that has
  // no size yet. The layout places and shows the arrows when tabs do not fit.
  for (const TTabArrow kind : {tbr_NextArrow, tbr_PrevArrow}) {
    TRef<TThemedTabArrow> arrow = New<TThemedTabArrow>(AddFrame());
    arrow->Control = this;
    arrow->Theme = Theme;
    arrow->Kind = kind;
    arrow->Visible = false;
    Arrows[kind] = arrow;
  }
  Mode = tlm_Standard;
  UpdateTabsLayout();
}

void TThemedTabControl::Dispose() {
  // The list holds plain pointers, so it and Selected are emptied before the base class disposes
  // of the rest.
  Pages.clear();
  Selected = nullptr;
  BackImage = nullptr;
  for (TRef<TThemedTabArrow>& a : Arrows) a = nullptr;
  CommonPage = nullptr;
  TFrameTabControl::Dispose();
  // Last, because Theme may point at this object and pages and tabs reach it through the control.
  OwnTheme = nullptr;
}

int32_t TThemedTabControl::IndexOf(const TFramePage* page) const {
  for (size_t i = 0; i < Pages.size(); ++i)
    if (Pages[i] == page) return int32_t(i);
  return -1;
}

TFramePage* TThemedTabControl::GetPage(int32_t index) {
  return index >= 0 && index < int32_t(Pages.size()) ? Pages[size_t(index)] : nullptr;
}

int32_t TThemedTabControl::GetPagesCount() {
  return int32_t(Pages.size());
}

TFramePage* TThemedTabControl::GetSelected() {
  return Selected;
}

TFramePage* TThemedTabControl::GetCommonPage() {
  return CommonPage.Get();
}

void TThemedTabControl::SetLocation(TTabsLocation value) {
  if (value == Location) return;
  Location = value;
  InvalidateImages(true);
}

void TThemedTabControl::SetMode(TTabLayoutMode value) {
  if (value == Mode) return;
  Mode = value;
  UpdateTabsLayout();
}

void TThemedTabControl::SetFixedWidth(int32_t value) {
  if (value == FixedWidth) return;
  FixedWidth = value;
  UpdateTabsLayout();
}

void TThemedTabControl::SetContentAlign(TTabContentAlign value) {
  if (value == ContentAlign) return;
  ContentAlign = value;
  UpdateSizeToContent();
}

void TThemedTabControl::SetSelected(TFramePage* page) {
  auto* themed = dynamic_cast<TThemedPage*>(page);
  // Only a page of this control can be shown by it.
  if (themed && IndexOf(themed) >= 0) SwitchSelectedPage(themed);
}

// Only the order in the list changes here; the tabs take their new places at the next layout.
// Pages that are not this control's are ignored.
void TThemedTabControl::SwapPages(TFramePage* a, TFramePage* b) {
  if (!a || !b || a == b) return;
  const int32_t ia = IndexOf(a), ib = IndexOf(b);
  if (ia < 0 || ib < 0) return;
  std::swap(Pages[size_t(ia)], Pages[size_t(ib)]);
}

TFramePage* TThemedTabControl::AddPage() {
  if (!fFrame || !Theme) return nullptr;
  // The frames keep the order common page, pages, tabs, arrows: a tab goes in just before the next
  // arrow, a page just after the common page. A new page therefore comes before the older ones, a
  // new tab after them.
  TDrawFrame* tabFrame =
      fFrame->InsertBefore(Arrows[tbr_NextArrow] ? Arrows[tbr_NextArrow]->fFrame : nullptr);
  TDrawFrame* pageFrame = fFrame->InsertAfter(CommonPage ? CommonPage->fFrame : nullptr);
  TRef<TThemedPage> page = New<TThemedPage>(pageFrame, tabFrame, this);
  const TRect c = Theme->GetClientRect(TSize{fWidth, fHeight}, Location);
  page->SetOrigin(c.Left, c.Top);
  page->SetSize(c.Right - c.Left, c.Bottom - c.Top);
  page->UpdateContentClip();
  // A new page starts hidden and disabled; it is shown when SwitchSelectedPage selects it.
  page->SetEnabled(false);
  Pages.push_back(page.Get());
  {
    // Without the flag, sizing the tab would start a layout from its DoAfterSetSize. One layout
    // for the finished page follows below.
    Updating = true;
    auto done = MakeScopeGuard([this] { Updating = false; });
    page->TabButton->SetOrigin(0, 0);
    page->TabButton->SetSize(30, Theme->GetTabHeight(fFrame));
  }
  Refresh();
  UpdateTabsLayout();
  return page.Get();
}

void TThemedTabControl::UpdateTabsLayout() {
  if (!Theme) return;
  // Layouts can nest, so the guard puts back the outer values rather than fixed ones.
  // LayoutTabHeight holds the theme's tab height for the length of one pass, which saves asking
  // again for every tab.
  const bool wasUpdating = Updating;
  const int32_t outerHeight = LayoutTabHeight;
  Updating = true;
  LayoutTabHeight = Theme->GetTabHeight(fFrame);
  auto done = MakeScopeGuard([this, wasUpdating, outerHeight] {
    Updating = wasUpdating;
    LayoutTabHeight = outerHeight;
  });
  if (Mode == tlm_AllTabs) {
    LayoutAllTabs();
  } else {
    LayoutStandard();
  }
}

TRect TThemedTabControl::TabBarRect(bool withArrows) {
  TRect r = Theme->GetTabBarRect(fFrame, TSize{fWidth, fHeight}, withArrows, Location);
  // A control narrower than the theme's margins would give a negative width; the layouts built on
  // this rectangle can count on a width of 0 or more.
  if (r.Right < r.Left) r.Right = r.Left;
  return r;
}

void TThemedTabControl::AdjustTabSize(TThemedTabButton* tab, int32_t& width, int32_t& height) {
  if (!Theme) return;
  // A negative LayoutTabHeight means that no layout is running, so the theme is asked directly.
  height = LayoutTabHeight >= 0 ? LayoutTabHeight : Theme->GetTabHeight(fFrame);
  if (StandardLayout) {
    width = FixedWidth > 0 ? FixedWidth : tab->GetRequiredWidth();
  } else {
    width = tab->ForcedWidth;
  }
}

void TThemedTabControl::LayoutStandard() {
  // Set before any tab is sized, because AdjustTabSize reads it to choose between the caption's
  // width and ForcedWidth.
  StandardLayout = true;
  TRect r = TabBarRect(false);
  int32_t avail = r.Right - r.Left;
  // Tabs above the page stand on the bar's lower edge, tabs elsewhere hang from its upper edge, so
  // that they touch the page when the bar is higher than they are.
  const int32_t tabTop = Location == tbl_Top ? r.Bottom - LayoutTabHeight : r.Top;
  int32_t total = 0;
  for (TThemedPage* p : Pages)
    if (p->Visible) total += p->TabButton->fWidth;
  TTabAlign align = Aligment;
  // Tabs that do not fit cannot be centred, and the arrows take part of the bar, so the rectangle
  // is asked for again with them.
  if (avail < total) {
    if (align == tba_Center) align = tba_ByTextDir;
    r = TabBarRect(true);
    avail = r.Right - r.Left;
  } else if (align != tba_Center) {
    ScrollOffset = 0;
  }
  const bool arrows = avail < total;
  for (TRef<TThemedTabArrow>& a : Arrows)
    if (a) a->SetVisible(arrows);
  int32_t start = r.Left;
  if (align == tba_Center) {
    // Reached only when the tabs fit: a bar of 0 .. 300 with tabs of 180 in total starts them at
    // 60.
    start = r.Left + (avail - total) / 2;
    ScrollOffset = 0;
  }
  int32_t x = 0;
  bool anyCut = false;
  int32_t limit = ScrollOffset + avail;
  int32_t lo = 0, ro = 0;
  Theme->GetTabHorzOffset(lo, ro);
  // Keeps the last tab at the bar's right end after tabs were removed or the bar grew. With a
  // total of 500, 200 available and an offset of 350, the limit is 550, so the offset goes back to
  // 300 and the limit to 500.
  if (ScrollOffset > 0 && total < limit) {
    ScrollOffset -= limit - total;
    limit = ScrollOffset + avail;
  }
  for (TThemedPage* p : Pages) {
    if (!p->Visible) {
      p->UpdateCaptionClip();
      continue;
    }
    TThemedTabButton* t = p->TabButton.Get();
    // Positions here are counted from the first tab, before scrolling. With an offset of 100, 200
    // available, no theme offset and tabs of 120, the limit is 300: the tab at 0 is cut on its
    // near side, the one at 120 is whole, the one at 240 is cut at the far side and the one at 360
    // is hidden.
    p->Hidden = x >= limit || x + t->fWidth + lo < ScrollOffset;
    if (!p->Hidden) {
      TTabCutOff cut;
      if (x < ScrollOffset) cut.Include(tbc_CutPrev);
      if (limit < x + t->fWidth) cut.Include(tbc_CutNext);
      if (cut != t->Cut) {
        t->SetCut(cut);
        t->InvalidateImage(true);
      }
    }
    // Turns the unscrolled position into one in the control: with the bar at 10 and an offset of
    // 100, the tab at 120 lands at 30.
    t->SetOrigin(x + start + lo - ScrollOffset, tabTop);
    const int32_t oldWidth = t->fWidth;
    t->SetSize(t->GetRequiredWidth(), t->fHeight);
    // A picture of the old width would be drawn at the new one: a new caption resizes its tab here,
    // inside the layout, where size changes keep the picture.
    if (t->fWidth != oldWidth) t->InvalidateImage(true);
    anyCut = anyCut || p->Hidden || !t->Cut.IsEmpty();
    p->UpdateCaptionClip();
    x += t->fWidth;
  }
  // Has to follow the loop, since the edge test compares the tabs' final rectangles with the bar.
  UpdateTabsStyle();
  // Hidden tabs count as cut, so the arrows are placed whenever some part of the row is out of
  // view.
  if (anyCut) {
    for (TRef<TThemedTabArrow>& a : Arrows) {
      if (!a) continue;
      const TRect b = Theme->GetArrowBounds(fFrame, TSize{fWidth, fHeight}, a->Kind, Location);
      a->SetOrigin(b.Left, b.Top);
      a->SetSize(b.Right - b.Left, b.Bottom - b.Top);
      a->SetVisible(true);
    }
  }
}

void TThemedTabControl::LayoutAllTabs() {
  if (Pages.empty()) return;
  int32_t total = 0, count = 0;
  for (TThemedPage* p : Pages)
    if (p->Visible) {
      total += p->TabButton->GetRequiredWidth();
      ++count;
    }
  const TRect r = Theme->GetTabBarRect(fFrame, TSize{fWidth, fHeight}, false, Location);
  int32_t lo = 0, ro = 0;
  Theme->GetTabHorzOffset(lo, ro);
  const int32_t left = r.Left + lo, right = r.Right - ro;
  // Squeezing is needed only when the captions ask for more than the bar has; otherwise, or with
  // no visible page, the standard layout does the work.
  if (right - left >= total || count == 0) {
    LayoutStandard();
    return;
  }
  const int32_t top = Location == tbl_Top ? r.Bottom - LayoutTabHeight : r.Top;
  // Every visible tab is shown whole in this mode, so cuts left by an earlier standard layout are
  // cleared.
  for (TThemedPage* p : Pages) p->TabButton->SetCut(TTabCutOff{});
  for (TRef<TThemedTabArrow>& a : Arrows)
    if (a) a->SetVisible(false);
  // From here AdjustTabSize gives each tab its ForcedWidth, which is why ForcedWidth is stored
  // before SetSize is called.
  StandardLayout = false;
  const float w = float(double(right - left) / double(count));
  int32_t k = 0;
  TThemedTabButton* previous = nullptr;
  TThemedTabButton* last = nullptr;
  for (TThemedPage* p : Pages) {
    if (!p->Visible) continue;
    p->Hidden = false;
    TThemedTabButton* t = p->TabButton.Get();
    const float kf = float(k);
    // Width and start are rounded separately and then reconciled. For 100 pixels and three tabs w
    // is 33.33: the first two get 33 each, the third would start at 67 but the second ends at 66,
    // so it starts there and gets 34.
    int32_t forced = int32_t(std::nearbyint(float((kf + 1) * w - kf * w)));
    int32_t x = int32_t(std::nearbyint(float(float(left) + kf * w)));
    if (previous) {
      // Each tab starts where the one before ends; what it moves gives it width or takes it.
      const int32_t end = previous->GetOrigin().X + previous->fWidth;
      forced -= end - x;
      x = end;
    }
    t->ForcedWidth = forced;
    t->SetOrigin(x, top);
    if (t->fWidth != forced) {
      t->SetSize(forced, t->fHeight);
      t->InvalidateImage(true);
    }
    p->UpdateCaptionClip();
    previous = t;
    last = t;
    ++k;
  }
  if (last) {
    // Whatever rounding is left goes to the last tab, which so ends exactly at the right limit.
    last->ForcedWidth = right - last->GetOrigin().X;
    if (last->fWidth != last->ForcedWidth) {
      last->SetSize(last->ForcedWidth, last->fHeight);
      last->InvalidateImage(true);
    }
  }
  UpdateTabsStyle();
}

void TThemedTabControl::UpdateTabsStyle() {
  int32_t first = -1, lastIndex = -1;
  for (size_t i = 0; i < Pages.size(); ++i)
    if (Pages[i]->Visible) {
      if (first < 0) first = int32_t(i);
      lastIndex = int32_t(i);
    }
  if (first < 0) return;
  // A lone tab is both first and last, so the theme decides how it looks.
  if (first == lastIndex) {
    Pages[size_t(first)]->TabButton->SetTabPosition(Theme->GetSingleTabPosition(Aligment));
    return;
  }
  // Pages between the two that are not visible get the middle position too; it has no effect on
  // the neighbours.
  for (int32_t i = first + 1; i < lastIndex; ++i) Pages[size_t(i)]->TabButton->SetTabPosition(tbp_Middle);
  const bool arrows = Arrows[tbr_NextArrow] && Arrows[tbr_NextArrow]->Visible;
  const TRect a = TabBarRect(arrows);
  TThemedTabButton* f = Pages[size_t(first)]->TabButton.Get();
  TThemedTabButton* l = Pages[size_t(lastIndex)]->TabButton.Get();
  // The bar measured here leaves out the arrows when they are shown, so a tab can be edged beside
  // an arrow as well as at the control's border.
  f->SetTabPosition(Theme->IsEdgedTab(ControlRect(f), a, arrows) ? tbp_LeftEdge : tbp_Left);
  l->SetTabPosition(Theme->IsEdgedTab(ControlRect(l), a, arrows) ? tbp_RightEdge : tbp_Right);
}

// Changes ScrollOffset only; the caller has to run a layout for the tabs to move. A page whose tab
// is whole and in view leaves it as it is.
void TThemedTabControl::DragToVisible(TThemedPage* page) {
  if (!page || (page->TabButton->Cut.IsEmpty() && !page->Hidden)) return;
  const TRect a = TabBarRect(Arrows[tbr_NextArrow] && Arrows[tbr_NextArrow]->Visible);
  int32_t x = 0;
  for (TThemedPage* p : Pages) {
    if (p == page) break;
    if (p->Visible) x += p->TabButton->fWidth;
  }
  const int32_t index = IndexOf(page);
  if (x < ScrollOffset) {
    // Leaves 12 pixels of the tab before in view as a hint that there is more: a tab at 120 gives
    // an offset of 108. The first page has nothing before it and gets no margin.
    ScrollOffset = index == 0 ? x : x - 12;
    return;
  }
  const int32_t w = page->TabButton->fWidth;
  const int32_t width = a.Right - a.Left;
  const int32_t e = ScrollOffset + width;
  if (x + w <= e || e < 1) return;
  // Brings the tab's right end to the bar's right end, again with 12 pixels of the next tab. A tab
  // at 360 of width 120 in a bar of 200 gives 292, or 280 for the last page of the list.
  ScrollOffset = x + w - width + (index == int32_t(Pages.size()) - 1 ? 0 : 12);
}

// The target is the tab nearest to the view on the left: the first one shown when its near side is
// cut, else the last hidden one before it. When neither exists the row is at its start and nothing
// moves.
void TThemedTabControl::ScrollLeft() {
  TThemedPage* target = nullptr;
  for (TThemedPage* p : Pages) {
    if (!p->Visible) continue;
    if (!p->Hidden) {
      if (p->TabButton->Cut.Contains(tbc_CutPrev)) target = p;
      break;
    }
    target = p;
  }
  if (!target) return;
  DragToVisible(target);
  UpdateTabsLayout();
  Refresh();
}

// The mirror of ScrollLeft, walking from the end: the last tab shown when its far side is cut,
// else the nearest hidden one after it.
void TThemedTabControl::ScrollRight() {
  TThemedPage* target = nullptr;
  for (auto it = Pages.rbegin(); it != Pages.rend(); ++it) {
    TThemedPage* p = *it;
    if (!p->Visible) continue;
    if (!p->Hidden) {
      if (p->TabButton->Cut.Contains(tbc_CutNext)) target = p;
      break;
    }
    target = p;
  }
  if (!target) return;
  DragToVisible(target);
  UpdateTabsLayout();
  Refresh();
}

void TThemedTabControl::SwitchSelectedPage(TThemedPage* page) {
  if (!page || page == Selected) return;
  // Read before the selection changes, so that the active child can move along with it at the end.
  const bool wasActive = Selected && fActiveChild == Selected;
  TThemedPage* old = Selected;
  if (old) old->SetSelected(false);
  // The offset has to be changed before the layout that uses it, and Selected is set by then too.
  // A tab in full view needs no layout.
  if (!page->TabButton->Cut.IsEmpty() || page->Hidden) {
    DragToVisible(page);
    page->SetSelected(true);
    Selected = page;
    UpdateTabsLayout();
  } else {
    page->SetSelected(true);
    Selected = page;
  }
  // Selected is already the new page when the change is announced; the frames are switched only
  // after that.
  DoChange(nullptr);
  if (old) old->UpdateContentClip();
  page->UpdateContentClip();
  Refresh();
  if (Theme) {
    const TRect c = Theme->GetClientRect(TSize{fWidth, fHeight}, Location);
    // DoAfterSetSize resizes just the selected page, so a page coming into view may still have the
    // size of an earlier control and is brought up to date here.
    Selected->SetSize(c.Right - c.Left, c.Bottom - c.Top);
  }
  if (wasActive || ActivatePageOnSwitch) SetActiveChild(Selected);
}

// Walks round the list past pages that are not visible. Without a starting page, or with one that
// is not in the list, the first visible page is given.
TThemedPage* TThemedTabControl::GetNextPage(bool forward, TThemedPage* from) {
  if (Pages.empty()) return nullptr;
  if (!from) from = Selected;
  const int32_t start = from ? IndexOf(from) : -1;
  if (start < 0) {
    for (TThemedPage* p : Pages)
      if (p->Visible) return p;
    return nullptr;
  }
  const int32_t n = int32_t(Pages.size());
  int32_t i = start;
  do {
    // Adding n keeps the index from going negative: with three pages, one step back from 0 gives
    // (0 + 3 - 1) mod 3 = 2. A full round ends at the start, so a lone visible page answers
    // itself.
    i = forward ? (i + 1) % n : (i + n - 1) % n;
  } while (i != start && !Pages[size_t(i)]->Visible);
  TThemedPage* p = Pages[size_t(i)];
  return p->Visible ? p : nullptr;
}

bool TThemedTabControl::IsSwitchKeys(TKeyboardData* key, bool& forward) {
  if (!key || key->Key != 9) return false;
  const TShiftState ctrl{ssCtrl}, ctrlShift{ssShift, ssCtrl};
  // The shift state has to match exactly: Ctrl alone goes forward, Shift with Ctrl goes back, and
  // any further modifier makes it an ordinary key.
  if (key->Shift != ctrl && key->Shift != ctrlShift) return false;
  forward = key->Shift == ctrl;
  return true;
}

void TThemedTabControl::DoKeyboardAfter(TKeyboardData* key) {
  TFrameTabControl::DoKeyboardAfter(key);
  bool forward = true;
  // The base class goes first and may handle the key. Of the switch keys only kPress acts, so one
  // keystroke does not switch twice.
  if (!key || key->Handled || !IsSwitchKeys(key, forward) || key->Action != kPress) return;
  SwitchSelectedPage(GetNextPage(forward, nullptr));
  key->Handled = true;
}

void TThemedTabControl::UpdateSizeToContent() {
  if (ContentAlign.IsEmpty() || !Theme) return;
  TRect u = NULLRECT;
  for (TThemedPage* p : Pages) u = AddContent(u, p->ContentRect);
  if (CommonPage) u = AddContent(u, CommonPage->ContentRect);
  const TRect c = Theme->GetClientRect(TSize{fWidth, fHeight}, Location);
  // The spare room is measured to the content's right edge, not its width, so a gap on the left is
  // kept. With a client width of 300 and content ending at 250 the control shrinks by 50; with
  // content ending at 320 it grows by 20.
  const int32_t dx = ContentAlign.Contains(tca_Horz) ? (c.Right - c.Left) - u.Right : 0;
  const int32_t dy = ContentAlign.Contains(tca_Vert) ? (c.Bottom - c.Top) - u.Bottom : 0;
  if (dx != 0 || dy != 0)
    SetSizeProp(TSize{std::max(fWidth - dx, TABMINXSIZE), std::max(fHeight - dy, TABMINYSIZE)});
}

// The background goes in either case; the tabs' pictures go only when All is set.
void TThemedTabControl::InvalidateImages(bool all) {
  BackImage = nullptr;
  if (all)
    for (TThemedPage* p : Pages) p->TabButton->InvalidateImage(true);
}

void TThemedTabControl::PrepareImage() {
  if (BackImage || fWidth <= 0 || fHeight <= 0 || !Theme) return;
  const std::u16string tag = Theme->GetDrawImageTag(TTabPartState{}, Location);
  // The background depends on the bar's height as measured with or without the arrows, besides the
  // size and the location.
  const TRect bar = Theme->GetTabBarRect(fFrame, TSize{fWidth, fHeight},
                                         Arrows[tbr_NextArrow] && Arrows[tbr_NextArrow]->Visible, Location);
  BackImage = Theme->GetDrawImage(tag, bar.Bottom - bar.Top, TSize{fWidth, fHeight}, BackOrigin);
}

void TThemedTabControl::DoPaint(TDrawSurface* surface) {
  if (!Theme) return;
  if (!BackImage) PrepareImage();
  if (BackImage)
    surface->DrawImage(BackImage.Get(), TRect{0, 0, fWidth, fHeight}, BackOrigin.X, BackOrigin.Y);
  const TRect a = TabBarRect(Arrows[tbr_NextArrow] && Arrows[tbr_NextArrow]->Visible);
  TThemedTabButton* selected = nullptr;
  for (TThemedPage* p : Pages) {
    if (!p->Visible || p->Hidden) continue;
    TThemedTabButton* t = p->TabButton.Get();
    // No refresh is asked for, since the control is being painted already.
    if (!t->Image) t->PrepareImage(false);
    if (p == Selected) {
      selected = t;
      // The selected tab is put off until the others are drawn, so that it lies over its
      // neighbours.
      continue;
    }
    if (!t->Image) continue;
    const TPoint o = t->GetOrigin();
    surface->DrawImage(t->Image.Get(), a, o.X + t->ImageOrigin.X, o.Y + t->ImageOrigin.Y);
  }
  if (selected && selected->Image) {
    const TPoint o = selected->GetOrigin();
    const int32_t x = o.X + selected->ImageOrigin.X, y = o.Y + selected->ImageOrigin.Y;
    const TSize s = ImageSize(selected->Image.Get());
    // Held inside the bar sideways only: it overlaps its neighbours and opens into the page.
    surface->DrawImage(selected->Image.Get(),
                       TRect{std::max(x, a.Left), y, std::min(a.Right, x + s.cx), y + s.cy}, x, y);
  }
}

void TThemedTabControl::DoRefresh(TPaintRgn& rgn) {
  TFrameTabControl::DoRefresh(rgn);
  if (Theme) rgn.AddRect(TabBarRect(Arrows[tbr_PrevArrow] && Arrows[tbr_PrevArrow]->Visible));
}

void TThemedTabControl::DoAfterSetSize() {
  UpdateTabsLayout();
  InvalidateImages(true);
  if (Theme) {
    const TRect c = Theme->GetClientRect(TSize{fWidth, fHeight}, Location);
    if (CommonPage) {
      CommonPage->SetOrigin(c.Left, c.Top);
      CommonPage->SetSize(c.Right - c.Left, c.Bottom - c.Top);
    }
    // The other pages keep their old size until they are selected; SwitchSelectedPage sizes them
    // then.
    if (Selected) Selected->SetSize(c.Right - c.Left, c.Bottom - c.Top);
  }
  TFrameTabControl::DoAfterSetSize();
  if (fFrame) fFrame->SetClip(TRect{0, 0, fWidth, fHeight}, true);
}

void TThemedTabControl::Dump() {
  const TRect c = fFrame ? fFrame->fClipRect : NULLRECT;
  WriteStdOutLine("TabControl clip " + std::to_string(c.Left) + " " + std::to_string(c.Top) + " " +
                  std::to_string(c.Right) + " " + std::to_string(c.Bottom));
  for (size_t i = 0; i < Pages.size(); ++i) {
    TThemedPage* p = Pages[i];
    const TRect r = ControlRect(p);
    WriteStdOutLine("Page " + std::to_string(i) + " " + std::to_string(r.Left) + " " + std::to_string(r.Top) +
                    " " + std::to_string(r.Right) + " " + std::to_string(r.Bottom) +
                    (p->Visible ? " visible" : "") + (p->Hidden ? " hidden" : "") +
                    (p->Selected ? " selected" : ""));
    const TRect t = ControlRect(p->TabButton.Get());
    WriteStdOutLine("Tab " + std::to_string(i) + " " + std::to_string(t.Left) + " " + std::to_string(t.Top) +
                    " " + std::to_string(t.Right) + " " + std::to_string(t.Bottom));
  }
}

// One letter per flag in the fixed order f, h, s, a: hot and selected give "hs", and no flags give
// an empty string.
std::u16string TabFlagsToStr(TTabPartState flags) {
  std::u16string s;
  if (flags.Contains(tbs_Focused)) s += u'f';
  if (flags.Contains(tbs_Hot)) s += u'h';
  if (flags.Contains(tbs_Selected)) s += u's';
  if (flags.Contains(tbs_Animated)) s += u'a';
  return s;
}

// Reads the letters in any order, so "sh" and "hs" give the same flags; repeated letters change
// nothing and unknown ones are skipped.
TTabPartState StrToTabFlags(const std::u16string& text) {
  TTabPartState flags;
  for (const char16_t c : text) {
    if (c == u'f') flags.Include(tbs_Focused);
    if (c == u'h') flags.Include(tbs_Hot);
    if (c == u's') flags.Include(tbs_Selected);
    if (c == u'a') flags.Include(tbs_Animated);
  }
  return flags;
}

}  // namespace orv
