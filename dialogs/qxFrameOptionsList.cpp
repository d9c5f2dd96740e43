/*
 * Stacks option lines in an inner panel that slides up and down inside the list, with each line
 * holding props side by side in columns taken from a format shared by index. Layout runs from the
 * list's RealignInt to each line's Realign, which sizes its props and reports a height back. The
 * panel's negative Y origin is the scroll position: wheel, scroll bar and ToScreen move it, and
 * UpdateScrollSize brings the bar in step. Values pass as text through a prop's GetSet, optionally
 * translated by its value list. LineCount, PropCount and PosCount mirror their vectors and must
 * change together with them.
 */
#include "dialogs/qxFrameOptionsList.h"

#include <algorithm>
#include <cmath>

#include "app/qxTimer2.h"
#include "dialogs/qxFrameCaptionUtils.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/qxGuards.h"
#include "foundation/qxStringUtils.h"
#include "toolkit/qxFrameControlStyles.h"

namespace orv {

using TFrameMouse = qxDrawFrameUtils::TMouseData;

// Read and scaled when a prop is constructed, so a change reaches only props made afterwards.
TMargins DEFVALUEMARG{3, 4, 3, 4};
// Tested at each SetText; captions already set keep their text when it changes.
bool REMOVETEXTAMP = true;
TFColorA HEADERLINEDEFCOLOR{0xE5, 0xDF, 0xD5, 0xFF};

namespace {

// The spacer's fixed height, not scaled.
constexpr int32_t kSpacerHeight = 8;

// S as a decimal integer; false for anything else (empty, blanks, signs other than a leading "-").
bool DecimalValue(const std::u16string& s, int32_t& value) {
  return WideVal(s, value) == 0;
}

std::u16string IntText(int32_t value) {
  return IntToStr(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOptionsLineFormat

void TOptionsLineFormat::Clear() {
  // ClampToNext survives a Clear; only the positions go.
  Positions.clear();
  PosCount = 0;
}

void TOptionsLineFormat::AddPos(int32_t x) {
  Positions.push_back(x);
  PosCount = int32_t(Positions.size());
}

void TOptionsLineFormat::AddList(std::span<const int32_t> positions, int32_t n) {
  // N is cut to what the span holds: 5 with three positions appends three, and a negative N
  // appends nothing.
  const size_t count = std::min(size_t(std::max(n, 0)), positions.size());
  Positions.insert(Positions.end(), positions.begin(), positions.begin() + ptrdiff_t(count));
  PosCount = int32_t(Positions.size());
}

void TOptionsLineFormat::SetList(std::span<const int32_t> positions, int32_t start) {
  if (start < 0) return;
  // Overwrites from Start on and grows the list when needed, filling a gap with zeros: {12} with
  // {200, 300} set at 3 becomes {12, 0, 0, 200, 300}. With ClampToNext such a zero also pulls
  // every column before it to 0.
  if (Positions.size() < size_t(start) + positions.size()) Positions.resize(size_t(start) + positions.size());
  std::copy(positions.begin(), positions.end(), Positions.begin() + start);
  PosCount = int32_t(Positions.size());
}

void TOptionsLineFormat::Assign(const TOptionsLineFormat* source) {
  if (!source || source == this) return;
  Positions = source->Positions;
  PosCount = source->PosCount;
  ClampToNext = source->ClampToNext;
}

// ---------------------------------------------------------------------------------------------
// TFrameOptionsList

void TFrameOptionsList::Dispose() {
  if (Panel && Panel->fEvents) Panel->GetEvents()->RemoveAll(this);
  if (ScrollBar && ScrollBar->fEvents) ScrollBar->GetEvents()->RemoveAll(this);
  // Lines call back through Owner when they animate or scroll into view, so the link is cut before
  // the base class tears the children down.
  for (TOptionsLine* line : Lines)
    if (line) line->Owner = nullptr;
  TFormComponent::Dispose();
  Formats.clear();
}

void TFrameOptionsList::OnCreate() {
  TFormComponent::OnCreate();
  Color = CLA_TRANSPARENT;
  FocusOnClick = true;
  // The base AddFrame is named explicitly because this class's own AddFrame hands out frames
  // inside Panel, and the panel itself has to sit directly under the list.
  TRef<TFramePanel> panel = AllocFramePanel(TFrameControl::AddFrame(), u"");
  Panel = panel.Get();
  Panel->SetColor(CLA_TRANSPARENT);
  Panel->SetMouseMode(cmm_Custom);
  Panel->GetEvents()->Add(11, this);
  Panel->GetEvents()->Add(18, this);
  GetEvents()->Add(11, this);
  // Format 0 starts with one column at 12 scaled pixels. The next column has no position and so
  // falls to the client width, which lets a single prop span the row.
  TOptionsLineFormat* format = GetFormat(0);
  format->AddPos(IScaleX(12));
  format->ClampToNext = true;
}

TDrawFrame* TFrameOptionsList::AddFrame() {
  return Panel ? Panel->AddFrame() : TFormComponent::AddFrame();
}

TRef<TFrameScrollBar> TFrameOptionsList::AllocScrollBar(TDrawFrame* frame) {
  // The list's own factory wins over the global one. With neither, the result is nil and the list
  // goes on without a bar.
  if (AllocScrollBarFunc) return AllocScrollBarFunc(frame, sRight, u"");
  if (ALLOCFRAMESCROLLBAR) return ALLOCFRAMESCROLLBAR(frame, sRight, u"");
  return nullptr;
}

void TFrameOptionsList::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFormComponent::EventProc(sender, eventID, data);
  if (!Panel) return;
  if (eventID == 11 && (sender == Panel || sender == this)) {
    auto* mouse = dynamic_cast<TFrameMouse*>(data);
    if (!mouse) return;
    if (mouse->Action == mWheel) {
      DoWheel(mouse);
    } else if (mouse->Action == mDown && mouse->Button == 1 && !mouse->Captured && FocusOnClick) {
      // With the active child dropped first, a focus change that follows finds no active line and
      // leaves the scroll position alone.
      Panel->SetActiveChild(nullptr);
      Panel->SetFocus();
    }
  } else if (eventID == 18 && sender == Panel) {
    if (TOptionsLine* line = GetActiveLine()) line->ToScreen();
  } else if (eventID == 1 && ScrollBar && sender == ScrollBar) {
    if (!ScrollBar->GetVisible()) return;
    // Pos is a fraction of the overflow, not of the panel height: a panel of 1000 in a list of 400
    // overflows by 600, so Pos 0.5 puts the panel's origin at -300.
    const int32_t over = Panel->GetHeight() - GetHeight();
    const int32_t offset = over < 1 ? 0 : int32_t(std::lround(double(over) * ScrollBar->Pos));
    Panel->SetOrigin(Margins.Left, -offset);
  }
}

void TFrameOptionsList::DoWheel(TFrameMouse* mouse) {
  if (!ScrollBar || !ScrollBar->GetVisible()) return;
  const int32_t over = Panel->GetHeight() - GetHeight();
  int32_t top = 0;
  if (over >= 1) {
    int32_t step;
    if (mouse->Wheel.precise) {
      // Precise devices report distances, which are only scaled; the other branch moves 32 scaled
      // pixels for each unit of Delta.
      TControlStyles* styles = GetControlStyles();
      const double scale = styles ? styles->ScaleY : 1.0;
      step = -int32_t(std::lround(mouse->Wheel.FY(this) * scale));
    } else {
      step = -(mouse->Wheel.Delta() * IScaleY(32));
    }
    // The new top stays within the overflow: at 580 of 600, a step of 32 ends at 600 rather than
    // 612.
    top = std::clamp(-Panel->GetOrigin().Y + step, 0, over);
  }
  mouse->Wheel.CheckTarget(this);
  Panel->SetOrigin(Margins.Left, -top);
  // The bar takes its position from the panel's origin, so this has to follow the move.
  UpdateScrollSize();
  UpdateMouse();
}

void TFrameOptionsList::DoAfterSetSize() {
  TFormComponent::DoAfterSetSize();
  if (ScrollBar) UpdateScrollSize();
  // A new width can change how every line wraps, so the whole list is laid out again, not just its
  // end.
  Realign(0);
  if (Clip && fFrame) fFrame->SetClipRect(TRect{0, 0, GetWidth(), GetHeight()});
}

void TFrameOptionsList::DoFocusChange() {
  TFormComponent::DoFocusChange();
  if (fFocused)
    if (TOptionsLine* line = GetActiveLine()) line->ToScreen();
}

TOptionsLine* TFrameOptionsList::GetLine(int32_t index) const {
  return index >= 0 && index < LineCount ? Lines[size_t(index)] : nullptr;
}

TOptionsLine* TFrameOptionsList::NewLine(int32_t formatIndex) {
  return InsertNewLineEx(AddFrame(), LineCount, formatIndex);
}

TOptionsLine* TFrameOptionsList::NewLineEx(TDrawFrame* frame, int32_t formatIndex) {
  return InsertNewLineEx(frame, LineCount, formatIndex);
}

TOptionsLine* TFrameOptionsList::InsertNewLine(int32_t index, int32_t formatIndex) {
  TDrawFrame* frame = nullptr;
  // The new frame goes in front of the frame of the line now at Index, keeping the frames in the
  // same order as Lines. Without such a line it is appended.
  if (TOptionsLine* at = GetLine(index); at && at->fFrame && at->fFrame->fParent)
    frame = at->fFrame->fParent->InsertBefore(at->fFrame);
  else
    frame = AddFrame();
  return InsertNewLineEx(frame, index, formatIndex);
}

TOptionsLine* TFrameOptionsList::InsertNewLineEx(TDrawFrame* frame, int32_t index, int32_t formatIndex) {
  // Fill a line before making the next one: a last line that still has no props receives the
  // spacer as its first prop, and that prop takes column 0.
  if (!frame) return nullptr;
  if (index < 0 || index > LineCount) index = LineCount;
  // An empty line would collapse to nothing: it keeps a spacer's height.
  if (LineCount > 0 && Lines[size_t(LineCount - 1)]->PropCount == 0)
    Lines[size_t(LineCount - 1)]->Add(&AllocPropDiv, u"", u"");
  TRef<TOptionsLine> line = New<TOptionsLine>(frame);
  line->SetColor(Color);
  line->fAcceptWheel = false;
  line->FormatIndex = formatIndex;
  // The line joins the current group, whatever group its neighbours at Index belong to.
  line->Group = GroupNo;
  line->Owner = this;
  Lines.insert(Lines.begin() + index, line.Get());
  ++LineCount;
  // Index has to match the place in Lines, since group searches and DeleteProp start from it.
  for (int32_t i = index; i < LineCount; ++i) Lines[size_t(i)]->Index = i;
  Realign(index);
  return line.Get();
}

int32_t TFrameOptionsList::NextGroup() {
  return ++GroupNo;
}

TOptionsLine* TFrameOptionsList::NewGroup(const std::u16string& caption, int32_t formatIndex) {
  // The number advances before the line is made, so the header line is already part of the new
  // group.
  NextGroup();
  TOptionsLine* line = NewLine(formatIndex);
  line->Add(&AllocPropHeader, caption, u"");
  return line;
}

TOptionsLine* TFrameOptionsList::NewGroupEx(const std::u16string& caption, const TFColorA& color,
                                            int32_t formatIndex) {
  TOptionsLine* line = NewGroup(caption, formatIndex);
  // The header was just appended and is therefore the last prop. If none was made, the index is -1
  // and GetProp returns nil.
  if (TOptionsProp* header = line->GetProp(line->PropCount - 1); header && header->LinePanel)
    header->LinePanel->SetColor(color);
  return line;
}

TOptionsLine* TFrameOptionsList::CurLine() {
  if (LineCount == 0) return NewLine(0);
  return Lines[size_t(LineCount - 1)];
}

void TFrameOptionsList::ClearLines(int32_t first, int32_t last) {
  first = std::max(first, 0);
  if (first >= LineCount || last < first) return;
  // Last may lie far past the end; testing it first also keeps Last + 1 from overflowing at the
  // largest integer.
  const int32_t end = last >= LineCount - 1 ? LineCount : last + 1;
  GroupNo = 0;
  for (int32_t i = first; i < end; ++i) {
    TOptionsLine* line = Lines[size_t(i)];
    // GroupNo ends as the group of the last line after the removed range, or of the last removed
    // line when none follows. Clearing the tail of groups 1, 1, 2, 3 leaves it at 3, so the next
    // group is 4 and no number is reused.
    GroupNo = line->Group;
    line->Owner = nullptr;
    // The panel must not keep an active child that is about to be freed.
    if (Panel->fActiveChild == line) Panel->SetActiveChild(nullptr);
    // The child index is read anew for each line because every deletion shifts the ones behind it.
    if (line->fParent == Panel) Free(Panel->Delete(line->fIndex));
  }
  Lines.erase(Lines.begin() + first, Lines.begin() + end);
  LineCount = int32_t(Lines.size());
  // The remaining lines are only renumbered; they keep their old places until the next Realign.
  for (int32_t i = first; i < LineCount; ++i) {
    Lines[size_t(i)]->Index = i;
    GroupNo = Lines[size_t(i)]->Group;
  }
}

TOptionsLineFormat* TFrameOptionsList::GetFormat(int32_t index) {
  if (index < 0) return nullptr;
  // Formats are made on demand, so any index from 0 up yields one. A fresh format has no
  // positions: prop 0 then starts at 0 and fills the client width.
  if (size_t(index) >= Formats.size()) Formats.resize(size_t(index) + 1);
  if (!Formats[size_t(index)]) Formats[size_t(index)] = New<TOptionsLineFormat>();
  return Formats[size_t(index)].Get();
}

bool TFrameOptionsList::GetScrollVisible() const {
  return ScrollBar && ScrollBar->GetVisible();
}

void TFrameOptionsList::GetClientSize(int32_t& width, int32_t& height) {
  // The width is what columns may use, without margins and a visible bar. The height comes from
  // the panel, so it measures the whole content rather than the part in view.
  width = GetWidth() - Margins.Left - Margins.Right - (GetScrollVisible() ? ScrollBar->GetWidth() : 0);
  height = (Panel ? Panel->GetHeight() : 0) - Margins.Top - Margins.Bottom;
}

int32_t TFrameOptionsList::Realign(int32_t fromLine) {
  return RealignInt(fromLine);
}

int32_t TFrameOptionsList::RealignInt(int32_t fromLine) {
  if (!Panel) return 0;
  int32_t y = Margins.Top;
  int32_t i = 0;
  // A partial run trusts the place and height of the line before it; the lines above must already
  // be laid out.
  if (fromLine > 0) {
    i = std::min(fromLine, LineCount);
    // A hidden line takes no room, so the run starts where it starts.
    if (i > 0) {
      TOptionsLine* prev = Lines[size_t(i - 1)];
      y = prev->GetOrigin().Y + (prev->GetVisible() ? prev->GetHeight() : 0);
    }
  }
  for (; i < LineCount; ++i) {
    TOptionsLine* line = Lines[size_t(i)];
    line->Realign();
    // The panel sits at the left margin, so a line at minus that margin starts at the list's edge
    // and its background covers the full width. TOptionsLine::Realign adds the margin back to its
    // props.
    line->SetOrigin(-Margins.Left, y);
    if (line->GetVisible()) y += line->GetHeight();
  }
  y += Margins.Bottom;
  int32_t w = GetWidth();
  if (GetScrollVisible())
    w -= ScrollBar->GetWidth();
  else
    Panel->SetOrigin(Margins.Left, 0);
  // The panel is never lower than the list: content of 250 in a list of 400 gives a panel of 400
  // and an overflow of 0.
  Panel->SetSize(w - Margins.Left - Margins.Right, std::max(y, GetHeight()));
  const bool needed = GetHeight() < y && !NoScroll;
  if (needed != GetScrollVisible()) {
    // Showing or hiding the bar changes the line width, hence the wrapped heights, and
    // SetScrollVisible lays out again, which may ask for the opposite. The depth limit allows one
    // such reversal and then stops, where the two calls would otherwise alternate without end.
    if (FScrollDepth < 2) SetScrollVisible(needed);
  } else if (needed) {
    UpdateScrollSize();
  }
  return y;
}

void TFrameOptionsList::SetScrollVisible(bool value) {
  ++FScrollDepth;
  // The guard lowers the depth on the early returns below as well.
  auto depth = MakeScopeGuard([this] { --FScrollDepth; });
  if (value) {
    if (!ScrollBar) {
      // The bar is a child of the list, not of the panel, so it stays put while the content
      // scrolls. It is made once and afterwards only shown or hidden.
      TRef<TFrameScrollBar> bar = AllocScrollBar(TFormComponent::AddFrame());
      if (!bar) return;
      ScrollBar = bar.Get();
      ScrollBar->fAcceptWheel = false;
      ScrollBar->GetEvents()->Add(1, this);
    }
    ScrollBar->SetVisible(true);
  } else {
    if (!ScrollBar) return;
    ScrollBar->SetVisible(false);
    if (Panel) Panel->SetOrigin(Margins.Left, 0);
  }
  RealignInt(0);
  UpdateScrollSize();
}

void TFrameOptionsList::UpdateScrollSize() {
  if (!ScrollBar || !Panel) return;
  const int32_t height = GetHeight();
  ScrollBar->SetSize(ScrollBar->GetWidth(), height);
  ScrollBar->SetOrigin(GetWidth() - ScrollBar->GetWidth(), 0);
  const int32_t ph = Panel->GetHeight();
  // Past this point the overflow is at least 1, which the divisions below depend on.
  if (!ScrollBar->GetVisible() || ph < 1 || ph <= height) return;
  const int32_t over = ph - height;
  int32_t top = -Panel->GetOrigin().Y;
  // Content may have shrunk while scrolled down: with the panel now 700 in a list of 400, a top of
  // 500 is pulled back to 300 so that no empty space shows below.
  if (over < top) {
    top = over;
    Panel->SetOrigin(Margins.Left, -over);
  }
  // Position and steps are fractions of the overflow, the page size a fraction of the panel. For a
  // panel of 1000 in a list of 400 at top 300 that is position 0.5, page 0.4 and a large step of
  // about 0.67.
  ScrollBar->SetParams(float(top) / float(over), float(height) / float(ph), true);
  ScrollBar->SetSmallChange(float(IScaleY(32)) / float(over));
  ScrollBar->SetLargeChange(float(height) / float(over));
}

void TFrameOptionsList::SetClip(bool value) {
  if (value == Clip) return;
  Clip = value;
  if (!fFrame) return;
  // The rectangle is set before clipping is switched on; DoAfterSetSize keeps it current from then
  // on.
  if (value) fFrame->SetClipRect(TRect{0, 0, GetWidth(), GetHeight()});
  fFrame->SetClipped(value);
}

void TFrameOptionsList::SetLinesVisible(int32_t first, int32_t last, bool visible) {
  first = std::max(first, 0);
  last = std::min(last, LineCount - 1);
  if (first > last) return;
  for (int32_t i = first; i <= last; ++i) Lines[size_t(i)]->SetVisible(visible);
  Realign(0);
}

void TFrameOptionsList::SetLinesVisibleEx(int32_t first, int32_t last, bool visible, int32_t duration) {
  if (duration == 0) {
    SetLinesVisible(first, last, visible);
    return;
  }
  first = std::max(first, 0);
  last = std::min(last, LineCount - 1);
  const int32_t n = last - first + 1;
  if (n <= 0) return;
  const uint32_t now = AppTimeGetTime();
  for (int32_t k = 1; k <= n; ++k) {
    // Showing begins with the last line and hiding with the first. Nothing changes visibility
    // here: each line flips itself in DoAnimate once its delay has passed.
    TOptionsLine* line = Lines[size_t(visible ? last - (k - 1) : first + (k - 1))];
    line->AnimStart = now;
    // Delays are spread evenly and the last equals Duration: four lines over 200 get 50, 100, 150
    // and 200.
    line->AnimDelay = int32_t(uint32_t(k) * uint32_t(duration) / uint32_t(n));
    line->AnimVisible = visible;
    line->PulseAnimate();
  }
}

int32_t TFrameOptionsList::GetGroupBegin(TOptionsLine* line) {
  if (!line || line->Owner != this || line->Index < 0 || line->Index >= LineCount) {
    ORV_ASSERT_FAIL("");
    return -1;
  }
  // A group is the unbroken run of equal numbers around the line; lines with the same number
  // beyond a different one don't count.
  int32_t i = line->Index;
  while (i > 0 && Lines[size_t(i - 1)]->Group == line->Group) --i;
  return i;
}

int32_t TFrameOptionsList::GetGroupEnd(TOptionsLine* line) {
  if (!line || line->Owner != this || line->Index < 0 || line->Index >= LineCount) {
    ORV_ASSERT_FAIL("");
    return -1;
  }
  int32_t i = line->Index;
  while (i + 1 < LineCount && Lines[size_t(i + 1)]->Group == line->Group) ++i;
  return i;
}

bool TFrameOptionsList::EnumProps(const TOnValue& callback, bool onlyWithValue) {
  if (!callback) return false;
  bool stop = false;
  for (int32_t i = 0; i < LineCount; ++i) {
    TOptionsLine* line = Lines[size_t(i)];
    for (int32_t j = 0; j < line->PropCount; ++j) {
      TOptionsProp* prop = line->Props[size_t(j)];
      if (onlyWithValue && !prop->HasValue()) continue;
      // The line is read again after the callback, so the callback must not free it. A stop makes
      // the result false, as does an empty callback.
      callback(prop, stop);
      if (stop) return false;
    }
  }
  return true;
}

void TFrameOptionsList::ScrollToTop(int32_t top) {
  // Neither clamps the position nor updates the bar; ToScreen does both afterwards through
  // UpdateScrollSize.
  Panel->SetOrigin(Margins.Left, -top);
}

void TFrameOptionsList::ToScreen(const TRect& rect) {
  if (!Panel || rect.Top >= rect.Bottom) return;
  const int32_t py = Panel->GetOrigin().Y;
  // The rectangle is in panel coordinates and the list moves only as far as needed. In a list of
  // 400 with the panel at -100, a rectangle from 450 to 530 ends at 430, so the top becomes 130.
  if (py + rect.Top < 0)
    ScrollToTop(rect.Top);
  else if (py + rect.Bottom > GetHeight())
    ScrollToTop(rect.Bottom - GetHeight());
  UpdateScrollSize();
}

void TFrameOptionsList::ControlToScreen(TFrameControl* control) {
  if (!control || !Panel) return;
  TRect r{0, 0, control->GetWidth(), control->GetHeight()};
  // Origins are added up parent by parent until the panel is reached, which gives panel
  // coordinates. A control outside the panel scrolls nothing.
  for (TFrameControl* c = control; c; c = c->fParent) {
    if (c == Panel) {
      ToScreen(r);
      return;
    }
    const TPoint o = c->GetOrigin();
    r = TRect{r.Left + o.X, r.Top + o.Y, r.Right + o.X, r.Bottom + o.Y};
  }
}

TOptionsLine* TFrameOptionsList::GetActiveLine() const {
  return Panel ? dynamic_cast<TOptionsLine*>(Panel->fActiveChild) : nullptr;
}

TFrameControl* TFrameOptionsList::FindCtrl(const std::u16string& name) {
  return FindCtrlByID(this, StringToByteString(name), false);
}

// ---------------------------------------------------------------------------------------------
// TOptionsLine

TOptionsLine::TOptionsLine(TDrawFrame* frame) : TFramePanel(frame) {}

void TOptionsLine::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFramePanel::EventProc(sender, eventID, data);
  if (eventID == 2) DoAnimate();
}

void TOptionsLine::DoAnimate() {
  TFramePanel::DoAnimate();
  // A negative delay means no change of visibility is pending.
  if (AnimDelay < 0) return;
  // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32.
  if (AppTimeGetTime() - AnimStart > uint32_t(AnimDelay)) {
    AnimDelay = -1;
    SetVisible(AnimVisible);
    // A line that appears or vanishes moves everything below it.
    if (Owner) Owner->Realign(0);
  } else {
    PulseAnimate();
  }
}

TOptionsProp* TOptionsLine::Add(TPropFactory factory, const std::u16string& text,
                                const std::u16string& value) {
  return Insert(PropCount, factory, text, value);
}

TOptionsProp* TOptionsLine::Insert(int32_t index, TPropFactory factory, const std::u16string& text,
                                   const std::u16string& value) {
  if (index < 0 || index > PropCount || !factory) return nullptr;
  TRef<TOptionsProp> prop;
  {
    // Editors inside the list leave the wheel to the list, which scrolls.
    --DEFACCEPTWHEEL;
    // The counter is restored even when the factory raises.
    auto restore = MakeScopeGuard([] { ++DEFACCEPTWHEEL; });
    prop = factory(AddFrame());
  }
  if (!prop) return nullptr;
  // Empty strings are skipped, so whatever the factory set up stays. Line is still nil at this
  // point, so a radio button checked by its initial value unchecks no others.
  if (!text.empty()) prop->SetText(text);
  if (!value.empty()) prop->SetValue(value);
  if (!InsertValue(index, prop.Get())) {
    ORV_ASSERT_FAIL("");
    return nullptr;
  }
  // Only this line is laid out. Lines already below it move at the list's next Realign.
  Realign();
  return prop.Get();
}

bool TOptionsLine::InsertValue(int32_t index, TOptionsProp* prop) {
  if (!prop || index < 0 || index > PropCount) return false;
  prop->Line = this;
  prop->Group = Group;
  Props.insert(Props.begin() + index, prop);
  PropCount = int32_t(Props.size());
  return true;
}

bool TOptionsLine::DeleteProp(int32_t index, bool realign) {
  if (index < 0 || index >= PropCount) return false;
  TOptionsProp* prop = Props[size_t(index)];
  // The prop is unlinked before it is freed, so UncheckGroup does nothing if it is called during
  // teardown.
  prop->Line = nullptr;
  Props.erase(Props.begin() + index);
  PropCount = int32_t(Props.size());
  if (prop->fParent) Free(prop->fParent->Delete(prop->fIndex));
  if (realign) {
    const int32_t before = GetHeight();
    Realign();
    if (Owner && GetHeight() != before) Owner->Realign(Index + 1);
  }
  return true;
}

TOptionsProp* TOptionsLine::GetProp(int32_t index) const {
  return index >= 0 && index < PropCount ? Props[size_t(index)] : nullptr;
}

TFrameControl* TOptionsLine::GetCtrl(int32_t index) const {
  TOptionsProp* prop = GetProp(index);
  return prop ? prop->Ctrl : nullptr;
}

int32_t TOptionsLine::GetItemPos(int32_t index) {
  if (!Owner) return 0;
  int32_t cw = 0, ch = 0;
  Owner->GetClientSize(cw, ch);
  TOptionsLineFormat* format = Owner->GetFormat(FormatIndex);
  // The column after the last position ends at the client width, which is how Realign gets the
  // right edge of the last prop.
  if (!format || index < 0 || index >= format->PosCount) return index >= 1 ? cw : 0;
  int32_t pos = std::min(cw, format->Positions[size_t(index)]);
  // A column may not start behind a later one: positions 12, 300, 200 put column 1 at 200, leaving
  // it no width, instead of giving it a negative one.
  if (format->ClampToNext)
    for (int32_t i = index + 1; i < format->PosCount; ++i) pos = std::min(pos, format->Positions[size_t(i)]);
  return pos;
}

void TOptionsLine::Realign() {
  int32_t h = 0, x = 0;
  // Two passes are needed: the props get their widths and heights first, as centring requires the
  // height of the tallest.
  for (int32_t i = 0; i < PropCount; ++i) {
    TOptionsProp* p = Props[size_t(i)];
    const int32_t l = GetItemPos(i), r = GetItemPos(i + 1);
    p->Format(r - l - p->MarginLeft - p->MarginRight);
    h = std::max(h, p->MarginTop + p->MarginBottom + p->GetHeight());
    x = std::max(x, r - p->MarginRight);
  }
  int32_t x0 = 0;
  if (Owner) {
    SetSize(Owner->GetWidth() - (Owner->GetScrollVisible() ? Owner->ScrollBar->GetWidth() : 0), h);
    x0 = Owner->Margins.Left;
  } else {
    SetSize(x, h);
  }
  for (int32_t i = 0; i < PropCount; ++i) {
    TOptionsProp* p = Props[size_t(i)];
    const int32_t l = GetItemPos(i);
    const int32_t ph = p->GetHeight();
    // Centres the prop together with its margins: in a line of 40, a prop of 20 with margins of 4
    // lands at (40 - 28) / 2 + 4 = 10.
    p->SetOrigin(x0 + l + p->MarginLeft, (h - (p->MarginTop + p->MarginBottom + ph)) / 2 + p->MarginTop);
  }
}

void TOptionsLine::ToScreen() {
  if (!Owner || !Owner->GetScrollVisible()) return;
  Owner->ToScreen(OnGetRect ? OnGetRect(this) : GetBounds());
}

void TOptionsLine::UncheckGroup(TOptionsProp* prop, bool downward) {
  if (!prop) return;
  // The first call goes up to the list, which calls every line with Downward set; those calls stay
  // within their line. A radio group can therefore span several lines.
  if (!downward && Owner) {
    for (int32_t i = 0; i < Owner->LineCount; ++i) Owner->Lines[size_t(i)]->UncheckGroup(prop, true);
    return;
  }
  for (TOptionsProp* p : Props) {
    if (p == prop || p->Group != prop->Group) continue;
    // Unchecking can't start another round, because the prop's EventProc reacts only to a button
    // that is checked.
    if (auto* radio = dynamic_cast<TFrameRadioButton*>(p->Ctrl)) radio->SetChecked(false);
  }
}

// ---------------------------------------------------------------------------------------------
// TOptionsProp

TOptionsProp::TOptionsProp(TDrawFrame* frame) : TFrameControl(frame) {
  MarginLeft = IScaleX(DEFVALUEMARG.Left);
  MarginTop = IScaleY(DEFVALUEMARG.Top);
  MarginRight = IScaleX(DEFVALUEMARG.Right);
  MarginBottom = IScaleY(DEFVALUEMARG.Bottom);
}

void TOptionsProp::Dispose() {
  // The subscription is removed while Ctrl still exists; the pointers are cleared after the base
  // class has disposed of the children.
  if (Ctrl && Ctrl->fEvents) Ctrl->GetEvents()->RemoveAll(this);
  TFrameControl::Dispose();
  Ctrl = nullptr;
  Caption = nullptr;
  LinePanel = nullptr;
}

void TOptionsProp::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (eventID == 1 && sender && sender == Ctrl)
    if (auto* radio = dynamic_cast<TFrameRadioButton*>(Ctrl); radio && radio->GetChecked())
      UncheckGroup(this, false);
}

void TOptionsProp::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  RealignCtrls();
}

