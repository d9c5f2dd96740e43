// Where the paragraph shows its characters: rectangles of characters in left-to-right and
// right-to-left runs, the character under a point (line ends of wrapped lines, the edge between
// runs of both directions, alignment) and painting with the selection, read back from the window.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "textedit/qxFrameMemo.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

const std::u16string kArabic = u"\u0643\u062A\u0627\u0628";  // four letters, no ligature
const std::u16string kHebrew = u"\u05E9\u05DC\u05D5\u05DD";  // four letters

class ParagraphGeometryTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(400, 120, false);
  }
  void TearDown() override {
    FPara = nullptr;
    TControlWindowTest::TearDown();
  }
  TFrameMultiline* Make(const std::u16string& text, int32_t width, bool wrap,
                        const std::u16string& face = u"DejaVu Sans Mono") {
    FPara = New<TFrameMultiline>(Root()->AddFrame());
    TFontParams font = FPara->Font;
    font.Name = face;
    font.Size = 16;
    FPara->SetFont(font);
    FPara->SetWordWrap(wrap);
    FPara->SetBoundsRect(TRect{kLeft, kTop, kLeft + width, kTop + 80});
    FPara->SetSelected(0, 0);
    FPara->InDel(text);
    FPara->SetSelected(0, 0);
    return FPara.Get();
  }
  int32_t W(const std::u16string& s) {
    TRef<TTextElement> e = FPara->fFrame->AllocText(s, 1, int32_t(s.size()), FPara->Font, rdoNone);
    return e->GetTextWidth();
  }
  // The offset under a point of the paragraph's own coordinates.
  int32_t At(int32_t x, int32_t y, bool* atLineEnd = nullptr) {
    int32_t offset = -1;
    bool end = false;
    EXPECT_TRUE(FPara->GetCharAtMouseEx(FPara->ClientToAbsolute(x, y), offset, end));
    if (atLineEnd) *atLineEnd = end;
    return offset;
  }

  static constexpr int32_t kLeft = 20, kTop = 10;
  TRef<TFrameMultiline> FPara;
};

TEST_F(ParagraphGeometryTest, CharacterRectanglesOfBothDirections) {
  Make(u"aa bb", 4 * 10, true);
  const int32_t cw = W(u"m");
  FPara->SetBoundsRect(TRect{kLeft, kTop, kLeft + 4 * cw, kTop + 80});
  ASSERT_EQ(FPara->LineCount, 2);
  const int32_t h = FPara->GetLineHeight();
  // The caret at the paragraph's end: a zero-width rectangle after "bb" on the second line.
  const TRect end = FPara->CharRect(6);
  EXPECT_EQ(end, (TRect{W(u"bb"), h, W(u"bb"), 2 * h}));
  EXPECT_EQ(FPara->CharRect(2), (TRect{W(u"a"), 0, W(u"aa"), h}));
  EXPECT_EQ(FPara->CharRect(4), (TRect{0, h, W(u"b"), 2 * h}));
  EXPECT_EQ(FPara->CharRect(0), (TRect{0, 0, 0, 0}));
  EXPECT_EQ(FPara->CharRect(7), (TRect{0, 0, 0, 0}));

  // Right to left: the first letter stands rightmost, every rectangle has Left <= Right.
  Make(kArabic, 300, true);
  TRect previous{};
  for (int32_t i = 1; i <= 4; ++i) {
    const TRect r = FPara->CharRect(i);
    EXPECT_LT(r.Left, r.Right) << i;
    if (i > 1) {
      EXPECT_LE(r.Right, previous.Left + 1) << i;
    }
    previous = r;
  }
  EXPECT_EQ(FPara->CharRect(1).Right, FPara->GetRequiredWidth());
  EXPECT_EQ(FPara->CharRect(5).Left, 0);  // after the last letter: the left end
  EXPECT_TRUE(FPara->IsArabic(0));
  Make(u"ab" + kHebrew, 300, true);
  EXPECT_FALSE(FPara->IsArabic(0));
  EXPECT_TRUE(FPara->IsArabic(1));
  EXPECT_FALSE(FPara->IsArabic(2));
}

TEST_F(ParagraphGeometryTest, WithoutWordWrapTheCaretIsNotClampedToTheWidth) {
  Make(u"abcdefghijklmnop", 50, false);
  const TRect end = FPara->CharRect(17);
  EXPECT_EQ(end.Left, W(u"abcdefghijklmnop"));
  EXPECT_GT(end.Left, 50);
  FPara->SetWordWrap(true);
  EXPECT_LE(FPara->CharRect(17).Left, 50);
}

TEST_F(ParagraphGeometryTest, PointRightOfAWrappedLineIsItsEnd) {
  Make(u"aa bb", 40, true);
  const int32_t cw = W(u"m");
  FPara->SetBoundsRect(TRect{kLeft, kTop, kLeft + 4 * cw, kTop + 80});
  const int32_t h = FPara->GetLineHeight();
  bool atEnd = false;
  EXPECT_EQ(At(4 * cw - 1, h / 2, &atEnd), 3);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(At(4 * cw - 1, h + h / 2, &atEnd), 5);
  EXPECT_FALSE(atEnd);
  struct Row {
    int32_t x, y, offset;
  } rows[] = {
      {0, 1, 0},              // before the first character
      {W(u"a") - 1, 1, 1},    // the second half of "a"
      {1, h + 1, 3},          // the second line starts at "bb"
      {W(u"b") + 1, 500, 4},  // below the control: the last line
      {-30, -30, 0},          // above and left: the first line's start
  };
  for (const Row& r : rows) EXPECT_EQ(At(r.x, r.y), r.offset) << r.x << "," << r.y;
}

