// The paragraph: runs, their elements and the visual lines. Every text change rebuilds the runs and
// their elements and lays the lines out again; a width change only lays the lines out again, since
// the elements measure the same at any width.

#include "textedit/qxFrameMemo.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/qxGuards.h"
#include "foundation/qxUnicodeCharInfo.h"
#include "toolkit/qxBiDiUtils.h"

namespace orv {

namespace {

// Grows a table the way the paragraph's tables grow: to 4 entries at first, then doubling until it
// holds more than Count.
template <class T>
void GrowFor(std::vector<T>& table, int32_t count) {
  // The test is strict, so a spare entry stays past the count: a table of 4 asked about 4 grows to
  // 8. The table's size is therefore no count of live entries; RunCount and LineCount hold those.
  if (int32_t(table.size()) > count) return;
  size_t n = table.empty() ? 4 : table.size();
  while (int32_t(n) <= count) n *= 2;
  table.resize(n);
}

// Runs longer than this are broken into lines from one measurement of all their prefixes.
constexpr int32_t kLongRun = 256;

// In UTF-16 a character above U+FFFF takes two units, a high one first and then a low one: U+1F600
// is D83D DE00. Line breaking uses this pair of tests to keep the two together.
bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

TFrameMultiline::TFrameMultiline(TDrawFrame* frame) : TFrameControl(frame) {
  // Both lookups name the base class, because this class's own GetControlFont returns Font, the
  // very member being set here.
  if (TControlStyles* styles = TFrameControl::GetControlStyles())
    Font = styles->TxtFont;
  else
    Font = TFrameControl::GetControlFont();
}

// Runs keeps its old entries, but with RunCount and LineCount at 0 the lookups, the layout and the
// painting find nothing to walk. The base class is disposed last, after the paragraph has let go
// of its elements.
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

// Adds up the runs as if they stood on one line, spaces included, so the result does not depend on
// the current width or on wrapping.
int32_t TFrameMultiline::GetRequiredWidth() {
  int32_t w = 0;
  for (int32_t i = 0; i < RunCount; ++i) w += Runs[i].Width;
  return w;
}

// A negative FLineHeight means "not measured yet"; SetFont puts it back to -1. Without a frame the
// height is 0.
int32_t TFrameMultiline::GetLineHeight() {
  // Asked once per paragraph and layout: measured once per font.
  if (FLineHeight < 0) FLineHeight = fFrame ? fFrame->GetFontSize(Font).Height : 0;
  return FLineHeight;
}

// For the current width the finished layout answers at once. For another width the breaks are
// walked through GetNextLine without touching Lines, so a caller can ask about a width without
// disturbing what is shown. Unwrapped or empty text is one line high.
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
    // GetNextLine refuses a width below 1. Counting one character then keeps the loop moving: 5
    // characters at width 0 make 5 lines.
    if (!GetNextLine(consumed + 1, width, count) || count < 1) count = 1;
    consumed += count;
    height += h;
  }
  return height;
}

