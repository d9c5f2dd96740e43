/*
 * Turns a line of text into parallel tables indexed by UTF-16 code unit: outline, box, glyph index
 * and caret x, which the query methods then read. Two font choices work side by side. One face,
 * picked from the requested family, lays out the whole line and supplies offsets, line width and
 * font height, while a selector searches per character for a face that has the glyph and supplies
 * outline and box. The selector hands back the face as its result and the glyph index through its
 * Glyph member, so Glyph must be read before the next search. The tables are built once, at the
 * end of construction.
 */
#include "text/ft/ftTextElement2.h"

#include <algorithm>
#include <cmath>

#include "foundation/zuVed.h"

namespace orv {

namespace {

// The order is the search order: GetFont takes the first name whose face has the character. The
// length 34 is repeated in the constructor and in SetHelperFonts, so the three must change
// together.
const char16_t* const HELPER_FONTS[34] = {u"Times New Roman",
                                          u"Helvetica",
                                          u"Arial",
                                          u"Arial Rounded MT Bold",
                                          u"Courier",
                                          u"Times",
                                          u"Hiragino Mincho Pro",
                                          u"Hiragino Mincho ProN",
                                          u"Hiragino Kaku Gothic ProN",
                                          u"Hiragino Kaku Gothic Std",
                                          u"Hiragino Kaku Gothic StdN",
                                          u"STHeiti",
                                          u"STHeiti Light",
                                          u"Arial Unicode MS",
                                          u"Courier New",
                                          u"Helvetica Neue",
                                          u"Microsoft Sans Serif",
                                          u"Apple Braille",
                                          u"Apple Chancery",
                                          u"Apple LiGothic",
                                          u"Apple LiSung",
                                          u"Apple Symbols",
                                          u"Thonburi",
                                          u"Devanagari MT",
                                          u"Geeza Pro",
                                          u"InaiMathi",
                                          u"Lucida Grande",
                                          u"Kailasa",
                                          u"Futura",
                                          u"Gill Sans",
                                          u"Impact",
                                          u"Optima",
                                          u"Palatino",
                                          u"Arial-Rounded"};

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
// Infinities and NaN give 0, and the clamp keeps the cast to 32 bits defined.
int32_t RoundInt(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0));
}

int32_t CeilInt(double v) {
  return RoundInt(std::ceil(v));
}

TPath EmptyGlyph(float size) {
  TPath p;
  AddPathItem(p, 0, 0, pc_MoveTo);
  AddPathItem(p, size, 0, pc_Close);
  return p;
}

}  // namespace

TPath GlyphOutline(TFtFont* font, uint32_t glyph, float size) {
  TPath p;
  if (font) font->AppendOutline(glyph, size, p);
  if (p.Count == 0) return EmptyGlyph(size);
  return p;
}

// The box covers the path's points, control points of curves included. For x from 0.8 to 6.2, y
// from -2.3 to 8.1 and advance 7: Left 0, Width 7, Right 0, Ascent 9, Descent 3, Height 12.
void GlyphBox(const TPath& path, double advance, TTextSize& ts, TFontSize& fs) {
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int32_t i = 0; i < path.Count; ++i) {
    const TFloatPoint p = path.Items[i].Pt;
    // Seeding from the first point keeps the origin out of the box; an empty path leaves all four
    // bounds at 0.
    if (i == 0) {
      minX = maxX = p.X;
      minY = maxY = p.Y;
    }
    minX = std::min<double>(minX, p.X);
    maxX = std::max<double>(maxX, p.X);
    minY = std::min<double>(minY, p.Y);
    maxY = std::max<double>(maxY, p.Y);
  }
  ts.Left = RoundInt(std::trunc(minX));
  ts.Width = CeilInt(maxX) - ts.Left;
  ts.Advance = CeilInt(advance);
  ts.Right = ts.Advance - CeilInt(maxX);
  fs = NULLFONTSIZE;
  // A glyph wholly below the baseline gets Ascent 0, one wholly above it Descent 0, never a
  // negative value.
  fs.Ascent = std::max(CeilInt(maxY), 0);
  fs.Descent = std::max(CeilInt(-minY), 0);
  fs.Height = fs.Ascent + fs.Descent;
}

