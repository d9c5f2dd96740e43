/*
 * Checks that a text element renders its run picture and takes its measurements once, then answers
 * from what it kept. The cases that count work install the test fonts, then a counting scope, and
 * only then make an element, so that its requests pass through the counters. They repeat a call or
 * change the element's own font between calls, and the counters tell whether new work was done.
 * Other cases cover caret clamping, partial copies, the rendered pixels and missing font services.
 */
#include "toolkit/qxImageTextElement.h"

#include <gtest/gtest.h>

#include "testsupport/GoldenPicture.h"
#include "toolkit/tests/ToolkitTestSupport.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv {
namespace {

using test::TCountingFontsScope;

// Starts from the default font, so fields not set here keep its values. FONTUTILS must be set
// before the call.
TFontParams UiFont(const TFColor& text = TFColor{0, 0, 0}) {
  TFontParams f;
  FONTUTILS->GetDefFont(f);
  f.Name = u"DejaVu Sans";
  f.Size = 12;
  f.Colors = FontColors(text, TFColor{255, 255, 255}, false);
  return f;
}

// Text positions count from 1, so 1 and the full length take the whole text. The cast gives null
// when no element was made.
TRef<TImageTextElement> Element(const std::u16string& text, const TFontParams& font) {
  TRef<TTextElement> e =
      qxImageTextElement::AllocImageTextElement(text, 1, int32_t(text.size()), font, rdoNone);
  return TRef<TImageTextElement>(dynamic_cast<TImageTextElement*>(e.Get()));
}

TEST(ImageTextElement, EmptyTextHasNoRunAndNoPicture) {
  test::UseTestFonts();
  TCountingFontsScope fonts;
  TRef<TImageTextElement> e = Element(u"", UiFont());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetRunsCount(), 0);
  // Starts away from zero to show that the origin is reset even when there is no picture.
  TPoint origin{7, 7};
  EXPECT_EQ(e->GetRunImage(0, origin), nullptr);
  EXPECT_EQ(origin, (TPoint{0, 0}));
  EXPECT_EQ(fonts.Fonts->Renders, 0);
}

TEST(ImageTextElement, KeepsTheThreeColourSetsUsedLast) {
  test::UseTestFonts();
  TCountingFontsScope fonts;
  TFontParams font = UiFont();
  TRef<TImageTextElement> e = Element(u"Play", font);
  const TFColor inks[4] = {{0, 0, 0}, {0, 0, 200}, {0, 150, 0}, {90, 90, 90}};
  TPoint origin{};
  // Changes the font inside the element, so the colours must be compared at each request and not
  // just when the element is made.
  auto drawIn = [&](int i) {
    e->Font.Colors.Text = inks[i];
    return e->GetRunImage(0, origin);
  };
  TImage* first = drawIn(0);
  ASSERT_NE(first, nullptr);
  for (int i = 1; i < 4; ++i) ASSERT_NE(drawIn(i), nullptr);
  EXPECT_EQ(fonts.Fonts->Renders, 4);
  EXPECT_EQ(e->GroupCount, 3);
  // The last three stay: asking for them again renders nothing.
  drawIn(2);
  drawIn(3);
  // After 2, 3, 1 the set used longest ago is 2, so the next new colour evicts that one.
  drawIn(1);
  EXPECT_EQ(fonts.Fonts->Renders, 4);
  // The first was used longest ago and went.
  drawIn(0);
  EXPECT_EQ(fonts.Fonts->Renders, 5);
  EXPECT_EQ(e->GroupCount, 3);
  // Its return pushed out the one used longest ago since (2), not the newest.
  drawIn(1);
  drawIn(3);
  EXPECT_EQ(fonts.Fonts->Renders, 5);
  // 1 and 3 were just used again, so this render evicts 0.
  drawIn(2);
  EXPECT_EQ(fonts.Fonts->Renders, 6);
}

TEST(ImageTextElement, TransparentFontsIgnoreTheBackgroundWhenComparing) {
  test::UseTestFonts();
  TCountingFontsScope fonts;
  TFontParams font = UiFont();
  font.Colors.Transparent = true;
  TRef<TImageTextElement> e = Element(u"Ok", font);
  TPoint origin{};
  e->GetRunImage(0, origin);
  e->Font.Colors.Back = TFColor{1, 2, 3};
  e->GetRunImage(0, origin);
  EXPECT_EQ(fonts.Fonts->Renders, 1);
}

