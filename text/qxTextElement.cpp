/*
 * Measures and hit-tests a run of text on top of a few virtual measurements, and keeps a list of
 * fonts for readers that may have to wait for it. Line breaking and caret offsets build on the
 * cached widths of GetSubStringWidth, while the hit tests ask GetCaretPos. FontList is guarded by
 * the monitor's lock: SetFontList fills it, and the getters wait under that lock until it exists
 * or the monitor is aborted.
 */
#include "text/qxTextElement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orv {

void* ALLOCFONTTHREAD = nullptr;

TTextElement::TTextElement(const TFontParams& font, TRunDirectionOverride runDirection)
    : RunDirection(runDirection), Font(font) {}

void TTextElement::Dispose() {
  StartWidths.clear();
  EndWidths.clear();
  TRefObject::Dispose();
}

int32_t TTextElement::GetTextWidth() {
  return GetTextSize().Advance;
}

int32_t TTextElement::GetSubStringWidth(int32_t start, int32_t count) {
  if (count == 0) return 0;
  if (start <= 1 && count == Length) return GetTextWidth();
  // A start before the run measures from its first character.
  if (start < 1) start = 1;
  // Cuts a count that runs past the end: with Length 5, start 4 and count 9 leave 2 characters.
  count = std::min(count, Length - start + 1);
  if (count <= 0) return 0;
  // Both caches take the size Length has now, so Length must be settled before the first partial
  // width is asked for.
  if (StartWidths.empty()) {
    StartWidths.assign(Length, -1);
    EndWidths.assign(Length, -1);
  }
  const bool fromStart = start == 1;
  const bool toEnd = start + count - 1 == Length;
  // Only positive widths count as known; a width of 0 is measured again.
  if (fromStart && StartWidths[count - 1] > 0) return StartWidths[count - 1];
  if (toEnd && EndWidths[count - 1] > 0) return EndWidths[count - 1];
  const int32_t w = GetWidthEx(start, count);
  ORV_ASSERT(count > 0, "");
  ORV_ASSERT(!StartWidths.empty() && !EndWidths.empty(), "");
  if (fromStart) StartWidths[count - 1] = w;
  if (toEnd) EndWidths[count - 1] = w;
  return w;
}

void TTextElement::GetCaretOffsets(std::vector<int32_t>& offsets) {
  offsets.assign(size_t(std::max(Length, 0)) + 1, 0);
  for (int32_t k = 1; k <= Length; ++k) offsets[size_t(k)] = GetSubStringWidth(1, k);
}

bool TTextElement::GetPieceWidths(const std::vector<int32_t>&, std::vector<int32_t>& widths) {
  widths.clear();
  return false;
}

int32_t TTextElement::GetLineBreakCount(int32_t start, int32_t maxWidth, const TNextPos& nextPos) {
  if (Length <= 0) return 0;
  const int32_t s = start < 1 ? 1 : std::min(start, Length);
  int32_t n = std::max(Length - s + 1, 1);
  if (s == 1 && GetTextWidth() <= maxWidth) return n;
  // Shortens the piece from break to break until it fits; without a callback the first overflow
  // gives 0.
  while (n > 0 && GetSubStringWidth(s, n) > maxWidth) {
    const int32_t next = nextPos ? nextPos(this, n, false) : 0;
    // A break position that does not move back would never end the search: no break fits.
    n = next < n ? next : 0;
  }
  return std::max(n, 0);
}

TCaretPos TTextElement::GetCaretAtPos(int32_t x) {
  TCaretPos result = GetCaretPos(0);
  int64_t best = 2147483647;
  for (int32_t i = 0; i <= Length; ++i) {
    const TCaretPos c = GetCaretPos(i);
    for (int32_t edge : {c.Before, c.After}) {
      const int64_t d = std::llabs(int64_t(x) - edge);
      // Strictly smaller, so on a tie the earlier character wins: x 7 with extents (0,5) and
      // (5,12) gives the first character.
      if (d < best) {
        best = d;
        result = c;
      }
    }
  }
  return result;
}