// ---------------------------------------------------------------------------------------------
// TFontSelector

TFontSelector::TFontSelector() {
  // Must precede SetHelperFonts, which sizes the list by Count.
  Count = 34;
  SetHelperFonts();
}

void TFontSelector::SetHelperFonts() {
  HelperFonts.resize(Count);
  for (int i = 0; i < 34 && i < Count; ++i) HelperFonts[i] = HELPER_FONTS[i];
}

// Tries FontName, then the helper names in order, then any installed face. Glyph is written only
// when a face is returned.
TRef<TFtFont> TFontSelector::GetFont(char16_t ch, float size, TFontStyleSet style) {
  (void)size;  // outlines are made at the caller's size; the face is the same at every size
  const bool bold = style.Contains(fs_Bold), italic = style.Contains(fs_Italic);
  // Passed on as RealStyle: for bold or italic, a named family without a true face of that style
  // is passed over in favour of the next name. Only the last resort treats the style as a mere
  // preference.
  const bool styled = bold || italic;
  auto tryName = [&](const std::u16string& name) -> TRef<TFtFont> {
    TRef<TFtFont> f = FtFindFont(name, bold, italic, true, styled);
    if (!f) return nullptr;
    const uint32_t g = f->GlyphIndex(ch);
    // Index 0 means the face lacks the character. Glyph holds 16 bits, so a larger index is
    // refused: 0x10003 would otherwise be stored as 3.
    if (g == 0 || g > 0xFFFF) return nullptr;
    Glyph = static_cast<uint16_t>(g);
    return f;
  };
  if (!FontName.empty())
    if (TRef<TFtFont> f = tryName(FontName)) return f;
  for (uint16_t i = 0; i < Count && i < HelperFonts.size(); ++i)
    if (TRef<TFtFont> f = tryName(HelperFonts[i])) return f;
  // The system's own coverage: any installed face with the character.
  if (TRef<TFtFont> f = FtFindFontForChar(ch, bold, italic)) {
    const uint32_t g = f->GlyphIndex(ch);
    if (g != 0 && g <= 0xFFFF) {
      Glyph = static_cast<uint16_t>(g);
      return f;
    }
  }
  return nullptr;
}

// True when the name is in the list afterwards, whether it was there already or is installed and
// gets appended; false leaves the list unchanged. The first added name lands at index 34, behind
// the built-in ones.
bool TFontSelector::AddFont(const std::u16string& name) {
  for (uint16_t i = 0; i < Count && i < HelperFonts.size(); ++i)
    if (HelperFonts[i] == name) return true;
  if (!FtFindFont(name, false, false, true, false)) return false;
  ++Count;
  HelperFonts.resize(Count);
  // Rewrites the first 34 entries and leaves later ones alone, so names added earlier survive.
  SetHelperFonts();
  HelperFonts[Count - 1] = name;
  return true;
}

// An index past the end answers the last name; an empty list answers an empty string.
std::u16string TFontSelector::GetFontAtIndex(uint16_t index) {
  if (HelperFonts.empty() || Count == 0) return u"";
  const size_t last = std::min<size_t>(Count, HelperFonts.size()) - 1;
  return HelperFonts[std::min<size_t>(index, last)];
}

void TFontSelector::ListOfFonts(uint16_t, const std::vector<std::u16string>&) {}

// ---------------------------------------------------------------------------------------------
// TTextElement2

