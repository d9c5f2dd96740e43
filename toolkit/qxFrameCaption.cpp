/*
 * Lays out and paints a caption: a run of text with optional child controls beside it, cut short
 * with an ellipsis when space runs out. Changes of text or font go through UpdateText, which drops
 * the cached text elements; changes of size, alignment or children go straight to Realign. Realign
 * turns that state into DrawMode (0 no text, 1 the whole text, 2 a cut text with ellipsis),
 * TextPos and the children's origins. DoRefresh, DoPaint and HitTest read those results without
 * measuring the fit again, so a change that affects layout has to end in Realign.
 */
#include "toolkit/qxFrameCaption.h"

#include <algorithm>

#include "toolkit/qxBiDiUtils.h"

namespace orv {

namespace {

using qxDrawFrameUtils::TMouseData;

const std::u16string kEllipsis = u"\u2026";

// True for the first half of a UTF-16 pair, such as 0xD83D in 0xD83D 0xDE00.
bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

}  // namespace

TFrameCaption::TFrameCaption(TDrawFrame* frame) : TFrameControl(frame) {
  AutoEllipsis = true;
  MouseTransparent = true;
  Font = TFrameControl::GetControlFont();
  // FontMask names the font parameters that come from the parent; a full mask makes the caption
  // follow it in all of them.
  FontMask = ALL_FONT_PARAMS;
}

void TFrameCaption::Dispose() {
  // Set before anything is released, so child notifications and events that arrive during disposal
  // do not lay out or report a change.
  Disposing = true;
  TextElement = nullptr;
  TruncElement = nullptr;
  EllipsisElement = nullptr;
  TFrameControl::Dispose();
}

// ---------------------------------------------------------------------------------------------
// Text and font

void TFrameCaption::SetText(const std::u16string& text) {
  // The filtered text is what gets stored and compared, so two inputs that filter to the same text
  // cause no update.
  std::u16string next = TextFilter ? TextFilter(text) : text;
  if (next == Text) return;
  Text = std::move(next);
  // The direction has to be known before UpdateText, because Realign uses it for the default
  // alignment and for the side the controls go on.
  R2L = IsR2L(GetStringBaseLevel(Text, 1, int32_t(Text.size())));
  UpdateText(true, false);
}

// Rebuilds the text element after a change of text or font. Refresh comes first, while the old
// element and position that DoRefresh measures still stand; Realign refreshes again for the new
// ones. The cut copy and its count are reset too, or Realign could reuse a piece of the old text
// when the new count happens to match. The ellipsis depends on the font alone and survives a
// change of text.
void TFrameCaption::UpdateText(bool changed, bool fontChanged) {
  Refresh();
  TextElement = nullptr;
  TruncElement = nullptr;
  FTruncCount = 0;
  if (fontChanged) EllipsisElement = nullptr;
  if (fFrame && !Text.empty()) TextElement = fFrame->AllocText(Text, 1, int32_t(Text.size()), Font, rdoNone);
  Realign();
  if (fontChanged) PerformControlFontChange();
  if (changed) DoChange(nullptr);
}

// The parameters in keep stay as they were in the old font and follow the parent from now on; the
// others come from font and stay fixed.
void TFrameCaption::SetFont(const TFontParams& font, TFontParamSet keep) {
  FontMask = keep;
  const TFontParams old = Font;
  Font = font;
  AssignFontParams(Font, old, keep);
  if (!IsEqualFonts(Font, old)) UpdateText(true, true);
  PerformControlFontChange();
}

// Turns the set around for SetFont: taking fp_Color means keeping name, size and style. The mask
// is replaced, not merged, so those three follow the parent afterwards even if an earlier call had
// fixed them.
void TFrameCaption::SetNewFont(const TFontParams& font, TFontParamSet take) {
  TFontParamSet keep;
  for (TFontParam p : {fp_Name, fp_Size, fp_Style, fp_Color})
    if (!take.Contains(p)) keep.Include(p);
  SetFont(font, keep);
}

void TFrameCaption::SetTextColor(const TFColor& color) {
  // Text and background colour share fp_Color, so starting from a copy of the current font leaves
  // the background as it was.
  TFontParams font = Font;
  font.Colors.Text = color;
  SetNewFont(font, TFontParamSet{fp_Color});
}

void TFrameCaption::SetTextBkColor(const TFColor& color) {
  TFontParams font = Font;
  font.Colors.Back = color;
  SetNewFont(font, TFontParamSet{fp_Color});
}

void TFrameCaption::ResetParentFont() {
  // Following the parent again means taking its font now, not at its next change.
  FontMask = ALL_FONT_PARAMS;
  TakeParentFont();
}

// Copies the parameters in FontMask and leaves the caption's own ones alone. The text is the same,
// so UpdateText is told not to call DoChange.
void TFrameCaption::TakeParentFont() {
  AssignFontParams(Font, GetParentFont(), FontMask);
  UpdateText(false, true);
}

// With an empty mask the caption's font is entirely its own, and changed comes back false.
void TFrameCaption::DoParentFontChange(bool& changed) {
  changed = !FontMask.IsEmpty();
  if (changed) TakeParentFont();
}

void TFrameCaption::DoDevThemeChange() {
  if (!FontMask.IsEmpty()) TakeParentFont();
}

// An empty text has no element, so the frame measures the font instead; the caption then still has
// a height and a baseline.
TFontSize TFrameCaption::GetFontSize() {
  if (TextElement) return TextElement->GetFontSize();
  if (fFrame) return fFrame->GetFontSize(Font);
  return NULLFONTSIZE;
}

// ---------------------------------------------------------------------------------------------
// Layout

void TFrameCaption::SetTextAlign(TCaptionTextAlign align) {
  // Alignment moves the text without altering it, so Realign is enough and the text element is
  // kept.
  if (align == TextAlign) return;
  TextAlign = align;
  Realign();
}

void TFrameCaption::SetControlsAlign(TCaptionControlsAlign align) {
  if (align == ControlsAlign) return;
  ControlsAlign = align;
  Realign();
}

void TFrameCaption::SetTextSpace(int32_t space) {
  if (space == TextSpace) return;
  TextSpace = space;
  Realign();
}

void TFrameCaption::SetAutoEllipsis(bool value) {
  if (value == AutoEllipsis) return;
  AutoEllipsis = value;
  Realign();
}

// Widths of visible children add up. Children with a baseline are lined up on it, so their common
// height can exceed each one's own: 16 high with baseline 12 and 18 high with baseline 10 give 12
// + 8 = 20. Without such a child, baseline is -1 and descent 0.
TSize TFrameCaption::GetControlsSize(int32_t& baseline, int32_t& descent) {
  TSize size{0, 0};
  baseline = -1;
  descent = 0;
  for (int32_t i = 0; i < fItems.Count; ++i) {
    TFrameControl* c = fItems.GetControl(i);
    if (!c || !c->GetVisible()) continue;
    size.cx += c->GetWidth();
    if (c->fBaseline < 0) {
      size.cy = std::max(size.cy, c->GetHeight());
    } else {
      baseline = std::max(baseline, c->fBaseline);
      descent = std::max(descent, c->GetHeight() - c->fBaseline);
    }
  }
  if (baseline < 0)
    descent = 0;
  else
    size.cy = std::max(size.cy, baseline + descent);
  return size;
}

// Uses the same sum as lead in Realign, so a caption of exactly this width has room equal to the
// text width and shows no ellipsis.
int32_t TFrameCaption::GetRequiredWidth() {
  int32_t b = 0, d = 0;
  const int32_t cw = GetControlsSize(b, d).cx;
  int32_t w = cw > 0 ? cw + TextSpace : 0;
  if (TextElement) w += TextElement->GetTextWidth();
  return w;
}

int32_t TFrameCaption::GetRequiredHeight(int32_t) {
  if (!fFrame) return 0;
  int32_t b = 0, d = 0;
  const TSize c = GetControlsSize(b, d);
  // Without a baseline child b + d is -1, which cannot win over c.cy, at least 0.
  return std::max({b + d, fFrame->GetFontSize(Font).Height, c.cy});
}

int32_t TFrameCaption::AlignRun(int32_t width, int32_t start, int32_t limit) const {
  // Returns the left edge for a run of the given width: 40 wide in 0..100 gives 30 centred and 60
  // at the right. A run wider than the span starts before it when centred or right-aligned, for
  // example 140 in 0..100 gives -20 centred.
  TCaptionTextAlign align = TextAlign;
  if (align == cta_TextDefault) align = R2L ? cta_Right : cta_Left;
  switch (align) {
    case cta_Center:
      return start + (limit - start - width) / 2;
    case cta_Right:
      return limit - width;
    case cta_Left:
    default:
      return start;
  }
}

// Callback for GetLineBreakCount; Realign sets FFitWidth just before. If 20 characters are too
// wide and 13 fit, the probes 1, 2, 4 and 8 fit and 16 fails; then 12 fits, 14 fails and 13 fits,
// so the result is 13. It is 0 when not even one character fits.
int32_t TFrameCaption::FitStep(TTextElement* sender, int32_t index, bool goForward) {
  if (goForward) return index + 1;
  // Index characters do not fit: the longest leading part that does, found by doubling a length
  // that fits and then halving the gap to one that does not.
  int32_t fits = 0, fails = index;
  // The probe is 64 bits wide so that doubling it past a large index cannot overflow.
  for (int64_t probe = 1; probe < fails; probe *= 2) {
    if (sender->GetSubStringWidth(1, int32_t(probe)) > FFitWidth) {
      fails = int32_t(probe);
      break;
    }
    fits = int32_t(probe);
  }
  while (fails - fits > 1) {
    const int32_t mid = fits + (fails - fits) / 2;
    if (sender->GetSubStringWidth(1, mid) <= FFitWidth)
      fits = mid;
    else
      fails = mid;
  }
  // A cut between the halves of a surrogate pair would show half a character.
  if (fits > 0 && fits <= int32_t(Text.size()) && IsHighSurrogate(Text[size_t(fits - 1)])) --fits;
  return fits;
}

void TFrameCaption::Realign() {
  if (!fFrame) return;
  Refresh();
  int32_t b = 0, d = 0;
  const TSize controls = GetControlsSize(b, d);
  const int32_t lead = controls.cx > 0 ? controls.cx + TextSpace : 0;
  const TFontSize fontSize = GetFontSize();
  if (TextElement) {
    b = std::max(b, fontSize.Ascent);
    d = std::max(d, fontSize.Descent);
  }
  // The text is centred by its font height, and its baseline becomes the one that children with a
  // baseline are placed on.
  const int32_t top = (fHeight - fontSize.Height) / 2;
  fBaseline = top + fontSize.Ascent;
  TextPos.Y = top;

  // In a caption 200 wide with a child of 16 and a TextSpace of 4, lead is 20 and the text gets
  // 180.
  const int32_t room = fWidth - lead;
  int32_t g = 0;
  const int32_t textWidth = TextElement ? TextElement->GetTextWidth() : 0;
  if (!TextElement || room <= 0) {
    DrawMode = 0;
    TruncElement = nullptr;
    FTruncCount = 0;
  } else if (AutoEllipsis && room < textWidth) {
    DrawMode = 2;
    if (!EllipsisElement) EllipsisElement = fFrame->AllocText(kEllipsis, 1, 1, Font, rdoNone);
    const int32_t ellipsis = EllipsisElement ? EllipsisElement->GetTextWidth() : 0;
    if (ellipsis < room) {
      // The ellipsis is paid for first: with 180 of room and an ellipsis 10 wide, the cut text may
      // take 170.
      FFitWidth = room - ellipsis;
      const int32_t n =
          TextElement->GetLineBreakCount(1, FFitWidth, TNextPos::Of<&TFrameCaption::FitStep>(this));
      if (n <= 0) {
        TruncElement = nullptr;
        // While a resize leaves the count unchanged, the existing copy is kept and no new element
        // is made.
        FTruncCount = 0;
      } else if (n != FTruncCount || !TruncElement) {
        TruncElement = TextElement->Copy(1, n);
        FTruncCount = n;
      }
      g = ellipsis + (TruncElement ? TruncElement->GetTextWidth() : 0);
    } else {
      // The ellipsis alone fills the room, so no text is kept beside it, and the run counts as
      // exactly the room there is.
      TruncElement = nullptr;
      FTruncCount = 0;
      g = room;
    }
  } else {
    DrawMode = 1;
    g = textWidth;
    TruncElement = nullptr;
    FTruncCount = 0;
  }

  int32_t childX = 0;
  // With cca_Left and cca_Right the controls stick to the edge and the text is aligned in what
  // remains. Otherwise controls and text are aligned together as one run.
  switch (ControlsAlign) {
    case cca_Left:
      TextPos.X = AlignRun(g, lead, fWidth);
      childX = 0;
      break;
    case cca_Right:
      TextPos.X = AlignRun(g, 0, fWidth - lead);
      childX = fWidth - controls.cx;
      break;
    case cca_BeforeText:
    case cca_AfterText:
    default: {
      // For a text of 80 and a lead of 20 centred in 200, the run starts at 50. Read left to
      // right, controls before the text stand at 50 with the text at 70; after it, the text stands
      // at 50 and controls of 16 at 50 + 80 + 4 = 134.
      const int32_t l = AlignRun(g + lead, 0, fWidth);
      // "Before" and "after" follow the reading direction.
      const bool after = (ControlsAlign == cca_BeforeText) == R2L;
      if (after) {
        childX = l + g + TextSpace;
        TextPos.X = l;
      } else {
        childX = l;
        TextPos.X = l + lead;
      }
      break;
    }
  }
  for (int32_t i = 0; i < fItems.Count; ++i) {
    TFrameControl* c = fItems.GetControl(i);
    if (!c || !c->GetVisible()) continue;
    int32_t y;
    // A child without a baseline is centred in the controls' common height, and that block in the
    // caption: 16 high in a block of 20 and a caption of 30 gives 2 + 5 = 7.
    if (c->fBaseline < 0)
      y = (controls.cy - c->GetHeight()) / 2 + (fHeight - controls.cy) / 2;
    else
      y = fBaseline - c->fBaseline;
    c->SetOrigin(childX, y);
    childX += c->GetWidth();
  }
  Refresh();
}

void TFrameCaption::DoAfterSetSize() {
  Realign();
  // With AutoEllipsis off the text may be wider than the caption and start left of it, so the
  // frame is clipped to its own size.
  if (fFrame) fFrame->SetClipRect(TRect{0, 0, fWidth, fHeight});
  TFrameControl::DoAfterSetSize();
}

// ---------------------------------------------------------------------------------------------
// Painting and mouse

void TFrameCaption::DoRefresh(TPaintRgn& rgn) {
  // The whole text needs just its own rectangle. The cut text consists of two elements, so the
  // full caption area is taken; in mode 0 the region stays empty.
  rgn.Clear();
  if (DrawMode == 1 && TextElement)
    rgn.AddRect(TextElement->GetInvalidateRect(TextPos));
  else if (DrawMode == 2)
    rgn.AddRect(0, 0, fWidth, fHeight);
}

void TFrameCaption::DoPaint(TDrawSurface* surface) {
  if (DrawMode == 1 && TextElement) {
    surface->TextElementOut(TextElement.Get(), TextPos, TextElement->GetInvalidateRect(TextPos));
    return;
  }
  if (DrawMode != 2) return;
  // The ellipsis stands at the end of the reading direction.
  const TRect clip{0, 0, fWidth, fHeight};
  // Left to right, the cut text comes first and the ellipsis to its right; right to left, the
  // ellipsis stands on the left. Either may be nil, and then the other starts at TextPos.
  TTextElement* first = R2L ? EllipsisElement.Get() : TruncElement.Get();
  TTextElement* second = R2L ? TruncElement.Get() : EllipsisElement.Get();
  TPoint at = TextPos;
  if (first) {
    surface->TextElementOut(first, at, clip);
    at.X += first->GetTextWidth();
  }
  if (second) surface->TextElementOut(second, at, clip);
}

// Walks the two elements in the same order and with the same advance as DoPaint; a change to one
// has to be made in the other, or hits no longer match what is drawn.
int32_t TFrameCaption::HitTest(int32_t x, int32_t y) {
  if (MouseTransparent) return 0;
  const TPoint p{x, y};
  if (DrawMode == 1 && TextElement) return PtInRect(TextElement->GetBackgroundRect(TextPos), p) ? 1 : 0;
  if (DrawMode != 2) return 0;
  TTextElement* first = R2L ? EllipsisElement.Get() : TruncElement.Get();
  TTextElement* second = R2L ? TruncElement.Get() : EllipsisElement.Get();
  TPoint at = TextPos;
  if (first) {
    if (PtInRect(first->GetBackgroundRect(at), p)) return 1;
    at.X += first->GetTextWidth();
  }
  return second && PtInRect(second->GetBackgroundRect(at), p) ? 1 : 0;
}

void TFrameCaption::DoMouse(TMouseData* mouse) {
  // The click fires on the press, not the release, and before the base class handles the mouse.
  if (mouse->Action == mDown && mouse->Button == 1 && !mouse->Captured) DoClick();
  TFrameControl::DoMouse(mouse);
}

// ---------------------------------------------------------------------------------------------
// Children

void TFrameCaption::DoAddChildNotify(TFrameControl* child) {
  TFrameControl::DoAddChildNotify(child);
  if (Disposing || !child) return;
  // Event 8 reports the child's size changes, which EventProc answers with a new layout.
  child->GetEvents()->Add(8, this);
  Realign();
  DoChange(nullptr);
}

void TFrameCaption::DoRemoveChildNotify(TFrameControl* child) {
  TFrameControl::DoRemoveChildNotify(child);
  if (Disposing || !child) return;
  // A removed child may live on elsewhere and must not go on reporting its size here.
  if (child->fEvents) child->fEvents->Remove(8, this);
  Realign();
  DoChange(nullptr);
}

void TFrameCaption::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (Disposing || eventID != 8) return;
  auto* child = dynamic_cast<TFrameControl*>(sender);
  // The sender has to be a current child, since other senders of event 8 do not affect this
  // layout.
  if (!child || child->fParent != this) return;
  Realign();
  DoChange(nullptr);
}

// The image control is made on a new child frame. The caller gets a plain pointer without a
// reference of its own, as the local one ends with the call.
TFrameImage* TFrameCaption::InsertImage(TImage* image, bool owned, bool) {
  TRef<TFrameImage> c = AllocFrameImage(AddFrame(), u"");
  c->SetImage(image, owned, ism_ResetTransformAndAutoSize);
  return c.Get();
}

TRef<TFrameCaption> AllocFrameCaption(TDrawFrame* frame, const std::u16string& name) {
  TRef<TFrameCaption> caption = New<TFrameCaption>(frame);
  caption->SetName(name);
  return caption;
}

}  // namespace orv