TEST(ImageTextElement, CaretIndexIsClampedToTheText) {
  test::UseTestFonts();
  TRef<TImageTextElement> e = Element(u"Slides", UiFont());
  const TCaretPos at0 = e->GetCaretPos(0);
  const TCaretPos below = e->GetCaretPos(-3);
  EXPECT_EQ(below.Before, at0.Before);
  EXPECT_EQ(below.After, at0.After);
  EXPECT_EQ(at0.Before, 0);
  const TCaretPos beyond = e->GetCaretPos(40);
  const TCaretPos last = e->GetCaretPos(6);
  EXPECT_EQ(beyond.Before, last.Before);
  EXPECT_EQ(beyond.After, last.After);
  // A caret index gives both edges of one character: index 6 ends after six characters and begins
  // after five.
  EXPECT_EQ(last.After, FONTUTILS->GetTextWidth(e->Font, u"Slides", 1, 6));
  EXPECT_EQ(last.Before, FONTUTILS->GetTextWidth(e->Font, u"Slides", 1, 5));
  EXPECT_GT(last.After, last.Before);
  EXPECT_FALSE(e->GetLigature(2));
}

TEST(ImageTextElement, MeasurementsAreMadeOnce) {
  test::UseTestFonts();
  TCountingFontsScope fonts;
  TFontParams font = UiFont();
  font.Name = u"DejaVu Serif";
  font.Style = {fs_Italic};
  font.Size = 30;
  TRef<TImageTextElement> e = Element(u"fjord", font);
  int32_t e1 = 0, e2 = 0;
  // Measures through Real, past the counter, so that the single count expected below belongs to
  // the element alone.
  const int32_t total = fonts.Fonts->Real->GetTextWidthEx(font, u"fjord", 1, 5, e1, e2);
  const TTextSize s = e->GetTextSize();
  EXPECT_EQ(s.Left, e1);
  // The parts add up to the advance: with a total of 70, e1 of -2 and e2 of 3, Width is 69.
  EXPECT_EQ(s.Width, total - e1 - e2);
  EXPECT_EQ(s.Right, e2);
  EXPECT_EQ(s.Advance, total);
  e->GetTextSize();
  EXPECT_EQ(e->GetTextWidth(), total);
  EXPECT_EQ(fonts.Fonts->WidthsEx, 1);

  const TFontSize fs = e->GetFontSize();
  e->GetFontSize();
  EXPECT_EQ(fonts.Fonts->FontSizes, 1);
  EXPECT_GT(fs.Height, 0);
  EXPECT_EQ(e->GetUnderlineWidth(), e->UnderlineWidth);
  e->GetUnderlinePos();
  EXPECT_EQ(fonts.Fonts->Underlines, 1);
  EXPECT_GT(e->UnderlineWidth, 0);
}

TEST(ImageTextElement, CopiesPartsWithTheSameFont) {
  test::UseTestFonts();
  TFontParams font = UiFont(TFColor{0, 0, 255});
  TRef<TImageTextElement> e = Element(u"Orvandel", font);
  // Counting from 1, the third character is v, and four from there give "vand".
  TRef<TTextElement> part = e->Copy(3, 4);
  auto* copy = dynamic_cast<TImageTextElement*>(part.Get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Text, u"vand");
  EXPECT_EQ(copy->Length, 4);
  EXPECT_TRUE(IsFontEqual(copy->Font, font));
  // A start or count beyond the text takes what there is.
  TRef<TTextElement> tail = e->Copy(7, 10);
  EXPECT_EQ(static_cast<TImageTextElement*>(tail.Get())->Text, u"el");
}

TEST(ImageTextElement, RenderingShowsTheTextInItsColours) {
  test::UseTestFonts();
  TFontParams font = UiFont(TFColor{0, 0, 160});  // dark red on white
  font.Size = 20;
  TRef<TImageTextElement> e = Element(u"Hi", font);
  TPoint origin{};
  TImage* image = e->GetRunImage(0, origin);
  ASSERT_NE(image, nullptr);
  TRef<TDirectBitmap> px = test::StraightPixels(image);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px->Width, e->GetTextWidth());
  EXPECT_TRUE(test::MatchesReference(px.Get(), "text_element_hi.png", test::TPictureCompare{2, 0, false}));
  int inked = 0;
  for (int32_t y = 0; y < px->Height; ++y)
    for (int32_t x = 0; x < px->Width; ++x) {
      const TFColorA c = test::Px(px.Get(), x, y);
      // Full ink has red 160 and passes. An edge pixel a quarter white has green near 64 and is
      // not counted.
      if (c.R > 150 && c.G < 40 && c.B < 40) ++inked;
      EXPECT_GE(c.R, c.G) << "only red ink and white paper";
    }
  EXPECT_GT(inked, 20);
}

TEST(ImageTextElement, NothingWithoutFontServices) {
  // This reference keeps the services alive while the global is null. They must be put back, since
  // later tests in the process use them.
  TRef<TFontUtils> saved = FONTUTILS;
  FONTUTILS = nullptr;
  TFontParams font;
  EXPECT_EQ(qxImageTextElement::AllocImageTextElement(u"x", 1, 1, font, rdoNone), nullptr);
  const TFontSize s = qxImageTextElement::GetFontSize(font);
  EXPECT_EQ(s.Height, 0);
  EXPECT_EQ(s.Ascent, 0);
  FONTUTILS = saved;
}

}  // namespace
}  // namespace orv
