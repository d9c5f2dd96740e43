/*
 * Scrolls a content panel inside a clipping viewport by giving the content a negative origin. Size
 * changes of the box, the content or the top panel lead to UpdateScrollBars, which chooses the
 * bars, places the parts and writes the content's offset into the bars. The other way round, a
 * bar's change event reaches ScrollByBar, which moves the content. FUpdating separates the two
 * paths: while a layout runs, it is not entered again and bar events do not scroll.
 */
#include "dialogs/qxFrameScrollBox.h"

#include <algorithm>
#include <cmath>

#include "foundation/qxGuards.h"

namespace orv {

namespace {

// The least length the layout gives a bar, in pixels; in a smaller box the bar reaches past the
// edge.
constexpr int32_t kShortestBar = 48;

}  // namespace

// Whatever width is asked for, the panel gets the viewport's, so it stays clear of the vertical
// bar; the height remains the base's choice.
void TTopPanel::DoAdjustSize(int32_t& width, int32_t& height) {
  TFramePanel::DoAdjustSize(width, height);
  if (Owner && Owner->Viewport) width = Owner->Viewport->GetWidth();
}

void TTopPanel::DoAfterSetSize() {
  if (Owner) Owner->UpdateScrollBars();
  TFramePanel::DoAfterSetSize();
}

TRef<TFrameScrollBox> AllocFrameScrollBox(TDrawFrame* frame, const std::u16string& name) {
  TRef<TFrameScrollBox> box = New<TFrameScrollBox>(frame);
  box->SetName(name);
  return box;
}

TFrameScrollBox::TFrameScrollBox(TDrawFrame* frame) : TFrameControl(frame) {
  // Copied at construction, so a later change of the toolkit hook does not affect this box.
  AllocScrollBar = ALLOCFRAMESCROLLBAR;
  Viewport = AllocFramePanel(TFrameControl::AddFrame(), u"");
  Viewport->SetClip(true);
  Viewport->SetColor(CLA_TRANSPARENT);
  Viewport->SetMouseMode(cmm_Transparent);
  Content = AllocFramePanel(Viewport->AddFrame(), u"");
  Content->SetColor(CLA_TRANSPARENT);
  Content->SetMouseMode(cmm_Transparent);
  Content->GetEvents()->AddEx({8, 10}, this);
}

void TFrameScrollBox::Dispose() {
  // Listening ends before the references are dropped. They are cleared before the base Dispose, so
  // a resize during teardown finds no content and UpdateScrollBars returns at once.
  if (Content) Content->GetEvents()->RemoveAll(this);
  HScrollBar = nullptr;
  VScrollBar = nullptr;
  TopPanel = nullptr;
  Content = nullptr;
  Viewport = nullptr;
  TFrameControl::Dispose();
}

// Children added from outside land in the content and scroll with it. The box's own parts must
// call TFrameControl::AddFrame by name, or they would scroll too.
TDrawFrame* TFrameScrollBox::AddFrame() {
  return Content ? Content->AddFrame() : TFrameControl::AddFrame();
}

int32_t TFrameScrollBox::HitTest(int32_t /*x*/, int32_t /*y*/) {
  return 0;
}

// Nil when there is no allocator or it yields no bar, so callers check the slot afterwards. The
// length set here is provisional; UpdateScrollBars sets the final one.
TFrameScrollBar* TFrameScrollBox::MakeBar(TSide side) {
  if (!AllocScrollBar) return nullptr;
  TRef<TFrameScrollBar> bar = AllocScrollBar(TFrameControl::AddFrame(), side, u"");
  if (!bar) return nullptr;
  bar->GetEvents()->Add(1, this);
  if (side == sBottom)
    bar->SetSize(fWidth, 0);
  else
    bar->SetSize(0, fHeight);
  TRef<TFrameScrollBar>& slot = side == sBottom ? HScrollBar : VScrollBar;
  slot = bar;
  return bar.Get();
}

void TFrameScrollBox::FreeBar(TRef<TFrameScrollBar>& bar) {
  if (!bar) return;
  bar->GetEvents()->RemoveAll(this);
  TFrameScrollBar* b = bar.Get();
  // The slot is emptied first, so code that runs during the freeing finds no bar in it.
  bar = nullptr;
  // The parent's list holds the other reference: taking it out frees the bar.
  if (b->fParent == this) Free(Delete(b->fIndex));
}

// Turns steps in pixels into fractions of the scroll range: a Small of 20 over a range of 400
// becomes 0.05. A range below 1 leaves the bar's steps alone and avoids dividing by zero.
void TFrameScrollBox::ApplyParams(TFrameScrollBar* bar, const TScrollParams& params, int32_t range) {
  if (!bar || range < 1) return;
  bar->SetSmallChange(float(params.Small) / float(range));
  bar->SetLargeChange(float(params.Large) / float(range));
}

void TFrameScrollBox::UpdateScrollBars() {
  if (FUpdating > 0 || !Content || !Viewport) return;
  ++FUpdating;
  // Lowers the counter on leaving the function; a count left above 0 would block later layouts and
  // scrolling by the bars.
  auto done = MakeScopeGuard([this] { --FUpdating; });
  const int32_t W = fWidth;
  const int32_t H = fHeight;
  const int32_t tp = TopPanel ? TopPanel->GetHeight() : 0;
  if (AutoBars) {
    int32_t w = W;
    int32_t h = H - tp;
    ScrollBars = TScrollBars{};
    // One bar takes room that may make the other necessary, so the width is tested again after a
    // vertical bar is added. With a 100 by 100 box, bars 16 thick and content 95 by 150, the first
    // pass adds the vertical bar, leaving a width of 84; the second adds the horizontal one, since
    // 84 is less than 95. The loop ends by the second pass, because the vertical bar is then in
    // the set.
    for (;;) {
      if (w < Content->GetWidth() && !ScrollBars.Contains(sbk_Horizontal)) {
        ScrollBars.Include(sbk_Horizontal);
        if (!HScrollBar) MakeBar(sBottom);
        if (HScrollBar) h -= HScrollBar->GetHeight();
      }
      if (h >= Content->GetHeight() || ScrollBars.Contains(sbk_Vertical)) break;
      ScrollBars.Include(sbk_Vertical);
      if (!VScrollBar) MakeBar(sRight);
      if (VScrollBar) w -= VScrollBar->GetWidth();
    }
  }
  // From here both modes run alike: bars are made or freed to match the set, whether computed
  // above or given to SetScrollBars.
  if (ScrollBars.Contains(sbk_Horizontal)) {
    if (!HScrollBar) MakeBar(sBottom);
  } else {
    FreeBar(HScrollBar);
  }
  if (ScrollBars.Contains(sbk_Vertical)) {
    if (!VScrollBar) MakeBar(sRight);
  } else {
    FreeBar(VScrollBar);
  }
  TFrameScrollBar* hb = HScrollBar.Get();
  TFrameScrollBar* vb = VScrollBar.Get();
  // Each bar stops short of the other, leaving the corner free: a 200 by 100 box with bars 16
  // thick gets lengths of 184 and 84.
  if (hb && vb) {
    vb->SetSize(vb->GetWidth(), std::max(H - hb->GetHeight(), kShortestBar));
    hb->SetSize(std::max(W - vb->GetWidth(), kShortestBar), hb->GetHeight());
  } else if (vb) {
    vb->SetSize(vb->GetWidth(), std::max(H, kShortestBar));
  } else if (hb) {
    hb->SetSize(std::max(W, kShortestBar), hb->GetHeight());
  }
  if (vb) vb->SetOrigin(W - vb->GetWidth(), 0);
  if (hb) hb->SetOrigin(0, H - hb->GetHeight());
  const int32_t vw = W - (vb ? vb->GetWidth() : 0);
  const int32_t vh = H - (hb ? hb->GetHeight() : 0) - tp;
  Viewport->SetBoundsRect(TRect{0, tp, vw, tp + vh});
  if (TopPanel) {
    TopPanel->SetOrigin(0, 0);
    // Comes after the viewport is placed, because DoAdjustSize swaps the width passed here for the
    // viewport's new one.
    TopPanel->SetSize(TopPanel->GetWidth(), TopPanel->GetHeight());
  }
  if (vb) {
    const int32_t ch = Content->GetHeight();
    const int32_t range = std::max(ch - Viewport->GetHeight(), 0);
    vb->SetEnabled(range > 0 && ch > 0);
    // Pulls the content back when the range has shrunk. Scrolled by 250 with a viewport of 200,
    // content cut to a height of 300 has a range of 100, so its origin becomes -100 and the bar
    // gets position 1 and a page of two thirds.
    const int32_t pos = std::clamp(-Content->GetOrigin().Y, 0, range);
    if (Content->GetOrigin().Y != -pos) Content->SetOrigin(Content->GetOrigin().X, -pos);
    if (range > 0 && ch > 0)
      vb->SetParams(float(pos) / float(range), float(Viewport->GetHeight()) / float(ch), true);
    ApplyParams(vb, VParams, ch - Viewport->GetHeight());
  }
  if (hb) {
    const int32_t cw = Content->GetWidth();
    const int32_t range = std::max(cw - Viewport->GetWidth(), 0);
    hb->SetEnabled(range > 0 && cw > 0);
    const int32_t pos = std::clamp(-Content->GetOrigin().X, 0, range);
    if (Content->GetOrigin().X != -pos) Content->SetOrigin(-pos, Content->GetOrigin().Y);
    if (range > 0 && cw > 0)
      hb->SetParams(float(pos) / float(range), float(Viewport->GetWidth()) / float(cw), true);
    ApplyParams(hb, HParams, cw - Viewport->GetWidth());
  }
}

void TFrameScrollBox::SetAutoBars(bool value) {
  if (AutoBars == value) return;
  // Switching to manual keeps the bars last computed as the starting set.
  AutoBars = value;
  UpdateScrollBars();
}

void TFrameScrollBox::SetScrollBars(TScrollBars value) {
  // Refused in automatic mode, where the next layout would rebuild the set anyway.
  if (AutoBars || ScrollBars == value) return;
  ScrollBars = value;
  UpdateScrollBars();
  DoChange(nullptr);
}

void TFrameScrollBox::SetHParams(const TScrollParams& value) {
  if (HParams == value) return;
  HParams = value;
  // Only the steps change, so no layout is needed. Without a bar the values wait until
  // UpdateScrollBars makes one.
  if (Content && Viewport) ApplyParams(HScrollBar.Get(), HParams, Content->GetWidth() - Viewport->GetWidth());
}

void TFrameScrollBox::SetVParams(const TScrollParams& value) {
  if (VParams == value) return;
  VParams = value;
  if (Content && Viewport)
    ApplyParams(VScrollBar.Get(), VParams, Content->GetHeight() - Viewport->GetHeight());
}

TTopPanel* TFrameScrollBox::GetTopPanel() {
  if (!TopPanel) {
    TopPanel = New<TTopPanel>(TFrameControl::AddFrame(), this);
    TopPanel->SetClip(true);
    TopPanel->SetColor(CLA_TRANSPARENT);
    TopPanel->SetMouseMode(cmm_Transparent);
    // Moves the viewport below the new panel and gives the panel its width.
    UpdateScrollBars();
  }
  return TopPanel.Get();
}

void TFrameScrollBox::ScrollByBar(TFrameScrollBar* bar) {
  if (!Content || !Viewport) return;
  const TPoint o = Content->GetOrigin();
  if (bar == VScrollBar.Get()) {
    const int32_t range = Content->GetHeight() - Viewport->GetHeight();
    // Pos is a fraction of the range: 0.5 of 300 puts the content's origin at -150. Content
    // shorter than the viewport gives a negative range, which the lower limit turns into 0.
    const int32_t y = std::max(int32_t(std::nearbyint(double(range) * bar->Pos)), 0);
    if (o.Y != -y) Content->SetOrigin(o.X, -y);
  } else if (bar == HScrollBar.Get()) {
    const int32_t range = Content->GetWidth() - Viewport->GetWidth();
    const int32_t x = std::max(int32_t(std::nearbyint(double(range) * bar->Pos)), 0);
    if (o.X != -x) Content->SetOrigin(-x, o.Y);
  }
}

void TFrameScrollBox::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (Content && sender == Content.Get() && (eventID == 8 || eventID == 10)) {
    UpdateScrollBars();
    DoChange(nullptr);
  } else if (eventID == 1 && sender && (sender == HScrollBar.Get() || sender == VScrollBar.Get())) {
    // Changes raised while the layout writes to the bars are ignored; the content is already in
    // place, and a rounded fraction could shift it.
    if (FUpdating == 0) ScrollByBar(static_cast<TFrameScrollBar*>(sender));
  }
}

void TFrameScrollBox::DoAfterSetSize() {
  UpdateScrollBars();
  // Clips to the box's own bounds, which also cuts off a bar longer than a very small box.
  if (fFrame) fFrame->SetClip(TRect{0, 0, fWidth, fHeight}, true);
  TFrameControl::DoAfterSetSize();
}

}  // namespace orv
