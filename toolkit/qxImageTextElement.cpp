/*
 * Measures one run of text and renders it to pictures through FONTUTILS; without those services
 * sizes come back as zeros or NULLFONTSIZE. Font size, text size and underline are measured on
 * first request and kept, while widths and caret places are computed anew at each call. A picture
 * request goes through SelectColorGroup, which brings the slot for the font's current colours to
 * the front of Groups, and RenderText runs only when that slot holds no image.
 */
#include "toolkit/qxImageTextElement.h"

#include <algorithm>

#include "text/qxTextServices.h"

namespace orv {

namespace {

std::u16string CopyChars(const std::u16string& text, int32_t start, int32_t count) {
  // The subtraction is done in 64 bits so that the lowest Start cannot overflow. A Start below 1
  // reads from the first character without shortening Count, and substr clips at the end: "abcdef"
  // with Start 3 and Count 10 gives "cdef".
  const int64_t from = std::max<int64_t>(int64_t(start) - 1, 0);
  if (count <= 0 || from >= int64_t(text.size())) return {};
  return text.substr(size_t(from), size_t(count));
}

}  // namespace

TImageTextElement::TImageTextElement(const std::u16string& text, int32_t start, int32_t count,
                                     const TFontParams& font, TRunDirectionOverride direction)
    : TTextElement(font, direction), Text(CopyChars(text, start, count)) {
  Length = int32_t(Text.size());
}

void TImageTextElement::Dispose() {
  for (TColorGroup& g : Groups) g.Image = nullptr;
  GroupCount = 0;
  TTextElement::Dispose();
}

TFontSize TImageTextElement::GetFontSize() {
  // Nothing in this class clears the flag again, so the size stays that of the font at the first
  // call.
  if (!CacheFlags.Contains(itc_FontSize)) {
    FontSizeCache = qxImageTextElement::GetFontSize(Font);
    CacheFlags.Include(itc_FontSize);
  }
  return FontSizeCache;
}

TTextSize TImageTextElement::GetTextSize() {
  if (!CacheFlags.Contains(itc_TextSize)) {
    int32_t e1 = 0, e2 = 0;
    const int32_t total = FONTUTILS ? FONTUTILS->GetTextWidthEx(Font, Text, 1, Length, e1, e2) : 0;
    // The overhangs are part of the total: with 50 in all, 2 on the left and 3 on the right, the
    // middle is 45.
    TextSize = TTextSize{e1, total - e1 - e2, e2, total};
    CacheFlags.Include(itc_TextSize);
  }
  return TextSize;
}

int32_t TImageTextElement::GetWidthEx(int32_t start, int32_t count) {
  return FONTUTILS ? FONTUTILS->GetTextWidth(Font, Text, start, count) : 0;
}

void TImageTextElement::GetCaretOffsets(std::vector<int32_t>& offsets) {
  if (FONTUTILS)
    FONTUTILS->GetCaretOffsets(Font, Text, 1, Length, offsets);
  else
    offsets.assign(size_t(Length) + 1, 0);
}

bool TImageTextElement::GetPieceWidths(const std::vector<int32_t>& ends, std::vector<int32_t>& widths) {
  widths.clear();
  // The count check turns an answer without exactly one width per end into a failure.
  return FONTUTILS && FONTUTILS->GetPieceWidths(Font, Text, 1, Length, ends, widths) &&
         widths.size() == ends.size();
}

TCaretPos TImageTextElement::GetCaretPos(int32_t index) {
  index = std::clamp(index, 0, Length);
  const int32_t r = GetWidthEx(1, index);
  if (index == 0) return TCaretPos{r, r};
  // The pair holds the edges of the character before the caret: with widths 5 and 7, index 2 gives
  // 5 and 12.
  return TCaretPos{GetWidthEx(1, index - 1), r};
}

bool TImageTextElement::GetLigature(int32_t) {
  return false;
}

void TImageTextElement::MeasureUnderline() {
  // The largest integer marks "not measured". Zeros stored without font services count as
  // measured.
  if (UnderlineWidth != 0x7FFFFFFF) return;
  int32_t pos = 0, width = 0;
  if (FONTUTILS) FONTUTILS->GetUnderlineInfo(Font, pos, width);
  UnderlinePos = pos;
  UnderlineWidth = width;
}

int32_t TImageTextElement::GetUnderlineWidth() {
  MeasureUnderline();
  return UnderlineWidth;
}

int32_t TImageTextElement::GetUnderlinePos() {
  MeasureUnderline();
  return UnderlinePos;
}

TRef<TTextElement> TImageTextElement::Copy(int32_t start, int32_t count) {
  return New<TImageTextElement>(Text, start, count, Font, RunDirection);
}

int32_t TImageTextElement::SelectColorGroup(const TFontColors& colors) {
  for (int32_t i = 0; i < GroupCount; ++i) {
    if (!IsEqualFontColors(Groups[size_t(i)].Colors, colors)) continue;
    if (i > 0) std::rotate(Groups.begin(), Groups.begin() + i, Groups.begin() + i + 1);
    return 0;
  }
  // The least recently used slot (the last one in use, or a fresh one) is given up and the new
  // colours take the front, so the rendering used longest ago is the one that goes.
  GroupCount = std::min(GroupCount + 1, int32_t(Groups.size()));
  const int32_t last = GroupCount - 1;
  // GetRunImage renders only into an empty slot, so a picture left here would be shown for the new
  // colours. With A B C in use and D requested, C is dropped and the order becomes D A B.
  Groups[size_t(last)].Image = nullptr;
  std::rotate(Groups.begin(), Groups.begin() + last, Groups.begin() + last + 1);
  Groups[0].Colors = colors;
  return 0;
}

TImage* TImageTextElement::GetRunImage(int32_t, TPoint& origin) {
  TImage* result = nullptr;
  if (!Text.empty()) {
    TColorGroup& g = Groups[size_t(SelectColorGroup(Font.Colors))];
    if (!g.Image) g.Image = RenderText(Font, Text, 1, Length, RunOrigin);
    result = g.Image.Get();
  }
  origin = RunOrigin;
  return result;
}

namespace qxImageTextElement {

TRef<TTextElement> AllocImageTextElement(const std::u16string& text, int32_t start, int32_t count,
                                         const TFontParams& font, TRunDirectionOverride direction) {
  if (!FONTUTILS) return nullptr;
  return New<TImageTextElement>(text, start, count, font, direction);
}

TFontSize GetFontSize(const TFontParams& font) {
  return FONTUTILS ? FONTUTILS->GetFontSize(font) : NULLFONTSIZE;
}

}  // namespace qxImageTextElement

}  // namespace orv