int32_t TOptionsProp::GetRequiredWidth() {
  return Ctrl ? Ctrl->GetRequiredWidth() : GetWidth();
}

int32_t TOptionsProp::GetRequiredHeight(int32_t width) {
  return Ctrl ? Ctrl->GetRequiredHeight(width) : GetHeight();
}

void TOptionsProp::RealignCtrls() {
  if (LinePanel) {
    int32_t w = 0;
    if (Ctrl) {
      w = Ctrl->GetRequiredWidth();
      Ctrl->SetSize(w, GetHeight());
    }
    // The two margins also serve as the gap between caption and rule: a caption of 80 with margins
    // of 3 in a width of 300 starts the rule at 86 and makes it 214 wide.
    const int32_t x = w + MarginLeft + MarginRight;
    LinePanel->SetOrigin(x, (GetHeight() - LinePanel->GetHeight()) / 2 + 1);
    LinePanel->SetSize(std::max(GetWidth() - x, 0), LinePanel->GetHeight());
  } else if (Ctrl) {
    Ctrl->SetBoundsRect(TRect{0, 0, GetWidth(), GetHeight()});
  }
}

std::u16string TOptionsProp::GetSet(const std::u16string& /*value*/, bool /*doSet*/) {
  return std::u16string();
}

std::u16string TOptionsProp::GetText() {
  return Caption ? Caption->GetText() : std::u16string();
}

