// The paragraph: runs, their elements and the visual lines. Every text change rebuilds the runs and
// their elements and lays the lines out again; a width change only lays the lines out again, since
// the elements measure the same at any width.

#include "textedit/qxFrameMemo.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/qxUnicodeCharInfo.h"
#include "toolkit/qxBiDiUtils.h"

namespace orv {

namespace {

// Grows a table the way the paragraph's tables grow: to 4 entries at first, then doubling until it
// holds more than Count.
template <class T>
void GrowFor(std::vector<T>& table, int32_t count) {
  if (int32_t(table.size()) > count) return;
  size_t n = table.empty() ? 4 : table.size();
  while (int32_t(n) <= count) n *= 2;
  table.resize(n);
}

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

TFrameMultiline::TFrameMultiline(TDrawFrame* frame) : TFrameControl(frame) {
  if (TControlStyles* styles = TFrameControl::GetControlStyles())
    Font = styles->TxtFont;
  else
    Font = TFrameControl::GetControlFont();
}

void TFrameMultiline::Dispose() {
  Elements.clear();
  for (TLineInfo& line : Lines) line.Offsets.clear();
  Lines.clear();
  LineCount = 0;
  RunCount = 0;
  TFrameControl::Dispose();
}

TFontParams TFrameMultiline::GetControlFont() {
  return Font;
}

int32_t TFrameMultiline::HitTest(int32_t /*x*/, int32_t /*y*/) {
  return 0;
}

int32_t TFrameMultiline::GetRequiredWidth() {
  int32_t w = 0;
  for (int32_t i = 0; i < RunCount; ++i) w += Runs[i].Width;
  return w;
}

int32_t TFrameMultiline::GetLineHeight() {
  return fFrame ? fFrame->GetFontSize(Font).Height : 0;
}

int32_t TFrameMultiline::GetRequiredHeight(int32_t width) {
  const int32_t h = GetLineHeight();
  if (!WordWrap) return h;
  if (width == fWidth) return h * std::max(LineCount, 1);
  const int32_t length = GetCount();
  if (length == 0) return h;
  int32_t height = 0;
  int32_t consumed = 0;
  while (consumed < length) {
    int32_t count = 0;
    if (!GetNextLine(consumed + 1, width, count) || count < 1) count = 1;
    consumed += count;
    height += h;
  }
  return height;
}

void TFrameMultiline::SetFont(const TFontParams& font) {
  Font = font;
  DoElementsDelete(0, RunCount - 1);
  DoElementsInsert(0, RunCount - 1);
  DoAlignText();
  Refresh();
}

void TFrameMultiline::SetWordWrap(bool value) {
  if (WordWrap == value) return;
  WordWrap = value;
  DoAlignText();
  Refresh();
}

void TFrameMultiline::SetIsRightToLeft(bool value) {
  IsRightToLeft = value;
  Refresh();
}

void TFrameMultiline::SetHAlign(THAlign value) {
  HAlign = value;
  Refresh();
}

void TFrameMultiline::SetSelected(int32_t start, int32_t count) {
  const int32_t length = GetCount();
  if (start > length) start = length + 1;
  SelStart = std::max(start, 1);
  SelLast = int32_t(std::min<int64_t>(length + 1, int64_t(SelStart) + count));
  Refresh();
}

void TFrameMultiline::SetSelStart(int32_t value) {
  SelStart = std::clamp(value, 0, GetCount());
  Refresh();
}

void TFrameMultiline::SetSelLast(int32_t value) {
  SelLast = std::min(value, GetCount());
}

std::u16string TFrameMultiline::GetSelected() const {
  const int32_t a = std::min(SelStart, SelLast);
  const int32_t n = std::abs(SelLast - SelStart);
  const int32_t from = std::clamp(a - 1, 0, GetCount());
  return Text.substr(size_t(from), size_t(std::max(n, 0)));
}

std::u16string TFrameMultiline::InDel(const std::u16string& newText) {
  const int32_t a = std::min(SelStart, SelLast);
  const int32_t n = std::abs(SelLast - SelStart);
  // A selection reaching outside the text cuts what lies inside it.
  const int32_t from = std::clamp(a - 1, 0, GetCount());
  const int32_t count = std::clamp(n, 0, GetCount() - from);
  std::u16string removed = Text.substr(size_t(from), size_t(count));
  Text.replace(size_t(from), size_t(count), newText);
  DoUpdateRuns();
  DoAlignText();
  SelLast = SelStart + int32_t(newText.size()) + 1;
  Refresh();
  return removed;
}

// Runs and elements.

void TFrameMultiline::DoUpdateRuns() {
  DoElementsDelete(0, int32_t(Elements.size()) - 1);
  RunCount = 0;
  Text2Run(Text, 1, GetCount(), TOnRun::Of<&TFrameMultiline::DoAddRun>(this));
  std::vector<TRun> resolved;
  resolved.resize(size_t(RunCount));
  for (int32_t i = 0; i < RunCount; ++i) resolved[size_t(i)] = Runs[size_t(i)].Run;
  if (RunCount > 0) ResolveRuns(resolved, 0, RunCount, IsRightToLeft ? rdeR2L : rdeL2R);
  for (int32_t i = 0; i < RunCount; ++i) Runs[size_t(i)].Run = resolved[size_t(i)];
  Elements.resize(size_t(RunCount));
  DoElementsInsert(0, RunCount - 1);
}

void TFrameMultiline::DoAddRun(int32_t start, int32_t length, const TRun& run) {
  ++RunCount;
  GrowFor(Runs, RunCount);
  TRunInfo& info = Runs[size_t(RunCount - 1)];
  info.Run = run;
  info.Start = start;
  info.Length = length;
  info.Width = 0;
  const char16_t c = start >= 1 && start <= GetCount() ? Text[size_t(start - 1)] : u'\0';
  info.CharClass = WideCharsInfo[c].CharClass;
}

void TFrameMultiline::DoElementsInsert(int32_t first, int32_t last) {
  if (RunCount == 0 || last < first) return;
  first = std::max(first, 0);
  last = std::min(last, std::min(RunCount, int32_t(Elements.size())) - 1);
  for (int32_t i = first; i <= last; ++i) {
    TRunInfo& run = Runs[size_t(i)];
    Elements[size_t(i)] = nullptr;
    if (fFrame)
      Elements[size_t(i)] =
          fFrame->AllocText(Text, run.Start, run.Length, Font, GetRunDirectionOverride(run.Run));
    run.Width = Elements[size_t(i)] ? Elements[size_t(i)]->GetTextWidth() : 0;
  }
}

void TFrameMultiline::DoElementsDelete(int32_t first, int32_t last) {
  if (RunCount == 0 || last < first) return;
  first = std::max(first, 0);
  last = std::min(last, int32_t(Elements.size()) - 1);
  for (int32_t i = first; i <= last; ++i) Elements[size_t(i)] = nullptr;
}

// Lookups.

bool TFrameMultiline::FindRun(int32_t index, int32_t& run) const {
  if (RunCount == 0) return false;
  int32_t lo = 0, hi = RunCount - 1;
  if (index < Runs[0].Start) {
    run = 0;
    return false;
  }
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo + 1) / 2;
    if (Runs[size_t(mid)].Start <= index)
      lo = mid;
    else
      hi = mid - 1;
  }
  run = lo;
  const TRunInfo& r = Runs[size_t(lo)];
  return index < r.Start + r.Length || index >= GetCount();
}