void TFrameMultiline::SetFont(const TFontParams& font) {
  Font = font;
  FLineHeight = -1;
  // The elements were allocated with the old font, so they are made again from the same runs; the
  // text has not changed and the runs stand. This has to come before DoAlignText, which breaks
  // lines by the new run widths.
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

// No new layout is needed: LineOrigin applies the alignment when a line is painted, hit or
// measured for a caret.
void TFrameMultiline::SetHAlign(THAlign value) {
  HAlign = value;
  Refresh();
}

// Positions are 1-based and SelLast lies one past the last selected character. With 5 characters,
// start 2 and count 100 give SelStart 2 and SelLast 6. A start beyond the text becomes 6, the
// place after the last character.
void TFrameMultiline::SetSelected(int32_t start, int32_t count) {
  const int32_t length = GetCount();
  if (start > length) start = length + 1;
  SelStart = std::max(start, 1);
  // The sum is formed in 64 bits, so a huge count meaning "to the end" cannot overflow before it
  // is cut to the text.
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

// The two ends may stand in either order, hence the minimum and the absolute difference. The clamp
// matters because substr throws when its start lies beyond the text, and a SelStart of 0 would
// give -1.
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
  // With 5 characters, SelStart 4 and SelLast 9, from is 3 and n is 5, but 2 characters are left
  // to cut.
  const int32_t count = std::clamp(n, 0, GetCount() - from);
  std::u16string removed = Text.substr(size_t(from), size_t(count));
  Text.replace(size_t(from), size_t(count), newText);
  // The runs have to be rebuilt before the lines, since DoAlignText reads run starts, lengths and
  // widths and knows nothing of the changed text itself.
  DoUpdateRuns();
  DoAlignText();
  SelLast = SelStart + int32_t(newText.size()) + 1;
  Refresh();
  return removed;
}

// Runs and elements.

void TFrameMultiline::DoUpdateRuns() {
  // This must come before RunCount is set to 0, because DoElementsDelete does nothing when there
  // are no runs.
  DoElementsDelete(0, int32_t(Elements.size()) - 1);
  RunCount = 0;
  // Text2Run hands its runs to DoAddRun, which appends them to Runs and raises RunCount; the steps
  // below rely on that count.
  Text2Run(Text, 1, GetCount(), TOnRun::Of<&TFrameMultiline::DoAddRun>(this));
  std::vector<TRun> resolved;
  resolved.resize(size_t(RunCount));
  for (int32_t i = 0; i < RunCount; ++i) resolved[size_t(i)] = Runs[size_t(i)].Run;
  // Resolving works on a plain array of TRun, so the runs are copied out of Runs and back again.
  // It has to be done before the elements are made, as their direction override comes from the
  // resolved run.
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
  // The run's first character decides the class for the whole run; line breaking later recognises
  // a run of spaces by it. Start is 1-based, and a start outside the text is classed as the null
  // character.
  const char16_t c = start >= 1 && start <= GetCount() ? Text[size_t(start - 1)] : u'\0';
  info.CharClass = WideCharsInfo[c].CharClass;
}

void TFrameMultiline::DoElementsInsert(int32_t first, int32_t last) {
  // The cached prefix widths belong to an element that is about to be replaced; a run number that
  // matched by chance would bring them back for the wrong text.
  FPrefixRun = -1;
  if (RunCount == 0 || last < first) return;
  first = std::max(first, 0);
  last = std::min(last, std::min(RunCount, int32_t(Elements.size())) - 1);
  for (int32_t i = first; i <= last; ++i) {
    TRunInfo& run = Runs[size_t(i)];
    Elements[size_t(i)] = nullptr;
    if (fFrame)
      Elements[size_t(i)] =
          fFrame->AllocText(Text, run.Start, run.Length, Font, GetRunDirectionOverride(run.Run));
  }
  // Measuring every run on its own lays out one word at a time; a paragraph of one direction is
  // laid out once and its runs take their widths from there.
  const bool together = MeasureRunsTogether(first, last);
  for (int32_t i = first; i <= last; ++i) {
    TRunInfo& run = Runs[size_t(i)];
    // A negative width from the joint measurement counts as missing, and the run is then measured
    // by its own element.
    if (!together || run.Width < 0) run.Width = Elements[size_t(i)] ? Elements[size_t(i)]->GetTextWidth() : 0;
  }
}

// Works for two or more non-empty left-to-right runs that follow each other without a gap. On
// false the caller measures run by run. Widths are stored only after the whole measurement has
// succeeded, so a failure leaves none half written.
bool TFrameMultiline::MeasureRunsTogether(int32_t first, int32_t last) {
  if (!fFrame || last <= first) return false;
  const int32_t start = Runs[size_t(first)].Start;
  FPieceEnds.clear();
  for (int32_t i = first; i <= last; ++i) {
    const TRunInfo& run = Runs[size_t(i)];
    if (IsRunR2L(i) || run.Length < 1 || run.Start != start + (FPieceEnds.empty() ? 0 : FPieceEnds.back()))
      return false;
    // Ends are counted from the start of the first run: lengths 3, 1 and 4 give 3, 4 and 8. The
    // last one is also the length of the text to allocate, and the one before tells where the next
    // run has to start.
    FPieceEnds.push_back(run.Start + run.Length - start);
  }
  TRef<TTextElement> whole = fFrame->AllocText(Text, start, FPieceEnds.back(), Font, rdoNone);
  if (!whole || !whole->GetPieceWidths(FPieceEnds, FPieceWidths) || FPieceWidths.size() != FPieceEnds.size())
    return false;
  for (int32_t i = first; i <= last; ++i) Runs[size_t(i)].Width = FPieceWidths[size_t(i - first)];
  return true;
}

// Releases the elements but keeps their slots, so Elements still matches Runs index for index and
// DoElementsInsert can fill the same range again.
void TFrameMultiline::DoElementsDelete(int32_t first, int32_t last) {
  FPrefixRun = -1;
  if (RunCount == 0 || last < first) return;
  first = std::max(first, 0);
  last = std::min(last, int32_t(Elements.size()) - 1);
  for (int32_t i = first; i <= last; ++i) Elements[size_t(i)] = nullptr;
}

// Lookups.

bool TFrameMultiline::FindRun(int32_t index, int32_t& run) const {
  if (RunCount == 0) return false;
  int32_t lo = 0, hi = RunCount - 1;
  // An index before the first run still yields run 0, though the result is false. With no runs at
  // all the output is left as it was.
  if (index < Runs[0].Start) {
    run = 0;
    return false;
  }
  while (lo < hi) {
    // The middle is rounded up because the lower bound moves to mid itself: rounded down, lo 0 and
    // hi 1 would give 0 again and never end.
    const int32_t mid = lo + (hi - lo + 1) / 2;
    if (Runs[size_t(mid)].Start <= index)
      lo = mid;
    else
      hi = mid - 1;
  }
  run = lo;
  const TRunInfo& r = Runs[size_t(lo)];
  // The place after the last character belongs to the last run: in a text of 5 characters, index 6
  // is found there. A caret at the end of the text depends on this.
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
  // At the very start of a run the previous run is wanted; further inside, the run itself is the
  // one that begins before the index.
  if (index == Runs[size_t(found)].Start) return GetPrevRun(found, run);
  run = found;
  return true;
}

// Looks at the given run first, then moves by step, which must not be 0. When nothing matches it
// returns the run at the end it was heading for, so the result alone does not prove that the class
// was found.
int32_t TFrameMultiline::FindRunOfClass(int32_t run, int32_t step, TCharClasses classes) const {
  for (int32_t i = run; i >= 0 && i < RunCount; i += step)
    if (classes.Contains(TCharClass(Runs[size_t(i)].CharClass))) return i;
  return step < 0 ? 0 : std::max(RunCount - 1, 0);
}

// Line breaking.

bool TFrameMultiline::UsePrefixes(int32_t run) {
  // Short runs, right-to-left runs and runs without an element are measured piece by piece
  // instead. One run's prefixes are kept at a time, under its number in FPrefixRun.
  if (run < 0 || run >= RunCount || Runs[size_t(run)].Length <= kLongRun || IsRunR2L(run)) return false;
  TTextElement* e = Elements[size_t(run)].Get();
  if (!e) return false;
  if (FPrefixRun != run) {
    e->GetCaretOffsets(FPrefixes);
    FPrefixRun = run;
  }
  // Entry k is the width of the first k characters, so a run of 300 needs 301 entries. With any
  // other size the callers must not index the table and measure substrings instead.
  return FPrefixes.size() == size_t(Runs[size_t(run)].Length) + 1;
}

int32_t TFrameMultiline::RestWidth(int32_t run, int32_t offset) {
  const TRunInfo& r = Runs[size_t(run)];
  if (offset == 0) return r.Width;
  if (UsePrefixes(run)) return std::max(r.Width - FPrefixes[size_t(std::clamp(offset, 0, r.Length))], 0);
  TTextElement* e = Elements[size_t(run)].Get();
  ORV_ASSERT(e, "Paragraph run without element");
  return e ? e->GetSubStringWidth(offset + 1, r.Length - offset) : 0;
}

// Finds where the line starting at (run, offset) ends; the result is the place where the next one
// starts. With "aaa" 30 wide, a space 5 and "bbb" 30, width 40 stops at "bbb" and returns to the
// break noted at the space: next run 2, offset 0, line width 30. It fails for a width below 1 or a
// run outside the table.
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
      // The break lies after the spaces, and it is noted before the test for fit. Spaces that
      // overflow therefore stay at the end of this line and do not open the next one.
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
    // Start is 1-based: for a run starting at 5 and a break after 2 characters the index is 6. The
    // bounds on the next line keep both characters of the test inside the run.
    const int32_t i = r.Start + at - 1;  // 0-based index of the character after the break
    return at > 0 && at < r.Length && IsLowSurrogate(Text[size_t(i)]) && IsHighSurrogate(Text[size_t(i - 1)]);
  };
  int32_t n = 0;
  if (r.Length > kLongRun && e) {
    // The widths grow with the count: a binary search measures a long word a few times per line.
    const bool prefixes = UsePrefixes(stop);
    auto fits = [&](int32_t k) {
      const int32_t w =
          prefixes ? FPrefixes[size_t(s + k)] - FPrefixes[size_t(s)] : e->GetSubStringWidth(s + 1, k);
      return sum + w <= width;
    };
    // The whole rest is already known not to fit, so at least one character is left over. Zero
    // characters need no test, because sum has passed the check against the width.
    int32_t lo = 0, hi = r.Length - 1 - s;
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo + 1) / 2;
      if (fits(mid))
        lo = mid;
      else
        hi = mid - 1;
    }
    n = lo;
    // One unit less moves the break in front of the pair, so both halves go to the next line.
    if (n > 0 && splitsPair(s + n)) --n;
  } else {
    // Trying from the longest piece down finds the longest that fits even if the widths do not
    // grow steadily with the count.
    for (int32_t k = r.Length - 1 - s; k >= 0; --k) {
      if (splitsPair(s + k)) continue;
      if (sum + (e ? e->GetSubStringWidth(s + 1, k) : 0) <= width) {
        n = k;
        break;
      }
    }
  }
  // If earlier runs already stand on the line, n may be 0: the break then falls before the run
  // that did not fit, and the line has still advanced.
  if (stop > run || s + n > offset) {
    nextRun = stop;
    nextOffset = s + n;
    // A line broken without a space reports the full width, so LineOrigin finds no free room and
    // starts it at 0 under any alignment.
    lineWidth = width;
    return true;
  }
  // Not even one character fits: one is taken anyway, so that every line advances.
  int32_t take = s + 1;
  if (splitsPair(take)) ++take;
  // A break at the end of a run is given as offset 0 of the next run. Only the last run keeps its
  // own length as the offset, which DoAlignText reads as the end of the text.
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
  // Turns the place back into a number of characters: from index 1 to offset 0 of a run starting
  // at 5 makes 4.
  count = Runs[size_t(nextRun)].Start + nextOffset - index;
  return true;
}