void TOptionsProp::SetText(const std::u16string& text) {
  if (!Caption) return;
  std::u16string shown = text;
  // For example "Save && E&xit&" becomes "Save & Exit"; a mark at the very end simply disappears.
  if (REMOVETEXTAMP && text.find(u'&') != std::u16string::npos) {
    shown.clear();
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'&') {
        // The mark goes; what follows it stays, even a second mark.
        if (++i < text.size()) shown += text[i];
      } else {
        shown += text[i];
      }
    }
  }
  Caption->SetText(shown);
  RealignCtrls();
}

bool TOptionsProp::GetParamByName(std::u16string_view name, TByteString& value) {
  return GetParam(Params.ParamIndex(name), value);
}

void TOptionsProp::SetCtrl(TFrameControl* ctrl, TFrameCaption* label) {
  Ctrl = ctrl;
  Caption = label;
  RealignCtrls();
}

std::u16string TOptionsProp::GetValue() {
  std::u16string s = GetSet(std::u16string(), false);
  int32_t n = 0;
  // A stored index is shown as its list text: with "low,mid,high", a stored 1 reads as "mid".
  // Anything that isn't an index into the list is returned as it is.
  if (ValueList.GetCount() > 0 && DecimalValue(s, n) && n >= 0 && n < ValueList.GetCount())
    return ValueList.GetItem(n);
  return s;
}