bool TFrameMultiline::FindLine(int32_t offset, int32_t& line) const {
  if (offset < 0 || offset > GetCount()) {
    line = -1;
    return false;
  }
  if (offset == GetCount()) {
    line = LineCount;
    return true;
  }
  line = 0;
  int32_t lo = 0, hi = LineCount - 1;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo + 1) / 2;
    if (Lines[size_t(mid)].StartChar - 1 <= offset)
      lo = mid;
    else
      hi = mid - 1;
  }
  line = std::max(lo, 0);
  return true;
}

bool TFrameMultiline::GetNextRun(int32_t run, int32_t& next) const {
  if (run + 1 >= 0 && run + 1 < RunCount) {
    next = run + 1;
    return true;
  }
  next = run;
  return false;
}

bool TFrameMultiline::GetPrevRun(int32_t run, int32_t& prev) const {
  if (run > 0 && run < RunCount) {
    prev = run - 1;
    return true;
  }
  prev = run;
  return false;
}

bool TFrameMultiline::GetNextRunEx(int32_t index, int32_t& run) const {
  int32_t found = 0;
  if (!FindRun(index, found)) return false;
  return GetNextRun(found, run);
}

bool TFrameMultiline::GetPrevRunEx(int32_t index, int32_t& run) const {
  int32_t found = 0;
  if (!FindRun(index, found)) return false;
  if (index == Runs[size_t(found)].Start) return GetPrevRun(found, run);
  run = found;
  return true;
}