TTextElement2::TTextElement2(const TFontParams& font, const std::u16string& text, bool)
    : TTextElementEx(font, rdoNone) {
  Params = font;
  if (Params.Name.empty()) {
    Params.Name = u"Helvetica";
    StdDebugOut(u"Use default font");
  }
  if (Params.Size == 0) {
    Params.Size = 12;
    StdDebugOut(u"Use default font size");
  }
  // With OnlyPresent false, fontconfig may answer with a substitute family. The styled search
  // below therefore starts from the family actually found, and the plain face stays when that
  // family lacks the style.
  Font2 = FtFindFont(Params.Name, false, false, false, false);
  const bool bold = Params.Style.Contains(fs_Bold), italic = Params.Style.Contains(fs_Italic);
  if (!Params.Style.IsEmpty() && Font2) {
    // Underline and strike-out have no face of their own; bold and italic must exist in the family.
    TRef<TFtFont> styled = (bold || italic) ? FtFindFont(Font2->Family, bold, italic, true, true) : Font2;
    if (styled)
      Font2 = styled;
    else
      StdDebugOut(u"Font style can't be converted");
  }
  Text = text;
  // One entry per code unit, so a surrogate pair takes two. The count has 16 bits: the text must
  // not exceed 65535 units.
  GlyphCount = static_cast<uint16_t>(text.size());
  // The base's hit tests and substring widths work over the code units of the line.
  Length = GlyphCount;
  // Comes last because it reads Params, Font2, Text and GlyphCount.
  BuildGlyphTable();
}

void TTextElement2::BuildGlyphTable() {
  // Created even for an empty line, since GetGlyphPath2 needs it whatever the text.
  Selector = New<TFontSelector>();
  if (GlyphCount == 0) return;
  const TFontSize fs = GetFontSize();
  Ascent = fs.Ascent;
  Descent = fs.Descent;
  Height = fs.Height;
  Glyphs.assign(GlyphCount, TGlyphInfo{});
  Paths.assign(GlyphCount, TPath{});
  GlyphIDs.assign(GlyphCount, 0);
  CaretX.assign(GlyphCount, 0);
  Selector->FontName = Params.Name;
  const std::u16string fontID = MakeFontID(Params.Name, Params.Style);
  std::vector<double> unitX;
  // Laying out the whole line at once lets kerning and ligatures count in the offsets. Without a
  // face unitX stays empty and all offsets become 0.
  if (Font2) Font2->Layout(Text.substr(0, GlyphCount), Params.Size, unitX, LineWidth);
  for (uint16_t d = 0; d < GlyphCount; ++d) {
    const char16_t c = Text[d];
    TRef<TFtFont> f = Selector->GetFont(c, Params.Size, Params.Style);
    GlyphIDs[d] = Selector->Glyph;
    Paths[d] = f ? GlyphOutline(f.Get(), Selector->Glyph, Params.Size) : EmptyGlyph(Params.Size);
    const double a = f ? std::nearbyint(f->Advance(Selector->Glyph, Params.Size)) : 0.0;
    TGlyphInfo& gi = Glyphs[d];
    gi.GlyphID = TGlyphID{fontID, c, Params.Size};
    GlyphBox(Paths[d], a, gi.TextSize, gi.FontSize);
    // Offsets are rounded from the exact positions, not summed from rounded advances, so errors
    // don't pile up: units 6.4 wide start at 0, 6 and 13, where summing would give 12 for the
    // third. Units of one cluster share an x.
    gi.Offset = d == 0 || unitX.empty() ? 0 : RoundInt(unitX[d]);
    CaretX[d] = gi.Offset;
  }
}

void TTextElement2::Dispose() {
  Selector = nullptr;
  Font2 = nullptr;
  TTextElementEx::Dispose();
}

TFontSize TTextElement2::GetFontSize() {
  TFontSize r = NULLFONTSIZE;
  if (!Font2) return r;
  r.Ascent = RoundInt(Font2->Ascent(Params.Size));
  r.Descent = RoundInt(Font2->Descent(Params.Size));
  // Summed from the rounded parts so that the three values agree: 9.4 and 2.4 give 9 + 2 = 11, not
  // 12.
  r.Height = r.Ascent + r.Descent;
  return r;
}

// Pairs the x of the unit before the index with the x at the index. With offsets 0, 6, 13 and line
// width 19, index 2 gives 6 and 13, index 3 gives 13 and 19. An index out of range gives zeros.
TCaretPos TTextElement2::GetCaretPos(int32_t index) {
  if (index < 0 || index > GlyphCount || GlyphCount == 0) return TCaretPos{0, 0};
  if (index == GlyphCount) return TCaretPos{CaretX[index - 1], RoundInt(LineWidth)};
  return TCaretPos{index == 0 ? 0 : CaretX[index - 1], CaretX[index]};
}