void TOptionsProp::SetValue(const std::u16string& text) {
  const int32_t count = ValueList.GetCount();
  if (count > 0) {
    const std::u16string folded = FoldCase(text, 1, int32_t(text.size()));
    // The reverse of GetValue, ignoring case: "MID" stores 1. The first of equal items wins, and
    // text not in the list is stored unchanged.
    for (int32_t i = 0; i < count; ++i) {
      const std::u16string item = ValueList.GetItem(i);
      if (FoldCase(item, 1, int32_t(item.size())) == folded) {
        GetSet(IntText(i), true);
        return;
      }
    }
  }
  GetSet(text, true);
}

int32_t TOptionsProp::GetIntValue() {
  // With a value list this converts the list text, not the stored index.
  return StringToByteString(GetValue()).ToInt();
}

void TOptionsProp::SetIntValue(int32_t value) {
  SetValue(IntText(value));
}

bool TOptionsProp::GetBoolValue() {
  // Exactly "1" is true; other numbers and words are false.
  return GetValue() == u"1";
}

void TOptionsProp::SetBoolValue(bool value) {
  SetValue(value ? u"1" : u"0");
}

TOptionsProp* TOptionsProp::SetID(const std::u16string& name) {
  SetName(name);
  return this;
}

TFrameControl* TOptionsProp::SetCtrlID(const std::u16string& name) {
  if (Ctrl) Ctrl->SetName(name);
  return Ctrl;
}

