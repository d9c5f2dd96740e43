// The paragraph in a real window with the tests' fonts: runs of one direction in logical order,
// visual lines with and without word wrap (a monospaced face, so widths are exact), the required
// height, the selection and InDel.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/qxTextServices.h"
#include "textedit/qxFrameMemo.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

class ParagraphTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(400, 200, false);
  }
  void TearDown() override {
    FPara = nullptr;
    TControlWindowTest::TearDown();
  }
  // A paragraph holding Text, Width wide, in the monospaced face unless another is named.
  TFrameMultiline* Make(const std::u16string& text, int32_t width, bool wrap,
                        const std::u16string& face = u"DejaVu Sans Mono", float size = 16) {
    FPara = New<TFrameMultiline>(Root()->AddFrame());
    TFontParams font = FPara->Font;
    font.Name = face;
    font.Size = size;
    FPara->SetFont(font);
    FPara->SetWordWrap(wrap);
    FPara->SetBoundsRect(TRect{0, 0, width, 100});
    SetText(text);
    return FPara.Get();
  }
  void SetText(const std::u16string& text) {
    FPara->SetSelected(0, FPara->GetCount());
    FPara->InDel(text);
  }
  // The width of one character of the face.
  int32_t CharWidth() { return W(u"m"); }
  // The width of a text in the paragraph's font (a monospaced advance is not a whole pixel).
  int32_t W(const std::u16string& s) {
    TRef<TTextElement> e = FPara->fFrame->AllocText(s, 1, int32_t(s.size()), FPara->Font, rdoNone);
    return e->GetTextWidth();
  }
  std::vector<int32_t> LineStarts() const {
    std::vector<int32_t> starts;
    for (int32_t i = 0; i < FPara->LineCount; ++i) starts.push_back(FPara->Lines[size_t(i)].StartChar);
    return starts;
  }

  TRef<TFrameMultiline> FPara;
};

TEST_F(ParagraphTest, EmptyParagraphHasNoRunsOrLinesButOneLineOfHeight) {
  Make(u"", 100, true);
  EXPECT_EQ(FPara->RunCount, 0);
  EXPECT_EQ(FPara->LineCount, 0);
  EXPECT_GT(FPara->GetLineHeight(), 0);
  EXPECT_EQ(FPara->GetRequiredHeight(100), FPara->GetLineHeight());
  EXPECT_EQ(FPara->GetRequiredHeight(37), FPara->GetLineHeight());
  FPara->SetWordWrap(false);
  EXPECT_EQ(FPara->GetRequiredHeight(100), FPara->GetLineHeight());
}

TEST_F(ParagraphTest, WordWrapBreaksAfterTheSpaceRun) {
  Make(u"aa bb", 100, true);
  const int32_t cw = CharWidth();
  // "aa " and half of "bb".
  FPara->SetBoundsRect(TRect{0, 0, 4 * cw, 100});
  ASSERT_EQ(FPara->RunCount, 3);
  ASSERT_EQ(FPara->LineCount, 2);
  EXPECT_EQ(FPara->Lines[0].Width, W(u"aa"));  // the space does not count
  EXPECT_EQ(FPara->Lines[1].StartChar, 4);
  EXPECT_EQ(FPara->Lines[1].RunPos.X, 2);
  EXPECT_EQ(FPara->Lines[1].RunPos.Y, 0);
  EXPECT_EQ(FPara->Lines[0].Offsets, (std::vector<int32_t>{W(u"aa"), W(u" ")}));
  EXPECT_EQ(FPara->Lines[1].Offsets, (std::vector<int32_t>{W(u"bb")}));
  EXPECT_EQ(FPara->GetRequiredHeight(4 * cw), 2 * FPara->GetLineHeight());
  // The same count at another width, without laying out again.
  EXPECT_EQ(FPara->GetRequiredHeight(10 * cw), FPara->GetLineHeight());
  EXPECT_EQ(FPara->LineCount, 2);
}

