/*
 * Tests the conversion of text settings and lines to and from the colon-separated long and short
 * idents. A long ident carries the layout settings and the text, a short one keeps font name,
 * style and text. The tests write idents, read them back into preset parameters and check which
 * values are replaced, defaulted or kept. They also cover the marks around upper case letters, the
 * style lists and the quoted form of lines.
 */
#include "text/qxTextIdentParser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestStrings.h"

namespace orv {
namespace {

TRef<TStringList> List(const std::vector<std::u16string>& lines) {
  TRef<TStringList> l = New<TStringList>();
  for (const auto& s : lines) l->Add(s);
  return l;
}

std::vector<std::u16string> Items(IStrings* l) {
  std::vector<std::u16string> r;
  for (int32_t i = 0; i < l->GetCount(); ++i) r.push_back(l->GetString(i));
  return r;
}

TFontStyleSet Styles(std::initializer_list<TFontStyle> s) {
  // The braces start the set empty, so that it holds just the styles included below.
  TFontStyleSet r{};
  for (TFontStyle f : s) r.Include(f);
  return r;
}

TEST(TextIdents, DefaultParamsWriteTheDocumentedIdent) {
  TRef<TStringList> lines = List({u"Text"});
  const std::u16string ident = TxtParamsToString(lines.Get(), DEFTEXTPARAMS, TTextTransformParams{false});
  // The fields are name, scale, shift X, shift Y, style, alignment, zoom, line spacing, per-glyph
  // flag and quoted text. An empty style still keeps its place, hence the two colons in a row.
  EXPECT_EQ(test::Utf8(ident), "Text: Arial:1:0:0::1:1:0:0:\"Text\"");
  EXPECT_EQ(test::Utf8(LongIdentToShortIdent(ident)), "VectTxt2: Arial::\"Text\"");
}

TEST(TextIdents, EveryFieldRoundTrips) {
  TTextParams p = DEFTEXTPARAMS;
  p.FontName = u"DejaVu Sans";
  p.Scale = 2.5;
  p.Shift = TFloatPoint{1.5f, -3.25f};
  p.Style = Styles({fs_Bold, fs_Underline});
  p.Align = ta_Right;
  p.Zoom = 0.125;
  p.LineSpacing = 40;
  TRef<TStringList> lines = List({u"one: two", u"three \"quoted\"", u""});
  // The trailing empty line matters: it makes the quoted text end in a line break, and reading
  // must turn that back into a third line.
  const std::u16string ident = TxtParamsToString(lines.Get(), p, TTextTransformParams{true});
  EXPECT_EQ(
      test::Utf8(ident),
      "Text: DejaVu Sans:2.5:1.5:-3.25:Bold,Underline:2:0.125:40:1:\"one: two\r\nthree \"quoted\"\r\n\"");

  TTextParams q = DEFTEXTPARAMS;
  q.Color = TFColorA{1, 2, 3, 4};  // not part of the ident: the preset value stays
  // Set opposite to the written flag, so a true value below can only come from the ident.
  TTextTransformParams t{false};
  TRef<TStringList> back = New<TStringList>();
  StringToTextParams(ident, back.Get(), q, t);
  EXPECT_EQ(q.FontName, p.FontName);
  EXPECT_DOUBLE_EQ(q.Scale, 2.5);
  EXPECT_FLOAT_EQ(q.Shift.X, 1.5f);
  EXPECT_FLOAT_EQ(q.Shift.Y, -3.25f);
  EXPECT_EQ(q.Style, p.Style);
  EXPECT_EQ(q.Align, ta_Right);
  EXPECT_DOUBLE_EQ(q.Zoom, 0.125);
  EXPECT_EQ(q.LineSpacing, 40);
  EXPECT_TRUE(t.PerGlyph);
  EXPECT_EQ(q.Color, (TFColorA{1, 2, 3, 4}));
  // The last line is empty: a text ending in a line end has a last, empty line.
  EXPECT_EQ(Items(back.Get()), (std::vector<std::u16string>{u"one: two", u"three \"quoted\"", u""}));
}

TEST(TextIdents, TextWithColonsReadsBackWhole) {
  TTextParams p = DEFTEXTPARAMS;
  TTextTransformParams t;
  TRef<TStringList> lines = New<TStringList>();
  StringToTextParams(u"Text: Arial:1:0:0::1:1:0:0:\"12:30:00 a:b\"", lines.Get(), p, t);
  // The text is the tenth and last field and takes the rest of the ident, so colons inside it do
  // not split it.
  EXPECT_EQ(Items(lines.Get()), (std::vector<std::u16string>{u"12:30:00 a:b"}));
}

// A field that is no number takes its default; the other fields are read as written.
TEST(TextIdents, BadNumbersTakeTheirDefaults) {
  struct TCase {
    std::u16string Ident;
    double Scale;
    float ShiftX;
    TTextAlign Align;
    double Zoom;
    int32_t LineSpacing;
  };
  // An empty field counts as no number, and so does "1,5", because a comma is not a decimal point.
  // "right" is not accepted as an alignment: the field holds a number, and the default is 1, the
  // centre.
  const std::vector<TCase> cases = {
      {u"Text: A:abc:5:6:Bold:2:3:50:0:\"x\"", 1.0, 5, ta_Right, 3, 50},
      {u"Text: A:2:x1:6:Bold:2:3:50:0:\"x\"", 2.0, 0, ta_Right, 3, 50},
      {u"Text: A:2:5:6:Bold:right:3:50:0:\"x\"", 2.0, 5, ta_Center, 3, 50},
      {u"Text: A:2:5:6:Bold:0:1,5:50:0:\"x\"", 2.0, 5, ta_Left, 1, 50},
      {u"Text: A:2:5:6:Bold:0:3:wide:0:\"x\"", 2.0, 5, ta_Left, 3, 0},
      {u"Text: A::5:6:Bold:0:3:50:0:\"x\"", 1.0, 5, ta_Left, 3, 50},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(test::Utf8(c.Ident));
    TTextParams p = DEFTEXTPARAMS;
    // The presets of 7 differ from the defaults. A result of 1 or 0 therefore shows that a bad
    // field takes the default and does not just leave the preset alone.
    p.Scale = 7;
    p.Zoom = 7;
    p.LineSpacing = 7;
    TTextTransformParams t;
    TRef<TStringList> lines = New<TStringList>();
    StringToTextParams(c.Ident, lines.Get(), p, t);
    EXPECT_EQ(test::Utf8(p.FontName), "A");
    EXPECT_DOUBLE_EQ(p.Scale, c.Scale);
    EXPECT_FLOAT_EQ(p.Shift.X, c.ShiftX);
    EXPECT_FLOAT_EQ(p.Shift.Y, 6);
    EXPECT_EQ(p.Style, Styles({fs_Bold}));
    EXPECT_EQ(p.Align, c.Align);
    EXPECT_DOUBLE_EQ(p.Zoom, c.Zoom);
    EXPECT_EQ(p.LineSpacing, c.LineSpacing);
    EXPECT_EQ(Items(lines.Get()), std::vector<std::u16string>{u"x"});
  }
}

TEST(TextIdents, AbsentFieldsKeepThePresetAndOnlyOneMeansPerGlyph) {
  TTextParams p = DEFTEXTPARAMS;
  p.Zoom = 4;
  p.Style = Styles({fs_Italic});
  TTextTransformParams t{true};
  TRef<TStringList> lines = New<TStringList>();
  // The ident ends after the scale. Unlike a bad or empty number, a field that is absent leaves
  // its preset untouched, so zoom 4, italic and the per-glyph flag survive, and no line is added.
  StringToTextParams(u"Text: Verdana:3", lines.Get(), p, t);
  EXPECT_EQ(test::Utf8(p.FontName), "Verdana");
  EXPECT_DOUBLE_EQ(p.Scale, 3);
  EXPECT_DOUBLE_EQ(p.Zoom, 4);
  EXPECT_EQ(p.Style, Styles({fs_Italic}));
  EXPECT_TRUE(t.PerGlyph);
  EXPECT_EQ(lines->GetCount(), 0);

  for (const auto& [field, perGlyph] : std::vector<std::pair<std::u16string, bool>>{
           {u"1", true}, {u"0", false}, {u"01", false}, {u"true", false}, {u"", false}}) {
    // Presets the opposite of what is expected, so the field itself must decide the flag, even
    // when it is empty.
    TTextTransformParams tt{!perGlyph};
    StringToTextParams(u"Text: A:1:0:0::1:1:0:" + field + u":\"x\"", lines.Get(), p, tt);
    EXPECT_EQ(tt.PerGlyph, perGlyph) << test::Utf8(field);
  }
}

TEST(TextIdents, ShortIdentRoundTripsNameStyleAndLines) {
  TFontParams f = DEFFONTPARAMS;
  f.Name = u"Liberation Serif";
  f.Style = Styles({fs_Italic, fs_StrikeOut});
  TRef<TStringList> lines = List({u"a:b", u"c"});
  const std::u16string s = TextParamsToShortIdent2(lines.Get(), f);
  EXPECT_EQ(test::Utf8(s), "VectTxt2: Liberation Serif:Italic,StrikeOut:\"a:b\r\nc\"");
  TFontParams g = DEFFONTPARAMS;
  // The short ident has no size field, so this preset must come back unchanged.
  g.Size = 33;
  TRef<TStringList> back = New<TStringList>();
  ShortIdentToTextParams(s, back.Get(), g);
  EXPECT_EQ(g.Name, f.Name);
  EXPECT_EQ(g.Style, f.Style);
  EXPECT_EQ(g.Size, 33);
  EXPECT_EQ(Items(back.Get()), (std::vector<std::u16string>{u"a:b", u"c"}));
}

TEST(TextIdents, LongToShortKeepsCaseMarksAndNeedsNoLaterFields) {
  EXPECT_EQ(test::Utf8(LongIdentToShortIdent(u"Text: Arial:2:0:0:Bold:1:1:0:1:\"<H>ello <<x>>\"")),
            "VectTxt2: Arial:Bold:\"<H>ello <<x>>\"");
  EXPECT_EQ(test::Utf8(LongIdentToShortIdent(u"Text: Arial")), "VectTxt2: Arial::");
  // Both separators are written even when there is nothing to put between them.
  EXPECT_EQ(test::Utf8(LongIdentToShortIdent(u"")), "VectTxt2: ::");
}

TEST(TextIdents, CaseMarksRoundTrip) {
  // A run of capitals is wrapped in one pair of marks and a literal mark is doubled. In "Hello
  // <World>" the "<" becomes "<<" and W becomes "<W>", which together read "<<<W>"; the closing
  // ">" becomes ">>".
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"Hello <World>", u"<H>ello <<<W>orld>>"},
      {u"ABC", u"<ABC>"},
      {u"abc", u"abc"},
      {u"", u""},
      {u"A<", u"<A><<"},
      {u"a>>B", u"a>>>><B>"},
      {u"ÄÖü 1X", u"<ÄÖ>ü 1<X>"},
  };
  for (const auto& [plain, marked] : cases) {
    TRef<TStringList> in = List({plain});
    TRef<TStringList> out = MarkUpperCase(in.Get());
    // Even an empty line must yield one output line; the check also guards the access to index 0.
    ASSERT_EQ(out->GetCount(), 1);
    EXPECT_EQ(test::Utf8(out->GetString(0)), test::Utf8(marked));
    EXPECT_EQ(test::Utf8(UnMarkUpperCase(marked)), test::Utf8(plain));
  }
  // The temporary list lives until the end of the full expression, so the raw pointer stays valid
  // during the call.
  TRef<TStringList> two = MarkUpperCase(List({u"Ab", u"cD"}).Get());
  EXPECT_EQ(Items(two.Get()), (std::vector<std::u16string>{u"<A>b", u"c<D>"}));
}

