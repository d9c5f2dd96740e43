// The multi-line editor's caret: where it stands, how it blinks, the caret moves, and the mouse.

#include <algorithm>

#include "app/qxTimer2.h"
#include "dialogs/qxFrameScrollBox.h"
#include "textedit/qxFrameMemo.h"
#include "toolkit/qxFormServices.h"

namespace orv {

namespace {

// Milliseconds of one blink phase, and the longest pause between the presses of one multiple click.
constexpr uint32_t kBlinkPhase = 500;
constexpr uint32_t kMultiClickTime = 500;

// A character outside the basic plane takes two UTF-16 units, a high one followed by a low one.
// MoveLeft and MoveRight test for both so that one step passes the whole character.
bool IsHigh(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Runs while the base class is being constructed, before Memo is set, so it works from the
// argument alone. The editor must have made its scroll box before its caret.
TDrawFrame* CaretFrame(TFrameMemo* memo) {
  ORV_ASSERT(memo && memo->ScrollBox, "Caret without editor");
  return memo && memo->ScrollBox ? memo->ScrollBox->AddFrame() : nullptr;
}

}  // namespace

TFrameMemoCaret::TFrameMemoCaret(TFrameMemo* memo) : TFrameControl(CaretFrame(memo)), Memo(memo) {
  if (!Memo) return;
  // The subscriptions must match the cases of EventProc: an event without a case there is dropped.
  Memo->GetEvents()->AddEx({MEMO_FONT_EVENT, 14, MEMO_SELLAST_EVENT, 11, 5}, this);
  if (Memo->TextPanel) Memo->TextPanel->GetEvents()->Add(8, this);
  // The control is wider than the bar it paints, and has no height until DoAfterFontChange takes
  // one from the first paragraph.
  SetSize(IScale(3), 0);
}

void TFrameMemoCaret::Dispose() {
  // Cleared before the base disposal, so an event that still arrives meanwhile ends at the null
  // test in EventProc.
  Memo = nullptr;
  TFrameControl::Dispose();
}

void TFrameMemoCaret::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (!Memo) return;
  switch (eventID) {
    case 5:
      DoUpdateCareTime();
      break;
    case 8:
    case MEMO_SELLAST_EVENT:
      DoAfterCaretChange();
      break;
    case 11:
      // Mouse and key data are cast by event number alone, so the sender is checked first: the
      // same numbers from another control are ignored.
      if (sender == Memo) OnMemoMouse(static_cast<qxDrawFrameUtils::TMouseData*>(data));
      break;
    case 14:
      if (sender == Memo) OnMemoKeyboard(static_cast<TKeyboardData*>(data));
      break;
    case MEMO_FONT_EVENT:
      DoAfterFontChange();
      break;
    default:
      break;
  }
}

TPoint TFrameMemoCaret::GetCaret() const {
  return Memo ? Memo->SelLast : TPoint{0, 0};
}

void TFrameMemoCaret::SetCaret(const TPoint& p) {
  if (Memo) Memo->SetSelected(p, p);
}

void TFrameMemoCaret::DoAfterFontChange() {
  TFrameMultiline* first = Memo ? Memo->GetMemoLine(0) : nullptr;
  ORV_ASSERT(first, "Editor without paragraph");
  if (first) SetSize(fWidth, first->GetLineHeight());
  DoAfterCaretChange();
}

void TFrameMemoCaret::DoAfterCaretChange() {
  if (!Memo) return;
  const TPoint caret = Memo->SelLast;
  TPoint at{0, 0};
  if (TFrameMultiline* line = Memo->GetMemoLine(caret.Y)) {
    // CharRect counts characters from 1, so the caret at offset X stands before character X + 1.
    // At the end of a paragraph of 5 that is index 6, the zero-width rectangle after the text.
    const TRect r = line->CharRect(caret.X + 1);
    int32_t run = 0;
    const bool arabic = line->FindRun(caret.X + 1, run) && line->IsArabic(run);
    // The paragraph and the caret have different parents, so the point goes through absolute
    // coordinates. In a right-to-left letter run the leading edge of a character is its right one.
    at = AbsoluteToClient(fParent, line->ClientToAbsolute(arabic ? r.Right : r.Left, r.Top));
  }
  // Centres the control on the character's edge. With a width of 3 the origin lies 1 to the left
  // and a bar of width 1 is painted at x 1, exactly on the edge.
  SetOrigin(at.X - fWidth / 2, at.Y);
  Memo->CaretPosToScreen(caret);
  // KeepColumn holds for one caret change: it spares RememberedPos, the column MoveVert aims at,
  // and is cleared here. Any change without it makes the new caret the remembered column.
  if (KeepColumn)
    KeepColumn = false;
  else
    RememberedPos = caret;
  DoUpdateCareTime();
}

void TFrameMemoCaret::DoAfterSetOrigin() {
  TFrameControl::DoAfterSetOrigin();
  ForceRefresh();
}

void TFrameMemoCaret::ForceRefresh() {
  // Restarting the clock puts DoAnimate at the start of a shown phase, so the bar stays visible
  // for a full phase after each move.
  BlinkStart = AppTimeGetTime();
  Shown = Memo && Memo->fFocused;
  Refresh();
}

void TFrameMemoCaret::DoVisibleChange() {
  TFrameControl::DoVisibleChange();
  // DoAnimate asks for its next pulse only while the caret is visible, so the chain ends when it
  // is hidden and has to be started again here.
  PulseAnimate();
}

void TFrameMemoCaret::DoAnimate() {
  TFrameControl::DoAnimate();
  // Even phases show the bar, odd ones hide it: 700 ms after the restart is phase 1, hidden; 1200
  // ms is phase 2, shown.
  ChangeState(((AppTimeGetTime() - BlinkStart) / kBlinkPhase) % 2 == 0);
  if (GetVisible()) PulseAnimate();
}

void TFrameMemoCaret::ChangeState(bool state) {
  if (!Memo || !Memo->fFocused) return;
  // Repaints only when the phase flips, not on every pulse. The position for input methods is
  // still reported each time.
  if (state != Shown) {
    Shown = state;
    Refresh();
  }
  DoUpdateCareTime();
}

void TFrameMemoCaret::DoPaint(TDrawSurface* surface) {
  if (!Shown) return;
  const int32_t w = IScaleX(CursorW);
  const int32_t x = (fWidth - w) / 2;
  TControlStyles* styles = GetControlStyles();
  const TFColor back = styles ? styles->TxtFone.Color() : TFColor{255, 255, 255};
  surface->FillRect(TRect{x, 0, x + w, fHeight}, FColorToFColorA(InvertFColor(back), 255));
}

int32_t TFrameMemoCaret::HitTest(int32_t /*x*/, int32_t /*y*/) {
  return 0;
}

void TFrameMemoCaret::DoUpdateCareTime() {
  if (!Memo) return;
  TFormServices* services = FindFormServices(Memo);
  if (!services) return;
  // Flag holds the focus state last reported. Losing the focus is therefore reported once, with
  // the last position and font, and after that nothing is sent until the focus returns.
  if (!Memo->fFocused && !InputParams.Flag) return;
  InputParams.Flag = Memo->fFocused;
  if (Memo->fFocused) {
    InputParams.Position = ClientToAbsolute(0, 0);
    InputParams.Font = Memo->Font;
  }
  services->SetInputParams(InputParams);
}

bool TFrameMemoCaret::CaretAtAbsPoint(const TPoint& p, TPoint& pos) {
  int32_t index = 0;
  // The result can be ignored: for a point above or below the text, index is already the first or
  // the last paragraph.
  Memo->LineAtMouse(p, index);
  TFrameMultiline* line = Memo->GetMemoLine(index);
  if (!line) return false;
  int32_t offset = 0;
  if (!line->GetCharAtMouse(p, offset)) return false;
  pos = TPoint{offset, index};
  return true;
}

// Caret moves.

bool TFrameMemoCaret::MoveLeft(const TPoint& from, TPoint& p) {
  // MoveVert passes one variable as both arguments, so from must not be read after this
  // assignment.
  p = from;
  if (p.X <= 0 && p.Y <= 0) return false;
  if (p.X > 0) {
    const std::u16string& t = Memo->GetMemoLine(p.Y)->Text;
    // Looks at the two units before the caret: at offset 2 these are t[0] and t[1]. If they form a
    // pair the caret goes to 0, otherwise to 1.
    const bool pair = p.X > 1 && t.size() > 1 && size_t(p.X) <= t.size() && IsHigh(t[size_t(p.X - 2)]) &&
                      IsLow(t[size_t(p.X - 1)]);
    p.X -= pair ? 2 : 1;
  } else {
    // Crossing a paragraph break costs one move and lands behind the last character of the
    // paragraph above.
    --p.Y;
    p.X = Memo->GetMemoLine(p.Y)->GetCount();
  }
  return true;
}

bool TFrameMemoCaret::MoveRight(TPoint& p) {
  // Starts from the editor's caret; whatever the caller had in p is overwritten.
  p = GetCaret();
  TFrameMultiline* line = Memo->GetMemoLine(p.Y);
  if (!line) return false;
  const int32_t len = line->GetCount();
  if (p.X >= len) {
    if (p.Y >= Memo->GetCount() - 1) return false;
    p = TPoint{0, p.Y + 1};
    return true;
  }
  const std::u16string& t = line->Text;
  const bool pair = p.X + 1 < len && IsHigh(t[size_t(p.X)]) && IsLow(t[size_t(p.X + 1)]);
  p.X += pair ? 2 : 1;
  return true;
}

bool TFrameMemoCaret::MoveHome(TPoint& p) {
  p = GetCaret();
  if (p.X <= 0) return false;
  TFrameMultiline* line = Memo->GetMemoLine(p.Y);
  int32_t l = 0;
  // Asks for the line of the character before the caret. With lines starting at characters 1 and
  // 11, a caret at offset 10 belongs to the first line and goes to 0; looking up offset 10 itself
  // would find the second line and leave the caret where it is.
  if (!line || line->LineCount == 0 || !line->FindLine(p.X - 1, l)) {
    p.X = 0;
    return true;
  }
  l = std::clamp(l, 0, line->LineCount - 1);
  p.X = line->Lines[size_t(l)].StartChar - 1;
  return true;
}

bool TFrameMemoCaret::MoveEnd(TPoint& p) {
  p = GetCaret();
  TFrameMultiline* line = Memo->GetMemoLine(p.Y);
  if (!line) return false;
  int32_t l = 0;
  // The visual line of the character after the caret.
  if (!line->FindLine(p.X, l)) return false;
  // The offset at a wrap is drawn at the start of the next line, so the caret stops one character
  // earlier: if the next line starts at character 11, it goes to 9, not 10. The last line has no
  // such limit and ends at the paragraph's length.
  if (l + 1 < line->LineCount)
    p.X = line->Lines[size_t(l + 1)].StartChar - 2;
  else
    p.X = line->GetCount();
  return true;
}

bool TFrameMemoCaret::MoveBegining(TPoint& p) {
  p = TPoint{0, 0};
  return true;
}

bool TFrameMemoCaret::MoveEnding(TPoint& p) {
  p = GetCaret();
  if (Memo->GetCount() == 0) return false;
  const int32_t last = Memo->GetCount() - 1;
  p = TPoint{Memo->GetMemoLine(last)->GetCount(), last};
  return true;
}

bool TFrameMemoCaret::MoveVert(TPoint& p, int32_t step) {
  p = GetCaret();
  TFrameMultiline* line = Memo->GetMemoLine(p.Y);
  if (!line) return false;
  const TRect r = line->CharRect(p.X + 1);
  TPoint at = line->ClientToAbsolute(r.Left, r.Top);
  // The height comes from the caret, the x from the remembered position, so passing through a
  // short line does not lose the column. The x is measured anew each time because layout and
  // scrolling may have changed.
  if (TFrameMultiline* remembered = Memo->GetMemoLine(RememberedPos.Y)) {
    const TRect rr = remembered->CharRect(RememberedPos.X + 1);
    at.X = remembered->ClientToAbsolute(rr.Left, rr.Top).X;
  }
  at.Y += step;
  int32_t index = 0;
  Memo->LineAtMouse(at, index);
  TFrameMultiline* target = Memo->GetMemoLine(index);
  if (!target) return false;
  int32_t offset = 0;
  bool atLineEnd = false;
  const bool ok = target->GetCharAtMouseEx(at, offset, atLineEnd);
  p = TPoint{offset, index};
  // The end of a wrapped line is the same offset as the start of the next, where the caret would
  // be drawn; one step back keeps it on the line aimed at.
  if (atLineEnd) MoveLeft(p, p);
  return ok;
}

bool TFrameMemoCaret::MoveUp(TPoint& p) {
  TFrameMultiline* line = Memo->GetMemoLine(GetCaret().Y);
  return MoveVert(p, -(line ? line->GetLineHeight() : 0));
}

bool TFrameMemoCaret::MoveDown(TPoint& p) {
  TFrameMultiline* line = Memo->GetMemoLine(GetCaret().Y);
  return MoveVert(p, line ? line->GetLineHeight() : 0);
}

bool TFrameMemoCaret::MovePageUp(TPoint& p) {
  TFrameMultiline* line = Memo->GetMemoLine(GetCaret().Y);
  const int32_t h = line ? line->GetLineHeight() : 0;
  // At least one line height, so that a viewport lower than a line still moves the caret.
  return MoveVert(p, -std::max(Memo->ScrollBox->Viewport->GetHeight(), h));
}

bool TFrameMemoCaret::MovePageDown(TPoint& p) {
  TFrameMultiline* line = Memo->GetMemoLine(GetCaret().Y);
  const int32_t h = line ? line->GetLineHeight() : 0;
  return MoveVert(p, std::max(Memo->ScrollBox->Viewport->GetHeight(), h));
}

bool TFrameMemoCaret::MoveBlockLeft(TPoint& p, TPoint& other) {
  const TPoint caret = GetCaret();
  p = caret;
  other = caret;
  if (caret.X <= 0) return MoveLeft(caret, p);
  TFrameMultiline* line = Memo->GetMemoLine(caret.Y);
  int32_t run = 0;
  // FindRun counts from 1, so caret.X names the character before the caret, the first one to pass
  // over.
  if (!line || (!line->FindRun(caret.X, run) && line->RunCount == 0)) return false;
  // A word is a group of runs that are not spaces; spaces before the caret are passed over first.
  int32_t target = caret.X;
  bool passedWord = false;
  // In "ab cd" from offset 5, the run "cd" sets the target to 3 and the space before it ends the
  // loop. From 3 the space is skipped and "ab" gives 0.
  for (int32_t r = run; r >= 0; --r) {
    const TRunInfo& info = line->Runs[size_t(r)];
    if (info.CharClass == MEMO_SPACE_CLASS) {
      if (passedWord) break;
    } else {
      target = info.Start - 1;
      passedWord = true;
    }
    // Reached with only spaces behind, the paragraph's start becomes the target.
    if (r == 0) target = 0;
  }
  p.X = target;
  other = p;
  return true;
}

bool TFrameMemoCaret::MoveBlockRight(TPoint& p, TPoint& other) {
  const TPoint caret = GetCaret();
  p = caret;
  other = caret;
  TFrameMultiline* line = Memo->GetMemoLine(caret.Y);
  if (!line) return false;
  if (caret.X >= line->GetCount()) return MoveRight(p);
  int32_t run = 0;
  line->FindRun(caret.X + 1, run);
  int32_t target = caret.X;
  bool passedSpace = false;
  // Passes the rest of the word and the spaces after it, stopping before the next word: in "ab cd"
  // from offset 0 the target goes to 2, then 3, and the run "cd" ends the loop. From 3 it goes to
  // 5.
  for (int32_t r = run; r < line->RunCount; ++r) {
    const TRunInfo& info = line->Runs[size_t(r)];
    if (info.CharClass == MEMO_SPACE_CLASS) {
      passedSpace = true;
    } else if (passedSpace) {
      break;
    }
    // A word without a space after it ends the move at its end, not in the next paragraph.
    target = info.Start - 1 + info.Length;
  }
  p.X = target;
  other = p;
  return true;
}

// Mouse.

TPoint TFrameMemoCaret::EventPoint(qxDrawFrameUtils::TMouseData* data) const {
  return Memo->ClientToAbsolute(data->Pos.X, data->Pos.Y);
}

void TFrameMemoCaret::OnMemoMouse(qxDrawFrameUtils::TMouseData* data) {
  if (!data) return;
  switch (data->Action) {
    case mMove:
      DoMouseMove(data);
      break;
    case mDown:
      DoMouseDown(data);
      break;
    case mUp:
      DoMouseUp(data);
      break;
    case mDblClick:
      DoDoubleClick(data);
      break;
    case mWheel:
      if (data->Wheel.Delta() != 0) {
        // The gesture belongs to the editor that scrolled, not to what surrounds it.
        data->Wheel.CheckTarget(Memo);
        // Horizontal only when the set is exactly Alt; Alt together with another key still scrolls
        // vertically.
        DoWheel(data->Wheel.Delta(), !(data->GetKShift() == TShiftState{ssAlt}));
      }
      break;
    default:
      break;
  }
}

bool TFrameMemoCaret::DoMouseDown(qxDrawFrameUtils::TMouseData* data) {
  if (data->Button != 1) return false;
  const uint32_t now = AppTimeGetTime();
  const TPoint p = EventPoint(data);
  // The unsigned difference stays right when the millisecond counter wraps. A single press does
  // not start this interval; DoDoubleClick does, and it sets ClickCount to 0, which marks the next
  // press as a possible third one.
  if (now - LastClickTime < kMultiClickTime) {
    if (ClickCount != 0) {
      DoDoubleClick(data);
    } else if (p == LastClickPos) {
      // A third press on the spot of a double click.
      Memo->SelectAll();
      LastClickTime = now;
      ++ClickCount;
      return true;
    } else {
      LastClickTime = now;
      ++ClickCount;
    }
  }
  TPoint target{0, 0};
  int32_t index = 0;
  // LineAtMouse answers false both above and below the text, and this point tells them apart:
  // below, the target is the end of the last paragraph; above, it stays at the start of the text.
  const TPoint inText = AbsoluteToClient(Memo->TextPanel.Get(), p);
  if (Memo->LineAtMouse(p, index)) {
    int32_t offset = 0;
    bool atLineEnd = false;
    if (!Memo->GetMemoLine(index)->GetCharAtMouseEx(p, offset, atLineEnd)) return false;
    target = TPoint{offset, index};
  } else if (inText.Y >= 0) {
    const int32_t last = Memo->GetCount() - 1;
    target = TPoint{Memo->GetMemoLine(last)->GetCount(), last};
  }
  const int32_t to = Memo->CaretPosToStringPos(target);
  const bool extend = data->GetKShift() == TShiftState{ssShift};
  // With an input client the selection is set through it, in string positions, so that the
  // client's own selection changes as well. Extending keeps SelStart as the anchor.
  if (Memo->InputClient)
    Memo->InputClient->SetSelection(
        TextSelection(extend ? Memo->CaretPosToStringPos(Memo->SelStart) : to, to));
  else
    Memo->SetSelected(extend ? Memo->SelStart : target, target);
  if (!Memo->fFocused) Memo->SetFocus();
  return true;
}

bool TFrameMemoCaret::DoDoubleClick(qxDrawFrameUtils::TMouseData* data) {
  // Recorded before anything can fail, so a third press on this spot selects everything even when
  // no word was found here.
  LastClickTime = AppTimeGetTime();
  ClickCount = 0;
  LastClickPos = EventPoint(data);
  int32_t index = 0;
  Memo->LineAtMouse(LastClickPos, index);
  TFrameMultiline* line = Memo->GetMemoLine(index);
  int32_t offset = 0;
  // The run is looked up by the character before the nearest caret offset; offset 0 has none, so
  // nothing is selected.
  if (!line || !line->GetCharAtMouse(LastClickPos, offset) || offset <= 0) return false;
  int32_t run = 0;
  if (!line->FindRun(offset, run)) return false;
  const TRunInfo& info = line->Runs[size_t(run)];
  // Runs count characters from 1 and carets from 0: a run with Start 4 and Length 2 is selected
  // from offset 3 to 5. A run of spaces is selected in the same way.
  const int32_t a = Memo->CaretPosToStringPos(TPoint{info.Start - 1, index});
  const int32_t b = Memo->CaretPosToStringPos(TPoint{info.Start - 1 + info.Length, index});
  if (Memo->InputClient)
    Memo->InputClient->SetSelection(TextSelection(a, b));
  else
    Memo->SetSelected(Memo->StringPosToCaretPos(a), Memo->StringPosToCaretPos(b));
  return true;
}

bool TFrameMemoCaret::DoMouseMove(qxDrawFrameUtils::TMouseData* data) {
  if (!data->Shift.Contains(ssLeft)) return false;
  const TPoint p = EventPoint(data);
  int32_t index = 0;
  // Dragging beyond the text keeps selecting, since index is then the first or the last paragraph.
  // SelStart, set by the press, stays the anchor.
  Memo->LineAtMouse(p, index);
  TFrameMultiline* line = Memo->GetMemoLine(index);
  int32_t offset = 0;
  if (!line || !line->GetCharAtMouse(p, offset)) return false;
  const TPoint target{offset, index};
  if (Memo->InputClient)
    Memo->InputClient->SetSelection(
        TextSelection(Memo->CaretPosToStringPos(Memo->SelStart), Memo->CaretPosToStringPos(target)));
  else
    Memo->SetSelected(Memo->SelStart, target);
  return true;
}

bool TFrameMemoCaret::DoMouseUp(qxDrawFrameUtils::TMouseData* /*data*/) {
  return true;
}

bool TFrameMemoCaret::DoWheel(int32_t delta, bool vertical) {
  TFrameScrollBox* box = Memo->ScrollBox.Get();
  TFramePanel* content = box->Content.Get();
  TFramePanel* viewport = box->Viewport.Get();
  int32_t step = vertical ? box->VParams.Large : box->HParams.Large;
  // Only the sign of delta counts; every wheel event scrolls by one Large step.
  if (delta < 0) step = -step;
  TPoint o = content->GetOrigin();
  if (vertical)
    o.Y = std::min(o.Y + step, 0);
  else
    o.X = std::min(o.X + step, 0);
  // The content's origin runs from 0 at the start down to viewport minus content: with 300 and
  // 1000 the lowest is -700, so a step of 100 from -650 stops there. Content smaller than the
  // viewport stays at 0.
  const int32_t minX = std::max(std::min(0, viewport->GetWidth() - content->GetWidth()), -2147483647);
  const int32_t minY = std::max(std::min(0, viewport->GetHeight() - content->GetHeight()), -2147483647);
  o.X = std::max(o.X, minX);
  o.Y = std::max(o.Y, minY);
  content->SetOrigin(o.X, o.Y);
  return true;
}

// The editor's own part of caret moves.

int32_t TFrameMemo::ShiftCaret(bool forward, bool byWord) {
  // Starts at the selection end because the moves' results are ignored: a refused move leaves p at
  // the caret, and the current position is returned.
  TPoint p = SelLast, other{0, 0};
  if (!Caret) return CaretPosToStringPos(p);
  if (forward) {
    if (byWord)
      Caret->MoveBlockRight(p, other);
    else
      Caret->MoveRight(p);
  } else {
    if (byWord)
      Caret->MoveBlockLeft(p, other);
    else
      Caret->MoveLeft(SelLast, p);
  }
  return CaretPosToStringPos(p);
}

}  // namespace orv