TEST_F(ParagraphTest, LongWordBreaksInsideAndReportsTheFullWidth) {
  Make(u"abcdefghij", 100, true);
  const int32_t cw = CharWidth();
  const int32_t width = 3 * cw + cw / 2;
  FPara->SetBoundsRect(TRect{0, 0, width, 100});
  EXPECT_EQ(LineStarts(), (std::vector<int32_t>{1, 4, 7, 10}));
  EXPECT_EQ(FPara->Lines[0].Width, width);
  EXPECT_EQ(FPara->Lines[0].Offsets, (std::vector<int32_t>{W(u"abc")}));
  EXPECT_EQ(FPara->Lines[0].RunPos.Y, 0);
  EXPECT_EQ(FPara->Lines[1].RunPos.Y, 3);
  EXPECT_EQ(FPara->Lines[3].Width, W(u"j"));  // the rest fits and measures itself
  int32_t count = 0;
  ASSERT_TRUE(FPara->GetNextLine(4, width, count));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(FPara->GetRequiredHeight(width), 4 * FPara->GetLineHeight());
}

TEST_F(ParagraphTest, WidthBelowOneCharacterStillAdvancesOneCharacterPerLine) {
  Make(u"ab cd", 100, true);
  FPara->SetBoundsRect(TRect{0, 0, 2, 100});
  EXPECT_EQ(LineStarts(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(FPara->GetRequiredHeight(3), 5 * FPara->GetLineHeight());
  int32_t nextRun = 0, nextOffset = 0, lineWidth = 0;
  EXPECT_FALSE(FPara->GetNextLineEx(0, 0, 0, nextRun, nextOffset, lineWidth));
}

TEST_F(ParagraphTest, WithoutWordWrapAParagraphIsOneLine) {
  Make(u"aa bb cc dd ee", 100, false);
  const int32_t cw = CharWidth();
  for (int32_t width : {1, 3 * cw, 1000}) {
    FPara->SetBoundsRect(TRect{0, 0, width, 100});
    ASSERT_EQ(FPara->LineCount, 1) << width;
    EXPECT_EQ(FPara->Lines[0].Width, W(u"aa bb cc dd ee"));
    EXPECT_EQ(FPara->GetRequiredHeight(width), FPara->GetLineHeight());
  }
  EXPECT_EQ(FPara->GetRequiredWidth(), W(u"aa bb cc dd ee"));
}

TEST_F(ParagraphTest, SurrogatePairsStayOnOneLine) {
  // Four emoji, each a surrogate pair, in a width of three code units.
  const std::u16string text = u"\U0001F600\U0001F601\U0001F602\U0001F603";
  Make(text, 100, true);
  TRef<TTextElement> one = FPara->fFrame->AllocText(text, 1, 2, FPara->Font, rdoNone);
  FPara->SetBoundsRect(TRect{0, 0, one->GetTextWidth() + one->GetTextWidth() / 2, 100});
  for (int32_t i = 0; i < FPara->LineCount; ++i)
    EXPECT_EQ((FPara->Lines[size_t(i)].StartChar - 1) % 2, 0) << "line " << i;
  FPara->SetBoundsRect(TRect{0, 0, 1, 100});
  EXPECT_EQ(LineStarts(), (std::vector<int32_t>{1, 3, 5, 7}));
}

TEST_F(ParagraphTest, MixedDirectionsGiveRunsInLogicalOrder) {
  const std::u16string arabic = u"\u0633\u0644\u0627\u0645";
  Make(u"abc" + arabic + u"def", 400, true);
  ASSERT_EQ(FPara->RunCount, 3);
  const int32_t starts[] = {1, 4, 8}, lengths[] = {3, 4, 3};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(FPara->Runs[size_t(i)].Start, starts[i]);
    EXPECT_EQ(FPara->Runs[size_t(i)].Length, lengths[i]);
    EXPECT_GT(FPara->Runs[size_t(i)].Width, 0);
    ASSERT_NE(FPara->Elements[size_t(i)], nullptr);
    EXPECT_EQ(FPara->Elements[size_t(i)]->Length, lengths[i]);
  }
  EXPECT_EQ(FPara->Runs[0].Run.Level % 2, 0);
  EXPECT_EQ(FPara->Runs[1].Run.Level % 2, 1);
  EXPECT_EQ(FPara->Runs[2].Run.Level % 2, 0);
  // Hebrew with a space and a number between Latin words.
  SetText(u"go \u05E9\u05DC\u05D5\u05DD 12 end");
  EXPECT_GE(FPara->RunCount, 5);
  for (int32_t i = 1; i < FPara->RunCount; ++i)
    EXPECT_EQ(FPara->Runs[size_t(i)].Start,
              FPara->Runs[size_t(i - 1)].Start + FPara->Runs[size_t(i - 1)].Length);
  // A right-to-left paragraph resolves its runs at a higher base level.
  FPara->SetIsRightToLeft(true);
  SetText(u"abc" + arabic);
  EXPECT_EQ(FPara->Runs[0].Run.Level, 2);
  EXPECT_EQ(FPara->Runs[1].Run.Level, 1);
}

TEST_F(ParagraphTest, SelectionBoundsAndInDel) {
  Make(u"0123456789", 400, true);
  struct Row {
    int32_t start, count, selStart, selLast;
  } rows[] = {{0, 5, 1, 6}, {0, 10, 1, 11}, {1, 10, 1, 11}, {15, 1, 11, 11}, {3, 100, 3, 11}};
  for (const Row& r : rows) {
    FPara->SetSelected(r.start, r.count);
    EXPECT_EQ(FPara->SelStart, r.selStart) << r.start << "," << r.count;
    EXPECT_EQ(FPara->SelLast, r.selLast) << r.start << "," << r.count;
  }
  FPara->SetSelected(0, 10);
  EXPECT_EQ(FPara->GetSelected(), u"0123456789");
  FPara->SetSelected(3, 2);
  EXPECT_EQ(FPara->GetSelected(), u"23");
  EXPECT_EQ(FPara->InDel(u"xyz"), u"23");
  EXPECT_EQ(FPara->Text, u"01xyz456789");
  EXPECT_EQ(FPara->SelLast, 7);
  // A reversed selection deletes the same range.
  FPara->SelStart = 6;
  FPara->SelLast = 3;
  EXPECT_EQ(FPara->InDel(u""), u"xyz");
  EXPECT_EQ(FPara->Text, u"01456789");
  // A line break is an ordinary character of the paragraph.
  FPara->SetSelected(1, 0);
  FPara->InDel(u"\r");
  EXPECT_EQ(FPara->Text, u"\r01456789");
  EXPECT_EQ(FPara->LineCount, 1);
  FPara->SetSelStart(50);
  EXPECT_EQ(FPara->SelStart, 9);
  FPara->SetSelLast(50);
  EXPECT_EQ(FPara->SelLast, 9);
}

// A surface whose next text draws fail, as a draw on a lost device may; it records whether each
// element it was handed asked for its letters alone (ink only) or on a box of their background.
class TFailingTextSurface : public test::TBitmapSurface {
 public:
  using TBitmapSurface::TBitmapSurface;
  void TextElementOut(TTextElement* element, const TPoint& pos, const TRect& clip) override {
    if (Failures > 0) {
      --Failures;
      throw std::runtime_error("the text draw failed");
    }
    InkOnly.push_back(element->Font.Colors.Transparent);
    TBitmapSurface::TextElementOut(element, pos, clip);
  }
  int32_t Failures = 0;
  std::vector<bool> InkOnly;
};

// With its break selected the paragraph lies on the selection colour and draws its letters on
// boxes of their own background for that paint only. A draw that fails in that paint leaves the
// letters ink only, as before it: the paint after it draws them without a box.
TEST_F(ParagraphTest, AFailedDrawOverTheSelectedBreakLeavesTheLettersInkOnly) {
  Make(u"abc", 400, false);
  ASSERT_EQ(FPara->RunCount, 1);
  TTextElement* element = FPara->Elements[0].Get();
  ASSERT_NE(element, nullptr);
  ASSERT_TRUE(element->Font.Colors.Transparent);
  TFailingTextSurface surface(400, 100);
  FPara->SelStart = 1;
  FPara->SelLast = FPara->GetCount() + 2;  // the paragraph's break is selected
  surface.Failures = 1;
  EXPECT_THROW(FPara->DoPaint(&surface), std::runtime_error);
  EXPECT_TRUE(element->Font.Colors.Transparent);
  FPara->SelStart = FPara->SelLast = 1;
  FPara->DoPaint(&surface);
  EXPECT_EQ(surface.InkOnly, std::vector<bool>{true});
}

TEST_F(ParagraphTest, RunAndLineLookups) {
  Make(u"aa bb cc", 400, true);  // runs: "aa" " " "bb" " " "cc"
  ASSERT_EQ(FPara->RunCount, 5);
  struct Row {
    int32_t index;
    bool found;
    int32_t run;
  } rows[] = {{1, true, 0}, {2, true, 0}, {3, true, 1}, {4, true, 2},
              {8, true, 4}, {9, true, 4}, {20, true, 4}};
  for (const Row& r : rows) {
    int32_t run = -1;
    EXPECT_EQ(FPara->FindRun(r.index, run), r.found) << r.index;
    EXPECT_EQ(run, r.run) << r.index;
  }
  int32_t run = -1;
  EXPECT_TRUE(FPara->GetNextRunEx(2, run));
  EXPECT_EQ(run, 1);
  EXPECT_FALSE(FPara->GetNextRunEx(8, run));
  EXPECT_EQ(run, 4);
  EXPECT_TRUE(FPara->GetPrevRunEx(4, run));  // the first character of "bb": the run before
  EXPECT_EQ(run, 1);
  EXPECT_TRUE(FPara->GetPrevRunEx(5, run));
  EXPECT_EQ(run, 2);
  EXPECT_FALSE(FPara->GetPrevRun(0, run));
  EXPECT_EQ(FPara->FindRunOfClass(0, 1, TCharClasses{chc_Separator}), 1);
  EXPECT_EQ(FPara->FindRunOfClass(4, -1, TCharClasses{chc_Separator}), 3);
  EXPECT_EQ(FPara->FindRunOfClass(0, -1, TCharClasses{chc_Separator}), 0);
  EXPECT_EQ(FPara->FindRunOfClass(4, 1, TCharClasses{chc_Separator}), 4);

  FPara->SetBoundsRect(TRect{0, 0, 3 * CharWidth(), 100});
  ASSERT_EQ(LineStarts(), (std::vector<int32_t>{1, 4, 7}));
  int32_t line = 0;
  EXPECT_TRUE(FPara->FindLine(0, line));
  EXPECT_EQ(line, 0);
  EXPECT_TRUE(FPara->FindLine(3, line));
  EXPECT_EQ(line, 1);
  EXPECT_TRUE(FPara->FindLine(7, line));
  EXPECT_EQ(line, 2);
  EXPECT_TRUE(FPara->FindLine(8, line));
  EXPECT_EQ(line, 3);
  EXPECT_FALSE(FPara->FindLine(9, line));
  EXPECT_EQ(line, -1);
  EXPECT_FALSE(FPara->FindLine(-1, line));
}

TEST_F(ParagraphTest, FontChangeMeasuresAgain) {
  Make(u"abc def", 400, true);
  const int32_t narrow = FPara->GetRequiredWidth();
  TFontParams font = FPara->Font;
  font.Size = 32;
  FPara->SetFont(font);
  EXPECT_GT(FPara->GetRequiredWidth(), narrow * 3 / 2);
  EXPECT_GT(FPara->Lines[0].Width, narrow);
}

// The installed font services, counting the texts whose pieces they are asked to measure together;
// with Refuse they never do, and every run of a paragraph is measured on its own.
class TPieceWidthsWatch : public TFontUtils {
 public:
  explicit TPieceWidthsWatch(TRef<TFontUtils> inner) : Inner(std::move(inner)) {}
  bool GetPieceWidths(const TFontParams& font, const std::u16string& text, int32_t start, int32_t count,
                      const std::vector<int32_t>& ends, std::vector<int32_t>& widths) override {
    ++Asked;
    if (Refuse) return TFontUtils::GetPieceWidths(font, text, start, count, ends, widths);
    return Inner->GetPieceWidths(font, text, start, count, ends, widths);
  }
  void GetDefFont(TFontParams& font) override { Inner->GetDefFont(font); }
  TFontSize GetFontSize(const TFontParams& font) override { return Inner->GetFontSize(font); }
  void GetUnderlineInfo(const TFontParams& font, int32_t& pos, int32_t& width) override {
    Inner->GetUnderlineInfo(font, pos, width);
  }
  int32_t GetTextWidth(const TFontParams& font, const std::u16string& text, int32_t start,
                       int32_t count) override {
    return Inner->GetTextWidth(font, text, start, count);
  }
  int32_t GetTextWidthEx(const TFontParams& font, const std::u16string& text, int32_t start, int32_t count,
                         int32_t& leftPad, int32_t& rightPad) override {
    return Inner->GetTextWidthEx(font, text, start, count, leftPad, rightPad);
  }
  void GetCaretOffsets(const TFontParams& font, const std::u16string& text, int32_t start, int32_t count,
                       std::vector<int32_t>& offsets) override {
    Inner->GetCaretOffsets(font, text, start, count, offsets);
  }
  TRef<TImage> RenderText(const TFontParams& font, const std::u16string& text, int32_t start, int32_t count,
                          TPoint& offset) override {
    return Inner->RenderText(font, text, start, count, offset);
  }
  TRef<TFontUtils> Inner;
  bool Refuse = false;
  int32_t Asked = 0;
};

// Everything the layout of a paragraph decides: run widths, line breaks, character rectangles and
// the characters under a grid of points.
struct TLayoutFacts {
  std::vector<int32_t> RunWidths;
  std::vector<int32_t> LineStarts, LineWidths;
  std::vector<std::vector<int32_t>> LinePieces;
  std::vector<TRect> CharRects;
  std::vector<int32_t> Hits;
  bool operator==(const TLayoutFacts&) const = default;
};

class ParagraphMeasureTest : public ParagraphTest {
 protected:
  void SetUp() override {
    ParagraphTest::SetUp();
    if (IsSkipped()) return;
    FInstalled = FONTUTILS;
    FWatch = New<TPieceWidthsWatch>(FInstalled);
    FONTUTILS = FWatch;
  }
  void TearDown() override {
    if (FInstalled) FONTUTILS = FInstalled;
    FWatch = nullptr;
    ParagraphTest::TearDown();
  }
  // A proportional face with kerning and ligatures.
  TLayoutFacts Facts(const std::u16string& text, int32_t width) {
    Make(text, width, true, u"DejaVu Sans", 15);
    TLayoutFacts f;
    for (int32_t i = 0; i < FPara->RunCount; ++i) f.RunWidths.push_back(FPara->Runs[size_t(i)].Width);
    for (int32_t i = 0; i < FPara->LineCount; ++i) {
      const TLineInfo& line = FPara->Lines[size_t(i)];
      f.LineStarts.push_back(line.StartChar);
      f.LineWidths.push_back(line.Width);
      f.LinePieces.push_back(line.Offsets);
    }
    for (int32_t i = 1; i <= FPara->GetCount() + 1; ++i) f.CharRects.push_back(FPara->CharRect(i));
    const int32_t h = FPara->GetLineHeight();
    for (int32_t y = h / 2; y < FPara->LineCount * h; y += h)
      for (int32_t x = -3; x < width + 6; x += 5) {
        int32_t offset = -1;
        bool atEnd = false;
        FPara->GetCharAtMouseEx(TPoint{x, y}, offset, atEnd);
        f.Hits.push_back(atEnd ? -offset : offset);
      }
    return f;
  }
  // How many runs of the paragraph last laid out the text layer measures from one layout.
  int32_t RunsMeasuredTogether() {
    std::vector<int32_t> ends, widths;
    for (int32_t i = 0; i < FPara->RunCount; ++i)
      ends.push_back(FPara->Runs[size_t(i)].Start + FPara->Runs[size_t(i)].Length - 1);
    TRef<TTextElement> whole =
        FPara->fFrame->AllocText(FPara->Text, 1, FPara->GetCount(), FPara->Font, rdoNone);
    if (!whole->GetPieceWidths(ends, widths)) return 0;
    return int32_t(std::count_if(widths.begin(), widths.end(), [](int32_t w) { return w >= 0; }));
  }

  TRef<TFontUtils> FInstalled;
  TRef<TPieceWidthsWatch> FWatch;
};

TEST_F(ParagraphMeasureTest, OneLayoutOfTheParagraphBreaksAndPlacesAsRunsMeasuredApart) {
  struct TCase {
    std::u16string Text;
    bool Together;   // the paragraph runs left to right
    bool SomeApart;  // kerning across a run edge or a word in another script
  } cases[] = {
      {u"AVATAR Type: Yes, To WAVE. LTA office affluent fjord \"Tea\" 'quoted' T, V. Wo 1,234.56 AT&T", true,
       true},
      {u"Pneumonoultramicroscopicsilicovolcanoconiosis and antidisestablishmentarianism, "
       u"floccinaucinihilipilification",
       true, false},
      {u"tab\tstop\t\tcolumns\tend with\ttabs", true, false},
      {u"smile \U0001F600\U0001F601 done \U0001F44D! \U0001F468\u200D\U0001F469 ok\U0001F600x", true, false},
      {u"Latin \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC and "
       u"\u043A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430 mixed",
       true, true},
      {u"left \u05E9\u05DC\u05D5\u05DD right", false, false},
  };
  for (const TCase& c : cases) {
    for (const int32_t width : {23, 61, 97, 160, 233, 600}) {
      FWatch->Refuse = false;
      FWatch->Asked = 0;
      const TLayoutFacts together = Facts(c.Text, width);
      EXPECT_EQ(FWatch->Asked > 0, c.Together) << width;
      FWatch->Refuse = true;
      const TLayoutFacts apart = Facts(c.Text, width);
      EXPECT_EQ(together.RunWidths, apart.RunWidths) << width;
      EXPECT_EQ(together.LineStarts, apart.LineStarts) << width;
      EXPECT_EQ(together.LineWidths, apart.LineWidths) << width;
      EXPECT_EQ(together.LinePieces, apart.LinePieces) << width;
      EXPECT_TRUE(together.CharRects == apart.CharRects) << width;
      EXPECT_EQ(together.Hits, apart.Hits) << width;
      if (width <= 97) {
        EXPECT_GT(together.LineStarts.size(), 1u) << width;
      }
    }
    // The comparison means something: most runs of a left-to-right paragraph come from its one
    // layout, and the others were measured apart.
    FWatch->Refuse = false;
    Facts(c.Text, 600);
    if (c.Together) {
      const int32_t n = RunsMeasuredTogether();
      EXPECT_GT(n, FPara->RunCount / 2);
      EXPECT_EQ(n < FPara->RunCount, c.SomeApart);
    }
  }
}

}  // namespace
}  // namespace orv
