/*
 * Checks measuring, line rendering, glyph outlines and text shadows with the test fonts. The
 * service tests go through the global FONTUTILS and often compare two routes to one number, such
 * as a width taken from a whole layout and the width of the same piece measured alone. Render
 * copies a line into a plain pixel array, so opaque, transparent and underlined images can be
 * compared pixel by pixel. Text ranges are a 1-based start and a count. The display scale is read
 * from g_Scale through a hook, so changing it in the middle of a test affects the measurements
 * that follow.
 */
#include "text/qxTextServices.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/SysBitmap.h"
#include "imaging/qxDisplayScale.h"
#include "text/ft/ftFontLibrary.h"
#include "text/qxTextVectorizer.h"
#include "text/tests/FontTestSetup.h"

namespace orv {
namespace {

double g_Scale = 1.0;
double TestScale() {
  return g_Scale;
}

// SetUp puts the scale back to 1.0 because a test may end with another value, as
// VectorizerGlyphsAndMetrics does with 2.0. TearDown removes the hook, so it does not outlive the
// test.
class FontServices : public testing::Test {
 protected:
  void SetUp() override {
    test::UseTestFonts();
    g_Scale = 1.0;
    FirstWindowScaleHook = TestScale;
    // A fatal failure in SetUp makes gtest skip the test body, so the bodies use FONTUTILS without
    // checking it.
    ASSERT_TRUE(FONTUTILS);
  }
  void TearDown() override { FirstWindowScaleHook = nullptr; }
};

// Black on white turns the red channel into a measure of coverage: 255 is bare background, 0 is
// full ink. The pixel checks rely on that.
TFontParams Font(const char16_t* name, float size, bool transparent, TFontStyleSet style = {}) {
  return FontParams(name, size, style, CL_BLACK, CL_WHITE, transparent);
}

struct TPixels {
  int32_t W = 0, H = 0;
  std::vector<TFColorA> Px;
  TFColorA At(int32_t x, int32_t y) const { return Px[size_t(y) * W + x]; }
};

// Renders the whole text and copies the bitmap row by row. A null image comes back as W and H 0,
// so check the size before reading pixels.
TPixels Render(const TFontParams& f, const std::u16string& text) {
  // Starting away from 0 shows that RenderText writes the offset instead of leaving it alone.
  TPoint off{5, 5};
  TRef<TImage> img = FONTUTILS->RenderText(f, text, 1, int32_t(text.size()), off);
  EXPECT_EQ(off.X, 0);
  EXPECT_EQ(off.Y, 0);
  TPixels r;
  if (!img) return r;
  TBitmap* b = img->GetOriginalBitmap();
  r.W = b->Width;
  r.H = b->Height;
  r.Px.resize(size_t(r.W) * r.H);
  for (int32_t y = 0; y < r.H; ++y)
    b->GetPixels32(std::span(r.Px).subspan(size_t(y) * r.W, r.W), 0, 0, y, r.W);
  return r;
}

TEST_F(FontServices, FontSizeFollowsTheRoundedMetrics) {
  TRef<TFtFont> face = FtFindFont(u"Arial", false, false, false, false);
  const int32_t a = int32_t(std::nearbyint(face->Ascent(30))), d = int32_t(std::nearbyint(face->Descent(30)));
  const TFontSize fs = FONTUTILS->GetFontSize(Font(u"Arial", 30, true));
  // The reported ascent includes one extra descent. With a = 27 and d = 6 the results are 33, 6
  // and 39.
  EXPECT_EQ(fs.Ascent, a + d);
  EXPECT_EQ(fs.Descent, d);
  EXPECT_EQ(fs.Height, a + 2 * d);
  // A size of 0 is 12.
  EXPECT_EQ(FONTUTILS->GetFontSize(Font(u"Arial", 0, true)).Height,
            FONTUTILS->GetFontSize(Font(u"Arial", 12, true)).Height);
  // At a display scale of 2 every size doubles.
  const TFontSize at24 = FONTUTILS->GetFontSize(Font(u"Arial", 24, true));
  g_Scale = 2.0;
  EXPECT_EQ(GetScreenPPI().cy, 192);
  const TFontSize at12 = FONTUTILS->GetFontSize(Font(u"Arial", 12, true));
  EXPECT_EQ(at12.Height, at24.Height);
  // Measured while the scale is still 2, then compared with size 24 measured after the scale is
  // back at 1. Moving this call below the reset would compare size 12 with size 24.
  const int32_t w12 = FONTUTILS->GetTextWidth(Font(u"Arial", 12, true), u"Hello", 1, 5);
  g_Scale = 1.0;
  EXPECT_EQ(w12, FONTUTILS->GetTextWidth(Font(u"Arial", 24, true), u"Hello", 1, 5));
}

TEST_F(FontServices, MeasuringLines) {
  const TFontParams f = Font(u"Arial", 20, true);
  int32_t l = -1, r = -1;
  EXPECT_EQ(FONTUTILS->GetTextWidthEx(f, u"abc", 2, 0, l, r), 0);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 0);
  const int32_t ab = FONTUTILS->GetTextWidth(f, u"ab", 1, 2);
  EXPECT_GT(ab, 15);
  // The start is 1-based: 2 with a count of 2 picks "ab" out of "xaby", and the neighbours add
  // nothing.
  EXPECT_EQ(FONTUTILS->GetTextWidth(f, u"xaby", 2, 2), ab);
  EXPECT_EQ(FONTUTILS->GetTextWidth(f, u"ab", 0, 99), ab);  // the copy clamps like the run time's
  // An italic "f" overhangs its advance on the right.
  FONTUTILS->GetTextWidthEx(Font(u"Times New Roman", 60, true, {fs_Italic}), u"f", 1, 1, l, r);
  EXPECT_GT(r, 0);
}

// The caret table of one layout agrees with the widths of the prefixes, in the services and in the
// base that measures every prefix apart; control characters measure as the "?" drawn for them.
TEST_F(FontServices, CaretOffsetsFromOneLayout) {
  // Leaves GetCaretOffsets to the base class, whose own version is under test, and passes the
  // measuring on to the real services so that both sides use the same font.
  class TPrefixesOnly : public TFontUtils {
   public:
    TFontSize GetFontSize(const TFontParams& f) override { return FONTUTILS->GetFontSize(f); }
    void GetUnderlineInfo(const TFontParams& f, int32_t& pos, int32_t& width) override {
      FONTUTILS->GetUnderlineInfo(f, pos, width);
    }
    int32_t GetTextWidthEx(const TFontParams& f, const std::u16string& text, int32_t start, int32_t count,
                           int32_t& l, int32_t& r) override {
      return FONTUTILS->GetTextWidthEx(f, text, start, count, l, r);
    }
    TRef<TImage> RenderText(const TFontParams&, const std::u16string&, int32_t, int32_t, TPoint&) override {
      return nullptr;
    }
  };
  const TFontParams f = Font(u"DejaVu Sans Mono", 15, true);
  const std::u16string text = u"[mono line]";
  std::vector<int32_t> x, base;
  // The added brackets move the start to 2 and show that characters outside the range do not
  // change the offsets. Eleven characters give twelve offsets, from 0 to the full width.
  FONTUTILS->GetCaretOffsets(f, u"<" + text + u">", 2, int32_t(text.size()), x);
  New<TPrefixesOnly>()->GetCaretOffsets(f, text, 1, int32_t(text.size()), base);
  ASSERT_EQ(x.size(), text.size() + 1);
  EXPECT_EQ(x, base);
  EXPECT_EQ(x[0], 0);
  for (int32_t k = 1; k <= int32_t(text.size()); ++k)
    EXPECT_EQ(x[size_t(k)], FONTUTILS->GetTextWidth(f, text, 1, k)) << k;
  FONTUTILS->GetCaretOffsets(f, u"a\u0001b", 1, 3, x);
  std::vector<int32_t> shown;
  FONTUTILS->GetCaretOffsets(f, u"a?b", 1, 3, shown);
  EXPECT_EQ(x, shown);
  EXPECT_EQ(FONTUTILS->GetTextWidth(f, u"a\u0001b", 1, 3), shown.back());
  FONTUTILS->GetCaretOffsets(f, u"abc", 5, 2, x);
  EXPECT_EQ(x, std::vector<int32_t>{0}) << "a range past the end is empty";
}

// Pieces measured from one layout of the whole have the widths they have measured alone; where the
// layout cannot promise that (kerning or a ligature across the cut, another script) the piece is
// left to be measured apart, and a right-to-left text is not measured together at all.
TEST_F(FontServices, PieceWidthsFromOneLayout) {
  const TFontParams f = Font(u"DejaVu Sans", 15, true);
  // Ends are cumulative and count UTF-16 units: in "VAT 12" the ends 3, 4, 6 mean "VAT", " " and
  // "12", and an emoji takes two units. Promised says which pieces must get a width. Kerning
  // inside a piece does no harm, as "VAT" shows; a kerned pair across a cut does.
  struct TCase {
    std::u16string Text;
    std::vector<int32_t> Ends;
    std::vector<bool> Promised;
  } cases[] = {
      {u"Some plain words", {4, 5, 10, 11, 16}, {true, true, true, true, true}},
      {u"AVATAR", {1, 2, 6}, {false, false, false}},  // A and V kern, V and A too
      {u"VAT 12", {3, 4, 6}, {true, true, true}},
      {u"office", {2, 6}, {false, false}},  // the cut splits the ffi ligature
      {u"a\u0001b c", {3, 4, 5}, {true, true, true}},
      {u"word \u0395\u03BB\u03BB\u03AC", {4, 5, 9}, {true, true, false}},
      {u"x\U0001F600\U0001F601 y", {1, 3, 5, 6, 7}, {true, true, true, true, true}},
      {u"x\U0001F600", {2, 3}, {false, false}},  // a cut inside a surrogate pair
  };
  for (const TCase& c : cases) {
    std::vector<int32_t> widths;
    ASSERT_TRUE(
        FONTUTILS->GetPieceWidths(f, u"<" + c.Text + u">", 2, int32_t(c.Text.size()), c.Ends, widths));
    ASSERT_EQ(widths.size(), c.Ends.size());
    for (size_t k = 0; k < c.Ends.size(); ++k) {
      // A negative width marks a piece to be measured apart. Since c is a reference into the
      // array, &c - cases is the case number shown on failure.
      EXPECT_EQ(widths[k] >= 0, c.Promised[k]) << &c - cases << " " << k;
      const int32_t from = k == 0 ? 0 : c.Ends[k - 1];
      if (widths[k] < 0) continue;
      // Piece ends count from 0 and GetTextWidth from 1, hence from + 1. The second piece of the
      // first case is start 5, count 1.
      EXPECT_EQ(widths[k], FONTUTILS->GetTextWidth(f, c.Text, from + 1, c.Ends[k] - from)) << k;
    }
  }
  std::vector<int32_t> widths;
  EXPECT_FALSE(FONTUTILS->GetPieceWidths(f, u"\u05E9\u05DC \u05D5", 1, 4, {2, 3, 4}, widths));
  EXPECT_FALSE(FONTUTILS->GetPieceWidths(f, u"abc", 1, 3, {1, 2}, widths))
      << "the pieces must cover the text";
  EXPECT_FALSE(FONTUTILS->GetPieceWidths(f, u"abc", 1, 3, {2, 2, 3}, widths))
      << "the pieces must not be empty";
}

TEST_F(FontServices, RenderedLines) {
  const TFontParams opaque = Font(u"Arial", 16, false);
  const TPixels empty = Render(opaque, u"");
  EXPECT_EQ(empty.W, 1);
  // Ascent plus two descents, rounded once rather than per metric.
  TRef<TFtFont> face = FtFindFont(u"Arial", false, false, false, false);
  EXPECT_EQ(empty.H, int32_t(std::nearbyint(face->Ascent(16) + 2 * face->Descent(16))));

  const TPixels q = Render(opaque, u"a?b"), tab = Render(opaque, u"a\tb"), lf = Render(opaque, u"a\nb");
  ASSERT_GT(q.W, 10);
  EXPECT_EQ(q.W, tab.W);
  for (size_t i = 0; i < q.Px.size(); ++i) {
    ASSERT_EQ(q.Px[i], tab.Px[i]);
    ASSERT_EQ(q.Px[i], lf.Px[i]);
  }
  // Opaque on its background, ink present.
  int32_t dark = 0;
  for (const TFColorA& p : q.Px) {
    ASSERT_EQ(p.A, 255);
    dark += p.R < 64;
  }
  EXPECT_GT(dark, 10);
  EXPECT_EQ(q.At(0, 0), (TFColorA{255, 255, 255, 255}));

  // Transparent: background gone, text solid.
  const TPixels t = Render(Font(u"Arial", 16, true), u"a?b");
  ASSERT_EQ(t.W, q.W);
  EXPECT_EQ(t.At(0, 0).A, 0);
  int32_t solid = 0;
  for (size_t i = 0; i < t.Px.size(); ++i) {
    // Red 0 means full coverage and red 255 none. Partly covered pixels are not checked here but
    // in the next test.
    if (q.Px[i].R == 0) {
      EXPECT_EQ(t.Px[i], (TFColorA{0, 0, 0, 255}));
      ++solid;
    }
    if (q.Px[i].R == 255) {
      EXPECT_EQ(t.Px[i].A, 0);
    }
  }
  EXPECT_GT(solid, 0);
  // The baseline lies one descent above the bottom edge: nothing of "a" below it.
  const TFontSize fs = FONTUTILS->GetFontSize(opaque);
  // The scan starts one row below Height - Descent, so the row at the baseline may still hold ink.
  // With Height 21 and Descent 3 it covers rows 19 and 20.
  for (int32_t y = fs.Height - fs.Descent + 1; y < q.H; ++y)
    for (int32_t x = 0; x < q.W; ++x) ASSERT_EQ(q.At(x, y).R, 255) << x << "," << y;
}

// A line without a background is its ink alone: every pixel the text colour, the letters' edges
// only less opaque, so they blend into whatever the line is drawn on as into its own background.
TEST_F(FontServices, ALineWithoutBackgroundIsItsInkWithTheCoverageAsAlpha) {
  const TFColor grey{90, 120, 150}, back{230, 240, 250};
  TFontParams opaque = Font(u"Arial", 16, false);
  opaque.Colors.Text = grey;
  opaque.Colors.Back = back;
  TFontParams inkOnly = opaque;
  inkOnly.Colors.Transparent = true;
  const TPixels o = Render(opaque, u"Wave"), t = Render(inkOnly, u"Wave");
  ASSERT_EQ(t.W, o.W);
  ASSERT_EQ(t.H, o.H);
  int32_t edges = 0;
  for (size_t i = 0; i < t.Px.size(); ++i) {
    const TFColorA p = t.Px[i];
    if (p.A == 0) {
      EXPECT_EQ(o.Px[i], FColorToFColorA(back, 255));
      continue;
    }
    ASSERT_EQ(FColorAToFColor(p), grey) << "pixel " << i;
    // Over its own background it gives back the opaque rendering.
    TFColorA over = FColorToFColorA(back, 255);
    DrawFColorAToFColorA(over, p);
    // Blending in 8-bit steps can round differently from the direct rendering, so one level of
    // difference is accepted.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(over[k], o.Px[i][k], 1) << "pixel " << i;
    edges += p.A < 255 ? 1 : 0;
  }
  EXPECT_GT(edges, 10);
}

TEST_F(FontServices, UnderlinedLine) {
  const TPixels u = Render(Font(u"Arial", 16, false, {fs_Underline}), u"ab");
  int32_t pos = 0, th = 0;
  FONTUTILS->GetUnderlineInfo(Font(u"Arial", 16, false), pos, th);
  EXPECT_LT(pos, 0);
  EXPECT_GE(th, 1);
  TRef<TFtFont> face = FtFindFont(u"Arial", false, false, false, false);
  // pos is negative below the baseline, so subtracting it moves down. For an image 21 high, a
  // descent of 3.4 and pos -1 this is row 21 - 3 + 1 = 19.
  const int32_t top = u.H - int32_t(std::trunc(face->Descent(16))) - pos;
  for (int32_t x = 0; x < u.W - 1; ++x) EXPECT_EQ(u.At(x, top), (TFColorA{0, 0, 0, 255})) << x;
}

TEST_F(FontServices, DefaultFontNames) {
  TFontParams def;
  FONTUTILS->GetDefFont(def);
  EXPECT_EQ(def.Name, u"default");
  EXPECT_EQ(def.Size, 12);
  EXPECT_TRUE(def.Colors.Transparent);
  TRef<TFontUtils> base = FONTUTILS;
  EXPECT_EQ(FtSystemUIFontName(), u"DejaVu Sans");
  // "default" is the system UI font, or Helvetica with a style; "Default" is a family name.
  const std::u16string text = u"Wide Text";
  // The width of a fixed text tells which font a name led to. The last check below therefore needs
  // two fonts that set this text at different widths.
  const auto width = [&](const char16_t* name, TFontStyleSet style) {
    return FONTUTILS->GetTextWidth(Font(name, 20, true, style), text, 1, int32_t(text.size()));
  };
  EXPECT_EQ(width(u"default", {}), width(u"DejaVu Sans", {}));
  EXPECT_EQ(width(u"", {}), width(u"DejaVu Sans", {}));
  EXPECT_EQ(width(u"default", {fs_Bold}), width(u"Helvetica", {fs_Bold}));
  EXPECT_NE(width(u"Default", {fs_Bold}), width(u"Helvetica", {fs_Bold}));
}

TEST(ColorToAlpha, PixelsOverAKnownBackground) {
  const TFColor white{255, 255, 255}, black{0, 0, 0};
  // Alpha is how far In has moved from Bg towards Fg. Grey 128 from white to black is 255 - 128 =
  // 127 of 255; blue 200 over black is 200 of 255. A pixel equal to the background becomes zero in
  // all four components, and its incoming alpha of 9 is dropped.
  struct TCase {
    TFColorA In;
    TFColor Bg, Fg;
    TFColorA Want;
  } cases[] = {
      {{255, 255, 255, 255}, white, black, {0, 0, 0, 0}},
      {{0, 0, 0, 255}, white, black, {0, 0, 0, 255}},
      {{128, 128, 128, 255}, white, black, {0, 0, 0, 127}},
      {{0, 0, 200, 255}, {0, 0, 0}, {0, 0, 255}, {0, 0, 255, 200}},
      {{60, 60, 60, 9}, {60, 60, 60}, {200, 0, 0}, {0, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    TFColorA p = c.In;
    ColorToAlphaOver(p, c.Bg, c.Fg);
    EXPECT_EQ(p, c.Want);
  }
}

TEST_F(FontServices, VectorizerGlyphsAndMetrics) {
  TRef<TVectorizer> v = ALLOCVECTORIZER();
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->TrueTypeCheck(Font(u"x", 1, true)));
  TRef<TTextElementEx> e = v->AllocText(DEFFONTPARAMS, u"Hx", 1, 2);
  ASSERT_EQ(e->GetGlyphCount(), 2);
  TGlyphInfo gi;
  e->GetGlyphsInfo(0, gi);
  EXPECT_EQ(gi.GlyphID.FontID, u"Arial:");
  TPath p;
  AddPathItem(p, 1, 1, pc_MoveTo);
  ASSERT_TRUE(v->GetGlyph(gi.GlyphID, p));
  float minY = 0;
  for (int32_t i = 0; i < p.Count; ++i) minY = std::min(minY, p.Items[i].Pt.Y);
  EXPECT_NEAR(minY, -gi.FontSize.Ascent, 1.0f);  // y points down: the cap height lies above
  TGlyphID space{u"Arial:", u' ', 10};
  // p still holds the outline of the first glyph, so the count of 2 shows that GetGlyph replaces
  // the path rather than adding to it.
  ASSERT_TRUE(v->GetGlyph(space, p));
  EXPECT_EQ(p.Count, 2);

  const TFontParams f = Font(u"Arial", 40, true);
  const TFontMetrics m1 = v->GetFontMetrics(f);
  int32_t pos = 0, th = 0;
  FONTUTILS->GetUnderlineInfo(f, pos, th);
  EXPECT_EQ(m1.UnderlinePos, pos);
  EXPECT_EQ(m1.UnderlineWidth, th);
  EXPECT_EQ(m1.Ascent, int32_t(std::nearbyint(0.905 * 40)));
  EXPECT_GT(m1.StrikeOutPos, 5);
  EXPECT_GT(m1.StrikeOutWidth, 0);
  g_Scale = 2.0;
  const TFontMetrics m2 = v->GetFontMetrics(f);
  FONTUTILS->GetUnderlineInfo(f, pos, th);
  // The vectorizer's figures are those of the services divided by the scale: a pos of -9 must come
  // out as -4.5.
  EXPECT_FLOAT_EQ(m2.UnderlinePos, pos / 2.0f);
  EXPECT_FLOAT_EQ(m2.UnderlineWidth, th / 2.0f);
  EXPECT_EQ(m2.Ascent, m1.Ascent);
}

TEST_F(FontServices, TextShadow) {
  TTextShadow s;
  s.SetFont(Font(u"Arial", 20, true));
  EXPECT_EQ(s.FontSize.Height, FONTUTILS->GetFontSize(Font(u"Arial", 20, true)).Height);
  s.SetColor(TFColor{10, 20, 30});
  s.SetText(u"Shadow");
  ASSERT_TRUE(s.Image);
  const TPixels plain = Render(Font(u"Arial", 20, true, {}), u"Shadow");
  TBitmap* b = s.Image->GetOriginalBitmap();
  EXPECT_EQ(b->Width, plain.W + 8);
  EXPECT_EQ(b->Height, plain.H + 8);
  EXPECT_EQ(s.Offset.X, -3);
  EXPECT_EQ(s.Offset.Y, -5);
  EXPECT_EQ(s.TextWidth, FONTUTILS->GetTextWidth(Font(u"Arial", 20, true), u"Shadow", 1, 6));
  std::vector<TFColorA> row(b->Width);
  b->GetPixels32(row, 0, 0, b->Height / 2, b->Width);
  int32_t inked = 0;
  for (const TFColorA& p : row) {
    // Checked at alpha 0 too: the whole row has the shadow's colour, and alpha alone tells where
    // the ink is.
    EXPECT_EQ(p.Color(), (TFColor{10, 20, 30}));
    inked += p.A > 0;
  }
  EXPECT_GT(inked, 0);
  s.SetDouble(true);
  EXPECT_EQ(s.Offset.X, -2);
  EXPECT_EQ(s.Offset.Y, -6);
  const TPoint c = s.GetCenterOffs(TRect{0, 0, 200, 100});
  // Centring goes by the text width, not by the wider image: a TextWidth of 60 gives -2 + 70 = 68.
  EXPECT_EQ(c.X, -2 + (200 - s.TextWidth) / 2);
  s.Free();
  EXPECT_FALSE(s.Image);
  EXPECT_EQ(s.FontSize.Height, 0);

  // Without services nothing is rendered.
  TRef<TFontUtils> saved = FONTUTILS;
  // saved keeps the services alive while the global is empty. Use EXPECT until it is restored: a
  // failing ASSERT would return early and leave later tests without services.
  FONTUTILS = nullptr;
  TPoint off{3, 3};
  EXPECT_FALSE(RenderText(Font(u"Arial", 20, true), u"x", 1, 1, off));
  EXPECT_EQ(off.X, 0);
  TTextShadow none;
  none.SetText(u"x");
  EXPECT_FALSE(none.Image);
  FONTUTILS = saved;
}

}  // namespace
}  // namespace orv