// Follows GetNextLineEx from break to break until the end of the last run, filling Lines as it
// goes. Without a positive width or without runs there are no lines, and the methods that read
// lines have to allow for LineCount 0.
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
    // X is the run and Y the 0-based offset in it; StartChar names the same place as a 1-based
    // character index.
    line.RunPos = TPoint{run, offset};
    int32_t nextRun = 0, nextOffset = 0, lineWidth = 0;
    if (!GetNextLineEx(run, offset, width, nextRun, nextOffset, lineWidth)) {
      nextRun = run;
      nextOffset = offset + 1;
      lineWidth = 1;
    }
    line.Width = lineWidth;
    line.Offsets.clear();
    // A break at offset 0 means that the line ended with the run before. Offsets gets the width of
    // one piece per run on the line, in logical order, so entry 0 belongs to the line's first run.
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
    // Moves a place at the end of a run to the start of the next. GetLineRuns relies on this: it
    // takes an offset of 0 to mean that the two lines share no run.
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
  // A change of height alone leaves the breaks as they are.
  if (fWidth != LastWidth) DoAlignText();
  LastWidth = fWidth;
  TFrameControl::DoAfterSetSize();
}

// Geometry. The elements measure every run from its left edge in logical order; a right-to-left
// run is drawn mirrored, so its caret positions are taken from its right edge.