TEST(TextIdents, UnmarkingLooseMarks) {
  // An opening mark without a partner is dropped before a letter but kept at the end of the text.
  // A closing mark outside a run stays as it is, and an empty pair vanishes.
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"<abc", u"abc"}, {u"x<", u"x<"}, {u">", u">"}, {u"a>b", u"a>b"}, {u"<>x", u"x"}, {u"<<>>", u"<>"},
  };
  for (const auto& [marked, plain] : cases)
    EXPECT_EQ(test::Utf8(UnMarkUpperCase(marked)), test::Utf8(plain)) << test::Utf8(marked);
}

TEST(TextIdents, FontStyles) {
  // Words must match exactly, including case and blanks: " Italic" after a comma and "Underline "
  // are ignored. Unknown or empty words do not end the list, and the order of the words does not
  // matter.
  const std::vector<std::pair<std::u16string, TFontStyleSet>> cases = {
      {u"Bold, Italic", Styles({fs_Bold})},
      {u"Bold,Italic,Underline,StrikeOut", Styles({fs_Bold, fs_Italic, fs_Underline, fs_StrikeOut})},
      {u"bold", Styles({})},
      {u"", Styles({})},
      {u"Italic,,X,Underline ", Styles({fs_Italic})},
      {u"StrikeOut,Bold", Styles({fs_Bold, fs_StrikeOut})},
  };
  for (const auto& [text, style] : cases) EXPECT_EQ(StringToFontStyle(text), style) << test::Utf8(text);

  EXPECT_EQ(test::Utf8(ToStyle(Styles({fs_StrikeOut, fs_Bold, fs_Underline}))), "Bold,Underline,StrikeOut");
  EXPECT_EQ(test::Utf8(ToStyle(Styles({}))), "");
  EXPECT_EQ(test::Utf8(GenerateFontID(u"Arial", Styles({fs_Bold, fs_Italic}))), "Arial:Bold,Italic");
  EXPECT_EQ(test::Utf8(GenerateFontID(u"Arial", Styles({}))), "Arial:");

  TTextParams p = DEFTEXTPARAMS;
  p.FontName = u"Verdana";
  p.Style = Styles({fs_Italic});
  const TFontParams f = TextParamsToFontParams(p);
  EXPECT_EQ(f.Name, u"Verdana");
  EXPECT_EQ(f.Style, Styles({fs_Italic}));
  // The conversion takes name and style from the text parameters; the size is that of the default
  // font.
  EXPECT_EQ(f.Size, DEFFONTPARAMS.Size);
}