int32_t TFrameMultiline::FindRunOfClass(int32_t run, int32_t step, TCharClasses classes) const {
  for (int32_t i = run; i >= 0 && i < RunCount; i += step)
    if (classes.Contains(TCharClass(Runs[size_t(i)].CharClass))) return i;
  return step < 0 ? 0 : std::max(RunCount - 1, 0);
}

// Line breaking.

int32_t TFrameMultiline::RestWidth(int32_t run, int32_t offset) {
  const TRunInfo& r = Runs[size_t(run)];
  if (offset == 0) return r.Width;
  TTextElement* e = Elements[size_t(run)].Get();
  ORV_ASSERT(e, "Paragraph run without element");
  return e ? e->GetSubStringWidth(offset + 1, r.Length - offset) : 0;
}

bool TFrameMultiline::GetNextLineEx(int32_t run, int32_t offset, int32_t width, int32_t& nextRun,
                                    int32_t& nextOffset, int32_t& lineWidth) {
  if (width < 1 || run < 0 || run >= RunCount) return false;
  const int32_t last = RunCount - 1;
  if (!WordWrap) {
    nextRun = last;
    nextOffset = Runs[size_t(last)].Length;
    lineWidth = RestWidth(run, offset);
    for (int32_t r = run + 1; r <= last; ++r) lineWidth += Runs[size_t(r)].Width;
    return true;
  }
  int32_t sum = 0;
  bool haveBreak = false;
  int32_t breakRun = 0, breakOffset = 0, breakWidth = 0;
  int32_t stop = -1;
  for (int32_t r = run; r <= last; ++r) {
    const int32_t rest = RestWidth(r, r == run ? offset : 0);
    if (Runs[size_t(r)].CharClass == MEMO_SPACE_CLASS) {
      // Trailing spaces do not count in the line's width.
      haveBreak = true;
      breakRun = r < last ? r + 1 : r;
      breakOffset = r < last ? 0 : Runs[size_t(r)].Length;
      breakWidth = sum;
    }
    if (sum + rest > width) {
      stop = r;
      break;
    }
    sum += rest;
  }
  if (stop < 0) {
    nextRun = last;
    nextOffset = Runs[size_t(last)].Length;
    lineWidth = sum;
    return true;
  }
  if (haveBreak) {
    nextRun = breakRun;
    nextOffset = breakOffset;
    lineWidth = breakWidth;
    return true;
  }
  // No space to break at: the break falls inside the run that did not fit, never between the two
  // halves of a surrogate pair.
  const TRunInfo& r = Runs[size_t(stop)];
  TTextElement* e = Elements[size_t(stop)].Get();
  ORV_ASSERT(e, "Paragraph run without element");
  const int32_t s = stop == run ? offset : 0;
  auto splitsPair = [&](int32_t at) {
    const int32_t i = r.Start + at - 1;  // 0-based index of the character after the break
    return at > 0 && at < r.Length && IsLowSurrogate(Text[size_t(i)]) && IsHighSurrogate(Text[size_t(i - 1)]);
  };
  int32_t n = 0;
  for (int32_t k = r.Length - 1 - s; k >= 0; --k) {
    if (splitsPair(s + k)) continue;
    if (sum + (e ? e->GetSubStringWidth(s + 1, k) : 0) <= width) {
      n = k;
      break;
    }
  }
  if (stop > run || s + n > offset) {
    nextRun = stop;
    nextOffset = s + n;
    lineWidth = width;
    return true;
  }
  // Not even one character fits: one is taken anyway, so that every line advances.
  int32_t take = s + 1;
  if (splitsPair(take)) ++take;
  if (take >= r.Length) {
    if (stop < last) {
      nextRun = stop + 1;
      nextOffset = 0;
    } else {
      nextRun = stop;
      nextOffset = r.Length;
    }
  } else {
    nextRun = stop;
    nextOffset = take;
  }
  lineWidth = 0;
  return true;
}