namespace {

// The x of the caret before the K-th character (0-based) of a single-direction element.
int32_t CaretX(TTextElement* e, int32_t k, bool rtl) {
  const int32_t w = e->GetSubStringWidth(1, k);
  // In a right-to-left element 30 wide whose first character takes 10, the caret before that
  // character is at 30 and the one after it at 20.
  return rtl ? e->GetTextWidth() - w : w;
}

}  // namespace

bool TFrameMultiline::IsRunR2L(int32_t run) const {
  return run >= 0 && run < RunCount && IsR2L(Runs[size_t(run)].Run.Level);
}

// Holds for runs that began as R or AL and were resolved to R, so Hebrew, whose type is R, counts
// as well as Arabic.
bool TFrameMultiline::IsArabic(int32_t run) const {
  if (run < 0 || run >= RunCount) return false;
  const TRun& r = Runs[size_t(run)].Run;
  return (r.OrgType == TBiDiType::R || r.OrgType == TBiDiType::AL) && r.BiDiType == TBiDiType::R;
}

// Gives the line's first and last run in logical order, and in order the same runs from left to
// right as they are drawn. It needs at least one line and one run, as the clamps have no valid
// range otherwise.
void TFrameMultiline::GetLineRuns(int32_t line, int32_t& first, int32_t& last,
                                  std::vector<int32_t>& order) const {
  const TLineInfo& l = Lines[size_t(line)];
  first = std::clamp(l.RunPos.X, 0, RunCount - 1);
  if (line + 1 < LineCount) {
    const TLineInfo& next = Lines[size_t(line + 1)];
    last = next.RunPos.Y == 0 ? next.RunPos.X - 1 : next.RunPos.X;
  } else {
    last = RunCount - 1;
  }
  last = std::clamp(last, first, RunCount - 1);
  std::vector<TRun> runs(static_cast<size_t>(RunCount));
  for (int32_t i = 0; i < RunCount; ++i) runs[size_t(i)] = Runs[size_t(i)].Run;
  order.assign(size_t(last - first + 1), 0);
  // When Reorder returns 0, the runs are taken in logical order.
  if (Reorder(runs, first, last - first + 1, order) == 0)
    for (int32_t k = 0; k <= last - first; ++k) order[size_t(k)] = first + k;
}