bool TTextElement::GetCharAtPos(int32_t x, int32_t& index) {
  index = 0;
  bool found = false;
  int64_t best = 2147483647;
  for (int32_t i = 0; i <= Length; ++i) {
    const TCaretPos c = GetCaretPos(i);
    for (int32_t edge : {c.Before, c.After}) {
      const int64_t d = std::llabs(int64_t(x) - edge);
      if (d < best) {
        best = d;
        index = i;
        found = true;
      }
    }
  }
  return found;
}

TRect TTextElement::GetInvalidateRect(const TPoint& p) {
  const TFontSize f = GetFontSize();
  const TTextSize t = GetTextSize();
  TRect r{0, p.Y, 0, p.Y + f.Height};
  const bool lines = Font.Style.Contains(fs_Underline) || Font.Style.Contains(fs_StrikeOut);
  if (Font.Colors.Transparent && !lines) {
    r.Left = p.X + t.Left;
    r.Right = r.Left + t.Width;
  } else {
    // Here the rectangle takes in both the ink and the whole advance: with p.X 10, Left -2, Width
    // 20 and Right 3 it spans 8 to 31, and the last step adds one more column.
    r.Left = std::min(p.X, p.X + t.Left);
    r.Right = p.X + t.Left + t.Width;
    r.Right = std::max(r.Right, r.Right + t.Right);
  }
  ++r.Right;
  // An underline can reach below the font height: ascent 10, position -3 and width 2 end at 15,
  // past a height of 12.
  if (Font.Style.Contains(fs_Underline))
    r.Bottom = std::max(r.Bottom, p.Y + f.Ascent - GetUnderlinePos() + GetUnderlineWidth());
  return r;
}

TRect TTextElement::GetBackgroundRect(const TPoint& p) {
  return TRect{p.X, p.Y, p.X + GetTextWidth(), p.Y + GetFontSize().Height};
}

bool IsFontEqual(const TFontParams& a, const TFontParams& b) {
  return a.Name == b.Name && a.Size == b.Size && a.Style == b.Style && a.Colors.Text == b.Colors.Text &&
         a.Colors.Back == b.Colors.Back;
}

// ---------------------------------------------------------------------------------------------
// TFontThread

void TFontThread::Dispose() {
  if (FontList) FontList->ClearEx(true);
  FontList = nullptr;
  TActiveMonitor::Dispose();
}

void TFontThread::Close() {
  // Aborting comes first, because readers in WaitForList leave their loop on it when no list was
  // set.
  Abort();
  WaitCloseActivity();
}

void TFontThread::SetFontList(TStringList* list) {
  Lock();
  if (!FontList)
    FontList = New<TStringList>();
  else
    FontList->ClearEx(true);
  if (list)
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      TRefObject* obj = list->GetObject(i);
      orv::_AddRef(obj);
      FontList->AddEx(list->GetString(i), obj);
    }
  Unlock();
}

// Call it with the lock held, as both getters do; the condition is tested again after each Await.
void TFontThread::WaitForList() {
  while (!FontList && !GetAborted()) Await();
}

TStringList* TFontThread::GetFontList() {
  Lock();
  WaitForList();
  TStringList* r = FontList.Get();
  Unlock();
  return r;
}

int32_t TFontThread::GetFontListEx(TStringList* dest, bool onlyFlagA, bool withFlagB) {
  Lock();
  WaitForList();
  int32_t added = 0;
  if (FontList && dest)
    for (int32_t i = 0; i < FontList->GetCount(); ++i) {
      // Items without a TFontInfo pass unfiltered; for the others FlagA may be required, and FlagB
      // excludes unless withFlagB is set.
      if (auto* info = dynamic_cast<TFontInfo*>(FontList->GetObject(i)))
        if ((onlyFlagA && !info->FlagA) || (!withFlagB && info->FlagB)) continue;
      dest->Add(FontList->GetString(i));
      ++added;
    }
  Unlock();
  return added;
}

}  // namespace orv