bool TTextElement2::GetLigature(int32_t) {
  return false;
}

int32_t TTextElement2::GetUnderlineWidth() {
  return 0;
}

int32_t TTextElement2::GetUnderlinePos() {
  return 0;
}

// Start counts from 1. The width is the difference of two caret positions, so adjoining ranges add
// up exactly: with offsets 0, 6, 13 and width 19, start 1 count 1 gives 6 and start 2 count 2
// gives 13.
int32_t TTextElement2::GetWidthEx(int32_t start, int32_t count) {
  const auto x = [this](int32_t n) {
    return n >= GlyphCount ? RoundInt(LineWidth) : (n <= 0 ? 0 : CaretX[n]);
  };
  if (count <= 0 || GlyphCount == 0) return 0;
  const int32_t s = std::clamp(start - 1, 0, int32_t(GlyphCount));
  return x(std::min<int32_t>(s + count, GlyphCount)) - x(s);
}

TTextSize TTextElement2::GetTextSize() {
  if (GlyphCount == 0) return TTextSize{0, 0, 0, 0};
  // The whole line: the ink from the leftmost to the rightmost glyph, the line's advance.
  int32_t lo = 2147483647, hi = -2147483647;
  for (const TGlyphInfo& g : Glyphs) {
    lo = std::min(lo, g.Offset + g.TextSize.Left);
    hi = std::max(hi, g.Offset + g.TextSize.Left + g.TextSize.Width);
  }
  const int32_t adv = RoundInt(LineWidth);
  // Left, Width and Right add up to the advance; Right turns negative when a box reaches past the
  // line's end.
  return TTextSize{lo, hi - lo, adv - hi, adv};
}

// Start counts from 1 and both arguments are clamped: "Hello" with start 2, count 3 gives "ell",
// start 6 an empty element. The piece is laid out afresh, so its offsets begin at 0 and kerning
// across the cut is gone.
TRef<TTextElement> TTextElement2::Copy(int32_t start, int32_t count) {
  const int32_t s = std::clamp(start - 1, 0, int32_t(Text.size()));
  const int32_t n = std::clamp(count, 0, int32_t(Text.size()) - s);
  return New<TTextElement2>(Font, Text.substr(s, n), false);
}

int32_t TTextElement2::GetGlyphCount() {
  return GlyphCount;
}

// The index counts from 0 and is clamped to the line; for an empty line info is left untouched.
void TTextElement2::GetGlyphsInfo(int32_t index, TGlyphInfo& info) {
  if (GlyphCount == 0) return;
  info = Glyphs[std::clamp<int32_t>(index, 0, GlyphCount - 1)];
}

TPath TTextElement2::GetGlyphPath(uint16_t ch) {
  // A repeated character has the same outline everywhere in the line, so the first match from the
  // end will do. The signed counter lets the loop stop below 0.
  for (int32_t d = GlyphCount - 1; d >= 0; --d)
    if (Text[d] == ch) return Paths[d];
  TPath p;
  AddPathItem(p, 0, 0, pc_MoveTo);
  return p;
}

// Works for glyphs that are not in this line, as the id carries font, style, character and size.
// It searches again and leaves the selector's FontName set to the id's family.
TPath TTextElement2::GetGlyphPath2(const TGlyphID& id) {
  std::u16string name;
  TFontStyleSet style;
  SplitFontID(id.FontID, name, style);
  Selector->FontName = name;
  TRef<TFtFont> f = Selector->GetFont(id.Glyph, id.Size, style);
  if (!f) return EmptyGlyph(id.Size);
  return GlyphOutline(f.Get(), Selector->Glyph, id.Size);
}

uint16_t TTextElement2::GetGlyph(uint16_t index) {
  if (GlyphIDs.empty()) return 0;
  return GlyphIDs[std::min<size_t>(index, GlyphIDs.size() - 1)];
}

}  // namespace orv