// The piece goes from from up to, but not including, to, both 0-based in the run. A run of 10
// characters broken after 6 gives 0 to 6 on one line and 6 to 10 on the next.
void TFrameMultiline::GetPiece(int32_t line, int32_t run, int32_t& from, int32_t& to) const {
  const TLineInfo& l = Lines[size_t(line)];
  from = run == l.RunPos.X ? l.RunPos.Y : 0;
  to = Runs[size_t(run)].Length;
  if (line + 1 < LineCount && run == Lines[size_t(line + 1)].RunPos.X) to = Lines[size_t(line + 1)].RunPos.Y;
  to = std::max(to, from);
}

int32_t TFrameMultiline::LineOrigin(int32_t line) const {
  // Unwrapped text can be wider than the control, and the free room is then negative: 140 in 100
  // starts at -40 when aligned right.
  const int32_t free = fWidth - Lines[size_t(line)].Width;
  switch (HAlign) {
    case ha_Right:
      return free;
    case ha_Center:
      return free / 2;
    default:
      return 0;
  }
}

TRef<TTextElement> TFrameMultiline::PieceElement(int32_t run, int32_t from, int32_t to) {
  TTextElement* e = Elements[size_t(run)].Get();
  if (!e) return nullptr;
  // A whole run is returned as the paragraph's own element, not a copy, so a change made to the
  // result would stay in the paragraph.
  if (from == 0 && to == Runs[size_t(run)].Length) return TRef<TTextElement>(e);
  if (to <= from) return nullptr;
  return e->Copy(from + 1, to - from);
}