TEST_F(ParagraphGeometryTest, EdgeBetweenRunsOfBothDirections) {
  Make(u"abc" + kArabic + u"def", 300, true, u"DejaVu Sans");
  ASSERT_EQ(FPara->RunCount, 3);
  const int32_t latin = FPara->Runs[0].Width, arabic = FPara->Runs[1].Width;
  // On the shared edge the run first in visual order wins: after "c".
  EXPECT_EQ(At(latin, 2), 3);
  // Just inside the Arabic run at its left: after its last letter.
  EXPECT_EQ(At(latin + 1, 2), 7);
  // Just inside at its right: before its first letter.
  EXPECT_EQ(At(latin + arabic - 1, 2), 3);
  // Past the line: after "f".
  EXPECT_EQ(At(latin + arabic + FPara->Runs[2].Width + 40, 2), 10);
  // The rectangles agree with the hit test.
  EXPECT_EQ(FPara->CharRect(4).Right, latin + arabic);
  EXPECT_EQ(FPara->CharRect(7).Left, latin);
  EXPECT_EQ(FPara->CharRect(8).Left, latin + arabic);
}

TEST_F(ParagraphGeometryTest, AlignmentMovesLinesForHitTestsAndRectangles) {
  Make(u"abc", 200, true);
  const int32_t w = W(u"abc");
  FPara->SetHAlign(ha_Right);
  EXPECT_EQ(FPara->CharRect(1).Left, 200 - w);
  EXPECT_EQ(At(200 - w + 1, 2), 0);
  EXPECT_EQ(At(199, 2), 3);
  FPara->SetHAlign(ha_Center);
  EXPECT_EQ(FPara->CharRect(1).Left, (200 - w) / 2);
  EXPECT_EQ(At((200 - w) / 2 + w - 1, 2), 3);
}

class ParagraphPaintTest : public ParagraphGeometryTest {
 protected:
  // The columns of the paragraph's first line whose middle row shows the colour.
  std::vector<int32_t> ColumnsOf(TSysBitmap* frame, const TFColorA& colour, int32_t y) {
    std::vector<int32_t> xs;
    for (int32_t x = 0; x < 300; ++x)
      if (test::PixelAt(frame, kLeft + x, kTop + y) == colour) xs.push_back(x);
    return xs;
  }
};

TEST_F(ParagraphPaintTest, SelectionAcrossTwoRunsPaintsOnlyItsMiddle) {
  Make(u"abcd" + kHebrew, 300, true, u"DejaVu Sans");
  // From the middle of the Latin run to the middle of the Hebrew one: "cd" and its first two letters.
  FPara->SetSelected(3, 4);
  ASSERT_EQ(FPara->SelLast, 7);
  TRef<TSysBitmap> frame = PaintAndKeep("paragraph_selection.png");
  ASSERT_NE(frame, nullptr);
  const TFColorA sel = Styles()->SelFone;
  const int32_t ab = W(u"ab"), abcd = FPara->Runs[0].Width, hebrew = FPara->Runs[1].Width;
  const int32_t firstTwo = W(kHebrew.substr(0, 2));
  // The top row of the line lies above every glyph: only backgrounds show there.
  const std::vector<int32_t> xs = ColumnsOf(frame.Get(), sel, 1);
  ASSERT_FALSE(xs.empty());
  int32_t inLatin = 0, inHebrew = 0;
  for (int32_t x : xs) {
    const bool latinPart = x >= ab && x < abcd;
    const bool hebrewPart = x >= abcd + hebrew - firstTwo - 1 && x < abcd + hebrew;
    EXPECT_TRUE(latinPart || hebrewPart) << "selection colour at column " << x;
    inLatin += latinPart ? 1 : 0;
    inHebrew += hebrewPart ? 1 : 0;
  }
  EXPECT_GE(inLatin, abcd - ab - 1);
  EXPECT_GE(inHebrew, firstTwo - 2);
  // The selected letters show in the selection's ink.
  int32_t selInk = 0;
  const TFColorA ink{Styles()->SelFont.Colors.Text.B, Styles()->SelFont.Colors.Text.G,
                     Styles()->SelFont.Colors.Text.R, 255};
  for (int32_t y = 0; y < FPara->GetLineHeight(); ++y)
    for (int32_t x = ab; x < abcd; ++x)
      selInk += test::PixelAt(frame.Get(), kLeft + x, kTop + y) == ink ? 1 : 0;
  EXPECT_GT(selInk, 5);
  // The whole line as drawn.
  EXPECT_TRUE(
      test::MatchesReference(test::CropBgra(frame.Get(), kLeft, kTop, 300, FPara->GetLineHeight()).Get(),
                             "paragraph_selection.png"));
}

TEST_F(ParagraphPaintTest, SelectionPastTheEndFillsTheWholeParagraph) {
  Make(u"ab", 100, true);
  FPara->SelStart = 1;
  FPara->SelLast = 4;  // the paragraph break after it is selected too
  TRef<TSysBitmap> frame = PaintAndKeep("paragraph_break_selected.png");
  ASSERT_NE(frame, nullptr);
  const TFColorA sel = Styles()->SelFone;
  EXPECT_EQ(test::PixelAt(frame.Get(), kLeft + 90, kTop + 70), sel);
  EXPECT_EQ(test::PixelAt(frame.Get(), kLeft + 1, kTop + 1), sel);
  EXPECT_NE(test::PixelAt(frame.Get(), kLeft + 110, kTop + 1), sel);
  // The whole paragraph as drawn, with a column of the window beside it.
  EXPECT_TRUE(test::MatchesReference(test::CropBgra(frame.Get(), kLeft, kTop, 110, 80).Get(),
                                     "paragraph_break_selected.png"));
}

}  // namespace
}  // namespace orv