TEST(TextIdents, QuotedLines) {
  // One outer pair of quotes is removed, and quotes inside stay. A lone quote is no pair and is
  // kept as text. CR LF, LF and CR each end a line once, while an empty pair gives no line at all.
  const std::vector<std::pair<std::u16string, std::vector<std::u16string>>> cases = {
      {u"\"", {u"\""}},     {u"\"a\r\nb\"", {u"a", u"b"}}, {u"\"a\nb\rc\"", {u"a", u"b", u"c"}},
      {u"\"\"", {}},        {u"\"a\"b\"", {u"a\"b"}},      {u"plain", {u"plain"}},
      {u"\"ü€\"", {u"ü€"}},
  };
  for (const auto& [text, lines] : cases) {
    TRef<TStringList> l = New<TStringList>();
    // A line already present shows that Str2Strings appends to the list.
    l->Add(u"kept");
    Str2Strings(text, l.Get());
    std::vector<std::u16string> want{u"kept"};
    want.insert(want.end(), lines.begin(), lines.end());
    EXPECT_EQ(Items(l.Get()), want) << test::Utf8(text);
  }
  EXPECT_EQ(test::Utf8(Strings2Str(List({u"a", u"b"}).Get())), "\"a\r\nb\"");
  EXPECT_EQ(test::Utf8(Strings2Str(List({}).Get())), "\"\"");
}

}  // namespace
}  // namespace orv