// Index is 1-based and may be one past the text, which gives an empty-width rectangle for the
// caret at the end. An index outside that range, or a paragraph without lines, gives all zeros.
TRect TFrameMultiline::CharRect(int32_t index) {
  TRect result{0, 0, 0, 0};
  if (LineCount == 0 || RunCount == 0 || index < 1 || index > GetCount() + 1) return result;
  int32_t holder = 0;
  if (!FindRun(index, holder)) {
    if (index != GetCount() + 1) return result;
    holder = RunCount - 1;
  }
  int32_t line = 0;
  while (line + 1 < LineCount && Lines[size_t(line + 1)].StartChar <= index) ++line;
  const int32_t h = GetLineHeight();
  result.Top = line * h;
  result.Bottom = (line + 1) * h;
  int32_t first = 0, last = 0;
  std::vector<int32_t> order;
  GetLineRuns(line, first, last, order);
  int32_t x = LineOrigin(line);
  bool found = false;
  // The walk goes from left to right, while the stored widths are in logical order, hence the
  // lookup by r - first. It stops at the run holding the character, with x at that piece's left
  // edge.
  for (int32_t r : order) {
    int32_t from = 0, to = 0;
    GetPiece(line, r, from, to);
    if (r != holder) {
      // The piece as the line shows it: a run continuing on the next line ends here.
      x += Lines[size_t(line)].Offsets.size() > size_t(r - first)
               ? Lines[size_t(line)].Offsets[size_t(r - first)]
               : RestWidth(r, from);
      continue;
    }
    TRef<TTextElement> piece = PieceElement(r, from, to);
    ORV_ASSERT(piece || to == from, "Paragraph run without element");
    const bool rtl = IsRunR2L(r);
    const int32_t k = index - Runs[size_t(r)].Start - from;
    if (!piece) {
      result.Left = result.Right = x;
    } else if (k >= to - from) {
      result.Left = result.Right = x + CaretX(piece.Get(), to - from, rtl);
    } else {
      const int32_t a = x + CaretX(piece.Get(), std::max(k, 0), rtl);
      const int32_t b = x + CaretX(piece.Get(), std::max(k, 0) + 1, rtl);
      // In a right-to-left run the caret after the character lies to the left of the one before
      // it, so the two are sorted.
      result.Left = std::min(a, b);
      result.Right = std::max(a, b);
    }
    found = true;
    break;
  }
  if (!found) result.Left = result.Right = x;
  if (WordWrap) {
    // Trailing spaces are left out of a wrapped line's width and may hang over the edge; the clamp
    // keeps their rectangle inside the control.
    result.Left = std::clamp(result.Left, 0, std::max(fWidth, 0));
    result.Right = std::clamp(result.Right, 0, std::max(fWidth, 0));
  }
  return result;
}