TOptionsProp* TOptionsProp::SetValueReplaceList(const std::u16string& text) {
  ValueList = StringToCommaList(text, ',');
  return this;
}

void TOptionsProp::UncheckGroup(TOptionsProp* prop, bool downward) {
  if (Line) Line->UncheckGroup(prop, downward);
}

// ---------------------------------------------------------------------------------------------
// TOptionsPropProxy

std::u16string TOptionsPropProxy::GetSet(const std::u16string& value, bool doSet) {
  // Without a function or a control, reads give an empty string and writes are dropped.
  if (!GetSetFunc || !Ctrl) return std::u16string();
  return GetSetFunc(Ctrl, value, doSet);
}

// ---------------------------------------------------------------------------------------------
// Free functions

TRef<TFrameOptionsList> AllocFrameOptionsList(TFrameControl* parent) {
  if (!parent) return nullptr;
  return New<TFrameOptionsList>(parent, false, true, true);
}

TRef<TOptionsProp> AllocPropHeader(TDrawFrame* frame) {
  TRef<TOptionsProp> prop = New<TOptionsProp>(frame);
  TRef<TFrameCaption> caption = AllocFrameCaption(prop->AddFrame(), u"");
  if (TControlStyles* styles = prop->GetControlStyles())
    caption->SetFont(styles->DlgTintFont, TFontParamSet{});
  prop->MarginTop = prop->IScaleY(13);
  prop->MarginBottom = prop->IScaleY(13);
  TRef<TFramePanel> rule = AllocFramePanel(prop->AddFrame(), u"");
  rule->SetColor(HEADERLINEDEFCOLOR);
  rule->SetSize(0, 1);
  // The rule has to be in place before SetCtrl, whose RealignCtrls chooses the header layout by
  // LinePanel and gives the rule its width.
  prop->LinePanel = rule.Get();
  prop->SetCtrl(caption.Get(), caption.Get());
  return prop;
}