bool TFrameMultiline::GetNextLine(int32_t index, int32_t width, int32_t& count) {
  int32_t run = 0;
  if (!FindRun(index, run)) return false;
  int32_t nextRun = 0, nextOffset = 0, lineWidth = 0;
  if (!GetNextLineEx(run, index - Runs[size_t(run)].Start, width, nextRun, nextOffset, lineWidth))
    return false;
  count = Runs[size_t(nextRun)].Start + nextOffset - index;
  return true;
}

void TFrameMultiline::DoAlignText() {
  LineCount = 0;
  const int32_t width = fWidth;
  if (width <= 0 || RunCount == 0) return;
  const int32_t last = RunCount - 1;
  int32_t run = 0, offset = 0;
  for (;;) {
    ++LineCount;
    if (int32_t(Lines.size()) < LineCount) {
      GrowFor(Lines, LineCount);
      for (size_t i = size_t(LineCount); i < Lines.size(); ++i) Lines[i].Offsets.clear();
    }
    TLineInfo& line = Lines[size_t(LineCount - 1)];
    line.StartChar = Runs[size_t(run)].Start + offset;
    line.RunPos = TPoint{run, offset};
    int32_t nextRun = 0, nextOffset = 0, lineWidth = 0;
    if (!GetNextLineEx(run, offset, width, nextRun, nextOffset, lineWidth)) {
      nextRun = run;
      nextOffset = offset + 1;
      lineWidth = 1;
    }
    line.Width = lineWidth;
    line.Offsets.clear();
    const int32_t lastPiece = nextOffset == 0 ? nextRun - 1 : nextRun;
    for (int32_t r = run; r <= lastPiece; ++r) {
      const int32_t from = r == run ? offset : 0;
      const int32_t to = r == nextRun ? nextOffset : Runs[size_t(r)].Length;
      TTextElement* e = Elements[size_t(r)].Get();
      int32_t w = 0;
      if (from == 0 && to == Runs[size_t(r)].Length)
        w = Runs[size_t(r)].Width;
      else if (e)
        w = e->GetSubStringWidth(from + 1, to - from);
      line.Offsets.push_back(w);
    }
    if (nextRun == last && nextOffset >= Runs[size_t(last)].Length) break;
    if (nextOffset >= Runs[size_t(nextRun)].Length && nextRun < last) {
      ++nextRun;
      nextOffset = 0;
    }
    ORV_ASSERT(nextRun >= 0 && nextRun <= last, "Paragraph layout left its runs");
    // A break that did not move on would lay out the same line forever.
    if (nextRun < run || (nextRun == run && nextOffset <= offset) || nextRun > last) break;
    run = nextRun;
    offset = nextOffset;
  }
}

void TFrameMultiline::DoAfterSetSize() {
  if (fWidth != LastWidth) DoAlignText();
  LastWidth = fWidth;
  TFrameControl::DoAfterSetSize();
}

}  // namespace orv