bool TFrameMultiline::GetCharAtMouseEx(const TPoint& p, int32_t& offset, bool& atLineEnd) {
  atLineEnd = false;
  if (LineCount == 0 || RunCount == 0) return true;
  TPoint c = AbsoluteToClient(this, p);
  // A point above or below the control is treated as one on its top or bottom row, so it still
  // finds a line.
  c.Y = std::clamp(c.Y, 0, std::max(fHeight - 1, 0));
  const int32_t h = std::max(GetLineHeight(), 1);
  const int32_t line = std::clamp(c.Y / h, 0, LineCount - 1);
  const int32_t top = line * h, bottom = top + h;
  int32_t first = 0, last = 0;
  std::vector<int32_t> order;
  GetLineRuns(line, first, last, order);
  const std::vector<int32_t>& widths = Lines[size_t(line)].Offsets;
  int32_t x = LineOrigin(line);
  int32_t chosen = -1, chosenLeft = 0;
  int64_t best = 0;
  for (int32_t r : order) {
    const int32_t w = size_t(r - first) < widths.size() ? widths[size_t(r - first)] : 0;
    const int32_t left = x, right = x + w;
    x = right;
    if (c.X >= left && c.X <= right && c.Y >= top && c.Y < bottom) {
      chosen = r;
      chosenLeft = left;
      break;
    }
    const int64_t dl = std::llabs(int64_t(c.X) - left), dr = std::llabs(int64_t(c.X) - right);
    // Outside all pieces the one with the nearest edge is kept; a piece that contains the point
    // ends the search at once.
    if (chosen < 0 || dl < best || dr < best) {
      chosen = r;
      chosenLeft = left;
      best = std::min(dl, dr);
    }
  }
  if (chosen < 0) return true;
  int32_t from = 0, to = 0;
  GetPiece(line, chosen, from, to);
  int32_t k = 0;
  if (TRef<TTextElement> piece = PieceElement(chosen, from, to)) {
    const bool rtl = IsRunR2L(chosen);
    int64_t nearest = -1;
    // Tests the place after the last character too. On a tie the earlier place wins, as a later
    // one has to be strictly nearer.
    for (int32_t i = 0; i <= to - from; ++i) {
      const int64_t d = std::llabs(int64_t(c.X) - chosenLeft - CaretX(piece.Get(), i, rtl));
      if (nearest < 0 || d < nearest) {
        nearest = d;
        k = i;
      }
    }
  }
  // The result counts the characters before the caret: run start 5, from 0 and k 2 give 6.
  offset = Runs[size_t(chosen)].Start + from + k - 1;
  // The end of a wrapped line and the start of the next are the same offset; the flag tells the
  // caller which of the two was hit.
  atLineEnd = chosen == last && k == to - from && offset < GetCount();
  return true;
}

bool TFrameMultiline::GetCharAtMouse(const TPoint& p, int32_t& offset) {
  bool atLineEnd = false;
  return GetCharAtMouseEx(p, offset, atLineEnd);
}

// Painting.