TRef<TOptionsProp> AllocPropDiv(TDrawFrame* frame) {
  TRef<TOptionsProp> prop = New<TOptionsProp>(frame);
  // There is no control inside, so GetRequiredHeight answers with the height set here.
  prop->SetSize(0, kSpacerHeight);
  return prop;
}

TRef<TOptionsProp> AllocPropCaption(TDrawFrame* frame) {
  TRef<TOptionsProp> prop = New<TOptionsProp>(frame);
  TRef<TFrameCaption> caption = AllocFrameCaption(prop->AddFrame(), u"");
  if (THyperlinkHelper* link = GetHyperlinkHelper(caption.Get())) {
    link->SetTransparentInactive(true);
    link->SetDisableHyperlink(true);
    if (TControlStyles* styles = prop->GetControlStyles()) link->SetFont(styles->TxtFont);
  }
  // The caption is both control and label, so it fills the prop and SetText reaches it.
  prop->SetCtrl(caption.Get(), caption.Get());
  return prop;
}

int32_t CenterCtrlVert(TFrameControl* control, const TRect& rect) {
  if (!control) return 0;
  // From 10 to 50, a control of 20 lands at 20. One taller than the rectangle sticks out at both
  // ends.
  const int32_t y = rect.Top + (rect.Bottom - rect.Top - control->GetHeight()) / 2;
  control->SetOrigin(control->GetOrigin().X, y);
  return y;
}

int32_t AlignCtrlRight(TFrameControl* control, const TRect& rect) {
  if (!control) return 0;
  // The width is kept, so a control wider than the rectangle extends past its left edge.
  const int32_t x = rect.Right - control->GetWidth();
  control->SetOrigin(x, control->GetOrigin().Y);
  return x;
}

}  // namespace orv
