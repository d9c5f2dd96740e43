/*
 * Builds text elements in known fonts and checks the outlines, glyph boxes, caret positions and
 * font identities they report, then the selector that finds a font for a character. Paths, Glyphs,
 * GlyphIDs and CaretX of an element share one zero-based glyph index. The fonts must be configured
 * before an element is made, which the fixture's SetUp does. Arial is answered by a substitute
 * font, so many expectations are relations between results and not fixed pixel values.
 */
#include "text/ft/ftTextElement2.h"

#include <cmath>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"
#include "text/tests/FontTestSetup.h"

namespace orv {
namespace {

// The font file is loaded once per process, but its success is asserted before each test. A fatal
// failure in SetUp makes googletest skip the test body, so nothing is measured with whatever fonts
// the system happens to have.
class GlyphElement : public testing::Test {
 protected:
  void SetUp() override { test::UseTestFonts(); }
};

TFontParams Font(const char16_t* name, float size, TFontStyleSet style = {}) {
  return FontParams(name, size, style, CL_BLACK, CL_WHITE, true);
}

TEST_F(GlyphElement, FontIdentityNamesTheRequestedFont) {
  // The identity is the requested name, a colon and the style names joined by commas; with no
  // style the colon still ends it.
  struct TCase {
    TFontStyleSet Style;
    const char16_t* ID;
  } cases[] = {
      {{}, u"Arial:"}, {{fs_Bold, fs_Italic}, u"Arial:Bold,Italic"}, {{fs_Underline}, u"Arial:Underline"}};
  for (const TCase& c : cases) {
    TRef<TTextElement2> e = New<TTextElement2>(Font(u"Arial", 30, c.Style), u"ab", false);
    ASSERT_EQ(e->GetGlyphCount(), 2);
    TGlyphInfo gi;
    e->GetGlyphsInfo(1, gi);
    EXPECT_EQ(gi.GlyphID.FontID, c.ID);
    EXPECT_EQ(gi.GlyphID.Glyph, u'b');
    EXPECT_EQ(gi.GlyphID.Size, 30);
  }
}

TEST_F(GlyphElement, SpaceGivesTheEmptyGlyph) {
  // The half tells the roundings apart: 20.5 gives a width of 21, where nearbyint would give 20.
  // Right takes the rest and may be negative, so that the three parts still add up to the advance:
  // an advance of 6 gives 6 - 21 = -15.
  const float size = 20.5f;
  TRef<TTextElement2> e = New<TTextElement2>(Font(u"Arial", size), u" ", false);
  ASSERT_EQ(e->Paths[0].Count, 2);
  EXPECT_EQ(e->Paths[0].Items[0].Cmd, pc_MoveTo);
  EXPECT_EQ(e->Paths[0].Items[0].Pt.X, 0);
  EXPECT_EQ(e->Paths[0].Items[1].Cmd, pc_Close);
  EXPECT_EQ(e->Paths[0].Items[1].Pt.X, size);
  const double adv = std::nearbyint(e->GetFont()->Advance(e->GlyphIDs[0], size));
  const TGlyphInfo& g = e->Glyphs[0];
  EXPECT_EQ(g.TextSize.Left, 0);
  EXPECT_EQ(g.TextSize.Width, 21);
  EXPECT_EQ(g.TextSize.Right, int32_t(std::ceil(adv)) - 21);
  EXPECT_EQ(g.TextSize.Advance, int32_t(std::ceil(adv)));
  EXPECT_EQ(g.FontSize.Ascent, 0);
  EXPECT_EQ(g.FontSize.Descent, 0);
}

TEST_F(GlyphElement, OutlinesBoxesAndCarets) {
  TRef<TTextElement2> e = New<TTextElement2>(Font(u"Arial", 72), u"oVo", false);
  const TPath& o = e->Paths[0];
  ASSERT_GT(o.Count, 4);
  EXPECT_EQ(o.Items[0].Cmd, pc_MoveTo);
  // Every contour ends with a close on its start point.
  int32_t start = 0;
  // Item 0 is the opening move, so the walk begins at 1. After a close, start moves to the item
  // behind it, where the next contour begins.
  for (int32_t i = 1; i < o.Count; ++i)
    if (o.Items[i].Cmd == pc_Close) {
      EXPECT_EQ(o.Items[i].Pt.X, o.Items[start].Pt.X);
      EXPECT_EQ(o.Items[i].Pt.Y, o.Items[start].Pt.Y);
      start = i + 1;
    }
  EXPECT_EQ(o.Items[o.Count - 1].Cmd, pc_Close);
  // y points up: an "o" sits on the baseline, reaching up about the x-height.
  const TGlyphInfo& g = e->Glyphs[0];
  EXPECT_GT(g.FontSize.Ascent, 30);
  EXPECT_LE(g.FontSize.Descent, 2);
  EXPECT_EQ(g.TextSize.Left + g.TextSize.Width + g.TextSize.Right, g.TextSize.Advance);
  EXPECT_EQ(e->CaretX[0], 0);
  EXPECT_GT(e->CaretX[1], 30);
  EXPECT_GT(e->CaretX[2], e->CaretX[1]);
  EXPECT_EQ(e->Glyphs[2].Offset, e->CaretX[2]);
  // GetCaretPos counts glyphs from 1 while CaretX counts from 0, so position 3 belongs to
  // CaretX[2]. Its After is the rounded line width; position 4, one past the last glyph, gives 0.
  const TCaretPos last = e->GetCaretPos(3);
  EXPECT_EQ(last.Before, e->CaretX[2]);
  EXPECT_EQ(last.After, int32_t(std::nearbyint(e->LineWidth)));
  EXPECT_EQ(e->GetCaretPos(4).After, 0);
  EXPECT_EQ(e->GetWidthEx(1, 3), last.After);
  EXPECT_EQ(e->GetTextSize().Advance, last.After);
  // The later occurrence, and a lone move for a character the text lacks.
  EXPECT_EQ(e->GetGlyphPath(u'o').Count, e->Paths[2].Count);
  EXPECT_EQ(e->GetGlyphPath(u'z').Count, 1);
  // The same outline by identity.
  const TPath byID = e->GetGlyphPath2(e->Glyphs[1].GlyphID);
  ASSERT_EQ(byID.Count, e->Paths[1].Count);
  for (int32_t i = 0; i < byID.Count; ++i) EXPECT_EQ(byID.Items[i].Pt.Y, e->Paths[1].Items[i].Pt.Y);
  EXPECT_EQ(e->GetGlyph(200), e->GlyphIDs[2]);
  const TFontSize fs = e->GetFontSize();
  EXPECT_EQ(fs.Height, fs.Ascent + fs.Descent);
  EXPECT_NEAR(fs.Ascent, 0.905 * 72, 1);  // Liberation Sans stands in for Arial with its metrics
}

TEST_F(GlyphElement, CharacterFromAFallbackFont) {
  char16_t ch = 0;
  // Which symbols a font covers depends on the installed build, so the character is picked at run
  // time: the first one that Liberation Sans lacks and DejaVu Sans has.
  for (char16_t c : {u'\u2654', u'\u263A', u'\u2603', u'\u27A1', u'\u2318', u'\u2639', u'\u2200'})
    if (!FtFontHasChar(u"Liberation Sans", c) && FtFontHasChar(u"DejaVu Sans", c)) {
      ch = c;
      break;
    }
  ASSERT_NE(ch, 0) << "no test character";
  TRef<TTextElement2> e = New<TTextElement2>(Font(u"Arial", 40), std::u16string(1, ch), false);
  // The identity keeps the requested font even though another one supplies the outline.
  EXPECT_EQ(e->Glyphs[0].GlyphID.FontID, u"Arial:");
  EXPECT_GT(e->Paths[0].Count, 2);
  EXPECT_GT(e->Glyphs[0].TextSize.Advance, 0);
  TRef<TFontSelector> s = New<TFontSelector>();
  s->FontName = u"Arial";
  TRef<TFtFont> f = s->GetFont(ch, 40, {});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Family.substr(0, 6), u"DejaVu");
  EXPECT_EQ(s->Glyph, e->GlyphIDs[0]);
}

TEST_F(GlyphElement, DefaultsAndImpossibleStylesAreReported) {
  test::TStdOutCapture out;
  TRef<TTextElement2> e = New<TTextElement2>(Font(u"", 0), u"a", false);
  EXPECT_TRUE(out.Contains("Use default font"));
  EXPECT_TRUE(out.Contains("Use default font size"));
  EXPECT_EQ(e->Params.Name, u"Helvetica");
  EXPECT_EQ(e->Params.Size, 12);
  EXPECT_EQ(e->Font.Size, 0);  // the base keeps the caller's font
  out.Clear();
  // This family has no bold face, so the request is reported and the element carries on with the
  // plain one.
  TRef<TTextElement2> b = New<TTextElement2>(Font(u"DejaVu Math TeX Gyre", 12, {fs_Bold}), u"a", false);
  EXPECT_TRUE(out.Contains("Font style can't be converted"));
  EXPECT_FALSE(b->GetFont()->Bold);
  out.Clear();
  TRef<TTextElement2> ok = New<TTextElement2>(Font(u"Arial", 12, {fs_Bold, fs_Italic}), u"a", false);
  EXPECT_FALSE(out.Contains("Font style"));
  EXPECT_TRUE(ok->GetFont()->Bold);
  EXPECT_TRUE(ok->GetFont()->Italic);
}

TEST_F(GlyphElement, SelectorListAndStyleSkips) {
  TRef<TFontSelector> s = New<TFontSelector>();
  ASSERT_EQ(s->Count, 34);
  EXPECT_EQ(s->GetFontAtIndex(0), u"Times New Roman");
  EXPECT_EQ(s->GetFontAtIndex(33), u"Arial-Rounded");
  EXPECT_EQ(s->GetFontAtIndex(500), u"Arial-Rounded");
  // Without a preferred font the first helper answers: Times New Roman is Liberation Serif here.
  TRef<TFtFont> first = s->GetFont(u'a', 12, {});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Family, u"Liberation Serif");
  // A family without a bold face is skipped for a bold request, not taken plain.
  s->FontName = u"DejaVu Math TeX Gyre";
  TRef<TFtFont> plain = s->GetFont(u'a', 12, {});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Family, u"DejaVu Math TeX Gyre");
  TRef<TFtFont> bold = s->GetFont(u'a', 12, {fs_Bold});
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->Family, u"Liberation Serif");
  EXPECT_TRUE(bold->Bold);
  // A name no installed font has is no candidate.
  s->FontName = u"Apple Chancery";
  EXPECT_EQ(s->GetFont(u'a', 12, {})->Family, u"Liberation Serif");

  // True means that the family can be used, not that the list grew: a name already listed leaves
  // the count at 34, a new one is appended at the end, and an unknown one is refused.
  EXPECT_TRUE(s->AddFont(u"Arial"));
  EXPECT_EQ(s->Count, 34);
  EXPECT_FALSE(s->AddFont(u"No Such Family Anywhere"));
  EXPECT_EQ(s->Count, 34);
  EXPECT_TRUE(s->AddFont(u"DejaVu Sans"));
  EXPECT_EQ(s->Count, 35);
  EXPECT_EQ(s->GetFontAtIndex(34), u"DejaVu Sans");
  EXPECT_EQ(s->GetFontAtIndex(0), u"Times New Roman");
}

TEST_F(GlyphElement, EmptyText) {
  TRef<TTextElement2> e = New<TTextElement2>(Font(u"Arial", 12), u"", false);
  EXPECT_EQ(e->GetGlyphCount(), 0);
  EXPECT_EQ(e->GetTextWidth(), 0);
  EXPECT_EQ(e->GetGlyphPath(u'a').Count, 1);
  TGlyphInfo gi;
  // The 7 is a marker: an empty text has no glyph 0, and the call must leave the caller's record
  // untouched.
  gi.Offset = 7;
  e->GetGlyphsInfo(0, gi);
  EXPECT_EQ(gi.Offset, 7);
  EXPECT_GT(e->GetFontSize().Height, 10);
}

}  // namespace
}  // namespace orv