void TFrameMultiline::DoPaint(TDrawSurface* surface) {
  const int32_t length = GetCount();
  TControlStyles* styles = GetControlStyles();
  // With its break selected the paragraph lies on the selection colour; its unselected letters are
  // then drawn on their own background, so that they stand out of the selection as elsewhere.
  const bool filled = (SelStart > length + 1 || SelLast > length + 1) && styles;
  if (filled) surface->FillRect(TRect{0, 0, fWidth, fHeight}, styles->SelFone);
  const int32_t h = GetLineHeight();
  for (int32_t line = 0; line < LineCount; ++line) {
    const int32_t top = line * h, bottom = top + h;
    const int32_t lineFirst = Lines[size_t(line)].StartChar;
    const int32_t lineLast = line + 1 < LineCount ? Lines[size_t(line + 1)].StartChar - 1 : length;
    int32_t first = 0, last = 0;
    std::vector<int32_t> order;
    GetLineRuns(line, first, last, order);
    int32_t x = LineOrigin(line);
    for (int32_t r : order) {
      TTextElement* e = Elements[size_t(r)].Get();
      if (!e) continue;
      const TRunInfo& run = Runs[size_t(r)];
      // For a run over characters 5 to 14 on a line showing 8 to 11, 3 are cut before and 3 after,
      // which leaves 4.
      const int32_t cutBefore = std::max(lineFirst - run.Start, 0);
      const int32_t cutAfter = std::max(run.Start + run.Length - 1 - lineLast, 0);
      const int32_t count = run.Length - cutBefore - cutAfter;
      ORV_ASSERT(count <= e->Length, "Paragraph piece longer than its element");
      if (count <= 0) continue;
      TRef<TTextElement> piece;
      if (cutBefore > 0 || cutAfter > 0) piece = e->Copy(cutBefore + 1, count);
      TTextElement* drawn = piece ? piece.Get() : e;
      const int32_t w = drawn->GetTextWidth();
      // The box behind the letters is for this draw only: the element is the paragraph's own when the
      // piece is whole, and a draw that fails must not leave its letters on a box from then on.
      const bool inkOnly = drawn->Font.Colors.Transparent;
      const auto restoreInk = MakeScopeGuard([drawn, inkOnly] { drawn->Font.Colors.Transparent = inkOnly; });
      if (filled) drawn->Font.Colors.Transparent = false;
      DrawElement(surface, drawn, TPoint{x, top}, TRect{x, top, x + w, bottom}, run.Start + cutBefore);
      x += w;
    }
  }
}

// Draws the same element up to three times at the same point, each time clipped to one slice:
// before, after and inside the selection. The letters thus keep their places whatever is selected.
// firstIndex is the text index of the element's first character.
void TFrameMultiline::DrawElement(TDrawSurface* surface, TTextElement* element, const TPoint& p,
                                  const TRect& clip, int32_t firstIndex) {
  const int32_t s = std::min(SelStart, SelLast), e = std::max(SelStart, SelLast);
  const int32_t len = element->Length;
  const bool touches =
      s != e && ((s >= firstIndex && s < firstIndex + len) || (s < firstIndex && firstIndex < e));
  if (!touches) {
    surface->TextElementOut(element, p, clip);
    return;
  }
  int32_t run = 0;
  FindRun(firstIndex, run);
  const bool rtl = IsRunR2L(run);
  // Both ends are cut to the element: firstIndex 8, length 4 and a selection from 10 to 20 give
  // the caret places 2 and 4.
  const int32_t x0 = p.X + CaretX(element, std::clamp(s - firstIndex, 0, len), rtl);
  const int32_t x1 = p.X + CaretX(element, e >= firstIndex + len ? len : std::max(e - firstIndex, 0), rtl);
  const int32_t l = std::min(x0, x1), r = std::max(x0, x1);
  const TRect left{clip.Left, clip.Top, std::min(l, clip.Right), clip.Bottom};
  const TRect right{std::max(r, clip.Left), clip.Top, clip.Right, clip.Bottom};
  const TRect middle{std::max(l, clip.Left), clip.Top, std::min(r, clip.Right), clip.Bottom};
  if (!IsRectEmpty(left)) surface->TextElementOut(element, p, left);
  if (!IsRectEmpty(right)) surface->TextElementOut(element, p, right);
  if (IsRectEmpty(middle)) return;
  // The element may be the paragraph's own, so its colours are put back after the selected slice
  // is drawn. Without styles that slice keeps the colours it had.
  const TFontColors saved = element->Font.Colors;
  TFontColors selected = saved;
  if (TControlStyles* styles = GetControlStyles())
    selected = FontColors(styles->SelFont.Colors.Text, styles->SelFone.Color(), false);
  element->Font.Colors = selected;
  surface->TextElementOut(element, p, middle);
  element->Font.Colors = saved;
}

}  // namespace orv
